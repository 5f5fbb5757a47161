// The mass-fetch table and its stored rows: taking and freeing entries,
// positioning an entry for each fetch direction, answering a FETCH from the
// stored reply, storing a mass reply, and the bookkeeping of result sets
// after an execute and a drop of a query's parse id.
//
// The kernel's cursor stands on the rows of its last mass reply, which are
// the entry's stored rows; a row outside them is asked for by the next mass
// order in the fetch's own direction (NEXT: the rows behind the stored
// ones, PREV: the rows before them, FIRST, LAST, POS and SAME as they say).
#include "client/runtime/mass_fetch.h"

#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/value_moves.h"
#include "client/support/database_number.h"

namespace {

constexpr char row_not_found[] = "ROW NOT FOUND     ";
constexpr int32_t row_not_found_size = 18;
static_assert(sizeof row_not_found - 1 == row_not_found_size);
constexpr uint8_t parsid_kind_mfetch = 42;  // a result set that mass fetch serves
constexpr uint8_t parsid_kind_close = 40;   // the end of a result set
constexpr int16_t from_end_mark = 4;

order_packet& packet_of(sqlcatype* sqlca) { return sqlca->areas.packet->packet; }

int16_t get_i16(const unsigned char* p) {
  int16_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Entries of the table that this context uses.
int32_t entries_in_use(const sqlcatype* sqlca) {
  if (sqlca->areas.mfetch == nullptr) return 0;
  const int32_t n = sqlca->sqlmfcount;
  return n < 0 ? 0 : (n > sqlca_mfetch_entries ? sqlca_mfetch_entries : n);
}

sqlca_mfetch_entry* entry_of(sqlcatype* sqlca, int32_t n) {
  if (n < 1 || n > entries_in_use(sqlca)) return nullptr;
  return &sqlca->areas.mfetch->entries[n - 1];
}

bool zero_id(const unsigned char* id) {
  for (int i = 0; i < parsid_size; ++i) {
    if (id[i] != 0) return false;
  }
  return true;
}

// The result-set id at the front of the reply text (zero when the text is
// shorter than an id).
void reply_id(const order_packet& p, unsigned char* id) {
  std::memset(id, 0, parsid_size);
  if (p.text_length >= parsid_size) std::memcpy(id, p.text, parsid_size);
}

bool oracle_like(const sqlcatype* sqlca) {
  return sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy;
}

void free_entry(sqlca_mfetch_entry& e) {
  e.free = 1;
  e.resultset_number = 0;
  std::memset(e.resultset_id, 0, sizeof e.resultset_id);
  e.next = -1;
}

// The reply becomes ROW NOT FOUND.
void no_more_rows_reply(order_packet& p) {
  p.return_code = 100;
  p.error_position = 0;
  std::memcpy(p.text, row_not_found, row_not_found_size);
  p.text_length = row_not_found_size;
  p.part_length = 0;
}

// True when the row at the entry's next position lies among its stored
// rows (and so inside its stored reply).
bool stored_row_at_next(const sqlca_mfetch_entry& e) {
  const int32_t length = e.row_length;
  return e.reply != nullptr && length > 0 && e.next >= e.first_row_position &&
         e.first_row_position >= 1 && int32_t{e.next} + length <= e.rest_position &&
         e.rest_position - 1 <= e.end && e.end <= order_text_max;
}

// The row at next as the reply of a single-row fetch: the stored reply's
// headers, no text, the row and whatever followed the stored rows as the
// variable part.
void deliver_row(sqlcatype* sqlca, sqlca_mfetch_entry& e) {
  order_packet& p = packet_of(sqlca);
  const auto* stored = reinterpret_cast<const order_packet*>(e.reply);
  const int32_t length = e.row_length;
  const int32_t rest = e.end - (e.rest_position - 1);
  std::memcpy(&p, stored, order_head_size);
  std::memcpy(p.text, stored->text + (e.next - 1), static_cast<size_t>(length));
  std::memcpy(p.text + length, stored->text + (e.rest_position - 1), static_cast<size_t>(rest));
  p.text_length = 0;
  p.part_length = static_cast<int16_t>(length + rest);
  e.next = static_cast<int16_t>(e.next + length);
  ++e.current_row;
}

// The order asks the kernel for `rows` rows: the kind 43 in its parse id
// and the row count in front of the input values.
void mass_order(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t rows) {
  order_packet& p = packet_of(sqlca);
  if (p.text_length < 0 || p.part_length < 0 ||
      int32_t{p.text_length} + p.part_length + 2 > order_text_max) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
    return;
  }
  if (p.text_length > parsid_kind && p.text[parsid_kind] == parsid_kind_mfetch) {
    p.text[parsid_kind] = parsid_kind_mass;
  }
  unsigned char* data = p.text + p.text_length;
  std::memmove(data + 2, data, static_cast<size_t>(p.part_length));
  std::memcpy(data, &rows, sizeof rows);
  p.part_length = static_cast<int16_t>(p.part_length + 2);
}

// An entry in use whose result-set id is `id`, or 0.
int32_t entry_with_id(sqlcatype* sqlca, const unsigned char* id) {
  if (zero_id(id)) return 0;
  for (int32_t n = 1; n <= entries_in_use(sqlca); ++n) {
    const sqlca_mfetch_entry& e = sqlca->areas.mfetch->entries[n - 1];
    if (e.free == 0 && std::memcmp(e.resultset_id, id, parsid_size) == 0) return n;
  }
  return 0;
}

}  // namespace

// ---- Between the hooks and the table ---------------------------------------------------------

sqlca_mfetch_entry* mfetch_entry(sqlcatype* sqlca, int32_t n) { return entry_of(sqlca, n); }

int32_t mfetch_entry_with_id(sqlcatype* sqlca, const unsigned char* id) {
  return entry_with_id(sqlca, id);
}

int32_t mfetch_free_entry(sqlcatype* sqlca) {
  for (int32_t n = 1; n <= entries_in_use(sqlca); ++n) {
    if (sqlca->areas.mfetch->entries[n - 1].free != 0) return n;
  }
  return 0;
}

bool mfetch_take_entry(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t n, const unsigned char* id) {
  p01mfentryinit(sqlca, n);
  sqlca_mfetch_entry* e = entry_of(sqlca, n);
  if (e == nullptr) return false;
  if (e->reply == nullptr) {
    free_entry(*e);
    p08runtimeerror(sqlca, sqlxa, rte_memory);
    return false;
  }
  sqlca_mfetch_table* t = sqlca->areas.mfetch;
  t->resultset_counter =
      static_cast<int16_t>(t->resultset_counter >= 32767 ? 1 : t->resultset_counter + 1);
  e->resultset_number = t->resultset_counter;
  std::memcpy(e->resultset_id, id, parsid_size);
  e->total_rows = -1;
  e->last_fetch_kind = fetch_none;
  return true;
}

void mfetch_mass_order(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t rows) {
  mass_order(sqlca, sqlxa, rows);
}

int32_t mfetch_parameter_position(sqlcatype* sqlca) {
  const order_packet& p = packet_of(sqlca);
  if (p.part_length <= 0 || p.text_length < 0) return 1;
  const unsigned char* data = p.text + p.text_length;
  // The number's bytes behind the defined byte: a characteristic byte and
  // two digits in each further byte.
  const int32_t bytes = p.part_length - 1;
  if (bytes < 2 || data[0] == defined_null) return 0;
  const int32_t digits = 2 * (bytes - 1) < 38 ? 2 * (bytes - 1) : 38;
  int32_t value = 0;
  uint8_t res = 0;
  s40glint(data, 2, digits, value, res);
  return res == 0 || res == 1 ? value : 0;
}

// ---- The table and the stored rows ------------------------------------------------------------

void p01mfentryinit(sqlcatype* sqlca, int32_t entry) {
  if (sqlca->areas.mfetch == nullptr || entry < 1 || entry > sqlca_mfetch_entries) return;
  sqlca_mfetch_entry& e = sqlca->areas.mfetch->entries[entry - 1];
  unsigned char* reply = e.reply;
  const int16_t no_copy = e.no_reply_copy;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  e.reply = reply;
  e.no_reply_copy = no_copy;
  e.rows_available = 1;
  p01xballocate(sqlca, entry);
}

void p01bnextrecord(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record, int32_t entry,
                    int16_t* send) {
  (void)sqlxa;
  sqlca_mfetch_entry* e = entry_of(sqlca, entry);
  if (e == nullptr) return;
  order_packet& p = packet_of(sqlca);
  if (e->rows_available == 0) {
    no_more_rows_reply(p);
    *send = mfetch_send_none;
  } else if (e->next == 0 || !stored_row_at_next(*e)) {
    if (record->may_send == 0) {
      // The rows cannot answer and the order may not go: the statement is
      // parsed again.
      sqlca->sqlcode = -8;
      p.return_code = -8;
      sqlca->areas.mfetch->word1 = 0;
    } else {
      *send = mfetch_send_store;
      mass_order(sqlca, sqlxa, mfetch_rows);
    }
  } else {
    *send = mfetch_send_none;
    deliver_row(sqlca, *e);
  }
  if (*send == mfetch_send_none && oracle_like(sqlca)) sqlca->sqlerrd[2] = e->current_row;
}

void p01bsearchnextrec(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record, int32_t entry,
                       int16_t* send) {
  sqlca_mfetch_entry* found = entry_of(sqlca, entry);
  if (found == nullptr) return;
  sqlca_mfetch_entry& e = *found;
  const int16_t kind = record->fetch_kind;
  const int16_t last_kind = e.last_fetch_kind;
  const int32_t first = e.first_stored_row;
  const int32_t last = e.last_stored_row;
  const int32_t current = e.current_row;
  const int32_t total = e.total_rows;  // 0 or negative: not known
  // No row was left in the direction of the last fetch: behind the end,
  // or (after PREV) before the beginning.
  const bool at_start = e.rows_available == 0 && last_kind == fetch_prev;
  const bool at_end = e.rows_available == 0 && !at_start;
  const bool counted_from_end = e.from_end != 0;
  // The stored row `row` is delivered next.
  const auto stored = [&e, first](int32_t row) {
    e.current_row = row - 1;
    e.next = static_cast<int16_t>(e.first_row_position + (row - first) * e.row_length);
    e.rows_available = 1;
  };
  const auto from_kernel = [&e] {
    e.next = 0;
    e.rows_available = 1;
  };
  const auto no_more_rows = [&e] { e.rows_available = 0; };
  uint8_t error = 0;
  switch (kind) {
    case fetch_plain:
    case fetch_next:
      if (at_start) {
        // Before the beginning: the first stored row comes next.
        if (first >= 1) {
          stored(first);
        } else {
          from_kernel();
        }
      } else if (at_end && (last_kind == fetch_plain || last_kind == fetch_next)) {
        // stays behind the end
      } else if (current < last) {
        if (!at_end) stored(current + 1);
      } else if ((total > 0 && current >= total) || last_kind == fetch_last) {
        no_more_rows();
      } else {
        from_kernel();
      }
      break;
    case fetch_first:
      if (first == 1 && !counted_from_end) {
        stored(1);
      } else {
        from_kernel();
      }
      break;
    case fetch_last:
      if (total > 0 && total == last) {
        stored(total);
      } else {
        from_kernel();
      }
      break;
    case fetch_prev:
      if (at_start) {
        // stays before the beginning
      } else if (at_end && first >= 1 && first <= current && current <= last) {
        // Behind the end the row before it is the last one delivered.
        if (total <= 0) {
          stored(current);
        } else if (total == last) {
          stored(total);
        } else {
          from_kernel();
        }
      } else if (!at_end && first < current && current <= last) {
        stored(current - 1);
      } else if (first == 1 && !counted_from_end) {
        no_more_rows();
      } else {
        from_kernel();
      }
      break;
    case fetch_same:
      if (e.rows_available != 0 && current != 0 && first <= current && current <= last) {
        stored(current);
      } else {
        error = 70;
      }
      break;
    case fetch_pos:
    case fetch_pos_parameter: {
      const int32_t row =
          kind == fetch_pos_parameter ? mfetch_parameter_position(sqlca) : record->position;
      record->position = row;  // for the reply that may have to be stored
      if (first >= 1 && first <= row && row <= last && !counted_from_end) {
        stored(row);
      } else if (total > 0 && row > total) {
        no_more_rows();
      } else {
        from_kernel();
      }
      break;
    }
    default:
      error = rte_not_implemented;
      break;
  }
  if (error != 0) {
    // A refused fetch leaves the place as it was, so that the next one
    // still knows whether it stands behind the end or before the beginning.
    p08runtimeerror(sqlca, sqlxa, error);
    return;
  }
  e.last_fetch_kind = kind;
  p01bnextrecord(sqlca, sqlxa, record, entry, send);
}

void p01bnewmfetch(sqlcatype* sqlca, sqlxatype* sqlxa, mfetch_record* record) {
  order_packet& p = packet_of(sqlca);
  if (p.return_code != 0) return;
  sqlca_mfetch_entry* found = entry_of(sqlca, record->entry);
  if (found == nullptr) return;
  sqlca_mfetch_entry& e = *found;
  unsigned char id[parsid_size];
  reply_id(p, id);
  if (p.text_length < 1 || zero_id(id)) {
    p08runtimeerror(sqlca, sqlxa, 51);
    return;
  }
  if (std::memcmp(id, e.resultset_id, parsid_size) != 0 ||
      record->resultset_number != e.resultset_number) {
    p08runtimeerror(sqlca, sqlxa, 6);
    return;
  }
  // The lengths were checked against the bytes received.
  const unsigned char* data = p.text + p.text_length;
  int32_t used = 0;
  const int32_t count = p04rescount(data, p.part_length, &used);
  const int32_t length = record->row_length;
  const int32_t rows = p.part_length >= used + 2 ? get_i16(data + used) : -1;
  if (rows < 0 || (rows > 0 && length < 1) || used + 2 + int64_t{rows} * length > p.part_length) {
    p08runtimeerror(sqlca, sqlxa, rte_invalid_output);
    return;
  }
  if (sqlca->sqlcode == 0) sqlca->sqlerrd[2] = count;
  const int32_t end = p.text_length + p.part_length;
  e.end = static_cast<int16_t>(end);
  e.first_row_position = static_cast<int16_t>(p.text_length + used + 3);
  e.next = e.first_row_position;
  e.rest_position = e.first_row_position;
  if (rows == 0) {
    sqlca->sqlerrd[2] = 0;
    no_more_rows_reply(p);
    e.first_stored_row = 0;
    e.last_stored_row = 0;
    e.current_row = 0;
    return;
  }
  e.rows_available = 1;
  e.row_length = static_cast<int16_t>(length);
  e.rest_position = static_cast<int16_t>(e.first_row_position + rows * length);

  // Fewer rows than asked for while one more would still have fitted: the
  // result set ends in this reply. Only a reply read backwards ends at the
  // beginning instead.
  const int16_t kind = record->fetch_kind;
  const bool ends_here =
      e.total_rows <= 0 && e.from_end == 0 && rows != mfetch_rows && end + length <= order_text_max;
  if (ends_here && kind == fetch_last) e.total_rows = rows;  // every row is in it
  const int32_t first = e.first_stored_row;
  const int32_t last = e.last_stored_row;
  int32_t new_first = 0;
  int32_t new_last = 0;
  bool deliver_last = false;
  bool known_kind = true;
  switch (kind) {
    case fetch_plain:
    case fetch_next:
      new_first = last + 1;
      new_last = last + rows;
      break;
    case fetch_first:
      new_first = 1;
      new_last = rows;
      break;
    case fetch_last:
      if (e.total_rows > 0) {
        new_last = e.total_rows;
      } else {
        new_last = rows;
        e.from_end = from_end_mark;
      }
      new_first = new_last - rows + 1;
      deliver_last = true;
      break;
    case fetch_prev:
      new_last = e.from_end != 0 || last == 0 ? rows : first - 1;
      new_first = new_last - rows + 1;
      deliver_last = true;
      break;
    case fetch_same:
      new_first = e.from_end != 0 || last == 0 ? 1 : last;
      new_last = new_first + rows - 1;
      break;
    case fetch_pos:
    case fetch_pos_parameter:
      new_first = record->position;
      new_last = new_first + rows - 1;
      break;
    default:
      known_kind = false;
      break;
  }
  if (known_kind) {
    e.first_stored_row = new_first;
    e.last_stored_row = new_last;
    e.current_row = (deliver_last ? new_last : new_first) - 1;
    if (deliver_last) e.next = static_cast<int16_t>(e.rest_position - length);
    if (ends_here && kind != fetch_prev && e.total_rows <= 0) e.total_rows = new_last;
  }

  if (e.reply == nullptr) p01xballocate(sqlca, record->entry);
  if (e.reply == nullptr) {
    p08runtimeerror(sqlca, sqlxa, rte_memory);
    return;
  }
  std::memcpy(e.reply, &p, static_cast<size_t>(order_head_size + end));
  deliver_row(sqlca, e);
  e.last_fetch_kind = kind;
  if (oracle_like(sqlca)) sqlca->sqlerrd[2] = e.current_row;
  // The reply is kept and its row delivered all the same.
  if (!known_kind) p08runtimeerror(sqlca, sqlxa, 51);
}

void p01bmfetchend(sqlcatype* sqlca, const mfetch_record* record) {
  sqlca_mfetch_entry* e = entry_of(sqlca, record->entry);
  if (e == nullptr || e->free != 0) return;
  const int16_t kind = record->fetch_kind;
  e->rows_available = 0;
  e->last_fetch_kind = kind;
  if ((kind == fetch_plain || kind == fetch_next) && e->total_rows <= 0 && e->from_end == 0 &&
      e->last_stored_row > 0 && e->current_row == e->last_stored_row) {
    e->total_rows = e->last_stored_row;
  }
}

void p01bafterexecute(sqlcatype* sqlca, sqlxatype* sqlxa, const unsigned char* parsid) {
  if (sqlca->areas.packet == nullptr || entries_in_use(sqlca) == 0) return;
  const order_packet& p = packet_of(sqlca);
  if (p.return_code != 0 && p.return_code != 100) return;
  const uint8_t kind = parsid[parsid_kind];
  unsigned char id[parsid_size];
  reply_id(p, id);
  if (kind == parsid_kind_mfetch && entry_with_id(sqlca, id) != 0) {
    p08runtimeerror(sqlca, sqlxa, 69);
    return;
  }
  if (p.return_code != 0) return;
  if (kind == parsid_kind_close) {
    const int32_t n = entry_with_id(sqlca, id);
    if (n != 0) free_entry(sqlca->areas.mfetch->entries[n - 1]);
  } else if (kind == parsid_kind_query || kind == parsid_kind_query_array) {
    const int32_t n = entry_with_id(sqlca, parsid);
    if (n == 0) return;
    int32_t total = sqlca->sqlerrd[2];
    if (sqlca->sqlcode == 0 && p.text_length >= 0 && p.part_length >= 0) {
      int32_t used = 0;
      total = p04rescount(p.text + p.text_length, p.part_length, &used);
    }
    sqlca->areas.mfetch->entries[n - 1].total_rows = total;
  }
}

void p01bdrop_parsid(sqlcatype* sqlca, sqlxatype*, const unsigned char* parsid) {
  if (sqlca->sqlmfcount == 0 || entries_in_use(sqlca) == 0) return;
  const uint8_t kind = parsid[parsid_kind];
  if (kind != parsid_kind_query && kind != parsid_kind_query_array) return;
  for (int32_t n = entry_with_id(sqlca, parsid); n != 0; n = entry_with_id(sqlca, parsid)) {
    free_entry(sqlca->areas.mfetch->entries[n - 1]);
  }
}
