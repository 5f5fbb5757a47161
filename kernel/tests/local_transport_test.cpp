// The kernel's local transport, driven by a bare protocol client.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "kernel/tests/raw_local_client.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::TempDir;

// Members are built in this order and torn down in reverse, so spool can use dir, and the kernel
// process object goes before the directory it ran in. No kernel runs until a test calls start(),
// because the switches differ from test to test.
struct LocalKernel : ::testing::Test {
  TempDir dir;
  std::string spool = dir.path() + "/spool/";
  KernelProcess kernel;
  // A test's own switches come first and the database name last, as the one argument that belongs
  // to no option.
  bool start(std::vector<std::string> args = {}) {
    args.push_back("--log");
    args.push_back(dir.file("kernel.log"));
    args.push_back("DB1");
    return kernel.start(spool, args);
  }
  // Reads the file afresh on each call, so a caller can poll it while the kernel is still writing.
  std::string log() { return lorva_test::read_file(dir.file("kernel.log")); }
};

TEST_F(LocalKernel, ConnectEchoAndReleaseLeaveNoKernelObjects) {
  ASSERT_TRUE(start());
  ASSERT_TRUE(lorva_test::file_exists(spool + "ipc/db:DB1"));
  ASSERT_TRUE(lorva_test::file_exists(spool + "ipc/us:DB1"));
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1", 3));
  EXPECT_EQ(c.get(comseg::kState), 0);
  int32_t kref = c.get(comseg::kKernelRef);
  // Both values live in the shared segment, so they are copied out here to be checked and used
  // after release().
  int ksem = c.get(comseg::kKernelSem);
  EXPECT_NE(kref, 0);
  EXPECT_GT(ksem, 0);
  // Equal counters mean that no request is outstanding. A connect that is answered normally leaves
  // them so.
  EXPECT_EQ(c.get(comseg::kUkpCounter), c.get(comseg::kApcCounter));

  // The sizes cover a bare header, a short body and a large one: with the 20 header bytes the
  // packets are 20, 120 and 8280 bytes long.
  for (size_t size : {0u, 100u, 8260u}) {
    std::string body(size, 'x');
    for (size_t i = 0; i < size; ++i) body[i] = static_cast<char>('a' + i % 26);
    auto req = make_request(body, 3, static_cast<uint32_t>(kref));
    ASSERT_TRUE(c.request(req)) << size;
    auto rep = c.reply();
    ASSERT_EQ(rep.size(), req.size());
    EXPECT_EQ(std::string(rep.begin() + 20, rep.end()), body);
    // The two references sit at byte offsets 8 and 12 of the packet. They are copied out with
    // memcpy because a byte vector may not be read through a uint32_t pointer.
    uint32_t sender, receiver;
    std::memcpy(&sender, &rep[8], 4);
    std::memcpy(&receiver, &rep[12], 4);
    EXPECT_EQ(sender, static_cast<uint32_t>(kref));
    EXPECT_EQ(receiver, 3u);
    EXPECT_EQ(rep[16] | rep[17], 0);  // return code
  }
  int queue = c.queue;
  c.release();
  // stop() gives a wait status, not an exit code, hence the macro. The checks that follow need the
  // kernel to have ended, since the queue and the db: entry belong to its whole run and not to one
  // session.
  EXPECT_EQ(WEXITSTATUS(kernel.stop()), 0);
  EXPECT_FALSE(lorva_test::ipc_exists("msg", queue));
  EXPECT_FALSE(lorva_test::ipc_exists("sem", ksem));
  EXPECT_FALSE(lorva_test::file_exists(spool + "ipc/db:DB1"));
}

// The client's request counter wraps at 2^32: the kernel answers across
// the wrap, since it only compares and copies the counters.
TEST_F(LocalKernel, RequestsAreAnsweredAcrossTheCountersWrap) {
  ASSERT_TRUE(start());
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1", 3));
  const int32_t kref = c.get(comseg::kKernelRef);
  // Both counters are moved together, because a difference between them would look like an open
  // request. As the fields are read as int32_t, the three requests step from 0x7FFFFFFF to
  // 0x80000000 and 0x80000001, which show as INT32_MAX, INT32_MIN and INT32_MIN + 1.
  c.set(comseg::kApcCounter, INT32_MAX - 1);
  c.set(comseg::kUkpCounter, INT32_MAX - 1);
  for (int32_t expected : {INT32_MAX, INT32_MIN, INT32_MIN + 1}) {
    ASSERT_TRUE(c.request(make_request("wrap", 3, static_cast<uint32_t>(kref))));
    EXPECT_EQ(c.get(comseg::kUkpCounter), expected);
    const std::vector<uint8_t> reply = c.reply();
    EXPECT_EQ(std::string(reply.begin() + 20, reply.end()), "wrap");
  }
  c.release();
  EXPECT_EQ(WEXITSTATUS(kernel.stop()), 0);
}

TEST_F(LocalKernel, TaskLimitRefusalsThenAccept) {
  ASSERT_TRUE(start({"--task-limit", "2"}));
  for (int i = 0; i < 2; ++i) {
    RawLocalClient c;
    // connect() is true once an answer has come, even a refusal; the verdict is in kState. With a
    // limit of 2 the first two connects get state 2 and the third is accepted, so the switch
    // counts refusals and not open sessions.
    ASSERT_TRUE(c.connect(spool, "DB1"));
    EXPECT_EQ(c.get(comseg::kState), 2);
    c.remove();
  }
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  EXPECT_EQ(c.get(comseg::kState), 0);
  EXPECT_NE(c.get(comseg::kKernelRef), 0);
  c.release();
}

TEST_F(LocalKernel, ConnectFaultSwitches) {
  struct Case {
    std::vector<std::string> args;
    int32_t state;
    bool attached;
    bool answered;
  } cases[] = {
      {{"--refuse-code", "7"}, 7, false, true},
      {{"--no-attach"}, 0, false, true},
      {{"--no-connect-answer"}, 0, false, false},
  };
  for (const auto& k : cases) {
    // Each case has a kernel of its own on the fixture's spool, stopped at the end of the loop
    // body so that the next one can take the name DB1.
    KernelProcess p;
    ASSERT_TRUE(p.start(spool, [&] {
      auto a = k.args;
      a.push_back("DB1");
      return a;
    }()));
    RawLocalClient c;
    // An unanswered connect is given up after 2 seconds.
    EXPECT_EQ(c.connect(spool, "DB1", 1, k.answered ? 10 : 2), k.answered) << k.args[0];
    EXPECT_EQ(c.get(comseg::kState), k.state) << k.args[0];
    // The reference stays 0 in all three cases, even where the state is 0 and an answer came.
    // State 0 alone therefore doesn't prove that a session exists.
    EXPECT_EQ(c.get(comseg::kKernelRef) != 0, k.attached) << k.args[0];
    c.remove();
    p.stop();
  }
}

TEST_F(LocalKernel, UnbalancedConnectLeavesCountersApart) {
  ASSERT_TRUE(start({"--unbalanced"}));
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  EXPECT_EQ(c.get(comseg::kApcCounter), 1);
  EXPECT_EQ(c.get(comseg::kUkpCounter), 0);
  c.release();
}

TEST_F(LocalKernel, StopBreaksAWaitingSession) {
  // The delay of 60 seconds is far longer than the 20 seconds waited below, so a wake-up in time
  // can come from the stop but not from a finished order.
  ASSERT_TRUE(start({"--delay-ms", "60000"}));
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  auto req = make_request("slow", 1, static_cast<uint32_t>(c.get(comseg::kKernelRef)));
  // The request is posted by hand because c.request() would wait for the reply. The order matters:
  // packet first, then the counter, and the semaphore last, since the kernel may read the segment
  // as soon as it is raised.
  std::memcpy(c.seg + comseg::kPacket, req.data(), req.size());
  c.set(comseg::kApcCounter, c.get(comseg::kApcCounter) + 1);
  semctl(c.get(comseg::kKernelSem), 0, SETVAL, 1);
  kill(kernel.pid(), SIGTERM);
  ASSERT_TRUE(c.wait(20));
  EXPECT_NE(c.get(comseg::kState), 0);
  kernel.stop();
  // A broken session is cleared with remove(), which takes away the client's own objects;
  // release() is for a session that still stands.
  c.remove();
}

TEST_F(LocalKernel, ExitAfterBreaksSessionsAtTheNextRequest) {
  ASSERT_TRUE(start({"--exit-after", "1"}));
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  uint32_t kref = static_cast<uint32_t>(c.get(comseg::kKernelRef));
  ASSERT_TRUE(c.request(make_request("one", 1, kref)));
  // The first order uses up the allowance of 1, so this one is met by a broken session instead of
  // a reply.
  EXPECT_FALSE(c.request(make_request("two", 1, kref)));
  EXPECT_NE(c.get(comseg::kState), 0);
  int status = kernel.stop();
  // Checks that the kernel ended by exiting and not by a signal; the exit code is left open.
  EXPECT_TRUE(WIFEXITED(status));
  c.remove();
}

TEST_F(LocalKernel, CancelIsLoggedAndTheOrderStillAnswered) {
  ASSERT_TRUE(start({"--delay-ms", "60000"}));
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  int32_t kref = c.get(comseg::kKernelRef);
  auto req = make_request("cancel me", 1, static_cast<uint32_t>(kref));
  std::memcpy(c.seg + comseg::kPacket, req.data(), req.size());
  c.set(comseg::kApcCounter, c.get(comseg::kApcCounter) + 1);
  semctl(c.get(comseg::kKernelSem), 0, SETVAL, 1);
  // Message type 2 is the cancel, addressed by the kernel's reference. It goes through the queue,
  // so it can reach the kernel while the order is still being delayed.
  ASSERT_TRUE(c.send(2, kref, 0, 0, 0));
  // An answer within 20 seconds of a 60-second delay shows that the cancel cut the delay short.
  ASSERT_TRUE(c.wait(20));
  EXPECT_EQ(c.get(comseg::kState), 0);
  EXPECT_EQ(c.get(comseg::kApcCounter), c.get(comseg::kUkpCounter));
  // The whole packet is compared, header included: a cancelled order gets the ordinary echo and
  // the session stays usable.
  EXPECT_EQ(c.reply(), req);
  c.release();
  kernel.stop();
  EXPECT_NE(log().find("cancel session"), std::string::npos);
}

TEST_F(LocalKernel, ObjectsOfADeadClientAreRemoved) {
  ASSERT_TRUE(start());
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    RawLocalClient c;
    c.connect(spool, "DB1");
    // The parent can't see the child's copy of c, so the ids have to travel through the pipe.
    int ids[2] = {c.shmid, c.sem};
    ssize_t ignored = write(pipefd[1], ids, sizeof ids);
    (void)ignored;
    // _exit runs no destructors and no exit handlers, so nothing in the child can tidy up the
    // objects before the kernel does.
    _exit(0);  // dies without releasing
  }
  int ids[2] = {-1, -1};
  ASSERT_EQ(read(pipefd[0], ids, sizeof ids), static_cast<ssize_t>(sizeof ids));
  waitpid(child, nullptr, 0);
  bool gone = false;
  // Polls for up to 10 seconds (200 times 50 ms), as the kernel notices the death in its own time.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !lorva_test::ipc_exists("shm", ids[0]) && !lorva_test::ipc_exists("sem", ids[1]);
    if (!gone) usleep(50 * 1000);
  }
  EXPECT_TRUE(gone);
}

TEST_F(LocalKernel, IdFilesOfDeadClientsSweptAtStart) {
  // A segment made by a process that has ended, an id file without its
  // object, and a semaphore of a live client.
  int pipefd[2];
  ASSERT_EQ(pipe(pipefd), 0);
  pid_t child = fork();
  if (child == 0) {
    // A System V segment outlives the process that made it, so it is still there after the child
    // has ended.
    int id = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    ssize_t ignored = write(pipefd[1], &id, sizeof id);
    (void)ignored;
    _exit(0);
  }
  int dead_shm = -1;
  ASSERT_EQ(read(pipefd[0], &dead_shm, sizeof dead_shm), static_cast<ssize_t>(sizeof dead_shm));
  waitpid(child, nullptr, 0);
  close(pipefd[0]);
  close(pipefd[1]);
  ASSERT_GT(dead_shm, 0);
  int live_sem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  ASSERT_GT(live_sem, 0);
  const std::string us = spool + "ipc/us:DB1/";
  // The id files are empty: the name carries the kind of object (-m for a segment, -s for a
  // semaphore) and its id.
  dir.write("spool/ipc/us:DB1/-m" + std::to_string(dead_shm), "");
  dir.write("spool/ipc/us:DB1/-s" + std::to_string(live_sem), "");
  dir.write("spool/ipc/us:DB1/-s2147483000", "");
  // A name outside that pattern must survive the sweep.
  dir.write("spool/ipc/us:DB1/notes", "");

  // The checks below don't poll, so the sweep has to be finished by the time start() returns.
  ASSERT_TRUE(start());
  EXPECT_FALSE(lorva_test::ipc_exists("shm", dead_shm));
  EXPECT_FALSE(lorva_test::file_exists(us + "-m" + std::to_string(dead_shm)));
  EXPECT_FALSE(lorva_test::file_exists(us + "-s2147483000"));
  EXPECT_TRUE(lorva_test::ipc_exists("sem", live_sem));
  EXPECT_TRUE(lorva_test::file_exists(us + "-s" + std::to_string(live_sem)));
  EXPECT_TRUE(lorva_test::file_exists(us + "notes"));
  kernel.stop();
  // The stop must spare a live client's semaphore just as the start did.
  EXPECT_TRUE(lorva_test::ipc_exists("sem", live_sem));
  semctl(live_sem, 0, IPC_RMID);
  // Normally the sweep has removed the segment already; this keeps a failed run from leaving it
  // behind in the system.
  if (lorva_test::ipc_exists("shm", dead_shm)) shmctl(dead_shm, IPC_RMID, nullptr);
}

TEST_F(LocalKernel, OversizedQueueMessageDoesNotStopTheQueue) {
  ASSERT_TRUE(start());
  // Without IPC_CREAT, msgget finds an existing queue or fails, so the test can't create one by
  // mistake.
  int queue = msgget(RawLocalClient::server_key(spool, "DB1"), 0);
  ASSERT_GE(queue, 0);
  struct {
    long mtype;
    char body[200];
  } big{1, {}};
  // The size passed excludes mtype, as msgsnd requires. A msgrcv whose buffer is too small fails
  // with E2BIG and leaves the message queued unless MSG_NOERROR is set, so a receiver that merely
  // tried again would never get to the connect behind it.
  ASSERT_EQ(msgsnd(queue, &big, sizeof big.body, IPC_NOWAIT), 0);
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  EXPECT_EQ(c.get(comseg::kState), 0);
  c.release();
}

TEST_F(LocalKernel, BadRequestLengthBreaksTheSession) {
  ASSERT_TRUE(start());
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  auto req = make_request("x", 1, static_cast<uint32_t>(c.get(comseg::kKernelRef)));
  uint16_t bad = 9000;
  // Overwrites the 16-bit length at offset 2, while the packet itself keeps its real size of 21
  // bytes.
  std::memcpy(&req[2], &bad, 2);
  EXPECT_FALSE(c.request(req));
  EXPECT_EQ(c.get(comseg::kState), 1);
  c.remove();
  // The kernel lives on and serves the next client.
  RawLocalClient d;
  ASSERT_TRUE(d.connect(spool, "DB1"));
  EXPECT_EQ(d.get(comseg::kState), 0);
  d.release();
}

// Waits up to 20 seconds for `text` to show in the kernel's log.
bool log_shows(LocalKernel& k, const std::string& text) {
  for (int i = 0; i < 400; ++i) {
    // Text logged earlier in the run matches too, so wait for words that nothing before the
    // awaited event writes.
    if (k.log().find(text) != std::string::npos) return true;
    usleep(50 * 1000);
  }
  return false;
}

TEST_F(LocalKernel, CancelAfterTheReplyLeavesTheNextOrderAlone) {
  ASSERT_TRUE(start());
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  const int32_t kref = c.get(comseg::kKernelRef);
  ASSERT_TRUE(c.request(make_request("one", 1, static_cast<uint32_t>(kref))));
  // The cancel comes too late for the first order.
  ASSERT_TRUE(c.send(2, kref, 0, 0, 0));
  // Waits until the kernel has taken the cancel. Without this the second order could be posted
  // first and be cancelled rightly, and the test would prove nothing.
  ASSERT_TRUE(log_shows(*this, "cancel session"));
  ASSERT_TRUE(c.request(make_request("two", 1, static_cast<uint32_t>(kref))));
  EXPECT_EQ(c.get(comseg::kState), 0);
  c.release();
  // Stopping first makes the log complete, which a search for a missing line depends on.
  kernel.stop();
  EXPECT_EQ(log().find("cancelled order answered"), std::string::npos) << log();
}

TEST_F(LocalKernel, SessionEndsWhenTheClientRemovesItsObjectsWithoutARelease) {
  // As a client does whose connect alarm went off just after the answer.
  ASSERT_TRUE(start());
  RawLocalClient c;
  ASSERT_TRUE(c.connect(spool, "DB1"));
  // Must be read before remove(), since the id is kept in the segment that goes away.
  const int ksem = c.get(comseg::kKernelSem);
  ASSERT_TRUE(lorva_test::ipc_exists("sem", ksem));
  c.remove();
  ASSERT_TRUE(log_shows(*this, "client semaphore removed, session ended"));
  bool gone = false;
  // The log line may be written before the semaphore is removed, so the removal is polled for
  // separately.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !lorva_test::ipc_exists("sem", ksem);
    if (!gone) usleep(50 * 1000);
  }
  EXPECT_TRUE(gone);
}

TEST_F(LocalKernel, EveryConnectAcceptedAroundAStopIsBroken) {
  // Connects keep arriving while the kernel stops: each one is refused, or
  // accepted and then broken; none is left waiting with a sound state.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(start());
    constexpr int kClients = 12;
    std::vector<RawLocalClient> clients(kClients);
    // Looked up again in each round, because the queue goes with the kernel that was stopped in
    // the round before.
    const int queue = msgget(RawLocalClient::server_key(spool, "DB1"), 0);
    ASSERT_GE(queue, 0);
    for (int i = 0; i < kClients; ++i) {
      // Once the queue is gone a connect cannot be sent: the objects are made.
      ASSERT_TRUE(clients[i].send_connect(queue) || clients[i].seg != nullptr);
      // The signal moves one connect later per round: after the 7th of 12 in round 0, with 5 still
      // to come, and after the 11th in round 4, with 1 to come.
      if (i == kClients / 2 + round) kill(kernel.pid(), SIGTERM);
    }
    // Once the kernel has ended no state can change any more, so the clients can be judged without
    // waiting.
    kernel.stop();
    for (RawLocalClient& c : clients) {
      // Answered connects have posted at least once; a connect the kernel
      // took and accepted must have been broken as well.
      if (semctl(c.sem, 0, GETVAL) > 0 && c.get(comseg::kKernelRef) != 0) {
        EXPECT_NE(c.get(comseg::kState), 0) << "accepted at the stop and never broken";
      }
      c.remove();
    }
  }
}

TEST(KernelCommandLine, RefusesBadArguments) {
  // In turn: no name, an option without its value, a limit that is no number, an unknown option,
  // two names, a name of 19 characters, and a name with a slash, which would change the path where
  // ipc/db: and the name are joined.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {}, {"--task-limit"}, {"--task-limit", "x", "DB"}, {"--bogus", "DB"},
           {"A", "B"}, {std::string(19, 'D')}, {"a/b"}}) {
    std::vector<std::string> argv{lorva_test::bin_path("standin-kernel")};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = lorva_test::run_program(argv);
    // The first case has no arguments, so args[0] may not be touched there.
    EXPECT_EQ(r.exit_code, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.err.find("usage: standin-kernel"), std::string::npos);
  }
}

}  // namespace
