// Values the runtime trace never shows: those of password columns. The
// value trace writes "?" in place of the value of a field whose name holds
// "PASSWORD" (in any case), and of a parameter that the statement binds to
// such a column. Which parameters those are is read from the statement
// text when the command trace shows the statement:
//
//   - a parameter in the same comparison, assignment or function call as a
//     password column: Password = ?, ? = t.Password, SET Password = ?,
//     lower(Password) = lower(?), Password IN (?, ?), Password LIKE ?;
//   - the value of a password column in a column list and VALUES list:
//     INSERT INTO t (User, Password) VALUES (?, ?);
//   - the target of a password column in SELECT ... INTO: SELECT Password
//     INTO ? FROM t;
//   - a parameter behind IDENTIFIED BY or the keyword PASSWORD.
//
// Parameters are numbered from 1 in the order of their markers ("?" or
// ":name"), as the descriptor's entries are.
#pragma once

#include <cstdint>

struct sqlcatype;
struct trace_hidden_values;

// True when the `length` characters of `name` hold "PASSWORD" in any case.
bool password_name(const char* name, int32_t length);

// The parameters of the statement text that are bound to a password column.
void trace_find_hidden(const unsigned char* text, int32_t length, trace_hidden_values* hidden);

// Notes the hidden parameters of the statement text in the order packet,
// for the value lines that follow it.
void trace_note_statement(sqlcatype* sqlca);

// Forgets them (a connect, whose values are never traced).
void trace_forget_statement(sqlcatype* sqlca);

// Whether the value trace shows the value of field `number` with the
// 32-character trace name `name` as "?".
bool trace_value_hidden(const sqlcatype* sqlca, const char* name, int32_t number);
