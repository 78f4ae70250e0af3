/*
 * Keeps each collection's markers in a vector sorted by position, with markers at one position in
 * creation order, and moves them as the document inserts and deletes text. Queries turn offset or
 * line ranges into index ranges by binary search, then return copied slices. Changes that announce
 * themselves run inside BeginChange/EndChange, which nest through a counter. Line-bound
 * collections ask the document's line manager which markers stay with a line, move, or are
 * removed. SetAside, Shift and EndAside let the document rewrite text in several edits, yet leave
 * the markers where one deletion and one insertion would.
 */
#include "kit/editor/markers.h"

#include <algorithm>

#include "kit/editor/edit_document.h"

namespace zv {

// --- TMark ---

TMark::TMark(TMarkCollection* AParent, int APos) : FPos(APos), FParent(AParent) {}

// FValid is cleared only by Release, when the marker leaves its collection.
void TMark::CheckValid() const {
  if (!FValid) KitDocError("Can't get/set attributes for invalid marker. Mark.Valid=false.");
}

int TMark::get_Pos() {
  CheckValid();
  return FPos;
}

int TMark::get_Line() {
  CheckValid();
  // FLine is a cache; -1 means unknown. Edits either adjust it by whole lines or reset it to -1.
  if (FLine < 0) FLine = FParent->Doc().GetLineByOffset(FPos);
  return FLine;
}

int TMark::get_Column() {
  // Computed from the line each time: a column cached across edits would go stale when
  // text is inserted earlier on the same line.
  const int line = get_Line();
  return FPos - FParent->Doc().FLineManager.GetLineStart(line);
}

TKitString TMark::get_Name() {
  CheckValid();
  return FName;
}

IKitMarkersPtr TMark::get_Collection() { return FCollection.lock(); }

template <class F>
void TMark::ChangeSettings(bool ANotifyFirst, F AAssign) {
  // The bracket opens first: a refusal (markers locked) leaves the marker as it was.
  FParent->BeginChange();
  try {
    // The name is assigned before the notification, so handlers see the new name. Data and kind
    // are assigned after it, so handlers still see the old value.
    if (!ANotifyFirst) AAssign();
    if (FParent->FProduceEvents)
      FParent->Doc().NotifyMarkSettingsChanged(FParent->shared_from_this(), shared_from_this());
    if (ANotifyFirst) AAssign();
  } catch (...) {
    FParent->EndChange();
    throw;
  }
  FParent->EndChange();
}

void TMark::set_Name(const TKitString& AName) {
  CheckValid();
  if (AName != FName) ChangeSettings(false, [&] { FName = AName; });
}

void TMark::set_Data(void* AData) {
  CheckValid();
  if (AData != FData) ChangeSettings(true, [&] { FData = AData; });
}

void TMark::SetKind(int AKind) {
  CheckValid();
  if (AKind != FKind) ChangeSettings(true, [&] { FKind = AKind; });
}

void TMark::NotifyDataChanged() {
  CheckValid();
  // The assignment is empty: this sends only the notification, for data the caller changed itself.
  ChangeSettings(true, [] {});
}

void TMark::DeleteFromCollection() {
  CheckValid();
  FParent->DeleteMark(shared_from_this());
}

// --- TMarkCollection ---

TMarkCollection::TMarkCollection(TMarkManager* AParent, bool ALineBound, bool AKeepMarks, bool AProduceEvents)
    : FProduceEvents(AProduceEvents), FLineBound(ALineBound), FKeepMarks(AKeepMarks), FParent(AParent) {}

TMarkCollection::~TMarkCollection() {
  // Runs without events: shared_from_this, which the notifications need, no longer works once
  // destruction has begun.
  if (!FDisposed) Dispose(false);
}

TKitEditDocument& TMarkCollection::Doc() const { return *FParent->Doc(); }

void TMarkCollection::CheckNotDisposed() const {
  if (FDisposed) KitDocError("This markers collection was deleted from Document. Can't use it.");
}

void TMarkCollection::BeginChange() {
  // Only the outermost bracket reaches the document. For example, two nested brackets give one
  // BeginMarkChange, and EndMarkChange comes when the count drops back to 0.
  if (FEventLock == 0 && FProduceEvents) Doc().BeginMarkChange();
  ++FEventLock;
}

void TMarkCollection::EndChange() {
  --FEventLock;
  if (FEventLock == 0 && FProduceEvents) Doc().EndMarkChange();
}

// Index of the first marker with FPos > X. With positions [3,5,5,8], FirstAfter(5) is 3.
int TMarkCollection::FirstAfter(int64_t X) const {
  auto it = std::upper_bound(FMarks.begin(), FMarks.end(), X,
                             [](int64_t x, const std::shared_ptr<TMark>& m) { return x < m->FPos; });
  return static_cast<int>(it - FMarks.begin());
}

// Index of the last marker with FPos < X, or -1 if there is none. With [3,5,5,8], LastBefore(5) is
// 0.
int TMarkCollection::LastBefore(int64_t X) const {
  auto it = std::lower_bound(FMarks.begin(), FMarks.end(), X,
                             [](const std::shared_ptr<TMark>& m, int64_t x) { return m->FPos < x; });
  return static_cast<int>(it - FMarks.begin()) - 1;
}

// Markers with AStart <= FPos <= AStart + ACount - 1, computed in 64 bits. With [3,5,5,8],
// RangeOf(5,1) is [1,3). The max keeps a zero or negative count empty rather than reversed.
TMarkCollection::TRange TMarkCollection::RangeOf(int64_t AStart, int64_t ACount) const {
  const int lo = LastBefore(AStart) + 1;
  return {lo, std::max(lo, FirstAfter(AStart + ACount - 1))};
}

TMarkCollection::TRange TMarkCollection::LinesRange(int AStartLine, int ACount) {
  TLineManager& lines = Doc().FLineManager;
  lines.CheckLine(AStartLine);
  const int lastLine = AStartLine + ACount - 1;
  lines.CheckLine(lastLine);
  // Both ends are checked, so a range that runs past the last line fails.
  const int start = lines.GetLineStart(AStartLine);
  // A marker at a line's break position belongs to that line.
  return RangeOf(start, static_cast<int64_t>(lines.GetLineEnd(lastLine)) - start + 1);
}

TKitMarkArray TMarkCollection::Slice(TRange R) const {
  // Copies the shared pointers, so callers keep a snapshot that later edits to FMarks don't touch.
  return TKitMarkArray(FMarks.begin() + R.Lo, FMarks.begin() + R.Hi);
}

void TMarkCollection::Release(TMark& AMark) { AMark.FValid = false; }

void TMarkCollection::Remove(TRange R) {
  // Sends no events. Markers are released before they are erased, so any outside holder sees Valid
  // false.
  for (int i = R.Lo; i < R.Hi; ++i) Release(*FMarks[static_cast<size_t>(i)]);
  FMarks.erase(FMarks.begin() + R.Lo, FMarks.begin() + R.Hi);
  Shrink();
}

void TMarkCollection::Shrink() {
  const int cap = KitGrowCapacity(static_cast<int>(FMarks.size()), static_cast<int>(FMarks.capacity()));
  // Gives memory back only when KitGrowCapacity answers a capacity below the current one.
  if (cap >= 0 && static_cast<size_t>(cap) < FMarks.capacity()) FMarks.shrink_to_fit();
}

void TMarkCollection::RemoveWithEvents(TRange R) {
  if (R.Lo >= R.Hi) return;
  const TKitMarkArray gone = Slice(R);
  BeginChange();
  try {
    // The notification comes before the release, so handlers still see the markers as valid.
    if (FProduceEvents) Doc().NotifyMarksDeleting(shared_from_this(), gone);
    // A handler may have changed the collection meanwhile: the announced markers that
    // are still valid are still in it, wherever they now are.
    for (const IKitMarkPtr& m : gone) Release(*TMark::GetImpl(m));
    // Erases by validity, not by the old indices, which a handler may have shifted.
    std::erase_if(FMarks, [](const std::shared_ptr<TMark>& m) { return !m->FValid; });
    Shrink();
  } catch (...) {
    EndChange();
    throw;
  }
  EndChange();
}

TKitMarkArray TMarkCollection::GetMarksBySegment(int AStart, int ACount) {
  CheckNotDisposed();
  if (ACount <= 0) return {};
  return Slice(RangeOf(AStart, ACount));
}

int TMarkCollection::GetMarksCountByLines(int AStartLine, int ACount) {
  CheckNotDisposed();
  const TRange r = LinesRange(AStartLine, ACount);
  return r.Hi - r.Lo;
}

TKitMarkArray TMarkCollection::GetMarksByLines(int AStartLine, int ACount) {
  CheckNotDisposed();
  return Slice(LinesRange(AStartLine, ACount));
}

IKitMarkPtr TMarkCollection::GetLastLineMark(int ALine) {
  CheckNotDisposed();
  const TRange r = LinesRange(ALine, 1);
  return r.Hi > r.Lo ? FMarks[static_cast<size_t>(r.Hi - 1)] : nullptr;
}

IKitMarkPtr TMarkCollection::CreateMark(int APos) {
  CheckNotDisposed();
  KitCheckInsertIndex(APos, Doc().CharsCount());
  BeginChange();
  std::shared_ptr<TMark> mark;
  try {
    mark = std::make_shared<TMark>(this, APos);
    mark->FCollection = shared_from_this();
    // Goes after the markers already at APos, which keeps creation order within a position.
    FMarks.insert(FMarks.begin() + FirstAfter(APos), mark);
    if (FProduceEvents) Doc().NotifyMarkCreated(shared_from_this(), mark);
  } catch (...) {
    EndChange();
    throw;
  }
  EndChange();
  return mark;
}

IKitMarkPtr TMarkCollection::CreateLineMark(int ALine) {
  CheckNotDisposed();
  return CreateMark(Doc().FLineManager.GetLineStart(ALine));
}

IKitMarkPtr TMarkCollection::CreateLineColumnMark(int ALine, int AColumn) {
  CheckNotDisposed();
  const TKitSegment line = Doc().FLineManager.GetAt(ALine);
  if (AColumn < 0 || AColumn > line.Count - 1)
    KitDocError("Invalid line column: %d. Valid range: [0, %d]", AColumn, line.Count - 1);
  return CreateMark(line.Start + AColumn);
}

void TMarkCollection::DeleteMark(const IKitMarkPtr& AMark) {
  CheckNotDisposed();
  TMark* impl = TMark::GetImpl(AMark);
  // A foreign interface reference or a released marker is refused.
  if (impl == nullptr || !impl->FValid) KitDocError("Can't delete marker with Valid=false");
  // Markers at one position keep their creation order; find this one among them.
  const TRange r = RangeOf(impl->FPos, 1);
  int i = r.Lo;
  while (i < r.Hi && FMarks[static_cast<size_t>(i)].get() != impl) ++i;
  ZV_ASSERT(i < r.Hi);
  RemoveWithEvents({i, i + 1});
}

void TMarkCollection::DeleteMarksAtLine(int ALine) {
  CheckNotDisposed();
  RemoveWithEvents(LinesRange(ALine, 1));
}

void TMarkCollection::DeleteLastMarkAtLine(int ALine) {
  CheckNotDisposed();
  const TRange r = LinesRange(ALine, 1);
  // The last one is the highest position, and the newest among equals.
  if (r.Hi > r.Lo) RemoveWithEvents({r.Hi - 1, r.Hi});
}

void TMarkCollection::Clear() {
  CheckNotDisposed();
  RemoveWithEvents({0, static_cast<int>(FMarks.size())});
}

void TMarkCollection::ClearSilently() { Remove({0, static_cast<int>(FMarks.size())}); }

int TMarkCollection::get_Count() {
  CheckNotDisposed();
  return static_cast<int>(FMarks.size());
}

IKitMarkPtr TMarkCollection::Marks(int AIndex) {
  CheckNotDisposed();
  if (AIndex < 0 || AIndex >= static_cast<int>(FMarks.size()))
    KitDocError("Invalid marker index: %d. Valid range: [%d, %d]", AIndex, 0, static_cast<int>(FMarks.size()) - 1);
  return FMarks[static_cast<size_t>(AIndex)];
}

IKitMarkPtr TMarkCollection::FindMarkByName(const TKitString& AName) {
  CheckNotDisposed();
  for (const auto& m : FMarks)
    if (m->FName == AName) return m;
  return nullptr;
}

IKitMarkPtr TMarkCollection::Enum(TRange R, void* AData, const TKitMarkEnumerator& AEnumerator) {
  // The enumerator may change the collection; walk over the markers as they were.
  const TKitMarkArray marks = Slice(R);
  for (const IKitMarkPtr& m : marks) {
    bool stop = false;
    AEnumerator(m, AData, stop);
    if (stop) return m;
  }
  return nullptr;
}

IKitMarkPtr TMarkCollection::EnumMarkers(void* AData, const TKitMarkEnumerator& AEnumerator) {
  CheckNotDisposed();
  return Enum({0, static_cast<int>(FMarks.size())}, AData, AEnumerator);
}

IKitMarkPtr TMarkCollection::EnumMarkersByLines(int AStartLine, int ACount, void* AData,
                                                const TKitMarkEnumerator& AEnumerator) {
  CheckNotDisposed();
  // An empty collection or zero count answers none before the line checks, so bad lines don't fail
  // then.
  if (FMarks.empty() || ACount == 0) return nullptr;
  return Enum(LinesRange(AStartLine, ACount), AData, AEnumerator);
}

IKitMarkPtr TMarkCollection::EnumMarkersByOffset(int AStartOffset, int ACount, void* AData,
                                                 const TKitMarkEnumerator& AEnumerator) {
  CheckNotDisposed();
  if (FMarks.empty() || ACount <= 0) return nullptr;
  return Enum(RangeOf(AStartOffset, ACount), AData, AEnumerator);
}

// For line-bound markers, say a line starts at 10. Inserting "x\n" there makes after = 12, which
// is the start of a line, so markers at 10 move with the text. Inserting "x" makes after = 11, not
// a line start, so they stay.
bool TMarkCollection::MovesAtInsertion(int AStart, int ACount) {
  if (!FLineBound) return true;
  // Line markers stay with the line unless the inserted text ends with a line break.
  TLineManager& lines = Doc().FLineManager;
  const int after = AStart + ACount;
  return lines.GetLineStart(lines.GetLineByOffset(after)) == after;
}

void TMarkCollection::ContentInserted(int AStart, int ACount, int ALinesAdded) {
  if (FMarks.empty() || ACount == 0) return;
  // Markers before AStart don't move. Markers at AStart are skipped when the insertion leaves
  // them.
  int i = LastBefore(AStart) + 1;
  const int n = static_cast<int>(FMarks.size());
  if (i < n && FMarks[static_cast<size_t>(i)]->FPos == AStart && !MovesAtInsertion(AStart, ACount))
    while (i < n && FMarks[static_cast<size_t>(i)]->FPos == AStart) ++i;
  for (; i < n; ++i) {
    TMark& m = *FMarks[static_cast<size_t>(i)];
    m.FPos += ACount;
    // Line-bound markers keep their cache shifted by whole lines. Other markers recompute it on
    // the next get_Line.
    if (!FLineBound)
      m.FLine = -1;
    else if (m.FLine >= 0)
      m.FLine += ALinesAdded;
  }
}

namespace {

// The line whose text or line break holds AOffset: the offset of the LF of a CR LF pair,
// which the index gives to the next line, lies inside the CR's line end.
int LineHolding(TLineManager& ALines, int AOffset) {
  const int line = ALines.GetLineByOffset(AOffset);
  return line > 0 && ALines.GetLineStart(line) == AOffset + 1 ? line - 1 : line;
}

}  // namespace

TMarkCollection::TRange TMarkCollection::Covered(int AStart, int ACount) {
  TLineManager& lines = Doc().FLineManager;
  const int end = AStart + ACount;
  int64_t n = ACount;
  // For line-bound markers, when the deletion ends at a line start, the markers at that start are
  // covered too.
  if (FLineBound && lines.GetLineStart(lines.GetLineByOffset(end)) == end) n = ACount + 1;
  TRange r = RangeOf(AStart, n);
  // Deleting the whole document covers every marker.
  if (FLineBound && !(AStart == 0 && ACount == Doc().CharsCount())) {
    const int line = LineHolding(lines, AStart);
    const int length = lines.GetLineEnd(line) - lines.GetLineStart(line);
    // Markers at AStart stay when the line holding AStart is at least as long as the deletion.
    if (length >= ACount)
      while (r.Lo < r.Hi && FMarks[static_cast<size_t>(r.Lo)]->FPos == AStart) ++r.Lo;
    // Markers at the end stay when the end lies on another line and the start's line is empty.
    if (LineHolding(lines, end) != line && length == 0)
      while (r.Hi > r.Lo && FMarks[static_cast<size_t>(r.Hi - 1)]->FPos == end) --r.Hi;
  }
  return r;
}

TKitMarkArray TMarkCollection::GetMarksToDelete(int AStart, int ACount, bool AWithKeep) {
  if (FMarks.empty() || ACount <= 0 || (AWithKeep && FKeepMarks)) return {};
  return Slice(Covered(AStart, ACount));
}

void TMarkCollection::ContentDeleting(int AStart, int ACount) {
  if (FMarks.empty() || ACount == 0) return;
  TRange r = Covered(AStart, ACount);
  TLineManager& lines = Doc().FLineManager;
  // Line numbers are read from the index as it stands before the deletion. removedLines is how far
  // later markers' cached lines drop.
  int line = -1;
  int removedLines = 0;
  if (FLineBound) {
    line = LineHolding(lines, AStart);
    removedLines = lines.GetLineByOffset(AStart + ACount) - line;
  }
  bool moved = false;
  if (r.Lo < r.Hi) {
    if (FKeepMarks) {
      const int target = FLineBound ? lines.GetLineStart(line) : AStart;
      for (int i = r.Lo; i < r.Hi; ++i) {
        TMark& m = *FMarks[static_cast<size_t>(i)];
        // Kept markers go to their line's start, or to AStart, with the line cached.
        m.FPos = target;
        m.FLine = line;
      }
      moved = FLineBound;
    } else {
      Remove(r);
      // The erase moved later markers down to r.Lo, so the shift starts there.
      r.Hi = r.Lo;
    }
  }
  for (size_t i = static_cast<size_t>(r.Hi); i < FMarks.size(); ++i) {
    TMark& m = *FMarks[i];
    m.FPos -= ACount;
    if (!FLineBound)
      m.FLine = -1;
    else if (m.FLine >= 0)
      m.FLine -= removedLines;
  }
  // Kept line markers moved back to their line's start may now precede markers that lay
  // between that start and the deletion: restore the position order, stably.
  if (moved) SortByPos(0);
}

void TMarkCollection::SortByPos(int AFrom) {
  const auto before = [](const std::shared_ptr<TMark>& a, const std::shared_ptr<TMark>& b) { return a->FPos < b->FPos; };
  // Checking first skips the sort in the usual case, where the order already holds.
  if (!std::is_sorted(FMarks.begin() + AFrom, FMarks.end(), before))
    std::stable_sort(FMarks.begin() + AFrom, FMarks.end(), before);
}

void TMarkCollection::SetAside(int AStart, int ARemoved) {
  FAsideFrom = FAsideLow = 0;
  if (FMarks.empty()) return;
  // The edit moves no marker before the line holding AStart (a kept line marker goes to
  // that line's start at the lowest); the rewrite's edits may, and Shift sets those aside.
  TLineManager& lines = Doc().FLineManager;
  FAsideFrom = FAsideLow = FLineBound ? lines.GetLineStart(LineHolding(lines, AStart)) : AStart;
  const int first = LastBefore(FAsideFrom) + 1;
  // Records current positions. The ordinary deletion then computes final positions, and the swap
  // below leaves FPos on the live text and FAside on the result. Markers the deletion removed are
  // already gone. Markers before first keep FAside -1.
  for (size_t i = static_cast<size_t>(first); i < FMarks.size(); ++i) FMarks[i]->FAside = FMarks[i]->FPos;
  ContentDeleting(AStart, ARemoved);
  for (size_t i = static_cast<size_t>(first); i < FMarks.size(); ++i) {
    TMark& m = *FMarks[i];
    std::swap(m.FPos, m.FAside);
    m.FLine = -1;
  }
  // The deletion may have put kept line markers before others; back where they stand, the
  // markers are in their old order again.
  SortByPos(first);
}

void TMarkCollection::Shift(int AStart, int ADelta) {
  for (size_t i = static_cast<size_t>(FirstAfter(AStart)); i < FMarks.size(); ++i) {
    TMark& m = *FMarks[i];
    // The first move of one that the edit leaves where it is.
    if (m.FPos < FAsideFrom && m.FAside < 0) m.FAside = m.FPos;
    // Markers at or before AStart stay put. A negative ADelta moves markers inside the deleted
    // span to AStart. For example, with FAsideFrom 10, a marker at 8 under Shift(5,-2) gets FAside
    // 8 and FPos 6.
    m.FPos = std::max(AStart, m.FPos + ADelta);
    m.FLine = -1;
  }
  // Widens the range that EndAside must visit.
  FAsideLow = std::min(FAsideLow, AStart);
}

void TMarkCollection::EndAside(int AStart, int AAdded, bool ADone) {
  if (FMarks.empty()) return;
  const int first = LastBefore(FAsideLow) + 1;
  const bool atStart = ADone && AAdded > 0 && MovesAtInsertion(AStart, AAdded);
  for (size_t i = static_cast<size_t>(first); i < FMarks.size(); ++i) {
    TMark& m = *FMarks[i];
    // A marker made meanwhile, or any after a rewrite that failed half way, stays where
    // the edits made put it.
    if (ADone && m.FAside >= 0) {
      // Example: AStart 10, AAdded 4. A marker set aside at 12 ends at 16. One at 10 ends at 14
      // only if MovesAtInsertion holds, else it stays at 10.
      m.FPos = m.FAside + (m.FAside > AStart || (m.FAside == AStart && atStart) ? AAdded : 0);
      m.FLine = -1;
    }
    // Every marker from FAsideLow on leaves the aside state, whether or not it was restored.
    m.FAside = -1;
  }
  SortByPos(first);
}

void TMarkCollection::Dispose(bool AWithEvents) {
  if (FDisposed) return;
  if (AWithEvents)
    Clear();
  else
    ClearSilently();
  // Doc() reads FParent, which is why the public calls check FDisposed first.
  FParent = nullptr;
  FDisposed = true;
}

// --- TMarkManager ---

TMarkManager::~TMarkManager() {
  // Collections that outside holders still keep stay alive but disposed.
  for (auto& c : FMarks) c->Dispose(false);
}

IKitMarkersPtr TMarkManager::CreateMarks(bool ALineBound, bool AKeepMarks, bool AProduceEvents) {
  auto c = std::make_shared<TMarkCollection>(this, ALineBound, AKeepMarks, AProduceEvents);
  FMarks.push_back(c);
  return c;
}

bool TMarkManager::HasMarks(const IKitMarkersPtr& AMarks) const {
  return std::any_of(FMarks.begin(), FMarks.end(), [&](const auto& c) { return c == AMarks; });
}

void TMarkManager::ReleaseMarks(const IKitMarkersPtr& AMarks) {
  auto it = std::find(FMarks.begin(), FMarks.end(), AMarks);
  // An unknown collection is ignored. It leaves the list before Dispose, so HasMarks answers false
  // while the deletion events run. The local pointer keeps it alive until Dispose returns.
  if (it == FMarks.end()) return;
  std::shared_ptr<TMarkCollection> c = *it;
  FMarks.erase(it);
  c->Dispose(true);
}

void TMarkManager::ClearAllMarks() {
  std::vector<std::shared_ptr<TMarkCollection>> all;
  // FMarks is already empty while the collections announce their deletions.
  all.swap(FMarks);
  for (auto& c : all) c->Dispose(true);
}

void TMarkManager::SetDocument(TKitEditDocument* ADoc) {
  // The markers are cleared with events while Doc() still answers the old document.
  ClearAllMarks();
  FDoc = ADoc;
}

TMarkCollection& TMarkManager::GetMarks(int AIdx) const {
  ZV_ASSERT(AIdx >= 0 && AIdx < MarksCount());
  return *FMarks[static_cast<size_t>(AIdx)];
}

void TMarkManager::ContentInserted(int AStart, int ACount, int ALinesAdded) {
  // Each collection in turn, in creation order. The four forwarders below work the same way.
  for (auto& c : FMarks) c->ContentInserted(AStart, ACount, ALinesAdded);
}

void TMarkManager::ContentDeleting(int AStart, int ACount) {
  for (auto& c : FMarks) c->ContentDeleting(AStart, ACount);
}

void TMarkManager::SetAside(int AStart, int ARemoved) {
  for (auto& c : FMarks) c->SetAside(AStart, ARemoved);
}

void TMarkManager::Shift(int AStart, int ADelta) {
  for (auto& c : FMarks) c->Shift(AStart, ADelta);
}

void TMarkManager::EndAside(int AStart, int AAdded, bool ADone) {
  for (auto& c : FMarks) c->EndAside(AStart, AAdded, ADone);
}

}  // namespace zv
