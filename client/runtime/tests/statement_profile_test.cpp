// Statement profiling against a kernel scripted in the test's process: the
// texts of the profile orders byte for byte, the sequence of UPDATE,
// INSERT and CREATE by the kernel's answers, the deletion after a
// connect, the client milliseconds as seconds, quotes in names and in the
// statement's beginning, and the outcomes turned into runtime errors.
#include "client/runtime/statement_profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/tests/call_fixture.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using scripted::order_text;
using scripted::order_type;
using scripted::padded;
using scripted::Reply;
using scripted::script;

std::string hex(const std::string& bytes) { return lorva_test::hex_text(bytes); }

// Cuts the text by text_length and not at a zero byte, so an order's trailing blanks take part in
// the comparisons.
std::string text_of(const order_packet& p) {
  return std::string(reinterpret_cast<const char*>(p.text), static_cast<size_t>(p.text_length));
}

// The 44 is decimal and shows up as 2C in the key text. The zero bytes inside make sure that the
// id is taken as 12 raw bytes and not as a C string.
const unsigned char kParsid[12] = {0x01, 0x02, 0xAB, 0, 0, 0, 0, 0, 0, 0, 44, 0xFF};
// The six key columns as the key part writes them. Names keep their 18 characters, the language
// its 12, and the line number 0 stands in a 12-character field behind a blank: 32 + 32 + 31 + 26 +
// 22 + 37 = 180 characters.
const std::string kKey =
    "USERNAME = 'DEUSER            ',PROGNAME = 'CALLTRAC          ',"
    "MODNAME = '                  ',LANGUAGE = 'CALL-INTERF.',"
    "LINENO =  0          ,PARSEID = X'0102AB000000000000002CFF'";

// Calls the order builders directly on a packet, with no kernel involved. The names are padded to
// 18 characters because the builders get them without a length.
struct Texts : ::testing::Test {
  Context c;
  order_packet& packet() { return c.reply(); }
  const std::string user = padded("DEUSER", 18);
  const std::string program = padded("CALLTRAC", 18);
  const std::string module = padded("", 18);
};

TEST_F(Texts, DeleteNamesTheProgramsRowsIn147Characters) {
  p16del(&packet(), user.c_str(), program.c_str(), 9);
  const std::string expected =
      "DELETE FROM        LOCALSYSDBA .SYSPROFILE WHERE USERNAME = 'DEUSER            ' AND "
      "PROGNAME = 'CALLTRAC          ' AND LANGUAGE = 'CALL-INTERF.' ";
  EXPECT_EQ(expected, text_of(packet()));
  EXPECT_EQ(147u, expected.size());
  EXPECT_EQ(0, packet().part_length);
}

TEST_F(Texts, TheKeyPartIs180CharactersAndTheUpdate277) {
  // p16key yields a piece of an order, so the length is set to zero here to see that piece alone.
  // p16upd below needs no such step: it replaces the 180 characters already there.
  packet().text_length = 0;
  p16key(&packet(), user.c_str(), program.c_str(), module.c_str(), 9, 0, kParsid);
  EXPECT_EQ(kKey, text_of(packet()));
  EXPECT_EQ(180u, kKey.size());

  p16upd(&packet(), user.c_str(), program.c_str(), module.c_str(), 9, 0, kParsid, 1234);
  // 60 characters up to the comma behind the run count, 20 before the number field, 12 for the
  // field, 4 for KEY and its blank, 180 for the key and one closing blank make 277.
  const std::string expected = "UPDATE LOCALSYSDBA .SYSPROFILE SET  RUNCOUNT = RUNCOUNT + 1,"
                               "SECONDS = SECONDS +  1.234      KEY " +
                               kKey + " ";
  EXPECT_EQ(expected, text_of(packet()));
  EXPECT_EQ(277u, expected.size());
}

TEST_F(Texts, InsertSetsTheKeyTheStatementTheDateOneRunAndTheSeconds) {
  const std::string statement = padded("SELECT * FROM T", 40);
  p16ins(&packet(), user.c_str(), program.c_str(), module.c_str(), 9, 0, kParsid,
         statement.c_str(), 5);
  EXPECT_EQ("INSERT INTO        LOCALSYSDBA .SYSPROFILE SET  " + kKey + ",STMBEGIN = '" +
                statement + "',RUNDATE = DATE,RUNCOUNT = 1,SECONDS =  .005        ",
            text_of(packet()));
}

TEST_F(Texts, CreateDefinesTheTableWithItsKey) {
  p16cre(&packet());
  // The KEY columns are the six that the key part names, and FIXED (12,3) takes the three decimals
  // of the seconds. A column changed here needs the same change in the INSERT and the key part.
  EXPECT_EQ(
      "CREATE TABLE SYSPROFILE (USERNAME  CHAR  (18) KEY,PROGNAME  CHAR  (18) KEY,"
      "MODNAME   CHAR  (18) KEY,LANGUAGE  CHAR  (12) KEY,LINENO    FIXED ( 7) KEY,"
      "PARSEID   CHAR  (12) BYTE KEY,STMBEGIN  CHAR  (40),RUNDATE   DATE,"
      "RUNCOUNT     FIXED (10),SECONDS   FIXED (12,3)) ",
      text_of(packet()));
}

TEST_F(Texts, MillisecondsBecomeSecondsWithThreeDecimals) {
  // The field has 12 characters and starts with a blank. Below 1000 ms no digit stands before the
  // point, and 45 gets its zero filled in as .045. The largest int32_t fits exactly: a blank, 7
  // digits, the point and 3 decimals. A negative time counts as zero.
  const struct {
    int32_t ms;
    const char* field;
  } cases[] = {
      {1234, " 1.234      "}, {123, " .123       "}, {45, " .045       "},
      {5, " .005       "},    {0, " .000       "},  {1000, " 1.000      "},
      {2147483647, " 2147483.647"}, {-7, " .000       "},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ms);
    p16upd(&packet(), user.c_str(), program.c_str(), module.c_str(), 9, 0, kParsid, k.ms);
    EXPECT_EQ(std::string("SECONDS = SECONDS + ") + k.field + "KEY ",
              text_of(packet()).substr(60, 36));
  }
}

TEST_F(Texts, LanguagesByModuleLanguage) {
  const struct {
    int16_t language;
    const char* name;
  } cases[] = {{0, "PASCAL      "}, {2, "PASCAL      "}, {6, "PASCAL      "},
               {8, "PASCAL      "}, {1, "COBOL       "}, {7, "COBOL       "},
               {10, "COBOL       "}, {3, "C           "}, {4, "PL/I        "},
               {5, "FORTRAN     "}, {9, "CALL-INTERF."}, {11, "UNKNOWN     "},
               {-1, "UNKNOWN     "}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.language);
    p16del(&packet(), user.c_str(), program.c_str(), k.language);
    // The language ends the order: 147 - 26 = 121, where 26 is 12 characters up to the opening
    // quote, 12 for the name, then a quote and a blank.
    EXPECT_EQ(std::string("LANGUAGE = '") + k.name + "' ", text_of(packet()).substr(121));
  }
}

TEST_F(Texts, SingleQuotesAreDoubledInNamesAndInTheStatement) {
  const std::string quoted_user = padded("O'HARA", 18);
  // Exactly 18 characters with a quote in front: undoubled, the literal would end at once and the
  // rest would be read as part of the order.
  const std::string quoted_program = padded("'; DROP TABLE X --", 18);
  const std::string statement = padded("SELECT 'A' FROM T", 40);
  p16ins(&packet(), quoted_user.c_str(), quoted_program.c_str(), module.c_str(), 9, 0, kParsid,
         statement.c_str(), 0);
  const std::string t = text_of(packet());
  // Doubling comes on top of the padding: the name's 18 characters become 19 between the enclosing
  // quotes, and no blank is dropped to make room.
  EXPECT_NE(std::string::npos, t.find("USERNAME = 'O''HARA            '"));
  EXPECT_NE(std::string::npos, t.find("PROGNAME = '''; DROP TABLE X --'"));
  EXPECT_NE(std::string::npos, t.find("STMBEGIN = 'SELECT ''A'' FROM T" + std::string(23, ' ') +
                                      "'"));
  p16del(&packet(), quoted_user.c_str(), quoted_program.c_str(), 9);
  EXPECT_NE(std::string::npos, text_of(packet()).find("PROGNAME = '''; DROP TABLE X --' AND"));
}

TEST_F(Texts, AProfilingOrderIsAnInternalPlainOrderWithMessageCodeZero) {
  // Values as an earlier order could leave them, so that the zeros expected below prove a reset.
  packet().message_code = 9;
  packet().part_length = 5;
  packet().return_code = -3;
  p16packetinit("10010ODB", &packet());
  EXPECT_EQ(message_internal_plain, packet().message_type);
  EXPECT_EQ(0, packet().message_code);
  EXPECT_EQ(2, packet().swap_kind);
  EXPECT_EQ("10010ODB", std::string(packet().sender_id, 8));
  EXPECT_EQ(0, packet().text_length);
  EXPECT_EQ(0, packet().part_length);
  EXPECT_EQ(0, packet().return_code);
  EXPECT_EQ(0, packet().error_position);
}

// ---- Through the call interface -------------------------------------------------------

Reply code(int16_t rc) {
  Reply r;
  r.code = rc;
  r.text = rc == 0 ? "" : "KERNEL SAYS NO";
  return r;
}

// A processor clock that advances by 1234 ms at every reading.
int32_t clock_now = 0;
// Steps before it returns, so two neighbouring readings lie 1234 ms apart and the SECONDS value
// tells how many intervals were counted.
int32_t stepping_clock() { return clock_now += 1234; }

// Runs statements through the call interface against the scripted kernel: answers supplies the
// replies in order and script.orders keeps what was sent. For a plain statement its own order
// comes first and the profile orders follow.
struct Profiling : call_fixture::ScriptedCalls {
  void SetUp() override {
    ScriptedCalls::SetUp();
    padded_copy(c.xa()->xa_prog_name, "CALLTRAC");
    padded_copy(c.xa()->xa_modul_name, "");
    // Kind 0 records. The tests below also use 1, which records nothing, and 11, which leaves out
    // the kernel's time.
    c.ca->areas.options->profile_kind = 0;
    clock_now = 0;
    p03set_processor_clock(stepping_clock);
  }
  void TearDown() override {
    // The clock is set without a context and would outlive this test, so it is taken back here.
    p03set_processor_clock(nullptr);
    ScriptedCalls::TearDown();
  }
  static void padded_copy(char (&field)[18], const char* value) {
    std::memset(field, ' ', sizeof field);
    std::memcpy(field, value, std::strlen(value));
  }
  std::vector<std::string> texts() {
    std::vector<std::string> t;
    for (const std::string& order : script.orders) t.push_back(order_text(order));
    return t;
  }
  // 12 characters tell the orders apart, except that a caller's DELETE FROM looks like the
  // profile's own; the order type shows the difference.
  static std::string head(const std::string& text) { return text.substr(0, 12); }
  void clear() { clear_orders(); }
};

TEST_F(Profiling, AConnectDeletesTheProgramsRowsOnceAndRecordsItself) {
  // The one scripted answer reaches the DELETE. The UPDATE after it counts as accepted, since no
  // INSERT follows.
  answers = {code(100)};  // DELETE: nothing to delete
  connect();
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  const std::vector<std::string> t = texts();
  ASSERT_EQ(4u, t.size());
  EXPECT_EQ("CONNECT \"DEU", head(t[0]));
  EXPECT_EQ("SET FORMAT  ", head(t[1]));
  EXPECT_EQ("DELETE FROM        LOCALSYSDBA .SYSPROFILE WHERE USERNAME = 'DEUSER     ",
            t[2].substr(0, 72));
  // The CONNECT itself, under its first 12 characters as the parse id.
  EXPECT_EQ("UPDATE LOCAL", head(t[3]));
  EXPECT_NE(std::string::npos, t[3].find("PARSEID = X'" + hex("CONNECT \"DEU") + "'"));
  for (size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(message_internal_plain, order_type(script.orders[i]));
    EXPECT_EQ(0, static_cast<unsigned char>(script.orders[i][0]));  // message code
  }
  // The flag marks a deletion still to be done. Zero settles it for this session entry, even if
  // there were no rows to delete.
  EXPECT_EQ(0, sqlca_session(c.ca, 1)->profile_flag);

  // The same session entry again: no second deletion.
  sqclrel(c.ca, 1);
  clear();
  connect();
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(3u, texts().size());
  EXPECT_EQ("UPDATE LOCAL", head(texts()[2]));
}

TEST_F(Profiling, AMissingTableHasNothingToDeleteButAnotherRefusalIsAnError) {
  answers = {code(-4004)};
  connect(1);
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  EXPECT_EQ(0, sqlca_session(c.ca, 1)->profile_flag);

  clear();
  answers = {code(-5001)};
  connect(2);
  EXPECT_EQ(-720, c.ca->sqlcode);
  EXPECT_EQ("SQLCODE   -5001 COMES FROM SYSPROFILE COMMAND", message());
  // The flag stays set after the refusal: the deletion is still outstanding.
  EXPECT_EQ(1, sqlca_session(c.ca, 2)->profile_flag);
}

TEST_F(Profiling, EveryStatementIsUpdatedInsertedOrCreatedAsTheKernelAnswers) {
  connect();
  ASSERT_EQ(0, c.ca->sqlcode);
  // The third case traced: the UPDATE gets 100, no such row; the INSERT gets -4004, no such table;
  // the CREATE succeeds and the INSERT is sent again. The caller sees sqlcode 0 each time, because
  // these answers steer the sequence and are not results of the statement.
  const struct {
    std::vector<Reply> replies;  // the statement's, then the profile orders'
    std::vector<std::string> heads;
  } cases[] = {
      {{code(0), code(0)}, {"DELETE FROM ", "UPDATE LOCAL"}},
      {{code(0), code(100), code(0)}, {"DELETE FROM ", "UPDATE LOCAL", "INSERT INTO "}},
      {{code(0), code(100), code(-4004), code(0), code(0)},
       {"DELETE FROM ", "UPDATE LOCAL", "INSERT INTO ", "CREATE TABLE", "INSERT INTO "}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.heads.size());
    clear();
    answers = k.replies;
    sqclstm(c.ca, 1, 13, "DELETE FROM T");
    EXPECT_EQ(0, c.ca->sqlcode) << message();
    std::vector<std::string> heads;
    for (const std::string& t : texts()) heads.push_back(head(t));
    EXPECT_EQ(k.heads, heads);
    EXPECT_EQ(message_plain, order_type(script.orders[0]));
  }
  // The statement without parse id is kept under its first 12 characters;
  // the INSERT starts its row with the statement's first 40.
  const std::string insert = texts().back();
  EXPECT_NE(std::string::npos, insert.find("PARSEID = X'" + hex("DELETE FROM ") + "'"));
  EXPECT_NE(std::string::npos, insert.find("STMBEGIN = '" + padded("DELETE FROM T", 40) + "'"));
  EXPECT_NE(std::string::npos, insert.find("RUNCOUNT = 1,"));
}

TEST_F(Profiling, AParsedStatementIsKeptUnderItsParseId) {
  connect();
  clear();
  Reply parsed;
  parsed.text = std::string(2, '\0');
  // 3 + 7 + 1 + 1 = 12 bytes, built with explicit lengths because a zero byte would end a C string
  // early.
  parsed.part = std::string("\x11\x22\x33", 3) + std::string(7, '\0') + "\x2C" + std::string(1, '\0');
  answers = {parsed};
  unsigned char parsid[12] = {};
  sqclprs(c.ca, 1, 17, "SELECT * FROM TAB", nullptr, parsid);
  EXPECT_EQ(0, c.ca->sqlcode) << message();
  ASSERT_EQ(2u, texts().size());
  // The id is the kernel's 12 bytes and not the statement's first 12 characters, SELECT * FRO.
  EXPECT_NE(std::string::npos, texts()[1].find("PARSEID = X'" + hex(parsed.part) + "'"));
}

TEST_F(Profiling, TheClientMillisecondsGoIntoTheSeconds) {
  connect();
  clear();
  // R: the whole time from the entry's start to its end, one clock step.
  sqclstm(c.ca, 1, 6, "COMMIT");
  ASSERT_EQ(2u, texts().size());
  EXPECT_NE(std::string::npos, texts()[1].find("SECONDS = SECONDS +  1.234      KEY"));

  // Z: the time around the kernel's request and receive is not counted:
  // start, stop at the request, go on at the receive, stop at the end.
  c.ca->areas.options->profile_kind = 11;
  clear();
  sqclstm(c.ca, 1, 6, "COMMIT");
  ASSERT_EQ(2u, texts().size());
  EXPECT_NE(std::string::npos, texts()[1].find("SECONDS = SECONDS +  2.468      KEY"));
}

TEST_F(Profiling, OutcomesOfTheProfileOrdersBecomeRuntimeErrors) {
  connect();
  clear();
  // No table and none can be made.
  answers = {code(0), code(100), code(-4004), code(-5001), code(-4004)};
  sqclstm(c.ca, 1, 6, "COMMIT");
  // The INSERT is repeated although the CREATE was refused, and its second answer decides: -4004
  // becomes -719.
  EXPECT_EQ(-719, c.ca->sqlcode);
  EXPECT_EQ("UNKNOWN LOCALSYSUSER.SYSPROFILE TABLE", message());

  // Any other last answer.
  clear();
  answers = {code(0), code(100), code(-3008), code(-5001), code(-3008)};
  sqclstm(c.ca, 1, 6, "COMMIT");
  EXPECT_EQ(-720, c.ca->sqlcode);
  EXPECT_EQ("SQLCODE   -3008 COMES FROM SYSPROFILE COMMAND", message());

  // A statement's own error stays what the caller sees.
  clear();
  answers = {code(-4004), code(100), code(-3008), code(-5001), code(-3008)};
  sqclstm(c.ca, 1, 8, "DELETE X");
  // In a profile order -4004 would mean that the table does not exist; here it is the statement's
  // own answer and is handed on unchanged.
  EXPECT_EQ(-4004, c.ca->sqlcode);
  EXPECT_EQ("KERNEL SAYS NO", message());
  // Statement, UPDATE, INSERT, CREATE, INSERT: a failed statement is recorded too, and an INSERT
  // refused with -3008 also leads to the CREATE.
  EXPECT_EQ(5u, texts().size());
}

TEST_F(Profiling, AFailedExchangeEndsTheSequenceAsARuntimeError) {
  connect();
  clear();
  answers = {code(0)};
  script.receive_results = {0, 1};  // the statement's reply, then a broken UPDATE
  sqclstm(c.ca, 1, 6, "COMMIT");
  // With no answer from the kernel to report, the broken UPDATE gives -807 instead of -720, and no
  // INSERT is tried.
  EXPECT_EQ(-807, c.ca->sqlcode);
  EXPECT_EQ(2u, texts().size());
}

TEST_F(Profiling, NothingIsRecordedWithProfilingOffOrWithoutAConnection) {
  c.ca->areas.options->profile_kind = 1;
  connect();
  clear();
  sqclstm(c.ca, 1, 6, "COMMIT");
  EXPECT_EQ(1u, texts().size());

  // Profiling is on again, so that the empty order list below is due to the unconnected session
  // alone.
  c.ca->areas.options->profile_kind = 0;
  clear();
  sqclstm(c.ca, 3, 6, "COMMIT");  // session 3 was never connected
  EXPECT_EQ(-807, c.ca->sqlcode);
  EXPECT_TRUE(texts().empty());
}

}  // namespace
