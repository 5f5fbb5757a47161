// The commands behind the page generator's tags (see tag_commands.h).
#include "gateway/commands/tag_commands.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/base/html_escape.h"
#include "gateway/base/log.h"
#include "gateway/commands/column_list.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/event_texts.h"
#include "gateway/commands/named_sessions.h"
#include "gateway/commands/page_includes.h"
#include "gateway/commands/query_output.h"
#include "gateway/db/connection.h"
#include "gateway/db/result.h"
#include "gateway/forms/template_tags.h"
#include "gateway/forms/text_units.h"

namespace {

using forms_text::unit_at;

// Carries out one command of the page generator and writes its outcome into the page. GenStmt is
// the entry: it writes the debug comment first, then branches on the command number. One-shot SQL
// goes through run_one_shot to gpg_sql, which connects, runs the statement, writes rows, commits
// and disconnects; named-session commands get their text parsed into entries first. Options set by
// earlier tags live in GenPgState and shape the later ones, so tag order matters. SQL failures are
// reported in the page through ON-ERROR and do not change GenStmt's result.
constexpr uint16_t kMessageSize = 1000;

// Texts are stored as two bytes per character, low byte first, and end with a zero pair. Hence the
// final 0, 0 here and the factor 2 wherever a character index becomes an offset.
const UCString kTableLead[] = {'<', 0, 'T', 0, 'A', 0, 'B', 0, 'L', 0, 'E', 0, ' ', 0,
                               'B', 0, 'O', 0, 'R', 0, 'D', 0, 'E', 0, 'R', 0, '>', 0, 0, 0};
const UCString kTableTrail[] = {'<', 0, '/', 0, 'T', 0, 'A', 0, 'B', 0, 'L', 0, 'E', 0, '>', 0, 0, 0};

bool is_cvn(int32_t command) {
  return command == kGpgSqlTabCvn || command == kGpgSqlTxtCvn || command == kGpgSqlByteCvn ||
         command == kGpgSqlListCvn;
}

// These commands take name=value texts, so shown_argument has to look for password values in them.
bool has_parameters(int32_t command) {
  return command == kGpgSqlExec || command == kGpgSqlConnect || command == kGpgSqlClose ||
         command == kGpgSqlResult || command == kGpgSqlDebug;
}

// A growing UCString of the debug comment's text.
struct Units {
  std::vector<UCString> bytes;
  void put(unsigned u) {
    // Low byte first, matching the layout that unit_at reads back.
    bytes.push_back(static_cast<UCString>(u & 0xFF));
    bytes.push_back(static_cast<UCString>(u >> 8));
  }
  // n counts characters, not bytes.
  void put(const UCString* t, size_t n) {
    for (size_t i = 0; i < n; ++i) put(unit_at(t, i));
  }
  // Appends the terminator on each call, so call it once, after the last put. The pointer is into
  // the vector and dies with it or with the next put.
  const UCString* text() {
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes.data();
  }
};

const UCString kHidden[] = {'?', 0, 0, 0};

// The text of the debug comment before escaping: the password field of a
// CVN text (between its third and fourth colon) and every password value
// of a parameter text shown as "?"; a parameter text that stops parsing is
// hidden from there on, since what follows may be a password the command
// never read.
void shown_argument(int32_t command, const UCString* text, Units* out) {
  const size_t length = uc_strlen(text);
  if (is_cvn(command)) {
    size_t colons = 0;
    for (size_t i = 0; i < length; ++i) {
      const unsigned u = unit_at(text, i);
      // Skips characters between the third colon and the next one, so the length of the password
      // does not show either. With "n:d:u:pw:SELECT 1" the output is "n:d:u:?:SELECT 1".
      if (colons == 3 && u != ':') continue;  // the password field
      // The increment runs for colons alone. At the third one the "?" goes out at once, so an
      // empty password looks the same as a filled one; the fourth colon falls through and is
      // copied.
      if (u == ':' && ++colons == 3) {
        out->put(u);
        out->put(kHidden, 1);
        continue;
      }
      out->put(u);
    }
    return;
  }
  if (!has_parameters(command)) {
    out->put(text, length);
    return;
  }
  const UCString* p = text;
  uint32_t skip = 0;
  uint32_t n = 0;
  while (GetName(p, &skip, &n)) {
    int32_t parameter = 0;
    // The scanners' offsets count characters, so they are doubled to move the pointer.
    const bool known = WhatSqlExecTag(p + 2 * skip, n, &parameter) != 0;
    const UCString* pair = p;
    uint32_t is_skip = 0;
    uint32_t is_length = 0;
    uint32_t value_skip = 0;
    uint32_t value_length = 0;
    int quoted = 0;
    UCString* value = nullptr;
    const UCString* after_name = p + 2 * (skip + n);
    // The steps depend on each other: the sign is looked for only after a known name, and the
    // value only after a sign. An unknown name therefore counts as unparsable.
    const bool ok = known && GetIs(after_name, &is_skip, &is_length) &&
                    GetValue(after_name + 2 * (is_skip + is_length), &value_skip, &value_length,
                             &quoted, &value);
    // GetValue hands back an allocated value that is not needed here. Freeing it before the test
    // covers both outcomes, and it is still NULL when GetValue was not reached.
    std::free(value);
    if (!ok) {
      // The pair's name is not written either; the pairs before it are already out.
      out->put(kHidden, 1);
      return;
    }
    // Everything up to the value, blanks and sign included, is copied as it stands. With skip 1,
    // name 4, is_skip 1, sign 1 and value_skip 1 the head is 8 characters; a value of 5 puts the
    // next pair 26 bytes further on.
    const size_t head = skip + n + is_skip + is_length + value_skip;
    out->put(pair, head);
    if (parameter == kGpgNvPassword) {
      out->put(kHidden, 1);
    } else {
      out->put(pair + 2 * head, value_length);
    }
    p = pair + 2 * (head + value_length);
  }
  out->put(p, uc_strlen(p));
}

void debug_comment(OutputHandle* fh, int32_t command, const UCString* text) {
  Units shown;
  shown_argument(command, text, &shown);
  const UCString* argument = shown.text();
  const size_t size = html_EscapedSize(argument);
  auto* escaped = static_cast<UCString*>(std::malloc(size));
  // Without memory the debug comment is dropped and the command still runs.
  if (escaped == nullptr) return;
  html_Escape(argument, size, escaped);
  // Command numbers start at 1 and the array at 0. The range test keeps an unknown number from
  // indexing outside the array.
  const UCString* name =
      command >= 1 && command <= kGpgCommandCount ? UcGpgCommandTextArray[command - 1].text : UCNULL;
  uc_fhprintf(fh, "<!-- GenPg Command=%us\n Arg=%us \n", name, static_cast<const UCString*>(escaped));
  uc_fhprintf(fh, "-->\n");
  std::free(escaped);
}

// The connection values of a CVN text, or none.
struct Login {
  // After a CVN split these point into the tag's text and are not freed here. For the other
  // commands they stay NULL, which selects the default database.
  UCString* node = nullptr;
  UCString* db = nullptr;
  UCString* user = nullptr;
  UCString* password = nullptr;
  UCString* statement = nullptr;
};

// SQL_LIST and SQL_LIST_CVN: the start row and row limit of the state, set
// at the first list and kept for the later ones.
void run_list(GenPgState* state, Login* login, const UCString* statement, uint32_t row_limit,
              int debug) {
  // 0 means not set. A value from a start-row or max-rows tag therefore wins, and setting 0 there
  // brings back the default at the next list.
  if (state->list_start_row == 0) state->list_start_row = 1;
  // With a default of 50 at the first list, a later list keeps 50 even if it is called with a
  // row_limit of 20.
  if (state->list_row_limit == 0) state->list_row_limit = row_limit;
  gpg_sql(state->fh, login->node, login->db, login->user, login->password, statement, 1,
          state->list_start_row, state->list_row_limit, 0, 0, state->list_format,
          state->list_lead, state->list_trail, state, debug);
}

// Runs a one-shot command on its connection values.
void run_one_shot(int32_t command, GenPgState* state, Login* login, const UCString* statement,
                  uint32_t row_limit, int debug) {
  switch (command) {
    case kGpgSqlTab:
    case kGpgSqlTabCvn:
      gpg_sql00(state->fh, login->node, login->db, login->user, login->password, statement, 1, 1,
                row_limit, state->table_option, state->header_row, state, debug);
      break;
    case kGpgSqlTxt:
    case kGpgSqlTxtCvn:
      gpg_sql00(state->fh, login->node, login->db, login->user, login->password, statement, 0, 1,
                row_limit, nullptr, 0, state, debug);
      break;
    case kGpgSqlByte:
    case kGpgSqlByteCvn:
      // With text_output 0 gpg_sql writes through gpg_sql_byte, which gets neither the row, table
      // nor format arguments, so the 1 for table_form has no effect.
      gpg_sql(state->fh, login->node, login->db, login->user, login->password, statement, 0, 1,
              row_limit, 0, 1, nullptr, nullptr, nullptr, state, debug);
      break;
    // GenStmt passes just the two list commands beyond the cases above. A new one-shot command
    // needs its own case or it runs as a list.
    default:
      run_list(state, login, statement, row_limit, debug);
      break;
  }
}

// Returns the address of the state's field so that GenPgSetText can replace the pointer. The cases
// must match the option commands GenStmt sends here, since the others give NULL.
UCString** option_text(GenPgState* state, int32_t command) {
  switch (command) {
    case kGpgSqlOnerror:
      return &state->on_error;
    case kGpgSqlOnsuccess:
      return &state->on_success;
    case kGpgSqlOnnotfound:
      return &state->on_notfound;
    case kGpgSqlTabOption:
      return &state->table_option;
    case kGpgSqlListFormat:
      return &state->list_format;
    case kGpgSqlListLead:
      return &state->list_lead;
    case kGpgSqlListTrail:
      return &state->list_trail;
    default:
      return nullptr;
  }
}

void run_named(int32_t command, const UCString* text, GenPgState* state, uint32_t row_limit) {
  uint32_t count = 0;
  Entry* entries = nullptr;
  // A text that does not parse still runs the command, with no entries; the reset keeps a partly
  // filled result from being used or deleted below.
  if (!GetSqlExecNameValues(text, 0, &count, &entries)) {
    count = 0;
    entries = nullptr;
  }
  switch (command) {
    case kGpgSqlExec:
      gpg_exec(state->fh, count, entries, state, row_limit);
      break;
    case kGpgSqlConnect:
      gpg_connect(state->fh, count, entries, state);
      break;
    case kGpgSqlClose:
      gpg_close(state->fh, count, entries, state);
      break;
    default:
      gpg_result(state->fh, count, entries, state, row_limit);
      break;
  }
  // The entries last until the command returns, so nothing may keep a pointer into them.
  DeleteEntries(count, entries);
}

}  // namespace

int gpg_extract_dbinfo(UCString* text, UCString** node, UCString** db, UCString** user,
                       UCString** password, UCString** statement) {
  if (text == nullptr) return 0;
  // Positions are collected first and the text is written to only once four are found, which
  // leaves a text with too few colons unchanged.
  size_t cuts[4];
  size_t found = 0;
  const size_t length = uc_strlen(text);
  // Stops at the fourth colon, so colons in the statement survive. None of the four values can
  // contain one: a colon in the password would end it early.
  for (size_t i = 0; i < length && found < 4; ++i) {
    if (unit_at(text, i) == ':') cuts[found++] = i;
  }
  if (found < 4) return 0;
  // Zeroing both bytes of each colon ends the field before it. "n:d:u:p:SELECT 1" has cuts 1, 3, 5
  // and 7, so the fields start at bytes 0, 4, 8 and 12 and the statement at 16.
  for (size_t cut : cuts) text[2 * cut] = text[2 * cut + 1] = 0;
  UCString* fields[4] = {text, text + 2 * (cuts[0] + 1), text + 2 * (cuts[1] + 1),
                         text + 2 * (cuts[2] + 1)};
  for (UCString* field : fields) uc_trim(field);
  *node = fields[0];
  *db = fields[1];
  *user = fields[2];
  *password = fields[3];
  *statement = text + 2 * (cuts[3] + 1);
  return 1;
}

int gpg_sql00(OutputHandle* fh, UCString* node, UCString* db, UCString* user, UCString* password,
              const UCString* statement, uint32_t table_form, uint32_t start_row,
              uint32_t row_limit, const UCString* table_option, uint32_t header_row,
              GenPgState* state, int debug) {
  if (!table_form) {
    return gpg_sql(fh, node, db, user, password, statement, 1, start_row, row_limit, header_row,
                   0, nullptr, UCNULL, UCNULL, state, debug);
  }
  // Only NULL selects the default lead; an empty option would give "<TABLE >".
  if (table_option == nullptr) {
    return gpg_sql(fh, node, db, user, password, statement, 1, start_row, row_limit, header_row,
                   1, nullptr, kTableLead, kTableTrail, state, debug);
  }
  // sizeof counts the 8 characters of "<TABLE >" and the terminator. For "BORDER=1" that is 2 * (8
  // + 9) = 34 bytes, exactly "<TABLE BORDER=1>" and its zero pair.
  const size_t size = 2 * (uc_strlen(table_option) + sizeof "<TABLE >");
  auto* lead = static_cast<UCString*>(std::malloc(size));
  // This fails before connecting, so the statement has not run.
  if (lead == nullptr) {
    gpg_sql00_ON_asc(fh, state->on_error, kMallocFailed);
    return 0;
  }
  uc_sprintfmax(size, lead, "<TABLE %us>", table_option);
  const int r = gpg_sql(fh, node, db, user, password, statement, 1, start_row, row_limit,
                        header_row, 1, nullptr, lead, kTableTrail, state, debug);
  std::free(lead);
  return r;
}

int gpg_sql(OutputHandle* fh, UCString* node, UCString* db, UCString* user, UCString* password,
            const UCString* statement, uint32_t text_output, uint32_t start_row,
            uint32_t row_limit, uint32_t header_row, uint32_t table_form,
            const UCString* format, const UCString* lead, const UCString* trail,
            GenPgState* state, int /*debug*/) {
  UCString message[kMessageSize] = {0};
  Connection* connection = nullptr;
  // Without a connection there is nothing to close or roll back, hence the early return. This is
  // the one failure here that also goes to the log.
  if (!CmdConnect(&connection, nullptr, node, db, user, password, sizeof message, message)) {
    LorVaLogUc(message);
    gpg_sql00_ON(fh, state->on_error, message);
    return 0;
  }
  Result* result = nullptr;
  int32_t info[2] = {0, 0};
  bool committed = false;
  if (!DbSqlOpen(&result, connection, statement, 0, start_row, row_limit, sizeof message,
                 message)) {
    gpg_sql00_ON(fh, state->on_error, message);
  } else if (!DbResultInfo(result, info, sizeof message, message)) {
    gpg_sql00_ON(fh, state->on_error, message);
  } else if (!info[1]) {
    // No rows: the statement's success is its commit.
    DbSqlClose(result, 0, nullptr);
    // Cleared so that the common close at the end does not get the closed result again.
    result = nullptr;
    // The commit comes before the page text, because ON-SUCCESS must not appear for work that was
    // rolled back.
    committed = DbTransaction(connection, 1, sizeof message, message) != 0;
    gpg_sql00_ON(fh, committed ? state->on_success : state->on_error,
                 committed ? nullptr : message);
  } else if (text_output) {
    ColNameValue* list = nullptr;
    if (!InitColNamesValues(result, &list, sizeof message, message)) {
      gpg_sql00_ON(fh, state->on_error, message);
    } else {
      uint32_t rows_read = 0;
      gpg_sql_txt(fh, result, header_row, table_form, format, lead, trail, 0, row_limit,
                  &rows_read, state, list);
      ExitColNamesValues(list);
      // The rows are already in the page by now, so on a failed commit the ON-ERROR text follows
      // them.
      committed = DbTransaction(connection, 1, sizeof message, message) != 0;
      if (!committed) gpg_sql00_ON(fh, state->on_error, message);
    }
  } else {
    gpg_sql_byte(fh, result, state);
    committed = DbTransaction(connection, 1, sizeof message, message) != 0;
    if (!committed) gpg_sql00_ON(fh, state->on_error, message);
  }
  // Reached by each path after a successful connect; the result is closed before its connection is
  // given back.
  DbSqlClose(result, 0, nullptr);
  // The disconnect rolls back what was not committed.
  CmdDisconnect(connection);
  return committed ? 1 : 0;
}

int GenStmt(int32_t command, UCString* text, const char* template_dir, int debug,
            uint32_t row_limit, GenPgState* state, uint16_t errmax, UCString* errbuf) {
  if (text == nullptr) text = const_cast<UCString*>(UCNULL);
  // Must come before the switch: the CVN split overwrites the colons, and the comment needs the
  // whole text to find the password field.
  if (debug) debug_comment(state->fh, command, text);
  Login login;
  switch (command) {
    case kGpgSqlTab:
    case kGpgSqlTxt:
    case kGpgSqlByte:
    case kGpgSqlList:
      run_one_shot(command, state, &login, text, row_limit, debug);
      return 1;
    case kGpgSqlTabCvn:
    case kGpgSqlTxtCvn:
    case kGpgSqlByteCvn:
    case kGpgSqlListCvn:
      if (!gpg_extract_dbinfo(text, &login.node, &login.db, &login.user, &login.password,
                              &login.statement)) {
        uc_ascstrcpymax(errmax, errbuf, kGpgBadArgument, nullptr);
        return 0;
      }
      run_one_shot(command, state, &login, login.statement, row_limit, debug);
      return 1;
    case kGpgSqlOsfile:
    case kGpgSqlDbfile:
      return gpg_include(command, text, template_dir, state, errmax, errbuf);
    case kGpgSqlEcho:
      uc_fhwrite(text, uc_strlen(text), state->fh);
      return 1;
    case kGpgSqlOnerror:
    case kGpgSqlOnsuccess:
    case kGpgSqlOnnotfound:
    case kGpgSqlTabOption:
    case kGpgSqlListFormat:
    case kGpgSqlListLead:
    case kGpgSqlListTrail:
      return GenPgSetText(option_text(state, command), text, errmax, errbuf);
    case kGpgSqlTabNohead:
      // Stays in force for later tables until a head tag sets it again; the text form ignores it.
      state->header_row = 0;
      return 1;
    case kGpgSqlTabHead:
      state->header_row = 1;
      return 1;
    case kGpgSqlListStartrow:
      state->list_start_row = uc_toul(text);
      return 1;
    case kGpgSqlListMaxrows:
      state->list_row_limit = uc_toul(text);
      return 1;
    case kGpgSqlExec:
    case kGpgSqlConnect:
    case kGpgSqlClose:
    case kGpgSqlResult:
      run_named(command, text, state, row_limit);
      return 1;
    // A command without a case, such as kGpgSqlDebug, writes at most its debug comment and counts
    // as done.
    default:
      return 1;
  }
}
