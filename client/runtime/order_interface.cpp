// The building blocks of a request, the request/receive pair with the check
// of every reply's lengths, and the mapping of the runtime environment's
// results to session states and runtime errors.
#include "client/runtime/order_interface.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "client/rte/blank_fields.h"
#include "client/rte/process.h"
#include "client/rte/session.h"
#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/trace_files.h"
#include "client/support/moves.h"

namespace {


// Null when the communication area has no packet area, so each caller in this file tests the
// result before using it.
order_packet* packet_of(sqlcatype* sqlca) {
  return sqlca->areas.packet != nullptr ? &sqlca->areas.packet->packet : nullptr;
}

// Text and variable part of a packet being built, as 0 to 8240 each.
int32_t text_length(const order_packet& packet) {
  // Clamping keeps a negative or oversized stored length from becoming an offset outside the text
  // buffer.
  return std::clamp<int32_t>(packet.text_length, 0, order_text_max);
}

// Appends n bytes to the text through the bounded move.
void append_text(order_packet* packet, const void* bytes, int32_t n) {
  if (n <= 0) return;
  int32_t at = text_length(*packet);
  // `at` counts from 0 while s10mv takes 1-based positions, hence at + 1. With 12 bytes of text
  // and n = 3, the new bytes land in text[12] to text[14] and the length becomes 15.
  s10mv(n, order_text_max, bytes, 1, packet->text, at + 1, n);
  packet->text_length = static_cast<int16_t>(at + n);
}

// Date and time of the runtime environment into the trace area, for the
// date and time lines of the trace.
bool date_lines_on(const sqlcatype* sqlca) {
  // p03request and p03receive rely on this test for their access to the trace area, which they use
  // without a null check of their own.
  const sqlca_areas& a = sqlca->areas;
  return a.trace != nullptr && a.trace->fileno != 0 && a.options != nullptr &&
         a.options->time_lines == 1;
}

bool profiling_processor_time(const sqlcatype* sqlca) {
  return sqlca->areas.options != nullptr &&
         sqlca->areas.options->profile_kind == profile_with_processor_time;
}

// Message types whose texts carry the end sign.
bool text_order(int16_t type) {
  // order_send must ask this before p03changemesstyp runs: the internal types 23 and 27 are not in
  // the list, so a converted order would keep its end sign.
  return type == message_plain || type == message_parse || type == 3 || type == 11 || type == 18;
}

// ---- Descriptions of a precompiled statement's parameters --------------------------------

bool among(int16_t value, std::initializer_list<int16_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// The 4-byte description of one element of a host variable: data type,
// length or digits, and two more bytes.
void describe_element(int16_t host_type, int32_t length, int16_t fraction, unsigned char* d) {
  auto set = [d](int a, int b, int c = 0, int e = 0) {
    d[0] = static_cast<unsigned char>(a);
    d[1] = static_cast<unsigned char>(b);
    d[2] = static_cast<unsigned char>(c);
    d[3] = static_cast<unsigned char>(e);
  };
  // A length in one byte below 256, else in bytes 3 and 4, low byte first
  // (0 above 32767).
  auto with_length = [&](int kind) {
    if (length >= 0 && length < 256) {
      set(kind, length);
    } else {
      // Length 40 gives the bytes kind, 40, 0, 0. Length 300 gives kind, 0, 44, 1, since 300 = 1 *
      // 256 + 44. A negative length ends up here too and is sent as 0.
      int32_t n = length >= 0 && length <= 32767 ? length : 0;
      set(kind, 0, n & 0xFF, n >> 8);
    }
  };
  // Every branch fills all four bytes, the last one for types in no list, so that p03modulnameput
  // can advance by four for each element. Type 4 with length 7 and fraction 2, for example, gives
  // 0, 7, 2, 0.
  if (among(host_type, {0, 16})) {
    set(15, 5);
  } else if (among(host_type, {1, 17})) {
    set(16, 10);
  } else if (host_type == 2) {
    set(1, 6);
  } else if (host_type == 3) {
    set(1, 15);
  } else if (among(host_type, {4, 5, 22, 23, 24})) {
    set(0, std::clamp<int32_t>(length, 0, 255), std::clamp<int32_t>(fraction, 0, 255));
  } else if (among(host_type, {6, 7, 10, 15, 20, 30})) {
    with_length(2);
  } else if (among(host_type, {8, 9, 21, 26, 27})) {
    with_length(3);
  } else if (among(host_type, {33, 34})) {
    set(16, 18);
  } else {
    set(24, 0);
  }
}

}  // namespace

// ---- Building a request ----------------------------------------------------------------

void p03packetinit(sqlcatype* sqlca, int16_t message_type) {
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) return;
  // This has to come before the lookup of the session entry, which goes by the current session.
  if (area->current_session == 0) area->current_session = 1;
  order_packet& packet = area->packet;
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  // Without an entry the packet gets the same values, 0 and 2, that p03messcodeget stores before a
  // CONNECT.
  packet.message_code = entry != nullptr ? entry->message_code : 0;
  packet.swap_kind = entry != nullptr ? entry->swap_kind : 2;
  packet.message_type = message_type;
  std::memcpy(packet.sender_id, area->sender_id, sizeof packet.sender_id);
  // The buffer may still hold the previous reply, and the append routines continue at text_length.
  // Without this reset a new request would be added behind old reply text.
  packet.text_length = 0;
  packet.part_length = 0;
  packet.return_code = 0;
  packet.error_position = 0;
}

// p03packetinit alone leaves sqlcode as it stands, and order_send sends nothing while sqlcode is
// not 0.
void p03cmdinit(sqlcatype* sqlca, int16_t message_type) {
  p03packetinit(sqlca, message_type);
  p03sqlcaareainit(sqlca);
}

// Only the session entry changes. The packet takes these values over at the next p03packetinit, so
// this call belongs before it.
void p03messcodeget(sqlcatype* sqlca) {
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) return;
  entry->message_code = 0;
  entry->swap_kind = 2;
}

void p03changemesstyp(sqlcatype* sqlca) {
  order_packet* packet = packet_of(sqlca);
  if (packet == nullptr || sqlca->sqlcaxa.xa_internal != 1) return;
  if (packet->message_type == message_plain) packet->message_type = message_internal_plain;
  if (packet->message_type == message_parse) packet->message_type = message_internal_parse;
}

// A negative n appends nothing and one above 20 counts as 20. Unlike the routines that take the
// whole communication area, this one does not test `area` for null.
void p03p1cmd(sqlca_packet_area* area, const char* literal, int16_t n) {
  append_text(&area->packet, literal, std::clamp<int32_t>(n, 0, 20));
}

void p03pccmd(sqlca_packet_area* area, char character) {
  append_text(&area->packet, &character, 1);
}

void p03psqllinecmd(sqlcatype* sqlca, const void* source, int32_t position, int32_t n,
                    int32_t size) {
  order_packet* packet = packet_of(sqlca);
  if (packet == nullptr || n <= 0) return;
  int64_t text = packet->text_length;
  int64_t part = packet->part_length;
  // The sum is taken in 64 bits, so a huge n cannot wrap around and pass. With 8000 bytes of text
  // and 200 of variable part, n = 40 still fits and n = 41 is refused. Negative lengths left in
  // the packet are refused the same way.
  if (text < 0 || part < 0 || text + part + n > order_text_max) {
    p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_statement_too_long);
    return;
  }
  // `size` bounds the read from the source just as order_text_max bounds the write.
  s10mv(size, order_text_max, source, position, packet->text, static_cast<int32_t>(text) + 1, n);
  packet->text_length = static_cast<int16_t>(text + n);
}

void p03pparsid(sqlca_packet_area* area, const unsigned char* parsid) {
  append_text(&area->packet, parsid, parsid_size);
}

void p03gparsid(const sqlca_packet_area* area, unsigned char* parsid) {
  const order_packet& packet = area->packet;
  int32_t text = packet.text_length;
  int32_t part = packet.part_length;
  // The variable part starts directly behind the text, so with a text length of 5 the id is bytes
  // 5 to 16. The last condition keeps the copy inside the buffer whatever lengths the packet
  // holds.
  if (text >= 0 && part >= parsid_size && text + parsid_size <= order_text_max) {
    std::memcpy(parsid, packet.text + text, parsid_size);
  } else {
    // The caller's old id is overwritten too, so a reply without an id cannot leave a stale one
    // behind.
    std::memset(parsid, 0, parsid_size);
  }
}

void p03modulnameput(sqlcatype* sqlca, sqlxatype* sqlxa) {
  order_packet* packet = packet_of(sqlca);
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  if (packet == nullptr || module == nullptr) return;
  int32_t text = text_length(*packet);
  // Room for the 18-byte name is required even when a variable part already exists and no name
  // will be written.
  if (text + 18 > order_text_max) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long_overflow);
    return;
  }
  int32_t part = std::clamp<int32_t>(packet->part_length, 0, order_text_max - text);
  // The name opens an empty variable part only. A part that already has content is kept, and the
  // descriptions go behind it.
  if (part == 0) {
    std::memcpy(packet->text + text, sqlxa->xa_modul_name, 18);
    part = 18;
  }
  const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (statement != nullptr && statement->first_parameter > 0) {
    int32_t index = statement->first_parameter;
    int32_t last = statement->first_parameter + statement->parameter_count - 1;
    // The loop has no step of its own: it relies on p03getparameteraddr to move `index` on, and
    // stops early when that finds no parameter (count 0).
    while (index <= last) {
      module_parameter p = p03getparameteraddr(sqlca, sqlxa, &index);
      if (p.count == 0) break;
      // Each element of an array gets its own description. A module name and one array of 3
      // elements make a variable part of 18 + 3 * 4 = 30 bytes.
      for (int32_t element = 0; element < p.count; ++element) {
        if (text + part + 4 > order_text_max) {
          // Leaving the inner loop is not enough, so `index` is set past the last parameter to end
          // the outer loop as well. The descriptions written so far stay in the packet.
          index = last + 1;
          break;
        }
        describe_element(p.host_type, p.element_length, p.fraction, packet->text + text + part);
        part += 4;
      }
    }
  }
  packet->part_length = static_cast<int16_t>(part);
}

// ---- The exchange ------------------------------------------------------------------------

uint8_t p03nosessionerror(const sqlcatype* sqlca) {
  // A missing packet area counts as session 0 and so gives rte_connection_down. Session numbers
  // such as -1 or 9 give rte_session_number.
  const int16_t n = sqlca->areas.packet != nullptr ? sqlca->areas.packet->current_session : 0;
  return n < 0 || n > sqlca_sessions ? rte_session_number : rte_connection_down;
}

void p03request(sqlcatype* sqlca) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr) return;
  // This is the counterpart of clock_subtract at the end of p03receive. Both run even when a set
  // sqlcode keeps the exchange itself from happening, so the calls stay paired.
  if (profiling_processor_time(sqlca)) p03sqlclock(sqlca, clock_add);
  if (date_lines_on(sqlca)) order_start_time(sqlca);
  order_send(sqlca, true);
}

void order_start_time(sqlcatype* sqlca) {
  sqlca_trace_area* trace = sqlca->areas.trace;
  p01xdattime(trace->start_date, trace->start_time);
  // The end starts out equal to the start, so until p03receive stores the real end the trace area
  // never shows the end time of an earlier order.
  std::memcpy(trace->end_date, trace->start_date, sizeof trace->end_date);
  std::memcpy(trace->end_time, trace->start_time, sizeof trace->end_time);
}

void order_send(sqlcatype* sqlca, bool text_ends) {
  sqlca_areas& a = sqlca->areas;
  // A set sqlcode stops the order here, so a packet whose building ended in such an error does not
  // go out.
  if (a.packet == nullptr || sqlca->sqlcode != 0) return;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) {
    p08setruntimeerror(sqlca, p03nosessionerror(sqlca));
    return;
  }
  order_packet& packet = a.packet->packet;
  if (packet.text_length < 0 || packet.part_length < 0 ||
      packet.text_length + packet.part_length > order_text_max) {
    // A builder left lengths that no request can have: nothing is sent.
    p08setruntimeerror(sqlca, rte_statement_too_long);
    return;
  }
  packet.return_code = 0;
  if (text_ends && text_order(packet.message_type)) {
    // The type is changed only after text_order has judged the original one, and before sent_type
    // is recorded, which therefore holds the type really sent.
    p03changemesstyp(sqlca);
    // Works backwards from the end and stops at the first character that is neither blank, zero
    // byte nor end sign. "COMMIT !" is sent as "COMMIT" and two blanks, still 8 bytes long; an end
    // sign with other text behind it stays.
    for (int32_t q = packet.text_length; q >= 1; --q) {
      unsigned char& c = packet.text[q - 1];
      if (c != ' ' && c != '\0' && c != '!') break;
      c = ' ';
    }
  }
  // Kept outside the packet because the reply overwrites the request, message type included.
  a.packet->sent_type = packet.message_type;
  // Result 1 stands unless the environment reports another, so an entry with reference 0 is
  // handled as a lost connection without any call.
  uint8_t result = 1;
  if (entry->reference != 0) {
    char errtext[sql_errtext_width];
    auto length = static_cast<int16_t>(order_head_size + packet.text_length + packet.part_length);
    sqlarequest(entry->reference, &packet, length, errtext, &result);
  }
  // Called on success as well, since it also marks the session usable.
  p03lzuerror(sqlca, result, phase_request);
}

bool p03replysound(const order_packet& reply, int32_t received) {
  // Tested first: with fewer bytes than a header, the length fields would still be those of the
  // request. Bytes beyond header, text and variable part are accepted.
  if (received < order_head_size || received > order_packet_max) return false;
  int32_t text = reply.text_length;
  int32_t part = reply.part_length;
  return text >= 0 && part >= 0 && order_head_size + text + part <= received;
}

void p03receive(sqlcatype* sqlca) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr) return;
  order_wait(sqlca);
  // The end time is taken after the wait, so that it covers the kernel's answer.
  if (date_lines_on(sqlca)) p01xdattime(a.trace->end_date, a.trace->end_time);
  if (profiling_processor_time(sqlca)) p03sqlclock(sqlca, clock_subtract);
}

void order_wait(sqlcatype* sqlca) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr || sqlca->sqlcode != 0) return;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) {
    p08setruntimeerror(sqlca, p03nosessionerror(sqlca));
    return;
  }
  order_packet& packet = a.packet->packet;
  // A failed request has already emptied the reference, so a wait that follows it stays at result
  // 1 and receives nothing.
  uint8_t result = 1;
  if (entry->reference != 0) {
    char errtext[sql_errtext_width];
    uint16_t length = 0;
    sqlareceive(entry->reference, &packet, &length, errtext, &result);
    if (result == 0 && !p03replysound(packet, length)) result = 1;
  }
  // The return code may be read only after the length check above has passed. Result 3 leads to
  // the state session_timed_out and to rte_inactivity_timeout.
  if (result == 0 && packet.return_code == 700) result = 3;
  p03lzuerror(sqlca, result, phase_receive);
}

void p03lzuerror(sqlcatype* sqlca, uint8_t result, int32_t phase) {
  // Result 0 is impossible for phase_profile because p03sysproferror comes here only with a
  // failure.
  if (phase < phase_connect || phase > phase_cancel || (result == 0 && phase == phase_profile)) {
    support_case_error("p03lzuerror", phase);
  }
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  auto set_state = [entry](int16_t state) {
    if (entry != nullptr) entry->state = state;
  };
  if (result == 0) {
    // A successful connect leaves the session state to the caller.
    if (phase == phase_connect) return;
    // Set before the reply codes are looked at, because -8000 and -8001 replace it with a state of
    // their own. Code -4008 changes just the stored exit code and the session stays usable.
    set_state(session_usable);
    const order_packet* reply = packet_of(sqlca);
    if (phase == phase_receive && reply != nullptr) {
      if (reply->return_code == -8000) set_state(session_connect_again);
      if (reply->return_code == -8001) set_state(session_kernel_8001);
      if (reply->return_code == -4008) sqlresult(4);
    }
    return;
  }

  // Saved before the error is raised, because raising it can empty the entry's reference, and the
  // release below still needs the number.
  const int32_t reference = entry != nullptr ? entry->reference : 0;
  uint8_t error = 0;
  switch (result) {
    case 1:
      set_state(session_down);
      sqlresult(2);
      error = phase == phase_connect ? rte_connect_failed : rte_connection_released;
      break;
    case 2:
      set_state(session_task_limit);
      sqlresult(3);
      error = rte_too_many_users;
      break;
    case 3:
      set_state(session_timed_out);
      error = rte_inactivity_timeout;
      break;
    case 4:
      set_state(session_timed_out);
      error = rte_serverdb_restart;
      break;
    case 6:
      set_state(session_down);
      sqlresult(2);
      error = rte_not_yet_available;
      break;
    // Takes every result without a case of its own, 5 for example.
    default:
      set_state(session_down);
      sqlresult(2);
      error = rte_must_restart;
      break;
  }
  p08setruntimeerror(sqlca, error);

  // The session of a failed request or receive goes at once; so does the
  // session of a failed cancel once the error has taken its reference, so
  // that no kernel session stays open that no entry names.
  bool exchange = phase == phase_request || phase == phase_receive;
  // With reference 7, a failed cancel releases session 7 only if the entry has lost the number by
  // now; if the entry still names 7, the session stays. A failed request or receive releases it in
  // both cases.
  bool forgotten = phase == phase_cancel && entry != nullptr && entry->reference == 0;
  if (reference != 0 && (exchange || forgotten)) {
    (void)sqlarelease(reference);
    entry->reference = 0;
  }
}

void p03sysproferror(sqlcatype* sqlca, uint8_t result) {
  const order_packet* reply = packet_of(sqlca);
  if (reply == nullptr) return;
  // On failure the reply's return code is not looked at. p03lzuerror only puts the error into the
  // areas, so p03returncodeget has to follow to process it.
  if (result != 0) {
    p03lzuerror(sqlca, result, phase_profile);
    p03returncodeget(sqlca, sqlca_xa(sqlca));
  } else if (reply->return_code == -4004) {
    p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_unknown_sysprofile);
  } else if (reply->return_code != 0) {
    p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_sysprofile_code);
  }
}
