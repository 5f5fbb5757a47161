// What the fuzz targets of the form and template parsers share: the parser
// switched on once for the run, and a parser input made from the fuzzer's
// bytes, as a file of them or as a UCS-2 text of their byte pairs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/parser_switch.h"

inline void fuzz_parser_ready() {
  static const bool ready = [] {
    UCString err[200];
    return ParserInit(sizeof err, err) == 1;
  }();
  fuzz_check(ready);
}

// A text input of the bytes' pairs (an odd last byte dropped), else a file
// input of the bytes, written to the folder as `name`.
inline ParserInput* fuzz_parser_input(const FuzzDir& dir, const char* name, bool as_text,
                                      const std::vector<uint8_t>& bytes) {
  ParserInput* input = nullptr;
  int file_error = 0;
  UCString err[200];
  if (as_text) {
    const size_t units = bytes.size() / 2;
    auto* text = static_cast<UCString*>(std::malloc(2 * units + 2));
    if (units > 0) std::memcpy(text, bytes.data(), 2 * units);
    text[2 * units] = text[2 * units + 1] = 0;
    fuzz_check(SetParserInput(nullptr, nullptr, text, &input, &file_error, sizeof err, err) == 1);
  } else {
    dir.write(name, bytes.data(), bytes.size());
    fuzz_check(SetParserInput(nullptr, dir.file(name).c_str(), nullptr, &input, &file_error,
                              sizeof err, err) == 1);
  }
  return input;
}
