// Form decoding: the decoding table over the query text alone, over POST
// bodies read in chunks through a real request record, and over both in
// their order; the older whole-request reader over the CGI environment; the
// coded form variables.
#include "gateway/base/form_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/base/tests/entry_dump.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "testing/test_support.h"

namespace {

using entry_dump::Dump;
using lorva_test::ChildEnv;
using lorva_test::run_in_child;
using uctext::S;
using namespace std::string_literals;

// The decoder rewrites its input, so the text goes into a writable vector with its own terminating
// zero. The failure check is an EXPECT because gtest's ASSERT macros cannot be used in a function
// that returns a value. The list is dumped before DeleteEntries releases it, and buf outlives both
// steps.
std::string DecodeText(const std::string& text) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  uint32_t n = 0;
  Entry* e = nullptr;
  EXPECT_EQ(1, CuString2Entries(buf.data(), 1, &n, &e, 0, nullptr)) << text;
  std::string d = Dump(n, e);
  DeleteEntries(n, e);
  return d;
}

// Both members are C strings, so a zero byte in a form text has to be spelled %00. The rows show
// the order of decoding: a%26b keeps its ampersand, so pieces are cut before unescaping, while
// a%3Db=c splits at the decoded equals sign, so the name is cut off after it. %2B stays a plus
// because plus signs turn into spaces before escapes are decoded.
struct DecodeCase {
  const char* text;
  const char* dump;
};

// The decoding table; each row is one form text and the list it gives.
const DecodeCase kDecodeCases[] = {
    {"a=1&b=2", "a|1;b|2;"},
    {"w=%E4+%fc", "w|\xE4 \xFC;"},
    {"x=%2B", "x|+;"},
    {"x=a+b", "x|a b;"},
    {"x=a%26b", "x|a&b;"},
    {"a+b=c", "a b|c;"},
    {"a%3Db=c", "a|b=c;"},
    {"%3Dv", "~|=v;"},
    {"=v", "~|=v;"},
    {"v", "~|v;"},
    {"k=", "k|~;"},
    {"a=1&&b=2", "a|1;~|~;b|2;"},
    {"&a=1", "~|~;a|1;"},
    {"a=1&", "a|1;"},
    {"&", "~|~;"},
    {"", ""},
    {"t=x%0D%0Ay", "t|x\ny;"},
    {"t=x%0Dy", "t|x\ry;"},
    {"t=x\r\ny", "t|x\ny;"},
    {"x=%zz", "x|S;"},
    {"x=%", "x|%;"},
    {"x=%4", "x|%4;"},
    {"x=%4&y=1", "x|%4;y|1;"},
    {"x=ab%&y", "x|ab%;~|y;"},
    {"x=%&", "x|%;"},
    {"%", "~|%;"},
    {"x=a%00b", "x|a;"},
    {"a=1&a=2", "a|1;a|2;"},
};

// A closing & adds no further entry, yet a lone & gives one empty entry and the empty text gives
// none. A piece with nothing before its equals sign becomes a value without a name, sign included.
// The row %zz fits unvalidated digits: z counts as 35, 35 * 16 + 35 = 595, and the low byte 83 is
// S.
TEST(FormDecode, DecodingTableOnOneText) {
  for (const DecodeCase& c : kDecodeCases) EXPECT_EQ(c.dump, DecodeText(c.text)) << c.text;
}

// The digits 1 and 2 behind the terminating zero are bait: a decoder running on past the zero
// could use them to complete the escape. The expected value is the unfinished escape, unchanged.
TEST(FormDecode, TextIsDecodedInPlaceAndNeverPastItsEnd) {
  // The escape at the very end would read two bytes beyond the text.
  char text[] = {'x', '=', '%', '4', 0, '1', '2'};
  uint32_t n = 0;
  Entry* e = nullptr;
  ASSERT_EQ(1, CuString2Entries(text, 1, &n, &e, 0, nullptr));
  EXPECT_EQ("x|%4;", Dump(n, e));
  DeleteEntries(n, e);
  // A null text counts as success, not as an error.
  EXPECT_EQ(1, CuString2Entries(nullptr, 1, &n, &e, 0, nullptr));
}

// A second argument of 0 makes the call fail, with the reason left in the error buffer and the
// count still 0. The buffer size is given in bytes at two per character: the 52 characters and
// their terminator need 106 of the 200.
TEST(FormDecode, UnicodeInputIsRefused) {
  char text[] = "a=1";
  uint32_t n = 0;
  Entry* e = nullptr;
  UCString err[200];
  EXPECT_EQ(0, CuString2Entries(text, 0, &n, &e, sizeof err, err));
  EXPECT_EQ("Function not implemented.Unicode from client browser", S(err));
  EXPECT_EQ(0u, n);
}

TEST(FormDecode, PiecePrimitives) {
  // Positions count from 1, which leaves 0 to mean not found. The length bounds the search: with
  // length 2 the equals sign in third place is out of reach.
  EXPECT_EQ(3u, GetPos("ab=c=", 5, '='));
  EXPECT_EQ(0u, GetPos("ab=c", 2, '='));
  EXPECT_EQ(0u, GetPos("=", 0, '='));
  char plus[] = "a+b+";
  // Length 3 leaves the fourth character, a plus, as it was.
  Nplus2space(3, plus);
  EXPECT_STREQ("a b+", plus);
  char esc[] = "%41%4";
  uint32_t len = 0;
  // The text shrinks in place from five characters to three and the new length comes back through
  // len, so the result is read by length and not up to a zero.
  Nunescape_url(5, esc, &len);
  EXPECT_EQ(3u, len);
  EXPECT_EQ(std::string("A%4"), std::string(esc, len));
  char crlf[] = "a\r\nb\r\rc\r";
  // A carriage return goes away just where a line feed follows it; the doubled one and the one at
  // the very end stay, so eight characters become seven.
  crlf2lf(8, crlf, &len);
  EXPECT_EQ(std::string("a\nb\r\rc\r"), std::string(crlf, len));
  // x2c: signed bytes, upper and lower case letters alike, no validation.
  EXPECT_EQ('\xE4', x2c("e4"));
  EXPECT_EQ('\xE4', x2c("E4"));
  EXPECT_EQ('+', x2c("2B"));
  // As a signed byte 0xC3 is -61, so the sum is (-61 - 48) * 16 + 1 = -1743, whose low byte is
  // 0x31. The literal is split in two because a hex escape would otherwise take the following 1 as
  // a further digit.
  EXPECT_EQ(static_cast<char>(((0xC3 - 256 - 48) * 16 + 1) & 0xFF), x2c("\xC3"
                                                                        "1"));
}

// ---- Through the request record -----------------------------------------------------

// A request whose body is handed out in slices of at most `slice` bytes.
struct SlicedBody;
// The reader callbacks receive a RequestInput pointer and nothing else. This small wrapper lets
// them get from that pointer to the SlicedBody that owns the data.
struct SlicedRecord {
  RequestInput in;
  SlicedBody* self;
};
// From casts the RequestInput pointer to the whole wrapper, so with any other offset it would
// fetch self from the wrong address.
static_assert(offsetof(SlicedRecord, in) == 0, "the record comes first");

// pos never passes body.size(), and asked keeps the maximum of each read for later checks. slice
// has to be at least 1, since a read that returns 0 before the body is used up would look like its
// end.
struct SlicedBody {
  SlicedRecord rec{};
  std::string body;
  size_t pos = 0;
  size_t slice = 1;
  std::vector<size_t> asked;
  std::string query;
  bool has_query = false;

  static SlicedBody* From(RequestInput* r) { return reinterpret_cast<SlicedRecord*>(r)->self; }
  // The smallest of the caller's maximum, the slice and the rest of the body decides the count.
  // Once the body is used up this is 0, which tells the caller that the input has ended.
  static int32_t Read(RequestInput* r, size_t maximum, void* buffer) {
    SlicedBody* self = From(r);
    self->asked.push_back(maximum);
    size_t n = std::min({maximum, self->slice, self->body.size() - self->pos});
    std::memcpy(buffer, self->body.data() + self->pos, n);
    self->pos += n;
    return static_cast<int32_t>(n);
  }
  // The returned length includes the terminating zero, so an empty query gives 1 and stays
  // distinct from 0, no query at all. The pointer leads into the query member itself, which is how
  // a test can see what decoding did to it.
  static int Query(RequestInput* r, char** text) {
    SlicedBody* self = From(r);
    if (!self->has_query) return 0;
    *text = self->query.data();
    return static_cast<int>(self->query.size()) + 1;
  }
  SlicedBody() {
    rec.self = this;
    rec.in.ReadPost = &SlicedBody::Read;
    rec.in.QueryString = &SlicedBody::Query;
  }
  // A copied record would still carry the self pointer of the object it was copied from, so
  // copying is ruled out.
  SlicedBody(const SlicedBody&) = delete;
  SlicedBody& operator=(const SlicedBody&) = delete;
  RequestInput* in() { return &rec.in; }
};

// The 700 fields make 6080 bytes, which at 1000 a read takes seven reads with data and forces the
// buffer past its first capacity. The closing & adds no 701st entry.
TEST(FormDecode, BodyReadInSlicesGrowsTheBufferAfterEveryRead) {
  SlicedBody r;
  for (int i = 0; i < 700; ++i) r.body += "f"s + std::to_string(i) + "=" + std::to_string(i) + "&";
  r.slice = 1000;
  uint32_t n = 0;
  Entry* e = nullptr;
  ASSERT_EQ(1, Cgi2Entries(r.in(), &n, &e, 0, nullptr));
  ASSERT_EQ(700u, n);
  EXPECT_EQ("699", S(EntryWertasc(n, e, "f699")));
  // Capacity c starts at 2048 and grows by 2048 after each read; each read
  // asks for c - 1 - used bytes.
  ASSERT_GE(r.asked.size(), 3u);
  EXPECT_EQ(2047u, r.asked[0]);
  EXPECT_EQ(4095u - 1000u, r.asked[1]);
  EXPECT_EQ(6143u - 2000u, r.asked[2]);
  DeleteEntries(n, e);
}

TEST(FormDecode, BodyFieldsComeBeforeQueryFields) {
  // The slices give one byte per read, cuts inside a field, and the whole body in one read; the
  // list must not depend on them.
  for (size_t slice : {1u, 3u, 2048u}) {
    SlicedBody r;
    r.body = "a=1&b=2";
    r.slice = slice;
    r.query = "a=3&c=%2B";
    r.has_query = true;
    uint32_t n = 0;
    Entry* e = nullptr;
    ASSERT_EQ(1, Cgi2Entries(r.in(), &n, &e, 0, nullptr));
    EXPECT_EQ("a|1;b|2;a|3;c|+;", Dump(n, e)) << slice;
    // The name occurs in both parts, and the lookup returns the first match, which comes from the
    // body.
    EXPECT_EQ("1", S(EntryWertasc(n, e, "a")));
    // The query text was decoded in place (the piece shrank; its old tail
    // stays behind it).
    EXPECT_EQ("a=3&c=+2B", r.query);
    DeleteEntries(n, e);
  }
}

TEST(FormDecode, QueryAloneAndNothingAtAll) {
  for (const DecodeCase& c : kDecodeCases) {
    SlicedBody r;
    r.query = c.text;
    r.has_query = true;
    uint32_t n = 0;
    Entry* e = nullptr;
    ASSERT_EQ(1, Cgi2Entries(r.in(), &n, &e, 0, nullptr));
    EXPECT_EQ(c.dump, Dump(n, e)) << c.text;
    DeleteEntries(n, e);
  }
  SlicedBody none;
  // The count starts at 7 to show that a request without body or query sets it to 0.
  uint32_t n = 7;
  Entry* e = nullptr;
  ASSERT_EQ(1, Cgi2Entries(none.in(), &n, &e, 0, nullptr));
  EXPECT_EQ(0u, n);
}

// The expected list is the row's dump twice over, so the last body field and the first query field
// must not run together. Slices of three bytes also cut through escapes.
TEST(FormDecode, EveryRowAsBodyAndAsQueryBodyFirst) {
  for (const DecodeCase& c : kDecodeCases) {
    SlicedBody r;
    r.body = c.text;
    r.slice = 3;
    r.query = c.text;
    r.has_query = true;
    uint32_t n = 0;
    Entry* e = nullptr;
    ASSERT_EQ(1, Cgi2Entries(r.in(), &n, &e, 0, nullptr));
    EXPECT_EQ(std::string(c.dump) + c.dump, Dump(n, e)) << c.text;
    DeleteEntries(n, e);
  }
}

// Runs the CGI request readers in a child with the given environment and
// body on standard input, and returns the decoded list.
std::string DecodeRequest(const ChildEnv& env, const std::string& body) {
  // The environment and standard input belong to the whole process, so each request runs in a
  // child of its own. The list comes back on standard output and success as the exit code.
  auto result = run_in_child(
      [] {
        RequestInput in{};
        char prog[] = "lorva";
        char* argv[] = {prog, nullptr};
        CgiSetupRequest(&in, stdin, 1, argv);
        uint32_t n = 0;
        Entry* e = nullptr;
        int ok = Cgi2Entries(&in, &n, &e, 0, nullptr);
        std::string d = Dump(n, e);
        std::fwrite(d.data(), 1, d.size(), stdout);
        DeleteEntries(n, e);
        CgiQueryStringExit(&in);
        // Cgi2Entries reports success as 1, while the parent expects exit code 0.
        return ok ? 0 : 1;
      },
      env, body);
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(0, result.exit_code) << result.err;
  return result.out;
}

// The length is passed as text so that a test can state one that disagrees with the body. A null
// query is unset explicitly, or the child could inherit the variable.
ChildEnv PostEnv(const std::string& length, const char* query) {
  ChildEnv env;
  env.set["REQUEST_METHOD"] = "POST";
  env.set["CONTENT_TYPE"] = "application/x-www-form-urlencoded";
  env.set["CONTENT_LENGTH"] = length;
  if (query != nullptr) {
    env.set["QUERY_STRING"] = query;
  } else {
    env.unset.push_back("QUERY_STRING");
  }
  return env;
}

TEST(FormDecode, RealRequestBodyAndQuery) {
  EXPECT_EQ("a|1;b|2;a|3;", DecodeRequest(PostEnv("7", "a=3"), "a=1&b=2"));
  // Every row of the table as a body alone.
  for (const DecodeCase& c : kDecodeCases) {
    std::string body = c.text;
    EXPECT_EQ(c.dump, DecodeRequest(PostEnv(std::to_string(body.size()), nullptr), body)) << c.text;
  }
}

TEST(FormDecode, RealRequestWithTheChunkBoundaryInsideEachRow) {
  // The first read takes 2047 bytes: a filler field puts that boundary at
  // each of the first few bytes of the row, escapes included.
  for (const DecodeCase& c : kDecodeCases) {
    // The filler field and its & take 2047 - into bytes, so the first read ends after into bytes
    // of the row. For %3Dv and into = 1 the percent sign arrives in one read and its digits in the
    // next.
    for (size_t into = 0; into < 3; ++into) {
      std::string filler = "f=" + std::string(2047 - 3 - into, 'x');
      std::string body = filler + "&" + c.text;
      ASSERT_EQ(2047u - into, filler.size() + 1);
      EXPECT_EQ("f|" + filler.substr(2) + ";" + c.dump,
                DecodeRequest(PostEnv(std::to_string(body.size()), nullptr), body))
          << c.text << " " << into;
    }
  }
}

TEST(FormDecode, RealRequestLongBodyAndShortInput) {
  std::string body;
  // At six bytes a field the body is 12000 bytes long, so the buffer has to grow several times.
  for (int i = 0; i < 2000; ++i)
    body += "k=" + std::string(3, static_cast<char>('a' + i % 26)) + "&";
  std::string expected;
  for (int i = 0; i < 2000; ++i)
    expected += "k|" + std::string(3, static_cast<char>('a' + i % 26)) + ";";
  EXPECT_EQ(expected, DecodeRequest(PostEnv(std::to_string(body.size()), nullptr), body));
  // A length beyond the body ends where the input ends; a shorter one cuts.
  EXPECT_EQ("a|1;", DecodeRequest(PostEnv("100000", nullptr), "a=1"));
  EXPECT_EQ("a|12;", DecodeRequest(PostEnv("4", nullptr), "a=123"));
  // An unarmed reader: the query alone.
  ChildEnv get = PostEnv("3", "q=1");
  // The length and the body are still supplied, but with GET the body does not show up in the
  // list.
  get.set["REQUEST_METHOD"] = "GET";
  EXPECT_EQ("q|1;", DecodeRequest(get, "a=1"));
}

// ---- The older whole-request reader -------------------------------------------------

struct OldReaderCase {
  const char* method;  // nullptr: unset
  const char* type;
  const char* length;
  const char* query;
  const char* body;
  // This is the reader's own return value, passed on as the exit code; 0 means success here, the
  // reverse of Cgi2Entries.
  int result;
  const char* dump;
};

// A POST whose length is missing or negative skips the body but still takes the query. A missing
// content type is an error, whereas a different one succeeds with an empty list. Method and type
// are compared without regard to case.
TEST(FormDecode, OlderWholeRequestReader) {
  const char* kForm = "application/x-www-form-urlencoded";
  const OldReaderCase cases[] = {
      {nullptr, kForm, "3", "a=1", "b=2", 1, ""},
      {"POST", kForm, "3", "a=1", "b=2", 0, "b|2;a|1;"},
      {"post", "Application/X-WWW-Form-Urlencoded", "3", nullptr, "b=2", 0, "b|2;"},
      {"POST", kForm, nullptr, "a=1", "b=2", 0, "a|1;"},
      {"POST", kForm, "-5", "a=1", "b=2", 0, "a|1;"},
      {"POST", kForm, "99", nullptr, "b=2", 0, "b|2;"},
      {"POST", nullptr, "3", "a=1", "b=2", 1, ""},
      {"POST", "text/plain", "3", "a=1", "b=2", 0, ""},
      {"GET", kForm, "3", "a=1&c", "b=2", 0, "a|1;~|c;"},
      {"GET", kForm, "3", nullptr, "b=2", 1, ""},
      {"PUT", kForm, "3", "a=1", "b=2", 1, ""},
  };
  for (const OldReaderCase& c : cases) {
    ChildEnv env;
    auto put = [&](const char* name, const char* value) {
      if (value == nullptr) {
        env.unset.push_back(name);
      } else {
        env.set[name] = value;
      }
    };
    put("REQUEST_METHOD", c.method);
    put("CONTENT_TYPE", c.type);
    put("CONTENT_LENGTH", c.length);
    put("QUERY_STRING", c.query);
    auto result = run_in_child(
        [] {
          // The count starts at 5 while the list is null, so the reader has to reset it even when
          // it fails; otherwise Dump would walk five entries from a null pointer.
          uint32_t n = 5;
          Entry* e = nullptr;
          int r = get_form_input(&n, &e);
          std::string d = Dump(n, e);
          std::fwrite(d.data(), 1, d.size(), stdout);
          DeleteEntries(n, e);
          return r;
        },
        env, c.body);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(c.result, result.exit_code) << (c.method ? c.method : "-") << " " << c.body;
    EXPECT_EQ(c.dump, result.out) << (c.method ? c.method : "-") << " " << c.body;
  }
}

TEST(FormDecode, OlderReaderHelpers) {
  EXPECT_EQ(0, stricmp("Post", "POST"));
  // The sign gives no alphabetical order. The results fit a difference in length, 3 - 4 = -1 and 4
  // - 1 = 3, with 1 for unequal texts of the same length.
  EXPECT_EQ(1, stricmp("POST", "PUTS"));
  EXPECT_EQ(-1, stricmp("GET", "POST"));
  EXPECT_EQ(3, stricmp("POST", "P"));
  // This older decoder drops a decoded carriage return even when no line feed follows, unlike the
  // decoding table, where x%0Dy keeps it.
  char a[] = "x%0Dy%0A%41%4";
  unescape_url(a);
  EXPECT_STREQ("xy\nA%4", a);
  char b[] = "%";
  unescape_url(b);
  EXPECT_STREQ("%", b);
  char c[] = "a+b c+";
  // The result is the length of the text, not the number of plus signs replaced.
  EXPECT_EQ(6, plustospace(c));
  EXPECT_STREQ("a b c ", c);
}

// ---- Coded form variables -----------------------------------------------------------

TEST(FormDecode, CodedFormVariablesRoundTrip) {
  const unsigned char bytes[] = {0x1F, 0xA0, 0x00, 0xFF};
  ASSERT_EQ(8u, cu_CodedFormVarLength(bytes, 4));
  std::string digits;
  // Two digits stand for one byte, high half first: 0x1F gives 1 at index 0 and F at index 1.
  for (uint32_t i = 0; i < 8; ++i) {
    char d = 0;
    ASSERT_EQ(1, cu_CodedFormVar(i, bytes, 4, &d));
    digits += d;
  }
  EXPECT_EQ("1FA000FF", digits);
  char d = 'q';
  // An index past the last digit returns 0 and leaves the output as it was, which the preset q
  // shows.
  EXPECT_EQ(0, cu_CodedFormVar(8, bytes, 4, &d));
  EXPECT_EQ('q', d);

  ASSERT_EQ(4u, cu_DecodedFormVarLength(digits.c_str(), 8));
  auto ucdigits = uctext::U(digits);
  for (uint32_t i = 0; i < 4; ++i) {
    unsigned char b = 0;
    unsigned char ub = 0;
    ASSERT_EQ(1, cu_DecodedFormVar(i, digits.c_str(), 8, &b));
    ASSERT_EQ(1, cu_DecodedUcFormVar(i, ucdigits.data(), 8, &ub));
    EXPECT_EQ(bytes[i], b);
    EXPECT_EQ(bytes[i], ub);
  }
  unsigned char b = 0x55;
  EXPECT_EQ(0, cu_DecodedFormVar(4, digits.c_str(), 8, &b));
  EXPECT_EQ(0x55, b);
}

TEST(FormDecode, CodedFormVariableDecoderDoesNotValidate) {
  unsigned char b = 0;
  // Lower-case letters do not decode as hexadecimal digits.
  ASSERT_EQ(1, cu_DecodedFormVar(0, "1f", 2, &b));
  // A letter counts as its code minus 55, which is right for capitals: F gives 15 but f gives 47,
  // so the byte is 16 + 47 = 63.
  EXPECT_EQ((1 * 16 + ('f' - 55)) & 0xFF, b);
  // An odd last digit is no byte: nothing is read beyond the digits given.
  EXPECT_EQ(2u, cu_DecodedFormVarLength("1FA0F", 5));
  EXPECT_EQ(0, cu_DecodedFormVar(2, "1FA0F", 5, &b));
  auto units = uctext::Units({'1', 0x131});
  ASSERT_EQ(1, cu_DecodedUcFormVar(0, units.data(), 2, &b));
  // The unit 0x131 shares its low byte with the digit 1 but counts as a zero byte, so the sum is
  // 16 + (0 - 48) = -32, or 224 as a byte.
  EXPECT_EQ((16 - 48) & 0xFF, b);
  EXPECT_EQ(0, cu_DecodedUcFormVar(0, units.data(), 1, &b));
}

}  // namespace
