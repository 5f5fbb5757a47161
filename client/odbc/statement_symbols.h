// The driver's small scanner of statement texts: symbols separated by
// white space and the separator characters, with quoted symbols in single
// or double quotes. It serves the escape resolution of input values, the
// statement classification and the catalog functions; the driver never
// parses SQL beyond it.
#pragma once

#include <cstdint>

// 1 for a separator character (a double or single quote, "(", ")", ",",
// ".", ";", "=", "{", "}"), else 0.
int32_t issep(int c);

// The next symbol of the NUL-terminated text at `position`: the position
// behind it, or nullptr for a null position or when no symbol is left.
// White space is skipped; a separator is a symbol of its own; a symbol
// that begins with a quote runs to the next single occurrence of the same
// quote (a doubled quote inside stays doubled in the symbol) and *quoted is
// 1 when that closing quote is there (the position returned then lies
// behind it), else the symbol runs to the end of the text and *quoted is
// 0. With a buffer, the symbol without its quotes is copied, cut to
// size - 1 characters and closed with a NUL.
const char* pa01NextSymbol(const char* position, int16_t* quoted, char* symbol, uint32_t size);
