// Small helpers of the forms module over UCString text: the unit at a
// position, the empty-text test, a whole-text comparison with an 8-bit name
// ignoring case, and the emptying of an error buffer.
#pragma once

#include <cstddef>
#include <cstring>

#include "gateway/base/ucstring.h"

namespace forms_text {

inline unsigned unit_at(const UCString* t, size_t i) {
  return static_cast<unsigned>(t[2 * i]) | (static_cast<unsigned>(t[2 * i + 1]) << 8);
}

// NULL or the empty text.
inline bool is_empty(const UCString* t) { return t == nullptr || (t[0] == 0 && t[1] == 0); }

// Equal ignoring case, lengths included: a unit of 256 or more is never
// taken for the end of the 8-bit name.
inline bool equals_ignoring_case(const UCString* text, const char* name) {
  return text != nullptr && uc_strlen(text) == std::strlen(name) &&
         uc_ascstrcasecmp(text, name) == 0;
}

inline void empty_errbuf(size_t errmax, UCString* errbuf) {
  if (errbuf != nullptr && errmax >= 2) errbuf[0] = errbuf[1] = 0;
}

}  // namespace forms_text
