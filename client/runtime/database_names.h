// Sessions by database name. In the ORACLE and ZEPHY modes a precompiled
// program does not number its sessions, it names them: a CONNECT statement
// may carry AT and a database name, by which later statements address the
// session, and USING and a connect string, which says where the session
// goes; a statement of the module may name the database it runs on.
//
// A module keeps the names its statements use in its database-name table
// (module_tables.h, at most 50 entries; a statement's entry number is its
// statement entry's word 42). A name that is connected keeps its session;
// a new name takes the first session (1 to 8) that is not connected, and
// when there is none the session number 9 stands for "no session": no
// order is sent on it (order_interface.h refuses it with runtime error 5).
//
// The connect string: any characters, a colon, the server node, a hyphen,
// the server database and a blank (the 64-character field supplies
// trailing blanks); only the parts behind the first colon count.
//
// Errors are runtime errors, those of the analyses behind the command
// trace: 4 for syntax (also for a 51st name of a module, which finds no
// entry, and for a server database of more than 18 characters), 71 for a
// name that is connected already, 5 for a new name while all eight
// sessions are in use, 36 and 9 for unusable host-variable types of the
// connect string, 24, 60 and 3 for database names in host variables.
#pragma once

#include <cstdint>

#include "client/runtime/macros.h"

struct sqlcatype;
struct sqlxatype;
struct sqlca_session_area;

inline constexpr int32_t connect_string_width = 64;
inline constexpr int16_t session_none_free = 9;

// The AT clause of a CONNECT statement in the order packet; `symbol` is
// the AT keyword on entry and the symbol behind the clause on return.
// The name (a name symbol, not a literal or a parameter; else runtime
// error 4 and the symbol stays there) is looked up in the module's table
// from the last entry to the first and added when it is new; the
// statement's entry number becomes that of the entry that holds it. A name
// of more than 18 characters gives runtime error 4; so does a new name
// when the table holds 50 (the statement then names no entry). The call
// interface has no table: only the syntax is checked.
void p08batdbanalyse(sqlcatype* sqlca, sqlxatype* sqlxa, text_symbol* symbol);

// The USING clause, likewise, for the statement's database-name entry: a
// string literal of at most 64 characters becomes its connect string; a
// parameter names the host variable of the connect string (the one of the
// statement's last parameter entry of kind 2), whose value is taken now
// (types 6, 7, 8, 15, 20; another type: runtime error 36). Any other
// symbol, or a longer literal: runtime error 4. The next symbol is taken
// also after an error.
void p08busingdbanalyse(sqlcatype* sqlca, sqlxatype* sqlxa, text_symbol* symbol);

// Before a precompiled CONNECT whose statement names a database: a name
// that a connected session holds already gives runtime error 71 and makes
// that session current; otherwise the first free session becomes the
// name's and current, with its server node and database from the connect
// string. With no free session the current session stays as it is (the
// analysis then finds it connected: runtime error 71).
void p08bsetupsession(sqlcatype* sqlca, sqlxatype* sqlxa);

// Before any other statement that names a database: the connected session
// of the name, else the first free one (which takes the name), becomes
// current; with neither, the current session number becomes 9 and runtime
// error 5 is raised.
void p08bgetsession(sqlcatype* sqlca, sqlxatype* sqlxa);

// The connect string of the statement's database-name entry from the host
// variable the entry names (types 6, 7, 8, 15, 20; another type: runtime
// error 9 behind the command trace; no address: runtime error 24).
void p08bgethostvar(sqlcatype* sqlca, sqlxatype* sqlxa);

// Session `session` (1 to 8) of the area from a connect string: time-out
// and cache limit unset (-1); the server node between the first colon and
// the hyphen behind it, the server database from that hyphen to the first
// blank behind it. Without the colon or the hyphen only time-out and cache
// limit change; without a blank behind the database (it fills the field)
// the database is not set. Returns false, setting no database, for one of
// more than 18 characters.
bool p08bfillga(sqlca_session_area* area, int16_t session, const char* connect_string);

// The first session that is not connected, with its stored connect
// parameters loaded as for an implicit connect; 9 when all are connected.
void p08bfindgaempty(sqlcatype* sqlca, int16_t* session);

// The value of host variable `variable` as the text of a database name:
// 64 characters, blank-padded, and its length. Types 6, 8 and 10 their
// declared length without trailing blanks, 7 up to its zero byte (within
// 64 characters when the declared length is 0), 15, 20 and 35 the length
// in their first two, one or four bytes; a longer value than the text
// holds (64 characters, 62 for type 15, 63 for 20, 60 for 35) is cut and
// gives runtime error 3 behind the command trace. Another type: runtime
// error 60, nothing copied; no address: runtime error 24.
void p08bpagetdbvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable, char* text,
                         int32_t* length);
