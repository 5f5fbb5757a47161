// The statement frame of the database layer's prepared statements (the
// data-entry administration table, the collection tables): one statement
// handle of its own per operation, parameters bound as input in the order of
// their markers, and the handle dropped when the frame goes out of scope,
// whatever the outcome, without touching the operation's message.
//
// Helpers return 1 for success and 0 with the wrapper's message in the error
// pair.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/include/odbc.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

struct BoundStatement {
  HSTMT hstmt = 0;
  UWORD next_parameter = 1;

  BoundStatement() = default;
  BoundStatement(const BoundStatement&) = delete;
  BoundStatement& operator=(const BoundStatement&) = delete;
  ~BoundStatement();
};

// A character parameter: its text narrowed from a UCString and its length
// word. Room for the longest column the layer binds (a URL of 180
// characters) and the zero byte.
constexpr size_t kLongestTextParameter = 180;
struct TextParameter {
  char text[kLongestTextParameter + 1];
  SDWORD indicator;
};

// An integer parameter, 32-bit signed, and its length word.
struct IntegerParameter {
  int32_t value;
  SDWORD indicator;
};

// Allocates the statement on a usable connection ("Internal Error : Bad
// Connection" otherwise).
int StmtAllocate(BoundStatement& s, Connection* connection, uint16_t errmax, UCString* errbuf);
// Prepares the 8-bit text (SQL_NTS); the next parameter bound is number 1.
int StmtPrepare(BoundStatement& s, const char* text, uint16_t errmax, UCString* errbuf);
// Narrows `text` (NULL: empty) into p, at most `chars` characters.
void NarrowParameter(TextParameter& p, const UCString* text, size_t chars);
// Binds p as the next parameter (SQL_C_CHAR to SQL_CHAR of `size`), SQL_NTS,
// or SQL_NULL_DATA when null_when_empty is set and the text is empty.
int StmtBindText(BoundStatement& s, TextParameter& p, UDWORD size, bool null_when_empty,
                 uint16_t errmax, UCString* errbuf);
// Binds p as the next parameter (SQL_C_DEFAULT to SQL_INTEGER), NULL when
// its value is below 1.
int StmtBindInteger(BoundStatement& s, IntegerParameter& p, uint16_t errmax, UCString* errbuf);
// Binds the next parameter with the given types and column size.
int StmtBind(BoundStatement& s, SWORD c_type, SWORD sql_type, UDWORD size, PTR value,
             SDWORD* indicator, uint16_t errmax, UCString* errbuf);
int StmtExecute(BoundStatement& s, uint16_t errmax, UCString* errbuf);
// Binds result column `column` as SQL_C_CHAR to `size` bytes of `text`.
int StmtBindColumn(BoundStatement& s, UWORD column, char* text, SDWORD size, SDWORD* length,
                   uint16_t errmax, UCString* errbuf);
int StmtFetch(BoundStatement& s, uint16_t errmax, UCString* errbuf);

// Widens an 8-bit text into a caller's buffer of `size` bytes (at most
// size/2 - 1 characters); a buffer too small for any text is left alone.
void WidenInto(uint32_t size, UCString* out, const char* text);
