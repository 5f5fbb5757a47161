// What the two commands of the data-entry design dialogue share: the sizes
// of their buffers, the connection values a form may give, request text
// made safe for a block title, the page head, and the design context
// written into the editor form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gateway/base/cgi.h"
#include "gateway/base/entries.h"
#include "gateway/base/html_escape.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/table_definition.h"

// The main message buffer of a command, and its titles (at most 99
// characters).
constexpr uint16_t kDeaMessageSize = 1002;
constexpr size_t kDeaTitleSize = 200;
// A connection value from the form or the parameter file.
constexpr size_t kDeaValueSize = 200;
// The optional lorvaroot of the page head.
constexpr size_t kDeaLorvarootSize = 101;

// The name the editor offers for a form that has none yet.
inline constexpr const char kDeaDefaultFormName[] = "someform.html";
inline constexpr const char kDeaContextError[] = "Context error";
inline constexpr const char kDeaNoDefaultDb[] = "Could not initialize default database.";
inline constexpr const char kDeaNoDb[] = "Could not initialize database.";
inline constexpr const char kDeaNotOneForm[] = "Illegal number of forms/ddls, only one allowed.";
inline constexpr const char kDeaBadBody[] = "Error in HTML document";

// The four connection values of a request, in buffers that CmdConnect may
// trim; the password is wiped when the record goes.
struct DeaLogin {
  UCString node[kDeaValueSize] = {0};
  UCString db[kDeaValueSize] = {0};
  UCString user[kDeaValueSize] = {0};
  UCString password[kDeaValueSize] = {0};
  bool given = false;  // the form gave at least one of them
  DeaLogin() = default;
  DeaLogin(const DeaLogin&) = delete;
  DeaLogin& operator=(const DeaLogin&) = delete;
  ~DeaLogin() { explicit_bzero(password, sizeof password); }
};

// Takes servernode, serverdb, user and password from the form fields (a
// missing one is empty, each cut to the buffer).
void DeaFormLogin(uint32_t count, Entry* entries, DeaLogin* login);
// All four missing: the data-entry database of the parameter file
// (deservernode optional, deserverdb, deuser, depassword); 1, or 0 with
// the reader's message. Otherwise 1 and nothing read.
int DeaDefaultLogin(DeaLogin* login, uint16_t errmax, UCString* errbuf);

// Request text in a block title: the message escaped, so that it can
// neither close the heading nor open markup.
struct DeaEscaped {
  UCString text[kHtmlEscapeGrowth * kDeaMessageSize];
  explicit DeaEscaped(const UCString* message) { html_Escape(message, sizeof text, text); }
  explicit DeaEscaped(const char* message);
  operator const UCString*() const { return text; }
};

// The Content-type header and the page head with the heading of the
// command (lorvaroot from the parameter file, empty when missing), and the
// form fields as comments in debug mode.
void DeaPageHead(OutputHandle* fh, const char* program, const char* heading, bool debug,
                 uint32_t count, Entry* entries);

// Builds the design context of the form and writes it as the hidden field
// "Context" (with the server node, database and user, and an empty
// password). A failing step writes an error block titled "Context error"
// (joined directly with the step's message when `message_in_title`) and
// leaves its message in errbuf; after a failed creation nothing more is
// run. 1 when every step succeeded.
int DeaWriteContext(OutputHandle* fh, const UCString* form, const UCString* form_name,
                    const ParseInfo* info, const DDL* list, const DeaLogin& login,
                    bool message_in_title, uint16_t errmax, UCString* errbuf);
