// Helpers of the descriptor and value-move tests: short field infos as the
// kernel writes them, parse and describe replies in the order packet, and
// descriptors on the heap.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"

namespace descriptor_test {

using bytes_t = std::vector<unsigned char>;

inline void put16(unsigned char* p, int v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// A short description (byte 3 not 0): length, fraction, iolength.
inline bytes_t sfi(int mode, int io, int type, int length, int frac, int iolength, int position) {
  bytes_t b = {static_cast<unsigned char>(mode), static_cast<unsigned char>(io),
               static_cast<unsigned char>(type), static_cast<unsigned char>(length),
               static_cast<unsigned char>(frac), static_cast<unsigned char>(iolength), 0, 0};
  put16(b.data() + 6, position);
  return b;
}

// A long description (byte 3 = 0): the i16 iolength in bytes 4 and 5.
inline bytes_t sfi_wide(int mode, int io, int type, int iolength, int position) {
  bytes_t b = {static_cast<unsigned char>(mode), static_cast<unsigned char>(io),
               static_cast<unsigned char>(type), 0, 0, 0, 0, 0};
  put16(b.data() + 4, iolength);
  put16(b.data() + 6, position);
  return b;
}

// A parse reply: count and short field infos as text, the parse id as the
// variable part.
inline void parse_reply(order_packet& pk, const std::vector<bytes_t>& fields,
                        const std::string& parsid = std::string(12, 'P')) {
  std::memset(pk.text, 0, sizeof pk.text);
  put16(pk.text, static_cast<int>(fields.size()));
  size_t at = 2;
  for (const bytes_t& f : fields) {
    std::memcpy(pk.text + at, f.data(), f.size());
    at += f.size();
  }
  pk.text_length = static_cast<int16_t>(at);
  std::memcpy(pk.text + at, parsid.data(), parsid.size());
  pk.part_length = static_cast<int16_t>(parsid.size());
  pk.return_code = 0;
  pk.error_position = 0;
}

// A describe reply: per column an 18-character name and bytes 2 to 7 of a
// short field info; no variable part.
struct named {
  std::string name;
  bytes_t info;
};
inline void describe_reply(order_packet& pk, const std::vector<named>& columns) {
  std::memset(pk.text, 0, sizeof pk.text);
  put16(pk.text, static_cast<int>(columns.size()));
  size_t at = 2;
  for (const named& c : columns) {
    std::string name = c.name;
    name.resize(18, ' ');
    std::memcpy(pk.text + at, name.data(), 18);
    std::memcpy(pk.text + at + 18, c.info.data() + 2, 6);
    at += 24;
  }
  pk.text_length = static_cast<int16_t>(at);
  pk.part_length = 0;
  pk.return_code = 0;
}

// A descriptor with room for `sqlmax` entries.
class Descriptor {
 public:
  explicit Descriptor(int32_t sqlmax) {
    da = static_cast<sqldatype*>(std::malloc(sqlda_size(sqlmax)));
    sqlda_init(da, sqlmax);
  }
  ~Descriptor() { std::free(da); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  sqlvartype& var(int i) { return sqlda_entries(da)[i]; }
  sqldatype* da = nullptr;
};

}  // namespace descriptor_test
