// The kernel side of the local IPC session (see local_transport.h).
//
// The queue thread takes connect, cancel and dump messages from the kernel
// queue. An accepted connect gets a kernel semaphore, a kernel reference and
// a thread of its own, which waits on the kernel semaphore and answers each
// request found in the communication segment. All fields of the segment are
// read and written with atomic word accesses, since the client process
// works on the same memory.
#include "kernel/local_transport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/rte/byte_fields.h"
#include "client/rte/spool_files.h"
#include "kernel/kernel_log.h"

namespace {

// Body of a message on the kernel queue: six host-order 32-bit words.
struct QueueMessage {
  long mtype;
  int32_t body[6];
};
constexpr size_t kQueueBody = sizeof(int32_t) * 6;
static_assert(kQueueBody == 24);

enum : long { kMsgConnectSmall = 1, kMsgCancel = 2, kMsgDump = 3, kMsgConnectBig = 4 };

bool post(int semid) {
  sembuf op{0, 1, 0};
  while (semop(semid, &op, 1) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool process_gone(int32_t pid) { return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH; }

// A semaphore that has been removed (or whose id was never valid).
bool semaphore_gone(int semid) {
  return semctl(semid, 0, GETVAL) < 0 && (errno == EINVAL || errno == EIDRM);
}

bool make_dir(const std::string& path) {
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool make_file(const std::string& path, bool* made) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    close(fd);
    *made = true;
    return true;
  }
  *made = false;
  struct stat st;
  return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

struct LocalSession {
  int32_t kernel_ref = 0;
  int kernel_sem = -1;
  int client_sem = -1;
  int shmid = -1;
  int32_t client_pid = 0;
  int32_t client_ref = 0;
  uint8_t* seg = nullptr;
  void* handler_state = nullptr;
  bool handler_open = false;  // the handler's session has not ended yet
  std::atomic<bool> cancelled{false};
  std::atomic<bool> finished{false};
  std::atomic<int> answered{0};  // read by the queue thread for a dump
  std::thread thread;
};

struct LocalTransport {
  KernelConfig cfg;
  OrderHandler handler;
  std::string ipc_dir, user_dir, server_file, list_file;
  bool made_server_file = false, made_list_file = false;
  int queue = -1;
  std::atomic<bool> stopping{false};
  std::thread queue_thread;
  std::mutex mutex;  // guards sessions, next_ref, faults counters, a reply's ukp_counter
  std::map<int32_t, std::unique_ptr<LocalSession>> sessions;
  int32_t next_ref = 0;
  int task_limit_left = 0;
  std::atomic<int> requests{0};      // requests taken from all sessions
  std::atomic<bool> broke_one{false};
};

namespace {

// Breaks a sound session: its state turns from 0 to 1 and its client is
// woken, once, whoever of the stop and the session's thread comes first.
bool break_session(uint8_t* seg, int client_sem) {
  int32_t sound = 0;
  if (!__atomic_compare_exchange_n(reinterpret_cast<int32_t*>(seg + comseg::kState), &sound, 1,
                                   false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    return false;
  }
  post(client_sem);
  return true;
}

// Removes the objects of a client that died without releasing: its
// segment, its semaphore and their id files.
void remove_client_objects(LocalTransport* t, LocalSession* s) {
  char name[sql41_path_size];
  const char* db = t->cfg.dbname.c_str();
  if (s->shmid > 0 && shmctl(s->shmid, IPC_RMID, nullptr) == 0 &&
      sql41_get_idfile_name(name, "us", db, 'm', s->shmid) == 0) {
    unlink(name);
  }
  if (s->client_sem > 0 && semctl(s->client_sem, 0, IPC_RMID) == 0 &&
      sql41_get_idfile_name(name, "us", db, 's', s->client_sem) == 0) {
    unlink(name);
  }
}

// The fault switch that hands the segment to another process. It waits
// until the client has taken the reply's wake-up, so that the reply itself
// is received whole and only the next call sees the segment given away.
void give_away(LocalTransport* t, LocalSession* s) {
  for (int waited = 0; waited < 20000 && !t->stopping; ++waited) {
    if (semctl(s->client_sem, 0, GETVAL) <= 0) break;
    usleep(1000);
  }
  store_shared32(s->seg, comseg::kAppPid, 1);
  kernel_log("session %d: segment given away", s->kernel_ref);
}

// What became of a request.
enum class Answered { kGoOn, kEnded, kStop };

// Answers one request found in the segment. kEnded: the reply is out and
// the handler ended the session; the client's release is awaited. kStop:
// the session must end now.
Answered answer_request(LocalTransport* t, LocalSession* s) {
  namespace th = transport_header;
  uint8_t* seg = s->seg;
  uint8_t* packet = seg + comseg::kPacket;
  const KernelFaults& f = t->cfg.faults;
  int32_t apc = load_shared32(seg, comseg::kApcCounter);
  size_t len = get_native16(packet + th::kWhole);
  if (len < kPacketHeader || len > kMaxMessage) {
    kernel_log("session %d: request length %zu refused, session broken", s->kernel_ref, len);
    store_shared32(seg, comseg::kState, 1);
    post(s->client_sem);
    return Answered::kStop;
  }
  int number = ++t->requests;
  if (f.exit_after >= 0 && number > f.exit_after) {
    kernel_log("session %d: request %d after the last one allowed: stopping", s->kernel_ref,
               number);
    store_shared32(seg, comseg::kState, 1);
    post(s->client_sem);
    kill(getpid(), SIGTERM);
    return Answered::kStop;
  }
  if (f.break_state != 0 && !t->broke_one.exchange(true)) {
    kernel_log("session %d: broken with state %d", s->kernel_ref, f.break_state);
    store_shared32(seg, comseg::kState, f.break_state);
    post(s->client_sem);
    return Answered::kStop;
  }
  if (!s->handler_open) {
    kernel_log("session %d: request after the session ended, session broken", s->kernel_ref);
    store_shared32(seg, comseg::kState, 1);
    post(s->client_sem);
    return Answered::kStop;
  }
  uint8_t request[kMaxMessage];
  std::memcpy(request, packet, len);
  for (int waited = 0; waited < f.delay_ms && !s->cancelled && !t->stopping; waited += 5)
    usleep(5000);
  uint8_t reply[kMaxMessage];
  OrderAnswer a = t->handler.handle(t->handler.ctx, s->handler_state, request + kPacketHeader,
                                    len - kPacketHeader, reply + kPacketHeader, kMaxOrder,
                                    &s->cancelled);
  if (a.action == OrderAction::kClose) {
    kernel_log("session %d: order cannot be answered, session broken", s->kernel_ref);
    store_shared32(seg, comseg::kState, 1);
    post(s->client_sem);
    return Answered::kStop;
  }
  size_t n = a.length > kMaxOrder ? kMaxOrder : a.length;
  uint16_t total = static_cast<uint16_t>(n + kPacketHeader);
  std::memset(reply, 0, kPacketHeader);
  put_native16(reply + th::kLength, total);
  put_native16(reply + th::kWhole, f.reply_size ? static_cast<uint16_t>(f.reply_size) : total);
  reply[th::kProtocol] = 0;
  reply[th::kClass] = request[th::kClass];
  put_native32(reply + th::kSender, static_cast<uint32_t>(s->kernel_ref));
  put_native32(reply + th::kReceiver, static_cast<uint32_t>(s->client_ref));
  put_native16(reply + th::kReturnCode, static_cast<uint16_t>(a.transport_code));
  // A release may have come while the order ran: then nothing is posted,
  // since the client's semaphore is being removed.
  if (load_shared32(seg, comseg::kState) != 0 ||
      load_shared32(seg, comseg::kAppPid) != s->client_pid ||
      load_shared32(seg, comseg::kAppRef) != s->client_ref) {
    kernel_log("session %d: released while an order ran, reply dropped", s->kernel_ref);
    return Answered::kStop;
  }
  std::memcpy(packet, reply, total);
  bool was_cancelled;
  {
    // Together with the queue thread's look at the counters: a cancel that
    // comes once the order is answered must not cancel the next one.
    std::lock_guard<std::mutex> lock(t->mutex);
    store_shared32(seg, comseg::kUkpCounter, apc);
    was_cancelled = s->cancelled.exchange(false);
  }
  if (was_cancelled) kernel_log("session %d: cancelled order answered", s->kernel_ref);
  if (a.action == OrderAction::kReplyAndEnd) {
    // Ended before the client can send more; its release is still awaited,
    // since breaking the session now could spoil the reply it reads.
    t->handler.close(t->handler.ctx, s->handler_state);
    s->handler_open = false;
  }
  const int answered = ++s->answered;
  if (!post(s->client_sem)) {
    kernel_log("session %d: client semaphore gone: %s", s->kernel_ref, strerror(errno));
    return Answered::kStop;
  }
  if (f.give_away_after >= 0 && answered == f.give_away_after) give_away(t, s);
  return s->handler_open ? Answered::kGoOn : Answered::kEnded;
}

void session_loop(LocalTransport* t, LocalSession* s) {
  kernel_log("session %d: open for pid %d reference %d", s->kernel_ref, s->client_pid,
             s->client_ref);
  char name[32];
  snprintf(name, sizeof name, "session %d", s->kernel_ref);
  s->handler_state = t->handler.open(t->handler.ctx, name);
  s->handler_open = true;
  bool client_left = false;  // died, or removed its objects
  for (;;) {
    if (t->stopping) break;
    sembuf op{0, -1, 0};
    timespec tick{0, 200 * 1000 * 1000};
    if (semtimedop(s->kernel_sem, &op, 1, &tick) != 0) {
      if (errno == EAGAIN || errno == EINTR) {
        if (process_gone(s->client_pid)) {
          kernel_log("session %d: client %d died, cleaning up", s->kernel_ref, s->client_pid);
          remove_client_objects(t, s);
          client_left = true;
          break;
        }
        // A client that gave up its connect after the answer (its alarm
        // went off), or that removed its objects from a signal catcher,
        // lives on without the session: nothing can wake it any more.
        if (semaphore_gone(s->client_sem)) {
          kernel_log("session %d: client semaphore removed, session ended", s->kernel_ref);
          client_left = true;
          break;
        }
        continue;
      }
      kernel_log("session %d: kernel semaphore: %s", s->kernel_ref, strerror(errno));
      break;
    }
    if (t->stopping) break;
    int32_t state = load_shared32(s->seg, comseg::kState);
    if (state == 1) {
      kernel_log("session %d: released", s->kernel_ref);
      break;
    }
    if (state != 0) break;
    if (load_shared32(s->seg, comseg::kApcCounter) == load_shared32(s->seg, comseg::kUkpCounter))
      continue;
    if (answer_request(t, s) == Answered::kStop) break;
  }
  if (s->handler_open) t->handler.close(t->handler.ctx, s->handler_state);
  s->handler_open = false;
  // Nobody serves the session any more: a client that still has it learns
  // so at once (this also covers a stop that found this thread ending).
  if (!client_left && break_session(s->seg, s->client_sem)) {
    kernel_log("session %d: broken as its thread ends", s->kernel_ref);
  }
  // Under the lock: the stop reads the segment of every unfinished session.
  std::lock_guard<std::mutex> lock(t->mutex);
  shmdt(s->seg);
  s->seg = nullptr;
  semctl(s->kernel_sem, 0, IPC_RMID);
  s->kernel_sem = -1;
  s->finished = true;
}

// Joins and forgets the sessions whose threads have ended.
void reap_sessions(LocalTransport* t) {
  std::vector<std::unique_ptr<LocalSession>> done;
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    for (auto it = t->sessions.begin(); it != t->sessions.end();) {
      if (it->second->finished) {
        done.push_back(std::move(it->second));
        it = t->sessions.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& s : done)
    if (s->thread.joinable()) s->thread.join();
}

void refuse(uint8_t* seg, int client_sem, int code) {
  store_shared32(seg, comseg::kState, code);
  post(client_sem);
  shmdt(seg);
}

void connect_small(LocalTransport* t, const QueueMessage& m) {
  const KernelFaults& f = t->cfg.faults;
  int shmid = m.body[1], client_sem = m.body[2];
  int32_t pid = m.body[3];
  if (f.no_connect_answer) {
    kernel_log("connect of pid %d not answered", pid);
    return;
  }
  shmid_ds ds;
  if (shmid <= 0 || shmctl(shmid, IPC_STAT, &ds) != 0 || ds.shm_segsz < comseg::kSize) {
    kernel_log("connect of pid %d: no usable segment %d", pid, shmid);
    return;
  }
  void* at = shmat(shmid, nullptr, 0);
  if (at == reinterpret_cast<void*>(-1)) {
    kernel_log("connect of pid %d: shmat: %s", pid, strerror(errno));
    return;
  }
  uint8_t* seg = static_cast<uint8_t*>(at);
  if (load_shared32(seg, comseg::kAppPid) != pid ||
      load_shared32(seg, comseg::kAppSem) != client_sem ||
      load_shared32(seg, comseg::kShmId) != shmid) {
    kernel_log("connect of pid %d: segment does not match the message", pid);
    shmdt(seg);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    if (t->task_limit_left > 0) {
      --t->task_limit_left;
      kernel_log("connect of pid %d refused: task limit", pid);
      refuse(seg, client_sem, 2);
      return;
    }
  }
  if (f.refuse_code != 0) {
    kernel_log("connect of pid %d refused with %d", pid, f.refuse_code);
    refuse(seg, client_sem, f.refuse_code);
    return;
  }
  if (f.no_attach) {
    kernel_log("connect of pid %d woken without attaching", pid);
    post(client_sem);
    shmdt(seg);
    return;
  }
  int ksem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  if (ksem == 0) {  // an id of 0 reads as "none" to the client
    semctl(ksem, 0, IPC_RMID);
    ksem = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
  }
  if (ksem < 0) {
    kernel_log("connect of pid %d: semget: %s", pid, strerror(errno));
    refuse(seg, client_sem, 2);
    return;
  }
  auto s = std::make_unique<LocalSession>();
  s->kernel_sem = ksem;
  s->client_sem = client_sem;
  s->shmid = shmid;
  s->client_pid = pid;
  s->client_ref = load_shared32(seg, comseg::kAppRef);
  s->seg = seg;
  LocalSession* raw = s.get();
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    // The stop breaks the sessions it finds under this lock; a connect
    // taken after that is refused here, or it would never be broken.
    if (t->stopping) {
      kernel_log("connect of pid %d refused: the kernel is stopping", pid);
      semctl(ksem, 0, IPC_RMID);
      refuse(seg, client_sem, 1);
      return;
    }
    if (++t->next_ref <= 0) t->next_ref = 1;
    s->kernel_ref = t->next_ref;
    store_shared32(seg, comseg::kKernelSem, ksem);
    store_shared32(seg, comseg::kKernelRef, s->kernel_ref);
    store_shared32(seg, comseg::kUkpCounter,
                   f.unbalanced ? 0 : load_shared32(seg, comseg::kApcCounter));
    if (!post(client_sem)) {
      // The client gave up (its connect timed out): drop the connect quietly.
      kernel_log("connect of pid %d: client gone before the answer", pid);
      semctl(ksem, 0, IPC_RMID);
      shmdt(seg);
      return;
    }
    t->sessions.emplace(s->kernel_ref, std::move(s));
  }
  raw->thread = std::thread(session_loop, t, raw);
}

// Answers one message of the kernel queue.
void take_message(LocalTransport* t, const QueueMessage& m) {
  switch (m.mtype) {
    case kMsgConnectSmall:
      connect_small(t, m);
      break;
    case kMsgCancel:
    case kMsgDump: {
      std::lock_guard<std::mutex> lock(t->mutex);
      auto it = t->sessions.find(m.body[0]);
      if (it == t->sessions.end()) {
        kernel_log("%s for unknown session %d", m.mtype == kMsgCancel ? "cancel" : "dump",
                   m.body[0]);
      } else if (m.mtype == kMsgCancel) {
        LocalSession* s = it->second.get();
        // Only an order still running is cancelled (see answer_request).
        if (s->seg != nullptr && load_shared32(s->seg, comseg::kApcCounter) !=
                                     load_shared32(s->seg, comseg::kUkpCounter)) {
          kernel_log("cancel session %d", m.body[0]);
          s->cancelled = true;
        } else {
          kernel_log("cancel session %d: no order running, ignored", m.body[0]);
        }
      } else {
        kernel_log("dump session %d: answered %d requests", m.body[0],
                   it->second->answered.load());
      }
      break;
    }
    case kMsgConnectBig:
      // No comseg list is offered; a client that asks anyway is not answered
      // and falls back after its time-out.
      kernel_log("big-segment connect of pid %d ignored", m.body[3]);
      break;
    default:
      kernel_log("queue message of type %ld ignored", m.mtype);
  }
}

void queue_loop(LocalTransport* t) {
  for (;;) {
    QueueMessage m;
    // A message longer than a body is cut to one (and then ignored below)
    // rather than left to block the queue.
    ssize_t n = msgrcv(t->queue, &m, kQueueBody, 0, MSG_NOERROR);
    if (n < 0) {
      if (t->stopping || errno == EIDRM || errno == EINVAL) break;  // queue removed
      continue;
    }
    reap_sessions(t);
    if (t->stopping) break;
    if (static_cast<size_t>(n) != kQueueBody) {
      kernel_log("queue message of %zd bytes ignored", n);
      continue;
    }
    take_message(t, m);
  }
}

// Clients that died without releasing, before this kernel knew them (in
// the middle of a connect, or while an earlier kernel served them), leave
// id files behind in us:<DB>/. An id file whose object is gone is removed;
// a segment whose creator has ended and that nobody has attached goes with
// its id file. A semaphore tells nothing of its creator and is left alone.
void sweep_dead_clients(LocalTransport* t) {
  DIR* dir = opendir(t->user_dir.c_str());
  if (dir == nullptr) return;
  while (dirent* e = readdir(dir)) {
    const char* name = e->d_name;
    if (name[0] != '-' || (name[1] != 's' && name[1] != 'm')) continue;
    char* end = nullptr;
    errno = 0;
    long id = strtol(name + 2, &end, 10);
    if (errno != 0 || end == name + 2 || *end != '\0' || id <= 0 || id > INT32_MAX) continue;
    bool remove_file = false;
    if (name[1] == 's') {
      remove_file = semctl(static_cast<int>(id), 0, GETVAL) < 0 &&
                    (errno == EINVAL || errno == EIDRM);
    } else {
      shmid_ds ds;
      if (shmctl(static_cast<int>(id), IPC_STAT, &ds) != 0) {
        remove_file = errno == EINVAL || errno == EIDRM;
      } else if (ds.shm_nattch == 0 && process_gone(ds.shm_cpid)) {
        remove_file = shmctl(static_cast<int>(id), IPC_RMID, nullptr) == 0;
        if (remove_file) kernel_log("segment %ld of dead client %d removed", id, ds.shm_cpid);
      }
    }
    if (remove_file) unlinkat(dirfd(dir), name, 0);
  }
  closedir(dir);
}

// A queue left by a kernel that died holds the key still; it is taken over
// when its last receiver is gone.
int make_queue(key_t key, std::string* error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int q = msgget(key, IPC_CREAT | IPC_EXCL | 0600);
    if (q >= 0) return q;
    if (errno != EEXIST) break;
    int old = msgget(key, 0);
    msqid_ds ds;
    if (old < 0 || msgctl(old, IPC_STAT, &ds) != 0) break;
    if (ds.msg_lrpid != 0 && !process_gone(ds.msg_lrpid)) {
      *error = "the database is served by a running kernel already";
      return -1;
    }
    msgctl(old, IPC_RMID, nullptr);
  }
  *error = std::string("cannot create the kernel queue: ") + strerror(errno);
  return -1;
}

}  // namespace

LocalTransport* local_transport_start(const KernelConfig& cfg, OrderHandler handler,
                                      std::string* error) {
  auto t = std::make_unique<LocalTransport>();
  t->cfg = cfg;
  t->handler = handler;
  t->task_limit_left = cfg.faults.task_limit;
  // The client's own spool functions name every path and make the key, so
  // that the two sides can never differ; they read the root from DBSPOOL.
  // The local transport starts before any other thread of the kernel runs.
  setenv("DBSPOOL", cfg.spool.c_str(), 1);
  char path[sql41_path_size];
  const char* db = cfg.dbname.c_str();
  if (sql41_get_ipc_dir(path) != 0) {
    *error = "the spool root is too long";
    return nullptr;
  }
  t->ipc_dir = path;
  t->user_dir = t->ipc_dir + "us:" + cfg.dbname;
  std::string diag_dir, config_dir;
  if (sql41_get_diag_dir(path) == 0) diag_dir = path;
  if (sql41_get_param_dir(path) == 0) config_dir = path;
  if (sql41_get_server_file_name(path, db) == 0) t->server_file = path;
  if (sql41_get_csl_file_name(path, db) == 0) t->list_file = path;
  if (diag_dir.empty() || config_dir.empty() || t->server_file.empty() || t->list_file.empty()) {
    *error = "the spool root is too long for the database's files";
    return nullptr;
  }
  if (!make_dir(cfg.spool) || !make_dir(t->ipc_dir) || !make_dir(diag_dir) ||
      !make_dir(config_dir) || !make_dir(t->user_dir)) {
    *error = std::string("cannot make the spool directories: ") + strerror(errno);
    return nullptr;
  }
  if (!make_file(t->server_file, &t->made_server_file) ||
      !make_file(t->list_file, &t->made_list_file)) {
    *error = "cannot make " + t->server_file + ": " + strerror(errno);
    return nullptr;
  }
  t->queue = make_queue(sql41_get_server_key(db), error);
  if (t->queue < 0) {
    if (t->made_server_file) unlink(t->server_file.c_str());
    if (t->made_list_file) unlink(t->list_file.c_str());
    return nullptr;
  }
  sweep_dead_clients(t.get());
  kernel_log("serving database %s locally, queue %d", cfg.dbname.c_str(), t->queue);
  LocalTransport* raw = t.release();
  raw->queue_thread = std::thread(queue_loop, raw);
  return raw;
}

void local_transport_take(LocalTransport* t, long type, const int32_t (&body)[6]) {
  reap_sessions(t);
  if (t->stopping) return;
  QueueMessage m;
  m.mtype = type;
  std::memcpy(m.body, body, sizeof m.body);
  take_message(t, m);
}

void local_transport_stop(LocalTransport* t) {
  if (t == nullptr) return;
  t->stopping = true;
  // Break every open session first, so that no client waits for ever.
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    for (auto& [ref, s] : t->sessions) {
      if (s->finished || s->seg == nullptr) continue;
      if (break_session(s->seg, s->client_sem)) kernel_log("session %d: broken at stop", ref);
      // An order still running (a lock wait, a long statement) ends now;
      // its reply is dropped, since the session is broken.
      s->cancelled = true;
    }
  }
  msgctl(t->queue, IPC_RMID, nullptr);  // ends the queue thread's wait
  if (t->queue_thread.joinable()) t->queue_thread.join();
  std::vector<std::unique_ptr<LocalSession>> all;
  {
    std::lock_guard<std::mutex> lock(t->mutex);
    for (auto& [ref, s] : t->sessions) all.push_back(std::move(s));
    t->sessions.clear();
  }
  for (auto& s : all)
    if (s->thread.joinable()) s->thread.join();
  if (t->made_server_file) unlink(t->server_file.c_str());
  if (t->made_list_file) unlink(t->list_file.c_str());
  sweep_dead_clients(t);
  kernel_log("local transport stopped");
  delete t;
}
