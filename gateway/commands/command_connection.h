// How a command obtains a database connection and gives it back: through a
// pool slot (session_pool.h), never by connecting itself. Also the small
// operations every command shares: one error line on the page, and the code
// of a database file system connection's newest error.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

inline constexpr const char kCouldNotConnect[] = "Could not initialize connection to database";

// Trims the four connection values in the caller's buffers (NULL counting
// as empty). All four empty: the default database of the parameter file
// (servernode, serverdb, user, password) through the default pool; else the
// given values through the other pool. On failure the message goes into
// errbuf and, when fh is given, one line onto the page: after a failed
// parameter read "Could not initialize connection to database (<message>)",
// after a failed pool connect that phrase, a comma and a blank, and the same
// text again. 1 with *connection set, or 0.
int CmdConnect(Connection** connection, OutputHandle* fh, UCString* servernode,
               UCString* serverdb, UCString* user, UCString* password, uint16_t errmax,
               UCString* errbuf);
// Rolls the connection's transaction back and gives its slot back; 1.
int CmdDisconnect(Connection* connection);
// Gives back every session of the calling request: nothing to do in this
// program; 1.
int CmdDisconnectMine();

// Writes "<text1>, <text2>\n", or "<text1>\n" when text2 is NULL, onto the
// page; nothing without fh.
void CmdError(OutputHandle* fh, const char* text1, const char* text2);
// The code of the newest entry of the connection's error stack, 0 when the
// stack is empty.
int32_t CmdDbErrNo(Connection* connection);
