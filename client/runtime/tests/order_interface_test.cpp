// The order interface against a kernel scripted in the test's process: the
// building blocks of a request, what a request sends, the check of a
// reply's lengths, every result of the runtime environment as session
// state, exit code and runtime error, the release of a failed session with
// its reference, the reply codes with a meaning of their own, the results
// of a precompiled statement and its parameter descriptions.
#include "client/runtime/order_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/rte/process.h"
#include "client/runtime/areas.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "client/support/warnings.h"
#include "testing/rte_support.h"

namespace {

using runtime_test::Context;
using scripted::Reply;
using scripted::script;
using statement_test::Module;

// Runs while the program's static objects are set up, before the first test. The comma expression
// drops the call's own result and yields true; SetUp mentions the constant to keep it in use.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The scripted kernel is declared before the context and is therefore constructed first and
// destroyed last, so it is in place for the context's whole life.
struct OrderInterface : ::testing::Test {
  scripted::Kernel kernel;
  Context c;

  // Sessions 1 and 2 both get a database, so a test can open either by setting current_session.
  // The exit code is set back as well, because it lives outside the context and would carry over
  // from an earlier test.
  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    scripted::set_serverdb(entry(2), "DB1");
    sqlresult(0);
  }
  sqlca_session_entry* entry(int n) { return sqlca_session(c.ca, n); }
  // Opens the kernel connection of the current session.
  void open() {
    // Works on whichever session current_session selects, so a test changes that number first. An
    // ASSERT here leaves only this helper; the calling test records the failure and runs on.
    p03sqlcaareainit(c.ca);
    p03_sqlconnect(c.ca);
    ASSERT_EQ(c.ca->sqlcode, 0);
    ASSERT_NE(sqlca_current_session(c.ca)->reference, 0);
  }
  // A fresh order with `text`.
  void order(const std::string& text, int16_t type = message_plain) {
    // p03cmdinit has to come first: it clears the lengths and the last sqlcode, and the text is
    // then appended from position 1. Anything a test wants in the variable part or in sqlcode must
    // be set after this call.
    p03cmdinit(c.ca, type);
    p03psqllinecmd(c.ca, text.data(), 1, static_cast<int32_t>(text.size()),
                   static_cast<int32_t>(text.size()));
  }
  // Request, receive when usable, and the reply processing.
  void exchange() {
    // The session's state decides whether a reply is fetched, since a failed request leaves
    // nothing to receive. The reply processing runs in both cases.
    p03request(c.ca);
    if (sqlca_current_session(c.ca)->state == session_usable) p03receive(c.ca);
    p03returncodeget(c.ca, c.xa());
  }
  // Takes exactly sqlerrml characters, so blanks that fill up a message are part of the result and
  // have to appear in the expected text.
  std::string message() { return std::string(c.ca->sqlerrmc, c.ca->sqlerrml); }
};

// ---- Building a request -----------------------------------------------------------------

TEST_F(OrderInterface, PacketInitTakesTheSessionsCodesAndClearsTheLengths) {
  // Session 0 stands for no choice yet; p03packetinit turns it into session 1 and takes the codes
  // from that entry.
  c.ca->areas.packet->current_session = 0;
  entry(1)->message_code = 5;
  entry(1)->swap_kind = 2;
  order_packet& p = c.reply();
  // All four start at 99, so the zeros expected below can only come from the call.
  p.text_length = p.part_length = p.return_code = p.error_position = 99;
  p03packetinit(c.ca, message_parse);
  EXPECT_EQ(c.ca->areas.packet->current_session, 1);
  EXPECT_EQ(p.message_code, 5);
  EXPECT_EQ(p.swap_kind, 2);
  EXPECT_EQ(p.message_type, message_parse);
  EXPECT_EQ(std::string(p.sender_id, 8), "10010ODB");
  EXPECT_EQ(p.text_length, 0);
  EXPECT_EQ(p.part_length, 0);
  EXPECT_EQ(p.return_code, 0);
  EXPECT_EQ(p.error_position, 0);
  // cmdinit resets the results of the last call too; messcodeget the codes.
  c.ca->sqlcode = -1;
  p03cmdinit(c.ca, message_plain);
  EXPECT_EQ(c.ca->sqlcode, 0);
  p03messcodeget(c.ca);
  // The session's message code changes from 5 to 0 while its swap kind remains 2.
  EXPECT_EQ(entry(1)->message_code, 0);
  EXPECT_EQ(entry(1)->swap_kind, 2);
}

TEST_F(OrderInterface, TextBuildersAndTheirLimit) {
  p03cmdinit(c.ca, message_plain);
  sqlca_packet_area* area = c.ca->areas.packet;
  // The length argument decides, not the end of the literal: six characters give COMMIT, and the
  // sign appended next makes it seven.
  p03p1cmd(area, "COMMIT WORK RELEASE ", 6);
  p03pccmd(area, '!');
  EXPECT_EQ(statement_test::text(c), "COMMIT!");
  // COMMIT! already takes 7 of the 8240 bytes, and one more is left free, so that the next call
  // fills the text to its very last byte.
  const std::string filler(8240 - 7 - 1, 'x');
  p03psqllinecmd(c.ca, filler.data(), 1, static_cast<int32_t>(filler.size()),
                 static_cast<int32_t>(filler.size()));
  p03psqllinecmd(c.ca, "ab", 2, 1, 2);  // 8240 exactly: "b"
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(c.reply().text_length, 8240);
  EXPECT_EQ(c.reply().text[8239], 'b');
  // One byte too many is refused as a whole with -706. The length stays at 8240 and the text built
  // so far is kept.
  p03psqllinecmd(c.ca, "c", 1, 1, 1);  // 8241
  EXPECT_EQ(c.ca->sqlcode, -706);
  EXPECT_EQ(message(), std::string("SQL STATEMENT TOO LONG").append(18, ' '));
  EXPECT_EQ(c.reply().text_length, 8240);
}

TEST_F(OrderInterface, ParseIdsIntoTheTextAndOutOfTheVariablePart) {
  const unsigned char id[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 44, 12};
  p03cmdinit(c.ca, message_execute);
  // The id is appended as twelve raw bytes, and the text length grows by twelve.
  p03pparsid(c.ca->areas.packet, id);
  EXPECT_EQ(statement_test::text(c), std::string(reinterpret_cast<const char*>(id), 12));
  unsigned char got[12];
  std::memset(got, 0xAA, sizeof got);
  // The two characters of text in front move the variable part, so the id is found only if the
  // text length is taken into account. The bytes after the twelfth are left alone.
  statement_test::set_text(c, "tx", std::string(reinterpret_cast<const char*>(id), 12) + "NAME");
  p03gparsid(c.ca->areas.packet, got);
  EXPECT_EQ(std::memcmp(got, id, 12), 0);
  // With eleven bytes the part is too short for an id. The result is then twelve zero bytes, not a
  // partial id and not the id left in got by the call before.
  statement_test::set_text(c, "tx", std::string(reinterpret_cast<const char*>(id), 11));
  p03gparsid(c.ca->areas.packet, got);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 12), std::string(12, '\0'));
}

// With the flag set, plain changes from 0 to 23 and parse from 1 to 27; execute and get value go
// out under their own numbers. Without the flag plain and parse stay as they are.
TEST_F(OrderInterface, InternalFlagTurnsPlainAndParseIntoTheirInternalTypes) {
  struct {
    int16_t type;
    int32_t flag;
    int16_t sent;
  } cases[] = {{message_plain, 1, 23}, {message_parse, 1, 27}, {message_execute, 1, 2},
               {message_plain, 0, 0},  {message_parse, 0, 1},  {message_get_value, 1, 29}};
  for (const auto& k : cases) {
    c.ca->sqlcaxa.xa_internal = k.flag;
    order("x", k.type);
    p03changemesstyp(c.ca);
    EXPECT_EQ(c.reply().message_type, k.sent) << k.type << " flag " << k.flag;
  }
}

// ---- The request ------------------------------------------------------------------------

TEST_F(OrderInterface, RequestTurnsTheEndSignIntoBlanksAndSendsTheWholeOrder) {
  open();
  c.ca->sqlcaxa.xa_internal = 1;
  // Fifteen characters up to and including the end sign, then two zero bytes. The sign and both
  // zero bytes are expected as blanks, so the 17 bytes keep their length and end in four blanks.
  order(std::string("DROP TABLE T1 !\0\0", 17));
  c.ca->areas.packet->packet.part_length = 0;
  exchange();
  ASSERT_EQ(c.ca->sqlcode, 0);
  ASSERT_EQ(script.orders.size(), 1u);
  const std::string& sent = script.orders[0];
  ASSERT_EQ(sent.size(), 20u + 17u);  // order header and the text, length kept
  EXPECT_EQ(sent.substr(20), "DROP TABLE T1    ");
  int16_t type = 0;
  // The message type lies two bytes into the order header. It is copied out because the string's
  // bytes need not be aligned for an int16_t.
  std::memcpy(&type, sent.data() + 2, 2);
  EXPECT_EQ(type, message_internal_plain);
  // The type as changed is also kept beside the packet, where the reply processing can tell what
  // kind of order it answers.
  EXPECT_EQ(c.ca->areas.packet->sent_type, message_internal_plain);

  // "!" alone goes as a blank; an execute's text is sent as it stands.
  order("!");
  exchange();
  EXPECT_EQ(script.orders.back().substr(20), " ");
  order("ab!", message_execute);
  // The variable part begins directly behind the text, here at byte 3, and both go out as one run.
  // Its length is set after order(), which would have cleared it.
  std::memcpy(c.reply().text + 3, "VALUES", 6);
  c.reply().part_length = 6;
  exchange();
  EXPECT_EQ(script.orders.back().substr(20), "ab!VALUES");
}

// Three reasons not to send, each with its own trace: a session without a connection goes down
// with -807, a number outside the range gives -806, and an error already present stops the order.
TEST_F(OrderInterface, RequestWithoutConnectionOrSessionSendsNothing) {
  order("COMMIT WORK");
  p03request(c.ca);  // session 1 has no kernel connection
  EXPECT_EQ(c.ca->sqlcode, -807);
  EXPECT_EQ(entry(1)->state, session_down);
  EXPECT_EQ(script.requests, 0);

  // Session 9, where a choice by database name that found no session
  // leaves the number: no entry behind the eighth is addressed, and the
  // number is refused as one outside 1 to 8.
  order("COMMIT WORK");
  c.ca->areas.packet->current_session = 9;
  p03request(c.ca);
  EXPECT_EQ(c.ca->sqlcode, -806);
  EXPECT_EQ(script.requests, 0);

  // A runtime error already set: nothing goes out either.
  c.ca->areas.packet->current_session = 1;
  open();
  order("COMMIT WORK");
  // Set after order(), which resets sqlcode. The connection is open by now, so the error alone
  // holds the request back.
  c.ca->sqlcode = -706;
  p03request(c.ca);
  EXPECT_EQ(script.requests, 0);
}

// ---- The mapping of the runtime environment's results -------------------------------

TEST_F(OrderInterface, ResultsBecomeSessionStatesExitCodesAndRuntimeErrors) {
  // One call of p03lzuerror for each row. The same result means different things by phase: 1 gives
  // -709 while connecting and -807 later, and only some phases give the connection back.
  struct Case {
    uint8_t result;
    int32_t phase;
    int16_t state;      // -1: as before (8)
    uint8_t exit_code;
    int32_t sqlcode;
    bool released;      // the kernel connection goes and the reference with it
  } cases[] = {
      {0, phase_connect, -1, 0, 0, false},
      {0, phase_request, 0, 0, 0, false},
      {0, phase_release, 0, 0, 0, false},
      {0, phase_cancel, 0, 0, 0, false},
      {1, phase_connect, 1, 2, -709, false},
      {1, phase_request, 1, 2, -807, true},
      {1, phase_receive, 1, 2, -807, true},
      {1, phase_release, 1, 2, -807, false},
      {1, phase_cancel, 1, 2, -807, true},
      {2, phase_connect, 2, 3, -9807, false},
      {2, phase_request, 2, 3, -9807, true},
      {2, phase_cancel, 2, 3, -9807, false},
      {3, phase_receive, 7, 0, 700, true},
      {4, phase_receive, 7, 0, 800, true},
      {5, phase_request, 1, 2, -813, true},
      {6, phase_connect, 1, 2, -708, false},
      {9, phase_receive, 1, 2, -813, true},
      {1, phase_profile, 1, 2, -807, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "result " << int(k.result) << " phase " << k.phase);
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    open();
    // Releases are counted over the whole test, so each row compares the difference made by its
    // own call.
    const int releases = script.releases;
    // A state that no result in the table produces, so a row marked -1 can show that the state was
    // left alone.
    entry(1)->state = session_implicit;
    sqlresult(0);
    p03sqlcaareainit(c.ca);
    p03lzuerror(c.ca, k.result, k.phase);
    EXPECT_EQ(entry(1)->state, k.state == -1 ? session_implicit : k.state);
    EXPECT_EQ(sql01_return_value, k.exit_code);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    // The reference can go without a release being sent: result 1 during phase_release gives -807
    // and clears it, while the count of releases stays. -709, -708 and a cancel with -9807 leave
    // it in place.
    EXPECT_EQ(entry(1)->reference == 0, k.released || k.sqlcode == -807 || k.sqlcode == 700 ||
                                            k.sqlcode == 800 || k.sqlcode == -813);
    EXPECT_EQ(script.releases - releases, k.released ? 1 : 0);
    p03sqlrelease(c.ca);  // whatever is left open
  }
}

// EXPECT_DEATH runs the call in a child process and matches its error output. phase_profile is
// valid with result 1 in the table above and impossible only with result 0; 8 is no phase at all.
TEST_F(OrderInterface, ImpossiblePhasesEndTheProcess) {
  EXPECT_DEATH(p03lzuerror(c.ca, 0, phase_profile), "p03lzuerror: impossible case value 6");
  EXPECT_DEATH(p03lzuerror(c.ca, 1, 8), "p03lzuerror: impossible case value 8");
}

// ---- Replies ----------------------------------------------------------------------------

TEST_F(OrderInterface, ReplyFieldsAreReadOnlyWithinTheBytesReceived) {
  // A sound reply needs 40 bytes of headers plus both lengths: 10 + 5 + 40 = 55 received bytes are
  // enough, and further bytes do no harm. Text and part together must also stay within 8240, so
  // 8000 + 300 is refused.
  struct Case {
    const char* name;
    int16_t text_length;
    int16_t part_length;
    int32_t received;
    bool sound;
  } cases[] = {
      {"text and part", 10, 5, 55, true},
      {"bytes behind the reply", 10, 5, 60, true},
      {"largest", 8240, 0, 8280, true},
      {"header only", 0, 0, 40, true},
      {"order header cut", 0, 0, 39, false},
      {"transport header only", 0, 0, 20, false},
      {"negative text length", -1, 0, 40, false},
      {"negative part length", 0, -5, 40, false},
      {"text passes the bytes", 11, 0, 50, false},
      {"part passes the bytes", 10, 1, 50, false},
      {"both pass 8240", 8000, 300, 8280, false},
      {"more than a packet", 8240, 1, 8281, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Half of the rows leave the session down and without a reference, so each row starts from
    // fresh sessions and its own connection.
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    open();
    script.answer = [&k](const std::string&) {
      Reply r;
      // A code that comes from nowhere else in this test. If it reaches sqlcode, the reply's
      // fields were read; an unsound reply must end in -807 instead.
      r.code = -4711;
      r.text = "ERROR TEXT";
      r.text_length = k.text_length;
      r.part_length = k.part_length;
      r.received = k.received;
      return r;
    };
    const int releases = script.releases;
    order("SELECT 1!");
    exchange();
    if (k.sound) {
      EXPECT_EQ(c.ca->sqlcode, -4711);
      EXPECT_EQ(entry(1)->state, session_usable);
      EXPECT_NE(entry(1)->reference, 0);
      p03sqlrelease(c.ca);
    } else {
      EXPECT_EQ(c.ca->sqlcode, -807);
      EXPECT_EQ(message(), std::string("CONNECTION DOWN,  SESSION RELEASED").append(6, ' '));
      EXPECT_EQ(entry(1)->state, session_down);
      EXPECT_EQ(entry(1)->reference, 0);
      EXPECT_EQ(script.releases - releases, 1);
    }
  }
}

// Code 700 ends the session: the reference goes and the runtime's own message replaces the
// kernel's. The other codes keep the connection and the kernel's text, but -8000 and -8001 change
// the state and -4008 sets exit code 4.
TEST_F(OrderInterface, ReplyCodesWithAMeaningOfTheirOwn) {
  struct Case {
    int16_t code;
    int32_t sqlcode;
    int16_t state;
    uint8_t exit_code;
    bool released;
  } cases[] = {
      {700, 700, session_timed_out, 0, true},
      {-8000, -8000, session_connect_again, 0, false},
      {-8001, -8001, session_kernel_8001, 0, false},
      {-4008, -4008, session_usable, 4, false},
      {100, 100, session_usable, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.code);
    scripted::reset_sessions(c.ca);
    scripted::set_serverdb(entry(1), "DB1");
    open();
    // Opening comes first and the exit code is cleared after it, so the value checked below
    // belongs to the reply alone.
    sqlresult(0);
    script.answer = [&k](const std::string&) {
      Reply r;
      r.code = k.code;
      r.text = "KERNEL TEXT";
      return r;
    };
    order("SELECT 1!");
    exchange();
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    EXPECT_EQ(entry(1)->state, k.state);
    EXPECT_EQ(sql01_return_value, k.exit_code);
    EXPECT_EQ(entry(1)->reference == 0, k.released);
    if (k.code == 700) {
      EXPECT_EQ(message(), "COMMAND INACTIVITY TIMEOUT (WORK ROLLED BACK)     ");
    } else {
      EXPECT_EQ(message(), "KERNEL TEXT");
    }
    p03sqlrelease(c.ca);
  }
}

// The runtime environment hands out reference numbers again once they are free. A failed session
// must forget its number, or a later release would close the connection of whoever holds it now.
TEST_F(OrderInterface, AFailedSessionCannotCloseTheNumberHandedOutAgain) {
  open();
  const int32_t first = entry(1)->reference;
  // The request itself succeeds and the first receive fails with result 1, so the session is lost
  // while an order is under way.
  script.receive_results = {1};
  order("SELECT 1!");
  exchange();
  EXPECT_EQ(c.ca->sqlcode, -807);
  EXPECT_EQ(entry(1)->reference, 0);
  // Session 2 now gets the same number from the runtime environment.
  c.ca->areas.packet->current_session = 2;
  open();
  EXPECT_EQ(entry(2)->reference, first);
  const int releases = script.releases;
  // Releasing session 1 again (as a disconnect does) leaves session 2 alone.
  c.ca->areas.packet->current_session = 1;
  p03sqlcaareainit(c.ca);
  p03release(c.ca);
  // Without a reference the release reports -807 and sends nothing, so the count stays the same.
  EXPECT_EQ(c.ca->sqlcode, -807);
  EXPECT_EQ(script.releases, releases);
  c.ca->areas.packet->current_session = 2;
  // An order on session 2 shows that its connection, which bears the reused number, still works.
  order("SELECT 2!");
  exchange();
  EXPECT_EQ(c.ca->sqlcode, 0);
}

// The code is placed directly in the reply, so no order is sent. -4004 has an error of its own,
// -4005 is carried inside the text of -720, and 0 leaves neither code nor message.
TEST_F(OrderInterface, ProfilingOrderOutcomes) {
  open();
  struct Case {
    int16_t code;
    int32_t sqlcode;
    const char* message;
  } cases[] = {
      {-4004, -719, "UNKNOWN LOCALSYSUSER.SYSPROFILE TABLE"},
      {-4005, -720, "SQLCODE   -4005 COMES FROM SYSPROFILE COMMAND"},
      {0, 0, ""},
  };
  for (const Case& k : cases) {
    p03sqlcaareainit(c.ca);
    c.reply().return_code = k.code;
    p03sysproferror(c.ca, 0);
    EXPECT_EQ(c.ca->sqlcode, k.sqlcode);
    // Messages are filled up with blanks, which are removed here so that the table can hold the
    // bare texts.
    std::string m = message();
    while (!m.empty() && m.back() == ' ') m.pop_back();
    EXPECT_EQ(m, k.message);
  }
  p03sqlcaareainit(c.ca);
  // The second argument is a result of the runtime environment. 5 gives -813 and drops the
  // session's reference, as it does for a request.
  p03sysproferror(c.ca, 5);
  EXPECT_EQ(c.ca->sqlcode, -813);
  EXPECT_EQ(entry(1)->reference, 0);
}

// ---- Precompiled statements ------------------------------------------------------------

TEST_F(OrderInterface, PrecompiledStatementResults) {
  Module m(language_c);
  m.statement().kind = 8;  // an OPEN
  m.statement().parsid[10] = 44;
  sqlxatype* xa = m.xa();
  c.ca->sqlcaxa.xa_language = language_c;

  // An OPEN of a query that finds no row succeeds; in ORACLE mode it stays 100.
  p03sqlcaareainit(c.ca);
  c.reply().return_code = 100;
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  // The mode belongs to the context and is set back below, because the later steps of this test
  // use the same context.
  c.ca->velnomode = sqlmode_oracle;
  p03sqlcaareainit(c.ca);
  c.reply().return_code = 100;
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 100);
  c.ca->velnomode = sqlmode_corvan;

  // Another kind: no rows; the accumulated warnings are kept and added.
  m.statement().parsid[10] = 0;
  p03sqlcaareainit(c.ca);
  // Set to 5 after the initialisation, so that the 0 expected below must come from processing the
  // reply.
  c.ca->sqlerrd[2] = 5;
  c.reply().return_code = 100;
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(c.ca->sqlerrd[2], 0);
  m.statement().kind = 1;
  // The statement already holds warnings 0 and 3. With return code 0 the reply's error_position
  // carries warning bits and adds warning 1, so sqlwarn shows W at 0, 1 and 3, and the statement
  // keeps all three.
  m.statement().warnings = static_cast<int16_t>(warning_flag(0) | warning_flag(3));
  p03sqlcaareainit(c.ca);
  c.reply().return_code = 0;
  c.reply().error_position = static_cast<int16_t>(0x8000 | 0x4000);  // warning 1
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(std::string(c.ca->sqlwarn, 4), "WW W");
  EXPECT_EQ(m.statement().warnings, warning_flag(0) | warning_flag(1) | warning_flag(3));

  // A failed array command: the rows before the failing one.
  m.statement().warnings = 0;
  m.statement().parameter_count = 1;
  m.statement().first_parameter = m.parameter(0);
  xa = m.xa();
  p03sqlcaareainit(c.ca);
  // For a failed execute error_position is a row number: the fifth row failed, so four were
  // processed. The same reply to a parse below leaves the count at 0, which makes sent_type the
  // deciding field.
  c.ca->areas.packet->sent_type = message_execute;
  c.reply().return_code = -250;
  c.reply().error_position = 5;
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -250);
  EXPECT_EQ(c.ca->sqlerrd[2], 4);
  c.ca->areas.packet->sent_type = message_parse;
  p03sqlcaareainit(c.ca);
  p03returncodeget(c.ca, xa);
  EXPECT_EQ(c.ca->sqlerrd[2], 0);
}

TEST_F(OrderInterface, ModuleNameAndParameterDescriptions) {
  Module m(language_c);
  // Exactly 18 characters filled with blanks, without a closing zero byte.
  std::memcpy(m.area.xa.xa_modul_name, "MODULE1           ", 18);
  // Each description is four bytes, beginning with the type. A short length stands in the second
  // byte: 30 gives 2, 30, 0, 0. A longer one leaves it 0 and uses the last two, low byte first:
  // 300 = 1 * 256 + 44 gives 44, 1. A length of 40000 gives zeros, and so does host type 99 behind
  // its type 24.
  struct Case {
    int16_t host_type;
    int32_t length;
    int16_t fraction;
    std::string description;
  } cases[] = {
      {0, 2, 0, {15, 5, 0, 0}},      {17, 4, 0, {16, 10, 0, 0}},   {2, 4, 0, {1, 6, 0, 0}},
      {3, 8, 0, {1, 15, 0, 0}},      {4, 9, 2, {0, 9, 2, 0}},      {6, 30, 0, {2, 30, 0, 0}},
      {7, 300, 0, {2, 0, 44, 1}},    {15, 40000, 0, {2, 0, 0, 0}}, {8, 12, 0, {3, 12, 0, 0}},
      {33, 8, 0, {16, 18, 0, 0}},    {99, 1, 0, {24, 0, 0, 0}},
  };
  std::string expected = "MODULE1           ";
  for (const Case& k : cases) {
    // The fraction is written to the entry just added, so it has to be set before the next type is
    // appended.
    int16_t type = m.type(k.host_type, k.length);
    m.types.back().word2 = k.fraction;
    m.parameter(2, m.hostvar(0, type));
    expected += k.description;
  }
  // A count prefix and an array: three elements of one array of CHAR(5).
  m.parameter(1, 0, 3);
  int16_t array = m.hostvar(2, 3);
  m.parameter(2, array);
  // The array yields a description for each of its three elements, and the count prefix adds none
  // of its own.
  expected += std::string({24, 0, 0, 0}) + std::string({24, 0, 0, 0}) +
              std::string({24, 0, 0, 0});
  m.statement().first_parameter = 1;
  // Counts every entry added above, including the prefix, so it is set only when the list is
  // complete.
  m.statement().parameter_count = static_cast<int16_t>(m.parameters.size());
  sqlxatype* xa = m.xa();
  statement_test::set_text(c, "SELECT");
  p03modulnameput(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, 0);
  // The part is the name followed by the fourteen descriptions in parameter order: 18 + 14 * 4 =
  // 74 bytes.
  EXPECT_EQ(statement_test::part(c), expected);

  // A text that leaves no room for the module name.
  statement_test::set_text(c, std::string(8230, 'x'));
  p03modulnameput(c.ca, xa);
  EXPECT_EQ(c.ca->sqlcode, -706);
  // 8230 bytes of text and 18 of name would make 8248, above 8240. Nothing of the name is left in
  // the part after the refusal.
  EXPECT_EQ(statement_test::part(c), "");
}

}  // namespace
