// The form grammar: a table of pages accepted and refused with the line of
// the refusal, the element chain of a fixture form (types, order, tag and
// value locations, option labels), the parse stack's limit, and that no
// parse leaves records behind, even a thousand in one process.
#include "gateway/forms/form_grammar.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/forms/html_records.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/tests/page_fixture.h"
#include "testing/test_support.h"

namespace {

using page_fixture::ScannerOn;
using page_fixture::wide;
using uctext::S;

std::string error_at(int line) {
  return "Input error: 'parse error' at line " + std::to_string(line) + "\n";
}

TEST(FormGrammarTest, AcceptsExactlyTheGrammar) {
  // The accepted pages show how loose the grammar is outside a FORM, where stray text, "=" and an
  // unknown end tag pass. The refused ones pin the nesting and which attributes a tag may carry.
  const struct {
    const char* page;
    int line;  // 0: accepted, else the line of the refusal
  } cases[] = {
      {"", 0},
      {"hello <p>world</p> <b>x</b> = \" > </TEXTAREA>", 0},
      {"<BODY><FORM ACTION=x><INPUT NAME=a></FORM></BODY>", 0},
      {"<BODY bgcolor=red text=black name=\"b\" x=1>", 0},
      {"<FORM><SELECT NAME=s><OPTION>a<OPTION SELECTED>b</OPTION></SELECT></FORM>", 0},
      {"<FORM><SELECT MULTIPLE></SELECT>x</FORM>", 0},
      {"<FORM><INPUT TYPE=checkbox CHECKED NAME=c TEXT VALUE=NAME SIZE==></FORM>", 0},
      {"<FORM><TEXTAREA NAME=t ROWS=2 COLS=3 TEXT=\"x\"></TEXTAREA></FORM>", 0},
      {"<FORM ACTION=x METHOD=post ENCTYPE=\"a/b\"></FORM><FORM></FORM>", 0},
      {"<!-- <INPUT> --></BODY><BODY>", 0},
      // Refused, at the first token that no page continues with.
      {"<INPUT NAME=a>", 1},
      {"\n\n<FORM>\n<FORM>", 4},
      {"<FORM>\n<BODY>", 2},
      {"<FORM>\n</BODY>", 2},
      {"</FORM>", 1},
      {"</SELECT>", 1},
      {"x\n</OPTION>", 2},
      {"<!-->", 1},
      {"<FORM><INPUT NAME></FORM>", 1},  // an attribute without "="
      {"<FORM><INPUT NAME=></FORM>", 1},
      {"<FORM><SELECT NAME=s>\ntext<OPTION>a</SELECT></FORM>", 2},
      {"<FORM><SELECT><OPTION>a\n</FORM>", 2},
      {"<FORM NAME=x></FORM>", 1},
      {"<FORM><INPUT ACTION=x></FORM>", 1},
      {"<BODY METHOD=x>", 1},
      {"<FORM><INPUT NAME=MULTIPLE></FORM>", 1},
      {"<FORM><INPUT VALUE=ACTION></FORM>", 1},
      {"<FORM><OPTION></FORM>", 1},
      {"<FORM><INPUT NAME=a\n", 2},
      {"<FORM>\n\n", 3},
      {"<FORM>\n<INPUT VALUE=\"abc>\n</FORM>\n", 2},  // a string left open
  };
  for (const auto& c : cases) {
    ScannerOn on(wide(c.page));
    // The message buffer is global and keeps its text between parses, so an accepted page after a
    // refused one would otherwise seem to have a message.
    yyerrorstring[0] = '\0';
    const int outcome = yyparse();
    EXPECT_EQ(c.line == 0 ? 0 : 1, outcome) << c.page;
    EXPECT_EQ(c.line == 0 ? "" : error_at(c.line), std::string(yyerrorstring)) << c.page;
    // A refused page must not leave a half-built chain. An accepted one keeps its chain until the
    // next parse or the cleanup, so it is not checked here.
    if (outcome != 0) {
      EXPECT_EQ(nullptr, HtmlElements) << c.page;
    }
  }
  // Counted once the last ScannerOn has gone out of scope, so the accepted pages' records must be
  // gone as well.
  EXPECT_EQ(0, HtmlRecordsLive());
}

TEST(FormGrammarTest, EmptyPagesAndPagesWithoutRecognisedTagsGiveAnEmptyChain) {
  for (const char* page : {"", "<HTML><P>text</P>\n</HTML>"}) {
    ScannerOn on(wide(page));
    EXPECT_EQ(0, yyparse());
    // A null chain also follows a successful parse, so callers have to judge by the result of
    // yyparse and not by the chain.
    EXPECT_EQ(nullptr, HtmlElements);
  }
}

// Characters from the start of `page` to the first `what`.
int32_t at(const std::string& page, const std::string& what) {
  // The search is case-sensitive, which keeps the fixture's "<INPUT" and "<input>" apart.
  return static_cast<int32_t>(page.find(what));
}

TEST(FormGrammarTest, TheChainOfAFixtureForm) {
  const std::string page =
      "<HTML><BODY bgcolor=\"white\">\n"
      "<FORM ACTION=\"/cgi/x\" METHOD=post>\n"
      "Name: <INPUT NAME=\"a\" SIZE=10> <input>\n"
      "<SELECT NAME=s>\n"
      "<OPTION VALUE=1>\n"
      "  red\n"
      "<OPTION>two   words</OPTION>\n"
      "</SELECT>\n"
      "</FORM>\n"
      "</BODY></HTML>\n";
  ScannerOn on(wide(page));
  ASSERT_EQ(0, yyparse()) << yyerrorstring;

  // Three elements are expected. The HTML tags and the text "Name:" leave nothing in the chain.
  const HtmlElement* body = HtmlElements;
  ASSERT_NE(nullptr, body);
  const HtmlElement* form = body->next;
  ASSERT_NE(nullptr, form);
  const HtmlElement* end = form->next;
  ASSERT_NE(nullptr, end);
  EXPECT_EQ(nullptr, end->next);
  EXPECT_EQ(kHtmlBodyStart, body->type);
  EXPECT_EQ(kHtmlForm, form->type);
  EXPECT_EQ(kHtmlBodyEnd, end->type);

  // BODY: its attributes carry the tag; its one element shares the chain.
  EXPECT_EQ(kTokBodyS, body->values->tag_token);
  EXPECT_EQ(at(page, "<BODY"), GetTagOffset(body->values));
  EXPECT_EQ(22, GetTagLength(body->values));  // <BODY bgcolor="white">
  EXPECT_EQ(kTokIdentifier, body->values->attribute_token);
  ASSERT_NE(nullptr, body->elements);
  // This compares pointers, not contents. One chain is reachable from two places, so code that
  // frees it must do so once.
  EXPECT_EQ(body->values, body->elements->values);
  EXPECT_EQ(kTokBodyS, body->elements->tag_token);
  EXPECT_EQ(at(page, "</BODY>"), GetTagTokenOffsetForToken(end->values, kTokBodyE));
  EXPECT_EQ(7, GetTagTokenLengthForToken(end->values, kTokBodyE));

  // FORM: its attributes without a tag.
  EXPECT_EQ("/cgi/x", S(ValueText(form->values, kTokAction)));
  EXPECT_EQ(at(page, "\"/cgi/x\""), GetAttributeValueOffsetForToken(form->values, kTokAction));
  // The value's length leaves the quotes out, 6 for /cgi/x, while the offset points at the opening
  // quote and the Org length of 8 includes both. Replacing the value together with its quotes
  // needs the offset and the 8.
  EXPECT_EQ(6, GetAttributeValueLengthForToken(form->values, kTokAction));
  EXPECT_EQ(8, GetAttributeValueOrgLengthForToken(form->values, kTokAction));
  EXPECT_EQ("post", S(ValueText(form->values, kTokAmethod)));
  EXPECT_EQ(kTokNoToken, form->values->tag_token);

  // Its fields in page order.
  const Element* input = form->elements;
  ASSERT_NE(nullptr, input);
  EXPECT_EQ(kTokInputS, input->tag_token);
  EXPECT_EQ(at(page, "<INPUT"), GetTagOffset(input->values));
  EXPECT_EQ(24, GetTagLength(input->values));  // <INPUT NAME="a" SIZE=10>
  EXPECT_EQ("a", S(ValueText(input->values, kTokName)));
  EXPECT_EQ(at(page, "\"a\""), GetAttributeValueOffsetForToken(input->values, kTokName));
  EXPECT_EQ(1, GetAttributeValueLengthForToken(input->values, kTokName));
  EXPECT_EQ(3, GetAttributeValueOrgLengthForToken(input->values, kTokName));
  // The value's token records how it was written: quoted text is a string, and the bare digits of
  // SIZE=10 are a number.
  EXPECT_EQ(kTokString, input->values->value_token);
  EXPECT_EQ("10", S(ValueText(input->values, kTokSize)));
  EXPECT_EQ(kTokNumber, input->values->next->value_token);
  // Every value repeats the location of its tag, so it can be read from any link of the chain.
  for (const Value* v = input->values; v != nullptr; v = v->next) {
    EXPECT_EQ(kTokInputS, v->tag_token);
    EXPECT_EQ(GetTagOffset(input->values), v->tag_offset);
  }

  // An INPUT without attributes: one Value without text, with the location.
  const Element* bare = input->next;
  ASSERT_NE(nullptr, bare);
  EXPECT_EQ(kTokInputS, bare->tag_token);
  ASSERT_NE(nullptr, bare->values);
  EXPECT_EQ(nullptr, bare->values->next);
  EXPECT_EQ(kTokNoToken, bare->values->attribute_token);
  EXPECT_EQ(nullptr, bare->values->text);
  EXPECT_EQ(at(page, "<input>"), GetTagOffset(bare->values));
  EXPECT_EQ(7, GetTagLength(bare->values));

  const Element* select = bare->next;
  ASSERT_NE(nullptr, select);
  EXPECT_EQ(nullptr, select->next);
  EXPECT_EQ(kTokSelectS, select->tag_token);
  EXPECT_EQ(at(page, "<SELECT"), GetTagOffset(select->values));
  EXPECT_EQ(15, GetTagLength(select->values));
  EXPECT_EQ(nullptr, select->text_text);

  // Options in page order, labels without leading blanks, inner blanks kept.
  const Element* red = select->values->options;
  ASSERT_NE(nullptr, red);
  const Element* two = red->next;
  ASSERT_NE(nullptr, two);
  EXPECT_EQ(nullptr, two->next);
  EXPECT_EQ(kTokOptionS, red->tag_token);
  EXPECT_EQ("1", S(ValueText(red->values, kTokValue)));
  EXPECT_EQ("red", S(red->text_text));
  // Element and value share one label by pointer, which again allows only one of them to free it.
  EXPECT_EQ(red->values->text_text, red->text_text);
  EXPECT_EQ("two   words", S(two->text_text));
  // An option takes its label's location as its own.
  EXPECT_EQ(at(page, "red"), GetTagOffset(red->values));
  // The offset now points at the label, so the tag's length no longer fits and is marked as
  // unknown.
  EXPECT_EQ(-1, GetTagLength(red->values));
  EXPECT_EQ(at(page, "two"), GetTagOffset(two->values));
}

TEST(FormGrammarTest, OptionLabelsFillGapsWithBlanks) {
  // Skipped text between the words of a label comes back as blanks: line
  // feeds, tabs and a comment.
  ScannerOn on(wide("<FORM><SELECT><OPTION>a\n\tb<!--c-->d</SELECT></FORM>"));
  ASSERT_EQ(0, yyparse()) << yyerrorstring;
  const Element* option = HtmlElements->elements->values->options;
  // Each skipped character becomes one blank: the line feed and the tab give two, and "<!--c-->"
  // gives eight.
  EXPECT_EQ("a  b" + std::string(8, ' ') + "d", S(option->text_text));
  // An option without a label has none.
  ScannerOn other(wide("<FORM><SELECT><OPTION></OPTION></SELECT></FORM>"));
  ASSERT_EQ(0, yyparse());
  EXPECT_EQ(nullptr, HtmlElements->elements->values->options->text_text);
}

// Each "w " is one word token, so n is also the number of entries the list puts on the stack.
std::string words(int n) {
  std::string page;
  for (int i = 0; i < n; ++i) page += "w ";
  return page;
}

TEST(FormGrammarTest, TheParseStackHoldsTenThousandEntries) {
  const std::string overflow = "Input error: 'parser stack overflow' at line 1\n";
  {
    ScannerOn on(wide(words(5000)));
    EXPECT_EQ(0, yyparse());
  }
  {
    ScannerOn on(wide(words(15000)));
    // An overflow returns 2, which sets it apart from the 1 of a refused page. The records made up
    // to then are freed all the same.
    EXPECT_EQ(2, yyparse());
    EXPECT_EQ(overflow, yyerrorstring);
    EXPECT_EQ(nullptr, HtmlElements);
  }
  // The start state, a stack entry per word and the list's empty end.
  {
    // The largest page that fits: 1 start state + (kParseStackMax - 2) words + 1 empty end =
    // kParseStackMax. The next block adds one word and must overflow.
    ScannerOn on(wide(words(kParseStackMax - 2)));
    EXPECT_EQ(0, yyparse());
  }
  {
    ScannerOn on(wide(words(kParseStackMax - 1)));
    EXPECT_EQ(2, yyparse());
  }
  // Every list counts: options of a SELECT, words of a label.
  std::string options = "<FORM><SELECT>";
  // 12000 options, each with a label of one word, so it is the list of options that overflows and
  // not a label.
  for (int i = 0; i < 12000; ++i) options += "<OPTION>x";
  {
    ScannerOn on(wide(options + "</SELECT></FORM>"));
    EXPECT_EQ(2, yyparse());
    EXPECT_EQ(overflow, yyerrorstring);
  }
  {
    ScannerOn on(wide("<FORM><SELECT><OPTION>" + words(12000) + "</SELECT></FORM>"));
    EXPECT_EQ(2, yyparse());
  }
  EXPECT_EQ(0, HtmlRecordsLive());
}

// Covers fields with values, options with labels and a tag with several attributes, so one parse
// makes many kinds of records. The TEXTAREA has no end tag, which the grammar accepts.
const std::string kFixture =
    "<BODY><FORM ACTION=x><INPUT NAME=a SIZE=3><SELECT NAME=s><OPTION VALUE=1>one"
    "<OPTION>two</SELECT><TEXTAREA NAME=t></FORM></BODY>";

// Sets the reading hook by hand and cleans up nothing between parses, so each yyparse has to free
// what the one before it left.
void thousand_parses() {
  for (int i = 0; i < 1000; ++i) {
    // Every third page fails at its end, after most of its records were made.
    const std::string page = i % 3 == 2 ? kFixture + "<INPUT>" : kFixture;
    page_fixture::Source::bytes = wide(page);
    page_fixture::Source::at = 0;
    NEW_YY_INPUT = page_fixture::Source::hook;
    yyparse();
  }
  ExitLex();
  // The hook is global. Without this a later scan would still read from the fixture's source.
  NEW_YY_INPUT = OUR_YY_INPUT;
}

TEST(FormGrammarTest, EachParseFreesTheLastAndExitLexTheRest) {
  thousand_parses();
  EXPECT_EQ(0, HtmlRecordsLive());

  ScannerOn on(wide(kFixture));
  ASSERT_EQ(0, yyparse());
  const int64_t one = HtmlRecordsLive();
  // Shows that the counter counts at all, since otherwise the comparisons with 0 would prove
  // nothing.
  EXPECT_GT(one, 10);
  page_fixture::Source::at = 0;
  ASSERT_EQ(0, yyparse());
  // The same page again must give the same count: a higher one would mean that the first parse's
  // records are still there.
  EXPECT_EQ(one, HtmlRecordsLive());
  ExitValues();
  ExitLex();
  EXPECT_EQ(nullptr, HtmlElements);
  EXPECT_EQ(0, HtmlRecordsLive());
}

#if defined(__SANITIZE_ADDRESS__)
// Some compilers announce the address sanitizer by a predefined macro, others through
// __has_feature. The latter is asked in a nested #if because a preprocessor that lacks it cannot
// read the call.
#define LORVA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LORVA_ASAN 1
#endif
#endif

// Leaks are looked for when a process ends, so the parses run in a child of their own: this same
// program, started with a filter for this one test.
TEST(FormGrammarTest, LeakSanitizerFindsNothingAfterAThousandParses) {
#ifndef LORVA_ASAN
  GTEST_SKIP() << "needs the sanitizer build";
#else
  // The variable marks the child. It does the parses and returns, as it would otherwise start a
  // child itself, without end.
  if (std::getenv("LORVA_LEAK_CHILD") != nullptr) {
    thousand_parses();
    return;
  }
  char self[PATH_MAX];
  // readlink writes no terminator. One byte is held back so that the line below can add it even
  // for the longest path.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  lorva_test::ChildEnv env;
  env.set["LORVA_LEAK_CHILD"] = "1";
  env.set["ASAN_OPTIONS"] = "detect_leaks=1";
  auto r = lorva_test::run_program(
      {self, "--gtest_filter=FormGrammarTest.LeakSanitizerFindsNothingAfterAThousandParses"}, env);
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err;
  // If the filter matched no test, for example after a renaming, the child would still exit with
  // 0. The count of 1 rules that out.
  EXPECT_NE(std::string::npos, r.out.find("[  PASSED  ] 1 test")) << r.out;
#endif
}

// Runs in a child so that the printed text can be captured and the parser switch of this process
// stays as it is.
TEST(FormGrammarTest, TestParseWritesTheChain) {
  auto r = lorva_test::run_in_child([] {
    UCString err[200];
    // Before ParserInit parse returns 0 and prints nothing, which is why the expected output
    // starts with the accepted page.
    if (parse() != 0) return 3;  // not initialised
    ParserInit(sizeof err, err);
    ScannerOn on(wide("<FORM ACTION=go><INPUT NAME=n SIZE=4 TYPE=text></FORM>"));
    const int ok = parse();
    ScannerOn bad(wide("<INPUT>"));
    const int refused = parse();
    ParserExit();
    // Separate exit codes tell the two failures apart: 3 for the switch, 4 for a wrong result of
    // the two parses.
    return ok == 1 && refused == 0 ? 0 : 4;
  });
  EXPECT_EQ(0, r.exit_code);
  // The ACTION value comes first, then one line per field with its values in page order. The
  // refused page adds only its verdict.
  EXPECT_EQ(
      "Ok, well done\n"
      ">>>>>>>>>>>>>>><<<<<<<<<<<<<<<\n"
      "go\n"
      "INPUT_S              n 4 text\n"
      "Too bad\n",
      r.out);
}

}  // namespace
