// Arbitrary searches over arbitrary texts: patterns that are plain or regular expressions
// (broken ones included), every option and both directions, stepping, replace-all, word
// navigation, and the view's search and replacement with scripted answers. No step may
// crash, hang or fail an assertion; a plain case-sensitive forward search finds exactly
// the matches a naive scan finds, and stepping always moves on. Forward steps over a range
// that ends before the text's end find the matches of the steps over the whole text while
// those end by it. Backward, a regular-expression step finds the last match of the forward
// steps before it (over copies of the text too, and over the text with a piece of it
// repeated, long enough for the windows a backward step reads, and stepping back through
// every match), a plain one the last occurrence before it. Replace-all in either direction,
// over the whole text and over a part of it, replaces the matches the forward steps find in
// the text as it was, and one undo brings the text back. A regular expression too costly for
// the engine may stop a search (EKitEditSearchStopped), which leaves nothing to compare; what
// a replace-all replaced before it stopped is one undo step too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_script.h"
#include "kit/editor/edit_fakes.h"
#include "kit/editor/edit_view.h"
#include "kit/text/regex.h"

using namespace zv;

namespace {

using fuzz::Check;
using fuzz::Script;

constexpr char16_t kAlphabet[] = {u'a', u'b', u'A', u' ', u'\r', u'\n', u'.', u'*', u'(', u'[', u'$', u'\\'};

TKitString TextOf(TKitEditDocument &ADoc) { return KitSegmentToStr(KitWholeSegment(ADoc.Chars())); }

std::vector<int> NaiveMatches(const TKitString &AText, const TKitString &APattern) {
  std::vector<int> r;
  if (APattern.empty()) return r;
  for (size_t i = AText.find(APattern); i != TKitString::npos; i = AText.find(APattern, i + APattern.size()))
    r.push_back(static_cast<int>(i));
  return r;
}

using Matches = std::vector<std::pair<int, int>>;

// The matches that forward steps from 0 find over [0, ATo) (the text's end when -1).
Matches ForwardSteps(TKitEditDocument &ADoc, int ATo, TKitEditSearchOptions AOpts, const TKitString &APattern) {
  Matches r;
  auto st = ADoc.FindPatternFirst(0, ATo, sdForward, AOpts, APattern);
  for (bool found = st != nullptr; found; found = ADoc.FindPatternNext(*st))
    r.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
  return r;
}

// The steps over [0, ATo) against those over the whole text, whose engine takes what it
// likes: the same matches while those end by ATo; after them, no match earlier than the
// next one of the whole text. That last holds but for whole words, where a match cut short
// by ATo can pass the word rule that the longer one failed.
void CheckLimitedSteps(const Matches &ALimited, const Matches &AWhole, int ATo, bool AWholeWords) {
  size_t i = 0;
  for (; i < AWhole.size() && AWhole[i].first + AWhole[i].second <= ATo; ++i)
    Check(i < ALimited.size() && ALimited[i] == AWhole[i]);
  if (i < ALimited.size() && !AWholeWords) Check(i < AWhole.size() && ALimited[i].first >= AWhole[i].first);
}

// What backward regular-expression steps from b find, worked out from the forward steps over
// [0, b), held against AWhole, those over the whole text: a first step, the last forward
// match before b; a step after a match that began at b, the same but for an empty one at b.
// The forward steps cost the most of an input (under the sanitizers, over a long run of an
// expression that backtracks at every start), so that both steps share them, and from the
// text's end they are AWhole.
struct TExpectedBackward {
  TExpectedBackward(TKitEditDocument &ADoc, int b, TKitEditSearchOptions AOpts, const TKitString &APattern,
                    const Matches &AWhole)
      : B(b), Forward(b == ADoc.CharsCount() ? AWhole : ForwardSteps(ADoc, b, AOpts, APattern)) {
    CheckLimitedSteps(Forward, AWhole, b, AOpts.Contains(soWholeWords));
  }
  bool Get(bool AFirst, std::pair<int, int> &AMatch) const {
    size_t n = Forward.size();
    if (!AFirst && n > 0 && Forward.back() == std::pair<int, int>{B, 0}) --n;
    if (n == 0) return false;
    AMatch = Forward[n - 1];
    return true;
  }
  int B;
  Matches Forward;
};

void StepThrough(TKitEditDocument &doc, const TKitString &text, const TKitString &pattern,
                 TKitEditSearchOptions opts, TKitEditSearchDirection dir, TKitEditFindReplaceStatePtr &st);

void Searches(TKitEditDocument &doc, const TKitString &text, const TKitString &pattern,
              TKitEditSearchOptions opts, TKitEditSearchDirection dir) {
  const int n = doc.CharsCount();
  const int start = dir == sdForward ? 0 : n;
  TKitEditFindReplaceStatePtr st;
  try {
    st = doc.FindPatternFirst(start, -1, dir, opts, pattern);
    StepThrough(doc, text, pattern, opts, dir, st);
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  } catch (const EKitEditSearchStopped &) {
    // An expression too costly for the engine somewhere: no answer to hold against.
    Check(opts.Contains(soRegexp));
  }
}

void StepThrough(TKitEditDocument &doc, const TKitString &text, const TKitString &pattern,
                 TKitEditSearchOptions opts, TKitEditSearchDirection dir, TKitEditFindReplaceStatePtr &st) {
  const int n = doc.CharsCount();
  std::vector<int> found;
  int last = dir == sdForward ? -1 : n + 1;
  const bool regex = opts.Contains(soRegexp);
  const bool plainExact = opts == TKitEditSearchOptions{soCaseSensitive};
  const int len = static_cast<int>(pattern.size());
  const Matches whole = dir == sdBackward && regex ? ForwardSteps(doc, -1, opts, pattern) : Matches{};
  for (int steps = 0;; ++steps) {
    // Backward: the step from `last` against forward steps (a regular expression) or the
    // last occurrence wholly before it (plain text).
    if (dir == sdBackward && (regex || plainExact)) {
      const int b = std::min(last, n);
      std::pair<int, int> expected;
      bool any;
      if (regex) {
        any = TExpectedBackward(doc, b, opts, pattern, whole).Get(steps == 0, expected);
      } else {
        const size_t at = b >= len && len > 0 ? text.rfind(pattern, static_cast<size_t>(b - len)) : TKitString::npos;
        any = at != TKitString::npos;
        expected = {static_cast<int>(at), len};
      }
      Check(any == (st != nullptr));
      if (st) Check(expected == std::pair<int, int>(st->FoundSegment.Start, st->FoundSegment.Count));
    }
    if (!st) break;
    Check(steps <= n + 2);
    const TKitSegment m = st->FoundSegment;
    Check(m.Start >= 0 && m.Count >= 0 && m.Start + m.Count <= n);
    // Every step moves on.
    Check(dir == sdForward ? m.Start > last : m.Start < last);
    last = m.Start;
    found.push_back(m.Start);
    if (!doc.FindPatternNext(*st)) st.reset();
  }
  if (plainExact && dir == sdForward) Check(found == NaiveMatches(text, pattern));
}

// The text with every match that forward steps over [AFrom, AFrom + ACount) find replaced:
// what replace-all makes in either direction.
TKitString ForwardMatchesReplaced(TKitEditDocument &doc, const TKitString &text, const TKitString &pattern,
                                  const TKitString &replacement, TKitEditSearchOptions opts, int AFrom = 0,
                                  int ACount = -1) {
  TKitString r;
  size_t at = 0;
  auto st = doc.FindPatternFirst(AFrom, ACount, sdForward, opts, pattern);
  for (bool found = st != nullptr; found; found = doc.FindPatternNext(*st)) {
    const size_t c = static_cast<size_t>(st->FoundSegment.Start);
    r += text.substr(at, c - at);
    r += st->FoundRegex && opts.Contains(soRegexpSubstitute) ? st->FoundRegex->Substitute(replacement) : replacement;
    at = c + static_cast<size_t>(st->FoundSegment.Count);
  }
  return r + text.substr(at);
}

// Replace-all over the whole text: the matches of the text as it was replaced, in either
// direction.
void ReplaceAll(TKitEditDocument &doc, const TKitString &text, const TKitString &pattern,
                const TKitString &replacement, TKitEditSearchOptions opts, TKitEditSearchDirection dir) {
  TKitString expected;
  try {
    expected = ForwardMatchesReplaced(doc, text, pattern, replacement, opts);
    doc.ReplacePatternAll(dir == sdForward ? 0 : doc.CharsCount(), -1, dir, opts, replacement, pattern, nullptr);
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
    Check(TextOf(doc) == text);
    return;
  } catch (const EKitEditSearchStopped &) {
    // What it replaced before it stopped is one undo step.
    Check(opts.Contains(soRegexp));
    if (doc.CanUndo()) doc.Undo();
    Check(TextOf(doc) == text);
    return;
  }
  Check(TextOf(doc) == expected);
  if (opts == TKitEditSearchOptions{soCaseSensitive}) {
    TKitString naive;
    size_t at = 0;
    for (int m : NaiveMatches(text, pattern)) {
      naive += text.substr(at, static_cast<size_t>(m) - at) + replacement;
      at = static_cast<size_t>(m) + pattern.size();
    }
    naive += text.substr(std::min(at, text.size()));
    Check(TextOf(doc) == naive);
  }
  if (doc.CanUndo()) doc.Undo();
  Check(TextOf(doc) == text);
}

// Replace-all over a part of the text, forward from its start or backward from its end: the
// matches of the forward steps over that part, which see the text around it.
void RangeReplaceAll(Script &s, const TKitString &text, const TKitString &pattern, const TKitString &replacement,
                     TKitEditSearchOptions opts) {
  TKitEditDocument doc;
  doc.RefreshText(text.data(), static_cast<int>(text.size()));
  const int n = doc.CharsCount();
  const int from = s.Pick(n + 1);
  const int count = s.Pick(n - from + 1);
  const TKitEditSearchDirection dir = s.Byte() % 2 ? sdBackward : sdForward;
  try {
    const TKitString expected = ForwardMatchesReplaced(doc, text, pattern, replacement, opts, from, count);
    doc.ReplacePatternAll(dir == sdForward ? from : from + count, count, dir, opts, replacement, pattern, nullptr);
    Check(TextOf(doc) == expected);
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  } catch (const EKitEditSearchStopped &) {
    Check(opts.Contains(soRegexp));
  }
}

// Backward regular-expression steps over a long text: from its end and a few offsets, a
// first step and one after a match, against the forward steps; then from its end back
// through every match, which meets the matches of the forward steps over the whole text,
// the last first.
void BackwardOverLongText(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts) {
  TKitEditDocument doc;
  doc.RefreshText(text.data(), static_cast<int>(text.size()));
  const int n = doc.CharsCount();
  try {
    // The steps back through every match from the end, and then, from that state, steps
    // from the offsets after a match.
    const Matches forward = ForwardSteps(doc, -1, opts, pattern);
    auto st = doc.FindPatternFirst(n, -1, sdBackward, opts, pattern);
    Matches back;
    for (bool found = st != nullptr; found && back.size() <= forward.size(); found = doc.FindPatternNext(*st))
      back.emplace_back(st->FoundSegment.Start, st->FoundSegment.Count);
    Check(back == Matches(forward.rbegin(), forward.rend()));
    for (int i = 0; i < 3; ++i) {
      const int b = i == 0 ? n : s.Below(n + 1);
      const TExpectedBackward expect(doc, b, opts, pattern, forward);
      std::pair<int, int> expected;
      if (i == 0) {
        // The first step from the end was the first of the steps back.
        Check(expect.Get(true, expected) == !back.empty());
        if (!back.empty()) Check(expected == back.front());
      } else {
        auto first = doc.FindPatternFirst(b, -1, sdBackward, opts, pattern);
        Check(expect.Get(true, expected) == (first != nullptr));
        if (first) Check(expected == std::pair<int, int>(first->FoundSegment.Start, first->FoundSegment.Count));
      }
      if (!st) continue;
      const bool found = doc.FindPatternNext(b, *st);
      Check(expect.Get(false, expected) == found);
      if (found) Check(expected == std::pair<int, int>(st->FoundSegment.Start, st->FoundSegment.Count));
    }
  } catch (const EKitRegExprError &) {
  } catch (const EKitEditSearchStopped &) {
  }
}

// Copies of the text, long enough that a backward step reads more than one window.
void LongBackward(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts) {
  if (!opts.Contains(soRegexp) || text.empty()) return;
  TKitString copies;
  for (int i = 1 + s.Pick(48); i > 0; --i) copies += text;
  BackwardOverLongText(s, copies, pattern, opts);
}

// The text with a piece of it repeated into a run longer than a backward step's first
// windows: a window's start then lands at the run's start, right after what stands before.
// Up to 600 characters, past the second window: an expression that backtracks over the
// rest of the run at every start costs the square of its length in every step, and longer
// runs made such inputs take most of the fuzzing time (copies of the text reach further).
void LongRun(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts) {
  if (!opts.Contains(soRegexp) || text.empty()) return;
  const size_t from = static_cast<size_t>(s.Pick(static_cast<int>(text.size())));
  const size_t to = from + 1 + static_cast<size_t>(s.Pick(static_cast<int>(text.size() - from)));
  const TKitString piece = text.substr(from, to - from);
  TKitString run;
  for (int length = 1 + s.Below(600); run.size() < static_cast<size_t>(length);) run += piece;
  BackwardOverLongText(s, text.substr(0, from) + run + text.substr(to), pattern, opts);
}

void Words(Script &s, TKitEditDocument &doc) {
  const int n = doc.CharsCount();
  const TKitString seps = s.Byte() % 2 ? TKitString{} : TKitString{u"."};
  for (int i = 0; i < 4; ++i) {
    const int a = static_cast<int>(s.Byte()) % (n + 1);
    const int m = static_cast<int>(s.Byte() % 8) - 1;
    for (int r : {doc.FindNextWordStart(a, m, seps), doc.FindPrevWordStart(a, m, seps),
                  doc.FindNextWordEnd(a, m, seps), doc.FindPrevWordEnd(a, m, seps)})
      Check(r >= -1 && r <= n);
    const TKitSegment w = doc.FindNearWord(a, m, seps, s.Byte() % 2 != 0);
    Check(w.Start == -1 || (w.Start >= 0 && w.Start + w.Count <= n));
  }
}

void ViewSession(Script &s, const TKitString &text, const TKitString &pattern, const TKitString &replacement,
                 TKitEditSearchOptions opts) {
  TFakeEditHost host;
  TKitEditDocument doc;
  doc.RefreshText(text.data(), static_cast<int>(text.size()));
  TKitEditView view(host);
  view.SetDocument(&doc);
  static const TKitPromptResult answers[] = {prYes, prNo, prCancel};
  for (int i = 0; i < 16; ++i) host.FakePrompter().Answers.push_back(answers[s.Byte() % 3]);
  const TKitEditSearchArguments args{pattern, replacement, opts, s.Byte() % 2 ? sdBackward : sdForward,
                                     s.Byte() % 2 ? ssTextStartEnd : ssCursor};
  try {
    for (int i = 0; i < 6 && s.More(); ++i) {
      switch (s.Byte() % 7) {
        case 0: view.SearchFirst(args); break;
        case 1:
          if (view.SearchState() == stInSearch) view.SearchNext();
          break;
        case 2: view.ReplaceFirst(args); break;
        case 3:
          if (view.SearchState() == stInReplace) view.ReplaceNext();
          break;
        case 4: view.ReplaceAll(args, s.Byte() % 2 ? rbSelection : rbAllText); break;
        case 5:
          view.IncludeState(siIncrementalSearch);
          view.IncrementalSearchAddChar(pattern.empty() ? u'a' : pattern[s.Byte() % pattern.size()]);
          if (s.Byte() % 2) view.IncrementalSearchBack();
          else view.IncrementalSearchForward();
          break;
        case 6: view.ExcludeState(siIncrementalSearch); break;
      }
      Check(!view.IsUpdating());
      Check(!doc.InsideCompoundEdit());
    }
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  }
  Check(!view.IsUpdating());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Script s(data, size);
  const TKitString text = s.Text(kAlphabet, 40);
  const TKitString pattern = s.Text(kAlphabet, 4);
  const TKitString replacement = s.Text(kAlphabet, 3);
  TKitEditSearchOptions opts = TKitEditSearchOptions::FromBits(static_cast<uint8_t>(s.Byte() & 0x1F));
  const TKitEditSearchDirection dir = s.Byte() % 2 ? sdBackward : sdForward;
  TKitEditDocument doc;
  doc.RefreshText(text.data(), static_cast<int>(text.size()));
  Searches(doc, text, pattern, opts, dir);
  ReplaceAll(doc, text, pattern, replacement, opts, dir);
  Words(s, doc);
  if (s.More()) LongBackward(s, text, pattern, opts);
  // A view costs more to make than all the above; an input with no steps left has no use for one.
  if (s.More()) ViewSession(s, text, pattern, replacement, opts);
  if (s.More()) RangeReplaceAll(s, text, pattern, replacement, opts);
  if (s.More()) LongRun(s, text, pattern, opts);
  return 0;
}
