// The stand-in kernel's command line: what it serves and the fault switches
// with which the tests make it misbehave on purpose.
#pragma once

#include <string>

struct KernelFaults {
  int task_limit = 0;          // refuse the first N connects with task limit (state 2)
  int refuse_code = 0;         // refuse every other connect with this state
  int exit_after = -1;         // answer N requests, then break every session and exit
  int break_state = 0;         // break the first request's session with this state
  bool unbalanced = false;     // answer connects with unequal counters
  bool no_connect_answer = false;  // never answer a connect
  bool no_attach = false;      // wake a connecting client without accepting it
  int give_away_after = -1;    // after answering N requests, hand the segment to another pid
  int reply_size = 0;          // announce this reply length instead of the true one
  int delay_ms = 0;            // delay every reply (a cancel cuts the delay short)
};

struct KernelConfig {
  std::string spool;           // spool root, with a trailing '/'
  std::string dbname;          // the server database name served
  std::string log_path;        // log file ("" = no log)
  std::string data_dir;        // where the databases live
  bool local = true;           // serve the local IPC transport
  KernelFaults faults;
};

// Reads argv into cfg. Returns false with a message for a bad command line.
bool parse_kernel_args(int argc, char** argv, KernelConfig* cfg, std::string* error);

// The usage text printed for a bad command line.
const char* kernel_usage();
