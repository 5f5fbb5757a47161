// Fuzz target over the stand-in kernel's side of local sessions: connect,
// cancel and dump messages whose words and segments the input fills, and
// for an accepted connect the requests placed in the segment and the
// release. The kernel runs in this process with the echo handler; messages
// go in through local_transport_take, so that each is dealt with before
// the next step. The kernel may only ever be named this run's own segment
// and semaphore: no other process's objects are touched.
//
// Input: the message type (a byte), a byte of flags choosing which words
// of message and segment are the true ones (bit 0 shmid in the message,
// bit 1 semaphore in the message, bit 2 pid in the message, bits 3-5 the
// same in the segment), the message's reference, pid and service words
// and the segment's reference and counter (32 bits each), then requests:
// each a 16-bit length and that many bytes placed as the packet (its
// header as the input gives it).
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/rte/byte_fields.h"
#include "fuzz/fuzz_input.h"
#include "kernel/kernel_config.h"
#include "kernel/local_transport.h"
#include "kernel/order_handler.h"

namespace {

struct Kernel {
  FuzzDir dir;
  LocalTransport* transport = nullptr;
  Kernel() {
    KernelConfig cfg;
    cfg.spool = dir.path() + "/";
    cfg.dbname = "FUZZ";
    std::string error;
    transport = local_transport_start(cfg, echo_order_handler(), &error);
    fuzz_check(transport != nullptr);
  }
  ~Kernel() { local_transport_stop(transport); }
};

union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

// Waits up to `ms` for the semaphore to be posted, and takes the post.
bool taken(int sem, long ms) {
  sembuf op{0, -1, 0};
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  int rc;
  do {
    rc = semtimedop(sem, &op, 1, &ts);  // the fuzzer's timer interrupts waits
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// Until the kernel has let go of the segment: the session's thread has
// ended. A kernel that keeps it for a minute is a finding.
void wait_detached(int shmid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    shmid_ds ds;
    if (shmctl(shmid, IPC_STAT, &ds) != 0 || ds.shm_nattch <= 1) return;
    fuzz_check(std::chrono::steady_clock::now() < end);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Kernel kernel;
  FuzzInput input(data, size);
  const long type = input.byte() % 6;
  const uint8_t flags = input.byte();
  const int32_t words[4] = {static_cast<int32_t>(input.u32()), static_cast<int32_t>(input.u32()),
                            static_cast<int32_t>(input.u32()), static_cast<int32_t>(input.u32())};
  const int32_t ref = words[0], pid_word = words[1], segment_ref = words[2], counter = words[3];

  const int sem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  const int shmid = shmget(IPC_PRIVATE, sql33_small_segment_size, IPC_CREAT | 0600);
  fuzz_check(sem >= 0 && shmid >= 0);
  auto* seg = static_cast<uint8_t*>(shmat(shmid, nullptr, 0));
  fuzz_check(seg != reinterpret_cast<uint8_t*>(-1));
  const int32_t pid = getpid();
  store_shared32(seg, sql33_cs_flags, 1);
  store_shared32(seg, sql33_cs_shmid, flags & 8 ? shmid : shmid + 1);
  store_shared32(seg, sql33_cs_app_pid, flags & 16 ? pid : pid_word);
  store_shared32(seg, sql33_cs_app_sem, flags & 32 ? sem : sem + 1);
  store_shared32(seg, sql33_cs_app_ref, segment_ref);
  store_shared32(seg, sql33_cs_apc_counter, counter);

  // Only this run's own objects, or none, are named in the message.
  const int32_t body[6] = {ref,
                           flags & 1 ? shmid : -1,
                           flags & 2 ? sem : -1,
                           flags & 4 ? pid : pid_word,
                           static_cast<int32_t>(flags >> 6),
                           0};
  local_transport_take(kernel.transport, type, body);

  if (taken(sem, 0) && load_shared32(seg, sql33_cs_state) == 0 &&
      load_shared32(seg, sql33_cs_kernel_ref) != 0) {
    // Accepted: requests until one is not answered, then the release.
    const int kernel_sem = load_shared32(seg, sql33_cs_kernel_sem);
    while (!input.empty()) {
      const std::vector<uint8_t> packet = input.bytes(input.u16() % (sql03_max_packet + 1));
      if (!packet.empty()) std::memcpy(seg + sql33_cs_packet, packet.data(), packet.size());
      const int32_t apc = wrap_add32(load_shared32(seg, sql33_cs_apc_counter), 1);
      store_shared32(seg, sql33_cs_apc_counter, apc);
      semun arg;
      arg.val = 1;
      if (semctl(kernel_sem, 0, SETVAL, arg) != 0) break;
      if (!taken(sem, 60000)) fuzz_check(false);  // an order the kernel never answers
      if (load_shared32(seg, sql33_cs_state) != 0) break;
      fuzz_check(load_shared32(seg, sql33_cs_ukp_counter) == apc);
    }
    store_shared32(seg, sql33_cs_state, 1);
    store_shared32(seg, sql33_cs_apc_counter,
                   wrap_add32(load_shared32(seg, sql33_cs_apc_counter), 100));
    semun arg;
    arg.val = 1;
    semctl(kernel_sem, 0, SETVAL, arg);
  }
  wait_detached(shmid);
  shmdt(seg);
  shmctl(shmid, IPC_RMID, nullptr);
  semctl(sem, 0, IPC_RMID);
  return 0;
}
