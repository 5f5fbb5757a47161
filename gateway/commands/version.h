// The version request: a query text or first program argument "-V" (in
// either case) is answered with a small HTML page that names the program's
// version and build, before anything else of the request is read.
#pragma once

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

// Capacity in bytes of the version line's buffer.
constexpr size_t kVersionStringSize = 400;

// The program's fixed build date and time, and its version.
extern const char kVcBuildDate[];  // "Feb  5 1998"
extern const char kVcBuildTime[];  // "15:03:44"
extern const char kVcVersion[];    // "6.2.8.5-B"

// Returns 1 when the request is a version request and the version page has
// been written through fh, else 0 with nothing written. argc and argv are
// the program's own.
int VcVerifyVersion(OutputHandle* fh, RequestInput* in, int argc, char** argv);

// Fills the global version line and returns it; NULL date or time select
// the build date and time. Every call overwrites the previous text.
UCString* VcGetVersionString(const char* date, const char* time);
