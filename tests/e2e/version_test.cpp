// End-to-end tests of the version request: the real program, started as an
// HTTP server would start it, answers "-V" with exactly the version page,
// exits 0 and touches no file; other requests are no version request.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::TempDir;

const char kPage[] =
    "Content-type: text/html\r\n\r\n"
    "<!DOCTYPE HTML SYSTEM \"html.dtd\">\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA Version info. </TITLE><HEAD>\n"
    "<BODY><H3> Corvan D LorVA Version info. </H3>\n"
    "Corvan D LorVA (LORVA CGI) version 6.2.8.5-B (built:Feb  5 1998,15:03:44)\n"
    "<HR></BODY></HTML>\n";

// Every place the program could read or write is below `dir`; the CGI
// variables come only from `cgi`.
ChildEnv cgi_env(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& cgi) {
  ChildEnv env;
  env.unset = {"QUERY_STRING", "REQUEST_METHOD", "CONTENT_LENGTH", "CONTENT_TYPE"};
  for (const char* v : {"DBROOT", "DBSPOOL", "HOME", "LORVAINI", "SQLADIAG", "TMPDIR"}) {
    env.set[v] = dir.file(v);
  }
  env.set["DBPORT"] = std::string("1");
  for (const auto& [k, v] : cgi) env.set[k] = v;
  return env;
}

bool dir_is_empty(const TempDir& dir) {
  return std::filesystem::is_empty(std::filesystem::path(dir.path()));
}

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> cgi;
  std::vector<std::string> args;
  std::string body;
};

// Runs the program for one case, its environment below a fresh directory;
// `untouched` tells whether that directory was still empty afterwards.
ChildResult run_case(const Case& c, bool* untouched) {
  TempDir dir;
  std::vector<std::string> argv = {lorva_test::bin_path("lorva-deadel")};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  ChildResult r = lorva_test::run_program(argv, cgi_env(dir, c.cgi), c.body);
  *untouched = dir_is_empty(dir);
  return r;
}

TEST(VersionRequest, WritesExactlyTheVersionPage) {
  const Case cases[] = {
      {"query -V", {{"QUERY_STRING", "-V"}}, {}, ""},
      {"argument -v", {}, {"-v"}, ""},
      {"argument beside another query", {{"QUERY_STRING", "x"}}, {"-V"}, ""},
      {"POST with query -V",
       {{"QUERY_STRING", "-V"},
        {"REQUEST_METHOD", "POST"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
        {"CONTENT_LENGTH", "9"}},
       {},
       "FormUrl=x"},
  };
  for (const Case& c : cases) {
    bool untouched = false;
    ChildResult r = run_case(c, &untouched);
    ASSERT_TRUE(r.exited) << c.what;
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, kPage) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_TRUE(untouched) << c.what;  // no parameter file, log or spool touched
  }
}

TEST(VersionRequest, OtherRequestsAreNoVersionRequest) {
  const Case cases[] = {
      {"query -VV", {{"QUERY_STRING", "-VV"}}, {}, ""},
      {"query V", {{"QUERY_STRING", "V"}}, {}, ""},
      {"argument -VV", {}, {"-VV"}, ""},
      {"argument V", {}, {"V"}, ""},
      {"nothing", {}, {}, ""},
  };
  for (const Case& c : cases) {
    bool untouched = false;
    ChildResult r = run_case(c, &untouched);
    ASSERT_TRUE(r.exited) << c.what;
    EXPECT_NE(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out.find("Version info."), std::string::npos) << c.what;
  }
}

}  // namespace
