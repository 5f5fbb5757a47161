// Edit lists: a caller describes changes to a UCString text (delete a range,
// cut the rest, insert a text) as records at character offsets of the
// source, asks GetEditLength how long the result will be, sizes a buffer
// and lets DoEdit produce the edited text in one pass. The design dialogue
// uses it to cut a form out of its page and put anchors before its fields;
// the installer to mark the failing place of a statement.
//
// DoEdit sorts the caller's array by offset (stably: edits at one offset
// keep the caller's order) and, before it writes a single unit, checks the
// whole list against the source length and against the length that
// GetEditLength promises, so that a list that would read outside the text
// or write beyond the promised length is refused with 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"

// What an edit does. An edit of any other kind copies the source up to its
// offset and consumes nothing; at offset 0 (kEditNothing, edit_nothing) it
// does nothing, which is how a caller keeps the place of an edit it could
// not make. Like every edit it fails the list when it is met after the
// whole text has been consumed (by a cut or delete at offset 0 before it).
enum EditKind : uint32_t {
  kEditNothing = 0,
  kEditDelete = 1,     // delete from offset up to (not including) arg.end
  kEditCut = 2,        // cut everything from offset to the end of the text
  kEditInsert = 3,     // insert the UCString arg.uctext at offset
  kEditInsertAsc = 4,  // insert the 8-bit arg.asctext at offset, widened
};

// One edit. Offsets count characters of the source text. The caller owns the
// array and the inserted texts.
struct Edit {
  uint32_t kind;    // an EditKind
  uint32_t offset;  // where the edit starts in the source
  union {
    uint32_t end;             // kEditDelete: end offset (exclusive)
    const UCString* uctext;   // kEditInsert
    const char* asctext;      // kEditInsertAsc
  } arg;                      // not read for kEditCut
};

// Makers of the four kinds, for readable lists.
inline Edit edit_delete(uint32_t offset, uint32_t end) {
  Edit e{kEditDelete, offset, {}};
  e.arg.end = end;
  return e;
}
inline Edit edit_cut(uint32_t offset) {
  Edit e{kEditCut, offset, {}};
  e.arg.end = 0;
  return e;
}
inline Edit edit_insert(uint32_t offset, const UCString* text) {
  Edit e{kEditInsert, offset, {}};
  e.arg.uctext = text;
  return e;
}
inline Edit edit_insert_asc(uint32_t offset, const char* text) {
  Edit e{kEditInsertAsc, offset, {}};
  e.arg.asctext = text;
  return e;
}

inline Edit edit_nothing() {
  Edit e{kEditNothing, 0, {}};
  e.arg.end = 0;
  return e;
}

// Applies the edits to the first `length` characters of `source` and writes
// the terminated result to `out`, its length in characters to *outlength.
// The edits are sorted by offset in place. Returns 1, or 0 (nothing written
// to `out`) for a NULL source, an edit that starts when the whole text has
// been consumed, or a list that would read outside the text or write more
// than GetEditLength(source, count, edits) characters. `out` must hold
// GetEditLength(...) + 1 units.
int DoEdit(const UCString* source, size_t length, UCString* out, size_t* outlength, size_t count,
           Edit* edits);

// Length in characters (terminator not counted) of what DoEdit makes of
// `source` (all of it up to its terminator) with these edits: the source's
// length (0 for NULL), less end - offset for every delete, less the rest of
// the text behind the offset for every cut inside the text, plus the length
// of every inserted text. A list whose sum would be negative gives 0.
size_t GetEditLength(const UCString* source, size_t count, const Edit* edits);

// The ordering of an edit list: a's offset minus b's offset (its sign).
int editoffsetcmp(const Edit* a, const Edit* b);
