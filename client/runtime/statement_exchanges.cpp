// The exchanges of the statement layer: plain statement, parse, describe,
// execute and the re-parse of an array command, with the reading of their
// replies into the communication area and the descriptor.
#include <cstring>

#include "client/runtime/application_orders.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/long_values.h"
#include "client/runtime/macros.h"
#include "client/runtime/mass_fetch.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/trace_files.h"
#include "client/runtime/value_moves.h"

namespace {

order_packet& packet_of(sqlcatype* sqlca) { return sqlca->areas.packet->packet; }

// Both steps run without a look at sqlcode or the session state in between, unlike the exchange of
// the connect orders, which receives only on a usable session.
void exchange(sqlcatype* sqlca) {
  p03request(sqlca);
  p03receive(sqlca);
}

uint8_t reply_parsid_kind(const order_packet& reply) {
  // The kind byte is read only when text and part together fit the packet and the part reaches
  // beyond the byte's offset; otherwise the result is 0.
  const bool sound = reply.text_length >= 0 &&
                     int32_t{reply.text_length} + reply.part_length <= order_text_max;
  return sound && reply.part_length > parsid_kind ? reply.text[reply.text_length + parsid_kind]
                                                   : 0;
}

// A descriptor without entries, for a statement that comes without one:
// the value moves still adjust the parse id's kind byte.
struct empty_sqlda {
  // The buffer ends where the first entry would begin, so it may only be used with an entry count
  // of 0. The alignment is needed for the cast to sqldatype.
  alignas(sqlvartype) unsigned char bytes[sqlda_entries_offset];
  empty_sqlda() { sqlda_init(area(), 0); }
  sqldatype* area() { return reinterpret_cast<sqldatype*>(bytes); }
};

// The kinds for which p11resultnget expects a result name behind the parse id in a parse reply.
bool is_query_kind(uint8_t kind) {
  return kind == parsid_kind_query || kind == parsid_kind_query_plain ||
         kind == parsid_kind_query_array || kind == parsid_kind_query_array_plain;
}

}  // namespace

void p11connect(sqlcatype* sqlca) {
  sqlxatype* xa = sqlca_xa(sqlca);
  p03connect(sqlca, xa);
  p03returncodeget(sqlca, xa);
  p01xtimetrace(sqlca, xa);
}

void p11resultnget(sqlcatype* sqlca, int16_t kind) {
  if (sqlca->areas.packet == nullptr) return;
  const order_packet& reply = packet_of(sqlca);
  // The lengths of a reply that the order interface refused never address
  // its bytes.
  const bool sound = reply.text_length >= 0 && reply.part_length >= 0 &&
                     int32_t{reply.text_length} + reply.part_length <= order_text_max;
  // For lengths that do not fit, the part counts as empty, so the count and the name below read
  // nothing from it.
  const unsigned char* data = sound ? reply.text + reply.text_length : reply.text;
  const int32_t part_length = sound ? reply.part_length : 0;
  if (sqlca->sqlcode == 0) {
    int32_t used = 0;
    sqlca->sqlerrd[2] = p04rescount(data, part_length, &used);
  }
  // Blanked before the return code is tested, so a refused order does not leave the name of an
  // earlier result behind.
  std::memset(sqlca->sqlresultname, ' ', sizeof sqlca->sqlresultname);
  if (reply.return_code != 0) return;
  const auto name_size = static_cast<int32_t>(sizeof sqlca->sqlresultname);
  if (kind == 1) {
    // In a parse reply the name follows the parse id, so the part must hold parsid_size plus the
    // full name before it is copied.
    if (is_query_kind(reply_parsid_kind(reply)) && part_length >= parsid_size + name_size) {
      std::memcpy(sqlca->sqlresultname, data + parsid_size, sizeof sqlca->sqlresultname);
    }
  } else if (kind == 0 || kind == 2 || kind == 12) {
    // For these kinds the reply's text is itself the name. It counts only at exactly the name's
    // length, and a first byte of 0 means that there is none.
    if (reply.text_length == name_size && reply.text[0] != 0) {
      std::memcpy(sqlca->sqlresultname, reply.text, sizeof sqlca->sqlresultname);
    }
  }
}

void p11statement(sqlcatype* sqlca) {
  if (sqlca->areas.packet == nullptr) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  p08cmdtrace(sqlca, xa);
  exchange(sqlca);
  // Runs ahead of p03returncodeget, so its sqlcode test asks whether the exchange worked and not
  // yet what the kernel answered.
  p11resultnget(sqlca, 0);
  const order_packet& reply = packet_of(sqlca);
  // A part that starts with 1 gives the row count again, this time whatever sqlcode is;
  // p11resultnget takes it only at sqlcode 0.
  if (reply.part_length > 0 && reply.text[reply.text_length] == 1) {
    int32_t used = 0;
    sqlca->sqlerrd[2] = p04rescount(reply.text + reply.text_length, reply.part_length, &used);
  }
  p03returncodeget(sqlca, xa);
  p01xtimetrace(sqlca, xa);
  // sqlcode now includes the kernel's answer, so the connection is closed only after an accepted
  // release; a refused one leaves the session connected.
  if (sqlca->sqlcode == 0 && xa->xa_stmt_kind == stmt_release) p03sqlrelease(sqlca);
}

void p11_shortfield_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, uint8_t) {
  p11shortfieldparameterput(sqlca, sqlda, 0);
}

// Sends the statement already in the packet and takes the parse id from the reply. p12bbparsen
// before and p12baparsen after the exchange share the plain flag, so both calls need the same
// variable.
void p11parse(sqlcatype* sqlca, sqldatype* sqlda, unsigned char* parsid, uint8_t again) {
  if (sqlca->areas.packet == nullptr) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  // A repeated parse does not trace the command text again; p11againtrace receives the flag
  // instead.
  if (again == 0) p08cmdtrace(sqlca, xa);
  p11againtrace(sqlca, xa, 1, again);
  int16_t plain = 1;
  p12bbparsen(sqlca, xa, sqlda, &plain);
  exchange(sqlca);
  p11resultnget(sqlca, 1);
  // Overwrites the count that p11resultnget may just have taken from the reply: a parse reports no
  // rows.
  sqlca->sqlerrd[2] = 0;
  p03gparsid(sqlca->areas.packet, parsid);
  // This kind replaces the reply's own code with a runtime error, so p03returncodeget is skipped.
  // The parse id has already been copied to the caller.
  if (parsid[parsid_kind] == parsid_kind_use_statement) {
    p08runtimeerror(sqlca, xa, rte_use_statement);
  } else {
    p03returncodeget(sqlca, xa);
  }
  p11_shortfield_parameter_put(sqlca, sqlda, again);
  int16_t row_length = 0;
  p12baparsen(sqlca, xa, sqlda, plain, &row_length, parsid);
  p11pparsidtrace(sqlca, xa, parsid, 2);
  p01xtimetrace(sqlca, xa);
}

void p11describe(sqlcatype* sqlca, sqldatype* sqlda, unsigned char* parsid, uint8_t again) {
  if (sqlca->areas.packet == nullptr) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  // For any other statement kind nothing is sent, and the parse id and descriptor stay as they
  // were.
  if (xa->xa_stmt_kind != stmt_fetch && xa->xa_stmt_kind != stmt_ffetch_found) return;
  p03cmdinit(sqlca, message_plain);
  order_packet& packet = packet_of(sqlca);
  std::memcpy(packet.text, "DESCRIBE          ", cursor_name_size);
  packet.text_length = cursor_name_size;
  const char* name = xa->xa_fetch_resultname;
  bool named = false;
  // An all-blank result name sends the bare, blank-padded DESCRIBE; a single other character is
  // enough for the quoted form.
  for (int i = 0; i < cursor_name_size; ++i) named = named || name[i] != ' ';
  if (named) {
    // DESCRIBE, blanks, the name in double quotes from position 17 (its
    // double quotes doubled) and the text's end right behind it.
    packet.text[16] = '"';
    std::memset(packet.text + 17, ' ', cursor_name_size);
    packet.text_length = 17 + cursor_name_size;
    int32_t written = cursor_name_size;
    p08putname(sqlca, xa, name, 18, &written);
    // Asks for room for one more byte before the closing quote is stored. On failure nothing has
    // been sent and the parse id is unchanged.
    if (sqlca->sqlcode != 0 || !statement_fits(&packet, 1)) return;
    packet.text[packet.text_length] = '"';
    packet.text_length = static_cast<int16_t>(packet.text_length + 1);
  }
  if (again == 0) p08cmdtrace(sqlca, xa);
  p11againtrace(sqlca, xa, 3, again);
  exchange(sqlca);
  p03gparsid(sqlca->areas.packet, parsid);
  p03returncodeget(sqlca, xa);
  p11_shortfield_parameter_put(sqlca, sqlda, again);
}

void p11initlooprec(loop_record* loop) { p04loopinit(loop); }

void p11_isqcda_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, loop_record* loop) {
  // p04din takes no descriptor argument, so the descriptor has to be in the areas before the call.
  // A null is stored as well, which keeps the temporary empty descriptor below from being
  // remembered past its life.
  sqlca->areas.xa_sqlda = sqlda;
  sqlxatype* xa = sqlca_xa(sqlca);
  if (sqlda == nullptr) {
    // The value moves still adjust the parse id's kind byte.
    empty_sqlda none;
    p04sqldin(sqlca, xa, none.area(), loop);
    return;
  }
  p04din(sqlca, xa, loop);
}

void p11_osqcda_parameter_put(sqlcatype* sqlca, sqldatype* sqlda, loop_record* loop) {
  p04dialectout(sqlca, sqlca_xa(sqlca), sqlda, loop);
}

// Each pass of the loop builds and normally sends one execute order. The loop record carries the
// position in the input rows from pass to pass, until it reports the end or sqlcode is no longer
// 0.
void p11execute(sqlcatype* sqlca, sqldatype* sqlda, const unsigned char* parsid, uint8_t again,
                uint8_t* first) {
  if (sqlca->areas.packet == nullptr) return;
  if (parsid[parsid_kind] == parsid_kind_no_execute) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  if (again == 0 && first != nullptr && *first != 0) p08cmdtrace(sqlca, xa);
  p11againtrace(sqlca, xa, 2, again);
  loop_record loop{};
  p11initlooprec(&loop);
  int32_t total = 0;
  // Reset once for each execute: a mark left by an earlier one would suppress the exchange below.
  if (sqlca->areas.long_area != nullptr) sqlca->areas.long_area->input_complete = 0;
  const bool counting = sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy;
  do {
    p01dlvcinit(sqlca);
    // Everything from here is rebuilt in each pass, because the reply of the previous pass has
    // used the same packet.
    p03cmdinit(sqlca, message_execute);
    p03pparsid(sqlca->areas.packet, parsid);
    p11pparsidtrace(sqlca, xa, parsid, 1);
    p11_isqcda_parameter_put(sqlca, sqlda, &loop);
    // Mass fetch may answer from its stored rows instead.
    int16_t send = mfetch_send_order;
    mfetch_record record{};
    p12bexecute(sqlca, xa, sqlda, &send, &record, parsid);
    // LONG input: the order goes with the first LONG value's pieces.
    if (send != mfetch_send_none) p01lilvconerecord(sqlca, xa, parsid);
    const sqlca_long_area* long_area = sqlca->areas.long_area;
    // Two cases skip the exchange: mass fetch asks for no order, or the LONG input has marked its
    // work as complete.
    if (send != mfetch_send_none && (long_area == nullptr || long_area->input_complete == 0)) {
      exchange(sqlca);
      p11resultnget(sqlca, 2);
    }
    p12baexecute(sqlca, xa, parsid);
    // Needs the reply of this pass, so it comes after the exchange and before the next pass starts
    // a new order.
    if (send == mfetch_send_store) p12bgetmfetch(sqlca, xa, sqlda, &record);
    p03returncodeget(sqlca, xa);
    // A conversion error of rows that were still sent counts now.
    if (loop.input_error != 0 && sqlca->sqlcode == 0) p08runtimeerror(sqlca, xa, loop.input_error);
    p11_osqcda_parameter_put(sqlca, sqlda, &loop);
    p01loutputlvc(sqlca, xa);
    if (counting && sqlda != nullptr) {
      // Moves the descriptor on by the rows done. With sqlloop 100, sqloffset 0 and loop.row 40 it
      // becomes 60 and 40; at loop.row 100 it becomes 60 + 40 - 100 = 0. Passes that count 40 and
      // 60 rows then report 100. sqloffset must change second, as the first line uses its old
      // value.
      sqlda->sqlloop = sqlda->sqlloop + sqlda->sqloffset - loop.row;
      sqlda->sqloffset = loop.row;
      total += sqlca->sqlerrd[2];
      if (sqlda->sqlloop <= 0) sqlca->sqlerrd[2] = total;
    }
  } while (loop.done != 1 && sqlca->sqlcode == 0);
  // Cleared whatever the outcome, so the next call with this flag does not trace the command text
  // again.
  if (first != nullptr) *first = 0;
  p01xtimetrace(sqlca, xa);
  if (sqlca->sqlcode == 0 && parsid[parsid_kind] == parsid_kind_release) p03sqlrelease(sqlca);
}

void p11checkarraycommand(sqlcatype* sqlca, int16_t dbno, int32_t length, const char* text,
                          sqldatype* sqlda, unsigned char* parsid, uint8_t* first) {
  const uint8_t kind = parsid[parsid_kind];
  // These kinds need no new parse, so the parse id and the first flag stay untouched.
  if (kind == parsid_kind_mass || kind == parsid_kind_array || kind == parsid_kind_query_array ||
      kind == parsid_kind_query_array_plain) {
    return;
  }
  sqlca_packet_area* area = sqlca->areas.packet;
  if (area == nullptr) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  // Set before the statement is read in again, since the order building and the exchange work on
  // the current session.
  area->current_session = dbno;
  int32_t position = 0;
  p11getsqcstm(sqlca, message_parse, length, text, &position);
  uint8_t declared = 0;
  if (xa->xa_stmt_kind == stmt_fetch || xa->xa_stmt_kind == stmt_ffetch_found) {
    p11fetchdescribe(sqlca, sqlda, position);
  } else {
    char cursor[cursor_name_size];
    p11declarecommand(sqlca, kind, cursor, &declared);
  }
  // Leaves the old parse id and the first flag as they were.
  if (sqlca->sqlcode != 0) return;
  order_packet& packet = packet_of(sqlca);
  // An 'M' in front of the first non-blank character.
  int32_t q = 1;
  while (q <= packet.text_length && packet.text[q - 1] == ' ') ++q;
  // "INSERT" gives q = 1 and grows to "MINSERT"; "  INSERT" gives q = 3 and becomes " MINSERT" by
  // overwriting a blank, with no change of length. Only the insertion can run out of room.
  if (q == 1) {
    if (!statement_insert(sqlca, xa, 1, "M", 1)) return;
  } else {
    packet.text[q - 2] = 'M';
  }
  p08cmdtrace(sqlca, xa);
  p11againtrace(sqlca, xa, 4, 0);
  // Has to be set before the exchange to apply to this order; it is done only when
  // p11declarecommand reported a declared cursor.
  if (declared != 0) area->stmt_sqlmode = sqlmode_corvan;
  exchange(sqlca);
  p03returncodeget(sqlca, xa);
  sqlca->sqlerrd[2] = 0;
  // The new id replaces the old one in the caller's buffer, so later executes use the statement
  // parsed with the 'M'.
  p03gparsid(area, parsid);
  p11pparsidtrace(sqlca, xa, parsid, 2);
  *first = 0;
}
