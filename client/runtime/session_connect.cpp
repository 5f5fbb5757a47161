// Connect, release and cancel of a session, the CONNECT order and its
// effective values, SET FORMAT, and the drop of a parse id.
#include "client/runtime/session_connect.h"

#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/process.h"
#include "client/rte/session.h"
#include "client/rte/terminal.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"
#include "client/runtime/trace_files.h"

namespace {

// While the session area carries this kind, p03sendconnect leaves out both its IMPLICIT-CONNECT
// and its OPTION-CONNECT trace line.
inline constexpr int16_t connect_kind_analysed = 4;
inline constexpr int16_t connect_kind_done = 2;
// 1 + 24 + 1 + 18 bytes, which p03putconnect fills at offsets 0, 1, 25 and 26; a field of another
// width changes both this sum and the offsets behind it.
inline constexpr int32_t connect_part_size = 44;
// The CONNECT reply: the session's message code when the byte before it is 0.
inline constexpr int32_t reply_code_flag = 26;
inline constexpr int32_t reply_message_code = 27;

order_packet& packet_of(sqlcatype* sqlca) { return sqlca->areas.packet->packet; }

// Covers just the packet and session areas. The options and trace areas are not tested here, so
// code that touches them needs a condition of its own, as in date_lines_on.
bool areas_ready(const sqlcatype* sqlca) {
  return sqlca->areas.packet != nullptr && sqlca->areas.session != nullptr;
}

// Appends bytes to the text of the order being built.
void put(sqlcatype* sqlca, const void* bytes, int32_t n) {
  p03psqllinecmd(sqlca, bytes, 1, n, n);
}
// Trailing blanks of a literal are counted and sent too: "SET FORMAT  ANSI    " goes in as 20
// characters.
void put(sqlcatype* sqlca, const char* text) {
  put(sqlca, text, static_cast<int32_t>(std::strlen(text)));
}

// Isolation levels a mode leaves out of the CONNECT order.
bool isolation_left_out(int16_t mode, int16_t level) {
  // Only the order's text depends on this; the session entry keeps its level. Level 3, for
  // example, is sent in the DB2 mode and left out in the ANSI mode.
  switch (mode) {
    case sqlmode_corvan: return level == 10;
    case sqlmode_db2:
    case sqlmode_oracle:
    case sqlmode_zephy: return level == 1 || level == 10;
    case sqlmode_ansi: return level == 3 || level == 30;
    default: return false;
  }
}

// The 20-character SQLMODE piece of the CONNECT order.
const char* mode_piece(int16_t mode) {
  switch (mode) {
    case sqlmode_db2: return " SQLMODE DB2        ";
    case sqlmode_ansi: return " SQLMODE ANSI       ";
    case sqlmode_oracle: return " SQLMODE ORACLE     ";
    case sqlmode_zephy: return " SQLMODE ZEPHY      ";
    // Twenty blanks rather than an empty piece keep the text behind it at the same offset in every
    // mode.
    default: return "                    ";
  }
}

// One order of fixed text and optional variable part, with its exchange:
// request, and receive when the session is usable.
void exchange(sqlcatype* sqlca) {
  p03request(sqlca);
  // Looked up after the request, so a request that leaves the session in another state is not
  // followed by a receive.
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry != nullptr && entry->state == session_usable) p03receive(sqlca);
}

// Closes the current session's kernel connection without an order and
// without touching sqlcode or the session state.
void drop_connection(sqlcatype* sqlca) {
  // Meant for paths where an error is already set: p03sqlrelease would pass the outcome of the
  // release to p03lzuerror, while here it is dropped.
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr || entry->reference == 0) return;
  (void)sqlarelease(entry->reference);
  // Zero is the mark for "no connection". With the old number left in place p03_sqlconnect would
  // return early and never open a new one.
  entry->reference = 0;
}

bool date_lines_on(const sqlcatype* sqlca) {
  return sqlca->areas.options != nullptr && sqlca->areas.trace != nullptr &&
         sqlca->areas.options->time_lines == 1;
}

}  // namespace

// Fills the values in layers, a later one replacing an earlier one: unset marks, the session
// entry, then the session area. It is not a pure read, since it may also change entry->isolation,
// which p03putconnect reads after the call.
void p03gconninfo(sqlcatype* sqlca, connect_values* v) {
  std::memset(v, 0, sizeof *v);
  // Names are unset as blanks, not zeros, because p03putconnect finds a missing user with
  // field_is_blank.
  field_blank(v->user);
  field_blank(v->serverdb);
  field_blank(v->servernode);
  v->timeout = -1;
  v->cachelimit = -1;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) return;
  const sqlca_session_area* area = sqlca->areas.session;
  const bool session_1 = sqlca->areas.packet->current_session == 1;
  // p15optionsget presets no_option_connect to 1, and a connect option clears it. User, node,
  // database and time-out options therefore reach session 1 only.
  const bool option_connect = session_1 && sqlca->areas.options != nullptr &&
                              sqlca->areas.options->no_option_connect == 0;

  std::memcpy(v->user, entry->user, sizeof v->user);
  std::memcpy(v->cryptname, entry->cryptname, sizeof v->cryptname);
  std::memcpy(v->serverdb, entry->serverdb, sizeof v->serverdb);
  std::memcpy(v->servernode, entry->servernode, sizeof v->servernode);
  v->timeout = entry->timeout;
  if (option_connect) {
    // User and cryptname are replaced as a pair, so that an option user is not sent with the
    // password of the entry's user. With a blank option user both stay the entry's.
    if (!field_is_blank(area->user)) {
      std::memcpy(v->user, area->user, sizeof v->user);
      std::memcpy(v->cryptname, area->cryptname, sizeof v->cryptname);
    }
    if (!field_is_blank(area->servernode)) {
      std::memcpy(v->servernode, area->servernode, sizeof v->servernode);
    }
    if (!field_is_blank(area->serverdb)) {
      std::memcpy(v->serverdb, area->serverdb, sizeof v->serverdb);
    }
    if (area->timeout != -1) v->timeout = area->timeout;
  }
  // Unlike the option values above, this one is not tied to session 1 or to an option connect: a
  // session area limit other than -1 applies to whichever session is current.
  v->cachelimit = area->cachelimit != -1 ? area->cachelimit : entry->cachelimit;

  if (session_1) {
    // The order decides: with an initial level of 2 and an option level of 15 the entry ends at
    // 15; with both at -1 it keeps what it had.
    if (area->initial_isolation != -1) entry->isolation = area->initial_isolation;
    if (area->isolation != -1) entry->isolation = area->isolation;
  }
}

void p03putconnect(sqlcatype* sqlca) {
  if (!areas_ready(sqlca)) return;
  connect_values v;
  p03gconninfo(sqlca, &v);
  p03messcodeget(sqlca);
  char charset[sql_charset_width];
  sqlcharsetname(charset);
  p03cmdinit(sqlca, message_plain);
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  // Raised before the text is written: the error's message goes into the
  // reply text, which is the order's own text.
  const bool has_user = !field_is_blank(v.user);
  if (!has_user) p08setruntimeerror(sqlca, rte_missing_user);

  put(sqlca, "CONNECT \"");
  put(sqlca, v.user, sizeof v.user);
  put(sqlca, "\"");
  if (has_user) put(sqlca, " IDENTIFIED BY :A  ");
  put(sqlca, mode_piece(sqlca->velnomode));
  // p03gconninfo has already merged the option levels into the entry. A level of -1 sends no
  // ISOLATION LEVEL piece, and the kernel gets none from this order.
  int16_t level = entry != nullptr ? entry->isolation : -1;
  if (level >= 0 && !isolation_left_out(sqlca->velnomode, level)) {
    // A template with room for two digits at indexes 17 and 18. Level 3 changes index 18 only and
    // gives "LEVEL  3"; level 15 puts '1' at 17 and '5' at 18 and gives "LEVEL 15".
    char piece[] = " ISOLATION LEVEL  0 ";
    int tens = (level / 10) % 10;
    if (level >= 10) piece[17] = static_cast<char>('0' + tens);
    piece[18] = static_cast<char>('0' + level % 10);
    put(sqlca, piece);
  }
  char field[number_field_size];
  if (v.timeout != -1) {
    put(sqlca, " TIMEOUT  ");
    p05int2tochr12(v.timeout, field);
    // The put with a length sends the whole number field, so the field needs no terminating zero.
    put(sqlca, field, number_field_size);
  }
  if (v.cachelimit != -1) {
    put(sqlca, " CACHELIMIT ");
    p05int4tochr12(v.cachelimit, field);
    put(sqlca, field, number_field_size);
  }
  if (!field_is_blank(charset)) {
    put(sqlca, " TERMCHAR SET ");
    put(sqlca, charset, sizeof charset);
  }

  // The variable part: the defined byte and cryptname, the defined byte and
  // the terminal id.
  order_packet& packet = packet_of(sqlca);
  // The part begins right behind the text, so it can be written only after the last put; any later
  // put would run into it and move text_length away from its start.
  unsigned char* part = packet.text + packet.text_length;
  part[0] = 0;
  std::memcpy(part + 1, v.cryptname, sizeof v.cryptname);
  part[25] = ' ';
  sqltermid(reinterpret_cast<char*>(part + 26));
  packet.part_length = connect_part_size;
}

void p03_sqlconnect(sqlcatype* sqlca) {
  if (!areas_ready(sqlca) || sqlca->sqlcode < 0) return;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) {
    p08setruntimeerror(sqlca, p03nosessionerror(sqlca));
    return;
  }
  // An open connection is kept, which makes a second call harmless. p03sendconnect counts on this
  // when it decides by had_reference whether the connection is its own to close.
  if (entry->reference != 0) return;
  connect_values v;
  p03gconninfo(sqlca, &v);
  int32_t reference = 0;
  char errtext[sql_errtext_width];
  // Preset to a value other than 0, so that only a 0 stored by sqlaconnect counts as success.
  uint8_t result = 1;
  sqlaconnect(sqlca->areas.packet->process_id, v.servernode, v.serverdb, 0, &reference,
              errtext, &result);
  // The runtime environment names a failed connect too (11, -1): such a
  // number must never count as the session's connection.
  if (result == 0) entry->reference = reference;
  p03lzuerror(sqlca, result, phase_connect);
}

// Runs in two stages: first the kernel connection with its outcome, then the CONNECT order over
// it. When it stops before the order is sent, a connection opened here is closed again and one
// that was open before the call is kept.
void p03sendconnect(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!areas_ready(sqlca) || sqlca->sqlcode < 0) return;
  if (sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa)) {
    statement->warnings = 0;
  }
  sqlca_packet_area* area = sqlca->areas.packet;
  sqluid(&area->process_id);
  const sqlca_session_entry* before = sqlca_current_session(sqlca);
  // Remembered from before the connect, because the trace line further down tells by this state
  // why the session connects. Without an entry the usable state stands in and no such line is
  // written.
  const int16_t state = before != nullptr ? before->state : session_usable;

  // Has to be read before p03_sqlconnect, which stores the new reference in the same entry.
  const bool had_reference = before != nullptr && before->reference != 0;
  p08cmdtrace(sqlca, sqlxa);
  // The reply fields still in the packet belong to an earlier order and
  // are no result of this connect.
  if (sqlca->sqlcode == 0) {
    // p03returncodeget below would otherwise take over the old code, and the connect would end at
    // the sqlcode test without sending its order.
    area->packet.return_code = 0;
    area->packet.error_position = 0;
  }
  p03_sqlconnect(sqlca);
  p03returncodeget(sqlca, sqlxa);

  if (sqlca->sqlcode != 0) {
    // A connection opened here that no CONNECT order follows goes again.
    if (!had_reference) drop_connection(sqlca);
    if (date_lines_on(sqlca)) {
      sqlca_trace_area* trace = sqlca->areas.trace;
      p01xdattime(trace->start_date, trace->start_time);
      // No order ran, so the trace gets one moment as both start and end.
      std::memcpy(trace->end_date, trace->start_date, sizeof trace->end_date);
      std::memcpy(trace->end_time, trace->start_time, sizeof trace->end_time);
    }
    return;
  }

  p03putconnect(sqlca);
  // Comes before the sqlcode test on purpose of order: an order built with a blank user is still
  // traced, although it is not sent.
  if (command_trace_on(sqlca, sqlxa)) {
    if (sqlca->areas.session->connect_kind != connect_kind_analysed) {
      if (state == session_implicit) trace_put_line(sqlca, sqlxa, "IMPLICIT-CONNECT :  ", 20);
      if (state == session_option_connect) {
        trace_put_line(sqlca, sqlxa, "OPTION-CONNECT :    ", 20);
      }
    }
    sqlca->areas.trace->line_length = 0;
    p08varparttrace(sqlca, sqlxa);
  }
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (sqlca->sqlcode != 0) {
    // No CONNECT order goes out: the kernel connection goes again.
    if (!had_reference) drop_connection(sqlca);
    return;
  }
  exchange(sqlca);
  // A CONNECT that the kernel answered and refused: the connection goes.
  const int16_t code = area->packet.return_code;
  // Reached only when the exchange itself worked. Here the connection is released even if it was
  // open before the call. A reply of -8002 is treated like 0 and keeps the connection.
  if (sqlca->sqlcode == 0 && code != 0 && code != -8002) {
    p03sqlrelease(sqlca);
    if (entry != nullptr) entry->state = session_connect_again;
  }
}

void p03connect(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!areas_ready(sqlca)) return;
  p03sendconnect(sqlca, sqlxa);
  // Set after a failed connect as well, and only after p03sendconnect, which still needs the
  // earlier kind for its trace lines.
  sqlca->areas.session->connect_kind = connect_kind_done;
  const order_packet& reply = packet_of(sqlca);
  if (sqlca->sqlcode != 0 || reply.return_code != 0) return;
  // Must happen before p03setformat, which builds its order in the same packet and so destroys the
  // CONNECT reply. The code sits at index 27, so a text of at least 28 bytes is needed.
  if (sqlca_session_entry* entry = sqlca_current_session(sqlca)) {
    if (reply.text_length > reply_message_code && reply.text[reply_code_flag] == 0) {
      entry->message_code = reply.text[reply_message_code];
    }
  }
  p03setformat(sqlca, sqlxa);
  p03setlanguage(sqlca, sqlxa);
  // Looks at the last reply only: where SET LANGUAGE was sent, its reply has taken the place of
  // the one to SET FORMAT.
  if (sqlca->sqlcode == 0 && packet_of(sqlca).return_code != 0) {
    p08setruntimeerror(sqlca, rte_set_format);
  }
}

void p03setformat(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!areas_ready(sqlca) || sqlca->sqlcode != 0) return;
  int16_t mode = sqlca->velnomode;
  bool internal = mode == sqlmode_ansi || mode == sqlmode_oracle || mode == sqlmode_zephy;
  p03cmdinit(sqlca, internal ? message_internal_plain : message_plain);
  put(sqlca, "SET FORMAT  ANSI    ");
  p08cmdtrace(sqlca, sqlxa);
  exchange(sqlca);
}

void p03setlanguage(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!areas_ready(sqlca) || sqlca->sqlcode != 0 || sqlca->areas.packet->component[0] == 'R') {
    return;
  }
  p03cmdinit(sqlca, message_plain);
  put(sqlca, "SET LANGUAGE        ");
  order_packet& packet = packet_of(sqlca);
  // Copies four bytes without the literal's terminating zero; they lie behind the text as the
  // variable part, so text_length stays unchanged.
  std::memcpy(packet.text + packet.text_length, " ENG", 4);
  packet.part_length = 4;
  p08cmdtrace(sqlca, sqlxa);
  exchange(sqlca);
}

void p03release(sqlcatype* sqlca) {
  if (!areas_ready(sqlca)) return;
  // After an earlier error no COMMIT WORK RELEASE is sent, but the connection is closed all the
  // same.
  if (sqlca->sqlcode >= 0) {
    p03cmdinit(sqlca, message_plain);
    put(sqlca, "COMMIT WORK RELEASE ");
    exchange(sqlca);
    // Reads the reply to the commit before the connection goes, so that a refused commit reaches
    // sqlcode.
    p03returncodeget(sqlca, sqlca_xa(sqlca));
  }
  p03sqlrelease(sqlca);
}

void p03sqlrelease(sqlcatype* sqlca) {
  if (!areas_ready(sqlca)) return;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  // Stays 1 when there is nothing to release, and p03lzuerror turns that into the error for a
  // missing connection.
  uint8_t result = 1;
  if (entry != nullptr && entry->reference != 0) result = sqlarelease(entry->reference);
  p03lzuerror(sqlca, result, phase_release);
  // Emptied even when the release failed, so the number is not used again; a second release then
  // reports a missing connection.
  if (entry != nullptr) entry->reference = 0;
}

// Sends no order and leaves the packet alone, so it does not disturb an order being built there.
// The reference stays, and the session remains connected.
void p03cancel(sqlcatype* sqlca) {
  if (!areas_ready(sqlca)) return;
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  uint8_t result = 1;
  if (entry != nullptr && entry->reference != 0) result = sqlacancel(entry->reference);
  p03lzuerror(sqlca, result, phase_cancel);
}

void p03dropparsid(sqlcatype* sqlca, sqlxatype*, unsigned char* parsid) {
  if (!areas_ready(sqlca)) return;
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  bool none = true;
  for (int i = 0; i < parsid_size; ++i) none = none && parsid[i] == 0;
  unsigned char kind = parsid[parsid_kind];
  if ((sqlca->sqlcode >= 0 || sqlca->sqlcode == -8) && entry != nullptr &&
      entry->reference != 0 && kind != 1 && kind != 2 && !none) {
    // The drop uses the session's one packet: a reply the caller still needs must be read before
    // this call. The reply to the drop itself is not moved into sqlcode here.
    p03cmdinit(sqlca, message_plain);
    put(sqlca, "DROP PARSEID        ");
    order_packet& packet = packet_of(sqlca);
    std::memcpy(packet.text + packet.text_length, parsid, parsid_size);
    packet.part_length = parsid_size;
    exchange(sqlca);
  }
  // Clearing the id makes a repeated drop harmless, since an all-zero id sends nothing.
  std::memset(parsid, 0, parsid_size);
}
