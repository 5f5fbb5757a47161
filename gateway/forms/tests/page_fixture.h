// Test fixture of the scanner and parser tests: a page given as UCS-2
// bytes to the scanner through an input hook that delivers it in chunks of
// a chosen size, builders of such pages from 8-bit text and raw units, and
// a readable form of the tokens scanned.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "gateway/base/ucstring.h"
#include "gateway/forms/html_scanner.h"
#include "gateway/forms/html_tokens.h"

namespace page_fixture {

// 8-bit text widened to UCS-2 bytes (no terminator).
inline std::string wide(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    out += '\0';
  }
  return out;
}

// Raw code units as UCS-2 bytes.
inline std::string units(std::initializer_list<unsigned> us) {
  std::string out;
  for (unsigned u : us) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// 8-bit text widened into a terminated UCString from malloc, as a text
// parser input takes it over.
inline UCString* heap_text(const std::string& s) {
  auto* t = static_cast<UCString*>(std::malloc(2 * s.size() + 2));
  for (size_t i = 0; i <= s.size(); ++i) {
    t[2 * i] = i < s.size() ? static_cast<UCString>(s[i]) : 0;
    t[2 * i + 1] = 0;
  }
  return t;
}

// The scanner's input for one test: the bytes, delivered `chunk` at a time
// (at most what the scanner asks for).
struct Source {
  static inline std::string bytes;
  static inline size_t at = 0;
  static inline size_t chunk = kLexReadSize;

  static void hook(char* buffer, size_t* count, size_t max) {
    size_t n = bytes.size() - at;
    if (n > max) n = max;
    if (n > chunk) n = chunk;
    std::memcpy(buffer, bytes.data() + at, n);
    at += n;
    *count = n;
  }
};

// Binds the scanner to the bytes and starts it afresh; puts the default hook
// back when it goes.
struct ScannerOn {
  explicit ScannerOn(const std::string& page_bytes, size_t chunk = kLexReadSize) {
    Source::bytes = page_bytes;
    Source::at = 0;
    Source::chunk = chunk;
    NEW_YY_INPUT = Source::hook;
    InitLex();
  }
  ~ScannerOn() {
    ExitLex();
    NEW_YY_INPUT = OUR_YY_INPUT;
  }
  ScannerOn(const ScannerOn&) = delete;
  ScannerOn& operator=(const ScannerOn&) = delete;
};

// yytext as characters: units below 256 as themselves, others as '?', an
// odd last byte as '~'.
inline std::string token_text() {
  std::string out;
  int32_t i = 0;
  for (; i + 1 < yyleng; i += 2) {
    const unsigned u = static_cast<unsigned char>(yytext[i]) |
                       static_cast<unsigned>(static_cast<unsigned char>(yytext[i + 1])) << 8;
    out += u < 256 && u != 0 ? static_cast<char>(u) : (u == 0 ? '0' : '?');
  }
  if (i < yyleng) out += '~';
  return out;
}

// Every token of the page: "NAME@7/1'NAME'" (name, character offset, line,
// text), separated by blanks.
inline std::string scan(const std::string& page_bytes, size_t chunk = kLexReadSize) {
  ScannerOn on(page_bytes, chunk);
  std::string out;
  for (int t = yylex(); t != kTokEnd; t = yylex()) {
    if (!out.empty()) out += ' ';
    out += PTokenText(t);
    out += '@' + std::to_string(PrevCurrentOffset / 2) + '/' + std::to_string(CurrentLine) + '\'' +
           token_text() + '\'';
  }
  return out;
}

}  // namespace page_fixture
