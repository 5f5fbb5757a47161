// The option scanner, the identifier split and the argument line.
#include "client/rte/argument_lines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The result has exactly width bytes: substr cuts what is too long and resize fills the rest with
// blanks, so pad("ab", 4) gives ab and two blanks.
std::string pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// ---- Identifiers ---------------------------------------------------------------

struct Ident {
  std::string text;
  int upper;
};

// One call of check_idents asking for n identifiers. The argument may hold fewer; the missing ones
// then have length 0. Rows with an error leave idents empty, since no positions are compared for
// them.
struct SplitCase {
  const char* arg;
  char sep;
  int n;
  std::vector<Ident> idents;  // expected, when ok
  const char* error;          // expected text, or nullptr for ok
};

TEST(CheckIdents, Table) {
  const SplitCase cases[] = {
      {"a,b", ',', 2, {{"a", 1}, {"b", 1}}, nullptr},
      {",b", ',', 2, {{"", 0}, {"b", 1}}, nullptr},
      {"a,,b", ',', 2, {}, "illegal seperator sequence"},
      {",,b", ',', 2, {}, "illegal seperator sequence"},
      {"\"a b\",c", ',', 2, {{"a b", 0}, {"c", 1}}, nullptr},
      {"a,\"Mixed\"", ',', 2, {{"a", 1}, {"Mixed", 0}}, nullptr},
      {"\"a", ',', 2, {}, "missing quote in your argument string"},
      {"a,\"b", ',', 2, {}, "missing quote in your argument string"},
      {"\"a\"x", ',', 2, {}, "illegal argument string"},
      {"\"a\"x,b", ',', 2, {}, "illegal argument string"},
      {"a,b,c", ',', 2, {{"a", 1}, {"b", 1}}, nullptr},
      {"\"Mixed\".tab", '.', 2, {{"Mixed", 0}, {"tab", 1}}, nullptr},
      {"own.tab.col", '.', 3, {{"own", 1}, {"tab", 1}, {"col", 1}}, nullptr},
      {"a", ',', 2, {{"a", 1}, {"", 0}}, nullptr},
      {"", ',', 2, {{"", 0}, {"", 0}}, nullptr},
      {"\"\",b", ',', 2, {{"", 0}, {"b", 1}}, nullptr},
      {"a,\"b\"junk", ',', 2, {{"a", 1}, {"b", 0}}, nullptr},  // behind the n-th: not examined
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.arg);
    char err[40];
    // The fill shows whether err was written: an error must cover all 40 bytes, a success must
    // leave the marks. ok starts at 9, which is neither outcome.
    std::memset(err, '#', sizeof err);
    uint8_t ok = 9;
    check_idents(c.arg, c.sep, c.n, &ok, err);
    if (c.error != nullptr) {
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(std::string(err, 40), pad(c.error, 40));
      continue;
    }
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(std::string(err, 40), std::string(40, '#'));  // unchanged
    for (size_t i = 0; i < c.idents.size(); ++i) {
      // The result comes back through ctu as offsets into the argument, without the quotes. In the
      // row with the quoted a b, the first identifier has pos 1 and len 3.
      std::string got(c.arg + ctu.pos[i], static_cast<size_t>(ctu.len[i]));
      EXPECT_EQ(got, c.idents[i].text) << i;
      if (ctu.len[i] > 0) {
        EXPECT_EQ(ctu.upper[i], c.idents[i].upper) << i;
      }
    }
  }
}

TEST(CheckIdents, NeverReadsPastAnUnterminatedQuote) {
  // The argument sits at the very end of its allocation, so the sanitizer
  // catches any read behind its zero byte.
  const char* args[] = {"\"", "a,\"", "\"abc", "\"a\"", ","};
  for (const char* a : args) {
    // The vector holds the text and its zero byte and no more; behind a plain literal an overrun
    // could go unnoticed.
    std::vector<char> exact(a, a + std::strlen(a) + 1);
    char err[40];
    uint8_t ok = 9;
    check_idents(exact.data(), ',', 3, &ok, err);
    SUCCEED();
  }
}

TEST(MoveToupper, OnlyAsciiLetters) {
  char t[] = "aZ9_\xe4-q";
  // The length 6 ends just before q, which therefore stays small, and the byte e4 shows that
  // values outside ASCII are left as they are.
  move_toupper(t, 6);
  EXPECT_STREQ(t, "AZ9_\xe4-q");
}

TEST(FieldHelpers, LengthPositionAndCopy) {
  // Trailing blanks and zero bytes both count as padding, even mixed: of the seven bytes only ab
  // remains.
  EXPECT_EQ(str_len("ab  \0 \0", 7), 2);
  EXPECT_EQ(str_len("      ", 6), 0);
  // Positions count from 1, and the third argument is where the search starts: from 3 the comma at
  // 4 is found. 0 means there is none.
  EXPECT_EQ(str_chr("a,b,c", ',', 1, 5), 2);
  EXPECT_EQ(str_chr("a,b,c", ',', 3, 5), 4);
  EXPECT_EQ(str_chr("a,b,c", ',', 5, 5), 0);

  char dest[8];
  std::memset(dest, '.', sizeof dest);
  int sp = 1, dp = 2;
  // The copy moves both positions on, counted from 1. Five letters go to places 2 to 6; sp stops
  // on the blank at 6 and dp on the next free place, 7.
  mk_a_line("hello world", &sp, 11, ' ', &dp, dest, 8);
  EXPECT_EQ(sp, 6);
  EXPECT_EQ(dp, 7);
  EXPECT_EQ(std::string(dest, 8), ".hello..");
  // The destination limit holds.
  sp = 1;
  // From place 6 an eight-byte destination has room for three letters, so abc is copied and dp
  // ends at 9, one past the end.
  dp = 6;
  mk_a_line("abcdef", &sp, 6, '\0', &dp, dest, 8);
  EXPECT_EQ(std::string(dest, 8), ".hellabc");
  EXPECT_EQ(dp, 9);
}

// ---- Option scanner -------------------------------------------------------------

std::vector<std::string> scan_all(std::vector<const char*> argv, const char* letters,
                                  std::vector<std::string>* left) {
  sql12_optscan s;
  sql12_scan_start(&s, static_cast<int>(argv.size()), argv.data(), letters, false);
  std::vector<std::string> seen;
  for (int c; (c = sql12_scan_next(&s)) != -1;) {
    std::string item(1, static_cast<char>(c));
    // For an unknown letter or a missing argument the returned character gives just the kind of
    // failure; the letter is in optopt. Hence ?q and :c in the expected lists.
    if (c == '?' || c == ':') item += static_cast<char>(s.optopt);
    if (s.optarg != nullptr) item.append("=").append(s.optarg);
    seen.push_back(item);
  }
  const char* words[16];
  int n = sql12_scan_left(&s, 0, words, 16);
  left->clear();
  for (int i = 0; i < n && i < 16; ++i) left->push_back(words[i]);
  return seen;
}

TEST(OptionScanner, GetoptConventionsWithPermutation) {
  std::vector<std::string> left;
  auto seen = scan_all({"prog", "x", "-ab", "-cval", "y", "-c", "-d", "-", "-q", "z"}, "abc:d",
                       &left);
  // c takes the next word as its argument even when that starts with a dash, so -d is not seen as
  // an option here.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c=val", "c=-d", "?q"}));
  EXPECT_EQ(left, (std::vector<std::string>{"x", "y", "-", "z"}));

  seen = scan_all({"prog", "-a", "--", "-b", "w"}, "ab", &left);
  EXPECT_EQ(seen, (std::vector<std::string>{"a"}));
  EXPECT_EQ(left, (std::vector<std::string>{"-b", "w"}));

  seen = scan_all({"prog", "w", "-c"}, "c:", &left);
  EXPECT_EQ(seen, (std::vector<std::string>{":c"}));
  EXPECT_EQ(left, (std::vector<std::string>{"w"}));
}

TEST(OptionScanner, StoppedScanHandsBackTheRest) {
  std::vector<const char*> argv = {"prog", "w1", "-x", "w2", "-a"};
  sql12_optscan s;
  sql12_scan_start(&s, 5, argv.data(), "a", false);
  ASSERT_EQ(sql12_scan_next(&s), '?');
  ASSERT_EQ(s.word, 2);
  const char* words[8];
  // Starting from s.word puts the refused -x in front of the skipped w1 and the unscanned w2 and
  // -a. With 0 instead, -x is left out and the count is 3.
  int n = sql12_scan_left(&s, s.word, words, 8);
  ASSERT_EQ(n, 4);
  EXPECT_STREQ(words[0], "-x");
  EXPECT_STREQ(words[1], "w1");
  EXPECT_STREQ(words[2], "w2");
  EXPECT_STREQ(words[3], "-a");
  // A capacity below the count stores what fits and still counts all.
  EXPECT_EQ(sql12_scan_left(&s, 0, words, 1), 3);
  EXPECT_STREQ(words[0], "w1");
}

// ---- Argument line ------------------------------------------------------------------

std::string argline(const std::vector<const char*>& argv) {
  sql12_set_process_args(static_cast<int>(argv.size()), argv.data());
  char line[132];
  sqlargl(line);
  return std::string(line, 132);
}

TEST(ArgumentLine, Table) {
  // Connect values come first as (user,password,database), then run or batch, then the remaining
  // words. Names are cut to 18 characters; for the program utility the database gets quotes that
  // count towards the 18, which leaves 16 of the name. An unknown option standing alone is passed
  // on with all that follows it, while the word -xy is lost.
  struct Case {
    std::vector<const char*> argv;
    const char* line;
  } cases[] = {
      {{"prog"}, ""},
      {{"prog", "-d", "DB1", "-r", "load.cmd", "x", "y"}, "(,,DB1) run 'load.cmd' x y"},
      {{"prog", "-u", "scott,Tiger"}, "(scott,Tiger,)"},
      {{"prog", "-r"}, "run 'STDIN'"},
      {{"prog", "-b"}, "batch 'STDIN'"},
      {{"prog", "-b", "f"}, "batch 'f'"},
      {{"/usr/bin/utility", "-d", "MYDATABASE12345678"}, "(,,'MYDATABASE123456')"},
      {{"/usr/bin/utility2", "-d", "MYDATABASE12345678"}, "(,,MYDATABASE12345678)"},
      {{"prog", "-x", "a", "-d", "D"}, "-x a -d D"},
      {{"prog", "-xy", "a"}, "a"},
      {{"prog", "a", "-u", "u,p", "b"}, "(u,p,) a b"},
      {{"prog", "-u", "averyveryverylongusername,pw"}, "(averyveryverylongu,pw,)"},
      {{"prog", "-u", "u,pass word"}, "(u,pass,)"},
      {{"prog", "-u", "nocomma"}, "(nocomma,,)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(argline(c.argv), pad(c.line, 132));
  }
  char line[132];
  sqlargs(line);  // the same as sqlargl, with the last vector
  EXPECT_EQ(std::string(line, 132), pad("(nocomma,,)", 132));
}

TEST(ArgumentLine, CutAt132) {
  std::string a(100, 'a'), b(100, 'b');
  std::vector<const char*> argv = {"prog", "-r", "f", a.c_str(), b.c_str()};
  std::string line = argline(argv);
  // The run part and its blank take 8 places, the a's 100 and the next blank 1, so 23 of the b's
  // fit.
  EXPECT_EQ(line, ("run 'f' " + a + " " + b).substr(0, 132));
}

}  // namespace
