// A file's bytes in its Container row: written in pieces through the
// driver's data at execution, read back in pieces with SQLGetData.
//
// A write is DbCreateContainer, any number of DbWriteContainer,
// DbCloseContainer. Creating inserts the Container row (Size 0, Data NULL),
// points the Inode row at it and leaves an UPDATE of Data waiting for its
// value; each piece goes to the driver as it is written, the UPDATE takes
// effect when the close completes the value, and only the close stores the
// size in both rows (until then the Inode record's size grows in memory).
// A close without any piece cancels the UPDATE: Data stays NULL.
//
// A read is DbOpenContainer, DbReadContainer until the caller has all the
// bytes, DbCloseContainer; it delivers the bytes in order from the start.
//
// The Results are listed on the connection (creator 3 written, 4 read), so
// that closing the connection frees them. Errors go to an entry of the
// connection's error stack as for the Inode rows (inode_table.h); nothing
// commits or rolls back. Operations return 1 for success, 0 for failure.
#pragma once

#include <cstdint>

#include "gateway/db/inode_table.h"
#include "gateway/db/result.h"

// The largest file: sizes are stored as signed 32-bit integers.
inline constexpr uint32_t kLargestContainer = 2147483647u;
inline constexpr const char kDbContainerTooLong[] = "File longer than 2147483647 bytes";

// Creates the Container row of the inode's file and opens it for writing;
// sets the record's container key. A Result that cannot be allocated fails
// without an error entry.
int DbCreateContainer(Connection* connection, Inode* inode, Result** result);
// Sends one piece (a count of 0 too); adds it to the record's size.
// *written is the count, or 0 on failure.
int DbWriteContainer(Result* result, Inode* inode, const void* bytes, uint32_t count,
                     uint32_t* written);
// Opens the Container row of the inode's file for reading.
int DbOpenContainer(Connection* connection, Inode* inode, Result** result);
// Reads the next piece of at most `count` bytes; *got is the number of
// bytes delivered. A file never written (Data NULL) fails without an error
// entry; the read after the last byte fails with "SQL : No Data Found".
// Both set the Result's end of data, which tells the end from an error.
int DbReadContainer(Result* result, Inode* inode, void* buffer, uint32_t count, uint32_t* got);
// Deletes every Container row of the inode's file (none succeeds).
int DbDeleteContainer(Connection* connection, const unsigned char inode_key[kInodeKeySize]);
// Ends a write (completing or cancelling the value, then storing the size)
// or a read; the Result is freed in every case but a wrong creator.
int DbCloseContainer(Result* result, Inode* inode);
