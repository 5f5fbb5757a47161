// The kernel's data types, the table of declared type names and the short
// field info (see column_types.h).
#include "kernel/column_types.h"

#include <cctype>
#include <string>
#include <vector>

#include "client/rte/byte_fields.h"

namespace {

// One row of the type-name table: the name's words (upper case, one blank
// between them), the type it gives and its length and fraction when the
// name gives none. `args` is how many numbers the name may take in
// parentheses: 0 none, 1 a length, 2 precision and fraction.
struct TypeName {
  // Must be spelled just as column_type_from_declared joins the words, since the comparison is for
  // equality.
  const char* words;
  uint8_t code;
  int args;
  int length;
  // -1 for the floating types, which have no fixed fraction; write_short_field_info sends it as 0.
  int fraction;
};

// The whole word list is compared, not a prefix, so CHAR and CHAR BYTE do not get in each other's
// way and the order of the rows does not matter.
const TypeName kTypeNames[] = {
    {"CHAR", kTypeChar, 1, 1, 0},
    {"CHARACTER", kTypeChar, 1, 1, 0},
    {"VARCHAR", kTypeVarchar, 1, 254, 0},
    {"CHAR VARYING", kTypeVarchar, 1, 254, 0},
    {"CHARACTER VARYING", kTypeVarchar, 1, 254, 0},
    {"CHAR BYTE", kTypeByte, 1, 1, 0},
    {"CHARACTER BYTE", kTypeByte, 1, 1, 0},
    {"VARCHAR BYTE", kTypeByte, 1, 254, 0},
    {"BINARY", kTypeByte, 1, 1, 0},
    {"VARBINARY", kTypeByte, 1, 254, 0},
    {"FIXED", kTypeFixed, 2, 5, 0},
    {"DECIMAL", kTypeFixed, 2, 5, 0},
    {"DEC", kTypeFixed, 2, 5, 0},
    {"NUMERIC", kTypeFixed, 2, 5, 0},
    {"BIGINT", kTypeFixed, 0, 19, 0},
    {"SMALLINT", kTypeSmallint, 0, 5, 0},
    {"INTEGER", kTypeInteger, 0, 10, 0},
    {"INT", kTypeInteger, 0, 10, 0},
    {"FLOAT", kTypeFloat, 1, 16, -1},
    {"REAL", kTypeFloat, 0, 16, -1},
    {"DOUBLE PRECISION", kTypeFloat, 0, 38, -1},
    {"DOUBLE", kTypeFloat, 0, 38, -1},
    {"DATE", kTypeDate, 0, 10, 0},
    {"TIME", kTypeTime, 0, 8, 0},
    {"TIMESTAMP", kTypeTimestamp, 0, 26, 0},
    {"BOOLEAN", kTypeBoolean, 0, 1, 0},
    {"LONG", kTypeLong, 0, 0, 0},
    {"LONG VARCHAR", kTypeLong, 0, 0, 0},
    {"LONG BYTE", kTypeLongByte, 0, 0, 0},
    {"LONG EBCDIC", kTypeLongEbcdic, 0, 0, 0},
    {"LONG UNICODE", kTypeLongUnicode, 0, 0, 0},
    // SQLite's affinity names, which a table made by CREATE TABLE ... AS
    // SELECT or by another program carries.
    {"TEXT", kTypeChar, 0, 254, 0},
    {"BLOB", kTypeByte, 0, 254, 0},
    {"NUM", kTypeFloat, 0, 38, -1},
};

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Splits the text into words and numbers, then looks the words up. "char (20) byte" gives "CHAR
// BYTE" and {20}, hence kTypeByte of length 20. A text that does not fit the table gives
// kDefaultType, not an error.
ColumnType column_type_from_declared(std::string_view declared) {
  // The words outside parentheses, upper case, without the code attribute
  // ASCII; the numbers inside them.
  std::string words;
  std::vector<int> args;
  size_t i = 0;
  while (i < declared.size()) {
    const char c = declared[i];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::string w;
      while (i < declared.size() && (std::isalnum(static_cast<unsigned char>(declared[i])) ||
                                     declared[i] == '_')) {
        w += static_cast<char>(std::toupper(static_cast<unsigned char>(declared[i++])));
      }
      // Dropped so that CHAR(10) ASCII finds the row of CHAR.
      if (w == "ASCII") continue;
      if (!words.empty()) words += ' ';
      words += w;
    } else if (c == '(') {
      ++i;
      while (i < declared.size() && declared[i] != ')') {
        while (i < declared.size() && declared[i] == ' ') ++i;
        // A sign or a word inside the parentheses ends the reading with the default type.
        if (i >= declared.size() || !std::isdigit(static_cast<unsigned char>(declared[i])))
          return kDefaultType;
        long v = 0;
        while (i < declared.size() && std::isdigit(static_cast<unsigned char>(declared[i]))) {
          v = v * 10 + (declared[i++] - '0');
          // Tested after each digit, so v cannot overflow however many digits follow.
          if (v > 1000000) return kDefaultType;
        }
        args.push_back(static_cast<int>(v));
        while (i < declared.size() && declared[i] == ' ') ++i;
        if (i < declared.size() && declared[i] == ',') ++i;
      }
      // The text ended before the closing parenthesis.
      if (i >= declared.size()) return kDefaultType;
      ++i;
    } else {
      // Blanks and other characters outside parentheses only part the words.
      ++i;
    }
  }
  if (words.empty()) return kDefaultType;
  for (const TypeName& n : kTypeNames) {
    if (words != n.words) continue;
    // INTEGER(5) ends here: its row takes no number.
    if (static_cast<int>(args.size()) > n.args) return kDefaultType;
    ColumnType t{n.code, n.length, n.fraction};
    switch (field_class(t)) {
      case FieldClass::kCharacter:
      case FieldClass::kByte:
        // A length out of range is moved to the nearest limit, so CHAR(0) becomes CHAR(1).
        if (!args.empty()) t.length = clamp(args[0], 1, kMaxCharLength);
        break;
      case FieldClass::kNumber:
        if (!args.empty()) t.length = clamp(args[0], 1, kMaxDigits);
        // The limit is the precision just set: with a precision of 4, a fraction of 6 becomes 4.
        // FLOAT does not get here and keeps -1.
        if (args.size() > 1 && t.code == kTypeFixed) t.fraction = clamp(args[1], 0, t.length);
        break;
      default:
        break;
    }
    return t;
  }
  return kDefaultType;
}

// The other functions decide by this class, so a new type code must be added here; otherwise it is
// handled as characters.
FieldClass field_class(const ColumnType& t) {
  switch (t.code) {
    case kTypeFixed:
    case kTypeFloat:
    case kTypeSmallint:
    case kTypeInteger:
      return FieldClass::kNumber;
    case kTypeByte:
      return FieldClass::kByte;
    case kTypeDate:
      return FieldClass::kDate;
    case kTypeTime:
      return FieldClass::kTime;
    case kTypeTimestamp:
      return FieldClass::kTimestamp;
    case kTypeBoolean:
      return FieldClass::kBoolean;
    case kTypeLong:
    case kTypeLongByte:
    case kTypeLongEbcdic:
    case kTypeLongUnicode:
      return FieldClass::kLong;
    default:
      return FieldClass::kCharacter;
  }
}

int field_length(const ColumnType& t) {
  switch (field_class(t)) {
    case FieldClass::kNumber:
      // Half the digits, rounded up, and two bytes more: 5 digits take 1 + 3 + 1 = 5 bytes, 8
      // digits take 1 + 4 + 1 = 6.
      return 1 + (t.length + 1) / 2 + 1;
    case FieldClass::kBoolean:
      return 2;
    case FieldClass::kLong:
      return 33;
    default:
      // One byte more than the length: a CHAR(10) takes 11.
      return 1 + t.length;
  }
}

void write_short_field_info(const ColumnType& t, uint8_t mode, uint8_t io, int position,
                            uint8_t out[8]) {
  const int length = field_length(t);
  out[0] = mode;
  out[1] = io;
  out[2] = t.code;
  if (field_class(t) == FieldClass::kLong) {
    // A LONG field: the length byte is the descriptor's size, the field
    // one byte more.
    out[3] = static_cast<uint8_t>(length - 1);
    out[4] = 0;
    out[5] = 0;
  } else if (length <= 255) {
    out[3] = static_cast<uint8_t>(t.length);
    // A fraction of -1 would turn into 255 in an unsigned byte, so negative values are written as
    // 0.
    out[4] = static_cast<uint8_t>(t.fraction > 0 ? t.fraction : 0);
    out[5] = static_cast<uint8_t>(length);
  } else {
    // The field is too long for one byte. A zero in out[3] goes with a length in two bytes, which
    // takes the place of the fraction. VARCHAR(254) still has 255 bytes and uses the short form; a
    // length of 255 gives 256 and comes here.
    out[3] = 0;
    put_le16(out + 4, static_cast<uint16_t>(length));
  }
  put_le16(out + 6, static_cast<uint16_t>(position));
}

// Places the fields one after another without gaps, counting from 1, and returns the bytes they
// take together. INTEGER (7 bytes) and CHAR(10) (11 bytes) get positions 1 and 8, and the result
// is 18; an empty list gives 0.
int layout_fields(std::vector<FieldSpec>* fields) {
  int position = 1;
  for (FieldSpec& f : *fields) {
    f.position = position;
    position += field_length(f.type);
  }
  return position - 1;
}
