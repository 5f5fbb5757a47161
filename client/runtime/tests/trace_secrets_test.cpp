// The parameters that a statement binds to password columns, read from the
// statement text: comparisons, assignments, function calls and IN lists
// around a password column, column and VALUES lists, SELECT ... INTO, and
// the keywords that a password follows; the gateway's own statements among
// them.
#include "client/runtime/trace_secrets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "client/runtime/areas.h"

namespace {

std::set<int> hidden_of(const std::string& text) {
  trace_hidden_values hidden;
  std::memset(&hidden, 0xFF, sizeof hidden);
  trace_find_hidden(reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int32_t>(text.size()), &hidden);
  std::set<int> out;
  for (int n = 1; n <= trace_hidden_max; ++n) {
    if (hidden.bits[(n - 1) / 8] >> ((n - 1) % 8) & 1) out.insert(n);
  }
  if (hidden.beyond != 0) out.insert(-1);
  return out;
}

TEST(TraceSecrets, ParametersBoundToPasswordColumns) {
  struct Case {
    std::string text;
    std::set<int> hidden;
  } cases[] = {
      // The administration table's insert and delete, tabs and all.
      {"INSERT INTO DEADM (DocumentURL,\t\t\t\t       ActionNumber,\t\t\t\t       FormFieldName,"
       "\t\t\t\t       TableName,\t\t\t\t       TableFieldName,\t\t\t\t       TableFieldType,"
       "\t\t\t\t       TableFieldLength,\t\t\t\t       TableFieldDec,\t\t\t\t       "
       "BooleanTrueValue,\t\t\t\t       DateTimeFormat,\t\t\t\t       Servernode,\t\t\t\t       "
       "ServerDb,\t\t\t\t       Username,\t\t\t\t       Password) VALUES\t\t\t\t       "
       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
       {14}},
      {"DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
       "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)"
       "\t\t\t\t\t\t\t\t\t  AND (Password = ?))",
       {5}},
      {"INSERT INTO T (A, \"Password\", B) VALUES (:X, :Y, lower(:Z)), (?, ?, ?)", {2, 5}},
      {"UPDATE T (NAME, DBPASSWORD) VALUES (?, ?) KEY SYSKEY = ?", {2}},
      {"UPDATE T SET Name = ?, Password = ? WHERE Id = ?", {2}},
      {"INSERT INTO Form1 SET Name = ?, user_password = ?", {2}},
      {"SELECT * FROM T WHERE lower(Password) = lower(?) AND Name = ?", {1}},
      {"SELECT * FROM T WHERE ? = T.PASSWORD OR ? = T.NAME", {1}},
      {"SELECT * FROM T WHERE Password IN (?, ?) OR Id = ?", {1, 2}},
      {"SELECT * FROM T WHERE Password LIKE ? ESCAPE '!' AND Id = ?", {1}},
      {"SELECT * FROM T WHERE Password BETWEEN ? AND ? AND Id = ?", {1, 2}},
      {"SELECT * FROM T WHERE coalesce(Password, ?) = ?", {1, 2}},
      {"SELECT Name, Password INTO ?, ? FROM T WHERE Id = ?", {2}},
      {"SELECT * FROM T WHERE Id = (SELECT Id FROM P WHERE Password = ?) AND Name = ?", {1}},
      {"CREATE USER U PASSWORD ?", {1}},
      {"CONNECT ? IDENTIFIED BY ?", {2}},
      // Nothing is bound to a password column here.
      {"SELECT Password FROM T WHERE Name = ?", {}},
      {"SELECT * FROM T WHERE Name = 'Password' AND Id = ?", {}},
      {"INSERT INTO T (A, B) VALUES (?, ?)", {}},
      {"", {}},
      {"?", {}},
      {"((((", {}},
      {"SELECT * FROM T WHERE (Password = ?", {1}},  // a group left open
  };
  for (const Case& k : cases) {
    EXPECT_EQ(hidden_of(k.text), k.hidden) << k.text;
  }
}

TEST(TraceSecrets, ParametersBeyondTheRecord) {
  std::string text = "SELECT * FROM T WHERE Password IN (?";
  for (int i = 2; i <= 600; ++i) text += ",?";
  text += ") AND Name = ?";
  std::set<int> expected;
  for (int n = 1; n <= trace_hidden_max; ++n) expected.insert(n);
  expected.insert(-1);
  EXPECT_EQ(hidden_of(text), expected);
}

TEST(TraceSecrets, PasswordNames) {
  EXPECT_TRUE(password_name("PASSWORD", 8));
  EXPECT_TRUE(password_name("db_Password_2", 13));
  EXPECT_FALSE(password_name("PASSWOR", 7));
  EXPECT_FALSE(password_name("PASSWORD", 7));  // only the characters given count
  EXPECT_FALSE(password_name("PASS WORD", 9));
}

}  // namespace
