// Round trips per second of 200-byte requests and replies on one local IPC
// session with the stand-in kernel (its echo handler answers), beside a
// plain ping-pong of 200 bytes through two pipes between two processes:
// the floor that any exchange between two processes pays. The same kernel
// also serves TCP on a loopback port, and the same run goes over a TCP
// session too. Not a test: it prints its figures and checks nothing.
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_kernel.h"
#include "client/rte/blank_fields.h"
#include "client/rte/session.h"

namespace {

constexpr int kRoundTrips = 10000;
constexpr size_t kLength = 200;

// Round trips per second on one session with the kernel on `node` (empty:
// local IPC), or a negative value on failure.
double session_rate(const std::string& node_name) {
  std::string node = node_name;
  node.resize(sql_servernode_width, ' ');
  std::string db = "BENCH";
  db.resize(sql_serverdb_width, ' ');
  char errtext[sql_errtext_width];
  int32_t ref = 0;
  uint8_t result = 0;
  sqlaconnect(0, node.data(), db.data(), 0, &ref, errtext, &result);
  if (result != 0) {
    fprintf(stderr, "connect failed: %d %.40s\n", result, errtext);
    return -1;
  }
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  for (size_t i = sql03_header_size; i < kLength; ++i) packet[i] = static_cast<unsigned char>(i);
  double rate = -1;
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (; done < kRoundTrips; ++done) {
    sqlarequest(ref, packet.data(), static_cast<int16_t>(kLength), errtext, &result);
    if (result != 0) break;
    uint16_t length = 0;
    sqlareceive(ref, packet.data(), &length, errtext, &result);
    if (result != 0 || length != kLength) break;
  }
  if (done == kRoundTrips) {
    rate = kRoundTrips / bench::seconds_since(start);
  } else {
    fprintf(stderr, "round trip %d failed: %d %.40s\n", done, result, errtext);
  }
  sqlarelease(ref);
  return rate;
}

bool full_write(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool full_read(int fd, unsigned char* p, size_t n) {
  while (n > 0) {
    ssize_t k = read(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Round trips per second of a pipe ping-pong with a child process.
double pipe_rate() {
  int to_child[2], to_parent[2];
  if (pipe(to_child) != 0 || pipe(to_parent) != 0) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  unsigned char buffer[kLength] = {};
  if (child == 0) {
    close(to_child[1]);
    close(to_parent[0]);
    while (full_read(to_child[0], buffer, kLength) && full_write(to_parent[1], buffer, kLength)) {
    }
    _exit(0);
  }
  close(to_child[0]);
  close(to_parent[1]);
  const auto start = std::chrono::steady_clock::now();
  int done = 0;
  for (; done < kRoundTrips; ++done) {
    if (!full_write(to_child[1], buffer, kLength) || !full_read(to_parent[0], buffer, kLength)) {
      break;
    }
  }
  const double rate = done == kRoundTrips ? kRoundTrips / bench::seconds_since(start) : -1;
  close(to_child[1]);
  close(to_parent[0]);
  waitpid(child, nullptr, 0);
  return rate;
}

}  // namespace

int main() {
  const std::string root = bench::make_temp_dir("bench-local-roundtrip");
  if (root.empty()) {
    perror("mkdtemp");
    return 1;
  }
  const std::string spool = root + "/spool/";
  setenv("DBSPOOL", spool.c_str(), 1);
  setenv("SQLADIAG", (root + "/appldiag").c_str(), 1);
  sql03_init();

  int rc = 0;
  // The kernel serves database BENCH below `spool` locally and TCP on a
  // free port, which it writes to the port file.
  const pid_t kernel =
      bench::start_kernel(STANDIN_KERNEL, {"--spool", spool, "--log", root + "/kernel.log",
                                           "--tcp-port", "0", "--tcp-port-file", root + "/port",
                                           "BENCH"});
  if (kernel < 0) {
    fprintf(stderr, "bench-local-roundtrip: the stand-in kernel did not start\n");
    rc = 1;
  } else {
    const double session = session_rate("");
    // The TCP run: the node "localhost" with DBSOCKETS set, the kernel's port
    // in DBPORT.
    char port[16] = {};
    FILE* port_file = fopen((root + "/port").c_str(), "r");
    if (port_file != nullptr) {
      if (fgets(port, sizeof port, port_file) == nullptr) port[0] = '\0';
      fclose(port_file);
    }
    port[strcspn(port, "\n")] = '\0';
    setenv("DBSOCKETS", "1", 1);
    setenv("DBPORT", port, 1);
    const double tcp = session_rate("localhost");
    const double pipes = pipe_rate();
    bench::stop_kernel(kernel);
    if (session < 0 || tcp < 0 || pipes < 0) {
      rc = 1;
    } else {
      printf("%-52s %10.0f round trips/s\n", "local IPC session, 200-byte request and reply",
             session);
      printf("%-52s %10.0f round trips/s\n", "TCP session over loopback, 200-byte request and reply",
             tcp);
      printf("%-52s %10.0f round trips/s\n", "pipe ping-pong between two processes, 200 bytes",
             pipes);
    }
  }
  bench::remove_tree(root);
  return rc;
}
