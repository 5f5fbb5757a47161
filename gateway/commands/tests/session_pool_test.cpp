// Session pools and command connections over the fake driver: which pool a
// request takes, the refusals and their counters, the default session kept
// open and handed out again, the values trimmed in the caller's buffers,
// the page line of a failure, and the comparison of connection values.
#include "gateway/commands/session_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/tests/library_fixture.h"
#include "gateway/db/error_stack.h"

namespace {

using library_fixture::kErr;
using library_fixture::LibraryTest;
using library_fixture::S;
using library_fixture::U;
using recording_output::RecordingOutput;

// Adds to the library fixture a recorded page and a connect helper with its driver-side
// counterpart. The base class ends the library after each test, so a test may finish with sessions
// still held.
class PoolTest : public LibraryTest {
 protected:
  // CmdConnect with the given values (NULL for a missing one); the page
  // output goes to `page`.
  int Connect(Connection** c, const char* node, const char* db, const char* user,
              const char* password) {
    // These vectors own the text that args points into, so they must live until CmdConnect
    // returns, and they are writable because CmdConnect trims in place. A NULL value stays NULL
    // and is not turned into an empty string.
    std::vector<UCString> values[4];
    UCString* args[4] = {};
    const char* given[4] = {node, db, user, password};
    for (int i = 0; i < 4; ++i) {
      if (given[i] == nullptr) continue;
      values[i] = U(given[i]);
      args[i] = values[i].data();
    }
    // Zeroed so that message ends up empty when CmdConnect writes no error.
    UCString err[kErr] = {0};
    int r = CmdConnect(c, page.handle(), args[0], args[1], args[2], args[3], kErr, err);
    message = S(err);
    return r;
  }
  // The connection string of connect number i, counted from 0 since the fake driver was last
  // reset. at() throws if there were fewer connects.
  static std::string Sent(size_t i) {
    return fake_odbc::calls("SQLDriverConnect").at(i).texts.at(0);
  }
  RecordingOutput page;
};

TEST_F(PoolTest, ASecondOtherSessionIsRefusedAfterItsWaitIsCounted) {
  // Two sessions with one kept for the default database leave 2 - 1 = 1 slot in the other pool, so
  // a single connection fills it.
  ASSERT_EQ(1, Start("2", "1")) << message;
  Connection* first = nullptr;
  ASSERT_EQ(1, Connect(&first, "", "DB1", "DEUSER", "secret")) << message;
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DB1;UID=DEUSER;PWD=secret", Sent(0));
  EXPECT_EQ(first, OthSessionPool[0].connection);
  EXPECT_EQ(1u, OthSessionPool[0].occupied);
  EXPECT_EQ(0u, OthSessionPool[0].free);
  EXPECT_EQ(1u, Stat(kStatSessions));
  EXPECT_EQ(0u, Stat(kStatDefaultSessions));

  Connection* second = nullptr;
  // The values differ from the first request's, but the only slot is occupied, so the call fails
  // and leaves second NULL.
  EXPECT_EQ(0, Connect(&second, "", "DB2", "OTHER", "x"));
  EXPECT_EQ("No more sessions available", message);
  EXPECT_EQ(nullptr, second);
  // The refused request counted as a waiter for a moment: the current count is back at 0 while its
  // peak stays at 1.
  EXPECT_EQ(0u, Stat(kStatWaitCountOnSession));
  EXPECT_EQ(1u, Stat(kStatMaxWaitCountOnSession));
  EXPECT_EQ(0u, Stat(kStatMaxWaitCountOnDefSession));
  EXPECT_EQ(0u, OthSessionPool[0].waiters);
  EXPECT_EQ(0u, MaxWaitCountOnOthSession);  // only a wait that ends raises it
  EXPECT_EQ(1u, fake_odbc::count("SQLDriverConnect"));
  // The page line carries its prefix twice when a pool refuses, while the error buffer holds just
  // the reason.
  EXPECT_EQ("Could not initialize connection to database, Could not initialize connection to "
            "database (No more sessions available)\n",
            page.take());

  // Given back: rolled back, closed, the slot free for the next request.
  ASSERT_EQ(1, CmdDisconnect(first));
  // The driver's handle is the first argument of the recorded connect. The final 1 in the expected
  // SQLTransact line is SQL_ROLLBACK.
  HDBC hdbc = fake_odbc::calls("SQLDriverConnect").at(0).args.at(0);
  EXPECT_EQ((std::vector<std::string>{"SQLTransact(" + std::to_string(MyEnv.henv) + ", " +
                                      std::to_string(hdbc) + ", 1)"}),
            fake_odbc::lines("SQLTransact"));
  EXPECT_FALSE(fake_odbc::connected(hdbc));
  // The current count falls with the disconnect; the maximum keeps its peak.
  EXPECT_EQ(0u, Stat(kStatSessions));
  EXPECT_EQ(1u, Stat(kStatMaxSessions));
  EXPECT_EQ(1u, OthSessionPool[0].free);
  EXPECT_EQ(0u, OthSessionPool[0].connected);
  ASSERT_EQ(1, Connect(&second, "", "DB2", "OTHER", "x")) << message;
  // A second driver connect shows that the freed slot was filled with a new session, not with the
  // closed one.
  EXPECT_EQ(2u, fake_odbc::count("SQLDriverConnect"));
  EXPECT_EQ("", page.take());
}

TEST_F(PoolTest, EmptyValuesUseTheDefaultSessionAndKeepItOpen) {
  ASSERT_EQ(1, Start("2", "1")) << message;
  Connection* first = nullptr;
  // NULL, empty, a blank and a tab all count as empty, so the four values together select the
  // default database from the parameter list.
  ASSERT_EQ(1, Connect(&first, nullptr, "", " ", "\t")) << message;
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DEFDB;UID=DEFUSER;PWD=defpass", Sent(0));
  EXPECT_EQ(first, DefSessionPool[0].connection);
  // A default session counts in both figures, its own and the total.
  EXPECT_EQ(1u, Stat(kStatDefaultSessions));
  EXPECT_EQ(1u, Stat(kStatSessions));
  EXPECT_EQ(1u, Stat(kStatMaxDefaultSessions));
  // Something left on the connection goes when it is given back.
  UCString* text = nullptr;
  // Checking the error text out and in again is enough to leave error number -1 on the connection,
  // which gives the disconnect below something to clear.
  ASSERT_EQ(1, DbErrorCheckOut(first, &text, nullptr));
  ASSERT_EQ(1, DbErrorCheckIn(first));
  EXPECT_EQ(-1, CmdDbErrNo(first));

  ASSERT_EQ(1, CmdDisconnect(first));
  // A default session is handed back without being closed: the slot is both free and connected,
  // and the session still counts as open.
  EXPECT_EQ(0u, fake_odbc::count("SQLDisconnect"));
  EXPECT_EQ(1u, DefSessionPool[0].free);
  EXPECT_EQ(1u, DefSessionPool[0].connected);
  EXPECT_EQ(0, CmdDbErrNo(first));
  EXPECT_EQ(1u, Stat(kStatSessions));

  // The next request gets the same connection without a new connect, even
  // with other default values.
  library_fixture::SetParameters(library_fixture::Pools("2", "1"));
  Connection* again = nullptr;
  ASSERT_EQ(1, Connect(&again, "", "", "", "")) << message;
  EXPECT_EQ(first, again);
  EXPECT_EQ(1u, fake_odbc::count("SQLDriverConnect"));
  EXPECT_EQ(1u, Stat(kStatDefaultSessions));
  // While it is held, a second default request is refused.
  Connection* third = nullptr;
  // The other pool still has its one slot free here, yet the request is refused: a busy default
  // pool does not pass its requests on. Only the default wait maximum rises.
  EXPECT_EQ(0, Connect(&third, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("No more default sessions available", message);
  EXPECT_EQ(1u, Stat(kStatMaxWaitCountOnDefSession));
  EXPECT_EQ(0u, Stat(kStatMaxWaitCountOnSession));
}

TEST_F(PoolTest, WhichPoolServesWhenOneIsEmpty) {
  // No default pool: the default database through the other pool, closed
  // when given back.
  ASSERT_EQ(1, Start("2", "0")) << message;
  Connection* c = nullptr;
  // With 2 - 0 = 2 slots in the other pool and none in the default pool, a request for the default
  // database is served from the other one and does not count as a default session.
  ASSERT_EQ(1, Connect(&c, nullptr, nullptr, nullptr, nullptr)) << message;
  EXPECT_EQ("DSN=lorva;SERVERNODE=;SERVERDB=DEFDB;UID=DEFUSER;PWD=defpass", Sent(0));
  EXPECT_EQ(0u, Stat(kStatDefaultSessions));
  ASSERT_EQ(1, CmdDisconnect(c));
  EXPECT_EQ(1u, fake_odbc::count("SQLDisconnect"));
  // Ends the library so that the next Start can set up pools of other sizes; TearDown ends the
  // last one.
  CmdExit();

  // No other pool: a command with its own values is refused.
  ASSERT_EQ(1, Start("1", "1")) << message;
  // The one session belongs to the default pool, 1 - 1 = 0 slots remaining. A pool without slots
  // says "No sessions available", a full one "No more sessions available".
  EXPECT_EQ(0, Connect(&c, "", "DB1", "DEUSER", "secret"));
  EXPECT_EQ("No sessions available", message);
  CmdExit();

  // No pool at all.
  ASSERT_EQ(1, Start("0", "0")) << message;
  // The fake driver keeps its calls across CmdExit, so the count is compared with this earlier
  // value instead of 0.
  const size_t connects = fake_odbc::count("SQLDriverConnect");
  EXPECT_EQ(0, Connect(&c, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("No default sessions available", message);
  EXPECT_EQ(0, Connect(&c, "", "DB1", "DEUSER", "secret"));
  EXPECT_EQ("No sessions available", message);
  EXPECT_EQ(connects, fake_odbc::count("SQLDriverConnect"));
  EXPECT_EQ(0u, Stat(kStatMaxWaitCountOnSession));  // no slot to wait for
}

TEST_F(PoolTest, ValuesAreTrimmedInTheCallersBuffers) {
  ASSERT_EQ(1, Start("2", "1")) << message;
  // Calls CmdConnect directly, because the Connect helper would hide the buffers whose contents
  // are checked afterwards.
  std::vector<UCString> node = U(" host\t"), db = U("  DB1 "), user = U("\nDEUSER "),
                        password = U(" secret ");
  Connection* c = nullptr;
  UCString err[kErr] = {0};
  ASSERT_EQ(1, CmdConnect(&c, nullptr, node.data(), db.data(), user.data(), password.data(),
                          kErr, err))
      << S(err);
  EXPECT_EQ("host", S(node.data()));
  EXPECT_EQ("DB1", S(db.data()));
  EXPECT_EQ("DEUSER", S(user.data()));
  // The password is trimmed like the rest, so blanks at its ends never reach the driver.
  EXPECT_EQ("secret", S(password.data()));
  EXPECT_EQ("DSN=lorva;SERVERNODE=host;SERVERDB=DB1;UID=DEUSER;PWD=secret", Sent(0));
}

TEST_F(PoolTest, FailedConnectsLeaveTheSlotFreeAndShowOneLine) {
  ASSERT_EQ(1, Start("2", "1")) << message;
  // This answer serves one connect; the later one with the right password succeeds again.
  fake_odbc::answer("SQLDriverConnect", SQL_ERROR,
                    fake_odbc::Diagnostic{"28000", -4008, "Unknown user name/password"});
  Connection* c = nullptr;
  EXPECT_EQ(0, Connect(&c, "", "DB1", "DEUSER", "wrong"));
  // The message is the SQLSTATE, two blanks and the driver's text; the native code -4008 does not
  // appear in it.
  EXPECT_EQ("28000  Unknown user name/password", message);
  EXPECT_EQ("Could not initialize connection to database, Could not initialize connection to "
            "database (28000  Unknown user name/password)\n",
            page.take());
  // The failed connect must release its slot. It is the only one in this pool, so otherwise the
  // connect below would be refused.
  EXPECT_EQ(1u, OthSessionPool[0].free);
  EXPECT_EQ(0u, OthSessionPool[0].occupied);
  EXPECT_EQ(0u, Stat(kStatSessions));
  ASSERT_EQ(1, Connect(&c, "", "DB1", "DEUSER", "secret")) << message;

  // A default database missing from the parameter file: the reader's
  // message, and the pools are not asked.
  library_fixture::SetParameters({{"MaxSessions", "2"}});
  // Counts driver calls of every kind, so an unchanged number shows the request failed before
  // reaching the driver.
  size_t before = fake_odbc::calls().size();
  Connection* d = nullptr;
  EXPECT_EQ(0, Connect(&d, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ("Parameter not found (retrieving `serverdb').", message);
  // The prefix stands once here, unlike the line for a failed driver connect above.
  EXPECT_EQ("Could not initialize connection to database (Parameter not found (retrieving "
            "`serverdb').)\n",
            page.take());
  EXPECT_EQ(before, fake_odbc::calls().size());
  EXPECT_EQ(1u, DefSessionPool[0].free);

  // Without an output handle nothing is written, whatever fails.
  UCString err[kErr] = {0};
  // The error buffer is still filled when there is no page to write to.
  EXPECT_EQ(0, CmdConnect(&d, nullptr, nullptr, nullptr, nullptr, nullptr, kErr, err));
  EXPECT_EQ("Parameter not found (retrieving `serverdb').", S(err));
}

TEST_F(PoolTest, GivingBackAConnectionOfNoSlotChangesNothing) {
  ASSERT_EQ(1, Start("2", "1")) << message;
  Connection* c = nullptr;
  ASSERT_EQ(1, Connect(&c, "", "DB1", "DEUSER", "secret")) << message;
  EXPECT_EQ(1, PoolDisconnect(nullptr, kErr, nullptr));
  // A zeroed connection that no pool slot points to, while c keeps the one other slot occupied.
  Connection stranger{};
  EXPECT_EQ(1, PoolDisconnect(&stranger, kErr, nullptr));
  EXPECT_EQ(0u, fake_odbc::count("SQLDisconnect"));
  // The slot of c is still taken, so neither call released a connection that was not its own.
  EXPECT_EQ(0u, OthSessionPool[0].free);
  EXPECT_EQ(1, PoolDisconnectMine(0, nullptr));
  EXPECT_EQ(1, CmdDisconnectMine());
  // No connection reads the same as a connection without an error.
  EXPECT_EQ(0, CmdDbErrNo(nullptr));
}

// The result tells equal (0) from different (1) and gives no order. A NULL value equals an empty
// one, and a value that is merely the beginning of the other, such as "DB" and "DB1", is
// different.
TEST(ConnParmCmpTest, NodeAndDatabaseIgnoreCaseUserAndPasswordDoNot) {
  struct Case {
    const char* a[4];
    const char* b[4];
    int result;
  };
  const Case cases[] = {
      {{"host", "DB1", "U", "p"}, {"host", "DB1", "U", "p"}, 0},
      {{"HOST", "db1", "U", "p"}, {"host", "DB1", "U", "p"}, 0},
      {{"host", "DB1", "u", "p"}, {"host", "DB1", "U", "p"}, 1},
      {{"host", "DB1", "U", "P"}, {"host", "DB1", "U", "p"}, 1},
      {{"host", "DB1", "U", "p"}, {"host2", "DB1", "U", "p"}, 1},
      {{"host", "DB1", "U", "p"}, {"host", "DB", "U", "p"}, 1},
      {{"", "DB1", "U", ""}, {nullptr, "DB1", "U", nullptr}, 0},
      {{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}, 0},
  };
  for (const Case& c : cases) {
    std::vector<UCString> t[8];
    const UCString* p[8] = {};
    for (int i = 0; i < 8; ++i) {
      // Indexes 0 to 3 are the first connection's values and 4 to 7 the second's, so i = 5 reads
      // b[1], the second database. NULL entries are skipped and stay NULL in p.
      const char* s = i < 4 ? c.a[i] : c.b[i - 4];
      if (s == nullptr) continue;
      t[i] = U(s);
      p[i] = t[i].data();
    }
    EXPECT_EQ(c.result, ConnParmCmp(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]))
        << (c.a[0] ? c.a[0] : "NULL") << " " << (c.a[2] ? c.a[2] : "NULL");
  }
}

// Without a second text the separator goes too, leaving "alone" and the line end. With a NULL
// handle nothing is written, so "nowhere" is absent from the output.
TEST(CmdErrorTest, OneLineWithOrWithoutItsSecondText) {
  RecordingOutput out;
  CmdError(out.handle(), "first", "second");
  CmdError(out.handle(), "alone", nullptr);
  CmdError(nullptr, "nowhere", nullptr);
  EXPECT_EQ("first, second\nalone\n", out.take());
}

}  // namespace
