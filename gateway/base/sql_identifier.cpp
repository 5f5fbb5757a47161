// The identifier rule of SQL names (see sql_identifier.h).
#include "gateway/base/sql_identifier.h"

#include <cstdint>

namespace {

bool is_letter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

// Walks code units (bytes or UCS-2 units) through the rule; `at(i)` gives
// unit i, 0 at the end.
template <class At>
bool identifier_units(At at, bool allow_owner) {
  size_t i = 0;
  for (int part = 0; part < (allow_owner ? 2 : 1); ++part) {
    if (!is_letter(at(i))) return false;
    size_t start = i++;
    while (is_letter(at(i)) || is_digit(at(i)) || at(i) == '_') {
      if (i - start >= kSqlIdentifierMax) return false;
      ++i;
    }
    if (at(i) == 0) return true;
    if (at(i) != '.') return false;
    ++i;
  }
  return false;
}

}  // namespace

bool IsSqlIdentifier(const char* text, bool allow_owner) {
  if (text == nullptr) return false;
  return identifier_units(
      [text](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])); },
      allow_owner);
}

bool uc_IsSqlIdentifier(const UCString* text, bool allow_owner) {
  if (text == nullptr) return false;
  // Units are read only up to the terminator: the walk stops at the first
  // unit that breaks the rule, and the terminator breaks every rule.
  return identifier_units(
      [text](size_t i) { return static_cast<unsigned>(text[2 * i] | (text[2 * i + 1] << 8)); },
      allow_owner);
}
