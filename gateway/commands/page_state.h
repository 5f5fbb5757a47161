// The page state of one page-generator run: the settings that the option
// tags of a template change for every later tag (the event texts ON-ERROR,
// ON-SUCCESS and ON-NOTFOUND, the table option, the list format, lead and
// trail, the header-row flag, the list start row and row limit) and the
// named sessions and results that SQL_CONNECT and SQL_EXEC keep open across
// tags. The template run and the web query each make one, run their tags
// against it, and end it with GenPgEndPage.
//
// Texts are owned by the state (heap copies of exactly their size, NULL for
// none); a setting holds from the tag that sets it to the end of the page.
#pragma once

#include <cstdint>

#include "gateway/base/cgi.h"
#include "gateway/base/ucstring.h"

struct GenPgSession;
struct GenPgResult;

struct GenPgState {
  OutputHandle* fh;          // the page's output handle
  UCString* on_error;        // SQL_ONERROR
  UCString* on_success;      // SQL_ONSUCCESS
  UCString* on_notfound;     // SQL_ONNOTFOUND
  UCString* table_option;    // SQL_TAB_OPTION
  UCString* list_format;     // SQL_LIST_FORMAT
  UCString* list_lead;       // SQL_LIST_LEAD
  UCString* list_trail;      // SQL_LIST_TRAIL
  GenPgSession* sessions;    // named sessions, newest first
  GenPgResult* results;      // named results, newest first
  uint32_t header_row;       // 1: tables get a header row of column names
  uint32_t list_start_row;   // 0 = not set
  uint32_t list_row_limit;   // 0 = not set
  // 1: database values and column names are HTML-escaped when written. The
  // template run leaves them as they are (they are the template author's
  // content); the web query, whose statement comes from the request, sets it.
  uint32_t escape_values;
};

// The state at the start of a page: the output handle, no texts, no
// sessions or results, header row on, start row and row limit not set,
// values not escaped.
void InitGenPgState(GenPgState* state, OutputHandle* fh);
// Sets one of the state's texts: an empty or NULL text removes it; otherwise
// the field becomes a copy of exactly the text's size. When memory fails the
// field has no text and the result is 0 with "Malloc failed.".
int GenPgSetText(UCString** field, const UCString* text, uint16_t errmax, UCString* errbuf);
// The end of the page: every named result is closed, then every named
// session, whose transaction is rolled back before its connection is given
// back; the texts are freed. The state is as InitGenPgState left it, with
// the same output handle.
void GenPgEndPage(GenPgState* state);
