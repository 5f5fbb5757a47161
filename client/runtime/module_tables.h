// The tables that a precompiled module brings with its module area.
//
// A precompiled module hands the runtime its own module area: the 100 bytes
// that every module area begins with (`sqlxatype`), followed by the
// addresses of the module's tables. Those addresses stand here as native
// pointers, each with the number of entries it holds, so that an entry
// number the module's tables do not cover is refused and never read. The
// entries that hold no address keep their byte images.
//
// The call interface (and with it the ODBC driver) has no such tables: its
// module area is the one inside the communication area, and every path that
// reads a module table finds none there (sqlxa_module_of gives nullptr).
// Entry numbers are 1-based, as the module's statements name them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/runtime/areas.h"

// Parameter table entry (12 bytes).
struct sqlxa_parameter_entry {
  int16_t kind;                 // 0: 0 skip, 1 count prefix, 2 host variable
  int16_t hostvar;              // 2: host-variable number (kind 2)
  int16_t word4;                // 4
  int16_t count;                // 6: element count of a count prefix (kind 1)
  int16_t word8;                // 8
  int16_t word10;               // 10
};
static_assert(sizeof(sqlxa_parameter_entry) == 12);

inline constexpr int16_t parameter_skip = 0;
inline constexpr int16_t parameter_count_prefix = 1;
inline constexpr int16_t parameter_hostvar = 2;

// Statement table entry (52 bytes).
struct sqlxa_statement_entry {
  int16_t kind;                 // 0
  int16_t connect_mark;         // 2: 3 after a connect statement
  int16_t parameter_count;      // 4
  int16_t first_parameter;      // 6: parameter-table entry of the first parameter
  int16_t word8;                // 8
  int16_t word10;               // 10
  int16_t cursor_macro;         // 12: 0 = a cursor name may be a macro
  int16_t cursor;               // 14: cursor-table entry, 0 = none
  int16_t word16;               // 16
  int16_t warnings;             // 18: accumulated warning set
  int16_t word20;               // 20
  int16_t word22;               // 22
  unsigned char parsid[12];     // 24: parse id; its kind byte at 34
  int16_t parameter_index;      // 36: running parameter index
  int16_t source_line;          // 38
  int16_t word40;               // 40
  int16_t dbname;               // 42: database-name entry the statement names (1 to 50), 0 none
  unsigned char spare[8];       // 44
};
static_assert(sizeof(sqlxa_statement_entry) == 52);
static_assert(offsetof(sqlxa_statement_entry, cursor_macro) == 12);
static_assert(offsetof(sqlxa_statement_entry, cursor) == 14);
static_assert(offsetof(sqlxa_statement_entry, parsid) == 24);
static_assert(offsetof(sqlxa_statement_entry, parameter_index) == 36);
static_assert(offsetof(sqlxa_statement_entry, dbname) == 42);

inline constexpr int parsid_kind_byte = 10;  // index of the kind in a parse id

// Cursor table entry (52 bytes).
struct sqlxa_cursor_entry {
  int16_t word0;                // 0
  int16_t kind;                 // 2: 3 cursor, 4 mass fetch, 11 cursor WITH HOLD
  unsigned char spare4[24];     // 4
  char name[18];                // 28: cursor name, blank-padded
  unsigned char spare46[6];     // 46
};
static_assert(sizeof(sqlxa_cursor_entry) == 52);
static_assert(offsetof(sqlxa_cursor_entry, name) == 28);

inline constexpr int16_t cursor_plain = 3;
inline constexpr int16_t cursor_mass_fetch = 4;
inline constexpr int16_t cursor_with_hold = 11;

// Database-name table entry (88 bytes): a database name by which the
// module's statements address a session (AT), with its connect string
// (USING) and the session it is bound to.
struct sqlxa_dbname_entry {
  char name[18];                // 0: database name, blank-padded; all blanks = none
  int16_t using_hostvar;        // 18: host variable of the connect string; 0 = in the entry
  char connect_string[64];      // 20: USING connect string, blank-padded
  int16_t session;              // 84: session (dbno) of the name; 0 none yet, 9 none free
  int16_t name_hostvar;         // 86: host variable of the name; 0 = in the entry
};
static_assert(sizeof(sqlxa_dbname_entry) == 88);
static_assert(offsetof(sqlxa_dbname_entry, using_hostvar) == 18);
static_assert(offsetof(sqlxa_dbname_entry, connect_string) == 20);
static_assert(offsetof(sqlxa_dbname_entry, session) == 84);
static_assert(offsetof(sqlxa_dbname_entry, name_hostvar) == 86);

inline constexpr int32_t sqlxa_dbnames_max = 50;

// Host-variable table entry.
struct sqlxa_hostvar_entry {
  int16_t kind;                 // 0: 2 an array, 3 a structure
  int16_t word2;                // 2: element count of an array; type-table entry for macros
  int32_t link;                 // 4: host-variable entry a structure names
  void* address;                // 8
};

inline constexpr int16_t hostvar_array = 2;
inline constexpr int16_t hostvar_structure = 3;

// Type table entry (12 bytes).
struct sqlxa_type_entry {
  int16_t hostvartype;          // 0
  int16_t word2;                // 2
  int32_t length;               // 4: declared length
  int32_t word8;                // 8
};
static_assert(sizeof(sqlxa_type_entry) == 12);

inline constexpr int16_t hostvartype_c_string = 7;

// A precompiled module's area.
struct sqlxa_module {
  sqlxatype xa;                         // the 100 bytes every module area begins with
  // The tables, in the order of their address words of old.
  sqlxa_parameter_entry* parameters;    // address word 148
  int32_t parameter_count;
  sqlxa_statement_entry* statements;    // address word 156
  int32_t statement_count;
  sqlxa_cursor_entry* cursors;          // address word 160
  int32_t cursor_count;
  sqlxa_dbname_entry* dbnames;          // address word 184
  int32_t dbname_room;                  // entries the table has room for
  int16_t dbname_count;                 // word 220: entries in use
  sqlxa_hostvar_entry* hostvars;        // address word 188
  int32_t hostvar_count;
  sqlxa_type_entry* types;              // address word 192
  int32_t type_count;
};
static_assert(offsetof(sqlxa_module, xa) == 0);

// The module area behind `sqlxa`, or nullptr for the call interface (the
// module area inside `sqlca`, or the module language 9).
sqlxa_module* sqlxa_module_of(sqlcatype* sqlca, sqlxatype* sqlxa);

// Entry n of a table, or nullptr when the table does not hold it.
sqlxa_parameter_entry* sqlxa_parameter(sqlxa_module* module, int32_t n);
sqlxa_statement_entry* sqlxa_statement(sqlxa_module* module, int32_t n);
sqlxa_cursor_entry* sqlxa_cursor(sqlxa_module* module, int32_t n);
sqlxa_hostvar_entry* sqlxa_hostvar(sqlxa_module* module, int32_t n);
sqlxa_type_entry* sqlxa_type(sqlxa_module* module, int32_t n);
// Entries beyond the 50th, or beyond the table's room, are never handed out.
sqlxa_dbname_entry* sqlxa_dbname(sqlxa_module* module, int32_t n);
// The database-name entries a lookup may read: those in use, within the
// table's room and the 50 a module has.
int32_t sqlxa_dbnames_in_use(const sqlxa_module* module);

// The address of host variable n by its entry's kind: 0 the stored address;
// 2 a structure member, whose entry holds its offset in the structure in
// place of an address (added to the address of the structure entry that
// `link` names); 3 the address stored behind the entry's address. nullptr
// for another kind or a number the table does not hold.
const void* sqlxa_hostvar_address(sqlxa_module* module, int32_t n);

// The characters a host variable of a character type holds: 6, 8 and 10
// their declared length; 7 up to the first zero byte within the declared
// length (within `c_window` bytes when that is 0); 15, 20 and 35 the length
// in their first two, one or four bytes (a negative one as 0) and the
// characters behind it. False for any other type. Without a value (nullptr)
// only the type is judged and the length is 0. Each caller says which of
// these types it takes and how many characters it keeps.
struct host_text {
  const unsigned char* characters;
  int32_t length;
};
bool sqlxa_host_text(int16_t type, int32_t declared, const unsigned char* value,
                     int32_t c_window, host_text* text);

// The entry of the module's current statement (module area word 4), or
// nullptr.
sqlxa_statement_entry* sqlxa_current_statement(sqlcatype* sqlca, sqlxatype* sqlxa);

// The element count of the host variable a parameter entry names: that of
// an array (also through one structure link), else `count`.
int32_t sqlxa_element_count(sqlxa_module* module, const sqlxa_parameter_entry* entry,
                            int32_t count);

// One parameter of a precompiled statement resolved to its host variable.
struct module_parameter {
  int32_t count;                // elements it covers; 0 when no host variable is left
  int32_t variable;             // host-variable number
  void* address;                // the variable's address
  int32_t indicator_number;     // host-variable number of its indicator, 0 = none
  void* indicator;              // the indicator's address, nullptr = none
  int32_t element_length;       // declared length of the variable's type, 0 unknown
  int16_t host_type;            // host-variable type of its type entry, -1 unknown
  int16_t fraction;             // fraction of a decimal type (type entry word 2)
};

// Resolves the parameter from parameter-table entry *index on: entries of
// kind 0 are passed, a count prefix (kind 1) gives the count of the
// host-variable entry (kind 2) that follows it; that entry gives the
// variable (word 2) and its indicator (word 4), their addresses, the element
// count (an array's own, else the prefix's, else 1) and, for a variable that
// is no array, the type, length and fraction of its type entry. *index
// then names the entry behind the one taken.
module_parameter p03getparameteraddr(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* index);
