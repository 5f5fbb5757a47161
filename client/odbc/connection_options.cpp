// Connection options: SQLSetConnectOption and SQLGetConnectOption.
//
// Options stay with the connection across disconnect and connect; the
// isolation and the SQL mode (the driver's option 1002) take effect at the
// next CONNECT. Every number the driver does not know as a connection
// option is a statement option: setting it sets the connection's default
// for the statements allocated later, reading it is refused. Neither call
// clears an earlier diagnostic.
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/statement_options.h"

namespace {

// The set call refuses both numbers here by name with S1C00; without these cases they would fall
// to the default branch and be handled as statement options.
constexpr UWORD option_reserved = SQL_CONNECT_OPT_DRVR_START;  // 1000
constexpr UWORD option_packet_area = 8280;

// The key of a setting: 0 done, 01S02 done with a warning, else refused.
uint16_t set_option(dbc_block* dbc, UWORD fOption, UDWORD vParam) {
  // Only the stored copy is signed. The range checks below compare the unsigned vParam, so a
  // caller's -1 arrives as 4294967295 and fails a test such as "greater than 1" instead of
  // slipping under it.
  const auto word = static_cast<int32_t>(vParam);
  switch (fOption) {
    case SQL_ACCESS_MODE:
      if (vParam > SQL_MODE_READ_ONLY) return key_S1009;
      dbc->access_mode = word;
      return key_00000;
    case SQL_AUTOCOMMIT:
      if (vParam > SQL_AUTOCOMMIT_ON) return key_S1009;
      dbc->autocommit = word;
      // Both fields take the new value together, so they agree after this call whatever they held
      // before.
      dbc->saved_autocommit = word;
      return key_00000;
    case SQL_LOGIN_TIMEOUT:
      dbc->login_timeout = word;
      return key_00000;
    case SQL_OPT_TRACE:
      if (vParam == SQL_OPT_TRACE_OFF) {
        dbc->trace_option = word;
        return key_00000;
      }
      // Switching the trace on is answered with a warning and stores nothing: trace_option keeps
      // its value, and a later read does not report the trace as on.
      return vParam == SQL_OPT_TRACE_ON ? key_01S02 : key_S1009;
    case SQL_OPT_TRACEFILE:
    case SQL_CURRENT_QUALIFIER:
    case option_reserved:
    case option_packet_area:
      return key_S1C00;
    case SQL_TRANSLATE_DLL:
      return key_IM009;
    case SQL_TRANSLATE_OPTION:
      dbc->translate_option = word;
      return key_00000;
    case SQL_TXN_ISOLATION:
      // The ODBC isolation levels are single bits (1, 2, 4, 8), so each is compared by itself. A
      // range check would let through 3, which names no level.
      if (vParam == SQL_TXN_READ_UNCOMMITTED || vParam == SQL_TXN_READ_COMMITTED ||
          vParam == SQL_TXN_REPEATABLE_READ || vParam == SQL_TXN_SERIALIZABLE) {
        dbc->isolation = word;
        return key_00000;
      }
      // A refused level still changes the connection: an isolation set earlier is replaced by the
      // profile's, and that is what a later read returns.
      dbc->isolation = dbc->profile_isolation;
      return key_S1C00;
    case SQL_ODBC_CURSORS:
      if (vParam > SQL_CUR_USE_DRIVER) return key_S1009;
      dbc->odbc_cursors = word;
      return key_00000;
    case SQL_QUIET_MODE:
      dbc->quiet_mode = word;
      return key_00000;
    case SQL_SQLMODE:
      // Both ends are checked on the full 32-bit value before the cast to int16_t. Casting first
      // could turn a large number into one that looks valid.
      if (vParam < SQL_SQLMODE_CORVAN || vParam > SQL_SQLMODE_ZEPHY) return key_S1009;
      dbc->sqlmode = static_cast<int16_t>(vParam);
      return key_00000;
    default:
      // The values go into the connection's own stmt_options, with stmt_allocated passed where a
      // statement's state would stand. The key that comes back is passed on unchanged, so the
      // caller reports it like one from the cases above.
      return pa11setstmtopt(fOption, vParam, dbc->stmt_options, stmt_allocated, dbc);
  }
}

// The handle is checked before anything is touched. A bad one returns at once without a
// diagnostic, since there is no connection to keep it on.
RETCODE set_connect_option(HDBC hdbc, UWORD fOption, UDWORD vParam) {
  if (apmstfc(0, hdbc, 0, SQL_API_SQLSETCONNECTOPTION) != stfc_ok) return SQL_INVALID_HANDLE;
  dbc_block* dbc = dbc_of(hdbc);
  if (dbc == nullptr) return SQL_INVALID_HANDLE;
  const uint16_t key = set_option(dbc, fOption, vParam);
  if (key == key_00000) return SQL_SUCCESS;
  apmster(0, hdbc, 0, key, nullptr);
  // By now the key is not 00000 and has been recorded. Only 01S02 counts as a success; a new
  // warning key returned by set_option would have to be added here, or it would be reported as an
  // error.
  return key == key_01S02 ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

// The number of bytes written to the application is the size of T, deduced from the field passed
// in. Changing a field's type in dbc_block therefore changes how much of the caller's buffer is
// overwritten. memcpy also makes the alignment of pvParam irrelevant. With a null pointer nothing
// is written and the read still succeeds.
template <class T>
void put(PTR pvParam, T value) {
  if (pvParam != nullptr) std::memcpy(pvParam, &value, sizeof value);
}

RETCODE get_connect_option(HDBC hdbc, UWORD fOption, PTR pvParam) {
  if (apmstfc(0, hdbc, 0, SQL_API_SQLGETCONNECTOPTION) != stfc_ok) return SQL_INVALID_HANDLE;
  const dbc_block* dbc = dbc_of(hdbc);
  if (dbc == nullptr) return SQL_INVALID_HANDLE;
  uint16_t key = key_00000;
  switch (fOption) {
    case SQL_ACCESS_MODE:
      put(pvParam, dbc->access_mode);
      break;
    case SQL_AUTOCOMMIT:
      put(pvParam, dbc->autocommit);
      break;
    case SQL_LOGIN_TIMEOUT:
      put(pvParam, dbc->login_timeout);
      break;
    case SQL_OPT_TRACE:
      put(pvParam, dbc->trace_option);
      break;
    case SQL_OPT_TRACEFILE:
    case SQL_TRANSLATE_DLL:
      // T is char here, so exactly one byte is written: the terminator of an empty string.
      put(pvParam, '\0');
      break;
    case SQL_TRANSLATE_OPTION:
      put(pvParam, dbc->translate_option);
      break;
    case SQL_TXN_ISOLATION:
      put(pvParam, dbc->isolation);
      break;
    case SQL_ODBC_CURSORS:
      put(pvParam, dbc->odbc_cursors);
      break;
    case SQL_QUIET_MODE:
      put(pvParam, dbc->quiet_mode);
      break;
    case SQL_SQLMODE:
      put(pvParam, dbc->sqlmode);
      break;
    case SQL_CURRENT_QUALIFIER:
    case SQL_PACKET_SIZE:
    case option_reserved:
      // These options are known but not supported, which gives S1C00; a number without a case gets
      // S1092 from the default branch. In both cases pvParam is left as it was.
      key = key_S1C00;
      break;
    default:
      key = key_S1092;
      break;
  }
  if (key == key_00000) return SQL_SUCCESS;
  apmster(0, hdbc, 0, key, nullptr);
  return SQL_ERROR;
}

}  // namespace

// The work sits in set_connect_option so that its early returns all come back through here, and
// the exit and the return code are traced for a bad handle too.
RETCODE SQLSetConnectOption(HDBC hdbc, UWORD fOption, UDWORD vParam) {
  apd_enter(PA11_FN_SQLSETCONNECTOPTION);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_uword>("fOption", fOption);
  apd_value<apdk_udword>("vParam", vParam);
  const RETCODE rc = set_connect_option(hdbc, fOption, vParam);
  apd_exit(PA11_FN_SQLSETCONNECTOPTION);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLGetConnectOption(HDBC hdbc, UWORD fOption, PTR pvParam) {
  apd_enter(PA11_FN_SQLGETCONNECTOPTION);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_uword>("fOption", fOption);
  // Only the address is traced. What lies behind it has a width that depends on the option, and it
  // is not yet filled at this point.
  apd_value<apdk_address>("pvParam", pvParam);
  const RETCODE rc = get_connect_option(hdbc, fOption, pvParam);
  apd_exit(PA11_FN_SQLGETCONNECTOPTION);
  apd_retcode(rc);
  return rc;
}
