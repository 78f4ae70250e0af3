/*
 * Gives every text a uniform indexed read of UTF-16 units through a sliding window, and works on
 * runs of those units. GetChar reads from a window of FBufferSize units and calls AssureIdx when
 * an index falls outside it. AssureIdx then asks the subclass's FillBuffer to copy that range in.
 * Segments name a run as (Start, Count, Source), and the search, scan and hash functions all read
 * their characters through GetChar. Any change to a subclass's text must be followed by
 * InvalidateBuffer, or reads keep returning the old window.
 */
#include "kit/editor/char_seq.h"

#include <algorithm>
#include <cstring>

#include "foundation/errors.h"
#include "kit/text/hash_table.h"
#include "kit/text/unicode.h"

namespace zv {

// Reallocates when the array is too small or more than four times larger than needed. For example,
// Need 10 with Current 0 or 50 gives 16, while Current 20 gives -1 and the array stays as it is.
int KitGrowCapacity(int Need, int Current) {
  if (Current < Need || static_cast<int64_t>(Current) > 4 * static_cast<int64_t>(Need))
    return static_cast<int>((static_cast<int64_t>(Need) + 1) * 3 / 2);
  return -1;
}

TKitCharSeq::TKitCharSeq(int ABufferSize) : FBufferSize(ABufferSize) {}

void TKitCharSeq::AssureIdx(int AIdx) {
  if (FBufferStart <= AIdx && AIdx < FBufferEnd) return;
  ZV_ASSERT(AIdx >= 0 && AIdx < FCount);
  // An index below the window puts the window so that it ends FBoundGap + 1 past the index, ready
  // for a backward walk. Any other index, including any on a never-filled window, starts the
  // window FBoundGap before it. For example, with 256 units over a text of 1000, index 500 read
  // forward gives [495, 751).
  if (AIdx < FBufferEnd) {
    FBufferEnd = AIdx + FBoundGap + 1;
    FBufferStart = FBufferEnd - FBufferSize;
  } else {
    FBufferStart = AIdx - FBoundGap;
    FBufferEnd = FBufferStart + FBufferSize;
  }
  // Near either end of the text the window is pinned to that end and keeps its full size where the
  // text is long enough. For example, index 100 read backward gives [-150, 106), which becomes [0,
  // 256).
  if (FBufferStart < 0) {
    FBufferStart = 0;
    FBufferEnd = std::min(FBufferSize, FCount);
  }
  if (FBufferEnd > FCount) {
    FBufferEnd = FCount;
    FBufferStart = std::max(0, FCount - FBufferSize);
  }
  // The buffer is allocated on the first fill, not in the constructor.
  if (FBuffer.size() < static_cast<size_t>(FBufferSize)) FBuffer.resize(static_cast<size_t>(FBufferSize));
  FillBuffer(FBufferStart, FBufferEnd);
}

// --- TKitSeqFromString ---

TKitSeqFromString::TKitSeqFromString(const TKitString& AStr) : TKitCharSeq(256) { Reset(AStr); }

void TKitSeqFromString::Grow() {
  // Grow can also shrink FArr when it holds more than four times FCount.
  const int cap = KitGrowCapacity(FCount, static_cast<int>(FArr.size()));
  if (cap >= 0) FArr.resize(static_cast<size_t>(cap));
}

void TKitSeqFromString::Reset(const TKitString& AStr) {
  FCount = static_cast<int>(AStr.size());
  Grow();
  // This copy relies on Grow having left FArr at least FCount long.
  std::copy(AStr.begin(), AStr.end(), FArr.begin());
  InvalidateBuffer();
}

void TKitSeqFromString::Reset(char16_t AChar, int ACount) {
  FCount = std::max(0, ACount);
  Grow();
  std::fill_n(FArr.begin(), FCount, AChar);
  InvalidateBuffer();
}

void TKitSeqFromString::FillBuffer(int AStart, int AEnd) {
  std::copy(FArr.begin() + AStart, FArr.begin() + AEnd, FBuffer.begin());
}

// --- segments ---

TKitSegment KitMakeSegment(int Start, int Count, TKitCharSeq* Source) { return {Start, Count, Source}; }

void KitClearSegment(TKitSegment& Seg) { Seg = TKitSegment{}; }

// A default-constructed segment counts as null, since its Start is -1.
bool KitIsNullSegment(const TKitSegment& Seg) { return Seg.Start < 0 || Seg.Source == nullptr; }

bool KitIsValidSegment(const TKitSegment& Seg) {
  if (Seg.Source == nullptr || Seg.Count < 0) return false;
  const int64_t n = Seg.Source->Count();
  const int64_t end = static_cast<int64_t>(Seg.Start) + Seg.Count;
  if (end < 0 || end > n) return false;
  // A source with no characters accepts only segments whose end lies at 0.
  return n == 0 || KitInRange<int64_t>(Seg.Start, 0, n);
}

TKitSegment KitWholeSegment(TKitCharSeq& Seq) { return {0, Seq.Count(), &Seq}; }

TKitString KitSegmentToStr(const TKitSegment& Seg) {
  TKitString s(static_cast<size_t>(std::max(0, Seg.Count)), u'\0');
  for (int i = 0; i < Seg.Count; ++i) s[static_cast<size_t>(i)] = KitSegmentChar(Seg, i);
  return s;
}

TKitString KitSeqToStr(TKitCharSeq& Seq) { return KitSegmentToStr(KitWholeSegment(Seq)); }

void KitSegmentToCharArray(const TKitSegment& Seg, TKitCharArray& Arr, int Index) {
  if (Index < 0 || static_cast<int64_t>(Index) + Seg.Count > static_cast<int64_t>(Arr.size()))
    throw EInvalidArgument(Format("Index out of bounds: %d", Index));
  for (int i = 0; i < Seg.Count; ++i) Arr[static_cast<size_t>(Index + i)] = KitSegmentChar(Seg, i);
}

void KitSegmentToBuffer(const TKitSegment& Seg, char16_t* Buffer) {
  if (!KitIsValidSegment(Seg)) throw EInvalidArgument("Bad segment passed to function");
  for (int i = 0; i < Seg.Count; ++i) Buffer[i] = KitSegmentChar(Seg, i);
  // The terminating 0 goes at Buffer[Count], so Buffer needs Count + 1 units.
  Buffer[Seg.Count] = 0;
}

TKitSegment KitSegmentFromStr(const TKitString& S) {
  return {0, static_cast<int>(S.size()), new TKitSeqFromString(S)};
}

void KitFreeSegment(TKitSegment& Seg) {
  // Deletes the source, so use this only on segments whose sequence the caller owns, such as those
  // from KitSegmentFromStr.
  delete Seg.Source;
  KitClearSegment(Seg);
}

// --- TSpacedSeq ---

TSpacedSeq::TSpacedSeq() : TKitCharSeq(256) { Reset(TKitSegment{}, -1, -1); }

void TSpacedSeq::Reset(const TKitSegment& ASeg, int ASpacesBefore, int ASpacesAfter) {
  FSeg = ASeg;
  FSpacesBefore = ASpacesBefore;
  FSpacesAfter = ASpacesAfter;
  FCount = ASeg.Count + ASpacesBefore + ASpacesAfter;
  InvalidateBuffer();
}

void TSpacedSeq::FillBuffer(int AStart, int AEnd) {
  for (int i = AStart; i < AEnd; ++i) {
    // Positions before and after the segment read as spaces. For example, 2 spaces before, "ab"
    // and 1 after give "  ab " with FCount 5.
    const int k = i - FSpacesBefore;
    FBuffer[static_cast<size_t>(i - AStart)] = (k >= 0 && k < FSeg.Count) ? KitSegmentChar(FSeg, k) : u' ';
  }
}

// --- search and scan ---

namespace {

[[noreturn]] void BadIndex(int Index) { throw EInvalidArgument(Format("Index out of bounds: %d", Index)); }
[[noreturn]] void BadCount() { throw EInvalidArgument("Invalid Count value"); }

inline char16_t Fold(char16_t C, bool IgnoreCase) { return IgnoreCase ? KitLowerChar(C) : C; }

}  // namespace

int KitSeqFindEx(const TKitString& Pattern, TKitCharSeq& Seq, int Start, int Count, bool IgnoreCase) {
  const int n = Seq.Count();
  if (!KitInRange(Start, 0, n)) BadIndex(Start);
  if (Count != -1 && !KitInRange(Count, 0, n - Start)) BadCount();
  // A Count of -1 searches to the text's end, and a match must end by end. For example, "ab" in
  // "xxab" from 0 tries i = 0 to 2 and answers 2.
  const int end = Count == -1 ? n : Start + Count;
  const int len = static_cast<int>(Pattern.size());
  if (end == 0 || len == 0) return -1;
  TKitString pat = Pattern;
  if (IgnoreCase)
    for (char16_t& c : pat) c = KitLowerChar(c);
  const char16_t first = pat[0];
  for (int i = Start; i <= end - len; ++i) {
    if (Fold(Seq.GetChar(i), IgnoreCase) != first) continue;
    int k = 1;
    while (k < len && Fold(Seq.GetChar(i + k), IgnoreCase) == pat[static_cast<size_t>(k)]) ++k;
    if (k == len) return i;
  }
  return -1;
}

int KitSeqFindBackEx(const TKitString& Pattern, TKitCharSeq& Seq, int Start, int Count, bool IgnoreCase) {
  const int n = Seq.Count();
  if (!KitInRange(Start, -1, n - 1)) BadIndex(Start);
  // Start is where the match's last unit may lie at most, and Count is how far back that last unit
  // may go. A Count of -1 goes all the way to index 0.
  if (Count != -1 && !KitInRange(Count, 0, Start)) BadCount();
  const int len = static_cast<int>(Pattern.size());
  if (n == 0 || len == 0) return -1;
  if (Count == -1) Count = Start;
  TKitString pat = Pattern;
  if (IgnoreCase)
    for (char16_t& c : pat) c = KitLowerChar(c);
  const char16_t last = pat[static_cast<size_t>(len - 1)];
  for (int i = Start; i >= len - 1 && Start - i <= Count; --i) {
    if (Fold(Seq.GetChar(i), IgnoreCase) != last) continue;
    int k = 1;
    while (k < len && Fold(Seq.GetChar(i - k), IgnoreCase) == pat[static_cast<size_t>(len - 1 - k)]) ++k;
    // The comparison runs from the last unit backward. For example, "ab" in "abxab" from Start 4
    // matches 'b' at 4 and 'a' at 3, and answers 3.
    if (k == len) return i - len + 1;
  }
  return -1;
}

bool KitSplitsSurrogatePair(TKitCharSeq& Seq, int AOffset) {
  if (AOffset <= 0 || AOffset >= Seq.Count()) return false;
  const char16_t low = Seq.GetChar(AOffset);
  if (low < 0xDC00 || low > 0xDFFF) return false;
  const char16_t high = Seq.GetChar(AOffset - 1);
  return high >= 0xD800 && high <= 0xDBFF;
}

int KitSeqScanChars(const TKitString& Chars, TKitCharSeq& Seq, int Start, bool Backward, bool NotInSet,
                    int Count) {
  const int n = Seq.Count();
  if (!KitInRange(Start, 0, n)) BadIndex(Start);
  // A backward scan includes Start itself, so it may cover up to Start + 1 units.
  if (Count != -1 && !KitInRange(Count, 0, Backward ? Start + 1 : n - Start)) BadCount();
  if (Chars.empty()) return -1;
  const int step = Backward ? -1 : 1;
  const int end = Count == -1 ? (Backward ? -1 : n) : Start + step * Count;
  for (int i = Start; i != end; i += step) {
    const bool in = Chars.find(Seq.GetChar(i)) != TKitString::npos;
    // Answers the first unit in the set, or with NotInSet the first unit outside it. An empty set
    // answers -1 in either mode.
    if (in != NotInSet) return i;
  }
  return -1;
}

// --- hashes ---

// The same mix as the library's hash tables use for integer keys.
uint32_t KitSedIntHash(uint32_t X) { return TKitHashTable::IntHash(X); }

namespace {

inline uint32_t HashStep(uint32_t h, char16_t C, bool IgnoreCase) {
  const uint32_t c = IgnoreCase ? KitUpperChar(C) : C;
  // Masking before the shift only drops bits that the 32-bit product loses anyway, so each step is
  // h * 31 + c. For example, "ab" gives 97, then 97 * 31 + 98 = 3105.
  return (h & 0x7FFFFFFu) * 32u - h + c;
}

}  // namespace

uint32_t KitStrHash(const TKitString& S, int Index, int Count, bool IgnoreCase) {
  uint32_t h = 0;
  // S.at throws when Index - 1 + Count runs past the string.
  for (int i = 0; i < Count; ++i) h = HashStep(h, S.at(static_cast<size_t>(Index - 1 + i)), IgnoreCase);
  return h;
}

uint32_t KitSeqHash(TKitCharSeq& Seq, int First, int Count, bool IgnoreCase) {
  uint32_t h = 0;
  // Uses the same step as KitStrHash, so a run of the text and a string of equal characters hash
  // alike.
  for (int i = 0; i < Count; ++i) h = HashStep(h, Seq.GetChar(First + i), IgnoreCase);
  return h;
}

}  // namespace zv
