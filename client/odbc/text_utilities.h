// Text utilities of the driver: upper-casing in place, the reading of a
// name that may stand in double quotes (user names and passwords at
// connect), which keeps its case only when quoted, the clean-up of a
// search mask, and the scan of a CREATE TABLE or DROP TABLE text.
#pragma once

#include <cstddef>
#include <cstdint>

// Upper-cases the text in place; a null text is left alone.
void aputoup(char* text);

// A text that begins with a double quote loses the opening quote and ends
// before the first closing double quote not preceded by a backslash (the
// backslash and the escaped quote stay; without a closing quote the text
// runs to its end); any other text is upper-cased. In place; a null text
// is left alone.
void apustoup(char* text);

// Cuts the blanks behind the last non-blank character when that lies at
// the second position or later (a text blank from its second character on
// keeps them), then removes slashes from left to right, the character
// that moves into a freed place not being looked at: in a run of slashes
// every second one stays ("a//b" gives "a/b"). In place.
void apumask(char* text);

// The kind of a CREATE TABLE or DROP TABLE text by its first two words
// (blank-separated, each read as at most 10 characters, upper-cased): 1
// and 2, with the next word (up to a blank, "(" or the end) upper-cased
// into `name`, cut to name_size - 1 characters and closed with a NUL (a
// buffer of the text's length + 1 always holds it whole); 3 for any other
// text, with an empty name.
int16_t apuscan(const char* text, char* name, size_t name_size);
