// Zeroed blocks from the runtime environment's allocator, for the areas the
// runtime hangs on a communication area: an area never starts with bytes
// that a later check could take for an eye-catcher or an address.
#pragma once

#include <cstdint>
#include <cstring>

#include "client/rte/memory.h"

// Allocates one T of zero bytes into *area; false (and *area unchanged)
// when the allocator refused, which has then written its diagnostic line.
template <class T>
bool sqlca_allocate_zeroed(T** area) {
  uint8_t ok = 0;
  T* block = nullptr;
  sqlallocat(static_cast<uint32_t>(sizeof(T)), &block, &ok);
  if (ok == 0) return false;
  std::memset(static_cast<void*>(block), 0, sizeof(T));
  *area = block;
  return true;
}

// Frees *area (nothing when empty) and empties the pointer.
template <class T>
void sqlca_release(T** area) {
  sqlfree(*area);
  *area = nullptr;
}
