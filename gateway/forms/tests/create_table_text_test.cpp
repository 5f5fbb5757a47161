// CREATE TABLE text: the token stream of a table and of its columns, the
// hand-over that keeps a token that did not fit, and the laid-out text on
// the page and in the statement buffer, byte for byte.
#include "gateway/forms/create_table_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/forms/tests/ddl_fixture.h"

namespace {

using ddl_fixture::Column;
using ddl_fixture::List;
using ddl_fixture::uc_narrow;
using ddl_fixture::uc_text;
using recording_output::RecordingOutput;

// Opens the stream and drains it. A failed open gives an empty list. The getter also returns 0 for
// a token that does not fit, which would end this loop like the end of the stream, so the local
// buffer must stay larger than any token a test uses.
std::vector<std::string> tokens(DDL* table) {
  std::vector<std::string> out;
  if (!DLL2SQLOpenToken(table)) return out;
  char token[1000];
  while (DDL2SQLGetToken(table, token, sizeof token)) out.push_back(token);
  return out;
}

struct Text {
  int result;
  std::string page;
  std::string buffer;
};

// The text of one table, on the page and in a buffer.
Text text_of(DDL* table, size_t size = 200000) {
  RecordingOutput out;
  // The call appends to what the buffer holds, so it must start as an empty string. At least two
  // elements are kept, so reading the buffer back is valid even for a size of 0 or 1.
  std::vector<UCString> buffer(size < 2 ? 2 : size, 0);
  UCString errbuf[1002];
  // Filled beforehand so that the empty text expected after the call shows the message buffer was
  // reset, not merely left alone.
  uc_ascstrcpy(errbuf, "stale");
  Text t;
  t.result = oneddl2html(out.handle(), table, 1, size, buffer.data(), sizeof errbuf, errbuf);
  EXPECT_EQ(uc_narrow(errbuf), "");
  t.page = out.bytes;
  t.buffer = uc_narrow(buffer.data());
  return t;
}

void make_example(List& l) {
  ddl_fixture::set_table(l, 1, "sometable",
                         {Column("c1", kDdlChar, 0), Column("c2", kDdlVarchar, 40),
                          Column("c3", kDdlBoolean, 0, 0, "on")});
}

TEST(CreateTableTextTest, TheExampleTableTokenByToken) {
  List l;
  make_example(l);
  // The char column shows its length even at 0, while boolean has no length group, so the final
  // parenthesis closes the table. The "on" value of c3 yields no token.
  const std::vector<std::string> want = {
      "CREATE", "TABLE",   "sometable", "(",  "c1", "char", "(",  "0",       ")", ",",
      "c2",     "varchar", "(",         "40", ")",  ",",    "c3", "boolean", ")"};
  EXPECT_EQ(tokens(l.head), want);
  // Opened again, the stream starts afresh.
  EXPECT_EQ(tokens(l.head), want);
  // The raw stream gives the same tokens and then stays ended.
  ASSERT_EQ(DDL2SQLOpenNextTokenText(l.head), 1);
  const char* token;
  std::vector<std::string> raw;
  while (DDL2SQLGetNextTokenText(l.head, &token)) raw.push_back(token);
  // The raw getter hands out pointers. Each was copied into a string before the next call, so this
  // comparison does not depend on how long a pointer stays valid.
  EXPECT_EQ(raw, want);
  EXPECT_EQ(DDL2SQLGetNextTokenText(l.head, &token), 0);
}

TEST(CreateTableTextTest, TheExampleTableOnThePageAndInTheBuffer) {
  List l;
  make_example(l);
  // Column names are padded so that the type starts after 21 characters: 2 for "c1" plus 19
  // spaces.
  const std::string pad(19, ' ');
  // Tokens are followed by one space, except that the opening parenthesis of the table and the
  // comma between columns are followed directly by a line break. The closing parenthesis therefore
  // leaves a trailing space.
  const std::string body = "CREATE TABLE sometable (\nc1" + pad + "char ( 0 ) ,\nc2" + pad +
                           "varchar ( 40 ) ,\nc3" + pad + "boolean ) ";
  Text t = text_of(l.head);
  EXPECT_EQ(t.result, 1);
  EXPECT_EQ(t.page, "<PRE>" + body + "\n</PRE><BR>\n");
  EXPECT_EQ(t.buffer, body);
  // Producing the text leaves the definition as it was.
  EXPECT_EQ(DDLNoOfAttributes(l.head, 1), 3u);
  EXPECT_EQ(DDLGetAttributeLength(l.head, 1, 2), 40);
  EXPECT_STREQ(ascDDLGetAttributeBTV(l.head, 1, 3), "on");

  // Without the page flag only the buffer; without a buffer only the page.
  RecordingOutput out;
  UCString buffer[4000] = {0};
  EXPECT_EQ(oneddl2html(out.handle(), l.head, 0, sizeof buffer, buffer, 0, nullptr), 1);
  EXPECT_EQ(out.bytes, "");
  EXPECT_EQ(uc_narrow(buffer), body);
  EXPECT_EQ(oneddl2html(out.handle(), l.head, 1, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(out.bytes, "<PRE>" + body + "\n</PRE><BR>\n");
  // The buffer is appended to, within its size.
  UCString small[40];
  uc_ascstrcpy(small, "X");
  EXPECT_EQ(oneddl2html(nullptr, l.head, 0, sizeof small, small, 0, nullptr), 1);
  // The size is passed in bytes. With two-byte elements, 80 / 2 - 2 gives 38 characters: the "X"
  // already there and the first 37 of the body. The cut text still returns 1.
  EXPECT_EQ(uc_narrow(small), ("X" + body).substr(0, sizeof small / 2 - 2));
}

TEST(CreateTableTextTest, LayoutOfLengthsAndWideNames) {
  List l;
  const std::string name18 = "abcdefghijklmnopqr";
  ddl_fixture::set_table(
      l, 1, "t",
      {Column(name18, kDdlVarchar, 0), Column("f", kDdlFixed, 0, 2), Column("g", kDdlFloat, 0),
       Column("h", kDdlFixed, 8, 2), Column("i", kDdlFloat, 6, 3), Column("j", kDdlDate, 10),
       Column("k", kDdlLongVarchar, 5), Column("m", kDdlTime), Column("n", kDdlChar, -3)});
  const std::string p(20, ' ');
  // A length of 0 is dropped for varchar, fixed and float, but a char length is printed even when
  // negative. For h only the 8 appears, not the 2 after it. Date and long varchar ignore their
  // lengths. The 18-character name gets 3 spaces, again reaching 21.
  EXPECT_EQ(text_of(l.head).buffer,
            "CREATE TABLE t (\n" + name18 + "   varchar ,\nf" + p + "fixed ,\ng" + p +
                "float ,\nh" + p + "fixed ( 8 ) ,\ni" + p + "float ( 6 ) ,\nj" + p + "date ,\nk" +
                p + "long varchar ,\nm" + p + "time ,\nn" + p + "char ( -3 ) ) ");
}

TEST(CreateTableTextTest, ATokenThatDidNotFitIsOfferedAgain) {
  List l;
  make_example(l);
  ASSERT_EQ(DLL2SQLOpenToken(l.head), 1);
  char token[16] = "";
  // A return of 0 means either the end of the stream or a token that did not fit. The refused
  // token is kept, so a retry with enough room loses nothing.
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, 3), 0);
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, 6), 0);  // "CREATE" needs 7 with its NUL
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, 7), 1);
  EXPECT_STREQ(token, "CREATE");
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, 7), 1);
  EXPECT_STREQ(token, "TABLE");
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, 2), 0);
  EXPECT_EQ(DDL2SQLGetToken(l.head, token, sizeof token), 1);
  EXPECT_STREQ(token, "sometable");
}

TEST(CreateTableTextTest, StreamsThatCannotRun) {
  List l;
  GetOrCreateDDL(&l.head, 1);
  const char* token;
  char buffer[100];
  EXPECT_EQ(DLL2SQLOpenToken(nullptr), 0);
  EXPECT_EQ(DLL2SQLOpenToken(l.head), 0);  // no columns
  EXPECT_EQ(DDL2SQLOpenNextTokenText(l.head), 0);
  EXPECT_EQ(DDL2SQLGetNextTokenText(l.head, &token), 0);
  EXPECT_EQ(DDL2SQLGetToken(l.head, buffer, sizeof buffer), 0);
  EXPECT_EQ(DDL2SQLGetToken(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(ddl_element2SQLGetNextTokenText(nullptr, &token), 0);
  // A table with columns whose stream was never opened.
  DDLSetAttributeName(&l.head, 1, 1, uc_text("c").data());
  // The opens above failed while the table had no columns. Adding one does not start the stream;
  // that takes a new, successful open.
  EXPECT_EQ(DDL2SQLGetNextTokenText(l.head, &token), 0);
  EXPECT_EQ(DDL2SQLGetToken(l.head, buffer, sizeof buffer), 0);
}

TEST(CreateTableTextTest, ListsWriteOneBlockPerTableAndNothingForEmptyTables) {
  List l;
  ddl_fixture::set_table(l, 1, "one", {Column("a", kDdlDate)});
  ddl_fixture::set_table(l, 2, "two", {Column("b", kDdlTime)});
  GetOrCreateDDL(&l.head, 3);  // no columns: nothing
  RecordingOutput out;
  UCString errbuf[100];
  EXPECT_EQ(ddl2html(out.handle(), l.head, 1, 0, nullptr, sizeof errbuf, errbuf), 1);
  const std::string p(20, ' ');
  EXPECT_EQ(out.bytes, "<PRE>CREATE TABLE one (\na" + p + "date ) \n</PRE><BR>\n" +
                           "<PRE>CREATE TABLE two (\nb" + p + "time ) \n</PRE><BR>\n");
  // A table without columns counts as success with no output, not even the PRE wrapper. A null
  // list or table is treated the same way below.
  Text empty = text_of(GetDDL(l.head, 3));
  EXPECT_EQ(empty.result, 1);
  EXPECT_EQ(empty.page, "");
  EXPECT_EQ(empty.buffer, "");
  EXPECT_EQ(ddl2html(out.handle(), nullptr, 1, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(text_of(nullptr).result, 1);
}

TEST(CreateTableTextTest, ThePageIsEscapedAndTheBufferIsNot) {
  List l;
  ddl_fixture::set_table(l, 1, "a<b&c", {Column("x>y", kDdlDate)});
  Text t = text_of(l.head);
  const std::string p(18, ' ');
  // Each special character becomes an entity name followed by a space. Padding is counted on the
  // raw name: "x>y" is 3 characters, so 18 spaces follow on the page too, although "x&gt y" is
  // longer.
  EXPECT_EQ(t.page, "<PRE>CREATE TABLE a&lt b&amp c (\nx&gt y" + p + "date ) \n</PRE><BR>\n");
  EXPECT_EQ(t.buffer, "CREATE TABLE a<b&c (\nx>y" + p + "date ) ");
}

}  // namespace
