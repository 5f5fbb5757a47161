// The ODBC driver's connection against the real stand-in kernel through
// the real SQL runtime, over local IPC and over TCP: the gateway's way in
// and out (SQLAllocEnv, SQLAllocConnect, SQLDriverConnect with its connect
// string, autocommit off, a commit and a rollback, SQLDisconnect and the
// frees) with exactly its orders in the kernel's log; names of 18
// characters; a refused login and a stopped kernel with SQLError's text; a
// COMMIT WORK that the kernel answers with the time-out, the reconnect
// behind it and the next call on the new session; no IPC object left
// behind; and an API trace without the password or its scrambled form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/rte/session.h"
#include "client/runtime/password.h"
#include "testing/test_support.h"
#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::text;
using odbc_e2e::Transport;

class OdbcConnectE2e : public odbc_e2e::DriverKernel {};

INSTANTIATE_TEST_SUITE_P(Transports, OdbcConnectE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

TEST_P(OdbcConnectE2e, TheGatewaysConnectionSendsExactlyItsOrders) {
  start_kernel();
  open();
  ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_ROLLBACK)) << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
  close();
  EXPECT_EQ((std::vector<std::string>{"CONNECT 0", "SET FORMAT ANSI 0", "COMMIT WORK 0",
                                      "ROLLBACK WORK 0", "ROLLBACK WORK 0",
                                      "COMMIT WORK RELEASE 0"}),
            orders());
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, TheRuntimeFinishedWithTheLastEnvironmentStartsAgainWithTheNext) {
  // Each free of the last environment finishes the runtime environment;
  // the next environment's first contact starts it again. More rounds than
  // the runtime environment has sessions: each round's connect must find
  // the session table ready, not full of the rounds before it.
  start_kernel();
  constexpr int rounds = sql03_max_sessions + 2;
  std::vector<std::string> expected;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    open();
    ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("DEUSER", "SECRET"))) << error_text();
    EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
    close();
    expected.insert(expected.end(), {"CONNECT 0", "SET FORMAT ANSI 0", "COMMIT WORK 0",
                                     "COMMIT WORK RELEASE 0"});
    EXPECT_EQ(expected, orders());
    expect_no_ipc_left();
  }
  // Also after a connect that failed: the next environment connects.
  open();
  EXPECT_EQ(SQL_ERROR, driver_connect(gateway_string("DEUSER", "WRONG")));
  close();
  open();
  EXPECT_EQ(SQL_SUCCESS, driver_connect(gateway_string("DEUSER", "SECRET"))) << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
  close();
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, NamesOfEighteenCharacters) {
  const std::string user(18, 'U');
  const std::string password = "PASSWORDOF18CHARSX";
  ASSERT_EQ(18u, password.size());
  start_kernel({}, user + " " + password + "\n");
  open();
  ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string(user, password))) << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  // The same through SQLConnect, the user in lower case.
  const std::string lower(18, 'u');
  ASSERT_EQ(SQL_SUCCESS, SQLConnect(hdbc, text("lorva"), SQL_NTS, text(lower), SQL_NTS,
                                    text(password), SQL_NTS))
      << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  close();
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, AWrongPasswordEndsInTheKernelsMessage) {
  start_kernel();
  open();
  EXPECT_EQ(SQL_ERROR, driver_connect(gateway_string("deuser", "wrong")));
  SDWORD native = 0;
  std::string state;
  const std::string message = error_text(&native, &state);
  EXPECT_EQ("28000", state);
  EXPECT_EQ(-4008, native);
  EXPECT_EQ(0u, message.find("[NORDAXIS][ZUREZIZ A][CORVAN]")) << message;
  EXPECT_NE(std::string::npos, message.find(";-4008 ")) << message;
  // The connection is not connected, and a transaction call on it fails in
  // the runtime, not on another session.
  EXPECT_EQ(SQL_ERROR, SQLTransact(0, hdbc, SQL_COMMIT));
  EXPECT_EQ(SQL_ERROR, SQLDisconnect(hdbc));
  close();
  for (const std::string& order : orders()) {
    EXPECT_EQ(0u, order.find("CONNECT")) << "nothing but the refused connect: " << order;
  }
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, AStoppedKernelEndsInTheRuntimesMessage) {
  start_kernel();
  kernel.stop();
  open();
  EXPECT_EQ(SQL_ERROR, driver_connect(gateway_string("deuser", "secret")));
  SDWORD native = 0;
  std::string state;
  const std::string message = error_text(&native, &state);
  EXPECT_EQ("08001", state) << message;
  EXPECT_NE(0, native);
  EXPECT_EQ(0u, message.find("[NORDAXIS][ZUREZIZ A][CORVAN]")) << message;
  EXPECT_GT(message.size(), std::strlen("[NORDAXIS][ZUREZIZ A][CORVAN]")) << message;
  close();
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, ACommitThatMeetsTheTimeOutFailsAndTheNextCallWorksOnTheNewSession) {
  // Orders are counted from the CONNECT: the COMMIT WORK is the third.
  start_kernel({"--fault-order", "3", "--fault-code", "700"});
  open();
  ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(SQL_ERROR, SQLTransact(henv, hdbc, SQL_COMMIT));
  SDWORD native = 0;
  std::string state;
  const std::string message = error_text(&native, &state);
  EXPECT_EQ("S1T00", state) << message;
  EXPECT_EQ(700, native);
  EXPECT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text();
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
  close();
  EXPECT_EQ((std::vector<std::string>{"CONNECT 0", "SET FORMAT ANSI 0", "COMMIT WORK 700",
                                      "CONNECT 0", "SET FORMAT ANSI 0", "COMMIT WORK 0",
                                      "ROLLBACK WORK 0", "COMMIT WORK RELEASE 0"}),
            orders());
  expect_no_ipc_left();
}

TEST_P(OdbcConnectE2e, TheApiTraceHoldsNeitherThePasswordNorItsScrambledForm) {
  start_kernel();
  const std::string trace = dir.file("api.trace");
  trace_env.set(trace);
  open();
  ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
  // SQLConnect on the connected connection: refused, its password traced
  // as "?" all the same.
  EXPECT_EQ(SQL_ERROR, SQLConnect(hdbc, text("lorva"), SQL_NTS, text("deuser"), SQL_NTS,
                                  text("secret"), SQL_NTS));
  EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
  close();
  trace_env.set(nullptr);
  const std::string t = lorva_test::read_file(trace);
  ASSERT_NE(std::string::npos, t.find("SQLDriverConnect")) << "the trace was on";
  ASSERT_NE(std::string::npos, t.find("szConnStrIn=?"));
  EXPECT_EQ(std::string::npos, t.find("SECRET"));
  EXPECT_EQ(std::string::npos, t.find("secret"));
  char clear[18];
  std::memset(clear, ' ', sizeof clear);
  std::memcpy(clear, "SECRET", 6);
  unsigned char scrambled[24];
  p03encrypt(clear, scrambled);
  EXPECT_EQ(std::string::npos, t.find(std::string(reinterpret_cast<char*>(scrambled), 24)));
  EXPECT_EQ(std::string::npos, t.find(std::string(reinterpret_cast<char*>(scrambled), 8)));
}

}  // namespace
