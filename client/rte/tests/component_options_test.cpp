// Options of the components that read the process's command line, through
// sqlarg3: the precompiler, the utilities, audit and the user-key tool, each
// with its letters, its record, bad and missing arguments and the words left
// after the options. HOME (for the user-key file) and SQLADIAG are set per
// case and restored.
#include "client/rte/component_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/rte/argument_lines.h"
#include "client/rte/process.h"
#include "client/rte/tests/user_key_test_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ScopedEnv;
using lorva_test::TempDir;
using xuser_test::pad;

// Stores "DEFAULT" (user DEFUSER) and K2 (user K2USER) in the user-key file
// below $HOME.
void write_keys() {
  char err[40];
  uint8_t ok = 0;
  // The file is opened, filled and closed in this order. An ASSERT that fails here returns from
  // this helper alone, so the calling case still goes on and reports its own mismatches too.
  sqlxuopenuser(err, &ok);
  ASSERT_EQ(ok, 1);
  for (const char* key : {"DEFAULT", "K2"}) {
    xuser_entry e;
    // Zeroing first gives a defined value to whatever is not set below. The character fields are
    // blank-padded to their width and carry no zero byte.
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.xu_key, pad(key, 18).data(), 18);
    std::memcpy(e.xu_servernode, pad("storedhost", 64).data(), 64);
    std::memcpy(e.xu_serverdb, pad("STOREDDB", 18).data(), 18);
    // The user differs by key, so a test can tell from xu_user which of the two entries was read.
    std::string user = std::string(key) == "K2" ? "K2USER" : "DEFUSER";
    std::memcpy(e.xu_user, pad(user, 18).data(), 18);
    std::memcpy(e.xu_sqlmode, "INTERNAL", 8);
    e.xu_cachelimit = e.xu_timeout = e.xu_isolation = 1;
    sqlputuser(&e, err, &ok);
    ASSERT_EQ(ok, 1);
  }
  sqlxucloseuser(err, &ok);
  ASSERT_EQ(ok, 1);
}

// Everything sqlarg3 hands back for one case. The record is one aligned byte buffer shared by all
// components; the accessors merely view it as one type or another, so a check must use the
// accessor that matches the kind of its case.
struct Result {
  xuser_entry xu;
  char password[18];
  alignas(8) unsigned char record[400];
  uint16_t set = 0;
  char err[40];
  uint8_t ok = 9;

  const precompiler_options_record& prec() const {
    return *reinterpret_cast<const precompiler_options_record*>(record);
  }
  const utility_options_record& util() const {
    return *reinterpret_cast<const utility_options_record*>(record);
  }
  const audit_options_record& audit() const {
    return *reinterpret_cast<const audit_options_record*>(record);
  }
  const userx_options_record& userx() const {
    return *reinterpret_cast<const userx_options_record*>(record);
  }
  std::string text() const { return std::string(err, 40); }
};

// Fields have no zero byte, so the width must be given; read as C strings they would run on into
// the next member.
std::string f(const char* field, size_t width) { return std::string(field, width); }

// One command line and what sqlarg3 must make of it. Kind 0 is the precompiler, 8 audit and 9 the
// user-key tool; the other kinds used here are utilities. check also runs when ok is 0, where it
// shows what had been stored before the scan stopped.
struct Case {
  const char* name;
  uint8_t kind;
  std::vector<const char*> words;  // behind the program name
  bool keys;                       // the user-key file holds DEFAULT and K2
  uint8_t ok;
  const char* error;  // expected text when ok is 0
  int set;            // expected option set, -1 = not checked
  std::function<void(const Result&)> check;
};

class ComponentOptions : public ::testing::Test {
 protected:
  // sql01_dbname is shared by the whole process and run() clears it, so its value is kept here and
  // put back after the test.
  void SetUp() override { saved_dbname_ = sql01_dbname; }
  void TearDown() override { sql01_dbname = saved_dbname_; }

  Result run(const Case& c) {
    TempDir home;
    // HOME must name the new directory before write_keys() runs, because the key file is placed
    // below it. A case without keys then finds no DEFAULT entry either.
    home_.set(home.path());
    diag_.set(home.file("diag"));
    sql01_dbname = nullptr;
    if (c.keys) write_keys();
    std::vector<const char*> argv{"component"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    argv.push_back(nullptr);
    // The closing null pointer is in the vector but not in the count. With the words -r and f the
    // count is 3: the program name and two words.
    sql12_set_process_args(static_cast<int>(argv.size()) - 1, argv.data());
    Result r;
    // The marks make untouched bytes visible: a default has to be written to be seen as blank or
    // 0, and what a component leaves alone stays #.
    std::memset(&r.xu, '#', sizeof r.xu);
    std::memset(r.password, '#', sizeof r.password);
    std::memset(r.record, '#', sizeof r.record);
    // This byte tells sqlarg3 which component's letters and record apply. It has to be set after
    // the fill, which would overwrite it.
    r.record[3] = c.kind;
    std::memset(r.err, '#', sizeof r.err);
    sqlarg3(&r.xu, r.password, r.record, &r.set, r.err, &r.ok);
    // argv ends with this function, so its registration is withdrawn before the return. The result
    // holds copies of the fields and stays valid.
    sql12_set_process_args(0, nullptr);
    return r;
  }

  void run_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Result r = run(c);
      EXPECT_EQ(r.ok, c.ok);
      if (c.ok == 0) {
        EXPECT_EQ(r.text(), pad(c.error, 40));
      } else {
        EXPECT_EQ(r.text(), std::string(40, '#'));  // unchanged on success
      }
      if (c.set >= 0) {
        // A mismatch prints the set in hexadecimal, because it is a set of bits.
        EXPECT_EQ(r.set, c.set) << std::hex << r.set;
      }
      if (c.check) c.check(r);
    }
  }

  ScopedEnv home_{"HOME"};
  ScopedEnv diag_{"SQLADIAG"};
  const char* saved_dbname_ = nullptr;
};

// The text names the component's options and not the cause: a user value such as a,,b ends in this
// text and not in the one check_idents gives. The audit rows expect it as well.
const char* kPrec = "-- illegal precompiler options";
const char* kUtil = "-- illegal option or missing parameter";

// Thirty characters, as a macro so that neighbouring literals join at compile time. With its blank
// each one takes 31 places of an arguments field, so four fill 124 of the 132.
#define W30 "abcdefghijklmnopqrstuvwxyz0123"

// ---- Precompiler -------------------------------------------------------------------

void expect_prec_defaults(const Result& r) {
  const precompiler_options_record& p = r.prec();
  EXPECT_EQ(f(p.pr_infile, 64), pad("", 64));
  EXPECT_EQ(f(p.pr_tracefile, 64), pad("", 64));
  EXPECT_EQ(p.pr_prog_len, 0);
  EXPECT_EQ(f(p.pr_prog, 18), pad("", 18));
  EXPECT_EQ(p.pr_module_len, 0);
  EXPECT_EQ(f(p.pr_module, 18), pad("", 18));
  EXPECT_EQ(p.pr_reserved_len, 0);
  EXPECT_EQ(f(p.pr_reserved_name, 18), pad("", 18));
  EXPECT_EQ(f(p.pr_monitor_parm, 18), pad("", 18));
  EXPECT_EQ(p.pr_left_margin, 0);
  EXPECT_EQ(p.pr_right_margin, 0);
  EXPECT_EQ(p.pr_tracekind, 0);
  // 0x2323 is two # bytes, the fill from run(). The index has a meaning only once an input file
  // has been found.
  EXPECT_EQ(p.pr_infile_index, 0x2323);  // not set without an input file
  EXPECT_EQ(p.pr_datetime, 1);
  EXPECT_EQ(p.pr_y, 0);
  EXPECT_EQ(p.pr_monitor, 0);
  EXPECT_EQ(p.pr_check, 2);
  EXPECT_EQ(p.pr_e, 1);
  EXPECT_EQ(p.pr_language, 0);
  EXPECT_EQ(p.pr_c, 1);
  EXPECT_EQ(p.pr_r, 1);
  const uint8_t flags[] = {p.pr_l, p.pr_cflag,   p.pr_o, p.pr_w_upper, p.pr_s, p.pr_w,
                           p.pr_i, p.pr_l_upper, p.pr_z, p.pr_v,       p.pr_h};
  // These flags start at 0 and are switched on by their letters. pr_c, pr_r, pr_e, pr_q and pr_p
  // work the other way round: they start at 1 and their letters clear them.
  for (uint8_t flag : flags) EXPECT_EQ(flag, 0);
  EXPECT_EQ(p.pr_q, 1);
  EXPECT_EQ(p.pr_p, 1);
  EXPECT_EQ(p.pr_delimiter, '\'');
  EXPECT_EQ(p.pr_decimal, '.');
  EXPECT_EQ(f(p.pr_args, 132), pad("", 132));
  EXPECT_EQ(r.record[0], '#');  // the caller's header stays
}

// The expected set is made of bits. 0x0400 stands for something the component itself took, an
// option or a word; 0x0002 for no connect option and no DEFAULT entry, so the two together give
// 0x0402. Connect options replace 0x0002 with their own bits: -u is 0x0008, -n is 0x0010 and -d is
// 0x0020, and a node written in front of the database sets the bit of -n too.
TEST_F(ComponentOptions, Precompiler) {
  // clang-format off
  run_table({
      {"no arguments", 0, {}, false, 1, nullptr, 0x0002, expect_prec_defaults},
      {"first word is the input file", 0, {"src/prog.in"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.prec().pr_infile, 64), pad("src/prog.in", 64));
         // The module name is the base name without its suffix, while the input file keeps its
         // path: src/prog.in gives prog.
         EXPECT_EQ(f(r.prec().pr_module, 18), pad("prog", 18));
         EXPECT_EQ(r.prec().pr_module_len, 4);
         // The index counts in the argument vector, where the program name is 0.
         EXPECT_EQ(r.prec().pr_infile_index, 1);
         EXPECT_EQ(f(r.prec().pr_args, 132), pad("", 132));
       }},
      {"-r: module name from the base name", 0,
       {"-X", "-r", "dir.v2/a.b.cpc"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.prec().pr_infile, 64), pad("dir.v2/a.b.cpc", 64));
         // The dot in the directory name plays no part and just the last suffix goes, so
         // dir.v2/a.b.cpc gives a.b with length 3.
         EXPECT_EQ(f(r.prec().pr_module, 18), pad("a.b", 18));
         EXPECT_EQ(r.prec().pr_module_len, 3);
         // The file is the word behind -r: the program name is 0, -X is 1, -r is 2 and the file is
         // 3.
         EXPECT_EQ(r.prec().pr_infile_index, 3);
         EXPECT_EQ(r.prec().pr_tracekind, 3);
       }},
      {"-r joined, long module name cut", 0,
       {"-rabcdefghijklmnopqrstuvwxyz"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.prec().pr_module, 18), "abcdefghijklmnopqr");
         EXPECT_EQ(r.prec().pr_module_len, 18);
         // Letter and file share one word here, so the index is that of the option word itself.
         EXPECT_EQ(r.prec().pr_infile_index, 1);
       }},
      {"-r named: words left over are arguments", 0,
       {"-r", "p.cpc", "one", "two"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(f(r.prec().pr_args, 132), pad("one two ", 132)); }},
      {"input file then arguments", 0, {"in.cpc", "-T", "a1", "a2"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Without -r the first plain word names the input file, even with options behind it, and
         // the words after that become arguments.
         EXPECT_EQ(f(r.prec().pr_infile, 64), pad("in.cpc", 64));
         EXPECT_EQ(r.prec().pr_tracekind, 2);
         EXPECT_EQ(f(r.prec().pr_args, 132), pad("a1 a2 ", 132));
       }},
      {"words behind -- ", 0, {"-O", "--", "-x", "y"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.prec().pr_tracekind, 4);
         // Behind -- a leading dash has no meaning, so -x is taken as the input file and does not
         // fail as an unknown letter.
         EXPECT_EQ(f(r.prec().pr_infile, 64), pad("-x", 64));
         EXPECT_EQ(f(r.prec().pr_args, 132), pad("y ", 132));
       }},
      {"arguments field full", 0, {"in", W30, W30, W30, W30, W30, "b"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // The first word, in, is the input file. Four long words with their blanks take 124
         // places; the fifth needs 31 more and does not fit. The b behind it is dropped too,
         // although 8 places are free, so the field never shows words with a gap between them.
         std::string four = std::string(W30 " ") + W30 " " W30 " " W30 " ";
         EXPECT_EQ(f(r.prec().pr_args, 132), pad(four, 132));
       }},
      {"unknown letter", 0, {"-x"}, false, 0, kPrec, -1, nullptr},
      {"missing argument", 0, {"prog.cpc", "-r"}, false, 0, kPrec, -1, nullptr},
      {"-D words", 0, {"-D", "iso"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_datetime, 2); }},
      {"-D joined", 0, {"-Djis"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_datetime, 5); }},
      {"-D in upper case counts not", 0, {"-D", "ISO"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_datetime, 1); }},
      {"-D the last wins", 0, {"-D", "usa", "-D", "eur"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_datetime, 4); }},
      {"-H syntax, -E cplus", 0, {"-H", "syntax", "-E", "cplus"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.prec().pr_check, 1);
         EXPECT_EQ(r.prec().pr_language, 2);
       }},
      {"-H nocheck, -E cansi", 0, {"-Hnocheck", "-Ecansi"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.prec().pr_check, 0);
         EXPECT_EQ(r.prec().pr_language, 1);
       }},
      {"-H and -E other words", 0, {"-H", "full", "-E", "c"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // A word that is not known is no error; the defaults 2 and 0 stay.
         EXPECT_EQ(r.prec().pr_check, 2);
         EXPECT_EQ(r.prec().pr_language, 0);
       }},
      {"-M with parameter", 0, {"-M", "pccics,ParamValue"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // The part before the comma selects the monitor, the rest is its parameter and keeps its
         // case, unlike an unquoted user name.
         EXPECT_EQ(r.prec().pr_monitor, 2);
         EXPECT_EQ(f(r.prec().pr_monitor_parm, 18), pad("ParamValue", 18));
       }},
      {"-M utm, long parameter cut", 0,
       {"-M", "utm,abcdefghijklmnopqrstuvwxyz"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.prec().pr_monitor, 4);
         EXPECT_EQ(f(r.prec().pr_monitor_parm, 18), "abcdefghijklmnopqr");
       }},
      {"-M unknown name", 0, {"-M", "cicsplus"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_monitor, 0); }},
      {"-M aim, cics", 0, {"-Maim", "-M", "cics"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.prec().pr_monitor, 1); }},
      {"-m left,right", 0, {"-m", "10,80"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // The value is split at the comma: 10 becomes the left margin and 80 the right one.
         EXPECT_EQ(r.prec().pr_left_margin, 10);
         EXPECT_EQ(r.prec().pr_right_margin, 80);
       }},
      {"-m four characters, a letter ignored", 0, {"-m", "123456,7x"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Of 123456 the first four characters count, which gives 1234. 7x is not a number and is
         // ignored as a whole, so the right margin keeps 0 and does not become 7.
         EXPECT_EQ(r.prec().pr_left_margin, 1234);
         EXPECT_EQ(r.prec().pr_right_margin, 0);
       }},
      {"-m without comma, signs", 0, {"-m", "-3", "-m", "+7"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // -3 is taken as the value of -m although it starts with a dash. The second -m then
         // replaces it, and without a comma the right margin stays 0.
         EXPECT_EQ(r.prec().pr_left_margin, 7);
         EXPECT_EQ(r.prec().pr_right_margin, 0);
       }},
      {"-m negative part", 0, {"-m", "-3,+72"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Both signs are accepted, and a negative margin is stored as it stands without an error.
         EXPECT_EQ(r.prec().pr_left_margin, -3);
         EXPECT_EQ(r.prec().pr_right_margin, 72);
       }},
      {"-P and -F", 0,
       {"-P", "averyveryverylongprogramname", "-F", "trace.pct"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.prec().pr_prog, 18), "averyveryverylongp");
         // The length is that of the stored name after the cut, 18 and not 28.
         EXPECT_EQ(r.prec().pr_prog_len, 18);
         EXPECT_EQ(f(r.prec().pr_tracefile, 64), pad("trace.pct", 64));
       }},
      {"-P short", 0, {"-Pabc"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.prec().pr_prog, 18), pad("abc", 18));
         EXPECT_EQ(r.prec().pr_prog_len, 3);
       }},
      {"flags", 0, {"-lcoWswiL", "-zVh", "-Y"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Eight letters share the first word and three the second, so this also shows that one
         // word can carry many flags. pr_q is not among them and must keep its 1.
         const precompiler_options_record& p = r.prec();
         const uint8_t flags[] = {p.pr_l, p.pr_cflag,   p.pr_o, p.pr_w_upper, p.pr_s, p.pr_w,
                                  p.pr_i, p.pr_l_upper, p.pr_z, p.pr_v,       p.pr_h};
         for (uint8_t flag : flags) EXPECT_EQ(flag, 1);
         EXPECT_EQ(p.pr_y, 1);
         EXPECT_EQ(p.pr_q, 1);
       }},
      {"values set to 0, delimiter and decimal point", 0,
       {"-C", "-R", "-e", "-q", "-p"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         const precompiler_options_record& p = r.prec();
         EXPECT_EQ(p.pr_c, 0);
         EXPECT_EQ(p.pr_r, 0);
         EXPECT_EQ(p.pr_e, 0);
         EXPECT_EQ(p.pr_q, 0);
         EXPECT_EQ(p.pr_p, 0);
         // Besides the five values set to 0, the delimiter changes from a single to a double quote
         // and the decimal sign from a point to a comma.
         EXPECT_EQ(p.pr_delimiter, '"');
         EXPECT_EQ(p.pr_decimal, ',');
       }},
      {"connect options only", 0,
       {"-u", "scott,tiger", "-d", "node1:MYDB"}, false, 1, nullptr, 0x0038,
       [](const Result& r) {
         // Unquoted names are stored in capitals, the password as well. node1:MYDB is split at the
         // colon into node and database, which is why the set 0x0038 has three bits for two
         // options.
         EXPECT_EQ(f(r.xu.xu_user, 18), pad("SCOTT", 18));
         EXPECT_EQ(f(r.password, 18), pad("TIGER", 18));
         EXPECT_EQ(f(r.xu.xu_serverdb, 18), pad("MYDB", 18));
         EXPECT_EQ(f(r.xu.xu_servernode, 64), pad("node1", 64));
       }},
      {"a failure stops the scan", 0, {"-u", "a,,b", "-T", "-X", "in"}, false, 0, kPrec, -1,
       [](const Result& r) {
         // The bad -u comes first, so -T and -X have no effect: the trace kind would otherwise be
         // 2 or 3. The input file is not looked for either, and the record shows its defaults.
         EXPECT_EQ(r.prec().pr_tracekind, 0);
         EXPECT_EQ(f(r.prec().pr_infile, 64), pad("", 64));
       }},
      {"malformed user replaced by the component text", 0,
       {"-u", "a,,b"}, false, 0, kPrec, -1, nullptr},
      {"-U behind -u", 0, {"-u", "a,b", "-U", "K2"}, true, 0, kPrec, -1, nullptr},
      {"-U before -u", 0, {"-U", "K2", "-u", "a,b"}, true, 1, nullptr, 0x000C,
       [](const Result& r) {
         // -U loads the whole entry K2 first and -u then replaces its user, while the database
         // stays the stored one. The set has both bits, 0x0004 and 0x0008. The row above shows
         // that the other order is refused.
         EXPECT_EQ(f(r.xu.xu_user, 18), pad("A", 18));
         EXPECT_EQ(f(r.xu.xu_serverdb, 18), pad("STOREDDB", 18));
         EXPECT_EQ(f(r.xu.xu_key, 18), pad("K2", 18));
       }},
  });
  // clang-format on
}

TEST_F(ComponentOptions, OnlyThePrecompilerScannerSpeaks) {
  testing::internal::CaptureStderr();
  // run() is called without run_table, because here the message on standard error counts and not
  // the outcome.
  run({"", 0, {"-x"}, false, 0, nullptr, -1, nullptr});
  std::string prec = testing::internal::GetCapturedStderr();
  EXPECT_NE(prec.find("'x'"), std::string::npos) << prec;
  for (uint8_t kind : {2, 8, 9}) {
    // Each capture has to be ended before the next one starts, so the pair stands inside the loop.
    testing::internal::CaptureStderr();
    run({"", kind, {"-x", "-r"}, false, 1, nullptr, -1, nullptr});
    // Without the cast the kind would be printed as a control character and not as a number.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << static_cast<int>(kind);
  }
}

// ---- Utilities ------------------------------------------------------------------------

void expect_util_defaults(const Result& r) {
  const utility_options_record& u = r.util();
  EXPECT_EQ(f(u.ut_file, 64), pad("", 64));
  EXPECT_EQ(f(u.ut_object1, 18), pad("", 18));
  EXPECT_EQ(f(u.ut_object2, 18), pad("", 18));
  EXPECT_EQ(f(u.ut_object3, 18), pad("", 18));
  EXPECT_EQ(f(u.ut_args, 132), pad("", 132));
  EXPECT_EQ(u.ut_a + u.ut_p + u.ut_c + u.ut_action, 0);
  // 2 is also what -C leaves for a word it does not know; asc gives 0 and ebc gives 1.
  EXPECT_EQ(u.ut_codetype, 2);
}

std::function<void(const Result&)> objects(const char* p1, const char* p2, const char* p3,
                                           uint8_t action) {
  // The check runs long after this function has returned, so the parameters are captured by value;
  // references to them would dangle. The pointers themselves name literals, which live on.
  return [=](const Result& r) {
    EXPECT_EQ(f(r.util().ut_object1, 18), pad(p1, 18));
    EXPECT_EQ(f(r.util().ut_object2, 18), pad(p2, 18));
    EXPECT_EQ(f(r.util().ut_object3, 18), pad(p3, 18));
    EXPECT_EQ(r.util().ut_action, action);
  };
}

std::function<void(const Result&)> file_action(const char* file, uint8_t action,
                                               const char* args = "") {
  // The arguments default to blank, so rows that do not mention them still prove that no word was
  // left over.
  return [=](const Result& r) {
    EXPECT_EQ(f(r.util().ut_file, 64), pad(file, 64));
    EXPECT_EQ(r.util().ut_action, action);
    EXPECT_EQ(f(r.util().ut_args, 132), pad(args, 132));
  };
}

// The kind decides how -R and -B place their parts. Kinds 4 and 5 take up to three, set against
// the right end: own.tab.col fills all three objects, tab.col the second and third, and a lone tab
// the second. Kinds 2 and 3 take up to two, for the first and second object, and a lone tab again
// goes to the second. One part too many is an error, but kind 6 accepts -R a.b.c.d and stores no
// object.
TEST_F(ComponentOptions, Utilities) {
  // clang-format off
  run_table({
      {"no arguments", 2, {}, false, 1, nullptr, 0x0002, expect_util_defaults},
      {"-r alone reads STDIN", 2, {"-r"}, false, 1, nullptr, 0x0402, file_action("STDIN", 1)},
      {"-b alone reads STDIN", 10, {"-b"}, false, 1, nullptr, 0x0402, file_action("STDIN", 2)},
      {"-r alone keeps the words before it", 7,
       {"w1", "-r"}, false, 1, nullptr, 0x0402, file_action("STDIN", 1, "w1 ")},
      {"unknown letter and its word are arguments", 2,
       {"-x", "abc"}, false, 1, nullptr, 0x0402, file_action("", 0, "-x abc ")},
      {"unknown letter ends the scan", 3, {"-A", "-x", "-r", "f"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.util().ut_a, 1);
         // -x ends the scan, so -r f is not carried out and the action stays 0. The three words
         // are kept as arguments instead, while -A in front of them has already taken effect.
         EXPECT_EQ(r.util().ut_action, 0);
         EXPECT_EQ(f(r.util().ut_args, 132), pad("-x -r f ", 132));
       }},
      {"unknown letter inside a longer word is dropped", 2, {"-Ax", "w"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // A has been carried out before x is met in the same word. The word is not handed back,
         // since that would repeat -A as an argument; w is what remains.
         EXPECT_EQ(r.util().ut_a, 1);
         EXPECT_EQ(f(r.util().ut_args, 132), pad("w ", 132));
       }},
      {"-e without its argument is an argument", 2,
       {"-e"}, false, 1, nullptr, 0x0402, file_action("", 0, "-e ")},
      {"-r file and a word", 4,
       {"-r", "f.sql", "extra"}, false, 1, nullptr, 0x0402, file_action("f.sql", 1, "extra ")},
      {"-b file", 5, {"-bbatch.sql"}, false, 1, nullptr, 0x0402, file_action("batch.sql", 2)},
      {"-i file", 6, {"-i", "imp.dat"}, false, 1, nullptr, 0x0402, file_action("imp.dat", 3)},
      {"-e name,file", 2, {"-e", "myTab,out.dat"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Unlike the names given with -O, -R and -B, this one is not turned into capitals.
         EXPECT_EQ(f(r.util().ut_object2, 18), pad("myTab", 18));  // as written
         EXPECT_EQ(f(r.util().ut_file, 64), pad("out.dat", 64));
         EXPECT_EQ(r.util().ut_action, 4);
       }},
      {"file name cut to 64", 2,
       {"-r", W30 W30 "abcdefghij"}, false, 1, nullptr, 0x0402, file_action(W30 W30 "abcd", 1)},
      {"words beyond the arguments field dropped", 2, {W30, W30, W30, W30, W30, "b"}, false, 1,
       nullptr, 0x0402, file_action("", 0, W30 " " W30 " " W30 " " W30 " ")},
      {"a word that fills the field to its end", 2, {W30, W30, W30, W30, "abcdefg", "h"}, false, 1,
       nullptr, 0x0402, file_action("", 0, W30 " " W30 " " W30 " " W30 " abcdefg ")},
      {"a word one too long for the field", 2, {W30, W30, W30, W30, "abcdefgh", "h"}, false, 1,
       nullptr, 0x0402,
       [](const Result& r) {
         // Four long words leave 8 places. abcdefgh and its blank need 9, so the word is dropped,
         // and so is h behind it, which would have fitted. The row above, one letter shorter,
         // fills the field to place 132.
         EXPECT_EQ(f(r.util().ut_args, 132), pad(W30 " " W30 " " W30 " " W30 " ", 132));
         EXPECT_EQ(r.util().ut_a, 0);
       }},
      {"a failure stops the scan", 2, {"-O", "a.b.c", "-V", "-L"}, false, 0, kUtil, -1,
       [](const Result& r) { EXPECT_EQ(r.util().ut_action, 8); }},
      {"-O quoted owner", 2,
       {"-O", "\"Mixed\".tab"}, false, 1, nullptr, 0x0402, objects("Mixed", "TAB", "", 8)},
      {"-O one identifier", 3, {"-O", "tab"}, false, 1, nullptr, 0x0402, objects("", "TAB", "", 8)},
      {"-O three identifiers", 2, {"-O", "a.b.c"}, false, 0, kUtil, -1, nullptr},
      {"-O empty", 2, {"-O", ""}, false, 0, kUtil, -1, nullptr},
      {"-O missing quote", 2, {"-O", "\"ab.c"}, false, 0, kUtil, -1, nullptr},
      {"-R three parts (kind 4)", 4,
       {"-R", "own.tab.col"}, false, 1, nullptr, 0x0402, objects("OWN", "TAB", "COL", 5)},
      {"-R two parts (kind 5)", 5,
       {"-R", "tab.\"Col\""}, false, 1, nullptr, 0x0402, objects("", "TAB", "Col", 5)},
      {"-B one part (kind 4)", 4,
       {"-B", "tab"}, false, 1, nullptr, 0x0402, objects("", "TAB", "", 6)},
      {"-B four parts (kind 5)", 5, {"-B", "a.b.c.d"}, false, 0, kUtil, -1, nullptr},
      {"-R two parts (kind 2)", 2,
       {"-R", "own.tab"}, false, 1, nullptr, 0x0402, objects("OWN", "TAB", "", 5)},
      {"-B one part (kind 3)", 3,
       {"-B", "tab"}, false, 1, nullptr, 0x0402, objects("", "TAB", "", 6)},
      {"-R three parts (kind 2)", 2, {"-R", "a.b.c"}, false, 0, kUtil, -1, nullptr},
      {"-R takes no object (kind 6)", 6,
       {"-R", "a.b.c.d"}, false, 1, nullptr, 0x0402, objects("", "", "", 5)},
      {"-R alone names no object", 4,
       {"-O", "x.y", "-R"}, false, 1, nullptr, 0x0402, objects("", "", "", 5)},
      {"-B alone names no object", 2, {"-B"}, false, 1, nullptr, 0x0402, objects("", "", "", 6)},
      {"-C ebc", 2, {"-C", "ebc"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.util().ut_codetype, 1); }},
      {"-C asc", 2, {"-Casc"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.util().ut_codetype, 0); }},
      {"-C other word", 2, {"-C", "EBC"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.util().ut_codetype, 2); }},
      {"flags and -V", 2, {"-APc", "-V"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // A, P and c come from one word, and -V still sets its action after them.
         EXPECT_EQ(r.util().ut_a, 1);
         EXPECT_EQ(r.util().ut_p, 1);
         EXPECT_EQ(r.util().ut_c, 1);
         EXPECT_EQ(r.util().ut_action, 7);
       }},
      {"-L", 2, {"-L"}, false, 1, nullptr, 0x0402, file_action("", 9)},
      {"-s", 2, {"-s"}, false, 1, nullptr, 0x0402, file_action("", 10)},
      {"connect options", 2,
       {"-n", "host", "-S", "ORACLE", "-t", "30", "-I", "2", "-y", "77"}, false, 1, nullptr, 0x03D0,
       [](const Result& r) {
         // Five options give five bits: 0x0010, 0x0040, 0x0080, 0x0100 and 0x0200 add up to
         // 0x03D0. There is no 0x0400, because the utility itself took nothing.
         EXPECT_EQ(f(r.xu.xu_servernode, 64), pad("host", 64));
         EXPECT_EQ(f(r.xu.xu_sqlmode, 8), "ORACLE  ");
         EXPECT_EQ(r.xu.xu_timeout, 30);
         EXPECT_EQ(r.xu.xu_isolation, 2);
         EXPECT_EQ(r.xu.xu_cachelimit, 77);
         // Connect values go to the user entry, so the utility's record must still show its
         // defaults.
         expect_util_defaults(r);
       }},
      {"-U alone reads DEFAULT", 2, {"-U"}, true, 1, nullptr, 0x0001,
       [](const Result& r) {
         // Without a key -U falls back to the name DEFAULT, and that name is stored in xu_key. The
         // set is then 0x0001, while a key named on the command line gives 0x0004.
         EXPECT_EQ(f(r.xu.xu_key, 18), pad("DEFAULT", 18));
         EXPECT_EQ(f(r.xu.xu_user, 18), pad("DEFUSER", 18));
       }},
      {"-U alone without DEFAULT", 2, {"-U"}, false, 0, kUtil, -1, nullptr},
      {"-U alone behind another connect option", 2, {"-n", "h", "-U"}, true, 0, kUtil, -1, nullptr},
      {"-U key", 2, {"-U", "K2"}, true, 1, nullptr, 0x0004,
       [](const Result& r) { EXPECT_EQ(f(r.xu.xu_user, 18), pad("K2USER", 18)); }},
      {"-U unknown key", 2, {"-U", "NOKEY"}, true, 0, kUtil, -1, nullptr},
  });
  // clang-format on
}

// ---- Audit and the user-key tool ---------------------------------------------------------

TEST_F(ComponentOptions, Audit) {
  // clang-format off
  run_table({
      {"no arguments", 8, {}, false, 1, nullptr, 0x0002,
       [](const Result& r) {
         EXPECT_EQ(f(r.audit().au_control, 64), pad("", 64));
         EXPECT_EQ(f(r.audit().au_logfile, 64), pad("", 64));
         EXPECT_EQ(f(r.audit().au_output, 64), pad("", 64));
         EXPECT_EQ(r.audit().au_v, 0);
         // The byte just past the record still has its mark, so the defaults were written over the
         // size of this record and not of a larger one.
         EXPECT_EQ(r.record[sizeof(audit_options_record)], '#');  // nothing behind the record
       }},
      {"files and -V", 8, {"-c", "ctl", "-llog", "-o", "out", "-V"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // Separate and joined values are mixed on purpose: -c ctl and -llog must be read alike.
         EXPECT_EQ(f(r.audit().au_control, 64), pad("ctl", 64));
         EXPECT_EQ(f(r.audit().au_logfile, 64), pad("log", 64));
         EXPECT_EQ(f(r.audit().au_output, 64), pad("out", 64));
         // 7 is the same value that -V gives as a utility's action and as the user-key tool's
         // mode.
         EXPECT_EQ(r.audit().au_v, 7);
       }},
      {"words left over are not kept", 8, {"-x", "abc"}, false, 1, nullptr, 0x0002, nullptr},
      {"-c alone", 8, {"-c"}, false, 1, nullptr, 0x0002,
       [](const Result& r) { EXPECT_EQ(f(r.audit().au_control, 64), pad("", 64)); }},
      {"-S and -d", 8, {"-S", "ANSI", "-d", "DB1"}, false, 1, nullptr, 0x0060,
       [](const Result& r) {
         // The bits of -S and -d, 0x0040 and 0x0020, make 0x0060. ANSI is padded to the 8 bytes of
         // the mode field.
         EXPECT_EQ(f(r.xu.xu_sqlmode, 8), "ANSI    ");
         EXPECT_EQ(f(r.xu.xu_serverdb, 18), pad("DB1", 18));
       }},
      {"-U alone without DEFAULT", 8, {"-U"}, false, 0, kPrec, -1, nullptr},
      {"malformed user", 8, {"-u", "\"a,b"}, false, 0, kPrec, -1, nullptr},
  });
  // clang-format on
}

TEST_F(ComponentOptions, UserKeyTool) {
  // clang-format off
  run_table({
      {"no arguments", 9, {}, false, 1, nullptr, 0x0002,
       [](const Result& r) {
         EXPECT_EQ(f(r.userx().ux_file, 64), pad("", 64));
         EXPECT_EQ(r.userx().ux_mode, 0);
         // As for audit, the mark behind this record must survive.
         EXPECT_EQ(r.record[sizeof(userx_options_record)], '#');
       }},
      {"-b file", 9, {"-b", "keys.txt"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(f(r.userx().ux_file, 64), pad("keys.txt", 64));
         EXPECT_EQ(r.userx().ux_mode, 2);
       }},
      {"-b alone reads STDIN", 9, {"-b"}, false, 1, nullptr, 0x0402,
       [](const Result& r) {
         // -b without its file is no error here: the name STDIN is stored and the mode is the same
         // as with a file.
         EXPECT_EQ(f(r.userx().ux_file, 64), pad("STDIN", 64));
         EXPECT_EQ(r.userx().ux_mode, 2);
       }},
      {"-V", 9, {"-V"}, false, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.userx().ux_mode, 7); }},
      {"-u adds no component bit", 9, {"-u", "a,b"}, false, 1, nullptr, 0x0008,
       [](const Result& r) { EXPECT_EQ(f(r.xu.xu_user, 18), pad("A", 18)); }},
      {"-d is no letter of the tool", 9, {"-d", "db"}, false, 1, nullptr, 0x0002,
       [](const Result& r) { EXPECT_EQ(f(r.xu.xu_serverdb, 18), pad("", 18)); }},
      {"-u alone", 9, {"-u"}, false, 1, nullptr, 0x0002, nullptr},
      {"-U is no letter of the tool", 9, {"-U", "K2"}, true, 1, nullptr, 0x0001,
       [](const Result& r) { EXPECT_EQ(f(r.xu.xu_user, 18), pad("DEFUSER", 18)); }},
  });
  // clang-format on
}

TEST_F(ComponentOptions, EveryComponentTakesItsConnectLetters) {
  // Each connect letter reaches its handler in every component that lists
  // it. The user-key tool knows only -u: any other letter ends its scan and
  // is left over, and the tool keeps no words left over.
  struct Letter {
    // set is the one bit that the option has to leave when the component accepts it.
    const char* option;
    const char* value;
    int set;
  };
  const Letter letters[] = {
      {"-u", "a,b", 0x0008}, {"-d", "DB", 0x0020}, {"-n", "h", 0x0010},  {"-S", "ANSI", 0x0040},
      {"-I", "1", 0x0200},   {"-t", "5", 0x0100},  {"-y", "5", 0x0080},  {"-U", "K2", 0x0004},
  };
  for (uint8_t kind : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
    for (const Letter& l : letters) {
      // For the user-key tool every letter in the table but -u ends the scan. That is still a
      // success, but the option leaves no bit of its own.
      const bool refused = kind == 9 && std::strcmp(l.option, "-u") != 0;
      // The case keeps a bare pointer to this text, so the string must live until run_table has
      // returned.
      std::string name = std::to_string(kind) + " " + l.option;
      // Two words, so that the precompiler's input file stays unnamed.
      Case c{name.c_str(), kind, {l.option, l.value}, std::strcmp(l.option, "-U") == 0, 1,
             nullptr, refused ? 0x0001 : l.set, nullptr};
      // With a key file the refused -U K2 still ends in 0x0001, because the DEFAULT entry is read
      // when no connect option was accepted. The other letters run without a key file, and nothing
      // found means 0x0002.
      if (refused && !c.keys) c.set = 0x0002;
      run_table({c});
    }
  }
}

TEST_F(ComponentOptions, ScansAreCalledDirectly) {
  // The scans keep to the vector they are given, not the process's one.
  TempDir home;
  // The fixture's run() is not used here, so the test sets up its own HOME and clears the database
  // name itself.
  home_.set(home.path());
  diag_.set(home.file("diag"));
  sql01_dbname = nullptr;
  xuser_entry xu;
  char password[18];
  uint16_t set = 0;
  char err[40];
  uint8_t ok = 1;
  // The analysis holds pointers to these locals and reports through them, so they must outlive
  // both scans. The checks below therefore read set and ok directly.
  sql12_analysis an{&xu, password, &set, err, &ok, false};
  args_init(&an);
  utility_options_record rec;
  std::memset(&rec, '#', sizeof rec);
  // The kind is read from the record's header and must be in place, after the fill, before the
  // scan starts.
  rec.ut_header[3] = 2;
  const char* argv[] = {"u", "-r", "x.sql", nullptr};
  // The count decides and not the null pointer: with 1 the words -r and x.sql are not looked at
  // although the vector holds them. The action becomes 0 all the same, so the defaults replace the
  // fill even when there is nothing to scan.
  dcomp_opt_analysis(&an, &rec, 1, argv);  // fewer than two: nothing scanned
  EXPECT_EQ(rec.ut_action, 0);
  EXPECT_EQ(set, 0x0002);
  // The same analysis and record serve a second scan, this time with both words in the count.
  dcomp_opt_analysis(&an, &rec, 3, argv);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(rec.ut_action, 1);
  EXPECT_EQ(f(rec.ut_file, 64), pad("x.sql", 64));
}

}  // namespace

namespace {

// The process's own command line, as the scans read it when no program
// registered its arguments: this test program runs itself again with
// utility options in front of the test filter, and the second run checks
// what sqlarg3 made of them.
TEST(ComponentOptionsCommandLine, ReadFromTheProcess) {
  // The variable is set by the parent run below, so this branch is the second run. It returns
  // before the part that starts a program; otherwise each run would start another one.
  if (std::getenv("LORVA_COMPONENT_OPTIONS_CHILD") != nullptr) {
    TempDir home;
    // The environment is changed for good here, which is harmless because this process ends after
    // the test.
    setenv("HOME", home.path().c_str(), 1);
    setenv("SQLADIAG", home.file("diag").c_str(), 1);
    sql01_dbname = nullptr;
    xuser_entry xu;
    char password[18];
    utility_options_record rec;
    std::memset(&rec, '#', sizeof rec);
    // Kind 4 sets tab.col against the right end, so the names are expected in the second and third
    // object.
    rec.ut_header[3] = 4;
    uint16_t set = 0;
    char err[40];
    uint8_t ok = 9;
    // Nothing has been registered in this process, so the words come from its real command line:
    // -u, -R and the test filter behind them.
    sqlarg3(&xu, password, &rec, &set, err, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(rec.ut_action, sql12_action_restore);
    EXPECT_EQ(f(rec.ut_object2, 18), pad("TAB", 18));
    EXPECT_EQ(f(rec.ut_object3, 18), pad("COL", 18));
    EXPECT_EQ(f(xu.xu_user, 18), pad("SCOTT", 18));
    // 0x0400 for the restore option and 0x0008 for -u.
    EXPECT_EQ(set, 0x0408);
    return;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink does not end the path with a zero byte. One byte was held back in the call above, so
  // this store stays inside the buffer even when the path fills it.
  self[n] = '\0';
  lorva_test::ChildEnv env;
  env.set["LORVA_COMPONENT_OPTIONS_CHILD"] = "1";
  auto r =
      lorva_test::run_program({self, "-u", "scott,tiger", "-R", "tab.col",
                               "--gtest_filter=ComponentOptionsCommandLine.ReadFromTheProcess"},
                              env);
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // A filter that matches no test also ends with exit code 0, so the output must show that one
  // test really ran and passed.
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

}  // namespace
