// The names that the API trace writes behind return codes (kind 31), the
// driver's api_retcode values (kind 34) and SQLGetInfo information types
// (kind 37).
#include "client/odbc/api_trace.h"

#include <cstddef>

#include "client/odbc/api_retcode.h"

namespace {

// Stands in the trace for a code that its table does not hold, so the lookups below give a
// printable string and not a null pointer.
constexpr const char* unknown = "** unknown! **";

// One table row. The braces of the tables forbid narrowing, so a constant that does not fit
// int16_t stops the build and is not cut to a wrong code.
struct Name {
  int16_t code;
  const char* name;
};

const Name retcode_names[] = {
    {SQL_SUCCESS, "SQL_SUCCESS"},
    {SQL_SUCCESS_WITH_INFO, "SQL_SUCCESS_WITH_INFO"},
    {SQL_ERROR, "SQL_ERROR"},
    {SQL_INVALID_HANDLE, "SQL_INVALID_HANDLE"},
    {SQL_NEED_DATA, "SQL_NEED_DATA"},
    {SQL_NO_DATA_FOUND, "SQL_NO_DATA_FOUND"},
};

// Codes 8, 10 and 11 have no name in the trace.
const Name api_retcode_names[] = {
    {API_NOT_OK, "API_NOT_OK"},
    {API_OK, "API_OK"},
    {API_TRUNCATE, "API_TRUNCATE"},
    {API_NO_DATA_FOUND, "API_NO_DATA_FOUND"},
    {API_NEED_DATA, "API_NEED_DATA"},
    {API_DATA_LOSS, "API_DATA_LOSS"},
    {API_NOT_NUMBER, "API_NOT_NUMBER"},
    {API_NOT_DATE, "API_NOT_DATE"},
    {API_FEW_BOUNDS, "API_FEW_BOUNDS"},
};

// #type takes the argument as it is spelled, before macro expansion, while the first field gets
// its value. The traced name therefore cannot drift from the constant, and a new information type
// needs one entry here. The macro is undefined after the table to keep its short name out of the
// rest of the file.
#define INFO(type) {type, #type}
const Name info_type_names[] = {
    INFO(SQL_ACTIVE_CONNECTIONS),       INFO(SQL_ACTIVE_STATEMENTS),
    INFO(SQL_DATA_SOURCE_NAME),         INFO(SQL_DRIVER_NAME),
    INFO(SQL_DRIVER_VER),               INFO(SQL_FETCH_DIRECTION),
    INFO(SQL_ODBC_API_CONFORMANCE),     INFO(SQL_ODBC_VER),
    INFO(SQL_ODBC_SAG_CLI_CONFORMANCE), INFO(SQL_SERVER_NAME),
    INFO(SQL_SEARCH_PATTERN_ESCAPE),    INFO(SQL_ODBC_SQL_CONFORMANCE),
    INFO(SQL_DATABASE_NAME),            INFO(SQL_DBMS_NAME),
    INFO(SQL_DBMS_VER),                 INFO(SQL_PROCEDURES),
    INFO(SQL_CONCAT_NULL_BEHAVIOR),     INFO(SQL_CURSOR_COMMIT_BEHAVIOR),
    INFO(SQL_CURSOR_ROLLBACK_BEHAVIOR), INFO(SQL_DATA_SOURCE_READ_ONLY),
    INFO(SQL_EXPRESSIONS_IN_ORDERBY),   INFO(SQL_IDENTIFIER_CASE),
    INFO(SQL_IDENTIFIER_QUOTE_CHAR),    INFO(SQL_MAX_COLUMN_NAME_LEN),
    INFO(SQL_MAX_CURSOR_NAME_LEN),      INFO(SQL_MAX_OWNER_NAME_LEN),
    INFO(SQL_MAX_QUALIFIER_NAME_LEN),   INFO(SQL_MAX_TABLE_NAME_LEN),
    INFO(SQL_OUTER_JOINS),              INFO(SQL_OWNER_TERM),
    INFO(SQL_QUALIFIER_NAME_SEPARATOR), INFO(SQL_QUALIFIER_TERM),
    INFO(SQL_SCROLL_CONCURRENCY),       INFO(SQL_SCROLL_OPTIONS),
    INFO(SQL_TABLE_TERM),               INFO(SQL_TXN_CAPABLE),
    INFO(SQL_USER_NAME),                INFO(SQL_NUMERIC_FUNCTIONS),
    INFO(SQL_STRING_FUNCTIONS),         INFO(SQL_SYSTEM_FUNCTIONS),
    INFO(SQL_TIMEDATE_FUNCTIONS),       INFO(SQL_ODBC_SQL_OPT_IEF),
};
#undef INFO

// N is deduced from the array, so a table can grow without a count to maintain. The search is
// linear and the first row with the code wins.
template <std::size_t N>
const char* lookup(const Name (&names)[N], int16_t code) {
  for (const Name& n : names)
    if (n.code == code) return n.name;
  // API codes 8, 10 and 11 end here.
  return unknown;
}

}  // namespace

// The three functions return string literals, which live as long as the program; the caller must
// not free them.
const char* apd_retcode_name(int16_t code) { return lookup(retcode_names, code); }
const char* apd_api_retcode_name(int16_t code) { return lookup(api_retcode_names, code); }
const char* apd_info_type_name(int16_t type) { return lookup(info_type_names, type); }
