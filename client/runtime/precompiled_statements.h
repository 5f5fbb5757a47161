// The finishing of a precompiled module's statement before it is sent: its
// cursor declaration, the end sign, its macros and the expansion of its
// host-variable references into numbered parameters, and the refusal of
// statement kinds the mode does not allow. These read the module's tables
// (module_tables.h); the call interface has none, and for it they do
// nothing.
#pragma once

#include <cstdint>

struct sqlcatype;
struct sqlxatype;

// Replaces the host-variable reference at *position (its marker character
// `marker`) by `count` generated parameters numbered from `first_number`:
// ":P_" and the number left-aligned in four characters (a blank in place of
// the ":" when the reference began with neither ":" nor "?"), " :IND" behind
// it when the reference has an indicator variable, then a comma, or a blank
// behind the last. The reference covers the variable's name (with the
// hyphen for module languages 1, 7 and 10), its indicator, and all but the
// last of the blanks behind them. *position and *end are the position
// behind the generated parameters. Runtime error 50 when they do not fit.
void p08_expandiere_parameter(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* end,
                              int32_t* position, char marker, int32_t count,
                              int32_t first_number);

// Finishes the text of the module's current statement: the DECLARE rewrite
// of its cursor, the end sign "!", then (for a parameter count of -1 or
// more) every substitution point in turn while sqlwarn0 is blank: a macro
// is replaced and enclosed in double quotes (unless a double quote stands
// before its "%"); a host-variable reference is expanded by the elements of
// its host variable, through the statement's parameter entries (runtime
// error 33 "PARAMETER IN SQL STATEMENT NOT ALLOWED" for a statement without
// parameters or an entry of another kind, 35 "PARAMETER LIST TOO SHORT"
// when the entries run out); a text that begins with "PARSE " keeps its
// references. After a macro the CLOSE quoting follows.
void p08finishcmd(sqlcatype* sqlca, sqlxatype* sqlxa);

// Refuses with runtime error 1 "COMMAND NOT AVALIBLE IN THIS MODE" a
// statement whose parse id is of kind 30, 36 or 41, or of kind 43 when
// `mode` is 1 and the parameter entry its first parameter names is not of
// kind 0.
void p08privicmd(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t mode);
