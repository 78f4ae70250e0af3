/*
 * Implements an editor view that shows a document through a screen cache and repaints only what
 * changed. Every change runs inside a counted BeginChange/EndChange bracket: the outermost
 * BeginChange snapshots the gutter width, resets pending status and hides the caret, and the
 * outermost EndChange updates metrics and caches, pulls the scroll position back, invalidates
 * dirty lines, places the caret and reports the collected status changes. A listener object
 * forwards document events (inserts, deletes, marks, refreshes, destruction) into the same
 * brackets, and property setters wrap their stores in them as well. Print tasks register
 * themselves in the view's list so they can follow its font and are cut loose when it goes.
 */
#include "kit/editor/edit_view.h"

#include <algorithm>

#include "kit/editor/edit_helpers.h"
#include "kit/editor/stored_view.h"

namespace zv {

// --- the document listener ---

TViewLst::TViewLst(TKitCustomEditView* AParent) : Parent(AParent) { ZV_ASSERT(AParent != nullptr); }

// A document refresh may move cursor, selection, scroll and folds, so all of these are reported,
// not only what the cache itself notices.
void TViewLst::BeforeRefresh() {
  Parent->BeginChange(true, true);
  Parent->FStatusChanges |= TKitViewStatusChanges{scCursor, scSelection, scHScroll, scVScroll, scFolds};
}

void TViewLst::AfterRefresh() {
  Parent->FCachedWin.InvalidateFromKey1(0);
  // The cached window is invalidated before the screen cache reloads, and the outer bracket then
  // closes with a full repaint.
  Parent->FScreenCache->DocumentRefresh();
  Parent->EndChange(true);
}

void TViewLst::BeforeSettingsRefresh() {
  Parent->BeginChange(true, true);
  Parent->AddStatusChange(scViewSettings);
  // Horizontal scroll goes back to 0 while settings are refreshed; the bracket end resets the
  // preserved cache state.
  Parent->FScreenCache->SetHorizScroll(0);
}

void TViewLst::AfterSettingsRefresh() { Parent->EndChange(true, false, true); }

void TViewLst::BeforeMarkChange() { Parent->BeginChange(true, true); }

// Only marks the screen marks as changed; the update itself waits for the outermost EndChange.
void TViewLst::MarkSettingsChanged(const IKitMarkersPtr&, const IKitMarkPtr&) { Parent->MarksChanged(); }

void TViewLst::AfterMarkChange() {
  // EndChange is quiet here, as for every edit event, so status is reported later by
  // DoUserEventAfterDocChange.
  Parent->MarksChanged();
  Parent->EndChange(false, true);
}

void TViewLst::BeforeInsert(int AStart, int) {
  // The cached window is invalidated from the insert position before the bracket opens, while old
  // offsets still hold.
  Parent->FCachedWin.InvalidateFromKey1(AStart);
  Parent->BeginChange(true, true);
}

void TViewLst::AfterInsert(int AStart, int ACount) {
  Parent->FScreenCache->AfterInsert(AStart, ACount);
  // The end of the inserted text is recorded for the undo position; after a delete the start is
  // recorded instead.
  Parent->FLastOffsetForUndo = AStart + ACount;
  Parent->EndChange(false, true);
}

void TViewLst::BeforeDelete(int AStart, int ACount) {
  Parent->FCachedWin.InvalidateFromKey1(AStart);
  Parent->BeginChange(true, true);
  // The screen cache is told about a delete before it happens, inside the bracket.
  Parent->FScreenCache->BeforeDelete(AStart, ACount);
}

void TViewLst::AfterDelete(int AStart, int) {
  Parent->FLastOffsetForUndo = AStart;
  Parent->EndChange(false, true);
}

void TViewLst::BeforeCompoundEdit(bool AFreezeViews) {
  // Compound edits bracket the view only when the document asks to freeze its views; the end
  // mirrors the start.
  if (AFreezeViews) Parent->BeginChange(true, true);
}

void TViewLst::AfterCompoundEdit(bool AFreezeViews) {
  if (AFreezeViews) Parent->EndChange(false, true);
}

void TViewLst::DoUserEventAfterDocChange() {
  // Status is fired only when no bracket is still open; OnChange is raised after it unless
  // suppressed.
  if (!Parent->IsUpdating()) Parent->FireStatusChanged();
  if (!Parent->SuppressChangeEvent && Parent->OnChange) Parent->OnChange(Parent);
}

void TViewLst::DocumentDestroing() {
  // The document is detached without storing its state and the dummy is attached; the bracket is
  // closed on both the success and failure paths.
  Parent->BeginChange(true, true);
  try {
    Parent->DetachDocument(false);
    Parent->AttachDocument(nullptr);
  } catch (...) {
    Parent->EndChange(true);
    throw;
  }
  Parent->EndChange(true);
}

// --- the part parent ---

void TViewPartParent::BeginChange() { View->BeginChange(true); }

// A part's change ends through PartEndChange, which always repaints in full and reports a
// view-settings change.
void TViewPartParent::EndChange(bool AResetCache) { View->PartEndChange(AResetCache); }

TObject* TViewPartParent::GetOwnerComponent() { return View; }

bool TViewPartParent::OwnerLoading() { return View->Loading(); }

// --- construction ---

TKitCustomEditView::TKitCustomEditView(TKitEditHost& AHost) : FHost(AHost) {
  // The completion timer exists from the start but stays disabled until the completion state
  // enables it.
  FCompletionTimer = FHost.CreateTimer([this] { CompletionTimerTick(); });
  FCompletionTimer->SetInterval(FCompletionTimeout);
  FCompletionTimer->SetEnabled(false);
  FComplSettings = std::make_unique<TKitEditCompletionSettings>(this);
  FPartParent = std::make_unique<TViewPartParent>(this);
  // The read-only dummy document stands in for the screen cache whenever no real document is
  // attached.
  FDummyDoc = std::make_unique<TKitEditDocument>();
  FDummyDoc->SetReadOnly(true);
  FDocLst = std::make_unique<TViewLst>(this);
  // The bold font is the normal font with bold added; both get measured fonts, and the bold one
  // sets the line height in UpdateMetrics.
  FFontBold = FFont;
  FFontBold.Style |= fsBold;
  FMeasureFont = FHost.Measurer().CreateFont(FFont, 0);
  FMeasureFontBold = FHost.Measurer().CreateFont(FFontBold, 0);
  FSpecialChars = std::make_unique<TKitSpecialChars>(FPartParent.get());
  // The screen cache must exist before AttachDocument and UpdateMetrics, which both use it.
  FScreenCache =
      std::make_unique<TScreenCache>(this, FSpecialChars.get(), &FHost.Measurer(), FFont, 80, 1, 100, 8, wmNoWrap);
  AttachDocument(nullptr);
  FGutter = std::make_unique<TKitGutter>(this);
  UpdateMetrics();
  FScrollTimer = FHost.CreateTimer([this] { ScrollTimerTick(); });
  FScrollTimer->SetInterval(FScrollTimerBase);
  FScrollTimer->SetEnabled(false);
  FSysDoubleClickTime = FHost.SystemMetric(smDoubleClickTime);
  FHighlightSettings = std::make_unique<TKitEditHighlightSettings>(this);
  FScreenCache->SetHighlightAttrs(FHighlightSettings->Attributes(), FHighlightSettings->UseHighlight());
  FDefaultCommands = std::make_unique<TKitEditCommandList>(this);
  FCustomCommands = std::make_unique<TKitEditCommandList>(this);
  // Status changes collected while building are dropped so that they are not reported later.
  FScreenCache->ResetStatusChanges();
}

TKitCustomEditView::~TKitCustomEditView() {
  // The destroying state is set first; errors while leaving modes and detaching are swallowed so
  // the destructor can finish.
  FState.Include(siDestroing);
  try {
    LeaveStates(kKitCommandModes);
    DetachDocument(false);
    FScreenCache->DetachFromDocument(false);
  } catch (...) {
    // Nothing a going view could do about it.
  }
  FScrollTimer.reset();
  FCompletionTimer.reset();
  while (!FPrintTasks.empty()) FPrintTasks.front()->SetView(nullptr);
  // Counters are zeroed so nothing still running treats the view as inside a bracket or locked.
  FUpdatingCnt = 0;
  FChangesLock = 0;
  FHighlightSettings.reset();
  FComplSettings.reset();
  FGutter.reset();
  FScreenCache.reset();
  FDummyDoc.reset();
}

// --- the document ---

void TKitCustomEditView::AttachDocument(TKitEditDocument* ADoc) {
  // With no document the dummy feeds the screen cache, but FFDoc stays null, so CheckDocument
  // still fails.
  TKitEditDocument& doc = ADoc != nullptr ? *ADoc : *FDummyDoc;
  FFDoc = ADoc;
  FScreenCache->AttachToDocument(doc);
  if (ADoc != nullptr) {
    FDocInternal = &ADoc->Internal();
    FDocInternal->AddListener(FDocLst.get());
    // Only a real document gets the listener and hands out an author id for this view.
    FAuthorID = FDocInternal->GetNextAuthorID();
  }
  // The cached window is invalidated from the lowest possible key on every attach.
  FCachedWin.InvalidateFromKey1(INT32_MIN);
  RebuildCheckTokenIds();
}

void TKitCustomEditView::DetachDocument(bool AStoreState) {
  // Only a real document needs modes left, searching closed, cached state stored and the listener
  // removed; the author id goes back to -1.
  if (FFDoc != nullptr) {
    LeaveStates(kKitCommandModes);
    CloseSearchState();
    FScreenMarksChanged = false;
    FScreenCache->DetachFromDocument(AStoreState);
    FDocInternal->RemoveListener(FDocLst.get());
    FDocInternal = nullptr;
    FFDoc = nullptr;
    FAuthorID = -1;
  } else {
    FScreenCache->DetachFromDocument(false);
  }
}

// Setting the current document again does nothing; otherwise the old one is detached with its
// state stored.
void TKitCustomEditView::SetDocument(TKitEditDocument* ADoc) {
  if (ADoc == FFDoc) return;
  BeginChange(true);
  try {
    DetachDocument(true);
    AttachDocument(ADoc);
  } catch (...) {
    // After a failure the dummy is attached if the cache was left without any document, so the
    // view stays usable before the error goes on.
    if (FScreenCache->Document() == nullptr) AttachDocument(nullptr);
    EndChange(true);
    throw;
  }
  EndChange(true);
}

void TKitCustomEditView::CheckDocument() const {
  if (FFDoc == nullptr) KitViewError("Document must be attached to View for this operation");
}

void TKitCustomEditView::CheckEditable() const {
  CheckDocument();
  if (IsReadOnly()) KitViewError("This View or its Document is read-only.");
}

// The view is read-only when its own flag is set or when its attached document is read-only.
bool TKitCustomEditView::IsReadOnly() const { return FReadOnly || (FFDoc != nullptr && FFDoc->ReadOnly()); }

// --- brackets ---

void TKitCustomEditView::BeginUpdate() { BeginChange(false); }

void TKitCustomEditView::EndUpdate() { EndChange(false); }

// Throws while LockPaint is in force. Nested calls only raise the counter; the snapshot, status
// reset and caret hiding happen for the outermost one alone.
void TKitCustomEditView::BeginChange(bool ALeaveModes, bool ADocEvent) {
  if (FChangesLock > 0) KitViewError("View is locked for changes");
  if (FUpdatingCnt == 0) {
    FOldGutterWidth = FGutterWidth;
    FScreenMarksChanged = false;
    FScreenCache->ResetStatusChanges();
    HideCaret();
  }
  ++FUpdatingCnt;
  if (ALeaveModes) {
    // Document events leave command modes only when FCmdModesLock is zero; other callers always
    // leave them.
    if (ADocEvent) LeaveStatesLocked(kKitCommandModes);
    else LeaveStates(kKitCommandModes);
  }
}

// The cached window is invalidated and the repaint flag gathered on every call, but the remaining
// work runs only when the outermost bracket closes.
void TKitCustomEditView::EndChange(bool AFullRepaint, bool AQuiet, bool AResetCache) {
  FCachedWin.InvalidateFromKey1(0);
  if (AResetCache) FScreenCache->ResetPreserve();
  FFullRepaint = FFullRepaint || AFullRepaint;
  if (FUpdatingCnt > 0) --FUpdatingCnt;
  if (FUpdatingCnt > 0) return;
  UpdateMetrics();
  TScreenCache& c = *FScreenCache;
  c.UpdateCaches();
  // Scrolled past the end of the text: the top comes back so that the text fills the screen.
  const int rows = c.LinesOnScreenScroll();
  if (rows < c.ScreenHeightLines()) {
    const int last = c.FirstLineScroll() + std::max(rows, 1) - 1;
    if (rows < std::min(5, last)) c.SetFirstLineAsScroll(std::max(0, last - FullLinesOnScreen() + 1));
  }
  FStatusChanges |= c.StatusChanges();
  // Screen marks flagged by mark events during the bracket are recalculated once here.
  if (FScreenMarksChanged) {
    c.UpdateScreenMarks();
    FScreenMarksChanged = false;
  }
  // A changed screen size needs every pixel repainted.
  if (FStatusChanges.Contains(scScreenSize)) FFullRepaint = true;
  InvalidateChanges(FFullRepaint);
  UpdateCaret();
  FFullRepaint = false;
  // Quiet brackets keep the collected status for a later FireStatusChanged.
  if (!AQuiet) FireStatusChanged();
  if (FHost.HasWindow()) UpdateScrollBars();
}

void TKitCustomEditView::PartEndChange(bool AResetCache) {
  AddStatusChange(scViewSettings);
  FCachedWin.InvalidateFromKey1(0);
  EndChange(true, false, AResetCache);
}

void TKitCustomEditView::DocumentRefresh() {
  BeginChange(true);
  // Unlike the listener's refresh, this bracket also invalidates the cached window from the lowest
  // key and ends quietly.
  FCachedWin.InvalidateFromKey1(INT32_MIN);
  FScreenCache->DocumentRefresh();
  EndChange(true, true);
}

void TKitCustomEditView::LockPaint() {
  // While the lock count is above zero BeginChange throws, and the document's markers and changes
  // stay locked as well.
  ++FChangesLock;
  if (FDocInternal != nullptr) {
    FDocInternal->LockMarkers();
    FDocInternal->LockChanges();
  }
}

void TKitCustomEditView::UnlockPaint() {
  ZV_ASSERT(FChangesLock >= 1);
  // Unlocking happens in reverse order of locking.
  if (FDocInternal != nullptr) {
    FDocInternal->UnlockChanges();
    FDocInternal->UnlockMarkers();
  }
  --FChangesLock;
}

void TKitCustomEditView::FireStatusChanged() {
  // The set is copied and cleared before the handler runs, so changes the handler causes start
  // afresh; without a handler, with nothing pending or while loading it is simply dropped.
  if (OnStatusChanged && !FStatusChanges.Empty() && !FLoading) {
    const TKitViewStatusChanges changes = FStatusChanges;
    FStatusChanges = {};
    OnStatusChanged(this, changes);
  }
  FStatusChanges = {};
}

// --- internal states ---

void TKitCustomEditView::IncludeState(TKitEditInternalState AState) {
  // Entering a state again does nothing; entering incremental search starts it.
  if (FState.Contains(AState)) return;
  FState.Include(AState);
  if (AState == siIncrementalSearch) IncrementalSearchStart();
}

void TKitCustomEditView::ExcludeState(TKitEditInternalState AState) {
  if (!FState.Contains(AState)) return;
  // Each state's teardown runs before its flag is cleared, while InState still reports it.
  switch (AState) {
    case siComplListShown: CompletionListHide(); break;
    case siComplTimer:
      if (FCompletionTimer) FCompletionTimer->SetEnabled(false);
      break;
    case siIncrementalSearch: IncrementalSearchEnd(); break;
    default: break;
  }
  FState.Exclude(AState);
}

void TKitCustomEditView::LeaveStates(TKitEditInternalStates AStates) {
  // States are left in enumeration order, from siWaitDrag to siPainting; states outside that range
  // are never left here.
  for (int s = siWaitDrag; s <= siPainting; ++s)
    if (AStates.Contains(static_cast<TKitEditInternalState>(s))) ExcludeState(static_cast<TKitEditInternalState>(s));
}

void TKitCustomEditView::LeaveStatesLocked(TKitEditInternalStates AStates) {
  if (FCmdModesLock == 0) LeaveStates(AStates);
}

void TKitCustomEditView::CheckComplListShown(bool AShown) const {
  // Throws when the completion list is shown and should not be, or the other way round.
  if (InState(siComplListShown) == AShown) return;
  if (AShown) KitViewError("Completion list should be shown for this command (or method)");
  KitViewError("Completion list should NOT be shown for this command (or method)");
}

void TKitCustomEditView::CheckIncrementalSearch(bool AOn) const {
  if (InState(siIncrementalSearch) == AOn) return;
  if (AOn) KitViewError("View should be in incremental search mode for this command (or method)");
  KitViewError("View should NOT be in incremental search mode for this command (or method)");
}

// --- metrics and caret ---

void TKitCustomEditView::UpdateMetrics() {
  const TKitTextMetrics& bold = FMeasureFontBold->Metrics();
  // The line height comes from the bold font and is at least 1, so the divisions below are safe.
  FLineHeight = std::max(1, bold.Height + bold.ExternalLeading);
  FGutterWidth = FGutter ? FGutter->GetWidth() : 0;
  int width, height;
  if (FHost.HasWindow()) {
    const TKitRect client = FHost.ClientRect();
    const int clientH = std::max(0, KitRectHeight(client));
    width = std::max(1, KitRectWidth(client) - FGutterWidth);
    // A partly visible bottom line counts as a line: a 100-pixel client area with 16-pixel lines
    // gives 6 + 1 = 7.
    height = std::max(1, clientH / FLineHeight + (clientH % FLineHeight > 0 ? 1 : 0));
    FFontMetrics = FMeasureFont->Metrics();
  } else {
    // Without a window the screen is a square of the stored height, at least two line heights on
    // each side.
    width = height = std::max(2 * FLineHeight, FHeight);
  }
  FScreenCache->SetScreenSize(width, height);
}

int TKitCustomEditView::FullLinesOnScreen() const {
  int lines = FScreenCache->ScreenHeightLines();
  // The partial bottom line counted by UpdateMetrics is taken off again: 100 pixels of 16 gives 6,
  // never less than 1.
  if (FHost.HasWindow() && FLineHeight > 0 && KitRectHeight(FHost.ClientRect()) % FLineHeight > 0) --lines;
  return std::max(1, lines);
}

int TKitCustomEditView::TextWidth(const TKitString& AText) { return KitTextWidth(*FMeasureFont, AText); }

void TKitCustomEditView::HideCaret() {
  if (!FCaretShown) return;
  FHost.HideCaret();
  FCaretShown = false;
}

void TKitCustomEditView::UpdateCaret() {
  // The caret is hidden without a window, focus or real document, or when the cursor lies outside
  // the screen.
  if (!FHost.HasWindow() || !FHost.Focused() || FFDoc == nullptr || !FScreenCache->IsCursorInScreenBounds()) {
    HideCaret();
    return;
  }
  TScreenCache& c = *FScreenCache;
  const TKitPoint cursor = c.CursorPos();
  int64_t start;
  int width;
  c.ScrollPosToScreenPix(cursor, start, width);
  const TKitRect line = ScreenLineRect(cursor.Y - c.FirstLineScroll());
  // The x position is clamped to half the int range so adding the caret width cannot overflow.
  const int x = static_cast<int>(KitClamp<int64_t>(FGutterWidth + start, INT32_MIN / 2, INT32_MAX / 2));
  // The insert caret is 2 pixels wide; the overwrite caret covers the character under the cursor,
  // at least 1 pixel.
  const int w = FInsCaret ? 2 : std::max(1, width);
  const TKitRect rect{x, line.Top, x + w, line.Top + FLineHeight};
  if (FCaretShown && rect == FCaretRect) return;
  // The system caret is recreated only when it has never been made or its size changed; otherwise
  // it is just moved.
  if (!FCaretCreated || KitRectWidth(rect) != KitRectWidth(FCaretRect) ||
      KitRectHeight(rect) != KitRectHeight(FCaretRect)) {
    FHost.CreateCaret(w, FLineHeight);
    FCaretCreated = true;
  }
  FHost.SetCaretPos(rect.Left, rect.Top);
  FHost.ShowCaret();
  FCaretShown = true;
  FCaretRect = rect;
}

void TKitCustomEditView::UpdateCaretShape() {
  FInsCaret = !FViewSettings.Contains(vsOverwrite);
  // Clearing FCaretCreated makes the next UpdateCaret recreate the caret in the new shape.
  FCaretCreated = false;
}

TKitRect TKitCustomEditView::ScreenLineRect(int AScreenLine) const {
  const TKitRect client = FHost.ClientRect();
  // The top is computed in 64 bits and clamped to half the int range, so the bottom edge cannot
  // overflow either.
  const int64_t top = int64_t{client.Top} + int64_t{FLineHeight} * AScreenLine;
  const int t = static_cast<int>(KitClamp<int64_t>(top, INT32_MIN / 2, INT32_MAX / 2));
  return {client.Left, t, client.Right, t + FLineHeight};
}

void TKitCustomEditView::InvalidateChanges(bool AFull) {
  // Inside a bracket nothing is invalidated; the outermost EndChange calls this.
  if (FUpdatingCnt > 0) return;
  TScreenCache& c = *FScreenCache;
  if (!FHost.HasWindow()) {
    c.UnsetDirties();
    return;
  }
  bool any = false;
  // A gutter width that differs from the snapshot taken by BeginChange shifts every line, so the
  // whole window is repainted.
  if (AFull || FOldGutterWidth != FGutterWidth) {
    FHost.InvalidateAll();
    any = true;
  } else {
    const int rows = c.LinesOnScreenScroll();
    // Lines up to the previous line count are also repainted, so rows that no longer hold text get
    // cleared.
    const int n = std::max(rows, c.OldLinesOnScreenScroll());
    for (int i = 0; i < n; ++i)
      if (i >= rows || c.IsScreenLineDirty(i)) {
        FHost.Invalidate(ScreenLineRect(i));
        any = true;
      }
  }
  c.UnsetDirties();
  // The window is updated at once only when something was invalidated.
  if (any) FHost.UpdateNow();
}

void TKitCustomEditView::InvalidateScrollLine(int AScrollLine) {
  TScreenCache& c = *FScreenCache;
  // Lines outside the screen, or a view without a window, are ignored.
  if (!FHost.HasWindow() || !c.IsScrollInScreenYBounds(AScrollLine)) return;
  FHost.Invalidate(ScreenLineRect(AScrollLine - c.FirstLineScroll()));
}

// --- properties ---

template <class F>
void TKitCustomEditView::PropertyChange(TKitViewStatusChange AChange, F AStore) {
  // The status change is recorded on the failure path too, so the closing bracket reports it
  // before the error goes on.
  BeginChange(true);
  try {
    AStore();
  } catch (...) {
    AddStatusChange(AChange);
    EndChange(true);
    throw;
  }
  AddStatusChange(AChange);
  EndChange(true);
}

void TKitCustomEditView::SetViewSettings(TKitViewSettings AValue) {
  if (AValue == FViewSettings) return;
  PropertyChange(scViewSettings, [&] {
    FViewSettings = AValue;
    // The caret shape follows the overwrite setting, and metrics are recalculated.
    UpdateCaretShape();
    UpdateMetrics();
  });
}

void TKitCustomEditView::SetTabWidth(int AValue) {
  if (AValue == FTabWidth) return;
  // The width must lie in [1, 200]; the cache gets it before the field so that a failure in the
  // cache leaves the field unchanged.
  if (!KitInRange(AValue, 1, 200)) KitViewError("Bad tab width: %d. It should be in bounds: [%d, %d]", AValue, 1, 200);
  PropertyChange(scViewSettings, [&] {
    FScreenCache->SetTabWidth(AValue);
    FTabWidth = AValue;
  });
}

void TKitCustomEditView::SetIndentWidth(int AValue) {
  if (AValue == FIndentWidth) return;
  PropertyChange(scViewSettings, [&] { FIndentWidth = AValue; });
}

void TKitCustomEditView::FontChanged() {
  FFontBold = FFont;
  FFontBold.Style |= fsBold;
  // Both measured fonts are rebuilt, the cache remeasures, and every print task that follows the
  // view's font takes the new one.
  FMeasureFont = FHost.Measurer().CreateFont(FFont, 0);
  FMeasureFontBold = FHost.Measurer().CreateFont(FFontBold, 0);
  FScreenCache->SetFont(FFont);
  UpdateMetrics();
  for (TKitEditPrintTask* t : FPrintTasks) t->ViewFontChanged();
}

void TKitCustomEditView::SetFont(const TKitFont& AValue) {
  if (AValue == FFont) return;
  PropertyChange(scFont, [&] {
    FFont = AValue;
    FontChanged();
  });
}

void TKitCustomEditView::SetWrapMode(TKitViewWrapMode AValue) {
  // A value outside the enumeration becomes wmNoWrap before the comparison.
  if (AValue < wmNoWrap || AValue > wmWrapToWindow) AValue = wmNoWrap;
  if (AValue == WrapMode()) return;
  PropertyChange(scViewSettings, [&] { FScreenCache->SetWrapMode(AValue); });
}

void TKitCustomEditView::SetWrapRulerWidth(int AValue) {
  if (AValue == WrapRulerWidth()) return;
  PropertyChange(scWrapSettings, [&] { FScreenCache->SetWrapWidth(AValue); });
}

void TKitCustomEditView::SetReadOnly(bool AValue) {
  if (AValue == FReadOnly) return;
  PropertyChange(scViewSettings, [&] {
    FReadOnly = AValue;
    // Switching read-only leaves all command modes.
    LeaveStates(kKitCommandModes);
  });
}

void TKitCustomEditView::SetColor(TColor& AField, TColor AValue) {
  if (AField == AValue) return;
  PropertyChange(scViewSettings, [&] { AField = AValue; });
}

void TKitCustomEditView::SetHighlightSettings(const TKitEditHighlightSettings& AValue) {
  FHighlightSettings->Assign(AValue);
}

void TKitCustomEditView::SetBorderStyle(TKitBorderStyle AValue) {
  if (AValue == FBorderStyle) return;
  // Only the completion states are left, and no bracket is opened, so no status change is
  // reported.
  LeaveStates({siComplWordTyping, siComplListShown});
  FBorderStyle = AValue;
}

void TKitCustomEditView::SetStoreDocSettingsLimit(int AValue) {
  if (AValue != FScreenCache->StoreDocSettingsLimit()) FScreenCache->SetStoreDocSettingsLimit(AValue);
}

void TKitCustomEditView::SetBounds(int AWidth, int AHeight) {
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // An empty bracket recalculates the metrics for the new size and repaints in full.
  BeginChange(false);
  EndChange(true);
}

void TKitCustomEditView::SetSelectionStart(const TKitPoint& AValue) {
  BeginChange(true);
  try {
    // The other selection end and the block mode are kept; this bracket and the ones below end
    // without a full repaint.
    FScreenCache->SetSelection(AValue, FScreenCache->SelEnd(), SelectionBlockMode());
  } catch (...) {
    EndChange(false);
    throw;
  }
  EndChange(false);
}

void TKitCustomEditView::SetSelectionEnd(const TKitPoint& AValue) {
  BeginChange(true);
  try {
    FScreenCache->SetSelection(FScreenCache->SelStart(), AValue, SelectionBlockMode());
  } catch (...) {
    EndChange(false);
    throw;
  }
  EndChange(false);
}

void TKitCustomEditView::SetSelectionOffsetStart(const TOffsetPoint& AValue) {
  BeginChange(true);
  try {
    FScreenCache->SetSelection(AValue, SelectionOffsetEnd(), SelectionBlockMode());
  } catch (...) {
    EndChange(false);
    throw;
  }
  EndChange(false);
}

void TKitCustomEditView::SetSelectionOffsetEnd(const TOffsetPoint& AValue) {
  BeginChange(true);
  try {
    FScreenCache->SetSelection(SelectionOffsetStart(), AValue, SelectionBlockMode());
  } catch (...) {
    EndChange(false);
    throw;
  }
  EndChange(false);
}

void TKitCustomEditView::SetSelectionBlockMode(bool AValue) {
  BeginChange(true);
  try {
    // Both ends are kept and only the block mode changes.
    FScreenCache->SetSelection(SelectionOffsetStart(), SelectionOffsetEnd(), AValue);
  } catch (...) {
    EndChange(false);
    throw;
  }
  EndChange(false);
}

void TKitCustomEditView::SetSyntaxCheckTokens(const TKitStringList& AValue) {
  if (AValue == FSyntaxCheckTokens) return;
  PropertyChange(scViewSettings, [&] {
    FSyntaxCheckTokens = AValue;
    RebuildCheckTokenIds();
  });
}

void TKitCustomEditView::RebuildCheckTokenIds() {
  FSyntaxCheckTokenIds.clear();
  // The parser of the current document is used, which may be the dummy's.
  TKitEditParserBase& parser = CurrentDocument().GetParser();
  for (const TKitString& line : FSyntaxCheckTokens) {
    size_t i = 0;
    // Each line is split into words at characters up to and including space; every word's token
    // ids are appended, so "begin end" adds the ids of "begin" and then those of "end".
    while (i < line.size()) {
      while (i < line.size() && line[i] <= u' ') ++i;
      size_t j = i;
      while (j < line.size() && line[j] > u' ') ++j;
      if (j > i) {
        TKitIntArray ids;
        parser.GetAllTokenIDs(line.substr(i, j - i), ids);
        FSyntaxCheckTokenIds.insert(FSyntaxCheckTokenIds.end(), ids.begin(), ids.end());
      }
      i = j;
    }
  }
  // The ids are sorted; duplicates are kept.
  std::sort(FSyntaxCheckTokenIds.begin(), FSyntaxCheckTokenIds.end());
}

// --- print tasks ---

TKitEditPrintTask::TKitEditPrintTask() : FSpecialChars(std::make_unique<TKitSpecialChars>(&FParent)) {}

TKitEditPrintTask::~TKitEditPrintTask() { SetView(nullptr); }

void TKitEditPrintTask::SetView(TKitCustomEditView* AView) {
  // The task leaves the old view's list before joining the new one, so it is registered with at
  // most one view.
  if (AView == FView) return;
  if (FView != nullptr) std::erase(FView->FPrintTasks, this);
  FView = AView;
  if (AView == nullptr) return;
  AView->FPrintTasks.push_back(this);
  // The new view's special characters are copied, and its font too when FollowViewFont is set.
  FSpecialChars->Assign(AView->SpecialChars());
  if (FollowViewFont) FFont = AView->Font();
}

void TKitEditPrintTask::ViewFontChanged() {
  if (FollowViewFont && FView != nullptr) FFont = FView->Font();
}

void TKitEditPrintTask::EndPrinting() {
  // Checks run in order: pages prepared, view assigned, printer assigned, then a usable printer;
  // only the last throws a print error.
  if (!FPagesPrepared) KitViewError("You should call PreparePages before this method");
  if (FView == nullptr) KitViewError("View property should be assigned for this method");
  if (FPrinter == nullptr) KitViewError("Printer property should be assigned for this method");
  if (FPrinter->PrinterCount() <= 0 || FPrinter->PrinterIndex() < 0 || !FPrinter->SettingsReadable())
    throw EKitPrintPackError("Invalid (or not set) default system printer");
  FPrinter->EndDoc();
  // The prepared flag is cleared, so another run has to prepare pages again.
  FPagesPrepared = false;
}

// --- block text ---

void KitNormalizeBlockRect(TKitPoint& AP1, TKitPoint& AP2) {
  // The corners are first ordered by row, then column: (5,3),(2,1) becomes (2,1),(5,3).
  if (AP2.Y < AP1.Y || (AP2.Y == AP1.Y && AP2.X < AP1.X)) std::swap(AP1, AP2);
  // A block over several rows with both columns equal is widened to one column: (4,1),(4,3) gives
  // (4,1),(5,3).
  if (AP1.Y != AP2.Y && AP1.X == AP2.X) ++AP2.X;
  // Finally the columns are put in ascending order: (7,1),(2,3) gives (2,1),(7,3).
  if (AP2.X < AP1.X) std::swap(AP1.X, AP2.X);
}

TSquaredSeq::TSquaredSeq(TKitCustomEditView& AView, const TKitPoint& AStart, const TKitPoint& AEnd) {
  TScreenCache& c = AView.ScreenCache();
  TKitEditDocument& doc = AView.CurrentDocument();
  TKitPoint s = AStart, e = AEnd;
  KitNormalizeBlockRect(s, e);
  // Rows are clamped to the text: not above row 0 and not below the last scroll line.
  s.Y = std::max(0, s.Y);
  e.Y = std::min(e.Y, c.LastScrollLine());
  TKitString text;
  const int tab = c.TabWidth();
  for (int y = s.Y; y <= e.Y; ++y) {
    const TKitPoint l{s.X, y}, r{e.X, y};
    // A row with zero width adds no characters, only its separator.
    if (l.X != r.X) {
      TOffsetPoint ol = c.ScrollPtToOffsetPt(l);
      TOffsetPoint orr = c.ScrollPtToOffsetPt(r);
      // A side between the halves of a surrogate pair takes the whole pair, as a block edit does.
      if (KitSplitsSurrogatePair(doc.Chars(), ol.Offset)) --ol.Offset;
      if (KitSplitsSurrogatePair(doc.Chars(), orr.Offset)) ++orr.Offset;
      // The line holding the left side gives the end used to tell whether a side lies past the
      // text.
      const TKitSegment line = doc.GetLine(doc.GetLineByOffset(ol.Offset));
      const int lineEnd = line.Start + line.Count;
      int lead = 0, trail = 0;
      if (ol.Offset == orr.Offset) {
        // Both sides inside the same character: only the width between them is filled with spaces,
        // or nothing when that position is the line end.
        trail = ol.Offset == lineEnd ? 0 : orr.InCharOffset - ol.InCharOffset;
      } else {
        int left, right;
        c.GetScrollCharScrollBounds(l, left, right);
        right = std::max(l.X, right);
        if (l.X != left) {
          // The left side falls inside a character: the part of it from the side to the
          // character's right bound becomes spaces.
          lead = right - l.X;
          ++ol.Offset;  // the partly covered character is not copied
        }
        // The part of the character at the right side that lies inside the block becomes spaces,
        // unless the right side is at the line end.
        trail = orr.Offset == lineEnd ? 0 : orr.InCharOffset;
      }
      text.append(static_cast<size_t>(std::max(0, lead)), u' ');
      TKitCharSeq& chars = doc.Chars();
      for (int o = ol.Offset; o < orr.Offset; ++o) {
        const char16_t ch = chars.GetChar(o);
        if (ch == u'\t') {
          const int x = c.OffsetToScroll(o).X;
          // A tab becomes spaces up to the next tab stop: at column 5 with a width of 4 it becomes
          // 3 spaces.
          text.append(static_cast<size_t>(tab - x % tab), u' ');
        } else {
          text += ch;
        }
      }
      text.append(static_cast<size_t>(std::max(0, trail)), u' ');
    }
    // Rows are joined with CR LF; the last row gets no line end.
    if (y < e.Y) text += u"\r\n";
  }
  Reset(text);
}

}  // namespace zv
