// Describe by parse id, the USAGE order, the caller's own request and
// receive, a trace line, and the descriptor fill from a reply.
#include "client/runtime/application_orders.h"

#include <cstring>

#include "client/rte/process.h"
#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/statement_scanner.h"
#include "client/runtime/trace_files.h"
#include "client/runtime/trace_writer.h"

namespace {

constexpr int16_t profile_with_clock = 11;
constexpr int32_t describe_text_size = 18;
constexpr int32_t usage_text_size = 12;
// The 66 bytes are one blank and the 8-byte kind, then three times a blank and an 18-byte name: 9
// + 3 * 19 = 66. A change of the name size or the number of names has to be carried over here by
// hand.
constexpr int32_t usage_part_size = 66;
constexpr int32_t name_size = 18;

// The result fields reset and a plain order begun on session `dbno`; null
// (and runtime error 5 for a number outside 1 to 8) when nothing is to be
// sent.
order_packet* plain_order(sqlcatype* sqlca, uint16_t dbno) {
  // Without a packet area the function leaves before the reset, so the result fields keep what the
  // previous order put there.
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) return nullptr;
  // The reset comes before the range check because it sets sqlcode to 0; done later, it would wipe
  // out the runtime error raised for a bad session number.
  p03sqlcaareainit(sqlca);
  if (dbno < 1 || dbno > sqlca_sessions) {
    p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_session_number);
    return nullptr;
  }
  // The session number travels through the packet area, since the request and receive calls get
  // only `sqlca`. The check above keeps it within 1 to 8, so the narrowing cast loses nothing.
  area->current_session = static_cast<int16_t>(dbno);
  p03cmdinit(sqlca, message_plain);
  return &area->packet;
}

bool clocked(const sqlcatype* sqlca) {
  return sqlca->areas.options != nullptr && sqlca->areas.options->profile_kind == profile_with_clock;
}

bool time_lines(const sqlcatype* sqlca) {
  return trace_open(sqlca) && sqlca->areas.options != nullptr &&
         sqlca->areas.options->time_lines == 1;
}

// Request and reply share the one packet, so whatever is needed from the order has to be taken
// before this call. The outcome is left in `sqlca`, where callers find it in sqlcode.
void exchange(sqlcatype* sqlca) {
  p03request(sqlca);
  p03receive(sqlca);
  p03returncodeget(sqlca, sqlca_xa(sqlca));
}

}  // namespace

void p11shortfieldparameterput(sqlcatype* sqlca, sqldatype* sqlda, uint8_t keep_host) {
  if (sqlda == nullptr || sqlca->areas.packet == nullptr) return;
  // After a failed order, or a reply without text, the descriptor is left exactly as the caller
  // passed it.
  if (sqlca->sqlcode != 0 || sqlca->areas.packet->packet.text_length < 1) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  const int16_t kind = xa->xa_stmt_kind;
  const uint8_t with_names = kind == stmt_fetch || kind == stmt_ffetch_found ? 1 : 0;
  switch (sqlca->velnomode) {
    case sqlmode_corvan:
    case sqlmode_ansi:
      p04sqldsfi(sqlca, xa, sqlda, with_names, keep_host);
      break;
    case sqlmode_db2:
      p04db2dsfi(sqlca, xa, sqlda, with_names, keep_host);
      break;
    case sqlmode_oracle:
    case sqlmode_zephy:
      p04oradsfi(sqlca, xa, sqlxd_of(sqlda), with_names);
      break;
    default:
      break;
  }
}

void p01adscr(sqlcatype* sqlca, uint16_t dbno, sqldatype* sqlda, const unsigned char* parsid) {
  order_packet* started = plain_order(sqlca, dbno);
  if (started == nullptr) return;
  order_packet& packet = *started;
  std::memcpy(packet.text, "DESCRIBE          ", describe_text_size);
  // The parse id goes directly behind the 18 bytes of text but is counted in the variable part's
  // length, not in the text's.
  std::memcpy(packet.text + describe_text_size, parsid, parsid_size);
  packet.text_length = describe_text_size;
  packet.part_length = parsid_size;
  exchange(sqlca);
  // The fill below reads the statement kind from the module area and asks for column names only
  // for two kinds, this one among them. The kind stays set after the call, also when the order
  // failed.
  sqlca_xa(sqlca)->xa_stmt_kind = stmt_fetch;
  p11shortfieldparameterput(sqlca, sqlda, 1);
}

void p01usage(sqlcatype* sqlca, uint16_t dbno, const char* kind, const char* name1,
              const char* name2, const char* name3) {
  order_packet* started = plain_order(sqlca, dbno);
  if (started == nullptr) return;
  order_packet& packet = *started;
  bool off = true;
  // All 8 bytes must be blank to mean OFF; one other character makes it ON. The kind is read by
  // count, so it needs 8 readable bytes and no terminating zero.
  for (int i = 0; i < 8; ++i) off = off && kind[i] == ' ';
  // Both texts are padded to the same 12 bytes, so one copy size and one text length serve either
  // form.
  std::memcpy(packet.text, off ? "USAGE OFF ! " : "USAGE ON !  ", usage_text_size);
  packet.text_length = usage_text_size;
  if (!off) {
    unsigned char* part = packet.text + usage_text_size;
    part[0] = ' ';
    std::memcpy(part + 1, kind, 8);
    const char* names[] = {name1, name2, name3};
    for (int i = 0; i < 3; ++i) {
      // The names' slots start at 9, 28 and 47; the last one ends at 47 + 19 = 66, the full part
      // size.
      unsigned char* at = part + 9 + i * (1 + name_size);
      at[0] = ' ';
      std::memcpy(at + 1, names[i], name_size);
    }
    p05up1casebuf(part, 1, usage_part_size);
    packet.part_length = usage_part_size;
  }
  exchange(sqlca);
}

// Unlike the orders above, this neither resets the result fields nor begins a new packet: it sends
// what the caller has built there.
void p01arequest(sqlcatype* sqlca) {
  if (sqlca->areas.packet == nullptr) return;
  if (clocked(sqlca)) p03sqlclock(sqlca, clock_start);
  if (time_lines(sqlca)) order_start_time(sqlca);
  order_send(sqlca, false);
}

void p01areceive(sqlcatype* sqlca) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr) return;
  order_wait(sqlca);
  // The end time is taken once the wait is over and before the clock is added up, as the
  // counterpart of the start steps in p01arequest.
  if (time_lines(sqlca)) p01xdattime(a.trace->end_date, a.trace->end_time);
  if (clocked(sqlca)) p03sqlclock(sqlca, clock_add);
}

void p01atrace(sqlcatype* sqlca, int16_t length, const char* text) {
  sqlxatype* xa = sqlca_xa(sqlca);
  if (!command_trace_on(sqlca, xa)) return;
  // A negative length counts as 0 and one above the line width is cut to it, so 100 becomes 80.
  // With length 0 a line is still written.
  int32_t n = length < 0 ? 0 : length;
  if (n > trace_line_width) n = trace_line_width;
  trace_clear(sqlca);
  trace_append(sqlca, text, n);
  p08vfwritetrace(sqlca, xa);
}
