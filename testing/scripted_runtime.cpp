// The scripted SQL runtime: the call log, the script and the entries of
// the record that stands in for the real runtime's.
#include "testing/scripted_runtime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"
#include "client/runtime/runtime_errors.h"
#include "client/runtime/value_moves.h"
#include "client/support/database_number.h"
#include "client/support/number_text.h"

namespace scripted_runtime {
namespace {

// Plays the SQL runtime from a script: a test calls install(), sets replies with answer() or
// answer_nth(), runs the client code, then reads calls() or trail(). An entry logs its arguments
// before it takes a reply, whose codes go to the SQLCA; descriptions and rows are laid out in the
// order packet and moved on by the runtime's own routines. Log, replies and counters share one
// global state without a lock, so calls must come from one thread at a time.
constexpr int entry_count = static_cast<int>(Entry::finish) + 1;
// Indexed by the numeric value of Entry, so the order here must follow the enumerators.
constexpr const char* names[entry_count] = {
    "p10connect", "sqclstm", "sqclprs",        "sqclexe",        "p01adscr",  "sqcldrp",
    "sqclrel",    "p10putlongdata", "p10getlongdata", "p10cancel", "p10finish",
};

// Replies wait either in a first-in, first-out queue per entry or in `nth` under the pair of entry
// index and call number. `made` counts the replies taken, not the calls logged: a call turned away
// before next_answer() does not advance it.
struct State {
  std::vector<Call> log;
  std::deque<Reply> queued[entry_count];
  std::map<std::pair<int, int>, Reply> nth;
  int made[entry_count] = {};
  uint32_t parse_counter = 0;
};
State state;

int index_of(Entry e) { return static_cast<int>(e); }

// ---- Logging -------------------------------------------------------------------------

std::string bounded_text(const char* text, int16_t length) {
  if (text == nullptr) return {};
  // A positive length is taken as it is, with no search for an end mark or a zero byte; zero and
  // negative lengths go to the scan below.
  if (length >= 1) return std::string(text, static_cast<size_t>(length));
  // Up to the first "!" outside single quotes, as the runtime reads it.
  bool quoted = false;
  // SELECT '!' FROM T! gives SELECT '!' FROM T: the first mark is inside quotes. A doubled quote
  // flips the flag twice and so changes nothing.
  for (size_t i = 0; i < static_cast<size_t>(order_text_max); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (text[i] == '!' && !quoted) return std::string(text, i);
    if (text[i] == '\0') return std::string(text, i);
  }
  return std::string(text, static_cast<size_t>(order_text_max));
}

// A field filled to its full size needs no zero byte; the scan stops at `size`.
std::string up_to_zero(const char* field, size_t size) {
  if (field == nullptr) return {};
  size_t n = 0;
  while (n < size && field[n] != '\0') ++n;
  return std::string(field, n);
}

// The bytes of storage an entry's host variable may take for one row.
int32_t host_room(const sqlvartype& var) {
  // The explicit size wins over the column length. 0 means that neither is known, and the callers
  // have to treat that case themselves.
  if (var.hostvarsize > 0) return var.hostvarsize;
  return var.collength > 0 ? var.collength : 0;
}

// A number of type T at `host`, printed as the type P.
template <class T, class P>
std::string number_text(const unsigned char* host, const char* format) {
  T v;
  // Copied rather than read through a cast pointer, because the host address need not be aligned
  // for T.
  std::memcpy(&v, host, sizeof v);
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<P>(v));
  return text;
}

Parameter read_parameter(const sqlvartype& var, int16_t number) {
  Parameter p;
  p.number = number;
  p.hostvartype = var.hostvartype;
  // The driver places indicator words right behind values, at any offset.
  if (var.hostindaddr != nullptr) std::memcpy(&p.indicator, var.hostindaddr, sizeof p.indicator);
  // Only -1 counts as null; other indicator values are kept in the log as they are. The value is
  // still read below when there is an address.
  p.null = p.indicator == -1;
  p.address = var.hostvaraddr != nullptr;
  if (!p.address) return p;
  const auto* host = static_cast<const unsigned char*>(var.hostvaraddr);
  const int32_t room = host_room(var);
  switch (var.hostvartype) {
    case htype_int2:
      p.value = number_text<int16_t, int>(host, "%d");
      break;
    case htype_int4:
      p.value = number_text<int32_t, int>(host, "%d");
      break;
    case htype_float4:
      // Nine significant digits for a float and seventeen for a double are enough to get the same
      // binary value back from the text.
      p.value = number_text<float, double>(host, "%.9g");
      break;
    case htype_float8:
      p.value = number_text<double, double>(host, "%.17g");
      break;
    case htype_charc: {
      // With an unknown room the search for the zero byte is bounded by order_text_max instead.
      const int32_t limit = room > 0 ? room : order_text_max;
      int32_t n = 0;
      while (n < limit && host[n] != 0) ++n;
      p.value.assign(reinterpret_cast<const char*>(host), static_cast<size_t>(n));
      break;
    }
    case htype_varchar: {
      int16_t n;
      std::memcpy(&n, host, sizeof n);
      // The two bytes of the length word come off the room: a room of 12 holds 10 characters, so a
      // length word of 20 is cut to 10. With no known room the length word itself is the limit,
      // and a negative one gives an empty value.
      int32_t limit = room > 2 ? room - 2 : 0;
      if (room == 0) limit = n;
      if (n < 0) n = 0;
      if (n > limit) n = static_cast<int16_t>(limit);
      p.value.assign(reinterpret_cast<const char*>(host + 2), static_cast<size_t>(n));
      break;
    }
    default:
      // Other types are logged as raw bytes over the whole room, so trailing blanks stay in the
      // value; an unknown room gives an empty one.
      p.value.assign(reinterpret_cast<const char*>(host), static_cast<size_t>(room));
      break;
  }
  return p;
}

// The call is in the log before its details are known; the entries fill them in through the
// returned reference. It holds only until the next call is logged, since the vector may then move
// its elements.
Call& log_call(Entry e, sqlcatype* sqlca, int16_t dbno) {
  Call c;
  c.entry = e;
  c.dbno = dbno;
  c.internal = sqlca_xa(sqlca)->xa_internal;
  state.log.push_back(std::move(c));
  return state.log.back();
}

void log_sqlda(Call& c, const sqldatype* sqlda) {
  if (sqlda == nullptr) return;
  c.sqln = sqlda->sqln;
  c.sqlmax = sqlda->sqlmax;
}

// ---- Answers -------------------------------------------------------------------------

Reply next_answer(Entry e) {
  const int i = index_of(e);
  // The count goes up first, so call numbers start at 1. A reply set for this number goes before
  // the queue and leaves the queue untouched: with A and B queued and X set for call 2, three
  // calls get A, X and B. With nothing scripted the default Reply is used.
  const int n = ++state.made[i];
  auto it = state.nth.find({i, n});
  if (it != state.nth.end()) {
    Reply r = std::move(it->second);
    state.nth.erase(it);
    return r;
  }
  if (!state.queued[i].empty()) {
    Reply r = std::move(state.queued[i].front());
    state.queued[i].pop_front();
    return r;
  }
  return Reply{};
}

// Sessions run from 1 to sqlca_sessions. Outside that range the error goes to the SQLCA and the
// entry returns at once, with its call logged but no scripted reply used up.
bool session_ok(sqlcatype* sqlca, int dbno) {
  if (dbno >= 1 && dbno <= sqlca_sessions) return true;
  p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_session_number);
  return false;
}

// The session's kernel connection as the runtime records it: a connect
// that succeeds gives it a reference, a release and the codes after which
// the runtime has released the session take it away.
void mark_session(sqlcatype* sqlca, int dbno, bool open) {
  if (sqlca_session_entry* entry = sqlca_session(sqlca, dbno)) entry->reference = open ? dbno : 0;
}
bool ends_session(int32_t code) {
  return code == 700 || code == -807 || code == 800 || code == -813;
}

void set_results(sqlcatype* sqlca, const Reply& r) {
  // The reset has to come before the scripted values are written, or it could undo them; it is
  // left out while there is no packet area.
  if (sqlca->areas.packet != nullptr) p03sqlcaareainit(sqlca);
  sqlca->sqlcode = r.sqlcode;
  std::memset(sqlca->sqlerrmc, ' ', sizeof sqlca->sqlerrmc);
  // A message longer than the field is cut. The field stays padded with blanks while sqlerrml
  // counts without the trailing ones: "AB  " gives 2.
  size_t n = r.message.size() < sizeof sqlca->sqlerrmc ? r.message.size() : sizeof sqlca->sqlerrmc;
  std::memcpy(sqlca->sqlerrmc, r.message.data(), n);
  while (n > 0 && sqlca->sqlerrmc[n - 1] == ' ') --n;
  sqlca->sqlerrml = static_cast<int16_t>(n);
  sqlca->sqlerrd[5] = r.error_position;
  // Without a scripted row count this element is not set here, so an entry that needs a certain
  // value then must write it itself, as s_parse() does.
  if (r.rows) sqlca->sqlerrd[2] = *r.rows;
}

// Low byte first, whatever the byte order of the machine: 300 (0x012C) becomes 2C 01. Bits above
// the lower 16 are dropped.
void put_i16(unsigned char* p, int32_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
}

// A length given in the script wins. Otherwise it is the storage of the value plus the leading
// byte that put_value() uses for the defined or null mark: a character column of length 10 takes
// 11 bytes.
int16_t default_iolength(const Field& f) {
  if (f.iolength > 0) return f.iolength;
  switch (f.coltype) {
    case dtype_fixed:
    case dtype_float:
    case dtype_float2:
    case dtype_smallint:
    case dtype_integer:
      return static_cast<int16_t>(dbnum_bytes(f.length) + 1);
    case dtype_boolean:
      return 2;
    case dtype_long_char:
    case dtype_long_byte:
    case dtype_long_other1:
    case dtype_long_other2:
      return 33;
    case dtype_long2_char:
    case dtype_long2_byte:
      return 49;
    default:
      return static_cast<int16_t>(f.length + 1);
  }
}

// The bytes 2 to 7 of a field's short field info at `position` (from 1).
void short_info(const Field& f, int16_t iolength, int32_t position, unsigned char* b) {
  b[0] = static_cast<unsigned char>(f.coltype);
  // Relies on the LONG type codes lying in one unbroken range from dtype_long_char to
  // dtype_long_other2.
  const bool is_long = (f.coltype >= dtype_long_char && f.coltype <= dtype_long_other2);
  if (is_long) {
    b[1] = static_cast<unsigned char>(iolength - 1);
    b[2] = 0;
    b[3] = 0;
  } else if (f.length > 0 && f.length <= 254 && iolength <= 255) {
    b[1] = static_cast<unsigned char>(f.length);
    b[2] = static_cast<unsigned char>(f.frac);
    b[3] = static_cast<unsigned char>(iolength);
  } else {
    // A zero length byte marks the wide form, where two bytes hold the I/O length and no fraction
    // is given: a character column of length 300 has the I/O length 301 and is written as 00 2D
    // 01.
    b[1] = 0;
    put_i16(b + 2, iolength);
  }
  put_i16(b + 4, position);
}

// Lays the fields out as a parse (without names) or describe reply in the
// order packet area and lets the runtime fill the descriptor from it.
void fill_description(sqlcatype* sqlca, sqldatype* sqlda, const std::vector<Field>& fields,
                      bool with_names, const Parsid* parsid) {
  order_packet& pk = sqlca->areas.packet->packet;
  const int32_t size = with_names ? named_field_info_size : short_field_info_size;
  const auto count = static_cast<int32_t>(fields.size());
  // Two bytes for the count, the fields, and 12 bytes for a parsid behind them must fit the packet
  // text. A script that is too large ends the test program here instead of writing past the
  // buffer.
  if (2 + count * size + 12 > order_text_max) {
    std::fprintf(stderr, "scripted runtime: %d fields do not fit a reply\n", count);
    std::abort();
  }
  std::memset(pk.text, 0, sizeof pk.text);
  put_i16(pk.text, count);
  // Positions count from 1 and grow by the I/O length of each field: lengths of 11 and 5 put the
  // fields at 1 and 12, and a third would start at 17.
  int32_t position = 1;
  for (int32_t i = 0; i < count; ++i) {
    const Field& f = fields[static_cast<size_t>(i)];
    unsigned char* at = pk.text + 2 + i * size;
    const int16_t iolength = default_iolength(f);
    if (with_names) {
      // Names are padded with blanks to 18 bytes and longer ones are cut, with no zero byte at the
      // end.
      std::memset(at, ' ', 18);
      std::memcpy(at, f.name.data(), f.name.size() < 18 ? f.name.size() : 18);
      short_info(f, iolength, position, at + 18);
    } else {
      // The parse form carries mode and direction where the describe form has the name, so the
      // shared short info starts at byte 2 here and at byte 18 there.
      at[0] = f.mode;
      at[1] = f.io;
      short_info(f, iolength, position, at + 2);
    }
    position += iolength;
  }
  pk.text_length = static_cast<int16_t>(2 + count * size);
  pk.part_length = 0;
  if (parsid != nullptr) {
    // The parsid lies directly behind the field infos and is not counted in text_length;
    // part_length alone tells that it is there.
    std::memcpy(pk.text + pk.text_length, parsid->data(), parsid->size());
    pk.part_length = static_cast<int16_t>(parsid->size());
  }
  pk.return_code = 0;
  pk.error_position = 0;
  // Must come last, as it builds the descriptor from the finished packet.
  p04sqldsfi(sqlca, sqlca_xa(sqlca), sqlda, with_names ? 1 : 0, with_names ? 1 : 0);
}

// The field of one value in the form of its entry's description.
void put_value(const colinfotype& info, const Value& v, unsigned char* field) {
  // The first byte of the field is the mark, so the value itself has one byte less than the I/O
  // length.
  const int32_t n = info.iolength - 1;
  if (v.null) {
    field[0] = defined_null;
    std::memset(field + 1, 0, static_cast<size_t>(n));
    return;
  }
  // Fills the whole value first and then copies, so short texts are padded and long ones cut to n
  // bytes.
  const auto copy = [&](unsigned char fill) {
    std::memset(field + 1, fill, static_cast<size_t>(n));
    size_t k = v.text.size() < static_cast<size_t>(n) ? v.text.size() : static_cast<size_t>(n);
    std::memcpy(field + 1, v.text.data(), k);
  };
  if (info.coltype == dtype_boolean) {
    field[0] = defined_number;
    field[1] = (v.text == "1" || v.text == "true" || v.text == "TRUE") ? 1 : 0;
  } else if (info.number_class != 0) {
    field[0] = defined_number;
    uint8_t res = 0;
    // Position 2, counted from 1, puts the number right behind the mark byte.
    s43pstr(field, 2, info.collength, info.colfrac, v.text.data(), 1,
            static_cast<int32_t>(v.text.size()), res);
    // Results 0 and 1 are accepted; anything higher means that the script's text does not fit the
    // column, and the test program is aborted.
    if (res > 1) {
      std::fprintf(stderr, "scripted runtime: \"%s\" is no number of %d digits\n",
                   v.text.c_str(), info.collength);
      std::abort();
    }
  } else if (p04isbyte(info) != 0) {
    // Byte columns are padded with zeros and character columns with blanks, and their mark bytes
    // differ too.
    field[0] = defined_number;
    copy(0);
  } else {
    field[0] = defined_char;
    copy(' ');
  }
}

// Lays the row out as an execute reply and lets the runtime move it.
void move_row(sqlcatype* sqlca, sqldatype* sqlda, const std::vector<Value>& row) {
  sqlca_packet_area* area = sqlca->areas.packet;
  order_packet& pk = area->packet;
  std::memset(pk.text, 0, sizeof pk.text);
  sqlvartype* vars = sqlda_entries(sqlda);
  size_t k = 0;
  // The smaller of the used and the allocated entry counts, so that no entry past the array is
  // read.
  const int32_t entries = sqlda->sqln < sqlda->sqlmax ? sqlda->sqln : sqlda->sqlmax;
  for (int32_t i = 0; i < entries && k < row.size(); ++i) {
    const colinfotype& info = vars[i].colinfo;
    // Pure input entries take no value from the row: with entries in, out, out the first value
    // goes to the second entry. Output columns beyond the end of the row keep the zero bytes of
    // the cleared packet.
    if (info.colio == 0) continue;
    if (info.bufpos < 0 || info.bufpos + info.iolength > order_text_max) continue;
    put_value(info, row[k++], pk.text + info.bufpos);
  }
  pk.text_length = 0;
  pk.part_length = sqlda->sqloutlen;
  pk.return_code = 0;
  pk.error_position = 0;
  // A mode number of 0 in the SQLCA stands for no choice and falls back to sqlmode_corvan.
  area->stmt_sqlmode = sqlca->velnomode != 0 ? sqlca->velnomode : sqlmode_corvan;
  loop_record loop{};
  p04loopinit(&loop);
  p04sqldout(sqlca, sqlca_xa(sqlca), sqlda, &loop);
}

// A LONG piece into the host variable of an entry.
void put_piece(sqlvartype& var, const std::string& piece) {
  if (var.hostvaraddr == nullptr) return;
  auto* host = static_cast<unsigned char*>(var.hostvaraddr);
  const int32_t room = host_room(var);
  const auto fit = [&](int32_t space) {
    // A host variable smaller than its own length word or end byte would give a negative space; it
    // counts as none.
    if (space < 0) space = 0;
    return piece.size() < static_cast<size_t>(space) ? static_cast<int32_t>(piece.size()) : space;
  };
  int32_t n = 0;
  switch (var.hostvartype) {
    case htype_char:
      // The piece is cut to the room and the rest is blanked, so nothing of an earlier piece
      // remains.
      n = fit(room);
      std::memcpy(host, piece.data(), static_cast<size_t>(n));
      std::memset(host + n, ' ', static_cast<size_t>(room - n));
      break;
    case htype_charc:
      if (room < 1) return;
      // One byte is kept for the closing zero: a room of 10 takes at most 9 bytes of the piece.
      n = fit(room - 1);
      std::memcpy(host, piece.data(), static_cast<size_t>(n));
      host[n] = 0;
      break;
    case htype_varchar: {
      if (room < 2) return;
      // The length word holds the number of bytes really copied, not the length of the scripted
      // piece, and is written by memcpy() because the address may be unaligned.
      n = fit(room - 2);
      const auto length = static_cast<int16_t>(n);
      std::memcpy(host, &length, sizeof length);
      std::memcpy(host + 2, piece.data(), static_cast<size_t>(n));
      break;
    }
    default:
      n = fit(room);
      std::memcpy(host, piece.data(), static_cast<size_t>(n));
      break;
  }
}

Parsid new_parsid(uint8_t kind) {
  Parsid id{};
  // Counting starts at 1, so the first parsid already differs from the all-zero one that s_parse()
  // hands out on failure. The third parse gives 03 00 00 00 in the first four bytes; byte 10
  // carries the kind and the rest stays zero. reset() starts the count again, so parsids then
  // repeat.
  const uint32_t n = ++state.parse_counter;
  for (int i = 0; i < 4; ++i) id[static_cast<size_t>(i)] = static_cast<unsigned char>(n >> (8 * i));
  id[10] = kind;
  return id;
}

// The fields have a fixed size and get no zero byte: "DB1" in an 18-byte field is followed by 15
// blanks. A null field is skipped.
void blank_back(char* field, size_t size, const std::string& value) {
  if (field == nullptr) return;
  std::memset(field, ' ', size);
  std::memcpy(field, value.data(), value.size() < size ? value.size() : size);
}

// ---- The entries ---------------------------------------------------------------------

void s_connect(sqlcatype* sqlca, int16_t dbno, char* servernode, char* serverdb, int16_t length,
               const char* statement, char* user, const char* password) {
  Call& c = log_call(Entry::connect, sqlca, dbno);
  c.length = length;
  c.text = bounded_text(statement, length);
  c.servernode = up_to_zero(servernode, 64);
  c.serverdb = up_to_zero(serverdb, 18);
  c.user = up_to_zero(user, 18);
  c.password = up_to_zero(password, 18);
  // Keeps the caller's names as they came in; each one that the reply leaves unset is written back
  // from here, padded with blanks.
  const Call logged = c;
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::connect);
  set_results(sqlca, r);
  // A failed connect also clears the reference, even if the session was open before. The names
  // below are written back whatever the code is.
  mark_session(sqlca, dbno, r.sqlcode == 0);
  blank_back(servernode, 64, r.servernode.value_or(logged.servernode));
  blank_back(serverdb, 18, r.serverdb.value_or(logged.serverdb));
  blank_back(user, 18, r.user.value_or(logged.user));
}

void s_statement(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement) {
  Call& c = log_call(Entry::statement, sqlca, dbno);
  c.length = length;
  c.text = bounded_text(statement, length);
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::statement);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
}

void s_parse(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
             sqldatype* sqlda, unsigned char* parsid) {
  Call& c = log_call(Entry::parse, sqlca, dbno);
  c.length = length;
  c.text = bounded_text(statement, length);
  log_sqlda(c, sqlda);
  // An index stays right if the log grows, which the reference `c` would not; the parsid is known
  // only at the end.
  const size_t at = state.log.size() - 1;
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::parse);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  if (!r.rows) sqlca->sqlerrd[2] = 0;
  // Stays all zero when the parse fails, and is copied out all the same, so the caller's old
  // parsid does not survive a failed parse.
  Parsid id{};
  if (r.sqlcode == 0) {
    id = new_parsid(r.parsid_kind);
    if (sqlda != nullptr) fill_description(sqlca, sqlda, r.fields, false, &id);
  }
  if (parsid != nullptr) std::memcpy(parsid, id.data(), id.size());
  state.log[at].parsid = id;
}

void s_execute(sqlcatype* sqlca, int16_t dbno, int16_t length, const char* statement,
               sqldatype* sqlda, unsigned char* parsid) {
  Call& c = log_call(Entry::execute, sqlca, dbno);
  c.length = length;
  c.text = bounded_text(statement, length);
  if (parsid != nullptr) std::memcpy(c.parsid.data(), parsid, c.parsid.size());
  log_sqlda(c, sqlda);
  if (sqlda != nullptr) {
    const sqlvartype* vars = sqlda_entries(sqlda);
    const int32_t entries = sqlda->sqln < sqlda->sqlmax ? sqlda->sqln : sqlda->sqlmax;
    for (int32_t i = 0; i < entries; ++i) {
      // Takes the entries for input and for both directions, numbered from 1 by their place in the
      // descriptor. They are read before the reply is applied, because move_row() may overwrite
      // the same host variables.
      if (vars[i].colio == 0 || vars[i].colio == 2) {
        c.parameters.push_back(read_parameter(vars[i], static_cast<int16_t>(i + 1)));
      }
    }
  }
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::execute);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  if (r.sqlcode == 0 && r.row && sqlda != nullptr) {
    move_row(sqlca, sqlda, *r.row);
    // Set once more after the move, so that the scripted count stands whatever the runtime's move
    // leaves there.
    if (r.rows) sqlca->sqlerrd[2] = *r.rows;
  }
}

void s_describe(sqlcatype* sqlca, uint16_t dbno, sqldatype* sqlda, const unsigned char* parsid) {
  Call& c = log_call(Entry::describe, sqlca, static_cast<int16_t>(dbno));
  if (parsid != nullptr) std::memcpy(c.parsid.data(), parsid, c.parsid.size());
  log_sqlda(c, sqlda);
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::describe);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  // A failed describe leaves the descriptor as it was.
  if (r.sqlcode == 0 && sqlda != nullptr) {
    sqlca_xa(sqlca)->xa_stmt_kind = 11;
    fill_description(sqlca, sqlda, r.fields, true, nullptr);
  }
}

void s_drop_parsid(sqlcatype* sqlca, int16_t dbno, unsigned char* parsid) {
  Call& c = log_call(Entry::drop_parsid, sqlca, dbno);
  if (parsid != nullptr) std::memcpy(c.parsid.data(), parsid, c.parsid.size());
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::drop_parsid);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  // The log keeps its own copy made above. The caller's parsid is cleared even if the scripted
  // code is an error, but not when the session number is refused.
  if (parsid != nullptr) std::memset(parsid, 0, 12);
}

void s_release(sqlcatype* sqlca, int16_t dbno) {
  log_call(Entry::release, sqlca, dbno);
  if (!session_ok(sqlca, dbno)) return;
  set_results(sqlca, next_answer(Entry::release));
  // The session counts as closed whatever code the release returns, unlike in the other entries,
  // where ends_session() decides.
  mark_session(sqlca, dbno, false);
}

void s_put_long(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                const unsigned char* parsid) {
  Call& c = log_call(Entry::put_long, sqlca, dbno);
  if (parsid != nullptr) std::memcpy(c.parsid.data(), parsid, c.parsid.size());
  log_sqlda(c, sqlda);
  c.number = number != nullptr ? *number : 0;
  // The number counts from 1. One outside the descriptor logs no parameter, yet the call still
  // takes its reply.
  if (sqlda != nullptr && c.number >= 1 && c.number <= sqlda->sqlmax) {
    c.parameters.push_back(read_parameter(sqlda_entries(sqlda)[c.number - 1], c.number));
  }
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::put_long);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  // The next number is handed back after an error code too, so a script for a failing call has to
  // set it as the client should see it.
  if (number != nullptr) *number = r.next_number;
}

void s_get_long(sqlcatype* sqlca, int16_t dbno, int16_t* number, sqldatype* sqlda,
                const unsigned char* parsid) {
  Call& c = log_call(Entry::get_long, sqlca, dbno);
  if (parsid != nullptr) std::memcpy(c.parsid.data(), parsid, c.parsid.size());
  log_sqlda(c, sqlda);
  c.number = number != nullptr ? *number : 0;
  // Without a usable number the call is only logged: no reply is taken and the SQLCA stays
  // untouched.
  if (number == nullptr || *number < 1) return;
  if (!session_ok(sqlca, dbno)) return;
  const Reply r = next_answer(Entry::get_long);
  set_results(sqlca, r);
  if (ends_session(r.sqlcode)) mark_session(sqlca, dbno, false);
  // The piece has to be stored before the number is replaced, since the old number picks the host
  // variable.
  if (r.sqlcode == 0 && sqlda != nullptr && *number <= sqlda->sqlmax) {
    put_piece(sqlda_entries(sqlda)[*number - 1], r.piece);
  }
  *number = r.next_number;
}

void s_cancel(sqlcatype* sqlca, int16_t dbno) {
  log_call(Entry::cancel, sqlca, dbno);
  if (!session_ok(sqlca, dbno)) return;
  // No code of a cancel closes the session here.
  set_results(sqlca, next_answer(Entry::cancel));
}

void s_finish(sqlcatype* sqlca) {
  log_call(Entry::finish, sqlca, 0);
  // The reply is taken just to keep count and queue in step; its contents are dropped, and the
  // SQLCA gets no result from it.
  next_answer(Entry::finish);
  p01elvcfree(sqlca);
  p03pointerfree(sqlca);
}

// Filled by position, so the order must match the members of runtime_calls.
const runtime_calls scripted = {
    s_connect, s_statement, s_parse,    s_execute, s_describe, s_drop_parsid,
    s_release, s_put_long,  s_get_long, s_cancel,  s_finish,
};

}  // namespace

const char* entry_name(Entry entry) { return names[index_of(entry)]; }

const runtime_calls& record() { return scripted; }

// Starts with an empty log and script, so replies have to be set after this call, not before it.
void install() {
  reset();
  set_runtime_calls(&scripted);
}

// Log and script are kept, so a test can still look at calls() afterwards.
void uninstall() { set_runtime_calls(nullptr); }

void reset() { state = State{}; }

void answer(Entry entry, Reply reply) { state.queued[index_of(entry)].push_back(std::move(reply)); }

// `n` counts from the last reset(), not from this call, so a number that has already passed never
// matches. A second reply for the same number replaces the first.
void answer_nth(Entry entry, int n, Reply reply) {
  state.nth[{index_of(entry), n}] = std::move(reply);
}

// Refers to the live log: further entries may move its elements, and reset() empties it.
// calls_of() returns copies that stay valid.
const std::vector<Call>& calls() { return state.log; }

std::vector<Call> calls_of(Entry entry) {
  std::vector<Call> out;
  for (const Call& c : state.log) {
    if (c.entry == entry) out.push_back(c);
  }
  return out;
}

// A connect, a parse and an execute give "p10connect sqclprs sqclexe"; an empty log gives an empty
// text.
std::string trail() {
  std::string out;
  for (const Call& c : state.log) {
    if (!out.empty()) out += ' ';
    out += entry_name(c.entry);
  }
  return out;
}

}  // namespace scripted_runtime
