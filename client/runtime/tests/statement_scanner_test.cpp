// The statement text scanner: its symbol table over quotes, doubled quotes,
// comment marks, words, parameters and numbers; the end of a text without
// end sign or with an unclosed quote, read from buffers of exactly the
// text's size; upper-casing outside quotes; the word search; the number
// fields and the digit readers.
#include "client/runtime/statement_scanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Symbol {
  std::string text;  // the symbol as the buffer holds it at its position
  int16_t kind;
};

struct ScanCase {
  const char* name;
  std::string text;
  // With '-' the text :b-1 is one parameter; with '_' it falls into :b, a minus sign and the
  // number 1.
  char extra;
  std::vector<Symbol> symbols;  // up to and including the first of kind 4
};

// A heap buffer of exactly the text's size, so that a read past it shows.
std::unique_ptr<unsigned char[]> exact(const std::string& text) {
  // No zero byte follows the text, so the scanner has to stop by the length it is given.
  auto b = std::make_unique<unsigned char[]>(text.size());
  std::memcpy(b.get(), text.data(), text.size());
  return b;
}

// Walks a text by feeding each call's next position into the following call, and collects the
// symbols up to the first of kind 4. Positions count from 1, hence the - 1 at the buffer. The
// guard ends the walk after 100 calls if the scanner does not advance.
std::vector<Symbol> scan(const std::string& text, char extra) {
  auto buffer = exact(text);
  auto last = static_cast<int32_t>(text.size());
  std::vector<Symbol> out;
  int32_t start = 1;
  for (int guard = 0; guard < 100; ++guard) {
    // No position, length or kind can be -7, so an output that still holds it was not written.
    // When nothing but blanks is left, kind is set and the other three stay untouched.
    int32_t position = -7, length = -7, next = -7;
    int16_t kind = -7;
    p05cnext2symbol(buffer.get(), last, start, &position, &length, &kind, &next, extra);
    if (position == -7) {  // nothing handed back: the end of the text
      EXPECT_EQ(kind, symbol_end);
      EXPECT_EQ(length, -7);
      EXPECT_EQ(next, -7);
      out.push_back({"", kind});
      break;
    }
    EXPECT_GE(position, 1);
    EXPECT_LE(position + length - 1, last);
    // Taken from the buffer and not from the given text, because the scanner closes up doubled
    // quotes in place: 'it''s' is then held as it's.
    out.push_back({std::string(reinterpret_cast<const char*>(&buffer[position - 1]),
                               static_cast<size_t>(length)),
                   kind});
    // Leaves before the progress check, since the next position does not move past an end sign.
    if (kind == symbol_end) break;
    EXPECT_GT(next, start);
    start = next;
  }
  return out;
}

// Kinds as the rows show them: 8 a word or a name in double quotes, 21 a literal, 22 a whole
// number, 6 a number with a point, 7 one with an exponent, 13 a parameter, 0 what has no kind of
// its own. 1.5E+10 is a 7, but 1.5E+100 with its third exponent digit is a 0, and 2e3 falls into
// the number 2 and the word e3. Without an end sign the last symbol keeps its text but gets kind
// 4, as cd does in "ab cd".
const ScanCase scan_cases[] = {
    {"words, equals and a host variable with a hyphen",
     "SELECT a FROM t WHERE b = :b-1!",
     '-',
     {{"SELECT", 8}, {"a", 8}, {"FROM", 8}, {"t", 8}, {"WHERE", 8}, {"b", 8}, {"=", 5},
      {":b-1", 13}, {"", 4}}},
    {"the same host variable without the extra character", "b = :b-1!", '_',
     {{"b", 8}, {"=", 5}, {":b", 13}, {"-", 12}, {"1", 22}, {"", 4}}},
    {"a literal with a doubled quote is moved together", "x = 'it''s' !", '-',
     {{"x", 8}, {"=", 5}, {"it's", 21}, {"", 4}}},
    {"an empty literal and a hexadecimal literal", "'' X'4142' !", '-',
     {{"", 21}, {"4142", 21}, {"", 4}}},
    {"names in double quotes keep their doubled quotes and their case",
     "\"My \"\"x\"\"\" \"\" y!", '-', {{"My \"\"x\"\"", 8}, {"", 8}, {"y", 8}, {"", 4}}},
    {"quotes inside the other quotes", "'a\"b' \"c'd\"!", '-',
     {{"a\"b", 21}, {"c'd", 8}, {"", 4}}},
    {"identifier characters", "#a $b ^c _d A1_$#^!", '-',
     {{"#a", 8}, {"$b", 8}, {"^c", 8}, {"_d", 8}, {"A1_$#^", 8}, {"", 4}}},
    {"numbers with points, signs and exponents",
     "1.5E+10 1.5E-1 1.5E10 1.5E+100 12. . .5 7 1E 1E+ 2e3!", '-',
     {{"1.5E+10", 7}, {"1.5E-1", 7}, {"1.5E10", 7}, {"1.5E+100", 0}, {"12.", 6}, {".", 16},
      {".5", 6}, {"7", 22}, {"1E", 0}, {"1E+", 0}, {"2", 22}, {"e3", 8}, {"", 4}}},
    {"a signed number is a sign and a number", "-12 +3.5!", '-',
     {{"-", 12}, {"12", 22}, {"+", 15}, {"3.5", 6}, {"", 4}}},
    {"operators and single characters", "a<=b<>c>=d<e>f,g/h;(i)*j|k!", '-',
     {{"a", 8}, {"<=", 0}, {"b", 8}, {"<>", 0}, {"c", 8}, {">=", 0}, {"d", 8}, {"<", 0},
      {"e", 8}, {">", 0}, {"f", 8}, {",", 2}, {"g", 8}, {"/", 3}, {"h", 8}, {";", 19},
      {"(", 10}, {"i", 8}, {")", 18}, {"*", 20}, {"j", 8}, {"|", 0}, {"k", 8}, {"", 4}}},
    {"parameters and lone colons", ": x :=1 ? :_a :9 :a.b[1]!", '-',
     {{":", 0}, {"x", 8}, {":", 0}, {"=", 5}, {"1", 22}, {"?", 13}, {":_a", 13}, {":9", 13},
      {":a.b[1]", 13}, {"", 4}}},
    {"a point not followed by digits", "a.b!", '-', {{"a", 8}, {".", 16}, {"b", 8}, {"", 4}}},
    // Comments are no symbols of their own: their marks scan as the
    // characters they are, and the words inside them as words.
    {"comment marks scan as characters", "a -- b\n/* c */ d!", '-',
     {{"a", 8}, {"-", 12}, {"-", 12}, {"b", 8}, {"\n", 0}, {"/", 3}, {"*", 20}, {"c", 8},
      {"*", 20}, {"/", 3}, {"d", 8}, {"", 4}}},
    {"a text of blanks hands back nothing", "   ", '-', {{"", 4}}},
    {"the last symbol of a text without end sign is kind 4", "ab cd", '-',
     {{"ab", 8}, {"cd", 4}}},
    {"an unclosed literal ends at the text's end", "a 'bc", '-', {{"a", 8}, {"bc", 4}}},
    {"an unclosed literal that ends in a doubled quote", "'b''", '-', {{"b'", 4}}},
    {"an unclosed name ends at the text's end", "a \"bc", '-', {{"a", 8}, {"bc", 4}}},
    {"a name closed at the last position", "a \"bc\"", '-', {{"a", 8}, {"bc", 4}}},
    {"a colon, a point, X and a quote at the last position", "X", '-', {{"X", 4}}},
    {"a number that reaches the last position", "1.5E+", '-', {{"1.5E+", 4}}},
    {"a lone point at the last position", "a .", '-', {{"a", 8}, {".", 4}}},
    {"a lone colon at the last position", ":", '-', {{":", 4}}},
};

TEST(StatementScanner, SymbolTable) {
  for (const ScanCase& c : scan_cases) {
    SCOPED_TRACE(c.name);
    std::vector<Symbol> got = scan(c.text, c.extra);
    // The sizes must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.symbols.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].text, c.symbols[i].text);
      EXPECT_EQ(got[i].kind, c.symbols[i].kind);
    }
  }
}

TEST(StatementScanner, EndSignIsNotConsumedAndLiteralStaysInPlace) {
  std::string text = "x 'it''s' !rest";
  auto buffer = exact(text);
  int32_t position = 0, length = 0, next = 0;
  int16_t kind = 0;
  // Starts on the blank at 2 and passes it and the quote at 3, so the symbol begins at 4. The
  // doubled quote counts once, which makes the length 4.
  p05next2symbol(buffer.get(), static_cast<int32_t>(text.size()), 2, &position, &length, &kind,
                 &next);
  EXPECT_EQ(kind, symbol_string);
  EXPECT_EQ(position, 4);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(next, 10);  // behind the closing quote
  // The s is copied from 8 to 7 and its old copy stays at 8, behind the symbol's 4 characters.
  // Nothing outside the literal shifts, so later positions stay valid.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), text.size()), "x 'it'ss' !rest");
  p05next2symbol(buffer.get(), static_cast<int32_t>(text.size()), next, &position, &length, &kind,
                 &next);
  EXPECT_EQ(kind, symbol_end);
  EXPECT_EQ(position, 11);
  EXPECT_EQ(next, 11);
  EXPECT_EQ(length, 0);

  // The short form hands back the same symbol without the next position.
  p05next1symbol(buffer.get(), static_cast<int32_t>(text.size()), 1, &position, &length, &kind);
  EXPECT_EQ(kind, symbol_name);
  EXPECT_EQ(position, 1);
  EXPECT_EQ(length, 1);
}

TEST(StatementScanner, UpperCasesOutsideQuotesOnly) {
  struct Case {
    std::string text;
    // Both ends count from 1 and belong to the range: 2 to 5 in "abc def" changes b, c and d, and
    // 3 to 2 is empty. In the last case z stays small because it stands at 6; the tab and the byte
    // 0xE4 are left as they are.
    int32_t from, to;
    std::string expected;
  } cases[] = {
      {"select \"x\" 'y' from t", 1, 21, "SELECT \"x\" 'y' FROM T"},
      {"a 'it''s' \"b\"\"c\" d", 1, 18, "A 'it''s' \"b\"\"c\" D"},
      {"a 'b\"c' d \"e'f\" g", 1, 17, "A 'b\"c' D \"e'f\" G"},
      {"abc def", 2, 5, "aBC Def"},
      {"abc", 3, 2, "abc"},
      {"a\tb\xe4 z", 1, 5, "A\tB\xe4 z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto buffer = exact(c.text);
    p05up1casebuf(buffer.get(), c.from, c.to);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.get()), c.text.size()), c.expected);
  }
}

TEST(StatementScanner, WordSearchOutsideLiterals) {
  struct Case {
    std::string text;
    // A start at 11, on the R, still finds the word whose F stands at 10; a start at 12 does not.
    int32_t from;
    int32_t expected;  // position of the word's second character
  } cases[] = {
      {"SELECT A FROM T", 1, 11},
      {"SELECT 'FROM ' FROM T", 1, 17},
      {"SELECT 'it''s FROM ' FROM T", 1, 23},
      {"FROM T", 1, 2},
      {"SELECT A FROMT", 1, 0},
      {"SELECT A FROM T", 12, 0},
      {"SELECT A FROM T", 11, 11},
      {"SELECT A FROM ", 1, 11},
      {"SELECT A FROM", 1, 0},
      {"", 1, 0},
  };
  // The word is FROM with its blank, 5 characters, so neither FROMT nor a FROM that ends the text
  // matches.
  char word[number_field_size];
  std::memset(word, ' ', sizeof word);
  std::memcpy(word, "FROM ", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty text still gets a buffer of one blank to point to, while the length handed over
    // stays 0.
    auto buffer = exact(c.text.empty() ? std::string(" ") : c.text);
    int32_t position = -1;
    p05searchword(buffer.get(), c.from, static_cast<int32_t>(c.text.size()), word, 5, &position);
    EXPECT_EQ(position, c.expected);
  }
}

TEST(StatementScanner, NumberFields) {
  struct Case {
    // The digits follow a blank, with a minus sign directly before them if needed. INT32_MIN takes
    // all 12 characters: the blank, the sign and 10 digits.
    int32_t value;
    const char* field;
  } cases[] = {
      {-4005, " -4005      "},       {0, " 0          "},  {7, " 7          "},
      {INT32_MAX, " 2147483647 "},   {INT32_MIN, " -2147483648"}, {-1, " -1         "},
  };
  for (const Case& c : cases) {
    char field[number_field_size + 1];
    // A mark just behind the field shows a write beyond it, such as a terminating zero byte.
    field[number_field_size] = '#';
    p05int4tochr12(c.value, field);
    EXPECT_EQ(std::string(field, number_field_size), c.field);
    EXPECT_EQ(field[number_field_size], '#');
    p05inttochr12(c.value, field);
    EXPECT_EQ(std::string(field, number_field_size), c.field);
  }
  char field[number_field_size];
  p05int2tochr12(INT16_MIN, field);
  EXPECT_EQ(std::string(field, number_field_size), " -32768     ");
  p05int2tochr12(INT16_MAX, field);
  EXPECT_EQ(std::string(field, number_field_size), " 32767      ");
}

TEST(StatementScanner, DigitsStayWithinTheirRange) {
  // Reading stops before the digit that would leave the range: 32768 yields 3276, because 3276 *
  // 10 + 8 exceeds 32767, while 32760 still fits. A character that is no digit also ends the
  // number, and a length of zero or less gives 0.
  struct Case2 {
    const char* digits;
    int32_t length;
    int16_t expected;
  } cases2[] = {
      {"99999", 5, 9999}, {"32767", 5, 32767}, {"32768", 5, 3276}, {"32760", 5, 32760},
      {"1234567", 7, 12345}, {"00042", 5, 42}, {"42", 0, 0}, {"42", -3, 0},
      {"12a4", 4, 12}, {"x1", 2, 0},
  };
  for (const Case2& c : cases2) {
    SCOPED_TRACE(c.digits);
    // The blank in front moves the digits to position 2, so a reader that ignored its start
    // position would show.
    auto buffer = exact(std::string(" ") + c.digits);
    EXPECT_EQ(p05chrtoint2(buffer.get(), 2, c.length), c.expected);
  }
  // The same rule at 32 bits: 2147483648 loses its last digit and yields 214748364. The range has
  // to be checked before the digit is added in an int32_t, since signed overflow is undefined.
  struct Case4 {
    const char* digits;
    int32_t length;
    int32_t expected;
  } cases4[] = {
      {"2147483647", 10, INT32_MAX}, {"2147483648", 10, 214748364},
      {"9999999999", 10, 999999999}, {"12345678901", 11, 1234567890},
      {"0", 1, 0},                   {"12 4", 4, 12},
  };
  for (const Case4& c : cases4) {
    SCOPED_TRACE(c.digits);
    auto buffer = exact(c.digits);
    EXPECT_EQ(p05chtoint4(buffer.get(), 1, c.length), c.expected);
  }
}

}  // namespace
