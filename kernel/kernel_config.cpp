// Command-line analysis of the stand-in kernel.
#include "kernel/kernel_config.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool to_int(const char* text, int low, int high, int* out) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

struct IntSwitch {
  const char* name;
  int low, high;
  int KernelFaults::*field;
};

const IntSwitch kIntSwitches[] = {
    {"--task-limit", 0, INT_MAX, &KernelFaults::task_limit},
    {"--refuse-code", 1, 255, &KernelFaults::refuse_code},
    {"--exit-after", 0, INT_MAX, &KernelFaults::exit_after},
    {"--break-state", 1, 255, &KernelFaults::break_state},
    {"--give-away-after", 0, INT_MAX, &KernelFaults::give_away_after},
    {"--reply-size", 0, 65535, &KernelFaults::reply_size},
    {"--delay-ms", 0, 600000, &KernelFaults::delay_ms},
};

struct TcpIntSwitch {
  const char* name;
  int low, high;
  int TcpOptions::*field;
};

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

const char* kernel_usage() {
  return "usage: standin-kernel [--spool DIR] [--data DIR] [--log FILE]\n"
         "         [--task-limit N] [--refuse-code C] [--exit-after N] [--break-state S]\n"
         "         [--unbalanced] [--no-connect-answer] [--no-attach]\n"
         "         [--give-away-after N] [--reply-size N] [--delay-ms MS]\n"
         "         [--no-local] [--tcp-port N] [--tcp-port-file FILE] [--max-packet N]\n"
         "         [--tcp-connect-size N] [--tcp-connect-class C] [--tcp-connect-max N]\n"
         "         [--tcp-connect-close] [--tcp-address-code C] [--tcp-address-port N]\n"
         "         [--tcp-cut-reply N] [--tcp-big-endian] [--tcp-trace] DBNAME\n";
}

bool parse_kernel_args(int argc, char** argv, KernelConfig* cfg, std::string* error) {
  const char* spool = getenv("DBSPOOL");
  cfg->spool = spool && *spool ? spool : "/usr/spool/sql/";
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    bool done = false;
    for (const IntSwitch& s : kIntSwitches) {
      if (strcmp(arg, s.name) != 0) continue;
      if (!to_int(next, s.low, s.high, &(cfg->faults.*s.field))) {
        *error = std::string("bad value for ") + s.name;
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
    if (done) continue;
    if (strcmp(arg, "--no-local") == 0) {
      cfg->local = false;
    } else if (strcmp(arg, "--tcp-connect-close") == 0) {
      cfg->tcp.connect_close = true;
    } else if (strcmp(arg, "--tcp-big-endian") == 0) {
      cfg->tcp.big_endian = true;
    } else if (strcmp(arg, "--tcp-trace") == 0) {
      cfg->tcp.trace = true;
    } else if (strcmp(arg, "--tcp-port-file") == 0) {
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
               strcmp(arg, "--log") == 0) {
      if (next == nullptr) {
        *error = std::string("missing value for ") + arg;
        return false;
      }
      std::string& to = arg[2] == 's' ? cfg->spool : arg[2] == 'd' ? cfg->data_dir : cfg->log_path;
      to = next;
      ++i;
    } else if (arg[0] == '-') {
      *error = std::string("unknown switch ") + arg;
      return false;
    } else if (cfg->dbname.empty()) {
      cfg->dbname = arg;
    } else {
      *error = "only one database name may be given";
      return false;
    }
  }
  if (cfg->dbname.empty() || cfg->dbname.size() > 18) {
    *error = "a database name of 1 to 18 characters is needed";
    return false;
  }
  for (char c : cfg->dbname) {
    if (c == '/' || c == ' ' || c == '\0') {
      *error = "the database name may not hold '/' or blanks";
      return false;
    }
  }
  if (cfg->spool.empty() || cfg->spool.back() != '/') cfg->spool += '/';
  return true;
}
