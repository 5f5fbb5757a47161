// The data-source profile: the file "odbc.ini" in the configuration
// directory below the spool root, an INI-style text that the driver reads
// with its own reader, and what a connect takes from it.
//
// Syntax. A line whose first non-blank character is '[' starts a section,
// named by the text up to the first ']' with blanks around it ignored (a
// line without ']' ends the section before it but names none). Inside a
// section, "key = value" gives a value: the rest of the line after the
// blanks behind '=', trailing white space removed; a later line of the same
// key wins. Section and key names are compared whole and without regard to
// case. Everything else is ignored, and only the first section of a name
// counts. Lines are read up to 254 characters; the rest of a longer line
// is passed over, never read as a line of its own.
//
// Every key is looked up in the section of the data source name first and
// then in the section "Default"; a value that is exactly "?" counts as
// missing. A file that cannot be opened reads as an empty one.
#pragma once

#include <cstdint>

#include "client/odbc/api_retcode.h"

struct env_block;
struct dbc_block;

inline constexpr char profile_file_name[] = "odbc.ini";
inline constexpr char default_section[] = "Default";
inline constexpr int profile_line_max = 254;    // characters of a line that are read
inline constexpr int profile_value_size = 255;  // a value of a whole line and its NUL
inline constexpr int profile_path_max = 1047;

// The keys.
inline constexpr char key_server_db[] = "ServerDB";
inline constexpr char key_server_node[] = "ServerNode";
inline constexpr char key_sqlmode[] = "Sqlmode";
inline constexpr char key_long_var_trunc[] = "LongVarTrunc";
inline constexpr char key_isolation_level[] = "IsolationLevel";
inline constexpr char key_trace_file_name[] = "TraceFileName";
inline constexpr char key_auto_commit[] = "AutoCommit";
inline constexpr char key_active_stmts[] = "ActiveStmts";
inline constexpr char key_max_block_size[] = "MaxBlockSize";
inline constexpr char key_pos_operations[] = "PosOperations";
inline constexpr char key_positioned_statements[] = "PositionedStatements";

// What a missing key gives.
inline constexpr int32_t default_active_stmts = 32767;
inline constexpr int32_t default_max_block_size = 32767;
inline constexpr int32_t small_block_size = 1000;  // MaxBlockSize 0 (and 1)
inline constexpr int32_t default_pos_operations = 3;
inline constexpr int32_t default_positioned_statements = 7;

// ---- Name lists ---------------------------------------------------------------------

// An entry of a name list; a list ends with an entry whose name is empty.
// The entry marked 1 gives the value of a missing key.
struct name_list_entry {
  char name[20];
  int32_t value;
  int32_t default_mark;
};
extern const name_list_entry pa07SQLModeList[];
extern const name_list_entry pa07IsolationLevelList[];
extern const name_list_entry pa07TruncationList[];

// With a name: the value of the entry whose name equals it exactly (1),
// value unchanged when none does (3). With a null name: 1 when some entry
// has the value already in *value, else 3. 0 for a null list, or when both
// name and value are null.
api_retcode pa08FromListGetInt4(const name_list_entry* list, const char* name, int32_t* value);

// The name of the entry with that value into out (size bytes): 1 when it
// fits, 2 when cut to size - 1 characters and a NUL; 3 when no entry has
// the value or the list is empty; 0 for a null list. With a null out only
// the result is given.
api_retcode pa08FromListGetString(const name_list_entry* list, int32_t value, char* out,
                                  int16_t size);

// ---- Reading ----------------------------------------------------------------------------

// The path of a profile file: the configuration directory below the spool
// root and the name when the name holds no '/', else the name as given.
// false (path empty) when it would exceed profile_path_max characters or
// the spool root is refused.
bool profile_path(const char* file_name, char* path, int path_size);

// The value of `entry` in `section` of the profile file, else `deflt`,
// into buffer (at most size - 1 characters and a NUL); the result is the
// length of what is in buffer. With a null entry the lines of the section
// are appended one after the other while fewer than size - 1 characters
// are in the buffer. Without a file name, default or section, or with a
// size below 1, nothing happens and the result is 0.
int16_t GetPrivateProfileString(const char* section, const char* entry, const char* deflt,
                                char* buffer, int16_t size, const char* file_name);

// Compares the word before the terminator (blanks around it skipped) with
// name, whole and without regard to case: the position after the
// terminator when they are equal, else nullptr (also without terminator).
const char* pa07compare(const char* text, const char* name, char terminator);

// Reads key from the data source's section, then from "Default" (then
// *from_default := 1). 1 found, with *length := its length; 0 missing, out
// holding "?". The value is cut to size - 1 characters.
int16_t pa07GetODBCProfile(const char* dsn, const char* key, char* out, int16_t size,
                           uint16_t* length, uint16_t* from_default);

// A leading decimal integer of 32 bits: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0. false for a
// number outside the 32-bit range.
bool profile_number(const char* text, int32_t* value);

// ---- What a connect takes ---------------------------------------------------------------

// Server database and node of a data source. serverdb and servernode hold
// what the caller gives (an empty field is not given) and receive what the
// profile completes: a ServerDB of "node:database" fills each empty field
// with its part, a ServerDB without ':' an empty serverdb and then an empty
// servernode from ServerNode (a node found only in "Default" while ServerDB
// came from the data source's own section is not taken). Without ServerDB
// the data source name itself must be "node:database". 1, or 0 when no
// server database was found or a part or node does not fit its field.
int16_t apdgdbn(const char* dsn, int16_t dsn_size, char* serverdb, int16_t serverdb_size,
                char* servernode, int16_t servernode_size);

// A data source name of the form node, colon, database into its parts,
// replacing what the fields held: 1, or 0 for an empty name, a name without
// ':' (serverdb empty) or a part that does not fit its field.
int16_t pa07GetDBNameFromDSN(const char* dsn, int16_t dsn_size, char* serverdb,
                             int16_t serverdb_size, char* servernode, int16_t servernode_size);

// The connect-time reading into the connection: SQL mode (only when none
// was chosen), LONG rule, isolation (only when none was set), the runtime
// trace file, autocommit, statement limit, block size, server database and
// node. 0 when no server database could be found.
api_retcode apdgprof(env_block* env, dbc_block* dbc);
