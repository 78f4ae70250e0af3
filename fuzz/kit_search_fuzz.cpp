// Arbitrary searches over arbitrary texts: patterns that are plain or regular expressions
// (broken ones included), every option and both directions, stepping, replace-all, word
// navigation, and the view's search and replacement with scripted answers. No step may
// crash, hang or fail an assertion; a plain case-sensitive forward search finds exactly the
// matches a naive scan finds, and stepping always moves on. Forward steps over a range that
// ends before the text's end find the matches of the steps over the whole text while those
// end by it. Backward, a regular-expression step finds the last match of the forward steps
// before it, with every group as those steps give it (over copies of the text too, and over
// the text with a piece of it repeated, long enough for the windows a backward step reads,
// and stepping back through every match), a plain one the last occurrence before it; where
// the expression costs much over a text, only the first two steps back over the text itself
// are held so, none over the longer ones. Backward Replace steps with $1..$9 write what the
// forward walk's engine substitutes on that match. Replace-all in either direction, over
// the whole text and over a part of it, replaces the matches the forward steps find in the
// text as it was, and one undo brings the text back. An input may lower the engine's step
// budget of the searches under test, and the cap on all the steps of a search, so that
// searches stop often (EKitEditSearchStopped), and the reference is worked out on a
// document of its own with the engine's bounds: a search that stopped reported the
// reference's matches before the place where it stopped and none past it, a replace-all
// replaced those forward (backward, a run of the reference's last matches, after that
// place) as one undo step, and the view's steps leave the caret where it was. A backward
// step that stopped reported the reference's matches between the place and where it began:
// the one it was due to find starts before the first place after the stop from which
// forward steps agree whatever came before. An expression is made of characters, of groups,
// and of whole fragments that cost much at some starts with cheap matches around them, such
// as (?:a|a)*c. Edits around CR LF pairs, on matches among other places, and their undo and
// redo move markers as over plain characters.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_script.h"
#include "kit/editor/edit_fakes.h"
#include "kit/editor/edit_view.h"
#include "kit/editor/mark_model.h"
#include "kit/text/regex.h"

using namespace zv;

namespace {

using fuzz::Check;
using fuzz::Script;

constexpr char16_t kAlphabet[] = {u'a', u'b', u'A', u' ', u'\r', u'\n', u'.', u'*', u'(', u'[', u'$', u'\\'};

// Pieces of expressions whose starts in a run of a's cost much, taken whole: a pattern byte
// from 240 on stands for one of them, a lower one for a character of the alphabet.
const char16_t *const kCostlyFragments[] = {
    u"(?:a|a)*c", u"(?:a|a)*b|a", u"(?:a|a)*", u"a*a*a*b", u"(?:a|aa)*$", u"(?=(?:a|a)*c)", u"|a+", u"(?:a|a)*c|",
};

// Groups, so that a backward step's groups are held against those of the forward walk: a
// pattern byte from 224 to 239 stands for one of them. A lone ")" closes a "(" of the
// alphabet around whatever stands between.
const char16_t *const kGroupFragments[] = {
    u")", u"(a*)", u"(a*)(a*)(b|$)", u"(b|$)", u"(.)", u"([^ ]+)", u"(a)|(b)", u"(?:(a)|b)*",
};

// Up to AMaxLength characters and fragments.
TKitString PatternText(Script &s, size_t AMaxLength) {
  TKitString r;
  for (size_t n = s.Byte() % (AMaxLength + 1); n > 0; --n) {
    const uint32_t b = s.Byte();
    if (b >= 240) r += kCostlyFragments[(b - 240) % std::size(kCostlyFragments)];
    else if (b >= 224) r += kGroupFragments[(b - 224) % std::size(kGroupFragments)];
    else r += kAlphabet[b % std::size(kAlphabet)];
  }
  return r;
}

TKitString TextOf(TKitEditDocument &ADoc) { return KitSegmentToStr(KitWholeSegment(ADoc.Chars())); }

// The step bounds of the searches under test: the fixed part of a start's bound and the cap
// on the steps of all the starts of a search, -1 for the engine's own.
struct TBounds {
  int64_t Budget = -1;
  int64_t Cap = -1;
};

// From one byte: the engine's own for 0, else a budget that small expressions already spend
// (no fixed part at all: the share per character alone), and from 4 on a cap that the
// starts of a search over a short text can spend together.
TBounds StepBounds(uint32_t AByte) {
  static constexpr int64_t kBudgets[] = {0, 30, 500, 4000};
  static constexpr int64_t kCaps[] = {-1, 300, 3000, 30000};
  if (AByte == 0) return {};
  return {kBudgets[AByte % 4], kCaps[(AByte / 4) % 4]};
}

TKitEditDocument &WithText(TKitEditDocument &ADoc, const TKitString &AText, TBounds ABounds) {
  ADoc.RefreshText(AText.data(), static_cast<int>(AText.size()));
  ADoc.SetSearchStepBudget(ABounds.Budget);
  ADoc.SetSearchStepCap(ABounds.Cap);
  return ADoc;
}

// A document of its own for the reference when the searches under test have lower bounds.
class TReferenceDoc {
 public:
  TReferenceDoc(TKitEditDocument &ADoc, const TKitString &AText, TBounds ABounds) {
    if (ABounds.Budget >= 0 || ABounds.Cap >= 0) WithText(*(FOwn = std::make_unique<TKitEditDocument>()), AText, {});
    FDoc = FOwn ? FOwn.get() : &ADoc;
  }
  TKitEditDocument &operator*() const { return *FDoc; }

 private:
  std::unique_ptr<TKitEditDocument> FOwn;
  TKitEditDocument *FDoc;
};

std::vector<int> NaiveMatches(const TKitString &AText, const TKitString &APattern) {
  std::vector<int> r;
  if (APattern.empty()) return r;
  for (size_t i = AText.find(APattern); i != TKitString::npos; i = AText.find(APattern, i + APattern.size()))
    r.push_back(static_cast<int>(i));
  return r;
}

// A match as a step reports it: where it stands, and with a regular expression where each
// group of the engine stands, group 0 first (start and length; -1 for a group that did not
// take part). A backward step is held to all of them, as Replace writes its groups.
struct TFound {
  int Start = -1, Count = 0;
  std::vector<int> Groups;
  bool operator==(const TFound &) const = default;
};

TFound FoundOf(const TKitEditFindReplaceState &AState) {
  TFound r{AState.FoundSegment.Start, AState.FoundSegment.Count, {}};
  if (const TKitRegExp *re = AState.FoundRegex.get())
    for (int g = 0; g < re->CompiledSubExpCount(); ++g) {
      r.Groups.push_back(re->GetMatchPos(g));
      r.Groups.push_back(re->GetMatchLen(g));
    }
  return r;
}

using Matches = std::vector<TFound>;

// The matches that forward steps from 0 find over [0, ATo) (the text's end when -1).
Matches ForwardSteps(TKitEditDocument &ADoc, int ATo, TKitEditSearchOptions AOpts, const TKitString &APattern) {
  Matches r;
  auto st = ADoc.FindPatternFirst(0, ATo, sdForward, AOpts, APattern);
  for (bool found = st != nullptr; found; found = ADoc.FindPatternNext(*st)) r.push_back(FoundOf(*st));
  return r;
}

// The steps over [0, ATo) against those over the whole text, whose engine takes what it
// likes: the same matches, groups and all, while those end by ATo; after them, no match
// earlier than the next one of the whole text. That last holds but for whole words, where a
// match cut short by ATo can pass the word rule that the longer one failed.
void CheckLimitedSteps(const Matches &ALimited, const Matches &AWhole, int ATo, bool AWholeWords) {
  size_t i = 0;
  for (; i < AWhole.size() && AWhole[i].Start + AWhole[i].Count <= ATo; ++i)
    Check(i < ALimited.size() && ALimited[i] == AWhole[i]);
  if (i < ALimited.size() && !AWholeWords) Check(i < AWhole.size() && ALimited[i].Start >= AWhole[i].Start);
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
  bool Get(bool AFirst, TFound &AMatch) const {
    size_t n = Forward.size();
    if (!AFirst && n > 0 && Forward.back().Start == B && Forward.back().Count == 0) --n;
    if (n == 0) return false;
    AMatch = Forward[n - 1];
    return true;
  }
  int B;
  Matches Forward;
};

// The engine as the document's search sets it up for APattern.
void EditorEngine(TKitRegExp &ARe, const TKitString &APattern, TKitEditSearchOptions AOpts) {
  ARe.SetModifierI(!AOpts.Contains(soCaseSensitive));
  ARe.SetModifierM(true);
  ARe.SetModifierS(false);
  ARe.SetExpression(APattern);
}

// The first offset after AOffset where forward steps agree whatever earlier offset they
// began at: after a character that no node of the expression takes, between a CR and an LF
// only without whole words (steps that came to such a CR go on after it alike, unless the
// word rule drops an empty match there); past the text's end when there is none.
int SyncAfter(const TKitString &AText, const TKitString &APattern, TKitEditSearchOptions AOpts, int AOffset) {
  TKitRegExp re;
  EditorEngine(re, APattern, AOpts);
  const int n = static_cast<int>(AText.size());
  for (int w = AOffset + 1; w <= n; ++w) {
    const char16_t before = AText[static_cast<size_t>(w - 1)];
    const bool insidePair = before == u'\r' && w < n && AText[static_cast<size_t>(w)] == u'\n';
    if (!re.CanConsume(before) && !(insidePair && AOpts.Contains(soWholeWords))) return w;
  }
  return n + 1;
}

// What the engine may spend, about, on the forward steps that the checks of backward steps
// over a text run, where they run them again and again: half a second under the sanitizers.
// The expressions a user writes spend a few to a dozen steps a character on one run over a
// text, while one that backtracks at many starts spends thousands; its checks took seconds.
constexpr int64_t kOracleSteps = 5'000'000;

// Whether the starts of forward steps over AText, one after another, spend more than ASteps.
bool CostlyOver(const TKitString &AText, const TKitString &APattern, TKitEditSearchOptions AOpts, int64_t ASteps) {
  TKitRegExp re;
  EditorEngine(re, APattern, AOpts);
  re.SetInputText(AText);
  re.SetStepCap(ASteps);
  re.ShareStepCap(true);
  for (bool found = re.Exec(); found; found = re.ExecNext()) {
  }
  return re.LimitExceeded();
}

bool ExpectBackward(TKitEditDocument &ref, int b, bool AFirst, TKitEditSearchOptions AOpts,
                    const TKitString &APattern, const Matches &AWhole, bool &AAny, TFound &AMatch);

// A backward step from b (the first of a search when AFirst) that stopped at AStop, against
// the reference: the stretches from the first place after the stop where forward steps
// agree to b were searched whole, so the match the step was due to find, when the reference
// knows it, starts before that place.
void CheckBackwardStop(TKitEditDocument &ref, const TKitString &AText, const TKitString &APattern,
                       TKitEditSearchOptions AOpts, const Matches &AWhole, int b, bool AFirst, int AStop) {
  Check(AStop >= 0 && AStop <= b);
  bool any = false;
  TFound due;
  if (!ExpectBackward(ref, b, AFirst, AOpts, APattern, AWhole, any, due) || !any) return;
  Check(due.Start < SyncAfter(AText, APattern, AOpts, AStop));
}

// The expectation of a backward step from b, or none where the reference stopped too.
bool ExpectBackward(TKitEditDocument &ref, int b, bool AFirst, TKitEditSearchOptions AOpts,
                    const TKitString &APattern, const Matches &AWhole, bool &AAny, TFound &AMatch) {
  try {
    AAny = TExpectedBackward(ref, b, AOpts, APattern, AWhole).Get(AFirst, AMatch);
    return true;
  } catch (const EKitEditSearchStopped &) {
    return false;
  }
}

void StepThrough(TKitEditDocument &doc, TKitEditDocument &ref, const TKitString &text, const TKitString &pattern,
                 TKitEditSearchOptions opts, TKitEditSearchDirection dir, const Matches &whole, int wholeStop,
                 TKitEditFindReplaceStatePtr &st, std::vector<int> &found);

// The matches the reference's forward steps over the whole text find, up to where it
// stopped (AStoppedAt, -1 when it did not).
Matches ReferenceSteps(TKitEditDocument &ref, TKitEditSearchOptions AOpts, const TKitString &APattern,
                       int &AStoppedAt) {
  Matches r;
  AStoppedAt = -1;
  try {
    auto st = ref.FindPatternFirst(0, -1, sdForward, AOpts, APattern);
    for (bool found = st != nullptr; found; found = ref.FindPatternNext(*st)) r.push_back(FoundOf(*st));
  } catch (const EKitEditSearchStopped &E) {
    AStoppedAt = E.Offset;
  }
  return r;
}

void Searches(TKitEditDocument &doc, TKitEditDocument &ref, const TKitString &text, const TKitString &pattern,
              TKitEditSearchOptions opts, TKitEditSearchDirection dir) {
  const int n = doc.CharsCount();
  const int start = dir == sdForward ? 0 : n;
  TKitEditFindReplaceStatePtr st;
  std::vector<int> found;
  int wholeStop = -1;
  Matches whole;
  try {
    if (opts.Contains(soRegexp)) whole = ReferenceSteps(ref, opts, pattern, wholeStop);
    st = doc.FindPatternFirst(start, -1, dir, opts, pattern);
    StepThrough(doc, ref, text, pattern, opts, dir, whole, wholeStop, st, found);
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  } catch (const EKitEditSearchStopped &E) {
    Check(opts.Contains(soRegexp));
    Check(E.Offset >= 0 && E.Offset <= n && E.Replaced == 0);
    if (dir == sdBackward) {
      // A backward step stops before where it began, and only where the match it was due
      // to find is unknown; the steps before it were held against the reference.
      const int b = found.empty() ? n : found.back();
      if (wholeStop < 0) CheckBackwardStop(ref, text, pattern, opts, whole, b, found.empty(), E.Offset);
      else Check(E.Offset <= b);
      return;
    }
    // Forward: the matches before the place are the reference's, and the next one of the
    // reference starts there or later; a larger budget goes at least as far.
    Check(found.empty() || E.Offset >= found.back());
    int refStop;
    const Matches expected = ReferenceSteps(ref, opts, pattern, refStop);
    Check(refStop < 0 || refStop >= E.Offset);
    Check(found.size() <= expected.size());
    for (size_t i = 0; i < found.size() && i < expected.size(); ++i) Check(found[i] == expected[i].Start);
    if (found.size() < expected.size()) Check(expected[found.size()].Start >= E.Offset);
  }
}

void StepThrough(TKitEditDocument &doc, TKitEditDocument &ref, const TKitString &text, const TKitString &pattern,
                 TKitEditSearchOptions opts, TKitEditSearchDirection dir, const Matches &whole, int wholeStop,
                 TKitEditFindReplaceStatePtr &st, std::vector<int> &found) {
  const int n = doc.CharsCount();
  int last = dir == sdForward ? -1 : n + 1;
  const bool regex = opts.Contains(soRegexp);
  const bool plainExact = opts == TKitEditSearchOptions{soCaseSensitive};
  const int len = static_cast<int>(pattern.size());
  // Each step's expectation runs the reference's forward steps again: every step is held
  // against them where the expression costs little over the text, else the first two.
  const bool everyStep = regex && dir == sdBackward && !CostlyOver(text, pattern, opts, kOracleSteps / (n + 1));
  for (int steps = 0;; ++steps) {
    // Backward: the step from `last` against forward steps (a regular expression) or the
    // last occurrence wholly before it (plain text).
    if (dir == sdBackward && (regex || plainExact)) {
      const int b = std::min(last, n);
      TFound expected;
      bool any = false, known = true;
      if (regex) {
        known = wholeStop < 0 && (steps < 2 || everyStep) &&
                ExpectBackward(ref, b, steps == 0, opts, pattern, whole, any, expected);
      } else {
        const size_t at = b >= len && len > 0 ? text.rfind(pattern, static_cast<size_t>(b - len)) : TKitString::npos;
        any = at != TKitString::npos;
        expected = {static_cast<int>(at), len, {}};
      }
      if (known) {
        Check(any == (st != nullptr));
        if (st) Check(expected == FoundOf(*st));
      }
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
  // Forward steps that did not stop meet the reference's matches, which did not stop either.
  if (regex && dir == sdForward) {
    Check(wholeStop < 0 && found.size() == whole.size());
    for (size_t i = 0; i < found.size() && i < whole.size(); ++i) Check(found[i] == whole[i].Start);
  }
}

// The matches that the reference's forward steps over [AFrom, AFrom + ACount) find, each
// with what replaces it, up to where its search stopped (-1 when it did not): what
// replace-all replaces in either direction.
struct TReplaceReference {
  struct TMatch {
    int Start, Count;
    TKitString By;
  };
  std::vector<TMatch> Matches;
  int StoppedAt = -1;

  TReplaceReference(TKitEditDocument &ref, const TKitString &pattern, const TKitString &replacement,
                    TKitEditSearchOptions opts, int AFrom = 0, int ACount = -1) {
    try {
      auto st = ref.FindPatternFirst(AFrom, ACount, sdForward, opts, pattern);
      for (bool found = st != nullptr; found; found = ref.FindPatternNext(*st))
        Matches.push_back({st->FoundSegment.Start, st->FoundSegment.Count,
                           st->FoundRegex && opts.Contains(soRegexpSubstitute) ? st->FoundRegex->Substitute(replacement)
                                                                              : replacement});
    } catch (const EKitEditSearchStopped &E) {
      StoppedAt = E.Offset;
    }
  }
  // The text with the first ACount of the matches replaced, or those from AFirst on.
  TKitString Replaced(const TKitString &text, size_t ACount, size_t AFirst = 0) const {
    TKitString r;
    size_t at = 0;
    for (size_t i = AFirst; i < AFirst + ACount; ++i) {
      const size_t c = static_cast<size_t>(Matches[i].Start);
      r += text.substr(at, c - at) + Matches[i].By;
      at = c + static_cast<size_t>(Matches[i].Count);
    }
    return r + text.substr(at);
  }
};

// A replace-all over [AFrom, ATo) of the text that stopped (E), against the reference:
// forward, the reference's matches before the place where it stopped are replaced, the next
// one starts there or later, and a larger budget went at least as far; backward, the
// reference's last matches are replaced, all after that place. One undo brings the text back.
void CheckStoppedReplaceAll(TKitEditDocument &doc, const TKitString &text, const TReplaceReference &r,
                            const EKitEditSearchStopped &E, TKitEditSearchDirection dir, int AFrom, int ATo) {
  const size_t k = static_cast<size_t>(E.Replaced);
  if (dir == sdBackward) {
    Check(E.Replaced >= 0 && E.Offset >= AFrom && E.Offset <= ATo);
    if (r.StoppedAt < 0) {
      Check(k <= r.Matches.size());
      const size_t first = r.Matches.size() - std::min(k, r.Matches.size());
      Check(TextOf(doc) == r.Replaced(text, k, first));
      if (k > 0) Check(r.Matches[first].Start > E.Offset);
    }
    if (doc.CanUndo()) doc.Undo();
    Check(TextOf(doc) == text);
    return;
  }
  Check(E.Replaced >= 0 && k <= r.Matches.size());
  Check(TextOf(doc) == r.Replaced(text, k));
  // Where the place stood in the text as it was.
  int64_t at = E.Offset;
  for (size_t i = 0; i < k; ++i) at -= static_cast<int64_t>(r.Matches[i].By.size()) - r.Matches[i].Count;
  Check(at >= AFrom && at <= ATo);
  if (k > 0) Check(r.Matches[k - 1].Start + r.Matches[k - 1].Count <= at);
  if (k < r.Matches.size()) Check(r.Matches[k].Start >= at);
  Check(r.StoppedAt < 0 || r.StoppedAt >= at);
  if (doc.CanUndo()) doc.Undo();
  Check(TextOf(doc) == text);
}

// Replace-all over the whole text: the matches of the text as it was replaced, in either
// direction.
void ReplaceAll(TKitEditDocument &doc, TKitEditDocument &ref, const TKitString &text, const TKitString &pattern,
                const TKitString &replacement, TKitEditSearchOptions opts, TKitEditSearchDirection dir) {
  std::unique_ptr<TReplaceReference> r;
  try {
    r = std::make_unique<TReplaceReference>(ref, pattern, replacement, opts);
    doc.ReplacePatternAll(dir == sdForward ? 0 : doc.CharsCount(), -1, dir, opts, replacement, pattern, nullptr);
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
    Check(TextOf(doc) == text);
    return;
  } catch (const EKitEditSearchStopped &E) {
    Check(opts.Contains(soRegexp));
    CheckStoppedReplaceAll(doc, text, *r, E, dir, 0, static_cast<int>(text.size()));
    return;
  }
  // A larger budget goes at least as far.
  Check(r->StoppedAt < 0);
  Check(TextOf(doc) == r->Replaced(text, r->Matches.size()));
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

// What a backward Replace writes for a match: every group an expression of the target can
// have, each told apart from the next.
const TKitString kGroupsReplacement = u"<$1|$2|$3|$4|$5|$6|$7|$8|$9>";

// Backward Replace steps with groups from the text's end, each against the forward walk over
// the text as the steps before it left it: a step replaces the last match of the forward
// steps that end by where it began (but an empty one there, after the first step) by what
// that walk's engine substitutes on it. Each step runs the reference's forward steps again:
// where the expression costs much over the text only the first two are held so, and without
// groups, where the steps are held as Find previous, none.
void BackwardReplaceSteps(const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts,
                          TBounds budget) {
  if (!opts.Contains(soRegexp)) return;
  opts.Include(soRegexpSubstitute);
  try {
    TKitRegExp re;
    EditorEngine(re, pattern, opts);
    if (re.CompiledSubExpCount() < 2) return;
    TKitEditDocument doc, ref;
    WithText(doc, text, budget);
    const int n = doc.CharsCount();
    const bool everyStep = !CostlyOver(text, pattern, opts, kOracleSteps / (n + 1));
    TKitEditFindReplaceStatePtr st;
    for (int steps = 0;; ++steps) {
      const TKitString now = TextOf(doc);
      const int b = steps == 0 ? n : st->FoundSegment.Start;
      bool known = steps < 2 || everyStep, any = false;
      TFound expected;
      TKitString by;
      if (known) {
        WithText(ref, now, {});
        try {
          auto r = ref.FindPatternFirst(0, b, sdForward, opts, pattern);
          for (bool found = r != nullptr; found; found = ref.FindPatternNext(*r)) {
            if (steps > 0 && r->FoundSegment.Start == b && r->FoundSegment.Count == 0) break;
            any = true;
            expected = FoundOf(*r);
            by = r->FoundRegex->Substitute(kGroupsReplacement);
          }
        } catch (const EKitEditSearchStopped &) {
          known = false;
        }
      }
      bool found;
      try {
        if (steps == 0) {
          st = doc.ReplacePatternFirst(n, -1, sdBackward, opts, kGroupsReplacement, pattern);
          found = st != nullptr;
        } else {
          found = doc.ReplacePatternNext(*st);
        }
      } catch (const EKitEditSearchStopped &) {
        return;
      }
      if (known) {
        Check(found == any);
        if (found) {
          const size_t c = static_cast<size_t>(expected.Start);
          Check(st->FoundSegment.Start == expected.Start);
          Check(TextOf(doc) == now.substr(0, c) + by + now.substr(c + static_cast<size_t>(expected.Count)));
        }
      }
      if (!found) return;
      // Each step begins before the one before it.
      Check(steps <= n + 1);
    }
  } catch (const EKitRegExprError &) {
  }
}

// Replace-all over a part of the text, forward from its start or backward from its end: the
// matches of the forward steps over that part, which see the text around it.
void RangeReplaceAll(Script &s, const TKitString &text, const TKitString &pattern, const TKitString &replacement,
                     TKitEditSearchOptions opts, TBounds budget) {
  TKitEditDocument doc;
  WithText(doc, text, budget);
  const TReferenceDoc ref(doc, text, budget);
  const int n = doc.CharsCount();
  const int from = s.Pick(n + 1);
  const int count = s.Pick(n - from + 1);
  const TKitEditSearchDirection dir = s.Byte() % 2 ? sdBackward : sdForward;
  std::unique_ptr<TReplaceReference> r;
  try {
    r = std::make_unique<TReplaceReference>(*ref, pattern, replacement, opts, from, count);
    doc.ReplacePatternAll(dir == sdForward ? from : from + count, count, dir, opts, replacement, pattern, nullptr);
    Check(r->StoppedAt < 0);
    Check(TextOf(doc) == r->Replaced(text, r->Matches.size()));
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  } catch (const EKitEditSearchStopped &E) {
    Check(opts.Contains(soRegexp));
    CheckStoppedReplaceAll(doc, text, *r, E, dir, from, from + count);
  }
}

// Backward regular-expression steps over a long text: from its end and a few offsets, a
// first step and one after a match, against the forward steps; then from its end back
// through every match, which meets the matches of the forward steps over the whole text,
// the last first.
void BackwardOverLongText(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts,
                          TBounds budget) {
  TKitEditDocument doc;
  WithText(doc, text, budget);
  const TReferenceDoc ref(doc, text, budget);
  const int n = doc.CharsCount();
  try {
    // The checks run forward steps over the text, or most of it, about ten times over.
    if (CostlyOver(text, pattern, opts, kOracleSteps / 10)) return;
    // The steps back through every match from the end, and then, from that state, steps
    // from the offsets after a match.
    const Matches forward = ForwardSteps(*ref, -1, opts, pattern);
    // A step that stops does so before where it began, and only where the match it was due
    // to find is unknown.
    const auto stopped = [&](const EKitEditSearchStopped &E, int b, bool AFirst) {
      CheckBackwardStop(*ref, text, pattern, opts, forward, b, AFirst, E.Offset);
    };
    TKitEditFindReplaceStatePtr st;
    Matches back;
    try {
      st = doc.FindPatternFirst(n, -1, sdBackward, opts, pattern);
      for (bool found = st != nullptr; found && back.size() <= forward.size(); found = doc.FindPatternNext(*st))
        back.push_back(FoundOf(*st));
    } catch (const EKitEditSearchStopped &E) {
      // The steps before it met the reference's last matches.
      Check(back.size() <= forward.size() && std::equal(back.begin(), back.end(), forward.rbegin()));
      stopped(E, back.empty() ? n : back.back().Start, back.empty());
      return;
    }
    Check(back == Matches(forward.rbegin(), forward.rend()));
    for (int i = 0; i < 3; ++i) {
      const int b = i == 0 ? n : s.Below(n + 1);
      std::unique_ptr<TExpectedBackward> expect;
      try {
        expect = std::make_unique<TExpectedBackward>(*ref, b, opts, pattern, forward);
      } catch (const EKitEditSearchStopped &) {
        continue;
      }
      TFound expected;
      if (i == 0) {
        // The first step from the end was the first of the steps back.
        Check(expect->Get(true, expected) == !back.empty());
        if (!back.empty()) Check(expected == back.front());
      } else {
        try {
          auto first = doc.FindPatternFirst(b, -1, sdBackward, opts, pattern);
          Check(expect->Get(true, expected) == (first != nullptr));
          if (first) Check(expected == FoundOf(*first));
        } catch (const EKitEditSearchStopped &E) {
          stopped(E, b, true);
        }
      }
      if (!st) continue;
      try {
        const bool found = doc.FindPatternNext(b, *st);
        Check(expect->Get(false, expected) == found);
        if (found) Check(expected == FoundOf(*st));
      } catch (const EKitEditSearchStopped &E) {
        stopped(E, b, false);
      }
    }
  } catch (const EKitRegExprError &) {
  } catch (const EKitEditSearchStopped &) {
    // The reference stopped: nothing to compare.
  }
}

// Copies of the text, long enough that a backward step reads more than one window.
void LongBackward(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts,
                  TBounds budget) {
  if (!opts.Contains(soRegexp) || text.empty()) return;
  TKitString copies;
  for (int i = 1 + s.Pick(48); i > 0; --i) copies += text;
  BackwardOverLongText(s, copies, pattern, opts, budget);
}

// The text with a piece of it repeated into a run longer than a backward step's first
// windows: a window's start then lands at the run's start, right after what stands before.
// Up to 600 characters, past the second window: an expression that backtracks over the
// rest of the run at every start costs the square of its length in every step, and longer
// runs made such inputs take most of the fuzzing time (copies of the text reach further).
void LongRun(Script &s, const TKitString &text, const TKitString &pattern, TKitEditSearchOptions opts,
             TBounds budget) {
  if (!opts.Contains(soRegexp) || text.empty()) return;
  const size_t from = static_cast<size_t>(s.Pick(static_cast<int>(text.size())));
  const size_t to = from + 1 + static_cast<size_t>(s.Pick(static_cast<int>(text.size() - from)));
  const TKitString piece = text.substr(from, to - from);
  TKitString run;
  for (int length = 1 + s.Below(600); run.size() < static_cast<size_t>(length);) run += piece;
  BackwardOverLongText(s, text.substr(0, from) + run + text.substr(to), pattern, opts, budget);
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
                 TKitEditSearchOptions opts, TBounds budget) {
  TFakeEditHost host;
  TKitEditDocument doc;
  WithText(doc, text, budget);
  TKitEditView view(host);
  view.SetDocument(&doc);
  static const TKitPromptResult answers[] = {prYes, prNo, prCancel};
  for (int i = 0; i < 16; ++i) host.FakePrompter().Answers.push_back(answers[s.Byte() % 3]);
  const TKitEditSearchArguments args{pattern, replacement, opts, s.Byte() % 2 ? sdBackward : sdForward,
                                     s.Byte() % 2 ? ssTextStartEnd : ssCursor};
  try {
    for (int i = 0; i < 6 && s.More(); ++i) {
      // Leaving incremental search moves the caret before a call begins.
      const bool plain = !view.InIncrementalSearch();
      const int caret = view.ScreenCache().CursorOffset().Offset;
      const TKitString before = TextOf(doc);
      const uint32_t step = s.Byte() % 7;
      bool called = true;
      switch (step) {
        case 0: view.SearchFirst(args); break;
        case 1:
          called = view.SearchState() == stInSearch;
          if (called) view.SearchNext();
          break;
        case 2: view.ReplaceFirst(args); break;
        case 3:
          called = view.SearchState() == stInReplace;
          if (called) view.ReplaceNext();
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
      if (view.SearchStoppedAt() >= 0 && step <= 4 && plain && called) {
        Check(opts.Contains(soRegexp));
        // Where a search that stopped going backward began lies past the place.
        const int from = view.SearchStoppedFrom();
        Check(from < 0 || (from >= view.SearchStoppedAt() && from <= doc.CharsCount()));
        if (step == 4) {
          // What replace-all replaced before it stopped is one undo step (none when each
          // replacement left the text as it was).
          if (TextOf(doc) != before) view.InvokeCommand(sedUndo);
        } else {
          // A step that stopped leaves the caret where it was and the text as it was.
          Check(view.ScreenCache().CursorOffset().Offset == caret);
        }
        Check(TextOf(doc) == before);
      }
    }
  } catch (const EKitRegExprError &) {
    Check(opts.Contains(soRegexp));
  }
  Check(!view.IsUpdating());
}

// Edits around CR LF pairs, with undo and redo among them, over a text whose lines end in
// LF, CR LF or a lone CR: before each, a marker at every offset in a collection of each kind
// (a search's range ends and the carets of views are such markers), which must go where the
// plain model of the marker tests puts it, as if CR and LF were two plain characters. An
// edit lands anywhere, on a line end or beside one, or on a match of the pattern.
void PairEdits(Script &s, const TKitString &pattern, const TKitString &replacement, TKitEditSearchOptions opts,
               TBounds budget) {
  static const TKitString kPieces[] = {u"\r\n", u"\r", u"\n", u"a", u"b\r\n"};
  const auto pieces = [&](int AMost) {
    TKitString r;
    for (int n = s.Pick(AMost + 1); n > 0; --n) r += kPieces[s.Pick(static_cast<int>(std::size(kPieces)))];
    return r;
  };
  TKitEditDocument doc;
  WithText(doc, pieces(12), budget);
  test::MarkedEdits edits(doc);
  for (int i = 0; i < 8 && s.More(); ++i) {
    const TKitString &text = edits.Text();
    const int len = static_cast<int>(text.size());
    int at = s.Pick(len + 1);
    int count = s.Pick(std::min(4, len - at) + 1);
    const uint32_t where = s.Byte() % 3;
    if (where == 1) {
      std::vector<int> ends;
      for (int k = 0; k < len; ++k)
        if (text[static_cast<size_t>(k)] == u'\r' || text[static_cast<size_t>(k)] == u'\n') ends.push_back(k);
      if (!ends.empty()) {
        at = std::clamp(ends[static_cast<size_t>(s.Pick(static_cast<int>(ends.size())))] + s.Pick(3) - 1, 0, len);
        count = std::min(count, len - at);
      }
    } else if (where == 2) {
      try {
        if (const auto st = doc.FindPatternFirst(at, -1, sdForward, opts, pattern)) {
          at = st->FoundSegment.Start;
          count = st->FoundSegment.Count;
        }
      } catch (const EKitRegExprError &) {
      } catch (const EKitEditSearchStopped &) {
      }
    }
    switch (s.Byte() % 5) {
      case 0: edits.Insert(at, pieces(2)); break;
      case 1: edits.Delete(at, count); break;
      case 2: edits.Replace(at, count, s.Byte() % 2 ? pieces(2) : replacement); break;
      case 3:
        if (edits.CanUndo()) edits.Undo();
        break;
      case 4:
        if (edits.CanRedo()) edits.Redo();
        break;
    }
    Check(edits.Mismatch().empty());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Script s(data, size);
  const TKitString text = s.Text(kAlphabet, 40);
  const TKitString pattern = PatternText(s, 4);
  const TKitString replacement = s.Text(kAlphabet, 3);
  TKitEditSearchOptions opts = TKitEditSearchOptions::FromBits(static_cast<uint8_t>(s.Byte() & 0x1F));
  const TKitEditSearchDirection dir = s.Byte() % 2 ? sdBackward : sdForward;
  const TBounds budget = StepBounds(s.Byte());
  TKitEditDocument doc;
  WithText(doc, text, budget);
  const TReferenceDoc ref(doc, text, budget);
  Searches(doc, *ref, text, pattern, opts, dir);
  ReplaceAll(doc, *ref, text, pattern, replacement, opts, dir);
  if (dir == sdBackward) BackwardReplaceSteps(text, pattern, opts, budget);
  Words(s, doc);
  if (s.More()) LongBackward(s, text, pattern, opts, budget);
  // A view costs more to make than all the above; an input with no steps left has no use for one.
  if (s.More()) ViewSession(s, text, pattern, replacement, opts, budget);
  if (s.More()) RangeReplaceAll(s, text, pattern, replacement, opts, budget);
  if (s.More()) LongRun(s, text, pattern, opts, budget);
  if (s.More()) PairEdits(s, pattern, replacement, opts, budget);
  return 0;
}
