// The data-entry design command (see data_entry_design.h).
#include "gateway/commands/data_entry_design.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/base/log.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/design_pages.h"
#include "gateway/forms/context_record.h"
#include "gateway/forms/create_table_text.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/table_editor.h"

namespace {

// One request's state; the flags as the steps clear them.
struct Design {
  OutputHandle* fh;
  uint16_t errmax;
  UCString* errbuf;
  UCString message[kDeaMessageSize] = {0};  // the last failing step's text
  bool ok = true;
  bool database = true;    // the connection values work
  bool parsed = true;      // the form could be parsed
  bool definition = true;  // the parse gave a definition without warning

  // The failure block: the step's text as title, the message as its line;
  // errbuf "<text> <message>".
  void failure(const char* text) {
    UCString title[kDeaTitleSize];
    uc_ascstrcpymax(sizeof title, title, text, nullptr);
    html_Error(fh, title, static_cast<const UCString*>(message), nullptr);
    uc_sprintfmax(errmax, errbuf, "%s %us", text, static_cast<const UCString*>(message));
    ok = false;
  }
};

// A malloc copy of the text, as a text parser input takes it over.
UCString* heap_copy(const UCString* text) {
  const size_t bytes = 2 * (uc_strlen(text) + 1);
  auto* copy = static_cast<UCString*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

}  // namespace

int CmdDeaProp(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf) {
  const bool debug = DebugModeOn() != 0;
  Design d{fh, errmax, errbuf};

  // 1. The form fields; without them nothing is written.
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (!Cgi2Entries(in, &count, &entries, sizeof d.message, d.message)) {
    uc_sprintfmax(errmax, errbuf, "Cgi2Entries failed, (%us)",
                  static_cast<const UCString*>(d.message));
    DeleteEntries(count, entries);
    return 0;
  }
  // 2. Header and page head.
  DeaPageHead(fh, "deaprop", "Data Entry Table Design", debug, count, entries);

  // 3. The form: the field, else from the command line the file named by
  //    the first argument.
  const UCString* form_field = EntryWertasc(count, entries, "FormDefinition");
  FILE* file = nullptr;
  if (form_field == nullptr) {
    const char* name = in->cmdline_query;
    if (std::getenv("REQUEST_METHOD") == nullptr && name != nullptr) {
      file = std::fopen(name, "rb");
      if (file == nullptr) {
        const char* reason = std::strerror(errno);
        UCString title[kDeaTitleSize];
        uc_sprintfmax(sizeof title, title, "%s,%us,%s", kDeaNoForm,
                      static_cast<const UCString*>(DeaEscaped(name)), reason);
        html_Error(fh, title, nullptr);
        uc_sprintfmax(errmax, errbuf, "%s (%us)", kDeaNoForm, static_cast<const UCString*>(title));
        DeleteEntries(count, entries);
        return 0;
      }
    } else {
      UCString title[kDeaTitleSize];
      uc_ascstrcpymax(sizeof title, title, kDeaNoForm, nullptr);
      html_Error(fh, title, static_cast<const UCString*>(d.message), nullptr);
      uc_ascstrcpymax(errmax, errbuf, kDeaNoForm, nullptr);
      DeleteEntries(count, entries);
      return 0;
    }
  }

  // 4. and 5. The database: its values must work.
  DeaLogin login;
  DeaFormLogin(count, entries, &login);
  if (!DeaDefaultLogin(&login, sizeof d.message, d.message)) {
    d.failure(kDeaNoDefaultDb);
    d.database = false;
  }
  if (d.database) {
    Connection* conn = nullptr;
    if (CmdConnect(&conn, nullptr, login.node, login.db, login.user, login.password,
                   sizeof d.message, d.message)) {
      CmdDisconnect(conn);
    } else {
      d.failure(kDeaNoDb);
      d.database = false;
    }
  }

  // 6. and 7. The parse.
  d.message[0] = d.message[1] = 0;
  ParserInput* input = nullptr;
  int file_error = 0;
  UCString* text = form_field != nullptr ? heap_copy(form_field) : nullptr;
  if (form_field != nullptr && text == nullptr) {
    uc_ascstrcpymax(sizeof d.message, d.message, kMallocFailed, nullptr);
    d.failure(kDeaNotParsable);
    d.parsed = d.definition = false;
  } else if (!SetParserInput(file, nullptr, text, &input, &file_error, sizeof d.message,
                             d.message)) {
    std::free(text);  // not taken over
    d.failure(kDeaNotParsable);
    d.parsed = d.definition = false;
    input = nullptr;
  }
  DDL* definitions = nullptr;
  ParseInfo info{-1, -1, -1, -1, -1, -1, nullptr};
  if (d.parsed && !ParseDdl(input, &definitions, &info, sizeof d.message, d.message)) {
    d.failure(kDeaNotParsable);
    d.parsed = d.definition = false;
  }
  // 8. A parse that gave no table left its warning in the message.
  if (d.ok && d.parsed && d.definition && definitions == nullptr) {
    d.failure(kDeaParseWarning);
    d.definition = false;
  }
  // 9. One form, one table.
  const bool one_table = DDLGetNoOf(definitions) == 1;
  if (d.parsed && d.definition && !one_table) {
    d.failure(kDeaNotOneForm);
    uc_ascstrcpymax(errmax, errbuf, kDeaNotOneForm, nullptr);
  }
  // 10. The CREATE TABLE text of the one table, also when the database
  //     could not be reached: the parse result is shown all the same.
  if (d.definition && one_table) oneddl2html(fh, definitions, 1, 0, nullptr, 0, nullptr);

  // 11. The editor, in the form that posts to the installation command.
  UCString form_name[2 * sizeof kDeaDefaultFormName];
  uc_ascstrcpymax(sizeof form_name, form_name, kDeaDefaultFormName, nullptr);
  bool form_started = false;
  if (d.ok && d.database) {
    html_FormStart(fh, "deacrea.exe", "");
    form_started = true;
    if (!ddl2form(fh, definitions, 1, form_name, sizeof d.message, d.message)) {
      UCString title[kDeaTitleSize];
      uc_ascstrcpymax(sizeof title, title, kDeaParseWarning, nullptr);
      html_Error(fh, title, static_cast<const UCString*>(d.message), nullptr);
      d.ok = false;
    }
    html_Hr(fh);
  }
  // 12.
  html_Nl(fh);
  // 13. The design context.
  const UCString* form = input != nullptr ? GetParserInputBuffer(input) : nullptr;
  if (d.ok &&
      !DeaWriteContext(fh, form, form_name, &info, definitions, login, false, errmax, errbuf)) {
    d.ok = false;
  }
  // 14.
  if (form_started) action2html(fh);
  // 15. The body of the uploaded form; a failure here is only told.
  if (d.ok) {
    html_Hr(fh);
    html_ascHead(fh, 2, "Body of original document");
    if (!OutputOrigForm(fh, form, definitions, 1, &info, sizeof d.message, d.message)) {
      UCString title[kDeaTitleSize];
      uc_ascstrcpymax(sizeof title, title, kDeaBadBody, nullptr);
      html_Info(fh, title, static_cast<const UCString*>(d.message), nullptr);
      uc_strcpymax(errmax, errbuf, d.message, nullptr);
    }
  }
  // 16.
  html_Exit(fh);
  if (input != nullptr) ExitParser(input, 0, nullptr);
  DeleteGenPgInfo(info.tags);
  DDLDeleteList(&definitions);
  DeleteEntries(count, entries);
  return d.ok ? 1 : 0;
}
