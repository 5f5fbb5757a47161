// The option analysis of the SQL runtime: SQLOPT and the stored "DEFAULT"
// key into the connect values, the clear password, the runtime options
// record and the option set. HOME and SQLOPT are set per case and restored.
#include "client/rte/option_analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "client/rte/name_scrambler.h"
#include "client/rte/process.h"
#include "client/rte/tests/user_key_test_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::TempDir;

using lorva_test::ScopedEnv;
using xuser_test::pad;
using xuser_test::stored_entry;

// Writes a user-key file with "DEFAULT" (user DEFUSER) and, when asked, K2
// (user K2USER) or a key of the full 18 characters (user LONGUSER).
const char kLongKey[] = "K2xxxxxxxxxxxxxxxx";
// The key must fill its 18-character field with no blank left over, because the long key cases
// compare it unpadded. sizeof counts the terminating zero, hence 19 - 1 = 18.
static_assert(sizeof kLongKey - 1 == 18);

// HOME must already name the case's directory, as run() arranges, because the key file is created
// there. DEFAULT is put first, and run() relies on that place when it later overwrites the key. A
// failed ASSERT leaves this function only; run() still goes on to the analysis, with the failure
// recorded.
void write_keys(bool with_k2, bool with_long_key = false) {
  char err[40];
  uint8_t ok = 0;
  sqlxuopenuser(err, &ok);
  ASSERT_EQ(ok, 1);
  xuser_entry d = stored_entry("DEFAULT", "DEFUSER");
  sqlputuser(&d, err, &ok);
  ASSERT_EQ(ok, 1);
  if (with_k2) {
    xuser_entry k = stored_entry("K2", "K2USER");
    sqlputuser(&k, err, &ok);
    ASSERT_EQ(ok, 1);
  }
  if (with_long_key) {
    xuser_entry k = stored_entry(kLongKey, "LONGUSER");
    sqlputuser(&k, err, &ok);
    ASSERT_EQ(ok, 1);
  }
  sqlxucloseuser(err, &ok);
  ASSERT_EQ(ok, 1);
}

// Holds the five outputs of one sqlarg3 call by value, so a check can still read them after run()
// has returned and its directory object is gone. The text fields have a fixed width and no
// terminating zero, which is why the accessors pass explicit lengths and the checks compare with
// padded strings.
struct Result {
  xuser_entry xu;
  char password[18];
  runtime_options_record rec;
  uint16_t set = 0;
  char err[40];
  // Starts at neither 0 nor 1, so an analysis that forgot to write its result would fail the
  // comparison in the table.
  uint8_t ok = 9;
  std::string user() const { return std::string(xu.xu_user, 18); }
  std::string pw() const { return std::string(password, 18); }
  std::string db() const { return std::string(xu.xu_serverdb, 18); }
  std::string node() const { return std::string(xu.xu_servernode, 64); }
  std::string text() const { return std::string(err, 40); }
};

// Selects which entries the key file holds before the analysis starts. With none, no file is
// written at all, which differs from a file that lacks the wanted key.
enum class Keys { none, default_only, default_and_k2, k2_only, long_key };

// One row of the table: the surroundings of the analysis, then what must come out. An empty check
// is skipped, so rows that expect an error usually end in nullptr.
struct Case {
  const char* name;
  const char* sqlopt;  // nullptr = unset
  Keys keys;
  const char* envdb;   // the process's default server database, or nullptr
  uint8_t ok;
  const char* error;   // the expected text when ok is 0
  int set;             // expected option set (-1 = not checked)
  std::function<void(const Result&)> check;
};

// Keeps the process-wide server database pointer and the three environment variables from leaking
// between tests. The pointer is saved and put back by hand, while the ScopedEnv members look after
// the variables.
class OptionAnalysis : public ::testing::Test {
 protected:
  void SetUp() override { saved_dbname_ = sql01_dbname; }
  void TearDown() override { sql01_dbname = saved_dbname_; }

  // Builds a fresh home directory, writes the keys, then sets the server database and SQLOPT, and
  // calls the analysis last. The order matters: HOME decides where the key file goes, and the
  // analysis reads all of these settings. The kind defaults to 1, the one the table uses.
  Result run(const Case& c, uint8_t kind = 1) {
    TempDir home;
    home_.set(home.path());
    diag_.set(home.file("diag"));
    sql01_dbname = nullptr;
    if (c.keys == Keys::default_only || c.keys == Keys::default_and_k2) write_keys(c.keys == Keys::default_and_k2);
    if (c.keys == Keys::long_key) write_keys(false, true);
    if (c.keys == Keys::k2_only) {
      write_keys(true);
      // Keep only K2: overwrite DEFAULT's key in place.
      xuser_entry k = stored_entry("NOTDEFAULT", "X");
      char err[40];
      uint8_t ok;
      std::string path = home.file(".XUSER");
      FILE* f = std::fopen(path.c_str(), "r+b");
      // Moves to byte 168, where the 18 key characters of the DEFAULT entry begin. The mode "r+b"
      // changes bytes in place without cutting the file, so the K2 entry behind it survives and a
      // lookup of DEFAULT finds nothing.
      std::fseek(f, 164 + 4, SEEK_SET);
      std::fwrite(k.xu_key, 1, 18, f);
      std::fclose(f);
      (void)err;
      (void)ok;
    }
    sql01_dbname = c.envdb;
    sqlopt_.set(c.sqlopt);
    Result r;
    // The outputs are filled with '#' so that a field the analysis left alone can be told from one
    // it set to blanks or zero.
    std::memset(&r.xu, '#', sizeof r.xu);
    std::memset(r.password, '#', sizeof r.password);
    std::memset(&r.rec, '#', sizeof r.rec);
    // The kind has to be stored after the fill above, which would otherwise overwrite it.
    r.rec.ro_header[3] = kind;
    std::memset(r.err, '#', sizeof r.err);
    sqlarg3(&r.xu, r.password, &r.rec, &r.set, r.err, &r.ok);
    return r;
  }

  ScopedEnv home_{"HOME"};
  ScopedEnv diag_{"SQLADIAG"};
  ScopedEnv sqlopt_{"SQLOPT"};
  const char* saved_dbname_ = nullptr;
};

// The values of the options record when no runtime option was given. The header check at the end
// shows that the analysis sets single fields and does not clear the whole record.
void expect_record_defaults(const Result& r) {
  EXPECT_EQ(std::string(r.rec.ro_tracefile, 64), pad("", 64));
  EXPECT_EQ(r.rec.ro_tracekind, 0);
  EXPECT_EQ(r.rec.ro_rzmode, 0);
  EXPECT_EQ(r.rec.ro_mfetch, 1);
  EXPECT_EQ(r.rec.ro_timelimit, 0);
  EXPECT_EQ(r.rec.ro_stmtcnt, 0);
  EXPECT_EQ(r.rec.ro_nflag + r.rec.ro_wflag + r.rec.ro_fflag, 0);
  EXPECT_EQ(std::string(r.rec.ro_args, 132), pad("", 132));
  EXPECT_EQ(r.rec.ro_header[0], '#');  // the caller's header stays
}

const char* kIllegal = "-- illegal precompiler options";
// A macro and not a constant, so that it can be joined with the string literals around it. Its 70
// characters exceed both the 64 of a node or trace file and the 8 of an SQL mode.
#define LONG70 "abcdefghij0123456789abcdefghij0123456789abcdefghij0123456789abcdefghij"

// Runs one analysis per row and compares the result, the error text, the option set and the chosen
// fields. In the option set, 0x0001 appears when DEFAULT was loaded and 0x0002 when it was not. A
// connect option such as -u removes 0x0002 but leaves 0x0001, so "-u ,pw" over DEFAULT gives
// 0x0009. Runtime options such as -X add 0x0400 and leave 0x0002, giving 0x0402. A successful -U
// K2 removes either start bit and adds 0x0004.
TEST_F(OptionAnalysis, Table) {
  // The numeric rows show that an option counts as given even if its value is refused: "-t 40000"
  // sets 0x0100 but the timeout stays -1, and "-I x1" sets 0x0200 but the isolation stays -1.
  // Values too large are treated differently by option: -B 70000 and -I 65536 are held at 32767,
  // while -t drops its value.
  const Case cases[] = {
      {"unset", nullptr, Keys::none, nullptr, 1, nullptr, 0x0002,
       [](const Result& r) {
         expect_record_defaults(r);
         EXPECT_EQ(r.user(), pad("", 18));
         EXPECT_EQ(r.pw(), pad("", 18));
         EXPECT_EQ(r.db(), pad("", 18));
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.xu.xu_password), 24), std::string(24, '\0'));
         // Here -1 stands for a value that nobody gave, since 0 could be a real setting.
         EXPECT_EQ(r.xu.xu_cachelimit, -1);
         EXPECT_EQ(r.xu.xu_timeout, -1);
         EXPECT_EQ(r.xu.xu_isolation, -1);
         EXPECT_EQ(std::string(r.xu.xu_key, 18), std::string(18, '#'));  // untouched
         EXPECT_EQ(r.text(), std::string(40, '#'));                   // unchanged on success
       }},
      {"unset with SERVERDB", nullptr, Keys::none, "ENVDB", 1, nullptr, 0x0022,
       [](const Result& r) { EXPECT_EQ(r.db(), pad("ENVDB", 18)); }},
      {"unset with DEFAULT", nullptr, Keys::default_only, "ENVDB", 1, nullptr, 0x0001,
       [](const Result& r) {
         expect_record_defaults(r);
         EXPECT_EQ(r.user(), pad("DEFUSER", 18));
         // The stored database wins over ENVDB, and the option set is plain 0x0001 without the
         // 0x0020 that the row before shows for the environment.
         EXPECT_EQ(r.db(), pad("STOREDDB", 18));
         EXPECT_EQ(r.node(), pad("storedhost", 64));
         EXPECT_EQ(r.xu.xu_password[0], 'a');
         EXPECT_EQ(std::string(r.xu.xu_sqlmode, 8), "ANSI    ");
         EXPECT_EQ(r.xu.xu_cachelimit, 500);
         EXPECT_EQ(r.xu.xu_timeout, 60);
         EXPECT_EQ(r.xu.xu_isolation, 1);
         // The stored password arrives only as a cryptname in the entry; the clear password stays
         // blank.
         EXPECT_EQ(r.pw(), pad("", 18));
       }},
      {"blanks only", "   ", Keys::none, nullptr, 1, nullptr, 0x0002, expect_record_defaults},
      {"-X -F", "-X -F trace.out", Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) {
         EXPECT_EQ(r.rec.ro_tracekind, 3);
         EXPECT_EQ(std::string(r.rec.ro_tracefile, 64), pad("trace.out", 64));
       }},
      {"-u upper-cased", "-u scott,tiger", Keys::none, nullptr, 1, nullptr, 0x0008,
       [](const Result& r) {
         EXPECT_EQ(r.user(), pad("SCOTT", 18));
         EXPECT_EQ(r.pw(), pad("TIGER", 18));
       }},
      {"-u quoted password", "-u scott,\"Tiger\"", Keys::none, nullptr, 1, nullptr, 0x0008,
       [](const Result& r) {
         EXPECT_EQ(r.user(), pad("SCOTT", 18));
         // The quotes are dropped and the case is kept, whereas the unquoted user name beside it
         // is still turned to upper case.
         EXPECT_EQ(r.pw(), pad("Tiger", 18));
       }},
      {"-u cut to 18", "-u abcdefghijklmnopqrstu,x", Keys::none, nullptr, 1, nullptr, 0x0008,
       [](const Result& r) { EXPECT_EQ(r.user(), "ABCDEFGHIJKLMNOPQR"); }},
      {"-u over DEFAULT", "-u ,pw", Keys::default_only, nullptr, 1, nullptr, 0x0009,
       [](const Result& r) {
         EXPECT_EQ(r.user(), pad("", 18));  // reset to blanks, the empty part sets nothing
         EXPECT_EQ(r.pw(), pad("PW", 18));
       }},
      {"-u malformed", "-u a,,b", Keys::none, nullptr, 0, kIllegal, -1, nullptr},
      {"-d node:db", "-d node1:MYDB", Keys::none, nullptr, 1, nullptr, 0x0030,
       [](const Result& r) {
         EXPECT_EQ(r.db(), pad("MYDB", 18));
         EXPECT_EQ(r.node(), pad("node1", 64));
       }},
      {"-d long node", "-d averyveryverylonghost.example:DB1", Keys::none, nullptr, 1, nullptr, 0x0030,
       [](const Result& r) {
         EXPECT_EQ(r.db(), pad("DB1", 18));
         // The node part has 29 characters, so it must not be cut to the 18 that limit the
         // database name after the colon.
         EXPECT_EQ(r.node(), pad("averyveryverylonghost.example", 64));
       }},
      {"-d plain", "-dMYDB", Keys::none, "ENVDB", 1, nullptr, 0x0020,
       [](const Result& r) {
         // The argument may follow its letter without a blank, and the given database replaces the
         // one from the environment.
         EXPECT_EQ(r.db(), pad("MYDB", 18));
         EXPECT_EQ(r.node(), pad("", 64));
       }},
      {"-n -S", "-n host2 -S ORACLEMODE", Keys::none, nullptr, 1, nullptr, 0x0050,
       [](const Result& r) {
         EXPECT_EQ(r.node(), pad("host2", 64));
         EXPECT_EQ(std::string(r.xu.xu_sqlmode, 8), "ORACLEMO");
       }},
      {"-u then -U", "-u a,b -U K2", Keys::default_and_k2, nullptr, 0, kIllegal, -1, nullptr},
      {"-d then -U", "-d DB -U K2", Keys::default_and_k2, nullptr, 0, kIllegal, -1, nullptr},
      {"-U then -u", "-U K2 -u a,b", Keys::default_and_k2, nullptr, 1, nullptr, 0x000C,
       [](const Result& r) {
         // The order -U, then -u is allowed: the key loads the whole entry and -u replaces just
         // the user and the clear password. The reverse order is refused by the rows above.
         EXPECT_EQ(std::string(r.xu.xu_key, 18), pad("K2", 18));
         EXPECT_EQ(r.user(), pad("A", 18));
         EXPECT_EQ(r.pw(), pad("B", 18));
         EXPECT_EQ(r.db(), pad("STOREDDB", 18));
         EXPECT_EQ(r.xu.xu_password[0], 'a');  // the stored cryptname stays
       }},
      {"-U after SERVERDB", "-U K2", Keys::k2_only, "ENVDB", 1, nullptr, 0x0024,
       [](const Result& r) {
         EXPECT_EQ(r.user(), pad("K2USER", 18));
         // The stored database replaces ENVDB, yet the 0x0020 bit of the environment remains,
         // which makes the set 0x0024.
         EXPECT_EQ(r.db(), pad("STOREDDB", 18));
       }},
      {"-U unknown key", "-U NOKEY", Keys::default_only, nullptr, 0, kIllegal, -1, nullptr},
      {"-U without file", "-U K2", Keys::none, nullptr, 0, kIllegal, -1, nullptr},
      {"-U prompt", "-U prompt", Keys::default_only, nullptr, 1, nullptr, 0x0003, nullptr},
      {"-B 10x", "-B 10x", Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.rec.ro_mfetch, 1); }},
      {"-B 25", "-B 25", Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.rec.ro_mfetch, 25); }},
      {"-B 70000 held", "-B 70000", Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.rec.ro_mfetch, 32767); }},
      {"-t 40000", "-t 40000", Keys::none, nullptr, 1, nullptr, 0x0100,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_timeout, -1); }},
      {"-t 30", "-t 30", Keys::none, nullptr, 1, nullptr, 0x0100,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_timeout, 30); }},
      {"-I", "-I 3", Keys::none, nullptr, 1, nullptr, 0x0200,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_isolation, 3); }},
      {"-I letters", "-I x1", Keys::none, nullptr, 1, nullptr, 0x0200,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_isolation, -1); }},
      {"-I 65536 held", "-I 65536", Keys::none, nullptr, 1, nullptr, 0x0200,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_isolation, 32767); }},
      {"-y", "-y -2147483649", Keys::none, nullptr, 1, nullptr, 0x0080,
       [](const Result& r) { EXPECT_EQ(r.xu.xu_cachelimit, INT32_MIN); }},
      {"switches", "-TRN -W -f -Z -O -L 5 -Y10", Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) {
         // One word may carry several letters, as -TRN does. A number may stand apart, as in -L 5,
         // or directly behind its letter, as in -Y10.
         EXPECT_EQ(r.rec.ro_tracekind, 4);
         EXPECT_EQ(r.rec.ro_rzmode, 2);
         EXPECT_EQ(r.rec.ro_nflag, 1);
         EXPECT_EQ(r.rec.ro_wflag, 1);
         EXPECT_EQ(r.rec.ro_fflag, 1);
         EXPECT_EQ(r.rec.ro_timelimit, 5);
         EXPECT_EQ(r.rec.ro_stmtcnt, 10);
         EXPECT_EQ(std::string(r.rec.ro_args, 132), pad("", 132));
       }},
      {"long values cut", "-F " LONG70 " -n " LONG70 " -S " LONG70, Keys::none, nullptr, 1, nullptr,
       0x0450,
       [](const Result& r) {
         EXPECT_EQ(std::string(r.rec.ro_tracefile, 64), std::string(LONG70).substr(0, 64));
         EXPECT_EQ(r.node(), std::string(LONG70).substr(0, 64));
         EXPECT_EQ(std::string(r.xu.xu_sqlmode, 8), std::string(LONG70).substr(0, 8));
       }},
      {"long key cut", "-U K2xxxxxxxxxxxxxxxxxxxxx", Keys::long_key, nullptr, 1, nullptr, 0x0004,
       [](const Result& r) {
         // The argument is cut to 18 characters before the lookup, so it finds the stored key of
         // exactly that length. The next row makes sure that the same argument does not match the
         // shorter stored key K2.
         EXPECT_EQ(std::string(r.xu.xu_key, 18), kLongKey);
         EXPECT_EQ(r.user(), pad("LONGUSER", 18));
       }},
      {"long key is not a prefix", "-U K2xxxxxxxxxxxxxxxxxxxxx", Keys::default_and_k2, nullptr, 0,
       kIllegal, -1, nullptr},
      {"extra word", "-X extra", Keys::none, nullptr, 0, "no valid option", -1, nullptr},
      {"unknown letter", "-Q", Keys::none, nullptr, 0, kIllegal, -1, nullptr},
      {"missing argument", "-X -F", Keys::none, nullptr, 0, kIllegal, -1, nullptr},
      {"many words", "-T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -T -X",
       Keys::none, nullptr, 1, nullptr, 0x0402,
       [](const Result& r) { EXPECT_EQ(r.rec.ro_tracekind, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = run(c);
    // A wrong result ends the whole table here, because the field checks below would make no sense
    // for it.
    ASSERT_EQ(r.ok, c.ok) << r.text();
    if (c.ok == 0) {
      // The texts are padded to the full 40 characters, so leftover '#' bytes behind a short
      // message would show up.
      EXPECT_EQ(r.text(), pad(c.error, 40));
    }
    if (c.set >= 0) {
      EXPECT_EQ(r.set, c.set);
    }
    if (c.check) c.check(r);
  }
}

TEST_F(OptionAnalysis, ComponentKinds) {
  // run() reads only the surroundings from this row; the expected values in it are not compared,
  // so the checks are written out below.
  Case c{"kind 11", "-X", Keys::none, nullptr, 0, "no component specified", -1, nullptr};
  Result r = run(c, 11);
  EXPECT_EQ(r.ok, 0);
  EXPECT_EQ(r.text(), pad("no component specified", 40));
  // The defaults are set before the kind is looked at.
  EXPECT_EQ(r.set, 0x0002);

  // A kind whose scan is installed gets the process's arguments.
  static int seen_argc = -1;
  // The scan is passed as a plain function, which allows no captures; seen_argc is static so that
  // the lambda can still write to it. The installed scan lasts beyond one run and has to be
  // removed again below.
  sqlarg3_set_component_scan(5, [](sql12_analysis* an, void*, int argc, const char* const*) {
    seen_argc = argc;
    mk_dbnode(an, "fromscan");
  });
  r = run(c, 5);
  EXPECT_EQ(r.ok, 1);
  // The argument count includes the program name, so it is at least 1 even when the test was
  // started without options.
  EXPECT_GE(seen_argc, 1);
  EXPECT_EQ(r.node(), pad("fromscan", 64));
  // Removing the scan makes kind 5 fail again, and it keeps later tests from finding a scan they
  // did not install.
  sqlarg3_set_component_scan(5, nullptr);
  r = run(c, 5);
  EXPECT_EQ(r.ok, 0);
}

// The text must remain readable after the analysis has returned, and a second analysis must
// replace it, not add to it or keep the first.
TEST_F(OptionAnalysis, KeepsACopyOfTheOptionText) {
  Case c{"copy", "-T", Keys::none, nullptr, 1, nullptr, -1, nullptr};
  run(c);
  ASSERT_NE(sql01_opt_string, nullptr);
  EXPECT_STREQ(sql01_opt_string, "-T");
  Case d{"copy again", "-X", Keys::none, nullptr, 1, nullptr, -1, nullptr};
  run(d);
  EXPECT_STREQ(sql01_opt_string, "-X");
}

// The handlers' own texts, which the SQL runtime's scan then replaces by its
// own: they are seen only by a component that calls the handlers itself.
TEST(ConnectHandlers, OwnTexts) {
  // The directory stays empty, so a handler that gets past the order check ends with the missing
  // file text. The two messages thus tell how far it came.
  TempDir home;
  ScopedEnv home_env("HOME", home.path());
  ScopedEnv diag_env("SQLADIAG", home.file("diag"));
  struct Case {
    // Each bit other than the two start values stands for a connect option given before -U, which
    // -U would overwrite; that is why it is refused.
    uint16_t set;          // the option set before -U
    bool dbname_from_env;  // the server database came from the environment
    const char* text;
  } cases[] = {
      {0x0002 | sql12_os_user, false, "wrong option sequence"},
      {0x0002 | sql12_os_node, false, "wrong option sequence"},
      {0x0002 | sql12_os_sqlmode, false, "wrong option sequence"},
      {0x0002 | sql12_os_cachelimit, false, "wrong option sequence"},
      {0x0002 | sql12_os_timeout, false, "wrong option sequence"},
      {0x0002 | sql12_os_isolation, false, "wrong option sequence"},
      {0x0002 | sql12_os_serverdb, false, "wrong option sequence"},
      // A server database from the environment does not count as given;
      // the key is then looked up, and there is no file.
      {0x0002 | sql12_os_serverdb, true, "cannot find xuser file"},
      {0x0001, false, "cannot find xuser file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    xuser_entry xu;
    std::memset(&xu, 0, sizeof xu);
    char pw[18];
    uint16_t set = c.set;
    char err[40];
    std::memset(err, '#', sizeof err);
    uint8_t ok = 1;
    // The analysis holds pointers to these locals, so the handler's results appear directly in
    // set, err and ok.
    sql12_analysis an{&xu, pw, &set, err, &ok, c.dbname_from_env};
    mk_userkey(&an, "K2");
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(std::string(err, 40), pad(c.text, 40));
  }
  // Three ways to break the argument of -u: a doubled comma, a quote that is not closed, and text
  // between the closing quote and the comma.
  const struct {
    const char* arg;
    const char* text;
  } idents[] = {
      {"a,,b", "illegal seperator sequence"},
      {"\"a,b", "missing quote in your argument string"},
      {"\"a\"x,b", "illegal argument string"},
  };
  for (const auto& c : idents) {
    SCOPED_TRACE(c.arg);
    xuser_entry xu;
    std::memset(&xu, 0, sizeof xu);
    char pw[18];
    uint16_t set = 0x0002;
    char err[40];
    uint8_t ok = 1;
    sql12_analysis an{&xu, pw, &set, err, &ok, false};
    mk_user_passwd(&an, c.arg);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(std::string(err, 40), pad(c.text, 40));
    // The option is noted even though its argument is refused: 0x0002 is gone and the user bit is
    // set. A caller must therefore look at ok before it trusts the set.
    EXPECT_EQ(set, sql12_os_user);
  }
}

TEST(OnlyBlanks, EmptyAndBlank) {
  // An empty text counts as blank.
  EXPECT_TRUE(only_blanks("", 0));
  EXPECT_TRUE(only_blanks("   ", 3));
  EXPECT_FALSE(only_blanks("  x", 3));
}

// Trailing letters refuse the whole argument, while a fraction is cut off, so "1.5" gives 1. An
// empty argument is accepted as 0. Numbers beyond 32 bits are held at the nearest limit:
// 99999999999 becomes INT32_MAX.
TEST(NumericRule, Table) {
  struct Case {
    const char* arg;
    bool stored;
    int32_t value;
  } cases[] = {{"25", true, 25},       {"  -7", true, -7},         {"+8", true, 8},
               {"12ab", false, 0},     {"1.5", true, 1},           {"", true, 0},
               {"99999999999", true, INT32_MAX}, {"-99999999999", true, INT32_MIN}};
  for (const Case& c : cases) {
    int32_t v = 1234;
    EXPECT_EQ(sql12_numeric(c.arg, &v), c.stored) << c.arg;
    // The start value 1234 must survive a refusal, as with "12ab", so a caller can put its default
    // there beforehand.
    EXPECT_EQ(v, c.stored ? c.value : 1234) << c.arg;
  }
}

}  // namespace
