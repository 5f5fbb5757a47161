// The user-key file: creation in the held-open mode, storing and reading by
// key and by index, clearing, the owner check, the size rules, the file's
// bytes. Each test runs under its own temporary HOME.
#include "client/rte/user_key_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rte/name_scrambler.h"
#include "client/rte/process.h"
#include "client/rte/tests/user_key_test_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::file_exists;
using lorva_test::read_file;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;
using namespace std::string_literals;

using xuser_test::le32;
using xuser_test::owner_page;
using xuser_test::pad;

// Takes 40 characters by count, because the error field is blank-filled to its end and carries no
// terminating zero. Expected texts therefore go through pad(..., 40).
std::string text(const char* errtext) { return std::string(errtext, 40); }

// The values differ from those expect_defaults looks for, so an entry filled here shows whether a
// failed read has reset it. Key and user are cut or blank-padded to 18 characters.
xuser_entry make_entry(const std::string& key, const std::string& user) {
  xuser_entry e;
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.xu_key, pad(key, 18).data(), 18);
  e.xu_fill[0] = 1;
  e.xu_fill[1] = 2;
  std::memcpy(e.xu_servernode, pad("host1", 64).data(), 64);
  std::memcpy(e.xu_serverdb, pad("DB1", 18).data(), 18);
  std::memcpy(e.xu_user, pad(user, 18).data(), 18);
  for (int i = 0; i < 24; ++i) e.xu_password[i] = static_cast<unsigned char>('A' + i);
  std::memcpy(e.xu_sqlmode, "ORACLE  ", 8);
  e.xu_cachelimit = 1000;
  e.xu_timeout = 300;
  e.xu_isolation = 15;
  return e;
}

// A page is 164 bytes: a 4-byte little-endian number, then the 160 bytes of the encoded entry. In
// image_with, entry i lies at offset 164 * i, so entry 2 starts at byte 328.
std::string entry_page(int number, const xuser_entry& e) {
  unsigned char b[160];
  sql13_encode_entry(&e, b);
  return le32(number) + std::string(reinterpret_cast<char*>(b), 160);
}

// The number -99 marks the free page that a store looks for; ShortFileIsReadWithoutOverrun leaves
// it out and the store finds no space.
std::string marker_page() { return le32(-99) + std::string(160, '\0'); }

// A file image with `n` entries (keys K1, K2, ...) for the owner `uid`.
std::string image_with(int n, long uid) {
  std::string img = owner_page(uid);
  for (int i = 1; i <= n; ++i) img += entry_page(i, make_entry("K"s + std::to_string(i), "U"s + std::to_string(i)));
  // The image has 34 pages of 164 bytes, 5576 in total, the owner page being page 0. With 3
  // entries the marker lands on page 4 and zeros fill the rest; 33 entries would leave no page for
  // it.
  if (n < 33) img += marker_page();
  img.resize(5576, '\0');
  return img;
}

// SetUp points HOME at the fresh directory before the test body runs, so path_ names the file the
// calls work on. Tests may change sql01_dbname freely, because TearDown puts back the pointer
// saved in SetUp.
class UserKeyFile : public ::testing::Test {
 protected:
  void SetUp() override {
    home_guard_.set(home_.path());
    diag_guard_.set(diag_.file("diag"));
    saved_dbname_ = sql01_dbname;
    sql01_dbname = "ENVDB";
    path_ = home_.file(".XUSER");
  }
  void TearDown() override { sql01_dbname = saved_dbname_; }

  ScopedEnv home_guard_{"HOME"};
  ScopedEnv diag_guard_{"SQLADIAG"};
  TempDir home_;
  TempDir diag_;
  std::string path_;
  const char* saved_dbname_ = nullptr;
  char err_[40];
  // The start value 9 is neither success (1) nor failure (0), so a first call that does not set
  // the flag is noticed.
  uint8_t ok_ = 9;
};

// These are the fields a failed read resets: texts to blanks, the password to zero bytes, the
// numbers to -1, the database to the current default. The key is left out because a failed lookup
// keeps the caller's key.
void expect_defaults(const xuser_entry& e, const std::string& serverdb) {
  EXPECT_EQ(std::string(e.xu_servernode, 64), pad("", 64));
  EXPECT_EQ(std::string(e.xu_serverdb, 18), pad(serverdb, 18));
  EXPECT_EQ(std::string(e.xu_user, 18), pad("", 18));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.xu_password), 24), std::string(24, '\0'));
  EXPECT_EQ(std::string(e.xu_sqlmode, 8), pad("", 8));
  EXPECT_EQ(e.xu_cachelimit, -1);
  EXPECT_EQ(e.xu_timeout, -1);
  EXPECT_EQ(e.xu_isolation, -1);
}

TEST_F(UserKeyFile, MissingFileLeavesTheDefaults) {
  xuser_entry e = make_entry("K", "U");
  sqlindexuser(1, &e, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("cannot find xuser file", 40));
  expect_defaults(e, "ENVDB");
  // Per-call storing never creates the file.
  sqlputuser(&e, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("cannot find xuser file", 40));
  EXPECT_FALSE(file_exists(path_));
}

// The first entry of a new file goes to page 1 under DEFAULT, whatever key the caller passed, and
// the changed key is written back into the caller's entry.
TEST_F(UserKeyFile, HeldOpenCreatesTheFileUnderDefault) {
  sqlxuopenuser(err_, &ok_);
  ASSERT_EQ(ok_, 1);
  xuser_entry e = make_entry("OTHER", "SCOTT");
  sqlputuser(&e, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  EXPECT_EQ(std::string(e.xu_key, 18), pad("DEFAULT", 18));
  sqlxucloseuser(err_, &ok_);
  ASSERT_EQ(ok_, 1);

  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5576);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The bytes of the stored entry, written out by hand.
  std::string page1 = std::string("\x01\x00\x00\x00", 4) + pad("DEFAULT", 18) + "\x01\x02" +
                      pad("host1", 64) + pad("DB1", 18) + pad("SCOTT", 18) +
                      "ABCDEFGHIJKLMNOPQRSTUVWX" + "ORACLE  " +
                      std::string("\xe8\x03\x00\x00", 4) + std::string("\x2c\x01", 2) +
                      std::string("\x0f\x00", 2);
  // The parts add up as 4 + 18 + 2 + 64 + 18 + 18 + 24 + 8 + 4 + 2 + 2 = 164. Numbers are
  // little-endian: 1000 is 0x3e8 and gives e8 03 00 00, 300 is 0x12c and gives 2c 01.
  ASSERT_EQ(page1.size(), 164u);
  std::string file = read_file(path_);
  EXPECT_EQ(file.substr(0, 164), owner_page(static_cast<long>(geteuid())));
  EXPECT_EQ(file.substr(164, 164), page1);
  EXPECT_EQ(file.substr(328, 4), le32(-99));
  EXPECT_EQ(file.substr(332), std::string(5576 - 332, '\0'));
}

// The open creates the file at once; the close takes it away again when nothing was stored in
// between.
TEST_F(UserKeyFile, HeldOpenWithoutStoringLeavesNoFile) {
  sqlxuopenuser(err_, &ok_);
  ASSERT_EQ(ok_, 1);
  EXPECT_TRUE(file_exists(path_));
  sqlxucloseuser(err_, &ok_);
  EXPECT_EQ(ok_, 1);
  EXPECT_FALSE(file_exists(path_));
}

// The descriptor of the file held open, found among the process's own;
// -1 when there is none.
int held_descriptor(const std::string& path) {
  // The links under /proc/self/fd show resolved absolute paths, so `path` must be absolute and
  // free of symbolic links to match. Descriptors from 1024 upwards are not looked at.
  for (int fd = 0; fd < 1024; ++fd) {
    char link[PATH_MAX];
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(proc.c_str(), link, sizeof link - 1);
    if (n > 0 && std::string(link, static_cast<size_t>(n)) == path) return fd;
  }
  return -1;
}

TEST_F(UserKeyFile, HeldOpenDescriptorIsNotInherited) {
  // Created in the held-open mode, and opened there when it exists.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    sqlxuopenuser(err_, &ok_);
    ASSERT_EQ(ok_, 1);
    int fd = held_descriptor(path_);
    ASSERT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    xuser_entry e = make_entry("K", "U");
    // Without this store the close of round 0 would remove the file, and round 1 would test
    // creation a second time instead of the opening of an existing file.
    sqlputuser(&e, err_, &ok_);
    sqlxucloseuser(err_, &ok_);
    ASSERT_EQ(ok_, 1);
    EXPECT_EQ(held_descriptor(path_), -1);
  }
}

TEST_F(UserKeyFile, StoreReadByKeyAndIndexReplaceAndExhaust) {
  sqlxuopenuser(err_, &ok_);
  xuser_entry first = make_entry("X", "FIRST");
  sqlputuser(&first, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  sqlxucloseuser(err_, &ok_);
  ASSERT_EQ(ok_, 1);

  // Per-call mode from here on: keys K2..K32 fill the pages 2..32.
  for (int i = 2; i <= 32; ++i) {
    xuser_entry e = make_entry("K"s + std::to_string(i), "U"s + std::to_string(i));
    sqlputuser(&e, err_, &ok_);
    ASSERT_EQ(ok_, 1) << i << text(err_);
  }
  // DEFAULT and K2 to K32 occupy pages 1 to 32, which is the limit; the page behind them takes no
  // entry.
  xuser_entry extra = make_entry("K33", "U33");
  sqlputuser(&extra, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("space for user entries exhausted", 40));

  // A stored key is replaced in place.
  xuser_entry again = make_entry("K7", "SEVEN");
  // Replacing needs no free page, so this store succeeds on the full file that has just refused
  // K33.
  sqlputuser(&again, err_, &ok_);
  ASSERT_EQ(ok_, 1);

  xuser_entry got;
  std::memcpy(got.xu_key, pad("K7", 18).data(), 18);
  sqlgetuser(&got, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  EXPECT_EQ(std::string(got.xu_user, 18), pad("SEVEN", 18));
  EXPECT_EQ(got.xu_isolation, 15);

  xuser_entry by_index;
  sqlindexuser(7, &by_index, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  // K7 went to page 7 and was replaced there, so the read by index and the read by key must return
  // the same bytes.
  EXPECT_EQ(std::memcmp(&by_index, &got, sizeof got), 0);
  sqlindexuser(1, &by_index, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  EXPECT_EQ(std::string(by_index.xu_key, 18), pad("DEFAULT", 18));
  EXPECT_EQ(std::string(by_index.xu_user, 18), pad("FIRST", 18));

  for (int16_t bad : {int16_t{0}, int16_t{33}, int16_t{-1}}) {
    sqlindexuser(bad, &by_index, err_, &ok_);
    EXPECT_EQ(ok_, 0);
    EXPECT_EQ(text(err_), pad("illegal user index", 40));
  }

  // Keys are compared byte for byte.
  std::memcpy(got.xu_key, pad("k7", 18).data(), 18);
  sqlgetuser(&got, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("no entry found", 40));
  expect_defaults(got, "ENVDB");
  EXPECT_EQ(std::string(got.xu_key, 18), pad("k7", 18));

  std::memset(got.xu_key, ' ', 18);
  sqlgetuser(&got, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("blank user key not allowed", 40));
  sqlputuser(&got, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("blank user key not allowed", 40));
}

TEST_F(UserKeyFile, ClearRemovesTheFile) {
  home_.write(".XUSER", image_with(2, static_cast<long>(geteuid())));
  EXPECT_EQ(sqlclearuser(), 1);
  EXPECT_FALSE(file_exists(path_));
  EXPECT_EQ(sqlclearuser(), 1);  // nothing to remove is no failure
  uint8_t info = 7;
  sqlinfouser(nullptr, nullptr, nullptr, &info);
  EXPECT_EQ(info, 0);
  xuser_entry e;
  sqlindexuser(1, &e, err_, &ok_);
  EXPECT_EQ(text(err_), pad("cannot find xuser file", 40));
}

TEST_F(UserKeyFile, OtherOwnerIsRefusedAndTheFileStaysUnchanged) {
  // The owner page holds the effective user id plus one; the rest of the image is well formed, so
  // the refusals below come from the owner check.
  std::string img = image_with(3, static_cast<long>(geteuid()) + 1);
  home_.write(".XUSER", img);
  xuser_entry e = make_entry("K2", "X");
  sqlgetuser(&e, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("NOT OWNER OF FILE, PERMISSION DENIED", 40));
  expect_defaults(e, "ENVDB");
  sqlputuser(&e, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(read_file(path_), img);

  // Nor does a held-open session that failed to open change or remove it.
  sqlxuopenuser(err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("NOT OWNER OF FILE, PERMISSION DENIED", 40));
  sqlputuser(&e, err_, &ok_);
  // A close without a successful open fails. It must not remove the file either, as the close of a
  // session without stores does for a file it created.
  sqlxucloseuser(err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("error by closing xuser file", 40));
  EXPECT_EQ(read_file(path_), img);
}

TEST_F(UserKeyFile, SizeRules) {
  const std::string valid = image_with(3, static_cast<long>(geteuid()));
  // The sizes lie around the two bounds: 1640 is ten pages of 164 bytes, 5576 the whole image of
  // 34. Between them nothing is accepted, not even 5575, while 6000 is, because the image is
  // complete.
  struct Case {
    size_t size;
    bool accepted;
  } cases[] = {{0, false},    {100, false},  {1639, false}, {1640, true},
               {1641, false}, {5575, false}, {5576, true},  {6000, true}};
  for (const Case& c : cases) {
    std::string bytes = valid;
    bytes.resize(c.size, '\0');
    home_.write(".XUSER", bytes);
    xuser_entry e;
    sqlindexuser(2, &e, err_, &ok_);
    SCOPED_TRACE(c.size);
    if (c.accepted) {
      EXPECT_EQ(ok_, 1) << text(err_);
      EXPECT_EQ(std::string(e.xu_user, 18), pad("U2", 18));
      // The whole image is written back: a short file grows, a long one
      // keeps what lies behind the image.
      std::string after = read_file(path_);
      EXPECT_EQ(after.size(), c.size < 5576 ? 5576u : c.size);
      EXPECT_EQ(after.substr(0, 1640), bytes.substr(0, 1640));
    } else {
      EXPECT_EQ(ok_, 0);
      EXPECT_EQ(text(err_), pad("cannot read xuser entry", 40));
      // The refused read removes an empty file, but leaves a file of another wrong size as it was,
      // byte for byte.
      if (c.size == 0) {
        EXPECT_FALSE(file_exists(path_));
      } else {
        EXPECT_EQ(read_file(path_), bytes);
      }
    }
  }
}

TEST_F(UserKeyFile, ShortFileIsReadWithoutOverrun) {
  // Ten pages: the owner, nine entries and no free marker; the pages behind
  // count as zero, so a new key finds no free page.
  std::string img = owner_page(static_cast<long>(geteuid()));
  for (int i = 1; i <= 9; ++i) img += entry_page(i, make_entry("K"s + std::to_string(i), "U"));
  ASSERT_EQ(img.size(), 1640u);
  home_.write(".XUSER", img);
  xuser_entry e;
  sqlindexuser(9, &e, err_, &ok_);
  EXPECT_EQ(ok_, 1);
  // Index 10 lies within 1 to 32, so the answer is a missing entry and not an illegal index.
  sqlindexuser(10, &e, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("no entry found", 40));
  xuser_entry n = make_entry("NEW", "U");
  sqlputuser(&n, err_, &ok_);
  EXPECT_EQ(ok_, 0);
  EXPECT_EQ(text(err_), pad("space for user entries exhausted", 40));
}

TEST_F(UserKeyFile, BlankServerDatabaseIsStoredAsTheDefault) {
  home_.write(".XUSER", image_with(1, static_cast<long>(geteuid())));
  xuser_entry e = make_entry("BLANKDB", "U");
  std::memset(e.xu_serverdb, ' ', 18);
  sql01_dbname = "STOREDB";
  sqlputuser(&e, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  // With the name cleared before the read, STOREDB can come only from the file: the default is
  // filled in when storing, not when reading.
  sql01_dbname = nullptr;
  xuser_entry got;
  std::memcpy(got.xu_key, pad("BLANKDB", 18).data(), 18);
  sqlgetuser(&got, err_, &ok_);
  ASSERT_EQ(ok_, 1);
  EXPECT_EQ(std::string(got.xu_serverdb, 18), pad("STOREDB", 18));
}

// A value of blanks counts as not set, like a null pointer, and both give a blank field. A longer
// name is cut: of the 21 letters A to U the first 18 remain, ending at R.
TEST_F(UserKeyFile, DefaultServerDatabaseRules) {
  char f[18];
  struct Case {
    const char* value;
    bool set;
    std::string field;
  } cases[] = {{nullptr, false, pad("", 18)},
               {"   ", false, pad("", 18)},
               {"MYDB", true, pad("MYDB", 18)},
               {"ABCDEFGHIJKLMNOPQRSTU", true, "ABCDEFGHIJKLMNOPQR"}};
  for (const Case& c : cases) {
    sql01_dbname = c.value;
    EXPECT_EQ(sql13_default_serverdb(f), c.set);
    EXPECT_EQ(std::string(f, 18), c.field);
  }
}

}  // namespace
