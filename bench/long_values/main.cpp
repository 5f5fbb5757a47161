// MB/s of one LONG value of 10 MB written and read back through the SQL
// runtime's call interface as the ODBC driver moves it (pieces of 32766
// bytes: the first with the execute, the others and the closing empty
// piece by p10putlongdata, then COMMIT WORK; read through a cursor, the
// first piece with the FETCH and the others by p10getlongdata into a
// buffer of 32767 bytes), against the stand-in kernel over one local IPC
// session. Beside it the same bytes as a BLOB written with a prepared
// INSERT and read with a prepared SELECT directly on SQLite in one
// process, in the same transaction shape. Each side is timed three times
// and its best run counts; the ratios are SQLite's speed over the
// runtime's. The orders of one write and one read come from the kernel's
// log. The same value goes through the ODBC driver too, as the gateway's
// Container write and read move it (data at execution with SQLPutData in
// pieces of 64 KB, SQLGetData into a buffer of 64 KB), and the driver's
// speed is set beside the call interface's. Not a test: it prints its
// figures and checks only that every call succeeded and every byte came
// back.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "bench/bench_runtime.h"
#include "client/odbc/include/odbc.h"

namespace {

constexpr size_t kValue = 10u << 20;
constexpr size_t kPiece = 32766;  // the driver's: its block size 32767 less one
constexpr int kRuns = 3;
constexpr double kMegabyte = 1 << 20;

// The value: bytes of every value, in no short period.
std::string value_bytes() {
  std::string v(kValue, '\0');
  uint32_t x = 2463534242u;
  for (char& c : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return v;
}

// A host variable of host type 15: a 2-byte length, then the bytes.
struct Piece {
  std::vector<unsigned char> bytes = std::vector<unsigned char>(2 + kPiece + 1);
  void set(const char* data, size_t n) {
    const auto length = static_cast<int16_t>(n);
    std::memcpy(bytes.data(), &length, 2);
    std::memcpy(bytes.data() + 2, data, n);
  }
  size_t length() const {
    int16_t n = 0;
    std::memcpy(&n, bytes.data(), 2);
    return static_cast<size_t>(n);
  }
  const char* data() const { return reinterpret_cast<const char*>(bytes.data() + 2); }
  void bind(sqlvartype& v, size_t room, int32_t* indicator) {
    bench::bind(v, htype_varchar, bytes.data(), static_cast<int32_t>(2 + room), indicator);
  }
};

struct Figures {
  double write = -1, read = -1;  // seconds of the best run
  size_t write_orders = 0, read_orders = 0;
};

// One write of the value, committed (its key is the caller's).
bool write_value(bench::Runtime& rt, const std::string& value, sqldatype* in, unsigned char* id,
                 Piece& piece) {
  const char insert[] = "INSERT INTO T VALUES (?, ?)";
  piece.set(value.data(), kPiece);
  if (!rt.execute(insert, in, id)) return false;
  for (size_t at = kPiece;; at += kPiece) {
    // The pieces behind the first, then the empty one that ends the value.
    const size_t n = at < value.size() ? std::min(kPiece, value.size() - at) : 0;
    piece.set(value.data() + std::min(at, value.size()), n);
    int16_t number = 2;
    if (!rt.put_long(&number, in, id)) return false;
    if (number != (n == 0 ? 0 : 2)) {
      fprintf(stderr, "LONG input: parameter %d answered at %zu\n", number, at);
      return false;
    }
    if (n == 0) break;
  }
  return rt.direct("COMMIT WORK");
}

// One read through the cursor (its key is the caller's), compared with
// `value`.
bool read_value(bench::Runtime& rt, const std::string& value, sqldatype* key_da,
                unsigned char* declare_id, sqldatype* out, unsigned char* fetch_id,
                Piece& piece) {
  const char declare[] = "DECLARE \"C\" CURSOR FOR SELECT V FROM T WHERE K = ?";
  const char fetch[] = " FETCH \"C\"";
  if (!rt.execute(declare, key_da, declare_id) || !rt.execute(fetch, out, fetch_id)) return false;
  std::string read(piece.data(), piece.length());
  read.reserve(value.size());
  int16_t number = 1;
  while (number == 1) {
    piece.set("", 0);
    if (!rt.get_long(&number, out, fetch_id)) return false;
    read.append(piece.data(), piece.length());
  }
  if (read != value) {
    fprintf(stderr, "the value came back as %zu other bytes\n", read.size());
    return false;
  }
  return rt.direct("CLOSE \"C\"");
}

Figures runtime_figures(const std::string& log, const std::string& value) {
  Figures f;
  bench::Runtime rt;
  if (!rt.ok() || !rt.connect() || !rt.direct("CREATE TABLE T (K INTEGER, V LONG BYTE)") ||
      !rt.direct("COMMIT WORK")) {
    return f;
  }
  int32_t key = 0;
  int32_t indicators[2] = {};
  Piece piece;
  sqldatype* in = rt.sqlda(2);
  unsigned char insert_id[12] = {};
  if (!rt.parse("INSERT INTO T VALUES (?, ?)", in, insert_id)) return f;
  bench::bind(sqlda_entries(in)[0], htype_int4, &key, 4, &indicators[0]);
  piece.bind(sqlda_entries(in)[1], kPiece, &indicators[1]);
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    key = run;
    const size_t before = bench::orders_logged(log);
    const auto start = std::chrono::steady_clock::now();
    if (!write_value(rt, value, in, insert_id, piece)) return f;
    best = std::min(best, bench::seconds_since(start));
    f.write_orders = bench::orders_logged(log) - before;
  }
  f.write = best;

  const char declare[] = "DECLARE \"C\" CURSOR FOR SELECT V FROM T WHERE K = ?";
  sqldatype* key_da = rt.sqlda(1);
  unsigned char declare_id[12] = {};
  if (!rt.parse(declare, key_da, declare_id)) return f;
  bench::bind(sqlda_entries(key_da)[0], htype_int4, &key, 4, &indicators[0]);
  key = 0;
  if (!rt.execute(declare, key_da, declare_id)) return f;
  sqldatype* out = rt.sqlda(1);
  unsigned char fetch_id[12] = {};
  if (!rt.parse(" FETCH \"C\"", out, fetch_id)) return f;
  piece.bind(sqlda_entries(out)[0], kPiece + 1, &indicators[1]);
  if (!rt.direct("CLOSE \"C\"")) return f;
  best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    key = run;
    const size_t before = bench::orders_logged(log);
    const auto start = std::chrono::steady_clock::now();
    if (!read_value(rt, value, key_da, declare_id, out, fetch_id, piece)) return f;
    best = std::min(best, bench::seconds_since(start));
    f.read_orders = bench::orders_logged(log) - before;
  }
  f.read = best;
  rt.release();
  return f;
}

// ---- The ODBC driver --------------------------------------------------------------

bool odbc_ok(RETCODE rc, HSTMT hstmt, const char* what) {
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return true;
  UCHAR state[6] = {};
  UCHAR text[512] = {};
  SDWORD native = 0;
  SWORD length = 0;
  SQLError(0, 0, hstmt, state, &native, text, sizeof text, &length);
  fprintf(stderr, "%s: %d %s %s\n", what, rc, state, text);
  return false;
}

// One write as the gateway's Container write makes it: the value at
// execution, SQLPutData in pieces of kChunk bytes (which the driver cuts
// to its own of 32766), SQLParamData, COMMIT WORK.
constexpr size_t kChunk = 65536;

bool odbc_write(HENV henv, HDBC hdbc, HSTMT hstmt, const std::string& value) {
  PTR token = nullptr;
  if (SQLExecute(hstmt) != SQL_NEED_DATA || SQLParamData(hstmt, &token) != SQL_NEED_DATA) {
    return odbc_ok(SQL_ERROR, hstmt, "data at execution");
  }
  for (size_t at = 0; at < value.size(); at += kChunk) {
    const size_t n = std::min(kChunk, value.size() - at);
    if (!odbc_ok(SQLPutData(hstmt, const_cast<char*>(value.data() + at), static_cast<SDWORD>(n)),
                 hstmt, "SQLPutData")) {
      return false;
    }
  }
  return odbc_ok(SQLParamData(hstmt, &token), hstmt, "SQLParamData") &&
         odbc_ok(SQLTransact(henv, hdbc, SQL_COMMIT), 0, "commit");
}

// One read by SQLGetData in pieces of kChunk bytes, compared with `value`.
bool odbc_read(HSTMT hstmt, const std::string& value, std::vector<char>& buffer) {
  if (!odbc_ok(SQLExecute(hstmt), hstmt, "SQLExecute") ||
      !odbc_ok(SQLFetch(hstmt), hstmt, "SQLFetch")) {
    return false;
  }
  std::string read;
  read.reserve(value.size());
  for (;;) {
    SDWORD length = 0;
    const RETCODE rc = SQLGetData(hstmt, 1, SQL_C_BINARY, buffer.data(),
                                  static_cast<SDWORD>(buffer.size()), &length);
    if (rc == SQL_NO_DATA_FOUND) break;
    if (!odbc_ok(rc, hstmt, "SQLGetData")) return false;
    const size_t n = length == SQL_NO_TOTAL || length > static_cast<SDWORD>(buffer.size())
                         ? buffer.size()
                         : static_cast<size_t>(length);
    read.append(buffer.data(), n);
  }
  if (read != value) {
    fprintf(stderr, "the value came back through the driver as %zu other bytes\n", read.size());
    return false;
  }
  return odbc_ok(SQLFreeStmt(hstmt, SQL_CLOSE), hstmt, "close");
}

Figures odbc_figures(const std::string& root, const std::string& log, const std::string& value) {
  Figures f;
  mkdir((root + "/spool/config").c_str(), 0700);
  if (FILE* profile = fopen((root + "/spool/config/odbc.ini").c_str(), "w")) {
    fputs("[lorva]\nServerDB = BENCH\n", profile);
    fclose(profile);
  }
  HENV henv = 0;
  HDBC hdbc = 0;
  HSTMT write = 0, read = 0;
  const auto text = [](const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); };
  SDWORD key = 0;
  SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
  bool ok = SQLAllocEnv(&henv) == SQL_SUCCESS && SQLAllocConnect(henv, &hdbc) == SQL_SUCCESS &&
            odbc_ok(SQLConnect(hdbc, text("lorva"), SQL_NTS, text("BENCH"), SQL_NTS,
                               text("BENCH"), SQL_NTS),
                    0, "connect") &&
            SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF) == SQL_SUCCESS &&
            SQLAllocStmt(hdbc, &write) == SQL_SUCCESS && SQLAllocStmt(hdbc, &read) == SQL_SUCCESS;
  ok = ok &&
       odbc_ok(SQLExecDirect(write, text("CREATE TABLE O (K INTEGER, V LONG BYTE)"), SQL_NTS),
               write, "create") &&
       odbc_ok(SQLPrepare(write, text("INSERT INTO O VALUES (?, ?)"), SQL_NTS), write, "prepare") &&
       SQLBindParameter(write, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                        nullptr) == SQL_SUCCESS &&
       SQLBindParameter(write, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0, 0,
                        reinterpret_cast<PTR>(1), 0, &at_exec) == SQL_SUCCESS &&
       odbc_ok(SQLPrepare(read, text("SELECT V FROM O WHERE K = ?"), SQL_NTS), read, "prepare") &&
       SQLBindParameter(read, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &key, 0,
                        nullptr) == SQL_SUCCESS;
  double best_write = 1e30, best_read = 1e30;
  std::vector<char> buffer(kChunk);
  for (int run = 0; ok && run < kRuns; ++run) {
    key = run;
    size_t before = bench::orders_logged(log);
    auto start = std::chrono::steady_clock::now();
    ok = odbc_write(henv, hdbc, write, value);
    best_write = std::min(best_write, bench::seconds_since(start));
    f.write_orders = bench::orders_logged(log) - before;
    before = bench::orders_logged(log);
    start = std::chrono::steady_clock::now();
    ok = ok && odbc_read(read, value, buffer);
    best_read = std::min(best_read, bench::seconds_since(start));
    f.read_orders = bench::orders_logged(log) - before;
  }
  if (ok) {
    f.write = best_write;
    f.read = best_read;
  }
  if (write != 0) SQLFreeStmt(write, SQL_DROP);
  if (read != 0) SQLFreeStmt(read, SQL_DROP);
  if (hdbc != 0) {
    SQLDisconnect(hdbc);
    SQLFreeConnect(hdbc);
  }
  if (henv != 0) SQLFreeEnv(henv);
  return f;
}

// ---- SQLite directly ---------------------------------------------------------------

bool run(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Figures direct_figures(const std::string& path, const std::string& value) {
  Figures f;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return f;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
  bool ok = run(db, "PRAGMA journal_mode = WAL") && run(db, "PRAGMA synchronous = NORMAL") &&
            run(db, "CREATE TABLE T (K INTEGER, V BLOB)") &&
            sqlite3_prepare_v2(db, "INSERT INTO T VALUES (?, ?)", -1, &insert, nullptr) ==
                SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT V FROM T WHERE K = ?", -1, &select, nullptr) ==
                SQLITE_OK;
  double write = 1e30, read = 1e30;
  std::string back;
  for (int r = 0; ok && r < kRuns; ++r) {
    auto start = std::chrono::steady_clock::now();
    ok = run(db, "BEGIN IMMEDIATE") && sqlite3_bind_int(insert, 1, r) == SQLITE_OK &&
         sqlite3_bind_blob(insert, 2, value.data(), static_cast<int>(value.size()),
                           SQLITE_STATIC) == SQLITE_OK &&
         sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK &&
         run(db, "COMMIT");
    write = std::min(write, bench::seconds_since(start));
    start = std::chrono::steady_clock::now();
    ok = ok && sqlite3_bind_int(select, 1, r) == SQLITE_OK && sqlite3_step(select) == SQLITE_ROW;
    if (ok) {
      const void* blob = sqlite3_column_blob(select, 0);
      const int n = sqlite3_column_bytes(select, 0);
      back.assign(static_cast<const char*>(blob), static_cast<size_t>(n));
    }
    ok = sqlite3_reset(select) == SQLITE_OK && ok && back == value;
    read = std::min(read, bench::seconds_since(start));
  }
  if (ok) {
    f.write = write;
    f.read = read;
  }
  sqlite3_finalize(insert);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return f;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-long-values");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string logins = bench::runtime_environment(root);
  const std::string log = root + "/kernel.log";
  const std::string value = value_bytes();
  int rc = 0;
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data", root + "/data",
                                           "--logins", logins, "--log", log, "BENCH"});
  if (kernel < 0) {
    fprintf(stderr, "bench-long-values: the stand-in kernel did not start\n");
    rc = 1;
  } else {
    const Figures k = runtime_figures(log, value);
    // The driver starts the runtime afresh once the call interface's
    // context is finished.
    const Figures o = odbc_figures(root, log, value);
    bench::stop_kernel(kernel);
    const Figures d = direct_figures(root + "/direct.db", value);
    if (k.write < 0 || k.read < 0 || o.write < 0 || o.read < 0 || d.write < 0 || d.read < 0) {
      rc = 1;
    } else {
      const double mb = static_cast<double>(kValue) / kMegabyte;
      printf("%-62s %10.1f MB/s\n", "ODBC driver over local IPC, 10 MB written by SQLPutData",
             mb / o.write);
      printf("%-62s %10.1f MB/s\n", "call interface over local IPC, the same LONG value written",
             mb / k.write);
      printf("%-62s %10.2f\n", "ratio, call interface : ODBC driver", o.write / k.write);
      printf("%-62s %10zu\n", "orders of one driver write, COMMIT WORK included", o.write_orders);
      printf("%-62s %10.1f MB/s\n", "ODBC driver over local IPC, 10 MB read by SQLGetData",
             mb / o.read);
      printf("%-62s %10.1f MB/s\n", "call interface over local IPC, the same LONG value read",
             mb / k.read);
      printf("%-62s %10.2f\n", "ratio, call interface : ODBC driver", o.read / k.read);
      printf("%-62s %10zu\n", "orders of one driver read: open, FETCH, pieces, CLOSE",
             o.read_orders);
      printf("%-62s %10.1f MB/s\n", "call interface over local IPC, LONG value of 10 MB written",
             mb / k.write);
      printf("%-62s %10.1f MB/s\n", "SQLite in one process, the same bytes as a BLOB written",
             mb / d.write);
      printf("%-62s %10.1f\n", "ratio, SQLite directly : call interface", k.write / d.write);
      printf("%-62s %10zu\n", "orders of one write, COMMIT WORK included (kernel log)",
             k.write_orders);
      printf("%-62s %10.1f MB/s\n", "call interface over local IPC, LONG value of 10 MB read",
             mb / k.read);
      printf("%-62s %10.1f MB/s\n", "SQLite in one process, the same bytes as a BLOB read",
             mb / d.read);
      printf("%-62s %10.1f\n", "ratio, SQLite directly : call interface", k.read / d.read);
      printf("%-62s %10zu\n", "orders of one read: open, FETCH, pieces, CLOSE (kernel log)",
             k.read_orders);
    }
  }
  bench::remove_tree(root);
  return rc;
}
