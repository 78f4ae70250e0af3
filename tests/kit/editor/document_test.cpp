/*
 * Tests for the edit document, covering line operations, argument checks, notification order,
 * refresh, the lines proxy, settings and the parser used when there is no scheme. A recurring rule
 * is that an edit which would split a CR LF pair rewrites the pair as a lone CR and a lone LF,
 * within the same undo step. Listeners added with AddListener (the "c" log prefix) and those added
 * through Internal() (the "v" prefix) write into one shared log, so each expected log fixes the
 * order of calls. A randomized test at the end checks edits against EditModel and runs undo and
 * redo over a twin document that has plain characters in place of CR and LF.
 */
#include "kit/editor/edit_document.h"

#include <gtest/gtest.h>

#include <random>

#include "kit/editor/edit_model.h"
#include "kit/editor/recording_listener.h"
#include "support/error_of.h"

namespace zv {
namespace {

using test::EditModel;
using test::ErrorOf;
using test::RecordingListener;
using Log = std::vector<std::string>;

// Reads the document's whole character sequence into one string, so tests can compare the full
// text at once.
TKitString Text(TKitEditDocument& doc) { return KitSeqToStr(doc.Chars()); }

// Returns the line's break kind, or -1 when GetLineEndKind reports false.
int Kind(TKitEditDocument& doc, int line) {
  TKitLineSeparator kind;
  return doc.GetLineEndKind(line, kind) ? kind : -1;
}

TEST(DocumentTest, LinesAreAppendedInsertedAndDeleted) {
  TKitEditDocument doc;
  EXPECT_EQ(doc.getKitPackage(), 23);
  // The first append fills the single empty line of a new document, so no separator goes before
  // "x".
  doc.AppendLine(u"x");
  EXPECT_EQ(Text(doc), u"x");
  // Later appends put the current separator, CRLF by default, ahead of the new line.
  doc.AppendLine(u"y");
  EXPECT_EQ(Text(doc), u"x\r\ny");
  // An index equal to LinesCount() appends; here LinesCount() is 2, so "z" becomes the third line.
  doc.InsertLine(doc.LinesCount(), u"z");
  doc.InsertLine(0, u"w");
  EXPECT_EQ(Text(doc), u"w\r\nx\r\ny\r\nz");
  EXPECT_EQ(KitSegmentToStr(doc.GetLineWithCr(1)), u"x\r\n");
  EXPECT_EQ(KitSegmentToStr(doc.GetLineWithCr(3)), u"z");
  EXPECT_EQ(ErrorOf([&] { doc.InsertLine(5, u"v"); }), "Invalid line index: 5. Valid range: [0, 3]");

  doc.DeleteLine(3);  // the last line goes with the break before it
  EXPECT_EQ(Text(doc), u"w\r\nx\r\ny");
  doc.DeleteLine(0);
  EXPECT_EQ(Text(doc), u"x\r\ny");
  // Deleting the remaining lines one at a time still leaves one empty line, so LinesCount() never
  // drops below 1.
  doc.DeleteLine(1);
  doc.DeleteLine(0);
  EXPECT_EQ(Text(doc), u"");
  EXPECT_EQ(doc.LinesCount(), 1);

  // Once the separator is LF, later appends use "\n", and the first append again fills the empty
  // line.
  doc.SetLineSeparator(lsLF);
  doc.AppendLine(u"a");
  doc.AppendLine(u"b");
  EXPECT_EQ(Text(doc), u"a\nb");
  EXPECT_EQ(doc.LineSeparatorStr(), u"\n");
}

TEST(DocumentTest, EditsThatWouldCutAPairTakeItWhole) {
  TKitEditDocument doc;
  doc.Insert(0, u"a\r\nb");
  doc.Insert(2, u"x");  // between CR and LF
  // The CR LF pair at 1..2 is split into a lone CR before "x" and a lone LF after it, so the
  // document now has three lines.
  EXPECT_EQ(Text(doc), u"a\rx\nb");
  EXPECT_EQ(doc.LinesCount(), 3);
  EXPECT_EQ(Kind(doc, 0), lsCR);
  EXPECT_EQ(Kind(doc, 1), lsLF);
  EXPECT_EQ(doc.UndoManager().UndoCount(), 2);  // the first insert and one step for the rewrite
  doc.Undo();
  EXPECT_EQ(Text(doc), u"a\r\nb");
  EXPECT_EQ(Kind(doc, 0), lsCRLF);

  // Each row is a deletion that cuts "a\r\nb" inside its pair; the half that is not deleted
  // remains as a lone break.
  struct Row {
    int start, count;
    const char16_t* expected;
  } rows[] = {
      {2, 1, u"a\rb"},        // only the LF: the CR stays
      {1, 1, u"a\nb"},        // only the CR: the LF stays
      {0, 2, u"\nb"},         // ends on the CR
      {2, 2, u"a\r"},         // starts on the LF
  };
  for (const Row& r : rows) {
    TKitEditDocument d;
    d.Insert(0, u"a\r\nb");
    d.Delete(r.start, r.count);
    EXPECT_EQ(Text(d), r.expected) << r.start << "," << r.count;
    // The line index must still describe the text, with no pair bit left on a broken pair.
    EXPECT_EQ(test::IndexMismatch(test::IndexEntries(d.LineIndex()), Text(d)), "");
    d.Undo();
    EXPECT_EQ(Text(d), u"a\r\nb");
  }
  // Text that goes between the CR and the LF of a pair, also the new text of a replacement
  // whose deletion made that pair: the marks move as at any replacement, those before the
  // text staying before it, those on the old text going after the new, those after it
  // staying after it, where the rewrite of the pair put them past the LF.
  TKitEditDocument marked;
  marked.Insert(0, u"a\rx\nb");
  IKitMarkersPtr marks = marked.CreateCustomMarkers(true, false, false);
  std::vector<IKitMarkPtr> at;
  for (int p = 0; p <= 5; ++p) at.push_back(marks->CreateMark(p));
  marked.Replace(2, 1, u"yz");
  EXPECT_EQ(Text(marked), u"a\ryz\nb");
  std::vector<int> pos;
  for (const IKitMarkPtr& m : at) pos.push_back(m->get_Pos());
  // Worked trace: marks 0 and 1 lie before the edit and stay put; marks 2 and 3 were on "x" and
  // move to 4, after "yz"; marks 4 and 5 shift by the net growth of one, to 5 and 6.
  EXPECT_EQ(pos, (std::vector<int>{0, 1, 4, 4, 5, 6}));
  marked.Undo();
  EXPECT_EQ(Text(marked), u"a\rx\nb");
  marks->Clear();
  marked.DetachCustomMarkers(marks);

  // Both ends cut a pair: the two halves left meet as one pair.
  TKitEditDocument both;
  both.Insert(0, u"a\r\nb\r\nc");
  // Deleting 2..4 (the LF, "b" and the CR) leaves the CR of the first pair and the LF of the
  // second side by side.
  both.Delete(2, 3);
  EXPECT_EQ(Text(both), u"a\r\nc");
  EXPECT_EQ(both.LinesCount(), 2);
  // The two leftover halves are indexed as one CRLF pair, which is why only two lines remain.
  EXPECT_EQ(Kind(both, 0), lsCRLF);
}

// Each row is a call that must throw its exact message; the final text check proves that none of
// them changed anything.
TEST(DocumentTest, ChecksRaiseBeforeAnyChange) {
  TKitEditDocument doc;
  doc.Insert(0, u"abc");
  TKitSeqFromString src(u"xy");
  struct Row {
    std::function<void()> call;
    const char* message;
  } rows[] = {
      {[&] { doc.Insert(4, u"x"); }, "Invalid char index for insert: 4. Valid range: [0, 3]."},
      {[&] { doc.Delete(2, 2); }, "Invalid offset given to document: 3. Valid range: [0, 2]"},
      {[&] { doc.Delete(-1, 1); }, "Invalid offset given to document: -1. Valid range: [0, 2]"},
      {[&] { doc.Delete(4, 0); }, "Invalid char index for insert: 4. Valid range: [0, 3]."},
      {[&] { doc.Delete(2, -1); }, "Range start should be less or equal to range end: range: [2, 1]"},
      {[&] { doc.Replace(1, 3, u"x"); }, "Invalid offset given to document: 3. Valid range: [0, 2]"},
      {[&] { doc.InsertSeg(0, KitMakeSegment(1, 5, &src)); }, "Invalid segment passed to document method"},
      {[&] { doc.GetLine(1); }, "Invalid line index: 1. Valid range: [0, 0]"},
      {[&] { doc.EndCompoundEdit(false); }, "Document should be in compound edit mode here"},
      {[&] { doc.Redo(); }, "Redo stack is empty"},
  };
  // ErrorOf returns the message of the exception the call throws, which each row compares with its
  // expected text.
  for (const Row& r : rows) EXPECT_EQ(ErrorOf(r.call), r.message);
  EXPECT_EQ(Text(doc), u"abc");

  // While the document is read-only, edits, Undo, opening a compound edit and the lines proxy all
  // refuse with the same message.
  doc.SetReadOnly(true);
  for (auto call : std::vector<std::function<void()>>{[&] { doc.Insert(0, u"x"); }, [&] { doc.Delete(0, 1); },
                                                      [&] { doc.Undo(); }, [&] { doc.BeginCompoundEdit(false); },
                                                      [&] { doc.Lines().Add(u"x"); }}) {
    EXPECT_EQ(ErrorOf(call), "Document is read-only");
  }
  doc.SetReadOnly(false);

  // LockChanges also blocks SetUndoLimit, not only text edits.
  doc.Internal().LockChanges();
  EXPECT_EQ(ErrorOf([&] { doc.Insert(0, u"x"); }), "Document is locked for changes");
  EXPECT_EQ(ErrorOf([&] { doc.SetUndoLimit(5); }), "Document is locked for changes");
  doc.Internal().UnlockChanges();
  // Unlocking a second time throws EAssertionFailed, so lock and unlock calls must be balanced.
  EXPECT_THROW(doc.Internal().UnlockChanges(), EAssertionFailed);

  // While a compound edit is open, every operation that touches the undo history is refused.
  doc.BeginCompoundEdit(false);
  for (auto call : std::vector<std::function<void()>>{[&] { doc.Undo(); }, [&] { doc.ClearUndo(); },
                                                      [&] { doc.SetUndoLimit(3); }, [&] { doc.ClearNoUndo(); }}) {
    EXPECT_EQ(ErrorOf(call), "This method is prohibited while document in compound edit");
  }
  doc.EndCompoundEdit(false);
  EXPECT_EQ(Text(doc), u"abc");
}

// A sequence that claims more characters than it can have; nothing reads them, because a
// text that large is refused first.
class HugeSeq : public TKitCharSeq {
 public:
  // Sets FCount directly, so the sequence reports n characters without holding them.
  explicit HugeSeq(int n) : TKitCharSeq(16) { FCount = n; }

 protected:
  // Any read at all fails the test, which shows the length check happens before any characters are
  // read.
  void FillBuffer(int, int) override { ADD_FAILURE() << "read"; }
};

TEST(DocumentTest, RefusesATextTheIndexCannotHold) {
  TKitEditDocument doc;
  doc.Insert(0, u"abc");
  Log log;
  RecordingListener lst(log, "c");
  doc.AddListener(&lst);
  // The three existing characters plus KitMaxTextLength - 2 give one character over the limit.
  HugeSeq huge(KitMaxTextLength - 2);
  EXPECT_THROW(doc.InsertSeg(1, KitWholeSegment(huge)), EKitEditDocError);
  EXPECT_THROW(doc.ReplaceSeg(0, 0, KitWholeSegment(huge)), EKitEditDocError);
  HugeSeq over(KitMaxTextLength + 1);
  // RefreshText replaces the whole text, so only a sequence that alone exceeds the limit
  // (KitMaxTextLength + 1) is refused.
  EXPECT_THROW(doc.RefreshText(KitWholeSegment(over)), EKitEditDocError);
  // An empty log shows the refusal comes before any Before notification.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Text(doc), u"abc");
  doc.RemoveListener(&lst);
}

// Before notifications reach custom listeners first and view listeners second; After and User
// notifications come in reverse order, and OnDocChanged is last.
TEST(DocumentTest, NotificationsFollowTheirOrder) {
  TKitEditDocument doc;
  Log log;
  RecordingListener custom(log, "c"), view(log, "v");
  doc.AddListener(&custom);
  doc.Internal().AddListener(&view);
  doc.OnDocChanged = [&](TObject* sender, TKitDocStatusChanges changes) {
    EXPECT_EQ(sender, &doc);
    log.push_back("OnDocChanged " + std::to_string(changes));
  };
  doc.OnLinesChanged = [&](TObject*, int first, int count) {
    log.push_back("OnLinesChanged " + std::to_string(first) + "," + std::to_string(count));
  };

  doc.Insert(0, u"a\nb");
  // The first edit also flips Modified, which adds dcModifiedPropertyChanged to the change set.
  EXPECT_EQ(log, (Log{"c:BeforeInsert(0,3)", "v:BeforeInsert(0,3)", "OnLinesChanged 0,1", "v:AfterInsert(0,3)",
                      "c:AfterInsert(0,3)", "v:User", "c:User",
                      "OnDocChanged " + std::to_string(dcInsert | dcModifiedPropertyChanged)}));
  log.clear();
  doc.Delete(1, 1);
  // The document is already modified, so this time only dcDelete is reported.
  EXPECT_EQ(log, (Log{"c:BeforeDelete(1,1)", "v:BeforeDelete(1,1)", "OnLinesChanged 0,2", "v:AfterDelete(1,1)",
                      "c:AfterDelete(1,1)", "v:User", "c:User", "OnDocChanged " + std::to_string(dcDelete)}));
  log.clear();

  // Nested brackets report once, at the outermost end.
  doc.BeginUpdate();
  doc.BeginUpdate();
  doc.Insert(0, u"x");
  doc.EndUpdate(true);
  // The inner EndUpdate only decrements the nesting, so OnDocChanged has not fired yet.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& s) { return s.starts_with("OnDocChanged"); }), 0);
  doc.EndUpdate(true);
  EXPECT_EQ(log.back(), "OnDocChanged " + std::to_string(dcInsert));
  log.clear();

  // A compound edit: one before and one after, around the inner edits.
  doc.BeginCompoundEdit(true);
  doc.Insert(0, u"y");
  doc.EndCompoundEdit(true);
  EXPECT_EQ(log.front(), "c:BeforeCompoundEdit");
  EXPECT_EQ(log[1], "v:BeforeCompoundEdit");
  // The last five entries close the compound edit; the change set adds dcCompoundChange to
  // dcInsert.
  EXPECT_EQ((Log{log.end() - 5, log.end()}),
            (Log{"v:AfterCompoundEdit", "c:AfterCompoundEdit", "v:User", "c:User",
                 "OnDocChanged " + std::to_string(dcInsert | dcCompoundChange)}));
  log.clear();

  // Markers: creation inside the marker bracket, deletion announced before the text goes.
  doc.OnMarkCreating = [&](TObject*, const IKitMarkersPtr&, const IKitMarkPtr&) {
    log.push_back("OnMarkCreating");
    // The handler runs while the document is locked, so an edit attempted from inside it is
    // refused.
    EXPECT_EQ(ErrorOf([&] { doc.Insert(0, u"z"); }), "Document is locked for changes");
  };
  doc.OnMarkDeleting = [&](TObject*, const IKitMarkersPtr&, const IKitMarkPtr&) { log.push_back("OnMarkDeleting"); };
  IKitMarkersPtr marks = doc.CreateCustomMarkers(false, false, true);
  marks->CreateMark(1);
  EXPECT_EQ(log, (Log{"c:BeforeMarkChange", "v:BeforeMarkChange", "OnMarkCreating", "v:MarkCreated",
                      "c:MarkCreated", "v:AfterMarkChange", "c:AfterMarkChange", "v:User", "c:User",
                      "OnDocChanged " + std::to_string(dcMarkersCreated)}));
  log.clear();
  // The mark at 1 lies inside the deleted range, so its deletion is announced in its own full
  // bracket, custom listener first, before BeforeDelete.
  doc.Delete(0, 2);
  EXPECT_EQ((Log{log.begin(), log.begin() + 9}),
            (Log{"c:BeforeMarkChange", "v:BeforeMarkChange", "OnMarkDeleting", "c:MarksDeleting 1",
                 "v:MarksDeleting 1", "v:AfterMarkChange", "c:AfterMarkChange", "v:User", "c:User"}));
  EXPECT_EQ(log[9], "c:BeforeDelete(0,2)");
  EXPECT_EQ(log.back(), "OnDocChanged " + std::to_string(dcDelete | dcMarkersDeleted));
  log.clear();

  // Setting read-only to the value it already has still sends a settings refresh bracket, but no
  // OnDocChanged.
  doc.SetReadOnly(false);
  EXPECT_EQ(log, (Log{"c:BeforeSettingsRefresh", "v:BeforeSettingsRefresh", "v:AfterSettingsRefresh",
                      "c:AfterSettingsRefresh", "v:User", "c:User"}));
  doc.RemoveListener(&custom);
  doc.Internal().RemoveListener(&view);
}

TEST(DocumentTest, DestructionClosesOpenEditsAndTellsCustomListenersFirst) {
  Log log;
  RecordingListener custom(log, "c"), view(log, "v");
  {
    TKitEditDocument doc;
    doc.AddListener(&custom);
    doc.Internal().AddListener(&view);
    doc.BeginCompoundEdit(false);
    // Clearing here drops the BeforeCompoundEdit entries, so the log holds only what the
    // destructor sends.
    log.clear();
  }
  // The destructor closes the open compound edit first, and then tells custom listeners before
  // view listeners.
  EXPECT_EQ(log, (Log{"v:AfterCompoundEdit", "c:AfterCompoundEdit", "v:User", "c:User", "c:DocumentDestroing",
                      "v:DocumentDestroing"}));
}

TEST(DocumentTest, RefreshReplacesTheWholeTextAsOneRefresh) {
  TKitEditDocument doc;
  Log log;
  doc.OnDocChanged = [&](TObject*, TKitDocStatusChanges c) { log.push_back("OnDocChanged " + std::to_string(c)); };
  doc.Insert(0, u"old\r\ntext");
  doc.Bookmarks()->CreateLineMark(1);
  RecordingListener view(log, "v");
  doc.Internal().AddListener(&view);
  log.clear();
  TKitSeqFromString text(u"a\nb\r\nc");
  // The old 9 characters ("old\r\ntext") are deleted after the bookmark is removed; the refresh
  // bracket follows, and one OnDocChanged is sent, which has no insert bit.
  doc.RefreshText(KitWholeSegment(text));
  EXPECT_EQ(log, (Log{"v:BeforeMarkChange", "v:MarksDeleting 1", "v:AfterMarkChange", "v:User",
                      "v:BeforeDelete(0,9)", "v:AfterDelete(0,9)", "v:User", "v:BeforeRefresh", "v:AfterRefresh",
                      "v:User",
                      "OnDocChanged " + std::to_string(dcDelete | dcMarkersDeleted | dcModifiedPropertyChanged)}));
  EXPECT_EQ(Text(doc), u"a\nb\r\nc");
  EXPECT_EQ(doc.LinesCount(), 3);
  EXPECT_EQ(Kind(doc, 0), lsLF);
  EXPECT_EQ(Kind(doc, 1), lsCRLF);
  // A refresh leaves the document unmodified and with no undo history, while the undo limit stays
  // at 1024.
  EXPECT_FALSE(doc.Modified());
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.UndoLimit(), 1024);
  EXPECT_EQ(doc.Bookmarks()->get_Count(), 0);
  doc.Internal().RemoveListener(&view);
}

TEST(DocumentTest, LinesProxy) {
  TKitEditDocument doc;
  TDocumentStringsProxy& lines = doc.Lines();
  EXPECT_EQ(lines.Count(), 1);
  lines.Add(u"one");
  EXPECT_EQ(Text(doc), u"one");
  lines.Add(u"two");
  lines.Insert(0, u"zero");
  EXPECT_EQ(Text(doc), u"zero\r\none\r\ntwo");
  EXPECT_EQ(lines.Get(1), u"one");
  // Text() puts a separator after every line, including the last, unlike the document's own text.
  EXPECT_EQ(lines.Text(), u"zero\r\none\r\ntwo\r\n");
  lines.Delete(1);
  EXPECT_EQ(lines.ToList(), (TKitStringList{u"zero", u"two"}));

  // SetLines resets Modified and the undo history the same way RefreshText does.
  doc.SetLines({u"a", u"b"});
  EXPECT_EQ(Text(doc), u"a\r\nb");
  EXPECT_FALSE(doc.Modified());
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.UndoLimit(), 1024);
  TKitEditDocument other;
  other.Lines().Assign(doc.Lines());
  EXPECT_EQ(Text(other), u"a\r\nb");
  // Assigning the proxy to itself must not throw; the Clear that follows empties the document.
  lines.Assign(lines);
  lines.Clear();
  EXPECT_EQ(Text(doc), u"");
}

TEST(DocumentTest, SettingsAndSeparators) {
  TKitEditDocument doc;
  EXPECT_EQ(doc.WordSeparators(), u"[]()<>{};.,'\"#@&*!^:-+=/\\~`%|");
  EXPECT_EQ(doc.WordSeparators().size(), 29u);
  EXPECT_EQ(doc.GetFullWordSeparators(), doc.WordSeparators() + u"\r\n\f \t");
  // Space and tab are already in the custom list, so only "\r\n\f" is added to the full separator
  // set.
  doc.SetWordSeparators(u". \t");
  EXPECT_EQ(doc.GetFullWordSeparators(), u". \t\r\n\f");
  EXPECT_EQ(doc.MaxLineLengthToParse(), 1000);
  doc.SetMaxLineLengthToParse(50);
  // The limit set on the document is passed on to its parser.
  EXPECT_EQ(doc.GetParser().MaxLineLengthToParse(), 50);
}

// Without a scheme, a line is one token of id 0 in the system colours and no fold starts
// anywhere.
TEST(DocumentTest, ParserWithoutSchemes) {
  TKitEditDocument doc;
  doc.Insert(0, u"ab\ncd");
  struct Handler : TKitTokenHandler {
    std::vector<std::pair<TKitString, int>> tokens;
    void HandleToken(const TKitSegment& seg, int id, const TKitEditAttributes& attrs) override {
      EXPECT_EQ(attrs.AttributesSet, asBackgroundColor | asTextColor);
      EXPECT_EQ(attrs.BackgroundColor, clBackground);
      EXPECT_EQ(attrs.TextColor, clCaptionText);
      tokens.emplace_back(KitSegmentToStr(seg), id);
    }
  } handler;
  TKitEditParserBase& parser = doc.GetParser();
  EXPECT_EQ(parser.GetDocument(), &doc);
  parser.MarkTokens(1, handler);
  EXPECT_EQ(handler.tokens, (std::vector<std::pair<TKitString, int>>{{u"cd", 0}}));
  EXPECT_FALSE(parser.IsFoldStart(0));
  EXPECT_EQ(parser.GetFoldEnd(0), -1);
  ASSERT_NE(parser.GetParsedLine(0), nullptr);
  EXPECT_EQ(parser.GetParsedLine(0)->TokenCount(), 0);
  // The array starts non-empty, which shows GetAllTokenIDs clears it when no scheme supplies ids.
  TKitIntArray ids{1};
  parser.GetAllTokenIDs(u"string", ids);
  EXPECT_TRUE(ids.empty());
}

// Lists the positions of a set's marks in index order, so two sets can be compared directly.
std::vector<int> Positions(const IKitMarkersPtr& ASet) {
  std::vector<int> r;
  for (int i = 0; i < ASet->get_Count(); ++i) r.push_back(ASet->Marks(i)->get_Pos());
  return r;
}

// Random insert, delete and replace scripts with CR and LF against the model, half of the
// edits going on from where the one before left the caret (typing on, backspacing,
// deleting forward); then undo of everything gives each earlier text back, and redo of
// everything the last one. The same script over a twin text with plain characters in place
// of CR and LF makes the same undo steps: each undo and redo gives the twin's text, and
// moves markers kept in the text as the twin's.
TEST(DocumentTest, RandomScriptsMatchTheModelAndUndoAll) {
  // A fixed seed makes every round reproducible, so a failing round and step can be replayed.
  std::mt19937 rng(5);
  // CR and LF each appear twice among seven characters, which makes pairs and split pairs
  // frequent.
  const char16_t alphabet[] = {u'a', u'b', u'\r', u'\n', u'\r', u'\n', u' '};
  for (int round = 0; round < 30; ++round) {
    TKitEditDocument doc, twin;
    EditModel model;
    std::vector<TKitString> texts{u""};
    int caret = 0;
    for (int step = 0; step < 120; ++step) {
      const int len = model.Len();
      TKitString s(rng() % 5, u'a');
      for (auto& c : s) c = alphabet[rng() % 7];
      // An empty document allows only an insert; otherwise insert, delete and replace are equally
      // likely.
      const int op = len == 0 ? 0 : static_cast<int>(rng() % 3);
      // An insert may go at len itself, while a deletion or replacement starts on an existing
      // character.
      int at = static_cast<int>(rng() % (len + (op == 0 ? 1 : 0)));
      // The count is 1 to min(6, len - at), so a deletion never runs past the end of the text.
      int n = op == 0 ? 0 : static_cast<int>(rng() % std::min(6, len - at) + 1);
      // On half the steps the caret decides the position: inserts go at it, a backspace removes 1
      // or 2 characters before it, and a forward delete removes 1 or 2 at it; replacements keep
      // their random range.
      if (rng() % 2 == 0) {
        const bool back = rng() % 2 == 0;
        if (op == 0) {
          at = caret;
        } else if (op == 1 && back && caret > 0) {
          n = 1 + static_cast<int>(rng() % std::min(2, caret));
          at = caret - n;
        } else if (op == 1 && caret < len) {
          at = caret;
          n = 1 + static_cast<int>(rng() % std::min(2, len - caret));
        }
      }
      if (op == 0) {
        doc.Insert(at, s);
        // The twin gets the same positions with CR and LF made plain, so it applies the edit
        // without any pair rewrite.
        twin.Insert(at, test::PlainText(s));
        model.Insert(at, s);
      } else if (op == 1) {
        doc.Delete(at, n);
        twin.Delete(at, n);
        model.Delete(at, n);
      } else {
        doc.Replace(at, n, s);
        twin.Replace(at, n, test::PlainText(s));
        model.Delete(at, n);
        // The deletion's rewrite may leave the insertion point between a new pair.
        model.Insert(at, s);
      }
      // After a delete the caret stays at the start; after an insert or replacement it moves past
      // the new text.
      caret = at + (op == 1 ? 0 : static_cast<int>(s.size()));
      ASSERT_EQ(Text(doc), model.Text());
      // The index entries must match the model's pairing exactly, not only describe the text in a
      // valid way.
      ASSERT_EQ(test::IndexEntries(doc.LineIndex()), model.Entries()) << "round " << round << " step " << step;
      if (texts.back() != model.Text()) texts.push_back(model.Text());
    }
    const TKitString last = Text(doc);
    std::vector<TKitString> seen{last};
    // One mark is placed at every position, 0 through the length, in both documents.
    const IKitMarkersPtr marks[] = {doc.CreateCustomMarkers(true, false, false),
                                    twin.CreateCustomMarkers(true, false, false)};
    for (int p = 0; p <= doc.CharsCount(); ++p) {
      marks[0]->CreateMark(p);
      marks[1]->CreateMark(p);
    }
    int undone = 0;
    // The two documents match when their texts agree after CR and LF are made plain, their undo
    // availability agrees and their mark positions agree.
    const auto same = [&] {
      return test::PlainText(Text(doc)) == Text(twin) && doc.CanUndo() == twin.CanUndo() &&
             Positions(marks[0]) == Positions(marks[1]);
    };
    while (doc.CanUndo()) {
      doc.Undo();
      twin.Undo();
      ++undone;
      seen.push_back(Text(doc));
      ASSERT_EQ(test::IndexMismatch(test::IndexEntries(doc.LineIndex()), Text(doc)), "");
      ASSERT_TRUE(same()) << "round " << round << " undo " << undone;
    }
    EXPECT_EQ(Text(doc), u"");
    // Undoing every step back to the empty start also clears Modified.
    EXPECT_FALSE(doc.Modified());
    // Merged typing skips some intermediate texts; every text undo shows was one we had.
    for (const TKitString& t : seen) EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end());
    while (doc.CanRedo()) {
      doc.Redo();
      twin.Redo();
      ASSERT_TRUE(same()) << "round " << round << " redo";
    }
    // Redoing every step must give back exactly the text that the script produced.
    EXPECT_EQ(Text(doc), last);
    EXPECT_EQ(test::IndexMismatch(test::IndexEntries(doc.LineIndex()), Text(doc)), "");
  }
}

}  // namespace
}  // namespace zv
