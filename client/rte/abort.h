// Abnormal end of a client process: the last resort of the client stack
// when a bounds check of a move fails or a protocol state is impossible.
#pragma once

// Writes 42 blanks, "ABEND: sqlabort called" and a line feed to descriptor 1
// in one unbuffered write, then ends the process as by a fatal signal (a
// core image may be written). Exit handlers do not run and buffered output
// is not flushed.
[[noreturn]] void sqlabort();
