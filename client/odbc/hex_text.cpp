// Bytes as hexadecimal text for the trace's parse ids and the conversions of
// binary values, with the support routine's conversion under it.
#include <cstdint>

#include "client/odbc/api_trace.h"
#include "client/support/database_number.h"

void apdhex(const void* bytes, int32_t count, char* dest, int32_t dest_length) {
  if (count < 0) count = 0;
  if (dest_length < 0) dest_length = 0;
  uint8_t res = 0;
  s40gbyte(static_cast<const unsigned char*>(bytes), 1, count, dest, 1, dest_length, res);
  // The NUL needs a byte of its own behind the text.
  if (res == 0 && 2 * static_cast<int64_t>(count) >= dest_length) res = 1;
  if (res != 0) {
    apd_value<apdk_byte>("apdhex err=", res);
    return;
  }
  dest[2 * count] = '\0';
}
