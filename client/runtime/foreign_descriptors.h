// The two foreign descriptor dialects beside the runtime's own sqlda,
// chosen by the SQL mode of the communication area: the DB2-style SQLDA of
// mode 2 (DB2) and the Oracle-style `sqlxd` of modes 4 (ORACLE) and 5
// (ZEPHY). Both begin with the 36-byte header of the sqlda and embed the
// runtime's colinfo (descriptor_area.h) behind their own fields. Filling
// one from a parse or describe reply maps the kernel's data types to the
// dialect's type codes; moving values maps the dialect's type codes back
// to host-variable types and runs the field steps of the sqlda
// (value_moves.h). The ODBC driver uses none of this: it runs in mode 1.
//
// Like the sqlda, both are read only by this process, so their entries
// are native structs with real pointers; allocate them with the sizes
// below (the sqlxd through sqlald).
//
// Bounds. A DB2-style SQLDA holds the entries its capacity (header offset
// 12) says; an sqlxd the entries its count N says, and never more than its
// 300 colinfo records. No routine reads or writes an entry beyond these,
// whatever a reply describes or a program sets. Every value moves within
// the storage its entry declares: the DB2 length of the entry (for a
// VARCHAR its characters and the 2-byte length in front of them, for a
// DECIMAL the bytes of its digits), the Oracle length of the entry (for a
// packed decimal the bytes of its digits), which is also the distance
// between two rows of an array. A length that declares no storage is
// refused with runtime error 66 "VALUE BUFFER IS TOO SHORT".
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/runtime/descriptor_area.h"

struct sqlcatype;
struct sqlxatype;
struct loop_record;

// ---- The DB2-style SQLDA ---------------------------------------------------------------

// DB2 type codes (the odd code + 1: NULL allowed).
inline constexpr int16_t db2_date = 384;
inline constexpr int16_t db2_time = 388;
inline constexpr int16_t db2_timestamp = 392;
inline constexpr int16_t db2_varchar = 448;
inline constexpr int16_t db2_char = 452;
inline constexpr int16_t db2_long_varchar = 456;
inline constexpr int16_t db2_cstring = 460;
inline constexpr int16_t db2_vargraphic = 464;
inline constexpr int16_t db2_graphic = 468;
inline constexpr int16_t db2_long_vargraphic = 472;
inline constexpr int16_t db2_float = 480;
inline constexpr int16_t db2_decimal = 484;
inline constexpr int16_t db2_integer = 496;
inline constexpr int16_t db2_smallint = 500;

inline constexpr int32_t db2_name_width = 30;

// One entry (84 bytes where addresses had 4 bytes).
struct db2_sqlvar {
  int16_t sqltype;              // DB2 type code; odd = NULL allowed
  int16_t sqllen;               // length; DECIMAL: precision in the low byte, scale in the high
  void* sqldata;                // host variable
  int16_t* sqlind;              // 16-bit indicator; nullptr none
  int16_t sqlname_length;
  char sqlname[db2_name_width]; // blank-padded
  colinfotype colinfo;
};

// The header is the sqlda's (sqldatype); here sqln (offset 12) is the
// capacity and sqld (offset 14) the number of entries described.
inline constexpr size_t db2_entries_offset =
    (sizeof(sqldatype) + alignof(db2_sqlvar) - 1) / alignof(db2_sqlvar) * alignof(db2_sqlvar);

constexpr size_t db2_sqlda_size(int16_t capacity) {
  return db2_entries_offset + (capacity > 0 ? static_cast<size_t>(capacity) : 0) *
                                  sizeof(db2_sqlvar);
}
inline db2_sqlvar* db2_entries(sqldatype* sqlda) {
  return reinterpret_cast<db2_sqlvar*>(reinterpret_cast<unsigned char*>(sqlda) +
                                       db2_entries_offset);
}
// Prepares db2_sqlda_size(capacity) bytes: zero bytes, the eye-catcher, the
// capacity.
void db2_sqlda_init(sqldatype* sqlda, int16_t capacity);

// ---- The Oracle-style sqlxd -------------------------------------------------------------

// The sqlxd: the sqlda's header, room for 300 colinfo records, then the
// arrays of N entries that sqlald allocates (12100 bytes where addresses
// had 4 bytes).
inline constexpr int32_t sqlxd_entries_max = 300;
inline constexpr uint16_t oracle_null_bit = 0x8000;

struct sqlxdtype {
  sqldatype head;                       // sqlloop, sqloffset and the maximum lengths
  colinfotype colinfo[sqlxd_entries_max];
  int32_t count;                        // N: the entries the arrays hold
  void** values;                        // value addresses
  int32_t* lengths;                     // lengths; type 7: precision * 256 + scale
  int16_t* types;                       // type codes; bit 15 = NULL allowed
  int16_t** indicators;                 // indicator arrays, one i16 per row
  int32_t found;                        // entries found; -needed after too small a one
  char** names;                         // name buffers
  int16_t* name_max;                    // their sizes
  int16_t* name_lengths;                // the names' lengths
  char** indicator_names;               // the same for the indicators' names
  int16_t* indicator_name_max;
  int16_t* indicator_name_lengths;
  unsigned char reserved[16];
};

// The sqlxd a descriptor pointer of the statement layer names.
inline sqlxdtype* sqlxd_of(sqldatype* sqlda) { return reinterpret_cast<sqlxdtype*>(sqlda); }

// The entries an sqlxd can describe: N, but no more than its 300 colinfo
// records (0 for a negative N).
int32_t sqlxd_capacity(const sqlxdtype* sqlxd);

// ---- Filling from a parse or describe reply ------------------------------------------------

// Fills the DB2-style SQLDA from the reply in the order packet area:
// returns the maximum output length. The described count goes into sqld;
// a capacity below it gives 0 and changes nothing else (no runtime error).
// Without names every field fills the next entry, named "COLUMN" and its
// number; with names (a reply without variable part only) each entry takes
// the name up to its first blank and the field as an output field that
// allows NULL. With `keep` the host fields stay as the program set them.
// A kernel type without DB2 type (6, and 18 on) raises runtime error 27.
int16_t p04db2dsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, uint8_t with_names,
                   uint8_t keep);
// One field into an entry: its colinfo, sqllen and sqltype (with the NULL
// bit); with `init` sqldata and sqlind cleared.
void p04sftodb2(sqlcatype* sqlca, sqlxatype* sqlxa, db2_sqlvar* entry, int16_t* inlen,
                int16_t* outlen, const unsigned char* sfi, uint8_t init);

// Fills the sqlxd: the number found becomes the described count; a
// capacity below it gives found = minus the count, runtime error 55 and
// the result 0. Names go into the name buffers that exist, cut to their
// maximum lengths: "COLUMN" and the number, or with names (a reply without
// variable part only) the name up to its first blank.
int16_t p04oradsfi(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, uint8_t with_names);
// One field into a colinfo record, with the entry's Oracle length and type.
void p04sftoora(int16_t* inlen, int16_t* outlen, colinfotype* info, const unsigned char* sfi,
                int32_t* length, int16_t* type);

// ---- Type codes into host types ------------------------------------------------------------

// The host type, length and fraction of a DB2 entry, its 32-character trace
// name and its indicator value (read from sqlind for odd types only). A
// type without host type gives -1 and sets *error to 60 when it is 0.
void p04db2t(const db2_sqlvar* entry, char* name, int16_t* host_type, int32_t* host_length,
             int16_t* frac, int32_t* indicator, uint8_t* error);

// The same for an Oracle length and type (bit 15 passed over), with the
// trace name from the entry's name (`name_length` characters at `entry_name`,
// cut or blank-padded to 32; "PARAMETER" when there is none).
void p04orat(int32_t length, int16_t type, const char* entry_name, int16_t name_length,
             char* name, int16_t* host_type, int32_t* host_length, int16_t* frac,
             uint8_t* error);

// ---- Values -------------------------------------------------------------------------------

// Input and output values of one row through a DB2-style SQLDA: only when
// sqlcode is 0 and the matching maximum length is not 0; entries 1 to the
// described count. Output stores the indicator into sqlind where there is
// one; a NULL without it raises runtime error 29.
void p04db2din(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda);
void p04db2dout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda);

// Input and output values through an sqlxd, with arrays (entries 1 to the
// number found): host address = value address + row * length, one 16-bit
// indicator per row; an input entry of length 0 is NULL (mode 5: host type
// 32). The fetch counts as the Oracle-style modes count (value_moves.h).
void p04oradin(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, loop_record* loop);
void p04oradout(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxdtype* sqlxd, loop_record* loop);

// Input and output through `descriptor` in the dialect of the SQL mode: 2
// DB2-style (one row: the loop record is done), 4 and 5 sqlxd, any other
// the sqlda. Nothing for no descriptor.
void p04dialectin(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* descriptor, loop_record* loop);
void p04dialectout(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* descriptor,
                   loop_record* loop);
// The same through the current descriptor, the one the module area records
// (sqlca_areas::xa_sqlda).
void p04din(sqlcatype* sqlca, sqlxatype* sqlxa, loop_record* loop);
void p04dout(sqlcatype* sqlca, sqlxatype* sqlxa, loop_record* loop);
