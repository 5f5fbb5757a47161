// Option analysis: the one entry (sqlarg3) through which a database client
// component learns its connect values and its own options. The connect
// values start from the defaults and the stored user key "DEFAULT", then the
// options change them; the option set tells the caller where each value
// came from. The SQL runtime (component kind 1) reads its options from the
// environment variable SQLOPT; the other components read the command line
// and plug their scans in through sqlarg3_set_component_scan.
#pragma once

#include <cstdint>

#include "client/rte/user_key_file.h"

// Component kinds (4th byte of every component options record).
constexpr uint8_t sql12_kind_precompiler = 0;
constexpr uint8_t sql12_kind_runtime = 1;
constexpr uint8_t sql12_kind_audit = 8;
constexpr uint8_t sql12_kind_userx = 9;
constexpr uint8_t sql12_kind_max = 10;

// Bits of the option set (16 bits, low byte first in memory).
constexpr uint16_t sql12_os_default_used = 0x0001;  // stored entry "DEFAULT" used
constexpr uint16_t sql12_os_no_connect = 0x0002;    // no connect value given yet
constexpr uint16_t sql12_os_userkey = 0x0004;       // -U key
constexpr uint16_t sql12_os_user = 0x0008;          // -u user,password
constexpr uint16_t sql12_os_node = 0x0010;          // -n, or -d with a node part
constexpr uint16_t sql12_os_serverdb = 0x0020;      // -d, or SERVERDB/DBNAME
constexpr uint16_t sql12_os_sqlmode = 0x0040;       // -S
constexpr uint16_t sql12_os_cachelimit = 0x0080;    // -y
constexpr uint16_t sql12_os_timeout = 0x0100;       // -t
constexpr uint16_t sql12_os_isolation = 0x0200;     // -I
constexpr uint16_t sql12_os_component = 0x0400;     // an option of the component

// The runtime options record (component kind 1), fields in this order.
struct runtime_options_record {
  unsigned char ro_header[4];  // set by the caller; [3] = component kind 1
  char ro_tracefile[64];       // -F, blank-padded
  uint16_t ro_tracekind;       // -T 2, -X 3, -O 4
  uint16_t ro_rzmode;          // -R 1, -Z 2 (statement profiling)
  uint16_t ro_mfetch;          // -B, mass-fetch count, default 1
  uint16_t ro_timelimit;       // -L, slow-statement seconds
  uint16_t ro_stmtcnt;         // -Y, trace switch count
  uint16_t ro_reserved1;       // 0
  uint8_t ro_nflag;            // -N 1
  uint8_t ro_wflag;            // -W 1
  uint8_t ro_fflag;            // -f 1
  uint8_t ro_reserved2;        // 0
  char ro_args[132];           // option line, blanks for kind 1
};
static_assert(sizeof(runtime_options_record) == 216);

// The option letters of the SQL runtime.
inline constexpr char sql12_runtime_letters[] = "OTXNWRZfu:d:n:U:y:S:F:I:t:B:Y:L:";

// Failure texts of the frame and of the SQL runtime's analysis.
inline constexpr char NO_COMPONENT[] = "no component specified";
inline constexpr char NO_MEMORY[] = "insufficient memory";
inline constexpr char ILLEGAL_PREC_OPTIONS[] = "-- illegal precompiler options";
inline constexpr char NO_VALID_OPTION[] = "no valid option";
inline constexpr char WRONG_OPTION_SEQUENCE[] = "wrong option sequence";

// The state one analysis shares between its handlers.
struct sql12_analysis {
  xuser_entry* xu;        // the connect values (out)
  char* password;         // clear password, 18 characters (out)
  uint16_t* option_set;   // (out)
  char* errtext;          // 40 characters, changed only on failure
  uint8_t* ok;            // 1 success, 0 failure
  bool dbname_from_env;   // the server database came from SERVERDB/DBNAME
};

// sqlarg3: fills the connect values, the clear password, the component's
// options record (`record`, whose 4th byte is the component kind) and the
// option set. On failure *ok is 0 and `errtext` (40 characters) holds the
// reason; on success `errtext` is left as it was.
void sqlarg3(xuser_entry* xu, char* password, void* record, uint16_t* option_set,
             char* errtext, uint8_t* ok);

// The scan of a component that reads the command line (kinds 0, 2 to 10).
// It is called after args_init with the process's argument vector; it sets
// its record's defaults and scans its letters with the handlers below.
using sql12_component_scan = void (*)(sql12_analysis* an, void* record, int argc,
                                      const char* const* argv);
// Installs the scan of component `kind` (0, 2 to 10); nullptr removes it.
// Until one is installed, sqlarg3 refuses the kind with "no component
// specified".
void sqlarg3_set_component_scan(uint8_t kind, sql12_component_scan scan);

// ---- The common frame and the connect options ---------------------------------

// Defaults of the connect values: blank node, user and SQL mode, server
// database from SERVERDB/DBNAME, zero password, -1 for cache limit, time-out
// and isolation; clear password blank; option set 0x0002; then the stored
// entry "DEFAULT" when there is one (0x0001), else 0x0020 when the server
// database came from the environment. The user key and its two following
// bytes are not touched.
void args_init(sql12_analysis* an);

// The process's default server database (first 18 characters, blank-padded)
// into `serverdb`; false (field blank) when none is set or it is blanks only.
bool sql12c_get_serverdb(char* serverdb);

// True for a text of blanks only, also for an empty one.
bool only_blanks(const char* text, int length);

// The numeric rule of the numeric options: an argument with a letter (A to
// Z, a to z) is ignored (false); otherwise it is read as a decimal number
// (leading blanks and a sign allowed, reading stops at the first character
// that is not a digit; no digit reads as 0) into *value. A number beyond the
// 32-bit range is held at its end.
bool sql12_numeric(const char* arg, int32_t* value);

// A number for a 16-bit field: values beyond -32768..32767 are held at the
// nearer end instead of wrapping into another valid value.
int16_t sql12_to16(int32_t value);

// The connect options, each with the option-set bits it adds and clears.
void mk_user_passwd(sql12_analysis* an, const char* arg);  // -u user,password
void mk_dbid(sql12_analysis* an, const char* arg);         // -d [node sep] db
void mk_dbnode(sql12_analysis* an, const char* arg);       // -n node
void mk_userkey(sql12_analysis* an, const char* arg);      // -U key
void mk_sqlmode(sql12_analysis* an, const char* arg);      // -S mode
void mk_isolation(sql12_analysis* an, const char* arg);    // -I number
void mk_timeout(sql12_analysis* an, const char* arg);      // -t number
void mk_cachelimit(sql12_analysis* an, const char* arg);   // -y number

// Runs the connect option `letter` (u, d, n, U, S, I, t, y) with `arg`;
// false when `letter` is not a connect option.
bool sql12_connect_option(sql12_analysis* an, int letter, const char* arg);

// ---- The SQL runtime (component kind 1) ----------------------------------------

void pc_rt_args_init(runtime_options_record* record);
void pc_rt_opt_analysis(sql12_analysis* an, runtime_options_record* record);
void mk_pc_rt_trace_fn(runtime_options_record* record, const char* arg);    // -F
void mk_pc_rt_mfetch(runtime_options_record* record, const char* arg);      // -B
void mk_pc_rt_rstmt_cnt(runtime_options_record* record, const char* arg);   // -Y
void mk_pc_rt_rtime_limit(runtime_options_record* record, const char* arg); // -L
// Words left after the options of kind 1: any is refused ("no valid option").
void mk_my_args(sql12_analysis* an, int left);
