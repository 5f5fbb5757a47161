// Text utilities: upper-casing, and names that keep their case in double
// quotes.
#include "client/odbc/text_utilities.h"

#include <cctype>
#include <cstring>

void aputoup(char* text) {
  if (text == nullptr) return;
  for (char* p = text; *p != '\0'; ++p) {
    *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  }
}

void apustoup(char* text) {
  if (text == nullptr) return;
  if (text[0] != '"') {
    aputoup(text);
    return;
  }
  size_t out = 0;
  for (size_t in = 1; text[in] != '\0'; ++in) {
    if (text[in] == '"' && text[in - 1] != '\\') break;
    text[out++] = text[in];
  }
  text[out] = '\0';
}
