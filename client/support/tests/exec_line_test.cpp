// Tests of the command-line analysis, the display attribute sets and the
// colour numbers.
#include "client/support/exec_line.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

// Checks how a command line is split into a command flag, a synchronous flag and a blank-padded
// 512-byte command field. analyze() places the text in a full-size line buffer, calls
// s70execanalyze and returns the results in an Analysis, which the tests compare member by member.
// The keyword helpers are called directly, with a 1-based position that they move along the text.
// Calls that must end the process run in a child, so that the parent can look at its output and at
// the signal. The flags in Analysis start at 9, which no expected result uses, so an output left
// unwritten shows up.
struct Analysis {
  uint8_t is_command = 9;
  uint8_t synchronous = 9;
  std::string command;  // the 512-byte field without its trailing blanks
  bool guard_intact = false;
};

// The length is passed apart from the text, so a test can claim fewer characters than the buffer
// holds. The text itself must fit in exec_line_size, because the memcpy has no bound of its own.
Analysis analyze(const std::string& text, int16_t length) {
  std::vector<char> line(exec_line_size, 'Z');  // beyond the length: garbage
  std::memcpy(line.data(), text.data(), text.size());
  // One byte more than the field: a blank or other character written behind position 512 replaces
  // the '#'.
  std::vector<char> field(exec_command_size + 1, '#');
  Analysis a;
  s70execanalyze(line.data(), length, field.data(), a.synchronous, a.is_command);
  a.guard_intact = field[exec_command_size] == '#';
  std::string c(field.data(), exec_command_size);
  // For a blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string is
  // erased. Leading blanks stay.
  c.erase(c.find_last_not_of(' ') + 1);
  a.command = c;
  return a;
}

Analysis analyze(const std::string& text) {
  return analyze(text, static_cast<int16_t>(text.size()));
}

TEST(ExecLine, AnalysesCommandLines) {
  // The rows fix the less obvious rules. Blanks before "!" and between "!" and "&" are skipped,
  // but one after "&" stays in the command. "exec" matches in either case and needs no blank
  // behind it, so "execute x" leaves "ute x", while an incomplete "asyn" is already the command.
  struct {
    const char* line;
    uint8_t is_command;
    uint8_t synchronous;
    const char* command;
  } cases[] = {
      {"!ls -l", 1, 1, "ls -l"},
      {"! & ls", 1, 0, " ls"},
      {"  !&ls", 1, 0, "ls"},
      {"!", 1, 1, ""},
      {"! ", 1, 1, ""},
      {"!&", 1, 0, ""},
      {"exec async cp a b", 1, 0, "cp a b"},
      {"EXEC ASYNC cp a b", 1, 0, "cp a b"},
      {"ExEc   aSyNc   cp a b", 1, 0, "cp a b"},
      {"exec cp a b", 1, 1, "cp a b"},
      {"execute x", 1, 1, "ute x"},
      {"execasync x", 1, 0, "x"},
      {"exec asyn", 1, 1, "asyn"},
      {"exec", 1, 1, ""},
      {"  exec   ", 1, 1, ""},
      {"ls", 0, 1, "ls"},
      {"   ls -a  ", 0, 1, "ls -a"},
      {"exe", 0, 1, "exe"},
      {"async ls", 0, 1, "async ls"},
      {"", 0, 1, ""},
      {"        ", 0, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Analysis a = analyze(c.line);
    EXPECT_EQ(a.is_command, c.is_command);
    EXPECT_EQ(a.synchronous, c.synchronous);
    EXPECT_EQ(a.command, c.command);
    EXPECT_TRUE(a.guard_intact);
  }
  // " ls" keeps its leading blank inside the field.
  std::vector<char> line(exec_line_size, ' ');
  std::memcpy(line.data(), "! & ls", 6);
  char field[exec_command_size];
  uint8_t sync = 9, cmd = 9;
  s70execanalyze(line.data(), 6, field, sync, cmd);
  // analyze() strips trailing blanks, so the padding is checked on the raw field.
  EXPECT_EQ(std::string(field, 4), " ls ");
}

TEST(ExecLine, ReadsOnlyUpToTheLength) {
  // Characters behind the length are not part of the line.
  Analysis a = analyze("exe", 3);
  EXPECT_EQ(a.is_command, 0);
  EXPECT_EQ(a.command, "exe");
  a = analyze("!ls -l", 3);
  EXPECT_EQ(a.command, "ls");
  a = analyze("ls", 0);
  EXPECT_EQ(a.command, "");
  // A negative length counts as an empty line and not as an error.
  a = analyze("ls", -4);
  EXPECT_EQ(a.command, "");
  EXPECT_EQ(a.is_command, 0);
}

TEST(ExecLine, TheCommandFieldHoldsAtMost512Characters) {
  std::string rest(exec_command_size, 'x');
  // The "! " in front is dropped, so 514 characters leave exactly the 512 that fit.
  Analysis a = analyze("! " + rest);
  EXPECT_EQ(a.command, rest);
  EXPECT_TRUE(a.guard_intact);

  const std::string abend = std::string(42, ' ') + "ABEND: sqlabort called\n";
  // One character more breaks the bounds of the move.
  auto r = lorva_test::run_in_child([&]() -> int {
    analyze("! " + rest + "y");
    return 0;
  });
  EXPECT_EQ(r.out, abend);
  EXPECT_TRUE(r.signaled);
  // A length beyond the 4096-byte line is refused, never read past the line.
  r = lorva_test::run_in_child([]() -> int {
    std::vector<char> line(exec_line_size, ' ');
    char field[exec_command_size];
    uint8_t sync = 0, cmd = 0;
    s70execanalyze(line.data(), 5000, field, sync, cmd);
    return 0;
  });
  EXPECT_EQ(r.out, abend);
  EXPECT_TRUE(r.signaled);
}

TEST(ExecLine, KeywordHelpers) {
  // pos is the 1-based start and after the expected position. In "cms  ls" the keyword takes 1 to
  // 3 and the blanks 4 and 5, which gives 6. At the end of the text the result is length + 1, and
  // without the keyword pos stays.
  struct {
    const char* line;
    int32_t pos;
    uint8_t flag;
    int32_t after;
  } cms[] = {
      {"cms  ls", 1, 1, 6}, {"CMS", 1, 1, 4}, {"x Cms y", 3, 1, 7},
      {"cm", 1, 0, 1},      {"cmx", 1, 0, 1}, {"cms", 2, 0, 2},
  };
  for (const auto& c : cms) {
    SCOPED_TRACE(c.line);
    int32_t pos = c.pos;
    uint8_t flag = 9;
    sp70_check_cms(c.line, static_cast<int16_t>(std::strlen(c.line)), pos, flag);
    EXPECT_EQ(flag, c.flag);
    EXPECT_EQ(pos, c.after);
  }

  int32_t pos = 1;
  uint8_t found = 9;
  sp70_next_nonblank("   a", 4, pos, found);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(found, 1);
  pos = 2;
  sp70_next_nonblank("a   ", 4, pos, found);
  // Nothing found leaves the position one behind the length, 4 + 1.
  EXPECT_EQ(pos, 5);
  EXPECT_EQ(found, 0);

  // sp70_check_exec leaves the flags alone without the keyword.
  uint8_t cmd = 7, sync = 7;
  pos = 1;
  sp70_check_exec("ls", 2, pos, cmd, sync);
  EXPECT_EQ(cmd, 7);
  EXPECT_EQ(sync, 7);
  EXPECT_EQ(pos, 1);
  sp70_check_exec("exec  async  x", 14, pos, cmd, sync);
  EXPECT_EQ(cmd, 1);
  EXPECT_EQ(sync, 0);
  // "exec" and "async" are both consumed with the two blanks after them, so pos stands on the x at
  // 14.
  EXPECT_EQ(pos, 14);
}

TEST(DisplayAttributes, ToAndFromIntegers) {
  for (int v = 0; v <= 255; ++v) {
    uint8_t value = 99;
    s70attrtoint1(static_cast<uint8_t>(v), value);
    EXPECT_EQ(value, v & 0x3F) << v;  // members 6 and 7 do not count
    uint8_t set = 99;
    s70int1toattr(set, static_cast<uint8_t>(v));
    // Values of 64 and above set the six members together: 64 gives 0x3F here, although
    // s70attrtoint1 turns 64 into 0.
    EXPECT_EQ(set, v < 64 ? v : 0x3F) << v;
  }
}

TEST(Colours, CopyZeroToEightAndStopOnOthers) {
  for (int c = 0; c <= 8; ++c) {
    uint8_t value = 99;
    s70colorint1(static_cast<uint8_t>(c), value);
    EXPECT_EQ(value, c);
    uint8_t colour = 99;
    s70int1color(colour, static_cast<uint8_t>(c));
    EXPECT_EQ(colour, c);
  }
  for (int bad : {9, 200, 255}) {
    auto r = lorva_test::run_in_child([bad]() -> int {
      uint8_t colour = 0;
      s70int1color(colour, static_cast<uint8_t>(bad));
      return 0;
    });
    EXPECT_EQ(r.err, "s70int1color: impossible case value " + std::to_string(bad) + "\n");
    EXPECT_TRUE(r.signaled);
  }
}

}  // namespace
