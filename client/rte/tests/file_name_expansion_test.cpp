// ${NAME} expansion of file names and the substring search.
#include "client/rte/file_name_expansion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

// The tests expand file names in a child process that has the row's variables set or unset, and
// compare the text and the error flag it returns. References are replaced in a single pass, an
// unset variable gives nothing, and the result ends at 64 characters. An empty or blank name
// yields error 1. The substring search is called directly.
struct ExpansionCase {
  std::string name;
  std::map<std::string, std::string> env;
  std::vector<std::string> unset;
  std::string expected;
  int error;
};

std::string expand(const std::string& name, uint8_t* error) {
  char out[80];
  // The filler shows up in the result if the function leaves out its final zero byte; the last
  // byte is set afterwards so that the string still ends.
  std::memset(out, '#', sizeof out);
  sql48_change_log(name.c_str(), out, error);
  out[sizeof out - 1] = '\0';
  return out;
}

TEST(FileNameExpansion, ReplacesReferencesAsATable) {
  const std::string long_value(70, 'v');
  const ExpansionCase cases[] = {
      {"${HOME}/trace", {{"HOME", "/home/u"}}, {}, "/home/u/trace", 0},
      {"${HOME}/trace", {}, {"HOME"}, "/trace", 0},
      {"a${X", {{"X", "value"}}, {}, "a${X", 0},
      {"$X", {{"X", "value"}}, {}, "$X", 0},
      {"$ {X}", {{"X", "value"}}, {}, "$ {X}", 0},
      {"${A}${B}.log  ", {{"A", "x"}, {"B", "y"}}, {}, "xy.log", 0},
      {"${A}", {{"A", "${B}"}, {"B", "no"}}, {}, "${B}", 0},  // values are not searched
      {"${A}}x", {{"A", "1"}}, {}, "1}x", 0},
      {"${}z", {}, {}, "z", 0},
      {"p/${LONGVAL}", {{"LONGVAL", long_value}}, {}, "p/" + std::string(62, 'v'), 0},
      {std::string(70, 'n'), {}, {}, std::string(64, 'n'), 0},
      {"", {}, {}, "", 1},
      {"      ", {}, {}, "", 1},
  };
  for (const auto& c : cases) {
    lorva_test::ChildEnv env;
    env.set = c.env;
    env.unset = c.unset;
    auto r = lorva_test::run_in_child(
        [&]() -> int {
          // 9 is neither of the expected results, so a flag the function leaves unwritten is
          // noticed.
          uint8_t error = 9;
          std::string out = expand(c.name, &error);
          std::fputs(out.c_str(), stdout);
          return error;
        },
        env);
    ASSERT_TRUE(r.exited) << c.name;
    EXPECT_EQ(r.out, c.expected) << "name '" << c.name << "'";
    EXPECT_EQ(r.exit_code, c.error) << "name '" << c.name << "'";
    EXPECT_LE(r.out.size(), 64u);
  }
}

TEST(FileNameExpansion, CutValueGivesExactlySixtyFourCharacters) {
  lorva_test::ChildEnv env;
  env.set = {{"V", std::string(100, 'a')}};
  auto r = lorva_test::run_in_child(
      []() -> int {
        // Eight bytes beyond the promised 65 serve as a guard zone.
        char out[65 + 8];
        std::memset(out, '#', sizeof out);
        uint8_t error = 9;
        sql48_change_log("x${V}tail", out, &error);
        // Nothing behind the 65 bytes the caller promises is written.
        for (size_t i = 65; i < sizeof out; ++i)
          if (out[i] != '#') return 2;
        std::fputs(out, stdout);
        return error;
      },
      env);
  EXPECT_EQ(r.exit_code, 0);
  // The "x" and 63 letters of the value fill the 64 characters, so "tail" is lost entirely.
  EXPECT_EQ(r.out, "x" + std::string(63, 'a'));
}

TEST(FileNameExpansion, SubstringSearch) {
  const char* text = "abc";
  EXPECT_EQ(sql48_strloc(text, "bc"), text + 1);
  EXPECT_EQ(sql48_strloc(text, "abc"), text);
  // An empty pattern is not found, unlike with strstr, which would return the start of the text.
  EXPECT_EQ(sql48_strloc(text, ""), nullptr);
  EXPECT_EQ(sql48_strloc(text, "abcd"), nullptr);
  EXPECT_EQ(sql48_strloc(text, "x"), nullptr);
  EXPECT_EQ(sql48_strloc("", "a"), nullptr);
  const char* repeated = "aXbXc";
  EXPECT_EQ(sql48_strloc(repeated, "X"), repeated + 1);
}

}  // namespace
