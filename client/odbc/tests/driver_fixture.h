// Helpers of the driver's tests of handles, records and diagnostics: the
// process environment that the runtime's first contact reads (all of it
// below a temporary directory), the scripted runtime in the place of the
// real one, a counting allocator under the handle table that can fail a
// chosen allocation, and short ways to a connected connection and a
// statement.
//
// Handle table, counts and trace are process-wide: every test leaves the
// table empty behind it, which the fixture checks.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "client/odbc/diagnostics.h"
#include "client/odbc/driver_records.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "testing/rte_support.h"
#include "testing/scripted_runtime.h"
#include "testing/test_support.h"

namespace driver_test {

// The variables the runtime environment and the driver read at the first
// contact, pointed below one temporary directory; the trace off.
class ProcessEnvironment {
 public:
  ProcessEnvironment() { lorva_test::use_diag_file(); }
  const lorva_test::TempDir& dir() const { return dir_; }

 private:
  lorva_test::TempDir dir_;
  lorva_test::ScopedEnv dbroot_{"DBROOT", dir_.path()};
  lorva_test::ScopedEnv home_{"HOME", dir_.path()};
  lorva_test::ScopedEnv spool_{"DBSPOOL", dir_.path()};
  lorva_test::ScopedEnv sqlopt_{"SQLOPT", nullptr};
  lorva_test::ScopedEnv serverdb_{"SERVERDB", nullptr};
  lorva_test::ScopedEnv dbname_{"DBNAME", nullptr};
  lorva_test::ScopedEnv apitrace_{"APITRACE", nullptr};
  lorva_test::ScopedEnv apitrlvl_{"APITRLVL", nullptr};
};

// The allocator under the handle table: counts the blocks alive and fails
// the n-th allocation from now (fail_at(0): none).
struct CountingAllocator {
  static inline int live = 0;
  static inline int made = 0;
  static inline int fail_on = 0;

  static void* allocate(size_t size) {
    if (fail_on != 0 && ++made == fail_on) return nullptr;
    void* p = std::malloc(size);
    if (p != nullptr) ++live;
    return p;
  }
  static void release(void* p) {
    if (p != nullptr) --live;
    std::free(p);
  }
  static void fail_at(int n) {
    made = 0;
    fail_on = n;
  }
};
inline constexpr apd_allocator counting_allocator = {CountingAllocator::allocate,
                                                     CountingAllocator::release};

// The API functions on the scripted runtime with the counting allocator.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingAllocator::live = 0;
    CountingAllocator::fail_at(0);
    apd_set_allocator(&counting_allocator);
  }
  void TearDown() override {
    EXPECT_EQ(1, apdchkm()) << "the test left blocks in the handle table";
    EXPECT_EQ(0, CountingAllocator::live);
    EXPECT_EQ(0, cross_check);
    apd_set_allocator(nullptr);
  }

  HENV alloc_env() {
    HENV henv = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocEnv(&henv));
    return henv;
  }
  HDBC alloc_connect(HENV henv) {
    HDBC hdbc = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocConnect(henv, &hdbc));
    return hdbc;
  }
  // A connection marked connected, on session `dbno`, without a connect:
  // the connect itself belongs to other tests.
  HDBC connected(HENV henv, int16_t dbno = 1) {
    HDBC hdbc = alloc_connect(henv);
    dbc_block* dbc = dbc_of(hdbc);
    dbc->state = dbc_connected;
    dbc->dbno = dbno;
    return hdbc;
  }
  HSTMT alloc_stmt(HDBC hdbc) {
    HSTMT hstmt = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));
    return hstmt;
  }
  // Frees the statements and the connection (marked not connected first)
  // and the environment.
  void tear_down(HENV henv) {
    while (env_block* env = env_of(henv)) {
      if (env->child_hdbc == 0) break;
      const HDBC hdbc = env->child_hdbc;
      while (dbc_block* dbc = dbc_of(hdbc)) {
        if (dbc->child_hstmt == 0) break;
        ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(dbc->child_hstmt, SQL_DROP));
      }
      dbc_of(hdbc)->state = dbc_allocated;
      ASSERT_EQ(SQL_SUCCESS, SQLFreeConnect(hdbc));
    }
    ASSERT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
  }

  // What SQLError returns for the handles, whole.
  struct Error {
    RETCODE rc = 0;
    std::string sqlstate;
    SDWORD native = 0;
    std::string text;
    SWORD length = 0;
  };
  Error error(HENV henv, HDBC hdbc, HSTMT hstmt) {
    Error e;
    UCHAR state[6] = {};
    UCHAR text[512] = {};
    e.rc = SQLError(henv, hdbc, hstmt, state, &e.native, text, sizeof text, &e.length);
    e.sqlstate = reinterpret_cast<char*>(state);
    e.text = reinterpret_cast<char*>(text);
    return e;
  }
  std::string sqlstate(HENV henv, HDBC hdbc, HSTMT hstmt) {
    return error(henv, hdbc, hstmt).sqlstate;
  }

  ProcessEnvironment environment;
  scripted_runtime::Installed runtime;
};

// An environment with a connected connection (session 1) and one statement
// on it, torn down after the test. The statement has the first cursor name
// of the process, SQL_CURSOR_0001.
class StatementTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    henv = alloc_env();
    hdbc = connected(henv);
    unique_number = 0;
    hstmt = alloc_stmt(hdbc);
  }
  void TearDown() override {
    tear_down(henv);
    DriverTest::TearDown();
  }
  HENV henv = 0;
  HDBC hdbc = 0;
  HSTMT hstmt = 0;
};

// An environment whose profile (config/odbc.ini below the temporary spool
// root) gives the data source "lorva" the server database LORVADB on the
// node "kernelhost", with connects through SQLConnect on the scripted
// runtime. Whatever a test leaves connected is disconnected, and every
// connection and the environment are freed.
class ConnectionTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    mkdir(environment.dir().file("config").c_str(), 0700);
    write_profile("[lorva]\nServerDB = LORVADB\nServerNode = kernelhost\n");
    henv = alloc_env();
  }
  void TearDown() override {
    while (env_block* env = env_of(henv)) {
      const HDBC h = env->child_hdbc;
      if (h == 0) break;
      if (dbc_of(h)->state == dbc_connected) {
        dbc_of(h)->autocommit = 1;
        EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(h));
      }
      EXPECT_EQ(SQL_SUCCESS, SQLFreeConnect(h));
    }
    EXPECT_EQ(SQL_SUCCESS, SQLFreeEnv(henv));
    DriverTest::TearDown();
  }
  void write_profile(const std::string& text) {
    environment.dir().write("config/odbc.ini", text);
  }
  static UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }
  RETCODE connect(HDBC hdbc, const char* user = "deuser", const char* password = "secret",
                  const char* dsn = "lorva") {
    return SQLConnect(hdbc, text(dsn), SQL_NTS, text(user), SQL_NTS, text(password), SQL_NTS);
  }
  HDBC connected() {
    const HDBC hdbc = alloc_connect(henv);
    EXPECT_EQ(SQL_SUCCESS, connect(hdbc));
    return hdbc;
  }
  HENV henv = 0;
};

// The same in a child process, where the trace may be on: the handles and
// SQL_SUCCESS, or the first code that was not.
inline RETCODE open_statement(HENV* henv, HDBC* hdbc, HSTMT* hstmt) {
  RETCODE rc = SQLAllocEnv(henv);
  if (rc == SQL_SUCCESS) rc = SQLAllocConnect(*henv, hdbc);
  if (rc != SQL_SUCCESS) return rc;
  dbc_of(*hdbc)->state = dbc_connected;
  dbc_of(*hdbc)->dbno = 1;
  return SQLAllocStmt(*hdbc, hstmt);
}

// Drops the statement and frees connection and environment.
inline RETCODE close_statement(HENV henv, HDBC hdbc, HSTMT hstmt) {
  RETCODE rc = SQLFreeStmt(hstmt, SQL_DROP);
  dbc_of(hdbc)->state = dbc_allocated;
  if (rc == SQL_SUCCESS) rc = SQLFreeConnect(hdbc);
  if (rc == SQL_SUCCESS) rc = SQLFreeEnv(henv);
  return rc;
}

}  // namespace driver_test
