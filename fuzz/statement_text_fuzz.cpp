// Fuzz target over the runtime's analyses of statement texts: the symbol
// scanner, upper-casing, the word search and the digit readers on a buffer
// of exactly the text's size; then, on the text in an order packet, the
// macro substitution as the statement layer walks it, the FETCH analysis,
// the CLOSE quoting and, for a precompiled module, the finishing of its
// statement with cursor declaration and host-variable expansion, and the
// CONNECT analysis with its AT and USING clauses into the module's table of
// database names (49 of its 50 entries in use), whose connect string then
// goes into a session. After each step text and variable part must lie
// within the packet's 8240 bytes, and no table entry beyond the 50th may be
// named.
//
// Input: one byte of flags, then the text (cut to 8240 bytes).
//   bit 0: a precompiled module (else the call interface)
//   bit 1: the module's language is COBOL-like (hyphens in names), else C
//   bits 2-3: the statement's cursor: none, plain, mass fetch, WITH HOLD
//   bits 4-5: its parameters: none, two scalars, an array of 3, a count
//             prefix with a structure
//   bit 6: a variable part of 6 bytes behind the text
//   bit 7: ORACLE mode for the CONNECT analysis (sessions by name), else CORVAN
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/runtime/areas.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/cursor_statements.h"
#include "client/runtime/database_names.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/macros.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/precompiled_statements.h"
#include "client/runtime/statement_scanner.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

// The communication area, set up once.
sqlcatype* context() {
  static sqlcatype* ca = [] {
    auto* area = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(area, &ok);
    check(ok == 1);
    area->sqlcaxa.xa_language = language_call;
    return area;
  }();
  return ca;
}

void set_macro(sqlcatype* ca, int n, const char* value, int16_t length) {
  sqlca_macro& m = ca->areas.macros->entries[n - 1];
  std::memset(m.text, ' ', sizeof m.text);
  if (length > 0) std::memcpy(m.text, value, static_cast<size_t>(length));
  m.length = length;
}

// A precompiled module of one statement.
struct Module {
  sqlxa_module area{};
  sqlxa_statement_entry statement{};
  sqlxa_parameter_entry parameters[3]{};
  sqlxa_hostvar_entry hostvars[4]{};
  sqlxa_type_entry types[1]{};
  sqlxa_cursor_entry cursor{};
  sqlxa_dbname_entry dbnames[sqlxa_dbnames_max]{};
  char value[12] = "TAB\0xxxxxxx";

  Module(uint8_t flags) {
    area.xa.xa_language = (flags & 2) != 0 ? language_cobol : language_c;
    area.xa.xa_stmt_kind = 1;
    static const int16_t cursor_kinds[] = {0, cursor_plain, cursor_mass_fetch, cursor_with_hold};
    int16_t kind = cursor_kinds[(flags >> 2) & 3];
    if (kind != 0) {
      cursor.kind = kind;
      std::memcpy(cursor.name, "%1 \"CUR\"          ", sizeof cursor.name);
      statement.cursor = 1;
    }
    types[0] = {hostvartype_c_string, 0, 11, 0};
    hostvars[0] = {0, 1, 0, value};              // a scalar, also the macros' variable
    hostvars[1] = {hostvar_array, 3, 0, value};  // an array of 3
    hostvars[2] = {hostvar_structure, 0, 2, nullptr};
    hostvars[3] = {hostvar_structure, 0, 99, nullptr};  // a link the table does not hold
    switch ((flags >> 4) & 3) {
      case 1:
        parameters[0] = {parameter_hostvar, 1, 0, 0, 0, 0};
        parameters[1] = {parameter_hostvar, 4, 0, 0, 0, 0};
        statement.parameter_count = 2;
        statement.first_parameter = 1;
        break;
      case 2:
        parameters[0] = {parameter_hostvar, 2, 0, 0, 0, 0};
        statement.parameter_count = 1;
        statement.first_parameter = 1;
        break;
      case 3:
        parameters[0] = {parameter_count_prefix, 0, 0, 2, 0, 0};
        parameters[1] = {parameter_skip, 0, 0, 0, 0, 0};
        parameters[2] = {parameter_hostvar, 3, 0, 0, 0, 0};
        statement.parameter_count = 3;
        statement.first_parameter = 1;
        break;
      default:
        break;
    }
    statement.parsid[parsid_kind_byte] = 43;
    area.parameters = parameters;
    area.parameter_count = 3;
    area.statements = &statement;
    area.statement_count = 1;
    area.cursors = &cursor;
    area.cursor_count = 1;
    area.hostvars = hostvars;
    area.hostvar_count = 4;
    area.types = types;
    area.type_count = 1;
    for (int n = 0; n < sqlxa_dbnames_max - 1; ++n) {
      std::memset(dbnames[n].name, ' ', sizeof dbnames[n].name);
      dbnames[n].name[0] = 'N';
      dbnames[n].name[1] = static_cast<char>('A' + n % 26);
      dbnames[n].name[2] = static_cast<char>('A' + n / 26);
    }
    area.dbnames = dbnames;
    area.dbname_room = sqlxa_dbnames_max;
    area.dbname_count = sqlxa_dbnames_max - 1;
  }
};

void set_text(sqlcatype* ca, const uint8_t* text, int32_t length, bool part) {
  p03sqlcaareainit(ca);
  order_packet& p = ca->areas.packet->packet;
  int32_t part_length = part && length + 6 <= order_text_max ? 6 : 0;
  std::memcpy(p.text, text, static_cast<size_t>(length));
  std::memcpy(p.text + length, "vpvpvp", static_cast<size_t>(part_length));
  p.text_length = static_cast<int16_t>(length);
  p.part_length = static_cast<int16_t>(part_length);
}

void check_packet(sqlcatype* ca) {
  const order_packet& p = ca->areas.packet->packet;
  check(p.text_length >= 0 && p.part_length >= 0 &&
        p.text_length + p.part_length <= order_text_max);
}

// The scanner routines on a buffer of exactly the text's size.
void scan(const uint8_t* data, int32_t length) {
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[length > 0 ? length : 1]);
  for (char extra : {'-', '_'}) {
    std::memcpy(buffer.get(), data, static_cast<size_t>(length));
    int32_t start = 1;
    for (int guard = 0; guard <= length + 1; ++guard) {
      int32_t position = 0, symbol_length = 0, next = 0;
      int16_t kind = -1;
      p05cnext2symbol(buffer.get(), length, start, &position, &symbol_length, &kind, &next, extra);
      if (position == 0) break;  // nothing handed back: the end
      check(position >= 1 && symbol_length >= 0 && position + symbol_length - 1 <= length);
      if (kind == symbol_end) break;
      check(next > start && next <= length + 1);
      start = next;
    }
  }
  std::memcpy(buffer.get(), data, static_cast<size_t>(length));
  p05up2casebuf(buffer.get(), 1, length);
  int32_t position = 0;
  p05searchword(buffer.get(), 1, length, "FROM        ", 5, &position);
  check(position == 0 || (position >= 2 && position + 3 <= length));
  check(p05chrtoint2(buffer.get(), 1, length) >= 0);
  check(p05chtoint4(buffer.get(), 1, length) >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint8_t flags = data[0];
  const uint8_t* text = data + 1;
  auto length = static_cast<int32_t>(size - 1 < order_text_max ? size - 1 : order_text_max);
  bool part = (flags & 64) != 0;

  scan(text, length);

  sqlcatype* ca = context();
  Module module(flags);
  sqlxatype* xa = (flags & 1) != 0 ? &module.area.xa : sqlca_xa(ca);
  set_macro(ca, 1, "CUR", 3);
  set_macro(ca, 2, "A\"B", 3);
  set_macro(ca, 3, "%1 \"x\" 'y' ?:z%%%%%%%%%%%%%%%%", 30);
  set_macro(ca, 4, "", -1);  // the module's host variable 1
  set_macro(ca, 5, "", 0);

  // Macro substitution as the statement layer walks the text.
  set_text(ca, text, length, part);
  int32_t from = 1;
  for (;;) {
    int32_t at = 0;
    char c = 0;
    p08suchenextsubchar(ca, xa, from, &at, &c);
    if (at == 0) break;
    from = at + 1;
    if (c == '%') {
      int32_t end = 0;
      char value[macro_value_size];
      p08macrosubstitution(ca, xa, &end, at, value);
      if (end > at) from = end;
    }
    check_packet(ca);
  }
  check_packet(ca);

  char cursor[cursor_name_size];
  uint8_t descriptor = 0;
  int32_t position = 0;
  set_text(ca, text, length, part);
  p08searchfetch(ca, xa, cursor, &descriptor, &position);
  check_packet(ca);
  check(position >= 0 && position <= ca->areas.packet->packet.text_length + 1);

  set_text(ca, text, length, part);
  p08_close_search(ca, xa, &position);
  check_packet(ca);

  if ((flags & 1) != 0) {
    set_text(ca, text, length, part);
    p08finishcmd(ca, xa);
    check_packet(ca);
    set_text(ca, text, length, part);
    p08_declare_search(ca, xa, &position);
    check_packet(ca);
    p08privicmd(ca, xa, 1);
  }

  // The CONNECT analysis on an unconnected session 1.
  ca->velnomode = (flags & 128) != 0 ? sqlmode_oracle : sqlmode_corvan;
  ca->areas.packet->current_session = 1;
  ca->areas.session->connect_kind = 0;
  set_text(ca, text, length, part);
  p08analyzeconnectstatm(ca, xa);
  check_packet(ca);
  check(module.area.dbname_count >= 0 && module.area.dbname_count <= sqlxa_dbnames_max);
  check(module.statement.dbname >= 0 && module.statement.dbname <= module.area.dbname_count);
  if (module.statement.dbname > 0) {
    p08bfillga(ca->areas.session, 1, module.dbnames[module.statement.dbname - 1].connect_string);
  }
  return 0;
}
