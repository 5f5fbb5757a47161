// The data-entry design command, the first step of building a data-entry
// application: the user sends the HTML text of a form (field
// FormDefinition) and, optionally, the database to work in (servernode,
// serverdb, user, password; when all four are missing the data-entry
// database of the parameter file). The command parses the form, derives
// one table definition from its fields, proves that the database can be
// reached, and answers with the design page: the CREATE TABLE text, the
// table-definition editor in a form that posts to the installation command
// "deacrea.exe", the design context in the hidden field "Context", and the
// body of the uploaded form with an anchor at each of its fields.
//
// Run from the command line (no REQUEST_METHOD) without FormDefinition, the
// command reads the form from the file named by the first program argument.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

inline constexpr const char kDeaNoForm[] = "No form was specified.";
inline constexpr const char kDeaNotParsable[] = "The HTML page was not parseble.";
inline constexpr const char kDeaParseWarning[] =
    "The HTML page was parseble, however a warning occured.";

// Writes the whole response through fh and returns 1 when the design page
// was written without any failure, else 0 with the last failure's message
// in errbuf. Only when the form fields cannot be read is nothing written
// ("Cgi2Entries failed, (<message>)").
int CmdDeaProp(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf);
