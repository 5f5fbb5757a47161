// The tests' HTTP server: lighttpd runs a CGI program with the request's
// variables, its body and exactly the environment the test gave, serves a
// static page, answers on a port of its own, and is gone after stop.
#include "testing/http_server.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "testing/test_support.h"

namespace {

using lorva_test::HttpResponse;
using lorva_test::HttpServer;
using lorva_test::HttpServerConfig;
using lorva_test::TempDir;

TEST(HttpServer, RunsCgiProgramsWithTheGivenEnvironment) {
  TempDir dir;
  dir.write("www/page.htm", "<P>static</P>");
  dir.write("echo.sh",
            "#!/bin/sh\n"
            "printf 'Content-type: text/plain\\r\\n\\r\\n'\n"
            "echo \"method=$REQUEST_METHOD length=$CONTENT_LENGTH query=$QUERY_STRING\"\n"
            "echo \"type=$CONTENT_TYPE\"\n"
            "echo \"lorvaini=$LORVAINI own=${LORVA_OWN-unset} quoted=$QUOTED\"\n"
            "cat\n");
  chmod(dir.file("echo.sh").c_str(), 0700);
  // The test's own environment does not reach the programs.
  lorva_test::ScopedEnv own("LORVA_OWN", "leaked");
  HttpServerConfig config;
  config.dir = dir.path();
  config.document_root = dir.file("www");
  config.programs["echo"] = dir.file("echo.sh");
  config.environment["LORVAINI"] = dir.path();
  config.environment["QUOTED"] = "a \"b\" \\c";
  HttpServer server;
  std::string error;
  ASSERT_TRUE(server.start(config, &error)) << error;
  EXPECT_GT(server.port(), 0);

  HttpResponse r = lorva_test::http_request(server.port(), "POST", "/cgi-bin/echo?x=1", "a=b&c=d");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("text/plain", r.headers["content-type"]);
  EXPECT_EQ(
      "method=POST length=7 query=x=1\n"
      "type=application/x-www-form-urlencoded\n"
      "lorvaini=" +
          dir.path() +
          " own=unset quoted=a \"b\" \\c\n"
          "a=b&c=d",
      r.body);

  r = lorva_test::http_request(server.port(), "GET", "/page.htm");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(200, r.status);
  EXPECT_EQ("text/html", r.headers["content-type"]);
  EXPECT_EQ("<P>static</P>", r.body);
  r = lorva_test::http_request(server.port(), "GET", "/cgi-bin/none");
  EXPECT_EQ(404, r.status);

  // Two servers side by side each have a port of their own.
  TempDir other;
  config.dir = other.path();
  HttpServer second;
  ASSERT_TRUE(second.start(config, &error)) << error;
  EXPECT_NE(server.port(), second.port());
  second.stop();

  const int port = server.port();
  const int status = server.stop();
  EXPECT_TRUE(WIFEXITED(status) || WIFSIGNALED(status));
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(lorva_test::http_request(port, "GET", "/page.htm").ok);
}

}  // namespace
