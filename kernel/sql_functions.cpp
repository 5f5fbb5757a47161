// The dialect's SQLite functions and the growth of the implicit row key
// (see sql_functions.h).
#include "kernel/sql_functions.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr int64_t kPieceRows = 65280;  // 256 * 255: the values of bytes 7-8
// The high part may use 47 bits only, as the 48th is the marker bit; a high part of 2^47 would
// give the same key as 0.
constexpr int64_t kMaxHigh = int64_t{1} << 47;


void syskey_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  Syskey key;
  // Only integer storage counts: the text '5' gives NULL, not the key of row 5.
  if (sqlite3_value_type(argv[0]) != SQLITE_INTEGER ||
      !syskey_from_rowid(sqlite3_value_int64(argv[0]), &key)) {
    sqlite3_result_null(ctx);
    return;
  }
  // The key lives on this stack frame, so SQLite has to take its own copy.
  sqlite3_result_blob(ctx, key.data(), kSyskeySize, SQLITE_TRANSIENT);
}

void syskey_rowid_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  int64_t rowid = 0;
  if (type == SQLITE_BLOB || type == SQLITE_TEXT) {
    const void* p = type == SQLITE_BLOB ? sqlite3_value_blob(argv[0])
                                        : static_cast<const void*>(sqlite3_value_text(argv[0]));
    // Asked after the text or blob call, since fetching text can convert the value and change its
    // byte count.
    const int n = sqlite3_value_bytes(argv[0]);
    if (p != nullptr &&
        rowid_from_syskey(static_cast<const uint8_t*>(p), static_cast<size_t>(n), &rowid)) {
      sqlite3_result_int64(ctx, rowid);
      return;
    }
  }
  sqlite3_result_null(ctx);
}

// The bytes of a value: its text, or for a number the text SQLite gives it.
std::string_view value_bytes(sqlite3_value* v) {
  const void* p = sqlite3_value_type(v) == SQLITE_BLOB
                      ? sqlite3_value_blob(v)
                      : static_cast<const void*>(sqlite3_value_text(v));
  const int n = sqlite3_value_bytes(v);
  if (p == nullptr || n <= 0) return {};
  return std::string_view(static_cast<const char*>(p), static_cast<size_t>(n));
}

// A first pass settles NULL and the result type before anything is joined: 'A' and 5 give the text
// 'A5', 'A' and x'42' give a blob of two bytes.
void concatenate_fn(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  bool bytes = false;
  for (int i = 0; i < argc; ++i) {
    const int type = sqlite3_value_type(argv[i]);
    if (type == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
    bytes = bytes || type == SQLITE_BLOB;
  }
  std::string out;
  for (int i = 0; i < argc; ++i) out += value_bytes(argv[i]);
  if (bytes) {
    sqlite3_result_blob64(ctx, out.data(), out.size(), SQLITE_TRANSIENT);
  } else {
    sqlite3_result_text64(ctx, out.data(), out.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

// Doubles the quote character inside the name, so a"b becomes "a""b" and cannot end the SQL token
// early.
std::string quoted(const std::string& name, char quote) {
  std::string out(1, quote);
  for (char c : name) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

}  // namespace

// Rowid 65536 gives m 65535, high 1 and piece 255, so the key is 80 00 00 00 00 01 01 01 in hex.
bool syskey_from_rowid(int64_t rowid, Syskey* out) {
  if (rowid < 1) return false;
  const int64_t m = rowid - 1;
  const int64_t high = m / kPieceRows;
  const int64_t piece = m % kPieceRows;
  if (high >= kMaxHigh) return false;
  for (int i = 0; i < 6; ++i)
    (*out)[static_cast<size_t>(i)] = static_cast<uint8_t>(high >> (8 * (5 - i)));
  (*out)[0] |= 0x80;
  (*out)[6] = static_cast<uint8_t>(piece / 255);
  (*out)[7] = static_cast<uint8_t>(piece % 255 + 1);
  return true;
}

bool rowid_from_syskey(const uint8_t* bytes, size_t n, int64_t* out) {
  // The length is tested first, so bytes 0 and 7 are read only when present.
  if (n != kSyskeySize || (bytes[0] & 0x80) == 0 || bytes[7] == 0) return false;
  // Dropping the marker bit leaves at most 47 bits, and the largest result, 65280 * 2^47, still
  // fits int64_t.
  int64_t high = bytes[0] & 0x7F;
  for (int i = 1; i < 6; ++i) high = high << 8 | bytes[i];
  *out = high * kPieceRows + bytes[6] * 255 + (bytes[7] - 1) + 1;
  return true;
}

bool register_dialect_functions(sqlite3* db) {
  // SQLite may reuse results for equal arguments, and may call the functions from triggers and
  // views.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  struct Function {
    const char* name;
    int args;
    void (*fn)(sqlite3_context*, int, sqlite3_value**);
  };
  static const Function kFunctions[] = {
      {"SYSKEY", 1, syskey_fn},
      {"SYSKEY_ROWID", 1, syskey_rowid_fn},
      {"CONCATENATE", -1, concatenate_fn},
  };
  for (const Function& f : kFunctions) {
    // Stops at the first failure; functions registered before it stay on the connection.
    if (sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr,
                                   nullptr) != SQLITE_OK)
      return false;
  }
  return true;
}

std::string grow_syskeys(const std::string& table) {
  // The same name is needed twice: as an identifier for the table and as a string literal for its
  // row in the marks table.
  const std::string t = quoted(table, '"');
  const std::string name = quoted(table, '\'');
  const std::string marks = kSyskeyMarksTable;
  const std::string last = "(SELECT last FROM " + marks + " WHERE name = " + name + ")";
  // The trigger's steps depend on their order. The mark row is made first, then the new row is
  // compared with the old mark, and only then is the mark raised; raised earlier, it would push
  // every new row up by one. With mark 7 and row 7 deleted, a new row given rowid 7 moves to 8 and
  // the mark becomes 8. The outer max keeps the mark from falling when the highest rows are gone.
  return "CREATE TABLE IF NOT EXISTS " + marks +
         " (name TEXT PRIMARY KEY COLLATE NOCASE, last INTEGER NOT NULL);"
         "CREATE TRIGGER IF NOT EXISTS " +
         quoted(table + " syskeys grow", '"') + " AFTER INSERT ON " + t +
         " BEGIN"
         " INSERT OR IGNORE INTO " +
         marks + " (name, last) VALUES (" + name +
         ", 0);"
         " UPDATE " +
         t + " SET rowid = " + last + " + 1 WHERE rowid = NEW.rowid AND NEW.rowid <= " + last +
         ";"
         " UPDATE " +
         marks + " SET last = max(last, (SELECT max(rowid) FROM " + t + ")) WHERE name = " + name +
         ";"
         " END";
}
