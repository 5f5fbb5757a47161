// The CONNECT statement analysis as one table (every clause, the SQL mode
// rules, the errors and the text written back), the user and password of a
// precompiled module's host variables, and the session operations around a
// precompiled CONNECT.
#include "client/runtime/connect_statement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "testing/rte_support.h"

namespace {

using runtime_test::Context;
using scripted::padded;
using scripted::scrambled;
using statement_test::Module;
using statement_test::set_text;
using statement_test::text;

const bool diag_ready = (lorva_test::use_diag_file(), true);

// Session entry 1 is filled with recognisable values before each analysis, and the tests then tell
// a field that was set from one left alone. HostVariables builds on this fixture and adds a
// precompiled module.
struct ConnectStatement : ::testing::Test {
  Context c;

  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
    c.ca->velnomode = sqlmode_unset;
    // Comes after reset_sessions, so the reset cannot wipe the marker values.
    preset();
  }
  sqlca_session_entry* entry() { return sqlca_session(c.ca, 1); }
  // A session entry as the call interface leaves it before the analysis.
  void preset() {
    // No table row expects PRESET or 24 times 'c' as a new value, so finding them afterwards means
    // that the analysis did not write the field.
    std::memcpy(entry()->user, padded("PRESET", 18).data(), 18);
    std::memset(entry()->cryptname, 'c', 24);
  }
  std::string user() { return std::string(entry()->user, 18); }
  // The scrambled password is binary, so 24 bytes are taken by count and not up to a zero.
  std::string cryptname() { return std::string(reinterpret_cast<char*>(entry()->cryptname), 24); }
  int32_t message_number() { return c.ca->sqlcode; }
};

// Each row runs one statement from a fresh session entry and checks the return code, the mode, the
// session values and the rewritten text. Clauses that have been taken into the entry are cut from
// the text, and so is the end sign.
TEST_F(ConnectStatement, TheClausesAsTheCallInterfaceHandsThemOver) {
  const std::string unchanged_user = padded("PRESET", 18);
  const std::string unchanged_pw(24, 'c');
  struct Case {
    const char* text;
    // 0 means that no mode is chosen yet, so a SQLMODE clause may set it. Once a mode is set,
    // naming another gives -756 and keeps the old one. An unknown name leaves 0 without an error
    // but fails in mode 1. Names match by their beginning, so ORACLEX still gives 4.
    int16_t mode_before;
    // -1 leaves the level to the statement. Another value wins over it: with 2, ISOLATION LEVEL 15
    // ends as level 2 in the entry and in the text.
    int16_t initial_isolation;
    int32_t sqlcode;
    int16_t mode;
    // A CONNECT without an isolation clause gets 10, or 3 in ANSI mode, and a rejected level such
    // as 5 also leaves 10. For a statement that is not a CONNECT the -1 of the reset remains.
    int16_t isolation;
    int16_t timeout;
    // The cache limit is kept in the entry and cut from the text, while the time-out stays in
    // both, its number written back in a blank-padded field. In the wrong order the 100 is already
    // stored when TIMEOUT fails.
    int32_t cachelimit;
    // Unquoted names are upper-cased and quoted ones keep their case: deuser becomes DEUSER,
    // "Mixed" stays Mixed.
    const char* user;      // nullptr: unchanged
    const char* password;  // clear password scrambled into the entry; nullptr: unchanged
    // 4 once AT or USING has been accepted. It stays 4 when a later clause fails, as for USING
    // followed by AT.
    int16_t connect_kind;
    const char* after;     // the text afterwards; nullptr: not compared
  } cases[] = {
      // The driver's statement, ORACLE and level 15.
      {"CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE ISOLATION LEVEL 15!", 0, -1, 0, 4, 15, -1, -1,
       nullptr, nullptr, 0, "CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE "},
      {"CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1!", 0, -1, 0, 1, 1, -1, -1,
       nullptr, nullptr, 0, "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN "},
      {"CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE ISOLATION LEVEL 5!", 0, -1, -707, 4, 10, -1, -1,
       nullptr, nullptr, 0, nullptr},
      // Words for user and password, in lower case: upper-cased, the mode kept.
      {"connect deuser identified by secret!", 1, -1, 0, 1, 10, -1, -1, "DEUSER", "SECRET", 0,
       "CONNECT DEUSER IDENTIFIED BY SECRET"},
      {"CONNECT \"Mixed\" IDENTIFIED BY \"Pw\"!", 1, -1, 0, 1, 10, -1, -1, "Mixed", "Pw", 0,
       nullptr},
      {"CONNECT ?!", 1, -1, 0, 1, 10, -1, -1, nullptr, nullptr, 0, "CONNECT ?"},
      // SQL modes.
      {"CONNECT ? SQLMODE DB2!", 4, -1, -756, 4, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE VEL-NO!", 0, -1, 0, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE ORACLEX!", 0, -1, 0, 4, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE ANSI!", 0, -1, 0, 3, 3, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE ZEPHY!", 5, -1, 0, 5, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE OTHER!", 0, -1, 0, 0, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? SQLMODE OTHER!", 1, -1, -756, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      // Isolation.
      {"CONNECT ? LOCK IMPLICIT!", 1, -1, 0, 1, 20, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? LOCK EXPLICIT!", 1, -1, 0, 1, 0, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? LOCK NORMAL!", 1, -1, 0, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? LOCK NORMALLY!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? ISOLATION LEVEL 30!", 1, -1, 0, 1, 30, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? ISOLATION LEVEL X!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? ISOLATION 5!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      // Time-out and cache limit, in this order only.
      {"CONNECT ? TIMEOUT 30 CACHELIMIT 100!", 1, -1, 0, 1, 10, 30, 100, nullptr, nullptr, 0,
       "CONNECT ? TIMEOUT  30         "},
      {"CONNECT ? CACHELIMIT 100 TIMEOUT 30!", 1, -1, -707, 1, 10, -1, 100, nullptr, nullptr, 0,
       nullptr},
      {"CONNECT ? TIMEOUT X!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? CACHELIMIT!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      // AT and USING name sessions in ORACLE and ZEPHY mode only.
      {"CONNECT ? AT DB1!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? USING 'x:n-db'!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0, nullptr},
      {"CONNECT ? AT DB1!", 4, -1, 0, 4, 10, -1, -1, nullptr, nullptr, 4, "CONNECT ? "},
      {"CONNECT ? AT DB1 USING 'x:n-db'!", 5, -1, 0, 5, 10, -1, -1, nullptr, nullptr, 4,
       "CONNECT ? "},
      {"CONNECT ? USING 'x:n-db' AT DB1!", 4, -1, -707, 4, 10, -1, -1, nullptr, nullptr, 4,
       nullptr},
      // Anything else left over.
      {"CONNECT ? IDENTIFIED BY ? EXTRA!", 1, -1, -707, 1, 10, -1, -1, nullptr, nullptr, 0,
       nullptr},
      // A later error replaces an earlier one: 74, then 4.
      {"CONNECT ? SQLMODE DB2 ISOLATION LEVEL 5!", 4, -1, -707, 4, 10, -1, -1, nullptr, nullptr,
       0, nullptr},
      // The session area's isolation override and the time-out written back.
      {"CONNECT ? ISOLATION LEVEL 15 TIMEOUT 5!", 1, 2, 0, 1, 2, 5, -1, nullptr, nullptr, 0,
       "CONNECT ?  ISOLATION LEVEL  2 TIMEOUT  5          "},
      // Not a CONNECT: only upper-cased outside its quoted parts.
      {"select * from t where a = 'abc'!", 1, -1, 0, 1, -1, -1, -1, nullptr, nullptr, 0,
       "SELECT * FROM T WHERE A = 'abc'!"},
      {"CONNECTED ?!", 1, -1, 0, 1, -1, -1, -1, nullptr, nullptr, 0, "CONNECTED ?!"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.text << " in mode " << k.mode_before);
    scripted::reset_sessions(c.ca);
    preset();
    c.ca->velnomode = k.mode_before;
    // Set for each row, because the override of one row would otherwise change the isolation of
    // the following ones.
    c.ca->areas.session->initial_isolation = k.initial_isolation;
    set_text(c, k.text);
    p08analyzeconnectstatm(c.ca, c.xa());
    EXPECT_EQ(message_number(), k.sqlcode);
    EXPECT_EQ(c.ca->velnomode, k.mode);
    EXPECT_EQ(entry()->isolation, k.isolation);
    EXPECT_EQ(entry()->timeout, k.timeout);
    EXPECT_EQ(entry()->cachelimit, k.cachelimit);
    EXPECT_EQ(user(), k.user ? padded(k.user, 18) : unchanged_user);
    EXPECT_EQ(cryptname(), k.password ? scrambled(k.password) : unchanged_pw);
    EXPECT_EQ(c.ca->areas.session->connect_kind, k.connect_kind);
    // The text is compared just where a row gives one; the rows that expect an error leave it
    // open.
    if (k.after != nullptr) {
      EXPECT_EQ(text(c), k.after);
    }
  }
}

// A reference other than 0 marks a connected session, and that check comes before any work on the
// text. The statement would otherwise be upper-cased and its user and password stored.
TEST_F(ConnectStatement, AConnectedSessionChangesNothing) {
  entry()->reference = 3;
  c.ca->velnomode = sqlmode_corvan;
  const std::string statement = "connect x identified by y sqlmode db2!";
  set_text(c, statement);
  p08analyzeconnectstatm(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, -752);
  EXPECT_EQ(std::string(c.ca->sqlerrmc, 25), "SESSION ALREADY CONNECTED");
  EXPECT_EQ(text(c), statement);
  EXPECT_EQ(user(), padded("PRESET", 18));
  EXPECT_EQ(c.ca->velnomode, sqlmode_corvan);
  EXPECT_EQ(entry()->isolation, -1);
  // An error already set: nothing is analysed.
  entry()->reference = 0;
  p08analyzeconnectstatm(c.ca, c.xa());
  EXPECT_EQ(text(c), statement);
}

// ---- Precompiled modules: user and password from host variables ------------------------

struct HostVariables : ConnectStatement {
  // Supplies the statement, parameter, host variable and type tables that a precompiled CONNECT
  // takes its values from.
  Module m{language_c};

  // Statement 1 gets one parameter entry per value, each a CHAR variable of
  // its value's length (or of the given type).
  sqlxatype* statement(const std::vector<std::pair<int16_t, std::string>>& values) {
    // Parameter entries are numbered from 1, so the first new one is the current size plus 1. This
    // has to be read before the loop adds entries.
    m.statement().first_parameter = static_cast<int16_t>(m.parameters.size() + 1);
    for (const auto& [type, value] : values) {
      int16_t t = m.type(type, static_cast<int32_t>(value.size()));
      m.parameter(2, m.hostvar(0, t, 0, value.data(), value.size()));
    }
    m.statement().parameter_count = static_cast<int16_t>(values.size());
    c.ca->sqlcaxa.xa_language = language_c;
    return m.xa();
  }
};

// A single host variable may hold user and password with a slash between them, which sets
// connect_kind to 4. The slash counts only within the width of a user name: in
// "a-very-long-user-name-here/pw" it is character 27, so the name is cut to 18 characters and no
// password is taken.
TEST_F(HostVariables, UserAndPasswordTogetherOrApart) {
  struct Case {
    const char* text;
    // Type and bytes of each variable. The strings with a zero or a length prefix are built with
    // an explicit size, because the constructor would otherwise stop at the first zero:
    // "scott/tiger\0junk" has 16 bytes, of which type 7 uses those before the zero.
    std::vector<std::pair<int16_t, std::string>> values;
    // nullptr means that PRESET is still there, which "/ " gives for user and password. An empty
    // string means that the field was overwritten with blanks, as after the unsupported type 1.
    const char* user;
    const char* password;
    int16_t connect_kind;
    // A differing SQL mode gives -707 for a module's statement, not the -756 of the call
    // interface, and user and password are stored all the same.
    int32_t sqlcode;
  } cases[] = {
      {"CONNECT :U IDENTIFIED BY :P!", {{6, "user1"}, {6, "pw1"}}, "user1", "pw1", 0, 0},
      {"CONNECT DEUSER IDENTIFIED BY :P!", {{6, "pw2"}}, "DEUSER", "pw2", 0, 0},
      {"CONNECT :UP!", {{7, std::string("scott/tiger\0junk", 16)}}, "scott", "tiger", 4, 0},
      {"CONNECT:UP!", {{6, "scott/tiger"}}, "scott", "tiger", 4, 0},
      {"CONNECT :UP!", {{6, "/ "}}, nullptr, nullptr, 4, 0},
      {"CONNECT :UP!", {{6, "nameonly"}}, "nameonly", nullptr, 0, 0},
      {"CONNECT :UP!", {{6, "a-very-long-user-name-here/pw"}}, "a-very-long-user-n", nullptr, 0,
       0},
      {"CONNECT :U IDENTIFIED BY :P!", {{15, std::string("\x04\x00user", 6)},
                                        {20, std::string("\x02pwxx", 5)}},
       "user", "pw", 0, 0},
      {"CONNECT :U!", {{1, "1234"}}, "", nullptr, 0, -883},
      {"CONNECT :U IDENTIFIED BY :P SQLMODE ORACLE!", {{6, "u"}, {6, "p"}}, "u", "p", 0, -707},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    scripted::reset_sessions(c.ca);
    preset();
    c.ca->velnomode = sqlmode_corvan;
    // The tables refer to each other by index, so they are emptied together. Entries left in one
    // of them would shift the numbers that statement() hands out.
    m.parameters.clear();
    m.hostvars.clear();
    m.types.clear();
    m.values.clear();
    sqlxatype* xa = statement(k.values);
    set_text(c, k.text);
    p08analyzeconnectstatm(c.ca, xa);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(user(), k.user ? padded(k.user, 18) : padded("PRESET", 18));
    EXPECT_EQ(cryptname(), k.password ? scrambled(k.password) : std::string(24, 'c'));
    EXPECT_EQ(c.ca->areas.session->connect_kind, k.connect_kind);
  }
}

// Whatever its type, a value arrives as 40 characters, cut or filled with blanks. Type 15 starts
// with a two-byte length, low byte first, and type 20 with a one-byte length, so "\x02" before
// "abcdef" yields "ab". Type 7 ends at its zero, or at 40 characters if none comes first.
TEST_F(HostVariables, ValuesOfEachTypeAsFortyCharacters) {
  struct Case {
    int16_t type;
    // The length bytes are a separate literal from "abcdef", since a hex escape takes in the hex
    // digits that follow it and would swallow the letters.
    std::string value;
    int32_t declared;
    std::string expected;  // without the blanks behind it
    int32_t sqlcode;
  } cases[] = {
      {6, "abc  ", 5, "abc", 0},
      {8, std::string(50, 'x'), 50, std::string(40, 'x'), 0},
      {10, "ten", 3, "ten", 0},
      {7, std::string("cstr\0rest", 9), 9, "cstr", 0},
      {7, std::string(45, 'y'), 0, std::string(40, 'y'), 0},
      {15, std::string("\x03\x00" "abcdef", 8), 8, "abc", 0},
      {20, std::string("\x02" "abcdef", 7), 7, "ab", 0},
      {0, "xx", 2, "", -883},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    m.parameters.clear();
    m.hostvars.clear();
    m.types.clear();
    m.values.clear();
    sqlxatype* xa = statement({{k.type, k.value}});
    // Replaces the length that statement() took from the value. The entry just added is the last
    // one, so this has to follow that call.
    m.types.back().length = k.declared;
    p03sqlcaareainit(c.ca);
    char value[connect_parameter_width];
    int32_t counter = 0;
    p08getconparameter(c.ca, xa, &counter, value);
    // The counter moves on to the next parameter even when the type is rejected with -883.
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    // The buffer has no terminating zero, so the 40 characters are taken by count.
    EXPECT_EQ(std::string(value, 40), padded(k.expected, 40));
  }
}

// Follows one precompiled CONNECT through a session number that is refused, a valid one, and the
// release of the session.
TEST_F(HostVariables, NextSessionAndReleaseOfAPrecompiledStatement) {
  sqlxatype* xa = statement({{6, "user1"}});
  c.ca->velnomode = sqlmode_corvan;
  set_text(c, "CONNECT :U!");
  c.ca->areas.packet->current_session = 9;
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -806);

  c.ca->areas.packet->current_session = 1;
  // The -806 has to be cleared first, because an error already set keeps the statement from being
  // analysed.
  p03sqlcaareainit(c.ca);
  // Starts as a parse message, so the check for message_plain below shows that p08nextsession
  // changed it.
  c.reply().message_type = message_parse;
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(user(), padded("user1", 18));
  EXPECT_EQ(m.statement().connect_mark, 3);
  EXPECT_EQ(c.reply().message_type, message_plain);

  // A statement of parse-id kind 10 ended the session on the kernel's side.
  scripted::Kernel kernel;
  scripted::set_serverdb(entry(), "DB1");
  p03_sqlconnect(c.ca);
  // The release needs an open session; without this check a failed connect would make the
  // reference of 0 below prove nothing.
  ASSERT_NE(entry()->reference, 0);
  m.statement().parsid[10] = 10;
  c.ca->velnomode = sqlmode_oracle;
  c.ca->areas.session->connect_kind = 4;
  p08relsess(c.ca, xa);
  EXPECT_EQ(entry()->reference, 0);
  EXPECT_EQ(scripted::script.releases, 1);
  // The session is released once without a request to the kernel, which has already ended it. The
  // session choice and connect_kind go back to 0 as well.
  EXPECT_EQ(scripted::script.requests, 0);
  EXPECT_EQ(c.ca->areas.session->connect_kind, 0);
  EXPECT_EQ(c.ca->areas.packet->current_session, 0);
}

}  // namespace
