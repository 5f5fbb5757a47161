// The orders around parsed statements: parse (with the short field infos
// of the parameters), describe (the result columns), execute with the data
// part, and the cursor statements DECLARE CURSOR (opened by its execute),
// FETCH and MFETCH in every direction, CLOSE, and DROP PARSEID.
//
// Every value of a data part is checked against its field before anything
// runs: a data part shorter or longer than its fields, a defined byte the
// type does not take, a digit above 9, a number beyond its field and a
// malformed date or time each get an error, and the database stays as it
// was.
//
// Replies (offsets in the reply's text and variable part):
//   parse     text: i16 count, an 8-byte short field info per parameter
//             (FETCH: per result column an 18-character name and bytes 2
//             to 7 of its short field info);
//             variable part: the parse id, then for a query its cursor
//             name in 18 characters, for a FETCH the result's id (the
//             parse id of its DECLARE)
//   describe  text: i16 count, per result column name and bytes 2 to 7;
//             no variable part
//   execute   variable part: the count part (1, an 18-digit number), then
//             for MFETCH an i16 row count and the rows, for FETCH the row;
//             MFETCH and CLOSE have the result's id as their text
#pragma once

#include <string>
#include <vector>

#include "kernel/order_handler.h"
#include "kernel/order_packet.h"
#include "kernel/sql_session.h"

// What a reply holds beyond its code and message.
struct ReplyParts {
  OrderAction action = OrderAction::kReply;
  std::string text;
  std::string var;
};

// A parse order (message type 1 or 27).
StatementResult parse_statement(SqlSession* s, const Order& o, ReplyParts* out);

// The statement named by an execute order's parse id (its text); -8 when
// the session has none of that id.
StatementResult find_parsed(SqlSession* s, const Order& o, const ParsedStatement** out);

// Executes a parsed SQL statement, query or cursor statement with the
// order's data part. (The session forms a parse may hold, COMMIT WORK and
// the like, are the order handler's.)
StatementResult execute_parsed(SqlSession* s, const ParsedStatement& p, const Order& o,
                               ReplyParts* out);

// The parameter values of an execute's data part, each checked against its
// field; a LONG parameter is left NULL for the LONG values to read, and
// its pieces may follow the fields.
StatementResult decode_parameters(const ParsedStatement& p, const uint8_t* data, size_t n,
                                  std::vector<FieldValue>* values);

// Runs a parsed SQL statement or query with its parameter values: a query
// opens its cursor (the count part holds its rows), any other statement
// runs (the count part holds the rows it touched, when it counts them).
StatementResult run_parsed(SqlSession* s, const ParsedStatement& p,
                           const std::vector<FieldValue>& values, ReplyParts* out);

// DESCRIBE as a plain statement: of the parse id in the variable part, or
// of a cursor named in the text.
StatementResult describe_statement(SqlSession* s, const Order& o, const Translation& t,
                                   ReplyParts* out);

// DROP PARSEID: forgets the parse id of the variable part (an unknown one
// too); a DECLARE's id takes its cursor with it.
StatementResult drop_parse_id(SqlSession* s, const Order& o);

// DECLARE, FETCH and CLOSE sent as plain statements: parsed and executed
// at once, without parameters.
StatementResult plain_cursor_statement(SqlSession* s, const Translation& t, ReplyParts* out);
