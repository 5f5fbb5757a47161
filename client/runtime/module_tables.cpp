// The tables of a precompiled module, found through its module area.
#include "client/runtime/module_tables.h"

#include <algorithm>

namespace {

template <typename Entry>
Entry* entry_of(Entry* table, int32_t count, int32_t n) {
  if (table == nullptr || n < 1 || n > count) return nullptr;
  return &table[n - 1];
}

}  // namespace

sqlxa_module* sqlxa_module_of(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (sqlxa == nullptr || sqlxa == sqlca_xa(sqlca) || sqlxa->xa_language == language_call) {
    return nullptr;
  }
  return reinterpret_cast<sqlxa_module*>(sqlxa);
}

sqlxa_parameter_entry* sqlxa_parameter(sqlxa_module* module, int32_t n) {
  return module == nullptr ? nullptr : entry_of(module->parameters, module->parameter_count, n);
}

sqlxa_statement_entry* sqlxa_statement(sqlxa_module* module, int32_t n) {
  return module == nullptr ? nullptr : entry_of(module->statements, module->statement_count, n);
}

sqlxa_cursor_entry* sqlxa_cursor(sqlxa_module* module, int32_t n) {
  return module == nullptr ? nullptr : entry_of(module->cursors, module->cursor_count, n);
}

sqlxa_hostvar_entry* sqlxa_hostvar(sqlxa_module* module, int32_t n) {
  return module == nullptr ? nullptr : entry_of(module->hostvars, module->hostvar_count, n);
}

sqlxa_type_entry* sqlxa_type(sqlxa_module* module, int32_t n) {
  return module == nullptr ? nullptr : entry_of(module->types, module->type_count, n);
}

sqlxa_statement_entry* sqlxa_current_statement(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  return module == nullptr ? nullptr : sqlxa_statement(module, sqlxa->xa_stmt_kind);
}

int32_t sqlxa_element_count(sqlxa_module* module, const sqlxa_parameter_entry* entry,
                            int32_t count) {
  sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, entry->hostvar);
  if (hostvar != nullptr && hostvar->kind == hostvar_structure) {
    hostvar = sqlxa_hostvar(module, hostvar->link);
  }
  if (hostvar != nullptr && hostvar->kind == hostvar_array) return hostvar->word2;
  return count;
}

module_parameter p03getparameteraddr(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* index) {
  module_parameter p{0, 0, nullptr, 0, nullptr, 0, -1, 0};
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  int32_t count = 1;
  for (sqlxa_parameter_entry* entry = sqlxa_parameter(module, *index); entry != nullptr;
       entry = sqlxa_parameter(module, *index)) {
    ++*index;
    if (entry->kind == parameter_count_prefix) count = entry->count;
    if (entry->kind != parameter_hostvar) continue;
    sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, entry->hostvar);
    if (hostvar == nullptr) return p;
    p.count = std::max(sqlxa_element_count(module, entry, count), 1);
    p.variable = entry->hostvar;
    p.address = hostvar->address;
    p.indicator_number = entry->word4;
    if (sqlxa_hostvar_entry* indicator = sqlxa_hostvar(module, entry->word4)) {
      p.indicator = indicator->address;
    }
    if (hostvar->kind != hostvar_array) {
      if (const sqlxa_type_entry* type = sqlxa_type(module, hostvar->word2)) {
        p.host_type = type->hostvartype;
        p.element_length = type->length;
        p.fraction = type->word2;
      }
    }
    return p;
  }
  return p;
}
