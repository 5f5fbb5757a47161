// The tables of a precompiled module, found through its module area.
#include "client/runtime/module_tables.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns a 1-based entry number into a pointer. With a count of 3, n = 1 gives table[0], n = 3
// gives table[2], and 0 or 4 gives nullptr. A count of 0 refuses each n, so callers must test the
// result before they use it.
template <typename Entry>
Entry* entry_of(Entry* table, int32_t count, int32_t n) {
  if (table == nullptr || n < 1 || n > count) return nullptr;
  return &table[n - 1];
}

// A length of type Length in front of the characters.
template <typename Length>
void length_prefixed(const unsigned char* value, host_text* text) {
  // Copied byte by byte because the prefix may stand at an address not aligned for Length.
  Length n = 0;
  std::memcpy(&n, value, sizeof n);
  text->length = std::max<int32_t>(n, 0);
  text->characters = value + sizeof n;
}

}  // namespace

sqlxa_module* sqlxa_module_of(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (sqlxa == nullptr || sqlxa == sqlca_xa(sqlca) || sqlxa->xa_language == language_call) {
    return nullptr;
  }
  // The cast holds because xa is the first member of sqlxa_module, which the header asserts; the
  // tables lie behind those common bytes.
  return reinterpret_cast<sqlxa_module*>(sqlxa);
}

// A null module gives a null entry, so the result of sqlxa_module_of can be passed on untested.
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

int32_t sqlxa_dbnames_in_use(const sqlxa_module* module) {
  if (module == nullptr || module->dbnames == nullptr) return 0;
  // The count in use is held within the room and the maximum: a count of 60 with room for 55 gives
  // 50, a negative count gives 0.
  return std::clamp<int32_t>(module->dbname_count, 0,
                             std::min(module->dbname_room, sqlxa_dbnames_max));
}

sqlxa_dbname_entry* sqlxa_dbname(sqlxa_module* module, int32_t n) {
  if (module == nullptr) return nullptr;
  // Bounded by the room and not by the count in use, so an entry not in use yet can be reached.
  // With room for 10 and 3 in use, n = 4 is found and n = 11 is not.
  return entry_of(module->dbnames, std::min(module->dbname_room, sqlxa_dbnames_max), n);
}

const void* sqlxa_hostvar_address(sqlxa_module* module, int32_t n) {
  const sqlxa_hostvar_entry* entry = sqlxa_hostvar(module, n);
  if (entry == nullptr) return nullptr;
  switch (entry->kind) {
    case 0:
      return entry->address;
    case 2: {
      const sqlxa_hostvar_entry* structure = sqlxa_hostvar(module, entry->link);
      // Without the structure's address the bare offset would pass for a pointer, so the member
      // has no address either.
      if (structure == nullptr || structure->address == nullptr) return nullptr;
      const auto offset = reinterpret_cast<uintptr_t>(entry->address);
      return static_cast<const unsigned char*>(structure->address) + offset;
    }
    case 3: {
      const void* address = nullptr;
      // The entry's address leads to a pointer, not to the value, so one more step is read; a null
      // entry address leaves the result null.
      if (entry->address != nullptr) std::memcpy(&address, entry->address, sizeof address);
      return address;
    }
    default:
      return nullptr;
  }
}

bool sqlxa_host_text(int16_t type, int32_t declared, const unsigned char* value,
                     int32_t c_window, host_text* text) {
  text->characters = value;
  text->length = 0;
  // The type is judged before the value is looked at, so a null value of a known type still gives
  // true, with length 0.
  switch (type) {
    case 6: case 7: case 8: case 10: case 15: case 20: case 35:
      break;
    default:
      return false;
  }
  if (value == nullptr) return true;
  switch (type) {
    case 6: case 8: case 10:
      text->length = std::max(declared, 0);
      return true;
    case 7: {
      // The search stays within the limit, since a zero byte need not be there. Declared 10 with
      // "abc" and a zero byte gives 3; declared 0 with a window of 4 and no zero byte gives 4.
      const int32_t limit = declared > 0 ? declared : std::max(c_window, 0);
      const void* zero = std::memchr(value, 0, static_cast<size_t>(limit));
      text->length = zero != nullptr
                         ? static_cast<int32_t>(static_cast<const unsigned char*>(zero) - value)
                         : limit;
      return true;
    }
    case 15:
      length_prefixed<int16_t>(value, text);
      return true;
    case 20:
      length_prefixed<uint8_t>(value, text);
      return true;
    case 35:
      length_prefixed<int32_t>(value, text);
      return true;
    default:
      return true;
  }
}

sqlxa_statement_entry* sqlxa_current_statement(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  // xa_stmt_kind serves here as the 1-based number in the statement table, so 0 finds no entry.
  return module == nullptr ? nullptr : sqlxa_statement(module, sqlxa->xa_stmt_kind);
}

int32_t sqlxa_element_count(sqlxa_module* module, const sqlxa_parameter_entry* entry,
                            int32_t count) {
  sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, entry->hostvar);
  if (hostvar != nullptr && hostvar->kind == hostvar_structure) {
    // One link is followed and no more. A link the table does not hold leaves hostvar null, and
    // the caller's count is returned.
    hostvar = sqlxa_hostvar(module, hostvar->link);
  }
  if (hostvar != nullptr && hostvar->kind == hostvar_array) return hostvar->word2;
  return count;
}

module_parameter p03getparameteraddr(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* index) {
  // A count of 0 tells the caller that nothing was resolved; a null module ends here too, as its
  // first lookup finds no entry.
  module_parameter p{0, 0, nullptr, 0, nullptr, 0, -1, 0};
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  int32_t count = 1;
  for (sqlxa_parameter_entry* entry = sqlxa_parameter(module, *index); entry != nullptr;
       entry = sqlxa_parameter(module, *index)) {
    // Advanced before the kind is judged, so each way out leaves *index behind the entry just read
    // and a repeated call cannot meet it again.
    ++*index;
    // The count is kept across skipped entries. From *index = 1, a prefix of 5, a skip and a host
    // variable that is no array give count 5 and leave *index at 4.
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
    // In an array's entry word2 is the element count; looked up as a type number it would find an
    // unrelated type. Arrays therefore keep host_type -1 and length 0.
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
