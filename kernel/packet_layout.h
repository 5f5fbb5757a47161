// Every byte layout the stand-in kernel reads or writes, named in one place:
// the 20-byte transport header in front of each message, the TCP connect
// packet, and the order packet behind the transport header (order header,
// text, variable part).
//
// The kernel writes these layouts out itself instead of taking the client's
// definitions, so that a fault in one side's layout cannot hide behind the
// same fault on the other side. Integers are little-endian (swap kind 2)
// unless a TCP peer announces another byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The byte-field helpers (get_le16, get_native16, ...) of the fields below.
#include "client/rte/byte_fields.h"

// Largest whole message (transport header included).
constexpr size_t kMaxMessage = 8280;

// The transport header in front of every request and reply.
namespace transport_header {
constexpr size_t kLength = 0;       // u16: bytes of this packet or segment
constexpr size_t kWhole = 2;        // u16: bytes of the whole message (max_send_len)
constexpr size_t kProtocol = 4;     // u8: 0 local, 3 TCP
constexpr size_t kClass = 5;        // u8: message class (3 for orders)
constexpr size_t kFlags = 6;        // u8
constexpr size_t kResidual = 7;     // u8: segments still to come
constexpr size_t kSender = 8;       // u32: the sender's reference
constexpr size_t kReceiver = 12;    // u32: the receiver's reference
constexpr size_t kReturnCode = 16;  // i16: the transport's return code (0: sound)
constexpr size_t kFiller = 18;      // u16
constexpr size_t kSize = 20;
}  // namespace transport_header

constexpr size_t kPacketHeader = transport_header::kSize;
constexpr size_t kMaxOrder = kMaxMessage - kPacketHeader;

// The TCP connect packet: the transport header, a 24-byte body, then
// arguments of [length, letter, bytes...].
namespace connect_packet {
constexpr size_t kSwapType = 21;    // u8: the sender's byte order (1 big, 2 little)
constexpr size_t kBodyLength = 22;  // u16: bytes behind the transport header
constexpr size_t kService = 24;     // u8
constexpr size_t kVersion = 25;     // u8: always 11
constexpr size_t kMaxSegment = 26;  // u16: largest segment the sender takes
constexpr size_t kReceiverDb = 28;  // char[8]: database name, blank-padded
constexpr size_t kSenderDb = 36;    // char[8]
constexpr size_t kDbWidth = 8;
constexpr size_t kSize = 44;        // without arguments
constexpr size_t kMaxSize = 300;
}  // namespace connect_packet

// The order packet, offsets from its first byte (behind the transport
// header).
namespace order_header {
constexpr size_t kMessageCode = 0;  // u8: the session's message code
constexpr size_t kSwapKind = 1;     // u8: always 2
constexpr size_t kMessageType = 2;  // i16
constexpr size_t kSenderId = 4;     // char[8]
constexpr size_t kSenderIdSize = 8;
constexpr size_t kTextLength = 12;  // i16
constexpr size_t kVarLength = 14;   // i16: length of the variable part
constexpr size_t kReturnCode = 16;  // i16: 0 in requests, the kernel's code in replies
constexpr size_t kErrorPos = 18;    // i16: error position (code != 0) or warning set
constexpr size_t kSize = 20;        // the text follows, then the variable part
// Text and variable part share these bytes.
constexpr size_t kMaxData = kMaxOrder - kSize;
static_assert(kMaxData == 8240);
}  // namespace order_header
