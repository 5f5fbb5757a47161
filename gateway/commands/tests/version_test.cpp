// Tests of the version request: which query texts and arguments are one,
// the exact page, and the version line with and without a mode.
#include "gateway/commands/version.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gateway/base/status.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using uctext::CallRecorder;
using uctext::S;

const char kLine[] = "Corvan D LorVA (LORVA CGI) version 6.2.8.5-B (built:Feb  5 1998,15:03:44)";

const char kPage[] =
    "Content-type: text/html\r\n\r\n"
    "<!DOCTYPE HTML SYSTEM \"html.dtd\">\n"
    "<HTML><HEAD><TITLE> Corvan D LorVA Version info. </TITLE><HEAD>\n"
    "<BODY><H3> Corvan D LorVA Version info. </H3>\n"
    "Corvan D LorVA (LORVA CGI) version 6.2.8.5-B (built:Feb  5 1998,15:03:44)\n"
    "<HR></BODY></HTML>\n";

// A request record whose query operation hands out a fixed text.
struct FakeRequest {
  RequestInput in{};
  std::optional<std::string> text;
  std::string storage;

  explicit FakeRequest(std::optional<std::string> t) : text(std::move(t)) {
    in.QueryString = &FakeRequest::query;
  }
  static int query(RequestInput* in, char** out) {
    auto* self = reinterpret_cast<FakeRequest*>(in);
    if (!self->text) return 0;
    self->storage = *self->text;
    *out = self->storage.data();
    return static_cast<int>(self->storage.size()) + 1;
  }
};

TEST(VcVerifyVersion, WhatCountsAsAVersionRequest) {
  struct Case {
    std::optional<std::string> query;
    std::vector<std::string> args;  // after the program name
    bool version;
  };
  const Case cases[] = {
      {"-V", {}, true},
      {"-v", {}, true},
      {"x", {"-V"}, true},  // the argument counts even beside another query text
      {std::nullopt, {"-v"}, true},
      {"-VV", {}, false},
      {"V", {}, false},
      {"-V ", {}, false},
      {"", {}, false},
      {std::nullopt, {}, false},
      {"x", {"-VV"}, false},
      {"x", {"y", "-V"}, false},  // only the first argument
  };
  for (const Case& c : cases) {
    LorVaStatReset();
    FakeRequest req(c.query);
    CallRecorder out;
    out.fh.writeheader = cgi_WriteHeader;
    std::vector<std::string> args = {"lorva-deadel"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int r = VcVerifyVersion(&out.fh, &req.in, static_cast<int>(args.size()), argv.data());
    EXPECT_EQ(r, c.version ? 1 : 0) << c.query.value_or("(none)");
    EXPECT_EQ(out.bytes, c.version ? std::string(kPage) : std::string())
        << c.query.value_or("(none)");
  }
}

TEST(VcGetVersionString, LineAndMode) {
  LorVaStatReset();
  EXPECT_EQ(S(VcGetVersionString(nullptr, nullptr)), kLine);
  EXPECT_EQ(S(VcGetVersionString("Jan  1 2000", "01:02:03")),
            "Corvan D LorVA (LORVA CGI) version 6.2.8.5-B (built:Jan  1 2000,01:02:03)");
  UCString* first = VcGetVersionString(nullptr, nullptr);
  LorVaStatSet(kStatLorVAMode, kLorVaModeNsapi);
  UCString* second = VcGetVersionString(nullptr, nullptr);
  EXPECT_EQ(first, second);  // one buffer, overwritten by every call
  EXPECT_EQ(S(second),
            "Corvan D LorVA (LORVA NSAPI) version 6.2.8.5-B (built:Feb  5 1998,15:03:44)");
  // A date long enough to pass the 400-byte line is cut at 199 characters.
  std::string long_date(500, 'd');
  EXPECT_EQ(S(VcGetVersionString(long_date.c_str(), "t")).size(), 199u);
  LorVaStatReset();
}

}  // namespace
