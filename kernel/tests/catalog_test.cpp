// The kernel's catalog against the real kernel: the rows of every catalog
// table for a schema made by two logins and by another program, the owners
// through drops, renames and rollbacks, a catalog that the client can read
// but not change, the statistics tables that are not offered, EXISTS TABLE,
// and the catalog texts of the ODBC driver run as the driver sends them,
// with their descriptions, their exact row counts and their rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "client/rte/byte_fields.h"
#include "kernel/column_types.h"
#include "kernel/tests/order_client.h"
#include "kernel/tests/sql_kernel_fixture.h"
#include "kernel/value_encoding.h"

namespace {

// A described result column.
struct Described {
  // The description sends this blank-padded to 18 characters; query() strips the blanks before
  // storing it.
  std::string name;
  ColumnType type;
  // Counted from 1 and in bytes within the row, so the field starts at row + position - 1.
  int position = 1;
};

// A query's outcome: its parse and open codes, the row count of the open,
// the description, and each row as its values in text ("NULL" for none).
struct QueryResult {
  // Set from the parse or from the open. A describe or fetch that fails is reported as a test
  // failure and leaves this at 0.
  int16_t code = 0;  // of the first step that failed, else 0
  // Filled only when the parse fails; it counts from 1 in the whole text sent, including the
  // DECLARE prefix that query() puts before the statement.
  int16_t pos = 0;
  std::string message;
  // Stays -1 unless the open returned a count that decodes, so a missing count is not mistaken for
  // an open count of 0 rows.
  int64_t open_count = -1;
  std::vector<Described> columns;
  std::vector<std::vector<std::string>> rows;
};

// The first byte of a field tells whether it holds a value, so null is settled before decoding. A
// field that does not decode becomes "(fault)", which makes the caller's comparison fail with the
// row visible instead of stopping the test.
std::string value_text(const ColumnType& t, const uint8_t* field) {
  if (field[0] == kDefinedNull) return "NULL";
  FieldValue v;
  if (decode_field(t, field, &v) != FieldFault::kNone) return "(fault)";
  switch (v.kind) {
    case FieldValue::Kind::kNull:
      return "NULL";
    case FieldValue::Kind::kInteger:
      return std::to_string(v.integer);
    // A real goes through a decimal because std::to_string would print six decimals: 8 would read
    // "8.000000" and not match the expected "8".
    case FieldValue::Kind::kReal: {
      DecimalNumber d;
      return decimal_from_double(v.real, &d) ? decimal_to_text(d) : "(real)";
    }
    default:
      return v.bytes;
  }
}

// Each test runs once per transport on a fresh fixture. The usual order is start(), make_schema(),
// then sessions, since the schema is itself made through kernel sessions. run() serves statements
// whose rows do not matter; query() and rows() serve those whose description, count or values are
// checked.
class Catalog : public SqlKernelFixture {
 protected:
  // A statement run as a plain order, which must succeed.
  static void run(OrderSession& s, const std::string& text) {
    Reply r = s.order(statement(text));
    // Code 100 passes as well as 0. The assertion leaves only this helper when it fails, so the
    // calling test goes on with its next statement.
    ASSERT_TRUE(r.code == 0 || r.code == 100) << text << ": " << r.code << " " << r.text;
  }
  // A session of another login than DEUSER.
  std::unique_ptr<OrderSession> connected_as(const std::string& user, const std::string& pw) {
    // The login is given here as MIXED, while the catalog shows its owner as "mixed", the spelling
    // of the login itself. The checks only record failures, so a session is returned even when the
    // connect was refused.
    auto s = session();
    EXPECT_TRUE(s->open());
    EXPECT_EQ(s->order(connect_order(user, scrambled(pw))).code, 0);
    EXPECT_EQ(s->order(make_order(23, "SET FORMAT  ANSI    ")).code, 0);
    return s;
  }
  // A query as the driver runs a catalog statement: parsed as an internal
  // order under a cursor, described, opened and fetched in blocks.
  static QueryResult query(OrderSession& s, const std::string& text) {
    // The parse reply yields a statement id, which serves the describe and the open. The fetch is
    // parsed separately and has its own id, executed again and again until the rows end. A failed
    // parse or open returns early, with whatever was gathered up to then.
    QueryResult q;
    // One fixed name serves all queries of a session, so they run one after another and not
    // nested. The statistics test also builds its expected error position from this exact name.
    const std::string cursor = "SQL_CURSOR_0001";
    Reply r = s.order(make_order(27, "DECLARE \"" + cursor + "\" CURSOR FOR " + text + " "));
    if (r.code != 0) {
      q.code = r.code;
      q.pos = r.pos;
      q.message = r.text;
      return q;
    }
    // The first 12 bytes of the parse reply identify the statement; they are copied because r is
    // overwritten by the next order.
    const Bytes id(r.var.begin(), r.var.begin() + 12);
    r = s.order(make_order(0, blank_field("DESCRIBE"), id));
    EXPECT_EQ(r.code, 0) << r.text;
    // The description is a little-endian 16-bit column count followed by entries of 24 bytes: 18
    // for the name, then type code, length, fraction, field length and a 16-bit position. These
    // last six bytes are laid out like a short field info without its mode and io bytes.
    const size_t n = r.text.size() >= 2 ? get_le16(r.text.data()) : 0;
    // The announced count is also held against the bytes received, so a short reply ends the loop
    // instead of reading past it. Three columns need 2 + 3 * 24 = 74 bytes.
    for (size_t i = 0; i < n && 2 + (i + 1) * 24 <= r.text.size(); ++i) {
      const auto* c = reinterpret_cast<const uint8_t*>(r.text.data() + 2 + i * 24);
      Described d;
      d.name = std::string(reinterpret_cast<const char*>(c), 18);
      // A name of blanks only becomes empty: find_last_not_of then returns npos, and npos + 1
      // wraps to 0.
      d.name.erase(d.name.find_last_not_of(' ') + 1);
      d.type.code = c[18];
      // A length byte of 0 on a type other than LONG means that the value did not fit one byte,
      // and bytes 20 and 21 together hold the field length. CHAR(255) arrives as 0, 0, 1, which
      // reads as 256.
      const int io_length = c[19] != 0 || c[18] == kTypeLong ? c[21] : get_le16(c + 20);
      // The field length includes the leading defined byte, so 256 gives back a length of 255.
      d.type.length = c[19] != 0 ? c[19] : io_length - 1;
      // Byte 20 is a fraction only for FIXED. A float is sent with 0 there but has the fraction -1
      // in its ColumnType, so the mark is put back here before the type is used for decoding.
      d.type.fraction = c[18] == kTypeFixed ? c[20] : c[18] == kTypeFloat ? -1 : 0;
      d.position = get_le16(c + 22);
      q.columns.push_back(d);
    }
    // Executing the parsed id opens the cursor. A query without rows still opens with code 0 and
    // reports the count 0, which the tests below rely on.
    r = s.order(make_order(2, std::string(id.begin(), id.end())));
    if (r.code != 0) {
      q.code = r.code;
      q.message = r.text;
      return q;
    }
    DecimalNumber count;
    int64_t value = -1;
    // The count comes as an 11-byte field: one defined byte, then an 18-digit number in 10 bytes.
    // A reply of another size, or a number that is no integer, leaves open_count at -1.
    if (r.var.size() == 11 && decode_number(r.var.data() + 1, 18, &count) == NumberFault::kNone &&
        decimal_to_integer(count, &value)) {
      q.open_count = value;
    }
    // The fetch names the cursor, not the statement id, and its own parse returns another 12-byte
    // id, used by the loop below.
    r = s.order(make_order(1, "MFETCH \"" + cursor + "\" INTO :A "));
    EXPECT_EQ(r.code, 0) << r.text;
    const Bytes fetch(r.var.begin(), r.var.begin() + 12);
    for (;;) {
      // The same fetch is executed repeatedly; the cursor keeps its place between the blocks, and
      // a non-zero code ends the loop.
      r = s.order(make_order(2, std::string(fetch.begin(), fetch.end()), {250, 0}));
      if (r.code != 0) break;
      // The number of rows in this block stands in bytes 11 and 12 of the reply, and the rows
      // follow from byte 13.
      const size_t rows = get_le16(r.var.data() + 11);
      // The rows of a block are equally wide, so the width is found by division: 53 bytes with 2
      // rows give (53 - 13) / 2 = 20. The divisor 1 for an empty block only avoids a division by
      // zero, as the loop below then does not run.
      const size_t width = (r.var.size() - 13) / (rows == 0 ? 1 : rows);
      for (size_t k = 0; k < rows; ++k) {
        const uint8_t* row = r.var.data() + 13 + k * width;
        std::vector<std::string> values;
        for (const Described& d : q.columns)
          values.push_back(value_text(d.type, row + d.position - 1));
        q.rows.push_back(values);
      }
    }
    // Code 100 is the normal end of the rows. Another code fails the test here, yet the rows read
    // before it are still returned and can be compared.
    EXPECT_EQ(r.code == 0 || r.code == 100, true) << r.text;
    // Closed before the next query declares a cursor of the same name in this session.
    s.order(make_order(0, "CLOSE \"" + cursor + "\""));
    return q;
  }
  // The rows of a query, each as its values joined by '|'.
  static std::vector<std::string> rows(OrderSession& s, const std::string& text) {
    // Null prints as NULL and an empty value as nothing between two bars, so "KEY|1||1" holds an
    // empty third value and not a null. The text alone cannot tell a null from a string that reads
    // NULL.
    QueryResult q = query(s, text);
    EXPECT_EQ(q.code, 0) << text << ": " << q.message;
    std::vector<std::string> out;
    for (const auto& row : q.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + row[i];
      out.push_back(line);
    }
    return out;
  }
  // The schema of the tests: DEUSER's table T1 with a key and indexes, its
  // table without a key, a table whose name holds a quote, the login
  // "mixed"'s view, and a table made by another program.
  void make_schema() {
    // The schema has makers of three kinds: DEUSER, the login mixed, and a program that bypasses
    // the kernel, for which SYSDBA stands as owner. Most expected rows in this file depend on
    // these names, types and indexes, so a change here has to be carried into them.
    auto s = connected();
    run(*s,
        "CREATE TABLE T1 (K INTEGER NOT NULL, C CHAR(10), B CHAR(8) BYTE NOT NULL, "
        "F FIXED(7,2), D DATE, L LONG, S SMALLINT, G FLOAT(8), PRIMARY KEY (K))");
    run(*s, "CREATE INDEX T1_CF ON T1 (C, F DESC)");
    run(*s, "CREATE UNIQUE INDEX T1_B ON T1 (B)");
    run(*s, "CREATE TABLE NOKEY (X CHAR(4), Y INTEGER)");
    // The doubled quote stands for one, so the name is A"B, and the catalog must show it in that
    // form.
    run(*s, "CREATE TABLE \"A\"\"B\" (Q CHAR(2))");
    // Committed before the second login connects, because uncommitted tables are not visible to
    // another session and its view selects from T1.
    run(*s, "COMMIT WORK");
    auto m = connected_as("MIXED", "PW");
    run(*m, "CREATE VIEW V1 AS SELECT K, C FROM T1");
    run(*m, "COMMIT WORK");
    // This connection goes straight to the database file with SQLite, so the kernel sees no login
    // creating the table and has no creator to record.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data_ + "/DB1.db").c_str(), &db), SQLITE_OK);
    // Waits up to five seconds for a lock instead of failing at once, as the kernel's sessions use
    // the same file.
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE OUTSIDE (Z TEXT)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
};

using Rows = std::vector<std::string>;

// ---- The rows of each catalog table ------------------------------------------------------

TEST_P(Catalog, EveryCatalogTableShowsTheDatabaseAsTheSessionSeesIt) {
  // The sessions that make_schema() uses need a running kernel, so this comes first.
  start();
  make_schema();
  auto s = connected();
  // Owners are the logins' own names; the table made elsewhere is SYSDBA's.
  EXPECT_EQ(rows(*s, "SELECT OWNER, TABLENAME, TYPE, COMMENT FROM DOMAIN.TABLES ORDER BY 2"),
            (Rows{"DEUSER|A\"B|TABLE|NULL", "DEUSER|NOKEY|TABLE|NULL", "SYSDBA|OUTSIDE|TABLE|NULL",
                  "DEUSER|T1|TABLE|NULL", "mixed|V1|VIEW|NULL"}));
  // There is no ORDER BY here, so the expected order is the one in which the catalog delivers the
  // users.
  EXPECT_EQ(rows(*s, "SELECT * FROM DOMAIN.USERS"),
            (Rows{"DEUSER|NULL", "NOPASS|NULL", "mixed|NULL"}));
  // MODE is KEY for the key column, MAN for another NOT NULL column and OPT otherwise. The view's
  // K is therefore OPT without a key position, although the column below it is T1's key. A BYTE
  // column keeps the data type CHAR and differs in CODETYPE, which is empty, not null, for types
  // without a code.
  EXPECT_EQ(
      rows(*s,
           "SELECT OWNER, TABLENAME, COLUMNNAME, DATATYPE, LEN, DEC, MODE, POS, "
           "CODETYPE, KEYPOS, COMMENT FROM DOMAIN.COLUMNS WHERE TABLENAME IN ('T1', "
           "'V1') ORDER BY TABLENAME, POS"),
      (Rows{"DEUSER|T1|K|INTEGER|10|0|KEY|1||1|NULL",
            "DEUSER|T1|C|CHAR|10|NULL|OPT|2|ASCII|NULL|NULL",
            "DEUSER|T1|B|CHAR|8|NULL|MAN|3|BYTE|NULL|NULL",
            "DEUSER|T1|F|FIXED|7|2|OPT|4||NULL|NULL", "DEUSER|T1|D|DATE|NULL|NULL|OPT|5||NULL|NULL",
            "DEUSER|T1|L|LONG|NULL|NULL|OPT|6|ASCII|NULL|NULL",
            "DEUSER|T1|S|SMALLINT|5|0|OPT|7||NULL|NULL",
            "DEUSER|T1|G|FLOAT|8|NULL|OPT|8||NULL|NULL", "mixed|V1|K|INTEGER|10|0|OPT|1||NULL|NULL",
            "mixed|V1|C|CHAR|10|NULL|OPT|2|ASCII|NULL|NULL"}));
  // The primary key (the row key of a table without one), then SQLite's
  // indexes, a row per column.
  EXPECT_EQ(rows(*s,
                 "SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, NON_UNIQUE, "
                 "INDEX_QUALIFIER, INDEX_NAME, TYPE, SEQ_IN_INDEX, COLUMN_NAME, COLLATION, "
                 "CARDINALITY, PAGES, FILTER_CONDITION, INDEX_TYPE FROM SYSDBA.SYSODBCINDEXES "
                 "WHERE TABLE_NAME IN ('T1', 'NOKEY') ORDER BY TABLE_NAME, INDEX_NAME, "
                 "SEQ_IN_INDEX"),
            (Rows{"NULL|DEUSER|NOKEY|0|NULL|SYSPRIMARYKEYINDEX|3|1|SYSKEY|A|NULL|NULL|NULL|UNIQUE",
                  "NULL|DEUSER|T1|0|NULL|SYSPRIMARYKEYINDEX|3|1|K|A|NULL|NULL|NULL|UNIQUE",
                  "NULL|DEUSER|T1|0|NULL|T1_B|3|1|B|A|NULL|NULL|NULL|UNIQUE",
                  "NULL|DEUSER|T1|1|NULL|T1_CF|3|1|C|A|NULL|NULL|NULL|NONUNIQUE",
                  "NULL|DEUSER|T1|1|NULL|T1_CF|3|2|F|D|NULL|NULL|NULL|NONUNIQUE"}));
  // A catalog table without rows must still be described in full, because a client reads the
  // columns before it fetches.
  QueryResult syn = query(*s, "SELECT * FROM DOMAIN.SYNONYMS");
  EXPECT_EQ(syn.code, 0);
  EXPECT_EQ(syn.open_count, 0);
  // Asserted rather than expected, since the next line indexes into the columns.
  ASSERT_EQ(syn.columns.size(), 5u);
  EXPECT_EQ(syn.columns[1].name, "SYNONYMNAME");
  // Without an owner the name resolves to SYSDBA's table as long as the session has no DUAL of its
  // own.
  EXPECT_EQ(rows(*s, "SELECT 'x' FROM DUAL"), Rows{"x"});
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM SYSDBA.DUAL"), Rows{"1"});
  // The types the kernel offers, with the names, codes and precisions
  // of the driver's type table.
  EXPECT_EQ(
      rows(*s,
           "SELECT TYPE_NAME, DATA_TYPE, PRECISION, LITERAL_PREFIX, CREATE_PARAMS, "
           "NULLABLE, SEARCHABLE, UNSIGNED_ATTRIBUTE, MINIMUM_SCALE, MAXIMUM_SCALE "
           "FROM SYSDBA.SYSODBCTYPES ORDER BY 2, 1"),
      (Rows{"BOOLEAN|-7|1|NULL|NULL|1|2|NULL|NULL|NULL",
            "LONG BYTE|-4|2147483647|X'|NULL|1|0|NULL|NULL|NULL",
            "VARCHAR() BYTE|-3|4000|X'|max length|1|2|NULL|NULL|NULL",
            "CHAR() BYTE|-2|254|X'|max length|1|2|NULL|NULL|NULL",
            "LONG|-1|2147483647|'|NULL|1|0|NULL|NULL|NULL",
            "CHAR|1|254|'|max length|1|3|NULL|NULL|NULL",
            "NUMERIC|2|18|NULL|precision,scale|1|2|0|0|18",
            "DECIMAL|3|18|NULL|precision,scale|1|2|0|0|18", "INTEGER|4|10|NULL|NULL|1|2|0|0|0",
            "SMALLINT|5|5|NULL|NULL|1|2|0|0|0", "FLOAT|6|15|NULL|precision|1|2|0|NULL|NULL",
            "REAL|7|15|NULL|NULL|1|2|0|NULL|NULL",
            "DOUBLE PRECISION|8|16|NULL|NULL|1|2|0|NULL|NULL",
            "DATE|9|10|'|NULL|1|2|NULL|NULL|NULL", "TIME|10|8|'|NULL|1|2|NULL|NULL|NULL",
            "TIMESTAMP|11|19|'|NULL|1|2|NULL|NULL|NULL",
            "VARCHAR|12|4000|'|max length|1|3|NULL|NULL|NULL"}));
  // Work still open in the session is in its catalog, and in no other.
  run(*s, "CREATE TABLE FRESH (N INTEGER)");
  EXPECT_EQ(rows(*s, "SELECT OWNER FROM DOMAIN.TABLES WHERE TABLENAME = 'FRESH'"), Rows{"DEUSER"});
  // Connects while the other session's transaction is still open, so the query below must read the
  // committed state only.
  auto other = connected_as("MIXED", "PW");
  EXPECT_EQ(rows(*other, "SELECT OWNER FROM DOMAIN.TABLES WHERE TABLENAME = 'FRESH'"), Rows{});
  // The rollback has to take back the table and its owner together, or the catalog would still
  // list FRESH.
  run(*s, "ROLLBACK WORK");
  EXPECT_EQ(rows(*s, "SELECT OWNER FROM DOMAIN.TABLES WHERE TABLENAME = 'FRESH'"), Rows{});
}

TEST_P(Catalog, OwnersFollowDropsRenamesAndRollbacks) {
  start();
  make_schema();
  auto s = connected();
  auto m = connected_as("MIXED", "PW");
  // Sorted by table name, so the expected rows keep their places when an owner changes.
  const std::string owners = "SELECT TABLENAME, OWNER FROM DOMAIN.TABLES ORDER BY 1";
  // A dropped table that the rollback brings back keeps its owner.
  run(*s, "DROP TABLE NOKEY");
  // The rename that follows only succeeds if this brings NOKEY back.
  run(*s, "ROLLBACK WORK");
  // A renamed table keeps its owner; a table of a dropped table's name is
  // its new creator's.
  run(*s, "ALTER TABLE NOKEY RENAME TO KEYLESS");
  run(*s, "DROP TABLE \"A\"\"B\"");
  // Committed so that the other login finds the name A"B free when it creates its own table.
  run(*s, "COMMIT WORK");
  run(*m, "CREATE TABLE \"A\"\"B\" (Q CHAR(2))");
  run(*m, "COMMIT WORK");
  EXPECT_EQ(rows(*s, owners),
            (Rows{"A\"B|mixed", "KEYLESS|DEUSER", "OUTSIDE|SYSDBA", "T1|DEUSER", "V1|mixed"}));
  // A table dropped and made anew by another program belongs to SYSDBA
  // once the kernel sees a change of the schema.
  sqlite3* db = nullptr;
  // The outside program drops the table behind the kernel's back, so DEUSER's ownership of KEYLESS
  // cannot be cleared by a DROP order.
  ASSERT_EQ(sqlite3_open((data_ + "/DB1.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  EXPECT_EQ(sqlite3_exec(db, "DROP TABLE KEYLESS", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // Taking the same name again through the kernel shows whether ownership recorded for the
  // vanished table is carried over to the new one.
  run(*m, "CREATE TABLE KEYLESS (N INTEGER)");
  run(*m, "COMMIT WORK");
  // Read by DEUSER's session, not the creator's. An owner left over from the dropped table would
  // show as DEUSER here.
  EXPECT_EQ(rows(*s, "SELECT OWNER FROM DOMAIN.TABLES WHERE TABLENAME = 'KEYLESS'"), Rows{"mixed"});
}

TEST_P(Catalog, TheClientReadsTheCatalogButNeverChangesItOrSeesTheOwners) {
  start();
  make_schema();
  auto s = connected();
  // The statements cover changing rows of catalog tables, dropping, creating and altering objects
  // in the catalog schemas, detaching a schema, and reading, changing or dropping the table that
  // holds the owners. The last is refused even for a SELECT, unlike the catalog tables.
  const char* const refused[] = {
      "INSERT INTO DOMAIN.TABLES VALUES ('X', 'Y', 'TABLE', NULL)",
      "DELETE FROM SYSDBA.DUAL",
      "UPDATE DOMAIN.COLUMNS SET LEN = 1",
      "DROP TABLE SYSDBA.SYSODBCTYPES",
      "CREATE VIEW DOMAIN.EXTRA AS SELECT 1",
      "CREATE INDEX SYSDBA.I ON DUAL (DUMMY)",
      "ALTER TABLE DOMAIN.USERS ADD X INTEGER",
      "SELECT * FROM lorva_table_owners",
      "UPDATE lorva_table_owners SET OWNER = 'DEUSER'",
      "DROP TABLE lorva_table_owners",
      "DETACH DATABASE DOMAIN",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    // The refusals share one code, so the result does not tell a hidden table from a read-only
    // one.
    EXPECT_EQ(s->order(statement(text)).code, -5001);
  }
  // The session must still be usable after the refusals, and the counts below show that none of
  // them took effect.
  run(*s, "COMMIT WORK");
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM SYSDBA.DUAL"), Rows{"1"});
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM SYSDBA.SYSODBCTYPES"), Rows{"17"});
  // The owners table must be missing from the listing as well, not only refused by name.
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM DOMAIN.TABLES WHERE TABLENAME LIKE 'lorva%'"),
            Rows{"0"});
  // A table of the session's own named DUAL is the one an unqualified
  // DUAL means.
  run(*s, "CREATE TABLE DUAL (DUMMY CHAR(1))");
  // The counts tell the two tables apart: the new one is empty, while SYSDBA's has its single row
  // and remains reachable by its qualified name.
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM DUAL"), Rows{"0"});
  EXPECT_EQ(rows(*s, "SELECT COUNT(*) FROM SYSDBA.DUAL"), Rows{"1"});
}

TEST_P(Catalog, TheExactStatisticsAreNotOfferedAndExistsTableFindsOnlyItsTable) {
  start();
  make_schema();
  auto s = connected();
  // Names both statistics tables, one in each half of the UNION and in different letter case, so
  // the test also fixes which of them is reported.
  const std::string ensure =
      "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER, TABLE_NAME=TABLENAME FROM "
      "SYSDBA.SYSODBCTABLESTAT WHERE OWNER = 'DEUSER' AND TABLENAME = 'T1' UNION SELECT "
      "TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME FROM SYSDBA.SYSODBCINDEXES, "
      "sysdba.sysodbcindexstat WHERE TABLE_OWNER = 'DEUSER'";
  QueryResult q = query(*s, ensure);
  EXPECT_EQ(q.code, -8015) << q.message;
  // The position of the first such name in the text the client sent.
  const std::string sent = "DECLARE \"SQL_CURSOR_0001\" CURSOR FOR " + ensure;
  // The position counts from 1 in the full text. The DECLARE prefix has 37 characters and the name
  // starts at offset 74 of the statement, so find() returns 111 and the expected position is 112.
  EXPECT_EQ(q.pos, static_cast<int>(sent.find("SYSDBA.SYSODBCTABLESTAT")) + 1);
  // Lower case in the owner and quotes around the table name must not hide the name from the
  // check.
  q = query(*s, "SELECT * FROM sysdba.\"SYSODBCINDEXSTAT\"");
  EXPECT_EQ(q.code, -8015);
  // Without the owner SYSDBA it is an ordinary name that no table has, so the answer is the plain
  // not-found code instead of -8015.
  EXPECT_EQ(s->order(statement("SELECT * FROM SYSODBCTABLESTAT")).code, -4004);
  // EXISTS TABLE, plain and parsed: only an existing table of exactly this
  // name and owner succeeds.
  struct Case {
    const char* text;
    // The outcome of the plain order. In the parsed form -4004 appears only at the execution,
    // whereas -3008 appears at the parse.
    int16_t code;
  } cases[] = {
      {"EXISTS TABLE \"DEUSER\".\"T1\" ", 0},      {"EXISTS TABLE DEUSER.T1", 0},
      {"EXISTS TABLE \"DEUSER\".\"A\"\"B\"", 0},   {"EXISTS TABLE \"mixed\".\"V1\"", 0},
      {"EXISTS TABLE \"SYSDBA\".\"OUTSIDE\"", 0},  {"EXISTS TABLE \"T1\"", 0},
      {"EXISTS TABLE \"mixed\".\"T1\"", -4004},    {"EXISTS TABLE \"DEUSER\".\"t1\"", -4004},
      {"EXISTS TABLE \"\".\"T1\"", -4004},         {"EXISTS TABLE \"DEUSER\".\"NOTHERE\"", -4004},
      {"EXISTS TABLE \"DEUSER\".\"DUAL\"", -4004}, {"EXISTS TABLE", -3008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(s->order(statement(c.text)).code, c.code);
    // Repeats the statement as a parsed order, which must reach the same answer in two steps.
    Reply r = s->order(make_order(27, std::string(c.text) + " "));
    // An incomplete statement yields no id, so there is nothing to execute.
    if (c.code == -3008) {
      EXPECT_EQ(r.code, -3008);
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.text;
    // The reply holds the id and nothing else, so the whole of it can be passed on to the
    // execution.
    EXPECT_EQ(r.var.size(), 12u);
    r = s->order(make_order(2, std::string(r.var.begin(), r.var.end())));
    EXPECT_EQ(r.code, c.code) << r.text;
  }
}

// ---- The driver's catalog texts ------------------------------------------------------------

const char kLengthExpr[] =
    "NUM(DECODE(DATATYPE, 'FIXED', LEN + 2, 'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, 8, 8, 12, "
    "8), "
    "'INTEGER', 4, 'SMALLINT', 2, LEN))";

// Owner, table and column are LIKE patterns with a backslash as escape, and they are inserted as
// given, so a single quote in them must already be doubled. The first half looks through the
// synonyms and adds nothing while that table is empty; the second half reads the columns directly.
// Column 13 of the ordering is POS, which keeps the columns in table order.
std::string columns_text(const std::string& owner, const std::string& table,
                         const std::string& column) {
  // The length expression turns FIXED(7,2) into 7 + 2 = 9, and FLOAT(8) into (8 DIV 8 + 1) * 4 =
  // 8. INTEGER gives 4 and SMALLINT 2. Other types take LEN itself, so a DATE, whose LEN is null,
  // has no length.
  return std::string(
             "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=S.OWNER, TABLE_NAME=S.SYNONYMNAME, "
             "COLUMN_NAME=COLUMNNAME, DATA_TYPE=99, TYPE_NAME=DATATYPE, PRECISION=LEN, "
             "\"LENGTH\"=") +
         kLengthExpr +
         ", SCALE=DEC, RADIX=DECODE(DATATYPE, 'FIXED', 10, 'FLOAT', 10, 'INTEGER', 10, "
         "'SMALLINT', 10, NULL), NULLABLE=NUM(DECODE(MODE, 'MAN', 0, 'KEY', 0, 1)), REMARKS=NULL, "
         "POS, CODETYPE FROM DOMAIN.COLUMNS C, DOMAIN.SYNONYMS S WHERE C.TABLENAME = S.TABLENAME "
         "AND C.OWNER = S.TABLEOWNER AND S.OWNER LIKE '" +
         owner +
         "' ESCAPE '\\' AND SYNONYMNAME "
         "LIKE '" +
         table + "' ESCAPE '\\' AND COLUMNNAME LIKE '" + column +
         "' ESCAPE '\\' "
         "UNION ALL SELECT NULL, OWNER, TABLENAME, COLUMNNAME, 99, DATATYPE, LEN, " +
         kLengthExpr +
         ", DEC, DECODE(DATATYPE, 'FIXED', 10, 'FLOAT', 10, 'INTEGER', 10, 'SMALLINT', 10, NULL), "
         "NUM(DECODE(MODE, 'MAN', 0, 'KEY', 0, 1)), NULL, POS, CODETYPE FROM DOMAIN.COLUMNS WHERE "
         "OWNER LIKE '" +
         owner + "' ESCAPE '\\' AND TABLENAME LIKE '" + table +
         "' ESCAPE '\\' AND "
         "COLUMNNAME LIKE '" +
         column + "' ESCAPE '\\' ORDER BY 2, 3, 13";
}

// Unlike the columns text this compares owner and table for equality, so % and _ have no special
// meaning. Rows come only from columns with a key position, which is why a table without a key
// yields none. The order by column 1 sorts on a constant.
std::string special_key_text(const std::string& owner, const std::string& table) {
  return std::string(
             "SELECT SCOPE=NUM(1), COLUMN_NAME=COLUMNNAME, DATA_TYPE=99, "
             "TYPE_NAME=DATATYPE,PRECISION=LEN, \"LENGTH\"=") +
         kLengthExpr +
         ", SCALE=DEC, PSEUDO_COLUMN=NUM(2), CODETYPE FROM DOMAIN.COLUMNS C, DOMAIN.SYNONYMS S "
         "WHERE KEYPOS IS NOT NULL AND C.TABLENAME = S.TABLENAME AND C.OWNER = S.TABLEOWNER AND "
         "S.OWNER = '" +
         owner + "' AND SYNONYMNAME = '" + table +
         "' UNION ALL SELECT NUM(1), "
         "COLUMNNAME, 99, DATATYPE, LEN, " +
         kLengthExpr +
         ", DEC, NUM(2), CODETYPE FROM DOMAIN.COLUMNS WHERE KEYPOS IS NOT NULL AND OWNER = '" +
         owner + "' AND TABLENAME = '" + table + "' ORDER BY 1 ";
}

// The tail completes the statement: an ORDER BY keeps the single row, and a condition that is
// never true removes it while the description stays.
std::string special_syskey_text(const char* tail) {
  return std::string(
             "SELECT SCOPE=NUM(1), COLUMN_NAME='SYSKEY', DATA_TYPE=99, TYPE_NAME='CHAR', "
             "PRECISION=NUM(8), \"LENGTH\"=NUM(8), SCALE=NULL, PSEUDO_COLUMN=NUM(2), "
             "CODETYPE='BYTE' FROM DUAL ") +
         tail;
}

// The first half makes one row for the table itself, with type 0, from the first column of its
// primary key index; SEQ_IN_INDEX=1 keeps it single for a key of several columns. The second half
// lists the index columns without SYSKEY, and with unique set leaves out the non-unique indexes.
// The ordering starts with NON_UNIQUE, which is null in the table's row, so that row comes first.
std::string statistics_text(const std::string& owner, const std::string& table, bool unique) {
  return "SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, NON_UNIQUE=NUM(NULL), "
         "INDEX_QUALIFIER=NULL, INDEX_NAME=NULL, TYPE=0, SEQ_IN_INDEX=NULL, COLUMN_NAME=NULL, "
         "COLLATION=NULL, CARDINALITY, PAGES, FILTER_CONDITION FROM SYSDBA.SYSODBCINDEXES WHERE "
         "TABLE_OWNER='" +
         owner + "' AND TABLE_NAME='" + table +
         "' AND INDEX_NAME = "
         "'SYSPRIMARYKEYINDEX' AND SEQ_IN_INDEX=1 UNION ALL SELECT TABLE_QUALIFIER, TABLE_OWNER, "
         "TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, INDEX_NAME, TYPE, SEQ_IN_INDEX, COLUMN_NAME, "
         "COLLATION, CARDINALITY, PAGES, FILTER_CONDITION FROM SYSDBA.SYSODBCINDEXES WHERE "
         "TABLE_OWNER='" +
         owner + "' AND TABLE_NAME='" + table + "' AND COLUMN_NAME <> 'SYSKEY' " +
         (unique ? "AND INDEX_TYPE = 'UNIQUE'" : "") + " ORDER BY  4,7,5,6,8";
}

// Taken from the description and not from the rows, so it works for a query without rows too.
std::vector<std::string> names(const QueryResult& q) {
  std::vector<std::string> out;
  for (const Described& d : q.columns) out.push_back(d.name);
  return out;
}

std::vector<int> types(const QueryResult& q) {
  std::vector<int> out;
  for (const Described& d : q.columns) out.push_back(d.type.code);
  return out;
}

TEST_P(Catalog, TheDriversCatalogTextsRunWithTheirDescriptionsAndExactRowCounts) {
  start();
  make_schema();
  auto s = connected();
  // SQLTables: the table listing, the owners, the table types, the empty
  // qualifier listing.
  auto tables = [&](const std::string& owner_pattern) {
    // The pattern applies to the owner. The list of types is matched with IN, so the '%' in it is
    // a plain value and not a wildcard.
    return query(*s,
                 "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER, TABLE_NAME=TABLENAME, "
                 "TABLE_TYPE=DECODE(TYPE, 'SYSTEM', 'SYSTEM TABLE', TYPE), REMARKS=NULL FROM "
                 "DOMAIN.TABLES WHERE  OWNER LIKE '" +
                     owner_pattern +
                     "' ESCAPE '\\'  AND  "
                     "TYPE IN ('%','ALIAS','RESULT','SNAPSHOT','SYSTEM','SYSTEM TABLE','TABLE',"
                     "'UNLOADED','VIEW')  ORDER BY TABLE_TYPE, TABLE_OWNER, TABLE_NAME");
  };
  QueryResult q = tables("DE%");
  EXPECT_EQ(names(q),
            (Rows{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}));
  // A bare NULL is described as CHAR, and so is the result of DECODE, while owner and table name
  // keep the VARCHAR of the catalog table.
  EXPECT_EQ(types(q),
            (std::vector<int>{kTypeChar, kTypeVarchar, kTypeVarchar, kTypeChar, kTypeChar}));
  EXPECT_EQ(q.open_count, 3);
  // LIKE compares case, and an escaped "_" is itself.
  EXPECT_EQ(tables("de%").open_count, 0);
  // The C++ literal sends D\_%, which asks for a real underscore after the D. DEUSER has an E
  // there, so nothing matches.
  EXPECT_EQ(tables("D\\_%").open_count, 0);
  // Unescaped, the underscore stands for any one character and matches the final R.
  EXPECT_EQ(tables("DEUSE_").open_count, 3);
  EXPECT_EQ(rows(*s,
                 "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER, TABLE_NAME=TABLENAME, "
                 "TABLE_TYPE=TYPE, REMARKS=NULL FROM DOMAIN.TABLES WHERE  OWNER = 'DEUSER'  "
                 "ORDER BY TABLE_TYPE, TABLE_OWNER, TABLE_NAME"),
            (Rows{"NULL|DEUSER|A\"B|TABLE|NULL", "NULL|DEUSER|NOKEY|TABLE|NULL",
                  "NULL|DEUSER|T1|TABLE|NULL"}));
  EXPECT_EQ(rows(*s,
                 "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=USERNAME, TABLE_NAME=NULL, "
                 "TABLE_TYPE=NULL, REMARKS=NULL FROM DOMAIN.USERS ORDER BY TABLE_OWNER"),
            (Rows{"NULL|DEUSER|NULL|NULL|NULL", "NULL|NOPASS|NULL|NULL|NULL",
                  "NULL|mixed|NULL|NULL|NULL"}));
  // NULL <> NULL is never true in SQL, so this returns no row while its five columns are still
  // described.
  q = query(*s,
            "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=NULL, TABLE_NAME=NULL, TABLE_TYPE=NULL, "
            "REMARKS=NULL FROM SYSDBA.DUAL WHERE NULL <> NULL");
  EXPECT_EQ(q.code, 0);
  EXPECT_EQ(q.open_count, 0);
  EXPECT_EQ(q.columns.size(), 5u);
  std::string types_text =
      "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=NULL, TABLE_NAME=NULL, "
      "TABLE_TYPE='ALIAS', REMARKS=NULL FROM DUAL";
  // Adds seven SELECTs to the first one, hence the eight rows expected below.
  for (const char* t :
       {"RESULT", "SNAPSHOT", "SYSTEM", "SYSTEM TABLE", "TABLE", "UNLOADED", "VIEW"})
    types_text += std::string(" UNION ALL SELECT NULL, NULL, NULL, '") + t + "', NULL FROM DUAL";
  types_text += " ORDER BY 4";
  q = query(*s, types_text);
  EXPECT_EQ(q.open_count, 8);
  ASSERT_EQ(q.rows.size(), 8u);
  // In sorted order ALIAS, RESULT, SNAPSHOT and SYSTEM come before it, so SYSTEM TABLE is at index
  // 4.
  EXPECT_EQ(q.rows[4][3], "SYSTEM TABLE");
  // The column names of a UNION come from its first SELECT; the later ones give none.
  EXPECT_EQ(names(q)[3], "TABLE_TYPE");
  // SQLColumns: fourteen columns, the data type 99 for the driver to map,
  // lengths by the type, the quoted table found by its pattern.
  q = query(*s, columns_text("DEUSER", "T1", "%"));
  EXPECT_EQ(names(q), (Rows{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME",
                            "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX",
                            "NULLABLE", "REMARKS", "POS", "CODETYPE"}));
  // The described types follow the expressions. NUM makes LENGTH and NULLABLE floats, RADIX is
  // CHAR because DECODE is, even with numbers as its results, and the constant 99 is FIXED.
  EXPECT_EQ(types(q),
            (std::vector<int>{kTypeChar, kTypeVarchar, kTypeVarchar, kTypeVarchar, kTypeFixed,
                              kTypeChar, kTypeInteger, kTypeFloat, kTypeSmallint, kTypeChar,
                              kTypeFloat, kTypeChar, kTypeSmallint, kTypeChar}));
  EXPECT_EQ(q.open_count, 8);
  // Joins the rows of a result already at hand, so names, types, count and rows are checked on one
  // execution. rows() would run the query again.
  auto joined = [](const QueryResult& r) {
    Rows out;
    for (const auto& row : r.rows) {
      std::string line;
      for (size_t i = 0; i < row.size(); ++i) line += (i > 0 ? "|" : "") + row[i];
      out.push_back(line);
    }
    return out;
  };
  // NULLABLE is 0 for K, the key, and for B, declared NOT NULL, and 1 for the rest. Types without
  // digits have a null RADIX.
  EXPECT_EQ(joined(q), (Rows{"NULL|DEUSER|T1|K|99|INTEGER|10|4|0|10|0|NULL|1|",
                             "NULL|DEUSER|T1|C|99|CHAR|10|10|NULL|NULL|1|NULL|2|ASCII",
                             "NULL|DEUSER|T1|B|99|CHAR|8|8|NULL|NULL|0|NULL|3|BYTE",
                             "NULL|DEUSER|T1|F|99|FIXED|7|9|2|10|1|NULL|4|",
                             "NULL|DEUSER|T1|D|99|DATE|NULL|NULL|NULL|NULL|1|NULL|5|",
                             "NULL|DEUSER|T1|L|99|LONG|NULL|NULL|NULL|NULL|1|NULL|6|ASCII",
                             "NULL|DEUSER|T1|S|99|SMALLINT|5|2|0|10|1|NULL|7|",
                             "NULL|DEUSER|T1|G|99|FLOAT|8|8|NULL|10|1|NULL|8|"}));
  // The double quote needs no doubling inside a string literal; only an identifier needs that.
  q = query(*s, columns_text("DE%", "A\"B", "%"));
  EXPECT_EQ(joined(q), Rows{"NULL|DEUSER|A\"B|Q|99|CHAR|2|2|NULL|NULL|1|NULL|1|ASCII"});
  // SQLStatistics, quick, with and without the unique condition.
  q = query(*s, statistics_text("DEUSER", "T1", false));
  EXPECT_EQ(names(q), (Rows{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "NON_UNIQUE",
                            "INDEX_QUALIFIER", "INDEX_NAME", "TYPE", "SEQ_IN_INDEX", "COLUMN_NAME",
                            "COLLATION", "CARDINALITY", "PAGES", "FILTER_CONDITION"}));
  EXPECT_EQ(joined(q), (Rows{"NULL|DEUSER|T1|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL",
                             "NULL|DEUSER|T1|0|NULL|SYSPRIMARYKEYINDEX|3|1|K|A|NULL|NULL|NULL",
                             "NULL|DEUSER|T1|0|NULL|T1_B|3|1|B|A|NULL|NULL|NULL",
                             "NULL|DEUSER|T1|1|NULL|T1_CF|3|1|C|A|NULL|NULL|NULL",
                             "NULL|DEUSER|T1|1|NULL|T1_CF|3|2|F|D|NULL|NULL|NULL"}));
  q = query(*s, statistics_text("DEUSER", "T1", true));
  // The row of the table, the primary key and T1_B; the two rows of T1_CF drop out because that
  // index is not unique.
  EXPECT_EQ(q.open_count, 3);
  q = query(*s, statistics_text("DEUSER", "NOKEY", false));
  // The index of a table without a key covers only SYSKEY, which the second half leaves out, so
  // just the table's own row remains.
  EXPECT_EQ(joined(q), Rows{"NULL|DEUSER|NOKEY|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL"});
  // The fall-back of the statistics: one row without them.
  EXPECT_EQ(rows(*s,
                 "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER='O''R', TABLE_NAME='A\"B', "
                 "NON_UNIQUE=NUM(NULL), INDEX_QUALIFIER=NULL, INDEX_NAME=NULL, TYPE=0, "
                 "SEQ_IN_INDEX=NULL, COLUMN_NAME=NULL, COLLATION=NULL, CARDINALITY=NUM(NULL), "
                 "PAGES=NUM(NULL), FILTER_CONDITION=NULL FROM SYSDBA.DUAL "),
            Rows{"NULL|O'R|A\"B|NULL|NULL|NULL|0|NULL|NULL|NULL|NULL|NULL|NULL"});
  // SQLSpecialColumns: the key columns; none for a table without a key,
  // whose open reports 0 rows, so that the SYSKEY text runs instead.
  q = query(*s, special_key_text("DEUSER", "T1"));
  EXPECT_EQ(names(q), (Rows{"SCOPE", "COLUMN_NAME", "DATA_TYPE", "TYPE_NAME", "PRECISION", "LENGTH",
                            "SCALE", "PSEUDO_COLUMN", "CODETYPE"}));
  // One row, as the key of T1 is the single column K.
  EXPECT_EQ(joined(q), Rows{"1|K|99|INTEGER|10|4|0|2|"});
  q = query(*s, special_key_text("DEUSER", "NOKEY"));
  EXPECT_EQ(q.code, 0);
  EXPECT_EQ(q.open_count, 0);
  q = query(*s, special_syskey_text("ORDER BY 1 "));
  EXPECT_EQ(q.open_count, 1);
  EXPECT_EQ(joined(q), Rows{"1|SYSKEY|99|CHAR|8|8|NULL|2|BYTE"});
  q = query(*s, special_syskey_text("WHERE NULL<>NULL "));
  EXPECT_EQ(q.open_count, 0);
  // The description must not depend on whether a row qualifies.
  EXPECT_EQ(q.columns.size(), 9u);
  q = query(*s,
            "SELECT SCOPE=NULL, COLUMN_NAME=NULL, DATA_TYPE=NULL, TYPE_NAME=NULL, "
            "PRECISION=NULL, \"LENGTH\"=NULL, SCALE=NULL, PSEUDO_COLUMN=NULL FROM SYSDBA.DUAL "
            "WHERE NULL <> NULL");
  EXPECT_EQ(q.open_count, 0);
  // LENGTH is quoted in the text, and the quotes must not become part of the described name.
  EXPECT_EQ(names(q)[5], "LENGTH");
  // SQLGetTypeInfo: every type, or those of one ODBC type.
  const std::string type_info =
      "SELECT TYPE_NAME, DATA_TYPE, PRECISION, LITERAL_PREFIX, LITERAL_SUFFIX, CREATE_PARAMS, "
      "NULLABLE, CASE_SENSITIVE, SEARCHABLE, UNSIGNED_ATTRIBUTE, MONEY, AUTO_INCREMENT, "
      "LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE FROM SYSDBA.SYSODBCTYPES";
  q = query(*s, type_info + " ORDER BY 2, 1");
  EXPECT_EQ(q.open_count, 17);
  EXPECT_EQ(types(q), (std::vector<int>{kTypeVarchar, kTypeSmallint, kTypeInteger, kTypeVarchar,
                                        kTypeVarchar, kTypeVarchar, kTypeSmallint, kTypeSmallint,
                                        kTypeSmallint, kTypeSmallint, kTypeSmallint, kTypeSmallint,
                                        kTypeVarchar, kTypeSmallint, kTypeSmallint}));
  // The same text restricted to one ODBC type code, 3, which only DECIMAL has in the table.
  q = query(*s, type_info + " WHERE DATA_TYPE = 3  ORDER BY 2, 1");
  EXPECT_EQ(joined(q), Rows{"DECIMAL|3|18|NULL|NULL|precision,scale|1|0|2|0|0|0|NULL|0|18"});
}

// Runs the whole suite over the local transport and over TCP, so the replies must be the same on
// both.
INSTANTIATE_TEST_SUITE_P(Transports, Catalog, ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const ::testing::TestParamInfo<Transport>& i) {
                           // GoogleTest uses this as the suffix of the test name, so it must be
                           // unique per transport and made of letters, digits or underscores.
                           return std::string(transport_name(i.param));
                         });

}  // namespace
