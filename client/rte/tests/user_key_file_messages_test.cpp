// The diagnostic messages of the user-key file. The diagnostic file keeps
// its name for the rest of a process once it is known, so this program
// writes no message in its own process and looks at each child's file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "client/rte/user_key_file.h"
#include "client/rte/tests/user_key_test_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::read_file;
using lorva_test::TempDir;

// A file whose page 0 names another effective user.
std::string foreign_file() {
  // Only the user number is wrong: one above the effective user of this process, which the child
  // inherits. The rest of the file is filled with zeros up to its length, so the owner check is
  // what refuses it.
  std::string img = xuser_test::owner_page(static_cast<long>(geteuid()) + 1);
  img.resize(5576, '\0');
  return img;
}

// Runs `fn` in a child whose HOME and SQLADIAG lie in `dir`; its exit code.
int in_child(const TempDir& dir, int (*fn)()) {
  // `fn` is a plain function pointer, so the lambdas passed in cannot capture anything and can
  // report only through their exit code. A child that did not exit by itself gives -1, which no
  // exit code can equal.
  lorva_test::ChildEnv env;
  env.set = {{"SQLADIAG", dir.file("diag")}, {"HOME", dir.path()}};
  auto r = lorva_test::run_in_child(fn, env);
  return r.exited ? r.exit_code : -1;
}

TEST(UserKeyFileMessages, IllegalIndexAndForeignOwner) {
  TempDir dir;
  dir.write(".XUSER", foreign_file());
  int code = in_child(dir, []() -> int {
    xuser_entry e;
    char err[40];
    // `ok` starts at 1, so the exit code 0 means that the second call set it to 0. The result of
    // the call with index 33 is seen only in the diagnostic file.
    uint8_t ok = 1;
    sqlindexuser(33, &e, err, &ok);
    sqlindexuser(1, &e, err, &ok);
    return ok;
  });
  EXPECT_EQ(code, 0);
  std::string d = read_file(dir.file("diag"));
  EXPECT_NE(d.find(" -11751 sqlindexuser    : illegal user index : 33\n"), std::string::npos) << d;
  EXPECT_NE(d.find(" -11757 sql13c_open_xu_f: euids are different \n"), std::string::npos) << d;
}

TEST(UserKeyFileMessages, EmptyFileIsRemovedWithItsLength) {
  TempDir dir;
  dir.write(".XUSER", "");
  int code = in_child(dir, []() -> int {
    xuser_entry e;
    char err[40];
    uint8_t ok = 1;
    sqlindexuser(1, &e, err, &ok);
    // The error text is a field of 40 bytes without a terminating null, so its length is given,
    // and only its beginning is compared.
    return std::string(err, 40).rfind("cannot read xuser entry", 0) == 0 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(lorva_test::file_exists(dir.file(".XUSER")));
  EXPECT_NE(read_file(dir.file("diag")).find(" -11758 sql13c_open_xu_f: reading error, illegal length= 0\n"),
            std::string::npos);
}

// A failing open, creation or removal: the error text the caller sees and
// the diagnostic line, each byte for byte.
TEST(UserKeyFileMessages, FailuresOfTheFileItself) {
  // `setup` runs in the parent and prepares the directory before the child starts; `call` runs in
  // the child and returns the text that the parent compares with `result`.
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> setup;
    const char* home;  // below the temporary directory; "" = the directory
    std::function<std::string()> call;  // in the child: what the caller got
    std::string result;
    std::string diag_line;
  };
  // Returns the ok flag as one digit and then the whole 40-byte error field, so that a comparison
  // also covers the padding.
  auto by_index = []() -> std::string {
    xuser_entry e;
    char err[40];
    uint8_t ok = 1;
    sqlindexuser(1, &e, err, &ok);
    return std::to_string(ok) + std::string(err, 40);
  };
  auto held_open = []() -> std::string {
    char err[40];
    uint8_t ok = 1;
    sqlxuopenuser(err, &ok);
    return std::to_string(ok) + std::string(err, 40);
  };
  // Builds what by_index and held_open return on a failure: "0" for the flag and the message
  // padded to 40 characters, 41 in all.
  auto padded = [](const std::string& text) { return std::string("0").append(xuser_test::pad(text, 40)); };
  const std::string owner = xuser_test::owner_page(static_cast<long>(geteuid()));
  const Case cases[] = {
      {"a count between the two sizes",
       [&](const TempDir& d) { d.write(".XUSER", owner + std::string(3000 - 164, '\0')); }, "",
       by_index, padded("cannot read xuser entry"),
       " -11756 sql13c_open_xu_f: reading error    , count     = 3000\n"},
      {"page 0 with another number",
       [&](const TempDir& d) {
         // Replaces the first four bytes of a page that is otherwise right and names the correct
         // user, so the failure comes from the page number and is reported as -11764, not as the
         // foreign owner's -11757.
         std::string img = xuser_test::le32(7) + owner.substr(4);
         img.resize(5576, '\0');
         d.write(".XUSER", img);
       },
       "", by_index, padded("NOT OWNER OF FILE, PERMISSION DENIED"),
       " -11764 sql13c_chk_euid : cannot read euid page \n"},
      {"no directory to create the file in", [](const TempDir&) {}, "nothere", held_open,
       padded("cannot create xuser file"),
       " -11754 sql13c_open_xu_f: open error creat, No such file or directory\n"},
      {"HOME is a file", [](const TempDir& d) { d.write("plain", "x"); }, "plain", by_index,
       padded("cannot find xuser file"), " -11762 look_for_xuser_f: access error, Not a directory\n"},
      {"the file is a directory", [](const TempDir& d) { mkdir(d.file(".XUSER").c_str(), 0700); },
       "", by_index, padded("cannot open xuser file"),
       " -11750 sql13c_open_xu_f: open error, Is a directory\n"},
      {"a directory cannot be removed",
       [](const TempDir& d) { mkdir(d.file(".XUSER").c_str(), 0700); }, "",
       []() -> std::string { return std::to_string(sqlclearuser()); }, "0",
       " -11752 sqlclearuser    : unlink error, Is a directory\n"},
      {"a fifo is no regular file, read nor removed",
       [](const TempDir& d) { mkfifo(d.file(".XUSER").c_str(), 0600); }, "", by_index,
       padded("cannot read xuser entry"),
       " -11758 sql13c_open_xu_f: reading error, illegal length= 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a directory of its own, so that neither the key file nor the messages of an
    // earlier case can satisfy the checks.
    TempDir dir;
    c.setup(dir);
    lorva_test::ChildEnv env;
    env.set = {{"SQLADIAG", dir.file("diag")},
               {"HOME", *c.home != '\0' ? dir.file(c.home) : dir.path()}};
    auto r = lorva_test::run_in_child(
        [&]() -> int {
          std::string got = c.call();
          std::fwrite(got.data(), 1, got.size(), stdout);
          std::fflush(stdout);
          return 0;
        },
        env);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, c.result);
    std::string d = read_file(dir.file("diag"));
    // The line is searched for within the file and not compared with all of it, so other messages
    // may stand beside it.
    EXPECT_NE(d.find(c.diag_line), std::string::npos) << d;
  }
  // The fifo stays where it was.
  TempDir dir;
  // The directories of the loop are out of scope by now, so the fifo is set up once more in one
  // that can still be looked at after the child has ended.
  mkfifo(dir.file(".XUSER").c_str(), 0600);
  lorva_test::ChildEnv env;
  env.set = {{"SQLADIAG", dir.file("diag")}, {"HOME", dir.path()}};
  auto r = lorva_test::run_in_child(
      [&]() -> int {
        xuser_entry e;
        char err[40];
        uint8_t ok = 1;
        sqlindexuser(1, &e, err, &ok);
        return ok;
      },
      env);
  // A blocking open of a fifo for reading waits until a writer comes, and there is none here, so
  // it matters that the child comes to its end at all. Its exit code is not compared.
  EXPECT_TRUE(r.exited);
  struct stat st;
  // The message is the one an empty regular file gets, but that file is removed and the fifo must
  // remain. lstat looks at it without opening it.
  ASSERT_EQ(lstat(dir.file(".XUSER").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
