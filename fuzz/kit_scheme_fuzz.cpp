// Arbitrary scheme documents: a colour document, a syntax document, a second syntax
// document named "other", a text and a script of edits, separated by 0x01 bytes; an empty
// colour or syntax document stands for the built-in one. The pair
// loads or fails with the parser's scheme errors; what loads then highlights and folds the
// text, and each edit re-parses it, without a stall, a crash or another kind of error. The
// tokens cover each line exactly, and after every edit the parse equals a fresh parse of
// the new text, and so does every state the parser keeps at a line's start. Edits inside a
// line take the parser's one-line path, which re-parses that line alone when it ends as
// before; without a script a line break goes in the middle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/editor/parser_facade.h"
#include "kit/editor/scheme_support.h"
#include "kit/text/unicode.h"

using namespace zv;

namespace {

const char kColors[] =
    "<Attributes><Token name='default'/><Token name='string'/><Token name='keyword'/>"
    "<Token name='comment'/></Attributes>";

// Schemes whose state at a line's end holds offsets: end patterns that read the text their
// start captured (a block that then chains into another reading the same capture, one
// nested in a region), regions left open below a block, block starts whose codes wait in
// the syntax tail across lines, and folds. Inputs that leave the syntax document empty
// spend the fuzzer's time on texts and edits instead of on the XML.
const char kSyntax[] =
    "<SchemeList root='Main'><Scheme name='Main' defaultToken='text'>"
    "<Regex regex='\"[^\"]*\"' token0='string'/>"
    "<RegexBlock start='/\\*' end='\\*/' start_token0='comment' end_token0='comment' innerScheme='Comment'/>"
    "<RegexBlock start='@(\\w+)' end='$1' start_token0='string' end_token0='string' innerScheme='Here'/>"
    "<RegexBlock start='%(\\w)(\\w?)' end='$2$1' start_token0='keyword' innerScheme='Main' chainBlock='then'/>"
    "<ChainBlock name='then' end='$1' end_token0='keyword' innerScheme='Here'/>"
    "<Regex regex='\\[.*' innerScheme='Bracket'/>"
    "<KeywordRegex>\\b\\w+\\b</KeywordRegex><Keywords>begin end if fi while do done</Keywords>"
    "<SyntaxBlock capture='1'><Start>kw:begin</Start><End>kw:end</End></SyntaxBlock>"
    "<SyntaxBlock capture='1'><Start>kw:if</Start><End>kw:fi</End></SyntaxBlock>"
    "<SyntaxBlock capture='1'><Start>kw:while ( id )* kw:do</Start><End>kw:done</End></SyntaxBlock>"
    "</Scheme>"
    "<Scheme name='Here' defaultToken='string'/><Scheme name='Comment' defaultToken='comment'/>"
    "<Scheme name='Bracket' defaultToken='keyword'><RegexBlock start='\\{' end='\\}' innerScheme='Curly'/></Scheme>"
    "<Scheme name='Curly' defaultToken='comment'><RegexBlock start='&lt;(\\w)' end='$1&gt;' innerScheme='Main'/>"
    "</Scheme></SchemeList>";

struct TToken {
  int Start, Count, Id;
  friend bool operator==(const TToken&, const TToken&) = default;
};

struct Handler : TKitTokenHandler {
  std::vector<TToken> tokens;
  void HandleToken(const TKitSegment& ASeg, int AId, const TKitEditAttributes&) override {
    tokens.push_back({ASeg.Start, ASeg.Count, AId});
  }
};

// What the parser makes of each line: its tokens, which must cover the line exactly (a line
// longer than the parse limit may stop early), and its fold.
struct TLineParse {
  std::vector<TToken> Tokens;
  int FoldEnd;
  int Parent;
  friend bool operator==(const TLineParse&, const TLineParse&) = default;
};

std::vector<TLineParse> ParseAll(TKitEditDocument& doc, TKitEditParser& parser) {
  std::vector<TLineParse> all;
  for (int i = 0; i < doc.LinesCount(); ++i) {
    Handler h;
    parser.MarkTokens(i, h);
    const TKitSegment line = doc.GetLine(i);
    int at = line.Start;
    for (const TToken& t : h.tokens) {
      if (t.Start != at || t.Count < 0) __builtin_trap();
      at += t.Count;
    }
    if (at > line.Start + line.Count || (at != line.Start + line.Count && line.Count <= doc.MaxLineLengthToParse()))
      __builtin_trap();
    all.push_back({std::move(h.tokens), parser.IsFoldStart(i) ? parser.GetFoldEnd(i) : -1, parser.GetParentLine(i)});
  }
  return all;
}

// The parse of every line and the size of the fold tree.
struct TParse {
  std::vector<TLineParse> Lines;
  int Nodes;
  friend bool operator==(const TParse&, const TParse&) = default;
};

TParse ParseWhole(TKitEditDocument& doc) {
  auto& parser = static_cast<TKitEditParser&>(doc.GetParser());
  std::vector<TLineParse> lines = ParseAll(doc, parser);
  return {std::move(lines), parser.Impl().Tree().NodeCount()};
}

// The schemes loaded into doc and its text parsed from scratch; false when they do not load.
bool LoadSchemes(TKitEditDocument& doc, const std::vector<TKitString>& texts) {
  auto& parser = static_cast<TKitEditParser&>(doc.GetParser());
  parser.SetSchemeLoaders([&](const TKitString&) { return texts[0]; },
                          [&](const TKitString& AName) { return AName == u"other" ? texts[2] : texts[1]; });
  try {
    parser.LoadSchemeDoc(u"syntax", u"colors");
  } catch (const EKitEditParserError&) {
    return false;
  }
  parser.Refresh();
  return true;
}

// The built-in pair loaded once for the process, into a document to edit and one that parses
// from scratch: loading it for every input took two fifths of the target's time. An input
// gives both its text, which drops every parse they kept as a file loaded into a document
// does, and empties them at its end, so that no text or parse of one input reaches the next.
struct TBuiltinDocs {
  std::vector<TKitString> Texts;
  TKitEditDocument Doc;
  TKitEditDocument Fresh;
  TBuiltinDocs() : Texts(3) {
    KitUTF8ToUTF16(kColors, Texts[0], true, false);
    KitUTF8ToUTF16(kSyntax, Texts[1], true, false);
    if (!LoadSchemes(Doc, Texts) || !LoadSchemes(Fresh, Texts)) __builtin_trap();
  }
  ~TBuiltinDocs() { Empty(); }
  void Empty() {
    Doc.RefreshText(nullptr, 0);
    Fresh.RefreshText(nullptr, 0);
  }
};

// AFresh given the text of ADoc with the same lines and parsed from scratch with the schemes
// it holds. A CR and an LF that a deletion brought together stay two line breaks, where a
// text loaded at once pairs them: a character put between them and deleted before the
// parse starts keeps them apart.
void RefreshLike(TKitEditDocument& AFresh, TKitEditDocument& ADoc) {
  TKitString text;
  std::vector<int> apart;
  for (int i = 0; i < ADoc.LinesCount(); ++i) {
    const TKitSegment line = ADoc.GetLineWithCr(i);
    text += KitSegmentToStr(line);
    TKitLineSeparator kind;
    const int next = line.Start + line.Count;
    if (ADoc.GetLineEndKind(i, kind) && kind == lsCR && next < ADoc.CharsCount() &&
        ADoc.Chars().GetChar(next) == u'\n') {
      apart.push_back(static_cast<int>(text.size()));
      text += u'x';
    }
  }
  AFresh.RefreshText(text.data(), static_cast<int>(text.size()));
  for (auto it = apart.rbegin(); it != apart.rend(); ++it) AFresh.Delete(*it, 1);
  static_cast<TKitEditParser&>(AFresh.GetParser()).Refresh();
}

// One edit of the script at AAt: a kind byte, then a line and a column byte, and for an
// insertion the characters. Inside a line: up to four characters typed (line breaks typed
// as spaces), deleted, or replaced by as many; else a line break typed, or the one at the
// line's end deleted. Answers the line the edit began on, or -1 at the script's end.
int Edit(TKitEditDocument& doc, const std::string& AScript, size_t& AAt) {
  if (AAt + 3 > AScript.size()) return -1;
  const unsigned kind = static_cast<unsigned char>(AScript[AAt]);
  const int line = static_cast<unsigned char>(AScript[AAt + 1]) % doc.LinesCount();
  const TKitSegment seg = doc.GetLine(line);
  const int at = seg.Start + static_cast<unsigned char>(AScript[AAt + 2]) % (seg.Count + 1);
  AAt += 3;
  const int n = 1 + static_cast<int>(kind >> 2) % 4;
  const auto typed = [&](int ACount) {
    TKitString text;
    for (; ACount > 0 && AAt < AScript.size(); --ACount, ++AAt) {
      const char16_t c = static_cast<unsigned char>(AScript[AAt]);
      text.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
    }
    return text;
  };
  switch (kind % 4) {
    case 0: doc.Insert(at, typed(n)); break;
    case 1: doc.Delete(at, std::min(n, seg.Start + seg.Count - at)); break;
    case 2: {
      const TKitString text = typed(std::min(n, seg.Start + seg.Count - at));
      doc.Delete(at, static_cast<int>(text.size()));
      doc.Insert(at, text);
      break;
    }
    default:
      if (!(kind & 4)) doc.Insert(at, u"\r\n");
      else if (line + 1 < doc.LinesCount())
        doc.Delete(seg.Start + seg.Count, doc.GetLine(line + 1).Start - seg.Start - seg.Count);
      break;
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < Size; ++i) {
    if (Data[i] == 1 && parts.size() < 5) parts.emplace_back();
    else parts.back().push_back(static_cast<char>(Data[i]));
  }
  parts.resize(5);
  const bool builtin = parts[0].empty() && parts[1].empty() && parts[2].empty();
  if (parts[0].empty()) parts[0] = kColors;
  if (parts[1].empty()) parts[1] = kSyntax;
  std::vector<TKitString> texts(4);
  for (size_t i = 0; i < 4; ++i) KitUTF8ToUTF16(parts[i], texts[i], true, false);

  // The built-in pair without a document "other" takes the shared documents; other schemes
  // load into documents of this input alone.
  static TBuiltinDocs shared;
  std::unique_ptr<TKitEditDocument> own;
  std::unique_ptr<TKitEditDocument> ownFresh;
  struct TEmptyAtEnd {
    TBuiltinDocs* Docs;
    ~TEmptyAtEnd() {
      if (Docs) Docs->Empty();
    }
  } emptyAtEnd{builtin ? &shared : nullptr};
  if (!builtin) own = std::make_unique<TKitEditDocument>();
  TKitEditDocument& doc = builtin ? shared.Doc : *own;
  doc.RefreshText(texts[3].data(), static_cast<int>(texts[3].size()));
  auto& parser = static_cast<TKitEditParser&>(doc.GetParser());
  if (builtin) parser.Refresh();
  else if (!LoadSchemes(doc, texts)) return 0;
  ParseWhole(doc);
  const std::string& script = parts[4];
  if (doc.CharsCount() == 0 && script.empty()) return 0;
  // The parse after each edit equals the parse of the edited text from scratch, which the
  // same schemes loaded once into another document make.
  if (!builtin) {
    ownFresh = std::make_unique<TKitEditDocument>();
    if (!LoadSchemes(*ownFresh, texts)) __builtin_trap();
  }
  TKitEditDocument& fresh = builtin ? shared.Fresh : *ownFresh;
  auto& freshParser = static_cast<TKitEditParser&>(fresh.GetParser());
  size_t at = 0;
  for (int edits = 0; edits < 8; ++edits) {
    int line = 0;
    if (script.empty()) {
      if (edits > 0) break;
      doc.Insert(doc.CharsCount() / 2, u"\r\n");
    } else if ((line = Edit(doc, script, at)) < 0) {
      break;
    }
    // The edited line first, as a view repaints it: the one-line path takes it.
    parser.GetParsedLine(std::min(line, doc.LinesCount() - 1));
    RefreshLike(fresh, doc);
    // The states kept at line starts, from which later parses start, are those of a fresh
    // parse, before the whole text is asked for.
    const std::vector<std::string> stale = StaleStates(parser.Impl(), freshParser);
    for (const std::string& s : stale) std::fprintf(stderr, "%s\n", s.c_str());
    if (!stale.empty()) __builtin_trap();
    if (ParseWhole(fresh) != ParseWhole(doc)) __builtin_trap();
  }
  return 0;
}
