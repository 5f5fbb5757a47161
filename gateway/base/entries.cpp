// Entries and entry lists: appending, lookup, debug listing and freeing of
// the name/value records that hold form fields, parameters and MIME
// extensions (see entries.h).
#include "gateway/base/entries.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "gateway/base/format.h"

// Builds a growable array of name/value records whose texts are heap copies owned by the list, and
// searches, prints and frees it. Both setters copy their texts first and then hand them to one
// append step, which either stores them or frees them, so a failed call leaves the caller's count
// and array unchanged. The lookups share one linear search and return pointers into the list, not
// copies. These stay valid while further entries are appended, because growing moves the records
// but not their texts, and end with DeleteEntries.
static_assert(sizeof(Entry::name_size) == 4 && sizeof(Entry::value_size) == 4,
              "entry sizes are unsigned 32-bit");

namespace {

// A fresh UCString of len + 1 units holding the widened bytes of src, or
// NULL when memory runs out.
UCString* widen_copy(const char* src, uint32_t len) {
  // The length is widened to size_t before the terminator is added, so the sum is not formed in 32
  // bits.
  auto* text = static_cast<UCString*>(std::malloc((static_cast<size_t>(len) + 1) * 2));
  if (text == nullptr) return nullptr;
  UCString* end = uc_2uc(text, src, len);
  end[0] = 0;
  end[1] = 0;
  return text;
}

// A fresh UCString holding at most len units of src (a zero unit ends the
// copy), terminated; NULL when memory runs out.
UCString* unit_copy(const UCString* src, uint32_t len) {
  auto* text = static_cast<UCString*>(std::malloc((static_cast<size_t>(len) + 1) * 2));
  if (text == nullptr) return nullptr;
  size_t i = 0;
  // The length is tested before the unit is read, so a source without a terminator is read for at
  // most len units. With len 5 and the text "ab", two units are copied and the third ends the
  // loop.
  for (; i < len && (src[2 * i] != 0 || src[2 * i + 1] != 0); ++i) {
    text[2 * i] = src[2 * i];
    text[2 * i + 1] = src[2 * i + 1];
  }
  text[2 * i] = 0;
  text[2 * i + 1] = 0;
  return text;
}

// Grows the array by one record and stores the entry there; on failure the
// texts are freed and the list stays as it was.
int append_entry(uint32_t* count, Entry** entries, uint32_t name_len, UCString* name,
                 uint32_t value_len, UCString* value, bool failed, size_t errmax,
                 UCString* errbuf) {
  // Takes ownership of both texts, whatever the outcome. A setter passes failed when a length or a
  // copy went wrong, so that clean-up and the error message happen in this one place.
  Entry* grown = nullptr;
  if (!failed && *count < UINT32_MAX) {
    size_t records = static_cast<size_t>(*count) + 1;
    // With a count of 0 the caller's array pointer is not read, so it need not be initialised
    // before the first append. If realloc fails, the old block is still valid and still the
    // caller's.
    grown = static_cast<Entry*>(
        std::realloc(*count == 0 ? nullptr : *entries, records * sizeof(Entry)));
  }
  if (grown == nullptr) {
    std::free(name);
    std::free(value);
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  Entry& e = grown[*count];
  // The size comes from the requested length plus terminator, not from the copied text, so it can
  // exceed the real length when unit_copy stopped early. Size 0 marks an absent text.
  e.name_size = name == nullptr ? 0 : name_len + 1;
  e.name = name;
  e.value_size = value == nullptr ? 0 : value_len + 1;
  e.value = value;
  *entries = grown;
  *count += 1;
  return 1;
}

// Lengths that can be stored with their terminator in a 32-bit size.
bool storable(uint32_t len) { return len < UINT32_MAX; }

// True when the UCString contains "password" in any case.
bool names_a_secret(const UCString* name) {
  // Compares at every start position, so the word is also found inside a longer name:
  // "OldPassword1" has 12 units, starts 0 to 4 are tried, and start 3 matches.
  if (name == nullptr) return false;
  static const char kSecret[] = "password";
  const size_t want = sizeof kSecret - 1;
  size_t len = uc_strlen(name);
  // Adding to start, rather than subtracting from len, keeps names shorter than the word from
  // wrapping the unsigned bound.
  for (size_t start = 0; start + want <= len; ++start) {
    size_t k = 0;
    for (; k < want; ++k) {
      const UCString* unit = name + 2 * (start + k);
      // A unit with a nonzero high byte is not ASCII and must not match through its low byte
      // alone.
      if (unit[1] != 0 || std::tolower(unit[0]) != kSecret[k]) break;
    }
    if (k == want) return true;
  }
  return false;
}

const UCString* or_empty(const UCString* text) { return text == nullptr ? UCNULL : text; }

template <class Match>
UCString* first_value(uint32_t count, Entry* entries, Match match) {
  if (entries == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].name == nullptr || entries[i].name_size == 0) continue;
    // The first matching name decides. If it has no value the result is NULL, even when a later
    // duplicate has one.
    if (match(entries[i].name)) return entries[i].value_size == 0 ? nullptr : entries[i].value;
  }
  return nullptr;
}

}  // namespace

int ascSetEntryWert(uint32_t* count, Entry** entries, uint32_t name_len, const char* name,
                    uint32_t value_len, const char* value, size_t errmax, UCString* errbuf) {
  if (name == nullptr || count == nullptr || entries == nullptr) return 0;
  if (value == nullptr) value_len = 0;
  // A length of UINT32_MAX would wrap to size 0 once the terminator is counted, which would read
  // as an absent text.
  bool failed = !storable(name_len) || !storable(value_len);
  UCString* n = nullptr;
  UCString* v = nullptr;
  // An empty name is not copied, yet the entry is still appended; searches by name skip it, while
  // access by number still reaches its value.
  if (!failed && name_len > 0) failed = (n = widen_copy(name, name_len)) == nullptr;
  if (!failed && value_len > 0) failed = (v = widen_copy(value, value_len)) == nullptr;
  return append_entry(count, entries, name_len, n, value_len, v, failed, errmax, errbuf);
}

int SetEntryWert(uint32_t* count, Entry** entries, uint32_t name_len, const UCString* name,
                 uint32_t value_len, const UCString* value, size_t errmax, UCString* errbuf) {
  if (name == nullptr || count == nullptr || entries == nullptr) return 0;
  if (value == nullptr) value_len = 0;
  bool failed = !storable(name_len) || !storable(value_len);
  UCString* n = nullptr;
  UCString* v = nullptr;
  if (!failed && name_len > 0) failed = (n = unit_copy(name, name_len)) == nullptr;
  if (!failed && value_len > 0) failed = (v = unit_copy(value, value_len)) == nullptr;
  return append_entry(count, entries, name_len, n, value_len, v, failed, errmax, errbuf);
}

void DeleteEntries(uint32_t count, Entry* entries) {
  // An array exists only once an entry has been appended, so a count of 0 leaves nothing to free.
  if (count == 0 || entries == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].name != nullptr && entries[i].name_size != 0) std::free(entries[i].name);
    if (entries[i].value != nullptr && entries[i].value_size != 0) std::free(entries[i].value);
  }
  std::free(entries);
}

UCString* EntryWert(uint32_t count, Entry* entries, const UCString* name) {
  if (name == nullptr) return nullptr;
  return first_value(count, entries, [&](const UCString* n) { return uc_strcmp(n, name) == 0; });
}

UCString* EntryWertCase(uint32_t count, Entry* entries, const UCString* name) {
  if (name == nullptr) return nullptr;
  return first_value(count, entries,
                     [&](const UCString* n) { return uc_strcasecmp(n, name) == 0; });
}

UCString* EntryWertasc(uint32_t count, Entry* entries, const char* name) {
  if (name == nullptr) return nullptr;
  return first_value(count, entries, [&](const UCString* n) { return uc_ascstrcmp(n, name) == 0; });
}

UCString* EntryWertCaseAsc(uint32_t count, Entry* entries, const char* name) {
  if (name == nullptr) return nullptr;
  return first_value(count, entries,
                     [&](const UCString* n) { return uc_ascstrcasecmp(n, name) == 0; });
}

UCString* EntryWertNo(uint32_t count, Entry* entries, uint32_t n) {
  // Numbers start at 1: with three entries, 1 to 3 select records 0 to 2, while 0 and 4 give NULL.
  if (entries == nullptr || n == 0 || n > count) return nullptr;
  const Entry& e = entries[n - 1];
  return e.value_size == 0 ? nullptr : e.value;
}

UCString* EntryNameNo(uint32_t count, Entry* entries, uint32_t n) {
  if (entries == nullptr || n == 0 || n > count) return nullptr;
  const Entry& e = entries[n - 1];
  return e.name_size == 0 ? nullptr : e.name;
}

void PrintEntries(OutputHandle* fh, uint32_t count, Entry* entries) {
  static const UCString kHidden[] = {'?', 0, 0, 0};
  uc_fhprintf(fh, "<!--Entries are:-->\n");
  uc_fhprintf(fh, "<!--ncur_entry:%d-->\n", count);
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const UCString* name = or_empty(entries[i].name_size == 0 ? nullptr : entries[i].name);
    const UCString* value = or_empty(entries[i].value_size == 0 ? nullptr : entries[i].value);
    // A secret never reaches the page, not even its length.
    if (names_a_secret(name)) value = kHidden;
    uc_fhprintf(fh, "<!--name:(%d) `%us' wert:(%d) `%us'-->\n", uc_strlen(name), name,
                uc_strlen(value), value);
  }
  uc_fhprintf(fh, "<!--End of Entries-->\n");
}

void PrintEntriesFormat(OutputHandle* fh, const char* format, uint32_t count, Entry* entries) {
  if (format == nullptr) return;
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    const UCString* name = or_empty(entries[i].name_size == 0 ? nullptr : entries[i].name);
    const UCString* value = or_empty(entries[i].value_size == 0 ? nullptr : entries[i].value);
    // The format receives the name and then the value, both as UCString pointers, so its
    // conversions must match that order and type.
    uc_fhprintf(fh, format, name, value);
  }
}

void entries2file() {}

int file2entries() { return 1; }
