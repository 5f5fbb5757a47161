// Transactions on the scripted runtime: SQLTransact over a connection and
// over an environment, the time-out on COMMIT WORK and ROLLBACK WORK, the
// commit of the statement functions' autocommit, and the subtransaction
// statements with their reconnects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/odbc/tests/driver_fixture.h"

namespace {

using scripted_runtime::Call;
using scripted_runtime::Entry;
using scripted_runtime::error_reply;

// Drives commits, rollbacks and subtransaction statements against the scripted runtime: a test
// queues replies with answer(), calls the function, then reads back the recorded calls, the error
// and the fields of the connection block. reset() between phases keeps sent() and trail() to the
// calls of the next phase.
class TransactTest : public driver_test::ConnectionTest {
 protected:
  // The texts of the statements sent, with their session numbers.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    // Takes the statement entry only, so a reconnect never shows in this list; tests that care
    // about one read trail() as well.
    for (const Call& c : scripted_runtime::calls_of(Entry::statement)) {
      out.push_back(std::to_string(c.dbno) + " " + c.text);
    }
    return out;
  }
  // The engine block belongs to the environment, not to a connection, so its sqlca and
  // esq_sql_code are shared by the connections under henv.
  api_esq_block* esq() { return &env_of(henv)->esq; }
};

TEST_F(TransactTest, CommitAndRollbackOfOneConnection) {
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  // Starting values chosen to differ from the expected ones, so the checks below prove that ending
  // the transaction resets them: status 7 becomes 2, the depth 1 becomes 0, and autocommit takes
  // the saved 1.
  dbc->status = 7;
  dbc->subtrans_depth = 1;
  dbc->autocommit = 0;
  dbc->saved_autocommit = 1;
  scripted_runtime::reset();
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT));
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(999, hdbc, SQL_ROLLBACK)) << "henv is not used";
  EXPECT_EQ((std::vector<std::string>{"1 COMMIT WORK", "1 ROLLBACK WORK"}), sent());
  // The length handed to the runtime must match the text: 11 for COMMIT WORK, 13 for ROLLBACK
  // WORK.
  for (const Call& c : scripted_runtime::calls_of(Entry::statement)) {
    EXPECT_EQ(static_cast<int16_t>(c.text.size()), c.length);
  }
  EXPECT_EQ(2, dbc->status);
  EXPECT_EQ(0, dbc->subtrans_depth);
  EXPECT_EQ(1, dbc->autocommit);

  scripted_runtime::reset();
  // 2 is neither SQL_COMMIT nor SQL_ROLLBACK; it has to be refused before the runtime is called,
  // with the error left on the connection.
  EXPECT_EQ(SQL_ERROR, SQLTransact(henv, hdbc, 2));
  EXPECT_EQ("S1012", sqlstate(0, hdbc, 0));
  EXPECT_EQ("", scripted_runtime::trail()) << "nothing sent";
  // The handle's kind is checked, not just its existence: an environment does not pass as a
  // connection, nor a connection as an environment.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLTransact(henv, henv, SQL_COMMIT));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLTransact(hdbc, 0, SQL_COMMIT));
}

TEST_F(TransactTest, KernelErrorsOfATransactionByTheirCodes) {
  const HDBC hdbc = connected();
  // The SQLSTATE is derived from the kernel code: -807 gives 08S01, -250 gives 23000, and the
  // other two fall to the general S1000. The native code and the kernel's text must come through
  // unchanged in each case.
  struct Case {
    int32_t code;
    const char* sqlstate;
  } cases[] = {{-1111, "S1000"}, {-807, "08S01"}, {-250, "23000"}, {-51, "S1000"}};
  for (const Case& c : cases) {
    scripted_runtime::answer(Entry::statement, error_reply(c.code, "KERNEL SAYS NO"));
    EXPECT_EQ(SQL_ERROR, SQLTransact(0, hdbc, SQL_COMMIT));
    const Error e = error(0, hdbc, 0);
    EXPECT_EQ(c.sqlstate, e.sqlstate) << c.code;
    EXPECT_EQ(c.code, e.native);
    EXPECT_NE(std::string::npos, e.text.find("KERNEL SAYS NO"));
  }
}

TEST_F(TransactTest, AnEnvironmentCommitsItsNewestConnectionFirstAndStopsAtAFailure) {
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, 0, SQL_COMMIT)) << "no connections";
  const HDBC older = connected();
  const HDBC newer = connected();
  // Session numbers follow the order of connecting, which lets the texts from sent() show the
  // order of the walk.
  ASSERT_EQ(1, dbc_of(older)->dbno);
  ASSERT_EQ(2, dbc_of(newer)->dbno);
  scripted_runtime::reset();
  ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, 0, SQL_COMMIT));
  EXPECT_EQ((std::vector<std::string>{"2 COMMIT WORK", "1 COMMIT WORK"}), sent());

  scripted_runtime::reset();
  // One failing reply is queued and the newest connection uses it up. The walk ends there, so
  // session 1 keeps its transaction open: a failure over an environment does not mean that all
  // connections were treated alike.
  scripted_runtime::answer(Entry::statement, error_reply(-9400, "SYSTEM ERROR"));
  EXPECT_EQ(SQL_ERROR, SQLTransact(henv, 0, SQL_ROLLBACK));
  EXPECT_EQ((std::vector<std::string>{"2 ROLLBACK WORK"}), sent()) << "the older is not touched";
  EXPECT_EQ(-9400, error(0, newer, 0).native);
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLTransact(999, 0, SQL_COMMIT));
}

TEST_F(TransactTest, AConnectionThatIsNotConnectedStopsTheWalkInTheRuntime) {
  const HDBC good = connected();
  // Allocated after the good connection, so it is the newest and comes first when the whole
  // environment is committed below.
  const HDBC failed = alloc_connect(henv);
  scripted_runtime::answer(Entry::connect, error_reply(-4008, "LOGIN REFUSED"));
  ASSERT_EQ(SQL_ERROR, SQLConnect(failed, text("lorva"), SQL_NTS, text("deuser"), SQL_NTS,
                                  text("wrong"), SQL_NTS));
  scripted_runtime::reset();
  EXPECT_EQ(SQL_ERROR, SQLTransact(0, failed, SQL_COMMIT));
  const Error e = error(0, failed, 0);
  EXPECT_EQ(-806, e.native) << "refused by the runtime, never sent on the session of " << good;
  EXPECT_EQ("S1000", e.sqlstate);
  // The statement does reach the runtime's entry, but with session 0 instead of 1. That is what
  // keeps a commit on the failed connection from ending the other connection's transaction.
  const std::vector<Call> calls = scripted_runtime::calls_of(Entry::statement);
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0, calls[0].dbno);

  scripted_runtime::reset();
  EXPECT_EQ(SQL_ERROR, SQLTransact(henv, 0, SQL_COMMIT));
  EXPECT_EQ((std::vector<std::string>{"0 COMMIT WORK"}), sent()) << "the newest stops the walk";
}

TEST_F(TransactTest, ACommitThatMeetsTheTimeOutFailsAfterTheReconnect) {
  const HDBC hdbc = connected();
  const HSTMT hstmt = alloc_stmt(hdbc);
  scripted_runtime::reset();
  // The kernel has already rolled the work back when it answers 700. A COMMIT WORK repeated on the
  // new session would commit nothing and report success for lost work, hence one statement and one
  // connect in the trail.
  scripted_runtime::answer(Entry::statement,
                           error_reply(700, "COMMAND INACTIVITY TIMEOUT (WORK ROLLED BACK)"));
  EXPECT_EQ(SQL_ERROR, SQLTransact(0, hdbc, SQL_COMMIT));
  EXPECT_EQ("sqclstm p10connect", scripted_runtime::trail()) << "COMMIT WORK is not sent again";
  const Error e = error(0, hdbc, 0);
  EXPECT_EQ("S1T00", e.sqlstate);
  EXPECT_EQ(700, e.native);
  EXPECT_NE(std::string::npos, e.text.find("WORK ROLLED BACK")) << e.text;
  // SQLTransact was given only the connection, yet the reconnect is also noted on the statement
  // allocated under it.
  EXPECT_EQ(1, stmt_of(hstmt)->reconnect_flag);
  EXPECT_EQ(dbc_connected, dbc_of(hdbc)->state);

  // The next call works on the new session.
  scripted_runtime::reset();
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(0, hdbc, SQL_COMMIT));
  EXPECT_EQ((std::vector<std::string>{"1 COMMIT WORK"}), sent());
}

TEST_F(TransactTest, ARollbackThatMeetsTheTimeOutIsDoneUnlessTheReconnectFails) {
  const HDBC hdbc = connected();
  scripted_runtime::reset();
  // Here the time-out has already done what the caller asked for, so once the session is open
  // again the rollback counts as done. 70 is treated like 700.
  scripted_runtime::answer(Entry::statement, error_reply(70));
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(0, hdbc, SQL_ROLLBACK));
  EXPECT_EQ("sqclstm p10connect", scripted_runtime::trail());

  scripted_runtime::answer(Entry::statement, error_reply(700));
  // The statement reply is used first and the connect reply by the reconnect after it. The error
  // reported is then the connect's -9254, not the 700 that led to it.
  scripted_runtime::answer(Entry::connect, error_reply(-9254, "LINK DOWN"));
  EXPECT_EQ(SQL_ERROR, SQLTransact(0, hdbc, SQL_ROLLBACK));
  EXPECT_EQ(-9254, error(0, hdbc, 0).native);
}

TEST_F(TransactTest, TheStatementFunctionsCommit) {
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  sqlcatype& ca = esq()->sqlca;
  scripted_runtime::reset();

  dbc->subtrans_depth = 2;
  dbc->autocommit = 0;
  dbc->saved_autocommit = 1;
  // Both codes start at 100 but follow different rules: sqlca.sqlcode is saved and restored around
  // the commit, while esq_sql_code is written only when the commit fails, as the -51 below shows.
  esq()->esq_sql_code = 100;
  ca.sqlcode = 100;
  EXPECT_EQ(1, pa30commit(esq(), dbc));
  EXPECT_EQ(100, ca.sqlcode) << "the caller's own code is put back";
  EXPECT_EQ(100, esq()->esq_sql_code) << "a commit that succeeds leaves the engine block";
  EXPECT_EQ(0, dbc->subtrans_depth);
  EXPECT_EQ(1, dbc->autocommit);

  scripted_runtime::answer(Entry::statement, error_reply(-51, "LOCK TIMEOUT"));
  ca.sqlcode = 0;
  EXPECT_EQ(0, pa30commit(esq(), dbc));
  EXPECT_EQ(-51, esq()->esq_sql_code);
  EXPECT_EQ(0, ca.sqlcode);

  scripted_runtime::reset();
  scripted_runtime::answer(Entry::statement, error_reply(700));
  EXPECT_EQ(0, pa30commit(esq(), dbc)) << "a commit after the kernel rolled back is none";
  EXPECT_EQ("sqclstm p10connect", scripted_runtime::trail());
  EXPECT_EQ(700, esq()->esq_sql_code);
  EXPECT_EQ((std::vector<std::string>{"1 COMMIT WORK"}), sent());
}

TEST_F(TransactTest, SubtransBeginIsRepeatedAfterAReconnectAndReportsATimeOutOfTheThird) {
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  sqlcatype& ca = esq()->sqlca;
  scripted_runtime::reset();
  // Only one time-out is queued, so the second sending succeeds. Unlike COMMIT WORK, SUBTRANS
  // BEGIN is sent again on the new session.
  scripted_runtime::answer(Entry::statement, error_reply(700));
  ca.sqlcode = 42;
  EXPECT_EQ(1, pa30SubtransBegin(esq(), dbc));
  EXPECT_EQ("sqclstm p10connect sqclstm", scripted_runtime::trail());
  EXPECT_EQ((std::vector<std::string>{"1 SUBTRANS BEGIN", "1 SUBTRANS BEGIN"}), sent());
  EXPECT_EQ(0, esq()->esq_sql_code);
  EXPECT_EQ(42, ca.sqlcode);

  scripted_runtime::reset();
  // Three time-outs use up the three sendings. The function still returns 1, so a caller has to
  // look at esq_sql_code, which holds 70, to learn that no subtransaction was begun.
  for (int i = 0; i < 3; ++i) scripted_runtime::answer(Entry::statement, error_reply(70));
  EXPECT_EQ(1, pa30SubtransBegin(esq(), dbc));
  EXPECT_EQ(3u, sent().size());
  EXPECT_EQ(70, esq()->esq_sql_code) << "the time-out, never the reconnection's 0";
}

TEST_F(TransactTest, SubtransEndAndRollbackAreSentOnceAndKeepTheTimeOut) {
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  sqlcatype& ca = esq()->sqlca;
  scripted_runtime::reset();
  ca.sqlcode = 5;
  EXPECT_EQ(1, pa30SubtransEnd(esq(), dbc));
  EXPECT_EQ(0, esq()->esq_sql_code);
  EXPECT_EQ(5, ca.sqlcode);
  // A marker that tells the two functions apart on success: SubtransEnd sets esq_sql_code to 0,
  // SubtransRollback does not write it.
  esq()->esq_sql_code = 33;
  EXPECT_EQ(1, pa30SubtransRollback(esq(), dbc));
  EXPECT_EQ(33, esq()->esq_sql_code) << "a rollback that succeeds leaves the engine block";
  EXPECT_EQ((std::vector<std::string>{"1 SUBTRANS END", "1 SUBTRANS ROLLBACK"}), sent());

  scripted_runtime::reset();
  dbc->subtrans_depth = 1;
  dbc->autocommit = 0;
  dbc->saved_autocommit = 1;
  scripted_runtime::answer(Entry::statement, error_reply(700));
  // On a time-out SubtransEnd returns 1 and SubtransRollback below returns 0, both with 700 in
  // esq_sql_code. The return value alone therefore does not tell whether the statement took
  // effect.
  EXPECT_EQ(1, pa30SubtransEnd(esq(), dbc));
  EXPECT_EQ("sqclstm p10connect", scripted_runtime::trail());
  EXPECT_EQ(700, esq()->esq_sql_code) << "the subtransaction went with the old session";
  EXPECT_EQ(0, dbc->subtrans_depth);
  EXPECT_EQ(1, dbc->autocommit);

  scripted_runtime::reset();
  scripted_runtime::answer(Entry::statement, error_reply(700));
  EXPECT_EQ(0, pa30SubtransRollback(esq(), dbc));
  EXPECT_EQ("sqclstm p10connect", scripted_runtime::trail());
  EXPECT_EQ(700, esq()->esq_sql_code);
  EXPECT_EQ(5, ca.sqlcode);
}

}  // namespace
