// The view's find and replace layer and incremental search through the fake host with a
// scripted prompter: matches as selections, the wrap-around question, confirmation near
// the match with its counts, replace-all as one undo step, the search-state checks, and
// incremental-search jumps with Back.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "kit/editor/edit_view.h"
#include "kit/text/regex.h"
#include "support/error_of.h"
#include "view_test_support.h"

namespace zv {
namespace {

using test::ErrorOf;

// Answers from a queue (Cancel when empty) and keeps every question with its buttons and
// the rectangle it was asked to keep clear.
class ScriptedPrompter : public TKitEditPrompter {
 public:
  struct Question {
    TKitString Text;
    TKitPromptButtons Buttons;
    bool HasNear;
    TKitRect Near;
  };
  TKitPromptResult MessageBox(const TKitString&, const TKitString& AText, TKitPromptKind, TKitPromptButtons AButtons,
                              const TKitRect* ANear) override {
    Questions.push_back({AText, AButtons, ANear != nullptr, ANear != nullptr ? *ANear : TKitRect{}});
    if (Answers.empty()) return prCancel;
    const TKitPromptResult r = Answers.front();
    Answers.pop_front();
    return r;
  }
  std::deque<TKitPromptResult> Answers;
  std::vector<Question> Questions;
};

class Host : public TFakeEditHost {
 public:
  TKitEditPrompter& Prompter() override { return Scripted; }
  ScriptedPrompter Scripted;
};

const TKitString kEndQuestion = u"End of document reached. Continue search/replace from start?";
const TKitString kStartQuestion = u"Start of document reached. Continue search/replace from end?";

struct Fixture {
  explicit Fixture(const TKitString& AText) : view(host) {
    host.Client = {0, 0, 800, 160};  // 10 lines of 16 pixels
    doc.RefreshText(AText.data(), static_cast<int>(AText.size()));
    view.SetDocument(&doc);
  }
  void SetCursor(int AOffset) {
    view.BeginUpdate();
    view.ScreenCache().SetCursorOffset({AOffset, 0}, scBackward, false);
    view.ScreenCache().SetSelection(TOffsetPoint{AOffset, 0}, TOffsetPoint{AOffset, 0}, false);
    view.EndUpdate();
  }
  void Select(int AStart, int AEnd) {
    view.BeginUpdate();
    view.ScreenCache().SetSelection(TOffsetPoint{AStart, 0}, TOffsetPoint{AEnd, 0}, false);
    view.ScreenCache().SetCursorOffset({AEnd, 0}, scBackward, false);
    view.EndUpdate();
  }
  int Cursor() { return view.ScreenCache().CursorOffset().Offset; }
  // The selection as (anchor, active end).
  std::pair<int, int> Selection() {
    return {view.SelectionOffsetStart().Offset, view.SelectionOffsetEnd().Offset};
  }
  TKitString Text() { return KitSegmentToStr(KitWholeSegment(doc.Chars())); }
  std::vector<TKitString> Questions() {
    std::vector<TKitString> r;
    for (const auto& q : host.Scripted.Questions) r.push_back(q.Text);
    return r;
  }
  void Answer(std::initializer_list<TKitPromptResult> AAnswers) { host.Scripted.Answers = AAnswers; }

  Host host;
  TKitEditDocument doc;
  TKitEditView view;
};

// A step bound small enough that the searches of the tests that stop are quick.
constexpr int64_t kSmallStepBudget = 4000;

TKitEditSearchArguments Args(const TKitString& ASearch, TKitEditSearchOptions AOptions = {},
                             TKitEditSearchDirection ADir = sdForward, const TKitString& AReplace = {},
                             TKitEditViewSearchStart AStart = ssCursor) {
  return {ASearch, AReplace, AOptions, ADir, AStart};
}

TEST(ViewSearchTest, MatchesBecomeTheSelection) {
  Fixture f(u"ab xab ab");
  EXPECT_TRUE(f.view.SearchFirst(Args(u"ab")));
  EXPECT_EQ(f.Selection(), std::make_pair(0, 2));
  EXPECT_EQ(f.Cursor(), 2);
  EXPECT_EQ(f.view.SearchState(), stInSearch);
  EXPECT_TRUE(f.view.SearchNext());
  EXPECT_EQ(f.Selection(), std::make_pair(4, 6));
  EXPECT_TRUE(f.view.SearchNext());
  EXPECT_EQ(f.Cursor(), 9);

  // Backward, the cursor stays at the start of each match.
  f.SetCursor(9);
  EXPECT_TRUE(f.view.SearchFirst(Args(u"ab", {}, sdBackward)));
  EXPECT_EQ(f.Selection(), std::make_pair(9, 7));
  EXPECT_EQ(f.Cursor(), 7);
  EXPECT_TRUE(f.view.SearchNext());
  EXPECT_EQ(f.Cursor(), 4);

  // From the text's start whatever the cursor.
  f.SetCursor(5);
  EXPECT_TRUE(f.view.SearchFirst(Args(u"ab", {}, sdForward, {}, ssTextStartEnd)));
  EXPECT_EQ(f.Cursor(), 2);
  EXPECT_TRUE(f.Questions().empty());
}

TEST(ViewSearchTest, AMatchNeverSplitsALineBreak) {
  Fixture f(u"xa\r\nb");
  EXPECT_TRUE(f.view.SearchFirst(Args(u"a\\r", {soRegexp})));
  EXPECT_EQ(f.Selection(), std::make_pair(1, 4));
  f.SetCursor(5);
  EXPECT_TRUE(f.view.SearchFirst(Args(u"\\nb", {soRegexp}, sdBackward)));
  EXPECT_EQ(f.Selection(), std::make_pair(5, 2));
  // A match shown for confirmation too.
  f.SetCursor(0);
  f.Answer({prYes});
  EXPECT_TRUE(f.view.ReplaceFirst(Args(u"\n", {soConfirmReplace}, sdForward, u" ")));
  ASSERT_EQ(f.host.Scripted.Questions.size(), 1u);
  EXPECT_TRUE(f.host.Scripted.Questions[0].HasNear);
  EXPECT_EQ(f.Text(), u"xa\r b");
}

// A line end written in a regular expression's replacement is the user's own: it stays as
// written, not the file's (CR LF here), in a single replacement and in Replace all.
TEST(ViewSearchTest, ALineEndWrittenInAReplacementStaysAsWritten) {
  const TKitEditSearchOptions re{soRegexp, soRegexpSubstitute};
  Fixture f(u"a b c\r\nd");
  EXPECT_TRUE(f.view.ReplaceFirst(Args(u" ", re, sdForward, u"\\n")));
  EXPECT_EQ(f.Text(), u"a\nb c\r\nd");
  EXPECT_TRUE(f.view.ReplaceAll(Args(u"[ d]", re, sdForward, u"\\r", ssTextStartEnd), rbAllText));
  EXPECT_EQ(f.Text(), u"a\nb\rc\r\n\r");
}

TEST(ViewSearchTest, FindPreviousSeesTheTextAfterTheCursor) {
  // The word boundary after "Logical" reads the name that goes on after the cursor.
  Fixture f(u"<LogicalName Value=\"1\" />");
  f.SetCursor(8);
  f.Answer({prNo});
  EXPECT_FALSE(f.view.SearchFirst(Args(u"\\bLogical\\b", {soRegexp}, sdBackward)));
  EXPECT_EQ(f.Cursor(), 8);
  EXPECT_FALSE(f.view.CanCopy());
  EXPECT_FALSE(f.view.ReplaceAll(Args(u"\\bLogical\\b", {soRegexp}, sdBackward, u"X"), rbAllText));
  EXPECT_EQ(f.Text(), u"<LogicalName Value=\"1\" />");
}

TEST(ViewSearchTest, TheWrapAroundQuestion) {
  // From the text's start nothing is asked.
  Fixture f(u"ab cd ef");
  EXPECT_FALSE(f.view.SearchFirst(Args(u"zz")));
  EXPECT_TRUE(f.Questions().empty());

  // The only match lies before the cursor: Yes wraps and selects it.
  f.SetCursor(4);
  f.Answer({prYes});
  EXPECT_TRUE(f.view.SearchFirst(Args(u"ab")));
  EXPECT_EQ(f.Questions(), std::vector<TKitString>{kEndQuestion});
  EXPECT_EQ(f.Selection(), std::make_pair(0, 2));
  EXPECT_EQ(f.Cursor(), 2);

  // No, or closing the box: nothing found and the cursor where it was.
  f.SetCursor(4);
  f.Answer({prNo});
  EXPECT_FALSE(f.view.SearchFirst(Args(u"ab")));
  EXPECT_EQ(f.Cursor(), 4);

  // Backward the question is the other one; a text with no match asks once.
  f.host.Scripted.Questions.clear();
  f.SetCursor(4);
  f.Answer({prYes});
  EXPECT_FALSE(f.view.SearchFirst(Args(u"zz", {}, sdBackward)));
  EXPECT_EQ(f.Questions(), std::vector<TKitString>{kStartQuestion});
  EXPECT_EQ(f.Cursor(), 4);

  // The event answers instead of the box.
  f.host.Scripted.Questions.clear();
  int asked = 0;
  f.view.OnNotFound = [&](TObject*, TKitEditNotFoundAction& A) {
    ++asked;
    A = saGoStartEnd;
  };
  f.SetCursor(7);
  EXPECT_TRUE(f.view.SearchFirst(Args(u"cd")));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(f.Cursor(), 5);
  EXPECT_TRUE(f.Questions().empty());
}

TEST(ViewSearchTest, ConfirmedReplacementsAreCounted) {
  Fixture f(u"ab ab ab");
  const TKitEditSearchOptions confirm{soConfirmReplace};
  // No: True, nothing replaced, the cursor back where it was.
  f.SetCursor(1);
  f.Answer({prNo});
  EXPECT_TRUE(f.view.ReplaceFirst(Args(u"ab", confirm, sdForward, u"X")));
  EXPECT_EQ(f.view.SearchLastNumReplacements(), 0);
  EXPECT_EQ(f.Cursor(), 1);
  EXPECT_EQ(f.Text(), u"ab ab ab");
  ASSERT_EQ(f.host.Scripted.Questions.size(), 1u);
  const ScriptedPrompter::Question q = f.host.Scripted.Questions[0];
  EXPECT_EQ(q.Text, u"Replace this occurence of ab?");
  EXPECT_EQ(q.Buttons, pbYes | pbNo);
  // The box keeps the match clear: its first line, from its first cell to its end (8-pixel
  // cells, no gutter bar wider than the view's gutter).
  ASSERT_TRUE(q.HasNear);
  const int gutter = f.view.GutterWidth();
  EXPECT_EQ(q.Near, (TKitRect{gutter + 24, 0, gutter + 40, 16}));

  // Yes: replaced, counted, the cursor after the new text.
  f.Answer({prYes});
  EXPECT_TRUE(f.view.ReplaceNext());
  EXPECT_EQ(f.Text(), u"ab X ab");
  EXPECT_EQ(f.view.SearchLastNumReplacements(), 1);
  EXPECT_EQ(f.Cursor(), 4);
  EXPECT_FALSE(f.view.CanCopy());

  // Without confirmation every step replaces.
  Fixture g(u"ab ab");
  EXPECT_TRUE(g.view.ReplaceFirst(Args(u"ab", {}, sdForward, u"xyz")));
  EXPECT_TRUE(g.view.ReplaceNext());
  EXPECT_EQ(g.Text(), u"xyz xyz");
  EXPECT_EQ(g.view.SearchLastNumReplacements(), 2);
  EXPECT_TRUE(g.Questions().empty());
  // At the end: wrap around and go on from the start; the cursor move is an undo step.
  g.doc.Insert(0, u"ab ");
  g.Answer({prYes});
  EXPECT_TRUE(g.view.ReplaceNext());
  EXPECT_EQ(g.Questions(), std::vector<TKitString>{kEndQuestion});
  EXPECT_EQ(g.Text(), u"xyz xyz xyz");
  EXPECT_EQ(g.Cursor(), 3);
}

TEST(ViewSearchTest, BackwardReplacementStepsDoNotMeetTheirOwnText) {
  Fixture f(u"a a");
  f.SetCursor(3);
  EXPECT_TRUE(f.view.ReplaceFirst(Args(u"a", {}, sdBackward, u"aa")));
  EXPECT_EQ(f.Text(), u"a aa");
  EXPECT_EQ(f.Cursor(), 2);
  EXPECT_TRUE(f.view.ReplaceNext());
  EXPECT_EQ(f.Text(), u"aa aa");
  EXPECT_EQ(f.Cursor(), 0);
}

TEST(ViewSearchTest, ReplaceAllWithCancelAtTheThirdMatchIsOneUndoStep) {
  Fixture f(u"ab ab ab ab");
  f.Answer({prYes, prYes, prCancel});
  EXPECT_TRUE(f.view.ReplaceAll(Args(u"ab", {soConfirmReplace}, sdForward, u"X", ssTextStartEnd), rbAllText));
  EXPECT_EQ(f.Text(), u"X X ab ab");
  EXPECT_EQ(f.view.SearchLastNumReplacements(), 2);
  ASSERT_EQ(f.host.Scripted.Questions.size(), 3u);
  EXPECT_EQ(f.host.Scripted.Questions[2].Buttons, pbYes | pbNo | pbCancel);
  f.view.DocInternal()->Undo(f.view.AuthorID(), nullptr);
  EXPECT_EQ(f.Text(), u"ab ab ab ab");
  EXPECT_FALSE(f.view.DocInternal()->GetCanUndo(f.view.AuthorID()));
}

TEST(ViewSearchTest, AReplaceAllThatFindsNothingLeavesTheHistoryAndTheModifiedStateAlone) {
  Fixture f(u"ab ab");
  const auto nothing = [&] {
    EXPECT_FALSE(f.view.ReplaceAll(Args(u"zz", {}, sdForward, u"X", ssTextStartEnd), rbAllText));
  };
  nothing();
  EXPECT_FALSE(f.view.CanUndo());
  EXPECT_FALSE(f.doc.Modified());

  // With an edit undone: the redo stays, and redoing does not leave the text modified.
  EXPECT_TRUE(f.view.ReplaceAll(Args(u"ab", {}, sdForward, u"X", ssTextStartEnd), rbAllText));
  f.view.InvokeCommand(sedUndo);
  EXPECT_EQ(f.Text(), u"ab ab");
  nothing();
  EXPECT_FALSE(f.view.CanUndo());
  EXPECT_TRUE(f.view.CanRedo());
  EXPECT_FALSE(f.doc.Modified());
  f.view.InvokeCommand(sedRedo);
  EXPECT_EQ(f.Text(), u"X X");
  EXPECT_TRUE(f.doc.Modified());

  // With an edit to undo: the next undo takes it back at once.
  nothing();
  EXPECT_FALSE(f.view.CanRedo());
  f.view.InvokeCommand(sedUndo);
  EXPECT_EQ(f.Text(), u"ab ab");
  EXPECT_FALSE(f.doc.Modified());
  EXPECT_FALSE(f.view.CanUndo());
}

TEST(ViewSearchTest, ASearchThatStopsAsksNothingAndTellsWhere) {
  // Every start in the run of a's costs more than the engine's bound: the search stops at
  // the run's start whatever the call and wherever it starts from; nothing asks to go on
  // from the other end, and the caret goes back where it was. Going backward, the text ends
  // with the run, so that no match lies between the place and the search's start.
  const TKitString run(60, u'a');
  const TKitString text = u"c c " + run + u" c";
  const TKitString endsWithRun = u"c c " + run;
  const TKitEditSearchOptions re{soRegexp};
  const TKitString pattern = u"(?:a|a)*b|c";
  struct Row {
    const char* What;
    bool (*Call)(TKitEditView&, const TKitEditSearchArguments&);
    TKitEditSearchDirection Dir;
    TKitEditViewSearchStart Start;
    TKitString Text;
    int Caret;
    int StoppedAt;
  };
  const auto find = [](TKitEditView& V, const TKitEditSearchArguments& A) { return V.SearchFirst(A); };
  const auto replace = [](TKitEditView& V, const TKitEditSearchArguments& A) { return V.ReplaceFirst(A); };
  const int end = static_cast<int>(endsWithRun.size());
  const Row rows[] = {
      {"find", find, sdForward, ssCursor, text, 3, 4},
      {"find from the text start", find, sdForward, ssTextStartEnd, run + u" c c", 62, 0},
      {"find previous", find, sdBackward, ssCursor, endsWithRun, end, 4},
      {"find previous from the text end", find, sdBackward, ssTextStartEnd, endsWithRun, 1, 4},
      {"F3", [](TKitEditView& V, const TKitEditSearchArguments& A) {
         V.AssignSearchReplaceArgs(A, stInSearch);
         return V.SearchNext();
       },
       sdForward, ssCursor, text, 3, 4},
      {"replace", replace, sdForward, ssCursor, text, 3, 4},
      {"replace from the text start", replace, sdForward, ssTextStartEnd, run + u" c c", 62, 0},
      {"replace backward", replace, sdBackward, ssCursor, endsWithRun, end, 4},
  };
  for (const Row& r : rows) {
    Fixture f(r.Text);
    f.doc.SetSearchStepBudget(kSmallStepBudget);
    f.SetCursor(r.Caret);
    f.Answer({prYes, prYes});
    EXPECT_FALSE(r.Call(f.view, Args(pattern, re, r.Dir, u"X", r.Start))) << r.What;
    EXPECT_EQ(f.view.SearchStoppedAt(), r.StoppedAt) << r.What;
    // Going backward, where the search began: the caret, or the text's end.
    const int began = r.Start == ssTextStartEnd ? static_cast<int>(r.Text.size()) : r.Caret;
    EXPECT_EQ(f.view.SearchStoppedFrom(), r.Dir == sdBackward ? began : -1) << r.What;
    EXPECT_EQ(f.Cursor(), r.Caret) << r.What;
    EXPECT_EQ(f.Text(), r.Text) << r.What;
    EXPECT_TRUE(f.Questions().empty()) << r.What;
    EXPECT_FALSE(f.doc.InsideCompoundEdit()) << r.What;
  }

  // Replace-all forward replaces the two matches before the run and tells where the run
  // starts after them; one undo takes them back. Backward it replaces the one after the run,
  // which no match from the run can reach past the space, and the two before the run lie
  // past the place where it stopped.
  for (const TKitEditSearchDirection dir : {sdForward, sdBackward}) {
    const bool forward = dir == sdForward;
    Fixture f(text);
    f.doc.SetSearchStepBudget(kSmallStepBudget);
    EXPECT_FALSE(f.view.ReplaceAll(Args(pattern, re, dir, u"XX", ssTextStartEnd), rbAllText));
    EXPECT_EQ(f.view.SearchStoppedAt(), forward ? 6 : 4);
    EXPECT_EQ(f.view.SearchStoppedFrom(), forward ? -1 : static_cast<int>(text.size()) + 1);
    EXPECT_EQ(f.view.SearchLastNumReplacements(), forward ? 2 : 1);
    EXPECT_EQ(f.Text(), forward ? u"XX XX " + run + u" c" : u"c c " + run + u" XX");
    EXPECT_FALSE(f.doc.InsideCompoundEdit());
    f.view.InvokeCommand(sedUndo);
    EXPECT_EQ(f.Text(), text);
    // The next search that does not stop says so.
    EXPECT_TRUE(f.view.SearchFirst(Args(u"c")));
    EXPECT_EQ(f.view.SearchStoppedAt(), -1);
  }
}

// A replace-all that stops leaves the caret where it stood in the text: replacements before
// it move it with the text, and one that begins at the caret leaves it before the new text,
// as one that begins after it does.
TEST(ViewSearchTest, AReplaceAllThatStopsLeavesTheCaretWhereItStood) {
  const TKitString run(60, u'a');
  const TKitString pattern = u"(?:a|a)*b|c";
  struct Row {
    TKitString Text;
    int Caret;
    TKitEditSearchDirection Dir;
    TKitEditViewSearchStart Start;
    TKitString Expected;
    int CaretAfter;
  };
  const Row rows[] = {
      {u"c c " + run + u" c", 0, sdForward, ssCursor, u"XX XX " + run + u" c", 0},
      {u"c c " + run + u" c", 1, sdForward, ssCursor, u"c XX " + run + u" c", 1},
      {u"c c " + run + u" c", 2, sdForward, ssTextStartEnd, u"XX XX " + run + u" c", 3},
      {u"c c " + run + u" c", 3, sdForward, ssTextStartEnd, u"XX XX " + run + u" c", 5},
      {u"c " + run + u" c c", 66, sdBackward, ssCursor, u"c " + run + u" XX XX", 68},
      {u"c " + run + u" c c", 63, sdBackward, ssTextStartEnd, u"c " + run + u" XX XX", 63},
  };
  for (const Row& r : rows) {
    Fixture f(r.Text);
    f.doc.SetSearchStepBudget(kSmallStepBudget);
    f.SetCursor(r.Caret);
    EXPECT_FALSE(f.view.ReplaceAll(Args(pattern, {soRegexp}, r.Dir, u"XX", r.Start), rbAllText));
    ASSERT_GE(f.view.SearchStoppedAt(), 0);
    EXPECT_EQ(f.Text(), r.Expected);
    EXPECT_EQ(f.Cursor(), r.CaretAfter) << r.Caret;
  }
}

TEST(ViewSearchTest, ReplaceAllBackwardMeetsTheForwardMatchesFromTheLast) {
  // The event sees each match, the last first; the text is what forward gives.
  Fixture f(u"ab ab");
  std::vector<std::pair<int, int>> shown;
  f.view.OnReplaceFound = [&](TObject*, const TKitEditFindReplaceState&, int&, TKitEditReplaceAction& A) {
    shown.emplace_back(f.view.SelectionOffsetStart().Offset, f.view.SelectionOffsetEnd().Offset);
    A = raReplaceAuto;
  };
  EXPECT_TRUE(f.view.ReplaceAll(Args(u"a*", {soRegexp}, sdBackward, u"X", ssTextStartEnd), rbAllText));
  EXPECT_EQ(f.Text(), u"XbX XbX");
  // The selection's anchor is the match's end: the cursor stands on its start.
  EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{5, 5}, {4, 3}, {2, 2}, {1, 0}}));
  EXPECT_EQ(f.view.SearchLastNumReplacements(), 4);
  EXPECT_EQ(f.Cursor(), 0);
  f.view.DocInternal()->Undo(f.view.AuthorID(), nullptr);
  EXPECT_EQ(f.Text(), u"ab ab");
  EXPECT_FALSE(f.view.DocInternal()->GetCanUndo(f.view.AuthorID()));

  Fixture g(u"ab ab");
  EXPECT_TRUE(g.view.ReplaceAll(Args(u"a*", {soRegexp}, sdForward, u"X", ssTextStartEnd), rbAllText));
  EXPECT_EQ(g.Text(), u"XbX XbX");
}

TEST(ViewSearchTest, ReplaceAllRanges) {
  // Over the selection forward, whatever the direction asked; the direction is kept.
  Fixture f(u"ab ab ab ab");
  f.Select(2, 8);
  EXPECT_TRUE(f.view.ReplaceAll(Args(u"ab", {}, sdBackward, u"X"), rbSelection));
  EXPECT_EQ(f.Text(), u"ab X X ab");
  EXPECT_EQ(f.view.SearchLastArgs().Direction, sdBackward);
  EXPECT_EQ(f.view.SearchLastNumReplacements(), 2);
  EXPECT_EQ(f.Cursor(), 6);

  // From the cursor to the start.
  Fixture g(u"ab ab ab");
  g.SetCursor(5);
  EXPECT_TRUE(g.view.ReplaceAll(Args(u"ab", {}, sdBackward, u"X"), rbAllText));
  EXPECT_EQ(g.Text(), u"X X ab");
  EXPECT_EQ(g.Cursor(), 0);

  // Nothing found: False and no count.
  Fixture h(u"ab");
  EXPECT_FALSE(h.view.ReplaceAll(Args(u"zz", {}, sdForward, u"X"), rbAllText));
  EXPECT_EQ(h.view.SearchLastNumReplacements(), 0);

  // The event decides each replacement and may make the view replace by itself.
  Fixture e(u"a1 a2 a3");
  std::vector<int> shown;
  e.view.OnReplaceFound = [&](TObject*, const TKitEditFindReplaceState& S, int&, TKitEditReplaceAction& A) {
    shown.push_back(e.view.SelectionOffsetStart().Offset);
    A = S.FoundSegment.Start == 2 ? raGoNext : raReplaceAuto;
  };
  EXPECT_TRUE(e.view.ReplaceAll(Args(u"a[0-9]", {soRegexp}, sdForward, u"Y", ssTextStartEnd), rbAllText));
  EXPECT_EQ(e.Text(), u"Y a2 Y");
  EXPECT_EQ(shown, (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(e.view.SearchLastNumReplacements(), 2);
}

TEST(ViewSearchTest, StateChecksAndRefusals) {
  Fixture f(u"ab");
  EXPECT_EQ(ErrorOf([&] { f.view.SearchNext(); }), "You should call BeginSearch before SearchNext");
  EXPECT_EQ(ErrorOf([&] { f.view.ReplaceNext(); }), "You should call BeginReplace before ReplaceNext");
  f.view.AssignSearchReplaceArgs(Args(u"ab"), stInReplace);
  EXPECT_EQ(ErrorOf([&] { f.view.SearchNext(); }), "You should call BeginSearch before SearchNext");
  EXPECT_TRUE(f.view.ReplaceNext());
  EXPECT_EQ(f.Text(), u"");

  Fixture r(u"ab");
  r.doc.SetReadOnly(true);
  EXPECT_EQ(ErrorOf([&] { r.view.ReplaceFirst(Args(u"ab")); }), "This View or its Document is read-only.");
  EXPECT_EQ(ErrorOf([&] { r.view.ReplaceAll(Args(u"ab"), rbAllText); }), "This View or its Document is read-only.");
  EXPECT_TRUE(r.view.SearchFirst(Args(u"ab")));  // searching a read-only text is fine

  TFakeEditHost host;
  TKitEditView bare(host);
  EXPECT_EQ(ErrorOf([&] { bare.SearchFirst(Args(u"ab")); }), "Document must be attached to View for this operation");

  // A bad expression raises the engine's error, and the view stays usable.
  Fixture x(u"ab");
  EXPECT_THROW(x.view.SearchFirst(Args(u"(a", {soRegexp})), EKitRegExprError);
  EXPECT_FALSE(x.view.IsUpdating());
  EXPECT_TRUE(x.view.SearchFirst(Args(u"b")));

  // Detaching the document closes its running search, also when the document goes.
  EXPECT_NE(x.view.SearchStateBag(), nullptr);
  x.view.SetDocument(nullptr);
  EXPECT_EQ(x.view.SearchStateBag(), nullptr);
  auto doc = std::make_unique<TKitEditDocument>();
  doc->Insert(0, u"ab ab");
  x.view.SetDocument(doc.get());
  EXPECT_TRUE(x.view.ReplaceFirst(Args(u"ab", {}, sdForward, u"X")));
  EXPECT_NE(x.view.SearchStateBag(), nullptr);
  doc.reset();
  EXPECT_EQ(x.view.SearchStateBag(), nullptr);
  EXPECT_EQ(x.view.Document(), nullptr);
}

// A command of the completion list, which a search never shows, is refused without leaving
// the search or moving its match.
TEST(ViewSearchTest, AListCommandDuringASearchChangesNothing) {
  Fixture f(u"xa ab ac abc");
  f.view.InvokeCommand(sedIncrementalSearchStart);
  f.view.IncrementalSearchAddChar(u'a');
  f.view.IncrementalSearchAddChar(u'b');
  const auto before = f.Selection();
  for (TKitEditCommand c : {sedCompletionHome, sedCompletionUp, sedCompletionCommit, sedCompletionEnd}) {
    EXPECT_EQ(ErrorOf([&] { f.view.InvokeCommand(c); }), "Completion list should be shown for this command (or method)");
    EXPECT_TRUE(f.view.InIncrementalSearch());
    EXPECT_EQ(f.Selection(), before);
  }
}

TEST(ViewSearchTest, IncrementalSearchJumpsAndBack) {
  Fixture f(u"xa ab ac abc");
  f.Select(0, 1);
  f.view.IncludeState(siIncrementalSearch);
  EXPECT_FALSE(f.view.CanCopy());  // starting cancels the selection
  f.view.IncrementalSearchAddChar(u'a');
  EXPECT_EQ(f.Selection(), std::make_pair(2, 1));  // the cursor on the match's start
  f.view.IncrementalSearchAddChar(u'b');
  EXPECT_EQ(f.Selection(), std::make_pair(5, 3));
  EXPECT_EQ(f.view.SearchLastArgs().Search, u"ab");
  ASSERT_EQ(f.view.IncrementalSearchJumps().size(), 2u);
  // A character that finds nothing is dropped with a beep.
  f.host.Beeps = 0;
  f.view.IncrementalSearchAddChar(u'z');
  EXPECT_EQ(f.view.SearchLastArgs().Search, u"ab");
  EXPECT_EQ(f.host.Beeps, 1);
  EXPECT_EQ(f.Cursor(), 3);
  // Forward goes to the next match; the first search of a text never asks to wrap.
  EXPECT_TRUE(f.view.SearchNext());
  EXPECT_EQ(f.Cursor(), 9);
  EXPECT_TRUE(f.Questions().empty());
  // Back returns to the match of the first letter.
  f.view.IncrementalSearchBack();
  EXPECT_EQ(f.view.SearchLastArgs().Search, u"a");
  EXPECT_EQ(f.view.SearchLastArgs().Direction, sdForward);
  EXPECT_EQ(f.Selection(), std::make_pair(2, 1));
  EXPECT_EQ(f.view.IncrementalSearchJumps().size(), 1u);
  EXPECT_TRUE(f.view.InIncrementalSearch());
  f.view.IncrementalSearchBack();
  EXPECT_EQ(f.view.SearchLastArgs().Search, u"");
  EXPECT_EQ(f.Cursor(), 1);
  // Back with an empty text leaves the mode.
  f.view.IncrementalSearchBack();
  EXPECT_FALSE(f.view.InIncrementalSearch());
  EXPECT_EQ(ErrorOf([&] { f.view.IncrementalSearchAddChar(u'a'); }),
            "View should be in incremental search mode for this command (or method)");

  // Forward with an empty text beeps; leaving puts the cursor after the match.
  f.view.IncludeState(siIncrementalSearch);
  f.host.Beeps = 0;
  EXPECT_FALSE(f.view.IncrementalSearchForward());
  EXPECT_EQ(f.host.Beeps, 1);
  f.view.IncrementalSearchAddChar(u'a');
  f.view.IncrementalSearchAddChar(u'c');
  EXPECT_EQ(f.Cursor(), 6);
  f.view.ExcludeState(siIncrementalSearch);
  EXPECT_EQ(f.Cursor(), 8);
  EXPECT_FALSE(f.view.CanCopy());
  EXPECT_TRUE(f.view.IncrementalSearchJumps().empty());

  // At the last match Forward asks to wrap.
  f.SetCursor(0);
  f.view.IncludeState(siIncrementalSearch);
  f.view.IncrementalSearchAddChar(u'a');
  f.view.IncrementalSearchAddChar(u'b');
  f.view.IncrementalSearchAddChar(u'c');
  EXPECT_EQ(f.Cursor(), 9);
  f.Answer({prYes});
  EXPECT_TRUE(f.view.IncrementalSearchForward());
  EXPECT_EQ(f.Questions(), std::vector<TKitString>{kEndQuestion});
  EXPECT_EQ(f.Cursor(), 9);
  EXPECT_TRUE(f.view.InIncrementalSearch());
}

TEST(ViewSearchTest, WordUnderCursorAndHighlights) {
  Fixture f(u"foo bar");
  const std::pair<int, const char16_t*> rows[] = {{0, u"foo"}, {2, u"foo"}, {3, u""}, {4, u"bar"}, {7, u""}};
  for (const auto& [offset, word] : rows) {
    f.SetCursor(offset);
    EXPECT_EQ(f.view.GetWordUnderCursor(), word) << offset;
  }
  f.view.AddHighlight(0, 3);
  f.view.AddHighlight(4, 3);
  EXPECT_EQ(f.view.ScreenCache().Highlights().RangesCnt(), 2);
  f.view.RemoveHighlight(0, 3);
  EXPECT_EQ(f.view.ScreenCache().Highlights().RangesCnt(), 1);
  f.view.ClearHighlight();
  EXPECT_EQ(f.view.ScreenCache().Highlights().RangesCnt(), 0);
}

TEST(ViewSearchTest, ABoxIsPlacedNextToTheMatch) {
  const TKitRect area{0, 0, 800, 600};
  const TKitPoint def{300, 250};
  struct Row {
    TKitRect Match;
    TKitPoint Expected;
  };
  const Row rows[] = {
      // Near the top: below the line; near the left: left edge at the match's start.
      {{40, 16, 80, 32}, {40, 34}},
      // Near the bottom right: above the line, right edge at the match's end.
      {{700, 560, 760, 576}, {560, 358}},
      // Room equal both ways keeps the default.
      {{300, 292, 500, 308}, {300, 250}},
  };
  for (const Row& r : rows) EXPECT_EQ(KitPlaceNearMatch(r.Match, area, 200, 200, def), r.Expected);
}

// Matches that touch each other from the caret on: the first replacement pushes the caret
// onto the start of the next match, which must not count as a match at the caret. The caret
// ends before the match it stood before, as the replacements before it moved that match.
TEST(ViewSearchTest, AReplaceAllThatStopsAfterTouchingMatchesAtTheCaretLeavesTheCaret) {
  const TKitString run(60, u'a');
  const TKitString pattern = u"(?:a|a)*b|c";
  struct Row {
    TKitString Text;
    int Caret;
    TKitEditSearchDirection Dir;
    TKitEditViewSearchStart Start;
    TKitString Replace;
    TKitString Expected;
    int CaretAfter;
  };
  const TKitString forward = u"ccc " + run + u" c", backward = u"c " + run + u" ccc";
  const Row rows[] = {
      {forward, 0, sdForward, ssCursor, u"XX", u"XXXXXX " + run + u" c", 0},
      {forward, 0, sdForward, ssTextStartEnd, u"XX", u"XXXXXX " + run + u" c", 0},
      {forward, 1, sdForward, ssCursor, u"XX", u"cXXXX " + run + u" c", 1},
      {forward, 1, sdForward, ssTextStartEnd, u"XX", u"XXXXXX " + run + u" c", 2},
      {forward, 2, sdForward, ssTextStartEnd, u"XXX", u"XXXXXXXXX " + run + u" c", 6},
      {forward, 1, sdForward, ssTextStartEnd, u"", u" " + run + u" c", 0},
      {backward, 63, sdBackward, ssTextStartEnd, u"XX", u"c " + run + u" XXXXXX", 63},
      {backward, 64, sdBackward, ssTextStartEnd, u"XX", u"c " + run + u" XXXXXX", 65},
  };
  for (const Row& r : rows) {
    Fixture f(r.Text);
    f.doc.SetSearchStepBudget(kSmallStepBudget);
    f.SetCursor(r.Caret);
    const std::string what = "caret " + std::to_string(r.Caret) + (r.Dir == sdBackward ? " backward" : " forward") +
                             (r.Start == ssCursor ? " from the caret" : " over the text");
    EXPECT_FALSE(f.view.ReplaceAll(Args(pattern, {soRegexp}, r.Dir, r.Replace, r.Start), rbAllText)) << what;
    ASSERT_GE(f.view.SearchStoppedAt(), 0) << what;
    EXPECT_EQ(f.view.SearchLastNumReplacements(), r.Start == ssCursor ? 3 - r.Caret : 3) << what;
    EXPECT_EQ(f.Text(), r.Expected) << what;
    EXPECT_EQ(f.Cursor(), r.CaretAfter) << what;
  }
}

// A replace-all whose last replacement began at the caret leaves nothing behind that moves
// the caret in a later replace-all that stops, whether that one replaces something or not.
TEST(ViewSearchTest, AnEarlierReplaceAllAtTheCaretDoesNotMoveTheCaretOfALaterOne) {
  const TKitString run(60, u'a');
  const TKitString text = u"c " + run + u" c";
  const int last = static_cast<int>(text.size()) - 1;
  struct Row {
    int Caret;
    TKitEditViewSearchStart Start;
    TKitString Expected;
    int CaretAfter;
  };
  const Row rows[] = {
      // The first c is replaced, then the run stops the search.
      {1, ssTextStartEnd, u"XX " + run + u" XX", 2},
      // The run stops the search before any replacement.
      {5, ssCursor, u"c " + run + u" XX", 5},
  };
  for (const Row& r : rows) {
    Fixture f(text);
    f.doc.SetSearchStepBudget(kSmallStepBudget);
    // The only replacement of the first replace-all begins at the caret; it ends whole.
    f.SetCursor(last);
    ASSERT_TRUE(f.view.ReplaceAll(Args(u"c", {}, sdForward, u"XX", ssCursor), rbAllText));
    ASSERT_EQ(f.Text(), u"c " + run + u" XX");
    f.SetCursor(r.Caret);
    EXPECT_FALSE(f.view.ReplaceAll(Args(u"(?:a|a)*b|c", {soRegexp}, sdForward, u"XX", r.Start), rbAllText)) << r.Caret;
    ASSERT_GE(f.view.SearchStoppedAt(), 0) << r.Caret;
    EXPECT_EQ(f.Text(), r.Expected) << r.Caret;
    EXPECT_EQ(f.Cursor(), r.CaretAfter) << r.Caret;
  }
}

}  // namespace
}  // namespace zv
