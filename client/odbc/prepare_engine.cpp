// The engine calls of preparing and running a statement: the parse, the
// direct statement, the describe and the execute by parse id. Each swaps
// the statement's long-column area into the sqlca around its runtime call,
// repeats the call after an automatic reconnect (three attempts in all),
// and copies the outcome into the engine block. The execute also parses
// the text again when the kernel has forgotten the parse id (-8) or the
// session was opened anew, since parse ids do not outlive their session.
//
// The internal statements of the catalog functions (`special` not 1) go
// to the kernel as internal orders: the parse and the execute set the
// module area's internal-statement word around their calls.
#include <cstring>

#include "client/odbc/api_trace.h"
#include "client/odbc/engine_calls.h"
#include "client/odbc/statement_analysis.h"
#include "client/runtime/runtime_calls.h"

namespace {

constexpr int32_t code_unknown_parsid = -8;
constexpr uint8_t parsid_kind_named_query = 45;  // a query with a result table name
constexpr size_t parsid_kind_byte = 10;

// The internal-statement word of the module area, set for the length of a
// call on behalf of a catalog statement.
class internal_orders {
 public:
  internal_orders(api_esq_block* esq, const stmt_block* stmt)
      : xa_(stmt->special != special_application ? sqlca_xa(&esq->sqlca) : nullptr) {
    if (xa_ != nullptr) xa_->xa_internal = 1;
  }
  ~internal_orders() {
    if (xa_ != nullptr) xa_->xa_internal = 0;
  }
  internal_orders(const internal_orders&) = delete;
  internal_orders& operator=(const internal_orders&) = delete;

 private:
  sqlxatype* xa_;
};

void trace_call(const dbc_block* dbc, const stmt_block* stmt) {
  apd_value<apdk_sword>("dbno", dbc->dbno);
  apd_value<apdk_sword>("special", stmt->special);
}

void trace_sqlda(const char* name, const sqldatype* sqlda) {
  if (sqlda == nullptr) {
    apd_entry(apdk_sword, name, nullptr);
    return;
  }
  apd_value<apdk_sword>(name, sqlda->sqln);
}

// The parse again before a repeated execute: into the same parse id and
// the parameter sqlda, whose entries (with the host addresses of the
// values) are saved around it, since the parse writes the description
// over them. Without room for the copy the execute is repeated as it is.
void parse_again(api_esq_block* esq, const char* text, int16_t length, unsigned char* parsid,
                 const dbc_block* dbc) {
  sqldatype* sqlda = esq->parameter_sqlda;
  const uint16_t n = sqlda->sqln > 0 ? static_cast<uint16_t>(sqlda->sqln) : 0;
  int32_t saved = 0;
  if (apmasda(&saved, n) != 1) return;
  pa30varcp(sqlda_of(saved), sqlda);
  current_runtime_calls()->sqclprs(&esq->sqlca, dbc->dbno, length, text, sqlda, parsid);
  pa30varcp(sqlda, sqlda_of(saved));
  apmfsda(saved);
}

}  // namespace

int16_t apeprep(api_esq_block* esq, const char* text, int16_t length, unsigned char* parsid,
                dbc_block* dbc, stmt_block* stmt) {
  apd_enter("apeprep");
  trace_call(dbc, stmt);
  apd_counted("text", text, length);
  int16_t result = 0;
  if (esq->parameter_sqlda != nullptr) {
    const internal_orders internal(esq, stmt);
    const long_area_swapped swapped(esq, stmt);
    ape_attempts(esq, dbc, [&] {
      current_runtime_calls()->sqclprs(&esq->sqlca, dbc->dbno, length, text,
                                       esq->parameter_sqlda, parsid);
    });
    result = 1;
  }
  if (result == 1) aperetg(esq);
  apd_exit("apeprep");
  apd_entry(apdk_parsid, "parsid", parsid);
  trace_sqlda("sqln", esq->parameter_sqlda);
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t apeimme(api_esq_block* esq, const char* text, int16_t length, dbc_block* dbc,
                stmt_block* stmt) {
  apd_enter("apeimme");
  trace_call(dbc, stmt);
  apd_counted("text", text, length);
  {
    const long_area_swapped swapped(esq, stmt);
    ape_attempts(esq, dbc, [&] {
      current_runtime_calls()->sqclstm(&esq->sqlca, dbc->dbno, length, text);
    });
  }
  aperetg(esq);
  apd_exit("apeimme");
  return 1;
}

int16_t apedesc(api_esq_block* esq, const unsigned char* parsid, dbc_block* dbc,
                stmt_block* stmt) {
  apd_enter("apedesc");
  trace_call(dbc, stmt);
  apd_entry(apdk_parsid, "parsid", parsid);
  int16_t result = 0;
  if (esq->column_sqlda != nullptr) {
    {
      const long_area_swapped swapped(esq, stmt);
      ape_attempts(esq, dbc, [&] { sqcldsc(&esq->sqlca, dbc->dbno, esq->column_sqlda, parsid); });
    }
    aperetg(esq);
    result = 1;
  }
  apd_exit("apedesc");
  trace_sqlda("sqln", esq->column_sqlda);
  apd_value<apdk_sword>("result", result);
  return result;
}

int16_t apeexec(api_esq_block* esq, const char* text, int16_t length, unsigned char* parsid,
                dbc_block* dbc, stmt_block* stmt) {
  apd_enter("apeexec");
  trace_call(dbc, stmt);
  apd_counted("text", text, length);
  apd_entry(apdk_parsid, "parsid", parsid);
  trace_sqlda("sqln", esq->parameter_sqlda);
  int16_t result = 0;
  if (esq->parameter_sqlda != nullptr) {
    const internal_orders internal(esq, stmt);
    {
      const long_area_swapped swapped(esq, stmt);
      sqlcatype* ca = &esq->sqlca;
      for (int execution = 1; execution <= engine_attempts; ++execution) {
        current_runtime_calls()->sqclexe(ca, dbc->dbno, length, text, esq->parameter_sqlda,
                                         parsid);
        if (execution == engine_attempts) {
          // No fourth execution; a time-out stays the call's outcome, while
          // the session is opened again for the next call.
          apereconn_keeping(esq, dbc);
        } else if (ca->sqlcode == code_unknown_parsid || apereconn(esq, dbc) == 1) {
          parse_again(esq, text, length, parsid, dbc);
          continue;
        }
        break;
      }
      if (parsid[parsid_kind_byte] == parsid_kind_named_query) {
        pa30GetTableName(text, stmt->table_name);
      } else {
        stmt->table_name[0] = '\0';
      }
    }
    aperetg(esq);
    result = 1;
  }
  apd_exit("apeexec");
  apd_value<apdk_sword>("result", result);
  return result;
}

void pa30varcp(sqldatype* target, const sqldatype* source) {
  int32_t n = source->sqln > 0 ? source->sqln : 0;
  if (n > target->sqlmax) n = target->sqlmax;
  if (n > 0) {
    std::memcpy(sqlda_entries(target), sqlda_entries(source),
                static_cast<size_t>(n) * sizeof(sqlvartype));
  }
  target->sqln = static_cast<int16_t>(n);
}

int16_t pa30varcheck(const sqldatype* a, const sqldatype* b) {
  if (b->sqln > a->sqlmax) return 0;
  const sqlvartype* va = sqlda_entries(a);
  const sqlvartype* vb = sqlda_entries(b);
  for (int16_t i = 0; i < b->sqln; ++i) {
    if (va[i].coltype != vb[i].coltype) return 0;
  }
  return 1;
}
