// What the benchmarks that drive the SQL runtime's call interface share:
// one driver context (the communication area after its first contact, the
// descriptors, the calls as the driver makes them, each checked), the
// environment of a private directory with the kernel's login. Header-only;
// the benchmark links the runtime.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"
#include "bench/bench_kernel.h"

namespace bench {

class Runtime {
 public:
  Runtime() {
    ca_ = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca_, &ok);
    ok_ = ok == 1;
    if (!ok_) return;
    ca_->sqlcaxa.xa_language = language_call;
    p01xcheck(ca_, &ca_->sqlcaxa);
    ok_ = ca_->sqlcode == 0;
  }
  ~Runtime() {
    if (ca_->areas.packet != nullptr) rt_->p10finish(ca_);
    std::free(ca_);
    for (void* d : sqldas_) std::free(d);
  }
  bool ok() const { return ok_ && ca_->sqlcode == 0; }
  bool check(const char* what) {
    if (ca_->sqlcode == 0) return true;
    fprintf(stderr, "%s: %d %.*s\n", what, ca_->sqlcode, ca_->sqlerrml, ca_->sqlerrmc);
    ok_ = false;
    return false;
  }
  sqldatype* sqlda(int32_t n) {
    void* d = std::malloc(sqlda_size(n));
    sqlda_init(static_cast<sqldatype*>(d), n);
    sqldas_.push_back(d);
    return static_cast<sqldatype*>(d);
  }
  bool connect() {
    char node[64] = {};
    char db[18] = "BENCH";
    char user[18] = "BENCH";
    const char text[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
    rt_->p10connect(ca_, 1, node, db, sizeof text - 1, text, user, "BENCH");
    ca_->velnomode = sqlmode_corvan;
    return check("connect");
  }
  bool direct(const char* text) {
    rt_->sqclstm(ca_, 1, static_cast<int16_t>(std::strlen(text)), text);
    return check(text);
  }
  bool parse(const char* text, sqldatype* d, unsigned char* id) {
    rt_->sqclprs(ca_, 1, static_cast<int16_t>(std::strlen(text)), text, d, id);
    return check(text);
  }
  bool execute(const char* text, sqldatype* d, unsigned char* id) {
    rt_->sqclexe(ca_, 1, static_cast<int16_t>(std::strlen(text)), text, d, id);
    return check(text);
  }
  // An execute that must find no row: sqlcode 100.
  bool execute_to_end(const char* text, sqldatype* d, unsigned char* id) {
    rt_->sqclexe(ca_, 1, static_cast<int16_t>(std::strlen(text)), text, d, id);
    if (ca_->sqlcode == 100) return true;
    if (ca_->sqlcode == 0) fprintf(stderr, "%s: a row behind the end\n", text);
    check(text);
    ok_ = false;
    return false;
  }
  // The driver's LONG steps: the next piece of LONG parameter *number,
  // and the next piece of LONG column *number, each with the number the
  // runtime answers.
  bool put_long(int16_t* number, sqldatype* d, unsigned char* id) {
    rt_->p10putlongdata(ca_, 1, number, d, id);
    return check("LONG input");
  }
  bool get_long(int16_t* number, sqldatype* d, unsigned char* id) {
    rt_->p10getlongdata(ca_, 1, number, d, id);
    return check("LONG output");
  }
  bool release() {
    rt_->sqclrel(ca_, 1);
    return check("release");
  }
  int32_t rows() const { return ca_->sqlerrd[2]; }

 private:
  sqlcatype* ca_ = nullptr;
  const runtime_calls* rt_ = current_runtime_calls();
  std::vector<void*> sqldas_;
  bool ok_ = false;
};

// Binds a descriptor entry to a host variable of `length` bytes.
inline void bind(sqlvartype& v, int16_t type, void* address, int32_t length, int32_t* indicator) {
  v.hostvartype = type;
  v.hostvaraddr = address;
  v.collength = length;
  v.hostvarsize = length;
  v.hostindaddr = indicator;
}

// Prepared single-row INSERTs into `table` (an INTEGER and a CHAR(20)
// column, made here and committed) on a connected runtime: parsed once,
// executed for the rows 0 to rows - 1 with "row <n>" as the text, then
// COMMIT WORK. Rows per second, or -1 when a call failed; *orders the
// orders per INSERT in the kernel's log (the commit not counted).
inline double prepared_inserts(Runtime& rt, const std::string& table, int rows,
                               const std::string& log, double* orders) {
  const std::string create = "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME CHAR(20))";
  const std::string insert = "INSERT INTO " + table + " VALUES (?, ?)";
  if (!rt.direct(create.c_str()) || !rt.direct("COMMIT WORK")) return -1;
  int32_t id = 0;
  char name[21] = {};
  int32_t indicators[2] = {};
  sqldatype* in = rt.sqlda(2);
  unsigned char insert_id[12] = {};
  if (!rt.parse(insert.c_str(), in, insert_id)) return -1;
  bind(sqlda_entries(in)[0], htype_int4, &id, 4, &indicators[0]);
  bind(sqlda_entries(in)[1], htype_charc, name, sizeof name, &indicators[1]);
  const size_t before = orders_logged(log);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rows; ++i) {
    id = i;
    snprintf(name, sizeof name, "row %d", i);
    if (!rt.execute(insert.c_str(), in, insert_id)) return -1;
  }
  if (!rt.direct("COMMIT WORK")) return -1;
  const double rate = rows / seconds_since(start);
  *orders = static_cast<double>(orders_logged(log) - before - 1) / rows;
  return rate;
}

// The runtime's environment below `root` and a login file for the kernel
// with user and password BENCH; the login file's path.
inline std::string runtime_environment(const std::string& root) {
  setenv("DBSPOOL", (root + "/spool/").c_str(), 1);
  setenv("DBROOT", root.c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  setenv("SQLADIAG", (root + "/appldiag").c_str(), 1);
  unsetenv("SQLOPT");
  const std::string logins = root + "/logins";
  if (FILE* f = fopen(logins.c_str(), "w")) {
    fputs("BENCH BENCH\n", f);
    fclose(f);
  }
  chmod(logins.c_str(), 0600);
  return logins;
}

}  // namespace bench
