// Heap memory for the areas of the SQL runtime, with the runtime
// environment's report on failure.
#pragma once

#include <cstdint>

// Allocates `size` bytes. Ok byte 1 and *pointer set on success; on failure
// ok byte 0, *pointer untouched and diagnostic message -11987 at level 8.
void sqlallocat(uint32_t size, void** pointer, uint8_t* ok);

// Resizes the block *pointer names (contents kept up to the smaller size).
// On failure ok byte 0, *pointer and the old block unchanged, and the same
// message as sqlallocat.
void sqlreallocat(uint32_t size, void** pointer, uint8_t* ok);

// Gives a block from sqlallocat or sqlreallocat back; nullptr is allowed.
void sqlfree(void* pointer);

// Typed forms, so that callers need no cast of T** to void**.
template <class T>
void sqlallocat(uint32_t size, T** pointer, uint8_t* ok) {
  // *pointer is not read: callers may pass a pointer not yet set.
  void* p = nullptr;
  sqlallocat(size, &p, ok);
  if (*ok) *pointer = static_cast<T*>(p);
}
template <class T>
void sqlreallocat(uint32_t size, T** pointer, uint8_t* ok) {
  void* p = *pointer;
  sqlreallocat(size, &p, ok);
  if (*ok) *pointer = static_cast<T*>(p);
}

// For tests: while the count is above 0, every allocation of the runtime
// environment's process layer and of sqlallocat/sqlreallocat fails with
// ENOMEM and lowers the count by one. Negative means fail for ever.
void sql_fail_allocations(int32_t count);

// For tests: as sql_fail_allocations(count), but only after `successes`
// more allocations have succeeded, so that a failure can be placed on any
// one allocation of a sequence.
void sql_fail_allocations_after(int32_t successes, int32_t count);

// For tests: the blocks obtained from sqlallocat (and from sqlreallocat of
// an empty pointer) that sqlfree has not given back yet.
int64_t sql_allocated_blocks();

// The allocation that honours sql_fail_allocations: malloc of `size` (at
// least 1) bytes, or nullptr with errno ENOMEM.
void* sql_checked_malloc(uint64_t size);
