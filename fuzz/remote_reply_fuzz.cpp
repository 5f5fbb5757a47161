// Fuzz target over the client's handling of what a kernel's network server
// sends on a TCP connection: a connect reply's fields and arguments, then
// messages reassembled from their segments, in the byte order of any swap
// type and with any maximum packet size. The bytes come through one end of
// a socket pair, closed behind them, in place of a server.
//
// Input: a byte whose value modulo 5 is the peer's swap type and whose bit 7
// says that the bytes begin with a connect reply (taken with one receive of
// at most 300 bytes, as the client takes it), the connection's maximum
// packet size (16 bits, taken into 21..8280), then the bytes the peer sends.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/byte_fields.h"
#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "fuzz/fuzz_input.h"

namespace {

void read_arguments(const sql42_conpkt_info& info, size_t received) {
  uint16_t port = 0;
  long pid = 0;
  char node[70];
  sql42_get_port_no(info, &port);
  sql42_get_rem_pid(info, &pid);
  if (sql42_get_node(info, node, sizeof node) == 0) fuzz_check(std::strlen(node) < sizeof node);
  fuzz_check(info.arguments_length <= received - sql42_conpkt_fixed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = setenv("SQLADIAG", "/dev/null", 1) == 0;
  fuzz_check(quiet);
  FuzzInput input(data, size);
  const uint8_t first = input.byte();
  const int32_t swap_type = first % 5;
  // A connection's maximum, as a connect accepts it (21 to 8280).
  const int32_t max_packet =
      sql03_header_size + 1 + input.u16() % (sql03_max_packet - sql03_header_size);
  const std::vector<uint8_t> sent = input.rest();

  // The fields of a packet as received, taken straight.
  sql42_conpkt_info info;
  if (sql42_extract_conpkt(sent.data(), sent.size(), &info)) read_arguments(info, sent.size());

  int pair[2];
  fuzz_check(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  int buffer = 1 << 20;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  fcntl(pair[1], F_SETFL, O_NONBLOCK);
  size_t done = 0;
  while (done < sent.size()) {
    const ssize_t n = write(pair[1], sent.data() + done, sent.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // what does not fit is not sent
    done += static_cast<size_t>(n);
  }
  close(pair[1]);

  int sd = pair[0];
  char errtext[sql_errtext_width];
  uint8_t conpkt[sql42_conpkt_recv_max];
  if ((first & 0x80) && sql42_recv_conpkt(sd, conpkt, &info, errtext) == 0) {
    read_arguments(info, sizeof conpkt);
  }
  std::vector<uint8_t> packet(sql03_max_packet);
  for (int i = 0; i < 64 && sd >= 0; ++i) {
    if (sql42_recv_packet(&sd, packet.data(), max_packet, swap_type, errtext) != 0) {
      fuzz_check(sd == -1);  // a failure closes the connection
      break;
    }
    sql03_packet_header h;
    sql03_get_header(packet.data(), &h);
    fuzz_check(h.max_send_len >= sql03_header_size && h.max_send_len <= sql03_max_packet);
  }
  if (sd >= 0) close(sd);
  return 0;
}
