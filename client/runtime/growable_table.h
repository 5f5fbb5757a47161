// Growable tables of the runtime: a table of fixed-size elements whose
// address lives in a word its owner names, grown in steps as elements are
// appended. The one such table is the process's table of sqlxd buffer
// pointers, which precompiled COBOL modules fill through their module area
// and the runtime empties again.
#pragma once

#include <cstdint>

struct sqlxatype;

// Descriptor of one growable table.
struct growable_table {
  uint32_t capacity;            // elements the block holds
  uint32_t count;               // elements in use
  uint32_t element_size;        // bytes per element
  uint32_t step;                // elements added at each growth
  void** table;                 // the word that holds the block's address
};

// Appends one element and returns its address (zero bytes), or nullptr
// when the table had to grow and no memory was left: then the old block,
// its contents and the count stay as they were, the word keeps the old
// address, and the runtime environment's allocator has written its
// diagnostic line. Also nullptr when the descriptor names no word.
void* p03dynalloc(growable_table* descriptor);

// The descriptor of the sqlxd pointer table: capacity 0, count 0, one
// native address per element, step 100.
extern growable_table sqlxddesc;

// Names the word that holds the sqlxd pointer table of a module. The module
// area's 32-bit word at 96, which held the table's address on 32-bit
// systems, cannot hold a native address, so the module passes a word of its
// own that lies beside its module area.
void p03xdinit(void** table_word);

// Appends one element to the sqlxd pointer table and returns the new count
// in *count (unchanged count when the growth failed). The caller stores in
// element *count the address of its sqlxd buffer pointer.
void p03sqlxdallocate(sqlxatype* sqlxa, uint32_t* count);

// Element `n` (1 to count) of the sqlxd pointer table: the address of a
// caller's buffer pointer.
void*** p03sqlxdelement(uint32_t n);

// For each element in use frees the buffer its target word holds and
// empties that word; then the count is 0 (the block stays for reuse).
void p03sqlxdfree();
