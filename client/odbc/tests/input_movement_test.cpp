// Tests of input movement: the length word's NULL and data-at-execution
// rules over a row of parameters, the next data-at-execution parameter,
// the text adjustments (escapes, decimal commas, the 254-character copy),
// pieces of a LONG value, SQL_C_BIT as one byte, -5 never replacing a
// bound C type, and the statement scanner the escapes are read with.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/statement_symbols.h"
#include "client/odbc/tests/described_row.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"
#include "testing/guarded_buffer.h"

namespace {

using driver_test::bind_input;
using driver_test::Column;
using lorva_test::GuardedBuffer;
using Params = driver_test::DescribedRow;

// Reads the indicator that input movement leaves for the parameter: 0 for a value and -1 for a
// NULL. The four bytes are copied out, so the pointer needs neither the type nor the alignment of
// an int32_t.
int32_t indicator_of(const attr_array& e) {
  int32_t v = 0;
  std::memcpy(&v, e.opt_null_ptr, 4);
  return v;
}

// Reads up to the first NUL, so it suits only parameters whose value buffer holds a terminated
// text.
std::string text_at(const attr_array& e) { return static_cast<const char*>(e.esq_ptr); }

// ---- One parameter ----------------------------------------------------------------------

struct OneCase {
  const char* what;
  Column column;
  int16_t c_type;
  std::string value;     // the application's bytes ("" and no_value: a null pointer)
  // Separates a null pointer from an empty text, which `value` alone cannot do: with length 0 a
  // null pointer is an empty value for a character column, while an empty text is refused for a
  // date.
  bool no_value;
  bool word;             // a length word is given
  int32_t length;        // its value
  // Expected both as the result of apgput and as the state kept in the entry.
  api_retcode rc;
  std::string sent;      // the parameter's text in the value buffer ("" not looked at)
};

TEST(InputMovement, OneParameterByItsLengthWordAndCType) {
  // "1.5" and 251 zeros make exactly 254 characters, and the 46 letters behind them bring the text
  // to 300. The number is accepted only if reading stops before the first "x".
  const std::string long_number = "1.5" + std::string(251, '0') + std::string(46, 'x');
  // The third value of a column is its nullable flag. Text for number and date columns is adjusted
  // before it is checked, so "12,5" becomes "12.5" and "{d '1997-01-31'}" loses its escape and
  // quotes. For a C long the length word 0 is not taken as a length: the four bytes 2A 00 00 00
  // still give "42".
  const std::vector<OneCase> cases = {
      {"a decimal comma", {dtype_fixed, 5, 1, 1}, SQL_C_CHAR, "12,5", false, true, SQL_NTS, API_OK,
       "12.5"},
      {"a date escape", {dtype_date, 10, 1}, SQL_C_CHAR, "{d '1997-01-31'}", false, true, SQL_NTS,
       API_OK, "1997-01-31"},
      {"a quoted date", {dtype_date, 10, 1}, SQL_C_CHAR, "'1997-01-31'", false, true, SQL_NTS,
       API_OK, "1997-01-31"},
      {"a timestamp escape in capitals", {dtype_timestamp, 26, 1}, SQL_C_CHAR,
       "{TS '1997-01-31 12:00:00.000000'}", false, true, SQL_NTS, API_OK,
       "1997-01-31 12:00:00.000000"},
      {"an empty text is no date", {dtype_date, 10, 1}, SQL_C_CHAR, "", false, true, 0,
       API_NOT_DATE, ""},
      {"an empty text is no number", {dtype_fixed, 5, 1, 1}, SQL_C_CHAR, "", false, true, 0,
       API_NOT_NUMBER, ""},
      {"a negative length for a number", {dtype_fixed, 5, 1, 1}, SQL_C_CHAR, "12", false, true, -99,
       API_INVALID_LENGTH, ""},
      {"300 characters are read up to the 254th", {dtype_fixed, 5, 1, 1}, SQL_C_CHAR, long_number,
       false, true, SQL_NTS, API_OK, "1.5"},
      {"a null value with length 5", {dtype_char, 10, 1}, SQL_C_CHAR, "", true, true, 5,
       API_INVALID_LENGTH, ""},
      {"a null value with length 0: an empty value", {dtype_char2, 10, 1}, SQL_C_CHAR, "", true,
       true, 0, API_OK, ""},
      {"-99 is a length, not data at execution", {dtype_char, 10, 1}, SQL_C_CHAR, "abc", false,
       true, -99, API_INVALID_LENGTH, ""},
      {"no length word: up to the NUL", {dtype_char2, 10, 1}, SQL_C_CHAR, "abc", false, false, 0,
       API_OK, "abc"},
      {"a length cuts the text", {dtype_char2, 10, 1}, SQL_C_CHAR, "abcdef", false, true, 2, API_OK,
       "ab"},
      {"-5 gives a text the column's length", {dtype_char2, 4, 1}, SQL_C_CHAR,
       std::string("abcd", 4), false, true, length_of_column, API_OK, "abcd"},
      {"a C long into a decimal", {dtype_fixed, 5, 1}, SQL_C_LONG, std::string("\x2A\0\0\0", 4),
       false, true, 0, API_OK, "42"},
      {"a C long without a value", {dtype_fixed, 5, 1}, SQL_C_LONG, "", true, true, 0,
       API_INVALID_LENGTH, ""},
      {"binary into a decimal is refused", {dtype_fixed, 5, 1}, SQL_C_BINARY, "12", false, true, 2,
       API_NOT_OK, ""},
      {"an unknown C type", {dtype_char, 5, 1}, 42, "12", false, true, 2, API_NOT_OK, ""},
  };
  for (const OneCase& c : cases) {
    SCOPED_TRACE(c.what);
    Params p({c.column}, 0);
    ASSERT_EQ(API_OK, p.ok);
    ASSERT_EQ(API_OK, p.set_up(0));
    // The value stands in guarded memory with a single NUL behind it, so a read past the given
    // text does not go unnoticed.
    GuardedBuffer value(c.value + '\0');
    int32_t length = c.length;
    bind_input(p.entries[0], c.c_type, SQL_CHAR, c.no_value ? nullptr : value.data(),
               c.word ? &length : nullptr);
    EXPECT_EQ(c.rc, apgput(p.entries.data(), 1));
    // With one parameter the result of the row and the state of the entry must agree. In a longer
    // row, the entry states tell which parameter caused the result.
    EXPECT_EQ(c.rc, p.entries[0].piece_state);
    // Only as many bytes as the expected text has are compared, so whatever stands behind it in
    // the value buffer is not judged.
    if (c.rc == API_OK && !c.sent.empty()) {
      EXPECT_EQ(c.sent, std::string(static_cast<char*>(p.entries[0].esq_ptr), c.sent.size()));
    }
    if (c.rc == API_OK) {
      // None of the cases sends a NULL, so an accepted value has the indicator 0, also when it was
      // given as a null pointer with length 0.
      EXPECT_EQ(0, indicator_of(p.entries[0]));
    }
  }
}

// ---- Rows of parameters -------------------------------------------------------------------

TEST(InputMovement, NullsByTheLengthWord) {
  Params p({{dtype_char2, 10, 1}, {dtype_char2, 10, 0}}, 0);
  ASSERT_EQ(API_OK, p.set_up(0));
  int32_t null = SQL_NULL_DATA;
  bind_input(p.entries[0], SQL_C_CHAR, SQL_CHAR, "x", &null);
  bind_input(p.entries[1], SQL_C_CHAR, SQL_CHAR, "y", nullptr);
  // A marker put into the value buffer before the call. It must survive, because for a NULL only
  // the indicator and the flag are set.
  std::strcpy(reinterpret_cast<char*>(p.entries[0].esq_ptr), "untouched");
  EXPECT_EQ(API_OK, apgput(p.entries.data(), 2));
  EXPECT_EQ(-1, indicator_of(p.entries[0]));
  EXPECT_EQ(1, p.entries[0].null_flag);
  EXPECT_EQ("untouched", text_at(p.entries[0])) << "a NULL is not converted";
  EXPECT_EQ("y", text_at(p.entries[1]));
  // NULL for a parameter that is not nullable.
  bind_input(p.entries[1], SQL_C_CHAR, SQL_CHAR, "y", &null);
  // The first parameter is still bound as NULL and its column allows that, so the refusal comes
  // from the second one, whose nullable flag is 0.
  EXPECT_EQ(API_NULL_NOT_ALLOWED, apgput(p.entries.data(), 2));
}

TEST(InputMovement, DataAtExecutionDoesNotStopTheOthers) {
  Params p({{dtype_char2, 10, 1}, {dtype_char2, 10, 1}, {dtype_integer, 10, 1},
            {dtype_long_char, 0, 1}},
           0);
  // The LONG parameter gets a buffer of its own, held by a handle in the handle table. The test
  // frees it at the end through `longhnld`.
  ASSERT_EQ(1, apmalong(p.entries.data(), 4));
  ASSERT_EQ(API_OK, p.set_up(0));
  // Two ways to ask for data at execution: the plain SQL_DATA_AT_EXEC, and -100, which is
  // SQL_LEN_DATA_AT_EXEC(0). Values from -100 down carry an announced length, which is why -99 was
  // refused as a length in the table above.
  int32_t at_exec = SQL_DATA_AT_EXEC, nts = SQL_NTS, long_at_exec = -100;
  const int32_t number = 42;
  // With data at execution the value pointer is not read as an address. 7 and 9 are tokens, which
  // pa04gparm must hand back unchanged so that the application can tell its parameters apart.
  bind_input(p.entries[0], SQL_C_CHAR, SQL_CHAR, reinterpret_cast<void*>(7), &at_exec);
  bind_input(p.entries[1], SQL_C_CHAR, SQL_CHAR, "abc", &nts);
  bind_input(p.entries[2], SQL_C_LONG, SQL_INTEGER, &number, nullptr);
  bind_input(p.entries[3], SQL_C_CHAR, SQL_LONGVARCHAR, reinterpret_cast<void*>(9), &long_at_exec);
  // The result says that data is still missing, but the parameters that have their values are
  // converted in the same call.
  EXPECT_EQ(API_NEED_DATA, apgput(p.entries.data(), 4));
  EXPECT_EQ("abc", text_at(p.entries[1]));
  int32_t moved = 0;
  std::memcpy(&moved, p.entries[2].esq_ptr, 4);
  EXPECT_EQ(42, moved) << "a parameter without a length word is converted too";
  EXPECT_EQ(API_NEED_DATA, p.entries[0].piece_state);
  // The parameters that wait: first the others, then the LONG ones.
  p.stmt.number_parms = 4;
  // The search starts from "none yet", and each call goes on from the index kept in
  // `data_at_exec`. The last argument selects the group: 1 for ordinary parameters, 0 for LONG
  // ones. Here the first call finds index 0 with token 7, the second finds nothing, and the third
  // finds index 3 with token 9.
  p.stmt.data_at_exec = no_data_at_exec;
  void* token = nullptr;
  EXPECT_EQ(1, pa04gparm(p.entries.data(), &p.stmt, &token, 1));
  EXPECT_EQ(0, p.stmt.data_at_exec);
  EXPECT_EQ(reinterpret_cast<void*>(7), token);
  // The call returns 1 also when it finds no further parameter. Only `data_at_exec` shows that the
  // group is finished, so a caller must look there and not at the result.
  EXPECT_EQ(1, pa04gparm(p.entries.data(), &p.stmt, &token, 1));
  EXPECT_EQ(no_data_at_exec, p.stmt.data_at_exec) << "no other non-LONG one";
  EXPECT_EQ(1, pa04gparm(p.entries.data(), &p.stmt, &token, 0));
  EXPECT_EQ(3, p.stmt.data_at_exec);
  EXPECT_EQ(reinterpret_cast<void*>(9), token);
  apgunset(p.entries.data(), 4);
  apdfree(p.entries[3].longhnld);
}

TEST(InputMovement, AnInputParameterWithoutAnInputBinding) {
  Params p({{dtype_char2, 10, 1}, {dtype_char2, 10, 1}, {dtype_char2, 10, 1},
            {dtype_char2, 10, 1}},
           0);
  ASSERT_EQ(API_OK, p.set_up(0));
  // Parameter 0 has no binding at all. Described as output, it is passed over and does not cause
  // the error.
  p.var(0).colio = 1;  // described as output: not an input parameter
  p.entries[0].esq_io = 1;
  bind_input(p.entries[1], SQL_C_CHAR, SQL_CHAR, "b", nullptr);
  // This is the one that fails: the statement wants an input here, but the application bound the
  // parameter for output only.
  p.entries[1].fParamType = SQL_PARAM_OUTPUT;
  bind_input(p.entries[2], SQL_C_CHAR, SQL_CHAR, "c", nullptr);
  // Bound as correctly as the one before it, so its empty text shows that the loop ended and not
  // that the binding was refused.
  bind_input(p.entries[3], SQL_C_CHAR, SQL_CHAR, "d", nullptr);
  EXPECT_EQ(API_FEW_BOUNDS, apgput(p.entries.data(), 4));
  EXPECT_EQ("c", text_at(p.entries[2])) << "the next parameter is still moved";
  EXPECT_EQ("", text_at(p.entries[3])) << "the loop ends behind it";
}

TEST(InputMovement, PiecesOfALongValueAreAppendedUntilItsBufferIsFull) {
  // The last argument limits the LONG value to 10 bytes. Pieces of four bytes therefore give 4,
  // then 8, and then only "ij" of "ijkl" still fits.
  Params p({{dtype_long_char, 0, 1}}, 0, 10);
  ASSERT_EQ(1, apmalong(p.entries.data(), 1));
  ASSERT_EQ(API_OK, p.set_up(0));
  attr_array& e = p.entries[0];
  int32_t length = 4;
  bind_input(e, SQL_C_CHAR, SQL_LONGVARCHAR, "abcd", &length);
  EXPECT_EQ(API_OK, apgput(p.entries.data(), 1));
  EXPECT_EQ(4, apggvstrl(e.esq_ptr));
  bind_input(e, SQL_C_CHAR, SQL_LONGVARCHAR, "efgh", &length);
  // Later pieces go straight to apgctos. `moved_len` carries the number of bytes already stored
  // from call to call, so the same variable must be passed each time and must not be reset between
  // pieces of one value.
  EXPECT_EQ(API_OK, apgctos(SQL_LONGVARCHAR, e.esq_ptr, e.esq_len, 0, &e.moved_len, SQL_C_CHAR,
                            e.rgbValue, e.pcbValue));
  EXPECT_EQ(8, apggvstrl(e.esq_ptr));
  EXPECT_EQ("abcdefgh", std::string(reinterpret_cast<char*>(apgvstraddr(e.esq_ptr)), 8));
  // The third piece fills the value's 10 bytes and is cut.
  bind_input(e, SQL_C_CHAR, SQL_LONGVARCHAR, "ijkl", &length);
  EXPECT_EQ(API_TRUNCATE, apgctos(SQL_LONGVARCHAR, e.esq_ptr, e.esq_len, 0, &e.moved_len,
                                  SQL_C_CHAR, e.rgbValue, e.pcbValue));
  EXPECT_EQ(10, e.moved_len);
  // The full value is kept for comparison: one more piece must report the cut and change neither
  // the bytes nor the count.
  const std::string full(reinterpret_cast<char*>(apgvstraddr(e.esq_ptr)), 10);
  EXPECT_EQ(API_TRUNCATE, apgctos(SQL_LONGVARCHAR, e.esq_ptr, e.esq_len, 0, &e.moved_len,
                                  SQL_C_CHAR, e.rgbValue, e.pcbValue))
      << "no room left";
  EXPECT_EQ(full, std::string(reinterpret_cast<char*>(apgvstraddr(e.esq_ptr)), 10));
  EXPECT_EQ(10, e.moved_len);
  // A cut LONG value is no failure of the row: its pieces follow.
  e.moved_len = 0;
  int32_t twelve = 12;
  bind_input(e, SQL_C_CHAR, SQL_LONGVARCHAR, "abcdefghijkl", &twelve);
  // Twelve bytes do not fit into ten. The entry keeps API_TRUNCATE, while the row as a whole still
  // reports API_OK.
  EXPECT_EQ(API_OK, apgput(p.entries.data(), 1));
  EXPECT_EQ(API_TRUNCATE, e.piece_state);
  apgunset(p.entries.data(), 1);
  apdfree(e.longhnld);
}

// ---- One byte of SQL_C_BIT, and -5 ---------------------------------------------------------

TEST(InputMovement, ABitIsOneByteIntoBooleanSmallintAndCharacters) {
  struct Case {
    Column column;
    std::string sent;  // the bytes of the parameter's value
  };
  // The number columns receive 1 in their own width of one, two or four bytes, low byte first. The
  // character column receives the digit "1" and a NUL.
  const std::vector<Case> cases = {
      {{dtype_boolean, 1, 1}, std::string("\x01", 1)},
      {{dtype_smallint, 5, 1}, std::string("\x01\x00", 2)},
      {{dtype_integer, 10, 1}, std::string("\x01\x00\x00\x00", 4)},
      {{dtype_char2, 5, 1}, std::string("1\0", 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column.coltype);
    Params p({c.column}, 0);
    ASSERT_EQ(API_OK, p.set_up(0));
    // The gateway's 16-bit flag holds its value in the low byte, first:
    // only that byte may be read.
    GuardedBuffer flag(std::string("\x01", 1));
    // The length word claims two bytes although the buffer has one. For SQL_C_BIT it must not
    // widen the read, or the guarded buffer would be overrun.
    int32_t length = 2;
    bind_input(p.entries[0], SQL_C_BIT, SQL_SMALLINT, flag.data(), &length);
    EXPECT_EQ(API_OK, apgput(p.entries.data(), 1));
    EXPECT_EQ(c.sent, std::string(static_cast<char*>(p.entries[0].esq_ptr), c.sent.size()));
  }
}

TEST(InputMovement, MinusFiveKeepsABoundShortAndReadsTwoBytes) {
  Params p({{dtype_integer, 10, 1}}, 0);
  ASSERT_EQ(API_OK, p.set_up(0));
  GuardedBuffer value(std::string("\xFE\xFF", 2));  // -2 as a short
  // The column is a four-byte integer but the buffer holds two bytes. If -5 made the column's type
  // replace the bound short, the read would run past the buffer and the value would not be -2.
  int32_t length = length_of_column;
  bind_input(p.entries[0], SQL_C_SHORT, SQL_INTEGER, value.data(), &length);
  EXPECT_EQ(API_OK, apgput(p.entries.data(), 1));
  int32_t sent = 0;
  std::memcpy(&sent, p.entries[0].esq_ptr, 4);
  EXPECT_EQ(-2, sent);
}

TEST(InputMovement, DefaultCTypeFollowsTheBoundSqlType) {
  Params p({{dtype_integer, 10, 1}}, 0);
  ASSERT_EQ(API_OK, p.set_up(0));
  GuardedBuffer value(std::string("\x2A\0\0\0", 4));
  int32_t length = 0;
  // SQL_C_DEFAULT leaves the choice to the bound SQL type. SQL_INTEGER means a four-byte integer,
  // so the bytes 2A 00 00 00 arrive as 42 and the length word 0 plays no part.
  bind_input(p.entries[0], SQL_C_DEFAULT, SQL_INTEGER, value.data(), &length);
  EXPECT_EQ(API_OK, apgput(p.entries.data(), 1));
  int32_t sent = 0;
  std::memcpy(&sent, p.entries[0].esq_ptr, 4);
  EXPECT_EQ(42, sent);
}

// ---- Lengths, escapes and the scanner ---------------------------------------------------

TEST(InputMovement, LengthsOfInputValues) {
  const char* text = "hello";
  const int32_t zero = 0, five = 5, nts = SQL_NTS, col = length_of_column, null = SQL_NULL_DATA;
  // The arguments are the length word, the text and the column's length, and -1 means that no
  // valid length exists. A null text is accepted only with an explicit 0, while a missing length
  // word or SQL_NTS counts up to the NUL.
  EXPECT_EQ(0, PA04CLEN(&zero, nullptr, 9));
  EXPECT_EQ(-1, PA04CLEN(&five, nullptr, 9));
  EXPECT_EQ(-1, PA04CLEN(nullptr, nullptr, 9));
  EXPECT_EQ(5, PA04CLEN(nullptr, text, 9));
  EXPECT_EQ(5, PA04CLEN(&nts, text, 9));
  EXPECT_EQ(9, PA04CLEN(&col, text, 9));
  // A given length is returned as it stands, even when it is greater than the column's length of
  // 3. Cutting is not done here.
  EXPECT_EQ(5, PA04CLEN(&five, text, 3));
  EXPECT_EQ(-1, PA04CLEN(&null, text, 9));
}

TEST(InputMovement, EscapesAndDecimalCommas) {
  struct Case {
    std::string in, out;
  };
  // The word behind the brace does not matter, as the {fn ...} case shows. An escape without its
  // closing quote and brace stays as it was, doubled quotes inside the text stay doubled, and a
  // fraction of twelve digits comes out with nine, which makes a text of 29 characters.
  const std::vector<Case> dates = {
      {"{d '1997-01-31'}", "1997-01-31"},
      {"{t '12:30:00'}", "12:30:00"},
      {"{ts '1997-01-31 12:30:00'}", "1997-01-31 12:30:00"},
      {"{fn '1997-01-31'}", "1997-01-31"},
      {"'1997-01-31'", "1997-01-31"},
      {"1997-01-31", "1997-01-31"},
      {"{d '1997-01-31", "{d '1997-01-31"},
      {"'it''s'", "it''s"},
      {"{d '1997-01-31 12:30:00.123456789012'}", "1997-01-31 12:30:00.123456789"},
  };
  for (const Case& c : dates) {
    // The routine rewrites the text in place, so it needs a writable copy with its NUL and not the
    // string of the case.
    std::vector<char> text(c.in.begin(), c.in.end());
    text.push_back('\0');
    pa04gpatchdate(text.data());
    EXPECT_EQ(c.out, text.data()) << c.in;
  }
  // Each comma becomes a point without a look at the number as a whole: two commas give two
  // points, and refusing such a text is left to a later check.
  char number[] = "1,234,5";
  pa04gpatchnumber(number);
  EXPECT_STREQ("1.234.5", number);
}

TEST(StatementSymbols, SymbolsSeparatorsAndQuotes) {
  struct Case {
    std::string text;
    std::vector<std::string> symbols;  // "q:" marks a closed quoted symbol
  };
  // White space only divides symbols, while other separators are symbols themselves. Quotes are
  // taken off and reported through the flag, and a doubled quote inside is kept as two characters.
  // A quote that is not closed still gives its text but is not marked as quoted.
  const std::vector<Case> cases = {
      {"  select a,b from \"T\" where x='it''s'",
       {"select", "a", ",", "b", "from", "q:T", "where", "x", "=", "q:it''s"}},
      {"{d '1997-01-31'}", {"{", "d", "q:1997-01-31", "}"}},
      {"f(x);", {"f", "(", "x", ")", ";"}},
      {"'open", {"open"}},
      {"", {}},
      {"   \t\n", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    const char* p = c.text.c_str();
    int16_t quoted = -1;
    char symbol[20];
    // Each call returns the position behind the symbol it read, which is where the next call
    // starts. A null pointer ends the loop, and a blank text gives it at once.
    while ((p = pa01NextSymbol(p, &quoted, symbol, sizeof symbol)) != nullptr) {
      got.push_back((quoted == 1 ? "q:" : "") + std::string(symbol));
    }
    EXPECT_EQ(c.symbols, got) << c.text;
  }
  // Cut to the buffer, and without a buffer only the position.
  char small[4];
  int16_t quoted = 0;
  const char* text = "abcdefg rest";
  // Four bytes hold three characters and the NUL. The returned position still lies behind all
  // seven characters, so a cut symbol does not leave its rest to be read as the next one.
  const char* after = pa01NextSymbol(text, &quoted, small, sizeof small);
  EXPECT_STREQ("abc", small);
  EXPECT_EQ(text + 7, after);
  EXPECT_EQ(text + 7, pa01NextSymbol(text, &quoted, nullptr, 0));
  EXPECT_EQ(nullptr, pa01NextSymbol(nullptr, &quoted, small, sizeof small));
  EXPECT_EQ(1, issep('{'));
  EXPECT_EQ(0, issep('a'));
  // The NUL is not counted as a separator, so code that looks for the end of a text has to test
  // for it separately.
  EXPECT_EQ(0, issep('\0'));
}

}  // namespace
