// The engine calls that closing a statement makes: the swap of the
// statement's long-column area around a runtime call, the drop of a parse
// id, and the close of the statement's cursor, with the text of a
// statement on a quoted cursor name. Both run their runtime calls
// under the reconnect check: a session that the kernel ended is opened
// again, and the drop is sent again on it.
#include <cstdio>
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr int32_t no_such_cursor = -4000;

}  // namespace

size_t pa30cursortext(const char* prefix, const char* cursor_name, char* out, size_t size) {
  size_t n = 0;
  const auto put = [&](char c) {
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = prefix; *p != '\0'; ++p) put(*p);
  put('"');
  for (const char* p = cursor_name; *p != '\0'; ++p) {
    if (*p == '"') put('"');
    put(*p);
  }
  put('"');
  out[n] = '\0';
  return n;
}

void pa30bpcruntime(api_esq_block* esq, stmt_block* stmt) {
  esq->sqlca.areas.long_area = stmt->sqlldp;
}

void pa30apcruntime(api_esq_block* esq, stmt_block* stmt) {
  stmt->sqlldp = esq->sqlca.areas.long_area;
}

void apedrprs(api_esq_block* esq, unsigned char* parsid, dbc_block* dbc, stmt_block* stmt) {
  apd_enter("apedrprs");
  apd_entry(apdk_parsid, "parsid", parsid);
  pa30bpcruntime(esq, stmt);
  unsigned char sent[parsid_size];
  std::memcpy(sent, parsid, parsid_size);
  ape_attempts(esq, dbc, [&] {
    unsigned char id[parsid_size];
    std::memcpy(id, sent, parsid_size);
    current_runtime_calls()->sqcldrp(&esq->sqlca, dbc->dbno, id);
  });
  pa30apcruntime(esq, stmt);
  std::memset(parsid, 0, parsid_size);
  aperetg(esq);
  apd_exit("apedrprs");
}

void apeclos(api_esq_block* esq, const char* cursor_name, dbc_block* dbc, stmt_block* stmt) {
  apd_enter("apeclos");
  apd_text("cursor_name", cursor_name);
  // Every character doubled, the frame and the NUL.
  char text[2 * cursor_name_size + 16];
  const auto length = static_cast<int16_t>(pa30cursortext("CLOSE ", cursor_name, text, sizeof text));
  int32_t scratch = 0;
  if (apmasda(&scratch, 1) == 1) {
    sqlcatype* ca = &esq->sqlca;
    const runtime_calls* rt = current_runtime_calls();
    unsigned char parsid[parsid_size] = {};
    pa30bpcruntime(esq, stmt);
    rt->sqclprs(ca, dbc->dbno, length, text, sqlda_of(scratch), parsid);
    if (apereconn(esq, dbc) == 1) {
      // The cursor went with the old session.
      ca->sqlcode = 0;
      aperetg(esq);
    } else {
      if (ca->sqlcode == 0) rt->sqclexe(ca, dbc->dbno, length, text, sqlda_of(scratch), parsid);
      if (ca->sqlcode == no_such_cursor) ca->sqlcode = 0;
      aperetg(esq);
      if (dbc->autocommit == 1) apecomm(esq, dbc);
    }
    pa30apcruntime(esq, stmt);
    apmfsda(scratch);
  }
  apd_exit("apeclos");
}
