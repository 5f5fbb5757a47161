// Rows per second of one SQL_TAB tag over a table of 100000 rows and 5
// columns (an integer, a 20-character name, a fixed-point amount, a date
// and a boolean), run by GenStmt as a template's tag runs: a connection of
// the default-session pool, the query through the database layer and the
// ODBC driver against the stand-in kernel over local IPC, every value read
// as text into the column list and every row written as an HTML table row
// into /dev/null. Beside it the sqlite3 command-line tool writing the same
// query of the kernel's own database file as HTML (-html) to /dev/null,
// process start included. Each side is timed three times and its best run
// counts; the ratio is the page generator's speed over the tool's. Not a
// test: it prints its figures and checks only that the table came whole.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_kernel.h"
#include "gateway/base/cgi.h"
#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/command_library.h"
#include "gateway/commands/page_state.h"
#include "gateway/commands/tag_commands.h"
#include "gateway/db/connection.h"
#include "gateway/forms/template_tags.h"

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 3;
const char kQuery[] = "SELECT ID, NAME, AMOUNT, DAY, FLAG FROM T ORDER BY ID";

void widen(const std::string& s, std::basic_string<UCString>* out) {
  out->clear();
  for (unsigned char c : s) {
    out->push_back(c);
    out->push_back(0);
  }
  out->push_back(0);
  out->push_back(0);
}

bool parameter(const char* key, const std::string& value) {
  UCString err[1002];
  return ascSetEntryWert(&ncur_inipars, &inipars, static_cast<uint32_t>(std::strlen(key)), key,
                         static_cast<uint32_t>(value.size()), value.c_str(), sizeof err, err) == 1;
}

// The table, filled and committed through the database layer.
bool fill() {
  UCString err[1002] = {0};
  Connection* connection = nullptr;
  if (!CmdConnect(&connection, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof err, err)) {
    return false;
  }
  const std::string statements[] = {
      "CREATE TABLE T (ID INTEGER, NAME CHAR(20), AMOUNT FIXED(9,2), DAY DATE, FLAG BOOLEAN)",
      "INSERT INTO T WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE X < " +
          std::to_string(kRows) +
          ") SELECT X, 'name ' || X, X * 1.25 - 4000, date('2000-01-01', '+' || (X % 9000) || ' "
          "days'), X % 3 = 0 FROM K"};
  bool ok = true;
  std::basic_string<UCString> text;
  for (const std::string& s : statements) {
    widen(s, &text);
    ok = ok && DbSql(connection, text.c_str(), nullptr, sizeof err, err) == 1;
  }
  ok = ok && DbTransaction(connection, 1, sizeof err, err) == 1;
  CmdDisconnect(connection);
  return ok;
}

// Counts the table rows of the page as they pass to /dev/null.
struct CountingOutput {
  OutputHandle fh;
  FILE* sink;
  size_t rows = 0;
  static long write(OutputHandle* h, const void* bytes, size_t n) {
    auto* self = reinterpret_cast<CountingOutput*>(h);
    if (n >= 4 && std::memcmp(bytes, "<TR>", 4) == 0) ++self->rows;
    return static_cast<long>(fwrite(bytes, 1, n, self->sink));
  }
};

// The best of the runs of one SQL_TAB tag; -1 on a failure.
double page_seconds() {
  CountingOutput out{{&CountingOutput::write, nullptr, 0, nullptr, nullptr},
                     fopen("/dev/null", "w")};
  if (out.sink == nullptr) return -1;
  double best = -1;
  std::basic_string<UCString> text;
  for (int run = 0; run < kRuns; ++run) {
    GenPgState state;
    InitGenPgState(&state, &out.fh);
    widen(kQuery, &text);
    UCString err[1002] = {0};
    out.rows = 0;
    const auto start = std::chrono::steady_clock::now();
    const int r = GenStmt(kGpgSqlTab, text.data(), "/", 0, 0, &state, sizeof err, err);
    const double seconds = bench::seconds_since(start);
    GenPgEndPage(&state);
    // The header row and every table row.
    if (r != 1 || out.rows != kRows + 1) {
      fprintf(stderr, "bench-html-rows: SQL_TAB wrote %zu rows\n", out.rows);
      best = -1;
      break;
    }
    if (best < 0 || seconds < best) best = seconds;
  }
  fclose(out.sink);
  return best;
}

// The best of the runs of: sqlite3 -html of the query to /dev/null.
double tool_seconds(const std::string& db) {
  double best = -1;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      if (freopen("/dev/null", "w", stdout) == nullptr) _exit(126);
      execlp("sqlite3", "sqlite3", "-html", "-header", "-readonly", db.c_str(), kQuery,
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      fprintf(stderr, "bench-html-rows: sqlite3 -html failed (is the sqlite3 tool installed?)\n");
      return -1;
    }
    const double seconds = bench::seconds_since(start);
    if (best < 0 || seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-html-rows");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  setenv("DBSPOOL", (root + "/spool/").c_str(), 1);
  setenv("DBROOT", root.c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  setenv("SQLADIAG", (root + "/appldiag").c_str(), 1);
  setenv("LORVAINI", root.c_str(), 1);
  for (const char* name : {"SQLOPT", "APITRACE", "DBSOCKETS", "SERVERDB", "DBNAME"}) unsetenv(name);
  const std::string logins = root + "/logins";
  if (FILE* f = fopen(logins.c_str(), "w")) {
    fputs("BENCH BENCH\n", f);
    fclose(f);
  }
  chmod(logins.c_str(), 0600);
  const std::string log = root + "/kernel.log";
  int rc = 1;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  mkdir((root + "/spool/config").c_str(), 0700);
  if (FILE* f = fopen((root + "/spool/config/odbc.ini").c_str(), "w")) {
    fputs("[lorva]\nServerDB = BENCH\n", f);
    fclose(f);
  }
  UCString err[1002] = {0};
  if (kernel < 0) {
    fprintf(stderr, "bench-html-rows: the stand-in kernel did not start\n");
  } else if (!parameter("MaxSessions", "2") || !parameter("MaxKeepDefaultSessions", "1") ||
             !parameter("serverdb", "BENCH") || !parameter("user", "BENCH") ||
             !parameter("password", "BENCH") || !CmdInit(sizeof err, err)) {
    fprintf(stderr, "bench-html-rows: the command library did not start\n");
    bench::stop_kernel(kernel);
  } else {
    const bool filled = fill();
    const double page = filled ? page_seconds() : -1;
    CmdExit();
    bench::stop_kernel(kernel);
    const double tool = page < 0 ? -1 : tool_seconds(root + "/data/BENCH.db");
    if (!filled) fprintf(stderr, "bench-html-rows: the table could not be filled\n");
    if (page >= 0 && tool >= 0) {
      printf("%-62s %10.0f rows/s\n", "SQL_TAB through GenStmt over local IPC, 5 columns",
             kRows / page);
      printf("%-62s %10.0f rows/s\n", "sqlite3 -html of the same query", kRows / tool);
      printf("%-62s %10.2f\n", "ratio, SQL_TAB : sqlite3 -html", tool / page);
      rc = 0;
    }
  }
  DeleteEntries(ncur_inipars, inipars);
  bench::remove_tree(root);
  return rc;
}
