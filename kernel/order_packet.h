// Order packets as the kernel sees them: the decoder that checks every
// length of a request against the bytes received before anything is read,
// and the writer that builds a reply within its capacity.
//
// Layout (packet_layout.h): a 20-byte order header, the text, then the
// variable part; text and variable part share 8240 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/packet_layout.h"

// Message types a request may carry.
enum : int16_t {
  kMsgPlain = 0,          // a statement to run at once
  kMsgParse = 1,          // a statement to parse
  kMsgExecute = 2,        // execute a parse id with input values
  kMsgPlainInternal = 23, // 0, sent as the client's own order
  kMsgParseInternal = 27, // 1, sent as the client's own order
  kMsgPutValue = 28,      // a piece of a LONG input value
  kMsgGetValue = 29,      // a piece of a LONG output value
};

enum class OrderFault {
  kNone,
  kNoHeader,        // fewer bytes than an order header: no reply can be framed
  kSwapKind,        // a byte order other than 2: lengths cannot be read
  kNegativeLength,  // a text or variable-part length below 0
  kTooLong,         // text and variable part beyond 8240 bytes
  kLengthsBeyond,   // the header's lengths pass the bytes received
  kLengthsShort,    // bytes received beyond what the header's lengths cover
};

// Why an order was refused, for the error reply and the log.
const char* order_fault_text(OrderFault f);

struct Order {
  uint8_t message_code = 0;
  uint8_t swap_kind = 0;
  int16_t message_type = 0;
  uint8_t sender_id[order_header::kSenderIdSize] = {};
  const uint8_t* text = nullptr;
  size_t text_length = 0;
  const uint8_t* var = nullptr;  // the variable part
  size_t var_length = 0;
};

// Decodes the `len` bytes at `bytes`. On kNone every field is set and
// points into `bytes`; otherwise only the fields read before the fault.
OrderFault decode_order(const uint8_t* bytes, size_t len, Order* out);

// The text with the blanks the client pads it with taken off its end.
std::string_view order_text(const Order& o);

// The plain message type of an order: 23 counts as 0, 27 as 1.
int16_t plain_message_type(int16_t type);

// Builds one reply in a caller's buffer; every put checks its room, and a
// put that does not fit is cut and marks the reply overflowed.
class ReplyWriter {
 public:
  // `request` supplies message code, message type and sender id.
  ReplyWriter(uint8_t* buf, size_t cap, const Order& request);
  void set_code(int16_t code);
  void set_error_pos(int16_t pos);   // with a code other than 0
  void set_warnings(uint16_t word);  // with code 0
  void put_text(const void* bytes, size_t n);
  void put_text(std::string_view s) { put_text(s.data(), s.size()); }
  // The variable part follows the whole text: text goes first.
  void put_var(const void* bytes, size_t n);
  // Overrides the text length the header announces (a fault switch).
  void announce_text_length(int16_t n);
  size_t text_length() const { return text_; }
  size_t var_length() const { return var_; }
  bool overflowed() const { return overflowed_; }
  // The reply's length; its header is written here.
  size_t finish();

 private:
  uint8_t* buf_;
  size_t cap_;
  size_t text_ = 0, var_ = 0;
  bool overflowed_ = false;
  int announced_text_ = -1;
};
