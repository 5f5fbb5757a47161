// The statement option checker.
#include "client/odbc/statement_options.h"

#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/driver_records.h"

int32_t pa07blockmodus = 1;

namespace {

bool async_offered() { return pa07blockmodus == 2 || pa07blockmodus == 4; }

// The key for the option and value; *word and *value name what to store
// (word -1: nothing).
uint16_t check(uint16_t fOption, uint32_t vParam, const dbc_block* dbc, int* word,
               uint32_t* value) {
  *word = -1;
  *value = vParam;
  const auto store = [&](int w) {
    *word = w;
    return key_00000;
  };
  const bool flag = vParam <= 1;
  switch (fOption) {
    case SQL_QUERY_TIMEOUT:
      return store(opt_query_timeout);
    case SQL_MAX_ROWS:
      return store(opt_max_rows);
    case SQL_MAX_LENGTH:
      return store(opt_max_length);
    case SQL_BIND_TYPE:
      return store(opt_bind_type);
    case SQL_KEYSET_SIZE:
      return store(opt_keyset_size);
    case SQL_NOSCAN:
      return flag ? store(opt_noscan) : key_S1009;
    case SQL_ASYNC_ENABLE:
      if (!async_offered()) return key_S1C00;
      return flag ? store(opt_async_enable) : key_S1009;
    case SQL_CURSOR_TYPE:
      if (vParam > SQL_CURSOR_STATIC) return key_S1C00;
      if (vParam == SQL_CURSOR_FORWARD_ONLY ||
          (dbc != nullptr && dbc->sqlmode == SQL_SQLMODE_CORVAN)) {
        return store(opt_cursor_type);
      }
      store(opt_cursor_type);
      *value = SQL_CURSOR_FORWARD_ONLY;
      return key_01S02;
    case SQL_CONCURRENCY:
      return vParam >= SQL_CONCUR_READ_ONLY && vParam <= SQL_CONCUR_VALUES
                 ? store(opt_concurrency)
                 : key_S1C00;
    case SQL_ROWSET_SIZE:
      return vParam != 0 ? store(opt_rowset_size) : key_S1009;
    case SQL_SIMULATE_CURSOR:
      if (vParam == 0) return key_00000;
      return vParam <= 2 ? key_01S02 : key_S1C00;
    case SQL_RETRIEVE_DATA:
      return flag ? store(opt_retrieve_data) : key_S1C00;
    case SQL_USE_BOOKMARKS:
      return flag ? store(opt_use_bookmarks) : key_S1C00;
    case SQL_PREPARE_UNANALYSED:
      return flag ? store(opt_prepare_unanalysed) : key_S1009;
    default:
      return key_S1092;
  }
}

}  // namespace

uint16_t pa11setstmtopt(uint16_t fOption, uint32_t vParam, int32_t* options, int16_t state,
                        const dbc_block* dbc) {
  apd_enter("pa11setstmtopt");
  apd_value<apdk_uword>("fOption", fOption);
  apd_value<apdk_udword>("vParam", vParam);
  apd_value<apdk_sword>("state", state);
  uint16_t key = key_00000;
  const bool cursor_shaping = fOption == SQL_CURSOR_TYPE || fOption == SQL_CONCURRENCY ||
                              fOption == SQL_SIMULATE_CURSOR || fOption == SQL_USE_BOOKMARKS;
  if (state != stmt_allocated && state != stmt_prepared && cursor_shaping) {
    key = state == stmt_executed ? key_S1011 : key_24000;
  } else {
    int word = -1;
    uint32_t value = 0;
    key = check(fOption, vParam, dbc, &word, &value);
    if (word >= 0 && options != nullptr) options[word] = static_cast<int32_t>(value);
  }
  apd_exit("pa11setstmtopt");
  apd_value<apdk_uword>("sqlkey", key);
  return key;
}
