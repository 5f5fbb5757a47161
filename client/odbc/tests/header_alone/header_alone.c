/* The public header on its own, read as C: it must build with nothing in
 * front of it. */
#include "client/odbc/include/odbc.h"

int odbc_header_alone_c(void);

int odbc_header_alone_c(void) {
  TIMESTAMP_STRUCT stamp = {1997, 1, 31, 12, 0, 0, 0};
  SDWORD length = SQL_LEN_DATA_AT_EXEC(0);
  HSTMT hstmt = SQL_NULL_HSTMT;
  RETCODE (*prepare)(HSTMT, UCHAR*, SDWORD) = SQLPrepare;
  return stamp.year + (int)length + (int)hstmt + SQL_C_ULONG + (prepare != 0);
}
