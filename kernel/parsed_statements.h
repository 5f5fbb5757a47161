// What the kernel keeps of a parsed statement under its parse id.
//
// Parse id (12 bytes): the session's parse number (u32, from 1, so never
// all zero), the session's number (u32), the kernel's instance tag in
// bytes 8, 9 and 11, and at byte 10 the kind of the statement. The client
// rewrites the kind byte of the ids it executes, so the kernel finds a
// statement by the other 11 bytes; the session's number and the instance
// tag keep an id of an ended session, or of a kernel that has since been
// restarted, from naming another statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/column_types.h"
#include "kernel/dialect.h"

constexpr size_t kParseIdSize = 12;
constexpr size_t kParseIdKind = 10;

// Kinds of statement in a parse id, as the client reads them.
enum : uint8_t {
  kParseKindStatement = 0,   // anything without a result
  kParseKindRelease = 10,    // COMMIT or ROLLBACK ... RELEASE: the client releases after it
  kParseKindClose = 40,      // CLOSE: ends a result set
  kParseKindFetch = 42,      // FETCH: one row
  kParseKindMassFetch = 43,  // MFETCH: rows in blocks
  kParseKindQuery = 44,      // a query with a result table name
};

struct ParsedStatement {
  uint8_t id[kParseIdSize] = {};
  Translation translation;          // what runs at each execute
  bool query = false;               // a result table: DECLARE, or a bare SELECT
  std::vector<FieldSpec> params;    // in the data part of an execute
  int input_length = 0;
  std::vector<FieldSpec> columns;   // a query's result row
  int row_length = 0;
};

// The key of a parse id: its bytes without the kind byte.
std::string parse_id_key(const uint8_t id[kParseIdSize]);
