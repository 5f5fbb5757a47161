// The commands behind the page generator's tags. GenStmt runs one tag once
// its text has been trimmed and substituted: the option tags set texts and
// numbers of the page state; the one-shot SQL tags connect (the default
// database, or the four values of a CVN text "node:db:user:password:
// statement"), run one statement, write its rows as an HTML table, as plain
// values, as a formatted list or as raw bytes, end the transaction and give
// the connection back; the include tags copy a file of the file system or
// of the database file system into the page; SQL_ECHO writes its text; the
// tags of named sessions and results are in named_sessions.h.
//
// Transactions of a one-shot statement: a statement without result columns
// is committed, and its ON-SUCCESS text follows only a successful commit (a
// failed one writes ON-ERROR with its message and rolls back); a query
// whose rows were taken up for writing is committed, a failed commit
// reported through ON-ERROR; a statement that could not be opened or
// described, or whose columns could not be listed, is rolled back.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/commands/page_state.h"

// Messages of GenStmt itself.
inline constexpr const char kGpgBadArgument[] = "Command argument has invalid format";

// Runs one tag: `command` its number (GpgCommand), `text` its substituted
// text (changed in place by the CVN split), `template_dir` the template's
// directory (8-bit), `debug` the debug switch (a comment with the command's
// name and text goes out first; its text escaped, the password field of a
// CVN text and every password value shown as "?"), `row_limit` the default
// number of rows (0: no limit). Returns 1, also when the command reported a
// failure inside the page; 0 with the message for a CVN text with fewer than
// four colons ("Command argument has invalid format"), no memory for an
// option text ("Malloc failed.") and an include without a name ("Include
// file not specified.").
int GenStmt(int32_t command, UCString* text, const char* template_dir, int debug,
            uint32_t row_limit, GenPgState* state, uint16_t errmax, UCString* errbuf);

// The one-shot query in table form (table_form 1: "<TABLE %us>" with the
// table option, or "<TABLE BORDER>", then the rows and "</TABLE>") or text
// form (0: the values alone). Four NULL or empty connection values select
// the default database.
int gpg_sql00(OutputHandle* fh, UCString* node, UCString* db, UCString* user, UCString* password,
              const UCString* statement, uint32_t table_form, uint32_t start_row,
              uint32_t row_limit, const UCString* table_option, uint32_t header_row,
              GenPgState* state, int debug);
// The one-shot statement behind every one-shot tag: text_output 1 writes
// rows (gpg_sql_txt), 0 the first value raw (gpg_sql_byte). Returns 1 when
// the statement ran and its transaction was committed, else 0 (reported in
// the page).
int gpg_sql(OutputHandle* fh, UCString* node, UCString* db, UCString* user, UCString* password,
            const UCString* statement, uint32_t text_output, uint32_t start_row,
            uint32_t row_limit, uint32_t header_row, uint32_t table_form,
            const UCString* format, const UCString* lead, const UCString* trail,
            GenPgState* state, int debug);

// Cuts a CVN text in place at its first four colons into server node,
// server database, user, password (each trimmed) and statement (the rest as
// it stands, further colons included). 1, or 0 with fewer than four colons
// (nothing changed).
int gpg_extract_dbinfo(UCString* text, UCString** node, UCString** db, UCString** user,
                       UCString** password, UCString** statement);
