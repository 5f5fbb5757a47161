// Sessions by database name: the AT and USING clauses of a CONNECT, the
// module's table of database names, and the choice of a session by name.
#include "client/runtime/database_names.h"

#include <algorithm>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/statement_scanner.h"

namespace {

// Links the statements of a precompiled module to sessions through entries in its database-name
// table. The AT analysis finds or adds an entry and stores its number in the statement; the USING
// analysis fills the connect string of that entry and so has to come after it. Before execution,
// p08bsetupsession (for a CONNECT) or p08bgetsession (for other statements) looks for a connected
// session with the entry's name, or else takes a free one, and records the choice in the entry and
// in the packet's current_session. Names are kept blank-padded to 18 characters throughout,
// because they are compared over the full width.
inline constexpr int32_t name_width = 18;

// The database-name entry the module's current statement names, or
// nullptr (the call interface, a statement that names none, or a number
// beyond the entries in use).
sqlxa_dbname_entry* statement_dbname(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  // The number is checked against the count in use because slots behind it can exist without
  // having been filled by the AT analysis.
  if (statement == nullptr || statement->dbname > sqlxa_dbnames_in_use(module)) return nullptr;
  return sqlxa_dbname(module, statement->dbname);
}

// The connect string of host variable `variable` into the 64-character
// field, which is cleared first: 0, `wrong_type` for a variable of a type
// that holds none, or runtime error 24 for one without address.
uint8_t connect_string_of(sqlxa_module* module, int32_t variable, char* field,
                          uint8_t wrong_type) {
  // Cleared before any test, so after an error the entry holds blanks, in which p08bfillga finds
  // no colon and sets neither node nor database.
  std::memset(field, ' ', connect_string_width);
  const sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, variable);
  const sqlxa_type_entry* type = hostvar != nullptr ? sqlxa_type(module, hostvar->word2) : nullptr;
  const int16_t t = type != nullptr ? type->hostvartype : -1;
  host_text text{};
  // Called without a value, the conversion only tells whether it knows the type, so a wrong type
  // is reported ahead of a missing address. Types 10 and 35 are refused here although
  // p08bpagetdbvariable accepts them for names.
  if (t == 10 || t == 35 || !sqlxa_host_text(t, 0, nullptr, 0, &text)) return wrong_type;
  const auto* value = static_cast<const unsigned char*>(sqlxa_hostvar_address(module, variable));
  if (value == nullptr) return rte_missing_address;
  sqlxa_host_text(t, type->length, value, connect_string_width, &text);
  // At most 64 characters are taken, without an error for a longer value; a negative length copies
  // nothing.
  std::memcpy(field, text.characters,
              static_cast<size_t>(std::clamp(text.length, 0, connect_string_width)));
  return 0;
}

// Step 1 of both session choices: a name kept in a host variable is
// fetched into the entry. True when the entry then names a database.
bool entry_name(sqlcatype* sqlca, sqlxatype* sqlxa, sqlxa_dbname_entry* e) {
  if (e->name_hostvar != 0) {
    char text[connect_string_width];
    int32_t length = 0;
    p08bpagetdbvariable(sqlca, sqlxa, e->name_hostvar, text, &length);
    // Only the first 18 of the 64 characters form the name. If the fetch fails for want of an
    // address or for its type, text is all blanks, the result is false and both callers stop
    // without choosing a session.
    std::memcpy(e->name, text, name_width);
  }
  return !field_is_blank(e->name);
}

// The connected session (1 to 8) whose AT name is `name`, or 0.
int16_t connected_session(sqlcatype* sqlca, const char (&name)[name_width]) {
  for (int16_t n = 1; n <= sqlca_sessions; ++n) {
    const sqlca_session_entry* s = sqlca_session(sqlca, n);
    // A session that is not connected may still carry an AT name from earlier, so the name counts
    // only together with a reference other than 0.
    if (s != nullptr && s->reference != 0 && std::memcmp(s->atname, name, name_width) == 0) {
      return n;
    }
  }
  return 0;
}

void blank_copy(char* field, int32_t width, const char* from, int32_t n) {
  std::memset(field, ' ', static_cast<size_t>(width));
  // A longer value is cut to the field and a negative n leaves it blank, so callers for whom
  // cutting is wrong must test the length beforehand.
  std::memcpy(field, from, static_cast<size_t>(std::clamp(n, 0, width)));
}

}  // namespace

void p08batdbanalyse(sqlcatype* sqlca, sqlxatype* sqlxa, text_symbol* symbol) {
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr) return;
  const char extra = name_extra(sqlxa->xa_language);
  const text_symbol name = statement_symbol(packet, symbol->next, extra);
  // The caller gets the offending symbol back here, whereas the errors further down still move on
  // to the symbol behind the name.
  if (name.kind != symbol_name) {
    *symbol = name;
    p08trruntimeerror(sqlca, sqlxa, rte_invalid_connect);
    return;
  }
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (name.length > name_width) {
    p08trruntimeerror(sqlca, sqlxa, rte_invalid_connect);
  } else if (module != nullptr && module->dbnames != nullptr && statement != nullptr) {
    char field[name_width];
    // Padding to the full width lets the table be searched with a plain comparison of 18 bytes;
    // the - 1 turns the position into an offset.
    blank_copy(field, name_width, reinterpret_cast<const char*>(packet->text) + name.position - 1,
               name.length);
    const int32_t in_use = sqlxa_dbnames_in_use(module);
    int32_t found = 0;
    // found doubles as the loop's end condition: it stays 0 until an entry matches, and 0
    // afterwards means the name is new.
    for (int32_t n = in_use; n >= 1 && found == 0; --n) {
      if (std::memcmp(sqlxa_dbname(module, n)->name, field, name_width) == 0) found = n;
    }
    if (found == 0) {
      // With 3 entries in use a new name goes into entry 4; the count and the statement's number
      // then both become 4.
      sqlxa_dbname_entry* e = sqlxa_dbname(module, in_use + 1);
      if (e == nullptr) {
        // The table is full: no entry beyond it is ever used.
        statement->dbname = 0;
        p08trruntimeerror(sqlca, sqlxa, rte_invalid_connect);
      } else {
        std::memcpy(e->name, field, name_width);
        // The fields are reset one by one, so that nothing left in the slot is taken for a host
        // variable, a connect string or a session of the new name.
        e->using_hostvar = 0;
        std::memset(e->connect_string, ' ', sizeof e->connect_string);
        e->session = 0;
        e->name_hostvar = 0;
        // Makes the entry visible: statement_dbname refuses numbers above this count.
        module->dbname_count = static_cast<int16_t>(in_use + 1);
        found = in_use + 1;
      }
    }
    if (found != 0) statement->dbname = static_cast<int16_t>(found);
  }
  *symbol = statement_symbol(packet, name.next, extra);
}

void p08busingdbanalyse(sqlcatype* sqlca, sqlxatype* sqlxa, text_symbol* symbol) {
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr) return;
  const char extra = name_extra(sqlxa->xa_language);
  const text_symbol value = statement_symbol(packet, symbol->next, extra);
  // Depends on the entry number that the AT clause stored. Without an entry the clause is still
  // checked for syntax, but nothing is kept.
  sqlxa_dbname_entry* e = statement_dbname(sqlca, sqlxa);
  // A literal of more than 64 characters fails this test and, being no parameter either, ends in
  // the error branch.
  if (value.kind == symbol_string && value.length <= connect_string_width) {
    if (e != nullptr) {
      // Zero tells p08bsetupsession to use the stored literal and not to read a host variable over
      // it.
      e->using_hostvar = 0;
      blank_copy(e->connect_string, connect_string_width,
                 reinterpret_cast<const char*>(packet->text) + value.position - 1, value.length);
    }
  } else if (value.kind == symbol_parameter) {
    sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
    const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
    int16_t variable = 0;
    if (statement != nullptr) {
      for (int32_t i = 0; i < statement->parameter_count; ++i) {
        const sqlxa_parameter_entry* p = sqlxa_parameter(module, statement->first_parameter + i);
        if (p == nullptr) break;
        // There is no break on a match, so the last host variable wins: parameters naming
        // variables 4, 7 and 9 give 9.
        if (p->kind == parameter_hostvar) variable = p->hostvar;
      }
    }
    if (e != nullptr) {
      // The number is kept besides the value, because p08bsetupsession reads the variable again
      // when the CONNECT is run.
      e->using_hostvar = variable;
      const uint8_t error =
          connect_string_of(module, variable, e->connect_string, rte_invalid_options);
      if (error != 0) p08trruntimeerror(sqlca, sqlxa, error);
    }
  } else {
    p08trruntimeerror(sqlca, sqlxa, rte_invalid_connect);
  }
  *symbol = statement_symbol(packet, value.next, extra);
}

void p08bsetupsession(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_dbname_entry* e = statement_dbname(sqlca, sqlxa);
  if (e == nullptr || sqlca->areas.packet == nullptr || !entry_name(sqlca, sqlxa, e)) return;
  if (const int16_t n = connected_session(sqlca, e->name); n != 0) {
    // The entry and the packet are pointed at the existing session before the error is raised, so
    // the two agree afterwards.
    e->session = n;
    sqlca->areas.packet->current_session = n;
    p08trruntimeerror(sqlca, sqlxa, rte_already_connected);
    return;
  }
  p08bfindgaempty(sqlca, &e->session);
  // The entry now holds 9, but the packet's current session has not been touched.
  if (e->session == session_none_free) return;
  sqlca_session_entry* s = sqlca_session(sqlca, e->session);
  // Storing the name in the session is what lets connected_session find it for later statements,
  // once the session is connected.
  std::memcpy(s->atname, e->name, name_width);
  sqlca->areas.packet->current_session = e->session;
  // The order matters: p08bfindgaempty has loaded the stored connect parameters, the host variable
  // then renews the connect string, and p08bfillga puts node and database from it over them.
  if (e->using_hostvar != 0) p08bgethostvar(sqlca, sqlxa);
  if (!p08bfillga(sqlca->areas.session, e->session, e->connect_string)) {
    p08trruntimeerror(sqlca, sqlxa, rte_invalid_connect);
  }
}

void p08bgetsession(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_dbname_entry* e = statement_dbname(sqlca, sqlxa);
  if (e == nullptr || sqlca->areas.packet == nullptr || !entry_name(sqlca, sqlxa, e)) return;
  int16_t n = connected_session(sqlca, e->name);
  if (n == 0) {
    p08bfindgaempty(sqlca, &n);
    // 9 is no session number, so there is no entry to take the name.
    if (n != session_none_free) std::memcpy(sqlca_session(sqlca, n)->atname, e->name, name_width);
  }
  e->session = n;
  sqlca->areas.packet->current_session = n;
  if (n == session_none_free) p08trruntimeerror(sqlca, sqlxa, rte_session_number);
}

void p08bgethostvar(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlxa_dbname_entry* e = statement_dbname(sqlca, sqlxa);
  if (e == nullptr) return;
  // The same conversion as in the USING analysis, but a wrong type is reported here with another
  // error number.
  const uint8_t error = connect_string_of(sqlxa_module_of(sqlca, sqlxa), e->using_hostvar,
                                          e->connect_string, rte_incompatible_types);
  if (error != 0) p08trruntimeerror(sqlca, sqlxa, error);
}

bool p08bfillga(sqlca_session_area* area, int16_t session, const char* connect_string) {
  // The result is false only for a database name that is too long; an absent area or a session
  // number outside 1 to 8 changes nothing and gives true.
  if (area == nullptr || session < 1 || session > sqlca_sessions) return true;
  sqlca_session_entry* s = area->entries[session - 1];
  s->timeout = -1;
  s->cachelimit = -1;
  const char* end = connect_string + connect_string_width;
  // In X:NODE-DB1 the colon is at offset 1, the hyphen at 6 and the first blank at 10, which gives
  // node NODE and database DB1. Each search is bounded by the field's end, as the field has no
  // zero byte to stop at.
  const auto* colon = static_cast<const char*>(std::memchr(connect_string, ':', end - connect_string));
  if (colon == nullptr) return true;
  const char* node = colon + 1;
  const auto* hyphen = static_cast<const char*>(std::memchr(node, '-', static_cast<size_t>(end - node)));
  if (hyphen == nullptr) return true;
  // The node is set before the database is examined, so it remains changed even when false is
  // returned. A node too long for its field is cut.
  blank_copy(s->servernode, sizeof s->servernode, node, static_cast<int32_t>(hyphen - node));
  const char* db = hyphen + 1;
  const auto* blank = static_cast<const char*>(std::memchr(db, ' ', static_cast<size_t>(end - db)));
  if (blank == nullptr) return true;
  // 18 characters still fit; 19 are refused and not cut, since a shortened name could denote
  // another database.
  if (blank - db > name_width) return false;
  blank_copy(s->serverdb, sizeof s->serverdb, db, static_cast<int32_t>(blank - db));
  return true;
}

void p08bfindgaempty(sqlcatype* sqlca, int16_t* session) {
  *session = session_none_free;
  for (int16_t n = 1; n <= sqlca_sessions; ++n) {
    const sqlca_session_entry* s = sqlca_session(sqlca, n);
    if (s != nullptr && s->reference == 0) {
      *session = n;
      // Parameters are loaded for the chosen session only, and the search ends with it; if no
      // session is free, the 9 set at the start remains.
      p03sqlgetuser(sqlca, n, n);
      return;
    }
  }
}

void p08bpagetdbvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable, char* text,
                         int32_t* length) {
  // Set first, so that each error return below leaves blanks and length 0 for the caller.
  std::memset(text, ' ', connect_string_width);
  *length = 0;
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  const auto* value = static_cast<const unsigned char*>(sqlxa_hostvar_address(module, variable));
  if (value == nullptr) {
    p08runtimeerror(sqlca, sqlxa, rte_missing_address);
    return;
  }
  const sqlxa_hostvar_entry* hostvar = sqlxa_hostvar(module, variable);
  const sqlxa_type_entry* type = sqlxa_type(module, hostvar->word2);
  const int16_t t = type != nullptr ? type->hostvartype : -1;
  host_text found{};
  if (!sqlxa_host_text(t, type != nullptr ? type->length : 0, value, connect_string_width,
                       &found)) {
    p08runtimeerror(sqlca, sqlxa, rte_unknown_data_type);
    return;
  }
  // These types hold a value of fixed width, so DB1 in a field of 8 has length 3. Trimming
  // precedes the test for cutting, and so trailing blanks do not count as overflow.
  if (t == 6 || t == 8 || t == 10) {
    while (found.length > 0 && found.characters[found.length - 1] == ' ') --found.length;
  }
  // The room is 64 less the length field in front of the characters: 2 bytes for type 15, 1 for
  // type 20, 4 for type 35.
  const int32_t room = t == 15   ? connect_string_width - 2
                       : t == 20 ? connect_string_width - 1
                       : t == 35 ? connect_string_width - 4
                                 : connect_string_width;
  const bool cut = found.length > room;
  *length = std::min(found.length, room);
  std::memcpy(text, found.characters, static_cast<size_t>(*length));
  // Raised after the copy, so the caller receives the shortened text along with the error.
  if (cut) p08trruntimeerror(sqlca, sqlxa, rte_statement_too_long_overflow);
}
