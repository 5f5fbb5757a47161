// The HTML scanner: one table of pages with their tokens (number, character
// offset, line, text) over the rules, their ties and the cases left open;
// the same tokens whatever the chunks the hook delivers; byte offsets; the
// default hook's carry of a zero byte; the token names and step lengths;
// Values made from tokens; the trace.
#include "gateway/forms/html_scanner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "gateway/forms/html_records.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/tests/page_fixture.h"
#include "testing/test_support.h"

namespace {

using page_fixture::scan;
using page_fixture::units;
using page_fixture::wide;

struct Case {
  std::string page;  // UCS-2 bytes
  const char* tokens;
};

TEST(HtmlScannerTest, TokensOffsetsLinesAndTexts) {
  const Case cases[] = {
      // Offsets in characters: 0, 7, 11, 12, 13.
      {wide("<INPUT NAME=a>"),
       "INPUT_S@0/1'<INPUT' NAME@7/1'NAME' IS@11/1'=' IDENTIFIER@12/1'a' TAG_E@13/1'>'"},
      // Start tags in any case; a further letter makes an identifier.
      {wide("<iNpUt>"), "INPUT_S@0/1'<iNpUt' TAG_E@6/1'>'"},
      {wide("<INPUTX>"), "INPUT_S@0/1'<INPUT' IDENTIFIER@6/1'X' TAG_E@7/1'>'"},
      // Comments.
      {wide("<!---->x"), "TEXT_TEXT@7/1'x'"},
      {wide("<!-- a > b -->x"), "TEXT_TEXT@14/1'x'"},
      {wide("<!--\n\n-->x"), "TEXT_TEXT@9/1'x'"},
      {wide("<!-->"), "COMMENT_S@0/1'<!--' TAG_E@4/1'>'"},
      // The comment ends one character behind its first "--".
      {wide("<!--x--y-->"), "TEXT_TEXT@8/1'--' TEXT_TEXT@10/1'>'"},
      // A comment left open runs to the end.
      {wide("a<!-- open\n<INPUT>"), "TEXT_TEXT@0/1'a'"},
      // Strings inside a tag, line feeds and blanks kept, no lines counted.
      {wide("<INPUT NAME=\"a b\">"),
       "INPUT_S@0/1'<INPUT' NAME@7/1'NAME' IS@11/1'=' STRING@12/1'\"a b\"' TAG_E@17/1'>'"},
      {wide("<INPUT VALUE=\"a\n\tb\"\n>"),
       "INPUT_S@0/1'<INPUT' VALUE@7/1'VALUE' IS@12/1'=' STRING@13/1'\"a\n\tb\"' TAG_E@20/2'>'"},
      // A string left open runs to the end.
      {wide("<INPUT VALUE=\"abc >"),
       "INPUT_S@0/1'<INPUT' VALUE@7/1'VALUE' IS@12/1'=' STRING@13/1'\"abc >'"},
      // Outside tags words, "=", quotes and ">" are text; NAME is no keyword.
      {wide("NAME = \"x\">"),
       "TEXT_TEXT@0/1'NAME' TEXT_TEXT@5/1'=' TEXT_TEXT@7/1'\"' TEXT_TEXT@8/1'x' "
       "TEXT_TEXT@9/1'\"' TEXT_TEXT@10/1'>'"},
      {wide("a < b 40px"), "TEXT_TEXT@0/1'a' TEXT_TEXT@2/1'<' TEXT_TEXT@4/1'b' TEXT_TEXT@6/1'40px'"},
      // Keyword, identifier and run: the longest match, the earlier rule on a tie.
      {wide("<INPUT NAMEx NAME-1 SIZE=40px VALUE=40 _a1>"),
       "INPUT_S@0/1'<INPUT' IDENTIFIER@7/1'NAMEx' NONWHITESEQ@13/1'NAME-1' SIZE@20/1'SIZE' "
       "IS@24/1'=' NONWHITESEQ@25/1'40px' VALUE@30/1'VALUE' IS@35/1'=' NUMBER@36/1'40' "
       "IDENTIFIER@39/1'_a1' TAG_E@42/1'>'"},
      {wide("<TEXTAREA rows=2 Cols=3 align ALIGN maxlength src type text checked>"),
       "TEXTAREA_S@0/1'<TEXTAREA' ROWS@10/1'rows' IS@14/1'=' NUMBER@15/1'2' COLS@17/1'Cols' "
       "IS@21/1'=' NUMBER@22/1'3' ALIGN@24/1'align' ALIGN@30/1'ALIGN' MAXLENGTH@36/1'maxlength' "
       "SRC@46/1'src' TYPE@50/1'type' TEXTT@55/1'text' CHECKED@60/1'checked' TAG_E@67/1'>'"},
      {wide("<FORM ACTION=\"/x\" METHOD=post ENCTYPE=y></FORM>"),
       "FORM_S@0/1'<FORM' ACTION@6/1'ACTION' IS@12/1'=' STRING@13/1'\"/x\"' AMETHOD@18/1'METHOD' "
       "IS@24/1'=' IDENTIFIER@25/1'post' ENCTYPE@30/1'ENCTYPE' IS@37/1'=' IDENTIFIER@38/1'y' "
       "TAG_E@39/1'>' FORM_E@40/1'</FORM>'"},
      {wide("<SELECT MULTIPLE><OPTION SELECTED>red</OPTION></SELECT>"),
       "SELECT_S@0/1'<SELECT' MULTIPLE@8/1'MULTIPLE' TAG_E@16/1'>' OPTION_S@17/1'<OPTION' "
       "SELECTED@25/1'SELECTED' TAG_E@33/1'>' TEXT_TEXT@34/1'red' OPTION_TAG_END@37/1'</OPTION>' "
       "SELECT_TAG_END@46/1'</SELECT>'"},
      {wide("<BODY bgcolor=red>\n</BODY>"),
       "BODY_S@0/1'<BODY' IDENTIFIER@6/1'bgcolor' IS@13/1'=' IDENTIFIER@14/1'red' TAG_E@17/1'>' "
       "BODY_E@19/2'</BODY>'"},
      // End tags inside an unclosed tag: </FORM> is text, the others are skipped.
      {wide("<INPUT </FORM>"), "INPUT_S@0/1'<INPUT' TEXT_TEXT@7/1'</FORM>'"},
      {wide("<INPUT </SELECT></OPTION></BODY>>"), "INPUT_S@0/1'<INPUT' TAG_E@32/1'>'"},
      {wide("<INPUT <>"), "INPUT_S@0/1'<INPUT' TEXT_TEXT@7/1'<' TAG_E@8/1'>'"},
      // Line feeds count lines outside strings and comments.
      {wide("a\nb\n\n c"), "TEXT_TEXT@0/1'a' TEXT_TEXT@2/2'b' TEXT_TEXT@6/4'c'"},
      // Units of 256 and more go by the byte rules: a run inside a tag ...
      {wide("<INPUT VALUE=") + units({0x263A}) + wide(">"),
       "INPUT_S@0/1'<INPUT' VALUE@7/1'VALUE' IS@12/1'=' NONWHITESEQ@13/1'?' TAG_E@14/1'>'"},
      // ... and a "<" byte with a high byte is no "<": skipped, the rest a run.
      {wide("a") + units({0x013C}) + wide("b"), "TEXT_TEXT@0/1'a' TEXT_TEXT@1/1'?~'"},
      // A line-feed byte without its zero byte is skipped and counts no line.
      {wide("a") + units({0x010A}) + wide("b\nc"),
       "TEXT_TEXT@0/1'a' TEXT_TEXT@1/1'?~' TEXT_TEXT@4/2'c'"},
      // Zero units belong to runs: a text input's terminator is text.
      {wide("x") + units({0}), "TEXT_TEXT@0/1'x0'"},
      {wide("<INPUT NAME") + units({0}), "INPUT_S@0/1'<INPUT' NONWHITESEQ@7/1'NAME0'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tokens, scan(c.page)) << c.tokens;
    // The tokens do not depend on how the hook cuts the input.
    EXPECT_EQ(c.tokens, scan(c.page, 1)) << c.tokens;
    EXPECT_EQ(c.tokens, scan(c.page, 3)) << c.tokens;
  }
}

TEST(HtmlScannerTest, OffsetsAreBytesOfTheText) {
  page_fixture::ScannerOn on(wide("<INPUT NAME=a>"));
  std::string starts;
  for (int t = yylex(); t != kTokEnd; t = yylex()) starts += std::to_string(PrevCurrentOffset) + ' ';
  EXPECT_EQ("0 14 22 24 26 ", starts);
  EXPECT_EQ(28, CurrentOffset);
  EXPECT_EQ(0, InTag);
  EXPECT_EQ(kTokEnd, yylex());  // the end stays the end
}

TEST(HtmlScannerTest, InTagFromTheStartTagToItsClosingGreaterThan) {
  page_fixture::ScannerOn on(wide("<FORM a><INPUT b"));
  EXPECT_EQ(kTokFormS, yylex());
  EXPECT_EQ(1, InTag);
  EXPECT_EQ(kTokIdentifier, yylex());
  EXPECT_EQ(kTokTagE, yylex());
  EXPECT_EQ(0, InTag);
  EXPECT_EQ(kTokInputS, yylex());
  EXPECT_EQ(kTokIdentifier, yylex());
  EXPECT_EQ(1, InTag);
  EXPECT_EQ(kTokEnd, yylex());
  InitLex();  // every page starts outside a tag, at line 1
  EXPECT_EQ(0, InTag);
  EXPECT_EQ(1, CurrentLine);
  EXPECT_EQ(-1, PrevCurrentOffset);
}

TEST(HtmlScannerTest, DefaultHookWidensTheStreamAndCarriesAZeroByte) {
  char page[] = "AB";
  FILE* f = fmemopen(page, 2, "r");
  ASSERT_NE(nullptr, f);
  yyin = f;
  InitLex();
  char buffer[8] = {};
  size_t n = 99;
  OUR_YY_INPUT(buffer, &n, 3);
  EXPECT_EQ(3u, n);
  EXPECT_EQ(std::string("A\0B", 3), std::string(buffer, n));
  OUR_YY_INPUT(buffer, &n, 3);  // the zero byte of B first
  EXPECT_EQ(1u, n);
  EXPECT_EQ('\0', buffer[0]);
  OUR_YY_INPUT(buffer, &n, 3);
  EXPECT_EQ(0u, n);
  yyin = nullptr;
  fclose(f);

  char form[] = "<input name=x>";
  f = fmemopen(form, sizeof form - 1, "r");
  ASSERT_NE(nullptr, f);
  yyin = f;
  NEW_YY_INPUT = OUR_YY_INPUT;
  InitLex();
  std::string tokens;
  for (int t = yylex(); t != kTokEnd; t = yylex()) tokens += std::string(PTokenText(t)) + ' ';
  EXPECT_EQ("INPUT_S NAME IS IDENTIFIER TAG_E ", tokens);
  yyin = nullptr;
  fclose(f);
  ExitLex();
}

TEST(HtmlScannerTest, TokenNamesAndStepLengths) {
  const struct {
    int32_t token;
    const char* name;
    int32_t length;
  } cases[] = {
      {257, "", 0},          {258, "_NOTOKEN", 0},     {259, "COMMENT_S", 4},
      {260, "COMMENT_E", 3}, {261, "COMMENT", 0},      {262, "INPUT_S", 7},
      {274, "TEXTT", 5},     {291, "MULTIPLE", 0},     {292, "SELECTED", 0},
      {295, "SQL_TAB", 7},   {315, "SQL_LIST_STARTROW", 17}, {329, "NONWHITESEQ", 11},
      {330, "", 0},          {0, "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.name, PTokenText(c.token)) << c.token;
    EXPECT_EQ(c.length, TokenLg(c.token)) << c.token;
  }
}

TEST(HtmlScannerTest, ValuesOfTokens) {
  const std::string quoted = wide("\"a b\"");
  Value* v = CreateValue(kTokString, quoted.data(), static_cast<int32_t>(quoted.size()), 24);
  EXPECT_EQ(kTokNoToken, v->tag_token);
  EXPECT_EQ(kTokNoToken, v->attribute_token);
  EXPECT_EQ(-1, v->tag_offset);
  EXPECT_EQ(-1, v->tag_length);
  EXPECT_EQ(12, v->value_offset);
  EXPECT_EQ(3, v->value_length);
  EXPECT_EQ(5, v->full_length);
  EXPECT_EQ(wide("a b") + std::string(2, '\0'), std::string(reinterpret_cast<char*>(v->text), 8));
  DeleteValue(v);

  // A string token cut short at the end of the input has an empty text.
  const std::string open = wide("\"");
  v = CreateValue(kTokString, open.data(), 2, 0);
  EXPECT_EQ(0, v->value_length);
  EXPECT_EQ(2, v->full_length);
  EXPECT_EQ(0, v->text[0] + v->text[1]);
  DeleteValue(v);

  const std::string word = wide("NAME");
  v = CreateValue(kTokName, word.data(), 8, 7);
  EXPECT_EQ(3, v->value_offset);
  EXPECT_EQ(4, v->value_length);
  EXPECT_EQ(4, v->full_length);
  DeleteValue(v);

  v = CreateValue(kTokNoToken, nullptr, 0, 0);
  EXPECT_EQ(nullptr, v->text);
  EXPECT_EQ(0, v->value_length);
  EXPECT_EQ(0, v->full_length);
  DeleteValue(v);
  DeleteValue(nullptr);
  DeleteValues(nullptr);
  EXPECT_EQ(0, HtmlRecordsLive());
}

TEST(HtmlScannerTest, TraceWritesEveryMatch) {
  auto r = lorva_test::run_in_child([] {
    page_fixture::ScannerOn on(wide("<input> <!--c-->"));
    TraceLexOn();
    while (yylex() != kTokEnd) {
    }
    TraceLexOff();
    return 0;
  });
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "r: 262 t:INPUT_S       l:   1 lg:12 txt:<0i0n0p0u0t0:\n"
      "r: 263 t:TAG_E         l:   1 lg:2 txt:>0:\n"
      "r: 281 t:TEXT_TEXT     l:   1 lg:2 txt: 0:(IGNORE)\n"
      "r: 261 t:COMMENT       l:   1 lg:16 txt:<0!0-0-0c0-0-0>0:(IGNORE)\n",
      r.out);
}

}  // namespace
