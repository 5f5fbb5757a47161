// The local protocol against crafted comseg lists and a kernel played by
// the test: the list-entry search, the lock word, the kernel queue look-up,
// the fields a connect writes into a small segment or a big-segment slot,
// sharing of the big segment between sessions, the marks of a release,
// and the receive's handling of a semaphore the kernel removed.
#include "client/rte/local_session.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/spool_files.h"
#include "testing/rte_support.h"

namespace {

// The comma expression sets SQLADIAG while the program's globals are initialised, before gtest
// runs a test, so the first diagnostic message already finds the test's file name. SetUp only
// mentions the variable to keep it in use.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// The serving thread, the test thread and the client all touch the segment words, so get() and
// put() use atomic access with full ordering. The address must be a multiple of 4, which the fixed
// slot layout further down guarantees for big-segment slots.
int32_t get(const unsigned char* seg, size_t offset) {
  return __atomic_load_n(reinterpret_cast<const int32_t*>(seg + offset), __ATOMIC_SEQ_CST);
}
void put(unsigned char* seg, size_t offset, int32_t value) {
  __atomic_store_n(reinterpret_cast<int32_t*>(seg + offset), value, __ATOMIC_SEQ_CST);
}
// Reads the second 16-bit word of the packet header, the one answer() fills with the total length
// and a release sets to 20. Being copied bytewise, it needs no aligned address, but it is also not
// an atomic read.
uint16_t max_send_len(const unsigned char* seg) {
  uint16_t v;
  memcpy(&v, seg + sql33_cs_packet + 2, 2);
  return v;
}

// Waits (up to 20 s) until a process is blocked on the semaphore: the
// receive has passed its first checks and waits for the kernel.
bool someone_waits_on(int semid) {
  // GETNCNT is the number of waiters for the semaphore's value to rise. If the semaphore has been
  // removed, semctl gives -1, so the condition stays false until the time runs out and the caller
  // gets false.
  return lorva_test::wait_until([semid] { return semctl(semid, 0, GETNCNT) > 0; });
}

// The diagnostic line of message `number` with `text`.
std::string line(int number, const std::string& text) {
  return " " + std::to_string(number) + " " + text;
}

// ---- Crafted comseg lists ------------------------------------------------------

struct ListBuilder {
  // The raw image of a list: a 4-byte count, then one 4-byte offset per place, then entries of 20
  // bytes wherever entry() puts them. Count, offsets and size are independent here, so a case can
  // make them contradict one another.
  std::vector<unsigned char> bytes;
  explicit ListBuilder(uint32_t count, size_t size) : bytes(size, 0) {
    // A list may be built shorter than its own count word: with size 3 only three bytes are
    // copied, which keeps the copy inside the vector.
    memcpy(bytes.data(), &count, size < 4 ? size : 4);
  }
  ListBuilder& offset(size_t index, uint32_t value) {
    // Nothing checks the place number or, in entry(), the position: both must lie within the size
    // given to the constructor. Place 5 of a list of six writes bytes 24 to 27, just before the
    // first entry at 28.
    memcpy(bytes.data() + 4 + 4 * index, &value, 4);
    return *this;
  }
  ListBuilder& entry(size_t at, sql33_list_entry e) {
    memcpy(bytes.data() + at, &e, sizeof e);
    return *this;
  }
};

// The session the searches ask for. The foreign entries in the next test differ from it in exactly
// one of the three values, so a search that ignored pid, semaphore or reference would return one
// of them and fail.
constexpr int32_t kPid = 4242, kRef = 3, kSem = 77;

// Entries are initialised in the order pid, semaphore, reference, shmid, lock offset. A refusal
// has shmid -1 and the negated code in the lock offset, so -5 stands for code 5.
TEST(ComsegList, FindsTheSessionsEntry) {
  const sql33_list_entry other_pid = {4243, kSem, kRef, 10, 100};
  const sql33_list_entry other_ref = {kPid, kSem, 4, 11, 200};
  const sql33_list_entry other_sem = {kPid, 78, kRef, 12, 300};
  const sql33_list_entry good = {kPid, kSem, kRef, 13, 400};
  const sql33_list_entry good_later = {kPid, kSem, kRef, 14, 500};
  const sql33_list_entry refused = {kPid, kSem, kRef, -1, -5};
  const sql33_list_entry refused_later = {kPid, kSem, kRef, -1, -9};

  struct Case {
    const char* name;
    ListBuilder list;
    bool found;
    int32_t shmid;
    int32_t lock_offset;
  };
  // Six places, entries from byte 28 on (4 + 6 * 4), 20 bytes apart.
  auto six = [] { return ListBuilder(6, 4 + 24 * 6); };
  std::vector<Case> cases;
  // Places 0 and 4 hold offset 0 and count as empty; the matching entry sits in the last place, 5.
  // The search must therefore go past gaps and run through the whole count instead of stopping at
  // the first zero.
  cases.push_back({"entries of other sessions and empty places skipped",
                   six().offset(0, 0).offset(1, 28).offset(2, 48).offset(3, 68).offset(5, 88)
                       .entry(28, other_pid).entry(48, other_ref).entry(68, other_sem)
                       .entry(88, good),
                   true, 13, 400});
  cases.push_back({"the first good entry wins",
                   six().offset(0, 28).offset(1, 48).entry(28, good).entry(48, good_later),
                   true, 13, 400});
  cases.push_back({"a refused entry followed by a good one: the good one",
                   six().offset(0, 28).offset(1, 48).entry(28, refused).entry(48, good),
                   true, 13, 400});
  // A refusal still counts as found: the caller has to look at the shmid to tell it from an
  // accepted session. It is returned only if no good entry of the same session turns up later in
  // the list.
  cases.push_back({"a refused entry alone is the answer",
                   six().offset(0, 28).entry(28, refused), true, -1, -5});
  cases.push_back({"of two refused entries the first",
                   six().offset(0, 28).offset(1, 48).entry(28, refused).entry(48, refused_later),
                   true, -1, -5});
  cases.push_back({"no entry of the session", six().offset(0, 28).entry(28, other_pid), false, 0,
                   0});
  cases.push_back({"an empty list", ListBuilder(0, 4), false, 0, 0});
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    sql33_list_entry e;
    // The pattern makes a field that the search left unwritten show up as 0x55555555, which
    // matches none of the expected values.
    memset(&e, 0x55, sizeof e);
    ASSERT_EQ(sql33_get_list_entry(k.list.bytes.data(), k.list.bytes.size(), kPid, kRef, kSem, &e),
              k.found);
    if (k.found) {
      EXPECT_EQ(e.shmid, k.shmid);
      EXPECT_EQ(e.lock_offset, k.lock_offset);
      EXPECT_EQ(e.pid, kPid);
    }
  }
}

TEST(ComsegList, CorruptListsGiveNoEntry) {
  const sql33_list_entry good = {kPid, kSem, kRef, 13, 400};
  struct Case {
    const char* name;
    ListBuilder list;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  // 3 entries need 4 + 24 * 3 = 76 bytes.
  cases.push_back({"size 70 for 3 entries", ListBuilder(3, 70).offset(0, 16).entry(16, good),
                   {"sql33_get_csl: corrupted comseg list size 70 \n",
                    "               entries 3 entrysiz 20 \n"}});
  // Place 1 holds a perfectly good entry at byte 12, and still the result must be "no entry": a
  // bad offset ends the search instead of being skipped.
  cases.push_back({"misaligned offset 6",
                   ListBuilder(2, 4 + 24 * 2).offset(0, 6).offset(1, 12).entry(12, good),
                   {"sql33_get_csl: misaligned offset 0x00000006 \n",
                    "               at entry 0 of 2\n"}});
  // In 32 bits 4 + 24 * 0xFFFFFFFF comes to -20 as a signed number, which a size of 64 would seem
  // to satisfy. The check must not be done in a way that accepts this count.
  cases.push_back({"a count that would wrap the size check",
                   ListBuilder(0xFFFFFFFFu, 64),
                   {"sql33_get_csl: corrupted comseg list size 64 \n"}});
  // The offset is aligned and lies inside the 28 bytes, but an entry of 20 bytes from 12 on ends
  // at 32, four bytes too far. Checking only the start of an entry would miss this.
  cases.push_back({"an offset whose entry runs past the list",
                   ListBuilder(1, 4 + 24).offset(0, 12),
                   {"sql33_get_csl: offset 0x0000000c beyond the list \n"}});
  // Three bytes cannot hold the count, so the size must be checked before the count is read at
  // all.
  cases.push_back({"shorter than its count", ListBuilder(0, 3), {"corrupted comseg list size 3"}});
  for (Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh mark for each case: several cases expect similar texts, and a line written for an
    // earlier one must not satisfy a later one.
    lorva_test::DiagMark mark;
    sql33_list_entry e;
    EXPECT_FALSE(
        sql33_get_list_entry(k.list.bytes.data(), k.list.bytes.size(), kPid, kRef, kSem, &e));
    for (const std::string& line : k.lines) {
      EXPECT_NE(mark.text().find(line), std::string::npos) << line;
    }
  }
}

// The call returns what the word held before: 0 means the caller has just taken the lock, 1 that
// it was taken already. It does not wait, and the word stays 1 in both cases; storing 0 frees it.
TEST(ComsegList, InterlockTakesAndFreesTheLock) {
  int32_t lock = 0;
  EXPECT_EQ(e76_interlock(&lock), 0);  // taken now
  EXPECT_EQ(lock, 1);
  EXPECT_EQ(e76_interlock(&lock), 1);  // held by someone
  lock = 0;
  EXPECT_EQ(e76_interlock(&lock), 0);
}

// ---- A kernel played by the test --------------------------------------------------

constexpr size_t kSlotSize = 4 + sql33_small_segment_size;
constexpr size_t kFirstSlot = 64;
constexpr int kSlots = 3;
// Layout of the big segment: 64 bytes in front, then the slots back to back. A slot is a 4-byte
// lock word followed by the same fields as a small segment.
constexpr size_t kBigSize = kFirstSlot + kSlots * kSlotSize;
// The first slot starts at 64, so a slot size divisible by 4 keeps the lock words and the 32-bit
// fields behind them aligned in all slots, as the atomic accesses require.
static_assert(kSlotSize % 4 == 0);

// Serves the kernel queue of DB1 in a thread; the connect answers are
// replaceable. Requests are answered by the test itself (answer()).
struct FakeKernel {
  // Declared first and so destroyed last: DBSPOOL keeps pointing at this root until the destructor
  // has stopped the thread and removed the IPC objects.
  lorva_test::SpoolRoot spool{"DB1"};
  int queue = -1;
  int list_id = -1;
  int big_id = -1;
  unsigned char* list = nullptr;
  unsigned char* big = nullptr;
  std::thread thread;
  // Guards kernel_sems and small_segments, which the serving thread fills while the test thread
  // may look up a segment. The counters are atomics instead, and next_slot is used by the serving
  // thread alone.
  std::mutex mutex;
  std::vector<int> kernel_sems;
  std::map<int, unsigned char*> small_segments;  // by the client's shmid
  std::atomic<int> cancels{0}, dumps{0}, big_connects{0}, small_connects{0};
  std::atomic<int32_t> cancelled_reference{0};
  int next_slot = 0;
  // Answers to connect messages; the defaults accept.
  std::function<void(const sql33_queue_message&)> on_big;
  // start() installs the defaults, so a test replaces a handler after start() and before its first
  // connect. The handlers run in the serving thread, and nothing locks them against a replacement
  // while a message is being served.
  std::function<void(const sql33_queue_message&)> on_small;

  // System V objects outlive the process that made them, so an aborted run can leave a queue under
  // this key. Creation with IPC_EXCL would then fail; the look-up here passes no IPC_CREAT and so
  // never makes a queue itself.
  static void remove_stale_queue(key_t key) {
    int old = msgget(key, 0);
    if (old >= 0) msgctl(old, IPC_RMID, nullptr);
  }

  // `list_size` 0: no comseg list (clients take the small connect).
  bool start(size_t list_size) {
    spool_file("ipc/db:DB1");
    spool_file("diag/DB1");
    key_t key = sql41_get_server_key("DB1");
    remove_stale_queue(key);
    queue = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    if (queue < 0) return false;
    if (list_size > 0) {
      key_t lkey = sql41_get_csl_key("DB1");
      // Size 0 finds an existing segment whatever its size, which matters because the tests use
      // lists of different lengths under the same key.
      int old = shmget(lkey, 0, 0);
      if (old >= 0) shmctl(old, IPC_RMID, nullptr);
      list_id = shmget(lkey, list_size, IPC_CREAT | IPC_EXCL | 0600);
      // The big segment has no key of its own. The client learns its id from the shmid in its list
      // entry.
      big_id = shmget(IPC_PRIVATE, kBigSize, IPC_CREAT | 0600);
      if (list_id < 0 || big_id < 0) return false;
      list = static_cast<unsigned char*>(shmat(list_id, nullptr, 0));
      big = static_cast<unsigned char*>(shmat(big_id, nullptr, 0));
      memset(list, 0, list_size);
      memset(big, 0, kBigSize);
      uint32_t count = kSlots;
      // The count is written only if the list can hold three entries, that is from 76 bytes on.
      // For the shorter list of 70 bytes the count stays 0, and the tests that want a corrupt list
      // write the 3 themselves.
      if (list_size >= 4 + 24 * kSlots) memcpy(list, &count, 4);
    }
    on_big = [this](const sql33_queue_message& m) { accept_big(m); };
    on_small = [this](const sql33_queue_message& m) { accept_small(m); };
    // Started last, because the thread may receive a message at once and then uses the queue, the
    // list, the big segment and both handlers.
    thread = std::thread([this] { serve(); });
    return true;
  }

  void spool_file(const std::string& name) { spool_file_at(spool.file(name)); }
  static void spool_file_at(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    if (f != nullptr) fclose(f);
  }

  ~FakeKernel() {
    // Removing the queue is what ends the thread: its blocked msgrcv fails and serve() returns.
    // Only after the join may the segments be detached, since a handler could still be writing to
    // them. If a test has removed the queue itself, this call fails without consequence.
    if (queue >= 0) msgctl(queue, IPC_RMID, nullptr);
    if (thread.joinable()) thread.join();
    for (auto& [id, seg] : small_segments) shmdt(seg);
    if (list != nullptr) shmdt(list);
    if (big != nullptr) shmdt(big);
    if (list_id >= 0) shmctl(list_id, IPC_RMID, nullptr);
    if (big_id >= 0) shmctl(big_id, IPC_RMID, nullptr);
    for (int s : kernel_sems) semctl(s, 0, IPC_RMID);
  }

  void serve() {
    for (;;) {
      sql33_queue_message m;
      // Type 0 takes messages of any type in the order they arrived, and MSG_NOERROR cuts an
      // overlong one instead of failing. Apart from an interruption by a signal, an error ends the
      // loop, which is how the removal of the queue stops the thread.
      ssize_t n = msgrcv(queue, &m, sql33_queue_body_size, 0, MSG_NOERROR);
      if (n < 0) {
        if (errno == EINTR) continue;
        return;
      }
      switch (m.mtype) {
        case sql33_msg_connect_big:
          ++big_connects;
          on_big(m);
          break;
        case sql33_msg_connect_small:
          ++small_connects;
          on_small(m);
          break;
        case sql33_msg_cancel:
          // The reference is stored before the counter goes up, so a test that has seen cancels
          // become non-zero can rely on reading the right reference.
          cancelled_reference = m.body[0];
          ++cancels;
          break;
        case sql33_msg_dump:
          ++dumps;
          break;
      }
    }
  }

  int new_kernel_sem() {
    int s = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    // System V ids may be 0, which in a segment could not be told from a field nobody has filled.
    // The replacement is made while semaphore 0 still exists, so it is bound to get another id.
    if (s == 0) {
      int again = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
      semctl(0, 0, IPC_RMID);
      s = again;
    }
    std::lock_guard<std::mutex> lock(mutex);
    kernel_sems.push_back(s);
    return s;
  }

  static void post(int semid) {
    // Raises the semaphore by one, which never blocks and wakes a waiter. The result is ignored:
    // posting to a semaphore that has been removed meanwhile simply does nothing.
    struct sembuf op = {0, 1, 0};
    semop(semid, &op, 1);
  }

  // Points behind the lock word, at the fields, while slot_offset() gives the place of the lock
  // word itself, as list entries carry it. For slot 0 the lock word is at 64 and the fields start
  // at 68.
  unsigned char* slot(int index) { return big + kFirstSlot + index * kSlotSize + 4; }
  int32_t slot_offset(int index) const {
    return static_cast<int32_t>(kFirstSlot + index * kSlotSize);
  }

  // Lists an entry for the connecting client at list place `index`.
  void list_entry(int index, const sql33_queue_message& m, int32_t shmid, int32_t offset) {
    // In the connect message body[0] is the client's reference, body[2] its own semaphore and
    // body[3] its pid. The three list places have their entries at bytes 16, 36 and 56, so a
    // second entry for the same place overwrites the first.
    const sql33_list_entry e = {m.body[3], m.body[2], m.body[0], shmid, offset};
    const uint32_t at = static_cast<uint32_t>(4 + 4 * kSlots + 20 * index);
    memcpy(list + at, &e, sizeof e);
    memcpy(list + 4 + 4 * index, &at, 4);
  }

  // Accepts a session in the next slot, going round after three. Everything is written before the
  // final post, because the post lets the client go on and read it. The counter is set to 1 to
  // match the 1 in the client's own counter after a connect; unequal counters would make the first
  // request fail as unbalanced.
  void accept_big(const sql33_queue_message& m) {
    int index = next_slot++ % kSlots;
    unsigned char* seg = slot(index);
    put(seg, sql33_cs_kernel_sem, new_kernel_sem());
    put(seg, sql33_cs_kernel_ref, 500 + index);
    put(seg, sql33_cs_ukp_counter, 1);
    list_entry(index, m, big_id, slot_offset(index));
    post(m.body[2]);
  }

  // Attaches the segment the client made, whose id is in body[1], and keeps it attached until the
  // destructor. That lets a test inspect the fields even after the client has released the
  // session.
  void accept_small(const sql33_queue_message& m) {
    void* at = shmat(m.body[1], nullptr, 0);
    if (at == reinterpret_cast<void*>(-1)) return;  // the client gave up already
    unsigned char* seg = static_cast<unsigned char*>(at);
    {
      std::lock_guard<std::mutex> lock(mutex);
      small_segments[m.body[1]] = seg;
    }
    // Filled in before the post, as for the big segment. Copying the client's counter makes both
    // counters equal, which means that no request is open.
    put(seg, sql33_cs_kernel_sem, new_kernel_sem());
    put(seg, sql33_cs_kernel_ref, 900);
    put(seg, sql33_cs_ukp_counter, get(seg, sql33_cs_apc_counter));
    post(m.body[2]);
  }

  // Gives nullptr for a segment that accept_small() has not taken, for instance one turned down by
  // refuse_small(). A returned pointer stays valid until the fake kernel is destroyed.
  unsigned char* small_segment(int shmid) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = small_segments.find(shmid);
    return it == small_segments.end() ? nullptr : it->second;
  }

  // Answers the request in `seg` with `body`, as a kernel does.
  static void answer(unsigned char* seg, const std::string& body, bool wake = true) {
    unsigned char* packet = seg + sql33_cs_packet;
    // The length covers the header of 20 bytes and the body, so "reply bytes" with 11 characters
    // gives 31. It is written to both length words; the receive reports the second one when it
    // finds it illegal.
    uint16_t total = static_cast<uint16_t>(sql03_header_size + body.size());
    memset(packet, 0, sql03_header_size);
    memcpy(packet, &total, 2);
    memcpy(packet + 2, &total, 2);
    memcpy(packet + sql03_header_size, body.data(), body.size());
    // Making the counters equal is what marks the reply as complete, so it comes after the packet
    // has been written and before the wake-up. In the other order the client could read half a
    // reply or go back to waiting.
    put(seg, sql33_cs_ukp_counter, get(seg, sql33_cs_apc_counter));
    if (wake) post(get(seg, sql33_cs_app_sem));
  }
};

struct Outcome {
  // No test expects 255, so a call that fails to set its result is noticed.
  uint8_t result = 255;
  std::string text;
};

struct LocalProtocol : ::testing::Test {
  void SetUp() override {
    (void)diag_ready;
    sql03_reset_for_tests();
    sql03_init();
    // Short timing keeps connects that are refused or left unanswered from holding up the run.
    // TearDown sets much larger figures again, so that the short ones do not reach other tests of
    // the same process.
    sql03_set_connect_timing({5000, 5000, 1});
  }
  void TearDown() override {
    sql03_finish();
    sql03_reset_for_tests();
    sql03_set_connect_timing({60000, 120000, 3000});
    // Runs after the test body, so the fake kernel is already gone. Its semaphores and big segment
    // would not count anyway: they have key 0, while the keys looked for contain the pid and are
    // never 0.
    EXPECT_TRUE(lorva_test::leftovers("sem").empty());
    EXPECT_TRUE(lorva_test::leftovers("shm").empty());
  }
  // Calls the public connect with fixed-width, blank-padded names; an all-blank node leads to the
  // local protocol. The error text is a field of fixed width without a terminating zero, so it is
  // taken at full width and then stripped of blanks, which makes an untouched blank text compare
  // equal to "".
  static Outcome connect(int32_t* reference, uint8_t service = 0) {
    std::string node(sql_servernode_width, ' ');
    std::string db = "DB1";
    db.resize(sql_serverdb_width, ' ');
    char errtext[sql_errtext_width];
    Outcome o;
    sqlaconnect(0, node.data(), db.data(), service, reference, errtext, &o.result);
    o.text.assign(errtext, sql_errtext_width);
    while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
    return o;
  }
  static Outcome request(int32_t reference, std::vector<unsigned char>& packet, int16_t length) {
    char errtext[sql_errtext_width];
    Outcome o;
    sqlarequest(reference, packet.data(), length, errtext, &o.result);
    o.text.assign(errtext, sql_errtext_width);
    while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
    return o;
  }
  static Outcome receive(int32_t reference, std::vector<unsigned char>& packet, uint16_t* length) {
    char errtext[sql_errtext_width];
    Outcome o;
    sqlareceive(reference, packet.data(), length, errtext, &o.result);
    o.text.assign(errtext, sql_errtext_width);
    while (!o.text.empty() && o.text.back() == ' ') o.text.pop_back();
    return o;
  }
  // Ends a session of one case of a table and starts the next case afresh.
  static void release_and_reset(int32_t reference) {
    // SetUp runs once per test and not per case, so a table loop has to bring the connection table
    // back to its initial state itself. The release must come first, while the table still knows
    // the session's objects.
    sqlarelease(reference);
    sql03_reset_for_tests();
    sql03_init();
  }
  // References count from 1, the table from 0. The result refers to the live entry, so tests that
  // need its ids after a release or from another thread copy the struct first.
  static const sql03_local_part& local(int32_t reference) {
    return sql03_connection[reference - 1].local;
  }
};

TEST_F(LocalProtocol, KernelQueueLookUp) {
  // Uses no fake kernel, in order to go through the three stages one by one: no database file, a
  // file without a queue, and both. Only the last one may succeed; the first two give result 5.
  lorva_test::SpoolRoot spool("DB1");
  int32_t queue = 0;
  uid_t owner = 0;
  char errtext[sql_errtext_width];
  memset(errtext, ' ', sizeof errtext);
  EXPECT_EQ(sql32_kernel_queue_id("DB1", &queue, &owner, errtext), 5);
  EXPECT_EQ(std::string(errtext, 20), "database not running");

  FakeKernel::spool_file_at(spool.file("ipc/db:DB1"));
  FakeKernel::remove_stale_queue(sql41_get_server_key("DB1"));
  lorva_test::DiagMark mark;
  memset(errtext, ' ', sizeof errtext);
  EXPECT_EQ(sql32_kernel_queue_id("DB1", &queue, &owner, errtext), 5);
  EXPECT_NE(mark.text().find("sql32_knl_qid: database 'DB1' is not running \n"), std::string::npos);

  int made = msgget(sql41_get_server_key("DB1"), IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(made, 0);
  memset(errtext, ' ', sizeof errtext);
  EXPECT_EQ(sql32_kernel_queue_id("DB1", &queue, &owner, errtext), 0);
  EXPECT_EQ(queue, made);
  // A new queue belongs to the effective user of its creator, here the test itself.
  EXPECT_EQ(owner, geteuid());
  msgctl(made, IPC_RMID, nullptr);
}

// Follows the client's counter through a whole session: 1 after the connect, 2 after one request,
// and 102 after the release, which adds 100.
TEST_F(LocalProtocol, SmallConnectFillsTheSegmentAndReleaseMarksIt) {
  FakeKernel k;
  ASSERT_TRUE(k.start(0));
  int32_t ref = 0;
  Outcome c = connect(&ref);
  ASSERT_EQ(c.result, 0) << c.text;
  const sql03_local_part l = local(ref);
  EXPECT_EQ(l.kind, sql33_kind_small);
  EXPECT_EQ(sql03_connection[ref - 1].kernel_reference, 900);
  unsigned char* seg = k.small_segment(l.shmid);
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(get(seg, sql33_cs_flags) & 1, 1);
  EXPECT_EQ(get(seg, sql33_cs_state), 0);
  EXPECT_EQ(get(seg, sql33_cs_shmid), l.shmid);
  EXPECT_EQ(get(seg, sql33_cs_app_pid), getpid());
  EXPECT_EQ(get(seg, sql33_cs_app_sem), l.own_semid);
  EXPECT_EQ(get(seg, sql33_cs_app_ref), ref);
  EXPECT_EQ(get(seg, sql33_cs_apc_counter), 1);
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(l.shmid, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_segsz, 8324u);
  EXPECT_EQ(ds.shm_perm.mode & 0777, 0600u);
  // Both objects are recorded in id files.
  EXPECT_TRUE(lorva_test::file_exists(k.spool.us_dir() + "/-s" + std::to_string(l.own_semid)));
  EXPECT_TRUE(lorva_test::file_exists(k.spool.us_dir() + "/-m" + std::to_string(l.shmid)));

  // One request: the packet lands in the segment, the kernel is woken.
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  // The pattern starts at byte 20, behind the header, so the comparison of 64 bytes shows that the
  // body arrived at the right distance from the start of the packet.
  for (int i = 20; i < 64; ++i) packet[i] = static_cast<unsigned char>(i);
  ASSERT_EQ(request(ref, packet, 64).result, 0);
  EXPECT_EQ(get(seg, sql33_cs_apc_counter), 2);
  // The fake kernel never waits on this semaphore, so the one post of the request stays visible as
  // the value 1.
  EXPECT_EQ(semctl(l.kernel_semid, 0, GETVAL), 1);
  EXPECT_EQ(memcmp(seg + sql33_cs_packet, packet.data(), 64), 0);
  FakeKernel::answer(seg, "reply bytes");
  uint16_t got = 0;
  Outcome r = receive(ref, packet, &got);
  ASSERT_EQ(r.result, 0) << r.text;
  EXPECT_EQ(got, 31);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.data()) + 20, 11), "reply bytes");

  sqlarelease(ref);
  // The client has let go of the segment, but the fake kernel's attachment keeps it readable. A
  // release leaves state 1 and a packet length of 20, a header without a body, for the kernel to
  // find.
  EXPECT_EQ(get(seg, sql33_cs_state), 1);
  EXPECT_EQ(max_send_len(seg), 20);
  EXPECT_EQ(get(seg, sql33_cs_apc_counter), 102);
  EXPECT_TRUE(k.spool.id_files().empty());
  EXPECT_FALSE(lorva_test::ipc_exists("sem", l.own_semid));
}

// The request counter wraps at 2^32 (after 2^31 requests, or as a broken
// kernel left it) instead of overflowing, at a request and at the release.
TEST_F(LocalProtocol, CountersWrapInsteadOfOverflowing) {
  FakeKernel k;
  ASSERT_TRUE(k.start(0));
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  unsigned char* seg = k.small_segment(local(ref).shmid);
  ASSERT_NE(seg, nullptr);
  // Both counters are moved together, since a request on unequal counters is turned down as
  // unbalanced. One more than INT32_MAX must then come out as INT32_MIN.
  put(seg, sql33_cs_apc_counter, INT32_MAX);
  put(seg, sql33_cs_ukp_counter, INT32_MAX);
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  ASSERT_EQ(request(ref, packet, 30).result, 0);
  EXPECT_EQ(get(seg, sql33_cs_apc_counter), INT32_MIN);
  FakeKernel::answer(seg, "after the wrap");
  uint16_t got = 0;
  Outcome r = receive(ref, packet, &got);
  ASSERT_EQ(r.result, 0) << r.text;
  EXPECT_EQ(got, 34);
  // The release adds 100: from INT32_MAX - 50 the first 50 steps reach INT32_MAX, the next one
  // wraps to INT32_MIN, and the remaining 49 give INT32_MIN + 49.
  put(seg, sql33_cs_apc_counter, INT32_MAX - 50);
  sqlarelease(ref);
  EXPECT_EQ(get(seg, sql33_cs_apc_counter), INT32_MIN + 49);
}

TEST_F(LocalProtocol, BigSegmentSharedBySessionsOfTheProcess) {
  FakeKernel k;
  ASSERT_TRUE(k.start(4 + 24 * kSlots));
  int32_t first = 0, second = 0;
  ASSERT_EQ(connect(&first).result, 0);
  ASSERT_EQ(connect(&second).result, 0);
  EXPECT_EQ(k.big_connects, 2);
  EXPECT_EQ(k.small_connects, 0);
  const sql03_local_part a = local(first);
  const sql03_local_part b = local(second);
  EXPECT_EQ(a.kind, sql33_kind_big);
  EXPECT_EQ(b.kind, sql33_kind_big);
  EXPECT_EQ(a.shmid, k.big_id);
  ASSERT_NE(a.big_base, nullptr);
  EXPECT_EQ(a.big_base, b.big_base);  // one attachment for both
  // The connects are served one after the other, so the first session gets slot 0 and the second
  // slot 1. The client's pointer must skip the lock word, hence the 4: slot 0 starts at 64 and its
  // fields at 68.
  EXPECT_EQ(a.comseg, a.big_base + k.slot_offset(0) + 4);
  EXPECT_EQ(b.comseg, b.big_base + k.slot_offset(1) + 4);
  EXPECT_EQ(sql03_connection[first - 1].kernel_reference, 500);
  EXPECT_EQ(sql03_connection[second - 1].kernel_reference, 501);

  // The slot carries the client's fields; no small segment was made.
  unsigned char* slot = k.slot(0);
  EXPECT_EQ(get(slot, sql33_cs_app_pid), getpid());
  EXPECT_EQ(get(slot, sql33_cs_app_sem), a.own_semid);
  EXPECT_EQ(get(slot, sql33_cs_app_ref), first);
  EXPECT_EQ(get(slot, sql33_cs_shmid), k.big_id);
  EXPECT_EQ(get(slot, sql33_cs_apc_counter), 1);
  EXPECT_EQ(k.spool.id_files().size(), 2u);  // the two own semaphores

  std::vector<unsigned char> packet(sql03_max_packet, 0);
  ASSERT_EQ(request(second, packet, 40).result, 0);
  EXPECT_EQ(get(k.slot(1), sql33_cs_apc_counter), 2);
  // The request takes the slot's lock while it works. If it left the word at 1, the kernel and
  // later requests would find the slot locked for good.
  EXPECT_EQ(get(k.slot(1) - 4, 0), 0);  // the lock word is free again
  FakeKernel::answer(k.slot(1), "big");
  uint16_t got = 0;
  ASSERT_EQ(receive(second, packet, &got).result, 0);
  EXPECT_EQ(got, 23);

  struct shmid_ds ds;
  ASSERT_EQ(shmctl(k.big_id, IPC_STAT, &ds), 0);
  // Taken while both sessions are open. It must stay the same after the first release, because the
  // second session still works through that attachment, and drop by one after the last.
  const auto attaches = ds.shm_nattch;  // the test's and the client's
  sqlarelease(first);
  EXPECT_EQ(get(slot, sql33_cs_state), 1);
  EXPECT_EQ(max_send_len(slot), 20);
  EXPECT_EQ(get(slot, sql33_cs_apc_counter), 101);
  ASSERT_EQ(shmctl(k.big_id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_nattch, attaches);  // still attached for the second session

  // A full exchange after the first release proves that the shared mapping is still usable, which
  // the attach count alone would not show.
  ASSERT_EQ(request(second, packet, 40).result, 0);
  FakeKernel::answer(k.slot(1), "again");
  ASSERT_EQ(receive(second, packet, &got).result, 0);
  sqlarelease(second);
  ASSERT_EQ(shmctl(k.big_id, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.shm_nattch, attaches - 1);
  EXPECT_TRUE(k.spool.id_files().empty());
}

TEST_F(LocalProtocol, RefusedBigConnectFallsBackToTheSmallSegment) {
  struct Case {
    const char* name;
    std::function<void(FakeKernel&, const sql33_queue_message&)> answer;
    const char* line;
  } cases[] = {
      {"refused list entry",
       [](FakeKernel& k, const sql33_queue_message& m) {
         // The refusal is carried by the list entry: shmid -1 and the negated code, so -5 is
         // reported as 5.
         k.list_entry(0, m, -1, -5);
         FakeKernel::post(m.body[2]);
       },
       "sql33_con_big: server rejected connection: 5 \n"},
      {"refused entry without a code is still a failure",
       [](FakeKernel& k, const sql33_queue_message& m) {
         // With code 0 there is nothing to report, but the shmid of -1 must still be enough to
         // count as a failure, which then gets result 1.
         k.list_entry(0, m, -1, 0);
         FakeKernel::post(m.body[2]);
       },
       "sql33_connect: big failed 1, try norm \n"},
      {"refusal in the slot's state",
       [](FakeKernel& k, const sql33_queue_message& m) {
         // Here the list entry is a good one, and the refusal shows only in the state word of the
         // slot it points to.
         put(k.slot(0), sql33_cs_state, 7);
         k.list_entry(0, m, k.big_id, k.slot_offset(0));
         FakeKernel::post(m.body[2]);
       },
       "sql33_con_big: connection refused 7 \n"},
      {"slot outside the big segment",
       [](FakeKernel& k, const sql33_queue_message& m) {
         // The lock word would still fit at kBigSize - 8 and is aligned, but the fields behind it
         // would run past the end. The client has to check the whole slot against the segment size
         // before touching it.
         k.list_entry(0, m, k.big_id, static_cast<int32_t>(kBigSize - 8));
         FakeKernel::post(m.body[2]);
       },
       "outside the segment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    ASSERT_TRUE(k.start(4 + 24 * kSlots));
    // Set after start(), which would otherwise overwrite it. The captured references hold because
    // the fake kernel stops its thread at the end of the same pass.
    k.on_big = [&k, &c](const sql33_queue_message& m) { c.answer(k, m); };
    lorva_test::DiagMark mark;
    int32_t ref = 0;
    Outcome o = connect(&ref);
    ASSERT_EQ(o.result, 0) << o.text;
    EXPECT_EQ(local(ref).kind, sql33_kind_small);
    EXPECT_EQ(local(ref).big_base, nullptr);
    EXPECT_EQ(k.small_connects, 1);
    EXPECT_NE(mark.text().find(c.line), std::string::npos);
    EXPECT_NE(mark.text().find("sql33_connect: big failed"), std::string::npos);
    release_and_reset(ref);
  }
}

// Unlike the refusals of the previous test, these two failures do not lead to a small connect. The
// client repeats the big one and finally gives up with result 2.
TEST_F(LocalProtocol, BigConnectTaskLimits) {
  struct Case {
    const char* name;
    size_t list_size;
    uint8_t service;
    bool readiness_down;
    const char* text;
  } cases[] = {
      {"corrupt list: no entry", 70, 0, false, "task limit"},
      {"not ready for service 2", 4 + 24 * kSlots, 2, true, "kernel is too busy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    ASSERT_TRUE(k.start(c.list_size));
    if (c.list_size < 4 + 24 * kSlots) {
      uint32_t three = 3;
      memcpy(k.list, &three, 4);  // 3 entries need 76 bytes
    }
    if (c.readiness_down) {
      // All slots are marked, not just the first: the fake kernel moves on with each attempt, so
      // six attempts get slots 0, 1, 2, 0, 1, 2.
      for (int i = 0; i < kSlots; ++i) put(k.slot(i), sql33_cs_readiness, -1);
    }
    int32_t ref = 0;
    Outcome o = connect(&ref, c.service);
    EXPECT_EQ(o.result, 2);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(ref, 11);
    EXPECT_EQ(k.big_connects, 6);  // every attempt asked again
    EXPECT_EQ(k.small_connects, 0);
    EXPECT_TRUE(k.spool.id_files().empty());
  }
  // With service 0 the readiness word is not looked at.
  FakeKernel k;
  ASSERT_TRUE(k.start(4 + 24 * kSlots));
  for (int i = 0; i < kSlots; ++i) put(k.slot(i), sql33_cs_readiness, -1);
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref, 0).result, 0);
  EXPECT_EQ(local(ref).kind, sql33_kind_big);
  sqlarelease(ref);
}

TEST_F(LocalProtocol, SemaphoreRemovedByTheKernel) {
  // With its reference zeroed and the reply complete the reply is taken;
  // with the counters apart the session is broken.
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "complete reply" : "no reply");
    FakeKernel k;
    ASSERT_TRUE(k.start(0));
    int32_t ref = 0;
    ASSERT_EQ(connect(&ref).result, 0);
    unsigned char* seg = k.small_segment(local(ref).shmid);
    std::vector<unsigned char> packet(sql03_max_packet, 0);
    ASSERT_EQ(request(ref, packet, 30).result, 0);
    if (complete) {
      // Answers without a wake-up, as the semaphore is removed right afterwards. The receive can
      // then tell a finished reply only by the equal counters and the cleared kernel reference.
      FakeKernel::answer(seg, "last words", false);
      put(seg, sql33_cs_kernel_ref, 0);
    }
    // Done before the receive starts, so its wait fails at once and it has to decide from the
    // segment alone.
    semctl(local(ref).own_semid, 0, IPC_RMID);
    lorva_test::DiagMark mark;
    uint16_t got = 0;
    Outcome r = receive(ref, packet, &got);
    if (complete) {
      ASSERT_EQ(r.result, 0) << r.text;
      EXPECT_EQ(got, 30);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(packet.data()) + 20, 10), "last words");
    } else {
      EXPECT_EQ(r.result, 1);
      EXPECT_EQ(r.text, "connection broken");
      // The figures are the reference 900 from accept_small(), the kernel's counter still at 1
      // from the connect, and the client's at 2 after the request that nobody answered.
      EXPECT_NE(mark.text().find("kernel broke connection! (kr 900 kc 1 ac 2) \n"),
                std::string::npos);
    }
    release_and_reset(ref);
    EXPECT_TRUE(k.spool.id_files().empty());
  }
}

TEST_F(LocalProtocol, StateWordsAreReportedByTheirLowByte) {
  // 0x100 has a zero low byte but still breaks the session.
  for (int32_t state : {9, 0x100}) {
    SCOPED_TRACE(state);
    FakeKernel k;
    ASSERT_TRUE(k.start(0));
    int32_t ref = 0;
    ASSERT_EQ(connect(&ref).result, 0);
    unsigned char* seg = k.small_segment(local(ref).shmid);
    put(seg, sql33_cs_state, state);
    std::vector<unsigned char> packet(sql03_max_packet, 0);
    Outcome r = request(ref, packet, 30);
    // A result is a single byte. State 9 fits and is passed on; 0x100 would be cut to 0 and look
    // like success, so the result must be 1 instead.
    EXPECT_EQ(r.result, state == 9 ? 9 : 1);
    EXPECT_EQ(r.text, "connection broken");
    release_and_reset(ref);
  }
}

TEST_F(LocalProtocol, CancelAndDumpMessages) {
  FakeKernel k;
  ASSERT_TRUE(k.start(0));
  int32_t ref = 0;
  ASSERT_EQ(connect(&ref).result, 0);
  std::vector<unsigned char> packet(sql03_max_packet, 0);
  ASSERT_EQ(request(ref, packet, 30).result, 0);
  EXPECT_EQ(sqlacancel(ref), 0);
  EXPECT_EQ(sqladump(), 0);
  // The messages are served in another thread, so the counters may lag behind the calls. The
  // expectations that follow would otherwise depend on timing.
  lorva_test::wait_until([&] { return k.cancels != 0 && k.dumps != 0; });
  EXPECT_EQ(k.cancels, 1);
  EXPECT_EQ(k.dumps, 1);
  EXPECT_EQ(k.cancelled_reference, 900);  // the kernel's reference of the session

  // Without the kernel queue neither message can be sent.
  msgctl(k.queue, IPC_RMID, nullptr);
  lorva_test::DiagMark mark;
  EXPECT_EQ(sqladump(), 1);
  char errtext[sql_errtext_width];
  memset(errtext, ' ', sizeof errtext);
  // Called directly, because sqladump() returns only a number, while the error text of the two
  // functions is to be checked as well. Sending to the removed queue id fails with "Invalid
  // argument".
  EXPECT_EQ(sql33_cancel(&sql03_connection[ref - 1], errtext), 1);
  EXPECT_EQ(std::string(errtext, 26), "cannot send cancel request");
  memset(errtext, ' ', sizeof errtext);
  EXPECT_EQ(sql33_dump(&sql03_connection[ref - 1], errtext), 1);
  EXPECT_EQ(std::string(errtext, 24), "cannot send dump request");
  EXPECT_NE(mark.text().find(line(-11987, "sql33_cancel: msgsnd error, Invalid argument\n")),
            std::string::npos)
      << mark.text();
  EXPECT_NE(mark.text().find(line(-11987, "sql33_dump: msgsnd error, Invalid argument\n")),
            std::string::npos);
  sqlarelease(ref);
}

// ---- Messages and results of every failure path ---------------------------------

void refuse_small(const sql33_queue_message& m, int32_t state) {
  // Turns down a small connect by writing the state word before waking the client. It attaches the
  // segment just for that and does not enter it in small_segments. If the client has already given
  // up and removed it, nothing is done.
  void* at = shmat(m.body[1], nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) return;
  put(static_cast<unsigned char*>(at), sql33_cs_state, state);
  shmdt(at);
  FakeKernel::post(m.body[2]);
}

TEST_F(LocalProtocol, SmallConnectFailures) {
  struct Case {
    const char* name;
    std::function<void(FakeKernel&, const sql33_queue_message&)> answer;
    uint8_t result;
    const char* text;
    std::string diag;
  };
  const Case cases[] = {
      {"refused with 7", [](FakeKernel&, const sql33_queue_message& m) { refuse_small(m, 7); },
       7, "connection refused", line(-11987, "connection refused \n")},
      {"task limit every time",
       [](FakeKernel&, const sql33_queue_message& m) { refuse_small(m, 2); }, 2, "task limit",
       line(-11987, "sql33_con_sml: task limit \n")},
      {"woken without an answer",
       [](FakeKernel&, const sql33_queue_message& m) { FakeKernel::post(m.body[2]); }, 1,
       "kernel did not attach communication shm",
       line(-11987, "sql33_con_sml: kernel did not attach comseg \n")},
      {"own semaphore removed by the kernel",
       [](FakeKernel&, const sql33_queue_message& m) { semctl(m.body[2], 0, IPC_RMID); }, 1,
       "connection refused", line(-11987, "connection refused \n")},
      {"no answer before the alarm", [](FakeKernel&, const sql33_queue_message&) {}, 1,
       "connection timed out", line(-11911, "sql33_con_sml: timeout \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set in the loop for the last case, which must run into the alarm. These connects all fail,
    // so there is no session to release between the cases.
    sql03_set_connect_timing({300, 300, 1});
    FakeKernel k;
    ASSERT_TRUE(k.start(0));
    k.on_small = [&k, &c](const sql33_queue_message& m) { c.answer(k, m); };
    lorva_test::DiagMark mark;
    int32_t ref = 0;
    Outcome o = connect(&ref);
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    EXPECT_EQ(ref, 11);
    EXPECT_NE(mark.text().find(c.diag), std::string::npos) << mark.text();
    EXPECT_TRUE(k.spool.id_files().empty());
  }
}

TEST_F(LocalProtocol, FullKernelQueueAtTheConnect) {
  // A bare queue without a serving thread: with a fake kernel behind it the messages would be
  // taken out and the queue would never stay full.
  lorva_test::SpoolRoot spool("DB1");
  FakeKernel::spool_file_at(spool.file("ipc/db:DB1"));
  const key_t key = sql41_get_server_key("DB1");
  FakeKernel::remove_stale_queue(key);
  const int queue = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(queue, 0);
  sql33_queue_message filler = {sql33_msg_dump, {0, 0, 0, 0, 0, 0}};
  // IPC_NOWAIT makes msgsnd fail instead of blocking once the queue is full, which ends the loop.
  // The bound only keeps the loop finite should the queue take far more than expected.
  int sent = 0;
  while (msgsnd(queue, &filler, sql33_queue_body_size, IPC_NOWAIT) == 0 && sent < 100000) ++sent;
  ASSERT_GT(sent, 0);
  lorva_test::DiagMark mark;
  int32_t ref = 0;
  Outcome o = connect(&ref);
  msgctl(queue, IPC_RMID, nullptr);
  EXPECT_EQ(o.result, 2);
  EXPECT_EQ(o.text, "cannot send connect message");
  EXPECT_NE(mark.text().find(line(-11987, "sql33_con_sml: msgsnd error: Resource temporarily "
                                          "unavailable \n")),
            std::string::npos)
      << mark.text();
  EXPECT_TRUE(spool.id_files().empty());
}

TEST_F(LocalProtocol, BigConnectFailures) {
  // An unanswered big connect ends the connect: no small one follows.
  {
    sql03_set_connect_timing({300, 300, 1});
    // The inner block destroys this kernel, and with it the queue and the list, before the second
    // one creates its own under the same keys.
    FakeKernel k;
    ASSERT_TRUE(k.start(4 + 24 * kSlots));
    // The message is taken from the queue and counted, but the client is never woken, so only its
    // alarm can end the wait.
    k.on_big = [](const sql33_queue_message&) {};
    lorva_test::DiagMark mark;
    int32_t ref = 0;
    Outcome o = connect(&ref);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "connection timed out");
    EXPECT_EQ(k.small_connects, 0);
    EXPECT_NE(mark.text().find(line(-11911, "sql33_con_big: timeout \n")), std::string::npos);
    EXPECT_TRUE(k.spool.id_files().empty());
  }
  // The kernel lists the session but removes its semaphore: the small
  // connect that follows cannot be answered either.
  {
    sql03_set_connect_timing({5000, 5000, 1});
    FakeKernel k;
    ASSERT_TRUE(k.start(4 + 24 * kSlots));
    k.on_big = [&k](const sql33_queue_message& m) {
      // The entry itself is valid, so what fails is the client's wait and not the search in the
      // list.
      k.list_entry(0, m, k.big_id, k.slot_offset(0));
      semctl(m.body[2], 0, IPC_RMID);
    };
    lorva_test::DiagMark mark;
    int32_t ref = 0;
    Outcome o = connect(&ref);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.text, "connection refused");
    EXPECT_NE(mark.text().find(line(-11987, "sql33_con_big: semaphore vanished \n")),
              std::string::npos)
        << mark.text();
    EXPECT_NE(mark.text().find(line(-11987, "sql33_connect: big failed 1, try norm \n")),
              std::string::npos);
    EXPECT_TRUE(k.spool.id_files().empty());
  }
}

TEST_F(LocalProtocol, DebugLinesOnlyAtADebugLevel) {
  for (int32_t level : {0, 1}) {
    SCOPED_TRACE(level);
    sql22_set_debug_level(level);
    {
      // An empty spool root without a database file, so the connect ends with result 5. The block
      // gives DBSPOOL back before the fake kernel sets its own.
      lorva_test::SpoolRoot spool("DB1");
      lorva_test::DiagMark mark;
      int32_t ref = 0;
      EXPECT_EQ(connect(&ref).result, 5);
      // Comparing "found" with "level above 0" checks both directions: the line must be there at
      // level 1 and must be missing at level 0.
      EXPECT_EQ(mark.text().find(line(-11987, "sql33_connect: cannot access knl msq: database "
                                              "not running\n")) != std::string::npos,
                level > 0)
          << mark.text();
    }
    FakeKernel k;
    ASSERT_TRUE(k.start(70));
    uint32_t three = 3;
    memcpy(k.list, &three, 4);  // 3 entries need 76 bytes
    lorva_test::DiagMark mark;
    int32_t ref = 0;
    EXPECT_EQ(connect(&ref).result, 2);
    EXPECT_EQ(mark.text().find(line(-11987, "sql33_con_big: no entry in csl: task limit \n")) !=
                  std::string::npos,
              level > 0);
  }
  sql22_set_debug_level(0);
}

TEST_F(LocalProtocol, BigSegmentNotReadyIsALineAtADebugLevel) {
  sql22_set_debug_level(1);
  FakeKernel k;
  ASSERT_TRUE(k.start(4 + 24 * kSlots));
  // All three slots, because a repeated attempt is given the next one; a single ready slot would
  // let the connect through.
  for (int i = 0; i < kSlots; ++i) put(k.slot(i), sql33_cs_readiness, -1);
  lorva_test::DiagMark mark;
  int32_t ref = 0;
  Outcome o = connect(&ref, 2);
  sql22_set_debug_level(0);
  EXPECT_EQ(o.result, 2);
  EXPECT_NE(mark.text().find(line(-11987, "sql33_con_big: comseg list not ready \n")),
            std::string::npos);
}

// Request and receive on a connected small session whose segment the
// test alters as a kernel could; `later` runs once the receive waits.
TEST_F(LocalProtocol, RequestAndReceiveFailures) {
  using Alter = std::function<void(unsigned char* seg, const sql03_local_part& l)>;
  // One row describes one alteration. `before` runs in the test thread ahead of the call under
  // test, `later` in a second thread once the receive is blocked. With at_receive false the call
  // under test is the request itself, otherwise a request has already been sent.
  struct Case {
    const char* name;
    bool at_receive;
    Alter before;
    Alter later;
    uint8_t result;
    const char* text;
    std::vector<std::string> diag;
  };
  // An empty function tests as false, so the loop skips the step it stands for.
  const Alter none;
  const Case cases[] = {
      {"request: reference given away", false,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_app_ref, 7); }, none, 3,
       "command timeout",
       {line(-11987, "sql33_request: comseg given away, assuming timeout \n")}},
      {"request: pid given away", false,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_app_pid, 1); }, none, 3,
       "command timeout",
       {line(-11987, "sql33_request: comseg given away, assuming timeout \n")}},
      {"request: state 9", false,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_state, 9); }, none, 9,
       "connection broken", {line(-11987, "sql33_request: connection broken, state 9 \n")}},
      {"request: kernel reference cleared", false,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_kernel_ref, 0); }, none,
       1, "connection broken",
       {line(-11987, "sql33_request: connection broken, kernel cleared \n")}},
      {"request: other kernel semaphore", false,
       [](unsigned char* seg, const sql03_local_part& l) {
         put(seg, sql33_cs_kernel_sem, l.kernel_semid + 1);
       },
       none, 1, "connection broken",
       {line(-11987, "sql33_request: connection broken, kernel cleared \n")}},
      {"request: apc_counter 3, ukp_counter 2", false,
       [](unsigned char* seg, const sql03_local_part&) {
         // The values look like a third message still waiting for its reply. The request must
         // refuse to send another one, and it writes the state and both counters to the diagnostic
         // file.
         put(seg, sql33_cs_apc_counter, 3);
         put(seg, sql33_cs_ukp_counter, 2);
       },
       none, 1, "unbalanced request/reply",
       {line(-11987, "sql33_request: unbalanced request/reply \n"),
        line(-11987, "sql33_request: cs_state    0 \n"),
        line(-11987, "sql33_request: apc_counter 3 \n"),
        line(-11987, "sql33_request: ukp_counter 2 \n")}},
      {"request: kernel semaphore gone", false,
       [](unsigned char*, const sql03_local_part& l) { semctl(l.kernel_semid, 0, IPC_RMID); },
       none, 1, "connection broken",
       {line(-11987, "sql33_request: semctl error: Invalid argument\n")}},
      {"receive: state 5 before the wait", true,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_state, 5); }, none, 5,
       "connection broken", {line(-11987, "sql33_receive: connection broken, state 5 \n")}},
      {"receive: reference given away before the wait", true,
       [](unsigned char* seg, const sql03_local_part&) { put(seg, sql33_cs_app_ref, 7); }, none, 3,
       "command timeout",
       {line(-11987, "sql33_receive: comseg given away, assuming timeout \n")}},
      {"receive: woken with state 6", true, none,
       [](unsigned char* seg, const sql03_local_part& l) {
         // The state is written before the post; the other way round the receive could wake up,
         // still see state 0 and report something else.
         put(seg, sql33_cs_state, 6);
         FakeKernel::post(l.own_semid);
       },
       6, "connection broken", {line(-11987, "sql33_receive: connection broken, state 6 \n")}},
      {"receive: semaphore removed, session reused", true, none,
       [](unsigned char* seg, const sql03_local_part& l) {
         // The reference changes first, so that it is already in place when the removal ends the
         // wait. The result is 1 here, and not the 3 that the same change gives when it is found
         // before the wait.
         put(seg, sql33_cs_app_ref, 7);
         semctl(l.own_semid, 0, IPC_RMID);
       },
       1, "connection broken", {line(-11987, "kernel broke connection! (session reused)\n")}},
      {"receive: reply of 19 bytes", true,
       [](unsigned char* seg, const sql03_local_part&) {
         // An empty body gives a correct reply of 20 bytes; the second length word is then lowered
         // to 19, less than a header. The receive has not started yet, so it never sees the valid
         // length.
         FakeKernel::answer(seg, "");
         const uint16_t nineteen = 19;
         memcpy(seg + sql33_cs_packet + 2, &nineteen, 2);
       },
       none, 1, "protocol error", {line(-11987, "sql33_receive: illegal packet size 19 \n")}},
      {"receive: woken before the reply, waits again", true, none,
       [](unsigned char* seg, const sql03_local_part& l) {
         // The mark is taken before the post so that the message cannot slip by unnoticed.
         // Answering only after "awoke" has appeared makes sure that the receive really met
         // unequal counters and went back to waiting; an earlier answer would hide that path.
         lorva_test::DiagMark woken;
         FakeKernel::post(l.own_semid);  // counters still apart
         lorva_test::wait_until([&] { return woken.text().find("awoke") != std::string::npos; });
         FakeKernel::answer(seg, "at last");
       },
       0, "", {line(-11987, "sql33_receive: awoke, but no message found \n")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKernel k;
    ASSERT_TRUE(k.start(0));
    int32_t ref = 0;
    ASSERT_EQ(connect(&ref).result, 0);
    // A copy, because the second thread and the alterations use the ids while the call under test
    // works on the live entry.
    const sql03_local_part l = local(ref);
    unsigned char* seg = k.small_segment(l.shmid);
    ASSERT_NE(seg, nullptr);
    std::vector<unsigned char> packet(sql03_max_packet, 0);
    if (c.at_receive) {
      // Leaves a request open, with the client's counter at 2 and the kernel's at 1, so that the
      // receive has something to wait for.
      ASSERT_EQ(request(ref, packet, 30).result, 0);
    }
    if (c.before) c.before(seg, l);
    std::thread later;
    if (c.later) {
      later = std::thread([&] {
        // Waiting for the block separates the two groups of cases: an alteration made earlier
        // would be caught by the checks ahead of the wait instead of those after the wake-up.
        if (someone_waits_on(l.own_semid)) c.later(seg, l);
      });
    }
    lorva_test::DiagMark mark;
    uint16_t got = 0;
    Outcome o = c.at_receive ? receive(ref, packet, &got) : request(ref, packet, 30);
    // The second thread uses locals of this pass, so it must be finished before they go;
    // destroying a thread that is still joinable would also end the program.
    if (later.joinable()) later.join();
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.text, c.text);
    for (const std::string& d : c.diag) EXPECT_NE(mark.text().find(d), std::string::npos) << d;
    release_and_reset(ref);
    EXPECT_TRUE(k.spool.id_files().empty());
  }
}

}  // namespace
