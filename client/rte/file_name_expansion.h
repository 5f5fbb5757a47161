// Expansion of ${NAME} environment references in file names, and the
// substring search the virtual files use.
#pragma once

#include <cstdint>

// Maximum length of an expanded file name (without the zero byte).
constexpr int sql48_name_max = 64;

// Writes `name` with every ${NAME} reference replaced by the variable's
// value (unset variables give nothing) into `out` (at least 65 bytes),
// cut at 64 characters. Error byte 1 and an empty output when the name is
// empty or blanks only, else 0.
void sql48_change_log(const char* name, char* out, uint8_t* error);

// First occurrence of `pattern` in `text`, or nullptr when either is empty
// or the pattern does not occur.
const char* sql48_strloc(const char* text, const char* pattern);
