// Rows per second of one query of 100000 rows and 5 columns (an integer, a
// 20-character name, a fixed-point amount, a date and a boolean), fetched
// row by row through the SQL runtime's call interface as the ODBC driver
// fetches (a cursor declared and opened, one FFETCH parsed and executed for
// every row into host variables of the column types), against the stand-in
// kernel over one local IPC session, so that mass fetch answers the rows of
// one reply (171 of these) without an order. Beside it the sqlite3
// command-line tool writing the same query of the same database file as
// CSV to /dev/null, process start included. Each side is timed three times
// and its best run counts; the ratio is the runtime's speed over the
// tool's. The orders of the open and of every fetch of the result come
// from the kernel's log. Not a test: it prints its figures and checks only
// that every call succeeded and every row came.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"
#include "bench/five_column_table.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 3;
const char* const kQuery = bench::five_column_query;

// The best of the runs of: open the cursor, fetch every row, see the end.
bench::FetchFigures runtime_figures(const std::string& log) {
  bench::FetchFigures best;
  bench::CallInterfaceFetch fetch;
  if (!fetch.start(kRows)) return best;
  for (int run = 0; run < kRuns; ++run) {
    bench::FetchFigures f;
    if (!fetch.run(log, &f)) return bench::FetchFigures{};
    bench::keep_best(best, f);
  }
  return fetch.finish() ? best : bench::FetchFigures{};
}

// The best of the runs of: sqlite3 -csv of the query to /dev/null.
double tool_seconds(const std::string& db) {
  double best = -1;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execlp("sqlite3", "sqlite3", "-csv", "-readonly", db.c_str(), kQuery,
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "bench-mass-fetch: sqlite3 -csv failed (is the sqlite3 tool installed?)\n");
      return -1;
    }
    const double seconds = bench::seconds_since(start);
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-mass-fetch");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string logins = bench::runtime_environment(root);
  const std::string log = root + "/kernel.log";
  int rc = 1;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  if (kernel < 0) {
    fprintf(stderr, "bench-mass-fetch: the stand-in kernel did not start\n");
  } else {
    const bench::FetchFigures k = runtime_figures(log);
    bench::stop_kernel(kernel);
    const double tool = k.seconds < 0 ? -1 : tool_seconds(root + "/data/BENCH.db");
    if (k.seconds >= 0 && tool >= 0) {
      printf("%-62s %10.0f rows/s\n", "call interface over local IPC, mass fetch, 5 columns",
             kRows / k.seconds);
      printf("%-62s %10.0f rows/s\n", "sqlite3 -csv of the same query", kRows / tool);
      printf("%-62s %10.2f\n", "ratio, call interface : sqlite3 -csv (aim: 0.5 or more)",
             tool / k.seconds);
      printf("%-62s %10zu\n", "orders: the open and every fetch of the result (kernel log)", k.orders);
      rc = 0;
    }
  }
  bench::remove_tree(root);
  return rc;
}
