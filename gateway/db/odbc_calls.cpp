// The ODBC call wrappers and the reading of the driver's diagnostics (see
// odbc_calls.h for the rule every wrapper follows).
#include "gateway/db/odbc_calls.h"

#include "gateway/base/format.h"

namespace {

// Sizes of the diagnostic buffers: the SQLSTATE with its zero byte, and a
// message buffer of which the driver is told 511 bytes (510 characters).
constexpr size_t kSqlStateSize = 6;
// The buffer is two bytes longer than the room the driver is told, so its last byte, index 512,
// lies beyond anything a correct driver writes.
constexpr size_t kMessageSize = 513;
constexpr SWORD kMessageRoom = 511;

// Gives a failure its fixed English text. errmax counts bytes of the UCString buffer, not
// characters.
void fixed_text(uint16_t errmax, UCString* errbuf, const char* text) {
  uc_ascstrcpymax(errmax, errbuf, text, nullptr);
}

// Calls SQLError once into the caller's buffers; 1 when it returned a
// diagnostic.
int read_diagnostic(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* state, UCHAR* message) {
  // SQLError needs somewhere to put the native code and the message length, but neither is passed
  // on to the caller.
  SDWORD native = 0;
  SWORD length = 0;
  // Both texts start empty, so a driver that writes nothing leaves empty strings, not stack bytes.
  state[0] = 0;
  message[0] = 0;
  // SQLError hands out one pending diagnostic and removes it. A second read for the same failure
  // gets the next one or none.
  RETCODE rc = SQLError(henv, hdbc, hstmt, state, &native, message, kMessageRoom, &length);
  // Whatever the driver did, both texts end inside their buffers.
  state[kSqlStateSize - 1] = 0;
  message[kMessageSize - 1] = 0;
  // SQL_SUCCESS_WITH_INFO means that the message was cut to the room given; the cut text still
  // counts as a diagnostic.
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO ? 1 : 0;
}

}  // namespace

int HandleSqlErrors(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t errmax, UCString* errbuf) {
  UCHAR state[kSqlStateSize];
  UCHAR message[kMessageSize];
  if (!read_diagnostic(henv, hdbc, hstmt, state, message)) {
    uc_sprintfmax(errmax, errbuf, "%s", kSqlErrorMalfunction);
    return 0;
  }
  // State "08001" with message "refused" becomes "08001  refused". The driver's text is passed as
  // an argument and not as the format, so a percent sign in it stays plain text.
  uc_sprintfmax(errmax, errbuf, "%s  %s", reinterpret_cast<const char*>(state),
                reinterpret_cast<const char*>(message));
  return 1;
}

// Success leaves errbuf alone but uses up the diagnostic, so HandleSqlErrors can't read it again
// afterwards. get_data in result.cpp calls this only for SQL_SUCCESS_WITH_INFO, a code for which
// HandleSqlReturn reads no diagnostic.
int GetSqlState(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* sqlstate, uint16_t errmax,
                UCString* errbuf) {
  UCHAR state[kSqlStateSize];
  UCHAR message[kMessageSize];
  if (!read_diagnostic(henv, hdbc, hstmt, state, message)) {
    fixed_text(errmax, errbuf, kSqlErrorMalfunction);
    return 0;
  }
  if (sqlstate != nullptr) {
    // The zero byte is copied as well: get_data compares all six bytes with "01004".
    for (size_t i = 0; i < kSqlStateSize; ++i) sqlstate[i] = state[i];
  }
  return 1;
}

int HandleSqlReturn(RETCODE rc, unsigned texts, HENV henv, HDBC hdbc, HSTMT hstmt,
                    uint16_t errmax, UCString* errbuf) {
  // Apart from the two success codes, every path returns 0; `texts` changes only the message.
  // LSQLFetch passes 1 | 4 = 5: SQL_NO_DATA_FOUND tests 5 & 4 and gets its own text, while
  // SQL_NEED_DATA tests 5 & 2 = 0 and breaks to the unexpected-code text.
  switch (rc) {
    case SQL_SUCCESS:
    case SQL_SUCCESS_WITH_INFO:
      return 1;
    case SQL_ERROR:
      // The result can be ignored, since errbuf receives a text either way. No other call may use
      // the handle before this one, because it would discard the pending diagnostic.
      HandleSqlErrors(henv, hdbc, hstmt, errmax, errbuf);
      return 0;
    case SQL_INVALID_HANDLE:
      fixed_text(errmax, errbuf, kSqlInvalidHandle);
      return 0;
    case SQL_STILL_EXECUTING:
      if (texts & kSqlTextStillExecuting) {
        fixed_text(errmax, errbuf, kSqlStillExecuting);
        return 0;
      }
      break;
    case SQL_NEED_DATA:
      if (texts & kSqlTextNeedData) {
        fixed_text(errmax, errbuf, kSqlNeedData);
        return 0;
      }
      break;
    case SQL_NO_DATA_FOUND:
      // The end of the rows is a 0 like any failure. A caller that must tell them apart looks at
      // the code itself first, as fetch in result.cpp does.
      if (texts & kSqlTextNoData) {
        fixed_text(errmax, errbuf, kSqlNoDataFound);
        return 0;
      }
      break;
    default:
      break;
  }
  fixed_text(errmax, errbuf, kSqlUnexpectedCode);
  return 0;
}

int LSQLAllocEnv(HENV* phenv, uint16_t errmax, UCString* errbuf) {
  RETCODE rc = SQLAllocEnv(phenv);
  // HandleSqlReturn isn't used here because it would accept SQL_SUCCESS_WITH_INFO, which this
  // wrapper reports as an unexpected code.
  if (rc == SQL_SUCCESS) return 1;
  if (rc == SQL_ERROR) {
    HandleSqlErrors(phenv != nullptr ? *phenv : 0, 0, 0, errmax, errbuf);
    return 0;
  }
  fixed_text(errmax, errbuf, kSqlUnexpectedCode);
  return 0;
}

int LSQLFreeEnv(HENV henv, uint16_t errmax, UCString* errbuf) {
  // The handle is used again only after SQL_ERROR, when the environment has not been freed and can
  // still be asked for its diagnostic.
  return HandleSqlReturn(SQLFreeEnv(henv), kSqlTextsNone, henv, 0, 0, errmax, errbuf);
}

int LSQLAllocConnect(HENV henv, HDBC* phdbc, uint16_t errmax, UCString* errbuf) {
  // The diagnostic is read from the environment, as a failed allocation leaves no connection
  // handle to ask.
  return HandleSqlReturn(SQLAllocConnect(henv, phdbc), kSqlTextsNone, henv, 0, 0, errmax,
                         errbuf);
}

int LSQLDriverConnect(HDBC hdbc, HWND hwnd, UCHAR* szConnStrIn, SWORD cbConnStrIn,
                      UCHAR* szConnStrOut, SWORD cbConnStrOutMax, SWORD* pcbConnStrOut,
                      UWORD fDriverCompletion, uint16_t errmax, UCString* errbuf) {
  RETCODE rc = SQLDriverConnect(hdbc, hwnd, szConnStrIn, cbConnStrIn, szConnStrOut,
                                cbConnStrOutMax, pcbConnStrOut, fDriverCompletion);
  // SQL_NO_DATA_FOUND is what ODBC returns when the user cancels the connection dialog.
  return HandleSqlReturn(rc, kSqlTextNoData, 0, hdbc, 0, errmax, errbuf);
}

int LSQLConnect(HDBC hdbc, UCHAR* szDSN, SWORD cbDSN, UCHAR* szUID, SWORD cbUID,
                UCHAR* szAuthStr, SWORD cbAuthStr, uint16_t errmax, UCString* errbuf) {
  RETCODE rc = SQLConnect(hdbc, szDSN, cbDSN, szUID, cbUID, szAuthStr, cbAuthStr);
  return HandleSqlReturn(rc, kSqlTextNoData, 0, hdbc, 0, errmax, errbuf);
}

int LSQLSetConnectOption(HDBC hdbc, UWORD fOption, UDWORD vParam, uint16_t errmax,
                         UCString* errbuf) {
  return HandleSqlReturn(SQLSetConnectOption(hdbc, fOption, vParam), kSqlTextsNone, 0, hdbc, 0,
                         errmax, errbuf);
}

int LSQLDisconnect(HDBC hdbc, uint16_t errmax, UCString* errbuf) {
  // ODBC refuses to disconnect while a transaction is open, so commit or roll back first. The
  // handle stays allocated until LSQLFreeConnect, which must come after this call.
  return HandleSqlReturn(SQLDisconnect(hdbc), kSqlTextsNone, 0, hdbc, 0, errmax, errbuf);
}

int LSQLFreeConnect(HDBC hdbc, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLFreeConnect(hdbc), kSqlTextsNone, 0, hdbc, 0, errmax, errbuf);
}

int LSQLAllocStmt(HDBC hdbc, HSTMT* phstmt, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLAllocStmt(hdbc, phstmt), kSqlTextsNone, 0, hdbc, 0, errmax, errbuf);
}

int LSQLExecDirect(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, uint16_t errmax,
                   UCString* errbuf) {
  // SQL_NEED_DATA also gives 0, although the statement is then waiting for parameter data and has
  // not failed.
  return HandleSqlReturn(SQLExecDirect(hstmt, szSqlStr, cbSqlStr),
                         kSqlTextStillExecuting | kSqlTextNeedData, 0, 0, hstmt, errmax, errbuf);
}

int LSQLTransact(HENV henv, HDBC hdbc, UWORD fType, uint16_t errmax, UCString* errbuf) {
  // With hdbc 0 the call covers the environment's connections, and the diagnostic then comes from
  // henv.
  return HandleSqlReturn(SQLTransact(henv, hdbc, fType), kSqlTextsNone, henv, hdbc, 0, errmax,
                         errbuf);
}

int LSQLFreeStmt(HSTMT hstmt, UWORD fOption, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLFreeStmt(hstmt, fOption), kSqlTextsNone, 0, 0, hstmt, errmax,
                         errbuf);
}

int LSQLNumResultCols(HSTMT hstmt, SWORD* pccol, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLNumResultCols(hstmt, pccol), kSqlTextStillExecuting, 0, 0, hstmt,
                         errmax, errbuf);
}

int LSQLDescribeCol(HSTMT hstmt, UWORD icol, UCHAR* szColName, SWORD cbColNameMax,
                    SWORD* pcbColName, SWORD* pfSqlType, UDWORD* pcbColDef, SWORD* pibScale,
                    SWORD* pfNullable, uint16_t errmax, UCString* errbuf) {
  RETCODE rc = SQLDescribeCol(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType,
                              pcbColDef, pibScale, pfNullable);
  // A name too long for szColName is cut and still gives 1, while *pcbColName reports the full
  // length. Callers must bound that length by their buffer, as held_name_length does.
  return HandleSqlReturn(rc, kSqlTextStillExecuting, 0, 0, hstmt, errmax, errbuf);
}

int LSQLFetch(HSTMT hstmt, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLFetch(hstmt), kSqlTextStillExecuting | kSqlTextNoData, 0, 0, hstmt,
                         errmax, errbuf);
}

int LSQLBindParameter(HSTMT hstmt, UWORD ipar, SWORD fParamType, SWORD fCType, SWORD fSqlType,
                      UDWORD cbColDef, SWORD ibScale, PTR rgbValue, SDWORD cbValueMax,
                      SDWORD* pcbValue, uint16_t errmax, UCString* errbuf) {
  // The driver keeps the addresses rgbValue and pcbValue and reads them at execution, so both must
  // stay alive until then.
  RETCODE rc = SQLBindParameter(hstmt, ipar, fParamType, fCType, fSqlType, cbColDef, ibScale,
                                rgbValue, cbValueMax, pcbValue);
  return HandleSqlReturn(rc, kSqlTextsNone, 0, 0, hstmt, errmax, errbuf);
}

int LSQLExecute(HSTMT hstmt, uint16_t errmax, UCString* errbuf) {
  return HandleSqlReturn(SQLExecute(hstmt), kSqlTextStillExecuting | kSqlTextNeedData, 0, 0,
                         hstmt, errmax, errbuf);
}

int LSQLBindCol(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                SDWORD* pcbValue, uint16_t errmax, UCString* errbuf) {
  // Each later fetch writes to these addresses, so they must outlive the fetches or be unbound
  // first.
  RETCODE rc = SQLBindCol(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
  return HandleSqlReturn(rc, kSqlTextStillExecuting, 0, 0, hstmt, errmax, errbuf);
}

int LSQLPrepare(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, uint16_t errmax,
                UCString* errbuf) {
  return HandleSqlReturn(SQLPrepare(hstmt, szSqlStr, cbSqlStr), kSqlTextStillExecuting, 0, 0,
                         hstmt, errmax, errbuf);
}

int LSQLRowCount(HSTMT hstmt, SDWORD* pcrow, uint16_t errmax, UCString* errbuf) {
  // ODBC drivers may set *pcrow to -1 when the number of rows is unknown, even though the call
  // succeeds.
  return HandleSqlReturn(SQLRowCount(hstmt, pcrow), kSqlTextStillExecuting, 0, 0, hstmt, errmax,
                         errbuf);
}
