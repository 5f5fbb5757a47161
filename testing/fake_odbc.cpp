// The fake ODBC driver of the gateway's unit tests: handle records, the call
// log, the per-function script and the ODBC calls themselves (see
// fake_odbc.h for what each call does without a script).
#include "testing/fake_odbc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

namespace fake_odbc {

namespace {

// ---- Records ------------------------------------------------------------------

struct ParamBinding {
  SWORD param_type = 0;
  SWORD c_type = 0;
  SWORD sql_type = 0;
  UDWORD column_size = 0;
  SWORD scale = 0;
  // The caller's storage, never copied at bind time: read_param reads it when the statement is
  // executed, so it must still be alive then. For a parameter sent at execution it is a token, not
  // an address to read.
  PTR value = nullptr;
  SDWORD buffer_size = 0;
  // Also the caller's storage, read at execution. Null counts as SQL_NTS, a value that ends at its
  // zero byte.
  SDWORD* indicator = nullptr;
};

// One SQLBindCol. The pointers belong to the caller and are written by each SQLFetch that lands on
// a row, so they must stay valid until the column is unbound or the statement is gone.
struct ColumnBinding {
  SWORD c_type = 0;
  PTR value = nullptr;
  SDWORD size = 0;
  SDWORD* length = nullptr;
};

// How far SQLGetData has handed out one column of the current row.
struct PieceState {
  // Counted in the bytes the caller receives: a binary column read as characters counts hex
  // digits, two for each stored byte.
  size_t offset = 0;
  // Set once the last piece or a NULL was handed out; the next SQLGetData on the column then
  // answers SQL_NO_DATA_FOUND.
  bool done = false;
};

// One statement handle. Bindings outlive executions and go only by SQLFreeStmt, by rebinding or
// with the handle itself, while the cursor part is rebuilt by open_cursor and the
// data-at-execution part by execute.
struct Statement {
  HDBC dbc = 0;
  bool prepared = false;
  bool executed = false;
  // Ordered by parameter number, so execute reads and logs the parameters in that order whatever
  // the order of binding.
  std::map<UWORD, ParamBinding> params;
  std::map<UWORD, ColumnBinding> columns;
  // The cursor of the last execution.
  bool cursor = false;
  ResultSet result;
  size_t row = 0;  // 1-based row the cursor is on; 0 before the first
  // Set by the SQLFetch that finds no further row. It stays set until the next execution, so later
  // fetches keep answering SQL_NO_DATA_FOUND.
  bool at_end = false;
  // One entry per result column, made anew by each SQLFetch that has a cursor with columns.
  std::vector<PieceState> pieces;
  // Data at execution.
  bool need_data = false;
  std::vector<Param> read;       // the parameters as SQLExecute read them
  std::vector<size_t> waiting;   // indexes into `read` that wait for data
  size_t current = 0;            // waiting[current - 1] was handed out; 0: none yet
  bool got_piece = false;        // SQLPutData came for the one handed out

  // True between a successful fetch and the end of the rows. While it holds, new statement text
  // and re-execution are refused with 24000, and SQLGetData is allowed.
  bool on_row() const { return cursor && row > 0 && !at_end; }
};

struct Connection {
  HENV env = 0;
  bool connected = false;
  UDWORD autocommit = SQL_AUTOCOMMIT_ON;
};

// One entry of a function's script.
struct Scripted {
  // True lets the call do its normal work and ignores the other fields; such entries fill the
  // queue up to the call that is to be scripted.
  bool pass = false;
  RETCODE rc = SQL_SUCCESS;
  bool has_diagnostic = false;
  Diagnostic diagnostic;
};

// The whole state of the driver. It lives in one object so that reset() can replace everything at
// once by assigning a new one.
struct Fake {
  // One counter serves environments, connections and statements, so a number names one handle of
  // any kind and `diagnostics` can be keyed by the bare number. It starts above 0 because 0 stands
  // for no handle.
  int32_t next_handle = 101;
  std::set<HENV> envs;
  std::map<HDBC, Connection> dbcs;
  std::map<HSTMT, Statement> stmts;
  // At most one diagnostic per handle: a newer one replaces the older.
  std::map<int32_t, Diagnostic> diagnostics;
  std::map<std::string, std::deque<Scripted>> script;
  // Shared by all statements; each opened cursor takes the front one, so results go out in the
  // order of execution.
  std::deque<ResultSet> results;
  std::map<std::string, std::deque<std::function<void()>>> actions;
  std::vector<Call> log;
};

// Built on first use, so tests and ODBC calls reach the same object without depending on the order
// of static initialisation.
Fake& fake() {
  static Fake instance;
  return instance;
}

bool is_binary_type(SWORD sql_type) {
  return sql_type == SQL_BINARY || sql_type == SQL_VARBINARY || sql_type == SQL_LONGVARBINARY;
}

std::string hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: with a signed char a byte such as 0xF0 would shift to a negative
  // index. 0xF0 gives "F0".
  for (unsigned char b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

// A text argument: up to its zero byte with SQL_NTS, else `count` bytes.
std::string text_arg(const void* text, SDWORD count) {
  if (text == nullptr) return std::string();
  const char* p = static_cast<const char*>(text);
  if (count == SQL_NTS) return std::string(p);
  // Another negative count, such as SQL_NULL_DATA, gives empty text here; the calls that check
  // their counts refuse or interpret it later, after the arguments were recorded.
  if (count < 0) return std::string();
  return std::string(p, static_cast<size_t>(count));
}

// Makes bytes printable on one log line: the three bytes a, quote, newline come out as "a\"\x0A"
// with the outer quotes.
std::string quoted(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == 0) {
      out += "\\0";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Copies `bytes` into a character buffer of `size` bytes: at most size - 1
// of them and a zero byte. Returns the number copied.
size_t put_chars(const std::string& bytes, size_t from, void* buffer, SDWORD size) {
  if (buffer == nullptr || size <= 0) return 0;
  // `from` must not exceed the length, or the unsigned subtraction wraps. With "HELLO", from 0 and
  // size 4, three bytes and the zero are written and 3 is returned.
  size_t n = std::min(bytes.size() - from, static_cast<size_t>(size) - 1);
  std::memcpy(buffer, bytes.data() + from, n);
  static_cast<char*>(buffer)[n] = 0;
  return n;
}

// ---- Logging and the script ---------------------------------------------------------

// Builds the log entry of one call.
class Record {
 public:
  explicit Record(const char* function) { call_.function = function; }
  Record& num(int64_t value) {
    call_.args.push_back(value);
    call_.items.push_back(std::to_string(value));
    return *this;
  }
  // Keeps the argument twice: the raw bytes for exact comparison and the quoted form for
  // Call::line().
  Record& text(const std::string& bytes) {
    call_.texts.push_back(bytes);
    call_.items.push_back(quoted(bytes));
    return *this;
  }
  // Lets the work of a call add what is known only while it runs, such as the new handle or the
  // parameters read; run() copies the entry into the log afterwards.
  Call& call() { return call_; }

  // Runs the call: takes its script entry, clears the diagnostic of the
  // handle the call reports on (`target`, which `work` may set), and logs.
  RETCODE run(int32_t& target, const std::function<RETCODE()>& work, bool clears = true) {
    Fake& f = fake();
    // The action comes before everything else, so what it changes, even the script of this same
    // function, already counts for this call.
    auto action = f.actions.find(call_.function);
    if (action != f.actions.end() && !action->second.empty()) {
      // Taken off the queue before it runs, so an action that itself calls the same ODBC function
      // does not start itself again.
      std::function<void()> a = std::move(action->second.front());
      action->second.pop_front();
      a();
    }
    Scripted entry;
    // An unscripted call behaves like a pass entry: its own work decides the code.
    entry.pass = true;
    auto it = f.script.find(call_.function);
    if (it != f.script.end() && !it->second.empty()) {
      entry = it->second.front();
      it->second.pop_front();
    }
    // Cleared before the work, so a diagnostic found afterwards comes from this call. SQLError
    // turns this off.
    if (clears && target != 0) f.diagnostics.erase(target);
    RETCODE rc;
    // A scripted code other than the two success codes replaces the work: no handle is made, no
    // cursor moves and no result set is taken. SQL_NO_DATA_FOUND and SQL_NEED_DATA count here too.
    if (!entry.pass && entry.rc != SQL_SUCCESS && entry.rc != SQL_SUCCESS_WITH_INFO) {
      rc = entry.rc;
    } else {
      rc = work();
      // With a scripted success code the work is still done, and the scripted code then replaces
      // whatever the work returned.
      if (!entry.pass) rc = entry.rc;
    }
    // Comes after the work, so the scripted diagnostic wins over one the work left and can go to a
    // handle the work has just made. With target 0 there is no handle to keep it on, and it is
    // dropped.
    if (!entry.pass && entry.has_diagnostic && target != 0) {
      f.diagnostics[target] = entry.diagnostic;
    }
    call_.rc = rc;
    // Logged at the end, so calls made by the action stand before this one in the log.
    f.log.push_back(call_);
    return rc;
  }

 private:
  Call call_;
};

void put_diagnostic(int32_t handle, const char* state, const char* text) {
  fake().diagnostics[handle] = Diagnostic{state, 0, text};
}

// Stores the diagnostic and returns SQL_ERROR, so a check can refuse a call in one return
// statement.
RETCODE fail(int32_t handle, const char* state, const char* text) {
  put_diagnostic(handle, state, text);
  return SQL_ERROR;
}

int32_t new_handle() { return fake().next_handle++; }

// The pointer leads into the map and stays good while other connections come and go, but not after
// this one is erased.
Connection* find_dbc(HDBC hdbc) {
  auto it = fake().dbcs.find(hdbc);
  return it == fake().dbcs.end() ? nullptr : &it->second;
}

Statement* find_stmt(HSTMT hstmt) {
  auto it = fake().stmts.find(hstmt);
  return it == fake().stmts.end() ? nullptr : &it->second;
}

// Runs a call on a statement or a connection, which reports on that handle;
// a handle that names none is SQL_INVALID_HANDLE.
RETCODE on_statement(Record& r, HSTMT hstmt, const std::function<RETCODE(Statement*)>& work) {
  int32_t target = hstmt;
  return r.run(target, [&]() -> RETCODE {
    // Looked up inside the work, after the action ran, so a handle the action freed is seen as
    // gone. A scripted failure is answered without this lookup, even for an unknown handle.
    Statement* s = find_stmt(hstmt);
    return s != nullptr ? work(s) : SQL_INVALID_HANDLE;
  });
}

RETCODE on_connection(Record& r, HDBC hdbc, const std::function<RETCODE(Connection*)>& work) {
  int32_t target = hdbc;
  return r.run(target, [&]() -> RETCODE {
    Connection* c = find_dbc(hdbc);
    return c != nullptr ? work(c) : SQL_INVALID_HANDLE;
  });
}

// ---- Statements -------------------------------------------------------------------------

// Bytes of a fixed-size C type; 0 for character and binary types.
size_t fixed_size(SWORD c_type) {
  // read_param copies exactly this many bytes for such a type and needs no length word.
  switch (c_type) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
      return 1;
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_DATE:
    case SQL_C_TIME:
      // Date and time are structures of three 16-bit fields, 3 * 2 = 6 bytes.
      return 6;
    case SQL_C_TIMESTAMP:
      // Six 16-bit fields and a 32-bit fraction: 6 * 2 + 4 = 16 bytes.
      return 16;
    default:
      return 0;
  }
}

// Bytes of an integer C type that a bound column takes (4 or 2); 0 for any
// other type.
size_t integer_size(SWORD c_type) {
  // Narrower than fixed_size on purpose of use: fill_bound_columns converts text to a number only
  // for these types and treats bit, tiny, floating and date types like character data.
  switch (c_type) {
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return 4;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    default:
      return 0;
  }
}

// The C type that SQL_C_DEFAULT stands for with an SQL type.
SWORD default_c_type(SWORD sql_type) {
  // Used for parameters at execution and for SQLGetData. Types not listed travel as characters.
  switch (sql_type) {
    case SQL_INTEGER:
      return SQL_C_SLONG;
    case SQL_SMALLINT:
      return SQL_C_SSHORT;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_TINYINT:
      return SQL_C_STINYINT;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return SQL_C_BINARY;
    default:
      return SQL_C_CHAR;
  }
}

// Reads one bound parameter at execution; false for a length word that
// means nothing.
bool read_param(UWORD number, const ParamBinding& b, Param* out) {
  Param p;
  p.number = number;
  p.param_type = b.param_type;
  p.c_type = b.c_type;
  p.sql_type = b.sql_type;
  p.column_size = b.column_size;
  p.scale = b.scale;
  p.buffer_size = b.buffer_size;
  p.indicator = b.indicator != nullptr ? *b.indicator : SQL_NTS;
  // Only the local type is resolved; the Param keeps the type as it was bound, so a test can still
  // see SQL_C_DEFAULT.
  SWORD c_type = b.c_type == SQL_C_DEFAULT ? default_c_type(b.sql_type) : b.c_type;
  const char* value = static_cast<const char*>(b.value);
  if (p.indicator == SQL_NULL_DATA) {
    p.null = true;
  } else if (p.indicator == SQL_DATA_AT_EXEC || p.indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET) {
    // SQL_LEN_DATA_AT_EXEC(n) is the offset minus n, so such a length word lies at or below the
    // offset: with the offset -100, n = 10 gives -110. The bytes stay empty until SQLPutData
    // brings them.
    p.at_exec = true;
    p.token = reinterpret_cast<intptr_t>(b.value);
  } else if (p.indicator < 0 && p.indicator != SQL_NTS) {
    // Other negative length words name no length; execute turns this into S1090.
    return false;
  } else if (value == nullptr) {
    // nothing to read
  } else if (size_t fixed = fixed_size(c_type); fixed != 0) {
    // The length word is ignored here, since the type alone fixes the size.
    p.bytes.assign(value, fixed);
  } else if (c_type == SQL_C_BINARY) {
    // Binary data has no terminator, so SQL_NTS falls back to the whole bound buffer; a negative
    // buffer size counts as 0.
    size_t n = p.indicator >= 0 ? static_cast<size_t>(p.indicator)
                                : static_cast<size_t>(std::max<SDWORD>(b.buffer_size, 0));
    p.bytes.assign(value, n);
  } else if (p.indicator == SQL_NTS) {
    // A known buffer size bounds the search for the zero byte, so an unterminated buffer is not
    // read past its end.
    p.bytes = b.buffer_size > 0 ? std::string(value, strnlen(value, b.buffer_size))
                                : std::string(value);
  } else {
    // Stops at a zero byte before the given length: "AB" and its zero byte with length 10 gives 2
    // bytes.
    p.bytes.assign(value, strnlen(value, static_cast<size_t>(p.indicator)));
  }
  *out = p;
  // `out` is set only on this path; after false the caller's Param is unchanged.
  return true;
}

// Opens the cursor of an execution with the next queued result set.
RETCODE open_cursor(Statement& s) {
  Fake& f = fake();
  // With nothing queued the statement gets an empty result set, like one that returns no rows:
  // SQLNumResultCols then gives 0 and SQLFetch is refused.
  s.result = ResultSet();
  if (!f.results.empty()) {
    s.result = f.results.front();
    f.results.pop_front();
  }
  s.executed = true;
  s.cursor = true;
  // The cursor starts before the first row; SQLFetch must move it before a value can be read.
  s.row = 0;
  s.at_end = false;
  s.pieces.clear();
  return SQL_SUCCESS;
}

// Reads every bound parameter into the call; executes, or waits for data.
RETCODE execute(HSTMT hstmt, Statement& s, Call& call) {
  s.read.clear();
  s.waiting.clear();
  // Parameters are read now, not when bound, so a caller may change its buffers between two
  // executions of one prepared statement.
  for (const auto& [number, binding] : s.params) {
    Param p;
    if (!read_param(number, binding, &p)) {
      return fail(hstmt, "S1090", "Invalid string or buffer length");
    }
    // The size before the push is this parameter's index in `read`. With parameters 1, 2 and 3 and
    // the second sent at execution, `waiting` holds 1.
    if (p.at_exec) s.waiting.push_back(s.read.size());
    s.read.push_back(p);
  }
  // Logged even when data is still to come; those parameters show at_exec and no bytes here, and
  // the finishing SQLParamData logs the full set.
  call.params = s.read;
  if (!s.waiting.empty()) {
    s.need_data = true;
    s.current = 0;
    s.got_piece = false;
    // No queued result is taken yet: SQLParamData opens the cursor when the last piece has come.
    return SQL_NEED_DATA;
  }
  return open_cursor(s);
}

// The bytes of a column's value as a C type reads them.
std::string value_bytes(const Column& column, const Value& value, SWORD c_type) {
  // ODBC renders binary data read as characters in hex, so 3 stored bytes become 6 characters, and
  // lengths and offsets count those.
  if (is_binary_type(column.sql_type) && c_type == SQL_C_CHAR) return hex(value.bytes);
  return value.bytes;
}

const Value* value_at(const Statement& s, size_t icol) {
  // Static, so the pointer returned for a missing value stays valid after the call.
  static const Value kNull{std::string(), true, false};
  // Needs a cursor on a row: with `row` 0 the index would wrap. A row shorter than the column list
  // reads as NULL in the missing places.
  const auto& row = s.result.rows[s.row - 1];
  return icol <= row.size() ? &row[icol - 1] : &kNull;
}

void fill_bound_columns(Statement& s) {
  for (auto& [icol, b] : s.columns) {
    // Bindings outlive executions, so one may name a column the present result does not have; it
    // is left untouched.
    if (icol == 0 || icol > s.result.columns.size()) continue;
    const Value* v = value_at(s, icol);
    if (v->null) {
      // NULL shows only in the length word; the caller's buffer keeps its old bytes.
      if (b.length != nullptr) *b.length = SQL_NULL_DATA;
      continue;
    }
    std::string bytes = value_bytes(s.result.columns[icol - 1], *v, b.c_type);
    if (size_t fixed = integer_size(b.c_type); fixed != 0) {
      // The value's text as the integer of the C type: exactly its bytes.
      const long long n = std::strtoll(bytes.c_str(), nullptr, 10);
      if (b.value != nullptr) {
        if (fixed == 4) {
          const int32_t v32 = static_cast<int32_t>(n);
          // Writes exactly four bytes whatever buffer size was bound, so a test can see a
          // neighbour overwritten by a wrong C type. Copying also works for an unaligned address.
          std::memcpy(b.value, &v32, 4);
        } else {
          const int16_t v16 = static_cast<int16_t>(n);
          std::memcpy(b.value, &v16, 2);
        }
      }
      if (b.length != nullptr) *b.length = static_cast<SDWORD>(fixed);
      continue;
    }
    if (b.c_type == SQL_C_BINARY) {
      if (b.value != nullptr && b.size > 0) {
        // Binary data is cut to the buffer and gets no zero byte.
        std::memcpy(b.value, bytes.data(), std::min(bytes.size(), static_cast<size_t>(b.size)));
      }
    } else {
      put_chars(bytes, 0, b.value, b.size);
    }
    // The full length, not the number copied: a 10-byte text in a 5-byte buffer leaves 4 bytes and
    // a zero but reports 10. SQLFetch still returns SQL_SUCCESS, so this is how the cut shows.
    if (b.length != nullptr) *b.length = static_cast<SDWORD>(bytes.size());
  }
}

// ---- Sequence checks shared by several calls --------------------------------

// The common part of both connects.
RETCODE open_connection(HDBC hdbc) {
  Connection* c = find_dbc(hdbc);
  if (c == nullptr) return SQL_INVALID_HANDLE;
  if (c->connected) return fail(hdbc, "08002", "Connection in use");
  c->connected = true;
  return SQL_SUCCESS;
}


// Checks that a statement may take a new statement text.
RETCODE check_new_text(HSTMT hstmt, const Statement& s, const UCHAR* text, SDWORD count) {
  if (text == nullptr) return fail(hstmt, "S1009", "Invalid argument value");
  if (count < 0 && count != SQL_NTS) return fail(hstmt, "S1090", "Invalid string or buffer length");
  // A statement waiting for data must be finished by SQLParamData, or ended by SQLCancel or
  // SQL_CLOSE, before it takes new text.
  if (s.need_data) return fail(hstmt, "S1010", "Function sequence error");
  // Refused only on a row: a cursor not yet fetched from, or one that has run to its end, does not
  // stop new text.
  if (s.on_row()) return fail(hstmt, "24000", "Invalid cursor state");
  return SQL_SUCCESS;
}

}  // namespace

// ---- Values and calls ----------------------------------------------------------------

Value text(const std::string& bytes) { return Value{bytes, false, false}; }
Value null_value() { return Value{std::string(), true, false}; }
// The bytes are delivered as usual, but SQLGetData reports SQL_NO_TOTAL in place of the remaining
// length.
Value unknown_length(const std::string& bytes) { return Value{bytes, false, true}; }

int32_t Param::as_int32() const {
  int32_t v = 0;
  // Copies at most four bytes over a zeroed integer, so a shorter value is not sign-extended: a
  // 2-byte -1 reads as 65535 on a little-endian machine.
  std::memcpy(&v, bytes.data(), std::min(bytes.size(), sizeof v));
  return v;
}

// Arguments appear in the order they were recorded, for example SQLFreeStmt(103, 0).
std::string Call::line() const {
  std::string out = function + "(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out + ")";
}

// ---- Script and inspection ----------------------------------------------------------

void reset() { fake() = Fake(); }

// Each entry serves one call of the function; further answers queue behind it, and the function
// works normally again when the queue is empty.
void answer(const std::string& function, RETCODE rc) {
  fake().script[function].push_back(Scripted{false, rc, false, Diagnostic()});
}

void answer(const std::string& function, RETCODE rc, const Diagnostic& diagnostic) {
  fake().script[function].push_back(Scripted{false, rc, true, diagnostic});
}

// To make the third fetch fail, call pass("SQLFetch", 2) and then answer("SQLFetch", SQL_ERROR).
void pass(const std::string& function, size_t calls) {
  for (size_t i = 0; i < calls; ++i) {
    fake().script[function].push_back(Scripted{true, SQL_SUCCESS, false, Diagnostic()});
  }
}

// Drops what is still queued but keeps handles, diagnostics and the log, which reset() would also
// clear.
void clear_script() {
  fake().script.clear();
  fake().results.clear();
  fake().actions.clear();
}

// Actions have a queue of their own: the first call takes the first action, and pass entries do
// not delay it.
void before(const std::string& function, std::function<void()> action) {
  fake().actions[function].push_back(std::move(action));
}

void queue_result(const ResultSet& result) { fake().results.push_back(result); }

void set_diagnostic(int32_t handle, const Diagnostic& diagnostic) {
  fake().diagnostics[handle] = diagnostic;
}

bool has_diagnostic(int32_t handle) { return fake().diagnostics.count(handle) != 0; }

// The live log, not a copy: it grows with later calls and is emptied by reset(). The overload with
// a name returns copies.
const std::vector<Call>& calls() { return fake().log; }

std::vector<Call> calls(const std::string& function) {
  std::vector<Call> out;
  for (const Call& c : fake().log) {
    if (c.function == function) out.push_back(c);
  }
  return out;
}

size_t count(const std::string& function) { return calls(function).size(); }

std::vector<std::string> lines() {
  std::vector<std::string> out;
  for (const Call& c : fake().log) out.push_back(c.line());
  return out;
}

std::vector<std::string> lines(const std::string& function) {
  std::vector<std::string> out;
  for (const Call& c : calls(function)) out.push_back(c.line());
  return out;
}

// The three counts show handles still allocated, so a test can expect 0 after a clean-up.
size_t environments() { return fake().envs.size(); }
size_t connections() { return fake().dbcs.size(); }
size_t statements() { return fake().stmts.size(); }

bool connected(HDBC hdbc) {
  const Connection* c = find_dbc(hdbc);
  return c != nullptr && c->connected;
}

UDWORD autocommit(HDBC hdbc) {
  const Connection* c = find_dbc(hdbc);
  return c != nullptr ? c->autocommit : 0;
}

}  // namespace fake_odbc

// ---- The ODBC calls ----------------------------------------------------------------------

using fake_odbc::Call;
using fake_odbc::Connection;
using fake_odbc::Statement;
using fake_odbc::fail;
using fake_odbc::fake;
using fake_odbc::find_dbc;
using fake_odbc::find_stmt;
using fake_odbc::Record;

extern "C" {

RETCODE SQLAllocEnv(HENV* phenv) {
  Record r("SQLAllocEnv");
  // Zeroed before run(), so a scripted failure leaves the caller a null handle and not its old
  // value.
  if (phenv != nullptr) *phenv = 0;
  int32_t target = 0;
  return r.run(target, [&]() -> RETCODE {
    if (phenv == nullptr) return SQL_ERROR;
    HENV henv = fake_odbc::new_handle();
    fake().envs.insert(henv);
    *phenv = henv;
    // run() holds a reference to `target`, so setting it here lets a diagnostic scripted with a
    // success code land on the new environment.
    target = henv;
    r.call().out_handle = henv;
    return SQL_SUCCESS;
  });
}

RETCODE SQLFreeEnv(HENV henv) {
  Record r("SQLFreeEnv");
  r.num(henv);
  int32_t target = henv;
  return r.run(target, [&]() -> RETCODE {
    if (fake().envs.count(henv) == 0) return SQL_INVALID_HANDLE;
    // An environment goes only after its connections were freed, connected or not.
    for (const auto& [h, c] : fake().dbcs) {
      if (c.env == henv) return fail(henv, "S1010", "Function sequence error");
    }
    fake().envs.erase(henv);
    return SQL_SUCCESS;
  });
}

RETCODE SQLAllocConnect(HENV henv, HDBC* phdbc) {
  Record r("SQLAllocConnect");
  r.num(henv);
  if (phdbc != nullptr) *phdbc = 0;
  // Errors are reported on the environment, since the new connection does not exist when the call
  // fails.
  int32_t target = henv;
  return r.run(target, [&]() -> RETCODE {
    if (fake().envs.count(henv) == 0) return SQL_INVALID_HANDLE;
    if (phdbc == nullptr) return fail(henv, "S1009", "Invalid argument value");
    HDBC hdbc = fake_odbc::new_handle();
    fake().dbcs[hdbc] = Connection{henv, false, SQL_AUTOCOMMIT_ON};
    *phdbc = hdbc;
    r.call().out_handle = hdbc;
    return SQL_SUCCESS;
  });
}

RETCODE SQLFreeConnect(HDBC hdbc) {
  Record r("SQLFreeConnect");
  r.num(hdbc);
  return fake_odbc::on_connection(r, hdbc, [&](Connection* c) -> RETCODE {
    // The order is SQLDisconnect, then SQLFreeConnect.
    if (c->connected) return fail(hdbc, "S1010", "Function sequence error");
    fake().dbcs.erase(hdbc);
    return SQL_SUCCESS;
  });
}


RETCODE SQLDriverConnect(HDBC hdbc, HWND hwnd, UCHAR* szConnStrIn, SWORD cbConnStrIn,
                         UCHAR* szConnStrOut, SWORD cbConnStrOutMax, SWORD* pcbConnStrOut,
                         UWORD fDriverCompletion) {
  Record r("SQLDriverConnect");
  std::string in = fake_odbc::text_arg(szConnStrIn, cbConnStrIn);
  // The window handle is logged as 1 or 0, since its address would differ from run to run.
  r.num(hdbc).num(hwnd != nullptr ? 1 : 0).text(in).num(cbConnStrIn).num(cbConnStrOutMax);
  r.num(fDriverCompletion);
  if (pcbConnStrOut != nullptr) *pcbConnStrOut = 0;
  int32_t target = hdbc;
  return r.run(target, [&]() -> RETCODE {
    if (find_dbc(hdbc) == nullptr) return SQL_INVALID_HANDLE;
    if (szConnStrIn == nullptr) return fail(hdbc, "S1009", "Invalid argument value");
    // There is no dialog to show, so a request that might prompt fails here before the connection
    // is opened.
    if (fDriverCompletion != SQL_DRIVER_NOPROMPT) {
      return fail(hdbc, "IM008", "Dialog failed");
    }
    RETCODE rc = fake_odbc::open_connection(hdbc);
    if (rc != SQL_SUCCESS) return rc;
    fake_odbc::put_chars(in, 0, szConnStrOut, cbConnStrOutMax);
    // The full length even if the output buffer took less: a caller compares it with the buffer
    // size to notice the cut.
    if (pcbConnStrOut != nullptr) *pcbConnStrOut = static_cast<SWORD>(in.size());
    return SQL_SUCCESS;
  });
}

RETCODE SQLConnect(HDBC hdbc, UCHAR* szDSN, SWORD cbDSN, UCHAR* szUID, SWORD cbUID,
                   UCHAR* szAuthStr, SWORD cbAuthStr) {
  Record r("SQLConnect");
  r.num(hdbc).text(fake_odbc::text_arg(szDSN, cbDSN)).num(cbDSN);
  r.text(fake_odbc::text_arg(szUID, cbUID)).num(cbUID);
  r.text(fake_odbc::text_arg(szAuthStr, cbAuthStr)).num(cbAuthStr);
  int32_t target = hdbc;
  // The names and the password are logged but not checked; only the state of the handle decides.
  return r.run(target, [&]() -> RETCODE { return fake_odbc::open_connection(hdbc); });
}

RETCODE SQLSetConnectOption(HDBC hdbc, UWORD fOption, UDWORD vParam) {
  Record r("SQLSetConnectOption");
  r.num(hdbc).num(fOption).num(vParam);
  return fake_odbc::on_connection(r, hdbc, [&](Connection* c) -> RETCODE {
    // The one option with a checked and remembered value; others succeed and show only in the log.
    if (fOption == SQL_AUTOCOMMIT) {
      if (vParam != SQL_AUTOCOMMIT_OFF && vParam != SQL_AUTOCOMMIT_ON) {
        return fail(hdbc, "S1009", "Invalid argument value");
      }
      c->autocommit = vParam;
    }
    return SQL_SUCCESS;
  });
}

RETCODE SQLDisconnect(HDBC hdbc) {
  Record r("SQLDisconnect");
  r.num(hdbc);
  return fake_odbc::on_connection(r, hdbc, [&](Connection* c) -> RETCODE {
    if (!c->connected) return fail(hdbc, "08003", "Connection not open");
    auto& stmts = fake().stmts;
    // Disconnecting frees the connection's statements and their diagnostics, so their handles are
    // invalid afterwards. erase() returns the next iterator, which keeps the loop valid.
    for (auto it = stmts.begin(); it != stmts.end();) {
      if (it->second.dbc == hdbc) {
        fake().diagnostics.erase(it->first);
        it = stmts.erase(it);
      } else {
        ++it;
      }
    }
    c->connected = false;
    return SQL_SUCCESS;
  });
}

RETCODE SQLAllocStmt(HDBC hdbc, HSTMT* phstmt) {
  Record r("SQLAllocStmt");
  r.num(hdbc);
  if (phstmt != nullptr) *phstmt = 0;
  return fake_odbc::on_connection(r, hdbc, [&](Connection* c) -> RETCODE {
    // Statements exist only on an open connection.
    if (!c->connected) return fail(hdbc, "08003", "Connection not open");
    if (phstmt == nullptr) return fail(hdbc, "S1009", "Invalid argument value");
    HSTMT hstmt = fake_odbc::new_handle();
    fake().stmts[hstmt].dbc = hdbc;
    *phstmt = hstmt;
    r.call().out_handle = hstmt;
    return SQL_SUCCESS;
  });
}

RETCODE SQLFreeStmt(HSTMT hstmt, UWORD fOption) {
  Record r("SQLFreeStmt");
  r.num(hstmt).num(fOption);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    switch (fOption) {
      case SQL_DROP:
        // `s` points into the erased entry, so nothing may use it after this line.
        fake().stmts.erase(hstmt);
        fake().diagnostics.erase(hstmt);
        return SQL_SUCCESS;
      case SQL_CLOSE:
        // Closes the cursor and gives up waiting data, but keeps the prepared state and the
        // bindings, so SQLExecute can run again at once.
        s->cursor = false;
        s->need_data = false;
        return SQL_SUCCESS;
      case SQL_UNBIND:
        s->columns.clear();
        return SQL_SUCCESS;
      case SQL_RESET_PARAMS:
        s->params.clear();
        return SQL_SUCCESS;
      default:
        return fail(hstmt, "S1092", "Option type out of range");
    }
  });
}


RETCODE SQLExecDirect(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr) {
  Record r("SQLExecDirect");
  r.num(hstmt).text(fake_odbc::text_arg(szSqlStr, cbSqlStr)).num(cbSqlStr);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    RETCODE rc = fake_odbc::check_new_text(hstmt, *s, szSqlStr, cbSqlStr);
    if (rc != SQL_SUCCESS) return rc;
    // Direct execution replaces the prepared text: a later SQLExecute needs a new SQLPrepare.
    s->prepared = false;
    return fake_odbc::execute(hstmt, *s, r.call());
  });
}

RETCODE SQLPrepare(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr) {
  Record r("SQLPrepare");
  r.num(hstmt).text(fake_odbc::text_arg(szSqlStr, cbSqlStr)).num(cbSqlStr);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    RETCODE rc = fake_odbc::check_new_text(hstmt, *s, szSqlStr, cbSqlStr);
    if (rc != SQL_SUCCESS) return rc;
    s->prepared = true;
    // The old result no longer counts: SQLRowCount is refused and SQLNumResultCols gives 0 until
    // the next execution. Bindings stay.
    s->executed = false;
    s->cursor = false;
    return SQL_SUCCESS;
  });
}

RETCODE SQLExecute(HSTMT hstmt) {
  Record r("SQLExecute");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->prepared || s->need_data) return fail(hstmt, "S1010", "Function sequence error");
    if (s->on_row()) return fail(hstmt, "24000", "Invalid cursor state");
    return fake_odbc::execute(hstmt, *s, r.call());
  });
}

RETCODE SQLBindParameter(HSTMT hstmt, UWORD ipar, SWORD fParamType, SWORD fCType, SWORD fSqlType,
                         UDWORD cbColDef, SWORD ibScale, PTR rgbValue, SDWORD cbValueMax,
                         SDWORD* pcbValue) {
  Record r("SQLBindParameter");
  r.num(hstmt).num(ipar).num(fParamType).num(fCType).num(fSqlType).num(cbColDef).num(ibScale);
  // The two addresses are left out of the log, because they change between runs.
  r.num(cbValueMax);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (ipar == 0) return fail(hstmt, "S1093", "Invalid parameter number");
    s->params[ipar] = fake_odbc::ParamBinding{fParamType, fCType,    fSqlType,   cbColDef,
                                              ibScale,    rgbValue, cbValueMax, pcbValue};
    return SQL_SUCCESS;
  });
}

RETCODE SQLParamData(HSTMT hstmt, PTR* prgbValue) {
  Record r("SQLParamData");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->need_data) return fail(hstmt, "S1010", "Function sequence error");
    // Moves on only at the start or after SQLPutData; called again without data it hands out the
    // same token. With two waiting parameters, the first call gives the first token, the second
    // call after its data gives the second, and the third finds `current` equal to 2 and executes.
    if (s->current == 0 || s->got_piece) {
      if (s->current == s->waiting.size()) {
        s->need_data = false;
        // Logs the parameters again, now with the bytes SQLPutData brought.
        r.call().params = s->read;
        return fake_odbc::open_cursor(*s);
      }
      ++s->current;
      s->got_piece = false;
    }
    const fake_odbc::Param& p = s->read[s->waiting[s->current - 1]];
    // The caller gets back the value pointer it bound, which tells it which parameter to send.
    if (prgbValue != nullptr) *prgbValue = s->params[p.number].value;
    return SQL_NEED_DATA;
  });
}

RETCODE SQLPutData(HSTMT hstmt, PTR rgbValue, SDWORD cbValue) {
  Record r("SQLPutData");
  std::string bytes = fake_odbc::text_arg(rgbValue, cbValue);
  r.num(hstmt).text(bytes).num(cbValue);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    // SQLParamData must have handed out a parameter first, else there is none to take the bytes.
    if (!s->need_data || s->current == 0) return fail(hstmt, "S1010", "Function sequence error");
    fake_odbc::Param& p = s->read[s->waiting[s->current - 1]];
    if (cbValue == SQL_NULL_DATA) {
      p.null = true;
    } else if (cbValue < 0 && cbValue != SQL_NTS) {
      return fail(hstmt, "S1090", "Invalid string or buffer length");
    } else {
      // Pieces add up: "AB" and then "CD" for one parameter make "ABCD".
      p.bytes += bytes;
    }
    s->got_piece = true;
    return SQL_SUCCESS;
  });
}

RETCODE SQLCancel(HSTMT hstmt) {
  Record r("SQLCancel");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    // Leaves the prepared state and the bindings, so the statement can be executed again.
    s->need_data = false;
    s->cursor = false;
    return SQL_SUCCESS;
  });
}

RETCODE SQLNumResultCols(HSTMT hstmt, SWORD* pccol) {
  Record r("SQLNumResultCols");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    // Being prepared is enough, but without an open cursor the count is 0.
    if (!s->prepared && !s->executed) return fail(hstmt, "S1010", "Function sequence error");
    if (pccol == nullptr) return fail(hstmt, "S1009", "Invalid argument value");
    *pccol = s->cursor ? static_cast<SWORD>(s->result.columns.size()) : 0;
    return SQL_SUCCESS;
  });
}

RETCODE SQLRowCount(HSTMT hstmt, SDWORD* pcrow) {
  Record r("SQLRowCount");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->executed) return fail(hstmt, "S1010", "Function sequence error");
    if (pcrow == nullptr) return fail(hstmt, "S1009", "Invalid argument value");
    *pcrow = s->result.row_count;
    return SQL_SUCCESS;
  });
}

RETCODE SQLDescribeCol(HSTMT hstmt, UWORD icol, UCHAR* szColName, SWORD cbColNameMax,
                       SWORD* pcbColName, SWORD* pfSqlType, UDWORD* pcbColDef, SWORD* pibScale,
                       SWORD* pfNullable) {
  Record r("SQLDescribeCol");
  r.num(hstmt).num(icol).num(cbColNameMax);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->cursor) return fail(hstmt, "S1010", "Function sequence error");
    if (icol == 0 || icol > s->result.columns.size()) {
      return fail(hstmt, "S1002", "Invalid column number");
    }
    if (cbColNameMax < 0) return fail(hstmt, "S1090", "Invalid string or buffer length");
    const fake_odbc::Column& c = s->result.columns[icol - 1];
    // The name may be cut to the buffer; the length given next is the full one.
    fake_odbc::put_chars(c.name, 0, szColName, cbColNameMax);
    if (pcbColName != nullptr) *pcbColName = static_cast<SWORD>(c.name.size());
    if (pfSqlType != nullptr) *pfSqlType = c.sql_type;
    if (pcbColDef != nullptr) *pcbColDef = c.precision;
    if (pibScale != nullptr) *pibScale = c.scale;
    if (pfNullable != nullptr) *pfNullable = c.nullable;
    return SQL_SUCCESS;
  });
}

RETCODE SQLBindCol(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                   SDWORD* pcbValue) {
  Record r("SQLBindCol");
  r.num(hstmt).num(icol).num(fCType).num(cbValueMax);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (cbValueMax < 0) return fail(hstmt, "S1090", "Invalid string or buffer length");
    // A null buffer removes the binding, as in ODBC. The column number is not checked against a
    // result, since binding may come before execution.
    if (rgbValue == nullptr) {
      s->columns.erase(icol);
    } else {
      s->columns[icol] = fake_odbc::ColumnBinding{fCType, rgbValue, cbValueMax, pcbValue};
    }
    return SQL_SUCCESS;
  });
}

RETCODE SQLFetch(HSTMT hstmt) {
  Record r("SQLFetch");
  r.num(hstmt);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->cursor || s->result.columns.empty()) {
      return fail(hstmt, "24000", "Invalid cursor state");
    }
    // Each fetch starts the pieces afresh, so SQLGetData reads the new row's columns from their
    // first byte.
    s->pieces.assign(s->result.columns.size(), fake_odbc::PieceState());
    // `row` is the 1-based row last fetched, so with 2 rows the third fetch finds 2 >= 2 and ends.
    if (s->at_end || s->row >= s->result.rows.size()) {
      s->at_end = true;
      return SQL_NO_DATA_FOUND;
    }
    ++s->row;
    fake_odbc::fill_bound_columns(*s);
    return SQL_SUCCESS;
  });
}

RETCODE SQLGetData(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                   SDWORD* pcbValue) {
  Record r("SQLGetData");
  r.num(hstmt).num(icol).num(fCType).num(cbValueMax);
  return fake_odbc::on_statement(r, hstmt, [&](Statement* s) -> RETCODE {
    if (!s->on_row()) return fail(hstmt, "24000", "Invalid cursor state");
    if (icol == 0 || icol > s->result.columns.size()) {
      return fail(hstmt, "S1002", "Invalid column number");
    }
    if (cbValueMax < 0) return fail(hstmt, "S1090", "Invalid string or buffer length");
    const fake_odbc::Column& column = s->result.columns[icol - 1];
    SWORD c_type = fCType;
    if (c_type == SQL_C_DEFAULT) c_type = fake_odbc::default_c_type(column.sql_type);
    // Only character and binary reads are served here; numbers come through bound columns.
    if (c_type != SQL_C_CHAR && c_type != SQL_C_BINARY) {
      return fail(hstmt, "S1003", "Program type out of range");
    }
    fake_odbc::PieceState& piece = s->pieces[icol - 1];
    if (piece.done) return SQL_NO_DATA_FOUND;
    const fake_odbc::Value* v = fake_odbc::value_at(*s, icol);
    if (v->null) {
      piece.done = true;
      if (pcbValue != nullptr) *pcbValue = SQL_NULL_DATA;
      return SQL_SUCCESS;
    }
    std::string bytes = fake_odbc::value_bytes(column, *v, c_type);
    // What remains before this piece, and also the length reported below. An empty value leaves 0,
    // so it is delivered once with length 0 and then ends.
    size_t left = bytes.size() - piece.offset;
    size_t n;
    if (c_type == SQL_C_CHAR) {
      // Room for the zero byte costs one character: 10 characters through a 5-byte buffer come as
      // 4, 4 and 2, with lengths 10, 6 and 2. The first two calls return SQL_SUCCESS_WITH_INFO,
      // the third SQL_SUCCESS.
      n = fake_odbc::put_chars(bytes, piece.offset, rgbValue, cbValueMax);
    } else {
      // Binary pieces fill the whole buffer, as no zero byte is added.
      n = std::min(left, static_cast<size_t>(cbValueMax));
      if (rgbValue != nullptr) std::memcpy(rgbValue, bytes.data() + piece.offset, n);
    }
    if (pcbValue != nullptr) *pcbValue = v->no_total ? SQL_NO_TOTAL : static_cast<SDWORD>(left);
    // Also true for a buffer of size 0, which copies nothing: the caller learns the length and can
    // read the same bytes again.
    if (n < left) {
      piece.offset += n;
      fake_odbc::put_diagnostic(hstmt, "01004", "Data truncated");
      return SQL_SUCCESS_WITH_INFO;
    }
    piece.done = true;
    return SQL_SUCCESS;
  });
}

RETCODE SQLTransact(HENV henv, HDBC hdbc, UWORD fType) {
  Record r("SQLTransact");
  r.num(henv).num(hdbc).num(fType);
  // A connection, if given, takes the report and the environment is not looked at.
  int32_t target = hdbc != 0 ? hdbc : henv;
  return r.run(target, [&]() -> RETCODE {
    if (hdbc != 0) {
      Connection* c = find_dbc(hdbc);
      if (c == nullptr) return SQL_INVALID_HANDLE;
      if (!c->connected) return fail(hdbc, "08003", "Connection not open");
    } else if (fake().envs.count(henv) == 0) {
      return SQL_INVALID_HANDLE;
    }
    if (fType != SQL_COMMIT && fType != SQL_ROLLBACK) {
      return fail(target, "S1012", "Invalid transaction operation code");
    }
    // Nothing is kept or undone; a test sees commit or rollback from the log.
    return SQL_SUCCESS;
  });
}

RETCODE SQLError(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* szSqlState, SDWORD* pfNativeError,
                 UCHAR* szErrorMsg, SWORD cbErrorMsgMax, SWORD* pcbErrorMsg) {
  Record r("SQLError");
  r.num(henv).num(hdbc).num(hstmt).num(cbErrorMsgMax);
  // Stays 0, and run() is told not to clear: the call must not wipe the diagnostic it is about to
  // read, and a diagnostic scripted for SQLError itself is not stored.
  int32_t target = 0;
  return r.run(
      target,
      [&]() -> RETCODE {
        int32_t handle;
        // The most specific handle given decides: statement, then connection, then environment.
        if (hstmt != 0) {
          if (find_stmt(hstmt) == nullptr) return SQL_INVALID_HANDLE;
          handle = hstmt;
        } else if (hdbc != 0) {
          if (find_dbc(hdbc) == nullptr) return SQL_INVALID_HANDLE;
          handle = hdbc;
        } else if (henv != 0 && fake().envs.count(henv) != 0) {
          handle = henv;
        } else {
          return SQL_INVALID_HANDLE;
        }
        auto it = fake().diagnostics.find(handle);
        if (it == fake().diagnostics.end()) return SQL_NO_DATA_FOUND;
        fake_odbc::Diagnostic d = it->second;
        // Reading uses the diagnostic up, so a loop over SQLError ends with SQL_NO_DATA_FOUND on
        // its second call.
        fake().diagnostics.erase(it);
        if (szSqlState != nullptr) {
          std::string state = d.sqlstate.substr(0, 5);
          // Writes up to five characters and the zero byte, so the caller's buffer needs 6 bytes.
          std::memcpy(szSqlState, state.c_str(), state.size() + 1);
        }
        if (pfNativeError != nullptr) *pfNativeError = d.native;
        size_t n = fake_odbc::put_chars(d.text, 0, szErrorMsg, cbErrorMsgMax);
        if (pcbErrorMsg != nullptr) *pcbErrorMsg = static_cast<SWORD>(d.text.size());
        // A message cut by the buffer is told by the code; the rest cannot be read by another
        // call, as the diagnostic is already gone.
        return n < d.text.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
      },
      false);
}

}  // extern "C"
