// Command-line analysis of the stand-in kernel.
#include "kernel/kernel_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a whole decimal number between low and high, both inclusive, and leaves *out untouched on
// failure, so a refused value keeps what the field held. A null or empty text fails here, which
// lets callers pass the argument behind a switch without testing that there is one.
bool to_int(const char* text, int low, int high, int* out) {
  if (text == nullptr || *text == '\0') return false;
  // strtol sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  // The result stays a long until the range is checked; narrowing it first could turn a huge
  // number into one that seems to fit.
  long v = strtol(text, &end, 10);
  // A text such as "12x" stops at the x, so *end is not the terminator and the whole text is
  // refused. A text without digits leaves end at its start and fails the same way. A number that
  // fits a long but passes high, such as 70000 for --reply-size, fails on the range.
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

// One row ties a switch to its accepted range and to the field it fills. The field is a pointer to
// member, so the table can be constant and is applied to whichever config the parser is given.
struct IntSwitch {
  const char* name;
  int low, high;
  int KernelFaults::*field;
};

// A new numeric switch for this struct needs one row here and no parser code. Names must stay
// unique within the table: its loop goes on after a match without testing done, so a second row of
// the same name would skip another argument.
const IntSwitch kIntSwitches[] = {
    {"--task-limit", 0, INT_MAX, &KernelFaults::task_limit},
    {"--refuse-code", 1, 255, &KernelFaults::refuse_code},
    {"--exit-after", 0, INT_MAX, &KernelFaults::exit_after},
    {"--break-state", 1, 255, &KernelFaults::break_state},
    {"--give-away-after", 0, INT_MAX, &KernelFaults::give_away_after},
    {"--reply-size", 0, 65535, &KernelFaults::reply_size},
    {"--delay-ms", 0, 600000, &KernelFaults::delay_ms},
};

// The same row for another struct: a pointer to member carries its class in its type, so rows for
// OrderFaults cannot stand in the table above.
struct OrderIntSwitch {
  const char* name;
  int low, high;
  int OrderFaults::*field;
};

// The order number starts at 1 because the end of parse_kernel_args takes 0 as "not given". The
// type may be 0, since there a negative type means none was chosen.
const OrderIntSwitch kOrderIntSwitches[] = {
    {"--fault-order", 1, INT_MAX, &OrderFaults::order},
    {"--fault-count", 1, INT_MAX, &OrderFaults::count},
    {"--fault-type", 0, 32767, &OrderFaults::type},
    {"--fault-code", -32768, 32767, &OrderFaults::code},
    {"--fault-delay-ms", 0, 600000, &OrderFaults::delay_ms},
    {"--fault-transport-code", 1, 255, &OrderFaults::transport_code},
};

// Same layout again, for the fields of TcpOptions.
struct TcpIntSwitch {
  const char* name;
  int low, high;
  int TcpOptions::*field;
};

// The bounds are checked one switch at a time; nothing here relates two values, such as a connect
// size and the packet size, to each other.
const TcpIntSwitch kTcpIntSwitches[] = {
    {"--tcp-port", 0, 65535, &TcpOptions::port},
    {"--max-packet", 21, 8280, &TcpOptions::max_packet},
    {"--tcp-connect-size", 1, 300, &TcpOptions::connect_size},
    {"--tcp-connect-class", 0, 255, &TcpOptions::connect_class},
    {"--tcp-connect-max", 0, 65535, &TcpOptions::connect_max},
    {"--tcp-address-code", -32768, 32767, &TcpOptions::address_code},
    {"--tcp-address-port", 1, 65535, &TcpOptions::address_port},
    {"--tcp-cut-reply", 1, 65535, &TcpOptions::cut_reply},
};

}  // namespace

// A fixed text, not built from the switch tables: a new row there must be added here and in
// kernel_help by hand. The caller gets a string literal and must not free it.
const char* kernel_usage() {
  return "usage: standin-kernel [--help] [--spool DIR] [--data DIR --logins FILE]\n"
         "         [--lock-timeout-ms MS] [--log FILE]\n"
         "         [--fault-order N] [--fault-count K] [--fault-type T] [--fault-code C]\n"
         "         [--fault-lengths] [--fault-delay-ms MS] [--fault-transport-code C]\n"
         "         [--fault-text TEXT]\n"
         "         [--task-limit N] [--refuse-code C] [--exit-after N] [--break-state S]\n"
         "         [--unbalanced] [--no-connect-answer] [--no-attach]\n"
         "         [--give-away-after N] [--reply-size N] [--delay-ms MS]\n"
         "         [--no-local] [--tcp-port N] [--tcp-port-file FILE] [--max-packet N]\n"
         "         [--tcp-connect-size N] [--tcp-connect-class C] [--tcp-connect-max N]\n"
         "         [--tcp-connect-close] [--tcp-address-code C] [--tcp-address-port N]\n"
         "         [--tcp-cut-reply N] [--tcp-big-endian] [--tcp-trace] DBNAME\n";
}

// Fills *cfg from the arguments and returns false with *error set at the first fault, when *cfg
// may be partly filled. Apart from spool, fields whose switch is absent keep their values, so pass
// a fresh KernelConfig: a dbname already set would make the one on the command line count as a
// second. A repeated switch keeps its last value.
bool parse_kernel_args(int argc, char** argv, KernelConfig* cfg, std::string* error) {
  const char* spool = getenv("DBSPOOL");
  // An empty DBSPOOL counts as unset. This runs before the arguments are read, so a --spool among
  // them replaces it.
  cfg->spool = spool && *spool ? spool : "/usr/spool/sql/";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // Null at the last argument, which each switch that takes a value must refuse. A value may
    // begin with a dash, as in --fault-code -51, because it is taken here before it could be read
    // as a switch.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    bool done = false;
    for (const IntSwitch& s : kIntSwitches) {
      if (strcmp(arg, s.name) != 0) continue;
      // s.field picks the member of cfg->faults to write, so the row's own bounds and target are
      // used together.
      if (!to_int(next, s.low, s.high, &(cfg->faults.*s.field))) {
        *error = std::string("bad value for ") + s.name;
        return false;
      }
      // Steps over the value. Without this, in "--delay-ms 50 DB" the 50 would be taken as the
      // database name and DB refused as a second one.
      ++i;
      done = true;
    }
    for (const OrderIntSwitch& s : kOrderIntSwitches) {
      // Once a switch has matched, done skips the remaining rows. arg and next still point at the
      // old arguments, so another match would read the same value again and advance i twice.
      if (done || strcmp(arg, s.name) != 0) continue;
      if (!to_int(next, s.low, s.high, &(cfg->order_faults.*s.field))) {
        *error = std::string("bad value for ") + s.name;
        return false;
      }
      ++i;
      done = true;
    }
    // This number lies in KernelConfig itself and not in one of the three structs, so no table can
    // hold it; the steps are the same as for a table row.
    if (!done && strcmp(arg, "--lock-timeout-ms") == 0) {
      if (!to_int(next, 0, 600000, &cfg->lock_timeout_ms)) {
        *error = std::string("bad value for ") + arg;
        return false;
      }
      ++i;
      done = true;
    }
    for (const TcpIntSwitch& s : kTcpIntSwitches) {
      if (done || strcmp(arg, s.name) != 0) continue;
      if (!to_int(next, s.low, s.high, &(cfg->tcp.*s.field))) {
        *error = std::string("bad value for ") + s.name;
        return false;
      }
      ++i;
      done = true;
    }
    // A numeric switch is finished here. Falling through, it would reach the test for a leading
    // dash and be reported as unknown.
    if (done) continue;
    if (strcmp(arg, "--help") == 0) {
      // Returns at once, before the later arguments and the closing checks, so --help works
      // without a database name. The caller must look at help before using the rest: dbname may be
      // empty and spool may lack its closing slash.
      cfg->help = true;
      return true;
    } else if (strcmp(arg, "--fault-lengths") == 0) {
      cfg->order_faults.bad_lengths = true;
    } else if (strcmp(arg, "--no-local") == 0) {
      // This flag is cleared, while the other flag switches set theirs to true.
      cfg->local = false;
    } else if (strcmp(arg, "--tcp-connect-close") == 0) {
      cfg->tcp.connect_close = true;
    } else if (strcmp(arg, "--tcp-big-endian") == 0) {
      cfg->tcp.big_endian = true;
    } else if (strcmp(arg, "--tcp-trace") == 0) {
      cfg->tcp.trace = true;
    } else if (strcmp(arg, "--fault-text") == 0) {
      // An empty text is refused too, because the check at the end reads an empty
      // order_faults.text as "no text given".
      if (next == nullptr || *next == '\0') {
        *error = std::string("missing value for ") + arg;
        return false;
      }
      cfg->order_faults.text = next;
      ++i;
    } else if (strcmp(arg, "--tcp-port-file") == 0) {
      // Only a missing argument is refused here; an empty one is stored as it is.
      if (next == nullptr) {
        *error = std::string("missing value for ") + arg;
        return false;
      }
      cfg->tcp.port_file = next;
      ++i;
    } else if (strcmp(arg, "--unbalanced") == 0) {
      cfg->faults.unbalanced = true;
    } else if (strcmp(arg, "--no-connect-answer") == 0) {
      cfg->faults.no_connect_answer = true;
    } else if (strcmp(arg, "--no-attach") == 0) {
      cfg->faults.no_attach = true;
    } else if (strcmp(arg, "--spool") == 0 || strcmp(arg, "--data") == 0 ||
               strcmp(arg, "--log") == 0 || strcmp(arg, "--logins") == 0) {
      if (next == nullptr) {
        *error = std::string("missing value for ") + arg;
        return false;
      }
      // The third character settles --spool and --data; --log and --logins share an l and need the
      // full comparison. Another switch added to this branch that begins with s or d would be
      // stored in the wrong field unless this choice changes too.
      std::string& to = arg[2] == 's'                       ? cfg->spool
                        : arg[2] == 'd'                     ? cfg->data_dir
                        : strcmp(arg, "--logins") == 0      ? cfg->logins_path
                                                            : cfg->log_path;
      to = next;
      ++i;
    } else if (arg[0] == '-') {
      *error = std::string("unknown switch ") + arg;
      return false;
    } else if (cfg->dbname.empty()) {
      // The name may stand before, between or behind the switches. It cannot begin with a dash, as
      // the branch above has already claimed such arguments.
      cfg->dbname = arg;
    } else {
      *error = "only one database name may be given";
      return false;
    }
  }
  // Also catches a command line with no name at all. The length is counted in bytes.
  if (cfg->dbname.empty() || cfg->dbname.size() > 18) {
    *error = "a database name of 1 to 18 characters is needed";
    return false;
  }
  for (char c : cfg->dbname) {
    // The name becomes part of a file name (DIR/DBNAME.db, as the help says), where a slash would
    // lead into another directory.
    if (c == '/' || c == ' ' || c == '\0') {
      *error = "the database name may not hold '/' or blanks";
      return false;
    }
  }
  // Checked after the loop so that the two switches may come in either order. --logins without
  // --data is accepted.
  if (!cfg->data_dir.empty() && cfg->logins_path.empty()) {
    *error = "--data needs --logins: the file of the logins the kernel accepts";
    return false;
  }
  // Makes the root ready for a name to be appended directly: "/tmp/x" becomes "/tmp/x/" and
  // "/tmp/x/" stays. The empty test comes first because back() on an empty string is undefined; an
  // empty --spool ends up as "/".
  if (cfg->spool.empty() || cfg->spool.back() != '/') cfg->spool += '/';
  // A text alone names the first order that begins with it.
  // A text or a type alone names the first order it counts.
  if ((!cfg->order_faults.text.empty() || cfg->order_faults.type >= 0) &&
      cfg->order_faults.order == 0) {
    // For example, "--fault-type 28" alone gives order 1, while "--fault-type 28 --fault-order 3"
    // keeps the 3. A --fault-code or --fault-count alone does not set the order, which then stays
    // as it was.
    cfg->order_faults.order = 1;
  }
  return true;
}

// The long text for --help, again a literal the caller must not free. Ranges quoted in it, such as
// 21..8280 for --max-packet, repeat the bounds in the tables above and must be changed with them.
const char* kernel_help() {
  return "standin-kernel: a stand-in database kernel for the client stack's tests and demo.\n"
         "\n"
         "It serves one server database DBNAME to clients over local IPC (the kernel\n"
         "queue below the spool root: DBSPOOL, else --spool, else /usr/spool/sql/) and,\n"
         "with --tcp-port, over TCP, until SIGTERM, SIGINT or SIGHUP; then it rolls back\n"
         "and breaks every open session and removes its own IPC objects.\n"
         "\n"
         "Orders. With --data the orders run on SQLite: the database is the file\n"
         "DIR/DBNAME.db (made 0600 when missing, WAL mode), one SQLite connection per\n"
         "session. CONNECT is checked against the logins file (--logins: lines of\n"
         "'user password', mode 0600; a file others may read is refused). Each order is\n"
         "decoded with every length checked (a malformed one gets code -3005, one too\n"
         "short for its header closes the session), then dispatched by message type\n"
         "(0/23 plain, 1/27 parse, 2 execute, 28/29 LONG values, not served yet) and,\n"
         "for plain statements, by the statement kind the dialect table gives (CONNECT,\n"
         "COMMIT WORK, ROLLBACK WORK, COMMIT WORK RELEASE, SET FORMAT, DROP PARSEID,\n"
         "SUBTRANS BEGIN/END/ROLLBACK, DESCRIBE, DECLARE, FETCH, CLOSE, SQL). Reads see\n"
         "the newest committed state; the first write of a transaction takes the write\n"
         "lock, waiting at most --lock-timeout-ms (default 5000) before code -51. Work\n"
         "left open when a session ends without COMMIT WORK RELEASE is rolled back.\n"
         "Without --data every order is answered with its own bytes (for the transports'\n"
         "tests).\n"
         "\n"
         "Parse gives each '?' the type of the column it is compared with, assigned or\n"
         "inserted into (the tables' declared types), else CHAR(254); execute checks\n"
         "every value of its data part against its field before anything runs. A\n"
         "DECLARE cursor's execute runs the query and keeps its rows, which FETCH and\n"
         "MFETCH read in every direction (NEXT, FIRST, LAST, PREV, SAME, POS (n)), across\n"
         "COMMIT WORK and ROLLBACK WORK, until CLOSE or DROP PARSEID of the DECLARE.\n"
         "\n"
         "Dialect forms that SQLite lacks are rewritten: CHAR columns compare without\n"
         "trailing blanks, CHAR(n) BYTE is a byte column, :name is a parameter, a\n"
         "table's owner (OWNER.T) goes, UPDATE t SET ... KEY k = v, ... and INSERT INTO\n"
         "t SET c = v, ... name rows and values by column, DATE and TIME as values are\n"
         "today and now, and columns defined with KEY make up the table's primary key\n"
         "(the forms of the SYSPROFILE table that statement profiling keeps).\n"
         "\n"
         "Codes: 100 row not found, -8 unknown parse id, -51 lock time-out, -102\n"
         "cancelled, -250 duplicate key, -350 constraint, -2000 row too long, -3002 not\n"
         "connected, -3003 already connected, -3005 invalid order (a data part that does\n"
         "not fit its fields), -3008 syntax error (with its position), -3009 order not\n"
         "served, -3010 invalid value, -3019 number out of range, -3048/-3049/-3050\n"
         "invalid date/time/timestamp, -4000 unknown or closed cursor, -4004 unknown\n"
         "table, -4005 unknown column, -4008 login refused, -5001 not allowed, -6000\n"
         "duplicate table, -9000 other SQL error, -9400 system error, -9401 result too\n"
         "large.\n"
         "\n"
         "Order fault switches (orders counted over all sessions from 1, CONNECT\n"
         "included):\n"
         "  --fault-order N          the first order concerned\n"
         "  --fault-count K          how many orders from there on (default 1)\n"
         "  --fault-type T           count only the orders of message type T (28 put value)\n"
         "  --fault-code C           answer with return code C, unexecuted (700, 70, -8, -51)\n"
         "  --fault-lengths          answer with a text length that passes the reply\n"
         "  --fault-delay-ms MS      answer after MS milliseconds (a cancel cuts it short)\n"
         "  --fault-transport-code C answer with transport return code C, unexecuted\n"
         "  --fault-text TEXT        count only the orders whose text begins with TEXT\n"
         "                           (leading blanks and case aside); alone, --fault-order\n"
         "                           is 1: the first such order\n"
         "\n"
         "Transport fault switches:\n"
         "  --task-limit N           refuse the first N connects with task limit\n"
         "  --refuse-code C          refuse every other connect with state C\n"
         "  --exit-after N           answer N requests, then break every session and exit\n"
         "  --break-state S          break the first request's session with state S\n"
         "  --unbalanced             answer connects with unequal counters\n"
         "  --no-connect-answer      never answer a connect\n"
         "  --no-attach              wake a connecting client without accepting it\n"
         "  --give-away-after N      after N answers, hand the segment to another pid\n"
         "  --reply-size N           announce this reply length instead of the true one\n"
         "  --delay-ms MS            delay every reply (a cancel cuts the delay short)\n"
         "  --no-local               serve no local IPC\n"
         "  --tcp-port N, --tcp-port-file FILE, --max-packet N (21..8280),\n"
         "  --tcp-connect-size N, --tcp-connect-class C, --tcp-connect-max N,\n"
         "  --tcp-connect-close, --tcp-address-code C, --tcp-address-port N,\n"
         "  --tcp-cut-reply N, --tcp-big-endian, --tcp-trace\n"
         "\n"
         "The kernel writes \"ready\" on standard output once it serves, and its log\n"
         "(--log FILE) has one line per order: session, order number, message type,\n"
         "text (80 characters at most, passwords masked) and return code.\n";
}
