/*
 * Holds the editor's text in gap storage and keeps the line table, marker collections, undo
 * history, parser and listeners in step with it. Each change goes through InsertChars or
 * DeleteChars: checks first, then listeners are told before, then storage, lines, undo record and
 * markers are updated, the parser is told, and listeners are told after. BeginUpdate/EndUpdate
 * nest; change flags build up in FChanges and reach OnDocChanged once, when the outermost update
 * ends. Compound edits group steps into one undo action. An edit that would split a CR LF pair
 * rewrites the whole pair. The Lines proxy and TKitDocumentInternal forward to these methods.
 */
#include "kit/editor/edit_document.h"

#include <algorithm>

#include "kit/editor/parser_facade.h"
#include "kit/editor/scheme_collections.h"

namespace zv {

namespace {

// Word separators used by default. FFullWordSeparators adds the blank characters below to them.
const TKitString kDefaultWordSeparators = u"[]()<>{};.,'\"#@&*!^:-+=/\\~`%|";
const TKitString kBlankSeparators = u"\r\n\f \t";
constexpr char16_t kCR = KitCR;
constexpr char16_t kLF = KitLF;

// The kind indexes this table directly. SetLineSeparator only passes on values in lsCR..lsCRLF.
const TKitString& SeparatorText(TKitLineSeparator AKind) {
  static const TKitString texts[] = {u"\r", u"\n", u"\r\n"};
  return texts[AKind];
}

// The length of a string the document is given, refused when no text could hold it.
int StrCount(const TKitString& AStr) {
  // The size is checked before the cast to int, so a length beyond int's range is refused rather
  // than wrapped.
  KitCheckTextGrowth(0, static_cast<int64_t>(AStr.size()));
  return static_cast<int>(AStr.size());
}

// Copies the segment's characters into an array the caller owns, so they no longer depend on the
// segment's source.
TKitCharArray CopyOf(const TKitSegment& ASeg) {
  TKitCharArray chars(static_cast<size_t>(ASeg.Count));
  KitCopySegment(ASeg, chars.data());
  return chars;
}

}  // namespace

// --- construction ---

TKitEditDocument::TKitEditDocument(TObject* AOwner) : TKitCustomComponent(AOwner) {
  // FInConstructor stays true while the setup steps below run.
  FInConstructor = true;
  FLineSeparatorStr = SeparatorText(FLineSeparator);
  FStorage.SetListener(&FStorageLst);
  // The built-in collections are made here. By CreateCustomMarkers' argument order, the flags are
  // (line bound, keep marks, produce events): bookmarks keep their marks, breakpoints and debug
  // frame lines do not.
  FBookmarks = FMarkManager.CreateMarks(true, true, true);
  FBreakpoints = FMarkManager.CreateMarks(true, false, true);
  FDebugFrameLines = FMarkManager.CreateMarks(true, false, true);
  FWordSeparators = kDefaultWordSeparators;
  FFullWordSeparators = kDefaultWordSeparators + kBlankSeparators;
  FSyntaxSchemes = std::make_unique<TKitEditParserSchemeCollection>(this);
  FColorSchemes = std::make_unique<TKitEditParserSchemeCollection>(this);
  // SetParser also installs the scheme loaders and runs ActivateSchemes through SettingsRefresh.
  // This is why the modified state and FChanges are cleared after it.
  SetParser(std::make_unique<TKitEditParser>());
  ResetModified();
  // Clearing FChanges here keeps the constructor's own change flags out of the first OnDocChanged.
  FChanges = 0;
  FInConstructor = false;
}

TKitEditDocument::~TKitEditDocument() {
  try {
    while (FCompoundEditCnt > 0) EndCompound(false);
    // Both lists are iterated as copies, because a listener told of the destruction may remove
    // itself from the live list.
    const auto customs = FCustomListeners;
    for (TKitDocumentListener* l : customs) l->DocumentDestroing();
    const auto views = FListeners;
    for (TKitDocumentListener* l : views) l->DocumentDestroing();
  } catch (...) {
    // A listener that fails while the document goes cannot keep it alive.
  }
  // Runs outside the try, so the parser is detached even when a listener threw.
  DetachParser();
}

// The parser lets go of this document and of its scheme loaders.
void TKitEditDocument::DetachParser() {
  // Only TKitEditParser has scheme loaders. Any other parser is only detached from the document.
  if (auto* parser = dynamic_cast<TKitEditParser*>(FParser.get())) parser->SetSchemeLoaders({}, {});
  FParser->SetDocument(nullptr);
}

// --- checks ---

void TKitEditDocument::CheckReadOnly() const {
  // Each check reports a refused call through KitDocError.
  if (FReadOnly) KitDocError("Document is read-only");
}

void TKitEditDocument::CheckChangesLock() const {
  if (FChangesLockCnt > 0) KitDocError("Document is locked for changes");
}

void TKitEditDocument::CheckNotInCompound() const {
  if (FCompoundEditCnt > 0) KitDocError("This method is prohibited while document in compound edit");
}

// The offset is int64, so CheckRange can pass AStart + ACount - 1 without overflow. Valid offsets
// run from 0 to CharsCount() - 1.
void TKitEditDocument::CheckOffset(int64_t AOffset) const {
  if (AOffset < 0 || AOffset > CharsCount() - 1)
    KitDocError("Invalid offset given to document: %lld. Valid range: [%d, %d]", static_cast<long long>(AOffset), 0,
                CharsCount() - 1);
}

// An empty range may sit at the end of the text. With 10 chars, (10, 0) passes as an insert index.
// A non-empty range checks its first and last char: (8, 2) checks 8 and 9 and passes, while (8, 3)
// fails on 10.
void TKitEditDocument::CheckRange(int AStart, int ACount) const {
  if (ACount < 0)
    KitDocError("Range start should be less or equal to range end: range: [%d, %d]", AStart, AStart + ACount);
  if (ACount == 0) {
    KitCheckInsertIndex(AStart, CharsCount());
  } else {
    CheckOffset(AStart);
    CheckOffset(static_cast<int64_t>(AStart) + ACount - 1);
  }
}

// --- notifications ---

template <class F>
void TKitEditDocument::NotifyBefore(F ANotify) {
  // By index over the live lists: a listener may remove itself (or another) meanwhile.
  for (size_t i = 0; i < FCustomListeners.size(); ++i) ANotify(*FCustomListeners[i]);
  // Before a change, custom listeners are told first and views second. NotifyAfter reverses this,
  // so custom listeners wrap the views' handling on both sides.
  for (size_t i = 0; i < FListeners.size(); ++i) ANotify(*FListeners[i]);
}

template <class F>
void TKitEditDocument::NotifyAfter(F ANotify, TKitDocStatusChanges AChange, bool AUserEvent) {
  // FChanges is updated between the two lists, so custom listeners already see the change flag set
  // while views do not.
  for (size_t i = 0; i < FListeners.size(); ++i) ANotify(*FListeners[i]);
  FChanges |= AChange;
  for (size_t i = 0; i < FCustomListeners.size(); ++i) ANotify(*FCustomListeners[i]);
  if (AUserEvent) NotifyUserEvent();
}

// Sent after a document change made on the user's behalf, to views first.
void TKitEditDocument::NotifyUserEvent() {
  for (size_t i = 0; i < FListeners.size(); ++i) FListeners[i]->DoUserEventAfterDocChange();
  for (size_t i = 0; i < FCustomListeners.size(); ++i) FCustomListeners[i]->DoUserEventAfterDocChange();
}

template <class F>
void TKitEditDocument::Updating(F ABody) {
  BeginUpdate();
  try {
    ABody();
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

template <class F>
void TKitEditDocument::Record(int AAuthorID, TKitDocUndoInfoPtr& AInfo, F ARecord) {
  // Inside a compound edit the compound action carries the author and the info.
  if (FCompoundEditCnt > 0) {
    AInfo.reset();
    ARecord(-1, nullptr);
  } else {
    ARecord(AAuthorID, std::move(AInfo));
  }
}

template <class F>
void TKitEditDocument::WithoutUndo(F ABody) {
  // The old limit is restored on both paths. RefreshText calls this with an empty body to drop the
  // history.
  const int limit = UndoLimit();
  SetUndoLimitNoCheck(0);
  try {
    ABody();
  } catch (...) {
    SetUndoLimitNoCheck(limit);
    throw;
  }
  SetUndoLimitNoCheck(limit);
}

template <class F>
void TKitEditDocument::InCompound(int AAuthorID, TKitDocUndoInfoPtr AInfo, F ABody) {
  // BeginCompound and EndCompound are paired even on throw, so FCompoundEditCnt and the update
  // lock stay balanced.
  BeginCompound(AAuthorID, std::move(AInfo), true);
  try {
    ABody();
  } catch (...) {
    EndCompound(true);
    throw;
  }
  EndCompound(true);
}

// For a whole-pair rewrite, markers treat the edit as the one the caller asked for (AEdit) rather
// than the inner delete and insert. They are set aside over the asked range, the body's inner
// edits only shift them, and EndAside places them for the added length.
void TKitEditDocument::MovingMarksAs(const TKitPlainEdit& AEdit, const std::function<void()>& ABody) {
  // Inside an edit that moves them already, as an undo of a rewrite whose inner steps
  // rewrite again.
  if (FMarksHeld) {
    ABody();
    return;
  }
  // The deletion sees the lines as they are, the insertion those it leaves. Listeners and
  // the views read the markers between the edits of ABody: there they only shift.
  if (AEdit.Removed > 0) AnnounceMarkDeletion(AEdit.Start, AEdit.Removed);
  // Set aside after the deletion is announced, so listeners saw the markers still in place.
  FMarkManager.SetAside(AEdit.Start, AEdit.Removed);
  FMarksHeld = true;
  try {
    ABody();
  } catch (...) {
    FMarksHeld = false;
    // The false argument tells EndAside the body failed.
    FMarkManager.EndAside(AEdit.Start, AEdit.Added, false);
    throw;
  }
  FMarksHeld = false;
  FMarkManager.EndAside(AEdit.Start, AEdit.Added, true);
}

void TKitEditDocument::BeginUpdate() { ++FDelayedEventLock; }

// With nested updates, say two BeginUpdate calls, only the second EndUpdate reaches zero and fires
// OnDocChanged, once, with every flag gathered meanwhile.
void TKitEditDocument::EndUpdate(bool AWithEvent) {
  ZV_ASSERT(FDelayedEventLock >= 1);
  --FDelayedEventLock;
  if (FDelayedEventLock == 0 && AWithEvent && OnDocChanged && FChanges != 0) {
    // Cleared first, so that changes the handler makes are reported on their own.
    const TKitDocStatusChanges changes = FChanges;
    FChanges = 0;
    OnDocChanged(this, changes);
  }
}

// Refused while markers are locked (TKitDocumentInternal::LockMarkers). The update opened here
// stays open until EndMarkChange closes it; on a throw it is closed at once.
void TKitEditDocument::BeginMarkChange() {
  if (FMarkersLockCnt > 0) KitDocError("Document markers are locked for changes");
  BeginUpdate();
  try {
    NotifyBefore([](TKitDocumentListener& l) { l.BeforeMarkChange(); });
  } catch (...) {
    EndUpdate(true);
    throw;
  }
}

// Closes the update BeginMarkChange opened, on both paths.
void TKitEditDocument::EndMarkChange() {
  try {
    NotifyAfter([](TKitDocumentListener& l) { l.AfterMarkChange(); }, 0);
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// While OnMarkDeleting runs, FChangesLockCnt is raised as LockChanges does, so CheckChangesLock
// refuses changes. The count is restored if the handler throws.
void TKitEditDocument::NotifyMarksDeleting(const IKitMarkersPtr& ACollection, const TKitMarkArray& AMarks) {
  if (OnMarkDeleting) {
    ++FChangesLockCnt;
    try {
      for (const IKitMarkPtr& m : AMarks) OnMarkDeleting(this, ACollection, m);
    } catch (...) {
      --FChangesLockCnt;
      throw;
    }
    --FChangesLockCnt;
  }
  NotifyBefore([&](TKitDocumentListener& l) { l.MarksDeleting(ACollection, AMarks); });
  // Only the flag is set here. It reaches OnDocChanged when the enclosing update ends, for example
  // in EndMarkChange.
  FChanges |= dcMarkersDeleted;
}

void TKitEditDocument::NotifyMarkCreated(const IKitMarkersPtr& ACollection, const IKitMarkPtr& AMark) {
  if (OnMarkCreating) {
    ++FChangesLockCnt;
    try {
      OnMarkCreating(this, ACollection, AMark);
    } catch (...) {
      --FChangesLockCnt;
      throw;
    }
    --FChangesLockCnt;
  }
  // The creation handler runs under the same changes lock as the deletion handler.
  NotifyAfter([&](TKitDocumentListener& l) { l.MarkCreated(ACollection, AMark); }, dcMarkersCreated, false);
}

void TKitEditDocument::NotifyMarkSettingsChanged(const IKitMarkersPtr& ACollection, const IKitMarkPtr& AMark) {
  NotifyAfter([&](TKitDocumentListener& l) { l.MarkSettingsChanged(ACollection, AMark); }, dcMarkSettingsChanged,
              false);
}

template <class F>
void TKitEditDocument::SettingsRefresh(F AChange) {
  NotifyBefore([](TKitDocumentListener& l) { l.BeforeSettingsRefresh(); });
  try {
    AChange();
  } catch (...) {
    NotifyAfter([](TKitDocumentListener& l) { l.AfterSettingsRefresh(); }, 0);
    throw;
  }
  NotifyAfter([](TKitDocumentListener& l) { l.AfterSettingsRefresh(); }, 0);
}

// A count of zero or less means only AFirstLine changed, and the parser re-reads just that line.
// Otherwise everything from AFirstLine on is re-parsed.
void TKitEditDocument::DoLinesChanged(int AFirstLine, int ACount) {
  if (OnLinesChanged) OnLinesChanged(this, AFirstLine, ACount);
  if (ACount <= 0)
    FParser->LineChanged(AFirstLine);
  else
    FParser->LinesChangedFrom(AFirstLine);
}

// --- modified state ---

template <class F>
void TKitEditDocument::ChangeModified(F AChange) {
  // dcModifiedPropertyChanged is raised only when Modified() really flips across the change.
  const bool before = Modified();
  AChange();
  if (Modified() != before) FChanges |= dcModifiedPropertyChanged;
}

// Records the undo count at the unmodified text. RunUndo compares against it to see whether undo
// or redo got back there.
void TKitEditDocument::ResetModified() {
  ChangeModified([&] {
    FModified = false;
    FModifiedFixed = false;
    FUndoCountNoMod = FUndoManager.UndoCount();
  });
}

void TKitEditDocument::AfterChange() {
  ChangeModified([&] { FModified = true; });
}

// Example: saved at undo count 5, undone to 3, then a new edit cuts the redo steps. AUndoCount 3
// is below 5, the step that led to the saved text is gone, and FModifiedFixed is set.
void TKitEditDocument::UndoRedoCut(int AUndoCount) {
  // The unmodified text was among the redo actions: no undo or redo reaches it again.
  if (!FModifiedFixed && FUndoCountNoMod > AUndoCount) ChangeModified([&] { FModifiedFixed = true; });
}

// Dropping old steps shifts the saved point down. Saved at 3 with 4 dropped gives -1, a point no
// undo can reach.
void TKitEditDocument::UndoOldestDropped(int ACount) {
  if (FModifiedFixed) return;
  FUndoCountNoMod -= ACount;
  if (FUndoCountNoMod < 0) ChangeModified([&] { FModifiedFixed = true; });
}

// An unrecorded change leaves the history unable to return to the saved text.
void TKitEditDocument::UndoNotRecorded() {
  if (!FModifiedFixed) ChangeModified([&] { FModifiedFixed = true; });
}

void TKitEditDocument::SetModified(bool AValue) {
  if (AValue)
    ChangeModified([&] { FModified = true; });
  else
    ResetModified();
}

// The top undo step is closed to merging, so the next edit starts a new step instead of joining
// the one the saved count includes.
void TKitEditDocument::SetSavePoint() {
  Updating([&] {
    ResetModified();
    FUndoManager.SetTopUndoCantMerge();
  });
}

void TKitEditDocument::SetUndoLimitNoCheck(int AValue) { FUndoManager.SetLimit(AValue); }

void TKitEditDocument::SetUndoLimit(int AValue) {
  CheckNotInCompound();
  CheckChangesLock();
  Updating([&] { SetUndoLimitNoCheck(AValue); });
}

void TKitEditDocument::ClearUndo() {
  CheckNotInCompound();
  Updating([&] {
    ChangeModified([&] {
      // If the history had moved off the saved point, clearing it makes that point unreachable.
      // Otherwise an empty history (count 0) marks the unmodified text.
      if (!FModifiedFixed) FModifiedFixed = FUndoManager.UndoCount() != FUndoCountNoMod;
      FUndoCountNoMod = 0;
    });
    FUndoManager.Clear();
  });
}

// --- edits ---

void TKitEditDocument::InsertChars(int AIdx, const char16_t* AChars, int ACount, TKitDocUndoInfoPtr AInfo,
                                   int AAuthorID, bool ASplitCheck) {
  // Order: checks, split check, then storage, lines, undo, markers, parser and listeners, all
  // inside one update. An empty insertion returns after the index check, with no notification.
  CheckEditable();
  const int count = CharsCount();
  KitCheckInsertIndex(AIdx, count);
  if (ACount == 0) return;
  KitCheckTextGrowth(count, ACount);
  // Example: in "a\r\nb", inserting at 2 lands between CR (1) and LF (2). Offsets 1..2 are
  // rewritten as CR, the text, LF, so the pair is not broken by the new text.
  if (ASplitCheck && AIdx >= 1 && AIdx <= count - 1 && FStorage.GetChar(AIdx) == kLF &&
      FStorage.GetChar(AIdx - 1) == kCR) {
    // Between the CR and the LF of a pair: the pair becomes CR, the text, LF.
    TKitCharArray pair(static_cast<size_t>(ACount) + 2);
    pair.front() = kCR;
    std::copy(AChars, AChars + ACount, pair.begin() + 1);
    pair.back() = kLF;
    // {AIdx, 0, ACount} is the edit as asked: ACount chars added at AIdx. Markers and undo treat
    // the rewrite as this edit.
    RewritePair(AIdx - 1, 2, pair, {AIdx, 0, ACount}, AAuthorID, std::move(AInfo));
    return;
  }
  BeginUpdate();
  bool changed = false;
  try {
    NotifyBefore([&](TKitDocumentListener& l) { l.BeforeInsert(AIdx, ACount); });
    FStorage.InsertChars(AIdx, AChars, ACount);
    changed = true;
    const TKitLinesChange lines = FLineManager.ContentInserted(AIdx, ACount);
    // Not recorded while an undo or redo replays the history, or while RefreshText deletes.
    if (!FInUndo) Record(AAuthorID, AInfo, [&](int A, TKitDocUndoInfoPtr I) {
      FUndoManager.ContentInserted(AIdx, ACount, std::move(I), A);
    });
    // Inside a pair rewrite, markers were set aside by MovingMarksAs and are only shifted here.
    if (FMarksHeld)
      FMarkManager.Shift(AIdx, ACount);
    else
      FMarkManager.ContentInserted(AIdx, ACount, lines.Count);
    DoLinesChanged(lines.FirstLine, lines.Count);
    NotifyAfter([&](TKitDocumentListener& l) { l.AfterInsert(AIdx, ACount); }, dcInsert);
  } catch (...) {
    // The text counts as modified only if storage actually took the characters before the throw.
    if (changed) AfterChange();
    EndUpdate(true);
    throw;
  }
  AfterChange();
  EndUpdate(true);
}

void TKitEditDocument::InsertSegment(int AIdx, const TKitSegment& ASeg, TKitDocUndoInfoPtr AInfo, int AAuthorID) {
  // Checked here as well as in InsertChars, so a bad segment is refused before it is copied.
  CheckEditable();
  if (!KitIsValidSegment(ASeg)) KitDocError("Invalid segment passed to document method");
  KitCheckInsertIndex(AIdx, CharsCount());
  KitCheckTextGrowth(CharsCount(), ASeg.Count);
  // A piece of this document's own text is copied before the text moves under it.
  const TKitCharArray chars = CopyOf(ASeg);
  InsertChars(AIdx, chars.data(), ASeg.Count, std::move(AInfo), AAuthorID);
}

// Tells OnMarkDeleting and listeners of the markers a deletion will remove, one collection at a
// time. Collections that produce no events are skipped. A collection's events are off while its
// markers are announced and are switched back on even if a handler throws.
void TKitEditDocument::AnnounceMarkDeletion(int AStart, int ACount) {
  // A whole-text deletion reports every bookmark, not just those in the range. DeleteChars then
  // clears the bookmarks silently.
  const bool whole = AStart == 0 && ACount == CharsCount();
  for (int i = 0; i < FMarkManager.MarksCount(); ++i) {
    TMarkCollection& c = FMarkManager.GetMarks(i);
    if (!c.ProduceEvents()) continue;
    // The segment runs to CharsCount() + 1, so a bookmark at the very end offset is included.
    const TKitMarkArray marks = (whole && c.shared_from_this() == FBookmarks)
                                    ? c.GetMarksBySegment(0, CharsCount() + 1)
                                    : c.GetMarksToDelete(AStart, ACount, true);
    if (marks.empty()) continue;
    BeginMarkChange();
    c.SetProduceEvents(false);
    try {
      NotifyMarksDeleting(c.shared_from_this(), marks);
    } catch (...) {
      c.SetProduceEvents(true);
      EndMarkChange();
      throw;
    }
    c.SetProduceEvents(true);
    EndMarkChange();
  }
}

// Same shape as InsertChars, but listeners and markers are told before storage changes, since the
// deleted text must still be there for them.
void TKitEditDocument::DeleteChars(int AStart, int ACount, TKitDocUndoInfoPtr AInfo, int AAuthorID,
                                   bool ASplitCheck) {
  CheckEditable();
  CheckRange(AStart, ACount);
  if (ACount == 0) return;
  const int count = CharsCount();
  const int end = AStart + ACount;
  if (ASplitCheck) {
    // Example: in "a\r\nb", deleting (2, 1) starts on the LF. It becomes a rewrite of 1..2 to a
    // lone CR. Deleting (1, 1) ends on the CR, and 1..2 becomes a lone LF.
    const bool startsOnLF = AStart >= 1 && FStorage.GetChar(AStart) == kLF && FStorage.GetChar(AStart - 1) == kCR;
    // GetChar(end - 1) is valid because CheckRange passed. end < count guards the read after it.
    const bool endsOnCR = FStorage.GetChar(end - 1) == kCR && end < count && FStorage.GetChar(end) == kLF;
    if (startsOnLF || endsOnCR) {
      // The cut pair is deleted whole and its other half put back. When both ends cut a
      // pair, both halves come back and meet as a new pair.
      const int from = startsOnLF ? AStart - 1 : AStart;
      TKitCharArray halves;
      if (startsOnLF) halves.push_back(kCR);
      if (endsOnCR) halves.push_back(kLF);
      // Example of both ends cutting a pair: "x\r\ny\r\nz" with (2, 3) deletes from 1 to 5 and
      // puts back CR LF, giving "x\r\nz".
      RewritePair(from, (endsOnCR ? end + 1 : end) - from, halves, {AStart, ACount, 0}, AAuthorID, std::move(AInfo));
      return;
    }
  }
  BeginUpdate();
  bool changed = false;
  try {
    // Inside a pair rewrite, MovingMarksAs has already announced the asked deletion.
    if (!FMarksHeld) AnnounceMarkDeletion(AStart, ACount);
    if (!FMarksHeld && AStart == 0 && ACount == count)
      std::static_pointer_cast<TMarkCollection>(FBookmarks)->ClearSilently();
    NotifyBefore([&](TKitDocumentListener& l) { l.BeforeDelete(AStart, ACount); });
    if (!FInUndo) Record(AAuthorID, AInfo, [&](int A, TKitDocUndoInfoPtr I) {
      FUndoManager.ContentDeleting(AStart, ACount, std::move(I), A);
    });
    // Markers and lines are updated before storage loses the characters they are measured against.
    if (FMarksHeld)
      FMarkManager.Shift(AStart, -ACount);
    else
      FMarkManager.ContentDeleting(AStart, ACount);
    const TKitLinesChange lines = FLineManager.ContentDeleting(AStart, ACount);
    FStorage.Delete(AStart, ACount);
    changed = true;
    AfterChange();
    DoLinesChanged(lines.FirstLine, lines.Count);
    NotifyAfter([&](TKitDocumentListener& l) { l.AfterDelete(AStart, ACount); }, dcDelete);
  } catch (...) {
    if (changed) AfterChange();
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

// Replaces a CR LF pair and its surroundings by one delete and one insert inside a compound edit.
// Split checks are off for the inner edits, so they do not recurse. Undo keeps the edit as asked
// (AAsked) through BeginPairRewrite/EndPairRewrite.
void TKitEditDocument::RewritePair(int AFrom, int ACount, const TKitCharArray& ANew, TKitPlainEdit AAsked,
                                   int AAuthorID, TKitDocUndoInfoPtr AInfo) {
  // Outside a compound edit the rewrite is a step of the history of its own, which typing
  // and deleting beside it join as on plain text.
  const bool alone = FCompoundEditCnt == 0;
  InCompound(AAuthorID, std::move(AInfo), [&] {
    MovingMarksAs(AAsked, [&] {
      // No compound undo action is open while FInUndo is set, because BeginCompound skips it. The
      // rewrite is then left unrecorded.
      const bool record = FUndoManager.InsideCompoundAction();
      if (record) FUndoManager.BeginPairRewrite(AAsked, alone);
      try {
        DeleteChars(AFrom, ACount, nullptr, -1, false);
        InsertChars(AFrom, ANew.data(), static_cast<int>(ANew.size()), nullptr, -1, false);
      } catch (...) {
        if (record) FUndoManager.EndPairRewrite(false);
        throw;
      }
      if (record) FUndoManager.EndPairRewrite(true);
    });
  });
}

// The growth check uses the length after deletion. Example: 100 chars, replacing 10 with 30 checks
// 90 + 30.
void TKitEditDocument::ReplaceChars(int AStart, int ACount, const char16_t* AChars, int ANewCount,
                                    TKitDocUndoInfoPtr AInfo, int AAuthorID) {
  CheckEditable();
  CheckRange(AStart, ACount);
  KitCheckTextGrowth(CharsCount() - ACount, ANewCount);
  Updating([&] {
    InCompound(AAuthorID, std::move(AInfo), [&] {
      // Delete and insert run with split checks on, so each may turn into a pair rewrite inside
      // this compound edit.
      DeleteChars(AStart, ACount, nullptr, -1);
      InsertChars(AStart, AChars, ANewCount, nullptr, -1);
    });
  });
}

void TKitEditDocument::ReplaceSegment(int AStart, int ACount, const TKitSegment& ASeg, TKitDocUndoInfoPtr AInfo,
                                      int AAuthorID) {
  CheckEditable();
  if (!KitIsValidSegment(ASeg)) KitDocError("Invalid segment passed to document method");
  CheckRange(AStart, ACount);
  KitCheckTextGrowth(CharsCount() - ACount, ASeg.Count);
  // Copied before the deletion shifts the text a segment of this document might point into.
  const TKitCharArray chars = CopyOf(ASeg);
  ReplaceChars(AStart, ACount, chars.data(), ASeg.Count, std::move(AInfo), AAuthorID);
}

// Each call raises the update lock and the nesting count, and EndCompound lowers both. Only the
// outermost call notifies listeners and opens the undo action.
void TKitEditDocument::BeginCompound(int AAuthorID, TKitDocUndoInfoPtr AInfo, bool AFreezeViews) {
  CheckEditable();
  BeginUpdate();
  ++FCompoundEditCnt;
  if (FCompoundEditCnt > 1) return;
  try {
    NotifyBefore([&](TKitDocumentListener& l) { l.BeforeCompoundEdit(AFreezeViews); });
    if (!FInUndo) FUndoManager.BeginCompoundAction(AAuthorID, std::move(AInfo));
  } catch (...) {
    // Undoes the count and the update this call opened, so a failed first Begin leaves no compound
    // edit open.
    --FCompoundEditCnt;
    EndUpdate(true);
    throw;
  }
}

void TKitEditDocument::EndCompound(bool AFreezeViews) {
  ZV_ASSERT(FCompoundEditCnt > 0);
  --FCompoundEditCnt;
  try {
    if (FCompoundEditCnt == 0) {
      // Checked first, since a compound edit begun during undo opened no action.
      if (FUndoManager.InsideCompoundAction()) FUndoManager.EndCompoundAction();
      NotifyAfter([&](TKitDocumentListener& l) { l.AfterCompoundEdit(AFreezeViews); }, dcCompoundChange);
    }
  } catch (...) {
    EndUpdate(true);
    throw;
  }
  EndUpdate(true);
}

void TKitEditDocument::BeginCompoundEdit(bool AFreezeViews) { BeginCompound(-1, nullptr, AFreezeViews); }

// The public end call is refused while changes are locked or when no compound edit is open.
void TKitEditDocument::EndCompoundEdit(bool AFreezeViews) {
  CheckChangesLock();
  if (FCompoundEditCnt == 0) KitDocError("Document should be in compound edit mode here");
  EndCompound(AFreezeViews);
}

// Runs an undo or redo for AAuthorID (-1 for any author). It returns the info the undone step held
// and stores ANewInfo in its place.
TKitDocUndoInfoPtr TKitEditDocument::RunUndo(bool AUndo, int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  CheckEditable();
  CheckNotInCompound();
  if (AUndo ? !FUndoManager.CanUndo(AAuthorID) : !FUndoManager.CanRedo(AAuthorID)) {
    if (AAuthorID == -1) KitDocError(AUndo ? "Undo stack is empty" : "Redo stack is empty");
    KitDocError(AUndo ? "Can't undo for author %d" : "Can't redo for author %d", AAuthorID);
  }
  // Saved and restored rather than cleared: a listener may start an undo of its own.
  const bool inUndo = FInUndo;
  FInUndo = true;
  BeginUpdate();
  TKitDocUndoInfoPtr oldInfo;
  auto finish = [&] {
    FInUndo = inUndo;
    ChangeModified([&] {
      ZV_ASSERT(FCompoundEditCnt == 0);
      // Example: saved at undo count 4. Undo to 3 gives modified; redo back to 4 gives unmodified.
      FModified = FUndoManager.UndoCount() != FUndoCountNoMod;
    });
    EndUpdate(true);
  };
  try {
    oldInfo = AUndo ? FUndoManager.Undo(AAuthorID, std::move(ANewInfo))
                    : FUndoManager.Redo(AAuthorID, std::move(ANewInfo));
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return oldInfo;
}

void TKitEditDocument::PushCustom(int AAuthorID, TKitDocUndoInfoPtr AInfo) {
  // Custom actions are pushed only outside undo and compound edits.
  ZV_ASSERT(!FInUndo && FCompoundEditCnt == 0);
  Updating([&] { FUndoManager.PushCustomAction(AAuthorID, std::move(AInfo)); });
}

void TKitEditDocument::Insert(int AStart, const TKitString& AStr) {
  InsertChars(AStart, AStr.data(), StrCount(AStr), nullptr, -1);
}

void TKitEditDocument::InsertSeg(int AStart, const TKitSegment& ASeg) { InsertSegment(AStart, ASeg, nullptr, -1); }

// Inserting at LinesCount() appends. Otherwise the text plus the document's separator goes at the
// line's start and pushes that line down.
void TKitEditDocument::InsertLine(int ALine, const TKitString& AStr) {
  if (ALine == LinesCount()) {
    AppendLine(AStr);
    return;
  }
  Insert(FLineManager.GetLineStart(ALine), AStr + FLineSeparatorStr);
}

// In an empty document the text becomes the only line. Otherwise a separator comes first, so the
// text starts a new last line.
void TKitEditDocument::AppendLine(const TKitString& AStr) {
  Updating([&] {
    if (CharsCount() == 0)
      Insert(0, AStr);
    else
      Insert(CharsCount(), FLineSeparatorStr + AStr);
  });
}

void TKitEditDocument::Replace(int AStart, int ACount, const TKitString& AStr) {
  ReplaceChars(AStart, ACount, AStr.data(), StrCount(AStr), nullptr, -1);
}

void TKitEditDocument::ReplaceSeg(int AStart, int ACount, const TKitSegment& ASeg) {
  ReplaceSegment(AStart, ACount, ASeg, nullptr, -1);
}

void TKitEditDocument::Delete(int AStart, int ACount) { DeleteChars(AStart, ACount, nullptr, -1); }

// Includes the line break: up to the next line's start, or to the text end for the last line.
TKitSegment TKitEditDocument::GetLineWithCr(int ALine) {
  TKitSegment seg = FLineManager.GetAt(ALine);
  seg.Count = (ALine < LinesCount() - 1 ? FLineManager.GetLineStart(ALine + 1) : CharsCount()) - seg.Start;
  return seg;
}

// A single line is cleared to empty. The last line is removed with the break before it, so no
// empty line is left behind.
void TKitEditDocument::DeleteLine(int ALine) {
  FLineManager.CheckLine(ALine);
  if (LinesCount() == 1) {
    Delete(0, CharsCount());
  } else if (ALine == LinesCount() - 1) {
    // The last line goes with the line break before it.
    const int from = FLineManager.GetLineEnd(ALine - 1);
    Delete(from, CharsCount() - from);
  } else {
    const TKitSegment seg = GetLineWithCr(ALine);
    Delete(seg.Start, seg.Count);
  }
}

void TKitEditDocument::Clear() { Delete(0, CharsCount()); }

// Unrecorded and unmodified afterwards. Refused inside a compound edit.
void TKitEditDocument::ClearNoUndo() {
  CheckNotInCompound();
  Updating([&] {
    WithoutUndo([&] { Delete(0, CharsCount()); });
    ResetModified();
  });
}

void TKitEditDocument::Undo() { RunUndo(true, -1, nullptr); }

void TKitEditDocument::Redo() { RunUndo(false, -1, nullptr); }

// --- whole-text replacement ---

void TKitEditDocument::RefreshText(const TKitSegment& AText) {
  // Copied first, since the segment may point into this document's own text, which is about to be
  // deleted.
  if (!KitIsValidSegment(AText)) KitDocError("Invalid segment passed to document method");
  KitCheckTextGrowth(0, AText.Count);
  const TKitCharArray chars = CopyOf(AText);
  RefreshText(chars.data(), AText.Count);
}

// Replaces the whole text. The old text is deleted as any deletion is, with markers announced but
// no undo record. The new text goes straight into storage, with no insert notifications, and is
// wrapped in BeforeRefresh/AfterRefresh.
void TKitEditDocument::RefreshText(const char16_t* AChars, int ACount) {
  CheckReadOnly();
  CheckChangesLock();
  CheckNotInCompound();
  if (ACount < 0) KitDocError("Invalid segment passed to document method");
  KitCheckTextGrowth(0, ACount);
  const auto afterRefresh = [](TKitDocumentListener& l) { l.AfterRefresh(); };
  const auto dropHistory = [&] { WithoutUndo([] {}); };
  Updating([&] {
    // The old text goes as any deletion does (markers announced), unrecorded. The history
    // goes once the text has: a refused deletion (locked markers) leaves both in place.
    if (CharsCount() > 0) {
      const bool inUndo = FInUndo;
      // Setting FInUndo keeps the deletion out of the undo history.
      FInUndo = true;
      try {
        DeleteChars(0, CharsCount(), nullptr, -1);
      } catch (...) {
        FInUndo = inUndo;
        // If the deletion finished but something after it threw, the history is still dropped,
        // matching the emptied text.
        if (CharsCount() == 0) dropHistory();
        throw;
      }
      FInUndo = inUndo;
    }
    dropHistory();
    NotifyBefore([](TKitDocumentListener& l) { l.BeforeRefresh(); });
    try {
      // Bypasses InsertChars. Lines and the parser are refreshed as a whole afterwards instead of
      // per insertion.
      FStorage.InsertChars(CharsCount(), AChars, ACount);
    } catch (...) {
      // Listeners told of a refresh hear its end, on the text there is.
      NotifyAfter(afterRefresh, 0);
      throw;
    }
    FLineManager.Refresh();
    FParser->LinesChangedFrom(0);
    ResetModified();
    NotifyAfter(afterRefresh, 0);
  });
}

// Forwards storage-level refresh events to the document.
void TDocumentStorageListener::BeforeRefresh() { FDoc->StorageBeforeRefresh(); }

void TDocumentStorageListener::AfterRefresh() { FDoc->StorageAfterRefresh(); }

// A refresh from storage drops the whole history and every marker collection before listeners hear
// of it.
void TKitEditDocument::StorageBeforeRefresh() {
  FUndoManager.Clear();
  for (int i = 0; i < FMarkManager.MarksCount(); ++i) FMarkManager.GetMarks(i).Clear();
  NotifyBefore([](TKitDocumentListener& l) { l.BeforeRefresh(); });
}

void TKitEditDocument::StorageAfterRefresh() {
  ResetModified();
  FLineManager.Refresh();
  FParser->Refresh();
  NotifyAfter([](TKitDocumentListener& l) { l.AfterRefresh(); }, 0);
}

// --- properties ---

void TKitEditDocument::SetReadOnly(bool AValue) {
  SettingsRefresh([&] { FReadOnly = AValue; });
}

// The full set is the value plus each blank character it lacks. Example: "." gives "." followed by
// CR, LF, form feed, space and tab.
void TKitEditDocument::SetWordSeparators(const TKitString& AValue) {
  if (AValue == FWordSeparators) return;
  SettingsRefresh([&] {
    FWordSeparators = AValue;
    FFullWordSeparators = AValue;
    for (char16_t c : kBlankSeparators)
      if (AValue.find(c) == TKitString::npos) FFullWordSeparators += c;
    FParser->Refresh();
  });
}

// Out-of-range kinds are ignored rather than refused.
void TKitEditDocument::SetLineSeparator(TKitLineSeparator AValue) {
  if (AValue == FLineSeparator || !KitInRange<int>(AValue, lsCR, lsCRLF)) return;
  SettingsRefresh([&] {
    StoreLineSeparator(AValue);
    FParser->Refresh();
  });
}

void TKitEditDocument::StoreLineSeparator(TKitLineSeparator AValue) {
  FLineSeparator = AValue;
  FLineSeparatorStr = SeparatorText(AValue);
}

void TKitEditDocument::SetMaxLineLengthToParse(int AValue) {
  SettingsRefresh([&] { FParser->SetMaxLineLengthToParse(AValue); });
}

// A null parser is replaced by the default TKitEditParser.
void TKitEditDocument::SetParser(std::unique_ptr<TKitEditParserBase> AParser) {
  if (FParser) DetachParser();
  FParser = AParser ? std::move(AParser) : std::make_unique<TKitEditParser>();
  FParser->SetDocument(this);
  InstallSchemeLoaders();
  ActivateSchemes();
}

// Both scheme names are needed. Otherwise schemes are unloaded. On a load error, the name that
// failed is cleared and the error rethrown, and SettingsRefresh still sends AfterSettingsRefresh.
void TKitEditDocument::ActivateSchemes() {
  SettingsRefresh([&] {
    auto* parser = dynamic_cast<TKitEditParser*>(FParser.get());
    if (!parser || FSyntaxScheme.empty() || FColorScheme.empty()) {
      if (parser) parser->UnloadSchemes();
      FParser->Refresh();
      return;
    }
    try {
      parser->LoadSchemeDoc(FSyntaxScheme, FColorScheme);
    } catch (const EKitSyntaxSchemeLoadError&) {
      parser->UnloadSchemes();
      FSyntaxScheme.clear();
      throw;
    } catch (const EKitColorSchemeLoadError&) {
      parser->UnloadSchemes();
      FColorScheme.clear();
      throw;
    }
    FParser->Refresh();
  });
}

void TKitEditDocument::SetLines(const TKitStringList& AValue) {
  CheckReadOnly();
  CheckChangesLock();
  CheckNotInCompound();
  FLines.Assign(AValue);
}

// Null and duplicate listeners are ignored. Adding is refused inside a compound edit, while view
// listeners only assert it.
void TKitEditDocument::AddListener(TKitDocumentListener* ALst) {
  CheckNotInCompound();
  if (ALst != nullptr && std::find(FCustomListeners.begin(), FCustomListeners.end(), ALst) == FCustomListeners.end())
    FCustomListeners.push_back(ALst);
}

void TKitEditDocument::RemoveListener(TKitDocumentListener* ALst) { std::erase(FCustomListeners, ALst); }

void TKitEditDocument::AddViewListener(TKitDocumentListener* ALst) {
  ZV_ASSERT(FCompoundEditCnt == 0);
  if (ALst != nullptr && std::find(FListeners.begin(), FListeners.end(), ALst) == FListeners.end())
    FListeners.push_back(ALst);
}

void TKitEditDocument::RemoveViewListener(TKitDocumentListener* ALst) { std::erase(FListeners, ALst); }

// --- markers ---

IKitMarkersPtr TKitEditDocument::CreateCustomMarkers(bool AKeepMarks, bool ALineBound, bool AProduceEvents) {
  // The two flags are passed in the order CreateMarks takes them: line bound first, then keep
  // marks.
  return FMarkManager.CreateMarks(ALineBound, AKeepMarks, AProduceEvents);
}

IKitMarkersPtr TKitEditDocument::CreateCustomLineMarkers(bool AKeepMarks, bool AProduceEvents) {
  return FMarkManager.CreateMarks(true, AKeepMarks, AProduceEvents);
}

void TKitEditDocument::DetachCustomMarkers(const IKitMarkersPtr& AMarkers) {
  // The built-in collections cannot be detached, only custom ones.
  if (!AMarkers || !FMarkManager.HasMarks(AMarkers)) KitDocError("Custom markers are nil or not belongs to this document");
  if (AMarkers == FBookmarks || AMarkers == FBreakpoints || AMarkers == FDebugFrameLines)
    KitDocError("This markers collection (Bookmarks, Breakpoints etc) can't be detached from Document");
  Updating([&] { FMarkManager.ReleaseMarks(AMarkers); });
}

void TKitEditDocument::CheckCollection(const IKitMarkPtr& AMark, const IKitMarkersPtr& AExpected,
                                       const char* AMessage) {
  // Refused unless the mark has an implementation and belongs to the expected collection.
  TMark* impl = TMark::GetImpl(AMark);
  if (impl == nullptr || impl->get_Collection() != AExpected) KitDocError("%s", AMessage);
}

namespace {
const char* const kNotBreakpoint = "This method expects passed marker belongs to Breakpoints document collection";
const char* const kNotFrame = "This method expects passed marker belongs to DebuggerStackLines document collection";
}  // namespace

TKitBreakpointKind TKitEditDocument::GetBreakpointKind(const IKitMarkPtr& ABreak) {
  CheckCollection(ABreak, FBreakpoints, kNotBreakpoint);
  return static_cast<TKitBreakpointKind>(TMark::GetImpl(ABreak)->Kind());
}

void TKitEditDocument::SetBreakpointKind(const IKitMarkPtr& ABreak, TKitBreakpointKind AKind) {
  CheckCollection(ABreak, FBreakpoints, kNotBreakpoint);
  TMark::GetImpl(ABreak)->SetKind(AKind);
}

TKitDebugFrameKind TKitEditDocument::GetDebugFrameKind(const IKitMarkPtr& AFrameMark) {
  CheckCollection(AFrameMark, FDebugFrameLines, kNotFrame);
  return static_cast<TKitDebugFrameKind>(TMark::GetImpl(AFrameMark)->Kind());
}

void TKitEditDocument::SetDebugFrameKind(const IKitMarkPtr& AFrameMark, TKitDebugFrameKind AKind) {
  CheckCollection(AFrameMark, FDebugFrameLines, kNotFrame);
  TMark::GetImpl(AFrameMark)->SetKind(AKind);
}

// --- access object ---

bool TKitDocumentInternal::GetCanUndo(int AAuthorID) { return FDoc->FUndoManager.CanUndo(AAuthorID); }

// TKitDocumentInternal reaches the document's private state for views and undo-aware callers.
// Author IDs and undo info pass through unchanged.
bool TKitDocumentInternal::GetCanRedo(int AAuthorID) { return FDoc->FUndoManager.CanRedo(AAuthorID); }

TKitDocUndoInfoPtr TKitDocumentInternal::Undo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  return FDoc->RunUndo(true, AAuthorID, std::move(ANewInfo));
}

TKitDocUndoInfoPtr TKitDocumentInternal::Redo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  return FDoc->RunUndo(false, AAuthorID, std::move(ANewInfo));
}

void TKitDocumentInternal::InsertSeg(int AIdx, const TKitSegment& ASeg, bool AFreeSource, TKitDocUndoInfoPtr AOldInfo,
                                     int AAuthorID) {
  // With AFreeSource, the segment's source is owned here and freed once the insertion returns or
  // throws.
  std::unique_ptr<TKitCharSeq> owned(AFreeSource ? ASeg.Source : nullptr);
  FDoc->InsertSegment(AIdx, ASeg, std::move(AOldInfo), AAuthorID);
}

void TKitDocumentInternal::InsertStr(int AIdx, const TKitString& AStr, TKitDocUndoInfoPtr AOldInfo, int AAuthorID) {
  FDoc->InsertChars(AIdx, AStr.data(), StrCount(AStr), std::move(AOldInfo), AAuthorID);
}

void TKitDocumentInternal::Delete(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID) {
  FDoc->DeleteChars(AStart, ACount, std::move(AOldInfo), AAuthorID);
}

void TKitDocumentInternal::ReplaceSeg(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID,
                                      const TKitSegment& ASeg) {
  FDoc->ReplaceSegment(AStart, ACount, ASeg, std::move(AOldInfo), AAuthorID);
}

void TKitDocumentInternal::ReplaceStr(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID,
                                      const TKitString& AStr) {
  FDoc->ReplaceChars(AStart, ACount, AStr.data(), StrCount(AStr), std::move(AOldInfo), AAuthorID);
}

void TKitDocumentInternal::PushCustomAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo) {
  FDoc->PushCustom(AAuthorID, std::move(AOldInfo));
}

void TKitDocumentInternal::AddListener(TKitDocumentListener* ALst) { FDoc->AddViewListener(ALst); }

void TKitDocumentInternal::RemoveListener(TKitDocumentListener* ALst) { FDoc->RemoveViewListener(ALst); }

void TKitDocumentInternal::BeginCompoundAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo, bool AFreezeViews) {
  FDoc->BeginCompound(AAuthorID, std::move(AOldInfo), AFreezeViews);
}

// Each call returns one more than the last ID handed out.
int TKitDocumentInternal::GetNextAuthorID() { return ++FDoc->FLastAuthorID; }

// While locked, BeginMarkChange refuses to start.
void TKitDocumentInternal::LockMarkers() { ++FDoc->FMarkersLockCnt; }

void TKitDocumentInternal::UnlockMarkers() {
  ZV_ASSERT(FDoc->FMarkersLockCnt > 0);
  --FDoc->FMarkersLockCnt;
}

void TKitDocumentInternal::LockChanges() { ++FDoc->FChangesLockCnt; }

void TKitDocumentInternal::UnlockChanges() {
  ZV_ASSERT(FDoc->FChangesLockCnt > 0);
  --FDoc->FChangesLockCnt;
}

// --- Lines proxy ---

void TDocumentStringsProxy::CheckEditable() { FParent->CheckEditable(); }

// The Lines proxy maps line operations onto document edits. Updates on it become a compound edit.
TKitString TDocumentStringsProxy::Get(int AIndex) { return KitSegmentToStr(FParent->GetLine(AIndex)); }

int TDocumentStringsProxy::Count() { return FParent->LinesCount(); }

void TDocumentStringsProxy::Insert(int AIndex, const TKitString& AStr) {
  CheckEditable();
  FParent->InsertLine(AIndex, AStr);
}

void TDocumentStringsProxy::Delete(int AIndex) {
  CheckEditable();
  FParent->DeleteLine(AIndex);
}

void TDocumentStringsProxy::Clear() {
  CheckEditable();
  FParent->Clear();
}

// The proxy's outermost update opens a compound edit; its end closes it. The read-only check comes
// first.
void TDocumentStringsProxy::SetUpdateState(bool AUpdating) {
  if (AUpdating) {
    FParent->CheckReadOnly();
    FParent->BeginCompoundEdit(true);
  } else {
    FParent->EndCompoundEdit(true);
  }
}

// Nested counts: only the first BeginUpdate and the matching last EndUpdate reach SetUpdateState.
// An EndUpdate with no update open is ignored.
void TDocumentStringsProxy::BeginUpdate() {
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TDocumentStringsProxy::EndUpdate() {
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  if (FUpdateCount == 0) SetUpdateState(false);
}

// Loads the list as the whole text, unrecorded, inside one compound edit, and leaves the document
// unmodified.
void TDocumentStringsProxy::Assign(const TKitStringList& ASource) {
  TKitEditDocument& doc = *FParent;
  doc.CheckReadOnly();
  doc.CheckNotInCompound();
  doc.Updating([&] {
    doc.WithoutUndo([&] {
      BeginUpdate();
      try {
        Clear();
        for (const TKitString& s : ASource) Add(s);
      } catch (...) {
        EndUpdate();
        throw;
      }
      EndUpdate();
    });
    doc.ResetModified();
  });
}

void TDocumentStringsProxy::Assign(TDocumentStringsProxy& ASource) {
  // Assigning the proxy to itself changes nothing, but runs the same checks as a real assignment.
  if (&ASource == this) {
    FParent->CheckReadOnly();
    FParent->CheckNotInCompound();
    return;
  }
  Assign(ASource.ToList());
}

TKitStringList TDocumentStringsProxy::ToList() {
  TKitStringList list;
  list.reserve(static_cast<size_t>(Count()));
  for (int i = 0; i < Count(); ++i) list.push_back(Get(i));
  return list;
}

TKitString TDocumentStringsProxy::Text() {
  TKitString text;
  // Every line, the last included, ends in CR LF, whatever the document's own separator.
  for (int i = 0; i < Count(); ++i) text += Get(i) + u"\r\n";
  return text;
}

}  // namespace zv
