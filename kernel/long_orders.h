// The orders of LONG values, as long_values.h fixes the exchange: the
// execute of a statement with LONG parameters, which runs at once or waits
// for its values; the put-value orders that bring them; the get-value
// orders that read the LONG values of a cursor's rows; and the end of a
// statement that waits when another order comes.
#pragma once

#include "kernel/order_packet.h"
#include "kernel/parsed_statements.h"
#include "kernel/sql_session.h"
#include "kernel/statement_orders.h"

bool has_long_parameters(const ParsedStatement& p);

// An execute order (message type 2) of a statement with LONG parameters.
StatementResult execute_with_long_values(SqlSession* s, const ParsedStatement& p,
                                         const Order& o, ReplyParts* out);

// A put-value order (message type 28).
StatementResult put_value_order(SqlSession* s, const Order& o, ReplyParts* out);

// A get-value order (message type 29).
StatementResult get_value_order(SqlSession* s, const Order& o, ReplyParts* out);

// Abandons the statement that waits for its LONG values: it never runs.
// True when one was waiting.
bool abandon_long_input(SqlSession* s);
