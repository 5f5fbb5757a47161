// The kernel's return codes and messages, and SQLite's errors mapped to
// them (see return_codes.h).
#include "kernel/return_codes.h"

#include <sqlite3.h>

#include <cstring>

namespace {

struct CodeText {
  int16_t code;
  const char* text;
};

const CodeText kMessages[] = {
    {kRcRowNotFound, "ROW NOT FOUND"},
    {kRcUnknownParseId, "UNKNOWN PARSE ID"},
    {kRcLockTimeout, "LOCK REQUEST TIMEOUT"},
    {kRcCancelled, "COMMAND CANCELLED"},
    {kRcRowTooLong, "ROW TOO LONG"},
    {kRcDuplicateKey, "DUPLICATE KEY"},
    {kRcConstraint, "CONSTRAINT VIOLATION"},
    {kRcNotConnected, "SESSION NOT CONNECTED"},
    {kRcAlreadyConnected, "SESSION ALREADY CONNECTED"},
    {kRcInvalidOrder, "INVALID ORDER"},
    {kRcSyntax, "SYNTAX ERROR"},
    {kRcNotAvailable, "ORDER NOT AVAILABLE"},
    {kRcDataType, "INVALID VALUE"},
    {kRcOutOfRange, "NUMERIC VALUE OUT OF RANGE"},
    {kRcInvalidDate, "INVALID DATE"},
    {kRcInvalidTime, "INVALID TIME"},
    {kRcInvalidTimestamp, "INVALID TIMESTAMP"},
    {kRcUnknownResult, "UNKNOWN RESULT TABLE"},
    {kRcUnknownTable, "UNKNOWN TABLE NAME"},
    {kRcUnknownColumn, "UNKNOWN COLUMN NAME"},
    {kRcLoginRefused, "UNKNOWN USER NAME/PASSWORD COMBINATION"},
    {kRcUnknownDatabase, "UNKNOWN SERVER DATABASE"},
    {kRcNotAllowed, "STATEMENT NOT ALLOWED"},
    {kRcTableExists, "DUPLICATE TABLE NAME"},
    {kRcSubtrans, "SUBTRANS COMMAND NOT ALLOWED"},
    {kRcTableNotOffered, "TABLE NOT AVAILABLE"},
    {kRcSqlError, "SQL ERROR"},
    {kRcSystemError, "SYSTEM ERROR"},
    {kRcResultTooLarge, "RESULT TABLE TOO LARGE"},
};

// One row of the SQLite error table. A row matches when `code` equals the
// extended code (or, for a primary code below 256, its low byte) and, when
// `prefix` is given, the message begins with it; the first row that matches
// wins. With `detail_after_prefix` the rest of the message after the prefix
// is the detail (a name), else the whole message.
struct SqliteRow {
  int code;
  const char* prefix;
  int16_t kernel_code;
  bool detail_after_prefix;
};

const SqliteRow kSqliteErrors[] = {
    {SQLITE_ERROR, "no such table: ", kRcUnknownTable, true},
    {SQLITE_ERROR, "no such view: ", kRcUnknownTable, true},
    {SQLITE_ERROR, "no such column: ", kRcUnknownColumn, true},
    {SQLITE_ERROR, "table ", kRcTableExists, false},  // "table X already exists"
    {SQLITE_ERROR, "near ", kRcSyntax, false},
    {SQLITE_ERROR, "incomplete input", kRcSyntax, false},
    {SQLITE_ERROR, "unrecognized token", kRcSyntax, false},
    {SQLITE_CONSTRAINT_PRIMARYKEY, nullptr, kRcDuplicateKey, false},
    {SQLITE_CONSTRAINT_UNIQUE, nullptr, kRcDuplicateKey, false},
    {SQLITE_CONSTRAINT, nullptr, kRcConstraint, false},
    {SQLITE_AUTH, nullptr, kRcNotAllowed, false},
    {SQLITE_BUSY, nullptr, kRcLockTimeout, false},
    {SQLITE_LOCKED, nullptr, kRcLockTimeout, false},
    {SQLITE_INTERRUPT, nullptr, kRcCancelled, false},
    {SQLITE_MISMATCH, nullptr, kRcDataType, false},
    {SQLITE_TOOBIG, nullptr, kRcDataType, false},
    {SQLITE_RANGE, nullptr, kRcDataType, false},
    {SQLITE_IOERR, nullptr, kRcSystemError, false},
    {SQLITE_FULL, nullptr, kRcSystemError, false},
    {SQLITE_CORRUPT, nullptr, kRcSystemError, false},
    {SQLITE_NOTADB, nullptr, kRcSystemError, false},
    {SQLITE_CANTOPEN, nullptr, kRcSystemError, false},
    {SQLITE_READONLY, nullptr, kRcSystemError, false},
    {SQLITE_PERM, nullptr, kRcSystemError, false},
    {SQLITE_NOMEM, nullptr, kRcSystemError, false},
};

bool row_matches(const SqliteRow& r, int extended, const char* message) {
  const bool code_ok = r.code == extended || (r.code < 256 && r.code == (extended & 0xff));
  if (!code_ok) return false;
  if (r.prefix == nullptr) return true;
  if (std::strncmp(message, r.prefix, std::strlen(r.prefix)) != 0) return false;
  // "table X already exists" is told from other "table ..." messages by its end.
  if (r.kernel_code == kRcTableExists) {
    const char* end = " already exists";
    size_t n = std::strlen(message), e = std::strlen(end);
    return n > e && std::strcmp(message + n - e, end) == 0;
  }
  return true;
}

}  // namespace

std::string kernel_message(int16_t code, const std::string& detail) {
  if (code == kRcOk) return std::string();
  std::string text = "ERROR " + std::to_string(code);
  for (const CodeText& m : kMessages) {
    if (m.code == code) {
      text = m.text;
      break;
    }
  }
  if (!detail.empty()) text += ": " + detail;
  return text;
}

SqlError sqlite_error_code(int extended_code, const char* sqlite_message) {
  const char* message = sqlite_message != nullptr ? sqlite_message : "";
  for (const SqliteRow& r : kSqliteErrors) {
    if (!row_matches(r, extended_code, message)) continue;
    std::string detail = r.detail_after_prefix ? message + std::strlen(r.prefix) : message;
    return SqlError{r.kernel_code, kernel_message(r.kernel_code, detail)};
  }
  return SqlError{kRcSqlError, kernel_message(kRcSqlError, message)};
}
