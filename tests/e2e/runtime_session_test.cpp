// The SQL runtime's sessions against the real stand-in kernel on SQLite,
// over local IPC and over TCP: the driver's CONNECT statement analysed and
// sent as the CONNECT order (seen in the kernel's log and in a capture of
// the packets on their way), SET FORMAT behind it, a refused login, the
// release, eight sessions and a ninth, each failure of the runtime
// environment that the kernel's fault switches bring about as its session
// state and runtime error, the orders each call takes, and the command
// trace of a connect and a long statement against its golden file.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/stat.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "client/rte/local_session.h"
#include "client/rte/process.h"
#include "client/rte/remote_session.h"
#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "client/rte/terminal.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/tests/trace_file.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;

const bool diag_ready = (lorva_test::use_diag_file(), true);

enum class Transport { kLocal, kTcp };

std::string padded(const std::string& s, size_t width) {
  std::string p = s.substr(0, width);
  p.resize(width, ' ');
  return p;
}

// ---- A capture of the packets on their way ---------------------------------------------
// The protocol of the transport under test, with every request copied
// before it goes out.

std::vector<std::string> captured;
const sql03_protocol_ops* captured_protocol = nullptr;

uint8_t capture_request(sql03_connection_record* session, char* errtext) {
  sql03_packet_header h;
  sql03_get_header(session->request_packet, &h);
  captured.emplace_back(static_cast<const char*>(session->request_packet) + sql03_header_size,
                        h.max_send_len - sql03_header_size);
  return captured_protocol->request(session, errtext);
}
uint8_t pass_connect(sql03_connection_record* s, uint8_t service, char* t) {
  return captured_protocol->connect(s, service, t);
}
uint8_t pass_release(sql03_connection_record* s, char* t) {
  return captured_protocol->release(s, t);
}
uint8_t pass_clear(sql03_connection_record* s, char* t) { return captured_protocol->clear(s, t); }
uint8_t pass_receive(sql03_connection_record* s, char* t) {
  return captured_protocol->receive(s, t);
}
uint8_t pass_cancel(sql03_connection_record* s, char* t) { return captured_protocol->cancel(s, t); }
uint8_t pass_dump(sql03_connection_record* s, char* t) { return captured_protocol->dump(s, t); }
void pass_cleanup(sql03_connection_record* s) {
  if (captured_protocol->cleanup != nullptr) captured_protocol->cleanup(s);
}
const sql03_protocol_ops kCapturing = {"capturing", pass_connect,    pass_release,
                                       pass_clear,  capture_request, pass_receive,
                                       pass_cancel, pass_dump,       pass_cleanup};

// The fields of a captured order.
struct Order {
  int16_t type;
  std::string text;
  std::string part;
};
Order order_of(const std::string& bytes) {
  Order o;
  int16_t text = 0, part = 0;
  std::memcpy(&o.type, bytes.data() + 2, 2);
  std::memcpy(&text, bytes.data() + 12, 2);
  std::memcpy(&part, bytes.data() + 14, 2);
  o.text = bytes.substr(20, static_cast<size_t>(text));
  o.part = bytes.substr(20 + static_cast<size_t>(text), static_cast<size_t>(part));
  return o;
}

// ---- One client context, as the ODBC driver keeps one per environment --------------------

struct Client {
  Client() {
    ca = static_cast<sqlcatype*>(std::calloc(1, sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    set_up = ok == 1;
    if (!set_up) return;
    sqlxatype* xa = &ca->sqlcaxa;
    xa->xa_language = language_call;
    xa->xa_os_kind = 10;
    p03sqlos(&xa->xa_os_kind);
    ca->sqlargline[1] = ' ';
    p01xcheck(ca, xa);
    if (ca->sqlword188 == 0) ca->sqlword188 = 1;
    xa->xa_trace_kind = 1;
  }
  ~Client() {
    if (set_up) {
      for (int dbno = 1; dbno <= 8; ++dbno) {
        if (sqlca_session(ca, dbno)->reference != 0) release(dbno);
      }
      p01elvcfree(ca);
    }
    p03pointerfree(ca);
    std::free(ca);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  sqlxatype* xa() { return &ca->sqlcaxa; }
  sqlca_session_entry* entry(int dbno) { return sqlca_session(ca, dbno); }

  // A connect as the call interface makes it for the driver: the session
  // values from the call's arguments, the CONNECT statement analysed, then
  // the kernel side and the reply.
  void connect(int dbno, const std::string& user, const std::string& password,
               const std::string& node = "", const std::string& mode = "CORVAN",
               int isolation = 1) {
    std::string statement = "CONNECT ? IDENTIFIED BY ? SQLMODE " + mode + " ISOLATION LEVEL " +
                            std::to_string(isolation) + "!";
    p03sqlcaareainit(ca);
    ca->sqlcaxa.xa_internal = 1;
    ca->sqlcaxa.xa_stmt_kind = 2;
    ca->areas.packet->current_session = static_cast<int16_t>(dbno);
    sqlca_session_entry* e = entry(dbno);
    p03cmdinit(ca, message_plain);
    p03psqllinecmd(ca, statement.data(), 1, static_cast<int32_t>(statement.size()),
                   static_cast<int32_t>(statement.size()));
    std::memcpy(e->serverdb, padded("DB1", 18).data(), 18);
    std::memcpy(e->servernode, padded(node, 64).data(), 64);
    std::memcpy(e->user, padded(user, 18).data(), 18);
    std::string clear = padded(password, 18);
    p03encrypt(clear.data(), e->cryptname);
    p03wipe(clear.data(), clear.size());
    p08analyzeconnectstatm(ca, xa());
    if (ca->velnomode == sqlmode_unset) ca->velnomode = sqlmode_corvan;
    e->state = session_usable;
    if (ca->sqlcode == 0) {
      p03connect(ca, xa());
      p03returncodeget(ca, xa());
    }
    ca->sqlcaxa.xa_internal = 0;
  }
  // A plain statement on the session, with its trace and reply.
  void statement(int dbno, const std::string& text) {
    std::string t = text + "!";
    ca->areas.packet->current_session = static_cast<int16_t>(dbno);
    ca->sqlcaxa.xa_stmt_kind = 1;
    p03cmdinit(ca, message_plain);
    p03psqllinecmd(ca, t.data(), 1, static_cast<int32_t>(t.size()), static_cast<int32_t>(t.size()));
    p08cmdtrace(ca, xa());
    p03request(ca);
    if (entry(dbno)->state == session_usable) p03receive(ca);
    p03returncodeget(ca, xa());
  }
  void release(int dbno) {
    ca->areas.packet->current_session = static_cast<int16_t>(dbno);
    p03sqlcaareainit(ca);
    p03release(ca);
  }
  std::string message() const { return std::string(ca->sqlerrmc, ca->sqlerrml); }

  sqlcatype* ca = nullptr;
  bool set_up = false;
};

// ---- Fixture ------------------------------------------------------------------------------

class RuntimeSessions : public ::testing::TestWithParam<Transport> {
 protected:
  TempDir dir_;
  std::string spool_ = dir_.path() + "/spool/";
  ScopedEnv spool_env_{"DBSPOOL", spool_};
  ScopedEnv dbroot_{"DBROOT", dir_.path()};
  ScopedEnv home_{"HOME", dir_.path()};
  ScopedEnv sqlopt_{"SQLOPT", nullptr};
  ScopedEnv charset_{"DBCHARSET", nullptr};
  ScopedEnv dbterm_{"DBTERM", nullptr};
  ScopedEnv term_{"TERM", nullptr};
  ScopedEnv sockets_{"DBSOCKETS", nullptr};
  ScopedEnv port_env_{"DBPORT", nullptr};
  KernelProcess kernel_;
  bool tcp() const { return GetParam() == Transport::kTcp; }
  std::string node() const { return tcp() ? "localhost" : ""; }

  void SetUp() override {
    (void)diag_ready;
    // The process start of the runtime environment sets up the session
    // table once; every test then starts from a fresh one.
    if (sql01_initialized == 0) {
      char component[64];
      std::memset(component, ' ', sizeof component);
      component[0] = 'R';
      sqlinit(component, nullptr);
    }
    sql03_reset_for_tests();
    sql03_init();
    sql03_set_connect_timing({5000, 5000, 20});
    sql33_set_watch_interval_ms(100);
    captured.clear();
    const uint8_t protocol = tcp() ? sql03_protocol_tcp : sql03_protocol_local;
    captured_protocol = sql03_get_protocol(protocol);
    sql03_set_protocol(protocol, &kCapturing);
  }
  void TearDown() override {
    sql03_finish();
    sql03_set_protocol(tcp() ? sql03_protocol_tcp : sql03_protocol_local, nullptr);
    sql03_reset_for_tests();
    sql03_set_connect_timing({60000, 120000, 3000});
    sql33_set_watch_interval_ms(500);
    if (kernel_.running()) kernel_.stop();
  }

  void start(std::vector<std::string> extra = {}) {
    dir_.write("logins", "DEUSER secret\n");
    chmod(dir_.file("logins").c_str(), 0600);
    std::vector<std::string> args = {"--data",   dir_.file("data"),
                                     "--logins", dir_.file("logins"),
                                     "--log",    dir_.file("kernel.log")};
    if (tcp()) {
      args.insert(args.end(), {"--tcp-port", "0", "--tcp-port-file", dir_.file("port")});
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("DB1");
    ASSERT_TRUE(kernel_.start(spool_, args));
    if (tcp()) {
      std::string port = lorva_test::read_file(dir_.file("port"));
      while (!port.empty() && port.back() == '\n') port.pop_back();
      port_env_.set(port);
      sql42_forget_serv_port();  // each kernel has a port of its own
      sockets_.set("1");
    }
  }
  std::string log() const { return lorva_test::read_file(dir_.file("kernel.log")); }
  bool log_shows(const std::string& text) const {
    return lorva_test::wait_until([&] { return log().find(text) != std::string::npos; });
  }
  // The orders the kernel answered, as its log counts them.
  size_t orders_logged() const {
    std::string l = log();
    std::regex line(": order [0-9]+ type [0-9]+ \"");
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(l.begin(), l.end(), line), std::sregex_iterator()));
  }
  // Sessions of the runtime environment still open.
  static int open_sessions() {
    int n = 0;
    for (const auto& s : sql03_connection) {
      if (s.state >= sql03_state_connected && s.state <= sql03_state_cancelled) ++n;
    }
    return n;
  }
};

INSTANTIATE_TEST_SUITE_P(Transports, RuntimeSessions,
                         ::testing::Values(Transport::kLocal, Transport::kTcp),
                         [](const auto& info) {
                           return info.param == Transport::kLocal ? "Local" : "Tcp";
                         });

const char kConnectText[] =
    "CONNECT \"DEUSER            \" IDENTIFIED BY :A                       ISOLATION LEVEL  1 ";

TEST_P(RuntimeSessions, ConnectSendsTheConnectOrderAndSetFormat) {
  start();
  Client client;
  ASSERT_TRUE(client.set_up);
  client.connect(1, "DEUSER", "secret", node());
  ASSERT_EQ(client.ca->sqlcode, 0) << client.message();
  EXPECT_EQ(client.entry(1)->state, session_usable);
  EXPECT_NE(client.entry(1)->reference, 0);

  // On the way: the CONNECT order and its 44-byte variable part, then SET
  // FORMAT, both as internal orders.
  ASSERT_EQ(captured.size(), 2u);
  Order connect = order_of(captured[0]);
  EXPECT_EQ(connect.type, message_internal_plain);
  EXPECT_EQ(connect.text, kConnectText);
  char termid[18];
  sqltermid(termid);
  unsigned char cryptname[24];
  p03encrypt(padded("secret", 18).c_str(), cryptname);
  EXPECT_EQ(connect.part, std::string(1, '\0') +
                              std::string(reinterpret_cast<char*>(cryptname), 24) + " " +
                              std::string(termid, 18));
  Order format = order_of(captured[1]);
  EXPECT_EQ(format.type, message_internal_plain);
  EXPECT_EQ(format.text, "SET FORMAT  ANSI    ");

  // In the kernel's log: the same two orders, no more.
  ASSERT_TRUE(log_shows("SET FORMAT"));
  EXPECT_NE(log().find(": order 1 type 23 \"CONNECT \"DEUSER            \" IDENTIFIED BY :A"),
            std::string::npos)
      << log();
  EXPECT_NE(log().find(": order 2 type 23 \"SET FORMAT  ANSI"), std::string::npos) << log();
  EXPECT_EQ(orders_logged(), 2u);

  // Release: COMMIT WORK RELEASE, one order, and the transport goes.
  client.release(1);
  EXPECT_EQ(client.ca->sqlcode, 0) << client.message();
  EXPECT_EQ(client.entry(1)->reference, 0);
  EXPECT_EQ(open_sessions(), 0);
  ASSERT_EQ(captured.size(), 3u);
  EXPECT_EQ(order_of(captured[2]).text, "COMMIT WORK RELEASE ");
  ASSERT_TRUE(log_shows(": closed"));
  EXPECT_NE(log().find(": order 3 type 0 \"COMMIT WORK RELEASE\" rc 0"), std::string::npos)
      << log();
  EXPECT_EQ(orders_logged(), 3u);
  EXPECT_EQ(log().find("secret"), std::string::npos);
}

TEST_P(RuntimeSessions, WrongPasswordIsRefusedAndNoSessionStaysOpen) {
  start();
  Client client;
  client.connect(1, "DEUSER", "wrong", node());
  EXPECT_EQ(client.ca->sqlcode, -4008) << client.message();
  EXPECT_EQ(client.entry(1)->state, session_connect_again);
  EXPECT_EQ(client.entry(1)->reference, 0);
  EXPECT_EQ(open_sessions(), 0);
  ASSERT_TRUE(log_shows(": closed"));
  EXPECT_NE(log().find("login of user 'DEUSER' refused"), std::string::npos);
  EXPECT_EQ(orders_logged(), 1u);
  // The same entry connects again with the right password.
  client.connect(1, "DEUSER", "secret", node());
  EXPECT_EQ(client.ca->sqlcode, 0) << client.message();
  EXPECT_EQ(orders_logged(), 3u);
}

TEST_P(RuntimeSessions, EightSessionsAtOnceAndTheNinthRefused) {
  start();
  Client client;
  for (int dbno = 1; dbno <= 8; ++dbno) {
    client.connect(dbno, "DEUSER", "secret", node());
    ASSERT_EQ(client.ca->sqlcode, 0) << dbno << ": " << client.message();
  }
  EXPECT_EQ(open_sessions(), 8);
  EXPECT_EQ(orders_logged(), 16u);
  // A ninth, from a second context of the process: the runtime
  // environment has no session left.
  Client other;
  other.connect(1, "DEUSER", "secret", node());
  EXPECT_EQ(other.ca->sqlcode, -709);
  EXPECT_EQ(other.message(), padded("CONNECT FAILED, CHECK SERVERDB", 40));
  EXPECT_EQ(other.entry(1)->state, session_down);
  EXPECT_EQ(other.entry(1)->reference, 0);
  // And a session number of the context beyond 8.
  p03sqlcaareainit(client.ca);
  client.ca->areas.packet->current_session = 9;
  p08nextsession(client.ca, client.xa());
  EXPECT_EQ(client.ca->sqlcode, -806);
  // Each session is released with one order.
  for (int dbno = 1; dbno <= 8; ++dbno) {
    client.release(dbno);
    EXPECT_EQ(client.ca->sqlcode, 0) << dbno;
  }
  EXPECT_EQ(open_sessions(), 0);
  EXPECT_TRUE(lorva_test::wait_until([&] { return orders_logged() == 24u; }));
}

// ---- Failures of the runtime environment ----------------------------------------------

struct Failure {
  const char* name;
  std::vector<std::string> switches;
  bool at_connect;  // the connect fails; otherwise the first statement after it
  int32_t sqlcode;
  const char* message;
  int16_t state;
  uint8_t exit_code;  // stored for the process's end
};

TEST_P(RuntimeSessions, FailuresBecomeSessionStatesAndRuntimeErrors) {
  const Failure failures[] = {
      {"task limit", {"--task-limit", "6"}, true, -9807, "TOO MANY USERS", session_task_limit, 3},
      {"refused: not running", {"--refuse-code", "5"}, true, -813, "SERVERDB MUST BE RESTARTED",
       session_down, 2},
      {"refused: not yet available", {"--refuse-code", "6"}, true, -708,
       "SERVERDB SYSTEM NOT YET AVAILABLE", session_down, 2},
      {"command time-out", {"--fault-order", "3", "--fault-code", "700"}, false, 700,
       "COMMAND INACTIVITY TIMEOUT (WORK ROLLED BACK)", session_timed_out, 0},
      {"reply with a bad length", {"--fault-order", "3", "--fault-lengths"}, false, -807,
       "CONNECTION DOWN,  SESSION RELEASED", session_down, 2},
      {"database restarted", {"--fault-order", "3", "--fault-transport-code", "4"}, false, 800,
       "IMPLICIT SERVERDB RESTART", session_timed_out, 0},
      {"set format refused", {"--fault-order", "2", "--fault-code", "-3005"}, true, -9808,
       "SET FORMAT ERROR", session_usable, 0},
  };

  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    start(f.switches);
    sqlresult(0);
    {
      Client client;
      client.connect(1, "DEUSER", "secret", node());
      if (!f.at_connect) {
        ASSERT_EQ(client.ca->sqlcode, 0) << client.message();
        client.statement(1, "CREATE TABLE T1 (A INTEGER)");
      }
      EXPECT_EQ(client.ca->sqlcode, f.sqlcode);
      std::string m = client.message();
      while (!m.empty() && m.back() == ' ') m.pop_back();
      EXPECT_EQ(m, f.message);
      EXPECT_EQ(client.entry(1)->state, f.state);
      EXPECT_EQ(sql01_return_value, f.exit_code);
      if (f.state != session_usable) {
        EXPECT_EQ(client.entry(1)->reference, 0);
        EXPECT_EQ(open_sessions(), 0);
      }
      // A release of the entry afterwards: nothing is left to close but
      // what the entry still names.
      client.release(1);
      EXPECT_EQ(open_sessions(), 0);
    }
    kernel_.stop();
    std::remove(dir_.file("kernel.log").c_str());
  }
}

TEST_P(RuntimeSessions, KilledKernel) {
  start();
  Client client;
  client.connect(1, "DEUSER", "secret", node());
  ASSERT_EQ(client.ca->sqlcode, 0) << client.message();
  const sql03_local_part local = sql03_connection[client.entry(1)->reference - 1].local;
  kernel_.kill_hard();
  client.statement(1, "CREATE TABLE T1 (A INTEGER)");
  EXPECT_EQ(client.ca->sqlcode, -807) << client.message();
  EXPECT_EQ(client.entry(1)->state, session_down);
  EXPECT_EQ(client.entry(1)->reference, 0);
  EXPECT_EQ(open_sessions(), 0);
  if (!tcp()) {
    // A killed kernel could remove nothing: its queue and semaphore go here.
    msgctl(local.kernel_queue_id, IPC_RMID, nullptr);
    semctl(local.kernel_semid, 0, IPC_RMID);
  }
}

// ---- The command trace ----------------------------------------------------------------

TEST_P(RuntimeSessions, CommandTraceOfAConnectAndALongStatement) {
  start();
  Client client;
  trace_test::TraceFile trace(client.ca);
  ASSERT_TRUE(trace.ok());
  client.connect(1, "DEUSER", "secret", node());
  ASSERT_EQ(client.ca->sqlcode, 0) << client.message();
  client.statement(1,
                   "CREATE TABLE DEADM (FormUrl CHAR(180), DatabaseNode CHAR(18), DatabaseName "
                   "CHAR(18), DbUser CHAR(18), Password CHAR(24), TableName CHAR(18), "
                   "ActionNumber INTEGER)");
  EXPECT_EQ(client.ca->sqlcode, 0) << client.message();
  client.statement(1, "SELECT * FROM NOSUCHTABLE WHERE A = 1");
  EXPECT_EQ(client.ca->sqlcode, -4004);
  client.release(1);
  const std::string text = trace.text();
  // The golden file's session has no server node; over TCP it is the
  // node "localhost".
  std::string golden =
      lorva_test::read_file(std::string(LORVA_SOURCE_DIR) + "/tests/e2e/golden/runtime_trace.txt");
  const std::string no_node = "SERVERNODE: " + padded("", 64);
  ASSERT_NE(golden.find(no_node), std::string::npos);
  if (tcp())
    golden.replace(golden.find(no_node), no_node.size(), "SERVERNODE: " + padded(node(), 64));
  EXPECT_EQ(text, golden) << text;
  // Every line within 80 characters; no password, no cryptname.
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u);
  }
  unsigned char cryptname[24];
  p03encrypt(padded("secret", 18).c_str(), cryptname);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find(std::string(reinterpret_cast<char*>(cryptname), 8)), std::string::npos);
}

}  // namespace
