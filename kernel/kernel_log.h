// The stand-in kernel's log: one time-stamped line per event, shared by all
// session threads. Without a log file nothing is written.
#pragma once

#include <string>

bool kernel_log_open(const std::string& path);
void kernel_log_close();
// printf-style; a line end is added.
void kernel_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
