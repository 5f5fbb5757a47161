// Text utilities: upper-casing, names that keep their case in double
// quotes, search masks and the CREATE/DROP TABLE scan.
#include "client/odbc/text_utilities.h"

#include <cctype>
#include <cstring>

// The cast to unsigned char keeps characters above 127 in the range std::toupper accepts; a
// negative char would be undefined behaviour.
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
    // `out` stays one behind `in`, so text[in - 1] has not been overwritten yet when the backslash
    // test reads it.
    if (text[in] == '"' && text[in - 1] != '\\') break;
    text[out++] = text[in];
  }
  text[out] = '\0';
}

void apumask(char* text) {
  if (text == nullptr || text[0] == '\0') return;
  size_t last = 0;
  for (size_t i = 1; text[i] != '\0'; ++i) {
    if (text[i] != ' ') last = i;
  }
  // "ab  " has its last non-blank at 1 and ends at 2.
  if (last > 0) text[last + 1] = '\0';
  for (size_t i = 0; text[i] != '\0';) {
    if (text[i] == '/') {
      std::memmove(text + i, text + i + 1, std::strlen(text + i + 1) + 1);
      // When the slash was the last character, the NUL has moved into its place; going on would
      // step `i` past the end of the text.
      if (text[i] == '\0') break;
    }
    ++i;
  }
}

int16_t apuscan(const char* text, char* name, size_t name_size) {
  constexpr size_t word_max = 10;
  // Emptied before the first return, so the caller finds a closed string whatever the result.
  if (name != nullptr && name_size > 0) name[0] = '\0';
  if (text == nullptr) return 3;
  const char* p = text;
  char words[2][word_max + 1] = {};
  for (auto& word : words) {
    while (*p == ' ') ++p;
    size_t n = 0;
    for (; *p != ' ' && *p != '\0'; ++p) {
      // Characters beyond the tenth are skipped but still consumed, so the next word starts at the
      // right place.
      if (n < word_max) word[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    word[n] = '\0';
  }
  int16_t kind = 3;
  if (std::strcmp(words[1], "TABLE") == 0) {
    if (std::strcmp(words[0], "CREATE") == 0) kind = 1;
    if (std::strcmp(words[0], "DROP") == 0) kind = 2;
  }
  if (kind != 3 && name != nullptr && name_size > 0) {
    while (*p == ' ') ++p;
    size_t n = 0;
    // n + 1 < name_size keeps one byte for the NUL.
    for (; *p != ' ' && *p != '(' && *p != '\0' && n + 1 < name_size; ++p) {
      name[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    name[n] = '\0';
  }
  return kind;
}
