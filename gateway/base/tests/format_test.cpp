// Tests of the formatting engines: the cut of the bounded engines at, one
// below and one above their bound, the conversions each engine knows and
// the ones it does not, the write calls that reach the output handle, and
// the results of the stream engines when their stream fails.
#include "gateway/base/format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gateway/base/cgi.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "testing/test_support.h"

namespace {

using uctext::CallRecorder;
using uctext::Guarded;
using uctext::S;
using uctext::U;
using uctext::Units;

template <class... A>
std::string ucmax(size_t size, const char* format, A... a) {
  Guarded buf(size);
  uc_sprintfmax(size, buf.data(), format, a...);
  EXPECT_TRUE(buf.guard_intact()) << format;
  return S(buf.data());
}

template <class... A>
std::string asc_max(size_t size, const char* format, A... a) {
  Guarded buf(size);
  sprintfmax(size, buf.chars(), format, a...);
  EXPECT_TRUE(buf.guard_intact()) << format;
  return std::string(buf.chars());
}

template <class... A>
std::string fh_text(const char* format, A... a) {
  CallRecorder r;
  long n = uc_fhprintf(&r.fh, format, a...);
  EXPECT_EQ(n, static_cast<long>(r.bytes.size()));
  return r.bytes;
}

TEST(UcSprintfmax, CutsAtSizeHalfMinusOne) {
  std::vector<UCString> xyz = U("xyz");
  EXPECT_EQ(ucmax(20, "%s (%us)", "Error", xyz.data()), "Error (xy");
  EXPECT_EQ(ucmax(12, "%s", "abcdefghijklmnopqrst"), "abcde");
  // size 10: at most 4 characters, for every kind of output.
  EXPECT_EQ(ucmax(10, "%s", "abc"), "abc");
  EXPECT_EQ(ucmax(10, "%s", "abcd"), "abcd");
  EXPECT_EQ(ucmax(10, "%s", "abcde"), "abcd");
  EXPECT_EQ(ucmax(10, "abc"), "abc");
  EXPECT_EQ(ucmax(10, "abcd"), "abcd");
  EXPECT_EQ(ucmax(10, "abcde"), "abcd");
  EXPECT_EQ(ucmax(10, "%d", 123), "123");
  EXPECT_EQ(ucmax(10, "%d", 1234), "1234");
  EXPECT_EQ(ucmax(10, "%d", 12345), "1234");
  EXPECT_EQ(ucmax(10, "%us", U("abcde").data()), "abcd");
  EXPECT_EQ(ucmax(10, "abc%uc%uc", 'd', 'e'), "abcd");
  EXPECT_EQ(ucmax(10, "ab%c%s", 'c', "de"), "abcd");
  EXPECT_EQ(ucmax(2, "%s", "abc"), "");
}

TEST(UcSprintfmax, SizeZeroOrNullBufferWritesNothing) {
  Guarded g(8);
  uc_sprintfmax(0, g.data(), "%s", "abc");
  EXPECT_TRUE(g.untouched());
  EXPECT_EQ(uc_sprintfmax(8, nullptr, "%s", "abc"), 0);
}

TEST(UcSprintf, Conversions) {
  struct Probe {
    std::string got;
    std::string want;
  };
  UCString buf[128];
  auto run = [&buf](auto... a) {
    uc_sprintf(buf, a...);
    return S(buf);
  };
  std::vector<UCString> us = U("uc");
  const Probe probes[] = {
      {run("%d", -1), "-1"},
      {run("%u", 4294967295u), "4294967295"},
      {run("%u", -1), "4294967295"},
      {run("%d", 4294967295u), "-1"},  // 32-bit values whatever the argument's type
      {run("%c%c", 'a', 0x142), "aB"},
      {run("%s|%us", "s", us.data()), "s|uc"},
      {run("100%%"), "100%"},
      {run("%x%d", 5), "x5"},  // an unknown conversion takes no argument
      {run("%ld", 7), "ld"},   // this engine has no %l
      {run("%u!", 3u), "3!"},
  };
  for (const Probe& p : probes) EXPECT_EQ(p.got, p.want);
  uc_sprintf(buf, "a%ucb", 0x0142);  // "%uc" stores the unit unchanged
  EXPECT_EQ(buf[2], 0x42);
  EXPECT_EQ(buf[3], 0x01);
  EXPECT_EQ(S(buf), "a?b");
}

TEST(Sprintfmax, EightBitEngine) {
  EXPECT_EQ(asc_max(8, "%s%c%s", "abc", '/', "def"), "abc/def");
  EXPECT_EQ(asc_max(6, "%s%c%s", "abc", '/', "def"), "abc/d");
  // size 5: at most 4 characters.
  EXPECT_EQ(asc_max(5, "abc"), "abc");
  EXPECT_EQ(asc_max(5, "abcd"), "abcd");
  EXPECT_EQ(asc_max(5, "abcde"), "abcd");
  EXPECT_EQ(asc_max(5, "%d", 123), "123");
  EXPECT_EQ(asc_max(5, "%d", 1234), "1234");
  EXPECT_EQ(asc_max(5, "%d", -1234), "-123");
  // Only %c %d %s are conversions here.
  EXPECT_EQ(asc_max(20, "%u|%us|%%|%l", 1), "u|us|%|l");
  EXPECT_EQ(asc_max(20, "%d", 7), "7");
  Guarded g(4);
  sprintfmax(0, g.chars(), "%s", "abc");
  EXPECT_TRUE(g.untouched());
}

TEST(UcFhprintf, ConversionsOfTheOutputHandle) {
  EXPECT_EQ(fh_text("%lu", 4294967295u), "4294967295");
  EXPECT_EQ(fh_text("%u", 4294967295u), "4294967295");
  EXPECT_EQ(fh_text("%ld|%d", -5, -6), "-5|-6");
  EXPECT_EQ(fh_text("%ld", 2147483648u), "-2147483648");  // "%ld" takes a 32-bit value
  EXPECT_EQ(fh_text("%lx%d", 3), "x3");                   // the l is dropped, the letter stays
  EXPECT_EQ(fh_text("%%|%q"), "%|q");
  EXPECT_EQ(fh_text("%c", 0), std::string(1, '\0'));
  std::vector<UCString> wide = Units({'a', 0x0142, 'b'});
  EXPECT_EQ(fh_text("%us", wide.data()), std::string("a\0b", 3));
  EXPECT_EQ(fh_text("[%uc]", 0x0142), std::string("[\0]", 3));
}

TEST(UcFhprintf, WriteCallsAndFailures) {
  CallRecorder r;
  std::vector<UCString> big(2 * 2500 + 2, 0);
  for (size_t i = 0; i < 2500; ++i) big[2 * i] = static_cast<UCString>('a' + i % 26);
  EXPECT_EQ(uc_fhprintf(&r.fh, "ab%dc%s%us", 12, "xyz", big.data()), 2 + 2 + 1 + 3 + 2500);
  // Every literal byte by itself, a number and a text in one call each,
  // the UCString through 1024-byte pieces.
  EXPECT_EQ(r.calls, (std::vector<size_t>{1, 1, 2, 1, 3, 1024, 1024, 452}));

  CallRecorder failing;
  failing.fail_from_call = 0;
  EXPECT_EQ(uc_fhprintf(&failing.fh, "abc%d", 5), 0);
  EXPECT_EQ(failing.calls.size(), 4u);  // failures do not stop the walk
}

TEST(UcFhwrite, PiecesOf1024Bytes) {
  std::vector<UCString> text(2 * 2500 + 2, 0);
  for (size_t i = 0; i < 2500; ++i) text[2 * i] = static_cast<UCString>('0' + i % 10);
  CallRecorder r;
  EXPECT_EQ(uc_fhwrite(text.data(), 2500, &r.fh), 2500);
  EXPECT_EQ(r.calls, (std::vector<size_t>{1024, 1024, 452}));
  EXPECT_EQ(r.bytes.substr(1020, 8), "01234567");

  for (size_t n : {1023u, 1024u, 1025u}) {
    CallRecorder b;
    EXPECT_EQ(uc_fhwrite(text.data(), n, &b.fh), static_cast<long>(n));
    std::vector<size_t> want =
        n <= 1024 ? std::vector<size_t>{n} : std::vector<size_t>{1024, n - 1024};
    EXPECT_EQ(b.calls, want) << n;
  }

  CallRecorder none;
  EXPECT_EQ(uc_fhwrite(text.data(), 0, &none.fh), 0);
  EXPECT_TRUE(none.calls.empty());

  CallRecorder failing;
  failing.fail_from_call = 0;
  EXPECT_EQ(uc_fhwrite(text.data(), 2500, &failing.fh), -1);
  EXPECT_EQ(failing.calls.size(), 1u);  // the first failure ends the write
}

TEST(UcFhwrite, StandardOutputStaysBuffered) {
  // In a child whose standard output is a file: after the write nothing has
  // reached the file yet; a flush brings all of it.
  lorva_test::TempDir dir;
  std::string path = dir.file("stdout");
  lorva_test::ChildResult r = lorva_test::run_in_child([&path] {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 1) != 1) return 2;
    OutputHandle fh;
    CgiSetupOutput(&fh, stdout);
    std::vector<UCString> text(2 * 2500 + 2, 0);
    for (size_t i = 0; i < 2500; ++i) text[2 * i] = 'x';
    if (uc_fhwrite(text.data(), 2500, &fh) != 2500) return 3;
    struct stat st {};
    if (fstat(1, &st) != 0 || st.st_size != 0) return 4;
    std::fflush(stdout);
    if (fstat(1, &st) != 0 || st.st_size != 2500) return 5;
    return 0;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(lorva_test::read_file(path), std::string(2500, 'x'));
}

TEST(UcFprintf, StreamEnginesAndTheirCounts) {
  lorva_test::TempDir dir;
  std::string path = dir.file("s");
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::vector<UCString> us = Units({'u', 0x0142, 's'});
  // Literals count 1 each, conversions what their write reported.
  EXPECT_EQ(uc_fprintf(f, "%d %u %s %us %uc %c%%", -12, 7u, "abc", us.data(), 'Z', 'c'),
            3 + 1 + 1 + 1 + 3 + 1 + 3 + 1 + 1 + 1 + 1 + 1);
  std::vector<UCString> ucfmt = U("<%us|%d>");
  EXPECT_EQ(uc_fprintfuc(f, ucfmt.data(), us.data(), 5), 7);
  EXPECT_EQ(uc_fwrite(us.data(), 0, f), 0);
  std::fclose(f);
  EXPECT_EQ(lorva_test::read_file(path), std::string("-12 7 abc u\0s Z c%<u\0s|5>", 25));

  // A stream that cannot be written: a single conversion gives the
  // stream's own negative result.
  FILE* ro = std::fopen(path.c_str(), "r");
  ASSERT_NE(ro, nullptr);
  EXPECT_LT(uc_fprintf(ro, "%uc", 'a'), 0);
  EXPECT_LT(uc_fwrite(us.data(), 3, ro), 0);
  std::fclose(ro);
}

TEST(FormatArguments, MissingOrWrongArgumentsWriteNothing) {
  // Debug builds stop at such a call; release builds write nothing for it.
  EXPECT_DEBUG_DEATH(
      {
        UCString buf[32];
        uc_sprintfmax(sizeof buf, buf, "a%sb");
        if (S(buf) != "ab") std::abort();
      },
      "");
  EXPECT_DEBUG_DEATH(
      {
        char buf[32];
        sprintfmax(sizeof buf, buf, "a%db", "text");
        if (std::string(buf) != "ab") std::abort();
      },
      "");
  // A NULL text is no mistake of kind: it writes nothing.
  UCString buf[32];
  uc_sprintfmax(sizeof buf, buf, "a%sb", nullptr);
  EXPECT_EQ(S(buf), "ab");
}

}  // namespace
