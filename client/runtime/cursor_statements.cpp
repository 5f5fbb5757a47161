// The FETCH analysis, the DECLARE rewrite of a declared cursor and the
// quoting of the cursor name of a CLOSE.
#include "client/runtime/cursor_statements.h"

#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/macros.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"

namespace {

// Analyses and rewrites cursor statements directly in the text of the current order packet.
// Positions count from 1, so the character at position p is text[p - 1]. The FETCH analysis walks
// the text symbol by symbol and gives its results through the output arguments and the module
// area; the DECLARE and CLOSE rewrites choose by cursor kind or leading word what to insert or
// overwrite. Where the text must grow, the room is asked for first and sqlca->sqlcode is tested
// before the gap is filled. A symbol read before such a change no longer fits the text, so its
// positions are recomputed or read again.
struct direction {
  const char* word;
  int16_t kind;
};
// POS is missing here because a parenthesised position must be passed before the next symbol can
// be read; p08searchfetch treats it on its own.
constexpr direction directions[] = {
    {"FIRST", fetch_first}, {"NEXT", fetch_next}, {"LAST", fetch_last},
    {"PREV", fetch_prev},   {"SAME", fetch_same},
};

// Passes the parenthesised position of FETCH POS from `from` (blanks, then
// "(" and its nesting up to the text's end): returns the position behind
// it, or 0 when no parenthesis follows; *parameter tells whether a ":" or
// "?" stands inside.
int32_t pass_position(const order_packet* packet, int32_t from, bool* parameter) {
  const unsigned char* text = packet->text;
  int32_t length = statement_length(packet);
  int32_t q = from;
  while (q <= length && text[q - 1] == ' ') ++q;
  // 0 cannot be mistaken for a result, since positions count from 1.
  if (q > length || text[q - 1] != '(') return 0;
  // Only the parenthesis that brings the depth back to 0 ends the position. In FETCH POS(:N) C1
  // the parentheses stand at 10 and 13, so the result is 14 and the ":" at 11 sets *parameter.
  int depth = 0;
  for (; q <= length; ++q) {
    unsigned char c = text[q - 1];
    if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (--depth == 0) return q + 1;
    } else if (c == ':' || c == '?') {
      *parameter = true;
    }
  }
  // An unclosed parenthesis ends here with length + 1, which is not 0, so the caller still counts
  // the direction as given.
  return q;
}

// Copies the name of `symbol` into the cursor name: its first 18
// characters, a doubled double quote taken once.
void take_cursor_name(const order_packet* packet, const text_symbol& symbol, char* cursor_name) {
  const unsigned char* text = packet->text;
  int n = 0;
  // Nothing is padded here: the caller must have blanked all 18 characters. The limit counts
  // characters written, so a doubled quote uses up one of them.
  for (int32_t q = symbol.position; q < symbol.position + symbol.length && n < cursor_name_size;
       ++q) {
    cursor_name[n++] = static_cast<char>(text[q - 1]);
    // With the loop's own increment this steps over both quotes of a pair: A""B becomes A"B.
    if (text[q - 1] == '"') ++q;
  }
}

// Encloses the name of `symbol` in double quotes; false when the text has
// no room for them (runtime error 50, the text unchanged).
bool quote_name(sqlcatype* sqlca, sqlxatype* sqlxa, const text_symbol& symbol) {
  order_packet* packet = statement_packet(sqlca);
  // Built apart from the packet, because the quoted form is written over the place the name is
  // read from.
  std::string quoted = "\"";
  quoted.append(reinterpret_cast<const char*>(&packet->text[symbol.position - 1]),
                static_cast<size_t>(symbol.length));
  quoted += '"';
  auto n = static_cast<int32_t>(quoted.size());
  // The span of the old name is widened to length + 2 characters; a name of 3 at position 7
  // occupies 7 to 9 before and 7 to 11 afterwards.
  p08addspacevarpart(sqlca, sqlxa, symbol.position, symbol.position + symbol.length, n);
  if (sqlca->sqlcode != 0) return false;
  statement_put(packet, symbol.position, quoted.data(), n);
  return true;
}

// Puts an "M" before the first non-blank character of the text: into the
// blank there, or, when the text begins at position 1, in front of it.
void mark_mass_command(sqlcatype* sqlca, sqlxatype* sqlxa) {
  order_packet* packet = statement_packet(sqlca);
  int32_t length = statement_length(packet);
  int32_t first = 1;
  while (first <= length && packet->text[first - 1] == ' ') ++first;
  if (first > length) return;
  // With a blank in front the text keeps its length: two blanks and SELECT become one blank and
  // MSELECT. Only a text that starts at position 1 has to grow.
  if (first > 1) {
    statement_put(packet, first - 1, "M", 1);
  } else {
    statement_insert(sqlca, sqlxa, 1, "M", 1);
  }
}

// Inserts DECLARE "name" CURSOR FOR before the SELECT of a declared cursor.
void declare_cursor(sqlcatype* sqlca, sqlxatype* sqlxa, const sqlxa_statement_entry* statement,
                    const sqlxa_cursor_entry* cursor, int32_t* position) {
  order_packet* packet = statement_packet(sqlca);
  p05up2casebuf(packet->text, 1, statement_length(packet));
  text_symbol first = statement_symbol(packet, 1);
  text_symbol word = first;
  // The word behind a parenthesis decides whether this is a SELECT, but first is kept, as the
  // insertion goes in front of the parenthesis.
  if (first.kind == symbol_open) word = statement_symbol(packet, first.next);
  if (!statement_keyword(packet, word, "SELECT", false)) return;

  static constexpr char head[] = "DECLARE \"";
  const char* tail = cursor->kind == cursor_plain ? "\" CURSOR FOR    " : "\" CURSOR WITH HOLD FOR  ";
  auto head_length = static_cast<int32_t>(sizeof head - 1);
  auto tail_length = static_cast<int32_t>(std::strlen(tail));
  int32_t quotes = 0;
  // Each double quote in the name is reckoned as one more character in the room test. A plain
  // cursor without quotes needs 9 + 18 + 16 = 43 characters, one with a single quote 44.
  for (char c : cursor->name) quotes += c == '"';
  if (!statement_fits(packet, head_length + cursor_name_size + quotes + tail_length)) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
    return;
  }
  int32_t at = first.position;
  // The gap is opened for the bare 18 characters, without the extra quotes; at and at name an
  // empty span, so nothing of the SELECT is replaced.
  p08addspacevarpart(sqlca, sqlxa, at, at, head_length + cursor_name_size + tail_length);
  if (sqlca->sqlcode != 0) return;
  statement_put(packet, at, head, head_length);
  int32_t name_at = at + head_length;
  int32_t written = cursor_name_size;
  // p08putname reports in written the width the name took in the text, and the tail is placed by
  // that and not by 18.
  p08putname(sqlca, sqlxa, cursor->name, name_at, &written);
  if (sqlca->sqlcode != 0) return;
  statement_put(packet, name_at + written, tail, tail_length);
  *position = name_at;
  // Done last, since the tail was placed by the width of the name as first written, which a
  // replacement may change.
  if (cursor->name[0] == '%' && statement->cursor_macro == 0) {
    int32_t end = 0;
    char value[macro_value_size];
    p08macrosubstitution(sqlca, sqlxa, &end, name_at, value);
  }
}

}  // namespace

void p08searchfetch(sqlcatype* sqlca, sqlxatype* sqlxa, char* cursor_name, uint8_t* descriptor,
                    int32_t* position) {
  // The outputs are set before the first return, so a text that is no FETCH leaves a blank name,
  // descriptor 0, position 0 and fetch_none.
  std::memset(cursor_name, ' ', cursor_name_size);
  *descriptor = 0;
  *position = 0;
  // A reference into the module area: each assignment below takes effect there at once, also when
  // the method returns early.
  int16_t& fetch_kind = sqlca_xa(sqlca)->xa_fetch_kind;
  fetch_kind = fetch_none;
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || statement_length(packet) == 0) return;
  // Comes before the test for FETCH because the keywords are compared in upper case; other
  // statements passing through here are therefore upper-cased too.
  p05up2casebuf(packet->text, 1, statement_length(packet));

  text_symbol s = statement_symbol(packet, 1);
  if (!statement_keyword(packet, s, "FETCH", true) &&
      !(sqlxa->xa_language == language_call && statement_keyword(packet, s, "MFETCH", true))) {
    return;
  }
  fetch_kind = fetch_plain;

  s = statement_symbol(packet, s.next);
  bool directed = false;
  for (const direction& d : directions) {
    if (statement_keyword(packet, s, d.word, true)) {
      fetch_kind = d.kind;
      directed = true;
    }
  }
  // Matched without a blank behind it, as the parenthesis may follow directly.
  if (!directed && statement_keyword(packet, s, "POS", false)) {
    fetch_kind = fetch_pos;
    bool parameter = false;
    int32_t behind = pass_position(packet, s.next, &parameter);
    if (behind != 0) {
      if (parameter) fetch_kind = fetch_pos_parameter;
      directed = true;
      s = statement_symbol(packet, behind);
    }
  } else if (directed) {
    s = statement_symbol(packet, s.next);
  }

  // INTO or USING here means that no cursor is named: the name stays blank and *position becomes
  // that of this keyword.
  if (!statement_keyword(packet, s, "INTO", true) && !statement_keyword(packet, s, "USING", true)) {
    const unsigned char* text = packet->text;
    // The symbol of a quoted name starts behind its opening quote, so the quote is looked for one
    // character earlier; position 1 has none.
    bool quoted = s.position >= 2 && text[s.position - 2] == '"';
    if (s.position <= statement_length(packet) && text[s.position - 1] == '%' && !quoted) {
      int32_t end = 0;
      char value[macro_value_size];
      p08macrosubstitution(sqlca, sqlxa, &end, s.position, value);
      if (sqlca->sqlcode != 0) return;
      if (sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa)) {
        statement->cursor_macro = 0;
      }
      // The replacement changed the text, and it may bring its own quotes, so both the symbol and
      // quoted are determined anew.
      s = statement_symbol(packet, s.position);
      quoted = s.position >= 2 && text[s.position - 2] == '"';
    }
    if (s.kind == symbol_name) {
      take_cursor_name(packet, s, cursor_name);
      int32_t behind = s.next;
      if (!quoted) {
        // On failure *position stays 0, although the fetch kind and the cursor name are already
        // set.
        if (!quote_name(sqlca, sqlxa, s)) return;
        // s.next belongs to the text before quoting. A name of 2 at position 7 now has its quotes
        // at 7 and 10, and the scan goes on at 11.
        behind = s.position + s.length + 2;
      }
      s = statement_symbol(packet, behind);
    }
  }
  *position = s.position;
  if (statement_keyword(packet, s, "USING", true) || statement_keyword(packet, s, "INTO", true)) {
    text_symbol word = statement_symbol(packet, s.next);
    if (statement_keyword(packet, word, "DESCRIPTOR", false)) *descriptor = 1;
  }
}

void p08_declare_search(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* position) {
  *position = 1;
  // An error already pending keeps the text as it is.
  if (sqlca->sqlcode != 0 || statement_packet(sqlca) == nullptr) return;
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (statement == nullptr) return;
  sqlxa_cursor_entry* cursor = sqlxa_cursor(module, statement->cursor);
  if (cursor == nullptr) return;
  if (cursor->kind == cursor_mass_fetch) {
    sqlxa_parameter_entry* first = sqlxa_parameter(module, statement->first_parameter);
    // The kind is read from the statement's first parameter entry only; a statement without
    // parameters gets no mark.
    if (first != nullptr && first->kind == parameter_skip) mark_mass_command(sqlca, sqlxa);
  } else if (cursor->kind == cursor_plain || cursor->kind == cursor_with_hold) {
    declare_cursor(sqlca, sqlxa, statement, cursor, position);
  }
}

void p08_close_search(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* position) {
  *position = 1;
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->sqlcode != 0) return;
  unsigned char* text = packet->text;
  int32_t length = statement_length(packet);
  // The text is not upper-cased here, so both spellings are compared, and for the same reason
  // COLUMN is tested twice below. The length test comes first to keep the comparison within the
  // text.
  if (length < 6 || (std::memcmp(text, "CLOSE ", 6) != 0 && std::memcmp(text, "close ", 6) != 0)) {
    return;
  }
  *position = 6;
  text_symbol name = statement_symbol(packet, 6);
  if (name.kind != symbol_name || statement_keyword(packet, name, "COLUMN", false) ||
      (name.length == 6 && std::memcmp(&text[name.position - 1], "column", 6) == 0)) {
    return;
  }
  // The symbol is complete within the text, so that a character stands
  // behind it (its closing quote, or the one behind the name).
  int32_t before = name.position - 1;
  // In CLOSE C1 followed by a blank, the name is at 7, before is 6 and behind is 9: both blanks
  // turn into quotes. Around a name already quoted, the quotes are overwritten with themselves.
  int32_t behind = name.position + name.length;
  // The final length is behind + 1, counting the "!"; the difference is negative when more text is
  // cut off than added.
  if (!statement_fits(packet, behind + 1 - int64_t{length})) {
    p08runtimeerror(sqlca, sqlxa, rte_statement_too_long);
    return;
  }
  statement_put(packet, before, "\"", 1);
  statement_put(packet, behind, "\"", 1);
  // The text ends with the closing quote; a variable part moves along.
  int32_t part = packet->part_length;
  if (part > 0 && behind < length) {
    // The variable part starts directly behind the text and has to follow its new end; the two
    // areas can overlap, hence memmove.
    std::memmove(&text[behind], &text[length], static_cast<size_t>(part));
  }
  // Must be set before the insertion, which appends the "!" at the new end of the text.
  packet->text_length = static_cast<int16_t>(behind);
  statement_insert(sqlca, sqlxa, behind + 1, "!", 1);
}
