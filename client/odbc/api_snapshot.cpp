// The snapshot of an environment and everything below it, written into the
// API trace file: one line per field, as the trace's value lines, so that a
// snapshot never reaches the program's standard output (in this program
// the HTTP response).
#include <cstdint>

#include "client/odbc/api_trace.h"
#include "client/odbc/driver_records.h"

namespace {

// Dumps the handle tree depth first: the environment, then each connection followed at once by its
// statements. apdsnap is the entry point and checks the trace and the handle; snapshot walks the
// links and holds a lock on each block while its fields are written; the *_lines functions only
// format what they are given. Descriptors and attribute arrays are reached from stmt_lines through
// their handles. error_lines is shared by all three levels and takes the format of its key line
// from the caller, which must consume exactly one int.
void error_lines(const error_block& e, const char* key_format) {
  apdline("   error_block.esq_sql_code: %ld", static_cast<long>(e.esq_sql_code));
  apdline("   error_block.api_status_code: %ld", static_cast<long>(e.api_status_code));
  apdline(key_format, static_cast<int>(e.sqlkey));
}

// Expects a non-null sqlda; stmt_lines tests for that. The sqlvar lines carry no prefix, so input
// and output entries are told apart only by the prefixed lines before them.
void sqlda_lines(const char* prefix, const sqldatype* sqlda) {
  apdline("   %ssqln: %d", prefix, static_cast<int>(sqlda->sqln));
  apdline("   %ssqld: %d", prefix, static_cast<int>(sqlda->sqld));
  const sqlvartype* vars = sqlda_entries(sqlda);
  // The entries written are limited to sqlmax: with sqld 12 and sqlmax 10, ten are shown, while
  // the sqld line above still says 12. A negative sqld shows none.
  const int32_t n = sqlda->sqld < sqlda->sqlmax ? sqlda->sqld : sqlda->sqlmax;
  for (int32_t i = 0; i < n; ++i) {
    const sqlvartype& v = vars[i];
    const int number = static_cast<int>(i + 1);
    apdline("   sqlvar (%d) . coltype: %d", number, static_cast<int>(v.coltype));
    apdline("   sqlvar (%d) . collength: %d", number, static_cast<int>(v.collength));
    apdline("   sqlvar (%d) . colname: %p", number, static_cast<const void*>(v.colname));
    // colmode is held as a number, so it is widened to pointer size before being shown as an
    // address.
    apdline("   sqlvar (%d) . colmode: %p", number,
            reinterpret_cast<const void*>(static_cast<intptr_t>(v.colmode)));
  }
}

// The count must already be limited to the array's capacity, as nothing is checked here. Buffers
// are shown by address only: the application's memory is not read, so a stale pointer does no harm
// and parameter values stay out of the trace.
void parameter_lines(const attr_array* entries, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const attr_array& a = entries[i];
    // Parameters are numbered from 1, and the int sum does not wrap even for i = 65534.
    const int number = i + 1;
    apdline("   sql_type (%d): %d", number, static_cast<int>(a.sql_type));
    apdline("   esq_len (%d): %ld", number, static_cast<long>(a.esq_len));
    apdline("   esq_scale (%d): %d", number, static_cast<int>(a.esq_scale));
    apdline("   c_type (%d): %d", number, static_cast<int>(a.c_type));
    apdline("   rgbValue(%d): %p", number, a.rgbValue);
    apdline("   cbValue (%d): %ld", number, static_cast<long>(a.cbValue));
    apdline("   pcbValue (%d): %p", number, static_cast<const void*>(a.pcbValue));
  }
}

// Same precondition as parameter_lines. The field c_type appears here under the label fCtype.
void column_lines(const attr_array* entries, uint16_t count) {
  for (uint16_t i = 0; i < count; ++i) {
    const attr_array& a = entries[i];
    const int number = i + 1;
    apdline("   fCtype (%d): %d", number, static_cast<int>(a.c_type));
    apdline("   rgbValue(%d): %p", number, a.rgbValue);
    apdline("   cbValue (%d): %ld", number, static_cast<long>(a.cbValue));
    apdline("   pcbValue (%d): %p", number, static_cast<const void*>(a.pcbValue));
  }
}

// Keeps the walk inside the allocated array when a statement has more columns or parameters than
// entries: a count of 40 with a capacity of 32 gives 32.
uint16_t bounded(uint16_t count, uint16_t capacity) { return count < capacity ? count : capacity; }

void stmt_lines(HSTMT hstmt, const stmt_block& s) {
  apdline(" STMT: %d", static_cast<int>(hstmt));
  apdline("   type: %u", static_cast<unsigned>(s.type));
  apdline("   parent_hdbc: %d", static_cast<int>(s.parent_hdbc));
  apdline("   next_hstmt: %d", static_cast<int>(s.next_hstmt));
  apdline("   prev_hstmt: %d", static_cast<int>(s.prev_hstmt));
  apdline("   state: %u", static_cast<unsigned>(s.state));
  apdline("   statiement_id: %lu", static_cast<unsigned long>(s.statiement_id));
  apdline("   number_rows: %lu", static_cast<unsigned long>(s.number_rows));
  apdline("   number_cols: %u", static_cast<unsigned>(s.number_cols));
  apdline("   number_parms: %u", static_cast<unsigned>(s.number_parms));
  apdline("   input_sqlda_handle: %d", static_cast<int>(s.input_sqlda_handle));
  apdline("   output_sqlda_handle: %d", static_cast<int>(s.output_sqlda_handle));
  apdline("   input_attr_handle: %d", static_cast<int>(s.input_attr_handle));
  apdline("   output_attr_handle: %d", static_cast<int>(s.output_attr_handle));
  // cursor_name must be NUL-terminated, since %s reads up to the NUL.
  apdline("   cursor_name: %s", s.cursor_name);
  error_lines(s.error, "   error_block.sqlkey: %d");
  // A handle that yields no block is skipped, so a statement without descriptors or attributes
  // still gets its plain fields.
  if (const sqldatype* in = sqlda_of(s.input_sqlda_handle)) sqlda_lines("input_sqlda_", in);
  if (const sqldatype* out = sqlda_of(s.output_sqlda_handle)) sqlda_lines("output_sqlda_", out);
  if (const attr_array* parms = attr_of(s.input_attr_handle)) {
    parameter_lines(parms, bounded(s.number_parms, s.parm_capacity));
  }
  if (const attr_array* cols = attr_of(s.output_attr_handle)) {
    column_lines(cols, bounded(s.number_cols, s.col_capacity));
  }
}

// Writes the connection's own fields only; snapshot adds the statements after it.
void dbc_lines(HDBC hdbc, const dbc_block& d) {
  apdline(" DBC: %d", static_cast<int>(hdbc));
  apdline("   type: %u", static_cast<unsigned>(d.type));
  apdline("   parent_henv: %d", static_cast<int>(d.parent_henv));
  apdline("   next_hdbc: %d", static_cast<int>(d.next_hdbc));
  apdline("   prev_hdbc: %d", static_cast<int>(d.prev_hdbc));
  apdline("   child_hstmt: %d", static_cast<int>(d.child_hstmt));
  apdline("   state: %u", static_cast<unsigned>(d.state));
  apdline("   status: %u", static_cast<unsigned>(d.status));
  error_lines(d.error, "   error_block.sqlkey: %ds");
}

// The handle must already be known to be good, because the locked pointer is used without a test.
// The environment stays locked for the whole walk, and each connection until its statements are
// done.
void snapshot(HENV henv) {
  const auto* env = static_cast<const env_block*>(apdlock(henv));
  apdline(" ENV: %d", static_cast<int>(henv));
  apdline("   type: %u", static_cast<unsigned>(env->type));
  apdline("   child_hdbc: %d", static_cast<int>(env->child_hdbc));
  error_lines(env->error, "   error_block.sqlkey: %d");
  // At most one visit per slot, whatever the links say.
  HDBC hdbc = env->child_hdbc;
  for (int d = 0; d < apd_slot_count && dbc_of(hdbc) != nullptr; ++d) {
    const auto* dbc = static_cast<const dbc_block*>(apdlock(hdbc));
    dbc_lines(hdbc, *dbc);
    HSTMT hstmt = dbc->child_hstmt;
    // The limit starts afresh for each connection. A chain that loops back on itself repeats
    // blocks but ends after apd_slot_count visits.
    for (int s = 0; s < apd_slot_count && stmt_of(hstmt) != nullptr; ++s) {
      const auto* stmt = static_cast<const stmt_block*>(apdlock(hstmt));
      stmt_lines(hstmt, *stmt);
      // The link is read before the unlock, as the block's pointer should not be used afterwards.
      const HSTMT next = stmt->next_hstmt;
      apdunlk(hstmt);
      hstmt = next;
    }
    const HDBC next = dbc->next_hdbc;
    apdunlk(hdbc);
    hdbc = next;
  }
  apdunlk(henv);
}

}  // namespace

// With the trace off it returns before looking at the handle. A bad handle leaves an error line
// between ENTER and EXIT instead of a dump.
void apdsnap(HENV henv) {
  if (!apd_on()) return;
  apd_enter("apdsnap");
  apd_value<apdk_handle>("henv", henv);
  if (env_of(henv) == nullptr) {
    apdline(" error: bad henv value: %d", static_cast<int>(henv));
  } else {
    snapshot(henv);
  }
  apd_exit("apdsnap");
}
