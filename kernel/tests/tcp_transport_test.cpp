// The stand-in kernel's TCP transport, driven by a raw client written here:
// the answers to the address request and the connect, requests sent in
// segments and replies cut at the session's maximum, clients of either byte
// order, cancel by kernel reference, the end of a session, and first packets
// that make no sense.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/kernel_process.h"
#include "testing/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lorva_test::KernelProcess;
using lorva_test::TempDir;

// ---- A raw client ---------------------------------------------------------------------

void put16(uint8_t* p, uint16_t v, bool be) {
  if (be) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
  } else {
    memcpy(p, &v, 2);
  }
}
uint16_t get16(const uint8_t* p, bool be) {
  if (be) return static_cast<uint16_t>(p[0] << 8 | p[1]);
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
uint32_t get32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// A connect packet of a client: 44 bytes, then the "I" argument for a
// connect request.
Bytes conpkt(uint8_t message_class, uint32_t sender, uint32_t receiver, uint16_t max,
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

bool read_segment(Client& c, bool be, Segment* s) {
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
bool send_request(Client& c, const Bytes& message, size_t max, uint32_t own, uint32_t kernel,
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

Bytes pattern(size_t size, int seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// ---- The kernel ----------------------------------------------------------------------

class KernelTcp : public ::testing::Test {
 protected:
  void start(const std::vector<std::string>& extra, const std::string& db = "DB1") {
    std::vector<std::string> args = {"--no-local", "--tcp-port", "0", "--tcp-port-file",
                                     dir_.file("port"), "--log", dir_.file("log")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(db);
    ASSERT_TRUE(kernel_.start(dir_.file("spool"), args));
    port_ = atoi(lorva_test::read_file(dir_.file("port")).c_str());
    ASSERT_GT(port_, 0);
  }
  std::string log() const { return lorva_test::read_file(dir_.file("log")); }
  bool wait_for_log(const std::string& text) const {
    for (int i = 0; i < 1000; ++i) {
      if (log().find(text) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }
  // Connects a session; returns the kernel reference and the maximum.
  void open_session(Client& c, uint32_t own, uint16_t max, bool be, uint32_t* kernel_ref,
                    uint16_t* kernel_max) {
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send_bytes(conpkt(1, own, 0, max, "DB1", be)));
    Bytes r = c.recv_once();
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(r[5], 2);
    const bool kernel_be = r[21] == 1;  // the kernel writes in its own order
    EXPECT_EQ(kernel_be, be_kernel_);
    EXPECT_EQ(get16(&r[16], kernel_be), 0);
    EXPECT_EQ(get32(&r[12]), own);
    *kernel_ref = get32(&r[8]);
    *kernel_max = get16(&r[26], kernel_be);
    EXPECT_NE(*kernel_ref, 0u);
  }

  TempDir dir_;
  KernelProcess kernel_;
  int port_ = 0;
  bool be_kernel_ = false;
};

TEST_F(KernelTcp, AddressRequestIsAnsweredWithoutAPortAndClosed) {
  start({});
  Client c(port_);
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(c.send_bytes(conpkt(41, 0, 0, 8280, "DB1", false, 5)));
  Bytes r = c.recv_once();
  ASSERT_EQ(r.size(), 44u);  // one send, no "P" argument
  EXPECT_EQ(get16(&r[0], false), 44);
  EXPECT_EQ(get16(&r[2], false), 44);
  EXPECT_EQ(r[4], 3);
  EXPECT_EQ(r[5], 42);
  EXPECT_EQ(get16(&r[16], false), 0);
  EXPECT_EQ(r[21], 2);
  EXPECT_EQ(get16(&r[22], false), 24);
  EXPECT_EQ(r[24], 5);  // service echoed
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[36]), 8), "DB1     ");
  EXPECT_TRUE(c.closed_by_peer());
}

TEST_F(KernelTcp, SessionWithSegmentsBothWays) {
  // The kernel's maximum is below the client's: the reply announces it and
  // both sides cut at it.
  start({"--max-packet", "4096"});
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 3, 8280, false, &kref, &kmax);
  ASSERT_EQ(kmax, 4096);
  for (size_t size : {size_t{20}, size_t{4096}, size_t{8172}, size_t{8173}, size_t{8280}}) {
    SCOPED_TRACE(size);
    Bytes message = pattern(size, static_cast<int>(size));
    ASSERT_TRUE(send_request(c, message, 4096, 3, kref, false));
    Bytes got;
    Segment s;
    size_t expected_segments = size <= 4096 ? 1 : (size - 20 + 4075) / 4076;
    for (size_t i = 0; i < expected_segments; ++i) {
      ASSERT_TRUE(read_segment(c, false, &s));
      EXPECT_EQ(s.whole, size);
      EXPECT_EQ(s.residual, expected_segments - 1 - i);
      EXPECT_EQ(s.protocol, 3);
      EXPECT_EQ(s.sender, kref);
      EXPECT_EQ(s.receiver, 3u);
      EXPECT_EQ(s.code, 0);
      EXPECT_LE(s.length, 4096);
      got.insert(got.end(), s.data.begin(), s.data.end());
    }
    EXPECT_EQ(got, Bytes(message.begin() + 20, message.end()));  // the echo
  }
  c.close_now();
  EXPECT_TRUE(wait_for_log("session " + std::to_string(kref) + ": end of connection"));
}

TEST_F(KernelTcp, ClientOfSwapTypeOneAndASmallerClientMaximum) {
  start({});
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 9, 1000, true, &kref, &kmax);
  EXPECT_EQ(kmax, 1000);  // the client's maximum when it is the smaller
  Bytes message = pattern(2500, 1);
  ASSERT_TRUE(send_request(c, message, 1000, 9, kref, true));
  Bytes got;
  Segment s;
  do {
    ASSERT_TRUE(read_segment(c, false, &s));  // the kernel writes its own order
    EXPECT_LE(s.length, 1000);
    got.insert(got.end(), s.data.begin(), s.data.end());
  } while (s.residual > 0);
  EXPECT_EQ(got, Bytes(message.begin() + 20, message.end()));
}

TEST_F(KernelTcp, KernelOfSwapTypeOneWritesItsFieldsBigEndian) {
  be_kernel_ = true;
  start({"--tcp-big-endian"});
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 5, 8280, false, &kref, &kmax);
  EXPECT_EQ(kmax, 8280);
  Bytes message = pattern(300, 4);
  ASSERT_TRUE(send_request(c, message, 8280, 5, kref, false));
  Segment s;
  ASSERT_TRUE(read_segment(c, true, &s));
  EXPECT_EQ(s.length, 300);
  EXPECT_EQ(s.whole, 300);
  EXPECT_EQ(s.data, Bytes(message.begin() + 20, message.end()));
}

TEST_F(KernelTcp, CancelReachesTheSessionByItsKernelReference) {
  start({"--delay-ms", "20000"});
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 4, 8280, false, &kref, &kmax);
  Bytes message = pattern(100, 2);
  ASSERT_TRUE(send_request(c, message, 8280, 4, kref, false));
  // A cancel naming another session leaves this one waiting.
  {
    Client other(port_);
    ASSERT_TRUE(other.send_bytes(conpkt(31, 4, kref + 1000, 8280, "DB1")));
  }
  ASSERT_TRUE(wait_for_log("cancel for unknown session " + std::to_string(kref + 1000)));
  {
    Client cancel(port_);
    ASSERT_TRUE(cancel.send_bytes(conpkt(31, 4, kref, 8280, "DB1")));
  }
  Segment s;
  ASSERT_TRUE(read_segment(c, false, &s));  // the cancelled order is still answered
  EXPECT_EQ(s.data, Bytes(message.begin() + 20, message.end()));
  std::string text = log();
  EXPECT_NE(text.find("cancel of session " + std::to_string(kref) + " (client reference 4)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("cancelled order answered"), std::string::npos) << text;
}

TEST_F(KernelTcp, CancelAfterTheReplyLeavesTheNextOrderAlone) {
  start({"--delay-ms", "20000"});
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 6, 8280, false, &kref, &kmax);
  auto cancel = [&] {
    Client k(port_);
    ASSERT_TRUE(k.send_bytes(conpkt(31, 6, kref, 8280, "DB1")));
  };
  Bytes first = pattern(100, 1);
  ASSERT_TRUE(send_request(c, first, 8280, 6, kref, false));
  cancel();
  Segment s;
  ASSERT_TRUE(read_segment(c, false, &s));
  EXPECT_EQ(s.data, Bytes(first.begin() + 20, first.end()));
  // A cancel late for the order just answered.
  cancel();
  ASSERT_TRUE(wait_for_log("cancel of session " + std::to_string(kref) + " between orders, dropped"));
  // The next order waits out its delay: nothing comes while it is not cancelled.
  Bytes second = pattern(120, 2);
  ASSERT_TRUE(send_request(c, second, 8280, 6, kref, false));
  EXPECT_FALSE(c.readable_within(300));
  cancel();
  ASSERT_TRUE(read_segment(c, false, &s));
  EXPECT_EQ(s.data, Bytes(second.begin() + 20, second.end()));
}

TEST_F(KernelTcp, ConnectRefusalsAndFaultSwitches) {
  start({"--task-limit", "1", "--tcp-connect-max", "9000"});
  {
    Client c(port_);
    ASSERT_TRUE(c.send_bytes(conpkt(1, 1, 0, 8280, "DB1")));
    Bytes r = c.recv_once();
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(get16(&r[16], false), 2);  // task limit
    EXPECT_TRUE(c.closed_by_peer());
  }
  {
    Client c(port_);
    ASSERT_TRUE(c.send_bytes(conpkt(1, 1, 0, 8280, "OTHER")));
    Bytes r = c.recv_once();
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(get16(&r[16], false), 5);  // not this kernel's database
  }
  {
    Client c(port_);
    ASSERT_TRUE(c.send_bytes(conpkt(1, 1, 0, 8280, "DB1")));
    Bytes r = c.recv_once();
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(get16(&r[16], false), 0);
    EXPECT_EQ(get16(&r[26], false), 9000);  // as the switch says
  }
}

TEST_F(KernelTcp, FirstPacketsThatMakeNoSenseCloseTheirConnection) {
  start({});
  std::vector<Bytes> bad;
  bad.push_back(Bytes(10, 0));                 // too short, then closed
  Bytes p = conpkt(1, 1, 0, 8280, "DB1");
  put16(&p[0], 9999, false);                   // length beyond a connect packet
  bad.push_back(p);
  p = conpkt(1, 1, 0, 8280, "DB1");
  p[21] = 9;                                   // unknown byte order
  bad.push_back(p);
  bad.push_back(conpkt(77, 1, 0, 8280, "DB1"));  // unknown class
  p = conpkt(1, 1, 0, 8280, "DB1");
  put16(&p[22], 200, false);                   // body length against the length
  bad.push_back(p);
  for (const Bytes& b : bad) {
    Client c(port_);
    ASSERT_TRUE(c.send_bytes(b));
    if (b.size() < 44) c.shutdown_write();
    EXPECT_TRUE(c.closed_by_peer());
  }
  // The kernel still serves.
  Client c(port_);
  uint32_t kref = 0;
  uint16_t kmax = 0;
  open_session(c, 1, 8280, false, &kref, &kmax);
  EXPECT_TRUE(kernel_.running());
}

TEST_F(KernelTcp, RequestsWithImpossibleLengthsEndTheSession) {
  start({"--max-packet", "4096"});
  struct Case {
    const char* name;
    uint16_t length, whole;
    uint8_t residual;
  } cases[] = {
      {"segment above the maximum", 5000, 5000, 0},
      {"segment below a header", 10, 10, 0},
      {"segment beyond its message", 300, 200, 0},
      {"message beyond 8280", 100, 9000, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Client c(port_);
    uint32_t kref = 0;
    uint16_t kmax = 0;
    open_session(c, 2, 8280, false, &kref, &kmax);
    Bytes s(20, 0);
    put16(&s[0], k.length, false);
    put16(&s[2], k.whole, false);
    s[4] = 3;
    s[7] = k.residual;
    Bytes body = pattern(k.length > 20 ? k.length - 20u : 0, 0);
    s.insert(s.end(), body.begin(), body.end());
    ASSERT_TRUE(c.send_bytes(s));
    EXPECT_TRUE(c.closed_by_peer());
  }
  EXPECT_TRUE(kernel_.running());
}

TEST(TcpTransportCommandLine, MaximumPacketSizeMustBe21To8280) {
  TempDir dir;
  for (const char* max : {"20", "8281", "x"}) {
    auto r = lorva_test::run_program({lorva_test::bin_path("standin-kernel"), "--no-local",
                                      "--tcp-port", "0", "--max-packet", max, "DB1"},
                                     {{{"DBSPOOL", dir.path()}}, {}, false});
    EXPECT_EQ(r.exit_code, 2) << max;
    EXPECT_NE(r.err.find("bad value for --max-packet"), std::string::npos) << r.err;
  }
  // The usage shows each switch once, on lines of their own.
  auto r = lorva_test::run_program({lorva_test::bin_path("standin-kernel"), "--no-such-switch"},
                                   {{{"DBSPOOL", dir.path()}}, {}, false});
  EXPECT_NE(r.err.find("[--tcp-cut-reply N] [--tcp-big-endian] [--tcp-trace] DBNAME\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
