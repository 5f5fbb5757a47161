// The UCS-2 text library: length, copies, appends, comparisons, searches,
// conversions to and from 8-bit text, numbers, trimming and environment
// look-up on the gateway's UCString, plus the few 8-bit helpers that sit
// beside them (bounded piece copies, trimming, path slashes, 32-bit decimal
// readers). Every bounded copy keeps exactly the bound its callers rely on;
// some bounds are deliberately asymmetric (see the comments in ucstring.h).
#include "gateway/base/ucstring.h"

#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>

// Handles texts as byte pairs, low byte first, so lengths count units while buffer sizes count
// bytes, and dividing a size by two gives its capacity in units. Small helpers read, write and
// widen single units, and the larger routines build on them. Several appends find the end of the
// text and pass the rest to a copy routine; the length-first comparisons measure both texts and
// then call their bounded forms. Number conversion narrows into a local buffer and goes on to the
// 32-bit readers, which share one digit parser. Nothing is remembered between calls, and results
// go into the caller's buffers.
const UCString UCNULL[2] = {0, 0};
static_assert(sizeof(UCNULL) == 2, "the empty text is one zero unit");
static_assert(sizeof(UCString) == 1, "texts are addressed by byte");

namespace {

// Unit i of a text, assembled from its low and high byte.
inline unsigned unit_at(const UCString* t, size_t i) {
  // The bytes are combined by shifting, so the result does not depend on the host's byte order or
  // on the alignment of the text. Bytes 0x41, 0x01 give 0x0141.
  return static_cast<unsigned>(t[2 * i]) | (static_cast<unsigned>(t[2 * i + 1]) << 8);
}

inline void set_unit(UCString* t, size_t i, unsigned u) {
  t[2 * i] = static_cast<UCString>(u & 0xFF);
  t[2 * i + 1] = static_cast<UCString>((u >> 8) & 0xFF);
}

inline void widen_at(UCString* t, size_t i, char c) {
  // The cast maps a negative plain char to 128 to 255, so the high byte can be 0 for every input.
  t[2 * i] = static_cast<UCString>(c);
  t[2 * i + 1] = 0;
}

// The 8-bit value of a unit: its low byte below 256, else 0.
inline unsigned char narrow_unit(unsigned u) { return u < 256 ? static_cast<unsigned char>(u) : 0; }

// Lower-case mapping of a character taken as a signed char, as the C
// library's tolower does with a plain char in the C locale.
inline int fold_signed(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Lower-case mapping of a byte value 0 to 255.
inline int fold_byte(unsigned b) { return std::tolower(static_cast<int>(b & 0xFF)); }

// The value of a unit as a signed character (a unit of 256 or more is 0).
inline int signed_value(unsigned u) {
  // Byte 0xE9 becomes -23, so characters from 128 up sort before ASCII in the comparisons that use
  // this.
  return static_cast<int>(static_cast<signed char>(narrow_unit(u)));
}

inline bool is_space_unit(unsigned u) {
  // The range test must come before isspace, which is defined only for unsigned char values and
  // EOF.
  return u != 0 && u < 256 && std::isspace(static_cast<int>(u)) != 0;
}

// Reads the unsigned magnitude of a decimal number as strtol does (white
// space, sign, digits); saturates at `cap`. Returns false when there were no
// digits.
bool read_decimal(const char* text, uint64_t cap, uint64_t* magnitude, bool* negative,
                  const char** end) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  *negative = false;
  if (*p == '+' || *p == '-') {
    *negative = (*p == '-');
    ++p;
  }
  // Without a digit the end pointer goes back to the very start, before any white space or sign
  // that was skipped, so "  -x" counts as nothing read.
  if (*p < '0' || *p > '9') {
    if (end) *end = text;
    *magnitude = 0;
    return false;
  }
  uint64_t m = 0;
  while (*p >= '0' && *p <= '9') {
    // Once m has passed the cap, further digits are consumed but no longer added. That keeps m at
    // or below 10 * cap + 9, far from 64-bit overflow with the caps used here, and still leaves
    // the end pointer behind the whole number.
    if (m <= cap) m = m * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  if (m > cap) m = cap;
  if (end) *end = p;
  *magnitude = m;
  return true;
}

}  // namespace

// ---- Length, copy and widen -------------------------------------------------

size_t uc_strlen(const UCString* text) {
  size_t n = 0;
  while (text[2 * n] != 0 || text[2 * n + 1] != 0) ++n;
  return n;
}

int uc_strcpy(UCString* dst, const UCString* src) {
  // The length is taken before anything moves, and memmove allows the two texts to overlap. The
  // extra unit is the terminator.
  std::memmove(dst, src, 2 * (uc_strlen(src) + 1));
  return 1;
}

int uc_strncpy(UCString* dst, const UCString* src, size_t n) {
  // A terminator inside the n units does not stop the copy, so src must really hold n readable
  // units.
  std::memmove(dst, src, 2 * n);
  return 1;
}

// Here size limits the units copied, not the space used. With size 10 and a longer source, units 0
// to 4 are copied and the terminator goes to unit 5, bytes 10 and 11, so dst needs 12 bytes.
UCString* uc_charstrncpynull(UCString* dst, const UCString* src, size_t size) {
  size_t limit = size / 2;
  size_t i = 0;
  for (; i < limit; ++i) {
    unsigned u = unit_at(src, i);
    set_unit(dst, i, u);
    if (u == 0) break;
  }
  // After an early stop this rewrites the zero just copied; after a full run it adds the missing
  // terminator.
  set_unit(dst, i, 0);
  return dst + 2 * i;
}

UCString* uc_ascstrcpy(UCString* dst, const char* src) {
  size_t i = 0;
  do {
    widen_at(dst, i, src[i]);
  } while (src[i++] != '\0');
  return dst;
}

UCString* uc_ascstrncpy(UCString* dst, const char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    widen_at(dst, i, src[i]);
    // The returned position is that of the zero unit, so a following append overwrites it and
    // continues the text.
    if (src[i] == '\0') return dst + 2 * i;
  }
  return dst + 2 * n;
}

UCString* uc_2uc(UCString* dst, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) widen_at(dst, i, bytes[i]);
  return dst + 2 * n;
}

// A size of 0 lifts the buffer limit, and dst must then have room for n + 1 units. With size 10
// and n = 20 at most 4 characters are stored, leaving the fifth unit for the terminator. The
// result is smaller still when src ends earlier.
size_t uc_asc2unicode(size_t size, UCString* dst, size_t n, const char* src) {
  size_t m = n;
  if (size != 0) {
    if (size < 2) return 0;  // no room even for the terminator
    if (m > size / 2 - 1) m = size / 2 - 1;
  }
  // Never read past the source's own end.
  size_t i = 0;
  for (; i < m && src[i] != '\0'; ++i) widen_at(dst, i, src[i]);
  set_unit(dst, i, 0);
  return i;
}

// ---- Bounded copy and append ------------------------------------------------

size_t uc_strcpymax_list(size_t size, UCString* dst, const UCString* const* pieces, size_t count) {
  if (size == 0 || dst == nullptr || count == 0 || pieces[0] == nullptr) return 0;
  const size_t capacity = size / 2;
  // A size of 1 cannot hold even a terminator; without this test capacity - 1 would wrap to a huge
  // room.
  if (capacity < 1) return 0;
  size_t p = 0;
  for (size_t k = 0; k < count && pieces[k] != nullptr; ++k) {
    const UCString* s = pieces[k];
    // One unit stays reserved for the terminator, and p never exceeds capacity - 1, so the
    // subtraction cannot wrap. With size 10, the pieces "abc" and "def" give p = 3, then a room of
    // 1, and the result is "abcd".
    size_t room = capacity - 1 - p;
    size_t i = 0;
    for (; i < room && unit_at(s, i) != 0; ++i) set_unit(dst, p + i, unit_at(s, i));
    p += i;
    set_unit(dst, p, 0);
    if (p == capacity - 1) break;
  }
  return p;
}

size_t uc_ascstrcpymax_list(size_t size, UCString* dst, const char* const* pieces, size_t count) {
  if (size == 0 || dst == nullptr || count == 0 || pieces[0] == nullptr) return 0;
  const size_t capacity = size / 2;
  if (capacity < 1) return 0;
  size_t p = 0;
  for (size_t k = 0; k < count && pieces[k] != nullptr; ++k) {
    const char* s = pieces[k];
    size_t room = capacity - 1 - p;
    size_t i = 0;
    for (; i < room && s[i] != '\0'; ++i) widen_at(dst, p + i, s[i]);
    p += i;
    set_unit(dst, p, 0);
    // A piece that adds nothing ends the list here, so "a", "", "b" yields "a", whereas
    // uc_strcpymax_list would yield "ab".
    if (i == 0 || p == capacity - 1) break;
  }
  return p;
}

namespace {

// The shared walk of strcpymax and strcatmax, starting at position p.
size_t copy_pieces8(size_t size, char* dst, size_t p, const char* const* pieces, size_t count) {
  for (size_t k = 0; k < count && pieces[k] != nullptr; ++k) {
    const char* s = pieces[k];
    size_t room = size - 1 - p;
    size_t i = 0;
    for (; i < room && s[i] != '\0'; ++i) dst[p + i] = s[i];
    p += i;
    dst[p] = '\0';
    if (p == size - 1) break;
  }
  return p;
}

}  // namespace

size_t strcpymax_list(size_t size, char* dst, const char* const* pieces, size_t count) {
  if (size == 0 || dst == nullptr || count == 0 || pieces[0] == nullptr) return 0;
  return copy_pieces8(size, dst, 0, pieces, count);
}

char* strcatmax_list(size_t size, char* dst, const char* const* pieces, size_t count) {
  if (size == 0 || dst == nullptr || count == 0 || pieces[0] == nullptr) return dst;
  // The scan is bounded by size, so a buffer without a NUL is not read past its end; it then gives
  // p = size and is left as it was.
  size_t p = strnlen(dst, size);
  if (p >= size - 1) return dst;  // no room, or a text that does not fit its buffer
  copy_pieces8(size, dst, p, pieces, count);
  return dst;
}

UCString* uc_strcat(UCString* dst, const UCString* src) {
  // The end of dst is where its old terminator stands, and the copy overwrites it and brings its
  // own.
  uc_strcpy(dst + 2 * uc_strlen(dst), src);
  return dst;
}

UCString* uc_ascstrcat(UCString* dst, const char* src) {
  uc_ascstrcpy(dst + 2 * uc_strlen(dst), src);
  return dst;
}

UCString* uc_strcatmax(size_t size, UCString* dst, const UCString* src) {
  if (size < 2 || dst == nullptr || src == nullptr) return dst;
  const size_t capacity = size / 2;
  size_t p = 0;
  while (p < capacity && unit_at(dst, p) != 0) ++p;
  // Covers both a text that already fills the buffer and one with no terminator within it; dst
  // stays unchanged.
  if (p >= capacity - 1) return dst;
  for (size_t i = 0; p < capacity - 1 && unit_at(src, i) != 0; ++i, ++p) {
    set_unit(dst, p, unit_at(src, i));
  }
  set_unit(dst, p, 0);
  return dst;
}

// Returns only the number of characters added, not the new length. With size 20 and 3 characters
// present, the room is 20 - 6 - 2 = 12 bytes, which takes 5 more characters, so the text ends at
// 8.
size_t uc_ascstrcatmax(size_t size, UCString* dst, const char* src) {
  if (size == 0 || dst == nullptr || src == nullptr) return 0;
  size_t len = 0;
  while (2 * len + 1 < size && unit_at(dst, len) != 0) ++len;
  // This must come before the subtraction below, which would otherwise wrap or hand on a room of
  // 0.
  if (2 * len + 2 >= size) return 0;
  size_t room = size - 2 * len - 2;
  return uc_ascstrcpymax(room, dst + 2 * len, src, nullptr);
}

// ---- Comparison -----------------------------------------------------------------

int uc_strncmp(const UCString* a, const UCString* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int la = a[2 * i], lb = b[2 * i];
    if (la != lb) return la - lb;
    int ha = a[2 * i + 1], hb = b[2 * i + 1];
    if (ha != hb) return ha - hb;
    if (la == 0 && ha == 0) return 0;
  }
  return 0;
}

// Since length decides first, "b" sorts before "aa". The order is consistent but not alphabetical,
// so sorting and searching must both use this same function.
int uc_strcmp(const UCString* a, const UCString* b) {
  size_t la = uc_strlen(a), lb = uc_strlen(b);
  if (la < lb) return -1;
  if (la > lb) return 1;
  return uc_strncmp(a, b, la);
}

// There is no stop at a terminator, so both texts must hold n readable units; uc_strcasecmp
// ensures this by comparing equal lengths only.
int uc_strncasecmp(const UCString* a, const UCString* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned la = a[2 * i], lb = b[2 * i];
    int d;
    if (la != lb) {
      d = fold_byte(la) - fold_byte(lb);
    } else {
      d = fold_byte(a[2 * i + 1]) - fold_byte(b[2 * i + 1]);
    }
    if (d != 0) return d;
  }
  return 0;
}

int uc_strcasecmp(const UCString* a, const UCString* b) {
  size_t la = uc_strlen(a), lb = uc_strlen(b);
  if (la < lb) return -1;
  if (la > lb) return 1;
  return uc_strncasecmp(a, b, la);
}

int uc_ascstrncmp(const UCString* u, const char* a, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int vu = signed_value(unit_at(u, i));
    int va = static_cast<int>(static_cast<signed char>(a[i]));
    if (vu != va) return vu - va;
    if (va == 0) return 0;  // both ended (a unit of 256 or more reads as an end)
  }
  return 0;
}

// Once the lengths match, lu bounds both texts, and the walk stays in front of both terminators.
int uc_ascstrcmp(const UCString* u, const char* a) {
  size_t lu = uc_strlen(u), la = std::strlen(a);
  if (lu < la) return -1;
  if (lu > la) return 1;
  return uc_ascstrncmp(u, a, lu);
}

int uc_ascstrcasecmp(const UCString* u, const char* a) {
  size_t i = 0;
  // The loop only finds the first differing position or the end of a text; the return line
  // computes the result there. For "a" against "ab" it stops at position 1 and returns 0 - 98 =
  // -98.
  while (unit_at(u, i) != 0 && a[i] != '\0') {
    int cu = fold_signed(signed_value(unit_at(u, i)));
    int ca = fold_signed(static_cast<signed char>(a[i]));
    if (cu != ca) break;
    ++i;
  }
  return fold_signed(signed_value(unit_at(u, i))) - fold_signed(static_cast<signed char>(a[i]));
}

int uc_ascstrncasecmp(const UCString* u, const char* a, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int cu = fold_signed(signed_value(unit_at(u, i)));
    int ca = fold_signed(static_cast<signed char>(a[i]));
    if (cu != ca) return cu - ca;
    // Equal values of 0 mean both sides ended, so nothing behind the end of a is read.
    if (ca == 0) return 0;
  }
  return 0;
}

// ---- Search and replace -----------------------------------------------------

UCString* uc_strstr(const UCString* text, const UCString* needle) {
  size_t len = uc_strlen(text);
  size_t nlen = uc_strlen(needle);
  if (len == 0 || nlen > len) return nullptr;
  for (size_t p = 0; p + nlen <= len && p < len; ++p) {
    if (uc_strncmp(text + 2 * p, needle, nlen) == 0) return const_cast<UCString*>(text + 2 * p);
  }
  return nullptr;
}

UCString* uc_strascchr(const UCString* text, int c) {
  // The cast lets a caller pass a plain char that is negative: -23 finds the unit 0xE9.
  const unsigned char want = static_cast<unsigned char>(c);
  for (size_t i = 0;; ++i) {
    unsigned u = unit_at(text, i);
    // The end test comes before the match, so a search for 0 gives nullptr and not the terminator.
    if (u == 0 || u >= 256) return nullptr;
    if (u == want) return const_cast<UCString*>(text + 2 * i);
  }
}

UCString* uc_ascstrchr(const UCString* text, int c) {
  for (size_t i = 0;; ++i) {
    unsigned u = unit_at(text, i);
    if (u == 0) return nullptr;
    // No narrowing takes place here, so a negative c turns into a huge value that matches no unit,
    // and units of 256 or more are passed over.
    if (u == static_cast<unsigned>(c)) return const_cast<UCString*>(text + 2 * i);
  }
}

UCString* uc_strascstr(const UCString* text, const char* a) {
  size_t len = uc_strlen(text);
  size_t alen = std::strlen(a);
  for (size_t p = 0;; ++p) {
    unsigned u = unit_at(text, p);
    if (u == 0 || u >= 256) return nullptr;
    // Only the one position where the remaining length equals that of a is compared. For "a.txt"
    // and ".txt" that is p = 1, since 5 - 1 = 4. An empty a is never found, because the scan ends
    // at the terminator first.
    if (len - p == alen && uc_ascstrncmp(text + 2 * p, a, alen) == 0) {
      return const_cast<UCString*>(text + 2 * p);
    }
  }
}

UCString* uc_ascSubstChar(UCString* text, int from, int to) {
  if (from == to) return text;
  UCString* p = text;
  while ((p = uc_ascstrchr(p, from)) != nullptr) {
    widen_at(p, 0, static_cast<char>(to));
    // Writing 0 cuts the text at this point; going on would search behind its new end.
    if (to == 0) break;
    p += 2;
  }
  return text;
}

// ---- Conversion, numbers, trimming, environment and paths ------------------

int uc_2ascii(size_t size, char* out, const UCString* text) {
  if (size == 0) return 0;
  size_t i = 0;
  // Room for the NUL is kept in the condition, so size 1 writes only the NUL. A unit of 256 or
  // more is stored as a zero byte, and C string functions then see the text end there.
  for (; i + 1 < size; ++i) {
    unsigned u = unit_at(text, i);
    if (u == 0) break;
    out[i] = static_cast<char>(narrow_unit(u));
  }
  out[i] = '\0';
  return 1;
}

int32_t uc_tol(const UCString* text) {
  // Holds 99 characters and the NUL; digits beyond that are cut off before the number is read.
  char buf[100];
  uc_2ascii(sizeof buf, buf, text);
  return strtol32(buf, nullptr);
}

int uc_toi(const UCString* text) { return static_cast<int>(uc_tol(text)); }

uint32_t uc_toul(const UCString* text) {
  char buf[100];
  uc_2ascii(sizeof buf, buf, text);
  uint32_t v = strtoul32(buf, nullptr);
  // Too large a number and the text "-1" both reach UINT32_MAX in strtoul32, so they give 0 here
  // as well.
  return v == UINT32_MAX ? 0 : v;
}

UCString* uc_trim(UCString* text) {
  if (text == nullptr) return nullptr;
  size_t len = uc_strlen(text);
  size_t start = 0;
  while (start < len && is_space_unit(unit_at(text, start))) ++start;
  size_t end = len;
  while (end > start && is_space_unit(unit_at(text, end - 1))) --end;
  // The move leaves out the terminator, which the next step writes. For "  ab " start is 2 and end
  // is 4, so two units move to the front and unit 2 becomes zero. A text of white space only
  // becomes empty.
  if (start > 0) std::memmove(text, text + 2 * start, 2 * (end - start));
  set_unit(text, end - start, 0);
  return text;
}

char* trim(char* text) {
  if (text == nullptr) return nullptr;
  size_t len = std::strlen(text);
  size_t start = 0;
  while (start < len && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  size_t end = len;
  while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  // The ranges can overlap, which rules out memcpy; the NUL follows separately, as in uc_trim.
  if (start > 0) std::memmove(text, text + start, end - start);
  text[end - start] = '\0';
  return text;
}

int uc_getenv(size_t size, UCString* out, const UCString* name) {
  size_t len = uc_strlen(name);
  // One byte per unit plus the NUL is enough, since narrowing gives one byte for each unit.
  char* scratch = static_cast<char*>(std::malloc(len + 1));
  if (scratch == nullptr) return 0;
  uc_2ascii(len + 1, scratch, name);
  const char* value = std::getenv(scratch);
  // The value points into the environment and not into scratch, so the name can be freed before
  // the value is used.
  std::free(scratch);
  if (value == nullptr) return 0;
  return uc_asc2unicode(size, out, std::strlen(value), value) > 0 ? 1 : 0;
}

void ForceDirPath(char* path) {
  if (path == nullptr) return;
  // Each replacement is one byte for one byte, so the length stays the same and no size is needed.
  for (char* p = path; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
}

void ForceUrlPath(char* path) { ForceDirPath(path); }

// ---- 32-bit decimal readers -------------------------------------------------

int32_t strtol32(const char* text, const char** end) {
  uint64_t m;
  bool negative;
  // The cap is one above INT32_MAX, just enough to represent the magnitude of INT32_MIN.
  if (!read_decimal(text, uint64_t{1} << 31, &m, &negative, end)) return 0;
  // The magnitude 2147483648 is handled apart, because it does not fit an int32_t and could not be
  // negated as one.
  if (negative) return m >= (uint64_t{1} << 31) ? INT32_MIN : -static_cast<int32_t>(m);
  return m > INT32_MAX ? INT32_MAX : static_cast<int32_t>(m);
}

uint32_t strtoul32(const char* text, const char** end) {
  uint64_t m;
  bool negative;
  // A cap one above UINT32_MAX keeps an exact 4294967295 apart from a number that is too large.
  if (!read_decimal(text, uint64_t{UINT32_MAX} + 1, &m, &negative, end)) return 0;
  // Saturation comes before the sign, so a magnitude that is too large gives UINT32_MAX even with
  // a minus.
  if (m > UINT32_MAX) return UINT32_MAX;
  uint32_t v = static_cast<uint32_t>(m);
  // Unsigned subtraction wraps by definition: "-5" gives 4294967291.
  return negative ? static_cast<uint32_t>(0u - v) : v;
}
