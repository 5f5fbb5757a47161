// What the file system's row operations share (inode_table.cpp,
// inode_listings.cpp, containers.cpp): the borrowed error entry, keys bound
// and fetched as binary, the result columns of an Inode row, and the
// opening and fetching of a listing.
#pragma once

#include <cstdint>

#include "client/odbc/include/odbc.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/bound_statement.h"
#include "gateway/db/inode_table.h"
#include "gateway/db/result.h"

// The entry of the connection's error stack that an operation borrows as
// its error pair. With the stack full (or no connection) the pair is 0 and
// NULL, and the operation's messages are dropped.
struct ErrorEntry {
  Connection* connection;
  UCString* text = nullptr;
  uint16_t size = 0;

  explicit ErrorEntry(Connection* c) : connection(c) { DbErrorCheckOut(c, &text, &size); }
  // Writes the text into the entry.
  void say(const char* message);
  // Keeps the entry's text as the connection's newest error; returns 0.
  int fail();
};

// A key parameter: 8 bytes as SQL_C_BINARY to SQL_BINARY. `length` must
// live until the execution.
int BindKey(BoundStatement& s, const unsigned char key[kInodeKeySize], SDWORD* length,
            ErrorEntry& e);
// Allocates, prepares `text` with the key as its one parameter and
// executes it; the text of a failure is in the entry, not yet checked in.
int ExecuteWithKey(BoundStatement& s, Connection* connection, const char* text,
                   const unsigned char key[kInodeKeySize], SDWORD* length, ErrorEntry& e);
// A character parameter up to its zero byte (SQL_C_CHAR to SQL_CHAR of
// `size`); `length` must live until the execution.
int BindText(BoundStatement& s, const char* text, UDWORD size, SDWORD* length, ErrorEntry& e);

// A key fetched into key[0..7] with its length word: a NULL or empty value
// becomes nine zero bytes; the bytes the value did not fill and the ninth
// are zero.
void SettleKey(unsigned char key[kInodeKeySize], SDWORD length);

// The length words and the type text of one fetched Inode row.
struct InodeColumns {
  SDWORD key = 0, parent = 0, name = 0, type = 0, size = 0, container = 0;
  char type_text[10] = {0};
};

// Binds the columns of an Inode row to the record: the column numbers of
// key, parent, name, type text and size (and container when not 0).
struct InodeColumnOrder {
  UWORD key, parent, name, type, size, container;
};
int BindInodeColumns(HSTMT hstmt, const InodeColumnOrder& order, Inode* inode, InodeColumns* c,
                     ErrorEntry& e);
// After a fetch: keys settled, a NULL size 0, the type from its text.
void SettleInode(Inode* inode, const InodeColumns& c, bool with_container);

// Opens a listing: prepares `text`, binds `key` when it is not NULL,
// executes, and puts a Result of 5 columns and `creator` on the
// connection's list. On failure the statement is dropped and the entry
// checked in.
int OpenListing(Connection* connection, const char* text, const unsigned char* key, int32_t creator,
                Result** result);
// Fetches the next row of a listing of `creator` into *inode.
int FetchListing(Result* result, int32_t creator, const InodeColumnOrder& order, Inode* inode);
// Closes a listing of `creator`; the entry is checked in only on failure.
int CloseListing(Result* result, int32_t creator);

// The entry of a result's connection; a NULL result has none.
Connection* ResultConnection(const Result* result);
