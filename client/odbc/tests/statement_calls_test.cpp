// What SQLPrepare, SQLExecDirect and SQLExecute send to the SQL runtime, on
// the scripted runtime, against golden call logs: a direct statement with
// and without autocommit and a failing autocommit commit; a query declared
// under the statement's cursor name, parsed, described and executed, and
// descriptors grown for 25 columns and 25 parameters; the reconnect after
// 700 on a parse and the parse again after -8 on an execute, three
// attempts at most; the refused texts and the transaction statements; the
// gateway's delete of its administration rows with five parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/tests/call_log.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_golden.h"
#include "client/runtime/tests/trace_file.h"

namespace {

using driver_test::CallLog;
using scripted_runtime::Entry;
using scripted_runtime::Field;
using scripted_runtime::Reply;

UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

class StatementCalls : public driver_test::StatementTest {
 protected:
  RETCODE exec_direct(const std::string& sql) {
    return log.api("SQLExecDirect " + driver_test::quoted(sql),
                   SQLExecDirect(hstmt, text(sql.c_str()), SQL_NTS));
  }
  RETCODE prepare(const std::string& sql) {
    return log.api("SQLPrepare " + driver_test::quoted(sql),
                   SQLPrepare(hstmt, text(sql.c_str()), SQL_NTS));
  }
  RETCODE execute() { return log.api("SQLExecute", SQLExecute(hstmt)); }
  // The diagnostic left on the statement, as SQLError gives it.
  void note_error() { log.note(driver_test::sqlerror_line(hstmt)); }
  void note_state() {
    const stmt_block* s = stmt_of(hstmt);
    log.note("state " + std::to_string(s->state) + ", columns " + std::to_string(s->number_cols) +
             ", parameters " + std::to_string(s->number_parms));
  }
  void note_transaction() {
    const dbc_block* d = dbc_of(hdbc);
    log.note("autocommit " + std::to_string(d->autocommit) + ", depth " +
             std::to_string(d->subtrans_depth));
  }
  void autocommit(bool on) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, on ? 1 : 0));
  }
  static Field column(const std::string& name, int16_t coltype, int32_t length, int16_t frac = 0) {
    Field f;
    f.name = name;
    f.coltype = coltype;
    f.length = length;
    f.frac = frac;
    f.io = 1;
    return f;
  }
  static Field parameter(int16_t coltype, int32_t length) {
    Field f;
    f.coltype = coltype;
    f.length = length;
    return f;
  }
  static Reply described(const std::vector<Field>& fields, uint8_t kind = 0) {
    Reply r;
    r.fields = fields;
    r.parsid_kind = kind;
    return r;
  }

  CallLog log;
};

TEST_F(StatementCalls, DirectStatementAndAutocommit) {
  autocommit(false);
  EXPECT_EQ(SQL_SUCCESS, exec_direct("drop table T"));
  note_state();
  autocommit(true);
  EXPECT_EQ(SQL_SUCCESS, exec_direct("drop table T"));
  note_state();
  // A commit that fails fails the statement, with the commit's diagnostic.
  scripted_runtime::answer_nth(Entry::statement, 5,
                               scripted_runtime::error_reply(-9, "COMMIT NOT POSSIBLE"));
  EXPECT_EQ(SQL_ERROR, exec_direct("drop table T"));
  note_error();
  note_state();
  // SQLPrepare only keeps a direct statement; SQLExecute sends it each time.
  EXPECT_EQ(SQL_SUCCESS, prepare("create table u (a int)"));
  note_state();
  EXPECT_EQ(SQL_SUCCESS, execute());
  EXPECT_EQ(SQL_SUCCESS, execute());
  // The same for SQLExecute: its commit fails, and so does the call.
  scripted_runtime::answer_nth(Entry::statement, 11,
                               scripted_runtime::error_reply(-9, "COMMIT NOT POSSIBLE"));
  EXPECT_EQ(SQL_ERROR, execute());
  note_error();
  driver_test::expect_golden("direct_statement.calls", log.text());
}

TEST_F(StatementCalls, QueryDeclaredDescribedAndExecuted) {
  scripted_runtime::answer(Entry::parse, described({}, 44));
  scripted_runtime::answer(Entry::describe,
                           described({column("A", 2, 10), column("B", 0, 5, 2)}));
  EXPECT_EQ(SQL_SUCCESS, exec_direct("select a, b from t"));
  note_state();
  SWORD columns = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLNumResultCols(hstmt, &columns));
  EXPECT_EQ(2, columns);

  // 25 result columns: the describe needs more than 20 entries, the column
  // sqlda grows to 25 and the query is described again.
  std::vector<Field> many;
  std::string select = "select ";
  for (int i = 1; i <= 25; ++i) {
    many.push_back(column("C" + std::to_string(i), 15, 5));
    select += (i > 1 ? ",c" : "c") + std::to_string(i);
  }
  select += " from wide";
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  scripted_runtime::answer(Entry::parse, described({}, 44));
  scripted_runtime::answer(Entry::describe, described(many));
  scripted_runtime::answer(Entry::describe, described(many));
  EXPECT_EQ(SQL_SUCCESS, prepare(select));
  note_state();

  // 25 parameters: the parse needs more than 20 entries, the parameter
  // sqlda grows, the first parse id goes and the text is parsed again.
  std::vector<Field> parameters(25, parameter(15, 5));
  std::string insert = "insert into wide values (?";
  for (int i = 2; i <= 25; ++i) insert += ",?";
  insert += ")";
  scripted_runtime::answer(Entry::parse, described(parameters));
  scripted_runtime::answer(Entry::parse, described(parameters));
  EXPECT_EQ(SQL_SUCCESS, prepare(insert));
  note_state();
  EXPECT_EQ(25, sqlda_of(stmt_of(hstmt)->input_sqlda_handle)->sqlmax);
  EXPECT_EQ(25, sqlda_of(stmt_of(hstmt)->output_sqlda_handle)->sqlmax);
  driver_test::expect_golden("query.calls", log.text());
}

TEST_F(StatementCalls, ReconnectAndParseAgain) {
  // 700 on the first parse: the session is opened again, the parse repeated.
  scripted_runtime::answer_nth(Entry::parse, 1, scripted_runtime::error_reply(700, "TIMEOUT"));
  EXPECT_EQ(SQL_SUCCESS, prepare("insert into t values (1)"));
  // 700 on every parse: three parses, the time-out reported (S1T00), and
  // the session opened again for the next call.
  for (int n = 3; n <= 5; ++n) {
    scripted_runtime::answer_nth(Entry::parse, n, scripted_runtime::error_reply(700, "TIMEOUT"));
  }
  EXPECT_EQ(SQL_ERROR, prepare("insert into t values (2)"));
  note_error();
  // -8 on every execute: three executions with a parse before each repeat,
  // the -8 reported.
  EXPECT_EQ(SQL_SUCCESS, prepare("update t set a = 1"));
  for (int n = 1; n <= 3; ++n) {
    scripted_runtime::answer_nth(Entry::execute, n,
                                 scripted_runtime::error_reply(-8, "UNKNOWN PARSEID"));
  }
  EXPECT_EQ(SQL_ERROR, execute());
  note_error();
  EXPECT_EQ(3u, scripted_runtime::calls_of(Entry::execute).size());
  // 700 on an execute: the session opened again, the text parsed again on
  // it, the execute repeated.
  scripted_runtime::answer_nth(Entry::execute, 4, scripted_runtime::error_reply(700, "TIMEOUT"));
  EXPECT_EQ(SQL_SUCCESS, execute());
  driver_test::expect_golden("reconnect.calls", log.text());
}

TEST_F(StatementCalls, TextsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    std::string text;
    bool null;
    SDWORD length;
    uint16_t state;
    const char* sqlstate;
  };
  const std::string longest = "select " + std::string(32700 - 7, 'x');
  const std::vector<Case> cases = {
      {"no text", "", true, SQL_NTS, 1, "S1009"},
      {"a negative length", "drop table T", false, -5, 1, "S1090"},
      {"SQL_NULL_DATA", "drop table T", false, SQL_NULL_DATA, 1, "S1090"},
      {"a zero length", "drop table T", false, 0, 1, "37000"},
      {"an empty text", "", false, SQL_NTS, 1, "37000"},
      {"a statement on a row", "drop table T", false, SQL_NTS, 4, "24000"},
      // With its declaration a longer text would pass 32767 characters.
      {"one character too long", longest + "x", false, SQL_NTS, 1, "S1090"},
      {"one too long by its length", longest + "x", false, 32701, 1, "S1090"},
  };
  for (const Case& c : cases) {
    stmt_of(hstmt)->state = c.state;
    UCHAR* t = c.null ? nullptr : text(c.text.c_str());
    EXPECT_EQ(SQL_ERROR, SQLPrepare(hstmt, t, c.length)) << c.what;
    EXPECT_EQ(c.sqlstate, sqlstate(0, 0, hstmt)) << c.what;
    EXPECT_EQ(SQL_ERROR, SQLExecDirect(hstmt, t, c.length)) << c.what;
    EXPECT_EQ(c.sqlstate, sqlstate(0, 0, hstmt)) << c.what;
  }
  EXPECT_TRUE(scripted_runtime::calls().empty());
  stmt_of(hstmt)->state = stmt_allocated;
  // The longest text goes out whole, declared as a cursor.
  EXPECT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(longest.c_str()), SQL_NTS));
  const std::vector<scripted_runtime::Call> parses = scripted_runtime::calls_of(Entry::parse);
  ASSERT_EQ(1u, parses.size());
  EXPECT_EQ(32700 + 37, parses[0].length);
  EXPECT_EQ("DECLARE \"SQL_CURSOR_0001\" CURSOR FOR " + longest, parses[0].text);
}

TEST_F(StatementCalls, CatalogStatementsGoAsInternalOrders) {
  scripted_runtime::answer(Entry::describe, described({column("A", 2, 10)}));
  ASSERT_EQ(SQL_SUCCESS, prepare_of_kind(hstmt, text("select a from t"), SQL_NTS, 2));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  std::string flags;
  for (const scripted_runtime::Call& c : scripted_runtime::calls()) {
    flags += std::string(scripted_runtime::entry_name(c.entry)) + ":" +
             std::to_string(c.internal) + " ";
  }
  EXPECT_EQ("sqclprs:1 p01adscr:0 sqclexe:1 ", flags);
  EXPECT_EQ(0, sqlca_xa(&env_of(henv)->esq.sqlca)->xa_internal) << "set for the calls only";
  // An application statement's orders are its own.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  scripted_runtime::reset();
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("insert into t values (1)"), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt));
  for (const scripted_runtime::Call& c : scripted_runtime::calls()) {
    EXPECT_EQ(0, c.internal) << scripted_runtime::entry_name(c.entry);
  }
}

TEST_F(StatementCalls, DriverLinesInTheRuntimesTrace) {
  api_esq_block* esq = &env_of(henv)->esq;
  esq->esq_sql_code = -4004;
  std::strcpy(esq->sql_err_text, "BASE TABLE NOT FOUND");
  // No trace file: nothing is written, and nothing is taken for a failed
  // write.
  pa01trsqerr(esq);
  EXPECT_EQ(0, esq->sqlca.sqlcode);
  trace_test::TraceFile trace(&esq->sqlca);
  ASSERT_TRUE(trace.ok());
  pa01trsqerr(esq);
  pa01vfwtrace(esq, std::string(100, 'x').c_str());
  pa01vfwtrace(esq, nullptr);
  EXPECT_EQ(0, esq->sqlca.sqlcode);
  EXPECT_EQ((std::vector<std::string>{"SQLCODE: -4004 BASE TABLE NOT FOUND", std::string(80, 'x')}),
            trace.lines());
  esq->esq_sql_code = 0;
}

TEST_F(StatementCalls, RefusedTextsAndTransactions) {
  for (const char* refused : {"FETCH c", "OPEN c", "SET ISOLATION LEVEL 1", "USAGE ON t", ""}) {
    EXPECT_EQ(SQL_ERROR, exec_direct(refused));
    note_error();
  }
  EXPECT_EQ(SQL_ERROR, prepare("fetch c"));
  note_error();
  EXPECT_TRUE(scripted_runtime::calls().empty()) << "a refused text reaches nobody";

  EXPECT_EQ(SQL_SUCCESS, exec_direct("begin tran"));
  note_transaction();
  EXPECT_EQ(SQL_SUCCESS, exec_direct("COMMIT TRAN"));
  note_transaction();
  EXPECT_EQ(SQL_SUCCESS, exec_direct("BEGIN TRANSACTION"));
  note_transaction();
  EXPECT_EQ(SQL_SUCCESS, exec_direct("subtrans rollback"));
  note_transaction();
  EXPECT_EQ(SQL_SUCCESS, exec_direct("begin tran"));
  note_transaction();
  // A plain COMMIT brings autocommit back and leaves the depth.
  EXPECT_EQ(SQL_SUCCESS, exec_direct("COMMIT"));
  note_transaction();
  // A begin that fails brings autocommit back at once.
  dbc_of(hdbc)->subtrans_depth = 0;
  scripted_runtime::answer(Entry::statement, scripted_runtime::error_reply(-7, "NO SUBTRANS"));
  EXPECT_EQ(SQL_ERROR, exec_direct("begin tran"));
  note_error();
  note_transaction();
  driver_test::expect_golden("transactions.calls", log.text());
}

// Under autocommit a statement that ends the transaction itself is sent
// alone; any other direct statement is followed by the commit.
TEST_F(StatementCalls, ATransactionStatementIsNotCommittedAgain) {
  autocommit(true);
  struct Case {
    const char* sql;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"COMMIT WORK", {"COMMIT WORK"}},
      {"commit", {"commit"}},
      {"ROLLBACK WORK", {"ROLLBACK WORK"}},
      {"drop table T", {"drop table T", "COMMIT WORK"}},
  };
  for (const Case& c : cases) {
    const size_t before = scripted_runtime::calls().size();
    EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text(c.sql), SQL_NTS)) << c.sql;
    std::vector<std::string> sent;
    const auto& calls = scripted_runtime::calls();
    for (size_t i = before; i < calls.size(); ++i) {
      if (calls[i].entry == Entry::statement) sent.push_back(calls[i].text);
    }
    EXPECT_EQ(c.sent, sent) << c.sql;
    EXPECT_EQ(stmt_executed, stmt_of(hstmt)->state) << c.sql;
    EXPECT_EQ(1, dbc_of(hdbc)->autocommit) << c.sql;
  }
}

TEST_F(StatementCalls, AdministrationRowsDeletedWithFiveParameters) {
  autocommit(false);
  const char* sql =
      "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
      "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)"
      "\t\t\t\t\t\t\t\t\t  AND (Password = ?))";
  scripted_runtime::answer(Entry::parse, described({parameter(2, 180), parameter(2, 18),
                                                    parameter(2, 18), parameter(2, 18),
                                                    parameter(2, 24)}));
  EXPECT_EQ(SQL_SUCCESS, prepare(sql));
  note_state();
  char url[181] = "http://host/forms/f.html";
  char node[19] = "";
  char db[19] = "LORVADB";
  char user[19] = "DEUSER";
  char password[25] = "abcdefghijklmnopqrstuvwx";
  SDWORD nts[5] = {SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS, SQL_NTS};
  char* values[5] = {url, node, db, user, password};
  const UDWORD sizes[5] = {180, 18, 18, 18, 24};
  for (UWORD i = 0; i < 5; ++i) {
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, i + 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR,
                                            sizes[i], 0, values[i], 0, &nts[i]));
  }
  // The kernel touched no row: success all the same.
  Reply none = scripted_runtime::error_reply(100, "ROW NOT FOUND");
  none.rows = 0;
  scripted_runtime::answer(Entry::execute, none);
  EXPECT_EQ(SQL_SUCCESS, execute());
  SDWORD rows = -1;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(0, rows);
  log.note("SQLRowCount " + std::to_string(rows));
  note_state();
  // Two rows the next time.
  Reply two;
  two.rows = 2;
  scripted_runtime::answer(Entry::execute, two);
  EXPECT_EQ(SQL_SUCCESS, execute());
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(2, rows);
  log.note("SQLRowCount " + std::to_string(rows));
  ASSERT_EQ(1u, scripted_runtime::calls_of(Entry::parse).size());
  driver_test::expect_golden("administration_delete.calls", log.text());
}

}  // namespace
