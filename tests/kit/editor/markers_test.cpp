#include "kit/editor/markers.h"

#include <gtest/gtest.h>

#include <random>

#include "kit/editor/edit_document.h"
#include "kit/editor/mark_model.h"
#include "kit/editor/recording_listener.h"
#include "support/error_of.h"

namespace zv {
namespace {

using test::ErrorOf;
using Log = std::vector<std::string>;

TKitEditDocument& FiveLines(TKitEditDocument& doc) {
  doc.Insert(0, u"zero\r\none\r\ntwo\r\nthree\r\nfour");
  return doc;
}

TEST(MarkersTest, LineMarkersFollowInsertedAndDeletedLines) {
  TKitEditDocument doc;
  FiveLines(doc);
  IKitMarkPtr book = doc.Bookmarks()->CreateLineMark(3);
  IKitMarkPtr brk = doc.Breakpoints()->CreateLineMark(3);
  EXPECT_EQ(book->get_Line(), 3);
  doc.Insert(book->get_Pos(), u"new\r\n");  // a whole line in front of line 3
  EXPECT_EQ(book->get_Line(), 4);
  EXPECT_EQ(doc.GetLineByOffset(brk->get_Pos()), 4);
  EXPECT_EQ(brk->get_Column(), 0);
  doc.Insert(book->get_Pos(), u"x");  // text at the line's start: the marker stays
  EXPECT_EQ(book->get_Pos(), doc.GetLine(4).Start);

  // Line 4 deleted from the middle of line 2: the breakpoint goes, the bookmark moves to
  // the start of line 2.
  Log log;
  test::RecordingListener lst(log, "c");
  doc.AddListener(&lst);
  const int from = doc.GetLine(2).Start + 1;
  doc.Delete(from, doc.GetLine(4).Start + 2 - from);
  EXPECT_FALSE(brk->get_IsValid());
  EXPECT_EQ(ErrorOf([&] { brk->get_Pos(); }), "Can't get/set attributes for invalid marker. Mark.Valid=false.");
  EXPECT_EQ(brk->get_Collection(), doc.Breakpoints());
  EXPECT_TRUE(book->get_IsValid());
  EXPECT_EQ(book->get_Pos(), doc.GetLine(2).Start);
  EXPECT_EQ(book->get_Line(), 2);
  EXPECT_NE(std::find(log.begin(), log.end(), "c:MarksDeleting 1"), log.end());
  doc.RemoveListener(&lst);

  // The whole text: every marker goes, bookmarks included.
  IKitMarkPtr b2 = doc.Breakpoints()->CreateLineMark(0);
  doc.Clear();
  EXPECT_EQ(doc.Bookmarks()->get_Count(), 0);
  EXPECT_EQ(doc.Breakpoints()->get_Count(), 0);
  EXPECT_FALSE(book->get_IsValid());
  EXPECT_FALSE(b2->get_IsValid());
}

TEST(MarkersTest, CreationQueriesAndNames) {
  TKitEditDocument doc;
  FiveLines(doc);  // lines start at 0, 6, 11, 16, 23; 27 characters
  IKitMarkersPtr m = doc.CreateCustomMarkers(false, false, true);
  EXPECT_EQ(ErrorOf([&] { m->CreateMark(28); }), "Invalid char index for insert: 28. Valid range: [0, 27].");
  EXPECT_TRUE(m->CreateMark(27)->get_IsValid());
  EXPECT_EQ(ErrorOf([&] { m->CreateLineColumnMark(1, 3); }), "Invalid line column: 3. Valid range: [0, 2]");
  EXPECT_EQ(m->CreateLineColumnMark(3, 4)->get_Pos(), 20);
  EXPECT_EQ(m->CreateMark(21)->get_Column(), 5);  // on the line break: still line 3

  IKitMarkPtr a9 = m->CreateMark(9), a2 = m->CreateMark(2), low = m->CreateMark(5);
  a9->set_Name(u"A");
  a2->set_Name(u"A");
  low->set_Name(u"a");
  EXPECT_EQ(m->FindMarkByName(u"A"), a2);
  EXPECT_EQ(m->FindMarkByName(u"a"), low);
  EXPECT_EQ(m->FindMarkByName(u"b"), nullptr);

  EXPECT_EQ(m->get_Count(), 6);
  EXPECT_EQ(m->Marks(0), a2);
  EXPECT_EQ(m->GetMarksBySegment(5, 6), (TKitMarkArray{low, a9}));
  EXPECT_EQ(m->GetMarksCountByLines(0, 2), 3);  // 2, 5 and 9 (the break of line 1 belongs to it)
  EXPECT_EQ(m->GetLastLineMark(1), a9);
  EXPECT_EQ(m->GetLastLineMark(2), nullptr);
  EXPECT_EQ(ErrorOf([&] { m->GetMarksByLines(4, 2); }), "Invalid line index: 5. Valid range: [0, 4]");
  int visited = 0;
  EXPECT_EQ(m->EnumMarkersByOffset(0, 27, nullptr,
                                   [&](const IKitMarkPtr& mk, void*, bool& stop) {
                                     ++visited;
                                     stop = mk == low;
                                   }),
            low);
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(m->EnumMarkersByLines(0, 0, nullptr, [&](const IKitMarkPtr&, void*, bool&) { ++visited; }), nullptr);
  EXPECT_EQ(visited, 2);

  a9->DeleteFromCollection();
  EXPECT_FALSE(a9->get_IsValid());
  EXPECT_EQ(ErrorOf([&] { m->DeleteMark(a9); }), "Can't delete marker with Valid=false");
  m->DeleteMarksAtLine(0);  // 2 only: 5 is the LF of line 0's break, on line 1
  EXPECT_EQ(m->get_Count(), 4);
  m->DeleteLastMarkAtLine(3);
  EXPECT_EQ(m->get_Count(), 3);
  EXPECT_EQ(m->Marks(1)->get_Pos(), 20);
}

TEST(MarkersTest, SettingsNotifyOnlyOnChange) {
  TKitEditDocument doc;
  FiveLines(doc);
  Log log;
  test::RecordingListener lst(log, "c");
  doc.AddListener(&lst);
  IKitMarkPtr brk = doc.Breakpoints()->CreateLineMark(1);
  log.clear();
  int data = 0;
  brk->set_Data(&data);
  brk->set_Data(&data);
  brk->set_Name(u"n");
  brk->set_Name(u"n");
  doc.SetBreakpointKind(brk, mkBreakDisabled);
  doc.SetBreakpointKind(brk, mkBreakDisabled);
  brk->NotifyDataChanged();
  EXPECT_EQ(std::count(log.begin(), log.end(), "c:MarkSettingsChanged"), 4);
  EXPECT_EQ(doc.GetBreakpointKind(brk), mkBreakDisabled);
  EXPECT_EQ(brk->get_Data(), &data);
  EXPECT_EQ(ErrorOf([&] { doc.GetDebugFrameKind(brk); }),
            "This method expects passed marker belongs to DebuggerStackLines document collection");
  IKitMarkPtr frame = doc.DebugFrameLines()->CreateLineMark(2);
  doc.SetDebugFrameKind(frame, fkFrameActive);
  EXPECT_EQ(doc.GetDebugFrameKind(frame), fkFrameActive);
  EXPECT_EQ(ErrorOf([&] { doc.SetBreakpointKind(frame, mkBreakActive); }),
            "This method expects passed marker belongs to Breakpoints document collection");

  // Silent collections tell nobody.
  IKitMarkersPtr quiet = doc.CreateCustomLineMarkers(false, false);
  log.clear();
  quiet->CreateLineMark(0)->set_Name(u"q");
  quiet->Clear();
  EXPECT_TRUE(log.empty());

  doc.Internal().LockMarkers();
  EXPECT_EQ(ErrorOf([&] { brk->set_Name(u"m"); }), "Document markers are locked for changes");
  EXPECT_EQ(brk->get_Name(), u"n");
  doc.Internal().UnlockMarkers();
  doc.RemoveListener(&lst);
}

TEST(MarkersTest, DetachedCollectionsRefuseEveryUse) {
  TKitEditDocument doc;
  FiveLines(doc);
  IKitMarkersPtr m = doc.CreateCustomMarkers(true, false, true);
  IKitMarkPtr mark = m->CreateMark(3);
  EXPECT_EQ(ErrorOf([&] { doc.DetachCustomMarkers(doc.Bookmarks()); }),
            "This markers collection (Bookmarks, Breakpoints etc) can't be detached from Document");
  EXPECT_EQ(ErrorOf([&] { doc.DetachCustomMarkers(nullptr); }), "Custom markers are nil or not belongs to this document");
  doc.DetachCustomMarkers(m);
  EXPECT_EQ(ErrorOf([&] { doc.DetachCustomMarkers(m); }), "Custom markers are nil or not belongs to this document");
  EXPECT_FALSE(mark->get_IsValid());
  for (auto call : std::vector<std::function<void()>>{[&] { m->get_Count(); }, [&] { m->CreateMark(0); },
                                                      [&] { m->Clear(); }, [&] { m->FindMarkByName(u""); }})
    EXPECT_EQ(ErrorOf(call), "This markers collection was deleted from Document. Can't use it.");

  // A collection outlives its document safely.
  IKitMarkersPtr orphan;
  IKitMarkPtr kept;
  {
    TKitEditDocument gone;
    orphan = gone.CreateCustomMarkers(false, false, true);
    kept = orphan->CreateMark(0);
  }
  EXPECT_FALSE(kept->get_IsValid());
  EXPECT_EQ(ErrorOf([&] { orphan->get_Count(); }), "This markers collection was deleted from Document. Can't use it.");
}

// Random edits with markers of every kind of collection: the markers stay sorted inside
// the text, and each one's line (cached or not) is the line of its position.
TEST(MarkersTest, RandomEditsKeepMarkersConsistent) {
  std::mt19937 rng(3);
  const char16_t alphabet[] = {u'a', u'\r', u'\n', u'b', u'\r', u'\n'};
  for (int round = 0; round < 20; ++round) {
    TKitEditDocument doc;
    std::vector<IKitMarkersPtr> sets{doc.Bookmarks(), doc.Breakpoints(), doc.CreateCustomMarkers(true, false, true),
                                     doc.CreateCustomMarkers(false, false, false)};
    for (int step = 0; step < 150; ++step) {
      const int len = doc.CharsCount();
      const int at = static_cast<int>(rng() % (len + 1));
      if (rng() % 4 == 0) {
        sets[rng() % sets.size()]->CreateMark(at);
      } else if (len == 0 || rng() % 2 == 0) {
        TKitString s(rng() % 6 + 1, u'a');
        for (auto& c : s) c = alphabet[rng() % 6];
        doc.Insert(at, s);
      } else {
        const int from = std::min(at, len - 1);
        doc.Delete(from, static_cast<int>(rng() % std::min(8, len - from) + 1));
      }
      if (rng() % 10 == 0 && doc.CanUndo()) doc.Undo();
      for (const IKitMarkersPtr& set : sets) {
        int prev = 0;
        for (int i = 0; i < set->get_Count(); ++i) {
          IKitMarkPtr mk = set->Marks(i);
          ASSERT_TRUE(mk->get_IsValid());
          ASSERT_LE(prev, mk->get_Pos());
          ASSERT_LE(mk->get_Pos(), doc.CharsCount());
          ASSERT_EQ(mk->get_Line(), doc.GetLineByOffset(mk->get_Pos())) << "round " << round << " step " << step;
          prev = mk->get_Pos();
        }
      }
    }
  }
}

// The text with its line ends written out.
std::string Shown(const std::u16string& AText) {
  std::string r;
  for (char16_t c : AText) r += c == u'\r' ? "\\r" : c == u'\n' ? "\\n" : std::string(1, static_cast<char>(c));
  return r;
}

std::vector<int> Positions(const std::vector<IKitMarkPtr>& AMarks) {
  std::vector<int> r;
  for (const IKitMarkPtr& m : AMarks) r.push_back(m->get_IsValid() ? m->get_Pos() : -1);
  return r;
}

// An edit beside or over a CR LF pair moves the markers as if CR and LF were two plain
// characters, though the document deletes the pair whole and puts back what stays of it;
// so does its undo. Markers kept inside deleted text (as a caret or a search's range end),
// one at every offset of the text, their positions after the edit and after its undo
// (-1: removed, for markers that are not kept).
TEST(MarkersTest, MarkersBesideAPairMoveAsOverPlainCharacters) {
  enum Op { kInsert, kDelete, kReplace };
  struct Row {
    const char16_t* Text;
    Op Kind;
    int At, Count;
    const char16_t* By;
    bool Keep;
    const char16_t* Edited;
    std::vector<int> After, Undone;
  };
  const Row rows[] = {
      // Only the LF of the pair: the marker before it stays.
      {u"\r\nA", kDelete, 1, 1, u"", true, u"\rA", {0, 1, 1, 2}, {0, 2, 2, 3}},
      {u"\r\nA", kReplace, 1, 1, u"<>", true, u"\r<>A", {0, 3, 3, 4}, {0, 2, 2, 3}},
      // Only the CR: none goes past the text left.
      {u"A\r\n", kDelete, 1, 1, u"", true, u"A\n", {0, 1, 1, 2}, {0, 2, 2, 3}},
      {u"A\r\n", kDelete, 1, 1, u"", false, u"A\n", {0, -1, 1, 2}, {0, -1, 2, 3}},
      {u"A\r\nB", kDelete, 2, 2, u"", true, u"A\r", {0, 1, 2, 2, 2}, {0, 1, 4, 4, 4}},
      // Both ends cut a pair.
      {u"a\r\nb\r\nc", kDelete, 2, 3, u"", true, u"a\r\nc", {0, 1, 2, 2, 2, 2, 3, 4}, {0, 1, 5, 5, 5, 5, 6, 7}},
      // Text between the CR and the LF, also as a replacement whose deletion made the pair:
      // undone, the markers on the CR stay there (another view's caret at (0,1) of a\rx\nb).
      {u"a\r\nb", kInsert, 2, 0, u"x", true, u"a\rx\nb", {0, 1, 3, 4, 5}, {0, 1, 2, 3, 4}},
      {u"a\rx\nb", kReplace, 2, 1, u"yz", true, u"a\ryz\nb", {0, 1, 4, 4, 5, 6}, {0, 1, 3, 3, 4, 5}},
  };
  for (const Row& r : rows) {
    TKitEditDocument doc;
    doc.Insert(0, r.Text);
    IKitMarkersPtr set = doc.CreateCustomMarkers(r.Keep, false, false);
    std::vector<IKitMarkPtr> marks;
    for (int p = 0; p <= doc.CharsCount(); ++p) marks.push_back(set->CreateMark(p));
    if (r.Kind == kInsert) doc.Insert(r.At, r.By);
    if (r.Kind == kDelete) doc.Delete(r.At, r.Count);
    if (r.Kind == kReplace) doc.Replace(r.At, r.Count, r.By);
    const std::string what = Shown(r.Text) + " at " + std::to_string(r.At);
    EXPECT_EQ(KitSeqToStr(doc.Chars()), r.Edited) << what;
    EXPECT_EQ(Positions(marks), r.After) << what;
    doc.Undo();
    EXPECT_EQ(KitSeqToStr(doc.Chars()), r.Text) << what;
    EXPECT_EQ(Positions(marks), r.Undone) << what;
    for (const IKitMarkPtr& m : marks) {
      if (m->get_IsValid()) {
        EXPECT_EQ(m->get_Line(), doc.GetLineByOffset(m->get_Pos())) << what;
      }
    }
    doc.DetachCustomMarkers(set);
  }
}

// Random inserts, deletes, replacements, undos and redos over texts whose lines end in LF,
// CR LF or a lone CR, with a marker at every offset in a collection of each kind before
// every step: each marker goes where the plain model puts it.
TEST(MarkersTest, EveryEditAndItsUndoMovesMarkersAsThePlainModel) {
  std::mt19937 rng(70);
  const std::u16string pieces[] = {u"a", u"b", u"\n", u"\r\n", u"\r"};
  const auto piecesText = [&](int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += pieces[rng() % std::size(pieces)];
    return s;
  };
  for (int round = 0; round < 100; ++round) {
    TKitEditDocument doc;
    const std::u16string start = piecesText(static_cast<int>(rng() % 12));
    doc.RefreshText(start.data(), static_cast<int>(start.size()));
    test::MarkedEdits edits(doc);
    for (int step = 0; step < 40; ++step) {
      const int len = static_cast<int>(edits.Text().size());
      const int op = static_cast<int>(rng() % 6);
      const int at = static_cast<int>(rng() % (len + 1));
      const int n = static_cast<int>(rng() % (std::min(5, len - at) + 1));
      const char* name = "";
      if (op == 0 || len == 0) {
        edits.Insert(at, piecesText(1 + static_cast<int>(rng() % 3)));
        name = "insert";
      } else if (op == 1 && n > 0) {
        edits.Delete(at, n);
        name = "delete";
      } else if (op == 2) {
        edits.Replace(at, n, piecesText(static_cast<int>(rng() % 3)));
        name = "replace";
      } else if (op == 3 && edits.CanUndo()) {
        edits.Undo();
        name = "undo";
      } else if (op == 4 && edits.CanRedo()) {
        edits.Redo();
        name = "redo";
      } else {
        continue;
      }
      ASSERT_EQ(edits.Mismatch(), "") << "round " << round << " step " << step << " " << name;
    }
  }
}

// Between the document's own edits of a pair it rewrites, listeners (a view that is not
// frozen, in a compound edit that does not freeze it) read the markers and make new ones:
// every marker lies inside the text on its line, and one made then goes where the edits
// after it put it (here before the LF put back).
TEST(MarkersTest, ListenersFindTheMarkersInsideTheTextWhileAPairIsRewritten) {
  struct Reading : TKitDocumentListener {
    TKitEditDocument* doc = nullptr;
    std::vector<IKitMarkersPtr> sets;
    int faults = 0;
    IKitMarkPtr made;
    void Read() {
      for (const IKitMarkersPtr& set : sets)
        for (int i = 0; i < set->get_Count(); ++i) {
          const IKitMarkPtr m = set->Marks(i);
          if (m->get_Pos() > doc->CharsCount() || m->get_Line() != doc->GetLineByOffset(m->get_Pos())) ++faults;
        }
    }
    void AfterDelete(int, int) override {
      Read();
      if (!made) made = sets[0]->CreateMark(doc->CharsCount());
    }
    void AfterInsert(int, int) override { Read(); }
  } reading;
  TKitEditDocument doc;
  doc.Insert(0, u"a\r\nb\r\n");
  reading.doc = &doc;
  reading.sets = {doc.CreateCustomMarkers(true, false, false), doc.CreateCustomMarkers(false, true, false),
                  doc.Bookmarks()};
  for (const IKitMarkersPtr& set : reading.sets)
    for (int p = 0; p <= doc.CharsCount(); ++p) set->CreateMark(p);
  doc.AddListener(&reading);
  doc.BeginCompoundEdit(false);
  doc.Delete(4, 1);  // the CR of the last pair: the pair goes first, then the LF comes back
  EXPECT_EQ(KitSeqToStr(doc.Chars()), u"a\r\nb\n");
  ASSERT_NE(reading.made, nullptr);
  EXPECT_EQ(reading.made->get_Pos(), 4);
  doc.Insert(2, u"x");
  doc.EndCompoundEdit(false);
  EXPECT_EQ(KitSeqToStr(doc.Chars()), u"a\rx\nb\n");
  doc.Undo();
  doc.Redo();
  EXPECT_EQ(reading.faults, 0);
  doc.RemoveListener(&reading);
}

// A listener that fails half way through the rewrite of a pair, or through the undo of one:
// what is left of it in the history moves the markers as its own edits do, so that none
// stands between a CR and its LF. Over A CR LF B C with a marker at every offset, the CR
// deleted and the listener failing once the pair went: the text is ABC, and the undo puts
// back CR LF before B, where the markers on B stay (the whole edit's undo would put those
// at 1 to 3 between the CR and the LF).
TEST(MarkersTest, ARewriteThatFailsHalfWayMovesTheMarkersAsTheEditsItMade) {
  struct Failing : TKitDocumentListener {
    bool armed = false;
    void AfterDelete(int, int) override {
      if (armed) throw EKitEditDocError("listener");
    }
  } failing;
  TKitEditDocument doc;
  doc.Insert(0, u"A\r\nBC");
  doc.SetSavePoint();
  IKitMarkersPtr set = doc.CreateCustomMarkers(true, false, false);
  std::vector<IKitMarkPtr> marks;
  const auto place = [&] {
    set->Clear();
    marks.clear();
    for (int p = 0; p <= doc.CharsCount(); ++p) marks.push_back(set->CreateMark(p));
  };
  // The text and where the markers are, each on the line of its position.
  const auto expect = [&](const char16_t* AText, const std::vector<int>& APositions, const char* AWhen) {
    EXPECT_EQ(KitSeqToStr(doc.Chars()), AText) << AWhen;
    EXPECT_EQ(Positions(marks), APositions) << AWhen;
    for (const IKitMarkPtr& m : marks) {
      if (m->get_IsValid()) {
        EXPECT_EQ(m->get_Line(), doc.GetLineByOffset(m->get_Pos())) << AWhen;
      }
    }
  };
  place();
  doc.AddListener(&failing);
  failing.armed = true;
  EXPECT_THROW(doc.Delete(1, 1), EKitEditDocError);  // the pair went, the LF did not come back
  failing.armed = false;
  expect(u"ABC", {0, 1, 1, 1, 2, 3}, "stopped");
  doc.Undo();
  expect(u"A\r\nBC", {0, 3, 3, 3, 4, 5}, "undone");
  doc.Redo();
  expect(u"ABC", {0, 1, 1, 1, 2, 3}, "redone");

  // The LF deleted, then its undo stopped once the CR went, before the pair came back.
  doc.Undo();
  doc.Delete(2, 1);
  EXPECT_EQ(KitSeqToStr(doc.Chars()), u"A\rBC");
  place();
  failing.armed = true;
  EXPECT_THROW(doc.Undo(), EKitEditDocError);
  failing.armed = false;
  expect(u"ABC", {0, 1, 1, 2, 3}, "undo stopped");
  doc.Undo();
  expect(u"A\r\nBC", {0, 3, 3, 4, 5}, "the rest undone");
  // The part undone last is redone first, then the part the failed step did.
  doc.Redo();
  expect(u"ABC", {0, 1, 1, 2, 3}, "the rest redone");
  doc.Redo();
  expect(u"A\rBC", {0, 2, 2, 3, 4}, "the failed step's part redone");
  EXPECT_FALSE(doc.CanRedo());
  doc.RemoveListener(&failing);
  doc.DetachCustomMarkers(set);
}

// What a user of the search meets: a backward replacement of the LF of a pair at the text's
// start leaves the range's end before the CR, which is replaced next; a replace-all that
// stops at a costly place right after a replaced CR names the place where the LF stands.
TEST(MarkersTest, ASearchsRangeEndsBesideAPairFollowItsReplacements) {
  TKitEditDocument doc;
  doc.Insert(0, u"\r\nA");
  TKitEditFindReplaceStatePtr st = doc.ReplacePatternFirst(3, -1, sdBackward, {soRegexp}, u"<>", u"\\W");
  ASSERT_NE(st, nullptr);
  EXPECT_EQ(KitSeqToStr(doc.Chars()), u"\r<>A");
  EXPECT_TRUE(doc.ReplacePatternNext(*st));
  EXPECT_EQ(KitSeqToStr(doc.Chars()), u"<><>A");
  EXPECT_FALSE(doc.ReplacePatternNext(*st));

  TKitEditDocument costly;
  const std::u16string text = u"x\r\n" + std::u16string(14, u'a') + u" b";
  costly.Insert(0, text);
  costly.SetSearchStepBudget(4000);
  int stoppedAt = -1, replaced = -1;
  try {
    costly.ReplacePatternAll(0, -1, sdForward, {soRegexp}, u"<>", u"\\n(?:a|a)*c|\\r");
  } catch (const EKitEditSearchStopped& E) {
    stoppedAt = E.Offset;
    replaced = E.Replaced;
  }
  EXPECT_EQ(KitSeqToStr(costly.Chars()), u"x<>\n" + std::u16string(14, u'a') + u" b");
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(stoppedAt, 3);
}

}  // namespace
}  // namespace zv
