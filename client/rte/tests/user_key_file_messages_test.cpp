// The diagnostic messages of the user-key file. The diagnostic file keeps
// its name for the rest of a process once it is known, so this program
// writes no message in its own process and looks at each child's file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "client/rte/user_key_file.h"
#include "client/rte/tests/user_key_test_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::read_file;
using lorva_test::TempDir;

// A file whose page 0 names another effective user.
std::string foreign_file() {
  std::string img = xuser_test::owner_page(static_cast<long>(geteuid()) + 1);
  img.resize(5576, '\0');
  return img;
}

// Runs `fn` in a child whose HOME and SQLADIAG lie in `dir`; its exit code.
int in_child(const TempDir& dir, int (*fn)()) {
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
    return std::string(err, 40).rfind("cannot read xuser entry", 0) == 0 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(lorva_test::file_exists(dir.file(".XUSER")));
  EXPECT_NE(read_file(dir.file("diag")).find(" -11758 sql13c_open_xu_f: reading error, illegal length= 0\n"),
            std::string::npos);
}

}  // namespace
