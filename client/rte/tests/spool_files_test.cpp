// The spool tree: its directories and file names below the fixed or the
// relocated root, the keys made from inode numbers, id files and fifos.
#include "client/rte/spool_files.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "testing/rte_support.h"

namespace {

// The comma expression runs use_diag_file while the program's static objects are set up, before
// main starts a test, and yields true only so that there is a value to store.
const bool diag_ready = (lorva_test::use_diag_file(), true);

// Runs one of the getters that take nothing but a buffer. EXPECT_EQ does not stop the test, so the
// buffer is read even after a failure and has to hold a terminated string then too;
// RootTooLongIsRefusedNeverCut checks that a refused root leaves it empty.
std::string call(int (*fn)(char*)) {
  char path[sql41_path_size];
  EXPECT_EQ(fn(path), 0);
  return path;
}

TEST(SpoolFiles, FixedRootWhenDbspoolIsUnsetOrEmpty) {
  // The null pointer stands for an unset DBSPOOL and "" for one that is set but empty; both have
  // to lead to the same fixed root.
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    lorva_test::SpoolRoot root;  // restores DBSPOOL afterwards
    if (value == nullptr) {
      unsetenv("DBSPOOL");
    } else {
      setenv("DBSPOOL", value, 1);
    }
    EXPECT_EQ(call(sql41_get_spool_dir), "/usr/spool/sql/");
    EXPECT_EQ(call(sql41_get_ipc_dir), "/usr/spool/sql/ipc/");
    EXPECT_EQ(call(sql41_get_param_dir), "/usr/spool/sql/config/");
    EXPECT_EQ(call(sql41_get_diag_dir), "/usr/spool/sql/diag/");
    char path[sql41_path_size];
    // The longest names of the fixed tree fit the 68 bytes the format allows.
    ASSERT_EQ(sql41_get_idfile_name(path, "us", "DATABASE_NAME_18CH", 's', 2147483647), 0);
    EXPECT_EQ(std::string(path), "/usr/spool/sql/ipc/us:DATABASE_NAME_18CH/-s2147483647");
    ASSERT_EQ(sql41_get_fifo_name(path, "DATABASE_NAME_18CH", 123456789L, 12345678L), 0);
    EXPECT_EQ(std::string(path),
              "/usr/spool/sql/ipc/db:DATABASE_NAME_18CH/UKP123456789-NET12345678.");
    // 67 characters and the terminating null make 68 bytes. This name has 66: 19 for the ipc
    // directory, 21 for "db:" and the 18-character database name, 1 for the slash, 12 for
    // "UKP123456789", 12 for "-NET12345678" and 1 for the dot.
    EXPECT_LE(std::string(path).size(), 67u);
  }
}

TEST(SpoolFiles, RelocatedRootWithAndWithoutSlash) {
  lorva_test::SpoolRoot root;
  // Both spellings of the root must give the same names with exactly one slash after it, so the
  // expected base is built from root.path() and not from the value under test.
  for (std::string value : {root.path(), root.path() + "/"}) {
    setenv("DBSPOOL", value.c_str(), 1);
    std::string base = root.path() + "/";
    EXPECT_EQ(call(sql41_get_spool_dir), base);
    EXPECT_EQ(call(sql41_get_ipc_dir), base + "ipc/");
    char path[sql41_path_size];
    ASSERT_EQ(sql41_get_idfile_name(path, "us", "DB1", 'm', 77), 0);
    EXPECT_EQ(std::string(path), base + "ipc/us:DB1/-m77");
    ASSERT_EQ(sql41_get_fifo_name(path, "DB1", 5, 6), 0);
    EXPECT_EQ(std::string(path), base + "ipc/db:DB1/UKP5-NET6.");
    ASSERT_EQ(sql41_get_paramfile_name(path, "servertypes"), 0);
    EXPECT_EQ(std::string(path), base + "config/servertypes");
    ASSERT_EQ(sql41_get_server_file_name(path, "DB1"), 0);
    EXPECT_EQ(std::string(path), base + "ipc/db:DB1");
    ASSERT_EQ(sql41_get_csl_file_name(path, "DB1"), 0);
    EXPECT_EQ(std::string(path), base + "diag/DB1");
  }
}

TEST(SpoolFiles, RootTooLongIsRefusedNeverCut) {
  lorva_test::SpoolRoot root;
  // One slash, sql41_max_root - 2 letters and a closing slash make exactly sql41_max_root
  // characters. The root already ends in a slash, so none has to be added and it is just accepted.
  std::string fits = "/" + std::string(sql41_max_root - 2, 'r') + "/";
  ASSERT_EQ(fits.size(), sql41_max_root);
  setenv("DBSPOOL", fits.c_str(), 1);
  char path[sql41_path_size];
  ASSERT_EQ(sql41_get_fifo_name(path, "DATABASE_NAME_18CH", 123456789L, 12345678L), 0);
  // Searching backwards from position 0 can match only at the start, so this checks that the whole
  // root begins the name with no character lost.
  EXPECT_EQ(std::string(path).rfind(fits, 0), 0u);

  std::string too_long = "/" + std::string(sql41_max_root - 1, 'r');  // the "/" added overflows
  setenv("DBSPOOL", too_long.c_str(), 1);
  lorva_test::DiagMark mark;
  // A known non-null byte goes in first, so that the empty string found after the call must have
  // been written by the call itself.
  path[0] = 'x';
  EXPECT_EQ(sql41_get_spool_dir(path), -1);
  EXPECT_EQ(path[0], '\0');
  EXPECT_EQ(sql41_get_idfile_name(path, "us", "DB1", 's', 1), -1);
  EXPECT_EQ(path[0], '\0');
  // The key functions build on the same root, so they have to fail with -1 as well and not return
  // the key of some file under a shortened path.
  EXPECT_EQ(sql41_get_server_key("DB1"), -1);
  EXPECT_NE(mark.text().find("spool root DBSPOOL too long"), std::string::npos);
}

TEST(SpoolFiles, InodeKeyKeepsTheLow32BitsAndSetsTheKeyBits) {
  // The expected key is the low 32 bits of the inode number OR 0x44000000. For 0x123456789ABCDEF0
  // the low half is 0x9ABCDEF0, and its top byte 0x9A OR 0x44 gives 0xDE. The mapping is not one
  // to one: inodes 0 and 0x44000000 share the key 0x44000000.
  struct Case {
    uint64_t inode;
    uint32_t key;
  } cases[] = {
      {0x0, 0x44000000u},
      {0x1234, 0x44001234u},
      {0x44000000u, 0x44000000u},
      {0xBBFFFFFEu, 0xFFFFFFFEu},
      {0x123456789ABCDEF0ull, 0xDEBCDEF0u},  // high half dropped, every low bit kept
      {0x00000001FFFFFFFFull, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // key_t is a signed type, so keys with the top bit set, such as 0xFFFFFFFE, are compared as
    // unsigned 32-bit values.
    EXPECT_EQ(static_cast<uint32_t>(sql41_inode_key(static_cast<ino_t>(c.inode))), c.key)
        << std::hex << c.inode;
  }
}

TEST(SpoolFiles, ServerAndListKeysFromTheFilesInodes) {
  lorva_test::SpoolRoot root("MYDB");
  std::ofstream(root.file("ipc/db:MYDB")).put('x');
  std::ofstream(root.file("diag/MYDB")).put('y');
  struct stat server, list;
  ASSERT_EQ(stat(root.file("ipc/db:MYDB").c_str(), &server), 0);
  ASSERT_EQ(stat(root.file("diag/MYDB").c_str(), &list), 0);
  EXPECT_EQ(static_cast<uint32_t>(sql41_get_server_key("MYDB")),
            (static_cast<uint32_t>(server.st_ino) | 0x44000000u));
  EXPECT_EQ(static_cast<uint32_t>(sql41_get_csl_key("MYDB")),
            (static_cast<uint32_t>(list.st_ino) | 0x44000000u));

  // A kernel's queue made under the server key is found by the client's key.
  // Inodes are reused, so a queue of another test running at the same time may
  // already hold the key: then it is only looked up, and left to its owner.
  key_t kernel_key = static_cast<key_t>(server.st_ino | 0x44000000u);
  // IPC_EXCL makes the call fail with EEXIST when the key is taken, where IPC_CREAT alone would
  // open the existing queue. That tells whether this test made the queue and so may remove it.
  int queue = msgget(kernel_key, IPC_CREAT | IPC_EXCL | 0600);
  bool ours = queue >= 0;
  if (!ours) {
    ASSERT_EQ(errno, EEXIST);
    queue = msgget(kernel_key, 0);
  }
  ASSERT_GE(queue, 0);
  // Without IPC_CREAT msgget only looks up, so an equal queue id shows that the client computed
  // the very key the queue was made under.
  EXPECT_EQ(msgget(sql41_get_server_key("MYDB"), 0), queue);
  // A System V queue outlives the process that made it, so it has to be removed explicitly.
  if (ours) msgctl(queue, IPC_RMID, nullptr);

  lorva_test::DiagMark mark;
  EXPECT_EQ(sql41_get_server_key("OTHER"), -1);
  EXPECT_EQ(sql41_get_csl_key("OTHER"), -1);
  std::string text = mark.text();
  EXPECT_NE(text.find("-11109 database 'OTHER' is not running \n"), std::string::npos) << text;
}

TEST(SpoolFiles, StatusThatCannotBeReadIsNotTakenForAStoppedDatabase) {
  // A database name that runs through a plain file: the status fails with
  // "Not a directory", which is no "not running".
  lorva_test::SpoolRoot root("MYDB");
  std::ofstream(root.file("ipc/db:PLAIN")).put('x');
  std::ofstream(root.file("diag/PLAIN")).put('y');
  lorva_test::DiagMark mark;
  // "db:PLAIN" is a plain file, so looking for "x" beneath it fails with ENOTDIR, whereas the
  // absent "OTHER" of the test before gives the message that the database is not running.
  EXPECT_EQ(sql41_get_server_key("PLAIN/x"), -1);
  EXPECT_EQ(sql41_get_csl_key("PLAIN/x"), -1);
  std::string text = mark.text();
  for (const char* line : {"-11987 cannot access database 'PLAIN/x' \n",
                           "-11987 sql41_get_server_key: stat error, Not a directory\n",
                           "-11987 sql41_get_csl_key: stat error, Not a directory\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n--\n" << text;
  }
  EXPECT_EQ(text.find("-11109"), std::string::npos) << text;
}

TEST(SpoolFiles, IdFileIsCreatedEmptyWithoutFollowingLinks) {
  lorva_test::SpoolRoot root;
  // The mask is fixed for this one call, so that the permission bits checked below do not depend
  // on the environment the test was started from.
  mode_t old_mask = umask(022);
  ASSERT_EQ(sql41_create_idfile("us", "DB1", 's', 4711), 0);
  umask(old_mask);
  std::string file = root.us_dir() + "/-s4711";
  struct stat st;
  // lstat describes the name itself, so a symbolic link could not pass for a regular file here.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0664 under the mask 022: never world-writable
  // An existing file is kept.
  EXPECT_EQ(sql41_create_idfile("us", "DB1", 's', 4711), 0);
  FILE* f = sql41_fopen_idfile("us", "DB1", 's', 4711);
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_EQ(sql41_remove_idfile("us", "DB1", 's', 4711), 0);
  EXPECT_FALSE(lorva_test::file_exists(file));
  EXPECT_EQ(sql41_remove_idfile("us", "DB1", 's', 4711), -1);

  // A symbolic link in the place of the id file is not followed.
  std::string target = root.file("target");
  // The link dangles: its target does not exist yet. An open that followed it and was allowed to
  // create would make the target, so the target's absence afterwards shows that the link was
  // refused.
  ASSERT_EQ(symlink(target.c_str(), (root.us_dir() + "/-m9").c_str()), 0);
  lorva_test::DiagMark mark;
  EXPECT_EQ(sql41_create_idfile("us", "DB1", 'm', 9), -1);
  EXPECT_FALSE(lorva_test::file_exists(target));
  EXPECT_NE(mark.text().find("sql41_create_idfile: file open error, "), std::string::npos);
  unlink((root.us_dir() + "/-m9").c_str());

  // A missing directory: the file cannot be made.
  EXPECT_EQ(sql41_create_idfile("us", "NODB", 's', 1), -1);
  EXPECT_EQ(sql41_fopen_idfile("us", "NODB", 's', 1), nullptr);
}

TEST(SpoolFiles, FifoIsMadeForTheRealUserAndRemoved) {
  lorva_test::SpoolRoot root;
  // The fifo goes into the database's own directory, which is made here first.
  mkdir(root.file("ipc/db:DB1").c_str(), 0755);
  ASSERT_EQ(sql41_create_fifo("DB1", 12, 34), 0);
  std::string name = root.file("ipc/db:DB1/UKP12-NET34.");
  struct stat st;
  ASSERT_EQ(lstat(name.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_gid, getgid());
  lorva_test::DiagMark mark;
  // Unlike an id file, which may exist already, a fifo that is there makes the second creation
  // fail.
  EXPECT_EQ(sql41_create_fifo("DB1", 12, 34), -1);  // exists already
  EXPECT_NE(mark.text().find("sql41_create_fifo: mknod error, "), std::string::npos);
  EXPECT_EQ(sql41_remove_fifo("DB1", 12, 34), 0);
  EXPECT_FALSE(lorva_test::file_exists(name));
}

}  // namespace
