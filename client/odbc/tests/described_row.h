// A hand-built descriptor with its bind array, described as prepare
// describes them, for the tests of value buffers and value movement; and
// the short ways to bind an entry as the bind calls would.
#pragma once

#include <cstring>
#include <vector>

#include "client/odbc/driver_records.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/value_movement.h"

namespace driver_test {

struct Column {
  int16_t coltype;
  int32_t length;
  int16_t colmode;  // 0 NOT NULL, 1 NULL allowed
  int16_t frac = 0;
};

struct DescribedRow {
  // colio 1 for result columns, 0 for input parameters.
  explicit DescribedRow(const std::vector<Column>& columns, int16_t colio = 1,
                        int32_t long_size = 32767)
      : count(static_cast<uint16_t>(columns.size())), memory(sqlda_size(count)), entries(count) {
    sqlda = reinterpret_cast<sqldatype*>(memory.data());
    sqlda_init(sqlda, count);
    for (uint16_t i = 0; i < count; ++i) {
      sqlvartype& v = sqlda_entries(sqlda)[i];
      v.coltype = columns[i].coltype;
      v.collength = columns[i].length;
      v.colfrac = columns[i].frac;
      v.colmode = columns[i].colmode;
      v.colio = colio;
    }
    sqlda->sqln = static_cast<int16_t>(count);
    stmt.long_size = long_size;
    ok = apgpopu(sqlda, entries.data(), count, &size, &stmt);
  }
  sqlvartype& var(int i) { return sqlda_entries(sqlda)[i]; }
  // A value buffer of the size described, and the row set up in it.
  api_retcode set_up(int16_t iotype = 1) {
    buffer.assign(size, 0);
    return apgset(sqlda, entries.data(), count, buffer.data(), size, iotype);
  }

  uint16_t count;
  std::vector<unsigned char> memory;
  sqldatype* sqlda = nullptr;
  std::vector<attr_array> entries;
  stmt_block stmt{};
  uint32_t size = 0;
  api_retcode ok = API_NOT_OK;
  std::vector<unsigned char> buffer;
};

// A result column bound as SQLBindCol binds it (its usable length given).
inline void bind_column(attr_array& e, int16_t c_type, void* buffer, int32_t max,
                        int32_t* length) {
  e.bound = 1;
  e.c_type = c_type;
  e.rgbValue = buffer;
  e.cbValue = max;
  e.cbValueMax = max;
  e.pcbValue = length;
  e.fParamType = SQL_PARAM_OUTPUT;
}

// An input parameter bound as SQLBindParameter binds it.
inline void bind_input(attr_array& e, int16_t c_type, int16_t sql_type, const void* value,
                       int32_t* length) {
  e.bound = 1;
  e.c_type = c_type;
  e.fSqlType = sql_type;
  e.rgbValue = const_cast<void*>(value);
  e.pcbValue = length;
  e.fParamType = SQL_PARAM_INPUT;
}

inline void put_i32(void* p, int32_t v) { std::memcpy(p, &v, 4); }

}  // namespace driver_test
