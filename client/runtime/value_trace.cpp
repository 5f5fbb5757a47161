// The value trace of the parameter input and result output.
#include "client/runtime/value_trace.h"

#include <cstdio>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/trace_writer.h"
#include "client/support/number_text.h"

namespace {

// Caps the characters shown, not the bytes read: a type shown in hexadecimal takes two characters
// per byte, so at most 127 of its bytes appear.
inline constexpr int32_t shown_max = 254;     // characters of one value at most
inline constexpr int32_t first_piece = 30;
inline constexpr int32_t later_piece = 70;
inline constexpr int32_t label_width = 9;

// Indexed by the trace_label_ constants, so the order here must follow their values. Each text is
// exactly 9 characters, because p04trvinit copies label_width bytes without looking for an end.
const char* const labels[] = {"INPUT  : ", "OUTPUT : ", "WRITE  : ", "READWRT: ",
                              "ROWNO****", "RESULT : ", "LONGVAR: ", "ARR-CNT**"};

int16_t line_length(const sqlcatype* sqlca) { return sqlca->areas.trace->line_length; }

// Appends `n` characters of a value, folded: what does not fit goes on
// with a first piece of 30 characters (80 - position beyond position 49)
// and further pieces of up to 70 on continuation lines.
void append_value(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int32_t n) {
  int32_t position = line_length(sqlca);
  if (position + n < trace_line_width + 1) {
    trace_append(sqlca, text, n);
    return;
  }
  // A line started by p04trvinit with a name is 49 characters long, so a first piece of 30 ends at
  // 79. From there 120 characters split into 30, 70 and 20; starting at position 60 the first
  // piece would be 20.
  int32_t piece = position > 49 ? trace_line_width - position : first_piece;
  if (piece > n) piece = n;
  // A line already past the width leaves no room, so the whole value moves to continuation lines.
  if (piece < 0) piece = 0;
  trace_append(sqlca, text, piece);
  for (int32_t at = piece; at < n; at += later_piece) {
    // The full line is written before the next one begins, so the last piece stays in the current
    // line and the caller has to write it.
    p08vfwritetrace(sqlca, sqlxa);
    trace_append(sqlca, trace_continuation);
    int32_t k = n - at < later_piece ? n - at : later_piece;
    trace_append(sqlca, text + at, k);
  }
}

bool hex_shown(int16_t type) {
  return type == dtype_byte || type == dtype_graphic || type == dtype_vargraphic ||
         type == dtype_long2_byte;
}

}  // namespace

// The functions here that use areas.trace on their own test this first and do nothing when it is
// false.
bool value_trace_on(const sqlcatype* sqlca, const sqlxatype* sqlxa) {
  return (sqlxa->xa_trace_kind == 3 || sqlxa->xa_trace_kind == 5) && trace_open(sqlca);
}

void p04trvinit(const char* name, int16_t number, char* line, int16_t* length, int16_t label) {
  // An unknown label falls back to the input label, which keeps the table index in range but also
  // means that name is read.
  if (label < 0 || label > trace_label_arrcnt) label = trace_label_input;
  std::memset(line, ' ', trace_line_width);
  std::memcpy(line, labels[label], label_width);
  char digits[16];
  // The precision of 0 turns number 0 into four blanks, while 7 becomes three blanks and the
  // digit.
  std::snprintf(digits, sizeof digits, "%4.0d", static_cast<int>(number));
  std::memcpy(line + label_width, digits, 4);
  int32_t n = label_width + 4;
  // The two number-only labels are passed a null name, so the copy of 32 bytes must be skipped for
  // them.
  if (label != trace_label_rowno && label != trace_label_arrcnt) {
    std::memcpy(line + n, ": ", 2);
    n += 2;
    std::memcpy(line + n, name, trace_name_width);
    n += trace_name_width;
    std::memcpy(line + n, ": ", 2);
    n += 2;
  }
  *length = static_cast<int16_t>(n);
}

void p04trloop(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t row) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  sqlca_trace_area* trace = sqlca->areas.trace;
  p04trvinit(nullptr, static_cast<int16_t>(row), trace->line, &trace->line_length,
             trace_label_rowno);
  p08vfwritetrace(sqlca, sqlxa);
}

void trace_array_count(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t rows) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  sqlca_trace_area* trace = sqlca->areas.trace;
  p04trvinit(nullptr, static_cast<int16_t>(rows), trace->line, &trace->line_length,
             trace_label_arrcnt);
  p08vfwritetrace(sqlca, sqlxa);
}

void p04trvwrite(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype& info,
                 const unsigned char* field, const unsigned char* data_end) {
  if (!value_trace_on(sqlca, sqlxa)) return;
  if (info.long_kind == 1 || field[0] == defined_long_desc) {
    trace_append(sqlca, "LONGVARCHAR-DESC");
    return;
  }
  const unsigned char* value = field + 1;
  int32_t available = static_cast<int32_t>(data_end - value);
  if (available < 0) available = 0;
  // The io length counts the defined byte, so 5 leaves 4 value bytes. A varying column is not cut
  // by it and is bounded by data_end alone.
  if (info.iolength - 1 < available && info.coltype != dtype_varying) {
    available = info.iolength > 0 ? info.iolength - 1 : 0;
  }
  if (info.number_class != 0) {
    if (info.coltype == dtype_boolean) {
      trace_append(sqlca, available > 0 && value[0] != 0 ? "TRUE" : "FALSE");
      return;
    }
    char text[256];
    // A number whose text would overflow the buffer, or whose bytes are not all present, is left
    // out and the line keeps only its start. Five digits, for example, need 4 bytes.
    int32_t width = number_text_width(info.collength, info.colfrac);
    if (width <= 0 || width > static_cast<int32_t>(sizeof text) ||
        dbnum_bytes(info.collength) > available) {
      return;
    }
    int32_t textlen = 0;
    uint8_t res = 0;
    // Position 2 is 1-based and steps over the defined byte.
    s42gstr(field, 2, info.collength, info.colfrac, info.collength, text, 1, textlen, res);
    append_value(sqlca, sqlxa, text, textlen);
    return;
  }
  // Graphic lengths count two bytes per unit.
  int32_t n = info.coltype == dtype_graphic || info.coltype == dtype_vargraphic
                  ? 2 * info.collength
                  : info.collength;
  if (info.coltype == dtype_varying || n > available) n = available;
  if (n < 0) n = 0;
  char text[2 * shown_max];
  int32_t shown = 0;
  if (hex_shown(info.coltype)) {
    for (int32_t i = 0; i < n && shown + 2 <= shown_max; ++i) {
      std::snprintf(text + shown, 3, "%02X", value[i]);
      shown += 2;
    }
  } else {
    while (n > 0 && value[n - 1] == ' ') --n;
    // Trailing blanks are already dropped, so an all-blank value adds nothing to the line.
    shown = n < shown_max ? n : shown_max;
    std::memcpy(text, value, static_cast<size_t>(shown));
  }
  append_value(sqlca, sqlxa, text, shown);
}

void p04ptrvwrite(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype& info,
                  const unsigned char* buffer, int32_t position, const unsigned char* data_end) {
  p04trvwrite(sqlca, sqlxa, info, buffer + (position - 1), data_end);
}

void trace_append_folded(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text) {
  const auto n = static_cast<int32_t>(std::strlen(text));
  // The text is never split, unlike a value in append_value: " TRUNCATED" at position 75 would
  // reach 85, so it moves whole to a new line.
  if (line_length(sqlca) + n > trace_line_width) {
    p08vfwritetrace(sqlca, sqlxa);
    trace_append(sqlca, trace_continuation);
  }
  trace_append(sqlca, text, n);
}

// The leading blank lets a word be appended straight behind a value.
const char* conversion_result_word(uint8_t result) {
  switch (result) {
    case conv_ok:
      return "";
    case conv_truncated:
      return " TRUNCATED";
    case conv_overflow:
      return " OVERFLOW";
    case conv_invalid:
      return " INVALID";
    case conv_incompatible:
      return " INCOMPATIBLE";
    case conv_no_address:
      return " MISSING ADDR";
    case conv_bad_escape:
      return " INVALID ESCAPE";
    case conv_unterminated:
      return " UNTERMINATED";
    default:
      return " INVALID";
  }
}
