// The terminal id, the word length and the character-set name lookup.
#include "client/rte/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "client/rte/diagnostics.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::read_file;
using lorva_test::run_in_child;
using lorva_test::TempDir;

// The size test is needed because size() - 4 is unsigned and would wrap round for a shorter
// string; such a string is returned whole.
std::string last4(const std::string& s) { return s.size() > 4 ? s.substr(s.size() - 4) : s; }

// Takes at most 18 characters. With more, the unsigned subtraction would wrap and the string
// constructor would throw.
std::string pad18(const std::string& s) { return s + std::string(18 - s.size(), ' '); }

// The structure starts zeroed, so the name is empty if uname fails.
std::string node_name() {
  struct utsname u {};
  uname(&u);
  return u.nodename;
}

std::string termid_in_this_process() {
  // The id is a field of 18 bytes padded with blanks and not a terminated string, hence the
  // explicit length when it is turned into a std::string.
  char id[18];
  sqltermid(id);
  return std::string(id, 18);
}

TEST(WordLength, CountsUpToWhiteSpaceOrEnd) {
  struct Case {
    const char* text;
    int length;
  } cases[] = {
      {"", 0},       {" vt100", 0},   {"vt100", 5},        {"vt100 x", 5},  {"a\tb", 1},
      {"a\nb", 1},   {"a\vb", 1},     {"a\fb", 1},         {"a\rb", 1},     {"\xe4\xf6 x", 2},
      {"a\x08z", 3},  // a control byte other than 9 to 13 belongs to the word
  };
  // The word ends at a blank or at one of the control bytes 9 to 13. A leading blank gives 0,
  // since nothing is skipped first, and the bytes 0xE4 and 0xF6 count as part of the word even
  // where char is signed and they are negative.
  for (const auto& c : cases) EXPECT_EQ(sqlBlackLen(c.text), c.length) << c.text;
}

TEST(TerminalId, NodeOnlyWithoutTerminal) {
  // The child's descriptors 0, 1 and 2 are pipes.
  auto r = run_in_child([]() -> int {
    std::string id = termid_in_this_process();
    std::fputs(id.c_str(), stdout);
    return 0;
  });
  EXPECT_EQ(r.out, pad18(last4(node_name())));
}

// Opens a pseudo terminal and returns the descriptor of its terminal side
// (the other side stays open for the life of the child), or -1.
int open_terminal(std::string* name) {
  // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the child.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const char* path = ptsname(master);
  if (path == nullptr) return -1;
  *name = path;
  return open(path, O_RDWR | O_NOCTTY);
}

TEST(TerminalId, NodeAndTerminalOfTheFirstTerminalDescriptor) {
  // Which descriptors are terminals, and which of them must give the name.
  struct Case {
    // The cases let the highest terminal descriptor win: with all three it is 2, with 0 and 1 it
    // is 1, and 0 gives the name only when it stands alone.
    bool on0, on1, on2;
    int expected;  // the descriptor whose terminal names the id
  } cases[] = {{true, false, false, 0}, {false, true, false, 1}, {true, true, true, 2},
               {true, true, false, 1}};
  for (const auto& c : cases) {
    auto r = run_in_child([&]() -> int {
      // The pipe to the parent is saved under another number first, because the loop may put a
      // pseudo terminal in the place of descriptor 1.
      int out = dup(1);
      std::string names[3];
      for (int fd = 0; fd < 3; ++fd) {
        bool wanted = fd == 0 ? c.on0 : fd == 1 ? c.on1 : c.on2;
        if (!wanted) continue;
        int t = open_terminal(&names[fd]);
        // Exit code 77 tells the parent that the system offers no pseudo terminal, which skips the
        // test and does not fail it.
        if (t < 0) return 77;
        dup2(t, fd);
      }
      // The terminal is chosen inside the child, so its path is sent along before the bar for the
      // parent to work out the expected id.
      std::string line = names[c.expected] + "|" + termid_in_this_process();
      ssize_t n = write(out, line.data(), line.size());
      return n == static_cast<ssize_t>(line.size()) ? 0 : 1;
    });
    if (r.exit_code == 77) GTEST_SKIP() << "no pseudo terminal";
    ASSERT_EQ(r.exit_code, 0);
    auto bar = r.out.find('|');
    std::string tty = r.out.substr(0, bar);
    std::string base = tty.substr(tty.rfind('/') + 1);
    // The id joins the last four characters of the node name and of the terminal's last path
    // component. Node "node0042" on "/dev/pts/12" gives "004212" and twelve blanks.
    EXPECT_EQ(r.out.substr(bar + 1), pad18(last4(node_name()) + last4(base))) << tty;
  }
}

TEST(TerminalId, NodeNamesOfTheirOwnSystem) {
  // A private host name needs a UTS namespace of our own.
  struct Case {
    const char* node;
    std::string id;
  } cases[] = {{"node0042", pad18("0042")}, {"abc", "abc" + std::string(15, ' ')}};
  for (const auto& c : cases) {
    auto r = run_in_child([&]() -> int {
      // The new namespace confines the host name to this child. Creating it usually needs
      // privileges, so a refusal skips the test.
      if (unshare(CLONE_NEWUTS) != 0) return 77;
      if (sethostname(c.node, std::strlen(c.node)) != 0) return 77;
      std::fputs(termid_in_this_process().c_str(), stdout);
      return 0;
    });
    if (r.exit_code == 77) GTEST_SKIP() << "no UTS namespace";
    EXPECT_EQ(r.out, c.id) << c.node;
  }
}

// One lookup in a child: the field it gave and the diagnostic file.
struct Lookup {
  std::string field;
  std::string diag;
};

// Gives the child a known environment: each of the four variables the lookup may depend on is
// either in `set` or removed, so nothing inherited from the caller's shell can change the result.
Lookup look_up(const TempDir& dir, const std::map<std::string, std::string>& set,
               const std::vector<std::string>& unset, int debug = 0) {
  ChildEnv env;
  env.set = set;
  env.set["SQLADIAG"] = dir.file("diag");
  env.unset = unset;
  for (const char* name : {"DBCHARSET", "DBTERM", "TERM", "DBROOT"})
    if (!set.count(name)) env.unset.push_back(name);
  // Several lookups share one directory, so the old file goes first and the text returned belongs
  // to this lookup alone.
  unlink(dir.file("diag").c_str());
  auto r = run_in_child(
      [debug]() -> int {
        sql22_set_debug_level(debug);
        char name[18];
        sqlcharsetname(name);
        // The name has no terminating null, so all 18 bytes are written by count, blanks included.
        std::fwrite(name, 1, sizeof name, stdout);
        return 0;
      },
      env);
  // A lookup that wrote no message may leave no file at all, which counts as empty text.
  std::string diag = lorva_test::file_exists(dir.file("diag")) ? read_file(dir.file("diag")) : "";
  return {r.out, diag};
}

// The diagnostic lines without their prefix.
std::string texts(const std::string& diag) {
  std::string result;
  size_t start = 0;
  while (start < diag.size()) {
    size_t end = diag.find('\n', start);
    std::string line = diag.substr(start, end - start + 1);
    // "MM.DD hh:mm:ss ppppp nnnnnn " is 28 characters.
    result += line.substr(std::min<size_t>(28, line.size()));
    start = end + 1;
  }
  return result;
}

TEST(CharacterSet, FromDbcharset) {
  TempDir dir;
  // The value has 25 letters and the field 18 places, so the name ends at "R".
  EXPECT_EQ(look_up(dir, {{"DBCHARSET", "ABCDEFGHIJKLMNOPQRSTUVWXY"}}, {}).field,
            "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(look_up(dir, {{"DBCHARSET", ""}, {"DBROOT", dir.path()}, {"TERM", "vt100"}}, {}).field,
            std::string(18, ' '));
  EXPECT_EQ(look_up(dir, {{"DBCHARSET", "ISO"}}, {}).field, pad18("ISO"));
}

TEST(CharacterSet, MissingSettingsLeaveTheFieldBlank) {
  TempDir dir;
  const std::string blank(18, ' ');
  Lookup no_root = look_up(dir, {{"TERM", "vt100"}}, {});
  EXPECT_EQ(no_root.field, blank);
  EXPECT_NE(no_root.diag.find(" -11116 sqlcharsetname: warning: DBROOT not set\n"),
            std::string::npos)
      << no_root.diag;

  Lookup no_term = look_up(dir, {{"DBROOT", dir.path()}}, {});
  EXPECT_EQ(no_term.field, blank);
  // DBTERM is unset here too, but its own warning appears only at debug level 1, so the one about
  // TERM is the only line.
  EXPECT_EQ(texts(no_term.diag), "sqlcharsetname: warning: TERM not set\n");
  EXPECT_NE(no_term.diag.find(" -11117 "), std::string::npos);

  // No file: a debug-level message only.
  Lookup no_file = look_up(dir, {{"DBROOT", dir.path()}, {"DBTERM", "vt100"}}, {});
  EXPECT_EQ(no_file.field, blank);
  EXPECT_EQ(no_file.diag, "");
  Lookup no_file_debug = look_up(dir, {{"DBROOT", dir.path()}, {"DBTERM", "vt100"}}, {}, 1);
  EXPECT_EQ(texts(no_file_debug.diag), "sqlcharsetname: fopen error, No such file or directory\n");
  EXPECT_NE(no_file_debug.diag.find(" -11316 "), std::string::npos);
}

TEST(CharacterSet, DbtermBeforeTermAndTheDebugMessage) {
  TempDir dir;
  dir.write("terminfo/term/charsetnames", "vt100 ISO8859_1\nxterm UTF8\n");
  // The two variables name different terminals so that the result tells which was used: "xterm"
  // leads to UTF8 and "vt100" would lead to ISO8859_1.
  std::map<std::string, std::string> both = {
      {"DBROOT", dir.path()}, {"DBTERM", "xterm"}, {"TERM", "vt100"}};
  EXPECT_EQ(look_up(dir, both, {}).field, pad18("UTF8"));

  std::map<std::string, std::string> term_only = {{"DBROOT", dir.path()}, {"TERM", "vt100"}};
  Lookup quiet = look_up(dir, term_only, {});
  EXPECT_EQ(quiet.field, pad18("ISO8859_1"));
  EXPECT_EQ(quiet.diag, "");
  Lookup debug = look_up(dir, term_only, {}, 1);
  EXPECT_EQ(debug.field, pad18("ISO8859_1"));
  EXPECT_EQ(texts(debug.diag), "sqlcharsetname: warning: DBTERM not set\n");
  EXPECT_NE(debug.diag.find(" -11018 "), std::string::npos);
}

TEST(CharacterSet, FileLinesAsATable) {
  // The terminal name must match a whole word, case included, and the first line that also has a
  // character set wins. A matching line without one is reported and the search goes on. In the
  // long-line case "x" and 254 blanks fill the first 255 characters, so "vt100 TAIL" is read as
  // the start of the next line.
  struct Case {
    std::string file;
    std::string term;
    std::string field;
    std::string messages;
  } cases[] = {
      {"vt100\nvt100 ISO8859_1\n", "vt100", pad18("ISO8859_1"),
       "sqlcharsetname: <term type> is 'vt100'\n       warning: <charsetname> is missing\n"},
      {"vt1000 WRONG\nVT100 WRONG\nvt100 RIGHT\n", "vt100", pad18("RIGHT"), ""},
      {"vt1000 WRONG\nVT100 WRONG\n", "vt100", std::string(18, ' '), ""},
      {"  \t vt100 \t ASCII  trailing words\n", "vt100", pad18("ASCII"), ""},
      {"vt100 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", "vt100", "ABCDEFGHIJKLMNOPQR",
       "sqlcharsetname: <term type> is 'vt100'\n       warning: truncating <charsetname>\n"},
      {"vt100 FIRST\nvt100 SECOND\n", "vt100", pad18("FIRST"), ""},
      {"vt100 LAST", "vt100", pad18("LAST"), ""},  // no line end at the end of the file
      // A line longer than 255 characters reads as several lines: its tail
      // begins a line of its own.
      {"x" + std::string(254, ' ') + "vt100 TAIL\n", "vt100", pad18("TAIL"), ""},
      {"", "vt100", std::string(18, ' '), ""},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("terminfo/term/charsetnames", c.file);
    Lookup got = look_up(dir, {{"DBROOT", dir.path()}, {"DBTERM", c.term}}, {});
    EXPECT_EQ(got.field, c.field) << c.file;
    EXPECT_EQ(texts(got.diag), c.messages) << c.file;
  }
}

TEST(CharacterSet, MessagesCarryTheirNumbers) {
  TempDir dir;
  // Both messages come from one lookup: the first line lacks its name and is passed over, and the
  // second has 26 letters and is cut to 18.
  dir.write("terminfo/term/charsetnames", "vt100\nvt100 ABCDEFGHIJKLMNOPQRSTUVWXYZ\n");
  Lookup got = look_up(dir, {{"DBROOT", dir.path()}, {"DBTERM", "vt100"}}, {});
  std::vector<std::string> numbers;
  size_t start = 0;
  while (start < got.diag.size()) {
    // The number follows the date, time and process fields: 5 + 1 + 8 + 1 + 5 + 1 = 21 characters.
    // Each message has two lines and each line repeats the number, hence four entries.
    numbers.push_back(got.diag.substr(start + 21, 6));
    start = got.diag.find('\n', start) + 1;
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"-11317", "-11317", "-11318", "-11318"}));
}

TEST(CharacterSet, LongDbrootStillFindsTheFile) {
  TempDir dir;
  // The two directory names and the slash between them make 121 characters, and the file's fixed
  // part adds 27, so the path has 148 characters even before the temporary directory is counted.
  const std::string deep = std::string(60, 'd') + "/" + std::string(60, 'e');
  dir.write(deep + "/terminfo/term/charsetnames", "vt220 LATIN1\n");
  EXPECT_EQ(look_up(dir, {{"DBROOT", dir.file(deep)}, {"DBTERM", "vt220"}}, {}).field,
            pad18("LATIN1"));
}

}  // namespace
