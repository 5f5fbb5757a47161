// Start-up of the CGI program up to its log: a parameter file or MIME types
// file that cannot be used ends the program with exactly
// "lorva-init: failed (<reason>)" on standard output (no header, no line
// end) and exit code 1; usable files let start-up go on to open the log.
#include <gtest/gtest.h>

#include <string>

#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::TempDir;

// Runs the program as a plain GET request with every place it may touch
// below `dir`, and LORVAINI set to `ini_dir` (unset for NULL).
ChildResult RunProgram(const TempDir& dir, const char* ini_dir, const char* query = nullptr) {
  ChildEnv env;
  env.set["REQUEST_METHOD"] = "GET";
  env.set["HOME"] = dir.path();
  env.set["DBROOT"] = dir.file("dbroot");
  env.set["DBSPOOL"] = dir.file("spool");
  env.set["SQLADIAG"] = dir.file("diag");
  env.set["DBPORT"] = "1";
  env.unset = {"CONTENT_LENGTH", "CONTENT_TYPE"};
  if (query != nullptr) {
    env.set["QUERY_STRING"] = query;
  } else {
    env.unset.push_back("QUERY_STRING");
  }
  if (ini_dir != nullptr) {
    env.set["LORVAINI"] = ini_dir;
  } else {
    env.unset.push_back("LORVAINI");
  }
  return lorva_test::run_program({lorva_test::bin_path("lorva-deadel")}, env);
}

struct FailureCase {
  const char* what;
  bool has_ini;     // false: no parameter file at all
  std::string ini;  // "@DIR@" stands for the directory
  std::string reason;
};

TEST(Startup, ParameterAndMimeFileFailures) {
  const FailureCase cases[] = {
      {"no parameter file", false, "",
       "Parameter file not found.  (@DIR@/lorva.ini) No such file or directory"},
      {"other section", true, "[other]\nhttproot=/x\n", "Parameter file has wrong format."},
      {"key without =", true, "[lorva]\n[]x\n", "Parameter file has wrong format."},
      {"over-long value", true,
       "mimetypefile=@DIR@/mime.types\nhttproot=/" + std::string(100, 'v') + "\n",
       "Parameter file has a value longer than 100 characters."},
      {"no mimetypefile", true, "httproot=/srv\n",
       "Mime type was not found, (Parameter not found (retrieving `mimetypefile').)"},
      {"MIME file missing", true, "mimetypefile=@DIR@/mime.types\n",
       "Mime type was not found, Error on file-open  (@DIR@/mime.types), No such file or "
       "directory"},
  };
  for (const FailureCase& c : cases) {
    TempDir dir;
    auto subst = [&](std::string t) {
      for (size_t p = t.find("@DIR@"); p != std::string::npos; p = t.find("@DIR@", p)) {
        t.replace(p, 5, dir.path());
      }
      return t;
    };
    if (c.has_ini) dir.write("lorva.ini", subst(c.ini));
    ChildResult r = RunProgram(dir, dir.path().c_str());
    ASSERT_TRUE(r.exited) << c.what;
    EXPECT_EQ(1, r.exit_code) << c.what;
    EXPECT_EQ("lorva-init: failed (" + subst(c.reason) + ")", r.out) << c.what;
  }
}

TEST(Startup, DefaultParameterDirectory) {
  if (lorva_test::file_exists("/etc/LorVA/lorva.ini")) GTEST_SKIP() << "/etc/LorVA is in use";
  TempDir dir;
  for (const char* value : {"", static_cast<const char*>(nullptr)}) {
    ChildResult r = RunProgram(dir, value);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ(
        "lorva-init: failed (Parameter file not found.  (/etc/LorVA/lorva.ini) No such file or "
        "directory)",
        r.out);
  }
}

TEST(Startup, VersionRequestNeedsNoParameterFile) {
  TempDir dir;
  ChildResult r = RunProgram(dir, dir.path().c_str(), "-v");
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(0u, r.out.rfind("Content-type: text/html\r\n\r\n", 0)) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("lorva-init"));
}

TEST(Startup, UsableFilesGoOnToOpenTheLog) {
  TempDir dir;
  dir.write("mime.types", "text/html html htm\n");
  dir.write("lorva.ini", "[lorva]\nmimetypefile=" + dir.path() +
                             "/mime.types\nLorVaLog=" + dir.path() + "/gw.log\n");
  ChildResult r = RunProgram(dir, dir.path().c_str());
  ASSERT_TRUE(r.exited);
  // No start-up failure on standard output; the log was opened.
  EXPECT_EQ(std::string::npos, r.out.find("lorva-init: failed")) << r.out;
  EXPECT_TRUE(lorva_test::file_exists(dir.file("gw.log")));
}

}  // namespace
