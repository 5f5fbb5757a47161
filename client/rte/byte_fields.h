// Byte fields: 16- and 32-bit values read and written at any address of a
// packet, a segment or a file image, without alignment and without
// reinterpreting the buffer.
//
// - little-endian fields are the fixed order of stored files (the user-key
//   file), the same on every host;
// - native fields are in the host's own order, as packets carry them (a
//   TCP peer names its order by a swap type, swap16 converts);
// - shared words are 32-bit words of a memory segment that another process
//   reads and writes at the same time: every access is atomic, and the
//   word must be aligned to 4.
//
// Counters kept in shared words wrap: add to them with `wrap_add32`, never
// with signed arithmetic, so that any value another process wrote is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t get_le16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline uint32_t get_le32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

inline void put_le16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

inline uint16_t get_native16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint32_t get_native32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void put_native16(void* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }
inline void put_native32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

inline uint16_t swap16(uint16_t v) { return static_cast<uint16_t>(v >> 8 | v << 8); }

// The shared word at `offset` bytes into `base` (a multiple of 4).
inline int32_t load_shared32(const void* base, size_t offset) {
  return __atomic_load_n(
      reinterpret_cast<const int32_t*>(static_cast<const uint8_t*>(base) + offset),
      __ATOMIC_SEQ_CST);
}

inline void store_shared32(void* base, size_t offset, int32_t v) {
  __atomic_store_n(reinterpret_cast<int32_t*>(static_cast<uint8_t*>(base) + offset), v,
                   __ATOMIC_SEQ_CST);
}

// `v` + `n` modulo 2^32: counters wrap instead of overflowing.
inline int32_t wrap_add32(int32_t v, uint32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) + n);
}
