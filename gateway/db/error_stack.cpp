// The error stack and the connection operations on it (see error_stack.h).
#include "gateway/db/error_stack.h"

#include <cstdlib>

#include "gateway/db/connection.h"

namespace {

// Longest entry whose byte size still fits a 16-bit errmax.
constexpr uint32_t kMaxEntryChars = 32767;

// The separator behind every message of a trace-back, ":::".
const UCString kTraceSeparator[] = {':', 0, ':', 0, ':', 0, 0, 0};

// The size test matters for a stack made with 0 characters: its entries have size 0 and a one-byte
// buffer, which has no room for the two zero elements.
void empty_text(UCErrorEntry& e) {
  if (e.size >= 2) {
    e.text[0] = 0;
    e.text[1] = 0;
  }
}

// Turns a NULL connection into a NULL stack, which the stack functions below already answer with
// 0, so callers need no test of their own.
UCErrorStack* stack_of(Connection* connection) {
  return connection != nullptr ? connection->errors : nullptr;
}

}  // namespace

// Builds the stack in a local pointer and hands it out only when every buffer exists. With 500
// characters an entry gets 1000 bytes; the limit of 32767 gives 65534, which still fits 16 bits.
int MakeInitUCErrorStack(UCErrorStack** stack, uint32_t capacity, uint32_t characters) {
  if (stack == nullptr) return 0;
  *stack = nullptr;
  if (characters > kMaxEntryChars) return 0;
  auto* s = static_cast<UCErrorStack*>(std::calloc(1, sizeof(UCErrorStack)));
  if (s == nullptr) return 0;
  // calloc of zero elements may return NULL, which would look like a lack of memory, so a capacity
  // of 0 still allocates one element. Such a stack is both empty and full: nothing can be pushed
  // or popped.
  s->entries = static_cast<UCErrorEntry*>(std::calloc(capacity == 0 ? 1 : capacity,
                                                      sizeof(UCErrorEntry)));
  if (s->entries == nullptr) {
    std::free(s);
    return 0;
  }
  // Set before the loop because the clean-up after a failed buffer frees `capacity` texts. Entries
  // not reached yet hold NULL from calloc, which free ignores.
  s->capacity = capacity;
  for (uint32_t i = 0; i < capacity; ++i) {
    UCErrorEntry& e = s->entries[i];
    e.size = 2 * characters;
    e.code = -1;
    e.text = static_cast<UCString*>(std::calloc(e.size == 0 ? 1 : e.size, 1));
    if (e.text == nullptr) {
      DestroyUCErrorStack(&s);
      return 0;
    }
  }
  *stack = s;
  return 1;
}

int DestroyUCErrorStack(UCErrorStack** stack) {
  if (stack == nullptr || *stack == nullptr) return 1;
  UCErrorStack* s = *stack;
  for (uint32_t i = 0; i < s->capacity; ++i) std::free(s->entries[i].text);
  std::free(s->entries);
  std::free(s);
  *stack = nullptr;
  return 1;
}

// Nothing is reserved: until a commit raises count, a second check-out returns the same entry and
// empties the text the first borrower wrote. With count 3, both get entries[3].
int PrePushUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack) {
  if (stack == nullptr || stack->count >= stack->capacity) return 0;
  UCErrorEntry& e = stack->entries[stack->count];
  empty_text(e);
  e.code = -1;
  if (entry != nullptr) *entry = &e;
  return 1;
}

int CommitPushUCErrorStack(UCErrorStack* stack) {
  if (stack == nullptr || stack->count >= stack->capacity) return 0;
  ++stack->count;
  return 1;
}

// The removed entry is the one the next check-out takes, so read or copy its text before another
// operation borrows it.
int PopUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack) {
  if (stack == nullptr || stack->count == 0) return 0;
  --stack->count;
  if (entry != nullptr) *entry = &stack->entries[stack->count];
  return 1;
}

int PeepUCErrorStack(UCErrorEntry** entry, UCErrorStack* stack) {
  if (stack == nullptr || stack->count == 0) return 0;
  if (entry != nullptr) *entry = &stack->entries[stack->count - 1];
  return 1;
}

int DumpUCErrorStack(UCErrorEntry** entries, uint32_t* count, UCErrorStack* stack) {
  if (stack == nullptr) return 0;
  if (entries != nullptr) *entries = stack->entries;
  if (count != nullptr) *count = stack->count;
  return 1;
}

int ClearUCErrorStack(UCErrorStack* stack) {
  if (stack == nullptr) return 0;
  // Runs over the capacity, not the count, because popped entries and those of operations that
  // succeeded can still hold text above count.
  for (uint32_t i = 0; i < stack->capacity; ++i) {
    empty_text(stack->entries[i]);
    stack->entries[i].code = -1;
  }
  stack->count = 0;
  return 1;
}

int DbErrorCheckOut(Connection* connection, UCString** text, uint16_t* size) {
  if (connection == nullptr || text == nullptr) return 0;
  UCErrorEntry* e = nullptr;
  if (!PrePushUCErrorStack(&e, connection->errors)) return 0;
  *text = e->text;
  // The cast loses nothing, since MakeInitUCErrorStack keeps the size at or below 65534.
  if (size != nullptr) *size = static_cast<uint16_t>(e->size);
  return 1;
}

int DbErrorCheckIn(Connection* connection) {
  return CommitPushUCErrorStack(stack_of(connection));
}

int DbError(Connection* connection, int32_t* code, UCString** text) {
  if (connection == nullptr) return 0;
  UCErrorEntry* e = nullptr;
  if (!PeepUCErrorStack(&e, connection->errors)) {
    if (text != nullptr) *text = nullptr;
    if (code != nullptr) *code = 0;
    return 0;
  }
  if (text != nullptr) *text = e->text;
  if (code != nullptr) *code = e->code;
  return 1;
}

int DbDeleteLastError(Connection* connection) {
  return PopUCErrorStack(nullptr, stack_of(connection));
}

int DbClearErrors(Connection* connection) {
  if (connection == nullptr) return 0;
  ClearUCErrorStack(connection->errors);
  return 1;
}

// The text runs from the newer entry to the older. A small n leaves out the newest messages, not
// the oldest: with 3 held and n 2, k is 2 and the text holds entry 1, then entry 0, while *count
// is still 3.
int DbErrorTraceBack(Connection* connection, int32_t* codes, uint32_t* count, uint32_t n,
                     UCString* text, uint16_t size) {
  UCErrorStack* stack = stack_of(connection);
  // `codes` must have room for this n, not just for the messages held: 0 asks for the whole
  // capacity, 20 on a standard connection.
  if (n == 0) n = stack != nullptr ? stack->capacity : kConnectionErrors;
  if (codes != nullptr) {
    for (uint32_t i = 0; i < n; ++i) codes[i] = -1;
  }
  if (count != nullptr) *count = 0;
  if (text != nullptr && size >= 2) {
    text[0] = 0;
    text[1] = 0;
  }
  if (connection == nullptr) return 0;
  uint32_t held = stack != nullptr ? stack->count : 0;
  if (count != nullptr) *count = held;
  uint32_t k = n < held ? n : held;
  // Testing before the decrement lets the unsigned index reach 0 and stop; k = 0 runs no pass, so
  // a NULL stack is not touched.
  for (uint32_t i = k; i-- > 0;) {
    const UCErrorEntry& e = stack->entries[i];
    if (text != nullptr) {
      uc_strcatmax(size, text, e.text);
      uc_strcatmax(size, text, kTraceSeparator);
    }
    if (codes != nullptr) codes[i] = e.code;
  }
  return 1;
}

int db_dberror(Connection* connection, int32_t* code, UCString** text) {
  return DbError(connection, code, text);
}
