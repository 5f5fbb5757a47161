// The API trace writer: the switch and its set-up, the nesting levels with
// the pending exit and the start times, and the line of every entry kind.
//
// A line starts with the indentation of the current level ("%*c", at least
// one blank); ENTER and EXIT lines follow it directly, value lines after six
// blanks. Lines are written only while the level is at most the maximum
// level, and each is flushed at once. Write errors are not looked at: the
// trace never changes what the driver does.
#include "client/odbc/api_trace.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

uint16_t api_trace_status = apd_status_not_set;

namespace {

constexpr const char* null_name = "** NULL **";
constexpr size_t long_text = 1024;  // texts this long are cut ...
constexpr int text_end = 341;       // ... to their first and last 341 characters
constexpr int dump_row = 20;
constexpr int parsid_size = 12;

struct TraceState {
  FILE* file = nullptr;
  int16_t level = 0;
  int16_t max_level = apd_default_max_level;
  bool exit_pending = false;
  int64_t start_times[apd_start_time_count] = {};
  apd_clock clock = nullptr;
};

TraceState trace;

int64_t processor_clock() {
  return static_cast<int64_t>(std::clock()) * 1000000 / CLOCKS_PER_SEC;
}

int64_t now() { return trace.clock ? trace.clock() : processor_clock(); }

// The slot of a level's start time. Levels beyond the array (the driver
// never nests that deep) share its last slot, so no depth reaches outside.
int64_t& start_time(int16_t level) {
  int slot = std::clamp(static_cast<int>(level) - 1, 0, apd_start_time_count - 1);
  return trace.start_times[slot];
}

bool writing() { return trace.file != nullptr && trace.level <= trace.max_level; }

void indent() { std::fprintf(trace.file, "%*c", std::max<int>(trace.level, 0), ' '); }

// One value line: indentation, six blanks, the formatted text, newline.
[[gnu::format(printf, 1, 2)]] void value_line(const char* format, ...) {
  if (!writing()) return;
  indent();
  std::fputs("      ", trace.file);
  va_list args;
  va_start(args, format);
  std::vfprintf(trace.file, format, args);
  va_end(args);
  std::fputc('\n', trace.file);
  std::fflush(trace.file);
}

template <class T>
T read_value(const void* value) {
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// A text of `length` characters, whole or cut to its two ends around a line
// of eight points. The long form of kind 35 starts without a blank.
void text_line(const char* name, const char* text, size_t length, bool blank_before_long) {
  if (length < long_text) {
    value_line(" %s: %.*s", name, static_cast<int>(length), text);
    return;
  }
  const char* tail = text + length - text_end;
  if (blank_before_long) {
    value_line(" %s: %.*s\n........\n%.*s", name, text_end, text, text_end, tail);
  } else {
    value_line("%s: %.*s\n........\n%.*s", name, text_end, text, text_end, tail);
  }
}

// Length of a kind 35 text: -1 is NULL (returned as -1), 0 and the other
// marks run to the NUL, as the C library's "%.*s" does for a negative count.
long counted_length(const char* text, int32_t number) {
  if (number == SQL_NULL_DATA) return -1;
  if (number <= 0) return static_cast<long>(std::strlen(text));
  return number;
}

// Rows of 20 bytes, each as three value lines: the byte numbers from 1, the
// bytes in hexadecimal, the printable characters (a point for the others).
void dump(const unsigned char* bytes, int32_t count) {
  for (int32_t row = 0; row < count; row += dump_row) {
    const int32_t n = std::min(dump_row, count - row);
    std::string numbers, hex, chars;
    char cell[16];
    for (int32_t i = 0; i < n; ++i) {
      const unsigned char b = bytes[row + i];
      std::snprintf(cell, sizeof cell, "%3d", static_cast<int>(row + i + 1));
      numbers += cell;
      std::snprintf(cell, sizeof cell, " %02x", b);
      hex += cell;
      std::snprintf(cell, sizeof cell, "%3c", std::isprint(b) ? b : '.');
      chars += cell;
    }
    value_line("%s", numbers.c_str());
    value_line("%s", hex.c_str());
    value_line("%s", chars.c_str());
  }
}

void enter_line(const char* name) {
  if (trace.level < INT16_MAX) ++trace.level;
  if (writing()) {
    indent();
    std::fprintf(trace.file, " %03ld>> ENTER: %s\n", static_cast<long>(trace.level), name);
    std::fflush(trace.file);
  }
  start_time(trace.level) = now();
}

void exit_line(const char* name) {
  const double ms = static_cast<double>(now() - start_time(trace.level)) / 1000;
  if (writing()) {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.8g", ms);
    indent();
    std::fprintf(trace.file, " %03ld<< EXIT : %s (%s ms)\n", static_cast<long>(trace.level), name,
                 elapsed);
    std::fflush(trace.file);
  }
  trace.exit_pending = true;
}

void value_entry(int16_t kind, const char* name, const void* value, int32_t number,
                 int32_t position) {
  switch (kind) {
    case apdk_text: {
      const char* text = static_cast<const char*>(value);
      text_line(name, text, std::strlen(text), true);
      break;
    }
    case apdk_byte:
      value_line(" %s: %x", name, static_cast<unsigned>(read_value<uint8_t>(value)));
      break;
    case apdk_char:
      value_line(" %s: %c", name, read_value<char>(value));
      break;
    case apdk_ulong:
    case apdk_udword:
    case apdk_handle:
      value_line(" %s: %lu", name, static_cast<unsigned long>(read_value<uint32_t>(value)));
      break;
    case apdk_sdword:
      value_line(" %s: %ld", name, static_cast<long>(read_value<int32_t>(value)));
      break;
    case apdk_ushort:
    case apdk_uword:
      value_line(" %s: %hu", name, read_value<uint16_t>(value));
      break;
    case apdk_sword:
      value_line(" %s: %hd", name, read_value<int16_t>(value));
      break;
    case apdk_double:
      value_line(" %s: %g", name, read_value<double>(value));
      break;
    case apdk_long_double:
      value_line(" %s: %g", name, static_cast<double>(read_value<long double>(value)));
      break;
    case apdk_float:
      value_line(" %s: %g", name, static_cast<double>(read_value<float>(value)));
      break;
    case apdk_address:
      value_line(" %s: %lx", name,
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(read_value<const void*>(value))));
      break;
    case apdk_retcode: {
      const int16_t code = read_value<int16_t>(value);
      value_line(" %s: %d (%s)", name, code, apd_retcode_name(code));
      break;
    }
    case apdk_sqlstate:
      value_line(" %s: %-5.5s", name, static_cast<const char*>(value));
      break;
    case apdk_esq_block: {
      const auto block = read_value<apd_esq_fields>(value);
      value_line(" %s (esq_sql_code: %ld number_rows_modified: %ld)", name,
                 static_cast<long>(block.esq_sql_code),
                 static_cast<long>(block.number_rows_modified));
      value_line(" %s (sqlda_ptrs (i/o): %p %p)", name, block.parameter_sqlda, block.column_sqlda);
      break;
    }
    case apdk_api_retcode: {
      const int16_t code = read_value<int16_t>(value);
      value_line(" %s: %d (%s)", name, code, apd_api_retcode_name(code));
      break;
    }
    case apdk_counted_text: {
      const char* text = static_cast<const char*>(value);
      const long length = counted_length(text, number);
      if (length < 0) {
        value_line(" %s: is NULL", name);
      } else {
        text_line(name, text, static_cast<size_t>(length), false);
      }
      break;
    }
    case apdk_dump:
      value_line(" buffer from %d to %d", position, number);
      dump(static_cast<const unsigned char*>(value), number);
      break;
    case apdk_info_type: {
      const int16_t type = read_value<int16_t>(value);
      value_line(" %s: %d (%s)", name, type, apd_info_type_name(type));
      break;
    }
    case apdk_parsid: {
      char hex[2 * parsid_size + 1];
      apdhex(value, parsid_size, hex, sizeof hex);
      value_line(" %s: %s", name, hex);
      break;
    }
    default:  // kinds without a line
      break;
  }
}

// Kinds whose value holds bytes of a parameter or column value.
bool value_kind(int16_t kind) {
  switch (kind) {
    case apdk_text:
    case apdk_sqlstate:
    case apdk_counted_text:
    case apdk_dump:
    case apdk_parsid:
      return true;
    case apdk_address:
      return false;
    default:
      return apd_kind_width(kind) != 0 && kind < apdk_handle;
  }
}

// The length that the masked form shows; -1 for a NULL value.
long masked_length(int16_t kind, const void* value, int32_t number) {
  if (value == nullptr) return -1;
  switch (kind) {
    case apdk_text:
      return static_cast<long>(std::strlen(static_cast<const char*>(value)));
    case apdk_counted_text:
      return counted_length(static_cast<const char*>(value), number);
    case apdk_dump:
      return std::max<int32_t>(number, 0);
    case apdk_parsid:
      return parsid_size;
    case apdk_sqlstate:
      return static_cast<long>(strnlen(static_cast<const char*>(value), 5));
    default:
      return static_cast<long>(apd_kind_width(kind));
  }
}

// Closes the file of an earlier set-up, reads APITRACE and APITRLVL and
// opens the file: status 1 when it is open, 2 otherwise.
void set_up() {
  if (trace.file != nullptr) {
    std::fclose(trace.file);
    trace.file = nullptr;
  }
  api_trace_status = apd_status_on;
  trace.max_level = apd_default_max_level;
  const char* path = std::getenv("APITRACE");
  if (path == nullptr || *path == '\0') {
    api_trace_status = apd_status_off;
    return;
  }
  if (const char* level = std::getenv("APITRLVL")) {
    // Read as a 32-bit decimal number, kept in 16 bits.
    const long v = std::clamp<long>(std::strtol(level, nullptr, 10), INT32_MIN, INT32_MAX);
    trace.max_level = static_cast<int16_t>(v);
  }
  // The file is not opened through a symbolic link and is not world-writable.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    api_trace_status = apd_status_off;
    return;
  }
  trace.file = ::fdopen(fd, "w");
  if (trace.file == nullptr) {
    ::close(fd);
    api_trace_status = apd_status_off;
    return;
  }
  value_line(" TRACE-LEVEL : %d", trace.max_level);
}

}  // namespace

void apdarm() {
  api_trace_status = apd_status_armed;
  apdtrac(apdk_setup, nullptr, nullptr, 0, 0);
}

void apd_set_clock(apd_clock clock) { trace.clock = clock; }

void apdtrac(int16_t kind, const char* name, const void* value, int32_t number,
             int32_t position) {
  if (api_trace_status == apd_status_armed) set_up();
  if (api_trace_status != apd_status_on) return;
  if (name == nullptr) name = null_name;

  if (kind == apdk_enter || kind == apdk_exit) {
    if (trace.exit_pending) {
      if (trace.level > INT16_MIN) --trace.level;
      trace.exit_pending = false;
    }
    if (kind == apdk_enter) {
      enter_line(name);
    } else {
      exit_line(name);
    }
    return;
  }
  if (kind == apdk_note) {
    value_line(" %s", name);
    return;
  }
  if (value == nullptr) {
    value_line(" %s: is NULL", name);
    return;
  }
  value_entry(kind, name, value, number, position);
}

void apdmask(int16_t kind, const char* name, const void* value, int32_t number) {
  if (!value_kind(kind)) {
    apdtrac(kind, name, value, number, 0);
    return;
  }
  if (api_trace_status == apd_status_armed) set_up();
  if (api_trace_status != apd_status_on) return;
  if (name == nullptr) name = null_name;
  const long length = masked_length(kind, value, number);
  if (length < 0) {
    value_line(" %s: is NULL", name);
  } else {
    value_line(" %s: ? (length %ld)", name, length);
  }
}

void apdline(const char* format, ...) {
  if (api_trace_status == apd_status_armed) set_up();
  if (api_trace_status != apd_status_on) return;
  char text[long_text];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  value_line("%s", text);
}

void apdstrc(int16_t level, const char* text) {
  apd_enter("apdstrc");
  apd_value<apdk_sword>("tracelevel", level);
  apd_text("tracelevel", text);
  apd_exit("apdstrc");
}
