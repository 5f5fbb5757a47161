// The insert of one form submission into its collection table: the table
// and column names come from the data-entry administration table, the
// submitted values travel only as parameters.
#pragma once

#include <cstdint>

#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

inline constexpr const char kDynInvalidTableName[] = "Internal Error : Invalid TableName in DEADM";
inline constexpr const char kDynInvalidColumnName[] =
    "Internal Error : Invalid TableFieldName in DEADM";
inline constexpr const char kDynCommandTooLong[] = "SQL Command too long";

// Longest statement text, in characters.
constexpr size_t kDynStatementChars = 1023;

// Inserts one row of n columns with the statement
//   "INSERT INTO <table> SET <c1> = ?,  <c2> = ?..."
// (no text at all for n = 0, which the driver refuses). Each value is bound
// in column order: a column with a non-empty true value as SQL_C_BIT to
// SQL_SMALLINT, 1 when the value equals the true value ignoring case, else
// 0; an empty value (NULL or "") as a NULL character parameter; any other
// value as its text. The formats are carried for the caller and not used;
// true_values and formats may be NULL, as may their entries.
//
// The table and every column name must pass the identifier rule
// (sql_identifier.h) before anything is prepared: "Internal Error : Invalid
// TableName in DEADM", "Internal Error : Invalid TableFieldName in DEADM". A
// statement longer than 1023 characters: "SQL Command too long"; memory:
// "Malloc failed.". No commit. 1, or 0 with one message in errbuf.
int DbDynInsert(Connection* connection, const UCString* table, uint16_t n,
                const UCString* const* columns, const UCString* const* values,
                const UCString* const* true_values, const UCString* const* formats,
                uint16_t errmax, UCString* errbuf);
