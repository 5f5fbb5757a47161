// Output movement: the values of a fetched row or the output parameters
// of an execution into the application's buffers, one value at a time
// through the dispatch to the column-to-C converters, and LONG values
// piece by piece through the long-piece source (the LONG engine call,
// unless a test has put its own in place).
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_conversion.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"

namespace {

// ---- The long-piece source -----------------------------------------------------------------

// The LONG engine call; a failed read leaves its outcome in the engine
// block, where the API function finds the kernel's code and text.
int16_t engine_piece(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                     int16_t* column) {
  // A missing block yields success with column 0, which move_long_column takes as the end of the
  // value, so its piece loop stops after one pass.
  if (esq == nullptr || dbc == nullptr || stmt == nullptr) {
    *column = 0;  // no statement, no transfer
    return 1;
  }
  apegetl(esq, dbc, stmt, entries, column);
  // The return value tells only whether a piece was read: 1 goes on, 0 makes move_long_column fail
  // the column with API_NOT_OK. SQL codes other than 0 count as failure here, warnings included.
  if (esq->sqlca.sqlcode == 0) return 1;
  aperetg(esq);
  return 0;
}

constexpr long_piece_source default_source = {pa30longcolumn, engine_piece};
// Shared by all statements and read at each use, so a replacement takes effect at the next column
// or piece.
const long_piece_source* source = &default_source;

// ---- Dispatch -----------------------------------------------------------------------------

bool accepted_by_date(int16_t c) {
  return c == SQL_C_CHAR || c == SQL_C_BINARY || c == SQL_C_DATE || c == SQL_C_TIME ||
         c == SQL_C_TIMESTAMP;
}

// Date, time and timestamp targets are absent here, so a number bound to one of them is refused in
// dispatch before a converter runs.
bool accepted_by_numeric(int16_t c) {
  switch (c) {
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_ULONG:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_SSHORT:
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_BINARY:
    case SQL_C_CHAR:
    case SQL_C_LONG:
    case SQL_C_SHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
      return true;
    default:
      return false;
  }
}

// `double_byte`: the value of a double-byte column, whose length word the
// runtime writes in characters of two bytes.
api_retcode dispatch(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                     int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t c_len,
                     int32_t* c_used_ptr, bool double_byte) {
  // Converts one value and keeps its resume position in *moved_len_ptr: 0 starts the value, a
  // positive count is how far earlier calls got, and -1 marks an empty value already delivered.
  // Callers reset it to 0 when new data arrives in the slot.
  if (sql_ptr == nullptr) return API_NOT_OK;
  auto* value = static_cast<unsigned char*>(sql_ptr);
  int32_t value_length = sql_len > 0 ? sql_len : 0;
  int16_t in_type = sql_type;
  if (apgisvstr(sql_type)) {
    // The bytes behind the length word, never more than the slot holds
    // with the NUL behind them.
    const int64_t slot = apgislong(sql_type) ? int64_t{sql_len} + 3 : sql_len;
    // The 3 bytes are the two-byte length word and the closing NUL. A LONG size leaves them out
    // and the other types include them: a LONG of sql_len 10 and a VARCHAR of sql_len 13 both have
    // room for 10 data bytes. The 64-bit sum keeps a LONG size near INT32_MAX from overflowing.
    if (slot < 3) return API_NOT_OK;
    const auto most = static_cast<int32_t>(slot - 3);
    // The stored length comes from the buffer, so it is converted to bytes first and then capped
    // at the slot: 5 double-byte characters count as 10 bytes. Without the cap the NUL below could
    // land outside the slot.
    int64_t stored = apggvstrl(sql_ptr);
    if (double_byte) stored *= 2;
    if (stored > most) stored = most;
    value = apgvstraddr(sql_ptr);
    value[stored] = '\0';
    value_length = static_cast<int32_t>(stored);
  }
  if (apgischar(sql_type)) {
    // Only apfchar receives in_type; the type tests further down still use sql_type.
    if (sql_type == SQL_CHAR) in_type = SQL_VARCHAR;
    // A LONG piece may fill a buffer larger than the LONG size.
    if (!apgislong(sql_type) && c_len > sql_len) c_len = sql_len;
  }
  int16_t c_type = fCtype;
  int32_t length = c_len;
  // The requested type and length are only starting values: apgstyc may replace both, so
  // everything below works with c_type and length and no longer with fCtype and c_len.
  apgstyc(fCtype, c_len, sql_type, sql_len, sql_scale, &c_type, &length);
  // Fixed-size C types take their own size whatever buffer length the
  // application gave.
  if (const int32_t fixed = c_type_size(c_type); fixed != 0) {
    // A fixed-size target has no use for a missing buffer, whereas a variable-length one goes on
    // with a length of 0.
    if (c_ptr == nullptr) return API_INVALID_LENGTH;
    length = fixed;
  }
  if (c_ptr == nullptr) length = 0;
  if (length < 0) return API_INVALID_LENGTH;
  int32_t moved = *moved_len_ptr;
  // An empty value needs its own end mark, because a position of 0 could not tell "not yet
  // delivered" from "delivered". The first call returns API_OK, writes an empty string to a
  // character target and sets -1; the next call returns API_NO_DATA_FOUND.
  if (value_length == 0) {
    if (c_used_ptr != nullptr) store_value<int32_t>(c_used_ptr, 0);
    if (moved == -1) return API_NO_DATA_FOUND;
    if (c_type == SQL_C_CHAR && c_ptr != nullptr && length >= 1) static_cast<char*>(c_ptr)[0] = '\0';
    *moved_len_ptr = -1;
    return API_OK;
  }
  uint32_t done = moved > 0 ? static_cast<uint32_t>(moved) : 0;
  uint32_t used = 0;
  const auto out_length = static_cast<uint32_t>(length);
  // This result stands when no converter is called, that is for a refused C type or an unknown SQL
  // type.
  api_retcode rc = API_NOT_OK;
  if (apgistime(sql_type)) {
    if (accepted_by_date(c_type)) {
      rc = apfdate(value, static_cast<uint32_t>(value_length), done, sql_type, c_ptr, out_length,
                   c_type, used);
    } else {
      apd_value<apdk_sword>("can't convert to", c_type);
    }
  } else if (sql_type == SQL_BIT || apgisnum(sql_type)) {
    if (accepted_by_numeric(c_type)) {
      rc = apfnumeric(value, static_cast<uint32_t>(value_length), static_cast<int16_t>(sql_scale),
                      done, sql_type, c_ptr, out_length, c_type, used);
    } else {
      apd_value<apdk_sword>("format not supported", c_type);
    }
  } else if (apgisbin(sql_type)) {
    rc = apfbinary(value, static_cast<uint32_t>(value_length), done, sql_type, c_ptr, out_length,
                   c_type, used);
  } else if (apgischar(sql_type)) {
    rc = apfchar(value, static_cast<uint32_t>(value_length), done, in_type, c_ptr, out_length,
                 c_type, used);
  } else {
    apd_value<apdk_sword>("** unknown ** sql_type", sql_type);
  }
  *moved_len_ptr = static_cast<int32_t>(done > INT32_MAX ? INT32_MAX : done);
  // Other results leave the caller's length word untouched. A cut LONG value reports SQL_NO_TOTAL
  // because only one piece is at hand here and the full length is unknown; move_long_column later
  // turns that mark into the length the connection asks for.
  if ((rc == API_OK || rc == API_TRUNCATE) && c_used_ptr != nullptr) {
    int32_t reported = static_cast<int32_t>(used > INT32_MAX ? INT32_MAX : used);
    if (rc == API_TRUNCATE && apgislong(sql_type)) reported = SQL_NO_TOTAL;
    store_value(c_used_ptr, reported);
  }
  return rc;
}

// ---- One value ------------------------------------------------------------------------------

api_retcode map_value(attr_array* entries, uint16_t count, uint16_t icol, const uint16_t* special,
                      int16_t c_type, void* c_data_ptr, int32_t c_data_max_len,
                      int32_t* c_data_used_ptr) {
  // Columns count from 1, so 0 is refused before it is used as an index.
  if (entries == nullptr || icol == 0 || icol > count) return API_NOT_OK;
  attr_array& e = entries[icol - 1];
  // A catalog row is mapped before its values are looked at: the mapping
  // may give a NULL precision its value.
  const uint16_t kind = special != nullptr ? *special : special_application;
  if (const catalog_type_columns* c = catalog_columns_of(kind)) {
    pa06MapDatatype(entries, count, icol, c->type_name, c->data_type, c->precision, c->length,
                    c->code_type);
  }
  if (apgisindi(e.opt_null_ptr)) {
    if (e.moved_len == -1) return API_NO_DATA_FOUND;
    if (c_data_used_ptr != nullptr) store_value<int32_t>(c_data_used_ptr, SQL_NULL_DATA);
    // The type is resolved even for a NULL, so that a request which apgstyc turns into SQL_C_CHAR
    // also leaves an empty string in the buffer instead of the previous row's text.
    int16_t real_type = c_type;
    int32_t real_length = c_data_max_len;
    apgstyc(c_type, c_data_max_len, e.sql_type, e.esq_len, e.esq_scale, &real_type, &real_length);
    if (c_data_ptr != nullptr && real_type == SQL_C_CHAR && c_data_max_len >= 1) {
      static_cast<char*>(c_data_ptr)[0] = '\0';
    }
    return API_OK;
  }
  if (e.esq_ptr == nullptr) return API_NOT_OK;
  // The entry's own moved_len is passed by address, so repeated calls for the same column continue
  // where the last one stopped.
  return apgetoc(e.esq_type, e.esq_ptr, e.esq_len, e.esq_scale, &e.moved_len, c_type, c_data_ptr,
                 c_data_max_len, c_data_used_ptr);
}

// ---- Rows ---------------------------------------------------------------------------------

api_retcode move_row(attr_array* entries, uint16_t number_cols, const uint16_t* special) {
  api_retcode combined = API_OK;
  // Columns after a cut value are still moved; API_NOT_OK ends the row at once and leaves the
  // later buffers as they were.
  for (uint16_t i = 0; i < number_cols && combined != API_NOT_OK; ++i) {
    attr_array& e = entries[i];
    if (e.esq_io == 0) continue;
    // Set before the skips below, so LONG and unbound columns get a current null flag too.
    e.null_flag = e.indicator == SQL_NULLABLE && apgisindi(e.opt_null_ptr) ? 1 : 0;
    // LONG columns are left to apgmovel, which can fetch their further pieces.
    if (apgislong(e.sql_type) || e.bound != 1 || (e.fParamType != 2 && e.fParamType != 4)) continue;
    // A new row starts each value from its beginning; a position left from the row before would
    // skip data or report its end.
    e.moved_len = 0;
    int32_t used = 0;
    const api_retcode r = apmsmap(entries, number_cols, static_cast<uint16_t>(i + 1), special,
                                  e.c_type, e.rgbValue, e.cbValueMax, &used);
    combine_result(combined, r);
    // For a NULL the local `used` is replaced by SQL_NULL_DATA.
    if ((combined == API_OK || combined == API_TRUNCATE) && e.pcbValue != nullptr) {
      store_value<int32_t>(e.pcbValue, e.null_flag == 1 ? SQL_NULL_DATA : used);
    }
  }
  return combined;
}

// The length a cut LONG value reports by the connection's rule.
int32_t truncated_length(int32_t rule, int32_t cbValue) {
  // With a buffer of 100 bytes, rule -1 reports 2147483647, -2 reports 100 and -3 reports 101; a
  // rule not listed is itself the reported length. The test for -3 keeps the addition from
  // overflowing.
  switch (rule) {
    case SQL_NO_TOTAL:
      return SQL_NO_TOTAL;
    case -1:
      return 2147483647;
    case -2:
      return cbValue;
    case -3:
      return cbValue < INT32_MAX ? cbValue + 1 : INT32_MAX;
    default:
      return rule;
  }
}

// The arguments that stay the same for all columns of one apgmovel call; count is that call's last
// column, beyond which map_value refuses to go.
struct long_move {
  env_block* env;
  dbc_block* dbc;
  stmt_block* stmt;
  attr_array* entries;
  uint16_t count;
};

// One LONG column; `previous_completed` says whether the LONG column
// handled before it in this call was read to its end, and says it of this
// one afterwards.
api_retcode move_long_column(const long_move& m, uint16_t col, bool& previous_completed) {
  attr_array& e = m.entries[col - 1];
  const uint16_t kind = m.stmt != nullptr ? static_cast<uint16_t>(m.stmt->special)
                                          : static_cast<uint16_t>(special_application);
  const uint16_t* special = &kind;
  if (apgisindi(e.opt_null_ptr)) {
    // No piece was read for a NULL, so the next LONG column may not rely on this one having been
    // finished.
    previous_completed = false;
    return apmsmap(m.entries, m.count, col, special, e.c_type, e.rgbValue, e.cbValue, e.pcbValue);
  }
  auto* p = static_cast<unsigned char*>(e.rgbValue);
  int32_t room = e.cbValue > 0 ? e.cbValue : 0;
  int32_t own_word = 0;
  // The local word stands in when the application gave none, so the delivered length can be read
  // back below in either case.
  int32_t* word = e.pcbValue != nullptr ? e.pcbValue : &own_word;
  int32_t w = load_value<int32_t>(word);
  const int16_t c = source->column_in_progress(m.stmt);
  apd_value<apdk_sword>("column in progress", c);
  int32_t f = 0;
  bool delivered = false;
  api_retcode r = API_OK;
  // With no column in progress, or one at or behind this column, the slot's content is delivered
  // first and f keeps its length. When an earlier column is in progress, the slot holds nothing of
  // this one yet and the delivery is skipped.
  if (c == 0 || c >= col) {
    r = apmsmap(m.entries, m.count, col, special, e.c_type, p, room, word);
    w = load_value<int32_t>(word);
    f = w;
    delivered = true;
  }
  const bool continues = delivered && r == API_OK && e.last_data != 1 && c == col;
  // Another column is in progress, this one not begun: it is read from its
  // start (the runtime leaves the other one), never left empty.
  const bool afresh = c > 0 && c < col && e.last_data != 1;
  // Reading goes on only after a delivery that fitted: once the first piece was cut, the buffer
  // has no place for more.
  if ((continues || previous_completed || afresh) && (!delivered || r == API_OK)) {
    if (delivered && f > 0 && p != nullptr) {
      // Later pieces go behind the bytes already delivered, and the room shrinks by the same
      // amount.
      p += f;
      room -= f;
    }
    w = 0;
    bool first_piece = true;
    int16_t number = 0;
    do {
      if (e.esq_ptr != nullptr) apgsvstrl(e.esq_ptr, 0);  // nothing stale is taken for a piece
      // The number goes in as the wanted column and comes back as the column still in progress; a
      // value below 1 means that this piece was the last.
      number = static_cast<int16_t>(col);
      api_esq_block* esq = m.env != nullptr ? &m.env->esq : nullptr;
      if (source->read_piece(esq, m.dbc, m.stmt, m.entries, &number) != 1) {
        // The value cannot be had whole: the call fails, nothing is
        // reported as complete.
        r = API_NOT_OK;
        break;
      }
      apd_value<apdk_sword>("column", number);
      if (number < 1) e.last_data = 1;
      // Each piece is a new value in the same slot. The reset also lets an empty last piece return
      // API_OK instead of API_NO_DATA_FOUND.
      e.moved_len = 0;
      int32_t used = 0;
      r = apmsmap(m.entries, m.count, col, special, e.c_type, p, room > 0 ? room : 0, &used);
      if (r == API_OK) {
        // The total is the first delivery plus all pieces, with f added once: 100 bytes delivered,
        // then pieces of 50 and 30, give 150 and then 180. A cut piece replaces the total by the
        // mark SQL_NO_TOTAL.
        w += used;
        if (p != nullptr) p += used;
        room -= used;
        if (first_piece) w += f;
      } else if (r == API_TRUNCATE) {
        w = used;
      }
      first_piece = false;
    } while (r == API_OK && number > 0);
    // True only when the loop ended because the last piece fitted; a cut or failed value leaves it
    // false.
    previous_completed = r == API_OK;
  } else {
    previous_completed = false;
  }
  // This covers a cut in the first delivery as well as in a later piece. The rule gets the whole
  // buffer size e.cbValue, not the room that was left.
  if (r == API_TRUNCATE && w == SQL_NO_TOTAL) {
    const int32_t rule = m.dbc != nullptr ? m.dbc->lvctrunc : SQL_NO_TOTAL;
    w = truncated_length(rule, e.cbValue);
  }
  if (e.pcbValue != nullptr) store_value(e.pcbValue, w);
  return r;
}

}  // namespace

// Only the pointer is kept, so the given source must outlive its use; a null pointer puts the
// engine's source back.
void set_long_piece_source(const long_piece_source* s) { source = s != nullptr ? s : &default_source; }

api_retcode apgstoc(int16_t sql_type, void* sql_ptr, int32_t sql_len, uint16_t sql_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t c_len,
                    int32_t* c_used_ptr) {
  apd_enter("apgstoc");
  apd_value<apdk_sword>("sql_type", sql_type);
  apd_value<apdk_address>("sql_ptr", static_cast<const void*>(sql_ptr));
  apd_value<apdk_sdword>("sql_len", sql_len);
  apd_value<apdk_uword>("sql_scale", sql_scale);
  // moved_len_ptr is read here before any check, so it must point to a valid position; c_used_ptr
  // may be null.
  apd_value<apdk_sdword>("moved_len", *moved_len_ptr);
  apd_value<apdk_sword>("fCtype", fCtype);
  apd_value<apdk_address>("c_ptr", static_cast<const void*>(c_ptr));
  apd_value<apdk_sdword>("c_len", c_len);
  const api_retcode result = dispatch(sql_type, sql_ptr, sql_len, sql_scale, moved_len_ptr, fCtype,
                                      c_ptr, c_len, c_used_ptr, false);
  apd_exit_result("apgstoc", result);
  return result;
}

api_retcode apgetoc(int16_t esq_type, void* esq_ptr, int32_t esq_len, uint16_t esq_scale,
                    int32_t* moved_len_ptr, int16_t fCtype, void* c_ptr, int32_t c_len,
                    int32_t* c_used_ptr) {
  apd_enter("apgetoc");
  apd_value<apdk_sword>("esq_type", esq_type);
  int16_t sql_type = 0;
  int32_t sql_len = 0;
  uint16_t sql_scale = 0;
  api_retcode result = API_NOT_OK;
  // An engine type without an SQL counterpart ends with API_NOT_OK and leaves the application's
  // buffers untouched.
  if (apgstys(esq_type, esq_len, esq_scale, &sql_type, &sql_len, &sql_scale) == 1) {
    const bool double_byte = esq_type == dtype_graphic || esq_type == dtype_vargraphic;
    if (double_byte) {
      // Called directly because apgstoc has no way to say that the length word counts two-byte
      // characters.
      result = dispatch(sql_type, esq_ptr, sql_len, sql_scale, moved_len_ptr, fCtype, c_ptr, c_len,
                        c_used_ptr, true);
    } else {
      result = apgstoc(sql_type, esq_ptr, sql_len, sql_scale, moved_len_ptr, fCtype, c_ptr, c_len,
                       c_used_ptr);
    }
  }
  apd_exit_result("apgetoc", result);
  return result;
}

api_retcode apmsmap(attr_array* entries, uint16_t count, uint16_t icol, const uint16_t* special,
                    int16_t c_type, void* c_data_ptr, int32_t c_data_max_len,
                    int32_t* c_data_used_ptr) {
  apd_enter("apmsmap");
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_sword>("c_type", c_type);
  apd_value<apdk_address>("c_data_ptr", static_cast<const void*>(c_data_ptr));
  apd_value<apdk_sdword>("c_data_max_len", c_data_max_len);
  // Both the row path and the LONG path come through here, so their NULL handling and catalog
  // mapping are the same.
  const api_retcode result = map_value(entries, count, icol, special, c_type, c_data_ptr,
                                       c_data_max_len, c_data_used_ptr);
  apd_exit_result("apmsmap", result);
  return result;
}

api_retcode apgmove(attr_array* entries, uint16_t number_cols, const uint16_t* special) {
  apd_enter("apgmove");
  apd_value<apdk_uword>("number_cols", number_cols);
  const api_retcode result = move_row(entries, number_cols, special);
  apd_exit_result("apgmove", result);
  return result;
}

api_retcode apgmovel(env_block* env, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                     uint16_t icol, int16_t last) {
  apd_enter("apgmovel");
  apd_value<apdk_uword>("icol", icol);
  apd_value<apdk_sword>("last", last);
  api_retcode result = API_OK;
  // Without entries or columns there is nothing to move, and the result stays API_OK.
  if (entries != nullptr && last > 0) {
    const long_move m{env, dbc, stmt, entries, static_cast<uint16_t>(last)};
    // Lives across the loop, since whether one LONG column was read to its end decides how the
    // next is handled.
    bool previous_completed = false;
    // An icol of 0 means all columns up to last, otherwise the run starts at icol. The 32-bit
    // counter can step past the largest 16-bit last without wrapping.
    for (int32_t col = icol == 0 ? 1 : icol; col <= last && result != API_NOT_OK; ++col) {
      const attr_array& e = entries[col - 1];
      if (e.bound != 1 || e.esq_io == 0 || !apgislong(e.sql_type)) continue;
      // A cut or a failure of one column is not hidden by the next.
      combine_result(result, move_long_column(m, static_cast<uint16_t>(col), previous_completed));
    }
  }
  apd_exit_result("apgmovel", result);
  return result;
}
