// The set-up of the file system's tables over the fake driver: the three
// statements in order, each on a statement that is dropped again, then the
// commit; a failing statement stops the set-up with its diagnostic.
#include "testing/file_system_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_odbc.h"

namespace {

// Opens a connection on the fake driver, passes its handles to CreateFileSystemTables and then
// reads the driver's record of calls to see what was sent. The fake's state is shared by the whole
// program, so it is reset before and after each test. Replies have to be queued before the set-up
// runs, and the counts are read after it.
class FileSystemTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_odbc::reset();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocEnv(&henv));
    ASSERT_EQ(SQL_SUCCESS, SQLAllocConnect(henv, &hdbc));
    UCHAR in[] = "DSN=lorva;UID=U;PWD=P";
    ASSERT_EQ(SQL_SUCCESS, SQLDriverConnect(hdbc, nullptr, in, SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT));
  }
  void TearDown() override { fake_odbc::reset(); }
  HENV henv = 0;
  HDBC hdbc = 0;
};

TEST_F(FileSystemTablesTest, TheStatementsRunInOrderAndAreCommitted) {
  std::string error;
  ASSERT_TRUE(lorva_test::CreateFileSystemTables(henv, hdbc, &error)) << error;
  std::vector<std::string> texts;
  for (const auto& c : fake_odbc::calls("SQLExecDirect")) texts.push_back(c.texts.at(0));
  EXPECT_EQ((std::vector<std::string>{
                "CREATE TABLE Inode (InodeSyskey CHAR(8) BYTE, ParentDirectory CHAR(8) BYTE, "
                "Name VARCHAR(244), Type VARCHAR(9), Container CHAR(8) BYTE, Size INTEGER, "
                "DepthFirstKey CHAR(254) BYTE)",
                "CREATE INDEX InodeParent ON Inode (ParentDirectory)",
                "CREATE TABLE Container (Inode CHAR(8) BYTE, Size INTEGER, Data LONG BYTE, "
                "NextContainer CHAR(8) BYTE)"}),
            texts);
  // Three allocations with no statement left open show that each text ran on a handle of its own.
  EXPECT_EQ(3u, fake_odbc::count("SQLAllocStmt"));
  EXPECT_EQ(0u, fake_odbc::statements());
  // The closing 0 is SQL_COMMIT, so a rollback in its place would fail here.
  EXPECT_EQ((std::vector<std::string>{"SQLTransact(" + std::to_string(henv) + ", " +
                                      std::to_string(hdbc) + ", 0)"}),
            fake_odbc::lines("SQLTransact"));
}

TEST_F(FileSystemTablesTest, AFailingStatementStopsTheSetUpWithItsDiagnostic) {
  // The first SQLExecDirect passes, so the error meets the second statement, the index.
  fake_odbc::pass("SQLExecDirect");
  fake_odbc::answer("SQLExecDirect", SQL_ERROR, fake_odbc::Diagnostic{"S0001", -6000, "exists"});
  std::string error;
  EXPECT_FALSE(lorva_test::CreateFileSystemTables(henv, hdbc, &error));
  // The -1 is SQL_ERROR; the native code -6000 is not part of the message.
  EXPECT_EQ(std::string(lorva_test::kCreateInodeIndex) + " returned -1: S0001 exists", error);
  EXPECT_EQ(2u, fake_odbc::count("SQLExecDirect"));
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
  EXPECT_EQ(0u, fake_odbc::statements());
}

}  // namespace
