// Statement kinds, cursor declarations, transaction words, table names and
// table types, the driver's lines in the runtime's trace, and the describe
// entry.
#include "client/odbc/statement_analysis.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/statement_symbols.h"
#include "client/odbc/text_utilities.h"
#include "client/runtime/runtime_calls.h"
#include "client/runtime/trace_writer.h"

// A word matches an entry when it begins with the keyword, so "SELECT*" counts as SELECT and
// "{CALL" as "{". Entries must be upper case, because pa01anstm upper-cases the word first.
// DECLARE matters beyond the application's own text: pa01mkstm stores a query as a cursor
// declaration, and when pa10execute classifies that stored text, this entry sends it by parse id.
const keyword_entry keyword_tab[keyword_count] = {
    {"SELECT", order_query},    {"INSERT", order_prepared}, {"UPDATE", order_prepared},
    {"DELETE", order_prepared}, {"CREATE", order_direct},   {"DECLARE", order_prepared},
    {"OPEN", order_refused},    {"FETCH", order_refused},   {"DROP", order_direct},
    {"{", order_prepared},      {"--*(", order_prepared},   {"PROC", order_prepared},
    {"SHOW", order_direct},     {"SET", order_refused},     {"USAGE", order_usage},
    {"", 0},
};

// The order is also the order in which pa01mktabtyp writes names. "%" has every bit set, so it
// must stay behind the named types: further up it would claim all bits that are still left.
const table_type_entry table_type_tab[table_type_count] = {
    {"TABLE", 1},     {"VIEW", 4},      {"SYSTEM", 2},       {"ALIAS", 16},
    {"SYNONYM", 8},   {"SNAPSHOT", 128}, {"RESULT", 32},     {"UNLOADED", 64},
    {"SYSTEM TABLE", 256}, {"%", 0xFFFFFFFFu}, {"", 0},
};

namespace {

constexpr size_t keyword_word_max = 18;  // a longer first word is direct
constexpr size_t symbol_size = 19;       // 18 characters and the NUL
constexpr size_t name_symbol_size = 256;
constexpr size_t table_name_max = table_name_size - 1;
constexpr size_t quoted_name_max = 18;
// These two must agree with the bits of SYSTEM and SYSTEM TABLE in table_type_tab.
constexpr uint32_t system_bit = 2;
constexpr uint32_t system_table_bit = 256;

// The cast keeps characters above 127 from reaching isspace as negative values, for which its
// behaviour is undefined; upper does the same.
bool white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// The length a caller's text has: SQL_NTS up to the NUL, a negative
// length nothing.
size_t text_length(const char* text, int16_t length) {
  if (text == nullptr) return 0;
  if (length == SQL_NTS) return std::strlen(text);
  return length < 0 ? 0 : static_cast<size_t>(length);
}

// The next symbol into a buffer that starts empty, with its quoted flag.
const char* next_symbol(const char* position, int16_t* quoted, char* symbol, size_t size) {
  // Buffer and flag are reset so that a scan that places nothing leaves an empty, unquoted symbol
  // and not the one before it.
  symbol[0] = '\0';
  *quoted = 0;
  return pa01NextSymbol(position, quoted, symbol, static_cast<uint32_t>(size));
}

// A text of n bytes in the trace; the trace reads a count of 0 up to a
// NUL, which a counted text need not have.
void trace_counted(const char* name, const char* text, size_t n) {
  if (n == 0) text = "";
  apd_counted(name, text, n == 0 ? SQL_NTS : static_cast<int32_t>(n));
}

// A quoted symbol is a name, even when it spells a keyword such as "FROM".
bool unquoted_is(const char* symbol, int16_t quoted, const char* word) {
  return quoted == 0 && std::strcmp(symbol, word) == 0;
}

// The bytes appended to the declaration behind the query.
const char* for_update(const stmt_block* stmt) {
  // Statements of another kind, such as those of the catalog functions, never get this clause,
  // whatever their concurrency option; for_reuse makes no such distinction.
  return stmt->special == special_application &&
                 stmt->options[opt_concurrency] != SQL_CONCUR_READ_ONLY
             ? " FOR UPDATE "
             : "";
}
const char* for_reuse(const stmt_block* stmt) {
  return stmt->options[opt_cursor_type] != SQL_CURSOR_FORWARD_ONLY ? " FOR REUSE" : "";
}

}  // namespace

void pa01anstm(const char* text, int16_t length, int32_t* order_type) {
  apd_enter("pa01anstm");
  const size_t n = text_length(text, length);
  trace_counted("text", text, n);
  size_t i = 0;
  while (i < n && (white(text[i]) || text[i] == '(')) ++i;
  size_t end = i;
  while (end < n && !white(text[end])) ++end;
  *order_type = order_direct;
  // An empty text passes this test with an empty word, matches no keyword and stays direct.
  if (end - i <= keyword_word_max) {
    // One byte more than the longest word, all zero, so that a word of 18 characters still ends in
    // a NUL.
    char word[keyword_word_max + 1] = {};
    for (size_t k = i; k < end; ++k) word[k - i] = upper(text[k]);
    for (const keyword_entry& e : keyword_tab) {
      // The end entry must stop the search: a comparison over its zero characters would match
      // every word and give kind 0.
      if (e.keyword[0] == '\0') break;
      if (std::strncmp(word, e.keyword, std::strlen(e.keyword)) == 0) {
        *order_type = e.order_type;
        break;
      }
    }
  }
  apd_exit("pa01anstm");
  apd_value_at<apdk_sdword>("order_type", order_type);
}

int16_t pa01mkstm(const char* text, int16_t* length, stmt_block* stmt, int32_t order_type) {
  apd_enter("pa01mkstm");
  trace_counted("text", text, *length < 0 ? 0 : static_cast<size_t>(*length));
  apd_value<apdk_sdword>("order_type", order_type);
  const size_t given = *length < 0 ? 0 : static_cast<size_t>(*length);
  // The buffer is sized from the given length, but the text ends at an earlier NUL, so the built
  // text can be shorter than the allocation.
  const size_t taken = strnlen(text, given);
  const bool query = order_type == order_query;
  // With an 18-character cursor name the declaration adds 9 + 18 + 13 characters around the name
  // and 12 + 10 for both clauses; with the NUL that is 63 of the 67 reserved.
  const size_t size = given + (query ? declaration_room : 1);
  // The longest permitted text, 32700, gives 32700 + 67 = 32767, the largest length that *length
  // can return.
  assert(size <= INT16_MAX);
  int16_t result = apmastr(&stmt->stmt_text, static_cast<uint16_t>(size));
  if (result == 1) {
    stmt->allocated_stmt_len = static_cast<uint16_t>(size);
    auto* out = static_cast<char*>(apd_block(stmt->stmt_text, apd_kind::attached));
    int n = 0;
    stmt->declared_tail = 0;
    if (query) {
      const char* update = for_update(stmt);
      const char* reuse = for_reuse(stmt);
      // The precision bounds the read, since a counted text need not have a NUL. snprintf returns
      // the length it wanted to write, which is the real length only while declaration_room covers
      // everything added.
      n = std::snprintf(out, size, "DECLARE \"%s\" CURSOR FOR %.*s%s%s", stmt->cursor_name,
                        static_cast<int>(taken), text, update, reuse);
      // The length of the clauses behind the query, 22 when both are present, so that the end of
      // the application's own text can be found again; other kinds keep the 0 set above.
      stmt->declared_tail = static_cast<uint16_t>(std::strlen(update) + std::strlen(reuse));
    } else {
      std::memcpy(out, text, taken);
      out[taken] = '\0';
      n = static_cast<int>(taken);
    }
    *length = static_cast<int16_t>(n);
    apd_counted("built", out, n);
  } else {
    // No handle or size is left behind that could pass for a buffer; *length keeps the caller's
    // value.
    stmt->stmt_text = 0;
    stmt->allocated_stmt_len = 0;
  }
  apd_exit("pa01mkstm");
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t pa01TransactionSearch(const char* text) {
  apd_enter("pa01TransactionSearch");
  apd_text("text", text);
  char first[symbol_size];
  char second[symbol_size];
  int16_t quoted = 0;
  const char* p = next_symbol(text, &quoted, first, sizeof first);
  next_symbol(p, &quoted, second, sizeof second);
  aputoup(first);
  aputoup(second);
  // The cut lets longer spellings match: TRANSACTION becomes TRAN, BEGIN becomes BEGI and ROLLBACK
  // becomes ROLL, which is why the SUBTRANS tests below use the short forms. END is shorter and is
  // compared as it is.
  second[4] = '\0';
  int16_t kind = trans_none;
  const auto is = [](const char* symbol, const char* word) {
    return std::strcmp(symbol, word) == 0;
  };
  // The pairs with TRAN come before the test of COMMIT or ROLLBACK alone; otherwise COMMIT TRAN
  // would be taken for the end of the whole transaction. COMMIT WORK falls through to that last
  // test.
  if (is(second, "TRAN") && is(first, "COMMIT")) {
    kind = trans_end;
  } else if (is(second, "TRAN") && is(first, "BEGIN")) {
    kind = trans_begin;
  } else if (is(second, "TRAN") && is(first, "ROLLBACK")) {
    kind = trans_rollback;
  } else if (is(first, "SUBTRANS") && is(second, "BEGI")) {
    kind = trans_begin;
  } else if (is(first, "SUBTRANS") && is(second, "ROLL")) {
    kind = trans_rollback;
  } else if (is(first, "SUBTRANS") && is(second, "END")) {
    kind = trans_end;
  } else if (is(first, "COMMIT") || is(first, "ROLLBACK")) {
    kind = trans_whole;
  }
  apd_exit("pa01TransactionSearch");
  apd_value<apdk_sword>("kind", kind);
  return kind;
}

void pa30GetTableName(const char* text, char (&name)[table_name_size]) {
  apd_enter("pa30GetTableName");
  apd_text("text", text);
  name[0] = '\0';
  char symbol[name_symbol_size];
  int16_t quoted = 0;
  const char* p = text;
  bool from = false;
  // Without an unquoted FROM the scan runs out with `from` still false, the second loop is skipped
  // and the name stays empty.
  while (!from && (p = next_symbol(p, &quoted, symbol, sizeof symbol)) != nullptr) {
    if (quoted == 0) aputoup(symbol);
    from = unquoted_is(symbol, quoted, "FROM");
  }
  size_t used = 0;
  while (from && (p = next_symbol(p, &quoted, symbol, sizeof symbol)) != nullptr) {
    if (quoted == 0) aputoup(symbol);
    if (unquoted_is(symbol, quoted, "WHERE") || unquoted_is(symbol, quoted, "FOR") ||
        unquoted_is(symbol, quoted, "GROUP") || unquoted_is(symbol, quoted, "HAVING")) {
      break;
    }
    char piece[name_symbol_size + 2];
    if (symbol[0] == '.') {
      std::snprintf(piece, sizeof piece, "%s", symbol);
    } else {
      std::snprintf(piece, sizeof piece, "\"%.*s\"", static_cast<int>(quoted_name_max), symbol);
    }
    const size_t n = std::strlen(piece);
    // A piece goes in whole or not at all, and the scan continues, so a shorter piece may still
    // follow one that was left out. Copying n + 1 bytes keeps the name NUL-terminated after each
    // piece.
    if (used + n <= table_name_max) {
      std::memcpy(name + used, piece, n + 1);
      used += n;
    }
  }
  apd_exit("pa30GetTableName");
  apd_text("name", name);
}

int16_t pa01chktabtyp(char* list, int16_t length, uint32_t* mask) {
  apd_enter("pa01chktabtyp");
  const size_t n = text_length(list, length);
  apd_counted("list", list, static_cast<int32_t>(n));
  *mask = 0;
  size_t i = 0;
  // Quotes and commas both end an item, and the empty items between them are ignored:
  // 'TABLE','VIEW' yields TABLE (1) and VIEW (4), a mask of 5.
  while (i <= n) {
    while (i < n && white(list[i])) ++i;
    const size_t start = i;
    while (i < n && list[i] != '\'' && list[i] != ',') {
      list[i] = upper(list[i]);
      ++i;
    }
    const size_t item = i - start;
    if (item > 0) {
      for (const table_type_entry& e : table_type_tab) {
        if (e.name[0] == '\0') break;
        // Lengths must agree too, so SYSTEM does not match SYSTEM TABLE; a trailing blank belongs
        // to the item and prevents a match.
        if (std::strlen(e.name) == item && std::memcmp(e.name, list + start, item) == 0) {
          *mask |= e.bit;
          break;
        }
      }
    }
    ++i;  // over the quote or comma, or past the end
  }
  apd_exit("pa01chktabtyp");
  apd_value_at<apdk_udword>("mask", mask);
  return 1;
}

int16_t pa01mktabtyp(uint32_t mask, char* text, int16_t capacity) {
  apd_enter("pa01mktabtyp");
  apd_value<apdk_udword>("mask", mask);
  apd_value<apdk_sword>("capacity", capacity);
  if (mask & system_table_bit) mask |= system_bit;
  if (capacity > 0) {
    text[0] = '\0';
    size_t used = 0;
    int32_t count = 0;
    bool first = true;
    for (const table_type_entry& e : table_type_tab) {
      if (e.name[0] == '\0' || mask == 0) break;
      if ((mask & e.bit) == 0) continue;
      mask &= ~e.bit;
      const auto name_length = static_cast<int32_t>(std::strlen(e.name));
      // Two quotes, and a comma from the second item on. The count grows even for an item that is
      // not written, so after the first that does not fit no later one is written. TABLE and VIEW
      // take 7 + 7 = 14 characters and need a capacity of 15; with 14 only 'TABLE' appears.
      count += name_length + (first ? 2 : 3);
      if (count < capacity) {
        used += static_cast<size_t>(std::snprintf(text + used, static_cast<size_t>(capacity) - used,
                                                  "%s'%s'", first ? "" : ",", e.name));
      }
      first = false;
    }
    apd_text("text", text);
  }
  apd_exit("pa01mktabtyp");
  return 1;
}

int32_t pa01escapedstr(const char* text) {
  // A null text counts as no pattern.
  return text != nullptr && std::strpbrk(text, "*%\\_") != nullptr ? 1 : 0;
}

void pa01vfwtrace(api_esq_block* esq, const char* text) {
  sqlcatype* ca = &esq->sqlca;
  sqlxatype* xa = sqlca_xa(ca);
  // These tests come before apd_enter, so a call that writes nothing leaves no entry in the
  // driver's own trace either.
  if (text == nullptr || xa->xa_trace_kind <= trace_off || !trace_open(ca)) return;
  apd_enter("pa01vfwtrace");
  apd_text("text", text);
  trace_clear(ca);
  trace_append(ca, text, static_cast<int32_t>(strnlen(text, trace_line_width)));
  p08vfwritetrace(ca, xa);
  apd_exit("pa01vfwtrace");
}

void pa01trsqerr(api_esq_block* esq) {
  constexpr size_t line_max = 89;
  char line[line_max + 1];
  const int n = std::snprintf(line, sizeof line, "SQLCODE: %d ", static_cast<int>(esq->esq_sql_code));
  const size_t used = n > 0 ? static_cast<size_t>(n) : 0;
  const size_t rest = strnlen(esq->sql_err_text, sizeof esq->sql_err_text);
  // The prefix has at most 9 + 11 + 1 = 21 characters, so the subtraction cannot wrap. For code
  // -4000 it has 15, leaving 74 for the message; pa01vfwtrace then cuts the whole line to
  // trace_line_width.
  const size_t m = rest < line_max - used ? rest : line_max - used;
  std::memcpy(line + used, esq->sql_err_text, m);
  line[used + m] = '\0';
  pa01vfwtrace(esq, line);
}

void sqcldsc(sqlcatype* sqlca, int16_t dbno, sqldatype* sqlda, const unsigned char* parsid) {
  current_runtime_calls()->p01adscr(sqlca, static_cast<uint16_t>(dbno), sqlda, parsid);
}
