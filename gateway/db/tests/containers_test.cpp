// A file's Container over the fake driver: the write's statements and
// binds, the UPDATE of Data left waiting with SQL_LEN_DATA_AT_EXEC(0) and
// the token 1 after SQLExecute and SQLParamData each gave 99, the pieces
// put, the close that completes the value (or cancels it without pieces)
// and stores the size in both rows as 4-byte integers; the read by
// SQLGetData and its table of return codes; every code but the expected
// one, wrong creators, and every failing step with its Result freed and
// its statement dropped.
#include "gateway/db/containers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/db/connection.h"
#include "gateway/db/inode_listings.h"
#include "gateway/db/odbc_calls.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::Described;
using db_fixture::S;
using fake_odbc::Column;
using fake_odbc::ResultSet;

// The tests compare these texts with what reaches SQLPrepare character for character, so even a
// changed space in a statement fails them. The creation prepares kInsert, kFind, kPointInode and
// kWriteData in that order, and the close adds kContainerSize and kInodeSize. The INSERT does not
// return the new row's syskey, so kFind selects it and the later UPDATEs use it as their key.
const char kInsert[] = "INSERT INTO Container (Inode, Size) VALUES (?, 0)";
const char kFind[] = "SELECT syskey FROM Container WHERE Inode = ? AND NextContainer IS NULL";
const char kPointInode[] = "UPDATE Inode (Container) VALUES (?) KEY syskey = ?";
const char kWriteData[] = "UPDATE Container (Data) VALUES (?) KEY syskey = ?";
const char kContainerSize[] = "UPDATE Container (Size) VALUES (?) KEY syskey = ?";
const char kInodeSize[] = "UPDATE Inode (Size) VALUES (?) KEY syskey = ?";
const char kRead[] = "SELECT Data FROM Container WHERE syskey = ?";

// The same eight bytes as the key copied in SetUp, in the upper-case hexadecimal form that
// Describe prints. kContainerKeyHex likewise matches the bytes that QueueCreation queues, so a key
// changed in one place must be changed in the other.
const char kInodeKeyHex[] = "8000000000000107";
const char kContainerKeyHex[] = "8000000000000203";

// Builds a result set of one row and one column. `type` is the column's SQL type, and a test that
// needs an empty set of the same shape clears the rows afterwards.
ResultSet OneValue(SWORD type, const fake_odbc::Value& v) {
  ResultSet rs;
  rs.columns = {Column{"C", type}};
  rs.rows = {{v}};
  return rs;
}

// Gives each test a fresh connection over the fake driver and an inode of type file whose
// container key and size are still zero. The driver's call log then serves as the evidence:
// Prepared and Params read statements and binds from it, while Newest and Errors read the
// connection's error stack. DbTest closes the connection in its TearDown.
class ContainersTest : public DbTest {
 protected:
  void SetUp() override {
    // The base must run first: it resets the fake driver and calls DbInit, and Connect needs both.
    DbTest::SetUp();
    conn = Connect();
    // A fatal failure here makes the test framework skip the test body, so the tests may use
    // `conn` without checking it.
    ASSERT_NE(nullptr, conn);
    std::memset(&inode, 0, sizeof inode);
    const unsigned char key[] = {0x80, 0, 0, 0, 0, 0, 0x01, 0x07};
    // Copies eight bytes; the memset before it leaves whatever follows them in the key at zero.
    std::memcpy(inode.key, key, 8);
    inode.type = kInodeFile;
  }
  // The Container row's key that the creation's SELECT finds.
  static void QueueCreation() {
    // The empty set stands first, for the INSERT, so that the key in the second set is left for
    // the SELECT.
    fake_odbc::queue_result(ResultSet());
    fake_odbc::queue_result(
        OneValue(SQL_BINARY, fake_odbc::text(std::string("\x80\0\0\0\0\0\x02\x03", 8))));
  }
  // The statement texts in the order of their SQLPrepare calls since the fake was reset, so after
  // a successful creation the close's two UPDATEs are at positions 4 and 5.
  static std::vector<std::string> Prepared() {
    std::vector<std::string> out;
    for (const auto& c : fake_odbc::calls("SQLPrepare")) out.push_back(c.texts.at(0));
    return out;
  }
  // An empty stack gives "". The text DbError hands out belongs to the stack, so it is turned into
  // a string at once.
  std::string Newest() const {
    int32_t code = 0;
    UCString* text = nullptr;
    return DbError(conn, &code, &text) ? S(text) : "";
  }
  uint32_t Errors() const { return conn->errors->count; }
  // The parameters of the last call of `function` that read them.
  static std::vector<std::string> Params(const char* function, size_t i) {
    // `i` counts the calls of `function` from zero, and at() throws if there was no such call.
    // Each parameter becomes one line, for example "1 binary>-2(8) len 8 8000000000000107":
    // number, C type, SQL type, column size, length word, bytes.
    return Described(fake_odbc::calls(function).at(i).params);
  }

  Connection* conn = nullptr;
  Inode inode;
};

TEST_F(ContainersTest, AWriteLeavesTheDataUpdateWaitingAndItsCloseStoresTheSize) {
  QueueCreation();
  Result* r = nullptr;
  ASSERT_EQ(1, DbCreateContainer(conn, &inode, &r)) << Newest();
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(kResultContainerWrite, r->creator);
  EXPECT_EQ(r, conn->results);
  EXPECT_EQ((std::vector<std::string>{kInsert, kFind, kPointInode, kWriteData}), Prepared());
  // This one carries its parameter number, because the Inode key is parameter 1 in the first two
  // statements. Where it is parameter 2, key.substr(2) cuts off the leading "1 " and "2 " is put
  // in front.
  const std::string key = std::string("1 binary>-2(8) len 8 ") + kInodeKeyHex;
  const std::string container = std::string("binary>-2(8) len 8 ") + kContainerKeyHex;
  EXPECT_EQ((std::vector<std::string>{key}), Params("SQLExecute", 0));
  EXPECT_EQ((std::vector<std::string>{key}), Params("SQLExecute", 1));
  EXPECT_EQ((std::vector<std::string>{"1 " + container, "2 " + key.substr(2)}),
            Params("SQLExecute", 2));
  // Data at execution: SQL_LEN_DATA_AT_EXEC(0), the token 1.
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(0) at exec -100 token 1 ", "2 " + container}),
            Params("SQLExecute", 3));
  // SQL_NEED_DATA is the code 99. The fourth execution stops there, and one SQLParamData call
  // moves on to the parameter whose data is awaited, after which pieces can be put.
  EXPECT_EQ(SQL_NEED_DATA, fake_odbc::calls("SQLExecute").at(3).rc);
  ASSERT_EQ(1u, fake_odbc::count("SQLParamData"));
  EXPECT_EQ(SQL_NEED_DATA, fake_odbc::calls("SQLParamData").at(0).rc);
  // One statement handle serves all four statements of the creation, so the expected lines can be
  // built from the Result's handle.
  const std::string h = std::to_string(r->hstmt);
  EXPECT_EQ((std::vector<std::string>{"SQLBindCol(" + h + ", 1, -2, 8)"}),
            fake_odbc::lines("SQLBindCol"));
  // Option 0 is SQL_CLOSE: it closes the SELECT's cursor but keeps the statement, which must be
  // free of an open cursor before the next UPDATE is prepared on it.
  EXPECT_EQ((std::vector<std::string>{"SQLFreeStmt(" + h + ", 0)"}),
            fake_odbc::lines("SQLFreeStmt"));
  // The creation also fills in the caller's inode: the eight bytes fetched by the SELECT, followed
  // by a zero.
  const unsigned char found[kInodeKeySize] = {0x80, 0, 0, 0, 0, 0, 0x02, 0x03, 0};
  EXPECT_EQ(0, std::memcmp(found, inode.container, sizeof found));
  // Pieces, a count of 0 among them; the size grows in memory only.
  uint32_t written = 99;
  ASSERT_EQ(1, DbWriteContainer(r, &inode, "abc", 3, &written)) << Newest();
  EXPECT_EQ(3u, written);
  // An empty piece still reaches the driver and succeeds. It adds nothing to the size, which ends
  // as 3 + 0 + 3 = 6.
  ASSERT_EQ(1, DbWriteContainer(r, &inode, "", 0, &written)) << Newest();
  EXPECT_EQ(0u, written);
  // The byte count decides how much is put, not a terminator, so the zero byte in the middle is
  // kept and shows up as 00 in the joined value 616263640065.
  ASSERT_EQ(1, DbWriteContainer(r, &inode, std::string("d\0e", 3).data(), 3, &written));
  EXPECT_EQ(6u, inode.size);
  EXPECT_EQ((std::vector<std::string>{"SQLPutData(" + h + ", \"abc\", 3)",
                                      "SQLPutData(" + h + ", \"\", 0)",
                                      "SQLPutData(" + h + ", \"d\\0e\", 3)"}),
            fake_odbc::lines("SQLPutData"));
  // Still the creation's four executions: no piece has caused an UPDATE of the size.
  EXPECT_EQ(4u, fake_odbc::count("SQLExecute"));
  ASSERT_EQ(1, DbCloseContainer(r, &inode)) << Newest();
  // The closing SQLParamData executed the UPDATE with the pieces joined.
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(0) at exec -100 token 1 616263640065",
                                      "2 " + container}),
            Params("SQLParamData", 1));
  EXPECT_EQ(SQL_SUCCESS, fake_odbc::calls("SQLParamData").at(1).rc);
  EXPECT_EQ(0u, fake_odbc::count("SQLCancel"));
  EXPECT_EQ(kContainerSize, Prepared().at(4));
  EXPECT_EQ(kInodeSize, Prepared().at(5));
  // The C type slong goes with SQL type 4, SQL_INTEGER. Describe would append "[not 4 bytes]" if
  // the bound value had another width.
  EXPECT_EQ((std::vector<std::string>{"1 slong>4(0) 6", "2 " + container}),
            Params("SQLExecute", 4));
  EXPECT_EQ((std::vector<std::string>{"1 slong>4(0) 6", "2 " + key.substr(2)}),
            Params("SQLExecute", 5));
  EXPECT_EQ(nullptr, conn->results);
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

TEST_F(ContainersTest, AWriteClosedWithoutPiecesIsCancelledAndStoresSizeZero) {
  QueueCreation();
  Result* r = nullptr;
  ASSERT_EQ(1, DbCreateContainer(conn, &inode, &r)) << Newest();
  ASSERT_EQ(1, DbCloseContainer(r, &inode)) << Newest();
  ASSERT_EQ(1u, fake_odbc::count("SQLCancel"));
  // With no piece put, the closing SQLParamData asks for data again. The close answers that with
  // SQLCancel and goes on to store the size, so here this code is not a failure.
  EXPECT_EQ(SQL_NEED_DATA, fake_odbc::calls("SQLParamData").at(1).rc);
  EXPECT_EQ((std::vector<std::string>{"1 slong>4(0) 0", "2 binary>-2(8) len 8 8000000000000203"}),
            Params("SQLExecute", 4));
  EXPECT_EQ(nullptr, conn->results);
  ExpectAllDropped();
}

// SQLExecute and SQLParamData must each give 99 at the creation, the
// closing SQLParamData 0: SQL_ERROR reports the driver's diagnostic, any
// other code the unexpected-code text; the Result is freed.
TEST_F(ContainersTest, EveryOtherCodeOfTheDataAtExecutionCallsFails) {
  const fake_odbc::Diagnostic d = db_fixture::KernelError("S1000", -9, "no room");
  // An error entry made from a diagnostic is the state, two spaces and the driver's text.
  const std::string diagnostic = "S1000  " + d.text;
  const std::string unexpected = "Internal Error : Unexpected ODBC Return Code";
  // `passes` is the number of calls of `function` that run normally before the scripted code is
  // given. SQLExecute after 3 is therefore the UPDATE of Data, and SQLParamData after 0 or 1 is
  // the creation's call or the close's.
  struct Case {
    const char* function;
    size_t passes;
    RETCODE rc;
    bool closing;  // the close fails, else the creation
    std::string text;
  } cases[] = {
      {"SQLExecute", 3, SQL_SUCCESS, false, unexpected},
      {"SQLExecute", 3, SQL_SUCCESS_WITH_INFO, false, unexpected},
      {"SQLExecute", 3, SQL_NO_DATA_FOUND, false, unexpected},
      {"SQLExecute", 3, SQL_STILL_EXECUTING, false, unexpected},
      {"SQLExecute", 3, SQL_INVALID_HANDLE, false, unexpected},
      {"SQLExecute", 3, SQL_ERROR, false, diagnostic},
      {"SQLParamData", 0, SQL_SUCCESS, false, unexpected},
      {"SQLParamData", 0, SQL_NO_DATA_FOUND, false, unexpected},
      {"SQLParamData", 0, SQL_ERROR, false, diagnostic},
      {"SQLParamData", 1, SQL_NEED_DATA, true, unexpected},
      {"SQLParamData", 1, SQL_SUCCESS_WITH_INFO, true, unexpected},
      {"SQLParamData", 1, SQL_NO_DATA_FOUND, true, unexpected},
      {"SQLParamData", 1, SQL_ERROR, true, diagnostic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.function) + " " + std::to_string(c.rc) +
                 (c.closing ? " at the close" : ""));
    // Each round starts clean: leftover scripted answers would hit the wrong call, old entries
    // would spoil the count of one error, and the size still holds the byte written in an earlier
    // closing case.
    fake_odbc::clear_script();
    DbClearErrors(conn);
    inode.size = 0;
    QueueCreation();
    fake_odbc::pass(c.function, c.passes);
    fake_odbc::answer(c.function, c.rc, d);
    Result* r = nullptr;
    if (c.closing) {
      ASSERT_EQ(1, DbCreateContainer(conn, &inode, &r)) << Newest();
      uint32_t written = 0;
      ASSERT_EQ(1, DbWriteContainer(r, &inode, "x", 1, &written));
      // A close that fails frees the Result as well, so `r` must not be used or closed again after
      // it.
      EXPECT_EQ(0, DbCloseContainer(r, &inode));
    } else {
      EXPECT_EQ(0, DbCreateContainer(conn, &inode, &r));
      EXPECT_EQ(nullptr, r);
    }
    EXPECT_EQ(c.text, Newest());
    EXPECT_EQ(1u, Errors());
    EXPECT_EQ(nullptr, conn->results);
    EXPECT_EQ(0u, fake_odbc::statements());
  }
  fake_odbc::clear_script();
  ExpectAllDropped();
}

TEST_F(ContainersTest, EachFailingStepOfAWriteFreesItsResultAndDropsItsStatement) {
  const fake_odbc::Diagnostic d = db_fixture::KernelError("S1000", -9, "step failed");
  // `passes` counts calls of one function across creation and close together. The binds run 1, 1,
  // 2, 2 in the creation and 2, 2 in the close, so SQLBindParameter after 5 fails on the key of
  // the UPDATE of Data, and after 8 on the size of the Inode row.
  struct Step {
    const char* function;
    size_t passes;
  } steps[] = {
      {"SQLAllocStmt", 0},
      {"SQLPrepare", 0},
      {"SQLExecute", 0},
      {"SQLPrepare", 1},
      {"SQLBindParameter", 1},
      {"SQLExecute", 1},
      {"SQLBindCol", 0},
      {"SQLFetch", 0},
      {"SQLPrepare", 2},
      {"SQLExecute", 2},
      {"SQLPrepare", 3},
      {"SQLBindParameter", 5},
      // The close: its new statement and the two UPDATEs of the size.
      {"SQLAllocStmt", 1},
      {"SQLPrepare", 4},
      {"SQLExecute", 4},
      {"SQLBindParameter", 8},
      {"SQLExecute", 5},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.function) + " after " + std::to_string(step.passes));
    fake_odbc::clear_script();
    DbClearErrors(conn);
    inode.size = 0;
    // Counts the calls, failed ones included, so the comparison at the end of the round shows that
    // the round got as far as asking for a statement, even where that very call is the failing
    // step.
    const size_t statements_before = fake_odbc::count("SQLAllocStmt");
    QueueCreation();
    fake_odbc::pass(step.function, step.passes);
    fake_odbc::answer(step.function, SQL_ERROR, d);
    Result* r = nullptr;
    int ok = DbCreateContainer(conn, &inode, &r);
    // Steps of the creation leave `ok` at 0 and skip this block; for the later ones the creation
    // and the write must succeed so that the failure falls in the close.
    if (ok) {
      uint32_t written = 0;
      ASSERT_EQ(1, DbWriteContainer(r, &inode, "piece", 5, &written)) << Newest();
      ok = DbCloseContainer(r, &inode);
    }
    EXPECT_EQ(0, ok);
    EXPECT_EQ(1u, Errors());
    EXPECT_EQ("S1000  " + d.text, Newest());
    EXPECT_EQ(nullptr, conn->results);
    EXPECT_EQ(0u, fake_odbc::statements());
    EXPECT_GT(fake_odbc::count("SQLAllocStmt"), statements_before);
  }
  fake_odbc::clear_script();
}

TEST_F(ContainersTest, APieceThatFailsIsNotCountedAndAFileStaysBelowTwoGigabytes) {
  QueueCreation();
  Result* r = nullptr;
  ASSERT_EQ(1, DbCreateContainer(conn, &inode, &r)) << Newest();
  fake_odbc::answer("SQLPutData", SQL_ERROR, db_fixture::KernelError("S1000", -1, "put failed"));
  // Starts at 7 to show that a failed write sets the count to 0 rather than leaving it alone.
  uint32_t written = 7;
  EXPECT_EQ(0, DbWriteContainer(r, &inode, "abc", 3, &written));
  EXPECT_EQ(0u, written);
  EXPECT_EQ(0u, inode.size);
  EXPECT_NE(std::string::npos, Newest().find("put failed"));
  // Puts the size close to the limit without writing that much: adding 3 to kLargestContainer - 2
  // goes one byte past it. The refusal leaves the size unchanged.
  inode.size = kLargestContainer - 2;
  EXPECT_EQ(0, DbWriteContainer(r, &inode, "abc", 3, &written));
  EXPECT_EQ("File longer than 2147483647 bytes", Newest());
  EXPECT_EQ(kLargestContainer - 2, inode.size);
  EXPECT_EQ(1u, fake_odbc::count("SQLPutData"));  // the second was refused before the driver
  // Takes back the size set by hand, since no piece was accepted. The close still succeeds after
  // the failed put.
  inode.size = 0;
  ASSERT_EQ(1, DbCloseContainer(r, &inode));
}

TEST_F(ContainersTest, AReadDeliversPiecesUntilNoDataFound) {
  // The open takes its key from inode.container, so no creation has to run first.
  std::memcpy(inode.container, "\x80\0\0\0\0\0\x02\x03", 8);
  fake_odbc::queue_result(
      OneValue(SQL_LONGVARBINARY, fake_odbc::text(std::string("0123456\0", 8) + "89")));
  Result* r = nullptr;
  ASSERT_EQ(1, DbOpenContainer(conn, &inode, &r)) << Newest();
  EXPECT_EQ(kResultContainerRead, r->creator);
  EXPECT_EQ((std::vector<std::string>{kRead}), Prepared());
  EXPECT_EQ((std::vector<std::string>{std::string("1 binary>-2(8) len 8 ") + kContainerKeyHex}),
            Params("SQLExecute", 0));
  // The column stays unbound because SQLGetData fetches it piece by piece.
  EXPECT_EQ(0u, fake_odbc::count("SQLBindCol"));
  char buffer[16];
  uint32_t got = 99;
  ASSERT_EQ(1, DbReadContainer(r, &inode, buffer, 4, &got)) << Newest();
  EXPECT_EQ(4u, got);
  EXPECT_EQ("0123", std::string(buffer, got));
  // The remaining bytes, fewer than asked for.
  ASSERT_EQ(1, DbReadContainer(r, &inode, buffer, sizeof buffer, &got)) << Newest();
  EXPECT_EQ(std::string("456\0"
                        "89",
                        6),
            std::string(buffer, got));
  // The ten bytes were used up by reads of 4 and 6, so the end shows as a failed read with a count
  // of 0 and an entry on the error stack.
  EXPECT_EQ(0, DbReadContainer(r, &inode, buffer, sizeof buffer, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ("SQL : No Data Found", Newest());
  const std::string h = std::to_string(r->hstmt);
  // The caller's count is passed on as the buffer length. Type -2 is SQL_C_BINARY, which adds no
  // terminator, so a buffer of 4 really receives 4 bytes.
  EXPECT_EQ((std::vector<std::string>{"SQLGetData(" + h + ", 1, -2, 4)",
                                      "SQLGetData(" + h + ", 1, -2, 16)",
                                      "SQLGetData(" + h + ", 1, -2, 16)"}),
            fake_odbc::lines("SQLGetData"));
  ASSERT_EQ(1, DbCloseContainer(r, &inode));
  EXPECT_EQ(nullptr, conn->results);
  ExpectAllDropped();
}

TEST_F(ContainersTest, AReadOfNoDataFailsWithoutAnEntryAndAnUnknownLengthFillsTheBuffer) {
  fake_odbc::queue_result(OneValue(SQL_LONGVARBINARY, fake_odbc::null_value()));
  Result* r = nullptr;
  ASSERT_EQ(1, DbOpenContainer(conn, &inode, &r)) << Newest();
  char buffer[8];
  uint32_t got = 99;
  // A NULL column fails like the end of the data but adds no error entry; a caller tells the two
  // apart by the error stack.
  EXPECT_EQ(0, DbReadContainer(r, &inode, buffer, sizeof buffer, &got));
  EXPECT_EQ(0u, got);
  EXPECT_EQ(0u, Errors());
  ASSERT_EQ(1, DbCloseContainer(r, &inode));
  fake_odbc::queue_result(OneValue(SQL_LONGVARBINARY, fake_odbc::unknown_length("abcdefghij")));
  ASSERT_EQ(1, DbOpenContainer(conn, &inode, &r)) << Newest();
  ASSERT_EQ(1, DbReadContainer(r, &inode, buffer, sizeof buffer, &got));
  // The driver holds ten bytes but reports no total length, so the read counts the full buffer of
  // 8.
  EXPECT_EQ(8u, got);
  // A count beyond 2^31 - 1 asks for 2^31 - 1 bytes.
  std::vector<char> big(16);
  fake_odbc::answer("SQLGetData", SQL_NO_DATA_FOUND);
  // SQLGetData takes a signed 32-bit length, so 4294967295 is lowered to 2147483647. The scripted
  // code delivers no data, which matters because the vector has just 16 bytes.
  EXPECT_EQ(0, DbReadContainer(r, &inode, big.data(), 0xFFFFFFFFu, &got));
  EXPECT_EQ("SQLGetData(" + std::to_string(r->hstmt) + ", 1, -2, 2147483647)",
            fake_odbc::lines("SQLGetData").back());
  ASSERT_EQ(1, DbCloseContainer(r, &inode));
  ExpectAllDropped();
}

TEST_F(ContainersTest, TheReadsReturnCodesHaveTheirTexts) {
  const fake_odbc::Diagnostic d = db_fixture::KernelError("S1000", -3, "read failed");
  struct Case {
    RETCODE rc;
    std::string text;
  } cases[] = {
      {SQL_STILL_EXECUTING, "Internal Error : SQL : Still Executing"},
      {SQL_INVALID_HANDLE, "Internal Error : SQL : Invalid Handle"},
      {SQL_NO_DATA_FOUND, "SQL : No Data Found"},
      {SQL_ERROR, "S1000  " + d.text},
      {SQL_NEED_DATA, "Internal Error : Unexpected ODBC Return Code"},
      {-3, "Internal Error : Unexpected ODBC Return Code"},
  };
  // One open serves all the cases: a failed read neither frees the Result nor consumes the value,
  // as the successful read at the end shows.
  fake_odbc::queue_result(OneValue(SQL_LONGVARBINARY, fake_odbc::text("bytes")));
  Result* r = nullptr;
  ASSERT_EQ(1, DbOpenContainer(conn, &inode, &r)) << Newest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    DbClearErrors(conn);
    // The diagnostic is scripted with every code, yet its text is expected for SQL_ERROR alone;
    // the other codes have fixed texts.
    fake_odbc::answer("SQLGetData", c.rc, d);
    char buffer[8];
    uint32_t got = 5;
    EXPECT_EQ(0, DbReadContainer(r, &inode, buffer, sizeof buffer, &got));
    EXPECT_EQ(0u, got);
    EXPECT_EQ(c.text, Newest());
    EXPECT_EQ(1u, Errors());
  }
  // Success and success with information go on.
  fake_odbc::answer("SQLGetData", SQL_SUCCESS_WITH_INFO);
  char buffer[2];
  uint32_t got = 0;
  // The value has five bytes and the buffer two, so the count is limited by the buffer.
  EXPECT_EQ(1, DbReadContainer(r, &inode, buffer, sizeof buffer, &got));
  EXPECT_EQ(2u, got);
  ASSERT_EQ(1, DbCloseContainer(r, &inode));
}

TEST_F(ContainersTest, AnOpenThatFailsFreesItsResult) {
  // Every step of the open is failed once, at its first call. Whichever it is, the caller's
  // pointer stays null and one error is recorded.
  for (const char* function :
       {"SQLAllocStmt", "SQLPrepare", "SQLBindParameter", "SQLExecute", "SQLFetch"}) {
    SCOPED_TRACE(function);
    fake_odbc::clear_script();
    DbClearErrors(conn);
    fake_odbc::queue_result(OneValue(SQL_LONGVARBINARY, fake_odbc::text("x")));
    fake_odbc::answer(function, SQL_ERROR, db_fixture::KernelError("S1000", -2, "no"));
    Result* r = nullptr;
    EXPECT_EQ(0, DbOpenContainer(conn, &inode, &r));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ(nullptr, conn->results);
    EXPECT_EQ(1u, Errors());
  }
  // No row: "SQL : No Data Found".
  fake_odbc::clear_script();
  DbClearErrors(conn);
  // A set with its column but no row: the statement executes, and the fetch then finds nothing.
  ResultSet none = OneValue(SQL_LONGVARBINARY, fake_odbc::text("x"));
  none.rows.clear();
  fake_odbc::queue_result(none);
  Result* r = nullptr;
  EXPECT_EQ(0, DbOpenContainer(conn, &inode, &r));
  EXPECT_EQ("SQL : No Data Found", Newest());
  ExpectAllDropped();
}

TEST_F(ContainersTest, ResultsOfAnotherCreatorAreRefusedAndLeftOpen) {
  QueueCreation();
  Result* write = nullptr;
  // This write stays waiting for data while the read and the listing are opened on the same
  // connection, each on a statement of its own.
  ASSERT_EQ(1, DbCreateContainer(conn, &inode, &write));
  fake_odbc::queue_result(OneValue(SQL_LONGVARBINARY, fake_odbc::text("x")));
  Result* read = nullptr;
  ASSERT_EQ(1, DbOpenContainer(conn, &inode, &read));
  const unsigned char root[kInodeKeySize] = {0};
  fake_odbc::queue_result(ResultSet());
  Result* listing = nullptr;
  ASSERT_EQ(1, DbSelectInodeByDirectory(conn, root, &listing));
  const std::string incompatible =
      "Internal Error : Try To Process Result With Incompatible Creator";
  char buffer[4];
  uint32_t n = 9;
  // Starts the error count at zero; the five refused calls below then add one entry each.
  DbClearErrors(conn);
  EXPECT_EQ(0, DbWriteContainer(read, &inode, "x", 1, &n));
  EXPECT_EQ(incompatible, Newest());
  EXPECT_EQ(0, DbReadContainer(write, &inode, buffer, 4, &n));
  // The close accepts write and read Results, but not a listing, which has its own function to end
  // it.
  EXPECT_EQ(0, DbCloseContainer(listing, &inode));
  Inode row;
  EXPECT_EQ(0, DbFetchInodeByDirectory(write, &row));
  EXPECT_EQ(0, DbDeselectInodeByDirectory(read));
  EXPECT_EQ(5u, Errors());
  EXPECT_EQ(incompatible, Newest());
  // The creator is checked before the driver is called, so neither a piece nor a read got through.
  EXPECT_EQ(0u, fake_odbc::count("SQLPutData") + fake_odbc::count("SQLGetData"));
  // All three still open and listed.
  EXPECT_EQ(3u, fake_odbc::statements());
  // Each Result can still be ended by its proper function, which shows that the refusals did not
  // damage it. The write has no pieces, so its close takes the cancelling path.
  ASSERT_EQ(1, DbDeselectInodeByDirectory(listing));
  ASSERT_EQ(1, DbCloseContainer(read, &inode));
  ASSERT_EQ(1, DbCloseContainer(write, &inode));
  EXPECT_EQ(nullptr, conn->results);
  ExpectAllDropped();
}

}  // namespace
