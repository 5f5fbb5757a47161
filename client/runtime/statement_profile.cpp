// The texts of the profiling orders, their exchanges on the session, and
// the recording of a statement's run.
#include "client/runtime/statement_profile.h"

#include <algorithm>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/session.h"
#include "client/runtime/areas.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/statement_scanner.h"
#include "client/support/database_number.h"

namespace {

// Both the width that p16strcpy copies at most and the width the static assertions below demand;
// the fixed 36-character literals have to change together with it.
inline constexpr int literal_size = 36;
// Each name that language_name returns is exactly this long, because quoted() takes that many
// characters from it without looking for the end of the string.
inline constexpr int language_name_size = 12;
inline constexpr int seconds_size = 12;

// The owner and table the orders address, each piece in its 36-character
// literal.
constexpr char owner_table[] = "       LOCALSYSDBA .SYSPROFILE WHERE";
// The trailing blanks belong to the 36 characters and separate SET from the first column name.
// owner_table ends directly in WHERE instead, so p16del adds a blank itself.
constexpr char update_head[] = "UPDATE LOCALSYSDBA .SYSPROFILE SET  ";
constexpr char insert_table[] = "       LOCALSYSDBA .SYSPROFILE SET  ";
// piece() advances the text by 36 whatever the literal's length, so a shorter literal would leave
// a wrong character in the order and be read past its end. The 1 taken off is the terminating zero
// byte.
static_assert(sizeof owner_table - 1 == literal_size);
static_assert(sizeof update_head - 1 == literal_size);
static_assert(sizeof insert_table - 1 == literal_size);

// The column definitions of the table, written one behind the other.
constexpr const char* table_columns[] = {
    "USERNAME  CHAR  (18) KEY,",     "PROGNAME  CHAR  (18) KEY,",
    "MODNAME   CHAR  (18) KEY,",     "LANGUAGE  CHAR  (12) KEY,",
    "LINENO    FIXED ( 7) KEY,",     "PARSEID   CHAR  (12) BYTE KEY,",
    "STMBEGIN  CHAR  (40),",         "RUNDATE   DATE,",
    "RUNCOUNT     FIXED (10),",      "SECONDS   FIXED (12,3))",
};

// The language of a module language code, blank-padded to 12 characters.
const char* language_name(int16_t language) {
  // p16del and p16key both take the name from here, so rows are deleted under the same name they
  // were written with. Codes that share a name share rows: a DELETE for code 2 also removes rows
  // recorded under code 0, 6 or 8 for that user and program.
  switch (language) {
    case 0: case 2: case 6: case 8: return "PASCAL      ";
    case 1: case 7: case 10: return "COBOL       ";
    case 3: return "C           ";
    case 4: return "PL/I        ";
    case 5: return "FORTRAN     ";
    case 9: return "CALL-INTERF.";
    default: return "UNKNOWN     ";
  }
}

// Client milliseconds as seconds with three decimals: a blank, the digits,
// the point before the last three (".045" for 45), blank-padded to 12. A
// negative count (a clock that went back) counts as 0.
void seconds_field(int32_t milliseconds, char* field) {
  std::memset(field, ' ', seconds_size);
  int32_t m = std::max(milliseconds, 0);
  char digits[10];
  int n = 0;
  // The digits are collected from the last to the first. The loop runs at least once and is then
  // padded to three digits, so 0 gives " .000" and 1234 gives " 1.234". The largest count,
  // 2147483647, gives a blank, ten digits and the point, which fills the 12 characters exactly.
  do {
    digits[n++] = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  while (n < 3) digits[n++] = '0';
  int at = 1;
  while (n > 0) {
    if (n == 3) field[at++] = '.';
    field[at++] = digits[--n];
  }
}

// The text of a profiling order as it is built.
struct profile_text {
  order_packet* packet;

  int32_t length() const { return packet->text_length; }
  void put(const char* bytes, int32_t n) {
    // Text beyond the order's capacity is cut off here, so the copy cannot leave the packet's text
    // and the length never passes order_text_max.
    n = std::clamp<int32_t>(n, 0, order_text_max - length());
    std::memcpy(packet->text + length(), bytes, static_cast<size_t>(n));
    packet->text_length = static_cast<int16_t>(length() + n);
  }
  // Only for zero-terminated literals. Names, numbers and hexadecimal digits carry no end mark and
  // go through the form with a length.
  void put(const char* literal) { put(literal, static_cast<int32_t>(std::strlen(literal))); }
  // A literal's characters as the 36-character pieces of the orders stand.
  void piece(const char* literal) {
    p16strcpy(packet->text, static_cast<int16_t>(length() + 1), literal_size, literal);
    packet->text_length = static_cast<int16_t>(length() + literal_size);
  }
  // The n characters of a field between single quotes, its quotes doubled.
  void quoted(const char* field, int32_t n) {
    put("'");
    // Doubling makes the length depend on the content: O'NEIL becomes 'O''NEIL', and an
    // 18-character name takes from 20 up to 38 characters of the order.
    for (int32_t i = 0; i < n; ++i) {
      put(&field[i], 1);
      if (field[i] == '\'') put("'");
    }
    put("'");
  }
  // "NAME = 'value'" and what follows it.
  void assign(const char* name, const char* field, int32_t n, const char* behind) {
    put(name);
    put(" = ");
    quoted(field, n);
    put(behind);
  }
};

// Drops the text of the previous order, since every put appends at text_length. p16key does
// without it because it continues a text already begun.
profile_text start(order_packet* packet) {
  packet->text_length = 0;
  packet->part_length = 0;
  return profile_text{packet};
}

}  // namespace

void p16strcpy(unsigned char* text, int16_t position, int16_t length, const char* literal) {
  const int32_t n = std::clamp<int32_t>(length, 0, literal_size);
  // Position and length are checked together: a piece that would not fit whole is left out, not
  // shortened as put() does.
  if (position < 1 || position - 1 + n > order_text_max) return;
  std::memcpy(text + position - 1, literal, static_cast<size_t>(n));
}

void p16packetinit(const char* sender_id, order_packet* packet) {
  packet->message_code = 0;
  packet->swap_kind = 2;
  packet->message_type = message_internal_plain;
  std::memcpy(packet->sender_id, sender_id, sizeof packet->sender_id);
  packet->text_length = 0;
  packet->part_length = 0;
  packet->return_code = 0;
  packet->error_position = 0;
}

// The module is not part of the condition, so the rows of all modules of the program go at once.
void p16del(order_packet* packet, const char* user, const char* program, int16_t language) {
  profile_text t = start(packet);
  t.put("DELETE FROM ");
  t.piece(owner_table);
  t.put(" ");
  t.assign("USERNAME", user, profile_name_size, " AND ");
  t.assign("PROGNAME", program, profile_name_size, " AND ");
  t.assign("LANGUAGE", language_name(language), language_name_size, " ");
}

void p16key(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid) {
  // Continues at the current text length, so the caller must have begun the order. The part ends
  // right behind the parse id, with no comma or blank: p16upd closes the order there, while p16ins
  // goes on with a comma.
  profile_text t{packet};
  t.assign("USERNAME", user, profile_name_size, ",");
  t.assign("PROGNAME", program, profile_name_size, ",");
  t.assign("MODNAME", module, profile_name_size, ",");
  t.assign("LANGUAGE", language_name(language), language_name_size, ",");
  t.put("LINENO = ");
  char number[number_field_size];
  // The field has a blank or a minus sign in front, then the digits and blanks up to its full
  // width. It has no zero byte, hence the explicit length in the put.
  p05int4tochr12(line, number);
  t.put(number, number_field_size);
  t.put(",");
  t.put("PARSEID = X'");
  // Two hexadecimal digits for each of the 12 bytes, which makes 24 characters between the quotes.
  char hex[2 * 12];
  uint8_t res = 0;
  s40gbyte(parsid, 1, 12, hex, 1, sizeof hex, res);
  t.put(hex, sizeof hex);
  t.put("'");
}

void p16upd(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid, int32_t milliseconds) {
  profile_text t = start(packet);
  t.piece(update_head);
  // The database does the adding, so the old figures need not be read first. RUNDATE is not
  // touched, so it keeps the date on which the row was inserted.
  t.put("RUNCOUNT = RUNCOUNT + 1,");
  t.put("SECONDS = SECONDS + ");
  char seconds[seconds_size];
  seconds_field(milliseconds, seconds);
  t.put(seconds, seconds_size);
  t.put("KEY ");
  p16key(packet, user, program, module, language, line, parsid);
  t.put(" ");
}

void p16ins(order_packet* packet, const char* user, const char* program, const char* module,
            int16_t language, int32_t line, const unsigned char* parsid, const char* statement,
            int32_t milliseconds) {
  profile_text t = start(packet);
  t.put("INSERT INTO ");
  t.piece(insert_table);
  p16key(packet, user, program, module, language, line, parsid);
  t.put(",");
  // Reads 40 characters whatever the statement's length, so the caller must supply a buffer at
  // least that long.
  t.assign("STMBEGIN", statement, profile_statement_size, ",");
  t.put("RUNDATE = DATE,");
  t.put("RUNCOUNT = 1,");
  t.put("SECONDS = ");
  char seconds[seconds_size];
  seconds_field(milliseconds, seconds);
  t.put(seconds, seconds_size);
  t.put(" ");
}

void p16cre(order_packet* packet) {
  profile_text t = start(packet);
  t.put("CREATE TABLE SYSPROFILE (");
  // The last column definition also carries the parenthesis that closes the list, so a new column
  // has to go in front of it.
  for (const char* column : table_columns) t.put(column);
  t.put(" ");
}

void p16exe(int32_t reference, order_packet* packet, uint8_t* result) {
  char errtext[sql_errtext_width];
  // The length sent is the order header plus the text, taken from text_length, so the text must be
  // complete before this call.
  const auto length = static_cast<int16_t>(order_head_size + packet->text_length);
  sqlarequest(reference, packet, length, errtext, result);
  if (*result != 0) return;
  uint16_t received = 0;
  sqlareceive(reference, packet, &received, errtext, result);
  // A kernel that refuses the order still leaves *result at 0; the refusal shows only in the
  // packet's return code, which the callers test separately.
  if (*result == 0 && !p03replysound(*packet, received)) *result = 1;
}

void p16init(int32_t reference, const char* sender_id, order_packet* packet, const char* user,
             const char* program, int16_t language, uint8_t* result) {
  p16packetinit(sender_id, packet);
  p16del(packet, user, program, language);
  p16exe(reference, packet, result);
}

void p16prof(int32_t reference, const char* sender_id, order_packet* packet, const char* user,
             const char* program, const char* module, int16_t language, int32_t line,
             const unsigned char* parsid, const char* statement, int32_t milliseconds,
             uint8_t* result) {
  // The header is set up anew before each order, because the reply to the previous one was
  // received into the same packet.
  p16packetinit(sender_id, packet);
  p16upd(packet, user, program, module, language, line, parsid, milliseconds);
  p16exe(reference, packet, result);
  // The result is tested first, since without a received reply the return code says nothing. Any
  // nonzero return code leads on to the INSERT, not just one for a missing row.
  if (*result != 0 || packet->return_code == 0) return;
  // The statement's row is not there yet.
  p16packetinit(sender_id, packet);
  p16ins(packet, user, program, module, language, line, parsid, statement, milliseconds);
  p16exe(reference, packet, result);
  if (*result != 0 || packet->return_code == 0) return;
  // Nor is the table.
  p16packetinit(sender_id, packet);
  p16cre(packet);
  // The CREATE's return code is not tested; the INSERT that follows decides what the caller sees.
  // A first run without the table thus takes four exchanges: UPDATE, INSERT, CREATE, INSERT.
  p16exe(reference, packet, result);
  if (*result != 0) return;
  p16packetinit(sender_id, packet);
  p16ins(packet, user, program, module, language, line, parsid, statement, milliseconds);
  p16exe(reference, packet, result);
}

void p16record(sqlcatype* sqlca, sqlxatype* sqlxa, const char* module, int32_t line,
               const char* statement, const unsigned char* parsid) {
  sqlca_packet_area* area = sqlca->areas.packet;
  const sqlca_session_entry* entry = sqlca_current_session(sqlca);
  if (area == nullptr || entry == nullptr || entry->reference == 0) return;
  unsigned char key[12];
  std::memcpy(key, parsid, sizeof key);
  // Without a parse id, statements on the same source line that begin with the same 12 characters,
  // such as "INSERT INTO ", are counted in one row.
  if (std::all_of(key, key + sizeof key, [](unsigned char b) { return b == 0; })) {
    std::memcpy(key, statement, sizeof key);
  }
  // Noted before the profiling exchanges, so that the test below concerns the profiled statement's
  // own outcome. The run is recorded in either case; only the report is left out.
  const bool reported = sqlca->sqlcode != 0;
  uint8_t result = 0;
  p16prof(entry->reference, area->sender_id, &area->packet, entry->user, sqlxa->xa_prog_name,
          module, sqlxa->xa_language, line, key, statement, area->client_ms, &result);
  if (!reported) p03sysproferror(sqlca, result);
}
