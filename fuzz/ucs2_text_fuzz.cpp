// Fuzz target over the UCS-2 text routines and the printf-style engines
// where they meet outside text: bounded copies, widening and narrowing,
// comparisons and searches, trimming, the 32-bit decimal readers, and the
// engines with a format and arguments taken from the input. Every output
// buffer is a heap block of exactly the size the call is given.
//
// Input: a byte of buffer size (2 to 257), then an 8-bit text and a UCS-2
// text (each up to a zero byte; the UCS-2 text two bytes a unit), then the
// format, the rest.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/format.h"
#include "gateway/base/ucstring.h"

namespace {

// A terminated UCS-2 text of the input's bytes, two a unit.
std::vector<UCString> widened_units(const std::string& bytes) {
  std::vector<UCString> t(bytes.begin(), bytes.end());
  if (t.size() % 2 != 0) t.push_back(1);
  for (size_t k = 0; k < t.size(); k += 2) {
    if (t[k] == 0 && t[k + 1] == 0) t[k] = ' ';
  }
  t.push_back(0);
  t.push_back(0);
  t.shrink_to_fit();
  return t;
}

template <class T>
std::vector<T> exact(size_t n) {
  std::vector<T> v(n, 0x55);
  v.shrink_to_fit();
  return v;
}

// The arguments that `format` asks for, each of the kind its conversion
// takes, as the engines read conversions: "%c" "%d" "%s" always, "%u" "%us"
// "%uc" with `has_u`, "%ld" "%lu" with `has_long`.
std::vector<FmtArg> arguments_for(const std::string& format, bool has_u, bool has_long,
                                  const char* text, const UCString* uctext, int32_t number) {
  std::vector<FmtArg> args;
  auto at = [&](size_t k) { return k < format.size() ? format[k] : '\0'; };
  for (size_t k = 0; k < format.size() && format[k] != '\0';) {
    if (format[k] != '%') {
      ++k;
      continue;
    }
    const char c1 = at(k + 1);
    if (c1 == 'c' || c1 == 'd') {
      args.push_back(fmt_arg(number));
    } else if (c1 == 's') {
      args.push_back(fmt_arg(text));
    } else if (c1 == 'u' && has_u) {
      if (at(k + 2) == 's') {
        args.push_back(fmt_arg(uctext));
        ++k;
      } else {
        args.push_back(fmt_arg(number));
        if (at(k + 2) == 'c') ++k;
      }
    } else if (c1 == 'l' && has_long) {
      if (at(k + 2) == 'd' || at(k + 2) == 'u') args.push_back(fmt_arg(number));
      if (at(k + 2) != '\0') ++k;
    } else if (c1 == '\0') {
      break;
    }
    k += 2;
  }
  return args;
}

// An output handle that keeps what is written.
std::string handle_output;
long keep(OutputHandle*, const void* bytes, size_t length) {
  handle_output.append(static_cast<const char*>(bytes), length);
  return static_cast<long>(length);
}

bool terminated_within(const std::vector<UCString>& buffer) {
  for (size_t k = 0; k + 1 < buffer.size(); k += 2) {
    if (buffer[k] == 0 && buffer[k + 1] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const size_t room = 2 + input.byte();
  const std::string asc = input.text();
  const std::vector<UCString> uc = widened_units(input.text());
  const std::string format = input.rest_text();
  const size_t uclen = uc_strlen(uc.data());

  // Bounded copies and widening into a buffer of `room` bytes.
  std::vector<UCString> out = exact<UCString>(room);
  fuzz_check(uc_asc2unicode(room, out.data(), asc.size(), asc.c_str()) <= room / 2 - 1);
  fuzz_check(terminated_within(out));
  uc_strcpymax(room, out.data(), uc.data(), uc.data(), nullptr);
  fuzz_check(terminated_within(out));
  uc_ascstrcpymax(room, out.data(), asc.c_str(), asc.c_str(), nullptr);
  uc_strcatmax(room, out.data(), uc.data());
  uc_ascstrcatmax(room, out.data(), asc.c_str());
  fuzz_check(uc_strlen(out.data()) <= room / 2 - 1);
  uc_charstrncpynull(out.data(), uc.data(), room - 2);

  std::vector<char> narrow = exact<char>(room);
  uc_2ascii(room, narrow.data(), uc.data());
  fuzz_check(std::strlen(narrow.data()) < room);
  strcpymax(room, narrow.data(), asc.c_str(), asc.c_str(), nullptr);
  strcatmax(room, narrow.data(), asc.c_str(), nullptr);
  fuzz_check(std::strlen(narrow.data()) < room);

  // Comparisons and searches over the two texts.
  std::vector<UCString> wide(2 * asc.size() + 2);
  uc_ascstrcpy(wide.data(), asc.c_str());
  uc_strcmp(uc.data(), wide.data());
  uc_strcasecmp(uc.data(), wide.data());
  uc_ascstrcmp(uc.data(), asc.c_str());
  uc_ascstrcasecmp(uc.data(), asc.c_str());
  uc_ascstrncasecmp(uc.data(), asc.c_str(), uclen);
  const UCString* found = uc_strstr(uc.data(), wide.data());
  fuzz_check(found == nullptr || (found >= uc.data() && found < uc.data() + uc.size()));
  uc_strascstr(uc.data(), asc.c_str());
  uc_strascchr(uc.data(), asc.empty() ? 'a' : asc[0]);

  // Trimming in place, the numbers in both forms.
  std::vector<UCString> trimmed(uc);
  uc_trim(trimmed.data());
  fuzz_check(uc_strlen(trimmed.data()) <= uclen);
  std::string asc_trimmed = asc;
  trim(asc_trimmed.data());
  uc_tol(uc.data());
  uc_toul(uc.data());
  const char* end = nullptr;
  strtol32(asc.c_str(), &end);
  fuzz_check(end >= asc.c_str() && end <= asc.c_str() + asc.size());
  strtoul32(asc.c_str(), &end);
  fuzz_check(end >= asc.c_str() && end <= asc.c_str() + asc.size());

  // The engines with the input's format and the texts as its arguments.
  const int32_t number = static_cast<int32_t>(size * 2654435761u);
  std::vector<FmtArg> args = arguments_for(format, true, false, asc.c_str(), uc.data(), number);
  out = exact<UCString>(room);
  uc_vsprintfmax(room, out.data(), format.c_str(), FmtArgs{args.data(), args.size()});
  fuzz_check(terminated_within(out));
  args = arguments_for(format, false, false, asc.c_str(), uc.data(), number);
  narrow = exact<char>(room);
  vsprintfmax(room, narrow.data(), format.c_str(), FmtArgs{args.data(), args.size()});
  fuzz_check(std::strlen(narrow.data()) < room);
  args = arguments_for(format, true, true, asc.c_str(), uc.data(), number);
  OutputHandle fh{keep, nullptr, 0, nullptr, nullptr};
  handle_output.clear();
  const long written = uc_vfhprintf(&fh, format.c_str(), FmtArgs{args.data(), args.size()});
  fuzz_check(written == static_cast<long>(handle_output.size()));
  return 0;
}
