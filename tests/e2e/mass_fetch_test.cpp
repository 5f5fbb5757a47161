// Mass fetch against the real stand-in kernel, over local IPC and over TCP,
// as the ODBC driver fetches: a cursor declared and opened, its FFETCH
// statements parsed once for each direction and executed again and again.
// For results of 0, 3, 250, 251, 600 and 10000 rows, of one narrow column
// (250 rows to a reply) and of five columns (fewer), every row delivered in
// NEXT, PREV, FIRST, LAST, SAME and POS is the row SQLite gives for the same
// query, and the kernel's log counts the orders: one for each reply of
// rows, one more to learn the end when nothing told it before. Then the
// 19th result set at once and a plain FETCH of a result set that a mass
// fetch serves.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/runtime_calls.h"
#include "testing/test_support.h"
#include "tests/e2e/call_interface_fixture.h"

namespace {

using call_e2e::name_of;
using call_e2e::Transport;

constexpr int kTableRows = 10000;
// Text and variable part of a reply, less the result-set id, the count
// part and the row count: the room for the rows of one reply.
constexpr int kRowRoom = 8240 - 12 - 11 - 2;

// One row as the host variables receive it, and as SQLite gives it.
struct Row {
  int32_t id = 0;
  char name[21] = {};
  double amount = 0;
  char day[11] = {};
  int16_t flag = 0;
  int32_t indicators[5] = {};
};

bool operator==(const Row& a, const Row& b) {
  return a.id == b.id && std::strcmp(a.name, b.name) == 0 && a.amount == b.amount &&
         std::strcmp(a.day, b.day) == 0 && a.flag == b.flag;
}

std::string shown(const Row& r) {
  return std::to_string(r.id) + " '" + r.name + "' " + std::to_string(r.amount) + " " + r.day +
         " " + std::to_string(r.flag);
}

// A query of the table: its columns (1 or 5) and the rows up to `rows`.
struct Query {
  int columns;
  int rows;
  std::string select() const {
    return std::string(columns == 1 ? "SELECT ID" : "SELECT ID, NAME, AMOUNT, DAY, FLAG") +
           " FROM T WHERE ID <= " + std::to_string(rows) + " ORDER BY ID";
  }
};

// One FFETCH statement of the cursor, parsed once.
struct Fetch {
  std::string text;
  sqldatype* d = nullptr;
  unsigned char id[12] = {};
  Row row;
};

class MassFetchE2e : public call_e2e::CallInterfaceKernel {
 protected:
  void SetUp() override {
    CallInterfaceKernel::SetUp();
    connect();
    direct(
        "CREATE TABLE T (ID INTEGER, NAME CHAR(20), AMOUNT FIXED(9,2), DAY DATE, "
        "FLAG BOOLEAN)");
    direct(
        "INSERT INTO T WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE "
        "X < " +
            std::to_string(kTableRows) +
            ") SELECT X, 'name ' || X, X * 1.25 - 4000, "
            "date('2000-01-01', '+' || X || ' days'), X % 3 = 0 FROM K",
        kTableRows);
    direct("COMMIT WORK");
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(dir.file("data/LORVADB.db").c_str(), &db,
                                         SQLITE_OPEN_READONLY, nullptr));
  }
  void TearDown() override {
    sqlite3_close(db);
    CallInterfaceKernel::TearDown();
  }

  // The rows of the query as SQLite gives them, from row 1.
  std::vector<Row> expected_rows(const Query& q) {
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, q.select().c_str(), -1, &st, nullptr));
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row r;
      r.id = sqlite3_column_int(st, 0);
      if (q.columns == 5) {
        std::snprintf(r.name, sizeof r.name, "%s", sqlite3_column_text(st, 1));
        r.amount = sqlite3_column_double(st, 2);
        std::snprintf(r.day, sizeof r.day, "%s", sqlite3_column_text(st, 3));
        r.flag = static_cast<int16_t>(sqlite3_column_int(st, 4));
      }
      rows.push_back(r);
    }
    sqlite3_finalize(st);
    return rows;
  }

  // DECLARE "C" for the query, and its open.
  void declare(const Query& q) {
    declare_text = "DECLARE \"C\" CURSOR FOR " + q.select();
    parse(declare_text, nullptr, declared);
    open();
  }
  void open() {
    execute(declare_text, nullptr, declared);
    ASSERT_EQ(0, ca->sqlcode) << message();
  }
  void parse_fetch(Fetch& f, const std::string& direction, int columns) {
    f.text = "FFETCH " + direction + "\"C\"";
    if (f.d == nullptr) f.d = sqlda(5);
    parse(f.text, f.d, f.id);
    ASSERT_EQ(columns, f.d->sqld);
    sqlvartype* v = sqlda_entries(f.d);
    Row& r = f.row;
    struct Host {
      int16_t type;
      void* address;
      int32_t length;
    } hosts[5] = {{htype_int4, &r.id, 4},
                  {htype_charc, r.name, sizeof r.name},
                  {htype_float8, &r.amount, 8},
                  {htype_charc, r.day, sizeof r.day},
                  {htype_int2, &r.flag, 2}};
    for (int i = 0; i < columns; ++i) {
      v[i].hostvartype = hosts[i].type;
      v[i].hostvaraddr = hosts[i].address;
      v[i].collength = hosts[i].length;
      v[i].hostvarsize = hosts[i].length;
      v[i].hostindaddr = &r.indicators[i];
    }
  }
  // Executes the FETCH: the row number it delivered (from 1, found among
  // the expected rows by its ID), 0 for ROW NOT FOUND, -1 otherwise.
  int fetch(Fetch& f, const std::vector<Row>& rows) {
    f.row = Row{};
    execute(f.text, f.d, f.id);
    if (ca->sqlcode == 100) return 0;
    if (ca->sqlcode != 0) {
      ADD_FAILURE() << f.text << ": " << ca->sqlcode << " " << message();
      return -1;
    }
    const int n = f.row.id;
    if (n < 1 || n > static_cast<int>(rows.size()) || !(rows[n - 1] == f.row)) {
      ADD_FAILURE() << f.text << " gave " << shown(f.row);
      return -1;
    }
    return n;
  }
  // The drop of the DECLARE's parse id, as the driver's end of a statement.
  void drop_cursor() { rt->sqcldrp(ca, 1, declared); }
  // The orders the kernel logged so far.
  size_t logged() { return orders().size(); }

  sqlite3* db = nullptr;
  std::string declare_text;
  unsigned char declared[12] = {};
};

// Rows of `width` bytes that one reply holds.
int rows_per_reply(int width) { return std::min(250, kRowRoom / width); }

TEST_P(MassFetchE2e, EveryDirectionDeliversSqlitesRowsWithTheFewestOrders) {
  for (const int columns : {1, 5}) {
    for (const int n : {0, 3, 250, 251, 600, 10000}) {
      const Query q{columns, n};
      SCOPED_TRACE(q.select());
      const std::vector<Row> rows = expected_rows(q);
      ASSERT_EQ(static_cast<size_t>(n), rows.size());
      declare(q);
      Fetch next, prev, first, last, same, pos;
      parse_fetch(next, "", columns);
      parse_fetch(prev, "PREV ", columns);
      parse_fetch(first, "FIRST ", columns);
      parse_fetch(last, "LAST ", columns);
      parse_fetch(same, "SAME ", columns);
      const int r = rows_per_reply(next.d->sqloutlen);
      const int replies = (n + r - 1) / r;  // replies that hold rows

      // Forwards on the first open: the end is known from a reply with
      // room left, or asked for once more after full replies.
      size_t before = logged();
      for (int i = 1; i <= n; ++i) ASSERT_EQ(i, fetch(next, rows));
      EXPECT_EQ(0, fetch(next, rows));
      EXPECT_EQ(0, fetch(next, rows));
      EXPECT_EQ(static_cast<size_t>(n / r + 1), logged() - before) << "forwards, r " << r;

      // Backwards from behind the end: the last reply's rows are held, the
      // rows before them come in one reply each.
      before = logged();
      for (int i = n; i >= 1; --i) ASSERT_EQ(i, fetch(prev, rows));
      EXPECT_EQ(0, fetch(prev, rows));
      EXPECT_EQ(0, fetch(prev, rows));
      EXPECT_EQ(n == 0 ? 1u : static_cast<size_t>(replies - 1), logged() - before) << "backwards";
      if (n > 0) {
        EXPECT_EQ(1, fetch(next, rows));
      }

      // Opened again, the open's row count is the total: no order asks for
      // the end.
      open();
      before = logged();
      for (int i = 1; i <= n; ++i) ASSERT_EQ(i, fetch(next, rows));
      EXPECT_EQ(0, fetch(next, rows));
      EXPECT_EQ(static_cast<size_t>(std::max(replies, 1)), logged() - before) << "reopened";
      if (n == 0) {
        drop_cursor();
        continue;
      }

      // The other directions on a third open.
      open();
      const int middle = (n + 1) / 2;
      const bool one_reply = n <= r;
      struct Step {
        Fetch* f;
        int row;     // 0: ROW NOT FOUND
        int orders;  // orders this fetch sends
      };
      const std::vector<Step> steps = {
          {&first, 1, 1},
          {&last, n, one_reply ? 0 : 1},
          {&prev, n - 1, 0},
          {&same, n - 1, 0},
      };
      for (const Step& s : steps) {
        SCOPED_TRACE(s.f->text);
        before = logged();
        EXPECT_EQ(s.row, fetch(*s.f, rows));
        EXPECT_EQ(static_cast<size_t>(s.orders), logged() - before);
      }
      // POS of the middle row: held when the last reply holds it.
      parse_fetch(pos, "POS(" + std::to_string(middle) + ") ", columns);
      const bool held = one_reply || middle >= n - r + 1;
      before = logged();
      EXPECT_EQ(middle, fetch(pos, rows));
      EXPECT_EQ(middle < n ? middle + 1 : 0, fetch(next, rows));
      EXPECT_EQ(held ? 0u : 1u, logged() - before) << "POS " << middle;
      parse_fetch(pos, "POS(" + std::to_string(n + 1) + ") ", columns);
      before = logged();
      EXPECT_EQ(0, fetch(pos, rows));
      EXPECT_EQ(1, fetch(first, rows));
      EXPECT_EQ(0, fetch(prev, rows));
      EXPECT_EQ(one_reply ? 0u : 1u, logged() - before) << "POS behind the end, FIRST, PREV";
      // Before the beginning there is no row for SAME; NEXT goes on from it.
      execute(same.text, same.d, same.id);
      EXPECT_EQ(-7026, ca->sqlcode);
      before = logged();
      EXPECT_EQ(1, fetch(next, rows));
      EXPECT_EQ(1, fetch(same, rows));
      EXPECT_EQ(2, fetch(next, rows));
      EXPECT_EQ(0u, logged() - before);
      drop_cursor();
    }
  }
}

TEST_P(MassFetchE2e, The19thResultSetAtOnceIsRefusedAndACloseMakesRoom) {
  std::vector<std::string> declares;
  std::vector<std::array<unsigned char, 12>> ids(19);
  std::vector<Fetch> fetches(19);
  for (int i = 0; i < 19; ++i) {
    declares.push_back("DECLARE \"C" + std::to_string(i) +
                       "\" CURSOR FOR SELECT ID FROM T WHERE ID <= " + std::to_string(i + 1) +
                       " ORDER BY ID");
    parse(declares[i], nullptr, ids[i].data());
    execute(declares[i], nullptr, ids[i].data());
    ASSERT_EQ(0, ca->sqlcode) << message();
    Fetch& f = fetches[i];
    f.text = "FFETCH \"C" + std::to_string(i) + "\"";
    f.d = sqlda(1);
    rt->sqclprs(ca, 1, static_cast<int16_t>(f.text.size()), f.text.c_str(), f.d, f.id);
    if (i < 18) {
      ASSERT_EQ(0, ca->sqlcode) << i << ": " << message();
    }
  }
  EXPECT_EQ(-705, ca->sqlcode);
  EXPECT_EQ("TOO MANY FFETCH STATEMENTS", message());
  EXPECT_EQ(43, fetches[18].id[10]);

  // The driver's CLOSE of the first cursor frees its entry.
  unsigned char close[12] = {};
  parse("CLOSE \"C0\"", nullptr, close);
  execute("CLOSE \"C0\"", nullptr, close);
  ASSERT_EQ(0, ca->sqlcode) << message();
  Fetch& last = fetches[18];
  parse(last.text, last.d, last.id);
  int32_t id = 0;
  sqlda_entries(last.d)[0].hostvartype = htype_int4;
  sqlda_entries(last.d)[0].hostvaraddr = &id;
  for (int i = 1; i <= 19; ++i) {
    execute(last.text, last.d, last.id);
    ASSERT_EQ(0, ca->sqlcode) << message();
    EXPECT_EQ(i, id);
  }
  execute(last.text, last.d, last.id);
  EXPECT_EQ(100, ca->sqlcode);
}

TEST_P(MassFetchE2e, APlainFetchOfAResultSetThatAMassFetchServesIsRefused) {
  const Query q{1, 5};
  const std::vector<Row> rows = expected_rows(q);
  declare(q);
  Fetch next;
  parse_fetch(next, "", 1);
  EXPECT_EQ(1, fetch(next, rows));
  sqldatype* d = sqlda(1);
  unsigned char plain[12] = {};
  rt->sqclprs(ca, 1, 0, " FETCH \"C\"!", d, plain);
  EXPECT_EQ(-750, ca->sqlcode);
  EXPECT_EQ("FFETCH AND FETCH MIX NOT ALLOWED", message());
  // The mass fetch goes on where it was.
  EXPECT_EQ(2, fetch(next, rows));
}

TEST_P(MassFetchE2e, TheTraceOnChangesNeitherTheRowsNorTheOrders) {
  // A new environment whose first contact turns the long trace on.
  rt->p10finish(ca);
  std::free(ca);
  ca = nullptr;
  options_env.set("-X -F " + dir.file("fetch.pct"));
  open_environment();
  connect();
  const Query q{1, 600};
  const std::vector<Row> rows = expected_rows(q);
  declare(q);
  Fetch next, prev;
  parse_fetch(next, "", 1);
  parse_fetch(prev, "PREV ", 1);
  size_t before = logged();
  for (int i = 1; i <= 600; ++i) ASSERT_EQ(i, fetch(next, rows));
  EXPECT_EQ(0, fetch(next, rows));
  for (int i = 600; i >= 1; --i) ASSERT_EQ(i, fetch(prev, rows));
  EXPECT_EQ(5u, logged() - before);  // 250, 250 and 100 rows; 251 to 500, 1 to 250
  rt->p10finish(ca);
  std::free(ca);
  ca = nullptr;
  const std::string trace = lorva_test::read_file(dir.file("fetch.pct"));
  EXPECT_NE(std::string::npos, trace.find("MFETCH PREV \"C\"")) << trace.substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(Transports, MassFetchE2e,
                         ::testing::Values(Transport::local, Transport::tcp), name_of);

}  // namespace
