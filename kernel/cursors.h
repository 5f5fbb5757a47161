// The kernel's cursors: the result of a query, materialised when the
// cursor is opened (so that it survives COMMIT WORK and ROLLBACK WORK and
// can be read in every direction), and the rows each fetch direction
// gives.
//
// A cursor remembers the rows of its last answer (batch_first to
// batch_last, 0 and 0 before the first row, past the last row after the
// end). NEXT gives the rows behind them, PREV the rows before them (the
// last of them first in order), SAME the last row again (row 1 at first),
// FIRST and LAST the rows at either end, POS (n) the rows from row n; a
// FETCH's answer without rows leaves the cursor before the first row (PREV,
// POS below 1) or behind the last (every other direction), an MFETCH's on
// the rows of its last answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/column_types.h"
#include "kernel/dialect.h"

struct Cursor {
  uint8_t result_id[12] = {};        // the parse id of the statement that declared it
  std::vector<FieldSpec> columns;    // the row's fields
  int row_length = 0;
  bool open = false;
  std::vector<uint8_t> rows;         // row_count rows of row_length bytes, in order
  int64_t row_count = 0;
  // The LONG values of the rows, which hold their descriptors (long_values.h),
  // and the number of this opening of the cursor, which the descriptors carry.
  std::vector<std::string> long_values;
  uint16_t opening = 0;
  int64_t batch_first = 0, batch_last = 0;
};

struct RowRange {
  int64_t first = 0;  // from 1
  int64_t count = 0;  // 0: no row
};

// The rows (at most max_rows, at least 1) that a fetch in `direction` gives,
// and the cursor moved onto them. `position` is POS's row.
//
// With `mass` (an MFETCH) an answer without rows leaves the cursor on the
// rows of its last answer: the client keeps those rows and answers from
// them whatever lies before the end or behind the beginning, so that its
// next order always asks for the rows beyond the ones it holds.
RowRange cursor_fetch(Cursor* c, FetchDirection direction, int64_t position, int64_t max_rows,
                      bool mass = false);
