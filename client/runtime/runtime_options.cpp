// The runtime options: presets, the option analysis of the runtime
// environment, and the application of its result to the areas.
#include "client/runtime/runtime_options.h"

#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/memory.h"
#include "client/rte/option_analysis.h"
#include "client/rte/process.h"
#include "client/runtime/areas.h"
#include "client/runtime/fixed_fields.h"
#include "client/runtime/password.h"
#include "client/runtime/runtime_errors.h"

namespace {

// What one analysis delivered. The clear password lives here only until
// the application has scrambled it.
struct analysis {
  xuser_entry xu;
  char password[18];
  runtime_options_record record;
  char text[sql_errtext_width];
  uint8_t ok;
};

// Runs the option analysis for the runtime component; the option set goes
// to the session area. The runtime environment's copy of the option text,
// which holds any clear password, is wiped at once.
void analyse(sqlcatype* sqlca, analysis* an) {
  std::memset(an, 0, sizeof *an);
  an->record.ro_header[3] = sql12_kind_runtime;
  std::memset(an->text, ' ', sizeof an->text);
  sqlarg3(&an->xu, an->password, &an->record, &sqlca->areas.session->option_set, an->text,
          &an->ok);
  if (sql01_opt_string != nullptr) p03wipe(sql01_opt_string, std::strlen(sql01_opt_string));
}

void forget(analysis* an) { p03wipe(an, sizeof *an); }

// Runtime error 36 with the analysis's text in message characters 30 to 69.
void invalid_options(sqlcatype* sqlca, const char* text) {
  p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_invalid_options);
  std::memcpy(sqlca->sqlerrmc + 29, text, sql_errtext_width);
  sqlca->sqlerrmc[69] = ' ';
  sqlca->sqlerrml = 70;
}

// The connect part: user and password, node, database, cache limit,
// time-out, the option line, SQL mode of session 1 and isolation. False
// when the isolation level was refused (the error is raised).
bool apply_connect(sqlcatype* sqlca, analysis* an) {
  sqlca_session_area* sa = sqlca->areas.session;
  sqlca_options_area* oa = sqlca->areas.options;
  const xuser_entry& xu = an->xu;
  uint16_t set = sa->option_set;
  bool key = (set & sql12_os_userkey) != 0;
  bool option_connect = false;

  if (key || (set & sql12_os_user)) {
    std::memcpy(sa->user, xu.xu_user, sizeof sa->user);
    // A password given with -u goes with the user given with it, also
    // behind a -U, which sets every value before the options that follow.
    if (set & sql12_os_user) {
      p03encrypt(an->password, sa->cryptname);
    } else {
      std::memcpy(sa->cryptname, xu.xu_password, sizeof sa->cryptname);
    }
    option_connect = true;
  }
  p03wipe(an->password, sizeof an->password);
  if (key || (set & sql12_os_node)) {
    std::memcpy(sa->servernode, xu.xu_servernode, sizeof sa->servernode);
    option_connect = true;
  }
  if (key || (set & sql12_os_serverdb)) {
    std::memcpy(sa->serverdb, xu.xu_serverdb, sizeof sa->serverdb);
    option_connect = true;
  }
  if (key || (set & sql12_os_cachelimit)) {
    sa->cachelimit = xu.xu_cachelimit;
    option_connect = true;
  }
  if (key || (set & sql12_os_timeout)) {
    sa->timeout = xu.xu_timeout;
    option_connect = true;
  }
  if (option_connect) {
    oa->no_option_connect = 0;
    sa->connect_kind = 1;
  }
  if (set & sql12_os_component) {
    std::memcpy(sqlca->sqlargline, an->record.ro_args, sizeof sqlca->sqlargline);
  }
  sqlca_session_entry* first = sqlca_session(sqlca, 1);
  std::memcpy(first->sqlmode, xu.xu_sqlmode, sizeof first->sqlmode);
  if (key || (set & sql12_os_isolation)) {
    sa->connect_kind = 1;
    sa->isolation = xu.xu_isolation;
    oa->no_option_connect = 0;
    if (!p15isolation_valid(xu.xu_isolation)) {
      p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_invalid_options);
      return false;
    }
  }
  return true;
}

// The trace, profile and mass-fetch values.
void apply_runtime(sqlcatype* sqlca, const runtime_options_record& r) {
  sqlca_trace_area* ta = sqlca->areas.trace;
  sqlca_options_area* oa = sqlca->areas.options;
  if (field_is_blank(ta->tracefile)) std::memcpy(ta->tracefile, r.ro_tracefile, sizeof ta->tracefile);
  ta->kind = static_cast<int16_t>(r.ro_tracekind);
  if (ta->kind == 0 && !field_is_blank(r.ro_tracefile)) ta->kind = 2;

  bool keep_time_lines = false;
  oa->switch_count = static_cast<int16_t>(r.ro_stmtcnt);
  if (oa->switch_count > 0) {
    keep_time_lines = true;
    if (ta->kind == 0) ta->kind = 3;
  }
  oa->slow_threshold = static_cast<int16_t>(r.ro_timelimit);
  if (oa->slow_threshold > 0) {
    oa->switch_count = 0;
    keep_time_lines = true;
    if (ta->kind == 0) ta->kind = 3;
  }

  if (r.ro_rzmode == 1) oa->profile_kind = 0;
  if (r.ro_rzmode == 2) oa->profile_kind = 11;

  if (r.ro_fflag != 0) oa->f_switch = 0;
  if (r.ro_nflag != 0 && !keep_time_lines) oa->time_lines = 0;

  if (sqlca->sqlmfcount == 1) {
    if (r.ro_mfetch < 19) {
      sqlca->sqlmfcount = static_cast<int16_t>(r.ro_mfetch);
    } else {
      p08runtimeerror(sqlca, sqlca_xa(sqlca), rte_invalid_options);
    }
  }
}

}  // namespace

bool p15isolation_valid(int16_t level) {
  switch (level) {
    case -1: case 0: case 1: case 2: case 3: case 4: case 9: case 10: case 15: case 20: case 30:
      return true;
    default:
      return false;
  }
}

void p15optionsget(sqlcatype* sqlca) {
  sqlca_session_area* sa = sqlca->areas.session;
  sqlca_options_area* oa = sqlca->areas.options;
  sqlca_trace_area* ta = sqlca->areas.trace;

  sqlca->areas.packet->current_session = 1;
  ta->fileno = 0;
  ta->kind = 0;
  sa->connect_kind = 0;
  field_blank(sa->user);
  field_blank(sa->serverdb);
  field_blank(sa->servernode);
  sa->isolation = -1;
  sa->timeout = -1;
  sa->cachelimit = -1;
  oa->no_option_connect = 1;
  oa->time_lines = 1;
  oa->f_switch = 1;
  oa->profile_kind = 1;
  sqlfree(oa->slow_scratch);
  oa->slow_scratch = nullptr;
  oa->slow_threshold = 0;
  oa->switch_count = 0;
  ta->since_switch = 0;

  analysis an;
  analyse(sqlca, &an);
  if (an.ok == 0) {
    invalid_options(sqlca, an.text);
  } else if (apply_connect(sqlca, &an)) {
    apply_runtime(sqlca, an.record);
  }
  forget(&an);
}

void p15noptionsget(sqlcatype* sqlca) {
  sqlca->areas.packet->current_session = 1;
  analysis an;
  analyse(sqlca, &an);
  if (an.ok == 0) {
    invalid_options(sqlca, an.text);
  } else {
    apply_connect(sqlca, &an);
  }
  forget(&an);
}
