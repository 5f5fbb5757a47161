// The lines the trace writes after each statement: result table, row
// count, error position, the seconds of a slow statement, SQLSTATE, start
// and end; the clock they are taken from; the ANSI SQLSTATE.
#include <cstdint>
#include <cstring>

#include "client/rte/process.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/statement_scanner.h"
#include "client/runtime/trace_files.h"
#include "client/runtime/trace_writer.h"
#include "client/support/sqlstate.h"

namespace {

inline constexpr int32_t label_width = 18;
inline constexpr int32_t stamp_width = 10;
inline constexpr int32_t stamp_field = 18;

trace_clock current_clock = sqldattime;

// A line of an 18-character label and a 12-character number, and what
// follows it.
void number_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* label, int32_t value,
                 const char* tail = "") {
  char line[trace_line_width];
  std::memcpy(line, label, label_width);
  p05int4tochr12(value, line + label_width);
  int32_t n = label_width + number_field_size;
  const auto k = static_cast<int32_t>(std::strlen(tail));
  std::memcpy(line + n, tail, static_cast<size_t>(k));
  trace_put_line(sqlca, sqlxa, line, n + k);
}

// "START  :  DATE :  " or "END    :  DATE :  ", the date, "    TIME :  "
// and the time.
void stamp_line(sqlcatype* sqlca, sqlxatype* sqlxa, const char* label, const char* date,
                const char* time) {
  char line[trace_line_width];
  char text[stamp_field];
  int32_t n = 0;
  auto put = [&](const char* part, int32_t k) {
    std::memcpy(line + n, part, static_cast<size_t>(k));
    n += k;
  };
  put(label, label_width);
  p01x_p_date(date, text);
  put(text, stamp_width);
  put("    TIME :  ", 12);
  p01x_p_time(time, text);
  put(text, stamp_width);
  trace_put_line(sqlca, sqlxa, line, n);
}

// Seconds of the day of "00HHMMSS"; a character that is no digit counts
// as 0.
int32_t seconds_of(const char* time) {
  auto two = [time](int at) {
    int32_t v = 0;
    for (int i = at; i < at + 2; ++i) {
      v = v * 10 + (time[i] >= '0' && time[i] <= '9' ? time[i] - '0' : 0);
    }
    return v;
  };
  return two(2) * 3600 + two(4) * 60 + two(6);
}

// Eight digits as ten characters, `mark` before the fifth and the seventh,
// blank-filled to 18.
void marked_digits(const char* digits, char mark, char* text) {
  std::memset(text, ' ', stamp_field);
  std::memcpy(text, digits, 4);
  text[4] = mark;
  std::memcpy(text + 5, digits + 4, 2);
  text[7] = mark;
  std::memcpy(text + 8, digits + 6, 2);
}

}  // namespace

void p01xset_clock(trace_clock clock) { current_clock = clock != nullptr ? clock : sqldattime; }

void p01xdattime(char* date, char* time) { current_clock(date, time); }

void p01x_p_date(const char* date, char* text) { marked_digits(date, '-', text); }

void p01x_p_time(const char* time, char* text) { marked_digits(time, ':', text); }

void p01x_p_second(sqlcatype* sqlca) {
  sqlca->sqlerrd[4] = 0;
  const sqlca_trace_area* trace = sqlca->areas.trace;
  if (trace == nullptr) return;
  if (std::memcmp(trace->start_date, trace->end_date, sizeof trace->start_date) != 0 ||
      std::memcmp(trace->start_time, trace->end_time, sizeof trace->start_time) == 0) {
    return;
  }
  const int32_t seconds = seconds_of(trace->end_time) - seconds_of(trace->start_time);
  const int32_t threshold = sqlca->areas.options != nullptr ? sqlca->areas.options->slow_threshold : 0;
  if (seconds > threshold) sqlca->sqlerrd[4] = seconds;
}

void p01xsqlstateget(sqlcatype* sqlca) {
  if (sqlca->velnomode != sqlmode_ansi) return;
  int32_t& code = sqlca->sqlcode;
  if (code == 250 || code == 300 || code == 320) code = -code;
  char state[sqlstate_length];
  // Warnings name the state of a result that is no error; an error keeps
  // its own.
  if (code >= 0 && sqlca->sqlwarn[1] == 'W') {
    std::memcpy(state, "01004", sqlstate_length);
  } else if (code >= 0 && sqlca->sqlwarn[2] == 'W') {
    std::memcpy(state, "01003", sqlstate_length);
  } else {
    const int32_t narrow = code < INT16_MIN ? INT16_MIN : code > INT16_MAX ? INT16_MAX : code;
    s03getsqlstate(static_cast<int16_t>(narrow), 0, state);
  }
  std::memcpy(sqlca->sqlstate, state, sqlstate_length);
  sqlca->sqlstate[sqlstate_length] = '\0';
}

void p01xtimetrace(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (!command_trace_on(sqlca, sqlxa) || sqlca->areas.options == nullptr) return;
  const sqlca_trace_area* trace = sqlca->areas.trace;
  const sqlca_options_area& options = *sqlca->areas.options;

  if (!field_is_blank(sqlca->sqlresultname)) {
    char line[label_width + sizeof sqlca->sqlresultname + 1];
    std::memcpy(line, "SQLRESULTNAME  :  ", label_width);
    std::memcpy(line + label_width, sqlca->sqlresultname, sizeof sqlca->sqlresultname);
    line[sizeof line - 1] = ' ';
    trace_put_line(sqlca, sqlxa, line, sizeof line);
  }
  if (sqlca->sqlerrd[2] != 0) number_line(sqlca, sqlxa, "SQLERRD(INDEX_3) :", sqlca->sqlerrd[2]);
  if (sqlca->sqlerrd[5] != 0 && sqlca->sqlcode < 0) {
    number_line(sqlca, sqlxa, "SQLERRD(INDEX_6) :", sqlca->sqlerrd[5]);
  }
  if (options.time_lines != 1) return;

  p01x_p_second(sqlca);
  if (sqlca->sqlerrd[4] != 0) {
    number_line(sqlca, sqlxa, "SQLERRD(INDEX_5) :", sqlca->sqlerrd[4], "SEC. FOR STATEMENT");
  }
  if (sqlca->velnomode == sqlmode_ansi) {
    p01xsqlstateget(sqlca);
    char line[15 + sqlstate_length];
    std::memcpy(line, "SQLSTATE   :   ", 15);
    std::memcpy(line + 15, sqlca->sqlstate, sqlstate_length);
    trace_put_line(sqlca, sqlxa, line, sizeof line);
  }
  stamp_line(sqlca, sqlxa, "START  :  DATE :  ", trace->start_date, trace->start_time);
  stamp_line(sqlca, sqlxa, "END    :  DATE :  ", trace->end_date, trace->end_time);

  if (!command_trace_on(sqlca, sqlxa)) return;  // a failed write ended the trace
  if (options.slow_threshold > 0) {
    p01xwrtrmaxsec(sqlca, sqlxa);
  } else if (options.switch_count > 0) {
    trace_count_statement(sqlca, sqlxa);
  }
}
