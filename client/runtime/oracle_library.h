// The small library routines that programs of the ORACLE and ZEPHY modes
// call beside their statements: the sqlxd made and freed, the length word
// of a packed decimal, the NULL bit of a type code, blank-padded character
// values, the message of the last error, and the records of `sqccatb`.
#pragma once

#include <cstdint>

struct sqlxdtype;

// A new sqlxd for `count` entries (at most 300), each with a name buffer
// of `name_max` and an indicator-name buffer of `indicator_name_max`
// characters: count and maximum lengths set, everything else empty, no
// entry found yet. One allocation holds it with its arrays and buffers.
// nullptr for a count outside 0 to 300, a negative maximum, or when memory
// runs short (nothing is kept then).
sqlxdtype* sqlald(int32_t count, int32_t name_max, int32_t indicator_name_max);
// Frees an sqlxd of sqlald with its arrays; nothing for nullptr.
void sqlclu(sqlxdtype* sqlxd);

// Precision and scale of a length word: the length shifted right by 8
// bits, and its low byte as a signed number.
void sqlprc(int32_t length, int32_t* precision, int32_t* scale);

// The type without bit 15, and 1 when bit 15 was set (NULL allowed).
void sqlnul(int16_t type, int16_t* plain, int32_t* null_allowed);

// For every entry of type 1 (bit 15 passed over) and every row of `rows`,
// the value's bytes from its first zero byte up to its length become
// blanks; the row's value lies `length` bytes behind the one before.
void sqlblnk(sqlxdtype* sqlxd, int32_t rows);

// Copies at most 30 characters of "SQLGLM - MESSAGE NOT AVAILABLE", no
// more than *size, into `buffer` and sets *length to the number copied.
void sqlglm(char* buffer, const int32_t* size, int32_t* length);

// Fills record `number` (1 to `records`) of an array of 88-byte records:
// the name blank-padded to 18 characters at 0, `first` at 18, the text
// blank-padded to 64 characters at 20, `second` at 86. Another number
// changes nothing.
inline constexpr int32_t sqccatb_record_size = 88;
void sqccatb(unsigned char* records, int32_t count, int32_t number, int16_t first,
             int16_t second, const char* name, const char* text);
