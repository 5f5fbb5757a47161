// The handle table: slots of block addresses with their kinds and lock
// counts, the allocation in the lowest empty slot, and the end check.
#include "client/odbc/handle_table.h"

#include <cstdlib>
#include <cstring>

#include "client/odbc/api_trace.h"

int16_t handuse = -1;

namespace {

struct slot {
  void* block;
  apd_kind kind;
};

slot handtab[apd_slot_count];
// Signed and wide, so that a count lowered below 0 (or one raised on a
// freed slot) stays visible to the notes instead of wrapping.
int32_t handlock[apd_slot_count];

void* c_allocate(size_t size) { return std::malloc(size); }
void c_release(void* block) { std::free(block); }
constexpr apd_allocator c_allocator = {c_allocate, c_release};
const apd_allocator* allocator = &c_allocator;

constexpr const char bad_handle[] = " error - bad handle.";

// The slot index of a handle, or -1 outside 101 to 1100.
int slot_of(int32_t handle) {
  if (handle < apd_first_handle || handle > apd_last_handle) return -1;
  return handle - apd_first_handle;
}

int32_t handle_of(int index) { return index + apd_first_handle; }

void clear_table() {
  for (int i = 0; i < apd_slot_count; ++i) {
    handtab[i] = {nullptr, apd_kind::empty};
    handlock[i] = 0;
  }
}

int32_t allocate(uint32_t size, apd_kind kind) {
  if (handuse < 0) clear_table();
  int index = 0;
  while (index < apd_slot_count && handtab[index].block != nullptr) ++index;
  if (index == apd_slot_count) {
    apd_note(" error - handle table overflow.");
    return 0;
  }
  const size_t bytes = size > 0 ? size : 1;
  void* block = allocator->allocate(bytes);
  if (block == nullptr) {
    apd_note(" error - malloc failed.");
    return 0;
  }
  std::memset(block, 0, bytes);
  handtab[index] = {block, kind};
  handlock[index] = 0;
  handuse = static_cast<int16_t>(index);
  return handle_of(index);
}

}  // namespace

int32_t apdallo(uint32_t size, apd_kind kind) {
  apd_enter("apdallo");
  apd_value<apdk_udword>("size", size);
  const int32_t handle = allocate(size, kind);
  apd_exit("apdallo");
  apd_value<apdk_handle>("handle", handle);
  return handle;
}

void* apdlock(int32_t handle) {
  apd_enter("apdlock");
  apd_value<apdk_handle>("handle", handle);
  void* block = nullptr;
  const int index = slot_of(handle);
  if (index < 0) {
    apd_note(bad_handle);
  } else {
    if (++handlock[index] >= 2 && handtab[index].block != nullptr) apd_note("Warning: multi-lock");
    block = handtab[index].block;
  }
  apd_exit("apdlock");
  apd_value<apdk_address>("address", block);
  return block;
}

void apdunlk(int32_t handle) {
  apd_enter("apdunlk");
  apd_value<apdk_handle>("handle", handle);
  const int index = slot_of(handle);
  if (index < 0) {
    apd_note(bad_handle);
  } else if (--handlock[index] < 0) {
    apd_note("Warning: lock count negative");
  }
  apd_exit("apdunlk");
}

void apdfree(int32_t handle) {
  apd_enter("apdfree");
  apd_value<apdk_handle>("handle", handle);
  const int index = slot_of(handle);
  if (index < 0) {
    apd_note(bad_handle);
  } else if (handtab[index].block != nullptr) {
    if (handlock[index] != 0) apd_note("Warning: free with locks != 0");
    allocator->release(handtab[index].block);
    handtab[index] = {nullptr, apd_kind::empty};
    handlock[index] = apd_freed_lock;
  }
  apd_exit("apdfree");
}

apd_kind apdkind(int32_t handle) {
  const int index = slot_of(handle);
  return index < 0 ? apd_kind::empty : handtab[index].kind;
}

void* apd_block(int32_t handle, apd_kind kind) {
  const int index = slot_of(handle);
  if (index < 0 || kind == apd_kind::empty || handtab[index].kind != kind) return nullptr;
  return handtab[index].block;
}

uint16_t apd_lock_count(int32_t handle) {
  const int index = slot_of(handle);
  if (index < 0) return 0;
  const int32_t count = handlock[index];
  return static_cast<uint16_t>(count < 0 ? 0 : count > UINT16_MAX ? UINT16_MAX : count);
}

int16_t apdchkm() {
  apd_enter("apdchkm");
  int16_t clean = 1;
  // Every slot: a block left in a slot above the latest allocation's (one
  // freed and allocated again lower down) is as much a leak as any other.
  if (handuse >= 0) {
    for (int i = 0; i < apd_slot_count; ++i) {
      if (handtab[i].block == nullptr) continue;
      apd_note("Warning: entry left in memory table");
      if (handlock[i] != 0) apd_note("Warning: entry also locked");
      const int32_t handle = handle_of(i);
      apd_value<apdk_handle>("handle", handle);
      clean = 0;
    }
  }
  apd_exit("apdchkm");
  apd_value<apdk_sword>("result", clean);
  return clean;
}

void apd_set_allocator(const apd_allocator* a) { allocator = a != nullptr ? a : &c_allocator; }
