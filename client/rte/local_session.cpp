// The local protocol of the session layer: connect through the kernel
// queue into a small communication segment of the client's or into a slot
// of the kernel's big segment, request and reply through the segment and
// the two semaphores, cancel and dump messages, release, and the clean-up
// of a connect that a signal interrupts.
//
// Every word of the communication segment is read and written with atomic
// accesses: the kernel process works on the same memory at the same time.
// The packet area is copied plainly; the semaphores order it against the
// counters.
//
// A receive waits on the own semaphore in slices: between two slices it
// looks at the kernel queue, so that a kernel that died (even by SIGKILL,
// which lets it break nothing) ends the wait with "connection broken"
// instead of leaving the client waiting for ever.
#include "client/rte/local_session.h"

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/byte_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/ipc_objects.h"
#include "client/rte/spool_files.h"

pid_t sql33_appl_pid = 0;

namespace {

// Id-file type of the local protocol's objects.
constexpr char kIdType[] = "us";
constexpr int32_t kTries = 16;
constexpr int kOwnMode = 0600;  // creator and owner keep access; nobody else
constexpr int kSegmentMode = 0600;
constexpr uintptr_t kOneMiB = 1048576;
constexpr size_t kMaxSendLen = offsetof(sql03_packet_header, max_send_len);  // in a packet

int32_t watch_interval_ms = 500;

// The argument of semctl, which the C library leaves to its callers.
union semun {
  int val;
  struct semid_ds* buf;
  unsigned short* array;
};

// A kernel code as a result byte. Only the low byte of a state word
// counts; a nonzero word whose low byte is 0 still is a failure.
uint8_t code_result(int32_t code) {
  uint8_t low = static_cast<uint8_t>(code & 0xFF);
  return low != 0 ? low : 1;
}

// A receive on a session that the kernel broke with a state word.
uint8_t broken_receive(int32_t state, char* errtext) {
  sqlrtemsg8(-11987, "sql33_receive: connection broken, state %d \n", state);
  sql_set_errtext(errtext, "connection broken");
  return code_result(state);
}

bool send_message(int queue, long type, const int32_t (&body)[6]) {
  sql33_queue_message m;
  m.mtype = type;
  memcpy(m.body, body, sizeof m.body);
  return msgsnd(queue, &m, sql33_queue_body_size, IPC_NOWAIT) == 0;
}

// Sends a cancel or dump message naming the session's kernel reference.
uint8_t send_for_session(const sql03_connection_record* session, long type,
                         const char* failure_message, const char* failure_text, char* errtext) {
  const int32_t body[6] = {session->kernel_reference, 0, 0, 0, 0, 0};
  if (send_message(session->local.kernel_queue_id, type, body)) return 0;
  sqlrtemsg8(-11987, failure_message, sqlerrs());
  sql_set_errtext(errtext, failure_text);
  return 1;
}

// Sets the kernel semaphore to 1. An interrupted call is repeated; a value
// out of range counts as done. 0, or the errno of the failure.
int wake_kernel(int semid) {
  union semun arg;
  arg.val = 1;
  for (;;) {
    if (semctl(semid, 0, SETVAL, arg) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno == ERANGE) return 0;
    return errno;
  }
}

struct ConnectWait {
  const char* timeout_message;
  const char* error_message;  // "%s": the system's error text
};

// Waits on the own semaphore for the kernel's answer to a connect. The
// connect's alarm (or SIGHUP/SIGTERM) ends it through sql03_timeout.
// *removed tells that the semaphore went away meanwhile.
uint8_t wait_for_connect(int semid, const ConnectWait& texts, bool* removed, char* errtext) {
  *removed = false;
  for (;;) {
    struct sembuf op = {0, -1, 0};
    if (semop(semid, &op, 1) == 0) return 0;
    if (errno == EINTR) {
      if (sql03_timeout) {
        sqlrtemsg8(-11911, "%s", texts.timeout_message);
        sql_set_errtext(errtext, "connection timed out");
        return 1;
      }
      continue;
    }
    if (errno == EIDRM || errno == EINVAL) {
      *removed = true;
      return 0;
    }
    sqlrtemsg8(-11987, texts.error_message, sqlerrs());
    sql_set_errtext(errtext, "cannot access communication semaphore");
    return 1;
  }
}

// Another local session of this process that has the big segment `shmid`
// (or the one at `base`) attached.
bool big_segment_shared(const sql03_connection_record* session, int32_t shmid,
                        const unsigned char* base) {
  for (const sql03_connection_record& other : sql03_connection) {
    if (&other == session || other.protocol != sql03_protocol_local) continue;
    const sql03_local_part& l = other.local;
    if (l.kind != sql33_kind_big || l.big_base == nullptr) continue;
    if (base != nullptr ? l.big_base == base : l.shmid == shmid) return true;
  }
  return false;
}

const unsigned char* shared_attachment(const sql03_connection_record* session, int32_t shmid) {
  for (const sql03_connection_record& other : sql03_connection) {
    if (&other == session || other.protocol != sql03_protocol_local) continue;
    const sql03_local_part& l = other.local;
    if (l.kind == sql33_kind_big && l.big_base != nullptr && l.shmid == shmid) return l.big_base;
  }
  return nullptr;
}

// Lets go of the session's big segment: detached unless another session
// of the process still uses the same attachment.
void sql33_detach_big_comseg(sql03_connection_record* session) {
  sql03_local_part& l = session->local;
  if (l.big_base != nullptr && !big_segment_shared(session, l.shmid, l.big_base)) {
    void* at = l.big_base;
    sql41_detach_shm(&at);
  }
  l.big_base = nullptr;
  l.lock_word = nullptr;
  l.comseg = nullptr;
  l.shmid = -1;
}

void sql33_detach_shm(sql03_connection_record* session) {
  void* at = session->local.comseg;
  sql41_detach_shm(&at);
  session->local.comseg = static_cast<unsigned char*>(at);
}

void sql33_remove_shm(sql03_connection_record* session) {
  int id = session->local.shmid;
  (void)sql41_remove_shm(&id, kIdType, session->serverdb);
  session->local.shmid = id;
}

void sql33_remove_sem(sql03_connection_record* session) {
  int id = session->local.own_semid;
  (void)sql41_remove_sem(&id, kIdType, session->serverdb);
  session->local.own_semid = id;
}

// Takes the lock word of a big-segment slot. Between two attempts the
// alarm service is called with 0 seconds, which lets other work run.
void take_lock(int32_t* lock_word) {
  while (e76_interlock(lock_word) != 0) {
    alarm(0);
    sched_yield();
  }
}

void free_lock(int32_t* lock_word) { __atomic_store_n(lock_word, 0, __ATOMIC_SEQ_CST); }

// The comseg list of the database, attached read-only, or none. A missing
// list is no error: the small connect is used then.
const unsigned char* sql33_attach_comseg_list(const char* dbname, size_t* size) {
  *size = 0;
  key_t key = sql41_get_csl_key(dbname);
  if (key == -1) return nullptr;
  int id = shmget(key, 0, 0);
  if (id < 0) {
    if (errno != ENOENT) sqlrtemsg8(-11987, "sql33_attach_csl: shmget error, %s\n", sqlerrs());
    return nullptr;
  }
  struct shmid_ds ds;
  memset(&ds, 0, sizeof ds);
  if (shmctl(id, IPC_STAT, &ds) != 0) {
    sqlrtemsg8(-11987, "sql33_attach_csl: shmctl (stat) error, %s\n", sqlerrs());
    return nullptr;
  }
  void* at = shmat(id, nullptr, SHM_RDONLY);
  if (at == reinterpret_cast<void*>(-1)) {
    sqlrtemsg8(-11987, "sql33_attach_csl: shmat error, %s\n", sqlerrs());
    return nullptr;
  }
  *size = ds.shm_segsz;
  return static_cast<const unsigned char*>(at);
}

void detach_comseg_list(const unsigned char* list) {
  if (list != nullptr) shmdt(list);
}

// Attaches the small segment. A segment that lands less than 1 MiB above
// the end of the heap is moved 1 MiB further up, out of the heap's way.
unsigned char* attach_small(int shmid) {
  void* at = sql41_attach_shm(shmid, nullptr);
  if (at == nullptr) return nullptr;
  uintptr_t heap_end = reinterpret_cast<uintptr_t>(sbrk(0));
  uintptr_t first = reinterpret_cast<uintptr_t>(at);
  if (heap_end != static_cast<uintptr_t>(-1) && first > heap_end && first - heap_end < kOneMiB) {
    sql41_detach_shm(&at);
    at = sql41_attach_shm(shmid, reinterpret_cast<void*>(first + kOneMiB));
    if (at == nullptr) at = sql41_attach_shm(shmid, nullptr);
  }
  return static_cast<unsigned char*>(at);
}

// Writes the client's fields into a communication segment.
void fill_client_fields(unsigned char* seg, const sql03_connection_record* session,
                        int32_t shmid) {
  store_shared32(seg, sql33_cs_shmid, shmid);
  store_shared32(seg, sql33_cs_state, 0);
  store_shared32(seg, sql33_cs_app_pid, static_cast<int32_t>(sql33_appl_pid));
  store_shared32(seg, sql33_cs_app_sem, session->local.own_semid);
  store_shared32(seg, sql33_cs_app_ref, session->own_reference);
  store_shared32(seg, sql33_cs_apc_counter, 1);
  store_shared32(seg, sql33_cs_flags, load_shared32(seg, sql33_cs_flags) | 1);
}

uint8_t sql33_connect_small(sql03_connection_record* session, uint8_t service, uid_t owner,
                            char* errtext) {
  sql03_local_part& l = session->local;
  l.kind = sql33_kind_small;
  l.shmid = sql41_create_shm(0, session->own_reference, kTries, sql33_small_segment_size,
                             kSegmentMode, owner, kIdType, session->serverdb);
  if (l.shmid < 0) {
    l.shmid = -1;
    sql_set_errtext(errtext, "cannot create communication shared memory");
    return 1;
  }
  l.comseg = attach_small(l.shmid);
  if (l.comseg == nullptr) {
    sql_set_errtext(errtext, "cannot attach communication shared memory");
    return 1;
  }
  unsigned char* seg = l.comseg;
  memset(seg, 0, sql33_small_segment_size);
  fill_client_fields(seg, session, l.shmid);

  const int32_t body[6] = {0, l.shmid, l.own_semid, static_cast<int32_t>(sql33_appl_pid),
                           service, 0};
  if (!send_message(l.kernel_queue_id, sql33_msg_connect_small, body)) {
    uint8_t rc = errno == EAGAIN ? 2 : 1;
    sqlrtemsg8(-11987, "sql33_con_sml: msgsnd error: %s \n", sqlerrs());
    sql_set_errtext(errtext, "cannot send connect message");
    return rc;
  }

  bool removed = false;
  const ConnectWait texts = {"sql33_con_sml: timeout \n",
                             "sql33_con_sml: semop (receive) error: %s \n"};
  uint8_t rc = wait_for_connect(l.own_semid, texts, &removed, errtext);
  if (rc != 0) return rc;

  const int32_t state = load_shared32(seg, sql33_cs_state) & 0xFF;
  if (state != 0 || removed) {
    if (state == 2) {
      sqlrtemsg8(-11987, "sql33_con_sml: task limit \n");
      sql_set_errtext(errtext, "task limit");
      return 2;
    }
    sqlrtemsg8(-11987, "connection refused \n");
    sql_set_errtext(errtext, "connection refused");
    return state != 0 ? static_cast<uint8_t>(state) : 1;
  }
  const int32_t kernel_ref = load_shared32(seg, sql33_cs_kernel_ref);
  const int32_t kernel_sem = load_shared32(seg, sql33_cs_kernel_sem);
  if (kernel_ref == 0 && kernel_sem == 0) {
    sqlrtemsg8(-11987, "sql33_con_sml: kernel did not attach comseg \n");
    sql_set_errtext(errtext, "kernel did not attach communication shm");
    return 1;
  }
  session->kernel_reference = kernel_ref;
  l.kernel_semid = kernel_sem;
  return 0;
}

uint8_t sql33_connect_big(sql03_connection_record* session, uint8_t service,
                          const unsigned char* list, size_t list_size, char* errtext) {
  sql03_local_part& l = session->local;
  l.kind = sql33_kind_big;
  const int32_t pid = static_cast<int32_t>(sql33_appl_pid);
  const int32_t body[6] = {session->own_reference, 0, l.own_semid, pid, service, 0};
  if (!send_message(l.kernel_queue_id, sql33_msg_connect_big, body)) {
    sqlrtemsg8(-11987, "sql33_con_big: msgsnd error: %s \n", sqlerrs());
    sql_set_errtext(errtext, "cannot send connect message");
    return 1;
  }
  bool removed = false;
  const ConnectWait texts = {"sql33_con_big: timeout \n",
                             "sql33_con_big: semop (receive) error: %s \n"};
  uint8_t rc = wait_for_connect(l.own_semid, texts, &removed, errtext);
  if (rc != 0) return rc;

  sql33_list_entry entry;
  if (!sql33_get_list_entry(list, list_size, pid, session->own_reference, l.own_semid, &entry)) {
    sqlrtemsg9(-11987, "sql33_con_big: no entry in csl: task limit \n");
    sql_set_errtext(errtext, "task limit");
    return 2;
  }
  l.shmid = entry.shmid;
  if (entry.shmid < 0) {
    const int32_t code = -entry.lock_offset;
    sqlrtemsg8(-11987, "sql33_con_big: server rejected connection: %d \n", code);
    sql_set_errtext(errtext, "connection refused");
    l.shmid = -1;
    return code_result(code);
  }
  if (removed) {
    sqlrtemsg8(-11987, "sql33_con_big: semaphore vanished \n");
    sql_set_errtext(errtext, "communication semaphore vanished");
    return 1;
  }

  // The slot must lie whole inside the big segment.
  struct shmid_ds ds;
  memset(&ds, 0, sizeof ds);
  const bool sized = shmctl(entry.shmid, IPC_STAT, &ds) == 0;
  if (!sized || entry.lock_offset < 0 || entry.lock_offset % 4 != 0 ||
      static_cast<size_t>(entry.lock_offset) + 4 + sql33_small_segment_size > ds.shm_segsz) {
    sqlrtemsg8(-11987, "sql33_con_big: slot offset %d outside the segment \n",
               entry.lock_offset);
    sql_set_errtext(errtext, "database not accessible");
    l.shmid = -1;
    return 1;
  }
  unsigned char* base = const_cast<unsigned char*>(shared_attachment(session, entry.shmid));
  if (base == nullptr) base = static_cast<unsigned char*>(sql41_attach_shm(entry.shmid, nullptr));
  if (base == nullptr) {
    sql_set_errtext(errtext, "database not accessible");
    l.shmid = -1;
    return 1;
  }
  l.big_base = base;
  l.lock_word = reinterpret_cast<int32_t*>(base + entry.lock_offset);
  l.comseg = base + entry.lock_offset + 4;
  unsigned char* seg = l.comseg;

  if (service == 2 && load_shared32(seg, sql33_cs_readiness) == -1) {
    sql33_detach_big_comseg(session);
    sqlrtemsg9(-11987, "sql33_con_big: comseg list not ready \n");
    sql_set_errtext(errtext, "kernel is too busy");
    return 2;
  }
  const int32_t state = load_shared32(seg, sql33_cs_state) & 0xFF;
  if (state != 0) {
    sqlrtemsg8(-11987, "sql33_con_big: connection refused %d \n", state);
    sql33_detach_big_comseg(session);
    sql_set_errtext(errtext, "connection refused");
    return static_cast<uint8_t>(state);
  }
  session->kernel_reference = load_shared32(seg, sql33_cs_kernel_ref);
  l.kernel_semid = load_shared32(seg, sql33_cs_kernel_sem);
  fill_client_fields(seg, session, l.shmid);
  return 0;
}

bool segment_is_ours(const sql03_connection_record* session, const unsigned char* seg) {
  return load_shared32(seg, sql33_cs_app_pid) == static_cast<int32_t>(sql33_appl_pid) &&
         load_shared32(seg, sql33_cs_app_ref) == session->own_reference;
}

// Whether the kernel serving the queue is gone: the queue was removed, or
// the process that last took a message from it (the kernel, since it took
// the connect) has ended.
bool kernel_gone(int queue) {
  struct msqid_ds ds;
  memset(&ds, 0, sizeof ds);
  if (msgctl(queue, IPC_STAT, &ds) != 0) return errno == EINVAL || errno == EIDRM;
  const pid_t pid = ds.msg_lrpid;
  if (pid <= 0) return false;
  if (kill(pid, 0) != 0) return errno == ESRCH;
  // A process that has ended but was not reaped yet still answers kill.
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = fopen(path, "r");
  if (f == nullptr) return false;
  char line[512];
  bool zombie = false;
  if (fgets(line, sizeof line, f) != nullptr) {
    const char* close_paren = strrchr(line, ')');
    zombie = close_paren != nullptr && close_paren[1] == ' ' && close_paren[2] == 'Z';
  }
  fclose(f);
  return zombie;
}

// One slice of the receive's wait on the own semaphore: 0 woken, else the
// errno (EAGAIN when the slice ran out).
int wait_slice(int semid) {
  struct sembuf op = {0, -1, 0};
  struct timespec slice;
  slice.tv_sec = watch_interval_ms / 1000;
  slice.tv_nsec = static_cast<long>(watch_interval_ms % 1000) * 1000000L;
  return semtimedop(semid, &op, 1, &slice) == 0 ? 0 : errno;
}

}  // namespace

// ---- Kernel queue and lock ---------------------------------------------------------

uint8_t sql32_kernel_queue_id(const char* dbname, int32_t* queue_id, uid_t* owner,
                              char* errtext) {
  *queue_id = -1;
  key_t key = sql41_get_server_key(dbname);
  if (key == -1) {
    sql_set_errtext(errtext, "database not running");
    return 5;
  }
  int queue = msgget(key, 0);
  if (queue < 0) {
    if (errno == ENOENT) {
      sqlrtemsg8(-11109, "sql32_knl_qid: database '%s' is not running \n", dbname);
      sql_set_errtext(errtext, "database not running");
      return 5;
    }
    sqlrtemsg8(-11987, "sql32_knl_qid: cannot access message queue: %s\n", sqlerrs());
    sql_set_errtext(errtext, "database not accessible");
    return 1;
  }
  struct msqid_ds ds;
  memset(&ds, 0, sizeof ds);
  if (msgctl(queue, IPC_STAT, &ds) != 0) {
    sqlrtemsg8(-11987, "sql32_knl_qid: cannot stat message queue: %s\n", sqlerrs());
    sql_set_errtext(errtext, "database not accessible");
    return 1;
  }
  *queue_id = queue;
  *owner = ds.msg_perm.uid;
  return 0;
}

int32_t e76_interlock(int32_t* lock_word) {
  return __atomic_exchange_n(lock_word, 1, __ATOMIC_SEQ_CST);
}

// ---- Comseg list --------------------------------------------------------------------

bool sql33_get_list_entry(const unsigned char* list, size_t size, int32_t pid,
                          int32_t reference, int32_t semid, sql33_list_entry* entry) {
  if (list == nullptr || size < 4) {
    sqlrtemsg8(-11987, "sql33_get_csl: corrupted comseg list size %ld \n",
               static_cast<long>(size));
    return false;
  }
  const uint32_t count = get_native32(list);
  // 4 + 24 n, worked out so that no count can wrap it.
  const unsigned long long needed = 4ull + 24ull * count;
  if (size < needed) {
    sqlrtemsg8(-11987, "sql33_get_csl: corrupted comseg list size %ld \n",
               static_cast<long>(size));
    sqlrtemsg8(-11987, "               entries %d entrysiz %d \n", static_cast<int>(count),
               static_cast<int>(sql33_list_entry_size));
    return false;
  }
  bool have_refused = false;
  sql33_list_entry refused;
  memset(&refused, 0, sizeof refused);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = get_native32(list + 4 + 4 * static_cast<size_t>(i));
    if (offset == 0) continue;
    if (offset % 4 != 0) {
      sqlrtemsg8(-11987, "sql33_get_csl: misaligned offset 0x%08lx \n",
                 static_cast<unsigned long>(offset));
      sqlrtemsg8(-11987, "               at entry %d of %d\n", static_cast<int>(i),
                 static_cast<int>(count));
      return false;
    }
    // An entry that does not lie whole inside the list cannot be read.
    if (static_cast<size_t>(offset) > size || size - offset < sql33_list_entry_size) {
      sqlrtemsg8(-11987, "sql33_get_csl: offset 0x%08lx beyond the list \n",
                 static_cast<unsigned long>(offset));
      sqlrtemsg8(-11987, "               at entry %d of %d\n", static_cast<int>(i),
                 static_cast<int>(count));
      return false;
    }
    sql33_list_entry e;
    memcpy(&e, list + offset, sizeof e);
    if (e.pid != pid || e.reference != reference || e.semid != semid) continue;
    if (e.shmid >= 0) {
      *entry = e;
      return true;
    }
    if (!have_refused) {
      refused = e;
      have_refused = true;
    }
  }
  if (have_refused) *entry = refused;
  return have_refused;
}

// ---- Operations ----------------------------------------------------------------------

uint8_t sql33_connect(sql03_connection_record* session, uint8_t service, char* errtext) {
  sql03_local_part& l = session->local;
  sql33_appl_pid = getpid();
  l.kernel_semid = -1;
  l.own_semid = -1;
  l.shmid = -1;
  l.comseg = nullptr;
  l.big_base = nullptr;
  l.lock_word = nullptr;
  l.kind = 0;

  uid_t owner = 0;
  uint8_t rc = sql32_kernel_queue_id(session->serverdb, &l.kernel_queue_id, &owner, errtext);
  if (rc != 0) {
    char text[sql_errtext_width + 1];
    sql47_ptoc(text, errtext, sql_errtext_width);
    sqlrtemsg9(-11987, "sql33_connect: cannot access knl msq: %s\n", text);
    return rc;
  }

  l.own_semid = sql41_create_sem(0, session->own_reference, kTries, kOwnMode, owner, kIdType,
                                 session->serverdb);
  if (l.own_semid < 0) {
    l.own_semid = -1;
    sql_set_errtext(errtext, "cannot create communication semaphore");
    return 1;
  }

  size_t list_size = 0;
  const unsigned char* list = sql33_attach_comseg_list(session->serverdb, &list_size);
  if (list != nullptr) {
    rc = sql33_connect_big(session, service, list, list_size, errtext);
    detach_comseg_list(list);
    if (rc == 0) return 0;
    sql33_detach_big_comseg(session);
    if (rc == 2 || sql03_timeout) {
      sql33_remove_sem(session);
      return rc;
    }
    sqlrtemsg8(-11987, "sql33_connect: big failed %d, try norm \n", rc);
    sql_blank_errtext(errtext);
  }

  rc = sql33_connect_small(session, service, owner, errtext);
  if (rc != 0) {
    sql33_detach_shm(session);
    sql33_remove_shm(session);
    sql33_remove_sem(session);
  }
  return rc;
}

uint8_t sql33_request(sql03_connection_record* session, char* errtext) {
  sql03_local_part& l = session->local;
  unsigned char* seg = l.comseg;
  if (seg == nullptr || session->request_packet == nullptr) {
    sql_set_errtext(errtext, "connection broken");
    return 1;
  }
  const bool big = l.kind == sql33_kind_big && l.lock_word != nullptr;
  if (big) take_lock(l.lock_word);
  uint8_t rc = 0;
  if (!segment_is_ours(session, seg)) {
    sqlrtemsg8(-11987, "sql33_request: comseg given away, assuming timeout \n");
    sql_set_errtext(errtext, "command timeout");
    rc = 3;
  } else if (int32_t state = load_shared32(seg, sql33_cs_state); state != 0) {
    sqlrtemsg8(-11987, "sql33_request: connection broken, state %d \n", state);
    sql_set_errtext(errtext, "connection broken");
    rc = code_result(state);
  } else if (load_shared32(seg, sql33_cs_kernel_ref) != session->kernel_reference ||
             load_shared32(seg, sql33_cs_kernel_sem) != l.kernel_semid) {
    sqlrtemsg8(-11987, "sql33_request: connection broken, kernel cleared \n");
    sql_set_errtext(errtext, "connection broken");
    rc = 1;
  } else if (int32_t apc = load_shared32(seg, sql33_cs_apc_counter),
             ukp = load_shared32(seg, sql33_cs_ukp_counter);
             apc != ukp) {
    sqlrtemsg8(-11987, "sql33_request: unbalanced request/reply \n");
    sqlrtemsg8(-11987, "sql33_request: cs_state    %d \n", load_shared32(seg, sql33_cs_state));
    sqlrtemsg8(-11987, "sql33_request: apc_counter %d \n", apc);
    sqlrtemsg8(-11987, "sql33_request: ukp_counter %d \n", ukp);
    sql_set_errtext(errtext, "unbalanced request/reply");
    rc = 1;
  } else {
    const unsigned char* request = static_cast<const unsigned char*>(session->request_packet);
    size_t length = get_native16(request + kMaxSendLen);
    if (length < static_cast<size_t>(sql03_min_packet)) length = sql03_min_packet;
    if (length > static_cast<size_t>(sql03_max_packet)) length = sql03_max_packet;
    memcpy(seg + sql33_cs_packet, request, length);
    store_shared32(seg, sql33_cs_apc_counter, wrap_add32(apc, 1));
  }
  if (big) free_lock(l.lock_word);
  if (rc != 0) return rc;

  int err = wake_kernel(l.kernel_semid);
  if (err != 0) {
    errno = err;
    sqlrtemsg8(-11987, "sql33_request: semctl error: %s\n", sqlerrs());
    sql_set_errtext(errtext, "connection broken");
    int32_t state = load_shared32(seg, sql33_cs_state);
    return state != 0 ? code_result(state) : 1;
  }
  return 0;
}

uint8_t sql33_receive(sql03_connection_record* session, char* errtext) {
  sql03_local_part& l = session->local;
  unsigned char* seg = l.comseg;
  if (seg == nullptr || session->reply_packet == nullptr) {
    sql_set_errtext(errtext, "connection broken");
    return 1;
  }
  if (!segment_is_ours(session, seg)) {
    sqlrtemsg8(-11987, "sql33_receive: comseg given away, assuming timeout \n");
    sql_set_errtext(errtext, "command timeout");
    return 3;
  }
  if (int32_t state = load_shared32(seg, sql33_cs_state); state != 0)
    return broken_receive(state, errtext);

  for (;;) {
    const int err = wait_slice(l.own_semid);
    if (err == EINTR) {
      sql03_signal_work();  // a SIGINT meanwhile cancels the order
      continue;
    }
    if (err == EAGAIN) {
      sql03_signal_work();
      if (kernel_gone(l.kernel_queue_id)) {
        sqlrtemsg8(-11987, "sql33_receive: kernel process gone, connection broken \n");
        sql_set_errtext(errtext, "connection broken");
        return 1;
      }
      continue;
    }
    if (err == EIDRM || err == EINVAL) {
      if (!segment_is_ours(session, seg)) {
        sqlrtemsg8(-11987, "kernel broke connection! (session reused)\n");
        sql_set_errtext(errtext, "connection broken");
        return 1;
      }
      const int32_t kernel_ref = load_shared32(seg, sql33_cs_kernel_ref);
      const int32_t ukp = load_shared32(seg, sql33_cs_ukp_counter);
      const int32_t apc = load_shared32(seg, sql33_cs_apc_counter);
      if (kernel_ref != 0 || ukp != apc) {
        sqlrtemsg8(-11987, "kernel broke connection! (kr %d kc %d ac %d) \n", kernel_ref, ukp,
                   apc);
        sql_set_errtext(errtext, "connection broken");
        return 1;
      }
      break;  // the kernel left a complete reply behind
    }
    if (err != 0) {
      sqlrtemsg8(-11987, "sql33_receive: semop (receive) error: %s\n", sqlerrs());
      sql_set_errtext(errtext, "connection broken");
      return 1;
    }
    if (int32_t state = load_shared32(seg, sql33_cs_state); state != 0) {
      return broken_receive(state, errtext);
    }
    if (load_shared32(seg, sql33_cs_apc_counter) != load_shared32(seg, sql33_cs_ukp_counter)) {
      sqlrtemsg8(-11987, "sql33_receive: awoke, but no message found \n");
      continue;
    }
    break;
  }

  const uint16_t length = get_native16(seg + sql33_cs_packet + kMaxSendLen);
  if (length < sql03_min_packet || length > sql03_max_packet) {
    sqlrtemsg8(-11987, "sql33_receive: illegal packet size %d \n", length);
    sql_set_errtext(errtext, "protocol error");
    return 1;
  }
  memcpy(session->reply_packet, seg + sql33_cs_packet, length);
  const int32_t state = load_shared32(seg, sql33_cs_state);
  return state == 0 ? 0 : code_result(state);
}

uint8_t sql33_cancel(sql03_connection_record* session, char* errtext) {
  return send_for_session(session, sql33_msg_cancel, "sql33_cancel: msgsnd error, %s\n",
                          "cannot send cancel request", errtext);
}

uint8_t sql33_dump(sql03_connection_record* session, char* errtext) {
  return send_for_session(session, sql33_msg_dump, "sql33_dump: msgsnd error, %s\n",
                          "cannot send dump request", errtext);
}

uint8_t sql33_release(sql03_connection_record* session, char*) {
  sql03_local_part& l = session->local;
  const bool big = l.kind == sql33_kind_big && l.lock_word != nullptr;
  if (big) take_lock(l.lock_word);
  unsigned char* seg = l.comseg;
  if (l.shmid > 0 && seg != nullptr && segment_is_ours(session, seg)) {
    store_shared32(seg, sql33_cs_state, 1);
    put_native16(seg + sql33_cs_packet + kMaxSendLen, sql03_header_size);
    store_shared32(seg, sql33_cs_apc_counter,
                   wrap_add32(load_shared32(seg, sql33_cs_apc_counter), 100));
    (void)wake_kernel(l.kernel_semid);
  }
  if (big) {
    free_lock(l.lock_word);
    sql33_detach_big_comseg(session);
  } else {
    sql33_detach_shm(session);
    sql33_remove_shm(session);
  }
  sql33_remove_sem(session);
  return 0;
}

uint8_t sql33_clear(sql03_connection_record* session, char*) {
  if (session->local.kind == sql33_kind_big) {
    sql33_detach_big_comseg(session);
  } else {
    sql33_detach_shm(session);
  }
  return 0;
}

void sql33_cleanup(sql03_connection_record* session) {
  if (session->local.kind == sql33_kind_big) {
    sql33_detach_big_comseg(session);
  } else {
    sql33_detach_shm(session);
    sql33_remove_shm(session);
  }
  sql33_remove_sem(session);
}

void sql33_set_watch_interval_ms(int32_t ms) { watch_interval_ms = ms > 0 ? ms : 1; }

int32_t sql33_get_watch_interval_ms() { return watch_interval_ms; }

const sql03_protocol_ops sql33_protocol = {
    "local",      sql33_connect, sql33_release, sql33_clear,  sql33_request,
    sql33_receive, sql33_cancel, sql33_dump,    sql33_cleanup,
};
