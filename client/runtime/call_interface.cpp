// The entries of the call interface: connect, statement, parse, execute,
// drop of a parse id, release, cancel and finish, with the loops around
// their exchanges (one repeat of a statement or parse the kernel answers
// with -8 or -108, the array execute), the statement SQL mode kept in the
// descriptor between parse and execute, the macros, and the end of every
// statement-level entry.
#include "client/runtime/call_interface.h"

#include <cstring>

#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/client_clock.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/long_values.h"
#include "client/runtime/macros.h"
#include "client/runtime/mass_fetch.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/statement_layer.h"
#include "client/runtime/statement_profile.h"
#include "client/runtime/trace_files.h"
#include "client/runtime/trace_writer.h"

namespace {

constexpr int16_t profile_off = 1;
constexpr int32_t server_node_size = 64;
// Width of the database, user and password fields, which are blank-padded and carry no terminator.
// The trace labels written here have the same 18 characters.
constexpr int32_t name_size = 18;

// Tests the options area for null first, so it can be asked before the areas exist. p10stmret and
// p10profend both depend on it: the first fills the profiled text only when the second will read
// it.
bool profiling(const sqlcatype* sqlca) {
  return sqlca->areas.options != nullptr && sqlca->areas.options->profile_kind != profile_off;
}

// The two kernel answers that make p10statement and the parse loop send their statement a second
// time. Other codes end those loops at once.
bool invalid_parsid_code(int32_t code) { return code == -8 || code == -108; }

// The areas must be set up; the session number must name a session. Both
// failures are runtime errors and the entry does nothing else.
bool session_check(sqlcatype* sqlca, int dbno) {
  if (sqlca->areas.packet == nullptr || sqlca->areas.session == nullptr) {
    p08setruntimeerror(sqlca, rte_memory);  // the areas were never set up
    return false;
  }
  if (dbno < 1 || dbno > sqlca_sessions) {
    p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_session_number);
    return false;
  }
  return true;
}

// Session check, the session made current, the trace check.
bool entry_start(sqlcatype* sqlca, int16_t dbno) {
  if (!session_check(sqlca, dbno)) return false;
  sqlca->areas.packet->current_session = dbno;
  p01xtracefilecheck(sqlca, sqlca_xa(sqlca));
  return true;
}

// A field of `size` bytes taken up to its first zero byte (and, with
// `end_sign`, its first "!").
int32_t field_length(const char* field, int32_t size, bool end_sign = false) {
  if (field == nullptr) return 0;
  int32_t n = 0;
  while (n < size && field[n] != '\0' && !(end_sign && field[n] == '!')) ++n;
  return n;
}

// With n = 0 the loop does not run and the result is true, so an absent argument and one of blanks
// are treated alike.
bool blank_or_empty(const char* field, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (field[i] != ' ') return false;
  }
  return true;
}

// A blank-padded copy of the first n bytes into a field of `size`.
void padded(char* field, int32_t size, const char* value, int32_t n) {
  std::memset(field, ' ', static_cast<size_t>(size));
  if (n > size) n = size;
  if (n > 0) std::memcpy(field, value, static_cast<size_t>(n));
}

// The connect values the call gives replace the session's.
void take_arguments(sqlcatype* sqlca, const char* servernode, const char* serverdb,
                    const char* user, const char* password) {
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) return;
  // The database name decides for the node as well. A node given without a database is ignored,
  // while a database given without a node blanks the node, so the old node is not combined with a
  // new database.
  const int32_t db = field_length(serverdb, name_size);
  if (!blank_or_empty(serverdb, db)) {
    padded(entry->serverdb, name_size, serverdb, db);
    padded(entry->servernode, server_node_size, servernode,
           field_length(servernode, server_node_size));
  }
  const int32_t u = field_length(user, name_size);
  if (!blank_or_empty(user, u)) padded(entry->user, name_size, user, u);
  const int32_t p = field_length(password, name_size);
  if (!blank_or_empty(password, p)) {
    // The clear password is held only in this local field, padded to the full width for
    // p03encrypt, and wiped as soon as the encrypted form is in the session entry.
    char clear[name_size];
    padded(clear, name_size, password, p);
    p03encrypt(clear, entry->cryptname);
    p03wipe(clear, sizeof clear);
  }
}

// Releases whichever session current_session names, so p10release and p10finish set it beforehand.
// The code is zeroed first so that what an earlier call left does not look like the outcome of
// this release.
void release_current(sqlcatype* sqlca) {
  sqlca->sqlcode = 0;
  p03release(sqlca);
  if (trace_open(sqlca)) {
    char line[name_size + 1] = "SQCRELEASE DBNO=  ";
    // Index 16 is the first blank after "DBNO="; session 3 gives "SQCRELEASE DBNO=3 ".
    line[16] = static_cast<char>('0' + sqlca->areas.packet->current_session);
    p11trace(sqlca, line);
  }
}

// p10parse and its kin: the parse loop with `again` as it starts.
void parse_loop(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                sqldatype* sqlda, unsigned char* parsid, uint8_t again) {
  p10allparse(sqlca, dbno, length, statement, sqlda, parsid, &again);
}

}  // namespace

// Leaves `profiled` untouched when profiling is off. With a length of 1 or more, at most that many
// bytes are taken; with 0 or less, the text runs to its first zero byte or "!". Either way it is
// cut at profile_statement_size and padded with blanks.
void p10stmret(sqlcatype* sqlca, int16_t length, const char* statement, char* profiled) {
  if (!profiling(sqlca)) return;
  std::memset(profiled, ' ', profile_statement_size);
  const bool given = length >= 1;
  int32_t n = given && length < profile_statement_size ? length : profile_statement_size;
  n = field_length(statement, n, !given);
  if (n > 0) std::memcpy(profiled, statement, static_cast<size_t>(n));
}

void p10profend(sqlcatype* sqlca, const char* profiled, const unsigned char* parsid) {
  if (!profiling(sqlca)) return;
  p03sqlclock(sqlca, clock_add);
  sqlxatype* xa = sqlca_xa(sqlca);
  p16record(sqlca, xa, xa->xa_modul_name, 0, profiled, parsid);
}

// Common end of the statement-level entries. The profile record is written first, while sqlcode
// still has the kernel's sign. Afterwards, in ANSI mode only, 250, 300 and 320 turn negative, so
// 300 is returned as -300; other codes pass unchanged.
void p10ansierror(sqlcatype* sqlca, const char* profiled, const unsigned char* parsid) {
  p10profend(sqlca, profiled, parsid);
  const int32_t code = sqlca->sqlcode;
  if (sqlca->velnomode == sqlmode_ansi && (code == 250 || code == 300 || code == 320)) {
    sqlca->sqlcode = -code;
  }
}

// Copies from the packet to the descriptor. The parse calls it after p11getsqcstm, so that the
// mode found for this statement is still known when the statement is executed later. In the other
// SQL modes the descriptor keeps what it had.
void p10setkamode(sqlcatype* sqlca, sqldatype* sqlda) {
  const int16_t mode = sqlca->velnomode;
  if (sqlda == nullptr || sqlca->areas.packet == nullptr) return;
  if (mode == sqlmode_corvan || mode == sqlmode_db2 || mode == sqlmode_oracle ||
      mode == sqlmode_zephy) {
    sqlda->sqlstmtmode = sqlca->areas.packet->stmt_sqlmode;
  }
}

// The opposite direction, from descriptor to packet. It has to run between p11getsqcstm and
// p11execute, so that the execute goes out with the mode stored at parse time and not with one
// left in the packet by another statement.
void p10getkamode(sqlcatype* sqlca, const sqldatype* sqlda) {
  const int16_t mode = sqlca->velnomode;
  if (sqlda == nullptr || sqlca->areas.packet == nullptr) return;
  if (mode == sqlmode_corvan || mode == sqlmode_db2 || mode == sqlmode_oracle ||
      mode == sqlmode_zephy) {
    sqlca->areas.packet->stmt_sqlmode = sqlda->sqlstmtmode;
  }
}

// A negative length means an implicit connect with the values the session already has; otherwise
// the statement and the arguments supply them. Non-null servernode, serverdb and user are also
// outputs: 64, 18 and 18 bytes are written back without a terminator, so the caller's buffers must
// have those sizes.
void p10connect(sqlcatype* sqlca, int16_t dbno, char* servernode, char* serverdb,
                int16_t length, const char* statement, char* user, const char* password) {
  sqlxatype* xa = sqlca_xa(sqlca);
  xa->xa_language = language_call;
  xa->xa_os_kind = 1;
  p03sqlos(&xa->xa_os_kind);
  sqlca->sqlargline[0] = ' ';
  // A code that an earlier call left behind is no failure of the first
  // contact: a connect after a failed call (the driver's reconnect after a
  // time-out) must go ahead.
  sqlca->sqlcode = 0;
  p01xcheck(sqlca, xa);
  if (sqlca->sqlword188 == 0) sqlca->sqlword188 = 1;
  if (xa->xa_check == 0) {
    padded(xa->xa_prog_name, name_size, "CALLTRAC", 8);
    xa->xa_prog_length = 8;
  }
  if (sqlca->sqlcode != 0) return;  // the first contact failed
  p01xtracefilecheck(sqlca, xa);
  if (sqlca->sqlcode != 0) return;
  xa->xa_stmt_kind = stmt_connect;
  if (!session_check(sqlca, dbno)) return;
  sqlca_areas& a = sqlca->areas;
  a.packet->current_session = dbno;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  // Only session 1 can connect through the options, and only while no_option_connect is 0.
  // connect_kind is 1 just for the duration of such a connect and is set to 2 on the way out,
  // whether the connect worked or not.
  const bool option_connect = dbno == 1 && a.options->no_option_connect == 0;
  a.session->connect_kind = option_connect ? 1 : 0;

  char profiled[profile_statement_size];
  std::memset(profiled, ' ', sizeof profiled);
  if (length < 0) {
    // An unset mode becomes sqlmode_corvan. If another mode is already set, an implicit connect is
    // a runtime error, and the code this leaves keeps the steps below from connecting.
    if (sqlca->velnomode == sqlmode_unset) sqlca->velnomode = sqlmode_corvan;
    if (sqlca->velnomode != sqlmode_corvan) p08trruntimeerror(sqlca, xa, rte_different_sqlmodes);
    entry->state = option_connect ? session_option_connect : session_implicit;
  } else {
    int32_t position = 0;
    p11getsqcstm(sqlca, message_plain, length, statement, &position);
    // Set again because p11getsqcstm works on the statement kind too: p10allparse reads the kind
    // right after that call.
    xa->xa_stmt_kind = stmt_connect;
    take_arguments(sqlca, servernode, serverdb, user, password);
    p08analyzeconnectstatm(sqlca, xa);
    if (sqlca->velnomode == sqlmode_unset) sqlca->velnomode = sqlmode_corvan;
    entry->state = option_connect ? session_option_connect : session_usable;
  }
  // The resolved values go back to the caller before they are checked, so the caller sees them
  // even when a blank database or user then ends the call with rte_implicit_connect.
  if (sqlca->sqlcode == 0) {
    connect_values values{};
    p03gconninfo(sqlca, &values);
    if (servernode != nullptr) std::memcpy(servernode, values.servernode, server_node_size);
    if (serverdb != nullptr) std::memcpy(serverdb, values.serverdb, name_size);
    if (user != nullptr) std::memcpy(user, values.user, name_size);
    if (blank_or_empty(values.serverdb, name_size) || blank_or_empty(values.user, name_size)) {
      p08runtimeerror(sqlca, xa, rte_implicit_connect);
    }
    p03wipe(values.cryptname, sizeof values.cryptname);
  }
  if (sqlca->sqlcode == 0) {
    p03putconnect(sqlca);
    const order_packet& order = a.packet->packet;
    // The profiled text comes from the packet p03putconnect has filled, not from the caller's
    // statement, because an implicit connect need not have one.
    p10stmret(sqlca, order.text_length, reinterpret_cast<const char*>(order.text), profiled);
    p11connect(sqlca);
    a.session->connect_kind = 2;
    p01xprofinit(sqlca, xa);
  }
  a.session->connect_kind = 2;
  const unsigned char none[12] = {};
  p10ansierror(sqlca, profiled, none);
}

// A non-zero sqlcode after the start skips the exchange, but p10ansierror still runs and closes
// the profile entry.
void p10statement(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement) {
  if (!entry_start(sqlca, dbno)) return;
  char profiled[profile_statement_size];
  p10stmret(sqlca, length, statement, profiled);
  if (sqlca->sqlcode == 0) {
    sqlxatype* xa = sqlca_xa(sqlca);
    // At most two passes. Each one reads the statement again from position 0 and resets the kind,
    // since the first pass has used both. If the second pass also ends with -8 or -108, that code
    // goes to the caller.
    for (int pass = 0; pass < 2; ++pass) {
      xa->xa_stmt_kind = stmt_plain;
      int32_t position = 0;
      p11getsqcstm(sqlca, message_plain, length, statement, &position);
      p11statement(sqlca);
      if (!invalid_parsid_code(sqlca->sqlcode)) break;
    }
  }
  const unsigned char none[12] = {};
  p10ansierror(sqlca, profiled, none);
}

// `again` selects the form of the pass and also limits the loop. Started at 0, the passes run with
// 0 and then, after -8 or -108, with 1. Started at 1, there is a single pass. The flag is 0
// whenever the loop ends.
void p10allparse(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                 sqldatype* sqlda, unsigned char* parsid, uint8_t* again) {
  if (!entry_start(sqlca, dbno)) return;
  char profiled[profile_statement_size];
  p10stmret(sqlca, length, statement, profiled);
  sqlxatype* xa = sqlca_xa(sqlca);
  if (sqlca->sqlcode == 0) {
    while (true) {
      int32_t position = 0;
      p11getsqcstm(sqlca, message_parse, length, statement, &position);
      p10setkamode(sqlca, sqlda);
      if (xa->xa_stmt_kind == stmt_fetch || xa->xa_stmt_kind == stmt_ffetch_found) {
        // The result's columns first, then the FETCH with an INTO list for
        // each of them.
        p11describe(sqlca, sqlda, parsid, *again);
        if (sqlca->sqlcode == 0) {
          // The statement is read a second time because the describe comes between the first read
          // and the parse. `position`, as this call leaves it, tells p11fetchdescribe where to
          // work in the text.
          p11getsqcstm(sqlca, message_parse, length, statement, &position);
          p11fetchdescribe(sqlca, sqlda, position);
        }
      }
      if (sqlca->sqlcode == 0) p11parse(sqlca, sqlda, parsid, *again);
      if (!invalid_parsid_code(sqlca->sqlcode)) {
        *again = 0;
        break;
      }
      *again = *again != 0 ? 0 : 1;
      if (*again == 0) break;
    }
    // A parse can succeed and still yield an id whose kind byte marks it as refused. That is
    // turned into a runtime error here, so the caller does not take the zero code as leave to
    // execute it.
    const uint8_t kind = parsid[parsid_kind];
    if (sqlca->sqlcode == 0 && (kind == parsid_kind_refused1 || kind == parsid_kind_refused2)) {
      p08runtimeerror(sqlca, xa, rte_not_in_this_mode);
    }
  }
  p10ansierror(sqlca, profiled, parsid);
}

void p10parse(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid) {
  parse_loop(sqlca, dbno, length, statement, sqlda, parsid, 0);
}

void p10pars1(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid) {
  parse_loop(sqlca, dbno, length, statement, sqlda, parsid, 0);
}

// Starts with `again` at 1, so -8 or -108 is returned after one pass, where p10parse would try
// once more.
void p10parcc(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
              sqldatype* sqlda, unsigned char* parsid) {
  parse_loop(sqlca, dbno, length, statement, sqlda, parsid, 1);
}

// One exchange without a repeat: -8 and -108 go back to the caller, who has to parse again.
// `first` is handed through to p11execute and belongs to the loop in p10forexecute, which keeps it
// across passes.
void p10allexecute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                   sqldatype* sqlda, unsigned char* parsid, uint8_t* first) {
  if (!entry_start(sqlca, dbno)) return;
  char profiled[profile_statement_size];
  p10stmret(sqlca, length, statement, profiled);
  if (sqlca->sqlcode == 0) {
    int32_t position = 0;
    p11getsqcstm(sqlca, message_execute, length, statement, &position);
    p10getkamode(sqlca, sqlda);
    p11execute(sqlca, sqlda, parsid, 0, first);
  }
  p10ansierror(sqlca, profiled, parsid);
}

// A count of 0 is a plain execute, and then `sqlda` may be null. Any other count needs a
// descriptor and one of the three modes that know arrays. `parsid` must not be null when the count
// is 0, since its kind byte is read.
void p10forexecute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                   sqldatype* sqlda, unsigned char* parsid, int16_t count, int16_t start) {
  if (!session_check(sqlca, dbno)) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  xa->xa_stmt_kind = stmt_plain;
  if (sqlda != nullptr) {
    sqlda->sqlloop = count;
    sqlda->sqloffset = start;
  }
  const int16_t mode = sqlca->velnomode;
  const bool arrays = mode == sqlmode_corvan || mode == sqlmode_oracle || mode == sqlmode_zephy;
  p01xtracefilecheck(sqlca, xa);
  if (count != 0 && (!arrays || sqlda == nullptr)) {
    p08runtimeerror(sqlca, xa, rte_not_implemented);
    return;
  }
  uint8_t first = 1;
  if (count == 0 && parsid[parsid_kind] == parsid_kind_mass) xa->xa_stmt_kind = stmt_ffetch;
  if (count > 0) p11checkarraycommand(sqlca, dbno, length, statement, sqlda, parsid, &first);
  // A refused array command ends here with only the time trace, before p10allexecute and so
  // without a profile record.
  if (sqlca->sqlcode != 0) {
    p01xtimetrace(sqlca, xa);
    return;
  }
  // In these two modes a pass may stop partway through the array, and the loop sends the remaining
  // rows. In the other modes one pass is the whole execute.
  const bool rest_passes = mode == sqlmode_oracle || mode == sqlmode_zephy;
  while (true) {
    p10allexecute(sqlca, dbno, length, statement, sqlda, parsid, &first);
    if (!rest_passes || count <= 0 || sqlca->sqlcode != 0) break;
    // With count 10 and sqlerrd[2] at 3, rest is 3, so the next pass takes 7 rows from offset 3.
    // If the counter then reads 10, rest is 0, the descriptor is back at 10 rows from offset 0,
    // and the loop ends.
    int32_t rest = sqlca->sqlerrd[2] % count;
    // The remainder of a negative counter is negative in C++; -3 with count 10 becomes 7, which
    // keeps the offset inside the array.
    if (rest < 0) rest += count;
    sqlda->sqlloop = count - rest;
    sqlda->sqloffset = rest;
    if (rest < 1 || rest > count - 1) break;
  }
}

void p10execute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
                sqldatype* sqlda, unsigned char* parsid) {
  p10forexecute(sqlca, dbno, length, statement, sqlda, parsid, 0, 0);
}

void p10dropparsid(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid) {
  if (!session_check(sqlca, dbno)) return;
  sqlca->areas.packet->current_session = dbno;
  sqlca->sqlcode = 0;
  // The trace shows the id as it was before the drop, so it is copied first: both drop calls
  // receive the caller's bytes in writable form.
  unsigned char dropped[12];
  std::memcpy(dropped, parsid, sizeof dropped);
  p01bdrop_parsid(sqlca, sqlca_xa(sqlca), parsid);
  p03dropparsid(sqlca, sqlca_xa(sqlca), parsid);
  if (trace_open(sqlca)) {
    p11trace(sqlca, "SQCDROPPARSID     ");
    p11pparsidtrace(sqlca, sqlca_xa(sqlca), dropped, 0);
  }
}

void p10release(sqlcatype* sqlca, int16_t dbno) {
  if (!session_check(sqlca, dbno)) return;
  sqlca->areas.packet->current_session = dbno;
  release_current(sqlca);
}

// Leaves sqlcode as it was before p03cancel, unlike the release and the drop of a parse id, which
// zero it.
void p10cancel(sqlcatype* sqlca, int16_t dbno) {
  if (!session_check(sqlca, dbno)) return;
  sqlca->areas.packet->current_session = dbno;
  p03cancel(sqlca);
}

namespace {

// One LONG step of the call interface: with the values of that direction
// open (`saved_count` of the long-column area's saved counters not 0), the
// session current, the trace's label and parse id, the step, and with the
// transfer complete (*number 0) the time trace and the area's reset;
// otherwise *number 0 and nothing sent.
void long_step(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
               const unsigned char* parsid, int saved_count, int16_t trace_kind,
               void (*step)(sqlcatype*, sqlxatype*, int16_t*, sqldatype*)) {
  if (!session_check(sqlca, dbno)) return;
  sqlxatype* xa = sqlca_xa(sqlca);
  const sqlca_long_area* area = sqlca->areas.long_area;
  if (area == nullptr || area->buffer == nullptr || area->saved[saved_count] == 0) {
    *number = 0;
    return;
  }
  sqlca->areas.packet->current_session = dbno;
  p03sqlcaareainit(sqlca);
  p01xtracefilecheck(sqlca, xa);
  p11againtrace(sqlca, xa, trace_kind, 0);
  if (parsid != nullptr) p11pparsidtrace(sqlca, xa, parsid, 1);
  step(sqlca, xa, number, sqlda);
  // A number other than 0 means the transfer goes on in a later call, so the long-column area must
  // keep its state and is not reset yet.
  if (*number != 0) return;
  p01xtimetrace(sqlca, xa);
  p01dlvcinit(sqlca);
}

}  // namespace

void p10putlongdata(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                    const unsigned char* parsid) {
  // Writing looks at saved counter 0, reading at counter 1, so a put does nothing while only
  // values to be read are open, and the reverse.
  long_step(sqlca, dbno, number, sqlda, parsid, 0, 5, long_put_step);
}

void p10getlongdata(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                    const unsigned char* parsid) {
  // Without a column number there is nothing to read; the call returns before the session check
  // and leaves both sqlcode and the number alone.
  if (*number < 1) return;
  long_step(sqlca, dbno, number, sqlda, parsid, 1, 6, long_get_step);
}

// Macro numbers start at 1, and one outside the table is ignored without an error. `text` must
// have macro_value_size readable bytes, because the trimming starts from the far end and does not
// look for a terminator.
void p10setmacro(sqlcatype* sqlca, int16_t number, const char* text) {
  sqlca_macro_table* table = sqlca->areas.macros;
  if (table == nullptr || number < 1 || number > sqlca_macros) return;
  // The counter moves on every valid call, even when the text is the same. At 2147483645 it jumps
  // to -2147483646, which avoids signed overflow and still gives a value different from the one
  // before.
  if (table->change_counter < 2147483645) {
    ++table->change_counter;
  } else {
    table->change_counter = -2147483646;
  }
  // Trailing zero bytes go first, then the blanks before them: "AB", two blanks and zeros to the
  // end give length 2. A field of zeros or blanks gives length 0 and a blank text.
  int32_t n = macro_value_size;
  while (n > 0 && text[n - 1] == '\0') --n;
  while (n > 0 && text[n - 1] == ' ') --n;
  sqlca_macro& macro = table->entries[number - 1];
  std::memset(macro.text, ' ', sizeof macro.text);
  std::memcpy(macro.text, text, static_cast<size_t>(n));
  macro.length = static_cast<int16_t>(n);
}

// Releases come first because they need the packet and the session area; the memory is freed last,
// and also when those areas were never set up. Each release zeroes sqlcode, so a failure in one
// session does not outlast the release of the next.
void p10finish(sqlcatype* sqlca) {
  sqlca_areas& a = sqlca->areas;
  if (a.packet != nullptr && a.session != nullptr) {
    for (int16_t dbno = 1; dbno <= sqlca_sessions; ++dbno) {
      const sqlca_session_entry* entry = sqlca_session(sqlca, dbno);
      // Entries with reference 0 have no session to release and are skipped.
      if (entry == nullptr || entry->reference == 0) continue;
      a.packet->current_session = dbno;
      release_current(sqlca);
    }
    if (trace_open(sqlca)) p11trace(sqlca, "SQCFINISH         ");
    // The slow-statement trace's real file goes with the trace file.
    p01xfinishtrace(sqlca);
  }
  p01elvcfree(sqlca);
  p03pointerfree(sqlca);
}

// The sqcl entries pass their arguments on unchanged and return nothing; the outcome is in sqlca,
// as with the p10 entry behind each.
void sqclstm(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement) {
  p10statement(sqlca, dbno, length, statement);
}
void sqclprs(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid) {
  p10parse(sqlca, dbno, length, statement, sqlda, parsid);
}
void sqclexe(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid) {
  p10execute(sqlca, dbno, length, statement, sqlda, parsid);
}
// The array form of sqclexe, which itself always runs with a count and start of 0.
void sqclexf(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid, int16_t count, int16_t start) {
  p10forexecute(sqlca, dbno, length, statement, sqlda, parsid, count, start);
}
void sqclmcr(sqlcatype* sqlca, int16_t number, const char* text) {
  p10setmacro(sqlca, number, text);
}
void sqcldrp(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid) {
  p10dropparsid(sqlca, dbno, parsid);
}
void sqclrel(sqlcatype* sqlca, int16_t dbno) { p10release(sqlca, dbno); }
void sqclfin(sqlcatype* sqlca) { p10finish(sqlca); }
