// Blank-padded fixed-width fields of the runtime's areas: filling, testing
// and comparing a whole field, sized by its declaration.
#pragma once

#include <cstddef>
#include <cstring>

template <size_t N>
void field_blank(char (&field)[N]) {
  std::memset(field, ' ', N);
}

template <size_t N>
bool field_is_blank(const char (&field)[N]) {
  for (char c : field) {
    if (c != ' ') return false;
  }
  return true;
}

// True when the field holds the N characters of `text` (a literal of at
// least N characters).
template <size_t N>
bool field_holds(const char (&field)[N], const char* text) {
  return std::memcmp(field, text, N) == 0;
}
