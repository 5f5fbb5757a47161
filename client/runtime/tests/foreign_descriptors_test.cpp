// The DB2-style SQLDA and the Oracle-style sqlxd: the kernel's types into
// each dialect's type codes and the dialects' codes into host types as
// tables, the fills from parse and describe replies (too small a
// descriptor, names, more than 300 entries refused), values in both
// directions (an execute order built from the dialect's host variables and
// the same row read back, arrays of the sqlxd with their 16-bit
// indicators), every value kept within the storage its entry declares, and
// both dialects through the call interface in their SQL modes.
#include "client/runtime/foreign_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/oracle_library.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/tests/call_fixture.h"
#include "client/runtime/tests/converter_fixture.h"
#include "client/runtime/tests/descriptor_fixture.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/value_moves.h"
#include "client/support/tests/number_test_util.h"

namespace {

using converter_test::Guarded;
using descriptor_test::bytes_t;
using descriptor_test::describe_reply;
using descriptor_test::parse_reply;
using descriptor_test::sfi;
using descriptor_test::sfi_wide;
using number_test::bytes;
using number_test::hex;
using runtime_test::Context;

// The comma expression turns the call into part of a static initializer, so it has run before the
// first test body starts; the true is just there to give the constant a value. The cast to void in
// the first test counts as a use of it.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The text has 11 characters and resize adds a zero byte as the twelfth, so index 10 exists and is
// the last character, which kind overwrites. The tests later read byte 10 of the order text to see
// which kind the code under test left there.
std::string parse_id(unsigned char kind = 0) {
  std::string id = "PARSEID-123";
  id.resize(12, '\0');
  id[10] = static_cast<char>(kind);
  return id;
}

// The execute order as the statement layer begins it: the parse id as text.
void begin_execute(Context& c, int16_t mode, unsigned char kind = 0) {
  // The text is filled with 0xCC first, so a byte that the code under test fails to write shows up
  // as 0xCC and cannot pass for a zero or a blank. The mode goes into both the packet and the
  // sqlca, as the two are separate fields.
  order_packet& pk = c.reply();
  std::memset(pk.text, 0xCC, sizeof pk.text);
  std::memcpy(pk.text, parse_id(kind).data(), 12);
  pk.text_length = 12;
  pk.part_length = 0;
  pk.return_code = 0;
  c.ca->areas.packet->stmt_sqlmode = mode;
  c.ca->velnomode = mode;
}

// The data part has no pointer of its own: it begins where the text ends. After begin_execute that
// is offset 12, just behind the parse id. The bytes are copied, so the result outlives the next
// reply written into the same packet.
std::string data_part(Context& c) {
  const order_packet& pk = c.reply();
  return std::string(reinterpret_cast<const char*>(pk.text + pk.text_length),
                     static_cast<size_t>(pk.part_length));
}

// A reply whose data part is `data` behind a count field of `rows`.
void reply_with(Context& c, int32_t rows, const std::string& data) {
  // With text_length at 0 the data part begins at the first byte of text, so the count field lies
  // at offset 0 and the row right behind it. part_length is 16 bits wide, so count field and data
  // together must stay below 32768 bytes; the largest row here has 2100.
  order_packet& pk = c.reply();
  std::memset(pk.text, 0, sizeof pk.text);
  const std::string count = call_fixture::count_part(rows);
  std::memcpy(pk.text, count.data(), count.size());
  std::memcpy(pk.text + count.size(), data.data(), data.size());
  pk.text_length = 0;
  pk.part_length = static_cast<int16_t>(count.size() + data.size());
  pk.return_code = 0;
  pk.error_position = 0;
}

// ---- The DB2-style SQLDA -------------------------------------------------------------------

class Db2Sqlda {
 public:
  // The descriptor is laid over a byte vector, with alignof(db2_sqlvar) bytes to spare behind the
  // size that the capacity needs. da points into that vector, so an object must stay where it was
  // built: a copy would have its own bytes but the old pointer.
  explicit Db2Sqlda(int16_t capacity)
      : bytes_(db2_sqlda_size(capacity) + alignof(db2_sqlvar)) {
    da = reinterpret_cast<sqldatype*>(bytes_.data());
    db2_sqlda_init(da, capacity);
  }
  // The index counts from 0 and is not checked against the capacity given to the constructor.
  db2_sqlvar& var(int i) { return db2_entries(da)[i]; }
  sqldatype* da;

 private:
  std::vector<unsigned char> bytes_;
};

// Each case converts one kernel field description and compares type, length and sqlcode. An odd
// sqltype is the even one plus 1 and means that NULL is allowed: mode 0 gives 484, mode 1 gives
// 485. The character lengths are one less than the field's length in the row, because a defined
// byte precedes the value there; a graphic field of 21 thus becomes (21 - 1) / 2 = 10 characters.
TEST(Db2Descriptor, KernelTypesIntoDb2Types) {
  (void)diag_ready;
  struct Case {
    // Byte 2 of the description holds the kernel type, which the trace message below prints.
    bytes_t field;
    // The host language matters for the character types: the same CHAR of 10 becomes 460 for C and
    // 452 for the call interface or COBOL.
    int16_t language;
    int16_t sqltype;
    // For a decimal this is two numbers in one word, digits in the low byte and scale in the high
    // byte: 7 | 2 << 8 is 519. Decimals without a fraction may turn into integers instead: 10
    // digits give 496 with 4 bytes and 5 digits give 500 with 2, while 5 digits with scale 1 stay
    // a decimal.
    int16_t sqllen;
    // For the types without a counterpart the entry still gets a length, but type 0, and the error
    // is reported here.
    int32_t sqlcode;
  } cases[] = {
      {sfi(0, 0, dtype_fixed, 7, 2, 6, 1), language_call, 484, 7 | 2 << 8, 0},
      {sfi(1, 0, dtype_fixed, 7, 2, 6, 1), language_call, 485, 7 | 2 << 8, 0},
      {sfi(0, 0, dtype_fixed, 10, 0, 7, 1), language_call, 496, 4, 0},
      {sfi(0, 0, dtype_fixed, 5, 0, 4, 1), language_call, 500, 2, 0},
      {sfi(0, 0, dtype_fixed, 5, 1, 4, 1), language_call, 484, 5 | 1 << 8, 0},
      {sfi(0, 0, dtype_float, 15, 0, 10, 1), language_call, 480, 8, 0},
      {sfi(1, 0, dtype_float2, 15, 0, 10, 1), language_call, 481, 8, 0},
      {sfi(0, 0, dtype_char, 10, 0, 11, 1), language_call, 452, 10, 0},
      {sfi(0, 0, dtype_char, 254, 0, 255, 1), language_call, 452, 254, 0},
      {sfi_wide(0, 0, dtype_char, 256, 1), language_call, 448, 255, 0},
      {sfi(0, 0, dtype_char, 10, 0, 11, 1), language_c, 460, 10, 0},
      {sfi(0, 0, dtype_char2, 10, 0, 11, 1), language_c, 460, 10, 0},
      {sfi(0, 0, dtype_char2, 10, 0, 11, 1), language_cobol, 452, 10, 0},
      {sfi(0, 0, dtype_byte, 8, 0, 9, 1), language_call, 452, 8, 0},
      {sfi_wide(0, 0, dtype_byte, 401, 1), language_call, 448, 400, 0},
      {sfi(0, 0, dtype_date, 10, 0, 11, 1), language_call, 384, 10, 0},
      {sfi(0, 0, dtype_time, 8, 0, 9, 1), language_call, 388, 8, 0},
      {sfi(0, 0, dtype_timestamp, 20, 0, 21, 1), language_call, 392, 26, 0},
      {sfi_wide(0, 0, dtype_graphic, 21, 1), language_call, 468, 10, 0},
      {sfi_wide(0, 0, dtype_vargraphic, 601, 1), language_call, 464, 300, 0},
      {sfi(0, 0, dtype_long_char, 32, 0, 0, 1), language_call, 456, 0, 0},
      {sfi(0, 0, dtype_long_byte, 32, 0, 0, 1), language_call, 456, 0, 0},
      {sfi(0, 0, dtype_long_other1, 32, 0, 0, 1), language_call, 472, 0, 0},
      {sfi(0, 0, dtype_long_other2, 32, 0, 0, 1), language_call, 472, 0, 0},
      {sfi(0, 0, dtype_smallint, 5, 0, 4, 1), language_call, 500, 2, 0},
      {sfi(1, 0, dtype_integer, 10, 0, 7, 1), language_call, 497, 4, 0},
      // Kernel types that have no DB2 type.
      {sfi_wide(0, 0, dtype_varying, 100, 1), language_call, 0, 8137, -808},
      {sfi(0, 0, dtype_escape, 1, 0, 2, 1), language_call, 0, 1, -808},
      {sfi(0, 0, dtype_long2_char, 48, 0, 0, 1), language_call, 0, 48, -808},
      {sfi(0, 0, dtype_boolean, 1, 0, 2, 1), language_call, 0, 1, -808},
  };
  Context c;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kernel type " << int{k.field[2]} << " language "
                                    << k.language);
    // The sqlca is shared by all cases, so it is reset for each one; otherwise the -808 of one
    // case would still stand in the next.
    p03sqlcaareainit(c.ca);
    c.xa()->xa_language = k.language;
    db2_sqlvar var{};
    // A pointer that is not null goes in, so that the check for nullptr proves that the conversion
    // cleared it.
    var.sqldata = &var;
    int16_t in = 0, out = 0;
    p04sftodb2(c.ca, c.xa(), &var, &in, &out, k.field.data(), 1);
    EXPECT_EQ(var.sqltype, k.sqltype);
    EXPECT_EQ(var.sqllen, k.sqllen);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(var.sqldata, nullptr);
  }
}

// The opposite direction: the entry's type code and length give the host type with which a value
// is moved. A varying character entry declares its characters without the two-byte length in
// front, so 448 with 300 gives a host length of 302, and 457 with 0 gives 2. A decimal word is
// split again into digits and scale: 7 | 2 << 8 gives 7 and 2.
TEST(Db2Descriptor, Db2TypesIntoHostTypes) {
  struct Case {
    int16_t sqltype;
    int16_t sqllen;
    // An entry without a host type yields -1 here along with the error, while its length is still
    // passed through, as with 464 and 10.
    int16_t host_type;
    int32_t host_length;
    int16_t frac;
    uint8_t error;
  } cases[] = {
      {384, 10, htype_char, 10, 0, 0},     {389, 8, htype_char, 8, 0, 0},
      {392, 26, htype_char, 26, 0, 0},     {452, 5, htype_char, 5, 0, 0},
      {469, 4, htype_char, 4, 0, 0},       {448, 300, htype_varchar, 302, 0, 0},
      {457, 0, htype_varchar, 2, 0, 0},    {472, 0, htype_varchar, 2, 0, 0},
      {460, 11, htype_charc, 11, 0, 0},    {480, 8, htype_float8, 8, -1, 0},
      {481, 4, htype_float4, 4, -1, 0},    {484, 7 | 2 << 8, htype_packed, 7, 2, 0},
      {485, 15, htype_packed, 15, 0, 0},   {496, 4, htype_int4, 4, 0, 0},
      {501, 2, htype_int2, 2, 0, 0},       {464, 10, -1, 10, 0, rte_unknown_data_type},
      {0, 0, -1, 0, 0, rte_unknown_data_type},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sqltype);
    db2_sqlvar var{};
    var.sqltype = k.sqltype;
    var.sqllen = k.sqllen;
    // sqlname_length stays 0 in this entry and the name arrives all the same, so it is taken from
    // the 30-byte field itself. The result is 32 bytes wide, filled up with blanks.
    std::memcpy(var.sqlname, "COLUMN1                       ", 30);
    // The indicator variable holds -1 in all cases, although the even types must report 0. The
    // outputs below start with values that differ from the results expected, so an output left
    // unwritten is noticed.
    int16_t indicator_value = -1;
    var.sqlind = &indicator_value;
    char name[32];
    int16_t type = 0, frac = 9;
    int32_t length = 0, indicator = 7;
    uint8_t error = 0;
    p04db2t(&var, name, &type, &length, &frac, &indicator, &error);
    EXPECT_EQ(type, k.host_type);
    EXPECT_EQ(length, k.host_length);
    EXPECT_EQ(frac, k.frac);
    EXPECT_EQ(error, k.error);
    // The indicator is read for the types that allow NULL only.
    EXPECT_EQ(indicator, (k.sqltype & 1) != 0 ? -1 : 0);
    EXPECT_EQ(std::string(name, 32), "COLUMN1" + std::string(25, ' '));
  }
  // An error already recorded stays.
  db2_sqlvar var{};
  // Type 999 would itself be an error, but the error passed in is already rte_truncated and must
  // not be replaced by the later one.
  var.sqltype = 999;
  char name[32];
  int16_t type = 0, frac = 0;
  int32_t length = 0, indicator = 0;
  uint8_t error = rte_truncated;
  p04db2t(&var, name, &type, &length, &frac, &indicator, &error);
  EXPECT_EQ(error, rte_truncated);
}

// The second argument of sfi tells the direction: 0 is input, 1 output, 2 both. The steps share
// one descriptor of capacity 3 and refill it, so each step starts from what the one before left in
// it.
TEST(Db2Descriptor, AReplyFillsTheEntriesWithinTheCapacity) {
  Context c;
  const std::vector<bytes_t> fields = {sfi(0, 0, dtype_fixed, 7, 2, 6, 1),
                                       sfi(2, 1, dtype_char, 10, 0, 11, 7),
                                       sfi(1, 2, dtype_integer, 10, 0, 7, 18)};
  parse_reply(c.reply(), fields);
  Db2Sqlda d(3);
  int16_t ind = 0;
  // These pointers are leftovers that the fill without keep has to clear; the later call with keep
  // has to leave them alone.
  d.var(1).sqldata = &ind;
  d.var(1).sqlind = &ind;
  // The result is the end of the furthest field in the row: the third one starts at position 18
  // and has 7 bytes, so 18 + 7 - 1 = 24. That field is both input and output, which makes both
  // lengths 24.
  EXPECT_EQ(p04db2dsfi(c.ca, c.xa(), d.da, 0, 0), 24);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(d.da->sqln, 3);  // the capacity stays
  EXPECT_EQ(d.da->sqld, 3);
  EXPECT_EQ(d.da->sqlinlen, 24);
  EXPECT_EQ(d.da->sqloutlen, 24);
  EXPECT_EQ(std::string(d.var(0).sqlname, 30), "COLUMN1" + std::string(23, ' '));
  EXPECT_EQ(d.var(0).sqlname_length, 7);
  EXPECT_EQ(d.var(1).sqltype, 452);  // mode 2 counts as 0
  EXPECT_EQ(d.var(1).sqldata, nullptr);
  EXPECT_EQ(d.var(2).sqltype, 497);
  // Positions in the reply count from 1 and those in the entry from 0, so 18 becomes 17.
  EXPECT_EQ(d.var(2).colinfo.bufpos, 17);

  // With keep, the host fields stay as the program set them.
  d.var(1).sqldata = &ind;
  p04db2dsfi(c.ca, c.xa(), d.da, 0, 1);
  EXPECT_EQ(d.var(1).sqldata, &ind);

  // Too small: only the count needed, no runtime error, no entry touched.
  Db2Sqlda small(2);
  // 77 is a marker: it would be overwritten if an entry were filled before the capacity is
  // checked.
  small.var(0).sqltype = 77;
  EXPECT_EQ(p04db2dsfi(c.ca, c.xa(), small.da, 0, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(small.da->sqld, 3);
  EXPECT_EQ(small.var(0).sqltype, 77);

  // Names of a describe reply, up to their first blank; a reply with a
  // variable part fills nothing with names.
  describe_reply(c.reply(), {{"PRICE", sfi(0, 0, dtype_fixed, 7, 2, 6, 1)},
                             {"TWO WORDS", sfi(0, 0, dtype_char, 3, 0, 4, 7)}});
  // The second column ends at 7 + 4 - 1 = 10. Its name is cut at the blank, so "TWO WORDS" has a
  // length of 3.
  EXPECT_EQ(p04db2dsfi(c.ca, c.xa(), d.da, 1, 0), 10);
  EXPECT_EQ(d.da->sqld, 2);
  EXPECT_EQ(std::string(d.var(0).sqlname, 30), "PRICE" + std::string(25, ' '));
  EXPECT_EQ(d.var(1).sqlname_length, 3);
  EXPECT_EQ(d.var(0).sqltype, 485);  // every described column allows NULL
  // Another marker. The variable part set on the next line makes this reply unfit for names, and
  // the entry must then keep its 11.
  d.var(0).sqltype = 11;
  c.reply().part_length = 12;
  p04db2dsfi(c.ca, c.xa(), d.da, 1, 0);
  EXPECT_EQ(d.var(0).sqltype, 11);

  // A reply whose field list passes its text is no reply.
  parse_reply(c.reply(), fields);
  // Ten bytes cannot hold the three field descriptions that the reply announces, so the list would
  // run past the end of the text. The fill has to notice this before it reads them.
  c.reply().text_length = 10;
  EXPECT_EQ(p04db2dsfi(c.ca, c.xa(), d.da, 0, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, -9806);
}

// Seven parameters of each kind of DB2 type, input and output at once.
struct Db2Row {
  // The fields lie back to back, each starting with its defined byte: the CHAR of 300 takes 301
  // bytes from position 35, so the date starts at 336, and the last field ends at 347 + 4 - 1 =
  // 350.
  explicit Db2Row(Context& c) : d(8) {
    parse_reply(c.reply(), {sfi(0, 2, dtype_smallint, 5, 0, 5, 1),
                            sfi(0, 2, dtype_integer, 10, 0, 7, 6),
                            sfi(0, 2, dtype_fixed, 7, 2, 6, 13),
                            sfi(0, 2, dtype_float, 15, 0, 10, 19),
                            sfi(0, 2, dtype_char, 5, 0, 6, 29),
                            sfi_wide(0, 2, dtype_char, 301, 35),
                            sfi(0, 2, dtype_date, 10, 0, 11, 336),
                            sfi(1, 2, dtype_char, 3, 0, 4, 347)});
    p04db2dsfi(c.ca, c.xa(), d.da, 0, 0);
    // The host variables are attached after the fill, because the fill clears these pointers. They
    // point at members of this very object, so it must not be copied or moved.
    d.var(0).sqldata = &small;
    d.var(1).sqldata = &integer;
    d.var(2).sqldata = packed;
    d.var(3).sqldata = &real;
    d.var(4).sqldata = chars;
    d.var(5).sqldata = varchar;
    d.var(6).sqldata = date;
    d.var(7).sqldata = nullable;
    d.var(7).sqlind = &indicator;
  }
  Db2Sqlda d;
  int16_t small = -7;
  int32_t integer = 123456;
  // Two digits to a byte, with the sign in the last half byte: C stands for plus, as D does for
  // minus in the Oracle rows below. The scale of 2 is not stored here but comes from the entry's
  // length word.
  unsigned char packed[4] = {0x12, 0x34, 0x56, 0x7C};  // 12345.67
  double real = 0.5;
  char chars[5] = {'A', 'B', ' ', ' ', ' '};
  // The first two bytes are the length, low byte first, then come up to 300 characters: 302 in
  // all.
  unsigned char varchar[302] = {5, 0, 'h', 'e', 'l', 'l', 'o'};
  char date[10] = {'2', '0', '2', '4', '-', '0', '1', '-', '3', '1'};
  char nullable[3] = {'x', 'y', 'z'};
  // With -1 the value is sent as NULL and the characters in nullable are ignored.
  int16_t indicator = -1;
};

TEST(Db2Descriptor, ARowGoesIntoTheOrderAndComesBackTheSame) {
  Context c;
  Db2Row in(c);
  ASSERT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(in.d.var(1).sqltype, 496);
  EXPECT_EQ(in.d.var(5).sqltype, 448);
  // An array kind is set on purpose, so that the change to 0 can be seen in byte 10 of the text.
  begin_execute(c, sqlmode_db2, 70);
  p04db2din(c.ca, c.xa(), in.d.da);
  ASSERT_EQ(c.ca->sqlcode, 0) << std::string(c.ca->sqlerrmc, 40);
  EXPECT_EQ(c.reply().text[10], 0);  // no array: kind 70 becomes 0
  // The row is copied out now, because building the second set of host variables writes a parse
  // reply over the same packet.
  const std::string row = data_part(c);
  ASSERT_EQ(row.size(), 350u);
  // A number follows its defined byte 00. For a negative value both parts are complemented: 7 is
  // C1 70, so -7 has 0x100 - 0xC1 = 3F and then 30, since 10 - 7 = 3.
  EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(row.data()), 5), "00 3F 30 00 00");
  // An offset is the field's position less 1, so position 29 is read at 28. Character fields have
  // a blank as their defined byte and are filled up with blanks.
  EXPECT_EQ(row.substr(28, 6), " AB   ");
  EXPECT_EQ(row.substr(34, 7), " hello ");
  EXPECT_EQ(row.substr(335, 11), " 2024-01-31");
  EXPECT_EQ(static_cast<unsigned char>(row[346]), defined_null);

  // The same row as a reply, into fresh host variables.
  Db2Row out(c);
  out.small = 0;
  out.integer = 0;
  std::memset(out.packed, 0, sizeof out.packed);
  out.real = 0;
  std::memset(out.chars, 0, sizeof out.chars);
  std::memset(out.varchar, 0, sizeof out.varchar);
  std::memset(out.date, 0, sizeof out.date);
  // 5 is neither NULL nor an ordinary result, so the -1 expected later must have been stored by
  // the output call.
  out.indicator = 5;
  // This has to follow the construction of out, whose parse reply would otherwise overwrite the
  // row.
  reply_with(c, 1, row);
  p04db2dout(c.ca, c.xa(), out.d.da);
  ASSERT_EQ(c.ca->sqlcode, 0) << std::string(c.ca->sqlerrmc, 40);
  EXPECT_EQ(c.ca->sqlerrd[2], 1);
  EXPECT_EQ(out.small, -7);
  EXPECT_EQ(out.integer, 123456);
  EXPECT_EQ(hex(out.packed, 4), "12 34 56 7C");
  EXPECT_DOUBLE_EQ(out.real, 0.5);
  EXPECT_EQ(std::string(out.chars, 5), "AB   ");
  EXPECT_EQ(out.varchar[0], 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.varchar) + 2, 5), "hello");
  EXPECT_EQ(std::string(out.date, 10), "2024-01-31");
  EXPECT_EQ(out.indicator, -1);

  // Nothing moves while sqlcode is set or without a maximum length.
  out.small = 0;
  c.ca->sqlcode = -1;
  p04db2dout(c.ca, c.xa(), out.d.da);
  EXPECT_EQ(out.small, 0);
  c.ca->sqlcode = 0;
  out.d.da->sqloutlen = 0;
  p04db2dout(c.ca, c.xa(), out.d.da);
  EXPECT_EQ(out.small, 0);
}

// The lengths the program declares, not those of the columns, limit what is written. The guard
// bytes around the storage show whether a move passed its end on either side.
TEST(Db2Descriptor, EveryValueStaysWithinItsEntrysLength) {
  Context c;
  parse_reply(c.reply(), {sfi(0, 1, dtype_char, 10, 0, 11, 1),
                          sfi(0, 1, dtype_char, 10, 0, 11, 12),
                          sfi(1, 1, dtype_char, 2, 0, 3, 23)});
  Db2Sqlda d(3);
  p04db2dsfi(c.ca, c.xa(), d.da, 0, 0);
  // The program declares a CHAR of 4 and a VARCHAR of 3: smaller than the
  // columns.
  Guarded chars(4);
  Guarded varchar(5);
  // The fill has set this to 10; the program's own length has to be set afterwards or it would be
  // lost. For the VARCHAR, 3 characters need 2 + 3 = 5 bytes of storage, which is why its buffer
  // has 5.
  d.var(0).sqllen = 4;
  d.var(0).sqldata = chars.data();
  d.var(1).sqltype = 448;
  d.var(1).sqllen = 3;
  d.var(1).sqldata = varchar.data();
  char two[2] = {};
  d.var(2).sqldata = two;
  // The fields take 11, 11 and 3 bytes. The last starts with the defined byte for NULL, so the two
  // blanks behind it are no value.
  const std::string row = std::string(" ABCDEFGHIJ abcdefghij") + "\xFF  ";
  reply_with(c, 1, row);
  c.ca->areas.packet->stmt_sqlmode = sqlmode_db2;
  p04db2dout(c.ca, c.xa(), d.da);
  EXPECT_EQ(chars.str(4), "ABCD");
  EXPECT_TRUE(chars.guards_intact());
  // Ten characters are cut to three, and the length in front says 3, the number stored, not the
  // column's 10.
  EXPECT_EQ(varchar.hex(5), "03 00 61 62 63");
  EXPECT_TRUE(varchar.guards_intact());
  EXPECT_EQ(c.ca->sqlwarn[1], 'W');
  // The third column is NULL and has no indicator variable.
  EXPECT_EQ(c.ca->sqlcode, -809);

  // A type that maps to no host type is refused, and nothing moves.
  int16_t indicator = 0;
  // With an indicator variable the NULL in the third column is no longer an error, so the next
  // refusal can come from the type alone.
  d.var(2).sqlind = &indicator;
  d.var(0).sqltype = 464;
  std::memset(chars.data(), 0, 4);
  reply_with(c, 1, row);
  // The sqlcode of -809 is still set and would by itself keep values from moving, so it must be
  // cleared before the refusal can be tested.
  p03sqlcaareainit(c.ca);
  p04db2dout(c.ca, c.xa(), d.da);
  EXPECT_EQ(c.ca->sqlcode, -9803);
  EXPECT_EQ(chars.hex(4), "00 00 00 00");

  // A length of 0 or less names no storage: refused, not written.
  d.var(0).sqltype = 452;
  for (int16_t length : {0, -3}) {
    // Both lengths are tried with a valid type and an untouched reply, and the buffer keeps the
    // zeros written above, so a single stored byte would show.
    d.var(0).sqllen = length;
    reply_with(c, 1, row);
    p03sqlcaareainit(c.ca);
    p04db2dout(c.ca, c.xa(), d.da);
    EXPECT_EQ(c.ca->sqlcode, -747);
    EXPECT_EQ(chars.hex(4), "00 00 00 00");
    EXPECT_TRUE(chars.guards_intact());
  }
}

// ---- The Oracle-style sqlxd --------------------------------------------------------------

struct Sqlxd {
  // The 4 is the size of each indicator name's buffer. sqlald returns null when it refuses the
  // sizes, so tests with unusual sizes check xd before using it.
  Sqlxd(int32_t count, int32_t name_max = 12) : xd(sqlald(count, name_max, 4)) {}
  ~Sqlxd() { sqlclu(xd); }
  // The destructor releases xd, so a copy would release the same descriptor twice.
  Sqlxd(const Sqlxd&) = delete;
  Sqlxd& operator=(const Sqlxd&) = delete;
  // Names carry no ending zero byte; the length beside them says how far they go. It is meaningful
  // once a reply has filled the entry.
  std::string name(int i) const { return std::string(xd->names[i], xd->name_lengths[i]); }
  sqlxdtype* xd;
};

// The length of a number is one word, but with the digits in the higher byte, the reverse of the
// DB2 order: 7 digits with scale 2 give 7 * 256 + 2 = 1794. The other lengths are mostly taken
// from the field. Character types change with size: 254 gives type 96, 255 to 2000 give type 1,
// and 2001 gives type 8.
TEST(OracleDescriptor, KernelTypesIntoOracleTypes) {
  struct Case {
    bytes_t field;
    int32_t length;
    // The top bit says that NULL is allowed, so type 2 becomes 0x8002. That is beyond the positive
    // range of 16 bits, hence the casts in the table.
    int16_t type;
  } cases[] = {
      {sfi(0, 0, dtype_fixed, 7, 2, 6, 1), 7 * 256 + 2, 2},
      {sfi(1, 0, dtype_fixed, 38, 0, 21, 1), 38 * 256, static_cast<int16_t>(0x8002)},
      {sfi(0, 0, dtype_float, 15, 0, 10, 1), 0, 2},
      {sfi(0, 0, dtype_float2, 15, 0, 10, 1), 0, 2},
      {sfi(0, 0, dtype_char, 10, 0, 11, 1), 10, 96},
      {sfi(0, 0, dtype_char, 254, 0, 255, 1), 254, 96},
      {sfi_wide(0, 0, dtype_char, 256, 1), 255, 1},
      {sfi_wide(0, 0, dtype_char, 2001, 1), 2000, 1},
      {sfi_wide(0, 0, dtype_char, 2002, 1), 2001, 8},
      {sfi(0, 0, dtype_char2, 10, 0, 11, 1), 10, 96},
      {sfi(0, 0, dtype_date, 10, 0, 11, 1), 10, 96},
      {sfi(0, 0, dtype_time, 8, 0, 9, 1), 8, 96},
      {sfi(0, 0, dtype_byte, 8, 0, 9, 1), 8, 23},
      {sfi_wide(0, 0, dtype_byte, 301, 1), 300, 15},
      {sfi_wide(0, 0, dtype_varying, 100, 8000), 138, 94},
      {sfi(0, 0, dtype_timestamp, 20, 0, 21, 1), 20, 12},
      {sfi_wide(0, 0, dtype_graphic, 21, 1), 20, 23},
      {sfi_wide(0, 0, dtype_vargraphic, 601, 1), 600, 15},
      {sfi(0, 0, dtype_long_char, 32, 0, 0, 1), 32, 94},
      {sfi(0, 0, dtype_long_byte, 32, 0, 0, 1), 32, 24},
      {sfi(0, 0, dtype_long_other1, 32, 0, 0, 1), 32, 24},
      {sfi(0, 0, dtype_smallint, 5, 0, 4, 1), 5, 10},
      {sfi(1, 0, dtype_integer, 10, 0, 7, 1), 10, static_cast<int16_t>(0x800A)},
      {sfi(0, 0, dtype_long2_char, 48, 0, 0, 1), 48, 10},
      {sfi(0, 0, dtype_boolean, 1, 0, 2, 1), 1, 10},
      {sfi(0, 0, dtype_escape, 1, 0, 2, 1), 1, 96},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "kernel type " << int{k.field[2]});
    colinfotype info{};
    int16_t in = 0, out = 0, type = 0;
    int32_t length = 0;
    p04sftoora(&in, &out, &info, k.field.data(), &length, &type);
    EXPECT_EQ(length, k.length);
    EXPECT_EQ(type, k.type);
    // Both kernel float types are recorded as dtype_float in the column information; the others
    // keep their own code.
    EXPECT_EQ(info.coltype, k.field[2] == dtype_float2 ? dtype_float : k.field[2]);
  }
}

// The bit for NULL is ignored here, so 0x8001 is treated like 1. Types 2 and 10, which the fill
// produces for numbers, have no host type: the program must put its own type and length into such
// an entry before values can move.
TEST(OracleDescriptor, OracleTypesIntoHostTypes) {
  struct Case {
    // Unlike in the DB2 entries, the length of a varying type already counts its length field, so
    // 12 stays 12 and 104 stays 104. In a packed word the scale is a signed byte: 0x05FE is 5
    // digits with scale -2. Integers of type 3 get two bytes for length 2, and the four-byte type
    // for 3 and 4.
    int32_t length;
    int16_t type;
    int16_t host_type;
    int32_t host_length;
    int16_t frac;
    uint8_t error;
  } cases[] = {
      {10, 1, htype_char, 10, 0, 0},
      {10, static_cast<int16_t>(0x8001), htype_char, 10, 0, 0},
      {5, 8, htype_char, 5, 0, 0},
      {7, 12, htype_char, 7, 0, 0},
      {4, 23, htype_char, 4, 0, 0},
      {4, 24, htype_char, 4, 0, 0},
      {4, 91, htype_char, 4, 0, 0},
      {4, 96, htype_char, 4, 0, 0},
      {4, 106, htype_char, 4, 0, 0},
      {22, 2, -1, 22, 0, rte_unknown_data_type},
      {2, 3, htype_int2, 2, 0, 0},
      {3, 3, htype_int4, 3, 0, 0},
      {4, 3, htype_int4, 4, 0, 0},
      {4, 4, htype_float4, 4, -1, 0},
      {8, 4, htype_float8, 8, -1, 0},
      {11, 5, htype_charc, 11, 0, 0},
      {11, 97, htype_charc, 11, 0, 0},
      {22, 6, htype_varchar1, 22, 0, 0},
      {0x0702, 7, htype_packed, 7, 2, 0},
      {0x05FE, 7, htype_packed, 5, -2, 0},
      {12, 9, htype_varchar, 12, 0, 0},
      {12, 15, htype_varchar, 12, 0, 0},
      {2, 68, htype_uns2, 2, 0, 0},
      {4, 68, htype_uns4, 4, 0, 0},
      {104, 94, htype_varchar4, 104, 0, 0},
      {104, 95, htype_varchar4, 104, 0, 0},
      {4, 10, -1, 4, 0, rte_unknown_data_type},
      {4, 11, -1, 4, 0, rte_unknown_data_type},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " length " << k.length);
    char name[32];
    int16_t type = 0, frac = 9;
    int32_t length = 0;
    uint8_t error = 0;
    p04orat(k.length, k.type, "QUANTITY", 8, name, &type, &length, &frac, &error);
    EXPECT_EQ(type, k.host_type);
    EXPECT_EQ(length, k.host_length);
    EXPECT_EQ(frac, k.frac);
    EXPECT_EQ(error, k.error);
    EXPECT_EQ(std::string(name, 32), "QUANTITY" + std::string(24, ' '));
  }
  // Names cut to 32, or "PARAMETER" without one.
  char name[32];
  int16_t type = 0, frac = 0;
  int32_t length = 0;
  uint8_t error = 0;
  // The name has no zero byte at 32, so the length of 40 must be cut before the copy or it would
  // pass the caller's 32 bytes.
  const std::string long_name(40, 'N');
  p04orat(4, 3, long_name.data(), 40, name, &type, &length, &frac, &error);
  EXPECT_EQ(std::string(name, 32), std::string(32, 'N'));
  // A null name with a length of 5 and a real name with a length of 0 both count as having no
  // name.
  p04orat(4, 3, nullptr, 5, name, &type, &length, &frac, &error);
  EXPECT_EQ(std::string(name, 32), "PARAMETER" + std::string(23, ' '));
  p04orat(4, 3, "X", 0, name, &type, &length, &frac, &error);
  EXPECT_EQ(std::string(name, 32), "PARAMETER" + std::string(23, ' '));
}

// One descriptor with name buffers of 6 takes a parse reply and then a describe reply. Names
// longer than the buffer are cut, and an entry without a buffer still gets its type, length and
// position.
TEST(OracleDescriptor, AReplyFillsTheEntriesNamesCutToTheirBuffers) {
  Context c;
  Sqlxd d(3, 6);
  ASSERT_NE(d.xd, nullptr);
  parse_reply(c.reply(), {sfi(0, 0, dtype_fixed, 7, 2, 6, 1), sfi(1, 0, dtype_char, 10, 0, 11, 7)});
  d.xd->names[1] = nullptr;  // no buffer for the second name
  EXPECT_EQ(p04oradsfi(c.ca, c.xa(), d.xd, 0), 0);  // two input fields: no output
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(d.xd->found, 2);
  // The second field starts at 7 and has 11 bytes: 7 + 11 - 1 = 17.
  EXPECT_EQ(d.xd->head.sqlinlen, 17);
  EXPECT_EQ(d.name(0), "COLUMN");  // "COLUMN1" cut to the buffer of 6
  EXPECT_EQ(d.xd->lengths[0], 7 * 256 + 2);
  EXPECT_EQ(d.xd->types[0], 2);
  // 0x60 is 96, the fixed character type, with the bit for NULL on top.
  EXPECT_EQ(d.xd->types[1], static_cast<int16_t>(0x8060));
  EXPECT_EQ(d.xd->colinfo[1].bufpos, 6);

  describe_reply(c.reply(), {{"PRICE", sfi(0, 0, dtype_fixed, 7, 2, 6, 1)},
                             {"LONGERNAME", sfi(0, 0, dtype_char, 3, 0, 4, 7)},
                             {"QTY", sfi(0, 0, dtype_integer, 10, 0, 7, 11)}});
  char buffer[6];
  // The entry's limit of 6 still holds for the buffer the program puts in, so "LONGERNAME" is cut
  // to exactly its size.
  d.xd->names[1] = buffer;
  EXPECT_EQ(p04oradsfi(c.ca, c.xa(), d.xd, 1), 17);
  EXPECT_EQ(d.xd->found, 3);
  EXPECT_EQ(d.name(0), "PRICE");
  EXPECT_EQ(d.name(1), "LONGER");
  EXPECT_EQ(d.name(2), "QTY");
  // Type 10 with the bit for NULL, although the field itself was given mode 0: a described column
  // allows NULL here too.
  EXPECT_EQ(d.xd->types[2], static_cast<int16_t>(0x800A));

  // Too small: minus the count needed, runtime error 55, nothing filled.
  Sqlxd small(2);
  small.xd->types[0] = 77;
  EXPECT_EQ(p04oradsfi(c.ca, c.xa(), small.xd, 1), 0);
  EXPECT_EQ(c.ca->sqlcode, -712);
  EXPECT_EQ(small.xd->found, -3);
  EXPECT_EQ(small.xd->types[0], 77);
}

// The limit is tested in three places: when a descriptor is made, when a reply fills it, and when
// values move. The arrays have 300 entries, so neither count nor found may lead past that number,
// whatever the program writes into them.
TEST(OracleDescriptor, MoreThanThreeHundredEntriesAreRefused) {
  EXPECT_EQ(sqlald(301, 10, 10), nullptr);
  EXPECT_EQ(sqlald(-1, 10, 10), nullptr);
  EXPECT_EQ(sqlald(3, -1, 10), nullptr);
  Context c;
  Sqlxd d(300, 8);
  ASSERT_NE(d.xd, nullptr);
  std::vector<bytes_t> fields;
  // Each integer takes 7 bytes in the row, so field i starts at 1 + 7 * i and the fields touch
  // without a gap.
  for (int i = 0; i < 301; ++i) fields.push_back(sfi(0, 1, dtype_integer, 10, 0, 7, 1 + 7 * i));
  parse_reply(c.reply(), fields);
  // A program that says its arrays hold more still gets no more than 300.
  d.xd->count = 1000;
  EXPECT_EQ(sqlxd_capacity(d.xd), 300);
  EXPECT_EQ(p04oradsfi(c.ca, c.xa(), d.xd, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, -712);
  EXPECT_EQ(d.xd->found, -301);
  d.xd->count = 300;
  // With one field fewer the reply fits exactly: 300 fields of 7 bytes end at 2100, the result
  // expected below.
  fields.pop_back();
  parse_reply(c.reply(), fields);
  // The -712 of the refused fill has to go before the check for 0 further down means anything.
  p03sqlcaareainit(c.ca);
  EXPECT_EQ(p04oradsfi(c.ca, c.xa(), d.xd, 0), 2100);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(d.xd->found, 300);
  // "COLUMN300" has nine characters and is cut to the buffer of 8.
  EXPECT_EQ(d.name(299), "COLUMN30");

  // A found count the program raised beyond the entries moves no more.
  std::vector<int32_t> values(300, 0);
  // All entries need storage and a host type before the move, as the fill left type 10, which
  // cannot be moved.
  for (int i = 0; i < 300; ++i) {
    d.xd->values[i] = &values[static_cast<size_t>(i)];
    d.xd->types[i] = 3;
    d.xd->lengths[i] = 4;
  }
  std::string row;
  // The length is given because the bytes include zeros and the string would otherwise end at the
  // first one, which is the defined byte. Behind it stands 12345 as a number.
  for (int i = 0; i < 300; ++i) row += std::string("\x00\xC5\x12\x34\x50\x00\x00", 7);
  reply_with(c, 1, row);
  c.ca->areas.packet->stmt_sqlmode = sqlmode_oracle;
  // The number of entries found decides how many values move; 5000 must be held to the 300 that
  // exist, or pointers behind the arrays would be used.
  d.xd->found = 5000;
  loop_record loop{};
  p04loopinit(&loop);
  p04oradout(c.ca, c.xa(), d.xd, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0) << std::string(c.ca->sqlerrmc, 40);
  EXPECT_EQ(values[0], 12345);
  EXPECT_EQ(values[299], 12345);
}

// Three rows of an INTEGER, a CHAR of 6 and a DECIMAL(7,2) in arrays.
struct OracleRows {
  // One row takes 20 bytes, as the last field starts at 15 and has 6. The fill sets types and
  // lengths from the reply, so the program's own are written after it. Like the DB2 row, the
  // object holds pointers to its own members and must stay in place.
  explicit OracleRows(Context& c) : d(3) {
    parse_reply(c.reply(), {sfi(0, 2, dtype_integer, 10, 0, 7, 1),
                            sfi(1, 2, dtype_char, 6, 0, 7, 8),
                            sfi(0, 2, dtype_fixed, 7, 2, 6, 15)});
    p04oradsfi(c.ca, c.xa(), d.xd, 0);
    d.xd->values[0] = integers;
    d.xd->lengths[0] = 4;
    d.xd->types[0] = 3;
    d.xd->values[1] = chars;
    d.xd->lengths[1] = 6;
    d.xd->types[1] = 1;
    // Just the column that allows NULL gets an indicator array; sqlald left the other two without
    // one.
    d.xd->indicators[1] = indicators;
    d.xd->values[2] = packed;
    // Seven digits and scale 2. Seven digits and a sign are eight half bytes, so one array element
    // is 4 bytes wide, and the second row's value starts 4 bytes on.
    d.xd->lengths[2] = 0x0702;
    d.xd->types[2] = 7;
    // This is the number of array elements, and so the rows sent by one execute.
    d.xd->head.sqlloop = 3;
  }
  Sqlxd d;
  int32_t integers[3] = {1, -2, 300};
  char chars[3][6] = {{'o', 'n', 'e', ' ', ' ', ' '}, {}, {'t', 'h', 'r', 'e', 'e', ' '}};
  // One indicator for each row: the second row's text is sent as NULL, whatever its characters
  // are.
  int16_t indicators[3] = {0, -1, 0};
  unsigned char packed[3][4] = {{0x00, 0x00, 0x10, 0x0C}, {0x12, 0x34, 0x56, 0x7D},
                                {0x00, 0x00, 0x00, 0x0C}};  // 1.00, -12345.67, 0.00
};

// The rows go into one order and the same bytes come back as a reply. loop is the memory between
// calls: it is set up once for the input, again for the output, and then kept for a second output
// call that must find the rows already received.
TEST(OracleDescriptor, ArraysOfRowsIntoTheOrderAndBackWithTheirIndicators) {
  Context c;
  OracleRows in(c);
  ASSERT_EQ(c.ca->sqlcode, 0);
  ASSERT_EQ(in.d.xd->head.sqlinlen, 20);
  begin_execute(c, sqlmode_oracle, 70);
  loop_record loop{};
  p04loopinit(&loop);
  p04oradin(c.ca, c.xa(), in.d.xd, &loop);
  ASSERT_EQ(c.ca->sqlcode, 0) << std::string(c.ca->sqlerrmc, 40);
  // All three rows fit into one order, so nothing is left for another.
  EXPECT_EQ(loop.done, 1);
  const std::string data = data_part(c);
  // An empty count field of 11 bytes comes first, then the number of rows in 2 bytes, low byte
  // first, then the rows: 11 + 2 + 3 * 20 = 73. The rows therefore start at offset 13.
  ASSERT_EQ(data.size(), 11u + 2 + 3 * 20);
  EXPECT_EQ(static_cast<unsigned char>(data[0]), defined_null);  // the count field
  EXPECT_EQ(hex(reinterpret_cast<const unsigned char*>(data.data()) + 11, 2), "03 00");
  const std::string rows = data.substr(13);
  EXPECT_EQ(rows.substr(7, 7), " one   ");
  // Row n starts at 20 * n counted from 0, and the text field lies 7 bytes into it.
  EXPECT_EQ(static_cast<unsigned char>(rows[20 + 7]), defined_null);
  EXPECT_EQ(rows.substr(40 + 7, 7), " three ");

  // The rows come back into fresh arrays.
  OracleRows out(c);
  std::memset(out.integers, 0, sizeof out.integers);
  std::memset(out.chars, 0, sizeof out.chars);
  std::memset(out.packed, 0, sizeof out.packed);
  // 9 occurs in no expected result, so both the 0 and the -1 checked later must have been stored.
  for (int16_t& i : out.indicators) i = 9;
  reply_with(c, 3, std::string("\x03\x00", 2) + rows);
  p04loopinit(&loop);
  // The number of rows wanted is set after p04loopinit, which prepares the whole record.
  loop.rows = 3;
  p04oradout(c.ca, c.xa(), out.d.xd, &loop);
  ASSERT_EQ(c.ca->sqlcode, 0) << std::string(c.ca->sqlerrmc, 40);
  EXPECT_EQ(c.ca->sqlerrd[2], 3);
  EXPECT_EQ(out.integers[0], 1);
  EXPECT_EQ(out.integers[1], -2);
  EXPECT_EQ(out.integers[2], 300);
  EXPECT_EQ(std::string(out.chars[0], 6), "one   ");
  EXPECT_EQ(std::string(out.chars[2], 6), "three ");
  EXPECT_EQ(out.indicators[0], 0);
  EXPECT_EQ(out.indicators[1], -1);
  EXPECT_EQ(hex(out.packed[1], 4), "12 34 56 7D");
  EXPECT_EQ(hex(out.packed[2], 4), "00 00 00 0C");
  EXPECT_EQ(out.d.xd->head.sqloffset, 3);

  // Every row received: the next reply ends the fetch with the rows counted.
  reply_with(c, 3, std::string("\x03\x00", 2) + rows);
  // loop is passed on without a new start, so it still knows of the three rows. The same reply
  // therefore brings no rows but the end of the fetch, sqlcode 100.
  p04oradout(c.ca, c.xa(), out.d.xd, &loop);
  EXPECT_EQ(c.ca->sqlcode, 100);
  EXPECT_EQ(c.ca->sqlerrd[2], 3);
}

// The end of a fetch and good rows can come from one call: the two rows are stored, and sqlcode
// 100 is set as well because three were asked for.
TEST(OracleDescriptor, AShortReplyEndsTheFetchAfterItsRows) {
  Context c;
  OracleRows out(c);
  out.d.xd->head.sqlloop = 3;
  // Two rows of the three asked for, in a reply with room for more.
  std::string rows(40, '\0');
  rows[0] = 0;
  std::memcpy(&rows[1], "\xC1\x70\x00\x00\x00\x00", 6);  // 7
  rows[7] = ' ';
  std::memcpy(&rows[8], "seven ", 6);
  std::memcpy(&rows[14], "\x00\xC1\x10\x00\x00\x00", 6);  // 1.00
  // The second row is a copy of the first, so both array elements must show the same values;
  // substr makes a separate string before the replacement.
  rows.replace(20, 20, rows.substr(0, 20));
  reply_with(c, 2, std::string("\x02\x00", 2) + rows);
  c.ca->areas.packet->stmt_sqlmode = sqlmode_oracle;
  loop_record loop{};
  p04loopinit(&loop);
  loop.rows = 3;
  p04oradout(c.ca, c.xa(), out.d.xd, &loop);
  EXPECT_EQ(out.integers[0], 7);
  EXPECT_EQ(out.integers[1], 7);
  EXPECT_EQ(std::string(out.chars[1], 6), "seven ");
  EXPECT_EQ(c.ca->sqlcode, 100);
  EXPECT_EQ(c.ca->sqlerrd[2], 2);
  EXPECT_EQ(loop.done, 1);
}

// The same entry, with storage and a length of 0, is tried in two modes as input, then as a single
// fetch, and at last as output. The storage keeps its contents between the steps, so changes to
// value must be undone before the later checks for "abcd".
TEST(OracleDescriptor, AnInputOfLengthZeroIsNullButInZephyModeAnEmptyCharacter) {
  Context c;
  Sqlxd d(1);
  parse_reply(c.reply(), {sfi(1, 2, dtype_char, 4, 0, 5, 1)});
  p04oradsfi(c.ca, c.xa(), d.xd, 0);
  char value[5] = {'a', 'b', 'c', 'd', '\0'};
  d.xd->values[0] = value;
  d.xd->lengths[0] = 0;
  d.xd->types[0] = 1;
  begin_execute(c, sqlmode_oracle);
  loop_record loop{};
  p04loopinit(&loop);
  p04oradin(c.ca, c.xa(), d.xd, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(static_cast<unsigned char>(data_part(c)[0]), defined_null);

  // In mode 5 it is a character input up to its zero byte.
  begin_execute(c, sqlmode_zephy);
  p04loopinit(&loop);
  value[2] = '\0';
  p04oradin(c.ca, c.xa(), d.xd, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(data_part(c), " ab  ");
  value[2] = 'c';

  // Without an array the mass-fetch kind always becomes the single fetch.
  begin_execute(c, sqlmode_oracle, 43);
  c.xa()->xa_stmt_kind = 13;
  d.xd->lengths[0] = 4;
  p04loopinit(&loop);
  p04oradin(c.ca, c.xa(), d.xd, &loop);
  EXPECT_EQ(c.reply().text[10], 42);
  EXPECT_EQ(data_part(c), " abcd");

  // Output needs storage: a length of 0 or less is refused, nothing written.
  for (int32_t length : {0, -1}) {
    d.xd->lengths[0] = length;
    // The reply's characters differ from those in the storage, so a write despite the refusal
    // would be seen.
    reply_with(c, 1, " wxyz");
    p03sqlcaareainit(c.ca);
    p04loopinit(&loop);
    p04oradout(c.ca, c.xa(), d.xd, &loop);
    EXPECT_EQ(c.ca->sqlcode, -747);
    EXPECT_EQ(std::string(value, 4), "abcd");
  }
}

// ---- The library routines ------------------------------------------------------------------

TEST(OracleLibrary, LengthWordsTypeCodesAndTheMessage) {
  int32_t precision = 0, scale = 0;
  // The higher byte is the number of digits and the lower one the scale, read as signed: 0x05FE
  // gives 5 and -2.
  sqlprc(0x0702, &precision, &scale);
  EXPECT_EQ(precision, 7);
  EXPECT_EQ(scale, 2);
  sqlprc(0x05FE, &precision, &scale);
  EXPECT_EQ(precision, 5);
  EXPECT_EQ(scale, -2);

  int16_t plain = 0;
  int32_t null_allowed = 9;
  // The type and the bit for NULL are parted: 0x8001 gives 1 and 1, while 96 gives 96 and 0.
  sqlnul(static_cast<int16_t>(0x8001), &plain, &null_allowed);
  EXPECT_EQ(plain, 1);
  EXPECT_EQ(null_allowed, 1);
  sqlnul(96, &plain, &null_allowed);
  EXPECT_EQ(plain, 96);
  EXPECT_EQ(null_allowed, 0);

  Guarded buffer(40, 0);
  for (int32_t size : {10, 30, 50, 0, -5}) {
    SCOPED_TRACE(size);
    std::memset(buffer.data(), 0, 40);
    int32_t length = -1;
    sqlglm(buffer.chars(), &size, &length);
    // The message has 30 characters, so the length reported is the caller's size held between 0
    // and 30: 10 stays 10, 50 becomes 30 and -5 becomes 0.
    const int32_t n = size < 0 ? 0 : size > 30 ? 30 : size;
    EXPECT_EQ(length, n);
    EXPECT_EQ(buffer.str(static_cast<size_t>(n)),
              std::string("SQLGLM - MESSAGE NOT AVAILABLE").substr(0, static_cast<size_t>(n)));
    // The buffer was zeroed for this size, so a zero here shows that no message text went past the
    // length reported.
    EXPECT_EQ(buffer.data()[n], 0);
  }
}

// Two rows of 10 characters for three entries. From the zero byte on, everything is replaced by
// blanks, including old characters behind it. Type 1 is padded with or without the bit for NULL,
// while type 96 is left as it was.
TEST(OracleLibrary, CharacterValuesAreBlankPaddedFromTheirZeroByte) {
  Sqlxd d(3);
  char values[2][10] = {{'A', 'B', '\0', 'x', 'x', 'x', 'x', 'x', 'x', 'x'},
                        {'C', 'D', 'E', '\0', 'y', 'y', 'y', 'y', 'y', 'y'}};
  char nullable[2][10] = {{'N', '\0', 'z', 'z', 'z', 'z', 'z', 'z', 'z', 'z'}, {}};
  char fixed[2][10] = {{'F', '\0', 'w', 'w', 'w', 'w', 'w', 'w', 'w', 'w'}, {}};
  d.xd->values[0] = values;
  d.xd->lengths[0] = 10;
  d.xd->types[0] = 1;
  d.xd->values[1] = nullable;
  d.xd->lengths[1] = 10;
  d.xd->types[1] = static_cast<int16_t>(0x8001);
  d.xd->values[2] = fixed;
  d.xd->lengths[2] = 10;
  d.xd->types[2] = 96;
  // The 2 is the number of rows. No reply has filled this descriptor and found is still 0, so the
  // padding is not limited by found.
  sqlblnk(d.xd, 2);
  EXPECT_EQ(std::string(values[0], 10), "AB        ");
  EXPECT_EQ(std::string(values[1], 10), "CDE       ");
  EXPECT_EQ(std::string(nullable[0], 10), "N         ");
  // An element that begins with a zero byte is an empty text and becomes blanks throughout.
  EXPECT_EQ(std::string(nullable[1], 10), std::string(10, ' '));
  EXPECT_EQ(std::string(fixed[0], 10), std::string("F\0wwwwwwww", 10));
  sqlblnk(nullptr, 2);
}

// The first half covers making and releasing a descriptor, the second the fixed-size records
// written by number.
TEST(OracleLibrary, AnSqlxdAndTheRecordsOfSqccatb) {
  sqlxdtype* xd = sqlald(3, 8, 5);
  ASSERT_NE(xd, nullptr);
  EXPECT_EQ(xd->count, 3);
  EXPECT_EQ(xd->found, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(xd->values[i], nullptr);
    EXPECT_EQ(xd->indicators[i], nullptr);
    EXPECT_EQ(xd->name_max[i], 8);
    EXPECT_EQ(xd->indicator_name_max[i], 5);
    std::memset(xd->names[i], 'n', 8);  // the buffers are the entries' own
    std::memset(xd->indicator_names[i], 'i', 5);
  }
  // The name buffers follow each other without a gap, so a name longer than its limit of 8 would
  // run into the next entry's.
  EXPECT_EQ(xd->names[1] - xd->names[0], 8);
  sqlclu(xd);
  sqlclu(nullptr);
  // Zero entries are allowed and give a real descriptor with capacity 0, in contrast to a negative
  // count, which gives null.
  sqlxdtype* empty = sqlald(0, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(sqlxd_capacity(empty), 0);
  sqlclu(empty);

  // Four bytes behind the two records and the fill of 0xEE show writes that miss their record.
  unsigned char records[2 * sqccatb_record_size + 4];
  std::memset(records, 0xEE, sizeof records);
  // Records are numbered from 1 in an array of 2, so this one starts a record size into the
  // buffer. The name takes 18 bytes, the first number 2 at offset 18, the text 64 from offset 20,
  // and the second number stands at 86. Both numbers are stored low byte first, so -3 reads FD FF.
  sqccatb(records, 2, 2, 7, -3, "TABLENAME", "the text of the record");
  const unsigned char* r = records + sqccatb_record_size;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r), 18), "TABLENAME         ");
  EXPECT_EQ(hex(r + 18, 2), "07 00");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 20), 64),
            "the text of the record" + std::string(42, ' '));
  EXPECT_EQ(hex(r + 86, 2), "FD FF");
  EXPECT_EQ(records[0], 0xEE);
  EXPECT_EQ(records[2 * sqccatb_record_size], 0xEE);
  // Names and texts longer than their fields are cut; numbers outside the
  // array change nothing.
  sqccatb(records, 2, 1, 0, 0, std::string(30, 'L').c_str(), std::string(80, 't').c_str());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(records), 18), std::string(18, 'L'));
  EXPECT_EQ(hex(records + 18, 2), "00 00");
  // With two records in the array, 3 is one too high and 0 one too low.
  sqccatb(records, 2, 3, 1, 1, "X", "Y");
  sqccatb(records, 2, 0, 1, 1, "X", "Y");
  EXPECT_EQ(records[2 * sqccatb_record_size], 0xEE);
}

// ---- Through the call interface --------------------------------------------------------------

using call_fixture::i16;
using call_fixture::parsid_of;
using scripted::order_part;
using scripted::order_text;
using scripted::padded;
using scripted::Reply;
using scripted::script;
using Dialects = call_fixture::ScriptedCalls;

// The scripted answers are used up in order, the first by the parse and the second by the execute.
// The parse fills the SQLDA, the program then attaches its variables, and the execute takes the
// input from it and stores the output in it.
TEST_F(Dialects, DB2ModeParsesIntoAndExecutesFromADb2StyleSqlda) {
  connect();
  c.ca->velnomode = sqlmode_db2;
  // Orders recorded so far, such as those of the connect, are dropped, so that the count of 2
  // below covers the parse and the execute.
  clear_orders();
  Reply parsed;
  parsed.text = i16(2) + call_fixture::sfi(0, 0, dtype_integer, 10, 0, 7, 1) +
                call_fixture::sfi(1, 1, dtype_char, 4, 0, 5, 8);
  parsed.part = parsid_of(0, 9);
  Reply executed;
  // The output column starts at position 8, so seven bytes for the input field come before its
  // defined byte and value.
  executed.part = call_fixture::count_part(1) + std::string(7, '\0') + " abcd";
  answers = {parsed, executed};
  Db2Sqlda d(2);
  unsigned char parsid[12] = {};
  const char text[] = "SELECT B INTO ? FROM T WHERE A = ?";
  sqclprs(c.ca, 1, sizeof text - 1, text, d.da, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(d.da->sqld, 2);
  EXPECT_EQ(d.var(0).sqltype, 496);
  EXPECT_EQ(d.var(1).sqltype, 453);
  EXPECT_EQ(d.da->sqlstmtmode, sqlmode_db2);
  int32_t a = 42;
  char b[4] = {};
  int16_t b_indicator = 5;
  // The variables can be attached after the parse and not sooner, as filling the entries clears
  // the pointers.
  d.var(0).sqldata = &a;
  d.var(1).sqldata = b;
  d.var(1).sqlind = &b_indicator;
  sqclexe(c.ca, 1, sizeof text - 1, text, d.da, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  const std::string part = order_part(script.orders[1]);
  // Just the input field is sent, 7 bytes long; the output column behind it takes no room in the
  // order. The 42 is stored as C2 42, with one more digit before the point than C1 has.
  ASSERT_EQ(7u, part.size());
  EXPECT_EQ(number_test::hex(reinterpret_cast<const unsigned char*>(part.data()), 7),
            "00 C2 42 00 00 00 00");
  EXPECT_EQ(std::string(b, 4), "abcd");
  EXPECT_EQ(b_indicator, 0);
}

// A fetch without INTO needs two orders: a describe to learn the columns, then a parse of the text
// with one parameter added for each column. The descriptor is filled with the columns' names and
// types.
TEST_F(Dialects, OracleModeDescribesAFetchIntoAnSqlxdAndCountsItsInto) {
  connect();
  c.ca->velnomode = sqlmode_oracle;
  clear_orders();
  Reply described;
  // In a described column an 18-byte name takes the place of the first two bytes of the field
  // description, which is why substr(2) drops them.
  described.text = i16(3) + padded("A", 18) +
                   call_fixture::sfi(0, 0, dtype_integer, 10, 0, 7, 1).substr(2) +
                   padded("B", 18) + call_fixture::sfi(0, 0, dtype_char, 5, 0, 6, 8).substr(2) +
                   padded("C", 18) + call_fixture::sfi(0, 0, dtype_date, 10, 0, 11, 14).substr(2);
  Reply parsed = described;
  // The parse answers with two parse ids, one behind the other, of kinds 42 and 44.
  parsed.part = parsid_of(42, 4) + parsid_of(44, 3);
  answers = {described, parsed};
  Sqlxd d(3);
  unsigned char parsid[12] = {};
  // The length is 0, so the text runs up to the exclamation mark, which does not appear in the
  // order sent. The descriptor is passed by its head, the part both dialects' calls can take.
  sqclprs(c.ca, 1, 0, " FETCH \"C1\"!", &d.xd->head, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ(" FETCH \"C1\" INTO :A    ,:A   ,:A    ", order_text(script.orders[1]));
  EXPECT_EQ(d.xd->found, 3);
  EXPECT_EQ(d.name(1), "B");
  EXPECT_EQ(d.xd->types[0], static_cast<int16_t>(0x800A));
  // A date is handed over as fixed characters, type 96, again with the bit for NULL.
  EXPECT_EQ(d.xd->types[2], static_cast<int16_t>(0x8060));
}

}  // namespace
