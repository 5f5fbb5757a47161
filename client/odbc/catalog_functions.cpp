// The catalog functions: SQLTables, SQLColumns, SQLStatistics,
// SQLSpecialColumns and SQLGetTypeInfo. Each builds one SELECT over the
// database's catalog views (DOMAIN.TABLES, USERS, COLUMNS, SYNONYMS) and
// the ODBC support tables of SYSDBA, sets the statement's `special` to its
// own result set, and runs the text on the caller's statement through
// SQLPrepare and SQLExecute, so that the engine sends it as an internal
// order, the result columns are patched to the ODBC types and the rows
// that carry the placeholder 99 get their ODBC type when they are fetched
// (type_maps.h). Failures of the prepare and the execute are theirs, with
// their diagnostics on the statement.
//
// Caller texts go into the statement between quotes: each single quote of
// a text between single quotes is doubled, each double quote of a name
// between double quotes (EXISTS TABLE) too. The statement is built in a
// growing string, never in the fixed buffers the names are copied into,
// since doubling can double a length.
#include <cstring>
#include <initializer_list>
#include <string>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/statement_analysis.h"
#include "client/odbc/statement_functions.h"
#include "client/odbc/type_maps.h"

namespace {

// The placeholder of a row's ODBC data type.
constexpr int data_type_placeholder = 99;
// The SQL code on which statistics_of gives up the full SELECT and answers with
// statistics_without. Another code goes back to the caller as the failure it is.
constexpr int32_t code_not_offered = -8015;
// Size of the buffer that receives the list for TYPE IN (...). The same constant is passed to
// pa01mktabtyp as its limit, so the two must change together.
constexpr int16_t type_list_capacity = 256;
constexpr uint32_t system_table_bit = 256;  // SYSTEM TABLE in a table-type mask

// ---- The texts -------------------------------------------------------------------------

constexpr char PA11SELECTTABLETYPE[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=NULL, TABLE_NAME=NULL, TABLE_TYPE='ALIAS', "
    "REMARKS=NULL FROM DUAL UNION ALL SELECT NULL, NULL, NULL, 'RESULT', NULL FROM DUAL UNION "
    "ALL SELECT NULL, NULL, NULL, 'SNAPSHOT', NULL FROM DUAL UNION ALL SELECT NULL, NULL, NULL, "
    "'SYSTEM', NULL FROM DUAL UNION ALL SELECT NULL, NULL, NULL, 'SYSTEM TABLE', NULL FROM DUAL "
    "UNION ALL SELECT NULL, NULL, NULL, 'TABLE', NULL FROM DUAL UNION ALL SELECT NULL, NULL, "
    "NULL, 'UNLOADED', NULL FROM DUAL UNION ALL SELECT NULL, NULL, NULL, 'VIEW', NULL FROM DUAL "
    "ORDER BY 4";

// Ends in the middle of an assignment: tables_of must append an expression for TABLE_TYPE, then
// REMARKS, then the FROM clause.
constexpr char tables_select[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER, TABLE_NAME=TABLENAME, TABLE_TYPE=";
// Shows the stored type SYSTEM under the ODBC name SYSTEM TABLE and leaves other types alone, so
// VIEW stays VIEW. It is chosen only when the caller's type mask holds system_table_bit; otherwise
// the plain TYPE column is selected.
constexpr char tables_system_type[] = "DECODE(TYPE, 'SYSTEM', 'SYSTEM TABLE', TYPE)";
// The names are the result columns of tables_select, not columns of DOMAIN.TABLES. Type, then
// owner, then name is the order ODBC asks of SQLTables.
constexpr char tables_order[] = " ORDER BY TABLE_TYPE, TABLE_OWNER, TABLE_NAME";
// NULL <> NULL is not true for a row, so this yields the five result columns of SQLTables and no
// rows: there are no qualifiers to list.
constexpr char qualifiers_select[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=NULL, TABLE_NAME=NULL, TABLE_TYPE=NULL, "
    "REMARKS=NULL FROM SYSDBA.DUAL WHERE NULL <> NULL";
// Ends after the equals sign: tables_of appends COMMENT or NULL, then the FROM clause.
constexpr char owners_select[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=USERNAME, TABLE_NAME=NULL, TABLE_TYPE=NULL, "
    "REMARKS=";

// %d: the data-type placeholder; %s: the REMARKS expression, then owner,
// table and column patterns; %c: their escape character.
constexpr char PA11SELECTSYNONYM[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=S.OWNER, TABLE_NAME=S.SYNONYMNAME, "
    "COLUMN_NAME=COLUMNNAME, DATA_TYPE=%d, TYPE_NAME=DATATYPE, PRECISION=LEN, "
    "\"LENGTH\"=NUM(DECODE(DATATYPE, 'FIXED', LEN + 2, 'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, "
    "8, 8, 12, 8), 'INTEGER', 4, 'SMALLINT', 2, LEN)), SCALE=DEC, RADIX=DECODE(DATATYPE, "
    "'FIXED', 10, 'FLOAT', 10, 'INTEGER', 10, 'SMALLINT', 10, NULL), NULLABLE=NUM(DECODE(MODE, "
    "'MAN', 0, 'KEY', 0, 1)), REMARKS=%s, POS, CODETYPE FROM DOMAIN.COLUMNS C, DOMAIN.SYNONYMS S "
    "WHERE C.TABLENAME = S.TABLENAME AND C.OWNER = S.TABLEOWNER AND S.OWNER LIKE '%s' ESCAPE "
    "'%c' AND SYNONYMNAME LIKE '%s' ESCAPE '%c' AND COLUMNNAME LIKE '%s' ESCAPE '%c' ";
// Second half of the union that PA11SELECTSYNONYM opens, so its columns must keep the same number
// and order; the result names come from the first half. ORDER BY 2, 3, 13 means owner, table and
// POS, the column's position. For FLOAT the length is derived from LEN: 5 gives (0 + 1) * 4 = 4
// bytes, 15 gives 8, and 18 gives 12, which is mapped to 8.
constexpr char PA11SELECTCOLUMNS[] =
    "UNION ALL SELECT NULL, OWNER, TABLENAME, COLUMNNAME, %d, DATATYPE, LEN, NUM(DECODE(DATATYPE, "
    "'FIXED', LEN + 2, 'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, 8, 8, 12, 8), 'INTEGER', 4, "
    "'SMALLINT', 2, LEN)), DEC, DECODE(DATATYPE, 'FIXED', 10, 'FLOAT', 10, 'INTEGER', 10, "
    "'SMALLINT', 10, NULL), NUM(DECODE(MODE, 'MAN', 0, 'KEY', 0, 1)), %s, POS, CODETYPE FROM "
    "DOMAIN.COLUMNS WHERE OWNER LIKE '%s' ESCAPE '%c' AND TABLENAME LIKE '%s' ESCAPE '%c' AND "
    "COLUMNNAME LIKE '%s' ESCAPE '%c' ORDER BY 2, 3, 13";

// %s: owner, table (again for every later pair).
constexpr char statistics_quick_table[] =
    "SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, NON_UNIQUE=NUM(NULL), INDEX_QUALIFIER=NULL, "
    "INDEX_NAME=NULL, TYPE=0, SEQ_IN_INDEX=NULL, COLUMN_NAME=NULL, COLLATION=NULL, CARDINALITY, "
    "PAGES, FILTER_CONDITION FROM SYSDBA.SYSODBCINDEXES WHERE TABLE_OWNER='%s' AND "
    "TABLE_NAME='%s' AND INDEX_NAME = 'SYSPRIMARYKEYINDEX' AND SEQ_IN_INDEX=1 ";
// The rows of the indexes, below the single TYPE=0 row for the table itself. Columns named SYSKEY
// are left out. The WHERE clause stays open at the end, so that statistics_unique can be appended
// to it.
constexpr char statistics_quick_indexes[] =
    "UNION ALL SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, "
    "INDEX_NAME, TYPE, SEQ_IN_INDEX, COLUMN_NAME, COLLATION, CARDINALITY, PAGES, "
    "FILTER_CONDITION FROM SYSDBA.SYSODBCINDEXES WHERE TABLE_OWNER='%s' AND TABLE_NAME='%s' AND "
    "COLUMN_NAME <> 'SYSKEY' ";
// First SELECT of the SQL_ENSURE variant. It takes the row and page counts from SYSODBCTABLESTAT,
// where the quick variant reads CARDINALITY and PAGES from SYSODBCINDEXES. Its column names become
// those of the whole union.
constexpr char statistics_ensure_table[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER=OWNER, TABLE_NAME=TABLENAME, NON_UNIQUE=NUM(NULL), "
    "INDEX_QUALIFIER=NULL, INDEX_NAME=NULL, TYPE=0, SEQ_IN_INDEX=NULL, COLUMN_NAME=NULL, "
    "COLLATION=NULL, CARDINALITY=ROWS, PAGES=PAGECOUNT, FILTER_CONDITION=NULL FROM "
    "SYSDBA.SYSODBCTABLESTAT WHERE OWNER = '%s' AND TABLENAME = '%s' ";
// Joins each index description with its statistics, which may be stored under the index name or
// under a column name. The parentheses around the OR are needed: statistics_unique is appended
// behind them, and without them its AND would bind to the second alternative only.
constexpr char statistics_ensure_indexes[] =
    "UNION SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, NON_UNIQUE, INDEX_QUALIFIER, "
    "INDEX_NAME, TYPE, SEQ_IN_INDEX, COLUMN_NAME, COLLATION, ROWS, PAGECOUNT, NULL FROM "
    "SYSDBA.SYSODBCINDEXES, SYSDBA.SYSODBCINDEXSTAT WHERE TABLE_OWNER = '%s' AND OWNER = "
    "TABLE_OWNER AND TABLE_NAME = '%s' AND TABLENAME = TABLE_NAME AND (INDEXNAME = INDEX_NAME OR "
    "COLUMNNAME = INDEX_NAME) ";
// The primary key, with the row and page counts of the table itself. NON_UNIQUE is the constant 0,
// as a primary key has no duplicates; that is also why the text goes behind statistics_unique and
// needs no such filter.
constexpr char statistics_ensure_key[] =
    "UNION SELECT TABLE_QUALIFIER, TABLE_OWNER, TABLE_NAME, 0, NULL, INDEX_NAME, TYPE, "
    "SEQ_IN_INDEX, COLUMN_NAME, COLLATION, ROWS, PAGECOUNT, NULL FROM SYSDBA.SYSODBCINDEXES, "
    "SYSDBA.SYSODBCTABLESTAT WHERE TABLE_OWNER = '%s' AND OWNER = TABLE_OWNER AND TABLE_NAME = "
    "'%s' AND TABLENAME = TABLE_NAME AND INDEX_NAME = 'SYSPRIMARYKEYINDEX' AND COLUMN_NAME <> "
    "'SYSKEY' ";
// Continues a WHERE clause, so it can only follow a SELECT whose conditions are still open. It
// filters just the SELECT it is appended to; the TYPE=0 row of the table remains.
constexpr char statistics_unique[] = "AND INDEX_TYPE = 'UNIQUE'";
// By position, since this closes a union: NON_UNIQUE, TYPE, INDEX_QUALIFIER, INDEX_NAME,
// SEQ_IN_INDEX. The leading blank separates it from statistics_unique, which ends without one.
constexpr char statistics_order[] = " ORDER BY  4,7,5,6,8";
// Same thirteen columns as the other statistics texts, so that a caller's bindings fit whichever
// one ran. Owner and table are the caller's own texts as literals, and both counts are NULL.
constexpr char statistics_without[] =
    "SELECT TABLE_QUALIFIER=NULL, TABLE_OWNER='%s', TABLE_NAME='%s', NON_UNIQUE=NUM(NULL), "
    "INDEX_QUALIFIER=NULL, INDEX_NAME=NULL, TYPE=0, SEQ_IN_INDEX=NULL, COLUMN_NAME=NULL, "
    "COLLATION=NULL, CARDINALITY=NUM(NULL), PAGES=NUM(NULL), FILTER_CONDITION=NULL FROM "
    "SYSDBA.DUAL ";

// The names stand between double quotes, so they must be escaped with quoted_name; literal would
// double the wrong quote.
constexpr char exists_table[] = "EXISTS TABLE \"%s\".\"%s\" ";
// The columns of SQLSpecialColumns without a row, used when the table was not found.
constexpr char special_none[] =
    "SELECT SCOPE=NULL, COLUMN_NAME=NULL, DATA_TYPE=NULL, TYPE_NAME=NULL, PRECISION=NULL, "
    "\"LENGTH\"=NULL, SCALE=NULL, PSEUDO_COLUMN=NULL FROM SYSDBA.DUAL WHERE NULL <> NULL";
// %d: the placeholder; %s: the tail.
constexpr char special_syskey[] =
    "SELECT SCOPE=NUM(1), COLUMN_NAME='SYSKEY', DATA_TYPE=%d, TYPE_NAME='CHAR', PRECISION=NUM(8), "
    "\"LENGTH\"=NUM(8), SCALE=NULL, PSEUDO_COLUMN=NUM(2), CODETYPE='BYTE' FROM DUAL %s";
// As the tail of special_syskey this suppresses its only row: the result has its columns and is
// empty.
constexpr char special_syskey_empty[] = "WHERE NULL<>NULL ";
// Used as a tail in two places: it closes the union of special_key, and behind special_syskey it
// lets the single row through.
constexpr char special_order[] = "ORDER BY 1 ";
// %d, %s, %s: placeholder, owner, table, twice; then %s: the tail.
constexpr char special_key[] =
    "SELECT SCOPE=NUM(1), COLUMN_NAME=COLUMNNAME, DATA_TYPE=%d, TYPE_NAME=DATATYPE,PRECISION=LEN, "
    "\"LENGTH\"=NUM(DECODE(DATATYPE, 'FIXED', LEN + 2, 'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, "
    "8, 8, 12, 8), 'INTEGER', 4, 'SMALLINT', 2, LEN)), SCALE=DEC, PSEUDO_COLUMN=NUM(2), CODETYPE "
    "FROM DOMAIN.COLUMNS C, DOMAIN.SYNONYMS S WHERE KEYPOS IS NOT NULL AND C.TABLENAME = "
    "S.TABLENAME AND C.OWNER = S.TABLEOWNER AND S.OWNER = '%s' AND SYNONYMNAME = '%s' UNION ALL "
    "SELECT NUM(1), COLUMNNAME, %d, DATATYPE, LEN, NUM(DECODE(DATATYPE, 'FIXED', LEN + 2, "
    "'FLOAT', DECODE((LEN DIV 8 +1) * 4, 4, 4, 8, 8, 12, 8), 'INTEGER', 4, 'SMALLINT', 2, LEN)), "
    "DEC, NUM(2), CODETYPE FROM DOMAIN.COLUMNS WHERE KEYPOS IS NOT NULL AND OWNER = '%s' AND "
    "TABLENAME = '%s' %s";

// Ends without a condition, since type_info_of adds a WHERE clause only when one type is asked
// for.
constexpr char type_info_select[] =
    "SELECT TYPE_NAME, DATA_TYPE, PRECISION, LITERAL_PREFIX, LITERAL_SUFFIX, CREATE_PARAMS, "
    "NULLABLE, CASE_SENSITIVE, SEARCHABLE, UNSIGNED_ATTRIBUTE, MONEY, AUTO_INCREMENT, "
    "LOCAL_TYPE_NAME, MINIMUM_SCALE, MAXIMUM_SCALE FROM SYSDBA.SYSODBCTYPES";
// By DATA_TYPE, then TYPE_NAME. The leading blank is needed when no WHERE clause comes between.
constexpr char type_info_order[] = " ORDER BY 2, 1";

// ---- Building ----------------------------------------------------------------------------

// A caller's text for a place between `quote`s: each quote doubled.
std::string doubled(const char* text, char quote) {
  // Reads up to the NUL, so the text must be terminated; the callers pass buffers that copy_name
  // has filled. With a single quote as `quote`, A'B becomes A''B, and an empty text stays empty.
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == quote) out += quote;
    out += *p;
  }
  return out;
}

// Between single quotes (literals and patterns), between double quotes
// (names).
std::string literal(const char* text) { return doubled(text, '\''); }
// A single quote is left as it is here, because inside double quotes it is an ordinary character.
std::string quoted_name(const char* text) { return doubled(text, '"'); }

// The format with each of its %d, %s and %c replaced by the next of the
// arguments, which are already in their final form.
std::string formatted(const char* format, std::initializer_list<std::string> arguments) {
  // Arguments are appended and not scanned again, so a caller's pattern such as %s or A%d reaches
  // the SQL unchanged. That is why the texts cannot simply be formatted in two passes.
  std::string out;
  auto next = arguments.begin();
  for (const char* p = format; *p != '\0'; ++p) {
    // A percent sign before another character is copied as text, and so is a placeholder once the
    // arguments have run out. Number and order of the arguments must therefore match the format;
    // nothing reports a mismatch.
    if (p[0] == '%' && (p[1] == 'd' || p[1] == 's' || p[1] == 'c') && next != arguments.end()) {
      out += *next++;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The text for each %d in the formats. Rows carrying this number are the ones whose ODBC type is
// filled in at fetch time.
const std::string placeholder = std::to_string(data_type_placeholder);
// A single backslash, for the %c places. The LIKE conditions of tables_of spell the same character
// out themselves, so a change must be made in both.
const std::string escape = "\\";

// ---- Running -------------------------------------------------------------------------------

UCHAR* sql_of(const std::string& text) {
  // Points into the string itself, so the pointer is good only while `text` lives and is not
  // modified.
  return reinterpret_cast<UCHAR*>(const_cast<char*>(text.c_str()));
}

// The text prepared on the statement under the result set `special` and,
// when that succeeded, executed.
RETCODE prepare_and_execute(HSTMT hstmt, uint16_t special, const std::string& text) {
  // `special` goes in with the prepare, because the statement's result columns are handled
  // according to it.
  RETCODE rc = prepare_of_kind(hstmt, sql_of(text), SQL_NTS, static_cast<int16_t>(special));
  // From here the execute decides the result: a prepare with a warning followed by a clean execute
  // returns SQL_SUCCESS.
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) rc = SQLExecute(hstmt);
  return rc;
}

bool succeeded(RETCODE rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// What every catalog function does first: the function number recorded
// and the diagnostic cleared; false for a bad handle.
bool begin_call(HSTMT hstmt, uint16_t function) {
  // The handle is looked up only after the function number was accepted. A false return leaves the
  // diagnostic area untouched and gives SQL_INVALID_HANDLE in the callers.
  if (apmstfc(0, 0, hstmt, function) != stfc_ok || stmt_of(hstmt) == nullptr) return false;
  apmrter(0, 0, hstmt);
  return true;
}

RETCODE refuse(HSTMT hstmt, uint16_t key) {
  // Call this only after begin_call, whose clearing of the diagnostic would otherwise wipe out the
  // entry made here.
  apmster(0, 0, hstmt, key, nullptr);
  return SQL_ERROR;
}

// A caller's name into a buffer of `size` bytes; a null text gives
// `missing` (as does an empty one with `empty_is_missing`). False when it
// does not fit.
template <size_t Size>
bool copy_name(const UCHAR* text, SWORD length, char (&out)[Size], const char* missing,
               bool empty_is_missing = false) {
  // A null pointer means that the argument was not given. The callers choose its meaning: "%"
  // matches everything in SQLTables and SQLColumns, while "" is used where an exact name is
  // expected.
  if (text == nullptr) {
    std::strcpy(out, missing);
    return true;
  }
  // From here on the text is NUL-terminated and its length argument is no longer needed, which the
  // comparisons and the quoting rely on.
  if (apmwtos(text, length, out, static_cast<int16_t>(Size)) != 1) return false;
  // With `missing` as "%", an empty name then matches every name instead of none.
  if (empty_is_missing && out[0] == '\0') std::strcpy(out, missing);
  return true;
}

// ---- The functions -------------------------------------------------------------------------

// Modes of SQLTables.
enum tables_mode : uint16_t {
  // The plain search, and the mode when none of the three special argument patterns fits. The
  // number of the mode is written to the trace.
  list_tables = 0,
  list_qualifiers = 1,
  list_owners = 2,
  list_types = 3
};

// Picks one of four texts from the combination of arguments and runs it as special_tables. Only
// the plain search looks at the table-type list in detail; the three listing modes ignore the
// remaining arguments.
RETCODE tables_of(HSTMT hstmt, UCHAR* szTableQualifier, SWORD cbTableQualifier, UCHAR* szTableOwner,
                  SWORD cbTableOwner, UCHAR* szTableName, SWORD cbTableName, UCHAR* szTableType,
                  SWORD cbTableType) {
  if (!begin_call(hstmt, SQL_API_SQLTABLES)) return SQL_INVALID_HANDLE;
  stmt_block* stmt = stmt_of(hstmt);
  // An open, positioned cursor must not be replaced: the call ends with SQLSTATE 24000, invalid
  // cursor state, before anything on the statement is prepared.
  if (stmt->state == stmt_positioned) return refuse(hstmt, key_24000);
  char qualifier[18], owner[36], name[36], types[255];
  // Null arguments become "%", and empty ones stay empty, because the choice of mode below depends
  // on that difference. A text that does not fit gives S1090, invalid string or buffer length.
  if (!copy_name(szTableQualifier, cbTableQualifier, qualifier, "%") ||
      !copy_name(szTableOwner, cbTableOwner, owner, "%") ||
      !copy_name(szTableName, cbTableName, name, "%") ||
      !copy_name(szTableType, cbTableType, types, "%")) {
    return refuse(hstmt, key_S1090);
  }
  const bool remarks = dbc_of(stmt->parent_hdbc)->remarks != 0;
  const auto is = [](const char* text, const char* value) { return std::strcmp(text, value) == 0; };
  uint16_t mode = list_tables;
  // The tests see the copied texts, so a null qualifier counts as "%" here. With a qualifier of
  // "%" and empty owner and name the call lists qualifiers; with all three empty and types "%" or
  // null it lists the table types.
  if (is(qualifier, "%") && is(owner, "") && is(name, "")) {
    mode = list_qualifiers;
  } else if (is(owner, "%") && is(qualifier, "") && is(name, "")) {
    mode = list_owners;
  } else if (is(types, "%") && is(qualifier, "") && is(owner, "") && is(name, "")) {
    mode = list_types;
  }
  apd_value<apdk_uword>("mode", mode);
  std::string text;
  switch (mode) {
    case list_qualifiers:
      text = qualifiers_select;
      break;
    case list_owners:
      text = std::string(owners_select) + (remarks ? "COMMENT" : "NULL") +
             " FROM DOMAIN.USERS ORDER BY TABLE_OWNER";
      break;
    case list_types:
      text = PA11SELECTTABLETYPE;
      break;
    default: {
      uint32_t mask = 0;
      // The caller's type list is turned into a bit mask and back into a list for the IN clause,
      // so the caller's own spelling does not enter the SQL. A mask of 0 means no restriction by
      // type.
      pa01chktabtyp(types, SQL_NTS, &mask);
      char list[type_list_capacity];
      pa01mktabtyp(mask, list, type_list_capacity);
      text = std::string(tables_select) +
             ((mask & system_table_bit) != 0 ? tables_system_type : "TYPE") +
             (remarks ? ", REMARKS=COMMENT" : ", REMARKS=NULL") + " FROM DOMAIN.TABLES";
      std::string conditions;
      // Appends one condition, with AND before all but the first. The owner A'B without pattern
      // characters gives OWNER = 'A''B'; where pa01escapedstr answers nonzero, LIKE with the
      // backslash as escape is used instead. Each condition begins with a blank, so the WHERE
      // below has none of its own.
      const auto condition = [&](const char* column, const char* value) {
        if (!conditions.empty()) conditions += " AND ";
        conditions += std::string(" ") + column +
                      (pa01escapedstr(value) != 0 ? " LIKE '" + literal(value) + "' ESCAPE '\\' "
                                                  : " = '" + literal(value) + "' ");
      };
      // The pointer is tested, not the copied text: a null owner adds no condition at all, while
      // an empty one searches for an empty name.
      if (szTableOwner != nullptr) condition("OWNER", owner);
      if (szTableName != nullptr) condition("TABLENAME", name);
      if (mask != 0) {
        if (!conditions.empty()) conditions += " AND ";
        conditions += std::string(" TYPE IN (") + list + ") ";
      }
      if (!conditions.empty()) text += " WHERE" + conditions;
      text += tables_order;
      break;
    }
  }
  return prepare_and_execute(hstmt, special_tables, text);
}

// Always searches with LIKE, in the synonyms and in the tables at once. A column reached through a
// synonym is reported under the owner and name of the synonym.
RETCODE columns_of(HSTMT hstmt, UCHAR* szTableOwner, SWORD cbTableOwner, UCHAR* szTableName,
                   SWORD cbTableName, UCHAR* szColumnName, SWORD cbColumnName) {
  if (!begin_call(hstmt, SQL_API_SQLCOLUMNS)) return SQL_INVALID_HANDLE;
  stmt_block* stmt = stmt_of(hstmt);
  if (stmt->state == stmt_positioned) return refuse(hstmt, key_24000);
  char owner[36], name[36], column[36];
  // Unlike in SQLTables, an empty text counts as missing here and matches everything.
  if (!copy_name(szTableOwner, cbTableOwner, owner, "%", true) ||
      !copy_name(szTableName, cbTableName, name, "%", true) ||
      !copy_name(szColumnName, cbColumnName, column, "%", true)) {
    return refuse(hstmt, key_S1090);
  }
  const bool remarks = dbc_of(stmt->parent_hdbc)->remarks != 0;
  // Escaped once and used in both halves of the union, so that the two search with the same
  // patterns.
  const std::string o = literal(owner), t = literal(name), c = literal(column);
  // Eight arguments for each half, in the order of the places in the text: placeholder, remarks,
  // then each pattern with its escape character. In the first half the remark is the synonym's
  // comment, in the second the column's own.
  const std::string text =
      formatted(PA11SELECTSYNONYM,
                {placeholder, remarks ? "S.COMMENT" : "NULL", o, escape, t, escape, c, escape}) +
      formatted(PA11SELECTCOLUMNS,
                {placeholder, remarks ? "COMMENT" : "NULL", o, escape, t, escape, c, escape});
  return prepare_and_execute(hstmt, special_columns, text);
}

// Owner and table are exact names here, not patterns. The qualifier is only checked for its
// length, and does not enter the SQL.
RETCODE statistics_of(HSTMT hstmt, UCHAR* szTableQualifier, SWORD cbTableQualifier,
                      UCHAR* szTableOwner, SWORD cbTableOwner, UCHAR* szTableName,
                      SWORD cbTableName, UWORD fUnique, UWORD fAccuracy) {
  if (!begin_call(hstmt, SQL_API_SQLSTATISTICS)) return SQL_INVALID_HANDLE;
  stmt_block* stmt = stmt_of(hstmt);
  if (stmt->state == stmt_positioned) return refuse(hstmt, key_24000);
  // Owner and table of 18 characters, as SQL_MAX_OWNER_NAME_LEN and
  // SQL_MAX_TABLE_NAME_LEN promise.
  char qualifier[18], owner[19], name[19];
  if (!copy_name(szTableQualifier, cbTableQualifier, qualifier, "") ||
      !copy_name(szTableOwner, cbTableOwner, owner, "") ||
      !copy_name(szTableName, cbTableName, name, "")) {
    return refuse(hstmt, key_S1090);
  }
  const std::string o = literal(owner), t = literal(name);
  // Any value other than SQL_INDEX_UNIQUE selects all indexes.
  const char* unique = fUnique == SQL_INDEX_UNIQUE ? statistics_unique : "";
  std::string text;
  // Likewise, any accuracy other than SQL_ENSURE takes the quick variant, which reads no
  // statistics views.
  if (fAccuracy == SQL_ENSURE) {
    // The order of the pieces matters: `unique` must follow the index SELECT directly, before the
    // next UNION starts, or it would filter the primary key rows instead.
    text = formatted(statistics_ensure_table, {o, t}) +
           formatted(statistics_ensure_indexes, {o, t}) + unique +
           formatted(statistics_ensure_key, {o, t});
  } else {
    text = formatted(statistics_quick_table, {o, t}) + formatted(statistics_quick_indexes, {o, t}) +
           unique;
  }
  text += statistics_order;
  const RETCODE rc = prepare_and_execute(hstmt, special_statistics, text);
  // Only the one SQL code leads to the second attempt; success and other failures return at once.
  // The code has to be read before the statement is prepared again.
  if (succeeded(rc) || esq_of(0, 0, hstmt)->sqlca.sqlcode != code_not_offered) return rc;
  // Without the statistics: one row that names the table.
  return prepare_and_execute(hstmt, special_statistics, formatted(statistics_without, {o, t}));
}

// Answers with the key columns, with SYSKEY or with no rows. The arguments are checked first; then
// the existence test runs on the caller's own statement, and the prepared SELECT takes its place.
RETCODE special_columns_of(HSTMT hstmt, UWORD fColType, UCHAR* szTableOwner, SWORD cbTableOwner,
                           UCHAR* szTableName, SWORD cbTableName, UWORD fScope, UWORD fNullable) {
  if (!begin_call(hstmt, SQL_API_SQLSPECIALCOLUMNS)) return SQL_INVALID_HANDLE;
  stmt_block* stmt = stmt_of(hstmt);
  if (stmt->state == stmt_positioned) return refuse(hstmt, key_24000);
  // The three range checks give S1097 for the column type, S1098 for the scope and S1099 for the
  // nullability. The values are unsigned, so an upper bound is enough.
  if (fColType != SQL_BEST_ROWID && fColType != SQL_ROWVER) return refuse(hstmt, key_S1097);
  if (fScope > SQL_SCOPE_SESSION) return refuse(hstmt, key_S1098);
  if (fNullable > SQL_NULLABLE) return refuse(hstmt, key_S1099);
  char owner[36], name[36];
  if (!copy_name(szTableOwner, cbTableOwner, owner, "") ||
      !copy_name(szTableName, cbTableName, name, "")) {
    return refuse(hstmt, key_S1090);
  }
  enum { none = 0, syskey = 1, key_columns = 2 };
  // Key columns identify a row for the scope of the current row or the transaction. For
  // SQL_SCOPE_SESSION and for SQL_ROWVER the kind is syskey, which below produces an empty result.
  int kind = fColType == SQL_BEST_ROWID && fScope <= SQL_SCOPE_TRANSACTION ? key_columns : syskey;
  // The table must exist; a missing one gives the empty result.
  const std::string exists = formatted(exists_table, {quoted_name(owner), quoted_name(name)});
  // Anything but a plain SQL_SUCCESS counts as not found, a warning included.
  if (SQLExecDirect(hstmt, sql_of(exists), SQL_NTS) != SQL_SUCCESS) {
    kind = none;
    // The failed test is not an error of this call, so its diagnostic must not stay on the
    // statement beside a successful empty result.
    apmrter(0, 0, hstmt);
  }
  const std::string o = literal(owner), t = literal(name);
  switch (kind) {
    case none:
      return prepare_and_execute(hstmt, special_special_columns, special_none);
    case syskey:
      return prepare_and_execute(hstmt, special_special_columns,
                                 formatted(special_syskey, {placeholder, special_syskey_empty}));
    default: {
      // Seven arguments: placeholder, owner and table for the synonym half, the same for the table
      // half, then the closing ORDER BY.
      const RETCODE rc = prepare_and_execute(
          hstmt, special_special_columns,
          formatted(special_key, {placeholder, o, t, placeholder, o, t, special_order}));
      if (!succeeded(rc)) return rc;
      // The row count is known after the execute, so a table without key columns is recognised
      // without fetching.
      const auto rows = static_cast<int32_t>(stmt_of(hstmt)->number_rows);
      apd_value<apdk_sdword>("nuber_rows", rows);
      if (rows != 0) return rc;
      // No key columns: the row key SYSKEY in their place.
      SQLFreeStmt(hstmt, SQL_CLOSE);
      return prepare_and_execute(hstmt, special_special_columns,
                                 formatted(special_syskey, {placeholder, special_order}));
    }
  }
}

RETCODE type_info_of(HSTMT hstmt, SWORD fSqlType) {
  if (!begin_call(hstmt, SQL_API_SQLGETTYPEINFO)) return SQL_INVALID_HANDLE;
  std::string text = type_info_select;
  // In the ODBC numbering the two ranges run from -7 to -1 and from 1 to 12. The 0 between them is
  // SQL_ALL_TYPES, which passes without a WHERE clause; a number outside gives S1004. Type 4 adds
  // WHERE DATA_TYPE = 4.
  if ((fSqlType >= SQL_BIT && fSqlType <= SQL_LONGVARCHAR) ||
      (fSqlType >= SQL_CHAR && fSqlType <= SQL_VARCHAR)) {
    text += " WHERE DATA_TYPE = " + std::to_string(fSqlType) + " ";
  } else if (fSqlType != SQL_ALL_TYPES) {
    return refuse(hstmt, key_S1004);
  }
  text += type_info_order;
  return prepare_and_execute(hstmt, special_type_info, text);
}

// The trace entries of a caller's text argument and its length.
void trace_text(const char* name, const UCHAR* text, SWORD length, const char* length_name) {
  trace_text_argument(name, text, length);
  apd_value<apdk_sword>(length_name, length);
}

}  // namespace

// Like the other entry points, this traces the arguments, calls the function that does the work,
// and traces the result. All early returns are in the inner function, so no path skips the EXIT
// entry.
RETCODE SQLTables(HSTMT hstmt, UCHAR* szTableQualifier, SWORD cbTableQualifier, UCHAR* szTableOwner,
                  SWORD cbTableOwner, UCHAR* szTableName, SWORD cbTableName, UCHAR* szTableType,
                  SWORD cbTableType) {
  apd_enter(PA11_FN_SQLTABLES);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text("szTableQualifier", szTableQualifier, cbTableQualifier, "cbTableQualifier");
  trace_text("szTableOwner", szTableOwner, cbTableOwner, "cbTableOwner");
  trace_text("szTableName", szTableName, cbTableName, "cbTableName");
  trace_text("szTableType", szTableType, cbTableType, "cbTableType");
  const RETCODE rc = tables_of(hstmt, szTableQualifier, cbTableQualifier, szTableOwner,
                               cbTableOwner, szTableName, cbTableName, szTableType, cbTableType);
  apd_exit(PA11_FN_SQLTABLES);
  apd_retcode(rc);
  return rc;
}

// The qualifier goes to the trace and not to columns_of; the rows carry a NULL qualifier.
RETCODE SQLColumns(HSTMT hstmt, UCHAR* szTableQualifier, SWORD cbTableQualifier,
                   UCHAR* szTableOwner, SWORD cbTableOwner, UCHAR* szTableName, SWORD cbTableName,
                   UCHAR* szColumnName, SWORD cbColumnName) {
  apd_enter(PA11_FN_SQLCOLUMNS);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text("szTableQualifier", szTableQualifier, cbTableQualifier, "cbTableQualifier");
  trace_text("szTableOwner", szTableOwner, cbTableOwner, "cbTableOwner");
  trace_text("szTableName", szTableName, cbTableName, "cbTableName");
  trace_text("szColumnName", szColumnName, cbColumnName, "cbColumnName");
  const RETCODE rc = columns_of(hstmt, szTableOwner, cbTableOwner, szTableName, cbTableName,
                                szColumnName, cbColumnName);
  apd_exit(PA11_FN_SQLCOLUMNS);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLStatistics(HSTMT hstmt, UCHAR* szTableQualifier, SWORD cbTableQualifier,
                      UCHAR* szTableOwner, SWORD cbTableOwner, UCHAR* szTableName,
                      SWORD cbTableName, UWORD fUnique, UWORD fAccuracy) {
  apd_enter(PA11_FN_SQLSTATISTICS);
  apd_value<apdk_handle>("hstmt", hstmt);
  trace_text("szTableQualifier", szTableQualifier, cbTableQualifier, "cbTableQualifier");
  trace_text("szTableOwner", szTableOwner, cbTableOwner, "cbTableOwner");
  trace_text("szTableName", szTableName, cbTableName, "cbTableName");
  apd_value<apdk_uword>("fUnique", fUnique);
  apd_value<apdk_uword>("fAccuracy", fAccuracy);
  const RETCODE rc = statistics_of(hstmt, szTableQualifier, cbTableQualifier, szTableOwner,
                                   cbTableOwner, szTableName, cbTableName, fUnique, fAccuracy);
  apd_exit(PA11_FN_SQLSTATISTICS);
  apd_retcode(rc);
  return rc;
}

// Here too the qualifier is only traced, since the result has no column for it.
RETCODE SQLSpecialColumns(HSTMT hstmt, UWORD fColType, UCHAR* szTableQualifier,
                          SWORD cbTableQualifier, UCHAR* szTableOwner, SWORD cbTableOwner,
                          UCHAR* szTableName, SWORD cbTableName, UWORD fScope, UWORD fNullable) {
  apd_enter(PA11_FN_SQLSPECIALCOLUMNS);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("fColType", fColType);
  trace_text("szTableQualifier", szTableQualifier, cbTableQualifier, "cbTableQualifier");
  trace_text("szTableOwner", szTableOwner, cbTableOwner, "cbTableOwner");
  trace_text("szTableName", szTableName, cbTableName, "cbTableName");
  apd_value<apdk_uword>("fScope", fScope);
  apd_value<apdk_uword>("fNullable", fNullable);
  const RETCODE rc = special_columns_of(hstmt, fColType, szTableOwner, cbTableOwner, szTableName,
                                        cbTableName, fScope, fNullable);
  apd_exit(PA11_FN_SQLSPECIALCOLUMNS);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLGetTypeInfo(HSTMT hstmt, SWORD fSqlType) {
  apd_enter(PA11_FN_SQLGETTYPEINFO);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_sword>("fSqlType", fSqlType);
  const RETCODE rc = type_info_of(hstmt, fSqlType);
  apd_exit(PA11_FN_SQLGETTYPEINFO);
  apd_retcode(rc);
  return rc;
}
