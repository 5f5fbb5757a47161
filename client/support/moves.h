// Bounded moves, fills, compares and lengths over fixed-width byte fields.
//
// The SQL runtime keeps names, statement texts, packet texts and trace lines
// in fixed-width fields and addresses every byte by a 1-based position. These
// are the primitives it and the other support routines use on such fields:
// moves and fills checked against the declared size of each field (a
// violation ends the process through sqlabort), byte-wise compares, lengths
// and searches over blank- or zero-padded fields, translation through a
// 256-byte table, the exclusive or of two words and byte addresses as
// integers. Nothing here keeps state.
//
// Sizes, positions and lengths are signed 32-bit values; the bounds tests are
// computed in 64 bits so that no sum can wrap. Bytes are unsigned 0 to 255.
#pragma once

#include <cstdint>

// Compare results.
inline constexpr uint8_t compare_less = 0;
inline constexpr uint8_t compare_equal = 1;
inline constexpr uint8_t compare_greater = 2;
inline constexpr uint8_t compare_undefined = 3;

// Defined byte of a NULL column value.
inline constexpr uint8_t defined_byte_null = 0xFF;

// Size of a keyword field (keyword left-aligned, padded with blanks).
inline constexpr int32_t keyword_field_size = 12;

// Declared sizes used by s30gkey.
inline constexpr int32_t gkey_source_size = 4096;
inline constexpr int32_t gkey_key_size = 256;

// Page size of the page arrays of s10mvc.
inline constexpr int32_t move_page_size = 4096;

// ---------------------------------------------------------------- moves

// Copies `length` bytes from src[src_pos] to dst[dst_pos] (1-based), first
// byte first, so that a move to a lower position inside one buffer is right.
// Requires src_pos >= 1, dst_pos >= 1, length >= 0,
// src_pos + length - 1 <= src_size and dst_pos + length - 1 <= dst_size;
// otherwise nothing is written and the process ends through sqlabort.
// Length 0 copies nothing, also at position size + 1.
void s10mv(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
           int32_t dst_pos, int32_t length);

// As s10mv, but copies from the last byte downward, so that a move to a
// higher position inside one buffer is right.
void s10mvr(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
            int32_t dst_pos, int32_t length);

// As s10mv on arrays of consecutive 4096-byte pages; the sizes are those of
// the whole arrays and positions run across page ends.
void s10mvc(int32_t src_size, int32_t dst_size, const void* src, int32_t src_pos, void* dst,
            int32_t dst_pos, int32_t length);

// Further names of s10mv, used at different call sites. Each further name
// of a routine in this file is a reference to the routine itself.
inline constexpr auto& s10mv1 = s10mv;
inline constexpr auto& s10mv2 = s10mv;
inline constexpr auto& s10mv3 = s10mv;
inline constexpr auto& s10mv4 = s10mv;
inline constexpr auto& s10mv5 = s10mv;
inline constexpr auto& s10mv6 = s10mv;
inline constexpr auto& s10mv7 = s10mv;
inline constexpr auto& s10mv8 = s10mv;
inline constexpr auto& s10mv9 = s10mv;
inline constexpr auto& s10mv10 = s10mv;
inline constexpr auto& s10mv11 = s10mv;
inline constexpr auto& s10mv12 = s10mv;
inline constexpr auto& s10mv13 = s10mv;
inline constexpr auto& s10mv14 = s10mv;
inline constexpr auto& s10mv15 = s10mv;
inline constexpr auto& s10mv16 = s10mv;
inline constexpr auto& s10mv17 = s10mv;
inline constexpr auto& s10mv18 = s10mv;
inline constexpr auto& s10mv19 = s10mv;
inline constexpr auto& s10mv20 = s10mv;

// ---------------------------------------------------------------- fills

// Writes `length` copies of `fill` from buf[pos] (1-based). Requires
// pos >= 1, length >= 0 and pos + length - 1 <= size, else the process ends
// through sqlabort. Length 0 writes nothing.
void s10fil(int32_t size, void* buf, int32_t pos, int32_t length, uint8_t fill);

inline constexpr auto& s10fil1 = s10fil;
inline constexpr auto& s10fil2 = s10fil;
inline constexpr auto& s10fil3 = s10fil;
inline constexpr auto& s10fil4 = s10fil;
inline constexpr auto& s10fil5 = s10fil;
inline constexpr auto& s10fil6 = s10fil;

// ---------------------------------------------------------------- compares
// The compares read only; they do not check their ranges against a size.

// Byte-wise over the shorter length; the first differing byte decides; with
// an equal common part the longer range is greater. Two ranges of length < 1
// are equal; a range of length < 1 is less than any longer one.
void s30cmp(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result);
inline constexpr auto& s30cmp1 = s30cmp;
inline constexpr auto& s30cmp2 = s30cmp;
inline constexpr auto& s30cmp3 = s30cmp;

// As s30cmp, but trailing zero bytes of the longer range are insignificant.
void s30lcm(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result);
inline constexpr auto& s30lcm1 = s30lcm;
inline constexpr auto& s30lcm2 = s30lcm;
inline constexpr auto& s30lcm3 = s30lcm;

// Compares two column values, each range beginning with its defined byte:
// 3 when either length is below 1 or either defined byte is 0xFF; else the
// values after the defined bytes are ordered with trailing bytes equal to the
// first range's defined byte removed, a proper prefix being less.
void s30luc(const void* buf1, int32_t pos1, int32_t len1, const void* buf2, int32_t pos2,
            int32_t len2, uint8_t& result);
inline constexpr auto& s30luc1 = s30luc;

// True when the first n bytes of buf1 equal the n bytes of buf2 from pos2
// (also for n < 1).
bool s30eq(const void* buf1, const void* buf2, int32_t pos2, int32_t n);
inline constexpr auto& s30eq1 = s30eq;

// True when the first n bytes of the 12-byte keyword field equal the n bytes
// of buf from pos and the keyword ends there (n = 12 or its byte n + 1 is a
// blank). False for n > 12 (and for n < 0).
bool s30eqkey(const void* keyword, const void* buf, int32_t pos, int32_t n);

// ---------------------------------------------------------------- lengths

// Position of the last byte in 1..length that differs from `fill`; 0 when
// all are fill bytes or length < 1.
int32_t s30klen(const void* buf, uint8_t fill, int32_t length);

// Count from pos up to and including the last byte of the range that differs
// from `fill`; 0 when all are fill bytes or length < 1.
int32_t s30lnr(const void* buf, uint8_t fill, int32_t pos, int32_t length);
inline constexpr auto& s30lnr1 = s30lnr;

// First position in p + 1..q whose byte differs from `byte`; p when none.
int32_t s30nlen(const void* buf, uint8_t byte, int32_t p, int32_t q);

// Number of bytes before the first occurrence of `byte` in 1..length;
// length when it does not occur.
int32_t s30len(const void* buf, uint8_t byte, int32_t length);
inline constexpr auto& s30len1 = s30len;
inline constexpr auto& s30len2 = s30len;
inline constexpr auto& s30len3 = s30len;
inline constexpr auto& s30len4 = s30len;

// Number of bytes from pos before the first occurrence of `byte` in the
// range of `length` bytes; length when it does not occur.
int32_t s30lenl(const void* buf, uint8_t byte, int32_t pos, int32_t length);

// ---------------------------------------------------------------- others

// dst[dst_pos + i] = table[src[src_pos + i]] for i = 0..length - 1; no
// bounds check. The source and destination may be the same range.
void s30map(const void* table, const void* src, int32_t src_pos, void* dst, int32_t dst_pos,
            int32_t length);

// Bounded move of `length` bytes from src (declared size 4096) at src_pos to
// the start of key (declared size 256).
void s30gkey(const void* src, int32_t src_pos, int32_t length, void* key);

// Address of the byte at a 1-based position as an integer of pointer width:
// stores it in `address` and returns it.
uintptr_t s30gpnt(const void* buf, int32_t pos, uintptr_t& address);
inline constexpr auto& s30gbuf = s30gpnt;

// An address as an integer of pointer width, unchanged.
uintptr_t s30gad(const void* address);
inline constexpr auto& s30gad1 = s30gad;
inline constexpr auto& s30gad2 = s30gad;
inline constexpr auto& s30gad3 = s30gad;
inline constexpr auto& s30gad4 = s30gad;
inline constexpr auto& s30gad5 = s30gad;
inline constexpr auto& s30gad6 = s30gad;
inline constexpr auto& s30gad7 = s30gad;

// Exclusive or of two 32-bit words: stores it in `out` and returns it.
uint32_t s30xorc4(uint32_t word1, uint32_t word2, uint32_t& out);

// ---------------------------------------------------------------- failure

// An impossible case value inside a support routine: writes one line naming
// the routine and the value to standard error and ends the process through
// sqlabort. Never returns.
[[noreturn]] void support_case_error(const char* routine, int64_t value);
