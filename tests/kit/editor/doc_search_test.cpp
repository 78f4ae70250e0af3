// The document's pattern search and replacement: plain, case-insensitive, whole words and
// regular expressions in both directions, stepping, replacement steps with the callback,
// replace-all as one undo step over the matches of the text as it was, and word
// navigation. A regular expression sees the text past the range end without taking it. A
// backward regular-expression step and backward replace-all are held against forward
// steps, over short texts and over long ones where a backward step reads windows before
// its start; the text the engine reads is held against what forward reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/text/regex.h"
#include "support/error_of.h"
#include "support/pcre2_editor.h"

namespace zv {
namespace {

using test::ErrorOf;

struct Doc {
  explicit Doc(const TKitString& AText) { doc.RefreshText(AText.data(), static_cast<int>(AText.size())); }
  TKitString Text() { return KitSegmentToStr(KitWholeSegment(doc.Chars())); }
  TKitEditDocument doc;
};

std::string Narrow(const TKitString& AText) { return std::string(AText.begin(), AText.end()); }

// Every match from AOffset, stepping with FindPatternNext, as (start, count) pairs.
std::vector<std::pair<int, int>> AllMatches(TKitEditDocument& ADoc, int AOffset, TKitEditSearchDirection ADir,
                                            TKitEditSearchOptions AOpts, const TKitString& APattern) {
  std::vector<std::pair<int, int>> r;
  auto st = ADoc.FindPatternFirst(AOffset, -1, ADir, AOpts, APattern);
  if (!st) return r;
  do {
    r.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
    if (r.size() > 100) break;  // a search that loops
  } while (ADoc.FindPatternNext(*st));
  return r;
}

using Matches = std::vector<std::pair<int, int>>;

TEST(DocSearchTest, StepsThroughTheMatches) {
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    int Offset;
    TKitEditSearchDirection Dir;
    TKitEditSearchOptions Opts;
    Matches Expected;
  };
  const TKitEditSearchOptions none, cs{soCaseSensitive}, ww{soWholeWords}, re{soRegexp};
  const Row rows[] = {
      {u"xabyab", u"ab", 0, sdForward, none, {{1, 2}, {4, 2}}},
      {u"xabyab", u"ab", 6, sdBackward, none, {{4, 2}, {1, 2}}},
      {u"xAbyab", u"ab", 0, sdForward, none, {{1, 2}, {4, 2}}},
      {u"xAbyab", u"ab", 0, sdForward, cs, {{4, 2}}},
      // Whole words: a match at the very end counts as followed by a separator.
      {u"ab cab ab", u"ab", 0, sdForward, ww, {{0, 2}, {7, 2}}},
      {u"ab cab ab", u"ab", 9, sdBackward, ww, {{7, 2}, {0, 2}}},
      {u"aaa", u"aa", 0, sdForward, none, {{0, 2}}},
      // A backward match lies wholly before the start.
      {u"abab", u"ab", 3, sdBackward, none, {{0, 2}}},
      {u"x1y22z", u"[0-9]+", 0, sdForward, re, {{1, 1}, {3, 2}}},
      {u"x1y22z", u"[0-9]+", 6, sdBackward, re, {{3, 2}, {1, 1}}},
      {u"X1x2", u"x[0-9]", 0, sdForward, re, {{0, 2}, {2, 2}}},
      {u"X1x2", u"x[0-9]", 0, sdForward, TKitEditSearchOptions{soRegexp, soCaseSensitive}, {{2, 2}}},
      {u"ab cab ab", u"a.", 0, sdForward, TKitEditSearchOptions{soRegexp, soWholeWords}, {{0, 2}, {7, 2}}},
      {u"ab cab ab", u"a.", 9, sdBackward, TKitEditSearchOptions{soRegexp, soWholeWords}, {{7, 2}, {0, 2}}},
      // An expression matching the empty string steps one character at a time, over a CR LF
      // pair at once, in both directions.
      {u"a\r\nb", u"x*", 0, sdForward, re, {{0, 0}, {1, 0}, {3, 0}, {4, 0}}},
      {u"ab", u"x*", 2, sdBackward, re, {{2, 0}, {1, 0}, {0, 0}}},
      // ^ and $ match at line breaks; a dot does not match one.
      {u"ab\r\nab", u"^a", 0, sdForward, re, {{0, 1}, {4, 1}}},
      {u"ab\r\nab", u"b$", 0, sdForward, re, {{1, 1}, {5, 1}}},
      {u"a\r\nb", u"a.b", 0, sdForward, re, {}},
      {u"abc", u"", 0, sdForward, none, {}},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    EXPECT_EQ(AllMatches(d.doc, r.Offset, r.Dir, r.Opts, r.Pattern), r.Expected)
        << std::string(r.Pattern, r.Pattern + std::char_traits<char16_t>::length(r.Pattern));
  }
}

TEST(DocSearchTest, TheRangeLimitAndItsEndFollowEdits) {
  Doc d(u"ab ab ab");
  auto st = d.doc.FindPatternFirst(0, 5, {}, u"ab");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->FoundSegment.Start, 0);
  EXPECT_TRUE(d.doc.FindPatternNext(*st));
  EXPECT_EQ(st->FoundSegment.Start, 3);
  EXPECT_FALSE(d.doc.FindPatternNext(*st));  // the third lies past the limit
  // The end moves with text inserted before it.
  d.doc.Insert(0, u"xx");
  EXPECT_TRUE(d.doc.FindPatternNext(0, *st));
  EXPECT_EQ(st->FoundSegment.Start, 2);
  EXPECT_TRUE(d.doc.FindPatternNext(*st));
  EXPECT_EQ(st->FoundSegment.Start, 5);
  EXPECT_FALSE(d.doc.FindPatternNext(*st));
  // A new start is clamped to the text.
  EXPECT_FALSE(d.doc.FindPatternNext(1000, *st));
  EXPECT_TRUE(d.doc.FindPatternNext(-5, *st));
  EXPECT_EQ(st->FoundSegment.Start, 2);
  // Closing the state detaches its marker collection.
  const IKitMarkersPtr markers = st->Internal->Markers;
  d.doc.FindPatternClose(st);
  EXPECT_FALSE(st);
  EXPECT_EQ(ErrorOf([&] { d.doc.DetachCustomMarkers(markers); }),
            "Custom markers are nil or not belongs to this document");
}

TEST(DocSearchTest, AnExpressionSeesTheTextPastTheRangeEndButTakesNoneOfIt) {
  // Anchors, word boundaries and look-ahead read what follows the caret of a backward step
  // and the limit of a forward one; the match ends by them.
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    int Offset, MaxCount;
    TKitEditSearchDirection Dir;
    std::pair<int, int> Expected;  // (-1, 0): none
  };
  const std::pair<int, int> none{-1, 0};
  const Row rows[] = {
      {u"<LogicalName Value=\"1\" />", u"\\bLogical\\b", 8, -1, sdBackward, none},
      {u"xa\nab", u"a$", 4, -1, sdBackward, {1, 1}},
      {u"a ab", u"a\\B", 3, -1, sdBackward, {2, 1}},
      {u"ab", u"a(?=b)", 1, -1, sdBackward, {0, 1}},
      {u"aab", u"a+", 1, -1, sdBackward, {0, 1}},
      {u"ab\n", u"a$", 0, 1, sdForward, none},
      {u"ab", u"a(?=b)", 0, 1, sdForward, {0, 1}},
      {u"aab", u"a+", 0, 1, sdForward, {0, 1}},
      {u"aab", u"\\ba+\\b", 0, 2, sdForward, none},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    auto st = d.doc.FindPatternFirst(r.Offset, r.MaxCount, r.Dir, {soRegexp, soCaseSensitive}, r.Pattern);
    EXPECT_EQ(st ? std::make_pair(st->FoundSegment.Start, st->FoundSegment.Count) : none, r.Expected)
        << Narrow(r.Pattern) << " in " << Narrow(r.Text);
  }

  // Replace-all backward from the caret, and forward over a selection that ends inside a line.
  struct ReplaceRow {
    const char16_t* Text;
    const char16_t* Pattern;
    int Offset, MaxCount;
    TKitEditSearchDirection Dir;
    const char16_t* Expected;
  };
  const ReplaceRow replaceRows[] = {
      {u"<LogicalName Value=\"1\" />", u"\\bLogical\\b", 8, -1, sdBackward, u"<LogicalName Value=\"1\" />"},
      {u"xa\nab", u"a$", 4, -1, sdBackward, u"xX\nab"},
      {u"ab\nabc", u"b$", 0, 5, sdForward, u"aX\nabc"},
  };
  for (const ReplaceRow& r : replaceRows) {
    Doc d(r.Text);
    d.doc.ReplacePatternAll(r.Offset, r.MaxCount, r.Dir, {soRegexp}, u"X", r.Pattern, nullptr);
    EXPECT_EQ(d.Text(), r.Expected) << Narrow(r.Pattern) << " in " << Narrow(r.Text);
  }
}

TEST(DocSearchTest, ABadExpressionRaisesFromTheFirstStep) {
  Doc d(u"abc");
  EXPECT_THROW(d.doc.FindPatternFirst(0, -1, sdForward, {soRegexp}, u"(a"), EKitRegExprError);
  EXPECT_THROW(d.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"x", u"a[", nullptr), EKitRegExprError);
  EXPECT_FALSE(d.doc.InsideCompoundEdit());
  EXPECT_EQ(d.Text(), u"abc");
}

TEST(DocSearchTest, ReplaceAllIsOneUndoStepAndResumesBehindTheInsertedText) {
  Doc d(u"aaa");
  auto st = d.doc.ReplacePatternAll(u"a", u"aa");
  ASSERT_TRUE(st);
  EXPECT_EQ(d.Text(), u"aaaaaa");
  d.doc.Undo();
  EXPECT_EQ(d.Text(), u"aaa");
  EXPECT_FALSE(d.doc.CanUndo());

  // Backward, each step goes on before the replaced text.
  Doc b(u"a a a");
  st = b.doc.ReplacePatternAll(5, -1, sdBackward, {}, u"aa", u"a");
  ASSERT_TRUE(st);
  EXPECT_EQ(b.Text(), u"aa aa aa");
  EXPECT_EQ(st->FoundSegment.Start, 0);

  Doc none(u"xyz");
  EXPECT_FALSE(none.doc.ReplacePatternAll(u"a", u"b"));
  EXPECT_EQ(none.Text(), u"xyz");
}

TEST(DocSearchTest, ReplaceAllMeetsTheMatchesOfTheTextAsItWas) {
  // No replacement makes a later match: an anchor or a word boundary next to a match sees
  // the text as it was, in either direction.
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* Replacement;
    const char16_t* Expected;
  };
  const Row rows[] = {
      {u"aab\naa", u"^a", u"", u"ab\na"},
      {u"aaa aa", u"\\ba", u"-", u"-aa -a"},
      {u"abc\nd", u"^.", u"", u"bc\n"},
      {u"ab ab", u"\\bab", u"x", u"x x"},
      {u"aaa", u"a", u"aa", u"aaaaaa"},
  };
  for (const Row& r : rows) {
    for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
      Doc d(r.Text);
      d.doc.ReplacePatternAll(dir == sdForward ? 0 : d.doc.CharsCount(), -1, dir, {soRegexp}, r.Replacement,
                              r.Pattern, nullptr);
      EXPECT_EQ(d.Text(), r.Expected) << Narrow(r.Pattern) << (dir == sdForward ? " forward" : " backward");
    }
  }


  // Replace, one match at a time, stays a step over the text as it is.
  Doc s(u"aab");
  auto st = s.doc.ReplacePatternFirst(0, -1, sdForward, {soRegexp}, u"", u"^a");
  ASSERT_TRUE(st);
  EXPECT_TRUE(s.doc.ReplacePatternNext(*st));
  EXPECT_EQ(s.Text(), u"b");
}

TEST(DocSearchTest, ReplacementWithGroupsAndEmptyMatches) {
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* Replacement;
    TKitEditSearchOptions Opts;
    const char16_t* Expected;
  };
  const Row rows[] = {
      {u"k1=v1 k2=v2", u"(\\w+)=(\\w+)", u"$2=$1", {soRegexp, soRegexpSubstitute}, u"v1=k1 v2=k2"},
      // Without substitution the replacement is taken as it stands.
      {u"k1=v1", u"(\\w+)=(\\w+)", u"$2", {soRegexp}, u"$2"},
      {u"ab", u"x*", u"-", {soRegexp}, u"-a-b-"},
      {u"a\r\nb", u"x*", u"-", {soRegexp}, u"-a-\r\n-b-"},
      // As the help tells it: no empty match right after a match, so that a line is replaced
      // once, as with sed, and so is the empty line after the last line break.
      {u"  a\nb\n", u"[ \\t]*(.*)", u"[$1]", {soRegexp, soRegexpSubstitute}, u"[a]\n[b]\n[]"},
      {u"  a\r\n\tb", u"[ \\t]*(.*)", u"[$1]", {soRegexp, soRegexpSubstitute}, u"[a]\r\n[b]"},
      {u"Ab ab", u"ab", u"X", {}, u"X X"},
      {u"ab abc", u"ab", u"X", {soWholeWords}, u"X abc"},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    d.doc.ReplacePatternAll(0, -1, sdForward, r.Opts, r.Replacement, r.Pattern, nullptr);
    EXPECT_EQ(d.Text(), r.Expected);
  }
}

TEST(DocSearchTest, TheCallbackDecidesEachMatch) {
  // Replace, skip, replace by itself, cancel.
  Doc d(u"a1 a2 a3 a4 a5");
  std::vector<TKitEditReplaceAction> answers{raReplaceAuto, raGoNext, raReplacedByCallback, raCancel};
  std::vector<int> seen;
  auto cb = [&](TObject* Sender, const TKitEditFindReplaceState& S, int& Count, TKitEditReplaceAction& A) {
    EXPECT_EQ(Sender, &d.doc);
    EXPECT_EQ(Count, 2);
    seen.push_back(S.FoundSegment.Start);
    A = answers[seen.size() - 1];
    if (A == raReplacedByCallback) {
      d.doc.Replace(S.FoundSegment.Start, 2, u"Zzz");
      Count = 3;
    }
  };
  auto st = d.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"X", u"a[0-9]", cb);
  ASSERT_TRUE(st);
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 5, 9}));
  EXPECT_EQ(d.Text(), u"X a2 Zzz a4 a5");
  EXPECT_EQ(st->LastReplaceAction, raCancel);
  d.doc.Undo();
  EXPECT_EQ(d.Text(), u"a1 a2 a3 a4 a5");

  // A cancel at the second match leaves the first replacement in place.
  Doc c(u"ab ab ab");
  int calls = 0;
  c.doc.ReplacePatternAll(0, -1, sdForward, {}, u"X", u"ab",
                          [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction& A) {
                            A = ++calls == 2 ? raCancel : raReplaceAuto;
                          });
  EXPECT_EQ(c.Text(), u"X ab ab");

  // A step answers False when cancelled; the first form then gives nothing.
  Doc f(u"ab");
  EXPECT_FALSE(f.doc.ReplacePatternFirst(0, -1, sdForward, {}, u"X", u"ab",
                                         [](TObject*, const TKitEditFindReplaceState&, int&,
                                            TKitEditReplaceAction& A) { A = raCancel; }));
  EXPECT_EQ(f.Text(), u"ab");
}

TEST(DocSearchTest, ReplacementStepsAndRefusals) {
  Doc d(u"ab ab");
  auto st = d.doc.ReplacePatternFirst(0, -1, sdForward, {}, u"xyz", u"ab");
  ASSERT_TRUE(st);
  EXPECT_EQ(d.Text(), u"xyz ab");
  EXPECT_EQ(st->FoundSegment.Start, 0);
  EXPECT_EQ(st->FoundSegment.Count, 3);
  EXPECT_EQ(st->LastReplaceAction, raReplaceAuto);
  EXPECT_TRUE(d.doc.ReplacePatternNext(*st));
  EXPECT_EQ(d.Text(), u"xyz xyz");
  EXPECT_FALSE(d.doc.ReplacePatternNext(*st));

  Doc ro(u"ab");
  ro.doc.SetReadOnly(true);
  EXPECT_THROW(ro.doc.ReplacePatternAll(u"ab", u"x"), EKitEditDocError);
  EXPECT_THROW(ro.doc.ReplacePatternFirst(0, -1, sdForward, {}, u"x", u"ab"), EKitEditDocError);
  EXPECT_EQ(ro.Text(), u"ab");
  EXPECT_FALSE(ro.doc.InsideCompoundEdit());
}

TEST(DocSearchTest, WordNavigation) {
  Doc d(u"foo bar  baz");
  TKitEditDocument& doc = d.doc;
  // (offset, next start, prev start, next end, prev end)
  struct Row {
    int Offset, NextStart, PrevStart, NextEnd, PrevEnd;
  };
  const Row rows[] = {
      {0, 4, -1, 2, -1},  {1, 4, 0, 2, -1},  {2, 4, 0, 6, -1}, {3, 4, 0, 6, 2},
      {4, 9, 0, 6, 2},    {5, 9, 4, 6, 2},   {8, 9, 4, 11, 6}, {9, -1, 4, 11, 6},
      {11, -1, 9, -1, 6}, {12, -1, 9, -1, 11},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(doc.FindNextWordStart(r.Offset, -1, {}), r.NextStart) << r.Offset;
    EXPECT_EQ(doc.FindPrevWordStart(r.Offset, -1, {}), r.PrevStart) << r.Offset;
    EXPECT_EQ(doc.FindNextWordEnd(r.Offset, -1, {}), r.NextEnd) << r.Offset;
    EXPECT_EQ(doc.FindPrevWordEnd(r.Offset, -1, {}), r.PrevEnd) << r.Offset;
  }
  // Given separators come with the blanks.
  Doc s(u"a.b c");
  EXPECT_EQ(s.doc.FindNextWordStart(0, -1, u"."), 2);
  EXPECT_EQ(s.doc.FindNextWordStart(2, -1, u"."), 4);
  // A limit of 0 finds nothing; a limit ends the scan.
  EXPECT_EQ(doc.FindNextWordStart(0, 0, {}), -1);
  EXPECT_EQ(doc.FindNextWordStart(0, 3, {}), -1);
  EXPECT_EQ(doc.FindNextWordStart(0, 5, {}), 4);
  EXPECT_EQ(ErrorOf([&] { doc.FindNextWordStart(13, -1, {}); }),
            "Invalid offset given for search in document: 13. Valid range: [0, 12]");
  EXPECT_EQ(ErrorOf([&] { doc.FindPrevWordEnd(-1, -1, {}); }),
            "Invalid offset given for search in document: -1. Valid range: [0, 12]");

  EXPECT_EQ(KitSegmentToStr(doc.FindNearWord(5, -1, {}, true)), u"bar");
  // A word at the text's start is found from its first character.
  EXPECT_EQ(KitSegmentToStr(doc.FindNearWord(0, -1, {}, true)), u"foo");
  EXPECT_EQ(KitSegmentToStr(doc.FindNearWord(3, -1, {}, true)), u"foo");
  EXPECT_EQ(KitSegmentToStr(doc.FindNearWord(3, -1, {}, false)), u"bar");
  EXPECT_EQ(KitSegmentToStr(doc.FindNextWord(5, -1, {})), u"baz");
  EXPECT_EQ(KitSegmentToStr(doc.FindPrevWord(4, -1, {})), u"foo");
  EXPECT_EQ(doc.FindNearWord(11, -1, {}, false).Start, -1);

  Doc empty(u"");
  EXPECT_EQ(empty.doc.FindNextWordStart(0, -1, {}), -1);
  EXPECT_EQ(empty.doc.FindPrevWordStart(0, -1, {}), -1);
  EXPECT_EQ(empty.doc.FindPrevWordEnd(0, -1, {}), -1);
  EXPECT_EQ(empty.doc.FindNearWord(0, -1, {}, true).Start, -1);
}

// --- backward against forward ---

struct Found {
  int Start, Count, GroupStart, GroupCount;
  bool operator==(const Found&) const = default;
};

Found FoundOf(const TKitEditFindReplaceState& AState) {
  const TKitRegExp* re = AState.FoundRegex.get();
  return {AState.FoundSegment.Start, AState.FoundSegment.Count, re ? re->GetMatchPos(1) : -1,
          re ? re->GetMatchLen(1) : -1};
}

// The matches that forward steps from 0 find over [0, ATo), with the engine's group 1.
std::vector<Found> ForwardSteps(TKitEditDocument& ADoc, int ATo, TKitEditSearchOptions AOpts,
                                const TKitString& APattern) {
  std::vector<Found> r;
  auto st = ADoc.FindPatternFirst(0, ATo, sdForward, AOpts, APattern);
  for (bool found = st != nullptr; found; found = ADoc.FindPatternNext(*st)) r.push_back(FoundOf(*st));
  return r;
}

// Texts made of pieces picked by a fixed linear congruential sequence.
TKitString PiecesText(uint32_t ASeed, int ACount) {
  static const char16_t* const pieces[] = {u"a", u"b",  u"ab", u" ",  u"\r\n", u"\n",
                                           u"A", u"aaaa", u"x", u"\r", u"bb",   u"\u0436"};
  TKitString t;
  uint32_t v = ASeed;
  for (int i = 0; i < ACount; ++i) {
    v = v * 1664525u + 1013904223u;
    t += pieces[(v >> 16) % std::size(pieces)];
  }
  return t;
}

// Texts short and long: a long one has matches far before most offsets, runs with no place
// where a match must stop, and line breaks of every kind.
std::vector<TKitString> BackwardTexts() {
  TKitString sparse = TKitString(300, u'b') + u"a" + TKitString(600, u'b') + u"\n" + TKitString(300, u'a');
  for (int i = 0; i < 60; ++i) sparse += u"ab ";
  // 256 characters before its end a window would start inside a CR LF pair.
  const TKitString crlf = u"a\r\n" + TKitString(255, u'b');
  // A window that starts after the line break, where a match of a*$ ends, before a run
  // longer than the first window.
  const TKitString afterBreak = u"aa\n" + TKitString(300, u'a') + u"b";
  return {u"",
          crlf,
          afterBreak,
          u"a" + TKitString(300, u'\u0436'),
          u"x" + TKitString(300, u'A') + u"BAB",
          u"ab ab",
          u"aaa",
          u"a\r\nb",
          u"\r\n\r\n",
          u"ab\nab\r\nAB a\rb",
          u"xa aax\nx",
          PiecesText(7, 700),
          sparse};
}

const char16_t* const kBackwardPatterns[] = {
    u"a",     u"a*",      u"a+",       u"b*",       u"ab|a",     u"(a)(b)?",  u"(b*)(a*)", u"[ab]+",
    u"[^ ]+", u"\\w+",    u"\\s+",     u".",        u".*",       u"^",        u"$",        u"^a*",
    u"a*$",   u"\\ba",    u"a\\b",     u"\\b",      u"(?=a)",    u"a(?=b)",   u"x[^\\n]*", u"x([^x]*)",
    u"x.*x",  u"(?s)x.",  u"\\r?\\n",  u"(a|b)\\1", u"a{2,3}",   u"b?",       u"Z*",       u"a\\s*b",
    u"a|$|\\n", u"(ab|a)+",
};

TEST(DocSearchTest, ABackwardStepFindsTheLastMatchOfTheForwardSteps) {
  // A backward step from b: the last match that forward steps from the range start over
  // [start, b) find; a step after a match leaves out an empty match where that match began.
  const TKitEditSearchOptions optionSets[] = {{soRegexp, soCaseSensitive}, {soRegexp}, {soRegexp, soWholeWords}};
  for (const TKitString& text : BackwardTexts()) {
    Doc d(text);
    const int n = static_cast<int>(text.size());
    // Every offset of a short text, a dozen of a long one.
    const int stride = n > 100 ? n / 12 + 1 : 1;
    for (const char16_t* pattern : kBackwardPatterns) {
      for (const TKitEditSearchOptions opts : optionSets) {
        for (int b = n; b >= 0; b = b == 0 ? -1 : std::max(0, b - stride)) {
          const std::vector<Found> forward = ForwardSteps(d.doc, b, opts, pattern);
          std::vector<Found> notAtB = forward;
          if (!notAtB.empty() && notAtB.back().Start == b && notAtB.back().Count == 0) notAtB.pop_back();
          const auto where = [&] { return Narrow(pattern) + " at " + std::to_string(b) + " in a text of " +
                                          std::to_string(n) + " opts " + std::to_string(opts.ToBits()); };

          auto first = d.doc.FindPatternFirst(b, -1, sdBackward, opts, pattern);
          ASSERT_EQ(first != nullptr, !forward.empty()) << where();
          if (first) {
            EXPECT_EQ(FoundOf(*first), forward.back()) << where();
          }

          auto next = d.doc.FindPatternFirst(n, -1, sdBackward, opts, pattern);
          if (!next) continue;
          const bool found = d.doc.FindPatternNext(b, *next);
          ASSERT_EQ(found, !notAtB.empty()) << where();
          if (found) {
            EXPECT_EQ(FoundOf(*next), notAtB.back()) << where();
          }
        }
      }
    }
  }
}

TEST(DocSearchTest, BackwardStepsVisitTheForwardMatchesInReverse) {
  // Forward "a*" over "ab ab" skips the empty match right after each "a"; so does backward.
  Doc d(u"ab ab");
  const Matches forward = AllMatches(d.doc, 0, sdForward, {soRegexp}, u"a*");
  EXPECT_EQ(forward, (Matches{{0, 1}, {2, 0}, {3, 1}, {5, 0}}));
  EXPECT_EQ(AllMatches(d.doc, 5, sdBackward, {soRegexp}, u"a*"), Matches(forward.rbegin(), forward.rend()));
}

// Every match of the forward steps with all its groups, (start, end) of each in turn.
// With AStoppedAt, a search that stops gives the matches before that place, and the place.
std::vector<std::vector<int>> MatchesWithGroups(TKitEditDocument& ADoc, TKitEditSearchDirection ADir,
                                                TKitEditSearchOptions AOpts, const TKitString& APattern,
                                                int* AStoppedAt = nullptr) {
  std::vector<std::vector<int>> r;
  try {
    auto st = ADoc.FindPatternFirst(ADir == sdBackward ? ADoc.CharsCount() : 0, -1, ADir, AOpts, APattern);
    for (bool found = st != nullptr; found && r.size() <= 10'000; found = ADoc.FindPatternNext(*st)) {
      const TKitRegExp& re = *st->FoundRegex;
      std::vector<int>& m = r.emplace_back(std::vector<int>{st->FoundSegment.Start, st->FoundSegment.Count});
      for (int i = 0; i < re.CompiledSubExpCount(); ++i) {
        m.push_back(re.GetMatchPos(i));
        m.push_back(re.GetMatchLen(i));
      }
    }
  } catch (const EKitEditSearchStopped& E) {
    if (!AStoppedAt) throw;
    *AStoppedAt = E.Offset;
  }
  return r;
}

TEST(DocSearchTest, BackwardStepsGiveTheForwardMatchesWithTheirGroups) {
  // A step back through the matches that a window's forward steps found puts the engine on
  // its match with the groups those steps gave it, among them matches that take every
  // character up to the window's end and a must-have literal far after their start.
  const char16_t* const more[] = {u"[^=]+=", u"([^<]*)<", u"(x)?([^\"]*)\"", u"(a)|(b)|(\\s)"};
  std::vector<TKitString> patterns(std::begin(kBackwardPatterns), std::end(kBackwardPatterns));
  patterns.insert(patterns.end(), std::begin(more), std::end(more));
  std::vector<TKitString> texts = BackwardTexts();
  texts.push_back(u"a=b<c\"d\"=" + TKitString(700, u'e') + u"<x\"=\r\n" + PiecesText(3, 300) + u"=\"<");
  for (const TKitString& text : texts) {
    Doc d(text);
    for (const TKitString& pattern : patterns) {
      for (const TKitEditSearchOptions opts : {TKitEditSearchOptions{soRegexp}, {soRegexp, soWholeWords}}) {
        const auto forward = MatchesWithGroups(d.doc, sdForward, opts, pattern);
        const auto backward = MatchesWithGroups(d.doc, sdBackward, opts, pattern);
        EXPECT_EQ(backward, decltype(forward)(forward.rbegin(), forward.rend()))
            << Narrow(pattern) << " in " << Narrow(text.substr(0, 40));
      }
    }
  }
}

TEST(DocSearchTest, ABackwardStepAfterAChangeFindsWhatTheChangedTextHolds) {
  // The second step from 6 finds the matches of the text and the separators as they are
  // then, not those the first step kept from before the change.
  struct Row {
    const char16_t* Text;
    TKitEditSearchOptions Opts;
    void (*Change)(TKitEditDocument&);
    int Expected;  // -1: none
  };
  const TKitEditSearchOptions re{soRegexp}, words{soRegexp, soWholeWords};
  const Row rows[] = {
      // An edit that leaves the text as long as it was.
      {u"ab xy ab", re, [](TKitEditDocument& D) { D.Replace(3, 2, u"ab"); }, 3},
      // An insertion alone.
      {u"ab xy ab", re, [](TKitEditDocument& D) { D.Insert(3, u"ab"); }, 3},

      // Whole words, where "-" stops being a separator: "ab-ab" is then one word.
      {u"ab-ab ab", words, [](TKitEditDocument& D) { D.SetWordSeparators(u""); }, -1},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    d.doc.SetWordSeparators(u"-");
    auto st = d.doc.FindPatternFirst(d.doc.CharsCount(), -1, sdBackward, r.Opts, u"ab");
    ASSERT_TRUE(st);
    ASSERT_EQ(st->FoundSegment.Start, 6);
    r.Change(d.doc);
    const bool found = d.doc.FindPatternNext(*st);
    EXPECT_EQ(found ? st->FoundSegment.Start : -1, r.Expected) << Narrow(r.Text);
  }
}

TEST(DocSearchTest, FindPreviousInsideALongRunStopsAtItsStart) {
  // A repetition takes no more than the codes up to where a backward step's match must
  // end: counting the whole run from every start would spend the engine's bound.
  Doc d(TKitString(2'000'000, u'a'));
  auto st = d.doc.FindPatternFirst(1000, -1, sdBackward, {soRegexp}, u"a+");
  ASSERT_TRUE(st);
  EXPECT_EQ(st->FoundSegment.Start, 0);
  EXPECT_EQ(st->FoundSegment.Count, 1000);
}

// A step bound small enough that the searches of the tests that stop are quick.
constexpr int64_t kSmallStepBudget = 4000;

// The matches that steps from AOffset report, up to where the search stopped (-1 when it
// did not), at most AMost and one more.
std::pair<Matches, int> MatchesUntilStop(TKitEditDocument& ADoc, int AOffset, TKitEditSearchDirection ADir,
                                         const TKitString& APattern,
                                         TKitEditSearchOptions AOpts = TKitEditSearchOptions{soRegexp},
                                         size_t AMost = 100) {
  Matches r;
  try {
    auto st = ADoc.FindPatternFirst(AOffset, -1, ADir, AOpts, APattern);
    for (bool found = st != nullptr; found && r.size() <= AMost; found = ADoc.FindPatternNext(*st))
      r.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
  } catch (const EKitEditSearchStopped& E) {
    EXPECT_EQ(E.Replaced, 0);
    return {r, E.Offset};
  }
  return {r, -1};
}

// Where the call's search stopped and how many it replaced before, (-1, -1) when it did not
// stop.
template <class F>
std::pair<int, int> StopOf(F ACall) {
  try {
    ACall();
  } catch (const EKitEditSearchStopped& E) {
    return {E.Offset, E.Replaced};
  }
  return {-1, -1};
}

// Every start in a run of a's costs more than the engine's bound, until the last few:
// nothing is known of the matches from the place where the engine gave up, so no match
// past it, in the direction of the search, is reported, even where every a matches.
TEST(DocSearchTest, ASearchStopsWhereTheEngineGaveUp) {
  const TKitString run(14, u'a');
  const TKitString a20(20, u'a'), a25(25, u'a');
  const TKitString everyA = u"(?:a|a)*c|a";
  struct Row {
    TKitString Text;
    TKitString Pattern;
    TKitEditSearchDirection Dir;
    Matches Expected;
    int StoppedAt;
  };
  const Row rows[] = {
      {a20, everyA, sdForward, {}, 0},
      {a25, everyA, sdForward, {}, 0},
      {a25, everyA, sdBackward, {}, 0},
      // A costly start hides neither its own match nor a cheap one after it.
      {TKitString(23, u'a'), u"(?:a|a)*b|$", sdForward, {}, 0},
      {TKitString(23, u'a'), u"(?:a|a)*b|$", sdBackward, {}, 0},
      // A match before the place is found as before.
      {u"a\n" + run, everyA, sdForward, {{0, 1}}, 2},
      {u"c c " + run + u" c", u"(?:a|a)*b|c", sdForward, {{0, 1}, {2, 1}}, 4},
      // Backward, the matches before the place lie past it; those after it that no match
      // from the place can reach (past a character the expression does not take) are found.
      {u"a\n" + run, everyA, sdBackward, {}, 2},
      {u"c c " + run + u" c", u"(?:a|a)*b|c", sdBackward, {{19, 1}}, 4},
      {u"c c " + run + u" c\nc", u"(?:a|a)*b|c", sdBackward, {{21, 1}, {19, 1}}, 4},
      // It stops at the costly place nearest its start, whatever the places before it cost.
      {u"c " + run + u" c " + run + u" c " + run + u" c", u"(?:a|a)*b|c", sdBackward, {{51, 1}}, 36},
      {run + u"\n" + TKitString(300, u'b') + u"a", everyA, sdBackward, {{315, 1}}, 0},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    d.doc.SetSearchStepBudget(kSmallStepBudget);
    const int from = r.Dir == sdForward ? 0 : d.doc.CharsCount();
    EXPECT_EQ(MatchesUntilStop(d.doc, from, r.Dir, r.Pattern), std::make_pair(r.Expected, r.StoppedAt))
        << Narrow(r.Pattern) << " over " << Narrow(r.Text.substr(0, 40))
        << (r.Dir == sdForward ? " forward" : " backward");
  }
}

// Replace-all replaces the matches it meets before the place where the search stopped, as
// one undo step, and raises with their count and the place as it stands after them.
// Backward, those are the ones after the run that no match from the run can reach, and the
// place is the costly one nearest the search's start.
TEST(DocSearchTest, ReplaceAllReplacesTheMatchesMetBeforeTheStop) {
  const TKitString run(14, u'a');
  struct Row {
    TKitString Text;
    TKitEditSearchDirection Dir;
    TKitString Expected;
    int Replaced, StoppedAt;
  };
  const Row rows[] = {
      {u"a " + run + u" a", sdForward, u"XX " + run + u" a", 1, 3},
      {u"a " + run + u" a", sdBackward, u"a " + run + u" XX", 1, 2},
      {u"a " + run + u" a " + run + u" a a", sdForward, u"XX " + run + u" a " + run + u" a a", 1, 3},
      {u"a " + run + u" a " + run + u" a a", sdBackward, u"a " + run + u" a " + run + u" XX XX", 2, 19},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    d.doc.SetSearchStepBudget(kSmallStepBudget);
    int replaced = -1, offset = -1, calls = 0;
    try {
      d.doc.ReplacePatternAll(
          r.Dir == sdForward ? 0 : d.doc.CharsCount(), -1, r.Dir, {soRegexp}, u"XX", u"(?:a|a)*c|a",
          [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction&) { ++calls; });
    } catch (const EKitEditSearchStopped& E) {
      replaced = E.Replaced;
      offset = E.Offset;
    }
    EXPECT_EQ(replaced, r.Replaced);
    EXPECT_EQ(calls, r.Replaced);
    EXPECT_EQ(offset, r.StoppedAt);
    EXPECT_EQ(d.Text(), r.Expected);
    EXPECT_FALSE(d.doc.InsideCompoundEdit());
    if (d.doc.CanUndo()) d.doc.Undo();
    EXPECT_EQ(d.Text(), r.Text);
  }
  // Nothing found before the place: nothing replaced.
  Doc none(TKitString(60, u'a'));
  none.doc.SetSearchStepBudget(kSmallStepBudget);
  EXPECT_THROW(none.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"X", u"(?:a|a)*b|c", nullptr),
               EKitEditSearchStopped);
  EXPECT_EQ(none.Text(), TKitString(60, u'a'));

  // A callback that takes the costly run away at the first match: the matches still to
  // meet are looked for again, over a text with no costly place, and nothing stops.
  for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
    Doc d(u"c " + run + u" c");
    d.doc.SetSearchStepBudget(kSmallStepBudget);
    bool first = true;
    EXPECT_NO_THROW(d.doc.ReplacePatternAll(
        dir == sdForward ? 0 : d.doc.CharsCount(), -1, dir, {soRegexp}, u"X", u"(?:a|a)*b|c",
        [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction&) {
          if (first) d.doc.Delete(2, 14);
          first = false;
        }));
    EXPECT_EQ(d.Text(), u"X  X");
  }
}

// Each run of a's costs less than a start's own bound, and all of them together far more.
// A search never stops for what its starts cost together below the cap of the engine; with
// a cap they do spend, one replace-all pass or one backward step spends it once, however
// many such places it meets, and stops where it ran out, while each forward step has a cap
// of its own.
TEST(DocSearchTest, TheStartsOfASearchStopItOnlyWhenTheyCostACapTogether) {
  const TKitString run(6, u'a');
  TKitString spaced, packed, replaced;
  for (int i = 0; i < 200; ++i) spaced += run + u" c ", packed += run + u"c", replaced += run + u" X ";
  const TKitString pattern = u"(?:a|a)*b|c";
  for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
    Doc r(spaced);
    r.doc.SetSearchStepBudget(kSmallStepBudget);
    EXPECT_NO_THROW(r.doc.ReplacePatternAll(dir == sdForward ? 0 : r.doc.CharsCount(), -1, dir, {soRegexp}, u"X",
                                            pattern, nullptr));
    EXPECT_EQ(r.Text(), replaced);
  }
  Doc p(packed);
  p.doc.SetSearchStepBudget(kSmallStepBudget);
  auto last = p.doc.FindPatternFirst(p.doc.CharsCount(), -1, sdBackward, {soRegexp}, pattern);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->FoundSegment.Start, p.doc.CharsCount() - 1);

  constexpr int64_t kCap = 200'000;
  Doc r(spaced);
  r.doc.SetSearchStepBudget(kSmallStepBudget);
  r.doc.SetSearchStepCap(kCap);
  EXPECT_EQ(MatchesUntilStop(r.doc, 0, sdForward, pattern, {soRegexp}, 1000).first.size(), 200u);
  int count = -1, offset = -1;
  try {
    r.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"X", pattern, nullptr);
  } catch (const EKitEditSearchStopped& E) {
    count = E.Replaced;
    offset = E.Offset;
  }
  ASSERT_GT(count, 0);
  ASSERT_LT(count, 200);
  TKitString expected;
  for (int i = 0; i < 200; ++i) expected += run + (i < count ? u" X " : u" c ");
  EXPECT_EQ(r.Text(), expected);
  // The stop is in the first run after the last match replaced.
  EXPECT_GE(offset, count * 9);
  EXPECT_LT(offset, count * 9 + 6);

  // Backward, the pass that spent the cap stops; the walk back from the end to that place,
  // on a cap of its own, replaces the matches after the place where its own cap ran out,
  // and names it.
  Doc b(spaced);
  b.doc.SetSearchStepBudget(kSmallStepBudget);
  b.doc.SetSearchStepCap(kCap);
  count = offset = -1;
  try {
    b.doc.ReplacePatternAll(b.doc.CharsCount(), -1, sdBackward, {soRegexp}, u"X", pattern, nullptr);
  } catch (const EKitEditSearchStopped& E) {
    count = E.Replaced;
    offset = E.Offset;
  }
  ASSERT_GT(count, 0);
  ASSERT_LT(count, 200);
  expected.clear();
  for (int i = 0; i < 200; ++i) expected += run + (i >= 200 - count ? u" X " : u" c ");
  EXPECT_EQ(b.Text(), expected);
  // The place is in the run before the first c replaced.
  EXPECT_GE(offset, (200 - count) * 9);
  EXPECT_LT(offset, (200 - count) * 9 + 6);

  // Backward, with no place that bounds the windows, the steps of the first one run from
  // the text's start.
  p.doc.SetSearchStepCap(kCap);
  EXPECT_THROW(p.doc.FindPatternFirst(p.doc.CharsCount(), -1, sdBackward, {soRegexp}, pattern), EKitEditSearchStopped);
}

// After a costly start near the text's start, a backward search searches the text after it
// once more, window by window, where it searched it stretch by stretch, one for each
// character the expression does not take, each reading for a literal to the range's end:
// it reads about what a forward one reads, and each stretch's literal scan counts as steps.
TEST(DocSearchTest, ABackwardSearchAfterAStopReadsAboutWhatAForwardOneReads) {
  const TKitString text = TKitString(26, u'a') + u"b" + TKitString(20'000, u'x') + u"c";
  const auto read = [](const TKitEditFindReplaceState& AState) { return AState.Internal->ReSrc->CharsRead; };
  Doc f(text), b(text);
  const int n = f.doc.CharsCount();
  // What reading the text once to the literal at its end reads.
  auto once = f.doc.FindPatternFirst(0, -1, sdForward, {soRegexp}, u"c");
  ASSERT_TRUE(once);
  EXPECT_EQ(StopOf([&] { f.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"X", u"(?:a|a)*c", nullptr); }),
            std::make_pair(0, 0));
  EXPECT_EQ(f.Text(), text);
  // Backward, the forward pass read the text to the literal before it gave up, and the walk
  // back from the end read it once more, and no more.
  int64_t backwardRead = -1;
  EXPECT_EQ(StopOf([&] {
              b.doc.ReplacePatternAll(n, -1, sdBackward, {soRegexp}, u"X", u"(?:a|a)*c",
                                      [&](TObject*, const TKitEditFindReplaceState& S, int&,
                                          TKitEditReplaceAction&) { backwardRead = read(S); });
            }),
            std::make_pair(0, 1));
  EXPECT_EQ(b.Text(), text.substr(0, text.size() - 1) + u"X");
  EXPECT_GT(backwardRead, 0);
  EXPECT_LE(backwardRead, 4 * read(*once)) << read(*once);

  // Find previous meets the same: it stops where forward steps stop, or it tells that there
  // is nothing, having read about the text once.
  Doc s(text);
  const auto [found, stoppedAt] = MatchesUntilStop(s.doc, n, sdBackward, u"(?:a|a)*c\\d");
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(stoppedAt == -1 || stoppedAt == 0) << stoppedAt;
}

// A costly place on the first line of a CR LF text, before lines that an expression takes
// the LF of but not the CR: going backward, only the stretch up to the CR that ends the
// first line is left unsearched, as the steps from that CR go on as those that came there
// would, whether they met an empty match there or not.
TEST(DocSearchTest, BackwardOverCrLfAStopLeavesOnlyItsLineUnsearched) {
  TKitString text = TKitString(30, u'a') + u"\r\n";
  for (int i = 0; i < 15; ++i) text += u"bb\r\n";
  text += u"b";
  for (const char16_t* pattern : {u"(?:a|a)*c|\\n*(.+)", u"(?:a|a)*c|(?:.|\\n)+", u"(?:a|a)*c|\\n*b*$"}) {
    const std::string what = Narrow(pattern);
    Doc d(text);
    d.doc.SetSearchStepBudget(kSmallStepBudget);
    const int n = d.doc.CharsCount();
    // What forward steps from the CR find, but an empty match before it, which lies in the
    // stretch left unsearched.
    Matches after = AllMatches(d.doc, 30, sdForward, {soRegexp}, pattern);
    if (!after.empty() && after.front() == std::make_pair(30, 0)) after.erase(after.begin());
    ASSERT_GE(after.size(), 16u) << what;
    EXPECT_EQ(MatchesUntilStop(d.doc, n, sdBackward, pattern), std::make_pair(Matches(after.rbegin(), after.rend()), 0))
        << what;
    TKitString replaced = text;
    for (auto m = after.rbegin(); m != after.rend(); ++m)
      replaced.replace(static_cast<size_t>(m->first), static_cast<size_t>(m->second), u"X");
    EXPECT_EQ(StopOf([&] { d.doc.ReplacePatternAll(n, -1, sdBackward, {soRegexp}, u"X", pattern, nullptr); }),
              std::make_pair(0, static_cast<int>(after.size())))
        << what;
    EXPECT_EQ(d.Text(), replaced) << what;
  }
}

// Under any bounds, a backward step stops only where forward steps over its range stop: it
// runs no start where only the empty match it leaves out could begin, and a start at the
// range's end has a share of the bound too.
TEST(DocSearchTest, UnderAnyBoundsBackwardStepsStopWhereForwardStepsDo) {
  const TKitString unit = u"(\r\n \r\n\r\n a)";
  const TKitString text = unit + unit;
  for (const char16_t* pattern : {u".*^", u"^", u"$", u"a*", u"\\b", u"(?=\\n)"}) {
    for (const int64_t budget : {0, 1, 10, 100}) {
      for (const int64_t cap : {0, 100, 1000}) {
        const std::string what = Narrow(pattern) + " budget " + std::to_string(budget) + " cap " + std::to_string(cap);
        Doc f(text), b(text);
        for (Doc* d : {&f, &b}) {
          d->doc.SetSearchStepBudget(budget);
          d->doc.SetSearchStepCap(cap);
        }
        const auto [forward, forwardStop] = MatchesUntilStop(f.doc, 0, sdForward, pattern);
        EXPECT_EQ(forwardStop, -1) << what;
        EXPECT_EQ(MatchesUntilStop(b.doc, b.doc.CharsCount(), sdBackward, pattern),
                  std::make_pair(Matches(forward.rbegin(), forward.rend()), -1))
            << what;
      }
    }
  }
}

// Under a bound that makes a backward step's window give up and start again from the sync
// points after that place, each match the step reports has the groups the forward walk
// gives it, not those of a match the window met before it gave up, whether the step ran
// the windows or stepped through the matches they kept; and Replace with groups writes
// what the forward walk's substitution is. The reference walks with the engine's own
// bounds, which nothing here spends.
TEST(DocSearchTest, BackwardStepsAfterAWindowStartedAgainKeepTheirOwnGroups) {
  const TKitString run(213, u'a');
  TKitString words;
  for (int i = 0; i < 100; ++i) words += u"ab ";
  struct Row {
    TKitString Text;
    const char16_t* Pattern;
  };
  const Row rows[] = {
      // Forward from 0 the window's steps find aab and give up at the run after it.
      {u"aab" + run + u"x", u"(a*)(a*)(b|$)"},
      {u"aab" + run + u"x ab aab b ba", u"(a*)(a*)(b|$)"},
      // The first windows find matches of their own; a later step's window reaches the run.
      {words + u"aab" + run + u"x" + words, u"(a*)(a*)(b|$)"},
      // A run that only a small bound gives up on.
      {u"c=1 " + TKitString(14, u'a') + u" d=22 e=333", u"(\\w)=(\\d+)|(?:a|a)*c"},
  };
  const TKitEditSearchOptions opts{soRegexp, soRegexpSubstitute};
  const TKitString replacement = u"<$1|$2|$3>";
  for (const Row& r : rows) {
    const std::string what = Narrow(r.Pattern) + " over " + Narrow(r.Text.substr(0, 40));
    Doc ref(r.Text), d(r.Text), s(r.Text);
    d.doc.SetSearchStepBudget(kSmallStepBudget);
    s.doc.SetSearchStepBudget(kSmallStepBudget);
    const auto forward = MatchesWithGroups(ref.doc, sdForward, opts, r.Pattern);
    int stoppedAt = -1;
    const auto backward = MatchesWithGroups(d.doc, sdBackward, opts, r.Pattern, &stoppedAt);
    ASSERT_GE(stoppedAt, 0) << what;
    ASSERT_FALSE(backward.empty()) << what;
    ASSERT_LE(backward.size(), forward.size()) << what;
    EXPECT_EQ(backward, decltype(forward)(forward.rbegin(), forward.rbegin() + static_cast<ptrdiff_t>(backward.size())))
        << what;

    // Replacement steps backward until the search stops: the last matches, each replaced by
    // the forward walk's substitution on it.
    TKitString expected = r.Text;
    {
      auto st = ref.doc.FindPatternFirst(0, -1, sdForward, opts, r.Pattern);
      std::vector<std::pair<std::pair<int, int>, TKitString>> subs;
      for (bool found = st != nullptr; found; found = ref.doc.FindPatternNext(*st))
        subs.push_back({{st->FoundSegment.Start, st->FoundSegment.Count}, st->FoundRegex->Substitute(replacement)});
      for (size_t i = 0; i < backward.size(); ++i) {
        const auto& [m, text] = subs[subs.size() - 1 - i];
        expected.replace(static_cast<size_t>(m.first), static_cast<size_t>(m.second), text);
      }
    }
    size_t replaced = 0;
    try {
      auto st = s.doc.ReplacePatternFirst(s.doc.CharsCount(), -1, sdBackward, opts, replacement, r.Pattern);
      for (bool found = st != nullptr; found; found = s.doc.ReplacePatternNext(*st)) ++replaced;
    } catch (const EKitEditSearchStopped&) {
    }
    EXPECT_EQ(replaced, backward.size()) << what;
    EXPECT_EQ(s.Text(), expected) << what;
  }
}

// What PCRE2 finds of APattern over AText, one match after another, read as the editor's
// search reads it.
Matches Pcre2Matches(const TKitString& APattern, const TKitString& AText) {
  const test::TPcre2Code code = test::Pcre2EditorCode(APattern);
  if (!code) {
    ADD_FAILURE() << "PCRE2 does not compile " << Narrow(APattern);
    return {};
  }
  return test::Pcre2EditorMatches(code, AText);
}

// The expressions a user writes over a device text, over the example the program ships:
// neither replace-all nor stepping, in either direction, stops on the way, and each finds
// what PCRE2 finds. No start costs much, and all of them together cost less than the share
// of the cap each character of the text brings: with no other cap than that share, as
// over a text of any size, nothing stops them.
TEST(DocSearchTest, OrdinaryExpressionsOverTheExampleAreNeverStopped) {
  std::ifstream in(ZV_EXAMPLES_DIR "/meter.txt", std::ios::binary);
  const std::string example((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(example.empty());
  const TKitString text(example.begin(), example.end());
  const char16_t* const patterns[] = {
      u"(.*)=(.*)", u".*Rights", u".*Access.*Rights", u"(.*)=\"(.*)\"", u"(.*)//(.*)", u".*Value", u".*=",
      // Repeats before the repeated ".", and runs of one repeated item.
      u"\\s*(.*)=(.*)", u"\\s+(.*)=", u" +(.*)=", u"[ \\t]+(.*)=", u"\\s+(.*)\"", u"\\s+.*Value",
      u"\\s+(.*)[~^]", u".{2,}Name", u"\\s*(.*?)\\s*=\\s*(.*)", u"[^\\n]*client[^\\n]*"};
  for (const char16_t* pattern : patterns) {
    const Matches expected = Pcre2Matches(pattern, text);
    for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
      const std::string what = Narrow(pattern) + (dir == sdForward ? " forward" : " backward");
      Doc d(text);
      d.doc.SetSearchStepCap(0);
      const int from = dir == sdForward ? 0 : d.doc.CharsCount();
      const auto [found, stoppedAt] = MatchesUntilStop(d.doc, from, dir, pattern, {soRegexp}, 10'000);
      EXPECT_EQ(stoppedAt, -1) << what;
      EXPECT_EQ(found, dir == sdForward ? expected : Matches(expected.rbegin(), expected.rend())) << what;
      size_t count = 0;
      EXPECT_NO_THROW(d.doc.ReplacePatternAll(from, -1, dir, {soRegexp}, u"X", pattern,
                                              [&](TObject*, const TKitEditFindReplaceState&, int&,
                                                  TKitEditReplaceAction&) { ++count; }))
          << what;
      EXPECT_EQ(count, expected.size()) << what;
    }
  }
}

// A search says it stopped only where the engine gave up: whatever the cap, forward steps
// and a replace-all that met every match, the last one empty at the text's end, answer
// that there is no more, or that they replaced them all, rather than that they stopped
// there, where a step runs the engine again only to step over that match.
TEST(DocSearchTest, NoStopIsSaidAfterTheLastMatch) {
  const TKitString text = u"aab-aaaa\"aaaaaaaaa";
  const TKitString pattern = u"\\b(($)){2,4}";
  Doc whole(text);
  whole.doc.SetSearchStepBudget(100);
  const Matches all = MatchesUntilStop(whole.doc, 0, sdForward, pattern).first;
  ASSERT_FALSE(all.empty());
  ASSERT_EQ(all.back(), std::make_pair(whole.doc.CharsCount(), 0));
  for (int64_t cap = 0; cap <= 600; ++cap) {
    Doc d(text);
    d.doc.SetSearchStepBudget(100);
    d.doc.SetSearchStepCap(cap);
    const auto [found, stoppedAt] = MatchesUntilStop(d.doc, 0, sdForward, pattern);
    if (stoppedAt >= 0) {
      EXPECT_LT(found.size(), all.size()) << cap;
    }
    try {
      d.doc.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"X", pattern, nullptr);
    } catch (const EKitEditSearchStopped& E) {
      EXPECT_LT(E.Replaced, static_cast<int>(all.size())) << cap;
    }
  }
}

// A callback that leaves the text as it was costs no mark; one that edits moves its match
// (ACallbackThatEditsTheTextMovesItsMatchAndTheMatchesStillToMeet).
TEST(DocSearchTest, ACallbackThatChangesNothingCostsNoMark) {
  for (const TKitEditSearchOptions opts : {TKitEditSearchOptions{}, TKitEditSearchOptions{soRegexp}}) {
    Doc d(u"ab ab ab");
    std::vector<int> marks;
    const auto count = [&](TObject*, const TKitEditFindReplaceState& S, int&, TKitEditReplaceAction&) {
      marks.push_back(S.Internal->Markers->get_Count());
    };
    d.doc.ReplacePatternAll(0, -1, sdForward, opts, u"X", u"ab", count);
    EXPECT_EQ(d.Text(), u"X X X");
    // The range end's mark alone.
    EXPECT_EQ(marks, (std::vector<int>{1, 1, 1}));
    auto st = d.doc.ReplacePatternFirst(0, -1, sdForward, opts, u"ab", u"X", count);
    ASSERT_TRUE(st);
    EXPECT_EQ(marks.back(), 1);
  }
}

// The text with every match that forward steps find in it replaced, by the substitution the
// engine gives on each match when ASubstitute: what backward replace-all makes.
TKitString ForwardMatchesReplaced(const TKitString& AText, TKitEditSearchOptions AOpts, const TKitString& APattern,
                                  const TKitString& AReplacement) {
  Doc d(AText);
  TKitString r;
  size_t at = 0;
  auto st = d.doc.FindPatternFirst(0, -1, sdForward, AOpts, APattern);
  for (bool found = st != nullptr; found; found = d.doc.FindPatternNext(*st)) {
    const size_t c = static_cast<size_t>(st->FoundSegment.Start);
    r += AText.substr(at, c - at);
    r += st->FoundRegex && AOpts.Contains(soRegexpSubstitute) ? st->FoundRegex->Substitute(AReplacement)
                                                              : AReplacement;
    at = c + static_cast<size_t>(st->FoundSegment.Count);
  }
  return r + AText.substr(at);
}

TEST(DocSearchTest, BackwardReplaceAllReplacesTheForwardMatchesAsOneUndoStep) {
  const TKitEditSearchOptions optionSets[] = {
      {soRegexp, soRegexpSubstitute, soCaseSensitive}, {soRegexp, soRegexpSubstitute}, {soRegexp, soWholeWords}};
  for (const TKitString& text : BackwardTexts()) {
    for (const char16_t* pattern : kBackwardPatterns) {
      for (const TKitEditSearchOptions opts : optionSets) {
        Doc d(text);
        d.doc.ReplacePatternAll(static_cast<int>(text.size()), -1, sdBackward, opts, u"<$1>", pattern, nullptr);
        const TKitString expected = ForwardMatchesReplaced(text, opts, pattern, u"<$1>");
        EXPECT_EQ(d.Text(), expected) << Narrow(pattern) << " in " << Narrow(text.substr(0, 40));
        if (d.doc.CanUndo()) d.doc.Undo();
        EXPECT_EQ(d.Text(), text);
        EXPECT_FALSE(d.doc.CanUndo());
      }
    }
  }
}

TEST(DocSearchTest, BackwardReplaceAllGivesWhatForwardGives) {
  // Where the replacement does not change how the text before a match reads, the two
  // directions give the same text.
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    const char16_t* Replacement;
    TKitEditSearchOptions Opts;
  };
  const TKitEditSearchOptions re{soRegexp}, sub{soRegexp, soRegexpSubstitute};
  const TKitString pieces = PiecesText(11, 400);
  const Row rows[] = {
      {u"ab ab", u"a*", u"X", re},  // both "XbX XbX"
      {u"aaa", u"aa", u"X", {}},    // both "Xa": the matches do not overlap
      {u"aaa", u"aa", u"X", re},
      {u"Ab aB ab", u"ab", u"X", {}},
      {u"a\r\nb\r\n", u"x*", u"-", re},
      {u"a\r\nb\r\n", u"$", u"-", re},
      {u"k1=v1 k2=v2", u"(\\w+)=(\\w+)", u"$2=$1", sub},
      {pieces.c_str(), u"a*", u"X", re},
      {pieces.c_str(), u"(a)(b)?", u"$2$1X", sub},
      {pieces.c_str(), u"[ab]+", u"<$0>", sub},
      {pieces.c_str(), u".", u"X", re},
      {pieces.c_str(), u"b?", u"X", re},
      {pieces.c_str(), u"a*$", u"X", re},
      {pieces.c_str(), u"ab", u"X", {}},
      {pieces.c_str(), u"aA", u"X", {}},
  };
  for (const Row& r : rows) {
    Doc f(r.Text), b(r.Text);
    f.doc.ReplacePatternAll(0, -1, sdForward, r.Opts, r.Replacement, r.Pattern, nullptr);
    b.doc.ReplacePatternAll(b.doc.CharsCount(), -1, sdBackward, r.Opts, r.Replacement, r.Pattern, nullptr);
    EXPECT_EQ(b.Text(), f.Text()) << Narrow(r.Pattern) << " in " << Narrow(TKitString(r.Text).substr(0, 40));
  }
  Doc d(u"ab ab");
  d.doc.ReplacePatternAll(5, -1, sdBackward, re, u"X", u"a*", nullptr);
  EXPECT_EQ(d.Text(), u"XbX XbX");
}

// A backward step reports the match its forward steps found, with the engine on it, where
// those steps spent most of what a start before it may spend: Find previous, replacement
// steps backward and backward replace-all meet what forward steps meet.
TEST(DocSearchTest, ABackwardStepKeepsTheMatchItFound) {
  struct Row {
    TKitString Text;
    const char16_t* Pattern;
    Matches Forward;
  };
  const Row rows[] = {
      {u"b b b b " + TKitString(15, u'a'), u"(?:a|a)*b|a+", {{0, 1}, {2, 1}, {4, 1}, {6, 1}, {8, 15}}},
      {u"first line\nsecond line\n" + TKitString(130, u'a'), u"a*a*a*b|(?:a|aa)*$", {{10, 0}, {22, 0}, {23, 130}}},
  };
  const TKitEditSearchOptions opts{soRegexp, soCaseSensitive, soRegexpSubstitute};
  for (const Row& r : rows) {
    const std::string what = Narrow(r.Pattern);
    Doc d(r.Text);
    const int n = d.doc.CharsCount();
    EXPECT_EQ(MatchesUntilStop(d.doc, 0, sdForward, r.Pattern, opts), std::make_pair(r.Forward, -1)) << what;
    EXPECT_EQ(MatchesUntilStop(d.doc, n, sdBackward, r.Pattern, opts),
              std::make_pair(Matches(r.Forward.rbegin(), r.Forward.rend()), -1))
        << what;
    // Replacement steps backward, each from where the one before it left the caret.
    Doc s(r.Text);
    Matches stepped;
    try {
      auto st = s.doc.ReplacePatternFirst(n, -1, sdBackward, opts, u"<$0>", r.Pattern);
      for (bool found = st != nullptr; found; found = s.doc.ReplacePatternNext(st->FoundSegment.Start, *st))
        stepped.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
    } catch (const EKitEditSearchStopped& E) {
      ADD_FAILURE() << what << " stopped at " << E.Offset;
    }
    EXPECT_EQ(stepped.size(), r.Forward.size()) << what;
    const TKitString expected = ForwardMatchesReplaced(r.Text, opts, r.Pattern, u"<$0>");
    EXPECT_EQ(s.Text(), expected) << what;
    Doc a(r.Text);
    EXPECT_NO_THROW(a.doc.ReplacePatternAll(n, -1, sdBackward, opts, u"<$0>", r.Pattern, nullptr)) << what;
    EXPECT_EQ(a.Text(), expected) << what;
  }

  // Stepping back through the matches a first step kept: each cost its start more than the
  // bound of a start whose match must end at the next one, and the look-ahead that cost it
  // reads on whatever the range end.
  Doc k(TKitString(9, u'a') + TKitString(400, u'x'));
  k.doc.SetSearchStepBudget(kSmallStepBudget);
  Matches back, groups;
  try {
    auto st = k.doc.FindPatternFirst(k.doc.CharsCount(), -1, sdBackward, opts, u"(?=(?:a|a)*c)a|a");
    for (bool found = st != nullptr; found; found = k.doc.FindPatternNext(*st)) {
      back.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
      groups.emplace_back(st->FoundRegex->GetMatchPos(0), st->FoundRegex->GetMatchLen(0));
    }
  } catch (const EKitEditSearchStopped& E) {
    ADD_FAILURE() << "stopped at " << E.Offset;
  }
  Matches expected;
  for (int i = 8; i >= 0; --i) expected.emplace_back(i, 1);
  EXPECT_EQ(back, expected);
  EXPECT_EQ(groups, expected);

  // Whatever the cap, a backward step whose forward steps are those of a forward
  // replace-all over the whole text stops only where that replace-all stops: once those
  // steps found the last match, what they left of the cap is not what the step reports it
  // with.
  const TKitString text = u"b b b b " + TKitString(7, u'a');
  const TKitString pattern = u"(?:a|a)*b|a+";
  for (int64_t cap = 0; cap <= 4000; cap += 25) {
    Doc f(text), b(text);
    f.doc.SetSearchStepCap(cap);
    b.doc.SetSearchStepCap(cap);
    bool forwardStopped = false;
    try {
      f.doc.ReplacePatternAll(0, -1, sdForward, opts, u"X", pattern, nullptr);
    } catch (const EKitEditSearchStopped&) {
      forwardStopped = true;
    }
    if (forwardStopped) continue;
    const auto [found, stoppedAt] = MatchesUntilStop(b.doc, b.doc.CharsCount(), sdBackward, pattern, opts, 0);
    EXPECT_EQ(stoppedAt, -1) << cap;
    EXPECT_EQ(found, (Matches{{8, 7}})) << cap;
  }
}

TEST(DocSearchTest, BackwardReplaceAllAsksFromTheLastMatchToTheFirst) {
  Doc d(u"a1 a2 a3 a4 a5");
  std::vector<TKitEditReplaceAction> answers{raReplaceAuto, raGoNext, raReplacedByCallback, raCancel};
  std::vector<int> seen;
  auto cb = [&](TObject*, const TKitEditFindReplaceState& S, int& Count, TKitEditReplaceAction& A) {
    seen.push_back(S.FoundSegment.Start);
    A = answers[seen.size() - 1];
    if (A == raReplacedByCallback) {
      d.doc.Replace(S.FoundSegment.Start, 2, u"Zzz");
      Count = 3;
    }
  };
  auto st = d.doc.ReplacePatternAll(14, -1, sdBackward, {soRegexp}, u"X", u"a[0-9]", cb);
  ASSERT_TRUE(st);
  EXPECT_EQ(seen, (std::vector<int>{12, 9, 6, 3}));
  EXPECT_EQ(d.Text(), u"a1 a2 Zzz a4 X");
  EXPECT_EQ(st->LastReplaceAction, raCancel);
  EXPECT_EQ(st->FoundSegment.Start, 3);
  d.doc.Undo();
  EXPECT_EQ(d.Text(), u"a1 a2 a3 a4 a5");

  // A cancel at the first match met: nothing replaced, no state.
  EXPECT_FALSE(d.doc.ReplacePatternAll(14, -1, sdBackward, {}, u"X", u"a",
                                       [](TObject*, const TKitEditFindReplaceState&, int&,
                                          TKitEditReplaceAction& A) { A = raCancel; }));
  EXPECT_EQ(d.Text(), u"a1 a2 a3 a4 a5");
}

// A callback's edit: Z on its match of one character, then an insertion or a deletion.
TKitEditReplaceAction ZThen(TKitEditDocument& ADoc, int AStart, int& ACount, int AAt, const char16_t* AInsert,
                            int ADelete) {
  ADoc.Replace(AStart, 1, u"Z");
  if (ADelete > 0) ADoc.Delete(AAt, ADelete);
  else ADoc.Insert(AAt, AInsert);
  ACount = 1;
  return raReplacedByCallback;
}

TEST(DocSearchTest, ACallbackThatEditsTheTextMovesItsMatchAndTheMatchesStillToMeet) {
  // The callback edits at the first match only: the replacement goes where its edits left
  // the match, and the matches still to meet are looked for again from there.
  struct Row {
    const char16_t* Text;
    const char16_t* Pattern;
    TKitEditSearchDirection Dir;
    // Edits at the match (start); answers the action, Count set for raReplacedByCallback.
    TKitEditReplaceAction (*Edit)(TKitEditDocument&, int AStart, int& ACount);
    const char16_t* Expected;
  };
  const Row rows[] = {
      // After the match.
      {u"a a a", u"a", sdForward,
       [](TKitEditDocument& D, int S, int& C) { return ZThen(D, S, C, 4, u"", 1); }, u"Z X "},
      // Before it: the matches still to meet moved, and so did the match.
      {u"a a a", u"a", sdBackward,
       [](TKitEditDocument& D, int S, int& C) { return ZThen(D, S, C, 0, u"q", 0); }, u"qX X Z"},
      {u"aaa", u"a", sdBackward,
       [](TKitEditDocument& D, int S, int& C) { return ZThen(D, S, C, 0, u"q", 0); }, u"qXXZ"},
      {u"aaa", u"a", sdForward,
       [](TKitEditDocument& D, int S, int& C) { return ZThen(D, S, C, 0, u"aa", 0); }, u"aaZXX"},
      {u"baaa", u"a", sdForward,
       [](TKitEditDocument& D, int S, int& C) { return ZThen(D, S, C, 0, u"", 1); }, u"ZXX"},
      // A deletion before the match, and nothing else.
      {u"bab", u"a", sdForward,
       [](TKitEditDocument& D, int, int&) {
         D.Delete(0, 1);
         return raReplaceAuto;
       },
       u"Xb"},
      {u"bab", u"a", sdBackward,
       [](TKitEditDocument& D, int, int&) {
         D.Delete(0, 1);
         return raReplaceAuto;
       },
       u"Xb"},
      // An insertion before the match that the replacement then takes its turn after.
      {u"bab", u"a", sdForward,
       [](TKitEditDocument& D, int, int&) {
         D.Insert(0, u"q");
         return raReplaceAuto;
       },
       u"qbXb"},
      {u"bab", u"a", sdBackward,
       [](TKitEditDocument& D, int, int&) {
         D.Insert(0, u"q");
         return raReplaceAuto;
       },
       u"qbXb"},
      // The empty match the callback skips is the one the search goes on after, also where
      // its edit put it.
      {u"abab", u"b*", sdForward,
       [](TKitEditDocument& D, int, int&) {
         D.Insert(0, u"Z");
         return raGoNext;
       },
       u"ZaXaX"},
  };
  for (const Row& r : rows) {
    Doc d(r.Text);
    bool edited = false;
    d.doc.ReplacePatternAll(r.Dir == sdForward ? 0 : d.doc.CharsCount(), -1, r.Dir, {soRegexp}, u"X", r.Pattern,
                            [&](TObject*, const TKitEditFindReplaceState& S, int& Count, TKitEditReplaceAction& A) {
                              if (edited) return;
                              edited = true;
                              A = r.Edit(d.doc, S.FoundSegment.Start, Count);
                            });
    EXPECT_EQ(d.Text(), r.Expected) << Narrow(r.Text) << (r.Dir == sdForward ? " forward" : " backward");
  }
}

// --- the text read ---

// The characters the engine's source of a state read.
int64_t Read(const TKitEditFindReplaceState& AState) { return AState.Internal->ReSrc->CharsRead; }

// Forward and backward over one long text read about as much: a backward step reads windows
// before its start rather than the text from the range start, backward replace-all finds its
// matches in one pass, and stepping back through the matches of an expression that can take
// every character reads the text once. Work, not time: a search that rereads the text grows
// with its square.
TEST(DocSearchTest, ABackwardSearchReadsAboutWhatAForwardOneReads) {
  const TKitEditSearchOptions re{soRegexp};
  constexpr int64_t kMultiple = 4;

  // One step: the nearest match lies as far from the start as the other from the end.
  const TKitString gap(2000, u'b');
  Doc one(gap + u"x1" + TKitString(60'000, u'b') + u"x2" + gap);
  auto forward = one.doc.FindPatternFirst(0, -1, sdForward, re, u"x[0-9]");
  auto backward = one.doc.FindPatternFirst(one.doc.CharsCount(), -1, sdBackward, re, u"x[0-9]");
  ASSERT_TRUE(forward && backward);
  EXPECT_EQ(backward->FoundSegment.Start, one.doc.CharsCount() - static_cast<int>(gap.size()) - 2);
  EXPECT_LE(Read(*backward), kMultiple * Read(*forward)) << Read(*forward);

  // Replace-all and stepping through every match, over quoted values (an expression that
  // can take every character) and over words.
  TKitString values;
  while (values.size() < 20'000) values += u"<Item Value=\"12\" Name=\"ab cd\"/>\r\n";
  for (const char16_t* pattern : {u"\"[^\"]*\"", u"\\w+"}) {
    Doc f(values), b(values);
    auto fs = f.doc.ReplacePatternAll(0, -1, sdForward, re, u"X", pattern, nullptr);
    auto bs = b.doc.ReplacePatternAll(b.doc.CharsCount(), -1, sdBackward, re, u"X", pattern, nullptr);
    ASSERT_TRUE(fs && bs);
    EXPECT_EQ(b.Text(), f.Text());
    EXPECT_LE(Read(*bs), kMultiple * Read(*fs)) << Narrow(pattern) << " " << Read(*fs);

    Doc d(values);
    Matches steps[2];
    int64_t read[2] = {0, 0};
    for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
      auto st = d.doc.FindPatternFirst(dir == sdForward ? 0 : d.doc.CharsCount(), -1, dir, re, pattern);
      for (bool found = st != nullptr; found; found = d.doc.FindPatternNext(*st))
        steps[dir].emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
      ASSERT_TRUE(st);
      read[dir] = Read(*st);
    }
    EXPECT_EQ(steps[sdBackward], Matches(steps[sdForward].rbegin(), steps[sdForward].rend()));
    EXPECT_LE(read[sdBackward], kMultiple * read[sdForward]) << Narrow(pattern) << " " << read[sdForward];
  }
}

}  // namespace
}  // namespace zv
