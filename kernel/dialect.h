// The kernel's SQL dialect turned into SQLite's, in one place.
//
// A statement text is first matched against the table of statement forms
// (the session and transaction commands the order handler answers itself:
// CONNECT, COMMIT WORK, SET FORMAT, SUBTRANS BEGIN, ..., the cursor
// statements DECLARE, FETCH, CLOSE, DESCRIBE, and the catalog's EXISTS
// TABLE), which gives its kind. Any
// other text is SQL: it passes through the table of rewrites, each of
// which turns one form SQLite lacks into SQLite's (a CHAR column's
// comparisons that ignore trailing blanks, ...). Both tables are in
// dialect.cpp; a new form is one more row there and one more case in
// their table test.
//
// statement_shape then reads what the kernel needs to know of an SQL
// statement beyond what SQLite tells: where each parameter marker stands
// (the column it is compared with, assigned or inserted into), which
// tables the statement names, and the select list of a query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class StatementKind {
  kSql,                // anything else: SQL for SQLite
  kMalformed,          // a statement form with a fault (Translation::problem)
  kConnect,
  kCommit,
  kRollback,
  kCommitRelease,      // commit, reply, end the session
  kRollbackRelease,    // roll back, reply, end the session
  kSetFormat,
  kSetLanguage,
  kDropParseId,
  kSubtransBegin,
  kSubtransEnd,
  kSubtransRollback,
  kDeclareCursor,      // DECLARE name CURSOR FOR query
  kFetch,              // [M]FETCH [direction] [name] INTO ...
  kClose,              // CLOSE [name]
  kDescribe,           // DESCRIBE [name]
  kExistsTable,        // EXISTS TABLE [owner.]table: succeeds when the table exists
};

const char* statement_kind_name(StatementKind k);

enum class FetchDirection { kNext, kFirst, kLast, kPrev, kSame, kPos };

struct Translation {
  StatementKind kind = StatementKind::kSql;
  // For kSql the statement as SQLite takes it, for kDeclareCursor its
  // query; for the other kinds the SQLite statement the form stands for
  // ("" when none).
  std::string sql;
  // For kSql and kDeclareCursor: the 1-based position in the original text
  // of each byte of `sql`, so that an error SQLite places can be placed in
  // the text the client sent.
  std::vector<int> source_pos;
  // Cursor statements: the cursor's name (a quoted name as it stands, an
  // unquoted one in upper case; "" for the unnamed result of a query).
  std::string cursor;
  // kFetch.
  FetchDirection direction = FetchDirection::kNext;
  int64_t position = 0;  // kPos: the row, from 1
  bool mass = false;     // MFETCH: rows in blocks
  // kExistsTable: the owner (when one is named) and the table, a quoted
  // name as it stands, an unquoted one in upper case.
  bool owner_named = false;
  std::string owner;
  std::string table;
  // kMalformed: what is wrong and its 1-based position in the text.
  std::string problem;
  int problem_pos = 1;
};

// Translates one statement text (its padding blanks already taken off).
Translation translate_statement(std::string_view text);

// The 1-based position in the original text of byte `offset` of the
// translated SQL (1 when the offset is unknown).
int source_position(const Translation& t, int offset);

// The names of the rewrite rows, in table order (for the table test).
std::vector<std::string> rewrite_names();

// The functions the rewrites call, which the kernel gives SQLite
// (sql_functions.h).
inline constexpr char kSyskeyColumn[] = "SYSKEY";
inline constexpr char kSyskeyFunction[] = "SYSKEY";
inline constexpr char kSyskeyRowidFunction[] = "SYSKEY_ROWID";
inline constexpr char kConcatenateFunction[] = "CONCATENATE";

// ---- The shape of an SQL statement ----------------------------------------------------

struct TableRef {
  std::string name;   // the table's name (its last part when qualified)
  std::string alias;  // "" when none
};

struct ColumnRef {
  std::string qualifier;  // the table or alias in front of the column, "" for none
  std::string column;
};

// Where a parameter marker "?" stands.
struct MarkerPlace {
  enum class Kind {
    kUnknown,      // nothing tells its type
    kColumn,       // compared with, assigned or inserted into `column`
    kInsertValue,  // inserted into the `index`-th column of `table`
  };
  Kind kind = Kind::kUnknown;
  ColumnRef column;
  bool pattern = false;  // kColumn: the right side of LIKE
  std::string table;
  int index = 0;
  size_t offset = 0;     // the marker's byte offset in the SQL
};

// One item of a query's select list.
struct SelectItem {
  enum class Kind {
    kUnknown, kColumn, kCount, kMin, kMax, kSum, kAvg, kNumber, kString, kCast, kNull, kBytes,
    kDecode
  };
  Kind kind = Kind::kUnknown;
  // kColumn (also for SYSKEY), kDecode (the value it decodes) and the
  // aggregates of one column.
  ColumnRef column;
  // kNumber: its digits as written; kString: its characters; kCast: the
  // type name it casts to, as written; kBytes: the hexadecimal digits of
  // X'..'.
  std::string literal;
  // kDecode: the values it gives (each read as an item of its own).
  std::vector<SelectItem> results;
};

struct StatementShape {
  std::vector<TableRef> tables;       // every table named, in text order
  std::vector<MarkerPlace> markers;   // one per "?", in text order
  // The outermost select list, item by item; empty when it holds a "*"
  // or the statement is no query.
  std::vector<SelectItem> select;
  // A compound query's later select lists (behind UNION, EXCEPT or
  // INTERSECT), in text order; each may be empty like `select`.
  std::vector<std::vector<SelectItem>> branches;
};

StatementShape statement_shape(std::string_view sql);

// The table that a CREATE TABLE statement makes ("" for any other
// statement).
std::string created_table(std::string_view sql);
