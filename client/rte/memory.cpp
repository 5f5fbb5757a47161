// Heap memory of the runtime environment, with a switch that lets tests
// make allocations fail.
#include "client/rte/memory.h"

#include <errno.h>

#include <cstdlib>

#include "client/rte/diagnostics.h"

namespace {

int32_t failures_left = 0;
int32_t successes_first = 0;
int64_t blocks_out = 0;

// True when the failure switch takes this allocation.
bool fail_this_one() {
  if (failures_left == 0) return false;
  if (successes_first > 0) {
    --successes_first;
    return false;
  }
  if (failures_left > 0) --failures_left;
  errno = ENOMEM;
  return true;
}

void report_failure() { sqlrtemsg8(-11987, "sqlallocat: malloc failed: %s\n", sqlerrs()); }

}  // namespace

void sql_fail_allocations(int32_t count) {
  failures_left = count;
  successes_first = 0;
}

void sql_fail_allocations_after(int32_t successes, int32_t count) {
  failures_left = count;
  successes_first = successes;
}

int64_t sql_allocated_blocks() { return blocks_out; }

void* sql_checked_malloc(uint64_t size) {
  if (fail_this_one()) return nullptr;
  // A zero size still gets a block of its own, so success is never nullptr.
  return std::malloc(size == 0 ? 1 : size);
}

void sqlallocat(uint32_t size, void** pointer, uint8_t* ok) {
  void* block = sql_checked_malloc(size);
  if (block == nullptr) {
    *ok = 0;
    report_failure();
    return;
  }
  *pointer = block;
  *ok = 1;
  ++blocks_out;
}

void sqlreallocat(uint32_t size, void** pointer, uint8_t* ok) {
  bool fresh = *pointer == nullptr;
  void* block = fail_this_one() ? nullptr : std::realloc(*pointer, size == 0 ? 1 : size);
  if (block == nullptr) {
    *ok = 0;
    report_failure();
    return;
  }
  *pointer = block;
  *ok = 1;
  if (fresh) ++blocks_out;
}

void sqlfree(void* pointer) {
  if (pointer != nullptr) --blocks_out;
  std::free(pointer);
}
