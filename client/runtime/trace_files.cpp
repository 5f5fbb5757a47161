// The trace check at the start of a call and the result lines after a
// statement.
#include "client/runtime/trace_files.h"

#include <cstring>

#include "client/rte/virtual_files.h"

#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/trace_writer.h"

namespace {

constexpr int16_t profile_on = 0;
constexpr int16_t profile_with_clock = 11;

void number_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* label, int32_t value) {
  trace_clear(sqlca);
  trace_append(sqlca, label, 18);
  trace_append_number(sqlca, value, 12);
  p08vfwritetrace(sqlca, sqlxa);
}

}  // namespace

void p01xtracefilecheck(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca->sqlcaxa.xa_language = sqlxa->xa_language;
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr || a.trace == nullptr || a.options == nullptr) return;
  p03sqlcaareainit(sqlca);
  const sqlca_options_area& options = *a.options;
  if (a.trace->kind == 0) {
    if (sqlxa->xa_trace_kind == 0 && options.module_kind_switch == 0) {
      sqlxa->xa_trace_kind = options.module_kind_selector == 2 ? 4 : 5;
    }
    if (sqlxa->xa_trace_kind <= 3) sqlxa->xa_trace_kind = options.default_trace_kind;
  } else {
    sqlxa->xa_trace_kind = a.trace->kind;
  }
  if (options.profile_kind == profile_on || options.profile_kind == profile_with_clock) {
    p03sqlclock(sqlca, clock_start);
  }
}

void p01xtimetrace(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!command_trace_on(sqlca, sqlxa)) return;
  bool named = false;
  for (char c : sqlca->sqlresultname) named = named || c != ' ';
  if (named) {
    trace_clear(sqlca);
    trace_append(sqlca, "SQLRESULTNAME  :  ", 18);
    trace_append(sqlca, sqlca->sqlresultname, sizeof sqlca->sqlresultname);
    p08vfwritetrace(sqlca, sqlxa);
  }
  if (sqlca->sqlerrd[2] != 0) number_line(sqlca, sqlxa, "SQLERRD(INDEX_3) :", sqlca->sqlerrd[2]);
  if (sqlca->sqlerrd[5] != 0 && sqlca->sqlcode < 0) {
    number_line(sqlca, sqlxa, "SQLERRD(INDEX_6) :", sqlca->sqlerrd[5]);
  }
}

void p01xvfclosetrace(sqlcatype* sqlca) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (trace == nullptr || trace->fileno == 0) return;
  uint8_t result = 0;
  char errtext[40];
  sqlfclose(&trace->fileno, 0, &trace->pool, 0, nullptr, &result, errtext);
  trace->fileno = 0;
}
