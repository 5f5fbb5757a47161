// The kernel's catalog tables, their rows and the record of owners (see
// catalog.h).
#include "kernel/catalog.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "kernel/column_types.h"
#include "kernel/dialect.h"
#include "kernel/return_codes.h"
#include "kernel/sql_session.h"
#include "kernel/sql_functions.h"
#include "kernel/sql_tokens.h"

namespace {

// The name is shared by the code that writes the record, by user_tables, which keeps it out of the
// catalog, and by the authorizer, which refuses it to the client. The table lives in the main
// database, not in an attached one.
constexpr char kOwnersTable[] = "lorva_table_owners";
// The owner of a table that the kernel did not see made.
constexpr char kSystemOwner[] = "SYSDBA";

// ---- The tables ----------------------------------------------------------------------

struct CatalogTable {
  // One of the two database names that catalog_attach attaches; CREATE TABLE fails on another.
  const char* schema;
  const char* name;
  // Their order is also the order of the cells in a row, because fill inserts without a column
  // list.
  const char* columns;  // the column definitions
  // When false, the rows date from catalog_attach, and catalog_before_prepare passes the table by.
  bool changing;        // made anew before each statement that names it
};

// Lookups go by the bare name without the schema, so a name must stay unique across both schemas.
// A new changing table also needs its own branch in catalog_before_prepare, or it would stay
// empty.
const CatalogTable kTables[] = {
    {"DOMAIN", "TABLES",
     "OWNER VARCHAR(18), TABLENAME VARCHAR(64), TYPE CHAR(8), COMMENT VARCHAR(254)", true},
    {"DOMAIN", "USERS", "USERNAME VARCHAR(18), COMMENT VARCHAR(254)", false},
    {"DOMAIN", "COLUMNS",
     "OWNER VARCHAR(18), TABLENAME VARCHAR(64), COLUMNNAME VARCHAR(64), DATATYPE CHAR(10), "
     "LEN INTEGER, DEC SMALLINT, MODE CHAR(3), POS SMALLINT, CODETYPE CHAR(5), KEYPOS SMALLINT, "
     "COMMENT VARCHAR(254)",
     true},
    {"DOMAIN", "SYNONYMS",
     "OWNER VARCHAR(18), SYNONYMNAME VARCHAR(64), TABLEOWNER VARCHAR(18), TABLENAME VARCHAR(64), "
     "COMMENT VARCHAR(254)",
     false},
    {"SYSDBA", "DUAL", "DUMMY CHAR(1)", false},
    {"SYSDBA", "SYSODBCTYPES",
     "TYPE_NAME VARCHAR(18), DATA_TYPE SMALLINT, PRECISION INTEGER, LITERAL_PREFIX VARCHAR(3), "
     "LITERAL_SUFFIX VARCHAR(3), CREATE_PARAMS VARCHAR(32), NULLABLE SMALLINT, "
     "CASE_SENSITIVE SMALLINT, SEARCHABLE SMALLINT, UNSIGNED_ATTRIBUTE SMALLINT, MONEY SMALLINT, "
     "AUTO_INCREMENT SMALLINT, LOCAL_TYPE_NAME VARCHAR(18), MINIMUM_SCALE SMALLINT, "
     "MAXIMUM_SCALE SMALLINT",
     false},
    {"SYSDBA", "SYSODBCINDEXES",
     "TABLE_QUALIFIER VARCHAR(18), TABLE_OWNER VARCHAR(18), TABLE_NAME VARCHAR(64), "
     "NON_UNIQUE SMALLINT, INDEX_QUALIFIER VARCHAR(18), INDEX_NAME VARCHAR(64), TYPE SMALLINT, "
     "SEQ_IN_INDEX SMALLINT, COLUMN_NAME VARCHAR(64), COLLATION CHAR(1), CARDINALITY INTEGER, "
     "PAGES INTEGER, FILTER_CONDITION VARCHAR(128), INDEX_TYPE CHAR(9)",
     true},
};

// Tables of the SYSDBA schema that the kernel does not offer.
const char* const kNotOffered[] = {"SYSODBCTABLESTAT", "SYSODBCINDEXSTAT"};

// ODBC 2.x codes the type rows use.
enum : int {
  kSqlSearchable = 3,     // SQL_SEARCHABLE
  kSqlAllExceptLike = 2,  // SQL_ALL_EXCEPT_LIKE
  kSqlUnsearchable = 0,   // SQL_UNSEARCHABLE
  kSqlIndexOther = 3,     // SQL_INDEX_OTHER
};

// One value of a catalog row.
struct Cell {
  // Selects which member counts: bind reads `integer` or `text` by this kind and neither of them
  // for kNull.
  enum class Kind { kNull, kInteger, kText } kind = Kind::kNull;
  int64_t integer = 0;
  std::string text;
  Cell() = default;
  // The constructors are implicit so that rows can be written as plain brace lists. This one also
  // gives a literal 0 an exact match; with int64_t and const char* alone, Cell(0) would be
  // ambiguous.
  Cell(int v) : kind(Kind::kInteger), integer(v) {}
  Cell(int64_t v) : kind(Kind::kInteger), integer(v) {}
  // A null pointer becomes SQL NULL, which is how the missing prefixes, suffixes and parameters of
  // kTypes reach the table. The text needs its own test because a std::string must not be built
  // from a null pointer.
  Cell(const char* v)
      : kind(v != nullptr ? Kind::kText : Kind::kNull), text(v != nullptr ? v : "") {}
  Cell(std::string v) : kind(Kind::kText), text(std::move(v)) {}
};

const Cell kNull;

// The types the kernel offers, as ODBC names them: type name, ODBC type,
// precision, literal prefix and suffix, parameters of a definition, case
// sensitivity, searchability, whether it is a number, minimum and maximum
// scale (-1: none).
struct TypeRow {
  const char* name;
  int sql_type;
  int64_t precision;
  const char* prefix;
  const char* suffix;
  const char* params;
  int case_sensitive;
  int searchable;
  // Gives UNSIGNED_ATTRIBUTE and AUTO_INCREMENT the value 0 when true and NULL when false.
  bool number;
  int min_scale;
  int max_scale;
};

const TypeRow kTypes[] = {
    {"CHAR", 1, 254, "'", "'", "max length", 1, kSqlSearchable, false, -1, -1},
    {"CHAR() BYTE", -2, 254, "X'", "'", "max length", 0, kSqlAllExceptLike, false, -1, -1},
    {"VARCHAR", 12, 4000, "'", "'", "max length", 1, kSqlSearchable, false, -1, -1},
    {"VARCHAR() BYTE", -3, 4000, "X'", "'", "max length", 0, kSqlAllExceptLike, false, -1, -1},
    {"DECIMAL", 3, 18, nullptr, nullptr, "precision,scale", 0, kSqlAllExceptLike, true, 0, 18},
    {"NUMERIC", 2, 18, nullptr, nullptr, "precision,scale", 0, kSqlAllExceptLike, true, 0, 18},
    {"INTEGER", 4, 10, nullptr, nullptr, nullptr, 0, kSqlAllExceptLike, true, 0, 0},
    {"SMALLINT", 5, 5, nullptr, nullptr, nullptr, 0, kSqlAllExceptLike, true, 0, 0},
    {"FLOAT", 6, 15, nullptr, nullptr, "precision", 0, kSqlAllExceptLike, true, -1, -1},
    {"REAL", 7, 15, nullptr, nullptr, nullptr, 0, kSqlAllExceptLike, true, -1, -1},
    {"DOUBLE PRECISION", 8, 16, nullptr, nullptr, nullptr, 0, kSqlAllExceptLike, true, -1, -1},
    {"DATE", 9, 10, "'", "'", nullptr, 0, kSqlAllExceptLike, false, -1, -1},
    {"TIME", 10, 8, "'", "'", nullptr, 0, kSqlAllExceptLike, false, -1, -1},
    {"TIMESTAMP", 11, 19, "'", "'", nullptr, 0, kSqlAllExceptLike, false, -1, -1},
    {"LONG", -1, 2147483647, "'", "'", nullptr, 1, kSqlUnsearchable, false, -1, -1},
    {"LONG BYTE", -4, 2147483647, "X'", "'", nullptr, 0, kSqlUnsearchable, false, -1, -1},
    {"BOOLEAN", -7, 1, nullptr, nullptr, nullptr, 0, kSqlAllExceptLike, false, -1, -1},
};

// ---- Statements of the kernel's own ---------------------------------------------------

// Runs the kernel's own statements on the session's connection: the
// authorizer lets them through, and they leave no note of schema changes.
class Internal {
 public:
  // The earlier value is kept and put back rather than set to false, so a guard made inside
  // another leaves the flag set until the outer one ends.
  explicit Internal(SqlSession* s) : s_(s), was_(s->internal) { s->internal = true; }
  ~Internal() { s_->internal = was_; }
  Internal(const Internal&) = delete;
  Internal& operator=(const Internal&) = delete;

 private:
  SqlSession* s_;
  bool was_;
};

// Owns one prepared statement and finalizes it at the end of its scope. After construction ok()
// has to be asked first; if it is false, the connection still holds the error for failed() to
// read, provided no other SQLite call comes between.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st_, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(st_);
      st_ = nullptr;
    }
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return st_ != nullptr; }
  sqlite3_stmt* get() const { return st_; }
  // Parameters count from 1, as in SQLite, while run() counts its cells from 0.
  void bind(int i, const Cell& c) {
    switch (c.kind) {
      case Cell::Kind::kNull:
        sqlite3_bind_null(st_, i);
        break;
      case Cell::Kind::kInteger:
        sqlite3_bind_int64(st_, i, c.integer);
        break;
      case Cell::Kind::kText:
        // SQLITE_TRANSIENT makes SQLite copy the text at once. The cell is often a temporary, as
        // in bind(1, kOwnersTable), and is gone before the statement is stepped.
        sqlite3_bind_text64(st_, i, c.text.data(), c.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
  }
  // Binds the cells, runs the statement to its end and resets it.
  bool run(const std::vector<Cell>& cells) {
    // One statement serves many rows: fill runs the same INSERT for each of them. The reset comes
    // first because SQLite refuses to bind to a statement that is still under way.
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    for (size_t i = 0; i < cells.size(); ++i) bind(static_cast<int>(i) + 1, cells[i]);
    int rc;
    // Rows are passed over; an INSERT or UPDATE without results ends at the first step.
    while ((rc = sqlite3_step(st_)) == SQLITE_ROW) {
    }
    sqlite3_reset(st_);
    return rc == SQLITE_DONE;
  }
  // Keeps the result code, since a false return alone does not tell the end of the rows from an
  // error; done() does.
  bool step() { return (last_ = sqlite3_step(st_)) == SQLITE_ROW; }
  // Whether the steps ended at the end of the rows, not at an error.
  bool done() const { return last_ == SQLITE_DONE; }
  // NULL reads as an empty string here, so a caller that must tell them apart asks for the column
  // type itself, as fill_indexes does.
  std::string text(int i) const {
    const unsigned char* p = sqlite3_column_text(st_, i);
    return p != nullptr ? reinterpret_cast<const char*>(p) : "";
  }
  int64_t integer(int i) const { return sqlite3_column_int64(st_, i); }

 private:
  sqlite3_stmt* st_ = nullptr;
  int last_ = SQLITE_OK;
};

// Turns the connection's latest error into the result, so it must be called before another SQLite
// call replaces that error. It returns false in each case, which lets callers write `return
// failed(s, r)`. The position is fixed at 1, as the failing text is the kernel's SQL and not the
// client's.
bool failed(SqlSession* s, StatementResult* r) {
  const SqlError e = sqlite_error_code(sqlite3_extended_errcode(s->db), sqlite3_errmsg(s->db));
  r->code = e.code;
  r->message = e.message;
  r->error_pos = 1;
  return false;
}

// The text may hold several statements parted by semicolons, as in catalog_attach; sqlite3_exec
// stops at the first that fails, and the ones before it stay done.
bool exec(SqlSession* s, const std::string& sql, StatementResult* r) {
  if (sqlite3_exec(s->db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return failed(s, r);
  return true;
}

// The table's rows anew: `rows` in the column order of its definition.
bool fill(SqlSession* s, const CatalogTable& table, const std::vector<std::vector<Cell>>& rows,
          StatementResult* r) {
  const std::string name = std::string(table.schema) + "." + table.name;
  // The old rows go even when no new ones come, so a database without tables shows an empty
  // catalog. The early return below also keeps rows[0] from being read in an empty vector.
  if (!exec(s, "DELETE FROM " + name, r)) return false;
  if (rows.empty()) return true;
  // One mark per cell of the first row: the four cells of a DOMAIN.TABLES row give "?,?,?,?".
  // SQLite rejects the INSERT when the count differs from the table's columns, and all rows must
  // be as long as the first.
  std::string marks = "?";
  for (size_t i = 1; i < rows[0].size(); ++i) marks += ",?";
  Statement insert(s->db, "INSERT INTO " + name + " VALUES (" + marks + ")");
  if (!insert.ok()) return failed(s, r);
  for (const std::vector<Cell>& row : rows)
    if (!insert.run(row)) return failed(s, r);
  return true;
}

const CatalogTable& table_named(const char* name) {
  for (const CatalogTable& t : kTables)
    if (strcasecmp(t.name, name) == 0) return t;
  return kTables[0];  // not reached: every caller names a table of kTables
}

// ---- What the database holds -----------------------------------------------------------

struct UserTable {
  std::string name;
  std::string owner;
  bool view = false;
};

// The record is first made by catalog_after_statement, so a database may not have it yet. Without
// this test the SELECT in user_tables would fail to prepare and take the whole refill with it.
bool owners_table_exists(SqlSession* s) {
  Statement q(s->db, "SELECT 1 FROM main.sqlite_schema WHERE type = 'table' AND name = ?1");
  if (!q.ok()) return false;
  q.bind(1, kOwnersTable);
  return q.step();
}

std::string upper(std::string s) {
  // The cast matters for bytes above 127: toupper is undefined for a negative char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The tables and views of the database with their owners, in name order.
bool user_tables(SqlSession* s, std::vector<UserTable>* out, StatementResult* r) {
  std::map<std::string, std::string> owners;  // by the table's name in upper case
  if (owners_table_exists(s)) {
    Statement q(s->db, std::string("SELECT TABLENAME, OWNER FROM main.") + kOwnersTable);
    if (!q.ok()) return failed(s, r);
    while (q.step()) owners[upper(q.text(0))] = q.text(1);
  }
  // The prefix is compared with substr because the underscore is a wildcard in LIKE. SQLite's own
  // tables, such as sqlite_sequence, drop out this way, and the kernel's two tables drop out by
  // name.
  Statement q(s->db,
              "SELECT name, type FROM main.sqlite_schema WHERE type IN ('table', 'view') "
              "AND substr(name, 1, 7) <> 'sqlite_' AND name <> ?1 AND name <> ?2 ORDER BY name");
  if (!q.ok()) return failed(s, r);
  q.bind(1, kOwnersTable);
  q.bind(2, kSyskeyMarksTable);
  while (q.step()) {
    UserTable t;
    t.name = q.text(0);
    t.view = q.text(1) == "view";
    // Both sides are in upper case, so a record written as "Orders" is found for a table that the
    // schema spells "ORDERS".
    const auto it = owners.find(upper(t.name));
    t.owner = it != owners.end() ? it->second : kSystemOwner;
    out->push_back(std::move(t));
  }
  return true;
}

// The type word, length and fraction columns of a declared type.
const char* type_word(const ColumnType& t) {
  // Byte columns share the word CHAR with character columns; CODETYPE tells them apart.
  // VARCHAR(10) BYTE is read as kTypeByte with length 10 and shows as CHAR, 10, BYTE.
  switch (t.code) {
    case kTypeFixed:
      return "FIXED";
    case kTypeFloat:
      return "FLOAT";
    case kTypeByte:
      return "CHAR";
    case kTypeDate:
      return "DATE";
    case kTypeTime:
      return "TIME";
    case kTypeTimestamp:
      return "TIMESTAMP";
    case kTypeLong:
    case kTypeLongByte:
      return "LONG";
    case kTypeSmallint:
      return "SMALLINT";
    case kTypeInteger:
      return "INTEGER";
    case kTypeVarchar:
      return "VARCHAR";
    case kTypeBoolean:
      return "BOOLEAN";
    default:
      return "CHAR";
  }
}

// Numbers, dates, times and booleans have no code and give an empty string, not NULL.
const char* code_type(const ColumnType& t) {
  switch (field_class(t)) {
    case FieldClass::kCharacter:
      return "ASCII";
    case FieldClass::kByte:
      return "BYTE";
    case FieldClass::kLong:
      return t.code == kTypeLongByte ? "BYTE" : "ASCII";
    default:
      return "";
  }
}

// Works with type_fraction: DECIMAL(8,2) gives 8 here and 2 there. The types whose LEN is NULL do
// have a length in ColumnType, but it is left out of the catalog.
Cell type_length(const ColumnType& t) {
  switch (field_class(t)) {
    case FieldClass::kDate:
    case FieldClass::kTime:
    case FieldClass::kTimestamp:
    case FieldClass::kLong:
      return kNull;
    case FieldClass::kBoolean:
      return 1;
    default:
      return t.length;
  }
}

// FLOAT falls through to NULL, so the -1 that kTypeNames holds as its fraction does not show.
Cell type_fraction(const ColumnType& t) {
  if (t.code == kTypeFixed) return t.fraction;
  if (t.code == kTypeSmallint || t.code == kTypeInteger) return 0;
  return kNull;
}

struct TableColumn {
  std::string name;
  ColumnType type;
  bool not_null = false;
  int key_pos = 0;  // 0: not in the primary key
};

// The columns of a table or view; false when SQLite cannot read its
// definition (a view over a table that has gone).
bool table_columns(SqlSession* s, const std::string& table, std::vector<TableColumn>* out) {
  Statement q(s->db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1, 'main')");
  if (!q.ok()) return false;
  q.bind(1, table);
  while (q.step()) {
    TableColumn c;
    c.name = q.text(0);
    // A column without a declared type comes as an empty string and gets kDefaultType.
    c.type = column_type_from_declared(q.text(1));
    c.not_null = q.integer(2) != 0;
    c.key_pos = static_cast<int>(q.integer(3));
    out->push_back(std::move(c));
  }
  // On false, `out` may hold part of the columns; both callers then leave the table out.
  return q.done();
}

// COMMENT is NULL in these rows, since SQLite's schema has no field for one.
bool fill_tables(SqlSession* s, const std::vector<UserTable>& tables, StatementResult* r) {
  std::vector<std::vector<Cell>> rows;
  for (const UserTable& t : tables)
    rows.push_back({t.owner, t.name, t.view ? "VIEW" : "TABLE", kNull});
  return fill(s, table_named("TABLES"), rows, r);
}

bool fill_columns(SqlSession* s, const std::vector<UserTable>& tables, StatementResult* r) {
  std::vector<std::vector<Cell>> rows;
  for (const UserTable& t : tables) {
    std::vector<TableColumn> columns;
    // One unreadable view must not fail the whole catalog. It is skipped here and so appears in
    // DOMAIN.TABLES but has no rows in DOMAIN.COLUMNS.
    if (!table_columns(s, t.name, &columns)) continue;
    int pos = 0;
    for (const TableColumn& c : columns) {
      // The key wins over NOT NULL: a primary key column that is also declared NOT NULL shows KEY,
      // not MAN.
      const char* mode = c.key_pos > 0 ? "KEY" : c.not_null ? "MAN" : "OPT";
      rows.push_back({t.owner, t.name, c.name, type_word(c.type), type_length(c.type),
                      type_fraction(c.type), mode, ++pos, code_type(c.type),
                      c.key_pos > 0 ? Cell(c.key_pos) : kNull, kNull});
    }
  }
  return fill(s, table_named("COLUMNS"), rows, r);
}

// Builds the fourteen cells in the column order of SYSODBCINDEXES. NON_UNIQUE is the reverse of
// `unique`, so a unique index gets 0 there and "UNIQUE" in the last column.
std::vector<Cell> index_row(const UserTable& t, bool unique, const std::string& index, int seq,
                            const Cell& column, const char* collation) {
  return {kNull, t.owner, t.name,    unique ? 0 : 1, kNull, index, kSqlIndexOther,
          seq,   column,  collation, kNull,          kNull, kNull, unique ? "UNIQUE" : "NONUNIQUE"};
}

bool fill_indexes(SqlSession* s, const std::vector<UserTable>& tables, StatementResult* r) {
  std::vector<std::vector<Cell>> rows;
  for (const UserTable& t : tables) {
    if (t.view) continue;
    std::vector<TableColumn> columns;
    if (!table_columns(s, t.name, &columns)) continue;
    // The primary key, in its own order; a table without one has its row
    // key there.
    std::map<int, std::string> key;
    // The map sorts by the place in the key, not by the place in the table. With columns A, B and
    // PRIMARY KEY (B, A), B gets SEQ_IN_INDEX 1 and A gets 2.
    for (const TableColumn& c : columns)
      if (c.key_pos > 0) key[c.key_pos] = c.name;
    if (key.empty()) key[1] = "SYSKEY";
    for (const auto& [seq, name] : key)
      rows.push_back(index_row(t, true, "SYSPRIMARYKEYINDEX", seq, name, "A"));
    // Origin 'pk' marks the index SQLite made for the primary key, whose columns have just been
    // listed as SYSPRIMARYKEYINDEX; without the condition they would appear twice. Indexes behind
    // UNIQUE constraints have another origin and stay.
    Statement list(s->db,
                   "SELECT name, \"unique\" FROM pragma_index_list(?1, 'main') "
                   "WHERE origin <> 'pk' ORDER BY name");
    if (!list.ok()) return failed(s, r);
    list.bind(1, t.name);
    while (list.step()) {
      const std::string index = list.text(0);
      const bool unique = list.integer(1) != 0;
      Statement info(s->db,
                     "SELECT seqno, name, \"desc\" FROM pragma_index_xinfo(?1, 'main') "
                     "WHERE key = 1 ORDER BY seqno");
      if (!info.ok()) return failed(s, r);
      info.bind(1, index);
      while (info.step()) {
        // An index on an expression has no column name there. The NULL is kept, where text() alone
        // would give an empty name.
        const Cell column =
            sqlite3_column_type(info.get(), 1) == SQLITE_NULL ? kNull : Cell(info.text(1));
        // SQLite counts index columns from 0 and SEQ_IN_INDEX from 1, so seqno 0 becomes 1. "D"
        // stands for a descending column, "A" for an ascending one.
        rows.push_back(index_row(t, unique, index, static_cast<int>(info.integer(0)) + 1, column,
                                 info.integer(2) != 0 ? "D" : "A"));
      }
    }
  }
  return fill(s, table_named("SYSODBCINDEXES"), rows, r);
}

// The rows of the tables that never change.
bool fill_fixed_tables(SqlSession* s, StatementResult* r) {
  std::vector<std::vector<Cell>> users;
  // Without a list of logins DOMAIN.USERS stays empty, and that is not an error.
  if (s->logins != nullptr)
    for (const Login& l : *s->logins) users.push_back({l.user, kNull});
  std::vector<std::vector<Cell>> types;
  for (const TypeRow& t : kTypes) {
    const Cell sign = t.number ? Cell(0) : kNull;
    // The literals fill the columns that do not vary: 1 for NULLABLE, 0 for MONEY and NULL for
    // LOCAL_TYPE_NAME. A scale of -1 becomes NULL, while 0 stays 0, as for INTEGER.
    types.push_back({t.name, t.sql_type, t.precision, t.prefix, t.suffix, t.params, 1,
                     t.case_sensitive, t.searchable, sign, 0, sign, kNull,
                     t.min_scale >= 0 ? Cell(t.min_scale) : kNull,
                     t.max_scale >= 0 ? Cell(t.max_scale) : kNull});
  }
  return fill(s, table_named("USERS"), users, r) &&
         fill(s, table_named("SYSODBCTYPES"), types, r) &&
         fill(s, table_named("DUAL"), std::vector<std::vector<Cell>>{{Cell("a")}}, r);
}

// ---- The record of owners ---------------------------------------------------------------

bool is_owners_table(const char* name) {
  // A null name is allowed because the authorizer passes null where an action has no such name.
  return name != nullptr && strcasecmp(name, kOwnersTable) == 0;
}

bool is_catalog_schema(const char* db) {
  return db != nullptr && (strcasecmp(db, "DOMAIN") == 0 || strcasecmp(db, "SYSDBA") == 0);
}

// Ignores case, as SQLite does for table names. A query that cannot be prepared counts as "not
// there".
bool in_schema(SqlSession* s, const std::string& name) {
  Statement q(s->db,
              "SELECT 1 FROM main.sqlite_schema WHERE type IN ('table', 'view') AND "
              "name = ?1 COLLATE NOCASE");
  if (!q.ok()) return false;
  q.bind(1, name);
  return q.step();
}

// The new name of ALTER TABLE old RENAME TO new ("" for another ALTER).
std::string renamed_to(const std::string& sql) {
  const std::vector<Token> t = significant(tokenize(sql));
  // Needs three tokens in a row: RENAME, TO and a name. RENAME COLUMN A TO B does not match, since
  // COLUMN follows RENAME. The bound is written as i + 2 because size() - 2 would wrap around for
  // a shorter list.
  for (size_t i = 0; i + 2 < t.size(); ++i) {
    if (is_word(sql, t[i], "RENAME") && is_word(sql, t[i + 1], "TO") && is_name(t[i + 2]))
      return name_text(sql, t[i + 2]);
  }
  return "";
}

}  // namespace

bool catalog_table(std::string_view schema, std::string_view name) {
  // A string_view need not end in a zero byte, so the lengths are compared first and strncasecmp
  // then stays within both texts. Without the length test "DUA" would match "DUAL".
  auto same = [](std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
  };
  for (const CatalogTable& t : kTables)
    if (same(schema, t.schema) && same(name, t.name)) return true;
  for (const char* n : kNotOffered)
    if (same(schema, "SYSDBA") && same(name, n)) return true;
  return false;
}

bool catalog_attach(SqlSession* s, StatementResult* r) {
  // The flag has to be set before the first statement, since the authorizer refuses CREATE TABLE
  // in DOMAIN and SYSDBA to anyone else.
  Internal internal(s);
  // Each ':memory:' opens a database of its own, private to this connection, so sessions do not
  // see one another's catalog rows.
  if (!exec(s, "ATTACH DATABASE ':memory:' AS DOMAIN; ATTACH DATABASE ':memory:' AS SYSDBA", r))
    return false;
  for (const CatalogTable& t : kTables) {
    if (!exec(s, std::string("CREATE TABLE ") + t.schema + "." + t.name + " (" + t.columns + ")",
              r))
      return false;
  }
  return fill_fixed_tables(s, r);
}

bool catalog_before_prepare(SqlSession* s, const Translation& t, StatementResult* r) {
  const std::vector<Token> toks = significant(tokenize(t.sql));
  // One flag per entry of kTables, at the same index; a table named twice is still filled once.
  bool names[std::size(kTables)] = {};
  bool any = false;
  for (size_t i = 0; i < toks.size(); ++i) {
    // A name counts wherever it stands, with or without its schema. A column that happens to be
    // called COLUMNS also sets off a refill, which costs time but does not change what the
    // statement means.
    if (!is_name(toks[i])) continue;
    const std::string name = name_text(t.sql, toks[i]);
    for (const char* n : kNotOffered) {
      // Refused only in the qualified form: SYSDBA, a dot, then the name. An unqualified
      // SYSODBCTABLESTAT passes, as it may be a table of the database. The test for i >= 2 keeps
      // both look-backs inside the list.
      if (i >= 2 && strcasecmp(name.c_str(), n) == 0 && is_punct(t.sql, toks[i - 1], '.') &&
          strcasecmp(name_text(t.sql, toks[i - 2]).c_str(), "SYSDBA") == 0) {
        r->code = kRcTableNotOffered;
        r->message = kernel_message(r->code, std::string("SYSDBA.") + n);
        // Points at the schema name, two tokens back, where the qualified name begins.
        r->error_pos =
            static_cast<int16_t>(source_position(t, static_cast<int>(toks[i - 2].begin)));
        return false;
      }
    }
    for (size_t k = 0; k < std::size(kTables); ++k) {
      if (kTables[k].changing && strcasecmp(name.c_str(), kTables[k].name) == 0) {
        names[k] = true;
        any = true;
      }
    }
  }
  if (!any) return true;
  Internal internal(s);
  // A savepoint, unlike BEGIN, also works when the client has a transaction open. It makes the
  // refill whole: a failure halfway does not leave a table emptied by fill's DELETE.
  if (!exec(s, "SAVEPOINT lorva_catalog", r)) return false;
  std::vector<UserTable> tables;
  // Read once and shared by the fillers, so the tables named in one statement agree with each
  // other.
  bool ok = user_tables(s, &tables, r);
  for (size_t k = 0; ok && k < std::size(kTables); ++k) {
    if (!names[k]) continue;
    const std::string n = kTables[k].name;
    if (n == "TABLES") ok = fill_tables(s, tables, r);
    if (n == "COLUMNS") ok = fill_columns(s, tables, r);
    if (n == "SYSODBCINDEXES") ok = fill_indexes(s, tables, r);
  }
  // Takes the results of the clean-up, so that `r` keeps the error that caused it.
  StatementResult ignored;
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE below is needed
  // on both paths.
  if (!ok) exec(s, "ROLLBACK TO lorva_catalog", &ignored);
  return exec(s, "RELEASE lorva_catalog", ok ? r : &ignored) && ok;
}

// Works on the names SQLite reports while preparing, and leaves its notes in s->schema_changes.
// catalog_before_statement completes them and catalog_after_statement uses them up.
bool catalog_authorize(SqlSession* s, int action, const char* name3, const char* name4,
                       const char* db) {
  switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_VIEW:
      if (is_catalog_schema(db) || is_owners_table(name3)) return false;
      // Changes outside the main database are allowed but not noted, because the record of owners
      // covers main alone.
      if (db != nullptr && strcmp(db, "main") == 0 && name3 != nullptr) {
        const bool create = action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_VIEW;
        s->schema_changes.push_back(
            SchemaChange{create ? SchemaChange::kCreate : SchemaChange::kDrop, name3});
      }
      return true;
    case SQLITE_ALTER_TABLE:  // the database's name comes first here
      // For ALTER TABLE the third argument is the database and the fourth the table, so the two
      // tests change places compared with the cases above.
      if (is_catalog_schema(name3) || is_owners_table(name4)) return false;
      if (name3 != nullptr && strcmp(name3, "main") == 0 && name4 != nullptr)
        s->schema_changes.push_back(SchemaChange{SchemaChange::kAlter, name4});
      return true;
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
      // The schema is not tested here, which is what lets the client read the catalog while the
      // default case refuses to change it.
      return !is_owners_table(name3);
    default:
      return !is_catalog_schema(db) && !is_owners_table(name3);
  }
}

// Must run between prepare and the first step, because afterwards the name is in the schema either
// way. If one login owns T and another runs CREATE TABLE IF NOT EXISTS T, `existed` becomes true
// and the owner stays.
void catalog_before_statement(SqlSession* s) {
  Internal internal(s);
  for (SchemaChange& c : s->schema_changes)
    if (c.kind == SchemaChange::kCreate) c.existed = in_schema(s, c.name);
}

bool catalog_after_statement(SqlSession* s, const Translation& t, StatementResult* r) {
  // Statements that change no schema leave here, so they do not write to the database file.
  if (s->schema_changes.empty()) return true;
  // The notes are taken out before anything can fail, so a failure below does not carry them into
  // the next statement.
  const std::vector<SchemaChange> changes = std::move(s->schema_changes);
  s->schema_changes.clear();
  Internal internal(s);
  const std::string owners = std::string("main.") + kOwnersTable;
  if (!exec(s,
            "CREATE TABLE IF NOT EXISTS " + owners +
                " (TABLENAME TEXT PRIMARY KEY COLLATE NOCASE, OWNER TEXT NOT NULL)",
            r))
    return false;
  // Prepared after the CREATE above, since SQLite cannot prepare a statement on a table that does
  // not exist.
  Statement insert(s->db, "INSERT OR REPLACE INTO " + owners + " VALUES (?1, ?2)");
  Statement rename(s->db, "UPDATE " + owners + " SET TABLENAME = ?2 WHERE TABLENAME = ?1");
  if (!insert.ok() || !rename.ok()) return failed(s, r);
  // A renamed table keeps its owner.
  for (const SchemaChange& c : changes) {
    // If the old name is still there, the ALTER did something else, such as adding a column. A
    // rename that changes only the case also stops here, and its row is still found because the
    // key ignores case. Renames come before the DELETE below, which would otherwise remove the row
    // under the old name and lose the owner.
    if (c.kind != SchemaChange::kAlter || in_schema(s, c.name)) continue;
    const std::string to = renamed_to(t.sql);
    // An UPDATE that finds no row succeeds too, so a table without a record stays with SYSDBA
    // after its rename.
    if (!to.empty() && !rename.run({c.name, to})) return failed(s, r);
  }
  // Rows of tables that have gone (dropped, or outside the kernel's sight)
  // go next.
  if (!exec(s,
            "DELETE FROM " + owners +
                " WHERE TABLENAME NOT IN (SELECT name FROM "
                "main.sqlite_schema WHERE type IN ('table', 'view'))",
            r))
    return false;
  // New tables are entered last, under the session's login. Those that existed before the
  // statement are left alone, so their owner does not change.
  for (const SchemaChange& c : changes)
    if (c.kind == SchemaChange::kCreate && !c.existed && !insert.run({c.name, s->user}))
      return failed(s, r);
  return true;
}

// Asks user_tables rather than the schema, so a table without a record matches the owner SYSDBA,
// and the kernel's own tables count as absent. The name is compared with its case, unlike in
// in_schema, and a read error also gives false.
bool catalog_table_exists(SqlSession* s, const std::string* owner, const std::string& table) {
  Internal internal(s);
  StatementResult ignored;
  std::vector<UserTable> tables;
  if (!user_tables(s, &tables, &ignored)) return false;
  for (const UserTable& t : tables)
    if (t.name == table && (owner == nullptr || t.owner == *owner)) return true;
  return false;
}
