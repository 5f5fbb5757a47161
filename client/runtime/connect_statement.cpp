// The CONNECT statement analysis, the connect values of host variables and
// the session operations of precompiled modules.
#include "client/runtime/connect_statement.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "client/runtime/areas.h"
#include "client/runtime/database_names.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/macros.h"
#include "client/runtime/module_tables.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/password.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/session_connect.h"
#include "client/runtime/statement_scanner.h"

namespace {

// Set when user and password came together in one host variable, and by the AT and USING clauses.
inline constexpr int16_t connect_kind_analysed = 4;
inline constexpr int name_width = 18;

bool by_name_mode(int16_t mode) { return mode == sqlmode_oracle || mode == sqlmode_zephy; }

// The state of one analysis: the text, the symbol at hand and the scanner's
// extra name character.
struct analysis {
  sqlcatype* sqlca;
  sqlxatype* sqlxa;
  order_packet* packet;
  sqlca_session_entry* entry;
  char extra;
  text_symbol symbol;
  // The user and the password step share this count, so the password is taken from the host
  // variable behind the user's.
  int32_t counter = 0;          // host variables taken so far

  int32_t length() const { return statement_length(packet); }
  text_symbol scan(int32_t start) const { return statement_symbol(packet, start, extra); }
  // Scanning resumes at the position the current symbol names as its successor, so a step that
  // changes the symbol decides where the following steps start.
  void advance() { symbol = scan(symbol.next); }
  bool at(const char* word) const { return statement_keyword(packet, symbol, word, true); }
  // Reporting does not end the analysis: the callers go on to the next clause, and the later tests
  // look at sqlcode.
  void error(uint8_t number) const { p08trruntimeerror(sqlca, sqlxa, number); }
  // The first n characters (at most 18) of a symbol, blank-padded.
  void take(const text_symbol& s, char* field) const {
    std::memset(field, ' ', name_width);
    int32_t n = std::clamp<int32_t>(s.length, 0, name_width);
    // A symbol that does not lie wholly within the text leaves the field blank. Longer names are
    // cut to 18 characters without an error.
    if (s.position >= 1 && s.position + n - 1 <= length()) {
      std::memcpy(field, packet->text + s.position - 1, static_cast<size_t>(n));
    }
  }
  // An unsigned integer symbol, or runtime error 4.
  bool number(const text_symbol& s, int32_t* value) const {
    if (s.kind != symbol_integer) {
      error(rte_invalid_connect);
      return false;
    }
    *value = p05chtoint4(packet->text, s.position, s.length);
    return true;
  }
};

// Scrambles an 18-character password into the session entry and wipes it.
void store_password(sqlca_session_entry* entry, char* password) {
  // The scrambling must come before the wipe, which clears the caller's buffer; callers cannot use
  // the password afterwards.
  p03encrypt(password, entry->cryptname);
  p03wipe(password, name_width);
}

// Step 4: the user part. Returns true when user and password came together.
bool user_part(analysis& a) {
  const bool call = a.sqlxa->xa_language == language_call;
  bool together = false;
  if (a.symbol.kind == symbol_parameter) {
    if (!call) {
      char value[connect_parameter_width];
      p08getconparameter(a.sqlca, a.sqlxa, &a.counter, value);
      const char* slash =
          static_cast<const char*>(std::memchr(value, '/', connect_parameter_width));
      // A lone slash counts as user and password together: the user in the session entry stays as
      // it was and no password is stored.
      if (value[0] == '/' && value[1] == ' ') {
        together = true;
      } else {
        // For SCOTT/TIGER the slash is at index 5, so the user becomes SCOTT and the 18 characters
        // behind the slash, TIGER and blanks, become the password. Without a slash all 40
        // characters count as the user part, of which the first 18 are kept.
        int32_t before = slash != nullptr ? static_cast<int32_t>(slash - value)
                                          : connect_parameter_width;
        field_blank(a.entry->user);
        std::memcpy(a.entry->user, value, static_cast<size_t>(std::min(before, name_width)));
        // Only a slash within the first 19 characters separates a password. With one further back
        // the user is cut to 18 characters and the password is left to the IDENTIFIED BY clause.
        if (slash != nullptr && before < name_width + 1) {
          char password[name_width];
          std::memset(password, ' ', sizeof password);
          int32_t n = std::min(connect_parameter_width - before - 1, name_width);
          std::memcpy(password, slash + 1, static_cast<size_t>(n));
          store_password(a.entry, password);
          together = true;
        }
      }
      // The value may hold the password behind the slash, so it is cleared on each path through
      // this branch.
      p03wipe(value, sizeof value);
    }
  } else {
    a.take(a.symbol, a.entry->user);
  }
  a.advance();
  return together;
}

// Step 6: IDENTIFIED BY and the password.
void password_part(analysis& a) {
  // Without the keyword the symbol stays where it is, for the SQLMODE step to look at.
  if (!a.at("IDENTIFIED")) return;
  a.advance();  // BY, not tested
  a.advance();
  char password[name_width];
  bool taken = false;
  if (a.symbol.kind == symbol_parameter) {
    // For the call interface a marker leaves the scrambled password in the session entry
    // untouched, since the value does not come through a host variable.
    if (a.sqlxa->xa_language != language_call) {
      char value[connect_parameter_width];
      p08getconparameter(a.sqlca, a.sqlxa, &a.counter, value);
      std::memcpy(password, value, name_width);
      p03wipe(value, sizeof value);
      taken = true;
    }
  } else {
    a.take(a.symbol, password);
    taken = true;
  }
  // The buffer is filled only on the paths that set the flag; without this test uninitialised
  // bytes would be scrambled.
  if (taken) store_password(a.entry, password);
  a.advance();
}

// Step 7: SQLMODE and the mode word.
void sqlmode_part(analysis& a) {
  if (!a.at("SQLMODE")) return;
  a.advance();
  const text_symbol word = a.symbol;
  int32_t next = word.next;
  // Precompiled modules may not choose the mode in the statement. The word is still skipped, so
  // the clauses behind it are read.
  if (a.sqlxa->xa_language != language_call) {
    a.error(rte_invalid_connect);
  } else {
    static constexpr struct {
      const char* word;
      int16_t mode;
    } modes[] = {{"CORVAN", sqlmode_corvan}, {"VEL-NO", sqlmode_corvan}, {"DB2", sqlmode_db2},
                 {"ANSI", sqlmode_ansi},     {"ORACLE", sqlmode_oracle}, {"ZEPHY", sqlmode_zephy}};
    int16_t found = sqlmode_unset;
    for (const auto& m : modes) {
      auto n = static_cast<int32_t>(std::strlen(m.word));
      // The bytes of the text are compared from the start of the word, whatever length the scanner
      // gave the symbol. The bound keeps the comparison inside the statement.
      if (word.kind != symbol_end && word.position + n - 1 <= a.length() &&
          std::memcmp(a.packet->text + word.position - 1, m.word, static_cast<size_t>(n)) == 0) {
        found = m.mode;
        // The mode word of mode 1 counts as six characters: VEL-NO is one.
        if (found == sqlmode_corvan) next = word.position + 6;
        break;
      }
    }
    // The first mode named is kept in the communication area, and later connects have to name the
    // same one.
    if (a.sqlca->velnomode == sqlmode_unset) {
      a.sqlca->velnomode = found;
    } else if (a.sqlca->velnomode != found) {
      a.error(rte_different_sqlmodes);
    }
  }
  a.symbol = a.scan(next);
}

// Step 9: LOCK or ISOLATION LEVEL.
void isolation_part(analysis& a, int16_t standard) {
  if (a.at("LOCK")) {
    a.advance();
    if (statement_keyword(a.packet, a.symbol, "NORMAL", false)) {
      a.entry->isolation = 10;
    } else if (statement_keyword(a.packet, a.symbol, "EXPLICIT", false)) {
      a.entry->isolation = 0;
    } else if (statement_keyword(a.packet, a.symbol, "IMPLICIT", false)) {
      a.entry->isolation = 20;
    } else {
      a.error(rte_invalid_connect);
    }
    a.advance();
    return;
  }
  if (!a.at("ISOLATION")) return;
  // The symbol behind ISOLATION is looked at without moving the current one, so that a missing
  // LEVEL leaves the analysis where it was.
  text_symbol level = a.scan(a.symbol.next);
  if (!statement_keyword(a.packet, level, "LEVEL", true)) return;  // left for the later steps
  // Set before the number is read, so an invalid level leaves the standard in force.
  a.entry->isolation = standard;
  a.symbol = a.scan(level.next);
  int32_t value = 0;
  if (a.number(a.symbol, &value)) {
    static constexpr int16_t levels[] = {0, 1, 2, 3, 4, 9, 10, 15, 20, 30};
    // The search uses the 32-bit value, so a number too large for the 16-bit field is refused
    // before the cast could shorten it.
    if (std::find(std::begin(levels), std::end(levels), value) != std::end(levels)) {
      a.entry->isolation = static_cast<int16_t>(value);
    } else {
      a.error(rte_invalid_connect);
    }
  }
  a.advance();
}

// Steps 10 and 11: TIMEOUT n and CACHELIMIT n.
void timeout_part(analysis& a) {
  if (!a.at("TIMEOUT")) return;
  a.advance();
  int32_t ignored = 0;
  // This reading only checks that the symbol is an integer; the field gets its value from the
  // 16-bit conversion.
  if (a.number(a.symbol, &ignored)) {
    a.entry->timeout = p05chrtoint2(a.packet->text, a.symbol.position, a.symbol.length);
  }
  a.advance();
}

// A missing clause or a symbol that is no integer leaves the limit in the session entry unchanged.
void cachelimit_part(analysis& a) {
  if (!a.at("CACHELIMIT")) return;
  a.advance();
  int32_t value = 0;
  if (a.number(a.symbol, &value)) a.entry->cachelimit = value;
  a.advance();
}

// Steps 12 and 13: AT and USING name a session by database name, which only
// the ORACLE and ZEPHY modes know.
void by_name_part(analysis& a, const char* word,
                  void (*clause)(sqlcatype*, sqlxatype*, text_symbol*)) {
  if (!a.at(word)) return;
  if (by_name_mode(a.sqlca->velnomode)) {
    a.sqlca->areas.session->connect_kind = connect_kind_analysed;
    // The clause function receives the current symbol by address, so that it can move it on for
    // the next step.
    clause(a.sqlca, a.sqlxa, &a.symbol);
  } else {
    a.error(rte_invalid_connect);
  }
}

// Appends bytes to the text, the variable part moving with it; runtime
// error 3 when they do not fit (also after an earlier error).
void append(analysis& a, const char* bytes, int32_t n) {
  order_packet* packet = a.packet;
  if (!statement_fits(packet, n)) {
    // The piece is dropped as a whole, and error 3 is raised only while sqlcode is 0, so an
    // earlier error keeps its code.
    if (a.sqlca->sqlcode == 0) a.error(rte_statement_too_long_overflow);
    return;
  }
  int32_t text = packet->text_length;
  // The variable part lies directly behind the text. It has to move up before the new bytes are
  // copied, or they would overwrite it; the ranges may overlap, hence memmove.
  std::memmove(packet->text + text + n, packet->text + text,
               static_cast<size_t>(packet->part_length));
  std::memcpy(packet->text + text, bytes, static_cast<size_t>(n));
  packet->text_length = static_cast<int16_t>(text + n);
}

// Step 15: the text cut before the isolation clause and the options
// written back in their fixed form.
void write_back(analysis& a, int32_t cut) {
  order_packet* packet = a.packet;
  int32_t text = packet->text_length;
  // The cut counts the characters that stay. Everything behind it goes, so CACHELIMIT, AT and
  // USING live on only in the values already stored.
  if (cut < text) {
    std::memmove(packet->text + cut, packet->text + text,
                 static_cast<size_t>(std::max<int16_t>(packet->part_length, 0)));
    packet->text_length = static_cast<int16_t>(cut);
  }
  const sqlca_session_area* area = a.sqlca->areas.session;
  // With -1 no isolation clause is written, though the level stays in the session entry. Otherwise
  // the area's level replaces the statement's in session 1, while other sessions keep their own.
  if (area->initial_isolation != -1) {
    if (a.sqlca->areas.packet->current_session == 1) a.entry->isolation = area->initial_isolation;
    int16_t level = a.entry->isolation;
    if (level >= 0) {
      char piece[] = " ISOLATION LEVEL  0 ";
      // Index 17 holds the tens and index 18 the units: level 15 gives 15, level 3 a blank and 3.
      // The piece is 20 characters long in both cases.
      if (level >= 10) piece[17] = static_cast<char>('0' + (level / 10) % 10);
      piece[18] = static_cast<char>('0' + level % 10);
      append(a, piece, 20);
    }
  }
  if (a.entry->timeout != -1) {
    char piece[8 + number_field_size];
    std::memcpy(piece, "TIMEOUT ", 8);
    p05int2tochr12(a.entry->timeout, piece + 8);
    append(a, piece, sizeof piece);
  }
}

}  // namespace

void p08analyzeconnectstatm(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (sqlca->sqlcode != 0) return;
  order_packet* packet = statement_packet(sqlca);
  if (packet == nullptr || sqlca->areas.session == nullptr) return;
  sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (entry == nullptr) {
    p08trruntimeerror(sqlca, sqlxa, rte_session_number);
    return;
  }
  if (entry->reference != 0) {
    p08trruntimeerror(sqlca, sqlxa, rte_already_connected);
    return;
  }
  int32_t length = statement_length(packet);
  p05up2casebuf(packet->text, 1, length);

  analysis a{sqlca, sqlxa, packet, entry, name_extra(sqlxa->xa_language), {}, 0};
  a.symbol = a.scan(1);
  // This refers to the analysis's current symbol, not to a copy, so it means the first word only
  // until the advance below.
  const text_symbol& first = a.symbol;
  // The second form accepts a host variable written directly against the keyword, as in
  // CONNECT:NAME.
  bool connect = statement_keyword(packet, first, "CONNECT", true) ||
                 (statement_keyword(packet, first, "CONNECT", false) && first.next <= length &&
                  packet->text[first.next - 1] == ':');
  if (!connect) return;
  a.advance();

  if (user_part(a)) {
    sqlca->areas.session->connect_kind = connect_kind_analysed;
  } else {
    password_part(a);
  }
  sqlmode_part(a);
  // The standard level depends on the SQL mode, so it can be chosen only after the SQLMODE step
  // has stored one.
  const int16_t standard = sqlca->velnomode == sqlmode_ansi ? 3 : 10;
  entry->isolation = standard;
  // Taken before the isolation step moves the symbol. In CONNECT A IDENTIFIED BY B ISOLATION LEVEL
  // 15 the clause starts at position 27, so 26 characters stay.
  const int32_t cut = std::max(a.symbol.position - 1, 0);
  isolation_part(a, standard);
  timeout_part(a);
  cachelimit_part(a);
  by_name_part(a, "AT", p08batdbanalyse);
  by_name_part(a, "USING", p08busingdbanalyse);
  // A symbol left over means an unknown or misplaced clause. It is reported only if no earlier
  // step has raised an error.
  if (a.symbol.kind != symbol_end && sqlca->sqlcode == 0) a.error(rte_invalid_connect);
  write_back(a, std::min(cut, static_cast<int32_t>(packet->text_length)));
}

void p08getconparameter(sqlcatype* sqlca, sqlxatype* sqlxa, int32_t* counter, char* value) {
  // Blanked first, so each early return hands back a blank value.
  std::memset(value, ' ', connect_parameter_width);
  if (sqlxa->xa_language == language_call) return;
  const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (statement == nullptr) return;
  int32_t index = statement->first_parameter;
  // A parameter count of zero or less puts the last index before the first, and no host variable
  // is found.
  const int32_t last = statement->first_parameter + statement->parameter_count - 1;
  module_parameter p{};
  // The walk starts at the statement's first parameter each time, because the lookup itself moves
  // the index. With a counter of 1 it runs twice and keeps the second variable.
  for (int32_t taken = 0; taken <= *counter; ++taken) {
    p = index <= last ? p03getparameteraddr(sqlca, sqlxa, &index) : module_parameter{};
    if (p.count == 0) break;
  }
  // Advanced even when no variable was found or its type is refused below, so the next call does
  // not return to this one.
  ++*counter;
  if (p.count == 0) return;
  const auto* bytes = static_cast<const unsigned char*>(p.address);
  host_text text{};
  if (p.host_type == 35 ||
      !sqlxa_host_text(p.host_type, p.element_length, bytes, connect_parameter_width, &text)) {
    p08trruntimeerror(sqlca, sqlxa, rte_invalid_options);
    return;
  }
  const int32_t n = std::clamp(text.length, 0, connect_parameter_width);
  std::memcpy(value, text.characters, static_cast<size_t>(n));
}

void p08nextsession(sqlcatype* sqlca, sqlxatype* sqlxa) {
  if (sqlca->sqlcode != 0 || sqlca->areas.packet == nullptr) return;
  // Has to come first, since the range test and the analysis both work on the session number it
  // may choose.
  if (by_name_mode(sqlca->velnomode)) p08bsetupsession(sqlca, sqlxa);
  if (sqlca->areas.packet->current_session > sqlca_sessions) {
    p08trruntimeerror(sqlca, sqlxa, rte_session_number);
    return;
  }
  p08analyzeconnectstatm(sqlca, sqlxa);
  if (sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa)) {
    // The mark is set even when the analysis raised an error; p08cmdtrace reads it to tell
    // connects apart.
    statement->connect_mark = 3;
  }
  sqlca->areas.packet->packet.message_type = message_plain;
}

void p08relsess(sqlcatype* sqlca, sqlxatype* sqlxa) {
  const sqlxa_statement_entry* statement = sqlxa_current_statement(sqlca, sqlxa);
  if (statement == nullptr || statement->parsid[parsid_kind] != 10 || sqlca->sqlcode != 0) return;
  // The release comes before the session number is cleared, because it acts on the session that is
  // current.
  p03sqlrelease(sqlca);
  if (by_name_mode(sqlca->velnomode)) sqlca->areas.session->connect_kind = 0;
  sqlca->areas.packet->current_session = 0;
}
