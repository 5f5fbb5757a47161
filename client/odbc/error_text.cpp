// SQLError: hands the pending diagnostic of the most specific handle given
// to the application, once, as SQLSTATE, native code and one composed text:
//   driver diagnostic    "[NORDAXIS][ZUREZIZ A]" message "."
//   runtime or kernel    "[NORDAXIS][ZUREZIZ A]" "[CORVAN]" message ";" code " " text "."
// The whole text is composed first, in a buffer that holds every part at
// its longest, and only the copy into the caller's buffer is cut (to
// cbErrorMsgMax - 1 bytes and a NUL, with SQL_SUCCESS_WITH_INFO).
#include <cstdio>
#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"

namespace {

constexpr char driver_prefix[] = "[NORDAXIS][ZUREZIZ A]";
constexpr char kernel_prefix[] = "[CORVAN]";
constexpr uint16_t message_size = 91;
constexpr char unknown_state[] = "?????";
constexpr char unknown_message[] = "Message not found!";

// Both prefixes, the message, ";", the code with its sign and a blank, the
// native text, "." and the NUL.
constexpr size_t composed_size = sizeof driver_prefix + sizeof kernel_prefix + message_size +
                                 sizeof ";-2147483648 " + error_text_size + sizeof ".";

RETCODE error(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* szSqlState, SDWORD* pfNativeError,
              UCHAR* szErrorMsg, SWORD cbErrorMsgMax, SWORD* pcbErrorMsg, char (&state)[6]) {
  uint16_t key = 0;
  int32_t native = 0;
  char native_text[error_text_size];
  if (apmstfc(henv, hdbc, hstmt, SQL_API_SQLERROR) != stfc_ok ||
      apmgter(henv, hdbc, hstmt, &key, &native, native_text) != API_OK) {
    return SQL_INVALID_HANDLE;
  }
  apmrter(henv, hdbc, hstmt);

  char message[message_size + 1] = {};
  if (apdmsg(key, state, message, message_size) != 1) {
    std::memcpy(state, unknown_state, sizeof unknown_state);
    std::memcpy(message, unknown_message, sizeof unknown_message);
  }

  RETCODE rc = SQL_SUCCESS;
  char text[composed_size] = {};
  int length = 0;
  if (key == key_00000) {
    rc = SQL_NO_DATA_FOUND;
  } else if (native == 0) {
    length = std::snprintf(text, sizeof text, "%s%s.", driver_prefix, message);
  } else {
    length = std::snprintf(text, sizeof text, "%s%s%s;%d %s.", driver_prefix, kernel_prefix,
                           message, static_cast<int>(native), native_text);
  }
  if (length < 0) length = 0;

  if (szSqlState != nullptr) std::memcpy(szSqlState, state, sizeof state);
  if (pfNativeError != nullptr) *pfNativeError = native;
  if (szErrorMsg != nullptr) {
    const auto n = static_cast<size_t>(length);
    if (cbErrorMsgMax >= 1 && n + 1 <= static_cast<size_t>(cbErrorMsgMax)) {
      std::memcpy(szErrorMsg, text, n + 1);
    } else {
      if (cbErrorMsgMax >= 1) {
        const auto kept = static_cast<size_t>(cbErrorMsgMax - 1);
        std::memcpy(szErrorMsg, text, kept);
        szErrorMsg[kept] = '\0';
      }
      if (rc == SQL_SUCCESS) rc = SQL_SUCCESS_WITH_INFO;
    }
    if (pcbErrorMsg != nullptr) *pcbErrorMsg = static_cast<SWORD>(length);
  }
  return rc;
}

}  // namespace

RETCODE SQLError(HENV henv, HDBC hdbc, HSTMT hstmt, UCHAR* szSqlState, SDWORD* pfNativeError,
                 UCHAR* szErrorMsg, SWORD cbErrorMsgMax, SWORD* pcbErrorMsg) {
  apd_enter(PA10_FN_SQLERROR);
  apd_value<apdk_handle>("henv", henv);
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("szSqlState", szSqlState);
  apd_value<apdk_address>("pfNativeError", pfNativeError);
  apd_value<apdk_address>("szErrorMsg", szErrorMsg);
  apd_value<apdk_sword>("cbErrorMsgMax", cbErrorMsgMax);
  apd_value<apdk_address>("pcbErrorMsg", pcbErrorMsg);
  char state[6] = {};
  const RETCODE rc = error(henv, hdbc, hstmt, szSqlState, pfNativeError, szErrorMsg,
                           cbErrorMsgMax, pcbErrorMsg, state);
  apd_exit(PA10_FN_SQLERROR);
  apd_retcode(rc);
  // What was handed out, from the driver's own copy: the caller's buffers
  // are not read.
  apd_entry(apdk_sqlstate, "szSqlState", rc == SQL_INVALID_HANDLE ? nullptr : state);
  apd_value_at<apdk_sdword>("*pfNativeError", rc == SQL_INVALID_HANDLE ? nullptr : pfNativeError);
  return rc;
}
