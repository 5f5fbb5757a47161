// Table definitions: the list and its limits, the column appender's rules by
// type and its refusals, the setters at the edges of the column range, the
// cuts of names, comments and values, every error text byte for byte, the
// getters out of range and the name look-ups.
#include "gateway/forms/table_definition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gateway/forms/tests/ddl_fixture.h"

namespace {

using ddl_fixture::List;
using ddl_fixture::uc_narrow;
using ddl_fixture::uc_text;
using ddl_fixture::uc_units;

// Resets the error text so that a test sees what an operation left.
void clear_error() {
  // The list is local to the helper, so the failing call leaves the caller's tables alone. The
  // error text is not kept per list, which is why a failure here can set it for the test.
  List l;
  DDLSetAttributeName(&l.head, 1, 0, nullptr);  // leaves a known text
  // ASSERT returns from this helper only, so a test that calls it goes on even if the known text
  // did not appear.
  ASSERT_STREQ(DDLErrText(), "Maximum number of ddl elements reached ");
}

// Tables are numbered from 1 along the list, so asking for number 3 of an empty list has to make 1
// and 2 first. The fields checked in the loop are what a new table starts with.
TEST(TableDefinitionTest, GetOrCreateOnAnEmptyListMakesEveryTableOnTheWay) {
  List l;
  DDL* third = GetOrCreateDDL(&l.head, 3);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(DDLGetNoOf(l.head), 3u);
  EXPECT_EQ(DDLNoOfTables(l.head), 3u);
  EXPECT_EQ(GetDDL(l.head, 3), third);
  EXPECT_EQ(DDLNext(third), nullptr);
  for (uint32_t n = 1; n <= 3; ++n) {
    const DDL* t = GetDDL(l.head, n);
    ASSERT_NE(t, nullptr) << n;
    EXPECT_STREQ(t->name, "") << n;
    EXPECT_EQ(uc_narrow(t->uc_name), "") << n;
    EXPECT_STREQ(t->comment, "") << n;
    // Offset and length start at -1, which tells a table without a stored action location from one
    // whose action begins at offset 0.
    EXPECT_EQ(t->action_offset, -1) << n;
    EXPECT_EQ(t->action_length, -1) << n;
    EXPECT_EQ(t->column_count, 0u) << n;
  }
  // Asking again finds the same tables.
  EXPECT_EQ(GetOrCreateDDL(&l.head, 2), GetDDL(l.head, 2));
  EXPECT_EQ(DDLGetNoOf(l.head), 3u);
  // Number 0 names no table and makes none. Number 4 is just past the end: GetDDL only looks, so
  // it returns NULL where GetOrCreateDDL would add a table.
  EXPECT_EQ(GetOrCreateDDL(&l.head, 0), nullptr);
  EXPECT_EQ(GetDDL(l.head, 0), nullptr);
  EXPECT_EQ(GetDDL(l.head, 4), nullptr);
  EXPECT_EQ(DDLGetNoOf(nullptr), 0u);
  EXPECT_EQ(DDLNext(nullptr), nullptr);
}

// The number is checked before a table is made, so the head stays NULL after a refusal. Without
// that order, a number such as 2147483647 would start a chain of that many tables before it
// failed.
TEST(TableDefinitionTest, TableNumbersAboveSixteenCreateNothing) {
  List l;
  clear_error();
  EXPECT_EQ(GetOrCreateDDL(&l.head, 17), nullptr);
  EXPECT_STREQ(DDLErrText(), "Invalid DataDef ");
  EXPECT_EQ(l.head, nullptr);
  // The setters make missing tables too, so they have to keep to the same limit and leave the same
  // text.
  EXPECT_EQ(DDLSetName(&l.head, 100000, uc_text("x").data()), 0);
  EXPECT_EQ(DDLSetAttributeName(&l.head, 2147483647u, 1, uc_text("x").data()), 0);
  EXPECT_STREQ(DDLErrText(), "Invalid DataDef ");
  EXPECT_EQ(l.head, nullptr);
  // Sixteen is the last one made.
  ASSERT_NE(GetOrCreateDDL(&l.head, 16), nullptr);
  // One call for number 16 made the whole row of sixteen.
  EXPECT_EQ(DDLGetNoOf(l.head), 16u);
}

// A name keeps 18 characters and a comment 32, in the 8-bit form and in the UCS-2 form alike. The
// 26 letters therefore end at 'r', and of the 40 'c' only 32 remain.
TEST(TableDefinitionTest, CreateCutsNameAndCommentAndKeepsTheActionLocation) {
  DDL* t = DDLCreate("abcdefghijklmnopqrstuvwxyz", std::string(40, 'c').c_str(), 20, 9);
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "abcdefghijklmnopqr");
  EXPECT_EQ(uc_narrow(t->uc_name), "abcdefghijklmnopqr");
  EXPECT_EQ(std::string(t->comment), std::string(32, 'c'));
  EXPECT_EQ(uc_narrow(t->uc_comment), std::string(32, 'c'));
  EXPECT_EQ(t->action_offset, 20);
  EXPECT_EQ(t->action_length, 9);
  // DDLCreate links the table into no list, so the test has to delete it itself.
  EXPECT_EQ(t->next, nullptr);
  EXPECT_EQ(DDLGetAtOffsetInInput(t), 20);
  EXPECT_EQ(DDLGetLengthInInput(t), 9);
  DDLDelete(t);
  // NULL texts become empty texts in the record, so readers of its name and comment need no check
  // for NULL.
  DDL* empty = DDLCreate(nullptr, nullptr, 0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty->name, "");
  EXPECT_EQ(uc_narrow(empty->uc_comment), "");
  DDLDelete(empty);
  DDLDelete(nullptr);
}

// A setter given a column beyond the count makes that column the last one. Going from 3 to 7
// therefore also brings columns 4, 5 and 6 into being, with an empty name, length 0 and type index
// 0, which is boolean.
TEST(TableDefinitionTest, SettingColumnSevenOfThreeRaisesTheCount) {
  List l;
  ddl_fixture::set_table(l, 1, "t", {{"a", kDdlChar, 5}, {"b", kDdlDate}, {"c", kDdlFixed, 7, 2}});
  ASSERT_EQ(DDLNoOfAttributes(l.head, 1), 3u);
  ASSERT_EQ(DDLSetAttributeName(&l.head, 1, 7, uc_text("g").data()), 1);
  EXPECT_EQ(DDLNoOfAttributes(l.head, 1), 7u);
  EXPECT_EQ(DDLGetNoOfAttribute(l.head, 1), 7u);
  for (uint32_t m = 4; m <= 6; ++m) {
    EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, m), "") << m;
    EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, m), "boolean") << m;
    EXPECT_EQ(DDLGetAttributeLength(l.head, 1, m), 0) << m;
  }
  // Raising the count must not disturb the columns that were there: column 3 keeps its name and
  // its 2 decimals.
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 7), "g");
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 3), "c");
  EXPECT_EQ(DDLGetAttributeDec(l.head, 1, 3), 2);
  // A lower column number leaves the count.
  DDLSetAttributeLength(&l.head, 1, 2, 3);
  EXPECT_EQ(DDLNoOfAttributes(l.head, 1), 7u);
}

// The two ways of adding columns have different limits: the appender stops at 254, while the
// setters reach 255.
TEST(TableDefinitionTest, ColumnLimitsOfTheAppenderAndTheSetters) {
  List l;
  DDL* t = GetOrCreateDDL(&l.head, 1);
  ASSERT_NE(t, nullptr);
  // The appender returns the number of the new column, counted from 1, which leaves 0 free to
  // report a refusal.
  for (int i = 1; i <= 254; ++i) {
    std::string name = "c" + std::to_string(i);
    ASSERT_EQ(DDLAddAttribute(t, uc_text(name).data(), uc_text(name).data(), kDdlVarchar, {}),
              static_cast<uint32_t>(i));
  }
  clear_error();
  EXPECT_EQ(DDLAddAttribute(t, uc_text("c255").data(), nullptr, kDdlVarchar, {}), 0u);
  EXPECT_STREQ(DDLErrText(), "Maximum number of ddl elements reached ");
  // The refused append must not have raised the count.
  EXPECT_EQ(t->column_count, 254u);

  // The rows lie on the edges of the setters' range: 0 just below it, 255 the last column, 256
  // just above it.
  struct {
    uint32_t m;
    int ok;
  } const setter_cases[] = {{0, 0}, {255, 1}, {256, 0}};
  // The rows work on one table in turn. Number 255 raises the count from 254 to 255, and 256
  // afterwards must leave it there, as the count checked after the loop shows.
  for (const auto& c : setter_cases) {
    clear_error();
    EXPECT_EQ(DDLSetAttributeName(&l.head, 1, c.m, uc_text("z").data()), c.ok) << c.m;
    EXPECT_EQ(DDLSetAttributeDec(&l.head, 1, c.m, 1), c.ok) << c.m;
    EXPECT_EQ(DDLAddAttributeValue(&l.head, 1, c.m, uc_text("v").data()), c.ok) << c.m;
    if (!c.ok) {
      EXPECT_STREQ(DDLErrText(), "Maximum number of ddl elements reached ") << c.m;
    }
  }
  EXPECT_EQ(t->column_count, 255u);
  // With 255 columns the appender still refuses.
  EXPECT_EQ(DDLAddAttribute(t, uc_text("c256").data(), nullptr, kDdlVarchar, {}), 0u);

  // The location setter: 0 is an invalid element, found before any table is made.
  List empty;
  // Column 0 has a text of its own here, where the name setter reports the maximum. Table 3 would
  // have been made if the column had been checked after the table.
  EXPECT_EQ(DDLSetAttributeLocation(&empty.head, 3, 0, 1, 2), 0);
  EXPECT_STREQ(DDLErrText(), "Invalid ddl element ");
  EXPECT_EQ(empty.head, nullptr);
  EXPECT_EQ(DDLSetAttributeLocation(&empty.head, 1, 256, 1, 2), 0);
  EXPECT_STREQ(DDLErrText(), "Maximum number of ddl elements reached ");
  // On the empty list this one call makes table 1 and raises its count to 255.
  EXPECT_EQ(DDLSetAttributeLocation(&empty.head, 1, 255, 11, 12), 1);
  int32_t offset = 0, length = 0;
  EXPECT_EQ(DDLGetAttributeLocation(empty.head, 1, 255, &offset, &length), 1);
  EXPECT_EQ(offset, 11);
  EXPECT_EQ(length, 12);
  // Either result may be left out by passing NULL; the return value still tells whether the column
  // exists.
  EXPECT_EQ(DDLGetAttributeLocation(empty.head, 1, 255, nullptr, nullptr), 1);
  EXPECT_EQ(DDLGetAttributeLocation(empty.head, 1, 256, &offset, &length), 0);
}

// The first value is added to an empty list, so the call also makes table 1 and its column 1. The
// values are told apart by number, so that the first and the last slot can be checked after the
// refusal.
TEST(TableDefinitionTest, PermittedValuesStopAtFifteen) {
  List l;
  for (int i = 1; i <= 15; ++i)
    ASSERT_EQ(DDLAddAttributeValue(&l.head, 1, 1, uc_text("v" + std::to_string(i)).data()), 1);
  clear_error();
  EXPECT_EQ(DDLAddAttributeValue(&l.head, 1, 1, uc_text("v16").data()), 0);
  EXPECT_STREQ(DDLErrText(), "Maximum number of ddl elementvalues reached ");
  const DDLAttribute* c = GetDDLAttribute(l.head, 1, 1);
  ASSERT_NE(c, nullptr);
  // The refused sixteenth value leaves the count and the fifteen stored values as they were. The
  // last of them, "v15", sits at index 14.
  EXPECT_EQ(c->value_count, 15u);
  EXPECT_EQ(uc_narrow(c->values[0]), "v1");
  EXPECT_EQ(uc_narrow(c->values[14]), "v15");
  // A value is cut to 32 characters.
  DDLAddAttributeValue(&l.head, 1, 2, uc_text(std::string(40, 'w')).data());
  // The value went to column 2 because column 1 is full: each column has its own count of values.
  EXPECT_EQ(uc_narrow(GetDDLAttribute(l.head, 1, 2)->values[0]), std::string(32, 'w'));
}

// Names are cut to 18 characters, and comments and true values to 32. The getters with the asc
// prefix return the 8-bit form and the others the UCS-2 form; a setter has to store both with the
// same cut, or the two would disagree.
TEST(TableDefinitionTest, TextsAreCutAndHeldInBothForms) {
  List l;
  const std::string name20 = "abcdefghijklmnopqrst";
  const std::string long_text(40, 'x');
  DDLSetName(&l.head, 1, uc_text(name20).data());
  DDLSetComment(&l.head, 1, uc_text(long_text).data());
  DDLSetAttributeName(&l.head, 1, 1, uc_text(name20).data());
  DDLSetAttributeComment(&l.head, 1, 1, uc_text(long_text).data());
  DDLSetAttributeBTV(&l.head, 1, 1, uc_text(long_text).data());
  const std::string name18 = name20.substr(0, 18);
  const std::string text32(32, 'x');
  EXPECT_STREQ(ascDDLGetName(l.head, 1), name18.c_str());
  EXPECT_EQ(uc_narrow(DDLGetName(l.head, 1)), name18);
  EXPECT_EQ(uc_narrow(DDLGetComment(l.head, 1)), text32);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 1), name18.c_str());
  EXPECT_EQ(uc_narrow(DDLGetAttributeName(l.head, 1, 1)), name18);
  EXPECT_STREQ(ascDDLGetAttributeComment(l.head, 1, 1), text32.c_str());
  EXPECT_EQ(uc_narrow(DDLGetAttributeComment(l.head, 1, 1)), text32);
  EXPECT_STREQ(ascDDLGetAttributeBTV(l.head, 1, 1), text32.c_str());
  EXPECT_EQ(uc_narrow(DDLGetAttributeBTV(l.head, 1, 1)), text32);
  // NULL sets the empty text.
  DDLSetAttributeName(&l.head, 1, 1, nullptr);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 1), "");
}

// The two forms can differ: for a, b, 0x4E2D, c, d the 8-bit name ends before the third unit and
// reads "ab", while the UCS-2 name keeps all five units. The '?' comes from uc_narrow in the test
// and is not stored.
TEST(TableDefinitionTest, AUnitAbove255EndsThe8BitCopy) {
  List l;
  const auto wide = uc_units({'a', 'b', 0x4E2D, 'c', 'd'});
  DDLSetAttributeName(&l.head, 1, 1, wide.data());
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 1), "ab");
  EXPECT_EQ(uc_narrow(DDLGetAttributeName(l.head, 1, 1)), "ab?cd");
  DDLSetName(&l.head, 1, wide.data());
  EXPECT_STREQ(ascDDLGetName(l.head, 1), "ab");
  DDL* t = GetDDL(l.head, 1);
  EXPECT_EQ(DDLAddAttribute(t, wide.data(), wide.data(), kDdlBoolean, {.true_value = wide.data()}),
            0u);  // a duplicate of column 1
  // 0x100 is the smallest unit that does not fit into 8 bits. Standing first, it leaves the 8-bit
  // name empty, yet the column is accepted and gets number 2.
  EXPECT_EQ(DDLAddAttribute(t, uc_units({0x100, 'x'}).data(), nullptr, kDdlDate, {}), 2u);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 2), "");
}

// Every type is given the same true value, length and decimals, and the table lists what it keeps
// of them. Boolean keeps the true value, char and fixed the length, float both length and
// decimals; the others drop everything. Dropping is silent, so fixed ends up with 0 decimals
// although 3 were passed.
TEST(TableDefinitionTest, AppenderTakesWhatEachTypeTakes) {
  List l;
  DDL* t = GetOrCreateDDL(&l.head, 1);
  const auto on = uc_text("on");
  const DDLTypeArgs all{.true_value = on.data(), .length = 12, .decimals = 3};
  struct Case {
    uint32_t type;
    const char* type_name;
    int32_t length;
    int32_t decimals;
    const char* true_value;
  } const cases[] = {
      {kDdlBoolean, "boolean", 0, 0, "on"},
      {kDdlChar, "char", 12, 0, ""},
      {kDdlVarchar, "varchar", 0, 0, ""},
      {kDdlDate, "date", 0, 0, ""},
      {kDdlFixed, "fixed", 12, 0, ""},
      {kDdlFloat, "float", 12, 3, ""},
      {kDdlLongVarchar, "long varchar", 0, 0, ""},
      {kDdlTime, "time", 0, 0, ""},
  };
  // Counts the columns appended so far, and so is also the number expected from the next append.
  uint32_t m = 0;
  for (const Case& c : cases) {
    std::string name = std::string("col_") + c.type_name;
    ASSERT_EQ(DDLAddAttribute(t, uc_text(name).data(), uc_text("ff").data(), c.type, all), ++m);
    EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, m), c.type_name);
    // Type numbers are the type index plus one: boolean has index 0 and number 1. Number 0 is
    // thereby free to mean that there is no such column.
    EXPECT_EQ(DDLGetAttributeTypeNo(l.head, 1, m), c.type + 1);
    // Starts as an index that no type has, so the comparison below proves that the getter stored
    // something.
    uint32_t type = 99;
    EXPECT_EQ(DDLGetAttributeDataType(l.head, 1, m, &type), 1);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(DDLGetAttributeLength(l.head, 1, m), c.length) << c.type_name;
    EXPECT_EQ(DDLGetAttributeDec(l.head, 1, m), c.decimals) << c.type_name;
    EXPECT_STREQ(ascDDLGetAttributeBTV(l.head, 1, m), c.true_value) << c.type_name;
    EXPECT_EQ(uc_narrow(DDLGetAttributeBTV(l.head, 1, m)), c.true_value) << c.type_name;
    EXPECT_STREQ(ascDDLGetAttributeComment(l.head, 1, m), "ff");
    // The look-up works with the full name because even the longest one, "col_long varchar" with
    // 16 characters, is stored uncut.
    EXPECT_EQ(DDLGetAttributeNo(l.head, 1, uc_text(name).data()), m);
  }
  // A type index beyond the eight: refused, the count back where it was.
  for (uint32_t bad : {8u, 0xFFFFFFFFu}) {
    // 8 is the first index past the last type. 0xFFFFFFFF would be -1 as a signed number, so it
    // would slip through an upper limit compared as signed.
    clear_error();
    EXPECT_EQ(DDLAddAttribute(t, uc_text("bad").data(), nullptr, bad, all), 0u);
    EXPECT_STREQ(DDLErrText(), "Unsuported datatype ");
    EXPECT_EQ(t->column_count, m);
  }
  // The slot keeps its texts beyond the count, but a type with a name.
  EXPECT_STREQ(t->columns[m].name, "bad");
  // With eight columns counted, columns[m] is the ninth slot, where both refused appends left
  // their texts. Its type must stay below kDdlTypeCount so that it can still be used as an index
  // into the type names.
  EXPECT_LT(t->columns[m].type, kDdlTypeCount);
  clear_error();
  EXPECT_EQ(DDLAddAttribute(nullptr, uc_text("x").data(), nullptr, kDdlChar, {}), 0u);
  EXPECT_STREQ(DDLErrText(), "Invalid DataDef ");
}

// The new name is compared at full length with the stored names, which are cut to 18 characters. A
// name longer than 18 therefore never equals a stored one, even if it was appended before.
TEST(TableDefinitionTest, DuplicatesAreFoundOnTheUncutName) {
  List l;
  DDL* t = GetOrCreateDDL(&l.head, 1);
  ASSERT_EQ(DDLAddAttribute(t, uc_text("c1").data(), uc_text("first").data(), kDdlChar, {}), 1u);
  clear_error();
  EXPECT_EQ(DDLAddAttribute(t, uc_text("c1").data(), uc_text("second").data(), kDdlChar, {}), 0u);
  // The text names the refused column and its comment, here "second", and not the column "first"
  // that already holds the name.
  EXPECT_STREQ(DDLErrText(), "Duplicate field name found  (columnname:c1, formfieldname:second)");
  EXPECT_EQ(t->column_count, 1u);
  // Case matters.
  EXPECT_EQ(DDLAddAttribute(t, uc_text("C1").data(), nullptr, kDdlChar, {}), 2u);
  // Two names of 20 characters that agree in 18: neither equals a stored
  // (cut) name, so both are stored with the same 18 characters.
  const std::string a = "abcdefghijklmnopqrXX", b = "abcdefghijklmnopqrYY";
  EXPECT_EQ(DDLAddAttribute(t, uc_text(a).data(), nullptr, kDdlChar, {}), 3u);
  EXPECT_EQ(DDLAddAttribute(t, uc_text(b).data(), nullptr, kDdlChar, {}), 4u);
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 3), "abcdefghijklmnopqr");
  EXPECT_STREQ(ascDDLGetAttributeName(l.head, 1, 4), "abcdefghijklmnopqr");
  // The cut name itself is a duplicate.
  EXPECT_EQ(
      DDLAddAttribute(t, uc_text("abcdefghijklmnopqr").data(), uc_text("f").data(), kDdlChar, {}),
      0u);
  // Columns 3 and 4 share this name, and the look-up returns the lower number. A caller cannot
  // reach column 4 by name.
  EXPECT_EQ(DDLGetAttributeNo(l.head, 1, uc_text("abcdefghijklmnopqr").data()), 3u);
  // Returns 0 both for an unknown name and for a missing table, so the caller cannot tell the two
  // apart.
  EXPECT_EQ(DDLGetAttributeNo(l.head, 1, uc_text("nope").data()), 0u);
  EXPECT_EQ(DDLGetAttributeNo(l.head, 2, uc_text("c1").data()), 0u);
  // The message is cut to 500 characters.
  const std::string long_field(600, 'f');
  EXPECT_EQ(DDLAddAttribute(t, uc_text("c1").data(), uc_text(long_field).data(), kDdlChar, {}), 0u);
  // The comment alone has 600 characters here, so the uncut message would have been longer than
  // that.
  EXPECT_EQ(std::strlen(DDLErrText()), 500u);
}

// Both setters reach the same field. The name is matched without regard to case, the number runs
// from 1 to 8, and after a refusal the column keeps the type it had.
TEST(TableDefinitionTest, TypeSettersByNameAndByNumber) {
  List l;
  for (const char* spelling : {"char", "CHAR", "cHaR"}) {
    // Puts the column back to boolean, so that each spelling has to set char itself and cannot
    // pass on the result of the one before.
    DDLSetAttributeTypeNo(&l.head, 1, 1, 1);
    EXPECT_EQ(DDLSetAttributeType(&l.head, 1, 1, uc_text(spelling).data()), 1) << spelling;
    EXPECT_EQ(DDLGetAttributeTypeNo(l.head, 1, 1), 2u) << spelling;
  }
  EXPECT_EQ(DDLSetAttributeType(&l.head, 1, 1, uc_text("Long Varchar").data()), 1);
  EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 1), "long varchar");
  // Covers an unknown word, a beginning of "char", "char" with a letter too many and the empty
  // text: a partial match is not enough.
  for (const char* bad : {"integer", "cha", "chars", ""}) {
    clear_error();
    EXPECT_EQ(DDLSetAttributeType(&l.head, 1, 1, uc_text(bad).data()), 0) << bad;
    EXPECT_STREQ(DDLErrText(), "Invalid Type ") << bad;
    EXPECT_STREQ(ascDDLGetAttributeType(l.head, 1, 1), "long varchar") << bad;
  }
  // The count is raised before the type name is looked at.
  EXPECT_EQ(DDLSetAttributeType(&l.head, 1, 4, uc_text("nothing").data()), 0);
  // So even a refused type leaves columns 2 to 4 behind, and a caller that gets 0 must not
  // conclude that the table is unchanged.
  EXPECT_EQ(DDLNoOfAttributes(l.head, 1), 4u);

  for (int32_t no = 1; no <= 8; ++no) {
    EXPECT_EQ(DDLSetAttributeTypeNo(&l.head, 1, 2, no), 1);
    EXPECT_EQ(DDLGetAttributeTypeNo(l.head, 1, 2), static_cast<uint32_t>(no));
  }
  // These are the neighbours of the range and a negative number. The column stays at 8, the last
  // number set by the loop above.
  for (int32_t bad : {0, 9, -1}) {
    clear_error();
    EXPECT_EQ(DDLSetAttributeTypeNo(&l.head, 1, 2, bad), 0) << bad;
    EXPECT_STREQ(DDLErrText(), "Invalid Type ") << bad;
    EXPECT_EQ(DDLGetAttributeTypeNo(l.head, 1, 2), 8u) << bad;
  }
}

TEST(TableDefinitionTest, LookUpsCompareWholeNamesIgnoringCase) {
  // The last two rows catch a comparison made on 8-bit text. "char" followed by 0x4E2D would
  // shrink to "char" if the copy ended at that unit, and 0x172 has the low byte 0x72, which is
  // 'r', so looking at low bytes alone would also find "char".
  struct {
    std::vector<UCString> text;
    int ok;
    uint32_t type;
  } const types[] = {
      {uc_text("boolean"), 1, 0},
      {uc_text("Char"), 1, 1},
      {uc_text("VARCHAR"), 1, 2},
      {uc_text("date"), 1, 3},
      {uc_text("fixed"), 1, 4},
      {uc_text("FLOAT"), 1, 5},
      {uc_text("long VARCHAR"), 1, 6},
      {uc_text("Time"), 1, 7},
      {uc_text("long"), 0, 0},
      {uc_text("timestamp"), 0, 0},
      {uc_units({'c', 'h', 'a', 'r', 0x4E2D}), 0, 0},
      {uc_units({'c', 'h', 'a', 0x172}), 0, 0},
  };
  for (const auto& c : types) {
    // No type has index 77. It must still be there after a failed look-up, so callers may preset a
    // default.
    uint32_t type = 77;
    EXPECT_EQ(Text2Type(c.text.data(), &type), c.ok) << uc_narrow(c.text.data());
    EXPECT_EQ(type, c.ok ? c.type : 77u) << uc_narrow(c.text.data());
  }
  // A NULL text is simply not found, and the missing result pointer is not written to.
  EXPECT_EQ(Text2Type(nullptr, nullptr), 0);

  // One format is known, and it has index 0. Its date part alone and the same text with a blank at
  // the end are both refused, so the text is neither matched in part nor trimmed.
  struct {
    const char* text;
    int ok;
  } const formats[] = {
      {"yyyy-mm-dd (hh:mm:ss)", 1},  {"YYYY-MM-DD (HH:MM:SS)", 1}, {"ANSI", 0}, {"yyyy-mm-dd", 0},
      {"yyyy-mm-dd (hh:mm:ss) ", 0},
  };
  for (const auto& c : formats) {
    uint32_t format = 5;
    EXPECT_EQ(ExtText2DaTiF(uc_text(c.text).data(), &format), c.ok) << c.text;
    EXPECT_EQ(format, c.ok ? 0u : 5u) << c.text;
  }

  List l;
  clear_error();
  // Unlike the type setter, this one reports a refusal by its return value alone and leaves the
  // error text of an earlier operation in place. A caller must not read DDLErrText after it.
  EXPECT_EQ(DDLSetExternDaTiF(&l.head, 1, uc_text("ANSI").data()), 0);
  EXPECT_STREQ(DDLErrText(), "Maximum number of ddl elements reached ");  // unchanged
  EXPECT_EQ(DDLSetExternDaTiF(&l.head, 1, uc_text("YYYY-MM-DD (hh:mm:ss)").data()), 1);
  // The number is again the index plus one. The internal format is named "ANSI", although the
  // setter for the external format refuses that very word.
  EXPECT_EQ(DDLGetDaTiFNo(l.head, 1), 1u);
  EXPECT_STREQ(ascDDLGetDaTiFInt(l.head, 1), "ANSI");
}

// The table number passed to the two setters has no effect on where the value goes: it lands in
// the head of the list. They also make no table, so on an empty list they fail where the other
// setters would create one.
TEST(TableDefinitionTest, TheActionLocationBelongsToTheFirstTable) {
  List l;
  clear_error();
  EXPECT_EQ(DDLSetAtOffsetInInput(&l.head, 1, 5), 0);
  EXPECT_STREQ(DDLErrText(), "Invalid DataDef ");
  EXPECT_EQ(l.head, nullptr);
  EXPECT_EQ(DDLGetAtOffsetInInput(l.head), -1);
  EXPECT_EQ(DDLGetLengthInInput(l.head), -1);
  GetOrCreateDDL(&l.head, 2);
  // Number 2 is given, but table 1 receives the offset and table 2 stays at -1. Number 100000 is
  // accepted below for the same reason, although it is far beyond the limit of sixteen tables.
  EXPECT_EQ(DDLSetAtOffsetInInput(&l.head, 2, 40), 1);
  EXPECT_EQ(DDLSetLengthInInput(&l.head, 100000, 9), 1);
  EXPECT_EQ(GetDDL(l.head, 1)->action_offset, 40);
  EXPECT_EQ(GetDDL(l.head, 1)->action_length, 9);
  EXPECT_EQ(GetDDL(l.head, 2)->action_offset, -1);
  EXPECT_EQ(DDLGetAtOffsetInInput(l.head), 40);
  EXPECT_EQ(DDLGetLengthInInput(l.head), 9);
  // Neither call added a table.
  EXPECT_EQ(DDLGetNoOf(l.head), 2u);
}

// With one table of one column, 0 and 2 are the numbers just outside the range on either side. The
// getters answer these with NULL or 0 and do not create anything, unlike the setters.
TEST(TableDefinitionTest, GettersOutOfRange) {
  List l;
  ddl_fixture::set_table(l, 1, "t", {{"a", kDdlChar, 5, 0, "", "fa"}});
  for (uint32_t n : {0u, 2u}) {
    EXPECT_EQ(DDLGetName(l.head, n), nullptr);
    EXPECT_EQ(ascDDLGetName(l.head, n), nullptr);
    EXPECT_EQ(DDLGetComment(l.head, n), nullptr);
    EXPECT_EQ(DDLGetDaTiFNo(l.head, n), 0u);
    EXPECT_EQ(ascDDLGetDaTiFInt(l.head, n), nullptr);
    EXPECT_EQ(DDLNoOfAttributes(l.head, n), 0u);
  }
  for (uint32_t m : {0u, 2u}) {
    EXPECT_EQ(GetDDLAttribute(l.head, 1, m), nullptr);
    EXPECT_EQ(DDLGetAttributeName(l.head, 1, m), nullptr);
    EXPECT_EQ(ascDDLGetAttributeName(l.head, 1, m), nullptr);
    EXPECT_EQ(DDLGetAttributeComment(l.head, 1, m), nullptr);
    EXPECT_EQ(ascDDLGetAttributeComment(l.head, 1, m), nullptr);
    EXPECT_EQ(ascDDLGetAttributeType(l.head, 1, m), nullptr);
    // The result must keep this value when the column does not exist; only the return value
    // reports the failure.
    uint32_t type = 42;
    EXPECT_EQ(DDLGetAttributeDataType(l.head, 1, m, &type), 0);
    EXPECT_EQ(type, 42u);
    EXPECT_EQ(DDLGetAttributeTypeNo(l.head, 1, m), 0u);
    // Length and decimals of a missing column read as 0, which is also a normal value. A caller
    // who needs the difference has to ask GetDDLAttribute or compare with the count.
    EXPECT_EQ(DDLGetAttributeLength(l.head, 1, m), 0);
    EXPECT_EQ(DDLGetAttributeDec(l.head, 1, m), 0);
    EXPECT_EQ(DDLGetAttributeBTV(l.head, 1, m), nullptr);
    EXPECT_EQ(ascDDLGetAttributeBTV(l.head, 1, m), nullptr);
  }
  EXPECT_STREQ(ascDDLGetAttributeComment(l.head, 1, 1), "fa");
  EXPECT_EQ(DDLGetAttributeLength(l.head, 1, 1), 5);
}

// The cases share one list, prepared so that each has something to fail on: column "a" for the
// duplicate, and a column already full of values for the value limit.
TEST(TableDefinitionTest, ErrorTextsByteForByte) {
  // Each failing operation and the exact text it leaves.
  List l;
  DDL* t = GetOrCreateDDL(&l.head, 1);
  DDLAddAttribute(t, uc_text("a").data(), uc_text("fa").data(), kDdlChar, {});
  // The fifteen values are equal and still fill the column, so values, unlike column names, are
  // not checked for duplicates.
  for (int i = 0; i < 15; ++i) DDLAddAttributeValue(&l.head, 1, 1, uc_text("v").data());
  // The operations are lambdas without captures, which convert to plain function pointers; the
  // list reaches them as a parameter for that reason. Those that append return a column number,
  // cast to int so that 0 means refusal in every row.
  struct {
    const char* want;
    int (*run)(List&);
  } const cases[] = {
      {"Invalid DataDef ",
       [](List&) { return static_cast<int>(DDLAddAttribute(nullptr, nullptr, nullptr, 0, {})); }},
      {"Duplicate field name found  (columnname:a, formfieldname:fb)",
       [](List& x) {
         // The head of the list is itself table 1, so it can be passed to the appender directly.
         return static_cast<int>(
             DDLAddAttribute(x.head, uc_text("a").data(), uc_text("fb").data(), kDdlChar, {}));
       }},
      {"Maximum number of ddl elements reached ",
       [](List& x) { return DDLSetAttributeDec(&x.head, 1, 256, 0); }},
      {"Unsuported datatype ",
       [](List& x) {
         return static_cast<int>(DDLAddAttribute(x.head, uc_text("b").data(), nullptr, 9, {}));
       }},
      {"Invalid Type ",
       [](List& x) { return DDLSetAttributeType(&x.head, 1, 1, uc_text("int").data()); }},
      {"Invalid ddl element ",
       [](List& x) { return DDLSetAttributeLocation(&x.head, 1, 0, 0, 0); }},
      {"Maximum number of ddl elementvalues reached ",
       [](List& x) { return DDLAddAttributeValue(&x.head, 1, 1, uc_text("w").data()); }},
      {"Invalid DataDef ", [](List& x) { return DDLSetComment(&x.head, 17, nullptr); }},
  };
  for (const auto& c : cases) {
    // Sets the text anew before each case, so that no case can pass on the text left by the one
    // before it.
    clear_error();
    EXPECT_EQ(c.run(l), 0) << c.want;
    // Compares the whole text, including the blank at the end that many of these messages carry,
    // since callers may show or compare it as it stands.
    EXPECT_EQ(std::string(DDLErrText()), c.want);
  }
}

}  // namespace
