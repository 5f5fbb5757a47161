// The error stack of a connection: a fixed number of message buffers,
// allocated once with the connection, in which the database file system
// collects the texts of its failures, so that a caller that only saw -1 can
// ask afterwards what went wrong.
//
// An operation borrows the next free entry as its error pair at its start
// (DbErrorCheckOut), hands it to every call it makes, and keeps the text only
// when it fails (DbErrorCheckIn); a successful operation leaves the stack as
// it was and its entry is emptied by the next check-out. When every entry
// holds a message, check-out and check-in fail silently and the borrower runs
// with errmax 0 and a NULL text, so its messages are dropped. Nothing is
// removed automatically: messages stay until popped or cleared.
//
// Invariants: 0 <= count <= capacity; held messages are entries 0 to
// count - 1, oldest first; a popped entry's text stays readable until the
// next check-out empties it.
#pragma once

#include <cstdint>

#include "gateway/base/ucstring.h"

struct Connection;

// One message buffer.
struct UCErrorEntry {
  UCString* text;  // owned by the stack
  uint32_t size;   // bytes of text, handed out as the borrower's errmax
  int32_t code;    // -1: none (the database layer stores no codes)
};

struct UCErrorStack {
  UCErrorEntry* entries;
  uint32_t count;     // held messages; the next check-out takes entry `count`
  uint32_t capacity;  // number of entries
};

// Every connection's stack: 20 entries of 500 characters.
constexpr uint32_t kConnectionErrors = 20;
constexpr uint32_t kConnectionErrorChars = 500;

// ---- The stack (1 success, 0 failure) ----------------------------------------

// Allocates the stack with `capacity` entries of 2 x characters bytes each
// (characters at most 32767, so that the size fits an errmax); on any
// failure nothing stays allocated, *stack is NULL and the result is 0.
int MakeInitUCErrorStack(UCErrorStack** stack, uint32_t capacity, uint32_t characters);
// Frees the stack and its buffers and sets *stack to NULL; 1.
int DestroyUCErrorStack(UCErrorStack** stack);
// Check-out: points *entry at entry `count`, empties its text and sets its
// code to -1; count is unchanged. 0 for a NULL or full stack.
int PrePushUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack);
// Check-in: count + 1. 0 for a NULL or full stack.
int CommitPushUCErrorStack(UCErrorStack* stack);
// count - 1, and *entry (when entry is not NULL) points at the removed
// message. 0 for a NULL or empty stack.
int PopUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack);
// *entry points at the newest message. 0 for a NULL or empty stack.
int PeepUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack);
// Hands out the entry array and the count (either out-argument may be
// NULL). 0 for a NULL stack.
int DumpUCErrorStack(UCErrorEntry** entries, uint32_t* count, UCErrorStack* stack);
// Empties every entry's text, sets every code to -1 and count to 0. 0 for a
// NULL stack.
int ClearUCErrorStack(UCErrorStack* stack);

// ---- The connection's stack (a NULL connection gives 0) ------------------------

// Check-out for a borrowing operation: *text and *size (size may be NULL)
// receive the entry's buffer and its size. 0 for a NULL text out-argument or
// a full stack, the out-arguments then untouched.
int DbErrorCheckOut(Connection* connection, UCString** text, uint16_t* size);
// Check-in: the entry of the last check-out becomes the newest message; 0
// when the stack is full.
int DbErrorCheckIn(Connection* connection);
// The newest message: *text points at its buffer, *code is its code; 1. An
// empty stack gives *text NULL, *code 0 and 0.
int DbError(Connection* connection, int32_t* code, UCString** text);
// Removes the newest message; 0 when there is none.
int DbDeleteLastError(Connection* connection);
// Empties the stack; 1.
int DbClearErrors(Connection* connection);
// The joined report: with n the number of messages asked for (0: the
// capacity) and k the smaller of n and the count, the texts of entries k - 1
// down to 0, each followed by ":::", within `size` bytes of `text`; codes[i]
// = entry i's code for i < k; *count = the number of held messages. Every
// output given is initialised first (codes[0..n-1] = -1, count 0, text
// empty), also for a NULL connection, which then gives 0.
int DbErrorTraceBack(Connection* connection, int32_t* codes, uint32_t* count, uint32_t n,
                     UCString* text, uint16_t size);

// The database file system's view of the newest error of a connection: as
// DbError (the text points into the stack and is not copied; the code is
// -1).
int db_dberror(Connection* connection, int32_t* code, UCString** text);
