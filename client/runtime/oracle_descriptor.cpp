// The Oracle-style sqlxd: its fill from a parse or describe reply, its
// type codes into host types, and the values of its rows.
#include <algorithm>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/oracle_library.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/value_moves.h"
#include "client/runtime/value_trace.h"

namespace {

// Oracle external types.
inline constexpr int16_t ora_varchar2 = 1;
inline constexpr int16_t ora_number = 2;
inline constexpr int16_t ora_integer = 3;
inline constexpr int16_t ora_float = 4;
inline constexpr int16_t ora_string = 5;
inline constexpr int16_t ora_varnum = 6;
inline constexpr int16_t ora_decimal = 7;
inline constexpr int16_t ora_long = 8;
inline constexpr int16_t ora_varchar = 9;
inline constexpr int16_t ora_rowid = 10;
inline constexpr int16_t ora_date = 12;
inline constexpr int16_t ora_varraw = 15;
inline constexpr int16_t ora_raw = 23;
inline constexpr int16_t ora_long_raw = 24;
inline constexpr int16_t ora_unsigned = 68;
inline constexpr int16_t ora_long_varchar = 94;
inline constexpr int16_t ora_long_varraw = 95;
inline constexpr int16_t ora_charz = 97;
inline constexpr int16_t ora_char = 96;

// Character columns by their length: CHAR, VARCHAR2, LONG.
int16_t character_type(int32_t length) {
  // The bounds are inclusive: 254 bytes still give CHAR, 255 to 2000 give VARCHAR2, and 2001 gives
  // LONG.
  if (length <= 254) return ora_char;
  if (length <= 2000) return ora_varchar2;
  return ora_long;
}

// The Oracle type and length of a decoded field.
void oracle_type(const colinfotype& info, int16_t* type, int32_t* length) {
  // The column length is the default result; the decimal, float and graphic cases below replace
  // it, while the other cases change the type alone.
  const int32_t n = info.collength;
  *length = n;
  switch (info.coltype) {
    // Digits and fraction share one word, digits above the low byte: 10 digits with 2 decimals
    // give 10 * 256 + 2 = 2562, which sqlprc takes apart again.
    case dtype_fixed:
      *type = ora_number;
      *length = n * 256 + info.colfrac;
      break;
    case dtype_float:
    // Length 0 stands for a NUMBER without declared precision or scale, since sqlprc would read 0
    // and 0 from it.
    case dtype_float2:
      *type = ora_number;
      *length = 0;
      break;
    case dtype_byte:
      *type = n > 254 ? ora_varraw : ora_raw;
      break;
    case dtype_graphic:
    // The column length is doubled for the result, two bytes to a character, so 20 characters give
    // length 40.
    case dtype_vargraphic:
      *type = n > 254 ? ora_varraw : ora_raw;
      *length = 2 * n;
      break;
    case dtype_varying:
    case dtype_long_char:
      *type = ora_long_varchar;
      break;
    case dtype_long_byte:
    case dtype_long_other1:
    case dtype_long_other2:
      *type = ora_long_raw;
      break;
    case dtype_timestamp:
      *type = ora_date;
      break;
    case dtype_smallint:
    case dtype_integer:
    case dtype_long2_char:
    case dtype_long2_byte:
    case dtype_boolean:
      *type = ora_rowid;
      break;
    default:  // 2, 4, 5, 17, and the types treated as characters
      *type = character_type(n);
      break;
  }
}

// The bytes of storage an entry's value has: its length, for a packed
// decimal the bytes of its digits.
int32_t oracle_room(int16_t host_type, int32_t host_length, int32_t length) {
  // For a packed decimal the entry's length word holds precision and scale, not bytes, so the size
  // comes from the digits: precision 10 needs 10 / 2 + 1 = 6 bytes, two digits to a byte and a
  // half byte for the sign.
  if (host_type == htype_packed) return host_length / 2 + 1;
  return length > 0 ? length : 0;
}

template <typename T>
T* element_of(T* array, int32_t i) {
  // The arrays of a sqlxd are optional; a missing one gives a null element pointer here instead of
  // an address computed from null.
  return array != nullptr ? &array[i] : nullptr;
}

// Describes one value, the given entry in the given row, for p04entriesin and p04entriesout, which
// reach it through value_entries::field. The descriptor must be the sqlxdtype that oracle_entries
// stored, as the cast is unchecked.
void oracle_field(sqlcatype* sqlca, void* descriptor, int32_t entry, int32_t row, bool output,
                  value_field* f) {
  sqlxdtype& xd = *static_cast<sqlxdtype*>(descriptor);
  f->info = &xd.colinfo[entry];
  f->colio = f->info->colio;
  // Missing length or type arrays read as 0. Type 0 is unknown to p04orat, so such an entry ends
  // with an error rather than a guessed host type.
  const int32_t length = xd.lengths != nullptr ? xd.lengths[entry] : 0;
  const int16_t type = xd.types != nullptr ? xd.types[entry] : 0;
  char* const* name = element_of(xd.names, entry);
  const int16_t* name_length = element_of(xd.name_lengths, entry);
  int16_t host_type = -1;
  int32_t host_length = 0;
  int16_t frac = 0;
  p04orat(length, type, name != nullptr ? *name : nullptr,
          name_length != nullptr ? *name_length : 0, f->name, &host_type, &host_length, &frac,
          &f->error);
  // This has to follow p04orat, because the room of a packed decimal depends on the precision that
  // p04orat puts into host_length.
  const int32_t room = oracle_room(host_type, host_length, length);
  // The rows of one entry lie side by side, room bytes apart: with a room of 6, row 2 starts at
  // byte 12. Indicators are an int16_t array indexed by the same row.
  void* base = xd.values != nullptr ? xd.values[entry] : nullptr;
  f->host.address = base != nullptr ? static_cast<unsigned char*>(base) +
                                          static_cast<ptrdiff_t>(room) * row
                                    : nullptr;
  f->host.type = host_type;
  f->host.length = host_length;
  f->host.length16 = static_cast<int16_t>(host_length);
  f->host.frac = frac;
  f->host.room = room;
  f->indicator_type = htype_int2;
  int16_t* indicators = xd.indicators != nullptr ? xd.indicators[entry] : nullptr;
  f->indicator = indicators != nullptr ? &indicators[row] : nullptr;
  // Length 0 counts as a missing value on input alone. On output it falls through to the room
  // check below and gives an error, except for packed decimals, whose room is at least 1 at
  // precision 0.
  if (!output && length == 0) {
    // No value: NULL, but in mode 5 characters up to their zero byte, read
    // no further than the field takes (its length and one byte more).
    if (sqlca->velnomode == sqlmode_zephy) {
      // Replaces the host type and the room of 0 computed above; a column of length 10 may be read
      // for up to 11 bytes, its zero byte included.
      f->host.type = htype_char_input;
      f->host.room = f->info->collength >= 0 ? f->info->collength + 1 : 1;
    } else {
      // The caller's indicator is dropped so that the fixed -1 decides and the value is NULL
      // whatever the indicator array holds.
      f->indicator = nullptr;
      f->input_indicator = -1;
    }
  } else if (room <= 0 && f->error == 0) {
    // Storage of no bytes cannot take a value, nor give one.
    f->error = rte_value_buffer_short;
  }
}

// Wraps a sqlxd in the form that p04entriesin and p04entriesout take. It keeps pointers into the
// sqlxd, which must therefore outlive it.
value_entries oracle_entries(sqlxdtype* sqlxd) {
  value_entries e{};
  e.head = &sqlxd->head;
  e.descriptor = sqlxd;
  // A negative found, left by p04oradsfi when the sqlxd was too small, becomes 0 entries, and a
  // found above the capacity cannot lead past the arrays.
  e.count = std::clamp(sqlxd->found, 0, sqlxd_capacity(sqlxd));
  e.field = oracle_field;
  e.oracle = true;
  return e;
}

// A name into entry i's name buffer, cut to its maximum length.
void put_name(sqlxdtype* sqlxd, int32_t i, const char* name, int32_t n) {
  // An entry without a name buffer is skipped, and its name length stays as it was.
  if (sqlxd->names == nullptr || sqlxd->names[i] == nullptr) return;
  const int32_t max = sqlxd->name_max != nullptr ? sqlxd->name_max[i] : 0;
  // Without name_max the maximum is 0, so nothing is copied and the length becomes 0. As the
  // maximum is an int16_t, the cut length fits the cast below.
  n = std::clamp(n, 0, std::max(max, 0));
  // No zero byte is added; a reader has to take the end of the name from name_lengths.
  std::memcpy(sqlxd->names[i], name, static_cast<size_t>(n));
  if (sqlxd->name_lengths != nullptr) sqlxd->name_lengths[i] = static_cast<int16_t>(n);
}

}  // namespace

int32_t sqlxd_capacity(const sqlxdtype* sqlxd) {
  // A negative count gives 0 and a too large one the fixed maximum. Loops over entries are bounded
  // by this value, not by the caller's raw count.
  return std::clamp(sqlxd->count, 0, sqlxd_entries_max);
}

// Decodes one short field info into info, then derives the Oracle type and length from it; the
// order matters because oracle_type reads what p04decode has just filled in.
void p04sftoora(int16_t* inlen, int16_t* outlen, colinfotype* info, const unsigned char* sfi,
                int32_t* length, int16_t* type) {
  p04decode(sfi, inlen, outlen, info);
  oracle_type(*info, type, length);
  // The null bit is kept inside the type code, so whoever compares the type has to strip it first,
  // as sqlnul and p04orat do.
  if (info->colmode == 1) *type = static_cast<int16_t>(*type | oracle_null_bit);
}

// Fills the sqlxd from the fields of a reply and returns the output length of its head, or 0 when
// there are no fields or too many.
int16_t p04oradsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, uint8_t with_names) {
  int32_t count = 0;
  const unsigned char* fields = nullptr;
  if (!p04replyfields(sqlca, sqlxa, with_names, &count, &fields)) return 0;
  sqlxd->found = count;
  // With room for 5 entries and 8 fields, found becomes -8: the caller can read the needed count
  // from it, while oracle_entries treats it as no entries. No entry is touched.
  if (sqlxd_capacity(sqlxd) < count) {
    sqlxd->found = -count;
    p08runtimeerror(sqlca, sqlxa, rte_too_many_parameters);
    return 0;
  }
  sqldatype& head = sqlxd->head;
  // Here found is already renewed, but entries and lengths of the head stay as they are.
  if (with_names != 0 && sqlca->areas.packet->packet.part_length > 0) return head.sqloutlen;
  // Both lengths are reset once before the loop, since p04sftoora hands the same two to p04decode
  // for each field.
  p04init(&head.sqlinlen, &head.sqloutlen);
  for (int32_t i = 0; i < count; ++i) {
    unsigned char sfi[short_field_info_size];
    if (with_names != 0) {
      const unsigned char* f = fields + i * named_field_info_size;
      // The name ends at its first blank or after 18 bytes, because the field has no zero byte to
      // stop at.
      int32_t n = 0;
      while (n < 18 && f[n] != ' ') ++n;
      put_name(sqlxd, i, reinterpret_cast<const char*>(f), n);
      p04namedsfi(f, sfi);
    } else {
      // A field without a name gets one made from its position, counted from 1.
      char name[column_name_size];
      put_name(sqlxd, i, name, p04columnname(i + 1, name));
      std::memcpy(sfi, fields + i * short_field_info_size, sizeof sfi);
    }
    int32_t length = 0;
    int16_t type = 0;
    // The index stays in range because count was checked against the capacity above. The result
    // goes to locals first, as the caller may have left out lengths or types.
    p04sftoora(&head.sqlinlen, &head.sqloutlen, &sqlxd->colinfo[i], sfi, &length, &type);
    if (sqlxd->lengths != nullptr) sqlxd->lengths[i] = length;
    if (sqlxd->types != nullptr) sqlxd->types[i] = type;
  }
  return head.sqloutlen;
}

// Turns an Oracle type and length into host type, length and fraction, and gives a name for the
// trace. The name is blank-padded to trace_name_width and has no zero byte.
void p04orat(int32_t length, int16_t type, const char* entry_name, int16_t name_length,
             char* name, int16_t* host_type, int32_t* host_length, int16_t* frac,
             uint8_t* error) {
  std::memset(name, ' ', trace_name_width);
  if (entry_name != nullptr && name_length > 0) {
    std::memcpy(name, entry_name, static_cast<size_t>(std::min<int32_t>(name_length,
                                                                        trace_name_width)));
  } else {
    std::memcpy(name, "PARAMETER", 9);
  }
  *host_length = length;
  *frac = 0;
  // Without the mask a nullable column would match no case and end as an unknown type.
  switch (static_cast<int16_t>(type & ~static_cast<int32_t>(oracle_null_bit))) {
    case ora_varchar2: case ora_long: case ora_date: case ora_raw: case ora_long_raw:
    case 91: case ora_char: case 106:
      *host_type = htype_char;
      return;
    case ora_integer:
      *host_type = length >= 3 ? htype_int4 : htype_int2;
      return;
    // Lengths up to 4 are single precision, longer ones double; the fraction -1 marks a value
    // without fixed decimals.
    case ora_float:
      *host_type = length < 5 ? htype_float4 : htype_float8;
      *frac = -1;
      return;
    case ora_string: case ora_charz:
      *host_type = htype_charc;
      return;
    case ora_varnum:
      *host_type = htype_varchar1;
      return;
    // The length word is split, so 2562 gives host length 10 and fraction 2. The host length
    // counts digits here, not bytes; oracle_room converts it.
    case ora_decimal: {
      int32_t precision = 0;
      int32_t scale = 0;
      sqlprc(length, &precision, &scale);
      *host_type = htype_packed;
      *host_length = precision;
      *frac = static_cast<int16_t>(scale);
      return;
    }
    case ora_varchar: case ora_varraw:
      *host_type = htype_varchar;
      return;
    case ora_unsigned:
      *host_type = length < 3 ? htype_uns2 : htype_uns4;
      return;
    case ora_long_varchar: case ora_long_varraw:
      *host_type = htype_varchar4;
      return;
    // NUMBER as set by a describe has no host type, so the caller has to choose another type
    // before moving values. An error already present is kept.
    default:  // 2 NUMBER among them
      *host_type = -1;
      if (*error == 0) *error = rte_unknown_data_type;
      return;
  }
}

// The entries are built anew at each call, so changes the caller made to found, count or the
// arrays since the last one take effect.
void p04oradin(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, loop_record* loop) {
  p04entriesin(sqlca, sqlxa, oracle_entries(sqlxd), loop);
}

void p04oradout(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, loop_record* loop) {
  p04entriesout(sqlca, sqlxa, oracle_entries(sqlxd), loop);
}
