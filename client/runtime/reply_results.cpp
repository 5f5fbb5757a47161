// The results of a reply in the communication area.
#include "client/runtime/reply_results.h"

#include <algorithm>
#include <cstring>

#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/statement_scanner.h"
#include "client/support/warnings.h"

namespace {

inline constexpr int16_t entry_open = 8;  // statement-table kind of an OPEN

// The parse id kinds for which an OPEN with code 100 may count as a success; an OPEN of another
// kind keeps its code.
bool query_kind(unsigned char kind) {
  return kind == 44 || kind == 45 || kind == 114 || kind == 115;
}

// A precompiled statement's share in the results: its accumulated warnings
// and what an OPEN of a query that finds no row reports.
void statement_warnings(sqlcatype* sqlca, sqlxa_statement_entry* statement, int16_t* code,
                        warning_flags* warnings) {
  order_packet& reply = sqlca->areas.packet->packet;
  const bool warns_mode = sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy;
  if (*code == 100 && statement->kind == entry_open) {
    // Code 100 is cleared in the caller's copy and in the reply, so that later readers of the
    // packet see success too. In the two warning modes the code stays 100 and only the position
    // and the warnings are cleared.
    if (query_kind(statement->parsid[parsid_kind])) {
      if (!warns_mode) {
        *code = 0;
        reply.return_code = 0;
      }
      reply.error_position = 0;
      *warnings = 0;
    } else {
      sqlca->sqlerrd[2] = 0;
    }
  } else {
    *warnings = static_cast<warning_flags>(*warnings | static_cast<uint16_t>(statement->warnings));
  }
  // The stored set is replaced, not added to: a held 2 and a new 8 leave 10, while an OPEN with
  // code 100 leaves 0 and so drops what had accumulated.
  statement->warnings = static_cast<int16_t>(*warnings);
}

// Rows an array command processed before the row that failed.
void rows_before_error(sqlcatype* sqlca, sqlxatype* sqlxa, const sqlxa_statement_entry* statement,
                       int16_t code) {
  const sqlca_packet_area* area = sqlca->areas.packet;
  const int16_t word = area->packet.error_position;
  // Without a failing row or parameters sqlerrd[2] keeps its value; past this point it is
  // overwritten.
  if (word <= 0 || statement->parameter_count <= 0) return;
  const sqlxa_parameter_entry* first =
      sqlxa_parameter(sqlxa_module_of(sqlca, sqlxa), statement->first_parameter);
  const bool parse = area->sent_type == message_parse || area->sent_type == message_internal_parse;
  // A leading entry of the skip kind marks an array command. If row 4 failed, 3 rows are reported;
  // a parse order, code 100 or any other first entry reports 0.
  const bool counts = first != nullptr && first->kind == parameter_skip && code != 100 && !parse;
  sqlca->sqlerrd[2] = counts ? word - 1 : 0;
}

void trace_code(sqlcatype* sqlca, sqlxatype* sqlxa) {
  // Sized for the largest line, a 40-character message; the clamp below keeps the copy inside it.
  // With sqlerrml 0 the line ends behind the number.
  char line[9 + number_field_size + 40];
  std::memcpy(line, "SQLCODE: ", 9);
  p05int4tochr12(sqlca->sqlcode, line + 9);
  int32_t n = std::clamp<int32_t>(sqlca->sqlerrml, 0, 40);
  std::memcpy(line + 9 + number_field_size, sqlca->sqlerrmc, static_cast<size_t>(n));
  trace_put_line(sqlca, sqlxa, line, 9 + number_field_size + n);
}

void trace_warnings(sqlcatype* sqlca, sqlxatype* sqlxa, warning_flags warnings) {
  char line[9 + 16];
  std::memcpy(line, "WARNING: ", 9);
  line[9] = 'W';
  for (int n = 1; n < 16; ++n) {
    // Each warning has its fixed column, so lines can be compared: warnings 1 and 3 give "WARNING:
    // W1-3" followed by twelve hyphens. The line has no zero byte; its size is passed instead.
    line[9 + n] = (warnings & warning_flag(n)) ? "0123456789ABCDEF"[n] : '-';
  }
  trace_put_line(sqlca, sqlxa, line, sizeof line);
}

}  // namespace

void p03returncodeget(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (sqlca->areas.packet == nullptr) return;
  order_packet& reply = sqlca->areas.packet->packet;
  int16_t code = reply.return_code;

  warning_flags warnings = 0;
  // error_position has two uses: with return code 0 it carries the packed warnings, otherwise the
  // position of the error.
  if (code == 0 && reply.error_position != 0) {
    s25gwarn(warnings, static_cast<uint16_t>(reply.error_position));
  }
  sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  // Runs before the code is looked at, because it can turn a 100 into 0 and so skip the whole
  // error branch.
  if (statement != nullptr) statement_warnings(sqlca, statement, &code, &warnings);

  if (code != 0) {
    if (statement != nullptr) rows_before_error(sqlca, sqlxa, statement, code);
    // p08runtimeerror comes here with sqlcode already set. Its message then stays, and only the
    // row count, the ANSI sign and the trace line are still to be done.
    if (sqlca->sqlcode == 0) {
      sqlca->sqlcode = code;
      sqlca->sqlerrd[5] = reply.error_position;
      if (code == -9) {
        sqlca->sqlerrml = 0;
      } else {
        int32_t n = std::clamp<int32_t>(reply.text_length, 0, sizeof sqlca->sqlerrmc);
        std::memset(sqlca->sqlerrmc, ' ', sizeof sqlca->sqlerrmc);
        std::memcpy(sqlca->sqlerrmc, reply.text, static_cast<size_t>(n));
        while (n > 0 && sqlca->sqlerrmc[n - 1] == ' ') --n;
        sqlca->sqlerrml = static_cast<int16_t>(n);
        if (sqlca->sqlcaxa.xa_language == language_c) {
          // The zero byte goes behind the trimmed text; a text that fills the field gives up its
          // last character for it, while sqlerrml keeps the full length.
          int at = n < static_cast<int>(sizeof sqlca->sqlerrmc) ? n : n - 1;
          sqlca->sqlerrmc[at] = '\0';
        }
      }
    }
  }

  if (sqlca->sqlcode != 0) {
    // Done ahead of the trace, so the line shows the code the program gets: 250 appears as -250.
    if (sqlca->velnomode == sqlmode_ansi &&
        (sqlca->sqlcode == 250 || sqlca->sqlcode == 300 || sqlca->sqlcode == 320)) {
      sqlca->sqlcode = -sqlca->sqlcode;
    }
    trace_code(sqlca, sqlxa);
  }

  // Next to an error the warnings are not shown, though a precompiled statement has already kept
  // them in its own set.
  if (warnings != 0 && sqlca->sqlcode == 0) {
    sqlca->sqlwarn[0] = 'W';
    for (int n = 1; n < 16; ++n) {
      if (warnings & warning_flag(n)) sqlca->sqlwarn[n] = 'W';
    }
    trace_warnings(sqlca, sqlxa, warnings);
  }
}
