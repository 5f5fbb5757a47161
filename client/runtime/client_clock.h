// The client milliseconds of statement profiling: the processor time the
// process spends between the orders of a statement, kept in the order
// packet area and handed to the profile with the statement.
#pragma once

#include <cstdint>

struct sqlcatype;

// Profile kinds of the options area: off, on, on with processor time.
inline constexpr int16_t profile_off = 1;
inline constexpr int16_t profile_on = 0;
inline constexpr int16_t profile_with_processor_time = 11;

// True when statements are profiled (profile kind 0 or 11).
bool p03profiling(const sqlcatype* sqlca);

// Kinds of p03sqlclock.
inline constexpr int16_t clock_start = 2;     // value := -now
inline constexpr int16_t clock_subtract = 8;  // value -= now
inline constexpr int16_t clock_add = 9;       // value += now

// Works the order packet area's client milliseconds with the process's
// processor time in milliseconds (microseconds plus 500, divided by 1000).
// Any other kind is an impossible case that ends the process after a line
// on standard error.
void p03sqlclock(sqlcatype* sqlca, int16_t kind);

// The processor time of the process in milliseconds. Tests may put a clock
// of their own in its place (nullptr restores the process's).
int32_t p03processor_ms();
void p03set_processor_clock(int32_t (*clock)());
