// The DB2-style SQLDA and the Oracle-style sqlxd against the real stand-in
// kernel over local IPC: a session connected in the SQL mode DB2 or ORACLE,
// a row inserted through the dialect's parameters and read back through a
// cursor whose FETCH the dialect describes, with a NULL and its indicator,
// and the orders in the kernel's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/oracle_library.h"
#include "tests/e2e/call_interface_fixture.h"

namespace {

using call_e2e::Transport;

// Each test connects in one SQL mode, makes its own table, then sends statements through parse and
// execute, which share a descriptor and a 12-byte array. Parsing fills the descriptor with the
// types and lengths of the parameters or columns; the test then points its entries at local
// variables, so those must outlive every execute. Executing again with the same array rereads or
// refills these variables without another parse. The cursor orders by QTY descending, which fixes
// which row each FETCH returns, and a third FETCH ends with 100.
class ForeignDescriptorsE2e : public call_e2e::CallInterfaceKernel {
 protected:
  // The sqlxds come from sqlald and so go back through sqlclu, before the base class tears down
  // the rest.
  void TearDown() override {
    for (sqlxdtype* xd : sqlxds) sqlclu(xd);
    CallInterfaceKernel::TearDown();
  }
  void connect_in(const char* mode) {
    char node[64] = {};
    char db[18] = {};
    char user[18] = {};
    // The copied lengths leave out the terminator; the zero-filled arrays supply the bytes after
    // the name.
    std::memcpy(db, "LORVADB", 7);
    std::memcpy(user, "DEUSER", 6);
    const std::string statement =
        std::string("CONNECT ? IDENTIFIED BY ? SQLMODE ") + mode + " ISOLATION LEVEL 1";
    // Cleared first, so that the mode a test checks afterwards was set by the connect and isn't a
    // leftover.
    ca->velnomode = 0;
    rt->p10connect(ca, 1, node, db, static_cast<int16_t>(statement.size()), statement.c_str(),
                   user, "SECRET");
    ASSERT_EQ(0, ca->sqlcode) << message();
  }
  sqldatype* db2_sqlda(int16_t capacity) {
    // The block's size depends on the capacity, so it is allocated raw and must be initialised
    // before its entries are used.
    void* d = std::malloc(db2_sqlda_size(capacity));
    db2_sqlda_init(static_cast<sqldatype*>(d), capacity);
    sqldas.push_back(d);
    return static_cast<sqldatype*>(d);
  }
  sqlxdtype* sqlxd(int32_t count) {
    // Room for count entries, with names of up to 18 characters for variables and for indicators.
    sqlxdtype* xd = sqlald(count, 18, 18);
    sqlxds.push_back(xd);
    return xd;
  }
  std::vector<sqlxdtype*> sqlxds;
};

TEST_P(ForeignDescriptorsE2e, Db2ModeRowsThroughADb2StyleSqlda) {
  connect_in("DB2");
  EXPECT_EQ(sqlmode_db2, ca->velnomode);
  direct("CREATE TABLE P (NAME CHAR(10), PRICE FIXED(7,2), QTY INTEGER, NOTE VARCHAR(40))");
  const std::string insert = "INSERT INTO P VALUES (?, ?, ?, ?)";
  sqldatype* in = db2_sqlda(4);
  unsigned char ins[12] = {};
  parse(insert, in, ins);
  ASSERT_EQ(4, in->sqld);
  db2_sqlvar* v = db2_entries(in);
  // The lowest bit of a DB2 type says whether NULL is allowed; masking it leaves the base type,
  // 452 for CHAR.
  EXPECT_EQ(452, v[0].sqltype & ~1);
  EXPECT_EQ(10, v[0].sqllen);
  EXPECT_EQ(484, v[1].sqltype & ~1);
  // Precision sits in the low byte and scale in the high one: 7 + 2 * 256 = 519.
  EXPECT_EQ(7 | 2 << 8, v[1].sqllen);
  EXPECT_EQ(496, v[2].sqltype & ~1);

  char name[10] = {'w', 'i', 'd', 'g', 'e', 't', ' ', ' ', ' ', ' '};
  // Seven digits and the sign nibble C fill four bytes; the scale of 2 comes from the descriptor,
  // not from the data.
  unsigned char price[4] = {0x12, 0x34, 0x56, 0x7C};  // 12345.67
  int32_t qty = 42;
  // A two-byte length, low byte first, precedes the text: 5, then "first". The 42 bytes are these
  // two plus the column's 40.
  unsigned char note[42] = {5, 0, 'f', 'i', 'r', 's', 't'};
  int16_t note_null = -1;
  v[0].sqldata = name;
  v[1].sqldata = price;
  v[2].sqldata = &qty;
  v[3].sqldata = note;
  execute(insert, in, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
  // The second row without a note.
  v[3].sqltype = static_cast<int16_t>(v[3].sqltype | 1);
  // The indicator goes with the odd type set just above; -1 marks the value as NULL, though
  // sqldata still points at the old text.
  v[3].sqlind = &note_null;
  qty = 7;
  execute(insert, in, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();

  const std::string declare = "DECLARE \"C1\" CURSOR FOR SELECT * FROM P ORDER BY QTY DESC";
  unsigned char cursor[12] = {};
  parse(declare, nullptr, cursor);
  execute(declare, nullptr, cursor);
  ASSERT_EQ(0, ca->sqlcode) << message();
  sqldatype* out = db2_sqlda(4);
  unsigned char fetch[12] = {};
  parse(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(4, out->sqld);
  db2_sqlvar* o = db2_entries(out);
  EXPECT_EQ("PRICE", std::string(o[1].sqlname, static_cast<size_t>(o[1].sqlname_length)));
  EXPECT_EQ(485, o[1].sqltype);  // every column of a result allows NULL
  char got_name[10] = {};
  unsigned char got_price[4] = {};
  int32_t got_qty = 0;
  unsigned char got_note[42] = {};
  // Starting at 9, a value no check expects, shows that the FETCH really wrote each 0.
  int16_t indicators[4] = {9, 9, 9, 9};
  void* data[4] = {got_name, got_price, &got_qty, got_note};
  for (int i = 0; i < 4; ++i) {
    o[i].sqldata = data[i];
    o[i].sqlind = &indicators[i];
  }
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ("widget    ", std::string(got_name, 10));
  EXPECT_EQ(0, std::memcmp(price, got_price, 4));
  EXPECT_EQ(42, got_qty);
  EXPECT_EQ(5, got_note[0]);
  EXPECT_EQ("first", std::string(reinterpret_cast<char*>(got_note) + 2, 5));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, indicators[i]) << i;
  execute(" FETCH \"C1\"", out, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(7, got_qty);
  // The second row is the one with QTY 7, inserted with the NULL note.
  EXPECT_EQ(-1, indicators[3]);
  execute(" FETCH \"C1\"", out, fetch);
  EXPECT_EQ(100, ca->sqlcode) << message();
}

TEST_P(ForeignDescriptorsE2e, OracleModeRowsThroughAnSqlxd) {
  connect_in("ORACLE");
  EXPECT_EQ(sqlmode_oracle, ca->velnomode);
  direct("CREATE TABLE P (NAME CHAR(10), PRICE FIXED(7,2), QTY INTEGER)");
  const std::string insert = "INSERT INTO P VALUES (?, ?, ?)";
  sqlxdtype* in = sqlxd(3);
  unsigned char ins[12] = {};
  parse(insert, &in->head, ins);
  ASSERT_EQ(3, in->found);
  // The top bit is a flag beside the type code, so it is masked off before comparing.
  EXPECT_EQ(2, in->types[1] & 0x7FFF);  // NUMBER: the program says what it passes
  // The reverse of the DB2 layout: precision in the high byte, scale in the low one, 7 * 256 + 2 =
  // 1794.
  EXPECT_EQ(7 * 256 + 2, in->lengths[1]);

  char name[10] = {'g', 'a', 'd', 'g', 'e', 't', ' ', ' ', ' ', ' '};
  // The digits 0009995 with two decimals; leading zeros fill the seven-digit precision.
  unsigned char price[4] = {0x00, 0x09, 0x99, 0x5C};  // 99.95
  int32_t qty = 3;
  int16_t null_name = -1;
  int16_t present = 0;
  in->values[0] = name;
  in->lengths[0] = 10;
  in->types[0] = 1;
  in->indicators[0] = &present;
  in->values[1] = price;
  in->types[1] = 7;  // packed decimal, its length word 7 * 256 + 2
  in->values[2] = &qty;
  in->lengths[2] = 4;
  in->types[2] = 3;
  execute(insert, &in->head, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();
  // Only the indicator changes for the NULL name; unlike in the DB2 test, the type code stays as
  // it is.
  in->indicators[0] = &null_name;
  qty = 1;
  execute(insert, &in->head, ins);
  ASSERT_EQ(0, ca->sqlcode) << message();

  const std::string declare = "DECLARE \"C1\" CURSOR FOR SELECT * FROM P ORDER BY QTY DESC";
  unsigned char cursor[12] = {};
  parse(declare, nullptr, cursor);
  execute(declare, nullptr, cursor);
  ASSERT_EQ(0, ca->sqlcode) << message();
  sqlxdtype* out = sqlxd(3);
  unsigned char fetch[12] = {};
  parse(" FETCH \"C1\"", &out->head, fetch);
  ASSERT_EQ(3, out->found);
  EXPECT_EQ("QTY", std::string(out->names[2], static_cast<size_t>(out->name_lengths[2])));
  char got_name[11] = {};
  unsigned char got_price[4] = {};
  int32_t got_qty = 0;
  int16_t indicators[3] = {9, 9, 9};
  out->values[0] = got_name;
  out->lengths[0] = 10;
  out->types[0] = 1;
  out->values[1] = got_price;
  // Only the type is replaced; the length word keeps the precision and scale that the parse put
  // there, which packed decimal needs.
  out->types[1] = 7;
  out->values[2] = &got_qty;
  out->lengths[2] = 4;
  out->types[2] = 3;
  for (int i = 0; i < 3; ++i) out->indicators[i] = &indicators[i];
  execute(" FETCH \"C1\"", &out->head, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ("gadget    ", std::string(got_name, 10));
  EXPECT_EQ(0, std::memcmp(price, got_price, 4));
  EXPECT_EQ(3, got_qty);
  EXPECT_EQ(0, indicators[0]);
  execute(" FETCH \"C1\"", &out->head, fetch);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, got_qty);
  // The name is NULL in this row, so the indicator is checked and got_name is not.
  EXPECT_EQ(-1, indicators[0]);
  execute(" FETCH \"C1\"", &out->head, fetch);
  EXPECT_EQ(100, ca->sqlcode) << message();
}

INSTANTIATE_TEST_SUITE_P(Local, ForeignDescriptorsE2e, ::testing::Values(Transport::local),
                         call_e2e::name_of);

}  // namespace
