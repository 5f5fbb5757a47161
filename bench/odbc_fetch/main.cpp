// Rows per second of one query of 100000 rows and 5 columns fetched with
// SQLFetch into columns bound as SQL_C_CHAR, through the ODBC driver over
// the SQL runtime against the stand-in kernel over one local IPC session,
// beside the same rows fetched through the runtime's call interface alone
// (host variables of the column types). The ratio is the driver's speed
// over the call interface's (aim: two thirds or more); the orders of the
// open and of every fetch of the result come from the kernel's log, per
// 1000 rows. Each side runs in a process and a session of its own; their
// runs take turns, so that both meet the same load of the machine, and the
// best run of each counts. Not a test: it prints its figures and checks
// only that every call succeeded and every row came in its place.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_driver.h"
#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"
#include "bench/five_column_table.h"
#include "client/odbc/include/odbc.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 5;
constexpr int kColumns = 5;

bool ok(RETCODE rc, const char* what, HDBC hdbc = 0, HSTMT hstmt = 0) {
  return bench::driver_ok(rc, what, hdbc, hstmt);
}

// The table's rows through the driver, run after run.
class DriverFetch {
 public:
  // Connects as the gateway does, executes the query and binds its
  // columns as SQL_C_CHAR.
  bool start(int rows) {
    rows_ = rows;
    char connect[] = "DSN=lorva;UID=BENCH;PWD=BENCH";
    UCHAR out[256];
    SWORD out_length = 0;
    char query[sizeof bench::five_column_query];
    std::memcpy(query, bench::five_column_query, sizeof query);
    if (!ok(SQLAllocEnv(&henv_), "SQLAllocEnv") ||
        !ok(SQLAllocConnect(henv_, &hdbc_), "SQLAllocConnect") ||
        !ok(SQLDriverConnect(hdbc_, nullptr, reinterpret_cast<UCHAR*>(connect), SQL_NTS, out,
                             sizeof out, &out_length, SQL_DRIVER_NOPROMPT),
            "SQLDriverConnect", hdbc_) ||
        !ok(SQLAllocStmt(hdbc_, &hstmt_), "SQLAllocStmt", hdbc_) ||
        !ok(SQLExecDirect(hstmt_, reinterpret_cast<UCHAR*>(query), SQL_NTS), "SQLExecDirect",
            hdbc_, hstmt_)) {
      return false;
    }
    for (UWORD c = 0; c < kColumns; ++c) {
      if (!ok(SQLBindCol(hstmt_, static_cast<UWORD>(c + 1), SQL_C_CHAR, values_[c],
                         sizeof values_[c], &lengths_[c]),
              "SQLBindCol", hdbc_, hstmt_)) {
        return false;
      }
    }
    return true;
  }
  // One run: the cursor closed and opened again (the first run finds it
  // open), every row in its place, the end.
  bool run(const std::string& log, bench::FetchFigures* f) {
    if (runs_ > 0 && !ok(SQLFreeStmt(hstmt_, SQL_CLOSE), "SQLFreeStmt", hdbc_, hstmt_)) {
      return false;
    }
    const size_t before = bench::orders_logged(log);
    const auto start = std::chrono::steady_clock::now();
    if (runs_++ > 0 && !ok(SQLExecute(hstmt_), "SQLExecute", hdbc_, hstmt_)) return false;
    for (int i = 1; i <= rows_; ++i) {
      if (!ok(SQLFetch(hstmt_), "SQLFetch", hdbc_, hstmt_)) return false;
      if (std::atoi(values_[0]) != i) {
        fprintf(stderr, "row %d came as %s\n", i, values_[0]);
        return false;
      }
    }
    if (SQLFetch(hstmt_) != SQL_NO_DATA_FOUND) {
      fprintf(stderr, "SQLFetch: a row behind the end\n");
      return false;
    }
    f->seconds = bench::seconds_since(start);
    f->orders = bench::orders_logged(log) - before;
    return true;
  }
  bool finish() {
    return ok(SQLFreeStmt(hstmt_, SQL_DROP), "SQLFreeStmt", hdbc_, hstmt_) &&
           ok(SQLDisconnect(hdbc_), "SQLDisconnect", hdbc_) &&
           ok(SQLFreeConnect(hdbc_), "SQLFreeConnect") && ok(SQLFreeEnv(henv_), "SQLFreeEnv");
  }

 private:
  HENV henv_ = 0;
  HDBC hdbc_ = 0;
  HSTMT hstmt_ = 0;
  int rows_ = 0;
  int runs_ = 0;
  char values_[kColumns][32] = {};
  SDWORD lengths_[kColumns] = {};
};

// One side in a child process: started at once, then one run for every
// byte the parent sends, its figures sent back (seconds -1 for a failed
// run); the end of the commands ends it.
class Side {
 public:
  template <class Fetch>
  bool spawn(const std::string& log) {
    int commands[2], results[2];
    if (pipe(commands) != 0 || pipe(results) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      close(commands[1]);
      close(results[0]);
      // The pipes of the sides before this one: their children must see
      // the end of their commands when the parent closes them.
      for (int fd : parent_ends()) close(fd);
      Fetch fetch;
      bench::FetchFigures f;
      f.seconds = fetch.start(kRows) ? 0 : -1;
      bool sent = write(results[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
      char c;
      while (sent && f.seconds >= 0 && read(commands[0], &c, 1) == 1) {
        if (!fetch.run(log, &f)) f.seconds = -1;
        sent = write(results[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
      }
      _exit(f.seconds >= 0 && fetch.finish() ? 0 : 1);
    }
    close(commands[0]);
    close(results[1]);
    command_ = commands[1];
    result_ = results[0];
    parent_ends().push_back(command_);
    parent_ends().push_back(result_);
    bench::FetchFigures started;
    return receive(&started);
  }
  // One run; false when it failed.
  bool run(bench::FetchFigures* best) {
    bench::FetchFigures f;
    if (write(command_, "r", 1) != 1 || !receive(&f)) return false;
    bench::keep_best(*best, f);
    return true;
  }
  // Ends the child; true when it ended well.
  bool end() {
    if (command_ >= 0) close(command_);
    if (result_ >= 0) close(result_);
    command_ = result_ = -1;
    int status = 0;
    const bool ended = pid_ > 0 && waitpid(pid_, &status, 0) == pid_;
    pid_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  ~Side() { end(); }

 private:
  static std::vector<int>& parent_ends() {
    static std::vector<int> ends;
    return ends;
  }
  bool receive(bench::FetchFigures* f) {
    return read(result_, f, sizeof *f) == static_cast<ssize_t>(sizeof *f) && f->seconds >= 0;
  }
  pid_t pid_ = -1;
  int command_ = -1;
  int result_ = -1;
};

double per_thousand(size_t orders) { return static_cast<double>(orders) * 1000.0 / kRows; }

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-odbc-fetch");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string logins = bench::runtime_environment(root);
  unsetenv("APITRACE");
  const std::string log = root + "/kernel.log";
  int rc = 1;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  if (kernel < 0) {
    fprintf(stderr, "bench-odbc-fetch: the stand-in kernel did not start\n");
  } else {
    bench::write_data_source(root, "BENCH");
    bench::FetchFigures runtime, driver;
    Side call_interface, odbc;
    // The call interface's side makes the table first.
    bool good = call_interface.spawn<bench::CallInterfaceFetch>(log) &&
                odbc.spawn<DriverFetch>(log);
    for (int run = 0; good && run < kRuns; ++run) {
      good = call_interface.run(&runtime) && odbc.run(&driver);
    }
    good = call_interface.end() && good;
    good = odbc.end() && good;
    bench::stop_kernel(kernel);
    if (good) {
      printf("%-66s %10.0f rows/s\n", "SQLFetch into 5 columns bound as SQL_C_CHAR, local IPC",
             kRows / driver.seconds);
      printf("%-66s %10.0f rows/s\n", "the runtime's call interface alone, the same rows",
             kRows / runtime.seconds);
      printf("%-66s %10.2f\n", "ratio, driver : call interface (aim: 0.67 or more)",
             runtime.seconds / driver.seconds);
      printf("%-66s %10.2f\n", "orders per 1000 rows, driver (kernel log)",
             per_thousand(driver.orders));
      printf("%-66s %10.2f\n", "orders per 1000 rows, call interface (kernel log)",
             per_thousand(runtime.orders));
      rc = 0;
    } else {
      fprintf(stderr, "bench-odbc-fetch: a run failed\n");
    }
  }
  bench::remove_tree(root);
  return rc;
}
