// Orders of callers that build or drive them themselves rather than
// through the statement layer: describe by parse id (how the ODBC driver
// learns the result columns of a prepared statement, with their names),
// the USAGE order, a request and a receive of the order a caller put into
// the order packet area, one trace line, and the fill of a descriptor from
// a parse or describe reply.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqldatype;

// DESCRIBE of the parse id on session `dbno` (1 to 8, else runtime error 5
// and nothing sent): the result columns with their names into `sqlda`, the
// host fields of its entries kept. Too small an sqlda: -712 with the
// needed count in sqln, sqld 0.
void p01adscr(sqlcatype* sqlca, uint16_t dbno, sqldatype* sqlda, const unsigned char* parsid);

// USAGE OFF when `kind` is 8 blanks, else USAGE ON with the kind and the
// three 18-character names (upper-cased outside quotes).
void p01usage(sqlcatype* sqlca, uint16_t dbno, const char* kind, const char* name1,
              const char* name2, const char* name3);

// Sends the order standing in the order packet area on its current session
// (none: runtime error 26); receives its reply there, its lengths checked
// against what arrived. Both only while sqlcode is 0.
void p01arequest(sqlcatype* sqlca);
void p01areceive(sqlcatype* sqlca);

// With the trace on: the first `length` (at most 80) characters of `text`
// as one trace line.
void p01atrace(sqlcatype* sqlca, int16_t length, const char* text);

// Fills the descriptor from the parse or describe reply in the order packet
// area when sqlcode is 0 and the reply has a text, in the dialect of the
// SQL mode: in modes 1 and 3 the runtime's own descriptor, in mode 2 a
// DB2-style SQLDA, in modes 4 and 5 an sqlxd (foreign_descriptors.h); with
// names for statement kinds 11 and 13, the entries' host fields kept when
// `keep_host` is set (the sqlxd keeps its own); mode 0 does nothing.
void p11shortfieldparameterput(sqlcatype* sqlca, sqldatype* sqlda, uint8_t keep_host);
