// The LONG descriptor and the LONG fields of rows and parameters (see
// long_values.h).
#include "kernel/long_values.h"

#include <cstring>

#include "client/rte/byte_fields.h"
#include "kernel/column_types.h"

// Packs LONG descriptors into their 32-byte form and back, and converts between field values and
// LONG values. The writer and the reader use the same offsets, so a change to one must be made in
// the other. encode_long_field stores a row's value in the cursor's list and leaves a descriptor
// in the row, while long_parameter_value turns the gathered bytes of a parameter into a field
// value.
void write_long_descriptor(const LongDescriptor& d, uint8_t out[kLongDescriptorSize]) {
  std::memcpy(out, d.result_id, sizeof d.result_id);
  put_le32(out + 12, d.number);
  put_le32(out + 16, d.handed_out);
  put_le32(out + 20, static_cast<uint32_t>(d.length_plus_one));
  put_le16(out + 24, d.opening);
  out[26] = d.entry;
  out[27] = d.mode;
  put_le16(out + 28, static_cast<uint16_t>(d.piece_position));
  put_le16(out + 30, static_cast<uint16_t>(d.piece_length));
}

// Nothing is checked here: a negative length or an unknown mode reaches the caller as it stands.
LongDescriptor read_long_descriptor(const uint8_t in[kLongDescriptorSize]) {
  LongDescriptor d;
  std::memcpy(d.result_id, in, sizeof d.result_id);
  d.number = get_le32(in + 12);
  d.handed_out = get_le32(in + 16);
  d.length_plus_one = static_cast<int32_t>(get_le32(in + 20));
  d.opening = get_le16(in + 24);
  d.entry = in[26];
  d.mode = in[27];
  d.piece_position = static_cast<int16_t>(get_le16(in + 28));
  d.piece_length = static_cast<int16_t>(get_le16(in + 30));
  return d;
}

std::string long_value_bytes(const FieldValue& v) {
  switch (v.kind) {
    case FieldValue::Kind::kText:
    case FieldValue::Kind::kBlob:
      return v.bytes;
    case FieldValue::Kind::kInteger:
      return std::to_string(v.integer);
    case FieldValue::Kind::kReal: {
      DecimalNumber d;
      return decimal_from_double(v.real, &d) ? decimal_to_text(d) : std::string();
    }
    case FieldValue::Kind::kNull:
      break;
  }
  return std::string();
}

size_t encode_long_field(const FieldValue& v, LongOutput* out, uint8_t* field) {
  // Clearing the whole field first leaves 32 zero bytes behind the defined byte of a NULL.
  std::memset(field, 0, kLongFieldSize);
  if (v.kind == FieldValue::Kind::kNull) {
    field[0] = kDefinedNull;
    return 0;
  }
  // The value is stored before its number is taken, so numbers start at 1: the third value gets 3,
  // and get_value_order finds it at index 2.
  out->values->push_back(long_value_bytes(v));
  const std::string& bytes = out->values->back();
  LongDescriptor d;
  std::memcpy(d.result_id, out->result_id, sizeof d.result_id);
  d.number = static_cast<uint32_t>(out->values->size());
  d.length_plus_one = static_cast<int32_t>(bytes.size() + 1);
  d.opening = out->opening;
  // An empty value is marked as ended at once, so there is nothing for the client to fetch.
  d.mode = bytes.empty() ? kLongEnd : kLongWanted;
  field[0] = kDefinedOther;
  write_long_descriptor(d, field + 1);
  return bytes.size();
}

FieldValue long_parameter_value(const PendingLongValue& v) {
  FieldValue f;
  if (v.null) return f;
  f.kind = v.type_code == kTypeLong ? FieldValue::Kind::kText : FieldValue::Kind::kBlob;
  f.bytes = v.bytes;
  return f;
}
