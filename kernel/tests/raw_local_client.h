// A bare client of the kernel's local transport for the kernel's own tests:
// it speaks the protocol with raw System V calls, so that the kernel is
// tested apart from the client stack (and can be fed what that stack would
// never send).
#pragma once

#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "client/rte/byte_fields.h"
#include "kernel/local_transport.h"

struct RawLocalClient {
  int queue = -1;
  int sem = -1;
  int shmid = -1;
  uint8_t* seg = nullptr;
  int32_t ref = 1;

  int32_t get(size_t off) const { return load_shared32(seg, off); }
  void set(size_t off, int32_t v) { store_shared32(seg, off, v); }

  static key_t server_key(const std::string& spool, const std::string& db) {
    struct stat st;
    if (stat((spool + "ipc/db:" + db).c_str(), &st) != 0) return -1;
    return static_cast<key_t>(static_cast<uint32_t>(st.st_ino) | 0x44000000u);
  }

  bool send(long type, int32_t w0, int32_t w1, int32_t w2, int32_t w3) {
    struct {
      long mtype;
      int32_t body[6];
    } m{type, {w0, w1, w2, w3, 0, 0}};
    return msgsnd(queue, &m, 24, IPC_NOWAIT) == 0;
  }

  // Waits on the own semaphore for at most `seconds`; false on time-out.
  bool wait(int seconds = 10) {
    sembuf op{0, -1, 0};
    timespec ts{seconds, 0};
    while (semtimedop(sem, &op, 1, &ts) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  // Makes the semaphore and the filled segment of a small connect for the
  // kernel queue `q` and sends the connect message; waits for nothing.
  bool send_connect(int q, int32_t reference = 1) {
    ref = reference;
    queue = q;
    sem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    shmid = shmget(IPC_PRIVATE, comseg::kSize, IPC_CREAT | 0600);
    if (sem < 0 || shmid < 0) return false;
    seg = static_cast<uint8_t*>(shmat(shmid, nullptr, 0));
    if (seg == reinterpret_cast<uint8_t*>(-1)) {
      seg = nullptr;
      return false;
    }
    std::memset(seg, 0, comseg::kSize);
    set(comseg::kShmId, shmid);
    set(comseg::kFlags, 1);
    set(comseg::kAppPid, getpid());
    set(comseg::kAppSem, sem);
    set(comseg::kAppRef, ref);
    set(comseg::kApcCounter, 1);
    return send(1, 0, shmid, sem, getpid());
  }

  // Finds the kernel queue, sends the small connect and waits for the answer.
  bool connect(const std::string& spool, const std::string& db, int32_t reference = 1,
               int wait_seconds = 10) {
    const int q = msgget(server_key(spool, db), 0);
    return q >= 0 && send_connect(q, reference) && wait(wait_seconds);
  }

  // Sends a request of `len` bytes in all (header included) and waits.
  bool request(const std::vector<uint8_t>& message) {
    std::memcpy(seg + comseg::kPacket, message.data(), message.size());
    set(comseg::kApcCounter, wrap_add32(get(comseg::kApcCounter), 1));
    semctl(get(comseg::kKernelSem), 0, SETVAL, 1);
    for (;;) {
      if (!wait()) return false;
      if (get(comseg::kState) != 0) return false;
      if (get(comseg::kApcCounter) == get(comseg::kUkpCounter)) return true;
    }
  }

  std::vector<uint8_t> reply() const {
    uint16_t len;
    std::memcpy(&len, seg + comseg::kPacket + 2, 2);
    return std::vector<uint8_t>(seg + comseg::kPacket, seg + comseg::kPacket + len);
  }

  void release() {
    set(comseg::kState, 1);
    uint16_t twenty = 20;
    std::memcpy(seg + comseg::kPacket + 2, &twenty, 2);
    set(comseg::kApcCounter, wrap_add32(get(comseg::kApcCounter), 100));
    semctl(get(comseg::kKernelSem), 0, SETVAL, 1);
    remove();
  }

  void remove() {
    if (seg) shmdt(seg);
    seg = nullptr;
    if (shmid >= 0) shmctl(shmid, IPC_RMID, nullptr);
    if (sem >= 0) semctl(sem, 0, IPC_RMID);
    shmid = sem = -1;
  }
};

// A request message: 20-byte header (length, max_send_len, class 3, sender
// and receiver reference) and `body`.
inline std::vector<uint8_t> make_request(const std::string& body, uint32_t sender,
                                         uint32_t receiver) {
  std::vector<uint8_t> m(20 + body.size(), 0);
  uint16_t len = static_cast<uint16_t>(m.size());
  std::memcpy(&m[0], &len, 2);
  std::memcpy(&m[2], &len, 2);
  m[5] = 3;
  std::memcpy(&m[8], &sender, 4);
  std::memcpy(&m[12], &receiver, 4);
  std::memcpy(&m[20], body.data(), body.size());
  return m;
}
