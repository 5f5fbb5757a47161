// The data-entry delete through a real HTTP server: lighttpd runs the CGI
// program for each request as it would in service, with the environment of
// the test's tree. The pages come back with status 200 and type text/html,
// byte for byte; 64 concurrent POSTs, each deleting its own form, all
// succeed and leave nothing behind: no row, table or file of their forms,
// no CGI process, no IPC object and no sanitizer report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/http_server.h"
#include "tests/e2e/data_entry_fixture.h"

namespace {

using data_entry_fixture::DeaTree;
using data_entry_fixture::FailurePage;
using data_entry_fixture::kEnd;
using data_entry_fixture::kHead;
using data_entry_fixture::kSuccessPage;
using data_entry_fixture::Login;
using lorva_test::file_exists;
using lorva_test::HttpResponse;
using lorva_test::HttpServer;

constexpr char kScript[] = "/cgi-bin/lorva-deadel";

// What the server sends of a page: the program's header becomes its own.
std::string Body(const std::string& page) {
  const std::string header = "Content-type: text/html\r\n\r\n";
  EXPECT_EQ(0u, page.rfind(header, 0));
  return page.substr(header.size());
}

class DeaDelHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(t.dir.file("http").c_str(), 0700);
    mkdir(t.dir.file("sanitizer").c_str(), 0700);
  }
  void TearDown() override {
    if (server.running()) server.stop();
  }
  // lighttpd with the program below /cgi-bin/ and the tree's environment;
  // the sanitizers (in the sanitizer build) write their reports below the
  // tree instead of to the server's log.
  void start_server() {
    t.write_ini();
    lorva_test::HttpServerConfig config;
    config.dir = t.dir.file("http");
    config.document_root = t.dir.file("www");
    config.programs["lorva-deadel"] = lorva_test::bin_path("lorva-deadel");
    config.environment = t.env().set;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      std::string value = config.environment.count(name) ? config.environment[name] + ":" : "";
      config.environment[name] = value + "log_path=" + t.dir.file("sanitizer/report");
    }
    std::string error;
    ASSERT_TRUE(server.start(config, &error)) << error;
  }
  HttpResponse post(const std::string& body) {
    return lorva_test::http_request(server.port(), "POST", kScript, body);
  }
  void expect_page(const HttpResponse& r, const std::string& page) {
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(200, r.status);
    ASSERT_EQ(1u, r.headers.count("content-type"));
    EXPECT_EQ("text/html", r.headers.at("content-type"));
    EXPECT_EQ(Body(page), r.body);
  }
  void expect_no_sanitizer_report() {
    EXPECT_TRUE(lorva_test::directory_entries(t.dir.file("sanitizer")).empty());
    const std::string log = server.error_log();
    EXPECT_EQ(std::string::npos, log.find("Sanitizer")) << log;
    EXPECT_EQ(std::string::npos, log.find("runtime error")) << log;
  }

  DeaTree t;
  HttpServer server;
};

TEST_F(DeaDelHttp, PagesOfSuccessAndFailure) {
  t.start();
  t.register_standard();
  t.must_fixture(t.registration("h.htm", "COLL3", Login{}, false));
  start_server();

  expect_page(post("FormUrl=f.htm&WhatTable=drop"), kSuccessPage);
  EXPECT_FALSE(file_exists(t.form_file("f.htm")));
  expect_page(post("FormUrl=h.htm"),
              FailurePage("Invalid form location, (No such file or directory," + t.dir.file("www") +
                              "/dea/h.htm)",
                          ""));
  expect_page(post("FormUrl=none.htm&WhatTable=drop"), FailurePage("", "SQL : No Data Found"));
  const std::string no_fields =
      kHead + "<H3> Initialization error.<H3> Wrong paramaters </H3> </H3>\n" + kEnd;
  expect_page(lorva_test::http_request(server.port(), "GET", kScript), no_fields);
  expect_page(post(""), no_fields);
  // The form of a GET request in its query string.
  expect_page(lorva_test::http_request(server.port(), "GET",
                                       std::string(kScript) + "?FormUrl=g.htm&WhatTable=drop"),
              kSuccessPage);
  server.stop();
  expect_no_sanitizer_report();
  std::vector<std::string> rows = DeaTree::rows_of("h.htm", "COLL3");
  EXPECT_EQ(rows, t.rows());
}

TEST_F(DeaDelHttp, SixtyFourConcurrentDeletesEachOfItsOwnForm) {
  constexpr int kForms = 64;
  t.start();
  std::string script = t.registration("g.htm", "COLL2", Login{}, true);
  for (int i = 0; i < kForms; ++i) {
    const std::string n = std::to_string(i);
    script += t.registration("p" + n + ".htm", "P" + n, Login{}, true);
  }
  t.must_fixture(script);
  ASSERT_EQ(2u * (kForms + 1), t.rows().size());
  start_server();
  const size_t log_mark = lorva_test::read_file(t.dir.file("kernel.log")).size();

  std::vector<HttpResponse> responses(kForms);
  std::vector<std::thread> clients;
  for (int i = 0; i < kForms; ++i) {
    clients.emplace_back(
        [&, i] { responses[i] = post("FormUrl=p" + std::to_string(i) + ".htm&WhatTable=drop"); });
  }
  for (std::thread& c : clients) c.join();
  for (int i = 0; i < kForms; ++i) {
    SCOPED_TRACE(i);
    expect_page(responses[i], kSuccessPage);
  }
  // Every program has ended and left nothing of its sessions.
  const std::string program = lorva_test::bin_path("lorva-deadel");
  EXPECT_TRUE(lorva_test::wait_until(
      [&] { return lorva_test::processes_running(program, server.pid()) == 0; }));
  std::istringstream log(lorva_test::read_file(t.dir.file("kernel.log")).substr(log_mark));
  int sessions = 0;
  for (std::string line; std::getline(log, line);) {
    const size_t at = line.find(": open for pid ");
    if (at == std::string::npos) continue;
    ++sessions;
    const int pid = std::atoi(line.c_str() + at + std::strlen(": open for pid "));
    for (const char* kind : {"sem", "shm", "msg"}) {
      EXPECT_TRUE(lorva_test::leftovers_of(pid, kind).empty()) << kind << " of " << pid;
    }
  }
  EXPECT_EQ(kForms, sessions);
  EXPECT_TRUE(lorva_test::directory_entries(t.spool + "ipc/us:DB1").empty());
  server.stop();
  expect_no_sanitizer_report();

  // Every form wholly gone, the other one whole.
  EXPECT_EQ(DeaTree::rows_of("g.htm", "COLL2"), t.rows());
  for (int i = 0; i < kForms; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_FALSE(t.table_exists("P" + n)) << n;
    EXPECT_FALSE(file_exists(t.form_file("p" + n + ".htm"))) << n;
  }
  EXPECT_TRUE(t.table_exists("COLL2"));
  EXPECT_TRUE(file_exists(t.form_file("g.htm")));
}

}  // namespace
