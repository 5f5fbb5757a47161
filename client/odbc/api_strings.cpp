// Strings at the API boundary: input strings of the interface (a pointer
// and a length that may be SQL_NTS or SQL_NULL_DATA) into C strings, their
// lengths, and C strings into the application's output buffers, cut to the
// buffer with a NUL. The texts themselves never reach the trace: a
// password travels through here too.
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/driver_records.h"

namespace {

int16_t input_to_string(const unsigned char* text, int16_t length, char* out, int16_t outmax) {
  if (out == nullptr || outmax < 1) return 0;
  if (text == nullptr) {
    out[0] = '\0';
    return 1;
  }
  size_t n = 0;
  if (length == SQL_NTS) {
    n = std::strlen(reinterpret_cast<const char*>(text));
  } else if (length == SQL_NULL_DATA) {
    if (outmax < 2) return 0;
    out[0] = '\0';
    return 1;
  } else if (length >= 0) {
    n = static_cast<size_t>(length);
  } else {
    return 0;
  }
  if (n + 1 > static_cast<size_t>(outmax)) return 0;
  std::memcpy(out, text, n);
  out[n] = '\0';
  return 1;
}

int16_t input_length(const unsigned char* text, int16_t length, uint16_t* outlen) {
  if (text == nullptr || length == SQL_NULL_DATA) {
    *outlen = 0;
    return 1;
  }
  if (length == SQL_NTS) {
    const size_t n = std::strlen(reinterpret_cast<const char*>(text));
    if (n > UINT16_MAX) return 0;
    *outlen = static_cast<uint16_t>(n);
    return 1;
  }
  if (length <= 0) return 0;
  *outlen = static_cast<uint16_t>(length);
  return 1;
}

int16_t string_to_output(const char* text, unsigned char* out, int16_t outmax, uint16_t* outlen) {
  const size_t n = std::strlen(text);
  if (outlen != nullptr) *outlen = static_cast<uint16_t>(n > UINT16_MAX ? UINT16_MAX : n);
  if (out == nullptr || outmax < 1) return 2;
  if (n + 1 <= static_cast<size_t>(outmax)) {
    std::memcpy(out, text, n + 1);
    return 1;
  }
  const auto kept = static_cast<size_t>(outmax - 1);
  std::memcpy(out, text, kept);
  out[kept] = '\0';
  return 2;
}

}  // namespace

int16_t apmwtos(const unsigned char* text, int16_t length, char* out, int16_t outmax) {
  apd_enter("apmwtos");
  apd_value<apdk_sword>("length", length);
  apd_value<apdk_sword>("outmax", outmax);
  const int16_t result = input_to_string(text, length, out, outmax);
  apd_exit("apmwtos");
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t apmwchs(const unsigned char* text, int16_t length, uint16_t* outlen) {
  apd_enter("apmwchs");
  apd_value<apdk_sword>("length", length);
  const int16_t result = input_length(text, length, outlen);
  apd_exit("apmwchs");
  apd_value<apdk_sword>("result", result);
  if (result == 1) apd_value_at<apdk_uword>("*outlen", outlen);
  return result;
}

int16_t apmstow(const char* text, unsigned char* out, int16_t outmax, uint16_t* outlen) {
  apd_enter("apmstow");
  apd_value<apdk_address>("out", out);
  apd_value<apdk_sword>("outmax", outmax);
  const int16_t result = string_to_output(text != nullptr ? text : "", out, outmax, outlen);
  apd_exit("apmstow");
  apd_value<apdk_sword>("result", result);
  return result;
}
