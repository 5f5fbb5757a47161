// The name scrambler: names that should not stand in a file as plain text
// (the owner of the user-key file) are kept as a `cryptname` of six 32-bit
// words, and each word can be written as a 20-character decimal field for
// storage in a text-like file. The transformation is keyless and
// deterministic, so a freshly scrambled name compares equal to a stored one.
#pragma once

#include <cstdint>

constexpr int sql21_name_width = 18;     // a name: 18 characters, blank-padded
constexpr int sql21_crypt_words = 6;     // a cryptname: six 32-bit signed words
constexpr int sql21_field_width = 20;    // decimal field of one word

// The six words of a scrambled name (24 bytes, native byte order in memory).
struct cryptname {
  int32_t word[sql21_crypt_words];
};
static_assert(sizeof(cryptname) == 24);

// Scrambles the 18-character `name` into six words.
void sql21put_name(const char* name, cryptname* crypt);
// The same operation under its second name.
void sql25put_name(const char* name, cryptname* crypt);
// The reverse: turns `crypt` back into the 18-character `name` (exact for
// every cryptname made by sql21put_name; any other six words give some
// 18 bytes, never an overrun).
void sql21get_name(char* name, const cryptname* crypt);

// Writes the decimal field of `word` into `field` (20 characters, no
// terminator): "-" or "0", then the magnitude in 19 digits with leading zeros.
void sql21write_crypt(int32_t word, char* field);
// Reads a field written by sql21write_crypt: characters 2 to 20 as a decimal
// number in 32-bit arithmetic (modulo 2^32), negated when character 1 is "-".
int32_t sql21read_crypt(const char* field);
