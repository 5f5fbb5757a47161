// The end of a precompiled command (the trace file closed until the next
// check, the restarted kernel, the result codes of ORACLE and ZEPHY mode,
// the ANSI SQLSTATE) and statement texts taken from a module's host
// variables of every text type, with the errors of a missing address, an
// unknown type and a text too long.
#include "client/runtime/precompiled_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/runtime/tests/statement_fixture.h"
#include "client/runtime/trace_files.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using runtime_test::Context;
using statement_test::Module;
using statement_test::text;

// The comma expression calls use_diag_file() while this constant is initialised and then yields
// true, so the call is tied to the variable and not to a single test. SetUp names the variable
// merely to mark it as used.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The test framework builds a new fixture object for each test, so the SQLCA in c carries no code,
// warning or trace state from one test to the next.
struct CommandEnd : ::testing::Test {
  Context c;
  void SetUp() override {
    (void)diag_ready;
    // A fatal failure in SetUp keeps the test body from running, so the tests may use c.ca without
    // checking it again.
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
  }
  // sqlerrml bounds the copy, because the message field is filled by length and need not end with
  // a zero.
  std::string message() { return std::string(c.ca->sqlerrmc, c.ca->sqlerrml); }
};

TEST_F(CommandEnd, ResultCodesOfOracleAndZephyMode) {
  // A row gives the state before p01xcmdclose and the state wanted after it. A W in sqlwarn3 with
  // sqlcode 0 becomes -1008 in both foreign modes. ORACLE mode then blanks all eight flags, while
  // ZEPHY mode drops sqlwarn3 and keeps the others: "W  W W  " becomes "W    W  ". Code 100 turns
  // into 1403 in ORACLE mode and stays 100 in ZEPHY mode. The CORVAN row shows that the native
  // mode changes nothing.
  struct Case {
    int16_t mode;
    int32_t code;
    const char* warnings;  // sqlwarn0 to sqlwarn7
    int32_t code_after;
    const char* warnings_after;
  } cases[] = {
      {sqlmode_oracle, -4000, "        ", 0, "        "},
      {sqlmode_zephy, -813, "        ", -1034, "        "},
      {sqlmode_oracle, -804, "        ", -1007, "        "},
      {sqlmode_zephy, -809, "        ", -1405, "        "},
      {sqlmode_oracle, 100, "        ", 1403, "        "},
      {sqlmode_zephy, 100, "        ", 100, "        "},
      {sqlmode_oracle, 0, "W  W    ", -1008, "        "},
      {sqlmode_zephy, 0, "W  W W  ", -1008, "W    W  "},
      {sqlmode_zephy, 0, "W       ", 0, "W       "},     // ZEPHY keeps a lone sqlwarn0
      {sqlmode_oracle, 0, "W       ", 0, "        "},
      {sqlmode_corvan, -4000, "W  W    ", -4000, "W  W    "},
  };
  // The rows share one SQLCA, so mode, code and warnings are all set anew. The whole warning field
  // is blanked first because a row supplies no more than its first eight flags.
  for (const Case& k : cases) {
    c.ca->velnomode = k.mode;
    c.ca->sqlcode = k.code;
    std::memset(c.ca->sqlwarn, ' ', sizeof c.ca->sqlwarn);
    std::memcpy(c.ca->sqlwarn, k.warnings, 8);
    p01xcmdclose(c.ca, c.xa());
    EXPECT_EQ(c.ca->sqlcode, k.code_after) << k.mode << " " << k.code;
    EXPECT_EQ(std::string(c.ca->sqlwarn, 8), k.warnings_after) << k.mode << " " << k.code;
  }
  c.ca->velnomode = sqlmode_ansi;
  c.ca->sqlcode = 300;
  p01xcmdclose(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, -300);
  EXPECT_EQ(std::string(c.ca->sqlstate, 5), "I0300");
}

TEST_F(CommandEnd, TheTraceFileIsClosedUntilTheNextCheck) {
  lorva_test::TempDir dir;
  int32_t pool = 0;
  uint8_t ok = 0;
  // The virtual file layer is started before the first check, which opens the trace file through
  // it.
  sqlfinit(0, &pool, &ok);
  sqlca_trace_area* t = c.ca->areas.trace;
  // The name is padded to 64 because memcpy reads exactly that many bytes, however short the path
  // is.
  std::memcpy(t->tracefile, scripted::padded(dir.file("cmd.pct"), 64).data(), 64);
  t->kind = 2;
  c.ca->areas.options->default_trace_kind = 1;
  c.ca->areas.packet->trace_file_state = 1;
  p01xtracefilecheck(c.ca, c.xa());
  // This has to be fatal: had the file never been opened, the zero expected after p01xcmdclose
  // would prove nothing.
  ASSERT_NE(t->fileno, 0);
  p01xcmdclose(c.ca, c.xa());
  EXPECT_EQ(t->fileno, 0);
  // State 9 marks a file that was closed at the end of a command. The next p01xtracefilecheck
  // finds it, opens the file again and puts the state back to 1, so the state runs 1, 9, 1 through
  // this test.
  EXPECT_EQ(c.ca->areas.packet->trace_file_state, 9);
  p01xtracefilecheck(c.ca, c.xa());
  EXPECT_NE(t->fileno, 0);
  EXPECT_EQ(c.ca->areas.packet->trace_file_state, 1);
  // The second check left the file open, so the trace is finished before dir goes out of scope.
  p01xfinishtrace(c.ca);
}

TEST_F(CommandEnd, ARestartedKernelIsConnectedAgainAndReported) {
  scripted::Kernel kernel;
  // The new connect needs a server and a user, so session 1 gets both before the command ends.
  scripted::set_serverdb(sqlca_session(c.ca, 1), "DB1");
  std::memcpy(sqlca_session(c.ca, 1)->user, scripted::padded("DEUSER", 18).data(), 18);
  scripted::script.answer = [](const std::string& order) {
    scripted::Reply r;
    // The command word stands at position 20 of the order. CONNECT is answered with a text of 28
    // characters, other orders with a default reply. compare() throws out_of_range for an order
    // shorter than 20 characters, so the script relies on longer ones.
    if (order.compare(20, 7, "CONNECT") == 0) r.text = scripted::padded("KERNEL", 28);
    return r;
  };
  c.ca->sqlcaxa.xa_stmt_kind = 2;
  // 800 is the code of the implicit restart. p01xcmdclose takes it as the sign to connect session
  // 1 again, and still hands it to the caller so that the program learns of the restart.
  c.ca->sqlcode = 800;
  p01xcmdclose(c.ca, c.xa());
  EXPECT_EQ(c.ca->sqlcode, 800) << message();
  // The message is 25 characters long; substr leaves out whatever pads it.
  EXPECT_EQ(message().substr(0, 25), "IMPLICIT SERVERDB RESTART");
  EXPECT_EQ(scripted::script.connects, 1);
  EXPECT_NE(sqlca_session(c.ca, 1)->reference, 0);
}

// ---- Statement texts from host variables ---------------------------------------------

struct HostVariableText : ::testing::Test {
  Context c;
  Module m{language_c};
  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    scripted::reset_sessions(c.ca);
  }
  std::string take(int16_t variable, int32_t* length) { return take_from(m, variable, length); }
  // The SQLCA is initialised first so that an error of an earlier call can't stop this one. The
  // text is returned, the length comes back through the pointer, and the error is left in
  // c.ca->sqlcode for the caller to check.
  std::string take_from(Module& module, int16_t variable, int32_t* length) {
    p03sqlcaareainit(c.ca);
    p01xgethostvariable(c.ca, module.xa(), variable, length);
    return text(c);
  }
};

TEST_F(HostVariableText, EveryTextType) {
  // The line break has to come out as a blank, and the run of blanks at the end as a single one.
  const std::string fixed = "SELECT *\nFROM T     ";
  // The explicit length of 20 keeps the characters behind the zero, which must not reach the
  // statement.
  const std::string zero = std::string("DROP TABLE T\0garbage", 20);
  // The two-byte length, low byte first, is 11, the size of COMMIT WORK; the xx behind it must be
  // ignored. The prefix is a literal of its own because the C of COMMIT would otherwise be read as
  // a further hex digit.
  const std::string v2 = std::string("\x0b\x00", 2) + "COMMIT WORK" + "xx";
  const std::string v1 = std::string("\x0d") + "ROLLBACK WORK" + "yy";
  struct Case {
    int16_t type;
    int32_t declared;
    std::string value;
    std::string text;
  } cases[] = {
      {6, 19, fixed, "SELECT * FROM T "},
      {8, 19, fixed, "SELECT * FROM T "},
      {10, 19, fixed, "SELECT * FROM T "},
      {7, 20, zero, "DROP TABLE T "},
      {7, 0, zero, "DROP TABLE T "},
      {15, 20, v2, "COMMIT WORK "},
      {20, 20, v1, "ROLLBACK WORK "},
  };
  for (const Case& k : cases) {
    Module mod{language_c};
    const int16_t type = mod.type(k.type, k.declared);
    const int16_t v = mod.hostvar(0, type, 0, k.value.data(), k.value.size());
    int32_t length = 0;
    EXPECT_EQ(take_from(mod, v, &length), k.text) << k.type;
    // The length counts the closing blank, so COMMIT WORK gives 12.
    EXPECT_EQ(length, static_cast<int32_t>(k.text.size())) << k.type;
    EXPECT_EQ(c.ca->sqlcode, 0) << k.type << " " << std::string(c.ca->sqlerrmc, c.ca->sqlerrml);
  }
}

TEST_F(HostVariableText, AddressesByKind) {
  const int16_t type = m.type(6, 6);
  // Four filler characters put DELETE at offset 4, where the member of variable 3 is expected.
  char structure[16] = "....DELETE";
  const char* behind = "INSERT";
  m.hostvar(0, type, 0, "UPDATE", 6);                        // 1: the stored address
  m.hostvar(9, type, 0, nullptr, 0);                          // 2: the structure
  m.hostvars[1].address = structure;
  m.hostvar(2, type, 2, nullptr, 0);                          // 3: a member at offset 4
  // For a member the address field holds an offset, not a pointer: structure + 4 is where DELETE
  // begins. Variable numbers start at 1, so variable 3 is hostvars[2].
  m.hostvars[2].address = reinterpret_cast<void*>(uintptr_t{4});
  m.hostvar(3, type, 0, nullptr, 0);                          // 4: behind a pointer
  // The field holds the address of the pointer, so one more step is needed to reach INSERT.
  m.hostvars[3].address = &behind;
  int32_t length = 0;
  EXPECT_EQ(take(1, &length), "UPDATE ");
  EXPECT_EQ(take(3, &length), "DELETE ");
  EXPECT_EQ(take(4, &length), "INSERT ");
  // The parameter of the module's statement that names variable 1.
  m.statement().first_parameter = m.parameter(parameter_hostvar, 1);
  p03sqlcaareainit(c.ca);
  p01xpagethostvariable(c.ca, m.xa(), 1, &length);
  EXPECT_EQ(text(c), "UPDATE ");
  EXPECT_EQ(length, 7);
}

TEST_F(HostVariableText, Errors) {
  const int16_t type = m.type(6, 6);
  m.hostvar(0, type, 0, nullptr, 0);                    // 1: no address
  m.hostvar(5, type, 0, "UPDATE", 6);                   // 2: a kind without an address
  m.hostvar(0, static_cast<int16_t>(m.type(1, 4)), 0, "1234", 4);  // 3: no text type
  const std::string long_text(8300, 'x');
  m.hostvar(0, m.type(6, 8300), 0, long_text.data(), long_text.size());  // 4
  int32_t length = 0;
  take(1, &length);
  EXPECT_EQ(c.ca->sqlcode, -702) << std::string(c.ca->sqlerrmc, c.ca->sqlerrml);
  take(2, &length);
  EXPECT_EQ(c.ca->sqlcode, -702);
  // An unknown type yields an empty text but a length of 1, so a caller must look at the error and
  // not at the length.
  EXPECT_EQ(take(3, &length), "");
  EXPECT_EQ(c.ca->sqlcode, -9803) << std::string(c.ca->sqlerrmc, c.ca->sqlerrml);
  EXPECT_EQ(length, 1);
  // A text that is too long still leaves its first 60 characters and a blank behind, next to the
  // error.
  EXPECT_EQ(take(4, &length), std::string(60, 'x') + " ");
  EXPECT_EQ(c.ca->sqlcode, -706);
  // An error already set: nothing is copied.
  uint8_t error = 3;
  // Variable 1 has no address, yet error stays 3: the first error wins over one that a lookup
  // would find.
  p01xptrgethostvariable(c.ca, m.xa(), 1, &length, &error, "TEXT");
  EXPECT_EQ(length, 1);
  EXPECT_EQ(error, 3);
  p03sqlcaareainit(c.ca);
  p01xpagethostvariable(c.ca, m.xa(), 1, &length);  // the statement has no parameter
  EXPECT_EQ(c.ca->sqlcode, -702);
}

}  // namespace
