// The shape of an SQL statement (see dialect.h): the tables it names, the
// place of each parameter marker and the outermost select list, read from
// its tokens. The reading knows the few forms that place a marker
// (comparisons, SET col = ?, BETWEEN, IN lists, VALUES lists, a marker
// inside lower(...) or upper(...)); a marker anywhere else stays unknown and
// gets the kernel's default type.
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "kernel/dialect.h"
#include "kernel/sql_tokens.h"

namespace {

// Words that end a table reference or can never be a column.
const char* const kKeywords[] = {
    "ALL",     "AND",     "AS",      "ASC",    "BETWEEN",   "BY",        "CASE",   "COLLATE",
    "CROSS",   "DEFAULT", "DESC",    "DISTINCT", "ELSE",    "END",       "ESCAPE", "EXCEPT",
    "EXISTS",  "FOR",     "FROM",    "FULL",   "GLOB",      "GROUP",     "HAVING", "IN",
    "INDEXED", "INNER",   "INTERSECT", "INTO", "IS",        "JOIN",      "LEFT",
    "LIKE",    "LIMIT",   "NATURAL", "NOT",    "NULL",      "OFFSET",    "ON",     "OR",
    "ORDER",   "OUTER",   "RETURNING", "RIGHT", "SELECT",   "SET",       "THEN",   "UNION",
    "UPDATE",  "USING",   "VALUES",  "WHEN",   "WHERE",     "WINDOW",
};

struct Reader {
  std::string_view s;
  std::vector<Token> t;

  bool word(size_t i, const char* w) const { return i < t.size() && is_word(s, t[i], w); }
  bool punct(size_t i, char c) const { return i < t.size() && is_punct(s, t[i], c); }
  bool keyword(size_t i) const {
    for (const char* k : kKeywords)
      if (word(i, k)) return true;
    return false;
  }
  // A name that may be a table, alias or column.
  bool plain_name(size_t i) const {
    return i < t.size() && is_name(t[i]) && (t[i].kind == Tok::kQuoted || !keyword(i));
  }
  std::string name(size_t i) const { return name_text(s, t[i]); }

  // The index of the "(" that the ")" at `close` closes, or SIZE_MAX.
  size_t open_of(size_t close) const {
    int depth = 0;
    for (size_t k = close + 1; k-- > 0;) {
      if (punct(k, ')')) ++depth;
      if (punct(k, '(') && --depth == 0) return k;
    }
    return SIZE_MAX;
  }

  // The index of the ")" that closes the "(" at `open`, or SIZE_MAX.
  size_t close_of(size_t open) const {
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
      if (punct(k, '(')) ++depth;
      if (punct(k, ')') && --depth == 0) return k;
    }
    return SIZE_MAX;
  }

  // A column reference "col" or "q.col" that ends at `last`; its first
  // token's index in *first.
  bool column_ending(size_t last, ColumnRef* c, size_t* first) const {
    if (last >= t.size() || !plain_name(last)) return false;
    c->column = name(last);
    c->qualifier.clear();
    *first = last;
    if (last >= 2 && punct(last - 1, '.') && plain_name(last - 2)) {
      c->qualifier = name(last - 2);
      *first = last - 2;
    }
    return !(last + 1 < t.size() && punct(last + 1, '('));  // a function's name is no column
  }

  // A column reference that begins at `first`; its last token in *last.
  bool column_starting(size_t first, ColumnRef* c, size_t* last) const {
    if (!plain_name(first) || punct(first + 1, '(')) return false;
    if (punct(first + 1, '.') && plain_name(first + 2)) {
      c->qualifier = name(first);
      c->column = name(first + 2);
      *last = first + 2;
    } else {
      c->qualifier.clear();
      c->column = name(first);
      *last = first;
    }
    return true;
  }

  // An operand around a marker: a column, or a column inside a function
  // call of one argument such as lower(col). Ending at `last`.
  bool operand_ending(size_t last, ColumnRef* c, size_t* first) const {
    if (column_ending(last, c, first)) return true;
    if (!punct(last, ')')) return false;
    const size_t open = open_of(last);
    size_t inner_first;
    if (open == SIZE_MAX || open == 0 || t[open - 1].kind != Tok::kWord || open + 1 >= last ||
        !column_ending(last - 1, c, &inner_first) || inner_first != open + 1)
      return false;
    *first = open - 1;
    if (word(open - 1, kSyskeyFunction)) c->column = kSyskeyColumn;
    return true;
  }
  bool operand_starting(size_t first, ColumnRef* c) const {
    size_t last;
    if (column_starting(first, c, &last)) return true;
    if (syskey_call(first, c, &last)) return true;
    return first + 1 < t.size() && t[first].kind == Tok::kWord && punct(first + 1, '(') &&
           column_starting(first + 2, c, &last) && punct(last + 1, ')');
  }

  // SYSKEY(rowid), the implicit key as the dialect writes it, beginning at
  // `first`; its last token in *last.
  bool syskey_call(size_t first, ColumnRef* c, size_t* last) const {
    size_t inner;
    if (!word(first, kSyskeyFunction) || !punct(first + 1, '(') ||
        !column_starting(first + 2, c, &inner) || !punct(inner + 1, ')'))
      return false;
    c->column = kSyskeyColumn;
    *last = inner + 1;
    return true;
  }

  // X'..' at `first`.
  bool byte_literal(size_t first) const {
    return first + 1 < t.size() && word(first, "X") && t[first + 1].kind == Tok::kString &&
           t[first].end == t[first + 1].begin;
  }

  // A comparison operator that ends at `last` (its first token in *first).
  bool operator_ending(size_t last, size_t* first, bool* like) const {
    *like = false;
    if (word(last, "LIKE") || word(last, "GLOB")) {
      *like = word(last, "LIKE");
      *first = last >= 1 && word(last - 1, "NOT") ? last - 1 : last;
      return true;
    }
    if (!(punct(last, '=') || punct(last, '<') || punct(last, '>'))) return false;
    *first = last;
    if (last >= 1 && (punct(last - 1, '<') || punct(last - 1, '>') || punct(last - 1, '!') ||
                      punct(last - 1, '=')) &&
        t[last - 1].end == t[last].begin)
      *first = last - 1;
    return true;
  }
  bool operator_starting(size_t first, size_t* last, bool* like) const {
    *like = false;
    size_t i = first;
    if (word(i, "NOT")) ++i;
    if (word(i, "LIKE") || word(i, "GLOB")) {
      *like = word(i, "LIKE");
      *last = i;
      return true;
    }
    if (i != first) return false;
    if (punct(i, '!') && punct(i + 1, '=')) {
      *last = i + 1;
      return true;
    }
    if (!(punct(i, '=') || punct(i, '<') || punct(i, '>'))) return false;
    *last = i;
    if ((punct(i + 1, '=') || punct(i + 1, '>')) && t[i].end == t[i + 1].begin) *last = i + 1;
    return true;
  }
};

bool is_marker(const Reader& r, size_t i) { return r.punct(i, '?'); }

// The column before BETWEEN or IN at `at` (a NOT in between passed over).
bool column_before_keyword(const Reader& r, size_t at, ColumnRef* c) {
  size_t k = at;
  if (k >= 1 && r.word(k - 1, "NOT")) --k;
  size_t first;
  return k >= 1 && r.operand_ending(k - 1, c, &first);
}

void place_by_neighbours(const Reader& r, size_t i, MarkerPlace* m) {
  // The marker's operand: the marker, or lower(?) and its like.
  size_t begin = i, end = i;
  if (i >= 2 && r.punct(i - 1, '(') && r.punct(i + 1, ')') && r.t[i - 2].kind == Tok::kWord &&
      !r.keyword(i - 2)) {
    begin = i - 2;
    end = i + 1;
  }
  size_t op_first, op_last, col_first;
  bool like;
  // col <op> ?; "rowid = SYSKEY_ROWID(?)" is how the dialect writes
  // "SYSKEY = ?".
  if (begin >= 1 && r.operator_ending(begin - 1, &op_first, &like) && op_first >= 1 &&
      r.operand_ending(op_first - 1, &m->column, &col_first)) {
    m->kind = MarkerPlace::Kind::kColumn;
    m->pattern = like;
    if (begin + 2 == i && r.word(begin, kSyskeyRowidFunction)) m->column.column = kSyskeyColumn;
    return;
  }
  // ? <op> col
  if (r.operator_starting(end + 1, &op_last, &like) && !like &&
      r.operand_starting(op_last + 1, &m->column)) {
    m->kind = MarkerPlace::Kind::kColumn;
    return;
  }
  // col BETWEEN ? AND ?
  if (begin >= 1 && r.word(begin - 1, "BETWEEN") && column_before_keyword(r, begin - 1, &m->column)) {
    m->kind = MarkerPlace::Kind::kColumn;
    return;
  }
  if (begin >= 3 && r.word(begin - 1, "AND") && r.word(begin - 3, "BETWEEN") &&
      column_before_keyword(r, begin - 3, &m->column)) {
    m->kind = MarkerPlace::Kind::kColumn;
    return;
  }
  // col IN (?, ?, ...): a list of markers and literals.
  size_t k = i;
  while (k >= 1 && (is_marker(r, k) || r.t[k].kind == Tok::kNumber ||
                    r.t[k].kind == Tok::kString || r.punct(k, ','))) {
    --k;
  }
  if (r.punct(k, '(') && k >= 1 && r.word(k - 1, "IN") && column_before_keyword(r, k - 1, &m->column)) {
    m->kind = MarkerPlace::Kind::kColumn;
  }
}

// INSERT [OR ...] INTO t [(cols)] VALUES (...), (...): a marker that is a
// whole value takes the column of its place. `marker_at` holds the token
// index of each marker.
void place_inserted_values(const Reader& r, const std::vector<size_t>& marker_at,
                           std::vector<MarkerPlace>* markers) {
  if (!(r.word(0, "INSERT") || r.word(0, "REPLACE"))) return;
  size_t i = 1;
  while (i < r.t.size() && !r.word(i, "INTO")) ++i;
  if (!r.plain_name(i + 1)) return;
  size_t name_at = i + 1;
  if (r.punct(name_at + 1, '.') && r.plain_name(name_at + 2)) name_at += 2;
  const std::string table = r.name(name_at);
  i = name_at + 1;
  std::vector<std::string> columns;
  const bool listed = r.punct(i, '(');
  if (listed) {
    const size_t close = r.close_of(i);
    if (close == SIZE_MAX) return;
    for (++i; i < close; ++i)
      if (r.plain_name(i)) columns.push_back(r.name(i));
    i = close + 1;
  }
  if (!r.word(i, "VALUES")) return;
  ++i;
  while (r.punct(i, '(')) {
    const size_t close = r.close_of(i);
    if (close == SIZE_MAX) return;
    int element = 0, depth = 0;
    size_t element_begin = i + 1;
    for (size_t k = i + 1; k <= close; ++k) {
      if (k == close || (depth == 0 && r.punct(k, ','))) {
        for (size_t m = 0; k == element_begin + 1 && m < marker_at.size(); ++m) {
          if (marker_at[m] != element_begin) continue;
          MarkerPlace& place = (*markers)[m];
          if (!listed) {
            place.kind = MarkerPlace::Kind::kInsertValue;
            place.table = table;
            place.index = element;
          } else if (element < static_cast<int>(columns.size())) {
            place.kind = MarkerPlace::Kind::kColumn;
            place.column = ColumnRef{table, columns[static_cast<size_t>(element)]};
          }
        }
        ++element;
        element_begin = k + 1;
      } else if (r.punct(k, '(')) {
        ++depth;
      } else if (r.punct(k, ')')) {
        --depth;
      }
    }
    i = close + 1;
    if (!r.punct(i, ',')) break;
    ++i;
  }
}

// A table reference at k: name [AS] [alias]; false when none is there.
bool table_ref(const Reader& r, size_t k, TableRef* ref) {
  if (!r.plain_name(k)) return false;
  ref->name = r.name(k);
  ref->alias.clear();
  if (r.punct(k + 1, '.') && r.plain_name(k + 2)) {
    k += 2;
    ref->name = r.name(k);
  }
  ++k;
  if (r.word(k, "AS") && r.plain_name(k + 1)) {
    ref->alias = r.name(k + 1);
  } else if (r.plain_name(k) && !r.punct(k + 1, '(')) {
    ref->alias = r.name(k);
  }
  return true;
}

// Tables named after FROM (and behind each comma of its list), JOIN,
// UPDATE and INTO.
std::vector<TableRef> named_tables(const Reader& r) {
  static const char* const kClauseEnds[] = {"WHERE", "GROUP", "ORDER", "LIMIT", "HAVING", "UNION",
                                             "INTERSECT", "EXCEPT", "WINDOW", "RETURNING"};
  std::vector<std::pair<size_t, TableRef>> found;  // by the index of the name
  for (size_t i = 0; i < r.t.size(); ++i) {
    TableRef ref;
    size_t k = i + 1;
    if (r.word(k, "OR")) k += 2;  // UPDATE OR REPLACE t, INSERT OR IGNORE INTO t
    if (!(r.word(i, "FROM") || r.word(i, "JOIN") || r.word(i, "UPDATE") || r.word(i, "INTO")) ||
        !table_ref(r, k, &ref))
      continue;
    found.emplace_back(k, ref);
    if (!r.word(i, "FROM")) continue;
    // The rest of the FROM list at its own depth.
    int depth = 0;
    for (++k; k < r.t.size(); ++k) {
      if (r.punct(k, '(')) ++depth;
      if (r.punct(k, ')') && --depth < 0) break;
      if (depth != 0) continue;
      bool end = false;
      for (const char* w : kClauseEnds) end = end || r.word(k, w);
      if (end) break;
      if (r.punct(k, ',') && table_ref(r, k + 1, &ref)) found.emplace_back(k + 1, ref);
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TableRef> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

// An item that is a column, NULL, a number, a string or X'..', read from
// t[begin, end).
SelectItem simple_item(const Reader& r, size_t begin, size_t end) {
  SelectItem item;
  size_t last;
  if (r.column_starting(begin, &item.column, &last) && last + 1 == end) {
    item.kind = SelectItem::Kind::kColumn;
  } else if (end == begin + 1 && r.word(begin, "NULL")) {
    item.kind = SelectItem::Kind::kNull;
  } else if (end == begin + 1 && r.t[begin].kind == Tok::kNumber) {
    item.kind = SelectItem::Kind::kNumber;
    item.literal = std::string(r.s.substr(r.t[begin].begin, r.t[begin].end - r.t[begin].begin));
  } else if (end == begin + 1 && r.t[begin].kind == Tok::kString) {
    item.kind = SelectItem::Kind::kString;
    item.literal = name_text(r.s, r.t[begin]);
  } else if (end == begin + 2 && r.byte_literal(begin)) {
    item.kind = SelectItem::Kind::kBytes;
    item.literal = name_text(r.s, r.t[begin + 1]);
  }
  return item;
}

bool same_column(const ColumnRef& a, const ColumnRef& b) {
  return strcasecmp(a.column.c_str(), b.column.c_str()) == 0 &&
         strcasecmp(a.qualifier.c_str(), b.qualifier.c_str()) == 0;
}

// CASE WHEN x IS s1 THEN r1 ... [ELSE d] END in t[begin, end), as the
// dialect writes a DECODE of the column x: the column and the values it
// gives.
bool decode_of_column(const Reader& r, size_t begin, size_t end, SelectItem* item) {
  if (end < begin + 8 || !r.word(begin, "CASE") || !r.word(end - 1, "END")) return false;
  // The first of `words` at the depth of the item's own CASE from `from`.
  auto next = [&](size_t from, std::initializer_list<const char*> words) {
    int depth = 0;
    for (size_t j = from; j < end - 1; ++j) {
      if (r.punct(j, '(') || r.word(j, "CASE")) ++depth;
      if (r.punct(j, ')') || r.word(j, "END")) --depth;
      if (depth != 0) continue;
      for (const char* w : words)
        if (r.word(j, w)) return j;
    }
    return end - 1;
  };
  SelectItem out;
  out.kind = SelectItem::Kind::kDecode;
  size_t k = begin + 1;
  while (r.word(k, "WHEN")) {
    ColumnRef c;
    size_t last;
    if (!r.column_starting(k + 1, &c, &last) || !r.word(last + 1, "IS")) return false;
    if (out.results.empty()) {
      out.column = c;
    } else if (!same_column(c, out.column)) {
      return false;
    }
    const size_t then = next(last + 2, {"THEN"});
    if (then == end - 1) return false;
    k = next(then + 1, {"WHEN", "ELSE"});
    out.results.push_back(simple_item(r, then + 1, k));
  }
  if (out.results.empty()) return false;
  if (r.word(k, "ELSE")) {
    out.results.push_back(simple_item(r, k + 1, end - 1));
    k = end - 1;
  }
  if (k != end - 1) return false;
  *item = out;
  return true;
}

// The select list of the SELECT at token i (behind any "(").
std::vector<SelectItem> select_list(const Reader& r, size_t i = 0) {
  while (r.punct(i, '(')) ++i;
  if (!r.word(i, "SELECT")) return {};
  ++i;
  if (r.word(i, "DISTINCT") || r.word(i, "ALL")) ++i;
  std::vector<SelectItem> out;
  int depth = 0;
  size_t begin = i;
  for (; i <= r.t.size(); ++i) {
    const bool at_end = i == r.t.size() || (depth == 0 && (r.word(i, "FROM") || r.punct(i, ')')));
    if (!at_end) {
      if (r.punct(i, '(')) ++depth;
      if (r.punct(i, ')')) --depth;
      if (!(depth == 0 && r.punct(i, ','))) continue;
    }
    size_t end = i;  // the item is [begin, end)
    if (end == begin) return {};
    // Without its alias: "expr AS name" or "expr name".
    if (end - begin >= 3 && r.word(end - 2, "AS") && r.plain_name(end - 1)) {
      end -= 2;
    } else if (end - begin >= 2 && r.plain_name(end - 1) && !r.punct(end - 2, '.')) {
      --end;
    }
    SelectItem item;
    size_t last;
    for (size_t k = begin; k < end; ++k)
      if (r.punct(k, '*') && (k + 1 == end || r.punct(k + 1, ')')) && !r.word(k - 1, "COUNT") &&
          !(k >= 2 && r.word(k - 2, "COUNT")))
        return {};  // a "*" of all columns: the items are not the columns
    if (r.column_starting(begin, &item.column, &last) && last + 1 == end) {
      item.kind = SelectItem::Kind::kColumn;
    } else if (end - begin >= 6 && r.word(begin, "CAST") && r.punct(begin + 1, '(') &&
               r.close_of(begin + 1) == end - 1) {
      // CAST(expr AS type): the type behind the last AS of the parentheses.
      int inner = 0;
      size_t as = SIZE_MAX;
      for (size_t k = begin + 2; k < end - 1; ++k) {
        if (r.punct(k, '(')) ++inner;
        if (r.punct(k, ')')) --inner;
        if (inner == 0 && r.word(k, "AS")) as = k;
      }
      if (as != SIZE_MAX && as + 1 < end - 1) {
        item.kind = SelectItem::Kind::kCast;
        item.literal = std::string(r.s.substr(r.t[as + 1].begin, r.t[end - 2].end - r.t[as + 1].begin));
      }
    } else if (r.syskey_call(begin, &item.column, &last) && last + 1 == end) {
      item.kind = SelectItem::Kind::kColumn;
    } else if (decode_of_column(r, begin, end, &item)) {
      // A DECODE of a column, as the dialect writes it.
    } else if (end - begin == 2 && r.byte_literal(begin)) {
      item.kind = SelectItem::Kind::kBytes;
      item.literal = name_text(r.s, r.t[begin + 1]);
    } else if (end - begin >= 3 && r.t[begin].kind == Tok::kWord && r.punct(begin + 1, '(') &&
               r.punct(end - 1, ')')) {
      struct Aggregate {
        const char* word;
        SelectItem::Kind kind;
      };
      static const Aggregate kAggregates[] = {
          {"COUNT", SelectItem::Kind::kCount}, {"MIN", SelectItem::Kind::kMin},
          {"MAX", SelectItem::Kind::kMax},     {"SUM", SelectItem::Kind::kSum},
          {"AVG", SelectItem::Kind::kAvg},
      };
      for (const Aggregate& a : kAggregates) {
        if (!r.word(begin, a.word)) continue;
        size_t arg = begin + 2;
        if (r.word(arg, "DISTINCT") || r.word(arg, "ALL")) ++arg;
        if (a.kind == SelectItem::Kind::kCount) {
          item.kind = a.kind;
        } else if (r.column_starting(arg, &item.column, &last) && last + 2 == end) {
          item.kind = a.kind;
        }
      }
    } else if (end - begin == 1 && r.t[begin].kind == Tok::kNumber) {
      item.kind = SelectItem::Kind::kNumber;
      item.literal = std::string(r.s.substr(r.t[begin].begin, r.t[begin].end - r.t[begin].begin));
    } else if (end - begin == 1 && r.word(begin, "NULL")) {
      item.kind = SelectItem::Kind::kNull;
    } else if (end - begin == 1 && r.t[begin].kind == Tok::kString) {
      item.kind = SelectItem::Kind::kString;
      item.literal = name_text(r.s, r.t[begin]);
    }
    out.push_back(item);
    begin = i + 1;
    if (at_end) break;
  }
  return out;
}

// The select lists of the later branches of a compound query: each
// SELECT behind a UNION, EXCEPT or INTERSECT outside parentheses.
std::vector<std::vector<SelectItem>> compound_branches(const Reader& r) {
  std::vector<std::vector<SelectItem>> out;
  int depth = 0;
  for (size_t i = 0; i < r.t.size(); ++i) {
    if (r.punct(i, '(')) ++depth;
    if (r.punct(i, ')')) --depth;
    if (depth != 0 || !(r.word(i, "UNION") || r.word(i, "EXCEPT") || r.word(i, "INTERSECT")))
      continue;
    size_t k = i + 1;
    if (r.word(k, "ALL")) ++k;
    out.push_back(select_list(r, k));
  }
  return out;
}

}  // namespace

StatementShape statement_shape(std::string_view sql) {
  Reader r{sql, significant(tokenize(sql))};
  StatementShape shape;
  shape.tables = named_tables(r);
  std::vector<size_t> marker_index;
  for (size_t i = 0; i < r.t.size(); ++i) {
    if (!is_marker(r, i)) continue;
    MarkerPlace m;
    m.offset = r.t[i].begin;
    place_by_neighbours(r, i, &m);
    shape.markers.push_back(m);
    marker_index.push_back(i);
  }
  place_inserted_values(r, marker_index, &shape.markers);
  shape.select = select_list(r);
  if (!shape.select.empty()) shape.branches = compound_branches(r);
  return shape;
}

std::string created_table(std::string_view sql) {
  Reader r{sql, significant(tokenize(sql))};
  if (!r.word(0, "CREATE") || !r.word(1, "TABLE")) return "";
  size_t i = 2;
  if (r.word(i, "IF") && r.word(i + 1, "NOT") && r.word(i + 2, "EXISTS")) i += 3;
  if (!r.plain_name(i)) return "";
  if (r.punct(i + 1, '.') && r.plain_name(i + 2)) i += 2;
  return r.name(i);
}
