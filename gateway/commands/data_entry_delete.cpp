// The data-entry delete command (see data_entry_delete.h).
#include "gateway/commands/data_entry_delete.h"

#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/base/html_escape.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/log.h"
#include "gateway/base/sql_identifier.h"
#include "gateway/commands/command_connection.h"
#include "gateway/db/admin_table.h"
#include "gateway/forms/form_location.h"

namespace {

// Buffers of one run: messages and titles, parameter values, the table name
// and the URL as 8-bit text (at most 999 characters).
constexpr uint16_t kMessageSize = 1002;
constexpr size_t kLorvarootSize = 101;
constexpr size_t kRootSize = 100;
constexpr size_t kDbValueSize = 200;
constexpr size_t kTableNameSize = 200;
constexpr size_t kUrlSize = 1000;
constexpr size_t kDropTextSize = 500;
// A message of the failure title escaped: every character may grow to an
// entity of kHtmlEscapeGrowth characters.
constexpr size_t kEscapedSize = kHtmlEscapeGrowth * kMessageSize;
constexpr size_t kFailureTitleSize = 2 * kEscapedSize + 2 * sizeof kDeaDelFailed;

// The page head; %s is lorvaroot, the logo's directory.
constexpr char kPageHead[] =
    "<HTML><HEAD><TITLE> Corvan D LorVA, deael </TITLE><HEAD><BODY> <H1> <img "
    "src=/%s/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> Data Entry Application, Delete </H2> </CENTER><HR>";
constexpr char kInitError[] = "Initialization error.";
constexpr char kWrongParameters[] = "<H3> Wrong paramaters </H3>";
constexpr char kNoFormValues[] = "No form values were specified. ";

// An error block whose title is the 8-bit pieces joined, without lines.
template <class... P>
void error_block(OutputHandle* fh, P... pieces) {
  UCString title[kMessageSize];
  uc_ascstrcpymax(sizeof title, title, pieces..., nullptr);
  html_Error(fh, title, nullptr);
}

// The failure block: the failure text and both messages, which may carry
// request text (a form location's path), escaped.
void failure_block(OutputHandle* fh, const UCString* message, const UCString* table_message) {
  UCString escaped_message[kEscapedSize];
  UCString escaped_table[kEscapedSize];
  html_Escape(message, sizeof escaped_message, escaped_message);
  html_Escape(table_message, sizeof escaped_table, escaped_table);
  UCString title[kFailureTitleSize];
  uc_sprintfmax(sizeof title, title, "%s %us %us", kDeaDelFailed,
                static_cast<const UCString*>(escaped_message),
                static_cast<const UCString*>(escaped_table));
  html_Error(fh, title, nullptr);
}

// The steps from the table to the removal of the file, on an open
// connection; false with the failing step's message in `message` or, for
// the table step, in `table_message`.
bool delete_application(Connection* conn, const UCString* form_url, bool drop, const char* httproot,
                        const char* dearoot, UCString* node, UCString* db, UCString* user,
                        UCString* password, UCString* message, UCString* table_message) {
  if (drop) {
    UCString table[kTableNameSize] = {0};
    if (!DbAdmGetTablename(conn, form_url, 1, sizeof table, table, kMessageSize, table_message) ||
        !DeleteTable(conn, table, kMessageSize, table_message)) {
      return false;
    }
  }
  if (!DbAdmDelete(conn, form_url, node, db, user, password, kMessageSize, message)) return false;
  char url[kUrlSize];
  uc_2ascii(sizeof url, url, form_url);
  // The file stays until the commit has succeeded; what can be checked
  // beforehand is checked, so that a form that cannot be removed is rolled
  // back rather than committed.
  if (!CheckFormLocationRemoval(httproot, dearoot, url, kMessageSize, message)) return false;
  if (!DbTransaction(conn, 1, kMessageSize, message)) return false;
  return RemoveFormLocation(httproot, dearoot, url, kMessageSize, message) == 1;
}

}  // namespace

int DeleteTable(Connection* connection, const UCString* name, uint16_t errmax, UCString* errbuf) {
  if (name == nullptr || uc_strlen(name) == 0) {
    uc_ascstrcpymax(errmax, errbuf, kNoTableName, nullptr);
    return 0;
  }
  // The name comes from DEADM and cannot be a parameter: only an identifier
  // reaches the statement text.
  if (!uc_IsSqlIdentifier(name, false)) {
    uc_ascstrcpymax(errmax, errbuf, kInvalidTableName, nullptr);
    return 0;
  }
  UCString statement[kDropTextSize];
  uc_sprintfmax(sizeof statement, statement, "drop table %us", name);
  return DbSql(connection, statement, nullptr, errmax, errbuf);
}

int CmdDeaDel(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf) {
  const bool debug = DebugModeOn() != 0;
  char lorvaroot[kLorvarootSize] = {0};
  UCString node[kDbValueSize] = {0};
  UCString db[kDbValueSize] = {0};
  UCString user[kDbValueSize] = {0};
  UCString password[kDbValueSize] = {0};
  UCString message[kMessageSize] = {0};
  UCString table_message[kMessageSize] = {0};

  uint32_t count = 0;
  Entry* entries = nullptr;
  if (!Cgi2Entries(in, &count, &entries, sizeof message, message)) {
    fh->writeheader(fh, "text/html");
    UCString title[32];
    uc_ascstrcpy(title, "Internal Error");
    html_Error(fh, title, static_cast<const UCString*>(message), nullptr);
    uc_sprintfmax(errmax, errbuf, "Cgi2Entries failed, (%us)",
                  static_cast<const UCString*>(message));
    DeleteEntries(count, entries);
    return 0;
  }

  if (!IniReadPar("lorvaroot", sizeof lorvaroot, lorvaroot, 0, nullptr)) lorvaroot[0] = '\0';
  fh->writeheader(fh, "text/html");
  uc_fhprintf(fh, kPageHead, static_cast<const char*>(lorvaroot));
  if (debug) PrintEntries(fh, count, entries);

  char httproot[kRootSize] = {0};
  char dearoot[kRootSize] = {0};
  const UCString* form_url = nullptr;
  if (count == 0) {
    error_block(fh, kInitError, kWrongParameters);
  } else if (!IniReadPar("httproot", sizeof httproot, httproot, sizeof message, message) ||
             !IniReadPar("dearoot", sizeof dearoot, dearoot, sizeof message, message)) {
    char reason[kMessageSize];
    uc_2ascii(sizeof reason, reason, message);
    error_block(fh, kInitError, static_cast<const char*>(reason));
  } else if ((form_url = EntryWertasc(count, entries, "FormUrl")) == nullptr ||
             uc_strlen(form_url) == 0) {
    error_block(fh, kWrongParameters, kNoFormValues);
  } else {
    const UCString* what = EntryWertasc(count, entries, "WhatTable");
    const bool drop = what != nullptr && uc_ascstrcmp(what, "drop") == 0;

    bool ok = uc_IniReadDefaultDB(1, sizeof node, node, sizeof db, db, sizeof user, user,
                                  sizeof password, password, sizeof message, message) == 1;
    // The reader may have left the text of the missing optional node.
    if (ok) message[0] = message[1] = 0;
    Connection* conn = nullptr;
    const bool connected =
        CmdConnect(&conn, nullptr, node, db, user, password, sizeof message, message) == 1;
    ok = ok && connected;

    if (ok) {
      ok = delete_application(conn, form_url, drop, httproot, dearoot, node, db, user, password,
                              message, table_message);
    }
    if (ok) {
      html_ascInfo(fh, kDeaDelSucceeded, kDeaDelSucceededLine, nullptr);
    } else {
      if (connected) DbTransaction(conn, 0, 0, nullptr);
      failure_block(fh, message, table_message);
    }
    if (connected) CmdDisconnect(conn);
  }
  explicit_bzero(password, sizeof password);
  html_Exit(fh);
  DeleteEntries(count, entries);
  return 1;
}
