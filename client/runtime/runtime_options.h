// Runtime options: the options of the SQL runtime come from the environment
// variable SQLOPT and the stored user key "DEFAULT", through the runtime
// environment's option analysis (sqlarg3, component kind 1). The first
// contact reads them once per communication area and spreads them over the
// session area, session entry 1, the options area, the trace area and the
// image.
//
// A clear password given with -u is scrambled at once into the session
// area's cryptname and every clear copy the runtime holds is wiped: the
// analysis's password field, and the runtime environment's copy of the
// option text. A -u behind a -U gives user and password; the other values
// come from the stored entry.
#pragma once

#include <cstdint>

struct sqlcatype;

// Presets, analysis and application of every option. A failed analysis
// raises runtime error 36 with the analysis's 40-character text in message
// characters 30 to 69 (sqlerrml 70) and applies nothing; an isolation level
// outside -1, 0, 1, 2, 3, 4, 9, 10, 15, 20, 30 or a mass-fetch count above
// 18 raise runtime error 36 and keep what was applied before.
void p15optionsget(sqlcatype* sqlca);

// The connect part only, without presets: user and password, node,
// database, cache limit, time-out, the option line, SQL mode of session 1
// and isolation.
void p15noptionsget(sqlcatype* sqlca);

// True for an isolation level the runtime accepts.
bool p15isolation_valid(int16_t level);
