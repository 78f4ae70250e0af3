// Arbitrary scheme documents: a colour document, a syntax document, a second syntax
// document named "other", a text and a script of edits, separated by 0x01 bytes. The pair
// loads or fails with the parser's scheme errors; what loads then highlights and folds the
// text, and each edit re-parses it, without a stall, a crash or another kind of error. The
// tokens cover each line exactly, and after every edit the parse equals a fresh parse of
// the new text. Edits inside a line take the parser's one-line path, which re-parses that
// line alone when it ends as before; without a script a line break goes in the middle.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/editor/edit_document.h"
#include "kit/editor/parser_facade.h"
#include "kit/text/unicode.h"

using namespace zv;

namespace {

const char kColors[] =
    "<Attributes><Token name='default'/><Token name='string'/><Token name='keyword'/>"
    "<Token name='comment'/></Attributes>";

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

// fresh made the text of ADoc with the same lines, its schemes loaded. A CR and an LF that
// a deletion brought together stay two line breaks, where a text loaded at once pairs them:
// a character loaded between them and deleted before the schemes come keeps them apart.
bool LoadLike(TKitEditDocument& fresh, TKitEditDocument& ADoc, const std::vector<TKitString>& texts) {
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
  fresh.RefreshText(text.data(), static_cast<int>(text.size()));
  for (auto it = apart.rbegin(); it != apart.rend(); ++it) fresh.Delete(*it, 1);
  return LoadSchemes(fresh, texts);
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
  if (parts[0].empty()) parts[0] = kColors;
  std::vector<TKitString> texts(4);
  for (size_t i = 0; i < 4; ++i) KitUTF8ToUTF16(parts[i], texts[i], true, false);

  TKitEditDocument doc;
  doc.RefreshText(texts[3].data(), static_cast<int>(texts[3].size()));
  if (!LoadSchemes(doc, texts)) return 0;
  auto& parser = static_cast<TKitEditParser&>(doc.GetParser());
  ParseWhole(doc);
  const std::string& script = parts[4];
  if (doc.CharsCount() == 0 && script.empty()) return 0;
  // The parse after each edit equals the parse of the edited text from scratch.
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
    const TParse edited = ParseWhole(doc);
    TKitEditDocument fresh;
    if (!LoadLike(fresh, doc, texts)) __builtin_trap();
    if (ParseWhole(fresh) != edited) __builtin_trap();
  }
  return 0;
}
