// The order handler on SQLite (see sql_handler.h): decoding, fault
// switches, the dispatch by message type and statement kind, the replies
// and the log line of each order.
#include "kernel/sql_handler.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <thread>

#include "kernel/catalog.h"
#include "kernel/dialect.h"
#include "kernel/kernel_log.h"
#include "kernel/long_orders.h"
#include "kernel/order_packet.h"
#include "kernel/return_codes.h"
#include "kernel/sql_session.h"
#include "kernel/statement_orders.h"
#include "kernel/value_encoding.h"

namespace {

struct SqlKernel {
  SqlKernelSettings settings;
  std::atomic<int64_t> orders{0};    // orders taken over all sessions
  std::atomic<int64_t> matching{0};  // of them, those that the fault text and type name
  std::atomic<uint32_t> sessions{0};  // sessions opened, which numbers them
  uint32_t instance = 0;              // this kernel's tag in its parse ids
};

// How an order ends beyond its result: reply text and variable part of a
// successful order, and what the transport does then.
using Outcome = ReplyParts;

// ---- CONNECT ----------------------------------------------------------------------------

constexpr size_t kNameWidth = 18;
// The CONNECT order's variable part: a defined byte, the 24-byte cryptname,
// a defined byte and the 18-character terminal id.
constexpr size_t kConnectCryptname = 1;
constexpr size_t kConnectVarMin = 1 + 24;
// The CONNECT reply's text: bytes 26 and 27 are 0, which gives the session
// message code 0 for its later orders.
constexpr size_t kConnectReplyText = 28;

StatementResult syntax_error(const char* what, size_t pos) {
  StatementResult r;
  r.code = kRcSyntax;
  r.message = kernel_message(kRcSyntax, what);
  r.error_pos = static_cast<int16_t>(pos + 1);
  r.positioned = true;
  return r;
}

struct Word {
  std::string upper;
  size_t pos;
};

std::vector<Word> words_from(std::string_view text, size_t from) {
  std::vector<Word> out;
  size_t i = from;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t b = i;
    std::string w;
    while (i < text.size() && text[i] != ' ')
      w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
    if (!w.empty()) out.push_back(Word{w, b});
  }
  return out;
}

bool is_number(const std::string& w) {
  if (w.empty() || w.size() > 9) return false;
  for (char c : w)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// 'CONNECT "user" IDENTIFIED BY :A' and the session settings behind it
// (SQLMODE, ISOLATION LEVEL, TIMEOUT, CACHELIMIT, TERMCHAR SET), which are
// taken and otherwise ignored.
bool parse_connect(std::string_view text, std::string* user, int* isolation,
                   StatementResult* err) {
  size_t i = 7;  // behind CONNECT
  while (i < text.size() && text[i] == ' ') ++i;
  if (i >= text.size()) {
    *err = syntax_error("user name missing", i);
    return false;
  }
  if (text[i] == '"') {
    // The client sends the user as a field of exactly 18 characters between
    // quotes, whatever characters it holds; a shorter quoted name is taken
    // up to its closing quote.
    size_t end = i + 1 + kNameWidth < text.size() && text[i + 1 + kNameWidth] == '"'
                     ? i + 1 + kNameWidth
                     : text.find('"', i + 1);
    if (end == std::string_view::npos) {
      *err = syntax_error("unterminated user name", i);
      return false;
    }
    *user = std::string(text.substr(i + 1, end - i - 1));
    i = end + 1;
  } else {
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    *user = std::string(text.substr(i, end - i));
    i = end;
  }
  if (user->size() > kNameWidth) {
    *err = syntax_error("user name longer than 18 characters", i);
    return false;
  }
  std::vector<Word> w = words_from(text, i);
  size_t k = 0;
  if (k < w.size() && w[k].upper == "IDENTIFIED") {
    if (k + 2 >= w.size() || w[k + 1].upper != "BY" ||
        (w[k + 2].upper[0] != ':' && w[k + 2].upper[0] != '?')) {
      *err = syntax_error("IDENTIFIED BY takes a parameter", w[k].pos);
      return false;
    }
    k += 3;
  }
  while (k < w.size()) {
    const Word& x = w[k];
    if (x.upper == "SQLMODE" && k + 1 < w.size()) {
      k += 2;
    } else if (x.upper == "ISOLATION" && k + 2 < w.size() && w[k + 1].upper == "LEVEL" &&
               is_number(w[k + 2].upper)) {
      *isolation = std::stoi(w[k + 2].upper);
      k += 3;
    } else if ((x.upper == "TIMEOUT" || x.upper == "CACHELIMIT") && k + 1 < w.size() &&
               is_number(w[k + 1].upper)) {
      k += 2;
    } else if (x.upper == "TERMCHAR" && k + 2 < w.size() && w[k + 1].upper == "SET") {
      break;  // the last piece: a name of 18 characters, blanks and all
    } else {
      *err = syntax_error("unknown CONNECT option", x.pos);
      return false;
    }
  }
  return true;
}

StatementResult do_connect(SqlKernel* k, SqlSession* s, const Order& o, std::string_view text,
                           Outcome* out) {
  StatementResult r;
  if (s->connected) {
    r.code = kRcAlreadyConnected;
    r.message = kernel_message(r.code);
    r.error_pos = 1;
    return r;
  }
  std::string user;
  int isolation = -1;
  if (!parse_connect(text, &user, &isolation, &r)) return r;
  if (o.var_length < kConnectVarMin || o.var[0] != 0) {
    r.code = kRcInvalidOrder;
    r.message = kernel_message(r.code, "CONNECT without its password field");
    r.error_pos = 1;
    return r;
  }
  const Login* login = matching_login(k->settings.logins, user, o.var + kConnectCryptname);
  if (login == nullptr) {
    while (!user.empty() && user.back() == ' ') user.pop_back();
    kernel_log("%s: login of user '%s' refused", s->name.c_str(), user.c_str());
    r.code = kRcLoginRefused;
    r.message = kernel_message(r.code);
    r.error_pos = 1;
    return r;
  }
  s->lock_timeout_ms = k->settings.lock_timeout_ms;
  s->logins = &k->settings.logins;
  if (!session_open_database(s, k->settings.database_path, &r)) return r;
  s->connected = true;
  s->user = login->user;
  s->isolation = isolation;
  out->text = "STANDIN KERNEL";
  out->text.resize(kConnectReplyText - 2, ' ');
  out->text.append(2, '\0');
  return r;
}

// ---- Plain statements by kind ---------------------------------------------------------

using KindFn = StatementResult (*)(SqlKernel*, SqlSession*, const Order&, const Translation&,
                                   Outcome*);

StatementResult kind_sql(SqlKernel*, SqlSession* s, const Order&, const Translation& t,
                         Outcome*) {
  return session_run_sql(s, t);
}

StatementResult kind_commit(SqlKernel*, SqlSession* s, const Order&, const Translation&,
                            Outcome*) {
  return session_commit(s);
}

StatementResult kind_rollback(SqlKernel*, SqlSession* s, const Order&, const Translation&,
                              Outcome*) {
  return session_rollback(s);
}

// Commit (or roll back), reply, end the session. A commit that fails rolls
// the work back and still ends the session: the client releases it anyway.
StatementResult kind_release(SqlKernel*, SqlSession* s, const Order&, const Translation& t,
                             Outcome* out) {
  StatementResult r =
      t.kind == StatementKind::kCommitRelease ? session_commit(s) : session_rollback(s);
  if (r.code != kRcOk) session_rollback(s);
  out->action = OrderAction::kReplyAndEnd;
  return r;
}

StatementResult kind_set_format(SqlKernel*, SqlSession* s, const Order& o, const Translation&,
                                Outcome*) {
  std::vector<Word> w = words_from(order_text(o), 0);
  static const char* const kFormats[] = {"INTERNAL", "ISO", "USA", "EUR", "JIS", "ANSI"};
  if (w.size() == 3) {
    for (const char* f : kFormats) {
      if (w[2].upper == f) {
        s->date_format = f;
        return StatementResult{};
      }
    }
  }
  return syntax_error("unknown date and time format", w.size() >= 3 ? w[2].pos : 0);
}

StatementResult kind_accept(SqlKernel*, SqlSession*, const Order&, const Translation&,
                            Outcome*) {
  return StatementResult{};
}

// An unknown parse id is dropped without complaint, since the client
// ignores the outcome.
StatementResult kind_drop_parse_id(SqlKernel*, SqlSession* s, const Order& o, const Translation&,
                                   Outcome*) {
  return drop_parse_id(s, o);
}

StatementResult kind_describe(SqlKernel*, SqlSession* s, const Order& o, const Translation& t,
                              Outcome* out) {
  return describe_statement(s, o, t, out);
}

StatementResult kind_cursor(SqlKernel*, SqlSession* s, const Order&, const Translation& t,
                            Outcome* out) {
  return plain_cursor_statement(s, t, out);
}

StatementResult kind_malformed(SqlKernel*, SqlSession*, const Order&, const Translation& t,
                               Outcome*) {
  return syntax_error(t.problem.c_str(), static_cast<size_t>(t.problem_pos - 1));
}

StatementResult kind_subtrans(SqlKernel*, SqlSession* s, const Order&, const Translation& t,
                              Outcome*) {
  return session_subtrans(s, t.kind, t.sql);
}

// Succeeds when the table exists; an unknown table is the error it would
// be in a statement.
StatementResult kind_exists_table(SqlKernel*, SqlSession* s, const Order&, const Translation& t,
                                  Outcome*) {
  if (catalog_table_exists(s, t.owner_named ? &t.owner : nullptr, t.table)) return StatementResult{};
  StatementResult r;
  r.code = kRcUnknownTable;
  r.message = kernel_message(r.code, t.owner_named ? t.owner + "." + t.table : t.table);
  r.error_pos = 1;
  return r;
}

struct KindRow {
  StatementKind kind;
  KindFn fn;
};

const KindRow kStatementKinds[] = {
    {StatementKind::kSql, kind_sql},
    {StatementKind::kCommit, kind_commit},
    {StatementKind::kRollback, kind_rollback},
    {StatementKind::kCommitRelease, kind_release},
    {StatementKind::kRollbackRelease, kind_release},
    {StatementKind::kSetFormat, kind_set_format},
    {StatementKind::kSetLanguage, kind_accept},
    {StatementKind::kDropParseId, kind_drop_parse_id},
    {StatementKind::kSubtransBegin, kind_subtrans},
    {StatementKind::kSubtransEnd, kind_subtrans},
    {StatementKind::kSubtransRollback, kind_subtrans},
    {StatementKind::kDescribe, kind_describe},
    {StatementKind::kDeclareCursor, kind_cursor},
    {StatementKind::kFetch, kind_cursor},
    {StatementKind::kClose, kind_cursor},
    {StatementKind::kExistsTable, kind_exists_table},
    {StatementKind::kMalformed, kind_malformed},
};

StatementResult run_kind(SqlKernel* k, SqlSession* s, const Order& o, const Translation& t,
                         Outcome* out) {
  for (const KindRow& row : kStatementKinds) {
    if (row.kind == t.kind) return row.fn(k, s, o, t, out);
  }
  return syntax_error("statement not served", 0);
}

// ---- Orders by message type ----------------------------------------------------------

using OrderFn = StatementResult (*)(SqlKernel*, SqlSession*, const Order&, Outcome*);

StatementResult not_connected() {
  StatementResult r;
  r.code = kRcNotConnected;
  r.message = kernel_message(r.code);
  r.error_pos = 1;
  return r;
}

StatementResult plain_order(SqlKernel* k, SqlSession* s, const Order& o, Outcome* out) {
  const std::string_view text = order_text(o);
  const Translation t = translate_statement(text);
  if (t.kind == StatementKind::kConnect) return do_connect(k, s, o, text, out);
  if (!s->connected) return not_connected();
  return run_kind(k, s, o, t, out);
}

StatementResult parse_order(SqlKernel*, SqlSession* s, const Order& o, Outcome* out) {
  if (!s->connected) return not_connected();
  return parse_statement(s, o, out);
}

// A parsed session form (COMMIT WORK, SUBTRANS BEGIN, ...) runs as its
// plain statement would; everything else with the order's data part.
StatementResult execute_order(SqlKernel* k, SqlSession* s, const Order& o, Outcome* out) {
  if (!s->connected) return not_connected();
  const ParsedStatement* p = nullptr;
  StatementResult r = find_parsed(s, o, &p);
  if (r.code != kRcOk) return r;
  switch (p->translation.kind) {
    case StatementKind::kSql:
    case StatementKind::kDeclareCursor:
    case StatementKind::kFetch:
    case StatementKind::kClose:
      return execute_parsed(s, *p, o, out);
    default:
      if (o.var_length != 0) {
        r.code = kRcInvalidOrder;
        r.message = kernel_message(r.code, "the statement takes no values");
        r.error_pos = 1;
        return r;
      }
      // The statement may end its own parse id's session: run a copy.
      const Translation t = p->translation;
      return run_kind(k, s, o, t, out);
  }
}

StatementResult put_value(SqlKernel*, SqlSession* s, const Order& o, Outcome* out) {
  if (!s->connected) return not_connected();
  return put_value_order(s, o, out);
}

StatementResult get_value(SqlKernel*, SqlSession* s, const Order& o, Outcome* out) {
  if (!s->connected) return not_connected();
  return get_value_order(s, o, out);
}

struct MessageTypeRow {
  int16_t type;  // the plain type: 23 and 27 are found as 0 and 1
  OrderFn fn;
};

const MessageTypeRow kMessageTypes[] = {
    {kMsgPlain, plain_order},
    {kMsgParse, parse_order},
    {kMsgExecute, execute_order},
    {kMsgPutValue, put_value},
    {kMsgGetValue, get_value},
};

StatementResult dispatch(SqlKernel* k, SqlSession* s, const Order& o, Outcome* out) {
  const int16_t type = plain_message_type(o.message_type);
  // A statement that waits for its LONG values never runs once another
  // order comes.
  if (type != kMsgPutValue && abandon_long_input(s))
    kernel_log("%s: a statement waiting for its LONG values abandoned", s->name.c_str());
  for (const MessageTypeRow& row : kMessageTypes) {
    if (row.type == type) return row.fn(k, s, o, out);
  }
  StatementResult r;
  r.code = kRcInvalidOrder;
  r.message = kernel_message(r.code, "unknown message type " + std::to_string(o.message_type));
  r.error_pos = 1;
  return r;
}

// ---- Replies and the log --------------------------------------------------------------

void write_result(ReplyWriter* w, const StatementResult& r, const Outcome& out) {
  w->set_code(r.code);
  if (r.code != kRcOk) {
    w->set_error_pos(r.error_pos);
    // The message of an error in the statement names its position: the
    // gateway reads it back from the driver's text.
    if (r.positioned) w->put_text("POS(" + std::to_string(r.error_pos) + ") ");
    w->put_text(r.message);
  } else {
    w->set_warnings(0);
    w->put_text(out.text);
  }
  if (r.has_count) {
    uint8_t count[kCountPartSize];
    encode_count_part(r.count, count);
    w->put_var(count, sizeof count);
  }
  w->put_var(out.var.data(), out.var.size());
}

// The order's text as the log shows it: at most 80 characters, other bytes
// than printable ones as '.', and anything that may follow a password
// keyword (other than a parameter) as '?'.
std::string loggable_text(const Order& o) {
  std::string text(order_text(o));
  std::string up = text;
  for (char& c : up) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  size_t cut = std::string::npos;
  for (const char* key : {"PASSWORD", "IDENTIFIED"}) {
    for (size_t at = up.find(key); at != std::string::npos; at = up.find(key, at + 1)) {
      size_t next = at + std::strlen(key);
      if (std::strcmp(key, "IDENTIFIED") == 0) {
        while (next < up.size() && up[next] == ' ') ++next;
        if (up.compare(next, 2, "BY") == 0) next += 2;
        size_t marker = next;
        while (marker < up.size() && up[marker] == ' ') ++marker;
        if (marker < up.size() && (up[marker] == ':' || up[marker] == '?')) continue;
      }
      if (next < cut) cut = next;
    }
  }
  if (cut != std::string::npos) text = text.substr(0, cut) + " ?";
  if (text.size() > 80) text.resize(80);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '.';
  }
  return text;
}

void log_order(const SqlSession* s, int64_t number, const Order& o, int code) {
  const int16_t type = plain_message_type(o.message_type);
  const bool has_text = type == kMsgPlain || type == kMsgParse;
  kernel_log("%s: order %lld type %d \"%s\" rc %d", s->name.c_str(),
             static_cast<long long>(number), o.message_type,
             has_text ? loggable_text(o).c_str() : "", code);
}

// True when the order's text begins with `prefix`, blanks before it and
// case aside.
bool text_begins_with(const Order& o, const std::string& prefix) {
  const int16_t type = plain_message_type(o.message_type);
  if (type != kMsgPlain && type != kMsgParse) return false;
  std::string_view text = order_text(o);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.size() < prefix.size()) return false;
  return strncasecmp(text.data(), prefix.c_str(), prefix.size()) == 0;
}

// Waits `ms`, cut short by a cancel.
void wait_cancellable(int ms, const std::atomic<bool>* cancelled) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(cancelled != nullptr && cancelled->load()))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// ---- The handler's entry points -------------------------------------------------------

void* sql_open(void* ctx, const char* name) {
  SqlKernel* k = static_cast<SqlKernel*>(ctx);
  SqlSession* s = new SqlSession;
  s->name = name;
  s->serial = ++k->sessions;
  s->instance = k->instance;
  return s;
}

OrderAnswer sql_handle(void* ctx, void* session, const uint8_t* bytes, size_t len,
                       uint8_t* reply, size_t cap, const std::atomic<bool>* cancelled) {
  SqlKernel* k = static_cast<SqlKernel*>(ctx);
  SqlSession* s = static_cast<SqlSession*>(session);
  const OrderFaults& f = k->settings.faults;
  const int64_t number = ++k->orders;
  OrderAnswer answer;
  Order o;
  const OrderFault fault = decode_order(bytes, len, &o);
  if (fault == OrderFault::kNoHeader) {
    kernel_log("%s: order %lld of %zu bytes has no header, session closed", s->name.c_str(),
               static_cast<long long>(number), len);
    answer.action = OrderAction::kClose;
    return answer;
  }
  ReplyWriter w(reply, cap, o);
  if (fault != OrderFault::kNone) {
    kernel_log("%s: order %lld refused: %s", s->name.c_str(), static_cast<long long>(number),
               order_fault_text(fault));
    StatementResult r;
    r.code = kRcInvalidOrder;
    r.message = kernel_message(r.code, order_fault_text(fault));
    r.error_pos = 1;
    write_result(&w, r, Outcome{});
    answer.length = w.finish();
    return answer;
  }
  // The number that the fault switches count: of every order, or of those
  // that the fault text and the message type name (0 for the others).
  int64_t counted = number;
  if (!f.text.empty() || f.type >= 0) {
    const bool named = (f.text.empty() || text_begins_with(o, f.text)) &&
                       (f.type < 0 || o.message_type == f.type);
    counted = named ? ++k->matching : 0;
  }
  const bool faulted = f.order > 0 && counted >= f.order && counted - f.order < f.count;
  if (faulted && f.delay_ms > 0) {
    kernel_log("%s: order %lld held for %d ms by the fault switch", s->name.c_str(),
               static_cast<long long>(number), f.delay_ms);
    wait_cancellable(f.delay_ms, cancelled);
  }
  StatementResult r;
  Outcome out;
  if (faulted && f.transport_code != 0) {
    answer.transport_code = static_cast<int16_t>(f.transport_code);
  } else if (faulted && f.code != 0) {
    r.code = static_cast<int16_t>(f.code);
    r.message = kernel_message(r.code, "fault switch");
    r.error_pos = 1;
  } else if (faulted && f.bad_lengths) {
    w.announce_text_length(static_cast<int16_t>(order_header::kMaxData));
  } else if (cancelled != nullptr && cancelled->load()) {
    r.code = kRcCancelled;
    r.message = kernel_message(r.code);
    r.error_pos = 1;
  } else {
    s->cancelled = cancelled;
    r = dispatch(k, s, o, &out);
    s->cancelled = nullptr;
    // A lock wait that a cancel cut short was cancelled, not timed out.
    if (r.code == kRcLockTimeout && cancelled != nullptr && cancelled->load()) {
      r.code = kRcCancelled;
      r.message = kernel_message(r.code);
    }
  }
  write_result(&w, r, out);
  answer.length = w.finish();
  answer.action = out.action;
  log_order(s, number, o, r.code);
  return answer;
}

void sql_close(void*, void* session) {
  SqlSession* s = static_cast<SqlSession*>(session);
  if (session_close_database(s)) kernel_log("%s: open work rolled back", s->name.c_str());
  kernel_log("%s: closed", s->name.c_str());
  delete s;
}

}  // namespace

std::string database_file(const std::string& data_dir, const std::string& dbname) {
  std::string dir = data_dir;
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir + dbname + ".db";
}

bool prepare_database(const std::string& data_dir, const std::string& path, std::string* error) {
  if (mkdir(data_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot make the data directory " + data_dir + ": " + strerror(errno);
    return false;
  }
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "cannot open the database file " + path + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  sqlite3* db = nullptr;
  char* err = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    *error = "cannot use the database file " + path + ": " +
             (err != nullptr ? err : db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  }
  sqlite3_free(err);
  sqlite3_close_v2(db);
  return rc == SQLITE_OK;
}

OrderHandler sql_order_handler(const SqlKernelSettings& settings) {
  SqlKernel* k = new SqlKernel;  // lives as long as the process
  k->settings = settings;
  // A tag of this run of the kernel, so that a parse id of an earlier run
  // names no statement of this one.
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  k->instance = static_cast<uint32_t>(now ^ (static_cast<int64_t>(getpid()) << 8)) & 0xFFFFFF;
  return OrderHandler{k, sql_open, sql_handle, sql_close};
}
