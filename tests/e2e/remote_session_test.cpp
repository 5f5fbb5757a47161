// The TCP protocol of the client's session layer against the real stand-in
// kernel over loopback: DBSOCKETS set and the node "localhost", so that the
// session layer chooses TCP although the kernel runs on this host. Each case
// runs the client in a child process of its own (a fresh session table,
// service port and signal state), with the kernel's port in DBPORT.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/process.h"
#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "testing/kernel_process.h"
#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::ChildResult;
using lorva_test::KernelProcess;
using lorva_test::TempDir;

// ---- The client side, run in the child ---------------------------------------------

struct Connect {
  uint8_t result = 0;
  int32_t reference = 0;
  std::string text;  // trailing blanks dropped
};

std::string field_text(const char* field, int width) {
  std::string s(field, static_cast<size_t>(width));
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

void start_client() {
  char component[64];
  sql47_ctop(component, "remote_session_test", 64);
  sqlinit(component, nullptr);
  sql22_set_debug_level(1);
  sql03_set_connect_timing({60000, 20000, 20});
}

Connect connect_to(const char* node, const char* db) {
  char servernode[sql_servernode_width];
  char serverdb[sql_serverdb_width];
  char errtext[sql_errtext_width];
  sql47_ctop(servernode, node, sql_servernode_width);
  sql47_ctop(serverdb, db, sql_serverdb_width);
  Connect c;
  sqlaconnect(0, servernode, serverdb, 0, &c.reference, errtext, &c.result);
  c.text = field_text(errtext, sql_errtext_width);
  return c;
}

// A request of `length` bytes with a pattern of its own behind the header.
void fill(uint8_t* packet, int length, int seed) {
  for (int i = sql03_header_size; i < length; ++i) {
    packet[i] = static_cast<uint8_t>((i * 7 + seed * 13) & 0xFF);
  }
}

// One request and its reply; the echo handler sends the order back. Returns
// an empty text, or what went wrong.
std::string round_trip(int32_t reference, int length, int seed) {
  static uint8_t packet[sql03_max_packet];
  static uint8_t expected[sql03_max_packet];
  fill(packet, length, seed);
  memcpy(expected, packet, sizeof packet);
  char errtext[sql_errtext_width];
  uint8_t result = 9;
  sqlarequest(reference, packet, static_cast<int16_t>(length), errtext, &result);
  if (result != 0) return "request: " + field_text(errtext, sql_errtext_width);
  uint16_t got = 0;
  sqlareceive(reference, packet, &got, errtext, &result);
  if (result != 0) {
    return "receive " + std::to_string(result) + ": " + field_text(errtext, sql_errtext_width);
  }
  if (got != length) return "reply length " + std::to_string(got);
  sql03_packet_header h;
  sql03_get_header(packet, &h);
  if (h.length != length || h.residual_segments != 0 || h.return_code != 0) {
    return "reply header " + std::to_string(h.length) + "/" + std::to_string(h.residual_segments);
  }
  if (memcmp(packet + sql03_header_size, expected + sql03_header_size,
             static_cast<size_t>(length - sql03_header_size)) != 0) {
    return "reply bytes differ at length " + std::to_string(length);
  }
  return std::string();
}

// ---- The test side -----------------------------------------------------------------

// A stand-in kernel serving TCP only, on a free port, in a directory of
// its own (spool root, port file, log, the client's diagnostic file).
struct TcpKernel {
  TempDir dir;
  KernelProcess process;
  std::string port;

  bool start(const std::vector<std::string>& extra, const std::string& db = "DB1") {
    std::vector<std::string> args = {"--no-local", "--tcp-port", "0", "--tcp-port-file",
                                     dir.file("port"), "--log", dir.file("kernel.log")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(db);
    if (!process.start(dir.file("spool"), args)) return false;
    port = lorva_test::read_file(dir.file("port"));
    while (!port.empty() && port.back() == '\n') port.pop_back();
    return !port.empty();
  }

  // The client's environment: TCP to this kernel, files below its directory.
  ChildEnv env() const {
    ChildEnv e;
    e.set["DBSOCKETS"] = "1";
    e.set["DBPORT"] = port;
    e.set["DBROOT"] = dir.path();
    e.set["HOME"] = dir.path();
    e.set["DBSPOOL"] = dir.file("spool");
    e.set["SQLADIAG"] = dir.file("appldiag");
    return e;
  }
  std::string diag() const { return lorva_test::read_file(dir.file("appldiag")); }
};

class RemoteSession : public ::testing::Test {
 protected:
  void start_kernel(const std::vector<std::string>& extra, const std::string& db = "DB1") {
    ASSERT_TRUE(kernel_.start(extra, db));
  }
  ChildEnv env() const { return kernel_.env(); }

  ChildResult client(const std::function<int()>& fn) { return client(fn, env()); }
  ChildResult client(const std::function<int()>& fn, const ChildEnv& e) {
    return lorva_test::run_in_child(
        [&] {
          start_client();
          return fn();
        },
        e);
  }

  std::string kernel_log() const {
    return lorva_test::read_file(kernel_.dir.file("kernel.log"));
  }
  // The kernel's threads note what they see on their own time: waits up to
  // ten seconds until `text` stands `count` times in its log.
  size_t wait_for_log(const std::string& text, size_t count = 1) const {
    size_t seen = 0;
    lorva_test::wait_until(
        [&] {
          const std::string log = kernel_log();
          seen = 0;
          for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
            ++seen;
          }
          return seen >= count;
        },
        std::chrono::seconds(10));
    return seen;
  }
  std::string diag() const { return kernel_.diag(); }

  TcpKernel kernel_;
};

// A loopback port that nobody listens on at the moment. With `hold`, the
// port stays bound (without listening) to *hold until the test closes it,
// so that no program running beside the test can take it meanwhile and a
// connect there is refused.
int free_port(int* hold = nullptr) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  if (hold != nullptr && port > 0) {
    *hold = fd;
  } else {
    close(fd);
  }
  return port;
}

// Sends `sig` to `pid` from a thread that does not take SIGINT, as soon as
// `ready` holds. When it does not hold within 30 s (the request failed),
// the thread gives up, so that the test fails on its output instead of
// hanging.
std::thread signal_when(pid_t pid, int sig, std::function<bool()> ready) {
  return std::thread([pid, sig, ready] {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    pthread_sigmask(SIG_BLOCK, &block, nullptr);
    if (lorva_test::wait_until(ready, std::chrono::seconds(30))) kill(pid, sig);
  });
}

// As soon as a receive has begun: a SIGINT that comes before its wait is
// answered before the wait.
std::thread signal_when_receiving(pid_t pid, int sig) {
  return signal_when(pid, sig, [] { return sql03_receiving != 0; });
}

// Prints the outcome of a connect for the parent to compare.
int report_connect(const Connect& c) {
  printf("%d|%s|%d\n", c.result, c.text.c_str(), c.reference);
  if (c.result == 0) sqlarelease(c.reference);
  return 0;
}

TEST_F(RemoteSession, RequestsAndRepliesWholeAndSegmented) {
  // 4096 bytes for the server: the connection's maximum drops to it, and
  // messages travel in segments of 4076 data bytes both ways.
  start_kernel({"--max-packet", "4096", "--tcp-trace"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
    printf("max %d\n", sql03_connection[c.reference - 1].max_packet_size);
    for (int length : {20, 21, 200, 4096, 4097, 8172, 8173, 8280}) {
      std::string fault = round_trip(c.reference, length, length);
      if (!fault.empty()) return printf("%s\n", fault.c_str()), 1;
    }
    sqlarelease(c.reference);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("max 4096"), std::string::npos) << r.out;
  EXPECT_EQ(wait_for_log("end of connection"), 1u);
  std::string log = kernel_log();
  for (const char* line :
       {"request of 20 bytes in 1 segments", "reply of 20 bytes in 1 segments",
        "request of 4096 bytes in 1 segments", "request of 4097 bytes in 2 segments",
        "request of 8172 bytes in 2 segments", "reply of 8172 bytes in 2 segments",
        "request of 8173 bytes in 3 segments", "reply of 8173 bytes in 3 segments",
        "request of 8280 bytes in 3 segments", "reply of 8280 bytes in 3 segments",
        "end of connection"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

TEST_F(RemoteSession, FullSizeMessagesTravelWhole) {
  start_kernel({"--tcp-trace"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
    printf("max %d\n", sql03_connection[c.reference - 1].max_packet_size);
    for (int length : {20, 8172, 8173, 8280}) {
      std::string fault = round_trip(c.reference, length, 3);
      if (!fault.empty()) return printf("%s\n", fault.c_str()), 1;
    }
    sqlarelease(c.reference);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("max 8280"), std::string::npos) << r.out;
  // The session's thread notes its last reply before the end of the session.
  EXPECT_EQ(wait_for_log("end of connection"), 1u);
  std::string log = kernel_log();
  EXPECT_NE(log.find("request of 8280 bytes in 1 segments"), std::string::npos) << log;
  EXPECT_NE(log.find("reply of 8280 bytes in 1 segments"), std::string::npos) << log;
}

TEST_F(RemoteSession, PeerOfSwapTypeOneIsConverted) {
  // The kernel writes its 16-bit fields as a big-endian host does.
  start_kernel({"--tcp-big-endian", "--max-packet", "4096"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
    printf("swap %d max %d\n", sql03_connection[c.reference - 1].peer_swap_type,
           sql03_connection[c.reference - 1].max_packet_size);
    for (int length : {20, 300, 8173}) {
      std::string fault = round_trip(c.reference, length, 5);
      if (!fault.empty()) return printf("%s\n", fault.c_str()), 1;
    }
    sqlarelease(c.reference);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("swap 1 max 4096"), std::string::npos) << r.out;
}

TEST_F(RemoteSession, EightSessionsAtOnce) {
  start_kernel({"--max-packet", "4096"});
  ChildResult r = client([] {
    int32_t refs[8];
    for (int i = 0; i < 8; ++i) {
      Connect c = connect_to("localhost", "DB1");
      if (c.result != 0) return printf("connect %d: %d %s\n", i, c.result, c.text.c_str()), 1;
      refs[i] = c.reference;
    }
    Connect ninth = connect_to("localhost", "DB1");
    printf("ninth %d %s\n", ninth.result, ninth.text.c_str());
    // Every session keeps its own kernel reference and its own replies.
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < 8; ++i) {
        std::string fault = round_trip(refs[i], 100 + 4000 * round + i, i * 3 + round);
        if (!fault.empty()) return printf("session %d: %s\n", i, fault.c_str()), 1;
      }
    }
    for (int i = 0; i < 8; ++i) {
      for (int j = 0; j < i; ++j) {
        if (sql03_connection[refs[i] - 1].kernel_reference ==
            sql03_connection[refs[j] - 1].kernel_reference) {
          return printf("kernel references of %d and %d are equal\n", i, j), 1;
        }
      }
    }
    for (int i = 0; i < 8; ++i) sqlarelease(refs[i]);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("ninth 1 too many sessions in this application"), std::string::npos)
      << r.out;
  // Every release ended its session in the kernel.
  EXPECT_EQ(wait_for_log("end of connection", 8), 8u) << kernel_log();
}

struct ConnectFault {
  const char* name;
  std::vector<std::string> switches;
  const char* db;
  int result;
  const char* text;
  const char* diag;  // a line the client's diagnostic file must hold
};

TEST_F(RemoteSession, ConnectFaults) {
  const ConnectFault cases[] = {
      {"reply of 40 bytes", {"--tcp-connect-size", "40"}, "DB1", 1, "connect packet garbled",
       "sql42_rcv_con: connect packet garbled: 40 bytes \n"},
      {"wrong class", {"--tcp-connect-class", "42"}, "DB1", 1, "protocol error",
       "sql23_connect: got wrong answer 42 \n"},
      {"maximum of 9000", {"--tcp-connect-max", "9000"}, "DB1", 1, "protocol error",
       "sql23_connect: got incorrect maxsize 9000 \n"},
      {"maximum below a header", {"--tcp-connect-max", "20"}, "DB1", 1, "protocol error",
       "sql23_connect: got incorrect maxsize 20 \n"},
      {"closed at once", {"--tcp-connect-close"}, "DB1", 4,
       "connection closed by communication partner", "sql23_connect: server rejected connection \n"},
      {"database name of 9 characters", {}, "DATABASE9", 1, "protocol error",
       "sql23_connect: wrong serverdb 'DATABASE' \n"},
      {"task limit every time", {"--task-limit", "100"}, "DB1", 2, "task limit",
       "sqlaconnect: task limit \n"},
      {"refused", {"--refuse-code", "5"}, "DB1", 5, "database not running",
       "sql23_connect: server returned 5 \n"},
      {"address reply of task limit", {"--tcp-address-code", "2"}, "DB1", 2, "task limit",
       "sql42_adr_req: server returned 2 \n"},
  };
  for (const ConnectFault& c : cases) {
    SCOPED_TRACE(c.name);
    TcpKernel kernel;
    ASSERT_TRUE(kernel.start(c.switches, c.db));
    std::string db = c.db;
    ChildResult r = client([&] { return report_connect(connect_to("localhost", db.c_str())); },
                           kernel.env());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Texts are cut to the field's 40 characters.
    EXPECT_EQ(r.out, std::to_string(c.result) + "|" + std::string(c.text).substr(0, 40) + "|11\n");
    EXPECT_NE(kernel.diag().find(c.diag), std::string::npos) << kernel.diag();
  }
}

TEST_F(RemoteSession, TaskLimitIsRetriedAndAnAddressReplyOfFiveIsPassedOver) {
  start_kernel({"--task-limit", "2", "--tcp-address-code", "5"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    report_connect(c);
    return 0;
  });
  EXPECT_EQ(r.out, "0||1\n") << r.err;
  std::string log = kernel_log();
  EXPECT_NE(log.find("refused with code 2"), std::string::npos) << log;
  EXPECT_NE(log.find("connected: client reference 1"), std::string::npos) << log;
  EXPECT_NE(diag().find("sql42_adr_req: server returned 5 \n"), std::string::npos) << diag();
}

TEST_F(RemoteSession, UnknownServiceWithoutDbport) {
  start_kernel({});
  ChildEnv e = env();
  e.set.erase("DBPORT");
  e.unset.push_back("DBPORT");
  ChildResult r = client([] { return report_connect(connect_to("localhost", "DB1")); }, e);
  // The services database of a build machine has no sql30.
  if (r.out.rfind("0|", 0) == 0) GTEST_SKIP() << "this host knows the service sql30";
  // The text is cut to the field's 40 characters.
  std::string text = "unknown service 'sql30' (see /etc/services)";
  EXPECT_EQ(r.out, "1|" + text.substr(0, 40) + "|11\n") << r.err;
  EXPECT_NE(diag().find("sql43_gsbn: unknown service 'sql30' (see /etc/services) \n"),
            std::string::npos);
}

TEST_F(RemoteSession, UnknownHostAndRefusedPort) {
  start_kernel({});
  ChildResult r = client([] { return report_connect(connect_to("no-such-host.invalid", "DB1")); });
  std::string text = "unknown host 'no-such-host.invalid' (see /etc/hosts)";
  EXPECT_EQ(r.out, "1|" + text.substr(0, 40) + "|11\n") << r.err;
  // A port on which nobody listens (held, so that no program beside the
  // test can start listening there meanwhile).
  int held = -1;
  const int closed = free_port(&held);
  ASSERT_GT(closed, 0);
  ChildEnv e = env();
  e.set["DBPORT"] = std::to_string(closed);
  ChildResult refused = client([] { return report_connect(connect_to("localhost", "DB1")); }, e);
  close(held);
  EXPECT_EQ(refused.out, "1|connection refused: x_server not running|11\n") << refused.err;
}

TEST_F(RemoteSession, PeerClosingInTheMiddleOfAReplyBreaksTheConnection) {
  // 4096 + 100: inside the second segment; 4096: at a segment's boundary.
  for (const char* cut : {"4196", "4096", "10"}) {
    SCOPED_TRACE(cut);
    TcpKernel kernel;
    ASSERT_TRUE(kernel.start({"--max-packet", "4096", "--tcp-cut-reply", cut}));
    ChildResult r = client(
        [] {
          Connect c = connect_to("localhost", "DB1");
          if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
          printf("%s\n", round_trip(c.reference, 8173, 1).c_str());
          // The session's connection is closed.
          printf("socket %d\n", sql03_connection[c.reference - 1].remote.socket);
          sqlarelease(c.reference);
          return 0;
        },
        kernel.env());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "receive 1: connection broken\nsocket -1\n") << r.err;
  }
}

TEST_F(RemoteSession, CancelTravelsOnANewConnectionAndTheOrderIsStillAnswered) {
  // Replies wait 20 s unless the order is cancelled.
  start_kernel({"--delay-ms", "20000"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
    printf("kernel reference %u\n",
           static_cast<uint32_t>(sql03_connection[c.reference - 1].kernel_reference));
    std::thread interrupter = signal_when_receiving(getpid(), SIGINT);
    std::string fault = round_trip(c.reference, 500, 9);
    interrupter.join();
    printf("%s\n", fault.empty() ? "answered" : fault.c_str());
    printf("state %d\n", sql03_connection[c.reference - 1].state);
    sqlarelease(c.reference);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  unsigned kref = 0;
  ASSERT_EQ(sscanf(r.out.c_str(), "kernel reference %u", &kref), 1) << r.out;
  EXPECT_NE(r.out.find("answered\nstate 4\n"), std::string::npos) << r.out;
  std::string log = kernel_log();
  EXPECT_NE(log.find("cancel of session " + std::to_string(kref) + " (client reference 1)"),
            std::string::npos)
      << log;
  wait_for_log("cancelled order answered");
  log = kernel_log();
  EXPECT_NE(log.find("cancelled order answered"), std::string::npos) << log;
  EXPECT_NE(diag().find("cancel remote session 1, knlref " + std::to_string(static_cast<int32_t>(kref))),
            std::string::npos)
      << diag();
}

TEST_F(RemoteSession, SigintBeforeTheReceiveWaitsIsAnsweredWithACancel) {
  // The reply waits 20 s unless the order is cancelled: a SIGINT that came
  // when the receive had begun but did not wait yet must still cancel it.
  start_kernel({"--delay-ms", "20000"});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
    static uint8_t packet[sql03_max_packet];
    fill(packet, 300, 4);
    char errtext[sql_errtext_width];
    uint8_t result = 9;
    sqlarequest(c.reference, packet, 300, errtext, &result);
    if (result != 0) return printf("request %d\n", result), 1;
    // The session layer's part of a receive, then the signal, then the
    // protocol's receive.
    sql03_receiving = c.reference;
    raise(SIGINT);
    memset(errtext, ' ', sizeof errtext);
    result = sql23_receive(&sql03_connection[c.reference - 1], errtext);
    sql03_receiving = 0;
    printf("receive %d state %d\n", result, sql03_connection[c.reference - 1].state);
    sqlarelease(c.reference);
    return 0;
  });
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "receive 0 state 5\n") << r.err;  // cancelled
  EXPECT_GE(wait_for_log("cancel of session"), 1u) << kernel_log();
  EXPECT_GE(wait_for_log("cancelled order answered"), 1u) << kernel_log();
}

TEST_F(RemoteSession, DumpReachesTheNetworkServer) {
  start_kernel({});
  ChildResult r = client([] {
    Connect c = connect_to("localhost", "DB1");
    if (c.result != 0) return 1;
    printf("dump %d\n", sqladump());
    sqlarelease(c.reference);
    return 0;
  });
  EXPECT_EQ(r.out, "dump 0\n") << r.err;
  // The kernel notes the dump on its own thread; give it a moment.
  wait_for_log("dump asked for");
  EXPECT_NE(kernel_log().find("dump asked for by client reference 1"), std::string::npos)
      << kernel_log();
}

TEST_F(RemoteSession, AlarmEndsAConnectThatIsNeverAnswered) {
  start_kernel({"--no-connect-answer"});
  ChildResult r = client([] {
    sql03_set_connect_timing({60000, 300, 20});
    return report_connect(connect_to("localhost", "DB1"));
  });
  EXPECT_EQ(r.out, "1|cannot recv from socket|11\n") << r.err;
  EXPECT_NE(diag().find("sql42_rcv_con: connect packet recv error: "), std::string::npos) << diag();
}

TEST_F(RemoteSession, PortOfTheAddressReplyIsTheOneConnected) {
  // The reply names the kernel's own port: the connect goes there. A port
  // free a moment ago may have been taken by a program beside the test;
  // another is tried then.
  int port = -1;
  bool started = false;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    port = free_port();
    ASSERT_GT(port, 0);
    started = kernel_.start({"--tcp-port", std::to_string(port), "--tcp-address-port",
                             std::to_string(port)});
  }
  ASSERT_TRUE(started);
  ChildResult r = client([] { return report_connect(connect_to("localhost", "DB1")); });
  EXPECT_EQ(r.out, "0||1\n") << r.err;
  EXPECT_NE(kernel_log().find("port argument " + std::to_string(port)), std::string::npos);
  kernel_.process.stop();

  // It names a port where nobody listens: the connect fails there, although
  // the network server's own port would have served it.
  int held = -1;
  const int closed = free_port(&held);
  ASSERT_GT(closed, 0);
  TcpKernel kernel;
  ASSERT_TRUE(kernel.start({"--tcp-address-port", std::to_string(closed)}));
  ChildResult refused =
      client([] { return report_connect(connect_to("localhost", "DB1")); }, kernel.env());
  close(held);
  EXPECT_EQ(refused.out, "1|connection refused: x_server not running|11\n") << refused.err;
}

TEST_F(RemoteSession, KernelThatStopsOrDiesWhileAReplyIsAwaited) {
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig);
    TcpKernel kernel;
    ASSERT_TRUE(kernel.start({"--delay-ms", "60000", "--tcp-trace"}));
    const pid_t kernel_pid = kernel.process.pid();
    const std::string log = kernel.dir.file("kernel.log");
    ChildResult r = client(
        [kernel_pid, sig, log] {
          Connect c = connect_to("localhost", "DB1");
          if (c.result != 0) return printf("connect %d %s\n", c.result, c.text.c_str()), 1;
          // Once the kernel has taken the order: then the client waits for
          // a reply that never comes.
          std::thread stopper = signal_when(kernel_pid, sig, [log] {
            return lorva_test::read_file(log).find("request of 100 bytes") != std::string::npos;
          });
          printf("%s\n", round_trip(c.reference, 100, 1).c_str());
          stopper.join();
          sqlarelease(c.reference);
          return 0;
        },
        kernel.env());
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "receive 1: connection closed by communication partn\n") << r.err;
  }
}

TEST_F(RemoteSession, DbportThatIsNoPortNumber) {
  start_kernel({});
  for (const char* bad : {"x", "0", "70000", "12ab", "-5"}) {
    SCOPED_TRACE(bad);
    ChildEnv e = env();
    e.set["DBPORT"] = bad;
    ChildResult r = client([] { return report_connect(connect_to("localhost", "DB1")); }, e);
    std::string text = "unknown service 'sql30' (see /etc/services)";
    EXPECT_EQ(r.out, "1|" + text.substr(0, 40) + "|11\n") << r.err;
  }
  EXPECT_NE(diag().find("sql43_gsbn: DBPORT '70000' is no port number \n"), std::string::npos);
}

}  // namespace
