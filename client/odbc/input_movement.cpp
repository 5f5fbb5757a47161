// Input movement: the application's parameter values into the parameter
// value buffer that the row set-up pointed the parameter sqlda at, with
// the NULL and data-at-execution rules of the length word, the search for
// the next data-at-execution parameter, and the dispatch of one value to
// the C-to-column converters with the text adjustments it makes first.
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/statement_symbols.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"

namespace {

constexpr int32_t scratch_chars = 254;   // characters of a text copied for a number or date
constexpr uint32_t escape_symbol_size = 30;  // symbols of at most 29 characters
// The text converters take an unsigned length, so the mark -3 travels as 4294967293 and tells them
// to read up to the NUL.
constexpr auto nul_terminated = static_cast<uint32_t>(SQL_NTS);

// Both forms count: the plain mark -2 and every encoded length, from -100 for zero bytes
// downwards. The values between, such as -1 and -3, are other marks.
bool at_execution(int32_t length_word) {
  return length_word == SQL_DATA_AT_EXEC || length_word <= -100;
}

// A missing length word reads as 0 here, which serves only the choice of the C type. For the
// length itself PA04CLEN treats a missing word as NUL-terminated text.
int32_t length_word_of(const int32_t* word) { return word != nullptr ? load_value<int32_t>(word) : 0; }

bool char_or_binary(int16_t t) { return apgischar(t) || apgisbin(t); }
bool numeric_or_bit(int16_t t) { return t == SQL_BIT || apgisnum(t); }

// The column's own length, which a length word of -5 stands for.
int32_t column_length(int16_t sql_type, int32_t sql_len) {
  // Tested first, so a LONG type that is also character or binary keeps its full length. A VARCHAR
  // of sql_len 11 gives 10 and a short binary of 23 gives 20; results never go below 0 for those
  // two groups.
  if (apgislong(sql_type)) return sql_len;
  if (sql_type == SQL_CHAR || sql_type == SQL_VARCHAR) return sql_len > 0 ? sql_len - 1 : 0;
  if (apgisbin(sql_type)) return sql_len > 3 ? sql_len - 3 : 0;
  return sql_len;
}

bool number_c_type(int16_t c) {
  switch (c) {
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    case SQL_C_TINYINT:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
      return true;
    default:
      return false;
  }
}

// A C text for a number or date parameter: at most 254 characters up to
// its NUL, with the text adjustment applied.
struct scratch_text {
  char c[scratch_chars + 1];
  scratch_text(const char* text, int32_t length) {
    // The length must not be negative, since the cast would turn it into a huge limit. The caller
    // has already returned for zero and negative lengths.
    const std::size_t limit = static_cast<std::size_t>(length < scratch_chars ? length : scratch_chars);
    const std::size_t n = bounded_length(text, limit);
    std::memcpy(c, text, n);
    c[n] = '\0';
  }
};

// Chooses the converter by C type first and checks the SQL type within each branch. dest and room
// describe only the unfilled part of the target, and used receives the converter's byte count. A
// pair that no branch accepts is traced and gives API_NOT_OK.
api_retcode convert(int16_t sql_type, unsigned char* dest, uint32_t room, uint16_t scale,
                    int16_t c_type, void* c_ptr, const int32_t* c_len_ptr, int32_t default_length,
                    uint32_t& used) {
  const char* text = static_cast<const char*>(c_ptr);
  if (c_type == SQL_C_CHAR) {
    const bool date = apgistime(sql_type);
    if (date || numeric_or_bit(sql_type)) {
      const int32_t length = PA04CLEN(c_len_ptr, c_ptr, default_length);
      // An empty text is no number and no date, so it gets its own result before anything is
      // copied. This also catches a null value with a length word of 0.
      if (length == 0) return date ? API_NOT_DATE : API_NOT_NUMBER;
      if (length < 0) return API_INVALID_LENGTH;
      // The adjustments below rewrite the text in place, so they work on this copy and leave the
      // application's buffer unchanged.
      scratch_text t(text, length);
      if (date) {
        pa04gpatchdate(t.c);
        return aptdate(t.c, nul_terminated, SQL_C_CHAR, dest, room, scale, sql_type, used);
      }
      pa04gpatchnumber(t.c);
      return aptnumeric(t.c, nul_terminated, SQL_C_CHAR, dest, room, scale, sql_type, used);
    }
    if (char_or_binary(sql_type)) {
      int32_t length = PA04CLEN(c_len_ptr, c_ptr, default_length);
      if (length < 0) return API_INVALID_LENGTH;
      // A NUL ends the text even within the stated length: "abc" followed by two NULs with a
      // length of 5 moves 3 characters.
      length = static_cast<int32_t>(bounded_length(text, static_cast<std::size_t>(length)));
      return aptchar(c_ptr, static_cast<uint32_t>(length), SQL_C_CHAR, dest, room, scale, sql_type,
                     used);
    }
    apd_value<apdk_sword>("** unknown ** sql_type", sql_type);
    return API_NOT_OK;
  }
  // Structures and numbers have a size fixed by their C type, so in these branches the length word
  // is not consulted and 0 is passed.
  if (date_struct_bytes(c_type) != 0) {
    if (char_or_binary(sql_type) || apgistime(sql_type)) {
      if (c_ptr == nullptr) return API_INVALID_LENGTH;
      return aptdate(c_ptr, 0, c_type, dest, room, scale, sql_type, used);
    }
    apd_value<apdk_sword>("** unknown ** sql_type", sql_type);
    return API_NOT_OK;
  }
  if (number_c_type(c_type)) {
    if (c_ptr == nullptr) return API_INVALID_LENGTH;
    return aptnumeric(c_ptr, 0, c_type, dest, room, scale, sql_type, used);
  }
  if (c_type == SQL_C_BIT) {
    // One byte: a flag, never read as a wider value.
    if (c_ptr == nullptr) return API_INVALID_LENGTH;
    if (numeric_or_bit(sql_type) || apgischar(sql_type) || apgistime(sql_type)) {
      return aptnumeric(c_ptr, 0, SQL_C_BIT, dest, room, scale, sql_type, used);
    }
    if (apgisbin(sql_type)) return aptbinary(c_ptr, 1, SQL_C_BIT, dest, room, scale, sql_type, used);
    apd_value<apdk_sword>("** unknown ** sql_type", sql_type);
    return API_NOT_OK;
  }
  if (c_type == SQL_C_BINARY) {
    // The range covers types 4 to 11. SQL_NUMERIC and SQL_DECIMAL, 2 and 3, lie outside it and are
    // refused for binary data.
    if (sql_type == SQL_BIT || char_or_binary(sql_type) ||
        (sql_type >= SQL_INTEGER && sql_type <= SQL_TIMESTAMP)) {
      const int32_t length = PA04CLEN(c_len_ptr, c_ptr, default_length);
      if (length < 0) return API_INVALID_LENGTH;
      return aptbinary(c_ptr, static_cast<uint32_t>(length), SQL_C_BINARY, dest, room, scale,
                       sql_type, used);
    }
    apd_value<apdk_sword>("** unknown ** sql_type", sql_type);
    return API_NOT_OK;
  }
  apd_value<apdk_sword>("** unknown ** real_c_type", c_type);
  return API_NOT_OK;
}

// Appends one value or piece behind the bytes already moved. *moved_len_ptr is both the start
// offset and the running total, so it must be 0 before the first piece and left alone between
// pieces.
api_retcode move_in(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t* c_len_ptr) {
  if (sql_ptr == nullptr) return API_NOT_OK;
  const int32_t moved = *moved_len_ptr > 0 ? *moved_len_ptr : 0;
  auto* base = static_cast<unsigned char*>(sql_ptr);
  int64_t capacity = sql_len > 0 ? sql_len : 0;
  const bool varying = apgisvstr(sql_type);
  if (varying) {
    // A varying type keeps its length in front of the data, so the base moves to the data and the
    // capacity is worked out for that part only.
    base = apgvstraddr(sql_ptr);
    capacity = varying_capacity(sql_type, sql_len);
  }
  const int64_t room = capacity - moved;
  apd_value<apdk_sdword>("room", static_cast<int32_t>(room < 0 ? 0 : room));
  // A full target is reported as truncation without calling a converter: with a capacity of 10 and
  // 10 bytes moved, nothing more is written.
  if (room <= 0) return API_TRUNCATE;
  int16_t c_type = fCtype;
  int32_t c_len = 0;
  apgstyc(fCtype, length_word_of(c_len_ptr), sql_type, sql_len, sql_scale, &c_type, &c_len);
  uint32_t used = 0;
  const api_retcode rc = convert(sql_type, base + moved, static_cast<uint32_t>(room), sql_scale,
                                 c_type, c_ptr, c_len_ptr, column_length(sql_type, sql_len), used);
  if (rc == API_OK || rc == API_TRUNCATE) {
    // The converter may report more bytes than fitted. With 6 moved, room for 4 and 9 used, the
    // total becomes 10, not 15. After any other result the total stays as it was.
    const int64_t now = int64_t{moved} + (used < room ? used : room);
    *moved_len_ptr = static_cast<int32_t>(now);
    // The length field has 16 bits, so it is capped at 65535 and rewritten after each piece to
    // cover everything moved so far.
    if (varying) apgsvstrl(sql_ptr, static_cast<uint16_t>(now > UINT16_MAX ? UINT16_MAX : now));
  }
  return rc;
}

api_retcode put_row(attr_array* entries, uint16_t number_parms) {
  api_retcode combined = API_OK;
  for (uint16_t i = 0; i < number_parms; ++i) {
    attr_array& e = entries[i];
    if (e.esq_io == 1) continue;
    // The jump skips the test at the end of the loop, so a run of unbound parameters is traced one
    // by one instead of stopping at the first.
    if (e.bound != 1 || e.fParamType == SQL_PARAM_OUTPUT) {
      apd_value<apdk_uword>("not bound", static_cast<uint16_t>(i + 1));
      combined = API_FEW_BOUNDS;
      continue;
    }
    api_retcode r = API_OK;
    int32_t indicator = 0;
    e.null_flag = 0;
    if (e.pcbValue != nullptr) {
      const int32_t word = load_value<int32_t>(e.pcbValue);
      if (at_execution(word)) {
        r = API_NEED_DATA;
      } else if (word == SQL_NULL_DATA) {
        if (e.indicator == SQL_NULLABLE) {
          indicator = -1;
          e.null_flag = 1;
        } else {
          r = API_NULL_NOT_ALLOWED;
        }
      }
    }
    // Written for each bound parameter, also when no value is moved, so a -1 from an earlier
    // execution does not survive.
    if (e.opt_null_ptr != nullptr) store_value(e.opt_null_ptr, indicator);
    if (r == API_OK && e.null_flag == 0) {
      r = apgctoe(e.esq_type, e.esq_ptr, e.esq_len, e.esq_scale, &e.moved_len, e.c_type, e.rgbValue,
                  static_cast<uint32_t>(e.cbColDef), e.ibScale, e.pcbValue, e.fSqlType);
    }
    e.piece_state = r;
    // The pieces of a cut LONG value follow later.
    if (!(r == API_TRUNCATE && apgislong(e.sql_type))) combine_result(combined, r);
    // Truncation and data at execution let the loop go on, so the remaining ordinary parameters
    // are still moved before the application is asked for data. Any other failure ends it.
    if (combined != API_OK && combined != API_TRUNCATE && combined != API_NEED_DATA) break;
  }
  return combined;
}

}  // namespace

// The length of an input value in bytes. A null value counts as length 0 only when its length word
// says 0, else as -1. Negative marks without a meaning here are returned unchanged, and callers
// reject them as invalid lengths.
int32_t PA04CLEN(const int32_t* length_word, const void* value, int32_t default_length) {
  if (value == nullptr) return length_word != nullptr && load_value<int32_t>(length_word) == 0 ? 0 : -1;
  if (length_word == nullptr) return static_cast<int32_t>(std::strlen(static_cast<const char*>(value)));
  const int32_t word = load_value<int32_t>(length_word);
  if (word == SQL_NTS) return static_cast<int32_t>(std::strlen(static_cast<const char*>(value)));
  if (word == length_of_column) return default_length;
  return word;
}

// Reduces a date escape such as {d '1995-03-01'} to its first quoted symbol. A text without one is
// left as it is.
void pa04gpatchdate(char* text) {
  if (text == nullptr) return;
  char symbol[escape_symbol_size];
  int16_t quoted = 0;
  const char* p = text;
  while ((p = pa01NextSymbol(p, &quoted, symbol, sizeof symbol)) != nullptr) {
    if (quoted == 1) {
      std::memmove(text, symbol, std::strlen(symbol) + 1);
      return;
    }
  }
}

// Each comma becomes a decimal point, so "3,14" reads as 3.14. Commas are not taken as group
// separators: "1,234" becomes 1.234.
void pa04gpatchnumber(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p) {
    if (*p == ',') *p = '.';
  }
}

// Wraps move_in so that its several return paths share one exit note. The trace gets addresses and
// lengths, not the value. moved_len_ptr is read at once and must not be null.
api_retcode apgctos(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t* c_len_ptr) {
  apd_enter("apgctos");
  apd_value<apdk_sword>("sql_type", sql_type);
  apd_value<apdk_address>("sql_ptr", static_cast<const void*>(sql_ptr));
  apd_value<apdk_sdword>("sql_len", sql_len);
  apd_value<apdk_uword>("sql_scale", sql_scale);
  apd_value<apdk_sdword>("moved_len", *moved_len_ptr);
  apd_value<apdk_sword>("fCtype", fCtype);
  apd_value<apdk_address>("c_ptr", static_cast<const void*>(c_ptr));
  apd_value<apdk_address>("c_len_ptr", static_cast<const void*>(c_len_ptr));
  const api_retcode result =
      move_in(sql_type, sql_ptr, sql_len, sql_scale, moved_len_ptr, fCtype, c_ptr, c_len_ptr);
  apd_exit_result("apgctos", result);
  return result;
}

api_retcode apgctoe(int16_t esq_type, void* esq_ptr, int32_t esq_len, uint16_t esq_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, uint32_t cbColDef,
                    int16_t ibScale, int32_t* c_used_ptr, int16_t fSqlType) {
  apd_enter("apgctoe");
  apd_value<apdk_sword>("esq_type", esq_type);
  apd_value<apdk_sword>("fCtype", fCtype);
  apd_value<apdk_udword>("cbColDef", cbColDef);
  apd_value<apdk_sword>("ibScale", ibScale);
  apd_value<apdk_sword>("fSqlType", fSqlType);
  int16_t sql_type = 0;
  int32_t sql_len = 0;
  uint16_t sql_scale = 0;
  api_retcode result = API_NOT_OK;
  if (apgstys(esq_type, esq_len, esq_scale, &sql_type, &sql_len, &sql_scale) == 1) {
    int16_t c_type = fCtype;
    // The default is resolved from the SQL type the application declared. Left to apgctos, it
    // would follow the column's type, which can differ.
    if (fCtype == SQL_C_DEFAULT) {
      int32_t ignored = 0;
      apgstyc(fCtype, 0, fSqlType, sql_len, sql_scale, &c_type, &ignored);
    }
    result = apgctos(sql_type, esq_ptr, sql_len, sql_scale, moved_len_ptr, c_type, c_ptr,
                     c_used_ptr);
  }
  apd_exit_result("apgctoe", result);
  return result;
}

api_retcode apgput(attr_array* entries, uint16_t number_parms) {
  apd_enter("apgput");
  apd_value<apdk_uword>("number_parms", number_parms);
  const api_retcode result = entries != nullptr ? put_row(entries, number_parms) : API_NOT_OK;
  apd_exit_result("apgput", result);
  return result;
}

// Each call continues behind the parameter found last; a negative data_at_exec starts at the
// first. The return value is 1 in every case, so the caller reads stmt->data_at_exec to learn
// whether one was found.
int16_t pa04gparm(attr_array* entries, stmt_block* stmt, void** prgbValue, uint8_t nolong) {
  apd_enter("pa04gparm");
  apd_value<apdk_sword>("data_at_exec", stmt->data_at_exec);
  apd_value<apdk_byte>("nolong", nolong);
  int16_t found = no_data_at_exec;
  const int32_t start = stmt->data_at_exec < 0 ? 0 : stmt->data_at_exec + 1;
  for (int32_t i = start; entries != nullptr && i < stmt->number_parms; ++i) {
    const attr_array& e = entries[i];
    if (e.esq_io == 1 || e.bound != 1 || e.pcbValue == nullptr) continue;
    if (!at_execution(load_value<int32_t>(e.pcbValue)) || e.null_flag == 1) continue;
    // A non-zero nolong finds only parameters that are not LONG, and zero finds only LONG ones, so
    // the two groups are walked in separate searches.
    if (apgislong(e.sql_type) == (nolong != 0)) continue;
    found = static_cast<int16_t>(i);
    if (prgbValue != nullptr) *prgbValue = e.rgbValue;
    break;
  }
  stmt->data_at_exec = found;
  apd_exit("pa04gparm");
  apd_value<apdk_sword>("data_at_exec", found);
  return 1;
}

void apdtrval(const attr_array* entries, uint16_t count) {
  if (!apd_on() || entries == nullptr) return;
  apd_enter("apdtrval");
  for (uint16_t i = 0; i < count; ++i) {
    const attr_array& e = entries[i];
    if (e.bound != 1 || e.fParamType != SQL_PARAM_INPUT) continue;
    const int32_t word = e.pcbValue != nullptr ? load_value<int32_t>(e.pcbValue) : SQL_NTS;
    // A value at execution has a token in its place, not a value.
    if (at_execution(word)) continue;
    // A NULL parameter's buffer may hold leftovers, so a null pointer is passed instead of its
    // address.
    const void* value = word == SQL_NULL_DATA ? nullptr : e.rgbValue;
    switch (e.c_type) {
      case SQL_C_CHAR:
        // A text is shown by a length it states, or up to its NUL.
        if (word >= 0 || word == SQL_NTS || word == SQL_NULL_DATA) {
          apdmask(apdk_counted_text, "SQL_C_CHAR", value, word);
        }
        break;
      case SQL_C_SHORT:
      case SQL_C_SSHORT:
        apdmask(apdk_sword, "SQL_C_SHORT", value, 0);
        break;
      case SQL_C_USHORT:
        apdmask(apdk_uword, "SQL_C_USHORT", value, 0);
        break;
      case SQL_C_LONG:
      case SQL_C_SLONG:
        apdmask(apdk_sdword, "SQL_C_LONG", value, 0);
        break;
      case SQL_C_ULONG:
        apdmask(apdk_udword, "SQL_C_ULONG", value, 0);
        break;
      case SQL_C_FLOAT:
        apdmask(apdk_float, "SQL_C_FLOAT", value, 0);
        break;
      case SQL_C_DOUBLE:
        apdmask(apdk_double, "SQL_C_FLOAT", value, 0);
        break;
      case SQL_C_BINARY:
        apdmask(apdk_dump, "SQL_C_BINARY", value, word > 0 ? word : 0);
        break;
      default:
        break;
    }
  }
  apd_exit("apdtrval");
}
