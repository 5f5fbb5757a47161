// Reading the gateway's status variables (gateway/base/status.h) by name as
// text, for the version line, the page generator and the statistics dump.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/ucstring.h"

// Looks `name` up (ignoring case) among the readable status variables and
// writes its value's text into out (size bytes). Returns 1, or 0 with a
// message in errbuf and out untouched: "LorVa status variable (NAME) not
// set" or "Unknown LorVa status variable (NAME)". errmax 0 or a NULL errbuf
// suppress the message.
int CmdLorVAStatus(const UCString* name, uint16_t size, UCString* out, size_t errmax,
                   UCString* errbuf);
