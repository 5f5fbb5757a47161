// The insert of one submission into its collection table over the fake
// driver: the exact statement text and its binds (text, NULL, check-box
// flags), the names refused before anything reaches the driver, the length
// limit, and the statement dropped on every path.
#include "gateway/db/collection_insert.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "gateway/db/odbc_calls.h"
#include "gateway/db/tests/db_fixture.h"

namespace {

using db_fixture::DbTest;
using db_fixture::S;
using db_fixture::U;

// Texts owned for the test, handed over as an array of UCString pointers
// (a NULL item stays NULL).
struct Texts {
  // An empty optional stands for a NULL item; the other items keep their characters here, so a
  // Texts must outlive the pointers it hands out.
  std::vector<std::optional<std::vector<UCString>>> owned;
  // Mutable because the const data() refills it. The array handed out holds until the next data()
  // call on the same object.
  mutable std::vector<const UCString*> pointers;
  // Not explicit, so a braced list can stand directly as an argument or a case field, with nullptr
  // for a NULL item.
  Texts(std::initializer_list<const char*> items) {
    for (const char* item : items) {
      owned.push_back(item != nullptr ? std::optional(U(item)) : std::nullopt);
    }
  }
  // A std::string cannot be NULL, so this form gives only real texts; it serves lists whose length
  // is computed.
  explicit Texts(const std::vector<std::string>& items) {
    for (const std::string& item : items) owned.push_back(U(item));
  }
  size_t size() const { return owned.size(); }
  const UCString* const* data() const {
    // The pointers are made afresh from this object's own texts, so a copied Texts, as in a list
    // of cases, does not hand out the addresses of its source.
    pointers.clear();
    for (const auto& t : owned) pointers.push_back(t ? t->data() : nullptr);
    return pointers.data();
  }
};

class CollectionInsertTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    conn = Connect();
    // A fatal failure in SetUp keeps the test body from running, so the tests use conn unchecked.
    ASSERT_NE(nullptr, conn);
  }
  int Insert(const char* table, const Texts& columns, const Texts& values, const Texts& truths,
             UCString* err) {
    // One format per column, since the arrays run in parallel and share the column count. The 1002
    // passed below is the size the callers give their err buffers.
    Texts formats(std::vector<std::string>(columns.size(), "ISO"));
    return DbDynInsert(conn, U(table).data(), static_cast<uint16_t>(columns.size()),
                       columns.data(), values.data(), truths.data(), formats.data(), 1002, err);
  }
  Connection* conn = nullptr;
};

TEST_F(CollectionInsertTest, TextAndBindsOfTextNullAndCheckBoxColumns) {
  UCString err[1002] = {0};
  // The true value decides the kind of bind: NEWS and SPAM have one and go as flags, while NAME
  // (NULL) and TOWN (empty) have none and go as text.
  ASSERT_EQ(1, Insert("COLL1", {"NAME", "NEWS", "TOWN", "SPAM"}, {"Ann", "YES", "", "no"},
                      {nullptr, "yes", "", "yes"}, err))
      << S(err);
  auto prepares = fake_odbc::calls("SQLPrepare");
  ASSERT_EQ(1u, prepares.size());
  EXPECT_EQ("INSERT INTO COLL1 SET NAME = ?,  NEWS = ?,  TOWN = ?,  SPAM = ?",
            prepares[0].texts[0]);
  // The length argument says that the text ends at its zero, so no count is sent.
  EXPECT_EQ(SQL_NTS, prepares[0].args[1]);
  auto params = fake_odbc::calls("SQLExecute").at(0).params;
  ASSERT_EQ(4u, params.size());
  // Text: its length as the column size, SQL_NTS.
  EXPECT_EQ(SQL_C_CHAR, params[0].c_type);
  EXPECT_EQ(SQL_CHAR, params[0].sql_type);
  EXPECT_EQ(3u, params[0].column_size);
  EXPECT_EQ(SQL_NTS, params[0].indicator);
  EXPECT_EQ("Ann", params[0].bytes);
  // "YES" against the true value "yes": 1 as a bit, indicator 0.
  EXPECT_EQ(SQL_C_BIT, params[1].c_type);
  EXPECT_EQ(SQL_SMALLINT, params[1].sql_type);
  EXPECT_EQ(0, params[1].indicator);
  // One byte of value 1, not the digit character.
  EXPECT_EQ(std::string(1, '\1'), params[1].bytes);
  // An empty value without a true value: a NULL character parameter.
  EXPECT_EQ(SQL_C_CHAR, params[2].c_type);
  EXPECT_TRUE(params[2].null);
  // "no" against "yes": 0.
  EXPECT_EQ(SQL_C_BIT, params[3].c_type);
  // The length is given to the constructor because a literal "\0" would turn into an empty string.
  EXPECT_EQ(std::string(1, '\0'), params[3].bytes);
  for (const auto& p : params) {
    EXPECT_EQ(SQL_PARAM_INPUT, p.param_type);
    EXPECT_EQ(0, p.scale);
  }
  // The insert neither commits nor rolls back; that stays with the caller.
  EXPECT_EQ(0u, fake_odbc::count("SQLTransact"));
  ExpectAllDropped();
}

TEST_F(CollectionInsertTest, AnEmptyCheckBoxValueIsFalseAndMissingArraysAreNull) {
  UCString err[1002] = {0};
  // A has a true value, so its NULL value becomes the flag 0 and not an SQL NULL; B has none, so
  // "x" is plain text.
  ASSERT_EQ(1, Insert("T", {"A", "B"}, {nullptr, "x"}, {"on", nullptr}, err)) << S(err);
  auto params = fake_odbc::calls("SQLExecute").at(0).params;
  ASSERT_EQ(2u, params.size());
  EXPECT_EQ(SQL_C_BIT, params[0].c_type);
  EXPECT_EQ(std::string(1, '\0'), params[0].bytes);
  EXPECT_EQ("x", params[1].bytes);

  Texts columns{"A"};
  // NULL for a whole array counts as NULL for its items: no value and no true value gives a NULL
  // parameter.
  ASSERT_EQ(1, DbDynInsert(conn, U("T").data(), 1, columns.data(), nullptr, nullptr, nullptr,
                           sizeof err, err))
      << S(err);
  EXPECT_TRUE(fake_odbc::calls("SQLExecute").at(1).params.at(0).null);
}

TEST_F(CollectionInsertTest, NamesThatAreNoIdentifiersReachNoDriverCall) {
  struct Case {
    const char* table;
    Texts columns;
    std::string message;
  };
  const std::string bad_table = kDynInvalidTableName;
  const std::string bad_column = kDynInvalidColumnName;
  // A digit or an underscore may not come first, blanks and punctuation such as the owner's dot
  // are refused, and 19 characters are one too many. A NULL column name gets the same message as a
  // malformed one.
  const std::vector<Case> cases = {
      {"t;x", {"A"}, bad_table},
      {"T (A) VALUES (1); DROP TABLE DEADM; --", {"A"}, bad_table},
      {"", {"A"}, bad_table},
      {"OWNER.T", {"A"}, bad_table},
      {"A234567890123456789", {"A"}, bad_table},  // 19 characters
      {"1T", {"A"}, bad_table},
      {"T", {"A", "B C"}, bad_column},
      {"T", {"A", "B=1,C"}, bad_column},
      {"T", {"_A"}, bad_column},
      {"T", {"A", nullptr}, bad_column},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // SetUp has already made calls to connect, so the count is compared with this one and not with
    // zero.
    size_t before = fake_odbc::calls().size();
    UCString err[1002] = {0};
    // There is a value for each column, so the name alone is the ground for the refusal.
    Texts values(std::vector<std::string>(c.columns.size(), "v"));
    EXPECT_EQ(0, DbDynInsert(conn, U(c.table).data(),
                             static_cast<uint16_t>(c.columns.size()), c.columns.data(),
                             values.data(), nullptr, nullptr, sizeof err, err));
    EXPECT_EQ(c.message, S(err));
    EXPECT_EQ(before, fake_odbc::calls().size());
  }
  // The longest names pass.
  UCString err[1002] = {0};
  // Both names have exactly 18 characters, and the column shows that an underscore is fine after
  // the first letter.
  EXPECT_EQ(1, Insert("A23456789012345678", {"B_3456789012345678"}, {"v"}, {nullptr}, err))
      << S(err);
}

TEST_F(CollectionInsertTest, TooLongATextIsRefusedBeforeAnyPrepare) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) {
    // 12 characters and a six-digit number make 18; starting at 100000 keeps the width the same
    // for all of them.
    std::string n = "COLUMN_NAME_" + std::to_string(100000 + i);
    ASSERT_EQ(18u, n.size());
    names.push_back(n);
  }
  Texts columns(names);
  Texts values(std::vector<std::string>(60, "v"));
  UCString err[1002] = {0};
  // 60 columns would make 17 + 27 + 59 * 25 = 1519 characters.
  EXPECT_EQ(0, DbDynInsert(conn, U("COLL1").data(), 60, columns.data(), values.data(), nullptr,
                           nullptr, sizeof err, err));
  EXPECT_EQ("SQL Command too long", S(err));
  // Only prepares are counted, so a statement allocated before the refusal would be allowed,
  // provided it is dropped.
  EXPECT_EQ(0u, fake_odbc::count("SQLPrepare"));
  ExpectAllDropped();

  // The limit falls between 39 and 40 of these columns: the text of 39 is
  // 17 + 27 + 38 * 25 = 994 characters, and a 40th would need 994 + 18 + 20.
  names.resize(39);
  Texts fit(names);
  // The values still number 60; the count of 39 says how many are used.
  ASSERT_EQ(1, DbDynInsert(conn, U("COLL1").data(), 39, fit.data(), values.data(), nullptr,
                           nullptr, sizeof err, err))
      << S(err);
  EXPECT_EQ(994u, fake_odbc::calls("SQLPrepare").at(0).texts.at(0).size());
  // The added name has 18 characters like the others, so the sum above holds for it.
  names.resize(40, "COLUMN_NAME_999999");
  Texts over(names);
  EXPECT_EQ(0, DbDynInsert(conn, U("COLL1").data(), 40, over.data(), values.data(), nullptr,
                           nullptr, sizeof err, err));
  EXPECT_EQ("SQL Command too long", S(err));
  // The one prepare is that of the 39 columns; the refused text added none.
  EXPECT_EQ(1u, fake_odbc::count("SQLPrepare"));
  ExpectAllDropped();
}

TEST_F(CollectionInsertTest, NoColumnsPreparesTheEmptyTextAndDriverFailuresAreTheResult) {
  UCString err[1002] = {0};
  // The message joins the state and the text with two blanks and leaves out the native code -5015.
  fake_odbc::answer("SQLPrepare", SQL_ERROR, fake_odbc::Diagnostic{"42000", -5015, "empty"});
  EXPECT_EQ(0, DbDynInsert(conn, U("T").data(), 0, nullptr, nullptr, nullptr, nullptr,
                           sizeof err, err));
  EXPECT_EQ("42000  empty", S(err));
  // Without columns not even the "INSERT INTO T" part is sent, and the refusal comes from the
  // driver.
  EXPECT_EQ("", fake_odbc::calls("SQLPrepare").at(0).texts.at(0));
  ExpectAllDropped();

  // A prepared answer serves one call, so in each turn just the named step fails and those before
  // it succeed. The statement must be gone after a failed bind or execute too.
  for (const char* step : {"SQLAllocStmt", "SQLBindParameter", "SQLExecute"}) {
    SCOPED_TRACE(step);
    fake_odbc::answer(step, SQL_ERROR, fake_odbc::Diagnostic{"S1000", 0, "step failed"});
    EXPECT_EQ(0, Insert("T", {"A", "B"}, {"a", "b"}, {nullptr, nullptr}, err));
    EXPECT_EQ("S1000  step failed", S(err));
    ExpectAllDropped();
  }
  // The name is valid and the zero count with NULL arrays was accepted above, so only the missing
  // connection is refused.
  EXPECT_EQ(0, DbDynInsert(nullptr, U("T").data(), 0, nullptr, nullptr, nullptr, nullptr,
                           sizeof err, err));
  EXPECT_EQ(kDbBadConnection, S(err));
}

}  // namespace
