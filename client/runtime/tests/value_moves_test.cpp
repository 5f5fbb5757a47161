// Parameter input and result output through a descriptor filled from a
// parse or describe reply: an execute order with a parameter of each kind
// built byte for byte, the input errors (NULL for a NOT NULL parameter,
// strings too long, numeric truncation, a description past the packet)
// with the order packet surviving them, a reply row into host variables
// and indicators, ROW NOT FOUND, the short-row warning, a NULL without
// indicator, arrays of rows in several packets and in one reply, and LONG
// fields recorded instead of converted.
#include "client/runtime/value_moves.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/converter_fixture.h"
#include "client/runtime/tests/descriptor_fixture.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "client/support/database_number.h"

namespace {

using descriptor_test::Descriptor;
using descriptor_test::describe_reply;
using descriptor_test::parse_reply;
using descriptor_test::sfi;
using number_test::bytes;
using number_test::hex;
using runtime_test::Context;

// Twelve bytes, put together with explicit lengths because the eleventh is a NUL. That byte,
// text[10], is the command kind that the array tests overwrite.
const std::string parse_id = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 10) +
                             std::string(1, '\0') + std::string(1, '\x0C');

// The execute order as the statement layer begins it: the parse id as text.
void begin_execute(Context& c) {
  // The order is built in the same packet that held the parse reply, so p04sqldsfi must have read
  // the reply before this runs.
  order_packet& pk = c.reply();
  // The fill makes bytes that nobody wrote recognisable; the test of a field past the packet looks
  // for 0xCC.
  std::memset(pk.text, 0xCC, sizeof pk.text);
  std::memcpy(pk.text, parse_id.data(), 12);
  // Parameter data begins behind the text, so the field at position p lies at text[12 + p - 1].
  pk.text_length = 12;
  pk.part_length = 0;
  pk.return_code = 0;
  pk.error_position = 0;
  // A test that needs another mode has to set it after this call.
  c.ca->areas.packet->stmt_sqlmode = sqlmode_corvan;
}

// Dumps part_length bytes from behind the text, so an expected string checks the length of the
// data as well as its content.
std::string data_part(Context& c) {
  const order_packet& pk = c.reply();
  return hex(pk.text + pk.text_length, static_cast<size_t>(pk.part_length));
}

// Binds entry i to a host variable.
void bind(sqlvartype& var, int16_t type, void* address, int32_t length, int32_t size,
          int32_t* indicator = nullptr) {
  // Stores plain addresses, so the host variables must live until the values are moved. For a
  // varchar the two sizes differ: length 9 with size 7 is a two-byte length and five data bytes.
  var.hostvartype = type;
  var.hostvaraddr = address;
  var.collength = length;
  var.colfrac = 0;
  var.hostvarsize = size;
  // Without an indicator argument the entry keeps what the descriptor already had.
  if (indicator != nullptr) var.hostindaddr = indicator;
}

// Ten parameters, one of each kind the driver binds, at consecutive
// positions from 1.
struct TenParameters {
  // The descriptor points at this object's own members, so the object must not be copied or moved
  // between binding and use. The member initialisers run before the constructor's body, so the
  // values are set when they are bound.
  TenParameters(Context& c) : d(10) {
    // The last two numbers of an entry are the field's length, with its leading byte, and its
    // position: CHAR(5) takes 6 bytes from 1, so the next field starts at 7. The last takes 4 from
    // 61, which ends at 64.
    parse_reply(c.reply(), {sfi(1, 0, 2, 5, 0, 6, 1),      // CHAR(5)
                            sfi(1, 0, 0, 5, 2, 5, 7),      // FIXED(5,2)
                            sfi(1, 0, 15, 5, 0, 5, 12),    // SMALLINT
                            sfi(1, 0, 16, 10, 0, 7, 17),   // INTEGER
                            sfi(1, 0, 1, 15, 0, 10, 24),   // FLOAT(15)
                            sfi(1, 0, 3, 4, 0, 5, 34),     // CHAR(4) BYTE
                            sfi(1, 0, 23, 1, 0, 2, 39),    // BOOLEAN
                            sfi(1, 0, 4, 10, 0, 11, 41),   // DATE
                            sfi(1, 0, 17, 8, 0, 9, 52),    // VARCHAR(8)
                            sfi(1, 0, 2, 3, 0, 4, 61)});   // CHAR(3), NULL
    // Called with 0 as the fourth argument for parameters; the output tests pass 1 for columns.
    p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
    bind(d.var(0), htype_charc, name, 6, 6);
    bind(d.var(1), htype_charc, price, 8, 8);
    bind(d.var(2), htype_int2, &small, 2, 2);
    bind(d.var(3), htype_int4, &integer, 4, 4);
    bind(d.var(4), htype_float8, &real, 8, 8);
    bind(d.var(5), htype_varchar, key, 9, 7);
    bind(d.var(6), htype_charc, flag, 1, 1);
    bind(d.var(7), htype_char, date, 10, 10);
    bind(d.var(8), htype_charc, text, 9, 9);
    // Binds the same text as the entry before, but the indicator of -1 makes it NULL whatever the
    // text holds.
    bind(d.var(9), htype_charc, text, 9, 9, &null_indicator);
  }
  Descriptor d;
  char name[6] = "AB";
  char price[8] = "-123.45";
  int16_t small = -7;
  int32_t integer = 2147483647;
  double real = 0.5;
  // A length of 2 in two bytes, low byte first, then the data 01 02. The 0xEE bytes lie beyond
  // that length and must not reach the order.
  unsigned char key[7] = {2, 0, 1, 2, 0xEE, 0xEE, 0xEE};
  char flag[1] = {1};
  // Has no terminator, which is why it is bound as htype_char with its full length of 10.
  char date[10] = {'2', '0', '2', '4', '-', '0', '1', '-', '3', '1'};
  char text[9] = "hello";
  int32_t null_indicator = -1;
};

TEST(ParameterInput, ExecuteOrderWithEveryKindOfParameter) {
  Context c;
  TenParameters p(c);
  ASSERT_EQ(p.d.da->sqlinlen, 64);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), p.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(loop.done, 1);
  EXPECT_EQ(loop.input_error, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.reply().text), 12), parse_id);
  // A field starts with 20 for characters, 00 for numbers and bytes, or FF for NULL. A negative
  // number is complemented: 123.45 would be C3 12 34 50, so -123.45 has the exponent 100 - C3 = 3D
  // (hex) and the digits 100000 - 12345 = 87655.
  EXPECT_EQ(data_part(c),
            "20 41 42 20 20 20 "                  // CHAR(5) "AB"
            "00 3D 87 65 50 "                     // -123.45
            "00 3F 30 00 00 "                     // -7
            "00 CA 21 47 48 36 47 "               // 2147483647
            "00 C0 50 00 00 00 00 00 00 00 "      // 0.5
            "00 01 02 00 00 "                     // bytes 01 02
            "00 01 "                              // TRUE
            "20 32 30 32 34 2D 30 31 2D 33 31 "   // 2024-01-31
            "20 68 65 6C 6C 6F 20 20 20 "         // hello
            "FF 00 00 00");                       // NULL
}

TEST(ParameterInput, NullForANotNullParameter) {
  Context c;
  // The leading 0 marks the parameter as NOT NULL and a leading 1 allows NULL; the second half of
  // the test differs in just that.
  parse_reply(c.reply(), {sfi(0, 0, 2, 3, 0, 4, 1), sfi(1, 0, 16, 10, 0, 7, 5)});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  char text[4] = "abc";
  int32_t minus_one = -1;
  int32_t value = 9;
  bind(d.var(0), htype_charc, text, 4, 4, &minus_one);
  bind(d.var(1), htype_int4, &value, 4, 4);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, -801);
  EXPECT_EQ(std::string(c.ca->sqlerrmc, 36), "INPUT PARAMETER CANNOT BE NULL VALUE");
  EXPECT_EQ(loop.input_error, 10);
  // The field is NULL, the next parameter is still converted, and the
  // error left the order's text and lengths as they were.
  EXPECT_EQ(data_part(c), "FF 00 00 00 00 C1 90 00 00 00 00");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.reply().text), 12), parse_id);
  EXPECT_EQ(c.reply().text_length, 12);
  EXPECT_EQ(c.reply().return_code, 0);

  // A nullable parameter takes the NULL without an error.
  Context c2;
  parse_reply(c2.reply(), {sfi(1, 0, 2, 3, 0, 4, 1)});
  Descriptor d2(1);
  p04sqldsfi(c2.ca, c2.xa(), d2.da, 0, 0);
  bind(d2.var(0), htype_charc, text, 4, 4, &minus_one);
  begin_execute(c2);
  p04loopinit(&loop);
  p04sqldin(c2.ca, c2.xa(), d2.da, &loop);
  EXPECT_EQ(c2.ca->sqlcode, 0);
  EXPECT_EQ(data_part(c2), "FF 00 00 00");
}

// Both modes send the first ten letters and record input error 14. The corvan mode reports -743,
// while the Oracle mode leaves the code at 0 and sets two warnings.
TEST(ParameterInput, StringTooLongIsAnErrorButAWarningInOracleModes) {
  char twenty[21] = "ABCDEFGHIJKLMNOPQRST";
  for (int16_t mode : {sqlmode_corvan, sqlmode_oracle}) {
    SCOPED_TRACE(mode);
    Context c;
    c.ca->velnomode = mode;
    parse_reply(c.reply(), {sfi(1, 0, 2, 10, 0, 11, 1)});
    Descriptor d(1);
    p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
    bind(d.var(0), htype_char, twenty, 20, 20);
    begin_execute(c);
    // begin_execute has just set the corvan mode, so the mode under test is put in afterwards.
    c.ca->areas.packet->stmt_sqlmode = mode;
    loop_record loop{};
    p04loopinit(&loop);
    p04sqldin(c.ca, c.xa(), d.da, &loop);
    EXPECT_EQ(loop.input_error, 14);
    EXPECT_EQ(data_part(c), "20 41 42 43 44 45 46 47 48 49 4A");
    if (mode == sqlmode_corvan) {
      EXPECT_EQ(c.ca->sqlcode, -743);
    } else {
      EXPECT_EQ(c.ca->sqlcode, 0);
      EXPECT_EQ(c.ca->sqlwarn[0], 'W');
      EXPECT_EQ(c.ca->sqlwarn[1], 'W');
    }
  }
  // The last round ran in an Oracle mode; this returns to the corvan mode for the tests that
  // follow.
  p04mode(sqlmode_corvan);
}

// FIXED(3,1) has room for one decimal, so 1.25 goes out as 1.3 (C1 13) with a warning, and the
// code stays 0.
TEST(ParameterInput, NumericTruncationIsAWarningAndTheStatementGoesOn) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 0, 3, 1, 4, 1)});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  double value = 1.25;
  bind(d.var(0), htype_float8, &value, 8, 8);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(loop.input_error, 13);
  EXPECT_EQ(c.ca->sqlwarn[1], 'W');
  EXPECT_EQ(data_part(c), "00 C1 13 00");
  EXPECT_EQ(c.reply().error_position, 0);  // the warning word of the order is not kept
}

TEST(ParameterInput, OverflowAndInvalidValuesBecomeNull) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 15, 5, 0, 5, 1), sfi(1, 0, 0, 5, 2, 5, 6)});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  int32_t big = 100000;
  char bad[4] = "x1";
  bind(d.var(0), htype_int4, &big, 4, 4);
  bind(d.var(1), htype_charc, bad, 4, 4);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(loop.input_error, 12);
  EXPECT_EQ(c.ca->sqlcode, -802);  // the later error is the one in the sqlca
  // The fields at positions 1 and 6 follow the 12 bytes of the parse id, so their leading bytes
  // are text[12] and text[17]. FF marks both as NULL.
  EXPECT_EQ(c.reply().text[12], 0xFF);
  EXPECT_EQ(c.reply().text[17], 0xFF);
}

TEST(ParameterInput, MissingAddressAndUnterminatedString) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 2, 4, 0, 5, 1)});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  bind(d.var(0), htype_charc, nullptr, 4, 4);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, -702);

  Context c2;
  parse_reply(c2.reply(), {sfi(1, 0, 2, 4, 0, 5, 1)});
  Descriptor d2(1);
  p04sqldsfi(c2.ca, c2.xa(), d2.da, 0, 0);
  // Four letters fill the four bytes and leave no room for the terminator that htype_charc needs,
  // hence -767; the null address above gives -702.
  char full[4] = {'a', 'b', 'c', 'd'};
  bind(d2.var(0), htype_charc, full, 4, 4);
  begin_execute(c2);
  p04loopinit(&loop);
  p04sqldin(c2.ca, c2.xa(), d2.da, &loop);
  EXPECT_EQ(c2.ca->sqlcode, -767);
}

// The field would span positions 8100 to 8300, beyond a packet of 8240 bytes. The order must stay
// without data, and the first byte of the described field must still hold the fill.
TEST(ParameterInput, AFieldDescribedPastThePacketIsNotWritten) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 2, 200, 0, 201, 8100)});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  char text[4] = "abc";
  bind(d.var(0), htype_charc, text, 4, 4);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, -706);
  EXPECT_EQ(c.reply().part_length, 0);
  EXPECT_EQ(c.reply().text[12 + 8099], 0xCC);
}

// ---- Output ---------------------------------------------------------------------------

// A fetch reply: the count field with one row, then the row.
void fetch_reply(Context& c, const std::string& row_hex, bool count_field = true) {
  // Replaces the description in the same packet, so the descriptor has to be filled before this is
  // called.
  order_packet& pk = c.reply();
  std::memset(pk.text, 0, sizeof pk.text);
  pk.text_length = 0;
  pk.return_code = 0;
  pk.error_position = 0;
  auto row = bytes(row_hex);
  size_t at = 0;
  if (count_field) {
    // The count field is 11 bytes long: a leading 01, then the number 1. Without it the row starts
    // at the first byte, which ARowWithoutCountField uses.
    auto count = bytes("01 C1 10 00 00 00 00 00 00 00 00");
    std::memcpy(pk.text, count.data(), count.size());
    at = count.size();
  }
  std::memcpy(pk.text + at, row.data(), row.size());
  pk.part_length = static_cast<int16_t>(at + row.size());
}

// Binds an output row of five columns to members of this object, so the object must stay where it
// is until the row is moved. The fields take 6 + 7 + 5 + 5 + 9 = 32 bytes.
struct FiveColumns {
  FiveColumns(Context& c) : d(5) {
    describe_reply(c.reply(), {{"NAME", sfi(0, 0, 2, 5, 0, 6, 1)},
                               {"QTY", sfi(0, 0, 16, 10, 0, 7, 7)},
                               {"PRICE", sfi(0, 0, 0, 5, 2, 5, 14)},
                               {"KEY", sfi(0, 0, 3, 4, 0, 5, 19)},
                               {"NOTE", sfi(0, 0, 2, 8, 0, 9, 24)}});
    p04sqldsfi(c.ca, c.xa(), d.da, 1, 0);
    bind(d.var(0), htype_charc, name, 6, 6, &ind[0]);
    bind(d.var(1), htype_int4, &qty, 4, 4, &ind[1]);
    bind(d.var(2), htype_float8, &price, 8, 8, &ind[2]);
    bind(d.var(3), htype_varchar, key, 9, 7, &ind[3]);
    // Four bytes for a CHAR(8) column: three characters and the terminator, so a longer note is
    // cut.
    bind(d.var(4), htype_charc, note, 4, 4, &ind[4]);
  }
  Descriptor d;
  char name[6] = {};
  int32_t qty = 0;
  double price = 0;
  unsigned char key[7] = {};
  char note[4] = {};
  // 7 is no value the tests expect from an indicator, so one that was not written can be told
  // apart.
  int32_t ind[5] = {7, 7, 7, 7, 7};
};

// Exponent C2 puts two digits before the point, so 42 is 42; C3 puts three, so 12 34 50 is 123.45.
const char* const five_row =
    "20 41 42 20 20 20 "            // NAME "AB"
    "00 C2 42 00 00 00 00 "         // QTY 42
    "00 C3 12 34 50 "               // PRICE 123.45
    "00 0A 0B 00 00 "               // KEY 0A 0B
    "20 6C 6F 6E 67 6E 6F 74 65";   // NOTE "longnote"

TEST(ResultOutput, AReplyRowFillsHostVariablesAndIndicators) {
  Context c;
  FiveColumns f(c);
  ASSERT_EQ(f.d.da->sqloutlen, 32);
  fetch_reply(c, five_row);
  c.ca->areas.packet->stmt_sqlmode = sqlmode_corvan;
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c.ca, c.xa(), f.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(c.ca->sqlerrd[2], 1);
  EXPECT_EQ(loop.done, 1);
  EXPECT_EQ(std::string(f.name), "AB");
  EXPECT_EQ(f.qty, 42);
  EXPECT_DOUBLE_EQ(f.price, 123.45);
  // The two zero bytes that pad the column are not counted, so the length in front is 2.
  EXPECT_EQ(hex(f.key, 7), "02 00 0A 0B 00 00 00");
  EXPECT_EQ(std::string(f.note, 4), std::string("lon\0", 4));
  // Indicators: 0, and the column's length for the cut value.
  EXPECT_EQ(f.ind[0], 0);
  EXPECT_EQ(f.ind[1], 0);
  EXPECT_EQ(f.ind[3], 0);
  EXPECT_EQ(f.ind[4], 8);
  EXPECT_EQ(c.ca->sqlwarn[0], 'W');
  EXPECT_EQ(c.ca->sqlwarn[1], 'W');
}

// A leading FF gives indicator -1 and FE gives -2. In both cases the code stays 0, and the test
// expects the host variable behind FE to keep its value.
TEST(ResultOutput, NullAndExceptionValues) {
  Context c;
  FiveColumns f(c);
  fetch_reply(c,
              "FF 00 00 00 00 00 "
              "FE 00 00 00 00 00 00 "
              "00 C3 12 34 50 "
              "FF 00 00 00 00 "
              "20 61 20 20 20 20 20 20 20");
  loop_record loop{};
  p04loopinit(&loop);
  f.qty = 5;
  p04sqldout(c.ca, c.xa(), f.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(f.ind[0], -1);
  EXPECT_EQ(f.ind[1], -2);
  EXPECT_EQ(f.ind[3], -1);
  EXPECT_EQ(f.qty, 5);  // untouched
  // The blanks that pad the column are removed for a terminated string.
  EXPECT_EQ(std::string(f.note), "a");
}

TEST(ResultOutput, NullWithoutIndicatorIsAnError) {
  Context c;
  FiveColumns f(c);
  // Takes away the indicator that the constructor bound, so the NULL in QTY cannot be reported
  // through it.
  f.d.var(1).hostindaddr = nullptr;
  fetch_reply(c,
              "20 41 42 20 20 20 "
              "FF 00 00 00 00 00 00 "
              "00 C3 12 34 50 "
              "00 0A 0B 00 00 "
              "20 61 20 20 20 20 20 20 20");
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c.ca, c.xa(), f.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, -809);
  EXPECT_EQ(loop.output_error, 29);
  EXPECT_EQ(c.ca->sqlerrd[2], 0);  // the row that failed is not counted
  EXPECT_EQ(std::string(f.note), "a");  // the row's other fields are still moved
}

// Three replies that hold no row: no data at all, a count field of zero, and a zero count followed
// by a zero row word. None of them may touch the host variables.
TEST(ResultOutput, RowNotFound) {
  for (const char* reply : {"", "01 80 00 00 00 00 00 00 00 00 00", "01 80 00 00 00 00 00 00 00 00 00 00 00"}) {
    SCOPED_TRACE(reply);
    Context c;
    FiveColumns f(c);
    order_packet& pk = c.reply();
    auto data = bytes(reply);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!data.empty()) std::memcpy(pk.text, data.data(), data.size());
    pk.text_length = 0;
    pk.part_length = static_cast<int16_t>(data.size());
    loop_record loop{};
    p04loopinit(&loop);
    p04sqldout(c.ca, c.xa(), f.d.da, &loop);
    EXPECT_EQ(c.ca->sqlcode, 100);
    EXPECT_EQ(c.ca->sqlerrd[2], 0);
    EXPECT_EQ(c.ca->sqlerrml, 13);
    EXPECT_EQ(std::string(c.ca->sqlerrmc, 13), "ROW NOT FOUND");
    // The result is also written back into the packet: return code 100 and no data left.
    EXPECT_EQ(pk.return_code, 100);
    EXPECT_EQ(pk.part_length, 0);
    EXPECT_EQ(f.ind[0], 7);
  }
}

TEST(ResultOutput, AShortRowGivesTheWarningAndMovesWhatItHolds) {
  Context c;
  FiveColumns f(c);
  std::string row = five_row;
  // Three characters of the hex text, a blank and two digits, are one byte of the row.
  fetch_reply(c, row.substr(0, row.size() - 3));  // the last byte missing
  loop_record loop{};
  p04loopinit(&loop);
  // A marker: the cut NOTE field must leave it as it is, while the columns before it are moved.
  std::memcpy(f.note, "zzz", 4);
  p04sqldout(c.ca, c.xa(), f.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(c.ca->sqlwarn[0], 'W');
  EXPECT_EQ(c.ca->sqlwarn[3], 'W');
  EXPECT_EQ(loop.output_error, 32);
  EXPECT_EQ(f.qty, 42);
  EXPECT_EQ(std::string(f.note), "zzz");
}

// The first byte is 20, not the 01 of a count field, so the data is taken as one row from its
// start.
TEST(ResultOutput, ARowWithoutCountField) {
  Context c;
  FiveColumns f(c);
  fetch_reply(c, five_row, false);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c.ca, c.xa(), f.d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(f.qty, 42);
  EXPECT_EQ(c.ca->sqlerrd[2], 1);
}

// The ten nines of BIG do not fit into two bytes, so the indicator becomes -2 and small keeps its
// 3. Moving goes on to DAY, whose error is then the one in the sqlca.
TEST(ResultOutput, ConversionErrorsOfOutput) {
  Context c;
  describe_reply(c.reply(), {{"BIG", sfi(0, 0, 0, 18, 0, 11, 1)},
                             {"DAY", sfi(0, 0, 4, 10, 0, 11, 12)}});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 1, 0);
  int16_t small = 3;
  int32_t day = 0;
  int32_t ind[2] = {};
  bind(d.var(0), htype_int2, &small, 2, 2, &ind[0]);
  bind(d.var(1), htype_int4, &day, 4, 4, &ind[1]);
  fetch_reply(c, "00 CA 99 99 99 99 99 00 00 00 00 20 32 30 32 34 2D 30 31 2D 33 31");
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(ind[0], -2);
  EXPECT_EQ(small, 3);
  EXPECT_EQ(loop.output_error, 31);
  EXPECT_EQ(c.ca->sqlcode, -817);  // then the date into an integer: incompatible
}

// ---- Arrays -----------------------------------------------------------------------------

TEST(ArrayInput, ThousandRowsGoOutInPacketsOfAtMost8240Bytes) {
  // A row takes 7 + 31 = 38 bytes, and text and header take 12 + 13. At most 216 rows therefore
  // fit (25 + 216 * 38 = 8233), so 1000 rows need several packets.
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 16, 10, 0, 7, 1), sfi(1, 0, 2, 30, 0, 31, 8)});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  const int rows = 1000;
  std::vector<int32_t> numbers(rows);
  std::vector<char> names(rows * 8, 0);
  for (int i = 0; i < rows; ++i) {
    numbers[i] = i;
    std::snprintf(&names[i * 8], 8, "n%d", i);
  }
  bind(d.var(0), htype_int4, numbers.data(), 4, 4);
  // The distance from one row's value to the next in the host array.
  d.var(0).hostcolsize = 4;
  bind(d.var(1), htype_charc, names.data(), 8, 8);
  d.var(1).hostcolsize = 8;
  d.da->sqlloop = rows;
  loop_record loop{};
  // Set up once, outside the loop: the record carries the position in the array from one packet to
  // the next, and a reset would send the first rows again.
  p04loopinit(&loop);
  int packets = 0;
  int sent = 0;
  std::vector<int16_t> words;
  for (;;) {
    // Begins a new order for each packet, which also puts the kind byte back to 0; the array kind
    // is therefore set again after it.
    begin_execute(c);
    c.reply().text[10] = 70;  // an array command
    p04sqldin(c.ca, c.xa(), d.da, &loop);
    ASSERT_EQ(c.ca->sqlcode, 0);
    const order_packet& pk = c.reply();
    ASSERT_LE(pk.text_length + pk.part_length, 8240);
    const unsigned char* data = pk.text + pk.text_length;
    EXPECT_EQ(data[0], 0xFF);  // no count value given
    int16_t word = 0;
    // The row word follows the 11-byte count field. It is negative while more packets follow and
    // positive in the last one, and its absolute value is the number of rows in this packet.
    std::memcpy(&word, data + 11, 2);
    words.push_back(word);
    const int in_packet = word < 0 ? -word : word;
    EXPECT_EQ(pk.part_length, 13 + in_packet * 38);
    // The first row of the packet is row `sent`.
    unsigned char expected[7];
    uint8_t res = 0;
    // Encodes the expected row number the way the order does, so the check proves that no row is
    // skipped or repeated between packets. The comparison passes over the field's leading byte.
    s41plint(expected, 1, 10, 0, sent, res);
    EXPECT_EQ(hex(data + 13 + 1, 6), hex(expected, 6));
    sent += in_packet;
    ++packets;
    if (loop.done == 1) break;
    // Stops the test if the record is never marked as done.
    ASSERT_LT(packets, 100);
  }
  EXPECT_EQ(sent, rows);
  EXPECT_GT(packets, 1);
  for (size_t i = 0; i + 1 < words.size(); ++i) EXPECT_LT(words[i], 0);
  EXPECT_GT(words.back(), 0);
  EXPECT_EQ(loop.input_row_length, 38);
}

// Kinds 70, 43 and 114 keep their value with three rows. A single row turns 114 into 44 and 115
// into 45 and is sent without an array header; three rows under kind 0 are refused with -856.
TEST(ArrayInput, ParseIdKindsDecideWhetherTheArrayStays) {
  struct Case {
    unsigned char kind;
    int32_t rows;
    unsigned char kind_after;
    bool array;
    int32_t sqlcode;
  };
  const Case cases[] = {
      {70, 3, 70, true, 0},  {43, 3, 43, true, 0},   {114, 3, 114, true, 0},
      {114, 1, 44, false, 0}, {115, 1, 45, false, 0}, {0, 1, 0, false, 0},
      {0, 3, 0, false, -856},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.kind));
    Context c;
    parse_reply(c.reply(), {sfi(1, 0, 16, 10, 0, 7, 1)});
    Descriptor d(1);
    p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
    int32_t values[3] = {1, 2, 3};
    bind(d.var(0), htype_int4, values, 4, 4);
    d.var(0).hostcolsize = 4;
    d.da->sqlloop = k.rows;
    begin_execute(c);
    c.reply().text[10] = k.kind;
    loop_record loop{};
    p04loopinit(&loop);
    p04sqldin(c.ca, c.xa(), d.da, &loop);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    if (k.sqlcode != 0) continue;
    EXPECT_EQ(c.reply().text[10], k.kind_after);
    if (k.array) {
      // Kind 43 has no count field, just the row word: 2 + 3 * 7 = 23 bytes, against 34 for the
      // other array kinds.
      const int header = k.kind == 43 ? 0 : 11;
      EXPECT_EQ(c.reply().part_length, header + 2 + 3 * 7);
    } else {
      EXPECT_EQ(c.reply().part_length, 7);
    }
  }
  // Without an array: 70 becomes 0, 43 becomes 42.
  for (auto [kind, after] : {std::pair<int, int>{70, 0}, {43, 42}, {115, 45}, {44, 44}}) {
    Context c;
    parse_reply(c.reply(), {});
    Descriptor d(1);
    p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
    begin_execute(c);
    c.reply().text[10] = static_cast<unsigned char>(kind);
    loop_record loop{};
    p04loopinit(&loop);
    p04sqldin(c.ca, c.xa(), d.da, &loop);
    EXPECT_EQ(c.reply().text[10], after) << kind;
  }
}

// The third row is NULL for a NOT NULL parameter. The two rows before it are sent with a positive
// word, as the last packet; the code stays 0 and the error is kept in the loop record.
TEST(ArrayInput, AConversionErrorSendsTheRowsBeforeIt) {
  Context c;
  parse_reply(c.reply(), {sfi(0, 0, 16, 10, 0, 7, 1)});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  int32_t values[4] = {1, 2, 3, 4};
  int32_t indicators[4] = {0, 0, -1, 0};
  bind(d.var(0), htype_int4, values, 4, 4, indicators);
  d.var(0).hostcolsize = 4;
  d.da->sqlloop = 4;
  begin_execute(c);
  c.reply().text[10] = 70;
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(loop.input_error, 10);
  EXPECT_EQ(loop.done, 1);
  int16_t word = 0;
  std::memcpy(&word, c.reply().text + 12 + 11, 2);
  EXPECT_EQ(word, 2);
  EXPECT_EQ(c.reply().part_length, 13 + 2 * 7);
}

TEST(ArrayOutput, RowsOfOneReplyAndTheBoundOfTheHostArrays) {
  Context c;
  describe_reply(c.reply(), {{"N", sfi(0, 0, 15, 5, 0, 5, 1)}});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 1, 0);
  int16_t values[3] = {};
  int32_t indicators[3] = {9, 9, 9};
  bind(d.var(0), htype_int2, values, 2, 2, indicators);
  d.var(0).hostcolsize = 2;
  d.da->sqlloop = 3;
  // The reply claims five rows; the host arrays hold three.
  std::string data = "01 C1 50 00 00 00 00 00 00 00 00 05 00";
  // Appends rows of five bytes, SMALLINT values 1 to 5: the digit i and a zero after exponent C1
  // give the number i.
  for (int i = 1; i <= 5; ++i) data += " 00 C1 " + std::to_string(i) + "0 00 00";
  order_packet& pk = c.reply();
  auto b = bytes(data);
  std::memcpy(pk.text, b.data(), b.size());
  pk.text_length = 0;
  pk.part_length = static_cast<int16_t>(b.size());
  loop_record loop{};
  p04loopinit(&loop);
  // Set after p04loopinit, which would otherwise run over it. With three rows allowed, the fourth
  // and fifth of the reply must not be written behind the arrays.
  loop.rows = 3;
  p04sqldout(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);
  EXPECT_EQ(values[2], 3);
  EXPECT_EQ(indicators[2], 0);
  EXPECT_EQ(c.ca->sqlerrd[2], 3);
  EXPECT_EQ(d.da->sqloffset, 3);
  EXPECT_EQ(loop.done, 1);
}

// ---- LONG fields --------------------------------------------------------------------------

TEST(LongFields, RecordedInsteadOfConverted) {
  Context c;
  // Allocates the area that LONG parameters are recorded in; it has to exist before the values are
  // moved, or the call ends with -747.
  p01elvcallocate(c.ca, c.xa());
  ASSERT_NE(c.ca->areas.long_area, nullptr);
  parse_reply(c.reply(), {sfi(1, 0, 2, 4, 0, 5, 1), sfi(1, 0, 11, 32, 0, 0, 6)});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  char text[5] = "abcd";
  char long_value[100] = "a long value";
  bind(d.var(0), htype_charc, text, 5, 5);
  bind(d.var(1), htype_charc, long_value, 100, 100);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  sqlca_long_area* area = c.ca->areas.long_area;
  EXPECT_EQ(area->input_count, 1);
  EXPECT_EQ(area->not_long, 0);
  EXPECT_EQ(area->descriptors[0].kind, 1);
  EXPECT_EQ(area->descriptors[0].length, 32);
  EXPECT_EQ(area->hostvars[0].hostvar, long_value);
  // Position 6 follows the CHAR(4) field of five bytes. Field numbers count from 1, so the LONG
  // parameter is number 2, while the row counts from 0.
  EXPECT_EQ(area->hostvars[0].position, 6);
  EXPECT_EQ(area->hostvars[0].field_number, 2);
  EXPECT_EQ(area->hostvars[0].host_length, 100);
  EXPECT_EQ(area->hostvars[0].row, 0);
  // The field carries the template descriptor: entry 1, data wanted.
  const unsigned char* field = c.reply().text + 12 + 5;
  EXPECT_EQ(field[0], 0);
  // The descriptor starts behind the field's leading byte, so its bytes 26 and 27 are found at 27
  // and 28.
  EXPECT_EQ(field[1 + 26], 1);
  EXPECT_EQ(field[1 + 27], 3);
  // The description gives the LONG field a length of 0, but it still takes the leading byte and 32
  // descriptor bytes.
  EXPECT_EQ(c.reply().part_length, 5 + 33);
}

TEST(LongFields, WithoutAnAreaTheyAreAnError) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 11, 32, 0, 0, 1)});
  Descriptor d(1);
  p04sqldsfi(c.ca, c.xa(), d.da, 0, 0);
  char value[10] = "x";
  bind(d.var(0), htype_charc, value, 10, 10);
  begin_execute(c);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, -747);
}

// The 32 bytes of the descriptor are kept for later and the buffer stays untouched, while the
// ordinary column behind it is converted as usual.
TEST(LongFields, OutputDescriptorsAreKept) {
  Context c;
  p01elvcallocate(c.ca, c.xa());
  describe_reply(c.reply(), {{"L", sfi(0, 0, 11, 32, 0, 0, 1)}, {"N", sfi(0, 0, 15, 5, 0, 5, 34)}});
  Descriptor d(2);
  p04sqldsfi(c.ca, c.xa(), d.da, 1, 0);
  char buffer[50] = {};
  int16_t n = 0;
  int32_t ind[2] = {};
  bind(d.var(0), htype_charc, buffer, 50, 50, &ind[0]);
  bind(d.var(1), htype_int2, &n, 2, 2, &ind[1]);
  std::string row = "00";
  // Byte 27 gets a value of its own, so a descriptor copied with an offset would be noticed.
  for (int i = 0; i < 32; ++i) row += i == 27 ? " 02" : " 11";
  row += " 00 C1 70 00 00";
  fetch_reply(c, row);
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c.ca, c.xa(), d.da, &loop);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(n, 7);
  sqlca_long_area* area = c.ca->areas.long_area;
  EXPECT_EQ(area->output_count, 1);
  // Came in as 11 hex and is now the entry number 1; bytes 0 and 27 are as the reply sent them.
  EXPECT_EQ(area->descriptors[0].descriptor[26], 1);
  EXPECT_EQ(area->descriptors[0].descriptor[27], 2);
  EXPECT_EQ(area->descriptors[0].descriptor[0], 0x11);
  EXPECT_EQ(area->hostvars[0].indicator, &ind[0]);
  // Position 1 of the row, moved on by the 11 bytes of the count field.
  EXPECT_EQ(area->hostvars[0].position, 12);
  EXPECT_EQ(buffer[0], 0);  // not converted
}

// No data means no rows, and data that does not start with 01 is one row without a count field, so
// nothing is used up. A valid count uses 11 bytes: C4 12 34 is 1234.
TEST(RowCount, CountFieldForms) {
  int32_t used = 0;
  EXPECT_EQ(p04rescount(nullptr, 0, &used), 0);
  EXPECT_EQ(used, 0);
  auto row = bytes("20 41");
  EXPECT_EQ(p04rescount(row.data(), 2, &used), 1);
  EXPECT_EQ(used, 0);
  auto one = bytes("01 C1 10 00 00 00 00 00 00 00 00");
  EXPECT_EQ(p04rescount(one.data(), 11, &used), 1);
  EXPECT_EQ(used, 11);
  auto many = bytes("01 C4 12 34 00 00 00 00 00 00 00");
  EXPECT_EQ(p04rescount(many.data(), 11, &used), 1234);
  // FF is not a pair of decimal digits, so the count is refused with -1, as is a field cut to 5 of
  // its 11 bytes.
  auto bad = bytes("01 C1 FF 00 00 00 00 00 00 00 00");
  EXPECT_EQ(p04rescount(bad.data(), 11, &used), -1);
  EXPECT_EQ(p04prescount(many.data(), 1, 11, &used), 1234);
  EXPECT_EQ(p04rescount(one.data(), 5, &used), -1);  // cut short
}

}  // namespace
