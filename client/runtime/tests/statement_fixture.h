// Helpers of the tests of statement rewrites: the order packet's text and
// variable part as strings, macros, and a precompiled module with its tables.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace statement_test {

using runtime_test::Context;

// Puts `text` into the order packet, with `part` as its variable part,
// after the reset of the result fields that begins every order.
inline void set_text(Context& c, const std::string& text, const std::string& part = "") {
  p03sqlcaareainit(c.ca);
  order_packet& p = c.reply();
  std::memcpy(p.text, text.data(), text.size());
  std::memcpy(p.text + text.size(), part.data(), part.size());
  p.text_length = static_cast<int16_t>(text.size());
  p.part_length = static_cast<int16_t>(part.size());
}

inline std::string text(Context& c) {
  order_packet& p = c.reply();
  return std::string(reinterpret_cast<const char*>(p.text), static_cast<size_t>(p.text_length));
}

inline std::string part(Context& c) {
  order_packet& p = c.reply();
  return std::string(reinterpret_cast<const char*>(p.text + p.text_length),
                     static_cast<size_t>(p.part_length));
}

// Sets macro n as the call interface does: the value's characters.
inline void set_macro(Context& c, int n, const std::string& value) {
  sqlca_macro& m = c.ca->areas.macros->entries[n - 1];
  std::memset(m.text, ' ', sizeof m.text);
  std::memcpy(m.text, value.data(), value.size());
  m.length = static_cast<int16_t>(value.size());
}

// A precompiled module of one statement (number 1), with tables the test
// fills; xa() binds them to the module area.
struct Module {
  explicit Module(int16_t language) : statements(1) {
    std::memset(static_cast<void*>(&area), 0, sizeof area);
    area.xa.xa_language = language;
    area.xa.xa_stmt_kind = 1;
  }
  sqlxatype* xa() {
    area.parameters = parameters.data();
    area.parameter_count = static_cast<int32_t>(parameters.size());
    area.statements = statements.data();
    area.statement_count = static_cast<int32_t>(statements.size());
    area.cursors = cursors.data();
    area.cursor_count = static_cast<int32_t>(cursors.size());
    area.hostvars = hostvars.data();
    area.hostvar_count = static_cast<int32_t>(hostvars.size());
    area.types = types.data();
    area.type_count = static_cast<int32_t>(types.size());
    area.dbnames = dbnames.data();
    area.dbname_room = static_cast<int32_t>(dbnames.size());
    return &area.xa;
  }
  sqlxa_statement_entry& statement() { return statements[0]; }

  // A parameter entry; returns its number.
  int16_t parameter(int16_t kind, int16_t hostvar = 0, int16_t count = 0) {
    sqlxa_parameter_entry e{};
    e.kind = kind;
    e.hostvar = hostvar;
    e.count = count;
    parameters.push_back(e);
    return static_cast<int16_t>(parameters.size());
  }
  // A host variable of `kind` (0 scalar, 2 array of word2 elements, 3 a
  // structure naming `link`) with an optional value of the type entry
  // `type`; returns its number.
  int16_t hostvar(int16_t kind, int16_t word2 = 0, int32_t link = 0, const char* value = nullptr,
                  size_t size = 0) {
    sqlxa_hostvar_entry e{};
    e.kind = kind;
    e.word2 = word2;
    e.link = link;
    if (value != nullptr) {
      values.emplace_back(value, size);
      e.address = values.back().data();
    }
    hostvars.push_back(e);
    return static_cast<int16_t>(hostvars.size());
  }
  int16_t type(int16_t hostvartype, int32_t length) {
    sqlxa_type_entry e{};
    e.hostvartype = hostvartype;
    e.length = length;
    types.push_back(e);
    return static_cast<int16_t>(types.size());
  }
  int16_t cursor(int16_t kind, const char* name) {
    sqlxa_cursor_entry e{};
    e.kind = kind;
    std::memset(e.name, ' ', sizeof e.name);
    std::memcpy(e.name, name, std::strlen(name));
    cursors.push_back(e);
    return static_cast<int16_t>(cursors.size());
  }

  sqlxa_module area;
  std::vector<sqlxa_parameter_entry> parameters;
  std::vector<sqlxa_statement_entry> statements;
  std::vector<sqlxa_cursor_entry> cursors;
  std::vector<sqlxa_hostvar_entry> hostvars;
  std::vector<sqlxa_type_entry> types;
  std::vector<sqlxa_dbname_entry> dbnames;  // the room; the module area counts those in use
  std::deque<std::string> values;
};

}  // namespace statement_test
