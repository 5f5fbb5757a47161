// The runtime trace's writer and the helpers that build its lines.
#include "client/runtime/trace_writer.h"

#include <cstdio>
#include <cstring>

#include "client/rte/process.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/runtime_errors.h"

namespace {

inline constexpr int32_t rte_text_size = 40;
inline constexpr int32_t invalid_value_bytes = 20;

sqlca_trace_area* trace_of(sqlcatype* sqlca) { return sqlca->areas.trace; }

}  // namespace

void p08vfwritetrace(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_trace_area* trace = trace_of(sqlca);
  if (trace == nullptr) return;
  // The stored length is brought into the range 0 to 80 first, so a bad value in the trace area
  // cannot make sqlfwrite read past the end of the line.
  int32_t length = trace->line_length;
  if (length < 0) length = 0;
  if (length > trace_line_width) length = trace_line_width;
  uint8_t result = 0;
  char errtext[rte_text_size];
  // The text has no terminating zero. Blanks stand in whatever part sqlfwrite leaves unset,
  // because trace_write_failed copies the full 40 characters into the message.
  std::memset(errtext, ' ', sizeof errtext);
  const int32_t fileno = trace->fileno;
  sqlfwrite(&fileno, trace->line, length, &result, errtext);
  trace->line_length = 0;
  if (result != 0) trace_write_failed(sqlca, sqlxa, errtext);
}

void trace_write_failed(sqlcatype* sqlca, sqlxatype* sqlxa, const char* errtext) {
  p08setruntimeerror(sqlca, rte_trace_write);
  std::memcpy(sqlca->sqlerrmc + 24, errtext, rte_text_size);
  sqlca->sqlerrml = 65;
  // With the kinds off and the file number 0, trace_open turns false and p03invaliderr returns at
  // once, so the same failure is not raised again for its lines.
  sqlxa->xa_trace_kind = trace_off;
  if (sqlca_trace_area* trace = trace_of(sqlca)) {
    trace->kind = trace_off;
    trace->fileno = 0;
  }
  sqlresult(7);
}

bool trace_open(const sqlcatype* sqlca) {
  return sqlca->areas.trace != nullptr && sqlca->areas.trace->fileno != 0;
}

void trace_append(sqlcatype* sqlca, const char* text, int32_t n) {
  sqlca_trace_area* trace = trace_of(sqlca);
  if (trace == nullptr || n <= 0) return;
  int32_t at = trace->line_length;
  if (at < 0) at = 0;
  if (at > trace_line_width) at = trace_line_width;
  // With 78 characters in the line and n = 5, two are copied and the line is full at 80. Further
  // appends then copy nothing until the line is written or cleared.
  if (n > trace_line_width - at) n = trace_line_width - at;
  std::memcpy(trace->line + at, text, static_cast<size_t>(n));
  trace->line_length = static_cast<int16_t>(at + n);
}

void trace_append(sqlcatype* sqlca, const char* text) {
  trace_append(sqlca, text, static_cast<int32_t>(std::strlen(text)));
}

void trace_append_number(sqlcatype* sqlca, int32_t value, int32_t width) {
  char field[32];
  // The longest text, " -2147483648", has 12 characters, so the buffer holds it for any value.
  // With width 7, the value 5 gives " 5" and five blanks, and 12345678 is cut to " 123456".
  int n = std::snprintf(field, sizeof field, " %d", static_cast<int>(value));
  if (width > static_cast<int32_t>(sizeof field)) width = sizeof field;
  if (n < width) std::memset(field + n, ' ', static_cast<size_t>(width - n));
  trace_append(sqlca, field, width);
}

void trace_clear(sqlcatype* sqlca) {
  if (sqlca_trace_area* trace = trace_of(sqlca)) trace->line_length = 0;
}

void p03invaliderr(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t side, int16_t hex_side,
                   const void* value, int16_t data_type, int32_t length, int16_t frac,
                   int32_t readable) {
  if (sqlxa->xa_trace_kind <= trace_off || !trace_open(sqlca)) return;
  // A line still being built is lost here, so a caller in the middle of one has to save it first,
  // as p04invaliderr does.
  trace_clear(sqlca);
  if (side == 1) {
    trace_append(sqlca, "HOST-VARIABLE : ");
  } else if (side == 2) {
    trace_append(sqlca, "KERN-VARIABLE : ");
  } else {
    trace_append(sqlca, "                ");
  }
  trace_append(sqlca, "DATATYP = ");
  trace_append_number(sqlca, data_type, 7);
  trace_append(sqlca, "LENGTH = ");
  trace_append_number(sqlca, length, frac != 0 ? 7 : 8);
  if (frac != 0) {
    trace_append(sqlca, "FRAC = ");
    trace_append_number(sqlca, frac, 8);
  }
  p08vfwritetrace(sqlca, sqlxa);
  if (side != hex_side || value == nullptr) return;
  trace_append(sqlca, "HEX-VALUE     : ");
  // Twenty bytes give 40 digits behind the 16-character label, 56 characters in all. With 0 or
  // fewer readable bytes the loop does not run and the label stands alone.
  int32_t n = readable < invalid_value_bytes ? readable : invalid_value_bytes;
  const auto* bytes = static_cast<const unsigned char*>(value);
  for (int32_t i = 0; i < n; ++i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    trace_append(sqlca, hex, 2);
  }
  p08vfwritetrace(sqlca, sqlxa);
}
