// The results of a reply in the communication area: the reply's return
// code, message, error position and warnings move from the order packet
// into the image, unless a runtime error of the same call is already there.
#pragma once

struct sqlcatype;
struct sqlxatype;

// Moves the results of the reply in the order packet area into `sqlca`:
// - return code 0 with a warning word: the warnings are unpacked;
// - a precompiled module's current statement: its accumulated warnings are
//   added (and kept as the set); an OPEN of a query that finds no row
//   reports success (not in ORACLE and ZEPHY mode); a failed array command
//   reports in sqlerrd[2] the rows done before the row that failed;
// - another return code while sqlcode is still 0: sqlcode, the error
//   position (sqlerrd[5]) and up to 70 characters of the reply text
//   (sqlerrml without trailing blanks; 0 for code -9; language 3 puts a
//   zero byte behind the text); a runtime error already in sqlcode stays;
// - sqlcode then 250, 300 or 320 in ANSI mode: it becomes negative; with
//   the trace on, the line "SQLCODE: ", the code in 12 characters and at
//   most 40 characters of the message;
// - warnings with sqlcode 0: sqlwarn0 and the flag of each warning 'W';
//   with the trace on, the line "WARNING: W" and for warnings 1 to 15 the
//   warning's hexadecimal digit or "-".
// The reply's lengths were checked when it was received.
void p03returncodeget(sqlcatype* sqlca, sqlxatype* sqlxa);
