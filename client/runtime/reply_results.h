// The results of a reply in the communication area: the reply's return
// code, message, error position and warnings move from the order packet
// into the image, unless a runtime error of the same call is already there.
#pragma once

struct sqlcatype;
struct sqlxatype;

// Moves the results of the reply in the order packet area into `sqlca`:
// - return code 0 with a warning word: the warnings are unpacked;
// - another return code while sqlcode is still 0: sqlcode, the error
//   position (sqlerrd[5]) and up to 70 characters of the reply text
//   (sqlerrml without trailing blanks; 0 for code -9; language 3 puts a
//   zero byte behind the text); a runtime error already in sqlcode stays;
// - sqlcode then 250, 300 or 320 in ANSI mode: it becomes negative;
// - warnings with sqlcode 0: sqlwarn0 and the flag of each warning 'W'.
// The trace lines of these results belong to the command trace.
void p03returncodeget(sqlcatype* sqlca, sqlxatype* sqlxa);
