// The database file system's rows and files end to end: the gateway's
// database layer through the real ODBC driver, SQL runtime and runtime
// environment against the stand-in kernel, over local IPC and TCP, on
// tables that the test helpers make. Both listings' and the row
// operations' edge cases in one walk over a small tree (. and .. at and
// below the root, capitals, a duplicate name, tree keys of 2, 4 and 6
// bytes each beginning with its parent's, the tree order, the parent of a
// root-level row after a row with a parent, directory orders, the files of
// the root and of an empty directory); files of every size written and
// read back in pieces, and one that was never written; a put-value order
// that the kernel refuses; eight processes inserting at once, each of
// which completes or fails whole, and one that meets another's lock.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gateway/db/connection.h"
#include "gateway/db/containers.h"
#include "gateway/db/error_stack.h"
#include "gateway/db/inode_listings.h"
#include "gateway/db/inode_table.h"
#include "testing/file_system_tables.h"
#include "tests/e2e/odbc_driver_fixture.h"

namespace {

using odbc_e2e::DriverKernel;
using odbc_e2e::Transport;

constexpr uint16_t kErr = 1002;
const unsigned char kRoot[kInodeKeySize] = {0};

// A UCString of 8-bit text.
std::vector<UCString> U(const std::string& s) {
  std::vector<UCString> u(2 * s.size() + 2, 0);
  for (size_t i = 0; i < s.size(); ++i) u[2 * i] = static_cast<UCString>(s[i]);
  return u;
}
// An 8-bit text of a UCString.
std::string S(const UCString* u) {
  std::string s;
  for (size_t i = 0; u != nullptr && (u[2 * i] != 0 || u[2 * i + 1] != 0); ++i)
    s += static_cast<char>(u[2 * i]);
  return s;
}

std::string Key(const unsigned char key[kInodeKeySize]) {
  return lorva_test::hex_text(std::string(reinterpret_cast<const char*>(key), kInodeKeySize));
}

class FileSystemE2e : public DriverKernel {
 protected:
  Connection* conn = nullptr;

  void TearDown() override {
    UCString err[kErr];
    if (conn != nullptr) DbDisConnect(conn, sizeof err, err);
    if (MyEnv.henv != 0) DbExit(sizeof err, err);
    DriverKernel::TearDown();
  }
  // The gateway's environment and connection, and the tables.
  static Connection* open_connection(std::string* error) {
    UCString err[kErr] = {0};
    Connection* c = nullptr;
    if (MyEnv.henv == 0 && !DbInit(sizeof err, err)) {
      *error = "DbInit: " + S(err);
      return nullptr;
    }
    if (!DbConnect(&c, nullptr, nullptr, U("DEUSER").data(), U("SECRET").data(), sizeof err, err)) {
      *error = "DbConnect: " + S(err);
      return nullptr;
    }
    return c;
  }
  void connect_and_make_tables() {
    std::string error;
    conn = open_connection(&error);
    ASSERT_NE(nullptr, conn) << error;
    ASSERT_TRUE(lorva_test::CreateFileSystemTables(MyEnv.henv, conn->hdbc, &error)) << error;
  }
  std::string newest() const {
    int32_t code = 0;
    UCString* text = nullptr;
    return db_dberror(conn, &code, &text) ? S(text) : "";
  }
  void commit() {
    UCString err[kErr] = {0};
    ASSERT_EQ(1, DbTransaction(conn, 1, sizeof err, err)) << S(err);
  }
  Inode insert(const unsigned char parent[kInodeKeySize], const char* name, int32_t type) {
    Inode i;
    std::memset(&i, 0, sizeof i);
    EXPECT_EQ(1, DbInodeInsert(conn, parent, name, type, &i)) << name << ": " << newest();
    return i;
  }
  // The names of a listing, fetched to its end; `parents` the keys of
  // their parents.
  std::vector<std::string> names(Result* r, int (*fetch)(Result*, Inode*),
                                 std::vector<std::string>* parents = nullptr) {
    std::vector<std::string> out;
    Inode i;
    std::memset(&i, 0, sizeof i);
    while (fetch(r, &i)) {
      out.push_back(i.name);
      if (parents != nullptr) parents->push_back(Key(i.parent));
    }
    EXPECT_EQ("SQL : No Data Found", newest());
    DbDeleteLastError(conn);
    return out;
  }
  std::string tree_key(const std::string& name) {
    const auto rows =
        sqlite_rows("SELECT hex(DepthFirstKey) FROM Inode WHERE Name = '" + name + "'");
    return rows.empty() ? "" : rows[0][0];
  }
  size_t orders_seen() const { return typed_orders().size(); }
};

TEST_P(FileSystemE2e, BothPartsEdgeCasesOnOneTree) {
  start_kernel();
  connect_and_make_tables();
  const Inode a = insert(kRoot, "a", kInodeDirectory);
  const Inode b = insert(a.key, "b", kInodeDirectory);
  const Inode c = insert(b.key, "c", kInodeDirectory);
  insert(kRoot, "d", kInodeDirectory);
  const Inode f = insert(kRoot, "f.txt", kInodeFile);
  const Inode g = insert(a.key, "G.txt", kInodeFile);
  commit();
  struct Check {
    const char* what;
    bool holds;
  } checks[] = {
      {"keys of their own", a.key[0] != 0 && a.key[7] != 0 && Key(a.key) != Key(b.key)},
      {"a root-level parent is all zero", Key(a.parent) == Key(kRoot)},
      {"b's parent is a", Key(b.parent) == Key(a.key)},
      {"types", a.type == kInodeDirectory && f.type == kInodeFile},
      {"names as inserted", std::string(g.name) == "G.txt"},
      {"no size before a write", f.size == 0},
  };
  for (const Check& ch : checks) EXPECT_TRUE(ch.holds) << ch.what;
  // Tree keys of 2, 4 and 6 bytes, each beginning with its parent's.
  EXPECT_EQ(4u, tree_key("a").size());
  EXPECT_EQ(8u, tree_key("b").size());
  EXPECT_EQ(12u, tree_key("c").size());
  EXPECT_EQ(tree_key("a"), tree_key("b").substr(0, 4));
  EXPECT_EQ(tree_key("b"), tree_key("c").substr(0, 8));
  EXPECT_EQ(tree_key("a") + Key(g.key).substr(12, 4), tree_key("G.txt"));
  EXPECT_TRUE(sqlite_rows("SELECT 1 FROM Inode WHERE InodeSyskey IS NULL OR DepthFirstKey IS NULL")
                  .empty());

  // "." and ".." at the root: the root record, without an order.
  const size_t before = orders_seen();
  for (const char* name : {".", ".."}) {
    Inode r;
    std::memset(&r, 0x5A, sizeof r);
    ASSERT_EQ(1, DbGetInodeByName(conn, kRoot, name, &r));
    EXPECT_EQ(Key(kRoot), Key(r.key));
    EXPECT_EQ(kInodeDirectory, r.type);
  }
  EXPECT_EQ(before, orders_seen());
  // Below the root: "." the directory itself, ".." its parent (the root
  // record below a root-level directory); capitals find small letters.
  struct Lookup {
    const unsigned char* parent;
    const char* name;
    std::string key;
  } lookups[] = {
      {b.key, ".", Key(b.key)}, {b.key, "..", Key(a.key)}, {a.key, "..", Key(kRoot)},
      {kRoot, "A", Key(a.key)}, {a.key, "B", Key(b.key)},  {a.key, "g.TXT", Key(g.key)},
      {c.key, ".", Key(c.key)}, {c.key, "..", Key(b.key)},
  };
  for (const Lookup& l : lookups) {
    Inode r;
    std::memset(&r, 0, sizeof r);
    ASSERT_EQ(1, DbGetInodeByName(conn, l.parent, l.name, &r)) << l.name << ": " << newest();
    EXPECT_EQ(l.key, Key(r.key)) << l.name;
  }
  Inode r;
  EXPECT_EQ(0, DbGetInodeByName(conn, a.key, "c", &r));  // c is below b
  EXPECT_EQ("SQL : No Data Found", newest());
  EXPECT_EQ(0, DbInodeInsert(conn, kRoot, std::string(245, 'n').c_str(), kInodeFile, &r));
  EXPECT_EQ("Name longer than 244 characters", newest());
  DbClearErrors(conn);

  // The whole tree: every directory before its contents; d, a root-level
  // row after rows with parents, has an all-zero parent.
  Result* res = nullptr;
  ASSERT_EQ(1, DbSelectInode(conn, &res)) << newest();
  std::vector<std::string> parents;
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "G.txt", "d", "f.txt"}),
            names(res, DbFetchInode, &parents));
  ASSERT_EQ(6u, parents.size());
  EXPECT_EQ(Key(a.key), parents[1]);
  EXPECT_EQ(Key(kRoot), parents[4]);
  EXPECT_EQ(1, DbDeselectInode(res));
  // Directories by name descending, and in tree order.
  ASSERT_EQ(1, DbSelectDirsOnlyOrder(conn, &res, 1)) << newest();
  EXPECT_EQ((std::vector<std::string>{"d", "c", "b", "a"}), names(res, DbFetchDirsOnly));
  EXPECT_EQ(1, DbDeselectDirsOnly(res));
  ASSERT_EQ(1, DbSelectDirsOnlyOrder(conn, &res, 6)) << newest();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), names(res, DbFetchDirsOnly));
  EXPECT_EQ(1, DbDeselectDirsOnly(res));
  // Files of the root only, of a, and of an empty directory.
  Inode root;
  std::memset(&root, 0, sizeof root);
  ASSERT_EQ(1, DbSelectFilesOnly(conn, &root, &res)) << newest();
  EXPECT_EQ((std::vector<std::string>{"f.txt"}), names(res, DbFetchFilesOnly));
  EXPECT_EQ(1, DbDeselectFilesOnly(res));
  ASSERT_EQ(1, DbSelectFilesOnly(conn, &a, &res)) << newest();
  EXPECT_EQ((std::vector<std::string>{"G.txt"}), names(res, DbFetchFilesOnly));
  EXPECT_EQ(1, DbDeselectFilesOnly(res));
  ASSERT_EQ(1, DbSelectFilesOnly(conn, &c, &res)) << newest();
  EXPECT_TRUE(names(res, DbFetchFilesOnly).empty());
  EXPECT_EQ(1, DbDeselectFilesOnly(res));
  // The entries of a directory, by name and by type.
  ASSERT_EQ(1, DbSelectInodeByDirectoryOrder(conn, a.key, &res, 0)) << newest();
  EXPECT_EQ((std::vector<std::string>{"G.txt", "b"}), names(res, DbFetchInodeByDirectory));
  EXPECT_EQ(1, DbDeselectInodeByDirectory(res));
  ASSERT_EQ(1, DbSelectInodeByDirectoryOrder(conn, kRoot, &res, 5)) << newest();
  EXPECT_EQ((std::vector<std::string>{"f.txt", "a", "d"}), names(res, DbFetchInodeByDirectory));
  EXPECT_EQ(1, DbDeselectInodeByDirectory(res));

  // A duplicate name: a second row, and the lookup (the insert's too)
  // finds the first.
  const Inode again = insert(kRoot, "a", kInodeDirectory);
  EXPECT_EQ(Key(a.key), Key(again.key));
  commit();
  const auto twins = sqlite_rows("SELECT hex(InodeSyskey) FROM Inode WHERE Name = 'a' ORDER BY 1");
  ASSERT_EQ(2u, twins.size());
  EXPECT_EQ(Key(a.key), twins[0][0] + "00");
  ASSERT_EQ(1, DbGetInodeByName(conn, kRoot, "a", &r));
  EXPECT_EQ(Key(a.key), Key(r.key));
  // A delete takes the row of its key only.
  unsigned char second[kInodeKeySize] = {0};
  for (size_t i = 0; i < kInodeKeyBytes; ++i)
    second[i] = static_cast<unsigned char>(std::stoi(twins[1][0].substr(2 * i, 2), nullptr, 16));
  ASSERT_EQ(1, DbDeleteInode(conn, second)) << newest();
  ASSERT_EQ(1, DbDeleteInode(conn, second)) << newest();  // no row: still a success
  commit();
  EXPECT_EQ(1u, sqlite_rows("SELECT 1 FROM Inode WHERE Name = 'a'").size());
  EXPECT_EQ(nullptr, conn->results);
}

// Eight processes insert a directory and 20 entries each, then commit; the
// kernel's write lock keeps each one's NULLs its own until its commit.
TEST_P(FileSystemE2e, EightWritersAtOnceEachCompleteOrFailWhole) {
  start_kernel();
  // The tables, made in a process of their own, so that the writers start
  // with a runtime of their own.
  lorva_test::ChildResult made = lorva_test::run_in_child([] {
    std::string error;
    Connection* c = open_connection(&error);
    if (c == nullptr || !lorva_test::CreateFileSystemTables(MyEnv.henv, c->hdbc, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    UCString err[kErr];
    DbDisConnect(c, sizeof err, err);
    DbExit(sizeof err, err);
    return 0;
  });
  ASSERT_EQ(0, made.exit_code) << made.err;
  constexpr int kWriters = 8;
  constexpr int kEntries = 20;
  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      char go;
      if (read(start[0], &go, 1) != 0) _exit(3);  // the parent closes: all start together
      std::string error;
      Connection* c = open_connection(&error);
      int code = c == nullptr ? 2 : 0;
      auto fail = [&](const char* step) {
        int32_t n = 0;
        UCString* text = nullptr;
        db_dberror(c, &n, &text);
        error = std::string(step) + ": " + S(text);
        code = 1;
      };
      Inode directory;
      const std::string name = "w" + std::to_string(w);
      if (code == 0 && !DbInodeInsert(c, kRoot, name.c_str(), kInodeDirectory, &directory))
        fail("directory");
      for (int e = 0; code == 0 && e < kEntries; ++e) {
        Inode entry;
        const std::string entry_name = name + "." + std::to_string(e);
        if (!DbInodeInsert(c, directory.key, entry_name.c_str(),
                           e % 2 ? kInodeFile : kInodeDirectory, &entry))
          fail("entry");
      }
      UCString err[kErr] = {0};
      if (code == 0 && !DbTransaction(c, 1, sizeof err, err)) {
        error = "commit: " + S(err);
        code = 1;
      }
      if (c != nullptr) DbDisConnect(c, sizeof err, err);
      if (MyEnv.henv != 0) DbExit(sizeof err, err);
      FILE* out = fopen(dir.file("w" + std::to_string(w) + ".result").c_str(), "w");
      if (out != nullptr) {
        fprintf(out, "%s", error.c_str());
        fclose(out);
      }
      _exit(code);
    }
    writers.push_back(pid);
  }
  ::close(start[0]);
  ::close(start[1]);
  int completed = 0;
  for (int w = 0; w < kWriters; ++w) {
    int status = 0;
    ASSERT_EQ(writers[static_cast<size_t>(w)],
              waitpid(writers[static_cast<size_t>(w)], &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    const std::string name = "w" + std::to_string(w);
    const std::string error = lorva_test::read_file(dir.file(name + ".result"));
    const size_t rows =
        sqlite_rows("SELECT 1 FROM Inode WHERE Name = '" + name + "' OR Name LIKE '" + name + ".%'")
            .size();
    if (WEXITSTATUS(status) == 0) {
      ++completed;
      EXPECT_EQ(static_cast<size_t>(kEntries + 1), rows) << name;
    } else {
      // A writer that failed left nothing, and the kernel said why.
      EXPECT_EQ(1, WEXITSTATUS(status)) << name << ": " << error;
      EXPECT_EQ(0u, rows) << name;
      EXPECT_NE(std::string::npos, error.find("LOCK REQUEST TIMEOUT")) << name << ": " << error;
    }
  }
  EXPECT_GT(completed, 0);
  EXPECT_TRUE(sqlite_rows("SELECT 1 FROM Inode WHERE InodeSyskey IS NULL OR DepthFirstKey IS NULL")
                  .empty());
  // The whole tree as the gateway lists it: each directory before its
  // contents, which follow it together.
  std::string error;
  conn = open_connection(&error);
  ASSERT_NE(nullptr, conn) << error;
  Result* res = nullptr;
  ASSERT_EQ(1, DbSelectInode(conn, &res)) << newest();
  const std::vector<std::string> tree = names(res, DbFetchInode);
  EXPECT_EQ(1, DbDeselectInode(res));
  ASSERT_EQ(static_cast<size_t>(completed * (kEntries + 1)), tree.size());
  for (size_t i = 0; i < tree.size(); i += kEntries + 1) {
    const std::string top = tree[i];
    EXPECT_EQ(std::string::npos, top.find('.')) << top;
    for (size_t e = 1; e <= static_cast<size_t>(kEntries); ++e)
      EXPECT_EQ(0u, tree[i + e].rfind(top + ".", 0)) << tree[i + e];
  }
}

// The bytes of a file of n bytes: no run repeats within 251 bytes, and
// zero bytes among them.
std::string FileBytes(size_t n, unsigned seed) {
  std::string b(n, '\0');
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<char>((i * 7 + seed) % 251);
  return b;
}

// Files of every size that matters for the pieces (none, one byte, one and
// two driver pieces, more, 5 MB), written in pieces of 4096 and of odd
// sizes, read back equal in pieces of 4096 and of 100000 (the small ones
// byte by byte too), with both sizes stored and the kernel's put-value and
// get-value orders carrying them.
TEST_P(FileSystemE2e, FilesOfEverySizeComeBackEqualInEveryPieceSize) {
  start_kernel();
  connect_and_make_tables();
  const size_t sizes[] = {0, 1, 32766, 32767, 100000, 5u << 20};
  struct Written {
    Inode inode;
    std::string bytes;
  };
  std::vector<Written> files;
  unsigned seed = 0;
  for (size_t n : sizes) {
    SCOPED_TRACE(n);
    Written w{insert(kRoot, ("file" + std::to_string(n)).c_str(), kInodeFile),
              FileBytes(n, ++seed)};
    Result* res = nullptr;
    ASSERT_EQ(1, DbCreateContainer(conn, &w.inode, &res)) << newest();
    // Pieces of 4096, then of odd sizes.
    const size_t pieces[] = {4096, 4093, 1, 333, 65537};
    size_t at = 0;
    for (size_t k = 0; at < n; ++k) {
      const size_t piece = std::min(pieces[k % std::size(pieces)], n - at);
      uint32_t written = 0;
      ASSERT_EQ(1, DbWriteContainer(res, &w.inode, w.bytes.data() + at,
                                    static_cast<uint32_t>(piece), &written))
          << newest();
      ASSERT_EQ(piece, written);
      at += piece;
    }
    EXPECT_EQ(n, w.inode.size);
    ASSERT_EQ(1, DbCloseContainer(res, &w.inode)) << newest();
    files.push_back(w);
  }
  commit();
  for (const Written& w : files) {
    SCOPED_TRACE(w.bytes.size());
    const std::string n = std::to_string(w.bytes.size());
    const std::string name = w.inode.name;
    EXPECT_EQ(
        (std::vector<std::vector<std::string>>{{n, n, w.bytes.empty() ? "NULL" : n}}),
        sqlite_rows("SELECT i.Size, c.Size, length(c.Data) FROM Inode i, Container c "
                    "WHERE c.Inode = i.InodeSyskey AND i.Container IS NOT NULL AND i.Name = '" +
                    name + "'"));
    Inode found;
    ASSERT_EQ(1, DbGetInodeByName(conn, kRoot, name.c_str(), &found)) << newest();
    EXPECT_EQ(w.bytes.size(), found.size);
    for (uint32_t piece : {4096u, 100000u, 1u}) {
      if (piece == 1 && w.bytes.size() > 32767) continue;
      Result* res = nullptr;
      ASSERT_EQ(1, DbOpenContainer(conn, &found, &res)) << newest();
      std::string back;
      std::vector<char> buffer(piece);
      const uint32_t errors = conn->errors->count;
      uint32_t got = 0;
      int ok = 1;
      while (back.size() < w.bytes.size() &&
             (ok = DbReadContainer(res, &found, buffer.data(), piece, &got)) == 1) {
        back.append(buffer.data(), got);
      }
      if (w.bytes.empty()) {
        // Nothing was ever written: Data is NULL, and the first read fails
        // without an error entry.
        EXPECT_EQ(0, DbReadContainer(res, &found, buffer.data(), piece, &got));
        EXPECT_EQ(errors, conn->errors->count);
      } else {
        ASSERT_EQ(1, ok) << newest();
        EXPECT_TRUE(back == w.bytes) << "piece " << piece;
        // The read after the last byte.
        EXPECT_EQ(0, DbReadContainer(res, &found, buffer.data(), piece, &got));
        EXPECT_EQ("SQL : No Data Found", newest());
        DbClearErrors(conn);
      }
      ASSERT_EQ(1, DbCloseContainer(res, &found)) << newest();
    }
  }
  size_t puts = 0, gets = 0;
  for (const std::string& o : typed_orders()) {
    puts += o.rfind("28 ", 0) == 0;
    gets += o.rfind("29 ", 0) == 0;
  }
  EXPECT_GT(puts, 0u);
  EXPECT_GT(gets, 0u);
  EXPECT_EQ(nullptr, conn->results);
}

// The kernel answers the first put-value order with an error: the write
// fails with the driver's text of it, and a rollback leaves neither the
// Inode nor the Container row.
TEST_P(FileSystemE2e, AFailedPutValueFailsTheWriteAndARollbackLeavesNoRow) {
  start_kernel({"--fault-type", "28", "--fault-code", "-9400"});
  connect_and_make_tables();
  Inode file = insert(kRoot, "lost.bin", kInodeFile);
  Result* res = nullptr;
  ASSERT_EQ(1, DbCreateContainer(conn, &file, &res)) << newest();
  // The driver may send the pieces as they come or keep a failure until
  // the value is complete: the write fails at its piece or at its close.
  const std::string bytes = FileBytes(100000, 3);
  uint32_t written = 1;
  const int put =
      DbWriteContainer(res, &file, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
  EXPECT_EQ(put ? bytes.size() : 0u, written);
  const int closed = DbCloseContainer(res, &file);
  EXPECT_FALSE(put && closed);
  EXPECT_NE(std::string::npos, newest().find("fault switch")) << newest();
  EXPECT_NE(std::string::npos, newest().find("-9400")) << newest();
  EXPECT_EQ(1u, conn->errors->count);
  bool refused = false;
  for (const std::string& o : typed_orders()) refused = refused || o == "28 -9400";
  EXPECT_TRUE(refused) << "the kernel's log has no put-value order answered with -9400";
  EXPECT_EQ(nullptr, conn->results);
  UCString err[kErr] = {0};
  ASSERT_EQ(1, DbTransaction(conn, 0, sizeof err, err)) << S(err);
  EXPECT_TRUE(sqlite_rows("SELECT 1 FROM Inode").empty());
  EXPECT_TRUE(sqlite_rows("SELECT 1 FROM Container").empty());
}

// A writer that meets another writer's lock for longer than the kernel
// waits fails with the kernel's lock text, and leaves nothing.
TEST_P(FileSystemE2e, AWriterThatMeetsAnotherWritersLockFailsWhole) {
  start_kernel({"--lock-timeout-ms", "200"});
  // The writer's process is made before this one has a runtime of its
  // own; it starts when the lock is held.
  int start[2];
  ASSERT_EQ(0, pipe(start));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(start[1]);
    char go;
    if (read(start[0], &go, 1) != 0) _exit(3);
    std::string error;
    Connection* c = open_connection(&error);
    Inode d;
    int code = 0;
    if (c == nullptr) {
      code = 2;
    } else if (DbInodeInsert(c, kRoot, "late", kInodeDirectory, &d)) {
      code = 4;
    } else {
      int32_t n = 0;
      UCString* text = nullptr;
      db_dberror(c, &n, &text);
      error = S(text);
      code = 1;
    }
    UCString err[kErr];
    if (c != nullptr) DbDisConnect(c, sizeof err, err);
    if (MyEnv.henv != 0) DbExit(sizeof err, err);
    FILE* out = fopen(dir.file("late.result").c_str(), "w");
    if (out != nullptr) {
      fprintf(out, "%s", error.c_str());
      fclose(out);
    }
    _exit(code);
  }
  ::close(start[0]);
  connect_and_make_tables();
  insert(kRoot, "first", kInodeDirectory);  // the write lock, held until the commit
  ::close(start[1]);
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  ASSERT_TRUE(WIFEXITED(status));
  const std::string error = lorva_test::read_file(dir.file("late.result"));
  EXPECT_EQ(1, WEXITSTATUS(status)) << error;
  EXPECT_NE(std::string::npos, error.find("LOCK REQUEST TIMEOUT")) << error;
  commit();
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"first"}}),
            sqlite_rows("SELECT Name FROM Inode"));
}

INSTANTIATE_TEST_SUITE_P(Transports, FileSystemE2e,
                         ::testing::Values(Transport::local, Transport::tcp), odbc_e2e::name_of);

}  // namespace
