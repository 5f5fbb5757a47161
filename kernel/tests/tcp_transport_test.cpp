// The stand-in kernel's TCP transport, driven by a raw client (raw_tcp_client.h):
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

#include "kernel/tests/raw_tcp_client.h"
#include "testing/kernel_process.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::TempDir;

// Byte i is (i * 13 + seed) mod 256, so pattern(2500, 1) begins 1, 14, 27. The run repeats after
// 256 bytes, which makes two swapped 4076-byte segments show up as a mismatch. The tests compare
// echoes from byte 20 on, past the space of the segment header.
Bytes pattern(size_t size, int seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 13 + seed);
  return b;
}

// ---- The kernel ----------------------------------------------------------------------

class KernelTcp : public ::testing::Test {
 protected:
  // Port 0 lets the system pick a free port, and the kernel reports its choice through the port
  // file. The database name goes last, after the extra switches. An ASSERT in here returns from
  // this helper alone; the calling test runs on.
  void start(const std::vector<std::string>& extra, const std::string& db = "DB1") {
    std::vector<std::string> args = {"--no-local", "--tcp-port", "0", "--tcp-port-file",
                                     dir_.file("port"), "--log", dir_.file("log")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(db);
    ASSERT_TRUE(kernel_.start(dir_.file("spool"), args));
    // The file is read once, so the kernel must have written it by the time kernel_.start returns.
    // Empty or non-numeric content makes atoi give 0, which the next check catches.
    port_ = atoi(lorva_test::read_file(dir_.file("port")).c_str());
    ASSERT_GT(port_, 0);
  }
  std::string log() const { return lorva_test::read_file(dir_.file("log")); }
  // Polls for up to about 10 seconds (1000 rounds of 10 ms) and searches the whole log each time,
  // so text written before the call counts too. Callers put the session's reference in the text to
  // tell one event from another.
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
    // The flag be sets the byte order of the connect packet; the reply is decoded by its own
    // marker. If an ASSERT fails here, the two outputs are not written, which is why callers start
    // them at 0.
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c.send_bytes(conpkt(1, own, 0, max, "DB1", be)));
    Bytes r = c.recv_once();
    ASSERT_EQ(r.size(), 44u);
    EXPECT_EQ(r[5], 2);
    // Byte 21 names the sender's byte order, 1 for big-endian and 2 for little-endian, and has to
    // be read before any 16-bit field of the reply.
    const bool kernel_be = r[21] == 1;  // the kernel writes in its own order
    EXPECT_EQ(kernel_be, be_kernel_);
    EXPECT_EQ(get16(&r[16], kernel_be), 0);
    // The reply carries the client's own reference back at offset 12 and the kernel's new one at
    // offset 8.
    EXPECT_EQ(get32(&r[12]), own);
    *kernel_ref = get32(&r[8]);
    *kernel_max = get16(&r[26], kernel_be);
    EXPECT_NE(*kernel_ref, 0u);
  }

  // Declared before kernel_ and therefore destroyed after it, so the directory with the spool and
  // the log outlives the kernel object.
  TempDir dir_;
  KernelProcess kernel_;
  int port_ = 0;
  // What open_session expects of the reply's byte order. It does not configure the kernel: a test
  // sets it together with --tcp-big-endian, before opening a session.
  bool be_kernel_ = false;
};

TEST_F(KernelTcp, AddressRequestIsAnsweredWithoutAPortAndClosed) {
  start({});
  Client c(port_);
  ASSERT_TRUE(c.ok());
  // Class 41 asks for the address and is answered with class 42, as a connect of class 1 is with
  // class 2.
  ASSERT_TRUE(c.send_bytes(conpkt(41, 0, 0, 8280, "DB1", false, 5)));
  Bytes r = c.recv_once();
  ASSERT_EQ(r.size(), 44u);  // one send, no "P" argument
  EXPECT_EQ(get16(&r[0], false), 44);
  EXPECT_EQ(get16(&r[2], false), 44);
  EXPECT_EQ(r[4], 3);
  EXPECT_EQ(r[5], 42);
  EXPECT_EQ(get16(&r[16], false), 0);
  EXPECT_EQ(r[21], 2);
  // The body length leaves out the 20 bytes of header: 44 - 20 = 24.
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
  // The sizes sit on the edges of the cut: a bare header, exactly one full segment, exactly two,
  // one byte more, and the largest message.
  for (size_t size : {size_t{20}, size_t{4096}, size_t{8172}, size_t{8173}, size_t{8280}}) {
    SCOPED_TRACE(size);
    Bytes message = pattern(size, static_cast<int>(size));
    ASSERT_TRUE(send_request(c, message, 4096, 3, kref, false));
    Bytes got;
    Segment s;
    // A 4096-byte segment holds 4076 bytes of data after its header, and the division rounds up.
    // Size 8172 gives 12227 / 4076 = 2 segments, size 8173 gives 12228 / 4076 = 3. A bare header
    // of 20 would come out as 0, yet it still travels as one segment, hence the separate case.
    size_t expected_segments = size <= 4096 ? 1 : (size - 20 + 4075) / 4076;
    for (size_t i = 0; i < expected_segments; ++i) {
      ASSERT_TRUE(read_segment(c, false, &s));
      EXPECT_EQ(s.whole, size);
      // The residual counts the segments still to come, so three segments carry 2, 1 and 0, while
      // the whole length is the same in each.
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
  // The residual ends the loop. With 980 bytes of data to a full segment, the 2480 bytes of echo
  // need at least three.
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
  // Reading in the wrong order could not pass: 300 is 0x012C, which swapped would be 0x2C01, or
  // 11265.
  ASSERT_TRUE(read_segment(c, true, &s));
  EXPECT_EQ(s.length, 300);
  EXPECT_EQ(s.whole, 300);
  EXPECT_EQ(s.data, Bytes(message.begin() + 20, message.end()));
}

TEST_F(KernelTcp, CancelReachesTheSessionByItsKernelReference) {
  // The delay keeps the order waiting long enough for both cancels to arrive while it is still
  // open.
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
    // The client reference 4 matches the waiting session and the kernel reference does not, so
    // this shows that the kernel goes by its own reference.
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
  // Each cancel travels on a connection of its own, as the session's connection is taken up by the
  // order.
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
  // Waiting for this entry makes sure the late cancel was handled while no order was open. Without
  // the wait it could arrive after the second request and cancel that one.
  ASSERT_TRUE(wait_for_log("cancel of session " + std::to_string(kref) + " between orders, dropped"));
  // The next order waits out its delay: nothing comes while it is not cancelled.
  Bytes second = pattern(120, 2);
  ASSERT_TRUE(send_request(c, second, 8280, 6, kref, false));
  // A cancel remembered from before would release the reply at once; 300 ms of silence out of a
  // 20-second delay shows that none was kept.
  EXPECT_FALSE(c.readable_within(300));
  cancel();
  ASSERT_TRUE(read_segment(c, false, &s));
  EXPECT_EQ(s.data, Bytes(second.begin() + 20, second.end()));
}

TEST_F(KernelTcp, ConnectRefusalsAndFaultSwitches) {
  // One kernel serves all three connects, and their order matters: the task limit of 1 refuses the
  // first, and the later ones get past it.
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
    // Without the switch the answer is the smaller of the two maximums; here it exceeds the 8280
    // the client offered.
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
    // A short packet leaves the kernel waiting for the rest, so the end of input has to be
    // signalled. Shutting down just the write side keeps the read side open to see the kernel
    // close.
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
  // Each case breaks one length rule under a session maximum of 4096. The first, for example, has
  // a whole length of 5000, which is allowed for a message but not for a single segment.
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
    // The guard keeps the subtraction from wrapping: a length of 10 would otherwise ask for a body
    // of over four billion bytes. That case sends the bare 20-byte header.
    Bytes body = pattern(k.length > 20 ? k.length - 20u : 0, 0);
    s.insert(s.end(), body.begin(), body.end());
    ASSERT_TRUE(c.send_bytes(s));
    EXPECT_TRUE(c.closed_by_peer());
  }
  EXPECT_TRUE(kernel_.running());
}

TEST(TcpTransportCommandLine, MaximumPacketSizeMustBe21To8280) {
  TempDir dir;
  // The numbers lie just outside the range at either end, and a maximum of 20 would leave no room
  // for data after the header. The last value is no number at all.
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
  // The closing newline in the text pins this as the end of a usage line, with the database name
  // after the switches.
  EXPECT_NE(r.err.find("[--tcp-cut-reply N] [--tcp-big-endian] [--tcp-trace] DBNAME\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
