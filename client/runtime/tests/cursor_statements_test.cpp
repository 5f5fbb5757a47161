// Cursor statements as one table: the FETCH analysis (fetch kinds, cursor
// names that get their double quotes, names of 18 and 19 characters,
// macros, descriptors), the DECLARE rewrite of a precompiled module's
// cursor and the quoting of the cursor name of a CLOSE; then the limit of
// 8240 bytes for each of their enlargements.
#include "client/runtime/cursor_statements.h"

#include <gtest/gtest.h>

#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/tests/statement_fixture.h"

namespace {

using runtime_test::Context;
using statement_test::Module;
using statement_test::set_macro;
using statement_test::set_text;
using statement_test::text;

// Selects the function under test for a row: p08searchfetch, p08_declare_search or
// p08_close_search. Only the fetch analysis also hands back a cursor name, a descriptor flag and a
// fetch kind.
enum class op { fetch, declare, close };

// Rows are initialized by position and leave out trailing members that keep their defaults, so the
// order of the members is part of the table: a new member belongs at the end with a default, or
// values of existing rows would shift into the wrong member.
struct Case {
  const char* name;
  op what;
  const char* text;
  // Shows case folding as well: the FETCH rows come back in upper case outside quotes even when
  // the text is no FETCH, while the CLOSE rows and the DECLARE row of cursor kind 5 keep their
  // lower case.
  std::string expected;      // the text afterwards
  // Counted from 1 in the rewritten text. For a FETCH it is the token behind the cursor: in FETCH
  // "C1" INTO the name with its quotes takes 7 to 10, so INTO is at 12; 0 means no FETCH. For a
  // declaration it is the first character of the name inside the quotes, 10 behind DECLARE and its
  // quote, or 1 if nothing is declared. For a CLOSE it is 6, just behind the word, or 1 if the
  // text is no CLOSE.
  int32_t position;          // out position
  int16_t fetch_kind = 0;    // FETCH: the fetch kind
  std::string cursor = "";   // FETCH: the cursor name (blank-padded to 18)
  uint8_t descriptor = 0;    // FETCH: the descriptor flag
  int16_t language = language_call;
  int16_t cursor_kind = 0;   // DECLARE: the cursor's kind
  const char* cursor_name = "C1";
  // Matters to the mass-fetch rows: with kind 2 the SELECT gets no M in front, with kind 0 it
  // does.
  int16_t first_kind = 0;    // DECLARE: kind of the first parameter entry
  // With 0 a declaration replaces the cursor name %1 by the macro's value CUR; with 1 it takes %1
  // literally as the name.
  int16_t cursor_macro = 0;  // statement entry word 12
  // With a value other than 0, only this code and, for a FETCH, the fetch kind are compared; the
  // row's text, position, cursor and descriptor are not.
  int32_t sqlcode = 0;
};

// A row of a precompiled module has to spell out the FETCH members before language too, hence the
// 0, "", 0 in the DECLARE rows. The CLOSE rows stop at the position and so run with the call
// interface's language.
const Case cases[] = {
    // FETCH
    {"a plain FETCH quotes its cursor", op::fetch, "FETCH C1 INTO :A!",
     "FETCH \"C1\" INTO :A!", 12, fetch_plain, "C1"},
    {"lower case is upper-cased first", op::fetch, "fetch next c1 into :a, 'x'!",
     "FETCH NEXT \"C1\" INTO :A, 'x'!", 17, fetch_next, "C1"},
    {"FIRST", op::fetch, "FETCH FIRST C1 INTO :A!", "FETCH FIRST \"C1\" INTO :A!", 18,
     fetch_first, "C1"},
    {"LAST", op::fetch, "FETCH LAST C1 INTO :A!", "FETCH LAST \"C1\" INTO :A!", 17, fetch_last,
     "C1"},
    {"PREV", op::fetch, "FETCH PREV C1 INTO :A!", "FETCH PREV \"C1\" INTO :A!", 17, fetch_prev,
     "C1"},
    {"SAME", op::fetch, "FETCH SAME C1 INTO :A!", "FETCH SAME \"C1\" INTO :A!", 17, fetch_same,
     "C1"},
    {"a word that only begins with a direction is the cursor", op::fetch,
     "FETCH FIRSTC INTO :A!", "FETCH \"FIRSTC\" INTO :A!", 16, fetch_plain, "FIRSTC"},
    {"POS with a parameter", op::fetch, "FETCH POS (:X) C1 INTO :A!",
     "FETCH POS (:X) \"C1\" INTO :A!", 21, fetch_pos_parameter, "C1"},
    {"POS with a question mark and no cursor", op::fetch, "FETCH POS (?) INTO :A!",
     "FETCH POS (?) INTO :A!", 15, fetch_pos_parameter, ""},
    {"POS with a number", op::fetch, "FETCH POS (5) INTO :A!", "FETCH POS (5) INTO :A!", 15,
     fetch_pos, ""},
    {"POS with nested parentheses", op::fetch, "FETCH POS ((1+2)*3) C1 INTO :A!",
     "FETCH POS ((1+2)*3) \"C1\" INTO :A!", 26, fetch_pos, "C1"},
    {"POS without parenthesis is the cursor", op::fetch, "FETCH POS INTO :A!",
     "FETCH \"POS\" INTO :A!", 13, fetch_pos, "POS"},
    {"a name in double quotes keeps its case", op::fetch, "FETCH \"c 1\" INTO :a!",
     "FETCH \"c 1\" INTO :A!", 13, fetch_plain, "c 1"},
    {"a doubled double quote goes once into the name", op::fetch,
     "FETCH \"a\"\"b\" INTO :A!", "FETCH \"a\"\"b\" INTO :A!", 14, fetch_plain, "a\"b"},
    {"a name with the other name characters", op::fetch, "FETCH C$#_1 INTO :A!",
     "FETCH \"C$#_1\" INTO :A!", 15, fetch_plain, "C$#_1"},
    {"USING DESCRIPTOR", op::fetch, "FETCH C1 USING DESCRIPTOR!",
     "FETCH \"C1\" USING DESCRIPTOR!", 12, fetch_plain, "C1", 1},
    {"INTO DESCRIPTOR", op::fetch, "FETCH C1 INTO DESCRIPTOR :D!",
     "FETCH \"C1\" INTO DESCRIPTOR :D!", 12, fetch_plain, "C1", 1},
    {"USING without DESCRIPTOR", op::fetch, "FETCH C1 USING :A!", "FETCH \"C1\" USING :A!", 12,
     fetch_plain, "C1", 0},
    {"no cursor before INTO", op::fetch, "FETCH INTO :A!", "FETCH INTO :A!", 7, fetch_plain, ""},
    {"a cursor at the text's end", op::fetch, "FETCH C1!", "FETCH \"C1\"!", 11, fetch_plain,
     "C1"},
    {"a name of 18 characters", op::fetch, "FETCH ABCDEFGHIJKLMNOPQR INTO :A!",
     "FETCH \"ABCDEFGHIJKLMNOPQR\" INTO :A!", 28, fetch_plain, "ABCDEFGHIJKLMNOPQR"},
    {"a name of 19 characters is quoted whole, its first 18 taken", op::fetch,
     "FETCH ABCDEFGHIJKLMNOPQRS INTO :A!", "FETCH \"ABCDEFGHIJKLMNOPQRS\" INTO :A!", 29,
     fetch_plain, "ABCDEFGHIJKLMNOPQR"},
    {"a quoted name of 19 characters", op::fetch, "FETCH \"abcdefghijklmnopqrs\" INTO :A!",
     "FETCH \"abcdefghijklmnopqrs\" INTO :A!", 29, fetch_plain, "abcdefghijklmnopqr"},
    {"a macro as cursor name", op::fetch, "FETCH %1 INTO :A!", "FETCH \"CUR\" INTO :A!", 13,
     fetch_plain, "CUR"},
    {"a macro in double quotes is a name", op::fetch, "FETCH \"%1\" INTO :A!",
     "FETCH \"%1\" INTO :A!", 12, fetch_plain, "%1"},
    {"an unset macro", op::fetch, "FETCH %2 INTO :A!", "", -1, fetch_plain, "", 0, language_call,
     0, "C1", 0, 0, -818},
    {"MFETCH for the call interface", op::fetch, "mFETCH C1 INTO :A!",
     "MFETCH \"C1\" INTO :A!", 13, fetch_plain, "C1"},
    {"MFETCH is no FETCH for a precompiled module", op::fetch, "MFETCH C1 INTO :A!",
     "MFETCH C1 INTO :A!", 0, fetch_none, "", 0, language_c},
    {"FETCH must be followed by a blank", op::fetch, "FETCH\"C1\" INTO :A!",
     "FETCH\"C1\" INTO :A!", 0, fetch_none, ""},
    {"no FETCH", op::fetch, "select fetch from t!", "SELECT FETCH FROM T!", 0, fetch_none, ""},
    {"an empty text", op::fetch, "", "", 0, fetch_none, ""},

    // DECLARE
    {"a cursor's SELECT is declared", op::declare, "select a from t",
     "DECLARE \"C1                \" CURSOR FOR    SELECT A FROM T", 10, 0, "", 0, language_c,
     cursor_plain},
    {"a cursor WITH HOLD", op::declare, "SELECT A FROM T",
     "DECLARE \"C1                \" CURSOR WITH HOLD FOR  SELECT A FROM T", 10, 0, "", 0,
     language_c, cursor_with_hold},
    {"the declaration goes before an opening parenthesis", op::declare, "  (SELECT A FROM T)",
     "  DECLARE \"C1                \" CURSOR FOR    (SELECT A FROM T)", 12, 0, "", 0,
     language_c, cursor_plain},
    {"a cursor name with a double quote", op::declare, "SELECT A",
     "DECLARE \"C\"\"1               \" CURSOR FOR    SELECT A", 10, 0, "", 0, language_c,
     cursor_plain, "C\"1"},
    {"a cursor name of 18 characters", op::declare, "SELECT A",
     "DECLARE \"ABCDEFGHIJKLMNOPQR\" CURSOR FOR    SELECT A", 10, 0, "", 0, language_c,
     cursor_plain, "ABCDEFGHIJKLMNOPQR"},
    {"a macro cursor name", op::declare, "SELECT A",
     "DECLARE \"CUR                \" CURSOR FOR    SELECT A", 10, 0, "", 0, language_c,
     cursor_plain, "%1"},
    {"a macro cursor name that the statement does not allow", op::declare, "SELECT A",
     "DECLARE \"%1                \" CURSOR FOR    SELECT A", 10, 0, "", 0, language_c,
     cursor_plain, "%1", 0, 1},
    {"only a SELECT is declared", op::declare, "insert into t values (1)",
     "INSERT INTO T VALUES (1)", 1, 0, "", 0, language_c, cursor_plain},
    {"a word that only begins with SELECT", op::declare, "SELECTX A", "SELECTX A", 1, 0, "", 0,
     language_c, cursor_plain},
    {"a mass-fetch cursor gets its M into the leading blank", op::declare, "  SELECT A",
     " MSELECT A", 1, 0, "", 0, language_c, cursor_mass_fetch},
    {"a mass-fetch cursor gets its M in front", op::declare, "SELECT A", "MSELECT A", 1, 0, "",
     0, language_c, cursor_mass_fetch},
    {"a mass-fetch cursor whose first parameter is a host variable", op::declare, "SELECT A",
     "SELECT A", 1, 0, "", 0, language_c, cursor_mass_fetch, "C1", 2},
    {"another cursor kind", op::declare, "select a", "select a", 1, 0, "", 0, language_c, 5},

    // CLOSE
    {"CLOSE quotes its cursor", op::close, "CLOSE C1!", "CLOSE\"C1\"!", 6},
    {"close in lower case", op::close, "close c1 !", "close\"c1\"!", 6},
    {"a quoted cursor stays", op::close, "CLOSE \"c1\"!", "CLOSE \"c1\"!", 6},
    {"the text ends behind the name", op::close, "CLOSE  C1 WORK!", "CLOSE \"C1\"!", 6},
    {"a name of 19 characters", op::close, "CLOSE ABCDEFGHIJKLMNOPQRS!",
     "CLOSE\"ABCDEFGHIJKLMNOPQRS\"!", 6},
    {"CLOSE COLUMN is no cursor", op::close, "CLOSE COLUMN!", "CLOSE COLUMN!", 6},
    {"close column is no cursor", op::close, "close column!", "close column!", 6},
    {"CLOSE must begin the text", op::close, " CLOSE C1!", " CLOSE C1!", 1},
    {"CLOSE followed by no blank", op::close, "CLOSEC1!", "CLOSEC1!", 1},
    {"no name after CLOSE", op::close, "CLOSE 1!", "CLOSE 1!", 6},
};

TEST(CursorStatements, AnalysisAndRewrite) {
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // A new context and module for each row, so that no sqlcode, macro or rewritten text of one
    // row reaches the next.
    Context c;
    // Macro 1 alone is set: %1 becomes CUR, and %2 gives the -818 of the unset macro row.
    set_macro(c, 1, "CUR");
    Module m(t.language);
    sqlxatype* xa = c.xa();
    m.statement().cursor_macro = t.cursor_macro;
    if (t.what == op::declare) {
      m.statement().cursor = m.cursor(t.cursor_kind, t.cursor_name);
      m.statement().first_parameter = m.parameter(t.first_kind);
    }
    // The call interface works on the context's own xa; the other languages need the module's,
    // which leads to the statement entry filled above.
    if (t.language != language_call) xa = m.xa();
    set_text(c, t.text);

    // No successful row expects -1, so a function that leaves the position unwritten fails the
    // comparison.
    int32_t position = -1;
    if (t.what == op::fetch) {
      char cursor[cursor_name_size];
      // Neither 9 here nor 99 as the fetch kind is expected by a row, so the analysis has to set
      // both itself, also for a text that is no FETCH.
      uint8_t descriptor = 9;
      c.ca->sqlcaxa.xa_fetch_kind = 99;
      p08searchfetch(c.ca, xa, cursor, &descriptor, &position);
      // Compared even when the analysis fails: the unset macro still leaves fetch_plain.
      EXPECT_EQ(c.ca->sqlcaxa.xa_fetch_kind, t.fetch_kind);
      if (t.sqlcode == 0) {
        std::string name = t.cursor;
        // The name comes back without a terminator, so the whole array is compared, blanks
        // included. The array starts uninitialized, which means that a FETCH without a cursor must
        // still fill it with blanks.
        name.resize(cursor_name_size, ' ');
        EXPECT_EQ(std::string(cursor, sizeof cursor), name);
        EXPECT_EQ(descriptor, t.descriptor);
      }
    } else if (t.what == op::declare) {
      p08_declare_search(c.ca, xa, &position);
    } else {
      p08_close_search(c.ca, xa, &position);
    }
    EXPECT_EQ(c.ca->sqlcode, t.sqlcode);
    if (t.sqlcode == 0) {
      EXPECT_EQ(text(c), t.expected);
      EXPECT_EQ(position, t.position);
    }
  }
}

TEST(CursorStatements, AFetchMacroInAModuleAllowsMacroCursorNames) {
  Context c;
  set_macro(c, 1, "CUR");
  Module m(language_c);
  // Starts from the value with which a declaration would take %1 literally; the FETCH must replace
  // the macro all the same.
  m.statement().cursor_macro = 1;
  set_text(c, "FETCH %1 INTO :A!");
  char cursor[cursor_name_size];
  uint8_t descriptor = 0;
  int32_t position = 0;
  p08searchfetch(c.ca, m.xa(), cursor, &descriptor, &position);
  EXPECT_EQ(text(c), "FETCH \"CUR\" INTO :A!");
  // The analysis writes to the module's statement entry, not just to its out parameters: finding a
  // macro as cursor name resets the word to 0, the value with which a DECLARE expands %1.
  EXPECT_EQ(m.statement().cursor_macro, 0);
  EXPECT_EQ(c.ca->sqlcaxa.xa_fetch_kind, fetch_plain);
}

// A text of n characters: `head`, blanks, then `tail`.
std::string filled(const std::string& head, size_t n, const std::string& tail) {
  // n must be at least the length of head and tail together; the subtraction is unsigned, and a
  // smaller n would wrap to a huge count of blanks.
  return head + std::string(n - head.size() - tail.size(), ' ') + tail;
}

// Each text is made shorter than the wanted total by exactly its growth, so the rewritten text
// ends one byte below the limit, on it, or one byte above it.
TEST(CursorStatements, EnlargementsStopAtTheLimit) {
  // Quoting a FETCH cursor adds 2, a CLOSE's end sign 1, a declaration 43.
  struct Limit {
    op what;
    // The blanks that fill the text go between the two. For the declaration the head is empty, so
    // they lead the text and DECLARE is inserted behind them.
    std::string head, tail;
    // The 43 of the declaration are 9 for DECLARE, a blank and the opening quote, 18 for the
    // padded name, and 16 from the closing quote through CURSOR FOR and its four blanks. A CLOSE
    // adds only 1 because its quotes take the places of the blanks around C1, which leaves the end
    // sign as the one new byte.
    size_t growth;
  } limits[] = {
      {op::fetch, "FETCH ", "C1 INTO :A!", 2},
      {op::close, "CLOSE ", "C1 ", 1},
      {op::declare, "", "SELECT A", 43},
  };
  for (const Limit& l : limits) {
    for (size_t total : {order_text_max - 1, order_text_max, order_text_max + 1}) {
      SCOPED_TRACE(testing::Message() << l.tail << " to " << total);
      Context c;
      Module m(language_c);
      // The growth of 43 holds for this kind and name only: WITH HOLD makes the inserted text
      // longer, and a double quote in the name is doubled, which adds a byte.
      m.statement().cursor = m.cursor(cursor_plain, "C1");
      // For a FETCH and the total 8240 this sets 8238 bytes, and the two quotes fill the text up
      // to the limit.
      set_text(c, filled(l.head, total - l.growth, l.tail));
      int32_t position = 0;
      char cursor[cursor_name_size];
      uint8_t descriptor = 0;
      if (l.what == op::fetch) p08searchfetch(c.ca, m.xa(), cursor, &descriptor, &position);
      if (l.what == op::declare) p08_declare_search(c.ca, m.xa(), &position);
      if (l.what == op::close) p08_close_search(c.ca, m.xa(), &position);
      if (total <= order_text_max) {
        EXPECT_EQ(c.ca->sqlcode, 0);
        // Reaching the limit exactly is still allowed; the length must have grown by the full
        // amount.
        EXPECT_EQ(c.reply().text_length, static_cast<int16_t>(total));
      } else {
        EXPECT_EQ(c.ca->sqlcode, -706);
        // A refused enlargement leaves the length as it was set: for a FETCH with the total 8241
        // that is 8239, not a text cut off at 8240.
        EXPECT_EQ(c.reply().text_length, static_cast<int16_t>(total - l.growth));
      }
    }
  }
}

}  // namespace
