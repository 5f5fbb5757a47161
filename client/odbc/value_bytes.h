// Reading and writing values in application and column buffers, which
// need not be aligned: every value is moved with memcpy in exactly its own
// width. Shared by the conversions in both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "client/odbc/include/odbc.h"

// memcpy, memset and strnlen for buffers that may be absent (a null
// pointer) when their length is 0.
inline void copy_bytes(void* dst, const void* src, std::size_t n) {
  if (n != 0) std::memcpy(dst, src, n);
}
inline void fill_bytes(void* dst, int c, std::size_t n) {
  if (n != 0) std::memset(dst, c, n);
}
inline std::size_t bounded_length(const char* text, std::size_t n) {
  return n != 0 ? strnlen(text, n) : 0;
}

template <class T>
inline T load_value(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store_value(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Bytes of an integer C type (1, 2 or 4); 0 for other C types.
constexpr uint32_t c_integer_bytes(int16_t c_type) {
  switch (c_type) {
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
      return 2;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
      return 4;
    default:
      return 0;
  }
}

// Stores the low 8, 16 or 32 bits of v.
inline void store_low_bits(void* p, int64_t v, uint32_t bytes) {
  if (bytes == 1) {
    store_value(p, static_cast<uint8_t>(v));
  } else if (bytes == 2) {
    store_value(p, static_cast<uint16_t>(v));
  } else {
    store_value(p, static_cast<uint32_t>(v));
  }
}

// Value bytes shown by a trace dump: the first 40 at most.
constexpr int32_t traced_bytes(uint32_t length) {
  return static_cast<int32_t>(length < 40 ? length : 40);
}

// The length of a C text: up to its NUL for SQL_NTS (as a uint32_t), else
// the given length, cut at a NUL inside it.
inline uint32_t c_text_length(const char* text, uint32_t length) {
  if (length == static_cast<uint32_t>(SQL_NTS)) return static_cast<uint32_t>(std::strlen(text));
  return static_cast<uint32_t>(bounded_length(text, length));
}
