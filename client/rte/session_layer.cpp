// The session layer: the session table with its state machine, the packet
// header, the choice of protocol per session, the connect with its alarm
// and task-limit retries, fork detection, and the signal catchers around
// sessions.
//
// The catchers do only async-signal-safe work: they set flags, call the
// application's own SIGINT handler or end the process with _exit(5). What
// the signal asks for beyond that (the cancel of an awaited order, the
// clean-up and re-raise of SIGHUP/SIGTERM during a connect) is done in
// normal context as soon as the interrupted call returns.
#include "client/rte/session.h"

#include <errno.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "client/rte/abort.h"
#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/process.h"
#include "client/rte/session_protocol.h"
#include "client/rte/spool_files.h"

#if __has_include("client/rte/local_session.h")
#include "client/rte/local_session.h"
#define SQL03_HAVE_LOCAL_PROTOCOL 1
#endif
#if __has_include("client/rte/remote_session.h")
#include "client/rte/remote_session.h"
#define SQL03_HAVE_TCP_PROTOCOL 1
#endif

sql03_connection_record sql03_connection[sql03_max_sessions];
sql03_connection_record* sql03_condat = &sql03_connection[sql03_max_sessions - 1];
pid_t sql03_pid = 0;
volatile sig_atomic_t sql03_receiving = 0;
volatile sig_atomic_t sql03_timeout = 0;
struct sigaction sql03_fetched_sigint;

namespace {

constexpr int kMaxAttempts = 6;
constexpr uint8_t kTaskLimit = 2;

// ---- Protocol tables ----------------------------------------------------------

const sql03_protocol_ops* builtin_protocol(uint8_t protocol) {
  switch (protocol) {
#ifdef SQL03_HAVE_LOCAL_PROTOCOL
    case sql03_protocol_local:
      return &sql33_protocol;
#endif
#ifdef SQL03_HAVE_TCP_PROTOCOL
    case sql03_protocol_tcp:
      return &sql23_protocol;
#endif
    default:
      return nullptr;
  }
}

const sql03_protocol_ops* replaced_protocol[3];

// ---- Durations ----------------------------------------------------------------

sql03_connect_timing timing = {60000, 120000, 3000};

// ---- Signal state ---------------------------------------------------------------

bool sigint_taken = false;          // the SIGINT catcher is in place for good
bool connect_signals_taken = false; // SIGHUP/SIGTERM/SIGPIPE taken for a connect
struct sigaction saved_sighup;
struct sigaction saved_sigterm;
struct sigaction saved_sigpipe;
bool sighup_changed = false;
bool sigterm_changed = false;
bool sigpipe_changed = false;

bool alarm_taken = false;
struct sigaction saved_sigalrm;
long long app_alarm_ms = 0;       // the application's pending alarm, 0 when none
struct timeval app_alarm_interval;  // and the period it repeats with
long long app_alarm_saved_at = 0; // monotonic milliseconds when it was saved

volatile sig_atomic_t cancel_pending = 0;     // SIGINT during a receive
volatile sig_atomic_t termination_signal = 0; // SIGHUP/SIGTERM during a connect

bool text_blank(const char* errtext) {
  for (int i = 0; i < sql_errtext_width; ++i) {
    if (errtext[i] != ' ') return false;
  }
  return true;
}

long long monotonic_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool is_handler(const struct sigaction& sa);

void sql03_catch_signal(int sig, siginfo_t* info, void* context) {
  int saved_errno = errno;
  switch (sig) {
    case SIGINT: {
      bool done = false;
      if (sql03_receiving != 0) {
        cancel_pending = 1;  // answered by sql03_signal_work once the wait returns
        done = true;
      }
      if (is_handler(sql03_fetched_sigint)) {
        if (sql03_fetched_sigint.sa_flags & SA_SIGINFO) {
          sql03_fetched_sigint.sa_sigaction(sig, info, context);
        } else {
          sql03_fetched_sigint.sa_handler(sig);
        }
        done = true;
      }
      if (!done) _exit(5);
      break;
    }
    case SIGALRM:
      sql03_timeout = 1;
      break;
    default:
      // SIGHUP or SIGTERM during a connect: the attempt must end; the
      // connect then cleans up and raises the signal again.
      termination_signal = sig;
      sql03_timeout = 1;
      break;
  }
  errno = saved_errno;
}

bool is_handler(const struct sigaction& sa) {
  if (sa.sa_flags & SA_SIGINFO) {
    return sa.sa_sigaction != nullptr && sa.sa_sigaction != sql03_catch_signal;
  }
  return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN && sa.sa_handler != nullptr;
}

bool is_catcher(const struct sigaction& sa) {
  return (sa.sa_flags & SA_SIGINFO) && sa.sa_sigaction == sql03_catch_signal;
}

// The catcher, without SA_RESTART so that a blocking call returns EINTR;
// the signal stays blocked while the catcher runs.
void install_catcher(int sig, struct sigaction* old) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = sql03_catch_signal;
  sa.sa_flags = SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  sigaddset(&sa.sa_mask, sig);
  sigaction(sig, &sa, old);
}

void take_connect_signals() {
  if (connect_signals_taken) return;
  connect_signals_taken = true;

  // SIGPIPE is ignored during the connect unless the application has a
  // handler of its own.
  struct sigaction current;
  sigaction(SIGPIPE, nullptr, &current);
  sigpipe_changed = !is_handler(current);
  if (sigpipe_changed) {
    struct sigaction ignore;
    memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &saved_sigpipe);
  }

  // SIGINT: taken at the first connect, for the rest of the process.
  if (!sigint_taken) {
    struct sigaction old;
    install_catcher(SIGINT, &old);
    if (!is_catcher(old)) sql03_fetched_sigint = old;
    sigint_taken = true;
  }

  // SIGHUP and SIGTERM: caught during the connect. A signal the
  // application ignores stays ignored: catching it could only break the
  // connect, as its re-raise would be ignored again.
  for (int sig : {SIGHUP, SIGTERM}) {
    struct sigaction* saved = sig == SIGHUP ? &saved_sighup : &saved_sigterm;
    bool* changed = sig == SIGHUP ? &sighup_changed : &sigterm_changed;
    sigaction(sig, nullptr, &current);
    *changed = !(current.sa_handler == SIG_IGN && !(current.sa_flags & SA_SIGINFO));
    if (*changed) install_catcher(sig, saved);
  }
}

void give_connect_signals_back() {
  if (!connect_signals_taken) return;
  connect_signals_taken = false;
  if (sigpipe_changed) sigaction(SIGPIPE, &saved_sigpipe, nullptr);
  if (sighup_changed) sigaction(SIGHUP, &saved_sighup, nullptr);
  if (sigterm_changed) sigaction(SIGTERM, &saved_sigterm, nullptr);
  sigpipe_changed = sighup_changed = sigterm_changed = false;
}

struct timeval ms_to_timeval(long long ms) {
  struct timeval value;
  value.tv_sec = static_cast<time_t>(ms / 1000);
  value.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return value;
}

void set_timer_ms(long long ms, struct timeval interval) {
  struct itimerval value;
  memset(&value, 0, sizeof value);
  value.it_value = ms_to_timeval(ms);
  value.it_interval = interval;
  setitimer(ITIMER_REAL, &value, nullptr);
}

// The alarm of one connect attempt; the application's pending alarm is
// kept and started again afterwards with its remaining time.
//
// Once it has gone off, the alarm repeats until the attempt ends: a
// protocol that was between two waits when it went off, and so saw no
// interrupted call, is interrupted again in its next wait instead of
// blocking there for good.
void set_alarm(long long ms) {
  // A SIGHUP/SIGTERM that came since the connect took the signals ends
  // this attempt as well.
  sql03_timeout = termination_signal != 0 ? 1 : 0;
  install_catcher(SIGALRM, &saved_sigalrm);
  alarm_taken = true;
  struct itimerval value, old;
  memset(&value, 0, sizeof value);
  value.it_value = ms_to_timeval(ms);
  value.it_interval = ms_to_timeval(ms < 1000 ? (ms > 0 ? ms : 1) : 1000);
  if (setitimer(ITIMER_REAL, &value, &old) != 0) memset(&old, 0, sizeof old);
  app_alarm_ms = static_cast<long long>(old.it_value.tv_sec) * 1000 + old.it_value.tv_usec / 1000;
  if (app_alarm_ms == 0 && old.it_value.tv_usec > 0) app_alarm_ms = 1;
  app_alarm_interval = old.it_interval;
  app_alarm_saved_at = monotonic_ms();
}

void reset_alarm() {
  if (!alarm_taken) return;
  alarm_taken = false;
  set_timer_ms(0, timeval{});
  sigaction(SIGALRM, &saved_sigalrm, nullptr);
  if (app_alarm_ms > 0) {
    long long rest = app_alarm_ms - (monotonic_ms() - app_alarm_saved_at);
    if (rest < 1000) rest = 1000;  // at least one second
    set_timer_ms(rest, app_alarm_interval);
  }
  app_alarm_ms = 0;
  app_alarm_interval = timeval{};
}

// The pause after a task-limit answer; an interrupted pause goes on unless
// the process is asked to end.
void pause_ms(long long ms) {
  struct timespec rest;
  rest.tv_sec = static_cast<time_t>(ms / 1000);
  rest.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    if (termination_signal != 0) return;
  }
}

// True when the disposition of SIGHUP or SIGTERM that the connect took over
// ends the process (an ignored one is never caught during a connect).
bool ends_process(int sig) { return !is_handler(sig == SIGHUP ? saved_sighup : saved_sigterm); }

// SIGHUP or SIGTERM came during the connect; `rc` is the result of the
// attempts so far. The message; the local objects of an unfinished connect
// removed; a session that an attempt opened released first when the signal
// is going to end the process, so that none of its objects stays behind;
// then the signals given back and the signal raised again, so that the
// application's disposition takes effect. Returns the connect's result for
// a process that goes on: a session that was opened stands.
uint8_t finish_termination(sql03_connection_record* session, const sql03_protocol_ops* ops,
                           uint8_t rc) {
  int sig = termination_signal;
  termination_signal = 0;
  sqlrtemsg8(-11003, "sql03_catch_signal: caught signal %d \n", sig);
  if (rc == 0) {
    if (ends_process(sig)) {
      char text[sql_errtext_width];
      sql_blank_errtext(text);
      (void)ops->release(session, text);
      rc = 1;
    }
  } else if (session->protocol == sql03_protocol_local && ops->cleanup != nullptr) {
    ops->cleanup(session);
  }
  reset_alarm();
  give_connect_signals_back();
  raise(sig);
  return rc == kTaskLimit ? 1 : rc;
}

bool owner_is_current() { return sql03_pid == getpid(); }

bool open_state(uint8_t state) {
  return state >= sql03_state_connected && state <= sql03_state_cancelled;
}

// The table of an open session's protocol; an impossible protocol value
// ends the process after its message.
const sql03_protocol_ops* open_protocol(const sql03_connection_record& session, int32_t msgno,
                                        int level, const char* format) {
  const sql03_protocol_ops* ops = nullptr;
  if (session.protocol == sql03_protocol_local || session.protocol == sql03_protocol_tcp) {
    ops = sql03_get_protocol(session.protocol);
  }
  if (ops == nullptr) {
    if (level == 7) {
      sqlrtemsg7(msgno, format, session.protocol);
    } else {
      sqlrtemsg8(msgno, format, session.protocol);
    }
    sqlabort();
  }
  return ops;
}

void clear_record(sql03_connection_record* session, int index) {
  memset(session, 0, sizeof *session);
  session->own_reference = index + 1;
  session->state = sql03_state_free;
  session->protocol = sql03_protocol_none;
  session->local.kernel_semid = -1;
  session->local.kernel_queue_id = -1;
  session->local.own_semid = -1;
  session->local.shmid = -1;
  session->remote.socket = -1;
}

// The local host's node name, empty when it cannot be had.
void local_node_name(char* name, size_t size) {
  name[0] = '\0';
  struct utsname uts;
  if (uname(&uts) != 0) return;
  size_t len = strnlen(uts.nodename, sizeof uts.nodename);
  if (len >= size || len > 64) return;
  memcpy(name, uts.nodename, len);
  name[len] = '\0';
}

// Looks for the first line of the servertypes file that names `key`;
// returns the letter behind its "/", or 0 when there is none.
char servertypes_letter(const char* key, char* line, size_t line_size) {
  char path[sql41_path_size];
  if (sql41_get_paramfile_name(path, "servertypes") != 0) return 0;
  FILE* file = fopen(path, "r");
  if (file == nullptr) return 0;
  size_t key_len = strlen(key);
  char letter = 0;
  while (fgets(line, static_cast<int>(line_size), file) != nullptr) {
    const char* p = line;
    while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
    if (strncmp(p, key, key_len) != 0) continue;
    p += key_len;
    if (!isspace(static_cast<unsigned char>(*p))) continue;
    while (*p != '\0' && isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p != '/') continue;
    letter = p[1] != '\0' ? p[1] : '\n';
    break;
  }
  fclose(file);
  // Only a matching line is shown in a warning; without one the buffer may
  // never have been written.
  if (letter != 0) {
    size_t len = strlen(line);
    while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = '\0';
  }
  return letter;
}

}  // namespace

// ---- Packet header ---------------------------------------------------------------

void sql03_get_header(const void* packet, sql03_packet_header* header) {
  memcpy(header, packet, sizeof *header);
}

void sql03_put_header(void* packet, const sql03_packet_header& header) {
  memcpy(packet, &header, sizeof header);
}

// ---- Protocols --------------------------------------------------------------------

const sql03_protocol_ops* sql03_get_protocol(uint8_t protocol) {
  if (protocol != sql03_protocol_local && protocol != sql03_protocol_tcp) return nullptr;
  if (replaced_protocol[protocol] != nullptr) return replaced_protocol[protocol];
  return builtin_protocol(protocol);
}

const sql03_protocol_ops* sql03_set_protocol(uint8_t protocol, const sql03_protocol_ops* ops) {
  if (protocol != sql03_protocol_local && protocol != sql03_protocol_tcp) return nullptr;
  const sql03_protocol_ops* old = sql03_get_protocol(protocol);
  replaced_protocol[protocol] = ops;
  return old;
}

void sql03_signal_work() {
  if (cancel_pending == 0) return;
  cancel_pending = 0;
  int32_t reference = sql03_receiving;
  if (reference != 0) (void)sqlacancel(reference);
}

// ---- Split and protocol choice -------------------------------------------------------

void sql03_split_dbname(char* dbname, char* node, size_t node_size) {
  for (const char* sep = "!#:"; *sep != '\0'; ++sep) {
    char* at = strchr(dbname, *sep);
    if (at == nullptr) continue;
    if (node_size > 0) {
      size_t len = static_cast<size_t>(at - dbname);
      if (len >= node_size) len = node_size - 1;
      memmove(node, dbname, len);
      node[len] = '\0';
    }
    memmove(dbname, at + 1, strlen(at + 1) + 1);
    return;
  }
}

uint8_t sql03_choose_protocol(const char* node, const char* dbname) {
  uint8_t choice = sql03_protocol_local;
  const bool has_node = node[0] != '\0';
  if (has_node) {
    char host[64 + 1];
    local_node_name(host, sizeof host);
    const char* sockets = getenv("DBSOCKETS");
    if (strcmp(node, host) != 0 || (sockets != nullptr && sockets[0] != '\0')) {
      choice = sql03_protocol_tcp;
      sqlrtemsg9(-11987, "sqlaconnect: node '%s' db '%s'\n", node, dbname);
    }
  }
  size_t node_len = strlen(node);
  size_t db_len = strlen(dbname);
  if (node_len + db_len > 62) {
    sqlrtemsg8(-11101, "WARNING: node+dbname longer than %d, using def-com\n", 63);
    return choice;
  }
  char key[160];
  if (has_node) {
    snprintf(key, sizeof key, "%s:%s", node, dbname);
  } else {
    snprintf(key, sizeof key, "%s", dbname);
  }
  char line[256];
  char letter = servertypes_letter(key, line, sizeof line);
  if (letter == 'c' || letter == 'C') {
    choice = has_node ? sql03_protocol_tcp : sql03_protocol_local;
  } else if (letter != 0) {
    sqlrtemsg8(-11624, "WARNING: servertypes: ignoring '%s'\n", line);
  }
  return choice;
}

// ---- Table set-up and finish -----------------------------------------------------------

void sql03_init() {
  for (int i = 0; i < sql03_max_sessions; ++i) {
    if (sql03_connection[i].state != sql03_state_never_initialised) {
      sqlrtemsg7(-11600, "ABEND: sql03_init: already initialized before \n");
      sqlabort();
    }
  }
  for (int i = 0; i < sql03_max_sessions; ++i) {
    sql03_connection[i].state = sql03_state_free;
    sql03_connection[i].protocol = sql03_protocol_none;
  }
  sql03_condat = &sql03_connection[sql03_max_sessions - 1];
  // A relocated spool root too long for the path buffers is reported now,
  // at the start, and refused by every later use.
  char spool[sql41_path_size];
  (void)sql41_get_spool_dir(spool);
}

void sql03_finish() {
  for (int i = 0; i < sql03_max_sessions; ++i) {
    if (open_state(sql03_connection[i].state)) sqlarelease(i + 1);
  }
  sql03_condat = &sql03_connection[sql03_max_sessions - 1];
}

namespace {
// The session table joins the process layer's start and finish.
const bool hooks_registered = (sql01_register_session_hooks(sql03_init, sql03_finish), true);
}  // namespace

// ---- Calls of the SQL runtime --------------------------------------------------------------

void sqlaconnect(int32_t, const char* servernode, const char* serverdb, uint8_t service,
                 int32_t* reference, char* errtext, uint8_t* result) {
  (void)hooks_registered;
  sql_blank_errtext(errtext);
  const pid_t me = getpid();
  if (sql03_pid != 0 && sql03_pid != me) {
    sqlrtemsg8(-11987, "sqlaconnect: application forked! \n");
    sql03_finish();  // the inherited sessions are cleared, the parent's objects kept
  }
  sql03_pid = me;

  int index = -1;
  for (int i = 0; i < sql03_max_sessions; ++i) {
    uint8_t state = sql03_connection[i].state;
    if (state == sql03_state_free || state == sql03_state_released) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    sqlrtemsg8(-11601, "sql03_connect: too many sessions (%d allowed) \n", sql03_max_sessions);
    sql_set_errtext(errtext, "too many sessions in this application");
    *reference = sql03_no_free_reference;
    *result = 1;
    return;
  }

  sql03_connection_record* session = &sql03_connection[index];
  clear_record(session, index);
  sql47_ptoc(session->servernode, servernode, sql_servernode_width);
  sql47_ptoc(session->serverdb, serverdb, sql_serverdb_width);
  if (session->servernode[0] == '\0') {
    sql03_split_dbname(session->serverdb, session->servernode, sizeof session->servernode);
  }
  sql03_condat = session;
  session->protocol = sql03_choose_protocol(session->servernode, session->serverdb);

  const sql03_protocol_ops* ops = sql03_get_protocol(session->protocol);
  if (ops == nullptr) {
    sqlrtemsg8(-11602, "sqlaconnect: unsupported protocol %d \n", session->protocol);
    sql_set_errtext(errtext, "unsupported protocol");
    session->state = sql03_state_free;
    *reference = sql03_failed_reference;
    *result = 1;
    return;
  }

  take_connect_signals();
  const long long alarm_ms =
      session->protocol == sql03_protocol_tcp ? timing.tcp_alarm_ms : timing.local_alarm_ms;
  uint8_t rc = 1;
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    sql_blank_errtext(errtext);
    set_alarm(alarm_ms);
    rc = ops->connect(session, service, errtext);
    reset_alarm();
    if (termination_signal != 0) {
      rc = finish_termination(session, ops, rc);
      break;
    }
    if (rc != kTaskLimit) break;
    pause_ms(timing.task_limit_pause_ms);
    if (termination_signal != 0) {
      rc = finish_termination(session, ops, rc);
      break;
    }
  }
  give_connect_signals_back();
  // A SIGHUP/SIGTERM that came after the last look at it is answered now.
  if (termination_signal != 0) rc = finish_termination(session, ops, rc);
  // The flag ends this connect's attempts only: a later connection (the
  // cancel's, the dump's) that a signal interrupts must not give up on it.
  sql03_timeout = 0;

  if (rc == 0) {
    session->state = sql03_state_connected;
    *reference = session->own_reference;
    sql_blank_errtext(errtext);
  } else {
    session->state = sql03_state_free;
    *reference = sql03_failed_reference;
    if (rc == kTaskLimit) sqlrtemsg8(-11987, "sqlaconnect: task limit \n");
    if (text_blank(errtext)) sql_set_errtext(errtext, "connection failed");
  }
  *result = rc;
}

uint8_t sqlarelease(int32_t reference) {
  if (reference < 1 || reference > sql03_max_sessions) {
    sqlrtemsg8(-11604, "sql03_release: Session index wrong %d\n", reference);
    return 1;
  }
  sql03_connection_record* session = &sql03_connection[reference - 1];
  sql03_condat = session;
  if (!open_state(session->state)) return 1;
  const sql03_protocol_ops* ops =
      open_protocol(*session, -11605, 7, "sqlarelease: unsupported protocol %d \n");
  char text[sql_errtext_width];
  sql_blank_errtext(text);
  uint8_t rc = owner_is_current() ? ops->release(session, text) : ops->clear(session, text);
  session->state = sql03_state_released;
  return rc;
}

void sqlarequest(int32_t reference, void* packet, int16_t length, char* errtext,
                 uint8_t* result) {
  sql_blank_errtext(errtext);
  *result = 1;
  if (!owner_is_current()) {
    sqlrtemsg8(-11607, "sql03_request: application forked! \n");
    sql_set_errtext(errtext, "application forked");
    return;
  }
  if (reference < 1 || reference > sql03_max_sessions) {
    sqlrtemsg8(-11607, "sql03_request: invalid reference %d \n", reference);
    sql_set_errtext(errtext, "illegal reference");
    return;
  }
  sql03_connection_record* session = &sql03_connection[reference - 1];
  const uint8_t state = session->state;
  if (state != sql03_state_connected && state != sql03_state_reply_received &&
      state != sql03_state_cancelled) {
    sqlrtemsg8(-11608, "sql03_request: call in wrong connection state: %d \n", state);
    sql_set_errtext(errtext, "wrong connection state");
    return;
  }
  if (length < sql03_min_packet || length > sql03_max_packet) {
    sqlrtemsg8(-11609, "sql03_request: illegal packet length %d \n", length);
    sql_set_errtext(errtext, "illegal packet length");
    return;
  }
  if (packet == nullptr) {
    sqlrtemsg8(-11609, "sql03_request: no packet \n");
    sql_set_errtext(errtext, "wrong packet address");
    return;
  }
  sql03_condat = session;
  const sql03_protocol_ops* ops =
      open_protocol(*session, -11610, 7, "sql03_request: unsupported protocol %d \n");
  session->request_packet = packet;
  session->reply_packet = packet;
  sql03_packet_header header;
  header.length = static_cast<uint16_t>(length);
  header.max_send_len = static_cast<uint16_t>(length);
  header.protocol_id = 0;
  header.message_class = 3;
  header.flags = 0;
  header.residual_segments = 0;
  header.sender_reference = static_cast<uint32_t>(session->own_reference);
  header.receiver_reference = static_cast<uint32_t>(session->kernel_reference);
  header.return_code = 0;
  header.reserved = 0;
  sql03_put_header(packet, header);
  uint8_t rc = ops->request(session, errtext);
  if (rc == 0) {
    session->state = sql03_state_request_sent;
    sql_blank_errtext(errtext);
  } else if (text_blank(errtext)) {
    sql_set_errtext(errtext, "connection broken");
  }
  *result = rc;
}

void sqlareceive(int32_t reference, void* packet, uint16_t* length, char* errtext,
                 uint8_t* result) {
  sql_blank_errtext(errtext);
  *length = 0;
  *result = 1;
  if (!owner_is_current()) {
    sqlrtemsg8(-11607, "sql03_receive: application forked! \n");
    sql_set_errtext(errtext, "application forked");
    return;
  }
  if (reference < 1 || reference > sql03_max_sessions) {
    sqlrtemsg8(-11612, "sql03_receive: illegal reference %d\n", reference);
    sql_set_errtext(errtext, "illegal reference");
    return;
  }
  sql03_connection_record* session = &sql03_connection[reference - 1];
  if (session->state != sql03_state_request_sent) {
    sqlrtemsg8(-11613, "sql03_receive: call in wrong connection state: %d \n", session->state);
    sql_set_errtext(errtext, "wrong connection state");
    return;
  }
  if (packet == nullptr || packet != session->reply_packet) {
    sqlrtemsg8(-11614, "receive: packet address differs from sqlarequest \n");
    sql_set_errtext(errtext, "wrong packet address");
    return;
  }
  sql03_condat = session;
  const sql03_protocol_ops* ops =
      open_protocol(*session, -11615, 8, "sql03_receive: unsupported protocol %d \n");
  cancel_pending = 0;
  sql03_receiving = reference;
  uint8_t rc = ops->receive(session, errtext);
  // A SIGINT not answered during the wait came too late: its order is
  // answered, and a cancel now could only hit a later one.
  sql03_receiving = 0;
  cancel_pending = 0;
  if (rc == 0) {
    sql03_packet_header header;
    sql03_get_header(packet, &header);
    *length = header.max_send_len;
    // The result is a byte: a nonzero code that a byte would read as 0
    // (a multiple of 256) is a broken reply, never a success.
    rc = static_cast<uint8_t>(header.return_code);
    if (rc == 0 && header.return_code != 0) rc = 1;
    if (rc == 0) {
      session->state = sql03_state_reply_received;
      sql_blank_errtext(errtext);
    } else if (text_blank(errtext)) {
      sql_set_errtext(errtext, rc == 1   ? "protocol error"
                               : rc == 2 ? "task limit"
                               : rc == 3 ? "command timeout"
                                         : "database is down");
    }
  } else if (text_blank(errtext)) {
    sql_set_errtext(errtext, "connection broken");
  }
  *result = rc;
}

uint8_t sqlacancel(int32_t reference) {
  if (!owner_is_current()) {
    sqlrtemsg8(-11607, "sql03_cancel: application forked! \n");
    return 1;
  }
  if (reference < 1 || reference > sql03_max_sessions) {
    sqlrtemsg8(-11620, "sql03_cancel: invalid reference %d \n", reference);
    return 1;
  }
  sql03_connection_record* session = &sql03_connection[reference - 1];
  if (session->state != sql03_state_request_sent) return 1;
  const sql03_protocol_ops* ops =
      open_protocol(*session, -11621, 8, "sql03_cancel: unsupported protocol %d \n");
  char text[sql_errtext_width];
  sql_blank_errtext(text);
  uint8_t rc = ops->cancel(session, text);
  session->state = sql03_state_cancelled;
  return rc;
}

uint8_t sqladump() {
  sql03_connection_record* session = sql03_condat;
  if (session == nullptr || !open_state(session->state)) return 1;
  const sql03_protocol_ops* ops =
      open_protocol(*session, -11623, 8, "sql03_dump: unsupported protocol %d \n");
  char text[sql_errtext_width];
  sql_blank_errtext(text);
  return ops->dump(session, text);
}

// ---- Test seams --------------------------------------------------------------------------

void sql03_set_connect_timing(const sql03_connect_timing& value) { timing = value; }

sql03_connect_timing sql03_get_connect_timing() { return timing; }

void sql03_reset_for_tests() {
  reset_alarm();
  give_connect_signals_back();
  if (sigint_taken) {
    sigaction(SIGINT, &sql03_fetched_sigint, nullptr);
    sigint_taken = false;
  }
  memset(&sql03_fetched_sigint, 0, sizeof sql03_fetched_sigint);
  memset(sql03_connection, 0, sizeof sql03_connection);
  sql03_condat = &sql03_connection[sql03_max_sessions - 1];
  sql03_pid = 0;
  sql03_receiving = 0;
  sql03_timeout = 0;
  cancel_pending = 0;
  termination_signal = 0;
}
