// Descriptor areas: the short field info decoded for every kernel type and
// both length forms, the descriptor filled from parse and describe
// replies (names, counts, the FETCH POS entry, too small a descriptor) and
// replies whose field list cannot be right.
#include "client/runtime/descriptor_area.h"

#include <gtest/gtest.h>

#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/descriptor_fixture.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using descriptor_test::Descriptor;
using descriptor_test::describe_reply;
using descriptor_test::named;
using descriptor_test::parse_reply;
using descriptor_test::sfi;
using descriptor_test::sfi_wide;
using runtime_test::Context;

// Hands p04decode one eight-byte info per case and compares the decoded fields. sfi builds the
// short form; sfi_wide leaves byte 3 at 0, so the length has to be worked out from iolength: 301
// gives CHAR(300), while types 9 and 10 halve the rest, so 601 gives 300 and 21 gives 10.
TEST(ShortFieldInfo, DecodesEveryTypeAndBothLengthForms) {
  struct Case {
    descriptor_test::bytes_t info;
    int16_t coltype, colmode, colio;
    int32_t collength;
    int16_t colfrac, bufpos, iolength;
    uint8_t number_class, long_kind;
  };
  // Positions in the info count from 1 and bufpos from 0, so position 3 becomes 2. The type 6 row
  // takes its length from the position instead, 8138 - 13. Types 11 and 20 carry iolength bytes of
  // 99 and 0 that must be ignored: the result is length plus 1, 33 and 49.
  const Case cases[] = {
      {sfi(1, 0, 0, 5, 2, 5, 1), 0, 1, 0, 5, 2, 0, 5, 1, 0},         // FIXED(5,2)
      {sfi(0, 1, 1, 15, 0, 10, 6), 1, 0, 1, 15, -1, 5, 10, 1, 0},    // FLOAT(15)
      {sfi(2, 1, 7, 15, 3, 10, 6), 1, 0, 1, 15, -1, 5, 10, 1, 0},    // type 7 is 1; mode 2 is 0
      {sfi(1, 2, 2, 10, 0, 11, 3), 2, 1, 2, 10, 0, 2, 11, 0, 0},     // CHAR(10)
      {sfi_wide(1, 0, 2, 301, 1), 2, 1, 0, 300, 0, 0, 301, 0, 0},    // CHAR(300)
      {sfi(1, 0, 3, 8, 0, 9, 1), 3, 1, 0, 8, 0, 0, 9, 0, 0},         // CHAR(8) BYTE
      {sfi_wide(1, 0, 9, 601, 1), 9, 1, 0, 300, 0, 0, 601, 0, 0},    // double-byte
      {sfi_wide(1, 0, 10, 21, 1), 10, 1, 0, 10, 0, 0, 21, 0, 0},
      {sfi_wide(1, 0, 6, 100, 13), 6, 1, 0, 8138 - 13, 0, 12, 100, 0, 0},
      {sfi(1, 1, 11, 32, 5, 99, 1), 11, 1, 1, 32, 0, 0, 33, 0, 1},   // LONG: iolength 33
      {sfi(1, 1, 20, 48, 0, 0, 1), 20, 1, 1, 48, 0, 0, 49, 0, 2},
      {sfi(1, 1, 15, 5, 0, 5, 1), 15, 1, 1, 5, 0, 0, 5, 1, 0},
      {sfi(1, 1, 16, 10, 0, 7, 1), 16, 1, 1, 10, 0, 0, 7, 1, 0},
      {sfi(1, 1, 23, 1, 0, 2, 1), 23, 1, 1, 1, 0, 0, 2, 1, 0},
      {sfi(1, 1, 4, 10, 0, 11, 1), 4, 1, 1, 10, 0, 0, 11, 0, 0},
      {sfi(1, 1, 21, 4, 0, 5, 1), 21, 1, 1, 4, 0, 0, 5, 0, 0},       // no class: character
  };
  for (const Case& c : cases) {
    colinfotype info;
    int16_t in = 0, out = 0;
    int16_t io = p04decode(c.info.data(), &in, &out, &info);
    SCOPED_TRACE("type " + std::to_string(c.info[2]));
    EXPECT_EQ(io, c.iolength);
    EXPECT_EQ(info.coltype, c.coltype);
    EXPECT_EQ(info.colmode, c.colmode);
    EXPECT_EQ(info.colio, c.colio);
    EXPECT_EQ(info.collength, c.collength);
    EXPECT_EQ(info.colfrac, c.colfrac);
    EXPECT_EQ(info.bufpos, c.bufpos);
    EXPECT_EQ(info.iolength, c.iolength);
    EXPECT_EQ(info.number_class, c.number_class);
    EXPECT_EQ(info.long_kind, c.long_kind);
    EXPECT_EQ(info.converter_type, htype_none);
    EXPECT_EQ(info.indicator_type, htype_none);
    // Input ends raise the first length, output the second, both for io 2.
    const int end = c.bufpos + c.iolength;
    // CHAR(10) at bufpos 2 with 11 bytes ends at 13 and raises both lengths; FIXED(5,2) with io 0
    // ends at 5 and leaves out at 0.
    EXPECT_EQ(in, c.colio != 1 ? end : 0);
    EXPECT_EQ(out, c.colio != 0 ? end : 0);
  }
}

TEST(ShortFieldInfo, DefaultConvertersChangeNothing) {
  colinfotype info;
  int16_t in = 0, out = 0;
  p04decode(sfi(1, 2, 2, 4, 0, 5, 1).data(), &in, &out, &info);
  unsigned char field[5] = {1, 2, 3, 4, 5};
  char host[4] = {'a', 'b', 'c', 'd'};
  value_room room{4, 4};
  // The function pointers are callable right after p04decode, before a host type is bound. They
  // must fail without writing, which the filled buffers would reveal.
  EXPECT_EQ(info.to_value(info, field, host, 4, 4, 4, 0, room), conv_invalid);
  EXPECT_EQ(info.from_value(info, field, host, 4, 4, 4, 0, room), conv_invalid);
  int32_t v = 7;
  EXPECT_EQ(info.to_indicator(1, host, 4, 0), conv_invalid);
  EXPECT_EQ(info.from_indicator(&v, host, 4, 0), conv_invalid);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 5), std::string("\1\2\3\4\5", 5));
  EXPECT_EQ(std::string(host, 4), "abcd");
  EXPECT_EQ(v, 7);
}

TEST(ShortFieldInfo, MaximumLengthsOnlyGrow) {
  colinfotype info;
  int16_t in = 50, out = 50;
  p04decode(sfi(1, 2, 2, 4, 0, 5, 1).data(), &in, &out, &info);
  EXPECT_EQ(in, 50);
  EXPECT_EQ(out, 50);
  // A position far out is kept within the i16 range.
  p04decode(sfi_wide(1, 2, 2, 30000, 30000).data(), &in, &out, &info);
  // Position 30000 is bufpos 29999, and the iolength of 30000 brings the end to 59999. That does
  // not fit in 16 bits, so the length stops at 32767 instead of wrapping.
  EXPECT_EQ(in, INT16_MAX);
  p04init(&in, &out);
  EXPECT_EQ(in, 0);
  EXPECT_EQ(out, 0);
}

// Fraction 0 needs the digits plus 1, so 5 gives 6. A fraction adds 1 more, 5 and 2 giving 7, and
// one as long as the number another, 3 and 3 giving 6. The -1 of a float adds 6 to its 15 digits.
TEST(ShortFieldInfo, DecimalTextLength) {
  EXPECT_EQ(p04declen(15, -1), 21);
  EXPECT_EQ(p04declen(5, 0), 6);
  EXPECT_EQ(p04declen(3, 3), 6);
  EXPECT_EQ(p04declen(5, 2), 7);
}

TEST(DescriptorFill, ParseReplyNamesColumnsAndCountsOutputEntries) {
  Context c;
  ASSERT_TRUE(c.set_up);
  std::vector<descriptor_test::bytes_t> fields;
  int position = 1;
  for (int i = 0; i < 11; ++i) {
    // The io kinds run 0, 1, 2 in turn, so seven of the eleven fields are output or both. The
    // fields lie back to back: the last is output and covers bytes 51 to 55, the one before it is
    // input and ends at 50.
    fields.push_back(sfi(i == 3 ? 2 : 1, i % 3, 2, 4, 0, 5, position));
    position += 5;
  }
  parse_reply(c.reply(), fields);
  Descriptor d(11);
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 0, 0), 55);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(d.da->sqln, 11);
  EXPECT_EQ(d.da->sqld, 7);  // io 1 and 2
  EXPECT_EQ(d.da->sqlinlen, 50);  // the last input field ends at 50
  EXPECT_EQ(d.da->sqloutlen, 55);
  EXPECT_EQ(std::string(d.var(0).colname, 18), "COLUMN1           ");
  EXPECT_EQ(std::string(d.var(10).colname, 18), "COLUMN11          ");
  EXPECT_EQ(d.var(3).colmode, 0);  // mode 2
  // Host fields reset: no type, no address, the entry's own indicator.
  EXPECT_EQ(d.var(0).hostvartype, -1);
  EXPECT_EQ(d.var(0).hostvaraddr, nullptr);
  // The default indicator address points into the entry itself, so a bytewise copy of an entry
  // would still refer to the old one's indicator.
  EXPECT_EQ(d.var(0).hostindaddr, &d.var(0).hostindicator);
  EXPECT_EQ(d.var(0).hostvarsize, 0);
}

TEST(DescriptorFill, KeepsHostFieldsWhenAsked) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 1, 16, 10, 0, 7, 1)});
  Descriptor d(1);
  int32_t value = 0;
  d.var(0).hostvartype = htype_int4;
  d.var(0).hostvaraddr = &value;
  d.var(0).hostvarsize = 4;
  // The last argument 1 spares the host fields: a bound variable survives while the column fields
  // are still refreshed from the reply, coltype becoming 16.
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 0, 1), 7);
  EXPECT_EQ(d.var(0).hostvartype, htype_int4);
  EXPECT_EQ(d.var(0).hostvaraddr, &value);
  EXPECT_EQ(d.var(0).coltype, 16);
}

TEST(DescriptorFill, EmptyReplyAndCapacity) {
  Context c;
  parse_reply(c.reply(), {});
  Descriptor d(2);
  d.da->sqlinlen = 9;
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 0, 0), 0);
  EXPECT_EQ(d.da->sqln, 0);
  EXPECT_EQ(d.da->sqld, 0);
  EXPECT_EQ(d.da->sqlinlen, 0);

  // Exactly the capacity fills; one less fails with 55 and the count needed.
  parse_reply(c.reply(), {sfi(1, 0, 2, 4, 0, 5, 1), sfi(1, 0, 2, 4, 0, 5, 6)});
  // The return value is the output length and both fields are input, so 0 is success here. A
  // caller has to look at sqlcode to tell it from a failure.
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 0, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(d.da->sqlinlen, 10);
  Descriptor small(1);
  std::memcpy(small.var(0).colname, "UNTOUCHED         ", 18);
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), small.da, 0, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, -712);
  EXPECT_EQ(std::string(c.ca->sqlerrmc, 37), "TOO MANY PARAMETERS, SQLMAX TOO SHORT");
  // sqln reports the 2 entries needed, so a caller can allocate a larger descriptor; the marked
  // name shows that the first entry was not filled.
  EXPECT_EQ(small.da->sqln, 2);
  EXPECT_EQ(small.da->sqld, 0);
  EXPECT_EQ(std::string(small.var(0).colname, 9), "UNTOUCHED");
}

TEST(DescriptorFill, DescribeReplyMakesNullableOutputColumns) {
  Context c;
  // describe_reply copies bytes 2 to 7, so the mode and io given here are lost and p04sqldsfi
  // supplies 1 for both. PRICE starts at 20 and takes 10 bytes, hence the 29.
  describe_reply(c.reply(), {{"NAME", sfi(0, 0, 2, 18, 0, 19, 1)},
                             {"PRICE", sfi(0, 0, 7, 15, 0, 10, 20)}});
  Descriptor d(3);
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 1, 0), 29);
  EXPECT_EQ(d.da->sqln, 2);
  EXPECT_EQ(d.da->sqld, 2);
  EXPECT_EQ(d.da->sqlinlen, 0);
  EXPECT_EQ(std::string(d.var(0).colname, 18), "NAME              ");
  EXPECT_EQ(d.var(0).colmode, 1);
  EXPECT_EQ(d.var(0).colio, 1);
  EXPECT_EQ(d.var(1).coltype, 1);  // type 7
  EXPECT_EQ(d.var(1).colfrac, -1);
}

TEST(DescriptorFill, DescribeReplyWithVariablePartSetsOnlyTheCount) {
  Context c;
  describe_reply(c.reply(), {{"A", sfi(0, 0, 2, 4, 0, 5, 1)}});
  c.reply().part_length = 12;
  Descriptor d(2);
  d.da->sqld = 5;
  d.da->sqloutlen = 77;
  // With a variable part present the fill stops after sqln. The 77 returned is the old sqloutlen
  // and sqld keeps its 5, so neither describes this reply.
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 1, 0), 77);
  EXPECT_EQ(d.da->sqln, 1);
  EXPECT_EQ(d.da->sqld, 5);
}

TEST(DescriptorFill, FetchByPositionPutsItsParameterFirst) {
  Context c;
  // Fetch kind 8 adds one entry for the position, so three columns need four entries and a
  // descriptor of three fails.
  c.xa()->xa_fetch_kind = 8;
  describe_reply(c.reply(), {{"A", sfi(0, 0, 2, 4, 0, 5, 1)},
                             {"B", sfi(0, 0, 2, 4, 0, 5, 6)},
                             {"C", sfi(0, 0, 2, 4, 0, 5, 11)}});
  Descriptor small(3);
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), small.da, 1, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, -712);
  EXPECT_EQ(small.da->sqln, 4);

  Context c2;
  c2.xa()->xa_fetch_kind = 8;
  describe_reply(c2.reply(), {{"A", sfi(0, 0, 2, 4, 0, 5, 1)},
                              {"B", sfi(0, 0, 2, 4, 0, 5, 6)},
                              {"C", sfi(0, 0, 2, 4, 0, 5, 11)}});
  Descriptor d(4);
  EXPECT_EQ(p04sqldsfi(c2.ca, c2.xa(), d.da, 1, 0), 15);
  // The position entry is input: it counts in sqln and sqlinlen but not in sqld, and the 15
  // returned covers the three columns alone. The columns move up by one, so A is in entry 1.
  EXPECT_EQ(d.da->sqln, 4);
  EXPECT_EQ(d.da->sqld, 3);
  EXPECT_EQ(std::string(d.var(0).colname, 18), "FETCH__POS        ");
  EXPECT_EQ(d.var(0).colio, 0);
  EXPECT_EQ(d.var(0).coltype, 0);
  EXPECT_EQ(d.var(0).collength, 18);
  EXPECT_EQ(d.var(0).colinfo.iolength, 11);
  EXPECT_EQ(d.da->sqlinlen, 11);
  EXPECT_EQ(std::string(d.var(1).colname, 1), "A");
}

TEST(DescriptorFill, RefusesAFieldListThatPassesItsText) {
  Context c;
  parse_reply(c.reply(), {sfi(1, 0, 2, 4, 0, 5, 1), sfi(1, 0, 2, 4, 0, 5, 6)});
  // Two infos need 2 + 2 * 8 = 18 bytes and the text now ends at 17. The old sqln of 3 must
  // survive, so the list is checked before the count is written.
  c.reply().text_length = 2 + 8 + 7;  // the second info is cut
  Descriptor d(4);
  d.da->sqln = 3;
  EXPECT_EQ(p04sqldsfi(c.ca, c.xa(), d.da, 0, 0), 0);
  EXPECT_EQ(c.ca->sqlcode, -9806);
  EXPECT_EQ(d.da->sqln, 3);

  Context c2;
  parse_reply(c2.reply(), {});
  descriptor_test::put16(c2.reply().text, -1);
  EXPECT_EQ(p04sqldsfi(c2.ca, c2.xa(), d.da, 0, 0), 0);
  EXPECT_EQ(c2.ca->sqlcode, -9806);

  Context c3;
  c3.reply().text_length = 1;
  EXPECT_EQ(p04sqldsfi(c3.ca, c3.xa(), d.da, 1, 0), 0);
  EXPECT_EQ(c3.ca->sqlcode, -9806);
}

TEST(Descriptor, HeaderImageAndEntries) {
  Descriptor d(3);
  EXPECT_EQ(std::string(d.da->sqldaid, 8), "SQLDA   ");
  EXPECT_EQ(d.da->sqlmax, 3);
  const auto* base = reinterpret_cast<const unsigned char*>(d.da);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&d.var(0)), base + sqlda_entries_offset);
  EXPECT_EQ(reinterpret_cast<const unsigned char*>(&d.var(2)),
            base + sqlda_entries_offset + 2 * sizeof(sqlvartype));
  EXPECT_EQ(sqlda_size(3), sqlda_entries_offset + 3 * sizeof(sqlvartype));
  EXPECT_GE(sqlda_entries_offset, 36u);
}

TEST(ByteClass, Types) {
  for (int type = 0; type <= 23; ++type) {
    colinfotype info{};
    // With the other fields zero the answer has to rest on the type alone; six of the types 0 to
    // 23 count as byte data.
    info.coltype = static_cast<int16_t>(type);
    bool expected = type == 3 || type == 6 || type == 9 || type == 10 || type == 12 || type == 23;
    EXPECT_EQ(p04isbyte(info), expected ? 1 : 0) << type;
  }
}

}  // namespace
