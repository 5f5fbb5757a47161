// The trace lines of LONG values, written with the value trace (trace
// kinds 3 and 5): host and value lengths, the positions each piece covers,
// a value's first bytes, its length and its truncation.
#include <cstdio>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/long_values.h"
#include "client/runtime/trace_writer.h"
#include "client/runtime/value_trace.h"

namespace {

// Each entry function returns at once unless value_trace_on holds, so the shared line buffer stays
// untouched while the trace is off. Otherwise it starts a line, appends its labels and numbers,
// and passes it to p08vfwritetrace before another line begins.
inline constexpr int32_t first_bytes = 20;
inline constexpr int32_t value_column = 48;  // the colon; the bytes follow it

// A fresh line, blank-filled to its 80 characters.
void begin_line(sqlcatype* sqlca, const char* text) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  // Blanks must cover the whole line because p01lvalfirstfromto moves line_length ahead without
  // writing the characters between.
  std::memset(trace->line, ' ', sizeof trace->line);
  trace->line_length = 0;
  trace_append(sqlca, text);
}

}  // namespace

void p01lputchr12(sqlcatype* sqlca, int32_t value) {
  // The width grows in steps so that usual lengths line up: 99999 takes 5 places, 100000 takes 7,
  // and 10000000 or more takes 10, enough for the largest int32_t. Three blanks follow;
  // p01ltrfromto relies on them.
  const int width = value < 100000 ? 5 : value < 10000000 ? 7 : 10;
  char field[24];
  std::snprintf(field, sizeof field, "%*d   ", width, static_cast<int>(value));
  trace_append(sqlca, field, width + 3);
}

void p01ltrhostlen(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t host_length,
                   int32_t value_length) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  begin_line(sqlca, "HOSTVAR LENGTH :  ");
  p01lputchr12(sqlca, host_length);
  // The output steps pass -1 when the descriptor gives no length; the second half is then left
  // out, while a length of 0 is still shown.
  if (value_length >= 0) {
    trace_append(sqlca, "      LONGVAR LENG");
    trace_append(sqlca, "TH :  ");
    p01lputchr12(sqlca, value_length);
  }
  p08vfwritetrace(sqlca, sqlxa);
}

void p01ltrfromto(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t kind, int32_t first,
                  int32_t count) {
  if (count <= 0 || !value_trace_on(sqlca, sqlxa)) return;
  begin_line(sqlca, kind == 0 ? "INPUT  : " : kind == 1 ? "OUTPUT : " : "------ : ");
  trace_append(sqlca, "LONG VARCHAR FROM ");
  trace_append(sqlca, "TO POSITION :     ");
  p01lputchr12(sqlca, first);
  sqlca_trace_area* trace = sqlca->areas.trace;
  // Overwrites the middle one of the three blanks p01lputchr12 left. With first 1 and count 20 the
  // line ends in "1 -    20", as both positions are inclusive.
  trace->line[trace->line_length - 2] = '-';
  p01lputchr12(sqlca, first + count - 1);
  p08vfwritetrace(sqlca, sqlxa);
}

void p01lvalfirstfromto(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t datatype,
                        const unsigned char* piece, int32_t length, uint8_t hidden) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  begin_line(sqlca, length > first_bytes ? "VALUE  :FIRST PART" : "VALUE  :");
  sqlca_trace_area* trace = sqlca->areas.trace;
  trace->line[value_column - 1] = ':';
  trace->line_length = value_column;
  // A hidden value shows only a question mark, and none of its bytes reach the trace.
  if (hidden != 0) {
    trace_append(sqlca, "?");
    p08vfwritetrace(sqlca, sqlxa);
    return;
  }
  const int32_t n = length < first_bytes ? length : first_bytes;
  const bool hex = datatype == dtype_long2_byte;
  // A null piece or a length of 0 still gives a line, with nothing behind the colon.
  for (int32_t i = 0; i < n && piece != nullptr; ++i) {
    if (hex) {
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", piece[i]);
      trace_append(sqlca, digits, 2);
    } else {
      trace_append(sqlca, reinterpret_cast<const char*>(piece + i), 1);
    }
  }
  p08vfwritetrace(sqlca, sqlxa);
}

void p01ltrvaluelength(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t length) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  begin_line(sqlca, "VALUE LENGTH   :  ");
  p01lputchr12(sqlca, length);
  p08vfwritetrace(sqlca, sqlxa);
}

// The caller passes the length from the value's descriptor, not the host variable's room; it is -1
// when the descriptor gives none.
void p01ltrtrunc(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t length) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  begin_line(sqlca, "WARNING: TRUNCATED");
  trace_append(sqlca, " ***** MAX LENGTH ");
  trace_append(sqlca, "   :   ");
  p01lputchr12(sqlca, length);
  p08vfwritetrace(sqlca, sqlxa);
}

void p01lvaltraceinit(sqlcatype* sqlca, sqlxatype* sqlxa, const char* name, int16_t number,
                      int16_t label) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  sqlca_trace_area* trace = sqlca->areas.trace;
  // A row number gets a separator line first, written out before p04trvinit fills the same buffer.
  if (label == trace_label_rowno) {
    begin_line(sqlca, "---------");
    p08vfwritetrace(sqlca, sqlxa);
  }
  p04trvinit(name, number, trace->line, &trace->line_length, label);
  p08vfwritetrace(sqlca, sqlxa);
}
