// The data-entry delete: removes an installed data-entry application (its
// form file below the document root, its registration rows in DEADM and,
// when asked, its collection table) in one transaction, and reports the
// outcome in an HTML page. The only command that lorva-deadel runs.
//
// Form fields: FormUrl (required), the name under which the form was
// installed and registered; WhatTable, exactly "drop" to drop the
// collection table too. Parameters: lorvaroot (optional, the logo's
// directory), httproot and dearoot (required), and the data-entry database
// deservernode (optional), deserverdb, deuser, depassword.
//
// Order of the work: the table (only with "drop"), the DEADM rows of the
// URL for that login (none deleted is a failure), the check that the form
// file can be removed, the commit, and only after the commit the removal of
// the file. A failure before the commit rolls everything back and keeps the
// file; a failed commit is a failure, rolled back, the file kept; a removal
// that fails after the commit is reported as a failure too.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

inline constexpr const char kDeaDelSucceeded[] = "Drop data entry form successful.";
inline constexpr const char kDeaDelSucceededLine[] = "Dropping the form and table was successful.";
inline constexpr const char kDeaDelFailed[] = "Drop data entry form failed.";
inline constexpr const char kNoTableName[] = "No table name was specified. ";
inline constexpr const char kInvalidTableName[] = "Internal Error : Invalid TableName in DEADM";

// Runs one delete request: writes the Content-type header and the whole page
// through fh and returns 1, whatever the delete's outcome; 0 only when the
// form fields cannot be read (the page then holds the header and an
// "Internal Error" block, and errbuf "Cgi2Entries failed, (<message>)").
int CmdDeaDel(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf);

// Drops the table `name` on the connection, without commit. A NULL or empty
// name gives "No table name was specified. ", a name that is no SQL
// identifier (a letter, then at most 17 letters, digits or underscores)
// "Internal Error : Invalid TableName in DEADM"; no statement is run then.
// Otherwise the result and message of "drop table <name>".
int DeleteTable(Connection* connection, const UCString* name, uint16_t errmax, UCString* errbuf);
