// The kernel side of the remote TCP session (see tcp_transport.h).
//
// The packet formats are written out here again rather than taken from the
// client's code, so that a fault in one side's encoding cannot hide behind
// the same fault on the other side. Every length a client sends is checked
// before it is used; a packet that cannot be right ends its connection.
#include "kernel/tcp_transport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "client/rte/byte_fields.h"
#include "kernel/kernel_log.h"

namespace {

namespace th = transport_header;
namespace cp = connect_packet;

// The fixed part doubles as the smallest connect packet accepted, while kConpktMax below sizes the
// receive buffer, so no length may pass the check in read_first_packet unless it lies between the
// two.
constexpr size_t kConpktFixed = cp::kSize;
constexpr size_t kConpktMax = cp::kMaxSize;
constexpr size_t kDbWidth = cp::kDbWidth;
constexpr int kFirstPacketTimeoutMs = 10000;
// Segments are numbered down to 0 in that byte, so 256 segments carry the residual counts 255 to
// 0.
constexpr size_t kMaxSegments = 256;  // the residual count is a byte

enum : uint8_t {
  kClassConnectRequest = 1,
  kClassConnectReply = 2,
  kClassCancel = 31,
  kClassDump = 32,
  kClassAddressRequest = 41,
  kClassAddressReply = 42,
};

// A 16-bit field from a packet of a sender with `swap_type`; false for a
// byte order this kernel does not know.
bool read16(const uint8_t* p, int swap_type, uint16_t* out) {
  // The value is fetched in host order first and swapped only for type 1. On a little-endian host
  // the bytes 00 2c are fetched as 0x2c00, and type 1 turns that into 0x002c, which is 44. On an
  // unknown type `out` is left untouched.
  const uint16_t v = get_native16(p);
  if (swap_type == 1) {
    *out = swap16(v);
    return true;
  }
  if (swap_type == 2 || swap_type == 3) {
    *out = v;
    return true;
  }
  return false;
}

}  // namespace

// Lives on the stack of serve_session and is entered in TcpTransport::sessions for as long as that
// call serves requests. Other threads reach it only through that map with the mutex held, which is
// what keeps the pointer and `fd` valid for them.
struct TcpSession {
  uint32_t kernel_ref = 0;
  uint32_t client_ref = 0;
  int fd = -1;
  bool in_order = false;  // an order's bytes have come and its reply is not out; guarded
  // Atomic because the threads of cancel connections and of the stop set it under the mutex, while
  // the session's own thread tests it without the lock during a delay.
  std::atomic<bool> cancelled{false};
};

// One accepted connection. The object is held through a unique_ptr so that the raw pointer given
// to its thread stays good when the list entry moves. The thread must be joined before the object
// is destroyed, since destroying a joinable std::thread terminates the process.
struct TcpConnection {
  int fd = -1;  // guarded by the transport's mutex once the thread runs
  // Set as the last step under the mutex; reap takes it as the sign that a join will not have to
  // wait long.
  std::atomic<bool> done{false};
  std::thread thread;
};

// All state shared between the accept thread, the connection threads and the caller of start and
// stop. Allocated by tcp_transport_start and deleted by tcp_transport_stop once no thread can use
// it any more.
struct TcpTransport {
  KernelConfig cfg;
  OrderHandler handler;
  int listen_fd = -1;
  uint16_t port = 0;
  // A pipe whose read end sits in the accept loop's poll, so that the stop can end the wait at
  // once.
  int wake[2] = {-1, -1};
  std::atomic<bool> stopping{false};
  std::thread accept_thread;
  std::mutex mutex;  // guards sessions, connections' fds, next_ref, task_limit_left
  // Keyed by kernel reference. The pointers are not owned: serve_session enters its local session
  // here and must take it out before it returns.
  std::map<uint32_t, TcpSession*> sessions;
  std::list<std::unique_ptr<TcpConnection>> connections;
  // Incremented before use, so the first session gets 0x4b000001.
  uint32_t next_ref = 0x4b000000;
  int task_limit_left = 0;
};

namespace {

// Writes a 16-bit field in the byte order this kernel announces.
void write16(const TcpTransport* t, uint8_t* p, uint16_t v) {
  put_native16(p, t->cfg.tcp.big_endian ? swap16(v) : v);
}
// Must agree with write16: the client picks its way of reading the 16-bit fields by this byte, so
// a mismatch would garble the lengths.
uint8_t own_swap_type(const TcpTransport* t) { return t->cfg.tcp.big_endian ? 1 : 2; }

// Loops because send may take fewer bytes than offered. MSG_NOSIGNAL turns a write to a closed
// peer into an error return; without it SIGPIPE would by default end the whole process.
bool send_all(int fd, const uint8_t* data, size_t len) {
  size_t done = 0;
  while (done < len) {
    ssize_t n = send(fd, data + done, len - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class ReadResult { kOk, kEnd, kError };

// Reads exactly `len` bytes; kEnd when the peer closed before the first.
// A `timeout_ms` of -1 waits for ever.
ReadResult read_exact(int fd, uint8_t* data, size_t len, int timeout_ms) {
  // Whether an end of stream is clean depends on `held`: with 24 bytes wanted, a close after 0
  // bytes is kEnd and a close after 10 is kError.
  size_t held = 0;
  while (held < len) {
    // The timeout holds for a single wait, not for the whole read: it starts anew after any bytes
    // that arrive and after an interrupted poll. Running out of time is reported as kError.
    if (timeout_ms >= 0) {
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return ReadResult::kError;
    }
    ssize_t n = recv(fd, data + held, len - held, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return held == 0 ? ReadResult::kEnd : ReadResult::kError;
    if (n < 0) return ReadResult::kError;
    held += static_cast<size_t>(n);
  }
  return ReadResult::kOk;
}

// The database name as it travels: blank-padded, cut to 8.
void put_dbname(uint8_t* p, const std::string& name) {
  std::memset(p, ' ', kDbWidth);
  std::memcpy(p, name.data(), name.size() < kDbWidth ? name.size() : kDbWidth);
}

std::string get_dbname(const uint8_t* p) {
  // Trailing blanks go first, then everything from the first zero byte on. "ABC" with five blanks
  // gives "ABC", and a field of eight blanks gives an empty name.
  std::string s(reinterpret_cast<const char*>(p), kDbWidth);
  size_t end = s.find_last_not_of(' ');
  s.erase(end == std::string::npos ? 0 : end + 1);
  size_t zero = s.find('\0');
  if (zero != std::string::npos) s.erase(zero);
  return s;
}

// A connect packet of 44 bytes without arguments.
void build_conpkt(const TcpTransport* t, uint8_t* p, uint8_t message_class, uint32_t sender,
                  uint32_t receiver, int16_t code, uint8_t service, uint16_t max_segment) {
  // Clearing first means that fields not set below, such as the flags and the residual count, go
  // out as zero.
  std::memset(p, 0, kConpktFixed);
  write16(t, p + th::kLength, kConpktFixed);
  write16(t, p + th::kWhole, kConpktFixed);
  p[th::kProtocol] = 3;
  p[th::kClass] = message_class;
  // References travel unswapped. The peer is expected to hand the four bytes back as it got them,
  // so they compare equal here whatever byte order it uses.
  put_native32(p + th::kSender, sender);
  put_native32(p + th::kReceiver, receiver);
  // The signed code is sent as its 16-bit pattern, so -1 travels as 0xffff.
  write16(t, p + th::kReturnCode, static_cast<uint16_t>(code));
  p[cp::kSwapType] = own_swap_type(t);
  write16(t, p + cp::kBodyLength, kConpktFixed - th::kSize);
  p[cp::kService] = service;
  p[cp::kVersion] = 11;
  write16(t, p + cp::kMaxSegment, max_segment);
  std::memset(p + cp::kReceiverDb, ' ', kDbWidth);
  put_dbname(p + cp::kSenderDb, t->cfg.dbname);
}

// The first packet of a connection: a connect packet of 44 to 300 bytes.
struct FirstPacket {
  uint8_t bytes[kConpktMax];
  size_t length = 0;
  int swap_type = 0;
  uint8_t message_class = 0;
  uint32_t sender_ref = 0;
  uint32_t receiver_ref = 0;
  uint8_t service = 0;
  uint16_t max_segment = 0;
  std::string receiver_db;
};

bool read_first_packet(int fd, FirstPacket* fp, std::string* why) {
  // Only the fixed part is asked for at first, because the total length is inside it and a packet
  // without arguments has nothing more to read.
  if (read_exact(fd, fp->bytes, kConpktFixed, kFirstPacketTimeoutMs) != ReadResult::kOk) {
    *why = "no connect packet";
    return false;
  }
  // The swap type is a single byte and so can be read before the byte order is known; the 16-bit
  // fields below cannot be understood without it.
  fp->swap_type = fp->bytes[cp::kSwapType];
  uint16_t length = 0, body = 0;
  if (!read16(fp->bytes + th::kLength, fp->swap_type, &length) ||
      !read16(fp->bytes + cp::kBodyLength, fp->swap_type, &body) ||
      !read16(fp->bytes + cp::kMaxSegment, fp->swap_type, &fp->max_segment)) {
    *why = "unknown swap type " + std::to_string(fp->swap_type);
    return false;
  }
  // The upper limit guards the buffer for the second read, and the lower one keeps `length -
  // kConpktFixed` from wrapping below zero. The body length counts the packet without its header,
  // so the two fields have to agree.
  if (length < kConpktFixed || length > kConpktMax || body + th::kSize != length) {
    *why = "connect packet length " + std::to_string(length) + ", body " + std::to_string(body);
    return false;
  }
  if (length > kConpktFixed && read_exact(fd, fp->bytes + kConpktFixed, length - kConpktFixed,
                                          kFirstPacketTimeoutMs) != ReadResult::kOk) {
    *why = "connect packet cut short";
    return false;
  }
  fp->length = length;
  fp->message_class = fp->bytes[th::kClass];
  fp->sender_ref = get_native32(fp->bytes + th::kSender);
  fp->receiver_ref = get_native32(fp->bytes + th::kReceiver);
  fp->service = fp->bytes[cp::kService];
  fp->receiver_db = get_dbname(fp->bytes + cp::kReceiverDb);
  return true;
}

// The "I" argument (the client's process id), 0 when there is none.
long remote_pid(const FirstPacket& fp) {
  // Arguments follow the fixed part, each led by a length byte that counts itself, the type letter
  // and the value. The bytes 06 'I' '1' '2' '3' 00 have length 6 and give 123.
  size_t pos = kConpktFixed;
  while (pos + 2 <= fp.length) {
    size_t len = fp.bytes[pos];
    // A length of 0 would keep the loop on the same spot for ever, and one past the packet's end
    // would lead to bytes never received. Either ends the search with 0.
    if (len <= 1 || len > fp.length - pos) break;
    // At least one character must stand between the letter and the closing zero, and that zero is
    // what stops strtol inside the argument.
    if (fp.bytes[pos + 1] == 'I' && len >= 4 && fp.bytes[pos + len - 1] == 0) {
      return strtol(reinterpret_cast<const char*>(fp.bytes + pos + 2), nullptr, 10);
    }
    pos += len;
  }
  return 0;
}

// Receives one request of a session, reassembled from its segments, into
// `message` (kMaxMessage bytes); its header's 16-bit fields in host order.
ReadResult read_request(int fd, int swap_type, size_t max_segment, uint8_t* message,
                        size_t* total, int* segments, std::string* why) {
  uint8_t header[kPacketHeader];
  // Waits without a limit, since a session may stay idle between orders. An end before the first
  // header byte is passed on as kEnd, the normal way for a client to leave.
  ReadResult r = read_exact(fd, header, kPacketHeader, -1);
  if (r != ReadResult::kOk) {
    if (r == ReadResult::kError) *why = "request header cut short";
    return r;
  }
  uint16_t length = 0, whole = 0;
  // The results are not tested because read_first_packet has already refused a swap type that
  // read16 does not know.
  read16(header + th::kLength, swap_type, &length);
  read16(header + th::kWhole, swap_type, &whole);
  // `whole` is held to the size of the `message` buffer and `length` to `whole`, so the copy and
  // read below stay inside it and `whole - held` cannot go negative later.
  if (whole < kPacketHeader || whole > kMaxMessage || length < kPacketHeader ||
      length > max_segment || length > whole) {
    *why = "request length " + std::to_string(length) + " of " + std::to_string(whole);
    return ReadResult::kError;
  }
  std::memcpy(message, header, kPacketHeader);
  if (read_exact(fd, message + kPacketHeader, length - kPacketHeader, -1) != ReadResult::kOk) {
    *why = "request cut short";
    return ReadResult::kError;
  }
  // `held` counts the header once, as `whole` does. The headers of later segments are dropped and
  // only their data is appended.
  size_t held = length;
  uint8_t residual = header[th::kResidual];
  *segments = 1;
  while (residual > 0) {
    r = read_exact(fd, header, kPacketHeader, -1);
    if (r != ReadResult::kOk) {
      *why = "request segment missing";
      return ReadResult::kError;
    }
    uint16_t seg = 0, seg_whole = 0;
    read16(header + th::kLength, swap_type, &seg);
    read16(header + th::kWhole, swap_type, &seg_whole);
    // The data must fit into what is still missing, and the residual count must fall with each
    // segment, which also bounds the loop. It may skip numbers; bytes lost that way show up in the
    // final comparison with `whole`.
    if (seg_whole != whole || seg < kPacketHeader || seg > max_segment ||
        seg - kPacketHeader > whole - held || header[th::kResidual] >= residual) {
      *why = "request segment of " + std::to_string(seg) + " bytes refused";
      return ReadResult::kError;
    }
    if (read_exact(fd, message + held, seg - kPacketHeader, -1) != ReadResult::kOk) {
      *why = "request segment cut short";
      return ReadResult::kError;
    }
    held += seg - kPacketHeader;
    residual = header[th::kResidual];
    ++*segments;
  }
  // Reaching residual 0 does not prove the message complete: a sender may stop early, so the bytes
  // gathered are compared with the length announced.
  if (held != whole) {
    *why = "request misses " + std::to_string(whole - held) + " bytes";
    return ReadResult::kError;
  }
  *total = whole;
  return ReadResult::kOk;
}

// Sends a reply of `total` bytes (header at `reply`, host-order fields to be
// written here) in segments of at most `max_segment` bytes. With the
// cut-reply switch only the first bytes go out; returns false then.
bool send_reply(const TcpTransport* t, int fd, uint8_t* reply, size_t total, size_t max_segment,
                uint8_t message_class, uint32_t kernel_ref, uint32_t client_ref,
                int16_t code, int* cut_left, size_t* sent_segments) {
  const size_t data = total - kPacketHeader;
  // Each segment repeats the header, so it carries that much less data. `max_segment` must be
  // larger than the header, or the division below has a zero or wrapped divisor.
  const size_t piece_size = max_segment - kPacketHeader;
  // Rounds up: 250 data bytes in pieces of 100 give (250 + 99) / 100 = 3 segments with residual
  // counts 2, 1 and 0. A reply without data still needs one segment for its header.
  size_t segments = data == 0 ? 1 : (data + piece_size - 1) / piece_size;
  if (total <= max_segment) segments = 1;
  *sent_segments = segments;
  if (segments > kMaxSegments) return false;
  uint8_t work[kMaxMessage];
  size_t offset = 0;
  for (size_t i = 0; i < segments; ++i) {
    size_t piece = data - offset < piece_size ? data - offset : piece_size;
    // The first segment goes out straight from `reply`, where its data already follows the header
    // room. Later ones are put together in `work`, so data in `reply` that is still to be sent is
    // not overwritten.
    uint8_t* seg = i == 0 ? reply : work;
    write16(t, seg + th::kLength, static_cast<uint16_t>(piece + kPacketHeader));
    write16(t, seg + th::kWhole, static_cast<uint16_t>(total));
    seg[th::kProtocol] = 3;
    seg[th::kClass] = message_class;
    seg[th::kFlags] = 0;
    seg[th::kResidual] = static_cast<uint8_t>(segments - 1 - i);
    put_native32(seg + th::kSender, kernel_ref);
    put_native32(seg + th::kReceiver, client_ref);
    write16(t, seg + th::kReturnCode, static_cast<uint16_t>(code));
    write16(t, seg + th::kFiller, 0);
    if (i != 0) std::memcpy(work + kPacketHeader, reply + kPacketHeader + offset, piece);
    size_t len = piece + kPacketHeader;
    offset += piece;
    // The count belongs to the session and runs on over segments and replies. With 100 left, a
    // segment of 60 goes out whole and leaves 40; the next one of 60 is cut after 40 bytes and the
    // call returns false. A count of 0 at the start means no cutting.
    if (*cut_left > 0) {
      size_t n = len < static_cast<size_t>(*cut_left) ? len : static_cast<size_t>(*cut_left);
      send_all(fd, seg, n);
      *cut_left -= static_cast<int>(n);
      if (*cut_left == 0) return false;
      continue;
    }
    if (!send_all(fd, seg, len)) return false;
  }
  return true;
}

void answer_address_request(TcpTransport* t, int fd, const FirstPacket& fp) {
  uint8_t reply[kConpktFixed + 4];
  size_t len = kConpktFixed;
  build_conpkt(t, reply, kClassAddressReply, 0, fp.sender_ref,
               static_cast<int16_t>(t->cfg.tcp.address_code), fp.service,
               static_cast<uint16_t>(t->cfg.tcp.max_packet));
  if (t->cfg.tcp.address_port != 0) {
    // The "P" argument: the serving port in network byte order.
    reply[len] = 4;
    // The argument is four bytes long: length, letter, and the port with its high byte first. Port
    // 7200 is 0x1c20 and goes out as 1c 20.
    reply[len + 1] = 'P';
    reply[len + 2] = static_cast<uint8_t>(t->cfg.tcp.address_port >> 8);
    reply[len + 3] = static_cast<uint8_t>(t->cfg.tcp.address_port);
    len += 4;
    // build_conpkt wrote the lengths of a packet without arguments, so all three must be written
    // again or the client would not look for the port.
    write16(t, reply + th::kLength, static_cast<uint16_t>(len));
    write16(t, reply + th::kWhole, static_cast<uint16_t>(len));
    write16(t, reply + cp::kBodyLength, static_cast<uint16_t>(len - kPacketHeader));
  }
  kernel_log("tcp: address request for '%s', answered with code %d, port argument %d",
             fp.receiver_db.c_str(), t->cfg.tcp.address_code, t->cfg.tcp.address_port);
  send_all(fd, reply, len);
}

void refuse_connect(TcpTransport* t, int fd, const FirstPacket& fp, int16_t code) {
  uint8_t reply[kConpktFixed];
  // The kernel reference is 0 because no session exists; serve_session never gives 0 to a real
  // one.
  build_conpkt(t, reply, kClassConnectReply, 0, fp.sender_ref, code, fp.service,
               static_cast<uint16_t>(t->cfg.tcp.max_packet));
  kernel_log("tcp: connect of client reference %u refused with code %d", fp.sender_ref, code);
  send_all(fd, reply, sizeof reply);
}

// Takes one task-limit refusal of the fault switch, if any is left.
bool take_task_limit(TcpTransport* t) {
  // Connects run on separate threads, so test and decrement share one lock; otherwise two of them
  // could use up the same last refusal.
  std::lock_guard<std::mutex> lock(t->mutex);
  if (t->task_limit_left <= 0) return false;
  --t->task_limit_left;
  return true;
}

// The session's life on its connection: connect reply, then requests until
// the client closes.
void serve_session(TcpTransport* t, int fd, const FirstPacket& fp) {
  const TcpOptions& o = t->cfg.tcp;
  const KernelFaults& f = t->cfg.faults;
  if (o.connect_close) {
    kernel_log("tcp: connect of client reference %u closed unanswered", fp.sender_ref);
    return;
  }
  if (f.no_connect_answer) {
    // Holds the connect unanswered until the client gives up.
    kernel_log("tcp: connect of client reference %u left unanswered", fp.sender_ref);
    uint8_t byte;
    while (!t->stopping && read_exact(fd, &byte, 1, -1) == ReadResult::kOk) {
    }
    return;
  }
  // Both names are compared as cut to the field's width, since a longer configured name cannot
  // travel whole. This test comes before the task limit, so a connect for another database does
  // not use up one of its refusals.
  if (fp.receiver_db != t->cfg.dbname.substr(0, kDbWidth)) {
    refuse_connect(t, fd, fp, 5);
    return;
  }
  if (take_task_limit(t)) {
    refuse_connect(t, fd, fp, 2);
    return;
  }
  if (f.refuse_code != 0) {
    refuse_connect(t, fd, fp, static_cast<int16_t>(f.refuse_code));
    return;
  }
  // A segment no larger than its header could carry no data, and send_reply divides by the room
  // left after the header.
  if (fp.max_segment <= kPacketHeader) {
    refuse_connect(t, fd, fp, 1);
    return;
  }
  // The smaller of the two sides' limits holds for both directions: for segments received as well
  // as for those sent.
  const size_t max_segment =
      fp.max_segment < o.max_packet ? fp.max_segment : static_cast<size_t>(o.max_packet);

  TcpSession session;
  session.client_ref = fp.sender_ref;
  session.fd = fd;
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    // Matters after the counter has wrapped: 0 is passed over because it stands for no session in
    // the replies, and a reference still in use would replace a live session's entry.
    do {
      session.kernel_ref = ++t->next_ref;
    } while (session.kernel_ref == 0 || t->sessions.count(session.kernel_ref) != 0);
    // Entered before the connect reply goes out, so a cancel sent as soon as the client knows its
    // reference already finds the session.
    t->sessions[session.kernel_ref] = &session;
  }
  uint8_t reply[kConpktFixed];
  build_conpkt(t, reply, o.connect_class != 0 ? static_cast<uint8_t>(o.connect_class)
                                              : static_cast<uint8_t>(kClassConnectReply),
               session.kernel_ref, fp.sender_ref, 0, fp.service,
               static_cast<uint16_t>(o.connect_max != 0 ? o.connect_max : max_segment));
  size_t reply_len = o.connect_size != 0 && o.connect_size < static_cast<int>(kConpktFixed)
                         ? static_cast<size_t>(o.connect_size)
                         : kConpktFixed;
  kernel_log("tcp: session %u connected: client reference %u, pid %ld, max packet %zu",
             session.kernel_ref, session.client_ref, remote_pid(fp), max_segment);
  void* state = nullptr;
  bool opened = false;
  // The handler is opened only once the reply has been handed to the socket. `opened` then decides
  // whether the loop runs and whether close is called, so the two calls stay paired.
  if (send_all(fd, reply, reply_len)) {
    char name[48];
    snprintf(name, sizeof name, "tcp: session %u", session.kernel_ref);
    state = t->handler.open(t->handler.ctx, name);
    opened = true;
  }
  int cut_left = o.cut_reply;
  uint8_t request[kMaxMessage];
  uint8_t answer[kMaxMessage];
  while (opened && !t->stopping) {
    // An order begins when its first bytes are there; from then on a cancel
    // is meant for it (take_cancel).
    pollfd p{fd, POLLIN, 0};
    // Waits without taking any bytes, so that `in_order` can be set before the request is read. A
    // closing client also wakes this poll, and read_request then reports the end.
    if (poll(&p, 1, -1) < 0 && errno == EINTR) continue;
    {
      std::lock_guard<std::mutex> lock(t->mutex);
      session.in_order = true;
    }
    size_t total = 0;
    int in_segments = 0;
    std::string why;
    ReadResult r =
        read_request(fd, fp.swap_type, max_segment, request, &total, &in_segments, &why);
    if (r == ReadResult::kEnd) {
      kernel_log("tcp: session %u: end of connection", session.kernel_ref);
      break;
    }
    if (r == ReadResult::kError) {
      kernel_log("tcp: session %u: %s, session ended", session.kernel_ref, why.c_str());
      break;
    }
    if (o.trace) {
      kernel_log("tcp: session %u: request of %zu bytes in %d segments", session.kernel_ref,
                 total, in_segments);
    }
    // Sleeps in steps of 5 ms so that a cancel or a stop cuts the delay short. The time is rounded
    // up to whole steps: 12 ms gives three sleeps, at least 15 ms.
    for (int waited = 0; waited < f.delay_ms && !session.cancelled && !t->stopping; waited += 5) {
      usleep(5000);
    }
    if (t->stopping) {
      // A stopping kernel breaks its sessions rather than answer.
      kernel_log("tcp: session %u: broken at stop", session.kernel_ref);
      break;
    }
    // The handler sees only the data behind the header and writes its answer behind equal room in
    // `answer`, where send_reply later fills in the header without moving the data. The flag's
    // address goes along because a cancel can arrive while the call runs.
    OrderAnswer a = t->handler.handle(t->handler.ctx, state, request + kPacketHeader,
                                      total - kPacketHeader, answer + kPacketHeader, kMaxOrder,
                                      &session.cancelled);
    size_t n = a.length > kMaxOrder ? kMaxOrder : a.length;
    bool was_cancelled;
    {
      // The order ends before its reply goes out: a cancel from now on is
      // late for it, whenever the client reads the reply.
      std::lock_guard<std::mutex> lock(t->mutex);
      session.in_order = false;
      // Read and cleared in one step under the lock that ends the order, so a cancel taken during
      // this order cannot carry over to the next.
      was_cancelled = session.cancelled.exchange(false);
    }
    if (was_cancelled) {
      kernel_log("tcp: session %u: cancelled order answered", session.kernel_ref);
    }
    if (a.action == OrderAction::kClose) {
      kernel_log("tcp: session %u: order cannot be answered, session ended", session.kernel_ref);
      break;
    }
    size_t out_segments = 0;
    // The reply carries the message class of the request it answers. A false return ends the
    // session, because a partly sent message leaves the client unable to find the start of the
    // next one.
    if (!send_reply(t, fd, answer, n + kPacketHeader, max_segment, request[th::kClass],
                    session.kernel_ref, session.client_ref, a.transport_code, &cut_left,
                    &out_segments)) {
      kernel_log("tcp: session %u: reply not sent whole, session ended", session.kernel_ref);
      break;
    }
    if (o.trace) {
      kernel_log("tcp: session %u: reply of %zu bytes in %zu segments", session.kernel_ref,
                 n + kPacketHeader, out_segments);
    }
    if (a.action == OrderAction::kReplyAndEnd) {
      kernel_log("tcp: session %u: ended after its reply", session.kernel_ref);
      break;
    }
  }
  if (opened) t->handler.close(t->handler.ctx, state);
  // Once the entry is gone under the lock, no other thread can be using the local `session`, and
  // it may go out of scope. The descriptor is closed only afterwards, in serve_connection.
  std::lock_guard<std::mutex> lock(t->mutex);
  t->sessions.erase(session.kernel_ref);
}

void take_cancel(TcpTransport* t, const FirstPacket& fp) {
  // Held to the end, so the session can neither leave the map nor have its descriptor closed while
  // it is looked at here.
  std::lock_guard<std::mutex> lock(t->mutex);
  auto it = t->sessions.find(fp.receiver_ref);
  // Both references have to match, so a client that names another session's kernel reference alone
  // does not cancel it.
  if (it == t->sessions.end() || it->second->client_ref != fp.sender_ref) {
    kernel_log("tcp: cancel for unknown session %u (client reference %u)", fp.receiver_ref,
               fp.sender_ref);
    return;
  }
  // Noted before the session may answer, so that whoever holds the
  // cancelled order's reply finds the cancel in the log already.
  kernel_log("tcp: cancel of session %u (client reference %u)", fp.receiver_ref, fp.sender_ref);
  // A cancel that finds no order running and none arriving came after the
  // reply it was meant for: the next order is not touched by it.
  pollfd p{it->second->fd, POLLIN, 0};
  // The poll with no wait covers the gap in which request bytes have arrived but the session's
  // thread has not yet set `in_order`.
  if (!it->second->in_order && poll(&p, 1, 0) != 1) {
    kernel_log("tcp: cancel of session %u between orders, dropped", fp.receiver_ref);
    return;
  }
  it->second->cancelled = true;
}

void serve_connection(TcpTransport* t, TcpConnection* c) {
  int fd = c->fd;
  FirstPacket fp;
  std::string why;
  if (!read_first_packet(fd, &fp, &why)) {
    kernel_log("tcp: connection closed: %s", why.c_str());
  } else {
    // A connect keeps this thread for the whole session; the other classes are dealt with at once,
    // and the connection is then closed. A cancel or a dump request gets no reply.
    switch (fp.message_class) {
      case kClassAddressRequest:
        answer_address_request(t, fd, fp);
        break;
      case kClassConnectRequest:
        serve_session(t, fd, fp);
        break;
      case kClassCancel:
        take_cancel(t, fp);
        break;
      case kClassDump:
        kernel_log("tcp: dump asked for by client reference %u of session %u", fp.sender_ref,
                   fp.receiver_ref);
        break;
      default:
        kernel_log("tcp: connection closed: first packet of class %d", fp.message_class);
        break;
    }
  }
  // Closing and clearing `fd` form one step under the lock. Otherwise tcp_transport_stop could
  // shut down a descriptor number that has since been given to another connection.
  std::lock_guard<std::mutex> lock(t->mutex);
  close(c->fd);
  c->fd = -1;
  c->done = true;
}

// Joins the threads of finished connections.
void reap(TcpTransport* t, bool all) {
  std::list<std::unique_ptr<TcpConnection>> finished;
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    for (auto it = t->connections.begin(); it != t->connections.end();) {
      if (all || (*it)->done) {
        // The iterator moves on before its entry is spliced away, because afterwards it would walk
        // along `finished` instead.
        finished.splice(finished.end(), t->connections, it++);
      } else {
        ++it;
      }
    }
  }
  // Joined without the mutex, since serve_connection needs it for its last steps and a join under
  // the lock would wait for ever. The objects are destroyed with `finished`, after their threads
  // have ended.
  for (auto& c : finished) c->thread.join();
}

void accept_loop(TcpTransport* t) {
  while (!t->stopping) {
    pollfd p[2] = {{t->listen_fd, POLLIN, 0}, {t->wake[0], POLLIN, 0}};
    // The timeout lets finished threads be joined about once a second even when no client
    // connects.
    int r = poll(p, 2, 1000);
    reap(t, false);
    if (r < 0 && errno != EINTR) break;
    if (r <= 0 || (p[1].revents & POLLIN)) continue;
    if (!(p[0].revents & POLLIN)) continue;
    int fd = accept4(t->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    auto c = std::make_unique<TcpConnection>();
    c->fd = fd;
    TcpConnection* raw = c.get();
    // Held until the entry is in the list: a connection that ends at once has to wait for this
    // lock before it can set `done`, so by then its thread member and its entry are both in place.
    std::lock_guard<std::mutex> lock(t->mutex);
    raw->thread = std::thread(serve_connection, t, raw);
    t->connections.push_back(std::move(c));
  }
}

}  // namespace

TcpTransport* tcp_transport_start(const KernelConfig& cfg, OrderHandler handler,
                                  std::string* error) {
  auto t = std::make_unique<TcpTransport>();
  t->cfg = cfg;
  t->handler = handler;
  t->task_limit_left = cfg.faults.task_limit;
  t->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (t->listen_fd < 0) {
    *error = std::string("tcp: socket: ") + strerror(errno);
    return nullptr;
  }
  int on = 1;
  setsockopt(t->listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr;
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A negative port becomes 0, which lets the system choose a free one; getsockname below then
  // tells which it was.
  addr.sin_port = htons(static_cast<uint16_t>(cfg.tcp.port < 0 ? 0 : cfg.tcp.port));
  socklen_t len = sizeof addr;
  if (bind(t->listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(t->listen_fd, 64) != 0 ||
      getsockname(t->listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = std::string("tcp: cannot serve port ") + std::to_string(cfg.tcp.port) + ": " +
             strerror(errno);
    close(t->listen_fd);
    return nullptr;
  }
  t->port = ntohs(addr.sin_port);
  // Written after listen, so a client that reads the port from the file can connect even before
  // the accept thread runs; its connection waits in the backlog.
  if (!cfg.tcp.port_file.empty()) {
    FILE* f = fopen(cfg.tcp.port_file.c_str(), "w");
    if (f == nullptr || fprintf(f, "%u\n", t->port) < 0 || fclose(f) != 0) {
      *error = "tcp: cannot write the port file " + cfg.tcp.port_file;
      close(t->listen_fd);
      return nullptr;
    }
  }
  if (pipe2(t->wake, O_CLOEXEC) != 0) {
    *error = std::string("tcp: pipe: ") + strerror(errno);
    close(t->listen_fd);
    return nullptr;
  }
  kernel_log("tcp: serving '%s' on port %u, max packet %d", cfg.dbname.c_str(), t->port,
             cfg.tcp.max_packet);
  // From here on the thread and the caller share the object through raw pointers, and
  // tcp_transport_stop is what frees it.
  TcpTransport* raw = t.release();
  raw->accept_thread = std::thread(accept_loop, raw);
  return raw;
}

uint16_t tcp_transport_port(const TcpTransport* t) { return t->port; }

void tcp_transport_stop(TcpTransport* t) {
  if (t == nullptr) return;
  // Must be set before the wake byte is written, so that the accept loop finds it when its poll
  // returns.
  t->stopping = true;
  (void)!write(t->wake[1], "x", 1);
  // Joined before the port is closed, because the loop still polls that descriptor. After this no
  // connection can be added, so the walk below sees all that remain.
  t->accept_thread.join();
  close(t->listen_fd);
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    for (auto& c : t->connections) {
      // A shutdown wakes a thread blocked in poll or recv but leaves the descriptor open; closing
      // it stays the task of the connection's own thread.
      if (c->fd >= 0) shutdown(c->fd, SHUT_RDWR);
    }
    // An order still running (a lock wait, a long statement) ends now.
    for (auto& [ref, session] : t->sessions) session->cancelled = true;
  }
  // Waits for connections whether done or not. It has to run without the mutex and before the
  // delete, as those threads use `t` up to their last step.
  reap(t, true);
  close(t->wake[0]);
  close(t->wake[1]);
  kernel_log("tcp: stopped");
  delete t;
}
