#include "kit/editor/undo.h"

#include <algorithm>
#include <iterator>

#include "kit/editor/edit_document.h"

namespace zv {

namespace {

// Whether ALater, made right after AEarlier, goes on with it as typing on, or deleting
// backward or forward from one place, does; AJoined is then the edit both make.
bool Continues(const TKitPlainEdit& AEarlier, const TKitPlainEdit& ALater, TKitPlainEdit& AJoined) {
  if (AEarlier.Removed == 0 && ALater.Removed == 0) {
    if (ALater.Start != AEarlier.Start + AEarlier.Added) return false;
    AJoined = {AEarlier.Start, 0, AEarlier.Added + ALater.Added};
    return true;
  }
  if (AEarlier.Added != 0 || ALater.Added != 0) return false;
  if (ALater.Start + ALater.Removed != AEarlier.Start && ALater.Start != AEarlier.Start) return false;
  AJoined = {ALater.Start, AEarlier.Removed + ALater.Removed, 0};
  return true;
}

// The edits of an action, as the inner actions of a rewrite: the step's author and view
// state are the rewrite's.
TUndoActionList InnerActions(TUndoActionPtr AAction) {
  TUndoActionList list;
  if (AAction->Kind == TUndoKind::PairRewrite) return std::move(static_cast<TPairRewriteAction&>(*AAction).FActList);
  AAction->AuthorID = -1;
  AAction->Info.reset();
  list.PushUndo(std::move(AAction));
  return list;
}

}  // namespace

template <class F>
void TUndoAction::RunChange(TUndoActionPtr& AInverse, int AExpectedCount, F AChange) {
  try {
    AChange();
  } catch (...) {
    // A listener may fail after the text changed; then the inverse is what was done.
    if (Parent->Doc()->CharsCount() == AExpectedCount) {
      FDone = std::move(AInverse);
      FFinished = true;
    }
    throw;
  }
}

// --- TDeleteAction ---

TUndoActionPtr TDeleteAction::Exec() {
  TKitEditDocument& doc = *Parent->Doc();
  TUndoActionPtr inverse = std::make_unique<TInsertAction>(Parent, CloneInfo(), AuthorID, Start, Count);
  inverse->CanMerge = CanMerge;
  RunChange(inverse, doc.CharsCount() - Count, [&] { doc.DeleteChars(Start, Count, nullptr, -1); });
  return inverse;
}

bool TDeleteAction::Merge(TUndoActionPtr& ANewAction) {
  if (!CanMerge || ANewAction->Kind != TUndoKind::Delete || ANewAction->AuthorID != AuthorID) return false;
  const auto& added = static_cast<const TDeleteAction&>(*ANewAction);
  TKitPlainEdit joined;
  if (!Continues({Start, 0, Count}, {added.Start, 0, added.Count}, joined)) return false;
  Count = joined.Added;
  ANewAction.reset();
  return true;
}

bool TDeleteAction::AskedEdit(TKitPlainEdit& AEdit) const {
  AEdit = {Start, 0, Count};
  return true;
}

// --- TInsertAction ---

TInsertAction::TInsertAction(TUndoManager* AParent, TKitDocUndoInfoPtr AOldInfo, int AAuthorID, int AStart,
                             int ACount)
    : TUndoAction(TUndoKind::Insert, AParent, std::move(AOldInfo), AAuthorID), Start(AStart), Count(ACount) {
  Store.Insert(0, KitMakeSegment(AStart, ACount, &AParent->Doc()->Chars()));
}

TUndoActionPtr TInsertAction::Exec() {
  ZV_ASSERT(Count == Store.Count());
  TKitEditDocument& doc = *Parent->Doc();
  TUndoActionPtr inverse = std::make_unique<TDeleteAction>(Parent, CloneInfo(), AuthorID, Start, Count);
  inverse->CanMerge = CanMerge;
  RunChange(inverse, doc.CharsCount() + Count,
            [&] { doc.InsertSegment(Start, KitWholeSegment(Store), nullptr, -1); });
  return inverse;
}

bool TInsertAction::Merge(TUndoActionPtr& ANewAction) {
  if (!CanMerge || ANewAction->Kind != TUndoKind::Insert || ANewAction->AuthorID != AuthorID) return false;
  auto& added = static_cast<TInsertAction&>(*ANewAction);
  TKitPlainEdit joined;
  if (!Continues({Start, Count, 0}, {added.Start, added.Count, 0}, joined)) return false;
  // Deleting backwards puts the characters before those kept, deleting forwards after them.
  Store.Insert(joined.Start < Start ? 0 : Store.Count(), KitWholeSegment(added.Store));
  Start = joined.Start;
  Count = joined.Removed;
  ANewAction.reset();
  return true;
}

bool TInsertAction::AskedEdit(TKitPlainEdit& AEdit) const {
  AEdit = {Start, Count, 0};
  return true;
}

// --- TUndoActionList ---

TUndoActionPtr TUndoActionList::Pop(TUndoStack& S) {
  ZV_ASSERT(!S.empty());
  TUndoActionPtr a = std::move(S.back());
  S.pop_back();
  return a;
}

void TUndoActionList::AppendUndo(TUndoActionList&& ALater) {
  FUndo.insert(FUndo.end(), std::make_move_iterator(ALater.FUndo.begin()), std::make_move_iterator(ALater.FUndo.end()));
  ALater.FUndo.clear();
}

// --- TCompoundAction ---

bool TCompoundAction::Merge(TUndoActionPtr& ANewAction) {
  // Only the open one takes the edits recorded inside it; a rewrite Alone is a step of its
  // own, recorded while its compound edit is open.
  const TUndoKind kind = ANewAction->Kind;
  if (!Parent->InsideCompoundAction() || kind == TUndoKind::Compound ||
      (kind == TUndoKind::PairRewrite && static_cast<const TPairRewriteAction&>(*ANewAction).Alone))
    return false;
  ZV_ASSERT(kind != TUndoKind::Dummy && ANewAction->AuthorID == -1 && !ANewAction->Info);
  Add(ANewAction);
  return true;
}

void TCompoundAction::Add(TUndoActionPtr& ANewAction) {
  ZV_ASSERT(FActList.RedoCount() == 0);
  TUndoAction* top = FActList.TopUndo();
  if (top == nullptr || !top->Merge(ANewAction)) FActList.PushUndo(std::move(ANewAction));
}

template <class F>
void TCompoundAction::InCompoundEdit(F ARun) {
  ZV_ASSERT(FActList.RedoCount() == 0);
  TKitEditDocument& doc = *Parent->Doc();
  doc.BeginCompound(-1, nullptr, true);
  try {
    ARun();
  } catch (...) {
    doc.EndCompound(true);
    throw;
  }
  doc.EndCompound(true);
  FActList.SwapUndoRedo();
}

void TCompoundAction::RunInner() {
  while (FActList.UndoCount() > 0) {
    TUndoActionPtr inner = FActList.PopUndo();
    TUndoActionPtr result;
    try {
      result = inner->Exec();
    } catch (...) {
      if (TUndoActionPtr done = inner->TakeDone()) FActList.PushRedo(std::move(done));
      if (inner->HasRemaining()) FActList.PushUndo(std::move(inner));
      throw;
    }
    FActList.PushRedo(result ? std::move(result) : std::move(inner));
  }
}

TUndoActionPtr TCompoundAction::Exec() {
  InCompoundEdit([&] { RunInner(); });
  return nullptr;
}

TUndoActionPtr TCompoundAction::TakeDone() {
  if (FActList.RedoCount() == 0) return nullptr;
  auto done = std::make_unique<TCompoundAction>(Parent, CloneInfo(), AuthorID);
  done->IsAuthorsCommon = IsAuthorsCommon;
  done->CanMerge = CanMerge;
  // The inverses lie with the last one done on top: the order in which they run.
  FActList.MoveRedoToUndoOf(done->FActList);
  return done;
}

// --- TPairRewriteAction ---

TUndoActionPtr TPairRewriteAction::Exec() {
  if (!Whole) return TCompoundAction::Exec();
  try {
    // Inside the compound edit, as the rewrite was made: the views see the markers placed.
    InCompoundEdit([&] { Parent->Doc()->MovingMarksAs(Edit, [&] { RunInner(); }); });
  } catch (...) {
    Whole = false;
    throw;
  }
  Edit = Edit.Inverse();
  return nullptr;
}

bool TPairRewriteAction::AskedEdit(TKitPlainEdit& AEdit) const {
  // On the undo stack Edit is the inverse. A rewrite stopped half way stands for no edit.
  if (!Alone || !Whole) return false;
  AEdit = Edit.Inverse();
  return true;
}

// --- TDummyAction ---

bool TDummyAction::Merge(TUndoActionPtr& ANewAction) {
  // Only another state change may be absorbed: an edit merged away here would be lost.
  if (ANewAction->Kind != TUndoKind::Dummy || !Info || !ANewAction->Info || !Info->Merge(*ANewAction->Info))
    return false;
  ANewAction.reset();
  return true;
}

// --- TUndoManager ---

TUndoManager::TUndoManager(TKitEditDocument* ADoc, int ALimit) : FLimit(ALimit), FDoc(ADoc) {}

void TUndoManager::Push(TUndoActionPtr ANew) {
  if (FLimit <= 0) {
    FDoc->UndoNotRecorded();
    return;
  }
  if (FRewrite) {
    FRewrite->Add(ANew);
    return;
  }
  if (FPendingCompound) PushAction(std::move(FPendingCompound));
  PushAction(std::move(ANew));
}

void TUndoManager::PushAction(TUndoActionPtr ANew) {
  if (FActList.RedoCount() > 0) {
    FActList.CutRedo();
    FDoc->UndoRedoCut(FActList.UndoCount());
  }
  TUndoAction* top = FActList.TopUndo();
  if (top != nullptr && (top->Merge(ANew) || Join(FActList.TopUndoSlot(), ANew))) return;
  FActList.PushUndo(std::move(ANew));
  if (FActList.UndoCount() > FLimit) {
    FActList.DeleteFirstUndo();
    FDoc->UndoOldestDropped(1);
  }
}

bool TUndoManager::Join(TUndoActionPtr& ATop, TUndoActionPtr& ANew) {
  TKitPlainEdit earlier, later, joined;
  if ((ATop->Kind != TUndoKind::PairRewrite && ANew->Kind != TUndoKind::PairRewrite) || !ATop->CanMerge ||
      ATop->AuthorID != ANew->AuthorID || !ATop->AskedEdit(earlier) || !ANew->AskedEdit(later) ||
      !Continues(earlier, later, joined))
    return false;
  if (ATop->Kind == TUndoKind::PairRewrite) {
    static_cast<TPairRewriteAction&>(*ATop).FActList.AppendUndo(InnerActions(std::move(ANew)));
  } else {
    // The new rewrite takes the place of the action before it, with the state it holds.
    auto& rewrite = static_cast<TPairRewriteAction&>(*ANew);
    rewrite.Info = std::move(ATop->Info);
    TUndoActionList edits = InnerActions(std::move(ATop));
    edits.AppendUndo(std::move(rewrite.FActList));
    rewrite.FActList = std::move(edits);
    ATop = std::move(ANew);
  }
  static_cast<TPairRewriteAction&>(*ATop).Edit = joined.Inverse();
  return true;
}

void TUndoManager::ContentInserted(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID) {
  Push(std::make_unique<TDeleteAction>(this, std::move(AOldInfo), AAuthorID, AStart, ACount));
}

void TUndoManager::ContentDeleting(int AStart, int ACount, TKitDocUndoInfoPtr AOldInfo, int AAuthorID) {
  if (FLimit <= 0) {
    // Nothing to copy when nothing is kept.
    FDoc->UndoNotRecorded();
    return;
  }
  Push(std::make_unique<TInsertAction>(this, std::move(AOldInfo), AAuthorID, AStart, ACount));
}

void TUndoManager::PushCustomAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo) {
  Push(std::make_unique<TDummyAction>(this, std::move(AOldInfo), AAuthorID));
}

void TUndoManager::BeginCompoundAction(int AAuthorID, TKitDocUndoInfoPtr AOldInfo) {
  ZV_ASSERT(!FCompoundEdit);
  // Recorded with its first inner action (see Push).
  FPendingCompound = std::make_unique<TCompoundAction>(this, std::move(AOldInfo), AAuthorID);
  FCompoundEdit = true;
}

void TUndoManager::EndCompoundAction() {
  ZV_ASSERT(FCompoundEdit);
  FPendingCompound.reset();  // nothing was recorded inside
  FCompoundEdit = false;
}

void TUndoManager::BeginPairRewrite(TKitPlainEdit AAsked, bool AAlone) {
  ZV_ASSERT(FCompoundEdit && !FRewrite);
  // Alone only while nothing else was recorded in the compound edit: a listener may have
  // edited before the rewrite began.
  if (AAlone && FPendingCompound) {
    FRewrite = std::make_unique<TPairRewriteAction>(this, std::move(FPendingCompound->Info),
                                                    FPendingCompound->AuthorID, AAsked, true);
    FPendingCompound.reset();
  } else {
    FRewrite = std::make_unique<TPairRewriteAction>(this, nullptr, -1, AAsked, false);
  }
}

void TUndoManager::EndPairRewrite(bool AWhole) {
  ZV_ASSERT(FRewrite);
  std::unique_ptr<TPairRewriteAction> rewrite = std::move(FRewrite);
  rewrite->Whole = AWhole;
  if (rewrite->HasRemaining()) Push(std::move(rewrite));
}

bool TUndoManager::Find(const TUndoStack& AStack, int AAuthorID) {
  for (auto it = AStack.rbegin(); it != AStack.rend(); ++it)
    if ((*it)->AuthorID == AAuthorID || (*it)->IsAuthorsCommon) return true;
  return false;
}

TKitDocUndoInfoPtr TUndoManager::Step(bool AUndo, int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  ZV_ASSERT(AUndo ? CanUndo(AAuthorID) : CanRedo(AAuthorID));
  for (;;) {
    TUndoActionPtr a = AUndo ? FActList.PopUndo() : FActList.PopRedo();
    const bool ends = a->IsAuthorsCommon || a->AuthorID == AAuthorID;
    TKitDocUndoInfoPtr oldInfo;
    if (ends && a->AuthorID == AAuthorID) oldInfo = a->CloneInfo();
    TUndoActionPtr b;
    try {
      b = a->Exec();
    } catch (...) {
      // The history survives a failed step: what was done goes to the other stack, what
      // remains back where it came from.
      if (TUndoActionPtr done = a->TakeDone()) AUndo ? FActList.PushRedo(std::move(done)) : FActList.PushUndo(std::move(done));
      if (a->HasRemaining()) AUndo ? FActList.PushUndo(std::move(a)) : FActList.PushRedo(std::move(a));
      throw;
    }
    if (!b) b = std::move(a);
    if (ends) {
      if (b->AuthorID == AAuthorID)
        b->Info = std::move(ANewInfo);
      else
        ANewInfo.reset();
    }
    AUndo ? FActList.PushRedo(std::move(b)) : FActList.PushUndo(std::move(b));
    if (ends) return oldInfo;
  }
}

TKitDocUndoInfoPtr TUndoManager::Undo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  return Step(true, AAuthorID, std::move(ANewInfo));
}

TKitDocUndoInfoPtr TUndoManager::Redo(int AAuthorID, TKitDocUndoInfoPtr ANewInfo) {
  return Step(false, AAuthorID, std::move(ANewInfo));
}

void TUndoManager::Clear() {
  ZV_ASSERT(!FCompoundEdit);
  FActList = TUndoActionList();
}

void TUndoManager::SetLimit(int ALimit) {
  ALimit = std::max(0, ALimit);
  if (ALimit < FActList.UndoCount() + FActList.RedoCount()) {
    if (FActList.RedoCount() > 0) {
      FActList.CutRedo();
      FDoc->UndoRedoCut(FActList.UndoCount());
    }
    const int dropped = std::max(0, FActList.UndoCount() - ALimit);
    if (dropped > 0) {
      FActList.DeleteFirstUndo(dropped);
      FDoc->UndoOldestDropped(dropped);
    }
  }
  FLimit = ALimit;
}

void TUndoManager::SetTopUndoCantMerge() {
  if (TUndoAction* top = FActList.TopUndo()) top->CanMerge = false;
}

}  // namespace zv
