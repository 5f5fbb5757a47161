// Fuzz target over the stand-in kernel's side of TCP: whatever a client
// sends on a new connection (address request, connect, cancel, dump, or
// garbage), and on an accepted connect the requests that follow, in
// segments of any length. The kernel serves loopback in this process with
// the echo handler, in both byte orders it can announce; each input is one
// connection, whose end the target sends and whose close it then awaits.
// Each connection comes from another loopback address (127.128.0.0 and up),
// so that the connections that wait out their close on the target's side
// never use up the ports of 127.0.0.1, which the tests beside it use.
//
// Input: a byte choosing the kernel (bit 0: the one that writes its 16-bit
// fields as a big-endian host does), then the bytes sent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "kernel/kernel_config.h"
#include "kernel/order_handler.h"
#include "kernel/tcp_transport.h"

namespace {

struct Kernel {
  TcpTransport* transport = nullptr;
  explicit Kernel(bool big_endian) {
    KernelConfig cfg;
    cfg.dbname = "FUZZ";
    cfg.local = false;
    cfg.tcp.port = 0;
    cfg.tcp.max_packet = 4096;
    cfg.tcp.big_endian = big_endian;
    std::string error;
    transport = tcp_transport_start(cfg, echo_order_handler(), &error);
    fuzz_check(transport != nullptr);
  }
  ~Kernel() { tcp_transport_stop(transport); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Kernel little(false), big(true);
  FuzzInput input(data, size);
  const Kernel& kernel = input.byte() & 1 ? big : little;
  const std::vector<uint8_t> sent = input.rest();

  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  fuzz_check(fd >= 0);
  static uint32_t connections = 0;
  const uint32_t n = connections++ % (127u << 16);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  from.sin_addr.s_addr = htonl(0x7F800000u + n);
  const int one = 1;
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
  fuzz_check(bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(tcp_transport_port(kernel.transport));
  // The fuzzer's timer interrupts waits: an interrupted connect goes on by
  // itself and is waited for like the rest.
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    fuzz_check(errno == EINTR);
    pollfd p{fd, POLLOUT, 0};
    while (poll(&p, 1, 60000) < 0) fuzz_check(errno == EINTR);
    int error = -1;
    socklen_t length = sizeof error;
    fuzz_check(getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0);
  }
  // Sending and reading in turns, so that replies never fill the socket
  // while the kernel waits for more of a request.
  size_t done = 0;
  bool shut = false;
  uint8_t reply[65536];
  for (;;) {
    if (!shut && done == sent.size()) {
      shutdown(fd, SHUT_WR);
      shut = true;
    }
    pollfd p{fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)), 0};
    // A kernel that neither reads, answers nor closes for a minute is a
    // finding.
    int ready;
    do {
      ready = poll(&p, 1, 60000);
    } while (ready < 0 && errno == EINTR);
    fuzz_check(ready == 1);
    if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
      const ssize_t n = recv(fd, reply, sizeof reply, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the kernel closed the connection
      continue;
    }
    const ssize_t n = send(fd, sent.data() + done, sent.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  return 0;
}
