// Checks of a table definition: the type rules of AttributeCheck in their
// order with their exact messages, DDLCheck over a table, and the identifier
// rule over the table name and the column names.
#include <gtest/gtest.h>

#include <string>

#include "gateway/forms/table_definition.h"
#include "gateway/forms/tests/ddl_fixture.h"

namespace {

using ddl_fixture::Column;
using ddl_fixture::List;
using ddl_fixture::uc_text;
using ddl_fixture::uc_units;

// Runs AttributeCheck on a table of one column and hands back both outcomes: the return value
// through result and the message as a copy. The buffer starts as "untouched", so a caller can tell
// a check that wrote nothing from one that wrote an empty text.
std::string check_column(const Column& c, int* result) {
  List l;
  ddl_fixture::set_table(l, 1, "t", {c});
  char message[kDdlCheckMessageSize] = "untouched";
  *result = AttributeCheck(GetDDLAttribute(l.head, 1, 1), sizeof message, message);
  return message;
}

// Rows that break several rules at once fix the order of the checks: a date with length 10, one
// decimal and a true value is reported for its length, and a varchar with one decimal and a true
// value for its decimals.
TEST(TableCheckTest, TypeRulesInTheirOrder) {
  const char* len = "Length inconsistent with datatype (%s) for field `x' ";
  const char* dec = "Decimal inconsistent with datatype (%s) for field `x' ";
  const char* btv = "Booleantruevalue inconsistent with datatype (%s) for field `x' ";
  struct Case {
    uint32_t type;
    int32_t length;
    int32_t decimals;
    const char* true_value;
    const char* message;  // NULL: the column passes
  } const cases[] = {
      {kDdlBoolean, 0, 0, "on", nullptr},
      {kDdlBoolean, 1, 0, "on", len},
      {kDdlBoolean, -1, 0, "", len},
      {kDdlBoolean, 0, 2, "on", dec},
      {kDdlChar, 10, 0, "", nullptr},
      {kDdlChar, 10, 1, "", dec},
      {kDdlChar, 10, 0, "y", btv},
      {kDdlVarchar, 0, 0, "", nullptr},
      {kDdlVarchar, 0, 1, "y", dec},  // decimals before the true value
      {kDdlDate, 0, 0, "", nullptr},
      {kDdlDate, 10, 1, "y", len},  // length first
      {kDdlTime, 0, 1, "", dec},
      {kDdlTime, 0, 0, "y", btv},
      {kDdlFixed, 10, 2, "", nullptr},
      {kDdlFixed, 10, 2, "y", btv},
      {kDdlFloat, 8, 3, "", nullptr},
      {kDdlFloat, 8, 3, "1", btv},
      {kDdlLongVarchar, 100, 0, "", nullptr},
      {kDdlLongVarchar, 100, 1, "", dec},
  };
  for (const Case& c : cases) {
    // Starts outside 0 and 1, so a result that was never stored cannot pass for an answer.
    int result = -1;
    std::string got =
        check_column(Column("x", c.type, c.length, c.decimals, c.true_value), &result);
    // Labels a failure with the row's values, for example "char 10/1/" for a char of length 10
    // with one decimal and no true value.
    const std::string what = std::string(DataTypeText[c.type]) + " " + std::to_string(c.length) +
                             "/" + std::to_string(c.decimals) + "/" + c.true_value;
    if (c.message == nullptr) {
      EXPECT_EQ(result, 1) << what;
      EXPECT_EQ(got, "untouched") << what;
    } else {
      EXPECT_EQ(result, 0) << what;
      std::string want = c.message;
      // Puts the type name in place of %s: the date row with length 10 expects "Length
      // inconsistent with datatype (date) for field `x' ".
      want.replace(want.find("%s"), 2, DataTypeText[c.type]);
      EXPECT_EQ(got, want) << what;
    }
  }
  char message[kDdlCheckMessageSize];
  // No column at all counts as passed. The message is left out of the test here, as the buffer was
  // not filled beforehand.
  EXPECT_EQ(AttributeCheck(nullptr, sizeof message, message), 1);
}

// The longest text joins the longest rule word, the longest type name and a name of 18 characters,
// the most a column stores. That makes 90 characters, so kDdlCheckMessageSize must be at least 91
// with the terminator.
TEST(TableCheckTest, LongestMessageFitsAndATypeWithoutNameIsShownInDecimal) {
  List l;
  const std::string name(18, 'n');
  ddl_fixture::set_table(l, 1, "t", {Column(name, kDdlLongVarchar, 0, 0, "y")});
  char message[kDdlCheckMessageSize];
  EXPECT_EQ(DDLCheck(l.head, 1, sizeof message, message), 0);
  EXPECT_EQ(std::string(message),
            "Booleantruevalue inconsistent with datatype (long varchar) for field `" + name + "' ");
  // A record whose type index has no name.
  GetDDLAttribute(l.head, 1, 1)->type = 12;
  // Index 12 was written straight into the record because the appender and the type setters refuse
  // it. The column still has the true value "y", yet the unknown type is what gets reported.
  EXPECT_EQ(AttributeCheck(GetDDLAttribute(l.head, 1, 1), sizeof message, message), 0);
  EXPECT_STREQ(message, "Datatype(12) not implemented");
  // A small buffer is never overrun.
  char small[10];
  // Ten bytes leave room for the nine characters of "Datatype(" and the terminator, so the text is
  // cut but still ends properly.
  EXPECT_EQ(AttributeCheck(GetDDLAttribute(l.head, 1, 1), sizeof small, small), 0);
  EXPECT_STREQ(small, "Datatype(");
}

// Columns 2 and 3 are both bad from the start. Each correction moves the report on to the next bad
// column, which shows that the columns are checked in order and that only one message is given at
// a time.
TEST(TableCheckTest, DDLCheckStopsAtTheFirstBadColumn) {
  char message[kDdlCheckMessageSize] = "";
  List l;
  GetOrCreateDDL(&l.head, 1);
  EXPECT_EQ(DDLCheck(l.head, 1, sizeof message, message), 1);  // no columns
  ddl_fixture::set_table(l, 1, "t",
                         {Column("c1", kDdlChar, 5), Column("when", kDdlDate, 10),
                          Column("c3", kDdlBoolean, 0, 1, "on")});
  EXPECT_EQ(DDLCheck(l.head, 1, sizeof message, message), 0);
  EXPECT_STREQ(message, "Length inconsistent with datatype (date) for field `when' ");
  // With length 0 the date column passes, and the decimals of column 3, wrong all along, come to
  // light.
  DDLSetAttributeLength(&l.head, 1, 2, 0);
  EXPECT_EQ(DDLCheck(l.head, 1, sizeof message, message), 0);
  EXPECT_STREQ(message, "Decimal inconsistent with datatype (boolean) for field `c3' ");
  DDLSetAttributeDec(&l.head, 1, 3, 0);
  EXPECT_EQ(DDLCheck(l.head, 1, sizeof message, message), 1);
  // A table number that is not in the list fails with a text of its own, unlike an existing table
  // without columns, which passes.
  EXPECT_EQ(DDLCheck(l.head, 2, sizeof message, message), 0);
  EXPECT_STREQ(message, "Invalid DataDef ");
}

// A name passes if it starts with a letter and goes on with letters, digits or underscores. The
// refused rows break this at the first character, further in, or by being empty. Letters beyond
// ASCII are refused too, and a unit above 255 appears as '?' in the message.
TEST(TableCheckTest, IdentifiersThatMayStandInSql) {
  struct Case {
    std::vector<UCString> name;
    const char* shown;  // NULL: passes
  } const cases[] = {
      {uc_text("c1"), nullptr},
      {uc_text("a_1"), nullptr},
      {uc_text("Z"), nullptr},
      {uc_text("abcdefghijklmnopqr"), nullptr},  // 18 characters
      {uc_text("1a"), "1a"},
      {uc_text("_a"), "_a"},
      {uc_text("e-mail"), "e-mail"},
      {uc_text("cDark red"), "cDark red"},
      {uc_text(""), ""},
      {uc_text("x\";drop"), "x\";drop"},
      {uc_text("a.b"), "a.b"},
      {uc_text("\xe9t\xe9"), "\xe9t\xe9"},
      {uc_units({'a', 'b', 0x4E2D, 'c'}), "ab?c"},
  };
  for (const Case& c : cases) {
    // Each name is tried in both places while the other place holds a good name, so the message
    // can only be about the name under test.
    for (bool as_table : {true, false}) {
      List l;
      ddl_fixture::set_table(l, 1, "tab", {Column("first", kDdlChar, 1)});
      // As a column, the name goes to number 2 of a table with one column. The setter raises the
      // count to 2, and the check has to get past the good first column to find it.
      if (as_table)
        DDLSetName(&l.head, 1, c.name.data());
      else
        DDLSetAttributeName(&l.head, 1, 2, c.name.data());
      char message[kDdlCheckMessageSize] = "untouched";
      int result = DDLCheckIdentifiers(l.head, 1, sizeof message, message);
      const std::string what =
          ddl_fixture::uc_narrow(c.name.data()) + (as_table ? " table" : " column");
      if (c.shown == nullptr) {
        EXPECT_EQ(result, 1) << what;
        EXPECT_STREQ(message, "untouched") << what;
      } else {
        EXPECT_EQ(result, 0) << what;
        EXPECT_EQ(std::string(message), std::string("Invalid ") + (as_table ? "table" : "column") +
                                            " name `" + c.shown + "' ")
            << what;
      }
    }
  }
}

// The table name is checked before the columns: once it becomes "my table", it is reported
// although column 2 is still "e-mail".
TEST(TableCheckTest, IdentifierCheckNamesTheFirstBadOne) {
  List l;
  ddl_fixture::set_table(
      l, 1, "orders",
      {Column("ok", kDdlChar, 1), Column("e-mail", kDdlChar, 1), Column("cDark red", kDdlBoolean)});
  char message[kDdlCheckMessageSize];
  EXPECT_EQ(DDLCheckIdentifiers(l.head, 1, sizeof message, message), 0);
  EXPECT_STREQ(message, "Invalid column name `e-mail' ");
  DDLSetName(&l.head, 1, uc_text("my table").data());
  EXPECT_EQ(DDLCheckIdentifiers(l.head, 1, sizeof message, message), 0);
  EXPECT_STREQ(message, "Invalid table name `my table' ");
  // Renamed in the editor, the table passes; nothing was refused on the way.
  DDLSetName(&l.head, 1, uc_text("orders").data());
  DDLSetAttributeName(&l.head, 1, 2, uc_text("email").data());
  DDLSetAttributeName(&l.head, 1, 3, uc_text("cDarkRed").data());
  EXPECT_EQ(DDLCheckIdentifiers(l.head, 1, sizeof message, message), 1);
  // A column raised into existence by a setter has the empty name.
  DDLSetAttributeLength(&l.head, 1, 5, 3);
  // Setting the length of column 5 in a table of three also brings column 4 into being. Both have
  // empty names, and an empty name is refused.
  EXPECT_EQ(DDLCheckIdentifiers(l.head, 1, sizeof message, message), 0);
  EXPECT_STREQ(message, "Invalid column name `' ");
  EXPECT_EQ(DDLCheckIdentifiers(l.head, 2, sizeof message, message), 0);
  EXPECT_STREQ(message, "Invalid DataDef ");
  // A missing list is refused as well, just like a missing table.
  EXPECT_EQ(DDLCheckIdentifiers(nullptr, 1, sizeof message, message), 0);
}

}  // namespace
