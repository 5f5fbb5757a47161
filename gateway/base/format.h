// The gateway's printf-style engines. Their text is UCString (ucstring.h),
// which the C library's printf family does not know, so they are our own:
// no flags, widths or precisions; the conversions are "%c" "%d" "%u" "%s"
// "%%" and, in the UCString-aware engines, "%us" (a UCString) and "%uc" (one
// UCS-2 unit); the output-handle engine also knows "%ld" and "%lu" (32-bit
// values). A conversion that an engine does not know writes its character
// and takes no argument.
//
// The engines take their arguments type-safely: each argument becomes a
// FmtArg (an integer, an 8-bit text or a UCString) and every conversion takes
// the next one. An argument of the wrong kind, or a missing one, writes
// nothing for its conversion (and trips an assertion in debug builds). A
// NULL text writes nothing.
//
// Wrappers of one's own that take a format forward it with fmt_pack:
//   template <class... A> void my_log(const char* f, A... a) {
//     auto p = fmt_pack(a...);
//     uc_vsprintfmax(sizeof line, line, f, p.args());
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

// One argument of a formatted write.
struct FmtArg {
  enum Kind : uint8_t { kNone, kInt, kText, kUcText };
  Kind kind;
  int64_t i;           // kInt: the value (unsigned values kept as such)
  const char* s;       // kText
  const UCString* us;  // kUcText
};

// A counted list of arguments.
struct FmtArgs {
  const FmtArg* v;
  size_t n;
};

template <class T>
FmtArg fmt_arg(T value) {
  static_assert(std::is_integral_v<T> || std::is_enum_v<T>,
                "format arguments are integers, char* texts or UCString* texts");
  FmtArg a{FmtArg::kInt, 0, nullptr, nullptr};
  if constexpr (std::is_enum_v<T>) {
    a.i = static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(value));
  } else {
    a.i = static_cast<int64_t>(value);
  }
  return a;
}
inline FmtArg fmt_arg(const char* s) { return FmtArg{FmtArg::kText, 0, s, nullptr}; }
inline FmtArg fmt_arg(char* s) { return FmtArg{FmtArg::kText, 0, s, nullptr}; }
inline FmtArg fmt_arg(const UCString* us) { return FmtArg{FmtArg::kUcText, 0, nullptr, us}; }
inline FmtArg fmt_arg(UCString* us) { return FmtArg{FmtArg::kUcText, 0, nullptr, us}; }
inline FmtArg fmt_arg(std::nullptr_t) { return FmtArg{FmtArg::kText, 0, nullptr, nullptr}; }

// Arguments packed for the v-engines; keep it alive while args() is used.
template <size_t N>
struct FmtPack {
  FmtArg v[N + 1];
  FmtArgs args() const { return FmtArgs{v, N}; }
};
template <class... A>
FmtPack<sizeof...(A)> fmt_pack(A... a) {
  return FmtPack<sizeof...(A)>{{fmt_arg(a)..., FmtArg{FmtArg::kNone, 0, nullptr, nullptr}}};
}

// ---- Engines on a counted argument list ------------------------------------

// To a stdio stream: literal characters one by one; returns the characters
// written (each literal counts 1, each conversion what its write reported,
// negative when it failed).
int uc_vfprintf(FILE* stream, const char* format, FmtArgs args);
// The same with a UCString format.
int uc_vfprintfuc(FILE* stream, const UCString* format, FmtArgs args);
// To the output handle: every literal byte in its own write call; returns
// the bytes written. Write failures do not stop the walk.
long uc_vfhprintf(OutputHandle* fh, const char* format, FmtArgs args);
// Into a UCString buffer that the caller sized; terminated; returns 0.
int uc_vsprintf(UCString* buffer, const char* format, FmtArgs args);
// Into a UCString buffer of `size` bytes: at most size/2 - 1 characters,
// always terminated; size 0 or a NULL buffer writes nothing; returns 0.
int uc_vsprintfmax(size_t size, UCString* buffer, const char* format, FmtArgs args);
// Into an 8-bit buffer of `size` bytes: "%c" "%d" "%s" only, at most
// size - 1 characters, always terminated; returns 0.
int vsprintfmax(size_t size, char* buffer, const char* format, FmtArgs args);

// ---- The engines --------------------------------------------------------------

template <class... A>
int uc_fprintf(FILE* stream, const char* format, A... a) {
  auto p = fmt_pack(a...);
  return uc_vfprintf(stream, format, p.args());
}
template <class... A>
int uc_fprintfuc(FILE* stream, const UCString* format, A... a) {
  auto p = fmt_pack(a...);
  return uc_vfprintfuc(stream, format, p.args());
}
template <class... A>
long uc_fhprintf(OutputHandle* fh, const char* format, A... a) {
  auto p = fmt_pack(a...);
  return uc_vfhprintf(fh, format, p.args());
}
template <class... A>
int uc_sprintf(UCString* buffer, const char* format, A... a) {
  auto p = fmt_pack(a...);
  return uc_vsprintf(buffer, format, p.args());
}
template <class... A>
int uc_sprintfmax(size_t size, UCString* buffer, const char* format, A... a) {
  auto p = fmt_pack(a...);
  return uc_vsprintfmax(size, buffer, format, p.args());
}
template <class... A>
int sprintfmax(size_t size, char* buffer, const char* format, A... a) {
  auto p = fmt_pack(a...);
  return vsprintfmax(size, buffer, format, p.args());
}

// ---- Counted writes ------------------------------------------------------------

// Narrows n units and writes them byte by byte to the stream; returns the
// bytes written, or the first negative result at once.
long uc_fwrite(const UCString* text, size_t n, FILE* stream);
// Narrows n units through a 1024-byte buffer and hands every full buffer,
// and the rest, to fh->write; returns the bytes written, or the first
// negative result at once.
long uc_fhwrite(const UCString* text, size_t n, OutputHandle* fh);

// Size of uc_fhwrite's narrowing buffer.
constexpr size_t kFhWriteChunk = 1024;
