// The password scramble of the system: an 18-byte blank-padded name or
// password field becomes a 24-byte cryptname (six 32-bit words) and back.
//
// The scramble is deterministic and takes no key. Every byte of a cryptname
// is printable ASCII from 0x21 to 0x7E, so that the form survives CHAR
// columns, zero-terminated binds and the trimming of blanks. The SQL runtime
// scrambles login passwords with s02encrypt, the user-key file stores its
// output, and the gateway restores stored passwords with w02decrypt.
#pragma once

#include <cstdint>

inline constexpr int32_t name_field_size = 18;
inline constexpr int32_t cryptname_size = 24;

// Lowest and highest byte of a cryptname.
inline constexpr uint8_t cryptname_first_byte = 0x21;
inline constexpr uint8_t cryptname_last_byte = 0x7E;

// Scrambles the 18 bytes at `name` (any byte values) into the 24 bytes at
// `cryptname`.
void s02encrypt(const void* name, void* cryptname);

// A second scramble of the same form with constants of its own; it has no
// inverse in the system.
void s02applencrypt(const void* name, void* cryptname);

// The exact inverse of s02encrypt: restores the 18 bytes at `name` from the
// 24 bytes at `cryptname`. Takes any 24 bytes and never fails.
void w02decrypt(void* name, const void* cryptname);
