// The rows of the database file system: the tables it expects, the Inode
// record that holds one row in memory, the inode types and their texts, and
// the operations on single rows (insert, lookup by name, delete).
//
// Tables (the gateway creates neither):
//   Inode      SYSKEY (the database's implicit 8-byte key), InodeSyskey (a
//              copy of it, NULL until the insert fills it), ParentDirectory
//              (the parent's SYSKEY; NULL at the root level), Name (compared
//              ignoring case), Type ("directory", "file" or "link"),
//              Container (the SYSKEY of a file's Container row), Size,
//              DepthFirstKey (the row's path of 2-byte pieces from the root:
//              its parent's followed by bytes 7-8 of its own key, so that
//              ordering by it lists every directory before its contents)
//   Container  SYSKEY, Inode (the owner's SYSKEY), Size, Data (the file's
//              bytes, NULL when none were written), NextContainer (only
//              tested for NULL)
// A key is 8 bytes, bound and fetched as binary; in memory it is held in 9
// bytes, the key and a zero byte. A key whose first byte is 0 stands for the
// root: the parent of every root-level row and the key of the root record.
//
// Every operation that runs statements borrows an entry of the connection's
// error stack as its error pair and checks it in only when it fails, so
// that the newest error of the connection is the text of the failed step;
// none commits or rolls back. Operations return 1 for success, 0 for
// failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"

struct Connection;

constexpr size_t kInodeKeyBytes = 8;
constexpr size_t kInodeKeySize = kInodeKeyBytes + 1;
// A name: at most 244 characters and a zero byte.
constexpr size_t kInodeNameChars = 244;
constexpr size_t kInodeNameSize = kInodeNameChars + 1;

enum InodeType : int32_t {
  kInodeUnknown = 0,
  kInodeDirectory = 1,
  kInodeFile = 2,
  kInodeLink = 3,
};

// One row of Inode in memory.
struct Inode {
  unsigned char key[kInodeKeySize];     // SYSKEY; all zero for the root
  unsigned char parent[kInodeKeySize];  // ParentDirectory; all zero at the root level
  int32_t type;                         // InodeType
  char name[kInodeNameSize];
  int32_t container_open;                  // a descriptor holds an open Container result
  unsigned char container[kInodeKeySize];  // Container; all zero when none
  uint32_t size;                           // Size; a write adds every piece to it
};

// A name the Name column cannot hold, refused before any statement: a cut
// name would name another entry.
inline constexpr const char kDbNameTooLong[] = "Name longer than 244 characters";

// ---- Types and their texts ------------------------------------------------------

// "directory", "file", "link", or "" for any other value.
const char* InodeType2Text(int32_t type);
// 1, 2 or 3 for those texts in any case (at most 9 characters), else 0.
int32_t Text2InodeType(const char* text);
// The UCString constants that DbInit fills, or the empty one.
const UCString* InodeType2uc(int32_t type);
// 1, 2 or 3 when the text equals the constant ignoring case, else 0.
int32_t uc2InodeType(const UCString* text);

// ---- Rows -------------------------------------------------------------------------

// Inserts an entry below `parent` and reads it back into *inode. "." and
// ".." fail at once, with no statement and no error entry.
int DbInodeInsert(Connection* connection, const unsigned char parent[kInodeKeySize],
                  const char* name, int32_t type, Inode* inode);
// Finds the entry of a name below a parent, ignoring case (the first one
// the database delivers). "." is the parent itself, ".." its parent; at the
// root level both are the root record (every field zero, type directory),
// given without a statement. *inode is filled only on success.
int DbGetInodeByName(Connection* connection, const unsigned char parent[kInodeKeySize],
                     const char* name, Inode* inode);
// Deletes the Inode row of the key; a key of no row succeeds. The rows of a
// directory's entries and a file's Container row stay.
int DbDeleteInode(Connection* connection, const unsigned char key[kInodeKeySize]);
// Whether any row names the key as its parent: *has 1 or 0.
int DbInodeHasEntries(Connection* connection, const unsigned char key[kInodeKeySize], int* has);
