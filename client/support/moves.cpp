// Bounded moves, fills, compares and lengths over fixed-width byte fields.
// The bounds of every move and fill are tested in 64-bit arithmetic before a
// byte is written; a violation ends the process through sqlabort.
#include "client/support/moves.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "client/rte/abort.h"

namespace {

const unsigned char* bytes_at(const void* buf, int32_t pos) {
  return static_cast<const unsigned char*>(buf) + (static_cast<int64_t>(pos) - 1);
}

unsigned char* bytes_at(void* buf, int32_t pos) {
  return static_cast<unsigned char*>(buf) + (static_cast<int64_t>(pos) - 1);
}

// True when the range [pos, pos + length - 1] is a valid range of a field of
// `size` bytes (length 0 allowed at pos = size + 1).
bool range_inside(int32_t size, int32_t pos, int32_t length) {
  return pos >= 1 && length >= 0 &&
         static_cast<int64_t>(pos) + static_cast<int64_t>(length) - 1 <= static_cast<int64_t>(size);
}

void check_move(int32_t src_size, int32_t dst_size, int32_t src_pos, int32_t dst_pos,
                int32_t length) {
  // All five conditions are tested before any byte is written.
  if (!range_inside(src_size, src_pos, length) || !range_inside(dst_size, dst_pos, length)) {
    sqlabort();
  }
}

// Copies n bytes first byte first. Where the destination lies above an
// overlapping source this repeats the source's leading bytes, exactly as a
// byte-by-byte forward copy does.
void copy_forward(unsigned char* dst, const unsigned char* src, int32_t n) {
  if (n <= 0) return;
  uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  uintptr_t s = reinterpret_cast<uintptr_t>(src);
  if (d <= s || d >= s + static_cast<uintptr_t>(n)) {
    std::memmove(dst, src, static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
}

// Copies n bytes last byte first (the mirror of copy_forward).
void copy_backward(unsigned char* dst, const unsigned char* src, int32_t n) {
  if (n <= 0) return;
  uintptr_t d = reinterpret_cast<uintptr_t>(dst);
  uintptr_t s = reinterpret_cast<uintptr_t>(src);
  if (d >= s || d + static_cast<uintptr_t>(n) <= s) {
    std::memmove(dst, src, static_cast<size_t>(n));
    return;
  }
  for (int32_t i = n - 1; i >= 0; --i) dst[i] = src[i];
}

// True when any byte of the n bytes at p differs from `fill`.
bool holds_other_than(const unsigned char* p, int32_t n, unsigned char fill) {
  for (int32_t i = 0; i < n; ++i) {
    if (p[i] != fill) return true;
  }
  return false;
}

// Compares n bytes pairwise; at the first difference stores less or
// greater and returns true.
bool first_difference(const unsigned char* a, const unsigned char* b, int32_t n, uint8_t& result) {
  for (int32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      result = a[i] < b[i] ? compare_less : compare_greater;
      return true;
    }
  }
  return false;
}

}  // namespace

void s10mv(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
           int32_t dst_pos, int32_t length) {
  check_move(src_size, dst_size, src_pos, dst_pos, length);
  if (length == 0) return;
  copy_forward(bytes_at(dst, dst_pos), bytes_at(src, src_pos), length);
}

void s10mvr(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
            int32_t dst_pos, int32_t length) {
  check_move(src_size, dst_size, src_pos, dst_pos, length);
  if (length == 0) return;
  copy_backward(bytes_at(dst, dst_pos), bytes_at(src, src_pos), length);
}

void s10mvc(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
            int32_t dst_pos, int32_t length) {
  // The pages of an array lie one behind the other, so a position that runs
  // across a page end addresses the next page's first bytes.
  s10mv(src_size, dst_size, src, src_pos, dst, dst_pos, length);
}

void s10fil(int32_t size, void* buf, int32_t pos, int32_t length, uint8_t fill) {
  if (!range_inside(size, pos, length)) sqlabort();
  if (length == 0) return;
  std::memset(bytes_at(buf, pos), fill, static_cast<size_t>(length));
}

void s30cmp(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result) {
  result = compare_equal;
  if (len1 < 1) {
    result = len2 < 1 ? compare_equal : compare_less;
    return;
  }
  if (len2 < 1) {
    result = compare_greater;
    return;
  }
  const unsigned char* a = bytes_at(buf1, pos1);
  const unsigned char* b = bytes_at(buf2, pos2);
  int32_t common = len1 < len2 ? len1 : len2;
  if (first_difference(a, b, common, result)) return;
  if (len1 == len2) {
    result = compare_equal;
  } else {
    result = len1 > len2 ? compare_greater : compare_less;
  }
}

void s30lcm(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result) {
  result = compare_equal;
  if (len1 < 1 && len2 < 1) return;
  if (len1 < 1) {
    result = holds_other_than(bytes_at(buf2, pos2), len2, 0) ? compare_less : compare_equal;
    return;
  }
  if (len2 < 1) {
    result = holds_other_than(bytes_at(buf1, pos1), len1, 0) ? compare_greater : compare_equal;
    return;
  }
  const unsigned char* a = bytes_at(buf1, pos1);
  const unsigned char* b = bytes_at(buf2, pos2);
  int32_t common = len1 < len2 ? len1 : len2;
  if (first_difference(a, b, common, result)) return;
  if (len1 > len2) {
    result = holds_other_than(a + common, len1 - common, 0) ? compare_greater : compare_equal;
  } else if (len2 > len1) {
    result = holds_other_than(b + common, len2 - common, 0) ? compare_less : compare_equal;
  }
}

void s30luc(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result) {
  if (len1 < 1 || len2 < 1) {
    result = compare_undefined;
    return;
  }
  const unsigned char* a = bytes_at(buf1, pos1);
  const unsigned char* b = bytes_at(buf2, pos2);
  if (a[0] == defined_byte_null || b[0] == defined_byte_null) {
    result = compare_undefined;
    return;
  }
  const unsigned char fill = a[0];
  int32_t common = len1 < len2 ? len1 : len2;
  for (int32_t i = 1; i < common; ++i) {
    if (a[i] == b[i]) continue;
    bool first_holds_greater = a[i] > b[i];
    unsigned char greater = first_holds_greater ? a[i] : b[i];
    if (greater != fill) {
      result = first_holds_greater ? compare_greater : compare_less;
      return;
    }
    // The greater byte is a fill byte: that value is greater only when
    // something other than fill bytes follows; else it ends here and is a
    // proper prefix of the other.
    bool rest_significant = first_holds_greater ? holds_other_than(a + i, len1 - i, fill)
                                                : holds_other_than(b + i, len2 - i, fill);
    if (first_holds_greater) {
      result = rest_significant ? compare_greater : compare_less;
    } else {
      result = rest_significant ? compare_less : compare_greater;
    }
    return;
  }
  if (len1 == len2) {
    result = compare_equal;
  } else if (len1 > len2) {
    result = s30lnr(buf1, fill, pos1 + common, len1 - common) > 0 ? compare_greater : compare_equal;
  } else {
    result = s30lnr(buf2, fill, pos2 + common, len2 - common) > 0 ? compare_less : compare_equal;
  }
}

bool s30eq(const void* buf1, const void* buf2, int32_t pos2, int32_t n) {
  if (n < 1) return true;
  return std::memcmp(buf1, bytes_at(buf2, pos2), static_cast<size_t>(n)) == 0;
}

bool s30eqkey(const void* keyword, const void* buf, int32_t pos, int32_t n) {
  if (n > keyword_field_size || n < 0) return false;
  const unsigned char* key = static_cast<const unsigned char*>(keyword);
  if (n > 0 && std::memcmp(key, bytes_at(buf, pos), static_cast<size_t>(n)) != 0) return false;
  return n == keyword_field_size || key[n] == ' ';
}

int32_t s30klen(const void* buf, uint8_t fill, int32_t length) {
  const unsigned char* p = static_cast<const unsigned char*>(buf);
  for (int32_t i = length; i >= 1; --i) {
    if (p[i - 1] != fill) return i;
  }
  return 0;
}

int32_t s30lnr(const void* buf, uint8_t fill, int32_t pos, int32_t length) {
  if (length < 1) return 0;
  const unsigned char* p = bytes_at(buf, pos);
  for (int32_t i = length; i >= 1; --i) {
    if (p[i - 1] != fill) return i;
  }
  return 0;
}

int32_t s30nlen(const void* buf, uint8_t byte, int32_t p, int32_t q) {
  const unsigned char* b = static_cast<const unsigned char*>(buf);
  // In 64 bits: p + 1 must not wrap when p is the largest position.
  int64_t first = p < 1 ? 1 : static_cast<int64_t>(p) + 1;
  for (int64_t i = first; i <= q; ++i) {
    if (b[i - 1] != byte) return static_cast<int32_t>(i);
  }
  return p;
}

int32_t s30len(const void* buf, uint8_t byte, int32_t length) {
  if (length < 1) return 0;
  const void* hit = std::memchr(buf, byte, static_cast<size_t>(length));
  if (hit == nullptr) return length;
  return static_cast<int32_t>(static_cast<const unsigned char*>(hit) -
                              static_cast<const unsigned char*>(buf));
}

int32_t s30lenl(const void* buf, uint8_t byte, int32_t pos, int32_t length) {
  if (length < 1) return 0;
  return s30len(bytes_at(buf, pos), byte, length);
}

void s30map(const void* table, const void* src, int32_t src_pos, void* dst, int32_t dst_pos,
            int32_t length) {
  const unsigned char* t = static_cast<const unsigned char*>(table);
  const unsigned char* s = bytes_at(src, src_pos);
  unsigned char* d = bytes_at(dst, dst_pos);
  for (int32_t i = 0; i < length; ++i) d[i] = t[s[i]];
}

void s30gkey(const void* src, int32_t src_pos, int32_t length, void* key) {
  s10mv(gkey_source_size, gkey_key_size, src, src_pos, key, 1, length);
}

uintptr_t s30gpnt(const void* buf, int32_t pos, uintptr_t& address) {
  // Integer arithmetic: a position outside the buffer gives its address
  // without forming an invalid pointer.
  address =
      reinterpret_cast<uintptr_t>(buf) + static_cast<uintptr_t>(static_cast<intptr_t>(pos)) - 1u;
  return address;
}

uintptr_t s30gad(const void* address) { return reinterpret_cast<uintptr_t>(address); }

uint32_t s30xorc4(uint32_t word1, uint32_t word2, uint32_t& out) {
  // The union of the two bit sets less their intersection.
  out = (word1 | word2) & ~(word1 & word2);
  return out;
}

void support_case_error(const char* routine, int64_t value) {
  char line[160];
  int n = std::snprintf(line, sizeof line, "%s: impossible case value %lld\n", routine,
                        static_cast<long long>(value));
  if (n > 0) {
    size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
    ssize_t ignored = write(2, line, len);
    (void)ignored;
  }
  sqlabort();
}
