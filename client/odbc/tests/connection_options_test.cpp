// Connection options: the table of SQLSetConnectOption and
// SQLGetConnectOption, the statement options that become the defaults of
// new statements, the checker shared with SQLSetStmtOption, and the
// options that take effect at the next CONNECT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "client/odbc/statement_options.h"
#include "client/odbc/tests/driver_fixture.h"

namespace {

using scripted_runtime::Entry;

UCHAR* text(const char* s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s)); }

class OptionsTest : public driver_test::DriverTest {
 protected:
  // Each test starts with a fresh connection handle that is allocated but not connected, so
  // options set in it are held by the driver alone until a test connects.
  void SetUp() override {
    DriverTest::SetUp();
    henv = alloc_env();
    hdbc = alloc_connect(henv);
  }
  void TearDown() override {
    tear_down(henv);
    DriverTest::TearDown();
  }
  HENV henv = 0;
  HDBC hdbc = 0;
};

// The rows run in order on one handle and build on each other. A refused value must leave the
// earlier one: SQL_ACCESS_MODE 2 gives S1009 and still reads back the 1 of the row before. A value
// that is replaced reads back as the replacement: SQL_OPT_TRACE 1 gives 01S02 and reads 0.
TEST_F(OptionsTest, SetAndGetByTheTable) {
  struct Case {
    UWORD option;
    UDWORD value;
    RETCODE rc;
    const char* sqlstate;  // "00000" none
    int32_t read_back;     // what SQLGetConnectOption gives afterwards
  } cases[] = {
      {SQL_ACCESS_MODE, 1, SQL_SUCCESS, "00000", 1},
      {SQL_ACCESS_MODE, 2, SQL_ERROR, "S1009", 1},
      {SQL_AUTOCOMMIT, 0, SQL_SUCCESS, "00000", 0},
      {SQL_AUTOCOMMIT, 2, SQL_ERROR, "S1009", 0},
      {SQL_AUTOCOMMIT, 1, SQL_SUCCESS, "00000", 1},
      {SQL_LOGIN_TIMEOUT, 77, SQL_SUCCESS, "00000", 77},
      {SQL_OPT_TRACE, 1, SQL_SUCCESS_WITH_INFO, "01S02", 0},
      {SQL_OPT_TRACE, 2, SQL_ERROR, "S1009", 0},
      {SQL_OPT_TRACE, 0, SQL_SUCCESS, "00000", 0},
      {SQL_TRANSLATE_OPTION, 0xFFFFFFFFu, SQL_SUCCESS, "00000", -1},
      {SQL_TXN_ISOLATION, 4, SQL_SUCCESS, "00000", 4},
      {SQL_TXN_ISOLATION, 8, SQL_SUCCESS, "00000", 8},
      {SQL_ODBC_CURSORS, 1, SQL_SUCCESS, "00000", 1},
      {SQL_ODBC_CURSORS, 3, SQL_ERROR, "S1009", 1},
      {SQL_QUIET_MODE, 12345, SQL_SUCCESS, "00000", 12345},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.rc, SQLSetConnectOption(hdbc, c.option, c.value)) << c.option << "=" << c.value;
    // Reading the state also takes it off the handle. Successful calls do not clear an older
    // diagnostic, so without this read the S1009 of one row would show up in the next row that
    // expects "00000".
    EXPECT_EQ(c.sqlstate, sqlstate(0, hdbc, 0)) << c.option << "=" << c.value;
    // No row expects -77777, so an output that is never written fails the comparison below.
    int32_t v = -77777;
    EXPECT_EQ(SQL_SUCCESS, SQLGetConnectOption(hdbc, c.option, &v)) << c.option;
    EXPECT_EQ(c.read_back, v) << c.option;
  }
  EXPECT_EQ(0, dbc_of(hdbc)->trace_option);
  EXPECT_EQ(1, dbc_of(hdbc)->saved_autocommit);
}

// Setting and getting are judged apart, so each row has a state for both. SQL_QUERY_TIMEOUT, for
// one, can be set here as a default for statements but is refused with S1092 when read through the
// connection.
TEST_F(OptionsTest, OptionsTheDriverDoesNotOffer) {
  struct Case {
    UWORD option;
    const char* set_state;
    const char* get_state;  // "00000" answered
  } cases[] = {
      {SQL_OPT_TRACEFILE, "S1C00", "00000"},      {SQL_TRANSLATE_DLL, "IM009", "00000"},
      {SQL_CURRENT_QUALIFIER, "S1C00", "S1C00"}, {SQL_PACKET_SIZE, "S1092", "S1C00"},
      {1000, "S1C00", "S1C00"},               {8280, "S1C00", "S1092"},
      {SQL_QUERY_TIMEOUT, "00000", "S1092"},       {4711, "S1092", "S1092"},
  };
  for (const Case& c : cases) {
    // For options that take a string the value is an address, and 5 is no valid one:
    // SQL_OPT_TRACEFILE and SQL_TRANSLATE_DLL must be refused without following it.
    const RETCODE rc = SQLSetConnectOption(hdbc, c.option, 5);
    EXPECT_EQ(std::string(c.set_state) == "00000" ? SQL_SUCCESS : SQL_ERROR, rc) << c.option;
    EXPECT_EQ(c.set_state, sqlstate(0, hdbc, 0)) << c.option;
    unsigned char out[8];
    // The fill makes the extent of a write visible: an answered string option puts a NUL in the
    // first byte and leaves the second at 0xAA.
    std::memset(out, 0xAA, sizeof out);
    const RETCODE got = SQLGetConnectOption(hdbc, c.option, out);
    EXPECT_EQ(std::string(c.get_state) == "00000" ? SQL_SUCCESS : SQL_ERROR, got) << c.option;
    EXPECT_EQ(c.get_state, sqlstate(0, hdbc, 0)) << c.option;
    if (got == SQL_SUCCESS) {
      EXPECT_EQ(0, out[0]) << "an empty string";
      EXPECT_EQ(0xAA, out[1]) << "one NUL byte only";
    }
  }
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLSetConnectOption(henv, SQL_AUTOCOMMIT, 0));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLGetConnectOption(henv, SQL_AUTOCOMMIT, nullptr));
}

// The first call leaves S1009 and the two successes after it do not remove it. The null output
// address counts as success, not as an error that would add a state of its own.
TEST_F(OptionsTest, AnEarlierDiagnosticStaysAndANullAddressGetsNothing) {
  EXPECT_EQ(SQL_ERROR, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, 9));
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, 0));
  EXPECT_EQ(SQL_SUCCESS, SQLGetConnectOption(hdbc, SQL_AUTOCOMMIT, nullptr));
  EXPECT_EQ("S1009", sqlstate(0, hdbc, 0));
}

// Only two bytes of the caller's buffer change, so a caller passing a 32-bit variable keeps
// whatever its other half held. The values 0 and 6 lie just outside the accepted modes, and
// refusing them leaves the stored 5 alone.
TEST_F(OptionsTest, TheSqlModeIsWrittenInSixteenBits) {
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_SQLMODE, SQL_SQLMODE_ZEPHY));
  unsigned char out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(SQL_SUCCESS, SQLGetConnectOption(hdbc, SQL_SQLMODE, out));
  int16_t mode = 0;
  std::memcpy(&mode, out, sizeof mode);
  EXPECT_EQ(5, mode);
  EXPECT_EQ(0xAA, out[2]);
  EXPECT_EQ(SQL_ERROR, SQLSetConnectOption(hdbc, SQL_SQLMODE, 0));
  EXPECT_EQ(SQL_ERROR, SQLSetConnectOption(hdbc, SQL_SQLMODE, 6));
  EXPECT_EQ("S1009", sqlstate(0, hdbc, 0));
  EXPECT_EQ(5, dbc_of(hdbc)->sqlmode);
}

// Values set on the connection land in the stmt_options of its block, and a statement allocated
// later starts with them. The refused rowset size 0 must not disturb the 10 set before it, which
// the new statement shows.
TEST_F(OptionsTest, StatementOptionsBecomeTheDefaultsOfNewStatements) {
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_QUERY_TIMEOUT, 30));
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_CONCURRENCY, SQL_CONCUR_LOCK));
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_ROWSET_SIZE, 10));
  EXPECT_EQ(SQL_ERROR, SQLSetConnectOption(hdbc, SQL_ROWSET_SIZE, 0));
  EXPECT_EQ("S1009", sqlstate(0, hdbc, 0));
  // Before any connect the SQL mode is not CORVAN: a cursor type other
  // than forward-only is taken as forward-only.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLSetConnectOption(hdbc, SQL_CURSOR_TYPE, 1));
  EXPECT_EQ("01S02", sqlstate(0, hdbc, 0));
  dbc_block* dbc = dbc_of(hdbc);
  EXPECT_EQ(0, dbc->stmt_options[opt_cursor_type]);
  // The mode is put straight into the block, without a connect, to show that it alone decides: the
  // same cursor type 1 that was just turned into 0 is now kept.
  dbc->sqlmode = SQL_SQLMODE_CORVAN;
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_CURSOR_TYPE, 1));

  // ODBC allocates statements only on an open connection, so the block is marked connected by
  // hand; no engine session stands behind it.
  dbc->state = dbc_connected;
  dbc->dbno = 1;
  const HSTMT hstmt = alloc_stmt(hdbc);
  const stmt_block* stmt = stmt_of(hstmt);
  EXPECT_EQ(30, stmt->options[opt_query_timeout]);
  EXPECT_EQ(SQL_CONCUR_LOCK, stmt->options[opt_concurrency]);
  EXPECT_EQ(10, stmt->options[opt_rowset_size]);
  EXPECT_EQ(1, stmt->options[opt_cursor_type]);
  // Nothing above sets this option, so the 1 is the default that the connection itself starts
  // with.
  EXPECT_EQ(1, stmt->options[opt_retrieve_data]);
  int32_t v = 0;
  EXPECT_EQ(SQL_ERROR, SQLGetConnectOption(hdbc, SQL_QUERY_TIMEOUT, &v));
  EXPECT_EQ("S1092", sqlstate(0, hdbc, 0));
}

// This calls the checker directly with an options array, a statement state and a connection block,
// so states and modes can be tried without any statement. The key returned and the word stored are
// independent: SQL_SIMULATE_CURSOR 0 is accepted with key_00000 yet stores nothing, while cursor
// type 2 under the ANSI mode returns key_01S02 and stores 0.
TEST(StatementOptionCheck, EveryOptionWithItsRangeAndItsStates) {
  dbc_block corvan{};
  corvan.sqlmode = SQL_SQLMODE_CORVAN;
  dbc_block ansi{};
  ansi.sqlmode = SQL_SQLMODE_ANSI;
  struct Case {
    UWORD option;
    UDWORD value;
    // The state matters for some options only: cursor type 1 is accepted in state 1, gives S1011
    // in state 3 and 24000 in state 4, whereas a rowset size of 5 is still accepted in state 4.
    int16_t state;
    const dbc_block* dbc;
    uint16_t key;
    int word;         // -1: nothing stored
    int32_t stored;
  } cases[] = {
      {SQL_QUERY_TIMEOUT, 7, 1, &corvan, key_00000, opt_query_timeout, 7},
      {SQL_MAX_ROWS, 100, 3, &corvan, key_00000, opt_max_rows, 100},
      {SQL_MAX_LENGTH, 4096, 4, &corvan, key_00000, opt_max_length, 4096},
      {SQL_BIND_TYPE, 24, 1, &corvan, key_00000, opt_bind_type, 24},
      {SQL_KEYSET_SIZE, 9, 1, &corvan, key_00000, opt_keyset_size, 9},
      {SQL_NOSCAN, 1, 1, &corvan, key_00000, opt_noscan, 1},
      {SQL_NOSCAN, 2, 1, &corvan, key_S1009, -1, 0},
      {SQL_ASYNC_ENABLE, 0, 1, &corvan, key_S1C00, -1, 0},
      {SQL_ASYNC_ENABLE, 1, 1, &corvan, key_S1C00, -1, 0},
      {SQL_CURSOR_TYPE, 1, 1, &corvan, key_00000, opt_cursor_type, 1},
      {SQL_CURSOR_TYPE, 3, 2, &corvan, key_00000, opt_cursor_type, 3},
      {SQL_CURSOR_TYPE, 4, 1, &corvan, key_S1C00, -1, 0},
      {SQL_CURSOR_TYPE, 2, 1, &ansi, key_01S02, opt_cursor_type, 0},
      {SQL_CURSOR_TYPE, 0, 1, &ansi, key_00000, opt_cursor_type, 0},
      {SQL_CURSOR_TYPE, 1, 3, &corvan, key_S1011, -1, 0},
      {SQL_CURSOR_TYPE, 1, 4, &corvan, key_24000, -1, 0},
      {SQL_CONCURRENCY, 2, 1, &corvan, key_00000, opt_concurrency, 2},
      {SQL_CONCURRENCY, 5, 1, &corvan, key_S1C00, -1, 0},
      {SQL_CONCURRENCY, 0, 1, &corvan, key_S1C00, -1, 0},
      {SQL_CONCURRENCY, 2, 3, &corvan, key_S1011, -1, 0},
      {SQL_ROWSET_SIZE, 5, 4, &corvan, key_00000, opt_rowset_size, 5},
      {SQL_ROWSET_SIZE, 0, 1, &corvan, key_S1009, -1, 0},
      {SQL_SIMULATE_CURSOR, 0, 1, &corvan, key_00000, -1, 0},
      {SQL_SIMULATE_CURSOR, 2, 1, &corvan, key_01S02, -1, 0},
      {SQL_SIMULATE_CURSOR, 3, 1, &corvan, key_S1C00, -1, 0},
      {SQL_SIMULATE_CURSOR, 0, 4, &corvan, key_24000, -1, 0},
      {SQL_RETRIEVE_DATA, 0, 3, &corvan, key_00000, opt_retrieve_data, 0},
      {SQL_RETRIEVE_DATA, 2, 1, &corvan, key_S1C00, -1, 0},
      {SQL_USE_BOOKMARKS, 1, 2, &corvan, key_00000, opt_use_bookmarks, 1},
      {SQL_USE_BOOKMARKS, 2, 1, &corvan, key_S1C00, -1, 0},
      {SQL_USE_BOOKMARKS, 1, 3, &corvan, key_S1011, -1, 0},
      {SQL_PREPARE_UNANALYSED, 1, 3, &corvan, key_00000, opt_prepare_unanalysed, 1},
      {SQL_PREPARE_UNANALYSED, 2, 1, &corvan, key_S1009, -1, 0},
      {SQL_GET_BOOKMARK, 0, 1, &corvan, key_S1092, -1, 0},
      {SQL_AUTOCOMMIT, 0, 1, &corvan, key_S1092, -1, 0},
  };
  for (const Case& c : cases) {
    int32_t options[stmt_option_count];
    for (int32_t& o : options) o = -99;
    EXPECT_EQ(c.key, pa11setstmtopt(c.option, c.value, options, c.state, c.dbc))
        << c.option << "=" << c.value << " in state " << c.state;
    // All words are compared, not just the expected one, so a store into a neighbouring word or a
    // store made despite a refusal is caught by the missing -99.
    for (int w = 0; w < stmt_option_count; ++w) {
      EXPECT_EQ(w == c.word ? c.stored : -99, options[w])
          << c.option << "=" << c.value << " word " << w;
    }
  }
}

TEST(StatementOptionCheck, AsynchronousExecutionWhereTheBlockModeOffersIt) {
  int32_t options[stmt_option_count] = {};
  // The block mode is a global that outlives the test. It is set to 1 at the end because 2 would
  // keep SQL_ASYNC_ENABLE accepted, where the table test expects S1C00. Keep the checks between as
  // EXPECT: a failing ASSERT would return before the reset.
  pa07blockmodus = 2;
  EXPECT_EQ(key_00000, pa11setstmtopt(SQL_ASYNC_ENABLE, 1, options, 1, nullptr));
  EXPECT_EQ(1, options[opt_async_enable]);
  EXPECT_EQ(key_S1009, pa11setstmtopt(SQL_ASYNC_ENABLE, 2, options, 1, nullptr));
  pa07blockmodus = 1;
}

// Options that take effect at the next CONNECT, on the scripted runtime.
class NextConnectTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    // The directory must exist before the profile can be written into it, and the profile before
    // the first SQLConnect. It names an isolation level but no AutoCommit, and the tests below
    // rely on both.
    mkdir(environment.dir().file("config").c_str(), 0700);
    environment.dir().write("config/odbc.ini",
                            "[lorva]\nServerDB = LORVADB\nIsolationLevel = Repeatable\n");
  }
  void TearDown() override {
    // A test may end while still connected, and the connection has to be closed before the base
    // fixture frees its handles. After connect_text there is nothing left to close.
    if (dbc_of(hdbc)->state == dbc_connected) {
      EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
    }
    OptionsTest::TearDown();
  }
  // Connects, takes the text of the latest CONNECT the scripted runtime received, and disconnects
  // so that a test can change options and call it again. The latest is needed because earlier
  // connects stay in the list. The checks are EXPECT since a gtest ASSERT cannot return from a
  // function with a result.
  std::string connect_text() {
    EXPECT_EQ(SQL_SUCCESS, SQLConnect(hdbc, text("lorva"), SQL_NTS, text("u"), SQL_NTS,
                                      text("p"), SQL_NTS));
    const auto c = scripted_runtime::calls_of(Entry::connect);
    const std::string t = c.empty() ? "" : c.back().text;
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc));
    return t;
  }
};

TEST_F(NextConnectTest, IsolationAndModeOfTheOptionsGoBeforeTheProfiles) {
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 2", connect_text());
  // A refused level puts the profile's back.
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, SQL_TXN_SERIALIZABLE));
  // Isolation values are single bits and 3 combines two, so it names no level. Unlike the refusals
  // in the table test, this one also drops the serializable level set before: the next CONNECT has
  // the 2 of the profile's Repeatable.
  EXPECT_EQ(SQL_ERROR, SQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, 3));
  EXPECT_EQ("S1C00", sqlstate(0, hdbc, 0));
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 2", connect_text());
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED));
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_SQLMODE, SQL_SQLMODE_ZEPHY));
  EXPECT_EQ("CONNECT ? IDENTIFIED BY ? SQLMODE ZEPHY ISOLATION LEVEL 0", connect_text());
}

// Autocommit turned off before SQLConnect does not survive it; an application has to turn it off
// after connecting. The connection stays open here and TearDown closes it.
TEST_F(NextConnectTest, AutocommitIsSetAgainByEveryConnect) {
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
  ASSERT_EQ(SQL_SUCCESS, SQLConnect(hdbc, text("lorva"), SQL_NTS, text("u"), SQL_NTS, text("p"),
                                    SQL_NTS));
  int32_t v = -1;
  EXPECT_EQ(SQL_SUCCESS, SQLGetConnectOption(hdbc, SQL_AUTOCOMMIT, &v));
  EXPECT_EQ(1, v) << "the profile's AutoCommit, on when missing";
}

}  // namespace
