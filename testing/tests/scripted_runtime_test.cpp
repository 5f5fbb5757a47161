// The scripted SQL runtime: a driver's conversation replayed through the
// record of runtime entries, the descriptions and rows it writes as the
// runtime does, its log of what was sent, and the codes it answers on a
// chosen call.
#include "testing/scripted_runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/runtime_calls.h"

namespace {

using scripted_runtime::Entry;
using scripted_runtime::Field;
using scripted_runtime::Reply;
using scripted_runtime::Value;

// The driver's environment sqlca: areas set up, language 9, CORVAN mode.
class ScriptedRuntimeTest : public ::testing::Test {
 protected:
  // A fatal failure in here skips the test body, but TearDown still runs.
  void SetUp() override {
    ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    ASSERT_EQ(1, ok);
    // These two fields are set after p03pointerinit, on an area that came from malloc with
    // undefined content.
    ca->sqlcaxa.xa_language = language_call;
    ca->velnomode = sqlmode_corvan;
  }
  void TearDown() override {
    for (sqldatype* d : sqldas) std::free(d);
    // A test may have finished the areas itself, which leaves packet null; the check keeps
    // p10finish from running a second time. It has to come before the free of ca, which holds the
    // pointers to the areas.
    if (ca->areas.packet != nullptr) calls()->p10finish(ca);
    std::free(ca);
  }
  // Looked up anew on each use, because a test can swap the record in place with uninstall and
  // install.
  const runtime_calls* calls() { return current_runtime_calls(); }
  // Hands out a descriptor with room for sqlmax entries. The fixture keeps the pointer and frees
  // it in TearDown, so a test must not free it.
  sqldatype* sqlda(int32_t sqlmax) {
    auto* d = static_cast<sqldatype*>(std::malloc(sqlda_size(sqlmax)));
    sqlda_init(d, sqlmax);
    sqldas.push_back(d);
    return d;
  }
  // The message without the blanks a runtime error's 40 characters end in.
  std::string message() {
    // The text is counted by sqlerrml and is not read as a terminated string.
    std::string m(ca->sqlerrmc, static_cast<size_t>(ca->sqlerrml));
    // With nothing but blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
    // is an empty string.
    return m.substr(0, m.find_last_not_of(' ') + 1);
  }

  // As a member it is constructed before SetUp and destroyed after TearDown, so the scripted
  // record also serves the p10finish there.
  scripted_runtime::Installed installed;
  sqlcatype* ca = nullptr;
  std::vector<sqldatype*> sqldas;
};

// Takes the full width of the column name, padding included, so the expected names in the tests
// carry their trailing blanks.
std::string name_of(const sqlvartype& v) { return std::string(v.colname, sizeof v.colname); }

TEST_F(ScriptedRuntimeTest, TheRecordInPlaceIsTheScriptedOneUntilUninstalled) {
  EXPECT_EQ(&scripted_runtime::record(), current_runtime_calls());
  scripted_runtime::uninstall();
  EXPECT_EQ(&real_runtime_calls, current_runtime_calls());
  // Put back so that the p10finish in TearDown goes to the scripted record again.
  scripted_runtime::install();
  EXPECT_EQ(&scripted_runtime::record(), current_runtime_calls());
}

// Replies are queued per entry, so all four can be prepared up front. The parse id that sqclprs
// fills in links the later steps: describe, execute and drop each get it, and the log is checked
// for it. Entries without a queued reply, such as the direct statement and the release, answer 0.
TEST_F(ScriptedRuntimeTest, ReplaysConnectDirectParseDescribeExecuteRelease) {
  Reply connected;
  connected.serverdb = "LORVADB";
  scripted_runtime::answer(Entry::connect, connected);
  Reply parsed;
  // Comes back as byte 10 of the 12-byte parse id.
  parsed.parsid_kind = 44;
  // A field without a name is described as COLUMN and its number, here COLUMN1 for the first.
  parsed.fields = {Field{"", dtype_integer, 10, 0, 0, 0}, Field{"", dtype_char, 8, 0, 1, 0}};
  scripted_runtime::answer(Entry::parse, parsed);
  Reply described;
  described.fields = {Field{"NAME", dtype_char, 20}, Field{"PRICE", dtype_fixed, 7, 2},
                      Field{"QTY", dtype_smallint, 5}};
  scripted_runtime::answer(Entry::describe, described);
  Reply executed;
  executed.rows = 3;
  scripted_runtime::answer(Entry::execute, executed);

  char node[64];
  char db[18];
  char user[18];
  // The buffers go in as zeros and come back padded with blanks to their full width, as the checks
  // after the connect show.
  std::memset(node, 0, sizeof node);
  std::memset(db, 0, sizeof db);
  std::memset(user, 0, sizeof user);
  std::memcpy(user, "SMITH", 5);
  const char connect[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
  calls()->p10connect(ca, 1, node, db, sizeof connect - 1, connect, user, "SECRET");
  EXPECT_EQ(0, ca->sqlcode);
  EXPECT_EQ(std::string("LORVADB") + std::string(11, ' '), std::string(db, sizeof db));
  EXPECT_EQ(std::string("SMITH") + std::string(13, ' '), std::string(user, sizeof user));
  EXPECT_EQ(std::string(64, ' '), std::string(node, sizeof node));

  calls()->sqclstm(ca, 1, 0, "CREATE TABLE T (A INTEGER)!");
  EXPECT_EQ(0, ca->sqlcode);

  // Room for 4 entries while the parse reports 2: sqln becomes the count found, and the log keeps
  // the 4 as sqlmax.
  sqldatype* params = sqlda(4);
  unsigned char parsid[12] = {};
  const char select[] = "SELECT NAME, PRICE, QTY FROM T WHERE A = ? AND B = ?";
  calls()->sqclprs(ca, 1, sizeof select - 1, select, params, parsid);
  EXPECT_EQ(0, ca->sqlcode);
  EXPECT_EQ(44, parsid[10]);
  EXPECT_EQ(2, params->sqln);
  EXPECT_EQ(0, params->sqld);
  sqlvartype* p = sqlda_entries(params);
  EXPECT_EQ("COLUMN1           ", name_of(p[0]));
  EXPECT_EQ(dtype_integer, p[0].coltype);
  EXPECT_EQ(10, p[0].collength);
  EXPECT_EQ(0, p[0].colmode);
  EXPECT_EQ(7, p[0].colinfo.iolength);
  EXPECT_EQ(7, p[1].colinfo.bufpos);  // consecutive positions
  // The INTEGER takes 7 bytes at the front and the CHAR(8) takes 9, one more than its length,
  // which makes 16.
  EXPECT_EQ(16, params->sqlinlen);

  sqldatype* columns = sqlda(3);
  sqlvartype* col = sqlda_entries(columns);
  int32_t kept = 0;
  col[1].hostvartype = htype_float8;  // the host fields survive the describe
  col[1].hostindaddr = &kept;
  calls()->p01adscr(ca, 1, columns, parsid);
  EXPECT_EQ(0, ca->sqlcode);
  EXPECT_EQ(3, columns->sqln);
  EXPECT_EQ(3, columns->sqld);
  EXPECT_EQ("NAME              ", name_of(col[0]));
  EXPECT_EQ("PRICE             ", name_of(col[1]));
  EXPECT_EQ(dtype_fixed, col[1].coltype);
  EXPECT_EQ(7, col[1].collength);
  EXPECT_EQ(2, col[1].colfrac);
  EXPECT_EQ(1, col[1].colio);
  EXPECT_EQ(1, col[1].colmode);
  EXPECT_EQ(htype_float8, col[1].hostvartype);
  EXPECT_EQ(&kept, col[1].hostindaddr);
  // CHAR(20) takes 21. The 7-digit FIXED takes 6 and the 5-digit SMALLINT 5, which fits half the
  // digits rounded up plus 2.
  EXPECT_EQ(21 + 6 + 5, columns->sqloutlen);

  int32_t a = 42;
  char b[9] = "WIDGET";
  p[0].hostvartype = htype_int4;
  p[0].hostvaraddr = &a;
  p[1].hostvartype = htype_charc;
  p[1].hostvaraddr = b;
  // Replaces the described length 8 with the size of the host variable, 9 with its terminator.
  p[1].collength = sizeof b;
  // An indicator of 0 marks the value as present, which the log shows as null being false.
  int32_t b_indicator = 0;
  p[1].hostindaddr = &b_indicator;
  calls()->sqclexe(ca, 1, sizeof select - 1, select, params, parsid);
  EXPECT_EQ(0, ca->sqlcode);
  EXPECT_EQ(3, ca->sqlerrd[2]);

  // The drop overwrites the id it is given with zeros, so it works on a copy; the log checks below
  // still need the original.
  unsigned char dropped[12];
  std::memcpy(dropped, parsid, sizeof parsid);
  calls()->sqcldrp(ca, 1, dropped);
  EXPECT_EQ(std::string(12, '\0'), std::string(reinterpret_cast<char*>(dropped), 12));
  calls()->sqclrel(ca, 1);
  EXPECT_EQ(0, ca->sqlcode);

  EXPECT_EQ("p10connect sqclstm sqclprs p01adscr sqclexe sqcldrp sqclrel",
            scripted_runtime::trail());
  // The index follows the trail above, from 0 for the connect to 6 for the release. The log holds
  // what was sent: the user reads SMITH, without the blanks the connect added to the caller's
  // buffer.
  const auto& log = scripted_runtime::calls();
  EXPECT_EQ(connect, log[0].text);
  EXPECT_EQ("SMITH", log[0].user);
  EXPECT_EQ("SECRET", log[0].password);
  EXPECT_EQ("", log[0].serverdb);
  EXPECT_EQ("CREATE TABLE T (A INTEGER)", log[1].text);  // length 0: up to the end sign
  EXPECT_EQ(0, log[1].length);
  EXPECT_EQ(select, log[2].text);
  EXPECT_EQ(0, std::memcmp(parsid, log[2].parsid.data(), 12));
  EXPECT_EQ(4, log[2].sqlmax);
  EXPECT_EQ(0, std::memcmp(parsid, log[3].parsid.data(), 12));
  const auto& exe = log[4];
  EXPECT_EQ(0, std::memcmp(parsid, exe.parsid.data(), 12));
  EXPECT_EQ(2, exe.sqln);
  ASSERT_EQ(2u, exe.parameters.size());
  EXPECT_EQ(1, exe.parameters[0].number);
  // The log turns host values into text, so the int32 42 is compared as a string.
  EXPECT_EQ("42", exe.parameters[0].value);
  EXPECT_EQ(htype_charc, exe.parameters[1].hostvartype);
  EXPECT_EQ("WIDGET", exe.parameters[1].value);
  EXPECT_FALSE(exe.parameters[1].null);
  EXPECT_EQ(0, std::memcmp(parsid, log[5].parsid.data(), 12));
  for (const auto& c : log) EXPECT_EQ(1, c.dbno);
}

TEST_F(ScriptedRuntimeTest, ParseIdsAreNumberedNeverZeroAndFailedParsesHandBackZero) {
  unsigned char first[12] = {};
  unsigned char second[12] = {};
  calls()->sqclprs(ca, 2, 0, "INSERT INTO T VALUES (1)!", nullptr, first);
  // Queued after the first parse, so the second one takes it; the third finds the queue empty and
  // succeeds with a new id.
  scripted_runtime::answer(Entry::parse, scripted_runtime::error_reply(-705, "TOO MANY"));
  calls()->sqclprs(ca, 2, 0, "SELECT !", nullptr, second);
  EXPECT_NE(std::string(12, '\0'), std::string(reinterpret_cast<char*>(first), 12));
  EXPECT_EQ(-705, ca->sqlcode);
  EXPECT_EQ("TOO MANY", message());
  EXPECT_EQ(std::string(12, '\0'), std::string(reinterpret_cast<char*>(second), 12));
  calls()->sqclprs(ca, 2, 0, "SELECT !", nullptr, second);
  EXPECT_EQ(0, ca->sqlcode);
  EXPECT_NE(0, std::memcmp(first, second, 12));
}

TEST_F(ScriptedRuntimeTest, DescribeIntoTooShortAnSqldaGives712WithTheNeededCount) {
  Reply described;
  described.fields = {Field{"A", dtype_char, 1}, Field{"B", dtype_char, 1},
                      Field{"C", dtype_char, 1}};
  scripted_runtime::answer(Entry::describe, described);
  sqldatype* columns = sqlda(2);
  // Any id will do here, as the scripted describe does not ask for one from an earlier parse.
  unsigned char parsid[12] = {1};
  calls()->p01adscr(ca, 1, columns, parsid);
  EXPECT_EQ(-712, ca->sqlcode);
  EXPECT_EQ("TOO MANY PARAMETERS, SQLMAX TOO SHORT", message());
  // The count needed is still reported, 3 against room for 2, so a caller can allocate a larger
  // descriptor. The 0 in sqld says that no columns were described.
  EXPECT_EQ(3, columns->sqln);
  EXPECT_EQ(0, columns->sqld);
}

TEST_F(ScriptedRuntimeTest, ACodeOnAChosenCallAndTheQueueAround) {
  // The position counts the calls of this entry, apart from the queue. Call 1 takes the queued -8,
  // call 2 finds nothing and gives 0, call 3 gets its 700, and call 4 gives 0 again.
  scripted_runtime::answer_nth(Entry::execute, 3, scripted_runtime::error_reply(700, "TIMEOUT"));
  scripted_runtime::answer(Entry::execute, scripted_runtime::error_reply(-8));
  unsigned char parsid[12] = {7};
  std::vector<int32_t> codes;
  for (int i = 0; i < 4; ++i) {
    calls()->sqclexe(ca, 1, 1, "X", nullptr, parsid);
    codes.push_back(ca->sqlcode);
  }
  EXPECT_EQ((std::vector<int32_t>{-8, 0, 700, 0}), codes);
  scripted_runtime::answer_nth(Entry::statement, 1, scripted_runtime::error_reply(70));
  calls()->sqclstm(ca, 1, 6, "COMMIT");
  EXPECT_EQ(70, ca->sqlcode);
}

// The session entries say which sessions have a kernel connection, as the
// driver's look-up of a free session number reads them.
TEST_F(ScriptedRuntimeTest, SessionsHoldAReferenceFromTheirConnectUntilReleaseOrATimeOut) {
  // Reads the session entry in the shared area; 0 stands for a session without a kernel
  // connection.
  const auto reference = [&](int dbno) { return sqlca_session(ca, dbno)->reference; };
  char node[64] = {}, db[18] = {'D', 'B'}, user[18] = {'U'};
  const char text[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN";
  for (int16_t dbno : {int16_t{1}, int16_t{2}, int16_t{3}}) {
    calls()->p10connect(ca, dbno, node, db, sizeof text - 1, text, user, "P");
  }
  EXPECT_EQ(1, reference(1));
  EXPECT_EQ(2, reference(2));
  EXPECT_EQ(3, reference(3));
  EXPECT_EQ(0, reference(4));

  calls()->sqclrel(ca, 2);
  EXPECT_EQ(0, reference(2));
  // The 700 is the time-out: unlike the kernel error -4004 further down, it clears the reference
  // of the session it is answered on.
  scripted_runtime::answer(Entry::statement, scripted_runtime::error_reply(700));
  calls()->sqclstm(ca, 3, 11, "COMMIT WORK");
  EXPECT_EQ(0, reference(3));
  scripted_runtime::answer(Entry::statement, scripted_runtime::error_reply(-4004));
  calls()->sqclstm(ca, 1, 1, "X");
  EXPECT_EQ(1, reference(1)) << "a kernel error leaves the session";
  // Session 1 still holds its reference from the first connect, so this shows that a failed
  // connect clears it.
  scripted_runtime::answer(Entry::connect, scripted_runtime::error_reply(-4008));
  calls()->p10connect(ca, 1, node, db, sizeof text - 1, text, user, "P");
  EXPECT_EQ(0, reference(1));
}

TEST_F(ScriptedRuntimeTest, SessionNumbersOutsideOneToEightGive806AndTakeNoAnswer) {
  // One reply is queued before the refused calls. None of them uses it up, so it is still there
  // for session 8, the highest number allowed.
  scripted_runtime::answer(Entry::statement, scripted_runtime::error_reply(-4004));
  for (int16_t dbno : {int16_t{0}, int16_t{9}, int16_t{-1}}) {
    calls()->sqclstm(ca, dbno, 1, "X");
    EXPECT_EQ(-806, ca->sqlcode);
    EXPECT_EQ("DB SESSION NUMBER NOT ALLOWED", message());
  }
  calls()->sqclstm(ca, 8, 1, "X");
  EXPECT_EQ(-4004, ca->sqlcode);
  // Refused calls are logged too: three outside the range and one on session 8.
  EXPECT_EQ(4u, scripted_runtime::calls_of(Entry::statement).size());
}

// A row for every host type the driver uses, through the runtime's moves.
TEST_F(ScriptedRuntimeTest, RowValuesLandAtTheHostAddressesForTheDriversHostTypes) {
  Reply described;
  described.fields = {
      Field{"I2", dtype_smallint, 5},   Field{"I4", dtype_integer, 10},
      Field{"R4", dtype_float, 6},      Field{"R8", dtype_fixed, 9, 3},
      Field{"C6", dtype_char, 6},       Field{"C7", dtype_char, 10},
      Field{"V15", dtype_char, 12},     Field{"NUL", dtype_char, 3},
      Field{"CUT", dtype_char, 8},
  };
  scripted_runtime::answer(Entry::describe, described);
  Reply fetched;
  // Values are written as text behind a null flag, and the runtime's moves turn them into the host
  // type of each entry.
  fetched.row = std::vector<Value>{{false, "-123"},   {false, "2000000000"}, {false, "1.5"},
                                   {false, "-42.125"}, {false, "ab"},         {false, "hello"},
                                   {false, "varying"}, scripted_runtime::null_value(),
                                   {false, "ABCDEFGH"}};
  scripted_runtime::answer(Entry::execute, fetched);

  sqldatype* columns = sqlda(9);
  unsigned char parsid[12] = {3};
  calls()->p01adscr(ca, 1, columns, parsid);
  ASSERT_EQ(0, ca->sqlcode);
  sqlvartype* v = sqlda_entries(columns);
  int16_t i2 = 0;
  int32_t i4 = 0;
  float r4 = 0;
  double r8 = 0;
  // Filled with blanks to its 6 bytes and not terminated, unlike the htype_charc buffers, which
  // need one byte for the terminator.
  char c6[6];
  char c7[11];
  // Two bytes of length, then room for the 12 characters of the column.
  unsigned char v15[14];
  char nul[4] = "xyz";
  // Room for 4 characters and the terminator, so the 8 of the column are cut to ABCD.
  char cut[5];
  int32_t ind[9];
  struct Host {
    int16_t type;
    void* address;
    int32_t length;
  } hosts[9] = {{htype_int2, &i2, 2},   {htype_int4, &i4, 4},       {htype_float4, &r4, 4},
                {htype_float8, &r8, 8}, {htype_char, c6, 6},        {htype_charc, c7, 11},
                {htype_varchar, v15, 14}, {htype_charc, nul, 4},    {htype_charc, cut, 5}};
  // Has to follow the describe, which writes the column's own length into collength and would
  // overwrite the host length.
  for (int i = 0; i < 9; ++i) {
    v[i].hostvartype = hosts[i].type;
    v[i].hostvaraddr = hosts[i].address;
    v[i].collength = hosts[i].length;
    v[i].hostvarsize = hosts[i].length;
    v[i].hostindaddr = &ind[i];
    // A filler that is neither 0, -1 nor 8, so the checks below prove that each indicator was
    // written.
    ind[i] = 99;
  }
  calls()->sqclexe(ca, 1, 0, "FETCH!", columns, parsid);
  ASSERT_EQ(0, ca->sqlcode) << message();
  EXPECT_EQ(1, ca->sqlerrd[2]);
  EXPECT_EQ(-123, i2);
  EXPECT_EQ(2000000000, i4);
  EXPECT_FLOAT_EQ(1.5f, r4);
  EXPECT_DOUBLE_EQ(-42.125, r8);
  EXPECT_EQ("ab    ", std::string(c6, 6));
  EXPECT_STREQ("hello", c7);
  int16_t n15 = 0;
  // The length is copied out because a byte array need not be aligned for an int16_t.
  std::memcpy(&n15, v15, 2);
  EXPECT_EQ("varying", std::string(reinterpret_cast<char*>(v15 + 2), static_cast<size_t>(n15)));
  EXPECT_EQ(-1, ind[7]);
  EXPECT_STREQ("ABCD", cut);
  EXPECT_EQ(8, ind[8]);  // truncated: the field's length
  for (int i = 0; i < 7; ++i) EXPECT_EQ(0, ind[i]) << i;
}

// The number is passed in and out. It names the descriptor entry to use, counted from 1, so 2
// means v[1]; on return it holds the script's next_number, and 0 ends the transfer.
TEST_F(ScriptedRuntimeTest, LongPiecesGoIntoTheEntryAndTheNumberFollowsTheScript) {
  sqldatype* columns = sqlda(2);
  sqlvartype* v = sqlda_entries(columns);
  unsigned char buffer[8];
  v[1].hostvartype = htype_varchar;
  v[1].hostvaraddr = buffer;
  // The 8 bytes include the 2 of the length, so 6 characters of a piece fit.
  v[1].collength = sizeof buffer;
  Reply first;
  first.piece = "abcdefghij";  // more than the 6 bytes behind the length
  first.next_number = 2;
  scripted_runtime::answer(Entry::get_long, first);
  Reply last;
  last.piece = "xyz";
  last.next_number = 0;
  scripted_runtime::answer(Entry::get_long, last);
  unsigned char parsid[12] = {9};
  int16_t number = 2;
  calls()->p10getlongdata(ca, 1, &number, columns, parsid);
  int16_t n = 0;
  std::memcpy(&n, buffer, 2);
  EXPECT_EQ(2, number);
  EXPECT_EQ("abcdef", std::string(reinterpret_cast<char*>(buffer + 2), static_cast<size_t>(n)));
  calls()->p10getlongdata(ca, 1, &number, columns, parsid);
  std::memcpy(&n, buffer, 2);
  EXPECT_EQ(0, number);
  EXPECT_EQ("xyz", std::string(reinterpret_cast<char*>(buffer + 2), static_cast<size_t>(n)));
  number = 0;  // below 1: nothing, and no answer taken
  calls()->p10getlongdata(ca, 1, &number, columns, parsid);
  EXPECT_EQ(0, number);

  char value[] = "long input";
  v[0].hostvartype = htype_char;
  v[0].hostvaraddr = value;
  v[0].collength = 10;
  Reply more;
  // Keeps the first put on entry 1; the second finds no reply, and its number goes to 0.
  more.next_number = 1;
  scripted_runtime::answer(Entry::put_long, more);
  number = 1;
  calls()->p10putlongdata(ca, 1, &number, columns, parsid);
  EXPECT_EQ(1, number);
  calls()->p10putlongdata(ca, 1, &number, columns, parsid);
  EXPECT_EQ(0, number);
  const auto puts = scripted_runtime::calls_of(Entry::put_long);
  ASSERT_EQ(2u, puts.size());
  EXPECT_EQ(1, puts[0].number);
  // Just the entry that the number names is logged, although the descriptor has two.
  ASSERT_EQ(1u, puts[0].parameters.size());
  EXPECT_EQ("long input", puts[0].parameters[0].value);
  // The call with number 0 is in the log as well, beside the two that delivered a piece.
  EXPECT_EQ(3u, scripted_runtime::calls_of(Entry::get_long).size());
}

TEST_F(ScriptedRuntimeTest, FinishFreesTheAreasAndSendsNothing) {
  calls()->p10finish(ca);
  // The null packet is also what keeps TearDown from finishing a second time.
  EXPECT_EQ(nullptr, ca->areas.packet);
  EXPECT_EQ(nullptr, ca->areas.session);
  EXPECT_EQ("p10finish", scripted_runtime::trail());
}

}  // namespace
