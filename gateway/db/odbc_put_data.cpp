// The wrapper of SQLPutData, in a file of its own: only the writers of
// values at execution call it, so that a program that writes none (the
// data-entry delete) links without the driver's data at execution.
#include "gateway/db/odbc_calls.h"

int LSQLPutData(HSTMT hstmt, PTR rgbValue, SDWORD cbValue, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLPutData(hstmt, rgbValue, cbValue), kSqlTextStillExecuting, 0, 0, hstmt,
                         errmax, errbuf);
}
