// The statement frame of the layer's prepared statements (see
// bound_statement.h).
#include "gateway/db/bound_statement.h"

#include <cstring>

#include "gateway/db/odbc_calls.h"

BoundStatement::~BoundStatement() {
  // The handle is still 0 when the allocation failed or was never reached, and then there is
  // nothing to drop. SQL_DROP also closes an open cursor and releases the bindings.
  if (hstmt != 0) LSQLFreeStmt(hstmt, SQL_DROP, 0, nullptr);
}

int StmtAllocate(BoundStatement& s, Connection* connection, uint16_t errmax, UCString* errbuf) {
  // Must come first, since hdbc is read from the connection below.
  if (!DbUsableConnection(connection)) {
    uc_ascstrcpymax(errmax, errbuf, kDbBadConnection, nullptr);
    return 0;
  }
  return LSQLAllocStmt(connection->hdbc, &s.hstmt, errmax, errbuf);
}

int StmtPrepare(BoundStatement& s, const char* text, uint16_t errmax, UCString* errbuf) {
  // Restarting the count lets one frame run a second text, as DbAdmGetFieldInfo does.
  s.next_parameter = 1;
  return LSQLPrepare(s.hstmt, reinterpret_cast<UCHAR*>(const_cast<char*>(text)), SQL_NTS,
                     errmax, errbuf);
}

void NarrowParameter(TextParameter& p, const UCString* text, size_t chars) {
  p.text[0] = '\0';
  // With the limit of 180, chars + 1 is at most 181, exactly the size of p.text.
  if (chars > kLongestTextParameter) chars = kLongestTextParameter;
  if (text != nullptr) uc_2ascii(chars + 1, p.text, text);
}

int StmtBind(BoundStatement& s, SWORD c_type, SWORD sql_type, UDWORD size, PTR value,
             SDWORD* indicator, uint16_t errmax, UCString* errbuf) {
  // The driver keeps the addresses of value and indicator until the execution, so both must
  // outlive StmtExecute. The marker number advances even if the binding fails.
  return LSQLBindParameter(s.hstmt, s.next_parameter++, SQL_PARAM_INPUT, c_type, sql_type, size,
                           0, value, 0, indicator, errmax, errbuf);
}

int StmtBindText(BoundStatement& s, TextParameter& p, UDWORD size, bool null_when_empty,
                 uint16_t errmax, UCString* errbuf) {
  p.indicator = null_when_empty && p.text[0] == '\0' ? SQL_NULL_DATA : SQL_NTS;
  return StmtBind(s, SQL_C_CHAR, SQL_CHAR, size, p.text, &p.indicator, errmax, errbuf);
}

int StmtBindInteger(BoundStatement& s, IntegerParameter& p, uint16_t errmax, UCString* errbuf) {
  // Zero and negative numbers are stored as NULL: a length of 0 becomes NULL, 1 stays 1.
  p.indicator = p.value < 1 ? SQL_NULL_DATA : 0;
  return StmtBind(s, SQL_C_DEFAULT, SQL_INTEGER, 0, &p.value, &p.indicator, errmax, errbuf);
}

int StmtExecute(BoundStatement& s, uint16_t errmax, UCString* errbuf) {
  return LSQLExecute(s.hstmt, errmax, errbuf);
}

int StmtBindColumn(BoundStatement& s, UWORD column, char* text, SDWORD size, SDWORD* length,
                   uint16_t errmax, UCString* errbuf) {
  // Preset so that a column reads as NULL and empty until a fetch fills it.
  text[0] = '\0';
  *length = SQL_NULL_DATA;
  return LSQLBindCol(s.hstmt, column, SQL_C_CHAR, text, size, length, errmax, errbuf);
}

int StmtFetch(BoundStatement& s, uint16_t errmax, UCString* errbuf) {
  return LSQLFetch(s.hstmt, errmax, errbuf);
}

void WidenInto(uint32_t size, UCString* out, const char* text) {
  // Fewer than two bytes cannot hold even the terminating zero.
  if (out == nullptr || size < 2) return;
  uc_asc2unicode(size, out, std::strlen(text), text);
}
