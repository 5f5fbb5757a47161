// Test fixture: an entry list written out as "name|value;" pieces, "~"
// standing for a NULL name or value, so that a whole list is one compare.
#pragma once

#include <cstdint>
#include <string>

#include "gateway/base/entries.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace entry_dump {

inline std::string Dump(uint32_t n, const Entry* e) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    s += e[i].name == nullptr ? "~" : uctext::S(e[i].name);
    s += "|";
    s += e[i].value == nullptr ? "~" : uctext::S(e[i].value);
    s += ";";
  }
  return s;
}

}  // namespace entry_dump
