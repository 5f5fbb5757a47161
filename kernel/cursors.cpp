// The rows of each fetch direction (see cursors.h).
#include "kernel/cursors.h"

#include <algorithm>

namespace {

// Moves batch_first and batch_last even when it returns no rows, so a caller that wants the old
// place must save it first.
RowRange rows_of(Cursor* c, FetchDirection direction, int64_t position, int64_t max_rows) {
  const int64_t n = c->row_count;
  if (max_rows < 1) max_rows = 1;
  RowRange r;
  int64_t first = 0;
  switch (direction) {
    case FetchDirection::kNext: first = c->batch_last + 1; break;
    case FetchDirection::kFirst: first = 1; break;
    case FetchDirection::kLast: first = std::max<int64_t>(n - max_rows + 1, 1); break;
    // Past the end batch_last is n + 1, so SAME then finds no row.
    case FetchDirection::kSame: first = c->batch_last > 0 ? c->batch_last : 1; break;
    case FetchDirection::kPos: first = position; break;
    case FetchDirection::kPrev: {
      // The cap at n matters only if batch_first exceeds n + 1. With batch_first 8 and max_rows 5,
      // PREV gives rows 3 to 7; with batch_first 3, just rows 1 and 2.
      const int64_t last = std::min(c->batch_first - 1, n);
      if (last < 1) {
        c->batch_first = c->batch_last = 0;
        return r;
      }
      r.first = std::max<int64_t>(last - max_rows + 1, 1);
      r.count = last - r.first + 1;
      c->batch_first = r.first;
      c->batch_last = last;
      return r;
    }
  }
  if (first < 1) {
    c->batch_first = c->batch_last = 0;
    return r;
  }
  if (first > n) {
    // From n + 1, PREV starts again at row n, while another NEXT computes n + 2 and lands here
    // again. An empty result also ends here, at 1.
    c->batch_first = c->batch_last = n + 1;
    return r;
  }
  r.first = first;
  r.count = std::min(max_rows, n - first + 1);
  c->batch_first = first;
  c->batch_last = first + r.count - 1;
  return r;
}

}  // namespace

RowRange cursor_fetch(Cursor* c, FetchDirection direction, int64_t position, int64_t max_rows,
                      bool mass) {
  const int64_t batch_first = c->batch_first;
  const int64_t batch_last = c->batch_last;
  const RowRange r = rows_of(c, direction, position, max_rows);
  // Without this restore, an empty MFETCH NEXT would leave the cursor at n + 1, and a following
  // PREV would repeat rows the client still holds.
  if (mass && r.count == 0) {
    c->batch_first = batch_first;
    c->batch_last = batch_last;
  }
  return r;
}
