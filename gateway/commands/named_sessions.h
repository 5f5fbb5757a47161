// Named sessions and results of the page generator: SQL_CONNECT opens a
// database session under a name, SQL_EXEC runs a statement in it and keeps
// a query's result under a name, SQL_RESULT writes further rows of a named
// result, SQL_CLOSE closes a result, or commits and closes a session. A
// page can so show a result in pieces between other text, or run several
// statements as one transaction. What the page leaves open is closed at its
// end (GenPgEndPage), a session's transaction then rolled back.
//
// The commands take their parameters from the tag's name = value entries
// ("SQL_NV_SESSION" and so on; a missing or empty value is not given) and
// report every failure inside the page through ON-ERROR, most of them also
// in the log. Names are kept and compared over their first 100 characters,
// exactly; the newest record of a name counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/entries.h"
#include "gateway/base/ucstring.h"
#include "gateway/commands/column_list.h"
#include "gateway/commands/page_state.h"

struct Connection;
struct Result;

// Characters of a session or result name that count.
constexpr size_t kGpgNameChars = 100;

struct GenPgSession {
  UCString name[2 * (kGpgNameChars + 1)];  // longer names cut
  Connection* connection;                  // taken through the session pools
  GenPgSession* next;
};

struct GenPgResult {
  UCString name[2 * (kGpgNameChars + 1)];
  Result* result;          // the open query
  GenPgSession* session;   // in which it was opened
  GenPgResult* next;
  uint32_t rows_read;      // rows read from the result so far
  ColNameValue* columns;   // the values of the row read last
};

// Messages of the named sessions.
inline constexpr const char kGpgSessionExists[] = "Session (%us) already exists";
inline constexpr const char kGpgResultExists[] = "Result (%us) already exists";
inline constexpr const char kGpgNoSessionName[] = "Sessionname not specified";
inline constexpr const char kGpgNoSuchSession[] = "Session (%us) does not exist";
inline constexpr const char kGpgNoResultName[] = "Resultname not specified";
inline constexpr const char kGpgNoSuchResult[] = "Result (%us) does not exist";
inline constexpr const char kGpgCloseCommitFailed[] = "Internal Error";

// The four commands, with the tag's entries and the page's row limit (0: no
// limit). Each returns 1; what went wrong is in the page and the log.
int gpg_connect(OutputHandle* fh, uint32_t count, Entry* entries, GenPgState* state);
int gpg_exec(OutputHandle* fh, uint32_t count, Entry* entries, GenPgState* state,
             uint32_t row_limit);
int gpg_result(OutputHandle* fh, uint32_t count, Entry* entries, GenPgState* state,
               uint32_t row_limit);
int gpg_close(OutputHandle* fh, uint32_t count, Entry* entries, GenPgState* state);

// The record of that name, or NULL (also for a name not given).
GenPgSession* GetGpgSession(GenPgState* state, const UCString* name);
GenPgResult* GetGpgResult(GenPgState* state, const UCString* name);
// Closes the session's results, takes it out of the list and gives its
// connection back (rolled back); 1, or 0 when there is no such session.
int DeleteGpgSession(GenPgState* state, const UCString* name);
// Takes the result out of the list, frees its column list and closes it; 1,
// or 0 when there is none.
int DeleteGpgResultByName(GenPgState* state, const UCString* name);
// Closes every result opened in the session; nothing for NULL.
void DeleteGpgResultsBySession(GenPgState* state, const GenPgSession* session);
// Closes every result, or every session as DeleteGpgSession does; the list
// is empty afterwards.
void DeleteGpgResults(GenPgState* state);
void DeleteGpgSessions(GenPgState* state);
