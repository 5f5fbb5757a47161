// Parse, describe, execute and the cursor statements (see
// statement_orders.h).
#include "kernel/statement_orders.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "client/rte/byte_fields.h"
#include "kernel/long_orders.h"

namespace {

constexpr size_t kNameWidth = 18;
// Text and variable part of an order share these bytes.
constexpr size_t kMaxData = order_header::kMaxData;
// An execute's data part lies behind its 12-byte text.
constexpr int kMaxInputLength = static_cast<int>(kMaxData - kParseIdSize);
// A mass fetch reply: the result's id as text, the count part, the i16 row
// count, then the rows; a row must fit at least once.
constexpr int kMassRowRoom = static_cast<int>(kMaxData - kParseIdSize - kCountPartSize - 2);
// Parse reply: the parse id with a name behind it, the count, 8 bytes a
// parameter; a FETCH's parse reply: two ids, the count, 24 bytes a column.
constexpr size_t kMaxParameters = (kMaxData - kParseIdSize - kNameWidth - 2) / 8;
constexpr size_t kMaxColumns = (kMaxData - 2 * kParseIdSize - 2) / (kNameWidth + 6);
// The rows one cursor may hold.
constexpr size_t kMaxCursorBytes = 64u << 20;

// A failure whose position (1 by default) goes into the reply's header.
StatementResult failure(int16_t code, const std::string& detail, int pos = 1) {
  StatementResult r;
  r.code = code;
  r.message = kernel_message(code, detail);
  r.error_pos = static_cast<int16_t>(pos);
  return r;
}

// An error of the statement text at `pos`: the message names it too.
StatementResult failure_at(int16_t code, const std::string& detail, int pos) {
  StatementResult r = failure(code, detail, pos);
  r.positioned = true;
  return r;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

void make_parse_id(SqlSession* s, uint8_t kind, uint8_t id[kParseIdSize]) {
  if (s->next_parse == 0) s->next_parse = 1;
  put_le32(id, s->next_parse++);
  put_le32(id + 4, s->serial);
  id[8] = static_cast<uint8_t>(s->instance);
  id[9] = static_cast<uint8_t>(s->instance >> 8);
  id[kParseIdKind] = kind;
  id[11] = static_cast<uint8_t>(s->instance >> 16);
}

std::string count_part(int64_t count) {
  uint8_t b[kCountPartSize];
  encode_count_part(count, b);
  return std::string(reinterpret_cast<const char*>(b), sizeof b);
}

std::string bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// ---- Types of parameters and result columns -------------------------------------------

// The declared types of the tables a statement names, read as they are
// needed.
class Catalog {
 public:
  Catalog(SqlSession* s, const StatementShape& shape) : s_(s), shape_(shape) {}

  const std::vector<CatalogColumn>* columns_of(const std::string& table) {
    const std::string key = upper(table);
    auto it = tables_.find(key);
    if (it == tables_.end()) {
      std::vector<CatalogColumn> cols;
      const bool found = session_table_columns(s_, table, &cols);
      it = tables_.emplace(key, found ? std::move(cols) : std::vector<CatalogColumn>{}).first;
    }
    return &it->second;
  }

  bool find(const ColumnRef& c, ColumnType* out) {
    if (!c.qualifier.empty()) {
      std::string table = c.qualifier;
      for (const TableRef& t : shape_.tables) {
        if (strcasecmp(t.alias.c_str(), c.qualifier.c_str()) == 0) {
          table = t.name;
          break;
        }
      }
      return column_in(table, c.column, out);
    }
    for (const TableRef& t : shape_.tables)
      if (column_in(t.name, c.column, out)) return true;
    return false;
  }

 private:
  // The implicit key is a column of every table.
  bool column_in(const std::string& table, const std::string& column, ColumnType* out) {
    const std::vector<CatalogColumn>* columns = columns_of(table);
    for (const CatalogColumn& col : *columns) {
      if (strcasecmp(col.name.c_str(), column.c_str()) == 0) {
        *out = col.type;
        return true;
      }
    }
    if (!columns->empty() && strcasecmp(column.c_str(), kSyskeyColumn) == 0) {
      *out = kSyskeyType;
      return true;
    }
    return false;
  }

  SqlSession* s_;
  const StatementShape& shape_;
  std::map<std::string, std::vector<CatalogColumn>> tables_;
};

// A marker takes the type of the column it stands against; a LIKE pattern
// may be longer than the column it matches.
ColumnType parameter_type(Catalog* cat, const MarkerPlace& m) {
  ColumnType t = kDefaultType;
  if (m.kind == MarkerPlace::Kind::kColumn) {
    if (!cat->find(m.column, &t)) t = kDefaultType;
    if (m.pattern && field_class(t) == FieldClass::kCharacter)
      t.length = std::max(t.length, kDefaultType.length);
  } else if (m.kind == MarkerPlace::Kind::kInsertValue) {
    const std::vector<CatalogColumn>* cols = cat->columns_of(m.table);
    if (m.index >= 0 && static_cast<size_t>(m.index) < cols->size())
      t = (*cols)[static_cast<size_t>(m.index)].type;
  }
  return t;
}

// The type of a literal of a select list.
ColumnType literal_type(const SelectItem& item) {
  if (item.kind == SelectItem::Kind::kString)
    return ColumnType{kTypeChar, std::clamp(static_cast<int>(item.literal.size()), 1, kMaxCharLength),
                      0};
  const size_t point = item.literal.find('.');
  int digits = 0, fraction = 0;
  for (size_t k = 0; k < item.literal.size(); ++k) {
    if (item.literal[k] == '.') continue;
    ++digits;
    if (point != std::string::npos && k > point) ++fraction;
  }
  digits = std::clamp(digits, 1, kMaxDigits);
  return ColumnType{kTypeFixed, digits, std::min(fraction, digits)};
}

// A literal (or NULL) in the first select list of a compound query stands
// for the values of every branch in its column: a column of literals is as
// wide as its widest, and a value of another kind below a literal gives
// the type that value fits (characters of the default length, a number of
// the most digits).
ColumnType widened_by_branches(const StatementShape& shape, size_t i, ColumnType t) {
  using K = SelectItem::Kind;
  const K first = shape.select[i].kind;
  if (first != K::kString && first != K::kNumber && first != K::kNull) return t;
  for (const std::vector<SelectItem>& branch : shape.branches) {
    const K kind = branch.size() == shape.select.size() ? branch[i].kind : K::kUnknown;
    if (kind == K::kNull) continue;
    if (first == K::kNumber) {
      if (kind != K::kNumber) return ColumnType{kTypeFloat, kMaxDigits, -1};
      const ColumnType b = literal_type(branch[i]);
      const int fraction = std::max(t.fraction, b.fraction);
      const int whole = std::max(t.length - t.fraction, b.length - b.fraction);
      t = ColumnType{kTypeFixed, std::min(whole + fraction, kMaxDigits), fraction};
    } else {
      const int length = kind == K::kString ? literal_type(branch[i]).length : kDefaultType.length;
      t.length = std::max(t.length, length);
    }
  }
  return t;
}

// A DECODE of a column is described with the column's type when every
// value it gives fits that type (NULL, the column itself, or a literal of
// its kind within its length), else with the default type, as any other
// CASE is.
ColumnType decode_type(Catalog* cat, const SelectItem& item) {
  ColumnType t;
  if (!cat->find(item.column, &t)) return kDefaultType;
  const FieldClass cls = field_class(t);
  for (const SelectItem& v : item.results) {
    bool fits = false;
    switch (v.kind) {
      case SelectItem::Kind::kNull:
        fits = true;
        break;
      case SelectItem::Kind::kColumn:
        fits = strcasecmp(v.column.column.c_str(), item.column.column.c_str()) == 0 &&
               strcasecmp(v.column.qualifier.c_str(), item.column.qualifier.c_str()) == 0;
        break;
      case SelectItem::Kind::kBytes:
        fits = cls == FieldClass::kByte && static_cast<int>(v.literal.size() / 2) <= t.length;
        break;
      case SelectItem::Kind::kString:
        fits = cls == FieldClass::kCharacter && static_cast<int>(v.literal.size()) <= t.length;
        break;
      default:
        break;
    }
    if (!fits) return kDefaultType;
  }
  return t;
}

// A result column's type: its declared type when it is a table's column,
// else what its item of the select list tells.
ColumnType result_type(Catalog* cat, const StatementShape& shape, sqlite3_stmt* st, int i) {
  const char* decl = sqlite3_column_decltype(st, i);
  if (decl != nullptr) return column_type_from_declared(decl);
  if (shape.select.size() != static_cast<size_t>(sqlite3_column_count(st))) return kDefaultType;
  const SelectItem& item = shape.select[static_cast<size_t>(i)];
  ColumnType t = kDefaultType;
  switch (item.kind) {
    case SelectItem::Kind::kColumn:
    case SelectItem::Kind::kMin:
    case SelectItem::Kind::kMax:
      if (!cat->find(item.column, &t)) t = kDefaultType;
      return t;
    case SelectItem::Kind::kCount:
      return ColumnType{kTypeFixed, 18, 0};
    case SelectItem::Kind::kSum:
      if (!cat->find(item.column, &t) || field_class(t) != FieldClass::kNumber) return kDefaultType;
      if (t.code == kTypeFloat) return ColumnType{kTypeFloat, kMaxDigits, -1};
      return ColumnType{kTypeFixed, kMaxDigits, t.code == kTypeFixed ? t.fraction : 0};
    case SelectItem::Kind::kAvg:
      return ColumnType{kTypeFloat, kMaxDigits, -1};
    case SelectItem::Kind::kNumber:
    case SelectItem::Kind::kString:
      return widened_by_branches(shape, static_cast<size_t>(i), literal_type(item));
    case SelectItem::Kind::kNull:
      return widened_by_branches(shape, static_cast<size_t>(i), kDefaultType);
    case SelectItem::Kind::kCast:
      return column_type_from_declared(item.literal);
    case SelectItem::Kind::kBytes:
      return ColumnType{
          kTypeByte, std::clamp(static_cast<int>(item.literal.size() / 2), 1, kMaxCharLength), 0};
    case SelectItem::Kind::kDecode:
      return decode_type(cat, item);
    case SelectItem::Kind::kUnknown:
      break;
  }
  return kDefaultType;
}

// A result column's name: as SQLite names it, in upper case unless the
// statement wrote it as a quoted name; 18 characters at most.
std::string result_name(const std::string& sql, const char* name) {
  std::string n = name != nullptr ? name : "";
  if (sql.find("\"" + n + "\"") == std::string::npos) n = upper(n);
  if (n.size() > kNameWidth) n.resize(kNameWidth);
  return n;
}

// Prepares the statement of `p` and fills in its parameters and, for a
// query, its result row.
StatementResult describe_sql(SqlSession* s, ParsedStatement* p) {
  const Translation& t = p->translation;
  sqlite3_stmt* st = nullptr;
  StatementResult r = session_prepare(s, t, &st);
  if (st == nullptr) return r;
  const StatementShape shape = statement_shape(t.sql);
  Catalog cat(s, shape);
  // Every parameter is an anonymous "?" that the shape has found.
  const int markers = sqlite3_bind_parameter_count(st);
  bool anonymous = static_cast<size_t>(markers) == shape.markers.size();
  for (int i = 1; anonymous && i <= markers; ++i)
    anonymous = sqlite3_bind_parameter_name(st, i) == nullptr;
  if (!anonymous) {
    sqlite3_finalize(st);
    return failure(kRcSyntax, "parameters are written as ?", 1);
  }
  if (shape.markers.size() > kMaxParameters) {
    sqlite3_finalize(st);
    return failure(kRcRowTooLong, "too many parameters");
  }
  for (const MarkerPlace& m : shape.markers) {
    FieldSpec f;
    f.type = parameter_type(&cat, m);
    f.source_pos = source_position(t, static_cast<int>(m.offset));
    p->params.push_back(f);
  }
  p->input_length = layout_fields(&p->params);
  if (p->input_length > kMaxInputLength) {
    sqlite3_finalize(st);
    return failure(kRcRowTooLong, "parameters beyond a data part");
  }
  const int columns = sqlite3_column_count(st);
  p->query = columns > 0 && sqlite3_stmt_readonly(st) != 0;
  if (p->query) {
    if (static_cast<size_t>(columns) > kMaxColumns) {
      sqlite3_finalize(st);
      return failure(kRcRowTooLong, "too many result columns");
    }
    for (int i = 0; i < columns; ++i) {
      FieldSpec f;
      f.name = result_name(t.sql, sqlite3_column_name(st, i));
      f.type = result_type(&cat, shape, st, i);
      p->columns.push_back(f);
    }
    p->row_length = layout_fields(&p->columns);
    if (p->row_length > kMassRowRoom) {
      sqlite3_finalize(st);
      return failure(kRcRowTooLong, "result row of " + std::to_string(p->row_length) + " bytes");
    }
  }
  sqlite3_finalize(st);
  return r;
}

// The described columns: i16 count, then per column its name in 18
// characters and bytes 2 to 7 of its short field info.
std::string named_columns(const std::vector<FieldSpec>& columns) {
  std::string out(2, '\0');
  put_le16(out.data(), static_cast<uint16_t>(columns.size()));
  for (const FieldSpec& f : columns) {
    std::string name = f.name;
    name.resize(kNameWidth, ' ');
    uint8_t sfi[8];
    write_short_field_info(f.type, 1, 1, f.position, sfi);
    out += name;
    out += bytes(sfi + 2, 6);
  }
  return out;
}

// The parameters: i16 count, then a short field info each (NULL allowed,
// input).
std::string parameter_infos(const std::vector<FieldSpec>& params) {
  std::string out(2, '\0');
  put_le16(out.data(), static_cast<uint16_t>(params.size()));
  for (const FieldSpec& f : params) {
    uint8_t sfi[8];
    write_short_field_info(f.type, 1, 0, f.position, sfi);
    out += bytes(sfi, sizeof sfi);
  }
  return out;
}

Cursor* find_cursor(SqlSession* s, const std::string& name) {
  auto it = s->cursors.find(name);
  return it == s->cursors.end() ? nullptr : &it->second;
}

StatementResult unknown_cursor(const std::string& name, const char* what) {
  return failure(kRcUnknownResult, (name.empty() ? std::string("unnamed result") : name) + what);
}

// A cursor for the query of `p`, declared but not open.
Cursor declared_cursor(const ParsedStatement& p) {
  Cursor c;
  std::memcpy(c.result_id, p.id, kParseIdSize);
  c.columns = p.columns;
  c.row_length = p.row_length;
  return c;
}

}  // namespace

StatementResult decode_parameters(const ParsedStatement& p, const uint8_t* data, size_t n,
                                  std::vector<FieldValue>* values) {
  values->clear();
  bool longs = false;
  for (size_t k = 0; k < p.params.size(); ++k) {
    const FieldSpec& f = p.params[k];
    const size_t at = static_cast<size_t>(f.position - 1);
    const std::string which = "parameter " + std::to_string(k + 1) + ": ";
    if (at + static_cast<size_t>(field_length(f.type)) > n)
      return failure(kRcInvalidOrder, which + "data part ends inside its field", f.source_pos);
    FieldValue v;
    if (field_class(f.type) == FieldClass::kLong) {
      // Its descriptor and pieces are the LONG values' to read.
      longs = true;
      values->push_back(v);
      continue;
    }
    const FieldFault fault = decode_field(f.type, data + at, &v);
    if (fault != FieldFault::kNone) {
      int16_t code = kRcDataType;
      if (fault == FieldFault::kOutOfRange) code = kRcOutOfRange;
      if (fault == FieldFault::kDate) code = kRcInvalidDate;
      if (fault == FieldFault::kTime) code = kRcInvalidTime;
      if (fault == FieldFault::kTimestamp) code = kRcInvalidTimestamp;
      if (fault == FieldFault::kLong) code = kRcNotAvailable;
      return failure(code, which + field_fault_text(fault), f.source_pos);
    }
    values->push_back(std::move(v));
  }
  // LONG pieces may follow the fields.
  if (!longs && n > static_cast<size_t>(p.input_length))
    return failure(kRcInvalidOrder, "data part longer than its fields");
  return StatementResult{};
}

namespace {

// Opens the cursor of a query: runs it and keeps its rows and their LONG
// values.
StatementResult open_cursor(SqlSession* s, const ParsedStatement& p,
                            const std::vector<FieldValue>& values, ReplyParts* out) {
  Cursor c = declared_cursor(p);
  c.opening = ++s->cursor_openings;
  LongOutput longs{c.result_id, c.opening, &c.long_values};
  StatementResult r = session_query_rows(s, p.translation, values, c.columns, c.row_length,
                                         kMaxCursorBytes, &c.rows, &c.row_count, &longs);
  if (r.code != kRcOk) return r;
  c.open = true;
  out->var = count_part(c.row_count);
  s->cursors[p.translation.cursor] = std::move(c);
  return r;
}

// FETCH: one row, or with `mass` as many rows as the client asks for and
// a reply holds.
StatementResult fetch(SqlSession* s, const Translation& t, bool mass, int64_t requested,
                      ReplyParts* out) {
  Cursor* c = find_cursor(s, t.cursor);
  if (c == nullptr || !c->open) return unknown_cursor(t.cursor, c == nullptr ? "" : " not open");
  const int64_t room = mass ? kMassRowRoom / c->row_length : 1;
  const RowRange rows = cursor_fetch(c, t.direction, t.position, std::min(requested, room), mass);
  if (rows.count == 0) {
    StatementResult r;
    r.code = kRcRowNotFound;
    r.message = kernel_message(r.code);
    return r;
  }
  const size_t width = static_cast<size_t>(c->row_length);
  const uint8_t* first = c->rows.data() + static_cast<size_t>(rows.first - 1) * width;
  if (mass) {
    out->text = bytes(c->result_id, kParseIdSize);
    out->var = count_part(rows.count);
    uint8_t n[2];
    put_le16(n, static_cast<uint16_t>(rows.count));
    out->var += bytes(n, 2);
  } else {
    out->var = count_part(1);
  }
  out->var += bytes(first, static_cast<size_t>(rows.count) * width);
  return StatementResult{};
}

StatementResult close_cursor(SqlSession* s, const std::string& name, ReplyParts* out) {
  Cursor* c = find_cursor(s, name);
  if (c == nullptr || !c->open) return unknown_cursor(name, c == nullptr ? "" : " not open");
  out->text = bytes(c->result_id, kParseIdSize);
  c->open = false;
  std::vector<uint8_t>().swap(c->rows);
  std::vector<std::string>().swap(c->long_values);
  c->row_count = 0;
  c->batch_first = c->batch_last = 0;
  return StatementResult{};
}

// Makes the statement of a text ready to run: its kind of parse id, its
// parameters and result, and the cursor a DECLARE declares.
StatementResult prepare_statement(SqlSession* s, const Translation& t, ParsedStatement* p,
                                  uint8_t* kind) {
  p->translation = t;
  *kind = kParseKindStatement;
  switch (t.kind) {
    case StatementKind::kMalformed:
      return failure_at(kRcSyntax, t.problem, t.problem_pos);
    case StatementKind::kSql:
    case StatementKind::kDeclareCursor: {
      StatementResult r = describe_sql(s, p);
      if (r.code != kRcOk) return r;
      if (t.kind == StatementKind::kDeclareCursor && !p->query)
        return failure(kRcSyntax, "DECLARE CURSOR needs a query", 1);
      if (p->query) *kind = kParseKindQuery;
      return r;
    }
    case StatementKind::kFetch: {
      Cursor* c = find_cursor(s, t.cursor);
      if (c == nullptr) return unknown_cursor(t.cursor, "");
      p->columns = c->columns;
      p->row_length = c->row_length;
      *kind = t.mass ? kParseKindMassFetch : kParseKindFetch;
      return StatementResult{};
    }
    case StatementKind::kClose:
      *kind = kParseKindClose;
      return StatementResult{};
    case StatementKind::kCommitRelease:
    case StatementKind::kRollbackRelease:
      *kind = kParseKindRelease;
      return StatementResult{};
    case StatementKind::kCommit:
    case StatementKind::kRollback:
    case StatementKind::kExistsTable:
    case StatementKind::kSubtransBegin:
    case StatementKind::kSubtransEnd:
    case StatementKind::kSubtransRollback:
      return StatementResult{};
    default:
      return failure(kRcNotAvailable,
                     std::string(statement_kind_name(t.kind)) + " is sent as a plain statement");
  }
}

}  // namespace

std::string parse_id_key(const uint8_t id[kParseIdSize]) {
  std::string key = bytes(id, kParseIdKind);
  key += static_cast<char>(id[kParseIdKind + 1]);
  return key;
}

StatementResult parse_statement(SqlSession* s, const Order& o, ReplyParts* out) {
  const Translation t = translate_statement(order_text(o));
  ParsedStatement p;
  uint8_t kind;
  StatementResult r = prepare_statement(s, t, &p, &kind);
  if (r.code != kRcOk) return r;
  make_parse_id(s, kind, p.id);
  out->var = bytes(p.id, kParseIdSize);
  if (t.kind == StatementKind::kFetch) {
    out->text = named_columns(p.columns);
    out->var += bytes(find_cursor(s, t.cursor)->result_id, kParseIdSize);
  } else {
    out->text = parameter_infos(p.params);
  }
  if (p.query) {
    // The cursor's name is the result table's name; a DECLARE of a name
    // still declared replaces that cursor.
    std::string name = t.cursor;
    name.resize(kNameWidth, ' ');
    out->var += name;
    s->cursors[t.cursor] = declared_cursor(p);
  }
  s->parsed[parse_id_key(p.id)] = std::move(p);
  return r;
}

StatementResult find_parsed(SqlSession* s, const Order& o, const ParsedStatement** out) {
  if (o.text_length != kParseIdSize)
    return failure(kRcInvalidOrder, "an execute's text is its 12-byte parse id");
  auto it = s->parsed.find(parse_id_key(o.text));
  if (it == s->parsed.end()) return failure(kRcUnknownParseId, "");
  *out = &it->second;
  return StatementResult{};
}

StatementResult execute_parsed(SqlSession* s, const ParsedStatement& p, const Order& o,
                               ReplyParts* out) {
  const Translation& t = p.translation;
  if (t.kind == StatementKind::kFetch) {
    // The client marks a mass fetch in the kind byte it sends: the data
    // part then begins with the number of rows it wants.
    const bool mass = o.text[kParseIdKind] == kParseKindMassFetch;
    size_t used = 0;
    int64_t requested = 1;
    if (mass) {
      if (o.var_length < 2) return failure(kRcInvalidOrder, "MFETCH without its row count");
      requested = static_cast<int16_t>(get_le16(o.var));
      if (requested < 1) return failure(kRcInvalidOrder, "MFETCH of fewer than one row");
      used = 2;
    }
    if (o.var_length != used) return failure(kRcInvalidOrder, "FETCH takes no values");
    return fetch(s, t, mass, requested, out);
  }
  if (t.kind == StatementKind::kClose) {
    if (o.var_length != 0) return failure(kRcInvalidOrder, "CLOSE takes no values");
    return close_cursor(s, t.cursor, out);
  }
  if (has_long_parameters(p)) return execute_with_long_values(s, p, o, out);
  std::vector<FieldValue> values;
  StatementResult r = decode_parameters(p, o.var, o.var_length, &values);
  if (r.code != kRcOk) return r;
  return run_parsed(s, p, values, out);
}

StatementResult run_parsed(SqlSession* s, const ParsedStatement& p,
                           const std::vector<FieldValue>& values, ReplyParts* out) {
  if (p.query) return open_cursor(s, p, values, out);
  StatementResult r = session_run_sql(s, p.translation, values);
  if (r.has_count) out->var = count_part(r.count);
  r.has_count = false;
  return r;
}

StatementResult describe_statement(SqlSession* s, const Order& o, const Translation& t,
                                   ReplyParts* out) {
  const std::vector<FieldSpec>* columns = nullptr;
  if (o.var_length >= kParseIdSize) {
    auto it = s->parsed.find(parse_id_key(o.var));
    if (it == s->parsed.end()) return failure(kRcUnknownParseId, "");
    columns = &it->second.columns;
  } else {
    const Cursor* c = find_cursor(s, t.cursor);
    if (c == nullptr) return unknown_cursor(t.cursor, "");
    columns = &c->columns;
  }
  out->text = named_columns(*columns);
  return StatementResult{};
}

StatementResult drop_parse_id(SqlSession* s, const Order& o) {
  if (o.var_length < kParseIdSize)
    return failure(kRcInvalidOrder, "DROP PARSEID without a parse id");
  const std::string key = parse_id_key(o.var);
  auto it = s->parsed.find(key);
  if (it == s->parsed.end()) return StatementResult{};
  if (it->second.query) {
    auto c = s->cursors.find(it->second.translation.cursor);
    if (c != s->cursors.end() && parse_id_key(c->second.result_id) == key) s->cursors.erase(c);
  }
  s->parsed.erase(it);
  return StatementResult{};
}

StatementResult plain_cursor_statement(SqlSession* s, const Translation& t, ReplyParts* out) {
  if (t.kind == StatementKind::kClose) return close_cursor(s, t.cursor, out);
  ParsedStatement p;
  uint8_t kind;
  StatementResult r = prepare_statement(s, t, &p, &kind);
  if (r.code != kRcOk) return r;
  if (t.kind == StatementKind::kFetch) return fetch(s, t, false, 1, out);
  if (!p.params.empty())
    return failure_at(kRcSyntax, "parameters need a parse", p.params[0].source_pos);
  make_parse_id(s, kind, p.id);
  return open_cursor(s, p, {}, out);
}
