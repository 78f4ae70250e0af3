#include "kit/editor/undo.h"

#include <gtest/gtest.h>

#include <functional>

#include "kit/editor/edit_document.h"
#include "kit/editor/edit_model.h"
#include "kit/editor/recording_listener.h"
#include "support/error_of.h"

namespace zv {
namespace {

using test::ErrorOf;

TKitString Text(TKitEditDocument& doc) { return KitSeqToStr(doc.Chars()); }

const TUndoAction* Top(TKitEditDocument& doc) {
  const auto& stack = doc.UndoManager().Actions().UndoStack();
  return stack.empty() ? nullptr : stack.back().get();
}

void Type(TKitEditDocument& doc, int at, const TKitString& s) {
  for (char16_t c : s) doc.Insert(at++, TKitString(1, c));
}

// A view's caret, kept with the actions the view causes.
struct Caret : TKitDocUndoInfo {
  explicit Caret(int pos) : Pos(pos) {}
  int Pos;
  TKitDocUndoInfoPtr Clone() const override { return std::make_unique<Caret>(Pos); }
};

int PosOf(const TKitDocUndoInfoPtr& info) { return info ? static_cast<const Caret&>(*info).Pos : -1; }

TEST(UndoTest, TypingAndDeletingMerge) {
  TKitEditDocument doc;
  Type(doc, 0, u"abc");
  doc.Insert(3, u"xyz");  // right behind the typing: the same action
  ASSERT_EQ(doc.UndoManager().UndoCount(), 1);
  auto* typed = dynamic_cast<const TDeleteAction*>(Top(doc));
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->Count, 6);

  // Backspacing three characters: one action whose store holds them in text order.
  doc.Delete(5, 1);
  doc.Delete(4, 1);
  doc.Delete(3, 1);
  auto* erased = dynamic_cast<const TInsertAction*>(Top(doc));
  ASSERT_NE(erased, nullptr);
  EXPECT_EQ(KitSeqToStr(const_cast<TGapStorage&>(erased->Store)), u"xyz");
  EXPECT_EQ(erased->Start, 3);
  // Deleting forwards at one place appends to the store.
  doc.Insert(0, u"12");
  doc.Delete(0, 1);
  doc.Delete(0, 1);
  EXPECT_EQ(KitSeqToStr(const_cast<TGapStorage&>(dynamic_cast<const TInsertAction*>(Top(doc))->Store)), u"12");

  doc.Undo();
  EXPECT_EQ(Text(doc), u"12abc");
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(Text(doc), u"abcxyz");
  doc.Undo();
  EXPECT_EQ(Text(doc), u"");
  EXPECT_EQ(ErrorOf([&] { doc.Undo(); }), "Undo stack is empty");
}

TEST(UndoTest, SavingStartsANewActionAndMarksTheUnmodifiedPoint) {
  TKitEditDocument doc;
  Type(doc, 0, u"a");
  doc.SetSavePoint();
  EXPECT_FALSE(doc.Modified());
  Type(doc, 1, u"b");
  EXPECT_TRUE(doc.Modified());
  EXPECT_EQ(doc.UndoManager().UndoCount(), 2);
  doc.Undo();
  EXPECT_FALSE(doc.Modified());
  doc.Undo();
  EXPECT_TRUE(doc.Modified());
  doc.Redo();
  EXPECT_FALSE(doc.Modified());
  EXPECT_EQ(Text(doc), u"a");

  // Typing over a redo that held the saved text puts it out of reach for good.
  doc.Undo();
  Type(doc, 0, u"x");
  doc.Undo();
  EXPECT_EQ(Text(doc), u"");
  Type(doc, 0, u"a");
  EXPECT_TRUE(doc.Modified());
  doc.Undo();
  doc.Redo();
  EXPECT_TRUE(doc.Modified());
}

TEST(UndoTest, LimitDropsTheOldestAndKeepsModifiedTrue) {
  TKitEditDocument doc;
  doc.SetUndoLimit(2);
  doc.Insert(0, u"a");
  doc.Insert(0, u"b");
  doc.Insert(0, u"c");
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(Text(doc), u"a");
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(doc.Modified());

  // A save point above the dropped actions stays reachable.
  TKitEditDocument saved;
  saved.Insert(0, u"a");
  saved.Insert(0, u"b");
  saved.SetSavePoint();
  saved.SetUndoLimit(1);
  EXPECT_FALSE(saved.Modified());
  saved.Undo();
  EXPECT_TRUE(saved.Modified());
  saved.Redo();
  EXPECT_FALSE(saved.Modified());

  // Limit 0 drops the history and records nothing until it is raised.
  doc.SetUndoLimit(0);
  EXPECT_FALSE(doc.CanRedo());
  doc.Insert(0, u"z");
  EXPECT_FALSE(doc.CanUndo());
  doc.SetUndoLimit(10);
  doc.Insert(0, u"y");
  doc.Undo();
  EXPECT_TRUE(doc.Modified());
}

TEST(UndoTest, CompoundEditIsOneStep) {
  TKitEditDocument doc;
  doc.Insert(0, u"hello");
  doc.BeginCompoundEdit(false);
  doc.Delete(0, 1);
  doc.Insert(0, u"J");
  doc.BeginCompoundEdit(false);
  doc.Insert(5, u"!");
  doc.EndCompoundEdit(false);
  EXPECT_FALSE(doc.CanUndo());  // nothing to undo while the edit is open
  doc.EndCompoundEdit(false);
  EXPECT_EQ(Text(doc), u"Jello!");
  EXPECT_EQ(doc.UndoManager().UndoCount(), 2);
  doc.Undo();
  EXPECT_EQ(Text(doc), u"hello");
  doc.Redo();
  EXPECT_EQ(Text(doc), u"Jello!");
  doc.Undo();
  doc.Undo();
  EXPECT_EQ(Text(doc), u"");
}

// A compound edit that records nothing leaves the history as it was: no empty step to
// undo, the redo stack kept, the saved text still unmodified.
TEST(UndoTest, ACompoundEditThatRecordsNothingLeavesTheHistoryAlone) {
  const struct {
    const char* name;
    std::function<void(TKitEditDocument&)> inside;
  } rows[] = {
      {"nothing inside", [](TKitEditDocument&) {}},
      {"nested, nothing inside",
       [](TKitEditDocument& doc) {
         doc.BeginCompoundEdit(false);
         doc.EndCompoundEdit(false);
       }},
      {"edits that change nothing",
       [](TKitEditDocument& doc) {
         doc.Insert(1, u"");
         doc.Delete(0, 0);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TKitEditDocument doc;
    doc.Insert(0, u"a");
    doc.SetSavePoint();
    doc.Insert(1, u"b");
    doc.Undo();
    doc.BeginCompoundEdit(false);
    row.inside(doc);
    doc.EndCompoundEdit(false);
    EXPECT_EQ(doc.UndoManager().UndoCount(), 1);
    EXPECT_FALSE(doc.Modified());
    EXPECT_TRUE(doc.CanRedo());
    if (doc.CanRedo()) {
      doc.Redo();
      EXPECT_EQ(Text(doc), u"ab");
      doc.Undo();
    }
    // Back at the saved text after an edit and its undo: not modified.
    doc.Insert(1, u"c");
    doc.Undo();
    EXPECT_EQ(Text(doc), u"a");
    EXPECT_FALSE(doc.Modified());
    doc.Undo();  // the insertion of "a", not an empty step
    EXPECT_EQ(Text(doc), u"");
  }
}

TEST(UndoTest, AuthorsUndoTheirOwnAndCommonActions) {
  TKitEditDocument doc;
  TKitDocumentInternal& in = doc.Internal();
  const int v1 = in.GetNextAuthorID();
  const int v2 = in.GetNextAuthorID();
  EXPECT_EQ(v1, 1);
  EXPECT_EQ(v2, 2);
  in.InsertStr(0, u"abc", std::make_unique<Caret>(0), v1);
  in.PushCustomAction(v2, std::make_unique<Caret>(7));  // v2 moved its caret
  EXPECT_TRUE(in.GetCanUndo(v1));
  EXPECT_TRUE(in.GetCanUndo(v2));
  EXPECT_TRUE(doc.CanUndo());  // text changes are common to all authors

  // The document's undo skips v2's private action (it moves to the redo stack).
  doc.Undo();
  EXPECT_EQ(Text(doc), u"");
  EXPECT_EQ(doc.UndoManager().RedoCount(), 2);
  EXPECT_FALSE(in.GetCanUndo(v2));
  EXPECT_EQ(ErrorOf([&] { in.Undo(v2, nullptr); }), "Can't undo for author 2");

  // Redo for v1 runs the insertion and hands back the caret stored with it.
  TKitDocUndoInfoPtr old = in.Redo(v1, std::make_unique<Caret>(3));
  EXPECT_EQ(PosOf(old), 0);
  EXPECT_EQ(Text(doc), u"abc");
  EXPECT_TRUE(in.GetCanRedo(v2));
  EXPECT_FALSE(in.GetCanRedo(v1));
  TKitDocUndoInfoPtr back = in.Undo(v1, nullptr);
  EXPECT_EQ(PosOf(back), 3);  // the info given to the redo now travels with the action

  // Inside a compound action nobody can undo; the action carries the author and info
  // it began with, whatever the edits inside bring.
  in.BeginCompoundAction(v1, std::make_unique<Caret>(1), false);
  in.InsertStr(0, u"z", std::make_unique<Caret>(9), v1);
  EXPECT_FALSE(in.GetCanUndo(v1));
  EXPECT_FALSE(in.GetCanRedo(v2));
  doc.EndCompoundEdit(false);
  EXPECT_EQ(PosOf(in.Undo(v1, nullptr)), 1);
  EXPECT_EQ(Text(doc), u"");
}

// An undo step that fails puts the history back as far as it got: nothing is lost, and
// undo works again once the cause is gone.
TEST(UndoTest, AFailedUndoStepKeepsTheHistory) {
  TKitEditDocument doc;
  doc.Insert(0, u"abc");
  IKitMarkersPtr marks = doc.CreateCustomMarkers(false, false, true);
  marks->CreateMark(1);
  doc.Internal().LockMarkers();  // undoing the insertion must announce the marker
  EXPECT_EQ(ErrorOf([&] { doc.Undo(); }), "Document markers are locked for changes");
  EXPECT_EQ(Text(doc), u"abc");
  EXPECT_EQ(doc.UndoManager().UndoCount(), 1);
  doc.Internal().UnlockMarkers();
  doc.Undo();
  EXPECT_EQ(Text(doc), u"");

  // A compound step failing half way: the part done can be redone, the rest undone.
  TKitEditDocument two;
  two.RefreshText(KitWholeSegment(*std::make_unique<TKitSeqFromString>(u"0123456789")));
  two.BeginCompoundEdit(false);
  two.Insert(8, u"XY");
  two.Insert(2, u"AB");
  two.EndCompoundEdit(false);
  IKitMarkersPtr inXY = two.CreateCustomMarkers(false, false, true);
  inXY->CreateMark(11);
  two.Internal().LockMarkers();
  EXPECT_THROW(two.Undo(), EKitEditDocError);
  EXPECT_EQ(Text(two), u"01234567XY89");
  two.Internal().UnlockMarkers();
  two.Undo();
  EXPECT_EQ(Text(two), u"0123456789");
  two.Redo();
  two.Redo();
  EXPECT_EQ(Text(two), u"01AB234567XY89");
  EXPECT_FALSE(two.CanRedo());

  // A listener failing after the text changed: the change counts as done.
  struct Failing : TKitDocumentListener {
    bool armed = false;
    void AfterInsert(int, int) override {
      if (armed) throw EKitEditDocError("listener");
    }
  } failing;
  TKitEditDocument three;
  three.Insert(0, u"abc");
  three.Delete(1, 1);
  three.AddListener(&failing);
  failing.armed = true;
  EXPECT_THROW(three.Undo(), EKitEditDocError);
  failing.armed = false;
  EXPECT_EQ(Text(three), u"abc");
  three.Redo();
  EXPECT_EQ(Text(three), u"ac");
  three.Undo();
  three.Undo();
  EXPECT_EQ(Text(three), u"");
  three.RemoveListener(&failing);
}

// Typing and deleting at one place are one undo step also where an edit cuts a CR LF pair,
// which the document makes on the whole pair. Each history runs by a view over a text with
// pairs and over its twin with plain characters in place of CR and LF; they make as many
// steps, and each undo and redo gives the same text, the same view state and the same
// places to markers kept in the text and to markers that go with it.
TEST(UndoTest, EditsBesideAPairMergeAsOverPlainText) {
  // Count characters deleted at At, or Text inserted there; At -1 saves.
  struct Edit {
    int At, Count;
    const char16_t* Text;
  };
  struct Row {
    const char* Name;
    const char16_t* Text;
    std::vector<Edit> Edits;
    int Steps;
  };
  const Row rows[] = {
      {"backspace over c, then the LF", u"ab\r\ncd", {{4, 1, u""}, {3, 1, u""}}, 1},
      {"backspace over the LF, then the CR", u"ab\r\ncd", {{3, 1, u""}, {2, 1, u""}}, 1},
      {"backspace over d, c, the LF, the CR and b", u"ab\r\ncd",
       {{5, 1, u""}, {4, 1, u""}, {3, 1, u""}, {2, 1, u""}, {1, 1, u""}}, 1},
      {"backspace over the LF and c at once, then the CR", u"ab\r\ncd", {{3, 2, u""}, {2, 1, u""}}, 1},
      {"delete forward of the CR, then the LF", u"ab\r\ncd", {{2, 1, u""}, {2, 1, u""}}, 1},
      {"delete forward of b, then the CR", u"ab\r\ncd", {{1, 1, u""}, {1, 1, u""}}, 1},
      {"delete forward of the LF, then c", u"ab\r\ncd", {{3, 1, u""}, {3, 1, u""}}, 1},
      {"both rewrites: the LF and the CR of two pairs, then the CR of the pair they make", u"a\r\n\r\nb",
       {{2, 2, u""}, {1, 1, u""}}, 1},
      {"typing between the CR and the LF, then on", u"ab\r\ncd", {{3, 0, u"x"}, {4, 0, u"y"}, {5, 0, u"z"}}, 1},
      {"not beside: c, then the CR", u"ab\r\ncd", {{4, 1, u""}, {2, 1, u""}}, 2},
      {"not of one kind: the LF deleted, text typed there", u"ab\r\ncd", {{3, 1, u""}, {3, 0, u"x"}}, 2},
      {"a save between", u"ab\r\ncd", {{3, 1, u""}, {-1, 0, u""}, {2, 1, u""}}, 2},
      {"after a merged pair, the next one apart", u"ab\r\ncd\r\ne",
       {{3, 1, u""}, {2, 1, u""}, {5, 1, u""}, {4, 1, u""}}, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.Name);
    TKitEditDocument paired, twin;
    TKitEditDocument* docs[] = {&paired, &twin};
    const std::u16string texts[] = {r.Text, test::PlainText(r.Text)};
    int authors[2];
    for (int d = 0; d < 2; ++d) {
      docs[d]->RefreshText(texts[d].data(), static_cast<int>(texts[d].size()));
      authors[d] = docs[d]->Internal().GetNextAuthorID();
      for (const Edit& e : r.Edits) {
        TKitDocumentInternal& in = docs[d]->Internal();
        if (e.At < 0)
          docs[d]->SetSavePoint();
        else if (e.Count > 0)
          in.Delete(e.At, e.Count, std::make_unique<Caret>(e.At), authors[d]);
        else
          in.InsertStr(e.At, d == 0 ? TKitString(e.Text) : test::PlainText(e.Text), std::make_unique<Caret>(e.At),
                       authors[d]);
      }
    }
    const TKitString edited = Text(paired);
    EXPECT_EQ(test::PlainText(edited), Text(twin));
    EXPECT_EQ(twin.UndoManager().UndoCount(), r.Steps);
    EXPECT_EQ(paired.UndoManager().UndoCount(), r.Steps);
    if (paired.UndoManager().UndoCount() != r.Steps) continue;
    for (const bool undo : {true, false}) {
      for (int step = 0; step < r.Steps; ++step) {
        std::u16string after[2];
        std::vector<int> state[2];
        for (int d = 0; d < 2; ++d) {
          TKitEditDocument& doc = *docs[d];
          std::vector<IKitMarkPtr> marks;
          const IKitMarkersPtr sets[] = {doc.CreateCustomMarkers(true, false, false),
                                         doc.CreateCustomMarkers(false, false, false)};
          for (const IKitMarkersPtr& set : sets)
            for (int p = 0; p <= doc.CharsCount(); ++p) marks.push_back(set->CreateMark(p));
          TKitDocumentInternal& in = doc.Internal();
          // The state each step hands back: the one before the step's first edit, then the
          // one given to its undo.
          state[d].push_back(PosOf(undo ? in.Undo(authors[d], std::make_unique<Caret>(100 + step))
                                        : in.Redo(authors[d], nullptr)));
          for (const IKitMarkPtr& m : marks) state[d].push_back(m->get_IsValid() ? m->get_Pos() : -1);
          after[d] = Text(doc);
          for (const IKitMarkersPtr& set : sets) doc.DetachCustomMarkers(set);
        }
        EXPECT_EQ(test::PlainText(after[0]), after[1]) << (undo ? "undo " : "redo ") << step;
        EXPECT_EQ(state[0], state[1]) << (undo ? "undo " : "redo ") << step;
      }
      EXPECT_EQ(Text(paired), undo ? TKitString(r.Text) : edited);
    }
    EXPECT_FALSE(paired.CanRedo());
  }
}

TEST(UndoTest, ClearUndoAndClearNoUndo) {
  TKitEditDocument doc;
  doc.Insert(0, u"abc");
  doc.SetSavePoint();
  doc.ClearUndo();
  EXPECT_FALSE(doc.Modified());
  doc.Insert(0, u"x");
  doc.ClearUndo();
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_TRUE(doc.Modified());
  doc.ClearNoUndo();
  EXPECT_EQ(Text(doc), u"");
  EXPECT_FALSE(doc.Modified());
  EXPECT_FALSE(doc.CanUndo());
  EXPECT_EQ(doc.UndoLimit(), 1024);
}

}  // namespace
}  // namespace zv
