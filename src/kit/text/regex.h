// The library's regular-expression engine. An expression compiles into a linked program of
// nodes that a backtracking matcher runs over a TKitRegexSource. Besides characters the
// engine matches streams of integer codes (modifier C: the editor's token codes, named in
// the expression and resolved by a callback), it has variables ($0..$9 in extended mode,
// codes supplied by a callback before each match), and it reports whether more codes after
// the range could change an answer (NeedMore), so that incremental parsing knows when to
// try again with more input.
//
// The matcher keeps its backtracking state on a heap stack, never on the call stack. The
// stack (kitRegexMaxFrames) and the steps of each start (kitRegexStepBudget plus
// kitRegexStepsPerCode per code a match from there can take, and for the place it stands
// at) are bounded, and so are the steps of all the starts of an Exec together, with the
// codes read ahead of them for a literal every match holds or for where a line ends
// (kitRegexStepCap, about a second of the matcher's work, plus kitRegexCapPerCode per code
// of the range searched). An Exec whose start runs out of either reports no match, with
// NeedMore and LimitExceeded set and that start: no later start is tried, as nothing is
// known of the matches from there on. A caller that runs Exec after Exec over a text can
// make them share one cap (ShareStepCap).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/text/boyer_moore.h"
#include "kit/text/charset.h"
#include "kit/text/kit_types.h"
#include "kit/text/regex_source.h"

namespace zv {

class EKitRegExprError : public Exception {
 public:
  EKitRegExprError(std::string AMessage, int AErrorCode, int ACompilerErrorPos)
      : Exception(std::move(AMessage)), ErrorCode(AErrorCode), CompilerErrorPos(ACompilerErrorPos) {}
  const char* ClassName() const noexcept override { return "EKitRegExprError"; }
  int ErrorCode;
  int CompilerErrorPos;
};

class TKitRegExp;

// Int-code name -> code; -1 when the name has no code.
using TKitIntCodeResolveFunction = std::function<int32_t(const TKitString& AName)>;
// Fills AVarCodes with the codes of variable AVarId.
using TKitRegExprVariableGetter = std::function<void(int AVarId, TKitIntArray& AVarCodes)>;
// The replacement text of the engine's current match.
using TKitRegExprReplaceFunction = std::function<TKitString(TKitRegExp& ARegExpr)>;

// Opcodes of the node program.
enum TKitREOp : uint8_t {
  reEND = 0,
  reBOL = 1,
  reEOL = 2,
  reANY = 3,
  reANYOF = 4,
  reANYBUT = 5,
  reBRANCH = 6,
  reBACK = 7,
  reEXACTLY = 8,
  reNOTHING = 9,
  reSTAR = 10,
  rePLUS = 11,
  reANYDIGIT = 12,
  reNOTDIGIT = 13,
  reBRACES = 18,
  reCOMMENT = 19,
  reEXACTLYCI = 20,
  reANYOFCI = 21,
  reANYBUTCI = 22,
  reLOOPENTRY = 23,
  reLOOP = 24,
  reANYOFTINYSET = 25,
  reANYBUTTINYSET = 26,
  reANYOFFULLSET = 27,
  reBSUBEXP = 28,
  reBSUBEXPCI = 29,
  reSTARNG = 30,
  rePLUSNG = 31,
  reBRACESNG = 32,
  reLOOPNG = 33,
  reBOLML = 34,
  reEOLML = 35,
  reANYML = 36,
  reBOUND = 37,
  reNOTBOUND = 38,
  reLOOKAHEAD = 39,
  reOPEN = 40,   // OPEN[n] = reOPEN + n
  reCLOSE = 56,  // CLOSE[n] = reCLOSE + n
};

// One node of a program. Links are node indexes, -1 for none. The program runs along NextOp;
// PrevNode/NextNode give the order of emission, and for an operator node NextNode is its
// operand (Operand too, past any comment removed after compiling).
struct TKitRegexNode {
  TKitREOp Op = reEND;
  int32_t TinySet[3] = {-1, -1, -1};
  TKitIntArray ExactStr;
  TKitIntArray ExactStrInvC;
  int32_t ExactChar = -1;
  int32_t ExactCharInvC = -1;
  int ExactVarId = -1;
  // A repeat of one code followed by a literal, past the ends and starts of groups: the
  // literal's first code in either case (set before matching), so that only counts it
  // follows are tried; -1 without one. HintLongest: the item takes neither, so that only
  // its longest count can be followed by the literal.
  int32_t Hint = -1;
  std::unique_ptr<TKitCharSet> SetHash;
  int BackRef = -1;
  int MinBrace = -1;
  int MaxBrace = -1;
  int LoopTo = -1;
  int NextOp = -1;
  int PrevNode = -1;
  int NextNode = -1;
  int Operand = -1;
  // The head of a loop built of branches over a lookahead that may match empty: an
  // iteration that moved neither the position nor the pending lookahead position fails.
  bool GuardEmpty = false;
  // The head of a loop of branches over "." alone (FDotLoops).
  bool DotLoop = false;
  bool HintLongest = false;
  int32_t HintOther = -1;
};

// Backtracking limits: frames on the matcher's stack (16 bytes each); matcher steps (nodes
// run, codes counted by repetitions, alternatives retried) of one start, a fixed part plus a
// share per code of the range after it; and the steps of all the starts of an Exec, or of
// the Execs that share them, with the codes read ahead of them, about a second of the
// matcher's work plus a share per code of the text they search, so that ordinary
// expressions, which cost far less per code, run to the end of a text of any size.
constexpr int kitRegexMaxFrames = 4 * 1024 * 1024;
constexpr int64_t kitRegexStepBudget = 1'000'000;
constexpr int64_t kitRegexStepsPerCode = 64;
constexpr int64_t kitRegexStepCap = 250'000'000;
constexpr int64_t kitRegexCapPerCode = 64;

class TKitRegExp : public TObject {
 public:
  TKitRegExp();
  ~TKitRegExp() override;
  TKitRegExp(const TKitRegExp&) = delete;
  TKitRegExp& operator=(const TKitRegExp&) = delete;

  // Setting a new expression compiles it at once (errors raise EKitRegExprError).
  const TKitString& Expression() const { return FExpr; }
  void SetExpression(const TKitString& AExpr);

  // Modifier indexes: 1 I, 3 S, 4 G, 5 M, 6 X, 7 A, 8 C; another index raises 1013.
  bool GetModifier(int AIndex) const;
  void SetModifier(int AIndex, bool AValue);
  bool ModifierI() const { return GetModifier(1); }
  void SetModifierI(bool AValue) { SetModifier(1, AValue); }
  bool ModifierS() const { return GetModifier(3); }
  void SetModifierS(bool AValue) { SetModifier(3, AValue); }
  bool ModifierG() const { return GetModifier(4); }
  void SetModifierG(bool AValue) { SetModifier(4, AValue); }
  bool ModifierM() const { return GetModifier(5); }
  void SetModifierM(bool AValue) { SetModifier(5, AValue); }
  bool ModifierX() const { return GetModifier(6); }
  void SetModifierX(bool AValue) { SetModifier(6, AValue); }
  bool ModifierA() const { return GetModifier(7); }
  void SetModifierA(bool AValue) { SetModifier(7, AValue); }
  bool ModifierC() const { return GetModifier(8); }
  void SetModifierC(bool AValue) { SetModifier(8, AValue); }
  // "gs-imx" for the defaults: the set letters of i s g m x, "-", the clear ones.
  TKitString ModifierStr() const;
  void SetModifierStr(const TKitString& AValue);

  // Required in int-codes mode.
  TKitIntCodeResolveFunction CodesResolver;
  TKitRegExprVariableGetter VariablesGetter;

  // An input set as text is owned by the engine; a source set through SetInputSource is not.
  TKitString InputText() const;
  void SetInputText(const TKitString& AText);
  TKitRegexSource* InputSource() const { return FInput; }
  void SetInputSource(TKitRegexSource* ASource);

  // The first match from the source start / from AOffset within ACount codes (-1: to the
  // end of the source). ANeedMoreSource tells whether more codes after the range could
  // change the answer; when it is False, a longer range gives the same answer. An anchored
  // attempt (modifier A, or an expression that starts with \A, or with ^ outside
  // multi-line mode) sets it exactly when it read up to the end of the range (a match
  // ending there included); a search that finds nothing always sets it.
  bool Exec();
  bool Exec(int AOffset);
  bool Exec(int AOffset, int ACount);
  bool Exec(int AOffset, int ACount, bool& ANeedMoreSource);
  // As Exec(AOffset, ACount), for a match that starts at ALastStart at the latest; it
  // still reads up to the range end, so that it is the match Exec would find there.
  // With AEndBy, the match also ends at AEndBy at the latest: anchors, word boundaries and
  // look-ahead still read the codes after it, but the match takes none of them.
  bool ExecStartingBy(int AOffset, int ACount, int ALastStart, int AEndBy = INT32_MAX);
  // The next match after the current one (one code further after an empty match).
  bool ExecNext();
  // The last Exec gave up because its backtracking exceeded the bounds (and reported no
  // match, with NeedMore set).
  bool LimitExceeded() const { return FLimitExceeded; }
  // The start the last Exec gave up at for exceeding the bounds (LimitExceeded), -1 when
  // it did not: no match starts between its offset and there, and nothing is known of
  // the matches that start from there on.
  int GaveUpAt() const { return FGaveUpAt; }
  // The fixed part of the step bound of a start (kitRegexStepBudget unless set); fuzzing
  // sets a small one so that pathological expressions give up quickly.
  int64_t StepBudget() const { return FStepBudget; }
  void SetStepBudget(int64_t AValue) { FStepBudget = AValue; }
  // The fixed part of the cap on the steps of all the starts of an Exec, or of the Execs
  // that share them (kitRegexStepCap unless set).
  int64_t StepCap() const { return FStepCap; }
  void SetStepCap(int64_t AValue) { FStepCap = AValue; }
  // With True, the Execs from now on share one cap, whole again at each such call, of
  // StepCap plus kitRegexCapPerCode for each of the ACodes codes they search together:
  // each runs on what the ones before it left, so that a search made of many Execs costs
  // at most about a second plus its share per code however it is cut. False gives each
  // Exec a cap of its own, with the share of the codes of its range (the default). A
  // start's own bound is the same either way.
  void ShareStepCap(bool AShare, int64_t ACodes = 0);
  // Group Idx of the last match; -1 for a group that did not take part or does not exist.
  int GetMatchPos(int Idx) const;
  int GetMatchLen(int Idx) const;
  TKitString GetMatch(int Idx);
  int MatchCount() const;
  // The groups after group 0 of the last match, the start and the end of each in turn (-1
  // for one that did not take part), appended to AGroups; SetMatch makes such a record, with
  // group 0 at AStart over ALength codes, the engine's match again: a caller that keeps the
  // matches it found puts the engine back on one without running it.
  void AppendGroups(std::vector<int>& AGroups) const;
  void SetMatch(int AStart, int ALength, const int* AGroups);

  // The template with $n, ${n}, $& replaced by groups of the current match; backslash
  // escapes as in expressions.
  TKitString Substitute(const TKitString& ATemplate);
  // Pieces of the input text between the matches.
  void Split(TKitStringList& APieces);
  TKitString Replace(const TKitString& AReplaceStr, bool AUseSubstitution);
  TKitString ReplaceEx(const TKitRegExprReplaceFunction& AReplaceFunc);

  // Raises 1003 for an empty expression.
  void Compile();
  int CompiledSubExpCount() const { return FSubexpCount; }
  static int SubExpMaxCount() { return 16; }
  int CompilerErrorPos() const { return FParse; }
  // The last error code; reading resets it.
  int LastError();
  virtual std::string ErrorMsg(int AErrorID) const;
  // Raises EKitRegExprError; APos -1 stands for CompilerErrorPos.
  virtual void Error(int AErrorID, int APos = -1);

  static int32_t InvertCaseFunction(int32_t ACh) { return KitInvertCase(ACh); }
  void SetInvertCaseFn(TKitInvertCaseFunction AFn);

  const TKitString& SpaceChars() const { return FSpaceChars; }
  void SetSpaceChars(const TKitString& AValue);
  const TKitString& WordChars() const { return FWordChars; }
  void SetWordChars(const TKitString& AValue);
  const TKitString& WordSeparators() const { return FWordSeparators; }
  void SetWordSeparators(const TKitString& AValue);
  const TKitString& LineSeparators() const { return FLineSeparators; }
  void SetLineSeparators(const TKitString& AValue);
  // Two different characters (default CR LF) or empty; anything else raises 128.
  TKitString LinePairedSeparator() const;
  void SetLinePairedSeparator(const TKitString& AValue);

  // The codes 0..255 a match can begin with; AHasUnicode: a code above 255 can.
  TKitSetOfByte GetFirstCharSetAnsi(bool& AHasUnicode);
  // Whether a match that a search finds can hold ACode: False only when no node of the
  // program takes it, so that no match runs across a place where it stands. An anchored
  // program (modifier A) or one over int codes answers True for every code.
  bool CanConsume(int32_t ACode);
  bool HasVariables();
  void InvalidateVariables();
  int MaxVariableId() const { return CompiledSubExpCount() - 1; }
  bool GetVarByID(int AId, int& AStart, int& ACount) const;

  // A listing of the program, for debugging.
  TKitString Dump();

 private:
  struct TFrame {
    int32_t Kind;
    int32_t A;
    int32_t B;
    int32_t C;
  };

  // Compiler.
  [[noreturn]] void Fail(int AErrorID, int APos = -1);
  void ResetProgram();
  void ProgramReady();
  void CompileExpression();
  void RebuildSets();
  int32_t InvertCode(int32_t ACode) const;
  int EmitNode(TKitREOp AOp);
  int InsertOperator(TKitREOp AOp, int AOperand);
  void Tail(int AP, int AVal);
  void OpTail(int AP, int AVal);
  int ParseReg(int AKind, int& AFlags);
  int ParseSequence(int& AFlags);
  int ParseQuantified(int& AFlags);
  int ParseAtom(int& AFlags);
  int ParseGroup(int& AFlags);
  int ParseClass();
  int ParseEscape(int& AFlags);
  int EmitLiteral(const TKitIntArray& ACodes);
  int EmitSetNode(const TKitCharSet& ASet, bool AInvert);
  int EmitComplexLoop(int AItem, int AMin, int AMax, bool ANonGreedy);
  int32_t ParseIntCodeName(bool AInClass);
  int32_t ParseCharEscape(const TKitString& AText, int& APos, int AEnd);
  TKitUnicodeCategories ParseCategory();
  bool ApplyModifierLetters(const TKitString& ALetters, int& AModifiers, bool AInline);
  void RemoveComments();
  void Skip(int ACount = 1);
  void SkipIgnored();
  char16_t Cur() const;
  char16_t At(int APos) const;
  bool AtEnd() const;
  bool QuantifierAt(int APos) const;
  bool ExtendedOrCodes() const;

  // Preparing for matching.
  void PrepareMatch();
  void PrepareRepeatHints();
  void LoadVariables();
  void SetExactForms(TKitRegexNode& ANode);
  void PrepareStartHints();
  void PrepareLeadingRepeat();
  bool NodeTakes(const TKitRegexNode& ANode, int32_t ACode) const;
  void CollectFirstChars();
  bool CollectFirstFrom(int ANode, std::vector<uint8_t>& AVisited, int ADepth);

  // Matcher.
  bool ExecFrom(int AOffset, int ACount, int ALastStart = INT32_MAX, int AEndBy = INT32_MAX);
  bool Search(int AOffset);
  bool MatchHere(int APos);
  bool Attempt(int APos, int ANode);
  bool TakeMatch(int APos);
  void StepLimitReached();
  bool MatchStart(int& APos);
  bool MatchLeading(int& APos);
  void SkipLeadingRun(int& APos);
  bool TryStarts(int& APos, int ALastStart);
  int LineEnd(int APos);
  bool LeadingRepeatTakes(int APos);
  int FirstUntaken(int APos, int AEnd);
  int MustHaveAt(int AFrom, int AStartEnd);
  bool MustHaveBefore(int AOffset, int AEnd);
  void AbandonMatch();
  bool MatchPrim(int AStart);
  bool PassesFirstChar(int APos);
  int FindLiteral(TKitBoyerMooreSearch& ASearch, int APos, int AStartEnd);
  int NextCandidate(int APos);
  int RegRepeat(const TKitRegexNode& AOp, int APos, int AMax, int& AStep, bool& AAtEnd);
  int CapRepeat(const TKitRegexNode& AOp, int APos, int AMax) const;
  bool GroupText(int AGroup, TKitIntArray& ACodes);
  bool IsWordCode(int32_t ACode) const;
  void ClearMatches();
  void Push(int32_t AKind, int32_t AA, int32_t AB, int32_t AC);
  const TKitString& StringInput();

  // Program.
  std::vector<TKitRegexNode> FNodes;
  int FProgrammFirst = -1;
  int FProgrammLast = -1;
  std::vector<int> FVariablesList;
  bool FVarsOptsOk = false;
  int FRegStart = -1;
  bool FRegAnch = false;
  int FRegmustExact = -1;
  // What a start where the program failed tells of the later ones (PrepareLeadingRepeat):
  // the node of the "." repeated at the program's start, -1 when none, the items of the
  // repeats before it, whether the first of them takes one code at least, and the node
  // the program goes on with after them; or the item of a repeat the program begins with
  // and that is followed by no such ".".
  int FLeadingDot = -1;
  std::vector<int> FLeadingRepeats;
  bool FLeadingFirstTakes = false;
  // Whether one of those repeats takes a code that ends a line, so that it could go on
  // past the line's end where "." stops.
  bool FLeadingCrossesLines = false;
  int FLeadingProbe = -1;
  int FLeadingRun = -1;
  bool FLeadingRule = false;  // either of the two
  // Whether the program has a look-ahead, whose groups a failed attempt leaves set.
  bool FHasLookahead = false;
  // For the head of a loop of branches over "." alone, the "." and the node after the loop;
  // -1 for other nodes.
  struct TDotLoop {
    int Item = -1;
    int Exit = -1;
  };
  std::vector<TDotLoop> FDotLoops;
  // Whether a node of the program takes a code below 256 (1 yes, 2 no, 0 not known yet).
  std::array<int8_t, 256> FTaken{};
  TKitSetOfByte FFirstCharSet;
  bool FFirstCharSetHasUnicode = false;
  TKitBoyerMooreSearch FBMSearch;
  // The must-have literal, kept apart from a start literal in FBMSearch.
  TKitBoyerMooreSearch FMustSearch;

  // Input and match state.
  TKitRegexSource* FInput = nullptr;
  std::unique_ptr<TKitRegexSource> FOwnedInput;
  TKitIntArray FStartp;
  TKitIntArray FEndp;
  int FReginput = -1;
  int FSavedReginput = -1;
  int FInputStart = -1;
  int FInputEnd = -1;
  // The last offset a match of the running Exec may start at, and end at.
  int FLastStart = -1;
  int FEndBy = INT32_MAX;
  bool FNeedMore = false;
  TKitIntArray FLoopCounters;
  TKitIntArray FLoopIterStart;
  int FLoopStackIdx = 0;
  std::vector<TFrame> FStack;
  std::vector<int> FLookStack;
  // The steps of the running Exec; the count at which the limits are looked at again (no
  // more than where the start being tried, or any after it, gives up); the count when that
  // start began, and where.
  int64_t FSteps = 0;
  int64_t FStepLimit = 0;
  int64_t FStartSteps = 0;
  int FStartPos = 0;
  int64_t FStepBudget = kitRegexStepBudget;
  // The steps the running Exec may take (its cap, or what the Execs before it left).
  int64_t FCapLeft = 0;
  int64_t FStepCap = kitRegexStepCap;
  bool FLimitExceeded = false;
  int FGaveUpAt = -1;
  // What is left of the cap the Execs share, -1 when each has its own.
  int64_t FSharedCapLeft = -1;
  TKitIntArray FScratch;

  // Compiler state.
  TKitString FExpr;
  int FParse = 0;
  int FParseEnd = 0;
  int FSubexpCount = 0;
  int FNesting = 0;
  int FLastError = 0;
  bool FExprIsCompiled = false;
  int FModifiers = 0;
  int FCompModifiers = 0;
  int FProgModifiers = 0;
  int FCompiledFlags = 0;
  TKitCharSet FIgnoredChars;
  TKitCharSet FRangeSet;

  // Character classes behind \w, \d, \s, line breaks and word boundaries.
  TKitString FSpaceChars;
  TKitString FWordChars;
  TKitString FWordSeparators;
  TKitString FLineSeparators;
  TKitCharSet FWordCharsSet;
  TKitCharSet FWordSepsSet;
  TKitCharSet FLineSeparatorsSet;
  TKitCharSet FDigitsSet;
  TKitCharSet FSpaceSet;
  bool FLinePairedSeparatorAssigned = false;
  char16_t FLinePairedSeparatorHead = 0;
  char16_t FLinePairedSeparatorTail = 0;
  TKitInvertCaseFunction FInvertCase;
};

// A temporary engine over AInput: the pieces between the matches of AExpression.
void KitRegexSplit(const TKitString& AExpression, const TKitString& AInput, TKitStringList& APieces);
TKitString KitRegexReplace(const TKitString& AExpression, const TKitString& AInput, const TKitString& AReplacement,
                           bool AUseSubstitution);
// A backslash before every meta character (^ $ . [ ( ) | ? + * { \) and before ] and }.
TKitString KitRegexQuoteMeta(const TKitString& AText);

}  // namespace zv
