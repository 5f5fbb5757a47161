// The printf-style engines of the gateway and the two counted writes of
// UCString text (to a stdio stream and to the output handle). All engines
// share one format scanner; each engine then applies its own rules for
// where the output goes, how it is counted and where it is cut.
#include "gateway/base/format.h"

#include <cassert>
#include <cstdint>
#include <cstring>

static_assert(kFhWriteChunk == 1024, "page text is narrowed through 1024 bytes");

namespace {

// ---- Format scanning --------------------------------------------------------

// What one step of a format stands for.
enum class Step {
  kEnd,      // the format is exhausted
  kLiteral,  // a character that stands for itself (also "%%" and unknown conversions)
  kChar,     // "%c"
  kInt,      // "%d"
  kUint,     // "%u"
  kLong,     // "%ld"
  kUlong,    // "%lu"
  kText,     // "%s"
  kUcText,   // "%us"
  kUcChar,   // "%uc"
};

// Which conversions an engine knows beyond "%c" "%d" "%s" "%%".
struct Dialect {
  bool has_u;     // "%u", "%us", "%uc"
  bool has_long;  // "%ld", "%lu"
};

constexpr Dialect kStreamDialect{true, false};
constexpr Dialect kHandleDialect{true, true};
constexpr Dialect kPlainDialect{false, false};

// A format as a sequence of characters: bytes of an 8-bit text or units
// of a UCString, ended by a zero character.
struct FormatCursor {
  const unsigned char* p;
  size_t width;  // 1 for 8-bit text, 2 for UCString
  unsigned at(size_t k) const {
    const unsigned char* q = p + k * width;
    return width == 1 ? q[0] : static_cast<unsigned>(q[0]) | (static_cast<unsigned>(q[1]) << 8);
  }
  void skip(size_t k) { p += k * width; }
};

// Reads the next step; `ch` receives the character of a kLiteral step.
Step next_step(FormatCursor& f, const Dialect& d, unsigned* ch) {
  unsigned c = f.at(0);
  if (c == 0) return Step::kEnd;
  if (c != '%') {
    *ch = c;
    f.skip(1);
    return Step::kLiteral;
  }
  unsigned c1 = f.at(1);
  if (c1 == 0) {  // a lone '%' at the end writes nothing
    f.skip(1);
    return Step::kEnd;
  }
  switch (c1) {
    case 'c':
      f.skip(2);
      return Step::kChar;
    case 'd':
      f.skip(2);
      return Step::kInt;
    case 's':
      f.skip(2);
      return Step::kText;
    case 'u':
      if (!d.has_u) break;
      if (f.at(2) == 's') {
        f.skip(3);
        return Step::kUcText;
      }
      if (f.at(2) == 'c') {
        f.skip(3);
        return Step::kUcChar;
      }
      f.skip(2);
      return Step::kUint;
    case 'l':
      if (!d.has_long) break;
      if (f.at(2) == 'd') {
        f.skip(3);
        return Step::kLong;
      }
      if (f.at(2) == 'u') {
        f.skip(3);
        return Step::kUlong;
      }
      if (f.at(2) == 0) {  // "%l" at the end: the l is dropped
        f.skip(2);
        return Step::kEnd;
      }
      // The l is dropped and the letter stands for itself.
      *ch = f.at(2);
      f.skip(3);
      return Step::kLiteral;
    default:
      break;
  }
  *ch = c1;  // "%%" and every conversion the engine does not know
  f.skip(2);
  return Step::kLiteral;
}

// ---- Arguments ----------------------------------------------------------------

struct ArgCursor {
  FmtArgs args;
  size_t next;
};

// Takes the next argument; NULL when it is missing or of another kind.
const FmtArg* take(ArgCursor& a, FmtArg::Kind kind) {
  if (a.next >= a.args.n) {
    assert(!"format has more conversions than arguments");
    return nullptr;
  }
  const FmtArg* arg = &a.args.v[a.next++];
  if (arg->kind != kind) {
    assert(!"format argument of the wrong kind");
    return nullptr;
  }
  return arg;
}

// The texts of the number and character conversions, formatted into a
// 100-byte scratch text as the C library would. Returns false when the
// argument is missing or unusable.
bool number_text(Step step, ArgCursor& a, char* scratch, size_t size) {
  const FmtArg* arg = take(a, FmtArg::kInt);
  if (arg == nullptr) {
    scratch[0] = '\0';
    return false;
  }
  switch (step) {
    case Step::kChar:
      scratch[0] = static_cast<char>(arg->i & 0xFF);
      scratch[1] = '\0';
      break;
    case Step::kInt:
    case Step::kLong:
      std::snprintf(scratch, size, "%d", static_cast<int>(static_cast<int32_t>(arg->i)));
      break;
    default:
      std::snprintf(scratch, size, "%u", static_cast<unsigned>(static_cast<uint32_t>(arg->i)));
      break;
  }
  return true;
}

// The units of "%us" and "%uc": a UCString, or one unit kept in a small
// buffer of the caller.
const UCString* uc_text(Step step, ArgCursor& a, UCString* unit_buf) {
  if (step == Step::kUcText) {
    const FmtArg* arg = take(a, FmtArg::kUcText);
    return arg ? arg->us : nullptr;
  }
  const FmtArg* arg = take(a, FmtArg::kInt);
  if (arg == nullptr) return nullptr;
  unit_buf[0] = static_cast<UCString>(arg->i & 0xFF);
  unit_buf[1] = static_cast<UCString>((arg->i >> 8) & 0xFF);
  unit_buf[2] = 0;
  unit_buf[3] = 0;
  return unit_buf;
}

const char* plain_text(ArgCursor& a) {
  const FmtArg* arg = take(a, FmtArg::kText);
  return arg ? arg->s : nullptr;
}

inline unsigned unit_at(const UCString* t, size_t i) {
  return static_cast<unsigned>(t[2 * i]) | (static_cast<unsigned>(t[2 * i + 1]) << 8);
}

inline char narrow(unsigned u) { return u < 256 ? static_cast<char>(u) : '\0'; }

inline void put_unit(UCString* t, size_t i, unsigned u) {
  t[2 * i] = static_cast<UCString>(u & 0xFF);
  t[2 * i + 1] = static_cast<UCString>((u >> 8) & 0xFF);
}

// ---- The stream engine, shared by the 8-bit and the UCString format ----------

int stream_engine(FILE* stream, FormatCursor f, FmtArgs args) {
  ArgCursor a{args, 0};
  int total = 0;
  unsigned ch = 0;
  UCString unit_buf[4];
  for (;;) {
    Step step = next_step(f, kStreamDialect, &ch);
    switch (step) {
      case Step::kEnd:
        return total;
      case Step::kLiteral:
        std::fputc(static_cast<unsigned char>(narrow(ch)), stream);
        total += 1;
        break;
      case Step::kChar:
      case Step::kInt:
      case Step::kUint: {
        const FmtArg* arg = take(a, FmtArg::kInt);
        if (arg == nullptr) break;
        int r;
        if (step == Step::kChar) {
          r = std::fprintf(stream, "%c", static_cast<int>(arg->i & 0xFF));
        } else if (step == Step::kInt) {
          r = std::fprintf(stream, "%d", static_cast<int>(static_cast<int32_t>(arg->i)));
        } else {
          r = std::fprintf(stream, "%u", static_cast<unsigned>(static_cast<uint32_t>(arg->i)));
        }
        total += r;
        break;
      }
      case Step::kText: {
        const char* s = plain_text(a);
        if (s != nullptr) total += std::fprintf(stream, "%s", s);
        break;
      }
      case Step::kUcText:
      case Step::kUcChar: {
        const UCString* t = uc_text(step, a, unit_buf);
        if (t == nullptr) break;
        size_t n = step == Step::kUcChar ? 1 : uc_strlen(t);
        total += static_cast<int>(uc_fwrite(t, n, stream));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

int uc_vfprintf(FILE* stream, const char* format, FmtArgs args) {
  return stream_engine(stream, FormatCursor{reinterpret_cast<const unsigned char*>(format), 1},
                       args);
}

int uc_vfprintfuc(FILE* stream, const UCString* format, FmtArgs args) {
  return stream_engine(stream, FormatCursor{format, 2}, args);
}

long uc_vfhprintf(OutputHandle* fh, const char* format, FmtArgs args) {
  if (fh == nullptr || fh->write == nullptr) return 0;
  FormatCursor f{reinterpret_cast<const unsigned char*>(format), 1};
  ArgCursor a{args, 0};
  long total = 0;
  unsigned ch = 0;
  char scratch[100];
  UCString unit_buf[4];
  auto add = [&total](long r) {
    if (r > 0) total += r;
  };
  for (;;) {
    Step step = next_step(f, kHandleDialect, &ch);
    switch (step) {
      case Step::kEnd:
        return total;
      case Step::kLiteral: {
        char b = narrow(ch);
        add(fh->write(fh, &b, 1));
        break;
      }
      case Step::kChar:
        if (number_text(step, a, scratch, sizeof scratch)) add(fh->write(fh, scratch, 1));
        break;
      case Step::kInt:
      case Step::kUint:
      case Step::kLong:
      case Step::kUlong:
        if (number_text(step, a, scratch, sizeof scratch)) {
          add(fh->write(fh, scratch, std::strlen(scratch)));
        }
        break;
      case Step::kText: {
        const char* s = plain_text(a);
        if (s != nullptr) add(fh->write(fh, s, std::strlen(s)));
        break;
      }
      case Step::kUcText:
      case Step::kUcChar: {
        const UCString* t = uc_text(step, a, unit_buf);
        if (t == nullptr) break;
        add(uc_fhwrite(t, step == Step::kUcChar ? 1 : uc_strlen(t), fh));
        break;
      }
    }
  }
}

namespace {

// The UCString buffer engine: `room` counts units, the terminator's
// included; the unbounded engine passes SIZE_MAX.
void buffer_engine(size_t room, UCString* buffer, const char* format, FmtArgs args) {
  FormatCursor f{reinterpret_cast<const unsigned char*>(format), 1};
  ArgCursor a{args, 0};
  size_t p = 0;
  unsigned ch = 0;
  char scratch[100];
  UCString unit_buf[4];
  auto copy8 = [&](const char* s) {
    for (; s != nullptr && *s != '\0' && room > 1; ++s, --room) {
      put_unit(buffer, p++, static_cast<unsigned char>(*s));
    }
  };
  while (room > 1) {
    Step step = next_step(f, kStreamDialect, &ch);
    if (step == Step::kEnd) break;
    switch (step) {
      case Step::kLiteral:
        put_unit(buffer, p++, ch & 0xFF);
        --room;
        break;
      case Step::kChar:
      case Step::kInt:
      case Step::kUint:
        if (number_text(step, a, scratch, sizeof scratch)) copy8(scratch);
        break;
      case Step::kText:
        copy8(plain_text(a));
        break;
      case Step::kUcText: {
        const UCString* t = uc_text(step, a, unit_buf);
        for (size_t i = 0; t != nullptr && unit_at(t, i) != 0 && room > 1; ++i, --room) {
          put_unit(buffer, p++, unit_at(t, i));
        }
        break;
      }
      case Step::kUcChar: {
        const UCString* t = uc_text(step, a, unit_buf);
        if (t != nullptr) {
          put_unit(buffer, p++, unit_at(t, 0));
          --room;
        }
        break;
      }
      default:
        break;
    }
  }
  put_unit(buffer, p, 0);
}

}  // namespace

int uc_vsprintf(UCString* buffer, const char* format, FmtArgs args) {
  buffer_engine(SIZE_MAX, buffer, format, args);
  return 0;
}

int uc_vsprintfmax(size_t size, UCString* buffer, const char* format, FmtArgs args) {
  if (size < 2 || buffer == nullptr) return 0;  // no room even for the terminator
  buffer_engine(size / 2, buffer, format, args);
  return 0;
}

int vsprintfmax(size_t size, char* buffer, const char* format, FmtArgs args) {
  if (size == 0 || buffer == nullptr) return 0;
  FormatCursor f{reinterpret_cast<const unsigned char*>(format), 1};
  ArgCursor a{args, 0};
  size_t room = size;  // bytes, the terminator's included
  size_t p = 0;
  unsigned ch = 0;
  char scratch[100];
  auto copy = [&](const char* s) {
    if (s == nullptr) return;
    size_t n = strcpymax(room, buffer + p, s, nullptr);
    p += n;
    room -= n;
  };
  while (room > 1) {
    Step step = next_step(f, kPlainDialect, &ch);
    if (step == Step::kEnd) break;
    switch (step) {
      case Step::kLiteral:
        buffer[p++] = static_cast<char>(ch);
        --room;
        break;
      case Step::kChar:
      case Step::kInt:
        if (number_text(step, a, scratch, sizeof scratch)) copy(scratch);
        break;
      case Step::kText:
        copy(plain_text(a));
        break;
      default:
        break;
    }
  }
  buffer[p] = '\0';
  return 0;
}

long uc_fwrite(const UCString* text, size_t n, FILE* stream) {
  long total = 0;
  for (size_t i = 0; i < n; ++i) {
    if (std::fputc(static_cast<unsigned char>(narrow(unit_at(text, i))), stream) == EOF) return -1;
    total += 1;
  }
  return total;
}

long uc_fhwrite(const UCString* text, size_t n, OutputHandle* fh) {
  if (fh == nullptr || fh->write == nullptr) return 0;
  char buf[kFhWriteChunk];
  size_t fill = 0;
  long total = 0;
  for (size_t i = 0; i < n; ++i) {
    buf[fill++] = narrow(unit_at(text, i));
    if (fill == sizeof buf || i + 1 == n) {
      long r = fh->write(fh, buf, fill);
      if (r < 0) return r;
      total += r;
      fill = 0;
    }
  }
  return total;
}
