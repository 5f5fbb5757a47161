// What SQLParamData and SQLPutData send to the SQL runtime, on the scripted
// runtime, against golden call logs: a character and a LONG parameter at
// execution, the LONG one in one SQLPutData of 100000 bytes that executes
// the statement inside a subtransaction and streams the rest; deferred
// errors (a value that does not convert, NULL for a LONG value after the
// execution, a piece that meets the time-out); the refusals; MaxBlockSize
// 2 and a piece size that would move nothing; SQLCancel before and after
// the first piece; the gateway's Container write with nothing written and
// with an empty first piece; a failing commit; and bound LONG values longer
// than the LONG size sent whole behind SQLExecute.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/tests/call_log.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_golden.h"

namespace {

using driver_test::CallLog;
using scripted_runtime::Entry;
using scripted_runtime::Field;
using scripted_runtime::Reply;

constexpr int16_t coltype_char = 2;
constexpr int16_t coltype_date = 4;
constexpr int16_t coltype_integer = 16;
constexpr int16_t coltype_long = 11;
constexpr int16_t coltype_long_byte = 12;

PTR token(intptr_t n) { return reinterpret_cast<PTR>(n); }

std::string token_text(PTR p) { return std::to_string(reinterpret_cast<intptr_t>(p)); }

// A value whose bytes tell their place: each block of ten begins with a
// letter for the thousand it lies in.
std::string value_of(size_t n) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<char>(i % 10 == 0 ? 'A' + (i / 1000) % 26 : '0' + i % 10);
  return v;
}

Field parameter(int16_t coltype, int32_t length = 0) {
  Field f;
  f.coltype = coltype;
  f.length = length;
  return f;
}

// The driver's API calls of data at execution on a statement of its own
// session, each logged with the runtime calls it made.
class DataAtExecution : public driver_test::StatementTest {
 protected:
  void autocommit(bool on) {
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, on ? 1 : 0));
  }
  RETCODE prepare(const std::string& sql, const std::vector<Field>& fields) {
    Reply r;
    r.fields = fields;
    scripted_runtime::answer(Entry::parse, r);
    return log.api("SQLPrepare " + driver_test::quoted(sql),
                   SQLPrepare(hstmt, reinterpret_cast<UCHAR*>(const_cast<char*>(sql.c_str())),
                              SQL_NTS));
  }
  // Parameter n at execution, by the gateway's length word, with a token.
  void bind_at_exec(UWORD n, SWORD c_type, SWORD sql_type, intptr_t t) {
    lengths[n] = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, n, SQL_PARAM_INPUT, c_type, sql_type, 0, 0,
                                            token(t), 0, &lengths[n]));
  }
  RETCODE execute() { return log.api("SQLExecute", SQLExecute(hstmt)); }
  // SQLParamData, with the token it names when it asks for data.
  RETCODE param_data() {
    PTR t = nullptr;
    const RETCODE rc = SQLParamData(hstmt, &t);
    return log.api(rc == SQL_NEED_DATA ? "SQLParamData token " + token_text(t) : "SQLParamData",
                   rc);
  }
  RETCODE put(const std::string& bytes) {
    return log.api("SQLPutData " + driver_test::shown_value(bytes) + " " +
                       std::to_string(bytes.size()),
                   SQLPutData(hstmt, const_cast<char*>(bytes.data()),
                              static_cast<SDWORD>(bytes.size())));
  }
  RETCODE put_length(SDWORD cb) {
    static char some[] = "x";
    return log.api("SQLPutData " + std::to_string(cb), SQLPutData(hstmt, some, cb));
  }
  RETCODE cancel() { return log.api("SQLCancel", SQLCancel(hstmt)); }
  void note_error() { log.note(driver_test::sqlerror_line(hstmt)); }
  void note_state() {
    const stmt_block* s = stmt_of(hstmt);
    log.note("state " + std::to_string(s->state) + ", waiting " + std::to_string(s->data_at_exec) +
             ", rows " + std::to_string(s->number_rows));
  }
  // The bytes of LONG parameter `number` that the LONG puts carried, in
  // order, behind those of the execute when it is the statement's first
  // LONG parameter (the runtime sends only that one's value with the
  // execute; the others wait for their puts).
  static std::string sent_value(int16_t number, bool first_long = true) {
    std::string value;
    for (const scripted_runtime::Call& c : scripted_runtime::calls()) {
      const bool carries = c.entry == Entry::put_long ? c.number == number
                                                      : c.entry == Entry::execute && first_long;
      if (!carries) continue;
      for (const scripted_runtime::Parameter& p : c.parameters) {
        if (p.number == number) value += p.value;
      }
    }
    return value;
  }
  // The statement of the gateway's Container write.
  void container_update() {
    ASSERT_EQ(SQL_SUCCESS, prepare("UPDATE CONTAINER SET DATA = ? WHERE K = ?",
                                   {parameter(coltype_long_byte), parameter(coltype_integer, 10)}));
    bind_at_exec(1, SQL_C_BINARY, SQL_BINARY, 1);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &key, 0, nullptr));
  }

  CallLog log;
  SDWORD lengths[4] = {};
  SDWORD key = 7;
};

TEST_F(DataAtExecution, ACharacterAndALongParameterAtExecution) {
  autocommit(false);
  ASSERT_EQ(SQL_SUCCESS, prepare("UPDATE T SET L = ?, C = ? WHERE K = 1",
                                 {parameter(coltype_long), parameter(coltype_char, 10)}));
  bind_at_exec(1, SQL_C_CHAR, SQL_LONGVARCHAR, 20);
  bind_at_exec(2, SQL_C_CHAR, SQL_CHAR, 10);
  EXPECT_EQ(SQL_NEED_DATA, execute());
  note_state();
  // The character parameter first, though it stands second.
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("abc"));
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  // 100000 bytes in one call: SUBTRANS BEGIN, the execute with the first
  // 32766 bytes, the rest through the LONG put in pieces of 32766; the
  // kernel runs the statement when the closing piece ends the value.
  Reply ran;
  ran.rows = 1;
  for (int i = 0; i < 3; ++i) scripted_runtime::answer(Entry::put_long, Reply{});
  scripted_runtime::answer(Entry::put_long, ran);
  const std::string value = value_of(100000);
  EXPECT_EQ(SQL_SUCCESS, put(value));
  note_state();
  // The empty piece that ends the value, then SUBTRANS END.
  EXPECT_EQ(SQL_SUCCESS, param_data());
  note_state();
  EXPECT_EQ(value, sent_value(1));
  const auto puts = scripted_runtime::calls_of(Entry::put_long);
  ASSERT_EQ(4u, puts.size());
  EXPECT_EQ("", puts.back().parameters.at(0).value);
  SDWORD rows = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(1, rows);
  // The sequence is over.
  EXPECT_EQ(SQL_ERROR, put("x"));
  note_error();
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  driver_test::expect_golden("data_at_execution.calls", log.text());
}

TEST_F(DataAtExecution, DeferredErrorsAndRefusals) {
  autocommit(false);
  ASSERT_EQ(SQL_SUCCESS, prepare("UPDATE T SET D = ? WHERE K = 1", {parameter(coltype_date, 10)}));
  bind_at_exec(1, SQL_C_CHAR, SQL_DATE, 5);
  // No execution that waits: both refused.
  EXPECT_EQ(SQL_ERROR, put("1"));
  note_error();
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  EXPECT_EQ(SQL_NEED_DATA, execute());
  // No parameter named yet.
  EXPECT_EQ(SQL_ERROR, put("1"));
  note_error();
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  // cbValue -2 is no length.
  EXPECT_EQ(SQL_ERROR, put_length(SQL_DATA_AT_EXEC));
  note_error();
  // A text that is no date: SQLPutData succeeds, SQLParamData fails with
  // the conversion's SQLSTATE, and nothing is sent.
  EXPECT_EQ(SQL_SUCCESS, put("31.01.1997"));
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  note_state();
  EXPECT_TRUE(scripted_runtime::calls_of(Entry::execute).empty());
  // The statement can be executed again.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("1997-01-31"));
  EXPECT_EQ(SQL_SUCCESS, param_data());
  driver_test::expect_golden("data_at_execution_errors.calls", log.text());
}

TEST_F(DataAtExecution, LongValueFailuresAfterTheExecution) {
  autocommit(false);
  ASSERT_EQ(SQL_SUCCESS, prepare("UPDATE T SET L = ? WHERE K = 1", {parameter(coltype_long_byte)}));
  bind_at_exec(1, SQL_C_BINARY, SQL_LONGVARBINARY, 1);
  // NULL after the first piece: -22002, and the subtransaction is rolled
  // back at once.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("first"));
  EXPECT_EQ(SQL_SUCCESS, put_length(SQL_NULL_DATA));
  note_state();
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  EXPECT_EQ(SQL_SUCCESS, cancel());
  // A piece that meets the time-out: the session is opened again, the
  // piece not sent again, and S1T00.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("first"));
  scripted_runtime::answer(Entry::put_long, scripted_runtime::error_reply(700, "TIMEOUT"));
  EXPECT_EQ(SQL_SUCCESS, put("second"));
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  note_state();
  EXPECT_EQ(1u, scripted_runtime::calls_of(Entry::put_long).size());
  // A kernel error on a piece fails the closing SQLParamData, and the
  // subtransaction is rolled back.
  ASSERT_EQ(SQL_SUCCESS, prepare("UPDATE T SET L = ? WHERE K = 1", {parameter(coltype_long_byte)}));
  bind_at_exec(1, SQL_C_BINARY, SQL_LONGVARBINARY, 1);
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("first"));
  scripted_runtime::answer(Entry::put_long, scripted_runtime::error_reply(-1000, "TOO LONG"));
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  driver_test::expect_golden("data_at_execution_long_errors.calls", log.text());
}

TEST_F(DataAtExecution, CancelBeforeAndAfterTheFirstPiece) {
  autocommit(false);
  container_update();
  // Before: nothing was sent, nothing is.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, cancel());
  note_state();
  // After: the statement runs in its subtransaction, which is rolled back.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("some bytes"));
  EXPECT_EQ(SQL_SUCCESS, cancel());
  note_state();
  EXPECT_EQ(SQL_ERROR, put("more"));
  note_error();
  // Dropping a statement that waits rolls back the same way.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("some bytes"));
  EXPECT_EQ(SQL_SUCCESS, log.api("SQLFreeStmt SQL_DROP", SQLFreeStmt(hstmt, SQL_DROP)));
  hstmt = alloc_stmt(hdbc);
  driver_test::expect_golden("data_at_execution_cancel.calls", log.text());
}

TEST_F(DataAtExecution, TheContainerWriteOfTheGateway) {
  autocommit(false);
  container_update();
  // Nothing written: SQLParamData asks again, and SQLCancel leaves the
  // column as it was.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, cancel());
  // An empty first piece executes nothing: the pieces behind it still make
  // the value.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put(""));
  EXPECT_EQ(SQL_SUCCESS, put("0123456789"));
  EXPECT_EQ(SQL_SUCCESS, put("abcdef"));
  EXPECT_EQ(SQL_SUCCESS, param_data());
  EXPECT_EQ("0123456789abcdef", sent_value(1));
  // Only an empty piece: the statement runs with the empty value.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put(""));
  EXPECT_EQ(SQL_SUCCESS, param_data());
  note_state();
  driver_test::expect_golden("data_at_execution_container.calls", log.text());
}

TEST_F(DataAtExecution, AutocommitAfterTheValueAndAFailingCommit) {
  autocommit(true);
  container_update();
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("bytes"));
  EXPECT_EQ(SQL_SUCCESS, param_data());
  // A commit that fails fails the call.
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("bytes"));
  const size_t statements = scripted_runtime::calls_of(Entry::statement).size();
  // SUBTRANS END, then the COMMIT WORK that fails.
  scripted_runtime::answer_nth(Entry::statement, static_cast<int>(statements) + 2,
                               scripted_runtime::error_reply(-9, "COMMIT NOT POSSIBLE"));
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  note_state();
  driver_test::expect_golden("data_at_execution_autocommit.calls", log.text());
}

TEST_F(DataAtExecution, APieceSizeThatMovesNothingEndsTheCall) {
  autocommit(false);
  container_update();
  // MaxBlockSize 1 unguarded would make pieces of nothing.
  dbc_of(hdbc)->blocksize = 1;
  EXPECT_EQ(SQL_NEED_DATA, execute());
  EXPECT_EQ(SQL_NEED_DATA, param_data());
  EXPECT_EQ(SQL_SUCCESS, put("bytes"));
  EXPECT_EQ(SQL_ERROR, param_data());
  note_error();
  EXPECT_TRUE(scripted_runtime::calls_of(Entry::execute).empty());
}

TEST_F(DataAtExecution, BoundLongValuesLongerThanTheLongSizeGoWhole) {
  autocommit(false);
  ASSERT_EQ(SQL_SUCCESS, prepare("INSERT INTO T VALUES (?, ?, ?)",
                                 {parameter(coltype_long), parameter(coltype_integer, 10),
                                  parameter(coltype_long_byte)}));
  // A text up to its NUL, twice the LONG size and a bit.
  const std::string text = value_of(70000);
  SDWORD nts = SQL_NTS;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                          0, 0, const_cast<char*>(text.c_str()), 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                          0, &key, 0, nullptr));
  // Bytes given as hexadecimal digits: each piece takes two digits a byte.
  std::string bytes(40000, '\0');
  std::string digits;
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i * 7 % 256);
    char two[3];
    std::snprintf(two, sizeof two, "%02X", static_cast<unsigned char>(bytes[i]));
    digits += two;
  }
  SDWORD digit_count = static_cast<SDWORD>(digits.size());
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR,
                                          SQL_LONGVARBINARY, 0, 0, digits.data(), 0,
                                          &digit_count));
  // Two more pieces of the text, two of the bytes, the empty one that
  // ends them, with which the kernel runs the statement.
  Reply ran;
  ran.rows = 1;
  scripted_runtime::answer_nth(Entry::put_long, 5, ran);
  EXPECT_EQ(SQL_SUCCESS, execute());
  note_state();
  EXPECT_EQ(text, sent_value(1));
  EXPECT_EQ(bytes, sent_value(3, false));
  SDWORD rows = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(1, rows);
  driver_test::expect_golden("bound_long_values.calls", log.text());
}

// MaxBlockSize from the profile: 2 gives pieces of one byte, and the value
// still ends.
class SmallPieces : public driver_test::ConnectionTest {};

TEST_F(SmallPieces, MaxBlockSizeTwoSendsOneByteAPieceAndEnds) {
  write_profile("[lorva]\nServerDB = LORVADB\nServerNode = kernelhost\nMaxBlockSize = 2\n");
  const HDBC hdbc = connected();
  ASSERT_EQ(2, dbc_of(hdbc)->blocksize);
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, 0));
  HSTMT hstmt = alloc_stmt(hdbc);
  Reply described;
  described.fields = {parameter(coltype_long_byte)};
  scripted_runtime::answer(Entry::parse, described);
  ASSERT_EQ(SQL_SUCCESS,
            SQLPrepare(hstmt, text("UPDATE T SET L = ? WHERE K = 1"), SQL_NTS));
  SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0,
                                          0, token(1), 0, &at_exec));
  scripted_runtime::reset();
  CallLog log;
  PTR t = nullptr;
  log.api("SQLExecute", SQLExecute(hstmt));
  log.api("SQLParamData", SQLParamData(hstmt, &t));
  char bytes[] = "abcde";
  EXPECT_EQ(SQL_SUCCESS, log.api("SQLPutData \"abcde\" 5", SQLPutData(hstmt, bytes, 5)));
  EXPECT_EQ(SQL_SUCCESS, log.api("SQLParamData", SQLParamData(hstmt, &t)));
  // The execute with "a", four pieces of one byte, and the empty one.
  EXPECT_EQ(5u, scripted_runtime::calls_of(Entry::put_long).size());
  driver_test::expect_golden("data_at_execution_small_pieces.calls", log.text());
  EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
}

}  // namespace
