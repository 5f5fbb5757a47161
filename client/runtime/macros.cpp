// Substitution points, room in the statement text, macro values and the
// writing of values with their double quotes doubled.
#include "client/runtime/macros.h"

#include <algorithm>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"
#include "client/support/moves.h"

namespace {

// Takes an int so that the 0 which a lookahead yields at the text's end can be passed in; 0 is no
// digit.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_layout(int c) { return c == '\t' || c == '\r' || c == '\n'; }

// Number of double quotes in n characters.
int32_t double_quotes(const char* characters, int32_t n) {
  return static_cast<int32_t>(std::count(characters, characters + n, '"'));
}

// The value of host variable k of a precompiled module for a macro: its
// address and length; false when the module has no such variable.
bool hostvar_value(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t k, const char** characters,
                   int32_t* length) {
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, k);
  if (hostvar == nullptr || hostvar->address == nullptr) return false;
  sqlxa_type_entry* type = sqlxa_type(module, hostvar->word2);
  if (type == nullptr) return false;
  const char* value = static_cast<const char*>(hostvar->address);
  int32_t declared = std::max(type->length, 0);
  if (type->hostvartype == hostvartype_c_string) {
    // A C string is searched for its zero byte within the declared length only, or within
    // macro_value_size when none is declared, so an unterminated value cannot run on.
    int32_t window = declared > 0 ? declared : macro_value_size;
    *length = static_cast<int32_t>(strnlen(value, static_cast<size_t>(window)));
  } else {
    *length = s30klen(value, ' ', declared);
  }
  *characters = value;
  return true;
}

}  // namespace

order_packet* statement_packet(sqlcatype* sqlca) {
  return sqlca->areas.packet != nullptr ? &sqlca->areas.packet->packet : nullptr;
}

// Bounds every text access here: a negative length counts as 0, one beyond the buffer as
// order_text_max.
int32_t statement_length(const order_packet* packet) {
  return std::clamp<int32_t>(packet->text_length, 0, order_text_max);
}

// Text and variable part share one buffer, so growth of the text must leave room for both. The sum
// is taken in 64 bits so that it cannot overflow.
bool statement_fits(const order_packet* packet, int64_t growth) {
  int64_t text = packet->text_length;
  int64_t part = packet->part_length;
  return text >= 0 && part >= 0 && text + part + growth <= order_text_max;
}

// Overwrites without opening room: the current text length is passed as the target's size, so the
// text must be extended first.
void statement_put(order_packet* packet, int32_t position, const char* bytes, int32_t n) {
  s10mv(n, statement_length(packet), bytes, 1, packet->text, position, n);
}

bool statement_insert(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t position, const char* bytes,
                      int32_t n) {
  // Equal bounds replace nothing: the tail from this position on moves up by n. Position text
  // length + 1 appends.
  p08addspacevarpart(sqlca, sqlxa, position, position, n);
  if (sqlca->sqlcode != 0) return false;
  statement_put(statement_packet(sqlca), position, bytes, n);
  return true;
}

// Each call starts outside quotes, so start must not lie within a quoted string. Position stays 0
// and the character untouched when nothing is found.
void p08suchenextsubchar(sqlcatype* sqlca, sqlxatype*, int32_t start, int32_t* position,
                         char* character) {
  *position = 0;
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  unsigned char* text = packet->text;
  int32_t length = statement_length(packet);
  // The character behind position q, or 0 at the text's end.
  auto after = [&](int32_t q) -> int { return q < length ? text[q] : 0; };
  unsigned char quote = 0;
  for (int32_t q = std::max(start, 1); q <= length; ++q) {
    unsigned char c = text[q - 1];
    if (quote != 0) {
      if (c == quote) {
        // A doubled apostrophe stays inside the literal. Doubled double quotes need no such case:
        // the first closes the name and the second reopens it at once.
        if (quote == '\'' && after(q) == '\'') {
          ++q;
        } else {
          quote = 0;
        }
      }
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (is_layout(c)) {
      // Changes the packet itself, but only outside quotes and up to the place found. The
      // character behind a colon is not yet converted, hence the layout test below.
      text[q - 1] = ' ';
    } else if ((c == ':' && after(q) != 0 && after(q) != '=' && after(q) != ' ' &&
                !is_layout(after(q))) ||
               (c == '%' && is_digit(after(q))) || c == '?') {
      *position = q;
      *character = static_cast<char>(c);
      return;
    }
  }
}

// Replaces positions from up to, but not including, to by new_length blanks. The text never
// shrinks: a shorter replacement leaves blanks behind it. With from 10, to 12 and length 5, the
// tail moves from 12 to 15 and the text grows by 3; with length 1 nothing moves.
void p08addspacevarpart(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t from, int32_t to,
                        int32_t new_length) {
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  int32_t length = packet->text_length;
  int32_t difference = new_length - (to - from);
  if (from < 1 || to < from || to > length + 1 || new_length < 0 ||
      !statement_fits(packet, difference)) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
    return;
  }
  s10fil(order_text_max, packet->text, from, to - from, ' ');
  if (difference > 0) {
    // Counts the variable part too, since it directly follows the text and has to move along. Text
    // length 20, part length 30 and to 12 give 39 bytes.
    int32_t rest = length + packet->part_length - to + 1;
    s10mvr(order_text_max, order_text_max, packet->text, to, packet->text, to + difference, rest);
    s10fil(order_text_max, packet->text, from, new_length, ' ');
    packet->text_length = static_cast<int16_t>(length + difference);
  }
}

void p08_get_macro_number(const sqlca_packet_area* area, int32_t percent_position,
                          int32_t* number, int32_t* after) {
  const order_packet& packet = area->packet;
  int32_t length = statement_length(&packet);
  int32_t q = percent_position + 1;
  int32_t n = 0;
  while (q >= 1 && q <= length && is_digit(packet.text[q - 1])) {
    // Once the number exceeds sqlca_macros it stops growing, which prevents overflow and still
    // lets the caller reject it; the remaining digits are skipped as part of the marker.
    if (n <= sqlca_macros) n = n * 10 + (packet.text[q - 1] - '0');
    ++q;
  }
  *number = n;
  *after = q;
}

// On success, end is the position behind the written value, so a caller can go on from there
// without scanning the value. On an error it is left alone.
void p08macrosubstitution(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* end,
                          int32_t percent_position, char* value) {
  std::memset(value, ' ', macro_value_size);
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  int32_t number = 0;
  int32_t after = 0;
  p08_get_macro_number(sqlca->areas.packet, percent_position, &number, &after);

  const sqlca_macro_table* table = sqlca->areas.macros;
  const char* characters = nullptr;
  int32_t length = 0;
  bool set = false;
  if (table != nullptr && number >= 1 && number <= sqlca_macros) {
    const sqlca_macro& macro = table->entries[number - 1];
    // A positive length means text stored in the table, a negative one the host variable of that
    // number negated, and 0 an unset macro.
    if (macro.length > 0) {
      characters = macro.text;
      length = std::min<int32_t>(macro.length, macro_value_size);
      set = true;
    } else if (macro.length < 0 && table->change_counter != INT32_MAX) {
      set = hostvar_value(sqlca, sqlxa, -static_cast<int32_t>(macro.length), &characters, &length);
    }
  }
  if (!set) {
    p08trruntimeerror(sqlca, sqlxa, rte_missing_macro);
    return;
  }
  // Only this copy is cut at macro_value_size; the statement receives the full length, quotes
  // doubled.
  std::memcpy(value, characters, static_cast<size_t>(std::min(length, macro_value_size)));

  // The whole value with its doubled quotes must fit before anything moves.
  int64_t growth = int64_t{length} + double_quotes(characters, length) - (after - percent_position);
  if (!statement_fits(packet, growth)) {
    p08trruntimeerror(sqlca, sqlxa, rte_statement_too_long);
    return;
  }
  p08addspacevarpart(sqlca, sqlxa, percent_position, after, length);
  if (sqlca->sqlcode != 0) return;
  int32_t written = length;
  p08putmacroline(sqlca, sqlxa, characters, percent_position, &written);
  *end = percent_position + written;
}

// The caller must have opened room for the undoubled characters; only the added quotes make their
// own. For a"b at position 10, a goes to 10, a quote is inserted at 11, the original quote lands
// on 12 and b on 13, and length becomes 4.
void p08putmacroline(sqlcatype* sqlca, sqlxatype* sqlxa, const char* characters,
                     int32_t position, int32_t* length) {
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  // Taken before the loop because length grows with each added quote, while the source does not.
  int32_t n = *length;
  int32_t q = position;
  for (int32_t i = 0; i < n; ++i) {
    if (characters[i] == '"') {
      if (!statement_insert(sqlca, sqlxa, q, "\"", 1)) return;
      ++q;
      ++*length;
    }
    statement_put(packet, q, &characters[i], 1);
    ++q;
  }
}

void p08putname(sqlcatype* sqlca, sqlxatype* sqlxa, const char* name, int32_t position,
                int32_t* length) {
  char padded[macro_value_size];
  std::memset(padded, ' ', sizeof padded);
  // Reads 18 bytes whatever the length says, so name must be that long; a greater length writes
  // blanks behind it.
  std::memcpy(padded, name, 18);
  *length = std::clamp<int32_t>(*length, 0, macro_value_size);
  p08putmacroline(sqlca, sqlxa, padded, position, length);
}

text_symbol statement_symbol(order_packet* packet, int32_t start, char extra) {
  int32_t length = statement_length(packet);
  // Preset to an empty symbol just behind the text.
  text_symbol s{length + 1, 0, 0, length + 1};
  p05cnext2symbol(packet->text, length, start, &s.position, &s.length, &s.kind, &s.next, extra);
  return s;
}

bool statement_keyword(const order_packet* packet, const text_symbol& symbol, const char* word,
                       bool blank_after) {
  auto n = static_cast<int32_t>(std::strlen(word));
  const unsigned char* text = packet->text;
  int32_t length = statement_length(packet);
  if (symbol.kind != symbol_name || symbol.length != n) return false;
  // A name directly behind a double quote is a quoted identifier, never a keyword. Positions count
  // from 1, so the preceding character is at index position - 2.
  if (symbol.position >= 2 && text[symbol.position - 2] == '"') return false;
  if (!s30eq(word, text, symbol.position, n)) return false;
  int32_t behind = symbol.position + n;
  // With blank_after, a word that ends the text does not match.
  return !blank_after || (behind <= length && text[behind - 1] == ' ');
}
