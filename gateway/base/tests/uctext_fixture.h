// Test fixture: building UCString texts from std::string, reading them back,
// buffers with a guard zone behind their bound, so that a test sees a write
// past the size it handed to a bounded copy, and an output handle that
// records every write call.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "gateway/base/cgi.h"
#include "gateway/base/tests/recording_output.h"
#include "gateway/base/ucstring.h"

namespace uctext {

// Text builders shared with the page-writer tests: U widens 8-bit text,
// Units takes raw code units, S reads a text back (a unit of 256 or more
// shows as '?').
using recording_output::uc_narrow;
using recording_output::uc_text;
using recording_output::uc_units;
inline std::vector<UCString> U(const std::string& s) { return uc_text(s); }
inline std::vector<UCString> Units(std::initializer_list<unsigned> units) {
  return uc_units(units);
}
inline std::string S(const UCString* t) { return uc_narrow(t); }

constexpr UCString kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

// A buffer of `size` usable bytes followed by a guard zone; all bytes start
// as kGuard.
struct Guarded {
  explicit Guarded(size_t size) : size(size), bytes(size + kGuardBytes, kGuard) {}
  UCString* data() { return bytes.data(); }
  char* chars() { return reinterpret_cast<char*>(bytes.data()); }
  // True while nothing behind the first `size` bytes was written.
  bool guard_intact() const {
    for (size_t i = size; i < bytes.size(); ++i) {
      if (bytes[i] != kGuard) return false;
    }
    return true;
  }
  bool untouched() const {
    for (UCString b : bytes) {
      if (b != kGuard) return false;
    }
    return true;
  }
  size_t size;
  std::vector<UCString> bytes;
};

// An output handle that records each write call and the bytes written; it
// can be told to fail (return -1) or to write short from a given call on.
struct CallRecorder {
  OutputHandle fh{&CallRecorder::write, nullptr, 0, nullptr, nullptr};
  std::string bytes;
  std::vector<size_t> calls;
  long fail_from_call = -1;   // calls from this index on return -1
  long short_from_call = -1;  // calls from this index on write one byte less

  static long write(OutputHandle* h, const void* data, size_t length) {
    auto* self = reinterpret_cast<CallRecorder*>(h);
    long index = static_cast<long>(self->calls.size());
    self->calls.push_back(length);
    if (self->fail_from_call >= 0 && index >= self->fail_from_call) return -1;
    if (self->short_from_call >= 0 && index >= self->short_from_call && length > 0) --length;
    self->bytes.append(static_cast<const char*>(data), length);
    return static_cast<long>(length);
  }
};

}  // namespace uctext
