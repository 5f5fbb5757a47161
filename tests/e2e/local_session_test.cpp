// The client's local IPC sessions against the real stand-in kernel process:
// connect by server database name, requests and replies of every size,
// several sessions at once, release and the kernel's exit leaving no
// object behind, and every way a kernel can refuse, break or lose a
// session (the kernel's fault switches), each with its result and text.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/local_session.h"
#include "client/rte/session.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::TempDir;

// The comma expression runs use_diag_file() while this file's globals are being initialised,
// before any test starts; the value true only gives the constant something to hold.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The field carries its text by width, with no terminating zero, so exactly `width` bytes are
// copied before the blanks are cut. A field of blanks alone gives an empty string.
std::string trimmed(const char* field, int width) {
  std::string s(field, static_cast<size_t>(width));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Also cuts: a text longer than `width` loses its end, because resize works in both directions.
std::string blank_padded(const std::string& text, int width) {
  std::string s = text;
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

struct Outcome {
  // No test expects 255, so a call that never stores its result cannot pass for success, which is
  // 0.
  uint8_t result = 255;
  std::string text;
};

// A request message of `length` bytes in all whose order bytes follow a
// pattern that `seed` selects.
std::vector<unsigned char> order_packet(size_t length, unsigned seed) {
  // The buffer has the size of the largest packet whatever `length` is, because the reply is later
  // received into the same vector. `length` must not exceed sql03_max_packet, or the loop writes
  // past the end.
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  for (size_t i = sql03_header_size; i < length; ++i) {
    // With seed 1, offset 20 gives 141, and offset 37 gives 260, kept as 4. As 7 is odd, 256
    // neighbouring bytes all differ, so a reply shifted by a few bytes does not compare equal.
    packet[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
  }
  return packet;
}

struct LocalSessions : ::testing::Test {
  // The order of these members matters: spool is built from dir, and spool_env from spool.
  // Destruction runs the other way, so the kernel object goes first and the directory last.
  TempDir dir;
  std::string spool = dir.path() + "/spool/";
  lorva_test::ScopedEnv spool_env{"DBSPOOL", spool};
  KernelProcess kernel;

  void SetUp() override {
    (void)diag_ready;
    sql03_reset_for_tests();
    sql03_init();
    // These settings outlive the fixture object, so TearDown has to set its own values again. All
    // of them are lower here, to keep the failing connects and the lost-kernel checks short.
    sql03_set_connect_timing({5000, 5000, 20});
    sql33_set_watch_interval_ms(100);
  }
  void TearDown() override {
    // A failed ASSERT leaves the test body at once and skips its sqlarelease, so sessions may
    // still be open here. The client side is finished first, while a kernel that still runs is
    // stopped last.
    sql03_finish();
    sql03_reset_for_tests();
    sql03_set_connect_timing({60000, 120000, 3000});
    sql33_set_watch_interval_ms(500);
    // Several tests stop or kill the kernel themselves, hence the question before stopping it.
    if (kernel.running()) kernel.stop();
  }

  // Takes the fault switches by value, so that the log option and the database name can be
  // appended behind them. Callers assert the result, since without a kernel nothing after it makes
  // sense.
  bool start(std::vector<std::string> args = {}) {
    args.push_back("--log");
    args.push_back(dir.file("kernel.log"));
    args.push_back("DB1");
    return kernel.start(spool, args);
  }
  std::string log() const { return lorva_test::read_file(dir.file("kernel.log")); }
  // Waits up to 20 seconds for `text` in the kernel's log.
  bool log_shows(const std::string& text) const {
    // The log file is read anew at every poll, as the kernel process goes on writing it.
    return lorva_test::wait_until([&] { return log().find(text) != std::string::npos; });
  }
  // Waits up to 20 seconds for the object to vanish.
  static bool gone_soon(const char* kind, int id) {
    return lorva_test::wait_until([&] { return !lorva_test::ipc_exists(kind, id); });
  }
  // Waits up to 20 seconds for a receive of this process to begin.
  static bool receive_begun() {
    // Gives false if no receive begins in time. A caller that acts on the kernel or on the waiting
    // thread needs this, or it could strike before the wait that is to be tested.
    return lorva_test::wait_until([] { return sql03_receiving != 0; });
  }

  Outcome connect(int32_t* reference, const std::string& db = "DB1") {
    std::string node = blank_padded("", sql_servernode_width);
    std::string serverdb = blank_padded(db, sql_serverdb_width);
    // The array has no start value and trimmed() reads its whole width, so the wrappers count on
    // the called function to fill the text on success too.
    char errtext[sql_errtext_width];
    Outcome o;
    sqlaconnect(0, node.data(), serverdb.data(), 0, reference, errtext, &o.result);
    o.text = trimmed(errtext, sql_errtext_width);
    return o;
  }
  Outcome request(int32_t reference, std::vector<unsigned char>& packet, size_t length) {
    char errtext[sql_errtext_width];
    Outcome o;
    // The interface takes a signed 16-bit length, so a request may not be longer than 32767 bytes;
    // the longest used here is 8280.
    sqlarequest(reference, packet.data(), static_cast<int16_t>(length), errtext, &o.result);
    o.text = trimmed(errtext, sql_errtext_width);
    return o;
  }
  Outcome receive(int32_t reference, std::vector<unsigned char>& packet, uint16_t* length) {
    char errtext[sql_errtext_width];
    Outcome o;
    sqlareceive(reference, packet.data(), length, errtext, &o.result);
    o.text = trimmed(errtext, sql_errtext_width);
    return o;
  }
  // One request and its reply on the session; the reply's order bytes
  // must be the request's (the kernel echoes them).
  void round_trip(int32_t reference, size_t length, unsigned seed) {
    auto packet = order_packet(length, seed);
    // The reply overwrites `packet`, so the comparison needs a copy of what was sent.
    const auto sent = packet;
    Outcome r = request(reference, packet, length);
    // An ASSERT in this helper ends only the helper; the calling test records the failure and goes
    // on.
    ASSERT_EQ(r.result, 0) << r.text;
    uint16_t got = 0;
    r = receive(reference, packet, &got);
    ASSERT_EQ(r.result, 0) << r.text;
    // The length has to be right before the contents are compared, as the comparison below runs
    // over `length` bytes.
    ASSERT_EQ(got, length);
    sql03_packet_header h;
    sql03_get_header(packet.data(), &h);
    EXPECT_EQ(h.return_code, 0);
    EXPECT_EQ(h.receiver_reference, static_cast<uint32_t>(reference));
    EXPECT_TRUE(std::equal(packet.begin() + sql03_header_size, packet.begin() + length,
                           sent.begin() + sql03_header_size))
        << "length " << length;
  }
  // Connects and sends one request, leaving the reply to be received.
  int32_t connect_and_send(std::vector<unsigned char>& packet, size_t length = 60) {
    int32_t ref = 0;
    Outcome c = connect(&ref);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(c.result, 0) << c.text;
    packet = order_packet(length, 1);
    Outcome r = request(ref, packet, length);
    EXPECT_EQ(r.result, 0) << r.text;
    return ref;
  }
  // No object of this client and no id file remain.
  void expect_nothing_left() const {
    EXPECT_TRUE(id_files().empty());
    // Message queues are not looked for: the queue belongs to the kernel and stays as long as the
    // kernel runs.
    EXPECT_TRUE(lorva_test::leftovers("sem").empty());
    EXPECT_TRUE(lorva_test::leftovers("shm").empty());
  }
  std::vector<std::string> id_files() const {
    return lorva_test::directory_entries(spool + "ipc/us:DB1");
  }
};

TEST_F(LocalSessions, RequestsOfEverySizeAnsweredAndNothingLeftBehind) {
  ASSERT_TRUE(start());
  int32_t ref = 0;
  Outcome c = connect(&ref);
  ASSERT_EQ(c.result, 0) << c.text;
  ASSERT_EQ(ref, 1);
  // A copy, because the ids are still needed after the release and after the kernel's end.
  // References count from 1 and the table from 0, so session `ref` is entry ref - 1.
  const sql03_local_part local = sql03_connection[0].local;
  EXPECT_EQ(local.kind, sql33_kind_small);
  EXPECT_EQ(id_files().size(), 2u);  // -s<own sem> and -m<segment>

  // 20 bytes are a header with no order bytes at all, and 21 add a single one.
  for (size_t length : {size_t{20}, size_t{21}, size_t{200}, size_t{8280}}) {
    round_trip(ref, length, static_cast<unsigned>(length));
  }
  // The own semaphore is accessible to this user only.
  struct semid_ds ds;
  // semctl takes this union as its fourth argument, and on Linux the caller has to define it.
  union {
    int val;
    struct semid_ds* buf;
  } arg;
  arg.buf = &ds;
  ASSERT_EQ(semctl(local.own_semid, 0, IPC_STAT, arg), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);

  sqlarelease(ref);
  expect_nothing_left();
  EXPECT_FALSE(lorva_test::ipc_exists("sem", local.own_semid));
  // The removed segment lasts until the kernel, seeing the release, lets go.
  EXPECT_TRUE(gone_soon("shm", local.shmid));

  const int status = kernel.stop();
  // The exit code has a meaning only if the process ended by itself and not by a signal, so this
  // is asserted first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(lorva_test::ipc_exists("msg", local.kernel_queue_id));
  EXPECT_FALSE(lorva_test::ipc_exists("sem", local.kernel_semid));
  EXPECT_FALSE(lorva_test::file_exists(spool + "ipc/db:DB1"));
}

TEST_F(LocalSessions, EightSessionsAtOnce) {
  ASSERT_TRUE(start());
  int32_t refs[sql03_max_sessions];
  for (int i = 0; i < sql03_max_sessions; ++i) {
    Outcome c = connect(&refs[i]);
    ASSERT_EQ(c.result, 0) << i << ": " << c.text;
    EXPECT_EQ(refs[i], i + 1);
  }
  int32_t ninth = 0;
  Outcome c = connect(&ninth);
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text, "too many sessions in this application");
  // With every place taken the reference becomes -1, unlike the 11 that the other failed connects
  // in these tests leave.
  EXPECT_EQ(ninth, -1);

  // Every session has a request outstanding before any reply is taken.
  std::vector<std::vector<unsigned char>> packets(sql03_max_sessions);
  for (int i = 0; i < sql03_max_sessions; ++i) {
    // A different length for each session, such as 3100 for i = 3, so that a reply delivered to
    // the wrong session shows in its length as well as in its bytes.
    size_t length = 100 + 1000 * static_cast<size_t>(i);
    packets[i] = order_packet(length, static_cast<unsigned>(i));
    ASSERT_EQ(request(refs[i], packets[i], length).result, 0);
  }
  // Taken in the reverse order of sending, so each receive must find its own session's reply and
  // not merely the oldest one.
  for (int i = sql03_max_sessions - 1; i >= 0; --i) {
    const auto sent = order_packet(100 + 1000 * static_cast<size_t>(i), static_cast<unsigned>(i));
    uint16_t got = 0;
    Outcome r = receive(refs[i], packets[i], &got);
    ASSERT_EQ(r.result, 0) << r.text;
    ASSERT_EQ(got, 100 + 1000 * i);
    EXPECT_TRUE(std::equal(packets[i].begin() + 20, packets[i].begin() + got, sent.begin() + 20));
  }
  for (int i = 0; i < sql03_max_sessions; ++i) round_trip(refs[i], 8280, 9);
  for (int32_t ref : refs) sqlarelease(ref);
  expect_nothing_left();
}

// Connect faults: result, text, the failed reference and no object left.
TEST_F(LocalSessions, RefusedConnects) {
  struct Case {
    std::vector<std::string> args;
    uint8_t result;
    const char* text;
  } cases[] = {
      {{"--refuse-code", "7"}, 7, "connection refused"},
      {{"--no-attach"}, 1, "kernel did not attach communication shm"},
      {{"--task-limit", "6"}, 2, "task limit"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[0]);
    ASSERT_TRUE(start(k.args));
    int32_t ref = 0;
    // Set before the connect, so that the text read from it below covers what the connect writes.
    lorva_test::DiagMark mark;
    Outcome c = connect(&ref);
    EXPECT_EQ(c.result, k.result);
    EXPECT_EQ(c.text, k.text);
    EXPECT_EQ(ref, 11);
    expect_nothing_left();
    if (k.result == 2) {
      EXPECT_NE(mark.text().find("sqlaconnect: task limit \n"), std::string::npos);
    }
    // The next case starts a kernel with another switch under the same database name, so this one
    // has to be gone first.
    kernel.stop();
  }
}

TEST_F(LocalSessions, TaskLimitFiveTimesThenAccepted) {
  // Five is the most refusals a connect survives: the sixth attempt succeeds here, while a limit
  // of 6 in RefusedConnects ends with result 2.
  ASSERT_TRUE(start({"--task-limit", "5"}));
  int32_t ref = 0;
  Outcome c = connect(&ref);
  ASSERT_EQ(c.result, 0) << c.text;
  // Five refusals, each followed by the session layer's pause, then the
  // sixth attempt is accepted.
  const std::string text = log();
  size_t refusals = 0;
  for (size_t at = text.find("refused: task limit"); at != std::string::npos;
       at = text.find("refused: task limit", at + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, 5u);
  round_trip(ref, 50, 3);
  sqlarelease(ref);
}

TEST_F(LocalSessions, NoKernelMeansDatabaseNotRunning) {
  // No server file at all, then a server file without a kernel queue.
  for (bool with_file : {false, true}) {
    SCOPED_TRACE(with_file ? "server file without queue" : "no server file");
    if (with_file) {
      // No kernel has run to create these directories, so the test makes them. The mkdir results
      // need no check, as the stat below fails if the path is not there.
      mkdir(spool.c_str(), 0755);
      mkdir((spool + "ipc").c_str(), 0755);
      mkdir((spool + "ipc/us:DB1").c_str(), 0755);
      dir.write("spool/ipc/db:DB1", "");
      // The key keeps only some bits of the server file's inode: a kernel of
      // another test running at the same time may hold a queue under it.
      struct stat server;
      ASSERT_EQ(stat((spool + "ipc/db:DB1").c_str(), &server), 0);
      // An inode of 0x1234 gives the key 0x44001234. With 0 as its flags msgget only looks for a
      // queue and creates none.
      if (msgget(static_cast<key_t>(server.st_ino | 0x44000000u), 0) >= 0) {
        GTEST_SKIP() << "another test's queue holds this server file's key";
      }
    }
    int32_t ref = 0;
    lorva_test::DiagMark mark;
    Outcome c = connect(&ref);
    EXPECT_EQ(c.result, 5);
    EXPECT_EQ(c.text, "database not running");
    EXPECT_EQ(ref, 11);
    expect_nothing_left();
    if (with_file) {
      EXPECT_NE(mark.text().find("sql32_knl_qid: database 'DB1' is not running \n"),
                std::string::npos);
    }
  }
}

TEST_F(LocalSessions, UnansweredConnectTimesOut) {
  ASSERT_TRUE(start({"--no-connect-answer"}));
  sql03_set_connect_timing({700, 700, 20});
  int32_t ref = 0;
  lorva_test::DiagMark mark;
  const auto before = std::chrono::steady_clock::now();
  Outcome c = connect(&ref);
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_EQ(c.result, 1);
  EXPECT_EQ(c.text, "connection timed out");
  EXPECT_EQ(ref, 11);
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_NE(mark.text().find("sql33_con_sml: timeout \n"), std::string::npos);
  expect_nothing_left();
}

TEST_F(LocalSessions, KernelThatBreaksItsSessionsAndExitsMidRequest) {
  ASSERT_TRUE(start({"--exit-after", "1"}));
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  round_trip(ref, 40, 1);
  auto packet = order_packet(40, 2);
  ASSERT_EQ(request(ref, packet, 40).result, 0);
  // A start value other than 0, so that the 0 expected below proves the receive wrote the length.
  uint16_t got = 99;
  Outcome r = receive(ref, packet, &got);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "connection broken");
  EXPECT_EQ(got, 0);
  const int status = kernel.stop();
  EXPECT_TRUE(WIFEXITED(status));
  sqlarelease(ref);
  EXPECT_TRUE(id_files().empty());
}

TEST_F(LocalSessions, KilledKernelIsNoticedByTheWaitingReceive) {
  ASSERT_TRUE(start({"--delay-ms", "600000"}));
  std::vector<unsigned char> packet;
  const int32_t ref = connect_and_send(packet);
  const sql03_local_part local = sql03_connection[ref - 1].local;
  // The main thread is blocked in the receive, so the kill has to come from a second thread. The
  // kernel's long delay makes sure no reply arrives before it.
  std::thread killer([&] {
    receive_begun();
    kernel.kill_hard();
  });
  lorva_test::DiagMark mark;
  uint16_t got = 0;
  const auto before = std::chrono::steady_clock::now();
  Outcome r = receive(ref, packet, &got);
  const auto took = std::chrono::steady_clock::now() - before;
  killer.join();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "connection broken");
  EXPECT_LT(took, std::chrono::seconds(20));
  EXPECT_NE(mark.text().find("kernel process gone"), std::string::npos);
  sqlarelease(ref);
  EXPECT_TRUE(id_files().empty());
  // A killed kernel could remove nothing: its queue and semaphore go here.
  msgctl(local.kernel_queue_id, IPC_RMID, nullptr);
  semctl(local.kernel_semid, 0, IPC_RMID);
}

TEST_F(LocalSessions, StoppedKernelBreaksTheWaitingReceive) {
  ASSERT_TRUE(start({"--delay-ms", "600000"}));
  std::vector<unsigned char> packet;
  const int32_t ref = connect_and_send(packet);
  std::thread stopper([&] {
    receive_begun();
    kernel.stop();
  });
  uint16_t got = 0;
  Outcome r = receive(ref, packet, &got);
  // The thread uses `kernel` without a lock, so it must have ended before TearDown asks whether
  // the kernel runs.
  stopper.join();
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "connection broken");
  sqlarelease(ref);
}

TEST_F(LocalSessions, SessionBrokenWithAState) {
  ASSERT_TRUE(start({"--break-state", "9"}));
  std::vector<unsigned char> packet;
  const int32_t ref = connect_and_send(packet);
  uint16_t got = 0;
  Outcome r = receive(ref, packet, &got);
  // The state given to the kernel's switch comes back as the result, while the text is the same as
  // for a kernel that exits.
  EXPECT_EQ(r.result, 9);
  EXPECT_EQ(r.text, "connection broken");
  sqlarelease(ref);
  int32_t again = 0;
  ASSERT_EQ(connect(&again).result, 0);  // only one session is broken
  round_trip(again, 30, 4);
  sqlarelease(again);
}

TEST_F(LocalSessions, UnbalancedCountersReportedAtTheNextRequest) {
  ASSERT_TRUE(start({"--unbalanced"}));
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  lorva_test::DiagMark mark;
  auto packet = order_packet(30, 1);
  Outcome r = request(ref, packet, 30);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.text, "unbalanced request/reply");
  const std::string diag = mark.text();
  EXPECT_NE(diag.find("sql33_request: unbalanced request/reply \n"), std::string::npos);
  EXPECT_NE(diag.find("sql33_request: apc_counter 1 \n"), std::string::npos);
  EXPECT_NE(diag.find("sql33_request: ukp_counter 0 \n"), std::string::npos);
  sqlarelease(ref);
}

TEST_F(LocalSessions, SegmentGivenAwayIsACommandTimeout) {
  ASSERT_TRUE(start({"--give-away-after", "1"}));
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  round_trip(ref, 30, 1);
  // The kernel may log this only after its reply has reached the client. Without the wait the next
  // request could still find the segment in its usual state.
  ASSERT_TRUE(log_shows("segment given away"));
  auto packet = order_packet(30, 2);
  Outcome r = request(ref, packet, 30);
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.text, "command timeout");
  sqlarelease(ref);
  EXPECT_TRUE(id_files().empty());
}

TEST_F(LocalSessions, ReplyOfImpossibleLengthRefused) {
  // 19 is one byte less than the header alone, and 9000 is more than the 8280 bytes of the longest
  // request sent here.
  for (const char* size : {"9000", "19"}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(start({"--reply-size", size}));
    std::vector<unsigned char> packet;
    const int32_t ref = connect_and_send(packet);
    lorva_test::DiagMark mark;
    uint16_t got = 7;
    Outcome r = receive(ref, packet, &got);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.text, "protocol error");
    EXPECT_EQ(got, 0);
    EXPECT_NE(mark.text().find(std::string("sql33_receive: illegal packet size ") + size + " \n"),
              std::string::npos);
    sqlarelease(ref);
    kernel.stop();
  }
}

TEST_F(LocalSessions, InterruptDuringReceiveCancelsAndTakesTheReply) {
  ASSERT_TRUE(start({"--delay-ms", "600000"}));
  std::vector<unsigned char> packet;
  const int32_t ref = connect_and_send(packet, 77);
  // Taken outside the lambda, where pthread_self() would name the interrupting thread instead of
  // the one that receives.
  const pthread_t waiter = pthread_self();
  std::thread interrupter([&] {
    // A SIGINT that comes before the wait itself is answered at the end of
    // the wait's first slice. Bounded, so that a receive that never begins
    // fails the test instead of hanging it.
    if (receive_begun()) pthread_kill(waiter, SIGINT);
  });
  uint16_t got = 0;
  Outcome r = receive(ref, packet, &got);
  interrupter.join();
  ASSERT_EQ(r.result, 0) << r.text;
  EXPECT_EQ(got, 77);
  const auto sent = order_packet(77, 1);
  EXPECT_TRUE(std::equal(packet.begin() + 20, packet.begin() + 77, sent.begin() + 20));
  EXPECT_EQ(sql03_connection[ref - 1].state, sql03_state_reply_received);
  sqlarelease(ref);
  // Once the kernel has ended its log is complete, so both lines can be looked for without
  // waiting.
  kernel.stop();
  EXPECT_NE(log().find("cancel session"), std::string::npos);
  EXPECT_NE(log().find("cancelled order answered"), std::string::npos);
}

TEST_F(LocalSessions, ForkedChildLetsGoWithoutTouchingTheSession) {
  ASSERT_TRUE(start());
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  const sql03_local_part local = sql03_connection[ref - 1].local;
  auto child = lorva_test::run_in_child([&] {
    sqlarelease(ref);  // a child only detaches
    // The child's return value becomes its exit code, the only way its own copy of the session
    // table can be judged from the parent.
    return sql03_connection[ref - 1].local.comseg == nullptr ? 0 : 1;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_TRUE(lorva_test::ipc_exists("sem", local.own_semid));
  EXPECT_TRUE(lorva_test::ipc_exists("shm", local.shmid));
  EXPECT_EQ(id_files().size(), 2u);
  round_trip(ref, 120, 5);
  sqlarelease(ref);
  expect_nothing_left();
}

TEST_F(LocalSessions, TerminationDuringTheConnectRemovesTheSessionsObjects) {
  ASSERT_TRUE(start({"--no-connect-answer"}));
  auto child = lorva_test::run_in_child([&] {
    printf("%d\n", static_cast<int>(getpid()));
    // SIGTERM ends the process without flushing stdio, so a pid still in the buffer would never
    // reach child.out.
    fflush(stdout);
    // Read before the fork, since getpid() in the new process would give that process's own id.
    const pid_t me = getpid();
    if (fork() == 0) {  // ends the connect of its parent from outside, once it waits
      const std::string waiting = "connect of pid " + std::to_string(me) + " not answered";
      lorva_test::wait_until([&] { return log().find(waiting) != std::string::npos; });
      kill(me, SIGTERM);
      _exit(0);
    }
    int32_t ref = 0;
    Outcome c = connect(&ref);
    return 10 + c.result;  // not reached: SIGTERM ends the process
  });
  EXPECT_TRUE(child.signaled);
  EXPECT_EQ(child.signal, SIGTERM);
  // No object under any key the child's sessions could have used.
  const uint32_t pid = static_cast<uint32_t>(std::stoul(child.out));
  for (const char* kind : {"sem", "shm"}) {
    for (const lorva_test::SysvObject& o : lorva_test::sysv_objects(kind)) {
      // Tries 8 references with 16 values of t, that is 128 keys for each object. Pid 0x1234, ref
      // 2 and t 3 make 0x03021234.
      for (uint32_t ref = 1; ref <= 8; ++ref) {
        for (uint32_t t = 0; t < 16; ++t) {
          EXPECT_NE(static_cast<uint32_t>(o.key), pid | ref << 16 | t << 24)
              << kind << " " << o.id << " of the interrupted connect";
        }
      }
    }
  }
  EXPECT_TRUE(id_files().empty());
}

}  // namespace
