// Connect, reconnect and disconnect on the scripted runtime: what
// SQLConnect and SQLDriverConnect hand to the runtime's connect, the
// session numbers, the connect errors and their SQLSTATEs, the disconnect
// with its rollback and release, and the automatic reconnect after the
// kernel ended a session, with the statements it marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/tests/driver_fixture.h"

namespace {

using scripted_runtime::Call;
using scripted_runtime::Entry;
using scripted_runtime::error_reply;

class ConnectTest : public driver_test::ConnectionTest {
 protected:
  // Returns a copy of the latest recorded connect, so a test can look at a reconnect without
  // counting the earlier ones. EXPECT is used because gtest's ASSERT macros need a function
  // returning void; the empty Call then keeps back() from being called on an empty vector.
  Call last_connect() {
    const std::vector<Call> c = scripted_runtime::calls_of(Entry::connect);
    EXPECT_FALSE(c.empty());
    return c.empty() ? Call{} : c.back();
  }
};

// The login goes through the same quoting rule as in apustoup: deuser is raised to DEUSER, while
// the quoted password loses its quotes and keeps its case. Server database and node are not
// arguments of the call; they come from the profile.
TEST_F(ConnectTest, TheRuntimesConnectGetsTheProfilesServerAndTheNormalisedLogin) {
  const HDBC hdbc = alloc_connect(henv);
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc, "deuser", "\"MixedPw\""));
  const Call c = last_connect();
  EXPECT_EQ(1, c.dbno);
  EXPECT_EQ("kernelhost", c.servernode);
  EXPECT_EQ("LORVADB", c.serverdb);
  EXPECT_EQ("DEUSER", c.user);
  EXPECT_EQ("MixedPw", c.password);
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1", c.text);
  EXPECT_EQ(static_cast<int16_t>(c.text.size()), c.length);
  EXPECT_EQ(1, c.internal) << "the CONNECT is the driver's own order";

  const dbc_block* dbc = dbc_of(hdbc);
  EXPECT_EQ(dbc_connected, dbc->state);
  EXPECT_EQ(1, dbc->dbno);
  // The record keeps the login in its normalised form, because an automatic reconnect has to log
  // in again without asking the application.
  EXPECT_STREQ("DEUSER", dbc->userid);
  EXPECT_STREQ("MixedPw", dbc->passw);
  EXPECT_STREQ("LORVADB", dbc->serverdb);
  EXPECT_STREQ("kernelhost", dbc->servernode);
  // The mark for the driver's own orders is down again once the connect has returned, although the
  // CONNECT itself was recorded with it.
  EXPECT_EQ(0, env_of(henv)->esq.sqlca.sqlcaxa.xa_internal);

  // A second connection takes the next session number; a quoted user
  // keeps its case.
  const HDBC second = alloc_connect(henv);
  ASSERT_EQ(SQL_SUCCESS, connect(second, "\"DeUser\"", "pw"));
  EXPECT_EQ(2, last_connect().dbno);
  EXPECT_EQ("DeUser", last_connect().user);
  EXPECT_EQ("PW", last_connect().password);
}

// What the runtime's connect writes back replaces what was sent. The login went out as DEUSER and
// the node as kernelhost, but the record ends with OTHERUSER and an empty node.
TEST_F(ConnectTest, TheRuntimesWrittenBackUserIsKeptWithoutItsBlanks) {
  scripted_runtime::Reply r;
  r.user = "OTHERUSER";
  r.servernode = "";
  scripted_runtime::answer(Entry::connect, r);
  const HDBC hdbc = connected();
  EXPECT_STREQ("OTHERUSER", dbc_of(hdbc)->userid);
  EXPECT_STREQ("", dbc_of(hdbc)->servernode);
}

// Two modes are kept apart here: the connection's own, 4 for ORACLE, which goes into the CONNECT
// text, and velnomode in the shared sqlca, which must stay at CORVAN for the driver's own
// statements. Serializable from the profile becomes level 3.
TEST_F(ConnectTest, TheSqlModeOfTheProfileNamesTheModeAndTheDriverStaysInCorvan) {
  write_profile("[lorva]\nServerDB = LORVADB\nSqlmode = Oracle\nIsolationLevel = Serializable\n");
  const HDBC hdbc = connected();
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE ISOLATION LEVEL 3", last_connect().text);
  EXPECT_EQ(sqlmode_corvan, env_of(henv)->esq.sqlca.velnomode);
  EXPECT_EQ(4, dbc_of(hdbc)->sqlmode);
}

// An attribute that is present but empty counts as not given, so SERVERNODE= and SERVERDB= are
// filled from the profile. The completed string shows these filled values but repeats the login as
// the application wrote it: deuser there, DEUSER at the runtime.
TEST_F(ConnectTest, DriverConnectWithTheGatewaysStringAndItsCompletedString) {
  const HDBC hdbc = alloc_connect(henv);
  const char in[] = "DSN=lorva;SERVERNODE=;SERVERDB=;UID=deuser;PWD=secret";
  UCHAR out[255];
  SWORD length = -1;
  ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(hdbc, nullptr, text(in), SQL_NTS, out, sizeof out,
                                          &length, SQL_DRIVER_NOPROMPT));
  const Call c = last_connect();
  EXPECT_EQ("LORVADB", c.serverdb);
  EXPECT_EQ("kernelhost", c.servernode);
  EXPECT_EQ("DEUSER", c.user);
  EXPECT_EQ("SECRET", c.password);
  const std::string completed =
      "DSN=lorva;UID=deuser;PWD=secret;SERVERDB=LORVADB;SERVERNODE=kernelhost;";
  EXPECT_EQ(completed, reinterpret_cast<char*>(out));
  EXPECT_EQ(static_cast<SWORD>(completed.size()), length);
  // The handle is used again below, and a connected one would be refused with 08002.
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));

  // The string's values go before the profile's; a cut completed string
  // gives 01004 and its full length.
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO,
            SQLDriverConnect(hdbc, nullptr, text("DSN=lorva;SERVERDB=MYDB;SERVERNODE=myhost;UID=u"),
                             SQL_NTS, out, 10, &length, SQL_DRIVER_NOPROMPT));
  EXPECT_EQ("MYDB", last_connect().serverdb);
  EXPECT_EQ("myhost", last_connect().servernode);
  // A buffer of 10 bytes takes nine characters and the NUL, which is exactly "DSN=lorva". The
  // reported length is still that of the whole string, 53, so the caller can tell how much room it
  // needs. The connection itself is made in spite of the cut.
  EXPECT_STREQ("DSN=lorva", reinterpret_cast<char*>(out));
  EXPECT_EQ(static_cast<SWORD>(std::strlen("DSN=lorva;UID=u;PWD=;SERVERDB=MYDB;SERVERNODE=myhost;")),
            length);
  EXPECT_EQ("01004", sqlstate(0, hdbc, 0));
}

// One handle serves all rows, so a refusal must leave it allocated and unconnected for the next.
// The IM008 rows carry a complete login and are refused all the same, because the completion mode
// asks for a dialog. The value 4 lies just above the highest ODBC mode,
// SQL_DRIVER_COMPLETE_REQUIRED with 3, and gives S1110.
TEST_F(ConnectTest, DriverConnectRefusalsSendNothing) {
  const HDBC hdbc = alloc_connect(henv);
  const std::string u19 = "DSN=lorva;UID=" + std::string(19, 'u') + ";PWD=p";
  const std::string long_string(255, 'x');
  struct Case {
    std::string in;
    SWORD length;
    UWORD completion;
    const char* sqlstate;
  } cases[] = {
      {u19, SQL_NTS, SQL_DRIVER_NOPROMPT, "S1090"},  // never with an empty user instead
      {long_string, SQL_NTS, SQL_DRIVER_NOPROMPT, "S1090"},
      {"DSN=lorva", -7, SQL_DRIVER_NOPROMPT, "S1090"},
      {"DSN=lorva;UID=u;PWD=p", SQL_NTS, SQL_DRIVER_COMPLETE, "IM008"},
      {"DSN=lorva;UID=u;PWD=p", SQL_NTS, SQL_DRIVER_PROMPT, "IM008"},
      {"DSN=lorva;UID=u;PWD=p", SQL_NTS, SQL_DRIVER_COMPLETE_REQUIRED, "IM008"},
      {"DSN=lorva;UID=u;PWD=p", SQL_NTS, 4, "S1110"},
  };
  for (const Case& c : cases) {
    // It starts at -1 so that the 0 expected below shows that a refused call still sets the output
    // length.
    SWORD length = -1;
    EXPECT_EQ(SQL_ERROR, SQLDriverConnect(hdbc, nullptr, text(c.in.c_str()), c.length, nullptr, 0,
                                          &length, c.completion))
        << c.in;
    EXPECT_EQ(0, length);
    EXPECT_EQ(c.sqlstate, sqlstate(0, hdbc, 0)) << c.in;
  }
  // Checked once after the loop: the empty trail covers all refusals together, so every check came
  // before the first call into the runtime.
  EXPECT_EQ("", scripted_runtime::trail());
  EXPECT_EQ(dbc_allocated, dbc_of(hdbc)->state);
  // An environment handle is not accepted in the place of a connection handle, and there is no
  // connection record to hold an error.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLDriverConnect(henv, nullptr, text("DSN=lorva"), SQL_NTS,
                                                 nullptr, 0, nullptr, 0));
}

// The limit is taken on the name without its enclosing quotes, as in connect_name_fits: the quoted
// name of 18 characters passes although the argument is 20 long. User and password are both
// checked.
TEST_F(ConnectTest, NamesOfEighteenCharactersConnectAndLongerOnesAreRefusedBeforeSending) {
  const std::string u18(18, 'u');
  const std::string p18(18, 'p');
  const HDBC hdbc = alloc_connect(henv);
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc, u18.c_str(), p18.c_str()));
  EXPECT_EQ(std::string(18, 'U'), last_connect().user);
  EXPECT_EQ(std::string(18, 'P'), last_connect().password);
  EXPECT_STREQ(std::string(18, 'U').c_str(), dbc_of(hdbc)->userid);
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  const std::string quoted = "\"" + std::string(18, 'q') + "\"";
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc, quoted.c_str(), "p"));
  EXPECT_EQ(std::string(18, 'q'), last_connect().user);
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));

  // Drops the records of the two good connects, so that the empty trail below speaks for the
  // refused ones alone.
  scripted_runtime::reset();
  const std::string u19(19, 'u');
  EXPECT_EQ(SQL_ERROR, connect(hdbc, u19.c_str(), "p"));
  EXPECT_EQ("S1090", sqlstate(0, hdbc, 0));
  EXPECT_EQ(SQL_ERROR, connect(hdbc, "u", u19.c_str()));
  EXPECT_EQ("S1090", sqlstate(0, hdbc, 0));
  EXPECT_EQ("", scripted_runtime::trail());
  // A refusal for length must not take a session number, or repeated bad logins would use up the
  // few there are.
  EXPECT_EQ(0, dbc_of(hdbc)->dbno);

  // A negative length other than SQL_NTS is refused even though the text itself is a valid name.
  EXPECT_EQ(SQL_ERROR, SQLConnect(hdbc, text("lorva"), -5, text("u"), SQL_NTS, text("p"),
                                  SQL_NTS));
  EXPECT_EQ("S1090", sqlstate(0, hdbc, 0));
  const std::string dsn128(128, 'd');
  // One character more than the longest data source name that the connect string reader takes,
  // which is 127.
  EXPECT_EQ(SQL_ERROR, connect(hdbc, "u", "p", dsn128.c_str()));
  EXPECT_EQ("S1090", sqlstate(0, hdbc, 0));
}

// Session numbers run from 1 to 8. The ninth connect fails in the driver with its own native code
// -22000 before anything is sent, and its record stays allocated with number 0.
TEST_F(ConnectTest, TheNinthConnectFindsNoSessionNumber) {
  for (int i = 1; i <= 8; ++i) {
    const HDBC h = connected();
    EXPECT_EQ(i, dbc_of(h)->dbno);
  }
  scripted_runtime::reset();
  const HDBC ninth = alloc_connect(henv);
  EXPECT_EQ(SQL_ERROR, connect(ninth));
  const Error e = error(0, ninth, 0);
  EXPECT_EQ("08001", e.sqlstate);
  EXPECT_EQ(-22000, e.native);
  EXPECT_NE(std::string::npos, e.text.find("Too many open database sessions")) << e.text;
  EXPECT_EQ("", scripted_runtime::trail());
  EXPECT_EQ(0, dbc_of(ninth)->dbno);
  EXPECT_EQ(dbc_allocated, dbc_of(ninth)->state);
}

// The native error is the runtime's code except for -9808, which is reported as the driver's own
// -22003. The rows -807 and -11 share 08001, whereas -9254 has the SQLSTATE for a broken link.
TEST_F(ConnectTest, ConnectErrorsByTheirCodes) {
  struct Case {
    int32_t code;
    const char* sqlstate;
    int32_t native;
    const char* text;
  } cases[] = {
      {-9808, "08004", -22003, "Wrong kernel version."},  // SET FORMAT after the connect
      {-4008, "28000", -4008, "LOGIN REFUSED"},
      {-4002, "28000", -4002, "UNKNOWN USER"},
      {-9254, "08S01", -9254, "LINK DOWN"},
      {-8002, "08002", -8002, "ALREADY"},
      {-807, "08001", -807, "CONNECTION DOWN"},
      {-11, "08001", -11, "SOMETHING"},
  };
  const HDBC hdbc = alloc_connect(henv);
  for (const Case& c : cases) {
    // Scripts the outcome of the next connect. All rows use one handle, so each failure has to
    // leave it allocated; otherwise the next row would get 08002 in place of its own SQLSTATE.
    scripted_runtime::answer(Entry::connect, error_reply(c.code, c.text));
    EXPECT_EQ(SQL_ERROR, connect(hdbc)) << c.code;
    const Error e = error(0, hdbc, 0);
    EXPECT_EQ(c.sqlstate, e.sqlstate) << c.code;
    EXPECT_EQ(c.native, e.native) << c.code;
    EXPECT_NE(std::string::npos, e.text.find(c.text)) << e.text;
    const dbc_block* dbc = dbc_of(hdbc);
    EXPECT_EQ(dbc_allocated, dbc->state);
    EXPECT_EQ(0, dbc->dbno) << "a failed connect holds no session";
    EXPECT_STREQ("", dbc->serverdb);
  }
  // The same record connects afterwards, on a session number taken anew.
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc));
  // Seven failures came before, yet the number is 1: each failed connect gave its number back.
  EXPECT_EQ(1, dbc_of(hdbc)->dbno);
}

// The refusal must come before the new arguments reach the record. If SERVERDB=ELSE or the user o
// were stored first, the session would go on, but a later automatic reconnect would go to another
// server or log in as someone else.
TEST_F(ConnectTest, AConnectedConnectionRefusesAConnectAndKeepsItsSession) {
  const HDBC hdbc = connected();
  scripted_runtime::reset();
  EXPECT_EQ(SQL_ERROR, connect(hdbc, "other", "x"));
  EXPECT_EQ("08002", sqlstate(0, hdbc, 0));
  EXPECT_EQ(SQL_ERROR, SQLDriverConnect(hdbc, nullptr, text("DSN=lorva;SERVERDB=ELSE;UID=o"),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  EXPECT_EQ("08002", sqlstate(0, hdbc, 0));
  const dbc_block* dbc = dbc_of(hdbc);
  EXPECT_EQ(1, dbc->dbno);
  EXPECT_STREQ("LORVADB", dbc->serverdb) << "the reconnect still finds its server";
  EXPECT_STREQ("DEUSER", dbc->userid);
  EXPECT_EQ("", scripted_runtime::trail());
}

// Without the profile the name lorva leads to no server database, so the connect ends with IM002
// and sends nothing. A name with a colon needs no profile: farhost:FARDB is split into the node
// before the colon and the database after it.
TEST_F(ConnectTest, NoServerDatabaseGivesIM002UnlessTheNameIsNodeAndDatabase) {
  std::remove(environment.dir().file("config/odbc.ini").c_str());
  const HDBC hdbc = alloc_connect(henv);
  EXPECT_EQ(SQL_ERROR, connect(hdbc));
  EXPECT_EQ("IM002", sqlstate(0, hdbc, 0));
  EXPECT_EQ("", scripted_runtime::trail());
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc, "u", "p", "farhost:FARDB"));
  EXPECT_EQ("farhost", last_connect().servernode);
  EXPECT_EQ("FARDB", last_connect().serverdb);
}

// With autocommit on there is no open transaction to undo, so the release is the sole call. With
// it off, ROLLBACK WORK has to go first, while the session still exists. The same handle can
// connect again afterwards because the disconnect returns it to the allocated state.
TEST_F(ConnectTest, DisconnectRollsBackOnlyWithAutocommitOffThenReleases) {
  const HDBC hdbc = connected();
  HSTMT s1 = alloc_stmt(hdbc);
  HSTMT s2 = alloc_stmt(hdbc);
  scripted_runtime::reset();
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  EXPECT_EQ("sqclrel", scripted_runtime::trail());
  // The release still carries number 1, so the record's number may be cleared after the call and
  // not before it.
  EXPECT_EQ(1, scripted_runtime::calls_of(Entry::release)[0].dbno);
  const dbc_block* dbc = dbc_of(hdbc);
  EXPECT_EQ(dbc_allocated, dbc->state);
  EXPECT_EQ(0, dbc->dbno);
  EXPECT_STREQ("", dbc->serverdb);
  EXPECT_STREQ("", dbc->servernode);
  // The password is wiped with the session, since it was kept just for reconnects.
  EXPECT_STREQ("", dbc->passw);
  EXPECT_EQ(nullptr, stmt_of(s1)) << "the statements are freed";
  EXPECT_EQ(nullptr, stmt_of(s2));
  EXPECT_EQ(0, dbc->child_hstmt);

  ASSERT_EQ(SQL_SUCCESS, connect(hdbc));
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  scripted_runtime::reset();
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  EXPECT_EQ("sqclstm sqclrel", scripted_runtime::trail());
  EXPECT_EQ("ROLLBACK WORK", scripted_runtime::calls_of(Entry::statement)[0].text);

  EXPECT_EQ(SQL_ERROR, SQLDisconnect(hdbc));
  EXPECT_EQ("08003", sqlstate(0, hdbc, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLDisconnect(henv));
}

// Both codes mean that the session is already gone, which is what the disconnect wanted. It
// therefore succeeds, and the code is cleared so that it does not look like an error of the next
// call.
TEST_F(ConnectTest, AReleaseThatMeets807Or700IsADisconnect) {
  for (int32_t code : {-807, 700}) {
    const HDBC hdbc = connected();
    scripted_runtime::answer(Entry::release, error_reply(code));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << code;
    EXPECT_EQ(dbc_allocated, dbc_of(hdbc)->state);
    EXPECT_EQ(0, env_of(henv)->esq.esq_sql_code);
    // Frees the record so that the next round begins with a new one. The connection made after the
    // loop gets number 1 again, which shows that both disconnects gave their number back.
    ASSERT_EQ(SQL_SUCCESS, SQLFreeConnect(hdbc));
  }
  // Any other release error keeps the connection connected.
  const HDBC hdbc = connected();
  scripted_runtime::answer(Entry::release, error_reply(-9400, "SYSTEM ERROR"));
  EXPECT_EQ(SQL_ERROR, SQLDisconnect(hdbc));
  const Error e = error(0, hdbc, 0);
  EXPECT_EQ("S1000", e.sqlstate);
  EXPECT_EQ(-9400, e.native);
  // A session that may still be open at the kernel must keep its record and number, or the
  // application could not try the disconnect again.
  EXPECT_EQ(dbc_connected, dbc_of(hdbc)->state);
  EXPECT_EQ(1, dbc_of(hdbc)->dbno);
}

// The outcome of the rollback decides whether the release follows. With -9400 the transaction may
// still be open, so the disconnect stops there and the handle stays usable, which lets the second
// half of the test disconnect it again. With -807 the release is still sent and the call succeeds.
TEST_F(ConnectTest, AFailedRollbackAtDisconnectKeepsTheSessionButAGoneSessionIsReleased) {
  const HDBC hdbc = connected();
  // Set directly in the record, so no option call stands between the connect and the disconnect.
  dbc_of(hdbc)->autocommit = 0;
  scripted_runtime::reset();
  scripted_runtime::answer(Entry::statement, error_reply(-9400, "SYSTEM ERROR"));
  EXPECT_EQ(SQL_ERROR, SQLDisconnect(hdbc));
  EXPECT_EQ("sqclstm", scripted_runtime::trail()) << "no release after a failed rollback";
  EXPECT_EQ(-9400, error(0, hdbc, 0).native);
  EXPECT_EQ(dbc_connected, dbc_of(hdbc)->state);

  // A session that is down has nothing left to roll back.
  scripted_runtime::reset();
  scripted_runtime::answer(Entry::statement, error_reply(-807, "CONNECTION DOWN"));
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  EXPECT_EQ("sqclstm sqclrel", scripted_runtime::trail());
  EXPECT_EQ(dbc_allocated, dbc_of(hdbc)->state);
}

// ---- The automatic reconnect ------------------------------------------------------------

class ReconnectTest : public ConnectTest {
 protected:
  // The base SetUp has to run first, since connected() needs its environment. hstmt poses as
  // prepared, with a first parse id byte that can be recognised in a recorded drop; other is the
  // bystander that shows whether a reconnect marks statements. The final reset removes the first
  // connect, so in these tests a p10connect in the trail is a reconnect.
  void SetUp() override {
    ConnectTest::SetUp();
    hdbc = connected();
    hstmt = alloc_stmt(hdbc);
    other = alloc_stmt(hdbc);
    stmt_of(hstmt)->state = stmt_prepared;
    stmt_of(hstmt)->parsid[0] = 0x42;
    scripted_runtime::reset();
  }
  api_esq_block* esq() { return &env_of(henv)->esq; }
  HDBC hdbc = 0;
  HSTMT hstmt = 0;
  HSTMT other = 0;
};

// Code 700 from the drop starts the cycle: connect again with the login in the record, then repeat
// the same call. The scripted answer is used up by the first drop, so the second succeeds and the
// application sees plain success.
TEST_F(ReconnectTest, ADropThatMeets700ReconnectsWithTheKeptLoginAndIsSentAgain) {
  scripted_runtime::answer(Entry::drop_parsid, error_reply(700, "COMMAND INACTIVITY TIMEOUT"));
  // Poses as a connection two subtransactions deep, with autocommit switched off for them and its
  // former value 1 put aside. After the reconnect the depth is 0 and autocommit is back at the
  // saved value.
  dbc_of(hdbc)->subtrans_depth = 2;
  dbc_of(hdbc)->autocommit = 0;
  dbc_of(hdbc)->saved_autocommit = 1;
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  EXPECT_EQ("sqcldrp p10connect sqcldrp", scripted_runtime::trail());
  const std::vector<Call> drops = scripted_runtime::calls_of(Entry::drop_parsid);
  EXPECT_EQ(0x42, drops[1].parsid[0]) << "the same parse id again";
  const Call c = last_connect();
  // The reconnect takes the old session number again, so the connection's later calls need no
  // change.
  EXPECT_EQ(1, c.dbno);
  EXPECT_EQ("DEUSER", c.user);
  EXPECT_EQ("SECRET", c.password);
  EXPECT_EQ("LORVADB", c.serverdb);
  EXPECT_EQ("kernelhost", c.servernode);
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1", c.text);
  EXPECT_EQ(1, c.internal);
  EXPECT_EQ(0, esq()->esq_sql_code);

  // The statement left on the connection carries the mark: its next fetch
  // gives S1T00 and it falls back to allocated.
  stmt_block* s = stmt_of(other);
  EXPECT_EQ(1, s->reconnect_flag);
  // The state is set by hand to one in which a fetch would normally be allowed, so the refusal
  // comes from the mark and not from the state.
  s->state = stmt_positioned;
  EXPECT_EQ(stfc_reconnected, apmstfc(0, 0, other, SQL_API_SQLFETCH));
  EXPECT_EQ(stmt_allocated, s->state);
  // The subtransaction nesting went with the old session.
  EXPECT_EQ(0, dbc_of(hdbc)->subtrans_depth);
  EXPECT_EQ(1, dbc_of(hdbc)->autocommit);
  EXPECT_EQ(dbc_connected, dbc_of(hdbc)->state);
}

// Each of the three drops meets the time-out and each is followed by a connect, but the third
// connect is not followed by a fourth drop. The bound keeps a kernel that times out each time from
// holding the driver in an endless loop.
TEST_F(ReconnectTest, ThreeAttemptsAtMostAndTheThirdTimeOutIsReported) {
  for (int i = 0; i < 3; ++i) {
    scripted_runtime::answer(Entry::drop_parsid, error_reply(700, "COMMAND INACTIVITY TIMEOUT"));
  }
  apedrprs(esq(), stmt_of(hstmt)->parsid, dbc_of(hdbc), stmt_of(hstmt));
  EXPECT_EQ("sqcldrp p10connect sqcldrp p10connect sqcldrp p10connect",
            scripted_runtime::trail());
  // The last connect succeeded and would leave 0 in the shared block. Code and text of the failed
  // drop must outlast it, or the caller would take the drop as done.
  EXPECT_EQ(700, esq()->esq_sql_code) << "never the reconnection's 0";
  EXPECT_EQ("COMMAND INACTIVITY TIMEOUT", std::string(esq()->sql_err_text));
  // The parse id belonged to a session that no longer exists, so it is cleared even though no drop
  // succeeded.
  EXPECT_EQ(0, stmt_of(hstmt)->parsid[0]);
  // The session is open again for the next call.
  EXPECT_EQ(1, sqlca_session(&esq()->sqlca, 1)->reference);
}

// Code 70 starts a reconnect just as 700 does. When that connect fails there is no session to send
// the drop on, so the attempts stop and the caller gets -4008, the reason that matters now. The
// other statement is not marked because no new session was opened.
TEST_F(ReconnectTest, AFailedReconnectEndsTheAttemptsWithItsOwnOutcome) {
  scripted_runtime::answer(Entry::drop_parsid, error_reply(70));
  scripted_runtime::answer(Entry::connect, error_reply(-4008, "LOGIN REFUSED"));
  apedrprs(esq(), stmt_of(hstmt)->parsid, dbc_of(hdbc), stmt_of(hstmt));
  EXPECT_EQ("sqcldrp p10connect", scripted_runtime::trail());
  EXPECT_EQ(-4008, esq()->esq_sql_code);
  EXPECT_EQ(0, stmt_of(other)->reconnect_flag);
}

// The sign counts: 700 reconnects and -700 does not. -807 is left alone as well, although a
// disconnect takes it as a session already gone. The code reaches the caller unchanged after a
// single drop.
TEST_F(ReconnectTest, OtherCodesAreNoReasonToReconnect) {
  for (int32_t code : {-807, -8, 100, 500, -700}) {
    scripted_runtime::reset();
    scripted_runtime::answer(Entry::drop_parsid, error_reply(code));
    apedrprs(esq(), stmt_of(hstmt)->parsid, dbc_of(hdbc), stmt_of(hstmt));
    EXPECT_EQ("sqcldrp", scripted_runtime::trail()) << code;
    EXPECT_EQ(code, esq()->esq_sql_code);
  }
}

// A close on the session parses and executes an order of its own, then commits under autocommit.
// If the parse meets the time-out, the result set has gone with the old session, so nothing is
// left to close: the code is cleared and the statement goes back to prepared.
TEST_F(ReconnectTest, ACloseWhoseParseMeetsTheTimeOutIsDoneWithTheOldSession) {
  stmt_block* s = stmt_of(hstmt);
  s->state = stmt_executed;
  s->number_cols = 1;
  scripted_runtime::answer(Entry::parse, error_reply(700));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  EXPECT_EQ("sqclprs p10connect", scripted_runtime::trail())
      << "no execute and no commit on the new session";
  EXPECT_EQ(0, esq()->esq_sql_code);
  EXPECT_EQ(stmt_prepared, s->state);

  // Under autocommit a close commits through the transaction engine: a
  // COMMIT WORK that meets the time-out reconnects and keeps the code.
  scripted_runtime::reset();
  // The first close left the statement prepared; it has to look executed again for the second
  // close to have work to do.
  s->state = stmt_executed;
  scripted_runtime::answer(Entry::statement, error_reply(700));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
  // This time parse and execute succeed and the commit fails. The trail ends with the connect:
  // COMMIT WORK is not sent again, since the new session has no transaction to commit. Unlike
  // above, 700 stays in the shared block while the close itself returns success.
  EXPECT_EQ("sqclprs sqclexe sqclstm p10connect", scripted_runtime::trail());
  EXPECT_EQ("COMMIT WORK", scripted_runtime::calls_of(Entry::statement)[0].text);
  EXPECT_EQ(700, esq()->esq_sql_code);
}

// The fixture's connection has to be taken down first, because mode and profile go into the
// CONNECT text when a connect is made. The option set on the handle wins over Sqlmode = ANSI in
// the profile.
TEST_F(ReconnectTest, TheReconnectUsesTheConnectionsSqlModeForItsStatement) {
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(other, SQL_DROP));
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
  ASSERT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  write_profile("[lorva]\nServerDB = LORVADB\nSqlmode = ANSI\n");
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_SQLMODE, SQL_SQLMODE_DB2));
  ASSERT_EQ(SQL_SUCCESS, connect(hdbc));
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE DB2 ISOLATION LEVEL 1", last_connect().text);
  scripted_runtime::reset();
  scripted_runtime::answer(Entry::statement, error_reply(700));
  // The kernel's time-out ended the transaction together with the session, so the rollback counts
  // as done and the call succeeds.
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(0, hdbc, SQL_ROLLBACK));
  // The reconnect builds its statement anew from the record, so it must name DB2 and fall back
  // neither to the profile's ANSI nor to CORVAN. The driver's own mode in the sqlca is still
  // CORVAN afterwards.
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE DB2 ISOLATION LEVEL 1", last_connect().text);
  EXPECT_EQ(sqlmode_corvan, esq()->sqlca.velnomode);
}

}  // namespace
