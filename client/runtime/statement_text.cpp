// The statement text of an order: the copy into a fresh order with its end
// sign, the macro references, the classification that gives the statement
// kind, and the completions of FETCH and DECLARE texts.
//
// Classification, by the first symbol of the text (a word is a name that
// stands in no double quotes):
//
//   first symbol                           statement kind   also
//   not a word                             0
//   COMMIT/ROLLBACK [WORK] RELEASE         9                text upper-cased
//   any other word on C, R, c or r         1                text upper-cased
//   DESCRIBE (or describe...) alone        10               the word blanked
//   FETCH or MFETCH ...                    11               result name kept
//   DESCRIBE FETCH ...                     11               the word blanked
//   FFETCH (or ffetch...) ...              13               'F' becomes 'm'
//   FFETCH that is no FETCH                12
//   VELNO (or velno...) ...                1                SQL mode 1, the word blanked
//   any other word                         1
// Words on D, F, d or f are upper-cased outside quotes by the FETCH
// analysis (a word on M, MFETCH too, is no FETCH here); COMMIT RELEASE
// needs the blank behind COMMIT or ROLLBACK, and WORK (exactly those 4
// letters) may stand between.
#include "client/runtime/statement_layer.h"

#include <algorithm>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/macros.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"
#include "client/runtime/trace_writer.h"

namespace {

constexpr int32_t marker_slot = 6;

bool is_word(const order_packet* packet, const text_symbol& s) {
  return s.kind == symbol_name && !(s.position >= 2 && packet->text[s.position - 2] == '"');
}

char first_letter(const order_packet* packet, const text_symbol& s) {
  return static_cast<char>(packet->text[s.position - 1]);
}

// The word is exactly `upper`, or begins with `lower` (the two spellings a
// caller may write).
bool word_or_prefix(const order_packet* packet, const text_symbol& s, const char* upper,
                    const char* lower) {
  const auto n = static_cast<int32_t>(std::strlen(upper));
  const unsigned char* at = packet->text + (s.position - 1);
  if (s.length == n && std::memcmp(at, upper, static_cast<size_t>(n)) == 0) return true;
  return s.length >= n && std::memcmp(at, lower, static_cast<size_t>(n)) == 0;
}

void blank(order_packet* packet, int32_t position, int32_t n) {
  std::memset(packet->text + (position - 1), ' ', static_cast<size_t>(n));
}

// COMMIT or ROLLBACK, the optional WORK, and RELEASE.
void classify_commit(sqlcatype* sqlca, order_packet* packet, text_symbol s) {
  p05up2casebuf(packet->text, 1, statement_length(packet));
  if (!statement_keyword(packet, s, "COMMIT", true) &&
      !statement_keyword(packet, s, "ROLLBACK", true)) {
    return;
  }
  s = statement_symbol(packet, s.next);
  if (statement_keyword(packet, s, "WORK", false)) s = statement_symbol(packet, s.next);
  if (statement_keyword(packet, s, "RELEASE", false)) sqlca_xa(sqlca)->xa_stmt_kind = stmt_release;
}

// DESCRIBE, FFETCH and the FETCH analysis.
void classify_fetch(sqlcatype* sqlca, order_packet* packet, text_symbol s,
                    int32_t* kind_position) {
  sqlxatype* xa = sqlca_xa(sqlca);
  if (word_or_prefix(packet, s, "DESCRIBE", "describe")) {
    xa->xa_stmt_kind = stmt_describe;
    blank(packet, s.position, s.length);
    s = statement_symbol(packet, s.next);
  }
  if (is_word(packet, s) && word_or_prefix(packet, s, "FFETCH", "ffetch")) {
    xa->xa_stmt_kind = stmt_ffetch;
    packet->text[s.position - 1] = 'm';
  }
  char name[cursor_name_size];
  uint8_t descriptor = 0;
  int32_t position = 0;
  p08searchfetch(sqlca, xa, name, &descriptor, &position);
  if (xa->xa_fetch_kind == fetch_none) return;
  std::memcpy(xa->xa_fetch_resultname, name, sizeof xa->xa_fetch_resultname);
  xa->xa_stmt_kind = xa->xa_stmt_kind == stmt_ffetch ? stmt_ffetch_found : stmt_fetch;
  *kind_position = position;
}

}  // namespace

void p11searchendsign(sqlcatype*, int32_t* length, const char* text) {
  *length = 0;
  if (text == nullptr) return;
  bool quoted = false;
  for (int32_t i = 0; i < order_text_max - 1; ++i) {
    const char c = text[i];
    if (c == '\0') {
      *length = i + 1;
      return;
    }
    if (c == '\'') quoted = !quoted;  // a doubled quote closes and opens again
    if (c == '!' && !quoted) {
      *length = i + 1;
      return;
    }
  }
}

void p11getsqcstm(sqlcatype* sqlca, int16_t message_type, int32_t length, const char* text,
                  int32_t* kind_position) {
  *kind_position = 0;
  sqlca_packet_area* area = sqlca->areas.packet;
  sqlxatype* xa = sqlca_xa(sqlca);
  if (area == nullptr) return;
  xa->xa_language = language_call;
  area->stmt_sqlmode = sqlca->velnomode;
  if (xa->xa_trace_kind == trace_off && message_type == message_execute) return;
  p03cmdinit(sqlca, message_type);
  if (text == nullptr) length = 0;
  if (length < 1) {
    int32_t end = 0;
    p11searchendsign(sqlca, &end, text);
    length = end > 0 ? end - 1 : 0;
  }
  if (length >= order_text_max) {
    // No room for the end sign: refused whole, never cut.
    p08setruntimeerror(sqlca, rte_statement_too_long_overflow);
    return;
  }
  order_packet& packet = area->packet;
  if (length > 0) std::memcpy(packet.text, text, static_cast<size_t>(length));
  packet.text[length] = '!';
  packet.text_length = static_cast<int16_t>(length + 1);
  p11_macro_substitution(sqlca);
  if (xa->xa_stmt_kind != stmt_command) p11_comtype_to_xakano(sqlca, kind_position);
}

void p11_macro_substitution(sqlcatype* sqlca) {
  sqlxatype* xa = sqlca_xa(sqlca);
  int32_t start = 1;
  while (sqlca->sqlcode == 0 && sqlca->sqlwarn[0] == ' ') {
    int32_t position = 0;
    char character = 0;
    p08suchenextsubchar(sqlca, xa, start, &position, &character);
    if (position == 0) return;
    if (character != '%') {
      start = position + 1;
      continue;
    }
    int32_t end = position + 1;
    char value[macro_value_size];
    p08macrosubstitution(sqlca, xa, &end, position, value);
    start = end > position ? end : position + 1;
  }
}

void p11_comtype_to_xakano(sqlcatype* sqlca, int32_t* kind_position) {
  *kind_position = 0;
  order_packet* packet = statement_packet(sqlca);
  sqlxatype* xa = sqlca_xa(sqlca);
  if (packet == nullptr) return;
  xa->xa_stmt_kind = stmt_plain;
  const text_symbol s = statement_symbol(packet, 1);
  if (!is_word(packet, s)) {
    xa->xa_stmt_kind = stmt_not_a_word;
    return;
  }
  switch (first_letter(packet, s)) {
    case 'C':
    case 'R':
    case 'c':
    case 'r':
      classify_commit(sqlca, packet, s);
      break;
    case 'D':
    case 'F':
    case 'd':
    case 'f':
      classify_fetch(sqlca, packet, s, kind_position);
      break;
    case 'V':
    case 'v':
      if (word_or_prefix(packet, s, "VELNO", "velno")) {
        sqlca->areas.packet->stmt_sqlmode = sqlmode_corvan;
        blank(packet, s.position, 5);
      }
      break;
    default:
      break;
  }
}

void p11fetchdescribe(sqlcatype* sqlca, const sqldatype* sqlda, int32_t position) {
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  const int32_t length = statement_length(packet);
  if (xa->xa_stmt_kind == stmt_ffetch_found) {
    for (int32_t q = 1; q <= length; ++q) {
      if (packet->text[q - 1] != ' ') {
        packet->text[q - 1] = 'M';
        break;
      }
    }
  }
  int32_t columns = 0;
  const int16_t mode = sqlca->velnomode;
  if (sqlda != nullptr && (mode == sqlmode_corvan || mode == sqlmode_db2)) columns = sqlda->sqld;
  if (sqlda != nullptr && (mode == sqlmode_oracle || mode == sqlmode_zephy)) {
    const sqlxdtype* sqlxd = sqlxd_of(const_cast<sqldatype*>(sqlda));
    columns = std::clamp(sqlxd->found, 0, sqlxd_capacity(sqlxd));
  }
  if (position < 1 || position > length + 1) position = length + 1;
  // " INTO ", the markers and the end sign, over whatever followed the name.
  const int64_t end = int64_t{position} - 1 + marker_slot * (int64_t{columns} + 1) + 1;
  if (end + packet->part_length > order_text_max) {
    p08runtimeerror(sqlca, xa, rte_statement_too_long);
    return;
  }
  unsigned char* at = packet->text + (position - 1);
  std::memcpy(at, " INTO ", marker_slot);
  at += marker_slot;
  for (int32_t i = 0; i < columns; ++i) {
    std::memset(at, ' ', marker_slot);
    std::memcpy(at, i == 0 ? ":A" : ",:A", i == 0 ? 2 : 3);
    at += marker_slot;
  }
  *at = '!';
  packet->text_length = static_cast<int16_t>(end);
}

void p11declarecommand(sqlcatype* sqlca, uint8_t parsid_kind, char* cursor_name,
                       uint8_t* declared) {
  std::memset(cursor_name, ' ', cursor_name_size);
  *declared = 0;
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  if (parsid_kind != parsid_kind_query && parsid_kind != parsid_kind_query_plain) return;
  text_symbol s = statement_symbol(packet, 1);
  // A query that is no DECLARE keeps its text: the array re-parse then
  // sends it as it stands.
  if (!is_word(packet, s) || (first_letter(packet, s) != 'D' && first_letter(packet, s) != 'd')) {
    return;
  }
  p05up2casebuf(packet->text, s.position, statement_length(packet));
  if (!statement_keyword(packet, s, "DECLARE", true)) return;
  *declared = 1;
  const text_symbol name = statement_symbol(packet, s.next);
  if (name.kind != symbol_name) return;
  const int32_t n = name.length < cursor_name_size ? name.length : cursor_name_size;
  std::memcpy(cursor_name, packet->text + (name.position - 1), static_cast<size_t>(n));
  // DECLARE name CURSOR FOR: everything before the symbol behind FOR goes.
  text_symbol after = statement_symbol(packet, name.next);
  after = statement_symbol(packet, after.next);
  const text_symbol query = statement_symbol(packet, after.next);
  sqlxatype* xa = sqlca_xa(sqlca);
  blank(packet, 1, query.position - 1);
  const int32_t gap = cursor_name_size + 1;
  if (!statement_fits(packet, gap)) {
    p08runtimeerror(sqlca, xa, rte_statement_too_long);
    return;
  }
  int32_t open_length = gap;
  p08addspacevarpart(sqlca, xa, query.position, query.position, open_length);
  if (sqlca->sqlcode != 0) return;
  statement_put(packet, query.position, cursor_name, cursor_name_size);
  statement_put(packet, query.position + cursor_name_size, "(", 1);
  int32_t from = 0;
  p05searchword(packet->text, query.position + gap, statement_length(packet), "FROM        ",
                5, &from);
  if (from == 0) return;
  // FROM begins one position before `from`; the ")" goes just in front of
  // it, into a blank there or into a position made by moving FROM on.
  const int32_t before = from - 2;
  if (before >= 1 && packet->text[before - 1] == ' ') {
    packet->text[before - 1] = ')';
  } else {
    statement_insert(sqlca, xa, from - 1, ")", 1);
  }
}
