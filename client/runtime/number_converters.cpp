// Host-variable converters of the numeric host types: integers, reals,
// packed and zoned decimals and numbers written as characters, into and
// out of number fields (database numbers), boolean fields and, outside the
// strict modes, character fields that take numbers as text; and the
// indicator converters.
#include <cmath>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/host_converters.h"
#include "client/support/database_number.h"
#include "client/support/host_number_text.h"
#include "client/support/number_text.h"
#include "client/support/packed_decimal.h"

namespace {

// The numeric host forms.
enum class form : uint8_t { int2, int4, int8, uns2, uns4, flo4, flo8, packed, zoned, text };

// uns2 with a host length of 1 is one unsigned byte.
bool one_byte(form f, int32_t host_length) { return f == form::uns2 && host_length == 1; }

// Bytes the host variable of form `f` takes.
int32_t host_bytes(form f, int32_t host_length, int16_t digits) {
  // These sizes must agree with the load and store widths used below: a larger access than the
  // size checked here would run past the host variable. Packed and zoned give 0 without digits,
  // which host_fits takes as a refusal.
  switch (f) {
    case form::int2:
      return 2;
    case form::uns2:
      return host_length == 1 ? 1 : 2;
    case form::int4:
    case form::int8:  // the 32-bit value of an 8-byte variable
    case form::uns4:
    case form::flo4:
      return 4;
    case form::flo8:
      return 8;
    case form::packed:
      return digits > 0 ? packed_bytes(digits) : 0;
    case form::zoned:
      return digits > 0 ? digits : 0;
    case form::text:
      return host_length > 0 ? host_length : 0;
  }
  return 0;
}

// Whether the host storage holds a variable of form `f`.
bool host_fits(form f, int32_t host_length, int16_t digits, const value_room& room) {
  if (f == form::text) return true;  // its length is cut to the room where it is used
  int32_t need = host_bytes(f, host_length, digits);
  // A decimal without digits has no storage to convert, so it is refused even where the room sets
  // no limit.
  if ((f == form::packed || f == form::zoned) && need == 0) return false;
  // A room.host of 0 or less sets no limit. With a room of 2, an int2 passes and an int4 is
  // refused.
  return room.host <= 0 || need <= room.host;
}

// Whether a database number of `digits` digits fits the field's room.
bool number_fits(int32_t digits, const value_room& room) {
  // The digits are tested first, so dbnum_bytes is not asked about a length below 1. room.field is
  // compared with the number's bytes alone; the defined byte in field[0] is not counted in it.
  return digits >= 1 && dbnum_bytes(digits) <= room.field;
}

// Goes through memcpy because a host variable may stand at an address not aligned for T. T sets
// how many bytes are read, so it must match the form's size in host_bytes.
template <class T>
T load(const void* host) {
  T v;
  std::memcpy(&v, host, sizeof v);
  return v;
}
// T is deduced from the argument, so the argument's type decides how many bytes are written.
// Callers cast to the exact width of the host variable; passing an int where an int16_t is meant
// would overwrite the two bytes behind it.
template <class T>
void store(void* host, T v) {
  std::memcpy(host, &v, sizeof v);
}

// ---- Into the packet ---------------------------------------------------------------------

uint8_t number_to(form f, const colinfotype& info, unsigned char* field, const void* host,
                  int32_t collength, int32_t host_length, int16_t host_length16,
                  int16_t host_frac, const value_room& room) {
  // The checks come before the writes: a refusal for type, storage or room returns with the field
  // untouched. After that the column decides between three paths, boolean, number and character,
  // and the form picks the conversion within the path.
  uint8_t r = p04compnum(info, host);
  if (r != conv_ok) return r;
  // In ANSI mode a real is not accepted for a fixed-point column; the integer and decimal forms
  // pass on.
  if ((f == form::flo4 || f == form::flo8) && dbmode == sqlmode_ansi &&
      info.coltype == dtype_fixed) {
    return conv_incompatible;
  }
  if (!host_fits(f, host_length, host_length16, room) || room.field < 1) return conv_invalid;
  const bool decimal = f == form::packed || f == form::zoned || f == form::text;
  const auto* bytes = static_cast<const unsigned char*>(host);
  const char* chars = static_cast<const char*>(host);

  if (info.coltype == dtype_boolean) {
    // Boolean columns take integers and reals; packed, zoned and text are refused, which is why
    // the switch below has no case for them.
    if (decimal) return conv_incompatible;
    bool set = false;
    switch (f) {
      case form::int2:
        set = load<int16_t>(host) != 0;
        break;
      case form::uns2:
        // A one-byte variable must not be loaded as uint16_t, or the byte behind it would count as
        // part of the value.
        set = one_byte(f, host_length) ? bytes[0] != 0 : load<uint16_t>(host) != 0;
        break;
      case form::int4:
      case form::int8:
        set = load<int32_t>(host) != 0;
        break;
      case form::uns4:
        set = load<uint32_t>(host) != 0;
        break;
      case form::flo4:
        set = load<float>(host) != 0.0F;
        break;
      case form::flo8:
        // Compared with zero and not cut to an integer first, so 0.5 sets the boolean.
        set = load<double>(host) != 0.0;
        break;
      default:
        break;
    }
    field[0] = defined_number;
    // Any nonzero host value is stored as 1, so 7 and -1 both become 1 and do not come back as
    // they were.
    field[1] = set ? 1 : 0;
    return conv_ok;
  }

  uint8_t res = conv_ok;
  if (info.number_class != 0) {
    if (!number_fits(collength, room)) return conv_invalid;
    // Set before the conversion, so the defined byte stands even when res reports a failure;
    // callers must go by the result. The conversions count positions from 1, so position 2 is
    // field[1], the first byte behind the defined byte.
    field[0] = defined_number;
    const int32_t frac = info.colfrac;
    switch (f) {
      case form::int2:
        s41psint(field, 2, collength, frac, load<int16_t>(host), res);
        break;
      case form::int4:
        s41plint(field, 2, collength, frac, load<int32_t>(host), res);
        break;
      case form::int8:
        // The 8-byte form supplies a 32-bit value here, in line with the 4 bytes that host_bytes
        // asks for; reading 8 would go beyond what host_fits has checked.
        s41p8int(field, 2, collength, frac, load<int32_t>(host), res);
        break;
      case form::uns2:
        // The single byte is widened to uint16_t, so both sizes share one conversion: a byte of
        // 200 goes in as 200.
        s41psuns(field, 2, collength, frac,
                 one_byte(f, host_length) ? uint16_t{bytes[0]} : load<uint16_t>(host), res);
        break;
      case form::uns4:
        s41pluns(field, 2, collength, frac, load<uint32_t>(host), res);
        break;
      case form::flo4:
        s41psrel(field, 2, collength, frac, load<float>(host), res);
        break;
      case form::flo8:
        s41plrel(field, 2, collength, frac, load<double>(host), res);
        break;
      case form::packed:
        // For the decimal forms host_length16 is the number of digits and host_frac those behind
        // the point; the byte length is derived from the digits in host_bytes.
        s41pdec(field, 2, collength, frac, bytes, host_length16, host_frac, res);
        break;
      case form::zoned:
        s41pzone(field, 2, collength, frac, chars, host_length16, host_frac, res);
        break;
      case form::text: {
        // host_fits lets text pass unmeasured, so the length is cut here. A host length of 20 with
        // a room of 12 reads 12 characters; with a room of 0, which sets no limit, it reads 20.
        const int32_t n = room.host > 0 && room.host < host_length ? room.host : host_length;
        s43pstr(field, 2, collength, frac, chars, 1, n, res);
        break;
      }
    }
    return res;
  }

  // A character field that takes the number as text (p04compnum let only
  // types 2 and 17 through, and only outside the strict modes).
  if (f == form::zoned || f == form::text) return conv_incompatible;
  // The text may fill the smaller of column and room: a column of 30 with a room of 10 gives a
  // width of 10.
  const int32_t width = collength < room.field ? collength : room.field;
  // room.field is at least 1 by now, so a negative width can only come from collength.
  if (width < 0) return conv_invalid;
  char* text = reinterpret_cast<char*>(field);
  int32_t textlen = 0;
  // The defined byte of a character field differs from that of a number field. The text starts
  // behind it, at position 2, and so leaves it in place.
  field[0] = defined_char;
  switch (f) {
    case form::int2:
      s45i2tos(load<int16_t>(host), text, 2, width, textlen, res);
      break;
    case form::int4:
      s45i4tos(load<int32_t>(host), text, 2, width, textlen, res);
      break;
    case form::int8:
      s45i8tos(load<int32_t>(host), text, 2, width, textlen, res);
      break;
    case form::uns2:
      s45u2tos(one_byte(f, host_length) ? uint16_t{bytes[0]} : load<uint16_t>(host), text, 2,
               width, textlen, res);
      break;
    case form::uns4:
      s45u4tos(load<uint32_t>(host), text, 2, width, textlen, res);
      break;
    case form::flo4:
      s45r4tos(load<float>(host), text, 2, width, textlen, res);
      break;
    case form::flo8:
      s45r8tos(load<double>(host), text, 2, width, textlen, res);
      break;
    case form::packed:
      s46dctos(bytes, host_length16, host_frac, text, 2, width, textlen, res);
      break;
    // Zoned and text have returned above, so no form arrives here.
    default:
      break;
  }
  return res;
}

// ---- Out of the packet -------------------------------------------------------------------

// Stores a value read as `value` with result `res` by the rules of its form:
// the signed 16-bit integer only for results 0 and 1; the 32-bit forms and
// the reals whatever the result; the unsigned 16-bit integer for results 0
// and 1, as one byte for a host length of 1 (a value above 255 is then an
// overflow and nothing is stored).
uint8_t store_int2(void* host, int16_t value, uint8_t res) {
  // A result above conv_truncated leaves the host variable as it was.
  if (res <= conv_truncated) store(host, value);
  return res;
}
uint8_t store_uns2(void* host, uint16_t value, int32_t host_length, uint8_t res) {
  if (res > conv_truncated) return res;
  if (host_length == 1) {
    // An overflow here replaces a result of conv_truncated. With a host length of 1, 200 is stored
    // and 300 is refused; with a length of 2 both are stored.
    if (value > 255) return conv_overflow;
    static_cast<unsigned char*>(host)[0] = static_cast<unsigned char>(value);
    return res;
  }
  store(host, value);
  return res;
}

// Reads a field into a host variable after the same kind of checks as number_to. For zoned and
// text it ends early: on a number field it returns conv_ok with nothing written, and zoned_from or
// p04numbfrom must then do the conversion. Calling it alone with those forms would report success
// without a value.
uint8_t number_from(form f, const colinfotype& info, const unsigned char* field, void* host,
                    int32_t collength, int32_t host_length, int16_t host_length16,
                    int16_t host_frac, const value_room& room) {
  uint8_t r = p04compnum(info, host);
  // The defined byte is judged before the value behind it is read. When p04defnum does not give
  // conv_ok, its result goes back to the caller and the host variable stays untouched.
  if (r == conv_ok) r = p04defnum(field[0]);
  if (r != conv_ok) return r;
  if (!host_fits(f, host_length, host_length16, room) || room.field < 1) return conv_invalid;
  const bool decimal = f == form::packed || f == form::zoned || f == form::text;
  auto* bytes = static_cast<unsigned char*>(host);

  if (info.coltype == dtype_boolean) {
    if (decimal) return conv_incompatible;
    // The byte is passed on as it stands, not reduced to 0 or 1, and is widened to the host type
    // so that the whole variable is written.
    const unsigned char b = field[1];
    switch (f) {
      case form::int2:
        store(host, int16_t{b});
        break;
      case form::uns2:
        // A two-byte store would overwrite the byte behind a one-byte variable.
        if (one_byte(f, host_length)) {
          bytes[0] = b;
        } else {
          store(host, uint16_t{b});
        }
        break;
      case form::int4:
      case form::int8:
        store(host, int32_t{b});
        break;
      case form::uns4:
        store(host, uint32_t{b});
        break;
      case form::flo4:
        store(host, static_cast<float>(b));
        break;
      case form::flo8:
        store(host, static_cast<double>(b));
        break;
      default:
        break;
    }
    return conv_ok;
  }

  uint8_t res = conv_ok;
  if (info.number_class != 0) {
    if (!number_fits(collength, room)) return conv_invalid;
    switch (f) {
      case form::int2: {
        // Starting at 0 does no harm: store_int2 writes v only for a usable result, so the start
        // value cannot replace the host's content after a failure.
        int16_t v = 0;
        s40gsint(field, 2, collength, v, res);
        return store_int2(host, v, res);
      }
      case form::int4:
      case form::int8: {
        // v starts with the host's present content because it is stored whatever the result. If
        // the conversion fails without setting v, the same bytes go back and the variable keeps
        // its old value; starting at 0 would wipe it. The other forms stored without a test of res
        // do the same.
        int32_t v = load<int32_t>(host);
        if (f == form::int4) {
          s40glint(field, 2, collength, v, res);
        } else {
          s40g8int(field, 2, collength, v, res);
        }
        store(host, v);
        return res;
      }
      case form::uns2: {
        // Read as 16 bits even for a one-byte variable; store_uns2 then decides whether the value
        // fits the byte.
        uint16_t v = 0;
        s40gsuns(field, 2, collength, v, res);
        return store_uns2(host, v, host_length, res);
      }
      case form::uns4: {
        uint32_t v = load<uint32_t>(host);
        s40gluns(field, 2, collength, v, res);
        store(host, v);
        return res;
      }
      case form::flo4: {
        float v = load<float>(host);
        s40gsrel(field, 2, collength, v, res);
        store(host, v);
        return res;
      }
      case form::flo8: {
        double v = load<double>(host);
        s40glrel(field, 2, collength, v, res);
        store(host, v);
        return res;
      }
      case form::packed:
        // Packed digits go straight into the host variable, without a local copy, so host_fits
        // must have passed the digit count before this call.
        s40gdec(field, 2, collength, bytes, host_length16, host_frac, res);
        return res;
      case form::zoned:
        // The sign convention is the caller's: p04zonfrom and its siblings.
        return res;
      // The conversion is left to p04numbfrom, which knows how to measure and pad the host's
      // characters.
      case form::text:
        return res;
    }
    return res;
  }

  // A character field that holds a number as text.
  if (f == form::zoned || f == form::text) return conv_incompatible;
  // The same limit as on the way in: reading goes no further than the smaller of the column's
  // length and the field's room.
  const int32_t width = collength < room.field ? collength : room.field;
  if (width < 0) return conv_invalid;
  const char* text = reinterpret_cast<const char*>(field);
  switch (f) {
    case form::int2: {
      // Here the 16-bit value is loaded first as well, but store_int2 still keeps a failed result
      // from being written.
      int16_t v = load<int16_t>(host);
      s45stoi2(v, text, 2, width, res);
      return store_int2(host, v, res);
    }
    case form::int4:
    case form::int8: {
      int32_t v = load<int32_t>(host);
      if (f == form::int4) {
        s45stoi4(v, text, 2, width, res);
      } else {
        s45stoi8(v, text, 2, width, res);
      }
      store(host, v);
      return res;
    }
    case form::uns2: {
      // Only a result of 0 or 1 reaches the host, so v needs no start value from there, unlike the
      // 32-bit forms.
      uint16_t v = 0;
      s45stou2(v, text, 2, width, res);
      return store_uns2(host, v, host_length, res);
    }
    case form::uns4: {
      uint32_t v = load<uint32_t>(host);
      s45stou4(v, text, 2, width, res);
      store(host, v);
      return res;
    }
    case form::flo4: {
      float v = load<float>(host);
      s45stor4(v, text, 2, width, res);
      store(host, v);
      return res;
    }
    case form::flo8: {
      double v = load<double>(host);
      s45stor8(v, text, 2, width, res);
      store(host, v);
      return res;
    }
    case form::packed:
      // As with the numeric field, the digits are written directly into the host variable;
      // host_length16 and host_frac give its shape.
      s46stodc(bytes, host_length16, host_frac, text, 2, width, res);
      return res;
    default:
      break;
  }
  return res;
}

// Zoned output in one of the four sign conventions.
using zoned_reader = void (*)(const unsigned char*, int32_t, int32_t, int32_t, char*, int32_t,
                              int32_t, uint8_t&);

// Two steps: number_from with form::zoned makes the checks of type, defined byte, storage and room
// and writes nothing, then the reader writes the digits in its own sign convention. The reader
// must not run unless the first step gave conv_ok, since it measures neither the field nor the
// host storage by room.
uint8_t zoned_from(zoned_reader reader, const colinfotype& info, const unsigned char* field,
                   void* host, int32_t collength, int32_t host_length, int16_t host_length16,
                   int16_t host_frac, const value_room& room) {
  uint8_t r = number_from(form::zoned, info, field, host, collength, host_length, host_length16,
                          host_frac, room);
  if (r != conv_ok || info.coltype == dtype_boolean || info.number_class == 0) return r;
  uint8_t res = conv_ok;
  reader(field, 2, collength, info.colfrac, static_cast<char*>(host), host_length16, host_frac,
         res);
  return res;
}

}  // namespace

// ---- The converters by name ------------------------------------------------------------

#define NUMBER_TO(name, f)                                                                   \
  uint8_t name(const colinfotype& info, unsigned char* field, const void* host,             \
               int32_t collength, int32_t host_length, int16_t host_length16,                \
               int16_t host_frac, const value_room& room) {                                  \
    return number_to(f, info, field, host, collength, host_length, host_length16, host_frac, \
                     room);                                                                  \
  }
// Binds a form to number_from under a fixed signature. Zoned and text have no function made by
// this macro, because number_from leaves their number fields unconverted.
#define NUMBER_FROM(name, f)                                                                   \
  uint8_t name(const colinfotype& info, const unsigned char* field, void* host,               \
               int32_t collength, int32_t host_length, int16_t host_length16,                  \
               int16_t host_frac, const value_room& room) {                                    \
    return number_from(f, info, field, host, collength, host_length, host_length16, host_frac, \
                       room);                                                                  \
  }
// Takes a reader in place of a form; the reader is what tells the four zoned outputs apart.
#define ZONED_FROM(name, reader)                                                                \
  uint8_t name(const colinfotype& info, const unsigned char* field, void* host,                \
               int32_t collength, int32_t host_length, int16_t host_length16,                   \
               int16_t host_frac, const value_room& room) {                                     \
    return zoned_from(reader, info, field, host, collength, host_length, host_length16,         \
                      host_frac, room);                                                         \
  }

// Zoned input has one converter, while zoned output has four, one for each sign convention
// written. A new form needs its cases in host_bytes, number_to and number_from before it is listed
// here.
NUMBER_TO(p04int2to, form::int2)
NUMBER_TO(p04int4to, form::int4)
NUMBER_TO(p04int8to, form::int8)
NUMBER_TO(p04uns2to, form::uns2)
NUMBER_TO(p04uns4to, form::uns4)
NUMBER_TO(p04flo4to, form::flo4)
NUMBER_TO(p04flo8to, form::flo8)
NUMBER_TO(p04decto, form::packed)
NUMBER_TO(p04zonto, form::zoned)
NUMBER_TO(p04numbto, form::text)
NUMBER_FROM(p04int2from, form::int2)
NUMBER_FROM(p04int4from, form::int4)
NUMBER_FROM(p04int8from, form::int8)
NUMBER_FROM(p04uns2from, form::uns2)
NUMBER_FROM(p04uns4from, form::uns4)
NUMBER_FROM(p04flo4from, form::flo4)
NUMBER_FROM(p04flo8from, form::flo8)
NUMBER_FROM(p04decfrom, form::packed)
ZONED_FROM(p04zonfrom, s40gzone)
ZONED_FROM(p04lzonfrom, s40glzon)
ZONED_FROM(p04lszonfrom, s40glszo)
ZONED_FROM(p04tszonfrom, s40gtszo)

#undef NUMBER_TO
#undef NUMBER_FROM
#undef ZONED_FROM

uint8_t p04numbfrom(const colinfotype& info, const unsigned char* field, void* host,
                    int32_t collength, int32_t host_length, int16_t host_length16,
                    int16_t host_frac, const value_room& room) {
  // The first call makes the checks and leaves the host variable alone; the characters are written
  // below once the capacity is known.
  uint8_t r = number_from(form::text, info, field, host, collength, host_length, host_length16,
                          host_frac, room);
  if (r != conv_ok || info.coltype == dtype_boolean || info.number_class == 0) return r;
  int32_t capacity = host_length;
  // A positive room.host can only shorten the capacity: a host length of 20 with a room of 12
  // gives 12, with a room of 40 it stays 20.
  if (room.host > 0 && room.host < capacity) capacity = room.host;
  // Measured by p04declen from the column's digits and fraction, not from the value at hand. A
  // variable too short for that is refused even if this value would fit, and nothing has been
  // written by then.
  if (capacity < p04declen(static_cast<int16_t>(collength), info.colfrac)) return conv_overflow;
  char* text = static_cast<char*>(host);
  int32_t textlen = 0;
  uint8_t res = conv_ok;
  s42gstr(field, 2, collength, info.colfrac, collength, text, 1, textlen, res);
  // The rest is filled with blanks and no zero byte is added. With a capacity of 10 and 4
  // characters written, the last 6 become blanks. This happens whatever res says, so old
  // characters do not remain behind the text.
  if (textlen < capacity) std::memset(text + textlen, ' ', static_cast<size_t>(capacity - textlen));
  return res;
}

// ---- Indicator converters --------------------------------------------------------------

uint8_t p04toint2(int32_t value, void* indicator, int16_t, int16_t) {
  // The cast makes store write two bytes, the size of this indicator.
  store(indicator, static_cast<int16_t>(value));
  return conv_ok;
}
uint8_t p04toint4(int32_t value, void* indicator, int16_t, int16_t) {
  store(indicator, value);
  return conv_ok;
}
uint8_t p04toflo4(int32_t value, void* indicator, int16_t, int16_t) {
  // A float holds whole numbers exactly up to 16777216; beyond that the value may be rounded, and
  // the result is conv_ok all the same.
  store(indicator, static_cast<float>(value));
  return conv_ok;
}
uint8_t p04toflo8(int32_t value, void* indicator, int16_t, int16_t) {
  // A double holds each 32-bit integer exactly, so nothing is lost here.
  store(indicator, static_cast<double>(value));
  return conv_ok;
}

namespace {

// The value as an 18-digit database number, then written by `writer` into
// the decimal indicator variable; with `skip_on_failure` the second step
// is left out when the first failed.
uint8_t to_decimal(int32_t value, void* indicator, int16_t length, int16_t frac,
                   zoned_reader zoned, bool skip_on_failure) {
  unsigned char number[dbnum_bytes(18)];
  uint8_t first = conv_ok;
  // The buffer has no defined byte in front, so the number starts at position 1, not 2 as in a
  // field. A 32-bit integer has at most 10 digits and so finds room in the 18.
  s41plint(number, 1, 18, 0, value, first);
  if (skip_on_failure && first != conv_ok) return first;
  uint8_t res = conv_ok;
  // A null reader selects the packed form; a given one writes zoned digits in its own sign
  // convention.
  if (zoned == nullptr) {
    s40gdec(number, 1, 18, static_cast<unsigned char*>(indicator), length, frac, res);
  } else {
    zoned(number, 1, 18, 0, static_cast<char*>(indicator), length, frac, res);
  }
  // The result is that of the second step. A failure of the first is reported only with
  // skip_on_failure.
  return res;
}

// The 18-digit database number in `number` as the integer indicator value.
uint8_t from_number(const unsigned char* number, uint8_t first, int32_t* value) {
  // A truncated number is still converted; a worse result returns at once and leaves *value as it
  // was.
  if (first > conv_truncated) return first;
  uint8_t res = conv_ok;
  s40glint(number, 1, 18, *value, res);
  // The worse of the two results is returned: conv_truncated from the first step survives a
  // conv_ok from the second, so the caller learns that digits were lost.
  return res > first ? res : first;
}

}  // namespace

uint8_t p04todec(int32_t value, void* indicator, int16_t length, int16_t frac) {
  // Null in place of a zoned reader leads to_decimal to the packed output.
  return to_decimal(value, indicator, length, frac, nullptr, false);
}
uint8_t p04tozon(int32_t value, void* indicator, int16_t length, int16_t frac) {
  return to_decimal(value, indicator, length, frac, s40gzone, false);
}
uint8_t p04tolzon(int32_t value, void* indicator, int16_t length, int16_t frac) {
  // The one indicator converter here that stops after a failed first step; its siblings go on to
  // write the variable.
  return to_decimal(value, indicator, length, frac, s40glzon, true);
}
uint8_t p04tolszon(int32_t value, void* indicator, int16_t length, int16_t frac) {
  return to_decimal(value, indicator, length, frac, s40glszo, false);
}
uint8_t p04totszon(int32_t value, void* indicator, int16_t length, int16_t frac) {
  return to_decimal(value, indicator, length, frac, s40gtszo, false);
}

// Widening keeps the sign, so a stored -1 arrives as -1. The length and fraction have no names
// because integers need neither; they keep the signature equal to that of the decimal converters.
uint8_t p04fromint2(int32_t* value, const void* indicator, int16_t, int16_t) {
  *value = load<int16_t>(indicator);
  return conv_ok;
}
uint8_t p04fromint4(int32_t* value, const void* indicator, int16_t, int16_t) {
  *value = load<int32_t>(indicator);
  return conv_ok;
}

namespace {

// A real cut toward zero; one outside the i32 range (or not a number) is
// no indicator value.
uint8_t from_real(double v, int32_t* value) {
  // The test comes before the cast, which is undefined for values outside the range. The bounds
  // are open and one beyond the limits, because the fraction is cut afterwards: 2147483647.5
  // passes and gives 2147483647, 2147483648.0 is refused. A NaN fails both comparisons, and the
  // negation turns that into a refusal.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return conv_invalid;
  *value = static_cast<int32_t>(std::trunc(v));
  // Cutting the fraction is not reported: -1.7 gives -1 with conv_ok.
  return conv_ok;
}

}  // namespace

uint8_t p04fromflo4(int32_t* value, const void* indicator, int16_t, int16_t) {
  // The float is widened to double without loss, so from_real can compare it with bounds that a
  // float could not represent exactly.
  return from_real(load<float>(indicator), value);
}
uint8_t p04fromflo8(int32_t* value, const void* indicator, int16_t, int16_t) {
  return from_real(load<double>(indicator), value);
}

uint8_t p04fromdec(int32_t* value, const void* indicator, int16_t length, int16_t frac) {
  unsigned char number[dbnum_bytes(18)];
  uint8_t first = conv_ok;
  // The target has 18 digits and no fraction, the shape from_number expects. The length and
  // fraction describe the indicator variable, not the number.
  s41pdec(number, 1, 18, 0, static_cast<const unsigned char*>(indicator), length, frac, first);
  return from_number(number, first, value);
}
uint8_t p04fromzon(int32_t* value, const void* indicator, int16_t length, int16_t frac) {
  unsigned char number[dbnum_bytes(18)];
  uint8_t first = conv_ok;
  // Same route as p04fromdec, but the source holds one character for each digit. A failure here
  // goes to from_number as first and is returned there without a second conversion.
  s41pzone(number, 1, 18, 0, static_cast<const char*>(indicator), length, frac, first);
  return from_number(number, first, value);
}
