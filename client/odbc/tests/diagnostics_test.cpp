// Tests of the diagnostics: the SQLSTATE message table and the native-code
// table row by row, the four passes of the native-code look-up, the
// driver-made errors, the conversion results, the reconnect check of the
// running function, the choice of the handle, and SQLError's texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/odbc/tests/driver_fixture.h"

namespace {


// ---- The tables --------------------------------------------------------------------------------

TEST(SqlstateTable, EveryRowAsTheDriverHasAlwaysShownIt) {
  // The array is sized by sqlstate_row_count, so a row too many here does not compile, and a row
  // too few leaves null pointers that the loop below would read. The place of a row is its key:
  // 00000 is key 0 and 01S05, the last, is key 84. The texts are compared character for character,
  // the leading blanks of the last rows included.
  const char* const rows[sqlstate_row_count][2] = {
      {"00000", "Success"},
      {"01002", "Disconnect error"},
      {"01004", "Data truncated"},
      {"01006", "Privilege not revoked"},
      {"01S00", "Invalid connection string attribute"},
      {"07001", "Wrong number of parameters"},
      {"07006", "Restricted data type attributes violation"},
      {"08001", "Unable to connect to data source"},
      {"08002", "Connection in use"},
      {"08003", "Connection not open"},
      {"08004", "Data source rejected establishment of connection"},
      {"08007", "Connection failure during transaction"},
      {"08S01", "Communication link failure"},
      {"21S01", "Insert value list does not match column list"},
      {"21S02", "Degree of derived table does not match column list"},
      {"22001", "String data right truncation"},
      {"22003", "Numeric value out of range"},
      {"22005", "Error in assignment"},
      {"22008", "Datetime field overflow"},
      {"22012", "Division by zero"},
      {"22026", "String data, length mismatch"},
      {"23000", "Integrity constraint violation"},
      {"24000", "Invalid cursor state"},
      {"25000", "Invalid transaction state"},
      {"28000", "Invalid authorization specification"},
      {"34000", "Invalid cursor name"},
      {"37000", "Syntax error or access violation"},
      {"3C000", "Duplicate cursor name"},
      {"40001", "Serialization failure"},
      {"42000", "Syntax error or access violation"},
      {"70100", "Operation aborted"},
      {"IM001", "Driver does not support this function"},
      {"IM002", "Data source name not found and no default driver specified"},
      {"IM003", "Driver specified by data source name could not be loaded"},
      {"IM004", "Driver's SQLAllocEnv failed"},
      {"IM005", "Driver's SQLAllocConnect failed"},
      {"IM006", "Drivers SQLSetConnectOption failed"},
      {"IM007", "No data source specified; dialog prohibited"},
      {"IM008", "Dialog failed"},
      {"IM009", "Unable to load translation DLL"},
      {"S0001", "Base table or view already exists"},
      {"S0002", "Base table not found"},
      {"S0011", "Index already exists"},
      {"S0012", "Index not found"},
      {"S0021", "Column already exists"},
      {"S0022", "Column not found"},
      {"S1000", "General error"},
      {"S1001", "Memory allocation failure"},
      {"S1002", "Invalid column number"},
      {"S1003", "Program type out of range"},
      {"S1004", "SQL data type out of range"},
      {"S1008", "Operation canceled"},
      {"S1009", "Invalid argument value"},
      {"S1010", "Function sequence error"},
      {"S1012", "Invalid transaction operation code speficied"},
      {"S1015", "No cursor name available"},
      {"S1090", "Invalid string or buffer length"},
      {"S1091", "Descriptor type out of range"},
      {"S1092", "Option type out of range"},
      {"S1093", "Invalid parameter number"},
      {"S1094", "Invalid scale value"},
      {"S1095", "Function type out of range"},
      {"S1096", "Information type out of range"},
      {"S1097", "Column type out of range"},
      {"S1098", "Scope type out of range"},
      {"S1099", "Nullable type out of range"},
      {"S1100", "Uniqueness option out of range"},
      {"S1101", "Accurancy option out of range"},
      {"S1102", "Table type out of range"},
      {"S1103", "Direction option out of range"},
      {"S1106", "Fetch type out of range"},
      {"S1107", "Row value out of range"},
      {"S1108", "Concurrency option out of range"},
      {"S1109", "Invalid cursor position; no keyset defined"},
      {"S1110", "Invalid driver completion"},
      {"S1C00", "Driver not capable"},
      {"S1DE0", "No data at execution value pending"},
      {"S1T00", "Timeout expired"},
      {"01S02", "Option value changed"},
      {"S1011", "Operation is invalid at this time"},
      {"01000", "General warning"},
      {"01S01", "Error in row"},
      {"01S03", " No rows updated or deleted"},
      {"01S04", " More than one row updated or deleted"},
      {"01S05", " Cancel treated as FreeStmt/Close"},
  };
  // Each row is checked twice, once in text_tab itself and once through apdmsg, so the table and
  // the way callers read it are held to the same texts.
  for (int k = 0; k < sqlstate_row_count; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(k, text_tab[k].key);
    // The SQLSTATE is taken as exactly five characters, so the comparison does not depend on a NUL
    // behind it in the table.
    EXPECT_EQ(rows[k][0], std::string(text_tab[k].sqlstate, 5));
    EXPECT_STREQ(rows[k][1], text_tab[k].message);
    // Five characters and a NUL; the x's would show up in the comparison if apdmsg left the state
    // unwritten.
    char state[6] = "xxxxx";
    char message[91];
    // A miss ends the test here, because message has no initial value and would not be fit to
    // compare.
    ASSERT_EQ(1, apdmsg(static_cast<uint16_t>(k), state, message, sizeof message));
    EXPECT_STREQ(rows[k][0], state);
    EXPECT_STREQ(rows[k][1], message);
  }
  // The named keys are the rows of their SQLSTATEs.
  EXPECT_EQ("S1T00", std::string(text_tab[key_S1T00].sqlstate, 5));
  // The row added last, at key 84. A named key that slips by one row would report a wrong SQLSTATE
  // without any other sign.
  EXPECT_EQ("01S05", std::string(text_tab[key_01S05].sqlstate, 5));
  EXPECT_EQ("S1C00", std::string(text_tab[key_S1C00].sqlstate, 5));
}

// The result of apdmsg tells whether the key has a row. Callers must look at it, since on 0 both
// outputs keep what they held before.
TEST(SqlstateTable, AKeyOutsideTheTableFindsNothingAndAShortBufferGetsNoNul) {
  char state[6] = "keep";
  char message[8] = "keep";
  // The keys run from 0 to 84, so 85 is the first one past the end.
  EXPECT_EQ(0, apdmsg(85, state, message, sizeof message));
  EXPECT_STREQ("keep", state);
  EXPECT_STREQ("keep", message);
  // One byte more than apdmsg is told of; the ninth stands guard against a write past the given
  // size.
  char cut[9];
  std::memset(cut, '#', sizeof cut);
  // "Invalid argument value" cut to eight characters is "Invalid " with its blank. All eight bytes
  // go to text and none to a NUL, so a caller with a short buffer has to end the string itself.
  EXPECT_EQ(1, apdmsg(key_S1009, state, cut, 8));
  EXPECT_EQ("Invalid #", std::string(cut, 9));
}

// Turns a key into its SQLSTATE for comparing. A negative key means that there is no row; it
// becomes "none", which no expected row equals, instead of indexing before the table.
std::string state_of(int16_t key) {
  return key < 0 ? "none" : std::string(text_tab[key].sqlstate, 5);
}

// Rows are compared by position, so a row inserted in the driver's table has to be inserted at the
// same place here.
TEST(ConvertTable, EveryRowByFunction) {
  struct Row {
    int16_t function;
    int32_t code;
    const char* sqlstate;
  };
  // Short names for the two wildcards, to keep the table below readable.
  constexpr int16_t A = any_function;
  constexpr int32_t X = any_code;
  // The functions are ODBC's own numbers, such as 7 for SQLConnect and 53 for SQLStatistics. The
  // row for any function and any code stands first, so a single scan from the top that honoured
  // the wildcards would stop there for every error. The choice has to come from the order of the
  // passes, not from the order of the rows.
  const Row rows[] = {
      {A, X, "S1000"},     {A, -4004, "S1000"}, {A, -942, "S1000"},  {A, -807, "08S01"},
      {A, -102, "S1008"},  {A, 700, "S1T00"},   {A, 500, "S1T00"},   {A, 70, "S1T00"},
      {A, -3008, "37000"}, {A, -4023, "37000"}, {A, -7006, "37000"}, {A, -3005, "37000"},
      {A, -2000, "37000"}, {A, -3014, "37000"}, {A, -3010, "22005"}, {A, -8004, "22005"},
      {A, -3019, "22003"}, {A, -751, "22003"},  {A, -811, "22003"},  {A, -5001, "42000"},
      {A, -4005, "S0022"}, {A, -743, "01004"},  {A, 4011, "S0012"},  {A, -6000, "S0001"},
      {A, -6006, "S0001"}, {A, -955, "S0001"},  {A, -6008, "S0011"}, {A, 350, "23000"},
      {A, -350, "23000"},  {A, 250, "23000"},   {A, -250, "23000"},
      {7, X, "08001"},     {7, -807, "08001"},  {7, -9254, "08S01"}, {7, -8002, "08002"},
      {7, -4008, "28000"}, {7, -4002, "28000"},
      {11, -50, "S1T00"},  {11, -51, "S1T00"},  {11, -913, "S1T00"}, {11, -802, "22005"},
      {11, -1200, "21S01"}, {11, -3048, "22008"}, {11, -3049, "22008"}, {11, -3050, "22008"},
      {11, -4004, "S0002"}, {11, -942, "S0002"}, {11, -7055, "S0011"}, {11, -8006, "23000"},
      {12, -8006, "23000"}, {12, 350, "23000"},  {12, -6301, "S0002"}, {12, -4004, "S0002"},
      {12, -942, "S0002"},  {12, -3048, "22008"}, {12, -3049, "22008"}, {12, -3050, "22008"},
      {12, -802, "22005"},
      {13, -1111, "S1000"}, {13, -3005, "24000"}, {13, 700, "S1T00"}, {13, 70, "S1T00"},
      {19, -7055, "S0011"}, {19, -4004, "S0002"}, {19, -942, "S0002"}, {19, -1200, "21S02"},
      {19, -1111, "S1000"}, {19, -802, "22005"},
      {40, -50, "S1T00"},  {40, -51, "S1T00"},  {40, -913, "S1T00"}, {40, -3009, "S1C00"},
      {53, X, "S1C00"},
      {43, -802, "22005"}, {49, -802, "22005"}, {68, -802, "22005"},
      {8, -1111, "S1000"},  {9, -1111, "S1000"},  {10, -1111, "S1000"}, {14, -1111, "S1000"},
      {15, -1111, "S1000"}, {16, -1111, "S1000"}, {17, -1111, "S1000"}, {18, -1111, "S1000"},
      {20, -1111, "S1000"}, {21, -1111, "S1000"}, {22, -1111, "S1000"}, {23, -1111, "S1000"},
  };
  // One less than convert_row_count because the driver's table closes with an end row that is not
  // listed here. Adding a row on one side only stops the build.
  static_assert(sizeof rows / sizeof rows[0] == convert_row_count - 1);
  for (int i = 0; i < convert_row_count - 1; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].function, convert_table[i].function);
    EXPECT_EQ(rows[i].code, convert_table[i].code);
    // The key is compared by way of its SQLSTATE, so this table stays readable and does not change
    // when keys are renumbered.
    EXPECT_EQ(rows[i].sqlstate, state_of(convert_table[i].key));
  }
  // The end row is known by its key of -1, a value no real row can have because keys index
  // text_tab.
  EXPECT_EQ(-1, convert_table[convert_row_count - 1].key);
}

// ---- Look-ups on an engine block -------------------------------------------------------------

class Diagnostics : public driver_test::StatementTest {
 protected:
  void SetUp() override {
    // The base class goes first, since henv, which the next line looks up, belongs to it.
    StatementTest::SetUp();
    esq = &env_of(henv)->esq;
  }
  // The runtime's outcome of a call: code and message in the sqlca,
  // copied into the engine block.
  void runtime_said(int32_t code, const std::string& message) {
    sqlcatype& ca = esq->sqlca;
    ca.sqlcode = code;
    // The message field is filled with blanks and has no NUL; its length stands in sqlerrml alone.
    // The message must not be longer than the field, as the copy below does not cut it.
    std::memset(ca.sqlerrmc, ' ', sizeof ca.sqlerrmc);
    std::memcpy(ca.sqlerrmc, message.data(), message.size());
    ca.sqlerrml = static_cast<int16_t>(message.size());
    // Carries the code and text over to the block, where apmercv and apmster read them. The
    // function code is not part of this, so a test that needs a certain function sets it
    // separately.
    aperetg(esq);
  }
  // Points into the environment's record and is not owned here. All handles under this environment
  // share the block, so a code or function set by one step is still there for the next.
  api_esq_block* esq = nullptr;
};

TEST_F(Diagnostics, TheNativeCodeLookUpTakesTheFirstOfFourPasses) {
  // The passes go from function and code, to function with any code, to any function with the
  // code, to any function and any code. For SQLStatistics and -4004 there is no exact row, so the
  // second pass takes S1C00 before the third could find S1000.
  const struct {
    uint16_t function;
    int32_t code;
    const char* sqlstate;
    const char* why;
  } rows[] = {
      {SQL_API_SQLCONNECT, -807, "08001", "function and code, before any function's -807"},
      {SQL_API_SQLCONNECT, -1, "08001", "function with any code"},
      {SQL_API_SQLCONNECT, 700, "08001", "function with any code beats any function's 700"},
      {SQL_API_SQLEXECDIRECT, -807, "08S01", "any function with the code"},
      {SQL_API_SQLEXECDIRECT, -1, "S1000", "any function, any code"},
      {SQL_API_SQLPREPARE, -4004, "S0002", "function and code"},
      {SQL_API_SQLEXECUTE, -4004, "S0002", "function and code"},
      {SQL_API_SQLEXECDIRECT, -4004, "S0002", "function and code"},
      {SQL_API_SQLFETCH, -4004, "S1000", "any function with the code"},
      {SQL_API_SQLSTATISTICS, -4004, "S1C00", "the function's any code beats any function's"},
      {SQL_API_SQLSTATISTICS, 0, "S1C00", "any failure of SQLStatistics"},
      {SQL_API_SQLFETCH, -3005, "24000", "the function's own row"},
      {SQL_API_SQLPREPARE, -3005, "37000", "any function's row"},
      {SQL_API_SQLFREESTMT, -1111, "S1000", "the function's own row"},
      {SQL_API_SQLGETDATA, -802, "22005", "the function's own row"},
      {SQL_API_SQLTABLES, 9999, "S1000", "a code of 9999 is found by the any-code rows"},
  };
  for (const auto& r : rows) {
    // Function and code are all the look-up needs, so they are set directly, without going through
    // the sqlca.
    esq->function_code = r.function;
    esq->esq_sql_code = r.code;
    EXPECT_EQ(r.sqlstate, state_of(apmercv(esq))) << r.why << " (" << r.function << ", "
                                                  << r.code << ")";
  }
}

TEST_F(Diagnostics, DriverMadeErrorsAreWrittenAsTheRuntimeWouldAndCopiedIntoTheBlock) {
  // A code that the driver has no text for is recorded as -899 with result 100 instead of 1, so
  // the caller can tell it from a known error. Its text ends at the open parenthesis, 15
  // characters in all.
  const struct {
    int16_t code;
    int32_t sqlcode;
    const char* message;
    int16_t result;
  } rows[] = {
      {-22000, -22000, "Too many open database sessions", 1},
      {-22001, -22001, "Missing systemtable (unsuccesfull installation).", 1},
      {-22002, -22002, "Null values not allowed on more than one long column", 1},
      {-22003, -22003, "Wrong kernel version.", 1},
      {-3008, -3008, "INVALID KEYWORD OR MISSING DELIMITER", 1},
      {-1, -899, "ERROR UNKNOWN (", 100},
      {1234, -899, "ERROR UNKNOWN (", 100},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    // A value planted to be found again in number_rows_modified, which shows that apmmker leaves
    // this field alone and that the whole outcome is copied, not just code and text.
    esq->sqlca.sqlerrd[2] = 6;
    EXPECT_EQ(r.result, apmmker(r.code, esq));
    EXPECT_EQ(r.sqlcode, esq->sqlca.sqlcode);
    EXPECT_EQ(static_cast<int16_t>(std::strlen(r.message)), esq->sqlca.sqlerrml);
    // Compared by length because the sqlca text has no NUL to rely on; the copy in the block has
    // one and is compared as a string further down.
    EXPECT_EQ(0, std::memcmp(r.message, esq->sqlca.sqlerrmc, std::strlen(r.message)));
    EXPECT_EQ(r.sqlcode, esq->esq_sql_code);
    EXPECT_STREQ(r.message, esq->sql_err_text);
    EXPECT_EQ(6, esq->number_rows_modified);
  }
  // -9083 is the runtime's own error 60, with the runtime's code and text.
  EXPECT_EQ(1, apmmker(-9083, esq));
  EXPECT_EQ(-9803, esq->esq_sql_code);
  EXPECT_STREQ("UNKNOWN DATA TYPE", esq->sql_err_text);
}

TEST_F(Diagnostics, ConversionResultsBecomeReturnCodesAndStatementStates) {
  // Three things can happen to a diagnostic that was already pending: success keeps it, no data
  // and need data clear it, and the others replace it. A result the driver does not know, here 42,
  // is treated as API_NOT_OK.
  const struct {
    api_retcode result;
    RETCODE rc;
    const char* sqlstate;  // nullptr: the pending diagnostic stays; "": cleared
  } rows[] = {
      {API_OK, SQL_SUCCESS, nullptr},
      {API_TRUNCATE, SQL_SUCCESS_WITH_INFO, "01004"},
      {API_NO_DATA_FOUND, SQL_NO_DATA_FOUND, ""},
      {API_NEED_DATA, SQL_NEED_DATA, ""},
      {API_DATA_LOSS, SQL_ERROR, "22003"},
      {API_NOT_NUMBER, SQL_ERROR, "22005"},
      {API_NOT_DATE, SQL_ERROR, "22008"},
      {API_RESTRICTED_CONVERSION, SQL_ERROR, "07006"},
      {API_FEW_BOUNDS, SQL_ERROR, "07001"},
      {API_INVALID_LENGTH, SQL_ERROR, "S1090"},
      {API_NULL_NOT_ALLOWED, SQL_ERROR, "23000"},
      {API_NOT_OK, SQL_ERROR, "S1000"},
      {42, SQL_ERROR, "S1000"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.result);
    // S1T00 appears in no expected row, so finding it afterwards can only mean that the pending
    // diagnostic was kept.
    apmster(0, 0, hstmt, key_S1T00, nullptr);  // pending before
    EXPECT_EQ(r.rc, apmcnverr(hstmt, r.result));
    const std::string want = r.sqlstate == nullptr ? "S1T00" : r.sqlstate;
    // Reading takes the diagnostic away, so nothing is carried into the next round.
    const Error e = error(0, 0, hstmt);
    EXPECT_EQ(want.empty() ? "00000" : want, e.sqlstate);
    // The return code here is SQLError's, not the conversion's: after API_OK it is SQL_SUCCESS
    // because the planted S1T00 is still there to be returned.
    EXPECT_EQ(want.empty() ? SQL_NO_DATA_FOUND : SQL_SUCCESS, e.rc);
  }
  // A bad statement handle: an error, and nothing recorded anywhere.
  EXPECT_EQ(SQL_ERROR, apmcnverr(hdbc, API_TRUNCATE));
  EXPECT_EQ(SQL_NO_DATA_FOUND, error(0, hdbc, 0).rc);
}

TEST_F(Diagnostics, TheRunningFunctionConsumesTheReconnectFlag) {
  // There are three groups. Cancel and the calls that prepare or execute go on with 1 and use up
  // the flag. The calls that work on an open result or on pending parameter data get 11, and the
  // statement falls back to state 1. FreeStmt, Error and RowCount go on and leave the flag set, so
  // that a later call still learns of the reconnect.
  const struct {
    uint16_t function;
    int16_t result;
    uint16_t state;  // of a statement on a row, afterwards
    uint16_t flag;
  } rows[] = {
      {SQL_API_SQLCANCEL, 1, 4, 0},       {SQL_API_SQLEXECDIRECT, 1, 4, 0},
      {SQL_API_SQLEXECUTE, 1, 4, 0},      {SQL_API_SQLPREPARE, 1, 4, 0},
      {SQL_API_SQLFETCH, 11, 1, 0},       {SQL_API_SQLGETDATA, 11, 1, 0},
      {SQL_API_SQLPARAMDATA, 11, 1, 0},   {SQL_API_SQLPUTDATA, 11, 1, 0},
      {SQL_API_SQLEXTENDEDFETCH, 11, 1, 0}, {SQL_API_SQLFREESTMT, 1, 4, 1},
      {SQL_API_SQLERROR, 1, 4, 1},        {SQL_API_SQLROWCOUNT, 1, 4, 1},
  };
  stmt_block* s = stmt_of(hstmt);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.function);
    // State and flag are both set anew in each round, as the call may change either of them.
    s->state = stmt_positioned;
    s->reconnect_flag = 1;
    EXPECT_EQ(r.result, apmstfc(0, 0, hstmt, r.function));
    EXPECT_EQ(r.state, s->state);
    EXPECT_EQ(r.flag, s->reconnect_flag);
    // The function is noted even when the result is 11. The native-code look-up depends on this,
    // since it picks its rows by this field.
    EXPECT_EQ(r.function, esq->function_code);
  }
  // Without the flag nothing changes.
  s->reconnect_flag = 0;
  // SQLFetch is one of the functions that would lose its position if the flag were set, so an
  // unchanged state here means something.
  EXPECT_EQ(1, apmstfc(0, 0, hstmt, SQL_API_SQLFETCH));
  EXPECT_EQ(stmt_positioned, s->state);
  // The state was forced by hand with nothing executed, so it is not left at stmt_positioned when
  // the test ends.
  s->state = stmt_allocated;
}

TEST_F(Diagnostics, TheMostSpecificHandleIsChosenAndABadOneIsNotPassedOver) {
  // All three handles are given, and only the statement may receive the diagnostic.
  apmster(henv, hdbc, hstmt, key_S1009, nullptr);
  EXPECT_EQ(key_S1009, stmt_of(hstmt)->error.sqlkey);
  EXPECT_EQ(0, dbc_of(hdbc)->error.sqlkey);
  // A handle of 0 counts as not given, so the choice moves on to the connection, and with that at
  // 0 too, to the environment.
  apmster(henv, hdbc, 0, key_S1010, nullptr);
  EXPECT_EQ(key_S1010, dbc_of(hdbc)->error.sqlkey);
  apmster(henv, 0, 0, key_S1001, nullptr);
  EXPECT_EQ(key_S1001, env_of(henv)->error.sqlkey);
  // A bad statement handle: nothing set, the connection not tried.
  EXPECT_EQ(API_NOT_OK, apmster(henv, hdbc, hdbc, key_24000, nullptr));
  EXPECT_EQ(key_S1010, dbc_of(hdbc)->error.sqlkey);
  EXPECT_EQ(API_NOT_OK, apmster(0, 0, 0, key_24000, nullptr));
  uint16_t key = 0;
  int32_t native = 0;
  char text[error_text_size];
  // Reading follows the same rule as writing: the environment handle in the statement's place
  // fails, although connection and environment both hold a diagnostic.
  EXPECT_EQ(API_NOT_OK, apmgter(henv, hdbc, henv, &key, &native, text));
  // With an engine block: its code and text; a new diagnostic on a
  // statement also clears its last_error.
  runtime_said(-4004, "UNKNOWN TABLE NAME");
  // Set beforehand so that the clearing by apmster can be seen.
  stmt_of(hstmt)->last_error = 1;
  apmster(0, 0, hstmt, key_S0002, esq);
  EXPECT_EQ(API_OK, apmgter(0, 0, hstmt, &key, &native, text));
  EXPECT_EQ(key_S0002, key);
  EXPECT_EQ(-4004, native);
  EXPECT_STREQ("UNKNOWN TABLE NAME", text);
  EXPECT_EQ(0, stmt_of(hstmt)->last_error);
  apmrter(henv, 0, 0);
  apmrter(0, hdbc, 0);
  apmrter(0, 0, hstmt);
}

// ---- SQLError --------------------------------------------------------------------------------

TEST_F(Diagnostics, ADriverDiagnosticHasThePrefixTheMessageAndAPoint) {
  const HDBC idle = alloc_connect(henv);
  HSTMT none = 0;
  // The handle was never connected, so no statement can be made on it. That leaves the connection
  // as the only place for the diagnostic, and it is read from there.
  ASSERT_EQ(SQL_ERROR, SQLAllocStmt(idle, &none));
  const Error e = error(henv, idle, 0);
  EXPECT_EQ(SQL_SUCCESS, e.rc);
  EXPECT_EQ("08003", e.sqlstate);
  EXPECT_EQ(0, e.native);
  // Without an engine block there is no third prefix and no code in the text, and the native code
  // is 0.
  EXPECT_EQ("[NORDAXIS][ZUREZIZ A]Connection not open.", e.text);
  EXPECT_EQ(static_cast<SWORD>(e.text.size()), e.length);
  EXPECT_EQ(SQL_SUCCESS, SQLFreeConnect(idle));
}

TEST_F(Diagnostics, AKernelErrorDuringPrepareCarriesBothPrefixesTheCodeAndTheKernelsText) {
  // Notes SQLPrepare as the running function. Without it the look-up could miss the row for
  // SQLPrepare and -4004 and give the general S1000 in place of S0002.
  ASSERT_EQ(stfc_ok, apmstfc(0, 0, hstmt, SQL_API_SQLPREPARE));
  runtime_said(-4004, "POS(15) UNKNOWN TABLE NAME:DEADM");
  // The order matters: the runtime's outcome must be in the block before apmercv reads it. The
  // cast is sound for a key that was found, and the row for any function and any code provides one
  // for every pair.
  apmster(0, 0, hstmt, static_cast<uint16_t>(apmercv(esq)), esq);
  const Error e = error(0, 0, hstmt);
  EXPECT_EQ(SQL_SUCCESS, e.rc);
  EXPECT_EQ("S0002", e.sqlstate);
  EXPECT_EQ(-4004, e.native);
  // The parts are the prefixes, the SQLSTATE's message, a semicolon, the native code, a blank, the
  // kernel's text and a closing point.
  EXPECT_EQ(
      "[NORDAXIS][ZUREZIZ A][CORVAN]Base table not found;-4004 POS(15) UNKNOWN TABLE NAME:DEADM.",
      e.text);
}

TEST_F(Diagnostics, TheLeadingBlankOf01S05StandsBehindThePrefix) {
  apmster(0, 0, hstmt, key_01S05, nullptr);
  EXPECT_EQ("[NORDAXIS][ZUREZIZ A] Cancel treated as FreeStmt/Close.", error(0, 0, hstmt).text);
}

TEST_F(Diagnostics, TheTextIsCutOnlyAtTheCallersBuffer) {
  const std::string whole = "[NORDAXIS][ZUREZIZ A]Invalid argument value.";
  // The whole text has 44 characters. A buffer of 45 takes it with its NUL; one of 44 holds 43
  // characters and the NUL; one of 1 holds the NUL alone; and with 0 nothing is written, so the
  // old contents remain.
  const struct {
    SWORD max;
    RETCODE rc;
    std::string text;
  } rows[] = {
      {static_cast<SWORD>(whole.size() + 1), SQL_SUCCESS, whole},
      {static_cast<SWORD>(whole.size()), SQL_SUCCESS_WITH_INFO, whole.substr(0, whole.size() - 1)},
      {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, "untouched"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.max);
    // Set again for each row, because SQLError hands a diagnostic out once.
    apmster(0, 0, hstmt, key_S1009, nullptr);
    UCHAR text[128];
    std::strcpy(reinterpret_cast<char*>(text), "untouched");
    // Neither value is a possible answer, so both outputs are seen to be written even when the
    // text is cut.
    SWORD length = -5;
    SDWORD native = 5;
    UCHAR state[6];
    EXPECT_EQ(r.rc, SQLError(0, 0, hstmt, state, &native, text, r.max, &length));
    EXPECT_EQ(r.text, reinterpret_cast<char*>(text));
    // The length is that of the full text whatever the buffer, so a caller can tell how much was
    // lost.
    EXPECT_EQ(static_cast<SWORD>(whole.size()), length);
    EXPECT_STREQ("S1009", reinterpret_cast<char*>(state));
    EXPECT_EQ(0, native);
  }
}

TEST_F(Diagnostics, ALongKernelTextComesThroughWhole) {
  // SQLConnect has its own row for -9254, 08S01, which goes before its row for any code, 08001.
  esq->function_code = SQL_API_SQLCONNECT;
  const std::string kernel(70, 'K');
  runtime_said(-9254, kernel);
  apmster(0, hdbc, 0, static_cast<uint16_t>(apmercv(esq)), esq);
  const Error e = error(0, hdbc, 0);
  // This comes to 133 characters, 70 of them the kernel's, so neither the driver's own buffers nor
  // the joining of the parts may shorten it.
  const std::string want =
      "[NORDAXIS][ZUREZIZ A][CORVAN]Communication link failure;-9254 " + kernel + ".";
  EXPECT_EQ(want, e.text);
  EXPECT_EQ(static_cast<SWORD>(want.size()), e.length);
}

TEST_F(Diagnostics, EachDiagnosticIsReturnedOnceAndOnlyFromItsOwnHandle) {
  apmster(0, 0, hstmt, key_24000, nullptr);
  // Only the environment given: the environment's own (empty) diagnostic.
  Error e = error(henv, 0, 0);
  EXPECT_EQ(SQL_NO_DATA_FOUND, e.rc);
  EXPECT_EQ("00000", e.sqlstate);
  EXPECT_EQ("", e.text);
  EXPECT_EQ(0, e.length);
  e = error(henv, hdbc, hstmt);
  EXPECT_EQ(SQL_SUCCESS, e.rc);
  EXPECT_EQ("24000", e.sqlstate);
  // The same call again finds the statement empty and stops there, without turning to the
  // connection or the environment.
  e = error(henv, hdbc, hstmt);
  EXPECT_EQ(SQL_NO_DATA_FOUND, e.rc);
  EXPECT_EQ("00000", e.sqlstate);
  EXPECT_EQ(0, e.native);
  EXPECT_EQ("", e.text);
}

TEST_F(Diagnostics, AKeyWithoutARowGivesTheUnknownStateAndMessage) {
  // 200 lies far past the last key, 84. The diagnostic is still returned as a success rather than
  // dropped, and the closing point is added even after the exclamation mark.
  apmster(0, 0, hstmt, 200, nullptr);
  const Error e = error(0, 0, hstmt);
  EXPECT_EQ(SQL_SUCCESS, e.rc);
  EXPECT_EQ("?????", e.sqlstate);
  EXPECT_EQ("[NORDAXIS][ZUREZIZ A]Message not found!.", e.text);
}

TEST_F(Diagnostics, AbsentOutputsAreLeftAloneAndABadHandleTouchesNothing) {
  apmster(0, 0, hstmt, key_S1009, nullptr);
  // A null text pointer with size 0 is not a truncation: the result is plain success, and the
  // diagnostic is used up.
  EXPECT_EQ(SQL_SUCCESS, SQLError(0, 0, hstmt, nullptr, nullptr, nullptr, 0, nullptr));
  EXPECT_EQ(SQL_NO_DATA_FOUND, error(0, 0, hstmt).rc);  // it was returned all the same
  UCHAR state[6] = "keep";
  SDWORD native = 5;
  // No handle at all and a number that is no statement's handle end alike, before any output is
  // written.
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLError(0, 0, 0, state, &native, nullptr, 0, nullptr));
  EXPECT_EQ(SQL_INVALID_HANDLE, SQLError(0, 0, 1101, state, &native, nullptr, 0, nullptr));
  EXPECT_STREQ("keep", reinterpret_cast<char*>(state));
  EXPECT_EQ(5, native);
}

}  // namespace
