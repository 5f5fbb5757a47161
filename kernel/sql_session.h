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
#include <string>
#include <vector>

#include "kernel/dialect.h"
#include "kernel/logins.h"
#include "kernel/return_codes.h"

// The result of one statement in the kernel's form.
struct StatementResult {
  int16_t code = kRcOk;
  int16_t error_pos = 0;     // 1-based position in the statement text, with an error
  std::string message;       // with an error
  bool has_count = false;    // a count part goes into the reply
  int64_t count = 0;
};

struct SqlSession {
  std::string name;  // the transport's name, for the log
  bool connected = false;
  std::string user;
  int isolation = -1;
  std::string date_format = "INTERNAL";
  sqlite3* db = nullptr;
  bool in_transaction = false;  // the write lock is held and work is open
  int subtrans_depth = 0;
  bool internal = false;        // the kernel runs a statement of its own
  int lock_timeout_ms = 0;
  std::chrono::steady_clock::time_point wait_start;  // of the current lock wait
  const std::atomic<bool>* cancelled = nullptr;      // of the running order
};

// Opens the session's connection to the database file. False with a
// result when the file cannot be opened.
bool session_open_database(SqlSession* s, const std::string& path, StatementResult* r);

// Rolls back open work and closes the connection; true when work was open.
bool session_close_database(SqlSession* s);

// Runs one translated SQL statement of the client.
StatementResult session_run_sql(SqlSession* s, const Translation& t);

StatementResult session_commit(SqlSession* s);
StatementResult session_rollback(SqlSession* s);
StatementResult session_subtrans(SqlSession* s, StatementKind kind, const std::string& sql);
