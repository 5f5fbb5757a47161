// The gateway's log, trace, panic and statistics files, the trace level and
// debug switches read from the parameter file, and the exclusion calls that
// guard shared state in front ends that serve several requests at once.
//
// Every file name comes from the parameter file (LorVaLog, LorVaTrace,
// LorVaStat); a missing name means the file is not written, and a file that
// cannot be opened never stops the program. A file is never opened through
// a symbolic link and never created writable by others. Lines:
//   log    "[%d/%b/%Y:%H:%M:%S] <head>: <text>\n"
//   trace  "[%d/%b/%Y:%H:%M:%S] <text>:\n"
//   panic  "[%d/%b/%Y:%H:%M:%S] PANIC: <text>\n"
// In this single-request program the exclusion calls do nothing and succeed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "gateway/base/ucstring.h"

// An exclusion object: an opaque handle; NULL is a valid (empty) object.
struct ExclObject;
using ExclHandle = ExclObject*;

// Creates, enters, leaves and destroys an exclusion object. Each returns 1
// (exitexcl nothing).
int initexcl(ExclHandle* excl, size_t errmax, UCString* errbuf);
int begexcl(ExclHandle excl, size_t errmax, UCString* errbuf);
int endexcl(ExclHandle excl, size_t errmax, UCString* errbuf);
void exitexcl(ExclHandle excl);

extern FILE* LogFd;                // the open log, NULL when none
extern FILE* TraceFd;              // the open trace, NULL when none
extern int LorVaTraceInitialized;  // 1 once the trace is open
extern char* LorVaLogHead;         // heap copy of the log head, or NULL
extern ExclHandle LorVaLogExcl;
extern ExclHandle LorVaTraceExcl;

// Size of the time-stamp buffer.
constexpr size_t kLogStampSize = 100;
// How many numbered log or trace files are tried ("<name>1" .. "<name>100").
constexpr int kLogMaxNumbered = 100;
// Where panic lines go unless LorVaPanicSetPath chose another file.
inline constexpr const char kPanicPath[] = "/tmp/lorva.panic";

// Sets LorVAMode from the head ("LORVA CGI" 1, "LORVA NSAPI" 2,
// "LORVA ISAPI" 3), starts the trace, keeps the head and opens the log
// named by LorVaLog: appended to with multi 0, else the first of the
// numbered names that does not exist yet, created empty. Returns 1 always;
// a log that does not open leaves "Error on file-open  Initialization
// error." in errbuf.
int LorVaLogInit(const char* head, int multi, size_t errmax, UCString* errbuf);
// One log line when a log is open, flushed at once.
void LorVaLog(const char* text);
void LorVaLogUc(const UCString* text);
// Closes the log and frees the head.
void LorVaLogExit();

// Opens the trace named by LorVaTrace (numbered names with multi set) and
// writes "Start Trace"; 1 when the trace is open, else 0.
int LorVaTraceInit(int multi, size_t errmax, UCString* errbuf);
// One trace line when the trace is open, flushed at once.
void LorVaTrace(const char* text);
// Closes the trace.
void LorVaTraceExit();

// 1 when level is at or below the parameter tracelevel (a missing or
// non-numeric tracelevel counts as 0), else 0.
int LorVATrace(uint16_t level);
// 1 when the parameter debug is "yes" or "always" ignoring case, else 0.
int DebugModeOn();

// Appends one panic line to the panic file; does nothing when it does not
// open. The file is opened without following a symbolic link and created
// readable by its owner only.
void LorVaPanic(const char* text);
void LorVaPanicUc(const UCString* text);
// Points the panic writers at another file (NULL: back to kPanicPath); the
// path is copied.
void LorVaPanicSetPath(const char* path);

// Writes the statistics file named by LorVaStat, one line per published
// status variable that is set.
void LorVaStatDump();
// Does nothing.
void LorVaCheck();
