// Tests of the CGI request and output records: when the POST reader arms,
// how it reads a real pipe on standard input whatever CONTENT_LENGTH
// claims, the query text and its private copy, the raw write and the
// header writer with its trailer.
#include "gateway/base/cgi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::run_in_child;
using uctext::CallRecorder;

// The CGI environment of a POST request; an empty optional leaves the
// variable unset.
struct PostEnv {
  std::optional<std::string> method, length, type;
};

ChildEnv make_env(const PostEnv& p) {
  ChildEnv env;
  env.unset = {"REQUEST_METHOD", "CONTENT_LENGTH", "CONTENT_TYPE", "QUERY_STRING"};
  if (p.method) env.set["REQUEST_METHOD"] = *p.method;
  if (p.length) env.set["CONTENT_LENGTH"] = *p.length;
  if (p.type) env.set["CONTENT_TYPE"] = *p.type;
  return env;
}

const char kForm[] = "application/x-www-form-urlencoded";

// Runs a child that arms the reader on its standard input (a pipe holding
// `body`), reads with `maximum` until a read gives 0, and reports
// "armed=<r> left=<n> reads=<a,b,...> body=<bytes> rest=<what is left on
// standard input>".
ChildResult read_post(const PostEnv& p, const std::string& body, size_t maximum) {
  return run_in_child(
      [maximum] {
        RequestInput in;
        int armed = CgiSetupRequest(&in, stdin, 0, nullptr);
        std::string got, reads;
        int32_t left = in.post_left;
        std::vector<char> buf(maximum);
        for (int guard = 0; guard < 100; ++guard) {
          int32_t n = in.ReadPost(&in, maximum, buf.data());
          reads += std::to_string(n) + ",";
          if (n <= 0) break;
          got.append(buf.data(), static_cast<size_t>(n));
        }
        std::string rest;
        for (int c; (c = std::fgetc(stdin)) != EOF;) rest.push_back(static_cast<char>(c));
        std::printf("armed=%d left=%d reads=%s body=%s rest=%s", armed, left, reads.c_str(),
                    got.c_str(), rest.c_str());
        return 0;
      },
      make_env(p), body);
}

TEST(CgiReadPost, ArmingRules) {
  struct Case {
    PostEnv env;
    const char* want;  // the child's report up to the body
  };
  const std::string body(20, 'b');
  const Case cases[] = {
      {{"POST", "12", kForm}, "armed=1 left=12 reads=12,0,"},
      {{"post", "12", kForm}, "armed=0 left=0 reads=0,"},  // the method is case-sensitive
      {{"GET", "12", kForm}, "armed=0 left=0 reads=0,"},
      {{std::nullopt, "12", kForm}, "armed=0 left=0 reads=0,"},
      {{"POST", "12", "application/x-www-form-urlencoded; charset=utf-8"},
       "armed=0 left=0 reads=0,"},
      {{"POST", "12", "Application/x-www-form-urlencoded"}, "armed=0 left=0 reads=0,"},
      {{"POST", "12", std::nullopt}, "armed=0 left=0 reads=0,"},
      {{"POST", std::nullopt, kForm}, "armed=0 left=0 reads=0,"},
      {{"POST", "0", kForm}, "armed=0 left=0 reads=0,"},
      {{"POST", "-5", kForm}, "armed=0 left=0 reads=0,"},
      {{"POST", "abc", kForm}, "armed=0 left=0 reads=0,"},
      {{"POST", "12abc", kForm}, "armed=1 left=12 reads=12,0,"},  // trailing text ignored
      {{"POST", "  7", kForm}, "armed=1 left=7 reads=7,0,"},
      {{"POST", "-99999999999", kForm}, "armed=0 left=0 reads=0,"},  // stays negative
  };
  for (const Case& c : cases) {
    ChildResult r = read_post(c.env, body, 2048);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find(" body=")), c.want)
        << c.env.method.value_or("-") << " " << c.env.length.value_or("-") << " "
        << c.env.type.value_or("-");
    // An unarmed reader leaves standard input alone.
    if (std::strncmp(c.want, "armed=0", 7) == 0) {
      EXPECT_NE(r.out.find("rest=" + body), std::string::npos);
    }
  }
}

TEST(CgiReadPost, NeverReadsPastTheBody) {
  struct Case {
    const char* length;
    std::string body;
    size_t maximum;
    const char* want;
  };
  const Case cases[] = {
      // The whole body in one read, then nothing.
      {"100", std::string(100, 'x'), 2048, "armed=1 left=100 reads=100,0,"},
      // A shorter maximum: pieces.
      {"10", "abcdefghij", 4, "armed=1 left=10 reads=4,4,2,0, body=abcdefghij rest="},
      // A length shorter than the input: the rest stays unread.
      {"5", "abcdefghij", 2048, "armed=1 left=5 reads=5,0, body=abcde rest=fghij"},
      // A length larger than the input: the body ends where the input ends.
      {"1000", "abcdefghij", 2048, "armed=1 left=1000 reads=10,0, body=abcdefghij rest="},
      {"1000", "abcdefghij", 3, "armed=1 left=1000 reads=3,3,3,1,0, body=abcdefghij rest="},
      // Beyond 32 bits: saturates at 2147483647, and still ends with the input.
      {"99999999999", "abc", 2048, "armed=1 left=2147483647 reads=3,0, body=abc rest="},
      {"2147483648", "abc", 2048, "armed=1 left=2147483647 reads=3,0, body=abc rest="},
      // An empty input.
      {"50", "", 2048, "armed=1 left=50 reads=0, body= rest="},
  };
  for (const Case& c : cases) {
    ChildResult r = read_post({"POST", c.length, kForm}, c.body, c.maximum);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out.substr(0, std::strlen(c.want)), c.want) << c.length << " " << c.maximum;
  }
}

TEST(CgiReadPost, UnarmedReaderAndExit) {
  RequestInput in{};
  char buf[8];
  EXPECT_EQ(CgiReadPost(&in, sizeof buf, buf), 0);
  CgiReadPostExit(&in);
}

// ---- Query text ---------------------------------------------------------------

// Runs a child with the given QUERY_STRING (unset when empty optional) and
// program arguments; it reports "<result>:<text>" of two calls and whether
// the environment's own text survived a change of the handed-out copy.
ChildResult query(std::optional<std::string> qs, std::vector<std::string> args) {
  ChildEnv env;
  env.unset = {"QUERY_STRING"};
  if (qs) env.set["QUERY_STRING"] = *qs;
  return run_in_child(
      [args] {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        RequestInput in;
        CgiSetupRequest(&in, stdin, static_cast<int>(args.size()), argv.data());
        char* first = reinterpret_cast<char*>(0x1);
        int n1 = in.QueryString(&in, &first);
        if (n1 == 0) {
          std::printf("0:%s", first == reinterpret_cast<char*>(0x1) ? "unset" : "changed");
          return 0;
        }
        std::printf("%d:%s|", n1, first);
        if (first[0] != '\0') first[0] = '*';  // decoded in place by its user
        char* second = nullptr;
        int n2 = in.QueryString(&in, &second);
        const char* env_text = std::getenv("QUERY_STRING");
        std::printf("%d:%s|same=%d|env=%s", n2, second, second == first ? 1 : 0,
                    env_text ? env_text : "(unset)");
        CgiQueryStringExit(&in);
        std::printf("|after-exit=%s", in.query == nullptr ? "clear" : "kept");
        return 0;
      },
      env);
}

TEST(CgiQueryString, SourcesAndPrivateCopy) {
  struct Case {
    std::optional<std::string> qs;
    std::vector<std::string> args;
    const char* want;
  };
  const Case cases[] = {
      {std::nullopt, {"prog"}, "0:unset"},
      {"a=1", {"prog"}, "4:a=1|4:*=1|same=1|env=a=1|after-exit=clear"},
      {"a=1", {"prog", "-V"}, "4:a=1|4:*=1|same=1|env=a=1|after-exit=clear"},
      {std::nullopt, {"prog", "x=22"}, "5:x=22|5:*=22|same=1|env=(unset)|after-exit=clear"},
      // Set but empty: the argument is not consulted.
      {"", {"prog", "x=22"}, "1:|1:|same=1|env=|after-exit=clear"},
  };
  for (const Case& c : cases) {
    ChildResult r = query(c.qs, c.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.out, c.want) << c.qs.value_or("(unset)");
  }
}

// ---- Output -----------------------------------------------------------------------

TEST(CgiWrite, NeedsAStream) {
  OutputHandle fh{};
  fh.write = cgi_write;
  EXPECT_EQ(cgi_write(&fh, "abc", 3), 0);
  lorva_test::TempDir dir;
  FILE* f = std::fopen(dir.file("o").c_str(), "w");
  ASSERT_NE(f, nullptr);
  CgiSetupOutput(&fh, f);
  EXPECT_EQ(fh.write(&fh, "abc", 3), 3);
  std::fclose(f);
  EXPECT_EQ(lorva_test::read_file(dir.file("o")), "abc");
}

class HeaderTest : public ::testing::Test {
 protected:
  void TearDown() override { cgi_WriteHeaderInit(nullptr); }
};

TEST_F(HeaderTest, TrailerFollowsHtmlHeadersOnly) {
  const char* trailer = "<!-- trailer -->";
  const char* none = nullptr;
  struct Case {
    const char* const* registered;
    const char* type;
    std::string want;
  };
  const Case cases[] = {
      {nullptr, "text/html", "Content-type: text/html\r\n\r\n"},
      {&none, "text/html", "Content-type: text/html\r\n\r\n"},
      {&trailer, "text/html", "Content-type: text/html\r\n\r\n<!-- trailer -->"},
      {&trailer, "TEXT/HTML", "Content-type: TEXT/HTML\r\n\r\n<!-- trailer -->"},
      {&trailer, "image/gif", "Content-type: image/gif\r\n\r\n"},
      {&trailer, "text/htmlx", "Content-type: text/htmlx\r\n\r\n"},
  };
  for (const Case& c : cases) {
    cgi_WriteHeaderInit(c.registered);
    CallRecorder r;
    EXPECT_EQ(cgi_WriteHeader(&r.fh, c.type), 1);
    EXPECT_EQ(r.bytes, c.want) << c.type;
  }
}

TEST_F(HeaderTest, ShortWritesFail) {
  const char* trailer = "tail";
  cgi_WriteHeaderInit(&trailer);
  CallRecorder header_short;
  header_short.short_from_call = 0;
  EXPECT_EQ(cgi_WriteHeader(&header_short.fh, "text/html"), 0);
  EXPECT_EQ(header_short.calls.size(), 1u);  // nothing more after the failed header

  CallRecorder trailer_short;
  trailer_short.short_from_call = 1;
  EXPECT_EQ(cgi_WriteHeader(&trailer_short.fh, "text/html"), 0);

  CallRecorder failing;
  failing.fail_from_call = 0;
  EXPECT_EQ(cgi_WriteHeader(&failing.fh, "text/plain"), 0);
}

TEST_F(HeaderTest, ContentTypeLengthBound) {
  // 269 characters fill the 288-byte header buffer exactly.
  for (size_t len : {kCgiMaxContentType - 1, kCgiMaxContentType, kCgiMaxContentType + 1}) {
    std::string type(len, 't');
    CallRecorder r;
    int ok = cgi_WriteHeader(&r.fh, type.c_str());
    if (len <= kCgiMaxContentType) {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(r.bytes, "Content-type: " + type + "\r\n\r\n");
    } else {
      EXPECT_EQ(ok, 0);  // refused rather than cut
      EXPECT_TRUE(r.bytes.empty());
    }
  }
}

}  // namespace
