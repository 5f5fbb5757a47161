// The database file system: a small POSIX-like interface to the tree kept
// in the Inode and Container tables (inode_table.h, containers.h), for the
// gateway's file commands and its file browser. Files and directories are
// named by '/'-separated paths walked from the root (file_paths.h); open
// files are read and written through integer descriptors.
//
// Calls answer in the POSIX style: 0, a descriptor or a byte count for
// success, -1 for failure; the text of a failure is left on the
// connection's error stack and read with db_dberror (error_stack.h). Some
// failures leave no text: an empty path, a path that exists for db_mkdir,
// a path of the wrong type, a full descriptor table, a bad descriptor.
//
// Transactions belong to the connection. The one-shot calls (db_mkdir,
// db_rmdir, db_unlink, db_stat) commit on success and roll back on
// failure; db_open and db_creat leave the transaction open until db_close,
// which commits when everything succeeded. A failed read or write rolls
// back, and so ends the work of every descriptor open on the connection;
// the descriptor stays open and must still be closed.
//
// Reading a directory delivers a stream of db_dirent records, one per
// entry, which may be read in pieces of any size:
//   offset 0   8 bytes  the entry's key
//          8   2 bytes  0
//         10   u16      record length: name length + 15, rounded up to a
//                       multiple of 4 (at most 260)
//         12   u16      name length (at most 244)
//         14            the name and a zero byte, then zero bytes to the
//                       record length
// The 16-bit fields are in the host's byte order. The end of a directory,
// and the end of a file, read as 0 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"
#include "gateway/db/inode_table.h"
#include "gateway/db/result.h"

struct Connection;

// ---- Descriptors ------------------------------------------------------------------

// The process-wide table: a descriptor is the index of its entry.
constexpr int32_t kFileDescs = 20;
// The room of one db_dirent record.
constexpr size_t kDirentSize = 260;
constexpr size_t kDirentHeader = 14;

enum FileDescMode : int32_t {
  kFileIterating = 0,  // an inode iteration (inode_iteration.h)
  kFileReading = 1,    // db_open
  kFileWriting = 2,    // db_creat
};

struct FileDesc {
  int32_t in_use;
  int32_t mode;                      // FileDescMode
  Inode inode;                       // container_open while the entry holds a Container result
  uint16_t entry_offset;             // directory reading: bytes of `entry` delivered
  unsigned char entry[kDirentSize];  // directory reading: the current record
  Connection* connection;
  Result* result;       // listing (2, 5, 6, 7) or Container written (3) or read (4)
  int32_t rolled_back;  // a failure of this descriptor rolled its write back
};

// Takes the lowest free entry, cleared and in use: its index, or -1 with
// every entry in use.
int32_t AllocFileDesc();
// Frees the entry (a number that is not one is ignored).
void FreeFileDesc(int32_t fd);
// The entry of an open descriptor, or NULL for a number outside 0 to 19 or
// a free entry.
FileDesc* UsedFileDesc(int32_t fd);

// ---- Paths ---------------------------------------------------------------------------

// Walks the path from the start key (NULL: the root) into *inode, the
// record of its last component; "/" gives the root record. 0 for an empty
// path, a lookup that fails, or a directory part beyond 1023 bytes (before
// any statement, with its text on the error stack).
int FindInInode(Connection* connection, const unsigned char* start, const char* path, Inode* inode);
// False, with the text on the error stack, when the path's directory part
// exceeds 1023 bytes.
bool PathFits(Connection* connection, const char* path);
// Ends the connection's transaction: commit when `ok`, else roll back;
// false when that fails (its text is not kept).
bool EndTransaction(Connection* connection, bool ok);

// ---- Calls --------------------------------------------------------------------------

struct db_statbuf {
  int32_t type;   // 1 directory, 2 file
  uint32_t size;  // bytes
};

// Opens a connection with 8-bit values; an empty value is refused with
// "An error occured while converting to Unicode". 0, or -1 with a message
// in the 8-bit buffer of errmax bytes.
int db_init(Connection** connection, const char* servernode, const char* serverdb, const char* user,
            const char* password, uint16_t errmax, char* errbuf);
// The same with UCString values and the message of DbConnect.
int uc_db_init(Connection** connection, const UCString* servernode, const UCString* serverdb,
               const UCString* user, const UCString* password, uint16_t errmax, UCString* errbuf);
// Closes the connection (rolling back); descriptors still open on it are
// freed. 1 when it was closed, else 0.
int db_exit(Connection* connection);

// Creates a directory; a trailing '/' is allowed. The path must not exist.
int db_mkdir(Connection* connection, const char* path, int32_t mode);
// Creates a file, replacing a file of that name, and opens it for writing.
int db_creat(Connection* connection, const char* path, int32_t mode);
// Opens a file or a directory for reading.
int db_open(Connection* connection, const char* path, int32_t flags);
// At most `count` bytes of a file, or of a directory's db_dirent stream.
int32_t db_read(int32_t fd, void* buffer, uint32_t count);
// Appends `count` bytes to a file being written.
int32_t db_write(int32_t fd, const void* bytes, uint32_t count);
// Ends a read or a write (storing a written file) and frees the descriptor,
// also when it fails. A write that failed or was rolled back closes with -1.
int db_close(int32_t fd);
// Removes an empty directory ("/" is never removed and gives 0); a
// directory with entries is refused with "Directory not empty".
int db_rmdir(Connection* connection, const char* path);
// Removes a file with its bytes.
int db_unlink(Connection* connection, const char* path);
// The type and size of a path.
int db_stat(Connection* connection, const char* path, db_statbuf* stat);
// The type of an open descriptor, size 0.
int db_fstat(int32_t fd, db_statbuf* stat);

inline constexpr const char kDbConvertError[] = "An error occured while converting to Unicode";
inline constexpr const char kDbDirectoryNotEmpty[] = "Directory not empty";
