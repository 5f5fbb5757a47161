// Results: the database layer's record of one open statement on a
// connection, and the query operations that run an SQL text, describe its
// columns and hand its rows out one by one and each value in pieces of the
// caller's buffer, as text or as bytes.
//
// A value of any length is read without a buffer of that length: long values
// come from the driver piece by piece, numeric values are read once into the
// result and then cut into pieces, binary values come as upper-case
// hexadecimal text when read as text, and a header row of column names can be
// read like a data row. Calling order: DbSqlOpen; then per row DbSqlFetchRow
// and per column (DbSqlFetchField moves on) DbSqlGetFieldText or
// DbSqlGetFieldBinary until "more follows" is clear; DbSqlClose.
//
// A result is tagged with the kind of operation that created it; every
// operation here but DbSqlOpen, DbSqlClose and DbResultInfo takes only
// queries (creator 1). Results are 1 for success and 0 for failure with one
// message in errmax/errbuf unless said otherwise.
#pragma once

#include <cstdint>

#include "client/odbc/include/odbc.h"
#include "gateway/base/ucstring.h"

struct Connection;

// Kinds of results by their creator.
enum ResultCreator : int32_t {
  kResultQuery = 1,           // DbSqlOpen
  kResultDirectory = 2,       // the inodes of one directory
  kResultContainerWrite = 3,  // a Container being written
  kResultContainerRead = 4,   // a Container being read
  kResultTree = 5,            // all inodes in depth-first order
  kResultDirectories = 6,     // directories only
  kResultFiles = 7,           // files of one directory
};

// What an operation says of a result that another kind of operation
// created.
inline constexpr const char kDbIncompatibleCreator[] =
    "Internal Error : Try To Process Result With Incompatible Creator";

// Room of a column name: 18 characters and a zero byte.
constexpr size_t kColumnNameSize = 19;
// Room of a numeric value read whole: 4096 characters and a zero byte.
constexpr size_t kNumericTextSize = 4097;

struct ColumnDesc {
  SWORD sql_type;
  char name[kColumnNameSize];
  SDWORD name_length;  // as the driver reports it
  UDWORD precision;
  SWORD scale;
  SWORD nullable;
};

struct Result {
  Connection* connection;  // owner
  HSTMT hstmt;
  Result* next;  // older result of the connection
  Result* prev;  // newer result
  int32_t creator;
  int32_t header_row;      // deliver the column names as the first row
  uint32_t start_row;      // first row delivered, 1-based (the header row is row 1)
  uint32_t max_rows;       // rows delivered at most, header row included; 0 = no limit
  int32_t end_of_data;     // a fetch found no more rows
  int32_t column_count;
  ColumnDesc* columns;     // NULL without columns
  int32_t first_fetch_pending;
  uint32_t row_number;     // the row last delivered, counted as the start row is
  uint32_t current_column;  // 1-based; 0 before the first row
  int32_t numeric_read;    // the current numeric value is in numeric_text
  char numeric_text[kNumericTextSize];
  int32_t numeric_pending;  // part of numeric_text is still to be delivered
  uint32_t numeric_offset;
  uint32_t numeric_length;
  int32_t header_pending;  // the current row is the header row
  int32_t name_pending;    // part of the current column's name is still to come
  uint32_t name_offset;
  // A Container being written: the length words of its parameters, which
  // the driver may read until the value is complete.
  SDWORD param_lengths[2];
};

// Allocates a Result: all fields 0 or NULL but first_fetch_pending and
// name_pending 1; 0 without a message when memory fails.
int AllocResult(Result** result);
// Puts a result whose connection is set at the head of that connection's
// list.
void EnlistResult(Result* result);
// Removes the result from its connection's list, frees its column array and
// the record, and sets *result to NULL; 1. The driver statement is not
// touched.
int FreeResult(Result** result);

// Runs the statement on a fresh statement handle and opens a query result
// listed on the connection. A start row of 0 means 1; maximum rows 0 means
// no limit. On failure *result is NULL and the statement is dropped. A
// statement without result set gives a result without columns. No commit.
int DbSqlOpen(Result** result, Connection* connection, const UCString* statement,
              int32_t header_row, uint32_t start_row, uint32_t max_rows, uint16_t errmax,
              UCString* errbuf);
// The column count.
int DbSqlGetColNumb(Result* result, int32_t* count, uint16_t errmax, UCString* errbuf);
// Empties the buffer, then copies column `column`'s name into it (within
// `size` bytes) and gives its length in characters.
int DbSqlGetColName(Result* result, int32_t column, uint32_t size, UCString* buffer,
                    int32_t* length, uint16_t errmax, UCString* errbuf);
// info[0] = end of data, info[1] = the result has columns, for queries;
// info[1] = 1 for the file system's listings and reads; a Container being
// written leaves 1, 0. Any creator but 1 to 7 is refused.
int DbResultInfo(Result* result, int32_t info[2], uint16_t errmax, UCString* errbuf);
// Moves to the next row (the first call skips to the start row) and to its
// first column. The end of the rows fails with "SQL : No Data Found" and
// sets end of data; beyond the maximum rows it fails with "Internal Error :
// Specified Number Of Rows Exceeded".
int DbSqlFetchRow(Result* result, uint16_t errmax, UCString* errbuf);
// Moves to the next column of the current row; after the last one fails with
// "SQL : No Data Found".
int DbSqlFetchField(Result* result, uint16_t errmax, UCString* errbuf);
// The next piece of the current column's value as text: at most size/2 - 1
// characters in `buffer` (terminated), *length characters; flags[0] = the
// value is NULL, flags[1] = more follows. A binary value comes as
// hexadecimal text and needs an odd size/2. Once a numeric value or a name is
// done a further call gives an empty piece and 1, with "SQL : No Data Found"
// left in errbuf; once a value that the driver cut is done it fails with that
// text.
int DbSqlGetFieldText(Result* result, uint32_t size, UCString* buffer, int32_t* length,
                      int32_t flags[2], uint16_t errmax, UCString* errbuf);
// The same as bytes: at most `size` bytes in `buffer`, *length bytes.
int DbSqlGetFieldBinary(Result* result, uint32_t size, void* buffer, int32_t* length,
                        int32_t flags[2], uint16_t errmax, UCString* errbuf);
// Class tests of the current column (0 without a current column): binary
// (SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY), long (SQL_LONGVARBINARY),
// numeric (SQL_BIT to SQL_BIGINT, SQL_NUMERIC to SQL_TIMESTAMP).
int DbSqlFieldIsBinary(Result* result);
int DbSqlFieldIsLong(Result* result);
int IsNumericFieldP(Result* result);
// Drops the statement and frees the result, of any creator; NULL gives 1.
int DbSqlClose(Result* result, uint16_t errmax, UCString* errbuf);
