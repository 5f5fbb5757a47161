// The listings of the Inode table over the fake driver: every text for
// every order code (0 to 6, 9, 100) at and below the root, the binds of the
// directory key, the Results they open, the columns each fetch binds into
// the record and what it settles (a root-level parent all zero, also after
// a row with a parent), the end of the rows, wrong creators, and failures
// with the statement dropped and the text checked in.
#include "gateway/db/inode_listings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gateway/db/connection.h"
#include "gateway/db/tests/db_fixture.h"
#include "testing/file_system_tables.h"

namespace {

using db_fixture::DbTest;
using db_fixture::Described;
using db_fixture::S;
using fake_odbc::Column;
using fake_odbc::ResultSet;
using fake_odbc::Value;

// This select list and the next one end in a space so that the tests can append the clauses
// directly.
const std::string kEntries = "SELECT SYSKEY, Parentdirectory, Name, Type, Size FROM Inode ";
// The decode replaces a NULL parent with the single byte X'00', so in these listings a root-level
// row delivers one byte as its parent, not a NULL.
const std::string kTreeSelect =
    "SELECT Name, InodeSyskey, decode(ParentDirectory,NULL,X'00',ParentDirectory), Type, Size ";
// The index is the order code: code 3 stands for "ORDER BY Size DESC". There is no entry from 6
// up, so a test must check code < 6 before it indexes.
const char* const kOrders[] = {"ORDER BY Name ASC",  "ORDER BY Name DESC", "ORDER BY Size ASC",
                               "ORDER BY Size DESC", "ORDER BY Type ASC",  "ORDER BY Type DESC"};
// Codes 0 to 5 cover each entry of kOrders, 6 is the first value past them, and 9 and 100 lie
// further out.
const uint16_t kCodes[] = {0, 1, 2, 3, 4, 5, 6, 9, 100};

const unsigned char kRoot[kInodeKeySize] = {0};
// Only the first eight bytes are bound as the parameter, and kDirHex spells just those. The ninth
// is the closing 0 of a stored key.
const unsigned char kDir[kInodeKeySize] = {0x80, 0, 0, 0, 0, 0, 0x01, 0x04, 0};
const char kDirHex[] = "8000000000000104";

// The length 7 is given because the literal holds zero bytes; without it the string would end
// after \x80. Key8(5) is 80 00 00 00 00 00 01 05, eight bytes without the closing 0 of a stored
// key.
std::string Key8(int n) { return std::string("\x80\0\0\0\0\0\x01", 7) + static_cast<char>(n); }

class InodeListingsTest : public DbTest {
 protected:
  // A fatal assertion in SetUp keeps the test body from running, so the tests can use conn
  // unchecked.
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    ASSERT_NE(nullptr, conn);
  }
  // Needs at least one SQLPrepare before it, since back() of an empty list is undefined.
  // LastParams needs an SQLExecute in the same way.
  static std::string LastPrepared() { return fake_odbc::calls("SQLPrepare").back().texts.at(0); }
  static std::vector<std::string> LastParams() {
    return Described(fake_odbc::calls("SQLExecute").back().params);
  }
  // Gives an empty string when DbError finds nothing, so it can also serve as the message of an
  // assertion. Reading does not remove the error: Errors() still counts it afterwards.
  std::string Newest() const {
    int32_t code = 0;
    UCString* text = nullptr;
    return DbError(conn, &code, &text) ? S(text) : "";
  }
  uint32_t Errors() const { return conn->errors->count; }
  // A result of rows in the column order of a listing: the whole tree's
  // (name first) or a directory's entries (key first).
  static ResultSet TreeRows(std::vector<std::vector<Value>> rows) {
    ResultSet rs;
    // The third column is the decode expression of kTreeSelect, its name cut to 18 characters.
    rs.columns = {Column{"NAME"}, Column{"INODESYSKEY", SQL_BINARY},
                  Column{"DECODE(PARENTDIREC", SQL_BINARY}, Column{"TYPE"},
                  Column{"SIZE", SQL_INTEGER}};
    rs.rows = std::move(rows);
    return rs;
  }
  static ResultSet EntryRows(std::vector<std::vector<Value>> rows) {
    ResultSet rs;
    // The parent is a plain column here, so a root-level row can deliver a real NULL where the
    // tree delivers a byte.
    rs.columns = {Column{"SYSKEY", SQL_BINARY}, Column{"PARENTDIRECTORY", SQL_BINARY},
                  Column{"NAME"}, Column{"TYPE"}, Column{"SIZE", SQL_INTEGER}};
    rs.rows = std::move(rows);
    return rs;
  }
  // Checks a Result a listing opened.
  void ExpectOpen(Result* r, int32_t creator) {
    // A fatal failure leaves only this helper; the calling test goes on.
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(creator, r->creator);
    EXPECT_EQ(5, r->column_count);
    ASSERT_NE(nullptr, r->columns);
    EXPECT_EQ(0, r->columns[4].sql_type);  // the descriptors stay empty
    EXPECT_EQ(conn, r->connection);
    // Holds because each caller closes its Result before it opens the next one.
    EXPECT_EQ(r, conn->results);
    EXPECT_EQ(LastStatement(), r->hstmt);
  }

  Connection* conn = nullptr;
};

TEST_F(InodeListingsTest, TheEntriesOfADirectoryForEveryOrderCode) {
  for (uint16_t code : kCodes) {
    for (bool root : {true, false}) {
      SCOPED_TRACE(std::to_string(code) + (root ? " at the root" : " below"));
      Result* r = nullptr;
      ASSERT_EQ(1, DbSelectInodeByDirectoryOrder(conn, root ? kRoot : kDir, &r, code)) << Newest();
      std::string text = kEntries + "WHERE Parentdirectory " + (root ? "IS NULL" : "= ?");
      // Code 3 below the root gives "... WHERE Parentdirectory = ? ORDER BY Size DESC". From 6 up
      // nothing is appended, so the entries come in no stated order.
      if (code < 6) text += std::string(" ") + kOrders[code];
      EXPECT_EQ(text, LastPrepared());
      // The root's text has no marker, so nothing may be bound. Below it, parameter 1 is the key
      // as eight bytes of binary.
      EXPECT_EQ(root ? std::vector<std::string>{}
                     : std::vector<std::string>{std::string("1 binary>-2(8) len 8 ") + kDirHex},
                LastParams());
      ExpectOpen(r, kResultDirectory);
      ASSERT_EQ(1, DbDeselectInodeByDirectory(r));
    }
  }
  Result* r = nullptr;
  // The call without an order code must give the same text as the codes from 6 up.
  ASSERT_EQ(1, DbSelectInodeByDirectory(conn, kRoot, &r));
  EXPECT_EQ(kEntries + "WHERE Parentdirectory IS NULL", LastPrepared());
  ASSERT_EQ(1, DbDeselectInodeByDirectory(r));
  EXPECT_EQ(nullptr, conn->results);
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

TEST_F(InodeListingsTest, TheTreeTheDirectoriesAndTheFilesForEveryOrderCode) {
  Result* r = nullptr;
  ASSERT_EQ(1, DbSelectInode(conn, &r)) << Newest();
  EXPECT_EQ(lorva_test::kWholeTreeListing, LastPrepared());
  EXPECT_TRUE(LastParams().empty());
  ExpectOpen(r, kResultTree);
  ASSERT_EQ(1, DbDeselectInode(r));
  for (uint16_t code : kCodes) {
    SCOPED_TRACE(code);
    // Unlike the entries of a directory, these listings fall back to DepthFirstKey for a code from
    // 6 up, so they are always ordered.
    const std::string order = code < 6 ? kOrders[code] : "ORDER BY DepthFirstKey";
    ASSERT_EQ(1, DbSelectDirsOnlyOrder(conn, &r, code)) << Newest();
    EXPECT_EQ(kTreeSelect + "FROM Inode WHERE lower(Type) = 'directory' " + order, LastPrepared());
    ExpectOpen(r, kResultDirectories);
    ASSERT_EQ(1, DbDeselectDirsOnly(r));
    for (bool root : {true, false}) {
      Inode dir;
      std::memset(&dir, 0, sizeof dir);
      // The files listing takes its directory as a record; the key alone tells the two cases
      // apart, as the rest stays zeroed.
      std::memcpy(dir.key, root ? kRoot : kDir, kInodeKeySize);
      ASSERT_EQ(1, DbSelectFilesOnlyOrder(conn, &dir, &r, code)) << Newest();
      EXPECT_EQ(kTreeSelect + "FROM Inode WHERE ((lower(Type) = 'file') AND (ParentDirectory " +
                    (root ? "IS NULL" : "= ?") + ")) " + order,
                LastPrepared());
      EXPECT_EQ(root ? std::vector<std::string>{}
                     : std::vector<std::string>{std::string("1 binary>-2(8) len 8 ") + kDirHex},
                LastParams());
      ExpectOpen(r, kResultFiles);
      ASSERT_EQ(1, DbDeselectFilesOnly(r));
    }
  }
  ASSERT_EQ(1, DbSelectDirsOnly(conn, &r));
  EXPECT_EQ(kTreeSelect + "FROM Inode WHERE lower(Type) = 'directory' ORDER BY DepthFirstKey",
            LastPrepared());
  ASSERT_EQ(1, DbDeselectDirsOnly(r));
  Inode dir;
  std::memset(&dir, 0, sizeof dir);
  ASSERT_EQ(1, DbSelectFilesOnly(conn, &dir, &r));
  EXPECT_EQ(kTreeSelect +
                "FROM Inode WHERE ((lower(Type) = 'file') AND (ParentDirectory IS NULL)) ORDER BY "
                "DepthFirstKey",
            LastPrepared());
  ASSERT_EQ(1, DbDeselectFilesOnly(r));
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

TEST_F(InodeListingsTest, AFetchBindsIntoTheRecordAndSettlesItsKeys) {
  // Below a row with a parent comes a root-level row: the byte 0 as its
  // parent, which must leave no byte of the parent before it.
  fake_odbc::queue_result(TreeRows({
      {fake_odbc::text("b"), fake_odbc::text(Key8(5)), fake_odbc::text(Key8(4)),
       fake_odbc::text("Directory"), fake_odbc::text("0")},
      {fake_odbc::text("c.txt"), fake_odbc::text(Key8(6)), fake_odbc::text(std::string(1, '\0')),
       fake_odbc::text("file"), fake_odbc::text("4096")},
      {fake_odbc::text("d"), fake_odbc::text(Key8(7)), fake_odbc::text(""), fake_odbc::text("link"),
       fake_odbc::null_value()},
  }));
  Result* r = nullptr;
  ASSERT_EQ(1, DbSelectInode(conn, &r)) << Newest();
  Inode inode;
  // The filler makes each byte a fetch leaves alone visible, such as the ninth byte of a key,
  // which no bind covers.
  std::memset(&inode, 0x5A, sizeof inode);
  inode.container_open = 1;
  ASSERT_EQ(1, DbFetchInode(r, &inode)) << Newest();
  const std::string h = std::to_string(r->hstmt);
  // Columns are bound in the order of the select list: name and type as characters (1), both keys
  // as binary (-2) of eight bytes, the size as an unsigned 32-bit integer (-18).
  EXPECT_EQ((std::vector<std::string>{
                "SQLBindCol(" + h + ", 1, 1, 245)", "SQLBindCol(" + h + ", 2, -2, 8)",
                "SQLBindCol(" + h + ", 3, -2, 8)", "SQLBindCol(" + h + ", 4, 1, 10)",
                "SQLBindCol(" + h + ", 5, -18, 4)"}),
            fake_odbc::lines("SQLBindCol"));
  EXPECT_STREQ("b", inode.name);
  // The appended 0 is the ninth byte. The bind stops at eight, so the fetch itself has to replace
  // the filler there.
  EXPECT_EQ(Key8(5) + '\0', std::string(reinterpret_cast<char*>(inode.key), kInodeKeySize));
  EXPECT_EQ(Key8(4) + '\0', std::string(reinterpret_cast<char*>(inode.parent), kInodeKeySize));
  // The row says "Directory" and another test's row "DIRECTORY": the type is matched without
  // regard to case.
  EXPECT_EQ(kInodeDirectory, inode.type);
  EXPECT_EQ(0u, inode.size);
  // The container key and its flag stay as they were.
  EXPECT_EQ(1, inode.container_open);
  EXPECT_EQ(std::string(kInodeKeySize, '\x5A'),
            std::string(reinterpret_cast<char*>(inode.container), kInodeKeySize));
  ASSERT_EQ(1, DbFetchInode(r, &inode)) << Newest();
  EXPECT_STREQ("c.txt", inode.name);
  // The record still held 80 00 00 00 00 00 01 04 from the row before. The one delivered byte
  // overwrites only the 80, so without clearing, the 01 04 would stay and name a wrong parent.
  EXPECT_EQ(std::string(kInodeKeySize, '\0'),
            std::string(reinterpret_cast<char*>(inode.parent), kInodeKeySize));
  EXPECT_EQ(kInodeFile, inode.type);
  EXPECT_EQ(4096u, inode.size);
  ASSERT_EQ(1, DbFetchInode(r, &inode)) << Newest();
  EXPECT_EQ(std::string(kInodeKeySize, '\0'),
            std::string(reinterpret_cast<char*>(inode.parent), kInodeKeySize));
  EXPECT_EQ(kInodeLink, inode.type);
  // The size is NULL in this row and must become 0, not keep the 4096 of the row before.
  EXPECT_EQ(0u, inode.size);
  EXPECT_EQ(0u, Errors());
  // The end of the rows.
  EXPECT_EQ(0, DbFetchInode(r, &inode));
  // The end of the rows returns 0 just as a failure does and is recorded as an error too, so a
  // caller can tell them apart only by the error.
  EXPECT_EQ("SQL : No Data Found", Newest());
  EXPECT_EQ(1u, Errors());
  ASSERT_EQ(1, DbDeselectInode(r));
  EXPECT_EQ(1u, Errors());
  ExpectAllDropped();
}

TEST_F(InodeListingsTest, TheEntriesOfADirectoryComeKeyFirst) {
  fake_odbc::queue_result(
      EntryRows({{fake_odbc::text(Key8(8)), fake_odbc::null_value(), fake_odbc::text("top"),
                  fake_odbc::text("DIRECTORY"), fake_odbc::text("3")}}));
  Result* r = nullptr;
  ASSERT_EQ(1, DbSelectInodeByDirectory(conn, kRoot, &r)) << Newest();
  Inode inode;
  std::memset(&inode, 0x5A, sizeof inode);
  ASSERT_EQ(1, DbFetchInodeByDirectory(r, &inode)) << Newest();
  const std::string h = std::to_string(r->hstmt);
  // The same buffers as for the tree, but under other column numbers: key 1, parent 2, name 3.
  // Binding in the tree's order would put keys into the name.
  EXPECT_EQ((std::vector<std::string>{
                "SQLBindCol(" + h + ", 1, -2, 8)", "SQLBindCol(" + h + ", 2, -2, 8)",
                "SQLBindCol(" + h + ", 3, 1, 245)", "SQLBindCol(" + h + ", 4, 1, 10)",
                "SQLBindCol(" + h + ", 5, -18, 4)"}),
            fake_odbc::lines("SQLBindCol"));
  EXPECT_EQ(Key8(8) + '\0', std::string(reinterpret_cast<char*>(inode.key), kInodeKeySize));
  // A NULL parent has to end as nine zero bytes although the record was filled with 0x5A.
  EXPECT_EQ(std::string(kInodeKeySize, '\0'),
            std::string(reinterpret_cast<char*>(inode.parent), kInodeKeySize));
  EXPECT_STREQ("top", inode.name);
  EXPECT_EQ(kInodeDirectory, inode.type);
  EXPECT_EQ(3u, inode.size);
  // A directory without entries: the first fetch ends the rows.
  EXPECT_EQ(0, DbFetchInodeByDirectory(r, &inode));
  EXPECT_EQ("SQL : No Data Found", Newest());
  ASSERT_EQ(1, DbDeselectInodeByDirectory(r));
}

TEST_F(InodeListingsTest, EachListingTakesOnlyItsOwnResultsAndLeavesOthersOpen) {
  Result* tree = nullptr;
  Result* dirs = nullptr;
  Result* files = nullptr;
  Result* entries = nullptr;
  // Queued before the first select, so the tree gets this row; it proves at the end that the
  // refused calls consumed nothing.
  fake_odbc::queue_result(TreeRows(
      {{fake_odbc::text("a"), fake_odbc::text(Key8(1)), fake_odbc::text(std::string(1, '\0')),
        fake_odbc::text("directory"), fake_odbc::text("0")}}));
  ASSERT_EQ(1, DbSelectInode(conn, &tree));
  ASSERT_EQ(1, DbSelectDirsOnly(conn, &dirs));
  Inode root;
  std::memset(&root, 0, sizeof root);
  ASSERT_EQ(1, DbSelectFilesOnly(conn, &root, &files));
  ASSERT_EQ(1, DbSelectInodeByDirectory(conn, kRoot, &entries));
  struct Case {
    const char* name;
    std::function<int(Result*, Inode*)> fetch;
    std::function<int(Result*)> close;
    Result* own;
  } cases[] = {
      {"tree", DbFetchInode, DbDeselectInode, tree},
      {"directories", DbFetchDirsOnly, DbDeselectDirsOnly, dirs},
      {"files", DbFetchFilesOnly, DbDeselectFilesOnly, files},
      {"entries", DbFetchInodeByDirectory, DbDeselectInodeByDirectory, entries},
  };
  const std::string incompatible =
      "Internal Error : Try To Process Result With Incompatible Creator";
  Inode inode;
  for (const Case& c : cases) {
    for (const Case& other : cases) {
      // Leaves twelve pairs, each listing with the three Results of the others.
      if (other.own == c.own) continue;
      SCOPED_TRACE(std::string(c.name) + " with the result of " + other.name);
      DbClearErrors(conn);
      EXPECT_EQ(0, c.fetch(other.own, &inode));
      EXPECT_EQ(0, c.close(other.own));
      EXPECT_EQ(incompatible, Newest());
      // One error from the fetch and one from the close; the list was cleared at the start of the
      // pair.
      EXPECT_EQ(2u, Errors());
    }
  }
  // The creator is checked before the driver is called, so no cursor moved, and the four
  // statements are all still allocated.
  EXPECT_EQ(0u, fake_odbc::count("SQLFetch"));
  EXPECT_EQ(4u, fake_odbc::statements());
  // The tree's listing is still open: its row comes.
  ASSERT_EQ(1, DbFetchInode(tree, &inode)) << Newest();
  EXPECT_STREQ("a", inode.name);
  for (const Case& c : cases) ASSERT_EQ(1, c.close(c.own)) << c.name;
  EXPECT_EQ(nullptr, conn->results);
  ExpectAllDropped();
}

TEST_F(InodeListingsTest, AFailingOpenDropsItsStatementAndChecksItsTextIn) {
  const fake_odbc::Diagnostic d = db_fixture::KernelError("S1000", -7, "no listing");
  // The functions stand in the order an open calls them, so each round fails one step later. The
  // directory must lie below the root, since a root listing never calls SQLBindParameter.
  for (const char* function : {"SQLAllocStmt", "SQLPrepare", "SQLBindParameter", "SQLExecute"}) {
    SCOPED_TRACE(function);
    fake_odbc::clear_script();
    DbClearErrors(conn);
    fake_odbc::answer(function, SQL_ERROR, d);
    // Starting from a pointer that is not NULL shows that the failing open itself resets it.
    Result stale;
    Result* r = &stale;  // set to NULL
    EXPECT_EQ(0, DbSelectInodeByDirectory(conn, kDir, &r));
    EXPECT_EQ(nullptr, r);
    EXPECT_EQ("S1000  " + d.text, Newest());
    EXPECT_EQ(1u, Errors());
    EXPECT_EQ(nullptr, conn->results);
    // Also holds for the first round, where no statement was ever allocated.
    EXPECT_EQ(0u, fake_odbc::statements());
  }
  // A close whose drop fails still frees the Result, with the text checked in.
  fake_odbc::clear_script();
  DbClearErrors(conn);
  Result* r = nullptr;
  ASSERT_EQ(1, DbSelectDirsOnly(conn, &r));
  fake_odbc::answer("SQLFreeStmt", SQL_INVALID_HANDLE);
  EXPECT_EQ(0, DbDeselectDirsOnly(r));
  // An invalid handle comes without a driver diagnostic, so the text is an internal one.
  EXPECT_EQ("Internal Error : SQL : Invalid Handle", Newest());
  // The Result is gone although the close returned 0, so a caller must not close it again.
  EXPECT_EQ(nullptr, conn->results);
}

}  // namespace
