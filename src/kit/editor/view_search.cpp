// The view's find and replace layer over the document's pattern search, and incremental
// search. Matches become the selection; the questions (wrap around, confirm a replacement)
// go through the host's prompter after the view has painted the match.
#include <algorithm>

#include "kit/editor/view_internal.h"

namespace zv {

namespace {

constexpr TKitEditInternalStates kCompletionStates{siComplWordTyping, siComplListShown, siComplTimer};
constexpr TKitEditInternalStates kSearchLeaves{siComplWordTyping, siComplListShown, siComplTimer,
                                               siIncrementalSearch};
// Caption shared by the wrap-around question and the replacement confirmation.
const TKitString kConfirmCaption = u"Confirm";

// The offset lies between the CR and the LF of a line break.
bool InsideCrLf(TKitCharSeq& AChars, int AOffset) {
  // True only when the character before the offset is CR and the one at it is LF. The bounds test
  // keeps both reads inside the text. For "a\r\nb", offset 2 is inside, while offsets 1 and 3 are
  // not.
  return AOffset > 0 && AOffset < AChars.Count() && AChars.GetChar(AOffset - 1) == u'\r' &&
         AChars.GetChar(AOffset) == u'\n';
}

// A match never splits a line break: a start between CR and LF moves back before the CR,
// an end there moves on after the LF.
void OutOfLineBreak(TKitCharSeq& AChars, int& AStart, int& AEnd) {
  // For "ab\r\ncd", a start of 3 becomes 2 and an end of 3 becomes 4, so the selection covers the
  // whole break. Neither offset moves when it is not between CR and LF.
  if (InsideCrLf(AChars, AStart)) --AStart;
  if (InsideCrLf(AChars, AEnd)) ++AEnd;
}

// Clamps into [INT32_MIN / 2, INT32_MAX / 2]. For example, a 64-bit pixel coordinate of 5000000000
// comes back as 1073741823.
int ClampToInt(int64_t AValue) { return static_cast<int>(KitClamp<int64_t>(AValue, INT32_MIN / 2, INT32_MAX / 2)); }

}  // namespace

// Puts a box of AWidth by AHeight beside the match. Vertically, it goes to the side where more
// room is left once the box fits. Horizontally, it either ends at the match's right edge or starts
// at its left edge. When both sides leave equal room, that coordinate of ADefault stays. The sums
// use 64 bits so that extreme rectangle values cannot overflow.
TKitPoint KitPlaceNearMatch(const TKitRect& AMatch, const TKitRect& ATextArea, int AWidth, int AHeight,
                            const TKitPoint& ADefault) {
  TKitPoint p = ADefault;
  // Example: the text area spans 0..600, the match spans 100..120, and the box height is 150. Then
  // above = max(0, 100 - 150) = 0 and below = 600 - 120 - 150 = 330, so Y becomes 122, two pixels
  // under the match.
  const int64_t above = std::max<int64_t>(0, int64_t{AMatch.Top} - ATextArea.Top - AHeight);
  const int64_t below = std::max<int64_t>(0, int64_t{ATextArea.Bottom} - AMatch.Bottom - AHeight);
  if (above > below) p.Y = AMatch.Top - 2 - AHeight;
  else if (below > above) p.Y = AMatch.Bottom + 2;
  // Room left of a box whose right edge is at the match's end, right of one whose left edge
  // is at the match's start.
  const int64_t leftRoom = std::max<int64_t>(0, int64_t{AMatch.Right} - AWidth - ATextArea.Left);
  const int64_t rightRoom = std::max<int64_t>(0, int64_t{ATextArea.Right} - AMatch.Left - AWidth);
  // Equal room, including zero on both sides, keeps ADefault.X.
  if (leftRoom > rightRoom) p.X = AMatch.Right - AWidth;
  else if (rightRoom > leftRoom) p.X = AMatch.Left;
  return p;
}

// --- small steps on the cursor and the selection ---

TKitDocUndoInfoPtr TKitCustomEditView::SearchUndoInfo() {
  // Captures the cursor offset at the moment a compound replace action or a wrap-around jump is
  // recorded.
  return std::make_unique<TCursorUndoInfo>(FScreenCache->CursorOffset(), false);
}

void TKitCustomEditView::SearchSetCursor(const TOffsetPoint& AOffPt) {
  // Every cursor move in search and replace goes through here, always with scBackward and false,
  // so all of them behave alike.
  FScreenCache->SetCursorOffset(AOffPt, scBackward, false);
}

// ACursorAtStart puts the cursor on the match's start. DoSearchNext asks for this on backward and
// incremental steps, so the next backward step begins before the match and an incremental step can
// extend the same match.
void TKitCustomEditView::SearchSelect(int AStart, int AEnd, bool ACursorAtStart) {
  // The cursor stands on the selection's active end.
  if (ACursorAtStart) FScreenCache->SetSelection(TOffsetPoint{AEnd, 0}, TOffsetPoint{AStart, 0}, false);
  else FScreenCache->SetSelection(TOffsetPoint{AStart, 0}, TOffsetPoint{AEnd, 0}, false);
  SearchSetCursor({ACursorAtStart ? AStart : AEnd, 0});
}

void TKitCustomEditView::SearchCancelSelection() {
  // Collapses the selection onto the cursor and keeps the current block mode.
  const TOffsetPoint c = FScreenCache->CursorOffset();
  FScreenCache->SetSelection(c, c, FScreenCache->SelBlockMode());
}

void TKitCustomEditView::SearchScrollTo(const TKitPoint& AScroll, bool AAvoidEdge) {
  // Without an attached document there is nothing to scroll, so the call does nothing.
  if (FFDoc != nullptr) ScrollToPos(AScroll, AAvoidEdge);
}

// Returns the match's screen rectangle in pixels, used to place the confirmation box near it. A
// match that spans lines is measured only on its first line. The caches are brought up to date
// first because the offsets are converted through them.
TKitRect TKitCustomEditView::SearchMatchRect(int AStart, int ACount) {
  TScreenCache& c = *FScreenCache;
  c.UpdateCaches();
  int start = AStart, end = AStart + ACount;
  OutOfLineBreak(CurrentDocument().Chars(), start, end);
  const TKitPoint s = c.OffsetToScroll(start);
  TKitPoint e = c.OffsetToScroll(end);
  // A match over several lines: the end of its first line.
  if (e.Y != s.Y) e = {c.GetScrollLineVisWidth(s.Y), s.Y};
  int64_t sx, ex;
  int sw, ew;
  c.ScrollPosToScreenPix(s, sx, sw);
  c.ScrollPosToScreenPix(e, ex, ew);
  // The end is kept at or right of the start and at most at the screen width, so the rectangle is
  // never inverted and a match running past the right edge stops there.
  ex = std::min<int64_t>(std::max(ex, sx), c.ScreenWidthPixels());
  const TKitRect line = ScreenLineRect(s.Y - c.FirstLineScroll());
  // Scroll pixels are measured from the text, so the gutter width is added to reach screen x.
  return {ClampToInt(FGutterWidth + sx), line.Top, ClampToInt(FGutterWidth + ex), line.Bottom};
}

// Selects the match and scrolls both of its ends into view. The start is scrolled to last, so it
// has the final say when the match is taller or wider than the window.
void TKitCustomEditView::ShowFoundMatch(int AStart, int ACount, bool ABackward) {
  int start = AStart, end = AStart + ACount;
  OutOfLineBreak(CurrentDocument().Chars(), start, end);
  Updating([&] {
    SearchSelect(start, end, ABackward);
    SearchScrollTo(FScreenCache->OffsetToScroll(end), true);
    SearchScrollTo(FScreenCache->OffsetToScroll(start), true);
  });
}

// --- the search state ---

void TKitCustomEditView::CloseSearchState() {
  // The bag is closed by the call matching the state it was opened in, so this must run before
  // FSearchState is changed. The bag's own document is used, which need not be the current one.
  if (!FSearchStateBag) return;
  ZV_ASSERT(FSearchState != stNothing);
  TKitEditDocument& doc = *FSearchStateBag->Internal->Doc;
  if (FSearchState == stInReplace) doc.ReplacePatternClose(FSearchStateBag);
  else doc.FindPatternClose(FSearchStateBag);
}

void TKitCustomEditView::ApplySearchStart() {
  // Only ssTextStartEnd moves the cursor: to 0 for a forward search, or to the text's end for a
  // backward one. FindFromCursor then starts from that bound.
  if (FSearchArgs.Start != ssTextStartEnd) return;
  const int n = CurrentDocument().CharsCount();
  Updating([&] { SearchSetCursor({FSearchArgs.Direction == sdForward ? 0 : n, 0}); });
}

void TKitCustomEditView::AssignSearchReplaceArgs(const TKitEditSearchArguments& AArgs,
                                                 TKitEditViewSearchState AState) {
  // Order matters: the old bag is closed while FSearchState still names the state it was opened
  // in.
  LeaveStates(kSearchLeaves);
  CloseSearchState();
  FSearchArgs = AArgs;
  FSearchState = AState;
}

// Asks whether to restart from the other end. It returns false without asking when the search
// already began at the bound it would wrap to; forward from 0 is one case. An OnNotFound handler
// replaces the prompt, and it wraps only if the handler sets saGoStartEnd, since the action starts
// as saCancel.
bool TKitCustomEditView::AskWrapAround(TKitEditSearchDirection ADirection, int AFrom) {
  const bool forward = ADirection == sdForward;
  if (forward ? AFrom <= 0 : AFrom >= CurrentDocument().CharsCount()) return false;
  if (OnNotFound) {
    TKitEditNotFoundAction action = saCancel;
    OnNotFound(this, action);
    return action == saGoStartEnd;
  }
  const TKitString text = forward ? u"End of document reached. Continue search/replace from start?"
                                  : u"Start of document reached. Continue search/replace from end?";
  return FHost.Prompter().MessageBox(kConfirmCaption, text, pkConfirmation, pbYes | pbNo, nullptr) == prYes;
}

// --- search ---

bool TKitCustomEditView::SearchFirst(const TKitEditSearchArguments& AArgs) {
  // Starts a search afresh. The old bag is closed before FSearchState is overwritten, then the
  // first step runs with AFirst set.
  CheckDocument();
  CloseSearchState();
  FSearchState = stInSearch;
  FSearchArgs = AArgs;
  LeaveStatesLocked(kSearchLeaves);
  return DoSearchNext(true);
}

bool TKitCustomEditView::SearchNext() {
  // During incremental search this steps to the next occurrence of the typed text. Otherwise it
  // continues the open search.
  if (InIncrementalSearch()) return IncrementalSearchForward();
  return DoSearchNext(false);
}

// The next match from the cursor: the search under way goes on, or one starts there.
bool TKitCustomEditView::FindFromCursor(int& AFrom) {
  // With an open bag, the search continues from the cursor. Otherwise it resets the replacement
  // count, applies the start setting and opens a bag limited to the text on the search side of the
  // cursor. For 100 characters and a cursor at 30, that is 70 characters forward or 30 backward.
  // AFrom returns the offset searched from, which the wrap question and the stop report use.
  TKitEditDocument& doc = *FFDoc;
  if (FSearchStateBag) {
    AFrom = FScreenCache->CursorOffset().Offset;
    return doc.FindPatternNext(AFrom, *FSearchStateBag);
  }
  FSearchNumOfReplacements = 0;
  ApplySearchStart();
  AFrom = FScreenCache->CursorOffset().Offset;
  const bool backward = FSearchArgs.Direction == sdBackward;
  FSearchStateBag = doc.FindPatternFirst(AFrom, backward ? AFrom : doc.CharsCount() - AFrom, FSearchArgs.Direction,
                                         FSearchArgs.Options, FSearchArgs.Search);
  return FSearchStateBag != nullptr;
}

// Runs one search step and leaves the cursor as it was on every failure. A match becomes the
// selection. A stop reported by the document records FSearchStoppedAt, and for backward searches
// FSearchStoppedFrom. A miss may wrap through SearchFirst. That nested search ends, because the
// cursor then stands at the bound, so AskWrapAround returns false there without asking.
bool TKitCustomEditView::DoSearchNext(bool AFirst) {
  const bool inc = InIncrementalSearch();
  TModesLock lock(*this, inc);
  CheckDocument();
  if (FSearchState != stInSearch) KitViewError("You should call BeginSearch before SearchNext");
  LeaveStates(kCompletionStates);
  TKitEditDocument& doc = *FFDoc;
  const TOffsetPoint remembered = FScreenCache->CursorOffset();
  const bool backward = FSearchArgs.Direction == sdBackward;
  // -1 in both fields means the search was not stopped.
  FSearchStoppedAt = FSearchStoppedFrom = -1;
  int from = remembered.Offset;
  bool found;
  try {
    found = FindFromCursor(from);
  } catch (const EKitEditSearchStopped& E) {
    // No answer to go on from: the caller tells where the search stopped.
    FSearchStoppedAt = E.Offset;
    if (backward) FSearchStoppedFrom = from;
    Updating([&] { SearchSetCursor(remembered); });
    return false;
  }
  if (found) {
    int start = FSearchStateBag->FoundSegment.Start;
    int end = start + FSearchStateBag->FoundSegment.Count;
    OutOfLineBreak(doc.Chars(), start, end);
    Updating([&] {
      SearchSelect(start, end, backward || inc);
      SearchScrollToCursor();
    });
    return true;
  }
  bool result = false;
  // The first step of an incremental search never wraps. IncrementalSearchAddChar treats the miss
  // as a failed keystroke instead.
  if (!(AFirst && inc) && AskWrapAround(FSearchArgs.Direction, from)) {
    Updating([&] { SearchSetCursor({backward ? doc.CharsCount() : 0, 0}); });
    // Passed as a copy, because SearchFirst assigns FSearchArgs from its argument.
    const TKitEditSearchArguments args = FSearchArgs;
    result = SearchFirst(args);
  }
  if (!result) Updating([&] { SearchSetCursor(remembered); });
  return result;
}

// --- replace ---

// A replacement that began at the caret pushed it past the new text: the caret goes back
// before that text, where it stood, as replacements after it leave it.
void TKitCustomEditView::KeepCaretBeforeReplacement() {
  // -1 means no replacement is waiting. The offset is clamped because replacements since then may
  // have shortened the text.
  if (FReplacedAtCaret < 0) return;
  const int at = std::min(FReplacedAtCaret, CurrentDocument().CharsCount());
  FReplacedAtCaret = -1;
  Updating([&] { SearchSetCursor({at, 0}); });
}

// Called by the document for each match it finds. The action starts as raReplaceAuto. An
// OnReplaceFound handler sees the match and may change the count and the action. Otherwise, with
// soConfirmReplace, the user is asked with the box placed near the match. Auto and callback
// replacements both raise FSearchNumOfReplacements.
void TKitCustomEditView::ReplaceFoundCallback(bool AReplaceAll, const TKitEditFindReplaceState& AState, int& ACount,
                                              TKitEditReplaceAction& AAction) {
  CheckEditable();
  if (FSearchState != stInReplace) KitViewError("You should call BeginReplace before ReplaceNext");
  LeaveStates(kCompletionStates);
  // The replacement before this one is made.
  if (AReplaceAll) KeepCaretBeforeReplacement();
  AAction = raReplaceAuto;
  const int start = AState.FoundSegment.Start, count = AState.FoundSegment.Count;
  const bool backward = AState.Direction == sdBackward;
  if (OnReplaceFound) {
    ShowFoundMatch(start, count, backward);
    OnReplaceFound(this, AState, ACount, AAction);
  } else if (FSearchArgs.Options.Contains(soConfirmReplace)) {
    ShowFoundMatch(start, count, backward);
    const TKitRect near = SearchMatchRect(start, count);
    const TKitString text = u"Replace this occurence of " + FSearchArgs.Search + u"?";
    // Cancel is offered only for replace-all. Any answer other than Yes or No ends replace-all, or
    // just skips the match for a single replacement.
    const TKitPromptButtons buttons = AReplaceAll ? pbYes | pbNo | pbCancel : pbYes | pbNo;
    switch (FHost.Prompter().MessageBox(kConfirmCaption, text, pkConfirmation, buttons, &near)) {
      case prYes: AAction = raReplaceAuto; break;
      case prNo: AAction = raGoNext; break;
      default: AAction = AReplaceAll ? raCancel : raGoNext; break;
    }
  }
  if (AAction == raReplaceAuto || AAction == raReplacedByCallback) ++FSearchNumOfReplacements;
  // Remembered so that the next callback, or the stop handler in ReplaceAll, can put the caret
  // back before this match once it is replaced.
  if (AReplaceAll && AAction == raReplaceAuto && FScreenCache->CursorOffset().Offset == start) FReplacedAtCaret = start;
}

bool TKitCustomEditView::ReplaceFirst(const TKitEditSearchArguments& AArgs) {
  // Same order as SearchFirst: states are left and the old bag is closed before the state and
  // arguments change.
  CheckEditable();
  LeaveStates(kSearchLeaves);
  CloseSearchState();
  FSearchState = stInReplace;
  FSearchNumOfReplacements = 0;
  FSearchArgs = AArgs;
  return ReplaceNext();
}

// Replaces at most one match per call, inside its own compound undo action. The cursor goes after
// the new text forward, or before it backward. A match that was found but skipped still returns
// true, with the cursor restored.
bool TKitCustomEditView::ReplaceNext() {
  CheckEditable();
  if (FSearchState != stInReplace) KitViewError("You should call BeginReplace before ReplaceNext");
  LeaveStates(kSearchLeaves);
  TKitEditDocument& doc = *FFDoc;
  const TOffsetPoint remembered = FScreenCache->CursorOffset();
  const bool backward = FSearchArgs.Direction == sdBackward;
  // The cursor returns when this call replaced nothing.
  const auto returnCursor = [&] {
    Updating([&] {
      SearchSetCursor(remembered);
      SearchCancelSelection();
    });
  };
  FSearchStoppedAt = FSearchStoppedFrom = -1;
  int from = remembered.Offset;
  const auto stopped = [&](const EKitEditSearchStopped& E) {
    FSearchStoppedAt = E.Offset;
    if (backward) FSearchStoppedFrom = from;
    returnCursor();
    return false;
  };
  bool found;
  try {
    found = FindFromCursor(from);
  } catch (const EKitEditSearchStopped& E) {
    return stopped(E);
  }
  if (found) {
    const int before = FSearchNumOfReplacements;
    // The replacement is limited to the search side of the offset searched from. For 100
    // characters from 30, that is 70 forward or 30 backward.
    const int max = backward ? from : doc.CharsCount() - from;
    // Every path below ends the compound edit, including stops and other exceptions, before
    // returning or rethrowing.
    FDocInternal->BeginCompoundAction(FAuthorID, SearchUndoInfo(), false);
    TKitEditFindReplaceStatePtr step;
    try {
      step = doc.ReplacePatternFirst(
          from, max, FSearchArgs.Direction, FSearchArgs.Options, FSearchArgs.Replace, FSearchArgs.Search,
          [this](TObject*, const TKitEditFindReplaceState& S, int& C, TKitEditReplaceAction& A) {
            ReplaceFoundCallback(false, S, C, A);
          });
    } catch (const EKitEditSearchStopped& E) {
      doc.EndCompoundEdit(false);
      return stopped(E);
    } catch (...) {
      doc.EndCompoundEdit(false);
      throw;
    }
    doc.EndCompoundEdit(false);
    if (step) {
      // A backward replacement leaves the cursor before the new text, so that the next
      // step does not meet it again.
      const int start = step->FoundSegment.Start, end = start + step->FoundSegment.Count;
      doc.ReplacePatternClose(step);
      Updating([&] {
        SearchSetCursor({backward ? start : end, 0});
        SearchCancelSelection();
        SearchScrollToCursor();
      });
    }
    // The count is unchanged when the match was skipped, so the cursor goes back to where the call
    // began.
    if (FSearchNumOfReplacements == before) returnCursor();
    return true;
  }
  if (AskWrapAround(FSearchArgs.Direction, from)) {
    // A custom undo action records the cursor before the jump to the other end. ReplaceFirst
    // resets the count, so 0 afterwards means nothing was replaced after the wrap.
    FDocInternal->PushCustomAction(FAuthorID, SearchUndoInfo());
    Updating([&] { SearchSetCursor({backward ? doc.CharsCount() : 0, 0}); });
    const TKitEditSearchArguments args = FSearchArgs;
    const bool result = ReplaceFirst(args);
    if (!result || FSearchNumOfReplacements == 0) returnCursor();
    return result;
  }
  returnCursor();
  return false;
}

// Replaces every match in one compound undo action. Painting is frozen unless each match must be
// shown for confirmation. FSearchArgs.Direction holds the effective direction while the document
// runs and is set back to the caller's on every exit.
bool TKitCustomEditView::ReplaceAll(const TKitEditSearchArguments& AArgs, TKitEditViewReplaceAllBounds ABounds) {
  CheckEditable();
  LeaveStates(kSearchLeaves);
  CloseSearchState();
  FSearchNumOfReplacements = 0;
  FSearchStoppedAt = FSearchStoppedFrom = -1;
  FReplacedAtCaret = -1;
  FSearchState = stInReplace;
  FSearchArgs = AArgs;
  TKitEditDocument& doc = *FFDoc;
  const int n = doc.CharsCount();
  TKitEditSearchDirection direction = AArgs.Direction;
  int start, max;
  if (ABounds == rbSelection) {
    // Example: a selection from 40 back to 10 gives start 10 and max 30, always searched forward.
    const int a = FScreenCache->SelStartOffset().Offset, b = FScreenCache->SelEndOffset().Offset;
    start = std::min(a, b);
    max = std::max(a, b) - start;
    direction = sdForward;
  } else if (AArgs.Start == ssCursor) {
    start = FScreenCache->CursorOffset().Offset;
    max = direction == sdBackward ? start : n - start;
  } else {
    // For these bounds, the start is 0 forward or the text's end backward, and max is -1.
    start = direction == sdBackward ? n : 0;
    max = -1;
  }
  FSearchArgs.Direction = direction;
  // Each match shown for confirmation must be painted.
  const bool freeze = !AArgs.Options.Contains(soConfirmReplace);
  FDocInternal->BeginCompoundAction(FAuthorID, SearchUndoInfo(), freeze);
  try {
    FSearchStateBag = doc.ReplacePatternAll(
        start, max, direction, AArgs.Options, AArgs.Replace, AArgs.Search,
        [this](TObject*, const TKitEditFindReplaceState& S, int& C, TKitEditReplaceAction& A) {
          ReplaceFoundCallback(true, S, C, A);
        });
    if (FSearchStateBag) {
      const TKitSegment last = FSearchStateBag->FoundSegment;
      Updating([&] {
        // The cursor lands after the last match forward, or on its start backward.
        SearchSetCursor({direction == sdBackward ? last.Start : last.Start + last.Count, 0});
        SearchCancelSelection();
        SearchScrollToCursor();
      });
    }
  } catch (const EKitEditSearchStopped& E) {
    // The replacements made before the place where the search stopped stay, one undo step.
    FSearchArgs.Direction = AArgs.Direction;
    KeepCaretBeforeReplacement();
    doc.EndCompoundEdit(freeze);
    FSearchStoppedAt = E.Offset;
    // Backward, every replacement lies before where the search began.
    if (direction == sdBackward) FSearchStoppedFrom = KitClamp(start + doc.CharsCount() - n, 0, doc.CharsCount());
    return false;
  } catch (...) {
    FSearchArgs.Direction = AArgs.Direction;
    doc.EndCompoundEdit(freeze);
    throw;
  }
  FSearchArgs.Direction = AArgs.Direction;
  doc.EndCompoundEdit(freeze);
  return FSearchStateBag != nullptr;
}

// --- highlights and the word at the cursor ---

void TKitCustomEditView::AddHighlight(int AStart, int ACount) {
  // Completion states are left inside the same update as the highlight change.
  Updating([&] {
    LeaveStates(kCompletionStates);
    FScreenCache->AddHighlight(AStart, ACount);
  });
}

void TKitCustomEditView::RemoveHighlight(int AStart, int ACount) {
  Updating([&] {
    LeaveStates(kCompletionStates);
    FScreenCache->RemoveHighlight(AStart, ACount);
  });
}

void TKitCustomEditView::ClearHighlight() {
  Updating([&] {
    LeaveStates(kCompletionStates);
    FScreenCache->ClearHighlights();
  });
}

TKitString TKitCustomEditView::GetWordUnderCursor() {
  TKitEditDocument& doc = CurrentDocument();
  // The cursor is clamped into the text before the lookup. An empty string comes back unless the
  // cursor lies from word.Start up to KitSegmentLast(word), both included.
  const int cursor = KitClamp(FScreenCache->CursorOffset().Offset, 0, doc.CharsCount());
  const TKitSegment word = doc.FindNearWord(cursor, -1, {}, true);
  if (word.Start < 0 || word.Count <= 0 || cursor < word.Start || cursor > KitSegmentLast(word)) return {};
  return KitSegmentToStr(word);
}

// --- incremental search ---

void TKitCustomEditView::IncrementalSearchStart() {
  // Resets the arguments to their defaults, so the search text starts empty and the jump stack
  // starts clear. Only the word-typing and list-shown completion states are left here.
  Updating([&] {
    AddStatusChange(scViewSettings);
    LeaveStates({siComplWordTyping, siComplListShown});
    SearchCancelSelection();
    CloseSearchState();
    FSearchState = stInSearch;
    FSearchArgs = TKitEditSearchArguments{};
    FSearchIncJumps.clear();
  });
}

void TKitCustomEditView::IncrementalSearchEnd() {
  FSearchIncJumps.clear();
  // The jumps are dropped even while the view is being destroyed, and only then is nothing
  // repainted.
  if (InState(siDestroing)) return;
  Updating([&] {
    AddStatusChange(scViewSettings);
    // The cursor moves to the far end of the current match before the selection is dropped.
    if (FScreenCache->SelAvail())
      SearchSetCursor({std::max(SelectionOffsetStart().Offset, SelectionOffsetEnd().Offset), 0});
    SearchCancelSelection();
    SearchScrollToCursor();
  });
}

// Appends the character and searches again from the cursor. That cursor is the current match's
// start, so a match that still fits simply grows. A success pushes the old start and text for
// IncrementalSearchBack. A miss or an exception restores the old text, and a miss also beeps.
void TKitCustomEditView::IncrementalSearchAddChar(char16_t AChar) {
  CheckIncrementalSearch(true);
  const int oldStart = FScreenCache->CursorOffset().Offset;
  const TKitString oldText = FSearchArgs.Search;
  FSearchArgs.Search += AChar;
  CloseSearchState();
  bool found;
  try {
    found = DoSearchNext(true);
  } catch (...) {
    FSearchArgs.Search = oldText;
    throw;
  }
  if (found) {
    FSearchIncJumps.push_back({oldStart, oldText});
  } else {
    FSearchArgs.Search = oldText;
    DoBeep();
  }
}

// With empty text, incremental search ends. Otherwise one character is removed, and the shorter
// text is found again by a backward search ending at the last jump's start plus the new length.
// For example, a jump at 10 with "ab" left puts the cursor at 12 and finds "ab" at 10. Direction
// returns to forward, even on an exception.
void TKitCustomEditView::IncrementalSearchBack() {
  CheckIncrementalSearch(true);
  Updating([&] {
    if (FSearchArgs.Search.empty()) {
      ExcludeState(siIncrementalSearch);
      return;
    }
    FSearchArgs.Search.pop_back();
    if (FSearchIncJumps.empty()) {
      DoBeep();
      return;
    }
    const TIncSearchJump& jump = FSearchIncJumps.back();
    const int64_t to = int64_t{jump.Start} + static_cast<int64_t>(FSearchArgs.Search.size());
    SearchSetCursor({static_cast<int>(std::min<int64_t>(CurrentDocument().CharsCount(), to)), 0});
    SearchCancelSelection();
    CloseSearchState();
    FSearchArgs.Direction = sdBackward;
    try {
      DoSearchNext(true);
    } catch (...) {
      FSearchArgs.Direction = sdForward;
      throw;
    }
    CloseSearchState();
    FSearchArgs.Direction = sdForward;
    FSearchIncJumps.pop_back();
    SearchScrollToCursor();
  });
}

bool TKitCustomEditView::IncrementalSearchForward() {
  CheckIncrementalSearch(true);
  if (FSearchArgs.Search.empty()) {
    DoBeep();
    return false;
  }
  Updating([&] {
    // Starts past the current match so that the match is not found again.
    if (FScreenCache->SelAvail())
      SearchSetCursor({std::max(SelectionOffsetStart().Offset, SelectionOffsetEnd().Offset), 0});
  });
  return DoSearchNext(false);
}

}  // namespace zv
