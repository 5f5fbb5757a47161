// The gateway's text type and the free functions that work on it.
//
// A UCString is a sequence of 16-bit code units, each stored as two bytes
// with the low byte first whatever the host's byte order, ended by a unit
// whose two bytes are both 0. It is addressed as bytes (unit i is bytes 2i
// and 2i+1), so a UCString buffer is declared as `UCString buf[1002]` and
// every size that goes with one is a count of bytes: a buffer of S bytes
// holds at most S/2 - 1 characters plus the terminator.
//
// 8-bit text is an ordinary NUL-terminated `char` string. Widening turns
// byte b into the unit (b, 0); narrowing keeps units below 256 and turns the
// others into the byte 0.
//
// The bounded piece copies take their pieces after the buffer and need a
// trailing nullptr, which the compiler checks:
//   uc_strcpymax(sizeof buf, buf, a, b, nullptr);
// None of the functions allocates a result; they write into buffers that the
// caller owns and sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>

// One byte of UCS-2 text; see above.
using UCString = unsigned char;

// The empty UCString: a single zero unit.
extern const UCString UCNULL[2];

// ---- Length, copy and widen -------------------------------------------------

// Number of units before the terminator.
size_t uc_strlen(const UCString* text);
// Copies src with its terminator, unbounded; returns 1.
int uc_strcpy(UCString* dst, const UCString* src);
// Copies exactly n units whatever they hold, no terminator; returns 1.
int uc_strncpy(UCString* dst, const UCString* src, size_t n);
// Copies units until src's terminator or size/2 units have been copied, then
// writes a terminator behind the last unit copied (dst needs room for
// size/2 + 1 units); returns a pointer to that terminator. A size below 2
// writes only the terminator at dst.
UCString* uc_charstrncpynull(UCString* dst, const UCString* src, size_t size);
// Widens src with its terminator, unbounded; returns dst.
UCString* uc_ascstrcpy(UCString* dst, const char* src);
// Widens at most n characters, stopping after it has widened a NUL; no
// terminator when n characters were copied. Returns the position after the
// last unit written, or the position of the copied zero unit; n = 0: dst.
UCString* uc_ascstrncpy(UCString* dst, const char* src, size_t n);
// Widens exactly n bytes (zero bytes included), no terminator; returns the
// position behind the last unit.
UCString* uc_2uc(UCString* dst, const char* bytes, size_t n);
// Widens m characters and terminates: m = n when size is 0, else the smaller
// of n and size/2 - 1. Returns m.
size_t uc_asc2unicode(size_t size, UCString* dst, size_t n, const char* src);

// ---- Bounded copy and append ------------------------------------------------

// Worker forms of the piece copies: `pieces` holds `count` pointers, the
// list ends at the first null pointer or after `count` entries.
size_t uc_strcpymax_list(size_t size, UCString* dst, const UCString* const* pieces, size_t count);
size_t uc_ascstrcpymax_list(size_t size, UCString* dst, const char* const* pieces, size_t count);
size_t strcpymax_list(size_t size, char* dst, const char* const* pieces, size_t count);
char* strcatmax_list(size_t size, char* dst, const char* const* pieces, size_t count);

namespace ucstring_detail {
template <class... P>
constexpr bool ends_with_nullptr() {
  if constexpr (sizeof...(P) == 0) {
    return false;
  } else {
    using Last = std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>;
    return std::is_same_v<std::decay_t<Last>, std::nullptr_t>;
  }
}
}  // namespace ucstring_detail

// Copies the UCString pieces one after another, each taking as many units as
// still fit, terminated after every piece; stops when the text holds
// size/2 - 1 characters or at the null pointer; an empty piece contributes
// nothing. Returns the number of characters copied. Size 0 or a NULL dst:
// 0, nothing written; a NULL first piece: 0, dst untouched.
template <class... P>
size_t uc_strcpymax(size_t size, UCString* dst, P... pieces) {
  static_assert(ucstring_detail::ends_with_nullptr<P...>(), "piece list must end with nullptr");
  const UCString* list[] = {static_cast<const UCString*>(pieces)...};
  return uc_strcpymax_list(size, dst, list, sizeof...(P));
}

// As uc_strcpymax with widened 8-bit pieces, except that an empty piece, or a
// piece of which nothing fits, ends the list.
template <class... P>
size_t uc_ascstrcpymax(size_t size, UCString* dst, P... pieces) {
  static_assert(ucstring_detail::ends_with_nullptr<P...>(), "piece list must end with nullptr");
  const char* list[] = {static_cast<const char*>(pieces)...};
  return uc_ascstrcpymax_list(size, dst, list, sizeof...(P));
}

// The 8-bit form of uc_strcpymax: at most size - 1 characters.
template <class... P>
size_t strcpymax(size_t size, char* dst, P... pieces) {
  static_assert(ucstring_detail::ends_with_nullptr<P...>(), "piece list must end with nullptr");
  const char* list[] = {static_cast<const char*>(pieces)...};
  return strcpymax_list(size, dst, list, sizeof...(P));
}

// Appends the pieces behind dst's current text by the rule of strcpymax (the
// whole text at most size - 1 characters); returns dst. Size 0 or a NULL
// dst: nothing happens.
template <class... P>
char* strcatmax(size_t size, char* dst, P... pieces) {
  static_assert(ucstring_detail::ends_with_nullptr<P...>(), "piece list must end with nullptr");
  const char* list[] = {static_cast<const char*>(pieces)...};
  return strcatmax_list(size, dst, list, sizeof...(P));
}

// Appends src behind dst's text, unbounded; returns dst.
UCString* uc_strcat(UCString* dst, const UCString* src);
// Appends widened src, unbounded; returns dst.
UCString* uc_ascstrcat(UCString* dst, const char* src);
// Appends src so that the whole text holds at most size/2 - 1 characters;
// returns dst.
UCString* uc_strcatmax(size_t size, UCString* dst, const UCString* src);
// Appends widened src with a room of size - 2*(current length) - 2 bytes
// handed to uc_ascstrcpymax, so the whole text holds at most size/2 - 2
// characters; returns the number of characters appended (0 for size 0, a
// NULL dst, or no room left).
size_t uc_ascstrcatmax(size_t size, UCString* dst, const char* src);

// ---- Comparison (0 equal, negative when the first operand sorts first) ----

// Lengths first (shorter is -1, longer 1), then uc_strncmp over the length.
int uc_strcmp(const UCString* a, const UCString* b);
// Unit by unit over at most n units: difference of the low bytes, else of
// the high bytes; stops equal after a terminator that both share.
int uc_strncmp(const UCString* a, const UCString* b, size_t n);
// Lengths first, then uc_strncasecmp over the length.
int uc_strcasecmp(const UCString* a, const UCString* b);
// Exactly n units, folded by the C library's lower-case mapping.
int uc_strncasecmp(const UCString* a, const UCString* b, size_t n);
// Lengths first (units against bytes), then uc_ascstrncmp.
int uc_ascstrcmp(const UCString* u, const char* a);
// Over at most n positions; a unit of 256 or more counts as 0; difference
// as signed characters.
int uc_ascstrncmp(const UCString* u, const char* a, size_t n);
// Walks both texts comparing lower-case forms; 0 for equal texts.
int uc_ascstrcasecmp(const UCString* u, const char* a);
// Over at most n positions, lower-case forms.
int uc_ascstrncasecmp(const UCString* u, const char* a, size_t n);

// ---- Search and replace -----------------------------------------------------

// First position of needle in text; NULL when none or when text is empty.
UCString* uc_strstr(const UCString* text, const UCString* needle);
// First unit whose byte value equals c; a unit of 256 or more ends the
// search with NULL.
UCString* uc_strascchr(const UCString* text, int c);
// First unit with high byte 0 and low byte c (ASCII 1 to 127).
UCString* uc_ascstrchr(const UCString* text, int c);
// Position from which the rest of text equals a exactly (a tail match);
// scanning stops at a unit that is 0 or 256 or more.
UCString* uc_strascstr(const UCString* text, const char* a);
// Replaces every unit `from` (ASCII) by `to`, in place; returns text.
UCString* uc_ascSubstChar(UCString* text, int from, int to);

// ---- Conversion, numbers, trimming, environment and paths ------------------

// Narrows the first min(length, size - 1) units and writes a NUL behind
// them; returns 1; size 0 returns 0 and writes nothing.
int uc_2ascii(size_t size, char* out, const UCString* text);
// strtol of the first 99 characters in base 10, with 32-bit range rules.
int32_t uc_tol(const UCString* text);
// The same, as int.
int uc_toi(const UCString* text);
// strtoul of the first 99 characters in base 10, 32-bit; 4294967295 gives 0.
uint32_t uc_toul(const UCString* text);
// Removes leading and trailing white space (units below 256) in place and
// moves the rest to the start; returns text, NULL for NULL.
UCString* uc_trim(UCString* text);
// The same on 8-bit text.
char* trim(char* text);
// Looks the environment variable up and widens its value into out by
// uc_asc2unicode with that size (0 = unbounded). Returns 1 when at least one
// character was stored, 0 when unset, empty or out of memory.
int uc_getenv(size_t size, UCString* out, const UCString* name);
// Backslashes become slashes, in place.
void ForceDirPath(char* path);
void ForceUrlPath(char* path);

// ---- 32-bit decimal readers -------------------------------------------------

// The C library's strtol/strtoul in base 10 (leading white space and a sign
// allowed, conversion stops at the first non-digit, 0 without digits), with
// the range of 32-bit integers: strtol32 saturates at INT32_MAX/INT32_MIN,
// strtoul32 at UINT32_MAX and negates a negative value modulo 2^32. `end`,
// when not NULL, receives the position behind the digits (text itself when
// there were none).
int32_t strtol32(const char* text, const char** end);
uint32_t strtoul32(const char* text, const char** end);
