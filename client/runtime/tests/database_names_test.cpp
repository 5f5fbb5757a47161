// Sessions by database name: the AT and USING clauses of a precompiled
// module's CONNECT as a table of the module's database names, the 51st
// name refused, the connect string into a session, the choice of a
// session by name (a connected name found again, a new name on the first
// free session, the ninth name while all eight are connected refused and
// session 9 sending nothing), and database names and connect strings from
// host variables.
#include "client/runtime/database_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/rte/tests/user_key_test_support.h"
#include "client/rte/user_key_file.h"
#include "client/runtime/areas.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using runtime_test::str;
using scripted::padded;
using statement_test::Module;
using statement_test::set_text;

const bool diag_ready = (lorva_test::use_diag_file(), true);

struct DatabaseNames : ::testing::Test {
  lorva_test::TempDir home;
  lorva_test::ScopedEnv home_env{"HOME", home.path()};
  Context c;
  Module m{language_c};

  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
    c.ca->velnomode = sqlmode_oracle;
    m.dbnames.resize(sqlxa_dbnames_max);
    m.xa();
  }
  sqlca_session_entry* session(int n) { return sqlca_session(c.ca, n); }
  sqlxa_dbname_entry& dbname(int n) { return m.dbnames[static_cast<size_t>(n - 1)]; }
  int16_t current() { return c.ca->areas.packet->current_session; }
  void set_current(int16_t n) { c.ca->areas.packet->current_session = n; }
  // Statement n of the module becomes current (the module gets as many).
  sqlxatype* statement(int n) {
    if (m.statements.size() < static_cast<size_t>(n)) m.statements.resize(static_cast<size_t>(n));
    m.area.xa.xa_stmt_kind = static_cast<int16_t>(n);
    return m.xa();
  }
  // The analysis of a CONNECT text of statement n on a free session 1.
  void analyse(const std::string& text, int n = 1) {
    sqlxatype* xa = statement(n);
    set_current(1);
    session(1)->reference = 0;
    set_text(c, text);
    p08analyzeconnectstatm(c.ca, xa);
  }
  // A table entry as the precompiler leaves it: the name, a connect string.
  int16_t named(const std::string& name, const std::string& connect = "") {
    const int16_t n = static_cast<int16_t>(++m.area.dbname_count);
    sqlxa_dbname_entry& e = dbname(n);
    std::memcpy(e.name, padded(name, 18).data(), 18);
    std::memcpy(e.connect_string, padded(connect, 64).data(), 64);
    e.using_hostvar = 0;
    e.name_hostvar = 0;
    e.session = 0;
    return n;
  }
  // Statement n names database-name entry `entry`.
  sqlxatype* naming(int n, int16_t entry) {
    sqlxatype* xa = statement(n);
    m.statements[static_cast<size_t>(n - 1)].dbname = entry;
    return xa;
  }
  void connect_all() {
    for (int n = 1; n <= 8; ++n) session(n)->reference = 100 + n;
  }
  // A host variable of `type` holding `value`, declared `declared` long.
  int16_t variable(int16_t type, const std::string& value, int32_t declared) {
    return m.hostvar(0, m.type(type, declared), 0, value.data(), value.size());
  }
};

TEST_F(DatabaseNames, TheAtAndUsingClausesFillTheModulesTable) {
  struct Case {
    const char* text;
    int32_t sqlcode;
    int16_t count;             // entries in use afterwards
    int16_t statement_entry;   // the statement's word 42
    const char* name;          // of that entry
    const char* connect;       // its connect string
  } cases[] = {
      {"CONNECT U IDENTIFIED BY P AT DB1!", 0, 1, 1, "DB1", ""},
      {"connect u at db1 using 'a:HOST1-MYDB'!", 0, 1, 1, "DB1", "a:HOST1-MYDB"},
      {"CONNECT U AT \"Mixed\"!", 0, 1, 1, "Mixed", ""},
      {"CONNECT U AT EIGHTEEN_CHARS_ABC!", 0, 1, 1, "EIGHTEEN_CHARS_ABC", ""},
      {"CONNECT U AT DB1 USING 'it''s:H-D'!", 0, 1, 1, "DB1", "it's:H-D"},
      {"CONNECT U AT DB1 USING 'x'!", 0, 1, 1, "DB1", "x"},
      // What AT must be followed by: a name of at most 18 characters.
      {"CONNECT U AT 'DB1'!", -707, 0, 0, nullptr, nullptr},
      {"CONNECT U AT :V!", -707, 0, 0, nullptr, nullptr},
      {"CONNECT U AT !", -707, 0, 0, nullptr, nullptr},
      {"CONNECT U AT NINETEEN_CHARS_ABCD!", -707, 0, 0, nullptr, nullptr},
      // And USING: a string of at most 64 characters, or a parameter.
      {"CONNECT U AT DB1 USING DB2!", -707, 1, 1, "DB1", ""},
      {"CONNECT U AT DB1 USING 42!", -707, 1, 1, "DB1", ""},
      {"CONNECT U AT DB1 USING '"
       "x:HOST-DB34567890123456789012345678901234567890123456789012345678'!",
       -707, 1, 1, "DB1", ""},
      {"CONNECT U AT DB1 USING '"
       "x:HOST-DB3456789012345678901234567890123456789012345678901234567'!",
       0, 1, 1, "DB1", "x:HOST-DB3456789012345678901234567890123456789012345678901234567"},
      // The clauses in their order only, and nothing behind them.
      {"CONNECT U USING 'x:H-D' AT DB1!", -707, 0, 0, nullptr, nullptr},
      {"CONNECT U AT DB1 EXTRA!", -707, 1, 1, "DB1", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    m.area.dbname_count = 0;
    m.statements.assign(1, sqlxa_statement_entry{});
    c.ca->areas.session->connect_kind = 0;
    analyse(k.text);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(m.area.dbname_count, k.count);
    EXPECT_EQ(m.statements[0].dbname, k.statement_entry);
    if (k.name != nullptr) {
      EXPECT_EQ(str(dbname(1).name), padded(k.name, 18));
      EXPECT_EQ(str(dbname(1).connect_string), padded(k.connect, 64));
      EXPECT_EQ(dbname(1).using_hostvar, 0);
    }
    EXPECT_EQ(c.ca->areas.session->connect_kind, 4);
  }
}

TEST_F(DatabaseNames, ANameIsEnteredOnceAndTheFiftyFirstIsRefused) {
  // AT DB1, AT DB2 and AT DB1 again in three statements of one module.
  analyse("CONNECT U AT DB1!", 1);
  analyse("CONNECT U AT DB2!", 2);
  analyse("CONNECT U AT DB1!", 3);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(m.area.dbname_count, 2);
  EXPECT_EQ(m.statements[0].dbname, 1);
  EXPECT_EQ(m.statements[1].dbname, 2);
  EXPECT_EQ(m.statements[2].dbname, 1);

  for (int n = 3; n <= 50; ++n) analyse("CONNECT U AT NAME" + std::to_string(n) + "!", 4);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(m.area.dbname_count, 50);
  EXPECT_EQ(m.statements[3].dbname, 50);
  EXPECT_EQ(str(dbname(50).name), padded("NAME50", 18));

  // The 51st name finds no entry: refused, and the statement names none.
  analyse("CONNECT U AT NAME51!", 4);
  EXPECT_EQ(c.ca->sqlcode, -707);
  EXPECT_EQ(m.area.dbname_count, 50);
  EXPECT_EQ(m.statements[3].dbname, 0);
  // A name of the table is still found.
  analyse("CONNECT U AT NAME7!", 4);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(m.statements[3].dbname, 7);

  // A module whose table has room for fewer: no entry beyond its room.
  m.dbnames.resize(2);
  m.area.dbname_count = 2;
  analyse("CONNECT U AT NAME3!", 1);
  EXPECT_EQ(c.ca->sqlcode, -707);
  EXPECT_EQ(m.area.dbname_count, 2);
  // A count the module got wrong is held to the room too.
  m.area.dbname_count = 900;
  analyse("CONNECT U AT DB2!", 1);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(m.statements[0].dbname, 2);

  // The call interface has no table: only the syntax counts.
  c.ca->sqlcaxa.xa_language = language_call;
  p03sqlcaareainit(c.ca);
  set_text(c, "CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE AT DB9 USING 'x:H-D'!");
  p08analyzeconnectstatm(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, 0);
}

TEST_F(DatabaseNames, AConnectStringGivesTheSessionItsNodeAndDatabase) {
  struct Case {
    const char* connect;
    bool result;
    const char* node;  // nullptr: unchanged
    const char* db;    // nullptr: unchanged
  } cases[] = {
      {"a:HOST1-MYDB", true, "HOST1", "MYDB"},
      {"user/pw@x:HOST1-MYDB", true, "HOST1", "MYDB"},
      {"a:b:c-d", true, "b:c", "d"},
      {"a:-DB", true, "", "DB"},
      {"a:NODE-", true, "NODE", ""},
      {"HOST1-MYDB", true, nullptr, nullptr},
      {"a:HOST1", true, nullptr, nullptr},
      {"", true, nullptr, nullptr},
      {"a:H-DATABASE_OF_18_CHS", true, "H", "DATABASE_OF_18_CHS"},
      {"a:H-DATABASE_OF_19_CHRS", false, "H", nullptr},
      // The database fills the field up to its end: no blank behind it.
      {"a:H-DB3456789012345678901234567890123456789012345678901234567890", true, "H",
       nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.connect);
    sqlca_session_entry* e = session(3);
    std::memcpy(e->servernode, padded("OLDNODE", 64).data(), 64);
    std::memcpy(e->serverdb, padded("OLDDB", 18).data(), 18);
    e->timeout = 30;
    e->cachelimit = 500;
    EXPECT_EQ(p08bfillga(c.ca->areas.session, 3, padded(k.connect, 64).data()), k.result);
    EXPECT_EQ(str(e->servernode), padded(k.node ? k.node : "OLDNODE", 64));
    EXPECT_EQ(str(e->serverdb), padded(k.db ? k.db : "OLDDB", 18));
    EXPECT_EQ(e->timeout, -1);
    EXPECT_EQ(e->cachelimit, -1);
  }
  // No session behind the eighth is touched.
  EXPECT_TRUE(p08bfillga(c.ca->areas.session, 9, padded("a:H-D", 64).data()));
}

TEST_F(DatabaseNames, AConnectChoosesTheSessionOfItsName) {
  const int16_t db1 = named("DB1", "x:HOST1-MYDB");
  const int16_t db2 = named("DB2", "x:HOST2-OTHERDB");
  set_current(1);

  // DB1 is new: the first free session is its own and current.
  sqlxatype* xa = naming(1, db1);
  set_text(c, "CONNECT U IDENTIFIED BY P AT DB1!");
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(dbname(db1).session, 1);
  EXPECT_EQ(str(session(1)->atname), padded("DB1", 18));
  EXPECT_EQ(str(session(1)->servernode), padded("HOST1", 64));
  EXPECT_EQ(str(session(1)->serverdb), padded("MYDB", 18));
  EXPECT_EQ(str(session(1)->user), padded("U", 18));
  session(1)->reference = 101;  // the connect went through

  // DB2 on session 2, the first that is not connected.
  xa = naming(2, db2);
  set_text(c, "CONNECT U2 AT DB2!");
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(str(session(2)->atname), padded("DB2", 18));
  EXPECT_EQ(str(session(2)->serverdb), padded("OTHERDB", 18));
  EXPECT_EQ(str(session(2)->user), padded("U2", 18));
  session(2)->reference = 102;

  // DB1 again: connected already.
  set_current(2);
  xa = naming(3, db1);
  set_text(c, "CONNECT U AT DB1!");
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -752);
  EXPECT_EQ(current(), 1);

  // A statement that names a database runs on its session.
  set_current(5);
  xa = naming(4, db2);
  p03sqlcaareainit(c.ca);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 2);
  // A statement that names none leaves the current session alone.
  xa = naming(5, 0);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(current(), 2);

  // A new name for a statement: the first free session takes it.
  const int16_t db3 = named("DB3");
  xa = naming(6, db3);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(dbname(db3).session, 3);
  EXPECT_EQ(str(session(3)->atname), padded("DB3", 18));

  // A released session is free again; its name stays until another comes.
  session(1)->reference = 0;
  xa = naming(7, db2);
  const int16_t db4 = named("DB4");
  xa = naming(7, db4);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(str(session(1)->atname), padded("DB4", 18));

  // An all-blank name chooses nothing.
  const int16_t blank = named("");
  set_current(4);
  xa = naming(8, blank);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(current(), 4);
}

TEST_F(DatabaseNames, TheNinthNameFindsNoSessionAndSessionNineSendsNothing) {
  scripted::Kernel kernel;
  int16_t names[10] = {};
  for (int n = 1; n <= 9; ++n) names[n] = named("DB" + std::to_string(n));
  // Eight names on the eight sessions, each connected.
  for (int n = 1; n <= 8; ++n) {
    sqlxatype* xa = naming(n, names[n]);
    p03sqlcaareainit(c.ca);
    p08bgetsession(c.ca, xa);
    ASSERT_EQ(current(), n);
    session(n)->reference = 100 + n;
  }
  // The name on session 8 is found for a later statement.
  set_current(1);
  sqlxatype* xa = naming(10, names[8]);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 8);

  // A ninth name: no session, runtime error 5, the number 9.
  xa = naming(11, names[9]);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -806);
  EXPECT_EQ(current(), session_none_free);
  EXPECT_EQ(dbname(names[9]).session, session_none_free);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(session(n)->reference, 100 + n) << n;
    EXPECT_EQ(str(session(n)->atname), padded("DB" + std::to_string(n), 18)) << n;
  }

  // A later statement without a database name: its order is refused on
  // session 9, and nothing is sent.
  p03cmdinit(c.ca, message_plain);
  p03request(c.ca);
  p03receive(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -806);
  EXPECT_EQ(scripted::script.requests, 0);

  // A CONNECT AT the ninth name: the session stays as it was, and the
  // analysis finds it connected.
  set_current(3);
  xa = naming(12, names[9]);
  set_text(c, "CONNECT U AT DB9!");
  p08nextsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -752);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(dbname(names[9]).session, session_none_free);

  int16_t free_session = 0;
  p08bfindgaempty(c.ca, &free_session);
  EXPECT_EQ(free_session, session_none_free);
}

TEST_F(DatabaseNames, AFreeSessionGetsItsStoredConnectParameters) {
  char err[40];
  uint8_t ok = 0;
  sqlxuopenuser(err, &ok);
  ASSERT_EQ(ok, 1);
  for (const char* key : {"DEFAULT", "K2", "K3"}) {
    xuser_entry e = xuser_test::stored_entry(key, std::string(key) + "USER");
    sqlputuser(&e, err, &ok);
    ASSERT_EQ(ok, 1);
  }
  sqlxucloseuser(err, &ok);
  ASSERT_EQ(ok, 1);

  session(1)->reference = 101;
  const int16_t db = named("DB2", "x:HOST2-MYDB");
  sqlxatype* xa = naming(1, db);
  set_text(c, "CONNECT ? AT DB2!");
  set_current(1);
  p08bsetupsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 2);
  EXPECT_EQ(str(session(2)->user), padded("K2USER", 18));
  EXPECT_EQ(str(session(2)->userkey), padded("K2", 18));
  // The connect string wins over the stored node and database, and the
  // stored time-out and cache limit are unset.
  EXPECT_EQ(str(session(2)->servernode), padded("HOST2", 64));
  EXPECT_EQ(str(session(2)->serverdb), padded("MYDB", 18));
  EXPECT_EQ(session(2)->timeout, -1);
  EXPECT_EQ(session(2)->cachelimit, -1);

  // A server database the field cannot hold is refused, not cut.
  const int16_t db3 = named("DB3", "x:HOST3-DATABASE_OF_19_CHRS");
  xa = naming(2, db3);
  session(2)->reference = 102;
  p03sqlcaareainit(c.ca);
  p08bsetupsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -707);
  EXPECT_EQ(current(), 3);
  EXPECT_EQ(str(session(3)->serverdb), padded("STOREDDB", 18));
}

TEST_F(DatabaseNames, ConnectStringsAndNamesFromHostVariables) {
  // USING with a parameter: the statement's last host variable.
  const int16_t skipped = variable(6, "x:NOT-THIS", 10);
  const int16_t cs = variable(15, std::string("\x0e\x00" "x:HOSTV-DBV   ", 16), 16);
  m.statement().first_parameter = m.parameter(2, skipped);
  m.parameter(2, cs);
  m.statement().parameter_count = 2;
  analyse("CONNECT U AT DB1 USING :CS!");
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(dbname(1).using_hostvar, cs);
  EXPECT_EQ(str(dbname(1).connect_string), padded("x:HOSTV-DBV", 64));
  // A variable of another type is refused.
  m.types[static_cast<size_t>(m.hostvars[static_cast<size_t>(cs - 1)].word2 - 1)].hostvartype = 1;
  m.area.dbname_count = 0;
  analyse("CONNECT U AT DB1 USING :CS!");
  EXPECT_EQ(c.ca->sqlcode, -883);

  // The connect string fetched again before the connect, from type 20.
  m.area.dbname_count = 0;
  const int16_t db = named("DB5");
  dbname(db).using_hostvar = variable(20, "\x0b" "x:HOST5-DB5 and more", 21);
  sqlxatype* xa = naming(1, db);
  set_current(1);
  p03sqlcaareainit(c.ca);
  p08bsetupsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(str(dbname(db).connect_string), padded("x:HOST5-DB5", 64));
  EXPECT_EQ(str(session(1)->servernode), padded("HOST5", 64));
  EXPECT_EQ(str(session(1)->serverdb), padded("DB5", 18));
  // ... where another type is runtime error 9.
  dbname(db).using_hostvar = variable(0, "\x01\x00", 2);
  xa = m.xa();
  p03sqlcaareainit(c.ca);
  p08bgethostvar(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -817);

  // A name in a host variable, fetched for each statement.
  const int16_t byvar = named("");
  dbname(byvar).name_hostvar = variable(7, std::string("FROMVAR\0junk", 12), 12);
  session(1)->reference = 101;
  std::memcpy(session(1)->atname, padded("FROMVAR", 18).data(), 18);
  xa = naming(2, byvar);
  set_current(4);
  p03sqlcaareainit(c.ca);
  p08bgetsession(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(str(dbname(byvar).name), padded("FROMVAR", 18));
}

TEST_F(DatabaseNames, TheTextOfADatabaseNameByTheVariablesType) {
  const std::string x64(64, 'x');
  struct Case {
    int16_t type;
    std::string value;
    int32_t declared;
    std::string text;  // without the blanks behind it
    int32_t sqlcode;
  } cases[] = {
      {6, "NAME6     ", 10, "NAME6", 0},
      {8, "NAME8  ", 7, "NAME8", 0},
      {10, "NAME10", 6, "NAME10", 0},
      {7, std::string("NAME7\0xyz", 9), 9, "NAME7", 0},
      {7, x64 + std::string("\0", 1), 0, x64, 0},
      {7, x64 + "y" + std::string("\0", 1), 70, x64, -706},
      {15, std::string("\x03\x00" "ABCDEF", 8), 8, "ABC", 0},
      {15, std::string("\x3e\x00", 2) + x64, 66, x64.substr(0, 62), 0},
      {15, std::string("\x3f\x00", 2) + x64, 66, x64.substr(0, 62), -706},
      {20, "\x02" "ABC", 4, "AB", 0},
      {20, "\x40" + x64, 65, x64.substr(0, 63), -706},
      {35, std::string("\x04\x00\x00\x00" "WXYZ", 8), 8, "WXYZ", 0},
      {35, std::string("\x3d\x00\x00\x00", 4) + x64, 68, x64.substr(0, 60), -706},
      {0, "\x01\x00", 2, "", -9803},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "type " << k.type << " " << k.value.size());
    const int16_t v = variable(k.type, k.value, k.declared);
    m.xa();
    p03sqlcaareainit(c.ca);
    char text[64];
    int32_t length = -1;
    p08bpagetdbvariable(c.ca, m.xa(), v, text, &length);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(std::string(text, 64), padded(k.text, 64));
    EXPECT_EQ(length, static_cast<int32_t>(k.text.size()));
  }
  // A variable without address.
  const int16_t none = m.hostvar(0, m.type(6, 8));
  p03sqlcaareainit(c.ca);
  char text[64];
  int32_t length = -1;
  p08bpagetdbvariable(c.ca, m.xa(), none, text, &length);
  EXPECT_EQ(c.ca->sqlcode, -702);
  EXPECT_EQ(length, 0);
}

}  // namespace
