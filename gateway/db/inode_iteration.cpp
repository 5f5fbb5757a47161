// Iteration over the file system's tree by descriptors (see
// inode_iteration.h).
#include "gateway/db/inode_iteration.h"

#include <cstring>

#include "gateway/db/file_system.h"
#include "gateway/db/inode_listings.h"
#include "gateway/db/result.h"

namespace {

// Exposes three listings of the Inode table through integer descriptors. An open call takes a
// descriptor and has the listing put its Result into it; a get looks the descriptor up, fetches
// into its own record and copies that out to the caller; a close drops the listing, frees the
// descriptor and ends the transaction. The creator number in the Result ties a descriptor to one
// kind of iteration. Gets and closes receive no connection, so they work with the one stored in
// the descriptor at opening.
const unsigned char kRootKey[kInodeKeySize] = {0};

// The open iteration descriptor of a listing of `creator`, or NULL.
FileDesc* iteration(int32_t fd, int32_t creator) {
  // The mode is tested before the result and the result before its creator, so a descriptor in
  // other use is turned away without its result being followed.
  FileDesc* d = UsedFileDesc(fd);
  if (d == nullptr || d->mode != kFileIterating || d->result == nullptr ||
      d->result->creator != creator)
    return nullptr;
  return d;
}

// Takes a descriptor for a listing that `open` puts into its result. On
// failure the entry is freed and the transaction rolled back.
template <typename Open>
int open_iteration(Connection* connection, int32_t flags, Open open) {
  // Neither this refusal nor a lack of descriptors ends the transaction; only a failing `open`
  // does.
  if (flags != 0) return -1;
  const int32_t fd = AllocFileDesc();
  if (fd < 0) return -1;
  FileDesc* d = UsedFileDesc(fd);
  d->mode = kFileIterating;
  if (!open(&d->result)) {
    FreeFileDesc(fd);
    EndTransaction(connection, false);
    return -1;
  }
  d->connection = connection;
  return fd;
}

// The next row into the entry's record, copied out; the end, a failure and
// a row of another type roll back and give -1.
int get(int32_t fd, db_ino* ino, int32_t creator, int (*fetch)(Result*, Inode*)) {
  FileDesc* d = iteration(fd, creator);
  if (d == nullptr || ino == nullptr) return -1;
  bool ok = fetch(d->result, &d->inode) == 1;
  if (ok) {
    std::memcpy(ino->key, d->inode.key, kInodeKeySize);
    std::memcpy(ino->parent, d->inode.parent, kInodeKeySize);
    std::memcpy(ino->name, d->inode.name, kInodeNameSize);
    ino->size = d->inode.size;
    // For a link or an unknown type the other fields have been copied by now, but ino->type keeps
    // its earlier value.
    ok = d->inode.type == kInodeDirectory || d->inode.type == kInodeFile;
    if (ok) ino->type = d->inode.type;
  }
  if (!ok) {
    // The descriptor is not freed here, so the caller still has to make the matching close call.
    EndTransaction(d->connection, false);
    return -1;
  }
  return 1;
}

}  // namespace

int db_inoopen(Connection* connection, int32_t flags) {
  const int32_t fd =
      open_iteration(connection, flags, [&](Result** r) { return DbSelectInode(connection, r); });
  if (fd < 0) return -1;
  if (!EndTransaction(connection, true)) {
    // The listing goes with the entry.
    DbDeselectInode(UsedFileDesc(fd)->result);
    FreeFileDesc(fd);
    return -1;
  }
  return fd;
}

int db_inoget(int32_t fd, db_ino* ino) { return get(fd, ino, kResultTree, DbFetchInode); }

int db_inoclose(int32_t fd) {
  FileDesc* d = iteration(fd, kResultTree);
  if (d == nullptr) return -1;
  DbDeselectInode(d->result);
  // Read before FreeFileDesc gives up the entry that holds it.
  Connection* connection = d->connection;
  FreeFileDesc(fd);
  return EndTransaction(connection, true) ? 0 : -1;
}

int db_inoopendir(Connection* connection, int32_t flags) {
  return open_iteration(connection, flags,
                        [&](Result** r) { return DbSelectDirsOnly(connection, r); });
}

int db_inogetdir(int32_t fd, db_ino* ino) {
  return get(fd, ino, kResultDirectories, DbFetchDirsOnly);
}

int db_inoclosedir(int32_t fd) {
  FileDesc* d = iteration(fd, kResultDirectories);
  if (d == nullptr) return -1;
  const bool closed = DbDeselectDirsOnly(d->result) == 1;
  Connection* connection = d->connection;
  FreeFileDesc(fd);
  // EndTransaction comes first in the condition so that it runs even when the listing failed to
  // close; it then rolls back, and the result is -1 whatever it returns.
  return EndTransaction(connection, closed) && closed ? 0 : -1;
}

int db_inoopenfileorder(Connection* connection, const char* path, int32_t flags, uint16_t order) {
  if (flags == 0 && !PathFits(connection, path)) return -1;
  return open_iteration(connection, flags, [&](Result** r) {
    // A local record is enough, because the statement is executed with its key before
    // DbSelectFilesOnlyOrder returns.
    Inode directory;
    return FindInInode(connection, nullptr, path, &directory) &&
           DbSelectFilesOnlyOrder(connection, &directory, r, order);
  });
}

int db_inoopenfile(Connection* connection, const char* path, int32_t flags) {
  return db_inoopenfileorder(connection, path, flags, kInodeDefaultOrder);
}

int db_inogetfile(int32_t fd, db_ino* ino) { return get(fd, ino, kResultFiles, DbFetchFilesOnly); }

int db_inoclosefile(int32_t fd) {
  FileDesc* d = iteration(fd, kResultFiles);
  if (d == nullptr) return -1;
  const bool closed = DbDeselectFilesOnly(d->result) == 1;
  const bool ended = EndTransaction(d->connection, closed);
  FreeFileDesc(fd);
  return ended && closed ? 0 : -1;
}

int db_inoisparent(const db_ino* ino, const unsigned char key[kInodeKeySize]) {
  if (ino == nullptr || key == nullptr) return -1;
  return std::memcmp(ino->parent, key, kInodeKeySize) == 0 ? 0 : -1;
}

int db_inoisroot(const unsigned char key[kInodeKeySize]) {
  if (key == nullptr) return -1;
  // This compares all nine bytes, whereas the listings take a key for the root by its first byte
  // alone.
  return std::memcmp(key, kRootKey, kInodeKeySize) == 0 ? 0 : -1;
}

int db_inoname() { return 0; }
