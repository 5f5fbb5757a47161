// Entries and entry lists: the name/value records into which the gateway
// turns a request's form data, the parameter file's keys and the MIME
// extensions, with the operations that fill, query, print and free them.
//
// An entry list is a count and a heap array of Entry records owned by
// whoever filled it. The array grows by exactly one record per append, keeps
// the order of appending, and may hold the same name more than once: every
// lookup by name returns the first match. A count of 0 means empty whatever
// the pointer holds.
//
// An empty name or value is never stored as an empty text: it is NULL with
// size 0, so a field sent as "a=" and a field not sent at all both read as
// NULL.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

struct Entry {
  uint32_t name_size;   // name length in characters plus 1; 0 without a name
  UCString* name;       // owned by the entry; NULL without a name
  uint32_t value_size;  // value length in characters plus 1; 0 when empty
  UCString* value;      // owned by the entry; NULL when empty
};

// The gateway's allocation failure message.
inline constexpr const char kMallocFailed[] = "Malloc failed.";

// Appends one entry whose name and value are the given counts of 8-bit
// characters, widened into fresh UCStrings and terminated (a zero byte
// inside the count ends the stored text there; the size still counts the
// whole length). A length of 0 gives NULL and size 0. Returns 1; 0 without a
// message for a NULL name pointer; 0 with "Malloc failed." when memory runs
// out, the list then unchanged.
int ascSetEntryWert(uint32_t* count, Entry** entries, uint32_t name_len, const char* name,
                    uint32_t value_len, const char* value, size_t errmax, UCString* errbuf);
// The same with UCString name and value, copied unit for unit over the given
// lengths (a zero unit ends the copy early).
int SetEntryWert(uint32_t* count, Entry** entries, uint32_t name_len, const UCString* name,
                 uint32_t value_len, const UCString* value, size_t errmax, UCString* errbuf);
// Frees every entry's name and value and then the array (only when count is
// not 0). The caller's count and pointer are not changed: reset them.
void DeleteEntries(uint32_t count, Entry* entries);

// Value of the first entry whose name equals `name`; entries without a name
// are skipped; NULL when none matches or the value is empty.
UCString* EntryWert(uint32_t count, Entry* entries, const UCString* name);
// The same, names compared ignoring case.
UCString* EntryWertCase(uint32_t count, Entry* entries, const UCString* name);
// The same with an 8-bit name compared exactly: the usual form-field lookup.
UCString* EntryWertasc(uint32_t count, Entry* entries, const char* name);
// The same ignoring case: parameter-file keys and MIME extensions.
UCString* EntryWertCaseAsc(uint32_t count, Entry* entries, const char* name);
// Value / name of the n-th entry, counted from 1; NULL when the array is
// NULL, n is 0 or n exceeds the count (and for a missing value / name).
UCString* EntryWertNo(uint32_t count, Entry* entries, uint32_t n);
UCString* EntryNameNo(uint32_t count, Entry* entries, uint32_t n);

// Writes the list as HTML comments for the debug switch. The value of every
// field whose name contains "password" in any case is shown as "?".
void PrintEntries(OutputHandle* fh, uint32_t count, Entry* entries);
// Writes each entry with uc_fhprintf and `format`, passing name and value as
// two UCString arguments (an empty text for NULL).
void PrintEntriesFormat(OutputHandle* fh, const char* format, uint32_t count, Entry* entries);

// Kept for the front ends that stored entry lists in files; they do nothing.
void entries2file();
int file2entries();
