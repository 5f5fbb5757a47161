// SQLGetInfo and SQLGetFunctions on a connection made through the scripted
// runtime: one table over every kind of answer (texts by the cut rule,
// 16- and 32-bit numbers, the handle types that store nothing, the
// unsupported ones), the answers of a connection that is not connected,
// the profile's numbers, and the function list.
#include "client/odbc/driver_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/odbc/data_source_profile.h"
#include "client/odbc/tests/driver_fixture.h"

namespace {

using driver_test::ConnectionTest;

// Each test connects, or leaves its connection unconnected on purpose, and then asks the driver
// through the API and compares return code, stored value, length and diagnostic. To reach other
// answers the tests write straight into the record behind the handle (the SQL mode, the statement
// count, the isolation) or rewrite the profile, so one connection can serve many cases.
// Diagnostics are shared state: sqlstate() goes through SQLError, which removes what it reports,
// so a second read no longer finds it and the order of the checks matters.
class DriverInformation : public ConnectionTest {};

// All rows run on one connection. The sqlstate() check in the loop also takes the row's diagnostic
// away, so a 01004 left by a cut text cannot show up as the state of the next row.
TEST_F(DriverInformation, EveryKindOfAnswerByTheCutRule) {
  // Written before the connect. The value 19 differs from the 3 that is answered when the key is
  // missing, so the SQL_POS_OPERATIONS row proves that the profile was read.
  write_profile("[lorva]\nServerDB = LORVADB\nServerNode = kernelhost\nPosOperations = 19\n");
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  // 0x12345 without its 0x10000 is 0x2345, the number in the SQL_ACTIVE_STATEMENTS row.
  dbc->activestatements = 0x12345;  // only the low 16 bits are answered
  // Gives the SQL_DEFAULT_TXN_ISOLATION row a known value to find, independent of what the connect
  // stored.
  dbc->profile_isolation = SQL_TXN_READ_COMMITTED;
  // Some answers depend on the mode: SQL_SCROLL_OPTIONS is 23 here but 1 in mode 3. In another
  // mode the table would not hold, so the test stops at once.
  ASSERT_EQ(dbc->sqlmode, 1);
  // kLengthOnly succeeds and reports 4 but leaves the buffer alone; kRefused fails and leaves the
  // length alone too.
  enum Kind { kText, kShort, kLong, kLengthOnly, kRefused };
  // The SQL_DRIVER_VER rows show the cut rule on a text of 8 characters: a buffer of 9 takes it
  // whole, 8 takes 7 characters and the NUL, 1 takes only the NUL, and 0 takes nothing. The length
  // is 8 in all four, so a caller can tell how much room was missing. A null text in a kText row
  // means that the buffer must stay as it was.
  struct Case {
    UWORD type;
    Kind kind;
    const char* text;  // kText: the answer as it arrives in the buffer
    uint32_t number;   // kShort, kLong
    SWORD buffer;      // kText: the buffer's size
    RETCODE rc;
    const char* state;  // the diagnostic left, "00000" for none
    SWORD length;       // *pcbInfoValue
  } cases[] = {
      {SQL_DATA_SOURCE_NAME, kText, "lorva", 0, 64, SQL_SUCCESS, "00000", 5},
      {SQL_DRIVER_NAME, kText, "zureziz.a", 0, 64, SQL_SUCCESS, "00000", 9},
      {SQL_DRIVER_VER, kText, "10.01.00", 0, 9, SQL_SUCCESS, "00000", 8},
      {SQL_DRIVER_VER, kText, "10.01.0", 0, 8, SQL_SUCCESS_WITH_INFO, "01004", 8},
      {SQL_DRIVER_VER, kText, "", 0, 1, SQL_SUCCESS_WITH_INFO, "01004", 8},
      {SQL_DRIVER_VER, kText, nullptr, 0, 0, SQL_SUCCESS_WITH_INFO, "01004", 8},
      {SQL_ODBC_VER, kText, "02.10", 0, 64, SQL_SUCCESS, "00000", 5},
      {SQL_DRIVER_ODBC_VER, kText, "02.10", 0, 64, SQL_SUCCESS, "00000", 5},
      {SQL_SERVER_NAME, kText, "kernelhost", 0, 64, SQL_SUCCESS, "00000", 10},
      {SQL_DATABASE_NAME, kText, "LORVADB", 0, 64, SQL_SUCCESS, "00000", 7},
      {SQL_USER_NAME, kText, "DEUSER", 0, 64, SQL_SUCCESS, "00000", 6},
      {SQL_DBMS_NAME, kText, "CORVAN D", 0, 64, SQL_SUCCESS, "00000", 8},
      {SQL_DBMS_VER, kText, "10.01.00 CORVAN 10.01", 0, 64, SQL_SUCCESS, "00000", 21},
      {SQL_SEARCH_PATTERN_ESCAPE, kText, "\\", 0, 64, SQL_SUCCESS, "00000", 1},
      {SQL_IDENTIFIER_QUOTE_CHAR, kText, "\"", 0, 64, SQL_SUCCESS, "00000", 1},
      {SQL_PROCEDURE_TERM, kText, "stored procedure", 0, 64, SQL_SUCCESS, "00000", 16},
      {SQL_SPECIAL_CHARACTERS, kText, "#@$", 0, 64, SQL_SUCCESS, "00000", 3},
      {SQL_ACCESSIBLE_TABLES, kText, "N", 0, 64, SQL_SUCCESS, "00000", 1},
      {SQL_MULT_RESULT_SETS, kText, "Y", 0, 64, SQL_SUCCESS, "00000", 1},
      {SQL_NEED_LONG_DATA_LEN, kText, "N", 0, 64, SQL_SUCCESS, "00000", 1},
      {SQL_ACTIVE_CONNECTIONS, kShort, nullptr, 8, 0, SQL_SUCCESS, "00000", 2},
      {SQL_ACTIVE_STATEMENTS, kShort, nullptr, 0x2345, 0, SQL_SUCCESS, "00000", 2},
      {SQL_TXN_CAPABLE, kShort, nullptr, 2, 0, SQL_SUCCESS, "00000", 2},
      {SQL_IDENTIFIER_CASE, kShort, nullptr, 1, 0, SQL_SUCCESS, "00000", 2},
      {SQL_MAX_QUALIFIER_NAME_LEN, kShort, nullptr, 0, 0, SQL_SUCCESS, "00000", 2},
      {SQL_CURSOR_COMMIT_BEHAVIOR, kShort, nullptr, 2, 0, SQL_SUCCESS, "00000", 2},
      {SQL_MAX_OWNER_NAME_LEN, kShort, nullptr, 18, 0, SQL_SUCCESS, "00000", 2},
      {SQL_NULL_COLLATION, kShort, nullptr, 4, 0, SQL_SUCCESS, "00000", 2},
      {SQL_QUOTED_IDENTIFIER_CASE, kShort, nullptr, 3, 0, SQL_SUCCESS, "00000", 2},
      {SQL_MAX_COLUMNS_IN_INDEX, kShort, nullptr, 16, 0, SQL_SUCCESS, "00000", 2},
      {SQL_MAX_COLUMNS_IN_SELECT, kShort, nullptr, 254, 0, SQL_SUCCESS, "00000", 2},
      {SQL_MAX_COLUMNS_IN_TABLE, kShort, nullptr, 255, 0, SQL_SUCCESS, "00000", 2},
      {SQL_DRIVER_HENV, kLong, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},  // number: the environment
      {SQL_FETCH_DIRECTION, kLong, nullptr, 191, 0, SQL_SUCCESS, "00000", 4},
      {SQL_DEFAULT_TXN_ISOLATION, kLong, nullptr, SQL_TXN_READ_COMMITTED, 0, SQL_SUCCESS, "00000",
       4},
      {SQL_SCROLL_CONCURRENCY, kLong, nullptr, 15, 0, SQL_SUCCESS, "00000", 4},
      {SQL_SCROLL_OPTIONS, kLong, nullptr, 23, 0, SQL_SUCCESS, "00000", 4},
      {SQL_CONVERT_FUNCTIONS, kLong, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_NUMERIC_FUNCTIONS, kLong, nullptr, 6684671, 0, SQL_SUCCESS, "00000", 4},
      {SQL_STRING_FUNCTIONS, kLong, nullptr, 139100, 0, SQL_SUCCESS, "00000", 4},
      {SQL_SYSTEM_FUNCTIONS, kLong, nullptr, 7, 0, SQL_SUCCESS, "00000", 4},
      {SQL_TIMEDATE_FUNCTIONS, kLong, nullptr, 106431, 0, SQL_SUCCESS, "00000", 4},
      {SQL_CONVERT_BIGINT, kLong, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_CONVERT_LONGVARBINARY, kLong, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_TXN_ISOLATION_OPTION, kLong, nullptr, 15, 0, SQL_SUCCESS, "00000", 4},
      {SQL_POS_OPERATIONS, kLong, nullptr, 19, 0, SQL_SUCCESS, "00000", 4},  // from the profile
      {SQL_POSITIONED_STATEMENTS, kLong, nullptr, 7, 0, SQL_SUCCESS, "00000", 4},
      {SQL_GETDATA_EXTENSIONS, kLong, nullptr, 11, 0, SQL_SUCCESS, "00000", 4},
      {SQL_MAX_STATEMENT_LEN, kLong, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_UNION, kLong, nullptr, 3, 0, SQL_SUCCESS, "00000", 4},
      {SQL_OWNER_USAGE, kLong, nullptr, 31, 0, SQL_SUCCESS, "00000", 4},
      {SQL_SUBQUERIES, kLong, nullptr, 23, 0, SQL_SUCCESS, "00000", 4},
      {SQL_MAX_INDEX_SIZE, kLong, nullptr, 255, 0, SQL_SUCCESS, "00000", 4},
      {SQL_DRIVER_HDBC, kLengthOnly, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_DRIVER_HSTMT, kLengthOnly, nullptr, 0, 0, SQL_SUCCESS, "00000", 4},
      {SQL_DRIVER_HLIB, kRefused, nullptr, 0, 0, SQL_ERROR, "S1C00", -7},
      {115, kRefused, nullptr, 0, 0, SQL_ERROR, "S1C00", -7},
      {65535, kRefused, nullptr, 0, 0, SQL_ERROR, "S1C00", -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " into " + std::to_string(c.buffer));
    unsigned char buffer[80];
    // The filler makes visible which bytes the call wrote. It is renewed for each row, since the
    // row before has overwritten part of it.
    std::memset(buffer, 0xA5, sizeof buffer);
    // No answer has the length -7, so finding it afterwards means that the call stored none, as
    // the refused rows expect.
    SWORD length = -7;
    // Only texts are tested for size. The other kinds get the whole buffer, and the 0 in their
    // buffer column is not used.
    const SWORD max = c.kind == kText ? c.buffer : 80;
    const RETCODE rc = SQLGetInfo(hdbc, c.type, buffer, max, &length);
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(length, c.length);
    EXPECT_EQ(sqlstate(0, hdbc, 0), c.state);
    switch (c.kind) {
      case kText:
        if (c.text == nullptr) {
          EXPECT_EQ(buffer[0], 0xA5);  // no room, nothing written
        } else {
          EXPECT_STREQ(reinterpret_cast<char*>(buffer), c.text);
          // For the cut text "10.01.0" in 8 bytes the NUL is at index 7 and index 8 must still
          // hold the filler, so this also catches a write past the size the caller gave.
          EXPECT_EQ(buffer[std::strlen(c.text) + 1], 0xA5);  // nothing behind the NUL
        }
        break;
      case kShort: {
        uint16_t n = 0;
        // Copied out, because a byte array need not be aligned for a 16-bit read. The filler in
        // byte 2 then proves that the driver stored 16 bits and not 32.
        std::memcpy(&n, buffer, sizeof n);
        EXPECT_EQ(n, c.number);
        EXPECT_EQ(buffer[2], 0xA5);
        break;
      }
      case kLong: {
        uint32_t n = 0;
        std::memcpy(&n, buffer, sizeof n);
        // The environment's handle is known only at run time, so its row carries 0 and is compared
        // with the fixture's henv instead.
        EXPECT_EQ(n, c.type == SQL_DRIVER_HENV ? static_cast<uint32_t>(henv) : c.number);
        EXPECT_EQ(buffer[4], 0xA5);
        break;
      }
      case kLengthOnly:
      case kRefused:
        EXPECT_EQ(buffer[0], 0xA5);  // the buffer untouched
        break;
    }
  }
  // Without a buffer a number still gives its length, a text nothing.
  SWORD length = -7;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_FETCH_DIRECTION, nullptr, 0, &length));
  EXPECT_EQ(length, 4);
  // The call before stored 4; the marker is put back so that an untouched length can be
  // recognised.
  length = -7;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_DRIVER_NAME, nullptr, 0, &length));
  EXPECT_EQ(length, -7);
  // Both pointers may be null at once; the call still succeeds and has nothing to store.
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_DRIVER_NAME, nullptr, 0, nullptr));
  // A negative size is refused before anything else.
  unsigned char buffer[8] = {};
  EXPECT_EQ(SQL_ERROR, SQLGetInfo(hdbc, SQL_DRIVER_NAME, buffer, -1, &length));
  EXPECT_EQ(sqlstate(0, hdbc, 0), "S1090");
  // The handle table's slots run from 101 to 1100, so a handle in it plus 1000 lies above the last
  // slot.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetInfo(hdbc + 1000, SQL_DRIVER_NAME, buffer, 8, &length));
  // A live handle of the wrong kind is refused just like one that names nothing.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetInfo(henv, SQL_DRIVER_NAME, buffer, 8, &length));
}

// The reported length is that of the whole list even when the text is cut, so a caller can ask
// again with that length plus one byte for the NUL.
TEST_F(DriverInformation, KeywordsOfEachSqlModeAreCutLikeEveryText) {
  const HDBC hdbc = connected();
  dbc_block* dbc = dbc_of(hdbc);
  char buffer[1024];
  SWORD length = 0;
  // The CORVAN list: 761 characters, of which a 100-byte buffer takes 99.
  EXPECT_EQ(std::strlen(PA11KEYWORDSCORVAN), 761u);
  // The connection is still in mode 1 here, which the loop below therefore leaves out; it has the
  // same list as mode 0.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(hdbc, SQL_KEYWORDS, buffer, 100, &length));
  EXPECT_EQ(length, 761);
  EXPECT_EQ(std::string(buffer), std::string(PA11KEYWORDSCORVAN, 99));
  EXPECT_EQ(sqlstate(0, hdbc, 0), "01004");
  struct Mode {
    int16_t sqlmode;
    const char* list;
    size_t size;
  } modes[] = {{0, PA11KEYWORDSCORVAN, 761},
               {2, PA11KEYWORDSDB2, 100},
               {3, PA11KEYWORDSANSI, 94},
               {4, PA11KEYWORDSORACLE, 175},
               {5, PA11KEYWORDSORACLE, 175}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.sqlmode);
    // The mode is looked up at the time of the call, so changing the record is enough and no new
    // connect is needed.
    dbc->sqlmode = m.sqlmode;
    // Checked before the driver is asked, so a list that was edited is reported as such and not as
    // a wrong length from SQLGetInfo.
    ASSERT_EQ(std::strlen(m.list), m.size);
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_KEYWORDS, buffer, sizeof buffer, &length));
    EXPECT_EQ(std::string(buffer), m.list);
    EXPECT_EQ(length, static_cast<SWORD>(m.size));
  }
  // The DB2 list of 100 characters and its NUL need 101 bytes.
  dbc->sqlmode = 2;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_KEYWORDS, buffer, 101, &length));
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(hdbc, SQL_KEYWORDS, buffer, 100, &length));
  // One byte less than needed costs the last character: 99 of them and the NUL fill the 100 bytes.
  EXPECT_EQ(std::string(buffer), std::string(PA11KEYWORDSDB2, 99));
  EXPECT_EQ(length, 100);
  // The ANSI mode's cursors are closed at commit and rollback; its scroll
  // options are those of the other modes than 1.
  dbc->sqlmode = 3;
  uint16_t behaviour = 9;
  // The size passed is 0 and the number arrives all the same: for numbers the driver does not look
  // at the buffer's size. The 9 put in before is no expected answer, so the 0 must come from the
  // call.
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_CURSOR_ROLLBACK_BEHAVIOR, &behaviour, 0, nullptr));
  EXPECT_EQ(behaviour, 0);
  uint32_t scroll = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_SCROLL_OPTIONS, &scroll, 0, nullptr));
  EXPECT_EQ(scroll, 1u);
}

TEST_F(DriverInformation, AConnectionNotConnectedAnswersOnlyTheOdbcVersions) {
  // Allocated only, never connected, in contrast to the other tests.
  const HDBC hdbc = alloc_connect(henv);
  char buffer[16] = {};
  SWORD length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_ODBC_VER, buffer, sizeof buffer, &length));
  EXPECT_STREQ(buffer, "02.10");
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_DRIVER_ODBC_VER, buffer, sizeof buffer, &length));
  EXPECT_STREQ(buffer, "02.10");
  // One type from each group of answers: a text, a number, a length only and an unsupported one.
  // The last would give S1C00 on a connected connection, so 08003 shows that the connection's
  // state is checked before the type.
  for (UWORD type : {SQL_DBMS_NAME, SQL_ACTIVE_CONNECTIONS, SQL_DRIVER_HDBC, SQL_DRIVER_HLIB}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(SQL_ERROR, SQLGetInfo(hdbc, type, buffer, sizeof buffer, &length));
    EXPECT_EQ(sqlstate(0, hdbc, 0), "08003");
  }
  UWORD exists = 7;
  // The same condition has another state here: SQLGetFunctions reports S1010 where SQLGetInfo
  // reports 08003. The 7 is neither of the two answers 0 and 1 and must survive the failure.
  EXPECT_EQ(SQL_ERROR, SQLGetFunctions(hdbc, SQL_API_SQLFETCH, &exists));
  EXPECT_EQ(sqlstate(0, hdbc, 0), "S1010");
  EXPECT_EQ(exists, 7);
}

TEST_F(DriverInformation, AnEarlierDiagnosticOfTheConnectionStays) {
  const HDBC hdbc = connected();
  char buffer[4];
  SWORD length = 0;
  // Four bytes cannot hold the 21 characters of the version, which leaves a 01004 on the
  // connection for the calls below to preserve.
  ASSERT_EQ(SQL_SUCCESS_WITH_INFO, SQLGetInfo(hdbc, SQL_DBMS_VER, buffer, sizeof buffer, &length));
  uint32_t n = 0;
  UWORD exists = 0;
  // Calls that succeed without a diagnostic of their own must neither clear the old one nor
  // replace it.
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_FETCH_DIRECTION, &n, 0, nullptr));
  EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, SQL_API_SQLTABLES, &exists));
  EXPECT_EQ(sqlstate(0, hdbc, 0), "01004");
  EXPECT_EQ(sqlstate(0, hdbc, 0), "00000");  // SQLError took it
}

// The sections cover different cases: "lorva" has a value without digits and lacks PosOperations,
// "other" has a number too big for 32 bits and a negative one followed by a blank, and Default
// supplies PosOperations to sections that do not have it.
TEST_F(DriverInformation, TheProfileNumbersAndTheirFallBacks) {
  write_profile(
      "[lorva]\nServerDB = LORVADB\nServerNode = kernelhost\nPositionedStatements = "
      "x\n[other]\nServerDB = OTHERDB\nPosOperations = 99999999999\n"
      "PositionedStatements = -3 \n[Default]\nPosOperations = 5\n");
  const HDBC hdbc = connected();
  uint32_t n = 0;
  // The Default section's PosOperations; a value without digits reads as 0.
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_POS_OPERATIONS, &n, 0, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_POSITIONED_STATEMENTS, &n, 0, nullptr));
  // The key is present, so its unreadable value counts as 0 and the 7 for a missing key does not
  // apply.
  EXPECT_EQ(n, 0u);
  // pa11GetFromProfile: both C types, sizes, missing keys and overflows.
  int32_t wide = 11;
  int16_t small = 11;
  // The first argument names the C type of the target and the third its size in bytes. The result
  // is 1 when a number was stored and 0 otherwise.
  EXPECT_EQ(1, pa11GetFromProfile(SQL_C_LONG, &wide, 4, "other", key_positioned_statements));
  EXPECT_EQ(wide, -3);
  EXPECT_EQ(1, pa11GetFromProfile(SQL_C_SHORT, &small, 2, "other", key_positioned_statements));
  EXPECT_EQ(small, -3);
  wide = small = 11;
  // A size smaller than the C type, 3 bytes for a long or 1 for a short, is refused, and so is a C
  // type other than these two.
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_LONG, &wide, 3, "other", key_positioned_statements));
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_SHORT, &small, 1, "other", key_positioned_statements));
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_CHAR, &wide, 4, "other", key_positioned_statements));
  // 99999999999 is above 2147483647. The section's own key decides even when it cannot be used:
  // the Default section's 5 does not step in.
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_LONG, &wide, 4, "other", key_pos_operations));
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_LONG, &wide, 4, "other", "NoSuchKey"));
  // The section does not exist at all, yet Default still answers for it.
  EXPECT_EQ(1, pa11GetFromProfile(SQL_C_LONG, &wide, 4, "nowhere", key_pos_operations));
  EXPECT_EQ(wide, 5);
  wide = 11;
  write_profile("[lorva]\nServerDB = LORVADB\nPosOperations = 40000\n");
  // 40000 is above 32767, so it fails as a short and fits as a long. The 11 checked next also
  // covers the failed short call with size 1 further up.
  EXPECT_EQ(0, pa11GetFromProfile(SQL_C_SHORT, &small, 2, "lorva", key_pos_operations));
  EXPECT_EQ(small, 11);
  EXPECT_EQ(1, pa11GetFromProfile(SQL_C_LONG, &wide, 4, "lorva", key_pos_operations));
  EXPECT_EQ(wide, 40000);
  // Without the keys: 3 and 7.
  write_profile("[lorva]\nServerDB = LORVADB\n");
  // The connection was made under the earlier profile and answered 5 then. The new answer shows
  // that these numbers are read from the file at each call and not kept from the connect.
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_POS_OPERATIONS, &n, 0, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(hdbc, SQL_POSITIONED_STATEMENTS, &n, 0, nullptr));
  EXPECT_EQ(n, 7u);
}

TEST_F(DriverInformation, TheFunctionListOffersZeroTo23And40To72) {
  const HDBC hdbc = connected();
  // One element more than the 100 the driver fills, and 7 as a filler that is neither 0 nor 1, so
  // both a skipped element and a write past the end would show.
  UWORD all[101];
  std::fill(std::begin(all), std::end(all), 7);
  ASSERT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, SQL_API_ALL_FUNCTIONS, all));
  for (int n = 0; n < 100; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(all[n], (n <= 23 || (n >= 40 && n <= 72)) ? 1 : 0);
  }
  EXPECT_EQ(all[100], 7);  // exactly 100 values
  EXPECT_EQ(all[SQL_API_SQLEXTENDEDFETCH], 1);
  EXPECT_EQ(all[SQL_API_SQLBINDPARAMETER], 1);
  EXPECT_EQ(all[30], 0);
  UWORD one = 7;
  EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, SQL_API_SQLBINDPARAMETER, &one));
  EXPECT_EQ(one, 1);
  // 24 is the first number in the gap between the two ranges: a valid question with the answer 0.
  EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, 24, &one));
  EXPECT_EQ(one, 0);
  // A null target is accepted and the call still succeeds.
  EXPECT_EQ(SQL_SUCCESS, SQLGetFunctions(hdbc, SQL_API_SQLFETCH, nullptr));
  one = 7;
  // Asked singly, a number above 72 is an error and stores nothing, although the array form above
  // fills 73 to 99 with 0.
  EXPECT_EQ(SQL_ERROR, SQLGetFunctions(hdbc, 73, &one));
  EXPECT_EQ(sqlstate(0, hdbc, 0), "S1095");
  EXPECT_EQ(one, 7);
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetFunctions(hdbc + 1000, SQL_API_SQLFETCH, &one));
}

}  // namespace
