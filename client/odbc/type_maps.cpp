// The type maps: described kernel types, host-variable types, C types and
// their sizes, the catalog column patch and type-name mapping, and the
// parameter bind array of one row of an array.
#include "client/odbc/type_maps.h"

#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/include/odbc.h"
#include "client/odbc/value_bytes.h"
#include "client/odbc/value_text.h"

namespace {

// Tested by apgstyc, which then leaves SQL_C_DEFAULT unresolved.
constexpr int16_t no_c_type = 0;

// Bytes behind the length n that a type's slot needs; false when it would
// not fit a 32-bit length.
bool slot(int64_t bytes, int32_t& out) {
  // The sum arrives in 64 bits, so a length near INT32_MAX plus its extra bytes is refused here
  // before it could wrap. A size below 1 is refused as well, and `out` keeps its old value on
  // failure.
  if (bytes < 1 || bytes > INT32_MAX) return false;
  out = static_cast<int32_t>(bytes);
  return true;
}

// The C type that SQL_C_DEFAULT stands for with an SQL type (or a C type
// code in its place); no_c_type for any other code.
int16_t default_c_type(int16_t sql_type) {
  switch (sql_type) {
    case SQL_C_UTINYINT:
    case SQL_C_STINYINT:
    case SQL_TINYINT:
      return SQL_C_TINYINT;
    case SQL_BIT:
      return SQL_C_BIT;
    case SQL_C_ULONG:
    case SQL_C_SLONG:
    case SQL_INTEGER:
      return SQL_C_LONG;
    case SQL_C_USHORT:
    case SQL_C_SSHORT:
    case SQL_SMALLINT:
      return SQL_C_SHORT;
    case SQL_REAL:
      return SQL_C_FLOAT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SQL_C_DOUBLE;
    case SQL_DATE:
      return SQL_C_DATE;
    case SQL_TIME:
      return SQL_C_TIME;
    case SQL_TIMESTAMP:
      return SQL_C_TIMESTAMP;
    // BIGINT shares the character case with the decimals, so a default binding gets its digits as
    // text and not a binary integer.
    case SQL_BIGINT:
    case SQL_LONGVARCHAR:
    case SQL_CHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_VARCHAR:
      return SQL_C_CHAR;
    case SQL_LONGVARBINARY:
    case SQL_VARBINARY:
    case SQL_BINARY:
      return SQL_C_BINARY;
    default:
      return no_c_type;
  }
}

// ---- Catalog column patch ----------------------------------------------------------------

struct patch {
  // Both ends belong to the range. A column that lies in no range keeps the type the kernel
  // described.
  uint8_t from, to;  // columns from 1
  char kind;         // 'V' VARCHAR, 'S' SMALLINT, 'I' INTEGER
  int16_t length;    // new collength of a VARCHAR; 0 keeps it
};

// Column 1 becomes VARCHAR of length 18, columns 2 to 4 become VARCHAR with the length they were
// described with, and column 5 becomes VARCHAR of length 254.
constexpr patch tables_patch[] = {{1, 1, 'V', 18}, {2, 4, 'V', 0}, {5, 5, 'V', 254}};
constexpr patch columns_patch[] = {{1, 1, 'V', 18}, {2, 4, 'V', 0},  {5, 5, 'S', 0},
                                   {6, 6, 'V', 18}, {7, 8, 'I', 0},  {9, 11, 'S', 0},
                                   {12, 12, 'V', 254}};
// Column 10 is in no range and stays as described.
constexpr patch statistics_patch[] = {{1, 1, 'V', 18}, {2, 3, 'V', 0}, {4, 4, 'S', 0},
                                      {5, 6, 'V', 0},  {7, 8, 'S', 0}, {9, 9, 'V', 0},
                                      {11, 12, 'I', 0}, {13, 13, 'V', 128}};
constexpr patch special_columns_patch[] = {{1, 1, 'S', 0}, {2, 2, 'V', 128}, {3, 3, 'S', 0},
                                           {4, 4, 'V', 128}, {5, 6, 'I', 0}, {7, 8, 'S', 0}};
constexpr patch procedures_patch[] = {{1, 1, 'V', 18}, {2, 3, 'V', 0}, {4, 6, 'S', 0},
                                      {7, 7, 'V', 254}, {8, 8, 'S', 0}};
constexpr patch procedure_columns_patch[] = {{1, 1, 'V', 18}, {2, 4, 'V', 0},  {5, 6, 'S', 0},
                                             {7, 7, 'V', 0},  {8, 9, 'I', 0},  {10, 12, 'S', 0},
                                             {13, 13, 'V', 254}};
constexpr patch column_privileges_patch[] = {{1, 1, 'V', 18}, {2, 7, 'V', 0}, {8, 8, 'V', 3}};
constexpr patch foreign_keys_patch[] = {{1, 1, 'V', 18}, {2, 4, 'V', 0}, {5, 5, 'V', 18},
                                        {6, 8, 'V', 0},  {9, 11, 'S', 0}, {12, 12, 'V', 0},
                                        {13, 13, 'V', 18}};
constexpr patch primary_keys_patch[] = {{1, 1, 'V', 18}, {2, 4, 'V', 0}, {5, 5, 'S', 0},
                                        {6, 6, 'V', 18}};
constexpr patch table_privileges_patch[] = {{1, 1, 'V', 18}, {2, 6, 'V', 0}, {7, 7, 'V', 3}};

// The patch tables differ in length, so pa06patch gets them as a pointer and a count. The rows are
// static and need no release.
struct patch_list {
  const patch* rows;
  int count;
};

// Takes the count from the array type, so adding a row to a table needs no second change.
template <int N>
constexpr patch_list list(const patch (&rows)[N]) {
  return {rows, N};
}

// A number without a case, such as 5, gives an empty list, and pa06patch then changes nothing.
patch_list patches_of(uint16_t special) {
  switch (special) {
    case 2: return list(tables_patch);
    case 3: return list(columns_patch);
    case 4: return list(statistics_patch);
    case 6: return list(special_columns_patch);
    case 7: return list(procedures_patch);
    case 8: return list(procedure_columns_patch);
    case 9: return list(column_privileges_patch);
    case 10: return list(foreign_keys_patch);
    case 11: return list(primary_keys_patch);
    case 12: return list(table_privileges_patch);
    default: return {nullptr, 0};
  }
}

// The numbers follow the order of pa06MapDatatype's column arguments and must agree with the patch
// tables: in columns_patch column 6 is a VARCHAR, 5 a SMALLINT, and 7 and 8 are INTEGER.
constexpr catalog_type_columns columns_type_columns = {6, 5, 7, 8, 14};
constexpr catalog_type_columns special_type_columns = {4, 3, 5, 6, 9};
// The closing 0 means that this result has no code type column; map_row then compares the type
// name alone.
constexpr catalog_type_columns procedure_type_columns = {7, 6, 8, 9, 0};

// ---- Values of a catalog row ----------------------------------------------------------------

// The entry of column `pos` (from 1) when it lies in the array and has a
// value address; nullptr otherwise.
attr_array* column(attr_array* entries, uint16_t count, uint16_t pos) {
  // Position 0 stands for a column the result does not have. It must be caught before pos - 1 is
  // used as an index.
  if (pos == 0 || pos > count) return nullptr;
  attr_array* e = &entries[pos - 1];
  return e->esq_ptr != nullptr ? e : nullptr;
}

// A text value of the row (empty for NULL or no column), at most `size` - 1
// characters of its slot.
void row_text(const attr_array* e, char* text, std::size_t size) {
  text[0] = '\0';
  if (e == nullptr || apgisindi(e->opt_null_ptr) || e->esq_len <= 0) return;
  const std::size_t slot_bytes = static_cast<std::size_t>(e->esq_len);
  // The bound is the smaller of the slot length and size - 1, which leaves the last byte of `text`
  // for the NUL: a 10-byte slot read into 6 bytes is bounded at 5.
  const std::size_t n = bounded_length(static_cast<const char*>(e->esq_ptr),
                                       slot_bytes < size - 1 ? slot_bytes : size - 1);
  std::memcpy(text, e->esq_ptr, n);
  text[n] = '\0';
}

void put_i32(attr_array* e, int32_t v) {
  // An entry with less than 4 bytes is skipped, since the store would run past its slot.
  if (e != nullptr && e->esq_len >= 4) store_value(e->esq_ptr, v);
}

// Clears the NULL of a value the mapping writes: the entry no longer reads
// its indicator for this row.
void make_not_null(attr_array* e) {
  // Accepts nullptr, so map_row can pass on what column() returned without a test of its own. An
  // entry that is not NULL keeps its indicator address.
  if (e == nullptr || !apgisindi(e->opt_null_ptr)) return;
  e->null_flag = 0;
  e->opt_null_ptr = nullptr;
}

// Replaces the placeholder 99 in a row's data type column by the SQL type that pa06ODBCTypes lists
// for the row's type name and code type, and fills in precision, length and local name with it.
// Once written, the data type is no longer 99, so a second call for the same row returns early. A
// row without a match stays as it was.
void map_row(attr_array* entries, uint16_t count, uint16_t pos_typename, uint16_t pos_datatype,
             uint16_t pos_precision, uint16_t pos_length, uint16_t pos_codetype) {
  attr_array* datatype = column(entries, count, pos_datatype);
  if (datatype == nullptr || datatype->esq_len < 2 || apgisindi(datatype->opt_null_ptr)) return;
  const int16_t placeholder = load_value<int16_t>(datatype->esq_ptr);
  apd_value<apdk_sword>("data_type", placeholder);
  if (placeholder != 99) return;
  attr_array* name_entry = column(entries, count, pos_typename);
  // Two bytes larger than the table's fields: a longer row text is cut to something still longer
  // than a table entry and so cannot match one by being cut.
  char name[sizeof pa06ODBCTypes[0].type_name + 2];
  char code[sizeof pa06ODBCTypes[0].code_type + 2];
  row_text(name_entry, name, sizeof name);
  row_text(column(entries, count, pos_codetype), code, sizeof code);
  for (const odbc_type_record& r : pa06ODBCTypes) {
    // The closing row has an empty name and code. Without this stop a row whose type name is NULL,
    // read as "", would match it and get 100 as its data type.
    if (r.sql_type == 100) break;
    if (std::strcmp(r.type_name, name) != 0) continue;
    // The first matching row wins, so the order of the table counts. FIXED becomes SQL_DECIMAL,
    // and CHAR without a code type column takes the ASCII row and becomes SQL_CHAR.
    if (pos_codetype != 0 && std::strcmp(r.code_type, code) != 0) continue;
    attr_array* precision = column(entries, count, pos_precision);
    // A precision that the kernel delivered is kept, and the length with it. When it is NULL both
    // get the table's number: an INTEGER row gets 10 in each.
    if (precision != nullptr && apgisindi(precision->opt_null_ptr)) {
      attr_array* length = column(entries, count, pos_length);
      make_not_null(precision);
      make_not_null(length);
      put_i32(precision, r.precision);
      put_i32(length, r.precision);
    }
    store_value(datatype->esq_ptr, r.sql_type);
    // The length test also keeps the subtraction below from wrapping. A local name that does not
    // fit is cut: "CHAR() BYTE" in an 8-byte slot leaves 7 characters and the NUL.
    if (r.local_name[0] != '\0' && name_entry != nullptr && name_entry->esq_len > 0) {
      const std::size_t room = static_cast<std::size_t>(name_entry->esq_len) - 1;
      const std::size_t n = std::strlen(r.local_name) < room ? std::strlen(r.local_name) : room;
      std::memcpy(name_entry->esq_ptr, r.local_name, n);
      static_cast<char*>(name_entry->esq_ptr)[n] = '\0';
    }
    apd_value<apdk_sword>("sql_type", r.sql_type);
    return;
  }
}

}  // namespace

// ---- Described column types --------------------------------------------------------------

namespace {

// Fills all of `out` but the type name, which describe_coltype adds. On false some fields may
// already have been written, so the caller must not use them.
bool describe(int16_t coltype, int32_t length, int16_t frac, int32_t long_size,
              described_type& out) {
  if (length < 0) return false;
  const int64_t n = length;
  out.scale = 0;
  switch (coltype) {
    case dtype_fixed:
      out.sql_type = SQL_DECIMAL;
      out.precision = length;
      out.scale = static_cast<uint16_t>(frac > 0 ? frac : 0);
      // DECIMAL(5,2) gets 8 bytes, enough for "-123.45" and a NUL. With no digit before the point
      // one more byte makes room for the leading zero: (2,2) gets 6 for "-0.12".
      return slot(n <= frac ? n + 4 : n + 3, out.esq_len);
    case dtype_float:
      // The described length picks between the two float sizes: 7 gives a 4-byte REAL, 8 an 8-byte
      // FLOAT with 15 digits.
      out.sql_type = n < 8 ? SQL_REAL : SQL_FLOAT;
      out.precision = n < 8 ? 7 : 15;
      out.esq_len = n < 8 ? 4 : 8;
      return true;
    case dtype_char:
    case dtype_char2:
      out.sql_type = coltype == dtype_char ? SQL_CHAR : SQL_VARCHAR;
      out.precision = length;
      return slot(n + 1, out.esq_len);
    case dtype_byte:
    case dtype_graphic:
    case dtype_vargraphic: {
      // Double-byte values take two bytes per character.
      const int64_t bytes = coltype == dtype_byte ? n : 2 * n;
      // Tested before the cast to the 32-bit precision; slot then tests the sum with the 3 extra
      // bytes. A graphic column of length 10 gets precision 20 and a slot of 23.
      if (bytes > INT32_MAX) return false;
      out.sql_type = SQL_VARBINARY;
      out.precision = static_cast<int32_t>(bytes);
      return slot(bytes + 3, out.esq_len);
    }
    case dtype_date:
    case dtype_time:
    case dtype_timestamp:
      out.sql_type = coltype == dtype_date ? SQL_DATE : coltype == dtype_time ? SQL_TIME : SQL_TIMESTAMP;
      // The precision is the length of the usual text form, 10 for a date as in "2000-12-31",
      // while the slot takes the described length. A length of 0 is refused by slot.
      out.precision = coltype == dtype_date ? 10 : coltype == dtype_time ? 8 : 19;
      return slot(n, out.esq_len);
    case dtype_varying:
    case dtype_long_char:
    case dtype_long2_char:
    case dtype_long_byte:
    case dtype_long_other1:
    case dtype_long_other2:
    case dtype_long2_byte:
      // Long columns ignore the described length and take the caller's long_size. The limit leaves
      // room for the 3 bytes that value_slot_size adds later, which would otherwise overflow.
      if (long_size < 0 || long_size > INT32_MAX - 3) return false;
      out.sql_type = (coltype == dtype_varying || coltype == dtype_long_char ||
                      coltype == dtype_long2_char)
                         ? SQL_LONGVARCHAR
                         : SQL_LONGVARBINARY;
      out.precision = long_size;
      out.esq_len = long_size;
      return true;
    case dtype_smallint:
      out.sql_type = SQL_SMALLINT;
      out.precision = 5;
      out.esq_len = 2;
      return true;
    case dtype_integer:
      out.sql_type = SQL_INTEGER;
      out.precision = 10;
      out.esq_len = 4;
      return true;
    case dtype_boolean:
      out.sql_type = SQL_BIT;
      out.precision = 1;
      return slot(n, out.esq_len);
    default:
      return false;
  }
}

}  // namespace

bool describe_coltype(int16_t coltype, int32_t length, int16_t frac, int32_t long_size,
                      described_type& out) {
  // The name is taken after the description because REAL and FLOAT are told apart by the slot
  // length that describe has just set. On failure type_name is not touched.
  if (!describe(coltype, length, frac, long_size, out)) return false;
  out.type_name = coltype_name(coltype, out.esq_len);
  return true;
}

// Has a case for each type that describe accepts, so a described column does not get a null name.
// A type added to one switch must be added to the other.
const char* coltype_name(int16_t coltype, int32_t esq_len) {
  switch (coltype) {
    case dtype_fixed: return "DECIMAL";
    // The one case in which esq_len matters.
    case dtype_float: return esq_len == 4 ? "REAL" : "FLOAT";
    case dtype_char: return "CHAR";
    case dtype_byte:
    case dtype_graphic:
    case dtype_vargraphic: return "CHAR () BYTE";
    case dtype_date: return "DATE";
    case dtype_time: return "TIME";
    case dtype_timestamp: return "TIMESTAMP";
    case dtype_varying:
    case dtype_long_char:
    case dtype_long2_char: return "LONG";
    case dtype_long_byte:
    case dtype_long_other1:
    case dtype_long_other2:
    case dtype_long2_byte: return "LONG BYTE";
    case dtype_smallint: return "SMALLINT";
    case dtype_integer: return "INTEGER";
    case dtype_char2: return "VARCHAR";
    case dtype_boolean: return "BOOLEAN";
    default: return nullptr;
  }
}

int16_t apgstys(int16_t esq_type, int32_t esq_len, uint16_t esq_scale, int16_t* sql_type,
                int32_t* sql_len, uint16_t* sql_scale) {
  apd_enter("apgstys");
  apd_value<apdk_sword>("esq_type", esq_type);
  apd_value<apdk_sdword>("esq_len", esq_len);
  apd_value<apdk_uword>("esq_scale", esq_scale);
  *sql_len = esq_len;
  *sql_scale = esq_scale;
  // Stays 0 for an unknown type. *sql_type is then left as the caller had it, although length and
  // scale have already been passed through.
  int16_t result = 0;
  // The length of 1 in the call below is a dummy that passes the checks of each type. It would
  // turn every float into REAL, so floats are decided by the real slot length: 4 gives SQL_REAL, 8
  // gives SQL_FLOAT.
  described_type d{};
  // Only the type matters here: the length goes through as it is.
  if (describe_coltype(esq_type, 1, 0, 0, d)) {
    *sql_type = esq_type == dtype_float ? (esq_len < 5 ? SQL_REAL : SQL_FLOAT) : d.sql_type;
    result = 1;
  } else {
    apd_value<apdk_sword>("** unknown ** esq_type", esq_type);
  }
  apd_exit("apgstys");
  apd_value_at<apdk_sword>("*sql_type", sql_type);
  apd_value<apdk_sword>("result", result);
  return result;
}

// ---- Host-variable types ---------------------------------------------------------------

int16_t apgstyh(const attr_array* entry, int16_t* hostvartype, int32_t* host_length) {
  apd_enter("apgstyh");
  apd_value<apdk_sword>("sql_type", entry->sql_type);
  apd_value<apdk_sdword>("esq_len", entry->esq_len);
  *host_length = entry->esq_len;
  // *host_length is already set at this point, so an unknown type leaves the caller with a length
  // but no host type; the result must be tested first.
  int16_t result = 1;
  switch (entry->sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    // Decimals and bits travel as characters, with the slot length as host length.
    case SQL_BIT:
      *hostvartype = htype_charc;
      break;
    case SQL_INTEGER:
      *hostvartype = htype_int4;
      break;
    case SQL_SMALLINT:
      *hostvartype = htype_int2;
      break;
    // For floats the host length is the number of digits, not of bytes: 7 here and 15 for the
    // 8-byte types, the same numbers that describe gives as precision.
    case SQL_REAL:
      *hostvartype = htype_float4;
      *host_length = 7;
      break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      *hostvartype = htype_float8;
      *host_length = 15;
      break;
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
      *hostvartype = htype_char;
      break;
    // Two bytes more than the data and one less than value_slot_size allows: esq_len 100 gives a
    // host length of 102 in a slot of 103.
    case SQL_LONGVARCHAR:
    case SQL_LONGVARBINARY:
      *hostvartype = htype_varchar;
      *host_length = entry->esq_len + 2;
      break;
    case SQL_BINARY:
    case SQL_VARBINARY:
      // The slot's own size: the runtime pads to the host length, which
      // must not pass the slot.
      *hostvartype = htype_varchar;
      break;
    default:
      apd_value<apdk_sword>("** unknown ** sql_type", entry->sql_type);
      result = 0;
      break;
  }
  apd_exit("apgstyh");
  if (result == 1) apd_value_at<apdk_sword>("*hostvartype", hostvartype);
  apd_value_at<apdk_sdword>("*host_length", host_length);
  apd_value<apdk_sword>("result", result);
  return result;
}

int32_t value_slot_size(const attr_array& entry) {
  // esq_len of a long column counts the data alone, so its slot needs 3 bytes more. For the other
  // types describe has already put the extra bytes into esq_len.
  if (apgislong(entry.sql_type)) return entry.esq_len + 3;
  return entry.esq_len;
}

int32_t varying_capacity(int16_t sql_type, int32_t esq_len) {
  // 0 for a type that is not a varying string. Outside the long types two bytes of esq_len are not
  // data, so 23 leaves 21, and a length of 2 or less leaves 0 and not a negative number.
  if (!apgisvstr(sql_type)) return 0;
  if (apgislong(sql_type)) return esq_len > 0 ? esq_len : 0;
  return esq_len > 2 ? esq_len - 2 : 0;
}

// ---- C types ------------------------------------------------------------------------------

int32_t c_type_size(int16_t c_type) {
  // 0 from c_integer_bytes means that the type is not an integer, and the switch decides.
  if (const uint32_t bytes = c_integer_bytes(c_type); bytes != 0) return static_cast<int32_t>(bytes);
  switch (c_type) {
    case SQL_C_BIT:
      return 1;
    case SQL_C_FLOAT:
      return 4;
    case SQL_C_DOUBLE:
      return 8;
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP:
      return static_cast<int32_t>(date_struct_bytes(c_type));
    default:
      // 0 means no fixed size, which holds for an unknown code and for the character, binary and
      // default types alike. known_c_type therefore names those three itself.
      return 0;
  }
}

bool known_c_type(int16_t c_type) {
  return c_type_size(c_type) != 0 || c_type == SQL_C_CHAR || c_type == SQL_C_BINARY ||
         c_type == SQL_C_DEFAULT;
}

void apgstyc(int16_t c_type, int32_t c_len, int16_t sql_type, int32_t sql_len, uint16_t sql_scale,
             int16_t* out_c_type, int32_t* out_c_len) {
  apd_enter("apgstyc");
  apd_value<apdk_sword>("c_type", c_type);
  apd_value<apdk_sdword>("c_len", c_len);
  apd_value<apdk_sword>("sql_type", sql_type);
  apd_value<apdk_sdword>("sql_len", sql_len);
  apd_value<apdk_uword>("sql_scale", sql_scale);
  int16_t resolved = c_type;
  // When the SQL type has no default, SQL_C_DEFAULT stays in `resolved`; it has no fixed size, so
  // c_len then passes through unchanged.
  if (c_type == SQL_C_DEFAULT) {
    const int16_t d = default_c_type(sql_type);
    if (d != no_c_type) resolved = d;
  }
  const int32_t fixed = c_type_size(resolved);
  int32_t length = c_len;
  // The caller asks for the column's own length: sql_len for characters and bytes, the type's size
  // for fixed types. When neither applies the marker itself is returned.
  if (c_len == length_of_column) {
    if (resolved == SQL_C_CHAR || resolved == SQL_C_BINARY) {
      length = sql_len;
    } else if (fixed != 0) {
      length = fixed;
    }
  } else if (c_type == SQL_C_DEFAULT && fixed != 0) {
    // A default binding to a fixed type overrides the caller's length: SQL_INTEGER with c_len 20
    // gives SQL_C_LONG and 4. With an explicit C type the 20 would be returned.
    length = fixed;
  }
  *out_c_type = resolved;
  *out_c_len = length;
  apd_exit("apgstyc");
  apd_value_at<apdk_sword>("*real_c_type", out_c_type);
  apd_value_at<apdk_sdword>("*real_c_len", out_c_len);
}

// ---- Catalog results ------------------------------------------------------------------------

const odbc_type_record pa06ODBCTypes[odbc_type_count] = {
    {"CHAR", "ASCII", "", SQL_CHAR, 254},
    {"CHAR", "BYTE", "CHAR() BYTE", SQL_BINARY, 254},
    {"CHAR", "EBCDIC", "CHAR() BYTE", SQL_BINARY, 254},
    {"VARCHAR", "ASCII", "", SQL_VARCHAR, 4000},
    {"VARCHAR", "BYTE", "VARCHAR() BYTE", SQL_VARBINARY, 4000},
    {"VARCHAR", "EBCDIC", "VARCHAR() BYTE", SQL_VARBINARY, 4000},
    {"FIXED", "", "DECIMAL", SQL_DECIMAL, 18},
    {"FIXED", "", "NUMERIC", SQL_NUMERIC, 18},
    {"INTEGER", "", "", SQL_INTEGER, 10},
    {"SMALLINT", "", "", SQL_SMALLINT, 5},
    {"FLOAT", "", "", SQL_FLOAT, 15},
    {"REAL", "", "", SQL_REAL, 15},
    {"DOUBLE PRECISION", "", "", SQL_DOUBLE, 16},
    {"DATE", "", "", SQL_DATE, 10},
    {"TIME", "", "", SQL_TIME, 8},
    {"TIMESTAMP", "", "", SQL_TIMESTAMP, 19},
    {"LONG", "ASCII", "", SQL_LONGVARCHAR, 2147483647},
    {"LONG", "BYTE", "LONG BYTE", SQL_LONGVARBINARY, 2147483647},
    {"LONG", "EBCDIC", "LONG BYTE", SQL_LONGVARBINARY, 2147483647},
    {"BOOLEAN", "", "", SQL_BIT, 1},
    {"", "", "", 100, 0},
};

// nullptr tells the caller that the result has no data type columns to map. The structures
// returned are constants shared by all callers.
const catalog_type_columns* catalog_columns_of(uint16_t special) {
  switch (special) {
    case special_columns: return &columns_type_columns;
    case special_special_columns: return &special_type_columns;
    case special_procedure_columns: return &procedure_type_columns;
    default: return nullptr;
  }
}

int16_t pa06patch(sqldatype* sqlda, uint16_t count, uint16_t special) {
  apd_enter("pa06patch");
  apd_value<apdk_uword>("count", count);
  apd_value<apdk_uword>("special", special);
  const patch_list p = patches_of(special);
  // The smaller of the descriptor's capacity and the column count bounds the writes below, so a
  // patch range that reaches further is cut short.
  const int32_t described = sqlda->sqlmax < count ? sqlda->sqlmax : count;
  sqlvartype* vars = sqlda_entries(sqlda);
  for (int k = 0; k < p.count; ++k) {
    const patch& row = p.rows[k];
    for (int col = row.from; col <= row.to && col <= described; ++col) {
      sqlvartype& v = vars[col - 1];
      v.coltype = row.kind == 'V' ? dtype_char2 : row.kind == 'S' ? dtype_smallint : dtype_integer;
      // The type is changed in any case, the length when the patch gives one; SMALLINT and INTEGER
      // columns keep the length they were described with.
      if (row.length != 0) v.collength = row.length;
    }
  }
  const int16_t result = API_OK;
  apd_exit("pa06patch");
  apd_value<apdk_api_retcode>("api_retcode", result);
  return result;
}

int16_t pa06MapDatatype(attr_array* entries, uint16_t count, uint16_t pos, uint16_t pos_typename,
                        uint16_t pos_datatype, uint16_t pos_precision, uint16_t pos_length,
                        uint16_t pos_codetype) {
  apd_enter("pa06MapDatatype");
  apd_value<apdk_uword>("pos", pos);
  apd_value<apdk_uword>("pos_typename", pos_typename);
  apd_value<apdk_uword>("pos_datatype", pos_datatype);
  apd_value<apdk_uword>("pos_precision", pos_precision);
  apd_value<apdk_uword>("pos_length", pos_length);
  apd_value<apdk_uword>("pos_codetype", pos_codetype);
  // The row is mapped when the column at hand is one that shows a mapped value. Whichever of the
  // three comes first does the work for the row; at the others map_row finds the placeholder gone.
  if (entries != nullptr && (pos == pos_typename || pos == pos_datatype || pos == pos_precision)) {
    map_row(entries, count, pos_typename, pos_datatype, pos_precision, pos_length, pos_codetype);
  }
  const int16_t result = API_OK;
  apd_exit("pa06MapDatatype");
  apd_value<apdk_api_retcode>("api_retcode", result);
  return result;
}

// ---- Parameter arrays ------------------------------------------------------------------------

int32_t pa06LocalAttribute(const attr_array* entries, uint16_t count) {
  if (entries == nullptr) return 0;
  // Makes a flat copy of the entries behind a new handle that the caller then holds. The value and
  // length addresses in it still point to the same buffers as in the original. 0 is returned for
  // null entries or a failed allocation.
  const int32_t handle =
      apdallo(static_cast<uint32_t>(count) * sizeof(attr_array), apd_kind::attached);
  if (handle == 0) return 0;
  if (count > 0) std::memcpy(attr_of(handle), entries, count * sizeof(attr_array));
  return handle;
}

void pa06SetAttrAddr(const attr_array* templ, attr_array* working, uint16_t count,
                     uint32_t bind_type, uint32_t pos, uint32_t irow) {
  apd_enter("pa06SetAttrAddr");
  apd_value<apdk_uword>("count", count);
  apd_value<apdk_udword>("bind_type", bind_type);
  apd_value<apdk_udword>("pos", pos);
  apd_value<apdk_udword>("irow", irow);
  // With irow 1 nothing moves: the addresses set by the call with irow 0 are those of the first
  // row.
  for (uint16_t i = 0; i < count && irow != 1; ++i) {
    attr_array& w = working[i];
    if (w.bound != 1) continue;
    // Addresses are worked out from the template, so repeated calls do not add up. Without a
    // template the working entry is its own base, and each step starts from the last one.
    const attr_array& o = templ != nullptr ? templ[i] : w;
    if (irow == 0) {
      // With a bind_type both addresses advance by that many bytes per row, otherwise by the size
      // of their own element. For pos 3 and cbValueMax 20 the value moves 60 bytes and the length
      // word 12; with bind_type 32 both move 96.
      const int64_t step = bind_type != 0 ? bind_type : o.cbValueMax;
      const int64_t word_step = bind_type != 0 ? bind_type : sizeof(int32_t);
      if (w.rgbValue != nullptr && o.rgbValue != nullptr) {
        w.rgbValue = static_cast<char*>(o.rgbValue) + static_cast<int64_t>(pos) * step;
      }
      if (w.pcbValue != nullptr && o.pcbValue != nullptr) {
        w.pcbValue = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(o.pcbValue) +
                                                static_cast<int64_t>(pos) * word_step);
      }
    } else {
      // Later rows lie cbColDef bytes apart: irow 4 with cbColDef 10 moves the value by 30 bytes.
      const int64_t rows_behind = static_cast<int64_t>(irow) - 1;
      if (w.rgbValue != nullptr && o.rgbValue != nullptr) {
        w.rgbValue = static_cast<char*>(o.rgbValue) + rows_behind * o.cbColDef;
      }
      // Plain pointer arithmetic on int32_t, so this counts words, not bytes. Unlike the branch
      // above it clears the address when the template has none.
      w.pcbValue = o.pcbValue != nullptr ? o.pcbValue + rows_behind : nullptr;
      // The count from the previous row must not carry over into the new one.
      w.moved_len = 0;
    }
  }
  apd_exit("pa06SetAttrAddr");
}
