// The ODBC call wrappers and the error-text routines over the fake driver:
// every wrapper against every kind of return code, the diagnostic as the
// driver hands it out (cut to the caller's buffer, already read, not
// readable), and the error pair that writes nothing.
#include "gateway/db/odbc_calls.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "testing/fake_odbc.h"

namespace {

using uctext::Guarded;
using uctext::S;
using uctext::U;

// An environment, a connected connection and a statement of the fake.
struct Handles {
  // 0 stands for no handle, which is also what SQLError is given for a handle that is left out.
  HENV env = 0;
  HDBC dbc = 0;
  HSTMT stmt = 0;
};

// Resets the fake first, so calls, scripts and handles of the case before are gone. The handles
// are then made in the order ODBC demands, by the driver's own functions and not by the wrappers
// under test.
Handles Fresh() {
  fake_odbc::reset();
  Handles h;
  SQLAllocEnv(&h.env);
  SQLAllocConnect(h.env, &h.dbc);
  SQLConnect(h.dbc, nullptr, 0, nullptr, 0, nullptr, 0);
  SQLAllocStmt(h.dbc, &h.stmt);
  return h;
}

// Which handles a wrapper hands to the diagnostic on SQL_ERROR.
enum : unsigned { kEnv = 1, kDbc = 2, kStmt = 4 };

// One row of the table the main test walks. `call` runs the wrapper with usable arguments and
// passes on the size and pointer of the error buffer, so the test can treat wrappers of very
// different signatures alike.
struct Wrapper {
  const char* function;  // the ODBC call it makes
  std::function<int(const Handles&, uint16_t, UCString*)> call;
  std::string texts;     // its own texts: S still executing, N need data, D no data
  unsigned handles;      // handed to SQLError
};

// Arguments shared by the table's calls. They have to be valid to pass, but what a call leaves in
// them is not checked.
UCHAR g_text[64] = "select 1 from DUAL";
SWORD g_sword = 0;
SDWORD g_sdword = 0;
UDWORD g_udword = 0;
char g_value[16];

// Built on the first call and then shared. `texts` and `handles` of each row state how that
// wrapper differs from the others; Expect() and the main test turn them into the wanted result.
const std::vector<Wrapper>& Wrappers() {
  static const std::vector<Wrapper> table = {
      {"SQLAllocEnv",
       [](const Handles&, uint16_t m, UCString* b) {
         // There is no handle yet that could be passed to SQLError, hence the 0 in this row's
         // `handles`.
         HENV e = 0;
         return LSQLAllocEnv(&e, m, b);
       },
       "", 0},
      {"SQLFreeEnv", [](const Handles& h, uint16_t m, UCString* b) { return LSQLFreeEnv(h.env, m, b); },
       "", kEnv},
      {"SQLAllocConnect",
       [](const Handles& h, uint16_t m, UCString* b) {
         HDBC d = 0;
         return LSQLAllocConnect(h.env, &d, m, b);
       },
       "", kEnv},
      {"SQLDriverConnect",
       [](const Handles& h, uint16_t m, UCString* b) {
         UCHAR out[255];
         return LSQLDriverConnect(h.dbc, nullptr, g_text, SQL_NTS, out, sizeof out, &g_sword,
                                  SQL_DRIVER_NOPROMPT, m, b);
       },
       "D", kDbc},
      {"SQLConnect",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLConnect(h.dbc, g_text, SQL_NTS, g_text, SQL_NTS, g_text, SQL_NTS, m, b);
       },
       "D", kDbc},
      {"SQLSetConnectOption",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLSetConnectOption(h.dbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, m, b);
       },
       "", kDbc},
      {"SQLDisconnect",
       [](const Handles& h, uint16_t m, UCString* b) { return LSQLDisconnect(h.dbc, m, b); }, "",
       kDbc},
      {"SQLFreeConnect",
       [](const Handles& h, uint16_t m, UCString* b) { return LSQLFreeConnect(h.dbc, m, b); }, "",
       kDbc},
      {"SQLAllocStmt",
       [](const Handles& h, uint16_t m, UCString* b) {
         HSTMT s = 0;
         return LSQLAllocStmt(h.dbc, &s, m, b);
       },
       "", kDbc},
      {"SQLExecDirect",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLExecDirect(h.stmt, g_text, SQL_NTS, m, b);
       },
       "SN", kStmt},
      {"SQLTransact",
       [](const Handles& h, uint16_t m, UCString* b) {
         // The call takes two handles and hands both on for the diagnostic.
         return LSQLTransact(h.env, h.dbc, SQL_COMMIT, m, b);
       },
       "", kEnv | kDbc},
      {"SQLFreeStmt",
       [](const Handles& h, uint16_t m, UCString* b) { return LSQLFreeStmt(h.stmt, SQL_DROP, m, b); },
       "", kStmt},
      {"SQLNumResultCols",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLNumResultCols(h.stmt, &g_sword, m, b);
       },
       "S", kStmt},
      {"SQLDescribeCol",
       [](const Handles& h, uint16_t m, UCString* b) {
         // 18 characters and the terminator, the room the result code also gives a column name.
         UCHAR name[19];
         SWORD t = 0, scale = 0, nullable = 0;
         return LSQLDescribeCol(h.stmt, 1, name, sizeof name, &g_sword, &t, &g_udword, &scale,
                                &nullable, m, b);
       },
       "S", kStmt},
      {"SQLFetch", [](const Handles& h, uint16_t m, UCString* b) { return LSQLFetch(h.stmt, m, b); },
       "SD", kStmt},
      {"SQLBindParameter",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLBindParameter(h.stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, 18, 0, g_value,
                                  0, &g_sdword, m, b);
       },
       "", kStmt},
      {"SQLExecute", [](const Handles& h, uint16_t m, UCString* b) { return LSQLExecute(h.stmt, m, b); },
       "SN", kStmt},
      {"SQLBindCol",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLBindCol(h.stmt, 1, SQL_C_CHAR, g_value, sizeof g_value, &g_sdword, m, b);
       },
       "S", kStmt},
      {"SQLPrepare",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLPrepare(h.stmt, g_text, SQL_NTS, m, b);
       },
       "S", kStmt},
      {"SQLPutData",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLPutData(h.stmt, g_value, 4, m, b);
       },
       "S", kStmt},
      {"SQLRowCount",
       [](const Handles& h, uint16_t m, UCString* b) {
         return LSQLRowCount(h.stmt, &g_sdword, m, b);
       },
       "S", kStmt},
  };
  return table;
}

// Placed in the error buffer before a call. If it is still there afterwards, the wrapper wrote
// nothing, which is the rule on success.
constexpr const char kUntouched[] = "untouched";

// What the wrapper must give for a code: its result and the text in errbuf.
struct Expected {
  int result;
  std::string text;
};

// Works out the wanted result from the table row instead of listing every pair. SQLAllocEnv is the
// exception in several branches because it has no handle to ask for a diagnostic.
Expected Expect(const Wrapper& w, RETCODE code) {
  const bool alloc_env = std::string(w.function) == "SQLAllocEnv";
  // A code with a fixed text counts for those wrappers that list its letter; for the others it is
  // an unexpected code. SQLFetch has "SD": still executing and no data get their texts, while need
  // data gives kSqlUnexpectedCode.
  auto own = [&](char letter, const char* text) {
    return w.texts.find(letter) != std::string::npos ? Expected{0, text}
                                                     : Expected{0, kSqlUnexpectedCode};
  };
  switch (code) {
    case SQL_SUCCESS:
      return {1, kUntouched};
    case SQL_SUCCESS_WITH_INFO:
      // A warning is a success for the other wrappers, and the caller's buffer stays as it was;
      // SQLAllocEnv accepts SQL_SUCCESS alone.
      return alloc_env ? Expected{0, kSqlUnexpectedCode} : Expected{1, kUntouched};
    case SQL_ERROR:
      // A failing SQLAllocEnv leaves no diagnostic anywhere.
      return alloc_env ? Expected{0, kSqlErrorMalfunction} : Expected{0, "S1000  call failed"};
    case SQL_INVALID_HANDLE:
      return alloc_env ? Expected{0, kSqlUnexpectedCode} : Expected{0, kSqlInvalidHandle};
    case SQL_STILL_EXECUTING:
      return own('S', kSqlStillExecuting);
    case SQL_NEED_DATA:
      return own('N', kSqlNeedData);
    case SQL_NO_DATA_FOUND:
      return own('D', kSqlNoDataFound);
    default:
      return {0, kSqlUnexpectedCode};
  }
}

TEST(OdbcCallsTest, EveryWrapperAgainstEveryKindOfCode) {
  // 7 is none of the codes the switch in Expect() names and stands for whatever a driver might
  // answer beyond them.
  const RETCODE codes[] = {SQL_SUCCESS,         SQL_SUCCESS_WITH_INFO, SQL_ERROR,
                           SQL_INVALID_HANDLE,  SQL_STILL_EXECUTING,   SQL_NEED_DATA,
                           SQL_NO_DATA_FOUND,   7};
  for (const Wrapper& w : Wrappers()) {
    for (RETCODE code : codes) {
      SCOPED_TRACE(std::string(w.function) + " answering " + std::to_string(code));
      Handles h = Fresh();
      // Scripted after Fresh(), which calls some of the same functions itself and would otherwise
      // use up the answer.
      fake_odbc::answer(w.function, code, fake_odbc::Diagnostic{"S1000", -1, "call failed"});
      UCString err[1002];
      uc_ascstrcpymax(sizeof err, err, kUntouched, nullptr);
      Expected want = Expect(w, code);
      // Fresh() has already called functions such as SQLAllocEnv once, so the count is compared
      // with this value and not with 0.
      size_t before = fake_odbc::count(w.function);
      EXPECT_EQ(want.result, w.call(h, sizeof err, err));
      EXPECT_EQ(want.text, S(err));
      ASSERT_EQ(before + 1, fake_odbc::count(w.function));  // exactly one call
      auto errors = fake_odbc::calls("SQLError");
      // SQLError is asked after SQL_ERROR alone; every other code has a fixed text or none.
      if (code != SQL_ERROR) {
        EXPECT_TRUE(errors.empty());
        continue;
      }
      // This holds for SQLAllocEnv too: it asks once with three zero handles, gets nothing and
      // reports the malfunction text.
      ASSERT_EQ(1u, errors.size());
      // The three handles in the order environment, connection, statement, with 0 for those not
      // handed on, then the size of the message buffer. SQLTransact gives env, dbc, 0, 511.
      EXPECT_EQ((std::vector<int64_t>{w.handles & kEnv ? h.env : 0, w.handles & kDbc ? h.dbc : 0,
                                      w.handles & kStmt ? h.stmt : 0, 511}),
                errors[0].args);
    }
  }
}

TEST(OdbcCallsTest, AnErrorWithoutScriptReadsTheDriversOwnDiagnostic) {
  Handles h = Fresh();
  UCString err[1002];
  // Nothing was executed on the statement, so the fake refuses the fetch by itself and leaves a
  // diagnostic, just as a real driver would.
  EXPECT_EQ(0, LSQLFetch(h.stmt, sizeof err, err));
  EXPECT_EQ("24000  Invalid cursor state", S(err));
  // 999 was never given out as a connection. The answer is an invalid handle, so the fixed text
  // appears and no diagnostic is read.
  EXPECT_EQ(0, LSQLAllocStmt(999, nullptr, sizeof err, err));
  EXPECT_EQ(kSqlInvalidHandle, S(err));
}

TEST(OdbcCallsTest, FetchAtTheEndOfTheRowsIsNoDataFound) {
  Handles h = Fresh();
  fake_odbc::ResultSet rs;
  rs.columns = {{"A", SQL_CHAR, 1, 0, SQL_NULLABLE}};
  rs.rows = {{fake_odbc::text("x")}};
  fake_odbc::queue_result(rs);
  UCString err[1002];
  ASSERT_EQ(1, LSQLExecDirect(h.stmt, g_text, SQL_NTS, sizeof err, err)) << S(err);
  // One row is queued: the first fetch takes it, the second meets the end, which the wrapper
  // reports as a failure with a text of its own.
  EXPECT_EQ(1, LSQLFetch(h.stmt, sizeof err, err));
  EXPECT_EQ(0, LSQLFetch(h.stmt, sizeof err, err));
  EXPECT_EQ(kSqlNoDataFound, S(err));
}

TEST(OdbcCallsTest, ALongMessageIsCutToTheCallersBuffer) {
  Handles h = Fresh();
  // errmax 20: 9 characters, the SQLSTATE and the two blanks included.
  fake_odbc::answer("SQLExecute", SQL_ERROR,
                    fake_odbc::Diagnostic{"42000", -3014, "[NORDAXIS][ZUREZIZ A] Syntax error"});
  // The size is in bytes and a character takes two: 20 / 2 is 10, less one for the terminator
  // leaves 9. "42000", two blanks and "[N" use them up.
  Guarded small(20);
  EXPECT_EQ(0, LSQLExecute(h.stmt, 20, small.data()));
  EXPECT_EQ("42000  [N", S(small.data()));
  EXPECT_TRUE(small.guard_intact());

  // The driver is given 511 bytes and cuts to 510 characters; the caller's
  // 1002 bytes hold 500.
  fake_odbc::answer("SQLExecute", SQL_ERROR,
                    fake_odbc::Diagnostic{"42000", -3014, std::string(600, 'x')});
  Guarded big(1002);
  EXPECT_EQ(0, LSQLExecute(h.stmt, 1002, big.data()));
  // 1002 / 2 - 1 is 500 characters; the state and the blanks take 7 and leave 493 of the 600.
  EXPECT_EQ("42000  " + std::string(493, 'x'), S(big.data()));
  EXPECT_TRUE(big.guard_intact());
  EXPECT_EQ(511, fake_odbc::calls("SQLError").back().args[3]);
  // The driver answers a cut message with a warning. That must count as a message read, or long
  // diagnostics would turn into the malfunction text.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, fake_odbc::calls("SQLError").back().rc);
}

TEST(OdbcCallsTest, ADiagnosticThatCannotBeReadGivesTheMalfunctionText) {
  Handles h = Fresh();
  UCString err[1002];
  // Read by an earlier SQLError call: nothing is pending any more.
  fake_odbc::answer("SQLExecDirect", SQL_ERROR);
  // The failing answer carries no diagnostic of its own; this one is put on the statement so that
  // the direct SQLError call below can take it away.
  fake_odbc::set_diagnostic(h.stmt, fake_odbc::Diagnostic{"42000", -3014, "read before"});
  UCHAR state[6];
  UCHAR text[100];
  SDWORD native = 0;
  SWORD length = 0;
  // Reading a diagnostic removes it, so the wrapper's own SQLError call then finds nothing.
  ASSERT_EQ(SQL_SUCCESS, SQLError(0, 0, h.stmt, state, &native, text, sizeof text, &length));
  EXPECT_EQ(0, LSQLExecDirect(h.stmt, g_text, SQL_NTS, sizeof err, err));
  EXPECT_EQ(kSqlErrorMalfunction, S(err));

  // SQLError itself refusing.
  for (RETCODE refusal : {SQL_ERROR, SQL_INVALID_HANDLE, SQL_NO_DATA_FOUND}) {
    SCOPED_TRACE(refusal);
    // Here a diagnostic is pending, but SQLError answers with a refusal. Each kind of refusal must
    // end in the same text.
    fake_odbc::answer("SQLError", refusal);
    fake_odbc::set_diagnostic(h.stmt, fake_odbc::Diagnostic{"42000", 0, "pending"});
    EXPECT_EQ(0, HandleSqlErrors(0, 0, h.stmt, sizeof err, err));
    EXPECT_EQ(kSqlErrorMalfunction, S(err));
  }
  fake_odbc::set_diagnostic(h.stmt, fake_odbc::Diagnostic{"42000", 0, "pending"});
  // The counterpart: without a scripted refusal the diagnostic is read, and the function returns
  // 1. That 1 means that the text was obtained, not that the failed call succeeded.
  EXPECT_EQ(1, HandleSqlErrors(0, 0, h.stmt, sizeof err, err));
  EXPECT_EQ("42000  pending", S(err));
}

TEST(OdbcCallsTest, AnErrorPairWithoutRoomWritesNothing) {
  // Three sources of an error text: a fixed text, the driver's diagnostic, and the malfunction
  // text when there is no diagnostic. None may write to a buffer that is missing or has size 0.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    Handles h = Fresh();
    // A scripted answer serves one call, so the script is run again before the second fetch.
    auto script = [&] {
      if (kind == 0) fake_odbc::answer("SQLFetch", SQL_INVALID_HANDLE);  // a fixed text
      if (kind == 1) fake_odbc::answer("SQLFetch", SQL_ERROR, {"S1000", 0, "diagnostic"});
      if (kind == 2) fake_odbc::answer("SQLFetch", SQL_ERROR);  // malfunction
    };
    // The buffer really has 64 bytes; the size 0 passed with it is what must hold the wrapper
    // back.
    Guarded none(64);
    script();
    EXPECT_EQ(0, LSQLFetch(h.stmt, 0, none.data()));
    EXPECT_TRUE(none.untouched());
    script();
    // The reverse pair, a size without a buffer. The call must still return 0 and not write
    // through the null pointer.
    EXPECT_EQ(0, LSQLFetch(h.stmt, 1002, nullptr));
  }
}

TEST(OdbcCallsTest, GetSqlStateKeepsTheStateAndDropsTheMessage) {
  Handles h = Fresh();
  UCString err[1002];
  uc_ascstrcpymax(sizeof err, err, kUntouched, nullptr);
  fake_odbc::set_diagnostic(h.stmt, fake_odbc::Diagnostic{"01004", 0, "Data truncated"});
  UCHAR state[6] = {0};
  // On success the state goes to `state` and the error buffer keeps its old content; the message
  // is read and thrown away.
  EXPECT_EQ(1, GetSqlState(h.env, h.dbc, h.stmt, state, sizeof err, err));
  EXPECT_STREQ("01004", reinterpret_cast<char*>(state));
  EXPECT_EQ(kUntouched, S(err));
  // The read has used up the diagnostic, so whoever needs its message as well cannot ask for it
  // afterwards. The second call shows this: it finds nothing and reports the malfunction text.
  EXPECT_FALSE(fake_odbc::has_diagnostic(h.stmt));
  EXPECT_EQ(0, GetSqlState(h.env, h.dbc, h.stmt, state, sizeof err, err));
  EXPECT_EQ(kSqlErrorMalfunction, S(err));
}

}  // namespace
