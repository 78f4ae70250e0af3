#include "kit/editor/line_manager.h"

#include <algorithm>

#include "kit/editor/doc_errors.h"

namespace zv {

TLineManager::TLineManager(TKitCharSeq& AChars) : FChars(&AChars) { Refresh(); }

void TLineManager::CheckLine(int ALine) const {
  if (ALine < 0 || ALine > FCount - 1)
    KitDocError("Invalid line index: %d. Valid range: [%d, %d]", ALine, 0, FCount - 1);
}

int TLineManager::StartOf(int ALine) const {
  if (ALine == 0) return 0;
  const uint32_t e = Entry(ALine - 1);
  return static_cast<int>(e & EndMask) + ((e & PairBit) ? 2 : 1);
}

TKitSegment TLineManager::GetAt(int AIdx) {
  CheckLine(AIdx);
  const int start = StartOf(AIdx);
  return {start, End(AIdx) - start, FChars};
}

int TLineManager::GetLineStart(int AIdx) {
  CheckLine(AIdx);
  return StartOf(AIdx);
}

int TLineManager::GetLineEnd(int AIdx) {
  CheckLine(AIdx);
  return End(AIdx);
}

int TLineManager::Find(int AOffset) const {
  int lo = 0;
  int hi = FCount - 1;
  // First the stretch of lines whose entries lie together, on one side of the gap and of
  // the step, where the last edits were; then from the side of the step, the last edit, or
  // else of the gap, as the lines looked for are most often near them, in steps that double;
  // last a plain search.
  int side = 0;  // 1: up from lo, -1: down from hi
  const auto narrow = [&](int ACut) {
    if (ACut <= lo || ACut > hi) return;
    const bool after = End(ACut - 1) < AOffset;
    if (after) lo = ACut;
    else hi = ACut - 1;
    if (side == 0 || ACut == FStepLine) side = after ? 1 : -1;
  };
  narrow(std::min(FGap, FStepLine));
  if (FGap != FStepLine) narrow(std::max(FGap, FStepLine));
  const uint32_t* ends = FEnds.data() + (lo >= FGap ? FGapSize : 0);
  const uint32_t step = lo >= FStepLine ? FStepLength : 0u;
  const auto before = [&](int ALine) { return static_cast<int>((ends[ALine] + step) & EndMask) < AOffset; };
  for (int d = 1; side > 0 && lo < hi; d *= 2) {
    const int probe = std::min(hi, lo + d) - 1;
    if (!before(probe)) {
      hi = probe;
      break;
    }
    lo = probe + 1;
  }
  for (int d = 1; side < 0 && lo < hi; d *= 2) {
    const int probe = std::max(lo, hi - d);
    if (before(probe)) {
      lo = probe + 1;
      break;
    }
    hi = probe;
  }
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (before(mid)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

int TLineManager::GetLineByOffset(int AOffset) {
  KitCheckInsertIndex(AOffset, FChars->Count());
  return Find(AOffset);
}

bool TLineManager::GetLineEndKind(int ALine, TKitLineSeparator& AKind) {
  CheckLine(ALine);
  if (ALine == FCount - 1) return false;
  const uint32_t e = Entry(ALine);
  if (e & PairBit)
    AKind = lsCRLF;
  else
    AKind = FChars->GetChar(static_cast<int>(e & EndMask)) == KitCR ? lsCR : lsLF;
  return true;
}

void TLineManager::Reserve(int ALines) {
  const int cap = KitGrowCapacity(ALines, static_cast<int>(FEnds.size()));
  if (cap < 0) return;
  // The gap takes what the entries leave.
  std::vector<uint32_t> ends(static_cast<size_t>(cap));
  const int gapSize = cap - FCount;
  std::copy(FEnds.begin(), FEnds.begin() + FGap, ends.begin());
  std::copy(FEnds.begin() + FGap + FGapSize, FEnds.begin() + FCount + FGapSize, ends.begin() + FGap + gapSize);
  FEnds = std::move(ends);
  FGapSize = gapSize;
}

void TLineManager::MoveGap(int ALine) {
  uint32_t* ends = FEnds.data();
  if (ALine < FGap) std::copy_backward(ends + ALine, ends + FGap, ends + FGap + FGapSize);
  else std::copy(ends + FGap + FGapSize, ends + ALine + FGapSize, ends + FGap);
  FGap = ALine;
}

inline void TLineManager::AddTo(int AFrom, int ATo, uint32_t ADelta) {
  uint32_t* ends = FEnds.data();
  const int gap = std::clamp(FGap, AFrom, std::max(AFrom, ATo));
  for (int i = AFrom; i < gap; ++i) ends[i] += ADelta;
  for (int i = gap + FGapSize; i < ATo + FGapSize; ++i) ends[i] += ADelta;
}

void TLineManager::MoveStep(int ALine) {
  if (FStepLength != 0 && ALine != FStepLine) {
    if (ALine > FStepLine) {
      AddTo(FStepLine, ALine, FStepLength);
    } else if (FStepLine - ALine > FCount - FStepLine) {
      // Closer to settle the shift to the end than to carry it back.
      AddTo(FStepLine, FCount, FStepLength);
      FStepLength = 0;
    } else {
      AddTo(ALine, FStepLine, 0u - FStepLength);
    }
  }
  FStepLine = ALine;
}

void TLineManager::AddFrom(int ALine, int ADelta) {
  if (ALine >= FCount) return;
  MoveStep(ALine);
  FStepLength += static_cast<uint32_t>(ADelta);
}

void TLineManager::Refresh() {
  FCount = 1;
  FEnds.assign(1, 0);
  FStepLine = 1;
  FStepLength = 0;
  FGap = 1;
  FGapSize = 0;
  ContentInserted(0, FChars->Count());
}

TKitLinesChange TLineManager::ContentInserted(int AStart, int ALength) {
  // Offsets before AStart did not move, so the old entries still find the line.
  const int a = Find(AStart);
  TKitLinesChange result{a, 0};
  if (ALength == 0) return result;
  TKitCharSeq& chars = *FChars;
  int p = AStart;
  const int end = AStart + ALength;
  if (AStart > 0 && chars.GetChar(AStart) == KitLF && chars.GetChar(AStart - 1) == KitCR) {
    // The inserted LF completes the single CR that ends line a - 1.
    ZV_ASSERT(a > 0 && End(a - 1) == AStart - 1 && (Entry(a - 1) & PairBit) == 0);
    Slot(a - 1) += PairBit;
    p = AStart + 1;
  }
  // One pass over the new text; the entries wait in a buffer kept between calls.
  std::vector<uint32_t>& found = FScratch;
  found.clear();
  // Window by window: a whole file is scanned here when it is loaded.
  for (int i = p; i < end;) {
    const char16_t* const window = chars.WindowFrom(i);
    const int from = i, stop = std::min(end, chars.BufferEnd());
    for (; i < stop; ++i) {
      const char16_t c = window[i - from];
      if (c > KitCR) continue;
      if (c == KitCR) {
        // The LF of a pair may lie behind the window: then the window moves, and the scan
        // goes on from a new one.
        if (i + 1 < end && (i + 1 < stop ? window[i + 1 - from] : chars.GetChar(i + 1)) == KitLF) {
          found.push_back(static_cast<uint32_t>(i) | PairBit);
          ++i;
        } else {
          found.push_back(static_cast<uint32_t>(i));
        }
      } else if (c == KitLF) {
        found.push_back(static_cast<uint32_t>(i));
      }
    }
  }
  const int breaks = static_cast<int>(found.size());
  if (breaks > 0) {
    MoveStep(a);
    MoveGap(a);
    if (FGapSize < breaks) Reserve(FCount + breaks);
    // The new entries are exact, in the gap; the ones after them keep their pending shift.
    std::copy(found.begin(), found.end(), FEnds.begin() + a);
    FGap = FStepLine = a + breaks;
    FGapSize -= breaks;
    FCount += breaks;
  }
  if (found.capacity() > 4096) found = std::vector<uint32_t>();
  // The old entry of line a and every later one move with the text.
  AddFrom(a + breaks, ALength);
  result.Count = breaks;
  return result;
}

TKitLinesChange TLineManager::ContentDeleting(int AStart, int ALength) {
  TKitLinesChange result{0, 0};
  if (ALength == 0) return result;
  const int a = Find(AStart);
  const int b = Find(AStart + ALength);
  ZV_ASSERT(b < FCount);
  const int d = b - a;
  if (d > 0) {
    MoveStep(b);
    // The entries of lines a to b - 1 join the gap; the ones after them keep their pending
    // shift.
    MoveGap(b);
    FGap = FStepLine = a;
    FGapSize += d;
    FCount -= d;
    Reserve(FCount);
  }
  // Line a now ends where line b ended.
  AddFrom(a, -ALength);
  result.FirstLine = a;
  result.Count = d + 1;
  return result;
}

}  // namespace zv
