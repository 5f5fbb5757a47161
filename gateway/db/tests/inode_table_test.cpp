// The Inode rows over the fake driver: the type texts; the insert at and
// below the root with its exact texts and binds, "." and ".." refused
// without a statement, names beyond the Name column refused; the lookups
// ("." and ".." at the root without a statement, ".." below it as two
// lookups, capitals, the columns bound and the keys settled); the delete;
// and, on every failing step, the statement dropped and the step's text
// checked in as the connection's newest error, a success leaving the stack
// as it was.
#include "gateway/db/inode_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gateway/db/connection.h"
#include "gateway/db/odbc_calls.h"
#include "gateway/db/tests/db_fixture.h"
#include "testing/file_system_tables.h"

namespace {

using db_fixture::DbTest;
using db_fixture::Described;
using db_fixture::Hex;
using db_fixture::S;
using db_fixture::U;
using fake_odbc::Column;
using fake_odbc::ResultSet;
using fake_odbc::Value;

using Key = std::array<unsigned char, kInodeKeySize>;

// The parent's column comes first, so its key is parameter 1 and the name and type move up to 2
// and 3. The tests compare these texts whole, so a changed blank or capital in the production text
// fails them.
const char kInsertBelow[] = "INSERT INTO Inode (ParentDirectory, Name, Type) VALUES (?, ?, ?)";
// At the root the parent's column is left out, and no key is bound. The row then reads back with a
// NULL parent, which is what the root lookup asks for.
const char kInsertAtRoot[] = "INSERT INTO Inode (Name, Type) VALUES (?, ?)";
// The root has a text of its own because SQL's "= ?" does not match a NULL parent; only IS NULL
// does. Both sides go through lower(), so the database does the case folding and the name is bound
// as the caller gave it.
const char kLookupAtRoot[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE lower(Name) = "
    "lower(?) AND Parentdirectory IS NULL";
const char kLookupBelow[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE lower(Name) = "
    "lower(?) AND Parentdirectory = ?";
// Used for "." and, with the parent's key, for the second step of "..". The key is the sole
// parameter.
const char kLookupSelf[] =
    "SELECT Syskey,Parentdirectory,Name,Container,Size,Type FROM Inode WHERE Syskey = ?";
const char kDelete[] = "DELETE FROM Inode WHERE syskey = ?";

// The key of row n: 8 bytes and the zero byte.
Key KeyOf(int n) { return Key{0x80, 0, 0, 0, 0, 0, 0x01, static_cast<unsigned char>(n), 0}; }
// Passed as the parent key to mean the root. Calls given this key use the texts without a parent
// parameter, or no statement at all for the dot names.
const Key kRoot{};
// The length is given outright because keys contain zero bytes: KeyOf(1) has one at index 1, where
// a C string would end. The ninth byte is cut off because the key columns carry 8.
std::string Bytes8(const Key& k) { return std::string(reinterpret_cast<const char*>(k.data()), 8); }

// A row of a lookup: key, parent (or NULL), name, container (or NULL),
// size (or NULL), type.
std::vector<Value> Row(const Value& key, const Value& parent, const std::string& name,
                       const Value& container, const Value& size, const Value& type) {
  return {key, parent, fake_odbc::text(name), container, size, type};
}
// The columns stand in the order of the lookup texts' select list, and Row() fills them in the
// same order. An empty `rows` gives a result that has columns but ends at the first fetch.
ResultSet Rows(std::vector<std::vector<Value>> rows) {
  ResultSet rs;
  rs.columns = {Column{"SYSKEY", SQL_BINARY}, Column{"PARENTDIRECTORY", SQL_BINARY},
                Column{"NAME", SQL_VARCHAR},  Column{"CONTAINER", SQL_BINARY},
                Column{"SIZE", SQL_INTEGER},  Column{"TYPE", SQL_VARCHAR}};
  rs.rows = std::move(rows);
  return rs;
}
Value K(int n) { return fake_odbc::text(Bytes8(KeyOf(n))); }

// Each test gets a fresh connection and scripts the driver's results in the order in which the
// statements will run. It then calls the table's functions and compares the driver's call log, the
// filled record and the connection's error stack.
class InodeTableTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    ASSERT_NE(nullptr, conn);
    // The log's length after connecting is the index of the first call a test causes, so Since()
    // leaves out the calls of the connect itself.
    mark = fake_odbc::calls().size();
  }
  // The functions called since the connect, and the texts prepared.
  static std::vector<std::string> Prepared() {
    // Reads the whole log and not just the part from `mark`. That works because the connect
    // prepares nothing, so index 0 is the first text of the test.
    std::vector<std::string> out;
    for (const auto& c : fake_odbc::calls("SQLPrepare")) out.push_back(c.texts.at(0));
    return out;
  }
  std::vector<std::string> Since() const {
    std::vector<std::string> out;
    const auto& all = fake_odbc::calls();
    for (size_t i = mark; i < all.size(); ++i) out.push_back(all[i].function);
    return out;
  }
  // `i` counts the SQLExecute calls from 0 over the whole log. In "1 char>1(244) nts 'Docs'" stand
  // the parameter's number, its C type, the SQL type (1 is SQL_CHAR, -2 is SQL_BINARY), the column
  // size, and the value with its length or "nts" for zero-terminated text.
  static std::vector<std::string> Executed(size_t i) {
    return Described(fake_odbc::calls("SQLExecute").at(i).params);
  }
  // The newest error of the connection ("" when none) and their number.
  std::string Newest() const {
    int32_t code = 0;
    UCString* text = nullptr;
    // The text is read only when DbError reports an entry; without one `text` is still null.
    return DbError(conn, &code, &text) ? S(text) : "";
  }
  uint32_t Errors() const { return conn->errors->count; }
  // Fills the record with a pattern that no expected value has, so a field that a call forgets to
  // set shows up instead of passing as a lucky zero.
  static Inode Filled() {
    Inode i;
    std::memset(&i, 0x5A, sizeof i);
    return i;
  }

  Connection* conn = nullptr;
  size_t mark = 0;
};

// The type texts are plain functions, so this test needs neither the fixture nor a driver.
TEST(InodeTypes, TextsBothWaysInAnyCase) {
  EXPECT_STREQ("directory", InodeType2Text(kInodeDirectory));
  EXPECT_STREQ("file", InodeType2Text(kInodeFile));
  EXPECT_STREQ("link", InodeType2Text(kInodeLink));
  // The values beside the range 1 to 3 and far from it give an empty string, not a null pointer;
  // EXPECT_STREQ tells the two apart.
  for (int32_t t : {0, 4, -1, 1000}) EXPECT_STREQ("", InodeType2Text(t)) << t;
  // Case is ignored but the whole text must match: a prefix ("dir"), a longer word ("directoryx")
  // and a trailing blank ("file ") all give 0.
  struct Case {
    const char* text;
    int32_t type;
  } cases[] = {{"directory", 1}, {"DIRECTORY", 1},  {"File", 2},  {"lInK", 3}, {"", 0},
               {"dir", 0},       {"directoryx", 0}, {"file ", 0}, {"links", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.type, Text2InodeType(c.text)) << c.text;
  EXPECT_EQ(0, Text2InodeType(nullptr));
}

// The same mapping as in InodeTypes, for UCString texts. The way back again ignores case and gives
// 0 for a longer word, an empty text and a null pointer.
TEST_F(InodeTableTest, TheUcTypeNamesAreTheEnvironmentsConstants) {
  EXPECT_EQ(const_uc_dir, InodeType2uc(kInodeDirectory));
  EXPECT_EQ(const_uc_fil, InodeType2uc(kInodeFile));
  EXPECT_EQ(const_uc_lin, InodeType2uc(kInodeLink));
  // 7 is no type; the answer is the constant for the empty text, so callers get something they can
  // print.
  EXPECT_EQ(const_uc_empty, InodeType2uc(7));
  EXPECT_EQ(1, uc2InodeType(U("Directory").data()));
  EXPECT_EQ(2, uc2InodeType(U("FILE").data()));
  EXPECT_EQ(3, uc2InodeType(U("link").data()));
  EXPECT_EQ(0, uc2InodeType(U("links").data()));
  EXPECT_EQ(0, uc2InodeType(U("").data()));
  EXPECT_EQ(0, uc2InodeType(nullptr));
}

TEST_F(InodeTableTest, AnInsertAtTheRootRunsItsTextsAndReadsTheRowBack) {
  // Each execution takes the next queued result, so the queue must follow the order of the
  // statements: the INSERT, three UPDATEs, then the lookup that reads the new row back.
  fake_odbc::queue_result(ResultSet());                              // the INSERT
  for (int i = 0; i < 3; ++i) fake_odbc::queue_result(ResultSet());  // the UPDATEs
  // The row as the database would hold it after the insert. NULL in parent, container and size
  // must arrive in the record as zeros.
  fake_odbc::queue_result(Rows({Row(K(1), fake_odbc::null_value(), "Docs", fake_odbc::null_value(),
                                    fake_odbc::null_value(), fake_odbc::text("directory"))}));
  Inode inode = Filled();
  // The record starts out filled with the pattern, so the checks below prove that the values came
  // from the row read back.
  ASSERT_EQ(1, DbInodeInsert(conn, kRoot.data(), "Docs", kInodeDirectory, &inode)) << Newest();
  // The three texts from lorva_test are the UPDATEs that follow the INSERT. Their order is part of
  // the check, and the lookup must come last to see their work.
  EXPECT_EQ((std::vector<std::string>{kInsertAtRoot, lorva_test::kCopyInodeKey,
                                      lorva_test::kRootLevelTreeKey,
                                      lorva_test::kTreeKeyBelowParent, kLookupAtRoot}),
            Prepared());
  // 244 is the size of the Name column and 9 that of Type, just enough for "directory".
  EXPECT_EQ((std::vector<std::string>{"1 char>1(244) nts 'Docs'", "2 char>1(9) nts 'directory'"}),
            Executed(0));
  // One statement handle runs the INSERT and the UPDATEs, and ODBC keeps parameter bindings across
  // SQLPrepare. The log therefore still shows the INSERT's two parameters although the UPDATEs
  // have no use for them.
  for (size_t i = 1; i <= 3; ++i) EXPECT_EQ(2u, Executed(i).size());  // still bound, unread
  EXPECT_EQ((std::vector<std::string>{"1 char>1(244) nts 'Docs'"}), Executed(4));
  // The insert's statement is dropped before the lookup takes its own.
  EXPECT_EQ(
      (std::vector<std::string>{
          "SQLAllocStmt", "SQLPrepare",  "SQLBindParameter", "SQLBindParameter", "SQLExecute",
          "SQLPrepare",   "SQLExecute",  "SQLPrepare",       "SQLExecute",       "SQLPrepare",
          "SQLExecute",   "SQLFreeStmt", "SQLAllocStmt",     "SQLPrepare",       "SQLBindParameter",
          "SQLExecute",   "SQLBindCol",  "SQLBindCol",       "SQLBindCol",       "SQLBindCol",
          "SQLBindCol",   "SQLBindCol",  "SQLFetch",         "SQLFreeStmt"}),
      Since());
  // The lookup's statement is the last one allocated, and the sole one in this test that binds
  // columns.
  const HSTMT h = LastStatement();
  const std::string hs = std::to_string(h);
  // The arguments are column, C type and buffer size. Keys are SQL_C_BINARY (-2) of 8 bytes, size
  // is an unsigned 4-byte integer (-18). The two texts are SQL_C_CHAR (1) with one byte more than
  // the column for the terminator: 244 + 1 = 245 and 9 + 1 = 10.
  EXPECT_EQ((std::vector<std::string>{
                "SQLBindCol(" + hs + ", 1, -2, 8)", "SQLBindCol(" + hs + ", 2, -2, 8)",
                "SQLBindCol(" + hs + ", 3, 1, 245)", "SQLBindCol(" + hs + ", 4, -2, 8)",
                "SQLBindCol(" + hs + ", 5, -18, 4)", "SQLBindCol(" + hs + ", 6, 1, 10)"}),
            fake_odbc::lines("SQLBindCol"));
  // std::to_array copies the record's plain array so that == compares bytes and not addresses. All
  // nine bytes count: the driver fills 8 at most, so the lookup has to set the ninth to zero
  // itself.
  EXPECT_EQ(Key(KeyOf(1)), Key(std::to_array(inode.key)));
  EXPECT_EQ(kRoot, Key(std::to_array(inode.parent)));
  EXPECT_EQ(kRoot, Key(std::to_array(inode.container)));
  EXPECT_STREQ("Docs", inode.name);
  EXPECT_EQ(kInodeDirectory, inode.type);
  EXPECT_EQ(0u, inode.size);
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

TEST_F(InodeTableTest, AnInsertBelowAParentBindsItsKeyFirst) {
  // An insert below a parent runs as many statements as one at the root: the INSERT and three
  // UPDATEs come before the lookup's row.
  for (int i = 0; i < 4; ++i) fake_odbc::queue_result(ResultSet());
  fake_odbc::queue_result(
      Rows({Row(K(9), K(3), "a.txt", K(7), fake_odbc::text("12"), fake_odbc::text("FILE"))}));
  Inode inode = Filled();
  ASSERT_EQ(1, DbInodeInsert(conn, KeyOf(3).data(), "a.txt", kInodeFile, &inode)) << Newest();
  // The UPDATEs' texts are compared in the root test; here the first and the fifth text suffice to
  // show that the forms with a parent were chosen.
  EXPECT_EQ(kInsertBelow, Prepared().at(0));
  EXPECT_EQ(kLookupBelow, Prepared().at(4));
  // KeyOf(3) is bound as 8 bytes with an explicit length, which its zero bytes require: 80 00 00
  // 00 00 00 01 03 in hex.
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(8) len 8 8000000000000103",
                                      "2 char>1(244) nts 'a.txt'", "3 char>1(9) nts 'file'"}),
            Executed(0));
  // In the lookup the name is parameter 1 and the parent parameter 2, the reverse of the INSERT,
  // because the placeholders stand in that order in the WHERE clause.
  EXPECT_EQ((std::vector<std::string>{"1 char>1(244) nts 'a.txt'",
                                      "2 binary>-2(8) len 8 8000000000000103"}),
            Executed(4));
  EXPECT_EQ(Key(KeyOf(9)), Key(std::to_array(inode.key)));
  EXPECT_EQ(Key(KeyOf(3)), Key(std::to_array(inode.parent)));
  EXPECT_EQ(Key(KeyOf(7)), Key(std::to_array(inode.container)));
  // The row holds the size as the text "12"; it is converted on the way into the bound integer.
  // The type "FILE" below is likewise recognised in capitals.
  EXPECT_EQ(12u, inode.size);
  EXPECT_EQ(kInodeFile, inode.type);
  ExpectAllDropped();
}

TEST_F(InodeTableTest, DotNamesAndNamesTooLongAreRefusedBeforeAnyStatement) {
  Inode inode = Filled();
  // Both dot names are refused at the root and below a parent alike, since a lookup gives them a
  // meaning of their own and would not search for such a row.
  for (const char* name : {".", ".."}) {
    EXPECT_EQ(0, DbInodeInsert(conn, kRoot.data(), name, kInodeDirectory, &inode));
    EXPECT_EQ(0, DbInodeInsert(conn, KeyOf(2).data(), name, kInodeFile, &inode));
  }
  EXPECT_EQ(0u, Errors());  // no error entry
  // One character more than the Name column takes. Unlike a dot name, this refusal leaves a text
  // on the error stack.
  const std::string too_long(245, 'n');
  EXPECT_EQ(0, DbInodeInsert(conn, kRoot.data(), too_long.c_str(), kInodeFile, &inode));
  EXPECT_EQ("Name longer than 244 characters", Newest());
  EXPECT_EQ(0, DbGetInodeByName(conn, KeyOf(2).data(), too_long.c_str(), &inode));
  EXPECT_EQ(0, DbGetInodeByName(conn, kRoot.data(), too_long.c_str(), &inode));
  // One entry each for the insert and the two lookups; the four refused dot names added none.
  EXPECT_EQ(3u, Errors());
  // Not one of the seven refused calls got as far as allocating a statement.
  EXPECT_EQ(0u, fake_odbc::count("SQLAllocStmt"));
  // 244 characters are a name.
  const std::string longest(244, 'n');
  // The limit is inclusive: 244 characters and the terminator exactly fill the 245 bytes bound for
  // the name.
  fake_odbc::queue_result(Rows({Row(K(4), fake_odbc::null_value(), longest, fake_odbc::null_value(),
                                    fake_odbc::text("0"), fake_odbc::text("file"))}));
  ASSERT_EQ(1, DbGetInodeByName(conn, kRoot.data(), longest.c_str(), &inode)) << Newest();
  EXPECT_EQ(longest, inode.name);
}

TEST_F(InodeTableTest, DotAndDotDotAtTheRootAreTheRootRecordWithoutAStatement) {
  for (const char* name : {".", ".."}) {
    Inode inode = Filled();
    ASSERT_EQ(1, DbGetInodeByName(conn, kRoot.data(), name, &inode));
    // Zeroing the struct with memset also clears padding, which makes the memcmp below meaningful.
    // It demands that the call overwrite every byte of the pattern and set nothing but the type.
    Inode root;
    std::memset(&root, 0, sizeof root);
    root.type = kInodeDirectory;
    EXPECT_EQ(0, std::memcmp(&root, &inode, sizeof root)) << name;
  }
  // The root has no row in the table, so its record is made up without asking the driver.
  EXPECT_TRUE(Since().empty());
}

TEST_F(InodeTableTest, DotBelowTheRootIsTheDirectoryAndDotDotItsParentByTwoLookups) {
  // "." below 5: the row of key 5 itself.
  fake_odbc::queue_result(Rows({Row(K(5), K(2), "sub", fake_odbc::null_value(),
                                    fake_odbc::null_value(), fake_odbc::text("directory"))}));
  Inode inode = Filled();
  ASSERT_EQ(1, DbGetInodeByName(conn, KeyOf(5).data(), ".", &inode)) << Newest();
  // "." searches by the directory's own key, so the name is not bound at all.
  EXPECT_EQ(kLookupSelf, Prepared().at(0));
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(8) len 8 8000000000000105"}), Executed(0));
  EXPECT_STREQ("sub", inode.name);
  // ".." below 5: the directory 5, then the row of its parent 2.
  fake_odbc::queue_result(Rows({Row(K(5), K(2), "sub", fake_odbc::null_value(),
                                    fake_odbc::null_value(), fake_odbc::text("directory"))}));
  fake_odbc::queue_result(Rows({Row(K(2), fake_odbc::null_value(), "top", fake_odbc::null_value(),
                                    fake_odbc::null_value(), fake_odbc::text("directory"))}));
  // The first lookup is needed just for the parent's key: the caller passes key 5, and that 2 is
  // its parent stands in row 5 alone.
  ASSERT_EQ(1, DbGetInodeByName(conn, KeyOf(5).data(), "..", &inode)) << Newest();
  EXPECT_EQ(kLookupSelf, Prepared().at(1));
  EXPECT_EQ(kLookupSelf, Prepared().at(2));
  // Execution 0 belonged to ".", execution 1 fetched row 5 and execution 2 fetches row 2, the key
  // taken from the row before.
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(8) len 8 8000000000000102"}), Executed(2));
  EXPECT_STREQ("top", inode.name);
  EXPECT_EQ(Key(KeyOf(2)), Key(std::to_array(inode.key)));
  // ".." below a root-level directory: the root record after one lookup.
  fake_odbc::queue_result(Rows({Row(K(2), fake_odbc::null_value(), "top", fake_odbc::null_value(),
                                    fake_odbc::null_value(), fake_odbc::text("directory"))}));
  ASSERT_EQ(1, DbGetInodeByName(conn, KeyOf(2).data(), "..", &inode)) << Newest();
  // One text for ".", two for the first ".." and one here make 4. The NULL parent of row 2 ends
  // the walk, so no lookup for the root's key is sent.
  EXPECT_EQ(4u, fake_odbc::count("SQLPrepare"));
  EXPECT_EQ(kRoot, Key(std::to_array(inode.key)));
  EXPECT_EQ(kInodeDirectory, inode.type);
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

TEST_F(InodeTableTest, ALookupSettlesKeysSizeAndTypeOfWhatItFetched) {
  // A short key fills the rest with zero bytes; an empty one is no key; an
  // unknown type text is type 0.
  fake_odbc::queue_result(
      Rows({Row(fake_odbc::text(std::string("\x80\x01", 2)), fake_odbc::text(""), "Mixed",
                fake_odbc::text("\x81"), fake_odbc::null_value(), fake_odbc::text("socket"))}));
  Inode inode = Filled();
  ASSERT_EQ(1, DbGetInodeByName(conn, KeyOf(1).data(), "MIXED", &inode)) << Newest();
  // The row delivers two bytes, 80 01. The rest must be zeroed, or bytes of the pattern or of an
  // earlier row would become part of the key.
  EXPECT_EQ((Key{0x80, 0x01, 0, 0, 0, 0, 0, 0, 0}), Key(std::to_array(inode.key)));
  EXPECT_EQ(kRoot, Key(std::to_array(inode.parent)));
  EXPECT_EQ((Key{0x81, 0, 0, 0, 0, 0, 0, 0, 0}), Key(std::to_array(inode.container)));
  EXPECT_EQ(0u, inode.size);
  EXPECT_EQ(kInodeUnknown, inode.type);
  EXPECT_STREQ("Mixed", inode.name);  // as stored; the capitals found it
  // The name is bound in the caller's capitals; matching them to "Mixed" is left to lower() in the
  // statement.
  EXPECT_EQ((std::vector<std::string>{"1 char>1(244) nts 'MIXED'",
                                      "2 binary>-2(8) len 8 8000000000000101"}),
            Executed(0));
  // Of two rows of the name, the first the database delivers.
  fake_odbc::queue_result(Rows({Row(K(3), K(1), "twin", fake_odbc::null_value(),
                                    fake_odbc::text("1"), fake_odbc::text("file")),
                                Row(K(4), K(1), "twin", fake_odbc::null_value(),
                                    fake_odbc::text("2"), fake_odbc::text("file"))}));
  // A second matching row is not an error and is not looked at: the call fetches once and returns
  // the first.
  ASSERT_EQ(1, DbGetInodeByName(conn, KeyOf(1).data(), "twin", &inode)) << Newest();
  EXPECT_EQ(Key(KeyOf(3)), Key(std::to_array(inode.key)));
  EXPECT_EQ(1u, inode.size);
}

TEST_F(InodeTableTest, NoRowFailsWithNoDataFoundAndLeavesTheRecord) {
  // The columns exist but there is no row, so the lookup executes without error and fails at its
  // first fetch.
  fake_odbc::queue_result(Rows({}));
  Inode inode = Filled();
  const Inode before = inode;
  EXPECT_EQ(0, DbGetInodeByName(conn, kRoot.data(), "absent", &inode));
  EXPECT_EQ("SQL : No Data Found", Newest());
  EXPECT_EQ(1u, Errors());
  // A failed lookup must not clear or half fill the caller's record, so each byte is compared with
  // the copy taken before.
  EXPECT_EQ(0, std::memcmp(&before, &inode, sizeof inode));
  ExpectAllDropped();
}

TEST_F(InodeTableTest, DeleteBindsTheKeyAndSucceedsWithoutARow) {
  // No result is queued, so nothing reports a deleted row. The call returns 1 all the same:
  // success means that the statement ran, not that the key existed.
  ASSERT_EQ(1, DbDeleteInode(conn, KeyOf(6).data())) << Newest();
  EXPECT_EQ((std::vector<std::string>{kDelete}), Prepared());
  EXPECT_EQ((std::vector<std::string>{"1 binary>-2(8) len 8 8000000000000106"}), Executed(0));
  EXPECT_EQ(0u, Errors());
  ExpectAllDropped();
}

// Every call of each operation failing in turn: the statement is dropped
// and the driver's text of the failing step is the newest error.
TEST_F(InodeTableTest, EachFailingStepDropsTheStatementAndChecksItsTextIn) {
  const fake_odbc::Diagnostic d = db_fixture::KernelError("S1000", -9, "step failed");
  // The form in which the wrappers write a diagnostic: the SQLSTATE, two blanks, the driver's
  // message.
  const std::string text = "S1000  " + d.text;
  // One place to fail. {"SQLExecute", 2} in the insert lets the INSERT and the first UPDATE run
  // and fails the second UPDATE; {"SQLExecute", 4} reaches the lookup that reads the row back.
  struct Step {
    const char* function;
    size_t passes;  // calls of the function that succeed first
  };
  // An operation with the steps at which it is made to fail. `run` does the call with fixed
  // arguments and returns its result, which must be 0 each time.
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::function<int(Connection*)> run;
  } cases[] = {
      {"insert",
       {{"SQLAllocStmt", 0},
        {"SQLPrepare", 0},
        {"SQLBindParameter", 1},
        {"SQLExecute", 0},
        {"SQLPrepare", 1},
        {"SQLExecute", 2},
        {"SQLPrepare", 3},
        {"SQLExecute", 4},
        {"SQLBindCol", 5},
        {"SQLFetch", 0}},
       [](Connection* c) {
         Inode i;
         return DbInodeInsert(c, KeyOf(1).data(), "x", kInodeFile, &i);
       }},
      {"lookup",
       {{"SQLAllocStmt", 0},
        {"SQLPrepare", 0},
        {"SQLBindParameter", 1},
        {"SQLExecute", 0},
        {"SQLBindCol", 3},
        {"SQLFetch", 0}},
       [](Connection* c) {
         Inode i;
         return DbGetInodeByName(c, KeyOf(1).data(), "x", &i);
       }},
      {"lookup of ..",
       {{"SQLExecute", 0}, {"SQLExecute", 1}},
       [](Connection* c) {
         // The queued rows all carry parent 2, so ".." goes on to a second lookup. Passing one
         // SQLExecute makes that second one fail, with the first statement already used.
         Inode i;
         return DbGetInodeByName(c, KeyOf(1).data(), "..", &i);
       }},
      {"delete",
       {{"SQLAllocStmt", 0}, {"SQLPrepare", 0}, {"SQLBindParameter", 0}, {"SQLExecute", 0}},
       [](Connection* c) { return DbDeleteInode(c, KeyOf(1).data()); }},
  };
  for (const Case& c : cases) {
    for (const Step& step : c.steps) {
      SCOPED_TRACE(std::string(c.name) + ": " + step.function + " after " +
                   std::to_string(step.passes));
      // Drops results the previous step left unused; otherwise they would be served to this step's
      // statements.
      fake_odbc::clear_script();
      // Empties the stack so that the count of 1 below belongs to this step alone.
      DbClearErrors(conn);
      // More results than any case consumes, since the insert needs the most with five executions.
      // The surplus goes with the next clear_script().
      for (int i = 0; i < 8; ++i) {
        fake_odbc::queue_result(Rows({Row(K(1), K(2), "x", fake_odbc::null_value(),
                                          fake_odbc::null_value(), fake_odbc::text("file"))}));
      }
      const size_t before = fake_odbc::statements();
      // The passes have to be scripted before the failing answer, as the function's calls take
      // them in that order.
      fake_odbc::pass(step.function, step.passes);
      fake_odbc::answer(step.function, SQL_ERROR, d);
      EXPECT_EQ(0, c.run(conn));
      // Exactly one entry: a failure inside the read-back lookup must not be checked in a second
      // time by the insert around it.
      EXPECT_EQ(1u, Errors());
      EXPECT_EQ(text, Newest());
      // The number of open statements is back where it was, so the failing path dropped what it
      // had allocated.
      EXPECT_EQ(before, fake_odbc::statements());
    }
  }
  fake_odbc::clear_script();
  ExpectAllDropped();
}

// A stack without room still lets an operation fail, its text dropped.
TEST_F(InodeTableTest, AFullErrorStackDropsTheTextButNotTheFailure) {
  // Each check-out and check-in pair adds one entry, so after kConnectionErrors rounds the stack
  // is full.
  for (uint32_t i = 0; i < kConnectionErrors; ++i) {
    UCString* text = nullptr;
    ASSERT_EQ(1, DbErrorCheckOut(conn, &text, nullptr));
    ASSERT_EQ(1, DbErrorCheckIn(conn));
  }
  fake_odbc::queue_result(Rows({}));
  Inode inode;
  // The lookup finds no row and has no free entry for its text. The return value must still be 0,
  // as it is then the caller's sole sign of failure.
  EXPECT_EQ(0, DbGetInodeByName(conn, kRoot.data(), "absent", &inode));
  EXPECT_EQ(kConnectionErrors, Errors());
  ExpectAllDropped();
}

}  // namespace
