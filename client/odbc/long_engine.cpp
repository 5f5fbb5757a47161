// The engine calls of LONG values: one input piece of a parameter and one
// output piece of a column, through the runtime's LONG calls with the
// statement's long-column area swapped into the sqlca. The long-column
// area carries the transfer from one piece to the next, so a piece is
// never sent again after a reconnect: the value went with the old session,
// and the piece reports the time-out.
#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/value_text.h"
#include "client/runtime/runtime_calls.h"

namespace {

// After a piece: the session opened again when the kernel ended it, the
// piece's own outcome kept, and 700 for either code of the ended session.
void reconnect_after_piece(api_esq_block* esq, dbc_block* dbc) {
  if (apereconn_keeping(esq, dbc) == 1) esq->sqlca.sqlcode = code_timeout;
}

}  // namespace

int16_t pa30longcolumn(const stmt_block* stmt) {
  if (stmt == nullptr || stmt->sqlldp == nullptr || stmt->sqlldp->buffer == nullptr) return 0;
  return stmt->sqlldp->buffer->parameter;
}

int16_t apeput1l(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array*,
                 int16_t* number) {
  apd_enter("apeput1l");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  apd_value<apdk_sword>("number", *number);
  apd_entry(apdk_parsid, "parsid", stmt->parsid);
  {
    const long_area_swapped swapped(esq, stmt);
    current_runtime_calls()->p10putlongdata(&esq->sqlca, dbc->dbno, number, esq->parameter_sqlda,
                                            stmt->parsid);
    reconnect_after_piece(esq, dbc);
  }
  aperetg(esq);
  apd_exit("apeput1l");
  apd_value<apdk_sword>("number", *number);
  return 1;
}

int16_t apegetl(api_esq_block* esq, dbc_block* dbc, stmt_block* stmt, attr_array* entries,
                int16_t* column) {
  apd_enter("apegetl");
  apd_value<apdk_sword>("dbno", dbc->dbno);
  apd_value<apdk_sword>("column", *column);
  attr_array& e = entries[*column - 1];
  bool read = false;
  if (pa30longcolumn(stmt) < 1) {
    *column = static_cast<int16_t>(-*column);
  } else if (apgislong(e.sql_type) && !apgisindi(e.opt_null_ptr)) {
    // Nothing of an earlier piece is taken for this one.
    if (e.esq_ptr != nullptr) apgsvstrl(e.esq_ptr, 0);
    const long_area_swapped swapped(esq, stmt);
    current_runtime_calls()->p10getlongdata(&esq->sqlca, dbc->dbno, column, esq->column_sqlda,
                                            stmt->parsid);
    reconnect_after_piece(esq, dbc);
    read = true;
  }
  if (!read || *column < 1) e.last_data = 1;
  apd_exit("apegetl");
  apd_value<apdk_sword>("column", *column);
  apd_value<apdk_sdword>("sqlcode", esq->sqlca.sqlcode);
  return 1;
}
