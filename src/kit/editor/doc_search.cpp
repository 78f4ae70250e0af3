#include "kit/editor/doc_search.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/text/regex.h"

namespace zv {

// --- the engine's input ---

TKitRegexCharSeqSource::TKitRegexCharSeqSource(TKitTextStorage& ASeq)
    : TKitRegexSource(256, ASeq.Count()), FSeq(ASeq) {
  Reset();
  ResetBuffer();
}

void TKitRegexCharSeqSource::Reset() {
  FIdxStart = 0;
  BaseIndex = 0;
  Count = FSeq.Count();
  FIdxEnd = Count;
  if (FSeq.Changes() != FChanges) ResetBuffer();
}

void TKitRegexCharSeqSource::FillBuffer() {
  FChanges = FSeq.Changes();
  CharsRead += FBufferEnd - FBufferStart;
  // Straight from the text a chunk at a time, without moving the sequence's own window: a
  // step's search reads the text through here, one window per step at least, and a
  // backward step's window lies before the last one.
  std::array<char16_t, 256> chunk;
  int32_t* d = FBuffer.data();
  for (int i = FBufferStart; i < FBufferEnd;) {
    const int n = std::min(FBufferEnd - i, static_cast<int>(chunk.size()));
    KitCopySegment(KitMakeSegment(i, n, &FSeq), chunk.data());
    // Eight at a time, which the compiler widens in vector registers.
    int k = 0;
    for (; k + 8 <= n; k += 8)
      for (int j = 0; j < 8; ++j) d[k + j] = chunk[static_cast<size_t>(k + j)];
    for (; k < n; ++k) d[k] = chunk[static_cast<size_t>(k)];
    d += n;
    i += n;
  }
}

// --- the state ---

TSearchInternal::TSearchInternal(TKitEditDocument& ADoc)
    : Doc(&ADoc), Markers(ADoc.CreateCustomMarkers(true, false, false)) {}

TSearchInternal::~TSearchInternal() {
  ReSrc.reset();
  try {
    Markers->Clear();
    Doc->DetachCustomMarkers(Markers);
  } catch (...) {
    // A document that refuses now (painting holds its markers) keeps an empty collection.
  }
}

TKitEditFindReplaceState::TKitEditFindReplaceState() = default;

TKitEditFindReplaceState::~TKitEditFindReplaceState() {
  // The engine reads the source that Internal owns: it goes first.
  FoundRegex.reset();
  EndM.reset();
  Internal.reset();
}

// --- search ---

namespace {

bool IsCrLfAt(TKitCharSeq& AChars, int AOffset) {
  return AOffset >= 0 && AOffset + 1 < AChars.Count() && AChars.GetChar(AOffset) == u'\r' &&
         AChars.GetChar(AOffset + 1) == u'\n';
}

bool IsIn(const TKitString& ASet, char16_t C) { return ASet.find(C) != TKitString::npos; }

// Where forward steps go on after an empty match at AOffset: the next character, after a CR
// LF pair; -1 past the text's end.
int PastEmptyMatch(TKitCharSeq& AChars, int AOffset) {
  if (AOffset >= AChars.Count()) return -1;
  return AOffset + (IsCrLfAt(AChars, AOffset) ? 2 : 1);
}

// The whole-word rule: a match counts when the characters around it are separators (a space
// stands before the text and after it). Without separators every match counts.
class TWordFilter {
 public:
  TWordFilter(TKitCharSeq& AChars, const TKitString* ASeparators) : FChars(AChars), FSeps(ASeparators) {}
  bool operator()(int AStart, int ACount) const {
    if (!FSeps) return true;
    const char16_t before = AStart == 0 ? u' ' : FChars.GetChar(AStart - 1);
    const char16_t after = AStart + ACount >= FChars.Count() ? u' ' : FChars.GetChar(AStart + ACount);
    return IsIn(*FSeps, before) && IsIn(*FSeps, after);
  }

 private:
  TKitCharSeq& FChars;
  const TKitString* FSeps;
};

TWordFilter FilterOf(TKitEditDocument& ADoc, const TKitEditFindReplaceState& AState) {
  return {ADoc.Chars(), AState.Options.Contains(soWholeWords) ? &ADoc.GetFullWordSeparators() : nullptr};
}

// One forward step of a regular-expression search over [b, e): the first match from b that
// the filter takes (one that starts at ALastStart at the latest). The engine reads the whole
// text, so that anchors, word boundaries and look-ahead see what stands after e; only the
// match must end by e. On a step after a match, an empty match at b, where that match
// ended, is that match again: the step goes on from the next character (after a CR LF pair).
// An engine that gave up stops the search (EKitEditSearchStopped) at the start it gave up
// at: nothing is known of the matches from there on.
bool RegexForwardStep(TKitRegExp& ARe, TKitCharSeq& AChars, int b, int e, bool ASkipEmptyAtB,
                      const TWordFilter& AOk, int& c, int& len, int ALastStart = INT32_MAX) {
  // At the range's end only an empty match could start, the one the step leaves out.
  if (ASkipEmptyAtB && b >= e) return false;
  int from = b;
  bool first = true;
  for (;;) {
    if (from > ALastStart) return false;
    if (!ARe.ExecStartingBy(from, -1, ALastStart, e)) {
      if (ARe.LimitExceeded()) throw EKitEditSearchStopped(ARe.GaveUpAt(), 0);
      return false;
    }
    c = ARe.GetMatchPos(0);
    len = ARe.GetMatchLen(0);
    if (first && ASkipEmptyAtB && len == 0 && c == b) {
      from = PastEmptyMatch(AChars, b);
      if (from < 0 || from > e) return false;
      first = false;
      continue;
    }
    first = false;
    if (AOk(c, len)) return true;
    from = c + std::max(len, 1);
    if (from > e) return false;
  }
}

// The matches that forward steps find over [AFrom, ATo), the first step from AFrom (where
// an empty match counts unless ASkipEmptyAtFrom: a match ended there), each later one from
// where the last match ended, up to the last that starts at ALastStart at the latest.
// AOnMatch(start, count) answers whether to go on. After an empty match the next step
// begins past it rather than run the engine there again only to step over it: that run,
// on what the steps before it left of the cap, could stop the search where the engine
// had found its answer.
template <class F>
void RegexForwardSteps(TKitRegExp& ARe, TKitCharSeq& AChars, int AFrom, int ATo, bool ASkipEmptyAtFrom,
                       const TWordFilter& AOk, F AOnMatch, int ALastStart = INT32_MAX) {
  int c, len;
  for (int b = AFrom, skip = ASkipEmptyAtFrom; RegexForwardStep(ARe, AChars, b, ATo, skip, AOk, c, len, ALastStart);) {
    if (!AOnMatch(c, len)) return;
    skip = len > 0;
    b = skip ? c + len : PastEmptyMatch(AChars, c);
    if (b < 0 || b > ATo) return;
  }
}

bool PlainForwardStep(const TKitString& APattern, bool AIgnoreCase, TKitCharSeq& AChars, int b, int e,
                      const TWordFilter& AOk, int& c) {
  const int len = static_cast<int>(APattern.size());
  for (;;) {
    c = KitSeqFindEx(APattern, AChars, b, e - b, AIgnoreCase);
    if (c < 0) return false;
    if (AOk(c, len)) return true;
    b = c + len;
    if (b > e) return false;
  }
}

// Offsets where forward steps agree whatever earlier offset they began at. No match holds a
// character that no node of the expression takes, so none runs across the offset after
// one. Inside a CR LF pair whose CR is such a character, steps that came to the CR go on
// from there, or after the pair when an empty match stands at the CR, whether they met
// it or stepped over it (RegexStepsFrom); a whole-word search that drops such a match goes
// on inside the pair, so there, as after a CR taken, an offset inside a pair never counts.
class TSyncPoints {
 public:
  TSyncPoints(TKitRegExp& ARe, TKitCharSeq& AChars, bool AInsidePairs)
      : FRe(ARe), FChars(AChars), FInsidePairs(AInsidePairs) {}

  // The last such offset in [ALow, AHigh]; ALow, where the steps begin anyway, when none is.
  // The text is read a block at a time from the end, each block kept for the next call:
  // where the expression takes every character the scan goes down to ALow.
  int AtOrBefore(int AHigh, int ALow) {
    for (int w = AHigh; w > ALow;) {
      Load(w - 1);
      const int lo = std::max(ALow, FLo);
      // Past the first characters, where the expression takes every character below 256,
      // only a higher one can end the scan, and a block of none is passed at once.
      if (AHigh - w >= kEveryLowRun && TakesEveryLowChar() && AllLow(lo, w)) {
        w = lo;
        continue;
      }
      for (; w > lo; --w)
        if (IsSync(w)) return w;
    }
    return ALow;
  }

  // The first such offset in (ALow, AHigh]; -1 when none is.
  int After(int ALow, int AHigh) {
    for (int w = ALow + 1; w <= AHigh; ++w)
      if (IsSync(w)) return w;
    return -1;
  }

 private:
  bool IsSync(int w) {
    const char16_t before = Char(w - 1);
    if (Takes(before)) return false;
    return FInsidePairs || !(before == u'\r' && w < FChars.Count() && Char(w) == u'\n');
  }

  char16_t Char(int i) {
    if (i < FLo || i >= FHi) Load(i);
    return FBlock[static_cast<size_t>(i - FLo)];
  }

  // The block that holds i: past the one held, reaching up from just before i, else ending
  // a little after i and reaching down from it; small at first, as the offset looked for is
  // often near, twice as large at each next load.
  void Load(int i) {
    if (i >= FLo && i < FHi) return;
    const int n = FChars.Count();
    if (FLo < FHi && i >= FHi) {
      FLo = std::max(0, i - 1);
      FHi = std::min(n, FLo + FLoadSize);
    } else {
      FHi = std::min(n, i + 2);
      FLo = std::max(0, FHi - FLoadSize);
    }
    FLoadSize = std::min(2 * FLoadSize, static_cast<int>(FBlock.size()));
    KitCopySegment(KitMakeSegment(FLo, FHi - FLo, &FChars), FBlock.data());
  }

  // A table of its own in front of the engine's: the scan asks once a character, and the
  // engine's answer is a call away.
  bool Takes(char16_t ACh) {
    if (ACh >= FKnown.size()) return FRe.CanConsume(ACh);
    int8_t& k = FKnown[ACh];
    if (k == 0) k = FRe.CanConsume(ACh) ? 1 : 2;
    return k == 1;
  }

  // Whether the characters of [ALo, AHi), inside the block, are all below 256, read four at
  // a time.
  bool AllLow(int ALo, int AHi) const {
    uint64_t any = 0;
    int i = ALo - FLo;
    const int end = AHi - FLo;
    for (; i + 4 <= end; i += 4) {
      uint64_t four;
      std::memcpy(&four, FBlock.data() + i, sizeof four);
      any |= four;
    }
    for (; i < end; ++i) any |= FBlock[static_cast<size_t>(i)];
    return (any & 0xFF00FF00FF00FF00u) == 0;
  }

  bool TakesEveryLowChar() {
    if (FEveryLow == 0) {
      FEveryLow = 1;
      for (char16_t c = 0; c < FKnown.size(); ++c)
        if (!Takes(c)) FEveryLow = 2;
    }
    return FEveryLow == 1;
  }

  static constexpr int kEveryLowRun = 1024;

  TKitRegExp& FRe;
  TKitCharSeq& FChars;
  bool FInsidePairs;
  std::array<int8_t, 256> FKnown{};
  int8_t FEveryLow = 0;
  std::array<char16_t, 4096> FBlock;
  int FLo = 0, FHi = 0;  // the characters FBlock holds
  int FLoadSize = 64;
};

// The forward steps from the sync point AFrom (TSyncPoints) over a range that ends at ATo, up
// to the last that starts at ALastStart at the latest: inside a CR LF pair, from the CR, an
// empty match there left out as the steps that came to it leave it out or report it before
// AFrom.
template <class F>
void RegexStepsFrom(TKitRegExp& ARe, TKitCharSeq& AChars, int AFrom, int ATo, const TWordFilter& AOk, F AOnMatch,
                    int ALastStart) {
  const bool insidePair = AFrom > 0 && IsCrLfAt(AChars, AFrom - 1);
  RegexForwardSteps(ARe, AChars, insidePair ? AFrom - 1 : AFrom, ATo, insidePair, AOk, AOnMatch, ALastStart);
}

// After forward steps over a range that ends at ATo gave up at AStop, the matches of the
// stretches between the sync points after that place, from the last one (the one a match
// that starts at ALastStart at the latest begins in) back: no match runs across a sync
// point, so the steps from each one find the matches that start before the next one,
// whatever the place held. The steps run from sync points in growing windows, each over
// the stretches between its start and the window after it; where a window's steps give up,
// its stretches after that place are searched one at a time from the last, and the first
// whose steps give up ends the walk at that place, the nearest to ATo that is known to be
// costly, as does AStop itself when no sync point is left: the walk answers it.
// AOnStretch(from) comes before each window or stretch and AEnough() after one searched
// whole, which ends the walk (answering -1). The walk's starts share a cap of their own, as
// the steps before it may have spent theirs, for the text between AStop and ATo.
template <class S, class F, class G>
int RegexStretchesBack(TKitRegExp& ARe, TKitCharSeq& AChars, int AStop, int ATo, const TWordFilter& AOk,
                       bool AInsidePairs, S AOnStretch, F AOnMatch, G AEnough, int ALastStart = INT32_MAX) {
  ARe.ShareStepCap(true, ATo - AStop);
  TSyncPoints sync(ARe, AChars, AInsidePairs);
  // Windows first, stretches once one gave up.
  bool stretches = false;
  int64_t size = 256;
  for (int last = std::min(ALastStart, ATo);;) {
    const int target = stretches ? last : static_cast<int>(std::max<int64_t>(AStop, last - size + 1));
    int from = sync.AtOrBefore(target, AStop);
    // No sync point that low: the lowest one above it.
    if (from <= AStop && target < last) from = sync.After(target, last);
    if (from <= AStop) return AStop;
    AOnStretch(from);
    try {
      RegexStepsFrom(ARe, AChars, from, ATo, AOk, AOnMatch, last);
    } catch (const EKitEditSearchStopped& E) {
      if (stretches) return E.Offset;
      // The stretches after the place, from the last one in this window.
      stretches = true;
      AStop = E.Offset;
      continue;
    }
    if (AEnough()) return -1;
    last = from - 1;
    size *= 2;
  }
}

// The first window a backward step tries before its start; each next one is twice as large,
// so that the text read stays within about twice the distance to the match.
constexpr int64_t kFirstBackWindow = 256;

// Puts the engine on the match that the steps of a window found, the AIndex-th of AMatches
// with its groups in AGroups (TSearchBackWindow), so that its groups describe it.
void PutEngineOn(TKitRegExp& ARe, const std::vector<std::pair<int, int>>& AMatches, const std::vector<int>& AGroups,
                 size_t AIndex) {
  const size_t per = AGroups.size() / std::max<size_t>(1, AMatches.size());
  ARe.SetMatch(AMatches[AIndex].first, AMatches[AIndex].second, AGroups.data() + AIndex * per);
}

// One backward step of a regular-expression search over [e, b): the last match that forward
// steps over [e, b) find, leaving out an empty match at b when ASkipEmptyAtB (which no start
// there is run for); the engine is left on it, so that its groups describe it. Forward
// steps from a sync point find the same matches from there on as the steps from e, so the
// steps run from sync points in growing windows before b, each window looking only for
// matches that start before the one tried last: none of the text is searched twice. The
// matches of the window that held the answer are kept in AWindow, and a later step from
// one of them takes the one before it: steps whose matches end by that b find the same
// matches up to it as steps whose matches end by the window's end, since a match the
// engine gave up for ending too late ends later still, and the one that began at b is
// the empty match a later step leaves out. Where the steps of a window give up, the step
// takes the last match of the steps from the sync points after that place, and stops
// there when they find none: the matches before it lie past it in the direction of the
// step. The matches of those steps are the ones kept. No stop is named once the step has
// its match.
bool RegexBackwardStep(TKitRegExp& ARe, TKitCharSeq& AChars, int b, int e, bool ASkipEmptyAtB,
                       const TWordFilter& AOk, bool AInsidePairs, TSearchBackWindow& AWindow, int& c, int& len) {
  if (AWindow.Valid && ASkipEmptyAtB) {
    const std::vector<std::pair<int, int>>& m = AWindow.Matches;
    const auto at = std::lower_bound(m.begin(), m.end(), b,
                                     [](const std::pair<int, int>& AMatch, int AStart) { return AMatch.first < AStart; });
    if (at != m.end() && at->first == b) {
      // The steps from the window's start met no other match before that one.
      if (at == m.begin() && AWindow.From == e) return false;
      if (at != m.begin()) {
        c = std::prev(at)->first;
        len = std::prev(at)->second;
        PutEngineOn(ARe, m, AWindow.Groups, static_cast<size_t>(std::prev(at) - m.begin()));
        return true;
      }
    }
  }
  AWindow.Valid = false;
  TSyncPoints sync(ARe, AChars, AInsidePairs);
  int64_t size = kFirstBackWindow;
  int limit = ASkipEmptyAtB ? b : b + 1;  // matches from here on were seen by a smaller window
  std::vector<std::pair<int, int>> found;
  std::vector<int> groups;
  const auto onMatch = [&](int p, int l) {
    found.emplace_back(p, l);
    ARe.AppendGroups(groups);
    return true;
  };
  for (;;) {
    const int64_t target = int64_t{b} - size;
    const int from = target <= e ? e : sync.AtOrBefore(static_cast<int>(std::min<int64_t>(target, limit - 1)), e);
    int passFrom = from;
    found.clear();
    groups.clear();
    try {
      if (from == e) RegexForwardSteps(ARe, AChars, from, b, false, AOk, onMatch, limit - 1);
      else RegexStepsFrom(ARe, AChars, from, b, AOk, onMatch, limit - 1);
    } catch (const EKitEditSearchStopped& E) {
      const int stop = RegexStretchesBack(
          ARe, AChars, E.Offset, b, AOk, AInsidePairs,
          [&](int AFrom) {
            passFrom = AFrom;
            found.clear();
            groups.clear();
          },
          onMatch, [&] { return !found.empty(); }, limit - 1);
      // The matches of a stretch that gave up lie before the place.
      if (stop >= 0) throw EKitEditSearchStopped(stop, 0);
    }
    if (!found.empty()) {
      c = found.back().first;
      len = found.back().second;
      PutEngineOn(ARe, found, groups, found.size() - 1);
      AWindow.Matches = std::move(found);
      AWindow.Groups = std::move(groups);
      AWindow.From = passFrom;
      AWindow.Valid = true;
      return true;
    }
    if (from == e) return false;
    limit = from;
    size *= 2;
  }
}

}  // namespace

TKitEditFindReplaceStatePtr TKitEditDocument::CreateSearchState(int AStart, int AMaxCount,
                                                                TKitEditSearchDirection ADirection,
                                                                TKitEditSearchOptions AOptions,
                                                                const TKitString& APattern) {
  const int n = CharsCount();
  const int s = KitClamp(AStart, 0, n);
  auto st = std::make_unique<TKitEditFindReplaceState>();
  st->Start = s;
  st->Pattern = APattern;
  st->Options = AOptions;
  st->Direction = ADirection;
  st->LastReplaceAction = raCancel;
  st->Internal = std::make_unique<TSearchInternal>(*this);
  const bool limited = AMaxCount >= 0;
  int end;
  if (ADirection == sdBackward) end = limited ? std::max(0, s - AMaxCount) : 0;
  else end = limited ? static_cast<int>(std::min<int64_t>(n, int64_t{s} + AMaxCount)) : n;
  st->EndM = st->Internal->Markers->CreateMark(end);
  if (AOptions.Contains(soRegexp)) {
    st->FoundRegex = std::make_unique<TKitRegExp>();
    st->FoundRegex->SetModifierI(!AOptions.Contains(soCaseSensitive));
    st->FoundRegex->SetModifierM(true);
    // "." stops at line ends; set before the pattern, as every modifier change recompiles.
    st->FoundRegex->SetModifierS(false);
    st->FoundRegex->SetExpression(APattern);
    if (FSearchStepBudget >= 0) st->FoundRegex->SetStepBudget(FSearchStepBudget);
    if (FSearchStepCap >= 0) st->FoundRegex->SetStepCap(FSearchStepCap);
    st->Internal->ReSrc = std::make_unique<TKitRegexCharSeqSource>(FStorage);
    st->FoundRegex->SetInputSource(st->Internal->ReSrc.get());
  }
  st->FoundSegment = KitMakeSegment(s, 0, &FStorage);
  return st;
}

bool TKitEditDocument::SearchStep(TKitEditFindReplaceState& AState, int ANewStart, bool AFirst) {
  if (AState.Pattern.empty()) return false;
  TKitCharSeq& chars = FStorage;
  const int n = CharsCount();
  const bool backward = AState.Direction == sdBackward;
  // A backward search goes on before the last match, a forward one behind it.
  int b = ANewStart == -1
              ? AState.FoundSegment.Start + (backward ? 0 : AState.FoundSegment.Count)
              : ANewStart;
  b = KitClamp(b, 0, n);
  const int e = KitClamp(AState.EndM->get_Pos(), 0, n);
  if (backward ? b < e : e < b) return false;

  const TWordFilter ok = FilterOf(*this, AState);
  // An empty match where the last one ended is the last one again.
  const bool skipEmptyAtB = !AFirst;
  int c = -1, len = 0;

  if (TKitRegExp* re = AState.FoundRegex.get()) {
    AState.Internal->ReSrc->Reset();
    re->SetExpression(AState.Pattern);
    // However many starts the step tries, they cost at most one cap together, for the
    // text of its range.
    re->ShareStepCap(true, std::abs(b - e));
    bool found;
    if (backward) {
      // The matches kept from the last backward step hold while nothing they rest on changed.
      TSearchBackWindow& w = AState.Internal->BackWindow;
      TSearchBackWindow::TKey key{FStorage.Changes(), e, AState.Pattern, AState.Options,
                                  AState.Options.Contains(soWholeWords) ? GetFullWordSeparators() : TKitString{}};
      if (w.Valid && !(w.Key == key)) w.Valid = false;
      found = RegexBackwardStep(*re, chars, b, e, skipEmptyAtB, ok, !AState.Options.Contains(soWholeWords), w, c, len);
      if (w.Valid) w.Key = std::move(key);
    } else {
      found = RegexForwardStep(*re, chars, b, e, skipEmptyAtB, ok, c, len);
    }
    if (!found) return false;
  } else {
    const bool ignoreCase = !AState.Options.Contains(soCaseSensitive);
    len = static_cast<int>(AState.Pattern.size());
    if (!backward) {
      if (!PlainForwardStep(AState.Pattern, ignoreCase, chars, b, e, ok, c)) return false;
    } else {
      for (;;) {
        // The whole match inside [e, b): its last character at b - 1 down to e + len - 1.
        const int count = b - e - len;
        c = count < 0 ? -1 : KitSeqFindBackEx(AState.Pattern, chars, b - 1, count, ignoreCase);
        if (c < 0) return false;
        if (ok(c, len)) break;
        b = c;
        if (b - 1 < e) return false;
      }
    }
  }
  AState.FoundSegment = KitMakeSegment(c, len, &FStorage);
  return true;
}

namespace {

uint64_t TextChanges(TKitEditDocument& ADoc) { return static_cast<TKitTextStorage&>(ADoc.Chars()).Changes(); }

// A mark of the search's own collection, gone with this.
class TSearchMark {
 public:
  TSearchMark(TKitEditFindReplaceState& AState, int APos)
      : FMarkers(AState.Internal->Markers.get()), FMark(FMarkers->CreateMark(APos)) {}
  ~TSearchMark() {
    try {
      FMarkers->DeleteMark(FMark);
    } catch (...) {
      // The collection refuses while it is painted: the mark stays until the search ends.
    }
  }
  TSearchMark(const TSearchMark&) = delete;
  TSearchMark& operator=(const TSearchMark&) = delete;
  int Pos() const { return FMark->get_Pos(); }

 private:
  IKitMarkers* FMarkers;
  IKitMarkPtr FMark;
};

}  // namespace

// Puts a mark at the match's start when the callback first changes the text, so that the
// mark follows the callback's edits from there; a callback that changes nothing (the
// view's) costs no mark. It listens while a replacement with a callback runs, which is
// inside a compound edit (AddListener refuses there); it hears only edits.
class TReplaceWatch : public TKitDocumentListener {
 public:
  explicit TReplaceWatch(TKitEditFindReplaceState& AState) : FState(AState), FDoc(*AState.Internal->Doc) {
    if (AState.OnReplace) FDoc.FCustomListeners.push_back(this);
  }
  ~TReplaceWatch() override { std::erase(FDoc.FCustomListeners, this); }
  TReplaceWatch(const TReplaceWatch&) = delete;
  TReplaceWatch& operator=(const TReplaceWatch&) = delete;

  void Watch(int APos) {
    FPos = APos;
    FMark.reset();
    FWatching = true;
  }
  // Where the watched place stands now; the watch ends.
  int End() {
    FWatching = false;
    const int pos = FMark ? FMark->Pos() : FPos;
    FMark.reset();
    return pos;
  }
  void BeforeInsert(int, int) override { Mark(); }
  void BeforeDelete(int, int) override { Mark(); }

 private:
  void Mark() {
    if (FWatching && !FMark) FMark = std::make_unique<TSearchMark>(FState, FPos);
  }

  TKitEditFindReplaceState& FState;
  TKitEditDocument& FDoc;
  int FPos = 0;
  bool FWatching = false;
  std::unique_ptr<TSearchMark> FMark;
};

namespace {

// Replaces the match in AState.FoundSegment as the callback decides (with APrepared as the
// new text when given); False when the callback cancels. A callback that edits the text
// moves the match: a mark at its start follows the edits, so that the replacement goes
// where the match now stands (after an insertion right before it too), and a match the
// callback replaced itself (its deletion and insertion there move the mark to the end of
// the new text) ends where the mark is. AEdited tells whether the callback changed the
// text other than by replacing its match where it was.
bool ReplaceFound(TKitEditDocument& ADoc, TKitEditFindReplaceState& AState, TReplaceWatch& AWatch,
                  const TKitString* APrepared, bool* AEdited = nullptr) {
  int c = AState.FoundSegment.Start, len = AState.FoundSegment.Count;
  TKitEditReplaceAction action = raReplaceAuto;
  int count = len;
  if (AEdited) *AEdited = false;
  if (AState.OnReplace) {
    const int before = ADoc.CharsCount();
    const uint64_t changes = TextChanges(ADoc);
    AWatch.Watch(c);
    AState.OnReplace(&ADoc, AState, count, action);
    const int at = AWatch.End();
    const int n = ADoc.CharsCount();
    if (TextChanges(ADoc) != changes) {
      const int old = c;
      if (action == raReplacedByCallback) {
        count = KitClamp(count, 0, at);
        c = at - count;
      } else {
        c = at;
        len = std::min(len, n - c);
      }
      AState.FoundSegment = KitMakeSegment(c, len, &ADoc.Chars());
      if (AEdited) *AEdited = action != raReplacedByCallback || c != old || n != before + count - len;
    }
    count = KitClamp(count, 0, std::max(0, n - c));
  }
  switch (action) {
    case raReplaceAuto: {
      const bool substitute = AState.FoundRegex && AState.Options.Contains(soRegexp) &&
                              AState.Options.Contains(soRegexpSubstitute);
      const TKitString text = APrepared     ? *APrepared
                              : substitute ? AState.FoundRegex->Substitute(AState.Replacement)
                                           : AState.Replacement;
      ADoc.Replace(c, len, text);
      AState.FoundSegment.Count = static_cast<int>(text.size());
      break;
    }
    case raReplacedByCallback: AState.FoundSegment.Count = count; break;
    case raGoNext: break;
    case raCancel:
      AState.LastReplaceAction = raCancel;
      return false;
  }
  AState.LastReplaceAction = action;
  return true;
}

struct TFoundMatch {
  int Start;
  int Count;
  TKitString Text;  // the substitution, when the replacement has groups
};

// The matches that forward steps find over [AFrom, ATo), with their substitutions worked out
// while the engine is on them; an empty match at AFrom is left out when ASkipEmptyAtFrom,
// one at ATo when ADropEmptyAtEnd. A search that stopped gives that place in AStoppedAt (-1
// when it did not stop), and the matches before it; with AAfterStop, those after the last
// place it stopped at that are known (a backward replace-all meets them first).
std::vector<TFoundMatch> ForwardMatches(TKitEditDocument& ADoc, TKitEditFindReplaceState& AState, int AFrom,
                                        int ATo, bool ASkipEmptyAtFrom, bool ADropEmptyAtEnd, bool AAfterStop,
                                        int& AStoppedAt) {
  std::vector<TFoundMatch> r;
  AStoppedAt = -1;
  TKitCharSeq& chars = ADoc.Chars();
  const TWordFilter ok = FilterOf(ADoc, AState);
  if (TKitRegExp* re = AState.FoundRegex.get()) {
    AState.Internal->ReSrc->Reset();
    re->SetExpression(AState.Pattern);
    re->ShareStepCap(true, ATo - AFrom);
    const bool substitute = AState.Options.Contains(soRegexpSubstitute);
    const auto onMatch = [&](int c, int len) {
      TFoundMatch& m = r.emplace_back(TFoundMatch{c, len, {}});
      if (substitute) m.Text = re->Substitute(AState.Replacement);
      return true;
    };
    try {
      RegexForwardSteps(*re, chars, AFrom, ATo, ASkipEmptyAtFrom, ok, onMatch);
    } catch (const EKitEditSearchStopped& E) {
      AStoppedAt = E.Offset;
      if (AAfterStop) {
        // The matches of the stretches after the place, met from the last stretch: each
        // one's matches go over last first once it is searched whole.
        std::vector<TFoundMatch> back;
        const auto keep = [&] {
          back.insert(back.end(), std::make_move_iterator(r.rbegin()), std::make_move_iterator(r.rend()));
          r.clear();
          return false;
        };
        r.clear();
        AStoppedAt = RegexStretchesBack(*re, chars, E.Offset, ATo, ok, !AState.Options.Contains(soWholeWords),
                                        [&](int) { r.clear(); }, onMatch, keep);
        r.assign(std::make_move_iterator(back.rbegin()), std::make_move_iterator(back.rend()));
      }
    }
  } else {
    const bool ignoreCase = !AState.Options.Contains(soCaseSensitive);
    const int len = static_cast<int>(AState.Pattern.size());
    int c;
    for (int b = AFrom; b <= ATo && PlainForwardStep(AState.Pattern, ignoreCase, chars, b, ATo, ok, c); b = c + len)
      r.push_back({c, len, {}});
  }
  if (ADropEmptyAtEnd && !r.empty() && r.back().Count == 0 && r.back().Start == ATo) r.pop_back();
  return r;
}

// Replace-all: the matches that forward steps find in the range of the text as it was, so
// that no replacement changes what a later match sees (an anchor or a word boundary next to
// it); forward they are met from the first to the last, each one moved by what the
// replacements before it added, backward from the last to the first, where each one's
// offset holds. Answers whether the first one met was not cancelled. A search that stopped
// raises EKitEditSearchStopped with the place where it stopped once the matches met before
// that place are replaced, the place kept through their replacements by a mark: forward,
// those before the first place it stopped at; backward, the known ones after the last.
bool ReplaceAllMatches(TKitEditDocument& ADoc, TKitEditFindReplaceState& AState) {
  if (AState.Pattern.empty()) return false;
  const bool backward = AState.Direction == sdBackward;
  const int n = ADoc.CharsCount();
  const int s = KitClamp(AState.FoundSegment.Start, 0, n);
  const int e = KitClamp(AState.EndM->get_Pos(), 0, n);
  if (backward ? s < e : e < s) return false;
  const bool substitute = AState.FoundRegex && AState.Options.Contains(soRegexpSubstitute);
  int replaced = 0;
  std::unique_ptr<TSearchMark> stop;
  // The matches of [AFrom, ATo) in the order they are met.
  const auto toMeet = [&](int AFrom, int ATo, bool ASkipEmptyAtFrom, bool ADropEmptyAtEnd) {
    int stoppedAt;
    std::vector<TFoundMatch> r =
        ForwardMatches(ADoc, AState, AFrom, ATo, ASkipEmptyAtFrom, ADropEmptyAtEnd, backward, stoppedAt);
    stop.reset();
    if (stoppedAt >= 0) stop = std::make_unique<TSearchMark>(AState, stoppedAt);
    if (backward) std::reverse(r.begin(), r.end());
    return r;
  };
  std::vector<TFoundMatch> matches = toMeet(std::min(s, e), std::max(s, e), false, false);
  TReplaceWatch watch(AState);
  bool first = true;
  int shift = 0;  // forward: what the replacements so far added before the matches still to meet
  for (size_t i = 0; i < matches.size();) {
    const TFoundMatch m = std::move(matches[i++]);
    AState.FoundSegment = KitMakeSegment(m.Start + shift, m.Count, &ADoc.Chars());
    bool edited;
    if (!ReplaceFound(ADoc, AState, watch, substitute ? &m.Text : nullptr, &edited)) return !first;
    first = false;
    if (AState.LastReplaceAction == raReplaceAuto || AState.LastReplaceAction == raReplacedByCallback) ++replaced;
    if (!edited) {
      if (!backward) shift += AState.FoundSegment.Count - m.Count;
      continue;
    }
    // A callback that changed the text elsewhere than at its match moved the matches still
    // to meet: they are looked for again, between the match, where the edits left it, and
    // the range end.
    const int start = AState.FoundSegment.Start;
    const int count = ADoc.CharsCount();
    const int end = KitClamp(AState.EndM->get_Pos(), 0, count);
    if (backward) {
      const int to = std::min(start, count);
      matches = toMeet(std::min(end, to), to, false, true);
    } else {
      const int from = std::min(start + AState.FoundSegment.Count, count);
      matches = toMeet(from, std::max(from, end), true, false);
    }
    shift = 0;
    i = 0;
  }
  if (stop) throw EKitEditSearchStopped(stop->Pos(), replaced);
  return !first;
}

}  // namespace

bool TKitEditDocument::ReplaceStep(TKitEditFindReplaceState& AState, int ANewStart, bool AFirst) {
  if (!SearchStep(AState, ANewStart, AFirst)) return false;
  TReplaceWatch watch(AState);
  return ReplaceFound(*this, AState, watch, nullptr);
}

TKitEditFindReplaceStatePtr TKitEditDocument::FindPatternFirst(int AOffset, const TKitString& APattern) {
  return FindPatternFirst(AOffset, -1, sdForward, {}, APattern);
}

TKitEditFindReplaceStatePtr TKitEditDocument::FindPatternFirst(int AOffset, const TKitString& APattern,
                                                               TKitEditSearchOptions AOptions) {
  return FindPatternFirst(AOffset, -1, sdForward, AOptions, APattern);
}

TKitEditFindReplaceStatePtr TKitEditDocument::FindPatternFirst(int AOffset, int AMaxCount,
                                                               TKitEditSearchOptions AOptions,
                                                               const TKitString& APattern) {
  return FindPatternFirst(AOffset, AMaxCount, sdForward, AOptions, APattern);
}

TKitEditFindReplaceStatePtr TKitEditDocument::FindPatternFirst(int AOffset, int AMaxCount,
                                                               TKitEditSearchDirection ADirection,
                                                               TKitEditSearchOptions AOptions,
                                                               const TKitString& APattern) {
  TKitEditFindReplaceStatePtr st = CreateSearchState(AOffset, AMaxCount, ADirection, AOptions, APattern);
  if (!SearchStep(*st, -1, true)) st.reset();
  return st;
}

bool TKitEditDocument::FindPatternNext(TKitEditFindReplaceState& AState) { return SearchStep(AState, -1, false); }

bool TKitEditDocument::FindPatternNext(int ANewStart, TKitEditFindReplaceState& AState) {
  return SearchStep(AState, KitClamp(ANewStart, 0, CharsCount()), false);
}

TKitEditFindReplaceStatePtr TKitEditDocument::ReplacePatternFirst(int AOffset, int AMaxCount,
                                                                  TKitEditSearchDirection ADirection,
                                                                  TKitEditSearchOptions AOptions,
                                                                  const TKitString& AReplacement,
                                                                  const TKitString& APattern) {
  return ReplacePatternFirst(AOffset, AMaxCount, ADirection, AOptions, AReplacement, APattern, nullptr);
}

TKitEditFindReplaceStatePtr TKitEditDocument::ReplacePatternFirst(
    int AOffset, int AMaxCount, TKitEditSearchDirection ADirection, TKitEditSearchOptions AOptions,
    const TKitString& AReplacement, const TKitString& APattern, const TKitEditReplaceEvent& AOnReplace) {
  TKitEditFindReplaceStatePtr st = CreateSearchState(AOffset, AMaxCount, ADirection, AOptions, APattern);
  st->Replacement = AReplacement;
  st->OnReplace = AOnReplace;
  if (!ReplaceStep(*st, -1, true)) st.reset();
  return st;
}

bool TKitEditDocument::ReplacePatternNext(TKitEditFindReplaceState& AState) { return ReplaceStep(AState, -1, false); }

bool TKitEditDocument::ReplacePatternNext(int ANewStart, TKitEditFindReplaceState& AState) {
  return ReplaceStep(AState, KitClamp(ANewStart, 0, CharsCount()), false);
}

TKitEditFindReplaceStatePtr TKitEditDocument::ReplacePatternAll(const TKitString& APattern,
                                                                const TKitString& AReplacement) {
  return ReplacePatternAll(0, -1, sdForward, {}, AReplacement, APattern, nullptr);
}

TKitEditFindReplaceStatePtr TKitEditDocument::ReplacePatternAll(int AOffset, int AMaxCount,
                                                                TKitEditSearchDirection ADirection,
                                                                TKitEditSearchOptions AOptions,
                                                                const TKitString& AReplacement,
                                                                const TKitString& APattern) {
  return ReplacePatternAll(AOffset, AMaxCount, ADirection, AOptions, AReplacement, APattern, nullptr);
}

TKitEditFindReplaceStatePtr TKitEditDocument::ReplacePatternAll(
    int AOffset, int AMaxCount, TKitEditSearchDirection ADirection, TKitEditSearchOptions AOptions,
    const TKitString& AReplacement, const TKitString& APattern, const TKitEditReplaceEvent& AOnReplace) {
  TKitEditFindReplaceStatePtr st = CreateSearchState(AOffset, AMaxCount, ADirection, AOptions, APattern);
  st->Replacement = AReplacement;
  st->OnReplace = AOnReplace;
  BeginCompoundEdit(true);
  bool found;
  try {
    found = ReplaceAllMatches(*this, *st);
  } catch (...) {
    EndCompound(true);
    throw;
  }
  EndCompound(true);
  if (!found) st.reset();
  return st;
}

// --- words ---

TKitString TKitEditDocument::WordSeparatorsFor(const TKitString& ASeparators) const {
  if (ASeparators.empty()) return FFullWordSeparators;
  return ASeparators + u" \t\r\n";
}

namespace {

constexpr int kNoLimit = 0x3FFFFFFF;

}  // namespace

int TKitEditDocument::WordStart(int AOffset, int AMaxCount, const TKitString& ASeps, bool ARepeat, bool ABackward) {
  const int m = AMaxCount < 0 ? kNoLimit : AMaxCount;
  if (m == 0 || ASeps.empty()) return -1;
  const int n = CharsCount();
  if (!KitInRange(AOffset, 0, n))
    KitDocError("Invalid offset given for search in document: %d. Valid range: [%d, %d]", AOffset, 0, n);
  const int a = AOffset;
  TKitCharSeq& chars = FStorage;
  const int d = ABackward ? std::min(m, a + 1) : std::min(m, n - a);
  const int e = ABackward ? a - d : a + d;
  // The first non-separator from the offset; at the text's end from the last character.
  int r = -1;
  if (a < n) r = KitSeqScanChars(ASeps, chars, a, ABackward, true, d);
  else if (ABackward && n > 0 && d - 1 > 0) r = KitSeqScanChars(ASeps, chars, a - 1, true, true, d - 1);
  if (r < 0) return -1;
  if (ABackward) {
    const int sep = r - e > 0 ? KitSeqScanChars(ASeps, chars, r, true, false, r - e) : -1;
    // With no separator in reach the word starts where the reach ends: at the text's start,
    // or at the limit when the scan went further than the offset itself.
    int start;
    if (sep >= 0) start = sep + 1;
    else if (d > 1 || e < 0) start = e + 1;
    else return -1;
    // Already at a word's start: the previous word.
    if (start == a && ARepeat) return a > 0 ? WordStart(a - 1, start - e - 1, ASeps, false, true) : -1;
    return start;
  }
  if (r != a) return r;
  const int sep = e - r > 0 ? KitSeqScanChars(ASeps, chars, r, false, false, e - r) : -1;
  if (sep < 0) return -1;
  return e - sep > 0 ? KitSeqScanChars(ASeps, chars, sep, false, true, e - sep) : -1;
}

int TKitEditDocument::WordEnd(int AOffset, int AMaxCount, const TKitString& ASeps, bool ARepeat, bool ABackward) {
  if (AMaxCount == 0 || ASeps.empty()) return -1;
  const int n = CharsCount();
  if (!KitInRange(AOffset, 0, n))
    KitDocError("Invalid offset given for search in document: %d. Valid range: [%d, %d]", AOffset, 0, n);
  const int m = AMaxCount < 0 ? kNoLimit : AMaxCount;
  const int a = AOffset;
  TKitCharSeq& chars = FStorage;
  const int d = ABackward ? std::min(m, a + 1) : std::min(m, n - a);
  const int e = ABackward ? a - d : a + d;
  int r = -1;
  if (a < n) r = KitSeqScanChars(ASeps, chars, a, ABackward, true, d);
  else if (ABackward && n > 0 && d - 1 > 0) r = KitSeqScanChars(ASeps, chars, a - 1, true, true, d - 1);
  if (r < 0) return -1;
  int result;
  if (!ABackward) {
    const int sep = KitSeqScanChars(ASeps, chars, r, false, false, e - r);
    result = sep < 0 ? e - 1 : sep - 1;
  } else if (r == a) {
    const int sep = r - e > 0 ? KitSeqScanChars(ASeps, chars, r, true, false, r - e) : -1;
    if (sep < 0) return -1;
    result = sep - e > 0 ? KitSeqScanChars(ASeps, chars, sep, true, true, sep - e) : -1;
  } else {
    result = r;
  }
  // Already at a word's end: the next (previous) one.
  if (result == a && ARepeat) {
    const int next = ABackward ? a - 1 : a + 1;
    if (next < 0 || next > n || m - 1 <= 0) return -1;
    return WordEnd(next, m == kNoLimit ? -1 : m - 1, ASeps, false, ABackward);
  }
  return result;
}

int TKitEditDocument::FindNextWordStart(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  return WordStart(AOffset, AMaxCount, WordSeparatorsFor(ASeparators), true, false);
}

int TKitEditDocument::FindPrevWordStart(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  return WordStart(AOffset, AMaxCount, WordSeparatorsFor(ASeparators), true, true);
}

int TKitEditDocument::FindNextWordEnd(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  return WordEnd(AOffset, AMaxCount, WordSeparatorsFor(ASeparators), true, false);
}

int TKitEditDocument::FindPrevWordEnd(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  return WordEnd(AOffset, AMaxCount, WordSeparatorsFor(ASeparators), true, true);
}

namespace {

// The word from AStart to the first separator after it (the text's end when none).
TKitSegment WordFrom(TKitCharSeq& AChars, int AStart, const TKitString& ASeps) {
  if (AStart < 0) return {};
  const int sep = KitSeqFindFirstOf(ASeps, AChars, AStart);
  return KitMakeSegment(AStart, (sep < 0 ? AChars.Count() : sep) - AStart, &AChars);
}

}  // namespace

TKitSegment TKitEditDocument::FindNearWord(int AOffset, int AMaxCount, const TKitString& ASeparators,
                                           bool ABackward) {
  const TKitString seps = WordSeparatorsFor(ASeparators);
  return WordFrom(FStorage, WordStart(AOffset, AMaxCount, seps, false, ABackward), seps);
}

TKitSegment TKitEditDocument::FindNextWord(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  const TKitString seps = WordSeparatorsFor(ASeparators);
  return WordFrom(FStorage, WordStart(AOffset, AMaxCount, seps, true, false), seps);
}

TKitSegment TKitEditDocument::FindPrevWord(int AOffset, int AMaxCount, const TKitString& ASeparators) {
  const TKitString seps = WordSeparatorsFor(ASeparators);
  return WordFrom(FStorage, WordStart(AOffset, AMaxCount, seps, true, true), seps);
}

}  // namespace zv
