// A bare client of the kernel's TCP transport for the kernel's own tests,
// written apart from the client stack: connect packets, requests sent in
// segments and replies read segment by segment, in either byte order.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put16(uint8_t* p, uint16_t v, bool be) {
  if (be) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  } else {
    memcpy(p, &v, 2);
  }
}
inline uint16_t get16(const uint8_t* p, bool be) {
  if (be) return static_cast<uint16_t>(p[0] << 8 | p[1]);
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
inline uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// A connect packet of a client: 44 bytes, then the "I" argument for a
// connect request.
inline Bytes conpkt(uint8_t message_class, uint32_t sender, uint32_t receiver, uint16_t max,
             const char* db, bool be = false, uint8_t service = 0) {
  uint8_t p[64] = {};
  size_t size = 44;
  p[4] = 3;
  p[5] = message_class;
  put32(&p[8], sender);
  put32(&p[12], receiver);
  p[21] = be ? 1 : 2;
  p[24] = service;
  p[25] = 11;
  put16(&p[26], max, be);
  memset(&p[28], ' ', 16);
  memcpy(&p[28], db, strlen(db));
  if (message_class == 1) {
    memcpy(&p[44], "\x07I4242", 7);  // length 7, 'I', "4242", zero byte
    size += 7;
  }
  put16(&p[0], static_cast<uint16_t>(size), be);
  put16(&p[2], static_cast<uint16_t>(size), be);
  put16(&p[22], static_cast<uint16_t>(size - 20), be);
  return Bytes(p, p + size);
}

class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  bool send_bytes(const Bytes& b) {
    return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
  }
  // One receive call (the client side takes connect replies so).
  Bytes recv_once() {
    uint8_t buf[300];
    if (!wait_readable()) return {};
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
  }
  // Exactly n bytes, or fewer when the kernel closed.
  Bytes recv_exact(size_t n) {
    Bytes b(n);
    size_t held = 0;
    while (held < n && wait_readable()) {
      ssize_t k = recv(fd_, b.data() + held, n - held, 0);
      if (k <= 0) break;
      held += static_cast<size_t>(k);
    }
    b.resize(held);
    return b;
  }
  // True when the kernel closed the connection (an end, or a reset when it
  // left bytes of ours unread).
  bool closed_by_peer() {
    uint8_t c;
    return wait_readable() && recv(fd_, &c, 1, 0) <= 0;
  }
  void shutdown_write() { shutdown(fd_, SHUT_WR); }
  bool readable_within(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
  void close_now() {
    close(fd_);
    fd_ = -1;
  }

 private:
  bool wait_readable() {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 20000) == 1;
  }
  int fd_ = -1;
};

// One reply segment as it came: its header fields and its data.
struct Segment {
  uint16_t length = 0, whole = 0;
  uint8_t residual = 0, protocol = 0;
  uint32_t sender = 0, receiver = 0;
  int16_t code = 0;
  Bytes data;
};

inline bool read_segment(Client& c, bool be, Segment* s) {
  Bytes h = c.recv_exact(20);
  if (h.size() != 20) return false;
  s->length = get16(&h[0], be);
  s->whole = get16(&h[2], be);
  s->protocol = h[4];
  s->residual = h[7];
  s->sender = get32(&h[8]);
  s->receiver = get32(&h[12]);
  s->code = static_cast<int16_t>(get16(&h[16], be));
  if (s->length < 20) return false;
  s->data = c.recv_exact(s->length - 20u);
  return s->data.size() == s->length - 20u;
}

// A request of `whole` bytes sent in segments of at most `max`.
inline bool send_request(Client& c, const Bytes& message, size_t max, uint32_t own, uint32_t kernel,
                  bool be) {
  const size_t data = message.size() - 20;
  const size_t piece = max - 20;
  size_t segments = message.size() <= max ? 1 : (data + piece - 1) / piece;
  size_t off = 0;
  for (size_t i = 0; i < segments; ++i) {
    size_t n = std::min(piece, data - off);
    Bytes s(20, 0);
    put16(&s[0], static_cast<uint16_t>(n + 20), be);
    put16(&s[2], static_cast<uint16_t>(message.size()), be);
    s[4] = 3;
    s[5] = 3;
    s[7] = static_cast<uint8_t>(segments - 1 - i);
    put32(&s[8], own);
    put32(&s[12], kernel);
    s.insert(s.end(), message.begin() + 20 + static_cast<long>(off),
             message.begin() + 20 + static_cast<long>(off + n));
    if (!c.send_bytes(s)) return false;
    off += n;
  }
  return true;
}

