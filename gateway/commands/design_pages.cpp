// The pieces of the data-entry design dialogue's pages (see design_pages.h).
#include "gateway/commands/design_pages.h"

#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/base/ini_file.h"
#include "gateway/forms/context_record.h"

namespace {

constexpr char kPageHead[] =
    "<HTML><HEAD><TITLE> Corvan D LorVA, %s </TITLE><HEAD><BODY> <H1> <img "
    "src=/%s/html/icons/lorvalog.gif border=0 height=85 width=69 align=center>Corvan D LorVA "
    "</H1> <CENTER><H2> %s </H2> </CENTER><HR>";

// A missing field leaves both the buffer and the flag alone. A field that is present but empty
// still sets the flag, so a posted empty user is enough to count as a given login.
void take(uint32_t count, Entry* entries, const char* name, UCString* out, bool* given) {
  const UCString* value = EntryWertasc(count, entries, name);
  if (value == nullptr) return;
  uc_strcpymax(kDeaValueSize, out, value, nullptr);
  *given = true;
}

}  // namespace

// A null message is treated as an empty one. The text is widened first because html_Escape works
// on UCString, and it is cut to kDeaMessageSize before escaping.
DeaEscaped::DeaEscaped(const char* message) {
  UCString wide[kDeaMessageSize];
  uc_ascstrcpymax(sizeof wide, wide, message != nullptr ? message : "", nullptr);
  html_Escape(wide, sizeof text, text);
}

void DeaFormLogin(uint32_t count, Entry* entries, DeaLogin* login) {
  take(count, entries, "servernode", login->node, &login->given);
  take(count, entries, "serverdb", login->db, &login->given);
  take(count, entries, "user", login->user, &login->given);
  take(count, entries, "password", login->password, &login->given);
}

int DeaDefaultLogin(DeaLogin* login, uint16_t errmax, UCString* errbuf) {
  // The defaults are all or nothing: one posted field keeps the parameter file from filling the
  // other three. The flag stays false after the defaults are read, so it keeps telling where the
  // values came from.
  if (login->given) return 1;
  UCString message[kDeaMessageSize] = {0};
  if (!uc_IniReadDefaultDB(1, kDeaValueSize, login->node, kDeaValueSize, login->db,
                           kDeaValueSize, login->user, kDeaValueSize, login->password,
                           sizeof message, message)) {
    uc_strcpymax(errmax, errbuf, message, nullptr);
    return 0;
  }
  return 1;
}

void DeaPageHead(OutputHandle* fh, const char* program, const char* heading, bool debug,
                 uint32_t count, Entry* entries) {
  char lorvaroot[kDeaLorvarootSize] = {0};
  // A missing parameter only empties the path here, so the page can still start and carry a later
  // error block.
  if (!IniReadPar("lorvaroot", sizeof lorvaroot, lorvaroot, 0, nullptr)) lorvaroot[0] = '\0';
  fh->writeheader(fh, "text/html");
  uc_fhprintf(fh, kPageHead, program, static_cast<const char*>(lorvaroot), heading);
  if (debug) PrintEntries(fh, count, entries);
}

int DeaWriteContext(OutputHandle* fh, const UCString* form, const UCString* form_name,
                    const ParseInfo* info, const DDL* list, const DeaLogin& login,
                    bool message_in_title, uint16_t errmax, UCString* errbuf) {
  UCString message[kDeaMessageSize] = {0};
  // Gives false so that a failing step can report and clear ok in one statement. With
  // message_in_title the message is escaped into the title; otherwise the title is fixed.
  auto failed = [&](bool line) {
    UCString title[kDeaTitleSize];
    if (message_in_title) {
      uc_sprintfmax(sizeof title, title, "%s%us", kDeaContextError,
                    static_cast<const UCString*>(DeaEscaped(message)));
      uc_sprintfmax(errmax, errbuf, "%s (%us)", kDeaContextError,
                    static_cast<const UCString*>(message));
    } else {
      uc_ascstrcpymax(sizeof title, title, kDeaContextError, nullptr);
      uc_strcpymax(errmax, errbuf, message, nullptr);
    }
    if (line)
      html_Error(fh, title, static_cast<const UCString*>(message), nullptr);
    else
      html_Error(fh, title, nullptr);
    return false;
  };

  Context* context = nullptr;
  if (!ContextCreate(&context, sizeof message, message)) return failed(false);
  // Each step runs even after an earlier one failed and writes its own error block; errbuf ends up
  // with the last message.
  bool ok = true;
  if (!Form2Context(&context, form, form_name, sizeof message, message)) ok = failed(false);
  if (!ParseInfo2Context(&context, info, sizeof message, message)) ok = failed(false);
  // UCNULL takes the place of the password, so the hidden field on the page never contains it.
  if (!ConnectParms2Context(&context, login.node, login.db, login.user, UCNULL, sizeof message,
                            message)) {
    ok = failed(false);
  }
  if (!Ddl2Context(&context, list, sizeof message, message)) ok = failed(false);
  // An incomplete context is never written, because a failed step above skips this call.
  if (ok && !Context2Html(fh, context, sizeof message, message)) ok = failed(!message_in_title);
  ContextDelete(context);
  return ok ? 1 : 0;
}
