// The value trace: with the long trace on, every moved value stands in the
// trace file behind its label, number and name; long values continue on
// lines that begin " ...   : "; NULL values, result words and the array
// row lines; the invalid-value lines; passwords shown as "?"; nothing with
// the short trace; and a failed write that switches the trace off with
// runtime error 59.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/descriptor_fixture.h"
#include "client/runtime/tests/runtime_fixture.h"
#include "client/runtime/trace_secrets.h"
#include "client/runtime/trace_writer.h"
#include "client/runtime/value_moves.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using descriptor_test::Descriptor;
using descriptor_test::parse_reply;
using descriptor_test::sfi;
using runtime_test::Context;

// Each test runs with a real trace file open under a temporary directory: SetUp puts the file's
// number into the trace area, the runtime calls write to it, and lines() closes it and hands back
// the text for comparison with the full list of expected lines.
class ValueTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    lorva_test::use_diag_file();
    int32_t indicator = 0;
    uint8_t ok = 0;
    sqlfinit(0, &indicator, &ok);
    ASSERT_EQ(ok, 1);
    path_ = dir_.file("trace.pct");
    std::string name = path_;
    // The open gets a pointer and no length, so the path goes in as a fixed field of 64
    // characters, filled up with blanks.
    name.resize(64, ' ');
    uint8_t format = sql_vf_text;
    int32_t reclen = 0;
    int32_t pool_indicator = 0;
    char* pool = nullptr;
    // Starts at a value other than 0, so the assertion below holds only if the open itself
    // reported success.
    uint8_t result = 255;
    char errtext[40];
    sqlfopen(name.c_str(), sql_vf_overwrite, 0, &fileno_, &format, &reclen, &pool_indicator, 0,
             &pool, &result, errtext);
    ASSERT_EQ(result, 0);
    c_.ca->areas.trace->fileno = fileno_;
    // Kind 3 is the long trace, which includes the values. The short-trace test lowers it to 2,
    // and a failed write leaves it at 1.
    c_.xa()->xa_trace_kind = 3;
  }
  void TearDown() override { sqlffinish(); }

  // Closes the trace file and returns its lines.
  std::vector<std::string> lines() {
    // Closing comes before reading, and the number in the trace area goes back to 0 so that
    // nothing later is written under the closed number. A test can therefore call this once, after
    // its last traced call.
    uint8_t result = 255;
    char errtext[40];
    int32_t indicator = 0;
    sqlfclose(&fileno_, 0, &indicator, 0, nullptr, &result, errtext);
    c_.ca->areas.trace->fileno = 0;
    std::vector<std::string> out;
    std::string text = lorva_test::read_file(path_);
    size_t at = 0;
    while (at < text.size()) {
      size_t nl = text.find('\n', at);
      // A last line without a newline is still returned; an empty file gives an empty list.
      if (nl == std::string::npos) nl = text.size();
      out.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    return out;
  }

  // Turns the packet into an execute request: a 12-byte parse id and an empty data part. It wipes
  // the text that parse_reply filled, so it has to come after p04sqldsfi has read the parameter
  // descriptions from there.
  void begin_execute() {
    order_packet& pk = c_.reply();
    std::memset(pk.text, 0, sizeof pk.text);
    std::memcpy(pk.text, "PARSEID-0001", 12);
    pk.text_length = 12;
    pk.part_length = 0;
    c_.ca->areas.packet->stmt_sqlmode = sqlmode_corvan;
  }

  // The trace shows names in a column 32 characters wide, so the expected names are filled with
  // blanks to that width.
  static std::string name(const std::string& n) {
    std::string s = n;
    s.resize(32, ' ');
    return s;
  }

  lorva_test::TempDir dir_;
  std::string path_;
  int32_t fileno_ = 0;
  Context c_;
};

TEST_F(ValueTrace, InputValuesStandInTheTrace) {
  // The last number of each entry is where the value starts, the one before it how many bytes it
  // takes: 1 + 6 = 7, 7 + 5 = 12, 12 + 101 = 113, and so on. An entry that changes its size shifts
  // all those after it.
  parse_reply(c_.reply(), {sfi(1, 0, 2, 5, 0, 6, 1), sfi(1, 0, 0, 5, 2, 5, 7),
                           sfi(1, 0, 2, 100, 0, 101, 12), sfi(1, 0, 3, 2, 0, 3, 113),
                           sfi(1, 0, 23, 1, 0, 2, 116), sfi(1, 0, 0, 3, 1, 4, 118),
                           sfi(1, 0, 2, 3, 0, 4, 122)});
  Descriptor d(7);
  p04sqldsfi(c_.ca, c_.xa(), d.da, 0, 0);
  char ab[3] = "AB";
  char price[8] = "123.45";
  std::string long_text;
  // The digits 0 to 9 repeated to 100 characters. The trace breaks them after 30, and the other 70
  // fit on one continuation line.
  for (int i = 0; i < 100; ++i) long_text += static_cast<char>('0' + i % 10);
  // The first two bytes are the length of the varchar, 2 with the low byte first; the value is AB
  // 01, which the trace shows as hexadecimal digits.
  unsigned char key[4] = {2, 0, 0xAB, 0x01};
  char flag = 1;
  // Column 6 keeps one digit after the point, so 1.25 arrives as 1.3 with a warning, while sqlcode
  // stays 0.
  double cut = 1.25;
  int32_t null = -1;
  auto bind = [](sqlvartype& v, int16_t type, void* address, int32_t length) {
    v.hostvartype = type;
    v.hostvaraddr = address;
    v.collength = length;
    v.colfrac = 0;
    v.hostvarsize = length;
  };
  bind(d.var(0), htype_charc, ab, 3);
  bind(d.var(1), htype_charc, price, 8);
  bind(d.var(2), htype_char, long_text.data(), 100);
  bind(d.var(3), htype_varchar, key, 4);
  bind(d.var(4), htype_charc, &flag, 1);
  bind(d.var(5), htype_float8, &cut, 8);
  bind(d.var(6), htype_charc, ab, 3);
  // A negative indicator makes the value NULL: the trace shows IS NULL although the variable still
  // points to "AB".
  d.var(6).hostindaddr = &null;
  begin_execute();
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c_.ca, c_.xa(), d.da, &loop);
  EXPECT_EQ(c_.ca->sqlcode, 0);
  const std::vector<std::string> expected = {
      "INPUT  :    1: " + name("COLUMN1") + ": AB",
      "INPUT  :    2: " + name("COLUMN2") + ":  123.45",
      "INPUT  :    3: " + name("COLUMN3") + ": " + long_text.substr(0, 30),
      " ...   : " + long_text.substr(30, 70),
      "INPUT  :    4: " + name("COLUMN4") + ": AB01",
      "INPUT  :    5: " + name("COLUMN5") + ": TRUE",
      // The truncation's warning goes through the reply processing, which
      // writes its line as the value is converted.
      "WARNING: W1--------------",
      "INPUT  :    6: " + name("COLUMN6") + ":   1.3 TRUNCATED",
      "INPUT  :    7: " + name("COLUMN7") + ":  IS NULL",
  };
  EXPECT_EQ(lines(), expected);
}

TEST_F(ValueTrace, OutputValuesAndInvalidValues) {
  descriptor_test::describe_reply(c_.reply(), {{"NAME", sfi(0, 0, 2, 4, 0, 5, 1)},
                                               {"DAY", sfi(0, 0, 4, 10, 0, 11, 6)}});
  Descriptor d(2);
  p04sqldsfi(c_.ca, c_.xa(), d.da, 1, 0);
  char name_value[10] = {};
  int32_t day = 0;
  int32_t ind[2] = {};
  d.var(0).hostvartype = htype_charc;
  d.var(0).hostvaraddr = name_value;
  d.var(0).collength = 10;
  d.var(0).hostindaddr = &ind[0];
  // A date column bound to an integer cannot be converted. That gives -817, and the lines about
  // the error come before the value's own line.
  d.var(1).hostvartype = htype_int4;
  d.var(1).hostvaraddr = &day;
  d.var(1).collength = 4;
  d.var(1).hostindaddr = &ind[1];
  order_packet& pk = c_.reply();
  // Each value has one byte in front of it: NAME takes bytes 1 to 5 (" Ann "), DAY bytes 6 to 16.
  // The copy of 16 leaves out the terminator. The HEX-VALUE line expected below is the ten
  // characters 2024-01-31 without that front byte.
  const char row[] = " Ann  2024-01-31";
  std::memcpy(pk.text, row, 16);
  pk.text_length = 0;
  pk.part_length = 16;
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(c_.ca, c_.xa(), d.da, &loop);
  EXPECT_EQ(c_.ca->sqlcode, -817);
  const std::vector<std::string> expected = {
      "OUTPUT :    1: " + name("NAME") + ": Ann",
      "SQLCODE:  -817       INCOMPATIBLE DATA TYPES                 ",
      "HOST-VARIABLE : DATATYP =  1     LENGTH =  4      ",
      "KERN-VARIABLE : DATATYP =  4     LENGTH =  10     ",
      "HEX-VALUE     : 323032342D30312D3331",
      "OUTPUT :    2: " + name("DAY") + ":  INCOMPATIBLE",
  };
  EXPECT_EQ(lines(), expected);
}

TEST_F(ValueTrace, ArrayRowsAndTheShortTrace) {
  parse_reply(c_.reply(), {sfi(1, 0, 15, 5, 0, 5, 1)});
  Descriptor d(1);
  p04sqldsfi(c_.ca, c_.xa(), d.da, 0, 0);
  int16_t values[2] = {3, -4};
  d.var(0).hostvartype = htype_int2;
  d.var(0).hostvaraddr = values;
  d.var(0).collength = 2;
  d.var(0).hostcolsize = 2;
  // Two rows are sent from one variable; hostcolsize is the step of 2 bytes from 3 to -4. Each row
  // gets its own ROWNO line.
  d.da->sqlloop = 2;
  begin_execute();
  // Has to follow begin_execute, which copies the parse id anew. The second begin_execute below
  // puts the '0' back, so this byte counts for the first run alone.
  c_.reply().text[10] = 70;
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c_.ca, c_.xa(), d.da, &loop);
  // The short trace writes no values.
  c_.xa()->xa_trace_kind = 2;
  begin_execute();
  p04loopinit(&loop);
  p04sqldin(c_.ca, c_.xa(), d.da, &loop);
  const std::vector<std::string> expected = {
      "ARR-CNT**   2",
      "ROWNO****   1",
      "INPUT  :    1: " + name("COLUMN1") + ":      3",
      "ROWNO****   2",
      "INPUT  :    1: " + name("COLUMN1") + ":     -4",
      "SQLCODE:  -856       INVALID NUMBER OF COUNT                 ",
  };
  // The input runs twice but each row is listed once, which shows that the second run added no
  // value or row lines.
  EXPECT_EQ(lines(), expected);
}

TEST_F(ValueTrace, PasswordValuesShowAsAQuestionMark) {
  // The statement as the command trace shows it before its execute: its
  // second parameter is bound to the password column.
  const std::string statement = "INSERT INTO T (NAME, PASSWORD, NOTE) VALUES (?, ?, ?)";
  order_packet& pk = c_.reply();
  std::memcpy(pk.text, statement.data(), statement.size());
  pk.text_length = static_cast<int16_t>(statement.size());
  // Has to run while the packet still holds the statement, since parse_reply overwrites it. The
  // parameters are traced as COLUMN1 to COLUMN3, so the link from the second one to PASSWORD comes
  // from this text.
  trace_note_statement(c_.ca);
  parse_reply(pk, {sfi(1, 0, 2, 8, 0, 9, 1), sfi(1, 0, 2, 8, 0, 9, 10),
                   sfi(0, 0, 2, 8, 0, 9, 19)});
  Descriptor d(3);
  p04sqldsfi(c_.ca, c_.xa(), d.da, 0, 0);
  char user[] = "DEUSER";
  char secret[] = "s3cret";
  d.var(0).hostvartype = htype_charc;
  d.var(0).hostvaraddr = user;
  d.var(0).collength = sizeof user;
  d.var(1).hostvartype = htype_charc;
  d.var(1).hostvaraddr = secret;
  d.var(1).collength = sizeof secret;
  d.var(2).hostvartype = htype_charc;
  // The same secret bound to NOTE appears in clear, so the masking goes by the column and not by
  // the content.
  d.var(2).hostvaraddr = secret;
  d.var(2).collength = sizeof secret;
  begin_execute();
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldin(c_.ca, c_.xa(), d.da, &loop);
  EXPECT_EQ(c_.ca->sqlcode, 0);

  // A result column named like a password.
  descriptor_test::describe_reply(pk, {{"NAME", sfi(0, 0, 2, 4, 0, 5, 1)},
                                       {"DBPASSWORD", sfi(0, 0, 2, 6, 0, 7, 6)}});
  Descriptor out(2);
  p04sqldsfi(c_.ca, c_.xa(), out.da, 1, 0);
  char name_value[5] = {};
  int32_t number = 0;
  int32_t ind[2] = {};
  out.var(0).hostvartype = htype_charc;
  out.var(0).hostvaraddr = name_value;
  out.var(0).collength = 5;
  out.var(0).hostindaddr = &ind[0];
  out.var(1).hostvartype = htype_int4;  // an invalid value: the kernel's bytes stay unshown
  out.var(1).hostvaraddr = &number;
  out.var(1).collength = 4;
  out.var(1).hostindaddr = &ind[1];
  // NAME takes the first 5 bytes and DBPASSWORD the other 7. "hidden" is no number, so moving it
  // to the integer fails with -9806, and the expected lines have no HEX-VALUE line.
  const char row[] = " Ann  hidden";
  std::memcpy(pk.text, row, 12);
  pk.text_length = 0;
  pk.part_length = 12;
  p04loopinit(&loop);
  p04sqldout(c_.ca, c_.xa(), out.da, &loop);
  EXPECT_EQ(c_.ca->sqlcode, -9806);
  const std::vector<std::string> expected = {
      "INPUT  :    1: " + name("COLUMN1") + ": DEUSER",
      "INPUT  :    2: " + name("COLUMN2") + ": ?",
      "INPUT  :    3: " + name("COLUMN3") + ": s3cret",
      "OUTPUT :    1: " + name("NAME") + ": Ann",
      "SQLCODE:  -9806      INVALID OUTPUT VALUE                    ",
      "HOST-VARIABLE : DATATYP =  1     LENGTH =  4      ",
      "KERN-VARIABLE : DATATYP =  2     LENGTH =  6      ",
      "OUTPUT :    2: " + name("DBPASSWORD") + ":  INVALID",
  };
  const std::vector<std::string> got = lines();
  EXPECT_EQ(got, expected);
  // Checked apart from the full comparison, so a failure names the very line that shows the
  // password.
  for (const std::string& line : got) {
    EXPECT_EQ(line.find("hidden"), std::string::npos) << line;
  }
}

TEST_F(ValueTrace, AFailedWriteSwitchesTheTraceOff) {
  c_.ca->areas.trace->fileno = 7;  // no file is open under that number
  // The line is first gathered in the trace area; the write that fails is the one in
  // p08vfwritetrace.
  trace_append(c_.ca, "A LINE");
  p08vfwritetrace(c_.ca, c_.xa());
  EXPECT_EQ(c_.ca->sqlcode, -816);
  EXPECT_EQ(c_.ca->sqlerrml, 65);
  // The message has 65 characters; this compares its first 22.
  EXPECT_EQ(std::string(c_.ca->sqlerrmc, 22), "TRACE FILE WRITE ERROR");
  // The kind is kept in two places, and both have to drop to 1. The file number and the gathered
  // line are cleared as well, so the lost line is not kept for a later write.
  EXPECT_EQ(c_.xa()->xa_trace_kind, 1);
  EXPECT_EQ(c_.ca->areas.trace->kind, 1);
  EXPECT_EQ(c_.ca->areas.trace->fileno, 0);
  EXPECT_EQ(c_.ca->areas.trace->line_length, 0);
}

}  // namespace
