// Fuzz target over the stand-in kernel's dialect: statement texts of any
// bytes (a web query hands the user's text on as it stands) through the
// table of statement forms and the table of rewrites, then the reading of
// the SQL's shape. Every byte of the SQL must map to a position inside the
// text, and every marker the shape finds must be a "?" of the SQL.
//
// Input: the statement text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kernel/dialect.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Translation t = translate_statement(text);
  if (t.kind == StatementKind::kSql || t.kind == StatementKind::kDeclareCursor) {
    check(t.source_pos.size() == t.sql.size());
    for (int pos : t.source_pos) check(pos >= 1 && static_cast<size_t>(pos) <= size + 1);
    const StatementShape shape = statement_shape(t.sql);
    for (const MarkerPlace& m : shape.markers)
      check(m.offset < t.sql.size() && t.sql[m.offset] == '?');
    created_table(t.sql);
  }
  if (t.kind == StatementKind::kMalformed) {
    check(!t.problem.empty() && t.problem_pos >= 1 &&
          static_cast<size_t>(t.problem_pos) <= size + 1);
  }
  return 0;
}
