// Shared helpers of the scheme and parser tests: documents with a scheme pair, the device
// editor's schemes, token dumps, and the parse states an edited parse keeps held against a
// fresh parse (also used by the scheme fuzz target, which reads this header only).
#pragma once
#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/editor/device_schemes.h"
#include "kit/editor/edit_document.h"
#include "kit/editor/parser_facade.h"
#include "kit/editor/scheme_collections.h"
#include "kit/text/strings.h"

namespace zv {

inline TKitString U(const std::string& S) {
  TKitString out;
  for (unsigned char c : S) out.push_back(c);
  return out;
}

inline std::string N(const TKitString& S) {
  std::string out;
  for (char16_t c : S) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

// Schemes, rules and syntax blocks of two parsers held the same by name and text. Each pair
// is compared once for all the states held against each other, where comparing the texts at
// every level of every line took most of the time of StaleStates.
class TSameParts {
 public:
  bool Scheme(const TScheme* A, const TScheme* B) {
    return A == B || Same(A, B, [&] { return A->Name == B->Name; });
  }
  bool Rule(const TRule* A, const TRule* B) {
    return A == B || (A && B && Same(A, B, [&] { return A->FScheme->Name == B->FScheme->Name && A->FXml == B->FXml; }));
  }
  bool Block(const TSyntaxBlock* A, const TSyntaxBlock* B) {
    return A == B || (A && B && Same(A, B, [&] { return A->FXml == B->FXml; }));
  }

 private:
  template <class F>
  bool Same(const void* A, const void* B, F AEqual) {
    const auto [it, added] = FKnown.try_emplace({A, B}, false);
    if (added) it->second = AEqual();
    return it->second;
  }
  std::map<std::pair<const void*, const void*>, bool> FKnown;
};

// Parse states in terms two parsers of the same text share: schemes and rules by name and
// text, fold nodes by start line, captured texts by place. For each level: its scheme, the
// rule that ends it, where its region ends, its captures, its nodes, its syntax tail, the
// block start pending and the syntax blocks open.
inline bool SameParseState(const TParserContext& A, const TParserContext& B, TSameParts& AParts) {
  const auto rule = [&](const TRule* ARule, const TRule* BRule) { return AParts.Rule(ARule, BRule); };
  const auto block = [&](const TSyntaxBlock* ABlock, const TSyntaxBlock* BBlock) {
    return AParts.Block(ABlock, BBlock);
  };
  const auto node = [](const TParserNode* ANode) { return ANode ? ANode->StartLine : -2; };
  const auto captures = [](const std::vector<TKitSegment>& AVars, const std::vector<TKitSegment>& BVars) {
    return std::equal(
        AVars.begin(), AVars.end(), BVars.begin(), BVars.end(),
        [](const TKitSegment& a, const TKitSegment& b) { return a.Start == b.Start && a.Count == b.Count; });
  };
  const auto open = [&](const TOpenBlock& a, const TOpenBlock& b) {
    return block(a.Block, b.Block) && a.StartLine == b.StartLine && a.EndLine == b.EndLine && a.HasNode == b.HasNode &&
           a.DontCreateNode == b.DontCreateNode && (!a.HasNode || node(a.Node) == node(b.Node)) &&
           a.Variables == b.Variables;
  };
  if (A.Count() != B.Count()) return false;
  for (int k = 0; k < A.Count(); ++k) {
    const TContextItem& a = A.Item(k);
    const TContextItem& b = B.Item(k);
    if (!AParts.Scheme(a.Scheme, b.Scheme) || !rule(a.SchemeEndRule, b.SchemeEndRule) ||
        a.EndOfScheme != b.EndOfScheme || a.CheckEndParentContext != b.CheckEndParentContext ||
        !captures(a.Variables, b.Variables) || node(a.CurrentOpenNode) != node(b.CurrentOpenNode) ||
        node(a.ParentNode) != node(b.ParentNode) || a.SyntaxTail != b.SyntaxTail ||
        a.SyntaxTailPos != b.SyntaxTailPos || a.TailChanged != b.TailChanged || a.PartBlockKind != b.PartBlockKind ||
        (a.PartBlockKind != pbNothing &&
         (!block(a.PartBlock, b.PartBlock) || a.PartIndex != b.PartIndex ||
          a.PartBlockFirstLine != b.PartBlockFirstLine || a.PartBlockLastLine != b.PartBlockLastLine)) ||
        !std::equal(a.OpenSyntaxBlocks.begin(), a.OpenSyntaxBlocks.end(), b.OpenSyntaxBlocks.begin(),
                    b.OpenSyntaxBlocks.end(), open))
      return false;
  }
  return true;
}

// The parts SameParseState compares, in words.
inline std::string StateText(const TParserContext& AState) {
  const auto num = [](int AValue) { return std::to_string(AValue); };
  const auto node = [&](const TParserNode* ANode) { return ANode ? num(ANode->StartLine) : std::string("-"); };
  const auto rule = [](const TRule* ARule) {
    return ARule ? N(ARule->FScheme->Name + u":" + KitTrim(ARule->FXml)) : "-";
  };
  std::string s;
  for (int k = 0; k < AState.Count(); ++k) {
    const TContextItem& item = AState.Item(k);
    s += "{" + N(item.Scheme->Name) + " until " + rule(item.SchemeEndRule) + " region end " + num(item.EndOfScheme) +
         (item.CheckEndParentContext ? " watching outer ends" : "") + " captures";
    for (const TKitSegment& v : item.Variables) s += " " + num(v.Start) + "+" + num(v.Count);
    s += " nodes " + node(item.CurrentOpenNode) + "/" + node(item.ParentNode) + " tail";
    for (int code : item.SyntaxTail) s += " " + num(code);
    s += " at " + num(item.SyntaxTailPos) + (item.TailChanged ? " changed" : "");
    if (item.PartBlockKind != pbNothing)
      s += " pending " + num(item.PartBlockKind) + " " + N(item.PartBlock ? KitTrim(item.PartBlock->FXml) : u"-") +
           " #" + num(item.PartIndex) + " lines " + num(item.PartBlockFirstLine) + "-" + num(item.PartBlockLastLine);
    for (const TOpenBlock& b : item.OpenSyntaxBlocks) {
      s += " open " + N(KitTrim(b.Block->FXml)) + " lines " + num(b.StartLine) + "-" + num(b.EndLine) + " node " +
           (b.HasNode ? node(b.Node) : b.DontCreateNode ? "never" : "none") + " codes";
      for (const TKitIntArray& v : b.Variables)
        for (int code : v) s += " " + num(code);
    }
    s += "}";
  }
  return s;
}

// Every state ALive keeps for a line's start (with the line's tokens, or saved along the
// text) that differs from the state a fresh parse of the same text (AFresh) has there,
// as "line L kept|saved: state / fresh: state". A state kept stale (its captures moved by
// an edit, or its line's end parsed anew) is what the next parse from it would start with.
inline std::vector<std::string> StaleStates(TParserImpl& ALive, TKitEditParser& AFresh) {
  std::vector<std::string> stale;
  const int lines = ALive.Document()->LinesCount();
  TParserImpl& fresh = AFresh.Impl();
  TSameParts parts;
  const auto check = [&](int ALine, const TParserContext& AKept, const char* AHow) {
    const TParserContext* there = fresh.Contexts().ContextAt(ALine);
    if (!there && ALine < lines) {
      AFresh.GetParsedLine(ALine);
      const TTokenLine* t = fresh.TokenCache().Find(ALine);
      if (t && t->HasStartState) there = &t->StartState;
    }
    if (there && !SameParseState(AKept, *there, parts))
      stale.push_back("line " + std::to_string(ALine) + " " + AHow + ": " + StateText(AKept) +
                      " / fresh: " + StateText(*there));
  };
  const TContextCache& saved = ALive.Contexts();
  for (int i = 0; i < saved.Count(); ++i) check(saved.LineAt(i), *saved.ContextAt(saved.LineAt(i)), "saved");
  for (int line = 0; line < lines; ++line)
    if (const TTokenLine* t = ALive.TokenCache().Find(line); t && t->HasStartState) check(line, t->StartState, "kept");
  return stale;
}

// Registers the classes of a device description with the scheme registry (once).
void RegisterDeviceClasses();

// A document with the text and the parser loaded with the pair (syntax document named
// "syntax", colour document "colors").
struct TSchemeDoc {
  TKitEditDocument Doc;
  TSchemeDoc(const std::string& AColors, const std::string& ASyntax, const TKitString& AText);
  TKitEditParser& Parser() { return static_cast<TKitEditParser&>(Doc.GetParser()); }
  TParserImpl& Impl() { return Parser().Impl(); }
  // "token:text" for every token of the line.
  std::vector<std::string> Tokens(int ALine);
  // The token name of the first token that covers the text's column.
  std::string TokenAt(int ALine, int ACol);
};

// The four-token colour scheme of the device editor.
std::string DeviceColors();

}  // namespace zv
