// The page generator's two includes: SQL_OSFILE copies a file of the file
// system into the page, SQL_DBFILE a file of the database file system.
//
// An SQL_OSFILE name beginning with '/' is taken below the document root
// (httproot), any other below the template's directory. The name is the
// template's, but it may carry request values, so it never leaves its root:
// '\' counts as '/', a ".." component, a path that resolves (through
// symbolic links) outside the root and anything but a regular file are
// refused, and so is a name of more than 1023 characters or one that 8-bit
// text cannot hold, never cut. A refused name is reported as a file that
// cannot be opened, with "Permission denied" as the system's text.
//
// An SQL_DBFILE path is read on a connection of the default database; '\'
// counts as '/', and a path with a ".." component or that names a
// directory is not found.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/commands/page_state.h"

struct Connection;

inline constexpr const char kIncludeNotSpecified[] = "Include file not specified.";
inline constexpr const char kIncludeFileOpen[] = "Error on file-open ";
inline constexpr const char kIncludeNotInDatabase[] = "Include file not found in database.";

// The longest include name, in characters.
constexpr size_t kIncludeNameChars = 1023;

// Runs SQL_OSFILE or SQL_DBFILE (`command`) with the tag's text: trimmed, an
// empty name writes "<b>Include file not specified.</b>" and gives 0 with
// that message; otherwise the include runs, reports inside the page, and
// the result is 1.
int gpg_include(int32_t command, const UCString* text, const char* template_dir,
                GenPgState* state, uint16_t errmax, UCString* errbuf);

// The file system's file `name` copied through fh in blocks of up to 10240
// bytes; ON-SUCCESS without message for an empty file. A file that cannot
// be opened or is refused gives ON-ERROR with "Error on file-open  (name),
// <system text>"; a missing httproot its reader's message. 1 when the file
// was copied, else 0.
int gpg_fsinsert(OutputHandle* fh, const char* template_dir, const char* name,
                 const UCString* on_error, const UCString* on_success);
// The database file `path` copied through fh in blocks of up to 10240
// bytes; ON-SUCCESS without message when nothing was written. A failed
// connect gives ON-ERROR with its message; a file that cannot be opened
// ON-ERROR with "Include file not found in database. (path), <open
// message>". 1 when the file was read, else 0.
int gpg_ins_db(OutputHandle* fh, const char* path, const UCString* on_error,
               const UCString* on_success);

// How SQL_DBFILE reads a file of the database file system: open by path on
// a connection (1 with a handle, or 0 with a message), read a block (1 with
// a count of at least one byte; 0 at the end or on an error), close (frees
// the handle). It holds the file system's own calls (db_open, db_read,
// db_close; a failed open says "Could not open file in db(<the
// connection's newest error>)", or the first part alone), in the place
// where the database file commands' reading calls fit.
struct GpgDbFileReader {
  int (*open)(Connection* connection, OutputHandle* fh, const char* path, void** handle,
              uint16_t errmax, UCString* errbuf);
  int (*get)(void* handle, OutputHandle* fh, char* buffer, int32_t size, int32_t* count);
  int (*close)(void* handle);
};
extern GpgDbFileReader GpgDbFiles;
