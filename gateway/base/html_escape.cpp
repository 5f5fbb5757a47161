// Escaping of reflected text for attribute values and link texts.
#include "gateway/base/html_escape.h"

#include <cstring>

namespace {

// Both escapers share this table and copy the unit unchanged when it returns null. The whole unit
// is compared, so a 16-bit unit such as 0x0126 does not match '&' (0x26).
const char* entity_of(unsigned unit) {
  switch (unit) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}

// The index counts characters, not bytes: character i occupies bytes 2i and 2i + 1, low byte
// first.
unsigned unit_at(const UCString* t, size_t i) {
  return static_cast<unsigned>(t[2 * i]) | (static_cast<unsigned>(t[2 * i + 1]) << 8);
}

void set_unit(UCString* t, size_t i, unsigned u) {
  t[2 * i] = static_cast<UCString>(u & 0xFF);
  t[2 * i + 1] = static_cast<UCString>(u >> 8);
}

}  // namespace

size_t html_ascEscapedSize(const char* text) {
  // Worst case, every character grows to six: "a&" reserves 2 * 6 + 1 = 13 bytes, though its
  // escaped form needs 7.
  return (text == nullptr ? 0 : std::strlen(text)) * kHtmlEscapeGrowth + 1;
}

size_t html_EscapedSize(const UCString* text) {
  return 2 * ((text == nullptr ? 0 : uc_strlen(text)) * kHtmlEscapeGrowth + 1);
}

int html_ascEscape(const char* text, size_t size, char* out) {
  if (out == nullptr || size == 0) return 0;
  size_t p = 0;
  for (const char* c = text == nullptr ? "" : text; *c != '\0'; ++c) {
    const char* entity = entity_of(static_cast<unsigned char>(*c));
    size_t n = entity == nullptr ? 1 : std::strlen(entity);
    // One byte stays reserved for the NUL. With size 6, "a&" stores 'a', then 1 + 5 > 5 stops
    // before the entity, leaving "a" and returning 0.
    if (p + n > size - 1) {
      out[p] = '\0';
      return 0;
    }
    if (entity == nullptr)
      out[p] = *c;
    else
      std::memcpy(out + p, entity, n);
    p += n;
  }
  out[p] = '\0';
  return 1;
}

int html_Escape(const UCString* text, size_t size, UCString* out) {
  if (out == nullptr || size < 2) return 0;
  // The size check above keeps this from wrapping below zero. An odd last byte goes unused: size 7
  // gives room for 2 characters.
  const size_t capacity = size / 2 - 1;  // characters before the terminator
  size_t p = 0;
  for (size_t i = 0; text != nullptr && unit_at(text, i) != 0; ++i) {
    unsigned u = unit_at(text, i);
    const char* entity = entity_of(u);
    size_t n = entity == nullptr ? 1 : std::strlen(entity);
    if (p + n > capacity) {
      set_unit(out, p, 0);
      return 0;
    }
    if (entity == nullptr) {
      set_unit(out, p++, u);
    } else {
      for (size_t k = 0; k < n; ++k) set_unit(out, p++, static_cast<unsigned char>(entity[k]));
    }
  }
  set_unit(out, p, 0);
  return 1;
}
