// Driver information: SQLGetInfo's answers about the driver and the
// connected data source, mostly fixed, some from the connection record and
// two from the data source's profile; SQLGetFunctions's list of the ODBC
// functions the driver offers; and the numbers read from the profile for
// them. Both calls leave an earlier diagnostic of the connection in place.
#include "client/odbc/driver_information.h"

#include <cstdint>
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/data_source_profile.h"
#include "client/odbc/diagnostics.h"

// Function masks: bits of the ODBC 2.x SQL_FN_ constants.
const uint32_t ConvertFunctions = 0;
// In hex this is 0x65FFFF: bits 0 to 16, 18, 21 and 22. Bit 16 is SQL_FN_NUM_PI, and the three
// above it are DEGREES, RADIANS and ROUND; RAND, LOG10, POWER and TRUNCATE stay clear.
const uint32_t NumericFunctions = 6684671;
// 0x21F5C, that is bits 2 to 4, 6, 8 to 12 and 17. CONCAT (bit 0), INSERT, LOCATE and REPEAT are
// among the clear bits, so an application that goes by the mask does not use them as scalar
// functions.
const uint32_t StringFunctions = 139100;
// 0x19FBF: the bits from 0 to 16 except 6, 13 and 14, which are QUARTER, TIMESTAMPADD and
// TIMESTAMPDIFF. The last two agree with the 0 that answer_of gives for the timedate interval
// types, so change them together.
const uint32_t TimeDateFunctions = 106431;
// Bits 0 to 2: USERNAME, DBNAME and IFNULL.
const uint32_t SystemFunctions = 7;

// The keyword lists of SQL_KEYWORDS by SQL mode.
const char PA11KEYWORDSCORVAN[] =
    "ABS,ACOS,ADDDATE,ADDTIME,ALPHA,ASCII,ASIN,ATAN,ATAN2,BINARY,BOOLEAN,BYTE,CEIL,CEILING,CHR,"
    "CONNECTED,COS,COSH,COT,CURDATE,CURTIME,DATABASE,DATEDIFF,DAYNAME,DAYOFMONTH,DAYOFWEEK,"
    "DAYOFYEAR,DBYTE,DECODE,DEFAULT,DEGREES,DIGITS,DIRECT,EBCDIC,ENTRY,ENTRYDEF,EXP,EXPAND,FIXED,"
    "FLOOR,GRAPHIC,GREATEST,HEX,IFNULL,INITCAP,INT,LCASE,LEAST,LENGTH,LFILL,LINK,LIST,LN,"
    "LOCALSYSDBA,LOG,LOG10,LONG,LPAD,LTRIM,MAKEDATE,MAKETIME,MAPCHAR,MICROSECOND,MONTHNAME,"
    "NOROUND,NOW,NUM,OBJECT,PACKED,PI,POWER,PREV,RADIANS,REAL,REFERENCED,REJECT,REPLACE,RFILL,"
    "ROUND,ROWID,ROWNO,RPAD,RTRIM,SELUPD,SHOW,SIGN,SIN,SINH,SOUNDEX,SQRT,STAMP,STATISTICS,STDDEV,"
    "SUBDATE,SUBSTR,SUBTIME,SYSDBA,TAN,TANH,TIMEDIFF,TIMEZONE,TOIDENTIFIER,TRIM,TRUNC,TRUNCATE,"
    "UCASE,USERGROUP,VARGRAPHIC,VARIANCE,WEEKOFYEAR,ZONED";
// Adjacent literals join without a separator, so in these lists each piece but the last has to end
// in a comma.
const char PA11KEYWORDSDB2[] =
    "AUDIT,BUFFERPOOL,CLUSTER,CONCAT,DATABASE,EDITPROC,OBID,OPTIMIZE,RELEASE,SYNONYM,TABLESPACE,"
    "VALIDPROC";
const char PA11KEYWORDSANSI[] =
    "ACTION,BOTH,CONSTRAINT,DEFAULT,INT,LEADING,NATURAL,NO,READ,REAL,REFERENCES,TRAILING,TRIM,"
    "WRITE";
const char PA11KEYWORDSORACLE[] =
    "AUDIT,CLUSTER,COMMENT,DEFAULT,EXCLUSIVE,IDENTIFIED,LONG,MINUS,MODE,MODIFY,NOWAIT,NUMBER,"
    "PCTFREE,RAW,RENAME,RESOURCE,ROW,ROWID,ROWNUM,SHARE,SYNONYM,SYSDATE,TRIGGER,UID,VARCHAR2";

namespace {

constexpr char driver_name[] = "zureziz.a";
constexpr char driver_version[] = "10.01.00";
// The answer to both version types that get_info serves before a connection exists.
constexpr char odbc_version[] = "02.10";
constexpr char dbms_name[] = "CORVAN D";
constexpr char dbms_version[] = "10.01.00 CORVAN 10.01";
constexpr int16_t sqlmode_ansi = 3;
constexpr int16_t sqlmode_internal = 1;

// How an information type is answered.
enum class answer_kind {
  text,           // a text, copied as apmstow copies
  number16,       // a 16-bit number
  number32,       // a 32-bit number
  length_only,    // the length 4, nothing stored
  not_supported,  // S1C00
};

// What answer_of hands to get_info. The text is a borrowed pointer, to a literal or into the
// connection record, so it has to be copied out while that record exists. The member defaults make
// an empty answer mean not_supported, which the end of answer_of relies on.
struct answer {
  answer_kind kind = answer_kind::not_supported;
  const char* text = "";
  uint32_t number = 0;
};

answer text(const char* t) { return {answer_kind::text, t, 0}; }
// Takes 32 bits like number32; get_info cuts the number to 16 when it stores it.
answer number16(uint32_t n) { return {answer_kind::number16, "", n}; }
answer number32(uint32_t n) { return {answer_kind::number32, "", n}; }

// A number from the profile, or `deflt` without one.
uint32_t profile_or(const dbc_block* dbc, const char* key, int32_t deflt) {
  int32_t value = 0;
  // A missing entry and one that is no number look the same here: both give the default. A
  // negative number comes back as its unsigned bit pattern, -1 as 0xFFFFFFFF.
  if (pa11GetFromProfile(SQL_C_LONG, &value, sizeof value, dbc->dsn, key) != 1) value = deflt;
  return static_cast<uint32_t>(value);
}

const char* keywords_of(int16_t sqlmode) {
  switch (sqlmode) {
    case 0:
    case 1:
      return PA11KEYWORDSCORVAN;
    case 2:
      return PA11KEYWORDSDB2;
    case 3:
      return PA11KEYWORDSANSI;
    case 4:
    case 5:
      return PA11KEYWORDSORACLE;
    // A mode outside 0 to 5 is still answered as a text, not refused with S1C00.
    default:
      return "";
  }
}

// The answer for one information type.
answer answer_of(const dbc_block* dbc, uint16_t type) {
  switch (type) {
    case SQL_ACTIVE_CONNECTIONS:
      return number16(8);
    case SQL_ACTIVE_STATEMENTS:
      return number16(static_cast<uint16_t>(static_cast<uint32_t>(dbc->activestatements)));
    case SQL_DATA_SOURCE_NAME:
      return text(dbc->dsn);
    case SQL_DRIVER_HDBC:
    case SQL_DRIVER_HSTMT:
      return {answer_kind::length_only, "", 0};
    case SQL_DRIVER_HENV:
      return number32(static_cast<uint32_t>(dbc->parent_henv));
    case SQL_DRIVER_NAME:
      return text(driver_name);
    case SQL_DRIVER_VER:
      return text(driver_version);
    case SQL_FETCH_DIRECTION:
      // 191 is 0xBF, bits 0 to 5 and 7 of the SQL_FD_ mask: next, first, last, prior, absolute,
      // relative and bookmark fetches, but not bit 6, SQL_FD_FETCH_RESUME.
      return number32(191);
    case SQL_ODBC_API_CONFORMANCE:
    case SQL_ODBC_SQL_CONFORMANCE:
    case SQL_TXN_CAPABLE:
    case SQL_CORRELATION_NAME:
    case SQL_GROUP_BY:
    case SQL_QUALIFIER_LOCATION:
      // The same 2 means something else for each type: level 2 for the API, the extended grammar
      // for SQL, the end for the qualifier location. To change one answer, take its label out of
      // the group first.
      return number16(2);
    case SQL_ODBC_VER:
    case SQL_DRIVER_ODBC_VER:
      return text(odbc_version);
    case SQL_ROW_UPDATES:
      return text("Y");
    case SQL_ODBC_SAG_CLI_CONFORMANCE:
    case SQL_IDENTIFIER_CASE:
    case SQL_NON_NULLABLE_COLUMNS:
      return number16(1);
    case SQL_SERVER_NAME:
      return text(dbc->servernode);
    case SQL_SEARCH_PATTERN_ESCAPE:
      return text("\\");
    case SQL_DATABASE_NAME:
      return text(dbc->serverdb);
    case SQL_DBMS_NAME:
      return text(dbms_name);
    case SQL_DBMS_VER:
      return text(dbms_version);
    case SQL_ACCESSIBLE_TABLES:
    case SQL_ACCESSIBLE_PROCEDURES:
    case SQL_DATA_SOURCE_READ_ONLY:
    case SQL_EXPRESSIONS_IN_ORDERBY:
    case SQL_ODBC_SQL_OPT_IEF:
      return text("N");
    case SQL_PROCEDURES:
    case SQL_MULT_RESULT_SETS:
    case SQL_MULTIPLE_ACTIVE_TXN:
      return text("Y");
    case SQL_CONCAT_NULL_BEHAVIOR:
    case SQL_MAX_QUALIFIER_NAME_LEN:
    case SQL_FILE_USAGE:
      return number16(0);
    case SQL_CURSOR_COMMIT_BEHAVIOR:
    case SQL_CURSOR_ROLLBACK_BEHAVIOR:
      // 0 is SQL_CB_DELETE and 2 is SQL_CB_PRESERVE: in ANSI mode the end of a transaction costs
      // the application its cursors and prepared statements, in the other modes both survive.
      return number16(dbc->sqlmode == sqlmode_ansi ? 0 : 2);
    case SQL_DEFAULT_TXN_ISOLATION:
      return number32(static_cast<uint32_t>(dbc->profile_isolation));
    case SQL_IDENTIFIER_QUOTE_CHAR:
      return text("\"");
    case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN:
    case SQL_MAX_OWNER_NAME_LEN:
    case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_TABLE_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN:
      return number16(18);
    case SQL_OUTER_JOINS:
      return text("Y");
    case SQL_OWNER_TERM:
      return text("Owner");
    case SQL_PROCEDURE_TERM:
      return text("stored procedure");
    case SQL_QUALIFIER_NAME_SEPARATOR:
      return text(".");
    case SQL_QUALIFIER_TERM:
      return text("Qualifier");
    case SQL_SCROLL_CONCURRENCY:
      return number32(15);
    case SQL_SCROLL_OPTIONS:
      // 23 is 1 + 2 + 4 + 16: forward-only, keyset-driven, dynamic and static cursors. The 1 for
      // the other modes is forward-only alone.
      return number32(dbc->sqlmode == sqlmode_internal ? 23 : 1);
    case SQL_TABLE_TERM:
      return text("Table");
    case SQL_USER_NAME:
      return text(dbc->userid);
    case SQL_CONVERT_FUNCTIONS:
      return number32(ConvertFunctions);
    case SQL_NUMERIC_FUNCTIONS:
      return number32(NumericFunctions);
    case SQL_STRING_FUNCTIONS:
      return number32(StringFunctions);
    case SQL_SYSTEM_FUNCTIONS:
      return number32(SystemFunctions);
    case SQL_TIMEDATE_FUNCTIONS:
      return number32(TimeDateFunctions);
    case SQL_TXN_ISOLATION_OPTION:
      return number32(15);
    case SQL_LOCK_TYPES:
      return number32(1);
    case SQL_POS_OPERATIONS:
      return number32(profile_or(dbc, key_pos_operations, default_pos_operations));
    case SQL_POSITIONED_STATEMENTS:
      return number32(profile_or(dbc, key_positioned_statements, default_positioned_statements));
    case SQL_GETDATA_EXTENSIONS:
      // 11 is 1 + 2 + 8: any column, any order and bound columns. The value 4, SQL_GD_BLOCK, is
      // left out, so SQLGetData is not promised for rowsets of more than one row.
      return number32(11);
    case SQL_BOOKMARK_PERSISTENCE:
    case SQL_STATIC_SENSITIVITY:
    case SQL_QUALIFIER_USAGE:
    case SQL_MAX_ROW_SIZE:
    case SQL_MAX_STATEMENT_LEN:
    case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_TIMEDATE_ADD_INTERVALS:
    case SQL_TIMEDATE_DIFF_INTERVALS:
    case SQL_MAX_BINARY_LITERAL_LEN:
      return number32(0);
    case SQL_NULL_COLLATION:
      // SQL_NC_END: nulls sort last in ascending and in descending order.
      return number16(4);
    case SQL_ALTER_TABLE:
    case SQL_UNION:
      // Both bits of each mask: adding and dropping columns for SQL_ALTER_TABLE, UNION and UNION
      // ALL for SQL_UNION.
      return number32(3);
    case SQL_COLUMN_ALIAS:
    case SQL_ORDER_BY_COLUMNS_IN_SELECT:
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG:
    case SQL_NEED_LONG_DATA_LEN:
      return text("N");
    case SQL_KEYWORDS:
      return text(keywords_of(dbc->sqlmode));
    case SQL_OWNER_USAGE:
      return number32(31);
    case SQL_QUOTED_IDENTIFIER_CASE:
      return number16(3);
    case SQL_SPECIAL_CHARACTERS:
      return text("#@$");
    case SQL_SUBQUERIES:
      // 23 is 1 + 2 + 4 + 16: comparison, EXISTS, IN and correlated subqueries. The value 8,
      // quantified subqueries, is left out.
      return number32(23);
    case SQL_MAX_COLUMNS_IN_GROUP_BY:
    case SQL_MAX_COLUMNS_IN_INDEX:
    case SQL_MAX_COLUMNS_IN_ORDER_BY:
    case SQL_MAX_TABLES_IN_SELECT:
      return number16(16);
    case SQL_MAX_COLUMNS_IN_SELECT:
      return number16(254);
    case SQL_MAX_COLUMNS_IN_TABLE:
      return number16(255);
    case SQL_MAX_INDEX_SIZE:
      return number32(255);
    case SQL_LIKE_ESCAPE_CLAUSE:
      return text("Y");
    default:
      // The conversions of every SQL type: none.
      if (type >= SQL_CONVERT_BIGINT && type <= SQL_CONVERT_LONGVARBINARY) return number32(0);
      return {};  // SQL_DRIVER_HLIB and the types above SQL_QUALIFIER_LOCATION
  }
}

// The checks run in a fixed order: handle, buffer size, connection state, then the type. A
// negative size on an unconnected handle therefore gives S1090 and not 08003, and it is refused
// for number types too, which otherwise ignore value_max.
RETCODE get_info(HDBC hdbc, UWORD type, PTR value, SWORD value_max, SWORD* length) {
  if (apmstfc(0, hdbc, 0, SQL_API_SQLGETINFO) != stfc_ok) return SQL_INVALID_HANDLE;
  uint16_t state = 0;
  if (apmvdbc(hdbc, &state) != 1) return SQL_INVALID_HANDLE;
  if (value_max < 0) {
    apmster(0, hdbc, 0, key_S1090, nullptr);
    return SQL_ERROR;
  }
  // answer_of takes both version types from a constant, so they read nothing that a connect would
  // have to fill in first.
  if (state != dbc_connected && type != SQL_ODBC_VER && type != SQL_DRIVER_ODBC_VER) {
    apmster(0, hdbc, 0, key_08003, nullptr);
    return SQL_ERROR;
  }
  const answer a = answer_of(dbc_of(hdbc), type);
  // There is no default label: a kind without a case of its own leaves the switch, as
  // not_supported does, and ends in S1C00.
  switch (a.kind) {
    case answer_kind::text: {
      if (value == nullptr) return SQL_SUCCESS;
      uint16_t full = 0;
      const int16_t copied = apmstow(a.text, static_cast<unsigned char*>(value), value_max, &full);
      // The full length goes out before the copy's result is judged, so after a truncation the
      // application can see how large a buffer it needs.
      if (length != nullptr) *length = static_cast<SWORD>(full);
      if (copied == 1) return SQL_SUCCESS;
      apmster(0, hdbc, 0, key_01004, nullptr);
      return SQL_SUCCESS_WITH_INFO;
    }
    case answer_kind::number16: {
      // Narrowed before the copy, so that memcpy takes the right two bytes on either byte order.
      // The copy also works when the application's buffer is not aligned.
      const auto n = static_cast<uint16_t>(a.number);
      if (value != nullptr) std::memcpy(value, &n, sizeof n);
      if (length != nullptr) *length = sizeof n;
      return SQL_SUCCESS;
    }
    case answer_kind::number32:
      // Four bytes are stored whatever value_max says; the size limits texts only.
      if (value != nullptr) std::memcpy(value, &a.number, sizeof a.number);
      if (length != nullptr) *length = sizeof a.number;
      return SQL_SUCCESS;
    case answer_kind::length_only:
      if (length != nullptr) *length = 4;
      return SQL_SUCCESS;
    case answer_kind::not_supported:
      break;
  }
  apmster(0, hdbc, 0, key_S1C00, nullptr);
  return SQL_ERROR;
}

// Functions 0 to 23 and 40 to 72 are offered.
UWORD offered(unsigned number) {
  // So 23 gives 1, 24 and 39 give 0, 40 and 72 give 1, and 73 gives 0. Number 0 passes too, which
  // makes element 0 of the full list 1.
  return number <= SQL_API_SQLTRANSACT || (number >= SQL_API_SQLCOLUMNS && number <= 72) ? 1 : 0;
}

RETCODE get_functions(HDBC hdbc, UWORD function, UWORD* exists) {
  if (apmstfc(0, hdbc, 0, SQL_API_SQLGETFUNCTIONS) != stfc_ok) return SQL_INVALID_HANDLE;
  uint16_t state = 0;
  if (apmvdbc(hdbc, &state) != 1) return SQL_INVALID_HANDLE;
  if (state != dbc_connected || function > 72) {
    // The missing connection wins over the bad number: function 80 records S1010 on an unconnected
    // handle and S1095 on a connected one.
    apmster(0, hdbc, 0, state != dbc_connected ? key_S1010 : key_S1095, nullptr);
    return SQL_ERROR;
  }
  if (exists == nullptr) return SQL_SUCCESS;
  if (function == SQL_API_ALL_FUNCTIONS) {
    // ODBC has the caller pass 100 elements for SQL_API_ALL_FUNCTIONS. The whole array is written,
    // so numbers 73 to 99 read as 0 and not as leftover memory.
    for (unsigned n = 0; n < 100; ++n) exists[n] = offered(n);
  } else {
    *exists = offered(function);
  }
  return SQL_SUCCESS;
}

}  // namespace

int16_t pa11GetFromProfile(int16_t c_type, void* out, uint32_t out_size, const char* dsn,
                           const char* key) {
  apd_enter("pa11GetFromProfile");
  apd_value<apdk_sword>("c_type", c_type);
  apd_text("key", key);
  char value[profile_value_size];
  uint16_t length = 0;
  uint16_t from_default = 0;
  int32_t number = 0;
  int16_t result = 0;
  // The order matters: value is uninitialised, and && keeps profile_number away from it when the
  // look-up did not succeed.
  if (pa07GetODBCProfile(dsn, key, value, sizeof value, &length, &from_default) == 1 &&
      profile_number(value, &number)) {
    // A larger buffer is accepted, but only its first four bytes are written.
    if (c_type == SQL_C_LONG && out_size >= sizeof(int32_t)) {
      std::memcpy(out, &number, sizeof number);
      result = 1;
    } else if (c_type == SQL_C_SHORT && out_size >= sizeof(int16_t) && number >= INT16_MIN &&
               number <= INT16_MAX) {
      // The condition has tested the range, so the cast loses nothing: 32767 is stored, while
      // 40000 gives 0 and leaves out as it was.
      const auto small = static_cast<int16_t>(number);
      std::memcpy(out, &small, sizeof small);
      result = 1;
    }
  }
  apd_exit("pa11GetFromProfile");
  apd_value<apdk_sword>("result", result);
  return result;
}

// Keeping the trace out of get_info lets that function return from many places and still leave one
// exit record with the return code.
RETCODE SQLGetInfo(HDBC hdbc, UWORD fInfoType, PTR rgbInfoValue, SWORD cbInfoValueMax,
                   SWORD* pcbInfoValue) {
  apd_enter(PA11_FN_SQLGETINFO);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_info_type>("fInfoType", fInfoType);
  apd_value<apdk_address>("rgbInfoValue", rgbInfoValue);
  apd_value<apdk_sword>("cbInfoValueMax", cbInfoValueMax);
  apd_value<apdk_address>("pcbInfoValue", pcbInfoValue);
  const RETCODE rc = get_info(hdbc, fInfoType, rgbInfoValue, cbInfoValueMax, pcbInfoValue);
  apd_exit(PA11_FN_SQLGETINFO);
  apd_retcode(rc);
  return rc;
}

// Only the address in pfExists goes to the trace: it may be null, and it stands for one element or
// for 100, depending on fFunction.
RETCODE SQLGetFunctions(HDBC hdbc, UWORD fFunction, UWORD* pfExists) {
  apd_enter(PA11_FN_SQLGETFUNCTIONS);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_uword>("fFunction", fFunction);
  apd_value<apdk_address>("pfExists", pfExists);
  const RETCODE rc = get_functions(hdbc, fFunction, pfExists);
  apd_exit(PA11_FN_SQLGETFUNCTIONS);
  apd_retcode(rc);
  return rc;
}
