// The page state of one page-generator run (see page_state.h).
#include "gateway/commands/page_state.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/commands/named_sessions.h"

// Overwrites the pointers without freeing anything, so a state that owns texts, results or
// sessions has to give them up first, as GenPgEndPage does.
void InitGenPgState(GenPgState* state, OutputHandle* fh) {
  std::memset(state, 0, sizeof *state);
  state->fh = fh;
  state->header_row = 1;
}

int GenPgSetText(UCString** field, const UCString* text, uint16_t errmax, UCString* errbuf) {
  const size_t n = text != nullptr ? uc_strlen(text) : 0;
  if (n == 0) {
    std::free(*field);
    *field = nullptr;
    return 1;
  }
  // Units take two bytes: a text of 3 characters needs 8, its zero unit included. The block may
  // move, so `text` must not point into *field.
  auto* block = static_cast<UCString*>(std::realloc(*field, 2 * (n + 1)));
  if (block == nullptr) {
    // A failed realloc leaves the old block allocated, so it is freed here.
    std::free(*field);
    *field = nullptr;
    uc_ascstrcpymax(errmax, errbuf, kMallocFailed, nullptr);
    return 0;
  }
  std::memcpy(block, text, 2 * (n + 1));
  *field = block;
  return 1;
}

void GenPgEndPage(GenPgState* state) {
  DeleteGpgResults(state);
  DeleteGpgSessions(state);
  UCString** texts[] = {&state->on_error,    &state->on_success, &state->on_notfound,
                        &state->table_option, &state->list_format, &state->list_lead,
                        &state->list_trail};
  for (UCString** text : texts) {
    std::free(*text);
    *text = nullptr;
  }
  OutputHandle* fh = state->fh;
  // InitGenPgState clears this flag, so it is carried across the reset.
  const uint32_t escape = state->escape_values;
  InitGenPgState(state, fh);
  state->escape_values = escape;
}
