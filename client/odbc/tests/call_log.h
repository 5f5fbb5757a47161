// What the driver sent to the scripted runtime, as a text to compare with a
// golden file: each API call of a test as a line with its return code,
// followed by the runtime calls it made, one indented line each (entry,
// session, the internal-order flag, text, parse id, the sqlda's sqln and
// sqlmax, the values at the host addresses of an execute's parameters and
// of the parameter a LONG put sends, longer ones shortened).
// Golden files live beside the trace files in tests/golden and are
// rewritten from the run with LORVA_UPDATE_GOLDEN=1 (trace_golden.h).
#pragma once

#include <cstdio>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "testing/scripted_runtime.h"

namespace driver_test {

// Bytes as a quoted text, tabs and other unprintable bytes escaped.
inline std::string quoted(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\t') {
      out += "\\t";
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A value found at a host address: a short one whole, a longer one (a
// LONG piece) by its first bytes and its length.
inline std::string shown_value(const std::string& value) {
  constexpr size_t whole = 256;
  if (value.size() <= whole) return quoted(value);
  return quoted(value.substr(0, 16)) + "... (" + std::to_string(value.size()) + " bytes)";
}

inline std::string parameter_lines(const scripted_runtime::Call& c) {
  std::string lines;
  for (const scripted_runtime::Parameter& p : c.parameters) {
    lines += "\n    #" + std::to_string(p.number) + " host type " + std::to_string(p.hostvartype) + " ";
    lines += p.null ? std::string("NULL") : p.address ? shown_value(p.value) : "no address";
  }
  return lines;
}

inline std::string hex(const scripted_runtime::Parsid& id) {
  std::string out;
  for (unsigned char b : id) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

inline std::string call_line(const scripted_runtime::Call& c) {
  using scripted_runtime::Entry;
  std::string line = "  ";
  line += scripted_runtime::entry_name(c.entry);
  line += " " + std::to_string(c.dbno);
  if (c.internal != 0) line += " internal";
  const auto sqlda = [&] {
    return c.sqln < 0 && c.sqlmax < 0
               ? std::string(" no sqlda")
               : " sqlda " + std::to_string(c.sqln) + "/" + std::to_string(c.sqlmax);
  };
  switch (c.entry) {
    case Entry::connect:
      line += " node " + quoted(c.servernode) + " db " + quoted(c.serverdb) + " user " +
              quoted(c.user);
      break;
    case Entry::statement:
      line += " " + quoted(c.text);
      break;
    case Entry::parse:
      line += " " + quoted(c.text) + sqlda() + " -> " + hex(c.parsid);
      break;
    case Entry::execute:
      line += " " + quoted(c.text) + " " + hex(c.parsid) + sqlda() + parameter_lines(c);
      break;
    case Entry::describe:
      line += " " + hex(c.parsid) + sqlda();
      break;
    case Entry::drop_parsid:
      line += " " + hex(c.parsid);
      break;
    case Entry::put_long:
      line += " " + hex(c.parsid) + " number " + std::to_string(c.number) + parameter_lines(c);
      break;
    case Entry::get_long:
      line += " " + hex(c.parsid) + " number " + std::to_string(c.number);
      break;
    default:
      break;
  }
  return line + "\n";
}

// SQLError's answer for a statement, as a line of the log: return code,
// SQLSTATE, native code and text.
inline std::string sqlerror_line(HSTMT hstmt) {
  UCHAR state[6] = {};
  UCHAR text[512] = {};
  SDWORD native = 0;
  SWORD length = 0;
  const RETCODE rc = SQLError(0, 0, hstmt, state, &native, text, sizeof text, &length);
  return "SQLError " + std::string(apd_retcode_name(rc)) + " " +
         reinterpret_cast<const char*>(state) + " " + std::to_string(native) + " " +
         reinterpret_cast<const char*>(text);
}

// The log of one test: API calls with the runtime calls each made.
class CallLog {
 public:
  // The API call `what` (already made) with its return code, and the
  // runtime calls since the last entry.
  RETCODE api(const std::string& what, RETCODE rc) {
    text_ += what + " -> " + apd_retcode_name(rc) + "\n";
    runtime_calls();
    return rc;
  }
  // A line of the test's own (a state, a count, a diagnostic).
  void note(const std::string& line) {
    runtime_calls();
    text_ += "  = " + line + "\n";
  }
  const std::string& text() {
    runtime_calls();
    return text_;
  }

 private:
  void runtime_calls() {
    const auto& calls = scripted_runtime::calls();
    for (; seen_ < calls.size(); ++seen_) text_ += call_line(calls[seen_]);
  }
  std::string text_;
  size_t seen_ = 0;
};

}  // namespace driver_test
