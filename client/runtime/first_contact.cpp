// The first-contact check with the global and the module initialisation,
// the process start through the runtime environment, the session entries
// from the stored connect parameters, the halt, the mass-fetch reset and
// the long-column area, and the set-up of statement profiling after a
// connect.
#include "client/runtime/first_contact.h"

#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/process.h"
#include "client/rte/user_key_file.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/runtime_options.h"
#include "client/runtime/statement_profile.h"
#include "client/runtime/zeroed_memory.h"

namespace {

// The halt of the runtime environment, once per process, and the message
// of the error that caused it, which every later call gets again.
struct halt_record {
  // Set by p01xhalt and never cleared, so a halt lasts until the process ends.
  bool halted = false;
  // Stays false after a halt for which no text was saved; p01xhaltcheck then leaves the text that
  // p08setruntimeerror gave.
  bool has_message = false;
  int16_t sqlerrml = 0;
  char sqlerrmc[70] = {};
};
// One record serves all communication areas: a halt met through one of them refuses calls through
// the others too.
halt_record halt;

// The long-column area is left out on purpose of this test, because p01elvcallocate creates it
// during the global initialisation.
bool areas_ready(const sqlcatype* sqlca) {
  const sqlca_areas& a = sqlca->areas;
  return a.session != nullptr && a.packet != nullptr && a.options != nullptr &&
         a.macros != nullptr && a.mfetch != nullptr && a.trace != nullptr;
}

}  // namespace

void p01xcheck(sqlcatype* sqlca, sqlxatype* sqlxa) {
  // This comes before the area test and the eye-catchers, so that a module first seen after the
  // halt is not initialised on a finished runtime environment.
  if (p01xhaltcheck(sqlca)) {
    sqlxa->xa_check = 1;
    return;
  }
  if (!areas_ready(sqlca)) {
    // The areas were never set up (or their set-up failed): nothing to
    // initialise, and nothing may be written through them.
    p08setruntimeerror(sqlca, rte_memory);
    sqlxa->xa_check = 1;
    return;
  }
  // The language has to be in the image before p01_g_init, which reads it from there to choose the
  // mass-fetch count and the form of sqlcaid.
  sqlca->sqlcaxa.xa_language = sqlxa->xa_language;
  if (!field_holds(sqlxa->xa_eyecatcher, sqlxa_eyecatcher)) {
    // The two eye-catchers are tested separately: a second module that uses an initialised
    // communication area gets only its own part set up, and the sessions and options already there
    // survive.
    if (!field_holds(sqlca->sqlcaeye, sqlca_eyecatcher)) p01_g_init(sqlca, sqlxa);
    p01_l_init(sqlca, sqlxa);
    sqlxa->xa_check = 0;
  } else {
    sqlxa->xa_check = 1;
    // The count bounds the use of the 18-entry table, so a value of 50 set by the program becomes
    // 18.
    if (sqlca->sqlmfcount > sqlca_mfetch_entries) sqlca->sqlmfcount = sqlca_mfetch_entries;
  }
}

void p01_g_init(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_areas& a = sqlca->areas;
  int16_t language = sqlca->sqlcaxa.xa_language;

  // The preset 1 is what remains when p03sqlos gets an answer outside 0 to 4.
  sqlxa->xa_os_kind = 1;
  p03sqlos(&sqlxa->xa_os_kind);
  a.packet->current_session = 1;
  sqlca->sqlmfcount = language == language_call ? sqlca_mfetch_entries : 1;

  std::memcpy(sqlca->sqlcaid, sqlca_id, sizeof sqlca->sqlcaid);
  sqlca->sqlcabc = sqlca_image_size;
  sqlca->sqlcode = 0;
  sqlca->sqlerrml = 0;
  field_blank(sqlca->sqlerrmc);
  sqlca->sqlerrmc[0] = '\0';
  std::memcpy(sqlca->sqlerrp, sqlerrp_not_set, sizeof sqlca->sqlerrp);
  for (auto& d : sqlca->sqlerrd) d = 0;
  field_blank(sqlca->sqlwarn);
  std::memcpy(sqlca->sqlcaeye, sqlca_eyecatcher, sizeof sqlca->sqlcaeye);
  field_blank(a.trace->tracefile);

  // This follows the clearing of sqlcode and sqlerrmc above, which would otherwise wipe out a
  // runtime error raised here.
  p01elvcallocate(sqlca, sqlxa);
  // For C the zero byte ends sqlcaid as a string after at most five characters.
  if (language == language_c) sqlca->sqlcaid[5] = '\0';

  a.macros->change_counter = 0;
  for (auto& m : a.macros->entries) m.length = 0;
  field_blank(a.session->user);

  p03sqlinit(sqlca, 'R');
  p03senderid(language, a.packet);

  // The start of the virtual files may change the pool value, so it goes through a local variable
  // and is written back.
  int32_t pool = a.trace->pool;
  uint8_t ok = 0;
  sqlfinit(1, &pool, &ok);
  a.trace->pool = pool;

  p03gaxuserinit(sqlca);
  a.packet->current_session = 1;
  a.session->initial_isolation = -1;
  a.options->switch_count = 0;

  // Only the options raise -883 here; an earlier error of the long-column
  // area (-747) is no reason to halt.
  int32_t before = sqlca->sqlcode;
  p15optionsget(sqlca);
  // The earlier code is compared so that only a -883 raised by the options halts. The text is
  // copied out of the communication area because later calls overwrite it there, while
  // p01xhaltcheck must return it each time.
  if (sqlca->sqlcode == -883 && before != -883) {
    p01xhalt(6);
    halt.has_message = true;
    halt.sqlerrml = sqlca->sqlerrml;
    std::memcpy(halt.sqlerrmc, sqlca->sqlerrmc, sizeof halt.sqlerrmc);
  }

  p01xbinit(sqlca);
  sqlca->sqlword184 = 1;
  sqlca->sqlword180 = 0;
  sqlca->sqlword188 = 0;
  sqlca->velnomode = sqlmode_unset;
  a.options->default_trace_kind = 1;
  field_blank(a.options->tracefile);
  sqlresult(0);
}

// The eye-catcher written here makes the next p01xcheck of this module take its short path. The
// options area is written without a test, so it must exist; p01xcheck has made sure of that.
void p01_l_init(sqlcatype* sqlca, sqlxatype* sqlxa) {
  std::memcpy(sqlxa->xa_eyecatcher, sqlxa_eyecatcher, sizeof sqlxa->xa_eyecatcher);
  sqlxa->xa_trace_kind = 0;
  field_blank(sqlxa->xa_prog_name);
  // The program name starts as the single character T, and the length 1 must agree with it.
  sqlxa->xa_prog_name[0] = 'T';
  sqlxa->xa_prog_length = 1;
  field_blank(sqlxa->xa_modul_name);
  sqlxa->xa_modul_length = 0;
  sqlca->areas.options->module_kind_switch = 1;
  sqlca->areas.options->module_kind_selector = 1;
}

void p03sqlinit(sqlcatype* sqlca, char component) {
  char name[sql_component_width];
  std::memset(name, ' ', sizeof name);
  name[0] = component;
  sqlca_packet_area* packet = sqlca->areas.packet;
  std::memset(packet->component, ' ', sizeof packet->component);
  packet->component[0] = component;
  packet->trace_file_state = 2;
  sqlinit(name, nullptr);
}

void p03sqlos(int16_t* kind) {
  uint8_t os = 0;
  sqlos(&os);
  // An answer of 4 is stored as 5, while 5 or more changes nothing, so the caller must preset the
  // value.
  if (os <= 4) *kind = static_cast<int16_t>(os + 1);
}

// Reference 0 is what p01xprofinit takes as no kernel connection, and profile flag 1 as old
// profile rows still to be deleted.
void p03sessionreset(sqlca_session_entry* e) {
  e->reference = 0;
  e->state = 0;
  e->isolation = -1;
  field_blank(e->user);
  field_blank(e->serverdb);
  field_blank(e->userkey);
  field_blank(e->servernode);
  field_blank(e->atname);
  field_blank(e->sqlmode);
  std::memset(e->cryptname, 0, sizeof e->cryptname);
  e->timeout = -1;
  e->cachelimit = -1;
  e->message_code = ' ';
  e->swap_kind = ' ';
  e->profile_flag = 1;
}

// The reset comes before the read because p03sqlgetuser leaves the entry alone when it finds
// nothing, and the blank user then ends the reading. With users in stored entries 1 and 2 only,
// sessions 1 to 3 are read and 4 to 8 are just reset.
void p03gaxuserinit(sqlcatype* sqlca) {
  bool reading = true;
  for (int16_t s = 1; s <= sqlca_sessions; ++s) {
    sqlca_session_entry* e = sqlca_session(sqlca, s);
    p03sessionreset(e);
    if (!reading) continue;
    p03sqlgetuser(sqlca, s, s);
    reading = !field_is_blank(e->user);
  }
}

void p03sqlgetuser(sqlcatype* sqlca, int16_t index, int16_t session) {
  sqlca_session_entry* e = sqlca_session(sqlca, session);
  if (e == nullptr) return;
  xuser_entry xu;
  char text[sql_errtext_width];
  uint8_t ok = 0;
  sqlindexuser(index, &xu, text, &ok);
  // The entry is filled only from a successful read; otherwise xu is not used. The message in text
  // is dropped, so a missing entry raises no error in sqlca.
  if (ok == 1) {
    std::memcpy(e->userkey, xu.xu_key, sizeof e->userkey);
    std::memcpy(e->user, xu.xu_user, sizeof e->user);
    std::memcpy(e->cryptname, xu.xu_password, sizeof e->cryptname);
    std::memcpy(e->servernode, xu.xu_servernode, sizeof e->servernode);
    std::memcpy(e->serverdb, xu.xu_serverdb, sizeof e->serverdb);
    std::memcpy(e->sqlmode, xu.xu_sqlmode, sizeof e->sqlmode);
    e->cachelimit = xu.xu_cachelimit;
    e->timeout = xu.xu_timeout;
    e->isolation = xu.xu_isolation;
  }
}

// The exit code is stored before the runtime environment is finished. The caller saves any message
// afterwards, as p01_g_init does.
void p01xhalt(uint8_t code) {
  sqlresult(code);
  sqlfinish(0);
  halt.halted = true;
}

bool p01xhalted() { return halt.halted; }

bool p01xhaltcheck(sqlcatype* sqlca) {
  if (!halt.halted) return false;
  // The general error is set first and the saved text laid over it, so sqlcode comes from the
  // runtime error and the wording from the option analysis.
  p08setruntimeerror(sqlca, rte_invalid_options);
  if (halt.has_message) {
    sqlca->sqlerrml = halt.sqlerrml;
    std::memcpy(sqlca->sqlerrmc, halt.sqlerrmc, sizeof sqlca->sqlerrmc);
  }
  return true;
}

void p01xbinit(sqlcatype* sqlca) {
  sqlca_mfetch_table* t = sqlca->areas.mfetch;
  if (t == nullptr) return;
  t->resultset_counter = 0;
  t->word1 = 1;
  for (auto& e : t->entries) {
    e.free = 1;
    e.resultset_number = 0;
    // A copy that is already there is kept, and so stays marked as there;
    // marking it missing would have it allocated a second time.
    e.no_reply_copy = e.reply == nullptr ? 1 : 0;
    std::memset(e.resultset_id, 0, sizeof e.resultset_id);
  }
}

void p01xballocate(sqlcatype* sqlca, int32_t entry) {
  sqlca_mfetch_table* t = sqlca->areas.mfetch;
  if (t == nullptr || entry < 1 || entry > sqlca_mfetch_entries) return;
  sqlca_mfetch_entry& e = t->entries[entry - 1];
  // The mark is cleared only once a buffer is there, so a failed allocation leaves it at 1 and the
  // next call tries again.
  if (e.no_reply_copy != 1) return;
  if (e.reply == nullptr) {
    uint8_t ok = 0;
    sqlallocat(order_packet_max, &e.reply, &ok);
    if (ok == 0) return;
  }
  e.no_reply_copy = 0;
}

void p01elvcallocate(sqlcatype* sqlca, sqlxatype* sqlxa) {
  // A reference to the pointer in sqlca, so that the new area is recorded there and not in a local
  // copy.
  sqlca_long_area*& area = sqlca->areas.long_area;
  if (area == nullptr && !sqlca_allocate_zeroed(&area)) {
    p08runtimeerror(sqlca, sqlxa, rte_value_buffer_short);
    return;
  }
  area->input_count = 0;
  area->output_count = 0;
  area->current_hostvar = 0;
  area->current_descriptor = 0;
  area->not_long = 1;
  // An area that has its buffer keeps it, instead of losing it to a new one.
  if (area->buffer == nullptr && !sqlca_allocate_zeroed(&area->buffer)) {
    p08runtimeerror(sqlca, sqlxa, rte_value_buffer_short);
  }
}

void p01dlvcinit(sqlcatype* sqlca) {
  sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr) return;
  area->input_count = 0;
  area->output_count = 0;
  area->current_hostvar = 0;
  area->current_descriptor = 0;
  area->not_long = 1;
  area->put_value_mode = 0;
  for (int16_t& word : area->saved) word = 0;
  // The buffer may be missing after a failed allocation, while the area itself exists.
  if (area->buffer != nullptr) area->buffer->parameter = 0;
}

void p01elvcfree(sqlcatype* sqlca) {
  sqlca_long_area*& area = sqlca->areas.long_area;
  if (area == nullptr) return;
  // The buffer goes first, since its only pointer here lies in the area that is released next.
  sqlca_release(&area->buffer);
  sqlca_release(&area);
}

void p01xprofinit(sqlcatype* sqlca, sqlxatype* sqlxa) {
  const sqlca_options_area* options = sqlca->areas.options;
  sqlca_packet_area* area = sqlca->areas.packet;
  // Leaving before the first clock call keeps the add and subtract calls below in pairs.
  if (options == nullptr || area == nullptr ||
      (options->profile_kind != 0 && options->profile_kind != 11)) {
    return;
  }
  p03sqlclock(sqlca, clock_add);
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry != nullptr && entry->profile_flag == 1 && entry->reference != 0) {
    // Taken before p16init, so that an error left by the connect can be told from one of the
    // deletion and is not replaced.
    const bool reported = sqlca->sqlcode != 0;
    uint8_t result = 0;
    p16init(entry->reference, area->sender_id, &area->packet, entry->user, sqlxa->xa_prog_name,
            sqlxa->xa_language, &result);
    const int16_t code = area->packet.return_code;
    // Code 100 means that no row was found. Both codes count only with result 0; with another
    // result the return code does not excuse the failure.
    const bool nothing_to_delete = result == 0 && (code == 100 || code == -4004);
    if (!reported && !nothing_to_delete) p03sysproferror(sqlca, result);
    // With any error in sqlcode, even one from the connect, the flag stays 1 and a later call
    // deletes again.
    if (sqlca->sqlcode == 0) entry->profile_flag = 0;
  }
  // The clock goes on from here, so that the set-up is not counted.
  p03sqlclock(sqlca, clock_subtract);
}
