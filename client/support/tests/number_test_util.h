// Helpers of the number conversion tests: hexadecimal byte images and
// buffers of exactly the size a routine may touch, so that the sanitizer
// catches a byte written or read beyond it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace number_test {

// "C3 12 34 50" -> bytes.
inline std::vector<unsigned char> bytes(const std::string& hex) {
  std::vector<unsigned char> out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else continue;
    if (hi < 0) {
      hi = v;
    } else {
      out.push_back(static_cast<unsigned char>(hi << 4 | v));
      hi = -1;
    }
  }
  return out;
}

// bytes -> "C3 12 34 50".
inline std::string hex(const unsigned char* p, std::size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 0x0F]);
  }
  return out;
}

inline std::string hex(const std::vector<unsigned char>& v) { return hex(v.data(), v.size()); }

inline std::string text(const char* p, std::int32_t n) {
  return std::string(p, static_cast<std::size_t>(n < 0 ? 0 : n));
}

// A text with its blanks shown as "_".
inline std::string shown(std::string s) {
  for (char& c : s)
    if (c == ' ') c = '_';
  return s;
}

}  // namespace number_test
