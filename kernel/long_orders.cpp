// The orders of LONG values (see long_orders.h and long_values.h).
#include "kernel/long_orders.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "client/rte/byte_fields.h"

namespace {

// Collects the LONG values of a statement over several orders, and hands out those of open cursors
// piece by piece. execute_with_long_values takes the first pieces from the execute order;
// finish_or_wait then either runs the statement or parks its input in the session's long_input.
// put_value_order takes the parked input out, appends to it and ends in finish_or_wait again.
// get_value_order uses no parked input: how far a value has been read travels in the descriptor
// itself.
constexpr size_t kMaxData = order_header::kMaxData;
// The LONG values one statement may bring.
constexpr size_t kMaxLongInput = 64u << 20;

StatementResult failure(int16_t code, const std::string& detail, int pos = 1) {
  StatementResult r;
  r.code = code;
  r.message = kernel_message(code, detail);
  r.error_pos = static_cast<int16_t>(pos);
  return r;
}

std::string bytes_of(const void* p, size_t n) {
  return std::string(static_cast<const char*>(p), n);
}

std::string count_part(int64_t count) {
  uint8_t b[kCountPartSize];
  encode_count_part(count, b);
  return bytes_of(b, sizeof b);
}

std::string count_word(size_t n) {
  uint8_t b[2];
  put_le16(b, static_cast<uint16_t>(n));
  return bytes_of(b, sizeof b);
}

std::string long_field(const LongDescriptor& d) {
  uint8_t field[kLongFieldSize];
  field[0] = kDefinedOther;
  write_long_descriptor(d, field + 1);
  return bytes_of(field, sizeof field);
}

// NULL values are passed over because they keep entry 0 and have no descriptor to be named by.
// Entries are unique within a statement, as execute_with_long_values checks, so the first match is
// the only one.
PendingLongValue* value_of_entry(PendingLongInput* in, uint8_t entry) {
  for (PendingLongValue& v : in->longs)
    if (v.entry == entry && !v.null) return &v;
  return nullptr;
}

StatementResult too_much() {
  return failure(kRcRowTooLong, "LONG values beyond " + std::to_string(kMaxLongInput >> 20) +
                                    " MB");
}

// Runs the statement when its last LONG value has ended, else keeps it
// waiting; the reply asks for the values still open.
StatementResult finish_or_wait(SqlSession* s, PendingLongInput in, ReplyParts* out) {
  std::vector<const PendingLongValue*> open;
  for (const PendingLongValue& v : in.longs)
    if (!v.complete) open.push_back(&v);
  if (!open.empty()) {
    // With two values open, the descriptor count 2 follows the count part, and then come two
    // fields of 33 bytes each.
    out->var = count_part(0) + count_word(open.size());
    for (const PendingLongValue* v : open) {
      LongDescriptor d;
      d.entry = v->entry;
      d.mode = kLongWanted;
      out->var += long_field(d);
    }
    // The input stays here until the next put_value_order takes it out or abandon_long_input drops
    // it.
    s->long_input = std::move(in);
    return StatementResult{};
  }
  // The waiting input holds the statement's key and no pointer to it, so the statement is looked
  // up again here, and the order fails if the session no longer has it.
  auto it = s->parsed.find(in.parse_key);
  if (it == s->parsed.end()) return failure(kRcUnknownParseId, "");
  for (const PendingLongValue& v : in.longs) in.values[v.param] = long_parameter_value(v);
  ReplyParts run;
  StatementResult r = run_parsed(s, it->second, in.values, &run);
  if (r.code != kRcOk) return r;
  // Only the row count of the run's reply is kept. The zero count word behind it tells the client
  // that no more input is wanted.
  out->var = run.var.size() >= kCountPartSize ? run.var.substr(0, kCountPartSize) : count_part(0);
  out->var += count_word(0);
  return r;
}

}  // namespace

bool has_long_parameters(const ParsedStatement& p) {
  for (const FieldSpec& f : p.params)
    if (field_class(f.type) == FieldClass::kLong) return true;
  return false;
}

StatementResult execute_with_long_values(SqlSession* s, const ParsedStatement& p,
                                         const Order& o, ReplyParts* out) {
  PendingLongInput in;
  StatementResult r = decode_parameters(p, o.var, o.var_length, &in.values);
  if (r.code != kRcOk) return r;
  in.parse_key = parse_id_key(p.id);
  const size_t row_end = static_cast<size_t>(p.input_length);
  std::vector<std::pair<size_t, size_t>> pieces;  // offset and length in the data part
  std::set<uint8_t> entries;
  for (size_t k = 0; k < p.params.size(); ++k) {
    const FieldSpec& f = p.params[k];
    if (field_class(f.type) != FieldClass::kLong) continue;
    const std::string which = "parameter " + std::to_string(k + 1) + ": ";
    // Field positions count from 1, so position 5 is found at o.var + 4.
    const uint8_t* field = o.var + (f.position - 1);
    PendingLongValue v;
    v.param = k;
    v.type_code = f.type.code;
    // A NULL is complete from the start, so it is never asked for, and its descriptor is not read.
    if (field[0] == kDefinedNull) {
      v.null = v.complete = true;
      in.longs.push_back(std::move(v));
      continue;
    }
    if (field[0] != kDefinedOther)
      return failure(kRcDataType, which + "a LONG field begins with its defined byte 0",
                     f.source_pos);
    const LongDescriptor d = read_long_descriptor(field + 1);
    // Later orders name a value by its entry alone, so a repeated entry would make two values
    // indistinguishable; insert reports the repeat.
    if (d.entry < 1 || d.entry > kMaxLongEntry || !entries.insert(d.entry).second)
      return failure(kRcInvalidOrder, which + "LONG descriptor without an entry of its own",
                     f.source_pos);
    v.entry = d.entry;
    if (d.mode == kLongPiece || d.mode == kLongEnd) {
      if (d.piece_length < 0)
        return failure(kRcInvalidOrder, which + "negative piece length", f.source_pos);
      const size_t length = static_cast<size_t>(d.piece_length);
      if (length > 0) {
        // Position 0 would wrap to a huge offset here, which is why the next line tests the
        // position first. With a row of 40 bytes, a piece of 10 at position 41 gives offset 40 and
        // needs a data part of at least 50 bytes.
        const size_t at = static_cast<size_t>(d.piece_position) - 1;
        if (d.piece_position < 1 || at < row_end || at + length > o.var_length)
          return failure(kRcInvalidOrder, which + "LONG piece outside the data part behind the row",
                         f.source_pos);
        pieces.emplace_back(at, length);
        v.bytes.assign(reinterpret_cast<const char*>(o.var + at), length);
      }
      v.complete = d.mode == kLongEnd;
    } else if (d.mode != kLongWanted) {
      return failure(kRcInvalidOrder,
                     which + "LONG descriptor in value mode " + std::to_string(d.mode),
                     f.source_pos);
    }
    in.received += v.bytes.size();
    in.longs.push_back(std::move(v));
  }
  // The pieces stand one behind the other from the row's end to the end of
  // the data part.
  std::sort(pieces.begin(), pieces.end());
  size_t end = row_end;
  for (const auto& piece : pieces) {
    if (piece.first != end) return failure(kRcInvalidOrder, "LONG pieces with gaps or overlaps");
    end += piece.second;
  }
  if (end != std::max(row_end, o.var_length))
    return failure(kRcInvalidOrder, "data part longer than its fields and LONG pieces");
  if (in.received > kMaxLongInput) return too_much();
  return finish_or_wait(s, std::move(in), out);
}

StatementResult put_value_order(SqlSession* s, const Order& o, ReplyParts* out) {
  if (!s->long_input) return failure(kRcInvalidOrder, "no statement waits for LONG values");
  PendingLongInput in = std::move(*s->long_input);
  // Moving the value out leaves the optional engaged, so without the reset the emptied input would
  // still count as waiting.
  s->long_input.reset();  // an error ends the statement
  if (o.text_length != 0) return failure(kRcInvalidOrder, "a put-value order has no text");
  if (o.var_length < 2) return failure(kRcInvalidOrder, "put-value order without its count");
  const int count = static_cast<int16_t>(get_le16(o.var));
  if (count < 0) return failure(kRcInvalidOrder, "negative descriptor count");
  size_t at = 2;
  for (int i = 0; i < count; ++i) {
    if (at + kLongFieldSize > o.var_length)
      return failure(kRcInvalidOrder, "put-value order ends inside a descriptor");
    if (o.var[at] != kDefinedOther)
      return failure(kRcDataType, "a LONG descriptor stands behind the defined byte 0");
    const LongDescriptor d = read_long_descriptor(o.var + at + 1);
    at += kLongFieldSize;
    // This test precedes the entry lookup because the mode applies to all values and its entry
    // number is not used. Descriptors behind it are still checked, and a further piece for any
    // value is then refused as ended.
    if (d.mode == kLongInputEnd) {
      for (PendingLongValue& v : in.longs) v.complete = true;
      continue;
    }
    PendingLongValue* v = value_of_entry(&in, d.entry);
    if (v == nullptr)
      return failure(kRcInvalidOrder, "no LONG value of entry " + std::to_string(d.entry));
    if (d.mode == kLongWanted) continue;  // its descriptor without a piece
    if (d.mode != kLongPiece && d.mode != kLongEnd)
      return failure(kRcInvalidOrder, "LONG descriptor in value mode " + std::to_string(d.mode));
    if (v->complete)
      return failure(kRcInvalidOrder,
                     "the LONG value of entry " + std::to_string(d.entry) + " has ended");
    if (d.piece_length < 0) return failure(kRcInvalidOrder, "negative piece length");
    const size_t length = static_cast<size_t>(d.piece_length);
    if (length > 0) {
      // For the first descriptor, at is 2 + 33 = 35 once it has been read, so its piece must state
      // position 36. A piece of 100 bytes puts the next descriptor at offset 135.
      if (static_cast<size_t>(d.piece_position) != at + 1 || at + length > o.var_length)
        return failure(kRcInvalidOrder, "a LONG piece stands right behind its descriptor");
      v->bytes.append(reinterpret_cast<const char*>(o.var + at), length);
      in.received += length;
      at += length;
      // The limit covers all values of the statement together, over all its orders, and passing it
      // drops the statement, as its input is no longer in the session.
      if (in.received > kMaxLongInput) return too_much();
    }
    if (d.mode == kLongEnd) v->complete = true;
  }
  if (at != o.var_length) return failure(kRcInvalidOrder, "bytes behind the last LONG piece");
  return finish_or_wait(s, std::move(in), out);
}

StatementResult get_value_order(SqlSession* s, const Order& o, ReplyParts* out) {
  if (o.text_length != 0) return failure(kRcInvalidOrder, "a get-value order has no text");
  if (o.var_length < 2) return failure(kRcInvalidOrder, "get-value order without its count");
  const int count = static_cast<int16_t>(get_le16(o.var));
  if (count < 0) return failure(kRcInvalidOrder, "negative descriptor count");
  size_t room = kMaxData - 2;
  size_t answered = 0;
  std::string body;
  size_t at = 2;
  for (int i = 0; i < count; ++i) {
    if (at + kLongFieldSize > o.var_length)
      return failure(kRcInvalidOrder, "get-value order ends inside a descriptor");
    if (o.var[at] != kDefinedOther)
      return failure(kRcDataType, "a LONG descriptor stands behind the defined byte 0");
    LongDescriptor d = read_long_descriptor(o.var + at + 1);
    at += kLongFieldSize;
    const Cursor* c = nullptr;
    // The descriptor does not carry the cursor's name, so the search goes through all cursors and
    // compares result id and opening.
    for (const auto& named : s->cursors) {
      const Cursor& k = named.second;
      if (k.open && k.opening == d.opening &&
          std::memcmp(k.result_id, d.result_id, sizeof d.result_id) == 0) {
        c = &k;
      }
    }
    if (c == nullptr || d.number < 1 || d.number > c->long_values.size())
      return failure(kRcUnknownResult, "LONG value no longer available");
    const std::string& value = c->long_values[d.number - 1];
    // handed_out comes back from the client, and a value beyond the size would make the
    // subtraction below wrap around. Equality is allowed and yields an empty piece in mode
    // kLongEnd.
    if (d.handed_out > value.size())
      return failure(kRcInvalidOrder, "LONG descriptor beyond its value");
    // The loop goes on instead of stopping, so that the remaining descriptors are still checked
    // and at reaches the end of the order. Since room never grows, the answered descriptors are
    // always the first ones.
    if (room < kLongFieldSize) continue;  // not answered
    room -= kLongFieldSize;
    const size_t asked = d.piece_length > 0 ? static_cast<size_t>(d.piece_length) : 0;
    // If 1000 bytes are asked for, 700 are left and 500 fit, the piece has 500 bytes in mode
    // kLongPiece; the next order continues at handed_out and can fetch the last 200 in mode
    // kLongEnd.
    const size_t n = std::min({asked, value.size() - d.handed_out, room});
    room -= n;
    // This must be computed before body grows: the first piece lies at 2 + 0 + 33 = 35 and is sent
    // as position 36.
    const size_t piece_at = 2 + body.size() + kLongFieldSize;  // in the reply's variable part
    d.piece_position = static_cast<int16_t>(piece_at + 1);
    d.piece_length = static_cast<int16_t>(n);
    d.length_plus_one = static_cast<int32_t>(value.size() + 1);
    const size_t from = d.handed_out;
    d.handed_out = static_cast<uint32_t>(from + n);
    d.mode = d.handed_out == value.size() ? kLongEnd : kLongPiece;
    body += long_field(d);
    body.append(value, from, n);
    ++answered;
  }
  if (at != o.var_length) return failure(kRcInvalidOrder, "bytes behind the last descriptor");
  out->var = count_word(answered) + body;
  return StatementResult{};
}

bool abandon_long_input(SqlSession* s) {
  if (!s->long_input) return false;
  s->long_input.reset();
  return true;
}
