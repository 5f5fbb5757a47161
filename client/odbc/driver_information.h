// What SQLGetInfo and SQLGetFunctions (driver_information.cpp) answer from
// beyond the connection record: the function masks, the keyword lists of
// SQL_KEYWORDS by SQL mode, and the numbers read from the data source's
// profile.
#pragma once

#include <cstdint>

// Function masks, bits of the ODBC 2.x SQL_FN_ constants: SQL_CONVERT_FUNCTIONS,
// SQL_NUMERIC_FUNCTIONS, SQL_STRING_FUNCTIONS, SQL_TIMEDATE_FUNCTIONS and
// SQL_SYSTEM_FUNCTIONS.
extern const uint32_t ConvertFunctions;
extern const uint32_t NumericFunctions;
extern const uint32_t StringFunctions;
extern const uint32_t TimeDateFunctions;
extern const uint32_t SystemFunctions;

// SQL_KEYWORDS: SQL modes 0 and 1, 2, 3, and 4 and 5.
extern const char PA11KEYWORDSCORVAN[];
extern const char PA11KEYWORDSDB2[];
extern const char PA11KEYWORDSANSI[];
extern const char PA11KEYWORDSORACLE[];

// A number of the data source's profile (data_source_profile.h), read as a
// decimal number: C type SQL_C_LONG stores an i32 (out_size 4 or more),
// SQL_C_SHORT an i16 (2 or more). 1, or 0 with nothing stored when the key
// is missing, the size is too small, the C type is another one or the
// number does not fit.
int16_t pa11GetFromProfile(int16_t c_type, void* out, uint32_t out_size, const char* dsn,
                           const char* key);
