// The names under which the API functions write their ENTER and EXIT
// entries to the API trace: PA10_FN_ for the core functions, PA11_FN_ for
// the level-1 functions, each the function's own name.
#pragma once

// Supplies the API functions with the text they hand to the trace on entry and on exit. Using one
// constant for both calls keeps the pair identical, and a misspelt constant fails to compile where
// a misspelt literal would not. Being inline, the arrays can be included in many source files and
// still have one definition. Both groups are kept in alphabetical order.
inline constexpr char PA10_FN_SQLALLOCCONNECT[] = "SQLAllocConnect";
// SQLAllocEnv arms the trace before it enters this name, so the call that arms the trace can
// itself appear in it.
inline constexpr char PA10_FN_SQLALLOCENV[] = "SQLAllocEnv";
inline constexpr char PA10_FN_SQLALLOCSTMT[] = "SQLAllocStmt";
inline constexpr char PA10_FN_SQLBINDCOL[] = "SQLBindCol";
// SQLCancel closes the statement through the public SQLFreeStmt, so a SQLFreeStmt pair can appear
// nested inside this one.
inline constexpr char PA10_FN_SQLCANCEL[] = "SQLCancel";
inline constexpr char PA10_FN_SQLCOLATTRIBUTES[] = "SQLColAttributes";
inline constexpr char PA10_FN_SQLCONNECT[] = "SQLConnect";
inline constexpr char PA10_FN_SQLDESCRIBECOL[] = "SQLDescribeCol";
inline constexpr char PA10_FN_SQLDISCONNECT[] = "SQLDisconnect";
inline constexpr char PA10_FN_SQLERROR[] = "SQLError";
inline constexpr char PA10_FN_SQLEXECDIRECT[] = "SQLExecDirect";
inline constexpr char PA10_FN_SQLEXECUTE[] = "SQLExecute";
inline constexpr char PA10_FN_SQLFETCH[] = "SQLFetch";
inline constexpr char PA10_FN_SQLFREECONNECT[] = "SQLFreeConnect";
// When the last environment goes, the sqlfinish entries fall between the ENTER and EXIT of this
// name.
inline constexpr char PA10_FN_SQLFREEENV[] = "SQLFreeEnv";
inline constexpr char PA10_FN_SQLFREESTMT[] = "SQLFreeStmt";
inline constexpr char PA10_FN_SQLGETCURSORNAME[] = "SQLGetCursorName";
inline constexpr char PA10_FN_SQLNUMRESULTCOLS[] = "SQLNumResultCols";
inline constexpr char PA10_FN_SQLPREPARE[] = "SQLPrepare";
inline constexpr char PA10_FN_SQLROWCOUNT[] = "SQLRowCount";
inline constexpr char PA10_FN_SQLSETCURSORNAME[] = "SQLSetCursorName";
inline constexpr char PA10_FN_SQLSETPARAM[] = "SQLSetParam";
inline constexpr char PA10_FN_SQLTRANSACT[] = "SQLTransact";

inline constexpr char PA11_FN_SQLBINDPARAMETER[] = "SQLBindParameter";
inline constexpr char PA11_FN_SQLCOLUMNS[] = "SQLColumns";
inline constexpr char PA11_FN_SQLDRIVERCONNECT[] = "SQLDriverConnect";
inline constexpr char PA11_FN_SQLGETCONNECTOPTION[] = "SQLGetConnectOption";
inline constexpr char PA11_FN_SQLGETDATA[] = "SQLGetData";
inline constexpr char PA11_FN_SQLGETFUNCTIONS[] = "SQLGetFunctions";
inline constexpr char PA11_FN_SQLGETINFO[] = "SQLGetInfo";
inline constexpr char PA11_FN_SQLGETSTMTOPTION[] = "SQLGetStmtOption";
inline constexpr char PA11_FN_SQLGETTYPEINFO[] = "SQLGetTypeInfo";
inline constexpr char PA11_FN_SQLPARAMDATA[] = "SQLParamData";
inline constexpr char PA11_FN_SQLPUTDATA[] = "SQLPutData";
inline constexpr char PA11_FN_SQLSETCONNECTOPTION[] = "SQLSetConnectOption";
inline constexpr char PA11_FN_SQLSETSTMTOPTION[] = "SQLSetStmtOption";
inline constexpr char PA11_FN_SQLSPECIALCOLUMNS[] = "SQLSpecialColumns";
inline constexpr char PA11_FN_SQLSTATISTICS[] = "SQLStatistics";
inline constexpr char PA11_FN_SQLTABLES[] = "SQLTables";
