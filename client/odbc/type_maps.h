// The driver's type vocabulary: how a column or parameter that the SQL
// runtime described (its kernel data type `coltype`) becomes an ODBC SQL
// type with precision, scale and the bytes it takes in a value buffer;
// which host-variable type and host length the runtime gets for each ODBC
// SQL type; the C type that SQL_C_DEFAULT stands for and the sizes of the
// C types; the re-typing of catalog result columns and the mapping of the
// database's type names in catalog rows; and the copy of a parameter bind
// array re-pointed at one row of a parameter array.
//
// Value slots. Every non-LONG value lies in the statement's value buffer
// in a slot of its buffer length (`esq_len`); a LONG value lies in its own
// LONG buffer of esq_len + 3 bytes. Varying strings (SQL types -4 to -1,
// host type 15) begin with a 2-byte length; the output dispatch writes a
// NUL behind their bytes. So that what the runtime writes always fits:
//  - a byte column of n bytes (coltype 3) has a slot of n + 3 bytes, and a
//    double-byte column of n characters (9, 10) one of 2n + 3 (its value is
//    2n bytes, its precision 2n);
//  - a non-LONG varying string gets the slot's size as its host length,
//    so the runtime writes at most the slot; a LONG value gets esq_len + 2,
//    one byte less than its buffer;
//  - the runtime is told the slot's size (`hostvarsize`) as well.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"
#include "client/odbc/driver_records.h"

// ---- Described column types ---------------------------------------------------------

// What a described column or parameter is for the application.
struct described_type {
  int16_t sql_type;
  int32_t precision;
  int32_t esq_len;      // bytes in the value buffer; LONG: the LONG size
  uint16_t scale;
  const char* type_name;  // what SQL_COLUMN_TYPE_NAME answers
};

// The described type of kernel type `coltype` with the described length
// and fraction, LONG types with `long_size`. False for a coltype the driver
// does not know (7, 18, 21, 22, above 23) and for a length that gives no
// usable slot (negative, 0 where the slot is the length, or too large).
bool describe_coltype(int16_t coltype, int32_t length, int16_t frac, int32_t long_size,
                      described_type& out);

// The type name of a described entry (by its kernel type and buffer
// length), or nullptr for a kernel type without one.
const char* coltype_name(int16_t coltype, int32_t esq_len);

// A kernel type with its buffer length as an ODBC SQL type; coltype 1 is
// SQL_REAL for a buffer length below 5. Length and scale are copied in any
// case; 1 for a known coltype, 0 otherwise (sql_type unchanged).
int16_t apgstys(int16_t esq_type, int32_t esq_len, uint16_t esq_scale, int16_t* sql_type,
                int32_t* sql_len, uint16_t* sql_scale);

// ---- Host-variable types ---------------------------------------------------------------

// The host type and host length for an entry's ODBC SQL type (the length
// is set before the type is looked at): 1, or 0 for a type the runtime gets
// no host type for.
int16_t apgstyh(const attr_array* entry, int16_t* hostvartype, int32_t* host_length);

// Bytes of storage an entry's value takes: its slot in the value buffer,
// or its whole LONG buffer.
int32_t value_slot_size(const attr_array& entry);

// The bytes a value of a varying string can hold behind its length word:
// the host length less the length word (non-LONG: the slot less 2; LONG:
// the LONG size). 0 for other types.
int32_t varying_capacity(int16_t sql_type, int32_t esq_len);

// ---- C types --------------------------------------------------------------------------

// The fixed size of a C type (1, 2, 4, 6, 8 or 16); 0 for SQL_C_CHAR,
// SQL_C_BINARY, SQL_C_DEFAULT and unknown codes.
int32_t c_type_size(int16_t c_type);

// True for the C types that SQLBindCol and SQLGetData accept.
bool known_c_type(int16_t c_type);

inline constexpr int32_t length_of_column = -5;  // a length word meaning "the column's length"

// The C type and length that a binding stands for. SQL_C_DEFAULT takes the
// C type of the SQL type (a C type code in the SQL type's place gives that
// C type), with the fixed size for fixed-size types. A length of -5 gives
// SQL_C_CHAR and SQL_C_BINARY the SQL length and fixed-size types their
// size; it never replaces a bound C type. Otherwise C type and length
// stand. The scale takes no part.
void apgstyc(int16_t c_type, int32_t c_len, int16_t sql_type, int32_t sql_len, uint16_t sql_scale,
             int16_t* out_c_type, int32_t* out_c_len);

// ---- Catalog results ------------------------------------------------------------------

// Kinds of result set (`special`): 1 application statements, 2 SQLTables,
// 3 SQLColumns, 4 SQLStatistics, 5 SQLGetTypeInfo, 6 SQLSpecialColumns,
// 7 to 12 the result sets of SQLProcedures, SQLProcedureColumns,
// SQLColumnPrivileges, SQLForeignKeys, SQLPrimaryKeys, SQLTablePrivileges.
inline constexpr uint16_t special_tables = 2;
inline constexpr uint16_t special_columns = 3;
inline constexpr uint16_t special_statistics = 4;
inline constexpr uint16_t special_type_info = 5;
inline constexpr uint16_t special_special_columns = 6;
inline constexpr uint16_t special_procedure_columns = 8;
inline constexpr uint16_t special_last = 12;

// Re-types the first `count` column descriptors of a catalog result of
// kind `special`: coltype 17 (VARCHAR, with a new length where the kind
// gives one), 15 (SMALLINT) or 16 (INTEGER). Always 1.
int16_t pa06patch(sqldatype* sqlda, uint16_t count, uint16_t special);

// One record of the database type names that catalog rows carry.
struct odbc_type_record {
  char type_name[18];
  char code_type[8];
  char local_name[18];    // replaces the type name; empty: the name stays
  int16_t sql_type;       // 100 ends the table
  int32_t precision;
};
inline constexpr int odbc_type_count = 21;  // the end record included
extern const odbc_type_record pa06ODBCTypes[odbc_type_count];

// The columns (from 1) of the type name, the placeholder data type, the
// precision, the length and the code type (0: none) in the rows of the
// catalog kinds 3, 6 and 8.
struct catalog_type_columns {
  uint16_t type_name, data_type, precision, length, code_type;
};
// The columns of kind `special`, or nullptr for a kind without them.
const catalog_type_columns* catalog_columns_of(uint16_t special);

// Maps the type columns of the current row of a catalog result whose bind
// array has `count` entries, when `pos` is its type-name, data-type or
// precision column and the data type still holds the placeholder 99: the
// first record of pa06ODBCTypes whose type name (and code type, when the
// row has one) equal the row's gives the data type and, when it has one,
// the local type name; a NULL precision (and a NULL length) becomes the
// record's precision. Always 1.
int16_t pa06MapDatatype(attr_array* entries, uint16_t count, uint16_t pos, uint16_t pos_typename,
                        uint16_t pos_datatype, uint16_t pos_precision, uint16_t pos_length,
                        uint16_t pos_codetype);

// ---- Parameter arrays ------------------------------------------------------------------

// A copy of `count` entries in a new block of the handle table: its
// handle, or 0 when entries is null or no block could be had. Not traced.
int32_t pa06LocalAttribute(const attr_array* entries, uint16_t count);

// Points the application addresses of every bound working entry at one row
// of an array. With irow 0, row `pos` by row addressing: rgbValue steps by
// bind_type (else by the template's usable buffer length), pcbValue by
// bind_type (else 4 bytes). With irow above 1, row irow of a parameter
// array: rgbValue lies (irow - 1) column sizes and pcbValue (irow - 1)
// length words behind the template's, and nothing is moved yet. irow 1
// changes nothing. Null template entries: the working entries are their
// own template. Null addresses stay null.
void pa06SetAttrAddr(const attr_array* templ, attr_array* working, uint16_t count,
                     uint32_t bind_type, uint32_t pos, uint32_t irow);
