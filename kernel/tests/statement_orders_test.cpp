// Parse, describe, execute and fetch orders against the real kernel over
// both transports, with replies compared byte by byte with fixtures built
// by hand: the gateway's statements on DEADM, a table of ordinary queries,
// every column type through an execute order and back through FETCH and
// MFETCH, bad data parts, cursors in every direction and across
// transactions, and parse ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/tests/statement_order_fixture.h"

namespace {

// The texts of the gateway's statements on DEADM, tabs included.
const char kDbAdmInsert[] =
    "INSERT INTO DEADM (DocumentURL,\t\t\t\t       ActionNumber,\t\t\t\t       FormFieldName,"
    "\t\t\t\t       TableName,\t\t\t\t       TableFieldName,\t\t\t\t       TableFieldType,"
    "\t\t\t\t       TableFieldLength,\t\t\t\t       TableFieldDec,\t\t\t\t       "
    "BooleanTrueValue,\t\t\t\t       DateTimeFormat,\t\t\t\t       Servernode,\t\t\t\t       "
    "ServerDb,\t\t\t\t       Username,\t\t\t\t       Password) VALUES\t\t\t\t       "
    "(?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
const char kDbAdmDelete[] =
    "DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (Servernode = ?)"
    "\t\t\t\t\t\t\t\t\t  AND (ServerDb = ?)\t\t\t\t\t\t\t\t\t  AND (Username = ?)\t\t\t\t\t\t"
    "\t\t\t  AND (Password = ?))";
const char kDbAdmGetTablename[] =
    "SELECT DISTINCT TableName\t\t\t\t FROM DEADM WHERE ((DocumentURL = ?)\t\t\t\t               "
    "AND (ActionNumber = ?))";
const char kDbAdmGetDbId[] =
    "SELECT DISTINCT Servernode, ServerDb, Username, Password\t\t\t\t\tFROM DEADM WHERE "
    "((DocumentURL = ?)\t\t\t\t\t\t\t\t\t  AND (ActionNumber = ?))";

const char kCreateDeadm[] =
    "CREATE TABLE DEADM (DocumentURL CHAR(180), ActionNumber INTEGER, FormFieldName CHAR(20), "
    "TableName CHAR(18), TableFieldName CHAR(18), TableFieldType CHAR(12), TableFieldLength "
    "INTEGER, TableFieldDec INTEGER, BooleanTrueValue CHAR(32), DateTimeFormat CHAR(8), Servernode "
    "CHAR(18), ServerDb CHAR(18), Username CHAR(18), Password CHAR(24))";

// Database numbers of 10 digits (INTEGER fields behind their defined byte).
const Bytes kInt1 = {0x00, 0xC1, 0x10, 0, 0, 0, 0};
const Bytes kInt2 = {0x00, 0xC1, 0x20, 0, 0, 0, 0};
const Bytes kNullInt = {0xFF, 0, 0, 0, 0, 0, 0};

const char kUrl[] = "/lorva/forms/order.html";
// A password's cryptname: 24 printable bytes.
std::string cryptname() { return "K3y!sCr4mbl3dP4ssw0rd#24"; }

class StatementOrders : public StatementOrderFixture {
 protected:
  // One DEADM row for the login DEUSER on node "" and database DB1.
  static Bytes deadm_row(const std::string& url, const Bytes& action, const std::string& table) {
    return chars(url, 180) + action + chars("Field", 20) + chars(table, 18) + chars("COL1", 18) +
           chars("CHAR", 12) + kInt2 + kNullInt + chars("", 32) + chars("", 8) + chars("", 18) +
           chars("DB1", 18) + chars("DEUSER", 18) + chars(cryptname(), 24);
  }
};

// ---- The gateway's statements on DEADM --------------------------------------------------

TEST_P(StatementOrders, TheDeadmStatementsMatchTheirFixtures) {
  start();
  auto s = connected();
  run(*s, kCreateDeadm);
  run(*s, "COMMIT WORK");
  for (bool runtime_form : {false, true}) {
    SCOPED_TRACE(runtime_form ? "as the runtime sends them" : "with their tabs");
    auto text = [&](const std::string& t) { return runtime_form ? as_the_runtime_sends(t) : t; };

    // DbAdmInsert: 14 parameters in the order of the column list.
    Reply r = parse(*s, text(kDbAdmInsert));
    ASSERT_EQ(r.code, 0) << r.text;
    const Bytes insert_infos = with_count(
        14, sfi(2, 180, 0, 181, 1) + sfi(16, 10, 0, 7, 182) + sfi(2, 20, 0, 21, 189) +
                sfi(2, 18, 0, 19, 210) + sfi(2, 18, 0, 19, 229) + sfi(2, 12, 0, 13, 248) +
                sfi(16, 10, 0, 7, 261) + sfi(16, 10, 0, 7, 268) + sfi(2, 32, 0, 33, 275) +
                sfi(2, 8, 0, 9, 308) + sfi(2, 18, 0, 19, 317) + sfi(2, 18, 0, 19, 336) +
                sfi(2, 18, 0, 19, 355) + sfi(2, 24, 0, 25, 374));
    EXPECT_EQ(text_bytes(r.text), insert_infos);
    ASSERT_EQ(r.var.size(), 12u);
    const Bytes insert = id_of(r);
    EXPECT_EQ(insert[10], 0);
    EXPECT_NE(insert, Bytes(12, 0));
    EXPECT_EQ(r.pos, 0);
    r = describe(*s, insert);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(text_bytes(r.text), le16(0));
    EXPECT_TRUE(r.var.empty());
    r = execute(*s, insert, deadm_row(kUrl, kInt1, "ORDERS"));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
    EXPECT_TRUE(r.text.empty());
    r = execute(*s, insert, deadm_row("/other.html", kInt1, "OTHER"));
    ASSERT_EQ(r.code, 0) << r.text;

    // DbAdmGetTablename through the driver's cursor: parse, describe,
    // open with the data part, mass fetch, close.
    r = parse(*s, text(declare(kDbAdmGetTablename)));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), with_count(2, sfi(2, 180, 0, 181, 1) + sfi(16, 10, 0, 7, 182)));
    ASSERT_EQ(r.var.size(), 30u);
    const Bytes query = id_of(r);
    EXPECT_EQ(query[10], 44);
    EXPECT_EQ(std::string(r.var.begin() + 12, r.var.end()), blank_field("SQL_CURSOR_0001"));
    r = describe(*s, query);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(text_bytes(r.text), with_count(1, column("TABLENAME", 2, 18, 0, 19, 1)));
    EXPECT_TRUE(r.var.empty());
    r = execute(*s, query, chars(kUrl, 180) + kInt1);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}));  // the rows of the result
    r = parse(*s, "MFETCH \"SQL_CURSOR_0001\" INTO :A    ");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), with_count(1, column("TABLENAME", 2, 18, 0, 19, 1)));
    ASSERT_EQ(r.var.size(), 24u);
    const Bytes fetch = id_of(r);
    EXPECT_EQ(fetch[10], 43);
    EXPECT_EQ(Bytes(r.var.begin() + 12, r.var.end()), query);  // the result's id
    r = execute(*s, fetch, le16(250));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), query);
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + le16(1) + chars("ORDERS", 18));
    EXPECT_EQ(r.pos, 0);
    r = execute(*s, fetch, le16(250));
    EXPECT_EQ(r.code, 100);
    EXPECT_EQ(r.text, "ROW NOT FOUND");
    EXPECT_TRUE(r.var.empty());
    r = parse(*s, "CLOSE \"SQL_CURSOR_0001\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), le16(0));
    const Bytes close = id_of(r);
    EXPECT_EQ(close[10], 40);
    r = execute(*s, close);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(text_bytes(r.text), query);
    r = execute(*s, close);
    EXPECT_EQ(r.code, -4000);  // closed already

    // DbAdmGetDbId: four columns, one row.
    r = parse(*s, text(declare(kDbAdmGetDbId, "SQL_CURSOR_0002")));
    ASSERT_EQ(r.code, 0) << r.text;
    const Bytes dbid = id_of(r);
    r = describe(*s, dbid);
    EXPECT_EQ(text_bytes(r.text),
              with_count(4, column("SERVERNODE", 2, 18, 0, 19, 1) +
                                column("SERVERDB", 2, 18, 0, 19, 20) +
                                column("USERNAME", 2, 18, 0, 19, 39) +
                                column("PASSWORD", 2, 24, 0, 25, 58)));
    ASSERT_EQ(execute(*s, dbid, chars(kUrl, 180) + kInt1).code, 0);
    r = execute(*s, id_of(parse(*s, "FETCH \"SQL_CURSOR_0002\" INTO :A    ,:A    ,:A    ,:A    ")));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.text.empty());
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + chars("", 18) + chars("DB1", 18) +
                         chars("DEUSER", 18) + chars(cryptname(), 24));

    // DbAdmDelete: five character parameters; the rows of the login go.
    r = parse(*s, text(kDbAdmDelete));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text),
              with_count(5, sfi(2, 180, 0, 181, 1) + sfi(2, 18, 0, 19, 182) +
                                sfi(2, 18, 0, 19, 201) + sfi(2, 18, 0, 19, 220) +
                                sfi(2, 24, 0, 25, 239)));
    const Bytes del = id_of(r);
    EXPECT_EQ(del[10], 0);
    const Bytes login = chars("", 18) + chars("DB1", 18) + chars("DEUSER", 18);
    r = execute(*s, del, chars(kUrl, 180) + login + chars("wrong password bytes 24!", 24));
    EXPECT_EQ(r.code, 100);  // no row of that login
    EXPECT_EQ(r.var, count_part({0x80}));
    r = execute(*s, del, chars(kUrl, 180) + login + chars(cryptname(), 24));
    EXPECT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
    run(*s, "ROLLBACK WORK");
    EXPECT_EQ(look("SELECT COUNT(*) FROM DEADM"), "0");
  }
}

// ---- Ordinary queries --------------------------------------------------------------------

TEST_P(StatementOrders, OrdinaryQueriesMatchTheirFixtures) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T1 (ID INTEGER PRIMARY KEY, NAME CHAR(10), AMOUNT FIXED(7,2), DAY DATE)");
  run(*s, "CREATE TABLE T2 (ID INTEGER, N SMALLINT, FLAG BOOLEAN)");
  run(*s, "INSERT INTO T1 VALUES (1, 'Anna', 12.5, '2024-01-31')");
  run(*s, "INSERT INTO T1 VALUES (2, 'bert', -3, NULL)");
  run(*s, "INSERT INTO T1 VALUES (3, 'Carl', 1000.05, '1999-12-31')");
  run(*s, "INSERT INTO T2 VALUES (1, 7, 1)");
  run(*s, "INSERT INTO T2 VALUES (3, -7, 0)");
  run(*s, "COMMIT WORK");
  const Bytes i1 = kInt1, i2 = kInt2;
  const Bytes amount_12_5 = {0x00, 0xC2, 0x12, 0x50, 0x00, 0x00};
  const Bytes amount_minus_3 = {0x00, 0x3F, 0x70, 0x00, 0x00, 0x00};
  const Bytes amount_1000_05 = {0x00, 0xC4, 0x10, 0x00, 0x05, 0x00};
  struct Case {
    const char* name;
    std::string text;  // the query (wrapped in the driver's DECLARE)
    Bytes params;      // the parse reply's text
    Bytes columns;     // the describe reply's text
    Bytes data;        // the execute's data part
    std::vector<Bytes> rows;
  } cases[] = {
      {"columns by a comparison",
       "SELECT ID, NAME FROM T1 WHERE ID > ? ORDER BY ID",
       with_count(1, sfi(16, 10, 0, 7, 1)),
       with_count(2, column("ID", 16, 10, 0, 7, 1) + column("NAME", 2, 10, 0, 11, 8)),
       i1,
       {Bytes{0x00, 0xC1, 0x20, 0, 0, 0, 0} + chars("bert", 10),
        Bytes{0x00, 0xC1, 0x30, 0, 0, 0, 0} + chars("Carl", 10)}},
      {"a fixed column, a date and NULL",
       "SELECT AMOUNT, DAY FROM T1 WHERE ID <= ? ORDER BY ID",
       with_count(1, sfi(16, 10, 0, 7, 1)),
       with_count(2, column("AMOUNT", 0, 7, 2, 6, 1) + column("DAY", 4, 10, 0, 11, 7)),
       i2,
       {amount_12_5 + chars("2024-01-31", 10), amount_minus_3 + Bytes{0xFF} + Bytes(10, ' ')}},
      {"lower(col) = lower(?): blanks of a character value do not count",
       "SELECT ID FROM T1 WHERE lower(NAME) = lower(?)",
       with_count(1, sfi(2, 10, 0, 11, 1)),
       with_count(1, column("ID", 16, 10, 0, 7, 1)),
       chars("ANNA", 10),
       {i1}},
      {"a join with qualified columns and BETWEEN",
       "SELECT A.NAME, B.N, B.FLAG FROM T1 A, T2 B WHERE A.ID = B.ID AND B.N BETWEEN ? AND ? "
       "ORDER BY A.ID",
       with_count(2, sfi(15, 5, 0, 5, 1) + sfi(15, 5, 0, 5, 6)),
       with_count(3, column("NAME", 2, 10, 0, 11, 1) + column("N", 15, 5, 0, 5, 12) +
                         column("FLAG", 23, 1, 0, 2, 17)),
       Bytes{0x00, 0x3F, 0x30, 0x00, 0x00} + Bytes{0x00, 0xC1, 0x70, 0x00, 0x00},  // -7 .. 7
       {chars("Anna", 10) + Bytes{0x00, 0xC1, 0x70, 0x00, 0x00} + Bytes{0x00, 0x01},
        chars("Carl", 10) + Bytes{0x00, 0x3F, 0x30, 0x00, 0x00} + Bytes{0x00, 0x00}}},
      {"aggregates, literals and an alias",
       "SELECT COUNT(*) AS N, MAX(AMOUNT), SUM(ID), 'x', 2.50 FROM T1 WHERE NAME LIKE ?",
       with_count(1, sfi(2, 254, 0, 255, 1)),
       with_count(5, column("N", 0, 18, 0, 11, 1) + column("MAX(AMOUNT)", 0, 7, 2, 6, 12) +
                         column("SUM(ID)", 0, 38, 0, 21, 18) + column("'X'", 2, 1, 0, 2, 39) +
                         column("2.50", 0, 3, 2, 4, 41)),
       chars("%a%", 254),
       // Anna and Carl: 2 rows, the larger amount, 1 + 3.
       {Bytes{0x00, 0xC1, 0x20} + Bytes(8, 0) + amount_1000_05 +
        Bytes{0x00, 0xC1, 0x40} + Bytes(18, 0) + chars("x", 1) + Bytes{0x00, 0xC1, 0x25, 0x00}}},
      {"a parameter compared the other way round, and IN",
       "SELECT ID FROM T2 WHERE ? = N OR ID IN (?, 3)",
       with_count(2, sfi(15, 5, 0, 5, 1) + sfi(16, 10, 0, 7, 6)),
       with_count(1, column("ID", 16, 10, 0, 7, 1)),
       Bytes{0x00, 0xC1, 0x70, 0x00, 0x00} + kNullInt,
       {i1, Bytes{0x00, 0xC1, 0x30, 0, 0, 0, 0}}},
      {"IS NULL beside a parameter",
       "SELECT NAME FROM T1 WHERE DAY IS NULL AND ID = ?",
       with_count(1, sfi(16, 10, 0, 7, 1)),
       with_count(1, column("NAME", 2, 10, 0, 11, 1)),
       i2,
       {chars("bert", 10)}},
      {"no row",
       "SELECT NAME FROM T1 WHERE DAY = ?",
       with_count(1, sfi(4, 10, 0, 11, 1)),
       with_count(1, column("NAME", 2, 10, 0, 11, 1)),
       chars("2000-01-01", 10),
       {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cursor = "C" + std::to_string(++n);
    Reply r = parse(*s, as_the_runtime_sends(declare(c.text, cursor)));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), c.params);
    const Bytes query = id_of(r);
    r = describe(*s, query);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), c.columns);
    r = execute(*s, query, c.data);
    ASSERT_EQ(r.code, 0) << r.text;
    uint8_t rows = static_cast<uint8_t>(c.rows.size());
    EXPECT_EQ(r.var, rows == 0 ? count_part({0x80}) : count_part({0xC1, static_cast<uint8_t>(rows << 4)}));
    // Row by row with FETCH, then all at once with MFETCH after a reopen.
    const Bytes fetch = id_of(parse(*s, "FETCH \"" + cursor + "\" INTO :A"));
    for (const Bytes& row : c.rows) {
      r = execute(*s, fetch);
      ASSERT_EQ(r.code, 0) << r.text;
      EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + row);
    }
    EXPECT_EQ(execute(*s, fetch).code, 100);
    ASSERT_EQ(execute(*s, query, c.data).code, 0);
    r = parse(*s, "MFETCH \"" + cursor + "\" INTO :A");
    ASSERT_EQ(r.code, 0) << r.text;
    r = execute(*s, id_of(r), le16(250));
    if (c.rows.empty()) {
      EXPECT_EQ(r.code, 100);
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.text;
    Bytes all = count_part({0xC1, static_cast<uint8_t>(rows << 4)}) + le16(rows);
    for (const Bytes& row : c.rows) all = all + row;
    EXPECT_EQ(r.var, all);
  }
}

// ---- Every column type ---------------------------------------------------------------------

TEST_P(StatementOrders, EveryColumnTypeGoesInThroughExecuteAndComesBackByteForByte) {
  start();
  auto s = connected();
  struct Case {
    const char* type;   // as the table definition declares it
    Bytes info;         // the parameter's short field info (position 1)
    Bytes field;        // the value as the client sends it
    Bytes fetched;      // as it comes back ("" the same)
  } cases[] = {
      {"CHAR(10)", sfi(2, 10, 0, 11, 1), chars("hello", 10), {}},
      {"CHAR(300)", Bytes{1, 0, 2, 0} + le16(301) + le16(1), chars("long", 300), {}},
      {"VARCHAR(12)", sfi(17, 12, 0, 13, 1), chars("var char", 12), {}},
      {"CHAR(4) BYTE", sfi(3, 4, 0, 5, 1), Bytes{0x00, 0xDE, 0x00, 0xAD, 0x00}, {}},
      {"CHAR(8) ASCII", sfi(2, 8, 0, 9, 1), chars("ascii", 8), {}},
      {"FIXED(5,2)", sfi(0, 5, 2, 5, 1), Bytes{0x00, 0x3D, 0x87, 0x65, 0x50}, {}},  // -123.45
      {"DECIMAL(18)", sfi(0, 18, 0, 11, 1),
       Bytes{0x00, 0xD2, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56, 0x78}, {}},
      {"FIXED(38,10)", sfi(0, 38, 10, 21, 1),  // 12345678901234.5
       Bytes{0x00, 0xCE, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x50} + Bytes(11, 0), {}},
      {"FLOAT(16)", sfi(1, 16, 0, 10, 1), Bytes{0x00, 0xC0, 0x10, 0, 0, 0, 0, 0, 0, 0}, {}},
      {"DOUBLE PRECISION", sfi(1, 38, 0, 21, 1), Bytes{0x00, 0xE8, 0x60, 0x22} + Bytes(17, 0), {}},
      {"SMALLINT", sfi(15, 5, 0, 5, 1), Bytes{0x00, 0xC5, 0x32, 0x76, 0x70}, {}},
      {"INTEGER", sfi(16, 10, 0, 7, 1), Bytes{0x00, 0x36, 0x78, 0x52, 0x51, 0x63, 0x52}, {}},
      {"DATE", sfi(4, 10, 0, 11, 1), chars("2024-02-29", 10), {}},
      {"TIME", sfi(5, 8, 0, 9, 1), chars("13:45:00", 8), {}},
      {"TIMESTAMP", sfi(8, 26, 0, 27, 1), chars("2024-02-29 13:45:00.5", 26),
       chars("2024-02-29 13:45:00.500000", 26)},
      {"BOOLEAN", sfi(23, 1, 0, 2, 1), Bytes{0x00, 0x01}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string table = "TYPE" + std::to_string(++n);
    run(*s, "CREATE TABLE " + table + " (V " + c.type + ")");
    Reply r = parse(*s, "INSERT INTO " + table + " VALUES (?)");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), with_count(1, c.info));
    const Bytes insert = id_of(r);
    r = execute(*s, insert, c.field);
    ASSERT_EQ(r.code, 0) << r.text;
    Bytes null_field(c.field.size(), c.field[0] == ' ' ? ' ' : 0);
    null_field[0] = 0xFF;
    ASSERT_EQ(execute(*s, insert, null_field).code, 0);
    run(*s, "COMMIT WORK");  // the values were stored, not only kept

    r = parse(*s, declare("SELECT V FROM " + table, table));
    ASSERT_EQ(r.code, 0) << r.text;
    const Bytes query = id_of(r);
    r = describe(*s, query);
    ASSERT_EQ(r.code, 0);
    const Bytes described = c.info;  // type, length, fraction, field length, position 1
    EXPECT_EQ(text_bytes(r.text),
              with_count(1, text_bytes(blank_field("V")) + Bytes(described.begin() + 2, described.end())));
    const Bytes& back = c.fetched.empty() ? c.field : c.fetched;
    ASSERT_EQ(execute(*s, query).code, 0);
    const Bytes fetch = id_of(parse(*s, "FETCH \"" + table + "\" INTO :A"));
    r = execute(*s, fetch);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + back);
    r = execute(*s, fetch);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + null_field);
    EXPECT_EQ(execute(*s, fetch).code, 100);
    ASSERT_EQ(execute(*s, query).code, 0);
    r = execute(*s, id_of(parse(*s, "MFETCH \"" + table + "\" INTO :A")), le16(250));
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(text_bytes(r.text), query);
    EXPECT_EQ(r.var, count_part({0xC1, 0x20}) + le16(2) + back + null_field);
  }
}

// ---- Bad data parts ----------------------------------------------------------------------

TEST_P(StatementOrders, BadDataPartsGetErrorsAndLeaveTheDatabaseUnchanged) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (C CHAR(4), I INTEGER, F FIXED(5,2), D DATE, B BOOLEAN, K CHAR(2) BYTE)");
  run(*s, "INSERT INTO T VALUES ('keep', 1, 1, '2024-01-01', 1, x'0102')");
  run(*s, "COMMIT WORK");
  const Bytes insert = id_of(parse(*s, "INSERT INTO T VALUES (?, ?, ?, ?, ?, ?)"));
  const Bytes update = id_of(parse(*s, "UPDATE T SET C = ? WHERE I = ?"));
  const Bytes good = chars("abcd", 4) + kInt2 + Bytes{0x00, 0xC1, 0x50, 0x00, 0x00} +
                     chars("2024-12-24", 10) + Bytes{0x00, 0x00} + Bytes{0x00, 0xAB, 0xCD};
  ASSERT_EQ(good.size(), 5u + 7 + 5 + 11 + 2 + 3);
  auto changed = [&](size_t at, std::initializer_list<uint8_t> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  Bytes short_part(good.begin(), good.end() - 1);
  Bytes long_part = good + Bytes{0};
  // The markers stand at 23, 26, 29, 32, 35 and 38 of the text.
  struct Case {
    const char* name;
    Bytes data;
    int16_t code;
    const char* text;
    int16_t pos;  // of the parameter's marker in the text
  } cases[] = {
      {"short by a byte", short_part, -3005,
       "INVALID ORDER: parameter 6: data part ends inside its field", 38},
      {"empty", {}, -3005, "INVALID ORDER: parameter 1: data part ends inside its field", 23},
      {"a byte beyond its fields", long_part, -3005, "INVALID ORDER: data part longer than its fields",
       1},
      {"character with defined byte 0", changed(0, {0x00}), -3010,
       "INVALID VALUE: parameter 1: defined byte not of the field's type", 23},
      {"number with a blank defined byte", changed(5, {0x20}), -3010,
       "INVALID VALUE: parameter 2: defined byte not of the field's type", 26},
      {"digit above 9", changed(6, {0xC2, 0x1A}), -3010, "INVALID VALUE: parameter 2: digit above 9",
       26},
      {"number past its field", changed(12, {0x00, 0xC4, 0x10}), -3019,
       "NUMERIC VALUE OUT OF RANGE: parameter 3: number out of the field's range", 29},
      {"undefined number", changed(13, {0x00}), -3010, "INVALID VALUE: parameter 3: malformed number",
       29},
      {"no such day", changed(18, {'2', '0', '2', '4', '-', '0', '2', '-', '3', '0'}), -3048,
       "INVALID DATE: parameter 4: invalid date", 32},
      {"boolean 2", changed(28, {0x00, 0x02}), -3010,
       "INVALID VALUE: parameter 5: boolean other than 0 or 1", 35},
      {"byte with a blank defined byte", changed(30, {0x20}), -3010,
       "INVALID VALUE: parameter 6: defined byte not of the field's type", 38},
  };
  for (bool in_open_work : {false, true}) {
    SCOPED_TRACE(in_open_work ? "after a write of the same transaction" : "on committed state");
    if (in_open_work) {
      ASSERT_EQ(execute(*s, insert, good).code, 0);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Reply r = execute(*s, insert, c.data);
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.text, c.text);
      EXPECT_EQ(r.pos, c.pos);
      EXPECT_TRUE(r.var.empty());
    }
    // An update whose WHERE value is bad changes nothing either.
    Reply r = execute(*s, update, chars("zzzz", 4) + Bytes{0x00, 0xC1, 0x1F, 0, 0, 0, 0});
    EXPECT_EQ(r.code, -3010);
    r = execute(*s, update, chars("zzzz", 4));
    EXPECT_EQ(r.code, -3005);
    run(*s, "COMMIT WORK");
    EXPECT_EQ(look("SELECT GROUP_CONCAT(C) FROM T"), in_open_work ? "keep,abcd" : "keep");
  }
  // The order stays usable: a sound data part after the bad ones.
  EXPECT_EQ(execute(*s, update, chars("new", 4) + kInt1).code, 0);
  run(*s, "COMMIT WORK");
  EXPECT_EQ(look("SELECT C FROM T WHERE I = 1"), "new");
  // An execute whose text is no parse id; a parameter in a place that
  // tells nothing gets the default character type, whose value SQLite
  // takes by its affinity.
  EXPECT_EQ(s->order(make_order(2, "short")).code, -3005);
  Reply r = parse(*s, "DELETE FROM T WHERE I = 1 + ?");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(text_bytes(r.text), with_count(1, sfi(2, 254, 0, 255, 1)));
  r = execute(*s, id_of(r), chars("1", 254));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
  run(*s, "ROLLBACK WORK");
}

// ---- Cursors -------------------------------------------------------------------------------

TEST_P(StatementOrders, CursorsServeEveryDirectionInBlocksAndOutliveTransactions) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE N (V INTEGER)");
  run(*s, "WITH RECURSIVE K(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM K WHERE X < 600) "
          "INSERT INTO N SELECT X FROM K");
  run(*s, "COMMIT WORK");
  const Bytes query = id_of(parse(*s, declare("SELECT V FROM N ORDER BY V", "ALL")));
  Reply r = execute(*s, query);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_part({0xC3, 0x60}));  // 600 rows
  // Row k: its INTEGER field, k written as 0.d1d2d3 * 10^n.
  auto row = [](int k) {
    const std::string digits = std::to_string(k);
    Bytes b = {0x00, static_cast<uint8_t>(0xC0 + digits.size()), 0, 0, 0, 0, 0};
    for (size_t i = 0; i < digits.size(); ++i)
      b[2 + i / 2] = static_cast<uint8_t>(b[2 + i / 2] | (digits[i] - '0') << (i % 2 == 0 ? 4 : 0));
    return b;
  };
  // A mass fetch answers the rows it is asked for and that fit; each
  // direction places its block as the client expects. An answer without
  // rows leaves the cursor on its last block, which the client still holds.
  struct Step {
    const char* text;  // behind MFETCH
    int requested;
    int16_t code;
    int first, count;
  } steps[] = {
      {"\"ALL\"", 250, 0, 1, 250},      {"NEXT \"ALL\"", 250, 0, 251, 250},
      {"\"ALL\"", 250, 0, 501, 100},    {"\"ALL\"", 250, 100, 0, 0},
      {"PREV \"ALL\"", 250, 0, 251, 250}, {"PREV \"ALL\"", 250, 0, 1, 250},
      {"PREV \"ALL\"", 250, 100, 0, 0}, {"NEXT \"ALL\"", 250, 0, 251, 250},
      {"LAST \"ALL\"", 250, 0, 351, 250}, {"FIRST \"ALL\"", 10, 0, 1, 10},
      {"POS(599) \"ALL\"", 250, 0, 599, 2}, {"POS(601) \"ALL\"", 250, 100, 0, 0},
      {"SAME \"ALL\"", 3, 0, 600, 1},   {"FIRST \"ALL\"", 1, 0, 1, 1},
      {"SAME \"ALL\"", 1, 0, 1, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.text);
    r = parse(*s, std::string("MFETCH ") + st.text + " INTO :A");
    ASSERT_EQ(r.code, 0) << r.text;
    r = execute(*s, id_of(r), le16(st.requested));
    ASSERT_EQ(r.code, st.code) << r.text;
    if (st.code != 0) continue;
    EXPECT_EQ(r.var[0], 1);  // the count part leads
    Bytes rows;
    for (int k = st.first; k < st.first + st.count; ++k) rows = rows + row(k);
    ASSERT_EQ(r.var.size(), 11u + 2 + rows.size());
    EXPECT_EQ(Bytes(r.var.begin() + 11, r.var.begin() + 13), le16(st.count));
    EXPECT_EQ(Bytes(r.var.begin() + 13, r.var.end()), rows);
  }
  // Plain FETCH rows follow the last block.
  const Bytes next = id_of(parse(*s, "FETCH NEXT \"ALL\" INTO :A"));
  r = execute(*s, next);
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + row(2));
  // The kind byte the client sends tells the form: 43 asks for a block.
  r = execute(*s, kind(next, 43), le16(5));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Bytes(r.var.begin() + 11, r.var.begin() + 13), le16(5));
  EXPECT_EQ(Bytes(r.var.begin() + 13, r.var.begin() + 20), row(3));
  EXPECT_EQ(execute(*s, kind(next, 43)).code, -3005);  // without its row count
  EXPECT_EQ(execute(*s, kind(next, 43), le16(0)).code, -3005);
  // Wide rows: as many as fit the reply.
  run(*s, "CREATE TABLE W (A CHAR(254), B CHAR(254))");
  for (int i = 0; i < 40; ++i) run(*s, "INSERT INTO W VALUES ('a', 'b')");
  ASSERT_EQ(execute(*s, id_of(parse(*s, declare("SELECT A, B FROM W", "WIDE")))).code, 0);
  r = execute(*s, id_of(parse(*s, "MFETCH \"WIDE\" INTO :A,:A")), le16(250));
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(Bytes(r.var.begin() + 11, r.var.begin() + 13), le16((8240 - 12 - 13) / 510));
  EXPECT_LE(20u + r.text.size() + r.var.size(), 8260u);

  // Open cursors outlive COMMIT WORK and ROLLBACK WORK, and see the rows of
  // their opening.
  run(*s, "DELETE FROM N WHERE V > 3");
  run(*s, "ROLLBACK WORK");
  run(*s, "COMMIT WORK");
  r = execute(*s, next);
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + row(8));
  // Executing the DECLARE again starts its result over.
  ASSERT_EQ(execute(*s, query).code, 0);
  EXPECT_EQ(execute(*s, next).var, count_part({0xC1, 0x10}) + row(1));
  // DESCRIBE of a cursor by name; a second DECLARE of a name replaces it.
  r = s->order(statement("DESCRIBE        \"ALL               \""));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(text_bytes(r.text), with_count(1, column("V", 16, 10, 0, 7, 1)));
  const Bytes other = id_of(parse(*s, declare("SELECT V, V FROM N", "ALL")));
  EXPECT_EQ(execute(*s, next).code, -4000);  // declared anew, not open
  EXPECT_EQ(text_bytes(describe(*s, other).text),
            with_count(2, column("V", 16, 10, 0, 7, 1) + column("V", 16, 10, 0, 7, 8)));
  // DROP PARSEID of the DECLARE closes its cursor.
  ASSERT_EQ(execute(*s, other).code, 0);
  ASSERT_EQ(execute(*s, next).code, 0);
  ASSERT_EQ(s->order(make_order(0, "DROP PARSEID        ", other)).code, 0);
  EXPECT_EQ(execute(*s, next).code, -4000);
  EXPECT_EQ(execute(*s, other).code, -8);
  EXPECT_EQ(parse(*s, "MFETCH \"ALL\" INTO :A").code, -4000);
  EXPECT_EQ(parse(*s, "FETCH \"NONE\" INTO :A").code, -4000);
  // Cursors as plain statements: DECLARE opens, FETCH gives a row, CLOSE.
  r = s->order(statement("DECLARE P CURSOR FOR SELECT V FROM N WHERE V = 2"));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}));
  r = s->order(statement("FETCH P INTO :A"));
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + row(2));
  EXPECT_EQ(s->order(statement("CLOSE P")).code, 0);
  EXPECT_EQ(s->order(statement("CLOSE P")).code, -4000);
  EXPECT_EQ(s->order(statement("DECLARE Q CURSOR FOR SELECT V FROM N WHERE V = ?")).code, -3008);
  // A query parsed without DECLARE is the unnamed result, which a FETCH
  // without a cursor name reads.
  r = parse(*s, "SELECT V FROM N WHERE V > ?");
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(id_of(r)[10], 44);
  EXPECT_EQ(std::string(r.var.begin() + 12, r.var.end()), std::string(18, ' '));
  ASSERT_EQ(execute(*s, id_of(r), row(1)).code, 0);
  r = execute(*s, id_of(parse(*s, "FETCH INTO :A")));
  EXPECT_EQ(r.var, count_part({0xC1, 0x10}) + row(2));
}

// ---- Parse ids -----------------------------------------------------------------------------

TEST_P(StatementOrders, ParseIdsAreFoundByAllButTheirKindByteAndOnlyInTheirSession) {
  start();
  auto s = connected();
  run(*s, "CREATE TABLE T (A INTEGER)");
  run(*s, "COMMIT WORK");
  const Bytes a = id_of(parse(*s, "INSERT INTO T VALUES (?)"));
  const Bytes b = id_of(parse(*s, "INSERT INTO T VALUES (?)"));
  EXPECT_NE(a, b);
  EXPECT_NE(Bytes(a.begin(), a.begin() + 10), Bytes(b.begin(), b.begin() + 10));
  // The client's rewrites of the kind byte (70 to 0, ...) do not lose it.
  EXPECT_EQ(execute(*s, kind(a, 70), kInt1).code, 0);
  EXPECT_EQ(execute(*s, kind(a, 0), kInt2).code, 0);
  // Another byte changed names no statement.
  Bytes other = a;
  other[11] ^= 1;
  EXPECT_EQ(execute(*s, other, kInt1).code, -8);
  EXPECT_EQ(execute(*s, Bytes(12, 0), kInt1).code, -8);
  EXPECT_EQ(describe(*s, other).code, -8);
  // Another session does not know them, however many it parses.
  auto t = connected();
  for (int i = 0; i < 3; ++i) EXPECT_NE(id_of(parse(*t, "INSERT INTO T VALUES (?)")), a);
  EXPECT_EQ(execute(*t, a, kInt1).code, -8);
  // DROP PARSEID forgets an id; an unknown one is no error.
  ASSERT_EQ(s->order(make_order(0, "DROP PARSEID        ", a)).code, 0);
  EXPECT_EQ(execute(*s, a, kInt1).code, -8);
  EXPECT_EQ(s->order(make_order(0, "DROP PARSEID        ", a)).code, 0);
  EXPECT_EQ(s->order(make_order(0, "DROP PARSEID        ")).code, -3005);
  // A statement that does not parse, parse errors placed in the text.
  Reply r = parse(*s, "SELECT * FROM NOTHERE WHERE A = ?");
  EXPECT_EQ(r.code, -4004);
  EXPECT_EQ(r.pos, 15);
  EXPECT_TRUE(r.var.empty());
  EXPECT_EQ(parse(*s, declare("INSERT INTO T VALUES (1)")).code, -3008);
  EXPECT_EQ(parse(*s, "SELECT A FROM T WHERE A = ?1").code, -3008);
  EXPECT_EQ(parse(*s, "FETCH POS (?) \"X\" INTO :A").code, -3008);
  EXPECT_EQ(parse(*s, "CONNECT \"DEUSER\" IDENTIFIED BY :A").code, -3009);
  // Session forms parse and run by their id: COMMIT WORK, and COMMIT WORK
  // RELEASE with the kind that makes the client release.
  r = parse(*s, "COMMIT WORK");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(id_of(r)[10], 0);
  EXPECT_EQ(execute(*s, id_of(r)).code, 0);
  EXPECT_EQ(execute(*s, id_of(r), kInt1).code, -3005);
  EXPECT_EQ(look("SELECT COUNT(*) FROM T"), "2");
  r = parse(*s, "COMMIT WORK RELEASE");
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(id_of(r)[10], 10);
  EXPECT_EQ(execute(*s, id_of(r)).code, 0);
  EXPECT_FALSE(s->order(statement("COMMIT WORK")).ok);  // the session has ended
}

// ---- The data-entry installation's CREATE TABLE ------------------------------------------

// The text as the gateway lays it out: a line a column, the name filled to
// 20 characters and a blank, blanks between all tokens, "( n )" for a
// length, a blank behind the closing parenthesis.
std::string gateway_create_table(const std::string& table,
                                 const std::vector<std::pair<std::string, std::string>>& columns) {
  std::string text = "CREATE TABLE " + table + " (\n";
  for (size_t i = 0; i < columns.size(); ++i) {
    std::string name = columns[i].first;
    name.resize(name.size() < 20 ? 20 : name.size(), ' ');
    text += name + " " + columns[i].second + (i + 1 < columns.size() ? " ,\n" : " ) ");
  }
  return text;
}

TEST_P(StatementOrders, TheGatewaysCreateTableTextForEveryType) {
  start();
  auto s = connected();
  // All eight types of the editor; varchar, fixed and float also without
  // a length, which gives their default.
  const std::string text = gateway_create_table(
      "sometable", {{"b", "boolean"},
                    {"c", "char ( 20 )"},
                    {"v", "varchar"},
                    {"v40", "varchar ( 40 )"},
                    {"d", "date"},
                    {"f", "fixed"},
                    {"f7", "fixed ( 7 )"},
                    {"r", "float"},
                    {"r5", "float ( 5 )"},
                    {"l", "long varchar"},
                    {"t", "time"}});
  Reply r = s->order(statement(as_the_runtime_sends(text)));
  ASSERT_EQ(r.code, 0) << r.text;
  // The LONG column is served by the LONG orders; its type name stays.
  r = parse(*s, as_the_runtime_sends(
                    declare("SELECT b, c, v, v40, d, f, f7, r, r5, t FROM sometable", "ALL")));
  ASSERT_EQ(r.code, 0) << r.text;
  r = describe(*s, id_of(r));
  ASSERT_EQ(r.code, 0) << r.text;
  EXPECT_EQ(text_bytes(r.text),
            with_count(10, column("B", 23, 1, 0, 2, 1) + column("C", 2, 20, 0, 21, 3) +
                               column("V", 17, 254, 0, 255, 24) +
                               column("V40", 17, 40, 0, 41, 279) +
                               column("D", 4, 10, 0, 11, 320) + column("F", 0, 5, 0, 5, 331) +
                               column("F7", 0, 7, 0, 6, 336) + column("R", 1, 16, 0, 10, 342) +
                               column("R5", 1, 5, 0, 5, 352) + column("T", 5, 8, 0, 9, 357)));
  run(*s, "COMMIT WORK");
  EXPECT_EQ(look("SELECT type FROM pragma_table_info('SOMETABLE') WHERE name = 'L'"),
            "LONG VARCHAR");
  // Character columns compare without their padding blanks.
  run(*s, "INSERT INTO sometable (c, v) VALUES ('ab', 'cd  ')");
  EXPECT_EQ(s->order(statement("SELECT c FROM sometable WHERE c = 'ab   ' AND v = 'cd'")).code, 0);
  run(*s, "ROLLBACK WORK");
  // A table made and rolled back leaves nothing behind: the check phase.
  run(*s, as_the_runtime_sends(gateway_create_table("checked", {{"x", "char ( 2 )"}})));
  run(*s, "ROLLBACK WORK");
  EXPECT_EQ(s->order(statement("SELECT * FROM checked")).code, -4004);
}

TEST_P(StatementOrders, ARefusedStatementNamesItsPositionInItsMessage) {
  start();
  auto s = connected();
  const std::string text = as_the_runtime_sends(
      gateway_create_table("sometable", {{"name", "char ( 20 )"}, {"select", "varchar"}}));
  const int position = static_cast<int>(text.find("SELECT")) + 1;
  for (bool parsed : {false, true}) {
    SCOPED_TRACE(parsed ? "parse" : "plain");
    Reply r = parsed ? parse(*s, text) : s->order(statement(text));
    EXPECT_EQ(r.code, -3008);
    EXPECT_EQ(r.pos, position);
    EXPECT_EQ(r.text, "POS(" + std::to_string(position) + ") SYNTAX ERROR: near \"SELECT\": syntax "
                      "error");
  }
  // A name the database does not know is placed at the name, a text of a
  // statement form at its fault; errors of the order itself are not placed.
  Reply r = s->order(statement("DELETE FROM nothere"));
  EXPECT_EQ(r.text, "POS(13) UNKNOWN TABLE NAME: nothere");
  r = s->order(statement("FETCH POS (x) \"C\" INTO :A"));
  EXPECT_EQ(r.code, -3008);
  EXPECT_EQ(r.text.rfind("POS(7) SYNTAX ERROR: ", 0), 0u) << r.text;
  r = s->order(make_order(28, "", Bytes(2, 0)));
  EXPECT_EQ(r.text.rfind("POS(", 0), std::string::npos) << r.text;
}

INSTANTIATE_TEST_SUITE_P(Transports, StatementOrders,
                         ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const ::testing::TestParamInfo<Transport>& i) {
                           return std::string(transport_name(i.param));
                         });

}  // namespace
