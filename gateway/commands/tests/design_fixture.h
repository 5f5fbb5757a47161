// Test fixture of the data-entry design commands over the fake driver: the
// library started with a parameter list of the test's own (document root
// below a temporary directory), a request whose POST body the test gives,
// the fixture form, its CREATE TABLE text made by hand, and the statements
// and transactions the fake driver saw.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gateway/base/cgi.h"
#include "gateway/base/tests/recording_output.h"
#include "gateway/commands/command_library.h"
#include "gateway/commands/tests/library_fixture.h"
#include "testing/browser_form.h"
#include "testing/design_form.h"
#include "testing/fake_odbc.h"
#include "testing/test_support.h"

namespace design_fixture {

using design_form::kCreateTable;
using design_form::kForm;
using library_fixture::kErr;
using library_fixture::S;
using library_fixture::U;

// A request with the given POST body and no query.
struct PostRequest {
  RequestInput in{};
  std::string body;
  size_t at = 0;
  explicit PostRequest(std::string b) : body(std::move(b)) {
    in.QueryString = [](RequestInput*, char**) { return 0; };
    in.ReadPost = &PostRequest::Read;
    in.post_left = static_cast<int32_t>(body.size());
  }
  static int32_t Read(RequestInput* r, size_t maximum, void* buffer) {
    auto* self = reinterpret_cast<PostRequest*>(r);
    size_t n = self->body.size() - self->at;
    if (n > maximum) n = maximum;
    std::memcpy(buffer, self->body.data() + self->at, n);
    self->at += n;
    return static_cast<int32_t>(n);
  }
};
static_assert(std::is_standard_layout_v<PostRequest>);

class DesignTest : public library_fixture::LibraryTest {
 protected:
  using Command = int (*)(OutputHandle*, RequestInput*, uint16_t, UCString*);

  void SetUp() override {
    LibraryTest::SetUp();
    page.fh.writeheader = cgi_WriteHeader;
    cgi_WriteHeaderInit(nullptr);
    dir.write("www/dea/.keep", "");
    pars = library_fixture::Pools("2", "1");
    pars["lorvaroot"] = "lorva";
    pars["httproot"] = dir.file("www");
    pars["dearoot"] = "dea";
    pars["deserverdb"] = "DB1";
    pars["deuser"] = "DEUSER";
    pars["depassword"] = "secret";
  }
  // Runs one request with the body; the command's result.
  int Run(Command command, const std::string& body) {
    library_fixture::SetParameters(pars);
    UCString err[kErr] = {0};
    if (!CmdInitialized) {
      EXPECT_EQ(1, CmdInit(kErr, err)) << S(err);
    }
    PostRequest request(body);
    err[0] = err[1] = 0;
    int r = command(page.handle(), &request.in, kErr, err);
    message = S(err);
    return r;
  }
  static std::string Body(const browser_form::Fields& f) { return browser_form::body(f); }

  // The statements sent, whole, in order.
  static std::vector<std::string> Statements() {
    std::vector<std::string> texts;
    for (const auto& c : fake_odbc::calls()) {
      if (c.function == "SQLPrepare" || c.function == "SQLExecDirect") texts.push_back(c.texts.at(0));
    }
    return texts;
  }
  // How many statements begin with the word.
  static size_t StatementsOf(const std::string& word) {
    size_t n = 0;
    for (const std::string& s : Statements()) n += s.rfind(word, 0) == 0;
    return n;
  }
  static std::vector<std::string> Transactions() {
    std::vector<std::string> ends;
    for (const auto& c : fake_odbc::calls("SQLTransact"))
      ends.push_back(c.args.at(2) == SQL_COMMIT ? "commit" : "rollback");
    return ends;
  }
  // Every file of the form directory but the keeper.
  std::vector<std::string> FormFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.file("www/dea"))) {
      const std::string name = e.path().filename().string();
      if (name != ".keep") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  lorva_test::TempDir dir;
  std::map<std::string, std::string> pars;
  recording_output::RecordingOutput page;
  std::string message;
};

}  // namespace design_fixture
