// The terminal id and the terminal character-set name that the SQL runtime
// sends in its CONNECT request.
#pragma once

// Fills the 18-character blank-padded terminal id: the last 4 characters of
// the host's node name followed by the last 4 characters of the terminal
// name of descriptor 2, 1 or 0 (the first that is a terminal). Never fails.
void sqltermid(char* termid);

// Fills the 18-character blank-padded character-set name: DBCHARSET, else
// the entry for DBTERM (or TERM) in "$DBROOT/terminfo/term/charsetnames";
// 18 blanks when none is found.
void sqlcharsetname(char* name);

// Length of the first word of a zero-ended text: the leading bytes that are
// neither white space (9 to 13, 32) nor the zero byte.
int sqlBlackLen(const char* text);
