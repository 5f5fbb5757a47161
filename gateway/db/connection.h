// The database layer's environment and connections: the one ODBC environment
// of the process (MyEnv), the Connection records through which commands and
// the database file system reach a database, statements that return no rows,
// and the end of a transaction.
//
// Connections are opened for the driver's data source "lorva" with
// autocommit off, so nothing is committed until a caller asks for it with
// DbTransaction; closing a connection rolls back what was not committed.
// Each connection owns its error stack (error_stack.h) and the list of its
// open results (result.h). Both lists (MyEnv's connections, a connection's
// results) are doubly linked with the newest record at the head.
//
// Functions return 1 for success and 0 for failure with one message in the
// error pair errmax/errbuf.
#pragma once

#include <cstdint>

#include "client/odbc/include/odbc.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/error_stack.h"

struct Result;
struct Connection;

struct DbEnvironment {
  HENV henv;                // 0 before DbInit
  Connection* connections;  // newest first
};

// The process's environment.
extern DbEnvironment MyEnv;

struct Connection {
  DbEnvironment* env;    // always &MyEnv
  HDBC hdbc;             // 0 until connected
  Connection* next;      // older record
  Connection* prev;      // newer record
  Result* results;       // open results, newest first
  int32_t connected;     // 1 while the driver connection is open
  UCErrorStack* errors;  // owned by the record
};

// The inode type names of the database file system, filled by DbInit.
constexpr size_t kInodeTypeNameSize = 20;
extern UCString const_uc_dir[kInodeTypeNameSize];    // "directory"
extern UCString const_uc_fil[kInodeTypeNameSize];    // "file"
extern UCString const_uc_lin[kInodeTypeNameSize];    // "link"
extern UCString const_uc_empty[kInodeTypeNameSize];  // ""

// Texts of the layer's own failures.
inline constexpr const char kDbBadConnection[] = "Internal Error : Bad Connection";
inline constexpr const char kDbCouldNotMalloc[] = "Could not malloc (%d)";  // bytes requested
inline constexpr const char kDbInvalidConnectChar[] =
    "Invalid character in the connect value for %s";  // the key
inline constexpr const char kDbConnectValueTooLong[] = "Connect value too long for %s";

// The longest connect values kept: server node 63 characters (a longer one is
// refused); server database, user and password 18 (longer ones are cut).
constexpr size_t kConnectNodeChars = 63;
constexpr size_t kConnectNameChars = 18;

// ---- Environment ------------------------------------------------------------------

// Allocates the ODBC environment; on success the connection list is empty
// and the inode type names are filled. Once, before any other call.
int DbInit(uint16_t errmax, UCString* errbuf);
// Frees every connection record still listed with its results (without
// disconnecting), then the environment. Once, at shut-down, after the
// connections were closed.
int DbExit(uint16_t errmax, UCString* errbuf);

// ---- Connections --------------------------------------------------------------------

// Opens a connection with the connect string
//   "DSN=lorva;SERVERNODE=%s;SERVERDB=%s;UID=%s;PWD=%s"
// (each value narrowed from its UCString, NULL meaning empty) and switches
// autocommit off. A value holding ';' or '"' is refused before any driver
// call ("Invalid character in the connect value for <key>"), as is a node of
// more than 63 characters; the other values are cut to 18 characters. No
// message holds the password. On failure every stage's text is in errbuf,
// nothing stays allocated and *connection is NULL.
int DbConnect(Connection** connection, const UCString* servernode, const UCString* serverdb,
              const UCString* user, const UCString* password, uint16_t errmax,
              UCString* errbuf);
// Closes a connection: frees its results' records and the record itself,
// then disconnects (rolling back) and frees the driver connection. The record
// is gone even when the driver fails; the first failing call is reported. A
// NULL connection gives 1.
int DbDisConnect(Connection* connection, uint16_t errmax, UCString* errbuf);
// Readies a pooled connection for its next user: frees its results' records
// (their driver statements go with the disconnect) and empties its error
// stack; the connection stays open. NULL gives 0; writes no message.
int DbClearConnect(Connection* connection, uint16_t errmax, UCString* errbuf);
// Runs one statement that returns no rows on a fresh statement handle, which
// is dropped afterwards; no commit. On failure *error_position (when given)
// is the kernel's position read from the message, else 0.
int DbSql(Connection* connection, const UCString* statement, int32_t* error_position,
          uint16_t errmax, UCString* errbuf);
// Ends the connection's transaction: commit when `what` is 1, else roll back.
int DbTransaction(Connection* connection, int32_t what, uint16_t errmax, UCString* errbuf);
// The error position that a driver message for a kernel error carries
// (";<return code> POS(<n>)" behind its first semicolon), or 0.
int32_t GetErrorPos(const UCString* message);

// ---- Shared with the result creators ---------------------------------------------

// True when statements may run on the connection: not NULL, connected, with
// an environment and a driver connection.
bool DbUsableConnection(const Connection* connection);
// Narrows the statement (a character above 255 becomes a zero byte) and runs
// it with LSQLExecDirect on hstmt, passing its length in characters. A NULL
// statement runs as the empty text.
int DbExecDirectText(HSTMT hstmt, const UCString* statement, uint16_t errmax, UCString* errbuf);

// Allocates a record with its error stack, connected 0, at the head of
// MyEnv's list; 0 when memory fails (nothing stays allocated).
int AllocInitConnection(Connection** connection);
// Removes the record from MyEnv's list, destroys its error stack, frees it
// and sets *connection to NULL; 1.
int FreeConnection(Connection** connection);
