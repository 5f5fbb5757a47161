// One kernel session's state and its work on SQLite: the session's own
// SQLite connection (so sessions are isolated from each other), its
// transaction and the statements it runs.
//
// Transactions. A session's reads run on the newest committed state, each
// statement on its own; its first write (or SUBTRANS BEGIN) takes the
// database's write lock (BEGIN IMMEDIATE, waiting for another session's
// lock at most the lock time-out), and from then on everything the session
// does is in that one transaction until COMMIT WORK or ROLLBACK WORK. So a
// writer always writes on the newest state: it waits for a lock, and never
// fails on a snapshot that another session has committed over. Work still
// open when the session ends in any way is rolled back.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kernel/column_types.h"
#include "kernel/cursors.h"
#include "kernel/dialect.h"
#include "kernel/logins.h"
#include "kernel/long_values.h"
#include "kernel/parsed_statements.h"
#include "kernel/return_codes.h"
#include "kernel/value_encoding.h"

// The result of one statement in the kernel's form.
struct StatementResult {
  int16_t code = kRcOk;
  int16_t error_pos = 0;     // 1-based position in the statement text, with an error
  bool positioned = false;   // the error lies at error_pos: its message begins "POS(n) "
  std::string message;       // with an error
  bool has_count = false;    // a count part goes into the reply
  int64_t count = 0;
};

// A table or view that a client statement creates, drops or alters, as
// SQLite's authorizer tells it while the statement is prepared.
struct SchemaChange {
  enum Kind { kCreate, kDrop, kAlter } kind;
  std::string name;
  bool existed = false;  // kCreate: a table or view of the name was there before
};

struct SqlSession {
  std::string name;  // the transport's name, for the log
  bool connected = false;
  std::string user;  // the login's own name: the owner of the tables it creates
  const std::vector<Login>* logins = nullptr;  // the kernel's, for the catalog
  int isolation = -1;
  std::string date_format = "INTERNAL";
  sqlite3* db = nullptr;
  bool in_transaction = false;  // the write lock is held and work is open
  int subtrans_depth = 0;
  bool internal = false;        // the kernel runs a statement of its own
  int lock_timeout_ms = 0;
  std::chrono::steady_clock::time_point wait_start;  // of the current lock wait
  const std::atomic<bool>* cancelled = nullptr;      // of the running order
  // Parse ids: their numbers, and the statements under them by
  // parse_id_key (parsed_statements.h).
  uint32_t serial = 0;    // the session's number in the kernel
  uint32_t instance = 0;  // the kernel's instance tag
  uint32_t next_parse = 1;
  std::map<std::string, ParsedStatement> parsed;
  // Cursors by name ("" the unnamed result). They outlive COMMIT WORK and
  // ROLLBACK WORK.
  std::map<std::string, Cursor> cursors;
  // What the client statement prepared last creates, drops or alters.
  std::vector<SchemaChange> schema_changes;
  uint16_t cursor_openings = 0;  // numbers each opening of a cursor
  // A statement that waits for its LONG values (long_values.h).
  std::optional<PendingLongInput> long_input;
};

// A column of a table as the kernel's catalog of declared types knows it.
struct CatalogColumn {
  std::string name;
  ColumnType type;
};

// Opens the session's connection to the database file. False with a
// result when the file cannot be opened.
bool session_open_database(SqlSession* s, const std::string& path, StatementResult* r);

// Rolls back open work and closes the connection; true when work was open.
bool session_close_database(SqlSession* s);

// Prepares one translated SQL statement of the client: exactly one
// statement, and none the kernel refuses. On success *out is the
// statement, else a null pointer.
StatementResult session_prepare(SqlSession* s, const Translation& t, sqlite3_stmt** out);

// Runs one translated SQL statement of the client with the values of its
// parameter markers.
StatementResult session_run_sql(SqlSession* s, const Translation& t,
                                const std::vector<FieldValue>& values = {});

// Runs a query with its parameter values and writes each result row in
// the kernel's form (`columns` at their positions, `row_length` bytes a
// row) behind *rows; *count is the number of rows. The values of LONG
// columns go into `longs`, the rows hold their descriptors. Fails with a
// code of its own when rows and LONG values would need more than
// max_bytes.
StatementResult session_query_rows(SqlSession* s, const Translation& t,
                                   const std::vector<FieldValue>& values,
                                   const std::vector<FieldSpec>& columns, int row_length,
                                   size_t max_bytes, std::vector<uint8_t>* rows, int64_t* count,
                                   LongOutput* longs);

// The columns of a table or view with their declared types, in their
// order; false when the session's database has no such table.
bool session_table_columns(SqlSession* s, const std::string& table,
                           std::vector<CatalogColumn>* out);

// The value of result column i of a stepped statement.
FieldValue column_value(sqlite3_stmt* st, int i);

StatementResult session_commit(SqlSession* s);
StatementResult session_rollback(SqlSession* s);
StatementResult session_subtrans(SqlSession* s, StatementKind kind, const std::string& sql);
