// The set-up of the file system's tables (see file_system_tables.h).
#include "testing/file_system_tables.h"

namespace lorva_test {

namespace {

// The failing call with the pending diagnostic of its handles.
std::string failure(const char* call, RETCODE rc, HENV henv, HDBC hdbc, HSTMT hstmt) {
  UCHAR state[6] = {0};
  UCHAR message[512] = {0};
  SDWORD native = 0;
  SWORD length = 0;
  std::string out = std::string(call) + " returned " + std::to_string(rc);
  // The diagnostic is appended only when SQLError returns exactly SQL_SUCCESS; otherwise the text
  // ends with the return code. With the fake driver this call also clears the record, so it can be
  // read only once per failure.
  if (SQLError(henv, hdbc, hstmt, state, &native, message, sizeof message, &length) ==
      SQL_SUCCESS) {
    out +=
        ": " + std::string(reinterpret_cast<char*>(state)) + " " + reinterpret_cast<char*>(message);
  }
  return out;
}

}  // namespace

bool CreateFileSystemTables(HENV henv, HDBC hdbc, std::string* error) {
  for (const char* text : {kCreateInodeTable, kCreateInodeIndex, kCreateContainerTable}) {
    HSTMT hstmt = 0;
    RETCODE rc = SQLAllocStmt(hdbc, &hstmt);
    if (rc != SQL_SUCCESS) {
      *error = failure("SQLAllocStmt", rc, henv, hdbc, 0);
      return false;
    }
    rc = SQLExecDirect(hstmt, reinterpret_cast<UCHAR*>(const_cast<char*>(text)), SQL_NTS);
    // The diagnostic has to be read before SQLFreeStmt drops the handle that holds it. The free's
    // own result is not stored, so rc still tells below how the execution went;
    // SQL_SUCCESS_WITH_INFO counts as a failure too.
    if (rc != SQL_SUCCESS) *error = failure(text, rc, henv, hdbc, hstmt);
    SQLFreeStmt(hstmt, SQL_DROP);
    if (rc != SQL_SUCCESS) return false;
  }
  const RETCODE rc = SQLTransact(henv, hdbc, SQL_COMMIT);
  if (rc != SQL_SUCCESS) {
    *error = failure("SQLTransact", rc, henv, hdbc, 0);
    return false;
  }
  return true;
}

}  // namespace lorva_test
