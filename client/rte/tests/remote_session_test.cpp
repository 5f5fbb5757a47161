// The TCP protocol's pieces on crafted bytes: byte-order conversion by swap
// type, the connect packet's image, the argument walk against the bytes
// received, requests and replies cut into segments over a socket pair whose
// other end the test writes and reads itself, the checks of the connect
// against a scripted network server in a thread, and the host look-ups.
#include "client/rte/remote_session.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

// The comma expression calls use_diag_file while the program's static objects are set up, so the
// diagnostic file is in place before the first test runs. The value itself is only there to have
// something to initialize.
const bool diag_ready = (lorva_test::use_diag_file(), true);

using Bytes = std::vector<uint8_t>;

// Both helpers use this host's byte order. They copy through memcpy because the fields are read at
// arbitrary addresses in byte buffers, where a cast to a 16-bit pointer would be undefined.
uint16_t get16(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
void set16(uint8_t* p, uint16_t v) { memcpy(p, &v, 2); }
// Writes the high byte first whatever the host's order is, so that a test can play a peer of swap
// type 1.
void set16_be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Error texts are fixed-width fields filled with blanks and have no zero byte at the end, so the
// width must be given when the string is built. A field of blanks only becomes the empty string.
std::string text_of(const char* errtext) {
  std::string s(errtext, sql_errtext_width);
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// ---- Byte order --------------------------------------------------------------------

TEST(SwapType, ThisHostAndEveryPeerType) {
  (void)diag_ready;
  EXPECT_EQ(sql42_swap_type(), 2);  // x86_64
  // A peer of swap type 1 writes 44 as the bytes 00 2C, read here as 0x2C00.
  EXPECT_EQ(sql42_unpack_int2(1, 0x2C00), 44);
  EXPECT_EQ(sql42_unpack_int2(1, 0x1234), 0x3412);
  // Types 2 and 3 leave a 2-byte value as it is on this host; only type 1 swaps it.
  EXPECT_EQ(sql42_unpack_int2(2, 0x2C00), 0x2C00);
  EXPECT_EQ(sql42_unpack_int2(3, 0x1234), 0x1234);
  lorva_test::DiagMark mark;
  // An illegal type gives 0, which a caller cannot tell from a real 0, so the line in the
  // diagnostic file is the only trace of the error.
  EXPECT_EQ(sql42_unpack_int2(0, 0x1234), 0);
  EXPECT_EQ(sql42_unpack_int2(7, 0x1234), 0);
  EXPECT_NE(mark.text().find("sql42_unpack_int2: illegal swap type 0 \n"), std::string::npos);
  EXPECT_NE(mark.text().find("sql42_unpack_int2: illegal swap type 7 \n"), std::string::npos);
}

// ---- Connect packets -------------------------------------------------------------------

TEST(ConnectPacket, ImageOfAConnectRequestWithItsProcessId) {
  uint8_t p[sql42_conpkt_size];
  // The buffer starts with a value other than zero, so a byte that the packet builder forgets to
  // set shows up in the comparison below.
  memset(p, 0xEE, sizeof p);
  EXPECT_EQ(sql42_create_conpkt(p, sql42_class_connect_request, 0x01020304, 0, 0, 7, 8280,
                                "DATABASE9", ""),
            44u);
  // The entry takes 8 bytes: its length, the letter I, five digits and a zero byte. The packet
  // grows from 44 to 52, and the lengths in the header have to follow, as the image below shows.
  ASSERT_EQ(sql42_put_rem_pid(p, sizeof p, 12345), 0);
  // Bytes 0 to 3 hold the length 52 twice, low byte first, and bytes 8 to 11 hold the reference
  // 0x01020304 as 4, 3, 2, 1. Byte 21 is the swap type 2, bytes 22 and 23 the body length 24 + 8 =
  // 32, byte 24 the service, and the last two are 0x2058 = 8280.
  const uint8_t fixed[28] = {52, 0, 52, 0, 3, 1, 0, 0, 4, 3, 2, 1, 0, 0, 0, 0,
                             0,  0, 0,  0, 0, 2, 32, 0, 7, 11, 0x58, 0x20};
  EXPECT_EQ(memcmp(p, fixed, sizeof fixed), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 28), 8), "DATABASE");  // cut to 8
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 36), 8), "        ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 44), 8), std::string("\x08I12345\0", 8));

  // It reads back as it was written, arguments included.
  sql42_conpkt_info info;
  ASSERT_TRUE(sql42_extract_conpkt(p, 52, &info));
  EXPECT_EQ(info.length, 52);
  EXPECT_EQ(info.max_send_len, 52);
  EXPECT_EQ(info.body_length, 32);
  EXPECT_EQ(info.message_class, sql42_class_connect_request);
  EXPECT_EQ(info.sender_reference, 0x01020304u);
  EXPECT_EQ(info.service, 7);
  EXPECT_EQ(info.max_segment_size, 8280);
  EXPECT_STREQ(info.receiver_db, "DATABASE");
  EXPECT_STREQ(info.sender_db, "");
  long pid = 0;
  ASSERT_EQ(sql42_get_rem_pid(info, &pid), 0);
  EXPECT_EQ(pid, 12345);
}

TEST(ConnectPacket, PortAndNodeArgumentsAndRoom) {
  uint8_t p[sql42_conpkt_size];
  sql42_create_conpkt(p, sql42_class_address_reply, 0, 0, 0, 0, 4096, "", "DB1");
  // Each entry raises both the packet length and the body length. "hostA" takes 2 + 5 + 1 = 8
  // bytes and the port 4, so 44 becomes 56 and 24 becomes 36. The port lies behind the node, so
  // finding it requires the walk to step over the first entry.
  ASSERT_EQ(sql42_put_node(p, sizeof p, "hostA"), 0);
  ASSERT_EQ(sql42_put_port_no(p, sizeof p, htons(7210)), 0);
  EXPECT_EQ(get16(p), 44 + 8 + 4);
  EXPECT_EQ(get16(p + 22), 24 + 8 + 4);
  sql42_conpkt_info info;
  ASSERT_TRUE(sql42_extract_conpkt(p, get16(p), &info));
  uint16_t port = 0;
  ASSERT_EQ(sql42_get_port_no(info, &port), 0);
  EXPECT_EQ(ntohs(port), 7210);
  char node[16];
  ASSERT_EQ(sql42_get_node(info, node, sizeof node), 0);
  EXPECT_STREQ(node, "hostA");
  // "hostA" needs 6 bytes with its zero byte; with room for 5 the name is refused, not cut.
  char small[5];
  EXPECT_EQ(sql42_get_node(info, small, sizeof small), -1);

  // An argument that does not fit leaves the packet as it was.
  uint8_t q[50];
  sql42_create_conpkt(q, sql42_class_connect_request, 1, 0, 0, 0, 8280, "DB1", "");
  EXPECT_EQ(sql42_put_node(q, sizeof q, "a-long-node"), -1);
  EXPECT_EQ(get16(q), 44);
  EXPECT_EQ(sql42_put_port_no(q, sizeof q, 1), 0);
  EXPECT_EQ(get16(q), 48);
}

TEST(ConnectPacket, BigEndianPeerIsReadAndShortPacketsAreRefused) {
  // The packet is put together by hand because sql42_create_conpkt writes this host's byte order.
  // The swap type in byte 21 is a single byte and can be read before the order is known; the other
  // fields are converted according to it.
  uint8_t p[64] = {};
  set16_be(p + 0, 48);
  set16_be(p + 2, 48);
  p[5] = sql42_class_connect_reply;
  set16_be(p + 16, 2);
  p[21] = 1;
  set16_be(p + 22, 28);
  set16_be(p + 26, 4096);
  memcpy(p + 28, "        DB1     ", 16);
  memcpy(p + 44, "\x04P\x1c\x2a", 4);
  sql42_conpkt_info info;
  ASSERT_TRUE(sql42_extract_conpkt(p, 48, &info));
  EXPECT_EQ(info.length, 48);
  EXPECT_EQ(info.return_code, 2);
  EXPECT_EQ(info.body_length, 28);
  EXPECT_EQ(info.max_segment_size, 4096);
  EXPECT_STREQ(info.sender_db, "DB1");
  uint16_t port = 0;
  ASSERT_EQ(sql42_get_port_no(info, &port), 0);
  EXPECT_EQ(ntohs(port), 0x1c2a);  // network order, never converted
  // 43 bytes are one fewer than the fixed part, so there is no complete packet to take fields
  // from.
  EXPECT_FALSE(sql42_extract_conpkt(p, 43, &info));
}

// One crafted argument area behind a 44-byte packet, with the announced
// body length and the bytes received.
struct ArgCase {
  const char* name;
  Bytes args;
  int body_extra;   // announced arguments (body length - 24)
  size_t received;  // bytes received behind the fixed 44
  int port;         // expected "P" port, -1 for none
  // The expected diagnostic line; a null pointer means that the case does not check for one.
  const char* message;
};

TEST(ArgumentWalk, StaysInsideTheAnnouncedAndReceivedBytes) {
  // In "beyond the body length" 8 bytes arrive but 4 are announced, and in "beyond the bytes
  // received" it is the other way round with 7 of 8. Either way the port entry does not lie wholly
  // inside the smaller of the two limits and must not be found. An entry length of 0 would keep
  // the walk in place forever and 1 would step into the middle of an entry, so both end it.
  const ArgCase cases[] = {
      {"port first", {4, 'P', 0x12, 0x34}, 4, 4, 0x1234, nullptr},
      {"port behind a node", {4, 'N', 'x', 0, 4, 'P', 0, 9}, 8, 8, 9, nullptr},
      {"wrong port length", {5, 'P', 0, 9, 0}, 5, 5, -1, "sql42_getport: ill portno arg lgt 5 \n"},
      {"entry length 1 ends the walk", {1, 'N', 4, 'P', 0, 9}, 6, 6, -1,
       "sql42_getport: no port number in connect packet \n"},
      {"entry length 0 ends the walk", {0, 'N', 4, 'P', 0, 9}, 6, 6, -1, nullptr},
      {"beyond the body length", {4, 'N', 'x', 0, 4, 'P', 0, 9}, 4, 8, -1, nullptr},
      {"beyond the bytes received", {4, 'N', 'x', 0, 4, 'P', 0, 9}, 8, 7, -1, nullptr},
      {"entry longer than the rest", {200, 'P', 0, 9}, 4, 4, -1, nullptr},
      {"body length below 24", {4, 'P', 0, 9}, -10, 4, -1, nullptr},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t p[sql42_conpkt_size] = {};
    sql42_create_conpkt(p, sql42_class_address_reply, 0, 0, 0, 0, 8280, "", "DB1");
    memcpy(p + 44, c.args.data(), c.args.size());
    // The body length is overwritten after the packet was built, which lets it disagree with the
    // bytes really present. With -10 it becomes 14, less than the fixed part, so no argument is
    // left to look at.
    set16(p + 22, static_cast<uint16_t>(24 + c.body_extra));
    sql42_conpkt_info info;
    ASSERT_TRUE(sql42_extract_conpkt(p, 44 + c.received, &info));
    lorva_test::DiagMark mark;
    // The level is raised just for the one call and put back at once, so that it does not carry
    // over into later cases or tests.
    sql22_set_debug_level(1);
    // 77 stands in none of the argument lists, so finding it afterwards proves that a failed
    // search does not write to the result.
    uint16_t port = htons(77);
    int rc = sql42_get_port_no(info, &port);
    sql22_set_debug_level(0);
    if (c.port < 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(ntohs(port), 77);  // left as it was
    } else {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(ntohs(port), c.port);
    }
    if (c.message != nullptr) {
      EXPECT_NE(mark.text().find(c.message), std::string::npos);
    }
  }
}

// A connect request whose arguments are `args`, read back into `info`.
bool request_with_arguments(uint8_t* p, const Bytes& args, sql42_conpkt_info* info) {
  sql42_create_conpkt(p, sql42_class_connect_request, 0, 0, 0, 0, 8280, "DB1", "");
  // The caller's buffer must have room for 44 bytes plus the arguments. The body length is set
  // afterwards, because the packet builder knows nothing of bytes copied in behind its back.
  memcpy(p + 44, args.data(), args.size());
  set16(p + 22, static_cast<uint16_t>(24 + args.size()));
  return sql42_extract_conpkt(p, 44 + args.size(), info);
}

TEST(ArgumentWalk, ProcessIdAndNodeEntriesMustEndWithTheirZeroByte) {
  // One argument entry and whether each of the two readers should accept it.
  struct Case {
    Bytes args;
    bool pid_ok;
    bool node_ok;
  } cases[] = {
      {{6, 'I', '4', '2', '1', 0}, true, false},
      {{6, 'I', '4', '2', '1', 'x'}, false, false},  // no zero byte at the end
      {{3, 'I', 0}, false, false},                   // shorter than 4
      {{5, 'I', 'a', 'b', 0}, false, false},         // no number
      {{5, 'N', 'a', 'b', 0}, false, true},
      {{5, 'N', 'a', 0, 'b'}, false, false},         // text ends before the entry
  };
  for (const Case& c : cases) {
    uint8_t p[sql42_conpkt_size] = {};
    sql42_conpkt_info info;
    ASSERT_TRUE(request_with_arguments(p, c.args, &info));
    // Both results start with values that no entry contains, so a reader that fails after a
    // partial copy is noticed. Both readers look at the same packet, which also shows that a
    // process id is not taken for a node name or the reverse.
    long pid = -5;
    char node[8] = "old";
    EXPECT_EQ(sql42_get_rem_pid(info, &pid) == 0, c.pid_ok);
    EXPECT_EQ(pid, c.pid_ok ? 421 : -5);
    EXPECT_EQ(sql42_get_node(info, node, sizeof node) == 0, c.node_ok);
    EXPECT_STREQ(node, c.node_ok ? "ab" : "old");
  }
}

// ---- Messages on a connection --------------------------------------------------------------

class Wire : public ::testing::Test {
 protected:
  void SetUp() override {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    client_ = sv[0];
    peer_ = sv[1];
    memset(errtext_, ' ', sizeof errtext_);
  }
  void TearDown() override {
    if (client_ >= 0) close(client_);
    if (peer_ >= 0) close(peer_);
  }

  // Everything the client sent, once the test closed the client side.
  Bytes drain() {
    shutdown(client_, SHUT_WR);
    Bytes all;
    uint8_t buf[4096];
    ssize_t n;
    while ((n = read(peer_, buf, sizeof buf)) > 0) all.insert(all.end(), buf, buf + n);
    return all;
  }
  // The test runs in one thread, so the bytes are written before the client starts to read. They
  // must therefore fit into the socket's buffer, which holds for messages of this size.
  void peer_send(const Bytes& b) {
    ASSERT_EQ(write(peer_, b.data(), b.size()), static_cast<ssize_t>(b.size()));
  }
  // The number is set to -1 so that TearDown does not close it a second time, when it might
  // already belong to another descriptor.
  void peer_close() {
    close(peer_);
    peer_ = -1;
  }

  int client_ = -1;
  int peer_ = -1;
  char errtext_[sql_errtext_width];
  uint8_t packet_[sql03_max_packet];
};

// A message header as the session layer fills it, and a body pattern.
void make_request(uint8_t* packet, uint16_t length) {
  sql03_packet_header h = {};
  h.length = h.max_send_len = length;
  h.message_class = 3;
  h.sender_reference = 1;
  h.receiver_reference = 0x4b000001;
  sql03_put_header(packet, h);
  for (int i = sql03_header_size; i < length; ++i) packet[i] = static_cast<uint8_t>(i * 31);
}

// A segment as a peer of swap type 1 (or this host's order) writes it.
Bytes segment(uint16_t length, uint16_t whole, uint8_t residual, const uint8_t* data, bool be,
              int16_t code = 0) {
  Bytes s(length < sql03_header_size ? sql03_header_size : length, 0);
  auto put = [&](size_t off, uint16_t v) { be ? set16_be(&s[off], v) : set16(&s[off], v); };
  put(0, length);
  put(2, whole);
  s[4] = 3;
  s[5] = 3;
  s[7] = residual;
  put(16, static_cast<uint16_t>(code));
  if (length > sql03_header_size) memcpy(&s[sql03_header_size], data, length - sql03_header_size);
  return s;
}

struct SegmentRun {
  uint16_t length;
  int32_t max;
  std::vector<std::pair<uint16_t, uint8_t>> on_wire;  // segment length, residual count
};

TEST_F(Wire, RequestsAreCutIntoSegmentsOfTheMaximum) {
  // A segment has room for the maximum less its own 20-byte header. With 4096 that is 4076 bytes:
  // the 8152 data bytes of length 8172 fill two segments exactly, and one byte more needs a third
  // of length 21. With 53 it is 33 bytes, so 100 data bytes make three full segments and one with
  // a single byte.
  const SegmentRun runs[] = {
      {8280, 8280, {{8280, 0}}},
      {20, 4096, {{20, 0}}},
      {4096, 4096, {{4096, 0}}},
      {8172, 4096, {{4096, 1}, {4096, 0}}},
      {8173, 4096, {{4096, 2}, {4096, 1}, {21, 0}}},
      {120, 53, {{53, 3}, {53, 2}, {53, 1}, {21, 0}}},
  };
  for (const SegmentRun& run : runs) {
    SCOPED_TRACE(run.length);
    TearDown();
    SetUp();
    make_request(packet_, run.length);
    uint8_t original[sql03_max_packet];
    // The sender works in the caller's buffer and changes its header, so the comparison needs a
    // copy taken before the call.
    memcpy(original, packet_, sizeof packet_);
    ASSERT_EQ(sql42_send_packet(&client_, packet_, run.max, errtext_), 0) << text_of(errtext_);
    Bytes wire = drain();
    size_t at = 0;
    Bytes body;
    for (auto [len, residual] : run.on_wire) {
      ASSERT_GE(wire.size(), at + len);
      EXPECT_EQ(get16(&wire[at]), len);
      EXPECT_EQ(get16(&wire[at + 2]), run.length);  // max_send_len in every segment
      EXPECT_EQ(wire[at + 4], 3);                   // protocol id
      EXPECT_EQ(wire[at + 7], residual);
      EXPECT_EQ(memcmp(&wire[at + 8], original + 8, 8), 0);  // references
      // The data of all segments is joined without the headers, so that the comparison below shows
      // whether any byte was lost or repeated where the message was cut.
      body.insert(body.end(), wire.begin() + static_cast<long>(at) + 20,
                  wire.begin() + static_cast<long>(at + len));
      at += len;
    }
    EXPECT_EQ(at, wire.size());
    ASSERT_EQ(body.size(), run.length - 20u);
    EXPECT_TRUE(body.empty() || memcmp(body.data(), original + 20, body.size()) == 0);
    // The caller's header keeps the last segment's length and count.
    EXPECT_EQ(get16(packet_), run.on_wire.back().first);
    EXPECT_EQ(packet_[7], 0);
  }
}

TEST_F(Wire, RequestsWithImpossibleSizesAreRefused) {
  lorva_test::DiagMark mark;
  make_request(packet_, 100);
  // A maximum of 20 leaves no room for data behind the header, 8281 is one above the largest
  // packet, and a message of 19 bytes is shorter than its own header. These are refused before
  // anything is written.
  EXPECT_EQ(sql42_send_packet(&client_, packet_, 20, errtext_), 1);
  EXPECT_EQ(text_of(errtext_), "internal error");
  EXPECT_EQ(sql42_send_packet(&client_, packet_, 8281, errtext_), 1);
  make_request(packet_, 19);
  EXPECT_EQ(sql42_send_packet(&client_, packet_, 8280, errtext_), 1);
  // 8260 data bytes in pieces of 1 byte would need more segments than the
  // residual count can tell.
  make_request(packet_, 8280);
  // The residual count is a single byte and ends at 255, far below the 8260 segments needed here.
  EXPECT_EQ(sql42_send_packet(&client_, packet_, 21, errtext_), 1);
  EXPECT_NE(mark.text().find("ABEND: sql42_send_packet: illegal maxsize 20 \n"), std::string::npos);
  EXPECT_NE(mark.text().find("ABEND: sql42_send_packet: illegal packet size 19 \n"),
            std::string::npos);
  EXPECT_GE(client_, 0);  // nothing was sent, the connection stands
  EXPECT_TRUE(drain().empty());
}

TEST_F(Wire, RepliesAreReassembledAndConvertedBySwapType) {
  uint8_t data[sql03_max_packet];
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  for (bool be : {false, true}) {
    SCOPED_TRACE(be ? "swap type 1" : "swap type 2");
    // 8173 bytes in segments of 4096: 4076 + 4076 + 1 data bytes.
    peer_send(segment(4096, 8173, 2, data, be, 100));
    peer_send(segment(4096, 8173, 1, data + 4076, be, 100));
    peer_send(segment(21, 8173, 0, data + 8152, be, 100));
    // Both passes use the same connection. If the first one left a byte unread or took one too
    // many, the header of the second message would be read from the wrong place.
    ASSERT_EQ(sql42_recv_packet(&client_, packet_, 4096, be ? 1 : 2, errtext_), 0)
        << text_of(errtext_);
    sql03_packet_header h;
    sql03_get_header(packet_, &h);
    EXPECT_EQ(h.length, 8173);  // set to the whole message
    EXPECT_EQ(h.max_send_len, 8173);
    EXPECT_EQ(h.return_code, 100);
    EXPECT_EQ(h.residual_segments, 0);
    EXPECT_EQ(memcmp(packet_ + 20, data, 8153), 0);
  }
}

struct BadReply {
  const char* name;
  std::vector<Bytes> segments;
  // Set where the receiver would otherwise wait for bytes that do not come. The remaining cases
  // are recognized from a header that has already arrived.
  bool close_after;
  const char* text;
  const char* message;
};

TEST_F(Wire, GarbledOrBrokenRepliesCloseTheConnection) {
  uint8_t d[sql03_max_packet] = {};
  // Each case breaks one rule that holds between the segments of a message. In "too few bytes at
  // the end", the message has 8153 data bytes, the first segment brings 4076 and the last 10, so
  // 4067 are missing. In "length below a header", the only segment consists of its header, so all
  // 80 data bytes are.
  const BadReply cases[] = {
      {"closed before the first byte", {}, true, "connection closed by communication partner",
       "connection closed by communication partner \n"},
      {"closed inside the header", {Bytes(10, 0)}, true, "connection broken",
       "sql42_rcvpkt: connection broken \n"},
      {"two more segments announced, one follows",
       {segment(4096, 8173, 2, d, false), segment(4096, 8173, 1, d, false)}, true,
       "connection broken", "sql42_rcvpkt: connection broken \n"},
      {"segment longer than the maximum", {segment(4097, 8173, 1, d, false)}, false,
       "received a garbled packet", "sql42_rcvpkt: illegal packet length 4097 \n"},
      {"length below a header", {segment(20, 100, 0, d, false)}, false,
       "received a garbled packet", "sql42_recv_packet: missing 80 bytes \n"},
      {"max_send_len changes", {segment(4096, 8173, 1, d, false), segment(100, 8000, 0, d, false)},
       false, "received a garbled packet", "sql42_recv_packet: new max_send_len 8000 \n"},
      {"too few bytes at the end", {segment(4096, 8173, 1, d, false), segment(30, 8173, 0, d, false)},
       false, "received a garbled packet", "sql42_recv_packet: missing 4067 bytes \n"},
      {"residual count does not fall",
       {segment(4096, 8173, 1, d, false), segment(100, 8173, 1, d, false)}, false,
       "received a garbled packet", "sql42_recv_packet: residual segments 1 after 1 \n"},
      {"message size beyond 8280", {segment(100, 9000, 0, d, false)}, false,
       "received a garbled packet", "sql42_recv_packet: illegal packet size 9000 \n"},
      {"segment longer than its message", {segment(200, 100, 0, d, false)}, false,
       "received a garbled packet", "sql42_recv_packet: illegal packet size 100 \n"},
  };
  for (const BadReply& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (const Bytes& s : c.segments) peer_send(s);
    if (c.close_after) peer_close();
    lorva_test::DiagMark mark;
    EXPECT_EQ(sql42_recv_packet(&client_, packet_, 4096, 2, errtext_), 1);
    EXPECT_EQ(text_of(errtext_), std::string(c.text).substr(0, sql_errtext_width));
    // After such a reply it is unknown where the next message starts in the byte stream, so the
    // connection cannot be used again and the caller's variable is set to -1.
    EXPECT_EQ(client_, -1);  // closed
    EXPECT_NE(mark.text().find(c.message), std::string::npos) << mark.text();
  }
}

TEST_F(Wire, HeaderLengthBelowTwentyIsGarbled) {
  uint8_t d[64] = {};
  // 40 bytes are sent and only the length field is changed to 19. The bytes for a whole header are
  // there, so the error comes from the value itself and not from a missing rest.
  Bytes s = segment(40, 40, 0, d, false);
  set16(&s[0], 19);
  peer_send(s);
  EXPECT_EQ(sql42_recv_packet(&client_, packet_, 8280, 2, errtext_), 1);
  EXPECT_EQ(text_of(errtext_), "received a garbled packet");
}

TEST_F(Wire, SendingOnAClosedPeerFails) {
  peer_close();
  make_request(packet_, 200);
  lorva_test::DiagMark mark;
  uint8_t rc = 0;
  // The first send may still be taken by the socket; a later one fails.
  for (int i = 0; i < 3 && rc == 0; ++i) rc = sql42_send_packet(&client_, packet_, 8280, errtext_);
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(text_of(errtext_), "connection closed by server");
  EXPECT_NE(mark.text().find("sql42_sndpkt: connection closed by server\n"), std::string::npos);
  EXPECT_EQ(client_, -1);
}

// ---- Connect against a scripted network server ----------------------------------------

// Listens on a loopback port; every connection gets the reply that `answer`
// makes of its first packet (none: closed at once) and stays open until
// the client closes it.
class ScriptedServer {
 public:
  using Answer = std::function<Bytes(const Bytes& request)>;
  // No port is set, so the system picks a free one and getsockname tells which. Listening starts
  // before the thread does, so a client may connect as soon as the constructor returns. The thread
  // starts in the body, when all members exist. ADD_FAILURE is used because ASSERT cannot return
  // from a constructor.
  explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      ADD_FAILURE() << "cannot listen";
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // The listening socket is closed only after the thread has ended, since the thread still polls
  // it. It sees the stop flag within one poll of 50 ms.
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  uint16_t port() const { return port_; }
  // Returns a copy made under the lock, because the thread may add a request at any time.
  std::vector<Bytes> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The wait is limited to 50 ms so that the loop comes back to the stop flag even if nobody
      // connects.
      if (poll(&p, 1, 50) != 1) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      uint8_t buf[300];
      ssize_t n = recv(c, buf, sizeof buf, 0);
      Bytes request(buf, buf + (n > 0 ? n : 0));
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is stored before the reply is sent, so a client that has its reply finds the
        // request in the list without waiting.
        requests_.push_back(request);
      }
      Bytes reply = answer_(request);
      if (!reply.empty()) {
        (void)!send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        // Until the client closes.
        pollfd q{c, POLLIN, 0};
        // Ends when the client closes its side or sends more, or when the server is stopped.
        // Closing earlier would let a client see a broken connection that the test did not ask
        // for.
        while (!stop_ && poll(&q, 1, 50) == 0) {
        }
      }
      close(c);
    }
  }
  Answer answer_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Bytes> requests_;
};

// A reply of a little-endian server to a request: the same service, the
// database DB1, its own reference 0x55, the client's reference echoed.
Bytes reply_to(const Bytes& request, uint8_t message_class, int16_t code = 0,
               uint16_t max = 8280) {
  uint8_t p[sql42_conpkt_size];
  sql42_create_conpkt(p, message_class, 0x55, request.size() >= 12 ? get16(&request[8]) : 0,
                      code, request.size() > 24 ? request[24] : 0, max, "", "DB1");
  return Bytes(p, p + 44);
}

// The port of the server is looked up once and then kept for the process, so it has to be
// forgotten before and after each test; otherwise a test would connect to the server of an earlier
// one.
class RemoteConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&session_, 0, sizeof session_);
    session_.own_reference = 3;
    strcpy(session_.servernode, "localhost");
    strcpy(session_.serverdb, "DB1");
    // memset leaves 0 here, which is a valid descriptor, so without the -1 TearDown would close
    // the standard input after a test that never connected.
    session_.remote.socket = -1;
    memset(errtext_, ' ', sizeof errtext_);
    sql42_forget_serv_port();
  }
  void TearDown() override {
    if (session_.remote.socket >= 0) close(session_.remote.socket);
    sql42_forget_serv_port();
  }
  // The order matters: the environment gets this server's port first, then the remembered one is
  // dropped, and the connect looks it up anew. The text field is blanked so that it shows nothing
  // from an earlier attempt.
  uint8_t connect(ScriptedServer& server, uint8_t service = 0) {
    dbport_.set(std::to_string(server.port()));
    sql42_forget_serv_port();
    memset(errtext_, ' ', sizeof errtext_);
    return sql23_connect(&session_, service, errtext_);
  }
  sql03_connection_record session_;
  char errtext_[sql_errtext_width];
  lorva_test::ScopedEnv dbport_{"DBPORT"};
};

TEST_F(RemoteConnect, PacketsSentAndWhatTheSessionLearns) {
  ScriptedServer server([](const Bytes& r) {
    return r[5] == sql42_class_address_request ? reply_to(r, sql42_class_address_reply)
                                               : reply_to(r, sql42_class_connect_reply, 0, 4096);
  });
  ASSERT_EQ(connect(server, 4), 0) << text_of(errtext_);
  EXPECT_GE(session_.remote.socket, 0);
  EXPECT_EQ(session_.kernel_reference, 0x55);
  EXPECT_EQ(session_.peer_swap_type, 2);
  // The client offers 8280, and the connect reply answers with 4096; the session must keep the
  // smaller size from the connect reply, not the 8280 from the address reply.
  EXPECT_EQ(session_.max_packet_size, 4096);
  EXPECT_EQ(ntohs(session_.remote.server_address.sin_port), server.port());
  std::vector<Bytes> sent = server.requests();
  // The connect takes two connections one after the other, an address request and then the connect
  // request itself, and the server records one packet of each.
  ASSERT_EQ(sent.size(), 2u);
  // The address request: 44 bytes, no references, no arguments.
  ASSERT_EQ(sent[0].size(), 44u);
  EXPECT_EQ(sent[0][5], sql42_class_address_request);
  EXPECT_EQ(get16(&sent[0][8]), 0);
  EXPECT_EQ(sent[0][24], 4);
  EXPECT_EQ(get16(&sent[0][26]), 8280);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][28]), 16), "DB1             ");
  // The connect request: the own reference and the process id.
  std::string pid = std::to_string(getpid());
  // The process id entry adds a length byte, the letter and a closing zero byte to the digits.
  // That zero byte is also what ends the string when it is read from position 46 below.
  ASSERT_EQ(sent[1].size(), 44 + pid.size() + 3);
  EXPECT_EQ(sent[1][5], sql42_class_connect_request);
  EXPECT_EQ(get16(&sent[1][8]), 3);
  EXPECT_EQ(sent[1][45], 'I');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[1][46])), pid);
}

TEST_F(RemoteConnect, CancelAndDumpTravelAsTheirOwnConnectPackets) {
  ScriptedServer server([](const Bytes& r) {
    return r[5] == sql42_class_address_request ? reply_to(r, sql42_class_address_reply)
                                               : reply_to(r, sql42_class_connect_reply);
  });
  ASSERT_EQ(connect(server, 4), 0) << text_of(errtext_);
  lorva_test::DiagMark mark;
  // At this moment the server is still busy with the session's connection and has not accepted
  // another. The calls succeed all the same, so they send their packet without waiting for a
  // reply; if they waited, the test would hang here.
  EXPECT_EQ(sql23_cancel(&session_, errtext_), 0) << text_of(errtext_);
  EXPECT_EQ(sql23_dump(&session_, errtext_), 0) << text_of(errtext_);
  EXPECT_GE(session_.remote.socket, 0);  // the session's own connection is not touched
  // The server takes one connection at a time: the others wait until the
  // session's is closed.
  ASSERT_EQ(sql23_release(&session_, errtext_), 0);
  EXPECT_EQ(session_.remote.socket, -1);
  std::vector<Bytes> sent;
  // The server's thread takes up the waiting connections only after the release, so the test has
  // to wait for the list to reach four: address request, connect request, cancel, dump.
  lorva_test::wait_until([&] { return (sent = server.requests()).size() >= 4; });
  ASSERT_EQ(sent.size(), 4u);
  for (size_t i : {size_t{2}, size_t{3}}) {
    SCOPED_TRACE(i);
    const Bytes& p = sent[i];
    ASSERT_EQ(p.size(), 44u);
    EXPECT_EQ(p[5], i == 2 ? sql42_class_cancel : sql42_class_dump);
    EXPECT_EQ(get16(&p[0]), 44);
    uint32_t sender, receiver;
    memcpy(&sender, &p[8], 4);
    memcpy(&receiver, &p[12], 4);
    EXPECT_EQ(sender, 3u);         // own reference
    EXPECT_EQ(receiver, 0x55u);    // the kernel's
    EXPECT_EQ(p[24], 0);           // no service
    EXPECT_EQ(get16(&p[26]), 8280);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[28]), 16), "DB1             ");
  }
  // The diagnostic line gives the kernel's reference in decimal: 85 is the 0x55 from the server's
  // reply.
  EXPECT_NE(mark.text().find("cancel remote session 3, knlref 85 \n"), std::string::npos)
      << mark.text();
}

TEST_F(RemoteConnect, FailedConnectionsAndTheirLines) {
  // With the port given in the environment its look-up succeeds, so what fails is the host name.
  // Names under .invalid are reserved and do not resolve.
  dbport_.set("4711");
  sql42_forget_serv_port();
  lorva_test::DiagMark mark;
  sockaddr_in address;
  EXPECT_EQ(sql42_get_server_address(&address, "no-such-host.invalid", errtext_), 1);
  EXPECT_EQ(text_of(errtext_), std::string("unknown host 'no-such-host.invalid' (see /etc/hosts)")
                                   .substr(0, sql_errtext_width));
  EXPECT_NE(mark.text().find("sql43_ghbn: unknown host 'no-such-host.invalid' (see /etc/hosts) \n"),
            std::string::npos);

  // A port bound without listening: a connect there is refused.
  int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &len), 0);
  // The 7 is an arbitrary start value; after the failure it must have been replaced by -1, so that
  // the caller does not close a foreign descriptor.
  int sd = 7;
  int32_t max = 0;
  memset(errtext_, ' ', sizeof errtext_);
  sql22_set_debug_level(1);
  EXPECT_EQ(sql42_connect_server(&a, &sd, &max, errtext_), 1);
  sql22_set_debug_level(0);
  close(held);
  EXPECT_EQ(sd, -1);
  EXPECT_EQ(text_of(errtext_), "connection refused: x_server not running");
  std::string lines = mark.text();
  EXPECT_NE(lines.find("sql42_con_srv: max_packet_size 8280 \n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("sql42_con_srv: socket connect error: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("sql42_con_srv: x_server not running \n"), std::string::npos) << lines;
}

TEST(ArgumentWalk, LinesOfTheProcessIdAndNodeReaders) {
  // One packet and the line that each reader should write about it. In the second case both
  // entries are present but malformed: 3 bytes leave no digit between the letter and the zero
  // byte, and the node text ends before its entry does.
  struct Case {
    Bytes args;
    const char* pid_line;
    const char* node_line;
  } cases[] = {
      {{4, 'P', 0, 9}, "sql42_getpid: no process id in connect packet \n",
       "sql42_getnode: no node name in connect packet \n"},
      {{3, 'I', 0, 5, 'N', 'a', 0, 'b'}, "sql42_getpid: ill pid arg lgt 3 \n",
       "sql42_getpid: ill node arg lgt 5 \n"},
  };
  for (const Case& c : cases) {
    uint8_t p[sql42_conpkt_size] = {};
    sql42_conpkt_info info;
    ASSERT_TRUE(request_with_arguments(p, c.args, &info));
    lorva_test::DiagMark mark;
    sql22_set_debug_level(1);
    long pid = 0;
    char node[8];
    EXPECT_EQ(sql42_get_rem_pid(info, &pid), -1);
    EXPECT_EQ(sql42_get_node(info, node, sizeof node), -1);
    sql22_set_debug_level(0);
    EXPECT_NE(mark.text().find(c.pid_line), std::string::npos) << mark.text();
    EXPECT_NE(mark.text().find(c.node_line), std::string::npos) << mark.text();
  }
}

// A scripted server's behaviour together with what the client must make of it: the result, the
// error text and a line in the diagnostic file.
struct ConnectCheck {
  const char* name;
  std::function<Bytes(const Bytes&)> answer;
  uint8_t result;
  const char* text;
  const char* message;
};

TEST_F(RemoteConnect, RepliesThatFailTheirChecks) {
  auto address_ok = [](const Bytes& r) { return reply_to(r, sql42_class_address_reply); };
  // Lets the address request succeed and applies the change to the connect reply only, so that a
  // case tests the second step alone. The functions are captured by value because the result lives
  // on in the case table.
  auto with_connect = [address_ok](std::function<Bytes(Bytes)> change) {
    return [address_ok, change](const Bytes& r) {
      if (r[5] == sql42_class_address_request) return address_ok(r);
      return change(reply_to(r, sql42_class_connect_reply));
    };
  };
  // The changed bytes are the low byte of the client's reference (12), the return code (16 and
  // 17), the swap type (21) and the service (24). With both a wrong service and code 2, the result
  // follows the code, but the text stays that of the check which failed first. Code 256 has the
  // low byte 0, so cutting it to the 8-bit result would give 0; it becomes 1.
  const ConnectCheck cases[] = {
      {"wrong reference", with_connect([](Bytes b) { b[12] = 99; return b; }), 1,
       "protocol error", "sql23_connect: wrong reference 99 \n"},
      {"wrong service", with_connect([](Bytes b) { b[24] = 9; return b; }), 1, "protocol error",
       "sql23_connect: wrong service 9 \n"},
      {"code 3", with_connect([](Bytes b) { b[16] = 3; return b; }), 3, "protocol error",
       "sql23_connect: server returned 3 \n"},
      {"code 2", with_connect([](Bytes b) { b[16] = 2; return b; }), 2, "task limit",
       "sql23_connect: server returned 2 \n"},
      {"code 7", with_connect([](Bytes b) { b[16] = 7; return b; }), 7, "database not running",
       "sql23_connect: server returned 7 \n"},
      // A code whose low byte is 0 must not read as success.
      {"code 256", with_connect([](Bytes b) { b[16] = 0; b[17] = 1; return b; }), 1,
       "database not running", "sql23_connect: server returned 256 \n"},
      {"a failed check keeps its text", with_connect([](Bytes b) { b[24] = 9; b[16] = 2; return b; }),
       2, "protocol error", "sql23_connect: wrong service 9 \n"},
      {"unknown swap type", with_connect([](Bytes b) { b[21] = 0; return b; }), 1,
       "protocol error", "sql42_unpack_int2: illegal swap type 0 \n"},
      {"closed at once", [address_ok](const Bytes& r) {
         return r[5] == sql42_class_address_request ? address_ok(r) : Bytes();
       },
       4, "connection closed by communication partner",
       "sql23_connect: server rejected connection \n"},
      {"address reply of task limit",
       [](const Bytes& r) { return reply_to(r, sql42_class_address_reply, 2); }, 2, "task limit",
       "sql42_adr_req: server returned 2 \n"},
  };
  for (const ConnectCheck& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Each case has its own server, which ends with the pass. SetUp before it clears the session,
    // so nothing learned from an earlier reply can help a later case.
    ScriptedServer server(c.answer);
    lorva_test::DiagMark mark;
    sql22_set_debug_level(1);
    uint8_t result = connect(server);
    sql22_set_debug_level(0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text_of(errtext_), std::string(c.text).substr(0, sql_errtext_width));
    EXPECT_EQ(session_.remote.socket, -1);  // nothing left open
    EXPECT_NE(mark.text().find(c.message), std::string::npos) << mark.text();
  }
}

TEST_F(RemoteConnect, AddressRepliesThatLetTheConnectGoOn) {
  // A faulty answer to the address request and the line it leaves behind. Unlike the task limit in
  // the test before, none of these ends the connect.
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> address;
    const char* message;
  } cases[] = {
      {"wrong class", [](const Bytes& r) { return reply_to(r, 7); },
       "sql42_adr_req: got wrong answer 7 \n"},
      {"code 5", [](const Bytes& r) { return reply_to(r, sql42_class_address_reply, 5); },
       "sql42_adr_req: server returned 5 \n"},
      {"code 1", [](const Bytes& r) { return reply_to(r, sql42_class_address_reply, 1); },
       "sql42_adr_req: server returned 1 \n"},
      {"wrong database",
       [](const Bytes& r) {
         Bytes b = reply_to(r, sql42_class_address_reply);
         memcpy(&b[36], "DB2     ", 8);
         return b;
       },
       "sql42_adr_req: addressed wrong serverdb 'DB2' \n"},
      {"garbled", [](const Bytes& r) { return Bytes(r.begin(), r.begin() + 30); },
       "sql42_rcv_con: connect packet garbled: 30 bytes \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The server holds a reference to the case, which is valid because the server is destroyed at
    // the end of the same pass.
    ScriptedServer server([&c](const Bytes& r) {
      return r[5] == sql42_class_address_request ? c.address(r)
                                                 : reply_to(r, sql42_class_connect_reply);
    });
    lorva_test::DiagMark mark;
    sql22_set_debug_level(1);
    uint8_t result = connect(server);
    sql22_set_debug_level(0);
    EXPECT_EQ(result, 0) << text_of(errtext_);
    EXPECT_EQ(text_of(errtext_), "");  // the address request's text is gone
    // Without a usable address reply the client stays with the port it already had from the
    // environment and sends the connect request there.
    EXPECT_EQ(ntohs(session_.remote.server_address.sin_port), server.port());
    EXPECT_NE(mark.text().find(c.message), std::string::npos) << mark.text();
  }
}

// ---- After a connect whose alarm went off ---------------------------------------------------

// A TCP connect that waits until its attempt's alarm goes off (it repeats
// until the attempt ends, so no wake is lost).
uint8_t connect_until_alarm(sql03_connection_record*, uint8_t, char* errtext) {
  while (!sql03_timeout) pause();
  sql47_ctop(errtext, "connection timed out", sql_errtext_width);
  return 1;
}

// Atomic because the handler may run at any moment in the waiting thread. Counting is all it does,
// as little else is permitted inside a signal handler.
std::atomic<int> interruptions{0};
void count_interruption(int) { ++interruptions; }

TEST(AfterATimedOutConnect, LaterConnectionsStillWaitThroughSignals) {
  lorva_test::TempDir dir;
  lorva_test::ChildEnv env;
  env.set["DBSOCKETS"] = "1";
  env.set["DBROOT"] = dir.path();
  env.set["HOME"] = dir.path();
  env.set["DBSPOOL"] = dir.path();
  // The test runs in a child process because it changes signal handlers, the environment and the
  // protocol table for the whole process; all this ends with the child and cannot reach other
  // tests.
  lorva_test::ChildResult r = lorva_test::run_in_child(
      [] {
        char component[64];
        sql47_ctop(component, "remote_session_test", 64);
        sqlinit(component, nullptr);
        sql03_set_connect_timing({60000, 50, 20});
        // A copy of the TCP operations with only the connect replaced, so that the surrounding
        // code, including the alarm around the connect, is the real one.
        sql03_protocol_ops ops = sql23_protocol;
        ops.connect = connect_until_alarm;
        sql03_set_protocol(sql03_protocol_tcp, &ops);
        char node[sql_servernode_width], db[sql_serverdb_width], errtext[sql_errtext_width];
        sql47_ctop(node, "localhost", sql_servernode_width);
        sql47_ctop(db, "DB1", sql_serverdb_width);
        int32_t reference = 0;
        uint8_t result = 0;
        sqlaconnect(0, node, db, 0, &reference, errtext, &result);
        if (result != 1) return printf("connect %d\n", result), 1;
        // The flag has to be 0 again after the failed connect. If it stayed set, a later wait that
        // is interrupted by some signal would look like a timeout and be given up.
        printf("timeout flag %d\n", static_cast<int>(sql03_timeout));

        // A connect reply awaited afterwards (as on the cancel's connection)
        // by a process whose other signals interrupt the wait.
        struct sigaction sa;
        // The flags stay 0, without SA_RESTART, so a blocking call really returns with EINTR when
        // the signal arrives instead of being resumed by the system.
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = count_interruption;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR1, &sa, nullptr);
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return 1;
        // Taken before the thread starts; called inside the thread, pthread_self would name the
        // thread itself and the signals would miss the waiting one.
        const pthread_t waiter = pthread_self();
        std::thread peer([&] {
          // 200 signals about a millisecond apart hit the waiter before the reply is written, so
          // the receive must go back to waiting many times and still get the packet.
          for (int i = 0; i < 200; ++i) {
            pthread_kill(waiter, SIGUSR1);
            usleep(1000);
          }
          uint8_t reply[sql42_conpkt_size];
          size_t len = sql42_create_conpkt(reply, sql42_class_connect_reply, 7, 3, 0, 0, 8280,
                                           "", "DB1");
          (void)!write(sv[1], reply, len);
        });
        uint8_t packet[sql42_conpkt_recv_max];
        sql42_conpkt_info info;
        memset(errtext, ' ', sizeof errtext);
        uint8_t rc = sql42_recv_conpkt(sv[0], packet, &info, errtext);
        // The thread uses local variables by reference, so it has to end before they go out of
        // scope.
        peer.join();
        // The results go to the parent as output lines. The last value shows that signals really
        // arrived, since without them the test would pass without proving anything; class 2 is the
        // connect reply.
        printf("reply %d class %d interrupted %d\n", rc, rc == 0 ? info.message_class : -1,
               interruptions.load() > 0 ? 1 : 0);
        return 0;
      },
      env);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "timeout flag 0\nreply 0 class 2 interrupted 1\n") << r.err;
}

// ---- Look-ups -------------------------------------------------------------------------------

TEST(LookUps, HostsServicesAndTheOwnName) {
  uint8_t address[4] = {};
  ASSERT_EQ(sql43_get_host_by_name("localhost", address), 0);
  EXPECT_EQ(address[0], 127);
  EXPECT_EQ(sql43_get_host_by_name("no-such-host.invalid", address), -1);
  char name[256];
  const uint8_t loopback[4] = {127, 0, 0, 1};
  ASSERT_EQ(sql43_get_host_by_address(loopback, name, sizeof name), 0);
  EXPECT_GT(strlen(name), 0u);
  // Two bytes hold one character and the zero byte, too few for the name of the loopback address.
  // A name that does not fit is refused with a line in the diagnostic file.
  char tiny[2];
  lorva_test::DiagMark mark;
  EXPECT_EQ(sql43_get_host_by_address(loopback, tiny, sizeof tiny), -1);
  EXPECT_NE(mark.text().find("sql43_ghbn: nodename too long '"), std::string::npos);

  char host[65];
  ASSERT_EQ(sql43_get_my_host_name(host, sizeof host), 0);
  EXPECT_GT(strlen(host), 0u);
  // A size of 1 has room for the zero byte alone, so every host name is too long for it.
  EXPECT_EQ(sql43_get_my_host_name(tiny, 1), -1);
  EXPECT_NE(mark.text().find("sql43_gmhn: nodename too long '"), std::string::npos);

  uint16_t port = 0;
  EXPECT_EQ(sql43_get_service_by_name("no-such-service-here", "tcp", &port), -1);
}

TEST(LookUps, ServicePortComesFromDbportOncePerProcess) {
  char errtext[sql_errtext_width];
  // An earlier test in the same process may have left a port behind, which would hide the value
  // set next.
  sql42_forget_serv_port();
  lorva_test::ScopedEnv dbport("DBPORT", "4711");
  uint16_t port = 0;
  ASSERT_EQ(sql42_serv_port(&port, errtext), 0);
  EXPECT_EQ(port, 4711);
  // Changing the variable after the first look-up must have no effect: the kept value wins until
  // sql42_forget_serv_port is called.
  dbport.set("4712");
  ASSERT_EQ(sql42_serv_port(&port, errtext), 0);
  EXPECT_EQ(port, 4711);  // kept for the process
  sockaddr_in address;
  ASSERT_EQ(sql42_get_server_address(&address, "localhost", errtext), 0);
  EXPECT_EQ(address.sin_family, AF_INET);
  // sql42_serv_port gives the port in this host's order, while the socket address holds it in
  // network order and has to be converted for the comparison.
  EXPECT_EQ(ntohs(address.sin_port), 4711);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr) >> 24, 127u);
  // Drops the 4711 again, so that a later test does not try to connect to it.
  sql42_forget_serv_port();
}

}  // namespace
