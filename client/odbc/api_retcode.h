// Result codes of the driver's conversion and utility routines.
//
// The routines below the API functions (profile reading, type maps, value
// movement, conversions between C values and database values) report an
// api_retcode; the diagnostics turn it into an ODBC return code and an
// SQLSTATE on the statement, and the API trace names it.
#pragma once

#include <cstdint>

using api_retcode = int16_t;

inline constexpr api_retcode API_NOT_OK = 0;                 // failed: S1000
inline constexpr api_retcode API_OK = 1;                     // done
inline constexpr api_retcode API_TRUNCATE = 2;               // done, cut: 01004
inline constexpr api_retcode API_NO_DATA_FOUND = 3;          // nothing (more) to deliver
inline constexpr api_retcode API_NEED_DATA = 4;              // value comes at execution
inline constexpr api_retcode API_DATA_LOSS = 5;              // out of range: 22003
inline constexpr api_retcode API_NOT_NUMBER = 6;             // not a number: 22005
inline constexpr api_retcode API_NOT_DATE = 7;               // not a date or time: 22008
inline constexpr api_retcode API_RESTRICTED_CONVERSION = 8;  // types do not convert: 07006
inline constexpr api_retcode API_FEW_BOUNDS = 9;             // parameters not bound: 07001
inline constexpr api_retcode API_INVALID_LENGTH = 10;        // length not usable: S1090
inline constexpr api_retcode API_NULL_NOT_ALLOWED = 11;      // NULL into NOT NULL: 23000
