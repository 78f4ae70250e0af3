// A plain model of where markers go, for the marker tests and the search fuzz target. The
// text is plain characters and each edit is the one asked for, whatever the document does
// to keep a CR LF pair whole; every marker moves by the rule of its collection's kind, as
// if CR and LF were two plain characters: before the edit it stays, after it it moves by
// the change, inside it it goes where the kind says. Line-bound kinds read the lines from
// the document's index, before a deletion and after an insertion, as the rules do; there
// the offset of the LF of a pair lies in the CR's line end.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/editor/edit_document.h"

namespace zv::test {

// The lines of the document's index at one moment.
class LineView {
 public:
  explicit LineView(TKitEditDocument& ADoc) : length_(ADoc.CharsCount()) {
    for (int i = 0; i < ADoc.LineIndex().Count(); ++i) entries_.push_back(ADoc.LineIndex().Entry(i));
  }
  int Length() const { return length_; }
  int End(int l) const { return static_cast<int>(entries_[static_cast<size_t>(l)] & TLineManager::EndMask); }
  int Start(int l) const {
    if (l == 0) return 0;
    const uint32_t e = entries_[static_cast<size_t>(l - 1)];
    return static_cast<int>(e & TLineManager::EndMask) + ((e & TLineManager::PairBit) ? 2 : 1);
  }
  // The index's line of x: the first whose end is at x or after it.
  int LineOf(int x) const {
    int l = 0;
    while (End(l) < x) ++l;
    return l;
  }
  // The line whose text or line end holds x.
  int Holding(int x) const {
    const int l = LineOf(x);
    return l > 0 && Start(l) == x + 1 ? l - 1 : l;
  }
  bool IsLineStart(int x) const { return Start(LineOf(x)) == x; }

 private:
  int length_;
  std::vector<uint32_t> entries_;
};

// The positions a collection's markers are due at, -1 for one removed.
struct ModelMarks {
  bool LineBound = false;
  bool Keep = false;
  // The bookmarks: a deletion of the whole text removes them all.
  bool WholeTextClears = false;
  std::vector<int> Pos;

  void Insert(int p, int n, const LineView& after) {
    if (n == 0) return;
    // Line markers at p stay with their line unless the text ends where a line starts.
    const bool movesAtP = !LineBound || after.IsLineStart(p + n);
    for (int& m : Pos)
      if (m > p || (m == p && movesAtP)) m += n;
  }

  void Delete(int p, int n, const LineView& before) {
    if (n == 0) return;
    const bool whole = p == 0 && n == before.Length();
    if (whole && WholeTextClears) {
      for (int& m : Pos) m = -1;
      return;
    }
    const int reach = n + (LineBound && before.IsLineStart(p + n) ? 1 : 0);
    const int line = before.Holding(p);
    const int length = before.End(line) - before.Start(line);
    // Line markers at p stay on a line at least as long as the deletion; those at its end
    // stay when it starts on an empty line and takes line ends.
    const bool staysAtP = LineBound && !whole && length >= n;
    const bool staysAtEnd = LineBound && !whole && length == 0 && before.Holding(p + n) != line;
    for (int& m : Pos) {
      if (m < p) continue;
      const bool covered = m < p + reach && !(staysAtP && m == p) && !(staysAtEnd && m == p + n);
      if (covered)
        m = Keep ? (LineBound ? before.Start(line) : p) : -1;
      else if (m != p || !staysAtP)
        m -= n;
    }
  }
};

// A document edited through here gets, before each edit, undo or redo, a marker at every
// offset in a collection of each kind; the model says where each is due after it. Each
// edit is an undo step of its own.
class MarkedEdits {
 public:
  explicit MarkedEdits(TKitEditDocument& ADoc) : doc_(ADoc), text_(KitSeqToStr(ADoc.Chars())) {
    // (keep, line-bound) for the custom ones; then the bookmarks and the breakpoints.
    for (const auto& [keep, lineBound] : {std::pair{true, false}, {false, false}, {true, true}, {false, true}}) {
      sets_.push_back(doc_.CreateCustomMarkers(keep, lineBound, false));
      models_.push_back({lineBound, keep, false, {}});
    }
    sets_.push_back(doc_.Bookmarks());
    models_.push_back({true, true, true, {}});
    sets_.push_back(doc_.Breakpoints());
    models_.push_back({true, false, false, {}});
  }
  MarkedEdits(const MarkedEdits&) = delete;
  MarkedEdits& operator=(const MarkedEdits&) = delete;
  ~MarkedEdits() {
    for (size_t i = 0; i < 4; ++i) doc_.DetachCustomMarkers(sets_[i]);
  }

  const std::u16string& Text() const { return text_; }
  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }

  void Insert(int p, const std::u16string& s) {
    Edit({p, {}, s}, [&] { doc_.Insert(p, s); });
  }
  void Delete(int p, int n) {
    Edit({p, text_.substr(static_cast<size_t>(p), static_cast<size_t>(n)), {}}, [&] { doc_.Delete(p, n); });
  }
  void Replace(int p, int n, const std::u16string& s) {
    Edit({p, text_.substr(static_cast<size_t>(p), static_cast<size_t>(n)), s}, [&] { doc_.Replace(p, n, s); });
  }
  void Undo() {
    const Step step = undo_.back();
    undo_.pop_back();
    Run({step.At, step.Added, step.Removed}, [&] { doc_.Undo(); });
    redo_.push_back(step);
  }
  void Redo() {
    const Step step = redo_.back();
    redo_.pop_back();
    Run(step, [&] { doc_.Redo(); });
    undo_.push_back(step);
  }

  // Empty when the text is the model's and every marker is where the model has it, on the
  // line of its position; otherwise what differs first.
  std::string Mismatch() {
    if (KitSeqToStr(doc_.Chars()) != text_) return "text";
    if (doc_.CanUndo() != CanUndo() || doc_.CanRedo() != CanRedo()) return "history";
    for (size_t s = 0; s < marks_.size(); ++s) {
      for (size_t i = 0; i < marks_[s].size(); ++i) {
        const IKitMarkPtr& m = marks_[s][i];
        const int due = models_[s].Pos[i];
        const int at = m->get_IsValid() ? m->get_Pos() : -1;
        if (at != due)
          return "set " + std::to_string(s) + ": the marker from " + std::to_string(i) + " is at " +
                 std::to_string(at) + ", due at " + std::to_string(due);
        if (at >= 0 && m->get_Line() != doc_.GetLineByOffset(at))
          return "set " + std::to_string(s) + ": the marker from " + std::to_string(i) + " has a stale line";
      }
    }
    return {};
  }

 private:
  // Removed characters at At give way to Added.
  struct Step {
    int At;
    std::u16string Removed, Added;
  };

  template <class F>
  void Edit(const Step& AStep, F ADo) {
    Run(AStep, ADo);
    if (AStep.Removed.empty() && AStep.Added.empty()) return;
    // Typing merges edits that meet into one undo step; here each is a step of its own.
    doc_.SetSavePoint();
    undo_.push_back(AStep);
    redo_.clear();
  }

  // Places the markers, makes the change and moves the model's markers as for AStep.
  template <class F>
  void Run(const Step& AStep, F ADo) {
    marks_.assign(sets_.size(), {});
    for (size_t s = 0; s < sets_.size(); ++s) {
      sets_[s]->Clear();
      models_[s].Pos.clear();
      for (int p = 0; p <= doc_.CharsCount(); ++p) {
        marks_[s].push_back(sets_[s]->CreateMark(p));
        models_[s].Pos.push_back(p);
      }
    }
    const LineView before(doc_);
    ADo();
    const LineView after(doc_);
    const int removed = static_cast<int>(AStep.Removed.size());
    for (ModelMarks& m : models_) {
      m.Delete(AStep.At, removed, before);
      m.Insert(AStep.At, static_cast<int>(AStep.Added.size()), after);
    }
    text_.replace(static_cast<size_t>(AStep.At), static_cast<size_t>(removed), AStep.Added);
  }

  TKitEditDocument& doc_;
  std::u16string text_;
  std::vector<IKitMarkersPtr> sets_;
  std::vector<ModelMarks> models_;
  std::vector<std::vector<IKitMarkPtr>> marks_;
  std::vector<Step> undo_, redo_;
};

}  // namespace zv::test
