// The kernel's data types: the record of one column's, parameter's or
// result field's type, the table that reads a declared type name (as a
// table definition gives it, and as SQLite keeps it) into that record, and
// the 8-byte short field info that describes a field to the client.
//
// A field in a data part is its defined byte followed by the value:
//
//   type                       code  length      field bytes
//   FIXED(p,s), DECIMAL(p,s)      0  p digits    1 + (p + 1) / 2 + 1
//   FLOAT(p), REAL, DOUBLE        1  p digits    1 + (p + 1) / 2 + 1
//   CHAR(n), CHARACTER(n)         2  n chars     1 + n
//   CHAR(n) BYTE                  3  n bytes     1 + n
//   DATE                          4  10          11   (YYYY-MM-DD)
//   TIME                          5  8           9    (HH:MM:SS)
//   TIMESTAMP                     8  26          27   (YYYY-MM-DD HH:MM:SS.ffffff)
//   LONG, LONG BYTE           11/12  -           33   (a LONG descriptor)
//   LONG EBCDIC, LONG UNICODE 13/14  -           33   (a LONG descriptor)
//   SMALLINT                     15  5 digits    5
//   INTEGER                      16  10 digits   7
//   VARCHAR(n)                   17  n chars     1 + n
//   BOOLEAN                      23  1           2
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : uint8_t {
  kTypeFixed = 0,
  kTypeFloat = 1,
  kTypeChar = 2,
  kTypeByte = 3,
  kTypeDate = 4,
  kTypeTime = 5,
  kTypeTimestamp = 8,
  kTypeLong = 11,
  kTypeLongByte = 12,
  kTypeLongEbcdic = 13,
  kTypeLongUnicode = 14,
  kTypeSmallint = 15,
  kTypeInteger = 16,
  kTypeVarchar = 17,
  kTypeBoolean = 23,
};

// How a type's values are written in a field.
enum class FieldClass : uint8_t {
  kCharacter,  // defined byte blank, characters blank-padded
  kByte,       // defined byte 0, bytes zero-padded
  kNumber,     // defined byte 0, a database number
  kBoolean,    // defined byte 0, one byte 0 or 1
  kDate,       // as kCharacter, in the date and time forms above
  kTime,
  kTimestamp,
  kLong,       // defined byte 0, a LONG descriptor in place of the value
};

struct ColumnType {
  uint8_t code = kTypeChar;  // the kernel data type
  int length = 254;          // characters, bytes or digits
  int fraction = 0;          // FIXED: digits behind the point; FLOAT: -1
  bool operator==(const ColumnType&) const = default;
};

// Largest length of a character or byte type, and digits of a number.
constexpr int kMaxCharLength = 8000;
constexpr int kMaxDigits = 38;

// The character type every value fits as text; the type of a parameter
// or result whose place tells nothing better.
constexpr ColumnType kDefaultType{kTypeChar, 254, 0};

// The implicit key of a row (SYSKEY): 8 bytes.
constexpr ColumnType kSyskeyType{kTypeByte, 8, 0};

// The type of a declared type name: "CHAR(10)", "FIXED(5,2)", "CHAR BYTE(8)",
// "DOUBLE PRECISION", ... in any case, with SQLite's own affinity names
// (TEXT, INT, NUM, REAL, BLOB) for columns of other makers. An empty or
// unknown name gives kDefaultType.
ColumnType column_type_from_declared(std::string_view declared);

FieldClass field_class(const ColumnType& t);

// Bytes of the type's field, its defined byte included.
int field_length(const ColumnType& t);

// The short field info of a field at 1-based `position`: mode (0 value
// required, 1 NULL allowed), io (0 input, 1 output, 2 both), type, length
// byte, fraction byte or the field length as i16 when the length does not
// fit a byte, field length byte, position as i16 (little-endian).
void write_short_field_info(const ColumnType& t, uint8_t mode, uint8_t io, int position,
                            uint8_t out[8]);

// One field of a row in a data part: a statement's parameter or a result
// column.
struct FieldSpec {
  std::string name;    // a result column's name as described (18 characters at most)
  ColumnType type;
  int position = 1;    // from 1
  int source_pos = 1;  // a parameter: its marker's 1-based position in the statement text
};

// Places the fields one behind the other from position 1; returns the
// row's length.
int layout_fields(std::vector<FieldSpec>* fields);
