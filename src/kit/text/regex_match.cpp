// The matcher of TKitRegExp: the search driver and a backtracking machine whose choice
// points and undo records live on a heap stack (FStack), so that deep repetition costs
// memory in proportion to the input and never call-stack depth.
#include <algorithm>

#include "kit/text/regex.h"
#include "kit/text/regex_internal.h"

namespace zv {

using namespace regex_detail;

namespace {

// Frames of the backtracking stack. Undo records restore state when popped; choice points
// resume matching in another way.
enum : int32_t {
  fkUndoStart,    // A group, B old start
  fkUndoEnd,      // A group, B old end
  fkUndoLoop,     // A level, B old counter, C old iteration start
  fkUndoEntry,    // A old level, B old counter and C old iteration start of level A + 1
  fkUndoLevel,    // A old level
  fkBranch,       // A alternative BRANCH, B position, C pending lookahead position
  fkStar,         // A repetition node, B start, C count last tried (greedy: fewer next)
  fkStarNG,       // same, non-greedy: more next
  fkLoopExit,     // A LOOP node, B position: leave the loop
  fkLoopIter,     // A LOOPNG node, B position: one more iteration
  fkLookahead,    // A LOOKAHEAD node, B position: the lookahead failed
};

// Thrown when an Exec runs out of its step budget or stack.
struct TAbortMatch {};

// Nodes before which a pending lookahead position becomes the current position.
bool TakesOverPending(TKitREOp AOp) {
  switch (AOp) {
    case reEND: case reBRANCH: case reBACK: case reNOTHING: case reCOMMENT: case reLOOKAHEAD: case reCLOSE:
      return false;
    default:
      return true;
  }
}

}  // namespace

void TKitRegExp::Push(int32_t AKind, int32_t AA, int32_t AB, int32_t AC) {
  if (FStack.size() >= static_cast<size_t>(kitRegexMaxFrames)) throw TAbortMatch();
  FStack.push_back({AKind, AA, AB, AC});
}

void TKitRegExp::ClearMatches() {
  std::fill(FStartp.begin(), FStartp.end(), -1);
  std::fill(FEndp.begin(), FEndp.end(), -1);
}

bool TKitRegExp::IsWordCode(int32_t ACode) const {
  return !FWordSepsSet.Contains(ACode) && FWordCharsSet.Contains(ACode);
}

bool TKitRegExp::GroupText(int AGroup, TKitIntArray& ACodes) {
  if (AGroup < 0 || AGroup >= FSubexpCount) return false;
  const int s = FStartp[static_cast<size_t>(AGroup)];
  const int e = FEndp[static_cast<size_t>(AGroup)];
  if (s < 0 || e < s) return false;
  ACodes.resize(static_cast<size_t>(e - s));
  for (int i = s; i < e; ++i) ACodes[static_cast<size_t>(i - s)] = FInput->GetCode(i);
  return true;
}

namespace {

// Counts the codes from APos on, at most AMax and never beyond AEnd, that satisfy APred.
template <class TPred>
int CountCodes(TKitRegexSource& AInput, int APos, int64_t AMax, int AEnd, bool& AAtEnd, TPred APred) {
  const int limit = static_cast<int>(std::min<int64_t>(AEnd, APos + AMax));
  int p = APos;
  while (p < limit) {
    int windowEnd;
    const int32_t* w = AInput.Window(p, windowEnd);
    const int e = std::min(windowEnd, limit);
    for (; p < e; ++p, ++w)
      if (!APred(*w)) goto done;
  }
done:
  AAtEnd = p >= AEnd && p - APos < AMax;
  return p - APos;
}

// The least and the most repetitions a repeat node allows.
void RepeatBounds(const TKitRegexNode& ANode, int& AMin, int& AMax) {
  const TKitREOp op = ANode.Op;
  AMin = (op == reSTAR || op == reSTARNG) ? 0 : (op == rePLUS || op == rePLUSNG) ? 1 : ANode.MinBrace;
  AMax = (op == reBRACES || op == reBRACESNG) ? ANode.MaxBrace : kRepeatInfinity;
}

}  // namespace

// How many times the single-code item AOp matches in a row from APos, at most AMax.
// AStep is the codes one match takes (the group length for back-references, possibly 0);
// AAtEnd tells that the count stopped at the end of the range.
int TKitRegExp::RegRepeat(const TKitRegexNode& AOp, int APos, int AMax, int& AStep, bool& AAtEnd) {
  AStep = 1;
  AAtEnd = false;
  TKitRegexSource& in = *FInput;
  switch (AOp.Op) {
    case reANY: {
      const int64_t avail = int64_t{FInputEnd} - APos;
      AAtEnd = avail < AMax;
      return static_cast<int>(std::min<int64_t>(avail, AMax));
    }
    case reANYML: {
      // Codes up to the first line separator, or the head of a pair with its tail after it.
      const TKitCharSet& seps = FLineSeparatorsSet;
      const bool pair = FLinePairedSeparatorAssigned;
      const int32_t head = FLinePairedSeparatorHead;
      const bool headTaken = pair && !seps.Contains(head);
      int64_t n = 0;
      for (;;) {
        bool atEnd;
        n += CountCodes(in, static_cast<int>(APos + n), AMax - n, FInputEnd, atEnd,
                        [&](int32_t c) { return !seps.Contains(c) && !(pair && c == head); });
        AAtEnd = atEnd;
        const int64_t p = APos + n;
        if (!pair || n >= AMax || p >= FInputEnd || in.GetCode(static_cast<int>(p)) != head) break;
        // A head at the range's end: its tail could follow, as "." alone tells.
        const bool last = p + 1 >= FInputEnd;
        if (last) FNeedMore = true;
        // A head without its tail is a code like any other.
        if (!headTaken || (!last && in.GetCode(static_cast<int>(p) + 1) == FLinePairedSeparatorTail)) break;
        ++n;
        AAtEnd = last && n < AMax;
        if (last) break;
      }
      return static_cast<int>(n);
    }
    case reEXACTLY: {
      const int32_t c0 = AOp.ExactChar;
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [c0](int32_t c) { return c == c0; });
    }
    case reEXACTLYCI: {
      const int32_t c0 = AOp.ExactChar, c1 = AOp.ExactCharInvC;
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [c0, c1](int32_t c) { return c == c0 || c == c1; });
    }
    case reANYDIGIT:
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [this](int32_t c) { return FDigitsSet.Contains(c); });
    case reNOTDIGIT:
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [this](int32_t c) { return !FDigitsSet.Contains(c); });
    case reANYOFTINYSET: {
      const int32_t a = AOp.TinySet[0], b = AOp.TinySet[1], d = AOp.TinySet[2];
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [=](int32_t c) { return c == a || c == b || c == d; });
    }
    case reANYBUTTINYSET: {
      const int32_t a = AOp.TinySet[0], b = AOp.TinySet[1], d = AOp.TinySet[2];
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [=](int32_t c) { return c != a && c != b && c != d; });
    }
    case reANYOFFULLSET: {
      const TKitCharSet& set = *AOp.SetHash;
      return CountCodes(in, APos, AMax, FInputEnd, AAtEnd, [&set](int32_t c) { return set.Contains(c); });
    }
    case reBSUBEXP:
    case reBSUBEXPCI: {
      if (!GroupText(AOp.BackRef, FScratch)) return 0;
      const int len = static_cast<int>(FScratch.size());
      AStep = len;
      // An empty group repeats without moving: every count lands on the same position.
      if (len == 0) return AMax;
      const bool ci = AOp.Op == reBSUBEXPCI;
      int n = 0;
      int p = APos;
      while (n < AMax) {
        if (FInputEnd - p < len) {
          AAtEnd = true;
          break;
        }
        int i = 0;
        for (; i < len; ++i) {
          const int32_t c = in.GetCode(p + i), g = FScratch[static_cast<size_t>(i)];
          if (c != g && !(ci && c == InvertCode(g))) break;
        }
        if (i < len) break;
        ++n;
        p += len;
      }
      FSteps += n;
      return n;
    }
    default:
      Fail(1000);
  }
}

bool TKitRegExp::MatchPrim(int AStart) {
  const TKitRegexNode* nodes = FNodes.data();
  TKitRegexSource& in = *FInput;
  const int end = FInputEnd;
  int scan = AStart;
  int pos = FReginput;
  int pending = FSavedReginput;
  const int endBy = FEndBy;
  auto code = [&in](int AIdx) { return in.GetCode(AIdx); };
  const TDotLoop* dotLoops = FDotLoops.data();
  // The repeat being entered: its item, the node after it, its least and most counts and
  // whether it is greedy.
  int item, next, min, max;
  bool greedy;
  // The same of the repeat at ANode: a repeat node, or the head of a loop of branches over
  // "." alone.
  const auto repeatOf = [&](int ANode, int& AItem, int& ANext, int& AMin, int& AMax, bool& AGreedy) {
    const TKitRegexNode& r = nodes[ANode];
    if (r.Op == reBRANCH) {
      AItem = dotLoops[ANode].Item;
      ANext = dotLoops[ANode].Exit;
      AMin = 0;
      AMax = kRepeatInfinity;
      AGreedy = true;
      return;
    }
    AItem = r.Operand;
    ANext = r.NextOp;
    RepeatBounds(r, AMin, AMax);
    AGreedy = r.Op == reSTAR || r.Op == rePLUS || r.Op == reBRACES;
  };

  for (;;) {
    if (++FSteps > FStepLimit) StepLimitReached();
    if (scan < 0) Fail(1002);
    const TKitRegexNode& n = nodes[scan];
    if (pending >= 0 && TakesOverPending(n.Op)) {
      pos = pending;
      pending = -1;
    }
    // Outside a look-ahead the position never goes back: a path past the end a match must
    // end by cannot give one.
    if (pos > endBy && FLookStack.empty()) goto fail;
    switch (n.Op) {
      case reEND:
        FReginput = pos;
        FSavedReginput = pending;
        return true;
      case reBOL:
        if (pos > FInputStart) goto fail;
        scan = n.NextOp;
        continue;
      case reEOL:
        if (pos < end) goto fail;
        FNeedMore = true;
        scan = n.NextOp;
        continue;
      case reANY:
        if (pos >= end) {
          FNeedMore = true;
          goto fail;
        }
        ++pos;
        scan = n.NextOp;
        continue;
      case reANYML: {
        if (pos >= end) {
          FNeedMore = true;
          goto fail;
        }
        const int32_t c = code(pos);
        if (FLinePairedSeparatorAssigned && c == FLinePairedSeparatorHead) {
          if (pos + 1 < end) {
            if (code(pos + 1) == FLinePairedSeparatorTail) goto fail;
          } else {
            FNeedMore = true;
          }
        }
        if (FLineSeparatorsSet.Contains(c)) goto fail;
        ++pos;
        scan = n.NextOp;
        continue;
      }
      case reBRANCH: {
        // A loop over "." alone counts its codes as a repeat of one code does; after a
        // look-ahead its branches go on, as no "." may take over the look-ahead's end
        // where none is taken.
        if (n.DotLoop && pending < 0) {
          item = dotLoops[scan].Item;
          next = dotLoops[scan].Exit;
          min = 0;
          max = kRepeatInfinity;
          greedy = true;
          goto repeat;
        }
        const int next = n.NextOp;
        // Back at a guarded loop head: the lookahead's frames are gone, so the choice this
        // head pushed one iteration ago is on top, with where that iteration began. An
        // iteration that changed neither would repeat the same forever.
        if (n.GuardEmpty && !FStack.empty()) {
          const TFrame& f = FStack.back();
          if (f.Kind == fkBranch && f.A == next && f.B == pos && f.C == pending) goto fail;
        }
        if (next >= 0 && nodes[next].Op == reBRANCH) Push(fkBranch, next, pos, pending);
        scan = n.Operand;
        continue;
      }
      case reBACK:
      case reNOTHING:
      case reCOMMENT:
        scan = n.NextOp;
        continue;
      case reEXACTLY:
      case reEXACTLYCI: {
        const size_t len = n.ExactStr.size();
        if (len == 0) {
          scan = n.NextOp;
          continue;
        }
        const bool ci = n.Op == reEXACTLYCI;
        for (size_t i = 0; i < len; ++i) {
          if (pos + static_cast<int64_t>(i) >= end) {
            FNeedMore = true;
            goto fail;
          }
          const int32_t c = code(pos + static_cast<int>(i));
          if (c != n.ExactStr[i] && !(ci && c == n.ExactStrInvC[i])) goto fail;
        }
        pos += static_cast<int>(len);
        scan = n.NextOp;
        continue;
      }
      case reANYDIGIT:
      case reNOTDIGIT:
      case reANYOFTINYSET:
      case reANYBUTTINYSET:
      case reANYOFFULLSET: {
        if (pos >= end) {
          FNeedMore = true;
          goto fail;
        }
        const int32_t c = code(pos);
        bool ok;
        switch (n.Op) {
          case reANYDIGIT: ok = FDigitsSet.Contains(c); break;
          case reNOTDIGIT: ok = !FDigitsSet.Contains(c); break;
          case reANYOFTINYSET: ok = c == n.TinySet[0] || c == n.TinySet[1] || c == n.TinySet[2]; break;
          case reANYBUTTINYSET: ok = c != n.TinySet[0] && c != n.TinySet[1] && c != n.TinySet[2]; break;
          default: ok = n.SetHash->Contains(c); break;
        }
        if (!ok) goto fail;
        ++pos;
        scan = n.NextOp;
        continue;
      }
      case reSTAR:
      case rePLUS:
      case reBRACES:
      case reSTARNG:
      case rePLUSNG:
      case reBRACESNG:
        item = n.Operand;
        next = n.NextOp;
        RepeatBounds(n, min, max);
        greedy = n.Op == reSTAR || n.Op == rePLUS || n.Op == reBRACES;
      repeat: {
        const TKitRegexNode& op = nodes[item];
        max = CapRepeat(op, pos, max);
        if (max < min) goto fail;
        int step;
        bool atEnd;
        const int cnt = RegRepeat(op, pos, greedy ? max : min, step, atEnd);
        if (atEnd) FNeedMore = true;
        if (cnt < min) goto fail;
        // A back-reference to an empty group: any count lands here, and none costs a step.
        if (step == 0) {
          scan = next;
          continue;
        }
        FSteps += cnt;
        const bool hasHint = n.Hint >= 0;
        const int32_t hint = n.Hint, hintOther = n.HintOther;
        const int start = pos;
        // A count never takes the position past the range's end.
        auto hintOk = [&](int k) {
          if (!hasHint) return true;
          const int p = start + k * step;
          if (p >= end) return true;
          const int32_t c = code(p);
          return c == hint || c == hintOther;
        };
        int k;
        if (greedy) {
          k = cnt;
          // Where the item takes neither of the literal's codes, no shorter count is
          // followed by it: nothing to come back to.
          if (n.HintLongest) {
            if (!hintOk(k)) goto fail;
          } else {
            while (k >= min && !hintOk(k)) --k, ++FSteps;
            if (k < min) goto fail;
            if (k > min) Push(fkStar, scan, start, k);
          }
        } else {
          k = min;
          while (!hintOk(k)) {
            ++FSteps;
            bool e = false;
            int s;
            if (k >= max || RegRepeat(op, start + k * step, 1, s, e) < 1) {
              if (e) FNeedMore = true;
              goto fail;
            }
            ++k;
          }
          if (k < max) Push(fkStarNG, scan, start, k);
        }
        pos = start + k * step;
        scan = next;
        continue;
      }
      case reLOOPENTRY:
        if (FLoopStackIdx >= kLoopStackMax) Fail(1014);
        Push(fkUndoEntry, FLoopStackIdx, FLoopCounters[static_cast<size_t>(FLoopStackIdx) + 1],
             FLoopIterStart[static_cast<size_t>(FLoopStackIdx) + 1]);
        ++FLoopStackIdx;
        FLoopCounters[static_cast<size_t>(FLoopStackIdx)] = 0;
        FLoopIterStart[static_cast<size_t>(FLoopStackIdx)] = -1;
        scan = n.NextOp;
        continue;
      case reLOOP:
      case reLOOPNG: {
        if (FLoopStackIdx <= 0) Fail(1015);
        const size_t lvl = static_cast<size_t>(FLoopStackIdx);
        const int c = FLoopCounters[lvl];
        const int last = FLoopIterStart[lvl];
        if (c < n.MinBrace) {
          Push(fkUndoLoop, FLoopStackIdx, c, last);
          FLoopCounters[lvl] = c + 1;
          FLoopIterStart[lvl] = pos;
          scan = n.LoopTo;
          continue;
        }
        // An unbounded loop does not repeat an iteration that consumed nothing.
        const bool more = c < n.MaxBrace && !(n.MaxBrace == kBracesInfinity && c > 0 && pos == last);
        if (more && n.Op == reLOOP) {
          Push(fkLoopExit, scan, pos, 0);
          Push(fkUndoLoop, FLoopStackIdx, c, last);
          FLoopCounters[lvl] = c + 1;
          FLoopIterStart[lvl] = pos;
          scan = n.LoopTo;
          continue;
        }
        if (more) Push(fkLoopIter, scan, pos, 0);
        Push(fkUndoLevel, FLoopStackIdx, 0, 0);
        --FLoopStackIdx;
        scan = n.NextOp;
        continue;
      }
      case reBSUBEXP:
      case reBSUBEXPCI: {
        if (!GroupText(n.BackRef, FScratch)) goto fail;
        const int len = static_cast<int>(FScratch.size());
        if (end - pos < len) {
          FNeedMore = true;
          goto fail;
        }
        const bool ci = n.Op == reBSUBEXPCI;
        for (int i = 0; i < len; ++i) {
          const int32_t c = code(pos + i), g = FScratch[static_cast<size_t>(i)];
          if (c != g && !(ci && c == InvertCode(g))) goto fail;
        }
        FSteps += len;
        pos += len;
        scan = n.NextOp;
        continue;
      }
      case reBOLML: {
        if (pos > FInputStart) {
          const int32_t p = code(pos - 1);
          const bool pair = FLinePairedSeparatorAssigned;
          if (pair && p == FLinePairedSeparatorTail && pos - 2 >= FInputStart &&
              code(pos - 2) == FLinePairedSeparatorHead) {
            // after a whole pair
          } else {
            if (pair && p == FLinePairedSeparatorHead) {
              if (pos >= end) FNeedMore = true;
              else if (code(pos) == FLinePairedSeparatorTail) goto fail;
            }
            if (!FLineSeparatorsSet.Contains(p)) goto fail;
          }
        }
        scan = n.NextOp;
        continue;
      }
      case reEOLML: {
        if (pos >= end) {
          FNeedMore = true;
        } else {
          const int32_t c = code(pos);
          const bool pair = FLinePairedSeparatorAssigned;
          bool headOfPair = false;
          if (pair && c == FLinePairedSeparatorHead) {
            if (pos + 1 >= end) FNeedMore = true;
            else headOfPair = code(pos + 1) == FLinePairedSeparatorTail;
          }
          if (!headOfPair) {
            if (pair && c == FLinePairedSeparatorTail && pos - 1 >= FInputStart &&
                code(pos - 1) == FLinePairedSeparatorHead)
              goto fail;
            if (!FLineSeparatorsSet.Contains(c)) goto fail;
          }
        }
        scan = n.NextOp;
        continue;
      }
      case reBOUND:
      case reNOTBOUND: {
        const bool prevWord = pos - 1 >= FInputStart && IsWordCode(code(pos - 1));
        bool curWord = false;
        if (pos >= end) FNeedMore = true;
        else curWord = IsWordCode(code(pos));
        if ((prevWord != curWord) != (n.Op == reBOUND)) goto fail;
        scan = n.NextOp;
        continue;
      }
      case reLOOKAHEAD: {
        const int p = pos;
        if (pending >= 0) {
          pos = pending;
          pending = -1;
        }
        FLookStack.push_back(static_cast<int>(FStack.size()));
        Push(fkLookahead, scan, p, 0);
        scan = n.Operand;
        continue;
      }
      default:
        if (n.Op >= reOPEN && n.Op < reOPEN + kSubExpMax) {
          const int g = n.Op - reOPEN;
          if (g > 0) {
            Push(fkUndoStart, g, FStartp[static_cast<size_t>(g)], 0);
            FStartp[static_cast<size_t>(g)] = pos;
          }
          scan = n.NextOp;
          continue;
        }
        if (n.Op >= reCLOSE && n.Op < reCLOSE + kSubExpMax) {
          const int g = n.Op - reCLOSE;
          if (g > 0) {
            Push(fkUndoEnd, g, FEndp[static_cast<size_t>(g)], 0);
            FEndp[static_cast<size_t>(g)] = pos;
          }
          if (n.NextOp >= 0) {
            scan = n.NextOp;
            continue;
          }
          // The end of a lookahead's group: keep where it ended as the pending position and
          // go on after the LOOKAHEAD from where it began; its alternatives are dropped.
          if (FLookStack.empty()) {
            FReginput = pos;
            FSavedReginput = pending;
            return true;
          }
          const size_t barrier = static_cast<size_t>(FLookStack.back());
          FLookStack.pop_back();
          const TFrame b = FStack[barrier];
          FStack.resize(barrier);
          pending = pending >= 0 ? pending : pos;
          pos = b.B;
          scan = nodes[b.A].NextOp;
          continue;
        }
        Fail(1001);
    }

  fail:
    for (;;) {
      if (++FSteps > FStepLimit) StepLimitReached();
      if (FStack.empty()) return false;
      const TFrame f = FStack.back();
      FStack.pop_back();
      switch (f.Kind) {
        case fkUndoStart:
          FStartp[static_cast<size_t>(f.A)] = f.B;
          continue;
        case fkUndoEnd:
          FEndp[static_cast<size_t>(f.A)] = f.B;
          continue;
        case fkUndoLoop:
          FLoopCounters[static_cast<size_t>(f.A)] = f.B;
          FLoopIterStart[static_cast<size_t>(f.A)] = f.C;
          continue;
        case fkUndoEntry:
          FLoopStackIdx = f.A;
          FLoopCounters[static_cast<size_t>(f.A) + 1] = f.B;
          FLoopIterStart[static_cast<size_t>(f.A) + 1] = f.C;
          continue;
        case fkUndoLevel:
          FLoopStackIdx = f.A;
          continue;
        case fkLookahead:
          FLookStack.pop_back();
          continue;
        case fkBranch: {
          pos = f.B;
          pending = f.C;
          const TKitRegexNode& b = nodes[f.A];
          if (b.NextOp >= 0 && nodes[b.NextOp].Op == reBRANCH) Push(fkBranch, b.NextOp, pos, pending);
          scan = b.Operand;
          break;
        }
        case fkStar:
        case fkStarNG: {
          repeatOf(f.A, item, next, min, max, greedy);
          const TKitRegexNode& op = nodes[item];
          max = CapRepeat(op, f.B, max);
          int step = 1;
          if (op.Op == reBSUBEXP || op.Op == reBSUBEXPCI) {
            if (!GroupText(op.BackRef, FScratch) || FScratch.empty()) continue;
            step = static_cast<int>(FScratch.size());
          }
          const TKitRegexNode& r = nodes[f.A];
          const bool hasHint = r.Hint >= 0;
          const int32_t hint = r.Hint, hintOther = r.HintOther;
          const int start = f.B;
          auto hintOk = [&](int k) {
            if (!hasHint) return true;
            const int p = start + k * step;
            if (p >= end) return true;
            const int32_t c = code(p);
            return c == hint || c == hintOther;
          };
          int k = f.C;
          bool found = false;
          if (f.Kind == fkStar) {
            for (--k; k >= min; --k, ++FSteps)
              if (hintOk(k)) {
                found = true;
                break;
              }
            if (found && k > min) Push(fkStar, f.A, start, k);
          } else {
            while (k < max) {
              ++FSteps;
              bool e = false;
              int s;
              if (RegRepeat(op, start + k * step, 1, s, e) < 1) {
                if (e) FNeedMore = true;
                break;
              }
              ++k;
              if (hintOk(k)) {
                found = true;
                break;
              }
            }
            if (found && k < max) Push(fkStarNG, f.A, start, k);
          }
          if (!found) continue;
          pos = start + k * step;
          pending = -1;
          scan = next;
          break;
        }
        case fkLoopExit:
          pos = f.B;
          pending = -1;
          Push(fkUndoLevel, FLoopStackIdx, 0, 0);
          --FLoopStackIdx;
          scan = nodes[f.A].NextOp;
          break;
        case fkLoopIter: {
          pos = f.B;
          pending = -1;
          const size_t lvl = static_cast<size_t>(FLoopStackIdx);
          Push(fkUndoLoop, FLoopStackIdx, FLoopCounters[lvl], FLoopIterStart[lvl]);
          ++FLoopCounters[lvl];
          FLoopIterStart[lvl] = pos;
          scan = nodes[f.A].LoopTo;
          break;
        }
        default:
          Fail(1001);
      }
      break;
    }
  }
}

// The most repetitions of a single-code item from APos worth counting: outside a look-ahead,
// none that would take the position past the end a match must end by.
int TKitRegExp::CapRepeat(const TKitRegexNode& AOp, int APos, int AMax) const {
  if (FEndBy == INT32_MAX || !FLookStack.empty() || AOp.Op == reBSUBEXP || AOp.Op == reBSUBEXPCI) return AMax;
  return static_cast<int>(std::min<int64_t>(AMax, int64_t{FEndBy} - APos));
}

// The steps reached the limit last set: the start being tried gives up when it ran past
// its own bound or the Exec's cap. Otherwise the limit goes up to where that start may give
// up, and no further than where a later one may: a start never costs the instructions of
// working out its own bound, which only the few that cost more than a budget reach.
void TKitRegExp::StepLimitReached() {
  // The codes a match from the start can take, and the place it stands at: a start at the
  // range's end has a share too, whatever the budget.
  const int64_t codes = std::max<int64_t>(0, int64_t{std::min(FInputEnd, FEndBy)} - FStartPos) + 1;
  const int64_t limit = std::min(FCapLeft, FStartSteps + FStepBudget + kitRegexStepsPerCode * codes);
  if (FSteps > limit) throw TAbortMatch();
  FStepLimit = std::min(limit, FSteps + FStepBudget);
}

// Runs the program from ANode at APos, within the bounds of the start being tried.
bool TKitRegExp::Attempt(int APos, int ANode) {
  FSavedReginput = -1;
  FReginput = APos;
  FStack.clear();
  FLookStack.clear();
  FLoopStackIdx = 0;
  if (MatchPrim(ANode)) {
    FStack.clear();
    return true;
  }
  // The attempt undid the groups it set, but those set inside a look-ahead, whose undoing
  // went with its alternatives.
  if (FHasLookahead) ClearMatches();
  return false;
}

// One start of a search. Its steps have a bound of their own, so that a start is given up
// for what it costs alone, within what the starts before it left of the cap.
bool TKitRegExp::MatchHere(int APos) {
  FStartSteps = FSteps;
  FStartPos = APos;
  return Attempt(APos, FProgrammFirst) && TakeMatch(APos);
}

// Group 0 of the match from APos the last attempt found.
bool TKitRegExp::TakeMatch(int APos) {
  FStartp[0] = APos;
  FEndp[0] = FReginput;
  if (FReginput >= FInputEnd) FNeedMore = true;
  return true;
}

void TKitRegExp::AbandonMatch() {
  FStack.clear();
  FLookStack.clear();
  ClearMatches();
}

// The first position from APos on, before AEnd, whose code no node takes; AEnd when none:
// no match that starts by APos goes past it. The codes read count as steps.
int TKitRegExp::FirstUntaken(int APos, int AEnd) {
  if (APos >= AEnd) return APos;
  bool atEnd;
  // The answers CanConsume keeps for the codes below 256, read here without a call.
  const int n = CountCodes(*FInput, APos, AEnd - APos, AEnd, atEnd, [this](int32_t c) {
    const int8_t known = static_cast<uint32_t>(c) < FTaken.size() ? FTaken[static_cast<size_t>(c)] : 0;
    return known ? known == 1 : CanConsume(c);
  });
  FSteps += n;
  return APos + n;
}

// Where the must-have literal first begins over [AFrom, AStartEnd), -1 when it does not; the
// codes read count as steps.
int TKitRegExp::MustHaveAt(int AFrom, int AStartEnd) {
  const int at = FindLiteral(FMustSearch, AFrom, AStartEnd);
  FSteps += std::max(0, (at < 0 ? AStartEnd : at) - AFrom);
  return at;
}

// Whether the must-have literal begins where a match from AOffset on that starts by the last
// start could hold it: before AEnd, and past the last start before the first code that no node
// takes, as such a match ends before that code. Past the last start the literal is looked for
// a stretch at a time, each twice as long as the one before, and the codes before it are read
// for one that no node takes: a search whose literal stands near its start reads about that
// far, even where every code up to AEnd is taken. The codes read count as steps.
bool TKitRegExp::MustHaveBefore(int AOffset, int AEnd) {
  if (MustHaveAt(AOffset, FLastStart) >= 0) return true;
  for (int from = std::max(AOffset, FLastStart), size = 64; from < AEnd; size = std::min(2 * size, 1 << 20)) {
    const int to = static_cast<int>(std::min<int64_t>(AEnd, int64_t{from} + size));
    const int at = MustHaveAt(from, to);
    // The literal's first code is taken, by the literal.
    const int before = at >= 0 ? at : to;
    if (FirstUntaken(from, before) < before) return false;
    if (at >= 0) return true;
    from = to;
  }
  return false;
}

// Where the line of APos ends: the first line separator from there, or the head of a pair
// with its tail after it, or the end of the range. The codes read count as steps.
int TKitRegExp::LineEnd(int APos) {
  const TKitCharSet& seps = FLineSeparatorsSet;
  const bool pair = FLinePairedSeparatorAssigned;
  const int32_t head = FLinePairedSeparatorHead;
  int p = APos;
  for (;;) {
    bool atEnd;
    p += CountCodes(*FInput, p, int64_t{FInputEnd} - p, FInputEnd, atEnd,
                    [&](int32_t c) { return !seps.Contains(c) && !(pair && c == head); });
    if (p >= FInputEnd || !pair || FInput->GetCode(p) != head || seps.Contains(head)) break;
    if (p + 1 < FInputEnd && FInput->GetCode(p + 1) == FLinePairedSeparatorTail) break;
    ++p;
  }
  FSteps += p - APos;
  return p;
}

// Whether one of the repeats before the leading "." takes the code at APos.
bool TKitRegExp::LeadingRepeatTakes(int APos) {
  for (const int item : FLeadingRepeats) {
    int step;
    bool atEnd;
    if (RegRepeat(FNodes[static_cast<size_t>(item)], APos, 1, step, atEnd) == 1) return true;
  }
  return false;
}

// A start of a program that begins with a repeated "." (PrepareLeadingRepeat). Where it
// fails, APos becomes the last start its failure covers: where the "." stops, the line's
// end; before the run of codes at that line's end that the repeats before the "." take,
// when they take its end too, as a match from there could go over it.
bool TKitRegExp::MatchLeading(int& APos) {
  // A start the first repeat takes nothing at fails at once, and tells nothing more.
  int step;
  bool atEnd;
  if (FLeadingFirstTakes && RegRepeat(FNodes[static_cast<size_t>(FLeadingRepeats[0])], APos, 1, step, atEnd) < 1)
    return MatchHere(APos);
  const bool anyCode = FNodes[static_cast<size_t>(FLeadingDot)].Op == reANY;
  const auto lineEnd = [&] { return anyCode ? FInputEnd : LineEnd(APos); };
  // Repeats that take a line's end could go on past where "." stops, from the starts in the
  // run of codes they take up to it: that end is needed first.
  int end = -1;
  bool crosses = false;
  if (!anyCode && FLeadingCrossesLines) {
    end = lineEnd();
    crosses = end < FInputEnd && LeadingRepeatTakes(end);
  }
  if (FLeadingProbe >= 0 && !crosses) {
    // The program from its "." first; where it fails, the start fails.
    FStartSteps = FSteps;
    FStartPos = APos;
    if (!Attempt(APos + (FLeadingFirstTakes ? 1 : 0), FLeadingProbe)) {
      APos = end >= 0 ? end : lineEnd();
      return false;
    }
    ClearMatches();
    if (Attempt(APos, FProgrammFirst)) return TakeMatch(APos);
  } else if (MatchHere(APos)) {
    return true;
  }
  if (!crosses) {
    APos = end >= 0 ? end : lineEnd();
    return false;
  }
  int p = end;
  while (p > APos && LeadingRepeatTakes(p - 1)) --p;
  APos = std::max(APos, p - 1);
  return false;
}

// One start, at APos; where it fails, APos becomes the last start its failure covers.
inline bool TKitRegExp::MatchStart(int& APos) {
  if (!FLeadingRule) return MatchHere(APos);
  if (FLeadingDot >= 0) return MatchLeading(APos);
  if (MatchHere(APos)) return true;
  SkipLeadingRun(APos);
  return false;
}

// Past the run of the repeated item a program begins with, from a start where it failed.
void TKitRegExp::SkipLeadingRun(int& APos) {
  int step;
  bool atEnd;
  const int run = RegRepeat(FNodes[static_cast<size_t>(FLeadingRun)], APos, kRepeatInfinity, step, atEnd);
  FSteps += run;
  APos += run;
}

// The starts from APos on, up to the first that matches; APos is the start being tried.
bool TKitRegExp::TryStarts(int& APos, int ALastStart) {
  if (FRegStart < 0) {
    for (; APos <= ALastStart; ++APos) {
      if (!PassesFirstChar(APos)) continue;
      if (MatchStart(APos)) return true;
    }
    return false;
  }
  for (; APos <= FInputEnd; ++APos) {
    const int next = NextCandidate(APos);
    if (next < 0) {
      APos = FInputEnd;
      return FInputEnd <= ALastStart && MatchHere(FInputEnd);
    }
    APos = next;
    if (MatchStart(APos)) return true;
  }
  return false;
}

bool TKitRegExp::PassesFirstChar(int APos) {
  if (APos >= FInputEnd) return true;
  const int32_t c = FInput->GetCode(APos);
  if (static_cast<uint32_t>(c) < 256) return FFirstCharSet.Contains(c);
  return FFirstCharSetHasUnicode;
}

// The literal search over [APos, AStartEnd) for occurrences that start there, wherever
// they end; -1 when none.
int TKitRegExp::FindLiteral(TKitBoyerMooreSearch& ASearch, int APos, int AStartEnd) {
  if (APos >= AStartEnd) return -1;
  const int64_t srcEnd = int64_t{FInput->BaseIndex} + FInput->Count;
  const int64_t len = static_cast<int64_t>(ASearch.Pattern().size());
  const int64_t windowEnd = std::min<int64_t>(srcEnd, int64_t{AStartEnd} + std::max<int64_t>(len - 1, 0));
  const int found = ASearch.Search(*FInput, APos, static_cast<int>(windowEnd - APos));
  return found >= 0 && found < AStartEnd ? found : -1;
}

// The next position from APos on, before the end of the range and at FLastStart at the
// latest, at which the start node can match, or -1.
int TKitRegExp::NextCandidate(int APos) {
  const TKitRegexNode& n = FNodes[static_cast<size_t>(FRegStart)];
  const int end = static_cast<int>(std::min<int64_t>(FInputEnd, int64_t{FLastStart} + 1));
  if (n.Op == reEXACTLY || n.Op == reEXACTLYCI) return FindLiteral(FBMSearch, APos, end);
  if (APos >= end) return -1;
  bool atEnd;
  int skipped;
  switch (n.Op) {
    case reANYDIGIT:
      skipped = CountCodes(*FInput, APos, end, end, atEnd, [this](int32_t c) { return !FDigitsSet.Contains(c); });
      break;
    case reNOTDIGIT:
      skipped = CountCodes(*FInput, APos, end, end, atEnd, [this](int32_t c) { return FDigitsSet.Contains(c); });
      break;
    case reANYOFTINYSET: {
      const int32_t a = n.TinySet[0], b = n.TinySet[1], d = n.TinySet[2];
      skipped = CountCodes(*FInput, APos, end, end, atEnd, [=](int32_t c) { return c != a && c != b && c != d; });
      break;
    }
    case reANYBUTTINYSET: {
      const int32_t a = n.TinySet[0], b = n.TinySet[1], d = n.TinySet[2];
      skipped = CountCodes(*FInput, APos, end, end, atEnd, [=](int32_t c) { return c == a || c == b || c == d; });
      break;
    }
    default: {
      const TKitCharSet& set = *n.SetHash;
      skipped = CountCodes(*FInput, APos, end, end, atEnd, [&set](int32_t c) { return !set.Contains(c); });
      break;
    }
  }
  const int p = APos + skipped;
  return p < end ? p : -1;
}

// The attempts of one Exec over [AOffset, FInputEnd).
bool TKitRegExp::Search(int AOffset) {
  if (FRegmustExact >= 0 &&
      FInputEnd - AOffset < static_cast<int>(FNodes[static_cast<size_t>(FRegmustExact)].ExactStr.size())) {
    FNeedMore = true;
    return false;
  }
  // Anchored: one attempt, and NeedMore tells exactly whether it read past the range.
  if (FRegAnch || (FProgModifiers & MaskModA))
    return AOffset <= FLastStart && PassesFirstChar(AOffset) && MatchHere(AOffset);

  // A search that finds nothing could always find a match in more codes.
  FNeedMore = true;
  // Every match holds the must-have literal, whatever the start node, before the range's end
  // and the end a match must end by.
  if (FRegmustExact >= 0) {
    const int end = std::min(FInputEnd, FEndBy);
    if (FLastStart < end ? !MustHaveBefore(AOffset, end) : MustHaveAt(AOffset, end) < 0) return false;
  }
  FNeedMore = false;
  const int lastStart = std::min(FInputEnd, FLastStart);
  // The start that runs out of the Exec's steps ends the search there: a match at a later
  // start could lie past the one that start held.
  int p = AOffset;
  bool found;
  try {
    found = TryStarts(p, lastStart);
  } catch (const TAbortMatch&) {
    FGaveUpAt = p;
    throw;
  }
  if (!found) FNeedMore = true;
  return found;
}

bool TKitRegExp::ExecFrom(int AOffset, int ACount, int ALastStart, int AEndBy) {
  FNeedMore = false;
  FLimitExceeded = false;
  FGaveUpAt = -1;
  ClearMatches();
  ProgramReady();
  const int64_t srcEnd = int64_t{FInput->BaseIndex} + FInput->Count;
  if (AOffset > srcEnd) return false;
  if (AOffset < FInput->BaseIndex) throw EInvalidArgument(Format("Index out of bounds: %d", AOffset));
  PrepareMatch();
  FInputStart = FInput->BaseIndex;
  int64_t inputEnd = srcEnd;
  if (ACount != -1) inputEnd = std::min<int64_t>(srcEnd, int64_t{AOffset} + std::max(ACount, 0));
  FInputEnd = static_cast<int>(inputEnd);
  // No match that ends by AEndBy starts after it.
  FLastStart = std::min(ALastStart, AEndBy);
  FEndBy = AEndBy;
  FLoopStackIdx = 0;
  FSteps = FStartSteps = 0;
  FStartPos = AOffset;
  FCapLeft = FSharedCapLeft >= 0
                 ? FSharedCapLeft
                 : FStepCap + kitRegexCapPerCode * std::max<int64_t>(0, int64_t{std::min(FInputEnd, FEndBy)} - AOffset);
  // No start gives up before its budget is spent.
  FStepLimit = std::min(FCapLeft, FStepBudget);
  bool found = false;
  try {
    found = Search(AOffset);
  } catch (const TAbortMatch&) {
    // Too much backtracking: no match rather than an endless or unbounded search. A
    // larger range brings a larger budget, so more codes could still change the answer.
    AbandonMatch();
    // An anchored Exec tries its offset alone.
    if (FGaveUpAt < 0) FGaveUpAt = AOffset;
    FLimitExceeded = true;
    FNeedMore = true;
  }
  if (FSharedCapLeft >= 0) FSharedCapLeft = std::max<int64_t>(0, FCapLeft - FSteps);
  return found;
}

void TKitRegExp::ShareStepCap(bool AShare, int64_t ACodes) {
  FSharedCapLeft = AShare ? FStepCap + kitRegexCapPerCode * std::max<int64_t>(0, ACodes) : -1;
}

}  // namespace zv
