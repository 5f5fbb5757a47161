// Connect strings of SQLDriverConnect: the reading of the attributes DSN,
// UID, PWD, SERVERDB and SERVERNODE from the caller's string, and the
// completed string handed back.
//
// Input: attributes "KEY=value" separated by ';'. Keys are upper case and
// compared exactly; a key is recognised wherever its letters and '=' stand
// (XUID=... is read as UID), and any other text is passed over character by
// character. A value runs to the first ';' outside double quotes or to the
// end; inside quotes a ';' does not end it and a quote preceded by a
// backslash does not close them. Values are taken as written, quotes and
// backslashes included; a later occurrence of a key wins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/api_retcode.h"

inline constexpr size_t connect_string_max = 254;  // characters of an input string
inline constexpr size_t connect_out_size = 255;    // the completed string and its NUL

// The width of user, password and server database names through the
// runtime, the kernel and the gateway.
inline constexpr size_t connect_name_max = 18;

// Buffer sizes of the parsed values: a user or password of 18 characters
// may stand in double quotes.
inline constexpr size_t cs_dsn_size = 128;
inline constexpr size_t cs_uid_size = connect_name_max + 3;
inline constexpr size_t cs_pwd_size = connect_name_max + 3;
inline constexpr size_t cs_serverdb_size = connect_name_max + 1;
inline constexpr size_t cs_servernode_size = 64;

// true when a user or password has at most 18 characters as the connect
// uses it: without the double quotes around it (apustoup).
bool connect_name_fits(const char* value);

// Parses the string into the five buffers (each set to empty first). 0
// when a value does not fit its buffer, or a UID or PWD is longer than 18
// characters without its quotes: that attribute and all after it stay
// empty, the values taken before stay. 1 otherwise.
api_retcode apucpar(const char* text, char* dsn, size_t dsn_size, char* uid, size_t uid_size,
                    char* pwd, size_t pwd_size, char* serverdb, size_t serverdb_size,
                    char* servernode, size_t servernode_size);

// The completed string "DSN=...;UID=...;PWD=...;SERVERDB=...;SERVERNODE=...;"
// into out (out_size bytes with its NUL): every key with its value, empty
// values included; a null value leaves its key out. 1 with *length := the
// string's length; 0 when it does not fit (what fitted stays) or out_size
// is 0.
api_retcode apucmak(char* out, uint16_t out_size, uint16_t* length, const char* dsn,
                    const char* uid, const char* pwd, const char* serverdb,
                    const char* servernode);

// The same in the order DSN, SERVERNODE, UID, PWD, SERVERDB, leaving out
// null and empty values.
api_retcode apucmakbr(char* out, uint16_t out_size, uint16_t* length, const char* dsn,
                      const char* uid, const char* pwd, const char* serverdb,
                      const char* servernode);
