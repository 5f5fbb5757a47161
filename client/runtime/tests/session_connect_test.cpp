// Connect, release and cancel against a kernel scripted in the test's
// process: the CONNECT order's text pieces and variable part, the effective
// connect values, the orders of a connect and what each refusal leaves
// behind, release, cancel, the drop of a parse id and SET LANGUAGE.
#include "client/runtime/session_connect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/rte/terminal.h"
#include "client/runtime/areas.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using scripted::Reply;
using scripted::padded;
using scripted::script;
using scripted::order_part;
using scripted::order_text;
using scripted::order_type;
using scripted::scrambled;

// The comma expression is there for its side effect: use_diag_file runs when this constant is
// initialised, and the value is simply true. SetUp names the constant so that it counts as used.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// N is deduced from the array, so the value fills exactly the field's width: a shorter one is
// padded with blanks, a longer one is cut, and no terminating zero is written.
template <size_t N>
void set_field(char (&field)[N], const std::string& value) {
  std::memcpy(field, padded(value, N).data(), N);
}


// The CONNECT reply of a kernel: 28 bytes of text whose bytes 26 and 27
// carry the session's message code.
Reply accepted(unsigned char flag = 0, unsigned char code = 0) {
  Reply r;
  // Padding to 26 characters puts the flag at offset 26 and the code at offset 27, which gives the
  // 28 bytes in total.
  r.text = padded("KERNEL", 26);
  r.text += static_cast<char>(flag);
  r.text += static_cast<char>(code);
  return r;
}

// Member order matters. The kernel is built first, so its protocol is in place before the
// communication area exists, and it is destroyed last, after the area has been freed. The
// environment variables are put back before either of them goes.
struct SessionConnect : ::testing::Test {
  scripted::Kernel kernel;
  Context c;
  lorva_test::ScopedEnv charset{"DBCHARSET", nullptr};
  lorva_test::ScopedEnv dbterm{"DBTERM", nullptr};
  lorva_test::ScopedEnv term{"TERM", nullptr};

  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    // The reset has to come before the values below, because it sets up the session entries
    // afresh. Tests that loop over cases repeat this reset and then set the server database and
    // user again.
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    set_field(entry(1)->user, "DEUSER");
    p03encrypt(padded("SECRET", 18).c_str(), entry(1)->cryptname);
    // Default script: CONNECT gets the 28-byte reply with message code 0, and other orders get
    // return code 0 with no text. compare looks at no more than the text holds, so an order
    // shorter than 7 characters just fails to match.
    script.answer = [](const std::string& order) {
      return order_text(order).compare(0, 7, "CONNECT") == 0 ? accepted() : Reply{};
    };
  }
  sqlca_session_entry* entry(int n) { return sqlca_session(c.ca, n); }
  // A connect as the call interface runs it: connect, then the reply
  // processing of the last reply.
  void connect() {
    // Clears the result of an earlier call, so the sqlcode a test reads afterwards belongs to this
    // connect.
    p03sqlcaareainit(c.ca);
    c.ca->sqlcaxa.xa_stmt_kind = 2;
    p03connect(c.ca, c.xa());
    p03returncodeget(c.ca, c.xa());
  }
  // The length comes from sqlerrml, so trailing blanks count: a message padded to 40 characters
  // must be compared with its padding.
  std::string message() { return std::string(c.ca->sqlerrmc, c.ca->sqlerrml); }
};

// The order text is made of fixed-width pieces. The user piece has 9 + 18 + 20 = 47 characters,
// and the SQLMODE piece has 20, left as blanks for modes 0 and 1. A value of -1 omits its piece.
// The isolation piece is also omitted for some levels depending on the mode: 10 is left out in
// modes 1 and 2 but written in modes 0 and 3.
TEST_F(SessionConnect, ConnectOrderPieces) {
  const std::string user = "CONNECT \"DEUSER            \" IDENTIFIED BY :A  ";
  const std::string blanks(20, ' ');
  struct Case {
    int16_t mode;
    int16_t isolation;
    int16_t timeout;
    int32_t cachelimit;
    const char* charset;
    std::string text;
  } cases[] = {
      {1, -1, -1, -1, nullptr, user + blanks},
      {1, 15, -1, -1, nullptr, user + blanks + " ISOLATION LEVEL 15 "},
      {1, 1, -1, -1, nullptr, user + blanks + " ISOLATION LEVEL  1 "},
      {1, 10, -1, -1, nullptr, user + blanks},
      {2, 1, -1, -1, nullptr, user + " SQLMODE DB2        "},
      {2, 10, -1, -1, nullptr, user + " SQLMODE DB2        "},
      {2, 20, -1, -1, nullptr, user + " SQLMODE DB2         ISOLATION LEVEL 20 "},
      {3, 3, -1, -1, nullptr, user + " SQLMODE ANSI       "},
      {3, 30, -1, -1, nullptr, user + " SQLMODE ANSI       "},
      {3, 10, -1, -1, nullptr, user + " SQLMODE ANSI        ISOLATION LEVEL 10 "},
      {5, 1, -1, -1, nullptr, user + " SQLMODE ZEPHY      "},
      {0, 10, -1, -1, nullptr, user + blanks + " ISOLATION LEVEL 10 "},
      {4, 0, 30, 500, "ISO8859-1",
       user + " SQLMODE ORACLE     " + " ISOLATION LEVEL  0 " + " TIMEOUT  " + " 30         " +
           " CACHELIMIT " + " 500        " + " TERMCHAR SET " + "ISO8859-1         "},
  };
  // The terminal id depends on where the test runs, so it is asked for here and compared instead
  // of being written into the table.
  char termid[18];
  sqltermid(termid);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    c.ca->velnomode = k.mode;
    entry(1)->isolation = k.isolation;
    entry(1)->timeout = k.timeout;
    entry(1)->cachelimit = k.cachelimit;
    charset.set(k.charset);
    // Only builds the order in the packet; nothing is sent, so text and part are read straight
    // from there.
    p03putconnect(c.ca);
    EXPECT_EQ(c.ca->sqlcode, 0);
    EXPECT_EQ(statement_test::text(c), k.text);
    EXPECT_EQ(c.reply().message_type, message_plain);
    // The variable part is one zero byte, the 24-byte cryptname, a blank and the 18-byte terminal
    // id: 1 + 24 + 1 + 18 = 44 bytes, the size other tests check.
    EXPECT_EQ(statement_test::part(c),
              std::string(1, '\0') + scrambled("SECRET") + " " + std::string(termid, 18));
  }
}

TEST_F(SessionConnect, BlankUserIsRefusedButTheOrderStillBuilt) {
  set_field(entry(1)->user, "");
  p03putconnect(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -715);
  EXPECT_EQ(message(), padded("MISSING USERNAME OR PASSWORD FOR CONNECT", 40));
  EXPECT_EQ(entry(1)->state, session_implicit);
  // Without a user the IDENTIFIED BY piece is missing: the closing quote is followed directly by
  // the 20 blanks of the SQLMODE piece.
  EXPECT_EQ(statement_test::text(c),
            "CONNECT \"" + std::string(18, ' ') + "\"" + std::string(20, ' '));
  EXPECT_EQ(statement_test::part(c).size(), 44u);

  // Sent as a connect, the order never goes out and no connection stays.
  connect();
  EXPECT_EQ(c.ca->sqlcode, -715);
  // The connection is opened before the order is built, so the refusal has to release it again:
  // one connect, one release, no request.
  EXPECT_EQ(script.connects, 1);
  EXPECT_EQ(script.releases, 1);
  EXPECT_EQ(script.requests, 0);
  EXPECT_EQ(entry(1)->reference, 0);
}

TEST_F(SessionConnect, EffectiveValuesOfAnOptionConnect) {
  sqlca_session_area* area = c.ca->areas.session;
  set_field(area->user, "OPTUSER");
  // A filler no encryption is expected to give, so the check can tell the area's cryptname from
  // the entry's.
  std::memset(area->cryptname, 'o', sizeof area->cryptname);
  set_field(area->serverdb, "OPTDB");
  set_field(area->servernode, "opthost");
  area->timeout = 60;
  area->cachelimit = 900;
  area->initial_isolation = 3;
  area->isolation = 15;
  set_field(entry(1)->servernode, "node1");
  entry(1)->timeout = 5;
  entry(1)->cachelimit = 100;
  set_field(entry(2)->user, "USER2");
  set_field(entry(2)->serverdb, "DB2");
  entry(2)->isolation = 1;
  entry(2)->timeout = 7;
  connect_values v;

  // Without option values the entry speaks, and the option isolation still
  // replaces session 1's.
  p03gconninfo(c.ca, &v);
  EXPECT_EQ(std::string(v.user, 18), padded("DEUSER", 18));
  EXPECT_EQ(std::string(v.serverdb, 18), padded("DB1", 18));
  EXPECT_EQ(std::string(v.servernode, 64), padded("node1", 64));
  EXPECT_EQ(v.timeout, 5);
  // The cache limit differs from the timeout here: the area's 900 wins over the entry's 100 even
  // without an option connect, while the timeout stays at the entry's 5.
  EXPECT_EQ(v.cachelimit, 900);
  // The isolation is written into the session entry itself, not only returned through the values,
  // so the call changes state.
  EXPECT_EQ(entry(1)->isolation, 15);

  // The option connect of session 1.
  c.ca->areas.options->no_option_connect = 0;
  p03gconninfo(c.ca, &v);
  EXPECT_EQ(std::string(v.user, 18), padded("OPTUSER", 18));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.cryptname), 24), std::string(24, 'o'));
  EXPECT_EQ(std::string(v.serverdb, 18), padded("OPTDB", 18));
  EXPECT_EQ(std::string(v.servernode, 64), padded("opthost", 64));
  EXPECT_EQ(v.timeout, 60);
  // Blank option fields leave the entry's.
  set_field(area->user, "");
  set_field(area->serverdb, "");
  // -1 marks a number as not set, so the entry's 5 and 100 come through again.
  area->timeout = -1;
  area->cachelimit = -1;
  p03gconninfo(c.ca, &v);
  EXPECT_EQ(std::string(v.user, 18), padded("DEUSER", 18));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(v.cryptname), 24), scrambled("SECRET"));
  EXPECT_EQ(std::string(v.serverdb, 18), padded("DB1", 18));
  EXPECT_EQ(v.timeout, 5);
  EXPECT_EQ(v.cachelimit, 100);

  // Other sessions take theirs only.
  c.ca->areas.packet->current_session = 2;
  p03gconninfo(c.ca, &v);
  EXPECT_EQ(std::string(v.user, 18), padded("USER2", 18));
  EXPECT_EQ(std::string(v.serverdb, 18), padded("DB2", 18));
  EXPECT_EQ(v.timeout, 7);
  EXPECT_EQ(entry(2)->isolation, 1);
}

TEST_F(SessionConnect, ConnectIsConnectAndSetFormat) {
  // Makes both orders go out as message_internal_plain, which the type checks below rely on.
  c.ca->sqlcaxa.xa_internal = 1;
  script.answer = [](const std::string& order) {
    return order_text(order).compare(0, 7, "CONNECT") == 0 ? accepted(0, 7) : Reply{};
  };
  // A reply left over from an earlier refusal is no result of this connect.
  c.reply().return_code = -4008;
  connect();
  EXPECT_EQ(c.ca->sqlcode, 0);
  ASSERT_EQ(script.orders.size(), 2u);
  EXPECT_EQ(order_text(script.orders[0]).substr(0, 47),
            "CONNECT \"DEUSER            \" IDENTIFIED BY :A  ");
  EXPECT_EQ(order_part(script.orders[0]).size(), 44u);
  EXPECT_EQ(order_type(script.orders[0]), message_internal_plain);
  EXPECT_EQ(order_text(script.orders[1]), "SET FORMAT  ANSI    ");
  EXPECT_EQ(order_type(script.orders[1]), message_internal_plain);
  // The message code the CONNECT reply gave goes with every later order.
  EXPECT_EQ(script.orders[0][0], 0);
  // The script stores orders without their transport header, so index 0 is the first byte of the
  // order header. CONNECT carries 0 there because no code is known yet; SET FORMAT already carries
  // the 7.
  EXPECT_EQ(script.orders[1][0], 7);
  EXPECT_EQ(entry(1)->message_code, 7);
  EXPECT_EQ(entry(1)->state, session_usable);
  EXPECT_NE(entry(1)->reference, 0);
  EXPECT_EQ(c.ca->areas.session->connect_kind, 2);
}

// The code is taken only when byte 26 is zero and the text is long enough: flag 0 with code 9
// gives 9, flag 1 with code 9 gives 0, and the five characters of SHORT end before byte 27, which
// also gives 0.
TEST_F(SessionConnect, MessageCodeOnlyFromAReplyThatCarriesIt) {
  struct Case {
    Reply reply;
    uint8_t code;
  } cases[] = {{accepted(0, 9), 9}, {accepted(1, 9), 0}, {Reply{}, 0}};
  cases[2].reply.text = "SHORT";
  for (const Case& k : cases) {
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    set_field(entry(1)->user, "DEUSER");
    Reply reply = k.reply;
    script.answer = [reply](const std::string& order) {
      return order_text(order).compare(0, 7, "CONNECT") == 0 ? reply : Reply{};
    };
    connect();
    EXPECT_EQ(c.ca->sqlcode, 0);
    EXPECT_EQ(entry(1)->message_code, k.code);
    // Releases the connection while the entry still refers to it, since the next round resets the
    // entry.
    p03sqlrelease(c.ca);
  }
}

TEST_F(SessionConnect, SetFormatTypeFollowsTheMode) {
  struct {
    int16_t mode;
    int16_t type;
  } cases[] = {{1, 0}, {2, 0}, {3, 23}, {4, 23}, {5, 23}};
  for (const auto& k : cases) {
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    set_field(entry(1)->user, "DEUSER");
    c.ca->velnomode = k.mode;
    connect();
    ASSERT_EQ(c.ca->sqlcode, 0);
    // A successful connect sends CONNECT and then SET FORMAT, so the last recorded order is the
    // one whose type is checked. Modes 1 and 2 use type 0, modes 3 to 5 use type 23.
    EXPECT_EQ(order_type(script.orders.back()), k.type) << k.mode;
    p03sqlrelease(c.ca);
  }
}

TEST_F(SessionConnect, RefusalsAndWhatTheyLeave) {
  struct Case {
    const char* name;
    uint8_t connect_result;        // of the runtime environment's connect
    int16_t connect_code;          // the kernel's answer to CONNECT
    int16_t format_code;           // to SET FORMAT
    uint8_t format_receive;        // the receive of SET FORMAT
    int32_t sqlcode;
    int16_t state;
    bool connected;                // a reference stays
    size_t orders;
    int releases;
  } cases[] = {
      {"connection failed", 1, 0, 0, 0, -709, session_down, false, 0, 0},
      {"task limit", 2, 0, 0, 0, -9807, session_task_limit, false, 0, 0},
      {"task limit, then accepted", 3, 0, 0, 0, 0, session_usable, true, 2, 0},
      {"not running", 5, 0, 0, 0, -813, session_down, false, 0, 0},
      {"not yet available", 6, 0, 0, 0, -708, session_down, false, 0, 0},
      {"login refused", 0, -4008, 0, 0, -4008, session_connect_again, false, 1, 1},
      {"accepted with -8002", 0, -8002, 0, 0, -8002, session_usable, true, 1, 0},
      {"set format refused", 0, 0, -3005, 0, -9808, session_usable, true, 2, 0},
      {"set format timed out", 0, 0, 0, 3, 700, session_timed_out, false, 2, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh script sets the counters and recorded orders back to zero, so the expected counts
    // apply to one case alone.
    script = scripted::Script{};
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    set_field(entry(1)->user, "DEUSER");
    // The runtime environment tries six times while the kernel reports
    // its task limit; 3 here stands for five refusals and an acceptance.
    if (k.connect_result == 2) {
      // All six results must be queued, because an empty queue yields 0, which means success: with
      // only five, the sixth attempt would be accepted.
      script.connect_results = {2, 2, 2, 2, 2, 2};
    } else if (k.connect_result == 3) {
      script.connect_results = {2, 2, 2, 2, 2, 0};
    } else {
      script.connect_results = {k.connect_result};
    }
    // The first receive belongs to CONNECT and succeeds; the second belongs to SET FORMAT.
    script.receive_results = {0, k.format_receive};
    script.answer = [&k](const std::string& order) {
      Reply r = accepted();
      r.code = order_text(order).compare(0, 7, "CONNECT") == 0 ? k.connect_code : k.format_code;
      return r;
    };
    connect();
    // The kernel's code is not always passed on: -4008 and -8002 for CONNECT arrive unchanged, but
    // -3005 for SET FORMAT becomes -9808 and the session stays usable. After -8002 the connection
    // is kept, though SET FORMAT is not sent, hence one order.
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(entry(1)->state, k.state);
    EXPECT_EQ(entry(1)->reference != 0, k.connected);
    EXPECT_EQ(script.orders.size(), k.orders);
    EXPECT_EQ(script.releases, k.releases);
    // Comes after the counters are compared, since this release would raise them.
    if (k.connected) p03sqlrelease(c.ca);
  }
}

TEST_F(SessionConnect, ReleaseIsOneOrderAndReportsAFailedCommit) {
  connect();
  ASSERT_EQ(c.ca->sqlcode, 0);
  script.orders.clear();
  p03sqlcaareainit(c.ca);
  p03release(c.ca);
  EXPECT_EQ(c.ca->sqlcode, 0);
  ASSERT_EQ(script.orders.size(), 1u);
  EXPECT_EQ(order_text(script.orders[0]), "COMMIT WORK RELEASE ");
  EXPECT_EQ(script.releases, 1);
  EXPECT_EQ(entry(1)->reference, 0);

  // Released again: no connection, runtime error 46, nothing sent.
  script.orders.clear();
  p03sqlcaareainit(c.ca);
  p03release(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -807);
  EXPECT_TRUE(script.orders.empty());

  // A commit that fails is reported; the connection goes all the same.
  connect();
  // Set only after the connect, which would otherwise be refused with the same code.
  script.answer = [](const std::string&) {
    Reply r;
    r.code = -51;
    r.text = "LOCK TIMEOUT";
    return r;
  };
  p03sqlcaareainit(c.ca);
  p03release(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -51);
  EXPECT_EQ(message(), "LOCK TIMEOUT");
  // The script is not renewed within this test, so the release count runs on: 1, 2, then 3.
  EXPECT_EQ(script.releases, 2);
  EXPECT_EQ(entry(1)->reference, 0);

  // After an error of the call no COMMIT goes out.
  script.answer = nullptr;
  connect();
  script.orders.clear();
  // Set after the connect and without p03sqlcaareainit, which would clear it. The release sees the
  // error, skips the COMMIT and still gives up the connection.
  c.ca->sqlcode = -9000;
  p03release(c.ca);
  EXPECT_TRUE(script.orders.empty());
  EXPECT_EQ(script.releases, 3);
}

TEST_F(SessionConnect, CancelOfARunningOrderAndOfNone) {
  connect();
  p03cmdinit(c.ca, message_plain);
  p03psqllinecmd(c.ca, "SELECT 1!", 1, 9, 9);
  // Sends the order without receiving its reply, so an order is still outstanding when the cancel
  // comes.
  p03request(c.ca);
  p03cancel(c.ca);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(script.cancels, 1);
  EXPECT_EQ(entry(1)->state, session_usable);

  // Nothing runs: the cancel fails, and the session it forgets goes.
  p03sqlrelease(c.ca);
  connect();
  // Earlier steps have already released sessions, so the check below is relative to this count.
  const int releases = script.releases;
  p03sqlcaareainit(c.ca);
  p03cancel(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -807);
  EXPECT_EQ(entry(1)->reference, 0);
  EXPECT_EQ(script.releases, releases + 1);

  // No connection at all.
  p03sqlcaareainit(c.ca);
  p03cancel(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -807);
}

// An id is sent unless it is all zero, its byte 10 is kind 1 or 2, or an earlier error such as
// -9000 stands. Codes -8 and 100 do not hold it back. Sent or not, the id comes back zeroed.
TEST_F(SessionConnect, DropParseIdSendsOnlyForKindsThatHaveOne) {
  connect();
  struct Case {
    unsigned char kind;
    bool zero;
    int32_t sqlcode_before;
    bool sent;
  } cases[] = {{0, false, 0, true},    {44, false, 0, true}, {1, false, 0, false},
               {2, false, 0, false},   {0, true, 0, false},  {0, false, -8, true},
               {0, false, -9000, false}, {0, false, 100, true}};
  for (const Case& k : cases) {
    script.orders.clear();
    unsigned char id[12];
    std::memset(id, k.zero ? 0 : 5, sizeof id);
    if (!k.zero) id[10] = k.kind;
    // Copied before the call, because p03dropparsid clears the id that the sent order has to be
    // compared with.
    std::string expected(reinterpret_cast<char*>(id), 12);
    c.ca->sqlcode = k.sqlcode_before;
    p03dropparsid(c.ca, c.xa(), id);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(id), 12), std::string(12, '\0'));
    // An assertion rather than an expectation, so that orders[0] is not read when nothing was
    // sent.
    ASSERT_EQ(script.orders.size(), k.sent ? 1u : 0u) << int(k.kind);
    if (k.sent) {
      EXPECT_EQ(order_text(script.orders[0]), "DROP PARSEID        ");
      EXPECT_EQ(order_part(script.orders[0]), expected);
    }
  }
}

TEST_F(SessionConnect, SetLanguageOnlyForOtherComponents) {
  connect();
  script.orders.clear();
  p03setlanguage(c.ca, c.xa());
  EXPECT_TRUE(script.orders.empty());
  // The reset left component starting with R, for which nothing was sent above; another first
  // letter is enough to make the order go out.
  c.ca->areas.packet->component[0] = 'X';
  p03setlanguage(c.ca, c.xa());
  ASSERT_EQ(script.orders.size(), 1u);
  EXPECT_EQ(order_text(script.orders[0]), "SET LANGUAGE        ");
  EXPECT_EQ(order_part(script.orders[0]), " ENG");
}

}  // namespace
