// The finishing of a precompiled module's statement as a table: host
// variables expanded into numbered parameters (arrays, structures, count
// prefixes, indicators, the hyphen of COBOL-like names), macros in double
// quotes, texts that begin with PARSE, the cursor declaration, the errors
// of the parameter list; the end sign at the limit; the statement kinds a
// mode refuses. The call interface has no module tables and is left alone.
#include "client/runtime/precompiled_statements.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/tests/statement_fixture.h"

namespace {

using runtime_test::Context;
using statement_test::Module;
using statement_test::part;
using statement_test::set_macro;
using statement_test::set_text;
using statement_test::text;

// Two scalar host variables as the statement's parameters 1 and 2.
void two_scalars(Module& m) {
  // parameter_count and first_parameter must agree with the entries made here. The second entry is
  // found by its place behind the first, so the two calls to parameter() must stay together and in
  // this order.
  m.statement().parameter_count = 2;
  m.statement().first_parameter = m.parameter(parameter_hostvar, m.hostvar(0));
  m.parameter(parameter_hostvar, m.hostvar(0));
}

// An array of `elements` and a scalar as parameters 1 and 2.
void array_and_scalar(Module& m, int16_t elements) {
  m.statement().parameter_count = 2;
  // The array takes one reference in the text but as many numbers as it has elements: with 3
  // elements the scalar behind it becomes :P_4.
  m.statement().first_parameter = m.parameter(parameter_hostvar, m.hostvar(hostvar_array, elements));
  m.parameter(parameter_hostvar, m.hostvar(0));
}

// A row with an sqlcode other than 0 leaves expected empty, since the text is not compared after
// an error.
struct Case {
  const char* name;
  const char* text;
  std::function<void(Module&)> setup;
  std::string expected;
  int32_t sqlcode = 0;
  int16_t language = language_c;
};

// A numbered parameter fills 8 positions, as in ":P_1" and four blanks. Inside an array the eighth
// position is the comma, so three elements read ":P_1   ,:P_2   ,:P_3    ". An indicator adds 5
// more for ":IND" and a blank or comma. The exclamation mark at the end is the end sign that
// p08finishcmd appends.
const Case cases[] = {
    {"scalar host variables become numbered parameters",
     "SELECT A INTO :X FROM T WHERE B = :Y", two_scalars,
     "SELECT A INTO :P_1     FROM T WHERE B = :P_2    !"},
    {"an array gives one parameter per element", "INSERT INTO T VALUES (:A, :B)",
     [](Module& m) { array_and_scalar(m, 3); },
     "INSERT INTO T VALUES (:P_1   ,:P_2   ,:P_3    , :P_4    )!"},
    {"an array behind a structure", "VALUES (:S)",
     [](Module& m) {
       m.statement().parameter_count = 1;
       // The array is made first because the structure needs its number to refer to it.
       int16_t array = m.hostvar(hostvar_array, 2);
       m.statement().first_parameter =
           m.parameter(parameter_hostvar, m.hostvar(hostvar_structure, 0, array));
     },
     "VALUES (:P_1   ,:P_2    )!"},
    {"a count prefix gives the element count", "VALUES (:S)",
     [](Module& m) {
       // The prefix is an entry of its own and is counted, so one reference in the text goes with
       // a parameter_count of 2. Its 2 makes the scalar behind it expand like an array of two
       // elements.
       m.statement().parameter_count = 2;
       m.statement().first_parameter = m.parameter(parameter_count_prefix, 0, 2);
       m.parameter(parameter_hostvar, m.hostvar(0));
     },
     "VALUES (:P_1   ,:P_2    )!"},
    {"entries of kind 0 are passed", "VALUES (:S)",
     [](Module& m) {
       // The skipped entry counts in parameter_count but uses up neither a reference nor a number,
       // so :S becomes :P_1.
       m.statement().parameter_count = 2;
       m.statement().first_parameter = m.parameter(parameter_skip);
       m.parameter(parameter_hostvar, m.hostvar(0));
     },
     "VALUES (:P_1    )!"},
    {"an indicator variable", "SELECT :X:XI FROM T", two_scalars,
     "SELECT :P_1    :IND  FROM T!"},
    {"an indicator variable of an array", "SELECT :X :XI, :Y",
     [](Module& m) { array_and_scalar(m, 2); },
     "SELECT :P_1    :IND,:P_2    :IND , :P_3    !"},
    {"a question mark", "SELECT ? FROM T WHERE A = ?", two_scalars,
     "SELECT :P_1     FROM T WHERE A = :P_2    !"},
    {"the hyphen belongs to COBOL names", "SELECT :A-B FROM T", two_scalars,
     "SELECT :P_1     FROM T!", 0, language_cobol},
    {"the hyphen does not belong to C names", "SELECT :A-B FROM T", two_scalars,
     "SELECT :P_1    -B FROM T!"},
    {"all but the last blank behind a reference belong to it", "SELECT :X    FROM T",
     two_scalars, "SELECT :P_1     FROM T!"},
    {"a PARSE text keeps its references", "PARSE SELECT :X FROM T", two_scalars,
     "PARSE SELECT :X FROM T!"},
    {"references of a statement without a first parameter stay", "SELECT :X FROM T",
     [](Module& m) { m.statement().parameter_count = 1; }, "SELECT :X FROM T!"},
    {"a statement without parameters refuses a reference", "SELECT :X FROM T",
     [](Module&) {}, "", -819},
    {"a parameter entry of another kind", "SELECT :X FROM T",
     [](Module& m) {
       // An entry of a kind that can't stand for a reference gives the same -819 as a statement
       // without parameters.
       m.statement().parameter_count = 1;
       m.statement().first_parameter = m.parameter(5);
     },
     "", -819},
    {"the parameter list runs out", "SELECT :X, :Y FROM T",
     [](Module& m) {
       // One entry serves :X and none is left for :Y, hence -812, which differs from the -819 of a
       // statement that allows no parameters at all.
       m.statement().parameter_count = 1;
       m.statement().first_parameter = m.parameter(parameter_hostvar, m.hostvar(0));
     },
     "", -812},
    {"a macro goes in double quotes", "SELECT * FROM %1 WHERE A = :X", two_scalars,
     "SELECT * FROM \"TAB\" WHERE A = :P_1    !"},
    {"a macro behind a double quote stays", "SELECT * FROM \"%1\"", two_scalars,
     "SELECT * FROM \"%1\"!"},
    {"a parameter count below -1 leaves macros and references", "SELECT * FROM %1 WHERE A = :X",
     [](Module& m) { m.statement().parameter_count = -2; },
     "SELECT * FROM %1 WHERE A = :X!"},
    {"a CLOSE by macro", "CLOSE %2 WORK", [](Module& m) { m.statement().parameter_count = 0; },
     "CLOSE \"C1\"!"},
    {"an unset macro", "SELECT * FROM %3", two_scalars, "", -818},
    {"a declared cursor", "select a into :x from t",
     [](Module& m) {
       // The parameters are set up as usual and the cursor comes on top: the finished text has the
       // DECLARE prefix and numbered references, and the lower-case statement comes out in upper
       // case.
       two_scalars(m);
       m.statement().cursor = m.cursor(cursor_plain, "C1");
     },
     "DECLARE \"C1                \" CURSOR FOR    SELECT A INTO :P_1     FROM T!"},
    {"the call interface has no module", "SELECT :X FROM %1", two_scalars, "SELECT :X FROM %1", 0,
     language_call},
};

TEST(FinishStatement, Table) {
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    // A new Context and Module for each row keep errors, macros and parameter entries from
    // reaching the next one.
    Context c;
    set_macro(c, 1, "TAB");
    // Macros 1 and 2 are set and 3 is left alone, which the row that expects -818 depends on.
    set_macro(c, 2, "C1");
    Module m(t.language);
    t.setup(m);
    // The second part is filled so that the check below can tell whether the finishing ran: a
    // module's statement comes back with it empty, the call interface with it untouched.
    set_text(c, t.text, "part");
    // The call interface is run with the Context's own sqlxatype, as it has no module tables to
    // offer.
    sqlxatype* xa = t.language == language_call ? c.xa() : m.xa();
    if (t.language == language_call) c.ca->sqlcaxa.xa_stmt_kind = 1;
    p08finishcmd(c.ca, xa);
    EXPECT_EQ(c.ca->sqlcode, t.sqlcode);
    if (t.sqlcode == 0) {
      EXPECT_EQ(text(c), t.expected);
      EXPECT_EQ(part(c), t.language == language_call ? "part" : "");
    }
  }
}

TEST(FinishStatement, TheEndSignNeedsRoom) {
  // The two lengths lie on either side of the limit. With order_text_max - 1 characters the end
  // sign takes the last position; with order_text_max there is none left, which gives -706 and
  // leaves the text length as it was.
  for (size_t length : {order_text_max - 1, order_text_max}) {
    Context c;
    Module m(language_c);
    set_text(c, std::string(length, 'x'));
    p08finishcmd(c.ca, m.xa());
    if (length < order_text_max) {
      EXPECT_EQ(c.ca->sqlcode, 0);
      EXPECT_EQ(text(c), std::string(length, 'x') + "!");
    } else {
      EXPECT_EQ(c.ca->sqlcode, -706);
      EXPECT_EQ(c.reply().text_length, order_text_max);
    }
  }
}

TEST(FinishStatement, ExpansionThatWouldPassTheLimitIsRefused) {
  // 1100 elements need 8800 positions.
  Context c;
  Module m(language_c);
  m.statement().parameter_count = 1;
  m.statement().first_parameter = m.parameter(parameter_hostvar, m.hostvar(hostvar_array, 1100));
  set_text(c, "INSERT INTO T VALUES (:A)");
  p08finishcmd(c.ca, m.xa());
  EXPECT_EQ(c.ca->sqlcode, -706);
  // Text and second part are added up because they share the room of one order, and the limit must
  // hold even after the refusal.
  EXPECT_LE(c.reply().text_length + c.reply().part_length, order_text_max);
}

TEST(FinishStatement, AnExpansionOfNoElementsMovesOn) {
  Context c;
  Module m(language_c);
  m.statement().parameter_count = 1;
  // With no elements there is nothing to number, so the reference stays as written. The scan must
  // still step past it, or it would meet the same reference again without end.
  m.statement().first_parameter = m.parameter(parameter_hostvar, m.hostvar(hostvar_array, 0));
  set_text(c, "SELECT :X FROM T");
  p08finishcmd(c.ca, m.xa());
  EXPECT_EQ(c.ca->sqlcode, 0);
  EXPECT_EQ(text(c), "SELECT :X FROM T!");
}

TEST(RefusedStatements, ByParseIdKind) {
  // Kinds 30 and 36 are refused in mode 0 and kind 41 in mode 1. Kind 43 is refused when three
  // things meet: mode 1, a first_parameter other than 0, and a first entry of kind 2. The value -1
  // counts as other than 0. The last three rows each take one of these conditions away.
  struct Case {
    uint8_t kind;
    int16_t mode;
    int16_t first_parameter;
    int16_t first_kind;
    bool refused;
  } cases[] = {
      {30, 0, 0, 0, true},  {36, 0, 0, 0, true},   {41, 1, 0, 0, true},
      {42, 1, 0, 0, false}, {43, 1, 1, 2, true},   {43, 1, -1, 2, true},
      {43, 1, 1, 0, false}, {43, 0, 1, 2, false},  {43, 1, 0, 2, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << int{t.kind} << " mode " << t.mode << " first "
                                    << t.first_parameter);
    Context c;
    Module m(language_c);
    m.parameter(t.first_kind);
    // The row's value is set directly, not the number returned by parameter(), so that 0 and -1
    // can be tried while the entry exists.
    m.statement().first_parameter = t.first_parameter;
    m.statement().parsid[parsid_kind_byte] = t.kind;
    p08privicmd(c.ca, m.xa(), t.mode);
    EXPECT_EQ(c.ca->sqlcode, t.refused ? -101 : 0);
  }
}

}  // namespace
