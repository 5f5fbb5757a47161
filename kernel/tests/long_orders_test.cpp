// LONG values at the real kernel over both transports, with hand-built
// orders: an execute whose values end at once, one that waits for its
// values and the put-value orders that bring them (a value ended by an
// empty piece in mode 2, by the end of input), the descriptors of a
// cursor's rows and the get-value orders that read them in pieces, and the
// orders the kernel refuses, each of which leaves the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tests/order_client.h"
#include "kernel/tests/sql_kernel_fixture.h"

namespace {

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes le16(int v) { return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8 & 0xFF)}; }
int at16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
uint32_t at32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) |
         static_cast<uint32_t>(b[at + 3]) << 24;
}
Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A LONG field as the client writes it: 0x00 and a descriptor whose bytes
// are zero but for its entry, mode, piece position and piece length.
Bytes long_field(int entry, int mode, int position = 0, int length = 0) {
  Bytes f(33, 0);
  f[27] = static_cast<uint8_t>(entry);
  f[28] = static_cast<uint8_t>(mode);
  Bytes p = le16(position), l = le16(length);
  f[29] = p[0];
  f[30] = p[1];
  f[31] = l[0];
  f[32] = l[1];
  return f;
}

// The count part of a reply with n (below 100) rows.
Bytes count_of(int n) {
  if (n == 0) return count_part({0x80});
  if (n < 10) return count_part({0xC1, static_cast<uint8_t>(n << 4)});
  return count_part({0xC2, static_cast<uint8_t>((n / 10) << 4 | n % 10)});
}

// A reply that asks for the values of `entries`: the count part, their
// number and their descriptors in mode 3.
Bytes asking_for(std::initializer_list<int> entries) {
  Bytes b = count_of(0) + le16(static_cast<int>(entries.size()));
  for (int e : entries) b = b + long_field(e, 3);
  return b;
}

std::string hex(const std::string& s) {
  std::string h;
  for (unsigned char c : s) {
    h += "0123456789ABCDEF"[c >> 4];
    h += "0123456789ABCDEF"[c & 15];
  }
  return h;
}

std::string big(size_t n, char seed) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + static_cast<char>(i % 23));
  return s;
}

class LongOrders : public SqlKernelFixture {
 protected:
  Reply parse(OrderSession& s, const std::string& text) { return s.order(make_order(1, text + " ")); }
  static Bytes id_of(const Reply& r) {
    return r.var.size() >= 12 ? Bytes(r.var.begin(), r.var.begin() + 12) : Bytes(12, 0);
  }
  Reply execute(OrderSession& s, const Bytes& id, const Bytes& data) {
    return s.order(make_order(2, std::string(id.begin(), id.end()), data));
  }
  Reply put(OrderSession& s, int count, const Bytes& entries) {
    return s.order(make_order(28, "", le16(count) + entries));
  }
  Reply get(OrderSession& s, const Bytes& descriptors, int count) {
    return s.order(make_order(29, "", le16(count) + descriptors));
  }
  void run(OrderSession& s, const std::string& text) {
    Reply r = s.order(statement(text));
    ASSERT_TRUE(r.code == 0 || r.code == 100) << text << ": " << r.code << " " << r.text;
  }
  // INSERT INTO T VALUES (?, ?) parsed: an INTEGER key and a LONG value.
  Bytes insert_into(OrderSession& s, const std::string& table) {
    Reply r = parse(s, "INSERT INTO " + table + " VALUES (?, ?)");
    EXPECT_EQ(r.code, 0) << r.text;
    // The LONG parameter's short field info: type, 32, 0, 0, behind the
    // integer's 7 bytes.
    EXPECT_EQ(text_bytes(r.text).size(), 18u);
    return id_of(r);
  }
  static Bytes key(int k) { return {0x00, 0xC1, static_cast<uint8_t>(k << 4), 0, 0, 0, 0}; }
};

TEST_P(LongOrders, AValueThatEndsInTheExecuteRunsAtOnce) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (K INTEGER, V LONG)");
  Reply r = parse(*s, "INSERT INTO T VALUES (?, ?)");
  ASSERT_EQ(r.code, 0) << r.text;
  const Bytes infos =
      le16(2) + Bytes{1, 0, 16, 10, 0, 7} + le16(1) + Bytes{1, 0, 11, 32, 0, 0} + le16(8);
  EXPECT_EQ(text_bytes(r.text), infos);
  const Bytes id = id_of(r);
  // The whole value in the execute, ended by mode 2; then an empty value.
  r = execute(*s, id, key(1) + long_field(1, 2, 41, 5) + text_bytes("00123"));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(r.text.empty());
  EXPECT_EQ(r.var, count_of(1) + le16(0));
  r = execute(*s, id, key(2) + long_field(1, 2, 41, 0));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_of(1) + le16(0));
  // NULL needs no descriptor.
  r = execute(*s, id, key(3) + Bytes{0xFF} + Bytes(32, 0));
  ASSERT_EQ(r.code, 0) << r.text;
  run(*s, "COMMIT WORK");
  // A LONG text stays text, leading zeros and all.
  EXPECT_EQ(look("SELECT typeof(V) || ':' || V FROM T WHERE K = 1"), "text:00123");
  EXPECT_EQ(look("SELECT typeof(V) || ':' || V FROM T WHERE K = 2"), "text:");
  EXPECT_EQ(look("SELECT typeof(V) FROM T WHERE K = 3"), "null");
}

TEST_P(LongOrders, AStatementWaitsForItsValuesAndRunsWhenTheLastEnds) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (K INTEGER, V LONG BYTE)");
  run(*s, "COMMIT WORK");
  const Bytes id = insert_into(*s, "T");
  const std::string value = big(20000, '\x01');
  // The first piece rides in the execute order behind the row.
  Reply r = execute(*s, id, key(1) + long_field(7, 0, 41, 100) + text_bytes(value.substr(0, 100)));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, asking_for({7}));
  EXPECT_EQ(look("SELECT COUNT(*) FROM T"), "0");
  // Put-value orders: pieces behind their descriptors (position 36 is the
  // byte behind count word and descriptor).
  size_t done = 100;
  while (done < value.size()) {
    const size_t n = std::min<size_t>(7964, value.size() - done);
    r = put(*s, 1, long_field(7, 0, 36, static_cast<int>(n)) + text_bytes(value.substr(done, n)));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, asking_for({7}));
    done += n;
  }
  // The value ends with an empty piece in mode 2, and the statement runs.
  r = put(*s, 1, long_field(7, 2, 36, 0));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(r.text.empty());
  EXPECT_EQ(r.var, count_of(1) + le16(0));
  run(*s, "COMMIT WORK");
  EXPECT_EQ(look("SELECT typeof(V) || length(V) FROM T WHERE K = 1"), "blob20000");
  EXPECT_EQ(look("SELECT hex(V) FROM T"), hex(value));
}

TEST_P(LongOrders, TwoValuesInOneOrderAndTheEndOfInputEndsThemAll) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (A LONG, N INTEGER, B LONG)");
  Reply r = parse(*s, "INSERT INTO T VALUES (?, ?, ?)");
  ASSERT_EQ(r.code, 0) << r.text;
  const Bytes id = id_of(r);
  // Both wanted; the second has no data yet.
  r = execute(*s, id, long_field(1, 0, 74, 3) + key(5) + long_field(2, 3) + text_bytes("abc"));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, asking_for({1, 2}));
  // The first ends empty and the second's first piece follows in the
  // same order.
  r = put(*s, 2, long_field(1, 2, 36, 0) + long_field(2, 0, 69, 4) + text_bytes("wxyz"));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, asking_for({2}));
  // The end of input ends the second.
  r = put(*s, 1, long_field(2, 5, 0, 0));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_of(1) + le16(0));
  run(*s, "COMMIT WORK");
  EXPECT_EQ(look("SELECT A || '/' || N || '/' || B FROM T"), "abc/5/wxyz");
}

TEST_P(LongOrders, ARowsValuesAreReadInPiecesThroughTheirDescriptors) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (K INTEGER, V LONG, W LONG BYTE)");
  const std::string value = big(20000, 'a');
  // The value goes in through the LONG orders; the other rows plainly.
  Reply r = parse(*s, "INSERT INTO T VALUES (?, ?, ?)");
  const Bytes id = id_of(r);
  r = execute(*s, id, key(1) + long_field(1, 2, 74, 5) + long_field(2, 3) + text_bytes("first"));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, asking_for({2}));
  for (size_t done = 0; done < value.size(); done += 8000) {
    const std::string piece = value.substr(done, 8000);
    r = put(*s, 1, long_field(2, 0, 36, static_cast<int>(piece.size())) + text_bytes(piece));
    ASSERT_EQ(r.code, 0) << r.text;
  }
  r = put(*s, 1, long_field(2, 2, 36, 0));
  ASSERT_EQ(r.code, 0) << r.text;
  run(*s, "INSERT INTO T VALUES (2, '', NULL)");
  r = parse(*s, "DECLARE \"C\" CURSOR FOR SELECT K, V, W FROM T ORDER BY K");
  ASSERT_EQ(r.code, 0) << r.text;
  const Bytes query = id_of(r);
  r = execute(*s, query, {});
  ASSERT_EQ(r.code, 0) << r.text;
  r = parse(*s, "FETCH \"C\" INTO :A, :B, :C");
  ASSERT_EQ(r.code, 0) << r.text;
  const Bytes fetch = id_of(r);
  r = execute(*s, fetch, {});
  ASSERT_EQ(r.code, 0) << r.text;
  // The row: the key, then two descriptors in mode 3 naming the cursor.
  ASSERT_EQ(r.var.size(), 11u + 7 + 33 + 33);
  const Bytes v(r.var.begin() + 18, r.var.begin() + 51);
  const Bytes w(r.var.begin() + 51, r.var.end());
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(Bytes(v.begin() + 1, v.begin() + 13), query);
  EXPECT_EQ(at32(v, 13), 1u);          // the first value
  EXPECT_EQ(at32(v, 17), 0u);          // nothing handed out
  EXPECT_EQ(at32(v, 21), 6u);          // length 5 + 1
  EXPECT_EQ(v[28], 3);                 // data wanted
  EXPECT_EQ(at16(v, 29), 0);
  EXPECT_EQ(at16(v, 31), 0);
  EXPECT_EQ(at32(w, 13), 2u);
  EXPECT_EQ(at32(w, 21), 20001u);

  // Asked for the first: its whole value behind its descriptor.
  Bytes ask = Bytes{0} + Bytes(v.begin() + 1, v.end());
  ask[27] = 9;  // the client's entry number, echoed
  ask[31] = 0xFF;  // piece length asked: 32767
  ask[32] = 0x7F;
  r = get(*s, ask, 1);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_TRUE(r.text.empty());
  ASSERT_EQ(r.var.size(), 2u + 33 + 5);
  EXPECT_EQ(at16(r.var, 0), 1);
  EXPECT_EQ(r.var[2], 0);
  EXPECT_EQ(r.var[29], 9);                // byte 26 of the descriptor at reply position 30
  EXPECT_EQ(r.var[30], 2);                // the value ends with this piece
  EXPECT_EQ(at16(r.var, 31), 36);         // the piece right behind the descriptor
  EXPECT_EQ(at16(r.var, 33), 5);
  EXPECT_EQ(std::string(r.var.begin() + 35, r.var.end()), "first");

  // The second, asking 32767 each time: as much as a reply holds.
  std::string read;
  Bytes d = Bytes(w.begin() + 1, w.end());
  d[26] = 1;
  int orders = 0;
  while (true) {
    d[30] = 0xFF;
    d[31] = 0x7F;
    r = get(*s, Bytes{0} + d, 1);
    ASSERT_EQ(r.code, 0) << r.text;
    ++orders;
    ASSERT_GE(r.var.size(), 35u);
    const int length = at16(r.var, 33);
    ASSERT_EQ(r.var.size(), 35u + static_cast<size_t>(length));
    EXPECT_EQ(at16(r.var, 31), 36);
    read.append(r.var.begin() + 35, r.var.end());
    d = Bytes(r.var.begin() + 3, r.var.begin() + 35);
    if (r.var[30] == 2) break;
    EXPECT_EQ(r.var[30], 0);
    EXPECT_EQ(length, 8240 - 2 - 33);  // the reply is full
  }
  EXPECT_EQ(read, value);
  EXPECT_EQ(orders, 3);
  // Asking for less gives less; asking for nothing gives the descriptor
  // alone.
  d = Bytes(w.begin() + 1, w.end());
  d[30] = 10;
  r = get(*s, Bytes{0} + d + Bytes{0} + Bytes(v.begin() + 1, v.end()), 2);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(at16(r.var, 0), 2);
  EXPECT_EQ(at16(r.var, 33), 10);
  EXPECT_EQ(r.var[30], 0);
  EXPECT_EQ(std::string(r.var.begin() + 35, r.var.begin() + 45), value.substr(0, 10));
  EXPECT_EQ(r.var[45 + 28], 0);  // the other answered without bytes, more to come
  EXPECT_EQ(at16(r.var, 45 + 31), 0);

  // The second row: an empty value is complete in the row, NULL is NULL.
  r = execute(*s, fetch, {});
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var[18], 0);
  EXPECT_EQ(r.var[18 + 28], 2);
  EXPECT_EQ(at32(r.var, 18 + 21), 1u);
  EXPECT_EQ(r.var[51], 0xFF);
  // A closed cursor's values are gone.
  run(*s, "CLOSE \"C\"");
  r = get(*s, ask, 1);
  EXPECT_EQ(r.code, -4000) << r.text;
}

TEST_P(LongOrders, FaultyOrdersAreRefusedAndTheStatementNeverRuns) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (K INTEGER, V LONG)");
  run(*s, "COMMIT WORK");
  const Bytes id = insert_into(*s, "T");
  struct Case {
    const char* name;
    Bytes execute;     // the execute order's data part
    Bytes put;         // then a put-value order's variable part (none when empty)
    int16_t code;
  } cases[] = {
      {"a piece inside the row", key(1) + long_field(1, 0, 5, 3) + text_bytes("abc"), {}, -3005},
      {"a gap before the piece", key(1) + long_field(1, 0, 42, 3) + text_bytes("xabc"), {}, -3005},
      {"bytes behind the piece", key(1) + long_field(1, 2, 41, 3) + text_bytes("abcd"), {}, -3005},
      {"no entry number", key(1) + long_field(0, 2, 41, 0), {}, -3005},
      {"value mode 4", key(1) + long_field(1, 4), {}, -3005},
      {"defined byte 252", key(1) + Bytes{0xFC} + Bytes(32, 0), {}, -3010},
      {"unknown entry", key(1) + long_field(1, 3), le16(1) + long_field(2, 2, 36, 0), -3005},
      {"piece not behind its descriptor", key(1) + long_field(1, 3),
       le16(1) + long_field(1, 0, 40, 2) + text_bytes("ab"), -3005},
      {"piece beyond the order", key(1) + long_field(1, 3),
       le16(1) + long_field(1, 0, 36, 9) + text_bytes("ab"), -3005},
      {"bytes behind the last piece", key(1) + long_field(1, 3),
       le16(1) + long_field(1, 2, 36, 0) + Bytes{1}, -3005},
      {"a count beyond the order", key(1) + long_field(1, 3), le16(2) + long_field(1, 2, 36, 0),
       -3005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = execute(*s, id, c.execute);
    if (c.put.empty()) {
      EXPECT_EQ(r.code, c.code) << r.text;
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.text;
    r = s->order(make_order(28, "", c.put));
    EXPECT_EQ(r.code, c.code) << r.text;
    // The statement has gone with the error.
    r = put(*s, 1, long_field(1, 2, 36, 0));
    EXPECT_EQ(r.code, -3005) << r.text;
  }
  // Another order abandons a waiting statement.
  Reply r = execute(*s, id, key(1) + long_field(1, 0, 41, 3) + text_bytes("abc"));
  ASSERT_EQ(r.code, 0) << r.text;
  run(*s, "COMMIT WORK");
  r = put(*s, 1, long_field(1, 2, 36, 0));
  EXPECT_EQ(r.code, -3005) << r.text;
  EXPECT_EQ(look("SELECT COUNT(*) FROM T"), "0");
  EXPECT_TRUE(wait_for_log("a statement waiting for its LONG values abandoned"));
  // A get-value order of a descriptor no cursor gave.
  r = get(*s, long_field(1, 3), 1);
  EXPECT_EQ(r.code, -4000) << r.text;
}

INSTANTIATE_TEST_SUITE_P(Transports, LongOrders,
                         ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const ::testing::TestParamInfo<Transport>& info) {
                           return std::string(transport_name(info.param));
                         });

}  // namespace
