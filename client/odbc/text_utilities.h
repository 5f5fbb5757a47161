// Text utilities of the driver: upper-casing in place, and the reading of
// a name that may stand in double quotes (user names and passwords at
// connect), which keeps its case only when quoted.
#pragma once

// Upper-cases the text in place; a null text is left alone.
void aputoup(char* text);

// A text that begins with a double quote loses the opening quote and ends
// before the first closing double quote not preceded by a backslash (the
// backslash and the escaped quote stay; without a closing quote the text
// runs to its end); any other text is upper-cased. In place; a null text
// is left alone.
void apustoup(char* text);
