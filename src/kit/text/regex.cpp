// TKitRegExp: properties, errors, input, the Exec family, substitution, split, replace and
// the program dump. The compiler and the matcher are in regex_compile.cpp and
// regex_match.cpp.
#include "kit/text/regex.h"

#include <algorithm>

#include "kit/text/regex_internal.h"

namespace zv {

using namespace regex_detail;

namespace {

// Maps a modifier index to its mask bit: 1 i, 3 s, 4 g, 5 m, 6 x, 7 a, 8 c. Any other index, 0 and
// 2 included, gives 0, which GetModifier and SetModifier reject with error 1013.
int ModifierBit(int AIndex) {
  switch (AIndex) {
    case 1: return MaskModI;
    case 3: return MaskModS;
    case 4: return MaskModG;
    case 5: return MaskModM;
    case 6: return MaskModX;
    case 7: return MaskModA;
    case 8: return MaskModC;
    default: return 0;
  }
}

// Each byte becomes one UTF-16 unit on its own, so only ASCII text, such as the Format results
// below, comes out as the same characters.
TKitString Widen(const std::string& S) { return TKitString(S.begin(), S.end()); }

}  // namespace

TKitRegExp::TKitRegExp() : FBMSearch(256, nullptr, 255), FMustSearch(256, nullptr, 255) {
  FStartp.assign(kSubExpMax, -1);
  FEndp.assign(kSubExpMax, -1);
  FLoopCounters.assign(kLoopStackMax + 2, 0);
  FLoopIterStart.assign(kLoopStackMax + 2, -1);
  FSpaceChars = u" \t";
  FLineSeparators = u"\r\n";
  RebuildSets();
  ResetProgram();
  // Defaults: i off, s on, g on, m off, x off. Each SetModifier call also resets the program, so
  // nothing compiled survives construction.
  SetModifier(1, false);
  SetModifier(3, true);
  SetModifier(4, true);
  SetModifier(5, false);
  SetModifier(6, false);
  // The paired line separator starts as CR followed by LF, the same two characters that
  // FLineSeparators holds.
  FLinePairedSeparatorAssigned = true;
  FLinePairedSeparatorHead = u'\r';
  FLinePairedSeparatorTail = u'\n';
}

TKitRegExp::~TKitRegExp() = default;

// ---------------------------------------------------------------------------------------
// Errors.

std::string TKitRegExp::ErrorMsg(int AErrorID) const {
  // Ids up to 999 are compile errors, and Error appends a position to them. Ids from 1000 up are
  // run-time errors and get no position.
  switch (AErrorID) {
    case 0: return "No errors";
    case 100: return "TKitRegExpr(comp): Null Argument";
    case 101: return "TKitRegExpr(comp): Regexp Too Big";
    case 102: return "TKitRegExpr(comp): ParseReg Too Many ()";
    case 103: return "TKitRegExpr(comp): ParseReg Unmatched ()";
    case 104: return "TKitRegExpr(comp): ParseReg Unmatched () (case 2)";
    case 105: return "TKitRegExpr(comp): ParseReg Junk On End";
    case 106: return "TKitRegExpr(comp): *+ Operand Could Be Empty";
    case 107: return "TKitRegExpr(comp): Nested *?+";
    case 108: return "TKitRegExpr(comp): Bad Hex Digit";
    case 109: return "TKitRegExpr(comp): Invalid [] Range";
    case 110: return "TKitRegExpr(comp): Parse Atom Trailing \\";
    case 111: return "TKitRegExpr(comp): No Hex Code After \\x or \\u or \\U";
    case 112: return "TKitRegExpr(comp): Hex Code After \\x or \\u or \\U Is Too Big";
    case 113: return "TKitRegExpr(comp): Unmatched []";
    case 114: return "TKitRegExpr(comp): Internal Urp";
    case 115: return "TKitRegExpr(comp): ?+*{ Follows Nothing";
    case 116: return "TKitRegExpr(comp): Trailing \\";
    case 119: return "TKitRegExpr(comp): RarseAtom Internal Disaster";
    case 122: return "TKitRegExpr(comp): BRACES Argument Too Big";
    case 124: return "TKitRegExpr(comp): BRACE Min Param Greater then Max";
    case 125: return "TKitRegExpr(comp): Unclosed (?#Comment)";
    case 127: return "TKitRegExpr(comp): Urecognized Modifier";
    case 128:
      return "TKitRegExpr(comp): LinePairedSeparator must countain two different chars or no chars at all";
    case 129: return "TKitRegExpr(comp): BRACEs are not balansed";
    case 130: return "TKitRegExpr(comp): \\S, \\D, \\W are not supported in ranges operator ([...]) yet. Sorry.";
    case 131:
      return "TKitRegExpr(comp): Unicode categories and properties (\\p{Lu} etc) are not supported in ansi. Use "
             "Kit_UNICODE compilation flag";
    case 132: return "TKitRegExpr(comp): Bad format for Unicode category";
    case 133:
      return "TKitRegExpr(comp): Unicode char codes (\\uA0FF) are not supported in ansi. Use Kit_UNICODE "
             "compilation flag";
    case 134:
      return "TKitRegExpr.Substitute: Bad format for substitution subexpression name. Should be: $1, ${1}, $&, "
             "${&}.";
    case 135: return "TKitRegExpr: CodesResolver must be set in Codes-mode. (when ModifierC=true)";
    case 136:
      return "TKitRegExpr: Malformed int-code. Expected { code_name with spaces } or code_name (without spaces)";
    case 137: return "TKitRegExpr: Can't resolve this int code name to int code";
    case 138: return "TKitRegExpr: This construct requires int-codes mode (ModifierC=true)";
    case 139: return "TKitRegExpr: This construct does not work for int-codes mode (ModifierC=true)";
    case 140:
      return "TKitRegExpr: Int-codes mode is incompatible with current mode set. ModifierC compatible only with "
             "ModifierX, ModifierA, ModifierG.";
    case 141:
      return R"~(TKitRegExpr(comp): this construct ( "+?", "*?", "{min, max}" ) is not supported for lookahead group. Use (?= (subgroup){min,max} ) instead of (?= group ){min,max}.)~";
    case 1000: return "TKitRegExpr(exec): RegRepeat Called Inappropriately";
    case 1001: return "TKitRegExpr(exec): MatchPrim Memory Corruption";
    case 1002: return "TKitRegExpr(exec): MatchPrim Corrupted Pointers";
    case 1003: return "TKitRegExpr(exec): Not Assigned Expression Property";
    case 1004: return "TKitRegExpr(exec): Corrupted Program";
    case 1007: return "TKitRegExpr(exec): ExecNext Without Exec[Pos]";
    case 1008: return "TKitRegExpr(exec): GetInputString Without InputString";
    case 1011: return "TKitRegExpr(dump): Corrupted Opcode";
    case 1013: return "This modifier is unsupported";
    case 1014: return "TKitRegExpr(exec): Loop Stack Exceeded";
    case 1015: return "TKitRegExpr(exec): Loop Without LoopEntry !";
    case 1016: return "TKitRegExpr: This method does not work in int-codes mode (ModifierC=true)";
    case 2000: return "TKitRegExpr(misc): Bad p-code imported";
    case 2001: return "TKitRegExpr: Input source is not string. Can't get InputText.";
    case 2002: return "TKitRegExpr: InputText or InputSource hes not been set.";
    default: return "TKitRegExpr: Unknown error";
  }
}

void TKitRegExp::Error(int AErrorID, int APos) {
  // A position of -1 means "where the compiler stopped", so callers that know no better position
  // pass -1.
  if (APos == -1) APos = CompilerErrorPos();
  FLastError = AErrorID;
  std::string msg = ErrorMsg(AErrorID);
  // Only compile errors (id at most 999) get " (pos: N)". For example, error 109 at position 5
  // reads "...Invalid [] Range (pos: 5)".
  if (AErrorID <= 999) msg = Format("%s (pos: %d)", msg.c_str(), APos);
  throw EKitRegExprError(msg, AErrorID, APos);
}

void TKitRegExp::Fail(int AErrorID, int APos) {
  Error(AErrorID, APos);
  // An override of Error that returns still must not let the caller go on.
  throw EKitRegExprError(ErrorMsg(AErrorID), AErrorID, APos == -1 ? CompilerErrorPos() : APos);
}

// Reads and clears the last error id, so a second call answers 0 until another error is raised.
int TKitRegExp::LastError() {
  const int e = FLastError;
  FLastError = 0;
  return e;
}

// ---------------------------------------------------------------------------------------
// Program state and properties.

void TKitRegExp::RebuildSets() {
  // Each set is cleared and then refilled from the Unicode categories plus the current custom
  // string. This lets a changed string drop characters that the old string had added.
  FLineSeparatorsSet.Clear();
  FLineSeparatorsSet.IncludeCats({ukZl, ukZp});
  FLineSeparatorsSet.IncludeChars(FLineSeparators);
  FWordCharsSet.Clear();
  FWordCharsSet.IncludeCats({ukLl, ukLt, ukLu, ukNd, ukNl, ukNo, ukPc});
  FWordCharsSet.IncludeChars(FWordChars);
  FWordSepsSet.Clear();
  FWordSepsSet.IncludeChars(FWordSeparators);
  FDigitsSet.Clear();
  FDigitsSet.IncludeCats({ukNd, ukNl});
  FIgnoredChars.Clear();
  // The ignored characters are all Unicode separators (Zl, Zs, Zp) together with both the space
  // and the line-separator strings.
  FIgnoredChars.IncludeCats({ukZl, ukZs, ukZp});
  FIgnoredChars.IncludeChars(FSpaceChars);
  FIgnoredChars.IncludeChars(FLineSeparators);
  FSpaceSet.Clear();
  FSpaceSet.IncludeCat(ukZs);
  FSpaceSet.IncludeChars(FSpaceChars);
}

// Drops the compiled program and every cache that depends on it. That includes FTaken, so
// CanConsume recomputes its answers for the next program.
void TKitRegExp::ResetProgram() {
  FExprIsCompiled = false;
  ClearMatches();
  FNodes.clear();
  FProgrammFirst = FProgrammLast = -1;
  FSubexpCount = 0;
  FVariablesList.clear();
  FVarsOptsOk = false;
  FFirstCharSet.Clear();
  FFirstCharSetHasUnicode = false;
  FRegStart = -1;
  FRegAnch = false;
  FRegmustExact = -1;
  FTaken.fill(0);
  FReginput = FSavedReginput = FInputStart = FInputEnd = -1;
  FNeedMore = false;
  FRangeSet.Clear();
  FStack.clear();
  FLookStack.clear();
}

void TKitRegExp::ProgramReady() {
  // Modifiers changed after compilation make the program stale, because the program records the
  // modifiers it was built with in FProgModifiers. The program is then discarded and compiled
  // again.
  if (FExprIsCompiled && FModifiers != FProgModifiers) ResetProgram();
  if (!FExprIsCompiled) {
    if (FExpr.empty()) Fail(1003);
    CompileExpression();
  }
}

void TKitRegExp::SetExpression(const TKitString& AExpr) {
  // Setting the same expression again does nothing only while it is compiled. An empty expression
  // is stored but not compiled, so ProgramReady and Compile raise 1003 for it later.
  if (AExpr == FExpr && FExprIsCompiled) return;
  FExpr = AExpr;
  FExprIsCompiled = false;
  if (!FExpr.empty()) CompileExpression();
}

void TKitRegExp::Compile() {
  if (FExpr.empty()) Fail(1003);
  CompileExpression();
}

bool TKitRegExp::GetModifier(int AIndex) const {
  const int bit = ModifierBit(AIndex);
  // Error 1013 is raised through a const_cast because Fail records the error in the object.
  if (bit == 0) const_cast<TKitRegExp*>(this)->Fail(1013);
  return (FModifiers & bit) != 0;
}

void TKitRegExp::SetModifier(int AIndex, bool AValue) {
  const int bit = ModifierBit(AIndex);
  if (bit == 0) Fail(1013);
  // The program is reset before the compatibility checks, so a rejected change (error 140) still
  // leaves the program uncompiled.
  ResetProgram();
  const bool current = (FModifiers & bit) != 0;
  // Int-codes mode (c) can't coexist with i, s or m. Turning c on while any of them is set fails,
  // and so does changing i, s or m while c is on. Setting one of them to the value it already has
  // is allowed.
  if (bit == MaskModC && AValue && (FModifiers & (MaskModI | MaskModS | MaskModM))) Fail(140);
  if ((FModifiers & MaskModC) && (bit == MaskModI || bit == MaskModS || bit == MaskModM) && AValue != current)
    Fail(140);
  if (AValue) FModifiers |= bit;
  else FModifiers &= ~bit;
  ResetProgram();
}

TKitString TKitRegExp::ModifierStr() const {
  TKitString set, clear;
  const std::pair<char16_t, int> letters[] = {
      {u'i', MaskModI}, {u's', MaskModS}, {u'g', MaskModG}, {u'm', MaskModM}, {u'x', MaskModX}};
  for (auto [letter, bit] : letters) {
    // Set letters are inserted at the front, so they come out in reverse order. For example, with
    // s and g set the result is "gs-imx"; with all five set, "xmgsi-" loses its dash.
    if (FModifiers & bit) set.insert(set.begin(), letter);
    else clear += letter;
  }
  TKitString r = set + u"-" + clear;
  if (r.back() == u'-') r.pop_back();
  return r;
}

void TKitRegExp::SetModifierStr(const TKitString& AValue) {
  ResetProgram();
  // The letters are applied to a copy, so a failing string (1013) or a string that ends in a c
  // conflict (140) leaves FModifiers unchanged.
  int mods = FModifiers;
  if (!ApplyModifierLetters(AValue, mods, false)) Fail(1013);
  if ((mods & MaskModC) && (mods & (MaskModI | MaskModS | MaskModM))) Fail(140);
  FModifiers = mods;
  ResetProgram();
}

void TKitRegExp::SetInvertCaseFn(TKitInvertCaseFunction AFn) {
  // Both searchers get the same case function as the matcher, so prefix and must-string searches
  // fold case the same way matching does.
  FInvertCase = AFn;
  FBMSearch.SetInvertCase(AFn);
  FMustSearch.SetInvertCase(std::move(AFn));
  ResetProgram();
}

void TKitRegExp::SetSpaceChars(const TKitString& AValue) {
  // Each separator or character-class setter does nothing when the value is unchanged. Otherwise
  // it rebuilds the derived sets and forces a recompile.
  if (AValue == FSpaceChars) return;
  FSpaceChars = AValue;
  RebuildSets();
  ResetProgram();
}

void TKitRegExp::SetWordChars(const TKitString& AValue) {
  if (AValue == FWordChars) return;
  FWordChars = AValue;
  RebuildSets();
  ResetProgram();
}

void TKitRegExp::SetWordSeparators(const TKitString& AValue) {
  if (AValue == FWordSeparators) return;
  FWordSeparators = AValue;
  RebuildSets();
  ResetProgram();
}

void TKitRegExp::SetLineSeparators(const TKitString& AValue) {
  if (AValue == FLineSeparators) return;
  FLineSeparators = AValue;
  RebuildSets();
  ResetProgram();
}

TKitString TKitRegExp::LinePairedSeparator() const {
  // Answers an empty string when no pair is assigned, else the two characters head then tail.
  // SetLinePairedSeparator accepts the same form.
  if (!FLinePairedSeparatorAssigned) return {};
  return TKitString{FLinePairedSeparatorHead, FLinePairedSeparatorTail};
}

void TKitRegExp::SetLinePairedSeparator(const TKitString& AValue) {
  if (AValue.empty()) {
    if (!FLinePairedSeparatorAssigned) return;
    FLinePairedSeparatorAssigned = false;
    ResetProgram();
    return;
  }
  // A pair must be exactly two different characters. For example, "\r\n" is accepted, while "\n\n"
  // or "abc" raise 128.
  if (AValue.size() != 2 || AValue[0] == AValue[1]) Fail(128);
  if (FLinePairedSeparatorAssigned && FLinePairedSeparatorHead == AValue[0] && FLinePairedSeparatorTail == AValue[1])
    return;
  FLinePairedSeparatorAssigned = true;
  FLinePairedSeparatorHead = AValue[0];
  FLinePairedSeparatorTail = AValue[1];
  ResetProgram();
}

TKitSetOfByte TKitRegExp::GetFirstCharSetAnsi(bool& AHasUnicode) {
  // The first-character set is only known after compilation and match preparation, so both run
  // first.
  ProgramReady();
  PrepareMatch();
  AHasUnicode = FFirstCharSetHasUnicode;
  return FFirstCharSet;
}

bool TKitRegExp::HasVariables() {
  // With no expression this answers false without raising 1003.
  if (!FExpr.empty()) ProgramReady();
  return !FVariablesList.empty();
}

// Whether ANode takes ACode as one of the codes of the input it matches.
bool TKitRegExp::NodeTakes(const TKitRegexNode& ANode, int32_t ACode) const {
  // A node that matches a variable's exact text is treated as taking any code, because the text is
  // not known from the program.
  if (ANode.ExactVarId >= 0) return true;
  switch (ANode.Op) {
    case reEND: case reBOL: case reEOL: case reBOLML: case reEOLML: case reBOUND: case reNOTBOUND:
    case reBRANCH: case reBACK: case reNOTHING: case reCOMMENT: case reLOOKAHEAD:
    case reSTAR: case rePLUS: case reBRACES: case reSTARNG: case rePLUSNG: case reBRACESNG:
    case reLOOPENTRY: case reLOOP: case reLOOPNG:
    // A back-reference repeats codes that other nodes took.
    case reBSUBEXP:
      // These opcodes are assertions, control-flow or loop nodes that consume no input themselves,
      // so they never count as taking the code.
      return false;
    case reANY: return true;
    case reANYML: return !FLineSeparatorsSet.Contains(ACode);
    case reEXACTLY:
    case reEXACTLYCI: {
      const bool ci = ANode.Op == reEXACTLYCI;
      for (size_t i = 0; i < ANode.ExactStr.size(); ++i) {
        if (ACode == ANode.ExactStr[i]) return true;
        // For case-insensitive text, the stored inverted-case string is used where it covers the
        // position. Otherwise the character's inverted case is computed.
        if (ci && ACode == (i < ANode.ExactStrInvC.size() ? ANode.ExactStrInvC[i] : InvertCode(ANode.ExactStr[i])))
          return true;
      }
      return false;
    }
    case reANYDIGIT: return FDigitsSet.Contains(ACode);
    case reNOTDIGIT: return !FDigitsSet.Contains(ACode);
    case reANYOFTINYSET:
      return ACode == ANode.TinySet[0] || ACode == ANode.TinySet[1] || ACode == ANode.TinySet[2];
    case reANYBUTTINYSET:
      return ACode != ANode.TinySet[0] && ACode != ANode.TinySet[1] && ACode != ANode.TinySet[2];
    // A full set without a hash is treated as taking every code.
    case reANYOFFULLSET: return !ANode.SetHash || ANode.SetHash->Contains(ACode);
    default:
      // Group open and close markers take nothing. Every other opcode, ANYOF and ANYBUT included,
      // answers true, so the test errs toward "may consume".
      return !(ANode.Op >= reOPEN && ANode.Op < reCLOSE + kSubExpMax);
  }
}

// Answers whether any node of the compiled program could match the code. False therefore means the
// code can't be part of any match.
bool TKitRegExp::CanConsume(int32_t ACode) {
  ProgramReady();
  // An anchored program does not search, and int codes come from elsewhere: no promise.
  if (FProgModifiers & (MaskModA | MaskModC)) return true;
  // Known once per code below 256 for the program (1 taken, 2 not).
  int8_t* known = static_cast<uint32_t>(ACode) < FTaken.size() ? &FTaken[static_cast<size_t>(ACode)] : nullptr;
  if (known && *known) return *known == 1;
  bool taken = false;
  for (const TKitRegexNode& n : FNodes)
    if (NodeTakes(n, ACode)) {
      taken = true;
      break;
    }
  if (known) *known = taken ? 1 : 2;
  return taken;
}

void TKitRegExp::InvalidateVariables() {
  // Only a program with variables has anything to invalidate, so this keeps the optimised state of
  // programs without variables.
  if (!FVariablesList.empty()) FVarsOptsOk = false;
}

bool TKitRegExp::GetVarByID(int AId, int& AStart, int& ACount) const {
  if (AId < 0 || AId > MaxVariableId()) return false;
  const int s = FStartp[static_cast<size_t>(AId)], e = FEndp[static_cast<size_t>(AId)];
  // A variable counts as set only when its start is not negative and its end is not before its
  // start. In every other case the output arguments are left untouched.
  if (s < 0 || e < s) return false;
  AStart = s;
  ACount = e - s;
  return true;
}

// ---------------------------------------------------------------------------------------
// Input and matching.

TKitString TKitRegExp::InputText() const {
  if (!FInput) return {};
  // Only a string source can give its text back. Any other source raises 2001, and no source at
  // all gives an empty string.
  auto* s = dynamic_cast<TKitRegexStringSource*>(FInput);
  if (!s) const_cast<TKitRegExp*>(this)->Fail(2001);
  return s->Str();
}

void TKitRegExp::SetInputText(const TKitString& AText) {
  // The regex owns a source made from the text, and FInput points at it. Setting a new text
  // replaces and frees the previous owned source.
  FOwnedInput = std::make_unique<TKitRegexStringSource>(AText);
  FInput = FOwnedInput.get();
}

void TKitRegExp::SetInputSource(TKitRegexSource* ASource) {
  // The early return keeps an owned source alive when it is handed back in. A different source
  // frees the owned one, and the caller keeps ownership of ASource.
  if (ASource == FInput) return;
  FOwnedInput.reset();
  FInput = ASource;
}

const TKitString& TKitRegExp::StringInput() {
  // Methods that need the input as a string refuse int-codes mode (1016), a missing input (2002)
  // and non-string sources (2001).
  if (FModifiers & MaskModC) Fail(1016);
  if (!FInput) Fail(2002);
  auto* s = dynamic_cast<TKitRegexStringSource*>(FInput);
  if (!s) Fail(2001);
  return s->Str();
}

bool TKitRegExp::Exec() {
  if (!FInput) Fail(2002);
  // Searches from the source's base index; a count of -1 is passed for the length.
  return ExecFrom(FInput->BaseIndex, -1);
}

bool TKitRegExp::Exec(int AOffset) { return Exec(AOffset, -1); }

bool TKitRegExp::Exec(int AOffset, int ACount) {
  if (!FInput) Fail(2002);
  return ExecFrom(AOffset, ACount);
}

bool TKitRegExp::ExecStartingBy(int AOffset, int ACount, int ALastStart, int AEndBy) {
  if (!FInput) Fail(2002);
  return ExecFrom(AOffset, ACount, ALastStart, AEndBy);
}

bool TKitRegExp::Exec(int AOffset, int ACount, bool& ANeedMoreSource) {
  const bool r = Exec(AOffset, ACount);
  // FNeedMore is read after the search, so it describes this Exec call only.
  ANeedMoreSource = FNeedMore;
  return r;
}

bool TKitRegExp::ExecNext() {
  // ExecNext needs a current match (group 0 set) from an earlier Exec, else it raises 1007.
  if (!FInput || FStartp[0] < 0 || FEndp[0] < 0) Fail(1007);
  int offset = FEndp[0];
  // After an empty match the next search starts one position further on. Without this step, an
  // empty match such as that of "x*" would be found again at the same place forever.
  if (FStartp[0] == FEndp[0]) ++offset;
  const int end = FInputEnd;
  if (offset > end) {
    FNeedMore = false;
    ClearMatches();
    return false;
  }
  return ExecFrom(offset, end - offset);
}

int TKitRegExp::GetMatchPos(int Idx) const {
  // Only groups below FSubexpCount are reported; group 0 is the whole match. An unset group
  // answers -1, and so does a group with an end before its start.
  if (Idx < 0 || Idx >= FSubexpCount) return -1;
  const int s = FStartp[static_cast<size_t>(Idx)], e = FEndp[static_cast<size_t>(Idx)];
  return s >= 0 && e >= s ? s : -1;
}

int TKitRegExp::GetMatchLen(int Idx) const {
  if (GetMatchPos(Idx) < 0) return -1;
  return FEndp[static_cast<size_t>(Idx)] - FStartp[static_cast<size_t>(Idx)];
}

TKitString TKitRegExp::GetMatch(int Idx) {
  if (FModifiers & MaskModC) Fail(139);
  const int s = GetMatchPos(Idx);
  if (s < 0 || !FInput) return {};
  TKitString r;
  const int len = GetMatchLen(Idx);
  r.reserve(static_cast<size_t>(len));
  // The text is rebuilt unit by unit from the source's codes, so each code is narrowed to one
  // UTF-16 unit.
  for (int i = 0; i < len; ++i) r += static_cast<char16_t>(FInput->GetCode(s + i));
  return r;
}

// Appends start and end for groups 1..FSubexpCount-1 (group 0 is left out). This is the same
// layout SetMatch reads back.
void TKitRegExp::AppendGroups(std::vector<int>& AGroups) const {
  for (size_t i = 1; i < static_cast<size_t>(FSubexpCount); ++i) {
    AGroups.push_back(FStartp[i]);
    AGroups.push_back(FEndp[i]);
  }
}

// AGroups must hold 2*(FSubexpCount-1) values, start then end for each group from 1, as
// AppendGroups wrote them.
void TKitRegExp::SetMatch(int AStart, int ALength, const int* AGroups) {
  FStartp[0] = AStart;
  FEndp[0] = AStart + ALength;
  for (size_t i = 1; i < static_cast<size_t>(FSubexpCount); ++i, AGroups += 2) {
    FStartp[i] = AGroups[0];
    FEndp[i] = AGroups[1];
  }
}

int TKitRegExp::MatchCount() const {
  int n = 0;
  // Counts set groups from 1 on. The whole match (group 0) is not counted.
  for (int i = 1; i < FSubexpCount; ++i)
    if (FStartp[static_cast<size_t>(i)] >= 0 && FEndp[static_cast<size_t>(i)] >= 0) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Substitution, split and replace.

TKitString TKitRegExp::Substitute(const TKitString& ATemplate) {
  ProgramReady();
  if (FModifiers & MaskModC) Fail(1016);
  TKitString result;
  if (ATemplate.empty()) return result;
  // Template positions are 1-based: p runs from 1 to size, and at(p) reads ATemplate[p-1]. Reading
  // past the end gives a NUL instead of going out of bounds.
  const int end = static_cast<int>(ATemplate.size()) + 1;
  auto at = [&](int p) { return p < end ? ATemplate[static_cast<size_t>(p - 1)] : u'\0'; };
  int i = 1;
  while (i < end) {
    const char16_t c = at(i);
    // "$&" or "${&}" insert the whole match, "$N" or "${N}" insert group N, and a '$' before
    // anything else is copied as is. For example, "$1x" inserts group 1 and then copies 'x'.
    if (c == u'$') {
      int j = i + 1;
      const bool brace = j < end && at(j) == u'{';
      if (brace) ++j;
      int group = -1;
      if (j < end && at(j) == u'&') {
        group = 0;
        ++j;
      } else if (j < end && at(j) >= u'0' && at(j) <= u'9') {
        int64_t n = 0;
        while (j < end && at(j) >= u'0' && at(j) <= u'9') {
          // The value is capped at 1e9 so a long digit run can't overflow. A group that large,
          // like any group at or above FSubexpCount, inserts nothing.
          n = std::min<int64_t>(n * 10 + (at(j) - u'0'), 1'000'000'000);
          ++j;
        }
        group = static_cast<int>(n);
      } else if (brace) {
        // After "${" only '&' or digits may follow, and the closing brace is then required.
        // Anything else raises 134 at the position found.
        Fail(134, j);
      } else {
        result += c;
        ++i;
        continue;
      }
      if (brace) {
        if (j < end && at(j) == u'}') ++j;
        else Fail(134, j);
      }
      const int s = GetMatchPos(group);
      // A group that did not take part in the match contributes nothing and raises no error.
      if (s >= 0 && FInput)
        for (int k = 0, len = GetMatchLen(group); k < len; ++k) result += static_cast<char16_t>(FInput->GetCode(s + k));
      i = j;
      continue;
    }
    if (c == u'\\' && i + 1 < end) {
      // i now points at the character after the backslash, and ParseCharEscape reads the escape
      // from there. A backslash as the last character is copied literally by the code below.
      ++i;
      result += static_cast<char16_t>(ParseCharEscape(ATemplate, i, end));
      continue;
    }
    result += c;
    ++i;
  }
  return result;
}

void TKitRegExp::Split(TKitStringList& APieces) {
  const TKitString text = StringInput();
  // from is 1-based like match positions. For example, "a,b" split on "," gives the piece "a"
  // (from 1, match at 2), then from is 3 and the tail is "b".
  int from = 1;
  bool found = Exec();
  while (found) {
    const int pos = GetMatchPos(0);
    APieces.push_back(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(pos - from)));
    from = pos + GetMatchLen(0);
    found = ExecNext();
  }
  // A tail is added only when text remains after the last match. For example, "a," split on ","
  // gives just "a", with no trailing empty piece.
  if (from <= static_cast<int>(text.size())) APieces.push_back(text.substr(static_cast<size_t>(from - 1)));
}

TKitString TKitRegExp::Replace(const TKitString& AReplaceStr, bool AUseSubstitution) {
  // AUseSubstitution chooses between expanding "$N" references against each match and inserting
  // the string literally.
  return ReplaceEx([&](TKitRegExp& ARegExpr) {
    return AUseSubstitution ? ARegExpr.Substitute(AReplaceStr) : AReplaceStr;
  });
}

TKitString TKitRegExp::ReplaceEx(const TKitRegExprReplaceFunction& AReplaceFunc) {
  const TKitString text = StringInput();
  TKitString result;
  int from = 1;
  bool found = Exec();
  while (found) {
    const int pos = GetMatchPos(0);
    // The text between the previous match end and this match is copied unchanged, then the
    // callback's text stands in for the match. The callback may read the groups from this object.
    result.append(text, static_cast<size_t>(from - 1), static_cast<size_t>(pos - from));
    result += AReplaceFunc(*this);
    from = pos + GetMatchLen(0);
    found = ExecNext();
  }
  // The text after the last match is copied once the loop ends. Input without any match comes back
  // unchanged.
  if (from <= static_cast<int>(text.size())) result.append(text, static_cast<size_t>(from - 1));
  return result;
}

void KitRegexSplit(const TKitString& AExpression, const TKitString& AInput, TKitStringList& APieces) {
  APieces.clear();
  TKitRegExp r;
  r.SetExpression(AExpression);
  r.SetInputText(AInput);
  r.Split(APieces);
}

TKitString KitRegexReplace(const TKitString& AExpression, const TKitString& AInput, const TKitString& AReplacement,
                           bool AUseSubstitution) {
  TKitRegExp r;
  r.SetExpression(AExpression);
  r.SetInputText(AInput);
  return r.Replace(AReplacement, AUseSubstitution);
}

TKitString KitRegexQuoteMeta(const TKitString& AText) {
  // Each of these metacharacters gets a backslash before it. For example, "a.b" becomes "a\.b".
  static constexpr std::u16string_view kQuoted = u"^$.[()|?+*{\\]}";
  TKitString r;
  r.reserve(AText.size());
  for (char16_t c : AText) {
    if (kQuoted.find(c) != std::u16string_view::npos) r += u'\\';
    r += c;
  }
  return r;
}

// ---------------------------------------------------------------------------------------
// Dump.

namespace {

const char* OpName(int AOp) {
  switch (AOp) {
    case reEND: return "END";
    case reBOL: return "BOL";
    case reEOL: return "EOL";
    case reANY: return "ANY";
    case reANYOF: return "ANYOF";
    case reANYBUT: return "ANYBUT";
    case reBRANCH: return "BRANCH";
    case reBACK: return "BACK";
    case reEXACTLY: return "EXACTLY";
    case reNOTHING: return "NOTHING";
    case reSTAR: return "STAR";
    case rePLUS: return "PLUS";
    case reANYDIGIT: return "ANYDIGIT";
    case reNOTDIGIT: return "NOTDIGIT";
    case reBRACES: return "BRACES";
    case reCOMMENT: return "COMMENT";
    case reEXACTLYCI: return "EXACTLY/CI";
    case reANYOFCI: return "ANYOFCI";
    case reANYBUTCI: return "ANYBUTCI";
    case reLOOPENTRY: return "LOOPENTRY";
    case reLOOP: return "LOOP";
    case reANYOFTINYSET: return "ANYOFTINYSET";
    case reANYBUTTINYSET: return "ANYBUTTINYSET";
    case reANYOFFULLSET: return "ANYOFFULLSET";
    case reBSUBEXP: return "BSUBEXP";
    case reBSUBEXPCI: return "BSUBEXP/CI";
    case reSTARNG: return "STARNG";
    case rePLUSNG: return "PLUSNG";
    case reBRACESNG: return "BRACESNG";
    case reLOOPNG: return "LOOPNG";
    case reBOLML: return "BOLML";
    case reEOLML: return "EOLML";
    case reANYML: return "ANYML";
    case reBOUND: return "BOUND";
    case reNOTBOUND: return "NOTBOUND";
    case reLOOKAHEAD: return "LOOKAHEAD";
    default: return nullptr;
  }
}

void AppendCode(TKitString& AOut, int32_t ACode) {
  // Codes that fit one UTF-16 unit are shown as the character itself. Negative or larger codes are
  // shown as "#N".
  if (ACode >= 0 && ACode <= 0xFFFF) AOut += static_cast<char16_t>(ACode);
  else AOut += Widen(Format("#%d", ACode));
}

}  // namespace

TKitString TKitRegExp::Dump() {
  ProgramReady();
  PrepareMatch();
  std::vector<int> index(FNodes.size(), 0);
  int count = 0;
  // Numbers the nodes in program order along the NextNode chain. Next links and loop targets then
  // print as those numbers, not as storage slots.
  for (int s = FProgrammFirst; s >= 0; s = FNodes[static_cast<size_t>(s)].NextNode) index[static_cast<size_t>(s)] = count++;
  TKitString out;
  auto nodeLine = [&](int s) {
    const TKitRegexNode& n = FNodes[static_cast<size_t>(s)];
    std::string name;
    if (n.Op >= reOPEN && n.Op < reOPEN + kSubExpMax) name = Format("OPEN[%d]", n.Op - reOPEN);
    else if (n.Op >= reCLOSE && n.Op < reCLOSE + kSubExpMax) name = Format("CLOSE[%d]", n.Op - reCLOSE);
    else if (const char* nm = OpName(n.Op)) name = nm;
    else Fail(1011);
    TKitString line = Widen(Format("%2d%s", index[static_cast<size_t>(s)], (":" + name).c_str()));
    // A node with no next node prints "(0)".
    line += n.NextOp >= 0 ? Widen(Format(" (%d) ", index[static_cast<size_t>(n.NextOp)])) : Widen(" (0) ");
    switch (n.Op) {
      case reEXACTLY:
      case reEXACTLYCI:
        for (int32_t c : n.ExactStr) AppendCode(line, c);
        break;
      case reBRACES:
      case reBRACESNG:
        line += Widen(Format("{%d,%d}", n.MinBrace, n.MaxBrace));
        break;
      case reLOOP:
      case reLOOPNG:
        line += Widen(Format(" -> (%d) {%d,%d}", n.LoopTo >= 0 ? index[static_cast<size_t>(n.LoopTo)] : 0, n.MinBrace,
                             n.MaxBrace));
        break;
      case reANYOFTINYSET:
      case reANYBUTTINYSET:
        for (int32_t c : n.TinySet) AppendCode(line, c);
        break;
      case reANYOFFULLSET:
        for (int c = 0; c < 256; ++c) {
          if (!n.SetHash->AnsiSet.Contains(c)) continue;
          // Set members from 0..255 are printed as characters only when printable (32..126 or 160
          // and up). Control codes are printed as "#N".
          if ((c >= 32 && c < 127) || c >= 160) line += static_cast<char16_t>(c);
          else line += Widen(Format("#%d", c));
        }
        break;
      case reBSUBEXP:
      case reBSUBEXPCI:
        line += Widen(Format(" \\%d", n.BackRef));
        break;
      default:
        break;
    }
    return line;
  };
  for (int s = FProgrammFirst; s >= 0; s = FNodes[static_cast<size_t>(s)].NextNode) out += nodeLine(s) + u"\r\n";
  // After the nodes come the start node, the anchored flag and the text every match must contain,
  // where these are known.
  if (FRegStart >= 0) out += u"\r\nstart " + nodeLine(FRegStart);
  if (FRegAnch) out += u"anchored ";
  if (FRegmustExact >= 0) {
    out += u"\r\nmust have ";
    for (int32_t c : FNodes[static_cast<size_t>(FRegmustExact)].ExactStr) AppendCode(out, c);
  }
  out += u"\r\n";
  return out;
}

}  // namespace zv
