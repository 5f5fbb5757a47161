// Form analysis: small fixture forms read from files into their table
// definitions (names, types, lengths, true and permitted values, locations)
// and messages, the BODY and ACTION checks, the parse result's locations,
// the parser inputs (a file collected exactly, a text with its terminator,
// the sources and their failures, a collected text that cannot grow) and
// the switch that every entry point asks.
#include "gateway/forms/form_analysis.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/forms/html_records.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/tests/page_fixture.h"
#include "testing/test_support.h"

namespace {

using uctext::S;
using uctext::U;

// Each test runs between ParserInit and ParserExit, because the entry points refuse to work while
// the parser is switched off. Table tests go through parse_file, which carries a page from a file
// to a ParserInput, a DDL list and a line of text per column, so expectations stay plain strings.
class FormAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UCString err[200];
    ASSERT_EQ(1, ParserInit(sizeof err, err));
  }
  // The records of the last parse stay alive after it returns, so ExitLex has to free them here or
  // they would carry over into the next test.
  void TearDown() override {
    ExitLex();
    ParserExit();
  }

  // The outcome of ParseDdl over a page written to a file.
  struct Parsed {
    // Starts at -1, which is neither the 0 of a failure nor the 1 of a success, so a page whose
    // input could not be opened cannot pass as either.
    int result = -1;
    std::string message;
    std::string columns;  // one line per column of every table
    ParseInfo info{};
    uint32_t tables = 0;
  };

  // Copies the message, the table count and the columns into plain values before the list and the
  // input are released, so the returned Parsed holds no pointer to a table.
  Parsed parse_file(const std::string& page) {
    dir_.write("form.html", page);
    ParserInput* input = nullptr;
    int file_error = -1;
    // UCString counts bytes and a character takes two, so this has room for 501 characters with
    // the terminator. Zeroed, it reads as an empty message if nothing is written to it.
    UCString err[1002] = {0};
    Parsed out;
    if (SetParserInput(nullptr, dir_.file("form.html").c_str(), nullptr, &input, &file_error,
                       sizeof err, err) != 1) {
      ADD_FAILURE() << S(err);
      return out;
    }
    DDL* list = nullptr;
    out.result = ParseDdl(input, &list, &out.info, sizeof err, err);
    // Has to be taken before ExitParser, which is handed the same buffer and may overwrite it.
    out.message = S(err);
    out.tables = DDLGetNoOf(list);
    // Tables and columns are numbered from 1, while the values inside a column are indexed from 0.
    // The page is passed along so that offsets can be turned back into the tag's text.
    for (uint32_t n = 1; n <= out.tables; ++n) out.columns += describe(list, n, page);
    DDLDeleteList(&list);
    ExitParser(input, sizeof err, err);
    return out;
  }

  // "name type(length) tv=... values=a,b @<the tag>" per column.
  static std::string describe(const DDL* list, uint32_t n, const std::string& page) {
    std::string out;
    for (uint32_t m = 1; m <= DDLNoOfAttributes(list, n); ++m) {
      const DDLAttribute* c = GetDDLAttribute(list, n, m);
      out += std::string(c->name) + ' ' + DataTypeText[c->type] + '(' +
             std::to_string(c->length) + ')';
      if (c->type == kDdlBoolean) out += std::string(" tv=") + c->true_value;
      if (c->value_count > 0) {
        out += " values=";
        for (uint32_t v = 0; v < c->value_count; ++v)
          out += (v > 0 ? "," : "") + S(c->values[v]);
      }
      // The field name is shown only where it differs from the column name, as for a checkbox
      // "news" without a value, whose column is "newson". Plain text fields therefore have no
      // "field=" part.
      if (std::string(c->comment) != S(DDLGetAttributeName(list, n, m)))
        out += std::string(" field=") + c->comment;
      // Offset and length count characters, which equal bytes in the page because the file is
      // widened byte by byte. An offset beyond the page makes substr throw, so a wrong location
      // cannot go unnoticed.
      out += " @" + page.substr(c->field_offset, c->field_length) + '\n';
    }
    return out;
  }

  lorva_test::TempDir dir_;
};

// Fields in a form of a valid page; the first field starts at character 32.
const std::string kHead = "<HTML><BODY>\n<FORM ACTION=\"/x\">\n";
// Closes what kHead opens. Together they give a valid BODY and ACTION, so a message in a case
// built from them comes from the fields.
const std::string kTail = "\n</FORM>\n</BODY></HTML>\n";

TEST_F(FormAnalysisTest, ColumnsAndMessagesOfFixtureForms) {
  // The messages below spell offsets out as numbers. The head has 13 + 19 = 32 characters, so a
  // bad first tag is reported at 32, and one after "x " at 34.
  ASSERT_EQ(32u, kHead.size());
  // The cases pin how a column is derived. A group of radio buttons or a plain SELECT gives one
  // char column as wide as its longest value: S, M and XL give char(2). A checkbox or an option of
  // a SELECT MULTIPLE gives a boolean named field plus value. A text field is char with SIZE and
  // varchar(0) without. A SIZE outside 32 bits counts as 0: 4294967316 is 2^32 + 20 and must not
  // wrap to 20.
  const struct {
    const char* fields;
    const char* columns;
    const char* message;
  } cases[] = {
      {"<INPUT TYPE=radio NAME=size VALUE=S><INPUT TYPE=radio NAME=size VALUE=M>"
       "<INPUT TYPE=RADIO NAME=size VALUE=XL>",
       "size char(2) values=S,M,XL @<INPUT TYPE=radio NAME=size VALUE=S>\n", ""},
      {"<INPUT TYPE=checkbox NAME=news>", "newson boolean(0) tv=on field=news @<INPUT "
                                          "TYPE=checkbox NAME=news>\n",
       ""},
      {"<INPUT TYPE=checkbox NAME=news VALUE=yes>",
       "newsyes boolean(0) tv=yes field=news @<INPUT TYPE=checkbox NAME=news VALUE=yes>\n", ""},
      {"<SELECT MULTIPLE NAME=c>\n<OPTION>red\n<OPTION> green </OPTION>\n</SELECT>",
       "cred boolean(0) tv=red field=c @<SELECT MULTIPLE NAME=c>\n"
       "cgreen boolean(0) tv=green field=c @<SELECT MULTIPLE NAME=c>\n",
       ""},
      {"<SELECT NAME=s><OPTION VALUE=1>one<OPTION>longer<OPTION VALUE=\"\">x</SELECT>",
       "s char(6) values=1,longer,x @<SELECT NAME=s>\n", ""},
      {"<SELECT NAME=s></SELECT><SELECT MULTIPLE NAME=m></SELECT>", "", ""},
      {"<INPUT NAME=t SIZE=20>", "t char(20) @<INPUT NAME=t SIZE=20>\n", ""},
      {"<INPUT TYPE=text NAME=t>", "t varchar(0) @<INPUT TYPE=text NAME=t>\n", ""},
      {"<INPUT NAME=t SIZE=abc>", "t char(0) @<INPUT NAME=t SIZE=abc>\n", ""},
      {"<INPUT NAME=t SIZE=\"12px\">", "t char(12) @<INPUT NAME=t SIZE=\"12px\">\n", ""},
      {"<INPUT NAME=t SIZE=2147483647>", "t char(2147483647) @<INPUT NAME=t SIZE=2147483647>\n",
       ""},
      {"<INPUT NAME=t SIZE=4294967316>", "t char(0) @<INPUT NAME=t SIZE=4294967316>\n", ""},
      {"<INPUT NAME=t SIZE=-2147483649>", "t char(0) @<INPUT NAME=t SIZE=-2147483649>\n", ""},
      {"<TEXTAREA NAME=ta ROWS=3></TEXTAREA>", "ta varchar(0) @<TEXTAREA NAME=ta ROWS=3>\n", ""},
      {"<INPUT TYPE=password NAME=p SIZE=8><INPUT TYPE=hidden NAME=h><INPUT TYPE=color NAME=k>",
       "p char(8) @<INPUT TYPE=password NAME=p SIZE=8>\n"
       "h varchar(0) @<INPUT TYPE=hidden NAME=h>\n"
       "k varchar(0) @<INPUT TYPE=color NAME=k>\n",
       ""},
      {"<INPUT TYPE=submit><INPUT TYPE=reset NAME=r><INPUT TYPE=image SRC=x>", "", ""},
      // Names stay as the form wrote them, blanks included ...
      {"<INPUT NAME=\"my field\">", "my field varchar(0) @<INPUT NAME=\"my field\">\n", ""},
      // ... cut to 18 characters before they are looked up.
      {"<INPUT TYPE=radio NAME=abcdefghijklmnopqrstu VALUE=a>"
       "<INPUT TYPE=radio NAME=abcdefghijklmnopqrstu VALUE=bb>",
       "abcdefghijklmnopqr char(2) values=a,bb field=abcdefghijklmnopqrstu @<INPUT TYPE=radio "
       "NAME=abcdefghijklmnopqrstu VALUE=a>\n",
       ""},
      {"<INPUT TYPE=checkbox NAME=abcdefghij VALUE=klmnopqrstuvw>",
       "abcdefghijklmnopqr boolean(0) tv=klmnopqrstuvw field=abcdefghij @<INPUT TYPE=checkbox "
       "NAME=abcdefghij VALUE=klmnopqrstuvw>\n",
       ""},
      {"<INPUT NAME=abcdefghijklmnopqrX><INPUT NAME=abcdefghijklmnopqrY>", "",
       "Duplicate field name found  (columnname:abcdefghijklmnopqr, "
       "formfieldname:abcdefghijklmnopqrY) (text)"},
      // Failures end the list before the FORM.
      {"<INPUT NAME=a><INPUT NAME=a SIZE=2>", "",
       "Duplicate field name found  (columnname:a, formfieldname:a) (text)"},
      {"<INPUT TYPE=checkbox NAME=a VALUE=bon><INPUT TYPE=checkbox NAME=ab>", "",
       "Duplicate field name found  (columnname:abon, formfieldname:ab) (checkbox)"},
      {"<INPUT TYPE=radio VALUE=x>", "", "Input/textarea tag has bad name at offset 32"},
      {"x <INPUT NAME=\"\">", "", "Input/textarea tag has bad name at offset 34"},
      {"<INPUT TYPE=radio NAME=r>", "", "Input tag has bad value (r) at offset 32"},
      {"<INPUT TYPE=radio NAME=r VALUE=\"\">", "", "Input tag has bad value (r) at offset 32"},
      {"<SELECT MULTIPLE NAME=c><OPTION VALUE=v><OPTION></SELECT>", "",
       "Input tag has bad value (c) at offset 32"},
      {"<SELECT NAME=c><OPTION></OPTION></SELECT>", "", "Input tag has bad value (c) at offset 32"},
  };
  for (const auto& c : cases) {
    Parsed p = parse_file(kHead + c.fields + kTail);
    // The result is 1 even where a message is expected: a duplicate or badly named field empties
    // the list but does not count as a failed parse.
    EXPECT_EQ(1, p.result) << c.fields;
    EXPECT_EQ(c.columns, p.columns) << c.fields;
    EXPECT_EQ(c.message, p.message) << c.fields;
  }
}

// Seventeen buttons share one name, so they meet in one column. Length 3 comes from values such as
// "v10".
TEST_F(FormAnalysisTest, PermittedValuesBeyondTheFifteenthAreDropped) {
  std::string radios;
  for (int i = 1; i <= 17; ++i)
    radios += "<INPUT TYPE=radio NAME=r VALUE=v" + std::to_string(i) + ">";
  Parsed p = parse_file(kHead + radios + kTail);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("", p.message);
  // Only the start of the line is compared. The " @" directly after v15 is what shows that v16 and
  // v17 are absent.
  EXPECT_EQ(0u, p.columns.find("r char(3) values=v1,v2,v3,v4,v5,v6,v7,v8,v9,v10,v11,v12,v13,v14,"
                               "v15 @"));
}

TEST_F(FormAnalysisTest, ChecksOfBodyAndActionAndTheParseResult) {
  const std::string page =
      "<HTML><BODY bgcolor=white>\n<FORM ACTION=go.cgi><INPUT NAME=a></FORM>\n"
      "<FORM ACTION=\"/second\"><INPUT NAME=b></FORM></BODY>";
  Parsed p = parse_file(page);
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("", p.message);
  // "<HTML>" takes characters 0 to 5, so the BODY tag starts at 6, and "<BODY bgcolor=white>" is
  // 20 characters long.
  EXPECT_EQ(6, p.info.body_start_offset);
  EXPECT_EQ(20, p.info.body_start_length);
  EXPECT_EQ(static_cast<int32_t>(page.find("</BODY>")), p.info.body_end_offset);
  EXPECT_EQ(7, p.info.body_end_length);
  // An ACTION without quotes is as long as its value; the first FORM's counts.
  EXPECT_EQ(static_cast<int32_t>(page.find("go.cgi")), p.info.action_offset);
  EXPECT_EQ(6, p.info.action_length);
  EXPECT_EQ(nullptr, p.info.tags);
  // Both forms give a table, although only the first one's ACTION is located.
  EXPECT_EQ(2u, p.tables);
  EXPECT_EQ("a varchar(0) @<INPUT NAME=a>\nb varchar(0) @<INPUT NAME=b>\n", p.columns);

  // Without a BODY the locations stay at -1 and the check leaves its message, yet the parse
  // succeeds and the table is still derived.
  p = parse_file("<FORM ACTION=\"/x\"><INPUT NAME=a></FORM>");
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("Bad HTML BODY or not specified.", p.message);
  EXPECT_EQ(-1, p.info.body_start_offset);
  EXPECT_EQ(-1, p.info.body_end_length);
  EXPECT_EQ(13, p.info.action_offset);  // at the opening quote
  EXPECT_EQ(4, p.info.action_length);   // quotes included
  EXPECT_EQ(1u, p.tables);

  // A page without a FORM gets the same message as a FORM without ACTION. The two differ in the
  // table count, 0 here and 1 in the next page.
  p = parse_file("<BODY>text</BODY>");
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("Bad HTML FORM ACTION or not specified.", p.message);
  EXPECT_EQ(-1, p.info.action_offset);
  EXPECT_EQ(0u, p.tables);

  p = parse_file("<BODY><FORM METHOD=post><INPUT NAME=a></FORM></BODY>");
  EXPECT_EQ("Bad HTML FORM ACTION or not specified.", p.message);
  EXPECT_EQ(1u, p.tables);

  // A message of the derivation replaces that of the check.
  p = parse_file("<FORM ACTION=x><INPUT NAME=a><INPUT NAME=a></FORM>");
  // This page has no BODY either, so the text compared below also shows which of the two messages
  // survives.
  EXPECT_EQ(1, p.result);
  EXPECT_EQ("Duplicate field name found  (columnname:a, formfieldname:a) (text)", p.message);
  EXPECT_EQ(0u, p.tables);

  // A FORM without fields ends the list without a message.
  p = parse_file(kHead + kTail);
  EXPECT_EQ("", p.message);
  EXPECT_EQ(0u, p.tables);

  // A syntax error is a failure with the parser's message.
  p = parse_file("<BODY>\n<FORM ACTION=x>\n<INPUT NAME>\n</FORM></BODY>");
  // Only here is the result 0. The attribute without "=" stands on the third line of the page,
  // which is the line reported.
  EXPECT_EQ(0, p.result);
  EXPECT_EQ("Input error: 'parse error' at line 3\n", p.message);
}

TEST_F(FormAnalysisTest, IsValidFormMessagesAreCutToTheBuffer) {
  // Starts from a body that was found and an action that was not, with -1 as the mark of a missing
  // location. The steps below change one field at a time.
  ParseInfo info{0, 6, 20, 7, -1, -1, nullptr};
  // Room for the 8 characters of "Bad HTML" and the terminator, so the cut text must still be
  // terminated for the string comparison to hold.
  char small[9];
  EXPECT_EQ(0, IsValidForm(&info, sizeof small, small));
  EXPECT_STREQ("Bad HTML", small);
  // A zero length counts as a missing BODY. The action is still -1, so the message also shows that
  // the body is checked first.
  info.body_end_length = 0;
  char message[kParseMessageSize];
  EXPECT_EQ(0, IsValidForm(&info, sizeof message, message));
  EXPECT_STREQ("Bad HTML BODY or not specified.", message);
  info.body_end_length = 7;
  info.action_offset = 30;
  info.action_length = 3;
  EXPECT_EQ(1, IsValidForm(&info, sizeof message, message));
}

TEST_F(FormAnalysisTest, AFileInputCollectsExactlyTheWidenedBytes) {
  // More than one read of the hook, with bytes of every value.
  std::string page = "<BODY>";
  // The bytes run through the values 0 to 255 again and again, zero included. "<" is replaced so
  // that no tag or comment can begin inside the text and change the parse.
  for (int i = 0; i < 20000; ++i) page += static_cast<char>(i % 256 == '<' ? 'x' : i % 256);
  page += "</BODY>";
  dir_.write("page.html", page);
  ParserInput* input = nullptr;
  int file_error = 0;
  UCString err[1002] = {0};
  ASSERT_EQ(1, SetParserInput(nullptr, dir_.file("page.html").c_str(), nullptr, &input,
                              &file_error, sizeof err, err));
  // A file input has no text until a parse has read it. The scanner's reads are what fill the
  // buffer.
  EXPECT_EQ(nullptr, GetParserInputBuffer(input));
  ParseInfo info{};
  EXPECT_EQ(1, ParseHTML(input, &info, sizeof err, err)) << S(err);
  // The length counts characters and leaves the terminator out: 6 + 20000 + 7 = 20013 here.
  ASSERT_EQ(page.size(), GetParserInputBufferLength(input));
  const UCString* text = GetParserInputBuffer(input);
  std::string widened;
  // Each byte becomes a two-byte unit, low byte first. The braces build a string of exactly these
  // two characters, so a zero byte of the page is kept too.
  for (char c : page) widened += std::string{c, '\0'};
  // Compares two bytes beyond the stated length, because the collected text must end in a zero
  // unit that the length does not count.
  EXPECT_EQ(widened + std::string(2, '\0'),
            std::string(reinterpret_cast<const char*>(text), widened.size() + 2));
  EXPECT_EQ(0, info.body_start_offset);
  EXPECT_EQ(static_cast<int32_t>(page.size() - 7), info.body_end_offset);
  EXPECT_EQ(1, ExitParser(input, sizeof err, err));
  // ExitParser has to put the default reading hook back, or a later scan would go on reading
  // through the freed input.
  EXPECT_EQ(NEW_YY_INPUT, &OUR_YY_INPUT);  // unbound
}

TEST_F(FormAnalysisTest, ATextInputDeliversItsTerminator) {
  const std::string page = "<BODY><FORM ACTION=x><INPUT NAME=a></FORM></BODY>";
  UCString* text = page_fixture::heap_text(page);
  ParserInput* input = nullptr;
  int file_error = 0;
  UCString err[1002] = {0};
  ASSERT_EQ(1, SetParserInput(nullptr, nullptr, text, &input, &file_error, sizeof err, err));
  const uint32_t chars = static_cast<uint32_t>(page.size());
  // A text input counts its terminator, unlike a collected file: the 49 characters of this page
  // give 50.
  EXPECT_EQ(chars + 1, GetParserInputBufferLength(input));
  // The input uses the caller's memory itself, so the text must stay valid as long as the input
  // does.
  EXPECT_EQ(text, GetParserInputBuffer(input));
  DDL* list = nullptr;
  ParseInfo info{};
  EXPECT_EQ(1, ParseDdl(input, &list, &info, sizeof err, err));
  EXPECT_EQ(chars + 1, input->read_offset);  // the zero unit was read too
  EXPECT_EQ(1u, DDLGetNoOf(list));
  DDLDeleteList(&list);

  // The scanner reads the zero unit as one more character: plain text.
  input->read_offset = 0;
  // After the offset is set back, the hook must be bound to the input again and the scanner reset
  // before yylex can read the text a second time.
  InitForParserInputFileRoutineAscii(input);
  InitLex();
  int32_t last = 0;
  // yylex returns 0 at the end, so the last token has to be remembered while the loop runs.
  for (int32_t t = yylex(); t != 0; t = yylex()) last = t;
  EXPECT_EQ(kTokTextText, last);
  // The length is given explicitly because the token consists of two zero bytes, which a plain C
  // string would turn into an empty one.
  EXPECT_EQ(std::string(2, '\0'), std::string(yytext, yyleng));
  // The scanner's offset counts bytes, not characters: the zero unit starts after 49 characters,
  // at byte 98.
  EXPECT_EQ(static_cast<int32_t>(2 * chars), PrevCurrentOffset);
  EXPECT_EQ(1, ExitParser(input, sizeof err, err));
}

TEST_F(FormAnalysisTest, ACollectedTextThatCannotGrowEndsTheParse) {
  // With its tags the page has 20035 characters, far more than the 4096 still held when growth is
  // refused.
  std::string page = "<BODY><FORM ACTION=x>" + std::string(20000, 'a') + "</FORM></BODY>";
  dir_.write("big.html", page);
  ParserInput* input = nullptr;
  int file_error = 0;
  UCString err[1002] = {0};
  ASSERT_EQ(1, SetParserInput(nullptr, dir_.file("big.html").c_str(), nullptr, &input,
                              &file_error, sizeof err, err));
  ParserInputFailGrowthAfter(1);
  DDL* list = nullptr;
  ParseInfo info{};
  EXPECT_EQ(0, ParseDdl(input, &list, &info, sizeof err, err));
  // The limit is set without naming an input, so it is lifted before the checks, lest later parses
  // run under it.
  ParserInputFailGrowthAfter(-1);
  EXPECT_EQ("Malloc failed.", S(err));
  // A failed parse hands out neither a list nor a chain, so the only thing left to release is the
  // input.
  EXPECT_EQ(nullptr, list);
  EXPECT_EQ(nullptr, HtmlElements);
  // What was collected is what the scanner was handed.
  EXPECT_EQ(4096u, GetParserInputBufferLength(input));
  ExitParser(input, sizeof err, err);
}

TEST_F(FormAnalysisTest, SourcesOfAnInput) {
  UCString err[1002] = {0};
  ParserInput* input = nullptr;
  // A value that no call reports, so the 0 expected below must have been written by the refused
  // call.
  int file_error = 7;
  FILE* f = tmpfile();
  // Two zero bytes are one zero unit, an empty text. It still counts as a source, which makes the
  // call with the file and the text one of two sources.
  auto* text = static_cast<UCString*>(calloc(2, 1));
  EXPECT_EQ(0, SetParserInput(nullptr, nullptr, nullptr, &input, &file_error, sizeof err, err));
  EXPECT_EQ(kParserInputSources, S(err));
  EXPECT_EQ(0, file_error);
  // Exactly one source is accepted. The refusal leaves the file open and the text with the test,
  // which uses the one and frees the other further down.
  EXPECT_EQ(0, SetParserInput(f, nullptr, text, &input, &file_error, sizeof err, err));
  EXPECT_EQ(kParserInputSources, S(err));
  EXPECT_EQ(nullptr, input);

  EXPECT_EQ(0, SetParserInput(nullptr, dir_.file("missing").c_str(), nullptr, &input,
                              &file_error, sizeof err, err));
  EXPECT_EQ("Error on file-open No such file or directory", S(err));
  // file_error tells a file that could not be opened from a wrong set of sources, for which it is
  // 0.
  EXPECT_EQ(1, file_error);

  // An open file is taken over and closed by ExitParser.
  fputs("<BODY></BODY>", f);
  // The stream stands at its end after the write and has to be repositioned before it can be read.
  rewind(f);
  ASSERT_EQ(1, SetParserInput(f, nullptr, nullptr, &input, &file_error, sizeof err, err));
  ParseInfo info{};
  EXPECT_EQ(1, ParseHTML(input, &info, sizeof err, err));
  EXPECT_EQ(13u, GetParserInputBufferLength(input));
  EXPECT_EQ(1, ExitParser(input, sizeof err, err));
  free(text);

  EXPECT_EQ(0, ParseDdl(nullptr, nullptr, &info, sizeof err, err));
  EXPECT_EQ(kParserInputSources, S(err));
  EXPECT_EQ(1, ExitParser(nullptr, sizeof err, err));
}

// Uses no fixture, so the switch is off at the start. The input needed for the later refusals is
// made in a short spell of being on.
TEST(FormAnalysisSwitchTest, EveryEntryPointAsksTheSwitch) {
  const std::string refused = "Internal Error, Parser NOT initialized";
  UCString err[200] = {0};
  ParserInput* input = nullptr;
  int file_error = 7;
  auto* text = static_cast<UCString*>(calloc(2, 1));
  EXPECT_EQ(0, SetParserInput(nullptr, nullptr, text, &input, &file_error, sizeof err, err));
  EXPECT_EQ(refused, S(err));
  EXPECT_EQ(0, file_error);
  EXPECT_EQ(nullptr, input);

  UCString ok[200];
  ASSERT_EQ(1, ParserInit(sizeof ok, ok));
  ASSERT_EQ(1, SetParserInput(nullptr, nullptr, text, &input, &file_error, sizeof ok, ok));
  ParserExit();

  DDL* list = nullptr;
  ParseInfo info{};
  // Clears the first unit, so each refusal has to write its message anew instead of passing on the
  // text of the one before.
  err[0] = err[1] = 0;
  EXPECT_EQ(0, ParseDdl(input, &list, &info, sizeof err, err));
  EXPECT_EQ(refused, S(err));
  err[0] = err[1] = 0;
  EXPECT_EQ(0, ParseHTML(input, &info, sizeof err, err));
  EXPECT_EQ(refused, S(err));
  err[0] = err[1] = 0;
  EXPECT_EQ(0, ExitParser(input, sizeof err, err));  // the input is freed all the same
  EXPECT_EQ(refused, S(err));
}

}  // namespace
