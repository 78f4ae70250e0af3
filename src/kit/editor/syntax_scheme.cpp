/*
 * Loads syntax-highlighting schemes from XML documents and turns them into rule objects with
 * compiled regular expressions, along with the matching code those rules run while a line is
 * parsed. LoadSchemeDoc drives loading: it reads the color document into the token table, reads
 * the root syntax document, then resolves the root scheme. Resolving follows inherit and
 * innerScheme references and reads other documents on demand, one time each. The model keeps
 * current document, scheme, rule and block fields that every error message reports, so readers set
 * and restore them around nested reads. Each resolved scheme gets per-first-character rule chains,
 * ordered by descending priority, that the parser looks up by the next character or token code.
 */
#include "kit/editor/syntax_scheme.h"

#include <algorithm>
#include <climits>

#include "kit/text/strings.h"
#include "kit/text/sys_info.h"
#include "kit/text/unicode.h"

namespace zv {

namespace {

// The child elements of that name, held while the caller walks them.
std::vector<IKitXmlNode> Children(const IKitXmlNode& ANode, const TKitString& AName) {
  const IKitXmlNodeList list = ANode->SelectNodes(AName);
  // The vector holds its own copies of the node handles, so the caller can walk them after the
  // list object is gone.
  return {list->begin(), list->end()};
}

// Widens the decimal text of N one character at a time, e.g. 12 becomes u"12". Used to build
// attribute names such as token3 or inherit1.
TKitString Num(int N) {
  const std::string s = std::to_string(N);
  return TKitString(s.begin(), s.end());
}

// The file of a scheme name in a folder.
TKitString SchemeFile(const TKitString& ADir, const TKitString& AName) {
  TKitString path = ADir;
  // A separator is added only when the folder is non-empty and does not already end in one. For
  // example, "dir" and " c " give "dir/c.xml", and an empty folder gives "c.xml".
  if (!path.empty() && path.back() != u'/' && path.back() != u'\\') path += u'/';
  return path + KitTrim(AName) + u".xml";
}

// The text before the first dot (the whole text when it has none).
TKitString DocPart(const TKitString& AName) { return AName.substr(0, AName.find(u'.')); }

template <class E>
[[noreturn]] void RaiseLoadError(const char* AWhat, const std::exception& AError) {
  // Errors from the library's own Exception hierarchy report their class name; any other
  // std::exception is reported as "Exception". Being noreturn lets callers use the document after
  // the catch without a fallback.
  const auto* ours = dynamic_cast<const Exception*>(&AError);
  throw E(Format("Error %s on loading %s scheme contents. Original message: %s", ours ? ours->ClassName() : "Exception",
                 AWhat, AError.what()));
}

}  // namespace

// A regex error raised while matching becomes a plain miss with no request for more input, so a
// bad pattern never aborts a parse.
bool KitSchemeExec(TKitRegExp& ARegex, int AOffset, int ACount, bool& ANeedMore) {
  try {
    return ARegex.Exec(AOffset, ACount, ANeedMore);
  } catch (const EKitRegExprError&) {
    ANeedMore = false;
    return false;
  }
}

// ---- Match record and sources ---------------------------------------------------------------

void TMatchRec::Clear() {
  // Count 0 means no group matched; InnerStart -1 marks that there is no inner content.
  Count = 0;
  InnerStart = -1;
  InnerCount = 0;
}

void TMatchRec::SetEmpty(int APos) {
  // Records a single zero-length group 0 at APos.
  Count = 1;
  Starts[0] = Ends[0] = APos;
  InnerStart = -1;
  InnerCount = 0;
}

void TCharsRegexSource::Bind(const char16_t* AChars, int AStart, int ACount) {
  FChars = AChars;
  // The first character of AChars stands for absolute index AStart, and FIdxEnd is exclusive.
  BaseIndex = FIdxStart = AStart;
  Count = ACount;
  FIdxEnd = AStart + ACount;
  // The buffer is reset only after the new bounds are set.
  ResetBuffer();
}

void TCharsRegexSource::FillBuffer() {
  // Absolute indexes are mapped back to AChars by subtracting BaseIndex. For example, with
  // BaseIndex 100, buffer positions 104..107 read AChars[4..7].
  for (int i = FBufferStart; i < FBufferEnd; ++i)
    FBuffer[static_cast<size_t>(i - FBufferStart)] = FChars[i - BaseIndex];
}

void TSynRegexSource::Bind(const int32_t* ACodes, int ACount) {
  FCodes = ACodes;
  // Code input is indexed from zero, so the base and start are 0 and the end equals the count.
  BaseIndex = FIdxStart = 0;
  Count = FIdxEnd = ACount;
  ResetBuffer();
}

// Indexes already start at zero, so the codes are copied straight across with no offset.
void TSynRegexSource::FillBuffer() { std::copy(FCodes + FBufferStart, FCodes + FBufferEnd, FBuffer.begin()); }

// ---- Rules ----------------------------------------------------------------------------------

void TRule::FillMatch(TKitRegExp& ARegex, const TRuleTokens& ATokens, TMatchRec& AMatch) const {
  // The group count is capped at KitMaxSubExp so writes stay inside the Starts and Ends arrays.
  const int n = std::min(ARegex.CompiledSubExpCount(), KitMaxSubExp);
  AMatch.Count = n;
  for (int g = 0; g < n; ++g) {
    const int pos = ARegex.GetMatchPos(g);
    // Group 0 is kept whenever it matched. Other groups are kept only when this side of the rule
    // has a token for them, and an unmatched group (pos < 0) is always blanked.
    if ((g > 0 && (static_cast<size_t>(g) >= ATokens.size() || !ATokens[static_cast<size_t>(g)])) || pos < 0) {
      AMatch.Starts[g] = AMatch.Ends[g] = -1;
    } else {
      AMatch.Starts[g] = pos;
      AMatch.Ends[g] = pos + ARegex.GetMatchLen(g);
    }
  }
  // A group inside an earlier group gives way to it.
  for (int g = n - 1; g >= 2; --g)
    for (int i = g - 1; i >= 1; --i)
      if (AMatch.Ends[g] >= 0 && AMatch.Ends[i] >= AMatch.Ends[g]) {
        // For example, if group 1 spans 3..10 and group 2 spans 5..8, then Ends[1] = 10 >= 8, so
        // group 2 is blanked and its text is left to group 1's token. Only ends are compared, so a
        // later group ending no later than an earlier one is also dropped.
        AMatch.Starts[g] = AMatch.Ends[g] = -1;
        break;
      }
  // Inner content comes from the regex's own positions, not the filtered ones, so the inner group
  // needs no token.
  AMatch.InnerStart = -1;
  AMatch.InnerCount = 0;
  if (FInnerContentGroup >= 0 && FInnerContentGroup < n) {
    const int pos = ARegex.GetMatchPos(FInnerContentGroup);
    if (pos >= 0) {
      AMatch.InnerStart = pos;
      AMatch.InnerCount = ARegex.GetMatchLen(FInnerContentGroup);
    }
  }
}

bool TRegexRule::Match(int AStart, int ACount, TMatchRec& AMatch, int AParserState) {
  // A line-bound rule is tried only when the parser state has the first-try flag. On any false
  // return AMatch is left untouched.
  if (!StartRegex || (LineBound && !(AParserState & KitParserStateFirstTry))) return false;
  if (!KitSchemeExec(*StartRegex, AStart, ACount)) return false;
  FillMatch(*StartRegex, Tokens[0], AMatch);
  return true;
}

bool TRegexRule::MatchEnd(int AStart, int ACount, TMatchRec& AMatch, int AParserState) {
  if (!EndRegex || (LineBound && !(AParserState & KitParserStateFirstTry))) return false;
  const TSchemeModel& model = *FScheme->FParser;
  // LineChars is indexed from the line start, so the absolute position is turned into an offset
  // into it.
  const int offset = AStart - model.LineStart();
  const TCharsRegexSource& src = const_cast<TSchemeModel&>(model).CharsInput();
  // The first-character test runs only for positions inside the bound character window. At or past
  // its end there is no character to test, and the regex alone decides, for example for a pattern
  // that can match an empty tail.
  if (AStart < src.BaseIndex + src.Count && !EndCanStartWith(model.LineChars()[offset])) return false;
  if (!KitSchemeExec(*EndRegex, AStart, ACount)) return false;
  FillMatch(*EndRegex, Tokens[1], AMatch);
  return true;
}

bool TRegexRule::NeedVariables() {
  // FNeedVars is -1 until first asked, then caches 0 or 1. A rule without an end regex never needs
  // variables.
  if (FNeedVars < 0) FNeedVars = EndRegex && EndRegex->HasVariables() ? 1 : 0;
  return FNeedVars == 1;
}

void TRegexRule::BindVariables(const std::vector<TKitSegment>* AVars) {
  // The parser binds a level's captures before every position it tries; preparing the end
  // pattern again each time took half the parse of a line inside such a level. Within one
  // line the same captures name the same text, so the pattern stays as it was prepared.
  const auto same = [](const TKitSegment& a, const TKitSegment& b) {
    return a.Start == b.Start && a.Count == b.Count && a.Source == b.Source;
  };
  // LineBinds changes between lines, so equal captures on a new line still force a rebind.
  const int64_t line = FScheme->FParser->LineBinds();
  // Skipping needs all three to hold: the same vector object, the same line, and equal segment
  // contents. Contents are compared because the caller may refill the same vector in place.
  if (AVars && AVars == FVars && line == FBoundLine &&
      std::equal(AVars->begin(), AVars->end(), FBoundVars.begin(), FBoundVars.end(), same))
    return;
  FVars = AVars;
  FBoundLine = line;
  // A copy is kept so that the next call has something to compare against.
  if (AVars) FBoundVars = *AVars;
  else FBoundVars.clear();
  if (!EndRegex) return;
  // After the variables are invalidated, the first-character set is taken again, because it can
  // change with the bound text.
  EndRegex->InvalidateVariables();
  EndAcceptedAnsiChars = EndRegex->GetFirstCharSetAnsi(EndAcceptUnicodeChars);
}

// CompiledSubExpCount includes group 0, so a count of 3 gives ids 0..2. Without a start regex the
// result is -1.
int TRegexRule::MaxVarId() { return StartRegex ? StartRegex->CompiledSubExpCount() - 1 : -1; }

bool TRegexRule::GetVariable(int AId, int& AStart, int& ACount) {
  if (!StartRegex) return false;
  // Reads the start regex's last match, so the values mean something only after Match succeeded on
  // it.
  AStart = StartRegex->GetMatchPos(AId);
  ACount = StartRegex->GetMatchLen(AId);
  return AStart >= 0;
}

bool TKeywordsRule::Match(int AStart, int ACount, TMatchRec& AMatch, int /*AParserState*/) {
  // The regex only finds the word span. Whether the word is a keyword is decided by a map lookup,
  // not by the pattern.
  if (!KitSchemeExec(*Regex, AStart, ACount)) return false;
  const int len = Regex->GetMatchLen(0);
  const TSchemeModel& model = *FScheme->FParser;
  // The word is looked up directly in the line's characters, offset from the line start.
  const bool keyword = FScheme->Keywords.GetKeyword(model.LineChars() + (AStart - model.LineStart()), len) != nullptr;
  AMatch.Count = 3;
  AMatch.Starts[0] = AStart;
  AMatch.Ends[0] = AStart + len;
  AMatch.Starts[1] = AMatch.Ends[1] = AMatch.Starts[2] = AMatch.Ends[2] = -1;
  // Group 1 gets the keyword token and group 2 the id token, matching the token list built in
  // ReadKeywordsRule. For example, "while" at 40 in the keyword list gives Starts[1]=40 and
  // Ends[1]=45, with group 2 blanked.
  const int g = keyword ? 1 : 2;
  AMatch.Starts[g] = AStart;
  AMatch.Ends[g] = AStart + len;
  AMatch.InnerStart = -1;
  AMatch.InnerCount = 0;
  return true;
}

bool TSyntaxBlock::EndNeedsVariables() {
  // No null check is made: ReadSyntaxBlock always builds an end regex or fails.
  if (FNeedVars < 0) FNeedVars = EndRegex->HasVariables() ? 1 : 0;
  return FNeedVars == 1;
}

void TSyntaxBlock::BindVariables(const std::vector<TKitIntArray>* AVars) {
  // Unlike TRegexRule::BindVariables, there is no cache here: each call invalidates and
  // re-prepares the end pattern.
  FVars = AVars;
  EndRegex->InvalidateVariables();
  EndAcceptedAnsiChars = EndRegex->GetFirstCharSetAnsi(EndAcceptUnicodeChars);
}

// ---- Rule tables ----------------------------------------------------------------------------

void TRulesHash::Insert(TRuleChain& AChain, const TRuleRef& ARef) {
  // A rule already in the chain, identified by its base, is not added twice.
  for (const TRuleRef& r : AChain)
    if (r.Base == ARef.Base) return;
  auto it = AChain.begin();
  while (it != AChain.end() && it->Base->Priority >= ARef.Base->Priority) ++it;
  AChain.insert(it, ARef);
}

void TRulesHash::AddRule(TRuleBase* ARuleBase, TRule* ARule, TSyntaxBlock* ASynBlock) {
  const TRuleRef ref{ARuleBase, ARule, ASynBlock};
  // A rule goes into each of the 256 ANSI buckets its first-character set allows. Rules that can
  // start with a wider character also go into one shared Unicode list.
  for (int c = 0; c < 256; ++c)
    if (ARuleBase->AcceptedAnsiChars.Contains(c)) Insert(FAnsiHash[c], ref);
  if (ARuleBase->AcceptUnicodeChars) Insert(FUnicodeRules, ref);
  ++Count;
}

const TRuleChain& TScheme::GetBlockChain(int32_t ACode) {
  // Codes below 256 use the hash directly. The unsigned cast sends negative codes down the cached
  // path too.
  if (static_cast<uint32_t>(ACode) < 256) return SynBlocksHash.GetRuleChain(ACode);
  const auto found = FBlockChains.find(ACode);
  if (found != FBlockChains.end()) return found->second;
  // A pattern that neither matches nor asks for more codes on this one code alone cannot
  // begin at it, whatever follows.
  TRuleChain chain;
  // The probe input holds just this one code.
  TSynRegexSource probe;
  const int32_t code = ACode;
  probe.Bind(&code, 1);
  for (const TRuleRef& r : SynBlocksHash.GetRuleChain(ACode)) {
    TKitRegExp& re = *r.SynBlock->StartRegex;
    bool keep = true;
    re.SetInputSource(&probe);
    bool more = false;
    // A block is kept if its start pattern matches the lone code or asks for more input. Only
    // patterns that fail outright on it are dropped.
    keep = KitSchemeExec(re, 0, 1, more) || more;
    // The start regex is pointed back at the parser's syntax input. Without this it would keep
    // reading the local probe after the function returns.
    re.SetInputSource(&FParser->SyntaxInput());
    if (keep) chain.push_back(r);
  }
  // Each code is filtered once; later calls return the cached chain.
  return FBlockChains.emplace(ACode, std::move(chain)).first->second;
}

// ---- The model: loading ---------------------------------------------------------------------

TSchemeModel::TSchemeModel() {
  // A regular expression's defaults, taken once: every document's parser has a model.
  static const TKitRegExp defaults;
  // These defaults form the base that each rule's regex extends with the scheme's and node's extra
  // word characters.
  FDefaultWordSeparators = defaults.WordSeparators();
  FDefaultWordChars = defaults.WordChars();
}

TSchemeModel::~TSchemeModel() = default;

// When a loader is set, that document kind is read from the string it returns instead of from a
// file.
void TSchemeModel::SetSchemeLoaders(TKitEditParserSchemeLoader AColorLoader, TKitEditParserSchemeLoader ASyntaxLoader) {
  FColorLoader = std::move(AColorLoader);
  FSyntaxLoader = std::move(ASyntaxLoader);
}

void TSchemeModel::UnloadSchemes() {
  // FTokenID goes back to -1 so the next token created gets ID 0. The current document name and
  // path are not cleared here.
  FSchemeLoaded = false;
  FRootSc = nullptr;
  FTokenKeyword = FTokenDefault = nullptr;
  FSchemes.clear();
  FSchemeIndex.clear();
  FDocsRead.clear();
  FTokenProps.Clear();
  FTokenID = -1;
  FInheritPath.clear();
  FCurSchemeName.clear();
  FCurRule.clear();
  FCurBlock.clear();
}

TScheme* TSchemeModel::FindScheme(const TKitString& AFullName) const {
  const auto it = FSchemeIndex.find(AFullName);
  return it == FSchemeIndex.end() ? nullptr : it->second;
}

void TSchemeModel::GetAllTokenIDs(const TKitString& ATokenName, TKitIntArray& AResult) const {
  AResult.clear();
  // Matches the exact name or any qualified name ending in "." plus the name. With "string", both
  // "string" and "c.string" match, while "cstring" and a bare ".string" do not.
  const TKitString tail = u"." + ATokenName;
  for (int i = 0; i < FTokenProps.Count(); ++i) {
    const TKitString& n = FTokenProps.At(i).Name;
    if (n == ATokenName || (n.size() > tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0))
      AResult.push_back(FTokenProps.At(i).ID);
  }
}

void TSchemeModel::SchemeError(const std::string& AMessage) const {
  // Always throws; callers such as ReadBool rely on that to end without a return value. The Cur*
  // fields give the document, scheme and XML being read.
  std::string s = "Scheme loading error: \r\n" + AMessage + "\r\n--------Current document: " + KitToPlatformText(FCurDocName) + ", " +
                  KitToPlatformText(FCurDocPath) + "\r\nCurrent scheme name: " + KitToPlatformText(FCurSchemeName) + "\r\n";
  if (!FCurRule.empty()) s += "Current rule code: \r\n--------" + KitToPlatformText(FCurRule) + "\r\n--------";
  if (!FCurBlock.empty()) s += "Current block code: \r\n--------" + KitToPlatformText(FCurBlock) + "\r\n--------";
  throw EKitSyntaxSchemeLoadError(s);
}

void TSchemeModel::DocError(const std::string& AMessage) const {
  // Like SchemeError, but it reports only the document, for errors outside any one scheme.
  throw EKitSyntaxSchemeLoadError("Schemes document loading error: \r\n" + AMessage +
                                  "\r\n--------Current document: " + KitToPlatformText(FCurDocName) + ", " + KitToPlatformText(FCurDocPath));
}

void TSchemeModel::LoadSchemeDoc(const TKitString& ADocName, const TKitString& AAttrsDocName) {
  // The color document is read first, so tokens it defines already exist when syntax documents
  // refer to them and TokenByRef finds them instead of creating new ones.
  UnloadSchemes();
  ReadColorDoc(AAttrsDocName);
  FRootSc = ReadSchemesDoc(ADocName);
  FInheritPath.clear();
  // Resolving the root also reads every document its references reach. It leaves the Cur* fields
  // on the last scheme it handled, so the root's document name is set again afterwards.
  ResolveScheme(*FRootSc);
  FCurDocName = ADocName;
  FCurSchemeName.clear();
  // These lookups run with FCurDocName set to the root document, so an unknown name is created
  // under it.
  FTokenKeyword = TokenByRef(u"keyword");
  FTokenDefault = TokenByRef(u"default");
  FSchemeLoaded = true;
}

void TSchemeModel::ReadColorDoc(const TKitString& AName) {
  IKitXmlDocument doc;
  // The reported name becomes the file path when reading from disk, and stays the plain name when
  // a loader supplies the text.
  TKitString reported = AName;
  try {
    if (FColorLoader) {
      doc = KitLoadXmlFromString(FColorLoader(AName));
    } else {
      reported = SchemeFile(AttrsDir(), AName);
      doc = KitLoadXmlFromFile(reported);
    }
  } catch (const std::exception& e) {
    // RaiseLoadError never returns, so doc is set whenever execution reaches the read below.
    RaiseLoadError<EKitColorSchemeLoadError>("color", e);
  }
  KitReadColorScheme(doc, reported, FTokenProps, FTokenID);
}

TScheme* TSchemeModel::ReadSchemesDoc(const TKitString& ADocName) {
  // The document is marked as read before parsing, so FindOrLoadScheme reads it at most once per
  // load.
  FDocsRead.insert(ADocName);
  FCurDocName = ADocName;
  FCurDocPath = ADocName;
  FCurSchemeName.clear();
  IKitXmlDocument doc;
  try {
    if (FSyntaxLoader) {
      doc = KitLoadXmlFromString(FSyntaxLoader(ADocName));
    } else {
      FCurDocPath = SchemeFile(SchemesDir, ADocName);
      doc = KitLoadXmlFromFile(FCurDocPath);
    }
  } catch (const std::exception& e) {
    RaiseLoadError<EKitSyntaxSchemeLoadError>("syntax", e);
  }
  const IKitXmlNode list = doc->SelectSingleNode(u"SchemeList");
  if (!list) DocError("Document should have SchemeList element!");
  const TKitString root = list->GetAttr(u"root");
  if (root.empty()) DocError("SchemeList element in document should have non-empty 'root' attribute!");
  ReadAliases(list);

  // This remembers where this document's schemes start, so the root search below looks only at
  // them.
  const size_t first = FSchemes.size();
  for (const IKitXmlNode& node : Children(list, u"Scheme")) {
    auto scheme = std::make_unique<TScheme>(this);
    scheme->DocName = FCurDocName;
    scheme->DocPath = FCurDocPath;
    ReadScheme(node, *scheme);
    // emplace does not replace an existing entry, so the index keeps the first scheme registered
    // under a name.
    FSchemeIndex.emplace(scheme->Name, scheme.get());
    FSchemes.push_back(std::move(scheme));
  }
  FCurSchemeName.clear();
  // A root without a dot is qualified with this document's name. For example, document "c" with
  // root "main" gives "c.main".
  const TKitString rootName = root.find(u'.') != TKitString::npos ? root : ADocName + u"." + root;
  for (size_t i = FSchemes.size(); i > first; --i)
    if (FSchemes[i - 1]->Name == rootName) return FSchemes[i - 1].get();
  DocError(Format("Can't find root Scheme element with name '%s' in document!", KitToPlatformText(root).c_str()));
}

void TSchemeModel::ReadAliases(const IKitXmlNode& AList) {
  // There are two passes: the first rejects names already in the token table, and the second
  // creates tokens. A name repeated within this document passes the first pass and is caught in
  // the second.
  const IKitXmlNodeList aliases = AList->SelectNodes(u"TokenAlias");
  auto duplicate = [this](const TKitString& AName) {
    DocError("Attribute 'name' of node <Token> or <TokenAlias> should be unique. Found duplicate: " + KitToPlatformText(AName));
  };
  for (const IKitXmlNode& a : *aliases) {
    const TKitString name = KitTrim(a->GetAttr(u"name"));
    if (name.empty()) DocError("Attribute 'name' of node <Token> should exist and be non-empty");
    if (FTokenProps.Find(name)) duplicate(name);
    // Both the bare and the document-qualified form must be new.
    if (FTokenProps.Find(FCurDocName + u"." + name)) duplicate(FCurDocName + u"." + name);
  }
  for (const IKitXmlNode& a : *aliases) {
    const TKitString name = FCurDocName + u"." + KitTrim(a->GetAttr(u"name"));
    // For example, two aliases "x" in document "c": the first creates "c.x", and the second then
    // finds it and fails.
    if (FTokenProps.Find(name)) duplicate(name);
    // TokenByRef creates an unknown base token, so base is never null here; the alias then takes
    // its current attributes.
    const TTokenProps* base = TokenByRef(KitTrim(a->GetAttr(u"baseToken")));
    const TKitEditAttributes attrs = base->Attributes;
    NewToken(name)->Attributes = attrs;
  }
}

bool TSchemeModel::ReadBool(const IKitXmlNode& ANode, const TKitString& AName, bool ADefault) const {
  if (!ANode->AttrExists(AName)) return ADefault;
  // Case and surrounding spaces are ignored, so " TRUE " reads as true. Any other text is an
  // error, not the default.
  const TKitString v = KitLowerCase(KitTrim(ANode->GetAttr(AName)));
  if (v == u"1" || v == u"true") return true;
  if (v == u"0" || v == u"false") return false;
  SchemeError(Format("Malformed boolean attribute %s. 0/1 of \"true\"/\"false\" required", KitToPlatformText(AName).c_str()));
}

int TSchemeModel::ReadInt(const IKitXmlNode& ANode, const TKitString& AName, int ALow, int AHigh, int ADefault) const {
  if (!ANode->AttrExists(AName)) return ADefault;
  const TKitString v = KitTrim(ANode->GetAttr(AName));
  size_t i = 0;
  // Hand parsing accepts one optional sign followed by digits only. An empty value or a lone sign
  // fails because the digit loop needs at least one character.
  const bool negative = !v.empty() && v[0] == u'-';
  if (!v.empty() && (v[0] == u'-' || v[0] == u'+')) ++i;
  int64_t value = 0;
  bool ok = i < v.size();
  for (; i < v.size() && ok; ++i) {
    if (v[i] < u'0' || v[i] > u'9')
      ok = false;
    else
      value = value * 10 + (v[i] - u'0');
    // The cap at INT_MAX+1 stops the 64-bit value from overflowing on long digit runs while still
    // allowing INT_MIN. "-2147483648" passes, while "2147483648" fails the range check below.
    if (value > INT_MAX + int64_t{1}) ok = false;
  }
  if (negative) value = -value;
  if (!ok || value < INT_MIN || value > INT_MAX) SchemeError(Format("Malformed int attribute %s", KitToPlatformText(AName).c_str()));
  // A value that parses but falls outside [ALow, AHigh] is a separate error, which reports the
  // given value and the range.
  if (value < ALow || value > AHigh)
    SchemeError(Format("Int attribute %s should be in range (%d given instead): [%d, %d]", KitToPlatformText(AName).c_str(),
                       static_cast<int>(value), ALow, AHigh));
  return static_cast<int>(value);
}

void TSchemeModel::ReadScheme(const IKitXmlNode& ANode, TScheme& AScheme) {
  const TKitString name = ANode->GetAttr(u"name");
  if (name.empty()) SchemeError("Scheme has no name!");
  // Scheme names are always qualified with the document name, e.g. "c.main".
  AScheme.Name = FCurDocName + u"." + name;
  FCurSchemeName = AScheme.Name;
  AScheme.AllIgnoreCase = ReadBool(ANode, u"allIgnoreCase", false);
  // Keyword case handling defaults to the scheme-wide setting.
  AScheme.KeywordsIgnoreCase = ReadBool(ANode, u"keywordsIgnoreCase", AScheme.AllIgnoreCase);
  AScheme.Keywords = TKeywordMap(AScheme.KeywordsIgnoreCase);
  // An attribute wins; otherwise the text of a child element of the same name is used; otherwise
  // the value is empty.
  auto attrOrChild = [&](const char16_t* AName) {
    if (ANode->AttrExists(AName)) return ANode->GetAttr(AName);
    const IKitXmlNode child = ANode->SelectSingleNode(AName);
    return child ? child->Text() : TKitString();
  };
  AScheme.MoreWordSeparators = attrOrChild(u"moreWordSeparators");
  AScheme.MoreWordChars = attrOrChild(u"moreWordChars");

  auto addParent = [&](const TKitString& ARef) {
    const TKitString ref = KitTrim(ARef);
    if (ref.empty()) SchemeError("Empty 'inherit' attribute! Should be valid scheme reference!");
    AScheme.ParentSchemeNames.push_back(ref);
  };
  // Parents are collected in this order: inherit, inherit0, then inherit1, inherit2 and so on up
  // to the first missing number, then each Inherit child by its scheme attribute or text.
  if (ANode->AttrExists(u"inherit")) addParent(ANode->GetAttr(u"inherit"));
  if (ANode->AttrExists(u"inherit0")) addParent(ANode->GetAttr(u"inherit0"));
  for (int n = 1; ANode->AttrExists(u"inherit" + Num(n)); ++n) addParent(ANode->GetAttr(u"inherit" + Num(n)));
  for (const IKitXmlNode& inherit : Children(ANode, u"Inherit")) {
    const TKitString attr = inherit->GetAttr(u"scheme");
    addParent(attr.empty() ? inherit->Text() : attr);
  }

  const TKitString defaultToken = KitTrim(ANode->GetAttr(u"defaultToken"));
  // An empty or missing defaultToken falls back to the "default" token.
  AScheme.DefaultToken = TokenByRef(defaultToken.empty() ? TKitString(u"default") : defaultToken);

  // Rules are created grouped by element kind (all Regex, then RegexBlock, then ChainBlock), not
  // in document order.
  for (const char16_t* kind : {u"Regex", u"RegexBlock", u"ChainBlock"})
    for (const IKitXmlNode& node : Children(ANode, kind)) AScheme.FRules.push_back(CreateRule(node, AScheme));

  for (const IKitXmlNode& node : Children(ANode, u"Keyword")) {
    const TKitString word = KitTrim(node->Text());
    if (word.empty()) SchemeError("Empty 'Keyword' node!");
    AScheme.Keywords.AddWord(word);
  }
  for (const IKitXmlNode& node : Children(ANode, u"Keywords")) {
    const TKitString text = KitTrim(node->Text());
    if (text.empty()) SchemeError("Empty keywords list in 'Keywords' node!");
    size_t i = 0;
    // Keywords are split on any character at or below space, so tabs and newlines separate words
    // too.
    while (i < text.size()) {
      while (i < text.size() && text[i] <= u' ') ++i;
      const size_t start = i;
      while (i < text.size() && text[i] > u' ') ++i;
      if (i > start) AScheme.Keywords.AddWord(text.substr(start, i - start));
    }
  }
  // Only the first KeywordRegex element becomes a rule.
  if (const IKitXmlNode node = ANode->SelectSingleNode(u"KeywordRegex"))
    AScheme.FRules.push_back(CreateRule(node, AScheme));

  for (const IKitXmlNode& node : Children(ANode, u"SyntaxBlock")) {
    // The block's XML is held only while it is read, so errors inside it show its code.
    FCurBlock = node->Xml();
    AScheme.FSyntaxBlocks.push_back(ReadSyntaxBlock(node));
    FCurBlock.clear();
  }
  for (const IKitXmlNode& node : Children(ANode, u"SkipSyntaxToken")) {
    if (!AScheme.FSynTokensToSkip.empty()) AScheme.FSynTokensToSkip += u' ';
    AScheme.FSynTokensToSkip += node->AttrExists(u"token") ? node->GetAttr(u"token") : node->Text();
  }
  // With no attribute the tail length is 500, and a given value must not be negative.
  AScheme.SyntaxTailMaxLength = ReadInt(ANode, u"syntaxTailMaxLength", 0, INT_MAX, 500);
}

std::unique_ptr<TKitRegExp> TSchemeModel::NewRuleRegex(bool AIgnoreCase, const TKitString& AMoreSeps,
                                                       const TKitString& AMoreChars) {
  // Rule regexes read the model's character input and extend the default word characters and
  // separators with the extras passed in.
  auto re = std::make_unique<TKitRegExp>();
  re->SetModifierX(true);
  re->SetModifierA(true);
  re->SetModifierI(AIgnoreCase);
  re->SetWordSeparators(FDefaultWordSeparators + AMoreSeps);
  re->SetWordChars(FDefaultWordChars + AMoreChars);
  re->SetInputSource(&FCharsInput);
  return re;
}

// Code regexes match over token codes from the syntax input, not characters. Names inside a
// pattern are turned into codes through ResolveCodeName.
std::unique_ptr<TKitRegExp> TSchemeModel::NewCodeRegex() {
  auto re = std::make_unique<TKitRegExp>();
  re->SetModifierI(false);
  re->SetModifierS(false);
  re->SetModifierM(false);
  re->SetModifierG(true);
  re->SetModifierA(true);
  re->SetModifierX(true);
  re->SetModifierC(true);
  re->CodesResolver = [this](const TKitString& AName) { return ResolveCodeName(AName); };
  re->SetInputSource(&FSyntaxInput);
  return re;
}

void TSchemeModel::CompileRegex(TKitRegExp& ARegex, const TKitString& AText, const std::string& AErrorPrefix) {
  // Regex compile errors are turned into scheme errors, which carry the scheme context and the
  // offending pattern.
  try {
    ARegex.SetExpression(AText);
  } catch (const EKitRegExprError& e) {
    SchemeError(AErrorPrefix + "regex: " + KitToPlatformText(AText) + ", error: " + e.Message());
  }
}

std::unique_ptr<TKitRegExp> TSchemeModel::ReadRuleRegex(const IKitXmlNode& ANode, const TScheme& AScheme,
                                                        bool AIgnoreCase) {
  // The node's own extra word characters come before the scheme's.
  auto re = NewRuleRegex(AIgnoreCase, ANode->GetAttr(u"moreWordSeparators") + AScheme.MoreWordSeparators,
                         ANode->GetAttr(u"moreWordChars") + AScheme.MoreWordChars);
  const std::string element = KitToPlatformText(ANode->NodeName());
  const TKitString attr = ANode->GetAttr(u"regex");
  // A non-empty regex attribute wins over the node text, and an empty text with no attribute is an
  // error.
  if (!attr.empty()) {
    CompileRegex(*re, attr, "Error in 'regex' attribute in " + element + " node: ");
  } else {
    const TKitString text = ANode->Text();
    if (text.empty()) SchemeError("Regex attribute 'regex' and node text is empty in regex node '" + element + "'");
    CompileRegex(*re, text, "Error in regex node text in regex node '" + element + "': ");
  }
  return re;
}

std::unique_ptr<TKitRegExp> TSchemeModel::ReadBlockRegex(const IKitXmlNode& ANode, const TKitString& AAttr,
                                                         const TKitString& AChild, const TScheme* AScheme,
                                                         IKitXmlNode& AChildNode) {
  // The child element is handed back so the caller can read its token attributes.
  AChildNode = ANode->SelectSingleNode(AChild);
  const std::string element = KitToPlatformText(ANode->NodeName());
  std::unique_ptr<TKitRegExp> re;
  // A null scheme marks a syntax block, whose patterns run over token codes.
  if (!AScheme) {
    re = NewCodeRegex();
  } else {
    // Extra word characters come unprefixed from the child element when there is one, otherwise
    // from the node with a prefix. For example, "end" with no End child reads "end_moreWordChars".
    const TKitString prefix = AChildNode ? TKitString() : AAttr + u"_";
    const IKitXmlNode& from = AChildNode ? AChildNode : ANode;
    re = NewRuleRegex(AScheme->AllIgnoreCase,
                      from->GetAttr(prefix + u"moreWordSeparators") + AScheme->MoreWordSeparators,
                      from->GetAttr(prefix + u"moreWordChars") + AScheme->MoreWordChars);
  }
  const TKitString attr = ANode->GetAttr(AAttr);
  // The attribute wins over the child's text, and neither being present is an error.
  if (!attr.empty()) {
    CompileRegex(*re, attr, "Error in '" + KitToPlatformText(AAttr) + "' attribute in " + element + " node: ");
  } else if (AChildNode) {
    const TKitString text = AChildNode->Text();
    if (text.empty()) SchemeError("Regex subnode '" + KitToPlatformText(AChild) + "' is empty in node '" + element + "'");
    CompileRegex(*re, text, "Error in '" + KitToPlatformText(AChild) + "' subnode in " + element + " node: ");
  } else {
    SchemeError("Regex attribute '" + KitToPlatformText(AAttr) + "' is empty in node '" + element + "'");
  }
  return re;
}

TRuleTokens TSchemeModel::ReadTokens(const IKitXmlNode& ANode, const TKitString& APrefix, int ACount, bool& AAny) {
  // There is one slot per regex group, left null when no tokenN attribute exists; a negative count
  // gives an empty list. AAny reports whether any slot was filled.
  TRuleTokens tokens(static_cast<size_t>(std::max(ACount, 0)), nullptr);
  AAny = false;
  for (int g = 0; g < ACount; ++g) {
    const TKitString attr = APrefix + Num(g);
    if (!ANode->AttrExists(attr)) continue;
    const TKitString name = KitTrim(ANode->GetAttr(attr));
    if (name.empty()) SchemeError("Token attribute '" + KitToPlatformText(attr) + "' should be valid token reference!");
    tokens[static_cast<size_t>(g)] = TokenByRef(name);
    AAny = true;
  }
  return tokens;
}

std::unique_ptr<TRule> TSchemeModel::CreateRule(const IKitXmlNode& ANode, TScheme& AScheme) {
  FCurRule = ANode->Xml();
  // The rule kind comes from the element name, lowercased and trimmed.
  const TKitString kind = KitTrim(KitLowerCase(ANode->NodeName()));
  std::unique_ptr<TRule> rule;
  if (kind == u"keywordregex") {
    auto k = std::make_unique<TKeywordsRule>();
    k->FScheme = &AScheme;
    // Keyword rules default to priority -1 when the attribute is absent. Given values must still
    // be at least 0, so by default they sort after all other rules in a chain.
    k->Priority = ReadInt(ANode, u"priority", 0, INT_MAX, -1);
    ReadKeywordsRule(ANode, AScheme, *k);
    rule = std::move(k);
  } else {
    auto r = std::make_unique<TRegexRule>();
    r->FScheme = &AScheme;
    r->Priority = ReadInt(ANode, u"priority", 0, INT_MAX, 0);
    ReadRegexRule(ANode, AScheme, *r, kind);
    rule = std::move(r);
  }
  rule->FXml = FCurRule;
  for (int i = 0; i < 2; ++i)
    rule->HasTokens[i] = std::any_of(rule->Tokens[i].begin(), rule->Tokens[i].end(), [](auto* t) { return t; });
  FCurRule.clear();
  return rule;
}

void TSchemeModel::ReadKeywordsRule(const IKitXmlNode& ANode, TScheme& AScheme, TKeywordsRule& ARule) {
  ARule.Regex = ReadRuleRegex(ANode, AScheme, AScheme.KeywordsIgnoreCase);
  ARule.AcceptedAnsiChars = ARule.Regex->GetFirstCharSetAnsi(ARule.AcceptUnicodeChars);
  // Token 0 is null because the whole match has no token; the keyword and id tokens line up with
  // groups 1 and 2 chosen in Match.
  ARule.Tokens[0] = {nullptr, TokenByRef(u"keyword"), TokenByRef(u"id")};
}

void TSchemeModel::ReadRegexRule(const IKitXmlNode& ANode, TScheme& AScheme, TRegexRule& ARule,
                                 const TKitString& AKind) {
  auto readInner = [&] {
    const TKitString inner = KitTrim(ANode->GetAttr(u"innerScheme"));
    if (inner.empty()) SchemeError("innerScheme should be set and be valid scheme reference!");
    ARule.InnerSchemeName = inner;
  };
  bool any = false;
  if (AKind == u"regex") {
    ARule.StartRegex = ReadRuleRegex(ANode, AScheme, AScheme.AllIgnoreCase);
    const int groups = ARule.StartRegex->CompiledSubExpCount();
    if (ANode->AttrExists(u"innerScheme")) {
      // Every possible tokenN name up to KitMaxSubExp is checked, not just the pattern's groups.
      for (int g = 0; g < KitMaxSubExp; ++g)
        if (ANode->AttrExists(u"token" + Num(g)))
          SchemeError("Regex node can't contain both 'innerScheme' and 'token' attributes!");
      readInner();
      ARule.FInnerContentGroup = ReadInt(ANode, u"innerContentGroup", 0, INT_MAX, -1);
    } else {
      // There is one token slot for each group of the start pattern.
      ARule.Tokens[0] = ReadTokens(ANode, u"token", groups, any);
    }
    ARule.LineBound = ReadBool(ANode, u"lineBound", false);
  } else {
    // A RegexBlock has a start and an end pattern. A ChainBlock has only an end pattern and is
    // found by name.
    ARule.IsBlockRule = true;
    IKitXmlNode start, end;
    if (AKind == u"regexblock") {
      ARule.StartRegex = ReadBlockRegex(ANode, u"start", u"Start", &AScheme, start);
    } else {
      const TKitString name = KitTrim(ANode->GetAttr(u"name"));
      ARule.Name = AScheme.Name + u"." + name;
      // Uniqueness is checked only against rules created earlier in this scheme.
      const bool taken = std::any_of(AScheme.FRules.begin(), AScheme.FRules.end(),
                                     [&](const std::unique_ptr<TRule>& r) { return r->Name == ARule.Name; });
      if (name.empty() || taken) SchemeError("Chain block should have unique name in scheme");
    }
    ARule.EndRegex = ReadBlockRegex(ANode, u"end", u"End", &AScheme, end);
    if (ARule.StartRegex) {
      const int groups = ARule.StartRegex->CompiledSubExpCount();
      // Tokens come from the Start child first, and from start_tokenN attributes on the node only
      // if the child gave none.
      if (start) ARule.Tokens[0] = ReadTokens(start, u"token", groups, any);
      if (!any) ARule.Tokens[0] = ReadTokens(ANode, u"start_token", groups, any);
    }
    const int endGroups = ARule.EndRegex->CompiledSubExpCount();
    // This is reset so the end side's fallback does not depend on the start side's result.
    any = false;
    if (end) ARule.Tokens[1] = ReadTokens(end, u"token", endGroups, any);
    if (!any) ARule.Tokens[1] = ReadTokens(ANode, u"end_token", endGroups, any);
    readInner();
    // This setting is read only for blocks with a start pattern.
    if (ARule.StartRegex) ARule.CloseInnerSchemesOnMatchEnd = ReadBool(ANode, u"closeInnerSchemes", false);
    ARule.ChainedBlockRuleName = KitTrim(ANode->GetAttr(u"chainBlock"));
    ARule.FInnerContentGroup = ReadInt(ANode, u"innerContentGroup", 0, INT_MAX, -1);
    // The range check needs a start pattern, since the inner group is taken from the start match.
    if (ARule.StartRegex && ARule.FInnerContentGroup >= ARule.StartRegex->CompiledSubExpCount())
      SchemeError(Format("innerContentGroup should be < %d (start regex sub-expressions count)!",
                         ARule.StartRegex->CompiledSubExpCount()));
    ARule.LineBound = ReadBool(ANode, u"lineBound", false);
    ARule.EndAcceptedAnsiChars = ARule.EndRegex->GetFirstCharSetAnsi(ARule.EndAcceptUnicodeChars);
    // The getter holds a reference to the rule, which lives on the heap for as long as the scheme
    // owns it. It turns the bound segment into codes one character at a time and yields nothing
    // when no variables are bound or the id is out of range.
    ARule.EndRegex->VariablesGetter = [&ARule](int AId, TKitIntArray& ACodes) {
      ACodes.clear();
      if (!ARule.FVars || AId < 0 || static_cast<size_t>(AId) >= ARule.FVars->size()) return;
      const TKitSegment& seg = (*ARule.FVars)[static_cast<size_t>(AId)];
      for (int i = 0; i < seg.Count; ++i) ACodes.push_back(KitSegmentChar(seg, i));
    };
  }
  // A chain block has no start pattern, so its first-character set is left as it was.
  if (ARule.StartRegex) ARule.AcceptedAnsiChars = ARule.StartRegex->GetFirstCharSetAnsi(ARule.AcceptUnicodeChars);
}

std::unique_ptr<TSyntaxBlock> TSchemeModel::ReadSyntaxBlock(const IKitXmlNode& ANode) {
  auto b = std::make_unique<TSyntaxBlock>();
  b->FXml = FCurBlock;
  IKitXmlNode child;
  // Both patterns are code patterns. The child handle is reused, since syntax blocks take no
  // tokens from it.
  b->StartRegex = ReadBlockRegex(ANode, u"start", u"Start", nullptr, child);
  b->EndRegex = ReadBlockRegex(ANode, u"end", u"End", nullptr, child);
  b->Capture = ReadBool(ANode, u"capture", false);
  b->StartGroupUsed = ReadInt(ANode, u"startGroupUsed", 0, INT_MAX, 0);
  if (b->StartGroupUsed >= b->StartRegex->CompiledSubExpCount())
    SchemeError(
        Format("startGroupUsed should be >=0  and < (regex groups count: %d)", b->StartRegex->CompiledSubExpCount()));
  b->EndGroupUsed = ReadInt(ANode, u"endGroupUsed", 0, INT_MAX, 0);
  if (b->EndGroupUsed >= b->EndRegex->CompiledSubExpCount())
    SchemeError(
        Format("endGroupUsed should be >=0  and < (regex groups count: %d)", b->EndRegex->CompiledSubExpCount()));
  b->Priority = ReadInt(ANode, u"priority", 0, INT_MAX, 0);
  // Values of 1 are raised to 2, so a block always needs at least two lines.
  b->MinLines = std::max(2, ReadInt(ANode, u"minLines", 1, INT_MAX, 2));
  b->AcceptedAnsiChars = b->StartRegex->GetFirstCharSetAnsi(b->AcceptUnicodeChars);
  b->EndAcceptedAnsiChars = b->EndRegex->GetFirstCharSetAnsi(b->EndAcceptUnicodeChars);
  TSyntaxBlock* block = b.get();
  // A raw pointer is captured because the block's heap address does not change when the unique_ptr
  // is moved out.
  b->EndRegex->VariablesGetter = [block](int AId, TKitIntArray& ACodes) {
    ACodes.clear();
    if (block->FVars && AId >= 0 && static_cast<size_t>(AId) < block->FVars->size())
      ACodes = (*block->FVars)[static_cast<size_t>(AId)];
  };
  return b;
}

// ---- Tokens and code names ------------------------------------------------------------------

TTokenProps* TSchemeModel::NewToken(const TKitString& AName) {
  auto token = std::make_unique<TTokenProps>();
  token->Name = AName;
  // IDs come from the same counter as content codes, so the first token after UnloadSchemes gets
  // 0.
  token->DefaultContentID = ++FTokenID;
  return &FTokenProps.Add(std::move(token));
}

TTokenProps* TSchemeModel::TokenByRef(const TKitString& AName) {
  // Lookup order is the exact name, then the name qualified with the current document. When
  // neither exists, a qualified token is created, so a reference never fails.
  if (TTokenProps* t = FTokenProps.Find(AName)) return t;
  const TKitString qualified = FCurDocName + u"." + AName;
  if (TTokenProps* t = FTokenProps.Find(qualified)) return t;
  return NewToken(qualified);
}

int32_t TSchemeModel::ResolveCodeName(const TKitString& ACodeName) {
  // A code name is either "token" or "token:content", and "kw" and "sym" are short forms.
  const size_t colon = ACodeName.find(u':');
  TKitString name = KitTrim(ACodeName.substr(0, colon));
  if (name == u"kw")
    name = u"keyword";
  else if (name == u"sym")
    name = u"symbol";
  if (name.empty()) SchemeError("Malformed int-code name: " + KitToPlatformText(ACodeName));
  TTokenProps* token = TokenByRef(name);
  // Without content, the token's default content ID is returned.
  if (colon == TKitString::npos) return token->DefaultContentID;
  const TKitString content = KitTrim(ACodeName.substr(colon + 1));
  if (const TKeywordMap::TKeyword* found = token->ContentMap.GetKeyword(content)) return found->ID;
  // Each new content word gets a fresh code from the token counter, and repeats return the same
  // code.
  const int code = ++FTokenID;
  token->ContentMap.AddWord(content).ID = code;
  TKeywordMap::TKeyword& ci = token->ContentMapCI.AddWord(content);
  // The case-insensitive map keeps the first code given to a word. For example, "kw:If" then
  // "kw:if" leaves the "If" code there.
  if (ci.ID < 0) ci.ID = code;
  return code;
}

// ---- Resolution ---------------------------------------------------------------------------

TScheme* TSchemeModel::FindOrLoadScheme(const TKitString& AFullName) {
  if (TScheme* s = FindScheme(AFullName)) return s;
  // The document is the text before the first dot, so an empty result means the reference has no
  // document name.
  const TKitString doc = DocPart(AFullName);
  if (doc.empty())
    SchemeError(Format("Scheme reference <%s> does not have corresponding document", KitToPlatformText(AFullName).c_str()));
  // A document is read once; a scheme it lacks stays missing.
  if (!FDocsRead.count(doc)) {
    // Reading a document overwrites the current context, so it is saved and restored to keep later
    // errors about the referring scheme.
    const TKitString name = FCurDocName, path = FCurDocPath, scheme = FCurSchemeName;
    ReadSchemesDoc(doc);
    FCurDocName = name;
    FCurDocPath = path;
    FCurSchemeName = scheme;
  }
  if (TScheme* s = FindScheme(AFullName)) return s;
  SchemeError(Format("Can't find referrent scheme for name '%s'!", KitToPlatformText(AFullName).c_str()));
}

TScheme* TSchemeModel::FindSchemeByRef(const TScheme& AScheme, const TKitString& AName) {
  // An unqualified name takes the referring scheme's document. For example, "str" referred to from
  // "c.main" becomes "c.str".
  const TKitString full = AName.find(u'.') != TKitString::npos ? AName : DocPart(AScheme.Name) + u"." + AName;
  return FindOrLoadScheme(full);
}

void TSchemeModel::ResolveScheme(TScheme& AScheme) {
  if (AScheme.FResolved) return;
  // FLoading marks a scheme as in progress for cycle detection, and FResolved makes repeated calls
  // return at once.
  AScheme.FLoading = true;
  auto current = [&] {
    FCurSchemeName = AScheme.Name;
    FCurDocName = AScheme.DocName;
    FCurDocPath = AScheme.DocPath;
  };
  current();
  for (const TKitString& name : AScheme.ParentSchemeNames) {
    FInheritPath.push_back(name);
    TScheme* parent = FindSchemeByRef(AScheme, name);
    // Meeting a parent that is still in progress means the inherit path loops back on itself.
    if (parent->FLoading) {
      TKitString chain;
      for (size_t i = 0; i < FInheritPath.size(); ++i) chain += (i ? u" -> " : u"") + FInheritPath[i];
      SchemeError("Cyclic reference in inherit chain! ==> Chain: " + KitToPlatformText(chain));
    }
    ResolveScheme(*parent);
    // The recursive resolve left the context on the parent, so it is set back to this scheme.
    current();
    AScheme.ParentSchemes.push_back(parent);
    FInheritPath.pop_back();
  }
  for (const auto& rule : AScheme.FRules) {
    if (rule->InnerSchemeName.empty()) continue;
    TScheme* inner = FindSchemeByRef(AScheme, rule->InnerSchemeName);
    // An inner scheme still in progress is linked without resolving, so a scheme can name itself
    // or an ancestor as an inner scheme.
    if (!inner->FLoading) ResolveScheme(*inner);
    current();
    rule->InnerScheme = inner;
  }
  // Chains are built only after the parents are resolved, because building walks their parent
  // lists.
  BuildChains(AScheme);

  // The flags are indexed by token ID and sized to the token count at this point.
  AScheme.SkipSyntaxTokens.assign(static_cast<size_t>(FTokenProps.Count()), false);
  std::set<const TScheme*> seen;
  std::vector<const TScheme*> todo{&AScheme};
  while (!todo.empty()) {
    const TScheme* s = todo.back();
    todo.pop_back();
    // The seen set stops a scheme reached along two inherit paths from being scanned twice.
    if (!seen.insert(s).second) continue;
    const TKitString& names = s->FSynTokensToSkip;
    size_t i = 0;
    while (i < names.size()) {
      // Skip-token names are split on spaces, tabs, commas and semicolons. Names not in the token
      // table are ignored.
      auto sep = [&](char16_t c) { return c == u' ' || c == u'\t' || c == u',' || c == u';'; };
      while (i < names.size() && sep(names[i])) ++i;
      const size_t start = i;
      while (i < names.size() && !sep(names[i])) ++i;
      if (i > start)
        if (const TTokenProps* t = FTokenProps.Find(names.substr(start, i - start)))
          AScheme.SkipSyntaxTokens[static_cast<size_t>(t->ID)] = true;
    }
    for (const TScheme* p : s->ParentSchemes) todo.push_back(p);
  }

  for (const auto& rule : AScheme.FRules) {
    if (rule->ChainedBlockRuleName.empty()) continue;
    // Chain blocks are looked up only within this scheme. For example, chainBlock="b" in "c.main"
    // must name the rule "c.main.b".
    const TKitString full = AScheme.Name + u"." + rule->ChainedBlockRuleName;
    for (const auto& r : AScheme.FRules)
      if (r->Name == full) rule->ChainedBlockRule = r.get();
    if (!rule->ChainedBlockRule) DocError(Format("Can't find chain block by name '%s'", KitToPlatformText(full).c_str()));
  }
  AScheme.FLoading = false;
  AScheme.FResolved = true;
}

void TSchemeModel::BuildChains(TScheme& AScheme) {
  std::set<const TScheme*> seen;
  // The scheme's own rules are added first, then each parent depth-first. Since Insert puts equal
  // priorities after existing ones, own rules stay ahead of inherited rules of the same priority,
  // and the seen set adds each ancestor only once.
  auto add = [&](auto& self, const TScheme& AFrom) -> void {
    if (!seen.insert(&AFrom).second) return;
    for (const auto& r : AFrom.FRules) AScheme.RulesHash.AddRule(r.get(), r.get(), nullptr);
    for (const auto& b : AFrom.FSyntaxBlocks) AScheme.SynBlocksHash.AddRule(b.get(), nullptr, b.get());
    for (const TScheme* p : AFrom.ParentSchemes) self(self, *p);
  };
  add(add, AScheme);
}

}  // namespace zv
