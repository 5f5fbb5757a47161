// The runtime trace around each call of the call interface: the check at
// the start of every entry (language, result fields, the module's trace
// kind, the client clock of profiling) and the result lines written after
// each statement.
#pragma once

struct sqlcatype;
struct sqlxatype;

// At the start of every call-interface entry: the module language into
// the image, the result fields reset, the module's trace kind from the
// trace area or the options, and with profiling the client clock started.
void p01xtracefilecheck(sqlcatype* sqlca, sqlxatype* sqlxa);

// After a statement, with the trace on: the result table name, the row
// count (when not 0) and, for an error, its position (when not 0).
void p01xtimetrace(sqlcatype* sqlca, sqlxatype* sqlxa);

// Closes the trace file when one is open; its file number becomes 0.
void p01xvfclosetrace(sqlcatype* sqlca);
