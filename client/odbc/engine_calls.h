// The engine under the API functions: how an engine call reaches the SQL
// runtime on behalf of a statement and reads its outcome back.
//
// Every runtime entry that sends an order is called through the record of
// client/runtime/runtime_calls.h (current_runtime_calls()), never by name,
// so that the driver's tests can put the scripted runtime in its place.
// Each call takes the environment's sqlca first and the connection's `dbno`
// second; around it the statement's long-column area is swapped into the
// sqlca (pa30bpcruntime, pa30apcruntime), and after it the outcome is
// copied into the engine block (aperetg).
#pragma once

#include <cstdint>

#include "client/odbc/driver_records.h"

// The allocation functions' count of SQLAllocEnv calls not yet matched by
// a successful SQLFreeEnv; 0 at start.
extern int16_t cross_check;

// Copies the outcome of the last runtime call from the block's sqlca:
// esq_sql_code := sqlcode; the message (the first sqlerrml characters of
// sqlerrmc, at most the field's 70, trailing blanks removed) when the code
// is not 0 and sqlerrml is not negative, empty for code 0; and the rows
// processed (sqlerrd[2]).
void aperetg(api_esq_block* esq);

// Before a runtime call for a statement: the sqlca's long-column pointer
// := the statement's area. After it: the statement's area := the pointer
// (the runtime may have replaced it).
void pa30bpcruntime(api_esq_block* esq, stmt_block* stmt);
void pa30apcruntime(api_esq_block* esq, stmt_block* stmt);

// Drops a parse id in the kernel (sqcldrp) on the connection's session;
// the parse id is zero afterwards. The outcome is in the engine block.
void apedrprs(api_esq_block* esq, unsigned char* parsid, dbc_block* dbc, stmt_block* stmt);

// Closes the statement's cursor: CLOSE of the quoted cursor name, parsed
// and executed on the connection's session (-4000, no such cursor, counts
// as done), then COMMIT WORK under autocommit. Nothing is sent when the
// scratch descriptor cannot be had. The outcome is in the engine block.
void apeclos(api_esq_block* esq, const char* cursor_name, dbc_block* dbc, stmt_block* stmt);
