// The result description: SQLNumResultCols, SQLDescribeCol and
// SQLColAttributes, the routines that answer them from the column sqlda
// and bind array, and the column and parameter counts of a described sqlda.
#include "client/odbc/result_description.h"

#include <cstring>

#include "client/odbc/api_function_names.h"
#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_text.h"

namespace {

// The largest int32_t value, given as length, display size and precision for the long types, which
// have no smaller declared limit to report here.
constexpr int32_t long_precision = 2147483647;
// Taken from the field's declaration, so the trimming loop and the trace buffer in SQLDescribeCol
// follow if the width of colname changes. The sizeof operand is not evaluated, so no entry is
// built.
constexpr std::size_t name_width = sizeof sqlvartype{}.colname;

// The text rule: the characters placed; `cut` as the rule says.
int32_t put_text(const char* text, int32_t n, unsigned char* out, int32_t max, bool& cut) {
  cut = false;
  // With no buffer nothing is copied and nothing counts as cut; the caller still learns the full
  // length.
  if (out == nullptr) return n;
  // Strictly less, because the terminator needs a byte too. With n = 5 and max = 6 the text fits;
  // with max = 5 only 4 characters and the terminator are written, and cut is set.
  if (n < max) {
    std::memcpy(out, text, static_cast<std::size_t>(n));
    out[n] = '\0';
    return n;
  }
  if (max >= 1) {
    std::memcpy(out, text, static_cast<std::size_t>(max - 1));
    out[max - 1] = '\0';
    cut = true;
    return max - 1;
  }
  // A size of zero or less leaves no room even for the terminator, so out stays untouched. An
  // empty text loses nothing and is not reported as cut.
  cut = n > 0;
  return 0;
}

// A column name without trailing blanks; `keep_blank_name` keeps a name of
// blanks only whole.
int32_t name_length(const sqlvartype& v, bool keep_blank_name) {
  // colname is blank-padded to a fixed width and is not relied on to end in a zero byte, so the
  // length is found by scanning back from the end.
  int32_t n = static_cast<int32_t>(name_width);
  while (n > 0 && v.colname[n - 1] == ' ') --n;
  if (n == 0 && keep_blank_name) n = static_cast<int32_t>(name_width);
  return n;
}

// The length in bytes reported for SQL_COLUMN_LENGTH, chosen by the ODBC type. Character and other
// types not listed fall through to the precision of the entry.
int32_t column_length(const attr_array& e) {
  switch (e.sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
      return 1;
    case SQL_BIGINT:
      return 20;
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
      return long_precision;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      // Two more than the digits, for the sign and the decimal point: DECIMAL(10,2) gives 12.
      return e.precision + 2;
    case SQL_INTEGER:
    case SQL_REAL:
      return 4;
    case SQL_SMALLINT:
      return 2;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return 8;
    case SQL_DATE:
    // Date and time are measured as the ODBC C structures of three 16-bit fields, and the
    // timestamp below as its 16-byte structure, not as text. display_size gives the text widths.
    case SQL_TIME:
      return 6;
    case SQL_TIMESTAMP:
      return 16;
    default:
      return e.precision;
  }
}

// The characters needed to show a value as text. The fixed numbers cover the longest form: -128
// takes 4, -32768 takes 6 and -2147483648 takes 11.
int32_t display_size(const attr_array& e) {
  switch (e.sql_type) {
    case SQL_BIT:
      return 1;
    case SQL_TINYINT:
      return 4;
    case SQL_BIGINT:
      return 20;
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
      return long_precision;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      return e.precision + 2;
    case SQL_INTEGER:
      return 11;
    case SQL_SMALLINT:
      return 6;
    case SQL_REAL:
      // Sign, 7 digits, decimal point, E, exponent sign and 2 exponent digits make 13. The double
      // form below has 15 digits and 3 exponent digits, which makes 22.
      return 13;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return 22;
    case SQL_DATE:
      return 10;
    case SQL_TIME:
      return 8;
    case SQL_TIMESTAMP:
      // The width of yyyy-mm-dd hh:mm:ss; a fraction of a second is not counted.
      return 19;
    default:
      return e.precision;
  }
}

// Takes the esq_type of an entry, not its ODBC sql_type; the two number their types differently,
// so passing the wrong one would give a plausible but false answer.
bool case_sensitive(int16_t t) {
  switch (t) {
    case 2: case 3: case 6: case 9: case 10: case 11: case 12: case 13: case 14:
    case 17: case 19: case 20:
      return true;
    default:
      return false;
  }
}

// Also works on esq_type. The types listed here are a subset of those in case_sensitive; the
// remaining ones are reported as searchable except with LIKE.
bool fully_searchable(int16_t t) {
  return t == 2 || t == 3 || t == 6 || t == 9 || t == 10 || t == 17;
}

// Relies on the ODBC numbering, in which the type, table, owner and qualifier names and the label
// are consecutive. It must agree with the cases of attribute that set text, since col_attributes
// uses it to decide whether the buffer size matters.
bool text_attribute(uint16_t type) {
  return type == SQL_COLUMN_NAME || (type >= SQL_COLUMN_TYPE_NAME && type <= SQL_COLUMN_LABEL);
}

// The long types report the fixed maximum whatever precision their entry holds. Both
// SQLDescribeCol and SQLColAttributes get their precision here, so they agree.
int32_t precision_of(const attr_array& e) {
  return apgislong(e.sql_type) ? long_precision : e.precision;
}

api_retcode describe(const sqldatype* sqlda, const attr_array* entries, uint16_t icol,
                     unsigned char* name, int16_t max_name_size, int16_t* name_size_ptr,
                     int16_t* datatype_ptr, uint32_t* precision_ptr, int16_t* scale_ptr,
                     int16_t* nullable_ptr) {
  // Columns count from 1 and the arrays from 0. No range check is made here: icol must already
  // have passed column_in_range, as 0 would index before the arrays.
  const attr_array& e = entries[icol - 1];
  const sqlvartype& v = sqlda_entries(sqlda)[icol - 1];
  // Each output is optional; a null pointer means the caller does not want that value.
  if (datatype_ptr != nullptr) *datatype_ptr = e.sql_type;
  if (precision_ptr != nullptr) *precision_ptr = static_cast<uint32_t>(precision_of(e));
  if (scale_ptr != nullptr) *scale_ptr = static_cast<int16_t>(e.esq_scale);
  if (nullable_ptr != nullptr) *nullable_ptr = e.indicator;
  bool cut = false;
  // A name made only of blanks is kept at full width here, while attribute trims the same name to
  // length 0.
  const int32_t placed = put_text(v.colname, name_length(v, true), name, max_name_size, cut);
  // The count is of characters placed, so a cut name reports its shortened length; without a name
  // buffer it is the full length.
  if (name_size_ptr != nullptr) *name_size_ptr = static_cast<int16_t>(placed);
  return cut ? API_TRUNCATE : API_OK;
}

api_retcode attribute(const sqldatype* sqlda, const attr_array* entries, uint16_t column,
                      uint16_t type, void* out, int16_t max, int16_t* size_ptr, int32_t* num_ptr) {
  // Answered before the entries are indexed, because the column number has no meaning for the
  // count and may be 0 or out of range.
  if (type == SQL_COLUMN_COUNT) {
    if (num_ptr != nullptr) *num_ptr = apcncol(sqlda);
    return API_OK;
  }
  const attr_array& e = entries[column - 1];
  int32_t number = 0;
  // Stays null for the numeric attributes, and that is what selects the output below: a number
  // goes to num_ptr, a text to out and size_ptr.
  const char* text = nullptr;
  int32_t text_length = 0;
  switch (type) {
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_LABEL: {
      const sqlvartype& v = sqlda_entries(sqlda)[column - 1];
      text = v.colname;
      text_length = name_length(v, false);
      break;
    }
    case SQL_COLUMN_TYPE: number = e.sql_type; break;
    case SQL_COLUMN_LENGTH: number = column_length(e); break;
    case SQL_COLUMN_PRECISION: number = precision_of(e); break;
    case SQL_COLUMN_SCALE: number = e.esq_scale; break;
    case SQL_COLUMN_DISPLAY_SIZE: number = display_size(e); break;
    case SQL_COLUMN_NULLABLE: number = e.indicator; break;
    case SQL_COLUMN_UNSIGNED:
    case SQL_COLUMN_MONEY:
    // Reported as 0 whatever the column's type is.
    case SQL_COLUMN_AUTO_INCREMENT: number = 0; break;
    case SQL_COLUMN_UPDATABLE: number = SQL_ATTR_READWRITE_UNKNOWN; break;
    case SQL_COLUMN_CASE_SENSITIVE: number = case_sensitive(e.esq_type) ? 1 : 0; break;
    case SQL_COLUMN_SEARCHABLE:
      number = fully_searchable(e.esq_type) ? SQL_SEARCHABLE : SQL_ALL_EXCEPT_LIKE;
      break;
    case SQL_COLUMN_TYPE_NAME:
      text = coltype_name(e.esq_type, e.esq_len);
      if (text == nullptr) return API_NOT_OK;
      text_length = static_cast<int32_t>(std::strlen(text));
      break;
    case SQL_COLUMN_TABLE_NAME:
    case SQL_COLUMN_OWNER_NAME:
    case SQL_COLUMN_QUALIFIER_NAME:
      // An empty string rather than null, so that the answer takes the text path: the buffer
      // receives just a terminator and the size is 0.
      text = "";
      break;
    default:
      return API_NOT_OK;
  }
  if (text == nullptr) {
    if (num_ptr != nullptr) *num_ptr = number;
    return API_OK;
  }
  bool cut = false;
  put_text(text, text_length, static_cast<unsigned char*>(out), max, cut);
  // The full length, even when the text was cut, so the caller can tell how large a buffer to
  // supply. With 10 characters and max = 5, four are placed and 10 is reported.
  if (size_ptr != nullptr) *size_ptr = static_cast<int16_t>(text_length);
  return cut ? API_TRUNCATE : API_OK;
}

// ---- The API functions' bodies ------------------------------------------------------------

struct described_statement {
  // Resolved from the statement's handles on each call and not owned here. All three stay null
  // when the handle yields no statement.
  stmt_block* stmt = nullptr;
  const sqldatype* sqlda = nullptr;
  const attr_array* entries = nullptr;
};

described_statement described(HSTMT hstmt) {
  described_statement d;
  d.stmt = stmt_of(hstmt);
  if (d.stmt != nullptr) {
    d.sqlda = sqlda_of(d.stmt->output_sqlda_handle);
    d.entries = attr_of(d.stmt->output_attr_handle);
  }
  return d;
}

// A column number that names a described column of the statement.
bool column_in_range(const described_statement& d, uint16_t icol) {
  // The column must lie within the result, the bind array's capacity and the sqlda's room, since
  // both arrays are indexed with icol - 1 afterwards. With three columns, 0 and 4 are refused.
  // d.stmt must not be null.
  return icol >= 1 && icol <= d.stmt->number_cols && icol <= d.stmt->col_capacity &&
         d.sqlda != nullptr && d.entries != nullptr && icol <= d.sqlda->sqlmax;
}

// Records the diagnostic on the statement and returns SQL_ERROR, so that a check can refuse the
// call in one line.
RETCODE fail(HSTMT hstmt, uint16_t key) {
  apmster(0, 0, hstmt, key, nullptr);
  return SQL_ERROR;
}

RETCODE num_result_cols(HSTMT hstmt, SWORD* pccol) {
  // The handle is checked before the statement is read; the dereferences below depend on it.
  if (apmstfc(0, 0, hstmt, SQL_API_SQLNUMRESULTCOLS) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const stmt_block* stmt = stmt_of(hstmt);
  // A statement that is only allocated has nothing described yet, which is a function sequence
  // error. A described statement without a result set succeeds with 0 columns.
  if (stmt->state == stmt_allocated) return fail(hstmt, key_S1010);
  if (pccol == nullptr) return fail(hstmt, key_S1009);
  *pccol = static_cast<SWORD>(stmt->number_cols);
  return SQL_SUCCESS;
}

RETCODE describe_col(HSTMT hstmt, UWORD icol, UCHAR* szColName, SWORD cbColNameMax,
                     SWORD* pcbColName, SWORD* pfSqlType, UDWORD* pcbColDef, SWORD* pibScale,
                     SWORD* pfNullable, int16_t* placed) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLDESCRIBECOL) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const described_statement d = described(hstmt);
  if (d.stmt->state == stmt_allocated) return fail(hstmt, key_S1010);
  // Must come before the range check, which would refuse any column of a statement without a
  // result set as a bad column number instead of an invalid cursor state.
  if (d.stmt->number_cols == 0) return fail(hstmt, key_24000);
  if (!column_in_range(d, icol)) return fail(hstmt, key_S1002);
  if (cbColNameMax < 0) return fail(hstmt, key_S1090);
  const api_retcode r = apcdesc(d.sqlda, d.entries, icol, szColName, cbColNameMax, placed,
                                pfSqlType, pcbColDef, pibScale, pfNullable);
  // The count goes through the caller's own variable first, so SQLDescribeCol knows how much was
  // placed even when the application passes no pcbColName.
  if (pcbColName != nullptr) *pcbColName = *placed;
  if (r == API_TRUNCATE) {
    apmster(0, 0, hstmt, key_01004, nullptr);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

RETCODE col_attributes(HSTMT hstmt, UWORD icol, UWORD fDescType, PTR rgbDesc, SWORD cbDescMax,
                       SWORD* pcbDesc, SDWORD* pfDesc) {
  if (apmstfc(0, 0, hstmt, SQL_API_SQLCOLATTRIBUTES) != stfc_ok) return SQL_INVALID_HANDLE;
  apmrter(0, 0, hstmt);
  const described_statement d = described(hstmt);
  if (d.stmt->state == stmt_allocated) return fail(hstmt, key_S1010);
  if (fDescType > SQL_COLUMN_LABEL) return fail(hstmt, key_S1091);
  if (d.stmt->number_cols == 0) return fail(hstmt, key_24000);
  // Needed apart from column_in_range, because a request for the column count skips that check and
  // apcncol still reads the sqlda.
  if (d.sqlda == nullptr || d.entries == nullptr) return fail(hstmt, key_S1000);
  if (fDescType != SQL_COLUMN_COUNT && !column_in_range(d, icol)) return fail(hstmt, key_S1002);
  // The size matters for text attributes only; numeric ones never touch the buffer, so a negative
  // size is accepted with them.
  if (text_attribute(fDescType) && cbDescMax < 0) return fail(hstmt, key_S1090);
  const api_retcode r =
      apccola(d.sqlda, d.entries, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc);
  // Only the output that belongs to the kind of attribute is traced, as attribute leaves the other
  // one unwritten.
  if (r != API_NOT_OK) {
    if (text_attribute(fDescType)) {
      apd_value_at<apdk_sword>("pcbDesc", pcbDesc);
    } else {
      apd_value_at<apdk_sdword>("pfDesc", pfDesc);
    }
  }
  switch (r) {
    case API_OK:
      return SQL_SUCCESS;
    case API_TRUNCATE:
      apmster(0, 0, hstmt, key_01004, nullptr);
      return SQL_SUCCESS_WITH_INFO;
    default:
      return SQL_ERROR;
  }
}

}  // namespace

// ---- Routines -----------------------------------------------------------------------------

api_retcode apcdesc(const sqldatype* sqlda, const attr_array* entries, uint16_t icol,
                    unsigned char* name, int16_t max_name_size, int16_t* name_size_ptr,
                    int16_t* datatype_ptr, uint32_t* precision_ptr, int16_t* scale_ptr,
                    int16_t* nullable_ptr) {
  // Adds tracing around describe and checks nothing itself, so the caller must supply valid arrays
  // and a column number from 1 within them.
  apd_enter("apcdesc");
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_sword>("max_name_size", max_name_size);
  const api_retcode result = describe(sqlda, entries, icol, name, max_name_size, name_size_ptr,
                                      datatype_ptr, precision_ptr, scale_ptr, nullable_ptr);
  apd_exit_result("apcdesc", result);
  return result;
}

// The traced entry to attribute. Except for SQL_COLUMN_COUNT, the column must already be known to
// lie within the arrays; an unknown attribute gives API_NOT_OK.
api_retcode apccola(const sqldatype* sqlda, const attr_array* entries, uint16_t column,
                    uint16_t description_type, void* description_ptr, int16_t max_description_size,
                    int16_t* description_size_ptr, int32_t* description_num_ptr) {
  apd_enter("apccola");
  apd_value<apdk_uword>("column", column);
  apd_value<apdk_uword>("description_type", description_type);
  apd_value<apdk_sword>("max_description_size", max_description_size);
  const api_retcode result =
      attribute(sqlda, entries, column, description_type, description_ptr, max_description_size,
                description_size_ptr, description_num_ptr);
  apd_exit_result("apccola", result);
  return result;
}

int16_t apcncol(const sqldatype* sqlda) {
  apd_enter("apcncol");
  int16_t n = 0;
  // The smaller of the two bounds keeps the loop inside the array: with sqln 5 and sqlmax 3, three
  // entries are read. A negative sqln gives 0 columns.
  const int32_t described = sqlda->sqln < sqlda->sqlmax ? sqlda->sqln : sqlda->sqlmax;
  const sqlvartype* vars = sqlda_entries(sqlda);
  for (int32_t i = 0; i < described; ++i) {
    // An sqlda can also hold entries that are not result columns, so the count may be lower than
    // sqln.
    if (vars[i].colio == 1 || vars[i].colio == 2) ++n;
  }
  apd_exit("apcncol");
  apd_value<apdk_sword>("number_cols", n);
  return n;
}

int16_t apcnpar(const sqldatype* sqlda) {
  apd_enter("apcnpar");
  // A negative sqln counts as no parameters. Unlike apcncol, this neither looks at the entries nor
  // limits the number to sqlmax.
  const int16_t n = sqlda->sqln < 0 ? 0 : sqlda->sqln;
  apd_exit("apcnpar");
  apd_value<apdk_sword>("number_parms", n);
  return n;
}

int16_t apcparm(const attr_array* entries, uint16_t ipar, int16_t* datatype_ptr,
                uint32_t* precision_ptr, int16_t* scale_ptr, int16_t* nullable_ptr,
                int32_t options_word) {
  apd_enter("apcparm");
  apd_value<apdk_uword>("ipar", ipar);
  // Parameters count from 1; the caller must make sure that ipar names an existing entry.
  const attr_array& e = entries[ipar - 1];
  // With the option word 1, an entry whose esq_io is 1 is marked by a type multiplied by 100:
  // SQL_INTEGER, 4, is returned as 400. A caller that sets the option has to undo this before
  // using the type.
  if (datatype_ptr != nullptr) {
    *datatype_ptr = options_word == 1 && e.esq_io == 1 ? static_cast<int16_t>(e.sql_type * 100)
                                                       : e.sql_type;
  }
  // The precision is passed on as stored, without the fixed maximum that precision_of gives to
  // long columns.
  if (precision_ptr != nullptr) *precision_ptr = static_cast<uint32_t>(e.precision);
  if (scale_ptr != nullptr) *scale_ptr = static_cast<int16_t>(e.esq_scale);
  if (nullable_ptr != nullptr) *nullable_ptr = e.indicator;
  const int16_t result = API_OK;
  apd_exit_result("apcparm", result);
  return result;
}

// ---- API functions ------------------------------------------------------------------------

RETCODE SQLNumResultCols(HSTMT hstmt, SWORD* pccol) {
  apd_enter(PA10_FN_SQLNUMRESULTCOLS);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_address>("pccol", pccol);
  // The checks and the work are in num_result_cols, so each of its early returns still passes
  // through the exit trace below.
  const RETCODE rc = num_result_cols(hstmt, pccol);
  apd_exit(PA10_FN_SQLNUMRESULTCOLS);
  apd_value_at<apdk_sword>("pccol", pccol);
  apd_retcode(rc);
  return rc;
}

RETCODE SQLDescribeCol(HSTMT hstmt, UWORD icol, UCHAR* szColName, SWORD cbColNameMax,
                       SWORD* pcbColName, SWORD* pfSqlType, UDWORD* pcbColDef, SWORD* pibScale,
                       SWORD* pfNullable) {
  apd_enter(PA10_FN_SQLDESCRIBECOL);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_ushort>("icol", icol);
  apd_value<apdk_address>("szColName", szColName);
  apd_value<apdk_sword>("cbColNameMax", cbColNameMax);
  apd_value<apdk_address>("pcbColName", pcbColName);
  apd_value<apdk_address>("pfSqlType", pfSqlType);
  apd_value<apdk_address>("pcbColDef", pcbColDef);
  apd_value<apdk_address>("pibScale", pibScale);
  apd_value<apdk_address>("pfNullable", pfNullable);
  // The driver's own count of name characters, needed by the trace below because pcbColName may be
  // null.
  int16_t placed = 0;
  const RETCODE rc = describe_col(hstmt, icol, szColName, cbColNameMax, pcbColName, pfSqlType,
                                  pcbColDef, pibScale, pfNullable, &placed);
  apd_exit(PA10_FN_SQLDESCRIBECOL);
  apd_retcode(rc);
  // The outputs are read back only after success, since a refused call leaves them unwritten and
  // they may hold anything.
  if (apd_on() && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
    // What was placed, from the driver's own copy: a buffer of size 0 holds
    // no text to read.
    char shown[name_width + 1] = {};
    // The copy fits: placed is at most name_width, and the zeroed array has one byte more for the
    // terminator. Without a name buffer placed holds the full length, hence the null test.
    if (szColName != nullptr && placed > 0) std::memcpy(shown, szColName, static_cast<size_t>(placed));
    apd_counted("szColName", szColName != nullptr ? shown : nullptr, SQL_NTS);
    apd_value_at<apdk_sword>("*pcbColName", pcbColName);
    apd_value_at<apdk_sword>("*pfSqlType", pfSqlType);
    apd_value_at<apdk_udword>("*pcbColDef", pcbColDef);
    apd_value_at<apdk_sword>("*pibScale", pibScale);
    apd_value_at<apdk_sword>("*pfNullable", pfNullable);
  }
  return rc;
}

RETCODE SQLColAttributes(HSTMT hstmt, UWORD icol, UWORD fDescType, PTR rgbDesc, SWORD cbDescMax,
                         SWORD* pcbDesc, SDWORD* pfDesc) {
  apd_enter(PA10_FN_SQLCOLATTRIBUTES);
  apd_value<apdk_handle>("hstmt", hstmt);
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_uword>("fDescType", fDescType);
  apd_value<apdk_address>("rgbDesc", rgbDesc);
  apd_value<apdk_sword>("cbDescMax", cbDescMax);
  apd_value<apdk_address>("pcbDesc", pcbDesc);
  // For text attributes the answer arrives in rgbDesc and pcbDesc, for numeric ones in pfDesc.
  const RETCODE rc = col_attributes(hstmt, icol, fDescType, rgbDesc, cbDescMax, pcbDesc, pfDesc);
  apd_exit(PA10_FN_SQLCOLATTRIBUTES);
  apd_retcode(rc);
  apd_value_at<apdk_sword>("*pcbDesc", pcbDesc);
  apd_value_at<apdk_sdword>("*pfDesc", pfDesc);
  return rc;
}
