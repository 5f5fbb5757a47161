// The kernel's return codes with their message texts, and the one table
// that turns SQLite's errors into them.
//
// Codes the client treats specially are sent only where they mean what the
// client reads in them: 100 (no row), -8 (unknown parse id); 700 and 70
// (the driver reconnects), -8000, -8001, -8002 and -4008's exit code are
// never answered to an order by accident (see sqlite_error_code).
#pragma once

#include <cstdint>
#include <string>

enum : int16_t {
  kRcOk = 0,
  kRcRowNotFound = 100,
  kRcUnknownParseId = -8,
  kRcLockTimeout = -51,
  kRcCancelled = -102,
  kRcRowTooLong = -2000,       // a row or parameter list beyond a data part
  kRcDuplicateKey = -250,
  kRcConstraint = -350,
  kRcNotConnected = -3002,
  kRcAlreadyConnected = -3003,
  kRcInvalidOrder = -3005,     // malformed order, unknown message type
  kRcSyntax = -3008,
  kRcDataType = -3010,         // a value that its field or type does not take
  kRcOutOfRange = -3019,       // a number beyond its field's digits or range
  kRcInvalidDate = -3048,
  kRcInvalidTime = -3049,
  kRcInvalidTimestamp = -3050,
  kRcUnknownResult = -4000,    // an unknown or unopened cursor
  kRcNotAvailable = -3009,     // an order this kernel does not serve (yet)
  kRcUnknownTable = -4004,
  kRcUnknownColumn = -4005,
  kRcLoginRefused = -4008,
  kRcNotAllowed = -5001,       // a statement the kernel refuses to run
  kRcUnknownDatabase = -4009,
  kRcTableExists = -6000,
  kRcSubtrans = -7065,
  kRcTableNotOffered = -8015,  // a catalog table that the kernel does not offer         // SUBTRANS END or ROLLBACK without a BEGIN
  kRcSqlError = -9000,         // any other error of the SQL engine
  kRcSystemError = -9400,      // the database file cannot be read or written
  kRcResultTooLarge = -9401,   // a query result beyond what a cursor holds
};

// The kernel's message for a code ("" for 0); detail, when given, follows
// after ": ".
std::string kernel_message(int16_t code, const std::string& detail = std::string());

// One error of SQLite turned into the kernel's form.
struct SqlError {
  int16_t code;
  std::string message;  // kernel_message with SQLite's detail
};

// Maps an SQLite result (its extended code and message) through the table.
// Never gives 0, 100, 700, 70, -8000, -8001 or -8002.
SqlError sqlite_error_code(int extended_code, const char* sqlite_message);
