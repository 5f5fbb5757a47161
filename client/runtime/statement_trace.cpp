// The statement layer's own trace lines: the label of each exchange, the
// parse ids sent and received, and the one-line marks of the call
// interface's drop, release and finish.
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/trace_writer.h"
#include "client/support/database_number.h"

namespace {

// Every text passed with this width must have at least 18 characters, since the length goes to
// trace_append without regard to a terminator. A new label is therefore padded to 18, as in "PARSE
// ARRAY CMD:  ".
constexpr int32_t label_width = 18;
// Two hex digits for each of the 12 parse id bytes.
constexpr int32_t parsid_digits = 24;

// The again flag changes the label for kinds 1 to 3 and for unknown kinds; kinds 4, 5 and 6 have
// one label whatever the flag says.
const char* label_of(int16_t kind, uint8_t again) {
  switch (kind) {
    case 1: return again != 0 ? "PARSE  : AGAIN :  " : "PARSE  : CMD   :  ";
    case 2: return again != 0 ? "EXECUTE: AGAIN :  " : "EXECUTE: CMD   :  ";
    case 3: return again != 0 ? "DESCRIBE:AGAIN :  " : "DESCRIBE:CMD   :  ";
    case 4: return "PARSE ARRAY CMD:  ";
    case 5: return "PUTLONG: CMD   :  ";
    case 6: return "GETLONG: CMD   :  ";
    default: return again != 0 ? "       : AGAIN :  " : "       : CMD   :  ";
  }
}

// The line buffer is cleared first, so the written line holds this text alone.
void write_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int32_t n) {
  trace_clear(sqlca);
  trace_append(sqlca, text, n);
  p08vfwritetrace(sqlca, sqlxa);
}

}  // namespace

void p11againtrace(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t kind, uint8_t again) {
  if (!command_trace_on(sqlca, sqlxa)) return;
  write_line(sqlca, sqlxa, label_of(kind, again), label_width);
}

void p11pparsidtrace(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid,
                     int16_t kind) {
  if (!command_trace_on(sqlca, sqlxa)) return;
  const char* label = kind == 1 ? "PARSEID: INPUT :  " : kind == 2 ? "PARSEID: OUTPUT:  "
                                                                   : "PARSEID:       :  ";
  // No terminator is stored here, so the digits are appended with their explicit length.
  char hex[parsid_digits];
  uint8_t res = 0;
  s40gbyte(parsid, 1, 12, hex, 1, parsid_digits, res);
  trace_clear(sqlca);
  trace_append(sqlca, label, label_width);
  trace_append(sqlca, hex, parsid_digits);
  p08vfwritetrace(sqlca, sqlxa);
}

// Tests trace_open rather than command_trace_on as the other two do. A line of one blank goes out
// first to set the mark apart.
void p11trace(sqlcatype* sqlca, const char* text) {
  if (!trace_open(sqlca)) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  write_line(sqlca, xa, " ", 1);
  write_line(sqlca, xa, text, label_width);
}
