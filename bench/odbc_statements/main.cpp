// Prepared single-row INSERTs per second through the ODBC driver, as the
// gateway runs them (SQLPrepare once, SQLBindParameter once, SQLExecute per
// row with its two parameters, autocommit off and one commit at the end),
// against the stand-in kernel over one local IPC session; beside them the
// same INSERTs through the SQL runtime's call interface alone (parsed once,
// executed per row), and the ratio: what the driver's work per execution
// costs over the runtime's. The orders per INSERT are counted in the
// kernel's log. Not a test: it prints its figures and checks only that
// every call succeeded.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_driver.h"
#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"
#include "client/odbc/include/odbc.h"

namespace {

constexpr int kRows = 20000;

struct Rate {
  double inserts = -1;
  double orders = 0;
};

UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

bool ok(RETCODE rc, HSTMT hstmt, HDBC hdbc, const char* what) {
  return bench::driver_ok(rc, what, hdbc, hstmt);
}

Rate driver_rate(const std::string& log) {
  Rate r;
  HENV henv = 0;
  HDBC hdbc = 0;
  HSTMT hstmt = 0;
  if (SQLAllocEnv(&henv) != SQL_SUCCESS || SQLAllocConnect(henv, &hdbc) != SQL_SUCCESS) return r;
  UCHAR out[255];
  SWORD out_length = 0;
  const char connect[] = "DSN=lorva;SERVERNODE=;SERVERDB=;UID=BENCH;PWD=BENCH";
  // The table of the call interface's run, under another name.
  const char create[] = "CREATE TABLE ODBCBENCH (ID INTEGER PRIMARY KEY, NAME CHAR(20))";
  bool good = ok(SQLDriverConnect(hdbc, nullptr, text(connect), SQL_NTS, out, sizeof out,
                                  &out_length, SQL_DRIVER_NOPROMPT),
                 0, hdbc, "connect") &&
              ok(SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), 0, hdbc,
                 "autocommit") &&
              ok(SQLAllocStmt(hdbc, &hstmt), 0, hdbc, "statement") &&
              ok(SQLExecDirect(hstmt, text(create), SQL_NTS), hstmt, 0, "create") &&
              ok(SQLTransact(henv, hdbc, SQL_COMMIT), 0, hdbc, "commit");
  SDWORD id = 0;
  char name[21] = {};
  SDWORD zero = 0, nts = SQL_NTS;
  good = good &&
         ok(SQLPrepare(hstmt, text("INSERT INTO ODBCBENCH VALUES (?, ?)"), SQL_NTS), hstmt, 0,
            "prepare") &&
         ok(SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_INTEGER, 0, 0, &id, 0,
                             &zero),
            hstmt, 0, "bind 1") &&
         ok(SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0, name, 0,
                             &nts),
            hstmt, 0, "bind 2");
  if (good) {
    const size_t before = bench::orders_logged(log);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; good && i < kRows; ++i) {
      id = i;
      snprintf(name, sizeof name, "row %d", i);
      good = ok(SQLExecute(hstmt), hstmt, 0, "execute");
    }
    good = good && ok(SQLTransact(henv, hdbc, SQL_COMMIT), 0, hdbc, "commit");
    if (good) {
      r.inserts = kRows / bench::seconds_since(start);
      r.orders = static_cast<double>(bench::orders_logged(log) - before - 1) / kRows;
    }
  }
  if (hstmt != 0) SQLFreeStmt(hstmt, SQL_DROP);
  SQLDisconnect(hdbc);
  SQLFreeConnect(hdbc);
  SQLFreeEnv(henv);
  return r;
}

Rate runtime_rate(const std::string& log) {
  Rate r;
  bench::Runtime rt;
  if (!rt.ok() || !rt.connect()) return r;
  r.inserts = bench::prepared_inserts(rt, "RUNTIMEBENCH", kRows, log, &r.orders);
  if (r.inserts < 0) return r;
  rt.release();
  return r;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-odbc-statements");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string logins = bench::runtime_environment(root);
  unsetenv("APITRACE");
  unsetenv("DBSOCKETS");
  const std::string log = root + "/kernel.log";
  int rc = 0;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  bench::write_data_source(root, "BENCH");
  if (kernel < 0) {
    fprintf(stderr, "bench-odbc-statements: the stand-in kernel did not start\n");
    rc = 1;
  } else {
    // The driver first: freeing its environment finishes the runtime, and
    // the call interface's first contact starts it again.
    const Rate d = driver_rate(log);
    const Rate c = runtime_rate(log);
    bench::stop_kernel(kernel);
    if (d.inserts < 0 || c.inserts < 0) {
      rc = 1;
    } else {
      printf("%-62s %10.0f rows/s\n", "ODBC driver over local IPC, prepared INSERT (SQLExecute)",
             d.inserts);
      printf("%-62s %10.0f rows/s\n", "call interface alone over local IPC, prepared INSERT",
             c.inserts);
      printf("%-62s %10.2f\n", "ratio, call interface : ODBC driver", c.inserts / d.inserts);
      printf("%-62s %10.1f\n", "orders per INSERT through the driver (kernel log)", d.orders);
      printf("%-62s %10.1f\n", "orders per INSERT through the call interface", c.orders);
    }
  }
  bench::remove_tree(root);
  return rc;
}
