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

// Order-level fault switches: the orders from number `order` on (counted
// over all sessions of the kernel, CONNECT included, from 1), `count` of
// them, are answered as these say instead of as the order asks. With a
// `text`, only the orders whose text begins with it (blanks before it and
// case aside) are counted, so that "the first COMMIT WORK" can be named;
// with a `type`, only the orders of that message type (28: the first
// put-value order).
struct OrderFaults {
  int order = 0;               // first order concerned; 0: none
  int type = -1;               // count only orders of this message type; -1: all
  int count = 1;               // how many orders from there on
  int code = 0;                // answer with this kernel return code, unexecuted
  bool bad_lengths = false;    // answer with lengths that pass the reply's bytes
  int delay_ms = 0;            // answer after this delay (a cancel cuts it short)
  int transport_code = 0;      // answer with this transport return code, unexecuted
  std::string text;            // count only the orders whose text begins with this
};

// The TCP transport: its port and the switches that shape its answers for
// the tests.
struct TcpOptions {
  int port = -1;               // serve TCP on this port (0: any free one); -1: no TCP
  std::string port_file;       // the port bound is written here before "ready"
  int max_packet = 8280;       // largest segment of a session (21..8280)
  int connect_size = 0;        // send only this many bytes of a connect reply
  int connect_class = 0;       // answer a connect with this message class
  int connect_max = 0;         // announce this maximum packet size in a connect reply
  bool connect_close = false;  // close a connect without an answer
  int address_code = 0;        // answer address requests with this return code
  int address_port = 0;        // name this port in address replies ("P"); 0: none
  int cut_reply = 0;           // send only this many bytes of replies, then close
  bool big_endian = false;     // write 16-bit fields as a host of swap type 1 does
  bool trace = false;          // log every request and reply with its segments
};

struct KernelConfig {
  std::string spool;           // spool root, with a trailing '/'
  std::string dbname;          // the server database name served
  std::string log_path;        // log file ("" = no log)
  std::string data_dir;        // where the databases live ("" = echo every order)
  std::string logins_path;     // the logins file (needed with data_dir)
  int lock_timeout_ms = 5000;  // longest wait for another session's lock
  bool help = false;           // --help: print the help text and end
  bool local = true;           // serve the local IPC transport
  KernelFaults faults;
  OrderFaults order_faults;
  TcpOptions tcp;
};

// Reads argv into cfg. Returns false with a message for a bad command line.
bool parse_kernel_args(int argc, char** argv, KernelConfig* cfg, std::string* error);

// The usage text printed for a bad command line.
const char* kernel_usage();

// The help text of --help: the usage, what the kernel does and every switch.
const char* kernel_help();
