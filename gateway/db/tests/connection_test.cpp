// The environment, connections, statements without rows and transactions
// over the fake driver: the exact connect string, the values refused before
// it is built, the stage texts of a failed connect, the error position of a
// kernel message, and what each call asks of the driver.
#include "gateway/db/connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/db/odbc_calls.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::KernelError;
using db_fixture::S;
using db_fixture::U;

// ---- Environment ---------------------------------------------------------------------

TEST_F(DbTest, InitAllocatesTheEnvironmentAndTheInodeTypeNames) {
  // Nothing is called here: the fixture has set the environment up before the body runs, and the
  // test reads the globals it left.
  EXPECT_NE(0, MyEnv.henv);
  EXPECT_EQ(nullptr, MyEnv.connections);
  EXPECT_EQ("directory", S(const_uc_dir));
  EXPECT_EQ("file", S(const_uc_fil));
  EXPECT_EQ("link", S(const_uc_lin));
  EXPECT_EQ("", S(const_uc_empty));
  EXPECT_EQ(1u, fake_odbc::environments());
}

TEST(DbInitTest, AnEnvironmentWithAWarningIsRefusedAndNotKept) {
  // This test goes without the fixture because DbInit has to run with the answer already waiting;
  // it therefore resets the fake itself, before and after.
  fake_odbc::reset();
  // ODBC counts this code as a success, but DbInit takes it for a failure and must leave no handle
  // behind in MyEnv or at the driver.
  fake_odbc::answer("SQLAllocEnv", SQL_SUCCESS_WITH_INFO);
  UCString err[1002];
  EXPECT_EQ(0, DbInit(sizeof err, err));
  EXPECT_EQ(kSqlUnexpectedCode, S(err));
  EXPECT_EQ(0, MyEnv.henv);
  EXPECT_EQ(0u, fake_odbc::environments());
  fake_odbc::reset();
}

TEST_F(DbTest, ExitFreesTheRecordsButTheDriverRefusesAnOpenConnection) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  open_.clear();  // left to DbExit, as after a record freed without closing
  // An open result hangs on the connection, so DbExit has records of both kinds to free.
  Result* r = nullptr;
  UCString err[1002];
  ASSERT_EQ(1, DbSqlOpen(&r, c, U("select 1 from DUAL").data(), 0, 0, 0, sizeof err, err));
  // DbExit drops the records without disconnecting, so the driver still has an open connection
  // when it is asked to free the environment, and it answers with a sequence error.
  EXPECT_EQ(0, DbExit(sizeof err, err));
  EXPECT_EQ("S1010  Function sequence error", S(err));
  EXPECT_EQ(nullptr, MyEnv.connections);
  EXPECT_NE(0, MyEnv.henv);  // still there: the driver kept it
}

// ---- Connect ---------------------------------------------------------------------------

TEST_F(DbTest, ConnectSendsTheConnectStringAndSwitchesAutocommitOff) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  auto connects = fake_odbc::calls("SQLDriverConnect");
  ASSERT_EQ(1u, connects.size());
  // An empty node keeps its key in the string. The parts are 10 + 12 + 13 + 11 + 10 = 56
  // characters, the length expected in the arguments below.
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=DEUSER;PWD=secret", connects[0].texts[0]);
  HDBC hdbc = connects[0].args[0];
  // hdbc, no window, the string's length, the 255-byte out buffer, no prompt.
  EXPECT_EQ((std::vector<int64_t>{hdbc, 0, 56, 255, SQL_DRIVER_NOPROMPT}), connects[0].args);
  // Option 102 is SQL_AUTOCOMMIT and 0 switches it off, so work stays pending until DbTransaction
  // ends it.
  auto options = fake_odbc::lines("SQLSetConnectOption");
  EXPECT_EQ((std::vector<std::string>{"SQLSetConnectOption(" + std::to_string(hdbc) +
                                      ", 102, 0)"}),
            options);
  EXPECT_EQ(hdbc, c->hdbc);
  EXPECT_EQ(1, c->connected);
  EXPECT_EQ(&MyEnv, c->env);
  // The new record stands at the head of the environment's list.
  EXPECT_EQ(c, MyEnv.connections);
  EXPECT_NE(nullptr, c->errors);
  // This reads the state at the driver, not just that the call was made.
  EXPECT_EQ(static_cast<UDWORD>(SQL_AUTOCOMMIT_OFF), fake_odbc::autocommit(hdbc));
}

// The connect string a DbConnect sends, or the message when it fails.
struct ConnectCase {
  const char* what;
  std::string node, db, user, password;
  // A std::string cannot hold NULL, so this flag makes the loop pass a null pointer in place of
  // the password.
  bool null_password;
  std::string sent;     // the connect string, empty when refused
  std::string refusal;  // the message when refused
};

TEST_F(DbTest, ConnectValuesAreCheckedBeforeTheStringIsMade) {
  const std::string node63(63, 'n');
  // Two rules for long values: database, user and password are cut to 18 characters without an
  // error, while a node above 63 characters is refused. A semicolon or a double quote is refused
  // in the part that is kept, since a semicolon would start another key of the connect string.
  const std::vector<ConnectCase> cases = {
      {"user of 25 characters is cut to 18", "", "DB1", std::string(25, 'U'), "pw", false,
       "DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=" + std::string(18, 'U') + ";PWD=pw", ""},
      {"node of 63 characters", node63, "DB1", "U", "pw", false,
       "DSN=lorva;SERVERNODE=" + node63 + ";SERVERDB=DB1;UID=U;PWD=pw", ""},
      {"NULL password", "host", "DB1", "U", "", true,
       "DSN=lorva;SERVERNODE=host;SERVERDB=DB1;UID=U;PWD=", ""},
      {"database and password cut to 18", "", std::string(20, 'D'), "U", std::string(19, 'p'),
       false,
       "DSN=lorva;SERVERNODE=;SERVERDB=" + std::string(18, 'D') + ";UID=U;PWD=" +
           std::string(18, 'p'),
       ""},
      {"node of 64 characters", std::string(64, 'n'), "DB1", "U", "pw", false, "",
       "Connect value too long for SERVERNODE"},
      {"node with a semicolon", "host;SERVERNODE=evil", "DB1", "U", "pw", false, "",
       "Invalid character in the connect value for SERVERNODE"},
      {"database with a quote", "", "DB\"1", "U", "pw", false, "",
       "Invalid character in the connect value for SERVERDB"},
      {"user with a semicolon", "", "DB1", "U;SERVERDB=X", "pw", false, "",
       "Invalid character in the connect value for UID"},
      {"password with a semicolon", "", "DB1", "U", "a;SERVERNODE=evil", false, "",
       "Invalid character in the connect value for PWD"},
      {"password with a quote", "", "DB1", "U", "\"quoted\"", false, "",
       "Invalid character in the connect value for PWD"},
      // Only what is kept counts: a semicolon behind the 18th character is cut.
      {"semicolon behind the cut", "", "DB1", std::string(18, 'U') + ";X", "pw", false,
       "DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=" + std::string(18, 'U') + ";PWD=pw", ""},
  };
  for (const ConnectCase& k : cases) {
    SCOPED_TRACE(k.what);
    // Counted anew for each case, as the accepted cases before it have made driver calls.
    size_t before = fake_odbc::calls().size();
    Connection* c = nullptr;
    UCString err[1002] = {0};
    int ok = DbConnect(&c, U(k.node).data(), U(k.db).data(), U(k.user).data(),
                       k.null_password ? nullptr : U(k.password).data(), sizeof err, err);
    if (k.sent.empty()) {
      EXPECT_EQ(0, ok);
      EXPECT_EQ(nullptr, c);
      // The message names the key but does not repeat the value, which matters for the password.
      EXPECT_EQ(k.refusal, S(err));
      EXPECT_EQ(before, fake_odbc::calls().size());  // no driver call at all
      continue;
    }
    ASSERT_EQ(1, ok) << S(err);
    // The fake keeps the calls of earlier cases, so the newest one is looked at.
    EXPECT_EQ(k.sent, fake_odbc::calls("SQLDriverConnect").back().texts[0]);
    // Closed within the turn, so that the list is empty again at the end of the test.
    Disconnect(c);
  }
  EXPECT_EQ(nullptr, MyEnv.connections);
}

TEST_F(DbTest, AFailedConnectShowsTheStringUpToTheUserOnlyFromTraceLevel9) {
  // 9 is the lowest level that adds the connect string and 8 the highest of the two that does not,
  // so the pair marks the threshold.
  for (const char* level : {"9", "8"}) {
    SCOPED_TRACE(level);
    SetTraceLevel(level);
    // Prepared again in each turn, because the connect of the turn before has used up its answer.
    fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                      KernelError("28000", -4008, "Unknown user name/password combination"));
    Connection* c = nullptr;
    UCString err[1002];
    EXPECT_EQ(0, DbConnect(&c, nullptr, U("DB1").data(), U("DEUSER").data(),
                           U("secret").data(), sizeof err, err));
    std::string driver =
        "28000  [NORDAXIS][ZUREZIZ A][CORVAN] Unknown user name/password combination;-4008 "
        "Unknown user name/password combination.";
    // The added text follows the driver's message without a separator and stops behind the
    // semicolon of UID, so PWD is left out even at level 9.
    if (std::string(level) == "9") {
      EXPECT_EQ(driver +
                    "ConnectString = \"DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=DEUSER;\"",
                S(err));
    } else {
      EXPECT_EQ(driver, S(err));
    }
    EXPECT_EQ(std::string::npos, S(err).find("secret"));
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(nullptr, MyEnv.connections);
    auto frees = fake_odbc::calls("SQLFreeConnect");
    ASSERT_FALSE(frees.empty());
    // The handle freed last must be the one allocated last: a connect that fails at the driver
    // still has to give its handle back.
    EXPECT_EQ(fake_odbc::calls("SQLAllocConnect").back().out_handle, frees.back().args[0]);
    EXPECT_EQ(0u, fake_odbc::connections());
  }
}

TEST_F(DbTest, AFailedConnectJoinsTheTextsOfEveryStage) {
  // Autocommit fails; the clean-up's disconnect fails too (its text is kept,
  // and the free that follows is refused by the driver).
  fake_odbc::answer("SQLSetConnectOption", SQL_ERROR, {"S1000", 0, "[B]"});
  // This one is met only because the connection was already open when autocommit failed, so the
  // clean-up has to disconnect before it can free.
  fake_odbc::answer("SQLDisconnect", SQL_ERROR, {"08S01", 0, "[D]"});
  Connection* c = nullptr;
  UCString err[1002];
  EXPECT_EQ(0, DbConnect(&c, nullptr, U("DB1").data(), U("U").data(), U("P").data(),
                         sizeof err, err));
  // The texts follow each other in the order of the failures, with nothing between them. The
  // refused free adds no text of its own.
  EXPECT_EQ("S1000  [B]08S01  [D]", S(err));
  EXPECT_EQ(nullptr, MyEnv.connections);
  EXPECT_EQ(1u, fake_odbc::count("SQLDisconnect"));
  // The free is tried even though the disconnect has failed.
  EXPECT_EQ(1u, fake_odbc::count("SQLFreeConnect"));

  // Autocommit fails alone: disconnect and free go through.
  fake_odbc::answer("SQLSetConnectOption", SQL_ERROR, {"S1000", 0, "[B]"});
  // The same err buffer is used again; the expected text shows that a new connect starts its
  // message afresh and does not append to the old one.
  EXPECT_EQ(0, DbConnect(&c, nullptr, U("DB1").data(), U("U").data(), U("P").data(),
                         sizeof err, err));
  EXPECT_EQ("S1000  [B]", S(err));
  // The counts run over the whole test: one disconnect from the first connect and one from this.
  EXPECT_EQ(2u, fake_odbc::count("SQLDisconnect"));
  EXPECT_FALSE(fake_odbc::connected(fake_odbc::calls("SQLAllocConnect").back().out_handle));

  // The connection cannot be allocated: nothing to clean up.
  fake_odbc::answer("SQLAllocConnect", SQL_ERROR, {"S1001", 0, "[A]"});
  EXPECT_EQ(0, DbConnect(&c, nullptr, U("DB1").data(), U("U").data(), U("P").data(),
                         sizeof err, err));
  EXPECT_EQ("S1001  [A]", S(err));
  // Still the two of the earlier connects: without a handle the third never gets as far as
  // connecting.
  EXPECT_EQ(2u, fake_odbc::count("SQLDriverConnect"));
  EXPECT_EQ(nullptr, MyEnv.connections);
  EXPECT_EQ(1u, fake_odbc::connections());  // the first one, which the driver kept
}

TEST_F(DbTest, AMissingDataSourceFailsWithTheDriversMessage) {
  fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                    {"IM002", 0, "[NORDAXIS][ZUREZIZ A] Data source not found."});
  Connection* c = nullptr;
  UCString err[1002];
  EXPECT_EQ(0, DbConnect(&c, nullptr, U("DB1").data(), U("U").data(), U("P").data(),
                         sizeof err, err));
  EXPECT_EQ("IM002  [NORDAXIS][ZUREZIZ A] Data source not found.", S(err));
  EXPECT_EQ(nullptr, MyEnv.connections);
  EXPECT_EQ(0u, fake_odbc::count("SQLDisconnect"));  // never connected
  // The handle was allocated before the connect failed, so it is freed although there was nothing
  // to disconnect.
  EXPECT_EQ(1u, fake_odbc::count("SQLFreeConnect"));
}

// ---- Disconnect and clear ----------------------------------------------------------------

TEST_F(DbTest, DisconnectFreesTheResultsAndThenClosesTheDriverConnection) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  // Kept aside because the record is gone after Disconnect, while the checks below still need the
  // handle.
  HDBC hdbc = c->hdbc;
  // Opened second, so it heads the list with c behind it. Taking c out must clear the link in the
  // record that stays.
  Connection* other = Connect();
  UCString err[1002];
  Result* r[3] = {};
  for (Result*& each : r) {
    ASSERT_EQ(1, DbSqlOpen(&each, c, U("select 1 from DUAL").data(), 0, 0, 0, sizeof err, err));
  }
  // Closing the newest keeps the other two listed.
  ASSERT_EQ(1, DbSqlClose(r[2], sizeof err, err));
  // Results are listed newest first: r[2], r[1], r[0]. With r[2] closed, r[1] moves to the head.
  EXPECT_EQ(r[1], c->results);
  EXPECT_EQ(r[0], c->results->next);
  EXPECT_EQ(nullptr, c->results->next->next);

  // Two results are still open here; the disconnect has to deal with them itself.
  Disconnect(c);
  EXPECT_EQ(other, MyEnv.connections);
  EXPECT_EQ(nullptr, other->next);
  EXPECT_EQ(nullptr, other->prev);
  EXPECT_EQ((std::vector<std::string>{"SQLDisconnect(" + std::to_string(hdbc) + ")"}),
            fake_odbc::lines("SQLDisconnect"));
  EXPECT_EQ(hdbc, fake_odbc::calls("SQLFreeConnect").back().args[0]);
  EXPECT_FALSE(fake_odbc::connected(hdbc));
  // No connection counts as already disconnected and gives 1, unlike DbClearConnect, which gives 0
  // for it.
  EXPECT_EQ(1, DbDisConnect(nullptr, sizeof err, err));
}

TEST_F(DbTest, ARecordIsGoneEvenWhenTheDriverFailsToDisconnect) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  // DbDisConnect frees the record even when it returns 0, so the fixture must not be left with a
  // pointer to close again.
  open_.clear();
  fake_odbc::answer("SQLDisconnect", SQL_ERROR, {"08S01", -9254, "connection broken"});
  UCString err[1002];
  EXPECT_EQ(0, DbDisConnect(c, sizeof err, err));
  EXPECT_EQ("08S01  connection broken", S(err));  // the first failure, not the free's
  EXPECT_EQ(nullptr, MyEnv.connections);
  // The free is still attempted after the failed disconnect, although its own failure is not
  // reported.
  EXPECT_EQ(1u, fake_odbc::count("SQLFreeConnect"));
}

TEST_F(DbTest, ClearConnectDropsResultsAndMessagesAndStaysOpen) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  UCString err[1002];
  Result* r = nullptr;
  ASSERT_EQ(1, DbSqlOpen(&r, c, U("select 1 from DUAL").data(), 0, 0, 0, sizeof err, err));
  UCString* text = nullptr;
  uint16_t size = 0;
  // A text is checked out and in again, so the message store has been used before the clear; its
  // count must read 0 afterwards.
  ASSERT_EQ(1, DbErrorCheckOut(c, &text, &size));
  ASSERT_EQ(1, DbErrorCheckIn(c));
  // Taken just before the clear, so that a single call to the driver would show.
  size_t calls = fake_odbc::calls().size();
  EXPECT_EQ(1, DbClearConnect(c, sizeof err, err));
  EXPECT_EQ(calls, fake_odbc::calls().size());  // the statement stays with the driver
  EXPECT_EQ(nullptr, c->results);
  EXPECT_EQ(0u, c->errors->count);
  // Only the records hanging on the connection go; the connection itself can be used further.
  EXPECT_EQ(1, c->connected);
  EXPECT_EQ(0, DbClearConnect(nullptr, sizeof err, err));
}

// ---- Statements and transactions -----------------------------------------------------------

TEST_F(DbTest, SqlRunsTheExactNarrowedBytesOnAStatementItDrops) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  UCString err[1002];
  // Any value but 0 will do: it shows that a successful statement sets the position to 0 and does
  // not leave it alone.
  int32_t pos = 9;
  // A character above 255 becomes a zero byte and the length still counts it.
  auto statement = uctext::Units({'d', 'r', 'o', 'p', ' ', 'T', 0x263A, 'x'});
  EXPECT_EQ(1, DbSql(c, statement.data(), &pos, sizeof err, err)) << S(err);
  EXPECT_EQ(0, pos);
  HSTMT h = LastStatement();
  // The length 8 counts the zero byte in the middle. It has to be given as a number, because a
  // zero-terminated text would end at "drop T" and lose the x.
  EXPECT_EQ((std::vector<std::string>{"SQLExecDirect(" + std::to_string(h) +
                                      ", \"drop T\\0x\", 8)"}),
            fake_odbc::lines("SQLExecDirect"));
  // Option 1 is SQL_DROP, which frees the handle itself and not just its cursor.
  EXPECT_EQ((std::vector<std::string>{"SQLFreeStmt(" + std::to_string(h) + ", 1)"}),
            fake_odbc::lines("SQLFreeStmt"));
  // DbSql leaves the commit to DbTransaction.
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
}

TEST_F(DbTest, AFailedStatementGivesTheKernelsErrorPosition) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  // Positions count from 1: in "drop table NOSUCH" the N of the unknown name is character 12.
  fake_odbc::answer("SQLExecDirect", SQL_ERROR,
                    {"S0002", -4004,
                     "[NORDAXIS][ZUREZIZ A][CORVAN] Base table not found;-4004 POS(12) Unknown "
                     "table name:NOSUCH."});
  UCString err[1002];
  int32_t pos = 0;
  EXPECT_EQ(0, DbSql(c, U("drop table NOSUCH").data(), &pos, sizeof err, err));
  EXPECT_EQ(12, pos);
  // The statement is dropped on the failing path too.
  EXPECT_EQ(0u, fake_odbc::statements());

  fake_odbc::answer("SQLExecDirect", SQL_ERROR, {"S1000", 0, "no position here"});
  // pos still holds 12 from the call before, so the 0 below shows that it is set again when the
  // message has no position.
  EXPECT_EQ(0, DbSql(c, U("drop table NOSUCH").data(), &pos, sizeof err, err));
  EXPECT_EQ(0, pos);
  // An error pair without room leaves no message to read a position from.
  fake_odbc::answer("SQLExecDirect", SQL_ERROR, {"S1000", 0, ";1 POS(3)"});
  pos = 9;
  // With room for the message, ";1 POS(3)" would give 3. The size of 0 keeps it from being stored,
  // and the 9 must still be replaced by 0.
  EXPECT_EQ(0, DbSql(c, U("x").data(), &pos, 0, err));
  EXPECT_EQ(0, pos);
}

TEST_F(DbTest, SqlOnAnUnusableConnectionMakesNoDriverCall) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  size_t calls = fake_odbc::calls().size();
  UCString err[1002];
  int32_t pos = 5;
  // Only the flag in the record is changed; the driver's connection stays open. This shows that
  // the flag is checked before the driver is asked.
  c->connected = 0;
  EXPECT_EQ(0, DbSql(c, U("drop table T").data(), &pos, sizeof err, err));
  EXPECT_EQ(kDbBadConnection, S(err));
  // A refused statement sets the position as well, so the 5 does not survive.
  EXPECT_EQ(0, pos);
  EXPECT_EQ(0, DbTransaction(c, 1, sizeof err, err));
  EXPECT_EQ(kDbBadConnection, S(err));
  // Set back because the driver's connection is still open and has yet to be closed.
  c->connected = 1;
  EXPECT_EQ(0, DbSql(nullptr, U("drop table T").data(), &pos, sizeof err, err));
  EXPECT_EQ(kDbBadConnection, S(err));
  // One comparison covers the three refused calls: two on the flagged record and one on the null
  // pointer.
  EXPECT_EQ(calls, fake_odbc::calls().size());
}

TEST_F(DbTest, TransactionCommitsOnlyFor1) {
  Connection* c = Connect();
  ASSERT_NE(nullptr, c);
  UCString err[1002];
  // Anything but 1 is a rollback and not an error, so a wrong value loses the pending work and
  // still returns 1.
  for (int32_t what : {1, 2, 0, -1}) EXPECT_EQ(1, DbTransaction(c, what, sizeof err, err));
  std::string env = std::to_string(MyEnv.henv);
  std::string dbc = std::to_string(c->hdbc);
  // The last argument is 0 for SQL_COMMIT and 1 for SQL_ROLLBACK, the reverse of what the
  // parameter of DbTransaction suggests.
  EXPECT_EQ((std::vector<std::string>{"SQLTransact(" + env + ", " + dbc + ", 0)",
                                      "SQLTransact(" + env + ", " + dbc + ", 1)",
                                      "SQLTransact(" + env + ", " + dbc + ", 1)",
                                      "SQLTransact(" + env + ", " + dbc + ", 1)"}),
            fake_odbc::lines("SQLTransact"));
  // A commit can fail at the driver, so its result has to be checked; the message takes the usual
  // form.
  fake_odbc::answer("SQLTransact", SQL_ERROR, {"40001", -600, "rolled back"});
  EXPECT_EQ(0, DbTransaction(c, 1, sizeof err, err));
  EXPECT_EQ("40001  rolled back", S(err));
}

TEST(GetErrorPosTest, ReadsThePositionBehindTheFirstSemicolon) {
  struct Case {
    std::string message;
    // 0 also stands for "no position", so a message that really says POS(0) cannot be told apart
    // from one without.
    int32_t position;
  };
  // Behind the semicolon a number must come first, with or without a sign, then POS in capitals;
  // blanks before POS are optional, and one inside the bracket is skipped. A negative position
  // becomes 0, the largest 32-bit value passes, and a second semicolon is not looked at.
  const std::vector<Case> cases = {
      {"42000  [NORDAXIS][ZUREZIZ A][CORVAN] Syntax error or access violation;-5015 POS(15) "
       "Missing keyword:TABLE.",
       15},
      {"42000  [NORDAXIS][ZUREZIZ A][CORVAN] Syntax error;-5015 Missing keyword.", 0},
      {"S1000  no semicolon POS(15)", 0},
      {";100 POS(7)", 7},
      {"; -3014   POS( 8)", 8},
      {";+3 POS(2147483647)", 2147483647},
      {";3 POS(0)", 0},
      {";3 POS(-4)", 0},
      {";x POS(4)", 0},
      {";3 pos(4)", 0},
      {";3POS(9)", 9},
      {"first;3 POS(5) second;4 POS(6)", 5},
      {"", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    EXPECT_EQ(k.position, GetErrorPos(U(k.message).data()));
  }
  EXPECT_EQ(0, GetErrorPos(nullptr));
  // A character above 255 before the semicolon ends the search.
  auto wide = uctext::Units({'a', 0x100, ';', '1', ' ', 'P', 'O', 'S', '(', '3', ')'});
  // Without the wide character the same text would give 3.
  EXPECT_EQ(0, GetErrorPos(wide.data()));
  // Only 49 characters from the semicolon on are read.
  EXPECT_EQ(0, GetErrorPos(U(";1" + std::string(43, ' ') + "POS(12)").data()));
  // With 43 blanks, "POS(" fills characters 46 to 49 and no digit is left, hence 0. With 42 it
  // ends at 48 and only the 1 of 12 is read, so a position at the edge comes out shortened.
  EXPECT_EQ(1, GetErrorPos(U(";1" + std::string(42, ' ') + "POS(12)").data()));
}

}  // namespace
