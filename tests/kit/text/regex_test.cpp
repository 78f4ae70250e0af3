// The regular-expression engine: compile errors, matching in character and int-code mode,
// NeedMore, variables, substitution, split and replace, and the bounds on backtracking.
#include "kit/text/regex.h"

#include <gtest/gtest.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/text/unicode.h"

namespace zv {
namespace {

TKitString U(const std::string& S) {
  TKitString r;
  KitUTF8ToUTF16(S, r, true, false);
  return r;
}

std::string A(const TKitString& S) {
  std::string r;
  KitUTF16ToUTF8(S, r, true, false);
  return r;
}

// "text" of group 0 and the groups after it ("text|g1|g2"; "-" for a group that did not
// take part), or "none".
std::string Groups(TKitRegExp& R, bool AFound) {
  if (!AFound) return "none";
  std::string r = A(R.GetMatch(0));
  for (int i = 1; i < R.CompiledSubExpCount(); ++i) r += "|" + (R.GetMatchPos(i) < 0 ? "-" : A(R.GetMatch(i)));
  return r;
}

std::string Find(const std::string& APattern, const std::string& ASubject, const std::string& AModifiers = "") {
  TKitRegExp r;
  if (!AModifiers.empty()) r.SetModifierStr(U(AModifiers));
  r.SetExpression(U(APattern));
  r.SetInputText(U(ASubject));
  return Groups(r, r.Exec());
}

int CompileError(const std::string& APattern, const std::string& AModifiers = "") {
  TKitRegExp r;
  if (!AModifiers.empty()) r.SetModifierStr(U(AModifiers));
  try {
    r.SetExpression(U(APattern));
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(r.LastError(), e.ErrorCode);
    EXPECT_EQ(r.LastError(), 0);
    return e.ErrorCode;
  }
  return 0;
}

struct TMatchCase {
  const char* Pattern;
  const char* Modifiers;
  const char* Subject;
  const char* Expected;
};

TEST(KitRegExp, Matches) {
  const TMatchCase cases[] = {
      {"abc", "", "xxabcx", "abc"},
      {"a{2,3}", "", "aaaa", "aaa"},
      {"a{2,3}?", "", "aaaa", "aa"},
      {"a{2,3}", "-g", "aaaa", "aa"},
      {"a{2}", "", "aaaa", "aa"},
      {"a{2,}", "", "aaaaa", "aaaaa"},
      {"x*", "", "", ""},
      {"(ab){0,3}c", "", "ababc", "ababc|ab"},
      {"(ab){2,3}?", "", "ababab", "abab|ab"},
      {"(a)(?:b)(d)", "", "abd", "abd|a|d"},
      {"(?:(a)b)", "", "ab", "ab"},
      {"(a|b)+c", "", "xabbac", "abbac|a"},
      {"(a|bc)*?d", "", "abcad", "abcad|a"},
      {"(ab|a)(bc|c)", "", "abc", "abc|ab|c"},
      {"x(a|)y", "", "xy", "xy|"},
      {"(a)|b", "", "b", "b|-"},
      {"a.c", "", "a\nc", "a\nc"},
      {"a.c", "-s", "a\nc", "none"},
      {"a.c", "-s", "abc", "abc"},
      {".+", "-s", "ab\r\ncd", "ab"},
      {"[]a]+", "", "x]a]b", "]a]"},
      {"[a-]+", "", "x-a-b", "-a-"},
      {"[a-\\d]+", "", "x-a5b", "-a5"},
      {"[^abcd]", "", "abcdΆ", "Ά"},
      {"[^abcd]+", "", "abĀx", "Āx"},
      {"[a-c]+", "i", "xAbCd", "AbC"},
      {"[^a-c]+", "i", "AbCdD", "dD"},
      {"[xy]+", "i", "aXyYx", "XyYx"},
      {"[\\x41-\\x43]+", "", "ABCD", "ABC"},
      {"[\\s]+", "", "a \tb", " \t"},
      {"[\\w.]+", "", " ab.c ", "ab.c"},
      {"\\p{Lu}", "", "aĀ", "Ā"},
      {"\\P{L}+", "", "ab12Ā", "12"},
      {"\\p{ N }", "x", "a7", "7"},
      {"\\x41\\x{263A}", "", "A☺", "A☺"},
      {"\\u263a", "", "☺", "☺"},
      {"\\t\\n", "", "\t\n", "\t\n"},
      {"\\d+\\D", "", "a12b", "12b"},
      {"\\w+", "", "  héllo_1 ", "héllo_1"},
      {"\\W+", "", "ab, cd", ", "},
      {"\\s\\S", "", "a bc", " b"},
      {"\\bfoo\\b", "", "a foo b", "foo"},
      {"\\bfoo\\b", "", "afoob", "none"},
      {"\\Boo\\B", "", "foo boot", "oo"},
      {"ABC", "i", "xabcx", "abc"},
      {"(?i)abc", "", "xABcx", "ABc"},
      {"a(?i)b|c", "", "C", "C"},
      {"(a(?i)b)c", "", "aBc aBC", "aBc|aB"},
      {"(?i-i)abc", "", "ABC abc", "abc"},
      {"(a)\\1", "", "xaab", "aa|a"},
      {"(a+)b\\1", "", "aaabaa", "aabaa|aa"},
      {"(a)\\1", "i", "aA", "aA|a"},
      {"(ab)\\1*", "", "abababx", "ababab|ab"},
      {"\\2(a)", "", "a", "none"},
      // A back-reference to an empty group (here the open group itself, from its new start
      // to its old end) matches empty, and an unbounded loop stops after such an iteration.
      {"(a|\\1)*", "", "a", "a|"},
      {"(a|\\1)+", "", "a", "a|"},
      {"(a|\\1)*b", "", "aab", "aab|"},
      {"()\\1*", "", "a", "|"},
      {"()\\1+", "", "a", "|"},
      {"()\\1{99999999}", "", "a", "|"},
      {"()(?=\\1)*a", "", "a", "a|"},
      {"()(?=\\1)+a", "", "ba", "a|"},
      {"^abc", "", "abc", "abc"},
      {"^abc", "", "xabc", "none"},
      {"abc$", "", "abcx abc", "abc"},
      {"\\Aab", "", "ab", "ab"},
      {"ab\\Z", "", "abab", "ab"},
      {"a(?=b)", "", "ab", "a"},
      {"a(?=b)c", "", "abc", "abc"},
      {"a(?=x)", "", "ab", "none"},
      {"(?=\\d)\\w+", "", "ab 12c", "12c"},
      {"a(?#comment)b", "", "ab", "ab"},
      {"a # comment\r\nb", "x", "ab", "ab"},
      {"a b c", "x", "abc", "abc"},
      {"a  *", "x", "aaa", "aaa"},
      {"ab *", "x", "abbb", "abbb"},
      {"{ab}", "", "x{ab}", "{ab}"},
      {"a|b|c", "", "xc", "c"},
      {"(a|b|c)+", "", "xcab", "cab|b"},
      {"(?:a|b)*c", "", "ababc", "ababc"},
      {"(?:ab)+?c", "", "ababc", "ababc"},
      {"(?:ab)*", "-g", "abab", ""},
      {"(?:ab)+", "-g", "abab", "ab"},
      {"(?:ab)?b", "", "ab", "b"},
      {"(?:ab)?b", "", "abb", "abb"},
      {"(?:ab)??b", "", "ab", "b"},
      {"a??b", "", "ab", "ab"},
      {"a?b", "", "ab", "ab"},
      {"<.*?/>", "x", "<a> <b/>", "<a> <b/>"},
      {"< ([\\w_]+).*?>", "x", "x <Name Value='1' /> y", "<Name Value='1' />|Name"},
      {"\" .*? \"", "x", "a=\"x\" b=\"y\"", "\"x\""},
      {"//.*$", "", "a // b\r\nc", "// b\r\nc"},
      {"\\b[a-z_A-Z0-9]+\\b", "", "  <Name_1/>", "Name_1"},
  };
  for (const TMatchCase& c : cases) {
    EXPECT_EQ(Find(c.Pattern, c.Subject, c.Modifiers), c.Expected) << c.Pattern << " on " << c.Subject;
  }
}

TEST(KitRegExp, SixteenGroups) {
  std::string fifteen;
  for (int i = 0; i < 15; ++i) fifteen += "(a)";
  TKitRegExp r;
  r.SetExpression(U(fifteen));
  EXPECT_EQ(r.CompiledSubExpCount(), 16);
  r.SetInputText(U(std::string(15, 'a')));
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(15), 15);
  EXPECT_EQ(r.MatchCount(), 15);
  EXPECT_EQ(r.GetMatchPos(16), -1);
  EXPECT_EQ(CompileError(fifteen + "(a)"), 102);
  EXPECT_EQ(CompileError(fifteen + "(?:a)"), 102);
  EXPECT_EQ(r.MaxVariableId(), 15);
  int s = 0, n = 0;
  EXPECT_TRUE(r.GetVarByID(3, s, n));
  EXPECT_EQ(s, 3);
  EXPECT_EQ(n, 1);
  EXPECT_FALSE(r.GetVarByID(16, s, n));
}

TEST(KitRegExp, CompileErrors) {
  struct TCase {
    const char* Pattern;
    const char* Modifiers;
    int Code;
  };
  const TCase cases[] = {
      {"(a", "", 103},        {"a)", "", 104},     {"a)b", "", 104},        {"(a|)*", "", 106},
      {"(a?)+", "", 106},     {"\\b*", "", 106},   {"a**", "", 107},        {"a{2}*", "", 107},
      {"a*?+", "", 107},      {"\\xZZ", "", 108},  {"\\x{4G}", "", 108},    {"\\uq", "", 108},
      {"[z-a]", "", 109},     {"[a\\", "", 110},   {"\\x4", "", 111},       {"\\x{}", "", 111},
      {"\\x{41", "", 111},    {"\\u", "", 111},    {"\\u12345", "", 112},   {"\\x{10000}", "", 112},
      {"[abc", "", 113},      {"[]", "", 113},     {"[^", "", 113},         {"*a", "", 115},
      {"a|*", "", 115},       {"(+a)", "", 115},   {"(?:(?i)a)", "", 115},  {"(?:(?#c)a)", "", 115},
      {"a\\", "", 116},       {"a{123456789}", "", 122},  {"a{1,123456789}", "", 122},
      {"a{3,2}", "", 124},    {"(?#abc", "", 125}, {"(?q)", "", 127},       {"(?i", "", 127},
      {"a{1", "", 129},       {"a{", "", 129},     {"a{x}", "", 129},       {"a{1,2", "", 129},
      {"[\\D]", "", 130},     {"[\\W]", "", 130},  {"[\\S]", "", 130},      {"\\p{Xx}", "", 132},
      {"\\p{L", "", 132},     {"\\p{Lux}", "", 132}, {"\\p{lu}", "", 132},
      {"(?=a){2}", "", 141},  {"(?=a)*?", "", 141},
  };
  for (const TCase& c : cases) EXPECT_EQ(CompileError(c.Pattern, c.Modifiers), c.Code) << c.Pattern;

  // The message carries the position reached.
  TKitRegExp r;
  try {
    r.SetExpression(u"\\p{Xx}");
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_STREQ(e.what(), "TKitRegExpr(comp): Bad format for Unicode category (pos: 7)");
    EXPECT_EQ(e.CompilerErrorPos, 7);
    EXPECT_EQ(r.CompilerErrorPos(), 7);
    EXPECT_STREQ(e.ClassName(), "EKitRegExprError");
  }
  try {
    r.SetExpression(u"ab{x");
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.CompilerErrorPos, 3);  // back at the '{'
  }
  // A failed compilation leaves no program behind; the next expression compiles.
  r.SetExpression(u"b");
  r.SetInputText(u"ab");
  EXPECT_TRUE(r.Exec());

  // Empty expressions.
  TKitRegExp e;
  try {
    e.Compile();
    FAIL();
  } catch (const EKitRegExprError& x) {
    EXPECT_EQ(x.ErrorCode, 1003);
    EXPECT_STREQ(x.what(), "TKitRegExpr(exec): Not Assigned Expression Property");
  }
  e.SetInputText(u"a");
  EXPECT_THROW(e.Exec(), EKitRegExprError);
}

TEST(KitRegExp, ErrorTexts) {
  TKitRegExp r;
  const std::map<int, std::string> texts = {
      {0, "No errors"},
      {100, "TKitRegExpr(comp): Null Argument"},
      {101, "TKitRegExpr(comp): Regexp Too Big"},
      {110, "TKitRegExpr(comp): Parse Atom Trailing \\"},
      {111, "TKitRegExpr(comp): No Hex Code After \\x or \\u or \\U"},
      {114, "TKitRegExpr(comp): Internal Urp"},
      {119, "TKitRegExpr(comp): RarseAtom Internal Disaster"},
      {124, "TKitRegExpr(comp): BRACE Min Param Greater then Max"},
      {127, "TKitRegExpr(comp): Urecognized Modifier"},
      {128, "TKitRegExpr(comp): LinePairedSeparator must countain two different chars or no chars at all"},
      {129, "TKitRegExpr(comp): BRACEs are not balansed"},
      {130, "TKitRegExpr(comp): \\S, \\D, \\W are not supported in ranges operator ([...]) yet. Sorry."},
      {131, "TKitRegExpr(comp): Unicode categories and properties (\\p{Lu} etc) are not supported in ansi. Use "
            "Kit_UNICODE compilation flag"},
      {133, "TKitRegExpr(comp): Unicode char codes (\\uA0FF) are not supported in ansi. Use Kit_UNICODE "
            "compilation flag"},
      {134, "TKitRegExpr.Substitute: Bad format for substitution subexpression name. Should be: $1, ${1}, $&, "
            "${&}."},
      {136, "TKitRegExpr: Malformed int-code. Expected { code_name with spaces } or code_name (without spaces)"},
      {138, "TKitRegExpr: This construct requires int-codes mode (ModifierC=true)"},
      {140, "TKitRegExpr: Int-codes mode is incompatible with current mode set. ModifierC compatible only with "
            "ModifierX, ModifierA, ModifierG."},
      {141, "TKitRegExpr(comp): this construct ( \"+?\", \"*?\", \"{min, max}\" ) is not supported for lookahead "
            "group. Use (?= (subgroup){min,max} ) instead of (?= group ){min,max}."},
      {1004, "TKitRegExpr(exec): Corrupted Program"},
      {1008, "TKitRegExpr(exec): GetInputString Without InputString"},
      {1011, "TKitRegExpr(dump): Corrupted Opcode"},
      {1013, "This modifier is unsupported"},
      {1015, "TKitRegExpr(exec): Loop Without LoopEntry !"},
      {2000, "TKitRegExpr(misc): Bad p-code imported"},
      {2002, "TKitRegExpr: InputText or InputSource hes not been set."},
      {999, "TKitRegExpr: Unknown error"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(r.ErrorMsg(code), text) << code;
}

TEST(KitRegExp, NestingTooDeepIsAnError) {
  const std::string deep = "(?:" + std::string(5000, '(') + "a" + std::string(5000, ')') + ")";
  EXPECT_EQ(CompileError(deep), 101);
  const std::string fine = "(?:" + std::string(100, '(') + "a" + std::string(100, ')') + ")";
  EXPECT_EQ(Find(fine, "xa"), "a");
}

TEST(KitRegExp, Modifiers) {
  TKitRegExp r;
  EXPECT_EQ(A(r.ModifierStr()), "gs-imx");
  r.SetModifierStr(u"ix-");
  EXPECT_TRUE(r.ModifierI());
  EXPECT_TRUE(r.ModifierX());
  EXPECT_TRUE(r.ModifierS());
  EXPECT_EQ(A(r.ModifierStr()), "xgsi-m");
  r.SetModifierStr(u"-ix");
  EXPECT_EQ(A(r.ModifierStr()), "gs-imx");
  r.SetModifierStr(u"ISGMX");
  EXPECT_EQ(A(r.ModifierStr()), "xmgsi");
  try {
    r.SetModifierStr(u"q");
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.ErrorCode, 1013);
    EXPECT_STREQ(e.what(), "This modifier is unsupported");
  }
  EXPECT_THROW(r.GetModifier(2), EKitRegExprError);
  EXPECT_THROW(r.SetModifier(9, true), EKitRegExprError);

  TKitRegExp c;
  c.SetModifierI(true);
  try {
    c.SetModifierC(true);
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.ErrorCode, 140);
  }
  c.SetModifierI(false);
  EXPECT_THROW(c.SetModifierC(true), EKitRegExprError);  // S is set by default
  c.SetModifierS(false);
  c.SetModifierC(true);
  c.SetModifierX(true);
  c.SetModifierA(true);
  c.SetModifierG(false);
  EXPECT_THROW(c.SetModifierM(true), EKitRegExprError);
  EXPECT_THROW(c.SetModifierI(true), EKitRegExprError);
  c.SetModifierI(false);  // no change: accepted

  // Changing a modifier recompiles before the next match.
  TKitRegExp g;
  g.SetExpression(u"a+");
  g.SetInputText(u"aaa");
  ASSERT_TRUE(g.Exec());
  EXPECT_EQ(g.GetMatchLen(0), 3);
  g.SetModifierG(false);
  ASSERT_TRUE(g.Exec());
  EXPECT_EQ(g.GetMatchLen(0), 1);
}

TEST(KitRegExp, MultiLineWithCrLf) {
  TKitRegExp r;
  r.SetModifierM(true);
  r.SetExpression(u"^\\w+$");
  r.SetInputText(u"ab\r\ncd\nef");
  std::vector<std::string> found;
  for (bool ok = r.Exec(); ok; ok = r.ExecNext()) found.push_back(A(r.GetMatch(0)));
  EXPECT_EQ(found, (std::vector<std::string>{"ab", "cd", "ef"}));

  // No line start between CR and LF; a line end before the CR of a pair but not after it.
  r.SetExpression(u"^");
  r.SetInputText(u"a\r\nb");
  found.clear();
  std::vector<int> starts;
  for (bool ok = r.Exec(); ok; ok = r.ExecNext()) starts.push_back(r.GetMatchPos(0));
  EXPECT_EQ(starts, (std::vector<int>{1, 4}));
  r.SetExpression(u"$");
  starts.clear();
  for (bool ok = r.Exec(); ok; ok = r.ExecNext()) starts.push_back(r.GetMatchPos(0));
  EXPECT_EQ(starts, (std::vector<int>{2, 5}));

  // '.' without S stops at either separator and at the pair.
  r.SetModifierS(false);
  r.SetExpression(u".+");
  r.SetInputText(u"ab\rcd");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "ab");

  // Without M, ^ and $ are the ends of the range.
  EXPECT_EQ(Find("^b", "a\nb"), "none");
  EXPECT_EQ(Find("^b", "a\nb", "m"), "b");
  EXPECT_EQ(Find("a$", "a\nb", "m"), "a");

  // Other separators.
  TKitRegExp s;
  s.SetLineSeparators(u";");
  s.SetLinePairedSeparator(u"");
  EXPECT_EQ(A(s.LinePairedSeparator()), "");
  s.SetModifierM(true);
  s.SetExpression(u"^b");
  s.SetInputText(u"a;b");
  EXPECT_TRUE(s.Exec());
  EXPECT_THROW(s.SetLinePairedSeparator(u"aa"), EKitRegExprError);
  EXPECT_THROW(s.SetLinePairedSeparator(u"abc"), EKitRegExprError);
  s.SetLinePairedSeparator(u"\r\n");
  EXPECT_EQ(s.LinePairedSeparator(), u"\r\n");
}

TEST(KitRegExp, NeedMoreAtTheEndOfTheRange) {
  struct TCase {
    const char* Pattern;
    const char* Modifiers;
    const char* Subject;
    int Offset;
    int Count;
    bool Found;
    bool NeedMore;
  };
  const TCase cases[] = {
      {"abc", "", "abcd", 1, 2, false, true},
      {"abc", "", "abcd", 1, 3, true, true},  // the match ends at the end of the range
      {"abc", "", "abcd", 1, 4, true, false},
      {"abc", "a", "axcd", 1, 2, false, false},
      {"abc", "", "abxd", 1, 2, false, true},  // a failed search: more codes could hold a match
      {"abc", "i", "ABcd", 1, 2, false, true},
      {"\\d", "", "a1", 1, 1, false, true},  // the end of the range could start a match
      {"\\d", "a", "a1", 2, 0, false, true},
      {"\\D", "a", "12", 2, 0, false, true},
      {"\\d", "a", "a1", 1, 1, false, false},
      {".", "-s", "ab", 1, 0, false, true},
      {"a[bc]", "", "ab", 1, 1, false, true},
      {"a[^bc]", "", "ab", 1, 1, false, true},
      {"(a)\\1", "", "aa", 1, 1, false, true},
      {"(a)\\1", "i", "aA", 1, 1, false, true},
      {"a+", "a", "aaab", 1, 2, true, true},
      {"a+", "a", "aaab", 1, 4, true, false},
      {"a+?b", "a", "aaab", 1, 3, false, true},
      {"a{1,2}", "a", "aaa", 1, 2, true, true},
      {"x", "a", "abc", 1, 2, false, false},
      {"ab\\b", "a", "abc", 1, 2, true, true},
      {"ab\\b", "a", "abc", 1, 3, false, false},
      {"ab$", "am", "ab\r\n", 1, 2, true, true},
      {".*abc", "", "xxab", 1, 4, false, true},
      {"abc", "a", "ab", 1, -1, false, true},  // end of the source is the end of the range
  };
  for (const TCase& c : cases) {
    TKitRegExp r;
    std::string mods = c.Modifiers;
    if (mods.find('a') != std::string::npos) {
      r.SetModifierA(true);
      mods.erase(mods.find('a'), 1);
    }
    r.SetModifierStr(U(mods));
    r.SetExpression(U(c.Pattern));
    r.SetInputText(U(c.Subject));
    bool needMore = !c.NeedMore;
    EXPECT_EQ(r.Exec(c.Offset, c.Count, needMore), c.Found) << c.Pattern << " " << c.Subject << " " << c.Count;
    EXPECT_EQ(needMore, c.NeedMore) << c.Pattern << " " << c.Subject << " " << c.Count;
  }
}

TEST(KitRegExp, ExecNextAndRanges) {
  TKitRegExp r;
  r.SetExpression(u"x*");
  r.SetInputText(u"");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 1);
  EXPECT_EQ(r.GetMatchLen(0), 0);
  EXPECT_FALSE(r.ExecNext());
  EXPECT_THROW(r.ExecNext(), EKitRegExprError);

  r.SetExpression(u"\\d+");
  r.SetInputText(u"a12b345c6");
  std::vector<std::string> all;
  for (bool ok = r.Exec(); ok; ok = r.ExecNext()) all.push_back(A(r.GetMatch(0)));
  EXPECT_EQ(all, (std::vector<std::string>{"12", "345", "6"}));
  // ExecNext keeps the range end of the Exec it follows.
  all.clear();
  for (bool ok = r.Exec(1, 6); ok; ok = r.ExecNext()) all.push_back(A(r.GetMatch(0)));
  EXPECT_EQ(all, (std::vector<std::string>{"12", "34"}));
  EXPECT_FALSE(r.Exec(100));
  EXPECT_THROW(r.Exec(0), EInvalidArgument);
  EXPECT_FALSE(r.Exec(10));  // the end of the source is a valid offset
  EXPECT_FALSE(r.Exec(10, 0));

  TKitRegExp none;
  none.SetExpression(u"a");
  EXPECT_THROW(none.Exec(), EKitRegExprError);
  EXPECT_EQ(none.InputText(), u"");
  EXPECT_EQ(none.GetMatchPos(0), -1);
  EXPECT_EQ(none.GetMatchLen(-1), -1);
  EXPECT_EQ(none.GetMatch(0), u"");
}

TEST(KitRegExp, ALastStartBoundsWhereAMatchBegins) {
  // A match that begins at the last start at the latest, and reads on to the range end as
  // the same Exec without a bound would.
  struct Row {
    const char16_t* Pattern;
    const char16_t* Subject;
    int Offset, LastStart;
    std::string Expected;  // "position:length" or "none"
  };
  const Row rows[] = {
      {u"b+c", u"abbbc abc", 1, 3, "2:4"},   {u"b+c", u"abbbc abc", 5, 7, "none"},
      {u"b+c", u"abbbc abc", 5, 8, "8:2"},   {u"bc", u"abcbc", 3, 3, "none"},
      {u"bc", u"abcbc", 3, 4, "4:2"},        {u"\\d\\w", u"a12 b3", 1, 1, "none"},
      {u"\\d\\w", u"a12 b3", 1, 2, "2:2"}, {u"[yz]", u"xxz", 1, 2, "none"},
      {u"x*c", u"abc", 1, 2, "none"},        {u"x*c", u"abc", 1, 3, "3:1"},
      {u"$", u"ab", 1, 2, "none"},           {u"$", u"ab", 1, 3, "3:0"},
      {u"b", u"ab", 3, 2, "none"},
  };
  for (const Row& row : rows) {
    TKitRegExp r;
    r.SetExpression(row.Pattern);
    r.SetInputText(row.Subject);
    const bool found = r.ExecStartingBy(row.Offset, -1, row.LastStart);
    EXPECT_EQ(found ? std::to_string(r.GetMatchPos(0)) + ":" + std::to_string(r.GetMatchLen(0)) : "none",
              row.Expected)
        << A(row.Pattern) << " " << row.Offset << " " << row.LastStart;
  }
  TKitRegExp anchored;
  anchored.SetModifierA(true);
  anchored.SetExpression(u"b");
  anchored.SetInputText(u"ab");
  EXPECT_FALSE(anchored.ExecStartingBy(2, -1, 1));
  EXPECT_TRUE(anchored.ExecStartingBy(2, -1, 2));
}

// A search for a match that starts by a last start reads past it for the must-have literal,
// and for a code that no node takes before the literal, a stretch at a time: wherever the two
// stand past the last start, before, at or after the ends of those stretches, it finds the
// match of the first start from which an anchored attempt finds one.
TEST(KitRegExp, TheMustHaveLiteralPastTheLastStart) {
  struct Row {
    const char16_t* Pattern;
    const char16_t* Literal;  // what the subject holds of the literal
    char16_t Untaken;         // a code no node takes, 0 for none
  };
  const Row rows[] = {{u"[^=]+=", u"=", 0},
                      {u"[^=\\n]+=", u"=", u'\n'},
                      {u"\\w+==", u"==", u' '},
                      {u"[^<]*<a", u"<a", 0},
                      {u"x[^=]*=", u"=", 0}};
  const int lastStart = 5;
  for (const Row& row : rows) {
    TKitRegExp anchored;
    anchored.SetModifierA(true);
    anchored.SetExpression(row.Pattern);
    TKitRegExp r;
    r.SetExpression(row.Pattern);
    for (const int literal : {1, 2, 63, 64, 65, 191, 192, 193, 449, 450}) {
      std::vector<int> untakenAt = {-1};
      if (row.Untaken) untakenAt = {0, literal / 2, literal - 1, literal + 1};
      for (const int untaken : untakenAt) {
        TKitString subject(static_cast<size_t>(lastStart + literal + 8), u'x');
        subject.replace(static_cast<size_t>(lastStart - 1 + literal), TKitString(row.Literal).size(), row.Literal);
        if (untaken >= 0) subject[static_cast<size_t>(lastStart - 1 + untaken)] = row.Untaken;
        anchored.SetInputText(subject);
        r.SetInputText(subject);
        std::string expected = "none";
        for (int s = 1; s <= lastStart; ++s)
          if (anchored.Exec(s)) {
            expected = std::to_string(s) + ":" + std::to_string(anchored.GetMatchLen(0));
            break;
          }
        const bool found = r.ExecStartingBy(1, -1, lastStart);
        EXPECT_EQ(found ? std::to_string(r.GetMatchPos(0)) + ":" + std::to_string(r.GetMatchLen(0)) : "none",
                  expected)
            << A(row.Pattern) << " literal " << literal << " untaken " << untaken;
      }
    }
  }
}

TEST(KitRegExp, CodesNoMatchCanHold) {
  struct Row {
    const char16_t* Pattern;
    bool CaseInsensitive;
    const char16_t* Held;
    const char16_t* NotHeld;
  };
  const Row rows[] = {
      {u"a\\w*", false, u"a_9Z", u" \n\r-"},
      {u"ab", false, u"ab", u"AB "},
      {u"ab", true, u"abAB", u" c"},
      {u".", false, u"x \u0436", u"\n\r"},
      {u"[^a]", false, u"\n\r ", u"a"},
      {u"\\s+x?", false, u" \tx", u"ay"},
      {u"\\D", false, u"a\n", u"0"},
      // What a lookahead reads, and what a back-reference repeats, count.
      {u"(?=\n)a", false, u"\na", u"b"},
      {u"a(b)\\1", false, u"ab", u"c"},
      {u"^$", false, u"", u"a\n"},
  };
  for (const Row& row : rows) {
    TKitRegExp r;
    r.SetModifierS(false);
    r.SetModifierI(row.CaseInsensitive);
    r.SetExpression(row.Pattern);
    for (const char16_t* c = row.Held; *c; ++c) EXPECT_TRUE(r.CanConsume(*c)) << A(row.Pattern) << " " << int(*c);
    for (const char16_t* c = row.NotHeld; *c; ++c)
      EXPECT_FALSE(r.CanConsume(*c)) << A(row.Pattern) << " " << int(*c);
  }
  // An anchored program promises nothing.
  TKitRegExp anchored;
  anchored.SetModifierA(true);
  anchored.SetExpression(u"a");
  EXPECT_TRUE(anchored.CanConsume(u' '));
}

TEST(KitRegExp, AnchoredModifier) {
  TKitRegExp r;
  r.SetModifierA(true);
  r.SetExpression(u"\\w+");
  r.SetInputText(u"ab cd");
  EXPECT_TRUE(r.Exec(1));
  EXPECT_EQ(A(r.GetMatch(0)), "ab");
  EXPECT_FALSE(r.Exec(3));
  EXPECT_TRUE(r.Exec(4));
  EXPECT_EQ(A(r.GetMatch(0)), "cd");
  // Boundaries look at the code before the offset.
  r.SetExpression(u"\\bd");
  EXPECT_FALSE(r.Exec(5));
}

TEST(KitRegExp, Substitution) {
  TKitRegExp r;
  r.SetExpression(u"(\\w+)");
  r.SetInputText(u"hello");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.Substitute(u"[$1]")), "[hello]");
  EXPECT_EQ(A(r.Substitute(u"${1}x")), "hellox");
  EXPECT_EQ(A(r.Substitute(u"<$&><${&}><$0>")), "<hello><hello><hello>");
  EXPECT_EQ(A(r.Substitute(u"$9|$x|$")), "|$x|$");
  EXPECT_EQ(A(r.Substitute(u"a\\tb\\x41\\$1\\\\")), "a\tbA$1\\");
  EXPECT_EQ(A(r.Substitute(u"")), "");
  for (const char16_t* bad : {u"${1", u"${x}", u"${"}) {
    try {
      r.Substitute(bad);
      FAIL();
    } catch (const EKitRegExprError& e) {
      EXPECT_EQ(e.ErrorCode, 134);
    }
  }
  EXPECT_THROW(r.Substitute(u"\\xZZ"), EKitRegExprError);

  EXPECT_EQ(A(KitRegexReplace(u"(\\d+)-(\\d+)-(\\d+)", u"2019-01-02", u"$3.$2.$1", true)), "02.01.2019");
  EXPECT_EQ(A(KitRegexReplace(u"(\\d+)", u"a1b22", u"<$1>", false)), "a<$1>b<$1>");
  EXPECT_EQ(A(KitRegexReplace(u"x*", u"ab", u"-", false)), "-a-b-");

  TKitStringList pieces;
  KitRegexSplit(u",", u"a,b,,c", pieces);
  EXPECT_EQ(pieces, (TKitStringList{u"a", u"b", u"", u"c"}));
  KitRegexSplit(u",", u"a,", pieces);
  EXPECT_EQ(pieces, (TKitStringList{u"a"}));

  TKitRegExp e;
  e.SetExpression(u"\\d");
  e.SetInputText(u"a1b2");
  EXPECT_EQ(A(e.ReplaceEx([](TKitRegExp& x) { return TKitString(1, static_cast<char16_t>(x.GetMatch(0)[0] + 1)); })),
            "a2b3");

  EXPECT_EQ(A(KitRegexQuoteMeta(u"a.b*c[d]{e}\\(f)|^$+?")), "a\\.b\\*c\\[d\\]\\{e\\}\\\\\\(f\\)\\|\\^\\$\\+\\?");
  EXPECT_EQ(Find(A(KitRegexQuoteMeta(u"a.b*c[d]{e}")), "xa.b*c[d]{e}"), "a.b*c[d]{e}");
}

// A source of token codes, as the editor's parser provides.
class TCodeSource : public TKitRegexSource {
 public:
  explicit TCodeSource(TKitIntArray ACodes) : TKitRegexSource(32, static_cast<int>(ACodes.size())), FCodes(ACodes) {
    FIdxStart = 0;
    FIdxEnd = Count;
  }

 protected:
  void FillBuffer() override {
    for (int i = FBufferStart; i < FBufferEnd; ++i) FBuffer[static_cast<size_t>(i - FBufferStart)] = FCodes[static_cast<size_t>(i)];
  }

 private:
  TKitIntArray FCodes;
};

class KitRegExpCodes : public ::testing::Test {
 protected:
  void SetUp() override {
    R.SetModifierS(false);
    R.SetModifierC(true);
    R.SetModifierX(true);
    R.CodesResolver = [this](const TKitString& AName) {
      auto it = Names.find(A(AName));
      return it == Names.end() ? -1 : it->second;
    };
  }
  std::map<std::string, int32_t> Names = {{"kw", 1000}, {"sym a", 1001}, {"sym", 7}, {"id", 70000}, {"x", 5}};
  TKitRegExp R;
};

TEST_F(KitRegExpCodes, MatchesTokenCodes) {
  TCodeSource src({9, 1000, 1001, 1001, 1000, 7, 70000, 5});
  R.SetInputSource(&src);
  R.SetExpression(u"kw {sym a}+");
  ASSERT_TRUE(R.Exec());
  EXPECT_EQ(R.GetMatchPos(0), 1);
  EXPECT_EQ(R.GetMatchLen(0), 3);
  R.SetExpression(u"( kw | sym ) . id");
  ASSERT_TRUE(R.Exec());
  EXPECT_EQ(R.GetMatchPos(0), 4);
  EXPECT_EQ(R.GetMatchPos(1), 4);
  R.SetExpression(u"[ kw x ]+");
  ASSERT_TRUE(R.Exec(2));
  EXPECT_EQ(R.GetMatchPos(0), 4);
  R.SetExpression(u"[^kw {sym a}]");
  ASSERT_TRUE(R.Exec(1));
  EXPECT_EQ(R.GetMatchPos(0), 5);
  R.SetExpression(u"[ sym - kw ]+ id");  // a range of codes: 7..1000
  ASSERT_TRUE(R.Exec());
  EXPECT_EQ(R.GetMatchPos(0), 4);
  R.SetExpression(u"( kw ) [^kw]* \\1");
  ASSERT_TRUE(R.Exec());
  EXPECT_EQ(R.GetMatchLen(0), 4);
  R.SetExpression(u"{sym a}{2}");
  ASSERT_TRUE(R.Exec());
  EXPECT_EQ(R.GetMatchPos(0), 2);
  R.SetExpression(u"id \\Z");
  EXPECT_FALSE(R.Exec());
  EXPECT_TRUE(R.Exec(0, 7));
  EXPECT_EQ(R.InputSource(), &src);

  // Anchored with NeedMore, as the parser drives syntax blocks.
  R.SetModifierA(true);
  R.SetExpression(u"kw {sym a}* kw");
  bool more = false;
  EXPECT_FALSE(R.Exec(1, 2, more));
  EXPECT_TRUE(more);
  EXPECT_TRUE(R.Exec(1, 4, more));
  EXPECT_FALSE(R.Exec(2, 4, more));
  EXPECT_FALSE(more);

  EXPECT_THROW(R.GetMatch(0), EKitRegExprError);
  EXPECT_THROW(R.Substitute(u"$1"), EKitRegExprError);
  TKitStringList l;
  EXPECT_THROW(R.Split(l), EKitRegExprError);
}

TEST_F(KitRegExpCodes, CompileErrors) {
  const std::pair<const char*, int> cases[] = {
      {"\\d", 139}, {"\\b", 139}, {"\\x41", 139}, {"\\(", 139},  {"\\p{L}", 139}, {"[kw \\d]", 139},
      {"[kw - \\x41]", 139}, {"(?i)kw", 139}, {"(?m)kw", 139}, {"nothing", 137}, {"{sym a", 132}, {"{}", 132},
      {"{  }", 132},
  };
  for (auto [pattern, code] : cases) {
    try {
      R.SetExpression(U(pattern));
      ADD_FAILURE() << pattern;
    } catch (const EKitRegExprError& e) {
      EXPECT_EQ(e.ErrorCode, code) << pattern;
    }
  }
  R.SetExpression(u"(?x)kw");  // x is allowed
  R.CodesResolver = nullptr;
  try {
    R.SetExpression(u"kw sym");
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.ErrorCode, 135);
  }
}

TEST(KitRegExp, Variables) {
  TKitRegExp r;
  r.SetModifierX(true);
  std::map<int, TKitString> vars = {{1, u"end"}, {2, u""}};
  int calls = 0;
  r.VariablesGetter = [&](int AId, TKitIntArray& ACodes) {
    ++calls;
    for (char16_t c : vars[AId]) ACodes.push_back(c);
  };
  r.SetExpression(u"< / $1 >");
  EXPECT_TRUE(r.HasVariables());
  r.SetInputText(u"x</begin></end>");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "</end>");
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(calls, 1);  // loaded once until invalidated
  vars[1] = u"begin";
  r.InvalidateVariables();
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "</begin>");
  EXPECT_EQ(calls, 2);
  // A variable without codes matches the empty string; one as the start literal of a search.
  r.SetExpression(u"a$2b");
  r.SetInputText(u"xab");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "ab");
  r.SetExpression(u"$1 x");
  r.SetInputText(u"begin beginx");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 7);
  // A loop over a variable without codes, or over a lookahead of one, stops after an
  // iteration that matched empty.
  for (const char16_t* e : {u"x(?:$2)*y", u"x(?=$2)*y", u"x(?:$2)+y"}) {
    r.SetExpression(e);
    r.SetInputText(u"axy");
    EXPECT_TRUE(r.Exec()) << A(e);
    EXPECT_EQ(A(r.GetMatch(0)), "xy") << A(e);
  }
  // Case-insensitive variables, and a quantified one repeating its whole text.
  r.SetModifierI(true);
  r.SetExpression(u"(?:$1)+");
  r.SetInputText(u"BEGINbegin!");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchLen(0), 10);
  // Without $ digit in extended mode: end of line.
  TKitRegExp plain;
  plain.SetExpression(u"a$1");
  EXPECT_FALSE(plain.HasVariables());
}

TEST(KitRegExp, WordCharactersAndSeparators) {
  TKitRegExp r;
  r.SetExpression(u"\\b\\w+\\b");
  r.SetInputText(u"-ab-cd-");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "ab");
  r.SetWordChars(u"-");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "-ab-cd-");
  // A separator is never a word code for boundaries, even when \w holds it.
  r.SetExpression(u"\\bcd");
  r.SetWordSeparators(u"-");
  EXPECT_EQ(A(r.WordSeparators()), "-");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 5);
  r.SetSpaceChars(u"_");
  r.SetExpression(u"\\s+");
  r.SetInputText(u"a_ _b");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(A(r.GetMatch(0)), "_ _");
}

TEST(KitRegExp, FirstCharacterSet) {
  TKitRegExp r;
  bool unicode = false;
  r.SetExpression(u"(ab|c+)|[de]x|\\d");
  TKitSetOfByte s = r.GetFirstCharSetAnsi(unicode);
  for (int c = 0; c < 256; ++c)
    EXPECT_EQ(s.Contains(c), std::string("acde0123456789").find(static_cast<char>(c)) != std::string::npos) << c;
  EXPECT_TRUE(unicode);
  r.SetExpression(u"a*b");
  s = r.GetFirstCharSetAnsi(unicode);
  EXPECT_TRUE(s.Contains('a') && s.Contains('b') && !s.Contains('c'));
  r.SetExpression(u"a?");
  EXPECT_TRUE(r.GetFirstCharSetAnsi(unicode).Contains('z'));  // may match empty
  r.SetExpression(u"(?i)ab");
  s = r.GetFirstCharSetAnsi(unicode);
  EXPECT_TRUE(s.Contains('a') && s.Contains('A') && !s.Contains('b'));
  r.SetExpression(u"[^a]");
  s = r.GetFirstCharSetAnsi(unicode);
  EXPECT_TRUE(!s.Contains('a') && s.Contains('b'));
  r.SetExpression(u"\\bx{2,3}");
  s = r.GetFirstCharSetAnsi(unicode);
  EXPECT_TRUE(s.Contains('x') && !s.Contains('y'));
  r.SetExpression(u"(?:ab){0,2}c");
  s = r.GetFirstCharSetAnsi(unicode);
  EXPECT_TRUE(s.Contains('a') && s.Contains('c') && !s.Contains('b'));
}

TEST(KitRegExp, DumpListsTheProgram) {
  TKitRegExp r;
  r.SetExpression(u"ab+c(d|e){2,3}");
  const std::string d = A(r.Dump());
  EXPECT_NE(d.find(" 0:BRANCH"), std::string::npos) << d;
  EXPECT_NE(d.find(":EXACTLY"), std::string::npos) << d;
  EXPECT_NE(d.find(":PLUS"), std::string::npos) << d;
  EXPECT_NE(d.find(":LOOPENTRY"), std::string::npos) << d;
  EXPECT_NE(d.find(":LOOP ("), std::string::npos) << d;
  EXPECT_NE(d.find("OPEN[1]"), std::string::npos) << d;
  EXPECT_NE(d.find("start"), std::string::npos) << d;
  EXPECT_EQ(d.find("COMMENT"), std::string::npos);
  EXPECT_EQ(d.substr(d.size() - 2), "\r\n");
}

TEST(KitRegExp, BacktrackingIsBounded) {
  // A megabyte of hex under a repeated group: a result, not a stack overflow.
  std::string hex;
  const char* digits = "0123456789abcdef";
  for (int i = 0; i < (1 << 20); ++i) hex += digits[(i * 7 + i / 16) & 15];
  TKitRegExp r;
  r.SetModifierA(true);
  r.SetExpression(u"([0-9a-f][0-9a-f])*");
  r.SetInputText(U(hex));
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchLen(0), 1 << 20);
  r.SetExpression(u"(?:[0-9a-f]|x)*z");
  EXPECT_FALSE(r.Exec());
  r.SetExpression(u"(?:[0-9a-f]{2}?)*?$");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchLen(0), 1 << 20);

  // Exponential backtracking ends: no match is reported once the budget is spent.
  TKitRegExp p;
  p.SetExpression(u"(a+)+\\d");
  p.SetInputText(U(std::string(40, 'a')));
  bool more = false;
  EXPECT_FALSE(p.Exec(1, -1, more));
  EXPECT_TRUE(p.LimitExceeded());
  EXPECT_EQ(p.GaveUpAt(), 1);
  EXPECT_TRUE(more);
  p.SetInputText(U(std::string(40, 'a') + "1"));
  EXPECT_TRUE(p.Exec());
  EXPECT_FALSE(p.LimitExceeded());
  // A smaller budget gives up on a shorter run; one that suffices still matches.
  p.SetInputText(U(std::string(12, 'a')));
  p.SetStepBudget(100);
  EXPECT_FALSE(p.Exec(1, -1, more));
  EXPECT_TRUE(p.LimitExceeded());
  p.SetInputText(U("aa1"));
  EXPECT_TRUE(p.Exec());
  EXPECT_FALSE(p.LimitExceeded());
  p.SetStepBudget(kitRegexStepBudget);
  // A literal every match needs is looked for first.
  p.SetExpression(u"(a+)+b");
  p.SetInputText(U(std::string(100000, 'a')));
  EXPECT_FALSE(p.Exec(1, -1, more));
  EXPECT_FALSE(p.LimitExceeded());
  EXPECT_TRUE(more);

  // Empty iterations of a counted loop stop the loop instead of spinning.
  EXPECT_EQ(Find("(?:a|){0,}b", "xb"), "b");
  EXPECT_EQ(Find("(?:\\b){2,}a", "a"), "a");
  EXPECT_EQ(Find("(a|){0,5}?b", "b"), "b|-");
  EXPECT_EQ(Find("(a|){2,5}b", "b"), "b|");
}

// A program that begins with a repeated "." is tried once where it fails for every start
// the repetition reaches from there, up to where "." stops: no match is lost by that, and a
// long line costs one start rather than one per character.
TEST(KitRegExp, AProgramThatBeginsWithARepeatedDotTriesALineOnce) {
  const TMatchCase rows[] = {
      {".*x", "-s", "ab\nax", "ax"},
      {"(.*)=(.*)", "-s", "abc\nk=v", "k=v|k|v"},
      {"(?:.*)=", "-s", "abc\r\nk=", "k="},
      {".+?x", "-s", "aa\r\nbx", "bx"},
      {".*?x", "-s", "a\rbx", "bx"},
      {".{0,}x", "-s", "ab\nax", "ax"},
      {".*x", "s", "ab\nax", "ab\nax"},
      {".+x", "s", "bx", "bx"},
      // Optional repeats before it take nothing from the first start, and from a later one
      // what the "." would take, unless they go over the line's end: from there on the
      // starts are tried.
      {"\\s*(.*)=(.*)", "-s", "abc\nk=v", "k=v|k|v"},
      {"\\s*(.*)=", "-s", "ab  \n=", "=|"},
      {"([ \\r\\n]*)(.*)=", "-s", "ab \r\n=", " \r\n=| \r\n|"},
      {"[ \n]{0,3}.*=", "-s", "ab \n=", " \n="},
      {"\\d*.+x", "-s", "ab\n1x", "1x"},
      // A group read back: a later start can match where the first fails.
      {"(.*)x\\1", "-s", "zaxa", "axa|a"},
      {".*\\bq", "-s", "xq\naq q", "aq q"},
      // However many times the "." must repeat; not with a bound, where a later start
      // reaches further than the first.
      {".{2,}x", "-s", "ab\nzzx", "zzx"},
      {"(.{0,5})=", "-s", "abcdefgh x=1", "fgh x=|fgh x"},
      {".{1,3}x", "-s", "aaaaax", "aaax"},
      // The first repeat before it may take one code at least.
      {"\\s+(.*)=", "-s", "a  b\n c=", " c=|c"},
      {"[ \\t]+.*=", "-s", "\t a\r\n =", " ="},
      {"[ \n]+(.*)=", "-s", " a\n=", "\n=|"},
      {"[ \n]*(.*)y", "-s", " x\n y", "\n y|"},
  };
  for (const auto& r : rows) EXPECT_EQ(Find(r.Pattern, r.Subject, r.Modifiers), r.Expected) << r.Pattern;

  // The work: a line of 20,000 characters without the literal, then one with it, under a cap
  // that one start over the long line fits in and a start at each of its characters does not.
  TKitRegExp e;
  e.SetModifierStr(u"-s");
  e.SetStepCap(1'000'000);
  for (const char16_t* expression : {u"(.*)=(.*)", u"\\s*(.*)=(.*)"}) {
    e.SetExpression(expression);
    e.SetInputText(U(std::string(20'000, 'a') + "  \nk=v"));
    ASSERT_TRUE(e.Exec());
    EXPECT_EQ(e.GetMatch(0), u"k=v");
    EXPECT_FALSE(e.LimitExceeded());
  }
}

// A program that begins with an item of one code repeated without bound is tried once a run
// of that item: from a later start in the run the repetition reaches less.
TEST(KitRegExp, AProgramThatBeginsWithARepeatTriesARunOnce) {
  const TMatchCase rows[] = {
      {" +x", "", "a   b  x", "  x"},
      {"[^\n]*ab[^\n]*", "", "xx\nzab", "zab"},
      {"x*y", "", "xxxay", "y"},
      {"[ab]+c", "", "ababxabc", "abc"},
      {"\\s{2,}x", "", "  a   x", "   x"},
      {"(\\d+)0", "", "12 30", "30|3"},
      // With a bound a later start in the run reaches further than the first.
      {"a{1,3}b", "", "aaaab", "aaab"},
      {"[ab]{0,2}c", "", "ababc", "abc"},
  };
  for (const auto& r : rows) EXPECT_EQ(Find(r.Pattern, r.Subject, r.Modifiers), r.Expected) << r.Pattern;
}

// Whatever a failed start lets a search leave out, it finds what tries at every start find:
// the first match from each offset, held against an anchored attempt at each start in turn.
TEST(KitRegExp, AStartLeftOutForOneThatFailedHidesNoMatch) {
  const char* const patterns[] = {
      "\\s+(.*)=",     "\\s*(.*)=(.*)", "\\s*(.*?)\\s*=\\s*(.*)", " +(.*)=",      "[ \\t]+(.*)=",
      "\\s+.*=",       ".{2,}=",        "(.{0,5})=",              "[^\\n]*=[^\\n]*", "[ \\n]+(.*)=",
      "[ \\r\\n]*(.*)=", "\\s+(.*)[~^=]", "x*=",                   "\\s{2,}=",        "\\n*(.+)",
      "(?:.|\\n)+=",    "(.*)x",         ".*?=\\s*$",              "(\\s*)\\S",      "\\s*\\b=",
  };
  const char* const texts[] = {
      "  k = v\r\n\tx=1\n", " a\n=",   "abc\r\n  \r\n=", "a\rb=\n x\r", "xx  yy\n  =  \n",
      "\r\n\r\n = \r",     "x x=x\n", "  \t\n\n= ",     "=",          "",
  };
  for (const char* modifiers : {"m-s", "s", "-ms"}) {
    for (const char* pattern : patterns) {
      TKitRegExp search, anchored;
      search.SetModifierStr(U(modifiers));
      anchored.SetModifierStr(U(modifiers));
      anchored.SetModifierA(true);
      search.SetExpression(U(pattern));
      anchored.SetExpression(U(pattern));
      for (const char* text : texts) {
        const TKitString t = U(text);
        search.SetInputText(t);
        anchored.SetInputText(t);
        const int end = static_cast<int>(t.size()) + 1;
        for (int from = 1; from <= end; ++from) {
          std::string expected = "none";
          for (int p = from; p <= end; ++p)
            if (anchored.Exec(p)) {
              expected = Groups(anchored, true) + "@" + std::to_string(p);
              break;
            }
          const bool found = search.Exec(from);
          const std::string got = found ? Groups(search, true) + "@" + std::to_string(search.GetMatchPos(0)) : "none";
          EXPECT_EQ(got, expected) << pattern << " (" << modifiers << ") over \"" << text << "\" from " << from;
        }
      }
    }
  }
}

// The cap of an Exec grows with the text it searches: starts that cost a few steps a code
// never spend it, however long the text, and a costly one still does.
TEST(KitRegExp, TheCapGrowsWithTheTextSearched) {
  std::string lines;
  for (int i = 0; i < 2000; ++i) lines += "    <Item Name abc/>\n";
  TKitRegExp e;
  e.SetModifierStr(u"m-s");
  e.SetStepCap(0);
  for (const char16_t* expression : {u"\\s*(.*?)\\s*=\\s*(.*)", u"\\s+(.*)=", u"[^\\n]*k=[^\\n]*", u"(.*)=(.*)"}) {
    e.SetExpression(expression);
    e.SetInputText(U(lines + " k=v"));
    EXPECT_TRUE(e.Exec()) << A(expression);
    EXPECT_FALSE(e.LimitExceeded()) << A(expression);
  }
  e.SetExpression(u"(?:a|a)*b|c");
  e.SetInputText(U(std::string(30, 'a') + lines + "c"));
  EXPECT_FALSE(e.Exec());
  EXPECT_TRUE(e.LimitExceeded());
  EXPECT_EQ(e.GaveUpAt(), 1);

  // Shared, the cap grows with the codes the Execs are told they search together.
  e.SetExpression(u"\\s+(.*)=");
  e.SetInputText(U(lines + " k=v"));
  e.ShareStepCap(true, 0);
  EXPECT_FALSE(e.Exec());
  EXPECT_TRUE(e.LimitExceeded());
  e.ShareStepCap(true, static_cast<int64_t>(lines.size()) + 4);
  EXPECT_TRUE(e.Exec());
  EXPECT_FALSE(e.LimitExceeded());
}

TEST(KitRegExp, AStartThatRunsOutOfStepsEndsTheSearchThere) {
  // The first starts of these cost more than the whole bound; the later ones little. A
  // search gives up at the first start that runs out and tries no later one: a match found
  // there could lie past the one the costly start held. The text's first code is at 1.
  struct Row {
    const char* Expr;
    std::string Text;
    bool Found;
    int Pos, Len, GaveUpAt;
  };
  const std::string run(23, 'a');
  const Row rows[] = {
      {"(?:a|a)*b|$", run, false, -1, 0, 1},
      {"(?:a|a)*b|c", run + "c", false, -1, 0, 1},
      {"(?:a|a)*c|a", run, false, -1, 0, 1},
      {"(?:a|a)*b|$", "xy" + std::string(60, 'a'), false, -1, 0, 3},
      // A match before the costly starts is found as before.
      {"(?:a|a)*(?:b|c)", "x" + run + "cx", true, 2, 24, -1},
      {"c|(?:a|a)*b", "xc" + run, true, 2, 1, -1},
  };
  for (const Row& r : rows) {
    TKitRegExp e;
    e.SetStepBudget(100'000);
    e.SetExpression(U(r.Expr));
    e.SetInputText(U(r.Text));
    bool more = false;
    ASSERT_EQ(e.Exec(1, -1, more), r.Found) << r.Expr;
    EXPECT_EQ(e.LimitExceeded(), !r.Found) << r.Expr;
    EXPECT_EQ(e.GaveUpAt(), r.GaveUpAt) << r.Expr;
    EXPECT_EQ(more, r.GaveUpAt >= 0) << r.Expr;
    if (r.Found) {
      EXPECT_EQ(e.GetMatchPos(0), r.Pos) << r.Expr;
      EXPECT_EQ(e.GetMatchLen(0), r.Len) << r.Expr;
    }
  }
  // An anchored attempt gives up at its offset.
  TKitRegExp a;
  a.SetModifierA(true);
  a.SetExpression(u"(?:a|a)*b");
  a.SetInputText(U("x" + std::string(40, 'a')));
  EXPECT_FALSE(a.Exec(2));
  EXPECT_TRUE(a.LimitExceeded());
  EXPECT_EQ(a.GaveUpAt(), 2);
}

// Runs of a's where every start costs less than a start's own bound, and all of them
// together far more: 40 runs, each followed by APiece.
std::string Runs(const std::string& APiece) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(6, 'a') + APiece;
  return text;
}

TEST(KitRegExp, EachStartHasABoundOfItsOwn) {
  TKitRegExp e;
  e.SetStepBudget(4000);
  e.SetExpression(u"(?:a|a)*b|c");
  // One Exec passes every run before the match at the text's end: no start is given up for
  // what the starts before it cost.
  e.SetInputText(U(Runs(" ") + "c"));
  ASSERT_TRUE(e.Exec());
  EXPECT_EQ(e.GetMatchPos(0), 1 + 40 * 7);
  EXPECT_FALSE(e.LimitExceeded());
  // A start that costs more than its bound is given up alone: the search stops there, and
  // an attempt at that start alone gives up too.
  e.SetInputText(U(Runs(" ") + std::string(16, 'a') + "c"));
  EXPECT_FALSE(e.Exec());
  EXPECT_TRUE(e.LimitExceeded());
  EXPECT_EQ(e.GaveUpAt(), 1 + 40 * 7);
  TKitRegExp a;
  a.SetStepBudget(4000);
  a.SetModifierA(true);
  a.SetExpression(u"(?:a|a)*b|c");
  a.SetInputText(e.InputText());
  EXPECT_FALSE(a.Exec(1 + 40 * 7));
  EXPECT_TRUE(a.LimitExceeded());
}

TEST(KitRegExp, TheStartsOfAnExecOrOfExecsThatShareACapSpendItOnce) {
  const std::string text = Runs("c");
  TKitRegExp e;
  e.SetStepBudget(4000);
  e.SetExpression(u"(?:a|a)*b|c");
  e.SetInputText(U(text));
  const auto matches = [&] {
    int found = 0;
    for (bool ok = e.Exec(); ok; ok = e.ExecNext()) ++found;
    return found;
  };
  EXPECT_EQ(matches(), 40);
  EXPECT_FALSE(e.LimitExceeded());
  // A cap that one Exec spends before the last run: it gives up in the run where the cap
  // ran out.
  e.SetStepCap(40'000);
  const std::string spaced = Runs(" ") + "c";
  e.SetInputText(U(spaced));
  EXPECT_FALSE(e.Exec());
  EXPECT_TRUE(e.LimitExceeded());
  const int capped = e.GaveUpAt();
  EXPECT_GT(capped, 1);
  EXPECT_LT(capped, 1 + 40 * 7);
  EXPECT_EQ(spaced[static_cast<size_t>(capped - 1)], 'a');
  // Each Exec has a cap of its own: all 40 runs are found one Exec at a time.
  e.SetInputText(U(text));
  EXPECT_EQ(matches(), 40);
  // Shared: the Execs give up once the cap is spent, at the run where it ran out.
  e.ShareStepCap(true);
  const int shared = matches();
  EXPECT_GT(shared, 0);
  EXPECT_LT(shared, 40);
  EXPECT_TRUE(e.LimitExceeded());
  EXPECT_GE(e.GaveUpAt(), 1 + 7 * shared);
  EXPECT_LT(e.GaveUpAt(), 1 + 7 * shared + 6);
  // Whole again with the next call, spent again as far.
  e.ShareStepCap(true);
  EXPECT_EQ(matches(), shared);
  // Each Exec on its own cap again.
  e.ShareStepCap(false);
  EXPECT_EQ(matches(), 40);
}

TEST(KitRegExp, NestedCountedLoops) {
  EXPECT_EQ(Find("(?:(?:ab){2}c){2}", "ababcababc"), "ababcababc");
  EXPECT_EQ(Find("(?:(?:ab){2}c){2}", "ababcabc"), "none");
  EXPECT_EQ(Find("(?:(?:ab){1,2}?c){2,3}?d", "abcababcabd"), "none");
  EXPECT_EQ(Find("(?:(?:ab){1,2}?c){2,3}?d", "abcababcd"), "abcababcd");
  EXPECT_EQ(Find("(x(?:ab)+?y){2}", "xabyxababy"), "xabyxababy|xababy");
  std::string deep, subject = "a";
  for (int i = 0; i < 21; ++i) deep = "(?:" + deep + "a){1,2}?";
  TKitRegExp r;
  r.SetExpression(U(deep));
  r.SetInputText(U(subject));
  try {
    r.Exec();
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.ErrorCode, 1014);
  }
}

// PCRE2 as the yardstick where the two dialects agree: the first match from a start
// offset as (position, length) from 0, "none" when none. Only group 0: a group inside a
// lookahead captures nothing in this dialect.
std::string Pcre2First(const std::string& APattern, const std::string& AModifiers, const TKitString& ASubject,
                       int AOffset, bool AAnchored) {
  uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY;
  if (AModifiers.find('i') != std::string::npos) options |= PCRE2_CASELESS;
  if (AModifiers.find('m') != std::string::npos) options |= PCRE2_MULTILINE;
  const TKitString e = U(APattern);
  int err;
  PCRE2_SIZE where;
  std::unique_ptr<pcre2_code, void (*)(pcre2_code*)> code(
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(e.data()), e.size(), options, &err, &where, nullptr), pcre2_code_free);
  if (!code) return "no program";
  std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
      pcre2_match_data_create_from_pattern(code.get(), nullptr), pcre2_match_data_free);
  const int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(ASubject.data()), ASubject.size(),
                             static_cast<PCRE2_SIZE>(AOffset), AAnchored ? PCRE2_ANCHORED : 0, data.get(), nullptr);
  if (rc < 0) return "none";
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
  return std::to_string(ov[0]) + "+" + std::to_string(ov[1] - ov[0]);
}

// The same of this engine (a string source counts from 1), with the groups after group 0
// when AGroups is set.
std::string FirstFrom(TKitRegExp& R, int AOffset, bool AGroups = true) {
  if (!R.Exec(AOffset + 1)) return "none";
  std::string r;
  for (int g = 0; g < (AGroups ? R.CompiledSubExpCount() : 1); ++g) {
    if (g > 0) r += " ";
    if (R.GetMatchPos(g) < 0) r += "-";
    else r += std::to_string(R.GetMatchPos(g) - 1) + "+" + std::to_string(R.GetMatchLen(g));
  }
  return r;
}

// Expressions that begin with something that can match empty (a lookahead holding nothing
// or able to hold nothing, an anchor or boundary inside one, a variable without codes):
// what follows it can begin the match, so no start may be skipped for the code there. Every
// row lists the matches of a walk over the text (after an empty one the next start is one
// further); from every offset the search finds what anchored attempts find at the first
// start that holds a match, and, where the dialects agree, what PCRE2 finds. In modifier X,
// $1 holds "a", $2 "ab" and $3 nothing.
TEST(KitRegExp, ALeadingItemThatCanMatchEmptySkipsNoStart) {
  struct Row {
    const char* Pattern;
    const char* Modifiers;  // i, m, x
    const char* Subject;
    const char* Walk;
    bool Pcre2;
  };
  const Row rows[] = {
      {"(?=())", "", "ab", "0+0 1+0 2+0", true},
      {"(?=(?:))", "", "ab", "0+0 1+0 2+0", true},
      {"(?=)", "", "ab", "0+0 1+0 2+0", true},
      {"b(?=())", "", "ab", "1+1", true},
      {"(?=)b", "", "ab", "1+1", true},
      {"()(?=)b", "", "ab", "1+1", true},
      {"(?=())\\w", "", "ab", "0+1 1+1", true},
      {"(?=a*)", "", "ab", "0+0 1+0 2+0", true},
      {"(?=a?)", "", "ab", "0+0 1+0 2+0", true},
      {"(?=a|)", "", "ab", "0+0 1+0 2+0", true},
      {"(?=x*|y)", "", "ab", "0+0 1+0 2+0", true},
      {"(?=a{0,2})", "", "ab", "0+0 1+0 2+0", true},
      {"(?=(?:a|b){0,2}?)", "", "abc", "0+0 1+0 2+0 3+0", true},
      {"(?=(?=))", "", "ab", "0+0 1+0 2+0", true},
      {"(?=(?=)a)", "", "ab", "0+0", true},
      {"x|(?=)", "", "ab", "0+0 1+0 2+0", true},
      {"(?=\\b)", "", "ab c", "0+0 2+0 3+0 4+0", true},
      {"(?=\\B)", "", "ab c", "1+0", true},
      {"(?=^)", "", "ab", "0+0", true},
      {"(?=$)", "", "ab", "2+0", true},
      {"(?=^)", "m", "a\nb", "0+0 2+0", true},
      {"(?=)B", "i", "ab", "1+1", true},
      {"(?:(?=)a)*b", "", "ab", "0+2", true},
      // The dialect's own: what follows a lookahead begins after the text it looked at.
      {"(?=a*)b", "", "ab", "0+2", false},
      {"(?=a*)b", "", "bab", "0+1 1+2", false},
      // Variables without codes, before, in and after a lookahead, and repeated.
      {"$3(?=())", "x", "ab", "0+0 1+0 2+0", false},
      {"$3(?=)", "x", "ab", "0+0 1+0 2+0", false},
      {"$3+", "x", "ab", "0+0 1+0 2+0", false},
      {"$3{2}b", "x", "ab", "1+1", false},
      {"(?=$3)b", "x", "ab", "1+1", false},
      {"(?=$3+)", "x", "ab", "0+0 1+0 2+0", false},
      {"(?=$3)$1", "x", "ab", "0+1", false},
      {"(?=$1)", "x", "bab", "1+0", false},
      {"(?=$2|$3)b", "x", "abab", "1+1 3+1", false},
  };
  const auto engine = [](const Row& ARow, bool AAnchored, TKitRegExp& R) {
    const std::string mods = ARow.Modifiers;
    R.SetModifierI(mods.find('i') != std::string::npos);
    R.SetModifierM(mods.find('m') != std::string::npos);
    R.SetModifierX(mods.find('x') != std::string::npos);
    R.SetModifierA(AAnchored);
    R.VariablesGetter = [](int AId, TKitIntArray& ACodes) {
      const char* values[] = {"", "a", "ab", ""};
      for (const char* c = AId < 4 ? values[AId] : ""; *c; ++c) ACodes.push_back(*c);
    };
    R.SetExpression(U(ARow.Pattern));
    R.SetInputText(U(ARow.Subject));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.Pattern) + " over " + row.Subject);
    TKitRegExp search, anchored;
    engine(row, false, search);
    engine(row, true, anchored);
    const TKitString subject = U(row.Subject);
    const int n = static_cast<int>(subject.size());
    std::string walk;
    for (int p = 0; p <= n && search.Exec(p + 1);) {
      const int at = search.GetMatchPos(0) - 1, len = search.GetMatchLen(0);
      walk += (walk.empty() ? "" : " ") + std::to_string(at) + "+" + std::to_string(len);
      p = at + std::max(len, 1);
    }
    EXPECT_EQ(walk, row.Walk);
    for (int p = 0; p <= n; ++p) {
      std::string first = "none";
      for (int q = p; q <= n && first == "none"; ++q) first = FirstFrom(anchored, q);
      EXPECT_EQ(FirstFrom(search, p), first) << "from " << p;
      if (!row.Pcre2) continue;
      EXPECT_EQ(FirstFrom(search, p, false), Pcre2First(row.Pattern, row.Modifiers, subject, p, false)) << "from " << p;
      EXPECT_EQ(FirstFrom(anchored, p, false), Pcre2First(row.Pattern, row.Modifiers, subject, p, true)) << "at " << p;
    }
  }
}

// The dialect as the help tells it, with the editor's modifiers (M set, S clear): \s never
// takes a line end and \S does; \1 in a replacement is the character 1; no lookbehind and
// no negative lookahead; what follows a lookahead goes on after the text it looked at; a
// group inside (?:...) or (?=...) captures nothing and takes no number.
TEST(KitRegExp, TheDialectTheHelpDescribes) {
  const auto replace = [](const std::string& APattern, const std::string& ASubject, const std::string& ATemplate) {
    TKitRegExp r;
    r.SetModifierM(true);
    r.SetModifierS(false);
    r.SetExpression(U(APattern));
    r.SetInputText(U(ASubject));
    return A(r.Replace(U(ATemplate), true));
  };
  EXPECT_EQ(replace("\\s", " \t\r\n\xc2\xa0.", "_"), "__\r\n_.");
  EXPECT_EQ(replace("\\S+", "a\r\nb c", "_"), "_ _");
  EXPECT_EQ(replace("(.*)=(.*)", "a=b\nc=d\n", "\\2=\\1"), "2=1\n2=1\n");
  EXPECT_EQ(replace("(.*)=(.*)", "a=b\nc=d\n", "$2=$1"), "b=a\nd=c\n");
  EXPECT_EQ(replace("(.*)=(.*)", "a=b\n", "${2}0$20$&"), "b0a=b\n");
  EXPECT_EQ(replace("a(?=b)c", "abc ac", "_"), "_ ac");
  EXPECT_EQ(replace("(?:(\\w+)\\s*)=\\s*(.*)", "name = value\n", "[$1]"), "[value]\n");
  EXPECT_EQ(replace("a(?=(b))(.)", "abc", "[$1]"), "[c]");
  for (const char* e : {"(?<=a)b", "(?<!a)b", "(?!a)b"}) EXPECT_EQ(CompileError(e), 127) << e;
}

TEST(KitRegExp, CaseInversionFunction) {
  // A case function that pairs digits instead of letters.
  TKitRegExp r;
  r.SetModifierI(true);
  r.SetInvertCaseFn([](int32_t c) -> int32_t { return c == '1' ? '2' : c == '2' ? '1' : c; });
  r.SetExpression(u"x1");
  r.SetInputText(u"x2 X1");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 1);
  r.SetExpression(u"(?:ab)*x1");  // the must-have literal follows the same function
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 1);
  r.SetInvertCaseFn(nullptr);
  r.SetExpression(u"x1");
  ASSERT_TRUE(r.Exec());
  EXPECT_EQ(r.GetMatchPos(0), 4);
}

TEST(KitRegExp, InputOwnership) {
  TKitRegExp r;
  r.SetExpression(u"b");
  r.SetInputText(u"abc");
  EXPECT_EQ(A(r.InputText()), "abc");
  TCodeSource codes({1, 2});
  r.SetInputSource(&codes);
  try {
    (void)r.InputText();
    FAIL();
  } catch (const EKitRegExprError& e) {
    EXPECT_EQ(e.ErrorCode, 2001);
  }
  TKitStringList pieces;
  EXPECT_THROW(r.Split(pieces), EKitRegExprError);
  r.SetInputSource(nullptr);
  EXPECT_THROW(r.Replace(u"x", false), EKitRegExprError);
}

}  // namespace
}  // namespace zv
