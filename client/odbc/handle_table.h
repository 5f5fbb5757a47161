// The driver's handle table: every block the driver owns (environment,
// connection and statement records, and everything hung on a statement)
// sits in one process-wide table of 1000 slots and is reached only through
// its handle number, slot + 101. HENV, HDBC and HSTMT are such numbers.
//
// Each slot also keeps the kind of the block in it (environment,
// connection, statement, or a block attached to a statement). Validation
// checks that kind, not only the first word of the block, so a stale handle
// or one that names a descriptor, a bind array or a buffer is never taken
// for a record.
//
// Lock counts are bookkeeping for the trace's checks: 0 while allocated,
// raised by apdlock, lowered by apdunlk, 9999 once freed. They never block
// anything; the process is single-threaded.
//
// The routines write trace notes for what they find odd; they never stop
// the process. Blocks are zero-filled when allocated.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int apd_slot_count = 1000;
inline constexpr int32_t apd_first_handle = 101;
inline constexpr int32_t apd_last_handle = apd_first_handle + apd_slot_count - 1;  // 1100
inline constexpr uint16_t apd_freed_lock = 9999;

enum class apd_kind : uint8_t {
  empty = 0,      // no block in the slot
  environment = 1,
  connection = 2,
  statement = 3,
  attached = 4,   // sqlda, bind array, text, value or LONG buffer of a statement
};

// The slot index of the latest allocation; -1 before the first, which
// clears the table.
extern int16_t handuse;

// A zero-filled block of `size` bytes of `kind` in the lowest empty slot;
// its handle, or 0 when every slot is taken (trace note " error - handle
// table overflow.") or no memory is left (" error - malloc failed.").
int32_t apdallo(uint32_t size, apd_kind kind);

// Raises the lock count and returns the block (nullptr for an empty slot);
// "Warning: multi-lock" when the count becomes 2 or more. A handle outside
// 101 to 1100 gives nullptr and " error - bad handle.".
void* apdlock(int32_t handle);

// Lowers the lock count ("Warning: lock count negative" below 0).
void apdunlk(int32_t handle);

// Frees the block, empties the slot, lock count 9999 ("Warning: free with
// locks != 0" when it was not 0). An empty slot is left as it is.
void apdfree(int32_t handle);

// The kind of the block that `handle` names; empty for a bad handle or an
// empty slot. Writes nothing to the trace.
apd_kind apdkind(int32_t handle);

// The block that `handle` names when the slot holds one of `kind`, else
// nullptr. No lock count changes and nothing is traced: the look-up under
// the validators and the diagnostic routines.
void* apd_block(int32_t handle, apd_kind kind);

// The lock count of a slot (9999 for a freed one, 0 for a bad handle).
uint16_t apd_lock_count(int32_t handle);

// End check: notes "Warning: entry left in memory table" (and "Warning:
// entry also locked" for a locked one) and "handle" for every slot that
// still holds a block; 1 when there is none, 0 otherwise.
int16_t apdchkm();

// The allocator under the table: malloc and free unless a test puts its
// own in place (to count blocks or to fail a chosen allocation); nullptr
// restores the C library's.
struct apd_allocator {
  void* (*allocate)(size_t size);
  void (*release)(void* block);
};
void apd_set_allocator(const apd_allocator* allocator);
