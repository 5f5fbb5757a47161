// The dialect's SQLite functions on a database in memory: the implicit key
// and its rowid both ways, its growth past deleted rows, and concatenation
// of characters and of bytes.
#include "kernel/sql_functions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "kernel/dialect.h"

namespace {

class SqlFunctions : public ::testing::Test {
 protected:
  sqlite3* db_ = nullptr;
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    ASSERT_TRUE(register_dialect_functions(db_));
  }
  void TearDown() override { sqlite3_close(db_); }
  void exec(const std::string& sql) {
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK)
        << sql << ": " << (err != nullptr ? err : "");
  }
  // The first column of the first row: its type and, for text and bytes,
  // its bytes as hexadecimal digits ("null", "integer 5", "text 6162", ...).
  std::string one(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
      return std::string("error ") + sqlite3_errmsg(db_);
    std::string out = "no row";
    if (sqlite3_step(st) == SQLITE_ROW) {
      switch (sqlite3_column_type(st, 0)) {
        case SQLITE_NULL:
          out = "null";
          break;
        case SQLITE_INTEGER:
          out = "integer " + std::to_string(sqlite3_column_int64(st, 0));
          break;
        case SQLITE_FLOAT:
          out = "real";
          break;
        default: {
          const bool text = sqlite3_column_type(st, 0) == SQLITE_TEXT;
          const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, 0));
          out = text ? "text " : "bytes ";
          for (int i = 0; i < sqlite3_column_bytes(st, 0); ++i) {
            out += "0123456789ABCDEF"[p[i] >> 4];
            out += "0123456789ABCDEF"[p[i] & 15];
          }
        }
      }
    } else if (sqlite3_errcode(db_) != SQLITE_DONE && sqlite3_errcode(db_) != SQLITE_OK) {
      out = std::string("error ") + sqlite3_errmsg(db_);
    }
    sqlite3_finalize(st);
    return out;
  }
};

TEST_F(SqlFunctions, TheKeyOfARowidAndBackOrderAsTheRowids) {
  struct Case {
    int64_t rowid;
    const char* key;
  } cases[] = {
      {1, "8000000000000001"},
      {2, "8000000000000002"},
      {255, "80000000000000FF"},
      {256, "8000000000000101"},
      {65280, "800000000000FFFF"},
      {65281, "8000000000010001"},  // bytes 7-8 as for rowid 1
      {65280LL * 256 + 1, "8000000001000001"},
      {65280LL * (1LL << 47), "FFFFFFFFFFFFFFFF"},
  };
  Syskey last{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rowid);
    EXPECT_EQ(one("SELECT SYSKEY(" + std::to_string(c.rowid) + ")"), std::string("bytes ") + c.key);
    EXPECT_EQ(one("SELECT SYSKEY_ROWID(X'" + std::string(c.key) + "')"),
              "integer " + std::to_string(c.rowid));
    Syskey key;
    ASSERT_TRUE(syskey_from_rowid(c.rowid, &key));
    EXPECT_NE(key[0], 0);
    EXPECT_NE(key[7], 0);
    EXPECT_GT(key, last);
    last = key;
  }
  // Beyond the keys, and bytes that are no key.
  Syskey key;
  EXPECT_FALSE(syskey_from_rowid(0, &key));
  EXPECT_FALSE(syskey_from_rowid(65280LL * (1LL << 47) + 1, &key));
  EXPECT_EQ(one("SELECT SYSKEY(NULL)"), "null");
  EXPECT_EQ(one("SELECT SYSKEY('1')"), "null");
  for (const char* bad : {"X'0000000000000001'", "X'8000000000000000'", "X'80000000000001'",
                          "X'800000000000000101'", "NULL", "1"}) {
    EXPECT_EQ(one(std::string("SELECT SYSKEY_ROWID(") + bad + ")"), "null") << bad;
  }
}

TEST_F(SqlFunctions, KeysGrowPastEveryKeyATableHasHad) {
  exec("CREATE TABLE T (A INTEGER)");
  exec(grow_syskeys("T"));
  exec("INSERT INTO T (A) VALUES (1), (2), (3)");
  exec("DELETE FROM T WHERE A >= 2");
  exec("INSERT INTO T (A) VALUES (4)");
  EXPECT_EQ(one("SELECT rowid FROM T WHERE A = 4"), "integer 4");
  // Rows that SQLite numbers itself past the largest key stay as they are.
  exec("INSERT INTO T (A) VALUES (5)");
  EXPECT_EQ(one("SELECT rowid FROM T WHERE A = 5"), "integer 5");
  exec("DELETE FROM T");
  exec("INSERT INTO T (A) SELECT 6 UNION ALL SELECT 7");
  EXPECT_EQ(one("SELECT group_concat(rowid) FROM (SELECT rowid FROM T ORDER BY A)"),
            "text 362C37");  // "6,7"
  // A table of a name to be quoted; the trigger goes with its table.
  exec("CREATE TABLE \"o\"\"k'\" (A INTEGER)");
  exec(grow_syskeys("o\"k'"));
  exec("INSERT INTO \"o\"\"k'\" (A) VALUES (1)");
  exec("DELETE FROM \"o\"\"k'\"");
  exec("INSERT INTO \"o\"\"k'\" (A) VALUES (2)");
  EXPECT_EQ(one("SELECT rowid FROM \"o\"\"k'\""), "integer 2");
  exec("DROP TABLE T");
  EXPECT_EQ(one("SELECT count(*) FROM sqlite_master WHERE type = 'trigger'"), "integer 1");
}

TEST_F(SqlFunctions, ConcatenationGivesBytesWhenAnyOperandIsBytes) {
  struct Case {
    const char* args;
    const char* result;
  } cases[] = {
      {"'ab', 'cd'", "text 61626364"},
      {"'a', 1, 2.5", "text 6131322E35"},
      {"X'0001', X'FF'", "bytes 0001FF"},
      {"X'41', 'B'", "bytes 4142"},
      {"X'', X''", "bytes "},
      {"X'01', NULL", "null"},
      {"NULL, 'x'", "null"},
      {"'only'", "text 6F6E6C79"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(one(std::string("SELECT CONCATENATE(") + c.args + ")"), c.result) << c.args;
}

// The names the dialect writes are the functions registered here.
TEST_F(SqlFunctions, TheDialectsCallsNameTheseFunctions) {
  for (const char* f :
       {kSyskeyFunction, kSyskeyRowidFunction, kConcatenateFunction}) {
    EXPECT_EQ(one(std::string("SELECT ") + f + "(NULL)").find("no such function"),
              std::string::npos)
        << f;
  }
}

}  // namespace
