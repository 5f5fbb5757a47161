// The checker of statement options, shared by SQLSetStmtOption (on a
// statement's option block) and SQLSetConnectOption (on a connection's
// defaults for the statements allocated later, as state 1).
#pragma once

#include <cstdint>

struct dbc_block;

// Asynchronous execution is offered only when this is 2 or 4; it is 1.
extern int32_t pa07blockmodus;

// Checks fOption with vParam (unsigned) and stores an accepted value in its
// word of `options` (stmt_option_count words). The result is a diagnostic
// key: 0 none; 01S02 when SQL_CURSOR_TYPE was stored as 0 outside SQL mode
// 1 or SQL_SIMULATE_CURSOR 1 or 2 was taken as 0; any other key a refusal,
// with nothing stored (S1009, S1C00, S1092; in state 3 S1011 and in state 4
// 24000 for the cursor type, concurrency, simulated cursor and bookmarks).
uint16_t pa11setstmtopt(uint16_t fOption, uint32_t vParam, int32_t* options, int16_t state,
                        const dbc_block* dbc);
