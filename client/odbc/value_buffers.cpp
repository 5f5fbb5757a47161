// Value buffers: a described sqlda into a bind array with the size of the
// row's value buffer, the set-up of one row (value addresses, indicator
// words and the sqlvar's host fields), and the LONG buffers' locks.
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"

namespace {

// A nullable entry takes one such word in the row's value buffer, directly behind its value.
// populate, set_up and apgbsiz each count it, so their sums must stay in step.
constexpr int32_t indicator_bytes = 4;

// Any colmode other than 0 and 1 gives unknown, and such a column gets no indicator word in the
// value buffer.
int16_t nullability(int16_t colmode) {
  if (colmode == 0) return SQL_NO_NULLS;
  if (colmode == 1) return SQL_NULLABLE;
  return SQL_NULLABLE_UNKNOWN;
}

// Sums in 64 bits the room that set_up later hands out. A nullable byte column of length 10 has a
// slot of 13 and adds 17. On failure *size_ptr still receives the sum so far, so only the result
// tells whether it can be used.
api_retcode populate(sqldatype* sqlda, attr_array* entries, uint16_t count, uint32_t* size_ptr,
                     const stmt_block* stmt) {
  int64_t size = 0;
  api_retcode result = API_OK;
  const sqlvartype* vars = sqlda_entries(sqlda);
  if (count > sqlda->sqlmax) {
    apd_value<apdk_uword>("** too many ** count", count);
    result = API_NOT_OK;
  }
  for (uint16_t i = 0; i < count && result == API_OK; ++i) {
    const sqlvartype& v = vars[i];
    attr_array& e = entries[i];
    // Nothing of an earlier description may point into a freed buffer.
    e.null_flag = 0;
    e.moved_len = 0;
    e.last_data = 0;
    e.esq_ptr = nullptr;
    e.opt_null_ptr = nullptr;
    e.esq_type = v.coltype;
    e.esq_io = v.colio;
    e.indicator = nullability(v.colmode);
    if (e.indicator == SQL_NULLABLE) size += indicator_bytes;
    described_type d{};
    if (!describe_coltype(v.coltype, v.collength, v.colfrac, stmt->long_size, d)) {
      apd_value<apdk_sword>("** unknown ** coltype", v.coltype);
      result = API_NOT_OK;
      break;
    }
    e.sql_type = d.sql_type;
    e.precision = d.precision;
    e.esq_len = d.esq_len;
    e.esq_scale = d.scale;
    // A LONG value lies in its own buffer, so a nullable LONG column adds just the 4 bytes of its
    // indicator word.
    if (!apgislong(e.sql_type)) size += e.esq_len;
  }
  if (size > UINT32_MAX) {
    size = UINT32_MAX;
    result = API_NOT_OK;
  }
  *size_ptr = static_cast<uint32_t>(size);
  return result;
}

// Walks the entries in the order populate summed them and packs them without padding: a nullable
// slot of 13 at offset 0 puts its word at 13 and the next entry at 17. A failure leaves the
// earlier entries set and their LONG buffers locked until apgunset.
api_retcode set_up(sqldatype* sqlda, attr_array* entries, uint16_t count, void* buffer,
                   uint32_t buffer_size) {
  if (count > sqlda->sqlmax) return API_NOT_OK;
  sqlvartype* vars = sqlda_entries(sqlda);
  auto* position = static_cast<unsigned char*>(buffer);
  uint64_t total = 0;
  for (uint16_t i = 0; i < count; ++i) {
    attr_array& e = entries[i];
    sqlvartype& v = vars[i];
    int16_t host_type = 0;
    int32_t host_length = 0;
    if (apgstyh(&e, &host_type, &host_length) != 1) return API_NOT_OK;
    void* address = nullptr;
    int64_t step = 0;
    if (apgislong(e.sql_type)) {
      if (pa04gglad(&address, &e) != API_OK) return API_NOT_OK;
    } else {
      address = position;
      step = e.esq_len;
    }
    const bool nullable = e.indicator == SQL_NULLABLE;
    // The room is checked before anything of the entry is written.
    const int64_t taken = step + (nullable ? indicator_bytes : 0);
    // A negative slot would move the position backwards, so it is refused too. An entry that ends
    // exactly at buffer_size still fits.
    if (step < 0 || total + static_cast<uint64_t>(taken) > buffer_size) {
      apd_value<apdk_udword>("length + used", static_cast<uint32_t>(total + taken));
      return API_NOT_OK;
    }
    if (apgisvstr(e.sql_type)) {
      // The length word starts as the room behind it, limited to what 2 bytes can hold: a non-LONG
      // slot of 13 gives 11.
      const int32_t held = host_length - 2;
      apgsvstrl(address, static_cast<uint16_t>(held < 0 ? 0 : held > UINT16_MAX ? UINT16_MAX : held));
    }
    e.esq_ptr = address;
    e.last_data = 0;
    e.moved_len = 0;
    e.null_flag = 0;
    v.hostvartype = host_type;
    // This overwrites the described length that populate reads, so apgpopu has to run on the sqlda
    // before apgset does.
    v.collength = host_length;
    v.hostvaraddr = address;
    v.hostvarsize = value_slot_size(e);
    if (nullable) {
      // For a LONG entry step is 0, so the word lies at the current position itself. The runtime
      // and the entry share this one word.
      auto* word = reinterpret_cast<int32_t*>(position + step);
      v.hostindaddr = word;
      e.opt_null_ptr = word;
    } else {
      // The runtime gets an indicator address here as well, but inside the sqlvar, so the sqlda
      // must stay in place while it is in use.
      v.hostindaddr = &v.hostindicator;
      e.opt_null_ptr = nullptr;
    }
    position += taken;
    total += static_cast<uint64_t>(taken);
  }
  return API_OK;
}

}  // namespace

api_retcode apgpopu(sqldatype* sqlda, attr_array* entries, uint16_t count, uint32_t* size_ptr,
                    const stmt_block* stmt) {
  apd_enter("apgpopu");
  apd_value<apdk_address>("sqlda", static_cast<const void*>(sqlda));
  apd_value<apdk_address>("attr", static_cast<const void*>(entries));
  apd_value<apdk_uword>("count", count);
  const api_retcode result = populate(sqlda, entries, count, size_ptr, stmt);
  apd_value_at<apdk_udword>("*size_ptr", size_ptr);
  apd_exit_result("apgpopu", result);
  return result;
}

// Unlike populate, this counts the length of LONG entries too: a nullable LONG of 1000 gives 1004
// here and 4 there. A sum beyond INT32_MAX is cut to it without an error.
int32_t apgbsiz(const attr_array* entries, uint16_t count) {
  apd_enter("apgbsiz");
  apd_value<apdk_uword>("count", count);
  int64_t size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const attr_array& e = entries[i];
    size += e.esq_len;
    if (e.indicator == SQL_NULLABLE) size += indicator_bytes;
  }
  const int32_t result = static_cast<int32_t>(size > INT32_MAX ? INT32_MAX : size < 0 ? 0 : size);
  apd_exit("apgbsiz");
  apd_value<apdk_sdword>("size", result);
  return result;
}

api_retcode apgset(sqldatype* sqlda, attr_array* entries, uint16_t count, void* buffer,
                   uint32_t buffer_size, int16_t iotype) {
  apd_enter("apgset");
  apd_value<apdk_address>("sqlda", static_cast<const void*>(sqlda));
  apd_value<apdk_address>("attr", static_cast<const void*>(entries));
  apd_value<apdk_uword>("count", count);
  apd_value<apdk_address>("buffer", static_cast<const void*>(buffer));
  apd_value<apdk_udword>("buffer_size", buffer_size);
  apd_value<apdk_sword>("iotype", iotype);
  const api_retcode result = set_up(sqlda, entries, count, buffer, buffer_size);
  apd_exit_result("apgset", result);
  return result;
}

// Gives back the locks that set_up took through pa04gglad. The value addresses in the entries are
// not cleared; the next apgset fetches them anew.
void apgunset(attr_array* entries, uint16_t count) {
  apd_enter("apgunset");
  apd_value<apdk_uword>("count", count);
  for (uint16_t i = 0; i < count; ++i) {
    if (entries[i].longhnld != 0) apdunlk(entries[i].longhnld);
  }
  apd_exit("apgunset");
}

// On success the buffer stays locked, and the caller has to see to the unlock. A zero handle, one
// of another kind or a failed lock gives API_NOT_OK with a null address.
api_retcode pa04gglad(void** address, const attr_array* entry) {
  apd_enter("pa04gglad");
  apd_value<apdk_handle>("longhnld", entry->longhnld);
  *address = nullptr;
  if (entry->longhnld != 0 && apdkind(entry->longhnld) == apd_kind::attached) {
    *address = apdlock(entry->longhnld);
  }
  const api_retcode result = *address != nullptr ? API_OK : API_NOT_OK;
  apd_exit_result("pa04gglad", result);
  return result;
}
