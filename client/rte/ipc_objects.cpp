// System V semaphores and shared memory segments of the client's sessions:
// creation under the client's keys with the owner handed to the kernel's
// user, an id file per object, removal, attach and detach, status dumps.
#include "client/rte/ipc_objects.h"

#include <errno.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "client/rte/diagnostics.h"
#include "client/rte/spool_files.h"

namespace {

// The argument of semctl, which the C library leaves to its callers.
union semun {
  int val;
  // IPC_STAT fills this record and IPC_SET reads it; both semctl calls that pass the union here
  // use this member.
  struct semid_ds* buf;
  unsigned short* array;
};

// What differs between the two kinds of objects: the id-file letter and
// the texts of the diagnostic lines.
struct ObjectKind {
  char letter;
  const char* get_error;     // "%s": the system's error text
  const char* stat_error;
  const char* set_error;
  const char* remove_error;
  const char* created;       // "%d": the id
  const char* removed;
};

constexpr ObjectKind kSem = {
    's',
    "sql41_create_sem: semget error, %s\n",
    "sql41_create_sem: semctl (stat) error, %s\n",
    "sql41_create_sem: semctl (set) error, %s\n",
    "sql41_remove_sem: semctl (remove) error, %s\n",
    "sql41_create_sem: created semid %d \n",
    "sql41_remove_sem: removed semid %d \n",
};
constexpr ObjectKind kShm = {
    'm',
    "sql41_create_shm: shmget error, %s\n",
    "sql41_create_shm: shmctl (stat) error, %s\n",
    "sql41_create_shm: shmctl (set) error, %s\n",
    "sql41_remove_shm: shmctl (remove) error, %s\n",
    "sql41_create_shm: created shmid %d \n",
    "sql41_remove_shm: removed shmid %d \n",
};

// The system's operations on one kind of object.
struct ObjectOps {
  // `size` counts for shared memory only; the semaphore version ignores it and asks for a set of
  // one.
  int (*get)(key_t key, size_t size, int flags);
  int (*remove)(int id);
  // Reads the owner; when it is not `owner`, sets it starting from the
  // current status record. 0, or 1 when the status failed, 2 when the set.
  int (*hand_over)(int id, uid_t owner);
};

int sem_get(key_t key, size_t, int flags) { return semget(key, 1, flags); }
int sem_remove(int id) { return semctl(id, 0, IPC_RMID); }
// IPC_SET writes user, group and mode together. Reading the record first and changing only the uid
// therefore keeps the group and the mode the object was created with.
int sem_hand_over(int id, uid_t owner) {
  struct semid_ds ds;
  std::memset(&ds, 0, sizeof ds);
  union semun arg;
  arg.buf = &ds;
  if (semctl(id, 0, IPC_STAT, arg) != 0) return 1;
  if (ds.sem_perm.uid == owner) return 0;
  ds.sem_perm.uid = owner;
  return semctl(id, 0, IPC_SET, arg) == 0 ? 0 : 2;
}

int shm_get(key_t key, size_t size, int flags) { return shmget(key, size, flags); }
int shm_remove(int id) { return shmctl(id, IPC_RMID, nullptr); }
int shm_hand_over(int id, uid_t owner) {
  struct shmid_ds ds;
  std::memset(&ds, 0, sizeof ds);
  if (shmctl(id, IPC_STAT, &ds) != 0) return 1;
  if (ds.shm_perm.uid == owner) return 0;
  ds.shm_perm.uid = owner;
  return shmctl(id, IPC_SET, &ds) == 0 ? 0 : 2;
}

constexpr ObjectOps kSemOps = {sem_get, sem_remove, sem_hand_over};
constexpr ObjectOps kShmOps = {shm_get, shm_remove, shm_hand_over};

// Makes the object in three steps: get it under a free key, hand it to `owner`, record it in an id
// file. A failure in either later step removes the object again, so a result of -1 leaves no
// object without its record. Handing over does not lock the client out, since System V lets the
// creator as well as the owner remove an object.
int create_object(const ObjectKind& kind, const ObjectOps& ops, int32_t id, int32_t reference,
                  int32_t tries, size_t size, int mode, uid_t owner, const char* type,
                  const char* dbname) {
  // At least one attempt must run, otherwise the error line below would report an errno that no
  // call here had set.
  if (tries < 1) tries = 1;
  // IPC_EXCL makes a taken key fail with EEXIST instead of returning somebody else's object. The
  // mask keeps stray bits of `mode` from being read as further flags.
  const int flags = IPC_CREAT | IPC_EXCL | (mode & 0777);
  key_t key = 0;
  int objid = -1;
  for (int32_t t = 0; t < tries; ++t) {
    key = sql41_object_key(id, reference, t);
    objid = ops.get(key, size, flags);
    // Only a taken key is worth another try; any other error ends the loop with its errno kept for
    // the message below.
    if (objid >= 0 || errno != EEXIST) break;
  }
  if (objid == 0) {
    // 0 means "no object" to every caller: give this one back and take the
    // next id the system hands out under the same key.
    ops.remove(0);
    // `key` still holds the key of the try that succeeded. IPC_EXCL applies here too, so if
    // another process took the key in between, this call fails and is reported like any other get
    // error.
    objid = ops.get(key, size, flags);
    if (objid == 0) {
      ops.remove(0);
      objid = -1;
      // Set after the removal, which could change errno itself, so that the error line has a
      // reason to show.
      errno = EAGAIN;
    }
  }
  if (objid < 0) {
    sqlrtemsg8(-11987, kind.get_error, sqlerrs());
    return -1;
  }
  int handed = ops.hand_over(objid, owner);
  if (handed != 0) {
    // Reported before the removal, because sqlerrs reads errno and the removal may overwrite it.
    sqlrtemsg8(-11987, handed == 1 ? kind.stat_error : kind.set_error, sqlerrs());
    ops.remove(objid);
    return -1;
  }
  if (sql41_create_idfile(type, dbname, kind.letter, objid) != 0) {
    ops.remove(objid);
    return -1;
  }
  sqlrtemsg9(-11041, kind.created, objid);
  return objid;
}

// Removes the object first and its id file second, so a failed removal keeps both the file and the
// caller's id for another attempt.
int remove_object(const ObjectKind& kind, const ObjectOps& ops, int* objid, const char* type,
                  const char* dbname) {
  if (*objid <= 0) return 0;
  // EINVAL and EIDRM mean that the object no longer exists, for instance because another process
  // removed it. The id file is still left to clear, so the work goes on.
  if (ops.remove(*objid) != 0 && errno != EINVAL && errno != EIDRM) {
    sqlrtemsg8(-11987, kind.remove_error, sqlerrs());
    return -1;
  }
  // The object is gone by now, so the caller's id becomes -1 whatever this returns; a nonzero
  // result then concerns the id file alone.
  int rc = sql41_remove_idfile(type, dbname, kind.letter, *objid);
  sqlrtemsg9(-11041, kind.removed, *objid);
  *objid = -1;
  return rc;
}

// The system's text form of a calendar time, without its line end.
void time_text(time_t t, char* out, size_t size) {
  char buf[64];
  // ctime_r gives null for a time it cannot express as a calendar date; the plain number of
  // seconds is shown then.
  if (ctime_r(&t, buf) == nullptr) {
    snprintf(out, size, "%lld", static_cast<long long>(t));
    return;
  }
  size_t len = strlen(buf);
  if (len > 0 && buf[len - 1] == '\n') buf[len - 1] = '\0';
  snprintf(out, size, "%s", buf);
}

}  // namespace

// Puts the three parts side by side: id 0x1234, reference 2 and try 1 give 0x01021234. They stay
// apart while the id is below 65536 and the reference below 256. The shifts are done unsigned so
// that a high try number may reach the top bit.
key_t sql41_object_key(int32_t id, int32_t reference, int32_t try_number) {
  uint32_t base = static_cast<uint32_t>(id != 0 ? id : static_cast<int32_t>(getpid()));
  uint32_t key = base | (static_cast<uint32_t>(reference) << 16) |
                 (static_cast<uint32_t>(try_number) << 24);
  return static_cast<key_t>(key);
}

int sql41_create_sem(int32_t id, int32_t reference, int32_t tries, int mode, uid_t owner,
                     const char* type, const char* dbname) {
  return create_object(kSem, kSemOps, id, reference, tries, 0, mode, owner, type, dbname);
}

int sql41_remove_sem(int* semid, const char* type, const char* dbname) {
  return remove_object(kSem, kSemOps, semid, type, dbname);
}

int sql41_create_shm(int32_t id, int32_t reference, int32_t tries, size_t size, int mode,
                     uid_t owner, const char* type, const char* dbname) {
  return create_object(kShm, kShmOps, id, reference, tries, size, mode, owner, type, dbname);
}

int sql41_remove_shm(int* shmid, const char* type, const char* dbname) {
  return remove_object(kShm, kShmOps, shmid, type, dbname);
}

void* sql41_attach_shm(int shmid, void* address) {
  void* at = shmat(shmid, address, 0);
  // shmat reports failure as -1, not as a null pointer; this turns it into the nullptr that
  // callers test for.
  if (at == reinterpret_cast<void*>(-1)) {
    // This line comes first because the later calls may change errno.
    sqlrtemsg8(-11987, "sql41_attach_shm: shmat error, %s\n", sqlerrs());
    sqlrtemsg8(-11987, "sql41_attach_shm:       id    %d \n", shmid);
    sqlrtemsg8(-11987, "sql41_attach_shm:       addr  0x%08lx \n",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    sqlrtemsg8(-11987, "sql41_attach_shm:       flag  0%o \n", 0u);
    sql41_stat_shm(shmid);
    return nullptr;
  }
  // A caller that names an address gets exactly that one or nothing. The attachment is undone
  // before returning, since the caller would have no pointer to detach it with.
  if (address != nullptr && at != address) {
    sqlrtemsg8(-11987, "sql41_attach_shm: got wrong address 0x%08lx \n",
               static_cast<unsigned long>(reinterpret_cast<uintptr_t>(at)));
    shmdt(at);
    return nullptr;
  }
  sqlrtemsg9(-11041, "sql41_attach_shm: attached  shmseg 0x%08lx \n",
             static_cast<unsigned long>(reinterpret_cast<uintptr_t>(at)));
  return at;
}

// *address is cleared only after a successful detach, so after a failure the caller still holds
// the pointer. A value of -1 counts as nothing attached and is left as it is.
int sql41_detach_shm(void** address) {
  void* at = *address;
  if (at == nullptr || at == reinterpret_cast<void*>(-1)) return 0;
  // Addresses are 64 bits wide here: the hexadecimal field grows with them.
  unsigned long shown = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(at));
  if (shmdt(at) != 0) {
    sqlrtemsg8(-11987, "sql41_detach_shm: shmdt error, %s\n", sqlerrs());
    sqlrtemsg8(-11987, "                  address     0x%08lx \n", shown);
    return -1;
  }
  sqlrtemsg9(-11041, "sql41_detach_shm: detached shmseg 0x%08lx \n", shown);
  *address = nullptr;
  return 0;
}

void sql41_stat_sem(int semid) {
  sqlrtemsg8(-11987, "sql41_stat_sem: sem id       %d \n", semid);
  // Ids of 0 and below stand for no object here, so only the line with the id is written.
  if (semid <= 0) return;
  struct semid_ds ds;
  std::memset(&ds, 0, sizeof ds);
  union semun arg;
  arg.buf = &ds;
  if (semctl(semid, 0, IPC_STAT, arg) != 0) {
    sqlrtemsg8(-11987, "sql41_stat_sem: semctl (stat) error, %s\n", sqlerrs());
    return;
  }
  char otime[64];
  char ctime_text[64];
  // The system keeps 0 as the operation time until the first semop, so a set not yet used shows
  // the start of 1970 in local time.
  time_text(ds.sem_otime, otime, sizeof otime);
  time_text(ds.sem_ctime, ctime_text, sizeof ctime_text);
  // The value, the pid and the two waiter counts each come from a separate call, so they may
  // differ in moment from each other and from the record read above. A call that fails shows as
  // -1.
  sqlrtemsg8(-11987, "sql41_stat_sem: semaphore value      %d \n", semctl(semid, 0, GETVAL));
  sqlrtemsg8(-11987, "sql41_stat_sem: number of sems        %d \n",
             static_cast<int>(ds.sem_nsems));
  sqlrtemsg8(-11987, "sql41_stat_sem: last operation time   %s \n", otime);
  sqlrtemsg8(-11987, "sql41_stat_sem: last change time      %s \n", ctime_text);
  sqlrtemsg8(-11987, "sql41_stat_sem: pid of last operation %d \n", semctl(semid, 0, GETPID));
  sqlrtemsg8(-11987, "sql41_stat_sem: sbuf.semncnt %d \n", semctl(semid, 0, GETNCNT));
  sqlrtemsg8(-11987, "sql41_stat_sem: sbuf.semzcnt %d \n", semctl(semid, 0, GETZCNT));
}

void sql41_stat_shm(int shmid) {
  sqlrtemsg8(-11987, "sql41_stat_shm: shm id       %d \n", shmid);
  if (shmid <= 0) return;
  struct shmid_ds ds;
  std::memset(&ds, 0, sizeof ds);
  if (shmctl(shmid, IPC_STAT, &ds) != 0) {
    sqlrtemsg8(-11987, "sql41_stat_shm: shmctl (stat) error, %s\n", sqlerrs());
    return;
  }
  sqlrtemsg8(-11987, "sql41_stat_shm: shm size     %ld \n", static_cast<long>(ds.shm_segsz));
  sqlrtemsg8(-11987, "sql41_stat_shm: attaches     %ld \n", static_cast<long>(ds.shm_nattch));
  sqlrtemsg8(-11987, "sql41_stat_shm: creator uid  %ld \n", static_cast<long>(ds.shm_perm.cuid));
  sqlrtemsg8(-11987, "sql41_stat_shm: owner   uid  %ld \n", static_cast<long>(ds.shm_perm.uid));
  // The mode word also carries status flags of the segment, such as the mark for pending removal;
  // the mask leaves the nine permission bits.
  sqlrtemsg8(-11987, "sql41_stat_shm: permissions  0%4lo \n",
             static_cast<unsigned long>(ds.shm_perm.mode & 0777));
  sqlrtemsg8(-11987, "sql41_stat_shm: creator pid  %ld \n", static_cast<long>(ds.shm_cpid));
  sqlrtemsg8(-11987, "sql41_stat_shm: last op pid  %ld \n", static_cast<long>(ds.shm_lpid));
}
