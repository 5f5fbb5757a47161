// Mass fetch through the call interface against a kernel scripted in the
// test's process: the FFETCH parse that takes the result set's entry, the
// mass order of 250 rows and the rows answered from its reply in every
// direction without an order, the orders that do go out (in which
// direction, with which row count), the end of the result set, the result
// set started anew and freed, and the runtime errors 6, 27, 30, 51, 54, 69
// and 70.
#include "client/runtime/mass_fetch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/call_interface.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/tests/call_fixture.h"
#include "client/support/database_number.h"

namespace {

using call_fixture::count_part;
using call_fixture::i16;
using call_fixture::parsid_of;
using call_fixture::sfi;
using scripted::order_part;
using scripted::order_text;
using scripted::order_type;
using scripted::padded;
using scripted::Reply;
using scripted::script;

// The result of DECLARE "C1": A INTEGER at position 1 (7 bytes) and
// B CHAR(5) at position 8 (6 bytes), rows of 13 bytes.
constexpr int kRowLength = 13;

// Row i: A = i, B = "r" and i.
std::string row(int i) {
  unsigned char number[6] = {};
  uint8_t res = 0;
  s41plint(number, 1, 10, 0, i, res);
  std::string b = "r" + std::to_string(i);
  return std::string(1, '\0') + std::string(reinterpret_cast<char*>(number), sizeof number) + " " +
         padded(b, 5);
}

// A reply of return code 0 with its text and variable part.
Reply reply(const std::string& text, const std::string& part) {
  Reply r;
  r.text = text;
  r.part = part;
  return r;
}

// One FETCH statement of the cursor, as the driver keeps it: its text, its
// parse id, its column descriptor and the host variables bound to it.
struct Fetch {
  std::string text;
  sqldatype* d = nullptr;
  unsigned char id[12] = {};
  int32_t a = 0;
  char b[6] = {};
  int32_t indicators[2] = {};
};

struct MassFetch : call_fixture::ScriptedCalls {
  const std::string declare_id = parsid_of(parsid_kind_query, 3);
  unsigned char next_fetch_id = 20;

  void SetUp() override {
    ScriptedCalls::SetUp();
    // The mass-fetch table as the first contact leaves it for the driver.
    c.ca->sqlmfcount = sqlca_mfetch_entries;
    p01xbinit(c.ca);
    connect();
    clear_orders();
  }

  Reply described() {
    Reply r;
    r.text = i16(2) + padded("A", 18) + sfi(0, 0, dtype_integer, 10, 0, 7, 1).substr(2) +
             padded("B", 18) + sfi(0, 0, dtype_char, 5, 0, 6, 8).substr(2);
    return r;
  }
  // The parse reply of a FETCH: the columns, its parse id of `kind` and the
  // result-set id.
  Reply fetch_parsed(unsigned char kind, const std::string& resultset) {
    Reply r = described();
    r.part = parsid_of(kind, next_fetch_id++) + resultset;
    return r;
  }
  // A mass reply: the result-set id, the count part, the row count and the
  // rows first to first + count - 1.
  Reply rows_reply(int first, int count, const std::string& resultset = "") {
    Reply r;
    r.text = resultset.empty() ? declare_id : resultset;
    r.part = count_part(count) + i16(count);
    for (int i = first; i < first + count; ++i) r.part += row(i);
    return r;
  }

  // Parses the FETCH as the driver does: DESCRIBE, then the MFETCH parse;
  // binds A and B.
  void parse(Fetch& f, const std::string& text, const std::string& resultset = "") {
    f.text = text;
    if (f.d == nullptr) f.d = sqlda(2);
    answers.push_back(described());
    answers.push_back(fetch_parsed(parsid_kind_mass, resultset.empty() ? declare_id : resultset));
    sqclprs(c.ca, 1, static_cast<int16_t>(text.size()), text.c_str(), f.d, f.id);
    bind(f);
  }
  void bind(Fetch& f) {
    sqlvartype* v = sqlda_entries(f.d);
    v[0].hostvartype = htype_int4;
    v[0].hostvaraddr = &f.a;
    v[0].collength = 4;
    v[0].hostindaddr = &f.indicators[0];
    v[1].hostvartype = htype_charc;
    v[1].hostvaraddr = f.b;
    v[1].collength = sizeof f.b;
    v[1].hostvarsize = sizeof f.b;
    v[1].hostindaddr = &f.indicators[1];
  }
  // Executes the FETCH; the orders it sent.
  size_t fetch(Fetch& f) {
    const size_t before = script.orders.size();
    f.a = -1;
    sqclexe(c.ca, 1, static_cast<int16_t>(f.text.size()), f.text.c_str(), f.d, f.id);
    return script.orders.size() - before;
  }
  // The row the FETCH delivered, or -100 for ROW NOT FOUND, or the sqlcode.
  int delivered(const Fetch& f) {
    if (c.ca->sqlcode == 100) return -100;
    if (c.ca->sqlcode != 0) return c.ca->sqlcode;
    std::string b(f.b);
    b.erase(b.find_last_not_of(' ') + 1);  // ANSI mode pads with blanks
    EXPECT_EQ("r" + std::to_string(f.a), b) << "columns of one row";
    return f.a;
  }
  // Fetches and expects row `expected` (-100: ROW NOT FOUND) and `orders`
  // orders.
  void expect(Fetch& f, int expected, size_t orders) {
    const size_t sent = fetch(f);
    EXPECT_EQ(expected, delivered(f)) << f.text << ": " << message();
    EXPECT_EQ(orders, sent) << f.text;
  }
  const sqlca_mfetch_entry& entry_at(int n) { return c.ca->areas.mfetch->entries[n - 1]; }
};

TEST_F(MassFetch, AFirstFfetchIsOneMassOrderAndThreeRowsAreReadEveryWayFromItsReply) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, script.orders.size());
  EXPECT_EQ("DESCRIBE        \"C1                \"", order_text(script.orders[0]));
  EXPECT_EQ("MFETCH \"C1\" INTO :A    ,:A    ", order_text(script.orders[1]));
  EXPECT_EQ(1, next.d->sqlmfentry);
  EXPECT_EQ(fetch_plain, next.d->sqlfetchkind);
  EXPECT_EQ(kRowLength, next.d->sqloutlen);
  EXPECT_EQ(0, entry_at(1).free);
  EXPECT_EQ(declare_id, std::string(reinterpret_cast<const char*>(entry_at(1).resultset_id), 12));

  answers.push_back(rows_reply(1, 3));
  expect(next, 1, 1);
  const std::string& order = script.orders.back();
  EXPECT_EQ(message_execute, order_type(order));
  std::string asked = std::string(reinterpret_cast<char*>(next.id), 12);
  asked[parsid_kind] = static_cast<char>(parsid_kind_mass);
  EXPECT_EQ(asked, order_text(order));
  EXPECT_EQ(i16(250), order_part(order));  // 250 rows asked for
  EXPECT_EQ(1, c.ca->sqlerrd[2]);
  expect(next, 2, 0);
  expect(next, 3, 0);
  expect(next, -100, 0);  // the total is known: 3
  EXPECT_EQ("ROW NOT FOUND", message());
  expect(next, -100, 0);

  // Every other direction from the stored rows, each statement parsed once.
  Fetch prev, same, first, last, pos2, pos4;
  parse(prev, "FFETCH PREV \"C1\"");
  parse(same, "FFETCH SAME \"C1\"");
  parse(first, "FFETCH FIRST \"C1\"");
  parse(last, "FFETCH LAST \"C1\"");
  EXPECT_EQ(1, prev.d->sqlmfentry);  // the one result set's entry
  EXPECT_EQ(fetch_prev, prev.d->sqlfetchkind);
  const size_t parsed = script.orders.size();
  expect(prev, 3, 0);  // behind the end: the last row
  expect(prev, 2, 0);
  expect(same, 2, 0);
  expect(prev, 1, 0);
  expect(prev, -100, 0);
  expect(next, 1, 0);  // from before the beginning
  expect(last, 3, 0);
  expect(first, 1, 0);
  expect(next, 2, 0);
  parse(pos2, "FFETCH POS(2) \"C1\"");
  expect(pos2, 2, 0);
  parse(pos4, "FFETCH POS(4) \"C1\"");
  expect(pos4, -100, 0);
  EXPECT_EQ(parsed + 4, script.orders.size());  // the two parses of the POS
}

TEST_F(MassFetch, SixHundredRowsForwardsAreThreeOrdersOf250250And100) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  answers.push_back(rows_reply(1, 250));
  answers.push_back(rows_reply(251, 250));
  answers.push_back(rows_reply(501, 100));
  size_t orders = 0;
  for (int i = 1; i <= 600; ++i) {
    orders += fetch(next);
    ASSERT_EQ(i, delivered(next)) << message();
  }
  EXPECT_EQ(3u, orders);
  expect(next, -100, 0);  // the short reply told the end
  EXPECT_EQ(600, entry_at(1).total_rows);
  for (size_t i = script.orders.size() - 3; i < script.orders.size(); ++i) {
    EXPECT_EQ(i16(250), order_part(script.orders[i]));
  }
}

TEST_F(MassFetch, TheEndOfAResultSetOfFullRepliesCostsOneOrderAndIsNotAskedForAgain) {
  Fetch next, prev;
  parse(next, "FFETCH \"C1\"");
  parse(prev, "FFETCH PREV \"C1\"");
  answers.push_back(rows_reply(1, 250));
  answers.push_back(call_fixture::error_reply(100, "ROW NOT FOUND"));
  for (int i = 1; i <= 250; ++i) {
    fetch(next);
    ASSERT_EQ(i, delivered(next));
  }
  expect(next, -100, 1);
  expect(next, -100, 0);
  EXPECT_EQ(250, entry_at(1).total_rows);
  expect(prev, 250, 0);
  expect(prev, 249, 0);
}

TEST_F(MassFetch, PosInsideTheStoredRowsIsAnsweredFromThemAndPos300AsksForTheRowsFrom300) {
  Fetch next, pos10, pos300;
  parse(next, "FFETCH \"C1\"");
  answers.push_back(rows_reply(1, 250));
  expect(next, 1, 1);
  parse(pos10, "FFETCH POS(10) \"C1\"");
  expect(pos10, 10, 0);
  expect(next, 11, 0);
  parse(pos300, "FFETCH POS (300) \"C1\"");
  EXPECT_EQ(300, c.xa()->xa_fetch_position);
  answers.push_back(rows_reply(300, 250));
  expect(pos300, 300, 1);
  expect(next, 301, 0);
  expect(pos300, 300, 0);
}

TEST_F(MassFetch, ReadingBackwardsAsksForTheRowsBeforeTheStoredOnes) {
  Fetch pos, prev, next;
  parse(pos, "FFETCH POS(300) \"C1\"");
  answers.push_back(rows_reply(300, 250));
  expect(pos, 300, 1);
  parse(prev, "FFETCH PREV \"C1\"");
  answers.push_back(rows_reply(50, 250));
  expect(prev, 299, 1);
  expect(prev, 298, 0);
  // A reply read backwards that holds fewer rows tells the beginning, not
  // the end of the result set.
  for (int i = 297; i >= 50; --i) fetch(prev);
  answers.push_back(rows_reply(1, 49));
  expect(prev, 49, 1);
  EXPECT_GE(0, entry_at(1).total_rows);
  Fetch far;
  parse(far, "FFETCH POS(700) \"C1\"");
  answers.push_back(rows_reply(700, 10));
  expect(far, 700, 1);  // asked for: nothing says where the end is
  EXPECT_EQ(709, entry_at(1).total_rows);
  parse(next, "FFETCH \"C1\"");
  for (int i = 701; i <= 709; ++i) expect(next, i, 0);
  expect(next, -100, 0);
}

TEST_F(MassFetch, SameFirstIsAMassOrderAndSameWithoutARowIsError70) {
  Fetch same, next;
  parse(same, "FFETCH SAME \"C1\"");
  answers.push_back(rows_reply(1, 2));
  expect(same, 1, 1);
  expect(same, 1, 0);
  parse(next, "FFETCH \"C1\"");
  expect(next, 2, 0);
  expect(next, -100, 0);
  expect(same, -7026, 0);
  EXPECT_EQ("COMMAND NOT ALLOWED WITHOUT PREVIOUS FET", message());
  expect(next, -100, 0);  // still behind the end
  // Before the beginning the same: NEXT goes on from there.
  Fetch prev;
  parse(prev, "FFETCH PREV \"C1\"");
  expect(prev, 2, 0);
  expect(prev, 1, 0);
  expect(prev, -100, 0);
  expect(same, -7026, 0);
  expect(next, 1, 0);
}

TEST_F(MassFetch, AFetchKindOutsideOneToEightIsError27AndLeavesThePlaceAlone) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  answers.push_back(rows_reply(1, 5));
  expect(next, 1, 1);
  next.d->sqlfetchkind = 9;
  expect(next, -808, 0);
  next.d->sqlfetchkind = fetch_next;
  expect(next, 2, 0);
}

TEST_F(MassFetch, AMassReplyWithoutItsResultSetOrRowsIsRefusedAndChangesNothing) {
  struct Case {
    const char* name;
    Reply reply;
    int32_t code;
  } cases[] = {
      {"no text", reply("", count_part(1) + i16(1) + row(1)), -710},
      {"a zero result-set id", reply(std::string(12, '\0'), count_part(1) + i16(1) + row(1)), -710},
      {"another result set",
       reply(parsid_of(parsid_kind_query, 9), count_part(1) + i16(1) + row(1)), -703},
      {"rows past the reply", reply(declare_id, count_part(3) + i16(3) + row(1) + row(2)), -9806},
      {"no row count", reply(declare_id, count_part(1)), -9806},
  };
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    answers.push_back(k.reply);
    expect(next, k.code, 1);
    EXPECT_EQ(fetch_none, entry_at(1).last_fetch_kind);
    EXPECT_EQ(0, entry_at(1).last_stored_row);
  }
  answers.push_back(rows_reply(1, 2));
  expect(next, 1, 1);
  expect(next, 2, 0);
}

TEST_F(MassFetch, AReplyOfNoRowsIsRowNotFound) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  answers.push_back(rows_reply(1, 0));
  expect(next, -100, 1);
  EXPECT_EQ(0, c.ca->sqlerrd[2]);
}

TEST_F(MassFetch, The19thResultSetIsError54AndACloseOrADropFreesAnEntry) {
  std::vector<Fetch> fetches(19);
  std::vector<std::string> sets;
  for (int i = 0; i < 19; ++i) {
    sets.push_back(parsid_of(parsid_kind_query, static_cast<unsigned char>(100 + i)));
    parse(fetches[i], "FFETCH \"C" + std::to_string(i) + "\"", sets[i]);
    if (i < 18) {
      ASSERT_EQ(0, c.ca->sqlcode) << i << ": " << message();
      EXPECT_EQ(i + 1, fetches[i].d->sqlmfentry);
    }
  }
  EXPECT_EQ(-705, c.ca->sqlcode);
  EXPECT_EQ("TOO MANY FFETCH STATEMENTS", message());
  EXPECT_EQ(parsid_kind_mass, fetches[18].id[parsid_kind]);

  // CLOSE of the third result set: its reply names it.
  unsigned char close[12] = {};
  Reply closed;
  closed.part = parsid_of(40, 90);
  answers.push_back(closed);
  sqclprs(c.ca, 1, 0, "CLOSE \"C2\"!", nullptr, close);
  ASSERT_EQ(40, close[parsid_kind]);
  answers.push_back(reply(sets[2], ""));
  sqclexe(c.ca, 1, 0, "CLOSE \"C2\"!", nullptr, close);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(1, entry_at(3).free);
  parse(fetches[18], "FFETCH \"C18\"", sets[18]);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(3, fetches[18].d->sqlmfentry);

  // The drop of a query's parse id frees its entry.
  unsigned char query[12];
  std::memcpy(query, sets[5].data(), 12);
  sqcldrp(c.ca, 1, query);
  EXPECT_EQ(1, entry_at(6).free);
  // A DECLARE parsed again after that gets an entry.
  Fetch again;
  parse(again, "FFETCH \"C19\"", parsid_of(parsid_kind_query, 200));
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(6, again.d->sqlmfentry);
}

TEST_F(MassFetch, APlainFetchOfAResultSetThatAMassFetchServesIsError69) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  Fetch plain;
  plain.d = sqlda(2);
  answers.push_back(described());
  answers.push_back(fetch_parsed(42, declare_id));
  sqclprs(c.ca, 1, 0, " FETCH \"C1\"!", plain.d, plain.id);
  EXPECT_EQ(-750, c.ca->sqlcode);
  EXPECT_EQ("FFETCH AND FETCH MIX NOT ALLOWED", message());

  // The same when the plain FETCH's reply names the result set.
  unsigned char other[12] = {};
  std::memcpy(other, parsid_of(42, 50).data(), 12);
  answers.push_back(reply(declare_id, count_part(1) + row(1)));
  sqclexe(c.ca, 1, 0, " FETCH \"C1\"!", plain.d, other);
  EXPECT_EQ(-750, c.ca->sqlcode);
  // A plain FETCH of another result set is no mix.
  answers.push_back(described());
  answers.push_back(fetch_parsed(42, parsid_of(parsid_kind_query, 60)));
  sqclprs(c.ca, 1, 0, " FETCH \"C2\"!", plain.d, plain.id);
  EXPECT_EQ(0, c.ca->sqlcode) << message();
}

TEST_F(MassFetch, AQueryRunAgainStartsItsResultSetAnewWithItsCountAsTheTotal) {
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  answers.push_back(rows_reply(1, 250));
  expect(next, 1, 1);
  expect(next, 2, 0);
  const int16_t number = entry_at(1).resultset_number;
  // The OPEN again: the result set begins anew and has 250 rows.
  unsigned char declare[12];
  std::memcpy(declare, declare_id.data(), 12);
  answers.push_back(reply("", count_part(250)));
  sqclexe(c.ca, 1, 0, "DECLARE \"C1\" CURSOR FOR SELECT A, B FROM T!", nullptr, declare);
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(number + 1, entry_at(1).resultset_number);
  EXPECT_EQ(250, entry_at(1).total_rows);
  answers.push_back(rows_reply(1, 250));
  expect(next, 1, 1);
  for (int i = 2; i <= 250; ++i) expect(next, i, 0);
  expect(next, -100, 0);  // no order for the end: the total said it
}

TEST_F(MassFetch, LastWithoutAKnownTotalCountsTheStoredRowsFromTheEnd) {
  Fetch last, prev, next, first;
  parse(last, "FFETCH LAST \"C1\"");
  answers.push_back(rows_reply(351, 250));
  expect(last, 600, 1);
  EXPECT_EQ(4, entry_at(1).from_end);
  EXPECT_EQ(250, entry_at(1).last_stored_row);
  parse(next, "FFETCH \"C1\"");
  expect(next, -100, 0);  // nothing behind the last row
  parse(prev, "FFETCH PREV \"C1\"");
  expect(prev, 600, 0);
  expect(prev, 599, 0);
  // FIRST cannot tell from rows counted from the end whether it holds them.
  parse(first, "FFETCH FIRST \"C1\"");
  answers.push_back(rows_reply(1, 250));
  expect(first, 1, 1);
  expect(next, 2, 0);
}

TEST_F(MassFetch, InAnsiModeTheDescriptorCarriesTheEntryToo) {
  c.ca->velnomode = sqlmode_ansi;
  Fetch next;
  parse(next, "FFETCH \"C1\"");
  ASSERT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(1, next.d->sqlmfentry);
  answers.push_back(rows_reply(1, 2));
  expect(next, 1, 1);
  expect(next, 2, 0);
  expect(next, -100, 0);
}

}  // namespace
