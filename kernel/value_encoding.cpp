// The kernel's encoders and decoders of packet values (see value_encoding.h).
#include "kernel/value_encoding.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The exponent stays as it is, since it counts from the front of the digits: 1200 is "1200" with
// exponent 4 and becomes "12" with exponent 4, the same value.
void strip_trailing_zeros(DecimalNumber* d) {
  while (!d->digits.empty() && d->digits.back() == '0') d->digits.pop_back();
  // Resetting the whole number also drops the sign and exponent, so -0.000 and 0 give one and the
  // same zero and compare as equal.
  if (d->digits.empty()) *d = DecimalNumber{};
}

// The value as text for a character field: integers and reals in their
// shortest decimal form.
bool value_text(const FieldValue& v, std::string* out) {
  // An infinity or NaN has no text and fails like NULL does. The caller then leaves the exception
  // byte in the field.
  DecimalNumber d;
  switch (v.kind) {
    case FieldValue::Kind::kText:
    case FieldValue::Kind::kBlob:
      *out = v.bytes;
      return true;
    case FieldValue::Kind::kInteger:
      *out = std::to_string(v.integer);
      return true;
    case FieldValue::Kind::kReal:
      if (!decimal_from_double(v.real, &d)) return false;
      *out = decimal_to_text(d);
      return true;
    case FieldValue::Kind::kNull:
      break;
  }
  return false;
}

// Text and blobs are read as decimal literals, so "-1.5" can go into a numeric column while "abc"
// fails. The callers handle NULL beforehand; here it counts as no number.
bool value_number(const FieldValue& v, DecimalNumber* out) {
  switch (v.kind) {
    case FieldValue::Kind::kInteger:
      *out = decimal_from_integer(v.integer);
      return true;
    case FieldValue::Kind::kReal:
      return decimal_from_double(v.real, out);
    case FieldValue::Kind::kText:
    case FieldValue::Kind::kBlob:
      return decimal_from_text(v.bytes, out);
    case FieldValue::Kind::kNull:
      break;
  }
  return false;
}

// The range of an integer type, or none for the other numbers.
bool integer_range(uint8_t code, int64_t* lo, int64_t* hi) {
  // A digit count alone is too wide for these types: five digits would let 99999 into a SMALLINT.
  // When the result is false, lo and hi are left unset and must not be read.
  if (code == kTypeSmallint) {
    *lo = -32768;
    *hi = 32767;
    return true;
  }
  if (code == kTypeInteger) {
    *lo = -2147483648LL;
    *hi = 2147483647LL;
    return true;
  }
  return false;
}

// Brings a number into the type's digits, fraction and range.
bool fit_number(const ColumnType& t, DecimalNumber* d) {
  // Rounding comes before the exponent test because a carry can raise the exponent by one: 9.99
  // rounded to two digits is 10, exponent 2 instead of 1.
  if (t.code == kTypeFloat || t.fraction < 0) {
    if (!decimal_round(d, t.length, -1)) return false;
    if (d->exponent < -63) *d = DecimalNumber{};  // too small for the format: zero
    return d->exponent <= 63;
  }
  // For an integer type with fraction 0 this makes the number whole before its range is tested.
  // 32767.5 becomes 32768 and is then refused as a SMALLINT.
  if (!decimal_round(d, t.length, t.fraction)) return false;
  int64_t lo, hi, v;
  if (integer_range(t.code, &lo, &hi)) return decimal_to_integer(*d, &v) && v >= lo && v <= hi;
  return true;
}

// There is no bounds check here, so the caller must know that at + n lies within s. The callers
// ask for six digits at most, which an int can hold.
bool digits_at(const std::string& s, size_t at, size_t n, int* out) {
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

// YYYY-MM-DD with a real day.
bool valid_date(const std::string& s) {
  int y, m, d;
  // The length is tested first, and the short-circuit keeps the indexed reads after it inside the
  // string. The month is also confined to 1 to 12 here, before it is used as an index into kDays.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-' || !digits_at(s, 0, 4, &y) ||
      !digits_at(s, 5, 2, &m) || !digits_at(s, 8, 2, &d) || y < 1 || m < 1 || m > 12 || d < 1)
    return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Years divisible by 100 are leap years just when 400 divides them too: 2000 is one, 1900 is
  // not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// HH:MM:SS of a day.
bool valid_time(const std::string& s) {
  int h, m, sec;
  // The day ends at 23:59:59, so 24:00:00 is refused, and so is a second of 60.
  return s.size() == 8 && s[2] == ':' && s[5] == ':' && digits_at(s, 0, 2, &h) &&
         digits_at(s, 3, 2, &m) && digits_at(s, 6, 2, &sec) && h <= 23 && m <= 59 && sec <= 59;
}

// YYYY-MM-DD HH:MM:SS with up to six digits of a fraction, which is filled
// to six so that timestamps compare as texts.
bool normal_timestamp(std::string* s) {
  // Nineteen characters is the length without a fraction. Testing it first keeps the substrings
  // and the index 10 within the text.
  if (s->size() < 19 || !valid_date(s->substr(0, 10)) || (*s)[10] != ' ' ||
      !valid_time(s->substr(11, 8)))
    return false;
  std::string fraction;
  if (s->size() > 19) {
    int ignored;
    // A length of 20 would be a point with no digit behind it, and 26 is 19 + 1 + 6, the longest
    // fraction. The parsed number is not needed, just the fact that these are digits.
    if ((*s)[19] != '.' || s->size() == 20 || s->size() > 26 ||
        !digits_at(*s, 20, s->size() - 20, &ignored))
      return false;
    fraction = s->substr(20);
  }
  // ".5" becomes ".500000" and a missing fraction becomes ".000000". The check above allows six
  // digits at most, so nothing is cut off.
  fraction.resize(6, '0');
  *s = s->substr(0, 19) + "." + fraction;
  return true;
}

}  // namespace

// ---- Decimal numbers --------------------------------------------------------------------

DecimalNumber decimal_from_integer(int64_t v) {
  DecimalNumber d;
  d.negative = v < 0;
  // The negation is done in unsigned arithmetic because -v would overflow for the lowest int64_t.
  // Its magnitude 2^63 fits a uint64_t.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  while (m != 0) {
    d.digits.insert(d.digits.begin(), static_cast<char>('0' + m % 10));
    m /= 10;
  }
  // The exponent must be taken while the trailing zeros are still there: 100 has three digits,
  // giving "1" with exponent 3 after the strip.
  d.exponent = static_cast<int>(d.digits.size());
  strip_trailing_zeros(&d);
  return d;
}

bool decimal_from_double(double v, DecimalNumber* out) {
  if (!std::isfinite(v)) return false;
  // Negative zero also compares equal to 0, so both zeros give the plain one.
  if (v == 0) {
    *out = DecimalNumber{};
    return true;
  }
  char buf[40];
  // Fifteen digits are tried first, and 17 are enough for a double to read back unchanged. The
  // format counts digits behind the point, hence precision - 1. 0.1 already succeeds at 15, and
  // the zeros this leaves are stripped by decimal_from_text.
  for (int precision = 15; precision <= 17; ++precision) {
    snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return decimal_from_text(buf, out);
}

bool decimal_from_text(std::string_view text, DecimalNumber* out) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  while (n > i && text[n - 1] == ' ') --n;
  DecimalNumber d;
  if (i < n && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
  std::string all;
  // A value of -1 means that no point was seen yet. Afterwards it holds the number of digits in
  // front of the point, and a second point ends the loop and fails as leftover text.
  int before_point = -1;
  for (; i < n; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      all += c;
    } else if (c == '.' && before_point < 0) {
      before_point = static_cast<int>(all.size());
    } else {
      break;
    }
  }
  if (all.empty()) return false;
  if (before_point < 0) before_point = static_cast<int>(all.size());
  long exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool minus = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) minus = text[i++] == '-';
    if (i >= n) return false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
      exponent = exponent * 10 + (text[i] - '0');
      // The cap keeps the exponent from overflowing on a long run of digits and lets the sum below
      // stay within an int.
      if (exponent > 100000) return false;
    }
    if (minus) exponent = -exponent;
  }
  if (i != n) return false;
  size_t lead = 0;
  while (lead < all.size() && all[lead] == '0') ++lead;
  d.digits = all.substr(lead);
  // For "0.05" the collected digits are 005 with one before the point and two leading zeros, so
  // the exponent is 1 - 2 = -1 and the value 0.5 * 10^-1. A text of zeros leaves no digits, and
  // the strip then resets the exponent.
  d.exponent = before_point - static_cast<int>(lead) + static_cast<int>(exponent);
  strip_trailing_zeros(&d);
  *out = d;
  return true;
}

std::string decimal_to_text(const DecimalNumber& d) {
  if (d.digits.empty()) return "0";
  const int n = static_cast<int>(d.digits.size());
  std::string s = d.negative ? "-" : "";
  // The exponent says where the point falls: "5" with -1 gives 0.05, "12" with 5 is filled up to
  // 12000, and "12345" with 3 is split into 123.45.
  if (d.exponent <= 0) {
    s += "0." + std::string(static_cast<size_t>(-d.exponent), '0') + d.digits;
  } else if (d.exponent >= n) {
    s += d.digits + std::string(static_cast<size_t>(d.exponent - n), '0');
  } else {
    s += d.digits.substr(0, static_cast<size_t>(d.exponent)) + "." +
         d.digits.substr(static_cast<size_t>(d.exponent));
  }
  return s;
}

bool decimal_to_integer(const DecimalNumber& d, int64_t* out) {
  if (d.digits.empty()) {
    *out = 0;
    return true;
  }
  // The last digit is not 0, so an exponent smaller than the digit count means a real fraction
  // remains, as in 2.5. An int64_t has 19 digits at most, which also bounds the loop below.
  if (d.exponent < static_cast<int>(d.digits.size()) || d.exponent > 19) return false;
  uint64_t m = 0;
  for (int i = 0; i < d.exponent; ++i) {
    const uint64_t digit = i < static_cast<int>(d.digits.size()) ? d.digits[i] - '0' : 0;
    if (m > (UINT64_MAX - digit) / 10) return false;
    m = m * 10 + digit;
  }
  // The negative side reaches one further, to 2^63. Subtracting from 0 in unsigned arithmetic lets
  // that value become the lowest int64_t without a signed overflow.
  const uint64_t limit = d.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (m > limit) return false;
  *out = d.negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return true;
}

bool decimal_round(DecimalNumber* d, int digits, int fraction) {
  if (!d->digits.empty()) {
    // This is how many leading digits survive. For 123.455 with two decimals it is 3 + 2 = 5; for
    // 0.0004 with two decimals it is -3 + 2 = -1, meaning the first digit lies beyond even the
    // deciding place, so the value rounds down to zero.
    const int keep = fraction >= 0 ? d->exponent + fraction : digits;
    if (keep < static_cast<int>(d->digits.size())) {
      const bool up = keep >= 0 && d->digits[static_cast<size_t>(keep)] >= '5';
      if (keep <= 0) {
        // No digit is kept, but the first one is at least 5, so the result is one unit of the last
        // place: 0.005 with exponent -2 becomes "1" with exponent -1, that is 0.01.
        if (up) {
          d->digits = "1";
          d->exponent += 1;
        } else {
          *d = DecimalNumber{};
        }
      } else {
        d->digits.resize(static_cast<size_t>(keep));
        if (up) {
          // The carry turns trailing nines into zeros and stops at the first other digit. If all
          // kept digits were nines a 1 goes in front and the exponent grows, as when 99999 with
          // exponent 3 becomes 1 with exponent 4.
          int i = keep - 1;
          while (i >= 0 && d->digits[static_cast<size_t>(i)] == '9') d->digits[static_cast<size_t>(i--)] = '0';
          if (i < 0) {
            d->digits.insert(d->digits.begin(), '1');
            d->exponent += 1;
          } else {
            ++d->digits[static_cast<size_t>(i)];
          }
        }
        strip_trailing_zeros(d);
      }
    }
  }
  if (d->digits.empty()) return true;
  // The fit is judged after rounding, since a carry can add an integer digit: 999.995 in 5,2 ends
  // with exponent 4 against 5 - 2 = 3.
  if (fraction >= 0) return d->exponent <= digits - fraction;
  return static_cast<int>(d->digits.size()) <= digits;
}

bool encode_number(const DecimalNumber& d, int digits, uint8_t* out) {
  if (digits < 1 || digits > kMaxDigits || static_cast<int>(d.digits.size()) > digits) return false;
  const size_t size = number_bytes(digits);
  // Zero needs its own branch: with exponent 0 the general formula would give 0xC0, the
  // characteristic of a positive number without digits.
  if (d.digits.empty()) {
    std::memset(out, 0, size);
    out[0] = 0x80;
    return true;
  }
  if (d.exponent < -63 || d.exponent > 63) return false;
  // The loop below joins nibbles with OR and relies on these zeros, which also form the padding
  // after the last digit.
  std::memset(out, 0, size);
  const size_t n = d.digits.size();
  // With exponents from -63 to 63 positive numbers take 0x81 to 0xFF and negative ones 0x01 to
  // 0x7F, which keeps 0x80 free for zero and 0x00 for an undefined number.
  out[0] = static_cast<uint8_t>(d.negative ? 0x40 - d.exponent : 0xC0 + d.exponent);
  for (size_t i = 0; i < n; ++i) {
    int v = d.digits[i] - '0';
    // Ten's complement: 9 - d for every digit but the last one, which is
    // never 0 and becomes 10 - d.
    if (d.negative) v = i + 1 == n ? 10 - v : 9 - v;
    out[1 + i / 2] = static_cast<uint8_t>(out[1 + i / 2] | (i % 2 == 0 ? v << 4 : v));
  }
  return true;
}

bool encode_integer_number(int64_t value, int digits, uint8_t* out) {
  const DecimalNumber d = decimal_from_integer(value);
  // For an integer the exponent is its full number of digits, including the stripped zeros: 100000
  // has one stored digit but exponent 6 and does not fit in 5.
  return d.exponent <= digits && encode_number(d, digits, out);
}

NumberFault decode_number(const uint8_t* in, int digits, DecimalNumber* out) {
  if (digits < 1 || digits > kMaxDigits) return NumberFault::kNotNormal;
  const size_t nibbles = (number_bytes(digits) - 1) * 2;
  uint8_t n[2 * kMaxDigits + 2];
  // The spare nibble of an odd length is unpacked and checked as well. This loop comes before the
  // look at the characteristic, so a nibble above 9 is reported as kDigit even where the first
  // byte is 0x00.
  for (size_t i = 0; i < nibbles; ++i) {
    n[i] = static_cast<uint8_t>(i % 2 == 0 ? in[1 + i / 2] >> 4 : in[1 + i / 2] & 0x0F);
    if (n[i] > 9) return NumberFault::kDigit;
  }
  for (size_t i = static_cast<size_t>(digits); i < nibbles; ++i)
    if (n[i] != 0) return NumberFault::kNotNormal;
  const uint8_t c = in[0];
  if (c == 0x00) return NumberFault::kUndefined;
  DecimalNumber d;
  if (c == 0x80) {
    for (int i = 0; i < digits; ++i)
      if (n[i] != 0) return NumberFault::kNotNormal;
    *out = d;
    return NumberFault::kNone;
  }
  d.negative = c < 0x80;
  d.exponent = d.negative ? 0x40 - c : c - 0xC0;
  // The last nonzero nibble marks the end of the number. It has to be found before decoding,
  // because in a negative number that digit is complemented from 10 and those before it from 9.
  int last = digits - 1;
  while (last >= 0 && n[last] == 0) --last;
  if (last < 0) return NumberFault::kNotNormal;  // no digits: a zero that is not 0x80
  for (int i = 0; i <= last; ++i) {
    int v = n[i];
    if (d.negative) v = i == last ? 10 - v : 9 - v;
    d.digits += static_cast<char>('0' + v);
  }
  // The test waits until the complement is undone, since a negative number hides a leading zero as
  // a 9: the nibbles 9 5 decode to 05.
  if (d.digits[0] == '0') return NumberFault::kNotNormal;
  strip_trailing_zeros(&d);
  *out = d;
  return NumberFault::kNone;
}

void encode_count_part(int64_t count, uint8_t out[kCountPartSize]) {
  out[0] = 1;
  // A refused count leaves out + 1 unwritten, so the second call fills the whole number.
  if (!encode_integer_number(count, 18, out + 1)) {
    // A count beyond 18 digits cannot come from a table; say the largest.
    encode_integer_number(999999999999999999LL, 18, out + 1);
  }
}

// ---- Fields ---------------------------------------------------------------------------------

const char* field_fault_text(FieldFault f) {
  // The results are string literals, so the caller has nothing to free. A value outside the
  // enumeration falls through to the question mark.
  switch (f) {
    case FieldFault::kNone: return "sound";
    case FieldFault::kDefinedByte: return "defined byte not of the field's type";
    case FieldFault::kNumber: return "malformed number";
    case FieldFault::kDigit: return "digit above 9";
    case FieldFault::kOutOfRange: return "number out of the field's range";
    case FieldFault::kBoolean: return "boolean other than 0 or 1";
    case FieldFault::kDate: return "invalid date";
    case FieldFault::kTime: return "invalid time";
    case FieldFault::kTimestamp: return "invalid timestamp";
    case FieldFault::kLong: return "LONG value in a field";
  }
  return "?";
}

FieldFault decode_field(const ColumnType& t, const uint8_t* field, FieldValue* out) {
  *out = FieldValue{};
  const FieldClass cls = field_class(t);
  // NULL is accepted before the class is looked at, so a NULL LONG is no fault. The value stays
  // the default one, whose kind is kNull, and the field's body is not examined.
  if (field[0] == kDefinedNull) return FieldFault::kNone;
  if (cls == FieldClass::kLong) return FieldFault::kLong;
  const bool blank = cls == FieldClass::kCharacter || cls == FieldClass::kDate ||
                     cls == FieldClass::kTime || cls == FieldClass::kTimestamp;
  // The exception byte matches neither expected value and is refused here too.
  if (field[0] != (blank ? kDefinedChar : kDefinedOther)) return FieldFault::kDefinedByte;
  const uint8_t* value = field + 1;
  if (blank || cls == FieldClass::kByte) {
    // Trimming goes no further than the start, so a field of padding alone gives an empty value.
    // Pad bytes at the end of the original value cannot be told from the padding and are lost,
    // while leading ones stay.
    size_t n = static_cast<size_t>(t.length);
    const uint8_t pad = blank ? ' ' : 0;
    while (n > 0 && value[n - 1] == pad) --n;
    out->kind = blank ? FieldValue::Kind::kText : FieldValue::Kind::kBlob;
    out->bytes.assign(reinterpret_cast<const char*>(value), n);
    // The checks work on the trimmed copy already stored in out. After a fault out can therefore
    // hold a kind and text, and the caller must go by the returned fault.
    if (cls == FieldClass::kDate && !valid_date(out->bytes)) return FieldFault::kDate;
    if (cls == FieldClass::kTime && !valid_time(out->bytes)) return FieldFault::kTime;
    if (cls == FieldClass::kTimestamp && !normal_timestamp(&out->bytes))
      return FieldFault::kTimestamp;
    return FieldFault::kNone;
  }
  if (cls == FieldClass::kBoolean) {
    if (value[0] > 1) return FieldFault::kBoolean;
    out->kind = FieldValue::Kind::kInteger;
    out->integer = value[0];
    return FieldFault::kNone;
  }
  DecimalNumber d;
  switch (decode_number(value, t.length, &d)) {
    case NumberFault::kNone: break;
    case NumberFault::kDigit: return FieldFault::kDigit;
    default: return FieldFault::kNumber;
  }
  // Fitting also rounds: 1.2345 read from a FIXED 5,2 field becomes 1.23 and is not refused,
  // whereas 1000 has too many integer digits and is.
  if (!fit_number(t, &d)) return FieldFault::kOutOfRange;
  if (decimal_to_integer(d, &out->integer)) {
    out->kind = FieldValue::Kind::kInteger;
  } else if (d.digits.size() <= 15) {
    out->kind = FieldValue::Kind::kReal;
    out->real = std::strtod(decimal_to_text(d).c_str(), nullptr);
  } else {
    out->kind = FieldValue::Kind::kText;
    out->bytes = decimal_to_text(d);
  }
  return FieldFault::kNone;
}

void encode_field(const ColumnType& t, const FieldValue& v, uint8_t* field) {
  const FieldClass cls = field_class(t);
  const size_t size = static_cast<size_t>(field_length(t));
  const bool blank = cls == FieldClass::kCharacter || cls == FieldClass::kDate ||
                     cls == FieldClass::kTime || cls == FieldClass::kTimestamp;
  // The body is padded before anything can return, so NULL and refused values also send defined
  // bytes. field_length must be at least 1 here, as size - 1 is unsigned.
  std::memset(field + 1, blank ? ' ' : 0, size - 1);
  if (v.kind == FieldValue::Kind::kNull) {
    field[0] = kDefinedNull;
    return;
  }
  // The exception byte is set in advance, and the early returns below rely on it: a branch
  // replaces it just when its value fits.
  field[0] = kDefinedException;
  if (blank || cls == FieldClass::kByte) {
    std::string bytes;
    // A value that is too long is refused as a whole rather than cut to the field.
    if (!value_text(v, &bytes) || bytes.size() > static_cast<size_t>(t.length)) return;
    field[0] = blank ? kDefinedChar : kDefinedOther;
    std::memcpy(field + 1, bytes.data(), bytes.size());
    return;
  }
  if (cls == FieldClass::kLong) return;  // LONG values travel in pieces of their own
  DecimalNumber d;
  if (!value_number(v, &d)) return;
  if (cls == FieldClass::kBoolean) {
    field[0] = kDefinedOther;
    // A number other than zero counts as true, so 2 is written as 1.
    field[1] = d.digits.empty() ? 0 : 1;
    return;
  }
  if (!fit_number(t, &d) || !encode_number(d, t.length, field + 1)) {
    std::memset(field + 1, 0, size - 1);
    return;
  }
  // The defined byte for numbers is set last, once the digits have been written. On a misfit the
  // exception byte from above stays in place.
  field[0] = kDefinedOther;
}
