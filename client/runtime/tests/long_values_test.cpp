// LONG values through the call interface against a kernel scripted in the
// test's process: the pieces of an input value in the execute and
// put-value orders (positions, lengths, value modes, the end of input),
// the pieces of an output value read from get-value replies into host
// variables of every length-prefix kind, the bytes kept beyond a host
// variable and handed over before the kernel is asked again, truncation
// with and without an indicator, replies whose descriptors or pieces
// cannot be right, and the trace lines of LONG values.
#include "client/runtime/long_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/tests/call_fixture.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/trace_file.h"
#include "testing/guarded_buffer.h"

namespace {

using call_fixture::count_part;
using call_fixture::error_reply;
using call_fixture::i16;
using call_fixture::parsid_of;
using call_fixture::sfi;
using scripted::order_part;
using scripted::order_type;
using scripted::Reply;
using scripted::script;

// The bytes keep the machine's own order, as in get16, so builder and reader agree only because
// the scripted kernel runs in the same process as the runtime.
std::string i32(int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
// memcpy is used because the words read here can stand at odd offsets: in a put-value part the
// first descriptor starts at offset 3, behind the count word and the defined byte. The caller must
// make sure that two bytes are present at `at`.
int16_t get16(const std::string& s, size_t at) {
  int16_t v = 0;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

// A 32-byte LONG descriptor with the bytes the runtime reads.
std::string desc(int entry, int mode, int position, int length, int32_t length_plus_one = 0) {
  // The layout, counted from 0: bytes 20 to 23 hold the value's length plus one, 26 the entry
  // number, 27 the value mode, 28 and 29 the piece's position, 30 and 31 its length. Everything
  // else stays zero. The position and length go in unchecked, so the refusal tests can build
  // descriptors that contradict their reply.
  std::string d(32, '\0');
  std::memcpy(d.data() + 20, i32(length_plus_one).data(), 4);
  d[26] = static_cast<char>(entry);
  d[27] = static_cast<char>(mode);
  std::memcpy(d.data() + 28, i16(position).data(), 2);
  std::memcpy(d.data() + 30, i16(length).data(), 2);
  return d;
}

// The reply of a put-value (or first execute) order: the count part and
// the descriptors of the values the kernel still wants.
Reply wants(const std::vector<int>& entries, int32_t rows = 0) {
  // The part is the count part, a 2-byte number of descriptors, then 33 bytes for each: a defined
  // byte of 0x00 and the descriptor. An empty list gives the count 0, which is how the kernel says
  // it wants nothing more; `rows` then carries the number of rows the statement touched.
  Reply r;
  r.part = count_part(rows) + i16(static_cast<int>(entries.size()));
  // Adding a char to a std::string puts a real zero byte in front; a "\0" literal would add
  // nothing.
  for (int e : entries) r.part += '\0' + desc(e, 3, 0, 0);
  return r;
}

// A get-value reply of one descriptor and its piece behind it.
Reply piece_reply(int entry, int mode, const std::string& piece, int32_t value_length) {
  // Position 36 is counted from 1: 2 bytes of count, 1 defined byte and 32 bytes of descriptor
  // fill places 1 to 35. The length travels plus one, so a value of 9000 bytes is announced as
  // 9001.
  Reply r;
  r.part = i16(1) + '\0' + desc(entry, mode, 36, static_cast<int>(piece.size()), value_length + 1) +
           piece;
  return r;
}

// The letters step by 7, which runs through all 26 before repeating, and each run of 26 starts one
// letter further on. Index 0 gives A, index 1 gives H, index 26 gives B. The pattern repeats only
// after 676 bytes, so a lost, doubled or shifted piece shows when the whole value is compared.
std::string value_of(size_t n) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return v;
}

// The pieces an order carries: each descriptor of its variable part from
// `first` on, [0x00, descriptor, piece].
struct Piece {
  // `position` counts from 1 at the start of the order's part, not from the descriptor; `length`
  // counts the bytes of this piece only, not of the whole value.
  int entry, mode, position, length;
  std::string bytes;
};
// Fewer than `count` pieces come back when the part ends early, so callers check the size where
// that matters. The bytes are fetched through the position the descriptor states, while the walk
// to the next descriptor assumes that the piece lies directly behind its own; a wrong position
// therefore shows up as wrong bytes.
std::vector<Piece> pieces_of(const std::string& part, size_t first, int count) {
  std::vector<Piece> out;
  size_t at = first;
  for (int i = 0; i < count && at + 33 <= part.size(); ++i) {
    const std::string d = part.substr(at + 1, 32);
    Piece p{d[26], d[27], get16(d, 28), get16(d, 30), ""};
    if (p.length > 0) p.bytes = part.substr(static_cast<size_t>(p.position - 1),
                                           static_cast<size_t>(p.length));
    out.push_back(p);
    at += 33 + static_cast<size_t>(p.length);
  }
  return out;
}

// The tests share one path: parse a statement with one LONG field, bind a host variable to the
// single descriptor entry, script the kernel's replies in `answers`, run the statement and look at
// what the runtime sent in `script.orders`. The replies are used up in order, one for each order
// sent, so their number and sequence must match the transfer a test expects.
class LongValues : public call_fixture::ScriptedCalls {
 protected:
  void SetUp() override {
    ScriptedCalls::SetUp();
    // A failed assertion on the next line leaves SetUp before the connect, since the tests cannot
    // move a LONG value without this area.
    p01elvcallocate(c.ca, c.xa());
    ASSERT_NE(nullptr, c.ca->areas.long_area);
    connect();
    // The orders of the connect are dropped here, so that they do not count among those of a test.
    clear_orders();
  }
  // A host variable of host type 15 in guarded storage: its 2-byte length,
  // then the bytes.
  static void bind_varchar(sqlvartype& v, lorva_test::GuardedBuffer& host, int32_t* indicator) {
    // The entry keeps only addresses, so host and indicator must outlive every call that uses the
    // descriptor. Both sizes include the 2-byte length: a buffer of 102 bytes has room for 100
    // bytes of value. A null indicator means the program gave none.
    v.hostvartype = htype_varchar;
    v.hostvaraddr = host.data();
    v.collength = static_cast<int32_t>(host.size());
    v.hostvarsize = static_cast<int32_t>(host.size());
    v.hostindaddr = indicator;
  }
  // The length word is signed, so a value may have at most 32767 bytes. The assertion leaves only
  // this helper when the value does not fit; the test itself runs on with the host variable
  // unchanged.
  static void set_varchar(lorva_test::GuardedBuffer& host, const std::string& value) {
    const std::string bytes = i16(static_cast<int>(value.size())) + value;
    ASSERT_LE(bytes.size(), host.size());
    std::memcpy(host.data(), bytes.data(), bytes.size());
  }
  static std::string varchar_of(lorva_test::GuardedBuffer& host) {
    const int16_t n = get16(std::string(host.chars(), 2), 0);
    return std::string(host.chars() + 2, static_cast<size_t>(n));
  }

  // `text` parsed with one LONG field of kernel type `type`: a parameter
  // (io 0) or an output column (io 1).
  sqldatype* parse_one(const char* text, int io, int type, unsigned char* parsid) {
    // The reply describes the one field in its text segment and gives the parse id in its part;
    // sqclprs fills the descriptor and `parsid` from them. Host type, address and sizes are still
    // for the test to set before it executes.
    Reply parsed;
    parsed.text = i16(1) + sfi(1, io, type, 32, 0, 33, 1);
    parsed.part = parsid_of(0, 9);
    clear_orders();
    answers = {parsed};
    sqldatype* d = sqlda(1);
    sqclprs(c.ca, 1, static_cast<int16_t>(std::strlen(text)), text, d, parsid);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only stand in functions that
    // return void.
    EXPECT_EQ(0, c.ca->sqlcode) << message();
    // The parse order is dropped, so in the tests `script.orders[0]` is the execute order.
    clear_orders();
    return d;
  }
  // "INSERT INTO T VALUES (?)" with one LONG parameter.
  sqldatype* parse_insert(unsigned char* parsid) {
    return parse_one(insert, 0, dtype_long_char, parsid);
  }
  // "SELECT V INTO ? FROM T" with one LONG output column of `type`.
  sqldatype* parse_select(unsigned char* parsid, int type = dtype_long_char) {
    return parse_one(select, 1, type, parsid);
  }
  // The execute reply of the SELECT: its row with the value's descriptor
  // in mode 3 (nothing of it in the row).
  static Reply row_reply(int32_t value_length) {
    // The row has no count word in front, and its descriptor carries entry number 0. The number 1
    // that the get-value orders and replies use comes from the runtime, which numbers the LONG
    // values itself.
    Reply r;
    r.part = '\0' + desc(0, 3, 0, 0, value_length + 1);
    return r;
  }
  void run_select(sqldatype* d, unsigned char* parsid) {
    // sizeof counts the terminating zero of the literal, which must not go into the statement
    // length.
    sqclexe(c.ca, 1, sizeof select - 1, select, d, parsid);
  }

  // No LONG input is open: a put step sends nothing and answers 0.
  void expect_no_input_open(sqldatype* d, unsigned char* parsid) {
    // Both checks are needed: the number set to 0 tells the caller that no value waits for data,
    // and the unchanged order count shows that the kernel was not asked to find that out.
    const size_t before = script.orders.size();
    int16_t number = 1;
    p10putlongdata(c.ca, 1, &number, d, parsid);
    EXPECT_EQ(0, number);
    EXPECT_EQ(before, script.orders.size());
  }

  static constexpr char insert[] = "INSERT INTO T VALUES (?)";
  static constexpr char select[] = "SELECT V INTO ? FROM T";
};

TEST_F(LongValues, AValueOf20000BytesTravelsInThreeOrdersOfPiecesBelowPosition8000) {
  unsigned char parsid[12] = {};
  sqldatype* d = parse_insert(parsid);
  const std::string value = value_of(20000);
  lorva_test::GuardedBuffer host(2 + value.size());
  bind_varchar(sqlda_entries(d)[0], host, nullptr);
  set_varchar(host, value);
  // Three replies serve the orders that sqclexe sends by itself. Each still wants entry 1, even
  // the third, when all bytes have gone, because nothing has told the kernel yet that the value is
  // complete. The fourth reply is kept for the closing put and carries the row count 1.
  answers = {wants({1}), wants({1}), wants({1}), wants({}, 1)};
  sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(3u, script.orders.size());

  // The execute order: the row with the descriptor, the first piece behind
  // it; then two put-value orders of one descriptor and its piece each.
  EXPECT_EQ(message_execute, order_type(script.orders[0]));
  const std::string row = order_part(script.orders[0]);
  EXPECT_EQ('\0', row[0]);
  std::vector<Piece> all;
  const std::vector<Piece> first = pieces_of(row, 0, 1);
  all.insert(all.end(), first.begin(), first.end());
  // The row has no count word, so the first piece starts at 34, behind 1 defined byte and 32
  // descriptor bytes. In the put-value orders below the 2-byte count moves it to 36.
  EXPECT_EQ(34, first[0].position);
  for (size_t k = 1; k < 3; ++k) {
    const std::string part = order_part(script.orders[k]);
    EXPECT_EQ(message_put_value, order_type(script.orders[k]));
    EXPECT_EQ(1, get16(part, 0));
    const std::vector<Piece> p = pieces_of(part, 2, 1);
    ASSERT_EQ(1u, p.size());
    EXPECT_EQ(36, p[0].position);
    all.push_back(p[0]);
  }
  std::string sent;
  for (const Piece& p : all) {
    SCOPED_TRACE(p.position);
    EXPECT_EQ(1, p.entry);
    EXPECT_EQ(0, p.mode);  // mode 2 is only for an empty piece
    // The last byte of a piece stands at position + length - 1: 34 + 7966 - 1 and 36 + 7964 - 1
    // both give 7999. The three pieces are 7966, 7964 and 4070 bytes, together 20000.
    EXPECT_LE(p.position + p.length - 1, 7999);
    sent += p.bytes;
  }
  EXPECT_EQ(7966, all[0].length);
  EXPECT_EQ(7964, all[1].length);
  EXPECT_EQ(value, sent);
  for (const std::string& o : script.orders) EXPECT_LE(order_part(o).size(), 8000u);

  // The driver's closing put: an empty piece in mode 2 and the end of
  // input in mode 5, in one order; the kernel runs the statement.
  set_varchar(host, "");
  int16_t number = 1;
  p10putlongdata(c.ca, 1, &number, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(0, number);
  EXPECT_EQ(1, c.ca->sqlerrd[2]);
  ASSERT_EQ(4u, script.orders.size());
  const std::string last = order_part(script.orders[3]);
  EXPECT_EQ(2, get16(last, 0));
  // The empty piece takes no room, so the second descriptor follows directly, 33 bytes after the
  // first.
  const std::vector<Piece> end = pieces_of(last, 2, 2);
  ASSERT_EQ(2u, end.size());
  EXPECT_EQ(2, end[0].mode);
  EXPECT_EQ(0, end[0].length);
  EXPECT_EQ(5, end[1].mode);
  expect_no_input_open(d, parsid);
}

TEST_F(LongValues, AnEmptyValueEndsInTheExecuteOrder) {
  unsigned char parsid[12] = {};
  sqldatype* d = parse_insert(parsid);
  lorva_test::GuardedBuffer host(10);
  bind_varchar(sqlda_entries(d)[0], host, nullptr);
  set_varchar(host, "");
  // One reply is enough: the empty value goes out in mode 2 with the row itself, so no put-value
  // order follows and the row count already comes back from the execute.
  answers = {wants({}, 1)};
  sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(1, c.ca->sqlerrd[2]);
  ASSERT_EQ(1u, script.orders.size());
  const std::string row = order_part(script.orders[0]);
  // Just the defined byte and the descriptor, with no piece behind them.
  EXPECT_EQ(33u, row.size());
  const std::vector<Piece> p = pieces_of(row, 0, 1);
  EXPECT_EQ(2, p[0].mode);
  EXPECT_EQ(0, p[0].length);
  expect_no_input_open(d, parsid);
}

TEST_F(LongValues, AKernelErrorInAPutValueReplyEndsTheTransferWithItsCode) {
  unsigned char parsid[12] = {};
  sqldatype* d = parse_insert(parsid);
  // 9000 bytes exceed the 7966 that fit behind the row, so sqclexe must send a put-value order,
  // and the error reaches it in the middle of the transfer.
  const std::string value = value_of(9000);
  lorva_test::GuardedBuffer host(2 + value.size());
  bind_varchar(sqlda_entries(d)[0], host, nullptr);
  set_varchar(host, value);
  answers = {wants({1}), error_reply(-7000, "LONG VALUE REFUSED")};
  sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
  EXPECT_EQ(-7000, c.ca->sqlcode);
  EXPECT_EQ("LONG VALUE REFUSED", message());
  expect_no_input_open(d, parsid);
}

TEST_F(LongValues, PutValueRepliesWhoseDescriptorsCannotBeRightAreRefused) {
  const std::string count = count_part(0);
  // Each part answers the execute order and breaks one rule: the count must match the descriptors
  // present, the entry number must be one the runtime gave out, and the defined byte and size must
  // fit a 32-byte descriptor.
  const struct {
    const char* what;
    std::string part;
  } cases[] = {
      {"more descriptors counted than present", count + i16(2) + '\0' + desc(1, 3, 0, 0)},
      {"an entry number never recorded", count + i16(1) + '\0' + desc(5, 3, 0, 0)},
      {"an entry number 0", count + i16(1) + '\0' + desc(0, 3, 0, 0)},
      {"a defined byte of no descriptor", count + i16(1) + '\x55' + desc(1, 3, 0, 0)},
      {"a 48-byte descriptor for a 32-byte field",
       count + i16(1) + '\xFC' + desc(1, 3, 0, 0) + std::string(16, '\0')},
      {"a descriptor cut by the reply's end", count + i16(1) + '\0' + desc(1, 3, 0, 0).substr(0, 20)},
      {"a negative count", count + i16(-1)},
  };
  // The trailing underscore keeps the fixture's `c` visible inside the loop.
  for (const auto& c_ : cases) {
    SCOPED_TRACE(c_.what);
    clear_orders();
    unsigned char parsid[12] = {};
    sqldatype* d = parse_insert(parsid);
    // After the execute order 1034 bytes are still unsent, so a runtime that accepted the bad
    // reply would send a second order. The count of one order below shows that it stopped.
    const std::string value = value_of(9000);
    lorva_test::GuardedBuffer host(2 + value.size());
    bind_varchar(sqlda_entries(d)[0], host, nullptr);
    set_varchar(host, value);
    Reply bad;
    bad.part = c_.part;
    answers = {bad};
    sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
    EXPECT_EQ(-9806, c.ca->sqlcode) << message();
    EXPECT_EQ(1u, script.orders.size());
    expect_no_input_open(d, parsid);
  }
}

TEST_F(LongValues, APieceLongerThanTheHostVariableIsKeptAndHandedOverFirst) {
  unsigned char parsid[12] = {};
  sqldatype* d = parse_select(parsid);
  const std::string value = value_of(9000);
  lorva_test::GuardedBuffer host(2 + 100);
  int32_t indicator = 0;
  bind_varchar(sqlda_entries(d)[0], host, &indicator);
  // The first piece has mode 0, more to come, and the second mode 2, the end of the value. Both
  // announce the full 9000 bytes, not their own length.
  answers = {row_reply(9000), piece_reply(1, 0, value.substr(0, 8000), 9000),
             piece_reply(1, 2, value.substr(8000), 9000)};
  run_select(d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  // The get-value order asks for the value's descriptor, as much as fits.
  EXPECT_EQ(message_get_value, order_type(script.orders[1]));
  const std::string asked = order_part(script.orders[1]);
  EXPECT_EQ(1, get16(asked, 0));
  // The offset is made of the 2-byte count, the defined byte and byte 26 of the descriptor, the
  // entry number; the length stands at byte 30. 32767 is the largest length the signed 2-byte
  // field can hold.
  EXPECT_EQ(1, asked[2 + 1 + 26]);
  EXPECT_EQ(32767, get16(asked, 2 + 1 + 30));
  // The host variable took its 100 bytes; the value was cut there, for now.
  EXPECT_EQ(value.substr(0, 100), varchar_of(host));
  // The indicator gets the length of the whole value, so the program can see how much is still to
  // be fetched.
  EXPECT_EQ(9000, indicator);
  EXPECT_EQ('W', c.ca->sqlwarn[1]);

  // The kept 7900 bytes go first, 100 to a step, without an order; then
  // the kernel is asked for the rest.
  std::string read = varchar_of(host);
  int16_t number = 1;
  size_t steps = 0;
  // The 7900 kept bytes take 79 steps and the last 1000 bytes ten more, so 200 is only a bound
  // that ends the loop should the number never become 0.
  while (number == 1 && steps < 200) {
    const size_t orders_before = script.orders.size();
    // The host variable is emptied before each step, so a step that delivers nothing adds nothing
    // to `read` instead of repeating the last 100 bytes.
    set_varchar(host, "");
    p10getlongdata(c.ca, 1, &number, d, parsid);
    ASSERT_EQ(0, c.ca->sqlcode) << message();
    read += varchar_of(host);
    ++steps;
    // Up to 8000 bytes read, everything came from the first piece, so no step may have sent an
    // order.
    if (read.size() <= 8000) {
      EXPECT_EQ(orders_before, script.orders.size()) << read.size();
    }
  }
  EXPECT_EQ(0, number);
  EXPECT_EQ(value, read);
  EXPECT_EQ(3u, script.orders.size());
}

TEST_F(LongValues, HostVariablesOfEachKindAreCompleted) {
  const struct {
    const char* what;
    int16_t host_type;
    int kernel_type;
    size_t room;
    // The literals hold zero bytes, hence the explicit lengths. 0xA5 marks bytes the runtime must
    // leave alone: behind a counted or zero-ended value the rest of the storage keeps its old
    // content, while fixed-length variables are filled to the end, with blanks for characters and
    // zeros for bytes.
    std::string expected;  // the host variable's bytes
  } cases[] = {
      {"2-byte length", htype_varchar, dtype_long_char, 8, std::string("\3\0abc", 5) + "\xA5\xA5\xA5"},
      {"1-byte length", htype_varchar1, dtype_long_char, 6, std::string("\3abc", 4) + "\xA5\xA5"},
      {"4-byte length", htype_varchar4, dtype_long_char, 9,
       std::string("\3\0\0\0abc", 7) + "\xA5\xA5"},
      {"zero byte behind the text", htype_charc, dtype_long_char, 6, std::string("abc\0\xA5\xA5", 6)},
      {"characters filled with blanks", htype_char, dtype_long_char, 6, "abc   "},
      {"bytes filled with zeros", htype_char, dtype_long_byte, 6, std::string("abc\0\0\0", 6)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clear_orders();
    unsigned char parsid[12] = {};
    sqldatype* d = parse_select(parsid, k.kernel_type);
    lorva_test::GuardedBuffer host(k.room);
    std::memset(host.data(), 0xA5, k.room);
    // A start value other than 0 proves that the runtime itself writes the 0 for a value that
    // arrived whole.
    int32_t indicator = 7;
    sqlvartype& v = sqlda_entries(d)[0];
    v.hostvartype = k.host_type;
    v.hostvaraddr = host.data();
    v.collength = static_cast<int32_t>(k.room);
    v.hostvarsize = static_cast<int32_t>(k.room);
    v.hostindaddr = &indicator;
    answers = {row_reply(3), piece_reply(1, 2, "abc", 3)};
    run_select(d, parsid);
    ASSERT_EQ(0, c.ca->sqlcode) << message();
    EXPECT_EQ(k.expected, std::string(host.chars(), k.room));
    EXPECT_EQ(0, indicator);
    EXPECT_EQ(' ', c.ca->sqlwarn[0]);
  }
}

TEST_F(LongValues, StorageTooSmallForTheLengthPrefixIsRefusedUnread) {
  for (const bool output : {false, true}) {
    SCOPED_TRACE(output);
    unsigned char parsid[12] = {};
    sqldatype* d = output ? parse_select(parsid) : parse_insert(parsid);
    lorva_test::GuardedBuffer host(3);  // a 4-byte length cannot stand there
    sqlvartype& v = sqlda_entries(d)[0];
    v.hostvartype = htype_varchar4;
    v.hostvaraddr = host.data();
    v.collength = 3;
    v.hostvarsize = 3;
    // Neither direction gets as far as the second reply; the input case does not use the first one
    // either.
    answers = {row_reply(10), piece_reply(1, 2, "0123456789", 10)};
    if (output) {
      run_select(d, parsid);
    } else {
      sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
    }
    EXPECT_EQ(-817, c.ca->sqlcode) << message();
    // An input variable is refused before anything is sent. For an output column the execute order
    // has already gone, but no get-value order follows it.
    EXPECT_EQ(output ? 1u : 0u, script.orders.size());
    // The test never writes to the buffer: 0x5A is what GuardedBuffer fills it with, so the
    // comparison shows that no byte of a length or value was stored.
    EXPECT_EQ(std::string(3, '\x5A'), std::string(host.chars(), 3));
  }
}

TEST_F(LongValues, AValueTheKernelCutGivesTheWarningAndTheIndicatorItsLength) {
  for (const bool with_indicator : {true, false}) {
    SCOPED_TRACE(with_indicator);
    clear_orders();
    unsigned char parsid[12] = {};
    sqldatype* d = parse_select(parsid);
    lorva_test::GuardedBuffer host(50);
    int32_t indicator = 0;
    sqlvartype& v = sqlda_entries(d)[0];
    v.hostvartype = htype_char;
    v.hostvaraddr = host.data();
    v.collength = 50;
    v.hostvarsize = 50;
    v.hostindaddr = with_indicator ? &indicator : nullptr;
    // Mode 6 marks a piece at which the kernel itself cut the value: 50 of 300 bytes arrive and
    // the other 250 cannot be fetched.
    answers = {row_reply(300), piece_reply(1, 6, std::string(50, 'x'), 300)};
    run_select(d, parsid);
    // Checked before the two cases part, because the bytes are delivered even when the missing
    // indicator makes the call end with -884.
    EXPECT_EQ(std::string(50, 'x'), std::string(host.chars(), 50));
    if (with_indicator) {
      ASSERT_EQ(0, c.ca->sqlcode) << message();
      EXPECT_EQ(300, indicator);
      EXPECT_EQ('W', c.ca->sqlwarn[0]);
      EXPECT_EQ('W', c.ca->sqlwarn[1]);
    } else {
      EXPECT_EQ(-884, c.ca->sqlcode) << message();
      EXPECT_EQ("MISSING INDICATOR VARIABLE", message());
    }
    // The value ended with the cut: nothing more is asked for.
    int16_t number = 1;
    p10getlongdata(c.ca, 1, &number, d, parsid);
    EXPECT_EQ(0, number);
    EXPECT_EQ(2u, script.orders.size());
  }
}

TEST_F(LongValues, GetValueRepliesThatCannotBeRightAreRefusedAndCopyNothing) {
  const std::string piece(40, 'p');
  // A text length other than 0 adds a text segment of that many letters, for the case in which the
  // reply's text has a size that cannot describe its part.
  const auto reply_of = [](const std::string& part, int16_t text_length = 0) {
    Reply r;
    r.part = part;
    if (text_length != 0) r.text = std::string(static_cast<size_t>(text_length), 'T');
    return r;
  };
  const struct {
    const char* what;
    Reply reply;
  } cases[] = {
      {"a piece longer than the reply", reply_of(i16(1) + '\0' + desc(1, 0, 36, 400, 41) + piece)},
      {"a piece not behind its descriptor", reply_of(i16(1) + '\0' + desc(1, 0, 40, 40, 41) + piece)},
      {"a negative piece length", reply_of(i16(1) + '\0' + desc(1, 0, 36, -5, 41) + piece)},
      {"no descriptor of the value", reply_of(i16(1) + '\0' + desc(2, 2, 36, 40, 41) + piece)},
      {"a defined byte of no descriptor", reply_of(i16(1) + '\x41' + desc(1, 2, 36, 40, 41) + piece)},
      {"an unknown value mode", reply_of(i16(1) + '\0' + desc(1, 9, 36, 40, 41) + piece)},
      {"a text of a length that carries no descriptors",
       reply_of(i16(1) + '\0' + desc(1, 2, 36, 40, 41) + piece, 5)},
      {"no count word", reply_of("\1")},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    clear_orders();
    unsigned char parsid[12] = {};
    sqldatype* d = parse_select(parsid);
    // There is room for 20 bytes and the piece has 40, so a runtime that copied before checking
    // would overwrite the marked bytes.
    lorva_test::GuardedBuffer host(2 + 20);
    int32_t indicator = 0;
    bind_varchar(sqlda_entries(d)[0], host, &indicator);
    std::memset(host.data(), 0xA5, host.size());
    answers = {row_reply(40), k.reply};
    run_select(d, parsid);
    EXPECT_EQ(-9806, c.ca->sqlcode) << message();
    EXPECT_EQ(1, c.xa()->xa_long_flag);
    // The comparison begins behind the 2-byte length, so it makes no statement about the length
    // word itself.
    EXPECT_EQ(std::string(20, '\xA5'), std::string(host.chars() + 2, 20));
  }
}

TEST_F(LongValues, AKernelThatNeverSendsABytePastTwoEmptyAnswersIsRefused) {
  unsigned char parsid[12] = {};
  sqldatype* d = parse_select(parsid);
  lorva_test::GuardedBuffer host(2 + 20);
  int32_t indicator = 0;
  bind_varchar(sqlda_entries(d)[0], host, &indicator);
  // Three empty pieces in mode 0 are scripted, but only two are used: the execute and two
  // get-value orders make three. The spare reply would let a runtime that kept asking go on, and
  // the order count would show it.
  answers = {row_reply(40), piece_reply(1, 0, "", 40), piece_reply(1, 0, "", 40),
             piece_reply(1, 0, "", 40)};
  run_select(d, parsid);
  EXPECT_EQ(-9806, c.ca->sqlcode) << message();
  EXPECT_EQ(3u, script.orders.size());
}

TEST_F(LongValues, TheLongTraceShowsLengthsPositionsAndFirstBytesButNoPassword) {
  trace_test::TraceFile file(c.ca);
  ASSERT_TRUE(file.ok());
  c.ca->areas.trace->kind = 3;
  // The statements differ only in the column name. With PASSWORD in the text the trace must show a
  // question mark in place of the value.
  for (const char* text : {"INSERT INTO T (V) VALUES (?)", "INSERT INTO T (PASSWORD) VALUES (?)"}) {
    unsigned char parsid[12] = {};
    sqldatype* d = parse_one(text, 0, dtype_long_char, parsid);
    const auto length = static_cast<int16_t>(std::strlen(text));
    lorva_test::GuardedBuffer host(2 + 30);
    bind_varchar(sqlda_entries(d)[0], host, nullptr);
    // The value has 29 bytes, the number the length and position lines must show; the trace prints
    // just the first 20 of them.
    set_varchar(host, "SECRETVALUE-0123456789-abcdef");
    answers = {wants({1}), wants({}, 1)};
    sqclexe(c.ca, 1, length, text, d, parsid);
    ASSERT_EQ(0, c.ca->sqlcode) << message();
  }
  const std::vector<std::string> lines = file.lines();
  std::vector<std::string> values;
  bool host_length = false, positions = false;
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 80u) << line;
    // rfind with start 0 can match only at the beginning of the line, so this is a prefix test.
    if (line.rfind("HOSTVAR LENGTH :     29", 0) == 0) host_length = true;
    if (line.rfind("INPUT  : LONG VARCHAR FROM TO POSITION :         1 -    29", 0) == 0)
      positions = true;
    if (line.rfind("VALUE  :", 0) == 0) values.push_back(line);
  }
  EXPECT_TRUE(host_length) << ::testing::PrintToString(lines);
  EXPECT_TRUE(positions) << ::testing::PrintToString(lines);
  ASSERT_EQ(2u, values.size()) << ::testing::PrintToString(lines);
  EXPECT_EQ("VALUE  :FIRST PART" + std::string(29, ' ') + ":SECRETVALUE-01234567", values[0]);
  EXPECT_EQ("VALUE  :FIRST PART" + std::string(29, ' ') + ":?", values[1]);
}

TEST_F(LongValues, TheShortTraceHasNoLongLines) {
  trace_test::TraceFile file(c.ca);
  ASSERT_TRUE(file.ok());
  // The kind is set in both places, the sqlcaxa field and the trace area, so that they agree on
  // the short trace.
  c.ca->sqlcaxa.xa_trace_kind = 2;
  c.ca->areas.trace->kind = 2;
  unsigned char parsid[12] = {};
  sqldatype* d = parse_insert(parsid);
  lorva_test::GuardedBuffer host(2 + 30);
  bind_varchar(sqlda_entries(d)[0], host, nullptr);
  set_varchar(host, "a value of the short trace");
  answers = {wants({}, 1)};
  sqclexe(c.ca, 1, sizeof insert - 1, insert, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  const std::string text = file.text();
  // This proves that the trace was written at all; without it the missing labels below would also
  // be missing from an empty file.
  EXPECT_NE(std::string::npos, text.find("EXECUTE")) << text;
  for (const char* label : {"HOSTVAR LENGTH", "LONG VARCHAR FROM", "VALUE  :", "LONGVAR"})
    EXPECT_EQ(std::string::npos, text.find(label)) << label;
}

}  // namespace
