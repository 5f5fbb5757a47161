// First contact and the runtime options, as the driver makes it for a new
// environment: the start-up failure without DBROOT, the whole context after
// the first check, a second check and a second module area, reuse after
// release, the session entries from stored connect parameters, the options
// from SQLOPT, the clear password, and the halt after invalid options with
// every later call refused. Each case runs in a child process, because the
// first contact starts the runtime environment of the process.
#include "client/runtime/first_contact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "client/rte/memory.h"
#include "client/rte/option_analysis.h"
#include "client/rte/process.h"
#include "client/rte/tests/user_key_test_support.h"
#include "client/rte/user_key_file.h"
#include "client/runtime/areas.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/runtime_options.h"
#include "client/support/password_scramble.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "testing/rte_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::run_in_child;
using lorva_test::TempDir;
using runtime_test::Context;
using runtime_test::str;
using xuser_test::pad;

// The driver's steps around the check for a new environment.
void driver_check(Context& c, int16_t language = language_call) {
  c.xa()->xa_language = language;
  c.xa()->xa_os_kind = 10;
  // Turns the 10 into 1 in place. It has to run before the check, after which the tests expect 1
  // in xa_os_kind.
  p03sqlos(&c.xa()->xa_os_kind);
  c.ca->sqlargline[1] = ' ';
  // The outcome is left in xa_check: 0 when this call initialised the module area, 1 when that had
  // been done before or the call was refused after a halt. Errors are reported in sqlcode.
  p01xcheck(c.ca, c.xa());
}

// Runs `body` in a child below a fresh DBROOT and HOME, with SQLOPT set
// when `sqlopt` is given, and fails the test with the child's report.
void in_child(const std::function<int()>& body, const char* sqlopt = nullptr,
              const std::map<std::string, std::string>& more = {}) {
  // The directory has to outlive the child, whose DBROOT, HOME and SQLADIAG point into it. The
  // .keep file is there so that home exists before a user-key file is written.
  TempDir dir;
  dir.write("home/.keep", "");
  ChildEnv env;
  env.set = {{"DBROOT", dir.path()}, {"SQLADIAG", dir.file("appldiag")},
             {"HOME", dir.file("home")}};
  for (const auto& [k, v] : more) env.set[k] = v;
  // Unset so that the tester's own environment cannot supply a database or options. When sqlopt is
  // given, SQLOPT stands in both lists, so the cases depend on set winning over unset.
  env.unset = {"SERVERDB", "DBNAME", "SQLOPT"};
  if (sqlopt != nullptr) env.set["SQLOPT"] = sqlopt;
  ChildResult r = run_in_child(body, env);
  EXPECT_TRUE(r.exited) << r.out << r.err;
  EXPECT_EQ(r.exit_code, 0) << (sqlopt ? sqlopt : "") << ": " << r.out << r.err;
}

// One stored set of connect parameters with a database and node of its own.
xuser_entry stored(const std::string& key, const std::string& user, const std::string& db) {
  // stored_entry supplies the values the entries share; node and database are made distinct so
  // that a test can tell which entry was used, K2 giving host-K2. pad fills the fixed widths of 64
  // and 18 with blanks, so the copies read no byte past the text.
  xuser_entry e = xuser_test::stored_entry(key, user);
  std::memcpy(e.xu_servernode, pad("host-" + key, 64).data(), 64);
  std::memcpy(e.xu_serverdb, pad(db, 18).data(), 18);
  return e;
}

// Writes DEFAULT and then K2 into the user-key file of $HOME; 0 on success.
int store_keys() {
  char err[40];
  uint8_t ok = 0;
  // The file is opened, written and closed again before a first contact reads it. The steps set ok
  // to 1 on success, and the return codes 1 to 4 tell which one failed.
  sqlxuopenuser(err, &ok);
  if (ok != 1) return 1;
  xuser_entry d = stored("DEFAULT", "DEFUSER", "DEFDB");
  sqlputuser(&d, err, &ok);
  if (ok != 1) return 2;
  xuser_entry k = stored("K2", "K2USER", "K2DB");
  sqlputuser(&k, err, &ok);
  if (ok != 1) return 3;
  sqlxucloseuser(err, &ok);
  return ok == 1 ? 0 : 4;
}

bool session_is_reset(const sqlca_session_entry* e) {
  // -1 stands for not set in isolation, timeout and cachelimit; 0 would not do, being itself a
  // valid isolation level. Names are compared over their full width, so a leftover byte behind a
  // short name would show.
  return e->reference == 0 && e->state == 0 && e->isolation == -1 &&
         str(e->user) == pad("", 18) && str(e->serverdb) == pad("", 18) &&
         str(e->servernode) == pad("", 64) && str(e->userkey) == pad("", 18) &&
         str(e->atname) == pad("", 18) && e->timeout == -1 && e->cachelimit == -1 &&
         e->message_code == ' ' && e->swap_kind == ' ' && e->profile_flag == 1;
}

TEST(FirstContact, WithoutDbrootEndsTheProcess) {
  ChildEnv env;
  env.unset = {"DBROOT", "SQLADIAG"};
  // in_child is not used because it sets DBROOT. The check has to end the process itself with code
  // 1; if it came back, the child would return 0 and the test would fail.
  ChildResult r = run_in_child(
      []() -> int {
        Context c;
        driver_check(c);
        return 0;
      },
      env);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "sqlinit: DBROOT must be set !!!\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(FirstContact, InitialisesTheWholeContext) {
  in_child([]() -> int {
    Context c;
    driver_check(c);
    sqlcatype* ca = c.ca;
    const sqlca_areas& a = ca->areas;
    CHILD_CHECK(c.xa()->xa_check == 0);
    CHILD_CHECK(ca->sqlcode == 0);
    CHILD_CHECK(str(ca->sqlcaid) == "SQLCA   ");
    CHILD_CHECK(ca->sqlcabc == 460);
    CHILD_CHECK(ca->sqlerrml == 0);
    // No message means length 0 and a text that starts with a zero byte, followed by 69 blanks up
    // to the 70 bytes of the field.
    CHILD_CHECK(str(ca->sqlerrmc) == std::string(1, '\0') + pad("", 69));
    CHILD_CHECK(str(ca->sqlerrp) == "NOT SET ");
    CHILD_CHECK(str(ca->sqlwarn) == pad("", 16));
    CHILD_CHECK(str(ca->sqlcaeye) == "Trelko-Check");
    CHILD_CHECK(ca->sqlmfcount == 18);
    CHILD_CHECK(ca->sqlword180 == 0 && ca->sqlword184 == 1 && ca->sqlword188 == 0);
    CHILD_CHECK(ca->velnomode == 0);
    // Module area.
    CHILD_CHECK(str(c.xa()->xa_eyecatcher) == "Check_Trelko");
    CHILD_CHECK(str(c.xa()->xa_prog_name) == pad("T", 18) && c.xa()->xa_prog_length == 1);
    CHILD_CHECK(str(c.xa()->xa_modul_name) == pad("", 18) && c.xa()->xa_modul_length == 0);
    CHILD_CHECK(c.xa()->xa_os_kind == 1);
    CHILD_CHECK(c.xa()->xa_trace_kind == 0);
    // Order packet area.
    CHILD_CHECK(str(a.packet->sender_id) == "10010ODB");
    CHILD_CHECK(str(a.packet->component) == "R   ");
    CHILD_CHECK(a.packet->trace_file_state == 2);
    CHILD_CHECK(a.packet->current_session == 1);
    // Sessions: no stored connect parameters.
    for (int s = 1; s <= 8; ++s) CHILD_CHECK(session_is_reset(sqlca_session(ca, s)));
    CHILD_CHECK(a.session->initial_isolation == -1);
    CHILD_CHECK(a.session->isolation == -1 && a.session->timeout == -1);
    CHILD_CHECK(a.session->cachelimit == -1 && a.session->connect_kind == 0);
    CHILD_CHECK(str(a.session->user) == pad("", 18));
    CHILD_CHECK(a.session->option_set == sql12_os_no_connect);
    // Options and trace: nothing given.
    CHILD_CHECK(a.options->no_option_connect == 1 && a.options->time_lines == 1);
    CHILD_CHECK(a.options->f_switch == 1 && a.options->profile_kind == 1);
    CHILD_CHECK(a.options->default_trace_kind == 1 && a.options->switch_count == 0);
    CHILD_CHECK(a.options->module_kind_switch == 1 && a.options->module_kind_selector == 1);
    CHILD_CHECK(str(a.options->tracefile) == pad("", 64));
    CHILD_CHECK(a.trace->kind == 0 && a.trace->fileno == 0);
    CHILD_CHECK(str(a.trace->tracefile) == pad("", 64));
    CHILD_CHECK(a.trace->pool == 2);  // virtual files with a pool
    // Macros, mass fetch, long-column area.
    CHILD_CHECK(a.macros->change_counter == 0);
    for (const auto& m : a.macros->entries) CHILD_CHECK(m.length == 0);
    CHILD_CHECK(a.mfetch->resultset_counter == 0 && a.mfetch->word1 == 1);
    for (const auto& e : a.mfetch->entries) {
      CHILD_CHECK(e.free == 1 && e.resultset_number == 0 && e.no_reply_copy == 1);
    }
    // The area and its buffer are separate allocations, so the area can exist without its buffer
    // and both pointers need a test.
    CHILD_CHECK(a.long_area != nullptr && a.long_area->buffer != nullptr);
    CHILD_CHECK(a.long_area->not_long == 1 && a.long_area->input_count == 0);
    // The runtime environment runs, and the exit code is 0.
    CHILD_CHECK(sql01_initialized == 1 && sql01_username != nullptr);
    CHILD_CHECK(sql01_return_value == 0);
    return 0;
  });
}

TEST(FirstContact, LanguageThreeEndsTheIdWithAZeroByte) {
  in_child([]() -> int {
    Context c;
    driver_check(c, language_c);
    // The length 8 is passed because the text contains a zero byte, at which the string would
    // otherwise end. This language also starts with a mass fetch count of 1, not the 18 of
    // language_call.
    CHILD_CHECK(str(c.ca->sqlcaid) == std::string("SQLCA\0  ", 8));
    CHILD_CHECK(c.ca->sqlmfcount == 1);
    CHILD_CHECK(str(c.ca->areas.packet->sender_id) == "10010CPC");
    return 0;
  });
}

TEST(FirstContact, LaterChecksAndASecondModuleArea) {
  in_child([]() -> int {
    Context c;
    driver_check(c);
    CHILD_CHECK(c.xa()->xa_check == 0);
    // Session 2, profile_kind and sqlmfcount get values a first contact would not leave. The first
    // two must survive the next check, which shows that their areas are not set up again, while
    // sqlmfcount goes from 30 back to 18.
    std::memcpy(sqlca_session(c.ca, 2)->user, pad("KEPT", 18).data(), 18);
    c.ca->areas.options->profile_kind = 0;
    c.ca->sqlmfcount = 30;
    p01xcheck(c.ca, c.xa());
    CHILD_CHECK(c.xa()->xa_check == 1);
    CHILD_CHECK(c.ca->sqlmfcount == 18);
    CHILD_CHECK(str(sqlca_session(c.ca, 2)->user) == pad("KEPT", 18));

    // A module area of its own on the same communication area: only the
    // module initialisation runs.
    sqlxatype module;
    // A zeroed module area carries no eyecatcher, so the check must treat it as new and give
    // xa_check 0, although the context itself is already initialised.
    std::memset(&module, 0, sizeof module);
    module.xa_language = language_cobol;
    p01xcheck(c.ca, &module);
    CHILD_CHECK(module.xa_check == 0);
    CHILD_CHECK(str(module.xa_eyecatcher) == "Check_Trelko");
    CHILD_CHECK(str(module.xa_prog_name) == pad("T", 18));
    CHILD_CHECK(c.ca->sqlcaxa.xa_language == language_cobol);  // copied into the image
    CHILD_CHECK(str(sqlca_session(c.ca, 2)->user) == pad("KEPT", 18));
    CHILD_CHECK(c.ca->areas.options->profile_kind == 0);
    CHILD_CHECK(c.ca->sqlmfcount == 18);
    return 0;
  });
}

TEST(FirstContact, ReleasedAreaStartsOverWithAFullFirstContact) {
  in_child([]() -> int {
    // Allocated by hand because the test releases the area itself. malloc leaves the bytes
    // undefined, so p03pointerinit has to set up what the check relies on.
    auto* ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    int64_t before = sql_allocated_blocks();
    for (int round = 0; round < 2; ++round) {
      uint8_t ok = 0;
      p03pointerinit(ca, &ok);
      CHILD_CHECK(ok == 1);
      ca->sqlcaxa.xa_language = language_call;
      p01xcheck(ca, &ca->sqlcaxa);
      CHILD_CHECK(ca->sqlcaxa.xa_check == 0);
      CHILD_CHECK(str(ca->sqlcaeye) == "Trelko-Check");
      // The long-column area goes first, while ca still holds its pointer; p03pointerfree then
      // ends with the 460 bytes zeroed. With no marks left, the second round is a full first
      // contact again, and the block count back at its start shows that nothing leaked.
      p01elvcfree(ca);
      p03pointerfree(ca);
      CHILD_CHECK(std::string(reinterpret_cast<char*>(ca), 460) == std::string(460, '\0'));
      CHILD_CHECK(sql_allocated_blocks() == before);
    }
    std::free(ca);
    return 0;
  });
}

TEST(FirstContact, SessionsFromStoredConnectParameters) {
  in_child([]() -> int {
    // The users must be stored before the check, since the first contact reads them into the
    // sessions: DEFAULT into session 1, K2 into session 2.
    CHILD_CHECK(store_keys() == 0);
    Context c;
    driver_check(c);
    CHILD_CHECK(c.ca->sqlcode == 0);
    const sqlca_session_entry* s1 = sqlca_session(c.ca, 1);
    CHILD_CHECK(str(s1->userkey) == pad("DEFAULT", 18));
    CHILD_CHECK(str(s1->user) == pad("DEFUSER", 18));
    CHILD_CHECK(str(s1->serverdb) == pad("DEFDB", 18));
    CHILD_CHECK(str(s1->servernode) == pad("host-DEFAULT", 64));
    // The stored cryptname is 24 bytes running from 'a' to 'x'. Its first and last byte show that
    // it was copied to the end and not scrambled a second time.
    CHILD_CHECK(s1->cryptname[0] == 'a' && s1->cryptname[23] == 'a' + 23);
    CHILD_CHECK(str(s1->sqlmode) == "ANSI    ");
    CHILD_CHECK(s1->cachelimit == 500 && s1->timeout == 60 && s1->isolation == 1);
    CHILD_CHECK(s1->reference == 0 && s1->profile_flag == 1 && s1->message_code == ' ');
    const sqlca_session_entry* s2 = sqlca_session(c.ca, 2);
    CHILD_CHECK(str(s2->userkey) == pad("K2", 18) && str(s2->user) == pad("K2USER", 18));
    for (int s = 3; s <= 8; ++s) CHILD_CHECK(session_is_reset(sqlca_session(c.ca, s)));
    // The stored DEFAULT is a default, not an option connect.
    const sqlca_session_area* sa = c.ca->areas.session;
    CHILD_CHECK(sa->option_set == sql12_os_default_used);
    CHILD_CHECK(sa->connect_kind == 0 && c.ca->areas.options->no_option_connect == 1);
    CHILD_CHECK(str(sa->user) == pad("", 18));
    return 0;
  });
}

// SQLOPT cases: the option fields after the first contact.
struct OptionCase {
  const char* sqlopt;
  // A plain function pointer, so the cases can be lambdas as long as they capture nothing. It gets
  // the context after the first contact and tells whether the expected fields hold.
  bool (*holds)(const sqlcatype* ca);
};

bool none_given(const sqlcatype* ca) {
  const sqlca_areas& a = ca->areas;
  return ca->sqlcode == 0 && a.session->connect_kind == 0 && a.options->no_option_connect == 1 &&
         a.trace->kind == 0 && a.options->time_lines == 1 && a.options->profile_kind == 1 &&
         ca->sqlmfcount == 18;
}

const OptionCase option_cases[] = {
    {"", none_given},
    {"   ", none_given},
    {"-I 1 -t 30 -y 250 -X -Y 5 -F mytrace.pct -N -R",
     [](const sqlcatype* ca) {
       // -F alone gives trace kind 2; together with -X the kind is 3 and the file name is kept.
       // The connect values from -I, -t and -y come with connect_kind 1 and no_option_connect 0.
       const sqlca_areas& a = ca->areas;
       return ca->sqlcode == 0 && a.session->isolation == 1 && a.session->timeout == 30 &&
              a.session->cachelimit == 250 && a.session->connect_kind == 1 &&
              a.options->no_option_connect == 0 && a.trace->kind == 3 &&
              str(a.trace->tracefile) == pad("mytrace.pct", 64) && a.options->switch_count == 5 &&
              a.options->time_lines == 1 /* N is ignored with a switch count */ &&
              a.options->profile_kind == 0 && str(ca->sqlargline) == pad("", 132);
     }},
    {"-F only.pct",
     [](const sqlcatype* ca) { return ca->areas.trace->kind == 2; }},
    {"-T", [](const sqlcatype* ca) { return ca->areas.trace->kind == 2; }},
    {"-O", [](const sqlcatype* ca) { return ca->areas.trace->kind == 4; }},
    {"-Y 10 -L 5 -N",
     [](const sqlcatype* ca) {
       // -L after -Y takes over: the threshold becomes 5 and the switch count is back at 0. The
       // trace kind is 3 although -X is not given, and -N again has no effect.
       const sqlca_areas& a = ca->areas;
       return a.options->slow_threshold == 5 && a.options->switch_count == 0 &&
              a.trace->kind == 3 && a.options->time_lines == 1;
     }},
    {"-T -L 5",
     [](const sqlcatype* ca) {
       // -L adds its threshold but leaves the kind 2 chosen by -T.
       return ca->areas.trace->kind == 2 && ca->areas.options->slow_threshold == 5;
     }},
    {"-N -Z -f -W",
     [](const sqlcatype* ca) {
       // Without -Y or -L, -N does take effect and clears time_lines. None of these four options
       // starts a trace or gives a connect value, so both kinds stay 0.
       const sqlca_areas& a = ca->areas;
       return a.options->time_lines == 0 && a.options->profile_kind == 11 &&
              a.options->f_switch == 0 && a.trace->kind == 0 && a.session->connect_kind == 0;
     }},
    {"-B 5", [](const sqlcatype* ca) { return ca->sqlmfcount == 18; }},
    {"-S ORACLE",
     [](const sqlcatype* ca) {
       // -S sets the mode of session 1, padded to 8, and does not count as a connect option. The
       // const_cast only suits the parameter of sqlca_session; the entry is just read.
       return str(sqlca_session(const_cast<sqlcatype*>(ca), 1)->sqlmode) == "ORACLE  " &&
              ca->areas.session->connect_kind == 0;
     }},
    {"-d node1:MYDB",
     [](const sqlcatype* ca) {
       // The colon divides node from database, and the parts are padded to 64 and 18.
       const sqlca_session_area* sa = ca->areas.session;
       return str(sa->serverdb) == pad("MYDB", 18) && str(sa->servernode) == pad("node1", 64) &&
              sa->connect_kind == 1 && ca->areas.options->no_option_connect == 0;
     }},
    {"-I 30", [](const sqlcatype* ca) { return ca->sqlcode == 0 && ca->areas.session->isolation == 30; }},
};

TEST(RuntimeOptions, FieldsFromSqlopt) {
  for (const auto& k : option_cases) {
    // The pointer is copied into the child's lambda. One child per case is needed because the
    // options are read at the first contact, which a process makes once.
    auto holds = k.holds;
    in_child(
        [holds]() -> int {
          Context c;
          driver_check(c);
          CHILD_CHECK(holds(c.ca));
          CHILD_CHECK(!p01xhalted());
          return 0;
        },
        k.sqlopt);
  }
}

TEST(RuntimeOptions, MassFetchCountForPrecompiledModules) {
  in_child(
      []() -> int {
        Context c;
        driver_check(c, language_cobol);
        // -B counts for language_cobol, where 5 takes the place of the default 18; the table above
        // shows it ignored for language_call. The 19 below is refused and halts the process as an
        // invalid option does.
        CHILD_CHECK(c.ca->sqlcode == 0 && c.ca->sqlmfcount == 5);
        return 0;
      },
      "-B 5");
  in_child(
      []() -> int {
        Context c;
        driver_check(c, language_cobol);
        CHILD_CHECK(c.ca->sqlcode == -883 && p01xhalted());
        return 0;
      },
      "-B 19");
}

TEST(RuntimeOptions, UserKeyGivesEveryConnectValue) {
  in_child(
      []() -> int {
        CHILD_CHECK(store_keys() == 0);
        Context c;
        driver_check(c);
        // With -U the values of K2 go into the session area's own fields and count as an option
        // connect, unlike the stored DEFAULT, which leaves those fields blank.
        const sqlca_session_area* sa = c.ca->areas.session;
        CHILD_CHECK(c.ca->sqlcode == 0);
        CHILD_CHECK(str(sa->user) == pad("K2USER", 18));
        CHILD_CHECK(sa->cryptname[0] == 'a');  // the stored cryptname, unchanged
        CHILD_CHECK(str(sa->serverdb) == pad("K2DB", 18));
        CHILD_CHECK(str(sa->servernode) == pad("host-K2", 64));
        CHILD_CHECK(sa->cachelimit == 500 && sa->timeout == 60 && sa->isolation == 1);
        CHILD_CHECK(sa->connect_kind == 1);
        return 0;
      },
      "-U K2");
}

// Every byte the runtime holds for a context, to look for a clear password.
std::string all_bytes(sqlcatype* ca) {
  const sqlca_areas& a = ca->areas;
  std::string s(reinterpret_cast<char*>(ca), 460);
  s.append(reinterpret_cast<char*>(a.session), sizeof *a.session);
  // The area holds pointers to its entries, so its own bytes contain no session data and the
  // entries have to be appended one by one.
  for (auto* e : a.session->entries) s.append(reinterpret_cast<char*>(e), sizeof *e);
  s.append(reinterpret_cast<char*>(a.packet), sizeof *a.packet);
  s.append(reinterpret_cast<char*>(a.options), sizeof *a.options);
  s.append(reinterpret_cast<char*>(a.trace), sizeof *a.trace);
  return s;
}

TEST(RuntimeOptions, ClearPasswordIsScrambledAndWiped) {
  in_child(
      []() -> int {
        Context c;
        driver_check(c);
        const sqlca_session_area* sa = c.ca->areas.session;
        CHILD_CHECK(c.ca->sqlcode == 0);
        CHILD_CHECK(str(sa->user) == pad("SCOTT", 18));
        unsigned char want[24];
        // The option text is in lower case, but user and password are raised to upper case and the
        // password is padded to 18 before scrambling. The expected value is therefore built from
        // TIGER, and both spellings are searched for below.
        s02encrypt(pad("TIGER", 18).data(), want);
        CHILD_CHECK(std::memcmp(sa->cryptname, want, 24) == 0);
        CHILD_CHECK(sa->connect_kind == 1);
        std::string bytes = all_bytes(c.ca);
        CHILD_CHECK(bytes.find("TIGER") == std::string::npos);
        CHILD_CHECK(bytes.find("tiger") == std::string::npos);
        // The runtime environment's copy of the option text is wiped too.
        CHILD_CHECK(sql01_opt_string == nullptr || std::strstr(sql01_opt_string, "tiger") == nullptr);
        return 0;
      },
      "-u scott,tiger -X");
  // A password given after a user key is the one used.
  in_child(
      []() -> int {
        CHILD_CHECK(store_keys() == 0);
        Context c;
        driver_check(c);
        const sqlca_session_area* sa = c.ca->areas.session;
        unsigned char want[24];
        s02encrypt(pad("SECRET", 18).data(), want);
        // -u replaces the user and password taken from K2, while the database of the key stays: a
        // later option changes just the values it names.
        CHILD_CHECK(str(sa->user) == pad("OTHER", 18));
        CHILD_CHECK(std::memcmp(sa->cryptname, want, 24) == 0);
        CHILD_CHECK(str(sa->serverdb) == pad("K2DB", 18));
        return 0;
      },
      "-U K2 -u other,secret");
}

// The halt: the first contact reports the error once; from then on every
// call of the process is refused with it, also the first contact of a new
// context, and nothing starts the runtime environment again.
TEST(RuntimeOptions, InvalidOptionsHaltAndEveryLaterCallIsRefused) {
  in_child(
      []() -> int {
        // The message is laid out in columns of 29 and 40 characters with one blank behind them,
        // which makes the 70 expected in sqlerrml.
        const std::string want = pad("INVALID RUNTIME OPTIONS", 29) +
                                 pad("-- illegal precompiler options", 40) + " ";
        Context c;
        driver_check(c);
        CHILD_CHECK(c.ca->sqlcode == -883);
        CHILD_CHECK(c.ca->sqlerrml == 70);
        CHILD_CHECK(str(c.ca->sqlerrmc) == want);
        // This call still was the first contact, so xa_check is 0; the refused calls below give 1.
        CHILD_CHECK(c.xa()->xa_check == 0);
        CHILD_CHECK(p01xhalted());
        CHILD_CHECK(sql01_username == nullptr);  // the runtime environment is finished
        CHILD_CHECK(sql01_return_value == 0);
        CHILD_CHECK(c.ca->areas.session->connect_kind == 0);  // nothing applied

        // The reset before an order sets the error again.
        p03sqlcaareainit(c.ca);
        CHILD_CHECK(c.ca->sqlcode == -883 && c.ca->sqlerrml == 70);
        CHILD_CHECK(str(c.ca->sqlerrmc) == want);
        // Another check of the same context.
        c.ca->sqlcode = 0;
        p01xcheck(c.ca, c.xa());
        CHILD_CHECK(c.ca->sqlcode == -883 && c.xa()->xa_check == 1);
        // A new context: refused before anything starts.
        Context other;
        driver_check(other);
        CHILD_CHECK(other.ca->sqlcode == -883 && other.ca->sqlerrml == 70);
        CHILD_CHECK(str(other.ca->sqlerrmc) == want);
        CHILD_CHECK(other.xa()->xa_check == 1);
        CHILD_CHECK(str(other.ca->sqlcaeye) != "Trelko-Check");
        CHILD_CHECK(sql01_username == nullptr);
        return 0;
      },
      "-X -Q");
}

TEST(RuntimeOptions, InvalidIsolationHaltsToo) {
  in_child(
      []() -> int {
        Context c;
        driver_check(c);
        // -I 7 is well formed and fails on its value, so the message lacks the second part and its
        // length is 40 instead of 70.
        CHILD_CHECK(c.ca->sqlcode == -883 && c.ca->sqlerrml == 40);
        CHILD_CHECK(str(c.ca->sqlerrmc).substr(0, 40) == pad("INVALID RUNTIME OPTIONS", 40));
        CHILD_CHECK(c.ca->areas.session->isolation == 7);  // applied before the test
        CHILD_CHECK(p01xhalted());
        return 0;
      },
      "-I 7");
  // The levels are a list with gaps, not a range: 4 and 9 pass while 5 and 8 do not, and -1 passes
  // because it means not set. These calls need no first contact and run in the test process
  // itself.
  for (int16_t level : {-1, 0, 1, 2, 3, 4, 9, 10, 15, 20, 30}) EXPECT_TRUE(p15isolation_valid(level));
  for (int16_t level : {-2, 5, 8, 11, 16, 21, 31, 32767}) EXPECT_FALSE(p15isolation_valid(level));
}

// The connect part read again: connect values change, trace values stay,
// and a failed analysis is an error of that call only.
TEST(RuntimeOptions, ConnectPartReadAgain) {
  in_child(
      []() -> int {
        Context c;
        driver_check(c);
        CHILD_CHECK(c.ca->sqlcode == 0 && c.ca->areas.trace->kind == 3);
        // p15noptionsget has to read SQLOPT afresh to see this change. At a first contact -T would
        // give trace kind 2; here the 3 from -X must stay, and time_lines stays 1 despite -N.
        setenv("SQLOPT", "-d OTHERDB -I 2 -T -N", 1);
        p15noptionsget(c.ca);
        const sqlca_areas& a = c.ca->areas;
        CHILD_CHECK(c.ca->sqlcode == 0);
        CHILD_CHECK(str(a.session->serverdb) == pad("OTHERDB", 18) && a.session->isolation == 2);
        CHILD_CHECK(a.session->connect_kind == 1);
        CHILD_CHECK(a.trace->kind == 3 && a.options->time_lines == 1);
        // The invalid option gives the same -883 and 70 bytes as at a first contact, but the
        // process is not halted, so this failure does not cause later calls to be refused.
        setenv("SQLOPT", "-Q", 1);
        p15noptionsget(c.ca);
        CHILD_CHECK(c.ca->sqlcode == -883 && c.ca->sqlerrml == 70);
        CHILD_CHECK(!p01xhalted());
        return 0;
      },
      "-X");
}

TEST(LongColumnArea, AllocationFailuresGiveError66) {
  in_child([]() -> int {
    lorva_test::use_diag_file();
    Context c;
    int64_t before = sql_allocated_blocks();
    // No check has run on this context, so long_area starts out null. When the first allocation
    // fails, the pointer stays null and no block is held.
    sql_fail_allocations(1);
    p01elvcallocate(c.ca, c.xa());
    CHILD_CHECK(c.ca->sqlcode == -747 && c.ca->areas.long_area == nullptr);
    CHILD_CHECK(sql_allocated_blocks() == before);

    // Clears the first error, so that the next -747 can only come from the second call. That call
    // leaves the area attached with a null buffer instead of freeing it.
    p03sqlcaareainit(c.ca);
    sql_fail_allocations_after(1, 1);  // the area, but not its buffer
    p01elvcallocate(c.ca, c.xa());
    CHILD_CHECK(c.ca->sqlcode == -747);
    CHILD_CHECK(c.ca->areas.long_area != nullptr && c.ca->areas.long_area->buffer == nullptr);

    p03sqlcaareainit(c.ca);
    // The repeated call finds the area and supplies just the missing buffer. The 4 planted here
    // shows that the counters are reset as well in that case.
    c.ca->areas.long_area->input_count = 4;
    p01elvcallocate(c.ca, c.xa());
    CHILD_CHECK(c.ca->sqlcode == 0 && c.ca->areas.long_area->buffer != nullptr);
    CHILD_CHECK(c.ca->areas.long_area->input_count == 0 && c.ca->areas.long_area->not_long == 1);
    sqlca_long_buffer* buffer = c.ca->areas.long_area->buffer;
    int64_t held = sql_allocated_blocks();
    p01elvcallocate(c.ca, c.xa());  // an area with its buffer keeps it
    CHILD_CHECK(c.ca->areas.long_area->buffer == buffer && sql_allocated_blocks() == held);
    p01elvcfree(c.ca);
    CHILD_CHECK(c.ca->areas.long_area == nullptr && sql_allocated_blocks() == before);
    p01elvcfree(c.ca);  // nothing without an area
    return 0;
  });
}

TEST(MassFetchTable, ResetKeepsTheCopiesItHas) {
  Context c;
  sqlca_mfetch_table* t = c.ca->areas.mfetch;
  int64_t before = sql_allocated_blocks();
  p01xbinit(c.ca);
  // Numbers count from 1, so 3 is entries[2]. 0 and 19 lie outside the table and are ignored,
  // which is why the three calls add one block in total.
  p01xballocate(c.ca, 3);
  p01xballocate(c.ca, 0);
  p01xballocate(c.ca, 19);
  EXPECT_EQ(sql_allocated_blocks(), before + 1);
  unsigned char* copy = t->entries[2].reply;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(t->entries[2].no_reply_copy, 0);
  t->resultset_counter = 77;
  t->entries[2].free = 0;
  t->entries[2].resultset_number = 5;
  t->entries[2].resultset_id[4] = 9;
  // The result set fields made dirty above are cleared, but the reply pointer and its flag stay.
  // Dropping the pointer would lose the block, and the next p01xballocate would allocate another.
  p01xbinit(c.ca);
  EXPECT_EQ(t->resultset_counter, 0);
  EXPECT_EQ(t->word1, 1);
  EXPECT_EQ(t->entries[2].free, 1);
  EXPECT_EQ(t->entries[2].resultset_number, 0);
  EXPECT_EQ(t->entries[2].resultset_id[4], 0);
  EXPECT_EQ(t->entries[2].reply, copy);
  EXPECT_EQ(t->entries[2].no_reply_copy, 0);
  EXPECT_EQ(t->entries[3].no_reply_copy, 1);
  p01xballocate(c.ca, 3);  // has its copy: nothing new
  EXPECT_EQ(sql_allocated_blocks(), before + 1);
}

TEST(OperatingSystemKind, StoredOneHigher) {
  int16_t kind = 10;
  // The value is converted in place, so calling this twice on the same field would convert the
  // result again.
  p03sqlos(&kind);
  EXPECT_EQ(kind, 1);
}

}  // namespace
