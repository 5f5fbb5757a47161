// LONG values between the client and the kernel: the descriptor that
// stands in a row in place of a LONG value, and the exchange of a value's
// pieces through put-value orders (message type 28, input) and get-value
// orders (message type 29, output). This comment is where the exchange is
// fixed; long_orders.h serves it, and the SQL runtime's LONG code speaks
// the same.
//
// A LONG field (kernel data types 11 to 14) is its defined byte, 0x00, or
// 0xFF for NULL, followed by a 32-byte descriptor:
//
//   byte    width  input (the client's)        output (the kernel's)
//   0..11          0                           the parse id of the query whose
//                                              cursor holds the value
//   12..15  u32    0                           the value's number in that cursor,
//                                              from 1
//   16..19  u32    0                           bytes of the value handed out so far
//                                              (its next piece begins there)
//   20..23  i32    not read                    the value's length + 1
//   24..25  u16    0                           the cursor's opening (a descriptor of
//                                              an earlier opening names nothing)
//   26      u8     the client's entry number, 1 to 250, echoed in every reply
//   27      u8     value mode (below)
//   28..29  i16    piece position: the 1-based position, in the variable part
//                  of the packet that carries it, of the piece's first byte (the
//                  count part at the front of an execute or fetch reply counts)
//   30..31  i16    piece length; in a get-value order the length asked for
//
// The client passes every byte it does not name through unchanged: a
// descriptor that it sends back is the last one it was given.
//
// Value modes: 0 a piece, more of the value follows or may follow; 2 the
// value ends with this piece (which may be empty); 3 data wanted; 4 the
// client stopped reading the value; 5 end of input; 6 the kernel cut the
// value.
//
// Input. The execute order of a statement with LONG parameters carries in
// each LONG field the client's descriptor: mode 3 (no data yet), 0 (a
// piece), or 2 (a piece that ends the value; empty for an empty value).
// Pieces stand behind the row, each at its position, one after the other;
// the data part ends with the last piece. Put-value orders have no text;
// their variable part is an i16 count and count times [0x00, descriptor,
// its piece], the piece right behind its descriptor. A value ends with a
// piece in mode 2; as the client writes mode 2 only for an empty piece, a
// non-empty value ends with a zero-length piece in mode 2 (the driver's
// closing put). A descriptor in mode 5 ends the input: every value still
// open ends with what it has. The statement runs when its last value ends.
// Every reply to an execute or a put-value order of a statement with LONG
// parameters has text length 0 and a variable part of the count part (1
// and an 18-digit number), the i16 number of descriptors at offsets 11 and
// 12, and that many [0x00, descriptor]: the descriptors of the values
// still open, in mode 3, which is how the kernel asks for more input. No
// descriptor: the input is complete, the statement has run, and the count
// part holds its row count (0 while it waits). A client also reads a reply
// with a 30-byte text, whose bytes it ignores; any other text length
// carries no descriptors. While a statement waits for its LONG values, any
// order other than a put-value order abandons it (it never runs); a
// put-value order with no statement waiting is an error.
//
// Output. In a row (a fetch reply, or a cursor's stored rows) a LONG value
// is 0x00 and its descriptor in mode 3 with piece position and length 0,
// or in mode 2 for an empty value, which has nothing to read. A get-value
// order's variable part is an i16 count and count times [0x00, descriptor];
// the kernel answers each in turn with the descriptor (the bytes handed out
// advanced, mode 2 when the piece reaches the value's end, 0 otherwise)
// followed by at most the asked length of the value, as much as the reply
// holds: text length 0, variable part i16 count and count times [0x00,
// descriptor, piece], no count part. A descriptor without room for itself
// is not answered; the count says how many were. Asking for a value whose
// cursor is closed, reopened or gone is an error.
//
// Storage: LONG (11) values as SQLite TEXT, the others (12 to 14) as BLOB,
// byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/value_encoding.h"

constexpr size_t kLongDescriptorSize = 32;
constexpr size_t kLongFieldSize = 1 + kLongDescriptorSize;
// Entry numbers the client gives its LONG fields.
constexpr int kMaxLongEntry = 250;

enum : uint8_t {
  kLongPiece = 0,
  kLongEnd = 2,
  kLongWanted = 3,
  kLongStopped = 4,
  kLongInputEnd = 5,
  kLongCut = 6,
};

struct LongDescriptor {
  uint8_t result_id[12] = {};
  uint32_t number = 0;       // the value's number in its cursor, from 1
  uint32_t handed_out = 0;   // bytes handed out so far
  int32_t length_plus_one = 0;
  uint16_t opening = 0;
  uint8_t entry = 0;
  uint8_t mode = kLongWanted;
  int16_t piece_position = 0;
  int16_t piece_length = 0;
};

void write_long_descriptor(const LongDescriptor& d, uint8_t out[kLongDescriptorSize]);
LongDescriptor read_long_descriptor(const uint8_t in[kLongDescriptorSize]);

// Where a cursor keeps the LONG values of its rows while it is being
// opened: its result id and opening, and the values (numbered from 1).
struct LongOutput {
  const uint8_t* result_id = nullptr;
  uint16_t opening = 0;
  std::vector<std::string>* values = nullptr;
};

// The bytes of a stored value as a LONG value: texts and blobs as they
// are, numbers in their text form.
std::string long_value_bytes(const FieldValue& v);

// Writes a row's LONG field for `v` (kLongFieldSize bytes at `field`): NULL,
// or the value kept in `out` and its descriptor. Returns the bytes kept.
size_t encode_long_field(const FieldValue& v, LongOutput* out, uint8_t* field);

// One LONG parameter of a statement that waits for its values.
struct PendingLongValue {
  size_t param = 0;       // its index among the statement's parameters
  uint8_t type_code = 0;  // 11 to 14
  uint8_t entry = 0;      // the client's entry number
  bool complete = false;
  bool null = false;
  std::string bytes;
};

// A statement whose execute order came with LONG values still open.
struct PendingLongInput {
  std::string parse_key;            // of its parse id (parse_id_key)
  std::vector<FieldValue> values;   // every parameter; LONG ones set when they end
  std::vector<PendingLongValue> longs;
  size_t received = 0;              // bytes of all its LONG values so far
};

// The value of an ended LONG parameter for the SQL engine: TEXT for type
// 11, a BLOB for the others, NULL for NULL.
FieldValue long_parameter_value(const PendingLongValue& v);
