// The data-entry installation command, the second step of building a
// data-entry application. It receives the design page (or its own page of
// an earlier request): the design context in the hidden field "Context",
// the edited table definition, the form location "fl_" and the choice
// "WhatNow" ("Check" or "Install"). Every request first checks the whole
// installation inside a transaction that is rolled back: the collection
// table can be created, nothing exists yet at the form location and a file
// can be made there, and the form's fields can be registered in DEADM. On
// "Check" it reports the outcome and shows the editor again; on "Install"
// after a successful check it does all of it for real (table, installed
// form whose ACTION calls the capture command, DEADM rows), commits, and
// only then shows the installed form's URL and a web-query link to the
// collection table. A failure of the installation, its commit included,
// rolls back and removes the form file this request wrote.
//
// Request text is held to what may reach a path, a statement or the page:
// the form location must be a plain name of an HTML file
// ([A-Za-z0-9_-]{1,64}.htm[l]); the posted context is checked before it is
// believed, and the locations of the edited definition are checked again
// against the form; table and column names must be identifiers before any
// statement is sent; messages in block titles are escaped, and so are the
// server's name and port in the links, while the connection values in the
// web-query link are percent-encoded.
//
// Parameters: lorvaroot (optional for the page head), httproot, lorvaroot
// and dearoot (required), and the data-entry database when the form gives
// no connection values. CGI variables: SERVER_NAME, SERVER_PORT.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/table_definition.h"

inline constexpr const char kDeaInitError[] = "Initialization error.";
inline constexpr const char kDeaWrongParameters[] = "<H3> Wrong paramaters </H3>";
inline constexpr const char kDeaCreateTableError[] = "CREATE TABLE Error.";
inline constexpr const char kDeaBadFormLocation[] = "Bad Formlocation";
inline constexpr const char kDeaDeadmCheckError[] = "DEADM-table check error.";
inline constexpr const char kDeaCheckFailed[] = "Check failed.";
inline constexpr const char kDeaCheckSucceeded[] = "Check succesful.";
inline constexpr const char kDeaNoAction[] = "No action specified";
inline constexpr const char kDeaInstalled[] = "Installation ok.";
inline constexpr const char kDeaNoDataType[] = "No Data Type specified";
inline constexpr const char kDeaNoTrueValue[] = "No Boolean True Value specified";

// The server's name and port (CGI) and the three directories (parameter
// file), each at most 99 characters.
constexpr size_t kServerInfoSize = 100;
struct ServerInfo {
  char host[kServerInfoSize];
  char port[kServerInfoSize];
  char httproot[kServerInfoSize];
  char lorvaroot[kServerInfoSize];
  char dearoot[kServerInfoSize];
};

// Runs one installation request through fh. 1 when a page ends normally
// (also after a failed check and after "No action specified"); 0 with a
// message in errbuf when the request cannot be handled or an installation
// step fails.
int CmdDeaCrea(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf);

// SERVER_NAME and SERVER_PORT (empty when unset), then httproot, lorvaroot
// and dearoot; a missing one gives "Initialization error. <key>".
int ProcessServerInfo(ServerInfo* info, uint16_t errmax, UCString* errbuf);
// Rebuilds the definitions, the form text and name and the parse result
// from the field "Context" (the caller frees them). On 0 the error block
// and the page end are written and errbuf holds the message.
int ProcessContext(OutputHandle* fh, uint32_t count, Entry* entries, DDL** definitions,
                   UCString** form, UCString** form_name, ParseInfo** info, uint16_t errmax,
                   UCString* errbuf);
// Runs the CREATE TABLE of table 1; its names must be identifiers first.
// On 0 an error block "CREATE TABLE Error." and, for a statement the
// database refused, the statement (the part from the reported position to
// the end of its line in bold); errmax 0 asks for no message.
int Ddl2Db(OutputHandle* fh, Connection* connection, DDL* definitions, uint16_t errmax,
           UCString* errbuf);
// One DEADM row per column of table 1 (none for a table without columns),
// registered under the document URL with action number 1 and the login;
// stops at the first failure with its message (none without table 1).
int AdmInsert(Connection* connection, const UCString* url, const DDL* definitions,
              const UCString* servernode, const UCString* serverdb, const UCString* user,
              const UCString* password, uint16_t errmax, UCString* errbuf);
