// Tests of what the driver reads from statement texts: the statement kinds,
// the texts built for each kind (the cursor declaration with its FOR
// UPDATE and FOR REUSE), the transaction words, the scanner's quoting, the
// table name of a query with its cut, the table-type lists and texts, the
// search-pattern check, and the text utilities apumask and apuscan. Each
// routine has one table of cases.
#include "client/odbc/statement_analysis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/handle_table.h"
#include "client/odbc/statement_symbols.h"
#include "client/odbc/text_utilities.h"

namespace {

// ---- Statement kinds -------------------------------------------------------------------

TEST(StatementAnalysis, Classifier) {
  // The kind is decided by how the first word begins, in upper or lower case. Leading blanks and
  // parentheses are skipped, and a word that matches no keyword gives order_direct.
  struct Case {
    std::string text;
    int16_t length;  // SQL_NTS or a count
    int32_t kind;
  };
  // Since the beginning is enough, longer words such as selected and setup count as their keyword.
  // The limit on the compared length ends this: the 20 characters of fetchfetchfetchfetch are
  // order_direct, while FETCH itself is refused.
  const std::vector<Case> cases = {
      {"select * from t", SQL_NTS, order_query},
      {"  ((SELECT a from t))", SQL_NTS, order_query},
      {"selected x", SQL_NTS, order_query},  // the word begins with SELECT
      {"SELECT*FROM T", SQL_NTS, order_query},
      {"Insert into t values (1)", SQL_NTS, order_prepared},
      {"update t set a = 1", SQL_NTS, order_prepared},
      {"DELETE FROM DEADM WHERE ((DocumentURL = ?)\t\t AND (Password = ?))", SQL_NTS,
       order_prepared},
      {"create table t (a int)", SQL_NTS, order_direct},
      {"declare c cursor for select 1", SQL_NTS, order_prepared},
      {"open c", SQL_NTS, order_refused},
      {"FETCH c", SQL_NTS, order_refused},
      {"drop table T", SQL_NTS, order_direct},
      {"{call p}", SQL_NTS, order_prepared},
      {"{CALL p}", SQL_NTS, order_prepared},
      {"--*(x)", SQL_NTS, order_prepared},
      {"procedure x", SQL_NTS, order_prepared},
      {"show tables", SQL_NTS, order_direct},
      {"SET ISOLATION LEVEL 1", SQL_NTS, order_refused},
      {"setup x", SQL_NTS, order_refused},  // the word begins with SET
      {"USAGE ON t", SQL_NTS, order_usage},
      {"commit work", SQL_NTS, order_direct},
      {"alter table t", SQL_NTS, order_direct},
      {"", SQL_NTS, order_direct},
      {"   \t\n ", SQL_NTS, order_direct},
      // 18 characters are compared, 19 are not.
      {"SELECTAAAAAAAAAAAA x", SQL_NTS, order_query},
      {"SELECTAAAAAAAAAAAAA x", SQL_NTS, order_direct},
      {"fetchfetchfetchfetch", SQL_NTS, order_direct},
      // The length counts, not the NUL: "sel" is no keyword.
      {"select * from t", 3, order_direct},
      {"select * from t", 6, order_query},
      {"open", 0, order_direct},
  };
  for (const Case& c : cases) {
    int32_t kind = -1;
    // The count limits what is read: of the same text, 3 characters leave no keyword and 6 leave
    // the whole word select.
    pa01anstm(c.text.c_str(), c.length, &kind);
    EXPECT_EQ(c.kind, kind) << '"' << c.text << "\" length " << c.length;
  }
}

// ---- The text built -----------------------------------------------------------------------

TEST(StatementAnalysis, BuiltTexts) {
  // Input first: the text, its length, its kind and the settings of the statement block. The last
  // two fields are the expected text and tail.
  struct Case {
    const char* what;
    std::string text;
    int16_t length;
    int32_t kind;
    // The value 2 stands for a catalog statement, which gets no FOR UPDATE even with concurrency
    // 2.
    int16_t special;
    int32_t concurrency;
    int32_t cursor_type;
    std::string built;
    // The number of characters appended behind the query: 12 for FOR UPDATE with a blank on both
    // sides, 10 for FOR REUSE with the blank before it, 22 for both. The two blanks in the middle
    // come from joining them.
    uint16_t tail;
  };
  const std::string declared = "DECLARE \"SQL_CURSOR_0001\" CURSOR FOR ";
  // The settings matter for queries alone: the prepared insert has concurrency 2 and cursor type 1
  // and still gets neither a declaration nor a tail.
  const std::vector<Case> cases = {
      {"a query, read only, forward only", "select a from t", 15, order_query, 1, 1, 0,
       declared + "select a from t", 0},
      {"concurrency 2", "select a from t", 15, order_query, 1, 2, 0,
       declared + "select a from t FOR UPDATE ", 12},
      {"cursor type 1", "select a from t", 15, order_query, 1, 1, 1,
       declared + "select a from t FOR REUSE", 10},
      {"both, with two blanks between", "select a from t", 15, order_query, 1, 2, 1,
       declared + "select a from t FOR UPDATE  FOR REUSE", 22},
      {"a catalog statement is never for update", "select a from t", 15, order_query, 2, 2,
       0, declared + "select a from t", 0},
      {"the query ends at a NUL within the length", std::string("select 1\0xyz", 12), 12,
       order_query, 1, 1, 0, declared + "select 1", 0},
      {"a prepared text stays as it is", "insert into t values (?)", 24, order_prepared, 1,
       2, 1, "insert into t values (?)", 0},
      {"only its length", "drop table T and more", 12, order_direct, 1, 1, 0,
       "drop table T", 0},
  };
  for (const Case& c : cases) {
    stmt_block stmt{};
    std::strcpy(stmt.cursor_name, "SQL_CURSOR_0001");
    stmt.special = c.special;
    stmt.options[opt_concurrency] = c.concurrency;
    stmt.options[opt_cursor_type] = c.cursor_type;
    // Goes in as the length of the source text and comes back as the length of the built text, so
    // a copy is passed and the table stays unchanged.
    int16_t length = c.length;
    ASSERT_EQ(1, pa01mkstm(c.text.data(), &length, &stmt, c.kind)) << c.what;
    // stmt_text is a handle and not a pointer; apd_block gives the address of the text behind it.
    const auto* out = static_cast<const char*>(apd_block(stmt.stmt_text, apd_kind::attached));
    ASSERT_NE(nullptr, out) << c.what;
    EXPECT_EQ(c.built, out) << c.what;
    EXPECT_EQ(static_cast<int16_t>(c.built.size()), length) << c.what;
    // The room is calculated from the given length and not from the text built. A query gets 67
    // bytes more, other kinds 1 for the NUL. The query that ends at a NUL still gets 12 + 67 = 79
    // bytes, although only 8 of its characters are used.
    EXPECT_EQ(c.length + (c.kind == order_query ? 67 : 1), stmt.allocated_stmt_len) << c.what;
    // Strictly less, because the NUL needs a byte too.
    EXPECT_LT(c.built.size(), stmt.allocated_stmt_len) << c.what;
    EXPECT_EQ(c.tail, stmt.declared_tail) << c.what;
    // The built text belongs to the statement block, which is a local here, so each round must
    // free it.
    apdfree(stmt.stmt_text);
  }
}

// The upper limit of the 16-bit lengths: 32700 characters of text and the 67 bytes added for a
// query make exactly 32767. A longer addition would no longer fit at this text length.
TEST(StatementAnalysis, LongestTextWithTheLongestDeclarationFits) {
  stmt_block stmt{};
  // The longest cursor name, 18 characters. The declaration around it has 22 more, so it takes 40,
  // and with the tail of 22 the text grows by the 62 checked below.
  std::strcpy(stmt.cursor_name, "ABCDEFGHIJKLMNOPQR");
  stmt.special = 1;
  stmt.options[opt_concurrency] = 2;
  stmt.options[opt_cursor_type] = 1;
  std::string text = "select " + std::string(32700 - 7, 'x');
  int16_t length = static_cast<int16_t>(text.size());
  ASSERT_EQ(1, pa01mkstm(text.c_str(), &length, &stmt, order_query));
  EXPECT_EQ(32767, stmt.allocated_stmt_len);
  const auto* out = static_cast<const char*>(apd_block(stmt.stmt_text, apd_kind::attached));
  EXPECT_EQ(static_cast<size_t>(length), std::strlen(out));
  EXPECT_EQ(32700 + 62, length);
  // The end is compared because a text cut for lack of room would lose its tail first.
  EXPECT_EQ(std::string(" FOR UPDATE  FOR REUSE"), std::string(out + length - 22));
  apdfree(stmt.stmt_text);
}

// ---- Transaction words --------------------------------------------------------------------

TEST(StatementAnalysis, TransactionKinds) {
  // The kind comes from the first two symbols. Unlike the statement kinds above, whole words are
  // compared, so COMMITTED is not COMMIT.
  struct Case {
    const char* text;
    int16_t kind;
  };
  // COMMIT and ROLLBACK alone or with WORK concern the whole transaction; with TRAN, TRANS or
  // TRANSACTION they end or roll back a subtransaction. BEGIN needs the second word. Behind
  // SUBTRANS the word comes second and must be END, so SUBTRANS COMMIT is nothing.
  const std::vector<Case> cases = {
      {"BEGIN TRANSACTION", trans_begin},
      {"begin tran", trans_begin},
      {"  Begin   Tran  x", trans_begin},
      {"COMMIT TRAN", trans_end},
      {"commit transaction", trans_end},
      {"ROLLBACK TRANS", trans_rollback},
      {"SUBTRANS BEGIN", trans_begin},
      {"subtrans end", trans_end},
      {"SUBTRANS ROLLBACK", trans_rollback},
      {"COMMIT", trans_whole},
      {"COMMIT WORK", trans_whole},
      {"ROLLBACK WORK RELEASE", trans_whole},
      {"rollback", trans_whole},
      {"COMMITTED", trans_none},
      {"BEGIN", trans_none},
      {"SUBTRANS", trans_none},
      {"SUBTRANS COMMIT", trans_none},
      {"\"COMMIT\" TRAN", trans_end},  // the quotes are not part of the symbol
      {"TRAN COMMIT", trans_none},
      {"drop table T", trans_none},
      {"", trans_none},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, pa01TransactionSearch(c.text)) << c.text;
}

// ---- The scanner's quoting ------------------------------------------------------------------

TEST(StatementAnalysis, ScannerQuoting) {
  // The symbol is returned without its outer quotes, but doubled quotes inside stay doubled, so a
  // caller that needs the plain text must reduce them itself.
  struct Case {
    std::string text;
    std::string symbol;
    // Set to 1 only when the closing quote was found; a quoted text that runs to the end of the
    // statement gives 0.
    int16_t quoted;
    size_t after;  // position behind the symbol
  };
  // In the first case the opening quote is at position 0, the five characters it''s follow, the
  // closing quote is at 6, and scanning goes on at 7. Inside double quotes a single quote is an
  // ordinary character, and the other way round.
  const std::vector<Case> cases = {
      {"'it''s' x", "it''s", 1, 7},
      {"\"A \"\"B\"\"\" x", "A \"\"B\"\"", 1, 9},
      {"'open to the end", "open to the end", 0, 16},
      {"\"x'y\" z", "x'y", 1, 5},
      {"  'a'b", "a", 1, 5},
      {"ab'c'", "ab", 0, 2},  // a quote is a separator behind a word
  };
  for (const Case& c : cases) {
    char symbol[64];
    int16_t quoted = -1;
    const char* after = pa01NextSymbol(c.text.c_str(), &quoted, symbol, sizeof symbol);
    ASSERT_NE(nullptr, after) << c.text;
    EXPECT_EQ(c.symbol, symbol) << c.text;
    EXPECT_EQ(c.quoted, quoted) << c.text;
    EXPECT_EQ(c.after, static_cast<size_t>(after - c.text.c_str())) << c.text;
  }
}

// ---- Table names ------------------------------------------------------------------------------

TEST(StatementAnalysis, TableNames) {
  // The names behind FROM are returned in quotes, in upper case unless they were quoted in the
  // statement. WHERE, GROUP, FOR and HAVING end the list.
  struct Case {
    std::string text;
    std::string name;
  };
  const std::string eighteen(18, 'A');
  // A point or comma is put between the quoted names, and a comma has two quotes on each side. In
  // the last case this gives 1 + 18 + 5 + 18 + 4 = 46 characters; the 18 of the third name would
  // make 64, more than the limit of 62.
  const std::vector<Case> cases = {
      {"select * from own.tab where x=1", "\"OWN\".\"TAB\""},
      {"SELECT a FROM t1, t2 GROUP BY a", "\"T1\"\",\"\"T2\""},
      {"select a from \"Mixed Case\" for update", "\"Mixed Case\""},
      {"DECLARE \"SQL_CURSOR_0001\" CURSOR FOR SELECT * FROM deadm WHERE a = ?", "\"DEADM\""},
      {"select a from t having count(*) > 1", "\"T\""},
      {"select 1", ""},
      {"select \"FROM\" x from y", "\"Y\""},  // a quoted FROM starts nothing
      // Each name at most 18 characters.
      {"select * from " + eighteen + "BCD", "\"" + eighteen + "\""},
      // 62 characters at most: the third name no longer fits, the rest is
      // left out piece by piece.
      {"select * from " + eighteen + "," + eighteen + "," + eighteen,
       "\"" + eighteen + "\"\",\"\"" + eighteen + "\"\",\""},
  };
  for (const Case& c : cases) {
    char name[table_name_size];
    // Filled without a NUL, so that the result is right only if the routine ends it itself, also
    // when no table is found.
    std::memset(name, 'Z', sizeof name);
    pa30GetTableName(c.text.c_str(), name);
    EXPECT_EQ(c.name, name) << c.text;
    EXPECT_LE(std::strlen(name), 62u) << c.text;
  }
}

// ---- Table types -----------------------------------------------------------------------------

TEST(StatementAnalysis, TableTypeLists) {
  // Each known type in the list sets its bit: TABLE is 1, VIEW is 4, ALIAS is 16 and SYSTEM TABLE
  // is 256. The sign % sets all bits, an unknown type sets none.
  struct Case {
    std::string list;
    uint32_t mask;
    std::string after;  // the caller's text afterwards
  };
  const std::vector<Case> cases = {
      {"'TABLE', 'VIEW'", 5, "'TABLE', 'VIEW'"},
      {"TABLE,SYSTEM TABLE", 257, "TABLE,SYSTEM TABLE"},
      {"table", 1, "TABLE"},
      {"  view ,'alias'", 16, "  VIEW ,'ALIAS'"},  // "VIEW " is not VIEW
      {"'%'", 0xFFFFFFFFu, "'%'"},
      {"unknown", 0, "UNKNOWN"},
      {"", 0, ""},
      {"SYNONYM,SNAPSHOT,RESULT,UNLOADED,SYSTEM", 8 | 128 | 32 | 64 | 2,
       "SYNONYM,SNAPSHOT,RESULT,UNLOADED,SYSTEM"},
  };
  for (const Case& c : cases) {
    // A copy is needed because the routine changes the list to upper case in place.
    std::string list = c.list;
    // Starts with bits set, so the expected 0 of an unknown or empty list shows that the mask is
    // replaced and not added to.
    uint32_t mask = 99;
    EXPECT_EQ(1, pa01chktabtyp(list.data(), SQL_NTS, &mask));
    EXPECT_EQ(c.mask, mask) << c.list;
    EXPECT_EQ(c.after, list) << c.list;
  }
  // A length: the items behind it are neither read nor changed.
  std::string list = "table,view";
  uint32_t mask = 0;
  // Five characters cover just the first item.
  pa01chktabtyp(list.data(), 5, &mask);
  EXPECT_EQ(1u, mask);
  EXPECT_EQ("TABLE,view", list);
}

TEST(StatementAnalysis, TableTypeTexts) {
  // The way back from mask to list. The capacity includes the NUL, and a type is written whole or
  // not at all.
  struct Case {
    uint32_t mask;
    int16_t capacity;
    std::string text;
  };
  // 'SYSTEM' takes 8 characters, and the comma with 'SYSTEM TABLE' another 15, so both need 24
  // bytes; with 23 only the first is left. The bit 256 alone gives both texts.
  const std::vector<Case> cases = {
      {256, 256, "'SYSTEM','SYSTEM TABLE'"},
      {256, 5, ""},
      {256, 9, "'SYSTEM'"},
      {256, 8, ""},  // 8 characters need 9 bytes
      {256, 24, "'SYSTEM','SYSTEM TABLE'"},
      {256, 23, "'SYSTEM'"},
      {5, 256, "'TABLE','VIEW'"},
      {0, 256, ""},
      {0xFFFFFFFFu, 256,
       "'TABLE','VIEW','SYSTEM','ALIAS','SYNONYM','SNAPSHOT','RESULT','UNLOADED','SYSTEM "
       "TABLE','%'"},
      {1 | 512, 256, "'TABLE','%'"},  // a bit without a name: the rest is "%"
  };
  for (const Case& c : cases) {
    char text[300];
    std::memset(text, 'Z', sizeof text);
    EXPECT_EQ(1, pa01mktabtyp(c.mask, text, c.capacity));
    EXPECT_EQ(c.text, text) << c.mask << " in " << c.capacity;
    // One array of 300 bytes serves all the capacities, so the byte behind the largest, 256, can
    // still be read.
    EXPECT_EQ('Z', text[c.capacity]) << "nothing written behind the capacity";
  }
  // With capacity 0 there is no room even for the NUL, and nothing may be stored.
  char untouched = 'Z';
  pa01mktabtyp(1, &untouched, 0);
  EXPECT_EQ('Z', untouched);
}

// One of the characters %, _, * or the backslash anywhere makes the text a pattern. A null pointer
// is accepted and counts as a text without one.
TEST(StatementAnalysis, SearchPatterns) {
  EXPECT_EQ(1, pa01escapedstr("DE%"));
  EXPECT_EQ(1, pa01escapedstr("A_B"));
  EXPECT_EQ(1, pa01escapedstr("*"));
  EXPECT_EQ(1, pa01escapedstr("x\\y"));
  EXPECT_EQ(0, pa01escapedstr("DEADM"));
  EXPECT_EQ(0, pa01escapedstr(""));
  EXPECT_EQ(0, pa01escapedstr(nullptr));
}

// ---- Text utilities ----------------------------------------------------------------------------

TEST(TextUtilities, Mask) {
  // Two slashes stand for one, and a single slash is removed. Trailing blanks are dropped before
  // that, unless everything from the second character on is blank.
  struct Case {
    std::string in, out;
  };
  // Slashes are taken in pairs from the left: three give one pair, which becomes a slash, and a
  // single one that goes; four give two.
  const std::vector<Case> cases = {
      {"a//b", "a/b"},
      {"///", "/"},
      {"////", "//"},
      {"/a/b/", "ab"},
      {"abc   ", "abc"},
      {"a/b  ", "ab"},
      {"x   ", "x   "},   // blank from the second character on: kept
      {"    ", "    "},
      {" a ", " a"},
      {"/   ", "   "},    // blanks kept, then the slash goes
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    apumask(text.data());
    // The text is shortened in place while the string object keeps its old size, so the comparison
    // must go through c_str(), which ends at the new NUL.
    EXPECT_EQ(c.out, text.c_str()) << '"' << c.in << '"';
  }
}

TEST(TextUtilities, Scan) {
  // 1 is CREATE TABLE, 2 is DROP TABLE and 3 everything else, for which the name is empty. The
  // name is returned in upper case.
  struct Case {
    std::string text;
    int16_t kind;
    std::string name;
  };
  // Any number of blanks may separate the words, but at least one is needed. The name ends at a
  // blank or an opening parenthesis, keeps its owner, and is not limited to 18 characters as in
  // pa30GetTableName.
  const std::vector<Case> cases = {
      {"CREATE TABLE t1 (a int)", 1, "T1"},
      {"  create   table   Orders(a int)", 1, "ORDERS"},
      {"drop table deadm", 2, "DEADM"},
      {"DROP TABLE", 2, ""},
      {"drop view v", 3, ""},
      {"select 1", 3, ""},
      {"", 3, ""},
      {"CREATETABLE t", 3, ""},
      {"DROP   TABLE   own.tab_with_a_long_name_of_40_characters_xx", 2,
       "OWN.TAB_WITH_A_LONG_NAME_OF_40_CHARACTERS_XX"},
  };
  for (const Case& c : cases) {
    // No word can be longer than the statement, so this size rules out a cut here; for the empty
    // text one byte remains for the NUL.
    std::vector<char> name(c.text.size() + 1, 'Z');
    EXPECT_EQ(c.kind, apuscan(c.text.c_str(), name.data(), name.size())) << c.text;
    EXPECT_EQ(c.name, name.data()) << c.text;
  }
  // A buffer shorter than the word: cut, never passed.
  char small[4] = {'Z', 'Z', 'Z', 'Z'};
  // A size of 3 leaves two characters and the NUL. The kind is still 2, so the caller is not told
  // that the name was cut.
  EXPECT_EQ(2, apuscan("drop table abcdef", small, 3));
  EXPECT_STREQ("AB", small);
  EXPECT_EQ('Z', small[3]);
}

}  // namespace
