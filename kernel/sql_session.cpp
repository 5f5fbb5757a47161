// A session's work on SQLite (see sql_session.h).
#include "kernel/sql_session.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <thread>

#include "kernel/catalog.h"
#include "kernel/kernel_log.h"
#include "kernel/sql_functions.h"

namespace {

// Waits for another session's lock in short steps, giving up at the lock
// time-out or when the order is cancelled.
int busy_wait(void* arg, int attempt) {
  SqlSession* s = static_cast<SqlSession*>(arg);
  const auto now = std::chrono::steady_clock::now();
  // SQLite counts attempt from 0 for each lock it waits for, so the start time is set anew and the
  // log gets one line per wait.
  if (attempt == 0) {
    s->wait_start = now;
    kernel_log("%s: waits for another session's lock", s->name.c_str());
  }
  // Returning 0 makes SQLite give up with a busy error. sql_handle turns the resulting lock
  // time-out into a cancelled order when the cancel flag is set.
  if (s->cancelled != nullptr && s->cancelled->load()) return 0;
  if (now - s->wait_start >= std::chrono::milliseconds(s->lock_timeout_ms)) return 0;
  // The first ten attempts sleep 1 ms each, so a short lock costs little; from attempt 10 on the
  // step is 5 ms, which also bounds how late a cancel or the time-out is noticed.
  std::this_thread::sleep_for(std::chrono::milliseconds(attempt < 10 ? 1 : 5));
  return 1;
}

// Interrupts a running statement whose order is cancelled.
int progress(void* arg) {
  const SqlSession* s = static_cast<const SqlSession*>(arg);
  // A value other than 0 makes the running sqlite3_step fail with an interrupt, which may end the
  // whole transaction; note_lost_transaction then brings the session's flags in line.
  return s->cancelled != nullptr && s->cancelled->load() ? 1 : 0;
}

// What the client's SQL may not do: open other files (ATTACH, VACUUM INTO
// goes through ATTACH), change the connection (PRAGMA), or steer the
// transaction past the kernel (BEGIN, COMMIT, SAVEPOINT as SQL text: the
// kernel's own commands do that).
// The catalog (catalog.h) is read-only for the client, and follows what
// its statements do to tables and views.
int authorize(void* arg, int action, const char* name3, const char* name4, const char* db,
              const char*) {
  SqlSession* s = static_cast<SqlSession*>(arg);
  if (s->internal) return SQLITE_OK;
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_PRAGMA:
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_DENY;
    default:
      return catalog_authorize(s, action, name3, name4, db) ? SQLITE_OK : SQLITE_DENY;
  }
}

// The offset of `name` (its last part after a '.') as a word of `sql`,
// ignoring case; -1 when it is not there.
int word_offset(const std::string& sql, const char* name) {
  // For the name "T.A" and the text "SELECT A1, A FROM T" the word is "A". Offset 7 is passed over
  // because a '1' follows it, and the result is 11.
  const char* dot = std::strrchr(name, '.');
  const std::string word = dot != nullptr ? dot + 1 : name;
  if (word.empty()) return -1;
  auto is_word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = 0; at + word.size() <= sql.size(); ++at) {
    if (strncasecmp(sql.c_str() + at, word.c_str(), word.size()) != 0) continue;
    if (at > 0 && is_word_char(sql[at - 1])) continue;
    if (at + word.size() < sql.size() && is_word_char(sql[at + word.size()])) continue;
    return static_cast<int>(at);
  }
  return -1;
}

// Reads the error from the connection, so it must run before another SQLite call on it replaces
// code and message. With no Translation, as for the kernel's own statements, the position is 1 and
// not marked as positioned.
StatementResult error_result(SqlSession* s, const Translation* t) {
  StatementResult r;
  SqlError e = sqlite_error_code(sqlite3_extended_errcode(s->db), sqlite3_errmsg(s->db));
  r.code = e.code;
  r.message = e.message;
  int offset = sqlite3_error_offset(s->db);
  // SQLite places no unknown name: the name's first place as a word does.
  const char* msg = sqlite3_errmsg(s->db);
  const char* colon = std::strrchr(msg, ':');
  if (offset < 0 && t != nullptr && colon != nullptr &&
      (r.code == kRcUnknownTable || r.code == kRcUnknownColumn)) {
    // The name stands behind the last colon and one blank, as in "no such column: T.A", hence the
    // 2.
    offset = word_offset(t->sql, colon + 2);
  }
  r.error_pos = static_cast<int16_t>(t != nullptr ? source_position(*t, offset) : 1);
  r.positioned = t != nullptr && offset >= 0;
  return r;
}

// SQLite ends the whole transaction on some errors (an interrupt, a full
// disk); the session then has no open work any more.
void note_lost_transaction(SqlSession* s) {
  // Autocommit is on exactly when SQLite has no transaction open. With in_transaction still set,
  // the next write would skip BEGIN and commit by itself.
  if (s->in_transaction && sqlite3_get_autocommit(s->db) != 0) {
    s->in_transaction = false;
    s->subtrans_depth = 0;
    kernel_log("%s: open work rolled back after an error", s->name.c_str());
  }
}

// Runs one statement of the kernel's own.
bool run_internal(SqlSession* s, const char* sql, StatementResult* r) {
  s->internal = true;
  char* err = nullptr;
  const int rc = sqlite3_exec(s->db, sql, nullptr, nullptr, &err);
  // The text from sqlite3_exec is only freed here, since error_result takes the message from the
  // connection.
  sqlite3_free(err);
  s->internal = false;
  // With several statements in one text, sqlite3_exec stops at the first that fails; those before
  // it have taken effect.
  if (rc == SQLITE_OK) return true;
  *r = error_result(s, nullptr);
  return false;
}

// Takes the write lock when the session has no open work yet.
bool begin_write(SqlSession* s, StatementResult* r) {
  if (s->in_transaction) return true;
  // IMMEDIATE asks for the write lock at once, while busy_wait can still wait for it. A
  // transaction that starts by reading and turns to writing later can get a busy error without any
  // wait.
  if (!run_internal(s, "BEGIN IMMEDIATE", r)) return false;
  s->in_transaction = true;
  return true;
}

// Gives the leading letters in upper case, so " insert into T" gives "INSERT". The result is empty
// when something other than a letter comes first.
std::string first_word(const std::string& sql) {
  size_t i = 0;
  while (i < sql.size() && sql[i] == ' ') ++i;
  std::string w;
  while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
    w += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
  return w;
}

// The table has columns and none of them is a key of its own: its rows
// have the implicit key.
bool keyless_table(SqlSession* s, const std::string& table) {
  // pk is 0 for a column outside the primary key. Two columns without a key give (2, 0) and true;
  // with one key column they give (2, 1) and false. An unknown table has no rows here, gives (0,
  // 0) and so false.
  static const char kSql[] =
      "SELECT count(*), coalesce(sum(pk > 0), 0) FROM pragma_table_info(?1)";
  s->internal = true;
  sqlite3_stmt* st = nullptr;
  bool keyless = false;
  if (sqlite3_prepare_v2(s->db, kSql, -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    keyless = sqlite3_column_int64(st, 0) > 0 && sqlite3_column_int64(st, 1) == 0;
  }
  sqlite3_finalize(st);
  s->internal = false;
  return keyless;
}

// Binds the values to the statement's markers, which must be as many and
// all anonymous ("?").
bool bind_values(sqlite3_stmt* st, const std::vector<FieldValue>& values) {
  if (sqlite3_bind_parameter_count(st) != static_cast<int>(values.size())) return false;
  for (size_t k = 0; k < values.size(); ++k) {
    // SQLite numbers the markers from 1, the vector counts from 0. A marker with a name or a
    // number of its own, such as ":A" or "?2", has a parameter name and is refused.
    const int i = static_cast<int>(k) + 1;
    const FieldValue& v = values[k];
    if (sqlite3_bind_parameter_name(st, i) != nullptr) return false;
    int rc = SQLITE_OK;
    switch (v.kind) {
      case FieldValue::Kind::kNull: rc = sqlite3_bind_null(st, i); break;
      case FieldValue::Kind::kInteger: rc = sqlite3_bind_int64(st, i, v.integer); break;
      case FieldValue::Kind::kReal: rc = sqlite3_bind_double(st, i, v.real); break;
      case FieldValue::Kind::kText:
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the values need not outlive the call.
        rc = sqlite3_bind_text64(st, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
      case FieldValue::Kind::kBlob:
        rc = sqlite3_bind_blob64(st, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) return false;
  }
  return true;
}

}  // namespace

bool session_open_database(SqlSession* s, const std::string& path, StatementResult* r) {
  // NOMUTEX leaves out SQLite's own locking of the connection, so only one thread at a time may
  // use a session.
  const int rc = sqlite3_open_v2(path.c_str(), &s->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle; it holds the message and has to be closed as
    // well.
    r->code = rc == SQLITE_CANTOPEN ? kRcUnknownDatabase : kRcSystemError;
    r->message = kernel_message(r->code, s->db != nullptr ? sqlite3_errmsg(s->db) : "");
    r->error_pos = 1;
    sqlite3_close_v2(s->db);
    s->db = nullptr;
    return false;
  }
  sqlite3_extended_result_codes(s->db, 1);
  // Both handlers get the session as their argument, so it must stay at its address until the
  // database is closed. They are set before the statements below, which may already meet another
  // session's lock.
  sqlite3_busy_handler(s->db, busy_wait, s);
  sqlite3_progress_handler(s->db, 1000, progress, s);
  // LIKE compares characters as they are, as the kernel's comparisons do.
  if (!register_dialect_functions(s->db) ||
      !run_internal(s,
                    "PRAGMA foreign_keys = ON; PRAGMA synchronous = NORMAL; "
                    "PRAGMA case_sensitive_like = ON",
                    r) ||
      !catalog_attach(s, r)) {
    // A step that failed without filling in a result, such as the registration of the functions,
    // gets a general system error here.
    if (r->code == kRcOk) {
      r->code = kRcSystemError;
      r->message = kernel_message(r->code, sqlite3_errmsg(s->db));
      r->error_pos = 1;
    }
    sqlite3_close_v2(s->db);
    s->db = nullptr;
    return false;
  }
  // The authorizer comes last, so the set-up above runs without it.
  sqlite3_set_authorizer(s->db, authorize, s);
  return true;
}

bool session_close_database(SqlSession* s) {
  if (s->db == nullptr) return false;
  const bool open_work = s->in_transaction;
  if (open_work) {
    StatementResult ignored;
    // With a cancel flag still set, progress could interrupt the ROLLBACK itself.
    s->cancelled = nullptr;
    run_internal(s, "ROLLBACK", &ignored);
  }
  s->in_transaction = false;
  s->subtrans_depth = 0;
  sqlite3_close_v2(s->db);
  s->db = nullptr;
  return open_work;
}

// On success the caller owns the statement and must finalize it. On any failure *out stays null,
// which is what the callers test.
StatementResult session_prepare(SqlSession* s, const Translation& t, sqlite3_stmt** out) {
  StatementResult r;
  *out = nullptr;
  if (first_word(t.sql) == "VACUUM") {
    r.code = kRcNotAllowed;
    r.message = kernel_message(r.code, "VACUUM");
    r.error_pos = 1;
    return r;
  }
  if (!catalog_before_prepare(s, t, &r)) return r;
  // The list starts empty for this statement. This has to come before the prepare, because SQLite
  // calls authorize, and through it catalog_authorize, while it prepares.
  s->schema_changes.clear();
  sqlite3_stmt* st = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(s->db, t.sql.c_str(), static_cast<int>(t.sql.size()), &st, &tail) !=
      SQLITE_OK) {
    r = error_result(s, &t);
    note_lost_transaction(s);
    return r;
  }
  // SQLite reports success with no statement for a text of nothing but blanks or comments.
  if (st == nullptr) {
    r.code = kRcSyntax;
    r.message = kernel_message(r.code, "empty statement");
    r.error_pos = 1;
    return r;
  }
  // tail points behind the first statement. In "SELECT 1; SELECT 2" it is at offset 9; the blank
  // there is passed over, and the 'S' at offset 10 is the error position before source_position
  // maps it to the client's text. Trailing blanks and semicolons are accepted.
  const size_t used = static_cast<size_t>(tail - t.sql.c_str());
  for (size_t i = used; i < t.sql.size(); ++i) {
    if (t.sql[i] != ' ' && t.sql[i] != ';') {
      sqlite3_finalize(st);
      r.code = kRcSyntax;
      r.message = kernel_message(r.code, "one statement per order");
      r.error_pos = static_cast<int16_t>(source_position(t, static_cast<int>(i)));
      r.positioned = true;
      return r;
    }
  }
  *out = st;
  return r;
}

StatementResult session_run_sql(SqlSession* s, const Translation& t,
                                const std::vector<FieldValue>& values) {
  sqlite3_stmt* st = nullptr;
  StatementResult r = session_prepare(s, t, &st);
  if (st == nullptr) return r;
  if (!bind_values(st, values)) {
    sqlite3_finalize(st);
    r.code = kRcInvalidOrder;
    r.message = kernel_message(r.code, "parameter values do not match the markers");
    r.error_pos = 1;
    return r;
  }
  // Only a statement that writes opens a transaction, and it does so before the first step, so the
  // work stays open until the client commits. A plain query leaves the session without open work.
  if (!sqlite3_stmt_readonly(st) && !begin_write(s, &r)) {
    sqlite3_finalize(st);
    return r;
  }
  catalog_before_statement(s);
  int64_t rows = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) ++rows;
  if (rc != SQLITE_DONE) {
    r = error_result(s, &t);
    sqlite3_finalize(st);
    note_lost_transaction(s);
    return r;
  }
  sqlite3_finalize(st);
  if (!catalog_after_statement(s, t, &r)) {
    note_lost_transaction(s);
    return r;
  }
  const std::string word = first_word(t.sql);
  if (word == "CREATE") {
    // A new table without a key of its own: its keys grow for good.
    const std::string table = created_table(t.sql);
    if (!table.empty() && keyless_table(s, table) &&
        !run_internal(s, grow_syskeys(table).c_str(), &r)) {
      note_lost_transaction(s);
      return r;
    }
  }
  const bool dml = word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
  const bool query = word == "SELECT" || word == "WITH" || word == "VALUES";
  if (query) {
    // The count goes along with the row-not-found code too: write_result sends it whatever the
    // code is.
    r.has_count = true;
    r.count = rows;
    if (rows == 0) {
      r.code = kRcRowNotFound;
      r.message = kernel_message(r.code);
    }
  } else if (dml) {
    r.has_count = true;
    r.count = sqlite3_changes64(s->db);
    // An INSERT that adds no row, say from an empty SELECT, still succeeds with count 0.
    if (r.count == 0 && (word == "UPDATE" || word == "DELETE")) {
      r.code = kRcRowNotFound;
      r.message = kernel_message(r.code);
    }
  }
  return r;
}

StatementResult session_query_rows(SqlSession* s, const Translation& t,
                                   const std::vector<FieldValue>& values,
                                   const std::vector<FieldSpec>& columns, int row_length,
                                   size_t max_bytes, std::vector<uint8_t>* rows, int64_t* count,
                                   LongOutput* longs) {
  sqlite3_stmt* st = nullptr;
  StatementResult r = session_prepare(s, t, &st);
  if (st == nullptr) return r;
  rows->clear();
  *count = 0;
  // The statement must still give the columns it was described with (a
  // table changed since the parse needs a new one).
  if (!bind_values(st, values) || sqlite3_column_count(st) != static_cast<int>(columns.size())) {
    sqlite3_finalize(st);
    r.code = kRcUnknownParseId;
    r.message = kernel_message(r.code, "the statement's tables have changed");
    r.error_pos = 1;
    return r;
  }
  const size_t width = static_cast<size_t>(row_length);
  size_t long_bytes = 0;
  // A result that is too large is refused as a whole: rows, LONG values and count are emptied, so
  // the caller never gets a part of it.
  const auto too_large = [&] {
    rows->clear();
    if (longs != nullptr) longs->values->clear();
    *count = 0;
    StatementResult big;
    big.code = kRcResultTooLarge;
    big.message = kernel_message(big.code);
    big.error_pos = 1;
    return big;
  };
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // Checks the fixed part before the buffer grows. With rows of 40 bytes and a limit of 100, two
    // rows take 80 and a third would make 120, so the query fails. The LONG bytes of a row are
    // known only after encoding, hence the second check below.
    if (rows->size() + long_bytes + width > max_bytes) {
      sqlite3_finalize(st);
      return too_large();
    }
    const size_t at = rows->size();
    rows->resize(at + width);
    for (size_t i = 0; i < columns.size(); ++i) {
      const FieldSpec& f = columns[i];
      // Positions count from 1, so position 1 is the row's first byte. The pointer is taken after
      // the resize, which may move the buffer.
      uint8_t* field = rows->data() + at + static_cast<size_t>(f.position - 1);
      const FieldValue v = column_value(st, static_cast<int>(i));
      if (field_class(f.type) != FieldClass::kLong) {
        encode_field(f.type, v, field);
      } else if (longs != nullptr) {
        long_bytes += encode_long_field(v, longs, field);
      } else {
        // Without a place for LONG values the field is sent as null.
        std::memset(field, 0, kLongFieldSize);
        field[0] = kDefinedNull;
      }
    }
    if (rows->size() + long_bytes > max_bytes) {
      sqlite3_finalize(st);
      return too_large();
    }
    ++*count;
  }
  if (rc != SQLITE_DONE) {
    r = error_result(s, &t);
    rows->clear();
    if (longs != nullptr) longs->values->clear();
    *count = 0;
  }
  sqlite3_finalize(st);
  note_lost_transaction(s);
  return r;
}

// The statement is prepared but not stepped: names and declared types are known without reading a
// row. An unknown table gives false and an empty list.
bool session_table_columns(SqlSession* s, const std::string& table,
                           std::vector<CatalogColumn>* out) {
  out->clear();
  std::string quoted = "\"";
  for (char c : table) {
    quoted += c;
    // A quote within the name is doubled, so A"B becomes "A""B" and stays one identifier.
    if (c == '"') quoted += '"';
  }
  quoted += '"';
  const std::string sql = "SELECT * FROM " + quoted;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(s->db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) !=
          SQLITE_OK ||
      st == nullptr) {
    sqlite3_finalize(st);
    return false;
  }
  for (int i = 0; i < sqlite3_column_count(st); ++i) {
    // SQLite gives no declared type for a column that is an expression, as in a view; it is looked
    // up as an empty one.
    const char* decl = sqlite3_column_decltype(st, i);
    out->push_back(CatalogColumn{sqlite3_column_name(st, i),
                                 column_type_from_declared(decl != nullptr ? decl : "")});
  }
  sqlite3_finalize(st);
  return true;
}

FieldValue column_value(sqlite3_stmt* st, int i) {
  FieldValue v;
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      v.kind = FieldValue::Kind::kInteger;
      v.integer = sqlite3_column_int64(st, i);
      break;
    case SQLITE_FLOAT:
      v.kind = FieldValue::Kind::kReal;
      v.real = sqlite3_column_double(st, i);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB: {
      const bool text = sqlite3_column_type(st, i) == SQLITE_TEXT;
      const void* p = text ? static_cast<const void*>(sqlite3_column_text(st, i))
                           : sqlite3_column_blob(st, i);
      v.kind = text ? FieldValue::Kind::kText : FieldValue::Kind::kBlob;
      // The pointer is fetched before the length, the order SQLite asks for. A blob of length zero
      // comes as a null pointer; it keeps its kind and has no bytes.
      if (p != nullptr) v.bytes.assign(static_cast<const char*>(p),
                                       static_cast<size_t>(sqlite3_column_bytes(st, i)));
      break;
    }
    default:
      break;
  }
  return v;
}

StatementResult session_commit(SqlSession* s) {
  StatementResult r;
  if (!s->in_transaction) return r;
  if (!run_internal(s, "COMMIT", &r)) {
    // A COMMIT that fails, for instance on a lock, can leave the transaction open. The flags are
    // then kept, so that the client can commit again or roll back; kind_release relies on this for
    // its rollback.
    note_lost_transaction(s);
    return r;
  }
  s->in_transaction = false;
  s->subtrans_depth = 0;
  return r;
}

StatementResult session_rollback(SqlSession* s) {
  StatementResult r;
  if (!s->in_transaction) return r;
  // ROLLBACK without a savepoint name discards every open subtransaction too, hence the depth of
  // 0.
  run_internal(s, "ROLLBACK", &r);
  s->in_transaction = false;
  s->subtrans_depth = 0;
  return r;
}

StatementResult session_subtrans(SqlSession* s, StatementKind kind, const std::string& sql) {
  StatementResult r;
  if (kind == StatementKind::kSubtransBegin) {
    // The transaction must be open first. A SAVEPOINT outside of one would start it by itself, and
    // its release would then commit the work.
    if (begin_write(s, &r) && run_internal(s, sql.c_str(), &r)) ++s->subtrans_depth;
    return r;
  }
  if (s->subtrans_depth == 0) {
    r.code = kRcSubtrans;
    r.message = kernel_message(r.code, "no SUBTRANS BEGIN open");
    r.error_pos = 1;
    return r;
  }
  if (!run_internal(s, sql.c_str(), &r)) return r;
  // Rolling back to a savepoint undoes its work but leaves it open; the release removes it, so
  // that SQLite's nesting matches subtrans_depth. After two begins and one rollback the depth is
  // 1.
  if (kind == StatementKind::kSubtransRollback && !run_internal(s, "RELEASE SUBTRANS", &r))
    return r;
  --s->subtrans_depth;
  return r;
}
