// The dialect's two tables: every statement form and every rewrite, with
// the positions an error found in the rewritten text maps back to.
#include "kernel/dialect.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(Dialect, StatementFormsGiveTheirKindAndSqliteStatement) {
  struct Case {
    const char* text;
    StatementKind kind;
    const char* sql;
  } cases[] = {
      {"CONNECT \"DEUSER            \" IDENTIFIED BY :A", StatementKind::kConnect, ""},
      {"connect x", StatementKind::kConnect, ""},
      {"COMMIT WORK", StatementKind::kCommit, "COMMIT"},
      {"COMMIT", StatementKind::kCommit, "COMMIT"},
      {"commit  work", StatementKind::kCommit, "COMMIT"},
      {"COMMIT WORK RELEASE", StatementKind::kCommitRelease, "COMMIT"},
      {"COMMIT RELEASE", StatementKind::kCommitRelease, "COMMIT"},
      {"ROLLBACK WORK", StatementKind::kRollback, "ROLLBACK"},
      {"ROLLBACK", StatementKind::kRollback, "ROLLBACK"},
      {"ROLLBACK WORK RELEASE", StatementKind::kRollbackRelease, "ROLLBACK"},
      {"SET FORMAT  ANSI", StatementKind::kSetFormat, ""},
      {"SET LANGUAGE", StatementKind::kSetLanguage, ""},
      {"DROP PARSEID", StatementKind::kDropParseId, ""},
      {"SUBTRANS BEGIN", StatementKind::kSubtransBegin, "SAVEPOINT SUBTRANS"},
      {"SUBTRANS END", StatementKind::kSubtransEnd, "RELEASE SUBTRANS"},
      {"SUBTRANS ROLLBACK", StatementKind::kSubtransRollback, "ROLLBACK TO SUBTRANS"},
      // Forms that only begin like one are SQL.
      {"COMMIT WORK NOW", StatementKind::kSql, "COMMIT WORK NOW"},
      {"COMMITTED", StatementKind::kSql, "COMMITTED"},
      {"DROP TABLE PARSEID", StatementKind::kSql, "DROP TABLE PARSEID"},
      {"'COMMIT'", StatementKind::kSql, "'COMMIT'"},
      {"SELECT 1 FROM T WHERE A = 'COMMIT WORK'", StatementKind::kSql,
       "SELECT 1 FROM T WHERE A = 'COMMIT WORK'"},
  };
  for (const Case& c : cases) {
    Translation t = translate_statement(c.text);
    EXPECT_EQ(t.kind, c.kind) << c.text;
    EXPECT_EQ(t.sql, c.sql) << c.text;
  }
}

TEST(Dialect, RewritesTurnTheKernelsFormsIntoSqlites) {
  struct Case {
    const char* rewrite;  // the row of the table the case shows
    const char* text;
    const char* sql;
  } cases[] = {
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(10), B INTEGER)",
       "CREATE TABLE T (A CHAR(10) COLLATE RTRIM, B INTEGER)"},
      {"char columns ignore trailing blanks", "create table t ( c1 char ( 0 ) , c2 varchar ( 40 ) )",
       "create table t ( c1 char ( 0 ) COLLATE RTRIM , c2 varchar ( 40 ) COLLATE RTRIM )"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (A LONG VARCHAR, B CHARACTER)",
       "CREATE TABLE T (A LONG VARCHAR COLLATE RTRIM, B CHARACTER COLLATE RTRIM)"},
      {"char columns ignore trailing blanks", "ALTER TABLE T ADD C CHAR(5)",
       "ALTER TABLE T ADD C CHAR(5) COLLATE RTRIM"},
      // A collation of its own, a byte column, a name that only looks like a
      // type and anything outside a table definition stay as they are.
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(4) COLLATE NOCASE)",
       "CREATE TABLE T (A CHAR(4) COLLATE NOCASE)"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (A CHAR(4) BYTE)",
       "CREATE TABLE T (A CHAR(4) BYTE)"},
      {"char columns ignore trailing blanks", "CREATE TABLE T (\"CHAR\" INTEGER, 'CHAR' X)",
       "CREATE TABLE T (\"CHAR\" INTEGER, 'CHAR' X)"},
      {"char columns ignore trailing blanks", "SELECT CHAR(65) FROM T", "SELECT CHAR(65) FROM T"},
      {"ascii code attribute dropped", "CREATE TABLE T (A CHAR(8) ASCII, B FIXED(5,2))",
       "CREATE TABLE T (A CHAR(8) COLLATE RTRIM, B FIXED(5,2))"},
  };
  std::set<std::string> shown;
  for (const Case& c : cases) {
    Translation t = translate_statement(c.text);
    EXPECT_EQ(t.kind, StatementKind::kSql) << c.text;
    EXPECT_EQ(t.sql, c.sql) << c.text;
    EXPECT_EQ(t.source_pos.size(), t.sql.size()) << c.text;
    shown.insert(c.rewrite);
  }
  // Every row of the rewrite table has its cases here.
  for (const std::string& name : rewrite_names()) EXPECT_TRUE(shown.count(name)) << name;
}

TEST(Dialect, PositionsInTheRewrittenTextMapBackToTheClientsText) {
  const std::string text = "CREATE TABLE T (A CHAR(10), B BOGUS(";
  Translation t = translate_statement(text);
  ASSERT_EQ(t.sql, "CREATE TABLE T (A CHAR(10) COLLATE RTRIM, B BOGUS(");
  // "B" stands at 1-based position 29 of the text, and later in the SQL.
  const int b_in_sql = static_cast<int>(t.sql.find(", B")) + 2;
  EXPECT_EQ(source_position(t, b_in_sql), 29);
  EXPECT_EQ(text[29 - 1], 'B');
  // Inserted bytes map to the place of their insertion; an unknown offset to 1.
  EXPECT_EQ(source_position(t, static_cast<int>(t.sql.find("COLLATE"))), 26);
  EXPECT_EQ(source_position(t, -1), 1);
  EXPECT_EQ(source_position(t, 100000), static_cast<int>(text.size()));
}

}  // namespace
