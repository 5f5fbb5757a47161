// The runtime trace files: the trace check, opening and closing, the switch
// between the ".pct" and the ".prot" file, and the slow-statement trace's
// scratch file.
#include "client/runtime/trace_files.h"

#include <cstring>

#include "client/rte/memory.h"
#include "client/rte/process.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/trace_writer.h"

namespace {

inline constexpr int32_t rte_text_size = 40;
inline constexpr int32_t name_width = 64;
inline constexpr int32_t program_name_width = 18;
inline constexpr char scratch_name[] = "SQLTMP.pct";

bool areas_ready(const sqlcatype* sqlca) {
  const sqlca_areas& a = sqlca->areas;
  return a.packet != nullptr && a.trace != nullptr && a.options != nullptr;
}

// The length of a blank-padded name: up to its last character that is
// neither a blank nor a zero byte.
int32_t name_length(const char* name, int32_t width) {
  while (width > 0 && (name[width - 1] == ' ' || name[width - 1] == '\0')) --width;
  return width;
}

// Puts `n` characters into the 64-character name, blank-padded.
void set_name(char* field, const char* text, int32_t n) {
  std::memset(field, ' ', name_width);
  std::memcpy(field, text, static_cast<size_t>(n < name_width ? n : name_width));
}

// The name a trace takes when neither the caller nor the options gave one:
// the program name and an ending by operating-system kind.
void default_name(const sqlxatype* sqlxa, char* field) {
  int32_t length = sqlxa->xa_prog_length;
  if (length < 0) length = 0;
  if (length > program_name_width) length = program_name_width;
  length = name_length(sqlxa->xa_prog_name, length);
  const char* program = sqlxa->xa_prog_name;
  char name[name_width];
  int32_t n = 0;
  auto put = [&](const char* text, int32_t k) {
    std::memcpy(name + n, text, static_cast<size_t>(k));
    n += k;
  };
  switch (sqlxa->xa_os_kind) {
    case 1: case 3: case 4: case 5:
      put(program, length);
      put(".pct", 4);
      break;
    case 2:
      put("RVXULG:", 7);
      put(program, length);
      put(".PCT", 4);
      break;
    case 11:
      put("#PCTRACE", 8);
      break;
    default:
      put(program, length);
      put("  PCTRACE", 9);
      break;
  }
  set_name(field, name, n);
}

// Runtime error 58 with the runtime environment's text at message
// positions 26 to 65, and the exit code 7.
void open_failed(sqlcatype* sqlca, const char* errtext) {
  p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_trace_open);
  std::memcpy(sqlca->sqlerrmc + 25, errtext, rte_text_size);
  sqlca->sqlerrml = 65;
  sqlresult(7);
}

// Opens `name` as a text file in `direction`; the file number, or 0 after a
// failure (whose text goes to `errtext`).
int32_t open_file(const char* name, uint8_t direction, const int32_t* pool, char* errtext) {
  int32_t fileno = 0;
  uint8_t format = sql_vf_text;
  int32_t reclen = 0;
  uint8_t result = 1;
  sqlfopen(name, direction, 0, &fileno, &format, &reclen, pool, 0, nullptr, &result, errtext);
  return result == 0 ? fileno : 0;
}

void close_file(int32_t* fileno, const int32_t* pool) {
  if (*fileno == 0) return;
  uint8_t result = 0;
  char errtext[rte_text_size];
  sqlfclose(fileno, 0, pool, 0, nullptr, &result, errtext);
  *fileno = 0;
}

// The trace off for the rest of the process.
void trace_off_for_good(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca->areas.trace->fileno = 0;
  sqlca->areas.trace->kind = trace_off;
  sqlxa->xa_trace_kind = trace_off;
}

// The name the switch moves to: ".pct" becomes ".prot" and back. False
// for a name with neither ending, and for a ".pct" name that has no room
// left for the longer ending.
bool switched_name(const char* name, char* field) {
  const int32_t n = name_length(name, name_width);
  auto ends_with = [&](const char* ending, int32_t k) {
    return n > 4 && std::memcmp(name + n - k, ending, static_cast<size_t>(k)) == 0;
  };
  char next[name_width + 1];
  if (ends_with(".pct", 4)) {
    if (n + 1 > name_width) return false;
    std::memcpy(next, name, static_cast<size_t>(n - 4));
    std::memcpy(next + n - 4, ".prot", 5);
    set_name(field, next, n + 1);
    return true;
  }
  if (ends_with(".prot", 5)) {
    std::memcpy(next, name, static_cast<size_t>(n - 5));
    std::memcpy(next + n - 5, ".pct", 4);
    set_name(field, next, n - 1);
    return true;
  }
  return false;
}

}  // namespace

void p01xtracefilecheck(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca->sqlcaxa.xa_language = sqlxa->xa_language;
  p03sqlcaareainit(sqlca);
  if (!areas_ready(sqlca)) return;
  sqlca_areas& a = sqlca->areas;
  sqlca_trace_area* trace = a.trace;
  const sqlca_options_area& options = *a.options;

  if (a.packet->trace_file_state == trace_file_closed_after_command) {
    p01xvfopentrace(sqlca);
    a.packet->trace_file_state = trace_file_reopened;
  }

  if (trace->kind == 0) {
    if (sqlxa->xa_trace_kind == 0 && options.module_kind_switch == 0) {
      sqlxa->xa_trace_kind = options.module_kind_selector == 2 ? 4 : 5;
    }
    if (sqlxa->xa_trace_kind <= trace_long) sqlxa->xa_trace_kind = options.default_trace_kind;
  } else {
    sqlxa->xa_trace_kind = trace->kind;
  }

  if (trace->fileno == 0 && sqlxa->xa_trace_kind != trace_off) {
    if (field_is_blank(trace->tracefile)) {
      if (!field_is_blank(options.tracefile)) {
        std::memcpy(trace->tracefile, options.tracefile, sizeof trace->tracefile);
      } else {
        default_name(sqlxa, trace->tracefile);
      }
    }
    p01xmaxsectrinit(sqlca);
    p01xvfopentrace(sqlca);
    if (sqlca->sqlcode != 0) trace_off_for_good(sqlca, sqlxa);
  }

  if (p03profiling(sqlca)) p03sqlclock(sqlca, clock_start);
}

void p01xvfopentrace(sqlcatype* sqlca) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (sqlca->sqlcode < 0 || trace == nullptr || sqlca->areas.packet == nullptr) return;
  const bool append = sqlca->areas.packet->trace_file_state == trace_file_closed_after_command;
  char errtext[rte_text_size];
  trace->fileno =
      open_file(trace->tracefile, append ? sql_vf_append : sql_vf_overwrite, &trace->pool, errtext);
  if (trace->fileno == 0) open_failed(sqlca, errtext);
}

void p01xvfclosetrace(sqlcatype* sqlca) {
  if (sqlca_trace_area* trace = sqlca->areas.trace) close_file(&trace->fileno, &trace->pool);
}

void p01xfinishtrace(sqlcatype* sqlca) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (trace == nullptr) return;
  close_file(&trace->fileno, &trace->pool);
  close_file(&trace->real_fileno, &trace->real_pool);
}

// ---- The switch -------------------------------------------------------------------------

void trace_count_statement(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_options_area* options = sqlca->areas.options;
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (++trace->since_switch < options->switch_count) return;
  trace->since_switch = 0;
  char next[name_width];
  if (!switched_name(trace->tracefile, next)) {
    options->switch_count = 0;
    return;
  }
  p01xvfclosetrace(sqlca);
  std::memcpy(trace->tracefile, next, sizeof trace->tracefile);
  const int32_t before = sqlca->sqlcode;
  p01xvfopentrace(sqlca);
  if (trace->fileno == 0 && sqlca->sqlcode != before) trace_off_for_good(sqlca, sqlxa);
}

// ---- The slow-statement trace ----------------------------------------------------------

void p01xmaxsectrinit(sqlcatype* sqlca) {
  sqlca_options_area* options = sqlca->areas.options;
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (options == nullptr || trace == nullptr) return;
  if (options->slow_threshold <= 0 || options->slow_scratch != nullptr) return;
  void* block = nullptr;
  uint8_t ok = 0;
  sqlallocat(slow_scratch_size, &block, &ok);
  if (ok == 0) return;  // no scratch block: the statements are traced as they come
  std::memset(block, 0, slow_scratch_size);
  options->slow_scratch = static_cast<unsigned char*>(block);
  std::memcpy(trace->real_tracefile, trace->tracefile, sizeof trace->real_tracefile);
  set_name(trace->tracefile, scratch_name, sizeof scratch_name - 1);
  trace->real_pool = trace->pool;
  trace->slow_copy = 1;
  char errtext[rte_text_size];
  trace->real_fileno = open_file(trace->real_tracefile, sql_vf_overwrite, &trace->real_pool, errtext);
  // The slow statements would be copied into nothing: the trace fails here
  // as its first open would.
  if (trace->real_fileno == 0) open_failed(sqlca, errtext);
}

void p01xwrtrmaxsec(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_options_area* options = sqlca->areas.options;
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (options == nullptr || trace == nullptr || options->slow_scratch == nullptr) return;
  p01xvfclosetrace(sqlca);
  if (sqlca->sqlerrd[4] > 0) {
    p01xcopy_trmaxsec(sqlca, sqlxa);
    trace->slow_copy = 1;
  }
  if (sqlxa->xa_trace_kind != trace_off) p01xvfopentrace(sqlca);
}

void p01xopentrmaxsec(sqlcatype* sqlca) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (trace == nullptr) return;
  char errtext[rte_text_size];
  int32_t fileno = 0;
  uint8_t format = sql_vf_text;
  int32_t reclen = 0;
  uint8_t result = 1;
  sqlfopen(trace->tracefile, sql_vf_read, 0, &fileno, &format, &reclen, &trace->pool, 0, nullptr,
           &result, errtext);
  if (result == 0) {
    trace->fileno = fileno;
  } else if (result != 2) {  // 2: an empty scratch file, nothing to copy
    open_failed(sqlca, errtext);
  }
}

void p01xcopy_trmaxsec(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (trace == nullptr) return;
  p01xopentrmaxsec(sqlca);
  if (trace->fileno == 0) return;
  char line[sql_vf_block];
  char errtext[rte_text_size];
  for (;;) {
    int32_t length = 0;
    uint8_t result = 0;
    sqlfread(&trace->fileno, line, sizeof line, &length, &result, errtext);
    if (result != 0) break;
    sqlfwrite(&trace->real_fileno, line, length, &result, errtext);
    if (result != 0) {
      p01xvfclosetrace(sqlca);
      trace_write_failed(sqlca, sqlxa, errtext);
      return;
    }
  }
  p01xvfclosetrace(sqlca);
}
