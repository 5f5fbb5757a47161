// The hooks of mass fetch around the statement layer's parse and execute:
// the fetch kind and entry number kept in the descriptor from parse to
// execute, the result set's entry taken at the parse of a FFETCH, and the
// decision before an execute whether the order goes to the kernel.
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/macros.h"
#include "client/runtime/mass_fetch.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_layer.h"

namespace {

constexpr uint8_t parsid_kind_mfetch = 42;
constexpr uint8_t rte_too_many_ffetch = 54;
constexpr uint8_t rte_ffetch_and_fetch = 69;
constexpr int32_t position_max = 2147483647;

// The modes whose descriptors carry the words. ANSI descriptors are the
// runtime's own (as in CORVAN mode), so they carry them too; without them
// no FFETCH could find its entry at execute.
bool words_in_descriptor(const sqlcatype* sqlca) {
  const int16_t mode = sqlca->velnomode;
  return mode >= sqlmode_corvan && mode <= sqlmode_zephy;
}

bool is_ffetch(const sqlxatype* sqlxa) {
  return sqlxa->xa_stmt_kind == stmt_ffetch || sqlxa->xa_stmt_kind == stmt_ffetch_found;
}

bool is_query(uint8_t kind) { return kind == parsid_kind_query || kind == parsid_kind_query_array; }

// The first unsigned integer of the order's text, or 0 when it holds none
// (a number beyond 32 bits is taken as the largest).
int32_t first_unsigned_integer(const order_packet& p) {
  const int32_t length = statement_length(&p);
  int32_t q = 0;
  while (q < length && (p.text[q] < '0' || p.text[q] > '9')) ++q;
  int64_t value = 0;
  for (; q < length && p.text[q] >= '0' && p.text[q] <= '9'; ++q) {
    value = value * 10 + (p.text[q] - '0');
    if (value > position_max) value = position_max;
  }
  return static_cast<int32_t>(value);
}

// The result-set id of a FETCH's parse reply: bytes 13 to 24 of its
// variable part, zero when the part is shorter.
void fetch_resultset_id(const order_packet& p, unsigned char* id) {
  std::memset(id, 0, parsid_size);
  if (p.text_length >= 0 && p.part_length >= 2 * parsid_size) {
    std::memcpy(id, p.text + p.text_length + parsid_size, parsid_size);
  }
}

}  // namespace

void p12putsqlkano(sqlcatype* sqlca, sqldatype* sqlda, int16_t entry, int16_t fetch_kind) {
  if (sqlda == nullptr || !words_in_descriptor(sqlca)) return;
  sqlda->sqlmfentry = entry;
  sqlda->sqlfetchkind = fetch_kind;
}

void p12getsqlkano(sqlcatype* sqlca, const sqldatype* sqlda, int16_t* entry, int16_t* fetch_kind,
                   int16_t* row_length) {
  *entry = 0;
  *fetch_kind = 0;
  *row_length = sqlda != nullptr ? sqlda->sqloutlen : 0;
  if (sqlda == nullptr || !words_in_descriptor(sqlca)) return;
  *entry = sqlda->sqlmfentry;
  *fetch_kind = sqlda->sqlfetchkind;
}

void p12bbparsen(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t* plain) {
  *plain = 1;
  p12putsqlkano(sqlca, sqlda, 0, 0);
  if (!is_ffetch(sqlxa) || sqlca->areas.packet == nullptr) return;
  char name[cursor_name_size];
  uint8_t descriptor = 0;
  int32_t position = 0;
  p08searchfetch(sqlca, sqlxa, name, &descriptor, &position);
  const int16_t kind = sqlca_xa(sqlca)->xa_fetch_kind;
  p12putsqlkano(sqlca, sqlda, 0, kind);
  *plain = 0;
  if (kind == fetch_pos) {
    sqlxa->xa_fetch_position = first_unsigned_integer(sqlca->areas.packet->packet);
  }
}

void p12baparsen(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t plain,
                 int16_t* row_length, unsigned char* parsid) {
  int16_t entry = 0;
  int16_t kind = 0;
  p12getsqlkano(sqlca, sqlda, &entry, &kind, row_length);
  if (sqlca->sqlcode != 0 || sqlca->areas.packet == nullptr) return;
  const order_packet& p = sqlca->areas.packet->packet;
  unsigned char id[parsid_size];
  fetch_resultset_id(p, id);
  if (parsid[parsid_kind] == parsid_kind_mfetch && p.part_length > parsid_size &&
      mfetch_entry_with_id(sqlca, id) != 0) {
    p08runtimeerror(sqlca, sqlxa, rte_ffetch_and_fetch);
    return;
  }
  if (plain != 0) return;
  int32_t n = mfetch_entry_with_id(sqlca, id);
  if (n == 0) {
    n = mfetch_free_entry(sqlca);
    if (n == 0) {
      p08runtimeerror(sqlca, sqlxa, rte_too_many_ffetch);
    } else if (!mfetch_take_entry(sqlca, sqlxa, n, id)) {
      n = 0;
    }
  }
  if (n != 0) p12putsqlkano(sqlca, sqlda, static_cast<int16_t>(n), kind);
  // The caller then parses a plain FETCH.
  if (sqlca->sqlcode == -705) parsid[parsid_kind] = parsid_kind_mass;
}

void p12bexecute(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, int16_t* send,
                 mfetch_record* record, const unsigned char* parsid) {
  *send = mfetch_send_order;
  int16_t entry = 0;
  int16_t kind = 0;
  p12getsqlkano(sqlca, sqlda, &entry, &kind, &record->row_length);
  if (sqlca->sqlcode != 0 || sqlca->areas.packet == nullptr) return;
  const uint8_t parsid_kind_byte = parsid[parsid_kind];
  if (is_query(parsid_kind_byte)) {
    // The query runs again: its result set starts anew.
    for (int32_t n = 1; const sqlca_mfetch_entry* e = mfetch_entry(sqlca, n); ++n) {
      if (e->free != 0 || std::memcmp(e->resultset_id, parsid, parsid_size) != 0) continue;
      if (!mfetch_take_entry(sqlca, sqlxa, n, parsid)) return;
      p12putsqlkano(sqlca, sqlda, static_cast<int16_t>(n), kind);
    }
    return;
  }
  if (parsid_kind_byte != parsid_kind_mass) return;
  const int32_t loop = sqlda != nullptr ? sqlda->sqlloop : 0;
  if (loop > 0) {
    // An array fetch asks for its rows.
    mfetch_mass_order(sqlca, sqlxa, static_cast<int16_t>(loop & 0xFFFF));
    return;
  }
  if (loop < 0) return;
  const sqlca_mfetch_entry* e = mfetch_entry(sqlca, entry);
  if (e == nullptr) {
    p08runtimeerror(sqlca, sqlxa, rte_too_many_ffetch);
    return;
  }
  record->entry = entry;
  record->fetch_kind = kind;
  record->may_send = 1;
  record->position = kind == fetch_pos ? sqlxa->xa_fetch_position : 0;
  if (e->free == 0 && e->last_fetch_kind != fetch_none) {
    record->resultset_number = e->resultset_number;
    p01bsearchnextrec(sqlca, sqlxa, record, entry, send);
    return;
  }
  // The first fetch of the result set.
  if (kind == fetch_pos_parameter) record->position = mfetch_parameter_position(sqlca);
  *send = mfetch_send_store;
  mfetch_mass_order(sqlca, sqlxa, mfetch_rows);
}

void p12baexecute(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid) {
  p01bafterexecute(sqlca, sqlxa, parsid);
}

void p12bgetmfetch(sqlcatype* sqlca, sqlxatype* sqlxa, sqldatype* sqlda, mfetch_record* record) {
  if (sqlca->sqlcode != 0 || sqlca->areas.packet == nullptr) return;
  int16_t entry = 0;
  int16_t kind = 0;
  int16_t row_length = 0;
  p12getsqlkano(sqlca, sqlda, &entry, &kind, &row_length);
  const sqlca_mfetch_entry* e = mfetch_entry(sqlca, entry);
  if (e == nullptr) return;
  record->resultset_number = e->resultset_number;
  record->entry = entry;
  record->fetch_kind = kind;
  record->may_send = 1;
  record->row_length = row_length;
  const int16_t code = sqlca->areas.packet->packet.return_code;
  if (code == 0) {
    p01bnewmfetch(sqlca, sqlxa, record);
  } else if (code == 100) {
    p01bmfetchend(sqlca, record);
  }
}
