// Connect strings and the CONNECT statement: the attribute reader of
// SQLDriverConnect, the completed string, names that keep their case in
// double quotes, the statement per SQL mode and isolation, and the cut of
// trailing blanks from the runtime's fields.
#include "client/odbc/connect_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/odbc/driver_records.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/text_utilities.h"

namespace {

// Holds the return code and string copies of the buffers, so a test can compare them after parse
// has returned and its arrays are gone. The members stand in the order of the braces in parse and
// in the expected rows; a swap here would silently compare the wrong attributes.
struct Parsed {
  api_retcode result;
  std::string dsn, uid, pwd, serverdb, servernode;
};

// The buffers start as "junk" so that an attribute missing from the text must come back as an
// empty string written by the reader. A buffer that apucpar left alone would show up as "junk" and
// fail the row, also in the cases that end with API_NOT_OK.
Parsed parse(const char* text) {
  char dsn[cs_dsn_size] = "junk", uid[cs_uid_size] = "junk", pwd[cs_pwd_size] = "junk";
  char db[cs_serverdb_size] = "junk", node[cs_servernode_size] = "junk";
  const api_retcode r = apucpar(text, dsn, sizeof dsn, uid, sizeof uid, pwd, sizeof pwd, db,
                                sizeof db, node, sizeof node);
  return {r, dsn, uid, pwd, db, node};
}

// An expected row lists dsn, uid, pwd, serverdb, servernode, whatever the order in the text. The
// reader keeps enclosing quotes in the value, since apustoup needs them later to tell a name that
// keeps its case. Unknown keys and a key without a value are passed over and still give API_OK.
TEST(ConnectString, AttributesAsTheReaderTakesThem) {
  const std::string u18(18, 'u');
  const std::string u19(19, 'u');
  const std::string p18(18, 'p');
  // With its quotes this value has 20 characters and is still accepted: the limit of 18 counts
  // what stands between the quotes. The row with 19 characters in quotes is refused.
  const std::string quoted18 = "\"" + std::string(18, 'q') + "\"";
  const std::string db18(18, 'd');
  struct Case {
    std::string text;
    Parsed expected;
  } cases[] = {
      {"DSN=lorva;SERVERNODE=host;SERVERDB=DB;UID=deuser;PWD=secret",
       {API_OK, "lorva", "deuser", "secret", "DB", "host"}},
      {"DSN=lorva;SERVERNODE=;SERVERDB=DB;UID=u;PWD=p", {API_OK, "lorva", "u", "p", "DB", ""}},
      {"PWD=\"a;b\";UID=u", {API_OK, "", "u", "\"a;b\"", "", ""}},
      {"PWD=\"a\\\";b\";UID=u", {API_OK, "", "u", "\"a\\\";b\"", "", ""}},  // \" stays quoted
      {"PWD=\"open;UID=u", {API_OK, "", "", "\"open;UID=u", "", ""}},       // runs to the end
      {"XUID=x;DSN=d", {API_OK, "d", "x", "", "", ""}},                      // read as UID
      {"uid=x;dsn=d;Pwd=p", {API_OK, "", "", "", "", ""}},                   // upper case only
      {"UID=first;UID=second", {API_OK, "", "second", "", "", ""}},          // the later wins
      {"FOO=bar;;DSN=;UID=u", {API_OK, "", "u", "", "", ""}},
      {"UID", {API_OK, "", "", "", "", ""}},
      {"", {API_OK, "", "", "", "", ""}},
      {"UID=" + u18 + ";PWD=" + p18, {API_OK, "", u18, p18, "", ""}},
      {"UID=" + quoted18 + ";PWD=p", {API_OK, "", quoted18, "p", "", ""}},
      {"SERVERDB=" + db18 + ";UID=u", {API_OK, "", "u", "", db18, ""}},
      // 19 characters end the reading: the attribute and all after it stay
      // empty, what came before stays.
      {"DSN=lorva;UID=" + u19 + ";PWD=p", {API_NOT_OK, "lorva", "", "", "", ""}},
      {"DSN=lorva;PWD=" + u19 + ";UID=u", {API_NOT_OK, "lorva", "", "", "", ""}},
      {"UID=u;SERVERDB=" + db18 + "x;PWD=p", {API_NOT_OK, "", "u", "", "", ""}},
      {"UID=\"" + u19 + "\";PWD=p", {API_NOT_OK, "", "", "", "", ""}},
      {"SERVERNODE=" + std::string(64, 'n'), {API_NOT_OK, "", "", "", "", ""}},
      {"DSN=" + std::string(127, 'd'), {API_OK, std::string(127, 'd'), "", "", "", ""}},
      {"DSN=" + std::string(128, 'd'), {API_NOT_OK, "", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.text.c_str());
    EXPECT_EQ(c.expected.result, p.result) << c.text;
    EXPECT_EQ(c.expected.dsn, p.dsn) << c.text;
    EXPECT_EQ(c.expected.uid, p.uid) << c.text;
    EXPECT_EQ(c.expected.pwd, p.pwd) << c.text;
    EXPECT_EQ(c.expected.serverdb, p.serverdb) << c.text;
    EXPECT_EQ(c.expected.servernode, p.servernode) << c.text;
  }
}

// For apucmak a null argument leaves the key out, while an empty string writes the key without a
// value. That is why the first call ends in "SERVERNODE=;" and the second one has neither UID nor
// SERVERDB.
TEST(ConnectString, TheCompletedStringHoldsEveryKeyInItsOrder) {
  char out[connect_out_size];
  uint16_t length = 0;
  ASSERT_EQ(API_OK, apucmak(out, sizeof out, &length, "lorva", "DEUSER", "SECRET", "LORVADB", ""));
  EXPECT_STREQ("DSN=lorva;UID=DEUSER;PWD=SECRET;SERVERDB=LORVADB;SERVERNODE=;", out);
  EXPECT_EQ(std::strlen(out), length);

  ASSERT_EQ(API_OK, apucmak(out, sizeof out, &length, "d", nullptr, "p", nullptr, "n"));
  EXPECT_STREQ("DSN=d;PWD=p;SERVERNODE=n;", out);

  // Exactly the string and its NUL fit; one byte less does not.
  const std::string full = "DSN=d;UID=u;PWD=p;SERVERDB=s;SERVERNODE=n;";
  // The full string has 42 characters, so a size of 43 is the smallest that takes it with its NUL.
  // With 42 the call reports API_NOT_OK but leaves a terminated string of 41 characters, which
  // lacks just the last semicolon.
  ASSERT_EQ(API_OK, apucmak(out, static_cast<uint16_t>(full.size() + 1), &length, "d", "u", "p",
                            "s", "n"));
  EXPECT_EQ(full, out);
  EXPECT_EQ(API_NOT_OK, apucmak(out, static_cast<uint16_t>(full.size()), &length, "d", "u", "p",
                                "s", "n"));
  EXPECT_EQ("DSN=d;UID=u;PWD=p;SERVERDB=s;SERVERNODE=n", std::string(out));
  // A size of 0 has no room even for the NUL, so this must be refused too.
  EXPECT_EQ(API_NOT_OK, apucmak(out, 0, &length, "d", "u", "p", "s", "n"));

  // apucmakbr differs in two ways: SERVERNODE comes directly after DSN, and an empty value drops
  // its key, so the empty password gives no "PWD=;".
  ASSERT_EQ(API_OK, apucmakbr(out, sizeof out, &length, "d", "u", "", "s", "n"));
  EXPECT_STREQ("DSN=d;SERVERNODE=n;UID=u;SERVERDB=s;", out);
}

// A quote counts as the opening one just in the first position; in m"x" the quotes are ordinary
// characters and all letters are raised. After an opening quote the name ends at the next quote
// without a backslash, so "a\"b"c gives a\"b: the backslash stays and the c after the closing
// quote is dropped.
TEST(ConnectString, QuotedNamesKeepTheirCaseAndOthersAreUpperCased) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"deuser", "DEUSER"},       {"\"MixedCase\"", "MixedCase"}, {"\"a\\\"b\"c", "a\\\"b"},
      {"\"unclosed", "unclosed"}, {"\"\"", ""},                   {"", ""},
      {"m\"x\"", "M\"X\""},
  };
  for (const Case& c : cases) {
    // apustoup changes the text in place, so each literal is first copied into writable memory.
    char text[32];
    std::strcpy(text, c.in);
    apustoup(text);
    EXPECT_STREQ(c.out, text) << c.in;
  }
  // Both functions must accept a null pointer. There is no result to compare; returning at all is
  // the check.
  apustoup(nullptr);
  aputoup(nullptr);
  EXPECT_TRUE(connect_name_fits(std::string(18, 'x').c_str()));
  EXPECT_FALSE(connect_name_fits(std::string(19, 'x').c_str()));
  EXPECT_TRUE(connect_name_fits(("\"" + std::string(18, 'x') + "\"").c_str()));
  EXPECT_FALSE(connect_name_fits(("\"" + std::string(19, 'x') + "\"").c_str()));
}

// The isolation values are the single bits of ODBC's SQL_TXN masks, and the statement wants the
// bit's position: 1 gives level 0, 2 gives 1, 4 gives 2, 8 gives 3. The value 3 has two bits set,
// so the clause is left out. An unknown mode such as 9 falls back to CORVAN, as 0 and 1 do.
TEST(ConnectString, TheConnectStatementPerSqlModeAndIsolation) {
  dbc_block dbc{};
  struct Case {
    int16_t sqlmode;
    int32_t isolation;
    const char* text;
  } cases[] = {
      {1, 2, "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1"},
      {0, 1, "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 0"},
      {2, 4, "CONNECT ? IDENTIFIED BY ? SQLMODE DB2 ISOLATION LEVEL 2"},
      {3, 8, "CONNECT ? IDENTIFIED BY ? SQLMODE ANSI ISOLATION LEVEL 3"},
      {4, 2, "CONNECT ? IDENTIFIED BY ? SQLMODE ORACLE ISOLATION LEVEL 1"},
      {5, 2, "CONNECT ? IDENTIFIED BY ? SQLMODE ZEPHY ISOLATION LEVEL 1"},
      {9, 2, "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1"},
      // A level the statement has no word for: the session's default.
      {1, 3, "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN"},
  };
  for (const Case& c : cases) {
    dbc.sqlmode = c.sqlmode;
    dbc.isolation = c.isolation;
    char text[connect_statement_size];
    // The returned length leaves out the NUL, so it can be handed on as the length of the
    // statement text.
    const int16_t n = pa30MakeConnStr(text, &dbc);
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(static_cast<int16_t>(std::strlen(c.text)), n);
  }
}

// The length passed to pa08rmspace is that of the field without the terminator, and the array must
// have one byte more. In the first case the last character that is not blank is at index 3, so the
// NUL goes to index 4 and the inner blank stays.
TEST(ConnectString, TrailingBlanksOfARuntimeFieldAreCut) {
  char field[8] = {'a', 'b', ' ', 'c', ' ', ' ', ' ', ' '};
  pa08rmspace(field, 7);
  EXPECT_STREQ("ab c", field);
  // A field filled to its end has no blank to overwrite, so the NUL lands at index 4, on the '!'
  // put there to show that it is written.
  char full[5] = {'w', 'x', 'y', 'z', '!'};
  pa08rmspace(full, 4);
  EXPECT_STREQ("wxyz", full);
  char blank[4] = {' ', ' ', ' ', 'q'};
  pa08rmspace(blank, 3);
  EXPECT_STREQ("", blank);
}

}  // namespace
