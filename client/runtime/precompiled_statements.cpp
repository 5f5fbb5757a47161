// Host-variable expansion, the finishing of a precompiled statement and the
// statement kinds a mode refuses.
#include "client/runtime/precompiled_statements.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/macros.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"

namespace {

// One generated parameter.
std::string generated_parameter(char marker, int32_t number, bool indicator, bool last) {
  // Only the four characters behind the field's first one are used, so every generated parameter
  // has a fixed width: 8 bytes, or 13 with the indicator. Number 1 with marker ":" gives ":P_1
  // ," and, as the last one, ":P_1    ".
  char field[number_field_size];
  p05int4tochr12(number, field);
  std::string g(1, marker);
  g += "P_";
  g.append(field + 1, 4);
  if (indicator) g += " :IND";
  g += last ? ' ' : ',';
  return g;
}

// A host-variable reference at `at`: expands it through the statement's
// parameter entries; returns the position where the search goes on.
int32_t expand_reference(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxa_statement_entry* statement,
                         int32_t at, char marker, int32_t* next_number) {
  // parameter_index is the statement's cursor through its entries. Each reference goes on where
  // the one before it stopped, so references must be expanded in text order, starting from index
  // 0.
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  if (statement->parameter_count == 0) {
    p08runtimeerror(sqlca, sqlxa, rte_parameter_not_allowed);
    return at + 1;
  }
  // Without a positive first entry there is nothing to expand from; the reference stays in the
  // text and the search goes on behind its marker.
  if (statement->first_parameter <= 0) return at + 1;
  int32_t count = 1;
  int32_t index = statement->parameter_index;
  // Passes over skip entries and remembers the count of a prefix entry until an entry of another
  // kind turns up. With the kinds skip, prefix (count 5), host variable, it stops at index 2 with
  // count 5.
  while (index < statement->parameter_count) {
    sqlxa_parameter_entry* entry = sqlxa_parameter(module, statement->first_parameter + index);
    if (entry == nullptr) break;
    if (entry->kind == parameter_count_prefix) {
      count = entry->count;
    } else if (entry->kind != parameter_skip) {
      break;
    }
    ++index;
  }
  // Stored before the checks below, so the entries passed over stay consumed even when the
  // reference is then refused.
  statement->parameter_index = static_cast<int16_t>(index);
  if (index >= statement->parameter_count) {
    p08runtimeerror(sqlca, sqlxa, rte_parameter_list_short);
    return at + 1;
  }
  sqlxa_parameter_entry* entry = sqlxa_parameter(module, statement->first_parameter + index);
  if (entry == nullptr || entry->kind != parameter_hostvar) {
    p08runtimeerror(sqlca, sqlxa, rte_parameter_not_allowed);
    return at + 1;
  }
  // From here count is the number of parameters to generate, no longer the prefix count. With 3
  // elements and next number 4, the reference becomes P_4 to P_6 and the following reference
  // starts at 7.
  count = sqlxa_element_count(module, entry, count);
  int32_t position = at;
  int32_t end = 0;
  p08_expandiere_parameter(sqlca, sqlxa, &end, &position, marker, count, *next_number);
  *next_number += count;
  ++statement->parameter_index;
  // When nothing was generated the position has not moved; one step on keeps p08finishcmd from
  // finding the same marker again.
  return position > at ? position : at + 1;
}

// A macro reference at `at`: replaced and enclosed in double quotes;
// returns the position where the search goes on.
int32_t quote_macro(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t at) {
  // The opening quote takes the position of the "%", which moves to at + 1; the substitution
  // therefore starts there.
  if (!statement_insert(sqlca, sqlxa, at, "\"", 1)) return at + 1;
  int32_t end = 0;
  char value[macro_value_size];
  p08macrosubstitution(sqlca, sqlxa, &end, at + 1, value);
  // If the substitution fails and its "%" is still at at + 1, that character now has a quote
  // before it, and p08finishcmd passes over it instead of quoting it twice.
  if (sqlca->sqlcode != 0 || !statement_insert(sqlca, sqlxa, end, "\"", 1)) return at + 1;
  return end + 1;
}

}  // namespace

void p08_expandiere_parameter(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* end,
                              int32_t* position, char marker, int32_t count,
                              int32_t first_number) {
  *end = *position;
  // Positions count from 1 while packet->text counts from 0, hence the - 1 in the index below.
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  char generated_marker = marker == ':' || marker == '?' ? ':' : ' ';
  char extra = name_extra(sqlxa->xa_language);

  int32_t at = *position;
  text_symbol variable = statement_symbol(packet, at, extra);
  int32_t reference_end = variable.next;
  text_symbol indicator = statement_symbol(packet, reference_end, extra);
  bool has_indicator = indicator.kind == symbol_parameter;
  // The indicator is part of the replaced stretch even where no " :IND" is written in its place.
  if (has_indicator) reference_end = indicator.next;
  int32_t length = statement_length(packet);
  int32_t blanks = 0;
  // The bound keeps the count within the statement. Of three blanks two are replaced and one stays
  // as the separator to what follows.
  while (reference_end + blanks <= length && packet->text[reference_end + blanks - 1] == ' ') {
    ++blanks;
  }
  if (blanks > 1) reference_end += blanks - 1;

  bool with_indicator = has_indicator && generated_marker == ':';
  int32_t q = at;
  for (int32_t i = 1; i <= count; ++i) {
    std::string g = generated_parameter(generated_marker, first_number + i - 1, with_indicator,
                                        i == count);
    auto n = static_cast<int32_t>(g.size());
    // The first pass turns the whole old reference into room for one parameter; later passes
    // replace an empty stretch at q and so only insert. Three parameters without indicator end 24
    // bytes behind at.
    p08addspacevarpart(sqlca, sqlxa, q, i == 1 ? reference_end : q, n);
    // After a failure both positions stand behind the last parameter written, or at the reference
    // itself if there was none.
    if (sqlca->sqlcode != 0) break;
    statement_put(packet, q, g.data(), n);
    q += n;
  }
  *position = q;
  *end = q;
}

void p08finishcmd(sqlcatype* sqlca, sqlxatype* sqlxa) {
  order_packet* packet = statement_packet(sqlca);
  sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (packet == nullptr || statement == nullptr || sqlca->sqlcode != 0) return;
  // Tested on the text as the program gave it, before the DECLARE rewrite can change it.
  bool parse = statement_length(packet) >= 6 && std::memcmp(packet->text, "PARSE ", 6) == 0;
  packet->part_length = 0;
  int32_t position = 0;
  if (statement->cursor != 0) p08_declare_search(sqlca, sqlxa, &position);
  if (sqlca->sqlcode != 0) return;
  // The end sign goes behind the rewritten text, so the cursor step has to come first.
  if (!statement_insert(sqlca, sqlxa, statement_length(packet) + 1, "!", 1)) return;

  bool macro_replaced = false;
  // A count below -1 skips the whole search; such a statement gets only the cursor step and the
  // end sign.
  if (statement->parameter_count >= -1) {
    // A statement can be finished again on a later execution, so its entries are read from the
    // start each time. The parameter numbers run on through the whole text and are not restarted
    // for each reference.
    statement->parameter_index = 0;
    int32_t next_number = 1;
    int32_t from = 1;
    while (sqlca->sqlwarn[0] == ' ') {
      int32_t at = 0;
      char c = 0;
      p08suchenextsubchar(sqlca, sqlxa, from, &at, &c);
      if (at == 0) break;
      if (c == '%') {
        // The character before the "%" is at index at - 2. A quote there means the macro is
        // already enclosed, and it is left as it is.
        if (at > 1 && packet->text[at - 2] == '"') {
          from = at + 1;
        } else {
          from = quote_macro(sqlca, sqlxa, at);
          macro_replaced = true;
        }
      } else if (!parse) {
        from = expand_reference(sqlca, sqlxa, statement, at, c, &next_number);
      } else {
        from = at + 1;
      }
    }
  }
  if (macro_replaced) p08_close_search(sqlca, sqlxa, &position);
}

void p08privicmd(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t mode) {
  sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (statement == nullptr || sqlca->sqlcode != 0) return;
  uint8_t kind = statement->parsid[parsid_kind_byte];
  bool refused = kind == 30 || kind == 36 || kind == 41;
  if (kind == 43 && mode == 1) {
    sqlxa_parameter_entry* first =
        sqlxa_parameter(sqlxa_module_of(sqlca, sqlxa), std::abs(statement->first_parameter));
    refused = first != nullptr && first->kind != parameter_skip;
  }
  if (refused) p08runtimeerror(sqlca, sqlxa, rte_not_in_this_mode);
}
