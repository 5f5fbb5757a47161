// The public header on its own, read as C++: it must build with nothing in
// front of it.
#include "client/odbc/include/odbc.h"

int odbc_header_alone_cpp();

int odbc_header_alone_cpp() {
  DATE_STRUCT date = {1997, 1, 31};
  SDWORD length = SQL_LEN_DATA_AT_EXEC(10);
  HENV henv = SQL_NULL_HENV;
  RETCODE (*alloc)(HENV*) = SQLAllocEnv;
  return date.day + static_cast<int>(length) + static_cast<int>(henv) + (alloc != nullptr);
}
