// The insert of one submission into its collection table (see
// collection_insert.h).
#include "gateway/db/collection_insert.h"

#include <cstdlib>
#include <memory>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/base/sql_identifier.h"
#include "gateway/db/bound_statement.h"

namespace {

// Room of the statement text, in characters, and the margin kept for the
// text around a column name.
constexpr size_t kTextChars = kDynStatementChars + 1;
constexpr size_t kColumnMargin = 20;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Heap = std::unique_ptr<T[], FreeDeleter>;

int fail(const char* text, uint16_t errmax, UCString* errbuf) {
  uc_ascstrcpymax(errmax, errbuf, text, nullptr);
  return 0;
}

bool is_empty(const UCString* text) { return text == nullptr || uc_strlen(text) == 0; }

// The statement text into `text`; 0 when it would pass the longest text.
int build_text(const UCString* table, uint16_t n, const UCString* const* columns,
               UCString* text, size_t size, uint16_t errmax, UCString* errbuf) {
  text[0] = text[1] = 0;
  for (uint16_t i = 0; i < n; ++i) {
    if (i == 0) uc_sprintfmax(size, text, "INSERT INTO %us", table);
    if (uc_strlen(text) + uc_strlen(columns[i]) + kColumnMargin > kDynStatementChars) {
      return fail(kDynCommandTooLong, errmax, errbuf);
    }
    UCString piece[2 * kTextChars];
    uc_sprintfmax(sizeof piece, piece, "%s %us = ?", i == 0 ? " SET" : ", ", columns[i]);
    uc_strcatmax(size, text, piece);
  }
  return 1;
}

}  // namespace

int DbDynInsert(Connection* connection, const UCString* table, uint16_t n,
                const UCString* const* columns, const UCString* const* values,
                const UCString* const* true_values, const UCString* const* formats,
                uint16_t errmax, UCString* errbuf) {
  (void)formats;
  // The names are written into the statement: only identifiers may go there.
  if (!uc_IsSqlIdentifier(table, false)) return fail(kDynInvalidTableName, errmax, errbuf);
  for (uint16_t i = 0; i < n; ++i) {
    if (columns == nullptr || !uc_IsSqlIdentifier(columns[i], false)) {
      return fail(kDynInvalidColumnName, errmax, errbuf);
    }
  }

  BoundStatement s;
  if (!StmtAllocate(s, connection, errmax, errbuf)) return 0;

  // A slot per value for its narrowed text, an indicator and a flag each.
  size_t longest = 0;
  for (uint16_t i = 0; i < n; ++i) {
    const UCString* v = values != nullptr ? values[i] : nullptr;
    size_t length = v != nullptr ? uc_strlen(v) : 0;
    if (length > longest) longest = length;
  }
  const size_t slot = longest + 1;
  Heap<char> slots;
  Heap<SDWORD> indicators;
  Heap<uint16_t> flags;
  if (n > 0) {
    slots.reset(static_cast<char*>(std::calloc(n, slot)));
    indicators.reset(static_cast<SDWORD*>(std::calloc(n, sizeof(SDWORD))));
    flags.reset(static_cast<uint16_t*>(std::calloc(n, sizeof(uint16_t))));
    if (!slots || !indicators || !flags) return fail(kMallocFailed, errmax, errbuf);
  }

  UCString text[2 * kTextChars];
  if (!build_text(table, n, columns, text, sizeof text, errmax, errbuf)) return 0;
  char narrow[kTextChars];
  uc_2ascii(sizeof narrow, narrow, text);
  if (!StmtPrepare(s, narrow, errmax, errbuf)) return 0;

  for (uint16_t i = 0; i < n; ++i) {
    const UCString* value = values != nullptr ? values[i] : nullptr;
    const UCString* truth = true_values != nullptr ? true_values[i] : nullptr;
    char* own = slots.get() + static_cast<size_t>(i) * slot;
    int ok;
    if (!is_empty(truth)) {
      // A check box, radio button or option: does the value stand for true?
      flags[i] = uc_strcasecmp(value != nullptr ? value : UCNULL, truth) == 0 ? 1 : 0;
      indicators[i] = 0;
      ok = StmtBind(s, SQL_C_BIT, SQL_SMALLINT, 0, &flags[i], &indicators[i], errmax, errbuf);
    } else if (is_empty(value)) {
      indicators[i] = SQL_NULL_DATA;
      ok = StmtBind(s, SQL_C_CHAR, SQL_CHAR, 0, own, &indicators[i], errmax, errbuf);
    } else {
      uc_2ascii(slot, own, value);
      indicators[i] = SQL_NTS;
      ok = StmtBind(s, SQL_C_CHAR, SQL_CHAR, static_cast<UDWORD>(uc_strlen(value)), own,
                    &indicators[i], errmax, errbuf);
    }
    if (!ok) return 0;
  }
  return StmtExecute(s, errmax, errbuf);
}
