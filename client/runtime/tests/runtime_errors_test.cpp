// Runtime errors: every number with its sqlcode, message and reply fields
// in both language families; the warning rows; the rows with side effects
// on the current session; the reply code inserted into row 7; and the rule
// that a runtime error of the call is not overwritten by the kernel's code.
#include "client/runtime/runtime_errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/rte/memory.h"
#include "client/rte/tests/user_key_test_support.h"
#include "client/runtime/areas.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace {

using runtime_test::Context;
using runtime_test::str;
using xuser_test::pad;

// The message is written without its trailing blanks; errml is the full length, 40 or 50, that the
// caller sees, and expect_row pads the message to it.
struct Row {
  int number;
  int32_t code;
  int16_t errml;
  const char* message;
};

// Rows as the call interface (language 9) sees them.
const Row call_rows[] = {
    {1, -101, 40, "COMMAND NOT AVALIBLE IN THIS MODE"},
    {2, -745, 40, "CMD QUERY LINE IS TOO LONG"},
    {3, -706, 40, "SQL STATEMENT TOO LONG (BUFFER OVERFLOW)"},
    {4, -707, 40, "INVALID CONNECT STATEMENT SYNTAX"},
    {5, -806, 40, "DB SESSION NUMBER NOT ALLOWED"},
    {6, -703, 50, "DUPLICATE FFETCH STATEMENT FOR SAME SELECT"},
    {7, -720, 50, "SQLCODE   0     COMES FROM SYSPROFILE COMMAND"},
    {8, -711, 50, "IMPLICIT CONNECT : MISSING USER OR SERVERDB"},
    {9, -817, 40, "INCOMPATIBLE DATA TYPES"},
    {10, -801, 40, "INPUT PARAMETER CANNOT BE NULL VALUE"},
    {11, -802, 40, "INVALID NUMERIC INPUT PARAMETER VALUE"},
    {12, -751, 40, "NUMERIC INPUT PARAMETER OVERFLOW"},
    {14, -743, 40, "INPUT STRING VARIABLE TOO LONG"},
    {15, -713, 40, "INVALID APPL NAME OR RESULT TABLENAME"},
    {16, -9801, 40, "INVALID COMMAND STATE"},
    {17, -820, 40, "DECLARE STATEMENT IS WRONG"},
    {18, -728, 40, "INVALID SQLPL  OR FORM SYNTAX"},
    {19, -716, 40, "PARAMETER ONLY IN PARM ALLOWED"},
    {20, -805, 40, "PROGRAM MUST BE PRECOMPILED"},
    {21, -818, 40, "MISSING MACRO PARAMETER INITIALIZATION"},
    {22, -701, 40, "MISSING DESCRIBE STATEMENT"},
    {23, -715, 40, "MISSING USERNAME OR PASSWORD FOR CONNECT"},
    {24, -702, 40, "MISSING VARIABLE ADDRESS IN SQLDA"},
    {25, -718, 40, "FOR ATTR EXISST NO FORM VAR CLAUSE"},
    {26, -807, 40, "CONNECTION DOWN,  SESSION RELEASED"},
    {27, -808, 40, "NOT YET IMPLEMENTED"},
    {28, -704, 50, "FETCH STATEMENT ONLY WITHOUT MFETCH OPTION ALLOWED"},
    {29, -809, 50, "MISSING INDICATOR. OUTPUT PARAM. WITH NULL VALUE"},
    {30, -9806, 40, "INVALID OUTPUT VALUE"},
    {31, -811, 40, "NUMERIC OUTPUT PARAMETER OVERFLOW"},
    {33, -819, 40, "PARAMETER IN SQL STATEMENT NOT ALLOWED"},
    {34, -804, 40, "PARAMETER LIST TOO LONG"},
    {35, -812, 40, "PARAMETER LIST TOO SHORT"},
    {36, -883, 40, "INVALID RUNTIME OPTIONS"},
    {37, -897, 40, "INVALID ACCEPT KEYS"},
    {38, -725, 40, "INVALID FORM OPTION ATTR"},
    {39, -896, 40, "INVALID FORM OPTIONS"},
    {40, -727, 40, "INVALID FRAME OPTIONS"},
    {41, -717, 40, "INVALID PARAMETERSPEC"},
    {42, -764, 40, "INVALID VARS SPECIFICATION"},
    {43, -898, 40, "INVALID PRINT OPTIONS"},
    {44, -709, 40, "CONNECT FAILED, CHECK SERVERDB"},
    {45, 800, 40, "IMPLICIT SERVERDB RESTART"},
    {46, -807, 40, "CONNECTION DOWN,  SESSION RELEASED"},
    {47, -708, 40, "SERVERDB SYSTEM NOT YET AVAILABLE"},
    {48, -813, 40, "SERVERDB MUST BE RESTARTED"},
    {49, 700, 50, "COMMAND INACTIVITY TIMEOUT (WORK ROLLED BACK)"},
    {50, -706, 40, "SQL STATEMENT TOO LONG"},
    {51, -710, 40, "MISSING SELECT PARSID"},
    {52, -9808, 40, "SET FORMAT ERROR"},
    {53, -714, 40, "INVALID EXEC COMMAND"},
    {54, -705, 50, "TOO MANY FFETCH STATEMENTS"},
    {55, -712, 40, "TOO MANY PARAMETERS, SQLMAX TOO SHORT"},
    {56, -9807, 40, "TOO MANY USERS"},
    {57, -814, 40, "TRACE FILE CLOSE ERROR"},
    {58, -815, 40, "TRACE FILE OPEN ERROR"},
    {59, -816, 40, "TRACE FILE WRITE ERROR"},
    {60, -9803, 40, "UNKNOWN DATA TYPE"},
    {61, -719, 40, "UNKNOWN LOCALSYSUSER.SYSPROFILE TABLE"},
    {62, -744, 40, "USE PROCEDURE SQCSTATEMENT"},
    {63, -810, 50, "COMMAND ONLY WITH CORVAN-SQLDA IMPLEMENTED"},
    {64, -821, 40, "UNKNOWN COLUMNID"},
    {65, -856, 40, "INVALID NUMBER OF COUNT"},
    {66, -747, 40, "VALUE BUFFER IS TOO SHORT"},
    {67, 802, 40, "NUMERIC OPERATION  EXCEPTION ERROR"},
    {68, -749, 40, "FFETCH POS (:PARAMETER) ONLY ALLOWED"},
    {69, -750, 40, "FFETCH AND FETCH MIX NOT ALLOWED"},
    {70, -7026, 40, "COMMAND NOT ALLOWED WITHOUT PREVIOUS FET"},
    {71, -752, 40, "SESSION ALREADY CONNECTED"},
    {72, -753, 40, "OUTPUT PARAMETER WITH CONST TYPE"},
    {73, -884, 40, "MISSING INDICATOR VARIABLE"},
    {74, -756, 40, "DIFFERENT SQLMODES NOT ALLOWED"},
    {75, -757, 40, "XUSER FILE OPEN ERROR"},
    {76, -880, 40, "UNKNOWN STATEMENT NAME"},
    {77, -760, 40, "MEMORY ALLOCATION FAILED"},
    {78, -761, 40, "AREA SIZE IS TOO SMALL"},
    {79, -765, 40, "UNKNOWN VELNO DATA TYPE(CHECK KERNEL,PRE"},
    {80, -766, 40, "MISSING HOSTCOLSIZE IN SQLDA"},
    {81, -768, 40, "INVALID ESCAPE VALUE"},
    {82, -767, 40, "UNTERMINATED C STRING"},
    {0, -899, 40, "ERROR UNKNOWN"},
    {83, -899, 40, "ERROR UNKNOWN"},
    {255, -899, 40, "ERROR UNKNOWN"},
};

// The rows that differ for precompiled modules (any language but 9).
const Row module_rows[] = {
    {6, -703, 50, "DUPLICATE FETCH STATEM.WITH MFETCH-OPT.NOT ALLOWED"},
    {54, -705, 50, "TOO MANY FETCH STATEMENTS WITH MFETCH OPTION"},
    {55, -893, 40, "TOO MANY HOSTVARIABLES"},
};

// Raises `number` on a clean context of `language` and checks what the
// caller and the reply fields hold.
void expect_row(int16_t language, const Row& row) {
  Context c;
  // The language picks the wording and code of some rows, so it must be set before the error is
  // raised.
  c.xa()->xa_language = language;
  // The mode is fixed because it matters too: number 14 is an error here but a mere warning in
  // ORACLE and ZEPHY mode.
  c.ca->velnomode = sqlmode_corvan;
  p08runtimeerror(c.ca, c.xa(), static_cast<uint8_t>(row.number));
  std::string where = "error " + std::to_string(row.number) + ", language " +
                      std::to_string(language);
  EXPECT_EQ(c.ca->sqlcode, row.code) << where;
  // The comparisons below cut and pad by row.errml, so a wrong length ends this row. The return
  // leaves expect_row alone, and the caller's loop goes on with the next row.
  ASSERT_EQ(c.ca->sqlerrml, row.errml) << where;
  std::string want = pad(row.message, static_cast<size_t>(row.errml));
  EXPECT_EQ(str(c.ca->sqlerrmc).substr(0, static_cast<size_t>(row.errml)), want) << where;
  // The error is written to the reply as well as to the SQLCA, so code that reads the packet later
  // sees the same result. The codes in the tables fit into 16 bits.
  EXPECT_EQ(c.reply().return_code, static_cast<int16_t>(row.code)) << where;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.reply().text), row.errml), want) << where;
  // The error position doubles as the warning word, so it must be 0 after a plain error.
  EXPECT_EQ(c.reply().error_position, 0) << where << ": no warning word";
  // The flags of a new Context are zero bytes, not blanks, and an error row must leave them so.
  EXPECT_EQ(str(c.ca->sqlwarn), std::string(16, '\0')) << where << ": no warning flag";
}

TEST(RuntimeErrors, EveryNumberForTheCallInterface) {
  // The table lacks 13 and 32, which are warnings and have a test of their own. The numbers 0, 83
  // and 255 stand for those without a row and give -899.
  for (const Row& row : call_rows) expect_row(language_call, row);
}

TEST(RuntimeErrors, EveryNumberForPrecompiledModules) {
  for (int16_t language : {language_cobol, language_c}) {
    for (const Row& row : call_rows) {
      // A row is left out here when module_rows has the same number, since its code or message is
      // different for a module. Number 55, for example, is -712 for the call interface and -893
      // for a module.
      bool differs = false;
      for (const Row& m : module_rows) differs = differs || m.number == row.number;
      if (!differs) expect_row(language, row);
    }
    for (const Row& row : module_rows) expect_row(language, row);
  }
}

TEST(RuntimeErrors, WarningRows) {
  // flag is the index of the sqlwarn entry set besides sqlwarn0, and word is the same pair as
  // bits, where flag n is 0x8000 >> n. Flags 0 and 1 give 0x8000 + 0x4000 = 0xC000; flags 0 and 3
  // give 0x8000 + 0x1000 = 0x9000. Number 14 is listed with the two modes that turn it into a
  // warning.
  struct Case {
    uint8_t number;
    int16_t mode;
    int flag;
    uint16_t word;
  } cases[] = {
      {13, sqlmode_corvan, 1, 0xC000}, {13, sqlmode_ansi, 1, 0xC000},
      {14, sqlmode_oracle, 1, 0xC000}, {14, sqlmode_zephy, 1, 0xC000},
      {32, sqlmode_corvan, 3, 0x9000},
  };
  for (const auto& k : cases) {
    Context c;
    c.ca->velnomode = k.mode;
    std::memset(c.ca->sqlwarn, ' ', 16);
    // The length starts at 12 so that the 0 expected below shows it was really cleared.
    c.ca->sqlerrml = 12;
    p08runtimeerror(c.ca, c.xa(), k.number);
    std::string where = "error " + std::to_string(k.number) + ", mode " + std::to_string(k.mode);
    EXPECT_EQ(c.ca->sqlcode, 0) << where;
    EXPECT_EQ(c.ca->sqlerrml, 0) << where;
    std::string want(16, ' ');
    want[0] = 'W';
    want[static_cast<size_t>(k.flag)] = 'W';
    EXPECT_EQ(str(c.ca->sqlwarn), want) << where;
    // The cast is needed because the field is signed: 0xC000 is stored there as a negative number
    // and would not equal the unsigned constant.
    EXPECT_EQ(static_cast<uint16_t>(c.reply().error_position), k.word) << where;
    EXPECT_EQ(c.reply().return_code, 0) << where;
  }
  // A warning row leaves an error of the call where it was.
  Context c;
  // The code is set by hand to stand for an error of the same call. p08setruntimeerror must then
  // add its warning without putting 0 over it.
  c.ca->sqlcode = -9803;
  p08setruntimeerror(c.ca, 13);
  EXPECT_EQ(c.ca->sqlcode, -9803);
}

TEST(RuntimeErrors, SideEffectsOnTheCurrentSession) {
  // All sessions start with state 0 and reference 5, so a row shows what its error changes. Number
  // 23 sets the state to 8 and keeps the reference. Numbers 26, 45, 46, 48 and 49 clear the
  // reference, as the connection is gone. Numbers 44 and 60 touch neither.
  const struct {
    uint8_t number;
    int16_t state;
    int32_t reference;
  } cases[] = {
      {23, 8, 5}, {26, 0, 0}, {45, 0, 0}, {46, 0, 0}, {48, 0, 0}, {49, 0, 0}, {44, 0, 5}, {60, 0, 5},
  };
  for (const auto& k : cases) {
    Context c;
    // Sessions are numbered from 1, so the loop includes sqlca_sessions itself.
    for (int s = 1; s <= sqlca_sessions; ++s) {
      sqlca_session(c.ca, s)->reference = 5;
      sqlca_session(c.ca, s)->state = 0;
    }
    // The current session lies between others, so that an error which changed the first session or
    // a neighbour would be noticed.
    c.ca->areas.packet->current_session = 3;
    p08runtimeerror(c.ca, c.xa(), k.number);
    EXPECT_EQ(sqlca_session(c.ca, 3)->state, k.state) << int(k.number);
    EXPECT_EQ(sqlca_session(c.ca, 3)->reference, k.reference) << int(k.number);
    for (int s : {1, 2, 4, 8}) {
      EXPECT_EQ(sqlca_session(c.ca, s)->reference, 5) << int(k.number) << " other session " << s;
      EXPECT_EQ(sqlca_session(c.ca, s)->state, 0) << int(k.number) << " other session " << s;
    }
  }
  // Without a current session nothing but the error happens.
  Context c;
  // With 0 there is no session to release, but number 49 must still report its code 700.
  c.ca->areas.packet->current_session = 0;
  p08runtimeerror(c.ca, c.xa(), 49);
  EXPECT_EQ(c.ca->sqlcode, 700);
}

TEST(RuntimeErrors, SysprofileRowShowsTheLastReplyCode) {
  // The code is put left-aligned into a field of five characters, followed by a blank. 100 is
  // filled up with two blanks, -4005 fits exactly, and -32768 has six characters and loses its
  // last digit.
  const struct {
    int16_t code;
    const char* message;
  } cases[] = {
      {-4005, "SQLCODE   -4005 COMES FROM SYSPROFILE COMMAND"},
      {100, "SQLCODE   100   COMES FROM SYSPROFILE COMMAND"},
      {-32768, "SQLCODE   -3276 COMES FROM SYSPROFILE COMMAND"},
  };
  for (const auto& k : cases) {
    Context c;
    // Row 7 takes the code from the reply, so it has to be there before the error is raised.
    c.reply().return_code = k.code;
    p08setruntimeerror(c.ca, 7);
    std::string want = k.message;
    // The message field is 50 characters long for this row, and the rest is blank.
    want.resize(50, ' ');
    EXPECT_EQ(str(c.ca->sqlerrmc).substr(0, 50), want) << k.code;
    EXPECT_EQ(c.ca->sqlcode, -720);
  }
}

// A kernel reply: return code, error position or warning word, and text.
void put_reply(Context& c, int16_t code, int16_t position, const std::string& text) {
  order_packet& p = c.reply();
  p.return_code = code;
  p.error_position = position;
  // The length goes into 16 bits and the bytes are copied without a closing zero or a check, so a
  // caller must keep the text within the reply's text field.
  p.text_length = static_cast<int16_t>(text.size());
  std::memcpy(p.text, text.data(), text.size());
}

TEST(ReplyResults, AnEarlierRuntimeErrorStays) {
  Context c;
  // The runtime error comes first and the kernel's reply after it, the order in which a real reply
  // could overwrite the earlier message.
  p08runtimeerror(c.ca, c.xa(), 60);
  put_reply(c, -4005, 17, "UNKNOWN COLUMN NAME");
  p03returncodeget(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, -9803);
  EXPECT_EQ(c.ca->sqlerrml, 40);
  EXPECT_EQ(str(c.ca->sqlerrmc).substr(0, 40), "UNKNOWN DATA TYPE" + std::string(23, ' '));
  // The position 17 of the reply is dropped along with its code: a position without its own
  // message would mislead the caller.
  EXPECT_EQ(c.ca->sqlerrd[5], 0);
}

TEST(ReplyResults, KernelCodeMessageAndPosition) {
  struct Case {
    const char* name;
    int16_t mode;
    int16_t language;
    int16_t code;
    std::string text;
    // An empty want_errmc means that the message field is not compared, as for code -9, where the
    // length of 0 is what counts.
    int32_t want_code;
    int16_t want_errml;
    std::string want_errmc;
  };
  const std::string long_text = std::string(75, 'M');
  // Blanks at the end don't count, so the first text of 22 characters has length 19, and 75
  // characters are cut to the field's 70. ANSI mode (3) turns 250 into -250, while mode 1 leaves
  // it positive. Language 3 gets a zero behind the text: at index 3 after ABC, or over the last
  // character when the field is full, which leaves 69 letters although sqlerrml still says 70.
  const Case cases[] = {
      {"message", 1, 9, -4005, "UNKNOWN COLUMN NAME   ", -4005, 19,
       pad("UNKNOWN COLUMN NAME", 70)},
      {"cut to 70", 1, 9, -3014, long_text, -3014, 70, std::string(70, 'M')},
      {"code -9 has no message", 1, 9, -9, "LOCK TIMEOUT", -9, 0, ""},
      {"positive code", 1, 9, 100, "", 100, 0, std::string(70, ' ')},
      {"ansi 250 negated", 3, 9, 250, "X", -250, 1, pad("X", 70)},
      {"ansi 300 negated", 3, 9, 300, "", -300, 0, std::string(70, ' ')},
      {"corvan 250 stays", 1, 9, 250, "", 250, 0, std::string(70, ' ')},
      {"language 3 ends the text", 1, 3, -1, "ABC", -1, 3, std::string("ABC") + '\0' + pad("", 66)},
      {"language 3, full field", 1, 3, -1, long_text, -1, 70, std::string(69, 'M') + '\0'},
  };
  for (const auto& k : cases) {
    Context c;
    c.ca->velnomode = k.mode;
    c.xa()->xa_language = k.language;
    put_reply(c, k.code, 33, k.text);
    p03returncodeget(c.ca, c.xa());
    EXPECT_EQ(c.ca->sqlcode, k.want_code) << k.name;
    EXPECT_EQ(c.ca->sqlerrml, k.want_errml) << k.name;
    if (!k.want_errmc.empty()) {
      EXPECT_EQ(str(c.ca->sqlerrmc), k.want_errmc) << k.name;
    }
    // The position 33 must arrive in sqlerrd[5] for all rows, also for positive codes and for the
    // one without a message.
    EXPECT_EQ(c.ca->sqlerrd[5], 33) << k.name;
  }
}

TEST(ReplyResults, WarningsOnlyWithReturnCodeZero) {
  {
    Context c;
    std::memset(c.ca->sqlwarn, ' ', 16);
    // The bits are read from the top: 0x8000 is sqlwarn0, 0x4000 sqlwarn1 and 0x0001 sqlwarn15.
    // The result is W at indexes 0, 1 and 15 with 13 blanks between.
    put_reply(c, 0, static_cast<int16_t>(0x8000 | 0x4000 | 0x0001), "");  // warnings 1 and 15
    p03returncodeget(c.ca, c.xa());
    EXPECT_EQ(str(c.ca->sqlwarn), "WW             W");
    EXPECT_EQ(c.ca->sqlcode, 0);
  }
  {
    Context c;
    std::memset(c.ca->sqlwarn, ' ', 16);
    // A word of 0 must leave the blanks alone.
    put_reply(c, 0, 0, "");
    p03returncodeget(c.ca, c.xa());
    EXPECT_EQ(str(c.ca->sqlwarn), std::string(16, ' '));
  }
  {
    Context c;
    std::memset(c.ca->sqlwarn, ' ', 16);
    // The same bits that would set sqlwarn0 and sqlwarn1 are a position here, because the return
    // code is not 0. Without that distinction an error could raise false warnings.
    put_reply(c, -4005, static_cast<int16_t>(0xC000), "");  // an error position
    p03returncodeget(c.ca, c.xa());
    EXPECT_EQ(str(c.ca->sqlwarn), std::string(16, ' '));
  }
}

TEST(RuntimeErrors, AllocatorPassesThrough) {
  void* p = nullptr;
  // Pointer and flag start as null and 0, so both checks below show that p08a1llocat has set them.
  uint8_t ok = 0;
  p08a1llocat(32, &p, &ok);
  ASSERT_EQ(ok, 1);
  ASSERT_NE(p, nullptr);
  // The block belongs to the caller, who returns it with sqlfree.
  sqlfree(p);
}

}  // namespace
