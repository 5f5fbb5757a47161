// Fuzz target over the client's handling of what a kernel leaves in a local
// session's communication segment: the receive's checks of the state word,
// the owner fields and the counters, the reply's length and bytes, and the
// comseg list of a big segment. The segment is plain memory filled from the
// input, the session's own semaphore is posted as often as the input says,
// and the kernel queue is one that does not exist, so that a wait which is
// not woken ends at once as a kernel gone.
//
// Input: a byte of flags (bits 0-1: posts of the own semaphore less one;
// bit 2: the owner fields are the session's; bit 3: the counters as given,
// else both apc; few cases then wait for a kernel that is gone), the state
// word, the counters (apc, ukp) and the kernel reference (32 bits each),
// the packet area (the next 8280 bytes at most), then the rest as a comseg
// list.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/byte_fields.h"
#include "client/rte/local_session.h"
#include "client/rte/session.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Semaphore {
  int id;
  Semaphore() {
    fuzz_check(setenv("SQLADIAG", "/dev/null", 1) == 0);
    sql33_set_watch_interval_ms(1);
    id = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    fuzz_check(id >= 0);
  }
  ~Semaphore() { semctl(id, 0, IPC_RMID); }
};

union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Semaphore own;
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  const int32_t state = static_cast<int32_t>(input.u32());
  const int32_t apc = static_cast<int32_t>(input.u32());
  const int32_t ukp = static_cast<int32_t>(input.u32());
  const int32_t kernel_ref = static_cast<int32_t>(input.u32());
  const std::vector<uint8_t> packet = input.bytes(sql03_max_packet);
  const std::vector<uint8_t> list = input.rest();

  // The segment as the kernel left it.
  std::vector<uint64_t> memory((sql33_small_segment_size + 7) / 8, 0);
  unsigned char* seg = reinterpret_cast<unsigned char*>(memory.data());
  const int32_t reference = 3;
  store_shared32(seg, sql33_cs_state, state);
  store_shared32(seg, sql33_cs_app_pid, static_cast<int32_t>(sql33_appl_pid) + (flags & 4 ? 0 : 1));
  store_shared32(seg, sql33_cs_app_ref, flags & 4 ? reference : reference + 1);
  store_shared32(seg, sql33_cs_apc_counter, apc);
  store_shared32(seg, sql33_cs_ukp_counter, flags & 8 ? ukp : apc);
  store_shared32(seg, sql33_cs_kernel_ref, kernel_ref);
  if (!packet.empty()) std::memcpy(seg + sql33_cs_packet, packet.data(), packet.size());

  semun arg;
  arg.val = (flags & 3) + 1;
  fuzz_check(semctl(own.id, 0, SETVAL, arg) == 0);
  std::vector<unsigned char> reply(sql03_max_packet, 0xAA);
  sql03_connection_record session;
  std::memset(&session, 0, sizeof session);
  session.own_reference = reference;
  session.reply_packet = reply.data();
  session.request_packet = reply.data();
  session.local.comseg = seg;
  session.local.own_semid = own.id;
  session.local.kernel_queue_id = -1;
  session.local.kernel_semid = -1;
  session.local.shmid = -1;
  char errtext[sql_errtext_width];
  sql_blank_errtext(errtext);
  const uint8_t result = sql33_receive(&session, errtext);
  if (result == 0) {
    // A reply taken is one of a length the segment's header gave.
    const uint16_t length = get_native16(reply.data() + 2);
    fuzz_check(length >= sql03_min_packet && length <= sql03_max_packet);
    fuzz_check(std::memcmp(reply.data(), seg + sql33_cs_packet, length) == 0);
  }

  sql33_list_entry entry;
  sql33_get_list_entry(list.empty() ? nullptr : list.data(), list.size(), static_cast<int32_t>(apc),
                       reference, ukp, &entry);
  return 0;
}
