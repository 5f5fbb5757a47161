// Helpers of the converter tests: a packet field and a host variable, each
// followed by guard bytes, so that a converter that writes a byte past the
// room it was given is caught (and the sanitizers catch reads past the
// exact allocations); the conversion through the converters chosen for a
// host type, as the value moves call them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/runtime/descriptor_area.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/tests/descriptor_fixture.h"
#include "client/support/tests/number_test_util.h"

namespace converter_test {

inline constexpr unsigned char guard = 0xA5;
inline constexpr size_t guard_size = 16;

// A buffer of `size` usable bytes and guard bytes behind them.
class Guarded {
 public:
  explicit Guarded(size_t size, unsigned char fill = guard)
      : size_(size), bytes_(new unsigned char[size + guard_size]) {
    std::memset(bytes_.get(), fill, size);
    std::memset(bytes_.get() + size, guard, guard_size);
  }
  unsigned char* data() { return bytes_.get(); }
  char* chars() { return reinterpret_cast<char*>(bytes_.get()); }
  size_t size() const { return size_; }
  bool guards_intact() const {
    for (size_t i = 0; i < guard_size; ++i) {
      if (bytes_[size_ + i] != guard) return false;
    }
    return true;
  }
  void set(const std::string& content) {
    std::memcpy(bytes_.get(), content.data(), content.size() < size_ ? content.size() : size_);
  }
  std::string str(size_t n) const { return std::string(reinterpret_cast<char*>(bytes_.get()), n); }
  std::string hex(size_t n) const { return number_test::hex(bytes_.get(), n); }

 private:
  size_t size_;
  std::unique_ptr<unsigned char[]> bytes_;
};

// A field decoded from a short field info, in a buffer of exactly its
// iolength bytes plus guards.
struct Field {
  explicit Field(const descriptor_test::bytes_t& sfi) {
    int16_t in = 0, out = 0;
    p04decode(sfi.data(), &in, &out, &info);
    buf = std::make_unique<Guarded>(static_cast<size_t>(info.iolength > 0 ? info.iolength : 1),
                                    0xEE);
  }
  int32_t room() const { return info.iolength - 1; }
  // The field's bytes (defined byte first) as hexadecimal.
  std::string hex() const { return buf->hex(static_cast<size_t>(info.iolength)); }
  // Sets the field's bytes from hexadecimal text.
  void load(const std::string& image) {
    auto b = number_test::bytes(image);
    std::memcpy(buf->data(), b.data(), b.size() < buf->size() ? b.size() : buf->size());
  }
  colinfotype info{};
  std::unique_ptr<Guarded> buf;
};

// Converts the host variable into the field through the converter of
// `host_type`.
inline uint8_t to_field(Field& f, int16_t host_type, const void* host, int32_t host_length,
                        int16_t frac = 0, int32_t host_room = 0) {
  p04newto(&f.info, host_type);
  return f.info.to_value(f.info, f.buf->data(), host, f.info.collength, host_length,
                         static_cast<int16_t>(host_length), frac,
                         value_room{f.room(), host_room});
}

// Converts the field into the host variable through the converter of
// `host_type`.
inline uint8_t from_field(Field& f, int16_t host_type, void* host, int32_t host_length,
                          int16_t frac = 0, int32_t host_room = 0) {
  p04newfrom(&f.info, host_type);
  return f.info.from_value(f.info, f.buf->data(), host, f.info.collength, host_length,
                           static_cast<int16_t>(host_length), frac,
                           value_room{f.room(), host_room});
}

// The field descriptions used by the tables, one per kernel type.
inline descriptor_test::bytes_t column(int type) {
  using descriptor_test::sfi;
  switch (type) {
    case 0:
      return sfi(1, 2, 0, 5, 2, 5, 1);     // FIXED(5,2)
    case 1:
      return sfi(1, 2, 1, 15, 0, 10, 1);   // FLOAT(15)
    case 7:
      return sfi(1, 2, 7, 15, 0, 10, 1);
    case 15:
      return sfi(1, 2, 15, 5, 0, 5, 1);    // SMALLINT
    case 16:
      return sfi(1, 2, 16, 10, 0, 7, 1);   // INTEGER
    case 23:
      return sfi(1, 2, 23, 1, 0, 2, 1);    // BOOLEAN
    case 4:
      return sfi(1, 2, 4, 10, 0, 11, 1);   // DATE
    case 5:
      return sfi(1, 2, 5, 8, 0, 9, 1);     // TIME
    case 8:
      return sfi(1, 2, 8, 26, 0, 27, 1);   // TIMESTAMP
    case 9:
    case 10:
      return sfi(1, 2, type, 4, 0, 9, 1);  // 4 double-byte characters
    case 6:
      return descriptor_test::sfi_wide(1, 2, 6, 9, 8129);  // 8 bytes before the data end
    default:
      return sfi(1, 2, type, 8, 0, 9, 1);  // 8 characters or bytes
  }
}

// One case of an input table: the host variable's bytes (storage of
// exactly their size) into the column; the field's image after it, unless
// `image` is nullptr. Guard bytes behind the field must stay.
inline void check_in(const descriptor_test::bytes_t& column, int16_t host_type,
                     const std::string& host_bytes, int32_t host_length, int16_t frac,
                     uint8_t result, const char* image) {
  Field f(column);
  Guarded host(host_bytes.size());
  host.set(host_bytes);
  EXPECT_EQ(to_field(f, host_type, host.data(), host_length, frac,
                     static_cast<int32_t>(host_bytes.size())),
            result);
  if (image != nullptr) {
    EXPECT_EQ(f.hex(), image);
  }
  EXPECT_TRUE(f.buf->guards_intact());
}

// One case of an output table: the field image out of the column into a
// host variable whose storage is exactly `host_after`'s size (starting as
// 0xEE bytes), which must then hold `host_after`; its guards must stay.
inline void check_out(const descriptor_test::bytes_t& column, const char* image,
                      int16_t host_type, int32_t host_length, int16_t frac, uint8_t result,
                      const std::string& host_after) {
  Field f(column);
  f.load(image);
  Guarded host(host_after.size(), 0xEE);
  EXPECT_EQ(from_field(f, host_type, host.data(), host_length, frac,
                       static_cast<int32_t>(host_after.size())),
            result);
  EXPECT_EQ(host.str(host_after.size()), host_after);
  EXPECT_TRUE(host.guards_intact());
}

}  // namespace converter_test
