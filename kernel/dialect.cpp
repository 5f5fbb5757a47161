// The statement forms and the rewrites of the kernel's dialect (see
// dialect.h). Texts are cut into tokens that know quotes, so that a word
// inside a string or a quoted name is never taken for a keyword.
#include "kernel/dialect.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/catalog.h"
#include "kernel/sql_tokens.h"

namespace {

// ---- Statement forms -------------------------------------------------------------------

// Reads the rest of a form that has more to it than its keywords; false
// with Translation::problem set when the text does not hold the form.
using FormParser = bool (*)(std::string_view s, const std::vector<Token>& toks, Translation* out);

struct StatementForm {
  const char* words;  // blank-separated keywords, upper case
  bool rest_allowed;  // more tokens may follow the keywords
  StatementKind kind;
  const char* sql;    // the SQLite statement it stands for, "" for none
  FormParser parse;   // nullptr: the keywords are the whole form
};

bool parse_declare(std::string_view s, const std::vector<Token>& toks, Translation* out);
bool parse_fetch(std::string_view s, const std::vector<Token>& toks, Translation* out);
bool parse_named(std::string_view s, const std::vector<Token>& toks, Translation* out);
bool parse_exists_table(std::string_view s, const std::vector<Token>& toks, Translation* out);

// First match wins: longer forms stand before their prefixes.
const StatementForm kForms[] = {
    {"CONNECT", true, StatementKind::kConnect, "", nullptr},
    {"COMMIT WORK RELEASE", false, StatementKind::kCommitRelease, "COMMIT", nullptr},
    {"COMMIT RELEASE", false, StatementKind::kCommitRelease, "COMMIT", nullptr},
    {"COMMIT WORK", false, StatementKind::kCommit, "COMMIT", nullptr},
    {"COMMIT", false, StatementKind::kCommit, "COMMIT", nullptr},
    {"ROLLBACK WORK RELEASE", false, StatementKind::kRollbackRelease, "ROLLBACK", nullptr},
    {"ROLLBACK RELEASE", false, StatementKind::kRollbackRelease, "ROLLBACK", nullptr},
    {"ROLLBACK WORK", false, StatementKind::kRollback, "ROLLBACK", nullptr},
    {"ROLLBACK", false, StatementKind::kRollback, "ROLLBACK", nullptr},
    {"SET FORMAT", true, StatementKind::kSetFormat, "", nullptr},
    {"SET LANGUAGE", true, StatementKind::kSetLanguage, "", nullptr},
    {"DROP PARSEID", false, StatementKind::kDropParseId, "", nullptr},
    {"SUBTRANS BEGIN", false, StatementKind::kSubtransBegin, "SAVEPOINT SUBTRANS", nullptr},
    {"SUBTRANS END", false, StatementKind::kSubtransEnd, "RELEASE SUBTRANS", nullptr},
    // Rolls back to the savepoint; the handler then releases it too.
    {"SUBTRANS ROLLBACK", false, StatementKind::kSubtransRollback, "ROLLBACK TO SUBTRANS",
     nullptr},
    // DECLARE name CURSOR [WITH HOLD] FOR query [FOR UPDATE [OF ...]] [FOR REUSE]
    {"DECLARE", true, StatementKind::kDeclareCursor, "", parse_declare},
    // [M]FETCH [FIRST|NEXT|LAST|PREV|SAME|POS (n)] [name] [INTO ...|USING ...]
    {"FETCH", true, StatementKind::kFetch, "", parse_fetch},
    {"MFETCH", true, StatementKind::kFetch, "", parse_fetch},
    {"CLOSE", true, StatementKind::kClose, "", parse_named},
    {"DESCRIBE", true, StatementKind::kDescribe, "", parse_named},
    // EXISTS TABLE ["owner".]"table"
    {"EXISTS TABLE", true, StatementKind::kExistsTable, "", parse_exists_table},
};

bool matches_form(std::string_view s, const std::vector<Token>& toks, const StatementForm& f) {
  size_t i = 0;
  const char* w = f.words;
  while (*w != '\0') {
    const char* e = std::strchr(w, ' ');
    std::string word(w, e ? static_cast<size_t>(e - w) : std::strlen(w));
    if (i >= toks.size() || !is_word(s, toks[i], word.c_str())) return false;
    ++i;
    w = e ? e + 1 : w + word.size();
  }
  return f.rest_allowed || i == toks.size();
}

// ---- Rewrites --------------------------------------------------------------------------

// One edit of the source: the bytes [begin, end) are replaced by `with`
// (an insertion when begin == end).
struct Edit {
  size_t begin, end;
  std::string with;
};

struct Rewrite {
  const char* name;
  // Adds the edits of this row for the statement (tokens without blanks).
  void (*apply)(std::string_view s, const std::vector<Token>& toks, std::vector<Edit>* edits);
};

bool is_table_definition(std::string_view s, const std::vector<Token>& t) {
  return t.size() >= 2 && (is_word(s, t[0], "CREATE") || is_word(s, t[0], "ALTER")) &&
         is_word(s, t[1], "TABLE");
}

bool is_char_type(std::string_view s, const Token& t) {
  return is_word(s, t, "CHAR") || is_word(s, t, "CHARACTER") || is_word(s, t, "VARCHAR");
}

// The index of the last token of a character type that starts at i (its
// length in parentheses included), or i when no length follows.
size_t char_type_end(std::string_view s, const std::vector<Token>& t, size_t i) {
  if (i + 3 < t.size() && is_punct(s, t[i + 1], '(') && t[i + 2].kind == Tok::kNumber &&
      is_punct(s, t[i + 3], ')')) {
    return i + 3;
  }
  return i;
}

// CHAR, VARCHAR and CHARACTER columns compare without their trailing
// blanks, as the kernel's character values do: they get SQLite's RTRIM
// collation unless they name a collation or are byte columns.
void char_columns_ignore_trailing_blanks(std::string_view s, const std::vector<Token>& t,
                                         std::vector<Edit>* edits) {
  if (!is_table_definition(s, t)) return;
  for (size_t i = 2; i < t.size(); ++i) {
    if (!is_char_type(s, t[i])) continue;
    const size_t last = char_type_end(s, t, i);
    size_t next = last + 1;
    if (next < t.size() && is_word(s, t[next], "ASCII")) ++next;
    if (next < t.size() && (is_word(s, t[next], "BYTE") || is_word(s, t[next], "COLLATE"))) {
      i = last;
      continue;
    }
    edits->push_back(Edit{t[last].end, t[last].end, " COLLATE RTRIM"});
    i = last;
  }
}

// The code attribute ASCII after a character type: SQLite keeps one code,
// so the word goes.
void ascii_code_attribute_dropped(std::string_view s, const std::vector<Token>& t,
                                  std::vector<Edit>* edits) {
  if (!is_table_definition(s, t)) return;
  for (size_t i = 2; i < t.size(); ++i) {
    if (!is_char_type(s, t[i])) continue;
    const size_t last = char_type_end(s, t, i);
    if (last + 1 < t.size() && is_word(s, t[last + 1], "ASCII")) {
      edits->push_back(Edit{t[last].end, t[last + 1].end, ""});
    }
    i = last;
  }
}

// CHAR(n) BYTE is a byte column of n bytes; SQLite takes a type name only
// with its length behind all its words, so it is kept as CHAR BYTE(n).
void byte_columns_keep_their_length_last(std::string_view s, const std::vector<Token>& t,
                                         std::vector<Edit>* edits) {
  if (!is_table_definition(s, t)) return;
  for (size_t i = 2; i < t.size(); ++i) {
    if (!is_char_type(s, t[i])) continue;
    const size_t last = char_type_end(s, t, i);
    if (last != i && last + 1 < t.size() && is_word(s, t[last + 1], "BYTE")) {
      edits->push_back(Edit{t[i].end, t[i].end, " BYTE"});
      edits->push_back(Edit{t[last].end, t[last + 1].end, ""});
    }
    i = last;
  }
}

// A LONG column of characters keeps its values byte for byte: SQLite
// would read the type names LONG and LONG ASCII as numeric, and turn a
// value that looks like a number into one, so they become LONG VARCHAR.
// LONG is a type only behind a column's name at the start of its
// definition.
void long_columns_keep_their_text(std::string_view s, const std::vector<Token>& t,
                                  std::vector<Edit>* edits) {
  if (!is_table_definition(s, t)) return;
  for (size_t i = 4; i < t.size(); ++i) {
    if (!is_word(s, t[i], "LONG") || !is_name(t[i - 1])) continue;
    const Token& before = t[i - 2];
    if (!is_punct(s, before, '(') && !is_punct(s, before, ',') && !is_word(s, before, "ADD") &&
        !is_word(s, before, "COLUMN")) {
      continue;
    }
    if (i + 1 < t.size() && t[i + 1].kind == Tok::kWord && !is_word(s, t[i + 1], "ASCII") &&
        !is_word(s, t[i + 1], "NOT") && !is_word(s, t[i + 1], "NULL") &&
        !is_word(s, t[i + 1], "DEFAULT")) {
      continue;  // LONG VARCHAR, LONG BYTE, LONG EBCDIC, ...
    }
    if (i + 1 < t.size() && is_word(s, t[i + 1], "ASCII")) {
      edits->push_back(Edit{t[i].end, t[i + 1].end, " VARCHAR"});
    } else {
      edits->push_back(Edit{t[i].end, t[i].end, " VARCHAR"});
    }
  }
}

// A host variable (":name", as the client writes it in FETCH ... INTO and
// precompiled statements) is a parameter marker; SQLite would take two
// of the same name for one parameter.
void host_variables_become_markers(std::string_view s, const std::vector<Token>& t,
                                   std::vector<Edit>* edits) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (is_punct(s, t[i], ':') && t[i + 1].kind == Tok::kWord && t[i].end == t[i + 1].begin &&
        (i == 0 || !is_punct(s, t[i - 1], ':'))) {
      edits->push_back(Edit{t[i].begin, t[i + 1].end, "?"});
      ++i;
    }
  }
}

// The index of the ")" that closes the "(" at t[open], or t.size().
size_t closing_parenthesis(std::string_view s, const std::vector<Token>& t, size_t open) {
  int depth = 0;
  for (size_t k = open; k < t.size(); ++k) {
    if (is_punct(s, t[k], '(')) ++depth;
    if (is_punct(s, t[k], ')') && --depth == 0) return k;
  }
  return t.size();
}

// The first word `word` at parenthesis depth 0 in t[from, to), or `to`.
size_t word_at_top(std::string_view s, const std::vector<Token>& t, size_t from, size_t to,
                   const char* word) {
  int depth = 0;
  for (size_t k = from; k < to; ++k) {
    if (is_punct(s, t[k], '(')) ++depth;
    if (is_punct(s, t[k], ')')) --depth;
    if (depth == 0 && is_word(s, t[k], word)) return k;
  }
  return to;
}

// The indexes of the commas at parenthesis depth 0 in t[from, to).
std::vector<size_t> commas_at_top(std::string_view s, const std::vector<Token>& t, size_t from,
                                  size_t to) {
  std::vector<size_t> commas;
  int depth = 0;
  for (size_t k = from; k < to; ++k) {
    if (is_punct(s, t[k], '(')) ++depth;
    if (is_punct(s, t[k], ')')) --depth;
    if (depth == 0 && is_punct(s, t[k], ',')) commas.push_back(k);
  }
  return commas;
}

// A table's owner in front of its name ("OWNER.T", also with blanks around
// the point) goes: the database has no owners, every table is the one of
// its name. The schema of a catalog table stays (catalog.h).
void table_owners_dropped(std::string_view s, const std::vector<Token>& t,
                          std::vector<Edit>* edits) {
  static const char* const kBefore[] = {"FROM", "INTO", "UPDATE", "TABLE", "JOIN"};
  for (size_t i = 0; i + 3 < t.size(); ++i) {
    bool table_place = false;
    for (const char* w : kBefore) table_place = table_place || is_word(s, t[i], w);
    if (table_place && is_name(t[i + 1]) && is_punct(s, t[i + 2], '.') && is_name(t[i + 3]) &&
        !catalog_table(name_text(s, t[i + 1]), name_text(s, t[i + 3]))) {
      edits->push_back(Edit{t[i + 1].begin, t[i + 3].begin, ""});
    }
  }
}

// The KEY clause at t[key] names a row by its key columns, "KEY k1 = v1,
// k2 = v2": it becomes WHERE k1 = v1 AND k2 = v2.
void key_becomes_where(std::string_view s, const std::vector<Token>& t, size_t key,
                       std::vector<Edit>* edits) {
  edits->push_back(Edit{t[key].begin, t[key].end, "WHERE"});
  for (size_t comma : commas_at_top(s, t, key + 1, t.size())) {
    edits->push_back(Edit{t[comma].begin, t[comma].end, " AND "});
  }
}

// UPDATE t SET ... KEY k1 = v1, k2 = v2: the KEY clause names the row by
// its key columns; it becomes WHERE k1 = v1 AND k2 = v2.
void update_key_becomes_where(std::string_view s, const std::vector<Token>& t,
                              std::vector<Edit>* edits) {
  if (t.empty() || !is_word(s, t[0], "UPDATE")) return;
  const size_t set = word_at_top(s, t, 1, t.size(), "SET");
  const size_t key = word_at_top(s, t, set, t.size(), "KEY");
  if (set == t.size() || key == t.size()) return;
  key_becomes_where(s, t, key, edits);
}

// UPDATE t (c1, c2) VALUES (v1, v2) KEY ...: the new values by their
// columns' places; it becomes UPDATE t SET c1 = v1, c2 = v2 WHERE ...
void update_values_become_set(std::string_view s, const std::vector<Token>& t,
                              std::vector<Edit>* edits) {
  if (t.size() < 2 || !is_word(s, t[0], "UPDATE")) return;
  size_t open = 2;
  if (open + 1 < t.size() && is_punct(s, t[open], '.')) open += 2;  // OWNER.T
  if (open >= t.size() || !is_punct(s, t[open], '(')) return;
  const size_t close = closing_parenthesis(s, t, open);
  if (close + 2 >= t.size() || !is_word(s, t[close + 1], "VALUES") ||
      !is_punct(s, t[close + 2], '('))
    return;
  const size_t values = close + 2;
  const size_t values_end = closing_parenthesis(s, t, values);
  if (values_end >= t.size() || values_end == values + 1) return;
  std::vector<std::string> columns;
  for (size_t k = open + 1; k < close; k += 2) {
    if (!is_name(t[k]) || !(k + 1 == close || is_punct(s, t[k + 1], ','))) return;
    columns.emplace_back(s.substr(t[k].begin, t[k].end - t[k].begin));
  }
  const std::vector<size_t> commas = commas_at_top(s, t, values + 1, values_end);
  if (commas.size() + 1 != columns.size()) return;
  edits->push_back(Edit{t[open].begin, t[values + 1].begin, "SET " + columns[0] + " = "});
  for (size_t k = 0; k < commas.size(); ++k) {
    edits->push_back(Edit{t[commas[k]].begin, t[commas[k]].end, ", " + columns[k + 1] + " ="});
  }
  edits->push_back(Edit{t[values_end].begin, t[values_end].end, ""});
  const size_t key = word_at_top(s, t, values_end + 1, t.size(), "KEY");
  if (key < t.size()) key_becomes_where(s, t, key, edits);
}

// INSERT INTO t SET c1 = v1, c2 = v2: the values by their columns'
// names; it becomes INSERT INTO t (c1, c2) VALUES (v1, v2).
void insert_set_becomes_values(std::string_view s, const std::vector<Token>& t,
                               std::vector<Edit>* edits) {
  if (t.size() < 4 || !is_word(s, t[0], "INSERT") || !is_word(s, t[1], "INTO")) return;
  size_t set = 3;
  if (set + 1 < t.size() && is_punct(s, t[set], '.')) set += 2;  // OWNER.T
  if (set >= t.size() || !is_word(s, t[set], "SET")) return;
  std::vector<size_t> starts = {set + 1};
  for (size_t comma : commas_at_top(s, t, set + 1, t.size())) starts.push_back(comma + 1);
  std::string columns;
  std::vector<Edit> names;
  for (size_t a : starts) {
    if (a + 2 >= t.size() || !is_name(t[a]) || !is_punct(s, t[a + 1], '=')) return;
    if (!columns.empty()) columns += ", ";
    columns += s.substr(t[a].begin, t[a].end - t[a].begin);
    names.push_back(Edit{t[a].begin, t[a + 2].begin, ""});
  }
  edits->push_back(Edit{t[set].begin, t[set].end, "(" + columns + ") VALUES ("});
  edits->insert(edits->end(), names.begin(), names.end());
  edits->push_back(Edit{t.back().end, t.back().end, ")"});
}

// DATE and TIME as the value of an assignment or a comparison (behind
// "=", "<" or ">", and no function call) are today's date and the time
// now, in the forms the kernel's values have.
void date_and_time_values_are_now(std::string_view s, const std::vector<Token>& t,
                                  std::vector<Edit>* edits) {
  if (is_table_definition(s, t)) return;
  for (size_t i = 1; i < t.size(); ++i) {
    const bool date = is_word(s, t[i], "DATE");
    if (!date && !is_word(s, t[i], "TIME")) continue;
    const Token& before = t[i - 1];
    const bool value_place = before.kind == Tok::kPunct && std::strchr("=<>", s[before.begin]);
    if (!value_place || (i + 1 < t.size() && is_punct(s, t[i + 1], '('))) continue;
    edits->push_back(Edit{t[i].begin, t[i].end,
                          date ? "date('now','localtime')" : "time('now','localtime')"});
  }
}

// A column defined with KEY belongs to the table's key: the word goes,
// and the key columns follow as PRIMARY KEY (...) behind the last column.
void key_columns_become_primary_key(std::string_view s, const std::vector<Token>& t,
                                    std::vector<Edit>* edits) {
  if (t.size() < 4 || !is_word(s, t[0], "CREATE") || !is_word(s, t[1], "TABLE")) return;
  size_t open = 2;
  while (open < t.size() && !is_punct(s, t[open], '(')) ++open;
  const size_t close = closing_parenthesis(s, t, open);
  if (close >= t.size()) return;
  std::vector<size_t> starts = {open + 1};
  std::vector<size_t> ends;
  for (size_t comma : commas_at_top(s, t, open + 1, close)) {
    ends.push_back(comma);
    starts.push_back(comma + 1);
  }
  ends.push_back(close);
  std::string key;
  std::vector<Edit> words;
  for (size_t c = 0; c < starts.size(); ++c) {
    const size_t last = ends[c] - 1;
    if (last <= starts[c] || !is_word(s, t[last], "KEY") || !is_name(t[starts[c]])) continue;
    if (is_word(s, t[last - 1], "PRIMARY") || is_word(s, t[last - 1], "FOREIGN")) continue;
    if (!key.empty()) key += ", ";
    key += s.substr(t[starts[c]].begin, t[starts[c]].end - t[starts[c]].begin);
    words.push_back(Edit{t[last].begin, t[last].end, ""});
  }
  if (key.empty()) return;
  edits->insert(edits->end(), words.begin(), words.end());
  edits->push_back(Edit{t[close].begin, t[close].begin, ", PRIMARY KEY (" + key + ")"});
}

// The words that end a select list where no FROM does.
bool ends_select_list(std::string_view s, const Token& t) {
  static const char* const kEnds[] = {"FROM",  "INTO",   "WHERE", "GROUP", "HAVING", "ORDER",
                                      "UNION", "EXCEPT", "INTERSECT", "LIMIT", "WINDOW"};
  for (const char* w : kEnds)
    if (is_word(s, t, w)) return true;
  return false;
}

// NAME=expr in a select list names the item: it becomes "expr AS NAME",
// a quoted name staying quoted ("LENGTH"=... names a column LENGTH).
void select_list_aliases_named_first(std::string_view s, const std::vector<Token>& t,
                                     std::vector<Edit>* edits) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (!is_word(s, t[i], "SELECT")) continue;
    size_t k = i + 1;
    if (k < t.size() && (is_word(s, t[k], "DISTINCT") || is_word(s, t[k], "ALL"))) ++k;
    int depth = 0;
    size_t item = k;  // the first token of the current item
    for (; k <= t.size(); ++k) {
      const bool end = k == t.size() || (depth == 0 && (ends_select_list(s, t[k]) ||
                                                        is_punct(s, t[k], ')')));
      if (!end) {
        if (is_punct(s, t[k], '(')) ++depth;
        if (is_punct(s, t[k], ')')) --depth;
        if (!(depth == 0 && is_punct(s, t[k], ','))) continue;
      }
      // The item is [item, k): NAME = expr with an expression behind it.
      if (k >= item + 3 && is_name(t[item]) && is_punct(s, t[item + 1], '=') &&
          !is_punct(s, t[item + 2], '=')) {
        edits->push_back(Edit{t[item].begin, t[item + 2].begin, ""});
        edits->push_back(
            Edit{t[k - 1].end, t[k - 1].end,
                 " AS " + std::string(s.substr(t[item].begin, t[item].end - t[item].begin))});
      }
      item = k + 1;
      if (end) break;
    }
  }
}

// DECODE(x, s1, r1, s2, r2, ..., default) is CASE x WHEN s1 THEN r1 ...
// ELSE default END; without a default the result is NULL when nothing
// matches, as CASE gives it. A value that is a column is compared with IS,
// CASE WHEN x IS s1 THEN r1 ..., so that a NULL value matches a NULL
// search value, as the kernel's DECODE has it (the file system's
// DECODE(ParentDirectory,NULL,X'00',ParentDirectory)); IS compares other
// values as = does.
void decode_becomes_case(std::string_view s, const std::vector<Token>& t,
                         std::vector<Edit>* edits) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (!is_word(s, t[i], "DECODE") || !is_punct(s, t[i + 1], '(')) continue;
    const size_t close = closing_parenthesis(s, t, i + 1);
    if (close == t.size()) continue;
    const std::vector<size_t> commas = commas_at_top(s, t, i + 2, close);
    if (commas.size() < 2) continue;  // SQLite reports the call
    // The value: a column, "name" or "table.name" (not the implicit key,
    // which another row rewrites in place).
    const size_t value = i + 2;
    const size_t value_end = commas[0];
    const bool column =
        (value_end == value + 1 && is_name(t[value])) ||
        (value_end == value + 3 && is_name(t[value]) && is_punct(s, t[value + 1], '.') &&
         is_name(t[value + 2]));
    const bool searched = column && !is_word(s, t[value_end - 1], "SYSKEY");
    const std::string value_text(
        s.substr(t[value].begin, t[value_end - 1].end - t[value].begin));
    edits->push_back(Edit{t[i].begin, t[i + 1].end, searched ? "CASE WHEN " : "CASE "});
    for (size_t c = 0; c < commas.size(); ++c) {
      // With an odd count of commas the last argument is the default.
      const bool is_default = commas.size() % 2 == 1 && c + 1 == commas.size();
      std::string word = is_default ? " ELSE"
                         : c % 2 == 1 ? " THEN"
                         : !searched  ? " WHEN"
                         : c == 0     ? " IS"
                                      : " WHEN " + value_text + " IS";
      const size_t end = t[commas[c]].end;
      if (end >= s.size() || s[end] != ' ') word += ' ';
      edits->push_back(Edit{t[commas[c]].begin, end, word});
    }
    edits->push_back(Edit{t[close].begin, t[close].end, " END"});
  }
}

// NUM(x) is the number that x stands for: a cast to a floating type of 38
// digits, which keeps every integer of up to 15 digits exact and which the
// description of the result column reads from the cast.
void num_becomes_a_cast(std::string_view s, const std::vector<Token>& t,
                        std::vector<Edit>* edits) {
  for (size_t i = 0; i + 1 < t.size(); ++i) {
    if (!is_word(s, t[i], "NUM") || !is_punct(s, t[i + 1], '(')) continue;
    const size_t close = closing_parenthesis(s, t, i + 1);
    if (close == t.size() || close == i + 2) continue;
    edits->push_back(Edit{t[i].begin, t[i + 1].end, "CAST("});
    edits->push_back(Edit{t[close].begin, t[close].begin, " AS FLOAT(38)"});
  }
}

// Words that stand where an operand cannot end or begin.
bool is_operator_word(std::string_view s, const Token& t) {
  static const char* const kWords[] = {
      "SELECT", "DISTINCT", "ALL", "FROM", "WHERE", "AND", "OR", "NOT", "BY", "ON", "SET",
      "WHEN", "THEN", "ELSE", "CASE", "END", "AS", "IN", "IS", "LIKE", "BETWEEN", "ESCAPE",
      "INTO", "VALUES", "GROUP", "HAVING", "ORDER", "UNION", "EXCEPT", "INTERSECT", "LIMIT"};
  if (t.kind != Tok::kWord) return false;
  for (const char* w : kWords)
    if (is_word(s, t, w)) return true;
  return false;
}

// a DIV b, the division of integers, is SQLite's "/" of two integers. Only
// a DIV between two operands is the operator; elsewhere it is a name.
void div_becomes_integer_division(std::string_view s, const std::vector<Token>& t,
                                  std::vector<Edit>* edits) {
  for (size_t i = 1; i + 1 < t.size(); ++i) {
    if (!is_word(s, t[i], "DIV")) continue;
    const Token& a = t[i - 1];
    const Token& b = t[i + 1];
    const bool after_operand = a.kind == Tok::kNumber || a.kind == Tok::kQuoted ||
                               a.kind == Tok::kString || is_punct(s, a, ')') ||
                               (a.kind == Tok::kWord && !is_operator_word(s, a));
    const bool before_operand = b.kind == Tok::kNumber || b.kind == Tok::kQuoted ||
                                b.kind == Tok::kString || is_punct(s, b, '(') ||
                                is_punct(s, b, '-') || is_punct(s, b, '+') ||
                                is_punct(s, b, '?') ||
                                (b.kind == Tok::kWord && !is_operator_word(s, b));
    if (after_operand && before_operand) edits->push_back(Edit{t[i].begin, t[i].end, "/"});
  }
}

// ---- Operands ----

// Words that may stand before a "(" without naming a function.
const char* const kNotFunctions[] = {
    "ALL",  "AND",    "AS",   "BETWEEN", "BY",   "CASE",   "DISTINCT", "ELSE",   "END",
    "EXISTS", "FROM", "HAVING", "IN",    "INTO", "IS",     "JOIN",     "KEY",    "LIKE",
    "NOT",  "ON",     "OR",   "RETURNING", "SELECT", "SET", "THEN",    "UNION",  "USING",
    "VALUES", "WHEN", "WHERE",
};

bool names_function(std::string_view s, const Token& t) {
  if (t.kind != Tok::kWord) return false;
  for (const char* w : kNotFunctions)
    if (is_word(s, t, w)) return false;
  return true;
}

// X'..': the bytes of a hexadecimal literal, the word X and the string
// written together.
bool byte_literal_at(std::string_view s, const std::vector<Token>& t, size_t i) {
  return i + 1 < t.size() && (is_word(s, t[i], "X")) && t[i + 1].kind == Tok::kString &&
         t[i].end == t[i + 1].begin;
}

// The last token of the operand that begins at t[i]: a column or other
// name (qualified or not), a function call, an expression in
// parentheses, a byte literal, a host variable, or the token itself.
size_t operand_end(std::string_view s, const std::vector<Token>& t, size_t i) {
  auto closing = [&](size_t open) {
    const size_t c = closing_parenthesis(s, t, open);
    return c < t.size() ? c : t.size() - 1;
  };
  if (byte_literal_at(s, t, i)) return i + 1;
  if (is_punct(s, t[i], ':') && i + 1 < t.size() && t[i + 1].kind == Tok::kWord &&
      t[i].end == t[i + 1].begin)
    return i + 1;
  if (is_punct(s, t[i], '(')) return closing(i);
  if (!is_name(t[i])) return i;
  size_t k = i;
  while (k + 2 < t.size() && is_punct(s, t[k + 1], '.') && is_name(t[k + 2])) k += 2;
  if (k == i && k + 1 < t.size() && is_punct(s, t[k + 1], '(') && names_function(s, t[k]))
    return closing(k + 1);
  return k;
}

// The first token of the operand that ends at t[i] (as operand_end reads
// one).
size_t operand_begin(std::string_view s, const std::vector<Token>& t, size_t i) {
  if (is_punct(s, t[i], ')')) {
    int depth = 0;
    for (size_t k = i + 1; k-- > 0;) {
      if (is_punct(s, t[k], ')')) ++depth;
      if (is_punct(s, t[k], '(') && --depth == 0)
        return k > 0 && names_function(s, t[k - 1]) ? k - 1 : k;
    }
    return i;
  }
  if (t[i].kind == Tok::kString && i > 0 && byte_literal_at(s, t, i - 1)) return i - 1;
  if (t[i].kind == Tok::kWord && i > 0 && is_punct(s, t[i - 1], ':') &&
      t[i - 1].end == t[i].begin)
    return i - 1;
  if (!is_name(t[i])) return i;
  size_t k = i;
  while (k >= 2 && is_punct(s, t[k - 1], '.') && is_name(t[k - 2])) k -= 2;
  return k;
}

// a & b & c: the database's concatenation, of characters or of bytes (a
// row's place in the tree is the concatenation of its keys' pieces). It
// becomes CONCATENATE(a, b, c), which gives bytes when any operand is
// bytes, where SQLite's || would give characters.
void ampersand_concatenates(std::string_view s, const std::vector<Token>& t,
                            std::vector<Edit>* edits) {
  std::vector<bool> taken(t.size(), false);
  for (size_t k = 1; k + 1 < t.size(); ++k) {
    if (!is_punct(s, t[k], '&') || taken[k]) continue;
    const size_t first = operand_begin(s, t, k - 1);
    size_t last = operand_end(s, t, k + 1);
    std::vector<size_t> signs = {k};
    while (last + 2 < t.size() && is_punct(s, t[last + 1], '&')) {
      signs.push_back(last + 1);
      last = operand_end(s, t, last + 2);
    }
    edits->push_back(
        Edit{t[first].begin, t[first].begin, std::string(kConcatenateFunction) + "("});
    for (size_t sign : signs) {
      taken[sign] = true;
      edits->push_back(Edit{t[sign].begin, t[sign].end, ","});
    }
    edits->push_back(Edit{t[last].end, t[last].end, ")"});
  }
}

// The comma at t[k] separates the items of a select list.
bool select_list_comma(std::string_view s, const std::vector<Token>& t, size_t k) {
  static const char* const kClauses[] = {"FROM", "WHERE", "SET", "VALUES", "BY",
                                         "HAVING", "ON", "INTO", "UPDATE"};
  int depth = 0;
  for (size_t j = k; j-- > 0;) {
    if (is_punct(s, t[j], ')')) {
      ++depth;
    } else if (is_punct(s, t[j], '(')) {
      if (depth == 0) return false;
      --depth;
    } else if (depth == 0 && t[j].kind == Tok::kWord) {
      if (is_word(s, t[j], "SELECT")) return true;
      for (const char* c : kClauses)
        if (is_word(s, t[j], c)) return false;
    }
  }
  return false;
}

// t[first .. last] is a whole item of a select list.
bool whole_select_item(std::string_view s, const std::vector<Token>& t, size_t first,
                       size_t last) {
  if (first == 0) return false;
  const bool ends = last + 1 == t.size() || is_punct(s, t[last + 1], ',') ||
                    is_punct(s, t[last + 1], ')') || is_word(s, t[last + 1], "FROM") ||
                    is_word(s, t[last + 1], "INTO");
  if (!ends) return false;
  const Token& before = t[first - 1];
  return is_word(s, before, "SELECT") || is_word(s, before, "DISTINCT") ||
         is_word(s, before, "ALL") ||
         (is_punct(s, before, ',') && select_list_comma(s, t, first - 1));
}

// SYSKEY, the implicit key of a row of a table without a key of its own,
// named in any case and with or without its table: SQLite's rowid made
// into the key by the function SYSKEY (sql_functions.h), which a select
// list names after the column; "SYSKEY = x" finds the row by its rowid,
// SYSKEY_ROWID(x), so that SQLite looks the row up instead of reading the
// table. A SYSKEY that an UPDATE assigns stays a function call, which
// SQLite refuses: the key cannot change.
void implicit_syskey(std::string_view s, const std::vector<Token>& t, std::vector<Edit>* edits) {
  if (is_table_definition(s, t)) return;
  size_t set = t.size(), set_end = t.size();
  if (!t.empty() && is_word(s, t[0], "UPDATE")) {
    set = word_at_top(s, t, 1, t.size(), "SET");
    set_end = std::min(word_at_top(s, t, set, t.size(), "WHERE"),
                       word_at_top(s, t, set, t.size(), "KEY"));
  }
  std::vector<size_t> set_commas;
  if (set < t.size()) set_commas = commas_at_top(s, t, set + 1, set_end);
  for (size_t i = 0; i < t.size(); ++i) {
    if (!is_word(s, t[i], "SYSKEY") || (i + 1 < t.size() && is_punct(s, t[i + 1], '('))) continue;
    size_t first = i;
    if (i >= 2 && is_punct(s, t[i - 1], '.') && is_name(t[i - 2])) first = i - 2;
    const std::string qualifier(s.substr(t[first].begin, t[i].begin - t[first].begin));
    const std::string_view word = s.substr(t[i].begin, t[i].end - t[i].begin);
    bool assigned = false;
    if (first > set && first <= set_end) {
      const size_t before = first - 1;
      assigned = before == set ||
                 std::find(set_commas.begin(), set_commas.end(), before) != set_commas.end();
    }
    const bool equals = i + 2 < t.size() && is_punct(s, t[i + 1], '=') &&
                        !is_punct(s, t[i + 2], '=') && !is_punct(s, t[i + 2], '>');
    if (equals && !assigned) {
      const size_t last = operand_end(s, t, i + 2);
      edits->push_back(Edit{t[first].begin, t[i].end, qualifier + "rowid"});
      edits->push_back(
          Edit{t[i + 2].begin, t[i + 2].begin, std::string(kSyskeyRowidFunction) + "("});
      edits->push_back(Edit{t[last].end, t[last].end, ")"});
      continue;
    }
    std::string with = std::string(kSyskeyFunction) + "(" + qualifier + "rowid)";
    if (whole_select_item(s, t, first, i)) with += " AS " + std::string(word);
    edits->push_back(Edit{t[first].begin, t[i].end, with});
  }
}

const Rewrite kRewrites[] = {
    {"char columns ignore trailing blanks", char_columns_ignore_trailing_blanks},
    {"ascii code attribute dropped", ascii_code_attribute_dropped},
    {"byte columns keep their length last", byte_columns_keep_their_length_last},
    {"long columns keep their text", long_columns_keep_their_text},
    {"host variables become markers", host_variables_become_markers},
    {"table owners dropped", table_owners_dropped},
    {"update key becomes where", update_key_becomes_where},
    {"update values become set", update_values_become_set},
    {"implicit syskey", implicit_syskey},
    {"ampersand concatenates", ampersand_concatenates},
    {"insert set becomes values", insert_set_becomes_values},
    {"date and time values are now", date_and_time_values_are_now},
    {"key columns become primary key", key_columns_become_primary_key},
    {"select list aliases named first", select_list_aliases_named_first},
    {"decode becomes case", decode_becomes_case},
    {"num becomes a cast", num_becomes_a_cast},
    {"div becomes integer division", div_becomes_integer_division},
};

// Turns `text`, which stands at byte `base` of the client's statement, into
// SQLite's form through the rewrite table.
void apply_rewrites(std::string_view text, size_t base, Translation* out) {
  const std::vector<Token> toks = significant(tokenize(text));
  std::vector<Edit> edits;
  for (const Rewrite& r : kRewrites) r.apply(text, toks, &edits);
  // Edits are applied in the order of the text; an insertion where a
  // removal begins goes before the removal.
  std::vector<const Edit*> order;
  for (const Edit& e : edits) order.push_back(&e);
  for (size_t i = 1; i < order.size(); ++i) {
    for (size_t j = i; j > 0 && (order[j]->begin < order[j - 1]->begin ||
                                 (order[j]->begin == order[j - 1]->begin &&
                                  order[j]->end < order[j - 1]->end));
         --j) {
      std::swap(order[j], order[j - 1]);
    }
  }
  size_t at = 0;
  auto copy_to = [&](size_t end) {
    for (; at < end; ++at) {
      out->sql += text[at];
      out->source_pos.push_back(static_cast<int>(base + at) + 1);
    }
  };
  for (const Edit* e : order) {
    if (e->begin < at) continue;  // overlaps an edit already made
    copy_to(e->begin);
    for (char c : e->with) {
      out->sql += c;
      out->source_pos.push_back(static_cast<int>(base + e->begin) + (base + e->begin > 0 ? 0 : 1));
    }
    at = e->end;
  }
  copy_to(text.size());
}

// ---- Cursor statements ----------------------------------------------------------------

constexpr size_t kCursorNameWidth = 18;

bool malformed(const Token& at, const char* problem, Translation* out) {
  out->problem = problem;
  out->problem_pos = static_cast<int>(at.begin) + 1;
  return false;
}

// The cursor name at toks[i]: a quoted name as it stands without its
// trailing blanks (the client fills it to 18 characters), a word in upper
// case.
bool cursor_name(std::string_view s, const Token& t, Translation* out) {
  std::string name = name_text(s, t);
  if (t.kind == Tok::kQuoted) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
  } else {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (name.empty()) return malformed(t, "empty cursor name", out);
  if (name.size() > kCursorNameWidth) return malformed(t, "cursor name longer than 18 characters", out);
  out->cursor = name;
  return true;
}

bool parse_declare(std::string_view s, const std::vector<Token>& t, Translation* out) {
  size_t i = 1;
  if (i >= t.size() || !is_name(t[i])) return malformed(t[0], "DECLARE without a cursor name", out);
  if (!cursor_name(s, t[i++], out)) return false;
  if (i >= t.size() || !is_word(s, t[i], "CURSOR"))
    return malformed(t[i < t.size() ? i : i - 1], "CURSOR expected", out);
  ++i;
  if (i + 1 < t.size() && is_word(s, t[i], "WITH") && is_word(s, t[i + 1], "HOLD")) i += 2;
  if (i >= t.size() || !is_word(s, t[i], "FOR"))
    return malformed(t[i < t.size() ? i : i - 1], "FOR expected", out);
  ++i;
  if (i >= t.size()) return malformed(t[i - 1], "DECLARE without a query", out);
  // FOR UPDATE [OF ...] and FOR REUSE end the query: SQLite knows neither,
  // and a materialised result needs neither.
  size_t end = s.size();
  int depth = 0;
  for (size_t k = i; k < t.size(); ++k) {
    if (is_punct(s, t[k], '(')) ++depth;
    if (is_punct(s, t[k], ')')) --depth;
    if (depth == 0 && k + 1 < t.size() && is_word(s, t[k], "FOR") &&
        (is_word(s, t[k + 1], "UPDATE") || is_word(s, t[k + 1], "REUSE"))) {
      end = t[k].begin;
      break;
    }
  }
  while (end > t[i].begin && s[end - 1] == ' ') --end;
  apply_rewrites(s.substr(t[i].begin, end - t[i].begin), t[i].begin, out);
  return true;
}

bool parse_fetch(std::string_view s, const std::vector<Token>& t, Translation* out) {
  out->mass = is_word(s, t[0], "MFETCH");
  size_t i = 1;
  struct Direction {
    const char* word;
    FetchDirection direction;
  };
  static const Direction kDirections[] = {
      {"FIRST", FetchDirection::kFirst}, {"NEXT", FetchDirection::kNext},
      {"LAST", FetchDirection::kLast},   {"PREV", FetchDirection::kPrev},
      {"SAME", FetchDirection::kSame},
  };
  for (const Direction& d : kDirections) {
    if (i < t.size() && is_word(s, t[i], d.word)) {
      out->direction = d.direction;
      ++i;
      break;
    }
  }
  if (i + 1 < t.size() && is_word(s, t[i], "POS") && is_punct(s, t[i + 1], '(')) {
    // POS (n): the row n, from 1. A parameter in its place is not served.
    if (i + 3 >= t.size() || t[i + 2].kind != Tok::kNumber || !is_punct(s, t[i + 3], ')'))
      return malformed(t[i], "POS takes a row number in parentheses", out);
    const std::string_view n = s.substr(t[i + 2].begin, t[i + 2].end - t[i + 2].begin);
    int64_t row = 0;
    for (char c : n) {
      if (c < '0' || c > '9' || row > 999999999) return malformed(t[i + 2], "invalid row number", out);
      row = row * 10 + (c - '0');
    }
    out->direction = FetchDirection::kPos;
    out->position = row;
    i += 4;
  }
  if (i < t.size() && is_name(t[i]) && !is_word(s, t[i], "INTO") && !is_word(s, t[i], "USING")) {
    if (!cursor_name(s, t[i++], out)) return false;
  }
  if (i < t.size() && !is_word(s, t[i], "INTO") && !is_word(s, t[i], "USING"))
    return malformed(t[i], "INTO expected", out);
  return true;
}

// CLOSE [name], DESCRIBE [name].
bool parse_named(std::string_view s, const std::vector<Token>& t, Translation* out) {
  if (t.size() > 2 || (t.size() == 2 && !is_name(t[1])))
    return malformed(t[t.size() > 2 ? 2 : 1], "one cursor name expected", out);
  return t.size() == 1 || cursor_name(s, t[1], out);
}

// A name of EXISTS TABLE: a quoted one as it stands, a word in upper case.
std::string catalog_name(std::string_view s, const Token& t) {
  std::string name = name_text(s, t);
  if (t.kind == Tok::kWord)
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool parse_exists_table(std::string_view s, const std::vector<Token>& t, Translation* out) {
  const size_t i = 2;
  if (i >= t.size() || !is_name(t[i]))
    return malformed(t[i < t.size() ? i : i - 1], "EXISTS TABLE without a table name", out);
  size_t end = i + 1;
  if (end + 1 < t.size() && is_punct(s, t[end], '.') && is_name(t[end + 1])) {
    out->owner_named = true;
    out->owner = catalog_name(s, t[i]);
    out->table = catalog_name(s, t[end + 1]);
    end += 2;
  } else {
    out->table = catalog_name(s, t[i]);
  }
  if (end < t.size()) return malformed(t[end], "one table name expected", out);
  return true;
}

}  // namespace

const char* statement_kind_name(StatementKind k) {
  switch (k) {
    case StatementKind::kSql: return "sql";
    case StatementKind::kConnect: return "connect";
    case StatementKind::kCommit: return "commit";
    case StatementKind::kRollback: return "rollback";
    case StatementKind::kCommitRelease: return "commit release";
    case StatementKind::kRollbackRelease: return "rollback release";
    case StatementKind::kSetFormat: return "set format";
    case StatementKind::kSetLanguage: return "set language";
    case StatementKind::kDropParseId: return "drop parseid";
    case StatementKind::kSubtransBegin: return "subtrans begin";
    case StatementKind::kSubtransEnd: return "subtrans end";
    case StatementKind::kSubtransRollback: return "subtrans rollback";
    case StatementKind::kMalformed: return "malformed";
    case StatementKind::kDeclareCursor: return "declare cursor";
    case StatementKind::kFetch: return "fetch";
    case StatementKind::kClose: return "close";
    case StatementKind::kDescribe: return "describe";
    case StatementKind::kExistsTable: return "exists table";
  }
  return "?";
}

Translation translate_statement(std::string_view text) {
  Translation out;
  const std::vector<Token> toks = significant(tokenize(text));
  for (const StatementForm& f : kForms) {
    if (matches_form(text, toks, f)) {
      out.kind = f.kind;
      out.sql = f.sql;
      if (f.parse != nullptr && !f.parse(text, toks, &out)) {
        out.kind = StatementKind::kMalformed;
        out.sql.clear();
        out.source_pos.clear();
      }
      return out;
    }
  }
  apply_rewrites(text, 0, &out);
  return out;
}

int source_position(const Translation& t, int offset) {
  if (offset < 0 || t.source_pos.empty()) return 1;
  if (static_cast<size_t>(offset) >= t.source_pos.size()) return t.source_pos.back();
  return t.source_pos[static_cast<size_t>(offset)];
}

std::vector<std::string> rewrite_names() {
  std::vector<std::string> names;
  for (const Rewrite& r : kRewrites) names.push_back(r.name);
  return names;
}
