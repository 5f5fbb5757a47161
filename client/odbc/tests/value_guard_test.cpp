// The slots of a byte column and of a double-byte column against what the
// SQL runtime's varying-string converters and the input movement write
// into them at full length. Each value buffer is exactly the slot and ends
// at an inaccessible page, so a byte written behind a slot faults in every
// build; the sanitizer build checks every other access as well.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/runtime_calls.h"
#include "testing/guarded_buffer.h"

namespace {

using lorva_test::GuardedBuffer;
namespace sr = scripted_runtime;

struct Case {
  const char* what;
  int16_t coltype;
  int32_t length;   // bytes, or double-byte characters
  int32_t bytes;    // the value's bytes
};
const Case cases[] = {
    {"a byte column of 7 bytes", dtype_byte, 7, 7},
    {"a double-byte column of 5 characters", dtype_graphic, 5, 10},
    {"a second-kind double-byte column of 3 characters", dtype_vargraphic, 3, 6},
};

class Slots : public driver_test::StatementTest {
 protected:
  // A parse that describes one field of the case, NOT NULL, into a fresh
  // sqlda, described into a bind array by apgpopu.
  void describe(const Case& c, uint8_t io) {
    sr::Field f;
    f.coltype = c.coltype;
    f.length = c.length;
    f.mode = 0;
    f.io = io;
    f.iolength = static_cast<int16_t>(c.bytes + 1);
    sr::Reply reply;
    reply.fields = {f};
    sr::answer(sr::Entry::parse, reply);
    memory.assign(sqlda_size(1), 0);
    sqlda = reinterpret_cast<sqldatype*>(memory.data());
    sqlda_init(sqlda, 1);
    current_runtime_calls()->sqclprs(ca(), 1, 6, "SELECT", sqlda, parsid);
    ASSERT_EQ(0, ca()->sqlcode);
    ASSERT_EQ(1, sqlda->sqln);
    ASSERT_EQ(API_OK, apgpopu(sqlda, &entry, 1, &size, stmt_of(hstmt)));
    ASSERT_EQ(static_cast<uint32_t>(c.bytes + 3), size) << "length word, value and NUL";
  }
  sqlcatype* ca() { return &env_of(henv)->esq.sqlca; }
  sqlvartype& var() { return sqlda_entries(sqlda)[0]; }

  std::vector<unsigned char> memory;
  sqldatype* sqlda = nullptr;
  unsigned char parsid[12] = {};
  attr_array entry{};
  uint32_t size = 0;
};

TEST_F(Slots, TheRuntimeFillsAColumnAtFullLengthInsideItsSlot) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    describe(c, 1);
    GuardedBuffer slot(size);
    ASSERT_EQ(API_OK, apgset(sqlda, &entry, 1, slot.data(), size, 1));
    EXPECT_EQ(static_cast<int32_t>(size), var().collength) << "the slot's size as host length";
    EXPECT_EQ(static_cast<int32_t>(size), var().hostvarsize);
    // A value of the field's whole length, no byte of it a pad byte.
    const std::string value(static_cast<size_t>(c.bytes), '\xB7');
    sr::Reply row;
    row.row = std::vector<sr::Value>{{false, value}};
    sr::answer(sr::Entry::execute, row);
    current_runtime_calls()->sqclexe(ca(), 1, 0, nullptr, sqlda, parsid);
    ASSERT_EQ(0, ca()->sqlcode) << ca()->sqlerrmc;
    // The runtime counts a double-byte value's length in characters.
    EXPECT_EQ(c.length, apggvstrl(slot.data()));
    EXPECT_EQ(value, std::string(reinterpret_cast<char*>(apgvstraddr(slot.data())), value.size()));
    // Delivered whole, with the NUL behind the bytes inside the slot.
    std::vector<unsigned char> out(static_cast<size_t>(c.bytes) + 8, '#');
    int32_t used = 0;
    EXPECT_EQ(API_OK, apmsmap(&entry, 1, 1, nullptr, SQL_C_BINARY, out.data(),
                              static_cast<int32_t>(out.size()), &used));
    EXPECT_EQ(c.bytes, used);
    EXPECT_EQ(value, std::string(reinterpret_cast<char*>(out.data()), value.size()));
    EXPECT_EQ(0, slot.data()[size - 1]);
  }
}

TEST_F(Slots, InputAtFullLengthStaysInsideItsSlotAndTheRuntimeReadsItThere) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    describe(c, 0);
    GuardedBuffer slot(size);
    ASSERT_EQ(API_OK, apgset(sqlda, &entry, 1, slot.data(), size, 0));
    // More than the slot holds: the move stops at its room.
    const std::string value(static_cast<size_t>(c.bytes) + 20, '\xC3');
    int32_t length = static_cast<int32_t>(value.size());
    entry.bound = 1;
    entry.c_type = SQL_C_BINARY;
    entry.rgbValue = const_cast<char*>(value.data());
    entry.pcbValue = &length;
    entry.fParamType = SQL_PARAM_INPUT;
    EXPECT_EQ(API_TRUNCATE, apgput(&entry, 1));
    const int32_t room = static_cast<int32_t>(size) - 2;
    EXPECT_EQ(room, entry.moved_len) << "the slot less its length word";
    EXPECT_EQ(room, apggvstrl(slot.data()));
    // The runtime's converter reads the value at its host length from the
    // slot into the field, cut to the field's length.
    colinfotype& info = var().colinfo;
    p04newto(&info, var().hostvartype);
    std::vector<unsigned char> field(static_cast<size_t>(c.bytes) + 1, 0);
    const value_room bounds{c.bytes, var().hostvarsize};
    const uint8_t r = info.to_value(info, field.data(), var().hostvaraddr, info.collength,
                                    var().collength, static_cast<int16_t>(var().collength),
                                    var().colfrac, bounds);
    // One byte more than the field: cut, or for double-byte values the odd
    // byte dropped.
    EXPECT_EQ(c.coltype == dtype_byte ? conv_truncated : conv_ok, r);
    EXPECT_EQ(std::string(static_cast<size_t>(c.bytes), '\xC3'),
              std::string(reinterpret_cast<char*>(field.data()) + 1, static_cast<size_t>(c.bytes)));
    // A value that fits is taken whole.
    entry.moved_len = 0;
    length = c.bytes;
    EXPECT_EQ(API_OK, apgput(&entry, 1));
    EXPECT_EQ(c.bytes, apggvstrl(slot.data()));
    EXPECT_EQ(conv_ok, info.to_value(info, field.data(), var().hostvaraddr, info.collength,
                                     var().collength, static_cast<int16_t>(var().collength),
                                     var().colfrac, bounds));
  }
}

}  // namespace
