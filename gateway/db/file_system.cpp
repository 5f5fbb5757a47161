// The database file system's descriptors, path walk and POSIX-like calls
// (see file_system.h).
#include "gateway/db/file_system.h"

#include <cstring>
#include <string>

#include "gateway/db/connection.h"
#include "gateway/db/containers.h"
#include "gateway/db/file_paths.h"
#include "gateway/db/inode_listings.h"
#include "gateway/db/inode_statements.h"

namespace {

// Descriptors of every connection: one table for the process.
FileDesc file_descs[kFileDescs];

// The room that db_init widens each connect value into.
constexpr size_t kConnectValueSize = 404;
// The room of DbConnect's message in db_init.
constexpr size_t kConnectMessageSize = 1000;
// The scratch buffer for the text of a commit or rollback that is not kept.
constexpr uint16_t kScratchSize = 1002;

const unsigned char kRootKey[kInodeKeySize] = {0};

// The fields are copied with memcpy because a record is a plain byte array, with no guarantee that
// its 16-bit fields are aligned.
void put16(unsigned char* at, uint16_t value) { std::memcpy(at, &value, sizeof value); }
uint16_t get16(const unsigned char* at) {
  uint16_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Builds the db_dirent record of one entry into the buffer.
void build_dirent(unsigned char* record, const Inode& inode) {
  // Bytes 8 and 9, the zero behind the name and the padding are not written later; they come from
  // this clearing.
  std::memset(record, 0, kDirentSize);
  const size_t name = strnlen(inode.name, kInodeNameChars);
  // 15 is the 14-byte header plus the name's zero byte, and adding 3 before dividing rounds up. A
  // name of 3 gives 21 / 4 * 4 = 20; the longest, 244, gives 260, exactly kDirentSize.
  const uint16_t length = static_cast<uint16_t>((name + 15 + 3) / 4 * 4);
  std::memcpy(record, inode.key, kInodeKeyBytes);
  put16(record + 12, static_cast<uint16_t>(name));
  std::memcpy(record + kDirentHeader, inode.name, name);
  put16(record + 10, length);
}

// A directory's db_dirent stream: records fetched one at a time and handed
// out in pieces of any size; the end of the listing ends the stream.
uint32_t read_directory(FileDesc* d, unsigned char* out, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    // A descriptor just opened has a zeroed record, so length 0 and offset 0 make the first pass
    // fetch. Later passes fetch only once the current record is fully delivered.
    if (d->entry_offset >= get16(d->entry + 10)) {
      Inode next;
      std::memset(&next, 0, sizeof next);
      if (!DbFetchInodeByDirectory(d->result, &next)) break;
      build_dirent(d->entry, next);
      d->entry_offset = 0;
    }
    // Takes the smaller of what the record still holds and what the caller still wants. With
    // 20-byte records and reads of 8, the third read takes the last 4 bytes of one record and the
    // first 4 of the next.
    uint32_t piece = get16(d->entry + 10) - d->entry_offset;
    if (piece > count - done) piece = count - done;
    std::memcpy(out + done, d->entry + d->entry_offset, piece);
    d->entry_offset = static_cast<uint16_t>(d->entry_offset + piece);
    done += piece;
  }
  return done;
}

// A descriptor whose own failure rolls back: a write waiting for its value
// is abandoned first, so that nothing completes it after the rollback.
void roll_back(FileDesc* d) {
  // The flag makes the cancel happen once. It also makes db_write refuse further bytes and
  // db_close drop the statement instead of completing it.
  if (d->mode == kFileWriting && d->inode.container_open && d->result != nullptr &&
      !d->rolled_back) {
    SQLCancel(d->result->hstmt);
    d->rolled_back = 1;
  }
  EndTransaction(d->connection, false);
}

// Creates the entry of a path below its directory: a directory (mode 1) or
// a file with its Container open for writing (mode 2).
int db_create(Connection* connection, const char* path, int32_t type, FileDesc* entry) {
  if (path == nullptr || path[0] == '\0') return 0;
  const size_t n = std::strlen(path);
  if (path[n - 1] == '/' && type != kInodeDirectory) return 0;
  size_t directory_length = 0, name_length = 0;
  const char* name = nullptr;
  if (!PathBasename(path, &directory_length, &name, &name_length)) return 0;
  // Both "b" and "/b" have an empty directory part, which FindInInode would refuse as an empty
  // path; "." is the component that stands for the root.
  const std::string directory =
      directory_length == 0 ? std::string(".") : std::string(path, directory_length);
  Inode parent;
  if (!FindInInode(connection, nullptr, directory.c_str(), &parent) ||
      parent.type != kInodeDirectory)
    return 0;
  // Copied because the component is not terminated inside the path: for "a/b/" a '/' follows the
  // b.
  const std::string last(name, name_length);
  if (!DbInodeInsert(connection, parent.key, last.c_str(), type, &entry->inode)) return 0;
  if (type == kInodeDirectory) {
    entry->inode.container_open = 0;
    entry->mode = kFileReading;
  } else if (type == kInodeFile) {
    // Must follow the insert, since creating the Container also points the Inode row at it.
    if (!DbCreateContainer(connection, &entry->inode, &entry->result)) return 0;
    entry->inode.container_open = 1;
    entry->mode = kFileWriting;
    entry->connection = connection;
  }
  return 1;
}

// db_rmdir and db_unlink: the path must be of the type; a directory must
// be empty, a file goes with its Container rows.
int Remove(Connection* connection, const char* path, int32_t type) {
  if (!PathFits(connection, path)) return -1;
  Inode inode;
  bool ok = FindInInode(connection, nullptr, path, &inode) && inode.type == type;
  // The root is left in place; the commit only ends the transaction that the lookup ran in.
  if (ok && type == kInodeDirectory && inode.key[0] == 0)
    return EndTransaction(connection, true) ? 0 : -1;
  if (ok && type == kInodeDirectory) {
    int has = 0;
    ok = DbInodeHasEntries(connection, inode.key, &has);
    if (ok && has) {
      ErrorEntry e(connection);
      e.say(kDbDirectoryNotEmpty);
      ok = e.fail();
    }
  }
  ok = ok && DbDeleteInode(connection, inode.key);
  if (ok && type == kInodeFile) ok = DbDeleteContainer(connection, inode.key);
  // EndTransaction stands first so that it runs whatever `ok` is. The second test keeps a
  // successful rollback from being reported as success.
  return EndTransaction(connection, ok) && ok ? 0 : -1;
}

}  // namespace

// ---- Descriptors ------------------------------------------------------------------

int32_t AllocFileDesc() {
  // Clearing the entry matters on reuse: a Result pointer or a rolled_back flag left by the last
  // user would mislead db_close.
  for (int32_t fd = 0; fd < kFileDescs; ++fd) {
    if (file_descs[fd].in_use) continue;
    std::memset(&file_descs[fd], 0, sizeof file_descs[fd]);
    file_descs[fd].in_use = 1;
    return fd;
  }
  return -1;
}

// Only marks the entry free. The Result it points at is not released, so it must be closed first
// or go with its connection.
void FreeFileDesc(int32_t fd) {
  if (fd >= 0 && fd < kFileDescs) file_descs[fd].in_use = 0;
}

FileDesc* UsedFileDesc(int32_t fd) {
  if (fd < 0 || fd >= kFileDescs || !file_descs[fd].in_use) return nullptr;
  return &file_descs[fd];
}

// ---- Paths ---------------------------------------------------------------------------

bool PathFits(Connection* connection, const char* path) {
  if (PathDirectoryLength(path) <= kLongestDirectoryPart) return true;
  ErrorEntry e(connection);
  e.say(kDbPathTooLong);
  e.fail();
  return false;
}

// Each component is looked up below the key found for the one before: "/a/b" finds a below the
// root, then b below a's key. *inode is overwritten on the way, so after a failure it may hold the
// record of a parent directory.
int FindInInode(Connection* connection, const unsigned char* start, const char* path,
                Inode* inode) {
  PathWalk walk;
  if (inode == nullptr || !PathWalkStart(path, &walk) || !PathFits(connection, path)) return 0;
  unsigned char key[kInodeKeySize];
  std::memcpy(key, start != nullptr ? start : kRootKey, kInodeKeySize);
  const char* component = nullptr;
  size_t length = 0;
  while (PathWalkNext(&walk, &component, &length)) {
    const std::string name(component, length);
    if (!DbGetInodeByName(connection, key, name.c_str(), inode)) return 0;
    std::memcpy(key, inode->key, kInodeKeySize);
  }
  return 1;
}

bool EndTransaction(Connection* connection, bool ok) {
  UCString scratch[kScratchSize / 2];
  return DbTransaction(connection, ok ? 1 : 0, kScratchSize, scratch) == 1;
}

// ---- Connections ------------------------------------------------------------------

int db_init(Connection** connection, const char* servernode, const char* serverdb, const char* user,
            const char* password, uint16_t errmax, char* errbuf) {
  UCString values[4][kConnectValueSize / 2];
  const char* given[4] = {servernode, serverdb, user, password};
  for (int i = 0; i < 4; ++i) {
    const char* v = given[i] != nullptr ? given[i] : "";
    // All four values are converted before DbConnect is called, so a refused value leaves
    // *connection untouched.
    if (uc_asc2unicode(kConnectValueSize, values[i], std::strlen(v), v) == 0) {
      if (errbuf != nullptr && errmax > 0) {
        // strncpy adds no terminator when the text fills the room, hence the zero stored in the
        // last byte.
        std::strncpy(errbuf, kDbConvertError, errmax - 1u);
        errbuf[errmax - 1u] = '\0';
      }
      return -1;
    }
  }
  UCString message[kConnectMessageSize / 2];
  message[0] = message[1] = 0;
  if (!DbConnect(connection, values[0], values[1], values[2], values[3], sizeof message, message)) {
    if (errbuf != nullptr && errmax > 0) uc_2ascii(errmax, errbuf, message);
    return -1;
  }
  return 0;
}

int uc_db_init(Connection** connection, const UCString* servernode, const UCString* serverdb,
               const UCString* user, const UCString* password, uint16_t errmax, UCString* errbuf) {
  return DbConnect(connection, servernode, serverdb, user, password, errmax, errbuf) ? 0 : -1;
}

int db_exit(Connection* connection) {
  // Their Results go with the connection.
  for (int32_t fd = 0; fd < kFileDescs; ++fd) {
    // Without this, the entries would stay in use with a pointer to a closed connection, and the
    // process-wide table of 20 would lose them for good.
    if (file_descs[fd].in_use && file_descs[fd].connection == connection) FreeFileDesc(fd);
  }
  return DbDisConnect(connection, 0, nullptr);
}

// ---- Calls --------------------------------------------------------------------------

int db_mkdir(Connection* connection, const char* path, int32_t) {
  if (!PathFits(connection, path)) return -1;
  Inode found;
  FileDesc scratch;
  std::memset(&scratch, 0, sizeof scratch);
  // Here the lookup has to fail. A path that is found makes `ok` false before anything is
  // inserted, and the transaction is rolled back.
  const bool ok = !FindInInode(connection, nullptr, path, &found) &&
                  db_create(connection, path, kInodeDirectory, &scratch);
  return EndTransaction(connection, ok) && ok ? 0 : -1;
}

int db_creat(Connection* connection, const char* path, int32_t) {
  if (!PathFits(connection, path)) return -1;
  Inode found;
  // The old file is deleted in the transaction that creates the new one, so a failure before the
  // commit in db_close brings the old file back.
  if (FindInInode(connection, nullptr, path, &found)) {
    // A file is replaced: its row and its bytes go.
    if (found.type != kInodeFile || !DbDeleteInode(connection, found.key) ||
        !DbDeleteContainer(connection, found.key)) {
      EndTransaction(connection, false);
      return -1;
    }
  }
  // A full table is noticed only after the deletes, so this exit has to roll back too.
  const int32_t fd = AllocFileDesc();
  if (fd < 0) {
    EndTransaction(connection, false);
    return -1;
  }
  if (!db_create(connection, path, kInodeFile, &file_descs[fd])) {
    FreeFileDesc(fd);
    EndTransaction(connection, false);
    return -1;
  }
  file_descs[fd].connection = connection;
  return fd;
}

int db_open(Connection* connection, const char* path, int32_t) {
  if (!PathFits(connection, path)) return -1;
  const int32_t fd = AllocFileDesc();
  if (fd < 0) return -1;
  FileDesc* d = &file_descs[fd];
  d->connection = connection;
  bool ok = FindInInode(connection, nullptr, path, &d->inode);
  d->mode = kFileReading;
  if (ok && d->inode.type == kInodeDirectory) {
    d->entry_offset = 0;
    std::memset(d->entry, 0, sizeof d->entry);
    ok = DbSelectInodeByDirectory(connection, d->inode.key, &d->result);
  } else if (ok) {
    ok = DbOpenContainer(connection, &d->inode, &d->result);
    // Tells db_close that a Container result must be closed; for a directory it stays 0 and the
    // listing is released instead.
    d->inode.container_open = ok ? 1 : 0;
  }
  if (!ok) {
    FreeFileDesc(fd);
    EndTransaction(connection, false);
    return -1;
  }
  return fd;
}

int32_t db_read(int32_t fd, void* buffer, uint32_t count) {
  FileDesc* d = UsedFileDesc(fd);
  if (d == nullptr) return -1;
  // Misuse counts as a failure: reading a descriptor opened for writing abandons its write.
  if (d->mode != kFileReading || (count > 0 && buffer == nullptr)) {
    roll_back(d);
    return -1;
  }
  // The count comes back as a signed 32-bit number.
  if (count > kLargestContainer) count = kLargestContainer;
  if (d->inode.type == kInodeDirectory) {
    return static_cast<int32_t>(read_directory(d, static_cast<unsigned char*>(buffer), count));
  }
  if (count == 0) return 0;
  uint32_t got = 0;
  if (!DbReadContainer(d->result, &d->inode, buffer, count, &got)) {
    // The end of the data is no error: 0 is returned without a rollback, so the transaction and
    // the other descriptors on the connection go on.
    if (d->result != nullptr && d->result->end_of_data) return 0;
    roll_back(d);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t db_write(int32_t fd, const void* bytes, uint32_t count) {
  FileDesc* d = UsedFileDesc(fd);
  if (d == nullptr) return -1;
  // A count above the limit is refused, not shortened as in db_read, so a write is taken whole or
  // not at all and the returned count fits a signed 32-bit number.
  if (d->mode != kFileWriting || (count > 0 && bytes == nullptr) || count > kLargestContainer) {
    roll_back(d);
    return -1;
  }
  // What was rolled back takes no more bytes.
  if (d->rolled_back) return -1;
  // An empty write is not passed on, so a file that gets nothing else closes without any piece and
  // its Data stays NULL.
  if (count == 0) return 0;
  uint32_t written = 0;
  if (!DbWriteContainer(d->result, &d->inode, bytes, count, &written)) {
    roll_back(d);
    return -1;
  }
  return static_cast<int32_t>(count);
}

// The order matters: the Container is completed and its size stored, or the listing released,
// before the transaction ends, because the commit has to cover those updates. The entry is freed
// last, as its connection is needed until then.
int db_close(int32_t fd) {
  FileDesc* d = UsedFileDesc(fd);
  if (d == nullptr || (d->mode != kFileReading && d->mode != kFileWriting)) return -1;
  bool ok = true;
  if (d->rolled_back) {
    // Abandoned already: the statement is dropped, nothing completed.
    DbSqlClose(d->result, 0, nullptr);
    // Makes the transaction end in a rollback and the result -1, even when dropping the statement
    // went well.
    ok = false;
  } else if (d->inode.container_open) {
    ok = DbCloseContainer(d->result, &d->inode) == 1;
  }
  if (d->inode.type == kInodeDirectory && d->result != nullptr) {
    DbDeselectInodeByDirectory(d->result);
  }
  d->result = nullptr;
  ok = EndTransaction(d->connection, ok) && ok;
  FreeFileDesc(fd);
  return ok ? 0 : -1;
}

int db_rmdir(Connection* connection, const char* path) {
  return Remove(connection, path, kInodeDirectory);
}

int db_unlink(Connection* connection, const char* path) {
  return Remove(connection, path, kInodeFile);
}

int db_stat(Connection* connection, const char* path, db_statbuf* stat) {
  if (stat == nullptr || !PathFits(connection, path)) return -1;
  Inode inode;
  bool ok = FindInInode(connection, nullptr, path, &inode);
  if (ok) {
    stat->size = inode.size;
    ok = inode.type == kInodeDirectory || inode.type == kInodeFile;
    if (ok) stat->type = inode.type;
  }
  // A lookup that only reads also ends its transaction, so db_stat called while a file is being
  // written on the same connection commits or rolls back that work too.
  return EndTransaction(connection, ok) && ok ? 0 : -1;
}

// Answers from the record kept in the descriptor, without a statement. Success leaves the
// transaction open for the descriptor's own work, unlike db_stat; descriptors of an inode
// iteration are refused.
int db_fstat(int32_t fd, db_statbuf* stat) {
  FileDesc* d = UsedFileDesc(fd);
  if (d == nullptr || stat == nullptr || (d->mode != kFileReading && d->mode != kFileWriting))
    return -1;
  if (d->inode.type != kInodeDirectory && d->inode.type != kInodeFile) {
    EndTransaction(d->connection, false);
    return -1;
  }
  stat->type = d->inode.type;
  stat->size = 0;
  return 0;
}
