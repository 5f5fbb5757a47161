// Record-by-record iteration over the database file system's tree through
// its descriptors (file_system.h): the whole tree in depth-first order,
// every directory, or the plain files of one directory, each record
// delivered as a db_ino. Calling order: open, get until it returns -1,
// close with the close call of the same kind.
//
// The whole-tree iteration commits as soon as its listing is open (its
// cursor outlives the commit); the directory and file iterations keep the
// connection's transaction open until their close. A get that returns -1
// (the end, a failed fetch, a row that is neither directory nor file) rolls
// the connection's transaction back, after copying what the row gave. Gets
// and closes take only an open descriptor of their own kind; any other
// number gives -1 and touches nothing.
#pragma once

#include <cstdint>

#include "gateway/db/inode_table.h"

struct Connection;

struct db_ino {
  unsigned char key[kInodeKeySize];     // SYSKEY and a zero byte
  unsigned char parent[kInodeKeySize];  // all zero at the root level
  int32_t type;                         // 1 directory, 2 file
  uint32_t size;                        // Size of the row
  char name[kInodeNameSize];
};

// Flags must be 0. Each opening gives a descriptor, or -1.
int db_inoopen(Connection* connection, int32_t flags);
int db_inoget(int32_t fd, db_ino* ino);
int db_inoclose(int32_t fd);

int db_inoopendir(Connection* connection, int32_t flags);
int db_inogetdir(int32_t fd, db_ino* ino);
int db_inoclosedir(int32_t fd);

// The files directly in the directory at the path, by an order code
// (inode_listings.h); a file's path gives an empty iteration.
int db_inoopenfileorder(Connection* connection, const char* path, int32_t flags, uint16_t order);
int db_inoopenfile(Connection* connection, const char* path, int32_t flags);
int db_inogetfile(int32_t fd, db_ino* ino);
int db_inoclosefile(int32_t fd);

// 0 when the record's parent key equals the key in all nine bytes, else -1.
int db_inoisparent(const db_ino* ino, const unsigned char key[kInodeKeySize]);
// 0 for the root's key (nine zero bytes), else -1.
int db_inoisroot(const unsigned char key[kInodeKeySize]);
// Does nothing; 0.
int db_inoname();
