// Decoding of order packets and building of replies (see order_packet.h).
#include "kernel/order_packet.h"

#include <cstring>

namespace oh = order_header;

const char* order_fault_text(OrderFault f) {
  switch (f) {
    case OrderFault::kNone: return "sound";
    case OrderFault::kNoHeader: return "order shorter than its header";
    case OrderFault::kSwapKind: return "unknown swap kind";
    case OrderFault::kNegativeLength: return "negative text or variable-part length";
    case OrderFault::kTooLong: return "text and variable part beyond 8240 bytes";
    case OrderFault::kLengthsBeyond: return "lengths beyond the message";
    case OrderFault::kLengthsShort: return "bytes beyond the announced lengths";
  }
  return "?";
}

// The order of the checks carries the decoding: code, type and sender id are copied before the
// first fault past the header check, so an error reply can still be addressed through ReplyWriter.
OrderFault decode_order(const uint8_t* bytes, size_t len, Order* out) {
  *out = Order{};
  if (len < oh::kSize) return OrderFault::kNoHeader;
  out->message_code = bytes[oh::kMessageCode];
  out->swap_kind = bytes[oh::kSwapKind];
  out->message_type = static_cast<int16_t>(get_le16(bytes + oh::kMessageType));
  std::memcpy(out->sender_id, bytes + oh::kSenderId, oh::kSenderIdSize);
  // Must come before the lengths, which are read as little-endian here.
  if (out->swap_kind != 2) return OrderFault::kSwapKind;
  const int text = static_cast<int16_t>(get_le16(bytes + oh::kTextLength));
  const int var = static_cast<int16_t>(get_le16(bytes + oh::kVarLength));
  // Tested while still signed: -1 turned into size_t would be a huge length.
  if (text < 0 || var < 0) return OrderFault::kNegativeLength;
  const size_t t = static_cast<size_t>(text), v = static_cast<size_t>(var);
  if (t > oh::kMaxData || v > oh::kMaxData || t + v > oh::kMaxData) return OrderFault::kTooLong;
  // The message must match exactly: text 10 and variable part 5 need len 35; 34 gives
  // kLengthsBeyond, 36 gives kLengthsShort.
  if (oh::kSize + t + v > len) return OrderFault::kLengthsBeyond;
  if (oh::kSize + t + v < len) return OrderFault::kLengthsShort;
  // Nothing is copied, so the order is valid only as long as the caller's buffer.
  out->text = bytes + oh::kSize;
  out->text_length = t;
  out->var = out->text + t;
  out->var_length = v;
  return OrderFault::kNone;
}

std::string_view order_text(const Order& o) {
  // Leading and inner blanks stay; a text of blanks alone gives an empty view.
  size_t n = o.text_length;
  while (n > 0 && o.text[n - 1] == ' ') --n;
  return std::string_view(reinterpret_cast<const char*>(o.text), n);
}

int16_t plain_message_type(int16_t type) {
  if (type == kMsgPlainInternal) return kMsgPlain;
  if (type == kMsgParseInternal) return kMsgParse;
  return type;
}

ReplyWriter::ReplyWriter(uint8_t* buf, size_t cap, const Order& request) : buf_(buf), cap_(cap) {
  // A capacity below a header cannot happen with the transports' buffers;
  // the writer then writes nothing at all.
  if (cap_ < oh::kSize) {
    // Zero capacity is the mark that the setters, puts and finish() test before touching the
    // buffer.
    cap_ = 0;
    overflowed_ = true;
    return;
  }
  // Keeps text and variable part within 8240 bytes together, so each length fits its signed 16-bit
  // field.
  if (cap_ > kMaxOrder) cap_ = kMaxOrder;
  // Return code and error position thus read 0 unless a setter is called.
  std::memset(buf_, 0, oh::kSize);
  buf_[oh::kMessageCode] = request.message_code;
  buf_[oh::kSwapKind] = 2;
  put_le16(buf_ + oh::kMessageType, static_cast<uint16_t>(request.message_type));
  std::memcpy(buf_ + oh::kSenderId, request.sender_id, oh::kSenderIdSize);
}

void ReplyWriter::set_code(int16_t code) {
  if (cap_ != 0) put_le16(buf_ + oh::kReturnCode, static_cast<uint16_t>(code));
}

void ReplyWriter::set_error_pos(int16_t pos) {
  if (cap_ != 0) put_le16(buf_ + oh::kErrorPos, static_cast<uint16_t>(pos));
}

// Shares its field with set_error_pos, so the later call wins.
void ReplyWriter::set_warnings(uint16_t word) {
  if (cap_ != 0) put_le16(buf_ + oh::kErrorPos, word);
}

void ReplyWriter::put_text(const void* bytes, size_t n) {
  // Text put after the variable part would land inside it.
  if (var_ != 0) {
    overflowed_ = true;
    return;
  }
  // With capacity 8260 and 8200 bytes of text, room is 40: a put of 50 copies 40 and marks the
  // overflow.
  size_t room = cap_ == 0 ? 0 : cap_ - oh::kSize - text_;
  if (n > room) {
    n = room;
    overflowed_ = true;
  }
  std::memcpy(buf_ + oh::kSize + text_, bytes, n);
  text_ += n;
}

// Repeated puts append; the first one that adds bytes closes the text, since put_text refuses once
// var_ is above 0.
void ReplyWriter::put_var(const void* bytes, size_t n) {
  size_t room = cap_ == 0 ? 0 : cap_ - oh::kSize - text_ - var_;
  if (n > room) {
    n = room;
    overflowed_ = true;
  }
  std::memcpy(buf_ + oh::kSize + text_ + var_, bytes, n);
  var_ += n;
}

void ReplyWriter::announce_text_length(int16_t n) { announced_text_ = n; }

size_t ReplyWriter::finish() {
  if (cap_ == 0) return 0;
  // An announced length changes only the header field; the returned size still counts the bytes
  // really written.
  const uint16_t text = announced_text_ >= 0 ? static_cast<uint16_t>(announced_text_)
                                             : static_cast<uint16_t>(text_);
  put_le16(buf_ + oh::kTextLength, text);
  put_le16(buf_ + oh::kVarLength, static_cast<uint16_t>(var_));
  return oh::kSize + text_ + var_;
}
