// The database file system over the fake driver: the descriptor table (20
// entries, the lowest free one handed out again), descriptors that are not
// open or not of the call's kind refused by every call without touching
// the transaction, a directory's db_dirent stream byte by byte and in
// pieces of any size, the end of a file read as 0 without a rollback and a
// failed read rolled back, a write that failed closing with -1 and nothing
// completed, paths refused before any statement, the iteration's flags,
// and db_init's refusal of an empty value.
#include "gateway/db/file_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gateway/db/connection.h"
#include "gateway/db/file_paths.h"
#include "gateway/db/inode_iteration.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::S;
using fake_odbc::Column;
using fake_odbc::ResultSet;
using fake_odbc::Value;

std::string Key8(int n) { return std::string("\x80\0\0\0\0\0\x01", 7) + static_cast<char>(n); }

// A directory's entries as its listing delivers them.
ResultSet EntryRows(const std::vector<std::string>& names) {
  ResultSet rs;
  rs.columns = {Column{"SYSKEY", SQL_BINARY}, Column{"PARENTDIRECTORY", SQL_BINARY}, Column{"NAME"},
                Column{"TYPE"}, Column{"SIZE", SQL_INTEGER}};
  int n = 1;
  for (const std::string& name : names) {
    rs.rows.push_back({fake_odbc::text(Key8(n++)), fake_odbc::null_value(), fake_odbc::text(name),
                       fake_odbc::text("file"), fake_odbc::text("0")});
  }
  return rs;
}

// The row of one lookup: a file at the root level with its Container.
ResultSet FileRow(const std::string& name) {
  ResultSet rs;
  rs.columns = {
      Column{"SYSKEY", SQL_BINARY},    Column{"PARENTDIRECTORY", SQL_BINARY}, Column{"NAME"},
      Column{"CONTAINER", SQL_BINARY}, Column{"SIZE", SQL_INTEGER},           Column{"TYPE"}};
  rs.rows = {{fake_odbc::text(Key8(1)), fake_odbc::null_value(), fake_odbc::text(name),
              fake_odbc::text(Key8(2)), fake_odbc::text("4"), fake_odbc::text("file")}};
  return rs;
}

ResultSet Data(const std::string& bytes) {
  ResultSet rs;
  rs.columns = {Column{"DATA", SQL_LONGVARBINARY}};
  rs.rows = {{fake_odbc::text(bytes)}};
  return rs;
}

// The db_dirent record of an entry, as the stream must hold it.
std::string Record(int key, const std::string& name) {
  const uint16_t length = static_cast<uint16_t>((name.size() + 15 + 3) / 4 * 4);
  const uint16_t name_length = static_cast<uint16_t>(name.size());
  std::string r = Key8(key) + std::string(2, '\0');
  r.append(reinterpret_cast<const char*>(&length), 2);
  r.append(reinterpret_cast<const char*>(&name_length), 2);
  r += name;
  r.resize(length, '\0');
  return r;
}

class FileSystemTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    ASSERT_NE(nullptr, conn);
  }
  void TearDown() override {
    for (int32_t fd = 0; fd < kFileDescs; ++fd) {
      if (UsedFileDesc(fd) != nullptr) db_close(fd);
    }
    DbTest::TearDown();
  }
  std::string Newest() const {
    int32_t code = 0;
    UCString* text = nullptr;
    return db_dberror(conn, &code, &text) ? S(text) : "";
  }
  static size_t Rollbacks() {
    size_t n = 0;
    for (const auto& c : fake_odbc::calls("SQLTransact")) n += c.args.at(2) == SQL_ROLLBACK;
    return n;
  }

  Connection* conn = nullptr;
};

TEST_F(FileSystemTest, TwentyDescriptorsAndTheLowestFreeOneComesBack) {
  std::vector<int> fds;
  for (int i = 0; i < kFileDescs; ++i) fds.push_back(db_open(conn, "/", 0));
  for (int i = 0; i < kFileDescs; ++i) EXPECT_EQ(i, fds[i]);
  const size_t transactions = fake_odbc::count("SQLTransact");
  EXPECT_EQ(-1, db_open(conn, "/", 0));
  EXPECT_EQ(-1, db_inoopen(conn, 0));
  EXPECT_EQ(transactions, fake_odbc::count("SQLTransact"));  // nothing rolled back
  EXPECT_EQ(0, db_close(12));
  EXPECT_EQ(0, db_close(3));
  EXPECT_EQ(3, db_open(conn, "/", 0));
  EXPECT_EQ(12, db_open(conn, "/", 0));
  EXPECT_EQ(-1, db_open(conn, "/", 0));
}

TEST_F(FileSystemTest, ANumberThatIsNoOpenDescriptorOfTheCallsKindIsRefusedTouchingNothing) {
  const int reading = db_open(conn, "/", 0);
  const int iterating = db_inoopendir(conn, 0);
  const int closed = db_open(conn, "/", 0);
  ASSERT_EQ(0, reading);
  ASSERT_EQ(1, iterating);
  ASSERT_EQ(2, closed);
  ASSERT_EQ(0, db_close(closed));
  const size_t calls = fake_odbc::calls().size();
  char buffer[16];
  db_statbuf st{};
  db_ino ino{};
  for (int fd : {-1, kFileDescs, closed, 1000, -2147483647 - 1}) {
    SCOPED_TRACE(fd);
    EXPECT_EQ(-1, db_read(fd, buffer, sizeof buffer));
    EXPECT_EQ(-1, db_write(fd, "x", 1));
    EXPECT_EQ(-1, db_close(fd));
    EXPECT_EQ(-1, db_fstat(fd, &st));
    EXPECT_EQ(-1, db_inoget(fd, &ino));
    EXPECT_EQ(-1, db_inogetdir(fd, &ino));
    EXPECT_EQ(-1, db_inogetfile(fd, &ino));
    EXPECT_EQ(-1, db_inoclose(fd));
    EXPECT_EQ(-1, db_inoclosedir(fd));
    EXPECT_EQ(-1, db_inoclosefile(fd));
  }
  // Descriptors of another kind.
  EXPECT_EQ(-1, db_close(iterating));
  EXPECT_EQ(-1, db_fstat(iterating, &st));
  EXPECT_EQ(-1, db_inoget(iterating, &ino));  // a directory iteration
  EXPECT_EQ(-1, db_inogetfile(iterating, &ino));
  EXPECT_EQ(-1, db_inoclose(iterating));
  EXPECT_EQ(-1, db_inoget(reading, &ino));
  EXPECT_EQ(-1, db_inogetdir(reading, &ino));
  EXPECT_EQ(-1, db_inoclosedir(reading));
  EXPECT_EQ(calls, fake_odbc::calls().size());
  // A read of an iteration descriptor is a failed read: it rolls back.
  EXPECT_EQ(-1, db_read(iterating, buffer, sizeof buffer));
  EXPECT_EQ(1u, Rollbacks());
  EXPECT_EQ(0, db_inoclosedir(iterating));
  EXPECT_EQ(-1, db_inoclosedir(iterating));
  EXPECT_EQ(0, db_close(reading));
  EXPECT_EQ(-1, db_close(reading));
}

TEST_F(FileSystemTest, ADirectoryReadsAsItsRecordsInPiecesOfAnySize) {
  const std::vector<std::string> names = {"a", "abc", std::string(244, 'n'), "twelve chars"};
  std::string whole;
  int key = 1;
  for (const std::string& name : names) whole += Record(key++, name);
  ASSERT_EQ(16u + 20u + 260u + 28u, whole.size());
  // The header, then the rest of the record, then the rest of the stream.
  fake_odbc::queue_result(EntryRows(names));
  int fd = db_open(conn, "/", 0);
  ASSERT_EQ(0, fd) << Newest();
  db_statbuf st{9, 9};
  EXPECT_EQ(0, db_fstat(fd, &st));
  EXPECT_EQ(1, st.type);
  EXPECT_EQ(0u, st.size);
  std::string got(whole.size() + 10, '\xA5');
  EXPECT_EQ(12, db_read(fd, got.data(), 12));
  uint16_t length = 0;
  std::memcpy(&length, got.data() + 10, 2);
  ASSERT_EQ(16, length);
  EXPECT_EQ(4, db_read(fd, got.data() + 12, length - 12u));
  EXPECT_EQ(static_cast<int>(whole.size()) - 16,
            db_read(fd, got.data() + 16, static_cast<uint32_t>(got.size() - 16)));
  EXPECT_EQ(whole, got.substr(0, whole.size()));
  EXPECT_EQ(0, db_read(fd, got.data(), 7));
  EXPECT_EQ(0, db_read(fd, got.data(), 0));
  EXPECT_EQ(0u, Rollbacks());
  EXPECT_EQ(0, db_close(fd));
  // Pieces of 7 bytes across records.
  fake_odbc::queue_result(EntryRows(names));
  fd = db_open(conn, "/", 0);
  ASSERT_EQ(0, fd);
  std::string sevens;
  for (;;) {
    char piece[7];
    const int n = db_read(fd, piece, sizeof piece);
    ASSERT_GE(n, 0);
    if (n == 0) break;
    sevens.append(piece, static_cast<size_t>(n));
  }
  EXPECT_EQ(whole, sevens);
  EXPECT_EQ(0, db_close(fd));
}

TEST_F(FileSystemTest, TheEndOfAFileReadsAsZeroAndAFailedReadRollsBack) {
  fake_odbc::queue_result(FileRow("f"));
  fake_odbc::queue_result(Data("abcd"));
  int fd = db_open(conn, "f", 0);
  ASSERT_EQ(0, fd) << Newest();
  char buffer[8] = {0};
  EXPECT_EQ(0, db_read(fd, buffer, 0));
  EXPECT_EQ(4, db_read(fd, buffer, 4));
  EXPECT_EQ("abcd", std::string(buffer, 4));
  EXPECT_EQ(0, db_read(fd, buffer, 4));
  EXPECT_EQ(0, db_read(fd, buffer, 4));
  EXPECT_EQ(0u, Rollbacks());
  EXPECT_EQ(-1, db_write(fd, "x", 1));  // the wrong mode
  EXPECT_EQ(1u, Rollbacks());
  EXPECT_EQ(0, db_close(fd));
  // A read the driver fails.
  fake_odbc::queue_result(FileRow("f"));
  fake_odbc::queue_result(Data("abcd"));
  fd = db_open(conn, "f", 0);
  ASSERT_EQ(0, fd);
  fake_odbc::answer("SQLGetData", SQL_ERROR,
                    db_fixture::KernelError("S1000", -9, "the read broke"));
  EXPECT_EQ(-1, db_read(fd, buffer, 4));
  EXPECT_EQ(2u, Rollbacks());
  EXPECT_NE(std::string::npos, Newest().find("the read broke")) << Newest();
  EXPECT_EQ(0, db_close(fd));
}

TEST_F(FileSystemTest, AWriteThatFailedIsAbandonedAndClosesWithMinusOne) {
  ResultSet none = FileRow("f");
  none.rows.clear();
  fake_odbc::queue_result(none);  // the path is new
  for (int i = 0; i < 4; ++i) fake_odbc::queue_result(ResultSet());  // the insert's statements
  fake_odbc::queue_result(FileRow("f"));
  fake_odbc::queue_result(ResultSet());  // the Container's insert
  ResultSet found;
  found.columns = {Column{"SYSKEY", SQL_BINARY}};
  found.rows = {{fake_odbc::text(Key8(2))}};
  fake_odbc::queue_result(found);
  const int fd = db_creat(conn, "f", 0);
  ASSERT_EQ(0, fd) << Newest();
  db_statbuf st{};
  EXPECT_EQ(0, db_fstat(fd, &st));
  EXPECT_EQ(2, st.type);
  EXPECT_EQ(0u, st.size);
  EXPECT_EQ(3, db_write(fd, "abc", 3));
  EXPECT_EQ(0, db_write(fd, "", 0));
  fake_odbc::answer("SQLPutData", SQL_ERROR,
                    db_fixture::KernelError("S1000", -9, "the write broke"));
  EXPECT_EQ(-1, db_write(fd, "def", 3));
  EXPECT_NE(std::string::npos, Newest().find("the write broke")) << Newest();
  EXPECT_EQ(1u, Rollbacks());
  EXPECT_EQ(1u, fake_odbc::count("SQLCancel"));
  EXPECT_EQ(-1, db_write(fd, "ghi", 3));  // nothing more goes out
  EXPECT_EQ(2u, fake_odbc::count("SQLPutData"));
  const size_t param_data = fake_odbc::count("SQLParamData");
  EXPECT_EQ(-1, db_close(fd));
  EXPECT_EQ(param_data, fake_odbc::count("SQLParamData"));  // nothing completed
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact") - Rollbacks());  // nothing committed
  EXPECT_EQ(nullptr, UsedFileDesc(fd));
  EXPECT_EQ(nullptr, conn->results);
  ExpectAllDropped();
}

TEST_F(FileSystemTest, PathsAndValuesRefusedBeforeAnyStatement) {
  const std::string deep = std::string(kLongestDirectoryPart + 1, 'd') + "/name";
  const std::string at_limit = std::string(kLongestDirectoryPart, 'd') + "/name";
  const size_t calls = fake_odbc::calls().size();
  db_statbuf st{};
  for (const auto& call : std::vector<std::function<int()>>{
           [&] { return db_mkdir(conn, deep.c_str(), 0); },
           [&] { return db_creat(conn, deep.c_str(), 0); },
           [&] { return db_open(conn, deep.c_str(), 0); },
           [&] { return db_rmdir(conn, deep.c_str()); },
           [&] { return db_unlink(conn, deep.c_str()); },
           [&] { return db_stat(conn, deep.c_str(), &st); },
           [&] { return db_inoopenfile(conn, deep.c_str(), 0); },
       }) {
    EXPECT_EQ(-1, call());
    EXPECT_EQ(kDbPathTooLong, Newest());
  }
  EXPECT_EQ(calls, fake_odbc::calls().size());
  EXPECT_EQ(nullptr, UsedFileDesc(0));
  // At the limit the walk runs (and the fake knows no such directory).
  EXPECT_EQ(-1, db_stat(conn, at_limit.c_str(), &st));
  EXPECT_LT(calls, fake_odbc::calls().size());
  // Flags other than 0 take no descriptor and send nothing.
  const size_t before = fake_odbc::calls().size();
  EXPECT_EQ(-1, db_inoopen(conn, 1));
  EXPECT_EQ(-1, db_inoopendir(conn, 2));
  EXPECT_EQ(-1, db_inoopenfile(conn, "/", 1));
  EXPECT_EQ(before, fake_odbc::calls().size());
  EXPECT_EQ(nullptr, UsedFileDesc(0));
}

TEST_F(FileSystemTest, DbInitRefusesAnEmptyValue) {
  char message[100];
  Connection* c = nullptr;
  const size_t connects = fake_odbc::count("SQLAllocConnect");
  for (int empty = 0; empty < 4; ++empty) {
    const char* v[4] = {"node", "DB1", "DEUSER", "secret"};
    v[empty] = "";
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(-1, db_init(&c, v[0], v[1], v[2], v[3], sizeof message, message));
    EXPECT_STREQ(kDbConvertError, message);
  }
  EXPECT_EQ(-1, db_init(&c, nullptr, "DB1", "DEUSER", "secret", sizeof message, message));
  char small[8];
  EXPECT_EQ(-1, db_init(&c, "", "DB1", "DEUSER", "secret", sizeof small, small));
  EXPECT_STREQ("An erro", small);
  EXPECT_EQ(connects, fake_odbc::count("SQLAllocConnect"));
  ASSERT_EQ(0, db_init(&c, "node", "DB1", "DEUSER", "secret", sizeof message, message));
  ASSERT_NE(nullptr, c);
  // Closing it frees the descriptors still open on it.
  ASSERT_EQ(0, db_open(c, "/", 0));
  EXPECT_EQ(1, db_exit(c));
  EXPECT_EQ(nullptr, UsedFileDesc(0));
}

}  // namespace
