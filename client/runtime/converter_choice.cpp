// The choice of a field's converters by host-variable type, the default
// converters that every field starts with, and the checks the converters
// share.
#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"

namespace {

// The mode is read at each check rather than kept with the field, so a change of mode takes effect
// at the next conversion.
bool strict_mode() { return dbmode == sqlmode_db2 || dbmode == sqlmode_ansi; }

// The result is never null: an unknown type gets p04defaultto, so it fails with conv_invalid when
// a value is converted, not when the converter is chosen.
p04to_converter to_converter(int16_t host_type) {
  switch (host_type) {
    case htype_int2:
      return p04int2to;
    case htype_int4:
      return p04int4to;
    case htype_float4:
      return p04flo4to;
    case htype_float8:
    case htype_float8b:
      return p04flo8to;
    case htype_packed:
      return p04decto;
    // One converter reads all four zoned forms, while from_converter has a separate one for each.
    case htype_zoned:
    case htype_lzoned:
    case htype_lszoned:
    case htype_tszoned:
      return p04zonto;
    case htype_char:
    case htype_ansi_char:
    case htype_char_input:
      return p04charto;
    case htype_charc:
    case htype_ansi_charc:
      return p04charcto;
    case htype_varchar:
      return p04varcharto;
    case htype_uns2:
      return p04uns2to;
    case htype_uns4:
      return p04uns4to;
    case htype_varchar1:
      return p04varchar1to;
    case htype_number_text:
      return p04numbto;
    case htype_hex:
      return p04byteto;
    case htype_int8:
      return p04int8to;
    case htype_varchar4:
      return p04varchar4to;
    default:
      return p04defaultto;
  }
}

// Not a mirror of to_converter: the zoned and the ANSI character types, which share converters on
// input, are told apart here because each has its own output routine.
p04from_converter from_converter(int16_t host_type) {
  switch (host_type) {
    case htype_int2:
      return p04int2from;
    case htype_int4:
      return p04int4from;
    case htype_float4:
      return p04flo4from;
    case htype_float8:
    case htype_float8b:
      return p04flo8from;
    case htype_packed:
      return p04decfrom;
    case htype_zoned:
      return p04zonfrom;
    case htype_lzoned:
      return p04lzonfrom;
    case htype_lszoned:
      return p04lszonfrom;
    case htype_tszoned:
      return p04tszonfrom;
    case htype_char:
      return p04charfrom;
    case htype_charc:
      return p04charcfrom;
    case htype_ansi_char:
      return p04ansicharfrom;
    case htype_ansi_charc:
      return p04ansicharcfrom;
    case htype_varchar:
      return p04varcharfrom;
    case htype_uns2:
      return p04uns2from;
    case htype_uns4:
      return p04uns4from;
    case htype_varchar1:
      return p04varchar1from;
    case htype_number_text:
      return p04numbfrom;
    case htype_hex:
      return p04bytefrom;
    case htype_int8:
      return p04int8from;
    case htype_varchar4:
      return p04varchar4from;
    default:  // 32 is input only
      return p04defaultfrom;
  }
}

}  // namespace

// The recorded type is shared by both directions, while only the input converter changes here;
// from_value keeps its earlier choice until p04newfrom is called.
void p04newto(colinfotype* info, int16_t host_type) {
  info->converter_type = host_type;
  info->to_value = to_converter(host_type);
}

void p04newfrom(colinfotype* info, int16_t host_type) {
  info->converter_type = host_type;
  info->from_value = from_converter(host_type);
}

// Only numeric host types can hold an indicator. Character types, and others not listed, get a
// converter that refuses each value, so the pointer is never left null.
void p04newtoindi(colinfotype* info, int16_t host_type) {
  info->indicator_type = host_type;
  switch (host_type) {
    case htype_int2:
      info->to_indicator = p04toint2;
      break;
    case htype_int4:
      info->to_indicator = p04toint4;
      break;
    case htype_float4:
      info->to_indicator = p04toflo4;
      break;
    case htype_float8:
    case htype_float8b:
      info->to_indicator = p04toflo8;
      break;
    case htype_packed:
      info->to_indicator = p04todec;
      break;
    case htype_zoned:
      info->to_indicator = p04tozon;
      break;
    case htype_lzoned:
      info->to_indicator = p04tolzon;
      break;
    case htype_lszoned:
      info->to_indicator = p04tolszon;
      break;
    case htype_tszoned:
      info->to_indicator = p04totszon;
      break;
    default:
      info->to_indicator = p04dftoindi;
      break;
  }
}

void p04newfromindi(colinfotype* info, int16_t host_type) {
  info->indicator_type = host_type;
  switch (host_type) {
    case htype_int2:
      info->from_indicator = p04fromint2;
      break;
    case htype_int4:
      info->from_indicator = p04fromint4;
      break;
    case htype_float4:
      info->from_indicator = p04fromflo4;
      break;
    case htype_float8:
    case htype_float8b:
      info->from_indicator = p04fromflo8;
      break;
    case htype_packed:
      info->from_indicator = p04fromdec;
      break;
    // The four zoned forms share one reader, whereas p04newtoindi picks a separate writer for
    // each.
    case htype_zoned:
    case htype_lzoned:
    case htype_lszoned:
    case htype_tszoned:
      info->from_indicator = p04fromzon;
      break;
    default:
      info->from_indicator = p04dffromindi;
      break;
  }
}

uint8_t p04col1toindi(colinfotype* info, int32_t value, void* indicator, int16_t host_type,
                      int16_t length, int16_t frac) {
  // The choice is made again only when the host type differs from the recorded one, so a run of
  // rows with the same type reuses the converter.
  if (host_type != info->indicator_type) {
    p04newtoindi(info, host_type);
    // Both directions share the one recorded type. Without this call a field with colio 2 would
    // keep a reader for the former type, and the comparison above would not notice it later.
    if (info->colio == 2) p04newfromindi(info, host_type);
  }
  // Tested after the choice, so a null indicator still leaves the field set up for the new type.
  if (indicator == nullptr) return conv_no_address;
  return info->to_indicator(value, indicator, length, frac);
}

// Writes nothing to the value or the host variable; callers must rely on the return code alone.
uint8_t p04defaultto(const colinfotype&, unsigned char*, const void*, int32_t, int32_t, int16_t,
                     int16_t, const value_room&) {
  return conv_invalid;
}
uint8_t p04defaultfrom(const colinfotype&, const unsigned char*, void*, int32_t, int32_t, int16_t,
                       int16_t, const value_room&) {
  return conv_invalid;
}
uint8_t p04dftoindi(int32_t, void*, int16_t, int16_t) { return conv_invalid; }
// The value behind the first pointer is not set, so it must not be used after this result.
uint8_t p04dffromindi(int32_t*, const void*, int16_t, int16_t) { return conv_invalid; }

uint8_t p04compchar(const colinfotype& info, const void* host) {
  if (host == nullptr) return conv_no_address;
  // In DB2 and ANSI mode a numeric column does not go with a character host variable, except for a
  // boolean column. The other modes let each column type through.
  if (strict_mode() && info.number_class != 0 && info.coltype != dtype_boolean) {
    return conv_incompatible;
  }
  return conv_ok;
}

// Character host variables accept any define byte, in contrast to p04defnum.
uint8_t p04defchar(const colinfotype&, unsigned char) { return conv_ok; }

uint8_t p04compnum(const colinfotype& info, const void* host) {
  if (host == nullptr) return conv_no_address;
  // A numeric column passes in each mode, so the mode matters only for the remaining ones: DB2 and
  // ANSI refuse them all, the other modes let the two character column types through.
  if (info.number_class != 0) return conv_ok;
  if (strict_mode()) return conv_incompatible;
  if (info.coltype != dtype_char && info.coltype != dtype_char2) return conv_incompatible;
  return conv_ok;
}

uint8_t p04defnum(unsigned char defined) {
  if (defined == 0) return conv_ok;
  // A blank define byte passes in ORACLE mode, for example, but gives conv_incompatible in ANSI
  // mode; a define byte other than 0 or blank is refused in both.
  if (!strict_mode() && defined == ' ') return conv_ok;
  return conv_incompatible;
}
