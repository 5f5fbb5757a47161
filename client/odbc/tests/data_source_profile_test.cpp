// The data-source profile: the reader over a temporary odbc.ini below the
// relocated spool root, the look-up in the data source's section and in
// "Default", the server database and node of a data source, and what a
// connect reads into its connection, numbers and words.
#include "client/odbc/data_source_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "client/odbc/tests/driver_fixture.h"

namespace {

// Each test gets its own environment directory and writes odbc.ini there as often as it needs. A
// later write replaces the earlier file, so one test can walk through many profiles, and a test
// that has written none sees no file at all.
class ProfileTest : public driver_test::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The profile is written to config/odbc.ini, so its directory has to be there before the first
    // write_profile.
    mkdir(environment.dir().file("config").c_str(), 0700);
  }
  void write_profile(const std::string& text) {
    environment.dir().write("config/odbc.ini", text);
  }
  struct Found {
    int16_t result;
    std::string value;
    uint16_t from_default;
  };
  // One look-up with all its results. A key that is found nowhere gives result 0, the value "?"
  // and from_default 0, so callers must tell a missing key by the result and not by an empty
  // value.
  Found look_up(const char* dsn, const char* key, int16_t size = profile_value_size) {
    char out[profile_value_size] = {};
    uint16_t length = 0;
    // 9 is neither of the two answers, so a look-up that forgets to set the flag fails the
    // comparison.
    uint16_t from_default = 9;
    const int16_t result = pa07GetODBCProfile(dsn, key, out, size, &length, &from_default);
    // The length counts the characters without the NUL. It is compared only for a key that was
    // found.
    if (result == 1) {
      EXPECT_EQ(std::strlen(out), length);
    }
    return {result, out, from_default};
  }
};

// Several lines here are traps for the reader: an entry before any section, a key given twice, a
// second section of the same name, and a header without its bracket, which still ends [Default],
// so that LongVarTrunc belongs to no section that can be asked for.
const char profile[] =
    "ServerDB = BEFOREANYSECTION\n"
    "; a comment\n"
    "   [  lorva  ]   \n"
    "   servernode   =   hostA  \t \n"
    "ServerDB=LORVADB\n"
    "Sqlmode = oracle\n"
    "SQLMODE = ansi\n"
    "PositionedStatements = 15\n"
    "AutoCommit = ?\n"
    "a line without the sign\n"
    "MaxBlockSize =\n"
    "[lorva]\n"
    "ServerDB = SECOND\n"
    "IsolationLevel = Repeatable\n"
    "[Default]\n"
    "AutoCommit = no\n"
    "ActiveStmts = 70000\n"
    "ServerNode = defaulthost\n"
    "[unclosed\n"
    "LongVarTrunc = LONG_MAX\n"
    "[Other]\n"
    "ServerDB = hostB:OTHERDB\n";

// The look-up turns to [Default] when the key is missing in the section or the section itself is
// missing. AutoCommit is "?" in [lorva], so "no" comes from [Default] with the flag 1, while the
// empty MaxBlockSize counts as found and ends the search.
TEST_F(ProfileTest, KeysComeFromTheFirstSectionOfTheNameThenFromDefault) {
  write_profile(profile);
  struct Case {
    const char* dsn;
    const char* key;
    int16_t result;
    const char* value;
    uint16_t from_default;
  } cases[] = {
      {"lorva", "ServerDB", 1, "LORVADB", 0},             // not before the section, not the second
      {"LORVA", "SERVERNODE", 1, "hostA", 0},             // names in any case, blanks cut
      {"lorva", "Sqlmode", 1, "ansi", 0},                 // the later line wins
      {"lorva", "PositionedStatements", 1, "15", 0},      // a key of 20 characters
      {"lorva", "AutoCommit", 1, "no", 1},                // "?" counts as missing
      {"lorva", "ActiveStmts", 1, "70000", 1},
      {"lorva", "MaxBlockSize", 1, "", 0},                // an empty value is a value
      {"lorva", "IsolationLevel", 0, "?", 0},             // only in the second section
      {"lorva", "LongVarTrunc", 0, "?", 0},               // behind a header without ']'
      {"lorva", "Missing", 0, "?", 0},
      {"nosuch", "ServerNode", 1, "defaulthost", 1},
      {"Other", "ServerDB", 1, "hostB:OTHERDB", 0},
      {"Positioned", "PositionedStatements", 0, "?", 0},  // no prefix match of names
  };
  for (const Case& c : cases) {
    const Found f = look_up(c.dsn, c.key);
    EXPECT_EQ(c.result, f.result) << c.dsn << " " << c.key;
    // f.value is a std::string, so this compares characters and not pointers.
    EXPECT_EQ(c.value, f.value) << c.dsn << " " << c.key;
    EXPECT_EQ(c.from_default, f.from_default) << c.dsn << " " << c.key;
  }
}

TEST_F(ProfileTest, TheReaderCutsToTheBufferAndReadsNoFileAsAnEmptyOne) {
  char buffer[8];
  // The result is the number of characters stored, without the NUL. No profile has been written
  // yet, so the three characters of "dft" come back.
  EXPECT_EQ(3, GetPrivateProfileString("lorva", "ServerDB", "dft", buffer, sizeof buffer,
                                       profile_file_name));
  EXPECT_STREQ("dft", buffer) << "no file: the default";
  write_profile(profile);
  // "LORVADB" and its NUL fill the 8 bytes exactly.
  EXPECT_EQ(7, GetPrivateProfileString("lorva", "ServerDB", "dft", buffer, sizeof buffer,
                                       profile_file_name));
  EXPECT_STREQ("LORVADB", buffer);
  // With a size of 5 there is room for four characters and the NUL.
  EXPECT_EQ(4, GetPrivateProfileString("lorva", "ServerDB", "dft", buffer, 5, profile_file_name));
  EXPECT_STREQ("LORV", buffer);
  EXPECT_EQ(3, GetPrivateProfileString("nosuch", "ServerDB", "dft", buffer, sizeof buffer,
                                       profile_file_name));
  EXPECT_EQ(0, GetPrivateProfileString("lorva", "ServerDB", "dft", buffer, 0, profile_file_name));
  // The key is in the file, yet a null default gives 0, as a size of 0 and a null file name do.
  EXPECT_EQ(0, GetPrivateProfileString("lorva", "ServerDB", nullptr, buffer, 8, profile_file_name));
  EXPECT_EQ(0, GetPrivateProfileString("lorva", "ServerDB", "dft", buffer, 8, nullptr));

  // Without an entry the section's lines follow one another.
  write_profile("[s]\na=1\n  b = 2\n[t]\nc=3\n");
  char all[64];
  // "a=1" and "b = 2" give 3 + 5 = 8 characters: leading blanks are cut, blanks inside stay, no
  // separator stands between the lines, and section [t] adds nothing.
  EXPECT_EQ(8, GetPrivateProfileString("s", nullptr, "", all, sizeof all, profile_file_name));
  EXPECT_STREQ("a=1b = 2", all);
  // The buffer's size limits the joined lines too: 6 bytes hold five characters and the NUL.
  EXPECT_EQ(5, GetPrivateProfileString("s", nullptr, "", all, 6, profile_file_name));

  // A file named with a '/' is read where it is.
  environment.dir().write("elsewhere.ini", "[x]\nk = v\n");
  const std::string path = environment.dir().file("elsewhere.ini");
  EXPECT_EQ(1, GetPrivateProfileString("x", "k", "", buffer, sizeof buffer, path.c_str()));
  EXPECT_STREQ("v", buffer);
}

TEST_F(ProfileTest, TheRestOfALongLineIsNoLineOfItsOwn) {
  // The reader keeps 254 characters of a line. This padding puts "ServerDB=EVIL" right behind
  // them, where a reader that took the rest for a new line would find a valid entry.
  const std::string padding(254, 'x');
  write_profile("[lorva]\n" + padding + "ServerDB=EVIL\nServerNode = " + std::string(300, 'n') +
                "\nActiveStmts=5\n");
  EXPECT_EQ(0, look_up("lorva", "ServerDB").result);
  const Found node = look_up("lorva", "ServerNode");
  // The 254 characters kept include the 13 of "ServerNode = ", which leaves 241 for the value.
  EXPECT_EQ(254u - std::strlen("ServerNode = "), node.value.size());
  // The line behind the overlong one is read as usual, so the rest is skipped just up to its line
  // end.
  EXPECT_EQ("5", look_up("lorva", "ActiveStmts").value);
}

TEST_F(ProfileTest, ComparesTheWordBeforeTheTerminatorWholeAndWithoutCase) {
  // A match returns the place behind the terminator, with the blanks there still uncut. Blanks
  // around the word do not count.
  EXPECT_STREQ(" v", pa07compare("  Key  = v", "KEY", '='));
  EXPECT_STREQ("", pa07compare("lorva]", "LORVA", ']'));
  // A null pointer means no match: here the word is longer than the name, then the terminator is
  // missing, then a second word stands before it.
  EXPECT_EQ(nullptr, pa07compare("Keys = v", "KEY", '='));
  EXPECT_EQ(nullptr, pa07compare("Key v", "KEY", '='));
  EXPECT_EQ(nullptr, pa07compare("a b = v", "a", '='));
}

// The database and node fields go in with what the caller gave and come out filled. A ServerDB of
// the form node:database fills only what is empty, but a data source name of that form replaces
// both. ServerNode is taken only along with a database from the same section, so a node is never
// paired with a database it was not written for.
TEST_F(ProfileTest, ServerDatabaseAndNodeOfADataSource) {
  struct Case {
    const char* what;
    const char* profile;  // nullptr: no file
    const char* dsn;
    const char* given_db;
    const char* given_node;
    int16_t result;
    const char* db;
    const char* node;
  } cases[] = {
      {"database and node of the section", "[lorva]\nServerDB=DB1\nServerNode=h1\n", "lorva", "",
       "", 1, "DB1", "h1"},
      {"a given database keeps and reads no node", "[lorva]\nServerDB=DB1\nServerNode=h1\n",
       "lorva", "MINE", "", 1, "MINE", ""},
      {"node:database fills both", "[lorva]\nServerDB=h2:DB2\nServerNode=h1\n", "lorva", "", "",
       1, "DB2", "h2"},
      {"node:database keeps what is given", "[lorva]\nServerDB=h2:DB2\n", "lorva", "MINE",
       "mynode", 1, "MINE", "mynode"},
      {"a node of Default with a database of the section", "[lorva]\nServerDB=DB1\n"
       "[Default]\nServerNode=far\n", "lorva", "", "", 1, "DB1", ""},
      {"both from Default", "[Default]\nServerDB=DB9\nServerNode=far\n", "other", "", "", 1,
       "DB9", "far"},
      {"a given node stays", "[lorva]\nServerDB=DB1\n", "lorva", "", "given", 1, "DB1", "given"},
      {"no section and no colon", "[Other]\nServerDB=X\n", "lorva", "", "", 0, "", ""},
      {"no file", nullptr, "lorva", "GIVEN", "", 0, "", ""},
      {"no file, the name node:database", nullptr, "far:FARDB", "", "", 1, "FARDB", "far"},
      {"node:database replaces what was given", nullptr, "far:FARDB", "MINE", "mine", 1, "FARDB",
       "far"},
      {"a database of 18 characters", "[lorva]\nServerDB=ABCDEFGHIJKLMNOPQR\n", "lorva", "", "",
       1, "ABCDEFGHIJKLMNOPQR", ""},
      {"a database of 19 characters", "[lorva]\nServerDB=ABCDEFGHIJKLMNOPQRS\n", "lorva", "", "",
       0, "", ""},
  };
  const auto check = [&](const Case& c) {
    if (c.profile != nullptr) {
      write_profile(c.profile);
    } else {
      // The cases share one directory, so the file of the case before has to go.
      std::remove(environment.dir().file("config/odbc.ini").c_str());
    }
    // The sizes set the limits: 18 characters and a NUL for the database, 63 and a NUL for the
    // node.
    char db[19];
    char node[64];
    std::strcpy(db, c.given_db);
    std::strcpy(node, c.given_node);
    // The buffers are both input and output, so they are filled anew for each case.
    EXPECT_EQ(c.result, apdgdbn(c.dsn, 128, db, sizeof db, node, sizeof node)) << c.what;
    EXPECT_STREQ(c.db, db) << c.what;
    EXPECT_STREQ(c.node, node) << c.what;
  };
  for (const Case& c : cases) check(c);
  // Names longer than the fields name another server: refused, never cut.
  const std::string long_dsn = std::string(64, 'n') + ":DB";
  // The 64 characters before the colon would need 65 bytes with the NUL. The call gives 0 and
  // leaves both fields empty.
  check({"a node part of 64 characters", nullptr, long_dsn.c_str(), "", "", 0, "", ""});
  const std::string long_node = "[lorva]\nServerDB=DB1\nServerNode=" + std::string(64, 'n');
  // The database is already stored when the node is refused, so "DB1" stays behind with result 0.
  // A caller must go by the result, not by a filled field.
  check({"a ServerNode of 64 characters", long_node.c_str(), "lorva", "", "", 0, "DB1", ""});
  const std::string long_part = "[lorva]\nServerDB=" + std::string(64, 'n') + ":DB\n";
  check({"a ServerDB node of 64 characters", long_part.c_str(), "lorva", "", "", 0, "", ""});
}

// The look-ups work in both directions, and their return codes keep apart an entry that is not in
// the list (API_NO_DATA_FOUND), a call without the needed pointers (API_NOT_OK) and a name that
// was cut (API_TRUNCATE).
TEST_F(ProfileTest, ListsGiveValuesByExactNameAndNamesByValue) {
  int32_t v = 77;
  EXPECT_EQ(API_OK, pa08FromListGetInt4(pa07IsolationLevelList, "Serializable", &v));
  EXPECT_EQ(8, v);
  // The list compares case too, and a failed look-up leaves the 8 of the call before in v.
  EXPECT_EQ(API_NO_DATA_FOUND, pa08FromListGetInt4(pa07IsolationLevelList, "serializable", &v));
  EXPECT_EQ(8, v);
  v = -3;
  // Without a name the value is an input: the call tells whether v is one of the list's values. -3
  // is, 5 is not.
  EXPECT_EQ(API_OK, pa08FromListGetInt4(pa07TruncationList, nullptr, &v));
  v = 5;
  EXPECT_EQ(API_NO_DATA_FOUND, pa08FromListGetInt4(pa07TruncationList, nullptr, &v));
  EXPECT_EQ(API_NOT_OK, pa08FromListGetInt4(nullptr, "X", &v));
  EXPECT_EQ(API_NOT_OK, pa08FromListGetInt4(pa07SQLModeList, nullptr, nullptr));

  char name[20];
  EXPECT_EQ(API_OK, pa08FromListGetString(pa07SQLModeList, 4, name, sizeof name));
  EXPECT_STREQ("ORACLE", name);
  // Four bytes hold "ORA" and the NUL. The cut name is still stored, with API_TRUNCATE to tell of
  // it.
  EXPECT_EQ(API_TRUNCATE, pa08FromListGetString(pa07SQLModeList, 4, name, 4));
  EXPECT_STREQ("ORA", name);
  // Without a buffer the call only tells whether the name would fit the size: "DB2" and its NUL
  // fit 4 bytes, "ORACLE" does not.
  EXPECT_EQ(API_OK, pa08FromListGetString(pa07SQLModeList, 2, nullptr, 4));
  EXPECT_EQ(API_TRUNCATE, pa08FromListGetString(pa07SQLModeList, 4, nullptr, 4));
  EXPECT_EQ(API_NO_DATA_FOUND, pa08FromListGetString(pa07SQLModeList, 5, name, sizeof name));
  EXPECT_EQ(API_NOT_OK, pa08FromListGetString(nullptr, 1, name, sizeof name));
}

// Reading stops at the first character that is no digit, and a text without digits is the number
// 0, not a failure. Only a value outside 32 bits fails: 2147483648 is one too many.
TEST_F(ProfileTest, NumbersAreLeadingDecimalIntegersOf32Bits) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"42", true, 42},         {"  -7x", true, -7},        {"+12 3", true, 12},
      {"abc", true, 0},         {"", true, 0},              {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(c.ok, profile_number(c.text, &v)) << c.text;
    // After a failure the test asks nothing of the stored value.
    if (c.ok) {
      EXPECT_EQ(c.value, v) << c.text;
    }
  }
}

// What a connect reads into its connection, key by key.
TEST_F(ProfileTest, TheConnectReadingKeyByKey) {
  // No connect takes place: the blocks are allocated, the data source name is set by hand, and
  // apdgprof is called directly.
  const HENV henv = alloc_env();
  const HDBC hdbc = alloc_connect(henv);
  env_block* env = env_of(henv);
  dbc_block* dbc = dbc_of(hdbc);
  std::strcpy(dbc->dsn, "lorva");
  // The field is a pointer to member, so one table serves all keys. The expected numbers follow
  // the low 16 bits, capped at 32767: 70000 - 65536 = 4464 for ActiveStmts, while -3 becomes 65533
  // and then 32767. A number beyond 32 bits gives the key's default. For LongVarTrunc and
  // IsolationLevel a word that is not in the list is read as a number, so "long_max" and
  // "committed" give 0.
  struct Case {
    std::string line;  // the line below ServerDB; empty: the key is missing
    int32_t dbc_block::*field;
    int32_t expected;
  } cases[] = {
      {"", &dbc_block::blocksize, 32767},
      {"MaxBlockSize = 0", &dbc_block::blocksize, 1000},
      {"MaxBlockSize = 1", &dbc_block::blocksize, 1000},  // pieces of 0 bytes would never end
      {"MaxBlockSize = 2", &dbc_block::blocksize, 2},
      {"MaxBlockSize = 500", &dbc_block::blocksize, 500},
      {"MaxBlockSize = 40000", &dbc_block::blocksize, 32767},
      {"MaxBlockSize = -5", &dbc_block::blocksize, 32767},
      {"MaxBlockSize = many", &dbc_block::blocksize, 1000},
      {"MaxBlockSize = 99999999999", &dbc_block::blocksize, 32767},
      {"", &dbc_block::activestatements, 32767},
      {"ActiveStmts = 70000", &dbc_block::activestatements, 4464},
      {"ActiveStmts = 40000", &dbc_block::activestatements, 32767},
      {"ActiveStmts = -3", &dbc_block::activestatements, 32767},
      {"ActiveStmts = 12", &dbc_block::activestatements, 12},
      {"ActiveStmts = 99999999999", &dbc_block::activestatements, 32767},
      {"", &dbc_block::lvctrunc, -4},
      {"LongVarTrunc = LONG_MAX", &dbc_block::lvctrunc, -1},
      {"LongVarTrunc = long_max", &dbc_block::lvctrunc, 0},
      {"LongVarTrunc = cbValueMax", &dbc_block::lvctrunc, -2},
      {"LongVarTrunc = cbValueMax+1", &dbc_block::lvctrunc, -3},
      {"LongVarTrunc = 17", &dbc_block::lvctrunc, 17},
      {"LongVarTrunc = 99999999999", &dbc_block::lvctrunc, -4},
      {"", &dbc_block::isolation, 2},
      {"IsolationLevel = Serializable", &dbc_block::isolation, 8},
      {"IsolationLevel = Uncommitted", &dbc_block::isolation, 1},
      {"IsolationLevel = 3", &dbc_block::isolation, 3},
      {"IsolationLevel = committed", &dbc_block::isolation, 0},
      {"IsolationLevel = 99999999999", &dbc_block::isolation, 2},
      {"", &dbc_block::autocommit, 1},
      {"AutoCommit = no", &dbc_block::autocommit, 0},
      {"AutoCommit = N", &dbc_block::autocommit, 0},
      {"AutoCommit = 0", &dbc_block::autocommit, 1},
      {"AutoCommit = off", &dbc_block::autocommit, 1},
      {"AutoCommit = false", &dbc_block::autocommit, 1},
  };
  for (const Case& c : cases) {
    write_profile("[lorva]\nServerDB = DB1\n" + c.line + "\n");
    // 0 means not chosen yet. Without these resets the isolation found in the first round would
    // stand for all later ones.
    dbc->sqlmode = 0;
    dbc->isolation = 0;
    // The database of the round before would otherwise go in as one that was given.
    dbc->serverdb[0] = '\0';
    ASSERT_EQ(API_OK, apdgprof(env, dbc)) << c.line;
    EXPECT_EQ(c.expected, dbc->*c.field) << c.line;
    // The level is kept a second time as the profile's own, and both must agree after a reading.
    if (c.field == &dbc_block::isolation) {
      EXPECT_EQ(c.expected, dbc->profile_isolation) << c.line;
    }
    // The same holds for autocommit and its saved copy.
    if (c.field == &dbc_block::autocommit) {
      EXPECT_EQ(c.expected, dbc->saved_autocommit) << c.line;
    }
  }
  tear_down(henv);
}

// apdgprof fills sqlmode and isolation only while they are 0. The mode words count in any case,
// and a missing or unknown word gives 1.
TEST_F(ProfileTest, SqlModeAndIsolationAreReadOnlyWhenNotChosen) {
  const HENV henv = alloc_env();
  const HDBC hdbc = alloc_connect(henv);
  env_block* env = env_of(henv);
  dbc_block* dbc = dbc_of(hdbc);
  std::strcpy(dbc->dsn, "lorva");
  struct Case {
    const char* line;
    int16_t expected;
  } modes[] = {{"", 1}, {"Sqlmode = oracle", 4}, {"Sqlmode = DB2", 2}, {"Sqlmode = Ansi", 3},
               {"Sqlmode = ZEPHY", 1}, {"Sqlmode = anything", 1}};
  for (const Case& c : modes) {
    write_profile(std::string("[lorva]\nServerDB = DB1\n") + c.line + "\n");
    // Back to not chosen, or each round would keep the mode of the one before.
    dbc->sqlmode = 0;
    ASSERT_EQ(API_OK, apdgprof(env, dbc));
    EXPECT_EQ(c.expected, dbc->sqlmode) << c.line;
  }
  // A second connect keeps what the first one found (or an option chose).
  write_profile("[lorva]\nServerDB = DB1\nSqlmode = DB2\nIsolationLevel = Repeatable\n");
  // 5 is no value of the mode list, so it cannot have come from the profile. The profile names
  // another mode and another level, and neither may replace what is set here.
  dbc->sqlmode = 5;
  dbc->isolation = 8;
  dbc->profile_isolation = 8;
  ASSERT_EQ(API_OK, apdgprof(env, dbc));
  EXPECT_EQ(5, dbc->sqlmode);
  EXPECT_EQ(8, dbc->isolation);
  EXPECT_EQ(8, dbc->profile_isolation);

  // Neither [lorva] nor [Default] is there now, so the reading fails, though the same connection
  // was read with success just before.
  write_profile("[Other]\nServerDB = DB1\n");
  EXPECT_EQ(API_NOT_OK, apdgprof(env, dbc)) << "no server database: IM002 for the connect";
  tear_down(henv);
}

// The trace area hangs on the environment, not on the connection, so what one reading sets there
// is still in place for the next.
TEST_F(ProfileTest, ATraceFileNameSwitchesTheRuntimeTraceOnUnlessItCannotBeHeld) {
  const HENV henv = alloc_env();
  const HDBC hdbc = alloc_connect(henv);
  env_block* env = env_of(henv);
  dbc_block* dbc = dbc_of(hdbc);
  std::strcpy(dbc->dsn, "lorva");
  sqlca_trace_area* trace = env->esq.sqlca.areas.trace;
  ASSERT_NE(nullptr, trace);
  ASSERT_EQ(0, trace->kind);

  const std::string too_long(64, 't');
  write_profile("[lorva]\nServerDB = DB1\nTraceFileName = " + too_long + "\n");
  // A file name that is too long does not fail the reading. The trace just stays off.
  ASSERT_EQ(API_OK, apdgprof(env, dbc));
  EXPECT_EQ(0, trace->kind) << "64 characters leave no room for the runtime's NUL";

  const std::string name(63, 'k');
  write_profile("[lorva]\nServerDB = DB1\nTraceFileName = " + name + "\n");
  ASSERT_EQ(API_OK, apdgprof(env, dbc));
  EXPECT_EQ(3, trace->kind);
  // The field has no NUL: 63 characters and one blank fill its 64 bytes, so the string is built
  // from the field's size.
  EXPECT_EQ(name + " ", std::string(trace->tracefile, sizeof trace->tracefile));

  // A trace the options switched on keeps its file.
  write_profile("[lorva]\nServerDB = DB1\nTraceFileName = other.pct\n");
  // The kind differs from the 3 that the profile sets, so a reading that switched the trace on
  // again would show here.
  trace->kind = 5;
  ASSERT_EQ(API_OK, apdgprof(env, dbc));
  EXPECT_EQ(5, trace->kind);
  EXPECT_EQ(name + " ", std::string(trace->tracefile, sizeof trace->tracefile));
  // The trace is off again before the environment is torn down.
  trace->kind = 0;
  tear_down(henv);
}

}  // namespace
