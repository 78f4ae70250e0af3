// Undo and redo: every change of the document is recorded as its inverse. Typing and
// deleting at consecutive places merge into one action, a compound edit becomes one action,
// and each view (an author) undoes only what it may.
#pragma once
#include <memory>
#include <vector>

#include "kit/editor/gap_storage.h"

namespace zv {

class TKitEditDocument;
class TUndoManager;

// A view's state (caret, selection) kept with the actions it causes.
class TKitDocUndoInfo : public TObject {
 public:
  // True when ANewInfo was absorbed into this one.
  virtual bool Merge(const TKitDocUndoInfo& /*ANewInfo*/) { return false; }
  virtual std::unique_ptr<TKitDocUndoInfo> Clone() const = 0;
};
using TKitDocUndoInfoPtr = std::unique_ptr<TKitDocUndoInfo>;

class TUndoAction;
using TUndoActionPtr = std::unique_ptr<TUndoAction>;

// An edit as it was asked for, before the document made it on a whole CR LF pair that it
// would cut: Removed characters at Start give way to Added new ones. The markers move as
// for this edit, and typing and deleting merge by it.
struct TKitPlainEdit {
  int Start = 0;
  int Removed = 0;
  int Added = 0;
  TKitPlainEdit Inverse() const { return {Start, Added, Removed}; }
};

// What an action is, asked where the edits of a replace-all are merged into its compound
// action: casts there took a fifth of the instructions of a plain replace-all.
enum class TUndoKind : uint8_t { Delete, Insert, Compound, PairRewrite, Dummy };

class TUndoAction : public TObject {
 public:
  TUndoAction(TUndoKind AKind, TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID)
      : Kind(AKind), Parent(AParent), AuthorID(AAuthorID), Info(std::move(AOldInfo)) {}
  // Performs the action and answers its inverse, or nothing when the action is its own
  // inverse (then it stays where it is).
  virtual TUndoActionPtr Exec() = 0;
  // True when ANewAction was absorbed; it is then consumed.
  virtual bool Merge(TUndoActionPtr& ANewAction) = 0;
  // On the undo stack: the one edit asked for that this step records, when typing or
  // deleting next to it may merge into it.
  virtual bool AskedEdit(TKitPlainEdit& /*AEdit*/) const { return false; }
  TKitDocUndoInfoPtr CloneInfo() const { return Info ? Info->Clone() : nullptr; }
  // After Exec failed: the inverse of what it did before the failure (none when it did
  // nothing), and whether part of it is still to be done.
  virtual TUndoActionPtr TakeDone() { return std::move(FDone); }
  virtual bool HasRemaining() const { return !FFinished; }

  const TUndoKind Kind;
  TUndoManager* Parent;
  int AuthorID;
  bool IsAuthorsCommon = true;
  TKitDocUndoInfoPtr Info;
  bool CanMerge = true;

 protected:
  // Runs the document change; when it fails after the text changed, keeps AInverse as
  // what was done.
  template <class F>
  void RunChange(TUndoActionPtr& AInverse, int AExpectedCount, F AChange);
  TUndoActionPtr FDone;
  bool FFinished = false;
};

// Recorded for an insertion: deletes it again.
class TDeleteAction : public TUndoAction {
 public:
  TDeleteAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID, int AStart, int ACount)
      : TUndoAction(TUndoKind::Delete, AParent, std::move(AOldInfo), AAuthorID), Start(AStart), Count(ACount) {}
  TUndoActionPtr Exec() override;
  bool Merge(TUndoActionPtr& ANewAction) override;
  bool AskedEdit(TKitPlainEdit& AEdit) const override;
  int Start;
  int Count;
};

// Recorded for a deletion: keeps the deleted characters and puts them back.
class TInsertAction : public TUndoAction {
 public:
  // Copies [AStart, AStart + ACount) of the document's text.
  TInsertAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID, int AStart, int ACount);
  TUndoActionPtr Exec() override;
  bool Merge(TUndoActionPtr& ANewAction) override;
  bool AskedEdit(TKitPlainEdit& AEdit) const override;
  int Start;
  int Count;
  TGapStorage Store{10};
};

// Two stacks of actions; the tops are the back ends. Vectors: an empty one takes no memory,
// and each rewrite of a CR LF pair in a replace-all is a list of its own.
using TUndoStack = std::vector<TUndoActionPtr>;
class TUndoActionList {
 public:
  void PushUndo(TUndoActionPtr A) { FUndo.push_back(std::move(A)); }
  void PushRedo(TUndoActionPtr A) { FRedo.push_back(std::move(A)); }
  TUndoActionPtr PopUndo() { return Pop(FUndo); }
  TUndoActionPtr PopRedo() { return Pop(FRedo); }
  TUndoAction* TopUndo() const { return FUndo.empty() ? nullptr : FUndo.back().get(); }
  TUndoActionPtr& TopUndoSlot() { return FUndo.back(); }
  TUndoAction* TopRedo() const { return FRedo.empty() ? nullptr : FRedo.back().get(); }
  void CutRedo() { FRedo.clear(); }
  // Drops the ACount oldest undo actions, in one move of the rest.
  void DeleteFirstUndo(int ACount = 1) { FUndo.erase(FUndo.begin(), FUndo.begin() + ACount); }
  void SwapUndoRedo() { FUndo.swap(FRedo); }
  // ALater's undo actions go on top of these, in their order.
  void AppendUndo(TUndoActionList&& ALater);
  // ADest's undo stack becomes this redo stack, in the same order.
  void MoveRedoToUndoOf(TUndoActionList& ADest) {
    ADest.FUndo = std::move(FRedo);
    FRedo.clear();
  }
  int UndoCount() const { return static_cast<int>(FUndo.size()); }
  int RedoCount() const { return static_cast<int>(FRedo.size()); }
  // Walks from the top towards the oldest action.
  const TUndoStack& UndoStack() const { return FUndo; }
  const TUndoStack& RedoStack() const { return FRedo; }

 private:
  static TUndoActionPtr Pop(TUndoStack& S);
  TUndoStack FUndo;
  TUndoStack FRedo;
};

// Recorded for a compound edit: the inner edits, undone as one step.
class TCompoundAction : public TUndoAction {
 public:
  TCompoundAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID)
      : TCompoundAction(TUndoKind::Compound, AParent, std::move(AOldInfo), AAuthorID) {}
  TUndoActionPtr Exec() override;
  bool Merge(TUndoActionPtr& ANewAction) override;
  // Takes an inner action, merged into the last one when that one can absorb it.
  void Add(TUndoActionPtr& ANewAction);
  // The inverses of the inner steps done before a failure, as one action of their own.
  TUndoActionPtr TakeDone() override;
  bool HasRemaining() const override { return FActList.UndoCount() > 0; }
  TUndoActionList FActList;

 protected:
  TCompoundAction(TUndoKind AKind, TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID)
      : TUndoAction(AKind, AParent, std::move(AOldInfo), AAuthorID) {}
  // Runs the inner actions, the newest first, inside a compound edit of the document.
  template <class F>
  void InCompoundEdit(F ARun);
  void RunInner();
};

// Recorded for an edit that cut a CR LF pair: the document's edits of the whole pair,
// undone as one step, with the markers moved as for the inverse of the edit asked for.
// Inside a compound edit it is an inner action, and what follows it is recorded beside it;
// outside one it is a step of the history Alone, with the author and the view's state, and
// typing or deleting next to it merges into it as on plain text (TUndoManager::Join).
class TPairRewriteAction : public TCompoundAction {
 public:
  TPairRewriteAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID, TKitPlainEdit AAsked,
                     bool AAlone)
      : TCompoundAction(TUndoKind::PairRewrite, AParent, std::move(AOldInfo), AAuthorID),
        Edit(AAsked.Inverse()),
        Alone(AAlone) {}
  TUndoActionPtr Exec() override;
  bool Merge(TUndoActionPtr& /*ANewAction*/) override { return false; }
  bool AskedEdit(TKitPlainEdit& AEdit) const override;
  // The edit, as the markers see it, that Exec makes.
  TKitPlainEdit Edit;
  const bool Alone;
  // False once the rewrite or a step of it failed half way: the markers then move as the
  // edits that are left do.
  bool Whole = true;
};

// A view's state change without a text change; only its author undoes it.
class TDummyAction : public TUndoAction {
 public:
  TDummyAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID)
      : TUndoAction(TUndoKind::Dummy, AParent, std::move(AOldInfo), AAuthorID) {
    IsAuthorsCommon = false;
  }
  TUndoActionPtr Exec() override { return nullptr; }
  bool Merge(TUndoActionPtr& ANewAction) override;
};

class TUndoManager : public TObject {
 public:
  TUndoManager(TKitEditDocument* ADoc, int ALimit);

  void ContentInserted(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID);
  // Before the characters go: the action copies them.
  void ContentDeleting(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID);
  void PushCustomAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo);
  void BeginCompoundAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo);
  void EndCompoundAction();
  // Inside a compound action: the edits until the end are the document's rewrite of a CR LF
  // pair for the edit asked for, recorded as one TPairRewriteAction. AAlone when the
  // compound edit is the rewrite's own: then the rewrite is the step, in its place.
  void BeginPairRewrite(TKitPlainEdit AAsked, bool AAlone);
  // AWhole is false when the rewrite failed half way.
  void EndPairRewrite(bool AWhole);
  bool InsideCompoundAction() const { return FCompoundEdit; }

  bool CanUndo(int AAuthorID) const { return !FCompoundEdit && Find(FActList.UndoStack(), AAuthorID); }
  bool CanRedo(int AAuthorID) const { return !FCompoundEdit && Find(FActList.RedoStack(), AAuthorID); }
  // Undoes up to and including the author's newest action; foreign actions that are not
  // common to all authors move to the redo stack unchanged on the way.
  TKitDocUndoInfoPtr Undo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo);
  TKitDocUndoInfoPtr Redo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo);

  int UndoCount() const { return FActList.UndoCount(); }
  int RedoCount() const { return FActList.RedoCount(); }
  int Limit() const { return FLimit; }
  void Clear();
  void SetLimit(int ALimit);
  void SetTopUndoCantMerge();
  TKitEditDocument* Doc() const { return FDoc; }
  const TUndoActionList& Actions() const { return FActList; }

 private:
  void Push(TUndoActionPtr ANew);
  void PushAction(TUndoActionPtr ANew);
  // Merges ANew into ATop as typing or deleting at one place merges on plain text, where
  // one of them is a rewrite of a pair Alone: the rewrite takes in the other's edits and
  // stands for both in ATop.
  static bool Join(TUndoActionPtr& ATop, TUndoActionPtr& ANew);
  static bool Find(const TUndoStack& AStack, int AAuthorID);
  TKitDocUndoInfoPtr Step(bool AUndo, int AAuthorID, TKitDocUndoInfoPtr ANewInfo);

  int FLimit;
  bool FCompoundEdit = false;
  // The open compound action until its first inner action is recorded: a compound edit
  // that changes nothing leaves the history, the redo stack included, as it was.
  TUndoActionPtr FPendingCompound;
  // The rewrite of a pair being recorded, which takes the edits recorded meanwhile.
  std::unique_ptr<TPairRewriteAction> FRewrite;
  TUndoActionList FActList;
  TKitEditDocument* FDoc;
};

}  // namespace zv
