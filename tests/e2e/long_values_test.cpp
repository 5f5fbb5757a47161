// LONG values through the SQL runtime's call interface against the real
// stand-in kernel, over local IPC and TCP, as the ODBC driver moves them:
// the first piece with the execute, further pieces and the closing empty
// one by p10putlongdata, the first piece of a result's LONG column with the
// fetch and the rest by p10getlongdata. Values of 20000 bytes and of 1 MB,
// text and bytes, an empty value and NULL; a value read into a buffer
// smaller than a piece; truncation and the indicator; LONG columns beside
// others and two in one row; a savepoint rolled back over a LONG value; and
// the orders each step sends, from the kernel's log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/long_values.h"
#include "tests/e2e/call_interface_fixture.h"

namespace {

using call_e2e::name_of;
using Orders = std::vector<std::string>;

// The driver's piece: MaxBlockSize 32767 less one.
constexpr size_t kPiece = 32766;

// A value whose every byte can be told from its neighbours, zero bytes
// included for the byte values.
std::string value_of(size_t n, bool bytes) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i * 7 + i / 251;
    v[i] = bytes ? static_cast<char>(x % 256) : static_cast<char>('!' + x % 90);
  }
  return v;
}

// A host variable as the driver keeps a LONG value: a 2-byte length, then
// the bytes (host type 15), in storage of a fixed size.
struct LongBuffer {
  explicit LongBuffer(size_t room) : bytes(room + 2, 0xAA) {}
  void set(const std::string& piece) {
    const auto n = static_cast<int16_t>(piece.size());
    std::memcpy(bytes.data(), &n, 2);
    std::memcpy(bytes.data() + 2, piece.data(), piece.size());
  }
  std::string get() const {
    int16_t n = 0;
    std::memcpy(&n, bytes.data(), 2);
    return std::string(reinterpret_cast<const char*>(bytes.data()) + 2, static_cast<size_t>(n));
  }
  void bind(sqlvartype& v, int32_t* indicator) {
    v.hostvartype = htype_varchar;
    v.hostvaraddr = bytes.data();
    v.collength = static_cast<int32_t>(bytes.size());
    v.hostvarsize = static_cast<int32_t>(bytes.size());
    v.hostindaddr = indicator;
  }
  std::vector<unsigned char> bytes;
};

class LongValuesE2e : public call_e2e::CallInterfaceKernel {
 protected:
  // The orders of `type` in `orders`.
  static size_t count_of(const Orders& orders, const std::string& type) {
    return static_cast<size_t>(std::count_if(orders.begin(), orders.end(), [&](const std::string& o) {
      return o.rfind(type + " ", 0) == 0;
    }));
  }

  // Writes `value` as the LONG parameter `number` of a parsed statement,
  // in the driver's pieces: the first with the execute, the others by
  // p10putlongdata, then the empty one that ends it. `next` is the
  // parameter that offers its value after this one (0: this is the last).
  void put_value(const std::string& statement, sqldatype* d, unsigned char* id, int16_t number,
                 const std::string& value, LongBuffer& buffer, bool executes, int16_t next) {
    size_t at = 0;
    int16_t n = number;
    do {
      const std::string piece = value.substr(at, kPiece);
      buffer.set(piece);
      if (executes && at == 0) {
        execute(statement, d, id);
        ASSERT_EQ(0, ca->sqlcode) << message();
      } else {
        n = number;
        rt->p10putlongdata(ca, 1, &n, d, id);
        ASSERT_EQ(0, ca->sqlcode) << message();
        ASSERT_EQ(number, n);
      }
      at += piece.size();
    } while (at < value.size());
    if (next != 0) return;
    buffer.set("");
    n = number;
    rt->p10putlongdata(ca, 1, &n, d, id);
    ASSERT_EQ(0, ca->sqlcode) << message();
    EXPECT_EQ(0, n);
  }

  // Reads the rest of LONG column `number` by p10getlongdata behind what
  // the fetch put into its buffer; returns the whole value. *next is the
  // number the last step answered.
  std::string get_value(sqldatype* d, unsigned char* id, int16_t number, LongBuffer& buffer,
                        int16_t* next, size_t* steps = nullptr) {
    std::string value = buffer.get();
    int16_t n = number;
    size_t count = 0;
    while (n == number) {
      // As the driver does: the length 0 first, so that a step that reads
      // nothing leaves nothing in the buffer.
      buffer.set("");
      rt->p10getlongdata(ca, 1, &n, d, id);
      EXPECT_EQ(0, ca->sqlcode) << message();
      if (ca->sqlcode != 0) break;
      ++count;
      value += buffer.get();
    }
    if (steps != nullptr) *steps = count;
    *next = n;
    return value;
  }

  // A cursor over `query` opened, and its FETCH parsed into `out`.
  void open_cursor(const std::string& query, sqldatype* out, unsigned char* fetch) {
    unsigned char cursor[12] = {};
    const std::string declare = "DECLARE \"C1\" CURSOR FOR " + query;
    parse(declare, nullptr, cursor);
    execute(declare, nullptr, cursor);
    ASSERT_EQ(0, ca->sqlcode) << message();
    parse(" FETCH \"C1\"", out, fetch);
  }
  void close_cursor() {
    unsigned char close[12] = {};
    parse("CLOSE \"C1\"", nullptr, close);
    execute("CLOSE \"C1\"", nullptr, close);
  }
};

TEST_P(LongValuesE2e, TextAndByteValuesComeBackEqualInTheDriversPieces) {
  connect();
  direct("CREATE TABLE T (K INTEGER, TX LONG, BY LONG BYTE)");
  direct("COMMIT WORK");
  struct Case {
    int32_t key;
    size_t size;
  } cases[] = {{1, 20000}, {2, 1u << 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string text = value_of(c.size, false);
    const std::string bytes = value_of(c.size, true);
    const std::string insert = "INSERT INTO T VALUES (?, ?, ?)";
    sqldatype* in = sqlda(3);
    unsigned char id[12] = {};
    parse(insert, in, id);
    ASSERT_EQ(3, in->sqln);
    sqlvartype* v = sqlda_entries(in);
    EXPECT_EQ(dtype_long_char, v[1].coltype);
    EXPECT_EQ(dtype_long_byte, v[2].coltype);
    int32_t key = c.key;
    v[0].hostvartype = htype_int4;
    v[0].hostvaraddr = &key;
    LongBuffer tx(kPiece), by(kPiece);
    int32_t indicators[3] = {};
    tx.bind(v[1], &indicators[1]);
    by.bind(v[2], &indicators[2]);
    const size_t before = orders().size();
    put_value(insert, in, id, 2, text, tx, true, 3);
    put_value(insert, in, id, 3, bytes, by, false, 0);
    EXPECT_EQ(1, ca->sqlerrd[2]);
    const Orders sent = orders_after(before);
    // No order carries more than 8000 bytes of a value.
    const size_t puts = count_of(sent, "28");
    EXPECT_EQ(1u, count_of(sent, "2"));
    EXPECT_GE((puts + 1) * 8000, 2 * c.size);
    if (c.size == 20000) {
      // Three orders take each value: 7926 bytes go with the execute (its
      // row takes 73), 7964 with each put-value order; the order that ends
      // the first value begins the second (7931); one order ends the input.
      EXPECT_EQ(6u, puts) << ::testing::PrintToString(sent);
    }
    direct("COMMIT WORK");

    // Read back: the first piece with the fetch, the rest by the runtime's
    // LONG steps in the driver's buffer size.
    sqldatype* out = sqlda(3);
    unsigned char fetch[12] = {};
    open_cursor("SELECT K, TX, BY FROM T WHERE K = " + std::to_string(c.key), out, fetch);
    ASSERT_EQ(3, out->sqld);
    sqlvartype* o = sqlda_entries(out);
    int32_t k = 0;
    int32_t ind[3] = {};
    o[0].hostvartype = htype_int4;
    o[0].hostvaraddr = &k;
    o[0].hostindaddr = &ind[0];
    LongBuffer rtx(kPiece + 1), rby(kPiece + 1);
    rtx.bind(o[1], &ind[1]);
    rby.bind(o[2], &ind[2]);
    execute(" FETCH \"C1\"", out, fetch);
    ASSERT_EQ(0, ca->sqlcode) << message();
    EXPECT_EQ(c.key, k);
    // The fetch read the first LONG column; a value cut at its buffer has
    // its length in the indicator and raises the warning.
    const bool cut = c.size > kPiece + 1;
    EXPECT_EQ(cut ? static_cast<int32_t>(c.size) : 0, ind[1]);
    EXPECT_EQ(cut ? 'W' : ' ', ca->sqlwarn[1]);
    int16_t next = 0;
    EXPECT_EQ(text, get_value(out, fetch, 2, rtx, &next));
    EXPECT_EQ(-2, next);  // another LONG column follows, and starts
    EXPECT_EQ(bytes, get_value(out, fetch, 3, rby, &next));
    EXPECT_EQ(0, next);
    close_cursor();
  }
}

TEST_P(LongValuesE2e, EmptyAndNullValuesAndAColumnBesideOthers) {
  connect();
  direct("CREATE TABLE T (K INTEGER, V LONG, N CHAR(10))");
  const std::string insert = "INSERT INTO T VALUES (?, ?, ?)";
  sqldatype* in = sqlda(3);
  unsigned char id[12] = {};
  parse(insert, in, id);
  sqlvartype* v = sqlda_entries(in);
  int32_t key = 0;
  char name[11] = "";
  v[0].hostvartype = htype_int4;
  v[0].hostvaraddr = &key;
  v[2].hostvartype = htype_charc;
  v[2].hostvaraddr = name;
  v[2].collength = sizeof name;
  LongBuffer buffer(kPiece);
  int32_t indicators[3] = {};
  buffer.bind(v[1], &indicators[1]);
  // An empty value ends in the execute: the statement runs at once, and
  // there is nothing left to put.
  key = 1;
  std::strcpy(name, "empty");
  buffer.set("");
  size_t before = orders().size();
  execute(insert, in, id);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
  EXPECT_EQ(Orders{"2  0"}, orders_after(before));
  int16_t n = 2;
  rt->p10putlongdata(ca, 1, &n, in, id);
  EXPECT_EQ(0, n);
  EXPECT_EQ(1u, orders_after(before).size());
  // NULL travels as NULL, without a LONG order.
  key = 2;
  std::strcpy(name, "null");
  indicators[1] = -1;
  before = orders().size();
  execute(insert, in, id);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(Orders{"2  0"}, orders_after(before));
  // A short value beside the other columns.
  key = 3;
  std::strcpy(name, "short");
  indicators[1] = 0;
  put_value(insert, in, id, 2, "a LONG value", buffer, true, 0);
  direct("COMMIT WORK");

  sqldatype* out = sqlda(3);
  unsigned char fetch[12] = {};
  open_cursor("SELECT K, V, N FROM T ORDER BY K", out, fetch);
  sqlvartype* o = sqlda_entries(out);
  int32_t k = 0;
  char n_out[11] = "";
  int32_t ind[3] = {};
  o[0].hostvartype = htype_int4;
  o[0].hostvaraddr = &k;
  o[2].hostvartype = htype_charc;
  o[2].hostvaraddr = n_out;
  o[2].collength = sizeof n_out;
  o[2].hostindaddr = &ind[2];
  LongBuffer r(kPiece + 1);
  r.bind(o[1], &ind[1]);
  const struct {
    int32_t key;
    int32_t indicator;
    const char* value;
    const char* name;
    size_t gets;  // get-value orders of the fetch
  } rows[] = {{1, 0, "", "empty", 0}, {2, -1, nullptr, "null", 0}, {3, 0, "a LONG value", "short", 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    before = orders().size();
    execute(" FETCH \"C1\"", out, fetch);
    ASSERT_EQ(0, ca->sqlcode) << message();
    EXPECT_EQ(row.gets, count_of(orders_after(before), "29"));
    EXPECT_EQ(row.key, k);
    EXPECT_STREQ(row.name, n_out);
    EXPECT_EQ(row.indicator, ind[1]);
    if (row.value != nullptr) {
      EXPECT_EQ(row.value, r.get());
      // Nothing is left of it.
      before = orders().size();
      int16_t c = 2;
      rt->p10getlongdata(ca, 1, &c, out, fetch);
      EXPECT_EQ(0, c);
      EXPECT_TRUE(orders_after(before).empty());
    }
  }
  close_cursor();
}

TEST_P(LongValuesE2e, ABufferSmallerThanAPieceIsFedFromTheKeptBytes) {
  connect();
  direct("CREATE TABLE T (V LONG BYTE)");
  const std::string value = value_of(20000, true);
  sqldatype* in = sqlda(1);
  unsigned char id[12] = {};
  parse("INSERT INTO T VALUES (?)", in, id);
  LongBuffer buffer(kPiece);
  int32_t indicator = 0;
  buffer.bind(sqlda_entries(in)[0], &indicator);
  put_value("INSERT INTO T VALUES (?)", in, id, 1, value, buffer, true, 0);

  sqldatype* out = sqlda(1);
  unsigned char fetch[12] = {};
  open_cursor("SELECT V FROM T", out, fetch);
  LongBuffer small(100);
  int32_t ind = 0;
  small.bind(sqlda_entries(out)[0], &ind);
  size_t before = orders().size();
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  // The first piece's excess waits in the long-column buffer.
  EXPECT_EQ(100u, small.get().size());
  EXPECT_EQ(20000, ind);
  int16_t next = 0;
  size_t steps = 0;
  EXPECT_EQ(value, get_value(out, fetch, 1, small, &next, &steps));
  EXPECT_EQ(0, next);
  EXPECT_EQ(199u, steps);
  // The kernel was asked only when the kept bytes were used up: three
  // pieces of at most 8205 bytes.
  const Orders sent = orders_after(before);
  EXPECT_EQ(3u, count_of(sent, "29")) << ::testing::PrintToString(sent);
  close_cursor();
}

TEST_P(LongValuesE2e, TruncationRaisesTheWarningOrWithoutAnIndicatorAnError) {
  connect();
  direct("CREATE TABLE T (V LONG)");
  direct("INSERT INTO T VALUES ('" + std::string(300, 'x') + "')");
  sqldatype* out = sqlda(1);
  unsigned char fetch[12] = {};
  open_cursor("SELECT V FROM T", out, fetch);
  // Fixed characters of 40 bytes; the FETCH parsed again describes its
  // entry afresh, so the host variable is bound before every execute.
  char host[40];
  int32_t ind = 0;
  const auto bind = [&](int32_t* indicator) {
    sqlvartype& o = sqlda_entries(out)[0];
    o.hostvartype = htype_char;
    o.hostvaraddr = host;
    o.collength = sizeof host;
    o.hostvarsize = sizeof host;
    o.hostindaddr = indicator;
  };
  // With an indicator: the first 40 bytes, the warning, the value's
  // length in the indicator.
  bind(&ind);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(std::string(40, 'x'), std::string(host, sizeof host));
  EXPECT_EQ(300, ind);
  EXPECT_EQ('W', ca->sqlwarn[0]);
  EXPECT_EQ('W', ca->sqlwarn[1]);
  close_cursor();
  // Without an indicator: runtime error 73.
  open_cursor("SELECT V FROM T", out, fetch);
  bind(nullptr);
  execute(" FETCH \"C1\"", out, fetch);
  EXPECT_EQ(-884, ca->sqlcode) << message();
  EXPECT_EQ("MISSING INDICATOR VARIABLE", message());
  close_cursor();
  // A value that fits: blank-filled behind it, no warning.
  direct("DELETE FROM T");
  direct("INSERT INTO T VALUES ('short')");
  open_cursor("SELECT V FROM T", out, fetch);
  ind = 7;
  bind(&ind);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ("short" + std::string(35, ' '), std::string(host, sizeof host));
  EXPECT_EQ(0, ind);
  EXPECT_EQ(' ', ca->sqlwarn[0]);
  close_cursor();
}

TEST_P(LongValuesE2e, ASavepointRolledBackLeavesTheValueAsItWas) {
  connect();
  direct("CREATE TABLE T (K INTEGER, V LONG BYTE)");
  direct("INSERT INTO T VALUES (1, x'0102')");
  direct("COMMIT WORK");
  const std::string update = "UPDATE T SET V = ? WHERE K = 1";
  sqldatype* in = sqlda(1);
  unsigned char id[12] = {};
  parse(update, in, id);
  LongBuffer buffer(kPiece);
  int32_t indicator = 0;
  buffer.bind(sqlda_entries(in)[0], &indicator);
  // The update runs whole inside the subtransaction, which is rolled back.
  direct("SUBTRANS BEGIN");
  put_value(update, in, id, 1, value_of(50000, true), buffer, true, 0);
  direct("SUBTRANS ROLLBACK");
  // An update whose input is cut short by the rollback never runs.
  direct("SUBTRANS BEGIN");
  buffer.set(value_of(100, true));
  execute(update, in, id);
  ASSERT_EQ(0, ca->sqlcode) << message();
  direct("SUBTRANS ROLLBACK");
  direct("COMMIT WORK");

  sqldatype* out = sqlda(1);
  unsigned char fetch[12] = {};
  open_cursor("SELECT V FROM T", out, fetch);
  LongBuffer r(kPiece + 1);
  int32_t ind = 0;
  r.bind(sqlda_entries(out)[0], &ind);
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(std::string("\x01\x02", 2), r.get());
  close_cursor();
}

TEST_P(LongValuesE2e, ALongColumnOfAMassFetchComesWithEachRow) {
  connect();
  direct("CREATE TABLE T (K INTEGER, V LONG)");
  const std::string values[] = {"first", std::string(3000, 'm'), ""};
  for (int k = 0; k < 3; ++k)
    direct("INSERT INTO T VALUES (" + std::to_string(k + 1) + ", '" + values[k] + "')");
  direct("COMMIT WORK");
  const std::string declare = "DECLARE \"C\" CURSOR FOR SELECT K, V FROM T ORDER BY K";
  unsigned char cursor[12] = {};
  parse(declare, nullptr, cursor);
  execute(declare, nullptr, cursor);
  ASSERT_EQ(0, ca->sqlcode) << message();
  sqldatype* out = sqlda(2);
  unsigned char fetch[12] = {};
  parse("FFETCH \"C\"", out, fetch);
  ASSERT_EQ(2, out->sqld);
  sqlvartype* o = sqlda_entries(out);
  int32_t k = 0;
  int32_t ind[2] = {};
  o[0].hostvartype = htype_int4;
  o[0].hostvaraddr = &k;
  o[0].hostindaddr = &ind[0];
  LongBuffer r(kPiece + 1);
  r.bind(o[1], &ind[1]);
  const size_t before = orders().size();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    execute("FFETCH \"C\"", out, fetch);
    ASSERT_EQ(0, ca->sqlcode) << message();
    EXPECT_EQ(row + 1, k);
    EXPECT_EQ(values[row], r.get());
  }
  execute("FFETCH \"C\"", out, fetch);
  EXPECT_EQ(100, ca->sqlcode) << message();
  // One mass order brings the rows; each value that is not empty is read
  // by its own get-value order.
  const Orders sent = orders_after(before);
  EXPECT_EQ(2u, count_of(sent, "29")) << ::testing::PrintToString(sent);
  EXPECT_EQ(1u, count_of(sent, "2")) << ::testing::PrintToString(sent);
}

INSTANTIATE_TEST_SUITE_P(Transports, LongValuesE2e,
                         ::testing::Values(call_e2e::Transport::local, call_e2e::Transport::tcp), name_of);

}  // namespace
