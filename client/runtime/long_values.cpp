// LONG values in pieces (see long_values.h): the input steps that put a
// host value into execute and put-value orders, the output steps that read
// pieces from get-value replies into host variables and keep the excess,
// and the host values' lengths and completion.
#include "client/runtime/long_values.h"

#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/value_moves.h"
#include "client/runtime/value_trace.h"

namespace {

// Bytes of a descriptor, from the descriptor's first byte.
inline constexpr int desc_value_length_short = 20;  // the value's length + 1 (32 bytes)
inline constexpr int desc_entry = 26;
inline constexpr int desc_mode = 27;
inline constexpr int desc_position = 28;
inline constexpr int desc_length = 30;
inline constexpr int desc_value_length_wide = 32;   // the value's length + 1 (48 bytes)

// Value modes.
inline constexpr uint8_t mode_piece = 0;
inline constexpr uint8_t mode_end = 2;
inline constexpr uint8_t mode_wanted = 3;
inline constexpr uint8_t mode_stopped = 4;
inline constexpr uint8_t mode_input_end = 5;
inline constexpr uint8_t mode_cut = 6;

inline constexpr int16_t ask_all = 32767;
inline constexpr int32_t largest_length = 2147483647;
// Room the end-of-input descriptor needs in an order.
inline constexpr int32_t end_room = 50;
inline constexpr int32_t count_word = 2;

const char parameter_name[] = "PARAMETER                       ";  // 32 characters

int16_t get_i16(const unsigned char* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void put_i16(unsigned char* p, int16_t v) { std::memcpy(p, &v, sizeof v); }
int32_t get_i32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void put_i32(unsigned char* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

sqlca_long_descriptor& descriptor(sqlca_long_area* area, int16_t n) {
  return area->descriptors[n - 1];
}
sqlca_long_hostvar& hostvar(sqlca_long_area* area, int16_t n) { return area->hostvars[n - 1]; }

uint8_t mode_of(const sqlca_long_descriptor& d) { return d.descriptor[desc_mode]; }
void set_mode(sqlca_long_descriptor& d, uint8_t mode) { d.descriptor[desc_mode] = mode; }
int16_t piece_length_of(const sqlca_long_descriptor& d) {
  return get_i16(d.descriptor + desc_length);
}

// The defined byte in front of a descriptor of its kind.
unsigned char defined_byte_of(const sqlca_long_descriptor& d) {
  return d.kind == 1 ? defined_number : defined_long_desc;
}

// The value's length as the descriptor gives it, -1 when it gives none.
int32_t value_length_of(const sqlca_long_descriptor& d) {
  const int at = d.kind == 1 ? desc_value_length_short : desc_value_length_wide;
  const int32_t v = get_i32(d.descriptor + at);
  return v > 0 ? v - 1 : -1;
}

order_packet& packet_of(sqlcatype* sqlca) { return sqlca->areas.packet->packet; }
unsigned char* data_of(order_packet& pk) { return pk.text + pk.text_length; }

// A reply is sound when its lengths are (the order interface checked them
// against the bytes received).
bool lengths_sound(const order_packet& pk) {
  return pk.text_length >= 0 && pk.part_length >= 0 &&
         int32_t{pk.text_length} + pk.part_length <= order_text_max;
}

// A LONG reply that cannot be right: runtime error 30, and the transfer
// ends.
void bad_reply(sqlcatype* sqlca, sqlxatype* sqlxa) {
  p08runtimeerror(sqlca, sqlxa, rte_invalid_output);
  sqlxa->xa_long_flag = 1;
}

void exchange(sqlcatype* sqlca) {
  p03request(sqlca);
  p03receive(sqlca);
}

// ---- Host values ----------------------------------------------------------------------

// The host variable's bytes of the value (behind its length prefix), and how
// many of them its storage allows.
unsigned char* host_bytes(const sqlca_long_hostvar& v, const long_record& r) {
  return static_cast<unsigned char*>(v.hostvar) + r.prefix;
}

// A length a host variable gives: negative ones stand for those above
// 32767.
int32_t given_length(int32_t l) { return l < 0 ? 32767 - l : l; }

// ---- The input steps ------------------------------------------------------------------

// Begins a put-value order: no text, a variable part of the count word 0.
void begin_put_value(sqlcatype* sqlca) {
  p03packetinit(sqlca, message_put_value);
  order_packet& pk = packet_of(sqlca);
  put_i16(pk.text, 0);
  pk.part_length = count_word;
}

// Places the current descriptor in the order behind its defined byte: in
// execute-order mode at its field, in put-value mode at the end, counted.
// Returns the descriptor's place in the packet's text, or nullptr when the
// order has no room for it.
unsigned char* place_descriptor(sqlca_long_area* area, order_packet& pk,
                                const sqlca_long_descriptor& d, const sqlca_long_hostvar& v) {
  unsigned char* data = data_of(pk);
  const int32_t size = 1 + d.length;
  int32_t at = 0;
  if (area->put_value_mode == 0) {
    at = v.position - 1;
    if (at < 0 || pk.text_length + at + size > order_text_max) return nullptr;
  } else {
    at = pk.part_length;
    if (pk.text_length + at + size > order_text_max) return nullptr;
    pk.part_length = static_cast<int16_t>(at + size);
    put_i16(data, static_cast<int16_t>(get_i16(data) + 1));
  }
  data[at] = defined_byte_of(d);
  std::memcpy(data + at + 1, d.descriptor, static_cast<size_t>(d.length));
  return data + at + 1;
}

// Puts one piece of the host value behind the placed descriptor (at
// `placed`): as much of the rest as the order takes below position 8000.
// *send is 0 only for an empty value of a column that is not the last one
// in the call interface's steps, which goes with the next column's piece.
void p01lputdata(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, uint8_t* send,
                 uint8_t odbc, unsigned char* placed) {
  sqlca_long_area* area = sqlca->areas.long_area;
  order_packet& pk = packet_of(sqlca);
  *send = 1;
  if (pk.return_code != 0) return;
  sqlca_long_descriptor& d = descriptor(area, area->current_descriptor);
  const sqlca_long_hostvar& v = hostvar(area, area->current_hostvar);
  const int32_t position = pk.part_length + 1;  // of the piece in the order's data
  int32_t room = long_piece_room - position;
  if (room < 0) room = 0;
  const int32_t start = record->host_position;
  const int32_t rest = record->host_length - (start - 1);
  int32_t n = 0;
  uint8_t mode = mode_piece;
  if (rest <= room) {
    n = rest;
    record->more = 0;
    if (record->host_length == 0) mode = mode_end;
  } else {
    n = room;
  }
  unsigned char* data = data_of(pk);
  if (n > 0) std::memcpy(data + position - 1, host_bytes(v, *record) + (start - 1), static_cast<size_t>(n));
  pk.part_length = static_cast<int16_t>(position - 1 + n);
  const bool last = area->current_descriptor == area->input_count;
  if (odbc != 0 && mode == mode_end && !last) *send = 0;
  // The piece's mode, position and length in the placed descriptor.
  placed[desc_mode] = mode;
  put_i16(placed + desc_position, static_cast<int16_t>(position));
  put_i16(placed + desc_length, static_cast<int16_t>(n));
  set_mode(d, mode);
  record->mode = mode;
  record->piece_position = static_cast<int16_t>(position);
  record->piece_length = static_cast<int16_t>(n);
  record->host_position = start + n;
  if (start == 1) p01lvalfirstfromto(sqlca, sqlxa, v.datatype, data + position - 1, n, v.hidden);
  p01ltrfromto(sqlca, sqlxa, 0, start, n);
  // The last column ended: in put-value mode the end of input follows
  // when the order has room for it.
  if (mode == mode_end && last && *send != 0 && area->put_value_mode != 0 &&
      long_piece_room - pk.part_length >= end_room) {
    sqlca_long_descriptor end = d;
    set_mode(end, mode_input_end);
    put_i16(end.descriptor + desc_position, 0);
    put_i16(end.descriptor + desc_length, 0);
    if (place_descriptor(area, pk, end, v) != nullptr) record->next_parameter = area->input_count;
  }
}

// The descriptors of a put-value (or first execute) reply into their
// entries; false for a reply that cannot be right.
bool take_reply_descriptors(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t position, int32_t count) {
  sqlca_long_area* area = sqlca->areas.long_area;
  order_packet& pk = packet_of(sqlca);
  const unsigned char* data = data_of(pk);
  int32_t at = position + count_word;
  for (int32_t i = 0; i < count; ++i) {
    if (at >= pk.part_length) return false;
    const unsigned char defined = data[at];
    const int32_t size = defined == defined_number ? 32 : defined == defined_long_desc ? 48 : 0;
    if (size == 0 || at + 1 + size > pk.part_length) return false;
    const int16_t entry = data[at + 1 + desc_entry];
    if (entry < 1 || entry > area->input_count) return false;
    sqlca_long_descriptor& d = descriptor(area, entry);
    if (d.length != size) return false;
    std::memcpy(d.descriptor, data + at + 1, static_cast<size_t>(size));
    at += 1 + size;
  }
  (void)sqlxa;
  return true;
}

// The put-value loop of the current column: pieces of its host value into
// orders, each sent with its reply's descriptors taken; ends when the host
// value is in, the kernel wants nothing more, or an order failed.
void p01l_insert_long_varchar(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record,
                              uint8_t* first_reply, uint8_t odbc) {
  sqlca_long_area* area = sqlca->areas.long_area;
  order_packet& pk = packet_of(sqlca);
  while (record->more != 0 && sqlca->sqlcode == 0) {
    sqlca_long_descriptor& d = descriptor(area, area->current_descriptor);
    sqlca_long_hostvar& v = hostvar(area, area->current_hostvar);
    p01ltrhostlen(sqlca, sqlxa, record->host_length, v.value_length);
    if (area->put_value_mode != 0 && pk.part_length == 0) begin_put_value(sqlca);
    if (d.kind == 0) {
      put_i32(d.descriptor + desc_value_length_wide,
              v.value_length + (record->host_length == 0 ? 0 : 1));
    }
    unsigned char* placed = place_descriptor(area, pk, d, v);
    uint8_t send = 1;
    if (placed == nullptr) {
      p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
      sqlxa->xa_long_flag = 1;
      return;
    }
    if (pk.part_length + 1 <= long_piece_room) {
      p01lputdata(sqlca, sqlxa, record, &send, odbc, placed);
    }
    if (send == 0) return;  // the next column's piece goes into this order
    exchange(sqlca);
    if (sqlca->sqlcode != 0) {
      sqlxa->xa_long_flag = 1;
      return;
    }
    if (!lengths_sound(pk)) {
      bad_reply(sqlca, sqlxa);
      return;
    }
    if (pk.return_code != 0) {
      const int32_t rows = sqlca->sqlerrd[2];
      area->put_value_mode = 1;
      p03returncodeget(sqlca, sqlxa);
      sqlca->sqlerrd[2] = rows;
      sqlxa->xa_long_flag = 1;
      return;
    }
    int32_t used = 0;
    sqlca->sqlerrd[2] = p04rescount(data_of(pk), pk.part_length, &used);
    if (area->put_value_mode == 0) {
      area->put_value_mode = 1;
      *first_reply = 1;
    }
    int32_t position = 0;
    int32_t count = 0;
    p01lg_lvc_maxi(sqlca, sqlxa, &position, &count);
    if (count < 0 || !take_reply_descriptors(sqlca, sqlxa, position, count)) {
      bad_reply(sqlca, sqlxa);
      return;
    }
    pk.part_length = 0;  // the next order begins afresh
    if (count == 0) {
      sqlxa->xa_long_flag = 1;  // the input is complete
      record->more = 0;
    }
  }
}

// The current column becomes entry `n` and its host value is taken (when
// `offered`, else it offers nothing).
void start_input_column(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, int16_t n,
                        bool offered) {
  sqlca_long_area* area = sqlca->areas.long_area;
  area->current_descriptor = n;
  area->current_hostvar = n;
  sqlca_long_hostvar& v = hostvar(area, n);
  p01lvaltraceinit(sqlca, sqlxa, parameter_name, v.field_number, trace_label_longvar);
  if (offered) {
    p01lg_hostinfo(sqlca, sqlxa, record, 1);
  } else {
    p01lvcinitrec(record);
    record->host_position = 1;
    record->more = 1;
  }
  v.value_length += record->host_length;
}

// ---- The output steps -----------------------------------------------------------------

// Where the piece of output entry `n` stands in the current reply: its
// descriptor there copied into the entry, and the piece's offset in the
// variable part; false when the reply holds no sound one.
bool find_reply_piece(sqlcatype* sqlca, int16_t n, int32_t* piece_at) {
  sqlca_long_area* area = sqlca->areas.long_area;
  order_packet& pk = packet_of(sqlca);
  if (!lengths_sound(pk) || (pk.text_length != 0 && pk.text_length != 30)) return false;
  const unsigned char* data = data_of(pk);
  if (pk.part_length < count_word) return false;
  const int16_t count = get_i16(data);
  int32_t at = count_word;
  for (int16_t i = 0; i < count; ++i) {
    if (at >= pk.part_length) return false;
    const unsigned char defined = data[at];
    const int32_t size = defined == defined_number ? 32 : defined == defined_long_desc ? 48 : 0;
    if (size == 0 || at + 1 + size > pk.part_length) return false;
    const unsigned char* desc = data + at + 1;
    const int16_t position = get_i16(desc + desc_position);
    const int16_t length = get_i16(desc + desc_length);
    const int32_t behind = at + 1 + size;
    if (length < 0 || (length > 0 && position != behind + 1) || behind + length > pk.part_length)
      return false;
    if (desc[desc_entry] == n) {
      sqlca_long_descriptor& d = descriptor(area, n);
      if (d.length != size) return false;
      std::memcpy(d.descriptor, desc, static_cast<size_t>(size));
      *piece_at = behind;
      return true;
    }
    at = behind + length;
  }
  return false;
}

// Asks the kernel for the next piece of output entry `n`: a get-value
// order of its descriptor with the piece length 32767.
void ask_for_piece(sqlcatype* sqlca, int16_t n) {
  sqlca_long_area* area = sqlca->areas.long_area;
  p03packetinit(sqlca, message_get_value);
  order_packet& pk = packet_of(sqlca);
  sqlca_long_descriptor asked = descriptor(area, n);
  put_i16(asked.descriptor + desc_length, ask_all);
  if (asked.kind == 0) put_i32(asked.descriptor + desc_value_length_wide, ask_all);
  put_i16(pk.text, 1);
  pk.text[count_word] = defined_byte_of(asked);
  std::memcpy(pk.text + count_word + 1, asked.descriptor, static_cast<size_t>(asked.length));
  pk.part_length = static_cast<int16_t>(count_word + 1 + asked.length);
  exchange(sqlca);
}

// Writes the indicator of a value cut at its host variable: its length, or
// runtime error 73 without an indicator.
void cut_indicator(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record,
                   const sqlca_long_hostvar& v) {
  if (v.indicator == nullptr) {
    p04err(sqlca, sqlxa, rte_missing_indicator_variable);
    return;
  }
  const int32_t length = record->truncated_length;
  if (v.indicator_type == htype_int4) {
    put_i32(static_cast<unsigned char*>(v.indicator), length);
  } else if (v.indicator_type == htype_int2) {
    // As for the other fields: a length beyond 2 bytes as their largest value.
    put_i16(static_cast<unsigned char*>(v.indicator),
            static_cast<int16_t>(length > 32767 ? 32767 : length));
  } else if (record->conversion_error == 0 || record->conversion_error == rte_truncated) {
    // The indicator cannot take the length.
    record->conversion_error = rte_unknown_data_type;
  }
}

// The host variable completed behind the `received` bytes of this step:
// its length prefix, a zero byte behind the characters of type 7 (and of
// a host variable of unknown size), or the rest filled.
void complete_host(const sqlca_long_hostvar& v, const long_record& r, int32_t received) {
  auto* base = static_cast<unsigned char*>(v.hostvar);
  if (base == nullptr) return;
  if (r.prefix == 1) {
    base[0] = static_cast<unsigned char>(received > 255 ? 255 : received);
  } else if (r.prefix == 2) {
    put_i16(base, static_cast<int16_t>(received > 32767 ? 32767 - received : received));
  } else if (r.prefix == 4) {
    put_i32(base, received);
  } else if (v.host_type == htype_charc || v.host_length == 0) {
    base[received] = 0;
  } else {
    const int32_t end = r.host_length;
    if (end > received) {
      std::memset(base + received, v.datatype == dtype_long_char ? ' ' : 0,
                  static_cast<size_t>(end - received));
    }
  }
}

// The move of output entry n into its host variable (see long_values.h):
// bytes kept for it first, then the piece the reply holds, then pieces
// asked for, until the host variable is full or the value ends.
void p01lmv_to_hostvar(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, bool row_pieces) {
  sqlca_long_area* area = sqlca->areas.long_area;
  sqlca_long_buffer* buffer = area->buffer;
  const int16_t n = area->current_descriptor;
  sqlca_long_descriptor& d = descriptor(area, n);
  sqlca_long_hostvar& v = hostvar(area, n);
  const int32_t known = value_length_of(d);
  if (known >= 0) buffer->value_length = known;
  p01ltrhostlen(sqlca, sqlxa, record->host_length, known);
  auto* host = static_cast<unsigned char*>(v.hostvar);
  int32_t filled = record->host_position - 1;
  bool cut = false;
  if (host == nullptr) {
    p04err(sqlca, sqlxa, rte_missing_address);
    record->more = 0;
    return;
  }
  // The bytes kept for this column go first.
  if (buffer->kept > 0) {
    const int32_t room = record->host_length - filled;
    const int32_t take = buffer->kept < room ? buffer->kept : room;
    std::memcpy(host + record->prefix + filled, buffer->data, static_cast<size_t>(take));
    p01ltrfromto(sqlca, sqlxa, 1, buffer->delivered + filled + 1, take);
    filled += take;
    buffer->kept = static_cast<int16_t>(buffer->kept - take);
    if (buffer->kept > 0) {
      std::memmove(buffer->data, buffer->data + take, static_cast<size_t>(buffer->kept));
      cut = true;
    } else if (take > 0 && filled >= record->host_length && mode_of(d) != mode_end &&
               mode_of(d) != mode_stopped) {
      // The kept bytes filled the host variable: the kernel is asked for
      // the rest only in the next step, which has room for it.
      cut = true;
    }
  } else if (buffer->kept < 0) {
    buffer->kept = 0;
  }
  // A piece that the execute or fetch reply itself holds.
  int32_t piece_at = -1;
  const int16_t row_length = piece_length_of(d);
  if (row_pieces && row_length > 0) {
    order_packet& pk = packet_of(sqlca);
    const int32_t at = get_i16(d.descriptor + desc_position) - 1;
    if (lengths_sound(pk) && at >= 0 && at + row_length <= pk.part_length) piece_at = at;
  }
  if (piece_at < 0) put_i16(d.descriptor + desc_length, 0);
  bool empty_answer = false;
  while (!cut && sqlca->sqlcode == 0) {
    const uint8_t mode = mode_of(d);
    if (piece_at >= 0) {
      order_packet& pk = packet_of(sqlca);
      const unsigned char* piece = data_of(pk) + piece_at;
      const int32_t length = piece_length_of(d);
      const int32_t room = record->host_length - filled;
      const int32_t take = length < room ? length : room;
      const int32_t excess = length - take;
      if (excess > long_buffer_data) {
        bad_reply(sqlca, sqlxa);
        break;
      }
      if (buffer->delivered + filled == 0) p01lvalfirstfromto(sqlca, sqlxa, v.datatype, piece, length, v.hidden);
      std::memcpy(host + record->prefix + filled, piece, static_cast<size_t>(take));
      p01ltrfromto(sqlca, sqlxa, 1, buffer->delivered + filled + 1, take);
      filled += take;
      if (excess > 0) {
        std::memcpy(buffer->data, piece + take, static_cast<size_t>(excess));
        buffer->kept = static_cast<int16_t>(excess);
        cut = true;
      }
      put_i16(d.descriptor + desc_length, 0);
      piece_at = -1;
      if (mode == mode_cut) {
        // The kernel cut the value: it ends here, reported as truncated.
        record->truncated_length = known;
        p01ltrtrunc(sqlca, sqlxa, known);
        set_mode(d, mode_stopped);
        cut = true;
        buffer->kept = 0;
        break;
      }
      if (mode == mode_end) {
        if (!cut) p01ltrvaluelength(sqlca, sqlxa, buffer->delivered + filled);
        break;
      }
      continue;
    }
    if (mode == mode_end || mode == mode_stopped) break;
    ask_for_piece(sqlca, n);
    order_packet& pk = packet_of(sqlca);
    if (sqlca->sqlcode != 0) {
      sqlxa->xa_long_flag = 1;
      break;
    }
    if (pk.return_code != 0) {
      if (lengths_sound(pk)) p03returncodeget(sqlca, sqlxa);
      sqlca->sqlerrd[2] = 0;
      sqlxa->xa_long_flag = 1;
      break;
    }
    if (!find_reply_piece(sqlca, n, &piece_at)) {
      bad_reply(sqlca, sqlxa);
      break;
    }
    const uint8_t answer = mode_of(d);
    if (answer != mode_piece && answer != mode_end && answer != mode_cut &&
        answer != mode_wanted) {
      bad_reply(sqlca, sqlxa);
      break;
    }
    if (answer == mode_wanted) set_mode(d, mode_piece);
    // A kernel that answers again and again without a byte of a value it
    // does not end would keep the runtime asking for ever.
    if (piece_length_of(d) == 0 && answer != mode_end && answer != mode_cut) {
      if (empty_answer) {
        bad_reply(sqlca, sqlxa);
        break;
      }
      empty_answer = true;
    } else {
      empty_answer = false;
    }
  }
  const uint8_t mode = mode_of(d);
  if (cut) {
    if (mode == mode_piece) set_mode(d, mode_cut);
    if (mode_of(d) != mode_stopped) {
      record->truncated_length =
          known >= 0 ? known : buffer->delivered + filled + (buffer->kept > 0 ? buffer->kept : 0);
    }
    if (record->conversion_error == 0) record->conversion_error = rte_truncated;
    cut_indicator(sqlca, sqlxa, record, v);
  }
  complete_host(v, *record, filled);
  buffer->delivered += filled;
  record->host_position = filled + 1;
  const bool complete = (mode_of(d) == mode_end || mode_of(d) == mode_stopped) && buffer->kept <= 0;
  record->more = complete ? 0 : 1;
}

// The next output entry behind `n` whose value is not NULL, 0 when none.
int16_t next_output(const sqlca_long_area* area, int16_t n) {
  return n < area->output_count ? static_cast<int16_t>(n + 1) : 0;
}

// Column n has nothing left: its value ended and nothing of it is kept.
bool nothing_left(sqlca_long_area* area, int16_t n) {
  const uint8_t mode = mode_of(descriptor(area, n));
  const bool mine = area->buffer->parameter == hostvar(area, n).field_number;
  return (mode == mode_end || mode == mode_stopped) && (!mine || area->buffer->kept <= 0);
}

// Clears the long-column buffer's counters for a column that starts.
void start_output_column(sqlca_long_area* area, int16_t n) {
  sqlca_long_buffer* b = area->buffer;
  b->kept = 0;
  b->delivered = 0;
  b->value_length = 0;
  b->parameter = hostvar(area, n).field_number;
}

}  // namespace

void p01lvcinitrec(long_record* record) {
  const int32_t truncated = record->truncated_length;
  std::memset(static_cast<void*>(record), 0, sizeof *record);
  record->truncated_length = truncated;
  record->mode = mode_wanted;
}

void p01lsavecounters(sqlcatype* sqlca) {
  sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr) return;
  area->saved[0] = area->input_count;
  area->saved[1] = area->output_count;
  area->saved[2] = area->current_hostvar;
  area->saved[3] = area->current_descriptor;
}

void p01lrestorecounters(sqlcatype* sqlca) {
  sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr) return;
  area->input_count = area->saved[0];
  area->output_count = area->saved[1];
  area->current_hostvar = area->saved[2];
  area->current_descriptor = area->saved[3];
}

void p01lg_lvc_maxi(sqlcatype* sqlca, sqlxatype*, int32_t* position, int32_t* count) {
  *position = 0;
  *count = 0;
  const order_packet& pk = packet_of(sqlca);
  if (pk.return_code != 0 || (pk.text_length != 0 && pk.text_length != 30)) return;
  if (!lengths_sound(pk) || pk.part_length <= count_field_size) return;
  if (pk.part_length < count_field_size + count_word) return;
  *count = get_i16(pk.text + pk.text_length + count_field_size);
  *position = count_field_size;
}

void p01lg_hostinfo(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, uint8_t input) {
  sqlca_long_area* area = sqlca->areas.long_area;
  const sqlca_long_hostvar& v = hostvar(area, area->current_hostvar);
  p01lvcinitrec(record);
  record->trace_number = v.row;
  record->host_position = 1;
  record->more = 1;
  const auto* host = static_cast<const unsigned char*>(v.hostvar);
  int32_t length = v.host_length;
  int16_t prefix = 0;
  bool invalid = false;
  // The prefix types give their length at the host variable; output with a
  // known host length has the room behind the prefix.
  const auto prefixed = [&](int16_t size) {
    prefix = size;
    // Storage that cannot even hold the prefix is no host variable of
    // the type.
    if (v.room > 0 && v.room < size) {
      invalid = true;
      return 0;
    }
    if (input == 0 && v.host_length > 0 && size != 1) return v.host_length - size;
    if (host == nullptr) return 0;
    if (size == 1) return int32_t{host[0]};
    if (size == 2) return given_length(get_i16(host));
    return given_length(get_i32(host));
  };
  // A zero byte follows the characters of type 7, and output of unknown
  // size; it takes a byte of the room.
  bool zero_behind = false;
  switch (v.host_type) {
    case htype_char:
    case 8:
    case 9:
    case 10:
    case 21:
    case htype_hex:
    case 27:
      if (length == 0) {
        if (input != 0) invalid = true;
        length = largest_length;
        zero_behind = input == 0;
      }
      break;
    case htype_charc:
      if (length == 0) length = largest_length;
      if (input != 0) {
        int32_t limit = length;
        if (v.room > 0 && limit > v.room) limit = v.room;
        int32_t n = 0;
        while (host != nullptr && n < limit && host[n] != 0) ++n;
        length = n;
      } else {
        zero_behind = true;
        if (length != largest_length) length -= 1;
      }
      break;
    case htype_varchar:
      length = prefixed(2);
      break;
    case htype_varchar1:
      length = prefixed(1);
      break;
    case htype_varchar4:
      length = prefixed(4);
      break;
    default:
      invalid = true;
      break;
  }
  if (length < 0) length = given_length(length);
  if (!invalid && host == nullptr && (length > 0 || input == 0)) {
    p04err(sqlca, sqlxa, rte_missing_address);
    length = 0;
    record->more = 0;
  }
  // Never beyond the caller's storage: an input value that would pass it
  // is refused, an output one is cut to it.
  const int32_t reserve = prefix + (zero_behind ? 1 : 0);
  if (!invalid && v.room > 0 && length > v.room - reserve) {
    if (input != 0) {
      invalid = true;
    } else {
      length = v.room - reserve > 0 ? v.room - reserve : 0;
    }
  }
  if (invalid) {
    p04err(sqlca, sqlxa, rte_incompatible_types);
    length = 0;
    record->more = 0;
  }
  record->host_length = length;
  record->prefix = prefix;
}

void p01lilvconerecord(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid) {
  sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr || area->input_count == 0 || sqlca->sqlcode != 0) return;
  order_packet& pk = packet_of(sqlca);
  long_record record{};
  p01lvcinitrec(&record);
  area->put_value_mode = 0;
  area->input_complete = 0;
  sqlxa->xa_long_flag = 0;
  // Arrays of rows with LONG values are not served.
  for (int16_t k = 1; k <= area->input_count; ++k) {
    if (hostvar(area, k).row != 0) {
      p08runtimeerror(sqlca, sqlxa, rte_not_implemented);
      return;
    }
  }
  // The descriptors of the execute order into the entries.
  const unsigned char* data = data_of(pk);
  for (int16_t k = 1; k <= area->input_count; ++k) {
    sqlca_long_descriptor& d = descriptor(area, k);
    sqlca_long_hostvar& v = hostvar(area, k);
    std::memcpy(d.descriptor, data + v.position, static_cast<size_t>(d.length));
    v.value_length = 0;
  }
  start_input_column(sqlca, sqlxa, &record, 1, true);
  uint8_t first_reply = 0;
  if (sqlca->sqlcode == 0) p01l_insert_long_varchar(sqlca, sqlxa, &record, &first_reply, 0);
  area->input_complete = 1;
  p01lsavecounters(sqlca);
  // Once the kernel has the whole input, or the transfer failed, no input
  // is open for the caller's steps.
  if (sqlxa->xa_long_flag != 0) area->saved[0] = 0;
  if (sqlca->sqlcode != 0) return;
  // The packet as the execute's reply: return code 0, the parse id.
  const int32_t rows = sqlca->sqlerrd[2];
  p03packetinit(sqlca, message_execute);
  p03pparsid(sqlca->areas.packet, parsid);
  pk.return_code = 0;
  pk.error_position = 0;
  sqlca->sqlerrd[2] = rows;
}

void p01lpodbcdata(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, int16_t* number,
                   int16_t also, uint8_t* flag) {
  sqlca_long_area* area = sqlca->areas.long_area;
  order_packet& pk = packet_of(sqlca);
  begin_put_value(sqlca);
  area->put_value_mode = 1;
  *flag = 1;
  int16_t columns[2] = {*number, 0};
  if (hostvar(area, *number).host_length == 0 && also > *number && also <= area->input_count)
    columns[1] = also;
  for (int16_t n : columns) {
    if (n == 0 || (sqlca->sqlcode != 0 && sqlca->sqlcode != 100)) continue;
    if (mode_of(descriptor(area, n)) == mode_end) continue;
    const bool offered = hostvar(area, n).host_length != 0;
    start_input_column(sqlca, sqlxa, record, n, offered);
    uint8_t first_reply = 0;
    if (sqlca->sqlcode == 0) p01l_insert_long_varchar(sqlca, sqlxa, record, &first_reply, 1);
    area->input_complete = 1;
    p01lsavecounters(sqlca);
    *flag = 0;
    *number = n;
  }
  // An order still being built (a value ended with nothing behind it) goes
  // now, so that the kernel learns of the end.
  if (sqlca->sqlcode == 0 && pk.message_type == message_put_value && pk.part_length > count_word &&
      get_i16(pk.text) > 0) {
    record->more = 1;
    record->host_length = 0;
    record->host_position = 1;
    exchange(sqlca);
    if (sqlca->sqlcode != 0) {
      sqlxa->xa_long_flag = 1;
    } else if (!lengths_sound(pk)) {
      bad_reply(sqlca, sqlxa);
    } else if (pk.return_code != 0) {
      p03returncodeget(sqlca, sqlxa);
      sqlxa->xa_long_flag = 1;
    } else {
      int32_t used = 0;
      sqlca->sqlerrd[2] = p04rescount(data_of(pk), pk.part_length, &used);
      int32_t position = 0;
      int32_t count = 0;
      p01lg_lvc_maxi(sqlca, sqlxa, &position, &count);
      if (count < 0 || !take_reply_descriptors(sqlca, sqlxa, position, count)) {
        bad_reply(sqlca, sqlxa);
      } else if (count == 0) {
        sqlxa->xa_long_flag = 1;
      }
      pk.part_length = 0;
    }
  }
}

void p01l_onecol_getlvc(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t n, int16_t* trace_number,
                        uint8_t first, long_record* record) {
  sqlca_long_area* area = sqlca->areas.long_area;
  area->current_descriptor = n;
  area->current_hostvar = n;
  sqlca_long_hostvar& v = hostvar(area, n);
  if (v.row != *trace_number) {
    *trace_number = v.row;
    if (v.row > 0) p01lvaltraceinit(sqlca, sqlxa, nullptr, v.row, trace_label_rowno);
  }
  p01lvaltraceinit(sqlca, sqlxa, parameter_name, v.field_number, trace_label_longvar);
  if (first != 0) {
    const int32_t truncated = record->truncated_length;
    p01lg_hostinfo(sqlca, sqlxa, record, 0);
    record->truncated_length = truncated;
    v.value_length = record->host_length;
  }
  area->buffer->parameter = v.field_number;
  if (record->more != 0 || first == 0) p01lmv_to_hostvar(sqlca, sqlxa, record, first != 0);
}

void p01loutputlvc(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr || area->buffer == nullptr || area->output_count == 0 ||
      sqlca->sqlcode != 0) {
    return;
  }
  long_record record{};
  p01lvcinitrec(&record);
  int16_t trace_number = 0;
  // The columns complete in the reply, then the first one that is not:
  // it is left in progress, its excess kept.
  int16_t open = 0;
  for (int16_t n = 1; n <= area->output_count && sqlca->sqlcode == 0; ++n) {
    if (mode_of(descriptor(area, n)) != mode_end) {
      if (open == 0) open = n;
      continue;
    }
    start_output_column(area, n);
    p01l_onecol_getlvc(sqlca, sqlxa, n, &trace_number, 1, &record);
  }
  if (open != 0 && sqlca->sqlcode == 0) {
    start_output_column(area, open);
    p01l_onecol_getlvc(sqlca, sqlxa, open, &trace_number, 1, &record);
  }
  if (record.conversion_error == rte_truncated) {
    sqlca->sqlwarn[0] = 'W';
    sqlca->sqlwarn[1] = 'W';
  } else if (record.conversion_error != 0 && sqlca->sqlcode == 0) {
    p04err(sqlca, sqlxa, record.conversion_error);
  }
  p01lsavecounters(sqlca);
}

void p01lgodbcdata(sqlcatype* sqlca, sqlxatype* sqlxa, long_record* record, int16_t n) {
  sqlca_long_area* area = sqlca->areas.long_area;
  area->current_descriptor = n;
  area->current_hostvar = n;
  const int32_t truncated = record->truncated_length;
  p01lg_hostinfo(sqlca, sqlxa, record, 0);
  record->truncated_length = truncated;
  hostvar(area, n).value_length = record->host_length;
  if (sqlca->sqlcode != 0) return;
  int16_t trace_number = hostvar(area, n).row;
  p01l_onecol_getlvc(sqlca, sqlxa, n, &trace_number, 0, record);
}

// ---- The call interface's steps -------------------------------------------------------

namespace {

// The LONG entry (from 1) of field number `field` among entries 1 to
// `count`, 0 when none.
int16_t entry_of_field(sqlca_long_area* area, int16_t count, int16_t field) {
  for (int16_t k = 1; k <= count; ++k)
    if (hostvar(area, k).field_number == field) return k;
  return 0;
}

// The host variable of descriptor entry `field` of `sqlda` into LONG entry k.
void take_host_variable(sqlca_long_area* area, int16_t k, sqldatype* sqlda, int16_t field) {
  if (sqlda == nullptr || field < 1 || field > sqlda->sqlmax) return;
  const sqlvartype& var = sqlda_entries(sqlda)[field - 1];
  sqlca_long_hostvar& v = hostvar(area, k);
  v.hostvar = var.hostvaraddr;
  v.host_type = var.hostvartype;
  v.host_length = var.collength;
  v.room = var.hostvarsize;
}

// Output entry k becomes the column in progress, the one that was stops,
// and k's value is read afresh into its host variable unless it has ended.
void start_next_output(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t k, sqldatype* sqlda) {
  sqlca_long_area* area = sqlca->areas.long_area;
  sqlca_long_hostvar& v = hostvar(area, k);
  if (area->buffer->parameter == v.field_number) return;  // in progress already
  const int16_t current = entry_of_field(area, area->output_count, area->buffer->parameter);
  if (current != 0 && mode_of(descriptor(area, current)) != mode_end)
    set_mode(descriptor(area, current), mode_stopped);
  start_output_column(area, k);
  const uint8_t mode = mode_of(descriptor(area, k));
  if (mode == mode_end || mode == mode_stopped) return;
  take_host_variable(area, k, sqlda, v.field_number);
  long_record record{};
  p01lvcinitrec(&record);
  int16_t trace_number = v.row;
  p01l_onecol_getlvc(sqlca, sqlxa, k, &trace_number, 1, &record);
}

}  // namespace

void long_put_step(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t* number, sqldatype* sqlda) {
  sqlca_long_area* area = sqlca->areas.long_area;
  p01lrestorecounters(sqlca);
  sqlxa->xa_long_flag = 0;
  const int16_t count = area->input_count;
  int16_t expected = area->current_hostvar;
  if (expected < 1 || expected > count) expected = 1;
  const int16_t k = entry_of_field(area, count, *number);
  if (k == 0) {
    // No LONG input of that number: the caller learns which one waits.
    *number = hostvar(area, expected).field_number;
    return;
  }
  take_host_variable(area, k, sqlda, *number);
  int16_t n = k;
  int16_t also = 0;
  if (k != expected && mode_of(descriptor(area, expected)) != mode_end) {
    // The expected value ends, with nothing more of it, and k follows.
    n = expected;
    hostvar(area, expected).host_length = 0;
    also = k;
  }
  long_record record{};
  p01lvcinitrec(&record);
  uint8_t flag = 0;
  p01lpodbcdata(sqlca, sqlxa, &record, &n, also, &flag);
  p01lsavecounters(sqlca);
  if (sqlca->sqlcode != 0 || sqlxa->xa_long_flag != 0) {
    *number = 0;
    return;
  }
  // The first value from the current one on that has not ended.
  *number = 0;
  for (int16_t e = area->current_descriptor; e >= 1 && e <= count; ++e) {
    if (mode_of(descriptor(area, e)) != mode_end) {
      *number = hostvar(area, e).field_number;
      break;
    }
  }
}

void long_get_step(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t* number, sqldatype* sqlda) {
  sqlca_long_area* area = sqlca->areas.long_area;
  p01lrestorecounters(sqlca);
  sqlxa->xa_long_flag = 0;
  const int16_t field = *number;
  const int16_t k = entry_of_field(area, area->output_count, field);
  if (k == 0) {
    *number = 0;
    return;
  }
  if (!nothing_left(area, k)) {
    if (area->buffer->parameter != field) {
      const int16_t current = entry_of_field(area, area->output_count, area->buffer->parameter);
      if (current != 0 && mode_of(descriptor(area, current)) != mode_end)
        set_mode(descriptor(area, current), mode_stopped);
      start_output_column(area, k);
      area->buffer->kept = 0;
    }
    take_host_variable(area, k, sqlda, field);
    long_record record{};
    p01lvcinitrec(&record);
    p01lgodbcdata(sqlca, sqlxa, &record, k);
    if (sqlca->sqlcode != 0) {
      *number = 0;
      p01lsavecounters(sqlca);
      return;
    }
    if (!nothing_left(area, k)) {  // data remain: the number stays
      p01lsavecounters(sqlca);
      return;
    }
  }
  // Column `field` is complete: the next LONG column starts.
  const int16_t next = next_output(area, k);
  if (next == 0) {
    *number = 0;
    return;
  }
  *number = static_cast<int16_t>(-field);
  start_next_output(sqlca, sqlxa, next, sqlda);
  p01lsavecounters(sqlca);
}
