// The session layer against a scripted protocol: the state machine in
// every state, the header bytes of a request, the session limit, task-limit
// retries, fork detection, the protocol choice and the database split, the
// connect alarm and the signal catchers.
#include "client/rte/session.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/process.h"
#include "client/rte/session_protocol.h"
#include "testing/rte_support.h"

namespace {

// The comma expression lets a namespace-scope initialiser make the call, so the diagnostic file is
// chosen before the first test runs. The value true has no other use.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// ---- The scripted protocol ------------------------------------------------------

struct Script {
  std::deque<uint8_t> connect_results;  // one per attempt; 0 when empty
  const char* connect_text = "scripted connect failure";
  uint8_t request_result = 0;
  uint8_t receive_result = 0;
  uint8_t cancel_result = 0;
  int16_t reply_code = 0;
  uint16_t reply_length = 60;
  // Four different bytes, so that the header test can see the byte order: this value must appear
  // as 67 45 23 01.
  int32_t kernel_reference = 0x01234567;
  int block_fd = -1;   // connect and receive block reading it when >= 0
  int notify_fd = -1;  // a byte is written here before blocking and at cancel
  // One counter per protocol function, raised on entry even when the scripted result is a failure.
  // A forked child raises its own copy, so the parent's counters show nothing of what a child did.
  int connects = 0, releases = 0, clears = 0, requests = 0, receives = 0, cancels = 0,
      dumps = 0, cleanups = 0;
  // Written anew by each s_connect. True means that the SIGALRM action in force lacks SA_RESTART,
  // so an alarm makes a blocked read return with EINTR instead of resuming it.
  bool alarm_without_restart = false;
  std::vector<std::string> sent;  // every request packet as sent
};
// The one script shared by the tests and the protocol functions, which receive nothing but the
// session record. SetUp replaces it, and a test may change it between two calls to steer the next
// one.
Script script;

void fail(char* errtext, const char* text) { sql47_ctop(errtext, text, 40); }

// Reads one byte of block_fd; an interrupted read ends when the connect
// attempt must end (connect) or after the signal work (receive).
bool block(bool connecting) {
  // Written before the read, so that a helper thread which waits for this byte sends its signal no
  // earlier than the start of the wait. The odd cast drops the result without a compiler warning.
  if (script.notify_fd >= 0) (void)!write(script.notify_fd, "w", 1);
  for (;;) {
    char byte;
    ssize_t n = read(script.block_fd, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) {
      // A signal other than the connect alarm leaves sql03_timeout unset, and the wait goes on.
      // With the flag set, the attempt has to give up, as a real protocol's connect would.
      if (connecting && sql03_timeout) return false;
      // During a receive the signal handler leaves the cancel to this call, made from the waiting
      // code itself. It reaches s_cancel, and the loop then reads on, because a cancelled order
      // still gets a reply.
      if (!connecting) sql03_signal_work();
      continue;
    }
    // End of file and any error other than an interruption end the wait as a failure.
    return false;
  }
}

// Runs one connect attempt: it notes how SIGALRM is set, waits if the script asks for it, then
// takes the next scripted result. A byte that ends the wait is no result in itself; the queue
// still decides.
uint8_t s_connect(sql03_connection_record* session, uint8_t, char* errtext) {
  ++script.connects;
  struct sigaction alrm;
  sigaction(SIGALRM, nullptr, &alrm);
  script.alarm_without_restart = !(alrm.sa_flags & SA_RESTART);
  if (script.block_fd >= 0) {
    // Without an alarm that interrupts, the read could block for ever, so the attempt fails at
    // once instead of hanging the test. The text is the same in both cases; alarm_without_restart
    // tells them apart.
    if (!script.alarm_without_restart || !block(true)) {
      fail(errtext, "connection timed out");
      return 1;
    }
  }
  uint8_t rc = 0;
  // Each attempt uses up one entry, so {2, 5, 0} gives 2 to the first attempt, 5 to the second and
  // 0 to the third. An empty queue means success.
  if (!script.connect_results.empty()) {
    rc = script.connect_results.front();
    script.connect_results.pop_front();
  }
  if (rc != 0) {
    fail(errtext, rc == 2 ? "task limit" : script.connect_text);
    return rc;
  }
  // The layer copies this into the receiver reference of later request headers, so it must be set
  // before success is reported.
  session->kernel_reference = script.kernel_reference;
  return 0;
}
// The comma operator counts the call and then returns 0 for success; the dump and clear functions
// work alike.
uint8_t s_release(sql03_connection_record*, char*) { return ++script.releases, 0; }
uint8_t s_clear(sql03_connection_record*, char*) { return ++script.clears, 0; }
uint8_t s_request(sql03_connection_record* session, char* errtext) {
  ++script.requests;
  sql03_packet_header h;
  sql03_get_header(session->request_packet, &h);
  // The packet is copied because the caller uses the same buffer again. The number of bytes comes
  // from the header that the session layer has already filled in, so a wrong max_send_len would
  // show up as a wrong size here.
  script.sent.emplace_back(static_cast<const char*>(session->request_packet), h.max_send_len);
  if (script.request_result != 0) fail(errtext, "scripted request failure");
  return script.request_result;
}
// Plays the kernel's answer in three steps: wait if a descriptor is set, fail if the script says
// so, else turn the header in the reply packet into a reply. A failed receive leaves the packet as
// it was.
uint8_t s_receive(sql03_connection_record* session, char* errtext) {
  ++script.receives;
  if (script.block_fd >= 0 && !block(false)) {
    fail(errtext, "connection broken");
    return 1;
  }
  if (script.receive_result != 0) {
    fail(errtext, "scripted receive failure");
    return script.receive_result;
  }
  sql03_packet_header h;
  sql03_get_header(session->reply_packet, &h);
  // Both lengths get the scripted value, and the header is read first and written back, so its
  // other fields stay as they were. A nonzero return code still counts as a successful receive at
  // this level; the session layer has to judge it.
  h.max_send_len = h.length = script.reply_length;
  h.return_code = script.reply_code;
  sql03_put_header(session->reply_packet, h);
  return 0;
}
uint8_t s_cancel(sql03_connection_record*, char*) {
  ++script.cancels;
  // Tells the helper thread that the cancel has arrived, which is its cue to send the reply.
  if (script.notify_fd >= 0) (void)!write(script.notify_fd, "c", 1);
  return script.cancel_result;
}
uint8_t s_dump(sql03_connection_record*, char*) { return ++script.dumps, 0; }
// Reports through write instead of stdio: the process may be ended by a signal right afterwards,
// and buffered output would then be lost before the parent could read it.
void s_cleanup(sql03_connection_record*) {
  ++script.cleanups;
  (void)!write(1, "cleanup\n", 8);
}

// The entries are matched by position, so they must keep the order of the members of
// sql03_protocol_ops. Tests that need one different function copy this table and replace that
// member.
const sql03_protocol_ops kScripted = {"scripted", s_connect, s_release, s_clear, s_request,
                                      s_receive,  s_cancel,  s_dump,    s_cleanup};

// ---- Fixture ----------------------------------------------------------------------

std::string field(const std::string& text, size_t width) {
  std::string f = text.substr(0, width);
  f.resize(width, ' ');
  return f;
}
// Error texts are 40-byte fields padded with blanks and need no terminator, hence the explicit
// length. For an all-blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so the
// result is the empty string.
std::string text_of(const char* errtext) {
  std::string t(errtext, 40);
  return t.substr(0, t.find_last_not_of(' ') + 1);
}

// Gives each test a fresh session table and script, with kScripted behind both the local and the
// TCP protocol. The members are public because drive, a free function, calls them.
class SessionLayer : public ::testing::Test {
 public:
  void SetUp() override {
    script = Script();
    // The reset has to come before sql03_init, which aborts the process when the table is already
    // initialised. This also lets a test call SetUp again in a loop.
    sql03_reset_for_tests();
    sql03_init();
    old_local_ = sql03_set_protocol(sql03_protocol_local, &kScripted);
    old_tcp_ = sql03_set_protocol(sql03_protocol_tcp, &kScripted);
    old_timing_ = sql03_get_connect_timing();
    // The values are milliseconds: the alarm for local connects, the alarm for TCP connects and
    // the pause after a task-limit answer. A pause of 1 keeps the retry tests quick.
    sql03_set_connect_timing({2000, 2000, 1});
  }
  void TearDown() override {
    sql03_reset_for_tests();
    sql03_set_protocol(sql03_protocol_local, nullptr);
    sql03_set_protocol(sql03_protocol_tcp, nullptr);
    sql03_set_connect_timing(old_timing_);
  }

  // A local connect to database DB1; returns the reference.
  int32_t connect(uint8_t* result_out = nullptr, const std::string& node = "",
                  const std::string& db = "DB1") {
    std::string n = field(node, 64), d = field(db, 18);
    int32_t reference = 0;
    // 99 is a result no test scripts, so a call that forgets to set its result is noticed. The
    // request and receive helpers do the same.
    uint8_t result = 99;
    sqlaconnect(4711, n.data(), d.data(), 0, &reference, errtext_, &result);
    if (result_out != nullptr) *result_out = result;
    return reference;
  }
  uint8_t request(int32_t reference, int16_t length = 60, char* packet = nullptr) {
    uint8_t result = 99;
    sqlarequest(reference, packet != nullptr ? packet : packet_, length, errtext_, &result);
    return result;
  }
  uint8_t receive(int32_t reference, uint16_t* length = nullptr, char* packet = nullptr) {
    uint8_t result = 99;
    // A start value that differs from the expected lengths: when a test sees 0 after a failed
    // receive, the layer has really written it.
    uint16_t len = 9999;
    sqlareceive(reference, packet != nullptr ? packet : packet_, &len, errtext_, &result);
    if (length != nullptr) *length = len;
    return result;
  }
  // References count from 1 and the table from 0, so this is valid for references 1 to 8 only.
  uint8_t state(int32_t reference) const { return sql03_connection[reference - 1].state; }
  std::string text() const { return text_of(errtext_); }

  char errtext_[40];
  // Sized to the largest packet the layer accepts: a length of 8280 passes and 8281 is refused.
  // The receive helper uses the same buffer by default, since a reply must go to the address given
  // with the request.
  alignas(8) char packet_[8280] = {};
  const sql03_protocol_ops* old_local_ = nullptr;
  const sql03_protocol_ops* old_tcp_ = nullptr;
  sql03_connect_timing old_timing_{};
};

// ---- Header -------------------------------------------------------------------------

TEST_F(SessionLayer, RequestHeaderBytes) {
  int32_t ref = connect();
  ASSERT_EQ(ref, 1);
  // A fill that is not zero shows up any header byte the layer fails to set, the reserved ones
  // included, and lets the end of the test prove that the other 44 of the 64 bytes were not
  // touched.
  memset(packet_, 0xAA, sizeof packet_);
  ASSERT_EQ(request(ref, 64), 0);
  ASSERT_EQ(script.sent.size(), 1u);
  const unsigned char expected[20] = {
      64,   0,    // length
      64,   0,    // max_send_len
      0,          // protocol id
      3,          // message class
      0,          // flags
      0,          // residual segments
      1,    0,    0, 0,     // sender reference: own
      0x67, 0x45, 0x23, 0x01,  // receiver reference: the kernel's
      0,    0,    // return code
      0,    0,    // reserved
  };
  EXPECT_EQ(script.sent[0].substr(0, 20), std::string(reinterpret_cast<const char*>(expected), 20));
  EXPECT_EQ(script.sent[0].substr(20), std::string(44, '\xAA'));  // the order is left alone
}

// ---- State machine ----------------------------------------------------------------------

// Drives reference 1 into `target` (0 to 6) with the calls of the layer.
void drive(SessionLayer& t, int target, int32_t* ref) {
  *ref = 1;
  if (target == 0) {
    sql03_reset_for_tests();  // never initialised, but an owner
    // Without an owner the calls would stop at the fork check with "application forked" and never
    // come to look at the state.
    sql03_pid = getpid();
    return;
  }
  if (target == 1) {  // a failed connect leaves the record free
    // One scripted failure: the record is taken for the attempt and given back, so it ends in
    // state 1 again and the caller gets 11 in place of a reference.
    script.connect_results = {1};
    uint8_t r;
    // A failed ASSERT leaves only this function, not the calling test, which is why the caller
    // checks the state again after driving.
    ASSERT_EQ(t.connect(&r), 11);
    return;
  }
  ASSERT_EQ(t.connect(), 1);
  if (target == 6) {
    ASSERT_EQ(sqlarelease(1), 0);
    return;
  }
  if (target == 2) return;
  uint8_t r = 99;
  sqlarequest(1, t.packet_, 40, t.errtext_, &r);
  ASSERT_EQ(r, 0);
  if (target == 3) return;
  if (target == 5) {
    ASSERT_EQ(sqlacancel(1), 0);
    return;
  }
  uint16_t len;
  sqlareceive(1, t.packet_, &len, t.errtext_, &r);
  ASSERT_EQ(r, 0);
}

// One cell of the state table. The text is null for cancel and release, since these two calls take
// no error text.
struct Expect {
  uint8_t result;
  const char* text;  // nullptr: not looked at
  uint8_t state;     // of reference 1 afterwards
};

TEST_F(SessionLayer, EveryCallInEveryState) {
  enum Call { kRequest, kReceive, kCancel, kRelease, kConnect };
  const char* wrong = "wrong connection state";
  // Per state 0..6: request, receive, cancel, release, connect.
  const Expect table[7][5] = {
      {{1, wrong, 0}, {1, wrong, 0}, {1, nullptr, 0}, {0, nullptr, 0},
       {1, "too many sessions in this application", 0}},
      {{1, wrong, 1}, {1, wrong, 1}, {1, nullptr, 1}, {0, nullptr, 1}, {0, "", 2}},
      {{0, "", 3}, {1, wrong, 2}, {1, nullptr, 2}, {0, nullptr, 6}, {0, "", 2}},
      {{1, wrong, 3}, {0, "", 4}, {0, nullptr, 5}, {0, nullptr, 6}, {0, "", 3}},
      {{0, "", 3}, {1, wrong, 4}, {1, nullptr, 4}, {0, nullptr, 6}, {0, "", 4}},
      {{0, "", 3}, {1, wrong, 5}, {1, nullptr, 5}, {0, nullptr, 6}, {0, "", 5}},
      {{1, wrong, 6}, {1, wrong, 6}, {1, nullptr, 6}, {0, nullptr, 6}, {0, "", 2}},
  };
  // The reference a connect returns from each state.
  const int32_t connect_ref[7] = {-1, 1, 2, 2, 2, 2, 1};
  // Each pair of state and call starts from a fresh table. A connect takes the first record in
  // state 1 or 6: with reference 1 in state 2 to 5 it returns 2 and leaves reference 1 alone,
  // while in state 0 no record is free and it returns -1.
  for (int s = 0; s <= 6; ++s) {
    for (int c = kRequest; c <= kConnect; ++c) {
      SetUp();
      int32_t ref = 0;
      drive(*this, s, &ref);
      ASSERT_EQ(state(1), s);
      // Taken after drive, which makes protocol calls of its own, so that the later difference
      // belongs to the tested call alone. Connects are not part of the sum.
      int protocol_calls = script.requests + script.receives + script.cancels + script.releases;
      uint8_t result = 0;
      switch (c) {
        case kRequest: result = request(ref, 40); break;
        case kReceive: result = receive(ref); break;
        case kCancel: result = sqlacancel(ref); break;
        // The value of sqlarelease is not looked at here, so the 0 in the release column is just
        // what result starts with. What is checked is the state and whether the protocol was
        // reached.
        case kRelease: sqlarelease(ref); break;
        case kConnect: {
          int32_t got = connect(&result);
          EXPECT_EQ(got, connect_ref[s]) << "state " << s;
          break;
        }
      }
      const Expect& e = table[s][c];
      EXPECT_EQ(result, e.result) << "state " << s << " call " << c;
      if (e.text != nullptr) {
        EXPECT_EQ(text(), e.text) << "state " << s << " call " << c;
      }
      EXPECT_EQ(state(1), e.state) << "state " << s << " call " << c;
      int after = script.requests + script.receives + script.cancels + script.releases;
      // Besides refused calls this covers a release in states 0, 1 and 6, where there is nothing
      // to release and the state stays. An example is a release in state 6: the protocol's count
      // must not move.
      if (e.result != 0 || (c == kRelease && e.state == s)) {
        EXPECT_EQ(after, protocol_calls) << "a refused call reached the protocol";
      }
      TearDown();
    }
  }
}

TEST_F(SessionLayer, ProtocolResultsPassUp) {
  // Connect: every failure keeps the record free and returns reference 11.
  for (uint8_t code : {1, 3, 4, 5, 7, 200}) {
    // Code 2 is left out because the layer retries it. The value 200 shows that an unfamiliar code
    // is passed on unchanged, and each round finds record 1 free again.
    script.connect_results = {code};
    uint8_t result;
    EXPECT_EQ(connect(&result), 11);
    EXPECT_EQ(result, code);
    EXPECT_EQ(text(), "scripted connect failure");
    EXPECT_EQ(state(1), 1);
  }
  int32_t ref = connect();
  ASSERT_EQ(ref, 1);
  // Request: a failure leaves the state.
  for (uint8_t code : {1, 3, 9}) {
    script.request_result = code;
    EXPECT_EQ(request(ref), code);
    EXPECT_EQ(text(), "scripted request failure");
    EXPECT_EQ(state(ref), 2);
  }
  script.request_result = 0;
  ASSERT_EQ(request(ref), 0);
  // Receive: a protocol failure gives length 0 and keeps state 3.
  for (uint8_t code : {1, 3, 4}) {
    // Because the state stays 3 after each failure, the next round can receive again without a new
    // request.
    script.receive_result = code;
    uint16_t len;
    EXPECT_EQ(receive(ref, &len), code);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(text(), "scripted receive failure");
    EXPECT_EQ(state(ref), 3);
  }
  // A reply with a nonzero return code: its length, the code, state 3.
  script.receive_result = 0;
  // The scripted receive itself now succeeds and the code sits in the reply header, so the text
  // "command timeout" must come from the session layer.
  script.reply_code = 3;
  script.reply_length = 100;
  uint16_t len;
  EXPECT_EQ(receive(ref, &len), 3);
  EXPECT_EQ(len, 100);
  EXPECT_EQ(text(), "command timeout");
  EXPECT_EQ(state(ref), 3);
  // A code that does not fit the result byte is no success.
  for (int16_t code : {256, -256, 512}) {
    // The low byte of 256, -256 and 512 is 0, so cutting the code down to uint8_t would report
    // success. The layer must give 1 with its own text instead.
    script.reply_code = code;
    EXPECT_EQ(receive(ref, &len), 1) << code;
    EXPECT_EQ(text(), "protocol error") << code;
    EXPECT_EQ(state(ref), 3) << code;
  }
  script.reply_code = 3;
  // Cancel: its result is the call's value; state 5 whatever it is.
  script.cancel_result = 1;
  EXPECT_EQ(sqlacancel(ref), 1);
  EXPECT_EQ(state(ref), 5);
  // The good reply.
  script.reply_code = 0;
  // A request is allowed in state 5, so a cancelled order does not have to be received before the
  // next one is sent.
  ASSERT_EQ(request(ref), 0);
  EXPECT_EQ(receive(ref, &len), 0);
  EXPECT_EQ(len, 100);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(state(ref), 4);
}

// Walks one session through the refusals in an order that matters: each block relies on the state
// the block before it left behind. The messages are compared to the byte, and some end in a blank
// before the newline while others do not.
TEST_F(SessionLayer, RefusedCallsAndTheirMessages) {
  int32_t ref = connect();
  struct Case {
    int16_t length;
    uint8_t result;
  } lengths[] = {{19, 1}, {20, 0}, {8280, 0}, {8281, 1}, {-1, 1}};
  for (const Case& c : lengths) {
    lorva_test::DiagMark mark;
    uint8_t r = request(ref, c.length);
    EXPECT_EQ(r, c.result) << c.length;
    if (r == 0) {
      // An accepted request must be answered before the next round, or that round would be refused
      // for its state and not for its length.
      ASSERT_EQ(receive(ref), 0);
    } else {
      EXPECT_EQ(text(), "illegal packet length");
      EXPECT_NE(mark.text().find("-11609 sql03_request: illegal packet length " +
                                 std::to_string(c.length) + " \n"),
                std::string::npos);
    }
  }
  // Receive without a request.
  {
    lorva_test::DiagMark mark;
    EXPECT_EQ(receive(ref), 1);
    EXPECT_EQ(text(), "wrong connection state");
    EXPECT_NE(mark.text().find("-11613 sql03_receive: call in wrong connection state: 4 \n"),
              std::string::npos)
        << mark.text();
  }
  // Second request without a receive.
  ASSERT_EQ(request(ref), 0);
  {
    lorva_test::DiagMark mark;
    EXPECT_EQ(request(ref), 1);
    EXPECT_EQ(text(), "wrong connection state");
    EXPECT_NE(mark.text().find("-11608 sql03_request: call in wrong connection state: 3 \n"),
              std::string::npos);
  }
  // Receive into another buffer.
  {
    // Much smaller than a packet may be, which is fine because the address is compared before
    // anything is written to the buffer. The request stays open, and the receive into the right
    // buffer below still works.
    char other[100];
    lorva_test::DiagMark mark;
    EXPECT_EQ(receive(ref, nullptr, other), 1);
    EXPECT_EQ(text(), "wrong packet address");
    EXPECT_NE(mark.text().find("-11614 receive: packet address differs from sqlarequest \n"),
              std::string::npos);
    EXPECT_EQ(state(ref), 3);
  }
  ASSERT_EQ(receive(ref), 0);
  // Cancel outside state 3: no message.
  {
    lorva_test::DiagMark mark;
    EXPECT_EQ(sqlacancel(ref), 1);
    EXPECT_EQ(mark.text(), "");
    EXPECT_EQ(state(ref), 4);
  }
  // Bad references.
  for (int32_t bad : {0, 9, -3}) {
    lorva_test::DiagMark mark;
    EXPECT_EQ(request(bad), 1);
    EXPECT_EQ(text(), "illegal reference");
    EXPECT_EQ(receive(bad), 1);
    EXPECT_EQ(text(), "illegal reference");
    EXPECT_EQ(sqlacancel(bad), 1);
    // A bad reference gives 1 from all four calls, although cancel and release have no error text
    // to fill. The values 0 and 9 lie just outside the valid range of 1 to 8.
    EXPECT_EQ(sqlarelease(bad), 1);
    std::string b = std::to_string(bad);
    std::string diag = mark.text();
    EXPECT_NE(diag.find("-11607 sql03_request: invalid reference " + b + " \n"), std::string::npos);
    EXPECT_NE(diag.find("-11612 sql03_receive: illegal reference " + b + "\n"), std::string::npos);
    EXPECT_NE(diag.find("-11620 sql03_cancel: invalid reference " + b + " \n"), std::string::npos);
    EXPECT_NE(diag.find("-11604 sql03_release: Session index wrong " + b + "\n"),
              std::string::npos);
  }
  // A second release of the same reference does nothing and says so.
  EXPECT_EQ(sqlarelease(ref), 0);
  EXPECT_EQ(sqlarelease(ref), 1);
  EXPECT_EQ(script.releases, 1);
  EXPECT_EQ(state(ref), 6);
  // Before the first connect there is no owner.
  sql03_reset_for_tests();
  sql03_init();
  EXPECT_EQ(request(1), 1);
  EXPECT_EQ(text(), "application forked");
}

TEST_F(SessionLayer, NinthConnectIsRefused) {
  for (int32_t i = 1; i <= 8; ++i) EXPECT_EQ(connect(), i);
  lorva_test::DiagMark mark;
  uint8_t result = 0;
  // -1 means that no record was free, unlike 11 for an attempt that failed. The protocol is not
  // asked at all, so its connect count stays at 8.
  EXPECT_EQ(connect(&result), -1);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text(), "too many sessions in this application");
  EXPECT_NE(mark.text().find("-11601 sql03_connect: too many sessions (8 allowed) \n"),
            std::string::npos);
  EXPECT_EQ(script.connects, 8);
  // A released record is reused.
  sqlarelease(5);
  EXPECT_EQ(connect(&result), 5);
  EXPECT_EQ(result, 0);
}

TEST_F(SessionLayer, TaskLimitIsRetriedSixTimesAtMost) {
  // Five refusals and then success: the sixth attempt is the last one allowed. The empty text
  // afterwards shows that "task limit" from the earlier attempts does not remain in the caller's
  // field.
  script.connect_results = {2, 2, 2, 2, 2, 0};
  uint8_t result = 99;
  EXPECT_EQ(connect(&result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text(), "");
  EXPECT_EQ(script.connects, 6);
  EXPECT_EQ(state(1), 2);

  script.connects = 0;
  // Seven entries, of which six are used: the layer gives up before it gets to the 0 that would
  // have succeeded. Record 2 was in use for the attempts and is free again afterwards.
  script.connect_results = {2, 2, 2, 2, 2, 2, 0};
  lorva_test::DiagMark mark;
  EXPECT_EQ(connect(&result), 11);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(text(), "task limit");
  EXPECT_EQ(script.connects, 6);
  EXPECT_EQ(state(2), 1);
  EXPECT_NE(mark.text().find("-11987 sqlaconnect: task limit \n"), std::string::npos);

  // Any other result ends the attempts at once.
  script.connects = 0;
  script.connect_results = {2, 5, 0};
  EXPECT_EQ(connect(&result), 11);
  EXPECT_EQ(result, 5);
  EXPECT_EQ(script.connects, 2);
}

// Uses the monotonic clock, so that setting the system time during a test cannot distort the
// measured span.
long long now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

TEST_F(SessionLayer, EveryTaskLimitAnswerIsFollowedByAPause) {
  // A pause never ends early, so six refusals take at least six pauses.
  sql03_set_connect_timing({2000, 2000, 40});
  script.connect_results = {2, 2, 2, 2, 2, 2};
  long long start = now_ms();
  uint8_t result;
  connect(&result);
  EXPECT_EQ(result, 2);
  // The sixth refusal is followed by a pause too, which makes 6 * 40 = 240 ms. Cutting both times
  // to whole milliseconds cannot turn a span of 240 ms into a smaller one.
  EXPECT_GE(now_ms() - start, 6 * 40);
}

TEST_F(SessionLayer, ForkedChildIsRefusedAndTakesTheTableOver) {
  int32_t ref = connect();
  ASSERT_EQ(request(ref), 0);
  lorva_test::DiagMark mark;
  // The child's return value becomes its exit code, and each step has its own number so that a
  // failure names the step. Checks with EXPECT in the child would not be counted in the parent.
  auto child = lorva_test::run_in_child([this, ref] {
    uint8_t r = request(ref);
    if (r != 1 || text() != "application forked") return 10;
    if (receive(ref) != 1 || text() != "application forked") return 11;
    if (sqlacancel(ref) != 1) return 12;
    // The single request was made by the parent before the fork and came along with the copied
    // script; none of the child's three calls may add to the counters.
    if (script.requests != 1 || script.receives != 0 || script.cancels != 0) return 13;
    // The child's first connect clears the inherited session, never
    // releasing the parent's objects.
    uint8_t result;
    int32_t mine = connect(&result);
    if (result != 0 || mine != 1) return 14;
    if (script.clears != 1 || script.releases != 0) return 15;
    if (request(mine) != 0) return 16;
    return 0;
  });
  EXPECT_EQ(child.exit_code, 0) << child.err;
  const std::string diag = mark.text();
  for (const char* line :
       {"-11607 sql03_request: application forked! \n",
        "-11607 sql03_receive: application forked! \n",
        "-11607 sql03_cancel: application forked! \n",
        "-11987 sqlaconnect: application forked! \n"}) {
    EXPECT_NE(diag.find(line), std::string::npos) << line << "\n--\n" << diag;
  }
  // The parent's session is untouched.
  EXPECT_EQ(state(ref), 3);
  EXPECT_EQ(receive(ref), 0);
  // The child's clear was counted in the child's memory, so both of the parent's counters are
  // still 0.
  EXPECT_EQ(script.clears + script.releases, 0);
}

TEST_F(SessionLayer, ReleaseInAChildOnlyClears) {
  int32_t ref = connect();
  auto child = lorva_test::run_in_child([ref] {
    sqlarelease(ref);
    // Packs two counters into one exit code: 10 is one clear and no release, 1 would be a release
    // alone, and 11 both.
    return script.clears * 10 + script.releases;
  });
  EXPECT_EQ(child.exit_code, 10);
}

TEST_F(SessionLayer, FinishReleasesOpenSessionsAndDumpNeedsOne) {
  EXPECT_EQ(sqladump(), 1);  // no session yet
  EXPECT_EQ(connect(), 1);
  EXPECT_EQ(connect(), 2);
  EXPECT_EQ(connect(), 3);
  EXPECT_EQ(sqladump(), 0);
  EXPECT_EQ(script.dumps, 1);
  sqlarelease(2);
  EXPECT_EQ(sqladump(), 1);  // the current session is the released one
  sql03_finish();
  // One release made by the test and two by sql03_finish, which passes over the record already
  // released. It goes through the whole table, which is why the current session ends up at the
  // last of the 8 records.
  EXPECT_EQ(script.releases, 3);
  for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(state(r), 6);
  EXPECT_EQ(sql03_condat, &sql03_connection[7]);
}

// The process layer starts and ends communication through these two pointers, so they must lead to
// the session layer's functions.
TEST_F(SessionLayer, ProcessLayerHooksReachTheTable) {
  EXPECT_EQ(sql01_init_com, &sql03_init);
  EXPECT_EQ(sql01_finish_com, &sql03_finish);
}

TEST_F(SessionLayer, SecondInitialisationAborts) {
  // Runs in a child because the abort would otherwise end the whole test program.
  auto child = lorva_test::run_in_child([] {
    sql03_init();  // the fixture initialised the table already
    return 0;
  });
  EXPECT_TRUE(child.signaled);
  EXPECT_NE(child.out.find("ABEND: sqlabort called\n"), std::string::npos);
  EXPECT_NE(child.err.find("ABEND: sql03_init: already initialized before \n"), std::string::npos);
}

// An open session whose protocol value is impossible ends the process
// after its message; levels 7 also reach standard error.
TEST_F(SessionLayer, ImpossibleProtocolOfAnOpenSessionAborts) {
  enum Call { kRequest, kReceive, kCancel, kRelease, kDump };
  struct Case {
    Call call;
    const char* line;  // number and text as in the diagnostic file
    bool on_stderr;
  } cases[] = {
      {kRequest, "-11610 sql03_request: unsupported protocol 7 \n", true},
      {kReceive, "-11615 sql03_receive: unsupported protocol 7 \n", false},
      {kCancel, "-11621 sql03_cancel: unsupported protocol 7 \n", false},
      {kRelease, "-11605 sqlarelease: unsupported protocol 7 \n", true},
      {kDump, "-11623 sql03_dump: unsupported protocol 7 \n", false},
  };
  for (const Case& c : cases) {
    lorva_test::DiagMark mark;
    auto child = lorva_test::run_in_child([this, &c] {
      int32_t ref = connect();
      if (ref != 1) return 1;
      // Receive and cancel look at the state first and get as far as the protocol only in state 3,
      // so an order has to be open.
      if (c.call == kReceive || c.call == kCancel) {
        if (request(ref) != 0) return 2;
      }
      // Set after the connect and the request, which need a working protocol themselves.
      sql03_connection[0].protocol = 7;
      switch (c.call) {
        case kRequest: request(ref); break;
        case kReceive: receive(ref); break;
        case kCancel: sqlacancel(ref); break;
        case kRelease: sqlarelease(ref); break;
        case kDump: sqladump(); break;
      }
      return 3;  // not reached
    });
    EXPECT_TRUE(child.signaled) << c.line << child.exit_code;
    EXPECT_EQ(child.out, std::string(42, ' ') + "ABEND: sqlabort called\n") << c.line;
    EXPECT_NE(mark.text().find(c.line), std::string::npos) << c.line << mark.text();
    // Cuts off the number: "-11610 " is seven characters long. The comparison below then checks
    // both ways, that a message meant for standard error is there and that any other is absent.
    std::string text = std::string(c.line).substr(7);
    EXPECT_EQ(child.err.find(text) != std::string::npos, c.on_stderr) << c.line << child.err;
  }
}

// ---- Database split and protocol choice -----------------------------------------------

TEST(SplitDbname, SeparatorsInOrder) {
  struct Case {
    const char* in;
    const char* db;
    const char* node;
  } cases[] = {
      {"MYHOST:MYDB", "MYDB", "MYHOST"}, {"A!B#C", "B#C", "A"},  {"A#B:C", "B:C", "A"},
      {"A:B!C", "C", "A:B"},             {"MYDB", "MYDB", "-"},  {":DB", "DB", ""},
      {"HOST!", "", "HOST"},
  };
  // "A:B!C" splits at the '!' although the ':' stands further left, so the separators are tried by
  // rank and not by position. Without a separator the node keeps its "-", whereas ":DB" sets it to
  // the empty string.
  for (const Case& c : cases) {
    char db[19];
    char node[65] = "-";
    snprintf(db, sizeof db, "%s", c.in);
    sql03_split_dbname(db, node, sizeof node);
    EXPECT_STREQ(db, c.db) << c.in;
    EXPECT_STREQ(node, c.node) << c.in;
  }
  char db[19] = "LONGNODENAME:DB";
  // Room for four characters and the terminator. The database name still starts after the
  // separator, not after the part that was cut.
  char node[5];
  sql03_split_dbname(db, node, sizeof node);
  EXPECT_STREQ(node, "LONG");  // cut to its buffer, never overrun
  EXPECT_STREQ(db, "DB");
}

std::string host_name() {
  char host[256] = {};
  // The last byte of the zeroed buffer is never handed out, so the name is terminated even if the
  // system cuts it.
  gethostname(host, sizeof host - 1);
  return host;
}

// Calls sql03_choose_protocol directly, so no session table is needed. What decides is the node,
// the variable DBSOCKETS and the servertypes file below root_.
class ProtocolChoice : public ::testing::Test {
 protected:
  lorva_test::ScopedEnv dbsockets_{"DBSOCKETS", nullptr};
  lorva_test::SpoolRoot root_;
  void write_file(const std::string& text) {
    // Opening with "w" drops the lines of the case before, and closing the file writes the new
    // ones out before the choice reads them.
    FILE* f = fopen(root_.file("config/servertypes").c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
  }
};

TEST_F(ProtocolChoice, NodeAndDbsockets) {
  const std::string host = host_name();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(sql03_choose_protocol("", "MYDB"), sql03_protocol_local);
  EXPECT_EQ(sql03_choose_protocol(host.c_str(), "MYDB"), sql03_protocol_local);
  EXPECT_EQ(sql03_choose_protocol("not-this-host.invalid", "MYDB"), sql03_protocol_tcp);
  dbsockets_.set("1");
  EXPECT_EQ(sql03_choose_protocol(host.c_str(), "MYDB"), sql03_protocol_tcp);
  EXPECT_EQ(sql03_choose_protocol("", "MYDB"), sql03_protocol_local);  // no node: never TCP
  // An empty value counts as not set, so the machine's own node is local again.
  dbsockets_.set("");
  EXPECT_EQ(sql03_choose_protocol(host.c_str(), "MYDB"), sql03_protocol_local);

  sql22_set_debug_level(1);
  lorva_test::DiagMark mark;
  sql03_choose_protocol("far", "MYDB");
  sql22_set_debug_level(0);
  EXPECT_NE(mark.text().find("-11987 sqlaconnect: node 'far' db 'MYDB'\n"), std::string::npos);
}

TEST_F(ProtocolChoice, ServertypesLines) {
  const std::string host = host_name();
  const char* h = host.c_str();
  struct Case {
    std::string file;
    const char* node;
    uint8_t expected;
    const char* warning;  // nullptr: none
  } cases[] = {
      {host + ":MYDB /c\n", h, sql03_protocol_tcp, nullptr},
      {host + ":MYDB /C\n", h, sql03_protocol_tcp, nullptr},
      {" \t" + host + ":MYDB \t /c and more\n", h, sql03_protocol_tcp, nullptr},
      {host + ":MYDB /x\n", h, sql03_protocol_local, "WARNING: servertypes: ignoring '"},
      {host + ":MYDB/c\n", h, sql03_protocol_local, nullptr},
      {host + ":MYDBX /c\n", h, sql03_protocol_local, nullptr},
      {"other:MYDB /c\n" + host + ":MYDB /x\n" + host + ":MYDB /c\n", h, sql03_protocol_local,
       "'" },  // the first matching line decides
      {"MYDB /c\n", "", sql03_protocol_local, nullptr},  // /c without a node: local
      {"", h, sql03_protocol_local, nullptr},
  };
  // The key must match whole and be followed by blank space: "MYDB/c" and "MYDBX /c" are both
  // passed over without a warning. A line that matches but has an unknown option is warned about
  // and ends the search, even if a later line has /c.
  for (const Case& c : cases) {
    write_file(c.file);
    lorva_test::DiagMark mark;
    EXPECT_EQ(sql03_choose_protocol(c.node, "MYDB"), c.expected) << c.file;
    std::string diag = mark.text();
    // Just whether warning is null counts here; its text is not compared. Both cases with a
    // warning quote the same /x line, without its newline.
    if (c.warning == nullptr) {
      EXPECT_EQ(diag.find("-11624"), std::string::npos) << c.file;
    } else {
      EXPECT_NE(diag.find(std::string("-11624 ") + "WARNING: servertypes: ignoring '"),
                std::string::npos)
          << c.file;
      EXPECT_NE(diag.find(host + ":MYDB /x'\n"), std::string::npos) << diag;
    }
  }
  // No file at all keeps the choice.
  unlink(root_.file("config/servertypes").c_str());
  EXPECT_EQ(sql03_choose_protocol(h, "MYDB"), sql03_protocol_local);
}

TEST_F(ProtocolChoice, LongNamesSkipTheServertypesFile) {
  const std::string node(50, 'n');
  write_file(node + ":DATABASE_13CH /c\n");
  lorva_test::DiagMark mark;
  // 50 + 13 = 63 is already too long for the lookup. The node is foreign, so TCP would be chosen
  // in any case, and it is the message that shows the file was skipped.
  EXPECT_EQ(sql03_choose_protocol(node.c_str(), "DATABASE_13CH"), sql03_protocol_tcp);
  EXPECT_NE(mark.text().find("-11101 WARNING: node+dbname longer than 63, using def-com\n"),
            std::string::npos);
  // 49 + 13 = 62 still reads the file.
  const std::string shorter(49, 'n');
  write_file("DB /c\n");
  lorva_test::DiagMark mark2;
  sql03_choose_protocol(shorter.c_str(), "DATABASE_13CH");
  EXPECT_EQ(mark2.text().find("-11101"), std::string::npos);
}

TEST_F(SessionLayer, NodeInTheDatabaseFieldAndTheRecord) {
  lorva_test::SpoolRoot root;
  uint8_t result;
  int32_t ref = connect(&result, "", "MYHOST:MYDB");
  ASSERT_EQ(result, 0);
  const sql03_connection_record& rec = sql03_connection[ref - 1];
  EXPECT_STREQ(rec.servernode, "MYHOST");
  EXPECT_STREQ(rec.serverdb, "MYDB");
  // The test may run on a machine that is really called MYHOST, and there the choice is local.
  EXPECT_EQ(rec.protocol, host_name() == "MYHOST" ? sql03_protocol_local : sql03_protocol_tcp);
  EXPECT_EQ(rec.own_reference, ref);
  EXPECT_EQ(rec.kernel_reference, script.kernel_reference);
  EXPECT_EQ(sql03_condat, &sql03_connection[ref - 1]);
  // A field without trailing blanks keeps all its characters.
  std::string db = "EIGHTEEN_CHARS_DB1";
  ref = connect(&result, "", db);
  EXPECT_STREQ(sql03_connection[ref - 1].serverdb, "EIGHTEEN_CHARS_DB1");
}

// ---- Alarm and signals -------------------------------------------------------------------

std::atomic<int> app_alarms{0};
void app_alarm_handler(int) { ++app_alarms; }

// The application's own alarm (handler and timer) for the life of the object.
class ApplicationAlarm {
 public:
  explicit ApplicationAlarm(const struct itimerval& pending) {
    struct sigaction app;
    memset(&app, 0, sizeof app);
    app.sa_handler = app_alarm_handler;
    // The handler goes in before the timer starts, because the default action of SIGALRM ends the
    // process. The destructor goes the other way round and stops the timer first.
    sigaction(SIGALRM, &app, &old_);
    setitimer(ITIMER_REAL, &pending, nullptr);
  }
  ~ApplicationAlarm() {
    struct itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old_, nullptr);
  }

 private:
  struct sigaction old_;
};

TEST_F(SessionLayer, AlarmInterruptsABlockingConnectAndTheApplicationsAlarmComesBack) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  script.block_fd = fds[0];  // nothing is ever written: the connect blocks
  sql03_set_connect_timing({100, 100, 1});

  ApplicationAlarm app({{0, 0}, {100, 0}});

  uint8_t result;
  EXPECT_EQ(connect(&result), 11);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text(), "connection timed out");
  EXPECT_TRUE(script.alarm_without_restart);
  // A timed-out attempt is not repeated; only a task-limit answer is.
  EXPECT_EQ(script.connects, 1);
  EXPECT_EQ(app_alarms.load(), 0);

  // The application's alarm runs on with its remaining time and handler.
  struct itimerval now;
  getitimer(ITIMER_REAL, &now);
  EXPECT_LE(now.it_value.tv_sec, 100);
  // The timer was started with 100 seconds. The margin of 10 leaves room for a slow machine, yet a
  // timer left over from the connect, set to 100 ms, would fail the check.
  EXPECT_GE(now.it_value.tv_sec, 90);
  struct sigaction current;
  sigaction(SIGALRM, nullptr, &current);
  EXPECT_EQ(current.sa_handler, &app_alarm_handler);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(SessionLayer, TcpConnectsUseTheirOwnAlarm) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  script.block_fd = fds[0];
  // The local alarm is set to ten minutes, so an attempt that took the wrong one of the two would
  // not return in any reasonable time.
  sql03_set_connect_timing({600000, 100, 1});  // only the TCP alarm is short
  uint8_t result;
  EXPECT_EQ(connect(&result, "not-this-host.invalid"), 11);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text(), "connection timed out");
  close(fds[0]);
  close(fds[1]);
}

// No timer of the process runs, not even a repeating one.
void expect_no_timer() {
  struct itimerval now;
  getitimer(ITIMER_REAL, &now);
  EXPECT_EQ(now.it_value.tv_sec, 0);
  EXPECT_EQ(now.it_value.tv_usec, 0);
  EXPECT_EQ(now.it_interval.tv_sec, 0);
  EXPECT_EQ(now.it_interval.tv_usec, 0);
}

TEST_F(SessionLayer, WithoutAnApplicationAlarmNoneRemains) {
  uint8_t result;
  connect(&result);
  ASSERT_EQ(result, 0);
  expect_no_timer();
}

// A connect that is busy between two waits when its alarm goes off sees no
// interrupted call; its next wait must still end.
uint8_t s_connect_busy_then_wait(sql03_connection_record*, uint8_t, char* errtext) {
  ++script.connects;
  // A limit of 20 seconds, so that a missing alarm ends in a clear text and not in an endless
  // loop.
  const long long give_up = [] {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000 + 20000;
  }();
  for (;;) {  // busy, not waiting: the alarm interrupts nothing
    if (sql03_timeout) break;
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    if (ts.tv_sec * 1000LL + ts.tv_nsec / 1000000 > give_up) {
      fail(errtext, "alarm never went off");
      return 1;
    }
  }
  // With no descriptors poll is a plain wait. The first alarm is already spent by now, so only a
  // repeating one can end the wait early with EINTR.
  int waited = poll(nullptr, 0, 20000);
  const bool interrupted = waited < 0 && errno == EINTR;
  // The attempt fails with result 1 either way, so the text is what tells the test which case
  // occurred.
  fail(errtext, interrupted ? "next wait interrupted" : "next wait not interrupted");
  return 1;
}

TEST_F(SessionLayer, AlarmThatWentOffBetweenWaitsStillEndsTheNextWait) {
  sql03_protocol_ops ops = kScripted;
  ops.connect = s_connect_busy_then_wait;
  sql03_set_protocol(sql03_protocol_local, &ops);
  sql03_set_connect_timing({100, 100, 1});
  uint8_t result;
  EXPECT_EQ(connect(&result), 11);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text(), "next wait interrupted");
  expect_no_timer();  // the repeating alarm of the attempt is gone with it
}

TEST_F(SessionLayer, ApplicationsRepeatingAlarmKeepsItsPeriod) {
  // The first pair is the period and the second the time to the first alarm: 100 seconds, then
  // every 7. Restoring just the remaining time would lose the period.
  ApplicationAlarm app({{7, 0}, {100, 0}});

  uint8_t result;
  connect(&result);
  EXPECT_EQ(result, 0);
  struct itimerval now;
  getitimer(ITIMER_REAL, &now);
  EXPECT_EQ(now.it_interval.tv_sec, 7);
  EXPECT_EQ(now.it_interval.tv_usec, 0);
  EXPECT_GE(now.it_value.tv_sec, 90);
}

// SIGINT with no handler before the first connect ends the process with
// exit code 5 while no reply is awaited.
TEST_F(SessionLayer, SigintWithoutHandlerEndsWithExitCode5) {
  auto child = lorva_test::run_in_child([this] {
    // Set before the connect, since that is when the layer installs its catcher and looks at what
    // was there before.
    signal(SIGINT, SIG_DFL);
    if (connect() != 1) return 1;
    raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_code, 5);

  // Before the first connect the signal is the application's alone.
  auto before = lorva_test::run_in_child([] {
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
    return 0;
  });
  EXPECT_TRUE(before.signaled);
  EXPECT_EQ(before.signal, SIGINT);
}

volatile sig_atomic_t app_sigints = 0;
void app_sigint_handler(int) { app_sigints = app_sigints + 1; }

TEST_F(SessionLayer, SigintReachesTheApplicationsHandler) {
  auto child = lorva_test::run_in_child([this] {
    signal(SIGINT, app_sigint_handler);
    if (connect() != 1) return 1;
    // If it were kept as such, the catcher would pass the signal to itself and the application's
    // handler would not be reached.
    connect();  // the catcher is not kept as "the application's handler"
    raise(SIGINT);
    return app_sigints == 1 ? 0 : 2;
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_code, 0);
}

TEST_F(SessionLayer, SigintDuringAReceiveCancelsAndTheReplyIsTaken) {
  int reply[2], notes[2];
  ASSERT_EQ(pipe(reply), 0);
  ASSERT_EQ(pipe(notes), 0);
  int32_t ref = connect();
  ASSERT_EQ(request(ref), 0);
  // Set after the connect and the request, because a blocking descriptor would also hold up the
  // connect, and no byte would come to end it.
  script.block_fd = reply[0];
  script.notify_fd = notes[1];
  pthread_t main_thread = pthread_self();
  std::thread kernel([&] {
    char c;
    if (read(notes[0], &c, 1) != 1 || c != 'w') return;  // the receive waits
    // Aimed at the receiving thread: a signal to the whole process could be taken by this helper,
    // and the read would not be interrupted.
    pthread_kill(main_thread, SIGINT);
    if (read(notes[0], &c, 1) != 1 || c != 'c') return;  // the cancel arrived
    (void)!write(reply[1], "r", 1);                      // the cancelled order's reply
  });
  uint16_t len;
  uint8_t result = receive(ref, &len);
  kernel.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(script.cancels, 1);
  // State 4 and not 5: the cancel came first, and the reply read afterwards completed the order.
  EXPECT_EQ(state(ref), 4);
  EXPECT_EQ(len, script.reply_length);
  for (int fd : {reply[0], reply[1], notes[0], notes[1]}) close(fd);
}

// A receive that returns before it could answer a SIGINT drops it: the
// order is answered, and a late cancel could only hit the next one.
uint8_t s_receive_with_sigint(sql03_connection_record* session, char* errtext) {
  raise(SIGINT);  // arrives while the reply is awaited, but no wait is interrupted
  return s_receive(session, errtext);
}

TEST_F(SessionLayer, SigintUnansweredByTheReceiveIsDropped) {
  sql03_protocol_ops ops = kScripted;
  ops.receive = s_receive_with_sigint;
  sql03_set_protocol(sql03_protocol_local, &ops);
  int32_t ref = connect();
  ASSERT_EQ(request(ref), 0);
  EXPECT_EQ(receive(ref), 0);
  EXPECT_EQ(script.cancels, 0);
  EXPECT_EQ(state(ref), 4);
  // A second round on the same session shows that the dropped signal left nothing behind that
  // would cancel the next order.
  ASSERT_EQ(request(ref), 0);
  EXPECT_EQ(receive(ref), 0);
  EXPECT_EQ(script.cancels, 0);
}

TEST_F(SessionLayer, SigtermDuringAConnectCleansUpAndEndsTheProcess) {
  auto child = lorva_test::run_in_child([this] {
    int block[2], notes[2];
    if (pipe(block) != 0 || pipe(notes) != 0) return 1;
    script.block_fd = block[0];
    script.notify_fd = notes[1];
    pthread_t main_thread = pthread_self();
    std::thread killer([&] {
      char c;
      if (read(notes[0], &c, 1) == 1) pthread_kill(main_thread, SIGTERM);
    });
    // The process is expected to end inside the connect, so there is no point at which the thread
    // could be joined.
    killer.detach();
    connect();
    return 2;  // not reached: the signal ends the process
  });
  EXPECT_TRUE(child.signaled);
  EXPECT_EQ(child.signal, SIGTERM);
  EXPECT_EQ(child.out, "cleanup\n");
  EXPECT_NE(lorva_test::read_file(lorva_test::diag_file())
                .find("sql03_catch_signal: caught signal 15 \n"),
            std::string::npos);
}

// SIGTERM that arrives while an attempt opens the session, noticed only
// when the attempt has succeeded.
uint8_t s_connect_then_sigterm(sql03_connection_record* session, uint8_t service,
                               char* errtext) {
  // Raised before the session is opened and without a wait to interrupt, so the layer can act on
  // it only after s_connect has returned success.
  raise(SIGTERM);
  return s_connect(session, service, errtext);
}
uint8_t s_release_noted(sql03_connection_record* session, char* errtext) {
  (void)!write(1, "release\n", 8);
  return s_release(session, errtext);
}
volatile sig_atomic_t app_sigterms = 0;

TEST_F(SessionLayer, SigtermAsTheConnectSucceeds) {
  sql03_protocol_ops ops = kScripted;
  ops.connect = s_connect_then_sigterm;
  ops.release = s_release_noted;
  sql03_set_protocol(sql03_protocol_local, &ops);
  // The signal is going to end the process: the new session is released
  // first, so that none of its objects stays behind.
  auto ending = lorva_test::run_in_child([this] {
    signal(SIGTERM, SIG_DFL);
    connect();
    return 2;  // not reached
  });
  EXPECT_TRUE(ending.signaled);
  EXPECT_EQ(ending.signal, SIGTERM);
  // Just the release and no "cleanup": once the attempt has succeeded there is a session to
  // release, unlike in the test above, where the signal broke off an unfinished attempt.
  EXPECT_EQ(ending.out, "release\n");
  // The application's handler lets the process go on: the connect stands.
  auto going_on = lorva_test::run_in_child([this] {
    signal(SIGTERM, [](int) { app_sigterms = app_sigterms + 1; });
    uint8_t result = 99;
    if (connect(&result) != 1 || result != 0) return 3;
    if (state(1) != sql03_state_connected || script.releases != 0) return 4;
    return app_sigterms == 1 ? 0 : 5;
  });
  EXPECT_TRUE(going_on.exited);
  EXPECT_EQ(going_on.exit_code, 0) << going_on.err;
  EXPECT_EQ(going_on.out, "");
}

TEST_F(SessionLayer, ConnectSignalsAreGivenBack) {
  auto child = lorva_test::run_in_child([this] {
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    uint8_t result;
    connect(&result);
    if (result != 0) return 1;
    struct sigaction hup, term, pipe_sa, sigint;
    sigaction(SIGHUP, nullptr, &hup);
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGPIPE, nullptr, &pipe_sa);
    sigaction(SIGINT, nullptr, &sigint);
    if (hup.sa_handler != SIG_DFL || term.sa_handler != SIG_DFL) return 2;
    // SIGHUP, SIGTERM and SIGPIPE are taken over for the time of the connect only, so each must be
    // back at its default action here.
    if (pipe_sa.sa_handler != SIG_DFL) return 3;
    // The SIGINT catcher stays, without SA_RESTART.
    if (!(sigint.sa_flags & SA_SIGINFO) || (sigint.sa_flags & SA_RESTART)) return 4;
    // An ignored SIGHUP stays ignored during the connect.
    signal(SIGHUP, SIG_IGN);
    connect(&result);
    sigaction(SIGHUP, nullptr, &hup);
    return hup.sa_handler == SIG_IGN ? 0 : 5;
  });
  EXPECT_EQ(child.exit_code, 0);
}

}  // namespace
