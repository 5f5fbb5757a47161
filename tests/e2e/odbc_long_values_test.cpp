// LONG values through the ODBC driver against the real stand-in kernel and
// the real SQL runtime, over local IPC and over TCP: the Container write of
// the gateway's database file system (a LONG BYTE parameter at execution,
// its pieces by SQLPutData) for values of 0, 1, 32766, 32767 and 100000
// bytes and 1 MB, each read back by SQLGetData as SQL_C_BINARY in pieces
// with the lengths the gateway relies on; a LONG text read as SQL_C_CHAR
// under each LongVarTrunc rule; a bound text longer than the LONG size;
// a row with two LONG columns, read in order and the second alone; and
// SQLCancel after a first piece, which leaves the column as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::text;
using odbc_e2e::Transport;

// Message types of the orders in the kernel's log.
constexpr int message_plain = 0;
constexpr int message_execute = 2;
constexpr int message_put_value = 28;

// A value whose every byte can be told from its neighbours, zero bytes
// included for the byte values.
std::string value_of(size_t n, bool bytes) {
  std::string v(n, ' ');
  for (size_t i = 0; i < n; ++i) {
    const size_t x = i * 7 + i / 251;
    v[i] = bytes ? static_cast<char>(x % 256) : static_cast<char>('!' + x % 90);
  }
  return v;
}

class OdbcLongValuesE2e : public odbc_e2e::DriverKernel {
 protected:
  HSTMT hstmt = 0;

  void TearDown() override {
    if (hdbc != 0) disconnect();
    odbc_e2e::DriverKernel::TearDown();
  }

  // The gateway's connection, autocommit off; the profile's section gets
  // `keys` besides the server.
  void connect(const std::string& keys = {}) {
    if (!kernel.running()) start_kernel({}, "DEUSER SECRET\n", keys);
    write_profile(keys);
    open();
    ASSERT_EQ(SQL_SUCCESS, driver_connect(gateway_string("deuser", "secret"))) << error_text();
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectOption(hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocStmt(hdbc, &hstmt));
  }
  void disconnect() {
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_DROP));
    EXPECT_EQ(SQL_SUCCESS, SQLDisconnect(hdbc)) << error_text();
    close();
    hdbc = 0;
  }
  void write_profile(const std::string& keys) {
    std::string profile = "[lorva]\nServerDB = LORVADB\n";
    if (tcp()) profile += "ServerNode = localhost\n";
    dir.write("spool/config/odbc.ini", profile + keys);
  }
  std::string why(HSTMT h) {
    UCHAR state[6] = {};
    UCHAR message[512] = {};
    SDWORD native = 0;
    SWORD length = 0;
    SQLError(0, 0, h, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
           reinterpret_cast<char*>(message);
  }
  void direct(const std::string& statement) {
    ASSERT_EQ(SQL_SUCCESS, SQLExecDirect(hstmt, text(statement), SQL_NTS)) << why(hstmt);
  }
  void commit() { ASSERT_EQ(SQL_SUCCESS, SQLTransact(henv, hdbc, SQL_COMMIT)) << error_text(); }

  // The Container write: Data at execution with the token 1 (SQL_C_BINARY
  // to SQL_BINARY, SQL_LEN_DATA_AT_EXEC(0)), SQLExecute and SQLParamData
  // with SQL_NEED_DATA, the pieces, SQLParamData with SQL_SUCCESS.
  void write_container(SDWORD key, const std::string& value, size_t chunk) {
    ASSERT_EQ(SQL_SUCCESS,
              SQLPrepare(hstmt, text("UPDATE CONTAINER SET DATA = ? WHERE K = ?"), SQL_NTS))
        << why(hstmt);
    SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0,
                                            0, reinterpret_cast<PTR>(1), 0, &at_exec));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &key, 0, nullptr));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt)) << why(hstmt);
    PTR token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(hstmt, &token)) << why(hstmt);
    ASSERT_EQ(reinterpret_cast<PTR>(1), token);
    size_t at = 0;
    do {  // an empty value too gets its one piece
      const size_t n = std::min(chunk, value.size() - at);
      ASSERT_EQ(SQL_SUCCESS,
                SQLPutData(hstmt, const_cast<char*>(value.data() + at), static_cast<SDWORD>(n)))
          << why(hstmt);
      at += n;
    } while (at < value.size());
    ASSERT_EQ(SQL_SUCCESS, SQLParamData(hstmt, &token)) << why(hstmt);
    SDWORD rows = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
    EXPECT_EQ(1, rows);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  }

  // Opens `query` (its one parameter the key) and fetches its row.
  void fetch_row(const std::string& query, SDWORD* key) {
    ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text(query), SQL_NTS)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, key, 0, nullptr));
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(hstmt)) << why(hstmt);
  }
  void close_cursor() {
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_CLOSE));
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  }

  // Column `column` of the row by SQLGetData as SQL_C_BINARY in pieces of
  // `size` bytes, each call checked: the bytes still to come before it, or
  // SQL_NO_TOTAL with 01004 while more follow than the buffer holds; then
  // SQL_NO_DATA_FOUND. `expected` is the value the column must hold.
  std::string read_binary(UWORD column, const std::string& expected, SDWORD size) {
    std::string value;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int calls = 0;; ++calls) {
      SDWORD length = 12345;
      const RETCODE rc = SQLGetData(hstmt, column, SQL_C_BINARY, buffer.data(), size, &length);
      if (rc == SQL_NO_DATA_FOUND) break;
      const size_t rest = expected.size() - std::min(expected.size(), value.size());
      if (rest > static_cast<size_t>(size)) {
        EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc) << why(hstmt);
        EXPECT_EQ(SQL_NO_TOTAL, length);
        value.append(buffer.data(), static_cast<size_t>(size));
      } else {
        EXPECT_EQ(SQL_SUCCESS, rc) << why(hstmt);
        EXPECT_EQ(static_cast<SDWORD>(rest), length) << "the bytes still to come";
        value.append(buffer.data(), std::min(rest, static_cast<size_t>(std::max(length, 0))));
      }
      if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
      if (calls > 5000) {
        ADD_FAILURE() << "no end";
        break;
      }
    }
    return value;
  }

  // Column `column` as SQL_C_CHAR in buffers of `size` bytes, each piece
  // `size` - 1 characters and a NUL until the last; the first call's
  // length word into *first_length.
  std::string read_text(UWORD column, SDWORD size, SDWORD* first_length) {
    std::string value;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int calls = 0; calls < 5000; ++calls) {
      SDWORD length = 12345;
      const RETCODE rc = SQLGetData(hstmt, column, SQL_C_CHAR, buffer.data(), size, &length);
      if (calls == 0 && first_length != nullptr) *first_length = length;
      if (rc == SQL_NO_DATA_FOUND) break;
      EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << why(hstmt);
      if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
      value += buffer.data();
      if (rc == SQL_SUCCESS) {
        EXPECT_EQ(static_cast<SDWORD>(std::string(buffer.data()).size()), length);
      }
    }
    return value;
  }

  // The stored value of CONTAINER row `key` through SQLGetData, whole.
  std::string stored(SDWORD key, bool* null = nullptr) {
    fetch_row("SELECT DATA FROM CONTAINER WHERE K = ?", &key);
    std::vector<char> buffer(1 << 20);
    SDWORD length = 0;
    const RETCODE rc = SQLGetData(hstmt, 1, SQL_C_BINARY, buffer.data(),
                                  static_cast<SDWORD>(buffer.size()), &length);
    EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA_FOUND) << why(hstmt);
    if (null != nullptr) *null = length == SQL_NULL_DATA;
    close_cursor();
    return length > 0 ? std::string(buffer.data(), static_cast<size_t>(length)) : std::string();
  }

  // The kernel's logged orders as their message types and texts, in order.
  struct Order {
    int type;
    std::string text;
  };
  std::vector<Order> typed_orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("kernel.log")));
    std::vector<Order> seen;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(": order ");
      if (at == std::string::npos) continue;
      const size_t type = line.find(" type ", at);
      const size_t open = line.find('"', at);
      const size_t close = line.rfind('"');
      if (type == std::string::npos || open == std::string::npos || close <= open) continue;
      seen.push_back({std::atoi(line.c_str() + type + 6), line.substr(open + 1, close - open - 1)});
    }
    return seen;
  }

  size_t count_of(const std::string& order) {
    const auto all = orders();
    return static_cast<size_t>(std::count(all.begin(), all.end(), order));
  }
};

TEST_P(OdbcLongValuesE2e, ContainerWritesReadBackInPiecesWithTheirLengths) {
  connect();
  direct("CREATE TABLE CONTAINER (K INTEGER, DATA LONG BYTE)");
  const size_t sizes[] = {0, 1, 32766, 32767, 100000, 1u << 20};
  for (SDWORD k = 1; k <= 6; ++k) {
    direct("INSERT INTO CONTAINER VALUES (" + std::to_string(k) + ", NULL)");
  }
  commit();
  SDWORD key = 0;
  for (const size_t size : sizes) {
    SCOPED_TRACE(size);
    ++key;
    const std::string value = value_of(size, true);
    // The gateway's pieces, which the driver cuts to its own.
    const size_t before = typed_orders().size();
    write_container(key, value, size > 100000 ? 65536 : 10000);
    if (size > 0) {
      // Behind the parse: SUBTRANS BEGIN, one execute, the rest of the
      // value in put-value orders of at most 8000 bytes, SUBTRANS END.
      std::vector<Order> sent = typed_orders();
      sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
      const auto begin = std::find_if(sent.begin(), sent.end(), [](const Order& o) {
        return o.type == message_plain && o.text == "SUBTRANS BEGIN";
      });
      ASSERT_NE(sent.end(), begin);
      ASSERT_GE(sent.end() - begin, 3);
      EXPECT_EQ(message_execute, begin[1].type);
      EXPECT_EQ("SUBTRANS END", sent.back().text);
      const auto puts = std::count_if(begin + 2, sent.end() - 1, [](const Order& o) {
        return o.type == message_put_value;
      });
      EXPECT_EQ(sent.end() - begin - 3, puts) << "nothing else between";
      EXPECT_GE(static_cast<size_t>(puts + 1) * 8000, size);
    }
    commit();
    for (const SDWORD piece : {SDWORD{1000}, SDWORD{32767}, SDWORD{40000}}) {
      SCOPED_TRACE(piece);
      fetch_row("SELECT DATA FROM CONTAINER WHERE K = ?", &key);
      EXPECT_EQ(value, read_binary(1, value, piece));
      close_cursor();
    }
  }
  // Each value but the empty one went in one execute inside its own
  // subtransaction; the empty one only with the closing SQLParamData.
  EXPECT_EQ(5u, count_of("SUBTRANS BEGIN 0"));
  EXPECT_EQ(5u, count_of("SUBTRANS END 0"));
}

TEST_P(OdbcLongValuesE2e, ALongTextAsCharacterUnderEachTruncationRule) {
  connect();
  direct("CREATE TABLE NOTES (K INTEGER, TX LONG)");
  // A bound text far longer than the LONG size, up to its NUL.
  const std::string note = value_of(100000, false);
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("INSERT INTO NOTES VALUES (1, ?)"), SQL_NTS));
  SDWORD nts = SQL_NTS;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                          0, 0, const_cast<char*>(note.c_str()), 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  SDWORD rows = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLRowCount(hstmt, &rows));
  EXPECT_EQ(1, rows);
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  commit();
  struct Rule {
    const char* key;
    SDWORD reported;
  };
  const Rule rules[] = {{"", SQL_NO_TOTAL},
                        {"LongVarTrunc = SQL_NO_TOTAL\n", SQL_NO_TOTAL},
                        {"LongVarTrunc = LONG_MAX\n", 2147483647},
                        {"LongVarTrunc = cbValueMax\n", 40000},
                        {"LongVarTrunc = cbValueMax+1\n", 40001},
                        {"LongVarTrunc = 500000\n", 500000}};
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.key);
    disconnect();
    connect(r.key);
    SDWORD key = 1;
    fetch_row("SELECT TX FROM NOTES WHERE K = ?", &key);
    SDWORD first = 0;
    EXPECT_EQ(note, read_text(1, 40000, &first));
    EXPECT_EQ(r.reported, first);
    close_cursor();
  }
}

TEST_P(OdbcLongValuesE2e, ARowWithTwoLongColumns) {
  connect();
  direct("CREATE TABLE PAIRS (K INTEGER, A LONG BYTE, B LONG)");
  const std::string a = value_of(50000, true);
  const std::string b = value_of(70000, false);
  // Both bound: the first goes with the execute, the second behind it.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(hstmt, text("INSERT INTO PAIRS VALUES (1, ?, ?)"), SQL_NTS));
  SDWORD a_length = static_cast<SDWORD>(a.size());
  SDWORD nts = SQL_NTS;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY,
                                          SQL_LONGVARBINARY, 0, 0, const_cast<char*>(a.data()), 0,
                                          &a_length));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                          0, 0, const_cast<char*>(b.c_str()), 0, &nts));
  ASSERT_EQ(SQL_SUCCESS, SQLExecute(hstmt)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  commit();
  SDWORD key = 1;
  fetch_row("SELECT A, B FROM PAIRS WHERE K = ?", &key);
  EXPECT_EQ(a, read_binary(1, a, 30000));
  EXPECT_EQ(b, read_text(2, 30000, nullptr));
  close_cursor();
  // The second alone: the first is left, the second read from its start.
  fetch_row("SELECT A, B FROM PAIRS WHERE K = ?", &key);
  EXPECT_EQ(b, read_text(2, 30000, nullptr));
  close_cursor();
}

TEST_P(OdbcLongValuesE2e, CancelAfterAFirstPieceLeavesTheColumnAsItWas) {
  connect();
  direct("CREATE TABLE CONTAINER (K INTEGER, DATA LONG BYTE)");
  direct("INSERT INTO CONTAINER VALUES (1, NULL)");
  direct("INSERT INTO CONTAINER VALUES (2, NULL)");
  commit();
  write_container(2, "OLD VALUE", 100);
  commit();
  for (SDWORD key : {SDWORD{1}, SDWORD{2}}) {
    ASSERT_EQ(SQL_SUCCESS,
              SQLPrepare(hstmt, text("UPDATE CONTAINER SET DATA = ? WHERE K = ?"), SQL_NTS));
    SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0,
                                            0, reinterpret_cast<PTR>(1), 0, &at_exec));
    ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                            0, &key, 0, nullptr));
    ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt));
    PTR token = nullptr;
    ASSERT_EQ(SQL_NEED_DATA, SQLParamData(hstmt, &token));
    const std::string piece = value_of(50000, true);
    ASSERT_EQ(SQL_SUCCESS, SQLPutData(hstmt, const_cast<char*>(piece.data()), 50000)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, SQLCancel(hstmt)) << why(hstmt);
    ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  }
  commit();
  bool null = false;
  EXPECT_EQ("", stored(1, &null));
  EXPECT_TRUE(null) << "the long column keeps its NULL";
  EXPECT_EQ("OLD VALUE", stored(2));
  EXPECT_EQ(2u, count_of("SUBTRANS ROLLBACK 0"));
}

TEST_P(OdbcLongValuesE2e, APieceThatMeetsTheTimeoutIsNotSentAgain) {
  // The first put-value order is answered with the time-out, unexecuted.
  start_kernel({"--fault-type", "28", "--fault-code", "700"});
  connect();
  direct("CREATE TABLE CONTAINER (K INTEGER, DATA LONG BYTE)");
  direct("INSERT INTO CONTAINER VALUES (1, NULL)");
  commit();
  ASSERT_EQ(SQL_SUCCESS,
            SQLPrepare(hstmt, text("UPDATE CONTAINER SET DATA = ? WHERE K = ?"), SQL_NTS));
  SDWORD at_exec = SQL_LEN_DATA_AT_EXEC(0);
  SDWORD key = 1;
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_BINARY, 0,
                                          0, reinterpret_cast<PTR>(1), 0, &at_exec));
  ASSERT_EQ(SQL_SUCCESS, SQLBindParameter(hstmt, 2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                                          0, &key, 0, nullptr));
  ASSERT_EQ(SQL_NEED_DATA, SQLExecute(hstmt));
  PTR token = nullptr;
  ASSERT_EQ(SQL_NEED_DATA, SQLParamData(hstmt, &token));
  // The first piece goes whole with the execute, the second in a put-value
  // order, which meets the time-out: SQLPutData defers it.
  const std::string piece = value_of(1000, true);
  ASSERT_EQ(SQL_SUCCESS, SQLPutData(hstmt, const_cast<char*>(piece.data()), 1000)) << why(hstmt);
  ASSERT_EQ(SQL_SUCCESS, SQLPutData(hstmt, const_cast<char*>(piece.data()), 1000)) << why(hstmt);
  ASSERT_EQ(SQL_ERROR, SQLParamData(hstmt, &token));
  UCHAR state[6] = {};
  SDWORD native = 0;
  SWORD length = 0;
  UCHAR message[256] = {};
  SQLError(0, 0, hstmt, state, &native, message, sizeof message, &length);
  EXPECT_STREQ("S1T00", reinterpret_cast<char*>(state));
  std::vector<Order> sent = typed_orders();
  EXPECT_EQ(1, std::count_if(sent.begin(), sent.end(),
                             [](const Order& o) { return o.type == message_put_value; }))
      << "the piece is not sent again";
  EXPECT_EQ(2u, count_of("CONNECT 0")) << "the session was opened again";
  // The connection goes on; the statement never ran.
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(hstmt, SQL_RESET_PARAMS));
  commit();
  bool null = false;
  EXPECT_EQ("", stored(1, &null));
  EXPECT_TRUE(null);
}

INSTANTIATE_TEST_SUITE_P(Transports, OdbcLongValuesE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

}  // namespace
