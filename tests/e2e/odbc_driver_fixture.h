// The ODBC driver against the real stand-in kernel through the real SQL
// runtime and runtime environment, over local IPC or TCP: the fixture that
// starts the kernel with its logins, writes the data source "lorva" into
// the profile below a temporary spool root (the kernel's host named for
// TCP), allocates the environment and connection as the gateway does and
// connects with the gateway's connect string, reads SQLError's text of a
// connection or a statement, and reads the kernel's log (the orders, also
// with their kinds) and the IPC objects left behind.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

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

  // The orders of the kernel's log as their texts with single blanks, and
  // "CONNECT" for a CONNECT (its user and password fields vary), each with
  // its return code.
  std::vector<std::string> orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("kernel.log")));
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
      if (line.find(": order ") == std::string::npos) continue;
      const size_t open = line.find('"');
      const size_t close = line.rfind('"');
      const size_t rc = line.rfind(" rc ");
      if (open == std::string::npos || close <= open || rc == std::string::npos) continue;
      std::istringstream words(line.substr(open + 1, close - open - 1));
      std::string word, text;
      while (words >> word) text += (text.empty() ? "" : " ") + word;
      if (text.rfind("CONNECT ", 0) == 0) text = "CONNECT";
      seen.push_back(text + " " + line.substr(rc + 4));
    }
    return seen;
  }
  // The pending diagnostic of a statement as SQLError gives it.
  struct Diagnostic {
    std::string sqlstate;
    SDWORD native = 0;
    std::string text;
  };
  Diagnostic statement_error(HSTMT hstmt) {
    UCHAR sqlstate[6] = {};
    UCHAR message[512] = {};
    Diagnostic d;
    SWORD length = 0;
    EXPECT_EQ(SQL_SUCCESS,
              SQLError(0, 0, hstmt, sqlstate, &d.native, message, sizeof message, &length));
    d.sqlstate = reinterpret_cast<char*>(sqlstate);
    d.text = reinterpret_cast<char*>(message);
    return d;
  }
  // The orders of the kernel's log as orders() gives them, each after its
  // kind: "plain", "parse" or "execute" (the internal forms as theirs).
  std::vector<std::string> typed_orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("kernel.log")));
    std::vector<std::string> kinds;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" type ");
      if (line.find(": order ") == std::string::npos || at == std::string::npos) continue;
      const int type = std::atoi(line.c_str() + at + 6);
      kinds.push_back(type == 0 || type == 23   ? "plain"
                      : type == 1 || type == 27 ? "parse"
                      : type == 2               ? "execute"
                                                : "type " + std::to_string(type));
    }
    std::vector<std::string> seen = orders();
    for (size_t i = 0; i < seen.size() && i < kinds.size(); ++i) {
      seen[i] = kinds[i] + (seen[i][0] == ' ' ? "" : " ") + seen[i];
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
