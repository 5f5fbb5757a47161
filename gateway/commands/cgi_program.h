// The frame of the gateway's CGI programs: one request, from the request
// and output records through the version request, the parameter file, the
// log and the command library to the command, and the shut-down in its
// fixed order. Every CGI program's main is this function with its own
// command, so that all of them start and end alike.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

// A gateway command: writes the whole response through fh; 0 only when the
// request cannot be handled at all, with the reason in errbuf.
using CgiCommand = int (*)(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf);

// Runs one request and returns the process's exit code: 0 after the
// version page or a request the command handled; 1 when the parameter file
// or the MIME types file cannot be read ("lorva-init: failed (<reason>)" on
// standard output, no header, no line end), when the command library does
// not start (the log line "<program>: CmdInit failed (<reason>)") or when
// the command fails (the log line "<command> failed, (<reason>)"); after a
// failure nothing is shut down.
int CgiProgramMain(int argc, char** argv, const char* program, const char* command_name,
                   CgiCommand command);
