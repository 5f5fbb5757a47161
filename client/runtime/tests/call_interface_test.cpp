// The call interface's entries against a kernel scripted in the test's
// process: the orders each entry sends (counted and read back), the
// replies read into the sqlca and the descriptors, the repeats after -8,
// the session numbers refused, describe by parse id, and the finish.
#include "client/runtime/call_interface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/tests/call_fixture.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/trace_file.h"
#include "client/support/database_number.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using scripted::padded;
using scripted::order_part;
using scripted::order_text;
using scripted::order_type;
using scripted::Reply;
using scripted::script;

using call_fixture::connect_accepted;
using call_fixture::count_part;
using call_fixture::error_reply;
using call_fixture::i16;
using call_fixture::parsid_of;
using call_fixture::sfi;
using CallInterface = call_fixture::ScriptedCalls;

// Checks a connect from both ends: the two orders that go out, and the values written back into
// the caller's own buffers, which therefore have to be writable arrays of the full field size. The
// fixture's kernel recognises CONNECT and SET FORMAT by their text, so nothing is queued in
// answers for them.
TEST_F(CallInterface, ConnectIsConnectAndSetFormatAndWritesTheValuesBack) {
  char node[64];
  char serverdb[18];
  char user[18];
  // The bytes behind the names start as zeros. The checks below expect blanks there, which shows
  // that the call itself pads the fields.
  std::memset(node, 0, sizeof node);
  std::memset(serverdb, 0, sizeof serverdb);
  std::memset(user, 0, sizeof user);
  std::memcpy(serverdb, "LORVADB", 7);
  std::memcpy(user, "DEUSER", 6);
  const char statement[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
  // Session 2 instead of the fixture's default 1, so that the reference found through entry(2)
  // shows the number was followed. The length leaves out the literal's closing zero byte.
  p10connect(c.ca, 2, node, serverdb, sizeof statement - 1, statement, user, "SECRET");
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  // The 28 characters compared are CONNECT and its blank (8), a quote, the user name padded to 18
  // and the closing quote: the first question mark has been replaced by the value.
  EXPECT_EQ(0, order_text(script.orders[0]).compare(0, 28, "CONNECT \"DEUSER            \""));
  // The password travels in the part, not in the text. The 25 bytes taken are one zero byte and
  // the 24 bytes of the scrambled form behind it.
  EXPECT_EQ(std::string(1, '\0') + scripted::scrambled("SECRET"),
            order_part(script.orders[0]).substr(0, 25));
  EXPECT_EQ(0, order_text(script.orders[1]).compare(0, 10, "SET FORMAT"));
  EXPECT_EQ(padded("LORVADB", 18), std::string(serverdb, sizeof serverdb));
  EXPECT_EQ(padded("DEUSER", 18), std::string(user, sizeof user));
  // An empty node comes back as 64 blanks, not as the zero bytes it was passed with.
  EXPECT_EQ(std::string(64, ' '), std::string(node, sizeof node));
  EXPECT_EQ(sqlmode_corvan, c.ca->velnomode);
  EXPECT_NE(0, entry(2)->reference);
  EXPECT_EQ(2, c.ca->areas.session->connect_kind);
  EXPECT_EQ(1, c.ca->sqlword188);
}

// A call that ended in an error must not bar its session from a new connect.
TEST_F(CallInterface, AConnectAfterAFailedCallConnects) {
  connect(1);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  answers.push_back(error_reply(700, "COMMAND INACTIVITY TIMEOUT"));
  // The queued 700 reaches this commit because the orders of the connect before it are answered
  // without drawing on the queue.
  sqclstm(c.ca, 1, 11, "COMMIT WORK");
  ASSERT_EQ(700, c.ca->sqlcode);
  // Forgets the orders of the first connect and the commit, so that the two counted below belong
  // to the second connect alone.
  clear_orders();
  connect(1);
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ(0, order_text(script.orders[0]).compare(0, 7, "CONNECT"));
  EXPECT_NE(0, entry(1)->reference);
}

// The server database is left as zero bytes. The refusal has to come before the kernel is
// contacted at all, hence the check of the connect counter besides the one of the orders.
TEST_F(CallInterface, AConnectWithoutDatabaseSendsNothing) {
  char node[64] = {};
  char serverdb[18] = {};
  char user[18] = "DEUSER";
  const char statement[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN";
  p10connect(c.ca, 1, node, serverdb, sizeof statement - 1, statement, user, "SECRET");
  EXPECT_EQ(-711, c.ca->sqlcode);
  EXPECT_TRUE(script.orders.empty());
  EXPECT_EQ(0, script.connects);
}

// Runs each entry that takes a session number with one below, one above and one negative value.
// Session 1 is connected first, so the refusals come from the number and not from a missing
// connection.
TEST_F(CallInterface, SessionNumbersOutsideOneToEightSendNothing) {
  connect();
  ASSERT_EQ(0, c.ca->sqlcode);
  clear_orders();
  sqldatype* d = sqlda(4);
  // The first byte is not zero, so the id is one whose clearing could be noticed.
  unsigned char parsid[12] = {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  char node[64] = {};
  char db[18] = "DB1";
  char user[18] = "DEUSER";
  for (int16_t dbno : {int16_t{0}, int16_t{9}, int16_t{-3}}) {
    SCOPED_TRACE(dbno);
    const auto refused = [&](const char* what) {
      EXPECT_EQ(-806, c.ca->sqlcode) << what;
      EXPECT_EQ("DB SESSION NUMBER NOT ALLOWED", message()) << what;
    };
    p10connect(c.ca, dbno, node, db, 7, "CONNECT", user, "X");
    refused("p10connect");
    sqclstm(c.ca, dbno, 6, "COMMIT");
    refused("sqclstm");
    sqclprs(c.ca, dbno, 8, "SELECT 1", d, parsid);
    refused("sqclprs");
    sqclexe(c.ca, dbno, 8, "SELECT 1", d, parsid);
    refused("sqclexe");
    // This entry takes an unsigned number: -3 arrives as 65533 and must still be refused.
    p01adscr(c.ca, static_cast<uint16_t>(dbno), d, parsid);
    refused("p01adscr");
    sqcldrp(c.ca, dbno, parsid);
    refused("sqcldrp");
    // With a valid session the drop sets the id to zeros; a refused drop has to leave the caller's
    // id as it was.
    EXPECT_EQ(5, parsid[0]);
    sqclrel(c.ca, dbno);
    refused("sqclrel");
    p10cancel(c.ca, dbno);
    refused("p10cancel");
  }
  // Checked after the loop, so one stray order, cancel or release from any of the refused calls
  // fails the test.
  EXPECT_TRUE(script.orders.empty());
  EXPECT_EQ(0, script.cancels);
  EXPECT_EQ(0, script.releases);
}

// One connection, two statements: the first brings a row count, the second an error, and the
// second must not keep anything of the first.
TEST_F(CallInterface, AStatementIsOneOrderWithItsRowCountOrItsError) {
  connect();
  clear_orders();
  Reply counted;
  counted.part = count_part(3);
  answers = {counted, error_reply(-4004, "UNKNOWN TABLE NAME", 15)};
  // With length 0 the statement runs up to its exclamation mark, which goes out as a blank. The
  // next call gives its length, 14, and needs no end sign.
  sqclstm(c.ca, 1, 0, "DELETE FROM T WHERE A > 1!");
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ(3, c.ca->sqlerrd[2]);
  ASSERT_EQ(1u, script.orders.size());
  EXPECT_EQ(message_plain, order_type(script.orders[0]));
  EXPECT_EQ("DELETE FROM T WHERE A > 1 ", order_text(script.orders[0]));

  sqclstm(c.ca, 1, 14, "DELETE FROM TX");
  EXPECT_EQ(-4004, c.ca->sqlcode);
  EXPECT_EQ("UNKNOWN TABLE NAME", message());
  // The error position of the reply, 15, arrives in sqlerrd[5].
  EXPECT_EQ(15, c.ca->sqlerrd[5]);
  // The 3 of the statement before must be gone: a failed call reports no rows.
  EXPECT_EQ(0, c.ca->sqlerrd[2]);
  EXPECT_EQ(2u, script.orders.size());
}

// The reply -8 means a different thing to each entry: sqclstm and sqclprs send their order a
// second time, p10parcc and sqclexe hand the error straight back. The count of orders tells the
// two apart.
TEST_F(CallInterface, AnUnknownParseIdRepeatsAStatementOrParseOnceAndAnExecuteNever) {
  connect();
  clear_orders();
  // Two errors are queued for the two tries. A third try would find the queue empty, get the
  // default reply and end with sqlcode 0, so the -8 below also shows that the repeat happens once.
  answers = {error_reply(-8, "UNKNOWN PARSEID"), error_reply(-8, "UNKNOWN PARSEID")};
  sqclstm(c.ca, 1, 6, "COMMIT");
  EXPECT_EQ(-8, c.ca->sqlcode);
  EXPECT_EQ(2u, script.orders.size());

  clear_orders();
  Reply parsed;
  parsed.text = i16(0);
  parsed.part = parsid_of(0);
  // The code -108 leads to the same repeat as -8. The second reply is a good one with no
  // parameters, so the parse as a whole succeeds.
  answers = {error_reply(-108, "PARSEID"), parsed};
  unsigned char parsid[12] = {};
  sqclprs(c.ca, 1, 10, "DELETE X!Y", nullptr, parsid);
  EXPECT_EQ(0, c.ca->sqlcode);
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ(message_parse, order_type(script.orders[1]));
  EXPECT_EQ(0, std::memcmp(parsid, parsid_of(0).data(), 12));

  clear_orders();
  answers = {error_reply(-8, "UNKNOWN PARSEID"), parsed};
  // The good reply stays in the queue: this parse does not repeat, so the caller sees the -8
  // although a second try would have worked.
  p10parcc(c.ca, 1, 8, "DELETE X", nullptr, parsid);
  EXPECT_EQ(-8, c.ca->sqlcode);
  EXPECT_EQ(1u, script.orders.size());

  clear_orders();
  answers = {error_reply(-8, "UNKNOWN PARSEID")};
  // Puts a known id back, so that the execute has one to send whatever the failed parse left in
  // the array.
  std::memcpy(parsid, parsid_of(0).data(), 12);
  // One error is enough here. A repeat would be met by the default reply and turn the -8 into 0.
  sqclexe(c.ca, 1, 8, "DELETE X", nullptr, parsid);
  EXPECT_EQ(-8, c.ca->sqlcode);
  EXPECT_EQ(1u, script.orders.size());
}

// The release is recognised in the statement's text whatever its case, but it takes effect after
// the kernel's reply and depends on it: the first half commits with success, the second fails.
TEST_F(CallInterface, ACommitReleaseInLowerCaseReleasesTheSessionAfterItsReply) {
  connect();
  clear_orders();
  sqclstm(c.ca, 1, 0, "commit work release!");
  EXPECT_EQ(0, c.ca->sqlcode);
  // Upper case, and the end sign turned into a blank. The at() throws if no order was sent, where
  // an index would read past the vector.
  EXPECT_EQ("COMMIT WORK RELEASE ", order_text(script.orders.at(0)));
  EXPECT_EQ(1, script.releases);
  EXPECT_EQ(0, entry(1)->reference);

  // The first half gave the session up, so the second needs a new connect.
  connect();
  clear_orders();
  answers = {error_reply(-51, "LOCK TIMEOUT")};
  sqclstm(c.ca, 1, 0, "COMMIT WORK RELEASE!");
  EXPECT_EQ(-51, c.ca->sqlcode);
  EXPECT_NE(0, entry(1)->reference);  // a failed commit keeps the session
}

// Follows a parse from its reply into the descriptor: the parameter count sets sqln, the short
// field infos fill the entries, and the part supplies the parse id.
TEST_F(CallInterface, AParseFillsTheParametersAndHandsBackItsParseId) {
  connect();
  clear_orders();
  Reply parsed;
  // The count 2, then two field infos of 8 bytes. The integer takes 7 bytes from position 1, so
  // the character value starts at 1 + 7 = 8 and takes 9.
  parsed.text = i16(2) + sfi(0, 0, dtype_integer, 10, 0, 7, 1) + sfi(1, 0, dtype_char, 8, 0, 9, 8);
  // The number 42 differs from the helper's default 7, so the id handed back is recognisably the
  // one of this reply.
  parsed.part = parsid_of(0, 42);
  answers = {parsed};
  sqldatype* d = sqlda(4);
  unsigned char parsid[12] = {};
  const char text[] = "DELETE FROM T WHERE A = ? AND B = ?";
  sqclprs(c.ca, 1, sizeof text - 1, text, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(message_parse, order_type(script.orders.at(0)));
  EXPECT_EQ(std::string(text) + " ", order_text(script.orders.at(0)));
  EXPECT_EQ(0, std::memcmp(parsid, parsid_of(0, 42).data(), 12));
  EXPECT_EQ(2, d->sqln);
  const sqlvartype* v = sqlda_entries(d);
  EXPECT_EQ(dtype_integer, v[0].coltype);
  EXPECT_EQ(0, v[0].colmode);
  EXPECT_EQ(dtype_char, v[1].coltype);
  EXPECT_EQ(8, v[1].collength);
  // The input length is the sum of the two field lengths: 7 + 9 = 16.
  EXPECT_EQ(16, d->sqlinlen);
  EXPECT_EQ(sqlmode_corvan, d->sqlstmtmode);
  EXPECT_EQ(0, c.ca->sqlerrd[2]);

  // Too small a descriptor: -712 and the count needed.
  answers = {parsed};
  // The queue is read by index. Without this reset the index would still be 1, past the one reply,
  // and the parse would get the empty default.
  answered = 0;
  sqldatype* small = sqlda(1);
  sqclprs(c.ca, 1, sizeof text - 1, text, small, parsid);
  EXPECT_EQ(-712, c.ca->sqlcode);
  // The count needed is reported even though the entries do not fit, so a caller can allocate a
  // larger descriptor and parse again.
  EXPECT_EQ(2, small->sqln);
}

// The kind, byte 10 of the parse id, decides here. Both replies would otherwise be a parse without
// parameters, yet one ends with -744 and the other with -101.
TEST_F(CallInterface, ParseIdKindsTheRuntimeRefuses) {
  connect();
  clear_orders();
  Reply use_statement;
  use_statement.code = -5001;  // not looked at
  use_statement.text = i16(0);
  use_statement.part = parsid_of(parsid_kind_use_statement);
  Reply refused;
  refused.text = i16(0);
  refused.part = parsid_of(parsid_kind_refused1);
  answers = {use_statement, refused};
  unsigned char parsid[12] = {};
  sqclprs(c.ca, 1, 4, "SHOW", nullptr, parsid);
  EXPECT_EQ(-744, c.ca->sqlcode);
  sqclprs(c.ca, 1, 4, "SHOW", nullptr, parsid);
  EXPECT_EQ(-101, c.ca->sqlcode);
}

// Parse and execute share one descriptor: the parse describes the parameters, the test adds the
// host variables, and the execute converts the values into the part of its order.
TEST_F(CallInterface, AnExecuteSendsTheParseIdAndTheValuesAndReadsTheRowCount) {
  connect();
  clear_orders();
  Reply parsed;
  // Fields of 7 and 5 bytes at positions 1 and 8, which makes the 12 bytes of the part checked
  // below.
  parsed.text = i16(2) + sfi(0, 0, dtype_integer, 10, 0, 7, 1) + sfi(1, 0, dtype_char, 4, 0, 5, 8);
  parsed.part = parsid_of(0, 9);
  Reply executed;
  executed.part = count_part(2);
  answers = {parsed, executed};
  sqldatype* d = sqlda(2);
  unsigned char parsid[12] = {};
  const char text[] = "DELETE FROM T WHERE A = ? AND B = ?";
  sqclprs(c.ca, 1, sizeof text - 1, text, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode);
  sqlvartype* v = sqlda_entries(d);
  int32_t a = 42;
  char b[] = "ab";
  v[0].hostvartype = htype_int4;
  v[0].hostvaraddr = &a;
  v[1].hostvartype = htype_charc;
  v[1].hostvaraddr = b;
  // The host variable's length, 3 with the zero byte, replaces the 4 that the parse put here. The
  // value is still padded to the parameter's 4 characters, as the last check of the part shows.
  v[1].collength = sizeof b;
  sqclexe(c.ca, 1, sizeof text - 1, text, d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(2, c.ca->sqlerrd[2]);
  ASSERT_EQ(2u, script.orders.size());
  const std::string& order = script.orders[1];
  EXPECT_EQ(message_execute, order_type(order));
  // An execute carries the 12 bytes of the parse id in place of the statement's text.
  EXPECT_EQ(parsid_of(0, 9), order_text(order));
  const std::string part = order_part(order);
  ASSERT_EQ(12u, part.size());
  // Positions count from 1 and the string from 0: position 1 is part[0], position 8 is part[7].
  EXPECT_EQ('\0', part[0]);                 // the integer's defined byte
  EXPECT_EQ(' ', part[7]);                  // the character value's
  EXPECT_EQ("ab  ", part.substr(8, 4));

  // A NULL for the NOT NULL parameter is refused before anything is sent.
  int32_t null_indicator = -1;
  // The first parameter was parsed with mode 0, so the negative indicator is not allowed for it.
  v[0].hostindaddr = &null_indicator;
  sqclexe(c.ca, 1, sizeof text - 1, text, d, parsid);
  EXPECT_EQ(-801, c.ca->sqlcode);
  EXPECT_EQ(2u, script.orders.size());
}

// Two kinds that change what an execute does: one succeeds without any order, the other sends a
// single order and gives up the session.
TEST_F(CallInterface, ParseIdKindsOfTheExecute) {
  connect();
  clear_orders();
  unsigned char nothing_to_do[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, parsid_kind_no_execute, 0};
  sqclexe(c.ca, 1, 1, "X", nullptr, nothing_to_do);
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_TRUE(script.orders.empty());

  unsigned char release[12] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, parsid_kind_release, 0};
  sqclexe(c.ca, 1, 1, "X", nullptr, release);
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ(1u, script.orders.size());
  EXPECT_EQ(1, script.releases);
  EXPECT_EQ(0, entry(1)->reference);
}

// A describe fills the column side of an entry. Host type, address and indicator may already be
// set by then and have to survive it.
TEST_F(CallInterface, DescribeByParseIdKeepsTheHostFieldsOfTheEntries) {
  connect();
  clear_orders();
  Reply described;
  // A described column is its name in 18 characters and a field info without the first two bytes,
  // mode and io, which substr(2) cuts off. The positions follow the lengths: 1, 1 + 21 = 22 and 22
  // + 6 = 28.
  described.text = i16(3) + padded("NAME", 18) + sfi(0, 0, dtype_char, 20, 0, 21, 1).substr(2) +
                   padded("PRICE", 18) + sfi(0, 0, dtype_fixed, 7, 2, 6, 22).substr(2) +
                   padded("AT", 18) + sfi(0, 0, dtype_date, 10, 0, 11, 28).substr(2);
  answers = {described, described};
  sqldatype* d = sqlda(3);
  sqlvartype* v = sqlda_entries(d);
  double price = 0;
  int32_t indicator = 0;
  // Set before the call, on the middle entry, so that a describe which cleared or shifted entries
  // would show.
  v[1].hostvartype = htype_float8;
  v[1].hostvaraddr = &price;
  v[1].hostindaddr = &indicator;
  const std::string id = parsid_of(parsid_kind_query, 3);
  p01adscr(c.ca, 1, d, reinterpret_cast<const unsigned char*>(id.data()));
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(1u, script.orders.size());
  EXPECT_EQ(message_plain, order_type(script.orders[0]));
  EXPECT_EQ("DESCRIBE          ", order_text(script.orders[0]));
  EXPECT_EQ(id, order_part(script.orders[0]));
  EXPECT_EQ(3, d->sqln);
  EXPECT_EQ(3, d->sqld);
  EXPECT_EQ(padded("PRICE", 18), std::string(v[1].colname, 18));
  EXPECT_EQ(dtype_fixed, v[1].coltype);
  EXPECT_EQ(7, v[1].collength);
  EXPECT_EQ(2, v[1].colfrac);
  // The reply carries neither io nor mode for a column, so these two ones are put in by the
  // runtime.
  EXPECT_EQ(1, v[1].colio);
  EXPECT_EQ(1, v[1].colmode);
  EXPECT_EQ(htype_float8, v[1].hostvartype);
  EXPECT_EQ(&price, v[1].hostvaraddr);
  EXPECT_EQ(&indicator, v[1].hostindaddr);
  // The sum of the three field lengths: 21 + 6 + 11 = 38.
  EXPECT_EQ(38, d->sqloutlen);

  sqldatype* small = sqlda(2);
  p01adscr(c.ca, 1, small, reinterpret_cast<const unsigned char*>(id.data()));
  EXPECT_EQ(-712, c.ca->sqlcode);
  EXPECT_EQ("TOO MANY PARAMETERS, SQLMAX TOO SHORT", message());
  // As with a parse, sqln gives the count needed; sqld stays 0 because no column was described.
  EXPECT_EQ(3, small->sqln);
  EXPECT_EQ(0, small->sqld);
}

// A FETCH without an INTO list takes two orders: the describe of the result name tells how many
// columns there are, and the parse then goes out with one parameter for each.
TEST_F(CallInterface, AFetchIsDescribedByItsResultNameAndParsedWithItsIntoList) {
  connect();
  clear_orders();
  Reply described;
  described.text = i16(2) + padded("A", 18) + sfi(0, 0, dtype_integer, 10, 0, 7, 1).substr(2) +
                   padded("B", 18) + sfi(0, 0, dtype_char, 5, 0, 6, 8).substr(2);
  Reply parsed = described;
  // The part holds two ids of 12 bytes. The caller receives the first one, kind 42.
  parsed.part = parsid_of(42, 4) + parsid_of(44, 3);
  answers = {described, parsed};
  sqldatype* d = sqlda(2);
  unsigned char parsid[12] = {};
  sqclprs(c.ca, 1, 0, " FETCH \"C1\"!", d, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ(message_plain, order_type(script.orders[0]));
  EXPECT_EQ("DESCRIBE        \"C1                \"", order_text(script.orders[0]));
  EXPECT_EQ(message_parse, order_type(script.orders[1]));
  // Two columns were described, so two parameters are appended; the end sign is gone and the
  // leading blank is kept.
  EXPECT_EQ(" FETCH \"C1\" INTO :A    ,:A    ", order_text(script.orders[1]));
  EXPECT_EQ(0, std::memcmp(parsid, parsid_of(42, 4).data(), 12));
  EXPECT_EQ(2, d->sqln);
  EXPECT_EQ(padded("B", 18), std::string(sqlda_entries(d)[1].colname, 18));
}

// The caller's id ends up as zeros whether or not an order was sent, so a second drop of the same
// variable sends nothing.
TEST_F(CallInterface, DropParseIdSendsOnlyIdsThatNameAStatementAndClearsEvery) {
  connect();
  clear_orders();
  unsigned char id[12] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 0};
  sqcldrp(c.ca, 1, id);
  EXPECT_EQ(0, c.ca->sqlcode);
  ASSERT_EQ(1u, script.orders.size());
  EXPECT_EQ("DROP PARSEID        ", order_text(script.orders[0]));
  EXPECT_EQ(parsid_of(44, 3), order_part(script.orders[0]));
  EXPECT_EQ(std::string(12, '\0'), std::string(reinterpret_cast<char*>(id), 12));
  // Kinds 1 and 2 are cleared on the runtime's side alone. The order count after the zero id
  // covers these two calls as well.
  for (unsigned char kind : {uint8_t{1}, uint8_t{2}}) {
    unsigned char other[12] = {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, kind, 0};
    sqcldrp(c.ca, 1, other);
    EXPECT_EQ(std::string(12, '\0'), std::string(reinterpret_cast<char*>(other), 12));
  }
  unsigned char zero[12] = {};
  sqcldrp(c.ca, 1, zero);
  EXPECT_EQ(1u, script.orders.size());
}

// The second release finds no connection: it reports -807 and the count of orders stays at 1.
TEST_F(CallInterface, ReleaseIsOneOrderAndWithoutConnectionGives807) {
  connect();
  clear_orders();
  sqclrel(c.ca, 1);
  EXPECT_EQ(0, c.ca->sqlcode);
  ASSERT_EQ(1u, script.orders.size());
  EXPECT_EQ("COMMIT WORK RELEASE ", order_text(script.orders[0]));
  EXPECT_EQ(1, script.releases);
  sqclrel(c.ca, 1);
  EXPECT_EQ(-807, c.ca->sqlcode);
  EXPECT_EQ(1u, script.orders.size());
}

// Sessions 1 and 3 are connected and 2 is left out, so the finish has to pass over a gap and must
// not stop at the first unused entry.
TEST_F(CallInterface, FinishReleasesEverySessionAndFreesTheAreas) {
  connect(1);
  connect(3, "DB3");
  ASSERT_EQ(0, c.ca->sqlcode);
  clear_orders();
  p10finish(c.ca);
  EXPECT_EQ(2u, script.orders.size());
  EXPECT_EQ(2, script.releases);
  // The pointers have to be null after the finish, or a later free of the same areas would run on
  // memory already given back.
  EXPECT_EQ(nullptr, c.ca->areas.packet);
  EXPECT_EQ(nullptr, c.ca->areas.session);
  // The fixture frees the areas again: nothing is left to free.
  uint8_t ok = 0;
  p03pointerinit(c.ca, &ok);
  ASSERT_EQ(1, ok);
}

// Macro 3 is kept in entries[2]. Its length is 5: the blanks and zero bytes behind TAB01 do not
// count, so the name goes into the statement without a gap.
TEST_F(CallInterface, MacrosSetThroughTheCallInterface) {
  connect();
  clear_orders();
  char value[30];
  std::memset(value, 0, sizeof value);
  std::memcpy(value, "TAB01   ", 8);
  sqclmcr(c.ca, 3, value);
  EXPECT_EQ(5, c.ca->areas.macros->entries[2].length);
  sqclstm(c.ca, 1, 0, "DELETE FROM %3!");
  EXPECT_EQ(0, c.ca->sqlcode);
  EXPECT_EQ("DELETE FROM TAB01 ", order_text(script.orders.at(0)));
}

// A blank object type means usage off, and the three names then do not go out. With a type, the
// text says ON and the names travel in the part.
TEST_F(CallInterface, UsageOffIsTheTextAlone) {
  connect();
  clear_orders();
  p01usage(c.ca, 1, "        ", "", "", "");
  ASSERT_EQ(1u, script.orders.size());
  EXPECT_EQ("USAGE OFF   ", order_text(script.orders[0]));  // the end sign a blank
  EXPECT_EQ("", order_part(script.orders[0]));
  const std::string n1 = padded("dba", 18), n2 = padded("t1", 18), n3 = padded("\"x\"", 18);
  p01usage(c.ca, 1, "TABLE   ", n1.c_str(), n2.c_str(), n3.c_str());
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ("USAGE ON    ", order_text(script.orders[1]));
  // Type and names are separated by blanks. The plain names are turned to upper case, while the
  // quoted one keeps its lower-case x.
  EXPECT_EQ(" TABLE    " + padded("DBA", 18) + " " + padded("T1", 18) + " " + n3,
            order_part(script.orders[1]));
}

// The statement layer's own lines in the runtime trace, in the order of
// the exchanges: the label of each exchange (AGAIN for the repeat), the
// parse ids received and sent, the row count, and the marks of the drop
// and the release.
TEST_F(CallInterface, TheTraceShowsEachExchangeAndItsParseIds) {
  connect();
  clear_orders();
  // Opened after the connect, so the trace starts with the parse.
  trace_test::TraceFile file(c.ca);
  ASSERT_TRUE(file.ok());
  c.ca->areas.trace->kind = 3;  // as the options give it
  Reply parsed;
  parsed.text = i16(0);
  parsed.part = parsid_of(0, 0xAB);
  Reply executed;
  executed.part = count_part(4);
  // Three replies for the two tries of the parse and for the execute. The drop and the release
  // find the queue empty and get the default reply.
  answers = {error_reply(-8, "UNKNOWN PARSEID"), parsed, executed};
  unsigned char parsid[12] = {};
  sqclprs(c.ca, 1, 0, "DELETE FROM T!", nullptr, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  sqclexe(c.ca, 1, 0, "DELETE FROM T!", nullptr, parsid);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  sqcldrp(c.ca, 1, parsid);
  sqclrel(c.ca, 1);
  // The id's 12 bytes as 24 digits: AB and 22 zeros. The failed first try has no id yet and shows
  // 24 zeros.
  const std::string hex = "AB0000000000000000000000";
  const std::vector<std::string> wanted = {
      "DELETE FROM T",
      "PARSE  : CMD   :  ",
      "SQLCODE:  -8",
      "PARSEID: OUTPUT:  " + std::string(24, '0'),
      "PARSE  : AGAIN :  ",
      "PARSEID: OUTPUT:  " + hex,
      "EXECUTE: CMD   :  ",
      "PARSEID: INPUT :  " + hex,
      "SQLERRD(INDEX_3) : 4",
      "SQCDROPPARSID     ",
      "PARSEID:       :  " + hex,
      "SQCRELEASE DBNO=1 ",
  };
  const std::vector<std::string> lines = file.lines();
  // Both lists are walked forward together, so the order counts but other lines may stand between.
  // A wanted line that is missing drives the index to the end, and the ones after it are then
  // reported too.
  size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at].compare(0, w.size(), w) != 0) ++at;
    EXPECT_LT(at, lines.size()) << "missing, or out of order: " << w;
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
