// What the catalog functions send to the SQL runtime, on the scripted
// runtime, against golden call logs: SQLTables in its four listings with
// owners as patterns and as names and table-type lists of every kind,
// SQLColumns, SQLStatistics quick and exact with and without the unique
// condition and its fall-back, SQLSpecialColumns of each kind with its
// existence test and its SYSKEY fall-back, SQLGetTypeInfo; the owner O'R
// and the table A"B in every text that takes them; and the refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/odbc/tests/call_log.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_golden.h"

namespace {

using driver_test::CallLog;
using scripted_runtime::Entry;
using scripted_runtime::Reply;

UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

std::string shown(const char* s) { return s == nullptr ? "NULL" : driver_test::quoted(s); }

class CatalogCalls : public driver_test::StatementTest {
 protected:
  RETCODE tables(const char* qualifier, const char* owner, const char* name, const char* types) {
    return log.api("SQLTables " + shown(qualifier) + " " + shown(owner) + " " + shown(name) + " " +
                       shown(types),
                   SQLTables(hstmt, text(qualifier), SQL_NTS, text(owner), SQL_NTS, text(name),
                             SQL_NTS, text(types), SQL_NTS));
  }
  RETCODE columns(const char* owner, const char* name, const char* column) {
    return log.api("SQLColumns " + shown(owner) + " " + shown(name) + " " + shown(column),
                   SQLColumns(hstmt, nullptr, 0, text(owner), SQL_NTS, text(name), SQL_NTS,
                              text(column), SQL_NTS));
  }
  RETCODE statistics(const char* owner, const char* name, UWORD unique, UWORD accuracy) {
    return log.api("SQLStatistics " + shown(owner) + " " + shown(name) + " unique " +
                       std::to_string(unique) + " accuracy " + std::to_string(accuracy),
                   SQLStatistics(hstmt, nullptr, 0, text(owner), SQL_NTS, text(name), SQL_NTS,
                                 unique, accuracy));
  }
  RETCODE special(UWORD type, const char* owner, const char* name, UWORD scope,
                  UWORD nullable = SQL_NO_NULLS) {
    return log.api("SQLSpecialColumns " + std::to_string(type) + " " + shown(owner) + " " +
                       shown(name) + " scope " + std::to_string(scope) + " nullable " +
                       std::to_string(nullable),
                   SQLSpecialColumns(hstmt, type, nullptr, 0, text(owner), SQL_NTS, text(name),
                                     SQL_NTS, scope, nullable));
  }
  RETCODE type_info(SWORD type) {
    return log.api("SQLGetTypeInfo " + std::to_string(type), SQLGetTypeInfo(hstmt, type));
  }
  // The statement's cursor closed, as an application does between calls.
  void close() { log.api("SQLFreeStmt SQL_CLOSE", SQLFreeStmt(hstmt, SQL_CLOSE)); }
  void note_error() {
    const Error e = error(0, 0, hstmt);
    log.note("SQLError " + std::string(apd_retcode_name(e.rc)) + " " + e.sqlstate + " " +
             std::to_string(e.native) + " " + e.text);
  }
  void note_special() { log.note("special " + std::to_string(stmt_of(hstmt)->special)); }
  static Reply rows(int32_t n) {
    Reply r;
    r.rows = n;
    return r;
  }

  CallLog log;
};

TEST_F(CatalogCalls, TablesInEveryListing) {
  // Every argument null: the type list "%", every type.
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, nullptr, nullptr, nullptr));
  note_special();
  close();
  // An owner with a wildcard is a pattern, one without a name.
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "AB_C", nullptr, nullptr));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "ABC", "T%", "'TABLE','VIEW'"));
  close();
  // SYSTEM TABLE brings SYSTEM along and the DECODE of the type.
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, nullptr, nullptr, "'SYSTEM TABLE'"));
  close();
  // A list without a known type, or an empty one, sets no condition.
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, nullptr, nullptr, "'NOTHING','ELSE'"));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "ABC", nullptr, ""));
  close();
  // The owner O'R and the table A"B, as a name and as a pattern.
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "O'R", "A\"B", nullptr));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "O'R%", "A\"B_", nullptr));
  close();
  // The qualifiers, the owners and the table types.
  EXPECT_EQ(SQL_SUCCESS, tables("%", "", "", nullptr));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables("", "%", "", nullptr));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables("", "", "", "%"));
  close();
  // With the remarks switch the comments are the remarks.
  dbc_of(hdbc)->remarks = 1;
  EXPECT_EQ(SQL_SUCCESS, tables(nullptr, "ABC", nullptr, nullptr));
  close();
  EXPECT_EQ(SQL_SUCCESS, tables("", "%", "", nullptr));
  driver_test::expect_golden("catalog_tables.calls", log.text());
}

TEST_F(CatalogCalls, ColumnsAndTypeInfo) {
  EXPECT_EQ(SQL_SUCCESS, columns("O'R", "A\"B", nullptr));
  note_special();
  close();
  EXPECT_EQ(SQL_SUCCESS, columns(nullptr, "", "C'%"));
  close();
  dbc_of(hdbc)->remarks = 1;
  EXPECT_EQ(SQL_SUCCESS, columns("DEUSER", "T1", "K"));
  close();
  EXPECT_EQ(SQL_SUCCESS, type_info(SQL_ALL_TYPES));
  note_special();
  close();
  EXPECT_EQ(SQL_SUCCESS, type_info(SQL_BIT));
  close();
  EXPECT_EQ(SQL_SUCCESS, type_info(SQL_VARCHAR));
  close();
  for (SWORD refused : {13, 0 - 8, 99}) {
    EXPECT_EQ(SQL_ERROR, type_info(refused));
    note_error();
  }
  driver_test::expect_golden("catalog_columns.calls", log.text());
}

TEST_F(CatalogCalls, StatisticsQuickAndEnsureWithTheirFallBack) {
  EXPECT_EQ(SQL_SUCCESS, statistics("O'R", "A\"B", SQL_INDEX_ALL, SQL_QUICK));
  note_special();
  close();
  EXPECT_EQ(SQL_SUCCESS, statistics("DEUSER", "T1", SQL_INDEX_UNIQUE, SQL_QUICK));
  close();
  // The exact statistics, which the kernel does not offer: the row without
  // them, once with and once without the unique condition.
  scripted_runtime::answer(Entry::parse,
                           scripted_runtime::error_reply(-8015, "TABLE NOT AVAILABLE"));
  EXPECT_EQ(SQL_SUCCESS, statistics("O'R", "A\"B", SQL_INDEX_UNIQUE, SQL_ENSURE));
  note_special();
  close();
  scripted_runtime::answer(Entry::parse,
                           scripted_runtime::error_reply(-8015, "TABLE NOT AVAILABLE"));
  EXPECT_EQ(SQL_SUCCESS, statistics(nullptr, nullptr, SQL_INDEX_ALL, SQL_ENSURE));
  close();
  // A kernel that has them answers them.
  EXPECT_EQ(SQL_SUCCESS, statistics("DEUSER", "T1", SQL_INDEX_ALL, SQL_ENSURE));
  close();
  // A failure of another kind is the prepare's, with its SQLSTATE; and one
  // of the execute the execute's.
  scripted_runtime::answer(Entry::parse, scripted_runtime::error_reply(-4004, "UNKNOWN TABLE"));
  EXPECT_EQ(SQL_ERROR, statistics("DEUSER", "T1", SQL_INDEX_ALL, SQL_QUICK));
  note_error();
  note_special();
  scripted_runtime::answer(Entry::execute, scripted_runtime::error_reply(-9000, "SQL ERROR"));
  EXPECT_EQ(SQL_ERROR, statistics("DEUSER", "T1", SQL_INDEX_ALL, SQL_QUICK));
  note_error();
  close();
  // The fall-back's own failure is reported.
  scripted_runtime::answer(Entry::parse,
                           scripted_runtime::error_reply(-8015, "TABLE NOT AVAILABLE"));
  scripted_runtime::answer(Entry::parse, scripted_runtime::error_reply(-4004, "UNKNOWN TABLE"));
  EXPECT_EQ(SQL_ERROR, statistics("DEUSER", "T1", SQL_INDEX_ALL, SQL_ENSURE));
  note_error();
  driver_test::expect_golden("catalog_statistics.calls", log.text());
}

TEST_F(CatalogCalls, SpecialColumnsOfEachKind) {
  // Kind 2, the key columns, of a table that has some.
  scripted_runtime::answer(Entry::execute, rows(1));
  EXPECT_EQ(SQL_SUCCESS, special(SQL_BEST_ROWID, "O'R", "A\"B", SQL_SCOPE_TRANSACTION));
  note_special();
  close();
  // No key columns: the cursor closed and the SYSKEY row in their place.
  scripted_runtime::answer(Entry::execute, rows(0));
  scripted_runtime::answer(Entry::execute, rows(1));
  EXPECT_EQ(SQL_SUCCESS, special(SQL_BEST_ROWID, "DEUSER", "NOKEY", SQL_SCOPE_CURROW));
  note_special();
  close();
  // Kind 1: a row version, or the scope of the session.
  EXPECT_EQ(SQL_SUCCESS, special(SQL_ROWVER, "DEUSER", "T1", SQL_SCOPE_CURROW));
  close();
  EXPECT_EQ(SQL_SUCCESS, special(SQL_BEST_ROWID, "DEUSER", "T1", SQL_SCOPE_SESSION, SQL_NULLABLE));
  close();
  // Kind 0: a table that is not there gives the empty result, SQL_SUCCESS
  // and no diagnostic.
  scripted_runtime::answer(Entry::statement,
                           scripted_runtime::error_reply(-4004, "UNKNOWN TABLE NAME"));
  EXPECT_EQ(SQL_SUCCESS, special(SQL_BEST_ROWID, "O'R", "A\"B", SQL_SCOPE_CURROW));
  note_error();
  close();
  driver_test::expect_golden("catalog_special_columns.calls", log.text());
}

TEST_F(CatalogCalls, RefusalsComeBeforeAnyStatement) {
  const std::string long36(36, 'X'), long19(19, 'X'), long18(18, 'X'), long256(256, 'X');
  const std::string fits35(35, 'X'), fits18(18, 'X');
  auto t = [](const std::string& s) { return text(s.c_str()); };
  struct Case {
    const char* what;
    std::function<RETCODE()> call;
    const char* state;
  };
  const Case cases[] = {
      {"special column type 0",
       [&] {
         return SQLSpecialColumns(hstmt, 0, nullptr, 0, t("O"), SQL_NTS, t("T"), SQL_NTS, 0, 0);
       },
       "S1097"},
      {"special column type 3",
       [&] {
         return SQLSpecialColumns(hstmt, 3, nullptr, 0, t("O"), SQL_NTS, t("T"), SQL_NTS, 0, 0);
       },
       "S1097"},
      {"special scope 3",
       [&] {
         return SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, t("O"), SQL_NTS, t("T"),
                                  SQL_NTS, 3, 0);
       },
       "S1098"},
      {"special nullable 2",
       [&] {
         return SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, t("O"), SQL_NTS, t("T"),
                                  SQL_NTS, 0, 2);
       },
       "S1099"},
      {"special owner of 36",
       [&] {
         return SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, t(long36), SQL_NTS, t("T"),
                                  SQL_NTS, 0, 0);
       },
       "S1090"},
      {"tables owner of 36",
       [&] { return SQLTables(hstmt, nullptr, 0, t(long36), SQL_NTS, nullptr, 0, nullptr, 0); },
       "S1090"},
      {"tables qualifier of 18",
       [&] { return SQLTables(hstmt, t(long18), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0); },
       "S1090"},
      {"tables type list of 256",
       [&] { return SQLTables(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, t(long256), SQL_NTS); },
       "S1090"},
      {"tables negative length",
       [&] { return SQLTables(hstmt, nullptr, 0, t("ABC"), -5, nullptr, 0, nullptr, 0); }, "S1090"},
      {"columns column of 36",
       [&] { return SQLColumns(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, t(long36), SQL_NTS); },
       "S1090"},
      {"statistics table of 19",
       [&] { return SQLStatistics(hstmt, nullptr, 0, t("O"), SQL_NTS, t(long19), SQL_NTS, 0, 0); },
       "S1090"},
      {"statistics owner of 19",
       [&] { return SQLStatistics(hstmt, nullptr, 0, t(long19), SQL_NTS, t("T"), SQL_NTS, 0, 0); },
       "S1090"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SQL_ERROR, c.call());
    EXPECT_EQ(sqlstate(0, 0, hstmt), c.state);
  }
  EXPECT_TRUE(scripted_runtime::calls().empty()) << "a refused call sends nothing";
  // Names of the longest lengths go through: 35 characters for SQLTables,
  // SQLColumns and SQLSpecialColumns, 18 for SQLStatistics.
  EXPECT_EQ(SQL_SUCCESS, SQLStatistics(hstmt, nullptr, 0, t(fits18), SQL_NTS, t(fits18), SQL_NTS,
                                       SQL_INDEX_ALL, SQL_QUICK));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  EXPECT_EQ(SQL_SUCCESS, SQLColumns(hstmt, nullptr, 0, t(fits35), SQL_NTS, t(fits35), SQL_NTS,
                                    t(fits35), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  // A statement on a row is refused by all but SQLGetTypeInfo.
  stmt_of(hstmt)->state = stmt_positioned;
  EXPECT_EQ(SQL_ERROR, SQLTables(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  EXPECT_EQ(sqlstate(0, 0, hstmt), "24000");
  EXPECT_EQ(SQL_ERROR, SQLColumns(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  EXPECT_EQ(sqlstate(0, 0, hstmt), "24000");
  EXPECT_EQ(SQL_ERROR, SQLStatistics(hstmt, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(sqlstate(0, 0, hstmt), "24000");
  EXPECT_EQ(SQL_ERROR,
            SQLSpecialColumns(hstmt, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(sqlstate(0, 0, hstmt), "24000");
  const size_t before = scripted_runtime::calls().size();
  EXPECT_EQ(SQL_ERROR, SQLGetTypeInfo(hstmt, 13));
  EXPECT_EQ(sqlstate(0, 0, hstmt), "S1004");
  EXPECT_EQ(before, scripted_runtime::calls().size());
  stmt_of(hstmt)->state = stmt_allocated;
  // Handles that name no statement.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetTypeInfo(hdbc, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLTables(0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLColumns(henv, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLStatistics(hdbc, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE,
            SQLSpecialColumns(hdbc, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0));
}

// The application's own statement on the handle of a catalog result that
// was not closed is the application's: sent as an ordinary order, its
// columns described as the kernel describes them. Setting a cursor name
// on a catalog query declares it again as the catalog query it is.
TEST_F(CatalogCalls, TheNextStatementOnTheHandleIsNoCatalogResult) {
  scripted_runtime::Field a;
  a.name = "A";
  a.coltype = 2;
  a.length = 5;
  const auto first_column = [&](SWORD* type, UDWORD* precision) {
    UCHAR name[32] = {};
    SWORD name_length = 0;
    SWORD scale = 0;
    SWORD nullable = 0;
    return SQLDescribeCol(hstmt, 1, name, sizeof name, &name_length, type, precision, &scale,
                          &nullable);
  };
  for (const bool direct : {false, true}) {
    ASSERT_EQ(SQL_SUCCESS, columns("DEUSER", "T1", nullptr));
    ASSERT_EQ(3, stmt_of(hstmt)->special);
    ASSERT_EQ(stmt_executed, stmt_of(hstmt)->state);
    scripted_runtime::answer(Entry::parse, Reply{});
    Reply described;
    described.fields = {a};
    scripted_runtime::answer(Entry::describe, described);
    const size_t before = scripted_runtime::calls().size();
    UCHAR* sql = text("SELECT A FROM T");
    ASSERT_EQ(SQL_SUCCESS, direct ? SQLExecDirect(hstmt, sql, SQL_NTS)
                                  : SQLPrepare(hstmt, sql, SQL_NTS))
        << direct;
    EXPECT_EQ(1, stmt_of(hstmt)->special) << direct;
    const auto& calls = scripted_runtime::calls();
    int parses = 0;
    for (size_t i = before; i < calls.size(); ++i) {
      if (calls[i].entry != Entry::parse) continue;
      ++parses;
      EXPECT_EQ(0, calls[i].internal) << direct;
    }
    EXPECT_EQ(1, parses) << direct;
    SWORD type = 0;
    UDWORD precision = 0;
    ASSERT_EQ(SQL_SUCCESS, first_column(&type, &precision));
    EXPECT_EQ(SQL_CHAR, type) << direct;
    EXPECT_EQ(5u, precision) << direct;
    close();
  }

  // A catalog query prepared whose execution failed, named anew.
  Reply described;
  described.fields = {a};
  scripted_runtime::answer(Entry::describe, described);
  scripted_runtime::answer(Entry::execute, scripted_runtime::error_reply(-9000, "SQL ERROR"));
  ASSERT_EQ(SQL_ERROR, columns("DEUSER", "T1", nullptr));
  ASSERT_EQ(stmt_prepared, stmt_of(hstmt)->state);
  const size_t before = scripted_runtime::calls().size();
  ASSERT_EQ(SQL_SUCCESS, SQLSetCursorName(hstmt, text("NAMED"), SQL_NTS));
  EXPECT_EQ(3, stmt_of(hstmt)->special);
  const auto& calls = scripted_runtime::calls();
  bool parsed = false;
  for (size_t i = before; i < calls.size(); ++i) {
    if (calls[i].entry != Entry::parse) continue;
    parsed = true;
    EXPECT_EQ(1, calls[i].internal);
  }
  EXPECT_TRUE(parsed);
}

}  // namespace
