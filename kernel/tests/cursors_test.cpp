// The rows each fetch direction gives from a cursor, row by row and in
// blocks, and where it leaves the cursor.
#include "kernel/cursors.h"

#include <gtest/gtest.h>

namespace {

TEST(Cursors, EveryDirectionGivesItsRowsAndMovesTheCursor) {
  struct Step {
    FetchDirection direction;
    int64_t position;
    int64_t max_rows;
    int64_t first, count;  // count 0: no row
  };
  struct Case {
    const char* name;
    int64_t rows;
    std::vector<Step> steps;
    bool mass = false;
  } cases[] = {
      {"one row at a time",
       10,
       {{FetchDirection::kNext, 0, 1, 1, 1},
        {FetchDirection::kNext, 0, 1, 2, 1},
        {FetchDirection::kSame, 0, 1, 2, 1},
        {FetchDirection::kPrev, 0, 1, 1, 1},
        {FetchDirection::kPrev, 0, 1, 0, 0},  // before the first row
        {FetchDirection::kNext, 0, 1, 1, 1},
        {FetchDirection::kLast, 0, 1, 10, 1},
        {FetchDirection::kNext, 0, 1, 0, 0},  // behind the last row
        {FetchDirection::kNext, 0, 1, 0, 0},
        {FetchDirection::kPrev, 0, 1, 10, 1},
        {FetchDirection::kPos, 4, 1, 4, 1},
        {FetchDirection::kFirst, 0, 1, 1, 1}}},
      {"blocks of up to 4 rows",
       10,
       {{FetchDirection::kNext, 0, 4, 1, 4},
        {FetchDirection::kNext, 0, 4, 5, 4},
        {FetchDirection::kNext, 0, 4, 9, 2},
        {FetchDirection::kNext, 0, 4, 0, 0},
        {FetchDirection::kPrev, 0, 4, 7, 4},  // the rows before the end
        {FetchDirection::kPrev, 0, 4, 3, 4},
        {FetchDirection::kPrev, 0, 4, 1, 2},
        {FetchDirection::kPrev, 0, 4, 0, 0},
        {FetchDirection::kLast, 0, 4, 7, 4},
        {FetchDirection::kPos, 9, 4, 9, 2},
        {FetchDirection::kPos, 11, 4, 0, 0},
        {FetchDirection::kPrev, 0, 4, 7, 4},
        {FetchDirection::kPos, 0, 4, 0, 0},
        {FetchDirection::kSame, 0, 4, 1, 4},  // nothing fetched: from the first
        {FetchDirection::kSame, 0, 4, 4, 4},  // from the last row of the block
        {FetchDirection::kFirst, 0, 4, 1, 4}}},
      {"an empty result",
       0,
       {{FetchDirection::kNext, 0, 250, 0, 0},
        {FetchDirection::kFirst, 0, 250, 0, 0},
        {FetchDirection::kLast, 0, 250, 0, 0},
        {FetchDirection::kPrev, 0, 250, 0, 0},
        {FetchDirection::kSame, 0, 250, 0, 0}}},
      {"a first LAST of more rows than there are",
       3,
       {{FetchDirection::kLast, 0, 250, 1, 3}, {FetchDirection::kNext, 0, 250, 0, 0}}},
      // A mass fetch answered without rows stays on its last rows, which
      // the client still holds: the next order asks for the rows beyond them.
      {"mass blocks of up to 4 rows",
       10,
       {{FetchDirection::kNext, 0, 4, 1, 4},
        {FetchDirection::kNext, 0, 4, 5, 4},
        {FetchDirection::kNext, 0, 4, 9, 2},
        {FetchDirection::kNext, 0, 4, 0, 0},
        {FetchDirection::kNext, 0, 4, 0, 0},
        {FetchDirection::kPrev, 0, 4, 5, 4},  // the rows before 9 and 10
        {FetchDirection::kPrev, 0, 4, 1, 4},
        {FetchDirection::kPrev, 0, 4, 0, 0},
        {FetchDirection::kNext, 0, 4, 5, 4},  // still behind rows 1 to 4
        {FetchDirection::kPos, 11, 4, 0, 0},
        {FetchDirection::kPrev, 0, 4, 1, 4},
        {FetchDirection::kLast, 0, 4, 7, 4},
        {FetchDirection::kPos, 0, 4, 0, 0},
        {FetchDirection::kSame, 0, 4, 10, 1}},
       true},
  };
  for (const Case& c : cases) {
    Cursor cursor;
    cursor.row_count = c.rows;
    int step = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(++step));
      RowRange r = cursor_fetch(&cursor, s.direction, s.position, s.max_rows, c.mass);
      EXPECT_EQ(r.count, s.count);
      if (s.count != 0) {
        EXPECT_EQ(r.first, s.first);
      }
    }
  }
}

}  // namespace
