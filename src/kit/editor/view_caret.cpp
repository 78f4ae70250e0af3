// Caret movement and selection: where a move by character, word, line or page lands, the
// remembered pixel column that keeps vertical moves straight, stream and block selections,
// the cursor and selection accessors and the text of a selected range.
#include <algorithm>

#include "kit/editor/view_internal.h"

namespace zv {

// --- word scans ---

namespace {

// Scan limit used when a caller passes -1 for AMax, so that taking the minimum with the distance
// to the text's edge always picks that distance.
constexpr int kNoLimit = 0x3FFFFFFF;

// Returns -1 for a count of zero or less without scanning, so callers can pass counts computed
// near the text's edges that run out.
int Scan(const TKitString& ASeps, TKitCharSeq& AChars, int AStart, bool ABackward, bool ANotInSet, int ACount) {
  if (ACount <= 0) return -1;
  return KitSeqScanChars(ASeps, AChars, AStart, ABackward, ANotInSet, ACount);
}

}  // namespace

// A negative result means no word start lies within AMax positions of AOffset. Forward on "ab cd"
// with separator " " from 0: the caret is inside "ab", the separator is found at 2 and the next
// word character at 3, so the result is 3.
int KitWordStart(TKitCharSeq& AChars, int AOffset, int AMax, const TKitString& ASeps, bool ARepeat, bool ABackward) {
  const int n = AChars.Count();
  const int a = AOffset;
  int m = AMax == -1 ? kNoLimit : AMax;
  if (m <= 0 || ASeps.empty() || a < 0 || a > n) return -1;
  if (ABackward) {
    // Backward, d positions are examined from a down to e + 1; e is the exclusive lower bound.
    const int d = std::min(m, a + 1);
    const int e = a - d;
    // At the text's end the scan starts one character back.
    const int from = a == n ? a - 1 : a;
    const int cnt = a == n ? d - 1 : d;
    if (from < 0) return -1;
    // The last word character at or before the start point, then the separator before it; the word
    // starts just after that separator, or at e + 1 when none lies in range.
    const int r = Scan(ASeps, AChars, from, true, true, cnt);
    if (r < 0) return -1;
    const int sep = r - 1 >= 0 ? Scan(ASeps, AChars, r - 1, true, false, r - 1 - e) : -1;
    const int start = sep >= 0 ? sep + 1 : e + 1;
    // With ARepeat, a caret already on a word start searches again one position back, with the
    // limit cut to the positions left above e. On "ab cd" from 3: the first pass gives 3, the
    // retry from 2 finds no separator before "ab" and returns 0.
    if (start == a && ARepeat) return KitWordStart(AChars, a - 1, start - e - 1, ASeps, false, true);
    return start;
  }
  // Forward, e = a + d is the exclusive upper bound of the scan.
  const int d = std::min(m, n - a);
  const int e = a + d;
  int r = Scan(ASeps, AChars, a, false, true, d);
  if (r < 0) return -1;
  if (r == a) {
    // Inside a word: the next word begins after the separators that end this one.
    const int sep = Scan(ASeps, AChars, a + 1, false, false, e - a - 1);
    if (sep < 0) return -1;
    r = Scan(ASeps, AChars, sep + 1, false, true, e - sep - 1);
  }
  return r;
}

// Returns the offset of a word's last character, not the position after it; -1 when nothing is
// found within AMax. Forward on "ab cd" from 0: the word character is at 0 and the separator at 2,
// so the result is 1.
int KitWordEnd(TKitCharSeq& AChars, int AOffset, int AMax, const TKitString& ASeps, bool ARepeat, bool ABackward) {
  const int n = AChars.Count();
  const int a = AOffset;
  int m = AMax == -1 ? kNoLimit : AMax;
  if (m <= 0 || ASeps.empty() || a < 0 || a > n) return -1;
  int res;
  if (ABackward) {
    const int d = std::min(m, a + 1);
    const int e = a - d;
    const int from = a == n ? a - 1 : a;
    const int cnt = a == n ? d - 1 : d;
    if (from < 0) return -1;
    // Same backward bounds as KitWordStart: e is exclusive and a start at the text's end drops
    // back one.
    const int r = Scan(ASeps, AChars, from, true, true, cnt);
    if (r < 0) return -1;
    res = r;
    // When the caret is on a word character, the end sought is that of the previous word: skip
    // back over this word to its separator, then take the last word character before that
    // separator.
    if (r == a) {
      const int sep = r - 1 >= 0 ? Scan(ASeps, AChars, r - 1, true, false, r - 1 - e) : -1;
      if (sep < 0) return -1;
      res = sep - 1 >= 0 ? Scan(ASeps, AChars, sep - 1, true, true, sep - 1 - e) : -1;
    }
  } else {
    const int d = std::min(m, n - a);
    const int e = a + d;
    const int r = Scan(ASeps, AChars, a, false, true, d);
    if (r < 0) return -1;
    const int sep = Scan(ASeps, AChars, r + 1, false, false, e - r - 1);
    // A word that runs to the scan limit ends at e - 1.
    res = sep >= 0 ? sep - 1 : e - 1;
  }
  // With ARepeat, a result equal to the start offset is rejected and the scan is done once more
  // one step further on, without repeating; forward it gives -1 past the text's end.
  if (res == a && ARepeat) {
    if (ABackward) return KitWordEnd(AChars, a - 1, m - 1, ASeps, false, true);
    return a + 1 <= n ? KitWordEnd(AChars, a + 1, m - 1, ASeps, false, false) : -1;
  }
  return res;
}

// --- accessors ---

void TKitCustomEditView::SetCursorPos(const TKitPoint& AValue) {
  // Setting the current position does nothing, so the remembered column and the completion modes
  // stay.
  if (AValue == CursorPos()) return;
  Updating([&] {
    LeaveStatesLocked(kKitComplModes);
    FScreenCache->SetCursorPos(AValue, scBackward, SelectionBlockMode());
    // Unlike SetCursorOffset, this records the new pixel column for later vertical moves.
    RememberCursorColumn();
  });
}

void TKitCustomEditView::SetCursorOffset(int AValue) {
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    // An offset outside the text is clamped to [0, CharsCount]; the cursor lands on the character
    // start (InCharOffset 0).
    const int offset = KitClamp(AValue, 0, CurrentDocument().CharsCount());
    FScreenCache->SetCursorOffset({offset, 0}, scBackward, SelectionBlockMode());
  });
}

void TKitCustomEditView::SetSelection(const TKitPoint& AStart, const TKitPoint& AEnd, bool ABlockMode) {
  TScreenCache& c = *FScreenCache;
  TKitPoint s = AStart, e = AEnd;
  // Both points are corrected before conversion so that each lands on a valid caret position.
  c.CorrectCursorSelPos(s);
  c.CorrectCursorSelPos(e);
  SetSelectionOffsets(c.ScrollPtToOffsetPt(s), c.ScrollPtToOffsetPt(e), ABlockMode);
}

void TKitCustomEditView::SetSelection(int AStartOffset, int AEndOffset, bool ABlockMode) {
  const int n = CurrentDocument().CharsCount();
  // Offsets are clamped into the text and taken at character starts.
  SetSelectionOffsets({KitClamp(AStartOffset, 0, n), 0}, {KitClamp(AEndOffset, 0, n), 0}, ABlockMode);
}

void TKitCustomEditView::SetSelectionOffsets(const TOffsetPoint& AStart, const TOffsetPoint& AEnd, bool ABlockMode) {
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    TScreenCache& c = *FScreenCache;
    c.SetSelection(AStart, AEnd, ABlockMode);
    // The cursor goes to the selection's end only when the selection is non-empty; an empty one
    // leaves the cursor where it was.
    if (c.SelAvail()) c.SetCursorOffset(c.SelEndOffset(), scBackward, ABlockMode);
    ScrollToCursorEx(false);
  });
}

TKitString TKitCustomEditView::SelectedText() {
  // No selection gives an empty string without creating an adapter.
  if (!SelAvail()) return {};
  std::unique_ptr<TKitCharSeq> seq =
      CreateScrollTextSeqAdapter(FScreenCache->SelStartN(), FScreenCache->SelEndN(), SelectionBlockMode());
  return KitSeqToStr(*seq);
}

std::unique_ptr<TKitCharSeq> TKitCustomEditView::CreateScrollTextSeqAdapter(const TKitPoint& AScrollStart,
                                                                           const TKitPoint& AScrollEnd, bool ABlock) {
  CheckDocument();
  // KitViewError is raised when the end precedes the start; equal points pass and give an empty
  // range.
  if (KitPointBefore(AScrollEnd, AScrollStart))
    KitViewError("Bad scroll range order: [x=%d, y=%d]-[x=%d, y=%d]", AScrollStart.X, AScrollStart.Y, AScrollEnd.X,
                 AScrollEnd.Y);
  // A block range is handed whole to TSquaredSeq; the correction and offset work below apply only
  // to stream ranges.
  if (ABlock) return std::make_unique<TSquaredSeq>(*this, AScrollStart, AScrollEnd);
  TScreenCache& c = *FScreenCache;
  TKitEditDocument& doc = *FFDoc;
  TKitPoint s = AScrollStart, e = AScrollEnd;
  c.CorrectCursorSelPos(s);
  c.CorrectCursorSelPos(e);
  const TOffsetPoint so = c.ScrollPtToOffsetPt(s), eo = c.ScrollPtToOffsetPt(e);
  // from..to is the range of document characters; lead and trail are the extra columns before and
  // after it that the TSpacedSeq is given.
  int from = so.Offset, to = eo.Offset, lead = 0, trail = 0;
  if (so.Offset == eo.Offset) {
    // Both inside one cell: only the columns between them.
    trail = std::max(0, eo.InCharOffset - so.InCharOffset);
  } else {
    // A start inside a tab gives the rest of the tab as spaces; a start in virtual space
    // gives nothing, and the line break after it is copied.
    if (so.InCharOffset > 0 && !KitIsLineEndOffset(doc, so.Offset)) {
      int left, right;
      // lead is the columns from the start to the right bound of the character it lies in; that
      // character is then skipped.
      c.GetScrollCharScrollBounds(s, left, right);
      lead = std::max(0, right - s.X);
      ++from;
    }
    // The end's columns inside its character, or past the line end, become trailing columns.
    trail = eo.InCharOffset;
  }
  auto seq = std::make_unique<TSpacedSeq>();
  seq->Reset(KitMakeSegment(from, std::max(0, to - from), &doc.Chars()), lead, trail);
  return seq;
}

void TKitCustomEditView::ScrollToCursorEx(bool AAvoidScreenEdge) { ScrollToPos(CursorPos(), AAvoidScreenEdge); }

// --- the move rule ---

namespace {

// Where a vertical move that met the column between the halves of a surrogate pair on row
// AY goes: the pair's start, or its end when the row starts between them (a wrap split the
// pair), so that the caret stays on the row it moved to.
TScrollCorrectDirection PairSideOnRow(TScreenCache& C, TKitEditDocument& ADoc, int AOffset, int AY) {
  // KitSplitsSurrogatePair tells whether the offset lies between the halves; only then, and only
  // at the row's first offset, is the forward side chosen.
  return KitSplitsSurrogatePair(ADoc.Chars(), AOffset) && AOffset == C.GetScrollLineOffStart(AY) ? scForward
                                                                                                   : scBackward;
}

}  // namespace

bool TKitCustomEditView::IsValidScrollX(int AX, int AY, bool ANoVirtual, bool ABlock) {
  // A negative column is never valid.
  if (AX < 0) return false;
  TScreenCache& c = *FScreenCache;
  const TOffsetPoint p = c.ScrollPtToOffsetPt({AX, AY});
  TOffsetPoint last;
  bool tail;
  KitRowLastChar(c, CurrentDocument(), AY, last, tail);
  // Any column up to the row's last character position is valid.
  if (!KitOffsetPointLess(last, p)) return true;
  const bool bound = FViewSettings.Contains(vsCursorBoundToChars) && !ABlock;
  // Beyond it, virtual space is allowed only when the caller permits it, KitRowLastChar reports a
  // tail and vsCursorBoundToChars is off; in block mode that setting is ignored.
  return !ANoVirtual && tail && !bound;
}

int TKitCustomEditView::ValidScrollX(int AX, int AY, bool ANoVirtual, bool ABlock) {
  if (IsValidScrollX(AX, AY, ANoVirtual, ABlock)) return AX;
  // An invalid column falls back to the column of the row's last offset; callers pass INT32_MAX to
  // get the row's end.
  return FScreenCache->OffsetPtToScrollPt(FScreenCache->GetScrollLineOffLast(AY)).X;
}

TKitPoint TKitCustomEditView::GetMovedScrollPos(const TKitPoint& AFrom, bool ABackward, bool ABlock, bool AWithSelect,
                                                TMoveUnit AUnit) {
  TScreenCache& c = *FScreenCache;
  TKitEditDocument& doc = CurrentDocument();
  TKitPoint from = AFrom;
  // The start is corrected first so that a position inside a character or past the text moves from
  // a valid point.
  c.CorrectCursorSelPos(from);
  const int d = ABackward ? -1 : 1;
  // The target row is computed in 64 bits, so that stepping from a row at either end of the int
  // range cannot overflow before the range check.
  const int64_t next = int64_t{from.Y} + d;
  bool canChange = next >= 0 && next <= c.LastScrollLine();
  // While extending a block selection, only line moves may change rows; a char or word move stops
  // at the row's edge.
  if (AWithSelect && ABlock && AUnit != muLine) canChange = false;
  const int ny = static_cast<int>(next);
  const TKitPoint invalid = KitInvalidPoint();
  switch (AUnit) {
    case muLine: {
      if (!canChange) return invalid;
      int64_t pix;
      int width;
      c.ScrollPosToScreenPix(from, pix, width);
      // The old pixel column is mapped onto the new row, so the caret keeps its horizontal place
      // across rows with tabs or wide characters.
      const TKitPoint p = c.ScreenPixToScrollPos(pix, ny);
      const TKitPoint to{ValidScrollX(p.X, ny, false, ABlock), ny};
      const int offset = c.ScrollPtToOffsetPt(to).Offset;
      if (!KitSplitsSurrogatePair(doc.Chars(), offset)) return to;
      // A landing point between the halves of a surrogate pair moves to the side that keeps it on
      // row ny.
      return c.OffsetToScroll(PairSideOnRow(c, doc, offset, ny) == scForward ? offset + 1 : offset - 1);
    }
    case muChar: {
      const int64_t x = int64_t{from.X} + d;
      // A step within the row is taken when the new column is valid, corrected in the direction of
      // travel.
      if (x >= 0 && x <= INT32_MAX && IsValidScrollX(static_cast<int>(x), from.Y, false, ABlock))
        return c.CorrectScrollPoint({static_cast<int>(x), from.Y}, scForCursor, ABackward ? scBackward : scForward,
                                    ABlock);
      if (!canChange) return invalid;
      // Past the row's edge the caret wraps: backward to the end of the previous row without
      // virtual space, forward to column 0 of the next.
      if (ABackward) return {ValidScrollX(INT32_MAX, ny, true, ABlock), ny};
      return {0, ny};
    }
    case muWord: {
      const TOffsetPoint p = c.ScrollPtToOffsetPt(from);
      const TKitString& seps = doc.GetFullWordSeparators();
      TKitCharSeq& chars = doc.Chars();
      const int rowStart = c.GetScrollLineOffStart(from.Y);
      TOffsetPoint last;
      bool tail;
      const int lastChar = KitRowLastChar(c, doc, from.Y, last, tail);
      if (ABackward) {
        // The limit keeps the scan from crossing rowStart; a start found before the row is
        // rejected by the check below.
        const int ws = KitWordStart(chars, p.Offset, p.Offset - rowStart + 1, seps, true, true);
        if (ws >= rowStart) return c.OffsetToScroll(ws);
        // With no word start left on the row, the move goes to the previous row's end, then to
        // column 0 of this row, and only at column 0 of the first row is it invalid.
        if (canChange) return {ValidScrollX(INT32_MAX, ny, true, ABlock), ny};
        if (from.X > 0) return {0, from.Y};
        return invalid;
      }
      // A position past the row's last character finds no word start on this row.
      const int ws = p.Offset <= lastChar ? KitWordStart(chars, p.Offset, lastChar - p.Offset + 1, seps, true, false) : -1;
      if (ws >= 0) return c.OffsetToScroll(ws);
      // With no further word start, a caret short of the row's last position stops there before
      // leaving the row.
      if (KitOffsetPointLess(p, last)) return c.OffsetPtToScrollPt(last);
      if (!canChange) return invalid;
      // The first word of the next row, or its start.
      const int nextStart = c.GetScrollLineOffStart(ny);
      TOffsetPoint nextLast;
      bool nextTail;
      const int nextLastChar = KitRowLastChar(c, doc, ny, nextLast, nextTail);
      // The first non-separator of the next row; an empty or all-separator row gives column 0.
      const int first = nextLastChar >= nextStart
                            ? KitSeqScanChars(seps, chars, nextStart, false, true, nextLastChar - nextStart + 1)
                            : -1;
      if (first >= 0) return c.OffsetToScroll(first);
      return {0, ny};
    }
  }
  return invalid;
}

// --- moves ---

namespace {

// The anchor of a selection a move extends: its start, or the cursor when there is none.
TOffsetPoint SelectionAnchor(TScreenCache& C) { return C.SelAvail() ? C.SelStartOffset() : C.CursorOffset(); }

void SelectToCursor(TScreenCache& C, const TOffsetPoint& AAnchor, bool AWithSelect, bool AHasDocument, bool ABlock) {
  if (AWithSelect && AHasDocument) {
    // The anchor was taken before the move, so extending keeps the selection's far end fixed while
    // the cursor end moves.
    C.SetSelection(AAnchor, C.CursorOffset(), ABlock);
  } else {
    const TOffsetPoint cursor = C.CursorOffset();
    // Without selecting, or without a document, the selection collapses to an empty stream
    // selection at the cursor.
    C.SetSelection(cursor, cursor, false);
  }
}

}  // namespace

void TKitCustomEditView::MoveCursorBy(bool ABackward, TMoveUnit AUnit, bool ABlock, bool AWithSelect) {
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    ScrollToCursor();
    TScreenCache& c = *FScreenCache;
    // Captured before the cursor moves, since the move changes CursorOffset.
    const TOffsetPoint anchor = SelectionAnchor(c);
    const TKitPoint target = GetCursorMovedPos(ABackward, ABlock, AWithSelect, AUnit);
    // A move with nowhere to go beeps and leaves cursor and selection as they were.
    if (KitIsInvalidPoint(target)) {
      DoBeep();
      return;
    }
    c.SetCursorPos(target, ABackward ? scBackward : scForward, ABlock);
    ScrollToCursor();
    SelectToCursor(c, anchor, AWithSelect, FFDoc != nullptr, ABlock);
  });
}

template <class F>
void TKitCustomEditView::MovingCursor(bool AWithSelect, bool ABlock, F APlace) {
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    TScreenCache& c = *FScreenCache;
    const TOffsetPoint anchor = SelectionAnchor(c);
    APlace(c);
    SelectToCursor(c, anchor, AWithSelect, FFDoc != nullptr, ABlock);
    ScrollToCursor();
  });
}

void TKitCustomEditView::MoveCursorByPage(bool ADown, bool AWithSelect, bool ABlock) {
  MovingCursor(AWithSelect, ABlock, [&](TScreenCache& c) {
    const int oldTop = CurrentTop();
    const int64_t h = c.ScreenHeightLines();
    const int64_t newTop = oldTop + (ADown ? h : -h);
    const TKitPoint cursor = CursorPos();
    // The cursor keeps its distance from the top row, clamped to the text's rows. With oldTop 10,
    // a height of 20 and the cursor on row 15, a page down gives newTop 30 and row 35.
    const int64_t line = std::min<int64_t>(std::max<int64_t>(0, newTop + cursor.Y - oldTop), c.LastScrollLine());
    // The target row is computed before scrolling and does not depend on how far ScrollLinesBy
    // actually scrolls.
    ScrollLinesBy(static_cast<int>(newTop - oldTop), ADown ? scPageDown : scPageUp, false);
    // Only the column is kept here; the pixel column is restored after the command by the
    // vertical-move rule.
    c.SetCursorPos({cursor.X, static_cast<int>(line)}, ADown ? scForward : scBackward, ABlock);
  });
}

void TKitCustomEditView::MoveCursorToOffsetPt(const TOffsetPoint& AOffPt, bool AWithSelect, bool ABlock) {
  MovingCursor(AWithSelect, ABlock, [&](TScreenCache& c) { c.SetCursorOffset(AOffPt, scForward, ABlock); });
}

void TKitCustomEditView::MoveToFirstScreenLine(bool AWithSelect, bool ABlock) {
  MovingCursor(AWithSelect, ABlock,
               [&](TScreenCache& c) { c.SetCursorPos({CursorPos().X, CurrentTop()}, scBackward, ABlock); });
}

void TKitCustomEditView::MoveToLastScreenLine(bool AWithSelect, bool ABlock) {
  MovingCursor(AWithSelect, ABlock, [&](TScreenCache& c) {
    // The bottom row is computed in 64 bits and clamped to the last scroll line, so a short text
    // stops at its last row.
    const int64_t last = std::min<int64_t>(int64_t{CurrentTop()} + c.ScreenHeightLines() - 1, c.LastScrollLine());
    c.SetCursorPos({CursorPos().X, static_cast<int>(last)}, scForward, ABlock);
  });
}

void TKitCustomEditView::MoveToLineStart(bool AWithSelect, bool ABlock) {
  MoveCursorToOffsetPt({FScreenCache->GetScrollLineOffStart(CursorPos().Y), 0}, AWithSelect, ABlock);
}

void TKitCustomEditView::MoveToLineEnd(bool AWithSelect, bool ABlock) {
  // GetScrollLineOffLast gives an offset point, so the row's end may include an in-character part.
  MoveCursorToOffsetPt(FScreenCache->GetScrollLineOffLast(CursorPos().Y), AWithSelect, ABlock);
}

void TKitCustomEditView::MoveToTextStart(bool AWithSelect, bool ABlock) {
  MoveCursorToOffsetPt({0, 0}, AWithSelect, ABlock);
}

void TKitCustomEditView::MoveToTextEnd(bool AWithSelect, bool ABlock) {
  MoveCursorToOffsetPt({CurrentDocument().CharsCount(), 0}, AWithSelect, ABlock);
}

// --- the remembered column ---

void TKitCustomEditView::RememberCursorColumn() {
  int64_t pix;
  int width;
  FScreenCache->ScrollPosToScreenPix(CursorPos(), pix, width);
  // The pixel column is 64 bits wide and is clamped into the int range of FCursorMaxHoriz.
  FCursorMaxHoriz = static_cast<int>(KitClamp<int64_t>(pix, INT32_MIN, INT32_MAX));
}

void TKitCustomEditView::RestoreCursorColumn() {
  Updating([&] {
    TScreenCache& c = *FScreenCache;
    const TKitPoint cursor = CursorPos();
    int64_t pix;
    int width;
    c.ScrollPosToScreenPix(cursor, pix, width);
    // A cursor already at the remembered column is left alone.
    if (pix == FCursorMaxHoriz) return;
    TOffsetPoint p = c.ScrollPtToOffsetPt(c.ScreenPixToScrollPos(FCursorMaxHoriz, cursor.Y));
    const TOffsetPoint last = c.GetScrollLineOffLast(cursor.Y);
    // The remembered pixel maps to no point past the row's last offset; longer columns are cut to
    // that point.
    if (KitOffsetPointLess(last, p)) p = last;
    const TOffsetPoint old = c.CursorOffset(), start = c.SelStartOffset(), end = c.SelEndOffset();
    const bool block = c.SelBlockMode();
    // The side of a split surrogate pair is chosen so that the caret stays on this row.
    c.SetCursorOffset(p, PairSideOnRow(c, CurrentDocument(), p.Offset, cursor.Y), block);
    const TOffsetPoint now = c.CursorOffset();
    // A selection end that sat at the old cursor follows it to the new place; the other end stays.
    if (start == old || end == old) c.SetSelection(start == old ? now : start, end == old ? now : end, block);
  });
}

void TKitCustomEditView::ResyncCursorAndSelection() {
  Updating([&] {
    TScreenCache& c = *FScreenCache;
    const bool block = c.SelBlockMode();
    const TOffsetPoint start = c.SelStartOffset(), end = c.SelEndOffset();
    // The cursor is corrected without block mode but set back with the selection's block mode.
    const TOffsetPoint cursor = c.CorrectScrollPoint(c.CursorOffset(), scForCursor, scBackward, false, block);
    // Reapplying the selection and cursor lets the cache correct both after the text or layout
    // changed.
    c.SetSelection(start, end, block);
    c.SetCursorOffset(cursor, scBackward, block);
  });
}

// --- hit tests for the mouse ---

bool TKitCustomEditView::IsInSelection(const TKitPoint& AScreenPos) {
  TKitPoint s, e;
  // No selection on screen means no hit.
  if (!FScreenCache->SelectionToScreen(s, e)) return false;
  if (AScreenPos.Y < s.Y || AScreenPos.Y > e.Y) return false;
  if (SelectionBlockMode())
    return AScreenPos.X >= std::min(s.X, e.X) && AScreenPos.X <= std::max(s.X, e.X);
  if (AScreenPos.Y == s.Y && AScreenPos.X < s.X) return false;
  // For a stream, the start column is inside and the end column is outside.
  if (AScreenPos.Y == e.Y && AScreenPos.X >= e.X) return false;
  return true;
}

TKitPoint TKitCustomEditView::GetWordDragPos(const TKitPoint& APos, bool AForward) {
  TScreenCache& c = *FScreenCache;
  TKitEditDocument& doc = CurrentDocument();
  TKitPoint pos = APos;
  c.CorrectCursorSelPos(pos);
  const int a = c.ScrollPtToOffsetPt(pos).Offset;
  const int rowStart = c.GetScrollLineOffStart(pos.Y);
  TOffsetPoint last;
  bool tail;
  const int lastChar = KitRowLastChar(c, doc, pos.Y, last, tail);
  const TKitString& seps = doc.GetFullWordSeparators();
  TKitCharSeq& chars = doc.Chars();
  if (AForward) {
    // m counts the positions from a to the row's last character, so neither scan leaves the row.
    const int m = lastChar - a + 1;
    const int end = m > 0 ? KitWordEnd(chars, a, m, seps, false, false) : -1;
    const int start = m > 0 ? KitWordStart(chars, a, m, seps, false, false) : -1;
    int best = -1;
    if (end >= 0) best = end + 1;
    // Dragging forward stops at the nearer of the position after the current word's end and the
    // next word's start.
    if (start >= 0 && (best < 0 || start < best)) best = start;
    if (best >= 0) return c.OffsetToScroll(best);
    // With neither on this row, the drag goes to the start of the next row, or to the last row's
    // end.
    if (pos.Y < c.LastScrollLine()) return {0, pos.Y + 1};
    return c.OffsetPtToScrollPt(last);
  }
  const int m = a - rowStart + 1;
  const int end = m > 0 ? KitWordEnd(chars, a, m, seps, false, true) : -1;
  const int start = m > 0 ? KitWordStart(chars, a, m, seps, false, true) : -1;
  // Backward the result never goes before the row's start; of the candidates not past a, the
  // nearest one before the caret wins.
  int best = rowStart;
  if (end >= 0 && end + 1 <= a) best = std::max(best, end + 1);
  if (start >= 0 && start <= a) best = std::max(best, start);
  return c.OffsetToScroll(best);
}

TKitPoint TKitCustomEditView::GetLineDragPos(const TKitPoint& APos, bool AForward) {
  TScreenCache& c = *FScreenCache;
  TKitPoint pos = APos;
  c.CorrectCursorSelPos(pos);
  int first, last;
  c.GetPhysLineVisibleBounds(c.ScrollToPhysical(pos.Y), first, last);
  // The physical line's first or last visible offset, for dragging by whole lines.
  return c.OffsetToScroll(AForward ? last : first);
}

// --- go-to operations ---

void TKitCustomEditView::GotoOffset(int AOffset) {
  CheckDocument();
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    // SetCursorOffset clamps the offset into the text.
    SetCursorOffset(AOffset);
    // The view scrolls only when the new cursor is off screen.
    if (!IsPosOnScreen(CursorPos())) ScrollToCursor();
  });
}

void TKitCustomEditView::GotoPhysLine(int ALine) {
  CheckDocument();
  int first, last;
  FScreenCache->GetPhysLineVisibleBounds(ALine, first, last);  // checks the line
  Updating([&] {
    LeaveStatesLocked(kKitCommandModes);
    // EnsureVisible runs before the line is converted to a scroll row; the column is kept.
    EnsureVisible(ALine);
    FScreenCache->SetCursorPos({CursorPos().X, PhysicalToScroll(ALine)}, scBackward, SelectionBlockMode());
    if (!IsPosOnScreen(CursorPos())) ScrollToCursor();
  });
}

void TKitCustomEditView::GotoBookmark(const TKitString& AName) {
  CheckDocument();
  // A name with no mark does nothing.
  if (IKitMarkPtr mark = FFDoc->Bookmarks()->FindMarkByName(AName)) GotoOffset(mark->get_Pos());
}

void TKitCustomEditView::GotoBreakpoint(const TKitString& AName) {
  CheckDocument();
  // As for bookmarks, an unknown name does nothing.
  if (IKitMarkPtr mark = FFDoc->Breakpoints()->FindMarkByName(AName)) GotoOffset(mark->get_Pos());
}

}  // namespace zv
