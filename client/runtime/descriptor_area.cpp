// The descriptor area: decoding short field infos and filling a descriptor
// from a parse or describe reply.
#include "client/runtime/descriptor_area.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/runtime/runtime_errors.h"

// One value for the whole process: a call of p04mode affects all conversions after it, whichever
// statement they belong to.
int16_t dbmode = sqlmode_corvan;

namespace {

inline constexpr uint8_t fetch_kind_position = 8;  // FETCH POS with a parameter position

// Puts the bytes together low byte first whatever the machine's own order; FF FF reads as -1.
int16_t get_i16(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

// Type 7 is absent because p04decode turns it into type 1 before asking.
bool is_number_type(int16_t type) {
  return type == dtype_fixed || type == dtype_float || type == dtype_smallint ||
         type == dtype_integer || type == dtype_boolean;
}

// Raises a maximum length to `end` (never lowers it); ends beyond the i16
// range count as its largest value.
void raise_to(int16_t* length, int32_t end) {
  // The limit is applied before the narrowing cast, which could otherwise turn a large end into a
  // negative length.
  if (end > INT16_MAX) end = INT16_MAX;
  if (end > *length) *length = static_cast<int16_t>(end);
}

// A name blank-padded to 18 characters.
void set_name(char (&name)[18], const char* text, size_t n) {
  std::memset(name, ' ', sizeof name);
  std::memcpy(name, text, n < sizeof name ? n : sizeof name);
}

}  // namespace

void sqlda_init(sqldatype* sqlda, int32_t sqlmax) {
  // The caller's storage must have sqlda_size(sqlmax) bytes. Clearing it leaves null host
  // addresses, with hostvartype 0 rather than the -1 that p04sftosql sets.
  std::memset(static_cast<void*>(sqlda), 0, sqlda_size(sqlmax));
  std::memcpy(sqlda->sqldaid, sqlda_id, sizeof sqlda->sqldaid);
  sqlda->sqlmax = sqlmax;
  sqlda->sqld = 0;
}

void p04mode(int16_t mode) { dbmode = mode; }

void p04init(int16_t* inlen, int16_t* outlen) {
  *inlen = 0;
  *outlen = 0;
}

// Looks only at the type byte of the raw field info, so p04length can use it before anything is
// decoded.
uint8_t p04islong(const unsigned char* sfi) {
  int type = sfi[2];
  if (type >= dtype_long_char && type <= dtype_long_other2) return 1;
  if (type == dtype_long2_char || type == dtype_long2_byte) return 2;
  return 0;
}

uint8_t p04isbyte(const colinfotype& info) {
  switch (info.coltype) {
    case dtype_byte:
    case dtype_varying:
    case dtype_graphic:
    case dtype_vargraphic:
    case dtype_long_byte:
    case dtype_boolean:
      return 1;
    default:
      return 0;
  }
}

// Byte 3 selects between two layouts. If it is not 0, it is the length itself, with the fraction
// in byte 4 and iolength in byte 5. If it is 0, bytes 4 and 5 form a 16-bit iolength from which
// the length is worked out.
int16_t p04length(const unsigned char* sfi, int32_t* collength, int16_t* colfrac) {
  const int type = sfi[2];
  const int16_t position = get_i16(sfi + 6);
  int16_t iolength = 0;
  if (sfi[3] != 0) {
    *collength = sfi[3];
    // For a long type byte 5 is ignored and iolength is the length plus the defined byte, so
    // length 8 gives 9.
    if (p04islong(sfi) != 0) {
      *colfrac = 0;
      iolength = static_cast<int16_t>(sfi[3] + 1);
    } else {
      *colfrac = (type == dtype_float || type == dtype_float2) ? int16_t{-1} : int16_t{sfi[4]};
      iolength = sfi[5];
    }
  } else {
    iolength = get_i16(sfi + 4);
    *colfrac = 0;
    // The defined byte comes off first. An iolength of 41 then means 20 double-byte characters, or
    // 40 of an ordinary type. A varying field takes its length from its position instead: position
    // 100 gives 8038.
    if (type == dtype_graphic || type == dtype_vargraphic) {
      *collength = (iolength - 1) / 2;
    } else if (type == dtype_varying) {
      *collength = 8138 - position;
    } else {
      *collength = iolength - 1;
    }
  }
  return iolength;
}

int16_t p04decode(const unsigned char* sfi, int16_t* inlen, int16_t* outlen, colinfotype* info) {
  std::memset(static_cast<void*>(info), 0, sizeof *info);
  int16_t type = sfi[2];
  // The type is replaced before it is stored and classified, so later code meets a single
  // floating-point type.
  if (type == dtype_float2) type = dtype_float;
  info->coltype = type;
  info->colmode = sfi[0] == 2 ? int16_t{0} : int16_t{sfi[0]};
  info->colio = sfi[1];
  // The kernel counts positions from 1 and bufpos from 0.
  info->bufpos = static_cast<int16_t>(get_i16(sfi + 6) - 1);
  info->iolength = p04length(sfi, &info->collength, &info->colfrac);
  info->number_class = is_number_type(type) ? 1 : 0;
  info->long_kind = p04islong(sfi);
  // No host type is known yet, so decoding puts in the default converters and discards any chosen
  // before; the two htype_none marks record that.
  info->converter_type = htype_none;
  info->indicator_type = htype_none;
  info->to_value = p04defaultto;
  info->from_value = p04defaultfrom;
  info->to_indicator = p04dftoindi;
  info->from_indicator = p04dffromindi;
  // The end is the offset just past the field: bufpos 10 with iolength 5 gives 15. A field with
  // colio 2 raises both lengths, the others only that of their own direction.
  const int32_t end = int32_t{info->bufpos} + info->iolength;
  if (info->colio == 0 || info->colio == 2) raise_to(inlen, end);
  if (info->colio == 1 || info->colio == 2) raise_to(outlen, end);
  return info->iolength;
}

int16_t p04pdecode(const unsigned char* buffer, int16_t position, int16_t* inlen,
                   int16_t* outlen, colinfotype* info) {
  // Position 1 is the first byte of the buffer, so a position below 1 would point in front of it.
  return p04decode(buffer + (position - 1), inlen, outlen, info);
}

void p04sftosql(sqlvartype* var, int16_t* inlen, int16_t* outlen, const unsigned char* sfi,
                uint8_t init_host) {
  p04decode(sfi, inlen, outlen, &var->colinfo);
  // These copies are the caller's to overwrite, as with a host length in collength; colinfo keeps
  // the kernel's values beside them.
  var->colio = var->colinfo.colio;
  var->colmode = var->colinfo.colmode;
  var->coltype = var->colinfo.coltype;
  var->collength = var->colinfo.collength;
  var->colfrac = var->colinfo.colfrac;
  if (init_host != 0) {
    var->hostcolsize = 0;
    var->hostindicator = 0;
    var->hostvartype = -1;
    var->hostvaraddr = nullptr;
    // The address points into this very entry, so an entry copied elsewhere still refers to the
    // indicator of the old one.
    var->hostindaddr = &var->hostindicator;
    var->hostvarsize = 0;
  }
}

int16_t p04declen(int16_t digits, int16_t frac) {
  if (frac < 0) return static_cast<int16_t>(digits + 6);
  if (frac == 0) return static_cast<int16_t>(digits + 1);
  if (frac == digits) return static_cast<int16_t>(digits + 3);
  return static_cast<int16_t>(digits + 2);
}

bool p04replyfields(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t with_names, int32_t* count,
                    const unsigned char** fields) {
  *count = 0;
  *fields = nullptr;
  // A missing packet area gives false without a runtime error, unlike a malformed reply.
  if (sqlca->areas.packet == nullptr) return false;
  const order_packet& reply = sqlca->areas.packet->packet;
  const int32_t text_length = reply.text_length;
  const int32_t field_size = with_names != 0 ? named_field_info_size : short_field_info_size;
  // The text must hold at least the 2-byte count; a text length out of range becomes -1 and so
  // shares the error path of a negative count.
  const int32_t n = text_length >= 2 && text_length <= order_text_max ? get_i16(reply.text) : -1;
  // Three named fields need 2 + 3 * 24 = 74 bytes of text. Spare bytes behind the list are
  // accepted. On success the fields pointer leads into the packet itself, so it is good only while
  // that reply stays in place.
  if (n < 0 || 2 + n * field_size > text_length) {
    p08runtimeerror(sqlca, sqlxa, rte_invalid_output);
    return false;
  }
  *count = n;
  *fields = reply.text + 2;
  return true;
}

void p04namedsfi(const unsigned char* named_field, unsigned char* sfi) {
  sfi[0] = 1;
  sfi[1] = 1;
  std::memcpy(sfi + 2, named_field + 18, 6);
}

int32_t p04columnname(int32_t number, char* name) {
  const int n = std::snprintf(name, column_name_size, "COLUMN%d", static_cast<int>(number));
  // snprintf returns the length it wanted, so the result is held to what fits before the closing
  // zero; COLUMN12 gives 8.
  return n < 0 ? 0 : std::min<int32_t>(n, column_name_size - 1);
}

int16_t p04sqldsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, uint8_t with_names,
                   uint8_t keep_host) {
  int32_t count = 0;
  const unsigned char* data = nullptr;
  if (!p04replyfields(sqlca, sqlxa, with_names, &count, &data)) return 0;
  const bool has_part = sqlca->areas.packet->packet.part_length > 0;
  sqlvartype* vars = sqlda_entries(sqlda);

  // Set before the capacity check, so that after a failure the caller can read how many entries to
  // allocate.
  sqlda->sqln = static_cast<int16_t>(count);
  if (sqlda->sqlmax < count) {
    sqlda->sqld = 0;
    p08runtimeerror(sqlca, sqlxa, rte_too_many_parameters);
    return 0;
  }

  int32_t first = 0;  // the entry the reply's first field fills
  bool cleared = false;
  // A FETCH POS with a parameter needs one more entry in front of the columns, so the capacity is
  // checked again for count + 1.
  if (with_names != 0 && sqlxa->xa_fetch_kind == fetch_kind_position && !has_part) {
    sqlda->sqln = static_cast<int16_t>(count + 1);
    if (sqlda->sqlmax < count + 1) {
      sqlda->sqld = 0;
      p08runtimeerror(sqlca, sqlxa, rte_too_many_parameters);
      return 0;
    }
    p04init(&sqlda->sqlinlen, &sqlda->sqloutlen);
    // Keeps the column loop's setup from clearing the lengths again, which would lose the 11 bytes
    // this parameter gave sqlinlen.
    cleared = true;
    // An input fixed-point number of 18 digits in the first 11 bytes of the row.
    const unsigned char sfi[short_field_info_size] = {0, 0, dtype_fixed, 18, 0, 11, 1, 0};
    set_name(vars[0].colname, "FETCH__POS", 10);
    p04sftosql(&vars[0], &sqlda->sqlinlen, &sqlda->sqloutlen, sfi, keep_host == 0 ? 1 : 0);
    first = 1;
  }

  if (with_names != 0) {
    // A reply with a data part leaves the entries, sqld and both lengths from before; only sqln
    // has been renewed.
    if (has_part) return sqlda->sqloutlen;
    sqlda->sqld = 0;
    if (!cleared) p04init(&sqlda->sqlinlen, &sqlda->sqloutlen);
    for (int32_t i = 0; i < count; ++i) {
      const unsigned char* f = data + i * named_field_info_size;
      sqlvartype& var = vars[first + i];
      std::memcpy(var.colname, f, sizeof var.colname);
      unsigned char sfi[short_field_info_size];
      p04namedsfi(f, sfi);
      p04sftosql(&var, &sqlda->sqlinlen, &sqlda->sqloutlen, sfi, keep_host == 0 ? 1 : 0);
    }
  } else {
    sqlda->sqld = 0;
    p04init(&sqlda->sqlinlen, &sqlda->sqloutlen);
    for (int32_t i = 0; i < count; ++i) {
      const unsigned char* sfi = data + i * short_field_info_size;
      sqlvartype& var = vars[i];
      char name[column_name_size];
      // The argument p04columnname(...) is evaluated before set_name runs, so name is filled by
      // the time it is copied.
      set_name(var.colname, name, static_cast<size_t>(p04columnname(i + 1, name)));
      p04sftosql(&var, &sqlda->sqlinlen, &sqlda->sqloutlen, sfi, keep_host == 0 ? 1 : 0);
    }
  }

  int16_t described = 0;
  // Counts over sqln, which includes the FETCH__POS entry; being input, that one is not counted.
  // With three columns behind it sqln is 4 and sqld 3.
  for (int32_t i = 0; i < sqlda->sqln; ++i) {
    if (vars[i].colio != 0) ++described;
  }
  sqlda->sqld = described;
  return sqlda->sqloutlen;
}

