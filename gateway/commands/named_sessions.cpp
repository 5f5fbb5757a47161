// Named sessions and results of the page generator (see named_sessions.h).
#include "gateway/commands/named_sessions.h"

#include <cstdlib>

#include "gateway/base/format.h"
#include "gateway/base/log.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/event_texts.h"
#include "gateway/commands/query_output.h"
#include "gateway/db/connection.h"
#include "gateway/db/result.h"
#include "gateway/forms/template_tags.h"

namespace {

// Counted in bytes: 500 two-byte characters and the terminator.
constexpr uint16_t kMessageSize = 1002;

// A parameter of the tag; NULL when it is missing or empty.
UCString* parameter(uint32_t count, Entry* entries, GpgCommand name) {
  return EntryWertasc(count, entries, GpgCommandTextArray[name - 1]);
}

bool given(const UCString* value) { return value != nullptr && uc_strlen(value) != 0; }

// A failure: the message into the page through ON-ERROR, and into the log
// when `logged`.
void report(GenPgState* state, const UCString* message, bool logged) {
  if (logged) LorVaLogUc(message);
  gpg_sql00_ON(state->fh, state->on_error, message);
}

// A failure of a fixed text, formatted with the name when it has "%us".
void report_text(GenPgState* state, const char* format, const UCString* name, bool logged) {
  // A format without "%us" leaves the name unused, so those callers pass NULL.
  UCString message[kMessageSize];
  uc_sprintfmax(sizeof message, message, format, name);
  report(state, message, logged);
}

// Storing cuts a name at the same limit, so a 120-character name still finds its own record. Two
// names that differ only behind character 100 count as the same.
bool same_name(const UCString* kept, const UCString* name) {
  return uc_strncmp(kept, name, kGpgNameChars) == 0;
}

// The caller must have taken the record out of the list first; the list is not touched here, and a
// link left behind would point to freed memory.
void free_result(GenPgResult* r) {
  ExitColNamesValues(r->columns);
  DbSqlClose(r->result, 0, nullptr);
  std::free(r);
}

// The results opened in the session must be gone by now, since their queries run on this
// connection and their records point to the session. The caller also unlinks the record.
void close_session(GenPgSession* session) {
  CmdDisconnect(session->connection);
  std::free(session);
}

}  // namespace

GenPgSession* GetGpgSession(GenPgState* state, const UCString* name) {
  if (!given(name)) return nullptr;
  // New records are put at the head, so the search meets the newest one first. A session kept
  // without a name is never returned, as an empty name is turned away above.
  for (GenPgSession* s = state->sessions; s != nullptr; s = s->next) {
    if (same_name(s->name, name)) return s;
  }
  return nullptr;
}

GenPgResult* GetGpgResult(GenPgState* state, const UCString* name) {
  if (!given(name)) return nullptr;
  for (GenPgResult* r = state->results; r != nullptr; r = r->next) {
    if (same_name(r->name, name)) return r;
  }
  return nullptr;
}

int DeleteGpgResultByName(GenPgState* state, const UCString* name) {
  GenPgResult* found = GetGpgResult(state, name);
  if (found == nullptr) return 0;
  // The walk holds the address of the pointer that leads to each record, so the head of the list
  // and a record in the middle are unlinked the same way.
  for (GenPgResult** link = &state->results; *link != nullptr; link = &(*link)->next) {
    if (*link == found) {
      *link = found->next;
      break;
    }
  }
  free_result(found);
  return 1;
}

void DeleteGpgResultsBySession(GenPgState* state, const GenPgSession* session) {
  if (session == nullptr) return;
  // The loop header has no step: after a removal *link already holds the next record, and stepping
  // as well would skip it. With A and B both of this session, link leads to B as soon as A is out.
  for (GenPgResult** link = &state->results; *link != nullptr;) {
    GenPgResult* r = *link;
    if (r->session == session) {
      *link = r->next;
      free_result(r);
    } else {
      link = &r->next;
    }
  }
}

void DeleteGpgResults(GenPgState* state) {
  while (state->results != nullptr) {
    GenPgResult* r = state->results;
    state->results = r->next;
    free_result(r);
  }
}

int DeleteGpgSession(GenPgState* state, const UCString* name) {
  GenPgSession* found = GetGpgSession(state, name);
  if (found == nullptr) return 0;
  // Results go first, while the session and its connection still exist.
  DeleteGpgResultsBySession(state, found);
  for (GenPgSession** link = &state->sessions; *link != nullptr; link = &(*link)->next) {
    if (*link == found) {
      *link = found->next;
      break;
    }
  }
  close_session(found);
  return 1;
}

void DeleteGpgSessions(GenPgState* state) {
  // Works on the records and not by name, because DeleteGpgSession would not find a session
  // without a name and the loop would never end.
  while (state->sessions != nullptr) {
    GenPgSession* s = state->sessions;
    DeleteGpgResultsBySession(state, s);
    state->sessions = s->next;
    close_session(s);
  }
}

int gpg_connect(OutputHandle*, uint32_t count, Entry* entries, GenPgState* state) {
  UCString* name = parameter(count, entries, kGpgNvSession);
  // A missing name finds nothing here, so a page may open several sessions without a name.
  if (GetGpgSession(state, name) != nullptr) {
    report_text(state, kGpgSessionExists, name, true);
    return 1;
  }
  // Zeroed memory leaves the name empty and terminated when the tag gives none.
  auto* session = static_cast<GenPgSession*>(std::calloc(1, sizeof(GenPgSession)));
  if (session == nullptr) {
    report_text(state, kMallocFailed, nullptr, true);
    return 1;
  }
  UCString message[kMessageSize] = {0};
  // The record is not in the list yet, so a failed connection needs no unlinking, just the free.
  if (!CmdConnect(&session->connection, nullptr, parameter(count, entries, kGpgNvServernode),
                  parameter(count, entries, kGpgNvServerdb), parameter(count, entries, kGpgNvUser),
                  parameter(count, entries, kGpgNvPassword), sizeof message, message)) {
    std::free(session);
    report(state, message, true);
    return 1;
  }
  // A session without a name is kept too: no tag can name it, and the end
  // of the page closes it.
  if (name != nullptr) uc_strcpymax(sizeof session->name, session->name, name, nullptr);
  gpg_sql00_ON(state->fh, state->on_success, nullptr);
  session->next = state->sessions;
  state->sessions = session;
  return 1;
}

int gpg_exec(OutputHandle*, uint32_t count, Entry* entries, GenPgState* state,
             uint32_t row_limit) {
  // Allocated before the statement runs, so that a lack of memory is reported with nothing
  // executed.
  auto* kept = static_cast<GenPgResult*>(std::calloc(1, sizeof(GenPgResult)));
  if (kept == nullptr) {
    report_text(state, kMallocFailed, nullptr, true);
    return 1;
  }
  uint32_t start_row = 1;
  // These are defaults; a start row or row limit in the tag takes their place.
  uint32_t max_rows = row_limit;
  if (const UCString* v = parameter(count, entries, kGpgNvStartrow)) start_row = uc_toul(v);
  if (const UCString* v = parameter(count, entries, kGpgNvMaxrows)) max_rows = uc_toul(v);
  UCString* result_name = parameter(count, entries, kGpgNvResult);
  UCString* session_name = parameter(count, entries, kGpgNvSession);
  const UCString* statement = parameter(count, entries, kGpgNvStatement);
  GenPgSession* session = GetGpgSession(state, session_name);
  UCString message[kMessageSize] = {0};
  Result* result = nullptr;
  int32_t info[2] = {0, 0};
  // The chain does the work in its conditions, and the first one that fails decides the report. A
  // result name already in use is refused before the statement runs. A missing result name is
  // reported only after DbResultInfo, because a statement without rows needs none.
  if (GetGpgResult(state, result_name) != nullptr) {
    report_text(state, kGpgResultExists, result_name, true);
  } else if (!given(session_name)) {
    report_text(state, kGpgNoSessionName, nullptr, true);
  } else if (session == nullptr) {
    report_text(state, kGpgNoSuchSession, session_name, true);
  } else if (!DbSqlOpen(&result, session->connection, statement != nullptr ? statement : UCNULL,
                        0, start_row, max_rows, sizeof message, message)) {
    report(state, message, true);
  } else if (!DbResultInfo(result, info, sizeof message, message)) {
    report(state, message, false);
  } else if (!info[1]) {
    // Its changes stay in the session's transaction.
    gpg_sql00_ON(state->fh, state->on_success, nullptr);
  } else if (!given(result_name)) {
    report_text(state, kGpgNoResultName, nullptr, false);
  } else if (!InitColNamesValues(result, &kept->columns, sizeof message, message)) {
    report(state, message, true);
  } else {
    uc_strcpymax(sizeof kept->name, kept->name, result_name, nullptr);
    kept->result = result;
    kept->session = session;
    kept->next = state->results;
    state->results = kept;
    // The one path that skips the cleanup below: the list now owns the record and its open result.
    // On the other paths both are released here, and result is still NULL if the chain stopped
    // before DbSqlOpen.
    return 1;
  }
  DbSqlClose(result, 0, nullptr);
  std::free(kept);
  return 1;
}

int gpg_result(OutputHandle* fh, uint32_t count, Entry* entries, GenPgState* state,
               uint32_t row_limit) {
  const UCString* name = parameter(count, entries, kGpgNvResult);
  if (!given(name)) {
    report_text(state, kGpgNoResultName, nullptr, true);
    return 1;
  }
  GenPgResult* r = GetGpgResult(state, name);
  if (r == nullptr) {
    report_text(state, kGpgNoSuchResult, name, true);
    return 1;
  }
  uint32_t row_count = row_limit;
  // By default the output goes on where the last tag stopped: after 20 rows read it starts at row
  // 21. gpg_sql_txt gets the address of rows_read, so the position is kept in the record between
  // tags.
  uint32_t start_row = r->rows_read + 1;
  if (const UCString* v = parameter(count, entries, kGpgNvCount)) row_count = uc_toul(v);
  if (const UCString* v = parameter(count, entries, kGpgNvStartrow)) start_row = uc_toul(v);
  UCString message[kMessageSize] = {0};
  int32_t info[2] = {0, 0};
  if (!DbResultInfo(r->result, info, sizeof message, message)) {
    report(state, message, false);
    return 1;
  }
  if (!info[1]) {
    gpg_sql00_ON(state->fh, state->on_success, nullptr);
    return 1;
  }
  gpg_sql_txt(fh, r->result, 0, 0, parameter(count, entries, kGpgNvFormat),
              parameter(count, entries, kGpgNvLead), parameter(count, entries, kGpgNvTrail),
              start_row, row_count, &r->rows_read, state, r->columns);
  return 1;
}

// An unknown session name ends the command before anything is closed. With both names given, the
// result is closed first and the session then committed and closed; with neither, nothing happens.
int gpg_close(OutputHandle*, uint32_t count, Entry* entries, GenPgState* state) {
  const UCString* session_name = parameter(count, entries, kGpgNvSession);
  const UCString* result_name = parameter(count, entries, kGpgNvResult);
  GenPgSession* session = GetGpgSession(state, session_name);
  if (given(session_name) && session == nullptr) {
    report_text(state, kGpgNoSuchSession, session_name, true);
    return 1;
  }
  if (given(result_name) && !DeleteGpgResultByName(state, result_name)) {
    report_text(state, kGpgNoSuchResult, result_name, true);
    return 1;
  }
  if (session != nullptr) {
    UCString message[kMessageSize] = {0};
    // The commit must come before the deletion, since giving the connection back rolls back what
    // is still open. If it fails, the session stays in the list and the page's end closes it; the
    // page gets the fixed text, not the database's message.
    if (!DbTransaction(session->connection, 1, sizeof message, message)) {
      report_text(state, kGpgCloseCommitFailed, nullptr, true);
      return 1;
    }
    DeleteGpgSession(state, session_name);
  }
  return 1;
}
