// The engine's shortcuts past starts and counts that cannot give a match, held where each
// is easiest to get wrong: an expression whose first repeats must take a character, a
// repeated back-reference, and a loop of "." right after a look-ahead. Each expression is
// searched as the editor searches it, through the engine and through the document's steps
// in both directions, and from every offset against anchored attempts at each start.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/text/regex.h"
#include "support/pcre2_editor.h"

namespace zv {
namespace {

using Matches = std::vector<std::pair<int, int>>;

// The text as a C string literal would show it.
std::string Shown(const TKitString& AText) {
  std::string r;
  for (const char16_t c : AText)
    r += c == u'\r' ? "\\r" : c == u'\n' ? "\\n" : c == u'\t' ? "\\t" : std::string(1, static_cast<char>(c));
  return r;
}

struct TRow {
  const char16_t* Pattern;
  const char16_t* Text;
  bool MatchCase;
  // The first match and the groups after it, as "start+count" each from 0, "-" for a
  // group that took no part.
  const char* First;
  // The matches of the document's forward steps.
  Matches Walk;
  // The dialects agree here: PCRE2 steps through the same matches.
  bool Pcre2;
};

// The engine as the document's search sets it up: lines end at CR, LF or CR LF, which "."
// does not take.
void EditorEngine(TKitRegExp& R, const TRow& ARow, bool AAnchored) {
  R.SetModifierI(!ARow.MatchCase);
  R.SetModifierM(true);
  R.SetModifierS(false);
  R.SetModifierA(AAnchored);
  R.SetExpression(ARow.Pattern);
  R.SetInputText(ARow.Text);
}

// The first match from AOffset (from 0) with its groups, "none" when none.
std::string FirstFrom(TKitRegExp& R, int AOffset) {
  if (!R.Exec(AOffset + 1)) return "none";
  std::string r;
  for (int g = 0; g < R.CompiledSubExpCount(); ++g) {
    if (g > 0) r += " ";
    r += R.GetMatchPos(g) < 0 ? "-" : std::to_string(R.GetMatchPos(g) - 1) + "+" + std::to_string(R.GetMatchLen(g));
  }
  return r;
}

// The matches of the document's steps from the text's start forward or from its end backward.
Matches Steps(TKitEditDocument& ADoc, TKitEditSearchDirection ADir, TKitEditSearchOptions AOpts,
              const TKitString& APattern) {
  Matches r;
  auto st = ADoc.FindPatternFirst(ADir == sdForward ? 0 : ADoc.CharsCount(), -1, ADir, AOpts, APattern);
  for (bool found = st != nullptr; found && r.size() < 100; found = ADoc.FindPatternNext(*st))
    r.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
  return r;
}

// PCRE2's matches one after another, with case as the row has it.
Matches Pcre2Steps(const TRow& ARow) {
  const test::TPcre2Code code = test::Pcre2EditorCode((ARow.MatchCase ? u"(?-i)" : u"") + TKitString(ARow.Pattern));
  if (!code) {
    ADD_FAILURE() << "PCRE2 does not compile " << Shown(ARow.Pattern);
    return {};
  }
  return test::Pcre2EditorMatches(code, ARow.Text);
}

void Check(const TRow& ARow) {
  SCOPED_TRACE(Shown(ARow.Pattern) + " over \"" + Shown(ARow.Text) + "\"" + (ARow.MatchCase ? " (match case)" : ""));
  TKitRegExp search, anchored;
  EditorEngine(search, ARow, false);
  EditorEngine(anchored, ARow, true);
  EXPECT_EQ(FirstFrom(search, 0), ARow.First);
  // From every offset, the first start at which an anchored attempt matches.
  const int n = static_cast<int>(TKitString(ARow.Text).size());
  for (int p = 0; p <= n; ++p) {
    std::string due = "none";
    for (int q = p; q <= n && due == "none"; ++q) due = FirstFrom(anchored, q);
    EXPECT_EQ(FirstFrom(search, p), due) << "from " << p;
  }

  TKitEditDocument doc;
  doc.RefreshText(ARow.Text, n);
  TKitEditSearchOptions opts{soRegexp};
  if (ARow.MatchCase) opts.Include(soCaseSensitive);
  EXPECT_EQ(Steps(doc, sdForward, opts, ARow.Pattern), ARow.Walk);
  EXPECT_EQ(Steps(doc, sdBackward, opts, ARow.Pattern), Matches(ARow.Walk.rbegin(), ARow.Walk.rend()));
  if (ARow.Pcre2) {
    EXPECT_EQ(Pcre2Steps(ARow), ARow.Walk);
  }
}

// A program that begins with repeats of single characters and then a repeated "." is tried
// once a line only while those repeats take nothing the "." would not: a repeat after the
// first that must take a character, or a first one that must take two, can fail at a start
// where a later one matches.
TEST(SearchRulesTest, RepeatsBeforeALeadingDotThatMustTakeACharacter) {
  const TRow rows[] = {
      {u"[ \\t]*a{1,2}(.*)=", u" x=ba=", false, "4+2 5+0", {{4, 2}}, true},
      {u"\\s*\\d+(.*)=", u" x=1=", false, "3+2 4+0", {{3, 2}}, true},
      {u"[ \\t]*x+.*=", u"\tb=x=", false, "3+2", {{3, 2}}, true},
      {u"x{2,}.*=", u"x= xx=", false, "3+3", {{3, 3}}, true},
      {u"\\s{2,}(.*)=", u" a=  b=", false, "3+4 5+1", {{3, 4}}, true},
      {u"x{2,}(.*)=", u"x=xx=", true, "2+3 4+0", {{2, 3}}, true},
  };
  for (const TRow& row : rows) Check(row);
}

// A repeat of a back-reference followed by a literal: the group's text may begin with the
// literal, so shorter counts are tried as well as the longest.
TEST(SearchRulesTest, ARepeatedBackReferenceTriesShorterCounts) {
  const TRow rows[] = {
      {u"(a)\\1*a", u"xaaa", true, "1+3 1+1", {{1, 3}}, true},
      {u"=(\\d)\\1*1", u"v=111", true, "1+4 2+1", {{1, 4}}, true},
      {u"(ab)\\1*ab", u"ababab", true, "0+6 0+2", {{0, 6}}, true},
      {u"(a)\\1*a", u"xAaA", false, "1+3 1+1", {{1, 3}}, true},
  };
  for (const TRow& row : rows) Check(row);
}

// Right after a look-ahead a loop of "." goes on after the text the look-ahead looked at;
// where no "." can go on there, it takes nothing and the match ends where the look-ahead
// began. Counted from there as a repeat elsewhere is, it would take the text looked at.
TEST(SearchRulesTest, ALoopOfDotAfterALookAheadEndsWhereItBeganWhenItTakesNothing) {
  const TRow rows[] = {
      {u"(.+)(?=a).*", u"1xA", false, "0+2 0+2", {{0, 2}}, false},
      {u"(.+)(?=a).*", u"1xa", true, "0+2 0+2", {{0, 2}}, false},
      {u"x(?=y).*", u"xy\nxyz", false, "0+1", {{0, 1}, {3, 3}}, false},
  };
  for (const TRow& row : rows) Check(row);
}

}  // namespace
}  // namespace zv
