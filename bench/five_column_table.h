// The query of the fetch benchmarks: a table of `rows` rows and 5 columns
// (an integer, a 20-character name, a fixed-point amount, a date and a
// boolean) filled through the SQL runtime's call interface, and its rows
// fetched there as the ODBC driver fetches them (a cursor declared and
// opened, one FFETCH parsed and executed for every row into host
// variables of the column types). Header-only; the benchmark links the
// runtime.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"

namespace bench {

inline constexpr char five_column_query[] =
    "SELECT ID, NAME, AMOUNT, DAY, FLAG FROM T ORDER BY ID";

// The table, filled and committed.
inline bool fill_five_columns(Runtime& rt, int rows) {
  const std::string insert =
      "INSERT INTO T WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE X < " +
      std::to_string(rows) +
      ") SELECT X, 'name ' || X, X * 1.25 - 4000, date('2000-01-01', '+' || (X % 9000) || ' "
      "days'), X % 3 = 0 FROM K";
  return rt.direct(
             "CREATE TABLE T (ID INTEGER, NAME CHAR(20), AMOUNT FIXED(9,2), DAY DATE, "
             "FLAG BOOLEAN)") &&
         rt.direct(insert.c_str()) && rt.direct("COMMIT WORK");
}

struct FetchFigures {
  double seconds = -1;  // of the best run
  size_t orders = 0;    // the open and every fetch of the result, from the kernel's log
};

// The best run kept: its time, and the orders of the run (the same in
// every run).
inline void keep_best(FetchFigures& best, const FetchFigures& run) {
  if (best.seconds < 0 || run.seconds < best.seconds) best.seconds = run.seconds;
  best.orders = run.orders;
}

// The table's rows through the call interface, run after run.
class CallInterfaceFetch {
 public:
  // Connects, makes the table of `rows` rows, declares and opens the
  // cursor and parses its FFETCH into the host variables.
  bool start(int rows) {
    rows_ = rows;
    if (!rt_.ok() || !rt_.connect() || !fill_five_columns(rt_, rows)) return false;
    out_ = rt_.sqlda(5);
    if (!rt_.parse(declare_.c_str(), nullptr, declare_id_) ||
        !rt_.execute(declare_.c_str(), nullptr, declare_id_) ||
        !rt_.parse(fetch_, out_, fetch_id_)) {
      return false;
    }
    sqlvartype* v = sqlda_entries(out_);
    bind(v[0], htype_int4, &id_, 4, &indicators_[0]);
    bind(v[1], htype_charc, name_, sizeof name_, &indicators_[1]);
    bind(v[2], htype_float8, &amount_, 8, &indicators_[2]);
    bind(v[3], htype_charc, day_, sizeof day_, &indicators_[3]);
    bind(v[4], htype_int2, &flag_, 2, &indicators_[4]);
    return true;
  }
  // One run: the open (the first run finds the cursor open), every row in
  // its place, the end.
  bool run(const std::string& log, FetchFigures* f) {
    const size_t before = orders_logged(log);
    const auto start = std::chrono::steady_clock::now();
    if (runs_++ > 0 && !rt_.execute(declare_.c_str(), nullptr, declare_id_)) return false;
    for (int i = 1; i <= rows_; ++i) {
      if (!rt_.execute(fetch_, out_, fetch_id_)) return false;
      if (id_ != i) {
        fprintf(stderr, "row %d came as %d\n", i, id_);
        return false;
      }
    }
    if (!rt_.execute_to_end(fetch_, out_, fetch_id_)) return false;
    f->seconds = seconds_since(start);
    f->orders = orders_logged(log) - before;
    return true;
  }
  bool finish() { return rt_.release(); }

 private:
  Runtime rt_;
  int rows_ = 0;
  int runs_ = 0;
  const std::string declare_ = std::string("DECLARE \"C\" CURSOR FOR ") + five_column_query;
  const char* fetch_ = "FFETCH \"C\"";
  unsigned char declare_id_[12] = {};
  unsigned char fetch_id_[12] = {};
  sqldatype* out_ = nullptr;
  int32_t id_ = 0;
  char name_[21] = {};
  double amount_ = 0;
  char day_[11] = {};
  int16_t flag_ = 0;
  int32_t indicators_[5] = {};
};

}  // namespace bench
