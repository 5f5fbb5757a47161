// The driver's records behind its handles: the environment with the engine
// block that carries the SQL runtime's communication area, the connection,
// the statement, the diagnostic record inside each of them, and a
// statement's bind-array entries; the routines that allocate, free,
// validate and lock them; the session-number look-up; the reconnect marks.
//
// Every record is a block of the handle table (handle_table.h) and begins
// with its u16 `type` (1 environment, 2 connection, 3 statement); the
// table's slot kind says the same, and validation asks both. Connections
// and statements are doubly linked through handle numbers, a new one at
// the head of its parent's list.
//
// A statement owns its attached blocks, each a block of the table too: the
// parameter and column sqlda (20 entries at first), the parameter and
// column bind arrays (5 entries at first, grown to number + 5 by apmratr),
// the statement-text buffer, the two value buffers and the LONG buffers of
// its bind-array entries; and a long-column area of the SQL runtime that
// the engine swaps into the environment's sqlca around each runtime call.
//
// The record routines return 1 for success and 0 for failure, and write
// their ENTER and EXIT entries to the API trace.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/odbc/handle_table.h"
#include "client/odbc/include/odbc.h"
#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"

// ---- Diagnostic record ---------------------------------------------------------------

inline constexpr size_t error_text_size = 84;  // 80 characters and the NUL, rounded

// The one pending diagnostic of an environment, connection or statement.
struct error_block {
  int32_t esq_sql_code;                 // native code; 0 for the driver's own diagnostics
  char sql_err_text[error_text_size];   // native message, NUL-terminated
  int32_t api_status_code;              // 0 whenever set or cleared; shown by the snapshot
  uint16_t sqlkey;                      // row of the SQLSTATE table; 0 = nothing pending
};

// ---- Engine block ----------------------------------------------------------------------

// Inside every environment; every engine call gets its address. It carries
// the outcome of the last runtime call, the ODBC function in progress, the
// environment's sqlca (the runtime's exact 460-byte image, its sqlxa at
// 360, with the companion areas' addresses beside it) and the descriptors
// of the statement being worked on, which the runtime never reaches.
struct api_esq_block {
  int32_t esq_sql_code;                 // sqlcode of the last runtime call
  char sql_err_text[error_text_size];   // its message: at most 80 characters, no trailing blanks
  int32_t number_rows_modified;         // sqlerrd[2] of the last runtime call
  uint16_t function_code;               // the ODBC function number of the call in progress
  sqlcatype sqlca;
  sqldatype* parameter_sqlda;           // current parameter sqlda
  sqldatype* column_sqlda;              // current column sqlda
};
static_assert(offsetof(sqlcatype, sqlword188) == 188);
static_assert(offsetof(sqlcatype, sqlcaxa) == 360);
static_assert(offsetof(sqlcatype, sqlcaxa.xa_internal) == 456);

inline constexpr char sqltrace_default_name[] = "sqltrace.pct";
inline constexpr char driver_program_name[] = "DAVADIZ";

// ---- Environment -------------------------------------------------------------------------

inline constexpr uint16_t type_env = 1;
inline constexpr uint16_t type_dbc = 2;
inline constexpr uint16_t type_stmt = 3;

struct env_block {
  uint16_t type;                        // 1
  HDBC child_hdbc;                      // first connection, 0 none
  api_esq_block esq;
  error_block error;
  // The long-column area that the first contact gave the sqlca. Statements
  // swap their own areas into the sqlca's pointer; this one is put back
  // before the runtime context is finished, so that the finish frees it.
  sqlca_long_area* own_long_area;
};

// ---- Connection ---------------------------------------------------------------------------

inline constexpr int stmt_option_count = 14;

// The words of a statement's option block (and of a connection's defaults
// for new statements), from 0.
enum stmt_option_word {
  opt_query_timeout = 0,
  opt_max_length = 1,
  opt_result_rows = 2,  // no option: the row count of the last executed result with rows
  opt_max_rows = 3,
  opt_noscan = 4,
  opt_async_enable = 5,
  opt_prepare_unanalysed = 6,
  opt_bind_type = 7,
  opt_cursor_type = 8,
  opt_concurrency = 9,
  opt_keyset_size = 10,
  opt_rowset_size = 11,
  opt_retrieve_data = 12,
  opt_use_bookmarks = 13,
};

inline constexpr uint16_t dbc_allocated = 2;  // not connected
inline constexpr uint16_t dbc_connected = 3;

inline constexpr int32_t default_blocksize = 32767;
inline constexpr int32_t default_login_timeout = 15;
inline constexpr int32_t default_odbc_cursors = 2;

inline constexpr size_t dsn_size = 128;         // 127 characters and NUL
inline constexpr size_t userid_size = 19;       // 18 and NUL
inline constexpr size_t passw_size = 19;
inline constexpr size_t serverdb_size = 19;     // the runtime writes back full 18-character names
inline constexpr size_t servernode_size = 64;   // 63 and NUL

struct dbc_block {
  uint16_t type;                        // 2
  HENV parent_henv;
  HDBC next_hdbc, prev_hdbc;
  HSTMT child_hstmt;                    // first statement, 0 none
  uint16_t state;                       // 2 allocated, 3 connected
  int16_t sqlmode;                      // 0 not chosen yet, 1 to 5
  int32_t autocommit;                   // 1 on, 0 off
  int32_t saved_autocommit;             // restored when a subtransaction nesting ends
  int32_t subtrans_depth;               // open SUBTRANS BEGIN levels
  int32_t blocksize;                    // MaxBlockSize: size of LONG pieces
  int32_t lvctrunc;                     // LongVarTrunc
  int32_t isolation;                    // ODBC mask 1, 2, 4 or 8; 0 until connect or option
  int32_t profile_isolation;            // what the profile gave at connect
  int32_t activestatements;             // ActiveStmts
  int32_t access_mode;                  // SQL_ACCESS_MODE
  int32_t login_timeout;                // SQL_LOGIN_TIMEOUT (kept and reported only)
  int32_t trace_option;                 // SQL_OPT_TRACE
  int32_t translate_option;             // SQL_TRANSLATE_OPTION
  int32_t odbc_cursors;                 // SQL_ODBC_CURSORS
  int32_t quiet_mode;                   // SQL_QUIET_MODE
  int32_t stmt_options[stmt_option_count];  // defaults of new statements
  int16_t dbno;                         // session number 1 to 8 in the runtime, 0 none
  char dsn[dsn_size];
  char userid[userid_size];             // as the connect completed it, for the reconnect
  char passw[passw_size];               // as given to the connect, for the reconnect
  char serverdb[serverdb_size];
  char servernode[servernode_size];
  uint16_t status;                      // 2; again 2 after every successful SQLTransact
  int16_t remarks;                      // 1: catalog results give COMMENT as REMARKS; never set
  error_block error;
};

// ---- Bind-array entry ------------------------------------------------------------------------

// One column or parameter of a statement: the description side (written
// when the statement is prepared or executed and when a row is set up) and
// the application's side (written by the binds).
struct attr_array {
  int16_t esq_type;                     // kernel data type of the description
  int32_t esq_len;                      // bytes in the value buffer; LONG: the LONG size
  int32_t precision;
  uint16_t esq_scale;
  int16_t esq_io;                       // 0 input, 1 output, 2 both
  int16_t sql_type;                     // ODBC SQL type of the description
  int16_t indicator;                    // nullability
  int32_t longhnld;                     // LONG buffer (handle), LONG types only
  uint16_t last_data;                   // 1 once the LONG value has been read whole
  int16_t piece_state;                  // api_retcode of the last input move
  uint16_t null_flag;                   // 1 when the current value is NULL
  void* esq_ptr;                        // the value: in the value buffer or the LONG buffer
  int32_t moved_len;                    // bytes of the current value already moved
  int32_t* opt_null_ptr;                // indicator word in the value buffer; nullptr not nullable
  uint16_t bound;                       // 1 when the application bound a buffer
  int16_t c_type;                       // C type as bound
  void* rgbValue;
  int32_t cbValue;
  int32_t* pcbValue;
  int32_t cbColDef;
  int16_t ibScale;
  int16_t fSqlType;
  int32_t cbValueMax;
  uint16_t fParamType;                  // 1 input, 2 input and output, 4 output (columns: 4)
};

// ---- Statement ---------------------------------------------------------------------------------

inline constexpr uint16_t stmt_allocated = 1;
inline constexpr uint16_t stmt_prepared = 2;
inline constexpr uint16_t stmt_executed = 3;
inline constexpr uint16_t stmt_positioned = 4;

inline constexpr int16_t special_application = 1;
inline constexpr uint16_t initial_sqlda_entries = 20;
inline constexpr uint16_t initial_bind_entries = 5;
inline constexpr uint16_t bind_growth = 5;     // a bind above the capacity grows it to number + 5
inline constexpr int16_t no_data_at_exec = -1;  // the data-at-execution cursor's "none"

inline constexpr size_t cursor_name_size = 19;  // 18 characters and NUL
inline constexpr size_t table_name_size = 63;
inline constexpr size_t parsid_size = 12;

struct stmt_block {
  uint16_t type;                        // 3
  HDBC parent_hdbc;
  HSTMT next_hstmt, prev_hstmt;
  uint16_t state;                       // 1 allocated, 2 prepared, 3 executed, 4 on a row
  uint16_t reconnect_flag;              // 1 after a reconnect behind the statement's back
  int16_t special;                      // 1 application; 2 to 6 catalog statements
  int32_t long_size;                    // the connection's blocksize at allocation
  uint16_t last_error;                  // 1 after a failed SQLPutData
  int32_t options[stmt_option_count];
  uint32_t parameter_rows;              // rows of parameters per execution
  uint32_t* row_counter;                // the application's counter of processed rows
  uint32_t statiement_id;               // the running number of the cursor name
  uint32_t number_rows;                 // rows processed by the last execution
  uint32_t current_row;                 // rows fetched so far
  uint16_t number_cols;
  uint16_t number_parms;
  uint16_t highest_bound_col;
  uint16_t highest_bound_parm;
  uint16_t col_capacity;                // entries of the column bind array
  uint16_t parm_capacity;               // entries of the parameter bind array
  int32_t input_sqlda_handle;
  int32_t output_sqlda_handle;
  sqlca_long_area* sqlldp;              // the statement's own long-column area
  int32_t input_attr_handle;
  int32_t output_attr_handle;
  uint32_t col_value_size;
  uint32_t parm_value_size;
  int32_t col_value_buffer;             // handle, 0 none
  int32_t parm_value_buffer;
  int16_t data_at_exec;                 // parameter waiting for data; -1 none
  uint16_t need_data;                   // 1 while an execution waits for data at execution
  uint16_t long_input;                  // 1 while a LONG value put at execution runs in
                                        // a subtransaction of its own
  char cursor_name[cursor_name_size];
  char table_name[table_name_size];
  int32_t stmt_text;                    // handle of the statement-text buffer
  uint16_t allocated_stmt_len;
  uint16_t declared_tail;               // bytes that the driver put behind a declared query
  unsigned char parsid[parsid_size];    // all zero = none
  unsigned char fetch_parsid[parsid_size];
  error_block error;
};

// ---- Typed look-ups -------------------------------------------------------------------------
// The record a handle names when its slot holds a record of that kind and
// the record's type agrees; nullptr otherwise. No lock, no trace.

env_block* env_of(HENV henv);
dbc_block* dbc_of(HDBC hdbc);
stmt_block* stmt_of(HSTMT hstmt);

// The entries of a bind array, or nullptr.
attr_array* attr_of(int32_t handle);
sqldatype* sqlda_of(int32_t handle);

// ---- Cursor names ----------------------------------------------------------------------------

// The running number of statements (0 at start, wraps after 4294967295).
extern uint32_t unique_number;

// "SQL_CURSOR_%04lu" below 10000, "SQL_CUR_%09lu" below 1000000000,
// "SQL_CUR%lu" above: never more than 18 characters.
void make_cursor_name(uint32_t number, char (&name)[cursor_name_size]);

// ---- Record routines -----------------------------------------------------------------------

// An environment record with its runtime context: the sqlca's companion
// areas, the call interface's module language and the first contact. *henv
// is the new handle, 0 on failure (nothing is left allocated).
int16_t apmaenv(HENV* henv);

// A connection with the defaults of a new one, at the head of the
// environment's list, its diagnostic cleared.
int16_t apmadbc(HENV henv, HDBC* hdbc);

// A statement with its six blocks and its long-column area, at the head of
// the connection's list, its diagnostic cleared. When any of the six blocks
// cannot be had, those obtained are freed again and *hstmt is 0.
int16_t apmastmt(HDBC hdbc, HSTMT* hstmt);

// An sqlda of n entries ("SQLDA   ", sqlmax n), a bind array of n zero
// entries, a buffer of `size` bytes; *handle 0 on failure.
int16_t apmasda(int32_t* handle, uint16_t n);
int16_t apmaatr(int32_t* handle, uint16_t n);
int16_t apmastr(int32_t* handle, uint16_t size);

// Replaces a statement-text buffer by an empty one of the new size (the
// content is not carried over); on failure the old one stays.
int16_t apmrstr(int32_t* handle, uint16_t old_size, uint16_t new_size);

// Replaces a bind array by one of new_n entries that starts with the first
// min(old_n, new_n) old entries (their LONG buffers move along); on
// failure the old one stays.
int16_t apmratr(int32_t* handle, uint16_t old_n, uint16_t new_n);

// Gives each of the first n entries of a LONG type (by its sql_type) a LONG
// buffer of esq_len + 3 bytes when it has none; other types lose theirs.
// 0 at the first buffer that cannot be had.
int16_t apmalong(attr_array* entries, uint16_t n);

// Finishes the environment's runtime context (p10finish through the
// runtime record) and frees the record.
int16_t apmfenv(HENV henv);
// Unlinks the connection from its environment and frees it.
int16_t apmfdbc(HDBC hdbc);
// Frees the statement with its long-column area and every attached block,
// and unlinks it from its connection.
int16_t apmfstmt(HSTMT hstmt);
int16_t apmfsda(int32_t handle);
int16_t apmfstr(int32_t handle);
// Frees the LONG buffers of the first n entries, then the array.
int16_t apmfatr(int32_t handle, uint16_t n);

// 1 when the handle names a record of that kind; *state is the record's
// state (meaningful with 1 only).
int16_t apmvenv(HENV henv);
int16_t apmvdbc(HDBC hdbc, uint16_t* state);
int16_t apmvstmt(HSTMT hstmt, uint16_t* state);

// Locks upward from the most specific handle given (a statement fills in
// its connection's handle, a connection its environment's) and stores the
// addresses; apmunlp unlocks every handle that is not 0. Callers pair them.
void apmlocp(HSTMT* hstmt, stmt_block** stmt, HDBC* hdbc, dbc_block** dbc, HENV* henv,
             env_block** env);
void apmunlp(HSTMT hstmt, HDBC hdbc, HENV henv);

// The first session number 1 to 8 of the runtime whose entry has no kernel
// connection; 0 when all eight have one.
int16_t apmgfdb(api_esq_block* esq);

// Sets the reconnect flag of every statement of the connection.
void pa06SetReconnectFlag(dbc_block* dbc);

// ---- Snapshot ---------------------------------------------------------------------------------

// Writes a snapshot of the environment and of every connection and
// statement below it (links, states, diagnostics, descriptors, binds) into
// the API trace file as value lines; nothing when the trace is off.
void apdsnap(HENV henv);

// ---- Strings at the API boundary -----------------------------------------------------------

// An input string of the interface into a NUL-terminated string of at most
// outmax bytes: SQL_NTS up to the NUL, SQL_NULL_DATA and a null text give
// the empty string (SQL_NULL_DATA only for outmax 2 or more), a length of
// 0 or more that many bytes. 1, or 0 when it does not fit or the length is
// another negative number (out unchanged).
int16_t apmwtos(const unsigned char* text, int16_t length, char* out, int16_t outmax);

// The length of an input string: SQL_NTS its strlen, SQL_NULL_DATA and a
// null text 0, a positive length as it is; 1, or 0 for length 0, another
// negative length or a text longer than 65535 bytes.
int16_t apmwchs(const unsigned char* text, int16_t length, uint16_t* outlen);

// A C string into an output buffer of outmax bytes: 1 when it fits with its
// NUL, 2 when it was cut to outmax - 1 bytes and a NUL, and 2 without a
// buffer or with outmax below 1 (nothing copied). *outlen, when given,
// receives the full length (at most 65535).
int16_t apmstow(const char* text, unsigned char* out, int16_t outmax, uint16_t* outlen);
