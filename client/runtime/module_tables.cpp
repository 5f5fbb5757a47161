// The tables of a precompiled module, found through its module area.
#include "client/runtime/module_tables.h"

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
