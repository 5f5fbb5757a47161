// SQLSTATE of a kernel return code and the classification of severe errors.
//
// The SQL runtime derives a five-character SQLSTATE from a reply's return
// code and warning set for its trace, and asks whether a return code is a
// severe error. (The ODBC driver keeps SQLSTATE tables of its own.)
#pragma once

#include <cstdint>

// Length of an SQLSTATE; it is written without a terminator.
inline constexpr int sqlstate_length = 5;

// Writes the SQLSTATE of a return code into the five characters at
// `sqlstate`: "00000" for 0 (or "01004"/"01003" for warnings 1/2 of the
// set), "02000" for 100, the state of the known codes, else "S" (codes
// -9799 to -9001) or "I" and the last four digits of the code.
void s03getsqlstate(int16_t return_code, int16_t warning_set, char* sqlstate);

// Writes the last four decimal digits of the code's absolute value into
// characters 2 to 5 of `sqlstate`.
void sp03sqlstate_value(int16_t return_code, char* sqlstate);

// True for the return codes that are severe errors.
bool s03severe_error(int16_t return_code);
