// The query output of the page generator: the rows of an open query result
// written as HTML table rows, as plain values one after another, or through
// a list format that names columns ($NAME); and the first value of a
// result written as raw bytes (an image stored in the database, delivered
// under the template's own MIME type). Rows are read forward only; a
// caller's count of the rows read lets a named result be written in pieces
// across tags.
//
// Names and values go out as they are unless the page state's
// escape_values is set (see page_state.h). Failures are reported inside the
// page through the state's event texts (event_texts.h).
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/commands/column_list.h"

struct GenPgState;
struct Result;

// Messages of the query output.
inline constexpr const char kIllegalStartrow[] = "Illegal startrow value";
inline constexpr const char kErrorWritingOutput[] = "Error writing to output";

// One row in one write: table form "<TR>", "<TD>%us</TD>" per column with
// its name (header row) or value (empty when it has none), "</TR>"; text
// form the names or values one after another.
void SpecPrintTable(OutputHandle* fh, const ColNameValue* list, uint32_t table_form,
                    uint32_t header_row, uint32_t escape);
// One row through a list format, in one write: "$$" is one "$"; "$" and a
// name (the longest run of ASCII letters, digits and '_') is the value of
// the first column of that name ignoring case, nothing for an unknown name;
// a "$" that no name follows is dropped; every other character as it is.
void SpecPrintFormat(OutputHandle* fh, const UCString* format, const ColNameValue* list,
                     uint32_t escape);

// Writes rows of an open query result; *rows_read counts the rows read from
// it so far (in and out). A start row of 0 is the row read last (the first
// row when none was read); a start row below *rows_read gives ON-ERROR with
// "Illegal startrow value". A start row equal to *rows_read writes the row
// read last once more. At most row_count rows (0: no limit) are written:
// the lead before the first, then in table form with the header-row flag a
// header row of column names and "\n", each row (through the format when
// there is one) followed by "\n" in table form, and the trail after the
// last. No row written: ON-NOTFOUND with the fetch's message at the end of
// the data, else ON-ERROR with it. A fetch or a value read that fails after
// rows were written adds ON-ERROR with its message behind the trail.
// Returns 0 after a failure it has reported, else 1.
int gpg_sql_txt(OutputHandle* fh, Result* result, uint32_t header_row, uint32_t table_form,
                const UCString* format, const UCString* lead, const UCString* trail,
                uint32_t start_row, uint32_t row_count, uint32_t* rows_read, GenPgState* state,
                ColNameValue* list);
// Writes the first column of the first row raw, in pieces of at most 5000
// bytes. 1 when bytes were written; else 0 after ON-NOTFOUND (no row) or
// ON-ERROR (a failure, with its message; a NULL or empty value, with an
// empty message; a write that the output did not take whole, with "Error
// writing to output").
int gpg_sql_byte(OutputHandle* fh, Result* result, GenPgState* state);
