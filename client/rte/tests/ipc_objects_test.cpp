// Semaphores and shared memory segments against the system's System V IPC
// in a temporary spool root: keys, creation with owner hand-over and id
// file, removal, attach and detach, status dumps, and no object or id file
// left behind.
#include "client/rte/ipc_objects.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/diagnostics.h"
#include "client/rte/spool_files.h"
#include "testing/rte_support.h"

namespace {

// The tests create, attach and remove real System V objects through the client's functions, then
// ask the kernel and the spool directory whether the outcome is true. This initializer turns on
// the diagnostic file before the first test runs, and a DiagMark later reads back what was written
// after it. The fixture gives each test its own spool root for DB1 and checks at the end that no
// object or id file remains, so a test must remove whatever it creates, including objects made to
// block a key.
const bool diag_ready = (lorva_test::use_diag_file(), true);

class IpcObjects : public ::testing::Test {
 protected:
  // This runs while root_ still exists, so the id files can be looked for before the temporary
  // directory goes.
  void TearDown() override {
    EXPECT_TRUE(lorva_test::leftovers("sem").empty());
    EXPECT_TRUE(lorva_test::leftovers("shm").empty());
    EXPECT_TRUE(root_.id_files().empty());
  }
  lorva_test::SpoolRoot root_{"DB1"};
};

// The key comes from the system's own list of objects, not from the client. An id that is not
// listed gives -1, which the callers' comparison then reports.
key_t key_of(const std::string& kind, int id) {
  const auto objects = lorva_test::sysv_objects(kind);
  const lorva_test::SysvObject* o = lorva_test::find_object(objects, id);
  return o == nullptr ? -1 : static_cast<key_t>(o->key);
}

// The reference is shifted by 16 bits and the try number by 24, then both are or-ed onto the id.
// Bits that are already set merge instead of adding up: id 0x12345 gives 0x32345 with reference 2
// as well as with reference 3. Keys are therefore not unique for large pids.
TEST(ObjectKey, IdReferenceAndTryNumberOrTogether) {
  struct Case {
    int32_t id, reference, try_number;
    uint32_t key;
  } cases[] = {
      {1234, 0, 0, 1234},
      {1234, 3, 0, 1234 | 0x030000},
      {1234, 3, 1, 1234 | 0x030000 | 0x01000000},
      {1234, 8, 15, 1234 | 0x080000 | 0x0F000000},
      {0x12345, 3, 0, 0x12345 | 0x030000},  // a pid above 65535 shares bits: both kept
      {0x12345, 2, 0, 0x32345},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<uint32_t>(sql41_object_key(c.id, c.reference, c.try_number)), c.key);
  }
  // Id 0 stands for the process id.
  EXPECT_EQ(sql41_object_key(0, 3, 0), sql41_object_key(static_cast<int32_t>(getpid()), 3, 0));
}

TEST_F(IpcObjects, SemaphoreIsCreatedRecordedAndRemoved) {
  int semid = sql41_create_sem(0, 3, 16, 0600, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  EXPECT_EQ(key_of("sem", semid), sql41_object_key(0, 3, 0));
  EXPECT_EQ(semctl(semid, 0, GETVAL), 0);
  struct semid_ds ds;
  ASSERT_EQ(semctl(semid, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_nsems, 1u);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
  EXPECT_TRUE(lorva_test::file_exists(root_.us_dir() + "/-s" + std::to_string(semid)));

  // Removal sets the id it is given to -1, so a copy is passed and semid stays usable for the
  // check that the object is gone.
  int id = semid;
  EXPECT_EQ(sql41_remove_sem(&id, "us", "DB1"), 0);
  EXPECT_EQ(id, -1);
  EXPECT_FALSE(lorva_test::ipc_exists("sem", semid));
}

TEST_F(IpcObjects, TakenKeyMovesToTheNextTryAndAllTakenFails) {
  key_t first = sql41_object_key(0, 5, 0);
  // The blocker takes the key of try 0 directly from the system, which forces the client on to try
  // 1.
  int blocker = semget(first, 1, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(blocker, 0);
  int semid = sql41_create_sem(0, 5, 16, 0600, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  EXPECT_EQ(key_of("sem", semid), sql41_object_key(0, 5, 1));  // try 1 in the top byte
  // With tries 2, both keys are taken now.
  lorva_test::DiagMark mark;
  // The third argument is the number of tries. With 2, only tries 0 and 1 are made; the blocker
  // holds the first key and semid the second.
  EXPECT_EQ(sql41_create_sem(0, 5, 2, 0600, getuid(), "us", "DB1"), -1);
  EXPECT_NE(mark.text().find("-11987 sql41_create_sem: semget error, File exists\n"),
            std::string::npos)
      << mark.text();
  // Tries below 1 count as 1.
  EXPECT_EQ(sql41_create_sem(0, 5, 0, 0600, getuid(), "us", "DB1"), -1);
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  // The blocker was made without the client and has no id file, so it is removed by the system
  // call alone.
  semctl(blocker, 0, IPC_RMID);
}

TEST_F(IpcObjects, OwnerIsHandedOverWithoutCuttingTheUid) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give objects away";
  // Cut to 16 bits this would become 100000 - 65536 = 34464, which the comparison below would
  // show.
  const uid_t owner = 100000;  // above 16 bits
  int semid = sql41_create_sem(0, 1, 16, 0600, owner, "us", "DB1");
  int shmid = sql41_create_shm(0, 1, 16, 8324, 0600, owner, "us", "DB1");
  ASSERT_GT(semid, 0);
  ASSERT_GT(shmid, 0);
  const auto sems = lorva_test::sysv_objects("sem");
  const auto shms = lorva_test::sysv_objects("shm");
  ASSERT_NE(lorva_test::find_object(sems, semid), nullptr);
  ASSERT_NE(lorva_test::find_object(shms, shmid), nullptr);
  EXPECT_EQ(lorva_test::find_object(sems, semid)->uid, 100000);
  // Only the owner changes; the creator stays the user who made the object.
  EXPECT_EQ(lorva_test::find_object(sems, semid)->cuid, static_cast<long>(geteuid()));
  EXPECT_EQ(lorva_test::find_object(shms, shmid)->uid, 100000);
  // The rest of the status record is kept by the hand-over.
  struct semid_ds ds;
  ASSERT_EQ(semctl(semid, 0, IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.sem_perm.mode & 0777, 0600u);
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
}

TEST_F(IpcObjects, MissingIdFileDirectoryRemovesTheObjectAgain) {
  // Only this process's keys are looked at: other test programs make
  // objects at the same time.
  EXPECT_EQ(sql41_create_sem(0, 2, 16, 0600, getuid(), "us", "NODB"), -1);
  EXPECT_EQ(sql41_create_shm(0, 2, 16, 100, 0600, getuid(), "us", "NODB"), -1);
  EXPECT_TRUE(lorva_test::leftovers("sem").empty());
  EXPECT_TRUE(lorva_test::leftovers("shm").empty());
}

TEST_F(IpcObjects, RemovingNothingOrAGoneObjectIsNoError) {
  // Both values mean that there is no object: the call succeeds and leaves the variable as it was,
  // rather than turning 0 into -1.
  for (int nothing : {-1, 0}) {
    int id = nothing;
    EXPECT_EQ(sql41_remove_sem(&id, "us", "DB1"), 0);
    EXPECT_EQ(id, nothing);
    EXPECT_EQ(sql41_remove_shm(&id, "us", "DB1"), 0);
    EXPECT_EQ(id, nothing);
  }
  // The kernel removed them already: the id files go, the ids become -1.
  int semid = sql41_create_sem(0, 4, 16, 0600, getuid(), "us", "DB1");
  int shmid = sql41_create_shm(0, 4, 16, 64, 0600, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  ASSERT_GT(shmid, 0);
  // Removing the objects behind the client's back leaves their id files in place. The calls below
  // must still delete these, which the fixture checks at the end.
  ASSERT_EQ(semctl(semid, 0, IPC_RMID), 0);
  ASSERT_EQ(shmctl(shmid, IPC_RMID, nullptr), 0);
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
  EXPECT_EQ(semid, -1);
  EXPECT_EQ(shmid, -1);
}

TEST_F(IpcObjects, SegmentIsCreatedAttachedDetachedAndRemoved) {
  int shmid = sql41_create_shm(0, 6, 16, 8324, 0600, getuid(), "us", "DB1");
  ASSERT_GT(shmid, 0);
  EXPECT_EQ(key_of("shm", shmid), sql41_object_key(0, 6, 0));
  EXPECT_TRUE(lorva_test::file_exists(root_.us_dir() + "/-m" + std::to_string(shmid)));
  struct shmid_ds ds;
  ASSERT_EQ(shmctl(shmid, IPC_STAT, &ds), 0);
  // The system reports the size that was asked for, not the size rounded up to whole pages.
  EXPECT_EQ(ds.shm_segsz, 8324u);

  void* a = sql41_attach_shm(shmid, nullptr);
  ASSERT_NE(a, nullptr);
  void* b = sql41_attach_shm(shmid, nullptr);  // a second view of the same bytes
  ASSERT_NE(b, nullptr);
  // Eight bytes are the seven letters and the final zero byte, so the other view can be read as a
  // string.
  std::memcpy(a, "segment", 8);
  EXPECT_STREQ(static_cast<const char*>(b), "segment");
  EXPECT_EQ(sql41_detach_shm(&b), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(sql41_detach_shm(&b), 0);  // nothing attached: nothing to do
  // This is the value shmat returns on failure; detaching it counts as nothing attached, just like
  // null.
  void* minus_one = reinterpret_cast<void*>(-1);
  EXPECT_EQ(sql41_detach_shm(&minus_one), 0);

  // An address the system does not grant: nothing stays attached.
  lorva_test::DiagMark mark;
  // One byte past a page boundary is not a valid attach address, and without the rounding flag the
  // system refuses it instead of moving it down.
  void* odd = static_cast<char*>(a) + 1;
  EXPECT_EQ(sql41_attach_shm(shmid, odd), nullptr);
  ASSERT_EQ(shmctl(shmid, IPC_STAT, &ds), 0);
  // The one attachment left is a; b was detached above and the refused call added none.
  EXPECT_EQ(ds.shm_nattch, 1u);
  std::string text = mark.text();
  EXPECT_NE(text.find("sql41_attach_shm: shmat error, Invalid argument\n"), std::string::npos);
  EXPECT_NE(text.find("sql41_attach_shm:       id    " + std::to_string(shmid) + " \n"),
            std::string::npos);
  EXPECT_NE(text.find("sql41_attach_shm:       flag  00 \n"), std::string::npos);
  // This line belongs to the segment's status dump, so a failed attach writes the dump along with
  // its own error lines.
  EXPECT_NE(text.find("sql41_stat_shm: shm size     8324 \n"), std::string::npos);

  EXPECT_EQ(sql41_detach_shm(&a), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
  EXPECT_EQ(shmid, -1);
}

TEST_F(IpcObjects, StatusDumpsWriteTheObjectsStatus) {
  int semid = sql41_create_sem(0, 7, 16, 0600, getuid(), "us", "DB1");
  int shmid = sql41_create_shm(0, 7, 16, 4096, 0640, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  ASSERT_GT(shmid, 0);
  lorva_test::DiagMark mark;
  sql41_stat_sem(semid);
  sql41_stat_shm(shmid);
  // Even for an id that cannot exist the dump writes the id line, which the last entry below looks
  // for.
  sql41_stat_sem(-1);
  std::string text = mark.text();
  for (const std::string& line :
       {"sql41_stat_sem: sem id       " + std::to_string(semid) + " \n",
        std::string("sql41_stat_sem: semaphore value      0 \n"),
        std::string("sql41_stat_sem: number of sems        1 \n"),
        std::string("sql41_stat_sem: last change time      "),
        "sql41_stat_shm: shm id       " + std::to_string(shmid) + " \n",
        std::string("sql41_stat_shm: shm size     4096 \n"),
        std::string("sql41_stat_shm: attaches     0 \n"),
        std::string("sql41_stat_shm: permissions  0 640 \n"),
        "sql41_stat_shm: creator pid  " + std::to_string(getpid()) + " \n",
        std::string("sql41_stat_sem: sem id       -1 \n")}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n--\n" << text;
  }
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
}

// The lines written at the debug level and on failures, as they stand.
TEST_F(IpcObjects, DebugAndFailureLinesAsATable) {
  // The client pads addresses to at least eight hex digits, so the expected text has to be formed
  // in the same way.
  auto hex = [](void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%08lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)));
    return std::string(text);
  };
  std::vector<std::string> lines;
  // The lines with number -11041 appear only at this debug level, so it is raised before the first
  // object is made.
  sql22_set_debug_level(1);
  lorva_test::DiagMark mark;
  int semid = sql41_create_sem(0, 9, 16, 0600, getuid(), "us", "DB1");
  int shmid = sql41_create_shm(0, 9, 16, 64, 0600, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  ASSERT_GT(shmid, 0);
  // The texts are kept now because removal sets both ids to -1, and the gone ids are needed again
  // for the failures further down.
  const std::string sem = std::to_string(semid), shm = std::to_string(shmid);
  void* at = sql41_attach_shm(shmid, nullptr);
  ASSERT_NE(at, nullptr);
  // Detaching sets the pointer to null, so the address is turned into text first.
  const std::string at_text = hex(at);
  EXPECT_EQ(sql41_detach_shm(&at), 0);
  lines = {"-11041 sql41_create_sem: created semid " + sem + " \n",
           "-11041 sql41_create_shm: created shmid " + shm + " \n",
           "-11041 sql41_attach_shm: attached  shmseg " + at_text + " \n",
           "-11041 sql41_detach_shm: detached shmseg " + at_text + " \n"};
  sql41_stat_sem(semid);
  // No semaphore operation has been made on the new semaphore, so the pid of the last operation is
  // still 0.
  lines.insert(lines.end(), {"-11987 sql41_stat_sem: last operation time   ",
                             "-11987 sql41_stat_sem: pid of last operation 0 \n",
                             "-11987 sql41_stat_sem: sbuf.semncnt 0 \n",
                             "-11987 sql41_stat_sem: sbuf.semzcnt 0 \n"});
  sql41_stat_shm(shmid);
  const std::string uid = std::to_string(getuid());
  // The last operation on the segment was this process's own detach, hence its pid.
  lines.insert(lines.end(), {"-11987 sql41_stat_shm: creator uid  " + uid + " \n",
                             "-11987 sql41_stat_shm: owner   uid  " + uid + " \n",
                             "-11987 sql41_stat_shm: last op pid  " + std::to_string(getpid()) +
                                 " \n"});
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
  lines.insert(lines.end(), {"-11041 sql41_remove_sem: removed semid " + sem + " \n",
                             "-11041 sql41_remove_shm: removed shmid " + shm + " \n"});
  // The level holds for the whole process, so it is put back for the tests that follow.
  sql22_set_debug_level(0);

  // Failures.
  sql41_stat_sem(std::stoi(sem));  // gone now
  sql41_stat_shm(std::stoi(shm));
  lines.insert(lines.end(), {"-11987 sql41_stat_sem: semctl (stat) error, Invalid argument\n",
                             "-11987 sql41_stat_shm: shmctl (stat) error, Invalid argument\n"});
  // A segment of 0 bytes is below the least size.
  EXPECT_EQ(sql41_create_shm(0, 9, 16, 0, 0600, getuid(), "us", "DB1"), -1);
  lines.push_back("-11987 sql41_create_shm: shmget error, Invalid argument\n");
  int local = 0;
  // The address of a local variable is not the start of an attached segment, so shmdt refuses it.
  // The pointer must then keep its value; it becomes null only after a real detach.
  void* not_attached = &local;
  EXPECT_EQ(sql41_detach_shm(&not_attached), -1);
  EXPECT_EQ(not_attached, &local);
  lines.insert(lines.end(), {"-11987 sql41_detach_shm: shmdt error, Invalid argument\n",
                             "-11987                   address     " + hex(&local) + " \n"});
  EXPECT_EQ(sql41_fopen_idfile("us", "DB1", 's', 4711), nullptr);
  lines.push_back("-11987 sql41_fopen_idfile: file open error, No such file or directory\n");

  // Each line is searched for separately, so the table proves that the lines are present but not
  // their order.
  const std::string text = mark.text();
  for (const std::string& line : lines) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n--\n" << text;
  }
}

// A removal the system refuses keeps the object, its id file and its id.
TEST_F(IpcObjects, RefusedRemovalKeepsObjectAndId) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  int semid = sql41_create_sem(0, 10, 16, 0600, getuid(), "us", "DB1");
  int shmid = sql41_create_shm(0, 10, 16, 64, 0600, getuid(), "us", "DB1");
  ASSERT_GT(semid, 0);
  ASSERT_GT(shmid, 0);
  // The other user cannot write the diagnostic file: its lines go to
  // standard error.
  auto child = lorva_test::run_in_child([semid, shmid] {
    // Giving up the root id in the child also drops the right to remove other users' objects. The
    // parent stays root and can clean up afterwards.
    if (seteuid(65534) != 0) return 77;
    // The captured ids cannot be changed inside the lambda; the copies can be, and comparing them
    // shows whether a refused removal left them alone.
    int sem = semid, shm = shmid;
    if (sql41_remove_sem(&sem, "us", "DB1") != -1 || sem != semid) return 1;
    if (sql41_remove_shm(&shm, "us", "DB1") != -1 || shm != shmid) return 2;
    return 0;
  });
  if (child.exit_code == 77) GTEST_SKIP() << "no user 65534";
  EXPECT_EQ(child.exit_code, 0);
  const std::string text = child.err;
  for (const char* line :
       {"-11987 sql41_remove_sem: semctl (remove) error, Operation not permitted\n",
        "-11987 sql41_remove_shm: shmctl (remove) error, Operation not permitted\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n--\n" << text;
  }
  EXPECT_TRUE(lorva_test::ipc_exists("sem", semid));
  EXPECT_TRUE(lorva_test::file_exists(root_.us_dir() + "/-s" + std::to_string(semid)));
  EXPECT_TRUE(lorva_test::file_exists(root_.us_dir() + "/-m" + std::to_string(shmid)));
  EXPECT_EQ(sql41_remove_sem(&semid, "us", "DB1"), 0);
  EXPECT_EQ(sql41_remove_shm(&shmid, "us", "DB1"), 0);
}

// In a fresh IPC namespace the system hands out id 0 first; the client
// never keeps an object of id 0.
TEST_F(IpcObjects, ObjectIdZeroIsNeverKept) {
  // This probe finds out whether a new namespace may be made and whether its first id really is 0;
  // otherwise the test would prove nothing. It runs in a child because unshare would move the test
  // program itself into the new namespace.
  auto sanity = lorva_test::run_in_child([] {
    if (unshare(CLONE_NEWIPC) != 0) return 77;
    int id = semget(IPC_PRIVATE, 1, 0600);
    semctl(id, 0, IPC_RMID);
    return id == 0 ? 0 : 78;
  });
  if (sanity.exit_code != 0) GTEST_SKIP() << "no fresh IPC namespace here";

  for (bool semaphore : {true, false}) {
    auto child = lorva_test::run_in_child([semaphore] {
      // The new namespace starts empty, so objects can be counted exactly without seeing those of
      // other programs. The spool directory is still shared, and the fixture checks it for id
      // files. Each exit code names the step that failed.
      if (unshare(CLONE_NEWIPC) != 0) return 10;
      const char* kind = semaphore ? "sem" : "shm";
      int id = semaphore ? sql41_create_sem(0, 1, 16, 0600, getuid(), "us", "DB1")
                         : sql41_create_shm(0, 1, 16, 128, 0600, getuid(), "us", "DB1");
      if (id <= 0) return 11;
      auto objects = lorva_test::sysv_objects(kind);
      if (objects.size() != 1 || objects[0].id != id) return 12;  // the id-0 object is gone
      // The kept object has the key of try 0, so meeting id 0 must not use up a try.
      if (objects[0].key != sql41_object_key(0, 1, 0)) return 13;
      int rc = semaphore ? sql41_remove_sem(&id, "us", "DB1") : sql41_remove_shm(&id, "us", "DB1");
      if (rc != 0 || id != -1) return 14;
      if (!lorva_test::sysv_objects(kind).empty()) return 15;
      return 0;
    });
    EXPECT_EQ(child.exit_code, 0) << (semaphore ? "sem" : "shm") << child.err;
  }
}

}  // namespace
