// The trace writer, the command trace of each order and the folding of a
// statement text into trace lines.
#include "client/runtime/command_trace.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/process.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/statement_scanner.h"
#include "client/runtime/trace_secrets.h"
#include "client/runtime/trace_writer.h"
#include "client/support/moves.h"

namespace {

// Statement kinds of the call interface's module area that the trace tells
// apart.
inline constexpr int16_t statement_connect = 2;
// Statement-table kinds of a precompiled module.
inline constexpr int16_t entry_open = 8;
inline constexpr int16_t entry_describe_count = -5;

// The result is null when there is no trace area, so use it only behind a null test or after
// command_trace_on has returned true.
sqlca_trace_area* trace_of(sqlcatype* sqlca) { return sqlca->areas.trace; }

// Writes the current line while the trace is on (a failed write has
// switched it off for good: the lines behind it are dropped).
void write_line(sqlcatype* sqlca, sqlxatype* sqlxa) {
  // The switch is tested for each line, since the write before this one may have ended the trace
  // in the middle of a command.
  if (command_trace_on(sqlca, sqlxa)) {
    p08vfwritetrace(sqlca, sqlxa);
  } else {
    trace_clear(sqlca);
  }
}

// Positions count from 1, as the scanner gives them. Only the text side is upper-cased, so the
// word must be given in capitals. The length test comes first, so USERS does not match USER.
bool same_word(const unsigned char* text, int32_t position, int32_t length, const char* word) {
  auto n = static_cast<int32_t>(std::strlen(word));
  if (length != n) return false;
  for (int32_t i = 0; i < n; ++i) {
    if (std::toupper(text[position - 1 + i]) != word[i]) return false;
  }
  return true;
}

// Where a statement text has to end so that no password is written: the
// position behind an IDENTIFIED BY that no parameter marker follows, or
// behind the PASSWORD of a statement that sets one (CREATE USER, ALTER
// USER, ALTER PASSWORD; elsewhere PASSWORD names a column); 0 when the text
// holds no password.
int32_t password_cut(const unsigned char* text, int32_t length) {
  // A copy with a blank behind it: the scanner moves literals together, and
  // a symbol that ends the text is complete.
  unsigned char copy[order_text_max + 1];
  // The caller must keep the length within 0 to order_text_max: the copy has only one byte more,
  // for the blank.
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = ' ';
  const int32_t last = length + 1;
  struct symbol {
    int32_t position = 0;
    int32_t length = 0;
    int16_t kind = symbol_end;
    int32_t next = 0;
  };
  auto next = [&](int32_t start) {
    symbol s;
    // Preset to a position behind the text, so that a scanner call which leaves it alone ends the
    // loop.
    s.next = last + 1;
    p05cnext2symbol(copy, last, start, &s.position, &s.length, &s.kind, &s.next, '_');
    return s;
  };
  // A name behind a double quote is an identifier, not a keyword. The character before the symbol
  // is at index position - 2, which does not exist for position 1, hence the guard.
  auto keyword = [&](const symbol& s, const char* word) {
    return s.kind == symbol_name && (s.position < 2 || copy[s.position - 2] != '"') &&
           same_word(copy, s.position, s.length, word);
  };
  int32_t start = 1;
  int32_t words = 0;
  bool sets_password = false;
  bool create_or_alter = false;
  while (start <= last) {
    symbol s = next(start);
    ++words;
    if (words == 1) create_or_alter = keyword(s, "CREATE") || keyword(s, "ALTER");
    if (words == 2)
      sets_password = create_or_alter && (keyword(s, "USER") || keyword(s, "PASSWORD"));
    if (s.kind == symbol_end) {
      // An end sign inside the text: the scan goes on behind it.
      if (s.next <= length && copy[s.next - 1] == '!') {
        start = s.next + 1;
        continue;
      }
      break;
    }
    // In ALTER PASSWORD OLD TO NEW the keyword starts at position 7 with length 8, so the result
    // is 14 and the trace shows ALTER PASSWORD ?.
    if (sets_password && keyword(s, "PASSWORD")) return s.position + s.length - 1;
    if (keyword(s, "IDENTIFIED")) {
      symbol by = next(s.next);
      // Behind a parameter marker the scan goes on, because a later clause may still hold a
      // password as a literal.
      if (keyword(by, "BY") && next(by.next).kind != symbol_parameter) {
        return by.position + by.length - 1;
      }
    }
    // Each round has to move forward, otherwise the loop would meet the same symbol for ever.
    if (s.next <= start) break;
    start = s.next;
  }
  return 0;
}

// The connect lines of the session: SESSION, SQLMODE, SERVERDB,
// SERVERNODE and CACHELIMIT.
void connect_lines(sqlcatype* sqlca, sqlxatype* sqlxa) {
  int16_t session = sqlca->areas.packet->current_session;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);

  char line[trace_line_width];
  // A number outside this range gives EMPTY, which also keeps the session number to the one
  // character at index 11.
  if (session >= 0 && session <= sqlca_sessions) {
    std::memcpy(line, "SESSION  : x;     ", 18);
    line[11] = static_cast<char>('0' + session);
  } else {
    std::memcpy(line, "SESSION  : EMPTY; ", 18);
  }
  trace_put_line(sqlca, sqlxa, line, 18);

  static constexpr const char* modes[] = {"SQLMODE  : EMPTY  ", "SQLMODE  : CORVAN ",
                                          "SQLMODE  : DB2/SAA", "SQLMODE  : ANSI   ",
                                          "SQLMODE  : ORACLE ", "SQLMODE  : ZEPHY  "};
  // The mode number is itself the index into the names; a number outside the known range falls
  // back to entry 0, EMPTY.
  int16_t mode = sqlca->velnomode;
  trace_clear(sqlca);
  trace_append(sqlca, modes[mode >= sqlmode_corvan && mode <= sqlmode_zephy ? mode : 0]);
  if (entry != nullptr && !field_is_blank(entry->atname)) {
    trace_append(sqlca, "  AT DATABASE :   ");
    trace_append(sqlca, entry->atname, 18);
  }
  write_line(sqlca, sqlxa);

  // Without a session entry nothing is fetched: SERVERDB and SERVERNODE appear as bare headings
  // and CACHELIMIT is left out, as it is for a limit of -1.
  connect_values values{};
  if (entry != nullptr) p03gconninfo(sqlca, &values);
  trace_clear(sqlca);
  trace_append(sqlca, "SERVERDB :  ");
  if (entry != nullptr) trace_append(sqlca, values.serverdb, 18);
  write_line(sqlca, sqlxa);
  trace_clear(sqlca);
  trace_append(sqlca, "SERVERNODE: ");
  if (entry != nullptr) trace_append(sqlca, values.servernode, 64);
  write_line(sqlca, sqlxa);
  if (entry != nullptr && values.cachelimit != -1) {
    char field[number_field_size];
    p05int4tochr12(values.cachelimit, field);
    trace_clear(sqlca);
    trace_append(sqlca, "CACHELIMIT: ");
    trace_append(sqlca, field, number_field_size);
    write_line(sqlca, sqlxa);
  }
}

}  // namespace

// A null module area or trace area counts as off, but sqlca itself must be valid.
bool command_trace_on(const sqlcatype* sqlca, const sqlxatype* sqlxa) {
  const sqlca_trace_area* trace = sqlca->areas.trace;
  return sqlxa != nullptr && sqlxa->xa_trace_kind != 1 && trace != nullptr && trace->fileno != 0;
}

void p08puttracename(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int16_t length,
                     uint8_t write) {
  sqlca_trace_area* trace = trace_of(sqlca);
  if (trace == nullptr || !command_trace_on(sqlca, sqlxa)) return;
  if (length > 0) trace_append(sqlca, text, std::min<int32_t>(length, 18));
  // Without the write flag the text stays on the current line, so several calls can build one line
  // and the last one writes it.
  if (write == 0) return;
  if (length == -1) {
    trace_clear(sqlca);
    trace_append(sqlca, " ");
  }
  write_line(sqlca, sqlxa);
}

void trace_put_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* text, int32_t length) {
  sqlca_trace_area* trace = trace_of(sqlca);
  if (trace == nullptr || !command_trace_on(sqlca, sqlxa)) return;
  trace_clear(sqlca);
  trace_append(sqlca, text, std::clamp<int32_t>(length, 0, trace_line_width));
  write_line(sqlca, sqlxa);
}

void p08cmdtrace(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!command_trace_on(sqlca, sqlxa) || sqlca->areas.packet == nullptr) return;
  sqlca_packet_area* area = sqlca->areas.packet;
  const order_packet& packet = area->packet;
  int32_t length = std::clamp<int32_t>(packet.text_length, 0, order_text_max);
  // The comparison is case-sensitive and needs the whole word within the text length, so bytes
  // behind a shorter text cannot match.
  auto begins_with = [&](const char* word) {
    auto n = static_cast<int32_t>(std::strlen(word));
    return length >= n && std::memcmp(packet.text, word, static_cast<size_t>(n)) == 0;
  };
  const bool set_format = begins_with("SET FORMAT");
  if (!set_format) p08puttracename(sqlca, sqlxa, nullptr, -1, 1);

  bool connect = false;
  const sqlxa_statement_entry* statement = nullptr;
  if (sqlxa->xa_language == language_call) {
    connect = sqlxa->xa_stmt_kind == statement_connect;
  } else if ((statement = sqlxa_current_statement(sqlca, sqlxa)) != nullptr) {
    // An entry with mark 3, which p08nextsession sets, and a parse id of kind 2 counts neither as
    // a connect nor as an open here: its text is traced like that of other commands.
    bool connected_parse = statement->connect_mark == 3 && statement->parsid[parsid_kind] == 2;
    connect = statement->kind == statement_connect && !connected_parse;
    if (statement->kind == entry_open && !connected_parse) {
      trace_put_line(sqlca, sqlxa, "OPEN STATEMENT :  ", 18);
    }
  }
  if (connect && !set_format) {
    trace_forget_statement(sqlca);
    connect_lines(sqlca, sqlxa);
    return;
  }
  trace_note_statement(sqlca);
  if (begins_with("PARSE     ")) trace_put_line(sqlca, sqlxa, "PREPARE STATEMET :", 18);
  sqlca_trace_area* trace = trace_of(sqlca);
  // p08varparttrace continues whatever the line holds, so it is emptied first; only the session
  // prefix and the DESCRIBE heading may stand before the text, and they count towards the first
  // line's width.
  trace->line_length = 0;
  if (area->current_session > 1 && area->current_session <= 9) {
    char prefix[3] = {'S', static_cast<char>('0' + area->current_session), ':'};
    trace_append(sqlca, prefix, 3);
  }
  if (statement != nullptr && statement->parameter_count == entry_describe_count) {
    trace_append(sqlca, " DESCRIBE : ");
  }
  p08varparttrace(sqlca, sqlxa);
}

void p08varparttrace(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!command_trace_on(sqlca, sqlxa) || sqlca->areas.packet == nullptr) return;
  const order_packet& packet = sqlca->areas.packet->packet;
  sqlca_trace_area* trace = trace_of(sqlca);
  // Clamped because it sizes the copy below. Trimming keeps at least one character, and an empty
  // text writes no line.
  int32_t last = std::clamp<int32_t>(packet.text_length, 0, order_text_max);
  const unsigned char* source = packet.text;
  while (last > 1 && (source[last - 1] == ' ' || source[last - 1] == '!')) --last;

  // The text as it may be shown: up to a password, then " ?".
  unsigned char text[order_text_max + 2];
  std::memcpy(text, source, static_cast<size_t>(last));
  if (int32_t cut = password_cut(source, last); cut > 0) {
    last = cut;
    text[last++] = ' ';
    text[last++] = '?';
  }

  auto breaks = [](unsigned char c) {
    return c == ')' || c == ' ' || c == ',' || c == '.' || c == '=' || c == '>' || c == '*';
  };
  int32_t start = 1;
  while (start <= last) {
    int32_t n = std::clamp<int32_t>(trace->line_length, 0, trace_line_width);
    // The last position that still fits a line of 80: behind the prefix S2: n is 3, so with start
    // 1 and a long text e is 77, and 77 characters join the 3 already there.
    int32_t e = std::min(start - n + 79, last);
    int32_t end = last;
    // The rest goes out whole if it brings the line to at most 76 characters. Otherwise the search
    // runs back from e to a break character, which stays on this line; if there is none behind
    // start, the line is cut at e.
    if (last > start - n + 75) {
      end = e;
      for (int32_t q = e; q >= start + 1; --q) {
        if (breaks(text[q - 1])) {
          end = q;
          break;
        }
      }
    }
    // At least one character is taken in each pass, even when the line is already full and e lies
    // before start, so the loop ends.
    end = std::max(end, start);
    trace_append(sqlca, reinterpret_cast<const char*>(text) + start - 1, end - start + 1);
    while (trace->line_length > 1 && trace->line[trace->line_length - 1] == '!') {
      --trace->line_length;
    }
    // A piece made up only of end signs shrinks to a single one and produces no line.
    if (trace->line_length == 1 && trace->line[0] == '!') {
      trace->line_length = 0;
    } else {
      write_line(sqlca, sqlxa);
    }
    if (!command_trace_on(sqlca, sqlxa)) return;  // a failed write ended the trace
    start = end + 1;
  }
}

void p08gsflength(const unsigned char* sfi, int32_t* length, int32_t* fraction,
                  int32_t* io_length) {
  const unsigned char type = sfi[2];
  *length = sfi[3];
  *fraction = sfi[4];
  *io_length = sfi[5];
  // With byte 3 zero and a word of 300, the io length is 300, the length 299 and the fraction 0.
  // The word is copied bytewise because its address need not be aligned, and is read in the
  // machine's byte order.
  if (sfi[3] == 0) {
    int16_t word = 0;
    std::memcpy(&word, sfi + 4, sizeof word);
    *io_length = word;
    *fraction = 0;
    *length = *io_length - 1;
  } else if (type == 9 || type == 10) {
    *length = 2 * sfi[3];
  }
  // Tested last, so that the io length of these types follows from the length whichever branch
  // above set it.
  if (type >= 11 && type <= 14) {
    *fraction = 0;
    *io_length = *length + 1;
  }
}
