// Tests of the allocation calls on the scripted runtime: environments with
// their runtime context and the count of environments, connections and
// statements with their defaults and refusals, SQLFreeStmt by option and
// state, SQLCancel, the finish of the runtime environment after the last
// environment, and aperetg.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/odbc/tests/driver_fixture.h"
#include "client/rte/process.h"
#include "client/runtime/runtime_calls.h"

namespace {

using driver_test::CountingAllocator;
using driver_test::DriverTest;
using scripted_runtime::Entry;

// Drives the ODBC allocation and free calls against a scripted runtime and checks both the blocks
// they leave and the orders that reached the runtime. Allocation builds environments, connections
// and statements and frees them again, through tear_down or SQLFreeEnv. FreeStmt starts from a
// ready statement, sets its fields by hand to imitate a state, and compares
// scripted_runtime::trail and calls with the expected orders. Retg writes replies into an
// environment's SQLCA and lets aperetg carry them over to the esq block.
class Allocation : public DriverTest {};

TEST_F(Allocation, AnEnvironmentGetsItsRuntimeContextAndTheFirstContact) {
  const HENV henv = alloc_env();
  EXPECT_EQ(101, henv);
  EXPECT_EQ(1, cross_check);
  env_block* env = env_of(henv);
  ASSERT_NE(nullptr, env);
  EXPECT_EQ(type_env, env->type);
  EXPECT_EQ(0, env->child_hdbc);
  EXPECT_EQ(SQL_API_SQLALLOCENV, env->esq.function_code);
  EXPECT_EQ(0, env->error.sqlkey);
  sqlcatype& ca = env->esq.sqlca;
  // The eight characters fill the comparison exactly, so memcmp is used and no closing NUL is
  // expected.
  EXPECT_EQ(0, std::memcmp(ca.sqlcaid, "SQLCA   ", 8));
  EXPECT_EQ(1, ca.sqlword188);
  EXPECT_EQ(' ', ca.sqlargline[1]);
  EXPECT_EQ(language_call, ca.sqlcaxa.xa_language);
  EXPECT_EQ(0, ca.sqlcaxa.xa_check);  // the first contact was made now
  EXPECT_EQ(0, std::memcmp(ca.sqlcaxa.xa_prog_name, "DAVADIZ\0", 8));
  // The eight bytes compared above include a NUL, which the length leaves out.
  EXPECT_EQ(7, ca.sqlcaxa.xa_prog_length);
  ASSERT_NE(nullptr, ca.areas.trace);
  // The name's 12 characters and 52 blanks make up the 64 compared.
  EXPECT_EQ(std::string("sqltrace.pct") + std::string(52, ' '),
            std::string(ca.areas.trace->tracefile, 64));
  EXPECT_NE(nullptr, ca.areas.long_area);
  // With no statement yet, the SQLCA points to the environment's own long area; allocating a
  // statement redirects it.
  EXPECT_EQ(ca.areas.long_area, env->own_long_area);
  EXPECT_NE(nullptr, sql01_username);  // the runtime environment is started
  EXPECT_EQ("", scripted_runtime::trail());
  tear_down(henv);
}

TEST_F(Allocation, ANullHandlePointerIsRefusedAndStillCounts) {
  // The refused call has already raised the count, though there is no handle with which to lower
  // it again.
  EXPECT_EQ(SQL_ERROR, SQLAllocEnv(nullptr));
  EXPECT_EQ(1, cross_check);
  const HENV henv = alloc_env();
  EXPECT_EQ(2, cross_check);
  // The count says two environments: this free is a no-op that only
  // lowers it.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
  EXPECT_EQ(1, cross_check);
  EXPECT_NE(nullptr, env_of(henv));
  EXPECT_EQ("", scripted_runtime::trail());
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
  EXPECT_EQ(nullptr, env_of(henv));
  EXPECT_EQ("p10finish", scripted_runtime::trail());
}

TEST_F(Allocation, WithTwoEnvironmentsTheFirstFreedStaysUntilTheLast) {
  const HENV a = alloc_env();
  const HENV b = alloc_env();
  EXPECT_EQ(2, cross_check);
  // The count drops from 2 to 1, and as it has not reached 0 the block of this environment stays.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(a));
  EXPECT_NE(nullptr, env_of(a));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(b));
  EXPECT_EQ(nullptr, env_of(b));
  EXPECT_EQ(0, cross_check);
  // The runtime environment is finished; `a` is still there and can still
  // be freed, which leaves the count at 0.
  EXPECT_EQ(nullptr, sql01_username);
  // This second free of the same handle finds the count at 0, removes the block and finishes the
  // runtime once more, hence two p10finish entries below.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(a));
  EXPECT_EQ(0, cross_check);
  EXPECT_EQ("p10finish p10finish", scripted_runtime::trail());
}

TEST_F(Allocation, TheLastFreeFinishesTheRuntimeEnvironmentAndANewEnvironmentStartsAgain) {
  const HENV first = alloc_env();
  tear_down(first);
  EXPECT_EQ(0, cross_check);
  EXPECT_EQ(nullptr, sql01_username);  // sqlfinish(0) ran and the process went on
  const HENV second = alloc_env();
  // The same number as for a first environment, so the handle has become free again.
  EXPECT_EQ(101, second);
  EXPECT_NE(nullptr, sql01_username);
  const HDBC hdbc = connected(second);
  const HSTMT hstmt = alloc_stmt(hdbc);
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  tear_down(second);
  // One finish for each teardown; connecting and closing a fresh statement added no order in
  // between.
  EXPECT_EQ("p10finish p10finish", scripted_runtime::trail());
}

TEST_F(Allocation, AConnectionGetsTheDefaultsOfANewOne) {
  const HENV henv = alloc_env();
  // Two connections are needed to see the links: the newer one goes in front of the older, and the
  // environment points to the newer.
  const HDBC first = alloc_connect(henv);
  const HDBC hdbc = alloc_connect(henv);
  const dbc_block* d = dbc_of(hdbc);
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(type_dbc, d->type);
  EXPECT_EQ(henv, d->parent_henv);
  EXPECT_EQ(first, d->next_hdbc);  // at the head of the list
  EXPECT_EQ(0, d->prev_hdbc);
  EXPECT_EQ(hdbc, dbc_of(first)->prev_hdbc);
  EXPECT_EQ(hdbc, env_of(henv)->child_hdbc);
  EXPECT_EQ(dbc_allocated, d->state);
  EXPECT_EQ(0, d->sqlmode);
  EXPECT_EQ(1, d->autocommit);
  EXPECT_EQ(1, d->saved_autocommit);
  EXPECT_EQ(32767, d->blocksize);
  EXPECT_EQ(15, d->login_timeout);
  EXPECT_EQ(2, d->odbc_cursors);
  EXPECT_EQ(2, d->status);
  EXPECT_EQ(0, d->dbno);
  for (int w = 0; w < stmt_option_count; ++w) {
    // Three words start at 1 and the others at 0. The failure message counts words from 1, so
    // index 0 is reported as word 1.
    const bool one = w == opt_concurrency || w == opt_rowset_size || w == opt_retrieve_data;
    EXPECT_EQ(one ? 1 : 0, d->stmt_options[w]) << "word " << w + 1;
  }
  EXPECT_EQ(SQL_API_SQLALLOCCONNECT, env_of(henv)->esq.function_code);
  tear_down(henv);
}

TEST_F(Allocation, AllocConnectRefusesANullPointerAndReportsMemory) {
  const HENV henv = alloc_env();
  EXPECT_EQ(SQL_ERROR, SQLAllocConnect(henv, nullptr));
  EXPECT_EQ("S1009", sqlstate(henv, 0, 0));
  CountingAllocator::fail_at(1);
  // Preset to a value that is no result, so that the 0 below proves the failed call wrote to it.
  HDBC hdbc = 77;
  EXPECT_EQ(SQL_ERROR, SQLAllocConnect(henv, &hdbc));
  EXPECT_EQ(0, hdbc);
  EXPECT_EQ("S1001", sqlstate(henv, 0, 0));
  // The failed allocation must not leave a half-made connection in the environment's list.
  EXPECT_EQ(0, env_of(henv)->child_hdbc);
  tear_down(henv);
}

TEST_F(Allocation, AStatementNeedsAnOpenConnection) {
  const HENV henv = alloc_env();
  const HDBC hdbc = alloc_connect(henv);
  HSTMT hstmt = 55;
  EXPECT_EQ(SQL_ERROR, SQLAllocStmt(hdbc, &hstmt));
  EXPECT_EQ(0, hstmt);
  const Error e = error(0, hdbc, 0);
  EXPECT_EQ("08003", e.sqlstate);
  EXPECT_EQ(0, e.native);
  // The connection is still not open, yet the answer is S1009 and not 08003: the pointer is
  // checked before the state.
  EXPECT_EQ(SQL_ERROR, SQLAllocStmt(hdbc, nullptr));
  EXPECT_EQ("S1009", sqlstate(0, hdbc, 0));
  // Setting the state by hand passes the check for an open connection, so that the memory failure
  // can be reached.
  dbc_of(hdbc)->state = dbc_connected;
  CountingAllocator::fail_at(3);
  EXPECT_EQ(SQL_ERROR, SQLAllocStmt(hdbc, &hstmt));
  EXPECT_EQ(0, hstmt);
  EXPECT_EQ("S1001", sqlstate(0, hdbc, 0));
  tear_down(henv);
}

TEST_F(Allocation, AStatementGetsItsBlocksDefaultsAndLongColumnArea) {
  const HENV henv = alloc_env();
  const HDBC hdbc = connected(henv);
  // Both values differ from a new connection's defaults (32767 and 0), so finding them in the
  // statement shows they were copied from this connection at allocation.
  dbc_of(hdbc)->blocksize = 4000;
  dbc_of(hdbc)->stmt_options[opt_max_rows] = 77;
  const uint32_t before = unique_number;
  const HSTMT hstmt = alloc_stmt(hdbc);
  const stmt_block* s = stmt_of(hstmt);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(type_stmt, s->type);
  EXPECT_EQ(hdbc, s->parent_hdbc);
  EXPECT_EQ(hstmt, dbc_of(hdbc)->child_hstmt);
  EXPECT_EQ(stmt_allocated, s->state);
  EXPECT_EQ(1, s->special);
  EXPECT_EQ(4000, s->long_size);
  EXPECT_EQ(77, s->options[opt_max_rows]);
  EXPECT_EQ(1, s->options[opt_rowset_size]);
  EXPECT_EQ(1u, s->parameter_rows);
  // Each successful allocation takes the next number, which is why the count was read just before.
  EXPECT_EQ(before + 1, s->statiement_id);
  EXPECT_EQ(-1, s->data_at_exec);
  EXPECT_EQ(5, s->col_capacity);
  EXPECT_EQ(5, s->parm_capacity);
  EXPECT_EQ(1, s->allocated_stmt_len);
  // Input and output descriptors start alike: room for 20 entries, none in use.
  for (int32_t h : {s->input_sqlda_handle, s->output_sqlda_handle}) {
    const sqldatype* d = sqlda_of(h);
    ASSERT_NE(nullptr, d);
    EXPECT_EQ(0, std::memcmp(d->sqldaid, "SQLDA   ", 8));
    EXPECT_EQ(20, d->sqlmax);
    EXPECT_EQ(0, d->sqld);
  }
  const attr_array* cols = attr_of(s->output_attr_handle);
  ASSERT_NE(nullptr, cols);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(0, cols[i].bound);
  EXPECT_NE(nullptr, attr_of(s->input_attr_handle));
  EXPECT_EQ(apd_kind::attached, apdkind(s->stmt_text));
  EXPECT_NE(nullptr, s->sqlldp);
  EXPECT_NE(env_of(henv)->own_long_area, s->sqlldp);
  // The statement has a long area of its own, and allocating it makes that area the current one in
  // the shared SQLCA.
  EXPECT_EQ(s->sqlldp, env_of(henv)->esq.sqlca.areas.long_area);
  EXPECT_EQ(SQL_API_SQLALLOCSTMT, env_of(henv)->esq.function_code);
  tear_down(henv);
}

TEST_F(Allocation, AStatementWhoseBlockCannotBeHadIsNotHandedOutAndLeavesNothing) {
  const HENV henv = alloc_env();
  const HDBC hdbc = connected(henv);
  const int live = CountingAllocator::live;
  const uint32_t number = unique_number;
  // Lets each of the six block requests fail in turn. With 4, three requests succeed first, and
  // those blocks must be given back for the live count to match.
  for (int failing = 1; failing <= 6; ++failing) {
    SCOPED_TRACE(failing);
    CountingAllocator::fail_at(failing);
    HSTMT hstmt = 99;
    EXPECT_EQ(0, apmastmt(hdbc, &hstmt));
    EXPECT_EQ(0, hstmt);
    EXPECT_EQ(live, CountingAllocator::live);
    EXPECT_EQ(0, dbc_of(hdbc)->child_hstmt);
    // A failed attempt uses up no statement number.
    EXPECT_EQ(number, unique_number);
  }
  // A seventh request does not occur, so the call succeeds and leaves six more live blocks. A
  // block added to a statement changes the loop's limit, this 7 and the 6 below together.
  CountingAllocator::fail_at(7);
  HSTMT hstmt = 0;
  EXPECT_EQ(1, apmastmt(hdbc, &hstmt));
  EXPECT_EQ(live + 6, CountingAllocator::live);
  tear_down(henv);
}

TEST_F(Allocation, FreeEnvRefusesAnEnvironmentWithConnectionsAndFreeConnectAConnectedOne) {
  const HENV henv = alloc_env();
  const HDBC hdbc = connected(henv);
  EXPECT_EQ(SQL_ERROR, SQLFreeEnv(henv));
  EXPECT_EQ("S1010", sqlstate(henv, 0, 0));
  // A refused free does not lower the count; otherwise the later teardown would start from 0.
  EXPECT_EQ(1, cross_check);
  EXPECT_EQ(SQL_ERROR, SQLFreeConnect(hdbc));
  EXPECT_EQ("S1010", sqlstate(0, hdbc, 0));
  EXPECT_NE(nullptr, dbc_of(hdbc));
  tear_down(henv);
  // Neither refusal finished the runtime; the single entry comes from the teardown.
  EXPECT_EQ("p10finish", scripted_runtime::trail());
}

TEST_F(Allocation, FreeingTheMiddleStatementKeepsTheListLinked) {
  const HENV henv = alloc_env();
  const HDBC hdbc = connected(henv);
  const HSTMT a = alloc_stmt(hdbc);
  const HSTMT b = alloc_stmt(hdbc);
  const HSTMT c = alloc_stmt(hdbc);  // list: c b a
  // Dropping the middle one must join its neighbours in both directions, c forward to a and a back
  // to c.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(b, SQL_DROP));
  EXPECT_EQ(nullptr, stmt_of(b));
  EXPECT_EQ(c, dbc_of(hdbc)->child_hstmt);
  EXPECT_EQ(a, stmt_of(c)->next_hstmt);
  EXPECT_EQ(c, stmt_of(a)->prev_hstmt);
  // Now the head goes: the connection has to point to a, and a must lose its backward link.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(c, SQL_DROP));
  EXPECT_EQ(a, dbc_of(hdbc)->child_hstmt);
  EXPECT_EQ(0, stmt_of(a)->prev_hstmt);
  tear_down(henv);
}

// ---- SQLFreeStmt and SQLCancel ------------------------------------------------------------

// On session 3, so that the orders show where they went.
class FreeStmt : public driver_test::StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    dbc_of(hdbc)->dbno = 3;
    // A shortcut into the block, valid only until the statement is dropped; a test that drops it
    // has to set both hstmt and stmt anew.
    stmt = stmt_of(hstmt);
  }
  stmt_block* stmt = nullptr;
};

TEST_F(FreeStmt, CloseOfAFreshStatementChangesOnlyRowsReconnectFlagAndSpecial) {
  stmt->number_rows = 12;
  stmt->reconnect_flag = 1;
  stmt->special = 4;
  stmt_block expected;
  // A byte copy also takes the padding along, which the memcmp below needs. Any field changed
  // beyond the three set in expected then fails the test.
  std::memcpy(&expected, stmt, sizeof expected);
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  expected.number_rows = 0;
  expected.reconnect_flag = 0;
  expected.special = 1;
  EXPECT_EQ(0, std::memcmp(&expected, stmt, sizeof expected));
  EXPECT_EQ("", scripted_runtime::trail());
}

TEST_F(FreeStmt, AnUnknownOptionIsRefusedAndTheStateKept) {
  stmt->state = stmt_prepared;
  // The valid options run from 0 (SQL_CLOSE) to 3 (SQL_RESET_PARAMS), so 4 is the first unknown
  // one.
  EXPECT_EQ(SQL_ERROR, SQLFreeStmt(hstmt, 4));
  EXPECT_EQ(stmt_prepared, stmt->state);
  EXPECT_EQ(SQL_API_SQLFREESTMT, env_of(henv)->esq.function_code);
  EXPECT_EQ("S1092", sqlstate(0, 0, hstmt));
}

TEST_F(FreeStmt, UnbindAndResetParamsClearTheDescribedEntriesOnly) {
  attr_array* cols = attr_of(stmt->output_attr_handle);
  attr_array* parms = attr_of(stmt->input_attr_handle);
  // Five entries are what a new statement has room for, on each side.
  for (int i = 0; i < 5; ++i) cols[i].bound = parms[i].bound = 1;
  stmt->highest_bound_col = 3;
  stmt->highest_bound_parm = 4;
  stmt->parameter_rows = 9;
  // Not described yet: no entry is cleared.
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_UNBIND));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(1, cols[i].bound) << i;
  // The highest bound column is reset even when no entry is cleared.
  EXPECT_EQ(0, stmt->highest_bound_col);
  // The clearing goes by the described counts, not by the highest bound entry: with 2 columns and
  // 3 parameters, columns 0 and 1 and parameters 0 to 2 are cleared and the rest keep their 1.
  stmt->number_cols = 2;
  stmt->number_parms = 3;
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_UNBIND));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(i < 2 ? 0 : 1, cols[i].bound) << i;
    EXPECT_EQ(i < 3 ? 0 : 1, parms[i].bound) << i;
  }
  EXPECT_EQ(0, stmt->highest_bound_parm);
  // Back from 9 to the single row that a new statement has.
  EXPECT_EQ(1u, stmt->parameter_rows);
  EXPECT_EQ("", scripted_runtime::trail());
}

TEST_F(FreeStmt, CloseOnARowDropsTheFetchParseIdClosesTheCursorAndLeavesItPrepared) {
  stmt->state = stmt_positioned;
  stmt->number_cols = 2;
  stmt->current_row = 7;
  stmt->options[opt_result_rows] = 40;
  // The two parse ids differ in their first byte, so the recorded drop shows which one was sent.
  stmt->parsid[0] = 1;
  stmt->fetch_parsid[0] = 2;
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  EXPECT_EQ(stmt_prepared, stmt->state);
  EXPECT_EQ(0, stmt->fetch_parsid[0]);
  EXPECT_EQ(1, stmt->parsid[0]);  // kept for the next execute
  EXPECT_EQ(2, stmt->number_cols);
  EXPECT_EQ(0u, stmt->current_row);
  EXPECT_EQ(0, stmt->options[opt_result_rows]);
  // Autocommit is on: the close is committed.
  EXPECT_EQ("sqcldrp sqclprs sqclexe sqclstm", scripted_runtime::trail());
  const auto& calls = scripted_runtime::calls();
  // The calls follow the trail: 0 is the drop, 1 the parse, 2 the execute and 3 the commit. The
  // drop carries the fetch parse id.
  EXPECT_EQ(2, calls[0].parsid[0]);
  EXPECT_EQ("CLOSE \"" + std::string(stmt->cursor_name) + "\"", calls[1].text);
  EXPECT_EQ(calls[1].text, calls[2].text);
  // The execute has to use the parse id that the parse of the CLOSE gave.
  EXPECT_EQ(calls[1].parsid, calls[2].parsid);
  EXPECT_EQ("COMMIT WORK", calls[3].text);
  for (const auto& c : calls) EXPECT_EQ(3, c.dbno);
}

TEST_F(FreeStmt, TheCloseOfAnUnknownCursorCountsAsDoneAndNothingIsReported) {
  stmt->state = stmt_executed;
  // A result column is needed for a close to be sent at all.
  stmt->number_cols = 1;
  // With autocommit off no COMMIT WORK follows, so the trail ends with the execute.
  dbc_of(hdbc)->autocommit = 0;
  // The quote inside the name must be doubled in the CLOSE text, or it would end the quoted name
  // early.
  std::strcpy(stmt->cursor_name, "MY\"CURSOR");
  scripted_runtime::answer(Entry::execute, scripted_runtime::error_reply(-4000, "UNKNOWN RESULT"));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  EXPECT_EQ("sqclprs sqclexe", scripted_runtime::trail());
  EXPECT_EQ("CLOSE \"MY\"\"CURSOR\"", scripted_runtime::calls()[0].text);
  // The -4000 of the reply is wiped, so it does not linger as the code of the last call.
  EXPECT_EQ(0, env_of(henv)->esq.esq_sql_code);
  EXPECT_EQ(0, stmt->error.sqlkey);
}

TEST_F(FreeStmt, AKernelErrorOfTheCloseIsNotReported) {
  stmt->state = stmt_executed;
  stmt->number_cols = 1;
  dbc_of(hdbc)->autocommit = 0;
  scripted_runtime::answer(Entry::parse, scripted_runtime::error_reply(-807, "CONNECTION DOWN"));
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  // After the failed parse there is nothing to execute, so the trail stops there.
  EXPECT_EQ("sqclprs", scripted_runtime::trail());
  // Unlike the unknown cursor's -4000, this code stays in the esq block, though the statement
  // records no error.
  EXPECT_EQ(-807, env_of(henv)->esq.esq_sql_code);  // held until the next runtime call
  EXPECT_EQ(0, stmt->error.sqlkey);
}

TEST_F(FreeStmt, DropOfAPreparedStatementDropsItsParseId) {
  stmt->state = stmt_prepared;
  stmt->parsid[3] = 9;
  // Allocated before the drop, so that a live statement remains for the fixture.
  const HSTMT other = alloc_stmt(hdbc);
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  EXPECT_EQ(nullptr, stmt_of(hstmt));
  // A statement that was only prepared has no cursor open, so dropping the parse id is the sole
  // order.
  EXPECT_EQ("sqcldrp", scripted_runtime::trail());
  EXPECT_EQ(9, scripted_runtime::calls()[0].parsid[3]);
  EXPECT_EQ(other, dbc_of(hdbc)->child_hstmt);
  hstmt = other;
  stmt = stmt_of(other);
}

TEST_F(FreeStmt, CloseOfAnExecutedStatementWithoutColumnsSendsNothing) {
  // number_cols is still 0, so there is no result to close and only the state goes back to
  // prepared.
  stmt->state = stmt_executed;
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  EXPECT_EQ(stmt_prepared, stmt->state);
  EXPECT_EQ("", scripted_runtime::trail());
}

TEST_F(FreeStmt, CancelIsACloseThatWarnsWhenThereWereResultColumns) {
  EXPECT_EQ(SQL_SUCCESS, SQLCancel(hstmt));
  // A cancel on a fresh statement leaves no diagnostic behind; the first warning must come from
  // the second cancel.
  EXPECT_EQ(SQL_NO_DATA_FOUND, error(0, 0, hstmt).rc);
  stmt->state = stmt_executed;
  // Result columns make the difference between plain success and the 01S05 warning.
  stmt->number_cols = 3;
  stmt->data_at_exec = 1;
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLCancel(hstmt));
  EXPECT_EQ(stmt_prepared, stmt->state);
  const Error e = error(0, 0, hstmt);
  EXPECT_EQ("01S05", e.sqlstate);
  EXPECT_EQ("[NORDAXIS][ZUREZIZ A] Cancel treated as FreeStmt/Close.", e.text);
  // The kernel is not interrupted.
  EXPECT_TRUE(scripted_runtime::calls_of(Entry::cancel).empty());
}

// ---- aperetg ----------------------------------------------------------------------------------

class Retg : public DriverTest {
 protected:
  // The base must be set up before an environment is allocated, and TearDown goes the other way
  // round.
  void SetUp() override {
    DriverTest::SetUp();
    henv = alloc_env();
    esq = &env_of(henv)->esq;
  }
  void TearDown() override {
    tear_down(henv);
    DriverTest::TearDown();
  }
  // Fills the SQLCA as a runtime reply would and runs aperetg on it. The length is given apart
  // from the message, so that a test can state one that does not fit the text.
  void reply(int32_t code, const std::string& message, int16_t length, int32_t rows = 0) {
    sqlcatype& ca = esq->sqlca;
    ca.sqlcode = code;
    std::memset(ca.sqlerrmc, ' ', sizeof ca.sqlerrmc);
    // The text is cut to the field and, after the memset, padded with blanks when shorter.
    std::memcpy(ca.sqlerrmc, message.data(), std::min(message.size(), sizeof ca.sqlerrmc));
    ca.sqlerrml = length;
    ca.sqlerrd[2] = rows;
    aperetg(esq);
  }
  HENV henv = 0;
  api_esq_block* esq = nullptr;
};

TEST_F(Retg, CopiesCodeRowsAndTheMessageWithoutTrailingBlanks) {
  // The stated 70 characters are one X and 69 blanks, and the blanks must go.
  reply(-4004, "X", 70, 3);
  EXPECT_EQ(-4004, esq->esq_sql_code);
  EXPECT_STREQ("X", esq->sql_err_text);
  EXPECT_EQ(3, esq->number_rows_modified);
  // ROW NOT FOUND has 13 characters, so the text behind it stays out although the field holds it.
  reply(100, "ROW NOT FOUND   AND MORE", 13);
  EXPECT_STREQ("ROW NOT FOUND", esq->sql_err_text);
  // Code 0 empties the text despite the stated length, while the row count is still taken over.
  reply(0, "IGNORED", 7, 5);
  EXPECT_STREQ("", esq->sql_err_text);
  EXPECT_EQ(5, esq->number_rows_modified);
}

TEST_F(Retg, ANegativeLengthKeepsThePreviousTextAndALongOneReadsOnlyTheField) {
  reply(-1, "FIRST", 5);
  // The new code is taken over even though the text is not.
  reply(-2, "SECOND", -1);
  EXPECT_EQ(-2, esq->esq_sql_code);
  EXPECT_STREQ("FIRST", esq->sql_err_text);
  const std::string full(70, 'M');
  reply(-3, full, 80);
  EXPECT_EQ(full, esq->sql_err_text);  // not the "NOT SET " behind the field
}

}  // namespace
