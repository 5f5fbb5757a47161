// Plain statements per second: answered by the stand-in kernel over one
// local IPC session (each statement one order packet, parsed and run by the
// kernel on SQLite), beside the same statements run directly on SQLite in
// one process, with the same journal mode and transactions. The ratio is
// what the order path costs over the bare SQL engine. Not a test: it prints
// its figures and checks only that every statement succeeded.
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "client/rte/blank_fields.h"
#include "client/rte/session.h"
#include "client/support/password_scramble.h"

namespace {

// Each timed loop runs over i from 0 to 4999, so every SELECT asks for a key that the INSERT loop
// before it has stored.
constexpr int kStatements = 5000;

// The login file must exist before the kernel starts, since its path is passed as an argument. A
// file that cannot be created gives -1, which main treats like a kernel that failed to start.
pid_t start_kernel(const std::string& root) {
  const std::string logins = root + "/logins";
  FILE* f = fopen(logins.c_str(), "w");
  if (f == nullptr) return -1;
  fputs("BENCH bench\n", f);
  fclose(f);
  chmod(logins.c_str(), 0600);
  return bench::start_kernel(STANDIN_KERNEL, {"--spool", root + "/spool/", "--data",
                                              root + "/data", "--logins", logins, "BENCH"});
}

// One order on the session: the order header, text and variable part
// behind the transport header; the reply's return code, or a value below
// -32768 when the transport failed.
int order(int32_t ref, std::vector<unsigned char>& packet, int16_t type, const std::string& text,
          const unsigned char* var = nullptr, size_t var_len = 0) {
  unsigned char* o = packet.data() + sql03_header_size;
  // The buffer still holds the previous reply, so the 20-byte order header is cleared before its
  // fields are set.
  std::memset(o, 0, 20);
  o[1] = 2;
  std::memcpy(o + 2, &type, 2);
  std::memcpy(o + 4, "10010ODB", 8);
  // Both lengths travel as signed 16-bit fields, so text and variable part must each stay below
  // 32768 bytes, and so must the total computed further down.
  const int16_t tl = static_cast<int16_t>(text.size()), vl = static_cast<int16_t>(var_len);
  std::memcpy(o + 12, &tl, 2);
  std::memcpy(o + 14, &vl, 2);
  std::memcpy(o + 20, text.data(), text.size());
  // The variable part follows the text without a gap. For the CONNECT order the text has 45 bytes,
  // so its 44 bytes start at offset 65 and the order ends at 109.
  if (var_len != 0) std::memcpy(o + 20 + text.size(), var, var_len);
  char errtext[sql_errtext_width];
  uint8_t result = 0;
  const int16_t length = static_cast<int16_t>(sql03_header_size + 20 + text.size() + var_len);
  sqlarequest(ref, packet.data(), length, errtext, &result);
  // No 16-bit return code can be -100000, so callers can tell a transport failure from an answer
  // of the kernel.
  if (result != 0) return -100000;
  uint16_t got = 0;
  sqlareceive(ref, packet.data(), &got, errtext, &result);
  // The reply lands in the same buffer, so `o` now points at its header. A reply shorter than both
  // headers is refused before the code at offset 16 is read.
  if (result != 0 || got < sql03_header_size + 20) return -100000;
  int16_t code;
  std::memcpy(&code, o + 16, 2);
  return code;
}

std::string insert_text(int i) {
  return "INSERT INTO BENCH VALUES (" + std::to_string(i) + ", 'row " + std::to_string(i) + "')";
}
std::string select_text(int i) {
  return "SELECT NAME FROM BENCH WHERE ID = " + std::to_string(i);
}

// A rate stays -1 until its whole loop has succeeded, and main takes a negative rate as failure.
struct Rates {
  double inserts = -1, selects = -1;
};

Rates kernel_rates() {
  Rates r;
  // Node and database names are fixed-width fields padded with blanks, not C strings. The
  // all-blank node selects local IPC.
  std::string node(sql_servernode_width, ' ');
  std::string db = "BENCH";
  db.resize(sql_serverdb_width, ' ');
  char errtext[sql_errtext_width];
  int32_t ref = 0;
  uint8_t result = 0;
  sqlaconnect(0, node.data(), db.data(), 0, &ref, errtext, &result);
  if (result != 0) {
    fprintf(stderr, "connect failed: %d %.40s\n", result, errtext);
    return r;
  }
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  // Byte 0 stays zero, the scrambled password starts at byte 1, byte 25 is a blank, and 18 blanks
  // fill bytes 26 to 43.
  unsigned char var[44] = {};
  char password[18];
  std::memset(password, ' ', sizeof password);
  std::memcpy(password, "BENCH", 5);
  s02encrypt(password, var + 1);
  var[25] = ' ';
  std::memset(var + 26, ' ', 18);
  std::string user = "BENCH";
  user.resize(18, ' ');
  // The chain stops at the first order that does not return 0. The table is committed here so that
  // creating it stays out of the timed INSERT run.
  bool ok = order(ref, packet, 23, "CONNECT \"" + user + "\" IDENTIFIED BY :A", var, 44) == 0 &&
            order(ref, packet, 23, "SET FORMAT  ANSI    ") == 0 &&
            order(ref, packet, 0, "CREATE TABLE BENCH (ID INTEGER PRIMARY KEY, NAME CHAR(20))") ==
                0 &&
            order(ref, packet, 0, "COMMIT WORK") == 0;
  if (ok) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < kStatements; ++i) ok = order(ref, packet, 0, insert_text(i)) == 0;
    // The commit belongs to the measured time, as it does in direct_rates.
    ok = ok && order(ref, packet, 0, "COMMIT WORK") == 0;
    if (ok) r.inserts = kStatements / bench::seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < kStatements; ++i) ok = order(ref, packet, 0, select_text(i)) == 0;
    if (ok) r.selects = kStatements / bench::seconds_since(start);
  }
  if (!ok) fprintf(stderr, "an order failed\n");
  // This is sent after a failure too, and its result is ignored because the session is released
  // next.
  order(ref, packet, 0, "COMMIT WORK RELEASE");
  sqlarelease(ref);
  return r;
}

// Runs one statement as the kernel does: prepare, step to the end, finalize.
bool run(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  // A failed prepare leaves `st` null, so there is nothing to finalize on this path.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
    return false;
  int rc;
  int rows = 0;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++rows;
  sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

Rates direct_rates(const std::string& path) {
  Rates r;
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return r;
  bool ok = run(db, "PRAGMA journal_mode = WAL") && run(db, "PRAGMA synchronous = NORMAL") &&
            run(db, "CREATE TABLE BENCH (ID INTEGER PRIMARY KEY, NAME CHAR(20) COLLATE RTRIM)");
  if (ok) {
    auto start = std::chrono::steady_clock::now();
    // One explicit transaction spans all the inserts. Without it SQLite would commit each INSERT
    // on its own, and the figure would no longer match the kernel's single COMMIT WORK.
    ok = run(db, "BEGIN IMMEDIATE");
    for (int i = 0; ok && i < kStatements; ++i) ok = run(db, insert_text(i));
    ok = ok && run(db, "COMMIT");
    if (ok) r.inserts = kStatements / bench::seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (int i = 0; ok && i < kStatements; ++i) ok = run(db, select_text(i));
    if (ok) r.selects = kStatements / bench::seconds_since(start);
  }
  // run has finalized every statement by now, so no open statement keeps the connection from
  // closing.
  sqlite3_close(db);
  return r;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-kernel-sql");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  // This is the same directory that start_kernel passes as --spool, so client and kernel meet
  // there. It is set before the client runtime is initialised and the kernel is started.
  setenv("DBSPOOL", (root + "/spool/").c_str(), 1);
  setenv("SQLADIAG", (root + "/appldiag").c_str(), 1);
  sql03_init();
  int rc = 0;
  const pid_t kernel = start_kernel(root);
  if (kernel < 0) {
    fprintf(stderr, "bench-kernel-sql: the stand-in kernel did not start\n");
    rc = 1;
  } else {
    const Rates k = kernel_rates();
    // The kernel is stopped before the direct run, so it takes no processor time from that
    // measurement.
    bench::stop_kernel(kernel);
    const Rates d = direct_rates(root + "/direct.db");
    if (k.inserts < 0 || k.selects < 0 || d.inserts < 0 || d.selects < 0) {
      rc = 1;
    } else {
      printf("%-58s %10.0f statements/s\n", "kernel over local IPC, INSERT in one transaction",
             k.inserts);
      printf("%-58s %10.0f statements/s\n", "SQLite in one process, INSERT in one transaction",
             d.inserts);
      // The direct rate is divided by the kernel's: 200000 against 50000 statements/s prints 4.0,
      // meaning SQLite alone is four times as fast.
      printf("%-58s %10.1f\n", "ratio, SQLite directly : kernel", d.inserts / k.inserts);
      printf("%-58s %10.0f statements/s\n", "kernel over local IPC, SELECT by key", k.selects);
      printf("%-58s %10.0f statements/s\n", "SQLite in one process, SELECT by key", d.selects);
      printf("%-58s %10.1f\n", "ratio, SQLite directly : kernel", d.selects / k.selects);
    }
  }
  bench::remove_tree(root);
  return rc;
}
