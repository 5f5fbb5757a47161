// The SQL runtime's call interface against the real stand-in kernel as a
// child process, over local IPC or TCP: the fixture that starts the kernel
// with a login, sets up the driver's communication area and connects, the
// calls as the driver makes them, and the orders the kernel logged.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace call_e2e {

using lorva_test::KernelProcess;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;

// Runs each test against a kernel process of its own, with data, logins, log and spool in a
// temporary directory. The parameter picks the transport: for TCP the kernel's port goes into the
// environment before the communication area is opened. SetUp leaves the runtime ready but not
// connected, so a test calls connect first and then direct, or parse and execute, all through the
// shared ca. What reached the kernel is read back from its log.
enum class Transport { local, tcp };

inline std::string name_of(const ::testing::TestParamInfo<Transport>& info) {
  return info.param == Transport::local ? "LocalIpc" : "Tcp";
}

// Cuts the trailing blanks of a fixed-width field. If all n are blank, npos + 1 wraps to 0 and the
// result is empty.
inline std::string field(const char* f, size_t n) {
  std::string s(f, n);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class CallInterfaceKernel : public ::testing::TestWithParam<Transport> {
 protected:
  // Declared first because the variables below are built from its path; members are destroyed in
  // reverse, so the directory goes after them.
  TempDir dir;
  ScopedEnv spool_env{"DBSPOOL", dir.path() + "/spool/"};
  ScopedEnv root_env{"DBROOT", dir.path()};
  ScopedEnv diag_env{"SQLADIAG", dir.path() + "/appldiag"};
  ScopedEnv home_env{"HOME", dir.path()};
  ScopedEnv options_env{"SQLOPT", nullptr};
  ScopedEnv port_env{"DBPORT", nullptr};
  ScopedEnv sockets_env{"DBSOCKETS", nullptr};
  KernelProcess kernel;
  sqlcatype* ca = nullptr;
  std::vector<void*> sqldas;
  const runtime_calls* rt = current_runtime_calls();

  void SetUp() override { start_kernel({}); }
  void TearDown() override {
    if (ca != nullptr) {
      // Needs the areas that ca points to, so it comes before the free; the kernel is stopped
      // last, when the client side has closed.
      if (ca->areas.packet != nullptr) rt->p10finish(ca);
      std::free(ca);
    }
    for (void* d : sqldas) std::free(d);
    finish_runtime();
    kernel.stop();
  }
  // The sessions of the runtime environment closed and its table fresh
  // for the next test, whose kernel has a port of its own.
  void finish_runtime() {
    sql03_finish();
    sql03_reset_for_tests();
    sql03_init();
    sql42_forget_serv_port();
  }

  void start_kernel(const std::vector<std::string>& extra) {
    dir.write("logins", "DEUSER SECRET\n");
    chmod(dir.file("logins").c_str(), 0600);
    // Port 0 lets the system choose a free port, and the kernel writes its number to the port
    // file. The database name has to stay last, so extra options go in before it.
    std::vector<std::string> args = {
        "--data",        dir.file("data"), "--logins", dir.file("logins"), "--log",
        dir.file("log"), "--tcp-port",     "0",        "--tcp-port-file",  dir.file("port")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("LORVADB");
    ASSERT_TRUE(kernel.start(dir.path() + "/spool/", args));
    if (GetParam() == Transport::tcp) {
      // The trailing newline is cut so that DBPORT holds the number alone.
      std::string port = lorva_test::read_file(dir.file("port"));
      while (!port.empty() && port.back() == '\n') port.pop_back();
      port_env.set(port);
      sockets_env.set("1");
    }
    open_environment();
  }
  // The driver's environment: the areas, the call interface's language,
  // the first contact (which reads SQLOPT).
  void open_environment() {
    ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    ASSERT_EQ(1, ok);
    ca->sqlcaxa.xa_language = language_call;
    p01xcheck(ca, &ca->sqlcaxa);
    ASSERT_EQ(0, ca->sqlcode) << message();
    // Only a 0 is replaced; a value set by the first contact stays.
    if (ca->sqlword188 == 0) ca->sqlword188 = 1;
  }

  sqldatype* sqlda(int32_t sqlmax) {
    void* d = std::malloc(sqlda_size(sqlmax));
    sqlda_init(static_cast<sqldatype*>(d), sqlmax);
    sqldas.push_back(d);
    return static_cast<sqldatype*>(d);
  }
  std::string message() const {
    std::string m(ca->sqlerrmc, static_cast<size_t>(ca->sqlerrml));
    return m.substr(0, m.find_last_not_of(' ') + 1);
  }
  // A failed assertion leaves this helper but not the calling test, which goes on unless it checks
  // for the failure.
  void connect(int16_t dbno = 1) {
    char node[64] = {};
    char db[18] = {};
    char user[18] = {};
    // For local IPC the node stays all zeros.
    if (GetParam() == Transport::tcp) std::memcpy(node, "localhost", 9);
    std::memcpy(db, "LORVADB", 7);
    std::memcpy(user, "DEUSER", 6);
    const char statement[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
    // The mode is 0 while connecting and becomes CORVAN only after success.
    ca->velnomode = 0;
    rt->p10connect(ca, dbno, node, db, sizeof statement - 1, statement, user, "SECRET");
    ASSERT_EQ(0, ca->sqlcode) << message() << "\n"
                              << lorva_test::read_file(dir.path() + "/appldiag");
    ca->velnomode = sqlmode_corvan;
  }
  // With rows left at -1 the row count is not checked. The length is passed as int16_t, so a
  // statement must stay within 32767 characters.
  void direct(const std::string& statement, int32_t rows = -1) {
    rt->sqclstm(ca, 1, static_cast<int16_t>(statement.size()), statement.c_str());
    EXPECT_EQ(0, ca->sqlcode) << statement << ": " << message();
    if (rows >= 0) {
      EXPECT_EQ(rows, ca->sqlerrd[2]) << statement;
    }
  }
  void parse(const std::string& statement, sqldatype* d, unsigned char* parsid) {
    rt->sqclprs(ca, 1, static_cast<int16_t>(statement.size()), statement.c_str(), d, parsid);
    ASSERT_EQ(0, ca->sqlcode) << statement << ": " << message();
  }
  // Leaves sqlcode unchecked, so a test can expect an error.
  void execute(const std::string& statement, sqldatype* d, unsigned char* parsid) {
    rt->sqclexe(ca, 1, static_cast<int16_t>(statement.size()), statement.c_str(), d, parsid);
  }
  // The orders in the kernel's log, as "type text rc" ("0 COMMIT WORK 0").
  std::vector<std::string> orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("log")));
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" type ");
      if (line.find(": order ") == std::string::npos || at == std::string::npos) continue;
      const size_t open = line.find('"', at);
      // Searched from the end, so quotes inside the statement stay part of its text.
      const size_t close = line.rfind('"');
      if (open == std::string::npos || close <= open) continue;
      std::string text = line.substr(open + 1, close - open - 1);
      // In ' type 0 "COMMIT WORK" rc 0' the type starts 6 after at, and its length is 8 - 0 - 7 =
      // 1. The code starts 5 after the closing quote, behind ' rc '. Texts are cut to 24
      // characters, so expected orders must be too.
      seen.push_back(line.substr(at + 6, open - at - 7) + " " + text.substr(0, 24) + " " +
                     line.substr(close + 5));
    }
    return seen;
  }
  // The orders since the first `skip` ones.
  std::vector<std::string> orders_after(size_t skip) const {
    std::vector<std::string> all = orders();
    // A skip beyond the end gives an empty list, not an iterator past it.
    return std::vector<std::string>(
        all.begin() + static_cast<ptrdiff_t>(std::min(skip, all.size())), all.end());
  }
};

}  // namespace call_e2e
