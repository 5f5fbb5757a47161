// The SQL runtime's call interface against the real stand-in kernel, over
// local IPC and over TCP, as the ODBC driver calls it: connect, direct
// statements, a prepared statement executed by parse id with parameters,
// describe of a query, the drop of a parse id and release, the kernel's
// errors in the sqlca, an unknown parse id, and values of every column
// type written through parameters and read back through a cursor. The
// orders each call sends are counted in the kernel's log. The trace files
// opened by the runtime options, for a connect and for statements with
// parameters, against their golden files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <regex>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/password.h"
#include "client/runtime/runtime_calls.h"
#include "client/runtime/trace_files.h"
#include "tests/e2e/call_interface_fixture.h"
#include "testing/test_support.h"

namespace {

using call_e2e::field;
using call_e2e::name_of;
using call_e2e::Transport;
using CallInterfaceE2e = call_e2e::CallInterfaceKernel;

TEST_P(CallInterfaceE2e, TheDriversConversation) {
  connect();
  direct("create table parts (id integer, name char(20), price fixed(7,2))");
  direct("INSERT INTO PARTS VALUES (1, 'bolt', 0.25)", 1);
  direct("INSERT INTO PARTS VALUES (2, 'nut', 0.10)", 1);
  direct("INSERT INTO PARTS VALUES (3, 'washer', 0.05)", 1);
  direct("INSERT INTO PARTS VALUES (4, 'screw', 0.30)", 1);

  // A prepared DELETE with two parameters, executed by parse id.
  sqldatype* params = sqlda(4);
  unsigned char del[12] = {};
  const std::string delete_text = "DELETE FROM PARTS WHERE ID > ? AND PRICE < ?";
  parse(delete_text, params, del);
  ASSERT_EQ(2, params->sqln);
  sqlvartype* p = sqlda_entries(params);
  EXPECT_EQ(dtype_integer, p[0].coltype);
  EXPECT_EQ(dtype_fixed, p[1].coltype);
  EXPECT_EQ(7, p[1].collength);
  EXPECT_EQ(2, p[1].colfrac);
  int32_t above = 1;
  double below = 0.2;
  p[0].hostvartype = htype_int4;
  p[0].hostvaraddr = &above;
  p[1].hostvartype = htype_float8;
  p[1].hostvaraddr = &below;
  execute(delete_text, params, del);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(2, ca->sqlerrd[2]);  // the nut and the washer
  above = 3;
  below = 1.0;
  execute(delete_text, params, del);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);  // the screw
  direct("COMMIT WORK");

  // Describe of a query by its parse id.
  sqldatype* noparams = sqlda(2);
  unsigned char query[12] = {};
  parse("SELECT ID, NAME, PRICE FROM PARTS", noparams, query);
  EXPECT_EQ(0, noparams->sqln);
  sqldatype* columns = sqlda(3);
  rt->p01adscr(ca, 1, columns, query);
  ASSERT_EQ(0, ca->sqlcode) << message();
  ASSERT_EQ(3, columns->sqln);
  EXPECT_EQ(3, columns->sqld);
  const sqlvartype* c = sqlda_entries(columns);
  struct Column {
    const char* name;
    int16_t type;
    int32_t length;
    int16_t frac;
  } expected[] = {{"ID", dtype_integer, 10, 0}, {"NAME", dtype_char, 20, 0},
                  {"PRICE", dtype_fixed, 7, 2}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(expected[i].name, field(c[i].colname, 18));
    EXPECT_EQ(expected[i].type, c[i].coltype);
    EXPECT_EQ(expected[i].length, c[i].collength);
    EXPECT_EQ(expected[i].frac, c[i].colfrac);
    EXPECT_EQ(1, c[i].colio);
  }
  // Too small a descriptor: -712 with the count needed.
  sqldatype* small = sqlda(2);
  rt->p01adscr(ca, 1, small, query);
  EXPECT_EQ(-712, ca->sqlcode);
  EXPECT_EQ(3, small->sqln);

  rt->sqcldrp(ca, 1, del);
  EXPECT_EQ(std::string(12, '\0'), std::string(reinterpret_cast<char*>(del), 12));
  rt->sqcldrp(ca, 1, query);
  rt->sqclrel(ca, 1);
  EXPECT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(0, sqlca_session(ca, 1)->reference);

  // What the kernel saw, one log line per order.
  const std::string log = lorva_test::read_file(dir.file("log"));
  for (const char* seen : {"CONNECT", "SET FORMAT", "DELETE FROM PARTS WHERE ID > ?", "DESCRIBE",
                           "DROP PARSEID", "COMMIT WORK RELEASE"}) {
    EXPECT_NE(std::string::npos, log.find(seen)) << seen << "\n" << log;
  }
}

TEST_P(CallInterfaceE2e, OrdersPerCallAreTheFewestTheyCanBe) {
  using Orders = std::vector<std::string>;
  connect();
  EXPECT_EQ((Orders{"0 CONNECT \"DEUSER          0", "0 SET FORMAT  ANSI 0"}), orders());
  size_t seen = orders().size();
  const auto next = [&] {
    Orders sent = orders_after(seen);
    seen += sent.size();
    return sent;
  };
  direct("CREATE TABLE T (A INTEGER)");
  EXPECT_EQ((Orders{"0 CREATE TABLE T (A INTEGE 0"}), next());
  unsigned char id[12] = {};
  sqldatype* d = sqlda(1);
  parse("INSERT INTO T VALUES (?)", d, id);
  EXPECT_EQ((Orders{"1 INSERT INTO T VALUES (?) 0"}), next());
  int32_t a = 5;
  sqlda_entries(d)[0].hostvartype = htype_int4;
  sqlda_entries(d)[0].hostvaraddr = &a;
  execute("INSERT INTO T VALUES (?)", d, id);
  EXPECT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ((Orders{"2  0"}), next());
  sqldatype* columns = sqlda(1);
  unsigned char query[12] = {};
  parse("SELECT A FROM T", nullptr, query);
  rt->p01adscr(ca, 1, columns, query);
  EXPECT_EQ((Orders{"1 SELECT A FROM T 0", "0 DESCRIBE 0"}), next());
  rt->sqcldrp(ca, 1, query);
  EXPECT_EQ((Orders{"0 DROP PARSEID 0"}), next());
  rt->sqclrel(ca, 1);
  EXPECT_EQ((Orders{"0 COMMIT WORK RELEASE 0"}), next());
}

TEST_P(CallInterfaceE2e, TheKernelsErrorCodeTextAndPositionStandInTheSqlca) {
  connect();
  const std::string bad = "SELECT A FROM WHERE";
  rt->sqclstm(ca, 1, static_cast<int16_t>(bad.size()), bad.c_str());
  EXPECT_EQ(-3008, ca->sqlcode);  // syntax error
  EXPECT_FALSE(message().empty());
  EXPECT_GT(ca->sqlerrd[5], 0);
  EXPECT_LE(ca->sqlerrd[5], static_cast<int32_t>(bad.size()) + 1);

  rt->sqclstm(ca, 1, 0, "DROP TABLE NO_SUCH_TABLE!");
  EXPECT_EQ(-4004, ca->sqlcode) << message();
  EXPECT_FALSE(message().empty());

  unsigned char id[12] = {};
  rt->sqclprs(ca, 1, 0, "INSERT INTO NO_SUCH_TABLE VALUES (1)!", nullptr, id);
  EXPECT_EQ(-4004, ca->sqlcode) << message();

  // The session goes on after an error.
  direct("CREATE TABLE T (A INTEGER)");
}

TEST_P(CallInterfaceE2e, AnUnknownParseIdIsTheCallersOnExecuteAndRepeatedOnceOnParse) {
  connect();
  direct("CREATE TABLE T (A INTEGER)");
  unsigned char id[12] = {};
  parse("INSERT INTO T VALUES (7)", nullptr, id);
  unsigned char kept[12];
  std::memcpy(kept, id, sizeof kept);
  rt->sqcldrp(ca, 1, id);
  const size_t before = orders().size();
  execute("INSERT INTO T VALUES (7)", nullptr, kept);
  EXPECT_EQ(-8, ca->sqlcode) << message();
  EXPECT_EQ(1u, orders().size() - before);  // not repeated
  // The caller parses again and executes the new parse id.
  parse("INSERT INTO T VALUES (7)", nullptr, id);
  execute("INSERT INTO T VALUES (7)", nullptr, id);
  EXPECT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
}

TEST_P(CallInterfaceE2e, AParseTheKernelAnswersWithMinus8IsParsedOnceMore) {
  rt->p10finish(ca);
  std::free(ca);
  ca = nullptr;
  finish_runtime();
  kernel.stop();
  // Orders 1 and 2 are CONNECT and SET FORMAT, 3 the CREATE, 4 the parse.
  start_kernel({"--fault-order", "4", "--fault-code", "-8"});
  connect();
  direct("CREATE TABLE T (A INTEGER)");
  const size_t before = orders().size();
  unsigned char id[12] = {};
  parse("INSERT INTO T VALUES (1)", nullptr, id);
  EXPECT_EQ(2u, orders().size() - before);
  execute("INSERT INTO T VALUES (1)", nullptr, id);
  EXPECT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
}

// Values of every column type, written through parameters and read back
// through a cursor: equal to what went in, NULLs included.
TEST_P(CallInterfaceE2e, ValuesOfEveryColumnTypeComeBackEqual) {
  connect();
  direct("CREATE TABLE V (C CHAR(10), VC VARCHAR(30), FX FIXED(9,3), SI SMALLINT, IT INTEGER, "
         "FL FLOAT(15), RL REAL, DT DATE, TM TIME, TS TIMESTAMP, BL BOOLEAN, BY CHAR(4) BYTE)");
  const std::string insert = "INSERT INTO V VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
  sqldatype* in = sqlda(12);
  unsigned char ins[12] = {};
  parse(insert, in, ins);
  ASSERT_EQ(12, in->sqln);

  struct Row {
    char c[11];
    unsigned char vc[32];  // 2-byte length, then the characters
    double fx;
    int16_t si;
    int32_t it;
    double fl;
    float rl;
    char dt[11];
    char tm[9];
    char ts[27];
    int16_t bl;
    char by[4];
    int32_t ind[12];
  };
  auto bind = [](sqlvartype* v, Row& r) {
    struct Host {
      int16_t type;
      void* address;
      int32_t length;
    } hosts[12] = {{htype_charc, r.c, 11},   {htype_varchar, r.vc, 32}, {htype_float8, &r.fx, 8},
                   {htype_int2, &r.si, 2},   {htype_int4, &r.it, 4},    {htype_float8, &r.fl, 8},
                   {htype_float4, &r.rl, 4}, {htype_charc, r.dt, 11},   {htype_charc, r.tm, 9},
                   {htype_charc, r.ts, 27},  {htype_int2, &r.bl, 2},    {htype_char, r.by, 4}};
    for (int i = 0; i < 12; ++i) {
      v[i].hostvartype = hosts[i].type;
      v[i].hostvaraddr = hosts[i].address;
      v[i].collength = hosts[i].length;
      v[i].hostvarsize = hosts[i].length;
      v[i].hostindaddr = &r.ind[i];
    }
  };
  Row w{};
  std::strcpy(w.c, "alpha");
  const char vc[] = "varying text";
  const int16_t vc_length = sizeof vc - 1;
  std::memcpy(w.vc, &vc_length, 2);
  std::memcpy(w.vc + 2, vc, sizeof vc - 1);
  w.fx = -123456.789;
  w.si = -32768;
  w.it = 2147483647;
  w.fl = 6.02214076e23;
  w.rl = 1.5f;
  std::strcpy(w.dt, "2024-02-29");
  std::strcpy(w.tm, "23:59:58");
  std::strcpy(w.ts, "2024-02-29 23:59:58.123456");
  w.bl = 1;
  std::memcpy(w.by, "\x01\x00\xfe\x7f", 4);
  bind(sqlda_entries(in), w);
  execute(insert, in, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
  // A second row of NULLs.
  Row nulls = w;
  for (int32_t& i : nulls.ind) i = -1;
  bind(sqlda_entries(in), nulls);
  execute(insert, in, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();

  // The cursor: DECLARE, its open by execute, FETCH twice, CLOSE.
  const std::string declare =
      "DECLARE \"C1\" CURSOR FOR SELECT C, VC, FX, SI, IT, FL, RL, DT, TM, TS, BL, BY FROM V "
      "ORDER BY IT DESC";  // the NULLs last
  unsigned char cursor[12] = {};
  parse(declare, nullptr, cursor);
  execute(declare, nullptr, cursor);
  ASSERT_EQ(0, ca->sqlcode) << message();
  sqldatype* out = sqlda(12);
  unsigned char fetch[12] = {};
  parse(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(12, out->sqld);
  Row r{};
  bind(sqlda_entries(out), r);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_STREQ("alpha", r.c);
  int16_t n = 0;
  std::memcpy(&n, r.vc, 2);
  EXPECT_EQ(vc, std::string(reinterpret_cast<char*>(r.vc + 2), static_cast<size_t>(n)));
  EXPECT_DOUBLE_EQ(w.fx, r.fx);
  EXPECT_EQ(w.si, r.si);
  EXPECT_EQ(w.it, r.it);
  EXPECT_DOUBLE_EQ(w.fl, r.fl);
  EXPECT_FLOAT_EQ(w.rl, r.rl);
  EXPECT_STREQ(w.dt, r.dt);
  EXPECT_STREQ(w.tm, r.tm);
  EXPECT_STREQ(w.ts, r.ts);
  EXPECT_EQ(1, r.bl);
  EXPECT_EQ(0, std::memcmp(w.by, r.by, 4));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(0, r.ind[i]) << i;

  Row second{};
  bind(sqlda_entries(out), second);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  for (int i = 0; i < 12; ++i) EXPECT_EQ(-1, second.ind[i]) << i;

  execute(" FETCH \"C1\"", out, fetch);
  EXPECT_EQ(100, ca->sqlcode) << message();
  unsigned char close[12] = {};
  parse("CLOSE \"C1\"", nullptr, close);
  execute("CLOSE \"C1\"", nullptr, close);
  EXPECT_EQ(0, ca->sqlcode) << message();
}

// ---- The trace files -----------------------------------------------------------------
// Opened by the runtime options, with the result and time lines of each
// call from a clock of the test's own, whose readings advance by a step.

int clock_seconds = 0;  // after 09:26:00
int clock_step = 0;
void test_clock(char* date, char* time) {
  const int s = 9 * 3600 + 26 * 60 + clock_seconds;
  clock_seconds += clock_step;
  char text[16];
  std::snprintf(text, sizeof text, "00%02d%02d%02d", s / 3600 % 24, s / 60 % 60, s % 60);
  std::memcpy(date, "20260314", 8);
  std::memcpy(time, text, 8);
}
// The test's clock in place for the life of the object.
struct TestClock {
  TestClock() { p01xset_clock(test_clock); }
  ~TestClock() { p01xset_clock(nullptr); }
};
// The next call begins at `minute` past 09:26, and each order takes
// `seconds` (its request and its receive read the clock once each).
void at(int minute, int seconds = 0) {
  clock_seconds = minute * 60;
  clock_step = seconds;
}

// A zero-terminated text as the host variable of a descriptor entry.
void bind_text(sqlvartype& v, const void* value, size_t size) {
  v.hostvartype = htype_charc;
  v.hostvaraddr = const_cast<void*>(value);
  v.collength = static_cast<int32_t>(size);
  v.hostvarsize = static_cast<int32_t>(size);
}

class TraceFilesE2e : public CallInterfaceE2e {
 protected:
  // A new environment whose first contact takes the trace from `options`.
  void trace_by_options(const std::string& options) {
    rt->p10finish(ca);
    std::free(ca);
    ca = nullptr;
    options_env.set(options);
    open_environment();
  }
  // The trace file, once the environment is finished, against its golden
  // file (the TCP session's node in place of the local one's); no password
  // and no cryptname in it.
  void expect_golden(const std::string& trace, const std::string& golden_name) {
    rt->p10finish(ca);
    const std::string text = lorva_test::read_file(trace);
    // Parse ids are the kernel's to choose: the golden file names them.
    const std::string shown =
        std::regex_replace(text, std::regex("(PARSEID: [A-Z ]{6}:  )[0-9A-F]{24}"), "$1<parse id>");
    std::string golden = lorva_test::read_file(std::string(LORVA_SOURCE_DIR) +
                                               "/tests/e2e/golden/" + golden_name);
    const std::string no_node = "SERVERNODE: " + std::string(64, ' ');
    if (GetParam() == Transport::tcp && golden.find(no_node) != std::string::npos) {
      std::string node = "SERVERNODE: localhost";
      node.resize(no_node.size(), ' ');
      golden.replace(golden.find(no_node), no_node.size(), node);
    }
    EXPECT_EQ(golden, shown) << text;
    std::string clear = "SECRET";
    clear.resize(18, ' ');
    unsigned char cryptname[24];
    p03encrypt(clear.c_str(), cryptname);
    EXPECT_EQ(std::string::npos, text.find("SECRET"));
    EXPECT_EQ(std::string::npos, text.find(std::string(reinterpret_cast<char*>(cryptname), 8)));
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      EXPECT_LE(end - start, 80u);
    }
  }
};

TEST_P(TraceFilesE2e, AConnectInTheShortTrace) {
  TestClock clock;
  trace_by_options("-T -F " + dir.file("connect.pct"));
  at(0);
  connect();
  EXPECT_EQ(2, ca->sqlcaxa.xa_trace_kind);
  at(1);
  rt->sqclstm(ca, 1, 37, "SELECT * FROM NOSUCHTABLE WHERE A = 1");
  EXPECT_EQ(-4004, ca->sqlcode);
  at(2);
  rt->sqclrel(ca, 1);
  expect_golden(dir.file("connect.pct"), "runtime_trace_connect.txt");
}

TEST_P(TraceFilesE2e, StatementsWithParametersInTheLongTrace) {
  TestClock clock;
  trace_by_options("-X -F " + dir.file("values.pct"));
  at(0);
  connect();
  at(1);
  direct("CREATE TABLE DEADM (DocumentURL CHAR(80), Username CHAR(18), Password CHAR(24))");

  // The administration table keeps a cryptname as the stored password.
  std::string clear = "SECRET";
  clear.resize(18, ' ');
  unsigned char cryptname[25] = {};
  p03encrypt(clear.c_str(), cryptname);
  const char url[] = "http://www.host/de/form.html";
  const char user[] = "DEUSER";
  const std::string insert = "INSERT INTO DEADM (DocumentURL, Username, Password) VALUES (?, ?, ?)";
  sqldatype* in = sqlda(3);
  unsigned char ins[12] = {};
  at(2);
  parse(insert, in, ins);
  ASSERT_EQ(3, in->sqln);
  bind_text(sqlda_entries(in)[0], url, sizeof url);
  bind_text(sqlda_entries(in)[1], user, sizeof user);
  bind_text(sqlda_entries(in)[2], cryptname, sizeof cryptname);
  at(3, 2);  // an execute of two seconds
  execute(insert, in, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);

  // The password column read back through a cursor.
  const std::string declare =
      "DECLARE \"C1\" CURSOR FOR SELECT Username, Password FROM DEADM WHERE DocumentURL = ?";
  sqldatype* key = sqlda(1);
  unsigned char cursor[12] = {};
  at(4);
  parse(declare, key, cursor);
  bind_text(sqlda_entries(key)[0], url, sizeof url);
  execute(declare, key, cursor);
  ASSERT_EQ(0, ca->sqlcode) << message();
  sqldatype* out = sqlda(2);
  unsigned char fetch[12] = {};
  at(5);
  parse(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(2, out->sqld);
  char user_back[19] = {};
  unsigned char cryptname_back[25] = {};
  bind_text(sqlda_entries(out)[0], user_back, sizeof user_back);
  bind_text(sqlda_entries(out)[1], cryptname_back, sizeof cryptname_back);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(0, std::memcmp(cryptname, cryptname_back, 24));

  const std::string remove = "DELETE FROM DEADM WHERE (DocumentURL = ?) AND (Password = ?)";
  sqldatype* both = sqlda(2);
  unsigned char del[12] = {};
  at(6);
  parse(remove, both, del);
  bind_text(sqlda_entries(both)[0], url, sizeof url);
  bind_text(sqlda_entries(both)[1], cryptname, sizeof cryptname);
  execute(remove, both, del);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
  const std::string text = lorva_test::read_file(dir.file("values.pct"));
  EXPECT_EQ(std::string::npos, text.find(reinterpret_cast<char*>(cryptname)));
  expect_golden(dir.file("values.pct"), "runtime_trace_parameters.txt");
}

INSTANTIATE_TEST_SUITE_P(Transports, TraceFilesE2e,
                         ::testing::Values(Transport::local, Transport::tcp), name_of);

INSTANTIATE_TEST_SUITE_P(Transports, CallInterfaceE2e,
                         ::testing::Values(Transport::local, Transport::tcp), name_of);

}  // namespace
