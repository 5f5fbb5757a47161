// The reading of a statement text for the parameters bound to password
// columns, and the test the value trace makes before it shows a value.
#include "client/runtime/trace_secrets.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/statement_scanner.h"

namespace {

struct token {
  int16_t kind;
  int32_t position;   // 1-based in the scanned copy
  int32_t length;
  int32_t group;      // index of the "(" of the innermost group, -1 at the top
  int32_t close;      // for "(": index of its ")", or behind the last token
  int32_t parameter;  // for a parameter marker: its number from 1
};

class statement {
 public:
  statement(const unsigned char* text, int32_t length) : copy_(static_cast<size_t>(length) + 1) {
    std::memcpy(copy_.data(), text, static_cast<size_t>(length));
    copy_[static_cast<size_t>(length)] = ' ';  // a symbol at the end is complete
    scan(length);
  }

  const std::vector<token>& tokens() const { return tokens_; }
  int32_t size() const { return static_cast<int32_t>(tokens_.size()); }
  const token& at(int32_t i) const { return tokens_[static_cast<size_t>(i)]; }

  // A name token without double quotes that is `word`.
  bool is_word(int32_t i, const char* word) const {
    if (i < 0 || i >= size()) return false;
    const token& t = at(i);
    const auto n = static_cast<int32_t>(std::strlen(word));
    if (t.kind != symbol_name || t.length != n || quoted(t)) return false;
    for (int32_t k = 0; k < n; ++k) {
      if (std::toupper(copy_[static_cast<size_t>(t.position - 1 + k)]) != word[k]) return false;
    }
    return true;
  }
  bool is_password(int32_t i) const {
    const token& t = at(i);
    return t.kind == symbol_name &&
           password_name(reinterpret_cast<const char*>(copy_.data()) + t.position - 1, t.length);
  }
  // A comma, a semicolon or one of the words that end a term of a
  // statement.
  bool is_boundary(int32_t i) const { return boundary_[static_cast<size_t>(i)]; }
  // A name that calls a function on the group behind it.
  bool is_function(int32_t i) const {
    return i >= 0 && at(i).kind == symbol_name && !is_boundary(i) && !is_word(i, "IN") &&
           !is_word(i, "EXISTS");
  }

 private:
  bool find_boundary(int32_t i) const {
    static constexpr const char* words[] = {"AND",  "OR",   "NOT",   "WHERE", "SET",    "HAVING",
                                            "ON",   "WHEN", "THEN",  "ELSE",  "VALUES", "SELECT",
                                            "FROM", "INTO", "BY",    "KEY",   "WITH",   "UNION",
                                            "CASE", "END",  "ORDER", "GROUP", "USING"};
    const token& t = at(i);
    if (t.kind == symbol_comma || t.kind == symbol_semicolon) return true;
    if (t.kind != symbol_name) return false;
    for (const char* w : words) {
      if (is_word(i, w)) return true;
    }
    return false;
  }

  bool quoted(const token& t) const {
    return t.position >= 2 && copy_[static_cast<size_t>(t.position - 2)] == '"';
  }

  void scan(int32_t length) {
    const int32_t last = length + 1;
    std::vector<int32_t> open;
    int32_t parameters = 0;
    int32_t start = 1;
    while (start <= last) {
      int32_t position = 0, n = 0, next = last + 1;
      int16_t kind = symbol_end;
      p05cnext2symbol(copy_.data(), last, start, &position, &n, &kind, &next, '_');
      if (kind == symbol_end) {
        // An end sign inside the text: the scan goes on behind it.
        if (next <= length && copy_[static_cast<size_t>(next - 1)] == '!') {
          start = next + 1;
          continue;
        }
        break;
      }
      if (kind == symbol_other && n == 1 &&
          std::isspace(copy_[static_cast<size_t>(position - 1)]) != 0) {
        // Tabs and line ends separate symbols as blanks do.
        if (next <= start) break;
        start = next;
        continue;
      }
      token t{kind, position, n, open.empty() ? -1 : open.back(), 0, 0};
      if (kind == symbol_parameter) t.parameter = ++parameters;
      const auto index = static_cast<int32_t>(tokens_.size());
      tokens_.push_back(t);
      if (kind == symbol_open) open.push_back(index);
      if (kind == symbol_close && !open.empty()) {
        tokens_[static_cast<size_t>(open.back())].close = index;
        open.pop_back();
      }
      if (next <= start) break;
      start = next;
    }
    for (int32_t i : open) tokens_[static_cast<size_t>(i)].close = size();
    boundary_.resize(tokens_.size());
    for (int32_t i = 0; i < size(); ++i) boundary_[static_cast<size_t>(i)] = find_boundary(i);
  }

  std::vector<unsigned char> copy_;
  std::vector<token> tokens_;
  std::vector<bool> boundary_;
};

void hide(trace_hidden_values* hidden, int32_t parameter) {
  if (parameter > trace_hidden_max) {
    hidden->beyond = 1;
  } else if (parameter >= 1) {
    hidden->bits[(parameter - 1) / 8] = static_cast<uint8_t>(hidden->bits[(parameter - 1) / 8] |
                                                             (1u << ((parameter - 1) % 8)));
  }
}

// The token at the level of group `g` that holds token `i` (itself, or the
// "(" of a group inside the level).
int32_t level_token(const statement& s, int32_t i, int32_t g) {
  while (s.at(i).group != g) i = s.at(i).group;
  return i;
}

// The last token of a level token (a group ends with its ")").
int32_t level_end(const statement& s, int32_t i) {
  return s.at(i).kind == symbol_open ? std::min(s.at(i).close, s.size() - 1) : i;
}

// The term at the level of group `g` around level token `atom`: from behind
// the boundary before it to before the boundary after it, within the group.
// An AND that belongs to a BETWEEN is no boundary.
void term_of(const statement& s, int32_t atom, int32_t g, int32_t* first, int32_t* last) {
  const int32_t begin = g + 1;
  const int32_t end = g >= 0 ? s.at(g).close : s.size();
  auto between_before = [&](int32_t i) {
    for (int32_t k = i - 1; k >= begin; --k) {
      k = level_token(s, k, g);
      if (s.is_word(k, "BETWEEN")) return true;
      if (s.is_boundary(k)) return false;
    }
    return false;
  };
  int32_t left = atom;
  for (int32_t k = atom - 1; k >= begin; --k) {
    k = level_token(s, k, g);
    if (s.is_boundary(k) && !(s.is_word(k, "AND") && between_before(k))) break;
    left = k;
  }
  int32_t right = level_end(s, atom);
  for (int32_t k = right + 1; k < end; ++k) {
    if (s.is_boundary(k) && !(s.is_word(k, "AND") && between_before(k))) break;
    right = level_end(s, k);
    k = right;
  }
  *first = left;
  *last = right;
}

bool holds_password(const statement& s, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last && i < s.size(); ++i) {
    if (s.is_password(i)) return true;
  }
  return false;
}

void hide_parameters(const statement& s, int32_t first, int32_t last,
                     trace_hidden_values* hidden) {
  for (int32_t i = first; i <= last && i < s.size(); ++i) {
    if (s.at(i).kind == symbol_parameter) hide(hidden, s.at(i).parameter);
  }
}

// A parameter in a term with a password column. The term grows from the
// parameter's own group outwards through the arguments of a function call,
// an IN list and a group that holds nothing but the term.
bool in_password_term(const statement& s, int32_t i) {
  int32_t atom = i;
  int32_t g = s.at(i).group;
  for (;;) {
    int32_t first = 0, last = 0;
    term_of(s, atom, g, &first, &last);
    if (g < 0) return holds_password(s, first, last);
    const int32_t before = g - 1;
    const bool values = s.is_word(before, "VALUES");
    const bool call = before >= 0 && s.at(before).group == s.at(g).group &&
                      (s.is_function(before) || s.is_word(before, "IN"));
    const bool whole = first == g + 1 && last == s.at(g).close - 1;
    if (holds_password(s, first, last)) return true;
    if (values || !(call || whole)) return false;
    atom = g;
    g = s.at(g).group;
  }
}

// The items of a list at the level of group `g` from token `first` to
// before token `end`: each the range of tokens between level commas.
std::vector<std::pair<int32_t, int32_t>> items(const statement& s, int32_t first, int32_t end,
                                               int32_t g) {
  std::vector<std::pair<int32_t, int32_t>> out;
  int32_t from = first;
  for (int32_t k = first; k < end; ++k) {
    k = level_token(s, k, g);
    if (s.at(k).kind == symbol_comma) {
      out.emplace_back(from, k - 1);
      from = k + 1;
    }
    k = level_end(s, k);
  }
  out.emplace_back(from, end - 1);
  return out;
}

// A column list and the VALUES rows behind it: the values of password
// columns.
void hide_values(const statement& s, trace_hidden_values* hidden) {
  for (int32_t a = 0; a < s.size(); ++a) {
    if (s.at(a).kind != symbol_open) continue;
    const int32_t close = s.at(a).close;
    if (close + 2 >= s.size() || !s.is_word(close + 1, "VALUES")) continue;
    const auto columns = items(s, a + 1, close, a);
    for (int32_t b = close + 2; b < s.size() && s.at(b).kind == symbol_open;) {
      const auto values = items(s, b + 1, s.at(b).close, b);
      for (size_t k = 0; k < columns.size() && k < values.size(); ++k) {
        if (holds_password(s, columns[k].first, columns[k].second)) {
          hide_parameters(s, values[k].first, values[k].second, hidden);
        }
      }
      const int32_t next = s.at(b).close + 1;  // another row: ", ("
      if (next + 1 >= s.size() || s.at(next).kind != symbol_comma) break;
      b = next + 1;
    }
  }
}

// SELECT's items and the INTO targets behind them.
void hide_into(const statement& s, trace_hidden_values* hidden) {
  for (int32_t sel = 0; sel < s.size(); ++sel) {
    if (!s.is_word(sel, "SELECT")) continue;
    const int32_t g = s.at(sel).group;
    const int32_t end = g >= 0 ? s.at(g).close : s.size();
    int32_t into = -1, stop = end;
    for (int32_t k = sel + 1; k < end; ++k) {
      k = level_token(s, k, g);
      if (into < 0 && s.is_word(k, "INTO")) {
        into = k;
      } else if (s.is_word(k, "FROM") || s.is_word(k, "WHERE")) {
        stop = k;
        break;
      }
      k = level_end(s, k);
    }
    if (into < 0) continue;
    const auto selected = items(s, sel + 1, into, g);
    const auto targets = items(s, into + 1, stop, g);
    for (size_t k = 0; k < selected.size() && k < targets.size(); ++k) {
      if (holds_password(s, selected[k].first, selected[k].second)) {
        hide_parameters(s, targets[k].first, targets[k].second, hidden);
      }
    }
  }
}

}  // namespace

bool password_name(const char* name, int32_t length) {
  static constexpr char word[] = "PASSWORD";
  constexpr int32_t n = sizeof word - 1;
  for (int32_t at = 0; at + n <= length; ++at) {
    int32_t k = 0;
    while (k < n && std::toupper(static_cast<unsigned char>(name[at + k])) == word[k]) ++k;
    if (k == n) return true;
  }
  return false;
}

void trace_find_hidden(const unsigned char* text, int32_t length, trace_hidden_values* hidden) {
  std::memset(hidden, 0, sizeof *hidden);
  if (length <= 0) return;
  const statement s(text, length);
  for (int32_t i = 0; i < s.size(); ++i) {
    const token& t = s.at(i);
    if (t.kind != symbol_parameter) continue;
    const bool behind_keyword = (i >= 1 && s.is_password(i - 1)) ||
                                (s.is_word(i - 2, "IDENTIFIED") && s.is_word(i - 1, "BY"));
    if (behind_keyword || in_password_term(s, i)) hide(hidden, t.parameter);
  }
  hide_values(s, hidden);
  hide_into(s, hidden);
}

void trace_note_statement(sqlcatype* sqlca) {
  if (sqlca->areas.packet == nullptr) return;
  const order_packet& packet = sqlca->areas.packet->packet;
  const int32_t length = std::clamp<int32_t>(packet.text_length, 0, order_text_max);
  trace_find_hidden(packet.text, length, &sqlca->areas.hidden);
}

void trace_forget_statement(sqlcatype* sqlca) {
  std::memset(&sqlca->areas.hidden, 0, sizeof sqlca->areas.hidden);
}

bool trace_value_hidden(const sqlcatype* sqlca, const char* name, int32_t number) {
  if (name != nullptr && password_name(name, 32)) return true;
  const trace_hidden_values& hidden = sqlca->areas.hidden;
  if (number > trace_hidden_max) return hidden.beyond != 0;
  if (number < 1) return false;
  return (hidden.bits[(number - 1) / 8] >> ((number - 1) % 8) & 1u) != 0;
}
