// The statement forms and the rewrites of the kernel's dialect (see
// dialect.h). Texts are cut into tokens that know quotes, so that a word
// inside a string or a quoted name is never taken for a keyword.
#include "kernel/dialect.h"

#include <cctype>
#include <cstring>

namespace {

enum class Tok { kWord, kNumber, kString, kQuoted, kPunct, kSpace };

struct Token {
  Tok kind;
  size_t begin, end;  // byte range in the text
};

bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t b = i;
    const char c = s[i];
    Tok kind;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      kind = Tok::kSpace;
    } else if (c == '\'' || c == '"') {
      // A doubled quote stands for itself; an unterminated one runs to the end.
      ++i;
      while (i < s.size()) {
        if (s[i] == c) {
          if (i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      kind = c == '\'' ? Tok::kString : Tok::kQuoted;
    } else if (word_start(c)) {
      while (i < s.size() && word_char(s[i])) ++i;
      kind = Tok::kWord;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
      kind = Tok::kNumber;
    } else {
      ++i;
      kind = Tok::kPunct;
    }
    out.push_back(Token{kind, b, i});
  }
  return out;
}

bool is_word(std::string_view s, const Token& t, const char* word) {
  const size_t n = std::strlen(word);
  if (t.kind != Tok::kWord || t.end - t.begin != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::toupper(static_cast<unsigned char>(s[t.begin + i])) != word[i]) return false;
  }
  return true;
}

bool is_punct(std::string_view s, const Token& t, char c) {
  return t.kind == Tok::kPunct && s[t.begin] == c;
}

// The tokens without the blanks between them.
std::vector<Token> significant(const std::vector<Token>& all) {
  std::vector<Token> out;
  for (const Token& t : all)
    if (t.kind != Tok::kSpace) out.push_back(t);
  return out;
}

// ---- Statement forms -------------------------------------------------------------------

struct StatementForm {
  const char* words;  // blank-separated keywords, upper case
  bool rest_allowed;  // more tokens may follow the keywords
  StatementKind kind;
  const char* sql;    // the SQLite statement it stands for, "" for none
};

// First match wins: longer forms stand before their prefixes.
const StatementForm kForms[] = {
    {"CONNECT", true, StatementKind::kConnect, ""},
    {"COMMIT WORK RELEASE", false, StatementKind::kCommitRelease, "COMMIT"},
    {"COMMIT RELEASE", false, StatementKind::kCommitRelease, "COMMIT"},
    {"COMMIT WORK", false, StatementKind::kCommit, "COMMIT"},
    {"COMMIT", false, StatementKind::kCommit, "COMMIT"},
    {"ROLLBACK WORK RELEASE", false, StatementKind::kRollbackRelease, "ROLLBACK"},
    {"ROLLBACK RELEASE", false, StatementKind::kRollbackRelease, "ROLLBACK"},
    {"ROLLBACK WORK", false, StatementKind::kRollback, "ROLLBACK"},
    {"ROLLBACK", false, StatementKind::kRollback, "ROLLBACK"},
    {"SET FORMAT", true, StatementKind::kSetFormat, ""},
    {"SET LANGUAGE", true, StatementKind::kSetLanguage, ""},
    {"DROP PARSEID", false, StatementKind::kDropParseId, ""},
    {"SUBTRANS BEGIN", false, StatementKind::kSubtransBegin, "SAVEPOINT SUBTRANS"},
    {"SUBTRANS END", false, StatementKind::kSubtransEnd, "RELEASE SUBTRANS"},
    // Rolls back to the savepoint; the handler then releases it too.
    {"SUBTRANS ROLLBACK", false, StatementKind::kSubtransRollback, "ROLLBACK TO SUBTRANS"},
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

const Rewrite kRewrites[] = {
    {"char columns ignore trailing blanks", char_columns_ignore_trailing_blanks},
    {"ascii code attribute dropped", ascii_code_attribute_dropped},
};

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
  }
  return "?";
}

Translation translate_statement(std::string_view text) {
  Translation out;
  const std::vector<Token> all = tokenize(text);
  const std::vector<Token> toks = significant(all);
  for (const StatementForm& f : kForms) {
    if (matches_form(text, toks, f)) {
      out.kind = f.kind;
      out.sql = f.sql;
      return out;
    }
  }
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
      out.sql += text[at];
      out.source_pos.push_back(static_cast<int>(at) + 1);
    }
  };
  for (const Edit* e : order) {
    if (e->begin < at) continue;  // overlaps an edit already made
    copy_to(e->begin);
    for (char c : e->with) {
      out.sql += c;
      out.source_pos.push_back(static_cast<int>(e->begin) + (e->begin > 0 ? 0 : 1));
    }
    at = e->end;
  }
  copy_to(text.size());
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
