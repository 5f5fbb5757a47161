// Diagnostics: the one pending diagnostic of a handle, the SQLSTATE message
// table it is keyed into, the mapping of the runtime's and the kernel's
// native codes to keys by ODBC function, the errors the driver puts into
// the sqlca itself, the mapping of the conversion routines' results, and
// the recording of the ODBC function in progress with the reconnect check.
//
// The path of a runtime or kernel error: the runtime call fills the
// environment's sqlca; the engine copies code, message and rows into the
// engine block (aperetg); the API function takes a key from the native code
// and the running function (apmercv), or names a key itself, and stores it
// on the most specific handle (apmster); SQLError reads it back (apmgter),
// clears it and composes the text.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"
#include "client/odbc/driver_records.h"
#include "client/odbc/include/odbc.h"

// ---- The SQLSTATE message table ------------------------------------------------------------

inline constexpr int sqlstate_row_count = 85;
inline constexpr int sqlstate_message_size = 75;  // 74 characters and NUL

struct sqlstate_row {
  int16_t key;                          // equal to the row number
  char sqlstate[5];                     // no terminator
  char message[sqlstate_message_size];
};
extern const sqlstate_row text_tab[sqlstate_row_count];

// Keys of the table, named by their SQLSTATE.
inline constexpr uint16_t key_00000 = 0;   // nothing pending
inline constexpr uint16_t key_01002 = 1;
inline constexpr uint16_t key_01004 = 2;
inline constexpr uint16_t key_01006 = 3;
inline constexpr uint16_t key_01S00 = 4;
inline constexpr uint16_t key_07001 = 5;
inline constexpr uint16_t key_07006 = 6;
inline constexpr uint16_t key_08001 = 7;
inline constexpr uint16_t key_08002 = 8;
inline constexpr uint16_t key_08003 = 9;
inline constexpr uint16_t key_08004 = 10;
inline constexpr uint16_t key_08007 = 11;
inline constexpr uint16_t key_08S01 = 12;
inline constexpr uint16_t key_21S01 = 13;
inline constexpr uint16_t key_21S02 = 14;
inline constexpr uint16_t key_22001 = 15;
inline constexpr uint16_t key_22003 = 16;
inline constexpr uint16_t key_22005 = 17;
inline constexpr uint16_t key_22008 = 18;
inline constexpr uint16_t key_22012 = 19;
inline constexpr uint16_t key_22026 = 20;
inline constexpr uint16_t key_23000 = 21;
inline constexpr uint16_t key_24000 = 22;
inline constexpr uint16_t key_25000 = 23;
inline constexpr uint16_t key_28000 = 24;
inline constexpr uint16_t key_34000 = 25;
inline constexpr uint16_t key_37000 = 26;
inline constexpr uint16_t key_3C000 = 27;
inline constexpr uint16_t key_40001 = 28;
inline constexpr uint16_t key_42000 = 29;
inline constexpr uint16_t key_70100 = 30;
inline constexpr uint16_t key_IM001 = 31;
inline constexpr uint16_t key_IM002 = 32;
inline constexpr uint16_t key_IM003 = 33;
inline constexpr uint16_t key_IM004 = 34;
inline constexpr uint16_t key_IM005 = 35;
inline constexpr uint16_t key_IM006 = 36;
inline constexpr uint16_t key_IM007 = 37;
inline constexpr uint16_t key_IM008 = 38;
inline constexpr uint16_t key_IM009 = 39;
inline constexpr uint16_t key_S0001 = 40;
inline constexpr uint16_t key_S0002 = 41;
inline constexpr uint16_t key_S0011 = 42;
inline constexpr uint16_t key_S0012 = 43;
inline constexpr uint16_t key_S0021 = 44;
inline constexpr uint16_t key_S0022 = 45;
inline constexpr uint16_t key_S1000 = 46;
inline constexpr uint16_t key_S1001 = 47;
inline constexpr uint16_t key_S1002 = 48;
inline constexpr uint16_t key_S1003 = 49;
inline constexpr uint16_t key_S1004 = 50;
inline constexpr uint16_t key_S1008 = 51;
inline constexpr uint16_t key_S1009 = 52;
inline constexpr uint16_t key_S1010 = 53;
inline constexpr uint16_t key_S1012 = 54;
inline constexpr uint16_t key_S1015 = 55;
inline constexpr uint16_t key_S1090 = 56;
inline constexpr uint16_t key_S1091 = 57;
inline constexpr uint16_t key_S1092 = 58;
inline constexpr uint16_t key_S1093 = 59;
inline constexpr uint16_t key_S1094 = 60;
inline constexpr uint16_t key_S1095 = 61;
inline constexpr uint16_t key_S1096 = 62;
inline constexpr uint16_t key_S1097 = 63;
inline constexpr uint16_t key_S1098 = 64;
inline constexpr uint16_t key_S1099 = 65;
inline constexpr uint16_t key_S1100 = 66;
inline constexpr uint16_t key_S1101 = 67;
inline constexpr uint16_t key_S1102 = 68;
inline constexpr uint16_t key_S1103 = 69;
inline constexpr uint16_t key_S1106 = 70;
inline constexpr uint16_t key_S1107 = 71;
inline constexpr uint16_t key_S1108 = 72;
inline constexpr uint16_t key_S1109 = 73;
inline constexpr uint16_t key_S1110 = 74;
inline constexpr uint16_t key_S1C00 = 75;
inline constexpr uint16_t key_S1DE0 = 76;
inline constexpr uint16_t key_S1T00 = 77;
inline constexpr uint16_t key_01S02 = 78;
inline constexpr uint16_t key_S1011 = 79;
inline constexpr uint16_t key_01000 = 80;
inline constexpr uint16_t key_01S01 = 81;
inline constexpr uint16_t key_01S03 = 82;
inline constexpr uint16_t key_01S04 = 83;
inline constexpr uint16_t key_01S05 = 84;

// ---- Native codes to keys ------------------------------------------------------------------

inline constexpr int16_t any_function = 9999;
inline constexpr int32_t any_code = 9999;

struct convert_row {
  int16_t function;                     // ODBC function number, 9999 any
  int32_t code;                         // native code, 9999 any
  int16_t key;                          // -1 ends the table
};
inline constexpr int convert_row_count = 89;  // the end row included
extern const convert_row convert_table[convert_row_count];

// The key for the engine block's esq_sql_code under its function_code: the
// first row of four passes over the table, (function, code), (function,
// any code), (any function, code), (any function, any code). The last pass
// always hits (S1000).
int16_t apmercv(const api_esq_block* esq);

// ---- Driver-made errors ----------------------------------------------------------------------

inline constexpr int16_t err_too_many_sessions = -22000;
inline constexpr int16_t err_missing_systemtable = -22001;
inline constexpr int16_t err_null_long_columns = -22002;
inline constexpr int16_t err_kernel_version = -22003;
inline constexpr int16_t err_invalid_keyword = -3008;
inline constexpr int16_t err_unknown_data_type = -9083;

// Writes a driver-made error into the engine block's sqlca as the runtime
// would have returned it (sqlcode, the message with exactly its length),
// then copies the sqlca into the block (aperetg). -9083 raises the
// runtime's error 60 instead. 1, or 100 for an unknown code (which sets
// -899 "ERROR UNKNOWN (").
int16_t apmmker(int16_t code, api_esq_block* esq);

// ---- The pending diagnostic --------------------------------------------------------------------

// Sets the diagnostic of the most specific handle given (statement, else
// connection, else environment): the key, and the engine block's code and
// text, or 0 and an empty text without one. 0 with nothing set when no
// handle is given or the most specific one names no record of its kind.
api_retcode apmster(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t sqlkey, const api_esq_block* esq);

// Clears the diagnostic of the most specific handle: key 0, no engine block.
api_retcode apmrter(HENV henv, HDBC hdbc, HSTMT hstmt);

// Reads key, native code and text (error_text_size bytes) of the most
// specific handle, chosen as apmster chooses.
api_retcode apmgter(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t* sqlkey, int32_t* native,
                    char* text);

// A conversion routine's result as an ODBC return code, with its SQLSTATE
// on the statement: API_OK gives SQL_SUCCESS (the pending diagnostic
// stays), API_TRUNCATE 01004 with SQL_SUCCESS_WITH_INFO, API_NO_DATA_FOUND
// and API_NEED_DATA their codes with the diagnostic cleared, the failures
// SQL_ERROR with 22003, 22005, 22008, 07006, 07001, S1090, 23000 or S1000.
// A bad statement handle gives SQL_ERROR and records nothing.
RETCODE apmcnverr(HSTMT hstmt, api_retcode result);

// The SQLSTATE (five characters and NUL) and the message (at most
// message_size bytes, NUL only when it fits) of a key; 0 for a key outside
// the table, outputs untouched.
int16_t apdmsg(uint16_t sqlkey, char* sqlstate, char* message, uint16_t message_size);

// ---- The function in progress ------------------------------------------------------------------

inline constexpr int16_t stfc_bad_handle = 0;
inline constexpr int16_t stfc_ok = 1;
inline constexpr int16_t stfc_reconnected = 11;  // the statement fell back to allocated: S1T00

// Validates the handles upward (a statement's connection, a connection's
// environment) and records the function number in the environment's engine
// block. A statement's reconnect flag is consumed: SQLCancel, SQLExecDirect,
// SQLExecute and SQLPrepare clear it; SQLFetch, SQLGetData, SQLParamData,
// SQLPutData and SQLExtendedFetch clear it, set the statement to allocated
// and give 11. 0 for a handle that names no record of its kind.
int16_t apmstfc(HENV henv, HDBC hdbc, HSTMT hstmt, uint16_t function_code);

// The engine block of the environment above the most specific handle
// given, or nullptr.
api_esq_block* esq_of(HENV henv, HDBC hdbc, HSTMT hstmt);
