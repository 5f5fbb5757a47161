// The driver's API trace: a text file of the driver's work, switched on for
// the process by the environment variable APITRACE (the file's name) and
// limited in depth by APITRLVL (default 9999).
//
// Every API function, and most routines below them, write an ENTER entry on
// arrival, entries for their arguments and intermediate values, an EXIT
// entry with the processor time spent, and entries for their results. An
// entry is one call of apdtrac: a kind (below) that selects the format, a
// name, a pointer to the value and two numbers (a length, a start position).
// ENTER raises the nesting level, EXIT leaves an exit pending that lowers it
// at the next ENTER or EXIT, so that the result entries after an EXIT stay
// indented like the EXIT line. Entries deeper than the maximum level write
// nothing, but ENTER and EXIT still count levels and times.
//
// The trace is off (status 2) when APITRACE is unset or empty or names a
// file that cannot be created (a symbolic link is not followed); every entry
// then does nothing. Values of parameters and columns go to the trace only in
// the masked form, "?" and the length (apdmask), since the driver cannot
// tell a password column from another; passwords and connect strings are
// written as "?" by the functions that receive them.
//
// How an API function writes its entries: it is split into a traced shell
// and an untraced body that returns once, so that every ENTER has its EXIT:
//
//   RETCODE SQLAllocStmt(HDBC hdbc, HSTMT* phstmt) {
//     apd_enter(PA10_FN_SQLALLOCSTMT);
//     apd_value<apdk_handle>("hdbc", hdbc);
//     apd_value<apdk_address>("phstmt", phstmt);
//     RETCODE rc = alloc_stmt(hdbc, phstmt);  // may write entries of its own
//     apd_exit(PA10_FN_SQLALLOCSTMT);
//     apd_retcode(rc);
//     apd_value_at<apdk_handle>("*phstmt", phstmt);  // null pointer: "is NULL"
//     return rc;
//   }
//
// The helpers test the status before they call apdtrac, so a trace that is
// off costs one comparison per entry; apd_value checks at compile time that
// the value has the width that its kind reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "client/odbc/include/odbc.h"

// ---- Switch -------------------------------------------------------------------

inline constexpr uint16_t apd_status_not_set = 0;  // no environment yet
inline constexpr uint16_t apd_status_on = 1;
inline constexpr uint16_t apd_status_off = 2;
inline constexpr uint16_t apd_status_armed = 88;   // set up at the next entry

// The process-wide switch. Read it through apd_on(); only apdarm and the
// set-up change it.
extern uint16_t api_trace_status;

inline constexpr int16_t apd_default_max_level = 9999;
inline constexpr int apd_start_time_count = 9999;  // start times kept, one per level

inline bool apd_on() { return api_trace_status == apd_status_on; }

// Arms the trace and writes the set-up entry, which reads APITRACE and
// APITRLVL, closes a file of an earlier set-up, opens (and empties) the file
// and writes its first line. The first environment of the process and every
// environment allocated while none exists call this.
void apdarm();

// Processor time in microseconds. Tests set a clock of their own so that
// EXIT times are fixed; null restores the C library's processor clock.
using apd_clock = int64_t (*)();
void apd_set_clock(apd_clock clock);

// ---- Entry kinds ---------------------------------------------------------------
// The value that each kind reads through the value pointer, and its line:

inline constexpr int16_t apdk_setup = 0;          // none: only the null line
inline constexpr int16_t apdk_text = 1;           // NUL-terminated text
inline constexpr int16_t apdk_byte = 2;           // uint8_t, hexadecimal
inline constexpr int16_t apdk_char = 3;           // char
inline constexpr int16_t apdk_ulong = 4;          // uint32_t
inline constexpr int16_t apdk_sdword = 5;         // int32_t
inline constexpr int16_t apdk_udword = 6;         // uint32_t
inline constexpr int16_t apdk_ushort = 7;         // uint16_t
inline constexpr int16_t apdk_sword = 8;          // int16_t
inline constexpr int16_t apdk_uword = 9;          // uint16_t
inline constexpr int16_t apdk_double = 10;        // double
inline constexpr int16_t apdk_long_double = 11;   // long double, shown as a double
inline constexpr int16_t apdk_float = 12;         // float
inline constexpr int16_t apdk_address = 13;       // a pointer, the whole address in hex
inline constexpr int16_t apdk_handle = 30;        // HENV, HDBC, HSTMT (32-bit)
inline constexpr int16_t apdk_retcode = 31;       // RETCODE, with its name
inline constexpr int16_t apdk_sqlstate = 32;      // five characters
inline constexpr int16_t apdk_esq_block = 33;     // apd_esq_fields (below)
inline constexpr int16_t apdk_api_retcode = 34;   // api_retcode, with its name
inline constexpr int16_t apdk_counted_text = 35;  // text of the length in `number`
inline constexpr int16_t apdk_dump = 36;          // `number` bytes, from `position`
inline constexpr int16_t apdk_info_type = 37;     // SQLGetInfo type (16-bit), with its name
inline constexpr int16_t apdk_parsid = 40;        // 12-byte parse id, in hex
inline constexpr int16_t apdk_enter = 50;         // name only
inline constexpr int16_t apdk_exit = 51;          // name only
inline constexpr int16_t apdk_note = 52;          // name only: a note

// Bytes that a kind of fixed width reads; 0 for the other kinds.
constexpr std::size_t apd_kind_width(int16_t kind) {
  switch (kind) {
    case apdk_byte:
    case apdk_char:
      return 1;
    case apdk_ushort:
    case apdk_sword:
    case apdk_uword:
    case apdk_retcode:
    case apdk_api_retcode:
    case apdk_info_type:
      return 2;
    case apdk_ulong:
    case apdk_sdword:
    case apdk_udword:
    case apdk_handle:
      return 4;
    case apdk_float:
      return sizeof(float);
    case apdk_double:
      return sizeof(double);
    case apdk_long_double:
      return sizeof(long double);
    case apdk_address:
      return sizeof(void*);
    default:
      return 0;
  }
}

// What a kind 33 entry shows of an engine block: the last runtime call's
// return code and rows, and the current parameter and column sqlda. The
// records fill it from their api_esq_block.
struct apd_esq_fields {
  int32_t esq_sql_code;
  int32_t number_rows_modified;
  const void* parameter_sqlda;
  const void* column_sqlda;
};

// ---- Writers -------------------------------------------------------------------

// Writes one entry. A null name is shown as "** NULL **"; a null value
// writes " <name>: is NULL" for every kind but ENTER, EXIT and note. Kinds
// that read nothing (0, 14 to 29, 38, 39, 41 to 49, 53 and above) write
// nothing else. `number` is the length of kinds 35 and 36 (-1 NULL; 0 and
// SQL_NTS up to the NUL), `position` the start position shown by kind 36.
void apdtrac(int16_t kind, const char* name, const void* value, int32_t number,
             int32_t position);

// Writes a value entry in the masked form " <name>: ? (length <n>)": the
// form for every parameter and column value. n is the width of the kind,
// the text's length (kinds 1 and 35, with 35's length rules), the byte count
// (36) or 12 (40). NULL values still write " <name>: is NULL". Kinds that
// carry no value bytes (handles, addresses, codes, engine blocks, ENTER,
// EXIT, notes) are written as apdtrac writes them.
void apdmask(int16_t kind, const char* name, const void* value, int32_t number);

// A value line of free text: the indentation, six blanks and the text
// formatted as printf formats it. Written only while the trace is on and
// the level is within the maximum; a line longer than 1023 characters is
// cut there.
[[gnu::format(printf, 1, 2)]] void apdline(const char* format, ...);

// ENTER "apdstrc", the level as "tracelevel" (kind 8), the text as
// "tracelevel" (kind 1), EXIT "apdstrc".
void apdstrc(int16_t level, const char* text);

// Writes `count` bytes as upper-case hexadecimal text into the destination
// of `dest_length` bytes and a NUL behind the 2 x count characters; the
// characters after them up to dest_length are "0". A destination without
// room for the text and its NUL gets no NUL (what fits is written) and the
// trace entry "apdhex err=" (kind 2) with the result 1.
void apdhex(const void* bytes, int32_t count, char* dest, int32_t dest_length);

// Names of codes as the trace writes them; "** unknown! **" for others.
const char* apd_retcode_name(int16_t code);      // kind 31
const char* apd_api_retcode_name(int16_t code);  // kind 34
const char* apd_info_type_name(int16_t type);    // kind 37

// ---- Helpers for the routines that write entries ---------------------------------

namespace apd_detail {
template <int16_t Kind, class T>
constexpr bool value_fits() {
  if (apd_kind_width(Kind) != sizeof(T)) return false;
  if (Kind == apdk_address) return std::is_pointer_v<T>;
  if (Kind == apdk_double || Kind == apdk_long_double || Kind == apdk_float)
    return std::is_floating_point_v<T>;
  return std::is_integral_v<T> || std::is_enum_v<T>;
}
}  // namespace apd_detail

inline void apd_entry(int16_t kind, const char* name, const void* value, int32_t number = 0,
                      int32_t position = 0) {
  if (apd_on()) apdtrac(kind, name, value, number, position);
}

inline void apd_enter(const char* name) { apd_entry(apdk_enter, name, nullptr); }
inline void apd_exit(const char* name) { apd_entry(apdk_exit, name, nullptr); }
inline void apd_note(const char* text) { apd_entry(apdk_note, text, nullptr); }

// An argument or a computed value of a fixed-width kind.
template <int16_t Kind, class T>
inline void apd_value(const char* name, const T& value) {
  static_assert(apd_detail::value_fits<Kind, T>(), "the kind reads a value of another type");
  apd_entry(Kind, name, &value);
}

// The EXIT of a routine followed by its api_retcode, as the driver's
// internal routines end.
inline void apd_exit_result(const char* name, int16_t result) {
  apd_exit(name);
  apd_value<apdk_api_retcode>("api_retcode", result);
}

// A value behind a pointer argument; a null pointer writes "is NULL".
template <int16_t Kind, class T>
inline void apd_value_at(const char* name, const T* value) {
  static_assert(apd_detail::value_fits<Kind, T>(), "the kind reads a value of another type");
  apd_entry(Kind, name, value);
}

// "retcode" with the return code's name: the first entry after EXIT.
inline void apd_retcode(RETCODE rc) { apd_value<apdk_retcode>("retcode", rc); }

inline void apd_text(const char* name, const char* text) { apd_entry(apdk_text, name, text); }
inline void apd_counted(const char* name, const void* text, int32_t length) {
  apd_entry(apdk_counted_text, name, text, length);
}
inline void apd_dump(const char* name, const void* bytes, int32_t count, int32_t position) {
  apd_entry(apdk_dump, name, bytes, count, position);
}
inline void apd_esq(const char* name, const apd_esq_fields* fields) {
  apd_entry(apdk_esq_block, name, fields);
}

// Parameter and column values: the masked form only.
template <int16_t Kind, class T>
inline void apd_masked_value(const char* name, const T& value) {
  static_assert(apd_detail::value_fits<Kind, T>(), "the kind reads a value of another type");
  if (apd_on()) apdmask(Kind, name, &value, 0);
}
inline void apd_masked_text(const char* name, const char* text) {
  if (apd_on()) apdmask(apdk_text, name, text, 0);
}
inline void apd_masked_counted(const char* name, const void* text, int32_t length) {
  if (apd_on()) apdmask(apdk_counted_text, name, text, length);
}
inline void apd_masked_dump(const char* name, const void* bytes, int32_t count) {
  if (apd_on()) apdmask(apdk_dump, name, bytes, count);
}
