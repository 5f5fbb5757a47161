// Listings of the Inode table, each opened as a Result listed on the
// connection, fetched row by row into an Inode record and closed: the
// entries of one directory (creator 2), the whole tree in depth-first
// order (5), every directory (6) and the files of one directory (7).
//
// Order codes (u16): 0 Name ascending, 1 Name descending, 2 Size
// ascending, 3 Size descending, 4 Type ascending, 5 Type descending; 6 and
// above no order for a directory's entries and DepthFirstKey for the
// directories and the files. The tree order lists every directory before
// its contents only as long as bytes 7-8 of the keys tell siblings apart
// (see the README).
//
// A fetch fills the record's key, parent key, name, type and size; its
// container key and container-open flag stay. The whole-tree, directory
// and file listings deliver a root-level row's parent as the byte 0, which
// becomes an all-zero parent key. Each fetch and close takes only a Result
// of its own listing. Errors go to an entry of the connection's error stack
// as for the Inode rows (inode_table.h). Operations return 1 for success,
// 0 for failure; the end of the rows fails with "SQL : No Data Found".
#pragma once

#include <cstdint>

#include "gateway/db/inode_table.h"
#include "gateway/db/result.h"

// The order code with no order of its own.
constexpr uint16_t kInodeDefaultOrder = 6;

// ---- The entries of one directory ------------------------------------------------

int DbSelectInodeByDirectoryOrder(Connection* connection,
                                  const unsigned char directory[kInodeKeySize], Result** result,
                                  uint16_t order);
int DbSelectInodeByDirectory(Connection* connection, const unsigned char directory[kInodeKeySize],
                             Result** result);
int DbFetchInodeByDirectory(Result* result, Inode* inode);
int DbDeselectInodeByDirectory(Result* result);

// ---- The whole tree -----------------------------------------------------------------

int DbSelectInode(Connection* connection, Result** result);
int DbFetchInode(Result* result, Inode* inode);
int DbDeselectInode(Result* result);

// ---- Every directory ----------------------------------------------------------------

int DbSelectDirsOnlyOrder(Connection* connection, Result** result, uint16_t order);
int DbSelectDirsOnly(Connection* connection, Result** result);
int DbFetchDirsOnly(Result* result, Inode* inode);
int DbDeselectDirsOnly(Result* result);

// ---- The files of one directory ----------------------------------------------------------

int DbSelectFilesOnlyOrder(Connection* connection, const Inode* directory, Result** result,
                           uint16_t order);
int DbSelectFilesOnly(Connection* connection, const Inode* directory, Result** result);
int DbFetchFilesOnly(Result* result, Inode* inode);
int DbDeselectFilesOnly(Result* result);
