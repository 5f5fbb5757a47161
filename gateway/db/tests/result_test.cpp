// Results over the fake driver: values read in pieces of the caller's buffer
// (long, numeric, binary as text, NULL, unknown lengths), the header row,
// start row and row limit, the column walk, refusals, and the statement of
// every path dropped.
#include "gateway/db/result.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gateway/db/odbc_calls.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::S;
using db_fixture::U;
using fake_odbc::Column;
using fake_odbc::ResultSet;

// One piece as DbSqlGetFieldText or DbSqlGetFieldBinary delivered it.
struct Piece {
  // `ok` is the call's return value, and `null` and `more` are the two flags it fills. Comparing a
  // whole Piece at once also checks that a refused call leaves empty text, length 0 and both flags
  // 0.
  int ok;
  std::string text;
  int32_t length;
  int32_t null;
  int32_t more;
  bool operator==(const Piece&) const = default;
};

// Lets GoogleTest print a Piece readably when a comparison fails, instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Piece& p) {
  return os << "{ok " << p.ok << ", \"" << p.text << "\", length " << p.length << ", null "
            << p.null << ", more " << p.more << "}";
}

// Every test starts with a connection, opens a scripted result through Open() and reads it with
// Text(), Binary() or NextRow(). The error text of the last such read stays in the member `err`.
class ResultTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    ASSERT_NE(nullptr, conn);
  }

  // Queues `rs` and opens it as a query.
  Result* Open(const ResultSet& rs, int32_t header = 0, uint32_t start = 0, uint32_t max = 0) {
    // The result must be queued first because DbSqlOpen executes the statement. `start` and `max`
    // of 0 mean from the first row and without a limit.
    fake_odbc::queue_result(rs);
    Result* r = nullptr;
    UCString err[1002];
    // EXPECT and not ASSERT, since a fatal assertion can be used in void functions only. The local
    // `err` keeps a failing open apart from the member's text.
    EXPECT_EQ(1, DbSqlOpen(&r, conn, U("select * from T").data(), header, start, max, sizeof err,
                           err))
        << S(err);
    return r;
  }

  Piece Text(Result* r, uint32_t size) {
    // 16 bytes more than the callee is told about, all filled with a pattern, so a write past
    // `size` is noticed at the end.
    std::vector<UCString> buffer(size + 16, 0xA5);
    // -9 is no value the call could return, so a length or flag it fails to set is seen in the
    // comparison.
    int32_t length = -9;
    int32_t flags[2] = {-9, -9};
    Piece p;
    p.ok = DbSqlGetFieldText(r, size, buffer.data(), &length, flags, sizeof err, err);
    // Reads up to the terminator, so the call has to terminate the buffer on a refusal as well.
    p.text = S(buffer.data());
    p.length = length;
    p.null = flags[0];
    p.more = flags[1];
    for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ(0xA5, buffer[i]) << "written past";
    return p;
  }

  Piece Binary(Result* r, uint32_t size) {
    std::string buffer(size + 16, '\xA5');
    int32_t length = -9;
    int32_t flags[2] = {-9, -9};
    Piece p;
    p.ok = DbSqlGetFieldBinary(r, size, buffer.data(), &length, flags, sizeof err, err);
    // Bytes have no terminator and may contain zeros, so the returned length alone decides what
    // belongs to the piece.
    p.text = buffer.substr(0, length > 0 ? static_cast<size_t>(length) : 0);
    p.length = length;
    p.null = flags[0];
    p.more = flags[1];
    for (size_t i = size; i < buffer.size(); ++i) EXPECT_EQ('\xA5', buffer[i]) << "written past";
    return p;
  }

  // Every piece of the current value until more follows is clear.
  std::vector<Piece> AllText(Result* r, uint32_t size) {
    // Stops at a failed call, at a clear `more` flag, or after 100 pieces, so a flag that never
    // clears fails the test instead of hanging it.
    std::vector<Piece> pieces;
    do {
      pieces.push_back(Text(r, size));
    } while (pieces.back().ok == 1 && pieces.back().more == 1 && pieces.size() < 100);
    return pieces;
  }

  // Fetches the next row and reads its first value whole with a big buffer;
  // "!" and the message when the fetch fails.
  std::string NextRow(Result* r) {
    // The "!" marks a failure in the same string as a value. The row test relies on it to compare
    // values and the final message in one list.
    if (!DbSqlFetchRow(r, sizeof err, err)) return "!" + S(err);
    std::string value;
    for (const Piece& p : AllText(r, 200)) value += p.text;
    return value;
  }

  // Each value becomes a row of its own under the one column, so a test can walk several values
  // with DbSqlFetchRow.
  static ResultSet OneColumn(SWORD type, std::vector<fake_odbc::Value> values,
                             const std::string& name = "C") {
    ResultSet rs;
    rs.columns = {Column{name, type, 10, 0, SQL_NULLABLE}};
    for (auto& v : values) rs.rows.push_back({v});
    return rs;
  }

  UCString err[1002];
  Connection* conn = nullptr;
};

// ---- Pieces of text ---------------------------------------------------------------------

TEST_F(ResultTest, ALongValueComesInPiecesOfTheBuffer) {
  // A repeating alphabet, so a piece cut at the wrong place differs in its letters and not just in
  // its length.
  std::string value;
  for (int i = 0; i < 10000; ++i) value += static_cast<char>('a' + i % 26);
  Result* r = Open(OneColumn(SQL_LONGVARCHAR, {fake_odbc::text(value)}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err)) << S(err);
  // 8202 bytes are 4101 characters, less one for the terminator 4100. The 10000 characters come as
  // 4100, 4100 and 1800.
  auto pieces = AllText(r, 8202);
  ASSERT_EQ(3u, pieces.size());
  EXPECT_EQ((Piece{1, value.substr(0, 4100), 4100, 0, 1}), pieces[0]);
  EXPECT_EQ((Piece{1, value.substr(4100, 4100), 4100, 0, 1}), pieces[1]);
  EXPECT_EQ((Piece{1, value.substr(8200), 1800, 0, 0}), pieces[2]);
  // The driver delivers one byte per character, so it is given 4101 bytes, half of the caller's
  // 8202, and each piece is a read of its own.
  for (const auto& call : fake_odbc::calls("SQLGetData")) {
    EXPECT_EQ((std::vector<int64_t>{r->hstmt, 1, SQL_C_CHAR, 4101}), call.args);
  }
  // Past the end the driver has nothing more.
  EXPECT_EQ((Piece{0, "", 0, 0, 0}), Text(r, 8202));
  EXPECT_EQ(kSqlNoDataFound, S(err));
}

TEST_F(ResultTest, ANumericValueIsReadOnceAndCut) {
  Result* r = Open(OneColumn(SQL_DECIMAL, {fake_odbc::text("-1234567.891"), fake_odbc::text("7")}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err)) << S(err);
  EXPECT_EQ(1, IsNumericFieldP(r));
  auto pieces = AllText(r, 10);  // c = 5: pieces of 4
  // The 12 characters fall into three pieces of 4. The last is full and yet has `more` clear, so
  // the end is known from the remaining length and not from a short piece.
  EXPECT_EQ((std::vector<Piece>{{1, "-123", 4, 0, 1}, {1, "4567", 4, 0, 1}, {1, ".891", 4, 0, 0}}),
            pieces);
  auto reads = fake_odbc::calls("SQLGetData");
  // Three pieces came from a single read: the whole number is fetched at the first call, and later
  // pieces are cut from what was kept.
  ASSERT_EQ(1u, reads.size());
  EXPECT_EQ(4097, reads[0].args[3]);
  // Once done: an empty piece, success, and the end's text.
  EXPECT_EQ((Piece{1, "", 0, 0, 0}), Text(r, 10));
  EXPECT_EQ(kSqlNoDataFound, S(err));
  // The next row reads afresh.
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ((Piece{1, "7", 1, 0, 0}), Text(r, 10));
  // As bytes, a numeric value is cut the same way.
  ASSERT_EQ(1, DbSqlClose(r, sizeof err, err));
  r = Open(OneColumn(SQL_INTEGER, {fake_odbc::text("123456")}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // The binary form needs no terminator, so a buffer of 4 delivers 4 characters where the text
  // form would need 10 bytes.
  EXPECT_EQ((Piece{1, "1234", 4, 0, 1}), Binary(r, 4));
  EXPECT_EQ((Piece{1, "56", 2, 0, 0}), Binary(r, 4));
  // One byte less than the 4097 of the text read, again because there is no terminator.
  EXPECT_EQ(4096, fake_odbc::calls("SQLGetData").back().args[3]);
  EXPECT_EQ(SQL_C_BINARY, fake_odbc::calls("SQLGetData").back().args[2]);
}

TEST_F(ResultTest, BinaryAsTextNeedsAnOddRoom) {
  // The length 5 is given because the value is bytes and not text. As text each byte becomes two
  // hex digits.
  Result* r = Open(OneColumn(SQL_VARBINARY, {fake_odbc::text(std::string("\x01\x23\xAB\xCD\xEF", 5))}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ(1, DbSqlFieldIsBinary(r));
  EXPECT_EQ(0, DbSqlFieldIsLong(r));
  // 4 characters less the terminator leave 3 digits, which would split a byte between two pieces.
  // The call refuses before asking the driver, so nothing of the value is lost.
  EXPECT_EQ((Piece{0, "", 0, 0, 0}), Text(r, 8));  // c = 4
  EXPECT_EQ("Internal Error : Even Buffer Length For Hexcode Data", S(err));
  EXPECT_EQ(0u, fake_odbc::count("SQLGetData"));
  // 5 characters leave 4 digits, two whole bytes a piece. The value starts at 01, which shows that
  // the refused call consumed nothing.
  auto pieces = AllText(r, 10);  // c = 5
  EXPECT_EQ((std::vector<Piece>{{1, "0123", 4, 0, 1}, {1, "ABCD", 4, 0, 1}, {1, "EF", 2, 0, 0}}),
            pieces);
}

TEST_F(ResultTest, ANullValueIsFlaggedAndEmpty) {
  ResultSet rs;
  // One column for each way of reading: plain text, a number fetched whole, and long binary data.
  rs.columns = {Column{"TXT", SQL_VARCHAR, 10, 0, SQL_NULLABLE},
                Column{"NUM", SQL_DECIMAL, 10, 0, SQL_NULLABLE},
                Column{"BIN", SQL_LONGVARBINARY, 2147483647, 0, SQL_NULLABLE}};
  rs.rows = {{fake_odbc::null_value(), fake_odbc::null_value(), fake_odbc::null_value()}};
  Result* r = Open(rs);
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // NULL is a success, not a failure. The null flag alone tells it from an empty value, as text
  // and length are the same for both.
  EXPECT_EQ((Piece{1, "", 0, 1, 0}), Text(r, 100));
  ASSERT_EQ(1, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ((Piece{1, "", 0, 1, 0}), Text(r, 100));
  ASSERT_EQ(1, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ(1, DbSqlFieldIsLong(r));
  EXPECT_EQ((Piece{1, "", 0, 1, 0}), Binary(r, 100));
}

TEST_F(ResultTest, UnknownLengthsAndOtherWarnings) {
  Result* r = Open(OneColumn(SQL_LONGVARCHAR, {fake_odbc::unknown_length("abcdefg"),
                                               fake_odbc::text("warned")}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // SQL_NO_TOTAL: a cut piece holds the room, the last one its own length.
  EXPECT_EQ((std::vector<Piece>{{1, "abcd", 4, 0, 1}, {1, "efg", 3, 0, 0}}), AllText(r, 10));
  // A warning other than a cut is no reason to read on.
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // State 01S07 is a warning but not 01004, the state for cut data. Taking each warning for a cut
  // would set `more` and send the caller for a piece that does not exist.
  fake_odbc::answer("SQLGetData", SQL_SUCCESS_WITH_INFO, {"01S07", 0, "Fractional truncation"});
  EXPECT_EQ((Piece{1, "warned", 6, 0, 0}), Text(r, 100));
}

TEST_F(ResultTest, BinaryPiecesAndAnUnknownLastLength) {
  // The explicit length is needed because the very first byte is zero.
  std::string bytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);
  Result* r = Open(OneColumn(SQL_LONGVARBINARY, {fake_odbc::text(bytes),
                                                 fake_odbc::unknown_length(bytes)}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ((Piece{1, bytes.substr(0, 4), 4, 0, 1}), Binary(r, 4));
  EXPECT_EQ((Piece{1, bytes.substr(4, 4), 4, 0, 1}), Binary(r, 4));
  EXPECT_EQ((Piece{1, bytes.substr(8), 2, 0, 0}), Binary(r, 4));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // The same ten bytes with unknown length: two pieces are full and cut. The third holds 2 bytes,
  // but no length says so and bytes have no terminator to search for, so the call fails instead of
  // guessing.
  EXPECT_EQ(1, Binary(r, 4).more);
  EXPECT_EQ(1, Binary(r, 4).more);
  EXPECT_EQ(0, Binary(r, 4).ok);
  EXPECT_EQ("Internal Error : Could Not Determine Length Of Returned Binary Data", S(err));
}

TEST_F(ResultTest, TheHeaderRowDeliversTheNamesInPieces) {
  ResultSet rs;
  rs.columns = {Column{"ABCDEFGHIJKLMNOPQRSTUVWXY", SQL_VARBINARY, 10, 0, SQL_NULLABLE},
                Column{"N", SQL_INTEGER, 10, 0, SQL_NULLABLE}};
  rs.rows = {{fake_odbc::text("\x01"), fake_odbc::text("5")}};
  // With the header on, the first fetch delivers the column names as if they were a row of data,
  // read by the same calls.
  Result* r = Open(rs, 1);
  // The name buffer's real size goes to the driver, which keeps 18.
  for (const auto& c : fake_odbc::calls("SQLDescribeCol")) EXPECT_EQ(19, c.args[2]);
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // A binary column's name is text and takes any room; nothing is read.
  EXPECT_EQ((std::vector<Piece>{{1, "ABCDEFG", 7, 0, 1}, {1, "HIJKLMN", 7, 0, 1},
                                {1, "OPQR", 4, 0, 0}}),
            AllText(r, 16));
  EXPECT_EQ((Piece{1, "", 0, 0, 0}), Text(r, 16));
  EXPECT_EQ(kSqlNoDataFound, S(err));
  ASSERT_EQ(1, DbSqlFetchField(r, sizeof err, err));
  // A name can also be read through the binary call, where its characters are delivered as bytes.
  EXPECT_EQ((Piece{1, "N", 1, 0, 0}), Binary(r, 4));
  EXPECT_EQ(0u, fake_odbc::count("SQLGetData"));
  // The next row is data row 1.
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  // The column is now read as what it is: the byte 01 becomes the two digits "01".
  EXPECT_EQ((Piece{1, "01", 2, 0, 0}), Text(r, 10));
}

// ---- Rows and columns ------------------------------------------------------------------------

TEST_F(ResultTest, HeaderStartRowAndMaximumRows) {
  struct Case {
    int32_t header;
    uint32_t start, max;
    std::vector<std::string> delivered;  // then the failure's message
  };
  // The "!" at the front is added by NextRow(); the rest is the message of the failed fetch.
  const std::string kEnd = "!SQL : No Data Found";
  const std::string kExceeded = "!Internal Error : Specified Number Of Rows Exceeded";
  // With a header the names are row 1, and both `start` and `max` count them: {1, 3, 2} skips V
  // and r1 and delivers r2 and r3. A start of 0 is the same as 1. Five data rows and the header
  // make 6, so {1, 7, 0} ends at once.
  const std::vector<Case> cases = {
      {1, 1, 3, {"V", "r1", "r2", kExceeded}},
      {1, 0, 0, {"V", "r1", "r2", "r3", "r4", "r5", kEnd}},
      {1, 2, 0, {"r1", "r2", "r3", "r4", "r5", kEnd}},
      {1, 3, 2, {"r2", "r3", kExceeded}},
      {0, 2, 0, {"r2", "r3", "r4", "r5", kEnd}},
      {0, 0, 2, {"r1", "r2", kExceeded}},
      {0, 5, 0, {"r5", kEnd}},
      {0, 6, 0, {kEnd}},
      {1, 7, 0, {kEnd}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "header " << k.header << " start " << k.start << " max "
                                    << k.max);
    Result* r = Open(OneColumn(SQL_VARCHAR,
                               {fake_odbc::text("r1"), fake_odbc::text("r2"), fake_odbc::text("r3"),
                                fake_odbc::text("r4"), fake_odbc::text("r5")},
                               "V"),
                     k.header, k.start, k.max);
    std::vector<std::string> got;
    do {
      // NextRow() is called until its answer begins with "!". The bound of 10 lies above the
      // longest list, so a result that never ends still shows up as a difference.
      got.push_back(NextRow(r));
    } while (got.back()[0] != '!' && got.size() < 10);
    EXPECT_EQ(k.delivered, got);
    int32_t info[2] = {-1, -1};
    ASSERT_EQ(1, DbResultInfo(r, info, sizeof err, err));
    // The first value is 1 when the driver has reported the end of the rows. Stopping at the row
    // limit leaves it 0, since there may be more rows behind.
    EXPECT_EQ(got.back() == kEnd ? 1 : 0, info[0]);
    EXPECT_EQ(1, info[1]);
    ASSERT_EQ(1, DbSqlClose(r, sizeof err, err));
  }
}

TEST_F(ResultTest, AStartRowBeyond65536IsReached) {
  std::vector<fake_odbc::Value> values;
  // Each value names its own row, so the one delivered shows exactly how many were skipped.
  for (int i = 1; i <= 70000; ++i) values.push_back(fake_odbc::text("row" + std::to_string(i)));
  // The skipping must count beyond 16 bits: 70000 cut to 16 bits is 4464, and "row4464" would come
  // instead.
  Result* r = Open(OneColumn(SQL_VARCHAR, values), 0, 70000);
  EXPECT_EQ("row70000", NextRow(r));
  EXPECT_EQ("!SQL : No Data Found", NextRow(r));
  ASSERT_EQ(1, DbSqlClose(r, sizeof err, err));
  // With the header as row 1, start row 65538 is data row 65537.
  r = Open(OneColumn(SQL_VARCHAR, values), 1, 65538);
  EXPECT_EQ("row65537", NextRow(r));
}

TEST_F(ResultTest, ColumnsMoveForwardAndStartAgainOnTheNextRow) {
  ResultSet rs;
  rs.columns = {Column{"A", SQL_VARCHAR, 10, 0, SQL_NULLABLE},
                Column{"B", SQL_VARCHAR, 10, 0, SQL_NULLABLE}};
  rs.rows = {{fake_odbc::text("a1"), fake_odbc::text("b1")},
             {fake_odbc::text("a2"), fake_odbc::text("b2")}};
  Result* r = Open(rs);
  // The column walk begins with a row. Before the first fetch there is no current column, so
  // moving on and reading are both refused, each with its own message.
  EXPECT_EQ(0, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ("Internal Error : Tried to DbSqlFetchField before DbSqlFetchRow", S(err));
  EXPECT_EQ(0, Text(r, 100).ok);  // no current column yet
  EXPECT_EQ("Internal Error : Bad Column Number", S(err));
  // The three questions about the current column have no error text; without a column they simply
  // answer 0.
  EXPECT_EQ(0, DbSqlFieldIsBinary(r) + DbSqlFieldIsLong(r) + IsNumericFieldP(r));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ("a1", Text(r, 100).text);
  // DbSqlFetchRow already stands on the first column, so the first DbSqlFetchField leads to the
  // second.
  ASSERT_EQ(1, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ("b1", Text(r, 100).text);
  // The step past the last column gives the same text as the end of the rows; the caller tells
  // them apart by the function called.
  EXPECT_EQ(0, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ(kSqlNoDataFound, S(err));
  // A new row always starts at its first column, no matter how far the walk over the row before
  // had gone.
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ("a2", Text(r, 100).text);
}

TEST_F(ResultTest, ColumnNamesAndCount) {
  ResultSet rs;
  rs.columns = {Column{"FIRST", SQL_VARCHAR, 10, 0, SQL_NULLABLE},
                Column{"A_NAME_OF_25_CHARACTERS__", SQL_INTEGER, 10, 0, SQL_NO_NULLS}};
  Result* r = Open(rs);
  int32_t count = 0;
  ASSERT_EQ(1, DbSqlGetColNumb(r, &count, sizeof err, err));
  EXPECT_EQ(2, count);
  UCString name[100];
  int32_t length = 0;
  ASSERT_EQ(1, DbSqlGetColName(r, 2, sizeof name, name, &length, sizeof err, err));
  // The 25 characters were cut to 18 when the column was described, so a caller's larger buffer
  // does not bring back the rest.
  EXPECT_EQ("A_NAME_OF_25_CHARA", S(name));
  EXPECT_EQ(18, length);
  // Callers number columns from 1, the array from 0: column 2 is columns[1].
  EXPECT_EQ(SQL_INTEGER, r->columns[1].sql_type);
  EXPECT_EQ(SQL_NO_NULLS, r->columns[1].nullable);
  // 8 bytes hold 3 characters and the terminator. A name that does not fit is cut, and the call
  // still succeeds.
  ASSERT_EQ(1, DbSqlGetColName(r, 1, 8, name, &length, sizeof err, err));
  EXPECT_EQ("FIR", S(name));
  // The valid numbers are 1 and 2. A bad number empties the caller's buffer, so the name of an
  // earlier call cannot be mistaken for this one's.
  for (int32_t bad : {0, 3, -1}) {
    EXPECT_EQ(0, DbSqlGetColName(r, bad, sizeof name, name, &length, sizeof err, err));
    EXPECT_EQ("Internal Error : Bad Column Number", S(err));
    EXPECT_EQ("", S(name));
  }
}

TEST_F(ResultTest, AStatementWithoutRowsGivesAResultWithoutColumns) {
  // An empty ResultSet has no columns, as after a DELETE. The open still succeeds and the caller
  // gets a result that must be closed like any other.
  Result* r = Open(ResultSet());
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(0, r->column_count);
  EXPECT_EQ(nullptr, r->columns);
  int32_t info[2] = {-1, -1};
  ASSERT_EQ(1, DbResultInfo(r, info, sizeof err, err));
  EXPECT_EQ(0, info[0]);
  EXPECT_EQ(0, info[1]);
  // Opening a statement without rows does not end the transaction.
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
  // The connection keeps its open results in a list; this new one stands at its head.
  EXPECT_EQ(r, conn->results);
}

// ---- Refusals ------------------------------------------------------------------------------

TEST_F(ResultTest, AResultOfAnotherCreatorIsRefused) {
  Result* r = Open(OneColumn(SQL_VARCHAR, {fake_odbc::text("x")}));
  // A row is current before the creator changes, so the refusals below can only come from the
  // creator.
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  const std::string kIncompatible = "Internal Error : Try To Process Result With Incompatible Creator";
  // Set by hand on a result that is otherwise in order. Each reading function has to look at the
  // creator before it touches the columns or the driver.
  r->creator = kResultDirectory;
  UCString name[40];
  int32_t n = 0;
  int32_t flags[2];
  char bytes[8];
  EXPECT_EQ(0, DbSqlFetchRow(r, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  EXPECT_EQ(0, DbSqlFetchField(r, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  EXPECT_EQ(0, DbSqlGetColNumb(r, &n, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  EXPECT_EQ(0, DbSqlGetColName(r, 1, sizeof name, name, &n, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  EXPECT_EQ(0, DbSqlGetFieldText(r, sizeof name, name, &n, flags, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  EXPECT_EQ(0, DbSqlGetFieldBinary(r, sizeof bytes, bytes, &n, flags, sizeof err, err));
  EXPECT_EQ(kIncompatible, S(err));
  // The single fetch is the one made before the change, so the refused DbSqlFetchRow did not move
  // the driver's cursor.
  EXPECT_EQ(1u, fake_odbc::count("SQLFetch"));

  // DbResultInfo knows every creator.
  struct Info {
    int32_t creator;
    int ok;
    int32_t info0, info1;
  };
  // Creators 2 to 7 are known, 0 and 8 lie just outside. Creator 3 is the known one that gives 0
  // as its second value. An unknown creator fails but still fills both values, with 1 and 0, so
  // the caller never reads the -1 it started with.
  for (Info k : {Info{2, 1, 1, 1}, Info{3, 1, 1, 0}, Info{4, 1, 1, 1}, Info{5, 1, 1, 1},
                 Info{6, 1, 1, 1}, Info{7, 1, 1, 1}, Info{0, 0, 1, 0}, Info{8, 0, 1, 0}}) {
    SCOPED_TRACE(k.creator);
    r->creator = k.creator;
    int32_t info[2] = {-1, -1};
    EXPECT_EQ(k.ok, DbResultInfo(r, info, sizeof err, err));
    EXPECT_EQ(k.info0, info[0]);
    EXPECT_EQ(k.info1, info[1]);
    if (!k.ok) {
      EXPECT_EQ("Internal Error : Unknown Result Creator", S(err));
    }
  }
  // Closing takes any creator.
  r->creator = kResultContainerRead;
  EXPECT_EQ(1, DbSqlClose(r, sizeof err, err));
  EXPECT_EQ(nullptr, conn->results);
}

TEST_F(ResultTest, BadBuffersAndNoResult) {
  Result* r = Open(OneColumn(SQL_VARCHAR, {fake_odbc::text("abc")}));
  ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));
  UCString text[20];
  char bytes[8];
  int32_t n = 0;
  int32_t flags[2];
  // The wrapped call is an argument and so has finished before the body runs; `err` then holds its
  // message.
  auto check = [&](int got, const char* message) {
    EXPECT_EQ(0, got);
    EXPECT_EQ(message, S(err));
  };
  check(DbSqlGetFieldText(r, sizeof text, nullptr, &n, flags, sizeof err, err),
        "Internal Error : Invalid Textbuffer");
  // Room for no character (c = 0) or for none but the terminator (c = 1).
  check(DbSqlGetFieldText(r, 1, text, &n, flags, sizeof err, err),
        "Internal Error : Invalid Textbuffer Size");
  // 3 bytes make one whole character, which the terminator takes. Such a buffer could never
  // deliver anything, and a caller looping on `more` would not end.
  check(DbSqlGetFieldText(r, 3, text, &n, flags, sizeof err, err),
        "Internal Error : Invalid Textbuffer Size");
  check(DbSqlGetFieldText(r, sizeof text, text, &n, nullptr, sizeof err, err),
        "Internal Error : Invalid Return Flags");
  check(DbSqlGetFieldBinary(r, sizeof bytes, nullptr, &n, flags, sizeof err, err),
        "Internal Error : Invalid Binarybuffer");
  check(DbSqlGetFieldBinary(r, 0, bytes, &n, flags, sizeof err, err),
        "Internal Error : Invalid Binarybuffer Size");
  check(DbSqlGetFieldBinary(r, sizeof bytes, bytes, &n, nullptr, sizeof err, err),
        "Internal Error : Invalid Return Flags");
  // All these refusals come before the driver is asked. The value is still whole, and the reading
  // below begins with its first character.
  EXPECT_EQ(0u, fake_odbc::count("SQLGetData"));
  // The smallest room that works: one character a piece.
  EXPECT_EQ((std::vector<Piece>{{1, "a", 1, 0, 1}, {1, "b", 1, 0, 1}, {1, "c", 1, 0, 0}}),
            AllText(r, 4));

  check(DbSqlFetchRow(nullptr, sizeof err, err), "Internal Error : No Result Open");
  check(DbSqlGetFieldText(nullptr, sizeof text, text, &n, flags, sizeof err, err),
        "Internal Error : No Result Open");
  int32_t info[2];
  check(DbResultInfo(nullptr, info, sizeof err, err), "Internal Error : No Result Open");
  // Closing no result is a success, so cleanup code may close without checking first; the calls
  // that read need a result and refuse.
  EXPECT_EQ(1, DbSqlClose(nullptr, sizeof err, err));
  EXPECT_EQ(0, DbSqlFieldIsBinary(nullptr) + DbSqlFieldIsLong(nullptr) + IsNumericFieldP(nullptr));
}

TEST_F(ResultTest, DriverFailuresWhileReading) {
  Result* r = Open(OneColumn(SQL_VARCHAR, {fake_odbc::text("abc"), fake_odbc::text("def")}));
  struct Case {
    RETCODE rc;
    std::string text;
  };
  // The fetch and the read are each made to fail with the same code. SQL_NEED_DATA has no text of
  // its own for either of them, so it comes out as the unexpected code.
  const std::vector<Case> cases = {
      {SQL_STILL_EXECUTING, kSqlStillExecuting},
      {SQL_INVALID_HANDLE, kSqlInvalidHandle},
      {SQL_ERROR, "S1T00  Timeout"},
      {SQL_NEED_DATA, kSqlUnexpectedCode},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rc);
    // The failed fetch must not disturb the current row: the later cases still read from the row
    // fetched in the first one.
    fake_odbc::answer("SQLFetch", k.rc, {"S1T00", 0, "Timeout"});
    EXPECT_EQ(0, DbSqlFetchRow(r, sizeof err, err));
    EXPECT_EQ(k.text, S(err));
    fake_odbc::answer("SQLGetData", k.rc, {"S1T00", 0, "Timeout"});
    // At the first case no row has been fetched yet, and the read would be refused for its column
    // number before reaching the driver. One real fetch, which the script no longer affects, puts
    // that right.
    if (k.rc == SQL_STILL_EXECUTING) {
      ASSERT_EQ(1, DbSqlFetchRow(r, sizeof err, err));  // a row to read from
    }
    EXPECT_EQ(0, Text(r, 100).ok);
    EXPECT_EQ(k.text, S(err));
  }
  int32_t info[2];
  ASSERT_EQ(1, DbResultInfo(r, info, sizeof err, err));
  EXPECT_EQ(0, info[0]);  // a failure is not the end of the rows

  fake_odbc::answer("SQLFreeStmt", SQL_INVALID_HANDLE);
  // The return value reports the failed drop, but the result is unlinked and freed nevertheless.
  // The caller must not use or close `r` again, even after a 0.
  EXPECT_EQ(0, DbSqlClose(r, sizeof err, err));
  EXPECT_EQ(kSqlInvalidHandle, S(err));
  EXPECT_EQ(nullptr, conn->results);  // freed all the same
}

// ---- Statements on every path ------------------------------------------------------------

TEST_F(ResultTest, EveryStatementAllocatedIsDropped) {
  int32_t pos = 0;
  // Two columns and no rows: enough for the open to describe both, and to fail at the second with
  // the first already done.
  ResultSet two;
  two.columns = {Column{"A", SQL_VARCHAR, 1, 0, SQL_NULLABLE},
                 Column{"B", SQL_VARCHAR, 1, 0, SQL_NULLABLE}};
  // `script` prepares the driver for one way through the open, and `want` is the result expected
  // of the open and of the DbSql call after it.
  struct Path {
    const char* what;
    std::function<void()> script;
    int want;
  };
  const std::vector<Path> paths = {
      {"open and close", [] {}, 1},
      {"execution fails", [] { fake_odbc::answer("SQLExecDirect", SQL_ERROR); }, 0},
      {"no data as an execution's answer", [] { fake_odbc::answer("SQLExecDirect", SQL_NO_DATA_FOUND); }, 0},
      {"counting the columns fails", [] { fake_odbc::answer("SQLNumResultCols", SQL_ERROR); }, 0},
      {"describing column 2 fails",
       [&] {
         // The pass lets column 1 be described, so the failure meets an open that already holds a
         // statement and part of its column data.
         fake_odbc::queue_result(two);
         fake_odbc::pass("SQLDescribeCol");
         fake_odbc::answer("SQLDescribeCol", SQL_STILL_EXECUTING);
       },
       0},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.what);
    p.script();
    Result* r = nullptr;
    EXPECT_EQ(p.want, DbSqlOpen(&r, conn, U("select A, B from T").data(), 0, 0, 0, sizeof err, err));
    // A failed open hands out no result, so there is nothing for the caller to close; the
    // statement has to be dropped inside DbSqlOpen.
    EXPECT_EQ(p.want == 1, r != nullptr);
    if (r != nullptr) {
      EXPECT_EQ(1, DbSqlClose(r, sizeof err, err));
    }
    EXPECT_EQ(nullptr, conn->results);
    // A statement without rows, failing on all but the first path.
    if (p.want == 0) fake_odbc::answer("SQLExecDirect", SQL_ERROR);
    // DbSql takes and drops a statement within one call, so its failing path needs the same check
    // as that of the open.
    EXPECT_EQ(p.want, DbSql(conn, U("delete from T").data(), &pos, sizeof err, err));
  }
  // Five paths, each with one statement for the open and one for DbSql, make the 10 below.
  // Comparing with the number allocated also finds a statement dropped twice.
  EXPECT_EQ(fake_odbc::count("SQLAllocStmt"), Dropped());
  EXPECT_EQ(10u, Dropped());
  EXPECT_EQ(0u, fake_odbc::statements());
}

}  // namespace
