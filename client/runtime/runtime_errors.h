// Runtime errors: the errors the SQL runtime finds by itself. Each is a
// number 1 to 82 that stands for a fixed sqlcode and a fixed upper-case
// message (a few numbers are warnings instead). Raising one fills the
// communication area as a kernel reply with that code would and then runs
// the common reply processing, so that callers, the trace and the driver
// see runtime errors and kernel errors alike. Every other part of the
// runtime names its errors by these numbers.
#pragma once

#include <cstdint>

#include "client/support/warnings.h"

struct sqlcatype;
struct sqlxatype;

inline constexpr uint8_t runtime_error_count = 82;
inline constexpr int runtime_message_width = 50;

// Numbers that other parts of the runtime raise by name.
inline constexpr uint8_t rte_not_in_this_mode = 1;
inline constexpr uint8_t rte_statement_too_long_overflow = 3;
inline constexpr uint8_t rte_invalid_connect = 4;
inline constexpr uint8_t rte_session_number = 5;
inline constexpr uint8_t rte_sysprofile_code = 7;
inline constexpr uint8_t rte_implicit_connect = 8;
inline constexpr uint8_t rte_incompatible_types = 9;
inline constexpr uint8_t rte_null_not_allowed = 10;
inline constexpr uint8_t rte_invalid_input = 11;
inline constexpr uint8_t rte_input_overflow = 12;
inline constexpr uint8_t rte_truncated = 13;
inline constexpr uint8_t rte_input_too_long = 14;
inline constexpr uint8_t rte_missing_macro = 21;
inline constexpr uint8_t rte_missing_user = 23;
inline constexpr uint8_t rte_missing_address = 24;
inline constexpr uint8_t rte_connection_down = 26;
inline constexpr uint8_t rte_not_implemented = 27;
inline constexpr uint8_t rte_missing_indicator = 29;
inline constexpr uint8_t rte_invalid_output = 30;
inline constexpr uint8_t rte_output_overflow = 31;
inline constexpr uint8_t rte_output_null = 32;
inline constexpr uint8_t rte_parameter_not_allowed = 33;
inline constexpr uint8_t rte_parameter_list_short = 35;
inline constexpr uint8_t rte_invalid_options = 36;
inline constexpr uint8_t rte_connect_failed = 44;
inline constexpr uint8_t rte_serverdb_restart = 45;
inline constexpr uint8_t rte_connection_released = 46;
inline constexpr uint8_t rte_not_yet_available = 47;
inline constexpr uint8_t rte_must_restart = 48;
inline constexpr uint8_t rte_inactivity_timeout = 49;
inline constexpr uint8_t rte_statement_too_long = 50;
inline constexpr uint8_t rte_set_format = 52;
inline constexpr uint8_t rte_too_many_parameters = 55;
inline constexpr uint8_t rte_too_many_users = 56;
inline constexpr uint8_t rte_trace_close = 57;
inline constexpr uint8_t rte_trace_open = 58;
inline constexpr uint8_t rte_trace_write = 59;
inline constexpr uint8_t rte_unknown_data_type = 60;
inline constexpr uint8_t rte_unknown_sysprofile = 61;
inline constexpr uint8_t rte_use_statement = 62;
inline constexpr uint8_t rte_corvan_sqlda_only = 63;
inline constexpr uint8_t rte_invalid_count = 65;
inline constexpr uint8_t rte_value_buffer_short = 66;
inline constexpr uint8_t rte_already_connected = 71;
inline constexpr uint8_t rte_missing_indicator_variable = 73;
inline constexpr uint8_t rte_different_sqlmodes = 74;
inline constexpr uint8_t rte_memory = 77;
inline constexpr uint8_t rte_invalid_escape = 81;
inline constexpr uint8_t rte_unterminated = 82;

// The table itself: sets sqlcode (error rows) and sqlerrml in `sqlca`,
// hands back the 50-character message (blank-padded) and the warning set
// (empty for error rows), and performs the row's side effects on the entry
// of the current session (23: state 8; 26, 45, 46, 48, 49: reference 0).
// Number 0 and numbers above 82 give -899 "ERROR UNKNOWN". Rows 6, 54 and
// 55 depend on the module language copied into the image (word 406), row
// 14 on the SQL mode, row 7 on the return code of the last reply.
void p08seterror(sqlcatype* sqlca, uint8_t error, char* message, warning_flags* warnings);

// Fills the communication area and the reply fields of the order packet
// area (return code, warning word, text) from the table, without the reply
// processing. For use where the order packet itself is being built.
void p08setruntimeerror(sqlcatype* sqlca, uint8_t error);

// Raises the error: p08setruntimeerror, then the reply processing
// (p03returncodeget) on the same areas. Callers test sqlcode afterwards.
void p08runtimeerror(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error);

// Raises the error behind the command trace of the current statement: the
// command trace (command_trace.h), for errors 4 and 71 a line " CONNECT  : "
// continued by the statement text, then p08runtimeerror. Used by the
// statement analyses (CONNECT, macros, sessions by database name), so that
// the offending statement stands in the trace ahead of the error line. The
// statement text stays as it was (the message does not go over it), so
// that an analysis can go on after the error.
void p08trruntimeerror(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error);

// The runtime's allocator: the runtime environment's sqlallocat, under the
// two names the runtime's callers use.
void p08allocat(uint32_t size, void** address, uint8_t* ok);
inline constexpr auto& p08a1llocat = p08allocat;

