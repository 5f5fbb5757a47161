// Option analysis: the frame of sqlarg3, the connect options every
// component shares, and the options of the SQL runtime read from SQLOPT.
#include "client/rte/option_analysis.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/argument_lines.h"
#include "client/rte/blank_fields.h"
// Included for its effect: it installs the components' scans before main
// runs, and so takes them into every program that calls sqlarg3.
#include "client/rte/component_options.h"
#include "client/rte/process.h"
#include "client/rte/session.h"

namespace {

// Indexed by the kind byte of the component's record. The slot for sql12_kind_runtime stays empty
// because sqlarg3 handles that kind itself; any other empty slot makes sqlarg3 report
// NO_COMPONENT.
sql12_component_scan g_scans[sql12_kind_max + 1] = {};

// Options that may not come before -U. sql12_os_serverdb is left out because args_init can set
// that bit for a default database name, so mk_userkey tests it together with dbname_from_env.
constexpr uint16_t kConnectValueBits = sql12_os_user | sql12_os_node | sql12_os_sqlmode |
                                       sql12_os_cachelimit | sql12_os_timeout | sql12_os_isolation;

// Records the failure but does not stop the scan: the caller has to return, and the option loop
// has to test the ok byte.
void set_error(sql12_analysis* an, const char* text) {
  *an->ok = 0;
  sql_set_errtext(an->errtext, text);
}

// A connect option was given: its bit is added, "no connect value" cleared.
void given(sql12_analysis* an, uint16_t bit) {
  *an->option_set = static_cast<uint16_t>((*an->option_set | bit) & ~sql12_os_no_connect);
}

// Copies an identifier of the last split into a blank-padded field of 18.
void take_ident(const char* arg, int i, char* field) {
  // Longer identifiers are cut to 18 characters, shorter ones keep the blanks written first. The
  // positions come from the shared ctu, so they must be used before the next split.
  int n = ctu.len[i] < 18 ? ctu.len[i] : 18;
  std::memset(field, ' ', 18);
  std::memcpy(field, arg + ctu.pos[i], static_cast<size_t>(n));
  if (ctu.upper[i] == 1) move_toupper(field, n);
}

}  // namespace

// ---- The common frame -------------------------------------------------------------

bool only_blanks(const char* text, int length) {
  // A length of 0 counts as blank, which is why mk_userkey treats an empty -U argument like a
  // blank one.
  for (int i = 0; i < length; ++i) {
    if (text[i] != ' ') return false;
  }
  return true;
}

bool sql12c_get_serverdb(char* serverdb) { return sql13_default_serverdb(serverdb); }

// Builds the starting values in rising priority: general defaults first, then the stored DEFAULT
// user entry if there is one. Options scanned later overwrite both.
void args_init(sql12_analysis* an) {
  xuser_entry* xu = an->xu;
  sql13_entry_defaults(xu);
  // Remembers that a database name present at this point was not given by an option, so that a
  // later -U is still accepted.
  an->dbname_from_env = !only_blanks(xu->xu_serverdb, sizeof xu->xu_serverdb);
  std::memset(an->password, ' ', 18);
  *an->option_set = sql12_os_no_connect;

  xuser_entry stored;
  std::memset(&stored, 0, sizeof stored);
  sql47_ctop(stored.xu_key, "DEFAULT", sizeof stored.xu_key);
  char errtext[sql_errtext_width];
  uint8_t ok = 0;
  // A failed lookup is no error for the caller: ok and errtext here are local, and the general
  // defaults simply stay in force.
  sqlgetuser(&stored, errtext, &ok);
  if (ok == 1) {
    // The fields are copied one by one so that xu_key keeps its default instead of becoming
    // "DEFAULT".
    std::memcpy(xu->xu_user, stored.xu_user, sizeof xu->xu_user);
    std::memcpy(xu->xu_password, stored.xu_password, sizeof xu->xu_password);
    std::memcpy(xu->xu_sqlmode, stored.xu_sqlmode, sizeof xu->xu_sqlmode);
    std::memcpy(xu->xu_servernode, stored.xu_servernode, sizeof xu->xu_servernode);
    std::memcpy(xu->xu_serverdb, stored.xu_serverdb, sizeof xu->xu_serverdb);
    xu->xu_cachelimit = stored.xu_cachelimit;
    xu->xu_timeout = stored.xu_timeout;
    xu->xu_isolation = stored.xu_isolation;
    *an->option_set = sql12_os_default_used;
    an->dbname_from_env = false;
  }
  // Reached with the flag still true only when no DEFAULT entry was found, so the set is then
  // sql12_os_no_connect plus sql12_os_serverdb.
  if (an->dbname_from_env) *an->option_set |= sql12_os_serverdb;
}

void sqlarg3_set_component_scan(uint8_t kind, sql12_component_scan scan) {
  // Kinds out of range and the runtime's own kind are ignored silently. A second call for the same
  // kind replaces the first scan.
  if (kind <= sql12_kind_max && kind != sql12_kind_runtime) g_scans[kind] = scan;
}

void sqlarg3(xuser_entry* xu, char* password, void* record, uint16_t* option_set, char* errtext,
             uint8_t* ok) {
  *ok = 1;
  sql12_analysis an{xu, password, option_set, errtext, ok, false};
  // Runs before the kind is checked, so xu, password and option_set are filled even when the call
  // ends with NO_COMPONENT.
  args_init(&an);
  // Byte 3 of every component record must hold its kind, since the record's type is not known
  // here.
  uint8_t kind = record != nullptr ? static_cast<unsigned char*>(record)[3] : 0xFF;
  if (kind > sql12_kind_max) return set_error(&an, NO_COMPONENT);
  if (kind == sql12_kind_runtime) {
    pc_rt_opt_analysis(&an, static_cast<runtime_options_record*>(record));
    return;
  }
  sql12_component_scan scan = g_scans[kind];
  if (scan == nullptr) return set_error(&an, NO_COMPONENT);
  int argc = 0;
  const char* const* argv = nullptr;
  sql12_process_args(&argc, &argv);
  scan(&an, record, argc, argv);
}

// ---- Numbers -----------------------------------------------------------------------

bool sql12_numeric(const char* arg, int32_t* value) {
  // One letter anywhere rejects the text before *value is touched. Other stray characters only end
  // the number: "12-3" gives 12, and an empty text gives 0.
  for (const char* p = arg; *p != '\0'; ++p) {
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) return false;
  }
  const char* p = arg;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = false;
  // The character is compared and stepped over in one go, and only one sign is taken: "+-5" finds
  // no digit after the plus and gives 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // The limit is 2147483648, one above INT32_MAX, so that INT32_MIN can still be reached:
    // "-99999999999" gives -2147483648. Without a minus sign the later check lowers it to
    // 2147483647.
    if (v > int64_t{INT32_MAX} + 1) v = int64_t{INT32_MAX} + 1;  // held, never overflows
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  *value = static_cast<int32_t>(v);
  return true;
}

int16_t sql12_to16(int32_t value) {
  if (value > INT16_MAX) return INT16_MAX;
  if (value < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(value);
}

// ---- Connect options -------------------------------------------------------------------

void mk_user_passwd(sql12_analysis* an, const char* arg) {
  // The option counts as given even when its argument is empty; the user from args_init or -U is
  // then kept.
  given(an, sql12_os_user);
  if (arg[0] == '\0') return;
  std::memset(an->xu->xu_user, ' ', sizeof an->xu->xu_user);
  std::memset(an->password, ' ', 18);
  uint8_t ok = 1;
  char errtext[sql_errtext_width];
  // Splits into at most two parts, user and password, whose positions land in ctu. Both fields are
  // already blank, so a missing part stays blank and a failed split does not bring the old user
  // back.
  check_idents(arg, ',', 2, &ok, errtext);
  if (ok == 0) {
    *an->ok = 0;
    std::memcpy(an->errtext, errtext, sizeof errtext);
    return;
  }
  if (ctu.len[0] > 0) take_ident(arg, 0, an->xu->xu_user);
  if (ctu.len[1] > 0) take_ident(arg, 1, an->password);
}

void mk_dbid(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_serverdb);
  if (arg[0] == '\0') return;
  // The whole argument is split, so that a long node name never leaves a
  // piece of itself behind as the database name.
  std::string dbname(arg);
  std::vector<char> db(dbname.begin(), dbname.end());
  db.push_back('\0');
  // As large as the whole argument with its terminator, so a node part of any length fits.
  std::vector<char> node(db.size(), '\0');
  sql03_split_dbname(db.data(), node.data(), node.size());
  sql47_ctop(an->xu->xu_serverdb, db.data(), sizeof an->xu->xu_serverdb);
  // The name now comes from an option, which makes a following -U a sequence error.
  an->dbname_from_env = false;
  if (node[0] != '\0') {
    sql47_ctop(an->xu->xu_servernode, node.data(), sizeof an->xu->xu_servernode);
    *an->option_set |= sql12_os_node;
  }
}

void mk_dbnode(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_node);
  sql47_ctop(an->xu->xu_servernode, arg, sizeof an->xu->xu_servernode);
}

void mk_userkey(sql12_analysis* an, const char* arg) {
  // Only these two spellings ask for a prompt; "Prompt" is looked up as a user key. This branch
  // returns before the sequence check and reads no entry.
  if (std::strcmp(arg, "prompt") == 0 || std::strcmp(arg, "PROMPT") == 0) {
    *an->option_set |= sql12_os_no_connect;
    return;
  }
  // -U must precede every other connect option.
  if ((*an->option_set & kConnectValueBits) != 0 ||
      ((*an->option_set & sql12_os_serverdb) != 0 && !an->dbname_from_env)) {
    // The entry is read into xu itself and would overwrite values given earlier. Thus "-d X -U k"
    // is refused, while a database name from the defaults does not stand in the way.
    return set_error(an, WRONG_OPTION_SEQUENCE);
  }
  xuser_entry* xu = an->xu;
  if (only_blanks(arg, static_cast<int>(std::strlen(arg)))) {
    sql47_ctop(xu->xu_key, "DEFAULT", sizeof xu->xu_key);
    *an->option_set = static_cast<uint16_t>((*an->option_set | sql12_os_default_used) &
                                            ~sql12_os_no_connect);
  } else {
    sql47_ctop(xu->xu_key, arg, sizeof xu->xu_key);
    *an->option_set = static_cast<uint16_t>((*an->option_set | sql12_os_userkey) &
                                            ~(sql12_os_default_used | sql12_os_no_connect));
  }
  uint8_t ok = 0;
  char errtext[sql_errtext_width];
  // Looks up the entry named by xu_key and fills the rest of xu, on which later options then
  // build.
  sqlgetuser(xu, errtext, &ok);
  if (ok == 0) {
    *an->ok = 0;
    std::memcpy(an->errtext, errtext, sizeof errtext);
    return;
  }
  an->dbname_from_env = false;
}

void mk_sqlmode(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_sqlmode);
  sql47_ctop(an->xu->xu_sqlmode, arg, sizeof an->xu->xu_sqlmode);
}

void mk_isolation(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_isolation);
  int32_t v = 0;
  // Text with letters leaves the earlier isolation level in place, although the option's bit is
  // already set.
  if (sql12_numeric(arg, &v)) an->xu->xu_isolation = sql12_to16(v);
}

void mk_timeout(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_timeout);
  int32_t v = 0;
  // Unlike the isolation level, a value out of range is dropped, not clamped: 40000 keeps the
  // earlier timeout.
  if (sql12_numeric(arg, &v) && v >= 0 && v <= 32767) an->xu->xu_timeout = static_cast<int16_t>(v);
}

void mk_cachelimit(sql12_analysis* an, const char* arg) {
  given(an, sql12_os_cachelimit);
  int32_t v = 0;
  if (sql12_numeric(arg, &v)) an->xu->xu_cachelimit = v;
}

// True means only that the letter is a connect option, not that its argument was good; failure
// shows in *an->ok.
bool sql12_connect_option(sql12_analysis* an, int letter, const char* arg) {
  switch (letter) {
    case 'u': mk_user_passwd(an, arg); return true;
    case 'd': mk_dbid(an, arg); return true;
    case 'n': mk_dbnode(an, arg); return true;
    case 'U': mk_userkey(an, arg); return true;
    case 'S': mk_sqlmode(an, arg); return true;
    case 'I': mk_isolation(an, arg); return true;
    case 't': mk_timeout(an, arg); return true;
    case 'y': mk_cachelimit(an, arg); return true;
    default: return false;
  }
}

// ---- The SQL runtime ----------------------------------------------------------------------

void pc_rt_args_init(runtime_options_record* r) {
  std::memset(r->ro_tracefile, ' ', sizeof r->ro_tracefile);
  r->ro_tracekind = 0;
  r->ro_rzmode = 0;
  // The one numeric field that does not start at 0.
  r->ro_mfetch = 1;
  r->ro_timelimit = 0;
  r->ro_stmtcnt = 0;
  r->ro_reserved1 = 0;
  r->ro_nflag = 0;
  r->ro_wflag = 0;
  r->ro_fflag = 0;
  r->ro_reserved2 = 0;
  std::memset(r->ro_args, ' ', sizeof r->ro_args);
}

void mk_pc_rt_trace_fn(runtime_options_record* r, const char* arg) {
  sql47_ctop(r->ro_tracefile, arg, sizeof r->ro_tracefile);
}

namespace {
void numeric16(const char* arg, uint16_t* field) {
  int32_t v = 0;
  // Clamped in the signed range although the field is unsigned, so 40000 is stored as 32767. Text
  // with letters keeps the default.
  if (sql12_numeric(arg, &v)) *field = static_cast<uint16_t>(sql12_to16(v));
}
}  // namespace

void mk_pc_rt_mfetch(runtime_options_record* r, const char* arg) { numeric16(arg, &r->ro_mfetch); }
void mk_pc_rt_rstmt_cnt(runtime_options_record* r, const char* arg) { numeric16(arg, &r->ro_stmtcnt); }
void mk_pc_rt_rtime_limit(runtime_options_record* r, const char* arg) {
  numeric16(arg, &r->ro_timelimit);
}

void mk_my_args(sql12_analysis* an, int left) {
  if (left > 0) set_error(an, NO_VALID_OPTION);
}

// Turns SQLOPT into an argument vector and scans it like a command line. Without the variable, the
// record's defaults and the values from args_init stand and ok stays 1.
void pc_rt_opt_analysis(sql12_analysis* an, runtime_options_record* r) {
  pc_rt_args_init(r);
  const char* value = std::getenv("SQLOPT");
  if (value == nullptr) return;
  size_t length = std::strlen(value);
  auto* copy = static_cast<char*>(std::malloc(length + 1));
  if (copy == nullptr) return set_error(an, NO_MEMORY);
  std::memcpy(copy, value, length + 1);
  // The old text is freed only after the new block was obtained, so a failed allocation leaves
  // sql01_opt_string valid.
  std::free(sql01_opt_string);
  sql01_opt_string = copy;

  // The words of the option text, separated by blanks only. There is no
  // limit on their number.
  std::string words(copy);
  std::vector<const char*> argv{"precomp_runtime"};
  for (size_t i = 0; i < words.size();) {
    if (words[i] == ' ') {
      // Ending each word in place lets argv point into words, which must therefore outlive the
      // scan unchanged. "-d X  -F t" gives argc 5: the placeholder name, "-d", "X", "-F" and "t".
      words[i++] = '\0';
      continue;
    }
    argv.push_back(words.c_str() + i);
    while (i < words.size() && words[i] != ' ') ++i;
  }
  int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);
  // An SQLOPT that is empty or all blanks leaves only the placeholder name.
  if (argc < 2) return;

  sql12_optscan scan;
  sql12_scan_start(&scan, argc, argv.data(), sql12_runtime_letters, false);
  for (int c; (c = sql12_scan_next(&scan)) != -1;) {
    // Needed at the top because a connect option that fails still returns true and goes straight
    // to the next round.
    if (*an->ok == 0) break;
    // Skips the sql12_os_component bit below, which marks only the runtime's own options.
    if (sql12_connect_option(an, c, scan.optarg)) continue;
    switch (c) {
      case 'F': mk_pc_rt_trace_fn(r, scan.optarg); break;
      case 'B': mk_pc_rt_mfetch(r, scan.optarg); break;
      case 'Y': mk_pc_rt_rstmt_cnt(r, scan.optarg); break;
      case 'L': mk_pc_rt_rtime_limit(r, scan.optarg); break;
      // T, X and O share one field, as do R and Z below, so the last one given wins.
      case 'T': r->ro_tracekind = 2; break;
      case 'X': r->ro_tracekind = 3; break;
      case 'O': r->ro_tracekind = 4; break;
      case 'R': r->ro_rzmode = 1; break;
      case 'Z': r->ro_rzmode = 2; break;
      case 'N': r->ro_nflag = 1; break;
      case 'W': r->ro_wflag = 1; break;
      case 'f': r->ro_fflag = 1; break;
      default: *an->ok = 0; continue;  // a letter not in the list, or no argument
    }
    *an->option_set |= sql12_os_component;
  }
  if (*an->ok == 1) {
    // Arguments that belong to no option are an error, looked for only when the options themselves
    // were good.
    mk_my_args(an, sql12_scan_left(&scan, 0, nullptr, 0));
  } else {
    // Replaces whatever text a failed option had set, so the caller sees this one message for
    // every failure in the loop.
    set_error(an, ILLEGAL_PREC_OPTIONS);
  }
}
