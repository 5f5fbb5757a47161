// Stored passwords: the gateway's wrappers around the system's password
// scramble (client/support/password_scramble.h), through which the
// data-entry administration table keeps a login's password as its 24-byte
// cryptname and gets it back.
//
// Scrambling takes at most the first 18 characters of the password, removes
// white space at both ends, pads the rest with blanks to the 18-byte name
// field and scrambles that; restoring undoes the scramble, takes the field as
// text of at most 18 characters and removes white space at both ends. So a
// password round-trips without its surrounding blanks, passwords that differ
// only after their 18th character scramble alike, and the empty password is
// an all-blank field. The scramble takes no key: the same password always
// gives the same bytes, which is how a login's rows are found again.
//
// The first argument of each wrapper is the caller's out-buffer size; the
// forms are fixed, so it is not used. No wrapper fails, and none leaves a
// copy of the plain text or of the cryptname anywhere but in `out`.
#pragma once

#include <cstddef>

#include "gateway/base/ucstring.h"

// A cryptname as 8-bit text: 24 bytes and a zero byte.
constexpr size_t kCryptnameTextSize = 25;
// A cryptname as UCString: 24 characters and a terminator.
constexpr size_t kCryptnameUcSize = 50;
// Room of a restored password: 18 characters and a terminator.
constexpr size_t kPasswordUcSize = 38;

// The cryptname of `password` (NULL: empty) as 24 bytes and a zero byte.
void ascuc_pencrypt(size_t size, char* out, const UCString* password);
// The same, each byte widened into one character of out.
void pencrypt(size_t size, UCString* out, const UCString* password);
// The password restored from the 24 bytes of `cryptname`, into out.
void ucasc_pdecrypt(size_t size, UCString* out, const char* cryptname);
// The same from a cryptname held as 24 characters (each narrowed to a byte).
void pdecrypt(size_t size, UCString* out, const UCString* cryptname);
