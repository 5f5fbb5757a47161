// The data-entry installation command (see data_entry_install.h).
#include "gateway/commands/data_entry_install.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/edit_list.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/base/html_escape.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/log.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/design_pages.h"
#include "gateway/db/admin_table.h"
#include "gateway/forms/context_record.h"
#include "gateway/forms/create_table_text.h"
#include "gateway/forms/form_location.h"
#include "gateway/forms/form_variables.h"
#include "gateway/forms/table_editor.h"

namespace {

// The CREATE TABLE text: at most 99999 characters.
constexpr size_t kStatementSize = 200000;
// The form location as 8-bit text, and the form's URL.
constexpr size_t kLocationSize = 200;
// Handed to CheckFormLocation and InstallFormLocation as the limit for a URL written into a buffer
// of kUrlSize, which is one byte larger.
constexpr uint16_t kUrlMax = 999;
constexpr size_t kUrlSize = 1000;
// The web-query link: the URL's host and port escaped (up to six
// characters each), three percent-encoded values (three each).
constexpr size_t kLinkSize = 8000;
// A quarter of this goes to each of the three encoded values, so they take at most 3 * 499 = 1497
// characters. With the 28 characters of "servernode=&serverdb=&user=&" that makes 1525, and the
// joined query is not cut.
constexpr size_t kQuerySize = 2000;
constexpr size_t kTypeNameSize = 200;
constexpr char kCaptureProgram[] = "cgi-bin/deaconv.exe";

bool is_empty(const UCString* text) { return text == nullptr || uc_strlen(text) == 0; }

// An error block with the pieces joined into its title, without lines.
void title_block(OutputHandle* fh, const char* format, const char* fixed,
                 const UCString* message) {
  UCString title[kDeaTitleSize];
  // The DeaEscaped temporary lives until the end of this full expression, so its text is valid for
  // the whole call. Keeping the pointer in a variable for a later statement would leave it
  // dangling.
  uc_sprintfmax(sizeof title, title, format, fixed, static_cast<const UCString*>(DeaEscaped(message)));
  html_Error(fh, title, nullptr);
}

void fixed_block(OutputHandle* fh, const char* title, const UCString* line) {
  UCString t[kDeaTitleSize];
  uc_ascstrcpymax(sizeof t, t, title, nullptr);
  // The lines of html_Error are a list closed by nullptr, so a block without a line is written by
  // closing the list right after the title.
  if (line != nullptr)
    html_Error(fh, t, line, nullptr);
  else
    html_Error(fh, t, nullptr);
}

// The value percent-encoded for a query: letters, digits and "-._~" as
// they are, every other byte of its 8-bit form as '%' and two digits.
void percent_encode(const UCString* value, size_t size, char* out) {
  char narrow[kDeaValueSize];
  uc_2ascii(sizeof narrow, narrow, value != nullptr ? value : UCNULL);
  static const char kDigits[] = "0123456789ABCDEF";
  size_t p = 0;
  // The bytes are read as unsigned because the high half indexes kDigits below; a signed byte
  // above 127 would give a negative index.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(narrow); *c != 0; ++c) {
    // The loop condition has already ruled out the zero byte. That matters here because strchr
    // also finds the terminator of its string and would count a zero as plain.
    const bool plain = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') ||
                       (*c >= '0' && *c <= '9') || std::strchr("-._~", *c) != nullptr;
    // Room is tested for the whole unit, so a long value is cut between characters and never
    // inside a "%XX". With size 500 and p = 497 an escape is refused (497 + 3 >= 500), while a
    // plain character still fits and leaves the last byte for the terminator.
    if (p + (plain ? 1 : 3) >= size) break;
    if (plain) {
      out[p++] = static_cast<char>(*c);
    } else {
      out[p++] = '%';
      // The high four bits come first: byte 0x20 becomes "%20" and byte 0xFC becomes "%FC".
      out[p++] = kDigits[*c >> 4];
      out[p++] = kDigits[*c & 15];
    }
  }
  out[p] = '\0';
}

// The form's own connection values, kept before the connect trims them.
struct FormValues {
  UCString node[kDeaValueSize] = {0};
  UCString db[kDeaValueSize] = {0};
  UCString user[kDeaValueSize] = {0};
  // True as soon as one of the four connection fields was posted, even an empty one or the
  // password alone. The query then names all three values, some of them possibly empty.
  bool given = false;
};

// The links of a finished installation.
void installed_page(OutputHandle* fh, const ServerInfo& server, const char* url,
                    const FormValues& form, const UCString* table) {
  html_ascInfo(fh, kDeaInstalled, nullptr);
  // Escaping can lengthen each character by up to kHtmlEscapeGrowth, so the buffers are that many
  // times larger than the fields of ServerInfo.
  char host[kHtmlEscapeGrowth * kServerInfoSize];
  char port[kHtmlEscapeGrowth * kServerInfoSize];
  html_ascEscape(server.host, sizeof host, host);
  html_ascEscape(server.port, sizeof port, port);
  const char* colon = server.port[0] != '\0' ? ":" : "";

  UCString link[kLinkSize];
  if (server.host[0] == '\0')
    uc_ascstrcpymax(sizeof link, link, url, nullptr);
  else
    uc_sprintfmax(sizeof link, link, "http://%s%s%s%s", static_cast<const char*>(host), colon,
                  static_cast<const char*>(port), url);
  html_ascText(fh, "Form location is '");
  html_Link(fh, link, link);
  html_Br(fh);

  // The password never goes into the link.
  char query[kQuerySize] = "";
  // Values taken from the parameter file are not in form, so the link shows only what the user
  // posted. The query ends in "&" so that SqlStmt can follow directly:
  // "servernode=n1&serverdb=shop&user=ann&SqlStmt=select+*+from+orders".
  if (form.given) {
    char node[kQuerySize / 4], db[kQuerySize / 4], user[kQuerySize / 4];
    percent_encode(form.node, sizeof node, node);
    percent_encode(form.db, sizeof db, db);
    percent_encode(form.user, sizeof user, user);
    sprintfmax(sizeof query, query, "servernode=%s&serverdb=%s&user=%s&",
               static_cast<const char*>(node), static_cast<const char*>(db),
               static_cast<const char*>(user));
  }
  // The buffer of the form link is used again, which works because that link has already been
  // written. The table name goes in without encoding; Ddl2Db has accepted it as an identifier
  // earlier in the same installation.
  if (server.host[0] == '\0')
    uc_sprintfmax(sizeof link, link, "/%s/%s/%s?%sSqlStmt=select+*+from+%us", server.lorvaroot,
                  "cgi-bin", "wque.exe", static_cast<const char*>(query), table);
  else
    uc_sprintfmax(sizeof link, link, "http://%s%s%s/%s/%s/%s?%sSqlStmt=select+*+from+%us",
                  static_cast<const char*>(host), colon, static_cast<const char*>(port),
                  server.lorvaroot, "cgi-bin", "wque.exe", static_cast<const char*>(query), table);
  html_ascText(fh, "Data collection table is ");
  html_Link(fh, link, table);
  html_Br(fh);
  html_ascText(fh, "URL link is ");
  html_Link(fh, link, link);
  html_Br(fh);
  html_ascInfo(fh, "Note", "You may save this page for future reference.", nullptr);
}

// Shows the statement with the part from the 1-based position to the end
// of its line in bold; false when the edit cannot be made.
bool marked_statement(OutputHandle* fh, const UCString* statement, int32_t position) {
  const size_t length = uc_strlen(statement);
  html_PreStart(fh);
  // Position 0, the start value in Ddl2Db, lands here when the database reported no place. The
  // statement is then shown without bold, and that counts as success.
  if (position < 1 || static_cast<size_t>(position) > length) {
    html_TextNoEscape(fh, statement);
    html_PreEnd(fh);
    return true;
  }
  // From here on offsets are 0-based and count characters of two bytes, low byte first. For
  // "ab\ncd\nef" and position 5 the start is 4 and the end stops at 5, giving "ab\nc<b>d</b>\nef".
  size_t end = static_cast<size_t>(position) - 1;
  while (end < length && !(statement[2 * end] == '\n' && statement[2 * end + 1] == 0)) ++end;
  // Both offsets refer to the unedited statement, so the second one is not moved by the three
  // characters of "<b>".
  Edit edits[2] = {edit_insert_asc(static_cast<uint32_t>(position - 1), "<b>"),
                   edit_insert_asc(static_cast<uint32_t>(end), "</b>")};
  const size_t out_length = GetEditLength(statement, 2, edits);
  // Two bytes for each character and two more for the terminator. When the allocation fails,
  // DoEdit is skipped and the function returns false.
  auto* out = static_cast<UCString*>(std::malloc(2 * (out_length + 1)));
  size_t written = 0;
  const bool ok = out != nullptr && DoEdit(statement, length, out, &written, 2, edits) == 1;
  if (ok) html_TextNoEscape(fh, out);
  std::free(out);
  // The PRE element is closed on failure as well, because the caller then writes another error
  // block after it.
  html_PreEnd(fh);
  return ok;
}

}  // namespace

int ProcessServerInfo(ServerInfo* info, uint16_t errmax, UCString* errbuf) {
  // An unset variable becomes an empty string, since a null pointer must not reach strcpymax. An
  // empty host is a valid result that installed_page handles with relative links.
  auto env = [](const char* name, char* out) {
    const char* v = std::getenv(name);
    strcpymax(kServerInfoSize, out, v != nullptr ? v : "", nullptr);
  };
  env("SERVER_NAME", info->host);
  env("SERVER_PORT", info->port);
  struct Key {
    const char* name;
    char* out;
  };
  const Key keys[] = {{"httproot", info->httproot},
                      {"lorvaroot", info->lorvaroot},
                      {"dearoot", info->dearoot}};
  // The first key that cannot be read ends the loop, and the later ones stay as the caller
  // initialised them. The reader's own message is not requested (size 0) because the text is built
  // from the key name.
  for (const Key& k : keys) {
    if (!IniReadPar(k.name, kServerInfoSize, k.out, 0, nullptr)) {
      uc_sprintfmax(errmax, errbuf, "%s %s", "Initialization error. ", k.name);
      return 0;
    }
  }
  return 1;
}

int ProcessContext(OutputHandle* fh, uint32_t count, Entry* entries, DDL** definitions,
                   UCString** form, UCString** form_name, ParseInfo** info, uint16_t errmax,
                   UCString* errbuf) {
  UCString message[kDeaMessageSize] = {0};
  // A null format stands for the missing field, where no message exists yet: the block has only
  // its title and errbuf receives an empty text. This function also ends the page, so the caller
  // must not call html_Exit again.
  auto failed = [&](const char* format) {
    if (format == nullptr)
      fixed_block(fh, kDeaInitError, nullptr);
    else
      title_block(fh, format, kDeaInitError, message);
    html_Exit(fh);
    uc_strcpymax(errmax, errbuf, message, nullptr);
    return 0;
  };
  const UCString* text = EntryWertasc(count, entries, "Context");
  if (text == nullptr) return failed(nullptr);
  Context* context = nullptr;
  if (!Buf2Context(&context, text, sizeof message, message)) return failed("%s, (%us)");
  // The steps stop at the first failure, which can leave some of the results already set. The
  // caller therefore has to free all of them on failure too, as CmdDeaCrea does in its common
  // cleanup.
  const bool ok = Context2Ddl(context, definitions, sizeof message, message) &&
                  Context2Form(context, form, form_name, sizeof message, message) &&
                  Context2ParseInfo(context, info, sizeof message, message);
  // Deleted before ok is tested, so both outcomes release it. The results are used long after this
  // point and must not depend on the context.
  ContextDelete(context);
  if (!ok) return failed("%s (%us)");
  return 1;
}

int Ddl2Db(OutputHandle* fh, Connection* connection, DDL* definitions, uint16_t errmax,
           UCString* errbuf) {
  // A local buffer keeps the message for the page even when the caller passes errmax 0 and a null
  // errbuf, as Install::check does.
  UCString message[kDeaMessageSize] = {0};
  auto failed = [&](bool line) {
    fixed_block(fh, kDeaCreateTableError, line ? message : nullptr);
    uc_strcpymax(errmax, errbuf, message, nullptr);
    return 0;
  };
  // Names go into the statement text: only identifiers do.
  char check[kDdlCheckMessageSize];
  if (!DDLCheckIdentifiers(definitions, 1, sizeof check, check)) {
    uc_ascstrcpymax(sizeof message, message, check, nullptr);
    return failed(true);
  }
  auto* statement = static_cast<UCString*>(std::calloc(kStatementSize, 1));
  if (statement == nullptr) {
    uc_ascstrcpymax(sizeof message, message, kMallocFailed, nullptr);
    return failed(true);
  }
  if (!oneddl2html(fh, GetDDL(definitions, 1), 0, kStatementSize, statement, sizeof message,
                   message)) {
    std::free(statement);
    return failed(true);
  }
  int32_t position = 0;
  // Success leaves the new table uncommitted. The caller decides its fate: check() rolls it back,
  // install() commits it together with the DEADM rows.
  if (DbSql(connection, statement, &position, sizeof message, message)) {
    std::free(statement);
    return 1;
  }
  // The result is ignored because the refused statement must still be shown and freed after the
  // error block.
  failed(true);
  if (!marked_statement(fh, statement, position)) {
    fixed_block(fh, kDeaCreateTableError, nullptr);
    uc_ascstrcpymax(errmax, errbuf, kDeaCreateTableError, nullptr);
  }
  std::free(statement);
  return 0;
}

int AdmInsert(Connection* connection, const UCString* url, const DDL* definitions,
              const UCString* servernode, const UCString* serverdb, const UCString* user,
              const UCString* password, uint16_t errmax, UCString* errbuf) {
  const UCString* table = DDLGetName(definitions, 1);
  if (table == nullptr) return 0;
  UCString format[kTypeNameSize];
  const char* format_name = ascDDLGetDaTiFInt(definitions, 1);
  uc_ascstrcpymax(sizeof format, format, format_name != nullptr ? format_name : "", nullptr);
  // Columns are numbered from 1. Rows inserted before a failing column stay in the open
  // transaction, so the caller has to roll back after a 0.
  for (uint32_t m = 1; m <= DDLNoOfAttributes(definitions, 1); ++m) {
    uint32_t type = 0;
    if (!DDLGetAttributeDataType(definitions, 1, m, &type)) {
      uc_ascstrcpymax(errmax, errbuf, kDeaNoDataType, nullptr);
      return 0;
    }
    const UCString* true_value = DDLGetAttributeBTV(definitions, 1, m);
    // A boolean column is refused before its own row is inserted when no true value was given; for
    // other types an empty value is passed on as it is.
    if (type == kDdlBoolean && is_empty(true_value)) {
      uc_ascstrcpymax(errmax, errbuf, kDeaNoTrueValue, nullptr);
      return 0;
    }
    UCString type_name[kTypeNameSize];
    const char* type_text = ascDDLGetAttributeType(definitions, 1, m);
    uc_ascstrcpymax(sizeof type_name, type_name, type_text != nullptr ? type_text : "", nullptr);
    if (!DbAdmInsert(connection, url, 1, DDLGetAttributeComment(definitions, 1, m), table,
                     DDLGetAttributeName(definitions, 1, m), type_name,
                     DDLGetAttributeLength(definitions, 1, m),
                     DDLGetAttributeDec(definitions, 1, m), true_value, format, servernode,
                     serverdb, user, password, errmax, errbuf)) {
      return 0;
    }
  }
  return 1;
}

namespace {

// One installation request after its context and connection are in hand.
struct Install {
  OutputHandle* fh;
  uint16_t errmax;
  UCString* errbuf;
  Connection* conn;
  DDL* definitions;
  const UCString* form;
  const ParseInfo* info;
  const UCString* location;  // the field fl_, NULL when missing
  // References to locals of CmdDeaCrea, so an Install must not outlive that call.
  const ServerInfo& server;
  DeaLogin& login;
  const FormValues& form_values;
  // Shared by all steps: each one overwrites it on failure, and failed() in install() reads it. It
  // has to be shown or copied before the next step runs.
  UCString message[kDeaMessageSize] = {0};
  // Filled only by check(), while install() uses it for the path of the form file. check() must
  // therefore run first on the same object.
  char location8[kLocationSize] = "";
  char url[kUrlSize] = "";

  bool location_valid() const { return uc_IsFormFileName(location); }

  // Runs every check inside a transaction that is rolled back; true when
  // all of them passed.
  bool check() {
    // A failure here does not end the check. The remaining tests still run, so one answer shows
    // the user every problem found. No message is requested because Ddl2Db writes its own error
    // block.
    bool ok = Ddl2Db(fh, conn, definitions, 0, nullptr) == 1;
    uc_2ascii(sizeof location8, location8, location != nullptr ? location : UCNULL);
    bool located = false;
    // A location that is not a plain HTML file name is reported without calling CheckFormLocation,
    // so it is never joined to the two directories.
    if (!location_valid()) {
      uc_ascstrcpymax(sizeof message, message, kInvalidFormLocation, nullptr);
    } else {
      located = CheckFormLocation(server.httproot, server.dearoot, location8, kUrlMax, url,
                                  sizeof message, message) == 1;
    }
    if (!located) {
      UCString shown[kDeaMessageSize];
      uc_strcpymax(sizeof shown, shown, location != nullptr ? location : UCNULL, nullptr);
      fixed_block_lines(kDeaBadFormLocation, message, shown);
      ok = false;
    }
    if (!AdmInsert(conn, location, definitions, login.node, login.db, login.user,
                   login.password, sizeof message, message)) {
      fixed_block(fh, kDeaDeadmCheckError, message);
      ok = false;
    }
    // There is no earlier return in this method, so the rollback is reached after every outcome.
    // The table created above disappears again, which is why install() must create it a second
    // time.
    DbTransaction(conn, 0, 0, nullptr);
    return ok;
  }

  void fixed_block_lines(const char* title, const UCString* a, const UCString* b) {
    UCString t[kDeaTitleSize];
    uc_ascstrcpymax(sizeof t, t, title, nullptr);
    html_Error(fh, t, a, b, nullptr);
  }

  // The editor again, with the context rebuilt and the form's body.
  void editor() {
    html_Hr(fh);
    html_FormStart(fh, "deacrea.exe", "");
    ddl2form(fh, definitions, 1, location, sizeof message, message);
    html_Hr(fh);
    // sizeof counts the narrow characters with their terminator, and the wide form needs two bytes
    // for each.
    UCString default_name[2 * sizeof kDeaDefaultFormName];
    uc_ascstrcpymax(sizeof default_name, default_name, kDeaDefaultFormName, nullptr);
    // An invalid location is still shown in the editor above as the user typed it, but the context
    // gets the default name instead. The return value is not used: a failure writes its own block
    // and the page goes on.
    DeaWriteContext(fh, form, location_valid() ? location : default_name, info, definitions,
                    login, true, errmax, errbuf);
    action2html(fh);
    html_Hr(fh);
    html_ascHead(fh, 2, "Body of original document");
    if (form != nullptr &&
        !OutputOrigForm(fh, form, definitions, 1, info, sizeof message, message)) {
      fixed_block(fh, kDeaBadBody, message);
    }
  }

  // Does the installation for real; false after its failure page.
  bool install() {
    // Stays false when InstallFormLocation fails, so failed() does not delete a file at that
    // location which this request did not report as written. The lambda captures by reference and
    // sees the later change.
    bool written = false;
    auto failed = [&](const char* text) {
      UCString title[kDeaTitleSize];
      uc_strcpymax(sizeof title, title, static_cast<const UCString*>(DeaEscaped(message)),
                   nullptr);
      html_Error(fh, title, nullptr);
      // The page ends here, before the rollback, so a caller that gets false must only disconnect.
      html_Exit(fh);
      uc_sprintfmax(errmax, errbuf, text, static_cast<const UCString*>(message));
      DbTransaction(conn, 0, 0, nullptr);
      // The file this request made goes with what the rollback undid.
      if (written) RemoveFormLocation(server.httproot, server.dearoot, location8, 0, nullptr);
      return false;
    };
    if (!Ddl2Db(fh, conn, definitions, sizeof message, message)) return failed("Ddl2Db failed (%us)");
    // Both numbers refer to the text of the form. CmdDeaCrea has run DdlLocationsInText on the
    // edited definitions before an Install is built, which the unsigned casts below rely on.
    const int32_t action_offset = DDLGetAtOffsetInInput(definitions);
    const int32_t action_length = DDLGetLengthInInput(definitions);
    if (!InstallFormLocation(server.httproot, server.lorvaroot, 1, server.dearoot, location8,
                             form, static_cast<uint32_t>(uc_strlen(form)), kCaptureProgram,
                             static_cast<uint32_t>(action_offset),
                             static_cast<uint32_t>(action_length), kUrlMax, url, sizeof message,
                             message)) {
      return failed("InstallFormLocation failed (%us)");
    }
    written = true;
    // The rows inserted by check() were rolled back, so they are inserted again, now in the
    // transaction that is committed below.
    if (!AdmInsert(conn, location, definitions, login.node, login.db, login.user,
                   login.password, sizeof message, message)) {
      return failed("AdmInsert failed (%us)");
    }
    // Nothing is shown as installed before it is committed.
    if (!DbTransaction(conn, 1, sizeof message, message)) return failed("Commit failed (%us)");
    installed_page(fh, server, url, form_values, DDLGetName(definitions, 1));
    return true;
  }
};

}  // namespace

int CmdDeaCrea(OutputHandle* fh, RequestInput* in, uint16_t errmax, UCString* errbuf) {
  const bool debug = DebugModeOn() != 0;
  UCString message[kDeaMessageSize] = {0};

  // 1. The form fields.
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (!Cgi2Entries(in, &count, &entries, sizeof message, message)) {
    // DeaPageHead has not run yet, so this branch must send the header itself before its error
    // block.
    fh->writeheader(fh, "text/html");
    fixed_block(fh, "Internal Error", message);
    uc_sprintfmax(errmax, errbuf, "Cgi2Entries failed, (%us)",
                  static_cast<const UCString*>(message));
    DeleteEntries(count, entries);
    return 0;
  }
  // 2.
  DeaPageHead(fh, "deacrea", "Create Data Entry Application", debug, count, entries);

  DDL* definitions = nullptr;
  UCString* form = nullptr;
  UCString* form_name = nullptr;
  ParseInfo* info = nullptr;
  Connection* conn = nullptr;
  int result = 1;
  auto end_page = [&](int r) {
    html_Exit(fh);
    return r;
  };
  // The steps run in a lambda called at once, so a return at any step still reaches the cleanup
  // below. The pointers above start as null for the same reason. The connection is not part of
  // that cleanup and must be closed before returning.
  [&] {
    // 3.
    if (count == 0) {
      UCString title[kDeaTitleSize];
      uc_sprintfmax(sizeof title, title, "%s, %s", kDeaInitError, kDeaWrongParameters);
      html_Error(fh, title, nullptr);
      result = end_page(1);
      return;
    }
    // 4. The design context.
    if (!ProcessContext(fh, count, entries, &definitions, &form, &form_name, &info,
                        sizeof message, message)) {
      uc_sprintfmax(errmax, errbuf, "%s (%us)", "Internal Error",
                    static_cast<const UCString*>(message));
      // No end_page here, since ProcessContext has already ended the page.
      result = 0;
      return;
    }
    // 5. The edited definition, whose posted locations must still lie in
    //    the form; the location from now on is the field.
    Entries2Ddl(count, entries, &definitions);
    // The name from the context is no longer needed. The pointer is cleared because the cleanup at
    // the end frees it once more.
    std::free(form_name);
    form_name = nullptr;
    // This must follow Entries2Ddl, which can bring in posted locations that the check of the
    // context never saw. A missing form counts as length 0.
    if (!DdlLocationsInText(definitions, form != nullptr ? uc_strlen(form) : 0)) {
      uc_ascstrcpymax(sizeof message, message, kContextConsistencyError, nullptr);
      title_block(fh, "%s, (%us)", kDeaInitError, message);
      uc_sprintfmax(errmax, errbuf, "%s (%us)", "Internal Error",
                    static_cast<const UCString*>(message));
      result = end_page(0);
      return;
    }
    const UCString* location = EntryWertasc(count, entries, "fl_");
    // 6.
    if (DDLGetNoOf(definitions) != 1) {
      // Ddl2Db and AdmInsert work on table 1 only, so any other number of definitions stops here.
      // The page is complete and the result is 1.
      fixed_block(fh, kDeaNotOneForm, nullptr);
      result = end_page(1);
      return;
    }
    // 7.
    ServerInfo server{};
    if (!ProcessServerInfo(&server, sizeof message, message)) {
      UCString title[kDeaTitleSize];
      uc_strcpymax(sizeof title, title, static_cast<const UCString*>(DeaEscaped(message)),
                   nullptr);
      html_Error(fh, title, nullptr);
      uc_sprintfmax(errmax, errbuf, "ProcessServerInfo failed, (%us)",
                    static_cast<const UCString*>(message));
      result = end_page(0);
      return;
    }
    // 8. and 9. The database, the form's own values kept apart.
    DeaLogin login;
    DeaFormLogin(count, entries, &login);
    FormValues form_values;
    // Copied before DeaDefaultLogin can fill login from the parameter file, so the web-query link
    // never shows the configured values. The password is left out of the copy.
    uc_strcpy(form_values.node, login.node);
    uc_strcpy(form_values.db, login.db);
    uc_strcpy(form_values.user, login.user);
    form_values.given = login.given;
    auto db_failed = [&](const char* text) {
      fixed_block(fh, text, message);
      uc_sprintfmax(errmax, errbuf, "%s (%us)", text, static_cast<const UCString*>(message));
      result = end_page(0);
    };
    if (!DeaDefaultLogin(&login, sizeof message, message)) return db_failed(kDeaNoDefaultDb);
    if (!CmdConnect(&conn, nullptr, login.node, login.db, login.user, login.password,
                    sizeof message, message)) {
      conn = nullptr;
      return db_failed(kDeaNoDb);
    }
    // 10. and 11.
    Install job{fh, errmax, errbuf, conn, definitions, form, info, location, server, login,
                form_values};
    // Runs for every request, whatever WhatNow holds, so an installation starts only after the
    // full check has passed in the same request.
    const bool ok = job.check();
    const UCString* what = EntryWertasc(count, entries, "WhatNow");
    const bool check_only = what != nullptr && uc_ascstrcmp(what, "Check") == 0;
    const bool install = what != nullptr && uc_ascstrcmp(what, "Install") == 0;
    // A failed check leads back to the editor even when the user chose "Install".
    if (!ok || check_only) {
      html_ascInfo(fh, ok ? kDeaCheckSucceeded : kDeaCheckFailed, nullptr);
      job.editor();
    } else if (install) {
      // install() has already rolled back and ended the page, so only the connection is left to
      // close.
      if (!job.install()) {
        CmdDisconnect(conn);
        conn = nullptr;
        result = 0;
        return;
      }
    } else {
      // Reached when the checks passed but WhatNow is missing or holds another text. Nothing
      // remains in the database, because check() rolled back.
      fixed_block(fh, kDeaNoAction, errbuf != nullptr && errmax >= 2 ? errbuf : UCNULL);
    }
    // 14.
    CmdDisconnect(conn);
    conn = nullptr;
    result = end_page(1);
  }();
  // The tags hang on the parse result and must go before the structure that points to them.
  if (info != nullptr) DeleteGenPgInfo(info->tags);
  std::free(info);
  std::free(form);
  std::free(form_name);
  DDLDeleteList(&definitions);
  DeleteEntries(count, entries);
  return result;
}
