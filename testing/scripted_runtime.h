// A scripted SQL runtime for the ODBC driver's unit tests.
//
// The driver reaches every runtime entry that sends an order, and the
// finish, through the record of client/runtime/runtime_calls.h:
//   p10connect sqclstm sqclprs sqclexe p01adscr sqcldrp sqclrel
//   p10putlongdata p10getlongdata p10cancel p10finish
// Library `lorva_scripted_runtime` puts a record of its own in that place
// (install(), or an `Installed` object for the length of a test). It is no
// database: each call is logged with its arguments and answered from a
// script, so that a test shows what the driver sent and drives it down
// paths that a kernel cannot be made to take (700 on the third execute, -8
// on one execute, -705 on one parse).
//
// Every entry first logs the call. A session number outside 1 to 8 then
// gives -806 "DB SESSION NUMBER NOT ALLOWED", as the real runtime does,
// and consumes no answer. Otherwise the entry takes its answer: the one
// given with answer_nth() for this call of the entry, else the next one
// queued with answer() for the entry, else the default `Reply{}` (success,
// nothing else). The result fields of the `sqlca` are reset first
// (p03sqlcaareainit); then the answer's sqlcode, message (at most 70
// characters, sqlerrml without trailing blanks), error position
// (sqlerrd[5]) and rows processed (sqlerrd[2]) are set. Per entry:
//   p10connect      node (64 bytes), database and user (18 bytes) are
//                   written back blank-padded: the answer's values when it
//                   gives them, else the arguments up to their first zero
//                   byte.
//   sqclprs         success: a parse id numbered by the call (bytes 0 to 3
//                   little-endian, never all zero) with the answer's kind
//                   in byte 10; the answer's `fields` (parameters, no
//                   names) are laid out as the kernel's short field infos
//                   (positions consecutive from 1) in the order packet area
//                   and the runtime's own fill (p04sqldsfi) writes them
//                   into the `sqlda`: -712 with the needed count in sqln
//                   when sqlmax is too small. A failed parse hands back a
//                   zero parse id and leaves the `sqlda` alone.
//   p01adscr        success: the answer's `fields` with their names through
//                   the same fill, the host fields of the entries kept.
//   sqclexe         the logged call carries the values at the host
//                   addresses of the input entries (colio 0 or 2); on
//                   success an answer `row` is laid out as a kernel reply
//                   row (each value in the field form of its entry's
//                   colinfo: characters blank-padded, numbers as database
//                   numbers of the entry's digits, NULL as 255) and the
//                   runtime's own output move (p04sqldout) writes it into
//                   the output entries' host variables and indicators, for
//                   every host type it serves (the driver's 0, 1, 2, 3, 6,
//                   7, 15); the row needs a described `sqlda` (sqloutlen
//                   not 0). sqlerrd[2] is then the rows moved (1), unless
//                   the answer sets `rows`.
//   sqcldrp         the parse id is zero afterwards.
//   sessions        as the real runtime records them: a p10connect that
//                   succeeds gives the session entry of `dbno` a reference
//                   (the number itself), a failed one and sqclrel take it
//                   away, and so does an answer of 700, -807, 800 or -813
//                   to any entry (the codes after which the runtime has
//                   released the session).
//   p10putlongdata  the call logs *number and the value at the host address
//                   of that entry; *number := the answer's `next_number`.
//   p10getlongdata  *number below 1: nothing (and no answer taken);
//                   otherwise the answer's `piece` goes into the host
//                   variable of entry *number (types 6: blank-padded, 7:
//                   with a zero byte behind, 15: behind its 2-byte length,
//                   others: the bytes; never more than the entry's
//                   hostvarsize or host length allows) and *number := the
//                   answer's `next_number`.
//   p10finish       frees the long-column area and the companion areas as
//                   the real finish does (so that nothing leaks), sending
//                   nothing.
// The entries need the `sqlca`'s companion areas (p03pointerinit), as the
// driver's `sqlca` always has them, and module language 9.
//
// State is process-wide (a record of plain function pointers carries no
// context); reset() empties log and script, install() resets as well.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct runtime_calls;

namespace scripted_runtime {

enum class Entry {
  connect,      // p10connect
  statement,    // sqclstm
  parse,        // sqclprs
  execute,      // sqclexe
  describe,     // p01adscr
  drop_parsid,  // sqcldrp
  release,      // sqclrel
  put_long,     // p10putlongdata
  get_long,     // p10getlongdata
  cancel,       // p10cancel
  finish,       // p10finish
};
const char* entry_name(Entry entry);  // "sqclprs" and so on

using Parsid = std::array<unsigned char, 12>;

// One parameter or column as the kernel describes it.
struct Field {
  std::string name;             // describe only; blank-padded to 18
  int16_t coltype = 2;          // kernel data type (2 character, 0 fixed, 16 integer, ...)
  int32_t length = 0;           // characters, digits or bytes
  int16_t frac = 0;             // fraction digits of a fixed-point number
  uint8_t mode = 1;             // parse: 0 NOT NULL, 1 NULL allowed
  uint8_t io = 0;               // parse: 0 input, 1 output, 2 both
  int16_t iolength = 0;         // 0: from type and length (characters n + 1, numbers
                                // (n + 1) / 2 + 2, boolean 2, LONG 33)
};

// One result value: NULL, or the text of a character value or of a number
// ("42", "-3.25", "1E10"), or the bytes of a byte value.
struct Value {
  bool null = false;
  std::string text;
};
inline Value null_value() { return Value{true, {}}; }

struct Reply {
  int32_t sqlcode = 0;
  std::string message;
  int32_t error_position = 0;
  std::optional<int32_t> rows;  // sqlerrd[2]
  // p10connect: the values written back (unset: the arguments).
  std::optional<std::string> servernode, serverdb, user;
  // sqclprs: the kind byte of the parse id handed back.
  uint8_t parsid_kind = 0;
  // sqclprs (parameters) and p01adscr (columns).
  std::vector<Field> fields;
  // sqclexe: one result row for the output entries, in entry order.
  std::optional<std::vector<Value>> row;
  // p10putlongdata, p10getlongdata.
  std::string piece;
  int16_t next_number = 0;
};
// An answer that is only a code and its message (700, 70, -8, -705, ...).
inline Reply error_reply(int32_t sqlcode, std::string message = "") {
  Reply r;
  r.sqlcode = sqlcode;
  r.message = std::move(message);
  return r;
}

// A value found at a host address, as the logged call holds it: numbers of
// host types 0 to 3 as decimal text ("%d", "%.9g", "%.17g"), characters of
// types 6 (the host length), 7 (up to the zero byte) and 15 (its 2-byte
// length) as their bytes, any other type as the host length's bytes.
struct Parameter {
  int16_t number = 0;           // entry number, from 1
  int16_t hostvartype = -1;
  bool address = false;         // a host address was given
  int32_t indicator = 0;        // at hostindaddr (0 without one)
  bool null = false;            // indicator -1
  std::string value;
};

struct Call {
  Entry entry = Entry::statement;
  int16_t dbno = 0;
  int32_t internal = 0;         // the sqlxa's internal-statement flag at the call
  int16_t length = 0;           // the length argument as given
  std::string text;             // the statement bytes (length < 1: up to the end sign)
  Parsid parsid{};              // the parse id passed (sqclprs: the one handed back)
  int16_t sqln = -1;            // of the sqlda passed; -1 without one
  int32_t sqlmax = -1;
  std::vector<Parameter> parameters;  // sqclexe: input entries; p10putlongdata: entry *number
  int16_t number = 0;           // p10putlongdata, p10getlongdata: *number on entry
  std::string servernode, serverdb, user, password;  // p10connect, up to their zero bytes
};

// The record that install() puts in place.
const runtime_calls& record();

void install();    // reset() and the scripted record in place of the real one
void uninstall();  // the real record again
void reset();      // empties log, script and the parse id counter

// For the length of a test.
class Installed {
 public:
  Installed() { install(); }
  ~Installed() { uninstall(); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

// Queues the answer of the next unanswered call of `entry`.
void answer(Entry entry, Reply reply);
// The answer of the n-th call (from 1) of `entry` since reset(); it goes
// before the queue.
void answer_nth(Entry entry, int n, Reply reply);

const std::vector<Call>& calls();
// The logged calls of one entry.
std::vector<Call> calls_of(Entry entry);
// The entries called, in order, as their names joined by blanks
// ("p10connect sqclstm sqclprs p01adscr sqclexe sqclrel").
std::string trail();

}  // namespace scripted_runtime
