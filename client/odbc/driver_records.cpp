// The records behind the handles: allocation of environments (with their
// runtime context), connections and statements (with their attached
// blocks), their release, validation and locking, the cursor names, the
// session-number look-up and the reconnect marks.
#include "client/odbc/driver_records.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "client/odbc/api_trace.h"
#include "client/odbc/diagnostics.h"
#include "client/odbc/value_text.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"

// Creates, links, checks and frees the records that environment, connection and statement handles
// stand for. Connections form a doubly linked list under their environment and statements one
// under their connection; a new record goes in at the head, and its release joins its neighbours.
// The look-ups compare slot kind and type word, so a wrong handle yields nullptr. All statements
// of an environment share its one sqlca, whose long-column pointer is switched between their
// areas. Release therefore runs upward, statements first, because freeing an area needs the
// environment. This counter spans all connections and numbers the statements.
uint32_t unique_number = 0;

namespace {

constexpr int16_t os_kind_unset = 10;

// Checks neither the kind nor the type, so the handle must be new or already accepted by env_of,
// dbc_of or stmt_of. Each call needs a matching apdunlk.
template <class T>
T* locked(int32_t handle) {
  return static_cast<T*>(apdlock(handle));
}

// Needs an sqlca that p03pointerinit has accepted, because it works through the pointers in it.
void set_up_runtime_context(env_block* env) {
  sqlcatype* ca = &env->esq.sqlca;
  sqlxatype* xa = sqlca_xa(ca);
  xa->xa_language = language_call;
  xa->xa_os_kind = os_kind_unset;
  p03sqlos(&xa->xa_os_kind);
  ca->sqlargline[1] = ' ';
  p01xcheck(ca, xa);
  // Only a 0 is replaced; a value that is already there after p01xcheck stays.
  if (ca->sqlword188 == 0) ca->sqlword188 = 1;
  if (xa->xa_check == 0) {
    // The first contact was made now: the driver's program name, and the
    // runtime trace's default file name when the options named none.
    std::memcpy(xa->xa_prog_name, driver_program_name, sizeof driver_program_name);
    // The copy above takes the NUL along, but the length leaves it out.
    xa->xa_prog_length = static_cast<int16_t>(sizeof driver_program_name - 1);
    sqlca_trace_area* trace = ca->areas.trace;
    // A blank first character means that no file is named. The default goes in without its NUL
    // over a field of blanks, so the name stays padded with blanks to the end.
    if (trace != nullptr && trace->tracefile[0] == ' ') {
      std::memset(trace->tracefile, ' ', sizeof trace->tracefile);
      std::memcpy(trace->tracefile, sqltrace_default_name, sizeof sqltrace_default_name - 1);
    }
  }
  // make_stmt and apmfstmt overwrite the sqlca's pointer, so the environment's own area is
  // remembered here for apmfenv to put back.
  env->own_long_area = ca->areas.long_area;
}

// The caller's handle is 0 from the start and is set only once the runtime context stands, so a
// failure at either step leaves 0 behind.
int16_t make_env(HENV* henv) {
  *henv = 0;
  const int32_t h = apdallo(sizeof(env_block), apd_kind::environment);
  if (h == 0) return 0;
  auto* env = locked<env_block>(h);
  env->type = type_env;
  env->child_hdbc = 0;
  env->error.esq_sql_code = 0;
  uint8_t ok = 0;
  p03pointerinit(&env->esq.sqlca, &ok);
  if (ok != 1) {
    // No runtime context: the record is no use to anyone.
    apdunlk(h);
    apdfree(h);
    return 0;
  }
  set_up_runtime_context(env);
  apdunlk(h);
  *henv = h;
  // Comes after type is set, since apmrter has to recognise the record by its handle.
  apmrter(h, 0, 0);
  return 1;
}

// Links the new connection in at the head. After A and then B, child_hdbc is B, B's next is A and
// A's prev is B.
int16_t make_dbc(HENV henv, HDBC* hdbc) {
  *hdbc = 0;
  if (env_of(henv) == nullptr) return 0;
  const int32_t h = apdallo(sizeof(dbc_block), apd_kind::connection);
  if (h == 0) return 0;
  auto* dbc = locked<dbc_block>(h);
  auto* env = locked<env_block>(henv);
  dbc->type = type_dbc;
  dbc->parent_henv = henv;
  dbc->next_hdbc = env->child_hdbc;
  dbc->prev_hdbc = 0;
  dbc->child_hstmt = 0;
  dbc->state = dbc_allocated;
  dbc->sqlmode = 0;
  dbc->autocommit = 1;
  dbc->saved_autocommit = 1;
  dbc->blocksize = default_blocksize;
  dbc->login_timeout = default_login_timeout;
  dbc->odbc_cursors = default_odbc_cursors;
  // These are defaults for statements: make_stmt copies the whole array, so a later change reaches
  // only statements allocated after it.
  dbc->stmt_options[opt_concurrency] = 1;
  dbc->stmt_options[opt_rowset_size] = 1;
  dbc->stmt_options[opt_retrieve_data] = 1;
  dbc->status = 2;
  if (dbc_block* head = dbc_of(env->child_hdbc)) head->prev_hdbc = h;
  env->child_hdbc = h;
  apdunlk(henv);
  apdunlk(h);
  *hdbc = h;
  apmrter(0, h, 0);
  return 1;
}

// The six blocks of a statement, in the order they are allocated.
struct stmt_blocks {
  // 0 marks a block that was not obtained. Nothing is freed automatically: after success the
  // handles pass to the statement record, after a failure the caller has to call release.
  int32_t stmt = 0, in_sqlda = 0, out_sqlda = 0, in_attr = 0, text = 0, out_attr = 0;

  // Stops at the first failure. If in_attr cannot be had, stmt and the two sqldas hold handles and
  // the other three members are still 0.
  bool allocate() {
    stmt = apdallo(sizeof(stmt_block), apd_kind::statement);
    return stmt != 0 && apmasda(&in_sqlda, initial_sqlda_entries) == 1 &&
           apmasda(&out_sqlda, initial_sqlda_entries) == 1 &&
           apmaatr(&in_attr, initial_bind_entries) == 1 && apmastr(&text, 1) == 1 &&
           apmaatr(&out_attr, initial_bind_entries) == 1;
  }
  // Plain apdfree is enough for the attribute arrays, as no LONG buffers hang from them yet.
  void release() {
    for (int32_t h : {stmt, in_sqlda, out_sqlda, in_attr, text, out_attr}) {
      if (h != 0) apdfree(h);
    }
  }
};

// Requires a valid connection and a valid environment above it, as the statement's long-column
// area is made through that environment's sqlca. The blocks are obtained before anything is
// linked, so a failure leaves the connection's list unchanged.
int16_t make_stmt(HDBC hdbc, HSTMT* hstmt) {
  *hstmt = 0;
  dbc_block* parent = dbc_of(hdbc);
  if (parent == nullptr || env_of(parent->parent_henv) == nullptr) return 0;
  stmt_blocks b;
  if (!b.allocate()) {
    b.release();
    return 0;
  }
  auto* stmt = locked<stmt_block>(b.stmt);
  auto* dbc = locked<dbc_block>(hdbc);
  auto* env = locked<env_block>(dbc->parent_henv);

  stmt->type = type_stmt;
  stmt->parent_hdbc = hdbc;
  stmt->state = stmt_allocated;
  stmt->special = special_application;
  stmt->long_size = dbc->blocksize;
  std::memcpy(stmt->options, dbc->stmt_options, sizeof stmt->options);
  stmt->parameter_rows = 1;
  // Counted up before use, so the first statement gets 1 and the cursor name SQL_CURSOR_0001.
  stmt->statiement_id = ++unique_number;
  make_cursor_name(stmt->statiement_id, stmt->cursor_name);
  // Both capacities must equal the entry counts allocated above: apmfstmt uses them to walk the
  // arrays for LONG buffers.
  stmt->col_capacity = initial_bind_entries;
  stmt->parm_capacity = initial_bind_entries;
  stmt->input_sqlda_handle = b.in_sqlda;
  stmt->output_sqlda_handle = b.out_sqlda;
  stmt->input_attr_handle = b.in_attr;
  stmt->output_attr_handle = b.out_attr;
  stmt->stmt_text = b.text;
  // The text block was allocated with one byte; this size has to follow whenever the block is
  // replaced.
  stmt->allocated_stmt_len = 1;
  stmt->data_at_exec = no_data_at_exec;

  // The statement's own long-column area; the sqlca keeps pointing at it
  // until the next engine call swaps another statement's area in.
  sqlcatype* ca = &env->esq.sqlca;
  // Dropping the pointer loses no area: the environment's is kept in own_long_area and each
  // statement's in its sqlldp.
  ca->areas.long_area = nullptr;
  p01elvcallocate(ca, sqlca_xa(ca));
  stmt->sqlldp = ca->areas.long_area;

  stmt->next_hstmt = dbc->child_hstmt;
  stmt->prev_hstmt = 0;
  // Done before child_hstmt changes, while that field still names the old head.
  if (stmt_block* head = stmt_of(dbc->child_hstmt)) head->prev_hstmt = b.stmt;
  dbc->child_hstmt = b.stmt;

  apdunlk(dbc->parent_henv);
  apdunlk(hdbc);
  apdunlk(b.stmt);
  *hstmt = b.stmt;
  apmrter(0, 0, b.stmt);
  return 1;
}

// n must not exceed the array's entries. Each handle is zeroed once freed, so a second pass over
// the same entries frees nothing twice.
void free_long_buffers(attr_array* entries, uint16_t n) {
  if (entries == nullptr) return;
  for (uint16_t i = 0; i < n; ++i) {
    if (entries[i].longhnld != 0) {
      apdfree(entries[i].longhnld);
      entries[i].longhnld = 0;
    }
  }
}

}  // namespace

// ---- Look-ups ------------------------------------------------------------------------------

env_block* env_of(HENV henv) {
  // Two tests: the slot must hold an environment, and the record itself must carry type_env. The
  // result is a plain address, with no lock for the caller to give back.
  auto* env = static_cast<env_block*>(apd_block(henv, apd_kind::environment));
  return env != nullptr && env->type == type_env ? env : nullptr;
}

dbc_block* dbc_of(HDBC hdbc) {
  auto* dbc = static_cast<dbc_block*>(apd_block(hdbc, apd_kind::connection));
  return dbc != nullptr && dbc->type == type_dbc ? dbc : nullptr;
}

stmt_block* stmt_of(HSTMT hstmt) {
  auto* stmt = static_cast<stmt_block*>(apd_block(hstmt, apd_kind::statement));
  return stmt != nullptr && stmt->type == type_stmt ? stmt : nullptr;
}

// Attached blocks carry no type word, so an sqlda's handle would pass here as well; the caller
// must know which kind of block it holds.
attr_array* attr_of(int32_t handle) {
  return static_cast<attr_array*>(apd_block(handle, apd_kind::attached));
}

sqldatype* sqlda_of(int32_t handle) {
  return static_cast<sqldatype*>(apd_block(handle, apd_kind::attached));
}

// 42 gives SQL_CURSOR_0042, 10000 gives SQL_CUR_000010000 and 1000000000 gives SQL_CUR1000000000,
// so a name has at most 17 characters. The forms cannot collide, because an S, an underscore or a
// digit follows SQL_CUR.
void make_cursor_name(uint32_t number, char (&name)[cursor_name_size]) {
  const auto n = static_cast<unsigned long>(number);
  if (number < 10000) {
    std::snprintf(name, sizeof name, "SQL_CURSOR_%04lu", n);
  } else if (number < 1000000000) {
    std::snprintf(name, sizeof name, "SQL_CUR_%09lu", n);
  } else {
    std::snprintf(name, sizeof name, "SQL_CUR%lu", n);
  }
}

// ---- Allocation ------------------------------------------------------------------------------

int16_t apmaenv(HENV* henv) {
  apd_enter("apmaenv");
  apd_value<apdk_address>("phenv", henv);
  const int16_t result = make_env(henv);
  apd_exit_result("apmaenv", result);
  apd_value_at<apdk_handle>("*phenv", henv);
  return result;
}

int16_t apmadbc(HENV henv, HDBC* hdbc) {
  apd_enter("apmadbc");
  apd_value<apdk_handle>("henv", henv);
  apd_value<apdk_address>("phdbc", hdbc);
  const int16_t result = make_dbc(henv, hdbc);
  apd_exit_result("apmadbc", result);
  apd_value_at<apdk_handle>("*phdbc", hdbc);
  return result;
}

int16_t apmastmt(HDBC hdbc, HSTMT* hstmt) {
  apd_enter("apmastmt");
  apd_value<apdk_handle>("hdbc", hdbc);
  apd_value<apdk_address>("phstmt", hstmt);
  const int16_t result = make_stmt(hdbc, hstmt);
  apd_exit_result("apmastmt", result);
  apd_value_at<apdk_handle>("*phstmt", hstmt);
  return result;
}

// Overwrites the handle without freeing an earlier block, so it must not name one that is still
// owned. On failure the handle is 0.
int16_t apmasda(int32_t* handle, uint16_t n) {
  apd_enter("apmasda");
  apd_value<apdk_uword>("n", n);
  *handle = apdallo(static_cast<uint32_t>(sqlda_size(n)), apd_kind::attached);
  if (*handle != 0) sqlda_init(sqlda_of(*handle), n);
  const int16_t result = *handle != 0 ? 1 : 0;
  apd_exit_result("apmasda", result);
  apd_value_at<apdk_handle>("*handle", handle);
  return result;
}

// The entries are not filled in here, yet apmalong and apmfatr read their longhnld, so they count
// on apdallo handing out zeroed blocks.
int16_t apmaatr(int32_t* handle, uint16_t n) {
  apd_enter("apmaatr");
  apd_value<apdk_uword>("n", n);
  *handle = apdallo(static_cast<uint32_t>(n * sizeof(attr_array)), apd_kind::attached);
  const int16_t result = *handle != 0 ? 1 : 0;
  apd_exit_result("apmaatr", result);
  apd_value_at<apdk_handle>("*handle", handle);
  return result;
}

int16_t apmastr(int32_t* handle, uint16_t size) {
  apd_enter("apmastr");
  apd_value<apdk_uword>("size", size);
  *handle = apdallo(size, apd_kind::attached);
  const int16_t result = *handle != 0 ? 1 : 0;
  apd_exit_result("apmastr", result);
  apd_value_at<apdk_handle>("*handle", handle);
  return result;
}

// Replaces the text block without carrying its content over; old_size goes only to the trace. The
// old block is freed once the new one exists, so after a 0 the handle and its text are still good.
int16_t apmrstr(int32_t* handle, uint16_t old_size, uint16_t new_size) {
  apd_enter("apmrstr");
  apd_value<apdk_uword>("old_size", old_size);
  apd_value<apdk_uword>("new_size", new_size);
  int32_t replacement = 0;
  int16_t result = 0;
  if (apmastr(&replacement, new_size) == 1) {
    apdfree(*handle);
    *handle = replacement;
    result = 1;
  }
  apd_exit_result("apmrstr", result);
  return result;
}

int16_t apmratr(int32_t* handle, uint16_t old_n, uint16_t new_n) {
  apd_enter("apmratr");
  apd_value<apdk_uword>("old_n", old_n);
  apd_value<apdk_uword>("new_n", new_n);
  int32_t replacement = 0;
  int16_t result = 0;
  if (apmaatr(&replacement, new_n) == 1) {
    const attr_array* old_entries = attr_of(*handle);
    // The smaller count keeps the copy inside both arrays: growing from 8 to 12 entries copies 8.
    const uint16_t kept = old_n < new_n ? old_n : new_n;
    if (old_entries != nullptr && kept > 0) {
      std::memcpy(attr_of(replacement), old_entries, kept * sizeof(attr_array));
    }
    // This must not be apmfatr, which would free the LONG buffers that the copied entries still
    // name.
    apdfree(*handle);  // the LONG buffers now belong to the new entries
    *handle = replacement;
    result = 1;
  }
  apd_exit_result("apmratr", result);
  return result;
}

// Brings the LONG buffers in line with the entries' SQL types: an entry that is no longer LONG
// loses its buffer, a LONG one without a buffer gets one. The first failure ends the loop with 0;
// buffers made until then stay in their entries, where apmfatr finds them.
int16_t apmalong(attr_array* entries, uint16_t n) {
  apd_enter("apmalong");
  apd_value<apdk_uword>("n", n);
  int16_t result = 1;
  for (uint16_t i = 0; i < n && result == 1; ++i) {
    attr_array& e = entries[i];
    if (!apgislong(e.sql_type)) {
      if (e.longhnld != 0) {
        apdfree(e.longhnld);
        e.longhnld = 0;
      }
      continue;
    }
    if (e.longhnld != 0) continue;
    // A LONG size that cannot be right gets no buffer rather than a short one.
    if (e.esq_len < 0 || e.esq_len > INT32_MAX - 3) {
      result = 0;
      break;
    }
    // A length of 100 takes 103 bytes. The limit tested above keeps the sum within INT32_MAX.
    e.longhnld = apdallo(static_cast<uint32_t>(e.esq_len) + 3, apd_kind::attached);
    if (e.longhnld == 0) result = 0;
  }
  apd_exit_result("apmalong", result);
  return result;
}

// ---- Release ---------------------------------------------------------------------------------

int16_t apmfenv(HENV henv) {
  apd_enter("apmfenv");
  apd_value<apdk_handle>("henv", henv);
  if (env_of(henv) != nullptr) {
    auto* env = locked<env_block>(henv);
    sqlcatype* ca = &env->esq.sqlca;
    // Statements free their own areas; the environment's goes with the
    // runtime context.
    ca->areas.long_area = env->own_long_area;
    env->own_long_area = nullptr;
    // The runtime works on the sqlca inside this record, so it has to finish before the record is
    // unlocked and freed.
    current_runtime_calls()->p10finish(ca);
    apdunlk(henv);
    apdfree(henv);
  }
  apd_exit_result("apmfenv", 1);
  return 1;
}

// Frees the record and closes the gap in the environment's list; the statements are not released
// here. An unknown handle changes nothing and still gives 1.
int16_t apmfdbc(HDBC hdbc) {
  apd_enter("apmfdbc");
  apd_value<apdk_handle>("hdbc", hdbc);
  if (dbc_of(hdbc) != nullptr) {
    auto* dbc = locked<dbc_block>(hdbc);
    // The links are read out now because the record is gone by the time the neighbours are joined.
    const HDBC next = dbc->next_hdbc;
    const HDBC prev = dbc->prev_hdbc;
    const HENV henv = dbc->parent_henv;
    apdunlk(hdbc);
    apdfree(hdbc);
    // With A, B and C in the list, freeing B links A to C. Without a predecessor the record was
    // the head, so the environment's child_hdbc moves on instead.
    if (dbc_block* p = dbc_of(prev)) {
      p->next_hdbc = next;
    } else if (env_block* env = env_of(henv)) {
      env->child_hdbc = next;
    }
    if (dbc_block* n = dbc_of(next)) n->prev_hdbc = prev;
  }
  apd_exit_result("apmfdbc", 1);
  return 1;
}

// Frees the long-column area first, then the record, its attached blocks, and last mends the list.
// An unknown handle changes nothing and still gives 1.
int16_t apmfstmt(HSTMT hstmt) {
  apd_enter("apmfstmt");
  apd_value<apdk_handle>("hstmt", hstmt);
  if (stmt_of(hstmt) != nullptr) {
    auto* stmt = locked<stmt_block>(hstmt);
    // A copy of the whole record, since its handles, capacities and links are needed after the
    // original has been freed.
    const stmt_block s = *stmt;
    if (stmt->sqlldp != nullptr) {
      dbc_block* dbc = dbc_of(s.parent_hdbc);
      env_block* env = dbc != nullptr ? env_of(dbc->parent_henv) : nullptr;
      if (env != nullptr) {
        sqlcatype* ca = &env->esq.sqlca;
        // p01elvcfree is given only the sqlca, which may point at another statement's area at this
        // moment, so this statement's own is put in first.
        ca->areas.long_area = stmt->sqlldp;
        p01elvcfree(ca);
      }
      stmt->sqlldp = nullptr;
    }
    apdunlk(hstmt);
    apdfree(hstmt);
    // Input goes with parm_capacity and output with col_capacity; swapping them would walk past an
    // array or miss LONG buffers.
    if (s.input_attr_handle != 0) apmfatr(s.input_attr_handle, s.parm_capacity);
    if (s.output_attr_handle != 0) apmfatr(s.output_attr_handle, s.col_capacity);
    if (s.stmt_text != 0) apmfstr(s.stmt_text);
    if (s.input_sqlda_handle != 0) apmfsda(s.input_sqlda_handle);
    if (s.output_sqlda_handle != 0) apmfsda(s.output_sqlda_handle);
    if (s.col_value_buffer != 0) apdfree(s.col_value_buffer);
    if (s.parm_value_buffer != 0) apdfree(s.parm_value_buffer);
    if (stmt_block* p = stmt_of(s.prev_hstmt)) {
      p->next_hstmt = s.next_hstmt;
    } else if (dbc_block* dbc = dbc_of(s.parent_hdbc)) {
      dbc->child_hstmt = s.next_hstmt;
    }
    if (stmt_block* n = stmt_of(s.next_hstmt)) n->prev_hstmt = s.prev_hstmt;
  }
  apd_exit_result("apmfstmt", 1);
  return 1;
}

int16_t apmfsda(int32_t handle) {
  apd_enter("apmfsda");
  apd_value<apdk_handle>("handle", handle);
  apdfree(handle);
  apd_exit_result("apmfsda", 1);
  return 1;
}

int16_t apmfstr(int32_t handle) {
  apd_enter("apmfstr");
  apd_value<apdk_handle>("handle", handle);
  apdfree(handle);
  apd_exit_result("apmfstr", 1);
  return 1;
}

int16_t apmfatr(int32_t handle, uint16_t n) {
  apd_enter("apmfatr");
  apd_value<apdk_handle>("handle", handle);
  apd_value<apdk_uword>("n", n);
  // Has to come before the array is freed, because the buffers' handles stand in its entries.
  free_long_buffers(attr_of(handle), n);
  apdfree(handle);
  apd_exit_result("apmfatr", 1);
  return 1;
}

// ---- Validation and locking ----------------------------------------------------------------

int16_t apmvenv(HENV henv) {
  apd_enter("apmvenv");
  apd_value<apdk_handle>("henv", henv);
  const int16_t result = env_of(henv) != nullptr ? 1 : 0;
  apd_exit_result("apmvenv", result);
  return result;
}

namespace {

// A connection or statement validator: the record, and its state with 1.
template <class Record>
int16_t validate(const char* name, const char* handle_name, int32_t handle, const Record* record,
                 uint16_t* state) {
  apd_enter(name);
  apd_value<apdk_handle>(handle_name, handle);
  // Without a record *state is left alone, so a caller must not read it after a 0.
  if (record != nullptr) {
    *state = record->state;
    apd_value<apdk_uword>("state", *state);
  }
  const int16_t result = record != nullptr ? 1 : 0;
  apd_exit_result(name, result);
  return result;
}

}  // namespace

int16_t apmvdbc(HDBC hdbc, uint16_t* state) {
  return validate("apmvdbc", "hdbc", hdbc, dbc_of(hdbc), state);
}

int16_t apmvstmt(HSTMT hstmt, uint16_t* state) {
  return validate("apmvstmt", "hstmt", hstmt, stmt_of(hstmt), state);
}

// Locks the chain from the most specific handle upward and fills in the parents: with only a
// statement given, *hdbc and *henv come back set. A parent handle passed along with a valid
// statement is replaced by the real one.
void apmlocp(HSTMT* hstmt, stmt_block** stmt, HDBC* hdbc, dbc_block** dbc, HENV* henv,
             env_block** env) {
  *stmt = nullptr;
  *dbc = nullptr;
  *env = nullptr;
  // The slot's kind is asked before the address is taken, so that a handle
  // of another kind yields no record even when a caller has not validated.
  if (*hstmt != 0) {
    void* block = apdlock(*hstmt);
    // On a mismatch the lock stays and the handle is not cleared, so the later apmunlp still gives
    // the lock back.
    if (block != nullptr && block == stmt_of(*hstmt)) {
      *stmt = static_cast<stmt_block*>(block);
      *hdbc = (*stmt)->parent_hdbc;
    }
  }
  if (*hdbc != 0) {
    void* block = apdlock(*hdbc);
    if (block != nullptr && block == dbc_of(*hdbc)) {
      *dbc = static_cast<dbc_block*>(block);
      *henv = (*dbc)->parent_henv;
    }
  }
  if (*henv != 0) {
    void* block = apdlock(*henv);
    if (block != nullptr && block == env_of(*henv)) *env = static_cast<env_block*>(block);
  }
}

// Takes the three handles as apmlocp left them, not as they were before it, or the parents it
// filled in would stay locked.
void apmunlp(HSTMT hstmt, HDBC hdbc, HENV henv) {
  if (hstmt != 0) apdunlk(hstmt);
  if (hdbc != 0) apdunlk(hdbc);
  if (henv != 0) apdunlk(henv);
}

// ---- Sessions and reconnects ---------------------------------------------------------------

int16_t apmgfdb(api_esq_block* esq) {
  apd_enter("apmgfdb");
  int16_t dbno = 0;
  // Session numbers start at 1, which leaves 0 to say that none is free. With 1 and 2 in use and 3
  // unreferenced the answer is 3.
  for (int16_t n = 1; n <= sqlca_sessions && dbno == 0; ++n) {
    const sqlca_session_entry* entry = sqlca_session(&esq->sqlca, n);
    if (entry != nullptr && entry->reference == 0) dbno = n;
  }
  apd_exit("apmgfdb");
  apd_value<apdk_sword>("dbno", dbno);
  return dbno;
}

// Only marks the statements; each learns of the reconnect at its next ODBC call, when apmstfc
// consumes the flag.
void pa06SetReconnectFlag(dbc_block* dbc) {
  apd_enter("pa06SetReconnectFlag");
  // At most one visit per slot, whatever the links say.
  HSTMT h = dbc->child_hstmt;
  for (int visits = 0; visits < apd_slot_count; ++visits) {
    stmt_block* stmt = stmt_of(h);
    if (stmt == nullptr) break;
    stmt->reconnect_flag = 1;
    // A LONG value's subtransaction went with the old session.
    stmt->long_input = 0;
    apd_value<apdk_handle>("hstmt", h);
    h = stmt->next_hstmt;
  }
  apd_exit("pa06SetReconnectFlag");
}
