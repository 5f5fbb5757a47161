// The statement scanner's symbols.
#include "client/odbc/statement_symbols.h"

#include <cctype>
#include <cstring>

namespace {

// Splits a statement text into symbols, one for each call: pa01NextSymbol skips white space, finds
// the symbol's end with the help of issep and returns where the next call continues.
bool white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

int32_t issep(int c) {
  // strchr also finds the closing NUL, so 0 has to be excluded first.
  return c != 0 && std::strchr("\"'(),.;={}", c) != nullptr ? 1 : 0;
}

const char* pa01NextSymbol(const char* position, int16_t* quoted, char* symbol, uint32_t size) {
  if (position == nullptr) return nullptr;
  *quoted = 0;
  const char* p = position;
  while (*p != '\0' && white(*p)) ++p;
  if (*p == '\0') return nullptr;
  const char* start = p;
  const char* end = p;
  const char* after = p;
  if (*p == '\'' || *p == '"') {
    const char quote = *p;
    start = end = p + 1;
    while (*end != '\0') {
      if (*end == quote) {
        if (end[1] == quote) {
          end += 2;  // a doubled quote belongs to the text
          continue;
        }
        *quoted = 1;
        break;
      }
      ++end;
    }
    // Without a closing quote there is nothing to step over; end + 1 would pass the NUL.
    after = *quoted == 1 ? end + 1 : end;
  } else if (issep(*p) != 0) {
    end = after = p + 1;
  } else {
    while (*end != '\0' && !white(*end) && issep(*end) == 0) ++end;
    after = end;
  }
  if (end == start) return nullptr;
  if (symbol != nullptr && size > 0) {
    size_t n = static_cast<size_t>(end - start);
    // Only the copy is cut: SELECT with size 4 gives SEL.
    if (n > size - 1) n = size - 1;
    std::memcpy(symbol, start, n);
    symbol[n] = '\0';
  }
  return after;
}
