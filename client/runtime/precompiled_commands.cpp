// The end of a precompiled command, and statement texts from host
// variables.
#include "client/runtime/precompiled_commands.h"

#include <cstdint>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/trace_files.h"

namespace {

inline constexpr int32_t kernel_restarted = 800;
inline constexpr int32_t cut_text = 60;

bool any_warning_but_first(const sqlcatype* sqlca) {
  // Flag 0 is left out because the caller asks whether any other flag still backs it. Only 'W'
  // counts as set.
  for (int i = 1; i < 16; ++i) {
    if (sqlca->sqlwarn[i] == 'W') return true;
  }
  return false;
}

// The result codes of ORACLE and ZEPHY mode.
void map_results(sqlcatype* sqlca) {
  int32_t& code = sqlca->sqlcode;
  // This mapping comes before the test for -1008 below, so a -4000 that has become 0 can go on to
  // become -1008 when flags 0 and 3 are both set.
  switch (code) {
    case -4000: code = 0; break;
    case -813: code = -1034; break;
    case -804: code = -1007; break;
    case -809: code = -1405; break;
    default: break;
  }
  char* warn = sqlca->sqlwarn;
  if (code == 0 && warn[0] == 'W' && warn[3] == 'W') {
    code = -1008;
    // Cleared before the remaining flags are searched, otherwise flag 3 itself would keep flag 0
    // set.
    warn[3] = ' ';
    if (!any_warning_but_first(sqlca)) warn[0] = ' ';
  }
  if (sqlca->velnomode != sqlmode_oracle) return;
  bool other = false;
  // Only flags 1 to 7 count here, while the search above goes up to 15.
  for (int i = 1; i <= 7; ++i) other = other || warn[i] == 'W';
  if (!other) warn[0] = ' ';
  if (code == 100) code = 1403;
}

// The statement text kept in a variable of `type`: fixed character types
// without their trailing blanks; false for a type that keeps none.
bool statement_text(int16_t type, int32_t declared, const unsigned char* value, host_text* text) {
  // Type 35 is turned away before sqlxa_host_text is asked, whatever that would answer.
  if (type == 35 || !sqlxa_host_text(type, declared, value, order_text_max, text)) return false;
  // A value of nothing but blanks ends with length 0. The other types keep their trailing blanks.
  if (type == 6 || type == 8 || type == 10) {
    while (text->length > 0 && text->characters[text->length - 1] == ' ') --text->length;
  }
  return true;
}

}  // namespace

void p01xcmdclose(sqlcatype* sqlca, sqlxatype* sqlxa) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet == nullptr || a.options == nullptr) return;
  if (p03profiling(sqlca)) p03sqlclock(sqlca, clock_add);
  if (sqlca->sqlcode == kernel_restarted) {
    // Cleared before the connect, because order_send sends nothing while sqlcode is set.
    sqlca->sqlcode = 0;
    p03connect(sqlca, sqlxa);
    sqlca_session_entry* entry = sqlca_current_session(sqlca);
    // Raising the restart error can empty the entry's reference. The number that the connect has
    // just obtained is therefore saved here and put back afterwards, so the session stays usable
    // for the next command.
    const int32_t reference = entry != nullptr ? entry->reference : 0;
    p08runtimeerror(sqlca, sqlxa, rte_serverdb_restart);
    if (entry != nullptr) entry->reference = reference;
  }
  if (a.packet->trace_file_state == trace_file_reopened && a.trace != nullptr &&
      a.trace->fileno != 0) {
    p01xvfclosetrace(sqlca);
    a.packet->trace_file_state = trace_file_closed_after_command;
  }
  // SQLSTATE and the mode's result codes come last, so that they are derived from the final
  // sqlcode, including one set by the restart error above.
  if (sqlca->velnomode == sqlmode_ansi) p01xsqlstateget(sqlca);
  if (sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy) map_results(sqlca);
}

void p01xgethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable, int32_t* length) {
  *length = 1;
  const void* address = sqlxa_hostvar_address(sqlxa_module_of(sqlca, sqlxa), variable);
  if (address == nullptr) {
    p08runtimeerror(sqlca, sqlxa, rte_missing_address);
    return;
  }
  uint8_t error = 0;
  p01xptrgethostvariable(sqlca, sqlxa, variable, length, &error, address);
  // An error does not mean that nothing was copied: after rte_statement_too_long_overflow the
  // packet holds the shortened text.
  if (error != 0) p08trruntimeerror(sqlca, sqlxa, error);
}

void p01xpagethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t parameter,
                           int32_t* length) {
  *length = 1;
  const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  // Starts with count 0, so a missing statement or a parameter number below 1 ends in the same
  // error as a parameter that is not found.
  module_parameter found{};
  if (statement != nullptr && parameter >= 1) {
    int32_t index = statement->first_parameter;
    // Parameters are reached by walking from the first, with p03getparameteraddr moving `index`
    // on. Parameter 3 takes three calls, and the result of the third is used.
    for (int16_t n = 1; n <= parameter; ++n) {
      found = p03getparameteraddr(sqlca, sqlxa, &index);
      if (found.count == 0) break;
    }
  }
  if (found.count == 0 || found.address == nullptr) {
    p08runtimeerror(sqlca, sqlxa, rte_missing_address);
    return;
  }
  uint8_t error = 0;
  // The variable's number serves to find its type, while the characters are read from the address
  // found for the parameter.
  p01xptrgethostvariable(sqlca, sqlxa, static_cast<int16_t>(found.variable), length, &error,
                         found.address);
  if (error != 0) p08trruntimeerror(sqlca, sqlxa, error);
}

void p01xptrgethostvariable(sqlcatype* sqlca, sqlxatype* sqlxa, int16_t variable,
                            int32_t* length, uint8_t* error, const void* address) {
  *length = 1;
  if (*error != 0 || sqlca->areas.packet == nullptr) return;
  sqlxa_module* module = sqlxa_module_of(sqlca, sqlxa);
  const sqlxa_hostvar_entry* entry = sqlxa_hostvar(module, variable);
  // Two lookups lead to the type: the host-variable entry, then the type entry that its word2
  // names. If either is missing, the error is the same as for a type that holds no text.
  const sqlxa_type_entry* type = entry != nullptr ? sqlxa_type(module, entry->word2) : nullptr;
  host_text text{};
  if (type == nullptr || !statement_text(type->hostvartype, type->length,
                                         static_cast<const unsigned char*>(address), &text)) {
    *error = rte_unknown_data_type;
    return;
  }
  int32_t n = text.length;
  const unsigned char* characters = text.characters;
  // A text of 8238 characters still passes, since 8238 + 2 = 8240, and is stored with length 8239.
  // One of 8239 is cut to 60 and stored with length 61; the copy below runs in both cases.
  if (n + 2 > order_text_max) {
    n = cut_text;
    *error = rte_statement_too_long_overflow;
  }
  order_packet& packet = sqlca->areas.packet->packet;
  std::memcpy(packet.text, characters, static_cast<size_t>(n));
  packet.text[n] = ' ';
  // Line feeds are replaced in the packet only, so the program's variable keeps its text.
  for (int32_t i = 0; i < n; ++i) {
    if (packet.text[i] == '\n') packet.text[i] = ' ';
  }
  // The length is set, not added to, so any earlier text is replaced. Since the variable part
  // begins at text_length, it must be built after this call.
  packet.text_length = static_cast<int16_t>(n + 1);
  *length = n + 1;
}
