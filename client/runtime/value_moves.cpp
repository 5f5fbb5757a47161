// Parameter input into execute orders and result output from replies, for
// single rows and arrays, with the conversion errors, the indicators, the
// row count, ROW NOT FOUND, the recording of LONG fields and the value
// trace.
#include "client/runtime/value_moves.h"

#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/trace_secrets.h"
#include "client/runtime/trace_writer.h"
#include "client/runtime/value_trace.h"
#include "client/support/database_number.h"

namespace {

// The leading bytes of the packet's text that p04err saves and puts back around the raising of an
// error.
inline constexpr int32_t saved_text = 70;
// Descriptor sizes without the defined byte in front, so a LONG field needs an iolength of at
// least 33 or 49.
inline constexpr int32_t long_descriptor_short = 32;
inline constexpr int32_t long_descriptor_wide = 48;

// Kind bytes of a parse id (its 11th byte).
inline constexpr int32_t kind_index = 10;
inline constexpr unsigned char kind_array = 70;    // 'F'
inline constexpr unsigned char kind_mass = 43;     // '+'
inline constexpr unsigned char kind_mfetch = 42;   // '*'
// 44 and 114, and likewise 45 and 115, are the single-row and the array form of the same kind.
// p04entriesin switches the kind byte between them.
inline constexpr unsigned char kind_query = 44;
inline constexpr unsigned char kind_query2 = 45;
inline constexpr unsigned char kind_array_query = 114;
inline constexpr unsigned char kind_array_query2 = 115;

bool oracle_like(int16_t mode) { return mode == sqlmode_oracle || mode == sqlmode_zephy; }

// The mode's own form of a host type.
int16_t host_type_by_mode(int16_t type, int32_t host_length) {
  // A host length of 0 or less keeps the zero-terminated type, since a fixed character type would
  // have no length to work with.
  if (oracle_like(dbmode) && type == htype_charc && host_length > 0) return htype_char;
  if (dbmode == sqlmode_ansi) {
    if (type == htype_charc) return htype_ansi_charc;
    if (type == htype_char) return htype_ansi_char;
  }
  return type;
}

// Character host types whose cut input is error 14 rather than warning 13
// (10 is a precompiler's fixed character type without a converter here;
// it stays in the list for the modules that name it).
bool cut_is_error(int16_t type) {
  switch (type) {
    case htype_char:
    case htype_charc:
    case 10:
    case htype_varchar:
    case htype_varchar1:
    case htype_ansi_charc:
    case htype_ansi_char:
      return true;
    // A cut float is an error in the ANSI mode only; in the other modes it stays a warning.
    case htype_float4:
    case htype_float8:
    case htype_float8b:
      return dbmode == sqlmode_ansi;
    default:
      return false;
  }
}

// The text and data of the packet as the reply gives them: both lengths
// sound, or an empty data part.
struct packet_parts {
  int32_t text_length = 0;
  int32_t part_length = 0;
};
packet_parts parts_of(const order_packet& pk) {
  packet_parts p;
  // The sum is formed in 32 bits, so two large 16-bit lengths cannot wrap around and pass the
  // test. When only the text length is sound, the data part counts as empty, and when that is not
  // sound either, both lengths stay 0.
  if (pk.text_length >= 0 && pk.part_length >= 0 &&
      int32_t{pk.text_length} + pk.part_length <= order_text_max) {
    p.text_length = pk.text_length;
    p.part_length = pk.part_length;
  } else if (pk.text_length >= 0 && pk.text_length <= order_text_max) {
    p.text_length = pk.text_length;
  }
  return p;
}

// Bytes of the host variable that can be shown in the trace of an invalid
// value: its fixed size, or its length, cut to its storage.
int32_t shown_host_bytes(const host_variable& host) {
  int32_t n = host.length;
  switch (host.type) {
    case htype_int2:
      n = 2;
      break;
    case htype_int4:
    case htype_float4:
    case htype_uns4:
    case htype_int8:
      n = 4;
      break;
    case htype_float8:
    case htype_float8b:
      n = 8;
      break;
    case htype_uns2:
      n = host.length == 1 ? 1 : 2;
      break;
    default:
      break;
  }
  // A room of 0 or less sets no limit here. Otherwise the trace must not read beyond the
  // variable's storage, even when its stated length is larger.
  if (host.room > 0 && n > host.room) n = host.room;
  return n < 0 ? 0 : n;
}

// The element of row `row` of an array host variable.
void* element(void* base, int32_t stride, int32_t row) {
  // The stride is in bytes: with a stride of 20, row 3 lies 60 bytes behind the base. A null base
  // stays null for each row instead of turning into a small address that looks valid.
  if (base == nullptr) return nullptr;
  return static_cast<unsigned char*>(base) + static_cast<ptrdiff_t>(stride) * row;
}

// The indicator of row `row`: an element of the caller's indicator array,
// or the entry's own single indicator, which serves every row. It may lie
// at any alignment (a caller's value buffer places it right behind a
// value), so it is read and written with memcpy.
int32_t* indicator_of(sqlvartype& var, int32_t row) {
  if (var.hostindaddr == nullptr) return nullptr;
  if (var.hostindaddr == &var.hostindicator) return var.hostindaddr;
  return var.hostindaddr + row;
}

void put_i16(unsigned char* p, int16_t v) { std::memcpy(p, &v, sizeof v); }
int16_t get_i16(const unsigned char* p) {
  int16_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Records the field's error (the first one stays) and raises it.
void field_error(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error, uint8_t* recorded) {
  if (*recorded == 0) *recorded = error;
  // What is raised is the recorded error, not the new one, so a second failure of the same field
  // raises the first error again.
  p04err(sqlca, sqlxa, *recorded);
}

// The 32-character trace name of an entry.
void trace_name(const sqlvartype& var, char* name) {
  // The name has no terminating zero. Blanks fill the place behind colname, which must not be
  // longer than the trace name.
  std::memset(name, ' ', trace_name_width);
  std::memcpy(name, var.colname, sizeof var.colname);
}

// The value of a field on its trace line, or "?" for a password's.
void trace_value(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype& info,
                 const unsigned char* field, const unsigned char* data_end, bool hidden) {
  if (hidden) {
    trace_append(sqlca, "?");
  } else {
    p04trvwrite(sqlca, sqlxa, info, field, data_end);
  }
}

void trace_line_end(sqlcatype* sqlca, sqlxatype* sqlxa, const char* word) {
  // The trace is tested again here and not taken over from the caller, because a failed write
  // since the line was begun switches it off.
  if (!value_trace_on(sqlca, sqlxa)) return;
  if (word != nullptr && word[0] != '\0') trace_append_folded(sqlca, sqlxa, word);
  p08vfwritetrace(sqlca, sqlxa);
}

}  // namespace

// Clears the record except for fetch_group, which is carried over. done starts at 1, so a step
// that returns early, such as p04entriesin without a packet area, does not make its caller loop
// for another pass.
void p04loopinit(loop_record* loop) {
  const int32_t group = loop->fetch_group;
  std::memset(static_cast<void*>(loop), 0, sizeof *loop);
  loop->fetch_group = group;
  loop->done = 1;
}

// Reads the count in front of a reply's rows. No data gives 0, and data that begin with another
// byte than 1 have no count field and give 1. A field that is cut short or does not convert gives
// -1. `used` tells the caller where the rows start, also in the -1 case.
int32_t p04rescount(const unsigned char* data, int32_t length, int32_t* used) {
  *used = 0;
  if (length <= 0) return 0;
  if (data[0] != 1) return 1;
  *used = count_field_size;
  if (length < count_field_size) return -1;
  int32_t value = 0;
  uint8_t res = 0;
  // The number starts at position 2, counted from 1, behind the defined byte. p04entriesin writes
  // its count field with the same position and digits, so the two have to change together.
  s40glint(data, 2, 18, value, res);
  return res == num_ok ? value : -1;
}

int32_t p04prescount(const unsigned char* buffer, int32_t position, int32_t length,
                     int32_t* used) {
  // position counts from 1, so position 1 is the first byte of the buffer.
  return p04rescount(buffer + (position - 1), length, used);
}

// Raises an error in the middle of a row without losing the packet. Both lengths, the return code,
// the error position and the first 70 text bytes are put back afterwards, because the fields that
// follow still find their places through them: p04colfrombuf reads the lengths anew for each
// field.
void p04err(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error) {
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) {
    p08runtimeerror(sqlca, sqlxa, error);
    return;
  }
  order_packet& pk = area->packet;
  const int16_t text_length = pk.text_length;
  const int16_t part_length = pk.part_length;
  const int16_t return_code = pk.return_code;
  const int16_t error_position = pk.error_position;
  unsigned char text[saved_text];
  std::memcpy(text, pk.text, sizeof text);
  sqlca_trace_area* trace = sqlca->areas.trace;
  const bool keep_line = trace != nullptr && value_trace_on(sqlca, sqlxa);
  char line[trace_line_width];
  int16_t line_length = 0;
  // The half-built value line is set aside and the area's line emptied, so that trace output of
  // the error does not run into it. It goes back afterwards and the field's line can be completed.
  if (keep_line) {
    std::memcpy(line, trace->line, sizeof line);
    line_length = trace->line_length;
    trace->line_length = 0;
  }
  p08runtimeerror(sqlca, sqlxa, error);
  pk.text_length = text_length;
  pk.part_length = part_length;
  pk.return_code = return_code;
  pk.error_position = error_position;
  std::memcpy(pk.text, text, sizeof text);
  if (keep_line) {
    std::memcpy(trace->line, line, sizeof line);
    trace->line_length = line_length;
  }
}

// Describes both sides of a failed conversion, the host variable first and the database field
// second. direction picks the side that also gets the hexadecimal line: 1 on input, where value
// points to host bytes, and 2 on output, where it points into the reply.
void p04invaliderr(sqlcatype* sqlca, sqlxatype* sqlxa, const void* value,
                   const colinfotype& info, int16_t host_type, int32_t host_length,
                   int16_t host_frac, int16_t direction, int32_t readable) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  if (sqlxa->xa_trace_kind <= trace_off || !trace_open(sqlca)) return;
  char line[trace_line_width];
  // p03invaliderr builds its lines in the same trace area and clears it first, so the value line
  // begun for this field has to be saved and restored.
  std::memcpy(line, trace->line, sizeof line);
  const int16_t line_length = trace->line_length;
  p03invaliderr(sqlca, sqlxa, 1, direction, value, host_type, host_length, host_frac, readable);
  p03invaliderr(sqlca, sqlxa, 2, direction, value, info.coltype, info.collength, info.colfrac,
                readable);
  std::memcpy(trace->line, line, sizeof line);
  trace->line_length = line_length;
}

namespace {

// Records LONG field `n` (from 1) of the long-column area: its descriptor
// entry (kind and length by the field's long kind; the bytes are the
// caller's) and its host-variable entry.
sqlca_long_descriptor& record_long(sqlca_long_area* area, int16_t n, colinfotype* info,
                                   const host_variable& host, int32_t data_position,
                                   int16_t field_number) {
  sqlca_long_descriptor& d = area->descriptors[n - 1];
  d.kind = info->long_kind == 1 ? 1 : 0;
  d.length = static_cast<int16_t>(info->long_kind == 1 ? long_descriptor_short
                                                       : long_descriptor_wide);
  std::memset(d.descriptor, 0, sizeof d.descriptor);
  sqlca_long_hostvar& v = area->hostvars[n - 1];
  // The entry is reset as a whole, so nothing of an earlier LONG value stays in it. The row, the
  // indicator and the hidden flag are set later by complete_long, which therefore has to run after
  // this.
  v = sqlca_long_hostvar{};
  v.hostvar = host.address;
  v.colinfo = info;
  v.host_length = host.length;
  v.room = host.room;
  v.host_type = host.type;
  v.indicator_type = htype_int4;
  v.indicator_length = 4;
  v.field_number = field_number;
  v.colio = static_cast<uint8_t>(info->colio);
  v.datatype = static_cast<uint8_t>(info->coltype);
  v.position = static_cast<int16_t>(data_position);
  v.value_length = host.length;
  area->not_long = 0;
  return d;
}

// Whether a LONG field of the area's `count` entries so far can be
// recorded: an area with a free entry (else runtime error 66) and a field
// that holds its descriptor (else `short_error`).
bool long_room(sqlcatype* sqlca, sqlxatype* sqlxa, const colinfotype* info, int16_t count,
               uint8_t short_error) {
  // Callers pass a count of 0 when there is no area, and the null test here turns that into the
  // error. The area's entries must not be touched before this function has returned true.
  if (sqlca->areas.long_area == nullptr || count >= sqlca_long_entries) {
    p04err(sqlca, sqlxa, rte_value_buffer_short);
    return false;
  }
  const int32_t size = info->long_kind == 1 ? long_descriptor_short : long_descriptor_wide;
  if (info->iolength < size + 1) {
    p04err(sqlca, sqlxa, short_error);
    return false;
  }
  return true;
}

}  // namespace

// Replaces the value of a LONG field by a descriptor and records where the host data lie. A result
// of 0 means an ordinary field that the caller must convert. Any other result means the field is
// finished, also when long_room has raised an error.
uint8_t p04longin(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, unsigned char* field,
                  const host_variable& host, int32_t data_position, int16_t field_number) {
  sqlca_long_area* area = sqlca->areas.long_area;
  const uint8_t kind = info->long_kind;
  // A field of kind 2 is treated as LONG only if its first byte in the packet already is
  // defined_long_desc, so the caller must not overwrite that byte before this test.
  if (kind == 0 || (kind == 2 && field[0] != defined_long_desc)) {
    if (area != nullptr) area->not_long = 1;
    return 0;
  }
  if (!long_room(sqlca, sqlxa, info, area != nullptr ? area->input_count : 0,
                 rte_incompatible_types)) {
    return kind;
  }
  // The entry number counts from 1 and is also put into descriptor byte 26, so entry n belongs to
  // hostvars[n - 1].
  const int16_t n = ++area->input_count;
  sqlca_long_descriptor& d = record_long(area, n, info, host, data_position, field_number);
  d.descriptor[26] = static_cast<unsigned char>(n);
  d.descriptor[27] = 3;  // data wanted
  field[0] = kind == 1 ? defined_number : defined_long_desc;
  std::memcpy(field + 1, d.descriptor, static_cast<size_t>(d.length));
  return kind;
}

uint8_t p04longout(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info,
                   const unsigned char* field, const host_variable& host, int32_t data_position,
                   int16_t field_number) {
  sqlca_long_area* area = sqlca->areas.long_area;
  const uint8_t kind = info->long_kind;
  if (kind == 0) {
    if (area != nullptr) area->not_long = 1;
    return 0;
  }
  if (!long_room(sqlca, sqlxa, info, area != nullptr ? area->output_count : 0,
                 rte_invalid_output)) {
    return kind;
  }
  const int16_t n = ++area->output_count;
  sqlca_long_descriptor& d = record_long(area, n, info, host, data_position, field_number);
  // record_long has cleared the descriptor, so the reply's bytes are copied after it. Byte 26 is
  // set last, since the copy of 32 or 48 bytes covers it.
  std::memcpy(d.descriptor, field + 1, static_cast<size_t>(d.length));
  d.descriptor[26] = static_cast<unsigned char>(n);
  return kind;
}

// Puts one input value into the packet. The order matters: the place is checked and the data part
// extended first, then a negative indicator makes the field NULL, then LONG fields get a
// descriptor, and only what is left goes to the converter. The packet area must exist. Failures
// reach the caller through sqlca and, for the checks and conversions made here, also through
// *error.
void p04coltobuf(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, const char* name,
                 const host_variable& host, int32_t indicator, int32_t row_offset,
                 int16_t field_number, uint8_t* error) {
  order_packet& pk = sqlca->areas.packet->packet;
  const int32_t text_length = pk.text_length >= 0 ? pk.text_length : 0;
  const int32_t data_position = row_offset + info->bufpos;  // in the data part, from 0
  const int32_t start = text_length + data_position;        // in the packet's text, from 0

  // The field must lie inside the packet's text and data.
  int32_t room = 0;
  if (info->bufpos < 0 || data_position < 0 || start >= order_text_max) {
    field_error(sqlca, sqlxa, rte_statement_too_long, error);
    return;
  }
  if (info->coltype == dtype_varying) {
    // A varying field takes only the host length when that is positive and below the column's.
    // With data_position 4, host length 10 and column length 200, room is 10 and the data part
    // ends at 15, one byte of it being the defined byte.
    int32_t n = host.length > 0 && host.length < info->collength ? host.length : info->collength;
    if (n < 0) n = 0;
    if (n > order_text_max - start - 1) n = order_text_max - start - 1;
    room = n;
    pk.part_length = static_cast<int16_t>(data_position + 1 + n);
  } else {
    if (info->iolength < 1 || start + info->iolength > order_text_max) {
      field_error(sqlca, sqlxa, rte_statement_too_long, error);
      return;
    }
    room = info->iolength - 1;
    // The data part only grows here, so fields may come in any order: one ending at 20 and then
    // one ending at 12 leave the length at 20.
    const int32_t end = data_position + info->iolength;
    if (end > pk.part_length) pk.part_length = static_cast<int16_t>(end);
  }
  unsigned char* field = pk.text + start;
  const unsigned char* data_end = field + 1 + room;

  const int16_t type = host_type_by_mode(host.type, host.length);
  const bool trace = value_trace_on(sqlca, sqlxa);
  // Whether the value may be shown: asked only where it would be, for the
  // trace or an error's text, since the name's look-up costs every value.
  const auto hidden = [&] { return trace_value_hidden(sqlca, name, field_number); };
  if (trace) {
    sqlca_trace_area* t = sqlca->areas.trace;
    p04trvinit(name, field_number, t->line, &t->line_length, trace_label_input);
  }

  // The value bytes are zeroed, so nothing left over from earlier packet contents is sent with a
  // NULL. If the column's colmode is 0, the error is raised as well, but the field stays NULL and
  // its trace line is still completed.
  if (indicator < 0) {
    field[0] = defined_null;
    std::memset(field + 1, 0, static_cast<size_t>(room));
    if (sqlca->areas.long_area != nullptr) sqlca->areas.long_area->not_long = 1;
    if (info->colmode == 0 && *error == 0) field_error(sqlca, sqlxa, rte_null_not_allowed, error);
    trace_line_end(sqlca, sqlxa, " IS NULL");
    return;
  }

  host_variable h = host;
  h.type = type;
  // This has to come before the converter, since the bytes of a LONG value are not moved here. The
  // copy h carries the type adapted to the mode into the recorded entry.
  if (p04longin(sqlca, sqlxa, info, field, h, data_position + 1, field_number) != 0) {
    if (trace) trace_value(sqlca, sqlxa, *info, field, data_end, hidden());
    trace_line_end(sqlca, sqlxa, nullptr);
    return;
  }

  // converter_type serves both directions. A field that is input and output (colio 2) gets both
  // converters renewed, or the other direction could find its type matching and go on with the
  // converter of the previous type.
  if (type != info->converter_type) {
    p04newto(info, type);
    if (info->colio == 2) p04newfrom(info, type);
  }
  const uint8_t res = info->to_value(*info, field, host.address, info->collength, host.length,
                                     host.length16, host.frac, value_room{room, host.room});
  uint8_t err = 0;
  // The trace line names the result of a conversion that was not smooth. A cut value that counts
  // as an error gets no word there.
  bool word = res != conv_ok;
  switch (res) {
    case conv_ok:
      break;
    case conv_truncated:
      if (cut_is_error(type)) {
        err = rte_input_too_long;
        word = false;
      } else {
        err = rte_truncated;
      }
      break;
    case conv_overflow:
      // After an overflow, as after an invalid value below, the field is marked NULL so that a
      // half-converted value does not stand in the packet as a defined one.
      field[0] = defined_null;
      err = rte_input_overflow;
      break;
    case conv_incompatible:
      err = rte_incompatible_types;
      break;
    case conv_no_address:
      err = rte_missing_address;
      break;
    case conv_bad_escape:
      err = rte_invalid_escape;
      break;
    case conv_unterminated:
      err = rte_unterminated;
      break;
    default:  // 3
      field[0] = defined_null;
      err = rte_invalid_input;
      break;
  }
  if (err != 0) {
    field_error(sqlca, sqlxa, err, error);
    // A password's value is passed as null with 0 readable bytes. p03invaliderr then still writes
    // type and length but returns before the hexadecimal line.
    if (err == rte_incompatible_types || err == rte_invalid_input) {
      const bool secret = hidden();
      p04invaliderr(sqlca, sqlxa, secret ? nullptr : host.address, *info, type, host.length,
                    host.frac, 1, host.address != nullptr && !secret ? shown_host_bytes(host) : 0);
    }
  }
  if (trace) {
    // After these three results there is no usable value in the field, so the line ends with its
    // label and the result word.
    if (res != conv_invalid && res != conv_incompatible && res != conv_no_address) {
      trace_value(sqlca, sqlxa, *info, field, data_end, hidden());
    }
    trace_line_end(sqlca, sqlxa, word ? conversion_result_word(res) : nullptr);
  }
}

// Moves one reply value into its host variable. NULL and exception values end early and leave the
// host variable untouched. Here the indicator is only a local result; p04entriesout stores it, or
// raises an error when the caller gave no place for it.
void p04colfrombuf(sqlcatype* sqlca, sqlxatype* sqlxa, colinfotype* info, const char* name,
                   const host_variable& host, int32_t* indicator, int32_t row_offset,
                   int16_t field_number, uint8_t* error) {
  order_packet& pk = sqlca->areas.packet->packet;
  const packet_parts parts = parts_of(pk);
  const int32_t data_position = row_offset + info->bufpos;
  const bool varying = info->coltype == dtype_varying;
  const int32_t need = varying ? 1 : info->iolength;
  // A varying field must have at least its defined byte in the reply, a fixed one its whole
  // iolength. This test keeps the reads below inside the reply's data. When it fails, *indicator
  // is not set.
  if (info->bufpos < 0 || data_position < 0 || need < 1 ||
      data_position + need > parts.part_length) {
    if (*error == 0) field_error(sqlca, sqlxa, rte_output_null, error);
    return;
  }
  const unsigned char* field = pk.text + parts.text_length + data_position;
  // A varying value runs to the end of the data: with a part length of 50 and data_position 10 it
  // has 39 bytes behind its defined byte.
  const int32_t room =
      varying ? parts.part_length - data_position - 1 : info->iolength - 1;
  const unsigned char* data_end = field + 1 + room;

  const int16_t type = host_type_by_mode(host.type, host.length);
  const bool trace = value_trace_on(sqlca, sqlxa);
  // Whether the value may be shown: asked only where it would be, for the
  // trace or an error's text, since the name's look-up costs every value.
  const auto hidden = [&] { return trace_value_hidden(sqlca, name, field_number); };
  if (trace) {
    sqlca_trace_area* t = sqlca->areas.trace;
    p04trvinit(name, field_number, t->line, &t->line_length, trace_label_output);
  }

  if (field[0] == defined_null) {
    *indicator = -1;
    if (sqlca->areas.long_area != nullptr) sqlca->areas.long_area->not_long = 1;
    trace_line_end(sqlca, sqlxa, " IS NULL");
    return;
  }
  if (field[0] == defined_exception) {
    *indicator = -2;
    trace_line_end(sqlca, sqlxa, " IS EXCEPTION");
    return;
  }
  const int32_t field_length = varying ? room : info->collength;
  *indicator = 0;

  host_variable h = host;
  h.type = type;
  if (p04longout(sqlca, sqlxa, info, field, h, data_position + 1, field_number) != 0) {
    if (trace) trace_value(sqlca, sqlxa, *info, field, data_end, hidden());
    trace_line_end(sqlca, sqlxa, nullptr);
    return;
  }
  // A field that comes in with an error already recorded is not converted, though its indicator is
  // 0 by now and a LONG value has been recorded.
  if (*error != 0) {
    trace_line_end(sqlca, sqlxa, nullptr);
    return;
  }

  if (type != info->converter_type) {
    p04newfrom(info, type);
    if (info->colio == 2) p04newto(info, type);
  }
  const uint8_t res = info->from_value(*info, field, host.address, field_length, host.length,
                                       host.length16, host.frac, value_room{room, host.room});
  uint8_t err = 0;
  switch (res) {
    case conv_ok:
      break;
    case conv_truncated:
      *indicator = field_length;
      // A cut value is only a warning on output. The indicator holds the full length of the field,
      // so the caller can tell how much room it needed.
      sqlca->sqlwarn[0] = 'W';
      sqlca->sqlwarn[1] = 'W';
      break;
    case conv_overflow:
      *indicator = -2;
      err = rte_output_overflow;
      break;
    case conv_incompatible:
      err = rte_incompatible_types;
      break;
    case conv_no_address:
      err = rte_missing_address;
      break;
    default:  // 3, and results no output converter gives
      *indicator = -1;
      err = rte_invalid_output;
      break;
  }
  if (err != 0) {
    field_error(sqlca, sqlxa, err, error);
    // On output the bytes shown are those of the reply field without its defined byte, and a
    // password's are withheld in the same way as on input.
    if (err == rte_incompatible_types || err == rte_invalid_output) {
      const bool secret = hidden();
      p04invaliderr(sqlca, sqlxa, secret ? nullptr : field + 1, *info, type, host.length,
                    host.frac, 2, secret ? 0 : room);
    }
  }
  if (trace) {
    if (res != conv_invalid && res != conv_incompatible && res != conv_no_address) {
      trace_value(sqlca, sqlxa, *info, field, data_end, hidden());
    }
    trace_line_end(sqlca, sqlxa, conversion_result_word(res));
  }
}

namespace {

// The host variable of entry `var` for row `row`.
host_variable host_of(const sqlvartype& var, int32_t row) {
  host_variable h;
  // Rows lie hostcolsize bytes apart, while the storage limit of one element is hostvarsize.
  h.address = element(var.hostvaraddr, var.hostcolsize, row);
  h.type = var.hostvartype;
  h.length = var.collength;
  h.length16 = static_cast<int16_t>(var.collength);
  h.frac = var.colfrac;
  h.room = var.hostvarsize;
  return h;
}

// An sqlda entry: 32-bit indicators, one per row (or the entry's own one).
void sqlda_field(sqlcatype*, void* descriptor, int32_t entry, int32_t row, bool,
                 value_field* f) {
  sqlvartype& var = sqlda_entries(static_cast<sqldatype*>(descriptor))[entry];
  f->info = &var.colinfo;
  f->colio = var.colio;
  f->host = host_of(var, row);
  f->indicator = indicator_of(var, row);
  f->indicator_type = htype_int4;
  trace_name(var, f->name);
}

value_entries sqlda_view(sqldatype* sqlda) {
  value_entries e;
  e.head = sqlda;
  e.descriptor = sqlda;
  // The smaller of the two counts is used, so entries beyond those the descriptor has room for are
  // not read. A negative count gives an empty view.
  const int32_t count = sqlda->sqln < sqlda->sqlmax ? sqlda->sqln : sqlda->sqlmax;
  e.count = count > 0 ? count : 0;
  e.field = sqlda_field;
  return e;
}

int32_t indicator_value(const value_field& f) {
  // Without an indicator variable, the value supplied with the entry itself decides whether the
  // input is NULL.
  if (f.indicator == nullptr) return f.input_indicator;
  if (f.indicator_type == htype_int2) return get_i16(static_cast<const unsigned char*>(f.indicator));
  int32_t v = 0;
  std::memcpy(&v, f.indicator, sizeof v);
  return v;
}

void store_indicator(const value_field& f, int32_t value) {
  if (f.indicator_type == htype_int2) {
    // A cut length of 40000 is stored as 32767. Plain narrowing would make it negative, and the
    // caller would take it for a NULL or an exception. -1 and -2 pass unchanged.
    const int32_t v = value > INT16_MAX ? INT16_MAX : value;
    put_i16(static_cast<unsigned char*>(f.indicator), static_cast<int16_t>(v));
  } else {
    std::memcpy(f.indicator, &value, sizeof value);
  }
}

// The LONG value last recorded for field `number`: its row, its indicator
// and the indicator's kind, and whether the trace hides its bytes.
void complete_long(sqlcatype* sqlca, sqlca_long_hostvar& v, const value_field& f, int16_t number,
                   bool array, int32_t row, void* indicator) {
  v.hidden = trace_value_hidden(sqlca, f.name, number) ? 1 : 0;
  // Rows count from 1 for an array, and 0 marks a value outside an array.
  v.row = static_cast<int16_t>(array ? row + 1 : 0);
  v.indicator = indicator;
  v.indicator_type = f.indicator_type;
  v.indicator_length = f.indicator_type == htype_int2 ? 2 : 4;
  v.indicator_frac = 0;
}

// Input of one row: the entries that are not output only.
void input_row(sqlcatype* sqlca, sqlxatype* sqlxa, const value_entries& e, int32_t row,
               int32_t row_offset, bool array, loop_record* loop) {
  bool first_field = true;
  for (int32_t i = 0; i < e.count; ++i) {
    value_field f;
    e.field(sqlca, e.descriptor, i, row, false, &f);
    // colio 1 marks an entry that is output only; one without column information is passed over as
    // well.
    if (f.info == nullptr || f.colio == 1) continue;
    // The row's trace heading waits for the first entry that really is input, so a row without
    // input gets none.
    if (array && first_field) p04trloop(sqlca, sqlxa, row + 1);
    first_field = false;
    uint8_t error = 0;
    if (f.error != 0) {
      field_error(sqlca, sqlxa, f.error, &error);
    } else {
      sqlca_long_area* area = sqlca->areas.long_area;
      const int16_t recorded = area != nullptr ? area->input_count : 0;
      p04coltobuf(sqlca, sqlxa, f.info, f.name, f.host, indicator_value(f), row_offset,
                  static_cast<int16_t>(i + 1), &error);
      // A higher count shows that p04coltobuf has recorded this field as LONG, and the new entry
      // is the last one. Its indicator is null because input has already evaluated it.
      if (area != nullptr && area->input_count > recorded) {
        complete_long(sqlca, area->hostvars[area->input_count - 1], f, static_cast<int16_t>(i + 1),
                      array, row, nullptr);
      }
    }
    // The loop record keeps the first error of the statement, and the remaining fields of the row
    // are still processed.
    if (error != 0 && loop->input_error == 0) loop->input_error = error;
  }
}

}  // namespace

void p04sqldin(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, loop_record* loop) {
  p04entriesin(sqlca, sqlxa, sqlda_view(sqlda), loop);
}

// Fills one packet with as many rows as fit. While loop->done is 0 the caller has to send it and
// call again with the same loop record, whose row tells where to go on. Single rows are finished
// in one pass and carry no array header.
void p04entriesin(sqlcatype* sqlca, sqlxatype* sqlxa, const value_entries& e,
                  loop_record* loop) {
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) return;
  sqldatype* sqlda = e.head;
  order_packet& pk = area->packet;
  p04mode(area->stmt_sqlmode);
  // The fields only extend the data part, or set its end, so it has to start empty.
  pk.part_length = 0;
  unsigned char* kind = pk.text_length > kind_index ? &pk.text[kind_index] : nullptr;
  const unsigned char kind_byte = kind != nullptr ? *kind : 0;

  bool array = !e.single_row && sqlxa->xa_language == language_call && sqlda->sqlloop != 0;
  int32_t first = 0;
  int32_t end = 1;
  if (array) {
    // loop->rows is an end position here, not a count: with sqloffset 100 and sqlloop 50, rows 100
    // to 149 are sent and rows is 150. Later passes keep this range, because p04entriesout moves
    // sqloffset on.
    if (loop->continuing == 0) {
      loop->row = sqlda->sqloffset;
      loop->rows = sqlda->sqlloop + sqlda->sqloffset;
    }
    first = loop->row;
    end = loop->rows;
    if (end <= 0 || first < 0 || end <= first) {
      p08runtimeerror(sqlca, sqlxa, rte_invalid_count);
      loop->done = 1;
      return;
    }
    if (kind_byte == kind_array || kind_byte == kind_mass) {
      // an array command already
    } else if (kind_byte == kind_array_query || kind_byte == kind_array_query2) {
      // An array query with a single row is sent in its plain form, and the row at `first` is
      // taken without an array header.
      if (end - first <= 1) {
        *kind = kind_byte == kind_array_query ? kind_query : kind_query2;
        array = false;
      }
    } else if (end - first == 1) {
      // Other commands cannot take an array, but a range of exactly one row still works as a plain
      // execution.
      array = false;
    } else {
      p08runtimeerror(sqlca, sqlxa, rte_invalid_count);
      loop->done = 1;
      return;
    }
    // A rows value of 0 makes p04entriesout use a fetch group of 1.
    if (!array) loop->rows = 0;
  } else if (kind != nullptr) {
    // Without an array the kind byte must not announce one: 70 becomes 0, 114 becomes 44 and 115
    // becomes 45.
    if (kind_byte == kind_array) {
      *kind = 0;
    } else if (kind_byte == kind_array_query) {
      *kind = kind_query;
    } else if (kind_byte == kind_array_query2) {
      *kind = kind_query2;
    } else if (kind_byte == kind_mass &&
               (e.oracle || !(sqlxa->xa_language == language_call &&
                              (sqlxa->xa_stmt_kind == 12 || sqlxa->xa_stmt_kind == 13)))) {
      *kind = kind_mfetch;
    }
  }

  if (!array) {
    input_row(sqlca, sqlxa, e, first, 0, false, loop);
    loop->row = first + 1;
    loop->done = 1;
    return;
  }

  const int32_t text_length = pk.text_length >= 0 ? pk.text_length : 0;
  // The data start with an optional count field and the row count word, and the rows follow. Room
  // for both is required here, even for the mass kind, which has no count field.
  if (text_length + count_field_size + row_count_word_size > order_text_max) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
    loop->done = 1;
    return;
  }
  unsigned char* data = pk.text + text_length;
  const int32_t header = kind_byte == kind_mass ? 0 : count_field_size;
  if (header != 0) {
    std::memset(data, 0, count_field_size);
    // A continued execution carries the rows counted so far by p04entriesout; the first packet, or
    // a count of 0, sends NULL.
    if (loop->continuing != 0 && loop->count_value != 0) {
      uint8_t res = 0;
      data[0] = defined_number;
      s41plint(data, 2, 18, 0, loop->count_value, res);
    } else {
      data[0] = defined_null;
    }
  }
  const int32_t rows_start = header + row_count_word_size;
  pk.part_length = static_cast<int16_t>(rows_start);
  if (loop->continuing == 0) trace_array_count(sqlca, sqlxa, end - first);

  int32_t in_packet = 0;
  int32_t row = first;
  bool failed = false;
  while (row < end) {
    // The first row uses the descriptor's length. After that the length measured on it counts, so
    // the rows lie at even distances: with 50 bytes, the fourth row starts 150 bytes behind
    // rows_start.
    const int32_t row_length =
        loop->input_row_length > 0 ? loop->input_row_length : sqlda->sqlinlen;
    const int32_t row_offset = rows_start + in_packet * row_length;
    // The first row is not stopped here, since an empty packet would never make progress. If it is
    // too long, p04coltobuf raises the error for the field that does not fit.
    if (in_packet > 0 && text_length + row_offset + row_length > order_text_max) break;
    input_row(sqlca, sqlxa, e, row, row_offset, true, loop);
    if (sqlca->sqlcode != 0) {
      // Cuts the failing row off again, so the packet ends behind the last complete one.
      pk.part_length = static_cast<int16_t>(row_offset);
      failed = true;
      break;
    }
    if (loop->input_row_length == 0) {
      loop->input_row_length = static_cast<int16_t>(pk.part_length - row_offset);
    }
    ++in_packet;
    ++row;
  }
  const bool more = !failed && row < end;
  // The sign tells whether rows follow: 40 rows with more to come are written as -40, a last
  // packet of 15 as 15. The word can only be filled now that the number is known.
  put_i16(data + header, static_cast<int16_t>(more ? -in_packet : in_packet));
  // After a failure this is the index of the failing row, as row was not advanced for it.
  loop->row = row;
  loop->continuing = 1;
  if (failed) {
    // The rows before the failing one still go out; the error stays in
    // the loop record for the caller, and no further pass is made.
    if (in_packet > 0) sqlca->sqlcode = 0;
    loop->done = 1;
  } else {
    loop->done = more ? 0 : 1;
  }
}

namespace {

// The reply becomes ROW NOT FOUND, and the reply processing takes it.
// In the ORACLE and ZEPHY modes the row count is that of the rows received.
void row_not_found(sqlcatype* sqlca, sqlxatype* sqlxa, loop_record* loop, bool oracle) {
  order_packet& pk = sqlca->areas.packet->packet;
  sqlca->sqlerrd[2] = oracle || oracle_like(dbmode) ? loop->count_value : 0;
  // This overwrites the reply's text and lengths, so its rows must not be read afterwards.
  pk.return_code = 100;
  pk.error_position = 0;
  static constexpr char text[] = "ROW NOT FOUND";
  std::memcpy(pk.text, text, sizeof text - 1);
  pk.text_length = static_cast<int16_t>(sizeof text - 1);
  pk.part_length = 0;
  p03returncodeget(sqlca, sqlxa);
  loop->done = 1;
}

}  // namespace

void p04sqldout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, loop_record* loop) {
  p04entriesout(sqlca, sqlxa, sqlda_view(sqlda), loop);
}

// Moves the rows of one reply into the host variables and decides whether another pass is needed.
// Nothing happens after an earlier error or without output columns. loop->count_value and
// sqloffset carry the position from one reply to the next.
void p04entriesout(sqlcatype* sqlca, sqlxatype* sqlxa, const value_entries& e,
                   loop_record* loop) {
  sqldatype* sqlda = e.head;
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr || sqlda->sqloutlen == 0 || sqlca->sqlcode != 0) return;
  if (!e.single_row && sqlxa->xa_language == language_call && sqlda->sqlloop == 0) {
    sqlda->sqloffset = 0;
  }
  p04mode(area->stmt_sqlmode);
  const bool array = !e.single_row && sqlda->sqlloop != 0;
  if (loop->output_started == 0) {
    // The group size is fixed at the first reply and kept for the later ones. It is at least 1,
    // which the division at the end relies on.
    loop->fetch_group = loop->rows == 0 || !array ? 1 : sqlda->sqlloop;
    if (loop->fetch_group <= 0) loop->fetch_group = 1;
    loop->output_started = 1;
    if (array) trace_array_count(sqlca, sqlxa, sqlda->sqlloop);
  }

  order_packet& pk = area->packet;
  const packet_parts parts = parts_of(pk);
  const unsigned char* data = pk.text + parts.text_length;
  int32_t used = 0;
  const int32_t count = p04rescount(data, parts.part_length, &used);
  sqlca->sqlerrd[2] = count;
  // There is nothing to move when the count is 0 and only the row count word follows, or, with
  // e.oracle, when the rows of the count have been received: with 120 of 120 there, the next reply
  // ends the fetch.
  if ((count == 0 && parts.part_length == used + row_count_word_size) ||
      (e.oracle && count >= 0 && loop->count_value >= count)) {
    row_not_found(sqlca, sqlxa, loop, e.oracle);
    return;
  }

  int32_t rows_at = used;
  int32_t rows = 0;
  if (array && sqlda->sqloffset < 0) {
    p08runtimeerror(sqlca, sqlxa, rte_invalid_count);
    loop->done = 1;
    return;
  }
  // Without an array the one row goes into the first element.
  const int32_t base = array ? sqlda->sqloffset : 0;
  if (array) {
    if (parts.part_length >= used + row_count_word_size) {
      rows = get_i16(data + used);
      if (rows < 0) rows = 0;
    }
    rows_at = used + row_count_word_size;
    // Never more rows than the host arrays hold from sqloffset on.
    const int32_t room = sqlda->sqlloop - sqlda->sqloffset;
    if (rows > room) rows = room > 0 ? room : 0;
  } else {
    rows = parts.part_length > used ? 1 : 0;
  }
  if (rows == 0) {
    row_not_found(sqlca, sqlxa, loop, e.oracle);
    return;
  }

  const int32_t row_length = sqlda->sqloutlen;
  loop->output_row_length = static_cast<int16_t>(row_length);
  int32_t moved = 0;
  bool last_failed = false;
  // An error ends the loop only after its row, so the other fields of that row are still handled.
  for (int32_t r = 0; r < rows && sqlca->sqlcode == 0; ++r) {
    const int32_t row = base + r;
    const int32_t row_offset = rows_at + r * row_length;
    if (array) p04trloop(sqlca, sqlxa, row + 1);
    for (int32_t i = 0; i < e.count; ++i) {
      value_field f;
      e.field(sqlca, e.descriptor, i, row, true, &f);
      if (f.info == nullptr || f.colio == 0) continue;
      uint8_t error = 0;
      if (f.error != 0) {
        field_error(sqlca, sqlxa, f.error, &error);
        if (loop->output_error == 0) loop->output_error = error;
        continue;
      }
      sqlca_long_area* long_area = sqlca->areas.long_area;
      const int16_t recorded = long_area != nullptr ? long_area->output_count : 0;
      int32_t indicator = 0;
      p04colfrombuf(sqlca, sqlxa, f.info, f.name, f.host, &indicator, row_offset,
                    static_cast<int16_t>(i + 1), &error);
      if (long_area != nullptr && long_area->output_count > recorded) {
        complete_long(sqlca, long_area->hostvars[long_area->output_count - 1], f,
                      static_cast<int16_t>(i + 1), array, row, f.indicator);
      }
      if (f.indicator != nullptr) {
        store_indicator(f, indicator);
      } else if ((indicator == -1 || indicator == -2) && error == 0) {
        field_error(sqlca, sqlxa, rte_missing_indicator, &error);
      }
      if (error != 0 && loop->output_error == 0) loop->output_error = error;
    }
    ++moved;
    last_failed = sqlca->sqlcode != 0;
  }
  // The failing row does not count. If the fourth row fails, moved is 3 and sqloffset ends up on
  // the element of that row.
  if (last_failed) --moved;

  sqlca->sqlerrd[2] = e.oracle ? count : moved;
  loop->count_value += moved;
  if (!e.single_row) sqlda->sqloffset += moved;
  // The rows received in the current, unfinished group; 0 means that the group is full.
  const int32_t m = loop->count_value % loop->fetch_group;
  // True if one more row would still have fitted into the reply, which shows that the rows ran out
  // before the space did.
  const bool room_for_more =
      parts.text_length + parts.part_length + row_length <= reply_row_room;
  if (e.oracle && room_for_more && rows < loop->rows && sqlca->sqlcode == 0) {
    // The kernel had room for more rows: there are no more.
    row_not_found(sqlca, sqlxa, loop, e.oracle);
    return;
  }
  if (m == 0 || (room_for_more && rows < loop->rows)) {
    loop->done = 1;
  } else if (loop->rows < rows + m) {
    if (loop->rows == m) {
      loop->done = 1;
    } else {
      loop->rows -= m;
      loop->row = 0;
      loop->done = 0;
    }
  } else {
    loop->row = 0;
    // With continuing at 0, a following p04entriesin takes its row range anew from sqloffset and
    // sqlloop.
    loop->continuing = 0;
    loop->done = 0;
  }
}
