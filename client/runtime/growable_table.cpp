// Growable tables and the process's sqlxd pointer table.
#include "client/runtime/growable_table.h"

#include <cstring>

#include "client/rte/memory.h"

// Keeps arrays that grow by a fixed step and, on top of them, the process's table of sqlxd
// pointers. The table is reached through a pointer word that p03xdinit must supply first; until
// then nothing is allocated or found.
growable_table sqlxddesc = {0, 0, sizeof(void**), 100, nullptr};

void* p03dynalloc(growable_table* d) {
  if (d->table == nullptr || d->element_size == 0) return nullptr;
  uint64_t offset = uint64_t{d->count} * d->element_size;
  // With step 100, the 101st element finds capacity 100 and gets a block for 200. The old elements
  // are copied before their block is freed, so element addresses from earlier calls become
  // invalid.
  if (d->count + 1 > d->capacity) {
    uint64_t capacity = uint64_t{d->capacity} + (d->step == 0 ? 1 : d->step);
    uint64_t bytes = capacity * d->element_size;
    if (bytes > UINT32_MAX) return nullptr;
    uint8_t ok = 0;
    unsigned char* block = nullptr;
    sqlallocat(static_cast<uint32_t>(bytes), &block, &ok);
    if (ok == 0) return nullptr;
    std::memset(block, 0, bytes);
    if (offset > 0) std::memcpy(block, *d->table, offset);
    sqlfree(*d->table);
    *d->table = block;
    d->capacity = static_cast<uint32_t>(capacity);
  }
  d->count += 1;
  unsigned char* element = static_cast<unsigned char*>(*d->table) + offset;
  std::memset(element, 0, d->element_size);
  return element;
}

void p03xdinit(void** table_word) { sqlxddesc.table = table_word; }

void p03sqlxdallocate(sqlxatype*, uint32_t* count) {
  p03dynalloc(&sqlxddesc);
  *count = sqlxddesc.count;
}

void*** p03sqlxdelement(uint32_t n) {
  if (sqlxddesc.table == nullptr || n < 1 || n > sqlxddesc.count) return nullptr;
  return static_cast<void***>(*sqlxddesc.table) + (n - 1);
}

void p03sqlxdfree() {
  for (uint32_t n = 1; n <= sqlxddesc.count; ++n) {
    void** target = *p03sqlxdelement(n);
    if (target != nullptr) {
      sqlfree(*target);
      *target = nullptr;
    }
  }
  // The block and its capacity stay, so new entries reuse it from the first element.
  sqlxddesc.count = 0;
}
