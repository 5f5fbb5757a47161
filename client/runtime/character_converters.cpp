// Host-variable converters of the character host types (fixed-length,
// zero-terminated and length-prefixed strings, their ANSI forms) and of
// byte values as hexadecimal characters, into and out of character, byte
// and double-byte fields; number columns written into character host
// variables as text.
//
// Output capacities are counted in bytes of value behind any length
// prefix; -1 means "no limit given". The Part's rules give each host type
// its capacity from the host length; the room of the caller's storage then
// bounds it again, so that a host length larger than the storage (the
// driver's byte columns, double-byte columns) can never overrun it.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/support/database_number.h"
#include "client/support/number_text.h"

namespace {

inline constexpr int32_t unlimited = -1;

bool double_byte(int16_t type) { return type == dtype_graphic || type == dtype_vargraphic; }

// Types whose values are bytes: pad and defined byte 0.
bool zero_padded(int16_t type) {
  return type == dtype_byte || type == dtype_varying || double_byte(type);
}

// In these two modes a host length of 0 makes several converters size the variable by what it
// already holds: its zero-terminated text or its length prefix.
bool oracle_like() { return dbmode == sqlmode_oracle || dbmode == sqlmode_zephy; }

// `capacity` bounded by `room` bytes of storage minus `prefix` (room 0:
// not given).
int32_t bound(int32_t capacity, const value_room& room, int32_t prefix) {
  if (room.host <= 0) return capacity;
  int32_t most = room.host - prefix;
  // Storage shorter than its prefix must give 0 here: room 1 with prefix 2 would otherwise leave
  // -1, which means unlimited. With room 20 and prefix 2, capacities of 30 and unlimited both
  // become 18, and 10 stays 10.
  if (most < 0) most = 0;
  if (capacity == unlimited || capacity > most) return most;
  return capacity;
}

// Length of the zero-terminated text at `s`, looked for within `limit`
// bytes (unlimited: no bound); -1 when no zero byte is found there.
int32_t terminated_length(const char* s, int32_t limit) {
  if (limit == unlimited) return static_cast<int32_t>(std::strlen(s));
  const void* z = std::memchr(s, 0, static_cast<size_t>(limit));
  return z == nullptr ? -1 : static_cast<int32_t>(static_cast<const char*>(z) - s);
}

// ---- Into the packet ---------------------------------------------------------------------

// The worker of every character input code: `n` bytes at `src`.
uint8_t char_to(const colinfotype& info, unsigned char* field, const unsigned char* src, int32_t n,
                int32_t collength, const value_room& room) {
  // Builds the whole field: the defined byte at field[0], the value from field[1] on. room.field
  // counts value bytes without the defined byte, and a negative n from a bad host length ends here
  // before anything is written.
  if (room.field < 0 || n < 0) return conv_invalid;
  if (info.number_class != 0) {
    if (room.field < 1) return conv_invalid;
    field[0] = defined_number;
    if (info.coltype == dtype_boolean) {
      field[1] = (n > 0 && src[0] != 0) ? 1 : 0;
      return conv_ok;
    }
    if (collength < 1 || dbnum_bytes(collength) > room.field) return conv_invalid;
    uint8_t res = conv_ok;
    // Positions count from 1: the number goes to position 2 of the field, right behind the defined
    // byte, and the text is read from position 1.
    s43pstr(field, 2, collength, info.colfrac, reinterpret_cast<const char*>(src), 1, n, res);
    return res;
  }
  const bool twin = double_byte(info.coltype);
  const unsigned char pad = zero_padded(info.coltype) ? 0 : ' ';
  if (twin) n &= ~1;
  int32_t m = twin ? 2 * collength : collength;
  if (m > room.field) m = twin ? (room.field & ~1) : room.field;
  if (m < 0) m = 0;
  // The defined byte of a character or byte value is its own pad byte; char_from reads it back to
  // know what to strip.
  field[0] = pad;
  unsigned char* value = field + 1;
  if (n > m) {
    // Surplus pad bytes are no loss: 'abc' with two blanks fits a column of 3 and gives conv_ok,
    // while 'abcd' gives conv_truncated. Trailing zero bytes of a varying value are data, so there
    // the surplus counts at once.
    if (info.coltype != dtype_varying) {
      while (n > m && src[n - 1] == pad) --n;
      // The loop strips single bytes and may stop inside a character whose second byte is 0;
      // rounding up keeps that character whole.
      if (twin && (n & 1) != 0) ++n;
    }
    if (n > m) {
      std::memcpy(value, src, static_cast<size_t>(m));
      return info.coltype == dtype_escape ? conv_bad_escape : conv_truncated;
    }
  }
  std::memcpy(value, src, static_cast<size_t>(n));
  std::memset(value + n, pad, static_cast<size_t>(m - n));
  return conv_ok;
}

// Bytes of the host variable that may be read: the host length, cut to the
// storage.
int32_t readable(int32_t host_length, const value_room& room) {
  if (room.host > 0 && host_length > room.host) return room.host;
  return host_length;
}

// A length-prefixed string: `prefix` bytes of length, then the bytes. A
// length that is negative or passes the variable (host length or storage)
// is no value.
uint8_t prefixed_to(const colinfotype& info, unsigned char* field, const void* host, int32_t n,
                    int32_t prefix, int32_t collength, int32_t host_length,
                    const value_room& room) {
  if (n < 0) return conv_invalid;
  // The host length includes the prefix: with host length 10 and a 2-byte prefix, a length of 8 is
  // taken and 9 gives conv_invalid.
  if (host_length > 0 && n > host_length - prefix) return conv_invalid;
  if (room.host > 0 && n > room.host - prefix) return conv_invalid;
  return char_to(info, field, static_cast<const unsigned char*>(host) + prefix, n, collength, room);
}

// ---- Out of the packet -------------------------------------------------------------------

struct char_out {
  int32_t copied = 0;        // value bytes copied (characters for double-byte fields)
  // The zero-padded types and booleans leave -1, which tells the zero-terminated output converters
  // to write no zero byte.
  int32_t value_length = -1; // for the caller; -1 where none applies
};

// The worker of every character output code: the value of the field into
// `dest` with at most `cap` bytes (unlimited: as long as the value).
uint8_t char_from(const colinfotype& info, const unsigned char* field, unsigned char* dest,
                  int32_t collength, int32_t cap, const value_room& room, char_out* out) {
  *out = char_out{};
  if (room.field < 1 && info.number_class != 0) return conv_invalid;
  const unsigned char pad = field[0];

  // Handled ahead of the number class, so that the raw byte is copied and no digits are produced.
  if (info.coltype == dtype_boolean) {
    if (cap == 0) return conv_truncated;
    dest[0] = field[1];
    out->copied = 1;
    return conv_ok;
  }

  if (info.number_class != 0) {
    if (collength < 1 || dbnum_bytes(collength) > room.field) return conv_invalid;
    char text[256];
    const int32_t width = number_text_width(collength, info.colfrac);
    if (width <= 0 || width > static_cast<int32_t>(sizeof text)) return conv_invalid;
    if (cap == 0) return conv_truncated;
    int32_t textlen = 0;
    uint8_t res = conv_ok;
    s42gstr(field, 2, collength, info.colfrac, collength, text, 1, textlen, res);
    // p04ofltchr reads capacity 0 as no limit, the opposite of a cap of 0 here; that is why cap 0
    // has returned above.
    const int32_t capacity = cap == unlimited ? 0 : cap;
    int32_t placed = 0;
    uint8_t cut = p04ofltchr(text, textlen, reinterpret_cast<char*>(dest), capacity, &placed);
    if (cut > res) res = cut;
    // A number that cannot be shown fills a variable of known size with '#': -5 for one character
    // becomes a single '#'.
    if (res == conv_invalid && capacity > 0) {
      std::memset(dest, '#', static_cast<size_t>(capacity));
    }
    out->copied = placed;
    out->value_length = placed;
    return res;
  }

  const bool twin = double_byte(info.coltype);
  // Testing for a positive cap also spares unlimited, since masking -1 would give -2 and lose its
  // meaning.
  if (twin && cap > 0) cap &= ~1;
  int32_t n = twin ? 2 * collength : collength;
  if (n > room.field) n = twin ? (room.field & ~1) : room.field;
  if (n < 0) n = 0;
  const unsigned char* value = field + 1;
  if (info.coltype != dtype_varying) {
    while (n > 0 && value[n - 1] == pad) --n;
    if (twin && (n & 1) != 0) ++n;
  }
  uint8_t res = conv_ok;
  // The rest of a limited variable is padded, yet out->copied counts only the value: 'ab' with cap
  // 5 fills five bytes and reports 2. Without a limit nothing is written behind the value.
  if (cap != unlimited) {
    if (n > cap) {
      n = cap;
      res = conv_truncated;
    } else {
      std::memset(dest + n, pad, static_cast<size_t>(cap - n));
    }
  }
  std::memcpy(dest, value, static_cast<size_t>(n));
  out->copied = twin ? n / 2 : n;
  // The byte types give the caller no value length.
  out->value_length = zero_padded(info.coltype) ? -1 : out->copied;
  return res;
}

// A length-prefixed string out of the packet: the capacity, the prefix size
// and the largest length the prefix can hold.
uint8_t prefixed_from(const colinfotype& info, const unsigned char* field, void* host,
                      int32_t collength, int32_t cap, int32_t prefix, int32_t most,
                      const value_room& room) {
  if (room.host > 0 && room.host < prefix) return conv_invalid;
  cap = bound(cap, room, prefix);
  if (cap == unlimited || cap > most) cap = most;
  auto* bytes = static_cast<unsigned char*>(host);
  char_out out;
  uint8_t res = char_from(info, field, bytes + prefix, collength, cap, room, &out);
  // A truncated value still gets its length; with any higher code the caller's prefix stays
  // untouched.
  if (res > conv_truncated) return res;
  const int32_t length = out.copied;
  if (prefix == 1) {
    bytes[0] = static_cast<unsigned char>(length);
  } else if (prefix == 2) {
    const auto v = static_cast<int16_t>(length);
    std::memcpy(bytes, &v, sizeof v);
  } else {
    std::memcpy(bytes, &length, sizeof length);
  }
  return res;
}

}  // namespace

// ---- Into the packet: the codes ---------------------------------------------------------

uint8_t p04charto(const colinfotype& info, unsigned char* field, const void* host,
                  int32_t collength, int32_t host_length, int16_t, int16_t,
                  const value_room& room) {
  if (uint8_t r = p04compchar(info, host); r != conv_ok) return r;
  int32_t n = readable(host_length, room);
  // With host length 0 the variable is read as zero-terminated text in the Oracle-like modes; in
  // the others n stays 0 and a character field becomes all pad.
  if (host_length == 0 && oracle_like()) {
    n = terminated_length(static_cast<const char*>(host), room.host > 0 ? room.host : unlimited);
    if (n < 0) return conv_unterminated;
  }
  return char_to(info, field, static_cast<const unsigned char*>(host), n, collength, room);
}

// The zero byte ends a character value, and the host length only limits the search for it. With
// host length 10, 'abc' and its zero byte give 3 bytes; ten bytes without a zero byte give
// conv_unterminated.
uint8_t p04charcto(const colinfotype& info, unsigned char* field, const void* host,
                   int32_t collength, int32_t host_length, int16_t, int16_t,
                   const value_room& room) {
  if (uint8_t r = p04compchar(info, host); r != conv_ok) return r;
  int32_t n = 0;
  // Byte columns may hold zero bytes as data, so the full host length is taken and no terminator
  // is looked for.
  if (p04isbyte(info) != 0) {
    n = readable(host_length, room);
  } else {
    int32_t limit = host_length > 0 ? readable(host_length, room)
                                    : (room.host > 0 ? room.host : unlimited);
    n = terminated_length(static_cast<const char*>(host), limit);
    if (n < 0) return conv_unterminated;
  }
  return char_to(info, field, static_cast<const unsigned char*>(host), n, collength, room);
}

uint8_t p04varcharto(const colinfotype& info, unsigned char* field, const void* host,
                     int32_t collength, int32_t host_length, int16_t, int16_t,
                     const value_room& room) {
  if (uint8_t r = p04compchar(info, host); r != conv_ok) return r;
  if (room.host > 0 && room.host < 2) return conv_invalid;
  int16_t n = 0;
  std::memcpy(&n, host, sizeof n);
  return prefixed_to(info, field, host, n, 2, collength, host_length, room);
}

uint8_t p04varchar1to(const colinfotype& info, unsigned char* field, const void* host,
                      int32_t collength, int32_t host_length, int16_t, int16_t,
                      const value_room& room) {
  if (uint8_t r = p04compchar(info, host); r != conv_ok) return r;
  // Read as unsigned, so that lengths of 128 to 255 do not turn negative and fail in prefixed_to.
  const int32_t n = static_cast<const unsigned char*>(host)[0];
  return prefixed_to(info, field, host, n, 1, collength, host_length, room);
}

uint8_t p04varchar4to(const colinfotype& info, unsigned char* field, const void* host,
                      int32_t collength, int32_t host_length, int16_t, int16_t,
                      const value_room& room) {
  if (uint8_t r = p04compchar(info, host); r != conv_ok) return r;
  if (room.host > 0 && room.host < 4) return conv_invalid;
  int32_t n = 0;
  std::memcpy(&n, host, sizeof n);
  return prefixed_to(info, field, host, n, 4, collength, host_length, room);
}

// ---- Out of the packet: the codes -------------------------------------------------------

namespace {

// The checks every character output code begins with.
uint8_t output_checks(const colinfotype& info, const void* host, unsigned char defined) {
  uint8_t r = p04compchar(info, host);
  return r != conv_ok ? r : p04defchar(info, defined);
}

}  // namespace

// Fixed-length output: the value is padded up to the host length, or to the storage if that is
// smaller, and gets no zero byte. With neither given, a character value is written without
// padding.
uint8_t p04charfrom(const colinfotype& info, const unsigned char* field, void* host,
                    int32_t collength, int32_t host_length, int16_t, int16_t,
                    const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  const int32_t cap = bound(host_length > 0 ? host_length : unlimited, room, 0);
  char_out out;
  return char_from(info, field, static_cast<unsigned char*>(host), collength, cap, room, &out);
}

// Zero-terminated output whose zero byte directly follows the stripped value: 'ab' into host
// length 6 has cap 5, is written with three blanks behind it, and then gets its zero byte at index
// 2.
uint8_t p04charcfrom(const colinfotype& info, const unsigned char* field, void* host,
                     int32_t collength, int32_t host_length, int16_t, int16_t,
                     const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  const bool bytes = p04isbyte(info) != 0;
  const int32_t terminator = bytes ? 0 : 1;  // room the zero byte behind the value takes
  int32_t cap = unlimited;
  if (host_length > 0) {
    cap = host_length - terminator;
  } else if (oracle_like()) {
    // With no host length, the text now in the variable gives the capacity: five characters before
    // the zero byte admit five new ones. If the storage holds no zero byte, all of it but the
    // terminator counts.
    int32_t held = terminated_length(static_cast<const char*>(host),
                                     room.host > 0 ? room.host : unlimited);
    cap = held < 0 ? room.host - terminator : held;
  }
  cap = bound(cap, room, terminator);
  auto* dest = static_cast<unsigned char*>(host);
  char_out out;
  uint8_t res = char_from(info, field, dest, collength, cap, room, &out);
  if (res <= conv_truncated && out.value_length >= 0 && field[0] != defined_long_desc) {
    dest[out.copied] = 0;
  }
  return res;
}

uint8_t p04ansicharfrom(const colinfotype& info, const unsigned char* field, void* host,
                        int32_t collength, int32_t host_length, int16_t, int16_t,
                        const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  const int32_t capacity = host_length > 0 ? host_length : collength;
  const int32_t cap = bound(capacity, room, 0);
  char_out out;
  uint8_t res = char_from(info, field, static_cast<unsigned char*>(host), collength, cap, room, &out);
  // The column length decides, not the value: 'abc' from a column of 20 into host length 10
  // arrives whole but reports conv_truncated.
  if (res == conv_ok && field[0] != defined_long_desc && collength > cap) res = conv_truncated;
  return res;
}

// Here the zero byte stands in the last byte of the variable, not behind the value: 'ab' into host
// length 6 becomes 'ab', three blanks and the zero byte.
uint8_t p04ansicharcfrom(const colinfotype& info, const unsigned char* field, void* host,
                         int32_t collength, int32_t host_length, int16_t, int16_t,
                         const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  const int32_t capacity = host_length > 0 ? host_length : collength;
  const int32_t cap = bound(capacity, room, 0);
  auto* dest = static_cast<unsigned char*>(host);
  char_out out;
  uint8_t res = char_from(info, field, dest, collength, cap, room, &out);
  if (res <= conv_truncated && field[0] != defined_long_desc) {
    // char_from was given the whole capacity, so a value that fills it loses its last byte to the
    // terminator.
    if (out.value_length >= 0 && cap >= 1) dest[cap - 1] = 0;
    // The terminator counts with the column: column length 6 needs 7 bytes, so host length 6
    // reports truncation even for a short value.
    if (res == conv_ok && collength + 1 > cap) res = conv_truncated;
  }
  return res;
}

uint8_t p04varcharfrom(const colinfotype& info, const unsigned char* field, void* host,
                       int32_t collength, int32_t host_length, int16_t, int16_t,
                       const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  if (host_length == 1) return conv_invalid;  // no room even for the length
  int32_t cap = unlimited;
  if (host_length >= 2) {
    cap = host_length - 2;
  } else if (oracle_like()) {
    // Without a host length, the prefix already in the variable is taken as its total size, its
    // own two bytes included: 12 admits 10 value bytes, and 2 or less admits none.
    int16_t held = 0;
    if (room.host <= 0 || room.host >= 2) std::memcpy(&held, host, sizeof held);
    cap = held - 2 > 0 ? held - 2 : 0;
  }
  return prefixed_from(info, field, host, collength, cap, 2, INT16_MAX, room);
}

uint8_t p04varchar4from(const colinfotype& info, const unsigned char* field, void* host,
                        int32_t collength, int32_t host_length, int16_t, int16_t,
                        const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  if (host_length > 0 && host_length < 4) return conv_invalid;
  int32_t cap = unlimited;
  if (host_length >= 4) {
    cap = host_length - 4;
  } else if (oracle_like()) {
    // As in p04varcharfrom, the present prefix is the total size: 104 admits 100 bytes.
    int32_t held = 0;
    if (room.host <= 0 || room.host >= 4) std::memcpy(&held, host, sizeof held);
    cap = held > 4 ? held - 4 : 0;
  }
  return prefixed_from(info, field, host, collength, cap, 4, INT32_MAX, room);
}

// The one-byte length can count to 255, so longer values are cut there and give conv_truncated.
// The SQL mode plays no part in this converter.
uint8_t p04varchar1from(const colinfotype& info, const unsigned char* field, void* host,
                        int32_t collength, int32_t host_length, int16_t, int16_t,
                        const value_room& room) {
  if (uint8_t r = output_checks(info, host, field[0]); r != conv_ok) return r;
  const int32_t cap = host_length >= 1 ? host_length - 1 : unlimited;
  return prefixed_from(info, field, host, collength, cap, 1, UINT8_MAX, room);
}

// ---- Bytes as hexadecimal characters ----------------------------------------------------

namespace {

// Bytes of a byte-class field's value.
int32_t field_bytes(const colinfotype& info, int32_t collength) {
  return double_byte(info.coltype) ? 2 * collength : collength;
}

}  // namespace

// The host length counts bytes of value, so twice as many hexadecimal characters are read from the
// variable.
uint8_t p04byteto(const colinfotype& info, unsigned char* field, const void* host,
                  int32_t collength, int32_t host_length, int16_t, int16_t,
                  const value_room& room) {
  if (p04isbyte(info) == 0) return conv_invalid;
  if (host == nullptr) return conv_no_address;
  if (room.field < 1 || host_length < 0) return conv_invalid;
  const auto* chars = static_cast<const char*>(host);
  field[0] = defined_number;
  if (info.coltype == dtype_boolean) {
    field[1] = chars[0] != 0 ? 1 : 0;
    return conv_ok;
  }
  // A varying field takes just the bytes given; the others are filled up to the column size.
  int32_t size = info.coltype == dtype_varying ? host_length : field_bytes(info, collength);
  if (size > room.field) size = room.field;
  if (host_length > size) return conv_overflow;  // more bytes than the field holds
  if (room.host > 0 && 2 * host_length > room.host) return conv_invalid;
  int32_t count = 0;
  uint8_t res = conv_ok;
  s41pbyte(field, 2, count, chars, 1, 2 * host_length, res);
  if (res != conv_ok) return conv_invalid;
  // Bytes behind the given ones become 0: 'A1B2' with host length 2 into a 4-byte column gives A1
  // B2 00 00.
  std::memset(field + 1 + host_length, 0, static_cast<size_t>(size - host_length));
  return conv_ok;
}

uint8_t p04bytefrom(const colinfotype& info, const unsigned char* field, void* host,
                    int32_t collength, int32_t host_length, int16_t, int16_t,
                    const value_room& room) {
  if (p04isbyte(info) == 0) return conv_invalid;
  if (host == nullptr) return conv_no_address;
  // A long descriptor is not turned into digits: the variable is left as it was and the call
  // succeeds.
  if (field[0] == defined_long_desc) return conv_ok;
  if (room.field < 1) return conv_invalid;
  auto* chars = static_cast<char*>(host);
  if (info.coltype == dtype_boolean) {
    chars[0] = static_cast<char>(field[1]);
    return conv_ok;
  }
  int32_t count = field_bytes(info, collength);
  if (count > room.field) count = room.field;
  if (count < 0) count = 0;
  // Doubled in 64 bits, so that a large host length cannot overflow before the limits below apply.
  int64_t wanted = 2 * int64_t{host_length > 0 ? host_length : count};
  if (room.host > 0 && wanted > room.host) wanted = room.host;
  if (wanted > INT32_MAX) wanted = INT32_MAX;
  // An odd limit would split a pair: storage of 7 characters takes 6 digits, and INT32_MAX is odd
  // too.
  const auto digits = static_cast<int32_t>(wanted) & ~1;
  uint8_t res = conv_ok;
  s40gbyte(field, 2, count, chars, 1, digits, res);
  return res;
}

// ---- Number column into characters ------------------------------------------------------

uint8_t p04ofltchr(const char* text, int32_t textlen, char* host, int32_t capacity,
                   int32_t* placed) {
  // Places the number right-aligned in the variable, with capacity 0 meaning no limit, and then
  // tries to turn an exponent form into plain notation. Leading blanks are skipped because the
  // alignment adds its own: '12' with capacity 5 gets three.
  int32_t lead = 0;
  while (lead < textlen && text[lead] == ' ') ++lead;
  const char* tx = text + lead;
  const int32_t t = textlen - lead;

  // A negative number cannot be shown in one character.
  if (capacity == 1 && t > 1 && tx[0] == '-') {
    *placed = 1;
    return conv_invalid;
  }
  uint8_t res = conv_ok;
  bool cut = false;
  int32_t n = t;
  char* w = host;
  if (capacity != 0 && t > capacity) {
    n = capacity;
    res = conv_truncated;
    cut = true;
    *placed = capacity;
  } else if (capacity != 0 && t < capacity) {
    std::memset(host, ' ', static_cast<size_t>(capacity - t));
    w = host + (capacity - t);
    *placed = capacity;
  } else {
    *placed = t;
  }
  std::memcpy(w, tx, static_cast<size_t>(n));
  const char* mark = static_cast<const char*>(std::memchr(tx, 'E', static_cast<size_t>(t)));
  if (mark == nullptr) return res;

  const int32_t e = t - static_cast<int32_t>(mark - tx);  // "E", sign and digits
  char exponent[16] = {};
  // strtol needs a zero-terminated string, and the text comes with a length instead, so the sign
  // and digits go into a zero-filled buffer.
  std::memcpy(exponent, mark + 1, static_cast<size_t>(e - 1 < 15 ? e - 1 : 15));
  const int32_t x = static_cast<int32_t>(std::strtol(exponent, nullptr, 10));
  const bool minus = t > 0 && tx[0] == '-';
  // Index of the first digit behind the point: 2 in 1.25, 3 in -1.25. The steps below rely on a
  // single digit before the point.
  const int32_t s = minus ? 3 : 2;

  std::memset(w, ' ', static_cast<size_t>(n));
  if (!cut) {
    // The mantissa moves right over the place of its exponent, and w and n then cover the mantissa
    // alone: 1.2340E+02 leaves a window of 6 characters holding 1.2340.
    std::memcpy(w + e, tx, static_cast<size_t>(t - e));
    w += e;
    n -= e;
  } else {
    std::memcpy(w, tx, static_cast<size_t>(n));
  }

  // The mantissa has enough digits behind the point to take in the whole exponent: with x = 2,
  // 1.2340 becomes 123.40.
  if (x >= 0 && x <= n - s) {
    // Move the x digits behind the point in front of it.
    for (int32_t i = 0; i < x; ++i) w[s - 1 + i] = w[s + i];
    w[s - 1 + x] = '.';
    auto shift_right = [&] {
      // Dropping a trailing character shifts the rest right to keep the alignment, so 123.40 ends
      // as 123.4. The loop over zeros stops at the point, which guards the zeros before it:
      // 1.00E+02 first becomes 100 with a final point, and then only that point goes.
      std::memmove(w + 1, w, static_cast<size_t>(n - 1));
      w[0] = ' ';
    };
    while (n > 0 && w[n - 1] == '0') shift_right();
    if (n > 0 && w[n - 1] == '.') shift_right();
    return res;
  }

  if (x >= 0 && n <= s + 1 + e) {
    std::memset(w, ' ', static_cast<size_t>(n));
    if (minus && capacity == 1) return conv_invalid;
    int32_t k = 0;
    if (n > 0 && t > 0) w[k++] = tx[0];
    for (int32_t i = 1; i < t && k < n; ++i) {
      if (tx[i] != '.') w[k++] = tx[i];
    }
    return res;
  }

  if (x < 0) {
    const int32_t p = minus ? 1 : 0;
    const int32_t steps = -x;
    int32_t done = 0;
    // The window's width is fixed, so each place the point moves left costs one trailing zero. For
    // 1.2000E-02 two rounds give 0.1200 and then 0.0120.
    while (done < steps && n > s && w[n - 1] == '0') {
      std::memmove(w + s + 1, w + s, static_cast<size_t>(n - s - 1));
      if (done == 0) {
        w[s] = w[s - 2];
        w[s - 2] = '0';
      } else {
        w[s] = '0';
      }
      ++done;
    }
    if (done == steps || n - e <= s + 1) {
      if (capacity == 1) {
        w[0] = '0';
        return res;
      }
      // The digits are written anew from the text: a zero, the point, steps - 1 further zeros,
      // then the mantissa without its point. put ignores what passes the window, so 1.2000E-02
      // gives 0.0120.
      std::memset(w + p, ' ', static_cast<size_t>(n > p ? n - p : 0));
      int32_t k = p;
      auto put = [&](char c) {
        if (k < n) w[k++] = c;
      };
      put('0');
      put('.');
      int32_t zeros = steps - 1;
      if (zeros > n - p - 2) zeros = n - p - 2;
      for (int32_t i = 0; i < zeros; ++i) put('0');
      // The mantissa's first digit, then its digits behind the point.
      put(tx[s - 2]);
      for (int32_t i = s; i < t - e; ++i) put(tx[i]);
      return res;
    }
  }

  // The exponent form stays.
  std::memcpy(w, tx, static_cast<size_t>(n));
  // The exponent overwrites the end of the window, so it stays whole and any shortening falls on
  // the mantissa.
  if (n >= e) std::memcpy(w + n - e, mark, static_cast<size_t>(e));
  return res;
}
