// Tests of the API trace: golden files of the entry kinds, levels, pending
// exits and times, the switch by APITRACE and APITRLVL, the masked form of
// values, and apdhex.
//
// The trace state belongs to the process, so every case that switches the
// trace on runs in a child process with its own environment and a fixed
// clock, and the parent compares the file it left behind.
#include "client/odbc/api_trace.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_retcode.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::TempDir;

// The clock of the child: the tests set the time before each ENTER and EXIT.
int64_t fake_now = 0;
// The trace reads this as microseconds: an ENTER at 1000 and an EXIT at 3500 give 2.5 ms. The
// cases assign fake_now inside the child, so the time stands still between assignments.
int64_t fake_clock() { return fake_now; }

// Value lines at levels 0 and 1 start with seven blanks (the indentation of
// one blank and six more), at level 2 with eight.
const std::string v1 = "       ";
const std::string v2 = "        ";

struct TraceRun {
  ChildResult child;  // exit code: api_trace_status at the end
  std::string text;   // the trace file ("" when there is none)
  // Tells a trace file that is empty from one that was never created; text is "" for both.
  bool exists = false;
};

// Runs `body` in a child with APITRACE naming trace.txt in `dir` (unless
// `env` says otherwise) and the fake clock, after arming the trace.
TraceRun run_traced(const TempDir& dir, const std::function<void()>& body, ChildEnv env = {}) {
  // Only this path is read back, so a case that points APITRACE elsewhere has to read its own
  // file.
  const std::string path = dir.file("trace.txt");
  // The default is filled in only when the case has neither set nor unset the variable. An
  // APITRACE set to the empty string counts as set and is passed on as it is.
  if (env.set.count("APITRACE") == 0 &&
      std::find(env.unset.begin(), env.unset.end(), "APITRACE") == env.unset.end())
    env.set["APITRACE"] = path;
  // Removes a level inherited from the shell that runs the tests, which would change the head line
  // and might drop entries.
  if (env.set.count("APITRLVL") == 0) env.unset.push_back("APITRLVL");
  TraceRun run;
  run.child = lorva_test::run_in_child(
      [&] {
        // The clock is in place before apdarm, so no entry of the case can carry real time.
        apd_set_clock(fake_clock);
        fake_now = 0;
        apdarm();
        body();
        // The exit code carries the trace's status, not success or failure; cases compare it with
        // apd_status_on or apd_status_off.
        return static_cast<int>(api_trace_status);
      },
      env);
  run.exists = lorva_test::file_exists(path);
  if (run.exists) run.text = lorva_test::read_file(path);
  return run;
}

// The two lines that open every newly set up trace file. 9999 is the level shown when APITRLVL is
// not set.
std::string head_lines(uint16_t level_setting = 9999) {
  return v1 + " TRACE-LEVEL : " + std::to_string(level_setting) + "\n" + v1 +
         " ** NULL **: is NULL\n";
}

// Returns the names in sorted order because readdir promises none, and an empty list when the
// directory cannot be opened. It also serves to count open descriptors through /proc/self/fd.
std::vector<std::string> dir_entries(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A text of n characters whose every position can be told from its
// neighbours: the letters a to z, over and over.
std::string letters(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// ---- Golden files ---------------------------------------------------------------

TEST(ApiTraceGolden, NewFileBeginsWithLevelLineNullLineAndEnter) {
  TempDir dir;
  TraceRun run = run_traced(dir, [] {
    // A fixed, made-up address keeps the expected text the same in every run. It is only printed,
    // never followed.
    HENV* phenv = reinterpret_cast<HENV*>(uintptr_t{0x7ffd12345678});
    fake_now = 1000;
    apd_enter(PA10_FN_SQLALLOCENV);
    apd_value<apdk_address>("phenv", phenv);
    fake_now = 3500;
    apd_exit(PA10_FN_SQLALLOCENV);
    apd_retcode(SQL_SUCCESS);
    HENV henv = 101;
    // apd_value_at prints what the pointer leads to, giving 101, whereas apd_value above prints
    // the pointer itself.
    apd_value_at<apdk_handle>("*phenv", &henv);
  });
  EXPECT_EQ(run.child.exit_code, apd_status_on);
  EXPECT_EQ(run.text, head_lines() +
                          "  001>> ENTER: SQLAllocEnv\n" +
                          v1 + " phenv: 7ffd12345678\n" +
                          "  001<< EXIT : SQLAllocEnv (2.5 ms)\n" +
                          v1 + " retcode: 0 (SQL_SUCCESS)\n" +
                          v1 + " *phenv: 101\n");
}

// With the limit at 1 the inner call at level 2 is left out, and so are its value, its note and
// the api_retcode written after its EXIT. The time of the outer call still runs from 0 to 1234, so
// it shows 1.234 ms with the inner 0.3 ms included.
TEST(ApiTraceGolden, LevelOneLeavesOutDeeperEntriesButTheirTimeCounts) {
  TempDir dir;
  ChildEnv env;
  env.set["APITRLVL"] = "1";
  TraceRun run = run_traced(
      dir,
      [] {
        HSTMT hstmt = 101;
        apd_enter(PA10_FN_SQLEXECUTE);
        apd_value<apdk_handle>("hstmt", hstmt);
        fake_now = 100;
        apd_enter("pa10execute");
        apd_value<apdk_uword>("number_cols", uint16_t{3});
        apd_note("a note below the limit");
        fake_now = 400;
        apd_exit("pa10execute");
        // A value written after an EXIT still belongs to the level of the routine that has just
        // ended, so the limit drops this line as well.
        apd_value<apdk_api_retcode>("api_retcode", API_OK);
        fake_now = 1234;
        apd_exit(PA10_FN_SQLEXECUTE);
        apd_retcode(SQL_SUCCESS);
      },
      env);
  EXPECT_EQ(run.text, head_lines(1) +
                          "  001>> ENTER: SQLExecute\n" +
                          v1 + " hstmt: 101\n" +
                          "  001<< EXIT : SQLExecute (1.234 ms)\n" +
                          v1 + " retcode: 0 (SQL_SUCCESS)\n");
}

// Checks both sides of the limit: 1023 characters are written whole, while 1024 are cut to 341 at
// each end, which drops the 342 in the middle. The same limit holds for counted texts once their
// length is known.
TEST(ApiTraceGolden, TextsOf1024CharactersOrMoreAreCutToTheirEnds) {
  TempDir dir;
  const std::string t1023 = letters(1023), t1024 = letters(1024), t2000 = letters(2000);
  TraceRun run = run_traced(dir, [&] {
    apd_text("t1023", t1023.c_str());
    apd_text("t1024", t1024.c_str());
    apd_text("t2000", t2000.c_str());
    apd_counted("c1023", t1023.c_str(), 1023);
    apd_counted("c2000", t2000.c_str(), SQL_NTS);
    // The expected text shows that a count of 0 does not mean an empty text here: the whole string
    // up to its NUL is taken, as with SQL_NTS.
    apd_counted("c0", t2000.c_str(), 0);
    apd_counted("c5", t2000.c_str(), 5);
  });
  // Builds the expected form of a cut text: head, marker and tail each on a line of their own. The
  // trailing newline belongs to it, so the lines that use it add none.
  const auto cut = [](const std::string& t) {
    return t.substr(0, 341) + "\n........\n" + t.substr(t.size() - 341) + "\n";
  };
  EXPECT_EQ(run.text, head_lines() +
                          v1 + " t1023: " + t1023 + "\n" +
                          v1 + " t1024: " + cut(t1024) +
                          v1 + " t2000: " + cut(t2000) +
                          v1 + " c1023: " + t1023 + "\n" +
                          v1 + "c2000: " + cut(t2000) +  // this form starts without a blank
                          v1 + "c0: " + cut(t2000) +
                          v1 + " c5: abcde\n");
  // The cut keeps exactly the first and the last 341 characters.
  EXPECT_NE(run.text.find("\n........\nvwxyz"), std::string::npos);  // from 1659 = 63 * 26 + 21
}

TEST(ApiTraceGolden, NullLengthDumpCodesEngineBlockAndParseId) {
  TempDir dir;
  TraceRun run = run_traced(dir, [] {
    apd_enter(PA11_FN_SQLGETDATA);
    // The length SQL_NULL_DATA decides the output: "is NULL" is written although the pointer leads
    // to a real text.
    apd_counted("szTableName", "TABLE1", SQL_NULL_DATA);
    // 45 bytes make two full rows of 20 and a rest of 5. The last four, 0, newline, 0x7f and 0xff,
    // cannot be printed and appear as dots in the character row, while their hex values stay
    // readable above.
    const unsigned char bytes[45] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I',  'J',  'K', 'L',
                                     'M', 'N', 'O', 'P', 'Q', 'R', 'S', 'T', 'a',  'b',  'c', 'd',
                                     'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',  'n',  'o', 'p',
                                     'q', 'r', 's', 't', '1', 0,   '\n', 0x7f, 0xff};
    apd_dump("rgbValue", bytes, 45, 1);
    // This code is 8, a number the trace has no name for, so the expected line says unknown;
    // API_TRUNCATE after it is printed by name.
    apd_value<apdk_api_retcode>("api_retcode", API_RESTRICTED_CONVERSION);
    apd_value<apdk_api_retcode>("api_retcode", API_TRUNCATE);
    // One pointer is set and one is null, to show both forms in the same line: 0x1000 and (nil).
    const apd_esq_fields esq = {-4004, 7, reinterpret_cast<const void*>(uintptr_t{0x1000}),
                                nullptr};
    apd_esq("esqblk", &esq);
    // Twelve bytes become 24 upper-case digits without separators; 0x2a comes out as 2A and
    // leading zeros are kept.
    const unsigned char parsid[12] = {0, 0, 0, 1, 0x2a, 0xff, 0x10, 0x20, 0, 0, 0x0b, 0x01};
    apd_entry(apdk_parsid, "parsid", parsid);
    fake_now = 50;
    apd_exit(PA11_FN_SQLGETDATA);
    apd_retcode(SQL_NO_DATA_FOUND);
    // A return code without a name is still written with its number, so the trace loses nothing.
    apd_retcode(42);
  });
  EXPECT_EQ(
      run.text,
      head_lines() + "  001>> ENTER: SQLGetData\n" +
          v1 + " szTableName: is NULL\n" +
          v1 + " buffer from 1 to 45\n" +
          v1 + "  1  2  3  4  5  6  7  8  9 10 11 12 13 14 15 16 17 18 19 20\n" +
          v1 + " 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54\n" +
          v1 + "  A  B  C  D  E  F  G  H  I  J  K  L  M  N  O  P  Q  R  S  T\n" +
          v1 + " 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40\n" +
          v1 + " 61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 71 72 73 74\n" +
          v1 + "  a  b  c  d  e  f  g  h  i  j  k  l  m  n  o  p  q  r  s  t\n" +
          v1 + " 41 42 43 44 45\n" +
          v1 + " 31 00 0a 7f ff\n" +
          v1 + "  1  .  .  .  .\n" +
          v1 + " api_retcode: 8 (** unknown! **)\n" +
          v1 + " api_retcode: 2 (API_TRUNCATE)\n" +
          v1 + " esqblk (esq_sql_code: -4004 number_rows_modified: 7)\n" +
          v1 + " esqblk (sqlda_ptrs (i/o): 0x1000 (nil))\n" +
          v1 + " parsid: 000000012AFF102000000B01\n" +
          "  001<< EXIT : SQLGetData (0.05 ms)\n" +
          v1 + " retcode: 100 (SQL_NO_DATA_FOUND)\n" +
          v1 + " retcode: 42 (** unknown! **)\n");
}

// An EXIT lowers the level only when the next ENTER or EXIT comes. That is why the api_retcode
// after the EXIT of pa01anstm is still indented for level 2, why apeprep then enters at 002 and
// not 003, and why SQLPrepare leaves at 001.
TEST(ApiTraceGolden, SiblingCallsShareALevelAndTheCallerExitsAtItsOwn) {
  TempDir dir;
  TraceRun run = run_traced(dir, [] {
    apd_enter(PA10_FN_SQLPREPARE);
    fake_now = 100;
    apd_enter("pa01anstm");
    fake_now = 300;
    apd_exit("pa01anstm");
    apd_value<apdk_api_retcode>("api_retcode", API_OK);
    fake_now = 400;
    apd_enter("apeprep");
    apd_value<apdk_sword>("stmt_len", int16_t{12});
    fake_now = 700;
    apd_exit("apeprep");
    fake_now = 1000;
    apd_exit(PA10_FN_SQLPREPARE);
    apd_retcode(SQL_SUCCESS);
    // The next call starts at level 1 again.
    apd_enter(PA10_FN_SQLEXECUTE);
    apd_exit(PA10_FN_SQLEXECUTE);
  });
  EXPECT_EQ(run.text, head_lines() +
                          "  001>> ENTER: SQLPrepare\n" +
                          "   002>> ENTER: pa01anstm\n" +
                          "   002<< EXIT : pa01anstm (0.2 ms)\n" +
                          v2 + " api_retcode: 1 (API_OK)\n" +
                          "   002>> ENTER: apeprep\n" +
                          v2 + " stmt_len: 12\n" +
                          "   002<< EXIT : apeprep (0.3 ms)\n" +
                          "  001<< EXIT : SQLPrepare (1 ms)\n" +
                          v1 + " retcode: 0 (SQL_SUCCESS)\n" +
                          "  001>> ENTER: SQLExecute\n" +
                          "  001<< EXIT : SQLExecute (0 ms)\n");
}

// Values sit at the ends of their ranges where a wrong width or sign would show: 4294967295 read
// as signed would print -1, and 65535 read as a signed 16-bit number would do the same.
TEST(ApiTraceGolden, EveryValueKindAtItsWidth) {
  TempDir dir;
  TraceRun run = run_traced(dir, [] {
    apd_value<apdk_byte>("byte", uint8_t{0xab});
    apd_value<apdk_char>("char", 'x');
    apd_value<apdk_ulong>("ulong", uint32_t{4294967295u});
    apd_value<apdk_sdword>("sdword", int32_t{INT32_MIN});
    apd_value<apdk_udword>("udword", uint32_t{4000000000u});
    apd_value<apdk_ushort>("ushort", uint16_t{65535});
    apd_value<apdk_sword>("sword", int16_t{-32768});
    apd_value<apdk_uword>("uword", uint16_t{7});
    apd_value<apdk_double>("double", 0.1);
    apd_value<apdk_long_double>("long double", 1.5L);
    apd_value<apdk_float>("float", 0.25f);
    apd_value<apdk_address>("address", reinterpret_cast<void*>(uintptr_t{0xfedcba9876543210}));
    apd_value<apdk_handle>("handle", HSTMT{1100});
    // An SQLSTATE has a fixed width of five characters: the longer text is cut to 01004, and "07"
    // below is filled up with three blanks.
    apd_entry(apdk_sqlstate, "szSqlState", "01004xyz");
    apd_entry(apdk_sqlstate, "short", "07");
    apd_value<apdk_retcode>("rc", RETCODE{SQL_NEED_DATA});
    apd_value<apdk_retcode>("rc", RETCODE{SQL_INVALID_HANDLE});
    // Runs past both ends of the gaps in the table of names: 8, 10 and 11 have none and are
    // written as unknown, while 9 between them has one.
    for (api_retcode r = 0; r <= 11; ++r) apd_value<apdk_api_retcode>("r", r);
    apd_value<apdk_info_type>("fInfoType", int16_t{SQL_KEYWORDS});
    apd_value<apdk_info_type>("fInfoType", int16_t{SQL_ODBC_SQL_OPT_IEF});
    apd_value<apdk_info_type>("fInfoType", int16_t{SQL_ACTIVE_CONNECTIONS});
    // Kinds without a line write nothing, unless their value is missing.
    const int32_t any = 5;
    // The value passed is not null, so silence here comes from the kind alone. The list includes a
    // negative number and one far above the kinds in use.
    for (int16_t kind : {0, 14, 29, 38, 39, 41, 49, 53, 99, -1}) apd_entry(kind, "silent", &any);
    apd_entry(apdk_handle, "hdbc", nullptr);
    // A null value is reported before the kind is looked at: the line appears for a handle and for
    // 45 alike.
    apd_entry(45, "missing", nullptr);
    // A missing name is replaced by the text ** NULL **, and the value is still written. The ENTER
    // and the note below do the same with their missing texts.
    apd_entry(apdk_sdword, nullptr, &any);
    apd_enter(nullptr);
    apd_note(nullptr);
  });
  EXPECT_EQ(run.text, head_lines() +
                          v1 + " byte: ab\n" +
                          v1 + " char: x\n" +
                          v1 + " ulong: 4294967295\n" +
                          v1 + " sdword: -2147483648\n" +
                          v1 + " udword: 4000000000\n" +
                          v1 + " ushort: 65535\n" +
                          v1 + " sword: -32768\n" +
                          v1 + " uword: 7\n" +
                          v1 + " double: 0.1\n" +
                          v1 + " long double: 1.5\n" +
                          v1 + " float: 0.25\n" +
                          v1 + " address: fedcba9876543210\n" +
                          v1 + " handle: 1100\n" +
                          v1 + " szSqlState: 01004\n" +
                          v1 + " short: 07   \n" +
                          v1 + " rc: 99 (SQL_NEED_DATA)\n" +
                          v1 + " rc: -2 (SQL_INVALID_HANDLE)\n" +
                          v1 + " r: 0 (API_NOT_OK)\n" +
                          v1 + " r: 1 (API_OK)\n" +
                          v1 + " r: 2 (API_TRUNCATE)\n" +
                          v1 + " r: 3 (API_NO_DATA_FOUND)\n" +
                          v1 + " r: 4 (API_NEED_DATA)\n" +
                          v1 + " r: 5 (API_DATA_LOSS)\n" +
                          v1 + " r: 6 (API_NOT_NUMBER)\n" +
                          v1 + " r: 7 (API_NOT_DATE)\n" +
                          v1 + " r: 8 (** unknown! **)\n" +
                          v1 + " r: 9 (API_FEW_BOUNDS)\n" +
                          v1 + " r: 10 (** unknown! **)\n" +
                          v1 + " r: 11 (** unknown! **)\n" +
                          v1 + " fInfoType: 89 (** unknown! **)\n" +
                          v1 + " fInfoType: 73 (SQL_ODBC_SQL_OPT_IEF)\n" +
                          v1 + " fInfoType: 0 (SQL_ACTIVE_CONNECTIONS)\n" +
                          v1 + " hdbc: is NULL\n" +
                          v1 + " missing: is NULL\n" +
                          v1 + " ** NULL **: 5\n" +
                          "  001>> ENTER: ** NULL **\n" +
                          v1 + " ** NULL **\n");
}

// apdstrc brings its own ENTER and EXIT, so a single call yields a complete group of lines.
TEST(ApiTraceGolden, ApdstrcWritesItsGroupAndApdhexItsFailure) {
  TempDir dir;
  TraceRun run = run_traced(dir, [] {
    apdstrc(3, "CONNECT ? IDENTIFIED BY ?");
    char dest[4];
    // Three bytes need six digits and the destination holds four, so apdhex reports the failure in
    // the trace. The line stands at level 1, because the EXIT of apdstrc before it is still
    // pending.
    apdhex("\x01\x02\x03", 3, dest, sizeof dest);
  });
  EXPECT_EQ(run.text, head_lines() +
                          "  001>> ENTER: apdstrc\n" +
                          v1 + " tracelevel: 3\n" +
                          v1 + " tracelevel: CONNECT ? IDENTIFIED BY ?\n" +
                          "  001<< EXIT : apdstrc (0 ms)\n" +
                          v1 + " apdhex err=: 1\n");
}

// ---- The switch ---------------------------------------------------------------

// Writes entries of every sort; with the trace off none may do anything.
void every_sort_of_entry() {
  // Covers the plain, counted, masked and dump forms as well as direct calls of apdtrac and
  // apdmask, so that each way into the trace has to respect the switch by itself.
  apd_enter(PA10_FN_SQLCONNECT);
  apd_value<apdk_handle>("hdbc", HDBC{101});
  apd_counted("szDSN", "lorva", SQL_NTS);
  apd_masked_counted("value", "secret", 6);
  apd_dump("bytes", "abc", 3, 1);
  apdstrc(1, "text");
  apdtrac(apdk_text, "direct", "text", 0, 0);
  apdmask(apdk_text, "direct", "text", 0);
  apd_exit(PA10_FN_SQLCONNECT);
  apd_retcode(SQL_ERROR);
}

// Each way of having no usable file must end in the off status, with no file created and nothing
// said on either output stream.
TEST(ApiTraceSwitch, UnsetEmptyMissingDirectoryOrLinkSwitchTheTraceOff) {
  struct Case {
    const char* what;
    bool unset;
    std::string apitrace;  // below the temporary directory unless empty
  };
  const Case cases[] = {
      {"unset", true, ""},
      {"empty", false, ""},
      {"missing directory", false, "no/such/dir/trace.txt"},
      {"symbolic link", false, "link"},
  };
  // Every case gets a directory of its own, so a file left by one cannot hide the outcome of
  // another.
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("target", "kept\n");
    // The link leads to a file that exists and could be written. If the trace followed it, the
    // text "kept" would be emptied, which the check further down would show.
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("link").c_str()), 0);
    ChildEnv env;
    if (c.unset) {
      env.unset.push_back("APITRACE");
    } else {
      // The empty setting must stay empty. Put through dir.file it would name something in the
      // temporary directory, and the case would test something else.
      env.set["APITRACE"] = c.apitrace.empty() ? "" : dir.file(c.apitrace);
    }
    TraceRun run = run_traced(dir, every_sort_of_entry, env);
    // The child must have ended by itself; a crash in one of the entries would make the exit code
    // meaningless.
    EXPECT_TRUE(run.child.exited) << c.what;
    EXPECT_EQ(run.child.exit_code, apd_status_off) << c.what;
    // Exactly the two names prepared above may remain, so a trace file under any name is noticed.
    EXPECT_EQ(dir_entries(dir.path()), (std::vector<std::string>{"link", "target"})) << c.what;
    EXPECT_EQ(lorva_test::read_file(dir.file("target")), "kept\n") << c.what;
    EXPECT_EQ(run.child.out, "") << c.what;
    EXPECT_EQ(run.child.err, "") << c.what;
  }
}

// Runs in the test process itself and therefore depends on no other case arming the trace outside
// a child. The status is checked first, so a breach of that rule shows up as such.
TEST(ApiTraceSwitch, NotArmedTheEntriesDoNothing) {
  // This process never armed the trace.
  ASSERT_EQ(api_trace_status, apd_status_not_set);
  every_sort_of_entry();
  EXPECT_EQ(api_trace_status, apd_status_not_set);
}

TEST(ApiTraceSwitch, TheFileIsEmptiedAndNotWorldWritable) {
  TempDir dir;
  // Old content longer than the new trace: if the file were opened without being emptied, a rest
  // of x characters would follow the head lines.
  dir.write("trace.txt", std::string(5000, 'x'));
  const std::string fresh = dir.file("fresh.txt");
  TraceRun run = run_traced(dir, [&] {
    // With the mask at 0 the system removes no permission bits, so the mode 0644 found below can
    // only come from the request that created the file.
    umask(0);
    setenv("APITRACE", fresh.c_str(), 1);
    // apdarm reads the environment anew each time, so the trace moves to fresh.txt here and
    // trace.txt keeps just its two head lines.
    apdarm();
    apd_note("only this");
  });
  EXPECT_EQ(run.text, head_lines());
  EXPECT_EQ(lorva_test::read_file(fresh), head_lines() + v1 + " only this\n");
  struct stat st = {};
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(ApiTraceSwitch, ASetUpAgainClosesTheEarlierFile) {
  TempDir dir;
  const std::string a = dir.file("a.txt"), b = dir.file("b.txt");
  TraceRun run = run_traced(dir, [&] {
    // Reading /proc/self/fd opens a descriptor that is counted as well. It is there in each count,
    // so the comparisons are not affected.
    const auto open_files = [] { return dir_entries("/proc/self/fd").size(); };
    setenv("APITRACE", a.c_str(), 1);
    apdarm();
    apd_note("first a");
    const size_t with_file = open_files();
    // Odd turns open a and even turns open b, so turn 19 ends on a. Twenty descriptors left open
    // would stand out clearly in the count.
    for (int i = 0; i < 20; ++i) {
      setenv("APITRACE", (i % 2 ? a : b).c_str(), 1);
      apdarm();
    }
    apd_note("last a");
    const size_t after_set_ups = open_files();
    setenv("APITRACE", b.c_str(), 1);
    apdarm();
    apd_note("b");
    // A set-up that finds no file also closes the earlier one.
    setenv("APITRACE", "", 1);
    apdarm();
    // With the trace off one descriptor fewer is open than with a file; adding 1 lets the parent
    // compare all three numbers directly.
    std::printf("%zu %zu %zu\n", with_file, after_set_ups, open_files() + 1);
  });
  EXPECT_EQ(run.child.exit_code, apd_status_off);
  // The note "first a" is gone because each later set-up on the same name emptied the file again.
  EXPECT_EQ(lorva_test::read_file(a), head_lines() + v1 + " last a\n");
  EXPECT_EQ(lorva_test::read_file(b), head_lines() + v1 + " b\n");
  unsigned long with_file = 0, after_set_ups = 0, off_plus_one = 0;
  // Only numbers can be taken out of the child, through its standard output; the parent makes sure
  // that all three arrived before it compares them.
  ASSERT_EQ(std::sscanf(run.child.out.c_str(), "%lu %lu %lu", &with_file, &after_set_ups,
                        &off_plus_one),
            3);
  EXPECT_EQ(after_set_ups, with_file);
  EXPECT_EQ(off_plus_one, with_file);
}

// Nests 12000 calls and unwinds them all. The level has to be counted through the whole depth even
// where nothing is written, or the final call would not enter at 001 again.
TEST(ApiTraceSwitch, DepthBeyondTheStartTimesStaysInside) {
  TempDir dir;
  ChildEnv env;
  env.set["APITRLVL"] = "2";
  TraceRun run = run_traced(
      dir,
      [] {
        for (int i = 0; i < 12000; ++i) {
          fake_now = i;
          apd_enter("deep");
        }
        // All exits happen at time 11999. Level 2 was entered at 1 and level 1 at 0, which gives
        // 11.998 ms and 11.999 ms.
        for (int i = 0; i < 12000; ++i) apd_exit("deep");
        fake_now = 20000;
        apd_enter("last");
        fake_now = 21000;
        apd_exit("last");
      },
      env);
  const std::string tail = "  001>> ENTER: last\n  001<< EXIT : last (1 ms)\n";
  // Makes sure the subtraction below cannot wrap round when the trace is shorter than the expected
  // tail.
  ASSERT_GE(run.text.size(), tail.size());
  EXPECT_EQ(run.text.substr(run.text.size() - tail.size()), tail);
  // Levels 1 and 2 only: the first two ENTERs and the last two EXITs of "deep".
  EXPECT_EQ(run.text, head_lines(2) +
                          "  001>> ENTER: deep\n" +
                          "   002>> ENTER: deep\n" +
                          "   002<< EXIT : deep (11.998 ms)\n" +
                          "  001<< EXIT : deep (11.999 ms)\n" + tail);
}

TEST(ApiTraceSwitch, ApitrlvlIsReadAsADecimalNumber) {
  struct Case {
    // The level is kept in 16 bits, so 70000 becomes 70000 - 65536 = 4464. Leading zeros do not
    // turn the number octal, and a setting without digits counts as 0.
    const char* setting;
    int16_t level;
  } cases[] = {{"0", 0}, {"12", 12}, {"007", 7}, {"70000", 4464}, {"x", 0}, {"", 0}};
  for (const Case& c : cases) {
    TempDir dir;
    ChildEnv env;
    env.set["APITRLVL"] = c.setting;
    TraceRun run = run_traced(dir, [] {}, env);
    // The body writes nothing, yet the two head lines are there even at level 0: the limit applies
    // to entries, not to the head.
    EXPECT_EQ(run.text, head_lines(static_cast<uint16_t>(c.level))) << c.setting;
  }
}

// ---- The masked form --------------------------------------------------------------

TEST(ApiTraceMasked, ASecretWrittenThroughEveryValueKindDoesNotReachTheFile) {
  TempDir dir;
  // Has eleven characters, the length each text line below reports. Its digits recur in the
  // numeric values, so that one search list covers them all.
  const std::string secret = "Geheim-7731";
  TraceRun run = run_traced(dir, [&] {
    apd_enter(PA10_FN_SQLEXECUTE);
    apdmask(apdk_text, "text", secret.c_str(), 0);
    apd_masked_counted("counted", secret.c_str(), static_cast<int32_t>(secret.size()));
    apd_masked_counted("nts", secret.c_str(), SQL_NTS);
    // Even in the masked form a missing value is reported as such; only the content is hidden, not
    // the fact that there is none.
    apd_masked_counted("null", secret.c_str(), SQL_NULL_DATA);
    apd_masked_dump("dump", secret.data(), 40);
    // Fixed-width kinds report their own width and not that of the text behind the pointer: 5 for
    // a state and 12 for a parse id. The numeric kinds after them report the size of their type.
    apdmask(apdk_sqlstate, "state", secret.c_str(), 0);
    apdmask(apdk_parsid, "parsid", "Geheim-7731!", 0);
    apd_masked_value<apdk_byte>("byte", uint8_t{0x77});
    apd_masked_value<apdk_char>("char", '#');
    apd_masked_value<apdk_ulong>("ulong", uint32_t{77310});
    apd_masked_value<apdk_sdword>("sdword", int32_t{-77310});
    apd_masked_value<apdk_udword>("udword", uint32_t{77310});
    apd_masked_value<apdk_ushort>("ushort", uint16_t{7731});
    apd_masked_value<apdk_sword>("sword", int16_t{-7731});
    apd_masked_value<apdk_uword>("uword", uint16_t{7731});
    apd_masked_value<apdk_double>("double", 77.31);
    apd_masked_value<apdk_long_double>("long double", 77.31L);
    apd_masked_value<apdk_float>("float", 77.31f);
    apdmask(apdk_counted_text, "absent", nullptr, 5);
    // Kinds that carry no value are written as they are.
    const HSTMT hstmt = 101;
    // A handle is an identifier rather than user data, so even apdmask prints it in the clear, and
    // the trace can still be followed from call to call.
    apdmask(apdk_handle, "hstmt", &hstmt, 0);
    fake_now = 10;
    apd_exit(PA10_FN_SQLEXECUTE);
  });
  ASSERT_TRUE(run.exists);
  // "4765" is the start of the secret as hex digits, for G and e, and would betray a dump. "77"
  // catches the byte 0x77 and the floating-point values, and "#" the single character. Nothing
  // else in the expected trace contains any of these, so a hit is a leak.
  for (const char* leak : {"Geheim", "7731", "4765", "77", "#"})
    EXPECT_EQ(run.text.find(leak), std::string::npos) << leak;
  // The size of a long double depends on the platform, so that one length is computed and not
  // written out.
  EXPECT_EQ(run.text, head_lines() +
                          "  001>> ENTER: SQLExecute\n" +
                          v1 + " text: ? (length 11)\n" +
                          v1 + " counted: ? (length 11)\n" +
                          v1 + " nts: ? (length 11)\n" +
                          v1 + " null: is NULL\n" +
                          v1 + " dump: ? (length 40)\n" +
                          v1 + " state: ? (length 5)\n" +
                          v1 + " parsid: ? (length 12)\n" +
                          v1 + " byte: ? (length 1)\n" +
                          v1 + " char: ? (length 1)\n" +
                          v1 + " ulong: ? (length 4)\n" +
                          v1 + " sdword: ? (length 4)\n" +
                          v1 + " udword: ? (length 4)\n" +
                          v1 + " ushort: ? (length 2)\n" +
                          v1 + " sword: ? (length 2)\n" +
                          v1 + " uword: ? (length 2)\n" +
                          v1 + " double: ? (length 8)\n" +
                          v1 + " long double: ? (length " +
                          std::to_string(sizeof(long double)) + ")\n" +
                          v1 + " float: ? (length 4)\n" +
                          v1 + " absent: is NULL\n" +
                          v1 + " hstmt: 101\n" +
                          "  001<< EXIT : SQLExecute (0.01 ms)\n");
}

// ---- apdhex ------------------------------------------------------------------------

TEST(ApdHex, WritesUpperCaseHexAndANulBehindIt) {
  // The first byte is zero, so its leading digits must be written and it must not end the input.
  // The second has letters as digits, which fixes upper case.
  const unsigned char bytes[] = {0x00, 0xab, 0x7f};
  struct Case {
    int32_t dest_length;
    std::string written;  // the destination's first dest_length bytes afterwards
  } cases[] = {
      {7, std::string("00AB7F") + '\0'},
      {10, std::string("00AB7F") + '\0' + "000"},
      {6, "00AB7F"},  // no room for the NUL: none is written
      {5, "00AB0"},   // too short: what fits, then zeros, no NUL
      {0, ""},
  };
  for (const Case& c : cases) {
    char dest[16];
    // '#' is neither a hex digit nor a NUL, so any byte written beyond the stated length is
    // noticed by the loop below.
    std::memset(dest, '#', sizeof dest);
    apdhex(bytes, 3, dest, c.dest_length);
    // The length is given explicitly so that the comparison includes the NUL and what follows it.
    EXPECT_EQ(std::string(dest, static_cast<size_t>(c.dest_length)), c.written) << c.dest_length;
    for (size_t i = static_cast<size_t>(c.dest_length); i < sizeof dest; ++i)
      EXPECT_EQ(dest[i], '#') << c.dest_length << " at " << i;
  }
  char dest[1] = {'#'};
  // With no input the NUL is all there is to write, and a single byte has room for it.
  apdhex(bytes, 0, dest, 1);
  EXPECT_EQ(dest[0], '\0');
  apdhex(bytes, -4, dest, 1);  // a negative count is no bytes
  EXPECT_EQ(dest[0], '\0');
}

}  // namespace
