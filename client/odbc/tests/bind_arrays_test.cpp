// Tests of SQLBindCol, SQLBindParameter and SQLSetParam: the checks and
// their precedence, the C type against SQL type matrix, what an entry
// stores, the growth of a bind array with its LONG buffers, and the
// numbers at the edge of the 16-bit capacity.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/type_maps.h"

namespace {

// Gives the tests direct sight of the bind arrays behind a statement handle. The accessors look
// the array up anew on each call, because a growth replaces it; a reference obtained before a bind
// that grows the array must not be used after it.
class Binds : public driver_test::StatementTest {
 protected:
  stmt_block* stmt() { return stmt_of(hstmt); }
  // Takes the column number as ODBC counts it, from 1. The number must lie between 1 and the
  // capacity, since 0 would lead to the entry before the array.
  attr_array& col(uint16_t n) { return attr_of(stmt()->output_attr_handle)[n - 1]; }
  attr_array& parm(uint16_t n) { return attr_of(stmt()->input_attr_handle)[n - 1]; }
  // The state a failed call left, "" when nothing is pending (SQLError
  // reads and clears it).
  std::string pending() {
    // Reading takes the diagnostic away, so a second call without a new failure returns "".
    const Error e = error(0, 0, hstmt);
    return e.rc == SQL_NO_DATA_FOUND ? "" : e.sqlstate;
  }

  char buffer[64] = {};
  SDWORD length = 0;
};

// ---- SQLBindCol ----------------------------------------------------------------------------

TEST_F(Binds, BindColChecksAllRunAndTheLastFailureNamesTheState) {
  // Three checks run in the order number, C type, length, and a later failure overwrites an
  // earlier one. With column 0, type 42 and length -1 all three fail and S1009 remains; with a
  // valid length the same call leaves S1003.
  struct Case {
    UWORD icol;
    SWORD c_type;
    SDWORD max;
    const char* state;
  };
  const std::vector<Case> cases = {
      {0, SQL_C_LONG, 4, "S1002"},
      {0, 42, 4, "S1003"},
      {0, 42, -1, "S1009"},
      {1, 42, 4, "S1003"},
      {1, SQL_C_CHAR, -1, "S1009"},
      {65531, SQL_C_CHAR, 10, "S1002"},
      {1, SQL_C_DEFAULT, 10, ""},
      {1, SQL_C_UTINYINT, 10, ""},
      {1, SQL_C_TIMESTAMP, 10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.icol);
    SCOPED_TRACE(c.c_type);
    const RETCODE rc = SQLBindCol(hstmt, c.icol, c.c_type, buffer, c.max, &length);
    // An empty state in the table stands for a bind that has to succeed.
    EXPECT_EQ(c.state[0] == '\0' ? SQL_SUCCESS : SQL_ERROR, rc);
    EXPECT_EQ(c.state, pending());
  }
  // The table includes column 65531. Had the array been enlarged before the checks, the capacity
  // would no longer be the initial five.
  EXPECT_EQ(5, stmt()->col_capacity) << "no refused bind grew the array";
}

// The successful bind of column 1 leaves the S1003 of the refused bind of column 2 in place,
// unlike SQLBindParameter, which clears first. The refused column also does not count towards the
// highest bound one.
TEST_F(Binds, BindColLeavesAPendingDiagnosticAndARefusalStoresNothing) {
  ASSERT_EQ(SQL_ERROR, SQLBindCol(hstmt, 2, 42, buffer, 10, &length));
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 1, SQL_C_CHAR, buffer, 10, &length));
  EXPECT_EQ("S1003", pending()) << "SQLBindCol does not clear the diagnostic";
  EXPECT_EQ(0, col(2).bound);
  EXPECT_EQ(0, col(2).c_type);
  EXPECT_EQ(1, stmt()->highest_bound_col);
}

// A C type of fixed size uses that size whatever length the caller gives: a double bound with 3
// still has 8 usable bytes, and a short bound with 0 has 2. Character, binary and default types
// use the length as given. The caller's own figure is kept unchanged in cbValue.
TEST_F(Binds, WhatABoundColumnStores) {
  struct Case {
    SWORD c_type;
    SDWORD max;
    SDWORD usable;
  };
  const std::vector<Case> cases = {
      {SQL_C_LONG, 100, 4},       {SQL_C_SLONG, 100, 4},      {SQL_C_CHAR, 100, 100},
      {SQL_C_BINARY, 100, 100},   {SQL_C_DEFAULT, 100, 100},  {SQL_C_SHORT, 0, 2},
      {SQL_C_TINYINT, 100, 1},    {SQL_C_BIT, 100, 1},        {SQL_C_DOUBLE, 3, 8},
      {SQL_C_FLOAT, 100, 4},      {SQL_C_DATE, 100, 6},       {SQL_C_TIMESTAMP, 100, 16},
  };
  for (const Case& c : cases) {
    // The same column is bound again in each case, so the expectations also show that a new bind
    // replaces what the previous one stored.
    ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 3, c.c_type, buffer, c.max, &length));
    const attr_array& e = col(3);
    EXPECT_EQ(1, e.bound);
    EXPECT_EQ(c.c_type, e.c_type);
    EXPECT_EQ(c.max, e.cbValue) << c.c_type;
    EXPECT_EQ(c.usable, e.cbValueMax) << c.c_type;
    EXPECT_EQ(static_cast<void*>(buffer), e.rgbValue);
    EXPECT_EQ(&length, e.pcbValue);
    EXPECT_EQ(SQL_PARAM_OUTPUT, e.fParamType);
  }
  // A null buffer unbinds the column.
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 3, SQL_C_CHAR, nullptr, 10, nullptr));
  EXPECT_EQ(0, col(3).bound);
}

// Binding column 7 enlarges the array from 5 to 12, the number asked for plus five. The entries
// move to a new block, and a LONG buffer has to move with its entry and not be freed with the old
// block.
TEST_F(Binds, GrowthFromFiveToTwelveKeepsEntriesAndLongBuffers) {
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 2, SQL_C_CHAR, buffer, 10, &length));
  // Sets up by hand what apmalong needs in order to attach a LONG buffer to this entry, as no
  // describe has filled it in.
  col(1).sql_type = SQL_LONGVARCHAR;
  col(1).esq_len = 100;
  ASSERT_EQ(1, apmalong(&col(1), 1));
  const int32_t long_buffer = col(1).longhnld;
  const int32_t old_array = stmt()->output_attr_handle;
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 7, SQL_C_LONG, buffer, 4, &length));
  EXPECT_EQ(12, stmt()->col_capacity);
  EXPECT_NE(old_array, stmt()->output_attr_handle);
  // The old handle is only meaningful for this check; code that kept it would now refer to a freed
  // block.
  EXPECT_EQ(apd_kind::empty, apdkind(old_array)) << "the old array is freed";
  EXPECT_EQ(long_buffer, col(1).longhnld);
  EXPECT_EQ(apd_kind::attached, apdkind(long_buffer));
  EXPECT_EQ(SQL_C_CHAR, col(2).c_type);
  EXPECT_EQ(0, col(12).bound) << "new entries are zero";
  EXPECT_EQ(7, stmt()->highest_bound_col);
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 3, SQL_C_LONG, buffer, 4, &length));
  EXPECT_EQ(12, stmt()->col_capacity) << "a bind within the capacity does not grow";
  // Binding a lower column later does not reduce the highest number.
  EXPECT_EQ(7, stmt()->highest_bound_col);
}

// The new array must be obtained before the old one is given up. When that fails, the handle, the
// capacity and the highest column all stay as they were, and the statement remains usable.
TEST_F(Binds, AGrowthThatCannotBeHadIsS1001AndKeepsTheArray) {
  const int32_t old_array = stmt()->output_attr_handle;
  driver_test::CountingAllocator::fail_at(1);
  EXPECT_EQ(SQL_ERROR, SQLBindCol(hstmt, 9, SQL_C_CHAR, buffer, 10, &length));
  // Switches the failure off again at once, so that reading the diagnostic and the teardown are
  // not hit by it.
  driver_test::CountingAllocator::fail_at(0);
  EXPECT_EQ("S1001", pending());
  EXPECT_EQ(old_array, stmt()->output_attr_handle);
  EXPECT_EQ(5, stmt()->col_capacity);
  EXPECT_EQ(0, stmt()->highest_bound_col);
}

// The five spare entries set the limit: 65530 + 5 = 65535 just fits 16 bits, while 65531 + 5 would
// wrap to 0. The number is therefore refused before any growth, with S1002 for a column and S1093
// for a parameter.
TEST_F(Binds, TheHighestNumbersTheSixteenBitCapacityHolds) {
  ASSERT_EQ(SQL_SUCCESS, SQLBindCol(hstmt, 65530, SQL_C_CHAR, buffer, 10, &length));
  EXPECT_EQ(65535, stmt()->col_capacity);
  EXPECT_EQ(1, col(65530).bound);
  EXPECT_EQ(SQL_ERROR, SQLBindCol(hstmt, 65531, SQL_C_CHAR, buffer, 10, &length));
  EXPECT_EQ("S1002", pending());
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 65530, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10,
                                          0, buffer, 10, &length));
  EXPECT_EQ(65535, stmt()->parm_capacity);
  EXPECT_EQ(SQL_ERROR, SQLBindParameter(hstmt, 65531, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0,
                                        buffer, 10, &length));
  EXPECT_EQ("S1093", pending());
  EXPECT_EQ(SQL_ERROR, SQLBindParameter(hstmt, 65535, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 10, 0,
                                        buffer, 10, &length));
  EXPECT_EQ(65535, stmt()->parm_capacity);
}

// ---- SQLBindParameter ---------------------------------------------------------------------

TEST_F(Binds, BindParameterChecksInTheirOrder) {
  // Here the first failing check decides, in contrast to SQLBindCol. The refused rows from the
  // second on keep several faults at once and mend the leading one each time, so each row proves
  // that its check comes before those still failing.
  struct Case {
    const char* what;
    UWORD ipar;
    SWORD direction;
    SWORD c_type;
    SWORD sql_type;
    SWORD scale;
    // Say whether the data buffer and the length word are passed or left null. Only both missing
    // is an error: a length word alone is enough for data supplied at execution.
    bool value, word;
    const char* state;
  };
  const std::vector<Case> cases = {
      {"SQL type -8, and a bad direction", 1, 3, SQL_C_CHAR, -8, 0, true, true, "S1C00"},
      {"a bad direction", 0, 3, SQL_C_LONG, SQL_DATE, -1, false, false, "S1009"},
      {"LONG into DATE", 0, SQL_PARAM_INPUT, SQL_C_LONG, SQL_DATE, -1, false, false, "07006"},
      {"an unknown C type", 0, SQL_PARAM_INPUT, 42, SQL_CHAR, -1, false, false, "S1003"},
      {"no buffer and no length word", 0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DATE, -1, false, false,
       "S1009"},
      {"parameter 0", 0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DATE, -1, true, false, "S1093"},
      {"a negative scale", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DATE, -1, true, false, "S1094"},
      {"CHAR into DATE", 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DATE, 0, true, false, ""},
      {"at execution: a length word without a buffer", 2, SQL_PARAM_INPUT, SQL_C_CHAR,
       SQL_LONGVARCHAR, 0, false, true, ""},
      {"an SQL type above the ODBC range passes", 1, SQL_PARAM_OUTPUT, SQL_C_CHAR, 77, 0, true,
       true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Plants a diagnostic before each call. A successful bind must leave none, which shows that it
    // was cleared and not merely left unset.
    apmster(0, 0, hstmt, key_S1000, nullptr);
    const RETCODE rc = SQLBindParameter(hstmt, c.ipar, c.direction, c.c_type, c.sql_type, 10,
                                        c.scale, c.value ? buffer : nullptr, 10,
                                        c.word ? &length : nullptr);
    EXPECT_EQ(c.state[0] == '\0' ? SQL_SUCCESS : SQL_ERROR, rc);
    EXPECT_EQ(c.state, pending()) << "the diagnostic is cleared first";
  }
}

TEST_F(Binds, BindParameterMatrixOfCTypesAndSqlTypes) {
  const std::vector<SWORD> sql_types = {SQL_BIT,     SQL_TINYINT, SQL_BIGINT,  SQL_LONGVARBINARY,
                                        SQL_VARBINARY, SQL_BINARY, SQL_LONGVARCHAR, SQL_CHAR,
                                        SQL_NUMERIC, SQL_DECIMAL, SQL_INTEGER, SQL_SMALLINT,
                                        SQL_FLOAT,   SQL_REAL,    SQL_DOUBLE,  SQL_DATE,
                                        SQL_TIME,    SQL_TIMESTAMP, SQL_VARCHAR};
  const std::set<SWORD> text = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR};
  const std::set<SWORD> not_for_numbers = {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY,
                                           SQL_DATE,   SQL_TIME,      SQL_TIMESTAMP};
  const std::vector<SWORD> numbers = {SQL_C_UTINYINT, SQL_C_STINYINT, SQL_C_ULONG, SQL_C_USHORT,
                                      SQL_C_SLONG,    SQL_C_SSHORT,   SQL_C_BIT,   SQL_C_TINYINT,
                                      SQL_C_LONG,     SQL_C_SHORT,    SQL_C_FLOAT, SQL_C_DOUBLE};
  // States the rule apart from the driver's own table. Numbers go into anything but binary and
  // date or time types; date and time types go into text and into related types; character, binary
  // and default go everywhere.
  const auto accepted = [&](SWORD c, SWORD s) {
    switch (c) {
      case SQL_C_DATE: return text.count(s) != 0 || s == SQL_TIMESTAMP || s == SQL_DATE;
      case SQL_C_TIME: return text.count(s) != 0 || s == SQL_TIMESTAMP || s == SQL_TIME;
      case SQL_C_TIMESTAMP:
        return text.count(s) != 0 || s == SQL_TIMESTAMP || s == SQL_DATE || s == SQL_TIME;
      case SQL_C_CHAR:
      case SQL_C_BINARY:
      case SQL_C_DEFAULT: return true;
      default: return not_for_numbers.count(s) == 0;
    }
  };
  std::vector<SWORD> c_types = numbers;
  for (SWORD c : {SQL_C_DATE, SQL_C_TIME, SQL_C_TIMESTAMP, SQL_C_CHAR, SQL_C_BINARY, SQL_C_DEFAULT})
    c_types.push_back(c);
  int refused = 0;
  for (SWORD c : c_types) {
    for (SWORD s : sql_types) {
      const RETCODE rc =
          SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, c, s, 10, 0, buffer, 10, &length);
      const bool ok = accepted(c, s);
      EXPECT_EQ(ok ? SQL_SUCCESS : SQL_ERROR, rc) << "C type " << c << ", SQL type " << s;
      // A successful call leaves nothing to read, so the state is checked for refusals only.
      if (!ok) {
        EXPECT_EQ("07006", pending()) << "C type " << c << ", SQL type " << s;
        ++refused;
      }
    }
  }
  // Twelve number types are each refused by 6 SQL types, which makes 72. Date and time accept 5 of
  // the 19 and refuse 14 each, while a timestamp accepts one more and refuses 13, which adds 41.
  // The total of 113 is counted separately so that a slip in the rule above is noticed.
  EXPECT_EQ(12 * 6 + 3 * (19 - 5) - 1, refused);
}

// Related SQL types are folded into one when stored: FLOAT to DOUBLE, NUMERIC to DECIMAL and
// VARCHAR to CHAR. A default C type into INTEGER replaces both sizes by 4, whatever the caller
// gave as precision.
TEST_F(Binds, WhatABoundParameterStores) {
  struct Case {
    const char* what;
    SWORD c_type;
    SWORD sql_type;
    UDWORD column_size;
    SDWORD max;
    SWORD stored_type;
    SDWORD stored_size;
    SDWORD stored_max;
  };
  // The column size parameter is unsigned, so the negative marker has to be cast on the way in;
  // stored as a signed number it is the marker again. Given as the buffer length instead, the
  // marker is replaced by the column size, 30 in the table.
  const UDWORD col = static_cast<UDWORD>(length_of_column);
  const std::vector<Case> cases = {
      {"text", SQL_C_CHAR, SQL_CHAR, 30, 0, SQL_CHAR, 30, 0},
      {"FLOAT kept as DOUBLE", SQL_C_DOUBLE, SQL_FLOAT, 15, 8, SQL_DOUBLE, 15, 8},
      {"NUMERIC kept as DECIMAL", SQL_C_CHAR, SQL_NUMERIC, 7, 9, SQL_DECIMAL, 7, 9},
      {"VARCHAR kept as CHAR", SQL_C_CHAR, SQL_VARCHAR, 40, 41, SQL_CHAR, 40, 41},
      {"DEFAULT into INTEGER: the long's size", SQL_C_DEFAULT, SQL_INTEGER, 10, 0, SQL_INTEGER, 4,
       4},
      {"text of the column's length", SQL_C_CHAR, SQL_CHAR, 30, length_of_column, SQL_CHAR, 30, 30},
      {"a column size of -5 for text", SQL_C_CHAR, SQL_CHAR, col, 12, SQL_CHAR, length_of_column,
       12},
      {"a bit stays a bit", SQL_C_BIT, SQL_SMALLINT, 5, 0, SQL_SMALLINT, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the bind because the entry copies the word at that moment; it also keeps the
    // pointer, which is checked separately.
    length = 17;
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, c.c_type, c.sql_type,
                                            c.column_size, 3, buffer, c.max, &length));
    const attr_array& e = parm(2);
    EXPECT_EQ(1, e.bound);
    EXPECT_EQ(c.c_type, e.c_type);
    EXPECT_EQ(c.stored_type, e.fSqlType);
    EXPECT_EQ(c.stored_size, e.cbColDef);
    EXPECT_EQ(c.stored_max, e.cbValueMax);
    EXPECT_EQ(3, e.ibScale);
    EXPECT_EQ(SQL_PARAM_INPUT, e.fParamType);
    EXPECT_EQ(17, e.cbValue) << "the length word at bind time";
    EXPECT_EQ(&length, e.pcbValue);
  }
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_CHAR, 10, 0,
                                          buffer, 10, nullptr));
  // The 17 from the last case must not survive: without a length word the stored length goes back
  // to 0.
  EXPECT_EQ(0, parm(2).cbValue) << "no length word";
  EXPECT_EQ(2, stmt()->highest_bound_parm);
}

// ---- SQLSetParam ---------------------------------------------------------------------------

TEST_F(Binds, SetParamBindsAsInputOutputWithTheLengthWordAsBufferLength) {
  // SQLSetParam has no argument for the buffer length, so the value in the length word at bind
  // time stands in for it. Negative values are markers and not lengths, and are stored as 0, as is
  // a missing word.
  struct Case {
    const char* what;
    bool word;
    SDWORD value;
    SDWORD stored_max;
  };
  const std::vector<Case> cases = {
      {"a length", true, 12, 12},
      {"SQL_NTS: never a negative buffer length", true, SQL_NTS, 0},
      {"SQL_NULL_DATA", true, SQL_NULL_DATA, 0},
      {"at execution", true, SQL_DATA_AT_EXEC, 0},
      {"no length word", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    length = c.value;
    ASSERT_EQ(SQL_SUCCESS, SQLSetParam(hstmt, 1, SQL_C_CHAR, SQL_CHAR, 20, 0, buffer,
                                       c.word ? &length : nullptr));
    const attr_array& e = parm(1);
    EXPECT_EQ(SQL_PARAM_INPUT_OUTPUT, e.fParamType);
    EXPECT_EQ(c.stored_max, e.cbValueMax);
    EXPECT_EQ(20, e.cbColDef);
  }
  EXPECT_EQ(SQL_ERROR, SQLSetParam(hstmt, 0, SQL_C_CHAR, SQL_CHAR, 20, 0, buffer, &length));
  EXPECT_EQ("S1093", pending());
  // The connection handle is valid but of the wrong kind, and is refused just like the 0 in the
  // next call.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetParam(hdbc, 1, SQL_C_CHAR, SQL_CHAR, 20, 0, buffer, &length));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLBindParameter(0, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 20, 0,
                                                 buffer, 0, &length));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLBindCol(hdbc, 1, SQL_C_CHAR, buffer, 0, &length));
}

}  // namespace
