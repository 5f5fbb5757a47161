// The table of runtime errors and their raising into the communication
// area and the reply fields of the order packet area.
#include "client/runtime/runtime_errors.h"

#include <cstring>

#include "client/rte/memory.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/statement_scanner.h"

namespace {

// Side effects of a row on the current session's entry.
enum class effect : uint8_t { none, implicit_state, clear_reference };

// One entry of the error table. An entry's place in rows is its error number, so a new one can
// only go at the end, together with a higher runtime_error_count; an insertion in the middle would
// renumber everything behind it.
struct row {
  // Mostly negative. The few positive codes, such as 700 and 800, follow the same path, since
  // errors are told from warnings by a code other than 0. Each value must fit 16 bits, because it
  // is also stored as the reply's return code.
  int32_t sqlcode;
  // The length reported to the program, 40 or 50, and not the length of the text: a shorter text
  // is filled up with blanks. It is also the number of bytes copied out of the message buffer, so
  // it must not exceed runtime_message_width.
  int16_t sqlerrml;
  // Copied by its string length into a buffer of runtime_message_width bytes, so no text may be
  // longer than 50 characters.
  const char* message;
  // Applied only when a current session exists; otherwise the error is raised without it.
  effect on_session;
};

// Rows 1 to 82; rows whose text depends on the call are completed below.
// Rows 13 and 32 are warnings (their code is not used).
constexpr row rows[runtime_error_count + 1] = {
    {-899, 40, "ERROR UNKNOWN", effect::none},  // 0 and every number above 82
    {-101, 40, "COMMAND NOT AVALIBLE IN THIS MODE", effect::none},
    {-745, 40, "CMD QUERY LINE IS TOO LONG", effect::none},
    {-706, 40, "SQL STATEMENT TOO LONG (BUFFER OVERFLOW)", effect::none},
    {-707, 40, "INVALID CONNECT STATEMENT SYNTAX", effect::none},
    {-806, 40, "DB SESSION NUMBER NOT ALLOWED", effect::none},
    {-703, 50, "DUPLICATE FETCH STATEM.WITH MFETCH-OPT.NOT ALLOWED", effect::none},
    {-720, 50, "SQLCODE         COMES FROM SYSPROFILE COMMAND", effect::none},
    {-711, 50, "IMPLICIT CONNECT : MISSING USER OR SERVERDB", effect::none},
    {-817, 40, "INCOMPATIBLE DATA TYPES", effect::none},
    {-801, 40, "INPUT PARAMETER CANNOT BE NULL VALUE", effect::none},
    {-802, 40, "INVALID NUMERIC INPUT PARAMETER VALUE", effect::none},
    {-751, 40, "NUMERIC INPUT PARAMETER OVERFLOW", effect::none},
    {0, 0, "", effect::none},  // 13: warning
    {-743, 40, "INPUT STRING VARIABLE TOO LONG", effect::none},
    {-713, 40, "INVALID APPL NAME OR RESULT TABLENAME", effect::none},
    {-9801, 40, "INVALID COMMAND STATE", effect::none},
    {-820, 40, "DECLARE STATEMENT IS WRONG", effect::none},
    {-728, 40, "INVALID SQLPL  OR FORM SYNTAX", effect::none},
    {-716, 40, "PARAMETER ONLY IN PARM ALLOWED", effect::none},
    {-805, 40, "PROGRAM MUST BE PRECOMPILED", effect::none},
    {-818, 40, "MISSING MACRO PARAMETER INITIALIZATION", effect::none},
    {-701, 40, "MISSING DESCRIBE STATEMENT", effect::none},
    {-715, 40, "MISSING USERNAME OR PASSWORD FOR CONNECT", effect::implicit_state},
    {-702, 40, "MISSING VARIABLE ADDRESS IN SQLDA", effect::none},
    {-718, 40, "FOR ATTR EXISST NO FORM VAR CLAUSE", effect::none},
    {-807, 40, "CONNECTION DOWN,  SESSION RELEASED", effect::clear_reference},
    {-808, 40, "NOT YET IMPLEMENTED", effect::none},
    {-704, 50, "FETCH STATEMENT ONLY WITHOUT MFETCH OPTION ALLOWED", effect::none},
    {-809, 50, "MISSING INDICATOR. OUTPUT PARAM. WITH NULL VALUE", effect::none},
    {-9806, 40, "INVALID OUTPUT VALUE", effect::none},
    {-811, 40, "NUMERIC OUTPUT PARAMETER OVERFLOW", effect::none},
    {0, 0, "", effect::none},  // 32: warning
    {-819, 40, "PARAMETER IN SQL STATEMENT NOT ALLOWED", effect::none},
    {-804, 40, "PARAMETER LIST TOO LONG", effect::none},
    {-812, 40, "PARAMETER LIST TOO SHORT", effect::none},
    {-883, 40, "INVALID RUNTIME OPTIONS", effect::none},
    {-897, 40, "INVALID ACCEPT KEYS", effect::none},
    {-725, 40, "INVALID FORM OPTION ATTR", effect::none},
    {-896, 40, "INVALID FORM OPTIONS", effect::none},
    {-727, 40, "INVALID FRAME OPTIONS", effect::none},
    {-717, 40, "INVALID PARAMETERSPEC", effect::none},
    {-764, 40, "INVALID VARS SPECIFICATION", effect::none},
    {-898, 40, "INVALID PRINT OPTIONS", effect::none},
    {-709, 40, "CONNECT FAILED, CHECK SERVERDB", effect::none},
    {800, 40, "IMPLICIT SERVERDB RESTART", effect::clear_reference},
    {-807, 40, "CONNECTION DOWN,  SESSION RELEASED", effect::clear_reference},
    {-708, 40, "SERVERDB SYSTEM NOT YET AVAILABLE", effect::none},
    {-813, 40, "SERVERDB MUST BE RESTARTED", effect::clear_reference},
    {700, 50, "COMMAND INACTIVITY TIMEOUT (WORK ROLLED BACK)", effect::clear_reference},
    {-706, 40, "SQL STATEMENT TOO LONG", effect::none},
    {-710, 40, "MISSING SELECT PARSID", effect::none},
    {-9808, 40, "SET FORMAT ERROR", effect::none},
    {-714, 40, "INVALID EXEC COMMAND", effect::none},
    {-705, 50, "TOO MANY FETCH STATEMENTS WITH MFETCH OPTION", effect::none},
    {-893, 40, "TOO MANY HOSTVARIABLES", effect::none},
    {-9807, 40, "TOO MANY USERS", effect::none},
    {-814, 40, "TRACE FILE CLOSE ERROR", effect::none},
    {-815, 40, "TRACE FILE OPEN ERROR", effect::none},
    {-816, 40, "TRACE FILE WRITE ERROR", effect::none},
    {-9803, 40, "UNKNOWN DATA TYPE", effect::none},
    {-719, 40, "UNKNOWN LOCALSYSUSER.SYSPROFILE TABLE", effect::none},
    {-744, 40, "USE PROCEDURE SQCSTATEMENT", effect::none},
    {-810, 50, "COMMAND ONLY WITH CORVAN-SQLDA IMPLEMENTED", effect::none},
    {-821, 40, "UNKNOWN COLUMNID", effect::none},
    {-856, 40, "INVALID NUMBER OF COUNT", effect::none},
    {-747, 40, "VALUE BUFFER IS TOO SHORT", effect::none},
    {802, 40, "NUMERIC OPERATION  EXCEPTION ERROR", effect::none},
    {-749, 40, "FFETCH POS (:PARAMETER) ONLY ALLOWED", effect::none},
    {-750, 40, "FFETCH AND FETCH MIX NOT ALLOWED", effect::none},
    {-7026, 40, "COMMAND NOT ALLOWED WITHOUT PREVIOUS FET", effect::none},
    {-752, 40, "SESSION ALREADY CONNECTED", effect::none},
    {-753, 40, "OUTPUT PARAMETER WITH CONST TYPE", effect::none},
    {-884, 40, "MISSING INDICATOR VARIABLE", effect::none},
    {-756, 40, "DIFFERENT SQLMODES NOT ALLOWED", effect::none},
    {-757, 40, "XUSER FILE OPEN ERROR", effect::none},
    {-880, 40, "UNKNOWN STATEMENT NAME", effect::none},
    {-760, 40, "MEMORY ALLOCATION FAILED", effect::none},
    {-761, 40, "AREA SIZE IS TOO SMALL", effect::none},
    {-765, 40, "UNKNOWN VELNO DATA TYPE(CHECK KERNEL,PRE", effect::none},
    {-766, 40, "MISSING HOSTCOLSIZE IN SQLDA", effect::none},
    {-768, 40, "INVALID ESCAPE VALUE", effect::none},
    {-767, 40, "UNTERMINATED C STRING", effect::none},
};

// The call interface's forms of the rows that depend on the language.
constexpr row call_rows[] = {
    {-703, 50, "DUPLICATE FFETCH STATEMENT FOR SAME SELECT", effect::none},     // 6
    {-705, 50, "TOO MANY FFETCH STATEMENTS", effect::none},                     // 54
    {-712, 40, "TOO MANY PARAMETERS, SQLMAX TOO SHORT", effect::none},          // 55
};

const row& row_of(const sqlcatype* sqlca, uint8_t error) {
  // Comes first, so that the index is in range whatever number a caller passes: 83 or 200 both end
  // at row 0, "ERROR UNKNOWN".
  if (error > runtime_error_count) error = 0;
  // The call interface replaces three texts, and for number 55 the code as well: -712 instead of
  // -893.
  if (sqlca->sqlcaxa.xa_language == language_call) {
    if (error == 6) return call_rows[0];
    if (error == 54) return call_rows[1];
    if (error == 55) return call_rows[2];
  }
  return rows[error];
}

// The warning rows: sqlwarn0 and the row's flag.
void set_warning(sqlcatype* sqlca, int flag, warning_flags* warnings) {
  // The zero length is what makes p08setruntimeerror skip the message copy and leave the reply's
  // return code alone. sqlcode is not touched, so an earlier error stays in place.
  sqlca->sqlerrml = 0;
  sqlca->sqlwarn[0] = 'W';
  // Flag 1 sets sqlwarn0 and sqlwarn1 and hands back the set of warnings 0 and 1, the same
  // information in the form the reply carries.
  sqlca->sqlwarn[flag] = 'W';
  *warnings = static_cast<warning_flags>(warning_flag(0) | warning_flag(flag));
}

}  // namespace

void p08seterror(sqlcatype* sqlca, uint8_t error, char* message, warning_flags* warnings) {
  sqlca->sqlerrml = 40;
  *warnings = 0;
  // The buffer must hold at least 50 bytes. It is blank-filled and never gets a zero byte, so
  // callers have to use sqlerrml for its length.
  std::memset(message, ' ', runtime_message_width);
  bool mode_warns = sqlca->velnomode == sqlmode_oracle || sqlca->velnomode == sqlmode_zephy;
  // Both warning cases return before the table is read. For number 14 the SQL mode decides: in
  // ORACLE and ZEPHY mode an input that is too long is a warning like a truncation, elsewhere it
  // is error -743.
  if (error == rte_truncated || (error == rte_input_too_long && mode_warns)) {
    set_warning(sqlca, 1, warnings);
    return;
  }
  // A null output value is a warning in every mode and uses flag 3.
  if (error == rte_output_null) {
    set_warning(sqlca, 3, warnings);
    return;
  }
  const row& r = row_of(sqlca, error);
  sqlca->sqlcode = r.sqlcode;
  sqlca->sqlerrml = r.sqlerrml;
  std::memcpy(message, r.message, std::strlen(r.message));
  sqlca_session_entry* session = sqlca_current_session(sqlca);
  if (session != nullptr) {
    // A direct change of the session's own entry: it outlasts this call and is seen by the next
    // order on that session.
    if (r.on_session == effect::implicit_state) session->state = 8;
    if (r.on_session == effect::clear_reference) session->reference = 0;
  }
  if (error == rte_sysprofile_code && sqlca->areas.packet != nullptr) {
    char field[number_field_size];
    // Reads the return code of the last reply, which p08setruntimeerror overwrites with -720 only
    // after this function has returned; the order must stay so.
    p05int2tochr12(sqlca->areas.packet->packet.return_code, field);
    // Six characters hold the longest 16-bit code, a sign and five digits. They fall into the gap
    // behind "SQLCODE", so the words "COMES FROM" keep their place.
    std::memcpy(message + 9, field, 6);  // characters 10 to 15
  }
}

void p08setruntimeerror(sqlcatype* sqlca, uint8_t error) {
  char message[runtime_message_width];
  warning_flags warnings = 0;
  // Has to run before the reply fields are written, since number 7 takes its text from the old
  // return code.
  p08seterror(sqlca, error, message, &warnings);
  order_packet* reply = sqlca->areas.packet != nullptr ? &sqlca->areas.packet->packet : nullptr;
  if (reply != nullptr) {
    uint16_t word = 0;
    // Packs the set into the word that p03returncodeget unpacks again. For an error the word stays
    // 0, which also wipes the position left by an earlier reply.
    if (warnings != 0) s25pwarn(warnings, word);
    reply->error_position = static_cast<int16_t>(word);
  }
  // Warnings fail this test through their zero length, even when an older sqlcode is still set.
  // For them only the warning word changes, and the reply keeps its return code and text.
  if (sqlca->sqlcode != 0 && sqlca->sqlerrml != 0) {
    auto n = static_cast<size_t>(sqlca->sqlerrml);
    // Only the first 40 or 50 bytes of sqlerrmc are written; the bytes behind them keep what they
    // held, so sqlerrml marks where the message ends.
    std::memcpy(sqlca->sqlerrmc, message, n);
    if (reply != nullptr) {
      // The reply text shares the packet with the statement, so the message replaces the
      // statement's first 40 or 50 bytes. A caller that still needs the text has to keep a copy,
      // as p08trruntimeerror does.
      std::memcpy(reply->text, sqlca->sqlerrmc, n);
      reply->return_code = static_cast<int16_t>(sqlca->sqlcode);
    }
  }
}

void p08runtimeerror(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error) {
  // Fills sqlcode before the reply processing, which therefore does not fetch the message a second
  // time. A warning reaches sqlwarn through the packed word, provided the reply's return code is
  // 0.
  p08setruntimeerror(sqlca, error);
  p03returncodeget(sqlca, sqlxa);
}

void p08trruntimeerror(sqlcatype* sqlca, sqlxatype* sqlxa, uint8_t error) {
  // The statement must be traced before the error is raised: the reply processing writes the
  // "SQLCODE: " line, and by then the message has gone over the start of the text.
  p08cmdtrace(sqlca, sqlxa);
  if ((error == rte_invalid_connect || error == rte_already_connected) &&
      command_trace_on(sqlca, sqlxa)) {
    // Starts an empty trace line; the name fills its first 12 characters and the statement text
    // continues it.
    sqlca->areas.trace->line_length = 0;
    p08puttracename(sqlca, sqlxa, " CONNECT  : ", 12, 0);
    p08varparttrace(sqlca, sqlxa);
  }
  // The reply text that the error fills is the text of the statement under
  // analysis, which the analysis goes on reading: it is kept.
  order_packet* packet = sqlca->areas.packet != nullptr ? &sqlca->areas.packet->packet : nullptr;
  // 50 bytes are enough, because no row copies a longer message into the packet. Only the text is
  // put back; the return code and the error position keep the values of the error.
  unsigned char kept[runtime_message_width];
  if (packet != nullptr) std::memcpy(kept, packet->text, sizeof kept);
  p08runtimeerror(sqlca, sqlxa, error);
  if (packet != nullptr) std::memcpy(packet->text, kept, sizeof kept);
}

void p08allocat(uint32_t size, void** address, uint8_t* ok) { sqlallocat(size, address, ok); }
