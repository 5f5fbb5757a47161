// The ODBC driver against the real stand-in kernel through the real SQL
// runtime and runtime environment, over local IPC or TCP: the fixture that
// starts the kernel with its logins, writes the data source "lorva" into
// the profile below a temporary spool root (the kernel's host named for
// TCP), allocates the environment and connection as the gateway does and
// connects with the gateway's connect string (autocommit off, one
// statement), reads SQLError's text of a connection or a statement, the
// rows of the kernel's SQLite file, the kernel's log (the orders, also with
// their message types) and the IPC objects left behind. The tests that
// read SQLite's file link SQLite (tests/e2e/CMakeLists.txt).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace odbc_e2e {

using lorva_test::KernelProcess;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;

enum class Transport { local, tcp };

inline UCHAR* text(const std::string& s) {
  return reinterpret_cast<UCHAR*>(const_cast<char*>(s.c_str()));
}

class DriverKernel : public ::testing::TestWithParam<Transport> {
 protected:
  TempDir dir;
  std::string spool = dir.path() + "/spool/";
  ScopedEnv spool_env{"DBSPOOL", spool};
  ScopedEnv root_env{"DBROOT", dir.path()};
  ScopedEnv home_env{"HOME", dir.path()};
  ScopedEnv options_env{"SQLOPT", nullptr};
  ScopedEnv serverdb_env{"SERVERDB", nullptr};
  ScopedEnv dbname_env{"DBNAME", nullptr};
  ScopedEnv port_env{"DBPORT", nullptr};
  ScopedEnv sockets_env{"DBSOCKETS", nullptr};
  ScopedEnv trace_env{"APITRACE", nullptr};
  ScopedEnv trace_level_env{"APITRLVL", nullptr};
  KernelProcess kernel;
  HENV henv = 0;
  HDBC hdbc = 0;

  bool tcp() const { return GetParam() == Transport::tcp; }

  void SetUp() override { lorva_test::use_diag_file(); }
  void TearDown() override {
    if (kernel.running()) kernel.stop();
  }

  // `profile_keys`: more lines for the data source's section.
  void start_kernel(const std::vector<std::string>& extra = {},
                    const std::string& logins = "DEUSER SECRET\n",
                    const std::string& profile_keys = {}) {
    dir.write("logins", logins);
    chmod(dir.file("logins").c_str(), 0600);
    std::vector<std::string> args = {"--data", dir.file("data"), "--logins", dir.file("logins"),
                                     "--log", dir.file("kernel.log")};
    if (tcp()) args.insert(args.end(), {"--tcp-port", "0", "--tcp-port-file", dir.file("port")});
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("LORVADB");
    ASSERT_TRUE(kernel.start(spool, args));
    // The data source of the gateway: the server from the profile, the
    // kernel's host named for TCP.
    mkdir((spool + "config").c_str(), 0700);
    std::string profile = "[lorva]\nServerDB = LORVADB\n";
    if (tcp()) {
      profile += "ServerNode = localhost\n";
      std::string port = lorva_test::read_file(dir.file("port"));
      while (!port.empty() && port.back() == '\n') port.pop_back();
      port_env.set(port);
      sockets_env.set("1");
      sql42_forget_serv_port();  // each kernel has a port of its own
    }
    dir.write("spool/config/odbc.ini", profile + profile_keys);
  }

  // The gateway's connect string, with the node and database it leaves to
  // the profile.
  static std::string gateway_string(const std::string& user, const std::string& password) {
    return "DSN=lorva;SERVERNODE=;SERVERDB=;UID=" + user + ";PWD=" + password;
  }
  RETCODE driver_connect(const std::string& connect_string) {
    UCHAR out[255];
    SWORD length = 0;
    return SQLDriverConnect(hdbc, nullptr, text(connect_string), SQL_NTS, out, sizeof out,
                            &length, SQL_DRIVER_NOPROMPT);
  }
  void open() {
    ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&henv));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(henv, &hdbc));
  }
  void close() {
    EXPECT_EQ(SQL_SUCCESS, SQLFreeConnect(hdbc));
    EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
  }
  std::string error_text(SDWORD* native = nullptr, std::string* state = nullptr) {
    UCHAR sqlstate[6] = {};
    UCHAR message[512] = {};
    SDWORD code = 0;
    SWORD length = 0;
    EXPECT_EQ(SQL_SUCCESS,
              SQLError(0, hdbc, 0, sqlstate, &code, message, sizeof message, &length));
    if (native != nullptr) *native = code;
    if (state != nullptr) *state = reinterpret_cast<char*>(sqlstate);
    return reinterpret_cast<char*>(message);
  }

  // The orders of the kernel's log (lorva_test::kernel_orders).
  std::vector<std::string> orders() const {
    return lorva_test::kernel_orders(dir.file("kernel.log"));
  }
  // The statement of the gateway's connection.
  HSTMT hstmt = 0;

  void connect_as_the_gateway() {
    open();
    ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));
  }
  void disconnect() {
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
    close();
    EXPECT_EQ(1, apdchkm()) << "the driver left blocks in its handle table";
  }
  RETCODE direct(const std::string& statement) {
    return SQLExecDirect(hstmt, text(statement), SQL_NTS);
  }
  RETCODE commit() { return SQLTransact(henv, hdbc, SQL_COMMIT); }

  // SQLError on the statement, whole.
  struct Error {
    RETCODE rc = 0;
    std::string state;
    SDWORD native = 0;
    std::string text;
  };
  Error stmt_error(HSTMT h) {
    Error e;
    UCHAR state[6] = {};
    UCHAR message[512] = {};
    SWORD length = 0;
    e.rc = SQLError(0, 0, h, state, &e.native, message, sizeof message, &length);
    e.state = reinterpret_cast<char*>(state);
    e.text = reinterpret_cast<char*>(message);
    return e;
  }
  std::string why(HSTMT h) {
    const Error e = stmt_error(h);
    return e.state + " " + std::to_string(e.native) + " " + e.text;
  }

  // The rows SQLite holds for a query, each column as text ("NULL" for
  // NULL), trailing blanks removed.
  std::vector<std::vector<std::string>> sqlite_rows(const std::string& query) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(dir.file("data/LORVADB.db").c_str(), &db,
                                         SQLITE_OPEN_READONLY, nullptr));
    // The kernel's last session to close may be checkpointing the file.
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, query.c_str(), -1, &st, nullptr))
        << sqlite3_errmsg(db);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const unsigned char* v = sqlite3_column_text(st, i);
        std::string s = v != nullptr ? reinterpret_cast<const char*>(v) : "NULL";
        while (!s.empty() && s.back() == ' ') s.pop_back();
        row.push_back(s);
      }
      rows.push_back(row);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
  }

  // The orders of the kernel's log with their message types and return
  // codes: "27 MFETCH ... 0", "2 0" for an execute, "23 CONNECT 0" (its
  // user and password fields vary).
  std::vector<std::string> typed_orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("kernel.log")));
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" type ");
      if (line.find(": order ") == std::string::npos || at == std::string::npos) continue;
      const size_t open = line.find('"', at);
      const size_t close = line.rfind('"');
      const size_t rc = line.rfind(" rc ");
      if (open == std::string::npos || close <= open || rc == std::string::npos) continue;
      std::istringstream words(line.substr(open + 1, close - open - 1));
      std::string word, t;
      while (words >> word) t += (t.empty() ? "" : " ") + word;
      if (t.rfind("CONNECT ", 0) == 0) t = "CONNECT";
      seen.push_back(line.substr(at + 6, open - at - 7) + (t.empty() ? "" : " " + t) + " " +
                     line.substr(rc + 4));
    }
    return seen;
  }
  void expect_no_ipc_left() {
    EXPECT_TRUE(lorva_test::leftovers("sem").empty());
    EXPECT_TRUE(lorva_test::leftovers("shm").empty());
    EXPECT_TRUE(lorva_test::leftovers("msg").empty());
  }
};

inline std::string name_of(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::local ? "LocalIpc" : "Tcp";
}

}  // namespace odbc_e2e
