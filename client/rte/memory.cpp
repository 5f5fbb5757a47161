// Heap memory of the runtime environment, with a switch that lets tests
// make allocations fail.
#include "client/rte/memory.h"

#include <errno.h>

#include <cstdlib>

#include "client/rte/diagnostics.h"

namespace {

int32_t failures_left = 0;

// True when the failure switch takes this allocation.
bool fail_this_one() {
  if (failures_left == 0) return false;
  if (failures_left > 0) --failures_left;
  errno = ENOMEM;
  return true;
}

void report_failure() { sqlrtemsg8(-11987, "sqlallocat: malloc failed: %s\n", sqlerrs()); }

}  // namespace

void sql_fail_allocations(int32_t count) { failures_left = count; }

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
}

void sqlreallocat(uint32_t size, void** pointer, uint8_t* ok) {
  void* block = fail_this_one() ? nullptr : std::realloc(*pointer, size == 0 ? 1 : size);
  if (block == nullptr) {
    *ok = 0;
    report_failure();
    return;
  }
  *pointer = block;
  *ok = 1;
}

void sqlfree(void* pointer) { std::free(pointer); }
