// Page-generator template tags: the classification of comments, the tag
// chain of a template (locations, command numbers, texts, parameters), the
// parameter grammar, templates read from files across the read blocks,
// templates that give no tags, and the tables and chain helpers.
#include "gateway/forms/template_tags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_switch.h"
#include "gateway/forms/tests/page_fixture.h"
#include "testing/test_support.h"

namespace {

using page_fixture::units;
using page_fixture::wide;
using uctext::S;
using uctext::U;

// The size handed on counts bytes, two to a unit. The texts built by wide and units carry no
// terminating unit, so that size is what bounds the comment.
int32_t classify(const std::string& comment_bytes) {
  return CheckCommentTag(reinterpret_cast<const UCString*>(comment_bytes.data()),
                         comment_bytes.size());
}

TEST(TemplateTagsTest, WhichCommentsAreTags) {
  // A name counts only when a blank, tab or line break, or the closing "-->", follows it, and a
  // text needs such a blank before "-->" as well. In the last two rows 0x0120 has the low byte
  // 0x20, a blank, and is accepted, while 0x2041 has 0x41, the letter A, and is refused.
  const struct {
    std::string comment;
    int32_t token;
  } cases[] = {
      {wide("<!--SQL_TAB-->"), kTokSqlTab},
      {wide("<!--SQL_TAB select * from t-->"), kTokComment},  // no blank before "-->"
      {wide("<!--SQL_TAB select * from t -->"), kTokSqlTab},
      {wide("<!--SQL_TAB -->"), kTokSqlTab},
      {wide("<!--SQL_TAB\tx\n-->"), kTokSqlTab},
      {wide("<!--SQL_TAB\rx\r-->"), kTokSqlTab},
      {wide("<!--SQL_TAB_HEAD x -->"), kTokSqlTabHead},  // the longest name wins
      {wide("<!--SQL_TAB_HEAD-->"), kTokSqlTabHead},
      {wide("<!--SQL_TAB_HEADX -->"), kTokComment},
      {wide("<!--sql_tab x -->"), kTokComment},  // names in capitals only
      {wide("<!--SQL_TABX x -->"), kTokComment},
      {wide("<!-- SQL_TAB x -->"), kTokComment},
      {wide("<!--SQL_LIST x -->"), kTokSqlList},
      {wide("<!--SQL_LIST_CVN x -->"), kTokSqlListCvn},
      {wide("<!--SQL_ONNOTFOUND x -->"), kTokSqlOnnotfound},
      {wide("<!-- plain -->"), kTokComment},
      {wide("<!--SQL_TAB"), kTokComment},  // no "-->"
      // The neighbours of the text are compared by their low byte.
      {wide("<!--SQL_TAB") + units({0x0120}) + wide("x -->"), kTokSqlTab},
      {wide("<!--SQL_TAB") + units({0x2041}) + wide("x -->"), kTokComment},
  };
  for (size_t row = 0; row < std::size(cases); ++row)
    EXPECT_EQ(cases[row].token, classify(cases[row].comment)) << "row " << row;

  // Every tag by its name, with its command.
  for (int32_t token = kTokFirstTag; token <= kTokLastTag; ++token) {
    const std::string name = PTokenText(token);
    EXPECT_EQ(token, classify(wide("<!--" + name + " x -->"))) << name;
    // U yields a terminated text of two bytes a unit, so half its size less one is the length in
    // units that GenPgTags expects.
    const std::vector<UCString> text = U("<!--" + name + " x -->");
    Value* values = nullptr;
    ASSERT_EQ(1, GenPgTags(text.data(), static_cast<uint32_t>(text.size() / 2 - 1), &values));
    GenPgInfo* info = CreateGenpgInfo(values);
    ASSERT_NE(nullptr, info);
    // Commands count from 1 and the tables from 0, hence the minus one. The 8-bit and the wide
    // table must keep the same order.
    EXPECT_EQ(name, GpgCommandTextArray[info->command - 1]) << name;
    EXPECT_EQ(name, S(UcGpgCommandTextArray[info->command - 1].text)) << name;
    EXPECT_STREQ(name.c_str(), info->tag_name);
    DeleteGenPgInfo(info);
    DeleteValues(values);
  }
  // Keeps the constant in step with the token range: a tag added to one without the other fails
  // here.
  EXPECT_EQ(kCommentTagCount, kTokLastTag - kTokFirstTag + 1);
}

// The chain of a template given as text.
struct Chain {
  GenPgInfo* head = nullptr;
  // Runs also when an ASSERT leaves the test early. It gets NULL for templates without tags, so
  // DeleteGenPgInfo must accept that.
  ~Chain() { DeleteGenPgInfo(head); }
};

// Overwrites chain->head without freeing it, so a Chain may be passed again only while its head is
// NULL. The result is owned by the Chain, not by the caller.
GenPgInfo* tags_of(const std::string& text8, Chain* chain) {
  const std::vector<UCString> text = U(text8);
  Value* values = nullptr;
  // The return value is dropped; whether there were tags is read from the head of the chain alone.
  GenPgTags(text.data(), static_cast<uint32_t>(text.size() / 2 - 1), &values);
  chain->head = CreateGenpgInfo(values);
  // The values are gone before a test looks at the chain, so the chain must not point into them or
  // into the local text.
  DeleteValues(values);
  return chain->head;
}

// Joins the entries as name=value with blanks between, in list order. A NULL value prints like an
// empty one, so this text cannot tell the two apart.
std::string entries_of(const GenPgInfo* g) {
  std::string out;
  for (uint32_t i = 0; i < g->entry_count; ++i)
    out += (i > 0 ? " " : "") + S(g->entries[i].name) + "=" +
           (g->entries[i].value != nullptr ? S(g->entries[i].value) : "");
  return out;
}

TEST(TemplateTagsTest, TheChainOfATemplate) {
  const std::string t =
      "<HTML>\n<!--SQL_TAB  select * from t -->\n<!-- plain <!--SQL_TXT x -->\n"
      "<!--SQL_EXEC user=bob statement=\"select 1\" -->x<!--SQL_TAB-->";
  Chain chain;
  const GenPgInfo* tab = tags_of(t, &chain);
  ASSERT_NE(nullptr, tab);
  // "<HTML>\n" takes 7 units, so the tag starts at offset 7. Its length covers the whole comment:
  // 11 for "<!--SQL_TAB", 18 for the text and 3 for "-->" make 32.
  EXPECT_EQ(7, tab->offset);
  EXPECT_EQ(32, tab->length);
  EXPECT_EQ(kGpgSqlTab, tab->command);
  EXPECT_STREQ("SQL_TAB", tab->tag_name);
  EXPECT_EQ("  select * from t ", S(tab->text));
  EXPECT_EQ(18, tab->text_length);
  EXPECT_EQ(0u, tab->entry_count);

  // The ordinary comment runs to the first "-->" and hides the SQL_TXT.
  const GenPgInfo* exec = tab->next;
  ASSERT_NE(nullptr, exec);
  EXPECT_EQ(static_cast<int32_t>(t.find("<!--SQL_EXEC")), exec->offset);
  // 12 units for "<!--SQL_EXEC", 31 for the text with its outer blanks and 3 for "-->". The quotes
  // count here, though the parsed value drops them.
  EXPECT_EQ(46, exec->length);
  EXPECT_EQ(kGpgSqlExec, exec->command);
  EXPECT_EQ(" user=bob statement=\"select 1\" ", S(exec->text));
  EXPECT_EQ("SQL_NV_USER=bob SQL_NV_STATEMENT=select 1", entries_of(exec));

  const GenPgInfo* empty = exec->next;
  ASSERT_NE(nullptr, empty);
  // The last tag is 14 units long and ends the template, so it starts 14 before the end; the x in
  // front of it belongs to no tag.
  EXPECT_EQ(static_cast<int32_t>(t.size() - 14), empty->offset);
  EXPECT_EQ(14, empty->length);
  EXPECT_EQ("", S(empty->text));
  EXPECT_EQ(0, empty->text_length);
  EXPECT_EQ(nullptr, empty->next);

  // Tags of the other parameter kinds; a parameter that does not parse
  // leaves its tag without entries.
  Chain more;
  // Entries keep the order in which the parameters are written, and the tags follow one another in
  // the chain even where the parameters of one fail to parse.
  const GenPgInfo* g = tags_of(
      "<!--SQL_CONNECT servernode=n serverdb=d user=u password=p session=s -->"
      "<!--SQL_RESULT result=r startrow=1 maxrows=2 head=h format=f lead=l trail=t count=c -->"
      "<!--SQL_CLOSE session=s --><!--SQL_DEBUG value=v level=9 -->"
      "<!--SQL_EXEC user=bob nobody=x --><!--SQL_ECHO user=x -->",
      &more);
  ASSERT_NE(nullptr, g);
  EXPECT_EQ("SQL_NV_SERVERNODE=n SQL_NV_SERVERDB=d SQL_NV_USER=u SQL_NV_PASSWORD=p "
            "SQL_NV_SESSION=s",
            entries_of(g));
  g = g->next;
  EXPECT_EQ("SQL_NV_RESULT=r SQL_NV_STARTROW=1 SQL_NV_MAXROWS=2 SQL_NV_HEAD=h SQL_NV_FORMAT=f "
            "SQL_NV_LEAD=l SQL_NV_TRAIL=t SQL_NV_COUNT=c",
            entries_of(g));
  g = g->next;
  EXPECT_EQ("SQL_NV_SESSION=s", entries_of(g));
  g = g->next;
  EXPECT_EQ(kGpgSqlDebug, g->command);
  EXPECT_EQ("SQL_NV_VALUE=v SQL_NV_LEVEL=9", entries_of(g));
  g = g->next;
  EXPECT_EQ(kGpgSqlExec, g->command);
  // user=bob was valid, yet the unknown name behind it discards the whole list rather than only
  // the bad pair.
  EXPECT_EQ(0u, g->entry_count);
  EXPECT_EQ(nullptr, g->entries);
  g = g->next;
  EXPECT_EQ(kGpgSqlEcho, g->command);  // takes no parameters
  EXPECT_EQ(0u, g->entry_count);
}

TEST(TemplateTagsTest, Parameters) {
  // Names ignore case and values keep theirs. A doubled quote, or one behind a backslash, stands
  // for one quote: "a b""" reads as a b followed by a quote, the last quote closing the value. A
  // comma is no separator, so user=a, keeps it in the value.
  const struct {
    const char* text;
    const char* entries;  // NULL: the parse fails
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {" -->", ""},
      {"user=bob", "SQL_NV_USER=bob"},
      {"USER=Bob", "SQL_NV_USER=Bob"},
      {"user = bob \n statement\t=\t\"select * from t\"",
       "SQL_NV_USER=bob SQL_NV_STATEMENT=select * from t"},
      {"user=bob -->", "SQL_NV_USER=bob"},
      {"user=a, session=b", "SQL_NV_USER=a, SQL_NV_SESSION=b"},
      {"user=bob nobody=x", nullptr},
      {"user1=x", nullptr},
      {"user", nullptr},
      {"user=", nullptr},
      {"user= ", nullptr},
      {"statement=\"a\"\"b\"", "SQL_NV_STATEMENT=a\"b"},
      {"statement=\"a\\\"b\"", "SQL_NV_STATEMENT=a\"b"},
      {"statement=\"a b\"\"\"", "SQL_NV_STATEMENT=a b\""},
      {"statement=a\"\"b", "SQL_NV_STATEMENT=a\"b"},
      {"statement=\"\"", "SQL_NV_STATEMENT="},
      {"statement=\"\" user=x", "SQL_NV_STATEMENT= SQL_NV_USER=x"},
      {"statement=\"open", nullptr},
      {"statement=\"c:\\dir\\\"", nullptr},  // \" stands for a quote: still open
      {"value=c:\\dir\\", "SQL_NV_VALUE=c:\\dir\\"},
      {"value=\"\\\"x\"", nullptr},  // not at the first character: \ then x" behind
      {"value=\"a\"b", nullptr},     // b is no parameter name
  };
  for (const auto& c : cases) {
    const std::vector<UCString> text = U(c.text);
    uint32_t count = 99;
    // Any pointer that is not NULL will do, and like the 99 above it must be replaced: a failed
    // parse has to reset both outputs to zero and NULL.
    Entry* entries = reinterpret_cast<Entry*>(&count);
    const int ok = GetSqlExecNameValues(text.data(), 0, &count, &entries);
    if (c.entries == nullptr) {
      EXPECT_EQ(0, ok) << c.text;
      EXPECT_EQ(0u, count) << c.text;
      EXPECT_EQ(nullptr, entries) << c.text;
      continue;
    }
    EXPECT_EQ(1, ok) << c.text;
    // A temporary shell so that entries_of can print the list. It only borrows the entries, which
    // DeleteEntries frees below.
    GenPgInfo g{};
    g.entry_count = count;
    g.entries = entries;
    EXPECT_EQ(c.entries, entries_of(&g)) << c.text;
    DeleteEntries(count, entries);
  }
  int32_t command = 0;
  // The table ends at a NULL name. Each name has to lead back to its own command, whose text is
  // SQL_NV_ plus the name in capitals, as user gives SQL_NV_USER.
  for (const SqlExecTag* t = SqlExecTags; t->name != nullptr; ++t) {
    const std::vector<UCString> name = U(t->name);
    EXPECT_EQ(1, WhatSqlExecTag(name.data(), static_cast<uint32_t>(name.size() / 2 - 1), &command));
    EXPECT_EQ(t->command, command);
    std::string upper = t->name;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ("SQL_NV_" + upper, GpgCommandTextArray[command - 1]);
  }
  // Of full length only.
  const std::vector<UCString> users = U("users");
  // The length decides, not the terminator: with 4 only "user" is compared and found, with 5 the s
  // belongs to the name and nothing matches.
  EXPECT_EQ(1, WhatSqlExecTag(users.data(), 4, &command));
  EXPECT_EQ(kGpgNvUser, command);
  EXPECT_EQ(0, WhatSqlExecTag(users.data(), 5, &command));
}

TEST(TemplateTagsTest, ScannersOfThePairs) {
  // Positions in units: user at 4, the blank behind it at 8, = at 9, the opening quote at 11. The
  // pointer offsets below are in bytes and so twice that, while skip and length are counted in
  // units.
  const std::vector<UCString> text = U("  \t user = \"a b\" rest");
  EXPECT_EQ(text.data() + 8, uc_skipspace(text.data()));
  const std::vector<UCString> blanks = U(" \n\r\t");
  // With nothing but blanks the result is NULL, not a pointer to the terminator, so callers must
  // test it before reading on.
  EXPECT_EQ(nullptr, uc_skipspace(blanks.data()));
  uint32_t skip = 0, length = 0;
  EXPECT_EQ(1, GetName(text.data(), &skip, &length));
  EXPECT_EQ(4u, skip);
  EXPECT_EQ(4u, length);
  EXPECT_EQ(1, GetIs(text.data() + 16, &skip, &length));
  EXPECT_EQ(1u, skip);
  EXPECT_EQ(1u, length);
  // From the start of the text the first unit that is not blank is u, so there is no equals sign
  // to find.
  EXPECT_EQ(0, GetIs(text.data(), &skip, &length));
  int quoted = 0;
  UCString* value = nullptr;
  EXPECT_EQ(1, GetValue(text.data() + 20, &skip, &length, &quoted, &value));
  EXPECT_EQ(1u, skip);
  EXPECT_EQ(5u, length);  // both quotes
  EXPECT_EQ(1, quoted);
  EXPECT_EQ("a b", S(value));
  // The value is a new allocation without the quotes, and the caller has to free it.
  free(value);
  EXPECT_EQ(0, GetValue(blanks.data(), &skip, &length, &quoted, &value));
  // The pointer still held the freed value before this call; a failure must set it to NULL.
  EXPECT_EQ(nullptr, value);

  UCString* grown = nullptr;
  uint32_t used = 0, size = 0;
  // The buffer starts as NULL with size 0 and grows as units are added. 0x263A has two nonzero
  // bytes, so losing the high one would show.
  for (unsigned u : {unsigned{'a'}, 0x263Au, unsigned{'b'}}) ASSERT_EQ(1, AddChar(&grown, u, &used, &size));
  EXPECT_EQ(3u, used);
  EXPECT_GE(size, 8u);
  // Three units and the terminating zero take 8 bytes. The explicit length is needed because the
  // high bytes of a and b are zero and would end the string early.
  EXPECT_EQ(units({'a', 0x263A, 'b', 0}), std::string(reinterpret_cast<char*>(grown), 8));
  free(grown);
}

TEST(TemplateTagsTest, TemplatesWithoutTags) {
  Chain chain;
  EXPECT_EQ(nullptr, tags_of("", &chain));
  EXPECT_EQ(nullptr, tags_of("<!-->", &chain));  // "-->" no earlier than behind "<!--"
  EXPECT_EQ(nullptr, tags_of("<!--SQL_TAB", &chain));
  EXPECT_EQ(nullptr, tags_of("<!--SQL_TAB x", &chain));
  // A zero unit inside the length: no tags at all.
  const std::vector<UCString> text = U("<!--SQL_TAB-->");
  std::vector<UCString> with_zero = U("x<!--SQL_TAB-->");
  // Clears the low byte of x, whose high byte is zero already, which makes the first unit zero
  // while the tag behind it stays intact.
  with_zero[0] = 0;
  Value* values = nullptr;
  EXPECT_EQ(0, GenPgTags(with_zero.data(), static_cast<uint32_t>(with_zero.size() / 2 - 1),
                         &values));
  EXPECT_EQ(nullptr, values);
  // The text has 14 units; passing 13 is refused, not treated as a shorter template.
  EXPECT_EQ(0, GenPgTags(text.data(), 13, &values));  // a length that is not the text's
  EXPECT_EQ(1, GenPgTags(text.data(), 14, &values));
  DeleteValues(values);
}

// Keeps the parser initialised for the length of one test, since ParseGenPg fails without
// ParserInit. TearDown switches it off again, so that later tests do not inherit the state.
class TemplateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UCString err[200];
    ASSERT_EQ(1, ParserInit(sizeof err, err));
  }
  void TearDown() override { ParserExit(); }

  // ParseGenPg over a file with these bytes.
  int parse(const std::string& bytes, GenPgInfo** chain, std::string* message,
            std::string* text = nullptr) {
    dir_.write("t.html", bytes);
    ParserInput* input = nullptr;
    int not_found = 0;
    UCString err[1002];
    uc_ascstrcpy(err, "untouched");
    // An EXPECT rather than an ASSERT, because gtest allows the fatal form only in functions
    // returning void. The path goes in as the second argument; a text input would use the third.
    EXPECT_EQ(1, SetParserInput(nullptr, dir_.file("t.html").c_str(), nullptr, &input, &not_found,
                                sizeof err, err));
    const int ok = ParseGenPg(input, chain, sizeof err, err);
    *message = S(err);
    // The copy takes the terminating unit too, hence the 2 extra bytes. It has to happen before
    // ExitParser, which ends the input that holds the buffer.
    if (text != nullptr && GetParserInputBuffer(input) != nullptr)
      *text = std::string(reinterpret_cast<const char*>(GetParserInputBuffer(input)),
                          2 * GetParserInputBufferLength(input) + 2);
    // The message was copied first because this call gets the same error buffer. The chain
    // outlives the input, so the caller still has to delete it.
    ExitParser(input, sizeof err, err);
    return ok;
  }

  lorva_test::TempDir dir_;
};

TEST_F(TemplateFileTest, ATagAcrossTheReadBlocks) {
  // The first tag covers offsets 1995 to 2013. Offsets count from the start of the template, so
  // reading in blocks must not shift them or split the tag.
  const std::string before(1995, 'a');
  const std::string bytes = before + "<!--SQL_ECHO hi -->" + std::string(3000, 'b') +
                            "<!--SQL_TXT\nselect x\n-->";
  GenPgInfo* chain = nullptr;
  std::string message, text;
  ASSERT_EQ(1, parse(bytes, &chain, &message, &text));
  EXPECT_EQ("untouched", message);
  ASSERT_NE(nullptr, chain);
  EXPECT_EQ(1995, chain->offset);
  EXPECT_EQ(19, chain->length);
  EXPECT_EQ(kGpgSqlEcho, chain->command);
  EXPECT_EQ(" hi ", S(chain->text));
  ASSERT_NE(nullptr, chain->next);
  // The tag is 24 units long: 11 for the opening and name, 10 for the text with its two line
  // breaks, 3 for "-->".
  EXPECT_EQ(static_cast<int32_t>(bytes.size() - 24), chain->next->offset);
  EXPECT_EQ("\nselect x\n", S(chain->next->text));
  // The input holds the whole template widened, terminated.
  EXPECT_EQ(wide(bytes) + std::string(2, '\0'), text);
  DeleteGenPgInfo(chain);
}

TEST_F(TemplateFileTest, EmptyTaglessAndZeroBearingTemplates) {
  // Starts as a pointer that is not NULL, so the NULL checked below must have been written by
  // ParseGenPg.
  GenPgInfo* chain = reinterpret_cast<GenPgInfo*>(this);
  std::string message;
  EXPECT_EQ(0, parse("", &chain, &message));
  EXPECT_EQ(nullptr, chain);
  EXPECT_EQ("untouched", message);  // no message

  // A template without tags is a success with a NULL chain, unlike the empty file, which returns
  // 0. Callers have to look at both the result and the chain.
  EXPECT_EQ(1, parse("<HTML><!-- just a comment --></HTML>", &chain, &message));
  EXPECT_EQ(nullptr, chain);
  std::string zero = "<!--SQL_TAB x -->";
  zero += '\0';
  // GenPgTags returns 0 for a text with a zero unit, but here the file still counts as parsed;
  // only the NULL chain shows that its tag was not taken.
  EXPECT_EQ(1, parse(zero, &chain, &message));
  EXPECT_EQ(nullptr, chain);
}

TEST_F(TemplateFileTest, ATextInputIsReadWithoutItsTerminator) {
  UCString* text = page_fixture::heap_text("a<!--SQL_TAB x -->");
  ParserInput* input = nullptr;
  int not_found = 0;
  UCString err[1002] = {0};
  ASSERT_EQ(1, SetParserInput(nullptr, nullptr, text, &input, &not_found, sizeof err, err));
  GenPgInfo* chain = nullptr;
  EXPECT_EQ(1, ParseGenPg(input, &chain, sizeof err, err));
  // If the terminator were counted in the length, the zero unit would leave the template without
  // tags, so a chain here proves that it is left out.
  ASSERT_NE(nullptr, chain);
  EXPECT_EQ(1, chain->offset);
  EXPECT_EQ(" x ", S(chain->text));
  DeleteGenPgInfo(chain);
  EXPECT_EQ(0, ParseGenPg(nullptr, &chain, sizeof err, err));
  ExitParser(input, sizeof err, err);
}

// Uses plain TEST instead of the fixture because the parser must not be initialised here. It
// relies on the tests before it having called ParserExit.
TEST(TemplateSwitchTest, ParseGenPgBeforeParserInit) {
  GenPgInfo* chain = nullptr;
  UCString err[200] = {0};
  ParserInput input{1, nullptr, nullptr, 0, 0, 0};
  EXPECT_EQ(0, ParseGenPg(&input, &chain, sizeof err, err));
  EXPECT_EQ("Internal Error, Parser NOT initialized", S(err));
}

TEST(TemplateTagsTest, CreateBufferWidensEveryByte) {
  FILE* f = tmpfile();
  // The explicit length 4 is needed because the literal holds a zero byte and would otherwise end
  // after a. The 0xff is there because it is negative where char is signed.
  const std::string bytes("a\0\xff\n", 4);
  fwrite(bytes.data(), 1, bytes.size(), f);
  // A stream opened for both needs repositioning between writing and reading, and the read must
  // start at the first byte.
  rewind(f);
  UCString* text = nullptr;
  uint32_t length = 0;
  ASSERT_EQ(1, CreateBuffer(f, &text, &length));
  EXPECT_EQ(4u, length);
  EXPECT_EQ(wide(bytes) + std::string(2, '\0'), std::string(reinterpret_cast<char*>(text), 10));
  free(text);
  // The stream is used again, so CreateBuffer must leave it open and at its end. Reading nothing
  // is a failure, not an empty text.
  EXPECT_EQ(0, CreateBuffer(f, &text, &length));  // at its end: nothing read
  fclose(f);
}

TEST(TemplateTagsTest, SortingAndTheLighterDelete) {
  Chain chain;
  tags_of("<!--SQL_TAB a --><!--SQL_EXEC user=u --><!--SQL_TXT b -->", &chain);
  GenPgInfo* a = chain.head;
  GenPgInfo* b = a->next;
  GenPgInfo* c = b->next;
  // Reversed, then sorted back.
  c->next = b;
  b->next = a;
  a->next = nullptr;
  // Sorting goes by offset and relinks the same nodes, so a, b and c stay valid and the last one
  // must end in NULL again.
  chain.head = SortGenpgInfo(c);
  EXPECT_EQ(a, chain.head);
  EXPECT_EQ(b, a->next);
  EXPECT_EQ(c, b->next);
  EXPECT_EQ(nullptr, c->next);
  EXPECT_EQ(nullptr, SortGenpgInfo(nullptr));
  // The comparison function receives pointers to the array's elements, thus pointers to GenPgInfo
  // pointers, as qsort passes them. A tag that comes earlier in the template gives a negative
  // result.
  GenPgInfo* array[] = {c, a, b};
  qsort(array, 3, sizeof array[0], GenpgInfoCmp);
  EXPECT_EQ(a, array[0]);
  EXPECT_EQ(c, array[2]);
  EXPECT_GT(0, GenpgInfoCmp(&array[0], &array[1]));

  // DeleteGenpgInfo leaves the entry lists to their owner.
  Entry* entries = b->entries;
  // Pointer and count are taken first because b itself is freed with the chain.
  const uint32_t count = b->entry_count;
  ASSERT_EQ(1u, count);
  DeleteGenpgInfo(chain.head);
  // Without this the destructor of Chain would delete the freed chain a second time.
  chain.head = nullptr;
  EXPECT_EQ("u", S(entries[0].value));
  DeleteEntries(count, entries);
}

}  // namespace
