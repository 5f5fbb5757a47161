// Prepared single-row statements per second through the SQL runtime's call
// interface, as the ODBC driver calls it, against the stand-in kernel over
// one local IPC session: an INSERT parsed once and executed for each row
// with its two parameters, and a SELECT by key through a cursor (its
// DECLARE and FETCH parsed once; per row the open by execute, the FETCH
// and a CLOSE). Beside them the same statements prepared once and run on
// SQLite in one process with bound parameters, in the same transaction
// shape. The orders per statement are counted in the kernel's log. Not a
// test: it prints its figures and checks only that every call succeeded.
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"
#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr int kRows = 5000;

struct Rates {
  double inserts = -1, selects = -1;
  double insert_orders = 0, select_orders = 0;
};

Rates runtime_rates(const std::string& log) {
  Rates r;
  bench::Runtime rt;
  if (!rt.ok() || !rt.connect()) return r;
  r.inserts = bench::prepared_inserts(rt, "BENCH", kRows, log, &r.insert_orders);
  if (r.inserts < 0) return r;
  int32_t id = 0;
  char name[21] = {};
  int32_t indicators[2] = {};

  const char declare[] = "DECLARE \"C1\" CURSOR FOR SELECT NAME FROM BENCH WHERE ID = ?";
  const char fetch[] = " FETCH \"C1\"";
  sqldatype* key = rt.sqlda(1);
  unsigned char declare_id[12] = {};
  if (!rt.parse(declare, key, declare_id)) return r;
  bench::bind(sqlda_entries(key)[0], htype_int4, &id, 4, &indicators[0]);
  id = 0;
  if (!rt.execute(declare, key, declare_id)) return r;
  sqldatype* out = rt.sqlda(1);
  unsigned char fetch_id[12] = {};
  if (!rt.parse(fetch, out, fetch_id)) return r;
  bench::bind(sqlda_entries(out)[0], htype_charc, name, sizeof name, &indicators[1]);
  if (!rt.direct("CLOSE \"C1\"")) return r;
  const size_t before = bench::orders_logged(log);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRows; ++i) {
    id = (i * 7919) % kRows;
    if (!rt.execute(declare, key, declare_id) || !rt.execute(fetch, out, fetch_id)) return r;
    char expected[21];
    snprintf(expected, sizeof expected, "row %d", id);
    if (std::strcmp(expected, name) != 0) {
      fprintf(stderr, "row %d came back as '%s'\n", id, name);
      return r;
    }
    if (!rt.direct("CLOSE \"C1\"")) return r;
  }
  r.selects = kRows / bench::seconds_since(start);
  r.select_orders = static_cast<double>(bench::orders_logged(log) - before) / kRows;
  rt.release();
  return r;
}

bool run(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Rates direct_rates(const std::string& path) {
  Rates r;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return r;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  bool ok = run(db, "PRAGMA journal_mode = WAL") && run(db, "PRAGMA synchronous = NORMAL") &&
            run(db, "CREATE TABLE BENCH (ID INTEGER PRIMARY KEY, NAME CHAR(20))") &&
            sqlite3_prepare_v2(db, "INSERT INTO BENCH VALUES (?, ?)", -1, &insert, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT NAME FROM BENCH WHERE ID = ?", -1, &select, nullptr) ==
                SQLITE_OK;
  if (ok) {
    auto start = std::chrono::steady_clock::now();
    ok = run(db, "BEGIN IMMEDIATE");
    char name[21];
    for (int i = 0; ok && i < kRows; ++i) {
      snprintf(name, sizeof name, "row %d", i);
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    ok = ok && run(db, "COMMIT");
    if (ok) r.inserts = kRows / bench::seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < kRows; ++i) {
      sqlite3_bind_int(select, 1, (i * 7919) % kRows);
      ok = sqlite3_step(select) == SQLITE_ROW && sqlite3_column_text(select, 0) != nullptr;
      ok = sqlite3_reset(select) == SQLITE_OK && ok;
    }
    if (ok) r.selects = kRows / bench::seconds_since(start);
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return r;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-call-interface");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string logins = bench::runtime_environment(root);
  const std::string log = root + "/kernel.log";
  int rc = 0;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  if (kernel < 0) {
    fprintf(stderr, "bench-call-interface: the stand-in kernel did not start\n");
    rc = 1;
  } else {
    const Rates k = runtime_rates(log);
    bench::stop_kernel(kernel);
    const Rates d = direct_rates(root + "/direct.db");
    if (k.inserts < 0 || k.selects < 0 || d.inserts < 0 || d.selects < 0) {
      rc = 1;
    } else {
      printf("%-62s %10.0f rows/s\n", "call interface over local IPC, prepared INSERT", k.inserts);
      printf("%-62s %10.0f rows/s\n", "SQLite in one process, prepared INSERT", d.inserts);
      printf("%-62s %10.1f\n", "ratio, SQLite directly : call interface", d.inserts / k.inserts);
      printf("%-62s %10.1f\n", "orders per INSERT (kernel log)", k.insert_orders);
      printf("%-62s %10.0f rows/s\n", "call interface over local IPC, SELECT by key", k.selects);
      printf("%-62s %10.0f rows/s\n", "SQLite in one process, prepared SELECT by key", d.selects);
      printf("%-62s %10.1f\n", "ratio, SQLite directly : call interface", d.selects / k.selects);
      printf("%-62s %10.1f\n", "orders per SELECT: open, FETCH, CLOSE (kernel log)",
             k.select_orders);
    }
  }
  bench::remove_tree(root);
  return rc;
}
