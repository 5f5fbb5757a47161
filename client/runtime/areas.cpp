// Set-up, reset and release of the communication area's companion areas,
// the sender id, and the session entries found through the image.
#include "client/runtime/areas.h"

#include <cstring>

#include "client/runtime/first_contact.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/zeroed_memory.h"

namespace {

// Frees what the areas record holds, except the long-column area.
void release_areas(sqlca_areas* a) {
  // The entries hang on the session area and go first, as their addresses would be lost with it.
  // The null checks let this run on a record that p03pointerinit filled only in part.
  if (a->session != nullptr) {
    for (auto*& entry : a->session->entries) sqlca_release(&entry);
    sqlca_release(&a->session);
  }
  sqlca_release(&a->packet);
  if (a->options != nullptr) {
    sqlca_release(&a->options->slow_scratch);
    sqlca_release(&a->options);
  }
  sqlca_release(&a->macros);
  if (a->mfetch != nullptr) {
    for (auto& entry : a->mfetch->entries) sqlca_release(&entry.reply);
    sqlca_release(&a->mfetch);
  }
  sqlca_release(&a->trace);
}

}  // namespace

sqlca_session_entry* sqlca_session(sqlcatype* sqlca, int dbno) {
  // Session numbers count from 1 and the array from 0: session 3 is entries[2]. A current session
  // of 0, none chosen, ends here as nullptr.
  if (dbno < 1 || dbno > sqlca_sessions || sqlca->areas.session == nullptr) return nullptr;
  return sqlca->areas.session->entries[dbno - 1];
}

sqlca_session_entry* sqlca_current_session(sqlcatype* sqlca) {
  if (sqlca->areas.packet == nullptr) return nullptr;
  return sqlca_session(sqlca, sqlca->areas.packet->current_session);
}

void p03pointerinit(sqlcatype* sqlca, uint8_t* ok) {
  std::memset(static_cast<void*>(sqlca), 0, sizeof *sqlca);
  // The areas are collected in a zeroed local record and handed over only when complete, so a
  // failure can release exactly what was obtained while `sqlca` still holds no address.
  sqlca_areas fresh{};
  bool all = sqlca_allocate_zeroed(&fresh.session);
  // `all` in the condition keeps the loop from touching the session area when its own allocation
  // failed.
  for (int i = 0; all && i < sqlca_sessions; ++i) {
    all = sqlca_allocate_zeroed(&fresh.session->entries[i]);
  }
  all = all && sqlca_allocate_zeroed(&fresh.packet) && sqlca_allocate_zeroed(&fresh.options) &&
        sqlca_allocate_zeroed(&fresh.macros) && sqlca_allocate_zeroed(&fresh.mfetch) &&
        sqlca_allocate_zeroed(&fresh.trace);
  if (!all) {
    release_areas(&fresh);
    *ok = 0;
    return;
  }
  sqlca->areas = fresh;
  *ok = 1;
}

void p03pointerfree(sqlcatype* sqlca) {
  release_areas(&sqlca->areas);
  // This clears the addresses beside the image too, including that of the long-column area, which
  // release_areas did not free.
  std::memset(static_cast<void*>(sqlca), 0, sizeof *sqlca);
}

void p03senderid(int16_t language, sqlca_packet_area* packet_area) {
  const char* id = language == language_call    ? "10010ODB"
                   : language == language_cobol ? "10010COB"
                                                : "10010CPC";
  // Exactly 8 characters are copied, without the terminating zero.
  std::memcpy(packet_area->sender_id, id, sizeof packet_area->sender_id);
}

void p03sqlcaareainit(sqlcatype* sqlca) {
  sqlca->sqlcode = 0;
  if (sqlca->sqlerrml != 0) {
    sqlca->sqlerrml = 0;
    field_blank(sqlca->sqlerrmc);
  }
  if (sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy) {
    // This must follow the blanking above, which would overwrite the zero byte.
    sqlca->sqlerrmc[0] = '\0';
  }
  std::memcpy(sqlca->sqlerrp, sqlerrp_not_set, sizeof sqlca->sqlerrp);
  for (auto& d : sqlca->sqlerrd) d = 0;
  if (sqlca->sqlwarn[0] != ' ') field_blank(sqlca->sqlwarn);
  field_blank(sqlca->sqlresultname);
  // The halt check stands last because the resets above would erase the error it sets.
  p01xhaltcheck(sqlca);
}
