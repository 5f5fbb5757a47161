// Tests of value buffers and output movement: the layout of a row and its
// set-up, bound and unbound NULLs, a cut value beside a whole one, LONG
// values read in scripted pieces with every length rule, empty values, a
// statement described again, and the dispatch of single values.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/odbc/tests/described_row.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/type_maps.h"
#include "client/odbc/value_movement.h"
#include "client/odbc/value_text.h"
#include "testing/guarded_buffer.h"

namespace {

using lorva_test::GuardedBuffer;

using driver_test::Column;
using driver_test::put_i32;
using Row = driver_test::DescribedRow;

using driver_test::bind_column;

// ---- Layout and set-up ---------------------------------------------------------------

TEST(ValueBuffers, ANullableIntegerAndACharOfFiveTakeFourteenBytes) {
  // Each column is given as kernel type, length and whether it can be NULL. The integer takes 4
  // bytes and an indicator word of 4, the CHAR(5) takes 6 with its NUL and has no indicator: 14 in
  // all.
  Row row({{dtype_integer, 10, 1}, {dtype_char, 5, 0}});
  ASSERT_EQ(API_OK, row.ok);
  EXPECT_EQ(14u, row.size);
  // The size computed again from the entries has to agree with the one the description reported,
  // or a buffer allocated by one would not suit the other.
  EXPECT_EQ(14, apgbsiz(row.entries.data(), 2));
  GuardedBuffer buffer(14);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 2, buffer.data(), 14, 1));
  const attr_array& id = row.entries[0];
  const attr_array& name = row.entries[1];
  EXPECT_EQ(buffer.data(), id.esq_ptr);
  EXPECT_EQ(static_cast<void*>(buffer.data() + 4), id.opt_null_ptr) << "right behind the value";
  EXPECT_EQ(buffer.data() + 8, name.esq_ptr);
  EXPECT_EQ(nullptr, name.opt_null_ptr);
  EXPECT_EQ(htype_int4, row.var(0).hostvartype);
  EXPECT_EQ(4, row.var(0).collength);
  EXPECT_EQ(4, row.var(0).hostvarsize);
  EXPECT_EQ(id.opt_null_ptr, row.var(0).hostindaddr);
  EXPECT_EQ(htype_charc, row.var(1).hostvartype);
  EXPECT_EQ(6, row.var(1).collength);
  EXPECT_EQ(6, row.var(1).hostvarsize);
  EXPECT_EQ(name.esq_ptr, row.var(1).hostvaraddr);
  // The runtime needs an indicator address even for a column that cannot be NULL. As the row
  // buffer holds no word for it, the variable's own field is used.
  EXPECT_EQ(&row.var(1).hostindicator, row.var(1).hostindaddr) << "its own indicator";
}

TEST(ValueBuffers, ABufferOneByteShortFailsTheSetUpAndIsNotWrittenBehind) {
  // The byte column of 5 has a slot of 5 + 3 = 8 bytes, and both columns have an indicator word.
  Row row({{dtype_integer, 10, 1}, {dtype_byte, 5, 1}});
  ASSERT_EQ(API_OK, row.ok);
  ASSERT_EQ(20u, row.size) << "4 + 4 and 8 + 4";
  // One byte short: the second entry begins at 8 and needs 12 bytes, so it would end at 20. The
  // check has to come before its length word is written at offset 8.
  GuardedBuffer buffer(19);  // a byte written at 19 would fault
  EXPECT_EQ(API_NOT_OK, apgset(row.sqlda, row.entries.data(), 2, buffer.data(), 19, 1));
  EXPECT_EQ(std::string(19, '\x5A'), buffer.bytes()) << "nothing of the failing entry was written";
  GuardedBuffer fits(20);
  EXPECT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 2, fits.data(), 20, 1));
  // A varying string starts with its host length less the length word.
  uint16_t held = 0;
  std::memcpy(&held, fits.data() + 8, 2);
  // Slot size 8 less the two bytes of the length word itself.
  EXPECT_EQ(6, held);
  EXPECT_EQ(htype_varchar, row.var(1).hostvartype);
  EXPECT_EQ(8, row.var(1).collength) << "the slot's size";
  EXPECT_EQ(8, row.var(1).hostvarsize);
}

TEST(ValueBuffers, AnUnknownKernelTypeEndsTheDescriptionWithTheSizeReached) {
  // The unknown type stands in the middle on purpose. The size stops at the 8 bytes of the
  // integer, and the CHAR behind it is not counted although it could be described.
  Row row({{dtype_integer, 10, 1}, {int16_t{21}, 5, 0}, {dtype_char, 5, 0}});
  EXPECT_EQ(API_NOT_OK, row.ok);
  EXPECT_EQ(8u, row.size);
  for (int16_t coltype : {dtype_escape, int16_t{22}, int16_t{24}, dtype_float2}) {
    Row other({{coltype, 5, 0}});
    EXPECT_EQ(API_NOT_OK, other.ok) << coltype;
  }
}

TEST(ValueBuffers, AStatementDescribedAgainKeepsNoValueAddresses) {
  Row row({{dtype_char, 10, 1}});
  std::vector<unsigned char> buffer(row.size);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 1, buffer.data(), row.size, 1));
  attr_array& e = row.entries[0];
  // State as a moved row would leave it. Describing the statement again has to clear it together
  // with the addresses, which belong to a buffer laid out for the old description.
  e.moved_len = 5;
  e.null_flag = 1;
  e.last_data = 1;
  uint32_t size = 0;
  ASSERT_EQ(API_OK, apgpopu(row.sqlda, row.entries.data(), 1, &size, &row.stmt));
  EXPECT_EQ(nullptr, e.esq_ptr);
  EXPECT_EQ(nullptr, e.opt_null_ptr);
  EXPECT_EQ(0, e.moved_len);
  EXPECT_EQ(0, e.null_flag);
  EXPECT_EQ(0, e.last_data);
  // A value asked for before a row is set up is refused, not read.
  char out[20];
  int32_t used = 0;
  // The entry has no value address now, so the move has to notice the null pointer and fail.
  EXPECT_EQ(API_NOT_OK, apmsmap(row.entries.data(), 1, 1, nullptr, SQL_C_CHAR, out, 20, &used));
}

TEST(ValueBuffers, LongBuffersAreLockedForTheRowAndUnlockedAfter) {
  Row row({{dtype_long_char, 0, 1}, {dtype_integer, 10, 0}});
  ASSERT_EQ(API_OK, row.ok);
  EXPECT_EQ(8u, row.size) << "a LONG value takes only its indicator word";
  std::vector<unsigned char> buffer(row.size);
  EXPECT_EQ(API_NOT_OK, apgset(row.sqlda, row.entries.data(), 2, buffer.data(), row.size, 1))
      << "no LONG buffer yet";
  // apmalong allocates a separate buffer for each LONG column and has to run before apgset, as the
  // failure above shows. It reports success with 1, not with API_OK.
  ASSERT_EQ(1, apmalong(row.entries.data(), 2));
  const int32_t h = row.entries[0].longhnld;
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 2, buffer.data(), row.size, 1));
  // apgset takes the lock and keeps it while the entry holds the buffer's address; apgunset gives
  // it back. The handle may be freed only after that.
  EXPECT_EQ(1, apd_lock_count(h));
  EXPECT_EQ(apd_block(h, apd_kind::attached), row.entries[0].esq_ptr);
  // The buffer is 32767 + 3 = 32770 bytes, and the host length stays one below it to keep a byte
  // for the NUL.
  EXPECT_EQ(32770, row.var(0).hostvarsize);
  EXPECT_EQ(32769, row.var(0).collength);
  EXPECT_EQ(static_cast<void*>(buffer.data()), row.entries[0].opt_null_ptr);
  // The LONG value itself is not in the row buffer, so the next column follows directly behind the
  // 4 bytes of its indicator.
  EXPECT_EQ(buffer.data() + 4, row.entries[1].esq_ptr);
  apgunset(row.entries.data(), 2);
  EXPECT_EQ(0, apd_lock_count(h));
  apdfree(h);
}

// ---- Rows ---------------------------------------------------------------------------------

TEST(OutputMovement, BoundAndUnboundNulls) {
  Row row({{dtype_char, 10, 1}, {dtype_char, 10, 1}, {dtype_integer, 10, 1}});
  std::vector<unsigned char> buffer(row.size);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 3, buffer.data(), row.size, 1));
  // A negative indicator word marks the value as NULL. The slots are left unset, since nothing may
  // be read from them.
  for (int i = 0; i < 3; ++i) put_i32(row.entries[i].opt_null_ptr, -1);
  put_i32(row.entries[2].opt_null_ptr, -2);  // an exception value counts as NULL
  char text[20];
  std::memset(text, '#', sizeof text);
  char untouched[20];
  std::memset(untouched, '#', sizeof untouched);
  int32_t number = 5;
  int32_t text_length = 0, untouched_length = 33, number_length = 0;
  bind_column(row.entries[0], SQL_C_CHAR, text, 20, &text_length);
  // Addresses are filled in but the entry's bound flag stays 0. The flag alone decides: the NULL
  // is noted in null_flag for a later single read, and neither address is written.
  row.entries[1].pcbValue = &untouched_length;  // not bound
  row.entries[1].rgbValue = untouched;
  bind_column(row.entries[2], SQL_C_LONG, &number, 4, &number_length);
  EXPECT_EQ(API_OK, apgmove(row.entries.data(), 3, nullptr));
  EXPECT_EQ(SQL_NULL_DATA, text_length);
  EXPECT_EQ('\0', text[0]) << "an empty text";
  EXPECT_EQ('#', text[1]);
  EXPECT_EQ(SQL_NULL_DATA, number_length);
  EXPECT_EQ(5, number) << "a number buffer gets no text";
  EXPECT_EQ(1, row.entries[0].null_flag);
  EXPECT_EQ(1, row.entries[1].null_flag);
  EXPECT_EQ(33, untouched_length);
  EXPECT_EQ('#', untouched[0]);
}

TEST(OutputMovement, ACutColumnBesideAWholeOne) {
  Row row({{dtype_char, 10, 0}, {dtype_integer, 10, 0}, {dtype_char, 10, 0}});
  std::vector<unsigned char> buffer(row.size);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 3, buffer.data(), row.size, 1));
  std::strcpy(static_cast<char*>(row.entries[0].esq_ptr), "ABCDEFGHIJ");
  put_i32(row.entries[1].esq_ptr, 42);
  std::strcpy(static_cast<char*>(row.entries[2].esq_ptr), "XYZ");
  // Room for four characters and the NUL, against a value of ten.
  char first[5], third[20];
  int32_t second = 0;
  int32_t lengths[3] = {0, 0, 0};
  bind_column(row.entries[0], SQL_C_CHAR, first, 5, &lengths[0]);
  bind_column(row.entries[1], SQL_C_LONG, &second, 4, &lengths[1]);
  bind_column(row.entries[2], SQL_C_CHAR, third, 20, &lengths[2]);
  // The truncation is remembered, not acted on at once: the columns behind the cut one are still
  // moved, and the row as a whole reports API_TRUNCATE.
  EXPECT_EQ(API_TRUNCATE, apgmove(row.entries.data(), 3, nullptr));
  EXPECT_STREQ("ABCD", first);
  EXPECT_EQ(10, lengths[0]) << "the whole length";
  EXPECT_EQ(42, second);
  EXPECT_EQ(4, lengths[1]);
  EXPECT_STREQ("XYZ", third);
  EXPECT_EQ(3, lengths[2]);
  // The cut column continues where it stopped.
  char rest[20];
  int32_t used = 0;
  // The entry's moved_len remembers the four characters already delivered, so this call begins
  // with E. The same call once more finds nothing left, which is how a reader in a loop knows when
  // to stop.
  EXPECT_EQ(API_OK, apmsmap(row.entries.data(), 3, 1, nullptr, SQL_C_CHAR, rest, 20, &used));
  EXPECT_STREQ("EFGHIJ", rest);
  EXPECT_EQ(API_NO_DATA_FOUND, apmsmap(row.entries.data(), 3, 1, nullptr, SQL_C_CHAR, rest, 20, &used));
}

TEST(OutputMovement, AZeroLengthVarbinaryDeliversAnEmptyValueOnce) {
  Row row({{dtype_byte, 8, 0}});
  std::vector<unsigned char> buffer(row.size);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 1, buffer.data(), row.size, 1));
  apgsvstrl(row.entries[0].esq_ptr, 0);
  for (int16_t c_type : {SQL_C_BINARY, SQL_C_CHAR}) {
    // Starts the same value afresh for the second C type; otherwise the loop would meet the end
    // reached by the first.
    row.entries[0].moved_len = 0;
    char out[10];
    std::memset(out, '#', sizeof out);
    int32_t used = 9;
    EXPECT_EQ(API_OK, apmsmap(row.entries.data(), 1, 1, nullptr, c_type, out, 10, &used));
    EXPECT_EQ(0, used);
    EXPECT_EQ(c_type == SQL_C_CHAR ? '\0' : '#', out[0]);
    // An empty value has no bytes that moved_len could count, yet it must be delivered exactly
    // once. Otherwise a caller reading until API_NO_DATA_FOUND would loop for ever.
    EXPECT_EQ(API_NO_DATA_FOUND, apmsmap(row.entries.data(), 1, 1, nullptr, c_type, out, 10, &used));
  }
}

TEST(OutputMovement, OutputParametersAreTheInputOutputAndOutputOnes) {
  Row row({{dtype_integer, 10, 0}, {dtype_integer, 10, 0}, {dtype_integer, 10, 0}});
  std::vector<unsigned char> buffer(row.size);
  ASSERT_EQ(API_OK, apgset(row.sqlda, row.entries.data(), 3, buffer.data(), row.size, 0));
  int32_t values[3] = {0, 0, 0};
  int32_t lengths[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    put_i32(row.entries[i].esq_ptr, 10 + i);
    bind_column(row.entries[i], SQL_C_LONG, &values[i], 4, &lengths[i]);
  }
  // Two separate reasons to skip an entry: the application declared it as input, or the
  // description marks it as input. Only the middle entry passes both checks and delivers its 11.
  row.entries[0].fParamType = SQL_PARAM_INPUT;
  row.entries[1].fParamType = SQL_PARAM_INPUT_OUTPUT;
  row.entries[2].esq_io = 0;  // described as input: nothing comes back
  EXPECT_EQ(API_OK, apgmove(row.entries.data(), 3, nullptr));
  EXPECT_EQ(0, values[0]);
  EXPECT_EQ(11, values[1]);
  EXPECT_EQ(0, values[2]);
}

// ---- LONG values in pieces -------------------------------------------------------------

// A LONG value of `total` characters that the scripted source hands over
// piece by piece, the first piece having come with the row.
struct LongValue {
  // Static, because the piece source is a pair of plain function pointers without a context of
  // their own. The state outlives a test, so fetched() has to set every member anew.
  static inline std::string value;
  static inline size_t next = 0;   // first character not yet in a piece
  static inline int pieces = 0;    // pieces read after the first
  static inline int32_t piece_size = 0;

  static inline int fail_at = 0;   // the read (from 1) that fails; 0 none

  static int16_t in_progress(const stmt_block*) { return next < value.size() ? 1 : 0; }
  // Stands in for the read of one piece. On entry column is the column in progress; on return it
  // is 1 while more follows and 0 at the end. The result is 1 for success and 0 for failure.
  static int16_t read(api_esq_block*, dbc_block*, stmt_block*, attr_array* entries,
                      int16_t* column) {
    EXPECT_EQ(1, *column);
    void* buffer = entries[0].esq_ptr;
    EXPECT_EQ(0, apggvstrl(buffer)) << "the length word is cleared before a read";
    // pieces counts the reads that succeeded, so pieces + 1 is the number of this one. A failing
    // read is not counted: with fail_at 2, pieces ends at 1.
    if (fail_at != 0 && pieces + 1 == fail_at) {
      *column = 0;
      return 0;
    }
    // A value of 70000 with pieces of 32767 comes as 32767, 32767 and a last one of 4466.
    const size_t n = std::min(value.size() - next, static_cast<size_t>(piece_size));
    std::memcpy(apgvstraddr(buffer), value.data() + next, n);
    apgsvstrl(buffer, static_cast<uint16_t>(n));
    next += n;
    ++pieces;
    *column = next < value.size() ? 1 : 0;
    return 1;
  }
  static constexpr long_piece_source source = {in_progress, read};
};

class LongColumn : public driver_test::StatementTest {
 protected:
  void SetUp() override {
    // The base class goes first because it provides the connection changed here; setting lvctrunc
    // before the connect would be undone by it.
    StatementTest::SetUp();
    dbc_of(hdbc)->lvctrunc = SQL_NO_TOTAL;  // the profile's default, set by the connect
    set_long_piece_source(&LongValue::source);
  }
  void TearDown() override {
    // The source is a global setting, so it is put back for the tests that follow; a null pointer
    // selects the engine's own source.
    set_long_piece_source(nullptr);
    if (row) {
      // Unlock, then free, then drop the row: the entries hold the handle that the first two steps
      // need. The base class closes the statement and connection last.
      apgunset(row->entries.data(), 1);
      apdfree(row->entries[0].longhnld);
      row.reset();
    }
    StatementTest::TearDown();
  }
  // A fetched row whose LONG column holds `total` characters, bound as
  // SQL_C_CHAR into a buffer of `max` bytes.
  void fetched(size_t total, int32_t max, bool null = false) {
    // Follows the order a real fetch depends on: describe, allocate the LONG buffer, set the
    // addresses, then let the first piece arrive, and bind at the end. A row from an earlier call
    // has to be released by the caller first.
    row = std::make_unique<Row>(std::vector<Column>{{dtype_long_char, 0, 1}});
    ASSERT_EQ(1, apmalong(row->entries.data(), 1));
    buffer.assign(row->size, 0);
    ASSERT_EQ(API_OK, apgset(row->sqlda, row->entries.data(), 1, buffer.data(), row->size, 1));
    LongValue::value.clear();
    // A running alphabet instead of one repeated letter, so a piece that is lost, doubled or
    // shifted shows up in the comparison.
    for (size_t i = 0; i < total; ++i) LongValue::value += static_cast<char>('a' + i % 26);
    LongValue::piece_size = 32767;
    LongValue::pieces = 0;
    LongValue::next = 0;
    LongValue::fail_at = 0;
    // The first piece, as the runtime leaves it in the LONG buffer.
    int16_t column = 1;
    put_i32(row->entries[0].opt_null_ptr, null ? -1 : 0);
    if (!null) {
      // Clears the length word because read() insists on it. The handles can be null, since the
      // scripted source does not use them.
      apgsvstrl(row->entries[0].esq_ptr, 0);
      LongValue::read(nullptr, nullptr, nullptr, row->entries.data(), &column);
      // The first piece came with the row, so from here on the count holds only the reads that the
      // move itself asks for.
      LongValue::pieces = 0;
    }
    // The extra byte behind the bound size is a guard: it must still be '#' after the move.
    out.assign(static_cast<size_t>(max) + 1, '#');
    bind_column(row->entries[0], SQL_C_CHAR, out.data(), max, &length);
  }
  api_retcode move() {
    return apgmovel(env_of(henv), dbc_of(hdbc), stmt_of(hstmt), row->entries.data(), 0, 1);
  }
  std::unique_ptr<Row> row;
  std::vector<unsigned char> buffer;
  std::vector<char> out;
  int32_t length = 0;
};

TEST_F(LongColumn, AHundredThousandCharactersIntoFortyThousandBytesByEveryLengthRule) {
  // What is reported when the value is cut and its whole length is unknown. -2 gives the buffer's
  // 40000 bytes, -3 one more, -1 the largest 32-bit number, and a positive rule is reported as it
  // stands, as is SQL_NO_TOTAL.
  struct Case {
    int32_t rule;
    int32_t reported;
  };
  const std::vector<Case> cases = {
      {SQL_NO_TOTAL, SQL_NO_TOTAL}, {-2, 40000}, {-3, 40001}, {-1, 2147483647}, {500000, 500000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    dbc_of(hdbc)->lvctrunc = c.rule;
    // fetched() builds a new row without freeing the old LONG buffer, so each round but the first
    // releases it here; the last one is left to TearDown.
    if (row) {
      apgunset(row->entries.data(), 1);
      apdfree(row->entries[0].longhnld);
    }
    fetched(100000, 40000);
    EXPECT_EQ(API_TRUNCATE, move());
    EXPECT_EQ(LongValue::value.substr(0, 39999), std::string(out.data()));
    EXPECT_EQ('#', out[40000]) << "nothing behind the buffer";
    EXPECT_EQ(c.reported, length);
    // 39999 characters fit beside the NUL. The first piece brings 32767, the second fills the
    // remaining 7232 and is cut, and the third is never asked for.
    EXPECT_EQ(1, LongValue::pieces);
  }
}

TEST_F(LongColumn, AValueOfSeveralPiecesThatFitsReportsItsWholeLength) {
  fetched(70000, 80000);
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(LongValue::value, std::string(out.data()));
  EXPECT_EQ(70000, length) << "the first piece once, and the rest";
  // 70000 characters are 32767 with the row and then reads of 32767 and 4466. With the whole value
  // seen, the true length can be reported and the length rule does not apply.
  EXPECT_EQ(2, LongValue::pieces);
  EXPECT_EQ(1, row->entries[0].last_data);
}

TEST_F(LongColumn, AValueThatCameWholeWithTheRow) {
  fetched(100, 200);
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(LongValue::value, std::string(out.data()));
  EXPECT_EQ(100, length);
  EXPECT_EQ(0, LongValue::pieces);
}

TEST_F(LongColumn, AFirstPieceCutByTheBufferReadsNoMore) {
  fetched(70000, 1000);
  EXPECT_EQ(API_TRUNCATE, move());
  EXPECT_EQ(LongValue::value.substr(0, 999), std::string(out.data()));
  // The first piece alone overfills the buffer, so the move stops without learning the total, even
  // though more characters are waiting in the source.
  EXPECT_EQ(SQL_NO_TOTAL, length);
  EXPECT_EQ(0, LongValue::pieces);
}

TEST_F(LongColumn, ANullLongValue) {
  fetched(0, 100, true);
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(SQL_NULL_DATA, length);
  EXPECT_EQ('\0', out[0]);
}

TEST_F(LongColumn, AnUnboundLongColumnIsNotMoved) {
  fetched(100, 200);
  row->entries[0].bound = 0;
  // A marker that has to survive: an unbound column gets neither a value nor a length.
  length = 7;
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(7, length);
  EXPECT_EQ('#', out[0]);
}

TEST_F(LongColumn, AFailedPieceFailsTheMoveInsteadOfEndingTheValue) {
  fetched(70000, 80000);
  // The first further piece arrives and the second read fails. The source sets column to 0 then
  // too, just as at the end of a value, so only the return value tells the two apart. Ignoring it
  // would pass off 65534 characters as the whole value.
  LongValue::fail_at = 2;
  EXPECT_EQ(API_NOT_OK, move());
  EXPECT_EQ(1, LongValue::pieces);
  EXPECT_NE(1, row->entries[0].last_data) << "the value is not taken as complete";
}

TEST_F(LongColumn, TheEngineSourceAsksTheRuntimeNothingWithoutAColumnInProgress) {
  // The statement's long-column area has no LONG column pending: the piece
  // that came with the row is all there is, and the runtime is not asked.
  fetched(70000, 80000);
  set_long_piece_source(nullptr);
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(LongValue::value.substr(0, 32767), std::string(out.data()));
  EXPECT_EQ(32767, length);
  EXPECT_TRUE(scripted_runtime::calls_of(scripted_runtime::Entry::get_long).empty());
}

// The LONG engine call as the piece source: the pieces come from the
// runtime's LONG get on the statement's session with its parse id, into
// the LONG buffer of the column sqlda's entry.
class EngineLongColumn : public LongColumn {
 protected:
  void SetUp() override {
    LongColumn::SetUp();
    set_long_piece_source(nullptr);
  }
  // The column the long-column area has in progress, as the runtime would
  // leave it after the fetch.
  void in_progress(int16_t column) {
    // Three things have to be in place before the engine's source can read: the number of the
    // column in progress, the sqlda that describes it, and the parse id. The id is copied as 12
    // raw bytes without a NUL.
    stmt_of(hstmt)->sqlldp->buffer->parameter = column;
    env_of(henv)->esq.column_sqlda = row->sqlda;
    std::memcpy(stmt_of(hstmt)->parsid, "PARSEID-LONG", 12);
  }
  // next is the column number after this piece: 1 says that column 1 goes on, 0 that nothing
  // follows, and -1 that another column comes next.
  static scripted_runtime::Reply piece(const std::string& bytes, int16_t next) {
    scripted_runtime::Reply r;
    r.piece = bytes;
    r.next_number = next;
    return r;
  }
};

TEST_F(EngineLongColumn, PiecesComeThroughTheRuntimesLongGet) {
  fetched(100, 400);
  in_progress(1);
  const std::string second(150, 'x'), third(50, 'y');
  scripted_runtime::answer(scripted_runtime::Entry::get_long, piece(second, 1));
  scripted_runtime::answer(scripted_runtime::Entry::get_long, piece(third, 0));
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(LongValue::value + second + third, std::string(out.data()));
  // 100 characters from the row, 150 and 50 from the two pieces.
  EXPECT_EQ(300, length);
  EXPECT_EQ(1, row->entries[0].last_data);
  const auto gets = scripted_runtime::calls_of(scripted_runtime::Entry::get_long);
  ASSERT_EQ(2u, gets.size());
  for (const auto& c : gets) {
    EXPECT_EQ(1, c.number);
    EXPECT_EQ(1, c.dbno);
    EXPECT_EQ(0, std::memcmp(c.parsid.data(), "PARSEID-LONG", 12));
  }
  // Complete: a further move asks the runtime nothing.
  EXPECT_EQ(API_NO_DATA_FOUND, move());
  EXPECT_EQ(2u, scripted_runtime::calls_of(scripted_runtime::Entry::get_long).size());
}

TEST_F(EngineLongColumn, ANextColumnThatFollowsEndsThisOne) {
  fetched(100, 400);
  in_progress(1);
  // Although another LONG column is waiting, this one is complete: the value ends with the piece
  // and no second read is made.
  scripted_runtime::answer(scripted_runtime::Entry::get_long, piece("tail", -1));
  EXPECT_EQ(API_OK, move());
  EXPECT_EQ(LongValue::value + "tail", std::string(out.data()));
  EXPECT_EQ(1, row->entries[0].last_data);
}

TEST_F(EngineLongColumn, APieceThatMeetsTheTimeoutFailsAndIsNotRepeated) {
  fetched(100, 400);
  in_progress(1);
  scripted_runtime::answer(scripted_runtime::Entry::get_long,
                           scripted_runtime::error_reply(700, "TIMEOUT"));
  // The earlier part of the value was read on a session that is gone, so the piece cannot be
  // fetched again on the new one. The move fails once, and the statement is marked as belonging to
  // a reconnected session.
  EXPECT_EQ(API_NOT_OK, move());
  EXPECT_EQ(700, env_of(henv)->esq.esq_sql_code) << "the time-out, for S1T00";
  EXPECT_EQ(1u, scripted_runtime::calls_of(scripted_runtime::Entry::get_long).size());
  EXPECT_EQ(1u, scripted_runtime::calls_of(scripted_runtime::Entry::connect).size())
      << "the session is opened again for the next call";
  EXPECT_EQ(1, stmt_of(hstmt)->reconnect_flag);
}

TEST_F(EngineLongColumn, AKernelErrorOnAPieceFailsWithItsCode) {
  fetched(100, 400);
  in_progress(1);
  scripted_runtime::answer(scripted_runtime::Entry::get_long,
                           scripted_runtime::error_reply(-9400, "AK CACHEDIRECTORY FULL"));
  EXPECT_EQ(API_NOT_OK, move());
  // Code and text stay in the environment's engine block, where the caller of the move finds them
  // for its error report.
  EXPECT_EQ(-9400, env_of(henv)->esq.esq_sql_code);
  EXPECT_STREQ("AK CACHEDIRECTORY FULL", env_of(henv)->esq.sql_err_text);
}

// ---- The dispatch of single values ---------------------------------------------------------

TEST(OutputMovement, DispatchOfSingleValues) {
  // One call of apgstoc for each case. A refused conversion must leave used at its marker -9, so a
  // caller must not read the length after API_NOT_OK.
  struct Case {
    const char* what;
    int16_t sql_type;
    std::string value;  // the column buffer
    // Means the whole slot for a byte column but only the data for a LONG. In the case with the
    // length word 0x50, which is 80, the slot of 13 less two bytes in front and one behind leaves
    // 10, and 80 is cut to that.
    int32_t sql_len;
    int16_t c_type;
    int32_t c_len;
    api_retcode rc;
    std::string out;    // the first bytes of the application buffer
    int32_t used;
  };
  // A length word of 2 with its low byte first. This and the integer and double values below are
  // written in the byte order of a little-endian machine.
  const std::string two = std::string("\x02\x00", 2);
  const std::vector<Case> cases = {
      {"a date as a long: can't convert", SQL_DATE, "1997-01-31", 10, SQL_C_LONG, 4, API_NOT_OK,
       "", -9},
      {"a number as a date: not supported", SQL_INTEGER, std::string("\x2A\0\0\0", 4), 4,
       SQL_C_DATE, 6, API_NOT_OK, "", -9},
      {"an unknown SQL type", 77, "x", 1, SQL_C_CHAR, 10, API_NOT_OK, "", -9},
      {"a fixed-size C type takes its own size", SQL_INTEGER, std::string("\x2A\0\0\0", 4), 4,
       SQL_C_LONG, 0, API_OK, std::string("\x2A\0\0\0", 4), 4},
      {"DEFAULT of an INTEGER", SQL_INTEGER, std::string("\x2A\0\0\0", 4), 4, SQL_C_DEFAULT, 0,
       API_OK, std::string("\x2A\0\0\0", 4), 4},
      {"a CHAR as text, capped at its slot", SQL_CHAR, std::string("abc\0zzzzzzz", 11), 11,
       SQL_C_CHAR, 100, API_OK, std::string("abc\0", 4), 3},
      {"a cut CHAR", SQL_CHAR, std::string("abcdef\0", 7), 7, SQL_C_CHAR, 4, API_TRUNCATE,
       std::string("abc\0", 4), 6},
      {"a VARBINARY as hexadecimal text", SQL_VARBINARY, two + "\xAB\xCD" + std::string(6, '\0'),
       10, SQL_C_CHAR, 10, API_OK, std::string("ABCD\0", 5), 4},
      {"a length word beyond the slot is cut to it", SQL_VARBINARY,
       std::string("\x50\x00", 2) + "abcdefgh" + std::string(3, '\0'), 13, SQL_C_BINARY, 100,
       API_OK, std::string("abcdefgh\0\0", 10), 10},
      {"a cut LONG value reports no total", SQL_LONGVARCHAR,
       std::string("\x05\x00", 2) + "abcde" + std::string(1, '\0'), 5, SQL_C_CHAR, 3,
       API_TRUNCATE, std::string("ab\0", 3), SQL_NO_TOTAL},
      {"a DECIMAL text as a double", SQL_DECIMAL, std::string("12.5\0\0\0\0", 8), 8, SQL_C_DOUBLE,
       0, API_OK, std::string("\0\0\0\0\0\0\x29\x40", 8), 8},
      {"a BIT as a bit", SQL_BIT, "\x01", 1, SQL_C_BIT, 1, API_OK, "\x01", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The column buffer is its slot (a LONG value its buffer of esq_len + 3).
    std::string column = c.value;
    // The guarded buffer has exactly the size of the value, so a conversion that reads past the
    // end of the slot faults instead of passing unnoticed.
    GuardedBuffer slot(column);
    // A C length of 0 is allowed for types that bring their own size, so those cases get 16 bytes
    // of room; the extra byte is spare.
    std::vector<char> out(static_cast<size_t>(c.c_len > 0 ? c.c_len : 16) + 1, '#');
    int32_t moved = 0;
    int32_t used = -9;
    EXPECT_EQ(c.rc, apgstoc(c.sql_type, slot.data(), c.sql_len, 2, &moved, c.c_type, out.data(),
                            c.c_len, &used));
    // Compares only as many bytes as the case lists. Where the expected text includes the NUL, its
    // place is checked too; for a refused conversion nothing is compared.
    EXPECT_EQ(c.out, std::string(out.data(), c.out.size()));
    EXPECT_EQ(c.used, used);
  }
}

}  // namespace
