// The CREATE TABLE text of a table definition: a stream of 8-bit tokens kept
// in the table's record, a hand-over of one token at a time into a caller's
// buffer that loses no token when the buffer is too small, and the text laid
// out one column per line for the page (a PRE block) and for a UCString
// buffer that the installation command executes.
//
// Tokens: CREATE, TABLE, the table name, "(", then per column its name, its
// type name and, for char always and for varchar, fixed and float with a
// length other than 0, "(", the length and ")"; "," between columns; ")" at
// the end. Decimals never appear. The stream's state is in the record, so
// one stream runs over a table at a time; opening it again starts afresh and
// producing the text leaves the definition as it was.
//
// The caller must have checked the names (DDLCheckIdentifiers) before the
// text reaches the database.
#pragma once

#include <cstddef>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/table_definition.h"

// Opens the table's stream (DDL2SQLOpenNextTokenText) with the empty text as
// the taken token; 1, or 0 for NULL and a table without columns.
int DLL2SQLOpenToken(DDL* table);
// Sets the table's state to the first token, clears its closing and
// separator flags and starts every column's stream; 1, or 0 for NULL and a
// table without columns.
int DDL2SQLOpenNextTokenText(DDL* table);
// The next token of the table's stream: 1 with it, 0 at the end (also for
// NULL, a table without columns and a stream not opened).
int DDL2SQLGetNextTokenText(DDL* table, const char** token);
// The next token of one column's stream: 1 with it, 0 when it has no more.
int ddl_element2SQLGetNextTokenText(DDLAttribute* column, const char** token);
// Copies the next token with its NUL into the buffer of `size` bytes: 1, or
// 0 at the end or when the token does not fit; a token that did not fit is
// offered again by the next call.
int DDL2SQLGetToken(DDL* table, char* buffer, size_t size);

// Writes one table's CREATE TABLE text into a PRE block of the page (when
// `page` is set, escaped, then "<BR>\n") and appends it to the buffer of
// `size` bytes (when one is given and size is not 0). A table without
// columns writes nothing. Empties errbuf; 1, or 0 when a head token cannot
// be had (the PRE block then stays open).
int oneddl2html(OutputHandle* fh, DDL* table, int page, size_t size, UCString* buffer,
                size_t errmax, UCString* errbuf);
// oneddl2html for every table of the list in order; 0 at the first failure,
// else 1 (also for the empty list).
int ddl2html(OutputHandle* fh, DDL* list, int page, size_t size, UCString* buffer, size_t errmax,
             UCString* errbuf);
