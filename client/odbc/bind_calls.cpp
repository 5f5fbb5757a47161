// SQLBindCol, SQLBindParameter and SQLSetParam: the application's side of
// a statement's bind arrays. Binding is independent of the statement's
// state; a number above an array's capacity grows it to number + 5 entries
// (the old entries, with their LONG buffers, carried over). A number whose
// grown capacity would not fit the 16-bit count is refused.
#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_text.h"

namespace {

// The highest column or parameter number a bind array can grow to hold.
constexpr uint32_t highest_bind_number = UINT16_MAX - bind_growth;

bool valid_number(uint16_t n) { return n != 0 && n <= highest_bind_number; }

// Room for entry `number` (from 1): false when the array could not grow.
bool make_room(int32_t* handle, uint16_t* capacity, uint16_t number) {
  if (number <= *capacity) return true;
  const uint32_t wanted = uint32_t{number} + bind_growth;
  if (apmratr(handle, *capacity, static_cast<uint16_t>(wanted)) != 1) return false;
  *capacity = static_cast<uint16_t>(wanted);
  return true;
}

RETCODE fail(HSTMT hstmt, uint16_t key) {
  apmster(0, 0, hstmt, key, nullptr);
  return SQL_ERROR;
}

// The SQL types a parameter of C type c_type may be bound to; -1: the C
// type is unknown.
int accepts(int16_t c_type, int16_t sql_type) {
  const bool text = sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_LONGVARCHAR;
  switch (c_type) {
    case SQL_C_DATE:
      return text || sql_type == SQL_TIMESTAMP || sql_type == SQL_DATE;
    case SQL_C_TIME:
      return text || sql_type == SQL_TIMESTAMP || sql_type == SQL_TIME;
    case SQL_C_TIMESTAMP:
      return text || apgistime(sql_type);
    case SQL_C_CHAR:
    case SQL_C_BINARY:
    case SQL_C_DEFAULT:
      return 1;
    default:
      if (c_type_size(c_type) == 0) return -1;
      return !apgisbin(sql_type) && !apgistime(sql_type);
  }
}

// The SQL type a parameter keeps: FLOAT as DOUBLE, NUMERIC as DECIMAL,
// VARCHAR as CHAR.
int16_t stored_sql_type(int16_t t) {
  switch (t) {
    case SQL_FLOAT: return SQL_DOUBLE;
    case SQL_NUMERIC: return SQL_DECIMAL;
    case SQL_VARCHAR: return SQL_CHAR;
    default: return t;
  }
}

int32_t length_of(int16_t c_type, int32_t length, int16_t sql_type, int32_t sql_length) {
  int16_t real_type = c_type;
  int32_t real_length = length;
  apgstyc(c_type, length, sql_type, sql_length, 0, &real_type, &real_length);
  return real_length;
}

RETCODE bind_col(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                 SDWORD* pcbValue) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLBINDCOL) != stfc_ok) return SQL_INVALID_HANDLE;
  // Every check runs; the last one that fails names the state.
  uint16_t key = key_00000;
  if (!valid_number(icol)) key = key_S1002;
  if (!known_c_type(fCType)) key = key_S1003;
  if (cbValueMax < 0) key = key_S1009;
  if (key != key_00000) return fail(hstmt, key);
  stmt_block* stmt = stmt_of(hstmt);
  if (!make_room(&stmt->output_attr_handle, &stmt->col_capacity, icol)) return fail(hstmt, key_S1001);
  if (icol > stmt->highest_bound_col) stmt->highest_bound_col = icol;
  attr_array& e = attr_of(stmt->output_attr_handle)[icol - 1];
  e.bound = rgbValue != nullptr ? 1 : 0;
  e.c_type = fCType;
  e.cbValue = cbValueMax;
  // The usable length: a fixed-size C type's own size.
  e.cbValueMax = length_of(SQL_C_DEFAULT, cbValueMax, fCType, cbValueMax);
  e.rgbValue = rgbValue;
  e.pcbValue = pcbValue;
  e.fParamType = SQL_PARAM_OUTPUT;
  return SQL_SUCCESS;
}

RETCODE bind_parameter(HSTMT hstmt, UWORD ipar, SWORD fParamType, SWORD fCType, SWORD fSqlType,
                       UDWORD cbColDef, SWORD ibScale, PTR rgbValue, SDWORD cbValueMax,
                       SDWORD* pcbValue) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLBINDPARAMETER) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  if (fSqlType < SQL_BIT) return fail(hstmt, key_S1C00);
  if (fParamType != SQL_PARAM_INPUT && fParamType != SQL_PARAM_INPUT_OUTPUT &&
      fParamType != SQL_PARAM_OUTPUT) {
    return fail(hstmt, key_S1009);
  }
  const int accepted = accepts(fCType, fSqlType);
  if (accepted < 0) return fail(hstmt, key_S1003);
  if (accepted == 0) return fail(hstmt, key_07006);
  if (rgbValue == nullptr && pcbValue == nullptr) return fail(hstmt, key_S1009);
  if (!valid_number(ipar)) return fail(hstmt, key_S1093);
  if (ibScale < 0) return fail(hstmt, key_S1094);
  stmt_block* stmt = stmt_of(hstmt);
  if (!make_room(&stmt->input_attr_handle, &stmt->parm_capacity, ipar)) {
    return fail(hstmt, key_S1001);
  }
  if (ipar > stmt->highest_bound_parm) stmt->highest_bound_parm = ipar;
  attr_array& e = attr_of(stmt->input_attr_handle)[ipar - 1];
  const auto column_size = static_cast<int32_t>(cbColDef);
  e.bound = 1;
  e.c_type = fCType;
  e.pcbValue = pcbValue;
  e.rgbValue = rgbValue;
  e.cbColDef = length_of(fCType, column_size, fSqlType, column_size);
  e.ibScale = ibScale;
  e.fSqlType = stored_sql_type(fSqlType);
  e.cbValueMax = length_of(fCType, cbValueMax, fSqlType, column_size);
  e.fParamType = static_cast<uint16_t>(fParamType);
  e.cbValue = pcbValue != nullptr ? load_value<int32_t>(pcbValue) : 0;
  return SQL_SUCCESS;
}

}  // namespace

RETCODE SQLBindCol(HSTMT hstmt, UWORD icol, SWORD fCType, PTR rgbValue, SDWORD cbValueMax,
                   SDWORD* pcbValue) {
  apd_enter(PA10_FN_SQLBINDCOL);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_sword>("fCType", fCType);
  apd_value<apdk_address>("rgbValue", rgbValue);
  apd_value<apdk_sdword>("cbValueMax", cbValueMax);
  apd_value<apdk_address>("pcbValue", pcbValue);
  const RETCODE rc = bind_col(hstmt, icol, fCType, rgbValue, cbValueMax, pcbValue);
  apd_exit(PA10_FN_SQLBINDCOL);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLBindParameter(HSTMT hstmt, UWORD ipar, SWORD fParamType, SWORD fCType, SWORD fSqlType,
                         UDWORD cbColDef, SWORD ibScale, PTR rgbValue, SDWORD cbValueMax,
                         SDWORD* pcbValue) {
  apd_enter(PA11_FN_SQLBINDPARAMETER);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("ipar", ipar);
  apd_value<apdk_sword>("fParamType", fParamType);
  apd_value<apdk_sword>("fCType", fCType);
  apd_value<apdk_sword>("fSqlType", fSqlType);
  apd_value<apdk_udword>("cbColDef", cbColDef);
  apd_value<apdk_sword>("ibScale", ibScale);
  apd_value<apdk_address>("rgbValue", rgbValue);
  apd_value<apdk_sdword>("cbValueMax", cbValueMax);
  apd_value<apdk_address>("pcbValue", pcbValue);
  apd_value_at<apdk_sdword>("*pcbValue", pcbValue);
  const RETCODE rc = bind_parameter(hstmt, ipar, fParamType, fCType, fSqlType, cbColDef, ibScale,
                                    rgbValue, cbValueMax, pcbValue);
  apd_exit(PA11_FN_SQLBINDPARAMETER);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLSetParam(HSTMT hstmt, UWORD ipar, SWORD fCType, SWORD fSqlType, UDWORD cbColDef,
                    SWORD ibScale, PTR rgbValue, SDWORD* pcbValue) {
  apd_enter(PA10_FN_SQLSETPARAM);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("ipar", ipar);
  apd_value<apdk_sword>("fCType", fCType);
  apd_value<apdk_sword>("fSqlType", fSqlType);
  apd_value<apdk_udword>("cbColDef", cbColDef);
  apd_value<apdk_sword>("ibScale", ibScale);
  apd_value<apdk_address>("rgbValue", rgbValue);
  apd_value<apdk_address>("pcbValue", pcbValue);
  apd_value_at<apdk_sdword>("*pcbValue", pcbValue);
  RETCODE rc = SQL_INVALID_HANDLE;
  if (apmstfc(0, 0, hstmt, SQL_API_SQLSETPARAM) == stfc_ok) {
    // The output value of this input/output parameter goes into a buffer of
    // the length word's size: never a negative one.
    const int32_t word = pcbValue != nullptr ? load_value<int32_t>(pcbValue) : 0;
    rc = SQLBindParameter(hstmt, ipar, SQL_PARAM_INPUT_OUTPUT, fCType, fSqlType, cbColDef, ibScale,
                          rgbValue, word > 0 ? word : 0, pcbValue);
  }
  apd_exit(PA10_FN_SQLSETPARAM);
  apd_retcode(rc);
  return rc;
}
