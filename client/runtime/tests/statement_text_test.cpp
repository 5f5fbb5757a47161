// The statement text of an order: the copy with its end sign and the
// refusal of a statement without room for it, the end of a text given
// without length, macro references, the classification table, and the
// INTO list of a FETCH.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "client/runtime/tests/statement_fixture.h"

namespace {

using runtime_test::Context;
using statement_test::text;

struct StatementText : ::testing::Test {
  Context c;
  void SetUp() override {
    ASSERT_TRUE(c.set_up);
    c.ca->velnomode = sqlmode_corvan;
    c.ca->sqlcaxa.xa_trace_kind = 1;
    std::memset(c.ca->sqlwarn, ' ', sizeof c.ca->sqlwarn);
  }
  // The statement into a parse order; the kind position.
  int32_t put(const std::string& statement, int32_t length = -2) {
    int32_t position = -1;
    c.xa()->xa_stmt_kind = 1;
    p11getsqcstm(c.ca, message_parse, length == -2 ? static_cast<int32_t>(statement.size()) : length,
                 statement.c_str(), &position);
    return position;
  }
};

TEST_F(StatementText, TheTextGoesInWithAnEndSignBehindIt) {
  put("SELECT * FROM T");
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ("SELECT * FROM T!", text(c));
  EXPECT_EQ(message_parse, c.reply().message_type);
  EXPECT_EQ(language_call, c.xa()->xa_language);
}

TEST_F(StatementText, WithoutLengthTheTextEndsAtItsEndSignOrItsZeroByte) {
  struct Case {
    const char* statement;
    std::string sent;
  } cases[] = {
      {"!", "!"},                                   // an empty statement
      {"DELETE FROM T! trailing", "DELETE FROM T!"},
      {"INSERT INTO T VALUES ('a!b')!", "INSERT INTO T VALUES ('a!b')!"},
      {"INSERT INTO T VALUES ('it''s!')! x", "INSERT INTO T VALUES ('it''s!')!"},
      {"COMMIT WORK", "COMMIT WORK!"},             // a C string without end sign
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    put(k.statement, 0);
    EXPECT_EQ(0, c.ca->sqlcode);
    EXPECT_EQ(k.sent, text(c));
  }
}

TEST_F(StatementText, AStatementWithoutRoomForTheEndSignIsRefusedWhole) {
  const std::string fits(8239, 'X');
  put(fits);
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ(8240, c.reply().text_length);
  EXPECT_EQ('!', c.reply().text[8239]);

  for (size_t n : {size_t{8240}, size_t{8241}, size_t{20000}}) {
    const std::string too_long(n, 'Y');
    put(too_long, static_cast<int32_t>(n > 32767 ? 32767 : n));
    EXPECT_EQ(-706, c.ca->sqlcode) << n;
    EXPECT_EQ(0, c.reply().text_length) << n;  // nothing of it copied
  }
  // The order interface sends nothing once sqlcode is set, and the next
  // order starts afresh.
  put("COMMIT");
  EXPECT_EQ(0, c.ca->sqlcode);
}

TEST_F(StatementText, MacroReferencesAreReplacedOutsideQuotes) {
  statement_test::set_macro(c, 3, "TAB01");
  put("SELECT A FROM %3 WHERE B = '%3'");
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ("SELECT A FROM TAB01 WHERE B = '%3'!", text(c));

  put("SELECT A FROM %4");
  EXPECT_EQ(-818, c.ca->sqlcode);
}

// Every row of the classification: statement kind, text afterwards,
// kind position, result table name and statement SQL mode (the session's
// mode here is 4, so that VELNO's mode 1 shows).
TEST_F(StatementText, ClassificationTable) {
  struct Case {
    std::string statement;
    int16_t kind;
    std::string text;            // "" = unchanged (with the end sign)
    bool position = false;       // a kind position behind the cursor name
    std::string resultname = "";
    int16_t sqlmode = sqlmode_oracle;
  } cases[] = {
      {"(SELECT 1)", stmt_not_a_word, ""},
      {"'COMMIT' WORK RELEASE", stmt_not_a_word, ""},
      {"\"COMMIT\" WORK RELEASE", stmt_not_a_word, ""},
      {"COMMIT WORK RELEASE", stmt_release, ""},
      {"commit work release", stmt_release, "COMMIT WORK RELEASE!"},
      {"COMMIT RELEASE", stmt_release, ""},
      {"ROLLBACK WORK RELEASE", stmt_release, ""},
      {"Rollback release", stmt_release, "ROLLBACK RELEASE!"},
      {"COMMIT WORKS RELEASE", stmt_plain, ""},
      {"COMMIT WORK", stmt_plain, ""},
      {"COMMITRELEASE", stmt_plain, ""},
      {"create table t (a char(5))", stmt_plain, "CREATE TABLE T (A CHAR(5))!"},
      {"CREATE TABLE T ('a')", stmt_plain, ""},
      {"DESCRIBE", stmt_describe, "        !"},
      {"describe x", stmt_describe, "         X!"},
      {"DESCRIBE FETCH \"C1\"", stmt_fetch, "         FETCH \"C1\"!", true, "C1"},
      {"FETCH C1 INTO :A", stmt_fetch, "FETCH \"C1\" INTO :A!", true, "C1"},
      {"fetch next \"c1\"", stmt_fetch, "FETCH NEXT \"c1\"!", true, "c1"},
      {" FETCH \"CUR\"", stmt_fetch, "", true, "CUR"},
      {"MFETCH \"CUR\"", stmt_plain, ""},
      {"FFETCH \"CUR\"", stmt_ffetch_found, "MFETCH \"CUR\"!", true, "CUR"},
      {"FFETCH FIRST \"CUR\"", stmt_ffetch_found, "MFETCH FIRST \"CUR\"!", true, "CUR"},
      {"ffetch \"cur\"", stmt_ffetch_found, "MFETCH \"cur\"!", true, "cur"},
      {"FFETCHX \"CUR\"", stmt_plain, ""},
      {"DELETE FROM t", stmt_plain, "DELETE FROM T!"},
      {"drop table t", stmt_plain, "DROP TABLE T!"},
      {"VELNO SELECT 1", stmt_plain, "      SELECT 1!", false, "", sqlmode_corvan},
      {"velnox", stmt_plain, "     x!", false, "", sqlmode_corvan},
      {"SELECT * FROM T", stmt_plain, ""},
      {"select * from t", stmt_plain, ""},
      {"insert into t values (1)", stmt_plain, ""},
  };
  c.ca->velnomode = sqlmode_oracle;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.statement);
    std::memset(c.xa()->xa_fetch_resultname, ' ', sizeof c.xa()->xa_fetch_resultname);
    const int32_t position = put(k.statement);
    EXPECT_EQ(0, c.ca->sqlcode);
    EXPECT_EQ(k.kind, c.xa()->xa_stmt_kind);
    EXPECT_EQ(k.text.empty() ? k.statement + "!" : k.text, text(c));
    EXPECT_EQ(k.position, position > 0);
    std::string name = k.resultname;
    name.resize(18, ' ');
    EXPECT_EQ(name, runtime_test::str(c.xa()->xa_fetch_resultname));
    EXPECT_EQ(k.sqlmode, c.ca->areas.packet->stmt_sqlmode);
  }
}

TEST_F(StatementText, CommandsAreNotClassified) {
  c.xa()->xa_stmt_kind = stmt_command;
  int32_t position = 0;
  p11getsqcstm(c.ca, message_plain, 0, "commit work release!", &position);
  EXPECT_EQ(stmt_command, c.xa()->xa_stmt_kind);
  EXPECT_EQ("commit work release!", text(c));
}

TEST_F(StatementText, AFetchGetsOneMarkerPerResultColumn) {
  alignas(sqlvartype) unsigned char bytes[sqlda_size(8)];
  auto* sqlda = reinterpret_cast<sqldatype*>(bytes);
  sqlda_init(sqlda, 8);
  sqlda->sqld = 5;
  const int32_t position = put("FETCH \"C1\"");
  p11fetchdescribe(c.ca, sqlda, position);
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ("FETCH \"C1\" INTO :A    ,:A   ,:A   ,:A   ,:A   !", text(c));

  const int32_t again = put("FFETCH \"C1\"");
  p11fetchdescribe(c.ca, sqlda, again);
  EXPECT_EQ("MFETCH \"C1\" INTO :A    ,:A   ,:A   ,:A   ,:A   !", text(c));

  // No room for the list: refused, nothing written beyond the text.
  sqlda->sqld = 1400;
  const int32_t long_one = put("FETCH \"C1\"");
  p11fetchdescribe(c.ca, sqlda, long_one);
  EXPECT_EQ(-706, c.ca->sqlcode);
}

}  // namespace
