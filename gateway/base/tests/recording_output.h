// Test fixture: an output handle that records every byte written through it
// (and how many write calls there were), plus small builders of UCString
// texts, for exact-byte checks of the page writers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

namespace recording_output {

// An OutputHandle whose write appends to `bytes`. The handle comes first so
// that the write function can find the record from the handle's address.
struct RecordingOutput {
  OutputHandle fh;
  std::string bytes;
  size_t writes = 0;

  RecordingOutput() : fh{&RecordingOutput::record, nullptr, 0, nullptr, nullptr} {}
  RecordingOutput(const RecordingOutput&) = delete;
  RecordingOutput& operator=(const RecordingOutput&) = delete;

  OutputHandle* handle() { return &fh; }
  // Returns what was written so far and starts afresh.
  std::string take() {
    std::string s;
    s.swap(bytes);
    writes = 0;
    return s;
  }

  static long record(OutputHandle* h, const void* data, size_t length) {
    auto* self = reinterpret_cast<RecordingOutput*>(h);
    self->bytes.append(static_cast<const char*>(data), length);
    ++self->writes;
    return static_cast<long>(length);
  }
};
// The write function's cast from the handle back to the record needs this.
static_assert(std::is_standard_layout_v<RecordingOutput>);

// A terminated UCString built from code units (low byte first).
inline std::vector<UCString> uc_units(std::initializer_list<unsigned> units) {
  std::vector<UCString> t;
  for (unsigned u : units) {
    t.push_back(static_cast<UCString>(u & 0xFF));
    t.push_back(static_cast<UCString>(u >> 8));
  }
  t.push_back(0);
  t.push_back(0);
  return t;
}

// A terminated UCString widened from 8-bit text.
inline std::vector<UCString> uc_text(const std::string& s) {
  std::vector<UCString> t;
  for (unsigned char c : s) {
    t.push_back(c);
    t.push_back(0);
  }
  t.push_back(0);
  t.push_back(0);
  return t;
}

// The units of a terminated UCString as a string of narrowed bytes; units of
// 256 and more become '?', so that a test sees them.
inline std::string uc_narrow(const UCString* t) {
  std::string s;
  for (size_t i = 0; t[2 * i] != 0 || t[2 * i + 1] != 0; ++i)
    s.push_back(t[2 * i + 1] == 0 ? static_cast<char>(t[2 * i]) : '?');
  return s;
}

}  // namespace recording_output
