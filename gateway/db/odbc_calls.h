// The database layer's wrappers of the ODBC calls, and the texts of ODBC
// failures.
//
// A wrapper makes exactly one ODBC call with the arguments it was given and
// turns the return code into the gateway's convention: 1 for success, 0 for
// failure with one English message in the error pair errmax/errbuf (a UCString
// buffer of errmax bytes, so at most errmax/2 - 1 characters; errmax 0 or a
// NULL errbuf writes nothing). The rule, in this order:
//   SQL_SUCCESS, SQL_SUCCESS_WITH_INFO  1, errbuf untouched (LSQLAllocEnv:
//                                       SQL_SUCCESS only)
//   SQL_ERROR                           the driver's diagnostic (HandleSqlErrors)
//   SQL_INVALID_HANDLE                  "Internal Error : SQL : Invalid Handle"
//   codes that the wrapper names        SQL_STILL_EXECUTING, SQL_NEED_DATA,
//                                       SQL_NO_DATA_FOUND, each with its text
//   any other code                      "Internal Error : Unexpected ODBC Return Code"
// No wrapper retries, waits, keeps state or allocates.
#pragma once

#include <cstdint>

#include "client/odbc/include/odbc.h"
#include "gateway/base/ucstring.h"

// The texts of the return codes.
inline constexpr const char kSqlInvalidHandle[] = "Internal Error : SQL : Invalid Handle";
inline constexpr const char kSqlStillExecuting[] = "Internal Error : SQL : Still Executing";
inline constexpr const char kSqlNeedData[] = "Internal Error : SQL : Need Data";
inline constexpr const char kSqlNoDataFound[] = "SQL : No Data Found";
inline constexpr const char kSqlUnexpectedCode[] = "Internal Error : Unexpected ODBC Return Code";
// What a diagnostic that cannot be read shows.
inline constexpr const char kSqlErrorMalfunction[] =
    "error handling malfunction : no errormessage available";

// Return codes beyond the common ones that a caller reports with their own
// texts (a bit set); the others get the unexpected-code text.
enum SqlCodeTexts : unsigned {
  kSqlTextsNone = 0,
  kSqlTextStillExecuting = 1,  // SQL_STILL_EXECUTING
  kSqlTextNeedData = 2,        // SQL_NEED_DATA
  kSqlTextNoData = 4,          // SQL_NO_DATA_FOUND
};

// The rule above for a return code that the caller got from an ODBC call:
// 1 for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO, else 0 with the code's text;
// SQL_ERROR reads the diagnostic of the given handles (0 = none).
int HandleSqlReturn(RETCODE rc, unsigned texts, HENV henv, HDBC hdbc, HSTMT hstmt,
                    uint16_t errmax, UCString* errbuf);

// Reads the one pending diagnostic of the most specific handle given and
// writes "<SQLSTATE>  <message>" into errbuf; 1. When none can be read (none
// pending, a handle the driver refuses): the malfunction text; 0.
int HandleSqlErrors(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t errmax, UCString* errbuf);

// Reads the pending diagnostic the same way and keeps only its SQLSTATE (5
// characters and a zero byte in `sqlstate`, 6 bytes); 1. None: the
// malfunction text in errbuf; 0.
int GetSqlState(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* sqlstate, uint16_t errmax,
                UCString* errbuf);

// ---- One wrapper per ODBC call: its arguments in ODBC order, then the error pair.

int LSQLAllocEnv(HENV* phenv, uint16_t errmax, UCString* errbuf);
int LSQLFreeEnv(HENV henv, uint16_t errmax, UCString* errbuf);
int LSQLAllocConnect(HENV henv, HDBC* phdbc, uint16_t errmax, UCString* errbuf);
// Also "SQL : No Data Found" for SQL_NO_DATA_FOUND.
int LSQLDriverConnect(HDBC hdbc, HWND hwnd, UCHAR* szConnStrIn, SWORD cbConnStrIn,
                      UCHAR* szConnStrOut, SWORD cbConnStrOutMax, SWORD* pcbConnStrOut,
                      UWORD fDriverCompletion, uint16_t errmax, UCString* errbuf);
// Also "SQL : No Data Found" for SQL_NO_DATA_FOUND.
int LSQLConnect(HDBC hdbc, UCHAR* szDSN, SWORD cbDSN, UCHAR* szUID, SWORD cbUID,
                UCHAR* szAuthStr, SWORD cbAuthStr, uint16_t errmax, UCString* errbuf);
int LSQLSetConnectOption(HDBC hdbc, UWORD fOption, UDWORD vParam, uint16_t errmax,
                         UCString* errbuf);
int LSQLDisconnect(HDBC hdbc, uint16_t errmax, UCString* errbuf);
int LSQLFreeConnect(HDBC hdbc, uint16_t errmax, UCString* errbuf);
int LSQLAllocStmt(HDBC hdbc, HSTMT* phstmt, uint16_t errmax, UCString* errbuf);
// Also texts for SQL_STILL_EXECUTING and SQL_NEED_DATA.
int LSQLExecDirect(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, uint16_t errmax,
                   UCString* errbuf);
int LSQLTransact(HENV henv, HDBC hdbc, UWORD fType, uint16_t errmax, UCString* errbuf);
int LSQLFreeStmt(HSTMT hstmt, UWORD fOption, uint16_t errmax, UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLNumResultCols(HSTMT hstmt, SWORD* pccol, uint16_t errmax, UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLDescribeCol(HSTMT hstmt, UWORD icol, UCHAR* szColName, SWORD cbColNameMax,
                    SWORD* pcbColName, SWORD* pfSqlType, UDWORD* pcbColDef, SWORD* pibScale,
                    SWORD* pfNullable, uint16_t errmax, UCString* errbuf);
// Also texts for SQL_STILL_EXECUTING and SQL_NO_DATA_FOUND.
int LSQLFetch(HSTMT hstmt, uint16_t errmax, UCString* errbuf);
int LSQLBindParameter(HSTMT hstmt, UWORD ipar, SWORD fParamType, SWORD fCType, SWORD fSqlType,
                      UDWORD cbColDef, SWORD ibScale, PTR rgbValue, SDWORD cbValueMax,
                      SDWORD* pcbValue, uint16_t errmax, UCString* errbuf);
// Also texts for SQL_STILL_EXECUTING and SQL_NEED_DATA.
int LSQLExecute(HSTMT hstmt, uint16_t errmax, UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLBindCol(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                SDWORD* pcbValue, uint16_t errmax, UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLPrepare(HSTMT hstmt, UCHAR* szSqlStr, SDWORD cbSqlStr, uint16_t errmax,
                UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLRowCount(HSTMT hstmt, SDWORD* pcrow, uint16_t errmax, UCString* errbuf);
// Also a text for SQL_STILL_EXECUTING.
int LSQLPutData(HSTMT hstmt, PTR rgbValue, SDWORD cbValue, uint16_t errmax, UCString* errbuf);
