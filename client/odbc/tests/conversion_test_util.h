// Shared pieces of the conversion tests: values as their bytes, and a
// printable form of bytes for failure messages.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "client/odbc/include/odbc.h"

namespace conversion_test {

template <class T>
std::string bytes_of(T v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

inline std::string text_nul(const std::string& s) { return s + '\0'; }

inline std::string date_struct(int16_t y, uint16_t m, uint16_t d) {
  DATE_STRUCT v{y, m, d};
  return bytes_of(v);
}
inline std::string time_struct(uint16_t h, uint16_t mi, uint16_t s) {
  TIME_STRUCT v{h, mi, s};
  return bytes_of(v);
}
inline std::string timestamp_struct(int16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t mi,
                                    uint16_t s, uint32_t f) {
  TIMESTAMP_STRUCT v{y, m, d, h, mi, s, f};
  return bytes_of(v);
}

// Bytes as text for messages: printable characters as they are, others as
// \xHH.
inline std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace conversion_test
