// Macros and the editing of the statement text: substitution points (and
// tabs, carriage returns and line feeds becoming blanks outside quotes),
// room in the text with the variable part behind it, the 8240-byte limit
// at its boundary, macro values with double quotes, unset macros and
// host-variable macros of a precompiled module.
#include "client/runtime/macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/tests/statement_fixture.h"

namespace {

using runtime_test::Context;
using statement_test::Module;
using statement_test::part;
using statement_test::set_macro;
using statement_test::set_text;
using statement_test::text;

// After a runtime error: the text and the variable part keep their
// lengths and every byte behind the error message, which the error writes
// into the packet as a reply's text.
void expect_unchanged(Context& c, const std::string& text_before, const std::string& part_before) {
  EXPECT_EQ(text(c).size(), text_before.size());
  EXPECT_EQ(part(c).size(), part_before.size());
  std::string before = text_before + part_before;
  std::string now = text(c) + part(c);
  size_t message = static_cast<size_t>(c.ca->sqlerrml);
  EXPECT_EQ(now.substr(std::min(message, now.size())), before.substr(std::min(message, before.size())));
}

struct Point {
  int32_t position;
  char character;
};

// Every substitution point from position 1 on, as the statement layer
// walks them.
std::vector<Point> points(Context& c) {
  std::vector<Point> out;
  int32_t from = 1;
  for (;;) {
    int32_t position = -1;
    char character = 0;
    p08suchenextsubchar(c.ca, c.xa(), from, &position, &character);
    if (position == 0) break;
    out.push_back({position, character});
    from = position + 1;
  }
  return out;
}

TEST(SubstitutionPoints, FoundOutsideQuotesOnly) {
  struct Case {
    std::string text;
    std::vector<int32_t> positions;
  } cases[] = {
      {"A = :X AND B = ? AND C = %1!", {5, 16, 26}},
      {"A := 1 AND B : C!", {}},                     // ":" before "=" and blank
      {"A = %B AND C = % AND D = '%1' AND E = \"%1\"!", {}},
      {"'it''s ?' ? \"a\"\"?\" ?!", {11, 20}},
      {"'unclosed ? %1 :x", {}},
      {"A = :", {}},                                  // ":" at the text's end
      {"A = %", {}},
      {"A = %9", {5}},
      {"?", {1}},
      {"", {}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    Context c;
    set_text(c, t.text);
    std::vector<int32_t> got;
    for (const Point& p : points(c)) got.push_back(p.position);
    EXPECT_EQ(got, t.positions);
  }
  Context c;
  set_text(c, "A = :X AND B = ? AND C = %1!");
  std::vector<Point> found = points(c);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].character, ':');
  EXPECT_EQ(found[1].character, '?');
  EXPECT_EQ(found[2].character, '%');
}

TEST(SubstitutionPoints, LayoutCharactersBecomeBlanksOutsideQuotes) {
  Context c;
  set_text(c, "SELECT\ta,\r\nb FROM t WHERE x = 'a\tb\r\n' AND \"c\td\" = :\tv\n!");
  std::vector<Point> found = points(c);
  EXPECT_EQ(text(c), "SELECT a,  b FROM t WHERE x = 'a\tb\r\n' AND \"c\td\" = : v !");
  EXPECT_TRUE(found.empty());  // the colon before a tab is no host variable
}

TEST(SubstitutionPoints, NoneOnceAnErrorIsSet) {
  Context c;
  set_text(c, "A = ?\t!");
  c.ca->sqlcode = -706;
  EXPECT_TRUE(points(c).empty());
  EXPECT_EQ(text(c), "A = ?\t!");
}

TEST(Room, GrowsAndMovesTheVariablePart) {
  Context c;
  set_text(c, "ABCDEF", "vp");
  p08addspacevarpart(c.ca, c.xa(), 3, 5, 4);  // CD becomes four blanks
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(text(c), "AB    EF");
  EXPECT_EQ(part(c), "vp");
  p08addspacevarpart(c.ca, c.xa(), 9, 9, 2);  // at the text's end
  EXPECT_EQ(text(c), "AB    EF  ");
  EXPECT_EQ(part(c), "vp");
}

TEST(Room, AShorterGapKeepsTheLength) {
  Context c;
  set_text(c, "ABCDEF", "vp");
  p08addspacevarpart(c.ca, c.xa(), 2, 6, 1);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(text(c), "A    F");
  EXPECT_EQ(part(c), "vp");
}

TEST(Room, RefusedPastTheLimitAndForARangeOutsideTheText) {
  struct Case {
    int32_t text_length, part_length, from, to, new_length;
    bool refused;
  } cases[] = {
      {8230, 0, 1, 1, 10, false},   // 8240 together
      {8230, 0, 1, 1, 11, true},    // 8241
      {8200, 30, 1, 1, 10, false},  // text and variable part count together
      {8200, 30, 1, 1, 11, true},
      {8240, 0, 1, 3, 2, false},    // no growth at the limit
      {10, 0, 0, 1, 1, true},       // before the text
      {10, 0, 5, 4, 1, true},       // to before from
      {10, 0, 12, 12, 1, true},     // behind the text's end
      {10, 0, 1, 1, -1, true},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.text_length << "+" << t.part_length << " " << t.from
                                    << ".." << t.to << " -> " << t.new_length);
    Context c;
    set_text(c, std::string(static_cast<size_t>(t.text_length), 'T'),
             std::string(static_cast<size_t>(t.part_length), 'p'));
    p08addspacevarpart(c.ca, c.xa(), t.from, t.to, t.new_length);
    if (t.refused) {
      EXPECT_EQ(c.ca->sqlcode, -706);
      EXPECT_EQ(std::string(c.ca->sqlerrmc, 22), "SQL STATEMENT TOO LONG");
      expect_unchanged(c, std::string(static_cast<size_t>(t.text_length), 'T'),
                       std::string(static_cast<size_t>(t.part_length), 'p'));
    } else {
      EXPECT_EQ(c.ca->sqlcode, 0);
      EXPECT_LE(c.reply().text_length + c.reply().part_length, order_text_max);
    }
  }
}

// Replaces the macro at the first "%" of the text.
int32_t substitute(Context& c, std::string* value = nullptr) {
  std::string t = text(c);
  auto at = static_cast<int32_t>(t.find('%') + 1);
  int32_t end = -1;
  char buffer[macro_value_size];
  p08macrosubstitution(c.ca, c.xa(), &end, at, buffer);
  if (value != nullptr) *value = std::string(buffer, sizeof buffer);
  return end;
}

TEST(Macros, AValueReplacesItsReference) {
  Context c;
  set_macro(c, 3, "ABCDE");
  set_text(c, "SELECT * FROM %3", "vp");
  std::string value;
  int32_t end = substitute(c, &value);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(text(c), "SELECT * FROM ABCDE");  // grown by 3
  EXPECT_EQ(part(c), "vp");
  EXPECT_EQ(end, 20);
  EXPECT_EQ(value, "ABCDE" + std::string(25, ' '));

  // A value shorter than its reference leaves blanks, the length stays.
  set_macro(c, 12, "X");
  set_text(c, "A%12B!");
  EXPECT_EQ(substitute(c), 3);
  EXPECT_EQ(text(c), "AX  B!");
}

TEST(Macros, DoubleQuotesInTheValueAreDoubled) {
  Context c;
  set_macro(c, 1, "A\"B");
  set_text(c, "SELECT %1 FROM T!");
  std::string value;
  int32_t end = substitute(c, &value);
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(text(c), "SELECT A\"\"B FROM T!");
  EXPECT_EQ(end, 12);
  EXPECT_EQ(value.substr(0, 3), "A\"B");
}

TEST(Macros, UnsetMacrosAreRefused) {
  struct Case {
    const char* text;
    int16_t length;  // of macro 1
    int32_t change_counter;
  } cases[] = {
      {"SELECT %1!", 0, 0},
      {"SELECT %0!", 5, 0},
      {"SELECT %129!", 5, 0},
      {"SELECT %99999999999999!", 5, 0},
      {"SELECT %1!", -1, INT32_MAX},  // a host-variable macro after the counter's end
      {"SELECT %1!", -1, 0},          // a host-variable macro without a module
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.text);
    Context c;
    set_macro(c, 1, "VALUE");
    c.ca->areas.macros->entries[0].length = t.length;
    c.ca->areas.macros->change_counter = t.change_counter;
    for (int n = 2; n <= sqlca_macros; ++n) set_macro(c, n, "V");
    set_text(c, t.text);
    substitute(c);
    EXPECT_EQ(c.ca->sqlcode, -818);
    EXPECT_EQ(std::string(c.ca->sqlerrmc, 38), "MISSING MACRO PARAMETER INITIALIZATION");
    expect_unchanged(c, t.text, "");
  }
}

// A text whose one macro reference grows it to `after` characters
// together with a variable part of `part_length` bytes.
void fill_to(Context& c, const std::string& value, int32_t after, int32_t part_length) {
  set_macro(c, 1, value);
  int32_t written = static_cast<int32_t>(value.size());
  for (char ch : value) written += ch == '"';
  int32_t filler = after - part_length - written - 1;  // and the "!"
  set_text(c, std::string(static_cast<size_t>(filler), 'x') + "%1!",
           std::string(static_cast<size_t>(part_length), 'p'));
}

TEST(Macros, TheLimitHoldsAfterEverySubstitution) {
  for (int32_t part_length : {0, 25}) {
    for (const std::string& value : {std::string("ABCDE"), std::string("A\"B\"C")}) {
      for (int32_t after : {8239, 8240, 8241}) {
        SCOPED_TRACE(testing::Message() << value << " to " << after << " with part "
                                        << part_length);
        Context c;
        fill_to(c, value, after, part_length);
        std::string before = text(c);
        std::string part_before = part(c);
        substitute(c);
        int32_t total = c.reply().text_length + c.reply().part_length;
        if (after <= order_text_max) {
          EXPECT_EQ(c.ca->sqlcode, 0);
          EXPECT_EQ(total, after);
          EXPECT_EQ(part(c), std::string(static_cast<size_t>(part_length), 'p'));
        } else {
          EXPECT_EQ(c.ca->sqlcode, -706);
          expect_unchanged(c, before, part_before);  // the reference stays, nothing moved
          EXPECT_LE(total, order_text_max);
        }
      }
    }
  }
}

TEST(Macros, HostVariableMacrosOfAModule) {
  struct Case {
    const char* name;
    int16_t type;
    int32_t declared;
    std::string value;
    std::string written;
  } cases[] = {
      {"fixed characters lose their trailing blanks", 6, 8, std::string("TAB1    "), "TAB1"},
      {"a C string ends at its zero byte", 7, 8, std::string("T2\0xxxxx", 8), "T2"},
      {"a C string of declared length 0 is read within 30", 7, 0,
       std::string(40, 'c'), std::string(30, 'c')},
      {"a long value is written whole", 6, 40, std::string(40, 'v'), std::string(40, 'v')},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Context c;
    Module m(language_c);
    int16_t type = m.type(t.type, t.declared);
    m.hostvar(0, 7, 0, "unused", 6);
    m.hostvar(0, type, 0, t.value.data(), t.value.size());
    c.ca->areas.macros->entries[4].length = -2;  // macro 5: host variable 2
    set_text(c, "SELECT * FROM %5!");
    int32_t end = -1;
    char value[macro_value_size];
    p08macrosubstitution(c.ca, m.xa(), &end, 15, value);
    EXPECT_EQ(c.ca->sqlcode, 0);
    EXPECT_EQ(text(c), "SELECT * FROM " + t.written + "!");
    EXPECT_EQ(end, 15 + static_cast<int32_t>(t.written.size()));
    std::string first(t.written.substr(0, macro_value_size));
    first.resize(macro_value_size, ' ');
    EXPECT_EQ(std::string(value, sizeof value), first);
  }
}

TEST(Macros, PutNameDoublesQuotesOfTheName) {
  Context c;
  set_text(c, std::string(20, '.') + "!");
  char name[18];
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, "C\"1", 3);
  int32_t length = 4;
  p08putname(c.ca, c.xa(), name, 3, &length);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(text(c), "..C\"\"1 ..............!");
}

}  // namespace
