// The engine call of a fetch: the FETCH text of a cursor and its parse
// and execute by the SQL runtime, which delivers the row into the column
// sqlda's host variables (the statement's value buffer).
//
// A FETCH of the next row is parsed once per open cursor and its parse id
// executed again for every further row. Its leading F asks the runtime for
// a mass fetch: the first execute brings a block of rows, the following
// ones are answered from it. Where mass fetch cannot serve, the F is
// blanked into a plain FETCH, one order per row.
#include <cstdio>
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/value_text.h"
#include "client/runtime/areas.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr int32_t code_unknown_parsid = -8;
constexpr int32_t code_too_many_ffetch = -705;
constexpr size_t parsid_kind_byte = 10;
constexpr unsigned char parsid_kind_no_mass_fetch = '-';
constexpr int16_t fetch_kind_next = 3;  // the runtime's fetch kind NEXT

bool parsid_set(const unsigned char* parsid) {
  for (size_t i = 0; i < parsid_size; ++i) {
    if (parsid[i] != 0) return true;
  }
  return false;
}

// Result columns of a LONG type: two or more cannot be served by a mass
// fetch.
int long_columns(const stmt_block* stmt) {
  const attr_array* entries = attr_of(stmt->output_attr_handle);
  if (entries == nullptr) return 0;
  const uint16_t n = stmt->number_cols < stmt->col_capacity ? stmt->number_cols : stmt->col_capacity;
  int count = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (apgislong(entries[i].sql_type)) ++count;
  }
  return count;
}

// The internal-statement word of the module area for the length of the
// call, and the statement's long-column area in the sqlca.
class fetch_frame {
 public:
  fetch_frame(api_esq_block* esq, stmt_block* stmt) : esq_(esq), stmt_(stmt) {
    sqlca_xa(&esq_->sqlca)->xa_internal = 1;
    pa30bpcruntime(esq_, stmt_);
  }
  ~fetch_frame() {
    pa30apcruntime(esq_, stmt_);
    sqlca_xa(&esq_->sqlca)->xa_internal = 0;
  }
  fetch_frame(const fetch_frame&) = delete;
  fetch_frame& operator=(const fetch_frame&) = delete;

 private:
  api_esq_block* esq_;
  stmt_block* stmt_;
};

// The parse of the FETCH into `parsid` with the column sqlda, whose
// entries (with the host addresses of the row set-up) are kept around it:
// the parse writes its own description over them. A refused mass fetch
// makes the text a plain FETCH, parsed once more. False when the copy of
// the entries cannot be had; nothing is sent then.
bool parse_fetch(api_esq_block* esq, const dbc_block* dbc, char* text, int16_t length,
                 unsigned char* parsid) {
  sqldatype* columns = esq->column_sqlda;
  const uint16_t n = columns->sqln > 0 ? static_cast<uint16_t>(columns->sqln) : 0;
  int32_t saved = 0;
  if (apmasda(&saved, n) != 1) return false;
  pa30varcp(sqlda_of(saved), columns);
  sqlcatype* ca = &esq->sqlca;
  const runtime_calls* rt = current_runtime_calls();
  rt->sqclprs(ca, dbc->dbno, length, text, columns, parsid);
  if (ca->sqlcode == code_too_many_ffetch) {
    text[0] = ' ';
    apd_counted("text", text, length);
    rt->sqclprs(ca, dbc->dbno, length, text, columns, parsid);
  }
  pa30varcp(columns, sqlda_of(saved));
  apmfsda(saved);
  return true;
}

}  // namespace

int16_t pa30mkfetchstr(char (&out)[fetch_text_size], const char* cursor_name, uint16_t fetch_type,
                       int32_t position) {
  const char* prefix = "FFETCH ";
  char positioned[32];
  switch (fetch_type) {
    case fetch_type_first:
      prefix = "FFETCH FIRST ";
      break;
    case fetch_type_last:
      prefix = "FFETCH LAST ";
      break;
    case fetch_type_prior:
      prefix = "FFETCH PREV ";
      break;
    case fetch_type_absolute:
    case fetch_type_relative:
    case fetch_type_bookmark:
      std::snprintf(positioned, sizeof positioned, "FFETCH POS(%ld) ", static_cast<long>(position));
      prefix = positioned;
      break;
    default:
      break;
  }
  return static_cast<int16_t>(pa30cursortext(prefix, cursor_name, out, sizeof out));
}

int16_t apefetc(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, const uint16_t* state,
                int16_t fetch_type, int32_t position) {
  apd_enter("apefetc");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  apd_value<apdk_sword>("fetch_type", fetch_type);
  apd_value<apdk_sdword>("position", position);
  apd_value<apdk_uword>("state", *state);
  int16_t result = 1;
  {
    const fetch_frame frame(esq, stmt);
    char text[fetch_text_size];
    const int16_t length =
        pa30mkfetchstr(text, stmt->cursor_name, static_cast<uint16_t>(fetch_type), position);
    if (stmt->parsid[parsid_kind_byte] == parsid_kind_no_mass_fetch || long_columns(stmt) >= 2) {
      text[0] = ' ';
    }
    apd_counted("text", text, length);
    const bool next = fetch_type == fetch_type_next;
    unsigned char scratch[parsid_size] = {};
    unsigned char* parsid = next ? stmt->fetch_parsid : scratch;
    bool parse = !next || !parsid_set(parsid) || *state != stmt_positioned;
    sqlcatype* ca = &esq->sqlca;
    for (int execution = 1; execution <= engine_attempts; ++execution) {
      if (parse) {
        if (!parse_fetch(esq, dbc, text, length, parsid)) {
          result = 0;
          break;
        }
        apd_entry(apdk_parsid, "parsid", parsid);
        if (ca->sqlcode != 0) break;
      }
      if (next) esq->column_sqlda->sqlfetchkind = fetch_kind_next;
      current_runtime_calls()->sqclexe(ca, dbc->dbno, length, text, esq->column_sqlda, parsid);
      if (ca->sqlcode != code_unknown_parsid) break;
      parse = true;
    }
    // The cursor went with the old session: the time-out is the outcome.
    const bool ended = ca->sqlcode == code_timeout || ca->sqlcode == code_timeout_70;
    if (result == 1 && ended && apereconn_keeping(esq, dbc) == 1) ca->sqlcode = code_timeout;
  }
  if (result == 1) aperetg(esq);
  apd_exit("apefetc");
  apd_value<apdk_sword>("result", result);
  return result;
}
