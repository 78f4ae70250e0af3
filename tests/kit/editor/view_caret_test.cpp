// Caret movement and selection through the commands: virtual space and the cursor bound to
// characters, tabs, block selection, word moves, the remembered column, pages, and the text
// of selections.
#include <gtest/gtest.h>

#include <functional>

#include "key_view_support.h"
#include "support/error_of.h"

namespace zv {
namespace {

using test::ErrorOf;
using test::KeyViewFixture;

// One row of the move table: the caret is put at From (X column, Y line) with the bound-to-chars
// setting as given, one command runs, and the caret must end at To, with exactly one beep when
// Beep is set and none otherwise.
struct MoveCase {
  const char* name;
  TKitPoint from;
  bool bound;
  TKitEditCommand command;
  TKitPoint to;
  bool beep;
};

// Lines of the text: "abc", "\tx", "foo bar  " (ends at column 9) and "  baz" (ends at column 5).
// So next word from "bar" at {4,2} stops at the line end {9,2} before going on to "baz" at {2,3}.
TEST(ViewCaretTest, MovesLandWhereTheRulesSay) {
  // Tab width 8: the tab of line 1 spans columns 0-7.
  const TKitString text = u"abc\r\n\tx\r\nfoo bar  \r\n  baz";
  const MoveCase cases[] = {
      {"right at a line end enters virtual space", {3, 0}, false, sedRight, {4, 0}, false},
      {"bound to chars it wraps to the next line", {3, 0}, true, sedRight, {0, 1}, false},
      {"block selection may enter virtual space", {3, 0}, true, sedSelectRightBlock, {4, 0}, false},
      {"a block selection goes on into virtual space", {4, 0}, false, sedSelectRightBlock, {5, 0}, false},
      {"a block selection by word does not wrap", {3, 0}, false, sedSelectNextWordBlock, {3, 0}, true},
      {"left at the text start beeps", {0, 0}, false, sedLeft, {0, 0}, true},
      {"up on the first line beeps", {2, 0}, false, sedUp, {2, 0}, true},
      {"down on the last line beeps", {2, 3}, false, sedDown, {2, 3}, true},
      {"left at a line start goes to the line end above", {0, 1}, false, sedLeft, {3, 0}, false},
      {"right into a tab stays inside it", {0, 1}, false, sedRight, {1, 1}, false},
      {"bound to chars right steps over the tab", {0, 1}, true, sedRight, {8, 1}, false},
      {"bound to chars left steps over the tab", {8, 1}, true, sedLeft, {0, 1}, false},
      {"next word goes to the line end first", {4, 2}, false, sedNextWord, {9, 2}, false},
      {"then to the first word of the next line", {9, 2}, false, sedNextWord, {2, 3}, false},
      {"previous word from a line's first word goes up", {2, 3}, false, sedPrevWord, {9, 2}, false},
      {"previous word inside a word goes to its start", {6, 2}, false, sedPrevWord, {4, 2}, false},
      {"line end", {1, 2}, false, sedLineEnd, {9, 2}, false},
      {"line start", {5, 3}, false, sedLineHome, {0, 3}, false},
      {"text end", {1, 0}, false, sedTextEnd, {5, 3}, false},
      {"text start", {5, 3}, false, sedTextHome, {0, 0}, false},
  };
  // Each case gets a fresh fixture, so neither a remembered column nor a selection from an earlier
  // case can change where the command lands.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyViewFixture f(text);
    f.Setting(vsCursorBoundToChars, c.bound);
    f.Put(c.from.X, c.from.Y);
    // Beeps are zeroed after the caret is placed, so only a beep from the command itself counts.
    f.host.Beeps = 0;
    f.view.InvokeCommand(c.command);
    EXPECT_EQ(f.Cursor(), c.to);
    EXPECT_EQ(f.host.Beeps, c.beep ? 1 : 0);
  }
}

// With a ruler of 9 the line wraps after offset 7. The row break has no virtual space: from {7,0},
// before the space, right goes to {0,1}, which is offset 8, and left comes back. Only at the
// line's real end, on the row "ccc", does right go on past column 3.
TEST(ViewCaretTest, AWrapBreakIsNeverVirtualSpace) {
  KeyViewFixture f(u"aaa bbb ccc\r\nk");
  f.view.SetWrapMode(wmWrapToRuler);
  f.view.SetWrapRulerWidth(9);  // rows "aaa bbb ", "ccc", "k"
  ASSERT_EQ(f.view.GetVisibleCountScroll(), 3);
  f.Put(3, 0);
  f.view.InvokeCommand(sedLineEnd);
  EXPECT_EQ(f.Cursor(), (TKitPoint{7, 0}));  // before the row's last character
  f.view.InvokeCommand(sedRight);
  EXPECT_EQ(f.Cursor(), (TKitPoint{0, 1}));
  EXPECT_EQ(f.view.CursorOffset(), 8);
  f.view.InvokeCommand(sedLeft);
  EXPECT_EQ(f.Cursor(), (TKitPoint{7, 0}));
  f.Put(2, 1);
  f.view.InvokeCommand(sedRight);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 1}));  // the line's own end
  f.view.InvokeCommand(sedRight);
  EXPECT_EQ(f.Cursor(), (TKitPoint{4, 1}));  // and past it
}

TEST(ViewCaretTest, VerticalMovesKeepTheRememberedColumn) {
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound ? "bound to chars" : "virtual space");
    KeyViewFixture f(u"a long line of text\r\nab\r\nanother long line");
    f.Setting(vsCursorBoundToChars, bound);
    f.Put(10, 0);
    f.view.InvokeCommand(sedRight);  // remembered: column 11
    f.view.InvokeCommand(sedDown);
    EXPECT_EQ(f.Cursor(), (TKitPoint{bound ? 2 : 11, 1}));
    f.view.InvokeCommand(sedDown);
    EXPECT_EQ(f.Cursor(), (TKitPoint{11, 2}));
    f.view.InvokeCommand(sedUp);
    f.view.InvokeCommand(sedUp);
    EXPECT_EQ(f.Cursor(), (TKitPoint{11, 0}));
  }
}

// SelectionStart reports the anchor {1,0} even after the caret has moved left of it to {0,0}. A
// plain move such as right drops the selection.
TEST(ViewCaretTest, SelectionsExtendFromTheirAnchor) {
  KeyViewFixture f(u"abcd\r\nefgh\r\nijkl");
  f.Put(1, 0);
  f.view.InvokeCommand(sedSelectRight);
  f.view.InvokeCommand(sedSelectDown);
  EXPECT_EQ(f.view.SelectedText(), u"bcd\r\nef");
  f.view.InvokeCommand(sedSelectUp);
  f.view.InvokeCommand(sedSelectLeft);
  f.view.InvokeCommand(sedSelectLeft);  // past the anchor: backward
  EXPECT_EQ(f.view.SelectionStart(), (TKitPoint{1, 0}));
  EXPECT_EQ(f.view.SelectedText(), u"a");
  f.view.InvokeCommand(sedRight);
  EXPECT_FALSE(f.view.SelAvail());

  // A block dragged straight down is one column wide.
  f.Put(1, 0);
  // Two block moves down give a block of zero width, from {1,0} to {1,2}. Its text is still one
  // column per row. The first move right gives the same text, and only the second widens the block
  // to two columns.
  f.view.InvokeCommand(sedSelectDownBlock);
  f.view.InvokeCommand(sedSelectDownBlock);
  EXPECT_TRUE(f.view.SelectionBlockMode());
  EXPECT_EQ(f.view.SelectedText(), u"b\r\nf\r\nj");
  f.view.InvokeCommand(sedSelectRightBlock);
  EXPECT_EQ(f.view.SelectedText(), u"b\r\nf\r\nj");
  f.view.InvokeCommand(sedSelectRightBlock);
  EXPECT_EQ(f.view.SelectedText(), u"bc\r\nfg\r\njk");
  EXPECT_TRUE(f.view.IsInSelection({2, 1}));
  EXPECT_FALSE(f.view.IsInSelection({0, 1}));
  // Select all leaves block mode. {4,2}, the end of the last line, lies outside the selection, so
  // the selection ends before that point.
  f.view.InvokeCommand(sedSelectAll);
  EXPECT_FALSE(f.view.SelectionBlockMode());
  EXPECT_EQ(f.view.SelectedText(), u"abcd\r\nefgh\r\nijkl");
  EXPECT_TRUE(f.view.IsInSelection({0, 2}));
  EXPECT_FALSE(f.view.IsInSelection({4, 2}));
  f.view.InvokeCommand(sedSelectNone);
  EXPECT_FALSE(f.view.SelAvail());
}

// The tab spans columns 1-7 and b is at column 8, so the range {3,0}-{9,0} gives five spaces for
// columns 3-7, then "b".
TEST(ViewCaretTest, SelectedTextTurnsTabsAndVirtualSpaceIntoSpaces) {
  KeyViewFixture f(u"a\tb\r\ncd");
  // From the middle of the tab (columns 1-7): the rest of the tab as spaces.
  f.view.SetSelection(TKitPoint{3, 0}, TKitPoint{9, 0}, false);
  EXPECT_EQ(f.view.SelectedText(), u"     b");
  std::unique_ptr<TKitCharSeq> seq = f.view.CreateScrollTextSeqAdapter({3, 0}, {5, 0}, false);
  EXPECT_EQ(KitSeqToStr(*seq), u"  ");  // inside one cell
  seq = f.view.CreateScrollTextSeqAdapter({0, 0}, {6, 1}, false);
  EXPECT_EQ(KitSeqToStr(*seq), u"a\tb\r\ncd    ");  // an end in virtual space pads
  seq = f.view.CreateScrollTextSeqAdapter({0, 0}, {4, 1}, true);
  EXPECT_EQ(KitSeqToStr(*seq), u"a   \r\ncd");  // a block row is not padded past its text
  EXPECT_EQ(ErrorOf([&] { f.view.CreateScrollTextSeqAdapter({2, 1}, {0, 0}, false); }),
            "Bad scroll range order: [x=2, y=1]-[x=0, y=0]");
  // A view with no document raises on an adapter request, but SelectedText returns an empty
  // string.
  TFakeEditHost host;
  TKitEditView detached(host);
  EXPECT_EQ(ErrorOf([&] { detached.CreateScrollTextSeqAdapter({0, 0}, {0, 0}, false); }),
            "Document must be attached to View for this operation");
  EXPECT_EQ(detached.SelectedText(), u"");
}

TEST(ViewCaretTest, PagesMoveTheViewAndTheCursorTogether) {
  KeyViewFixture f(test::NumberedLines(100));  // 10 lines on screen
  f.Put(3, 2);
  f.view.InvokeCommand(sedPageDown);
  EXPECT_EQ(f.view.TopLineScroll(), 10);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 12}));
  f.view.InvokeCommand(sedPageEnd);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 19}));
  f.view.InvokeCommand(sedPageHome);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 10}));
  f.view.InvokeCommand(sedSelectPageUp);
  EXPECT_EQ(f.view.TopLineScroll(), 0);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 0}));
  EXPECT_EQ(f.view.SelectionStart(), (TKitPoint{3, 10}));
  f.view.InvokeCommand(sedPageUp);
  EXPECT_EQ(f.Cursor(), (TKitPoint{3, 0}));
  EXPECT_FALSE(f.view.SelAvail());
  f.view.InvokeCommand(sedTextEnd);
  EXPECT_EQ(f.Cursor(), (TKitPoint{7, 99}));
  EXPECT_EQ(f.view.TopLineScroll(), 94);  // four lines of margin below the cursor
  f.view.InvokeCommand(sedPageDown);
  EXPECT_EQ(f.Cursor(), (TKitPoint{7, 99}));
}

TEST(ViewCaretTest, GotoAndDragPositions) {
  KeyViewFixture f(test::NumberedLines(100));
  f.view.GotoPhysLine(50);
  EXPECT_EQ(f.Cursor().Y, 50);
  EXPECT_LE(f.view.TopLineScroll(), 50);
  EXPECT_GE(f.view.TopLineScroll() + f.view.FullLinesOnScreen() - 1, 50);
  EXPECT_EQ(ErrorOf([&] { f.view.GotoPhysLine(100); }),
            "Invalid physical line on screen index: 100. Valid range: [0, 99]");
  f.doc.Bookmarks()->CreateMark(f.doc.GetLine(7).Start + 2)->set_Name(u"seven");
  f.view.GotoBookmark(u"seven");
  EXPECT_EQ(f.Cursor(), (TKitPoint{2, 7}));
  // A bookmark name that does not exist leaves the caret where it was.
  f.view.GotoBookmark(u"none");
  EXPECT_EQ(f.Cursor(), (TKitPoint{2, 7}));

  // In "one two  three", words sit at 0-2, 4-6 and 9-13. Dragging forward from inside a word ends
  // at the word's end, and from a space it ends at the next word's start. Dragging backward does
  // the mirror of this.
  f.SetText(u"one two  three");
  EXPECT_EQ(f.view.GetWordDragPos({1, 0}, true), (TKitPoint{3, 0}));   // the word's end
  EXPECT_EQ(f.view.GetWordDragPos({3, 0}, true), (TKitPoint{4, 0}));   // the next word's start
  EXPECT_EQ(f.view.GetWordDragPos({10, 0}, false), (TKitPoint{9, 0}));  // the word's start
  EXPECT_EQ(f.view.GetWordDragPos({8, 0}, false), (TKitPoint{7, 0}));   // the last word's end
  EXPECT_EQ(f.view.GetLineDragPos({5, 0}, true), (TKitPoint{14, 0}));
  EXPECT_EQ(f.view.GetLineDragPos({5, 0}, false), (TKitPoint{0, 0}));
}

// --- surrogate pairs ---

constexpr char16_t kHigh = 0xD83D, kLow = 0xDE00;  // one character outside the BMP

// These are the UTF-16 ranges for leading (high) and trailing (low) surrogates.
bool IsHighUnit(char16_t C) { return C >= 0xD800 && C <= 0xDBFF; }
bool IsLowUnit(char16_t C) { return C >= 0xDC00 && C <= 0xDFFF; }

// This is true only for an offset that falls strictly between a high unit and the low unit after
// it.
bool SplitsPair(const TKitString& AText, int AOffset) {
  return AOffset > 0 && AOffset < static_cast<int>(AText.size()) && IsHighUnit(AText[AOffset - 1]) &&
         IsLowUnit(AText[AOffset]);
}

// This is true if any high unit has no low unit after it, or any low unit has no high unit before
// it.
bool HasLoneSurrogate(const TKitString& AText) {
  for (size_t i = 0; i < AText.size(); ++i) {
    if (IsHighUnit(AText[i]) && (i + 1 == AText.size() || !IsLowUnit(AText[i + 1]))) return true;
    if (IsLowUnit(AText[i]) && (i == 0 || !IsHighUnit(AText[i - 1]))) return true;
  }
  return false;
}

// Text with 'E' standing for the pair.
TKitString WithPairs(const char16_t* AText) {
  TKitString s;
  for (const char16_t* p = AText; *p != 0; ++p) {
    // Each 'E' becomes two code units, so the offsets in the cases count a pair as 2.
    if (*p == u'E') s += {kHigh, kLow};
    else s += *p;
  }
  return s;
}

// One scenario from a text with pairs. After act runs, the checks in the loop below also cover the
// selection bounds and typing one more character.
struct PairCase {
  const char* name;
  const char16_t* text;  // 'E' is the pair
  int wrap;              // ruler width in columns, 0 for none
  std::function<void(KeyViewFixture&)> act;
  int cursor;  // the offset the caret must end at, -1 for any outside a pair
  const char16_t* after = nullptr;  // the text then ('E' the pair), when it matters
};

TEST(ViewCaretTest, NoCommandLeavesTheCaretInsideASurrogatePair) {
  using F = KeyViewFixture;
  // The caret put at an offset as a click would, its column remembered for vertical moves.
  const auto at = [](F& f, int AOffset) {
    // The offset goes through the screen cache's conversion to a scroll point, the same path a
    // click takes. The caret is never set by offset directly here.
    f.view.SetCursorPos(f.view.ScreenCache().OffsetToScroll(AOffset));
    f.view.CancelSelection();
  };
  // The initializer list is copied into a vector because the returned lambda runs after the list's
  // backing array has gone.
  const auto run = [at](int AFrom, std::initializer_list<TKitEditCommand> ACommands) {
    return [at, AFrom, commands = std::vector<TKitEditCommand>(ACommands)](F& f) {
      at(f, AFrom);
      for (TKitEditCommand c : commands) f.view.InvokeCommand(c);
    };
  };
  // The pair typed as the window delivers it: one key, then its two halves.
  const auto typePair = [](F& f) {
    // The key code only stands for the key-down that comes before the two character messages. What
    // is checked is that the halves arrive as separate KeyPress calls.
    uint16_t key = 0xBA;
    f.view.KeyDown(key, 0);
    f.view.KeyPress(kHigh);
    f.view.KeyPress(kLow);
  };
  // "aEb\r\nEE\r\nxy": the pair at 1-2, two pairs at 6-9 (the whole of line 1), x at 12.
  const char16_t* three = u"aEb\r\nEE\r\nxy";
  // "abcdE...": with a ruler of 6 columns the first row ends with the pair's first half.
  const char16_t* wrapped = u"abcdEfghij";
  // Offsets in "three": a is 0, the pairs are at 1-2, 6-7 and 8-9, the CR LF breaks at 4-5 and
  // 10-11, and x and y at 12 and 13. The cases count one column per code unit. For example,
  // SetCursorPos({3,1}) points at the second half of the pair at 8-9, so the caret lands at 8.
  const PairCase cases[] = {
      {"right steps over the pair", three, 0, run(1, {sedRight}), 3},
      {"left steps back over it", three, 0, run(3, {sedLeft}), 1},
      {"right over two pairs in a row", three, 0, run(6, {sedRight, sedRight}), 10},
      {"left from a line end over two pairs", three, 0, run(10, {sedLeft, sedLeft}), 6},
      {"left from the next line's start lands after the pair", three, 0, run(12, {sedLeft}), 10},
      {"shift+right selects the whole pair", three, 0, run(1, {sedSelectRight}), 3},
      {"shift+left selects the whole pair", three, 0, run(3, {sedSelectLeft}), 1},
      {"a block selection steps over it", three, 0, run(1, {sedSelectRightBlock}), 3},
      {"a block selection back over it", three, 0, run(3, {sedSelectLeftBlock}), 1},
      {"delete takes the whole pair", three, 0, run(1, {sedDeleteChar}), 1, u"ab\r\nEE\r\nxy"},
      {"backspace takes the whole pair", three, 0, run(3, {sedDeletePrevChar}), 1, u"ab\r\nEE\r\nxy"},
      {"backspace-or-unindent takes the whole pair", three, 0, run(10, {sedBackspaceOrUnindent}), 8,
       u"aEb\r\nE\r\nxy"},
      {"up onto the second half goes to the pair's start", three, 0, run(13, {sedUp}), 6},
      {"down onto the second half goes to the pair's start", three, 0, run(3, {sedDown}), 8},
      {"a click on the second half", three, 0,
       [](F& f) { f.view.MouseDown(mbLeft, 0, f.view.GutterWidth() + 2 * 8 + 1, 4); }, 1},
      {"the cursor column set between the halves", three, 0, [](F& f) { f.view.SetCursorPos({3, 1}); }, 8},
      {"the cursor offset set between the halves", three, 0, [](F& f) { f.view.SetCursorOffset(2); }, 1},
      {"goto an offset between the halves", three, 0, [](F& f) { f.view.GotoOffset(7); }, 6},
      {"a selection set between halves", three, 0, [](F& f) { f.view.SetSelection(2, 9, false); }, -1},
      {"a block selection set between halves", three, 0,
       [](F& f) { f.view.SetSelection(TKitPoint{2, 0}, TKitPoint{1, 1}, true); }, -1},
      {"overwrite replaces the whole pair", three, 0,
       [at](F& f) {
         // In overwrite mode, typing X over the pair at 1 replaces both units. That leaves "aXb"
         // with the caret after X, at 2.
         at(f, 1);
         f.Setting(vsOverwrite, true);
         f.Type(u"X");
       },
       2, u"aXb\r\nEE\r\nxy"},
      {"a pair typed over a selection", three, 0,
       [typePair](F& f) {
         // The selection covers b at offset 3 only. The pair typed over it takes two units, so the
         // caret ends at 5.
         f.view.SetSelection(3, 4, false);
         typePair(f);
       },
       5, u"aEE\r\nEE\r\nxy"},
      {"and undone as one character", three, 0,
       [typePair](F& f) {
         f.view.SetSelection(3, 4, false);
         typePair(f);
         f.view.InvokeCommand(sedUndo);
       },
       -1, u"aEb\r\nEE\r\nxy"},
      {"a pair typed in overwrite over a pair, then undone", three, 0,
       [at, typePair](F& f) {
         // In overwrite mode, the pair typed at 6 replaces the pair there. One undo must restore
         // it and put the caret back at the pair's start.
         at(f, 6);
         f.Setting(vsOverwrite, true);
         typePair(f);
         f.view.InvokeCommand(sedUndo);
       },
       6, u"aEb\r\nEE\r\nxy"},
      {"a block cutting pairs on a middle row", u"abcd\r\nEEx\r\nabcd", 0,
       [](F& f) { f.view.SetSelection(TKitPoint{1, 0}, TKitPoint{3, 2}, true); }, -1},
      {"a block deleted across pairs on a middle row", u"abcd\r\nEEx\r\nabcd", 0,
       [](F& f) {
         // On the middle row, columns 1 and 3 fall on the second halves of both pairs. The delete
         // takes both pairs there, leaving "x", while the outer rows lose only "bc".
         f.view.SetSelection(TKitPoint{1, 0}, TKitPoint{3, 2}, true);
         f.view.InvokeCommand(sedDeleteChar);
       },
       1, u"ad\r\nx\r\nad"},
      {"a block copied across pairs and pasted", u"abcd\r\nEEx\r\nabcd", 0,
       [](F& f) {
         // The copied block is pasted at the end of the last line, column 4. The rows below it get
         // four spaces of lead, and the middle row carries both whole pairs.
         f.view.SetSelection(TKitPoint{1, 0}, TKitPoint{3, 2}, true);
         f.view.InvokeCommand(sedCopy);
         f.view.SetCursorOffset(f.view.CurrentDocument().CharsCount());
         f.view.InvokeCommand(sedPaste);
       },
       -1, u"abcd\r\nEEx\r\nabcdbc\r\n    EE\r\n    bc"},
      {"a block pasted at a column between halves", u"abc\r\nEx", 0,
       [](F& f) {
         // The second row of the block falls at column 1 of "Ex", which is the second half of the
         // pair. The "2" goes in before the pair instead of between its halves.
         f.host.FakeClipboard().SetText(u"1\r\n2", true);
         f.view.SetCursorOffset(1);
         f.view.InvokeCommand(sedPaste);
       },
       -1, u"a1bc\r\n2Ex"},
      {"right from the row end over the wrapped pair", wrapped, 6, run(4, {sedRight}), 6},
      {"left from after the wrapped pair", wrapped, 6, run(6, {sedLeft}), 4},
      {"home on the row that starts with the second half", wrapped, 6, run(7, {sedLineHome}), -1},
      {"down onto the second half of the wrapped pair stays on its row", wrapped, 6, run(0, {sedDown}), 6},
      {"up onto it from the row below too", u"abcdEfghijklmn", 6, run(10, {sedUp}), 6},
      {"delete at the row end takes the wrapped pair", wrapped, 6, run(4, {sedDeleteChar}), 4, u"abcdfghij"},
      {"delete to the wrap takes the wrapped pair too", wrapped, 6, run(1, {sedDeleteToLineWrap}), 1, u"afghij"},
      {"a block deleted over both rows of the wrapped pair", u"abcdEfghijklmn\r\nxyz", 6,
       [](F& f) {
         // The block covers both rows of the wrapped first line, and row 2 holds "klmn", so all 14
         // units of that line go. Only the line break and "xyz" remain.
         f.view.SetSelection(TKitPoint{0, 0}, TKitPoint{7, 2}, true);
         f.view.InvokeCommand(sedDeleteChar);
       },
       0, u"\r\nxyz"},
      {"a click at the start of the row after the wrap", wrapped, 6,
       [](F& f) { f.view.MouseDown(mbLeft, 0, f.view.GutterWidth() + 1, 16 + 4); }, -1},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyViewFixture f(WithPairs(c.text));
    if (c.wrap > 0) {
      f.view.SetWrapMode(wmWrapToRuler);
      f.view.SetWrapRulerWidth(c.wrap);
      // A ruler of 6 ends the first row after "abcd" and the pair's high unit, so row 1 must begin
      // at 5, the low unit. The wrap cases rely on this.
      ASSERT_EQ(f.view.ScreenCache().GetScrollLineOffStart(1), 5);  // the row starts with the second half
    }
    c.act(f);
    const TKitString text = f.Text();
    TScreenCache& cache = f.view.ScreenCache();
    // The caret and both selection ends are checked by offset against the text as the action left
    // it, whichever command moved them.
    EXPECT_FALSE(SplitsPair(text, cache.CursorOffset().Offset)) << cache.CursorOffset().Offset;
    EXPECT_FALSE(SplitsPair(text, cache.SelStartOffset().Offset)) << cache.SelStartOffset().Offset;
    EXPECT_FALSE(SplitsPair(text, cache.SelEndOffset().Offset)) << cache.SelEndOffset().Offset;
    if (c.cursor >= 0) {
      EXPECT_EQ(f.view.CursorOffset(), c.cursor);
    }
    if (c.after != nullptr) {
      EXPECT_EQ(text, WithPairs(c.after));
    }
    EXPECT_FALSE(HasLoneSurrogate(text));
    EXPECT_FALSE(HasLoneSurrogate(f.view.SelectedText())) << "selected";
    // Typing after every scenario checks that the caret and selection left behind do not let an
    // insert split a pair.
    f.Type(u"Q");
    EXPECT_FALSE(HasLoneSurrogate(f.Text())) << "after typing";
  }
}

}  // namespace
}  // namespace zv
