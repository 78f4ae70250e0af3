#include "kit/editor/line_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <random>

#include "scheme_support.h"

using namespace zv;

namespace {

const std::string kColors =
    "<Attributes><Token name='default'/><Token name='string' textColor='red'/>"
    "<Token name='keyword' fontStyle='bold'/><Token name='comment' textColor='green' backgroundColor='silver'/>"
    "</Attributes>";

// Strings, block comments, keywords, and folds from begin to end.
std::string Syntax(const std::string& AMainExtra = "", const std::string& AMainAttrs = "") {
  return "<SchemeList root='Main'>"
         "<Scheme name='Main' defaultToken='text'" + AMainAttrs + ">"
         "<Regex regex='\"[^\"]*\"' token0='string'/>"
         "<RegexBlock start='/\\*' end='\\*/' start_token0='comment' end_token0='comment' innerScheme='Comment'/>"
         "<KeywordRegex>\\b\\w+\\b</KeywordRegex><Keywords>begin end if fi</Keywords>"
         "<SyntaxBlock capture='1'><Start>kw:begin</Start><End>kw:end</End></SyntaxBlock>" +
         AMainExtra +
         "</Scheme>"
         "<Scheme name='Comment' defaultToken='comment'/>"
         "</SchemeList>";
}

TKitString Lines(const std::vector<std::string>& ALines) {
  TKitString text;
  for (size_t i = 0; i < ALines.size(); ++i) text += (i ? u"\r\n" : u"") + U(ALines[i]);
  return text;
}

// ALines lines of words, "begin" on the lines of AStarts and "end" on those of AEnds.
TKitString Numbered(int ALines) {
  std::vector<std::string> lines;
  for (int i = 0; i < ALines; ++i) lines.push_back("line " + std::to_string(i) + " \"text\"");
  return Lines(lines);
}

std::vector<std::pair<int, int>> Folds(TKitEditParser& AParser, int ALines) {
  std::vector<std::pair<int, int>> folds;
  for (int i = 0; i < ALines; ++i)
    if (AParser.IsFoldStart(i)) folds.emplace_back(i, AParser.GetFoldEnd(i));
  return folds;
}

using FoldList = std::vector<std::pair<int, int>>;

}  // namespace

TEST(LineParserTest, TokensAndAttributes) {
  TSchemeDoc d(kColors, Syntax(), Lines({"begin x \"s\" /* c */ end", "  plain"}));
  EXPECT_EQ(d.Tokens(0), (std::vector<std::string>{"keyword:begin", "syntax.text: ", "syntax.id:x", "syntax.text: ",
                                                  "string:\"s\"", "syntax.text: ", "comment:/* c */",
                                                  "syntax.text: ", "keyword:end"}));
  EXPECT_EQ(d.Tokens(1), (std::vector<std::string>{"syntax.text:  ", "syntax.id:plain"}));
  // Runtime attributes: the level's defaults with the token's own over them.
  TKitEditParsedLine* line = d.Parser().GetParsedLine(0);
  std::vector<TKitEditParsedToken> tokens(static_cast<size_t>(line->TokenCount()));
  line->GetTokens(0, line->TokenCount(), tokens);
  EXPECT_EQ(tokens[0].Attrs.FontStyle, fsBold);
  EXPECT_EQ(tokens[4].Attrs.TextColor, clRed);
  EXPECT_EQ(tokens[6].Attrs.BackgroundColor, clSilver);
  EXPECT_EQ(tokens[6].Seg.Start, 12);
  EXPECT_EQ(line->GetTokenIdx(13), 6);
  EXPECT_EQ(line->GetTokenIdx(0), 0);
  EXPECT_EQ(line->GetTokens(7, 5, tokens), 2);
  // MarkTokens reports the same tokens with their ids.
  struct Handler : TKitTokenHandler {
    std::vector<int> ids;
    void HandleToken(const TKitSegment&, int AId, const TKitEditAttributes&) override { ids.push_back(AId); }
  } handler;
  d.Parser().MarkTokens(1, handler);
  TTokenTable& t = d.Impl().Model().Tokens();
  EXPECT_EQ(handler.ids, (std::vector<int>{t.Find(u"syntax.text")->ID, t.Find(u"syntax.id")->ID}));
}

TEST(LineParserTest, IndexErrors) {
  TSchemeDoc d(kColors, Syntax(), Lines({"a", ""}));
  struct Handler : TKitTokenHandler {
    void HandleToken(const TKitSegment&, int, const TKitEditAttributes&) override {}
  } handler;
  auto message = [](auto&& AFn) {
    try {
      AFn();
    } catch (const EKitEditParserError& e) {
      return e.Message();
    }
    return std::string("(no error)");
  };
  EXPECT_EQ(message([&] { d.Parser().GetParsedLine(2); }), "Invalid line index: 2. Valid range: [0, 1]");
  EXPECT_EQ(message([&] { d.Parser().MarkTokens(-1, handler); }), "Invalid line index: -1. Valid range: [0, 1]");
  std::vector<TKitEditParsedToken> tokens(3);
  EXPECT_EQ(message([&] { d.Parser().GetParsedLine(0)->GetTokens(1, 1, tokens); }),
            "Bad index for token: 1. Valid range: [0, 0]");
  EXPECT_EQ(message([&] { d.Parser().GetParsedLine(1)->GetTokenIdx(0); }), "This line does not have any tokens");
}

// A request far into a fresh text parses the lines up to it once and keeps the tokens of
// the lines around it only. An edit re-parses from near it: inside a line whose tokens are
// kept, that line alone; on a line whose tokens are gone, or one that moves every later
// line, a screen or two from a state saved before it, not the lines before or after it.
TEST(LineParserTest, ARequestParsesOnceAndAnEditRestartsNearIt) {
  TSchemeDoc d(kColors, Syntax(), Numbered(5000));
  TParserImpl& p = d.Impl();
  d.Parser().GetParsedLine(1000);
  EXPECT_GT(p.Counters.LinesParsed, 1000);
  EXPECT_LT(p.Counters.LinesParsed, 2000);  // each line once, and not on to the end
  EXPECT_TRUE(p.TokenCache().Contains(1000));
  EXPECT_FALSE(p.TokenCache().Contains(0));
  EXPECT_LT(p.TokenCache().Count(), 1000);

  // Lines parsed for an edit and the request of ALine after it.
  const auto parsedBy = [&](int ALine, const TKitString& AText, int ACol) {
    const int64_t before = p.Counters.LinesParsed;
    d.Doc.Insert(d.Doc.GetLine(ALine).Start + ACol, AText);
    d.Parser().GetParsedLine(ALine);
    return p.Counters.LinesParsed - before;
  };
  // A screen at line 420 keeps the tokens of line 500.
  d.Parser().GetParsedLine(420);
  ASSERT_TRUE(p.TokenCache().Contains(500));
  EXPECT_EQ(parsedBy(500, u"x", 0), 1);
  EXPECT_EQ(d.Tokens(500)[0], "syntax.id:xline");
  ASSERT_FALSE(p.TokenCache().Contains(800));
  const int64_t far = parsedBy(800, u"x", 0);
  EXPECT_GT(far, 0);
  EXPECT_LT(far, 200);
  EXPECT_EQ(d.Tokens(800)[0], "syntax.id:xline");
  EXPECT_TRUE(p.TokenCache().Contains(500));
  // With the whole text parsed, a new line on a screen at 1000 moves the 4000 lines after
  // it; asking for the screen again re-parses around it only.
  d.Parser().EnsureLineParsed(4999);
  for (int i = 990; i < 1040; ++i) d.Parser().GetParsedLine(i);
  const int64_t before = p.Counters.LinesParsed;
  d.Doc.Insert(d.Doc.GetLine(1000).Start + 2, u"\r\n");
  for (int i = 990; i < 1040; ++i) d.Parser().GetParsedLine(i);
  EXPECT_GT(p.Counters.LinesParsed - before, 0);
  EXPECT_LT(p.Counters.LinesParsed - before, 200);
  EXPECT_EQ(d.Tokens(1001)[0], "syntax.id:ne");
}

// An edit inside a line that leaves the line's end state as it was re-parses that line
// alone: the tokens, saved states and folds after it stay. One that changes the end state,
// or the line count, invalidates from the line on.
TEST(LineParserTest, EditInsideALineReparsesItAlone) {
  std::vector<std::string> lines;
  for (int i = 0; i < 2000; ++i) lines.push_back(i % 40 == 0 ? "begin" : i % 40 == 30 ? "end" : "line \"text\"");
  TSchemeDoc d(kColors, Syntax(), Lines(lines));
  TSchemeDoc fresh(kColors, Syntax(), Lines(lines));
  const FoldList folds = Folds(fresh.Parser(), 2000);
  TParserImpl& p = d.Impl();
  for (int i = 990; i < 1040; ++i) d.Parser().GetParsedLine(i);
  const int valid = p.LastValidLine();
  const int contexts = p.Contexts().Count();
  auto parsedBy = [&](auto&& AEdit) {
    const int64_t before = p.Counters.LinesParsed;
    AEdit();
    for (int i = 990; i < 1040; ++i) d.Parser().GetParsedLine(i);
    return p.Counters.LinesParsed - before;
  };

  EXPECT_EQ(parsedBy([&] { d.Doc.Insert(d.Doc.GetLine(1005).Start + 2, u"xy"); }), 1);
  EXPECT_EQ(p.LastValidLine(), valid);
  EXPECT_EQ(p.Contexts().Count(), contexts);
  EXPECT_EQ(d.Tokens(1005), (std::vector<std::string>{"syntax.id:lixyne", "syntax.text: ", "string:\"text\""}));
  // Tokens after the line follow the text that moved.
  EXPECT_EQ(d.Tokens(1006), (std::vector<std::string>{"syntax.id:line", "syntax.text: ", "string:\"text\""}));
  EXPECT_EQ(d.TokenAt(1039, 6), "string");
  // Several edits of the line before the next request, a deletion among them.
  EXPECT_EQ(parsedBy([&] {
              d.Doc.Delete(d.Doc.GetLine(1005).Start + 2, 2);
              d.Doc.Insert(d.Doc.GetLine(1005).Start, u"  ");
            }),
            1);
  EXPECT_EQ(d.Tokens(1005)[1], "syntax.id:line");
  EXPECT_EQ(Folds(d.Parser(), 2000), folds);

  // Opening a comment changes what every later line is.
  EXPECT_GT(parsedBy([&] { d.Doc.Insert(d.Doc.GetLine(1010).Start, u"/*"); }), 1);
  EXPECT_EQ(d.Tokens(1011), (std::vector<std::string>{"comment:line \"text\""}));
  EXPECT_EQ(d.Tokens(1039), (std::vector<std::string>{"comment:line \"text\""}));
  // Closing it again gives them back, once the states after it are found anew.
  d.Doc.Insert(d.Doc.GetLine(1010).Start + 2, u"*/");
  EXPECT_EQ(d.Tokens(1039), (std::vector<std::string>{"syntax.id:line", "syntax.text: ", "string:\"text\""}));
  EXPECT_EQ(Folds(d.Parser(), 2000), folds);

  // A line that makes or closes a fold is parsed on from there: "end" on line 1015 closes
  // the fold of 1000 early.
  d.Doc.Insert(d.Doc.GetLine(1015).Start, u"end ");
  EXPECT_EQ(d.Parser().GetFoldEnd(1000), 1015);
  d.Doc.Delete(d.Doc.GetLine(1015).Start, 4);
  EXPECT_EQ(d.Parser().GetFoldEnd(1000), 1030);
  EXPECT_EQ(Folds(d.Parser(), 2000), folds);

  // A new line moves every later line: that is no edit inside one line.
  for (int i = 990; i < 1040; ++i) d.Parser().GetParsedLine(i);
  d.Doc.Insert(d.Doc.GetLine(1020).Start, u"x\r\n");
  EXPECT_LE(p.LastValidLine(), 1019);
  EXPECT_EQ(d.Tokens(1021), (std::vector<std::string>{"syntax.id:line", "syntax.text: ", "string:\"text\""}));
  EXPECT_EQ(d.Parser().GetFoldEnd(1000), 1031);
}

TEST(LineParserTest, OverLongLineTail) {
  std::string longLine;
  for (int i = 0; i < 600; ++i) longLine += "a ";
  TSchemeDoc d(kColors, Syntax(), Lines({longLine}));
  TKitEditParsedLine* line = d.Parser().GetParsedLine(0);
  std::vector<TKitEditParsedToken> last(1);
  line->GetTokens(line->TokenCount() - 1, 1, last);
  EXPECT_EQ(N(d.Impl().Model().Tokens().At(last[0].TokenID).Name), "default");
  EXPECT_EQ(last[0].Seg.Start, 1000);
  EXPECT_EQ(last[0].Seg.Count, 200);
  // Setting the limit to the value it has does not throw the parse away.
  const int valid = d.Impl().LastValidLine();
  d.Parser().SetMaxLineLengthToParse(1000);
  EXPECT_EQ(d.Impl().LastValidLine(), valid);
  d.Doc.SetMaxLineLengthToParse(10);
  EXPECT_EQ(d.Impl().LastValidLine(), -1);
  EXPECT_EQ(d.Tokens(0).back(), "default:" + longLine.substr(10));
}

TEST(LineParserTest, UnterminatedBlockCommentRunsOn) {
  TSchemeDoc d(kColors, Syntax(), Lines({"a", "b /* open", "begin", "x \"s\"", "end */ c"}));
  EXPECT_EQ(d.Tokens(2), (std::vector<std::string>{"comment:begin"}));
  EXPECT_EQ(d.Tokens(3), (std::vector<std::string>{"comment:x \"s\""}));
  EXPECT_EQ(d.Tokens(4), (std::vector<std::string>{"comment:end */", "syntax.text: ", "syntax.id:c"}));
  // Closing the comment earlier gives the lines after it back to the main scheme.
  d.Doc.Insert(d.Doc.GetLine(1).Start + 9, u" */");
  EXPECT_EQ(d.Tokens(2), (std::vector<std::string>{"keyword:begin"}));
  EXPECT_EQ(d.Tokens(4)[0], "keyword:end");
}

// Rules and blocks that match the empty string, chained blocks that end where they begin:
// every line is parsed to its end and its tokens cover it without gaps.
TEST(LineParserTest, EmptyMatchesNeverStall) {
  const std::string syntax =
      "<SchemeList root='Main'>"
      "<Scheme name='Main'>"
      "<Regex regex='\\b' token0='string'/>"
      "<Regex regex='q*' innerScheme='Main'/>"
      "<RegexBlock start='x?' end='y?' innerScheme='Main' chainBlock='c'/>"
      "<ChainBlock name='c' end='z?' innerScheme='Main' chainBlock='c'/>"
      "<RegexBlock start='(?=a)' end='' innerScheme='Inner' closeInnerSchemes='1'><End>b?</End></RegexBlock>"
      "</Scheme>"
      "<Scheme name='Inner'><Regex regex='()' token1='comment'/><Regex regex='q*' innerScheme='Main'/></Scheme>"
      "</SchemeList>";
  const std::vector<std::string> lines = {"abc xyz qqq", "", "aaaa bbbb", "zzzz", "a b c d e f g"};
  TSchemeDoc d(kColors, syntax, Lines(lines));
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    TKitEditParsedLine* line = d.Parser().GetParsedLine(i);
    std::vector<TKitEditParsedToken> tokens(static_cast<size_t>(line->TokenCount()));
    if (!tokens.empty()) line->GetTokens(0, line->TokenCount(), tokens);
    std::string text;
    int next = d.Doc.GetLine(i).Start;
    for (const TKitEditParsedToken& t : tokens) {
      EXPECT_EQ(t.Seg.Start, next) << i;
      next = t.Seg.Start + t.Seg.Count;
      text += N(KitSegmentToStr(t.Seg));
    }
    EXPECT_EQ(text, lines[static_cast<size_t>(i)]);
  }
}

// A rule whose expression costs more than the engine may spend at the first starts of a
// line (a run of a's with no q after it) matches nowhere there, and the line is coloured
// on after them: by the other rules, and by that rule where it is cheap again, on this line
// and the next.
TEST(LineParserTest, AnExpressionCostlyAtSomeStartsStillColoursTheRestOfTheLine) {
  const std::string run(20, 'a');
  TSchemeDoc d(kColors, Syntax("<Regex regex='(?:a|a)*q' token0='comment'/>"),
               Lines({run + " \"s\" begin aaq", run + " end aaq"}));
  EXPECT_EQ(d.Tokens(0), (std::vector<std::string>{"syntax.id:" + run, "syntax.text: ", "string:\"s\"",
                                                  "syntax.text: ", "keyword:begin", "syntax.text: ", "comment:aaq"}));
  EXPECT_EQ(d.Tokens(1), (std::vector<std::string>{"syntax.id:" + run, "syntax.text: ", "keyword:end",
                                                  "syntax.text: ", "comment:aaq"}));
}

TEST(LineParserTest, FoldsNeedMinLines) {
  TSchemeDoc d(kColors, Syntax(),
               Lines({"a", "begin", "end", "begin", "x", "end", "begin", "x", "x", "end"}));
  // With the default minLines 2 a block folds once it is open two lines after its start:
  // 1..2 does not fold, 3..5 does.
  EXPECT_EQ(Folds(d.Parser(), 10), (FoldList{{3, 5}, {6, 9}}));
  EXPECT_TRUE(d.Parser().IsFoldEnd(5));
  EXPECT_EQ(d.Parser().GetFoldStart(9), 6);
  EXPECT_EQ(d.Parser().GetFoldStart(8), -1);
  EXPECT_EQ(d.Parser().GetFoldEnd(1), -1);
}

TEST(LineParserTest, FoldRows) {
  // A block that starts where another fold ends gets no fold.
  TSchemeDoc touch(kColors, Syntax(), Lines({"begin", "x", "end begin", "x", "x", "end"}));
  EXPECT_EQ(Folds(touch.Parser(), 6), (FoldList{{0, 2}}));

  // An inner block that reaches its minLines gives its enclosing block a fold at once,
  // though that one alone would be too short for its own minLines.
  const std::string nested = Syntax("<SyntaxBlock capture='1' minLines='2'><Start>kw:if</Start><End>kw:fi</End>"
                                    "</SyntaxBlock>");
  const std::string outer5 = std::string(nested).replace(nested.find("<SyntaxBlock capture='1'>"), 25,
                                                         "<SyntaxBlock capture='1' minLines='5'>");
  TSchemeDoc inner(kColors, outer5, Lines({"begin", "if", "x", "fi end", "x"}));
  EXPECT_EQ(Folds(inner.Parser(), 5), (FoldList{{0, 3}, {1, 3}}));
  EXPECT_EQ(inner.Parser().GetParentLine(2), 1);
  EXPECT_EQ(inner.Parser().GetParentLine(1), 0);
  EXPECT_EQ(inner.Parser().GetParentLine(0), -1);
  EXPECT_EQ(inner.Parser().GetParentLine(4), -1);

  // A block never closed folds to the last line.
  TSchemeDoc open(kColors, Syntax(), Numbered(500).insert(0, u"begin\r\n"));
  EXPECT_EQ(open.Parser().GetFoldEnd(0), 500);
  EXPECT_EQ(open.Parser().GetParentLine(250), 0);
}

// Codes wait in the tail while a start pattern needs more of them; a tail longer than the
// scheme's limit is dropped with its pending match.
TEST(LineParserTest, SyntaxTailLimit) {
  const std::string block =
      "<SyntaxBlock capture='1'><Start>kw:if ( id )* kw:fi</Start><End>kw:end</End></SyntaxBlock>";
  const TKitString text = Lines({"if a b c d", "fi", "x", "x", "end"});
  TSchemeDoc wide(kColors, Syntax(block), text);
  EXPECT_EQ(Folds(wide.Parser(), 5), (FoldList{{0, 4}}));
  TSchemeDoc narrow(kColors, Syntax(block, " syntaxTailMaxLength='3'"), text);
  EXPECT_EQ(Folds(narrow.Parser(), 5), FoldList{});
}

namespace {

// Schemes that keep every kind of state across lines: folds from begin/end and if/fi, a block
// start spanning lines (while ... do) whose codes wait in the syntax tail, a block whose end
// pattern reads the text its start captured, and a region left open below a block.
std::string RichSchemes() {
  const std::string syntax = Syntax(
      "<RegexBlock start='@(\\w+)' end='$1' start_token0='string' end_token0='string' innerScheme='Here'/>"
      "<Regex regex='\\[.*' innerScheme='Bracket'/>"
      "<Keywords>while do done</Keywords>"
      "<SyntaxBlock capture='1'><Start>kw:if</Start><End>kw:fi</End></SyntaxBlock>"
      "<SyntaxBlock capture='1'><Start>kw:while ( id )* kw:do</Start><End>kw:done</End></SyntaxBlock>");
  return syntax.substr(0, syntax.rfind("</SchemeList>")) +
         "<Scheme name='Here' defaultToken='string'/>"
         "<Scheme name='Bracket' defaultToken='keyword'><RegexBlock start='\\{' end='\\}' innerScheme='Curly'/>"
         "</Scheme>"
         "<Scheme name='Curly' defaultToken='comment'/>"
         "</SchemeList>";
}

// Everything a view can ask, live against a fresh parse of the same text; first the states
// the live parse keeps at line starts (each line's end state), which a later parse starts
// from.
void ExpectSameAsFresh(TSchemeDoc& ALive, const std::string& ASchemes, const std::string& AWhat) {
  TSchemeDoc fresh(kColors, ASchemes, KitSeqToStr(ALive.Doc.Chars()));
  EXPECT_EQ(StaleStates(ALive.Impl(), fresh.Parser()), std::vector<std::string>{}) << AWhat;
  const int n = ALive.Doc.LinesCount();
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(ALive.Tokens(i), fresh.Tokens(i)) << AWhat << ", line " << i;
    EXPECT_EQ(ALive.Parser().IsFoldEnd(i), fresh.Parser().IsFoldEnd(i)) << AWhat << ", line " << i;
    EXPECT_EQ(ALive.Parser().GetParentLine(i), fresh.Parser().GetParentLine(i)) << AWhat << ", line " << i;
  }
  EXPECT_EQ(Folds(ALive.Parser(), n), Folds(fresh.Parser(), n)) << AWhat;
  EXPECT_EQ(ALive.Impl().Tree().NodeCount(), fresh.Impl().Tree().NodeCount()) << AWhat;
}

}  // namespace

// Blocks of one rule after each other on a line each end where their own capture comes
// again: the end pattern is prepared anew for the second block's capture, whose level takes
// the first one's place.
TEST(LineParserTest, EachBlockEndsAtItsOwnCapture) {
  TSchemeDoc d(kColors, RichSchemes(), Lines({"@ab x ab @cd ab cd z"}));
  EXPECT_EQ(d.Tokens(0), (std::vector<std::string>{"string:@ab x ab", "syntax.text: ", "string:@cd ab cd",
                                                  "syntax.text: ", "syntax.id:z"}));
}

// Each part of the state at a line's end decides whether the lines after an edit inside it
// stay: edits that change only that part give what a fresh parse gives.
TEST(LineParserTest, EditedLineEndStates) {
  struct Edit {
    int line;
    int col;
    int remove;
    const char* insert;
  };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<Edit> edits;  // each followed by a request for its line
    int rechecks;             // edits re-parsed by their line first
  };
  const Case cases[] = {
      {"a block opens", {"a", "x", "x", "x", "x", "end", "x"}, {{1, 0, 0, "begin "}}, 1},
      {"a block closes", {"begin", "x", "x", "x", "x", "end", "x"}, {{3, 1, 0, " end"}}, 1},
      {"codes wait for the rest of a start", {"while a", "b c", "d", "do", "x", "x", "done"}, {{1, 1, 0, " \"s\""}}, 1},
      {"a start completes", {"while a", "b c", "d", "x", "x", "x", "done"}, {{2, 1, 0, " do"}}, 1},
      {"the captured word changes, not its length", {"@w here", "x", "w", "x v", "x"}, {{0, 1, 1, "v"}}, 1},
      // Editing the line after it re-reads the capture where it now is.
      {"a capture after the edit moves", {"x", "@w a", "b", "w", "x"}, {{0, 0, 0, "zz"}, {2, 0, 0, "w "}}, 1},
      // The line that makes the fold of line 0 and closes it makes and closes it again.
      {"a fold is made and closed on the line", {"begin", "x", "x end", "y", "y"}, {{2, 0, 0, "z"}}, 1},
      {"a fold made on the line closes elsewhere", {"begin", "x", "x end", "y", "end", "y"}, {{2, 1, 4, ""}}, 1},
      {"a fold closed on the line is made on another", {"begin", "x", "end", "y", "x"}, {{1, 0, 0, "end "}}, 1},
      {"the line opens a fold", {"x", "begin a", "x", "x", "end", "y"}, {{1, 6, 1, "b"}}, 1},
      {"a fold within a fold closes on the line", {"begin", "begin", "x", "x", "end b", "x", "end"}, {{4, 4, 1, ""}}, 1},
      {"a region stays open below a block", {"a [b {c", "d", "e } f", "begin", "x", "x", "end"}, {{0, 0, 0, "w "}}, 1},
      {"a block in a region closes earlier", {"a [b {c", "d", "e } f", "begin", "x", "x", "end"}, {{1, 0, 0, "} "}},
       1},
      {"a comment closes", {"/* a", "x", "begin", "x", "x", "*/ end", "x"}, {{1, 1, 0, " */"}}, 1},
  };
  const std::string schemes = RichSchemes();
  for (const Case& c : cases) {
    TSchemeDoc live(kColors, schemes, Lines(c.lines));
    for (int i = 0; i < live.Doc.LinesCount(); ++i) live.Parser().GetParsedLine(i);
    const int64_t rechecks = live.Impl().Counters.Rechecks;
    for (const Edit& e : c.edits) {
      const int at = live.Doc.GetLine(e.line).Start + e.col;
      if (e.remove > 0) live.Doc.Delete(at, e.remove);
      live.Doc.Insert(at, U(e.insert));
      live.Parser().GetParsedLine(e.line);
    }
    EXPECT_EQ(live.Impl().Counters.Rechecks - rechecks, c.rechecks) << c.what;
    ExpectSameAsFresh(live, schemes, c.what);
  }
}

namespace {

// A token of a line: where it starts in the text, its length and its name.
struct TNamedToken {
  int Start, Count;
  std::string Name;
};

std::vector<TNamedToken> NamedTokens(TSchemeDoc& ADoc, int ALine) {
  TKitEditParsedLine* line = ADoc.Parser().GetParsedLine(ALine);
  std::vector<TKitEditParsedToken> tokens(static_cast<size_t>(line->TokenCount()));
  if (!tokens.empty()) line->GetTokens(0, line->TokenCount(), tokens);
  std::vector<TNamedToken> out;
  for (const TKitEditParsedToken& t : tokens)
    out.push_back({t.Seg.Start, t.Seg.Count, N(ADoc.Impl().Model().Tokens().At(t.TokenID).Name)});
  return out;
}

// A text of every shape the rich schemes know, AShapes lines of them, and a block of
// AEntries entries whose lines open and close folds (a load profile's buffer).
TKitString RichText(int AShapes, int AEntries) {
  std::vector<std::string> lines;
  const char* shapes[] = {"begin", "key value", "if alpha", "beta [c {d", "e} f", "fi", "@w here", "w done", "end",
                          "while a", "b cd", "do", "zed \"text\"", "done", "@v note", "so much", "v"};
  for (int i = 0; i < AShapes; ++i) lines.push_back(shapes[(i * 7 + i / 10) % std::size(shapes)]);
  lines.insert(lines.end(), {"head", "begin"});
  for (int i = 0; i < AEntries; ++i) lines.insert(lines.end(), {"  if a", "    name \"value\"", "    y", "  fi"});
  lines.insert(lines.end(), {"end", "tail"});
  return Lines(lines);
}

// One kind of edit of the randomised comparison: it edits the text somewhere on the screen
// [ATop, ABottom) and answers the line the edit began on, or -1 when the screen offers no
// place for it.
using TEditAt = std::function<int(TSchemeDoc& ADoc, std::mt19937& ARng, int ATop, int ABottom)>;

unsigned Below(std::mt19937& ARng, int AN) { return ARng() % static_cast<unsigned>(std::max(1, AN)); }

// Inside a token on screen named AName (and beginning with AFirst, when given): a letter that
// makes no keyword typed after its first character, or one of its inner characters deleted.
TEditAt InsideToken(const char* AName, char16_t AFirst = 0) {
  return [AName, AFirst](TSchemeDoc& ADoc, std::mt19937& ARng, int ATop, int ABottom) {
    const bool remove = ARng() % 2 == 0;
    const int from = static_cast<int>(Below(ARng, ABottom - ATop));
    for (int k = 0; k < ABottom - ATop; ++k) {
      const int line = ATop + (from + k) % (ABottom - ATop);
      for (const TNamedToken& t : NamedTokens(ADoc, line)) {
        if (t.Name != AName || t.Count < (remove ? 3 : 2)) continue;
        if (AFirst != 0 && ADoc.Doc.Chars().GetChar(t.Start) != AFirst) continue;
        if (remove) ADoc.Doc.Delete(t.Start + 1 + static_cast<int>(Below(ARng, t.Count - 2)), 1);
        else ADoc.Doc.Insert(t.Start + 1 + static_cast<int>(Below(ARng, t.Count - 1)), u"q");
        return line;
      }
    }
    return -1;
  };
}

// The word a block start on screen captured for its end pattern ("@w"): its letter swapped
// between w and v, so that the capture keeps its place and length and names other text;
// the block then ends where the other letter comes, which the text has near.
int SwapCapturedLetter(TSchemeDoc& ADoc, std::mt19937& ARng, int ATop, int ABottom) {
  const int from = static_cast<int>(Below(ARng, ABottom - ATop));
  for (int k = 0; k < ABottom - ATop; ++k) {
    const int line = ATop + (from + k) % (ABottom - ATop);
    const TKitString text = KitSegmentToStr(ADoc.Doc.GetLine(line));
    const size_t at = text.find(u'@');
    if (at == TKitString::npos || at + 1 >= text.size() || (text[at + 1] != u'w' && text[at + 1] != u'v')) continue;
    const int pos = ADoc.Doc.GetLine(line).Start + static_cast<int>(at) + 1;
    ADoc.Doc.Delete(pos, 1);
    ADoc.Doc.Insert(pos, text[at + 1] == u'w' ? u"v" : u"w");
    return line;
  }
  return -1;
}

// A line on screen that opens or closes a fold, or -1.
int FoldLine(TSchemeDoc& ADoc, std::mt19937& ARng, int ATop, int ABottom) {
  const int from = static_cast<int>(Below(ARng, ABottom - ATop));
  for (int k = 0; k < ABottom - ATop; ++k) {
    const int line = ATop + (from + k) % (ABottom - ATop);
    if (ADoc.Parser().IsFoldStart(line) || ADoc.Parser().IsFoldEnd(line)) return line;
  }
  return -1;
}

// On a line on screen that opens or closes a fold: one of AInserts typed after its first
// word, or with ARemove also that word taken away.
TEditAt OnFoldLine(std::initializer_list<const char*> AInserts, bool ARemove) {
  const std::vector<const char*> inserts(AInserts);
  return [inserts, ARemove](TSchemeDoc& ADoc, std::mt19937& ARng, int ATop, int ABottom) {
    const int line = FoldLine(ADoc, ARng, ATop, ABottom);
    if (line < 0) return -1;
    const TKitString text = KitSegmentToStr(ADoc.Doc.GetLine(line));
    const size_t first = text.find_first_not_of(u' ');
    const size_t word = first == TKitString::npos ? text.size() : std::min(text.size(), text.find(u' ', first));
    const int start = ADoc.Doc.GetLine(line).Start;
    const unsigned pick = Below(ARng, static_cast<int>(inserts.size()) + (ARemove ? 1 : 0));
    if (pick < inserts.size()) ADoc.Doc.Insert(start + static_cast<int>(word), U(inserts[pick]));
    else if (first != TKitString::npos) ADoc.Doc.Delete(start + static_cast<int>(first), static_cast<int>(word - first));
    return line;
  };
}

// ASteps random edits of AText, of each kind in turn, on a screen whose lines are cached as
// a view makes them: after every edit the tokens, folds, parents and fold tree of the whole
// text equal those of a fresh parse. Many edits that leave their line's end state as it
// was are re-parsed by that line alone.
void ExpectEditsEqualAFreshParse(const TKitString& AText, int ASteps) {
  const char* words[] = {" begin ", " end ", " if ", " fi ", "x", "\"s\"", "\"", "/*", "*/", "@w", "w", "@v", "v",
                         "[", "{", "}", " ", "ab", " while ", " do ", " done "};
  struct Kind {
    const char* What;
    TEditAt Edit;
    bool KeepsLineEnd;  // the edit leaves its line's end state and folds as they were
  };
  const Kind kinds[] = {
      {"inside a quoted value", InsideToken("string", u'"'), true},
      {"inside a name", InsideToken("syntax.id"), true},
      {"inside a keyword", InsideToken("keyword"), false},
      {"a captured word changed, not its length", SwapCapturedLetter, false},
      {"a word typed in a line",
       [&words](TSchemeDoc& d, std::mt19937& rng, int top, int bottom) {
         const int line = top + static_cast<int>(Below(rng, bottom - top));
         const TKitSegment seg = d.Doc.GetLine(line);
         d.Doc.Insert(seg.Start + static_cast<int>(Below(rng, seg.Count + 1)), U(words[rng() % std::size(words)]));
         return line;
       },
       false},
      // After the word that opens or closes the line's fold: text, or a string.
      {"on a fold line, its folds kept", OnFoldLine({" z", " \"q\""}, false), true},
      // The word made another one, taken away, or followed by a word that makes or closes
      // folds.
      {"on a fold line, its folds changed", OnFoldLine({" fi", " end", " begin", "x"}, true), false},
      {"across a fold line",
       [](TSchemeDoc& d, std::mt19937& rng, int top, int bottom) {
         const int line = FoldLine(d, rng, top, bottom);
         if (line < 1 || line + 1 >= d.Doc.LinesCount()) return -1;
         // From inside the line before it to inside the line after it.
         const TKitSegment before = d.Doc.GetLine(line - 1), after = d.Doc.GetLine(line + 1);
         const int from = before.Start + static_cast<int>(Below(rng, before.Count + 1));
         const int to = after.Start + static_cast<int>(Below(rng, after.Count + 1));
         d.Doc.Delete(from, to - from);
         return line - 1;
       },
       false},
      {"joining lines",
       [](TSchemeDoc& d, std::mt19937& rng, int top, int bottom) {
         const int line = top + static_cast<int>(Below(rng, bottom - top));
         if (line + 1 >= d.Doc.LinesCount()) return -1;
         const TKitSegment seg = d.Doc.GetLine(line);
         d.Doc.Delete(seg.Start + seg.Count, d.Doc.GetLine(line + 1).Start - seg.Start - seg.Count);
         return line;
       },
       false},
      {"splitting a line",
       [](TSchemeDoc& d, std::mt19937& rng, int top, int bottom) {
         const int line = top + static_cast<int>(Below(rng, bottom - top));
         const TKitSegment seg = d.Doc.GetLine(line);
         d.Doc.Insert(seg.Start + static_cast<int>(Below(rng, seg.Count + 1)), u"\r\n");
         return line;
       },
       false},
  };
  const std::string schemes = RichSchemes();
  TSchemeDoc live(kColors, schemes, AText);
  TParserImpl& p = live.Impl();
  std::mt19937 rng(11);
  int top = 0, kept = 0, keptAlone = 0;
  for (int step = 0; step < ASteps && !::testing::Test::HasFailure(); ++step) {
    const Kind& kind = kinds[step % std::size(kinds)];
    const int count = live.Doc.LinesCount();
    if (step % 16 == 0) top = static_cast<int>(Below(rng, count - 30));
    // The screen as a view shows it; its last line stays below the edits, as a next line's
    // cached start state is what lets an edit be re-parsed by its line alone.
    const int bottom = std::min(count, top + 30);
    for (int i = top; i < bottom; ++i) live.Parser().GetParsedLine(i);
    const int64_t before = p.Counters.LinesParsed;
    const int line = kind.Edit(live, rng, top, std::max(top + 1, bottom - 1));
    if (line < 0) continue;
    live.Parser().GetParsedLine(std::min(line, live.Doc.LinesCount() - 1));
    if (kind.KeepsLineEnd) {
      ++kept;
      if (p.Counters.LinesParsed - before == 1) ++keptAlone;
    }
    ExpectSameAsFresh(live, schemes, std::string(kind.What) + ", step " + std::to_string(step));
  }
  EXPECT_GT(kept, ASteps / 16);
  EXPECT_GT(keptAlone * 3, kept) << keptAlone << " of " << kept;
}

}  // namespace

// The schemes keep offsets in the parse state (an end pattern that reads the start's
// capture), leave a region open below a block at a line's end, and hold codes in the syntax
// tail while a block start spanning lines waits for its last code. In the short text the
// parser keeps the tokens of every line, so a start state an edit left stale stays for a
// later edit to trip on; the long one is parsed again from the states saved along it.
TEST(LineParserTest, EditsEqualAFreshParse) {
  for (const auto& [shapes, entries] : {std::pair{100, 12}, std::pair{150, 60}}) {
    SCOPED_TRACE(std::to_string(shapes + 4 * entries + 4) + " lines");
    ExpectEditsEqualAFreshParse(RichText(shapes, entries), 320);
  }
}

TEST(LineParserTest, FacadeWithAndWithoutSchemes) {
  TSchemeDoc d(kColors, Syntax(), Lines({"begin", "x", "x", "end"}));
  EXPECT_TRUE(d.Parser().IsFoldStart(0));
  d.Parser().UnloadSchemes();
  EXPECT_FALSE(d.Parser().IsFoldStart(0));
  EXPECT_EQ(d.Parser().GetFoldEnd(0), -1);
  EXPECT_EQ(d.Parser().GetParentLine(1), -1);
  EXPECT_EQ(d.Parser().GetParsedLine(0)->TokenCount(), 0);
  TKitIntArray ids{5};
  d.Parser().GetAllTokenIDs(u"string", ids);
  EXPECT_TRUE(ids.empty());

  TSchemeDoc q("<Attributes><Token name='string'/><Token name='xml.string'/><Token name='notstring'/>"
               "<Token name='default'/></Attributes>",
               "<SchemeList root='M'><Scheme name='M'><Regex regex='a' token0='string'/></Scheme></SchemeList>",
               u"a");
  q.Parser().GetAllTokenIDs(u"string", ids);
  EXPECT_EQ(ids, (TKitIntArray{0, 1}));
}
