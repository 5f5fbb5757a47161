// Expansion of ${NAME} environment references in virtual-file names, and
// the substring search that goes with it.
#include "client/rte/file_name_expansion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// The name is worked through once from left to right, and text taken from a variable is not
// scanned again for references. `used` and `budget` sum to 64 throughout, so the closing zero byte
// lands at index 64 at most.
void sql48_change_log(const char* name, char* out, uint8_t* error) {
  std::string text(name);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) {
    *error = 1;
    out[0] = '\0';
    return;
  }
  *error = 0;

  size_t budget = sql48_name_max;
  size_t used = 0;
  size_t i = 0;
  while (i < text.size() && budget > 0) {
    // A "${" with no closing brace falls through to the plain copy below and stays in the result
    // as it is.
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
      size_t close = text.find('}', i + 2);
      if (close != std::string::npos) {
        std::string variable = text.substr(i + 2, close - (i + 2));
        if (const char* value = std::getenv(variable.c_str())) {
          size_t length = std::min(std::strlen(value), budget);
          std::memcpy(out + used, value, length);
          used += length;
          budget -= length;
        }
        i = close + 1;
        continue;
      }
    }
    out[used++] = text[i++];
    --budget;
  }
  out[used] = '\0';
}

// The check on `pattern` is needed because strstr finds an empty pattern at the start of any text.
const char* sql48_strloc(const char* text, const char* pattern) {
  if (text[0] == '\0' || pattern[0] == '\0') return nullptr;
  return std::strstr(text, pattern);
}
