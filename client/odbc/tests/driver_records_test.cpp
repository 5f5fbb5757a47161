// Tests of the records behind the handles: one table of handles against the
// validators and the API functions, locking upward, cursor names from the
// running number, the bind arrays' growth with their LONG buffers, the
// statement-text buffer, the strings at the API boundary, the free session
// number and the reconnect marks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/odbc/tests/driver_fixture.h"

namespace {

using driver_test::CountingAllocator;

// Works one level below the API: the tests take the record behind a handle, call the driver's
// internal functions on it and read its fields back. The fixture supplies an environment, a
// connection and a statement, and its teardown frees them and checks that the handle table is
// empty and no block is alive, so a leak in a test here fails there. The allocator's failure count
// and the running statement number are process-wide, so tests set them just before the step that
// depends on them. The cursor name and string tests need no handles and run without the fixture.
class Records : public driver_test::StatementTest {};

// ---- Validation ------------------------------------------------------------------------------

enum class Kind { none, env, dbc, stmt };

// Each check compares "this row is of that kind" with "the call accepted it". One table thus
// demands both that a handle works where it belongs and that it is refused everywhere else.
TEST_F(Records, OneTableOfHandlesAgainstTheValidatorsAndTheApiFunctions) {
  const HSTMT gone = alloc_stmt(hdbc);
  ASSERT_EQ(SQL_SUCCESS, SQLFreeStmt(gone, SQL_DROP));
  // A live block of the same table, but one that belongs to the statement. It must be refused
  // although its slot is in use.
  const int32_t attached = stmt_of(hstmt)->input_sqlda_handle;
  // The rows below spell out 101 for the environment, so the test makes no sense if it got another
  // slot.
  ASSERT_EQ(101, henv);
  struct Row {
    const char* what;
    int32_t handle;
    Kind names;
  };
  const Row rows[] = {
      {"no handle", 0, Kind::none},
      {"below the table", 100, Kind::none},
      {"the first slot: the environment", 101, Kind::env},
      {"the last slot, empty", 1100, Kind::none},
      {"above the table", 1101, Kind::none},
      {"a freed statement", gone, Kind::none},
      {"the connection", hdbc, Kind::dbc},
      {"the statement", hstmt, Kind::stmt},
      {"the statement's parameter sqlda", attached, Kind::none},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int32_t h = r.handle;
    uint16_t state = 0;
    const bool env = r.names == Kind::env;
    const bool dbc = r.names == Kind::dbc;
    const bool stmt = r.names == Kind::stmt;
    // Validators.
    EXPECT_EQ(env, apmvenv(h) == 1);
    EXPECT_EQ(dbc, apmvdbc(h, &state) == 1);
    EXPECT_EQ(stmt, apmvstmt(h, &state) == 1);
    // The same handle is tried in each of the three positions, with 0 in the other two; it may
    // pass only in the position of its own kind.
    EXPECT_EQ(env, apmstfc(h, 0, 0, SQL_API_SQLTRANSACT) == stfc_ok);
    EXPECT_EQ(dbc, apmstfc(0, h, 0, SQL_API_SQLTRANSACT) == stfc_ok);
    EXPECT_EQ(stmt, apmstfc(0, 0, h, SQL_API_SQLTRANSACT) == stfc_ok);
    EXPECT_EQ(env, esq_of(h, 0, 0) != nullptr);
    EXPECT_EQ(stmt, apmster(0, 0, h, key_S1000, nullptr) == API_OK);
    // API functions taking an environment.
    HDBC new_dbc = 77;
    // In the environment's row this really makes a second connection. It is freed at once, so the
    // links checked at the end stay as they were and the freed statement's slot is empty again by
    // the time its row runs.
    const RETCODE alloc_connect_rc = SQLAllocConnect(h, &new_dbc);
    EXPECT_EQ(env, alloc_connect_rc != SQL_INVALID_HANDLE);
    if (env) {
      EXPECT_EQ(SQL_SUCCESS, SQLFreeConnect(new_dbc));
    } else {
      // The 77 is gone: a refused allocation still sets the caller's handle to 0, so no stale
      // value can be taken for a new handle.
      EXPECT_EQ(0, new_dbc);
    }
    // The rows share their handles, so a free that went through would spoil the rest of the table.
    // On the right kind these calls must fail with a diagnostic, not with SQL_INVALID_HANDLE.
    EXPECT_EQ(env, SQLFreeEnv(h) != SQL_INVALID_HANDLE);  // S1010: it has a connection
    EXPECT_EQ(env, error(h, 0, 0).rc != SQL_INVALID_HANDLE);
    // Taking a connection.
    HSTMT new_stmt = 77;
    EXPECT_EQ(dbc, SQLAllocStmt(h, &new_stmt) != SQL_INVALID_HANDLE);
    if (dbc) {
      EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(new_stmt, SQL_DROP));
    } else {
      EXPECT_EQ(0, new_stmt);
    }
    EXPECT_EQ(dbc, SQLFreeConnect(h) != SQL_INVALID_HANDLE);  // S1010: it is connected
    EXPECT_EQ(dbc, error(0, h, 0).rc != SQL_INVALID_HANDLE);
    // Taking a statement.
    EXPECT_EQ(stmt, SQLFreeStmt(h, SQL_UNBIND) != SQL_INVALID_HANDLE);
    EXPECT_EQ(stmt, SQLFreeStmt(h, SQL_CLOSE) != SQL_INVALID_HANDLE);
    EXPECT_EQ(stmt, SQLCancel(h) != SQL_INVALID_HANDLE);
    EXPECT_EQ(stmt, error(0, 0, h).rc != SQL_INVALID_HANDLE);
  }
  // Nothing was freed or linked on the way.
  EXPECT_EQ(hdbc, env_of(henv)->child_hdbc);
  EXPECT_EQ(hstmt, dbc_of(hdbc)->child_hstmt);
  EXPECT_EQ(0, stmt_of(hstmt)->next_hstmt);
  EXPECT_EQ(0, dbc_of(hdbc)->next_hdbc);
  EXPECT_EQ(1, cross_check);
}

// Only the statement's handle is given. The lock finds the connection and the environment from it,
// returns their handles and records, and counts one lock on each of the three blocks.
TEST_F(Records, ALockUpwardFillsInTheParentsAndTheUnlockPairsIt) {
  HSTMT hs = hstmt;
  HDBC hd = 0;
  HENV he = 0;
  stmt_block* s = nullptr;
  dbc_block* d = nullptr;
  env_block* e = nullptr;
  apmlocp(&hs, &s, &hd, &d, &he, &e);
  EXPECT_EQ(stmt_of(hstmt), s);
  EXPECT_EQ(hdbc, hd);
  EXPECT_EQ(dbc_of(hdbc), d);
  EXPECT_EQ(henv, he);
  EXPECT_EQ(env_of(henv), e);
  for (int32_t h : {hstmt, hdbc, henv}) EXPECT_EQ(1, apd_lock_count(h));
  // Takes the handles that the lock filled in; without them the parents' counts would stay at 1.
  apmunlp(hs, hd, he);
  for (int32_t h : {hstmt, hdbc, henv}) EXPECT_EQ(0, apd_lock_count(h));

  // A statement handle that names an attached block yields no record.
  HSTMT attached = stmt_of(hstmt)->output_attr_handle;
  HDBC none = 0;
  HENV no_env = 0;
  // The pointers still hold the records from the first lock, so the nulls below show that a failed
  // lock resets them. The unlock is called all the same and must leave a count of 0.
  apmlocp(&attached, &s, &none, &d, &no_env, &e);
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(0, none);
  EXPECT_EQ(nullptr, e);
  apmunlp(attached, none, no_env);
  EXPECT_EQ(0, apd_lock_count(attached));
}

// ---- Cursor names ----------------------------------------------------------------------------

TEST(CursorNames, TheFormatFollowsTheRunningNumberAndNeverExceeds18Characters) {
  // Up to 9999 the number is padded to four digits, then to nine, and with ten digits the
  // underscore before it is dropped: SQL_CUR and ten digits make 17 characters.
  const struct {
    uint32_t number;
    const char* name;
  } rows[] = {
      {1, "SQL_CURSOR_0001"},          {9999, "SQL_CURSOR_9999"},
      {10000, "SQL_CUR_000010000"},    {999999999, "SQL_CUR_999999999"},
      {1000000000, "SQL_CUR1000000000"}, {4294967295u, "SQL_CUR4294967295"},
      {0, "SQL_CURSOR_0000"},
  };
  for (const auto& r : rows) {
    char name[cursor_name_size];
    // Filled without a NUL, so the terminator has to come from make_cursor_name.
    std::memset(name, 'x', sizeof name);
    make_cursor_name(r.number, name);
    EXPECT_STREQ(r.name, name) << r.number;
  }
}

// The number is raised first and then used, so the counter afterwards equals the new statement's
// id. After 4294967295 the 32-bit counter goes on with 0, which is a valid id with a name of its
// own.
TEST_F(Records, EveryNewStatementTakesTheNextRunningNumberAndWrapsAfterTheLast) {
  struct Step {
    uint32_t before;
    uint32_t id;
    const char* name;
  };
  const Step steps[] = {
      {0, 1, "SQL_CURSOR_0001"},
      {9999, 10000, "SQL_CUR_000010000"},
      {999999999, 1000000000, "SQL_CUR1000000000"},
      {4294967294u, 4294967295u, "SQL_CUR4294967295"},
      {4294967295u, 0, "SQL_CURSOR_0000"},
  };
  for (const Step& s : steps) {
    unique_number = s.before;
    const HSTMT h = alloc_stmt(hdbc);
    EXPECT_EQ(s.id, stmt_of(h)->statiement_id);
    EXPECT_STREQ(s.name, stmt_of(h)->cursor_name);
    EXPECT_EQ(s.id, unique_number);
    EXPECT_EQ(SQL_SUCCESS, SQLFreeStmt(h, SQL_DROP));
  }
}

// ---- Bind arrays and buffers -----------------------------------------------------------------

TEST_F(Records, GrowingABindArrayKeepsItsEntriesAndTheirLongBuffers) {
  stmt_block* s = stmt_of(hstmt);
  attr_array* entries = attr_of(s->output_attr_handle);
  // Entries 0, 2 and 4 are LONG and should get a buffer from apmalong; 1 and 3 are integers and
  // should not.
  for (int i = 0; i < 5; ++i) {
    entries[i].sql_type = (i % 2 == 0) ? SQL_LONGVARCHAR : SQL_INTEGER;
    entries[i].esq_len = 100 + i;
    entries[i].c_type = static_cast<int16_t>(SQL_C_CHAR + i);
    entries[i].cbValueMax = 1000 * i;
    entries[i].bound = 1;
  }
  ASSERT_EQ(1, apmalong(entries, 5));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i % 2 == 0, entries[i].longhnld != 0) << i;
  std::memcpy(apd_block(entries[2].longhnld, apd_kind::attached), "long value", 10);
  std::vector<unsigned char> before(5 * sizeof(attr_array));
  // Copied after apmalong, so the bytes include the buffers' handles. The copy is needed because
  // the growth frees the old array, after which the entries pointer must not be used.
  std::memcpy(before.data(), entries, before.size());
  const int32_t old = s->output_attr_handle;

  ASSERT_EQ(1, apmratr(&s->output_attr_handle, 5, 12));
  // The function is given only the handle and the two counts, so the caller has to record the new
  // capacity itself.
  s->col_capacity = 12;
  EXPECT_NE(old, s->output_attr_handle);
  EXPECT_EQ(apd_kind::empty, apdkind(old));
  const attr_array* grown = attr_of(s->output_attr_handle);
  // Equal bytes mean equal handles: the LONG buffers move over to the new array and are not
  // copied. The text put into entry 2's buffer is therefore still found below.
  EXPECT_EQ(0, std::memcmp(before.data(), grown, before.size()));
  const std::vector<unsigned char> zero(sizeof(attr_array), 0);
  // The added entries 5 to 11 must start out as zero bytes, that is without a type, a binding or a
  // buffer.
  for (int i = 5; i < 12; ++i) EXPECT_EQ(0, std::memcmp(zero.data(), &grown[i], zero.size())) << i;
  EXPECT_EQ(0, std::memcmp(apd_block(grown[2].longhnld, apd_kind::attached), "long value", 10));
  // The statement's free takes the LONG buffers along (the fixture checks
  // that nothing is left).
}

TEST_F(Records, AFailedGrowthLeavesTheOldArray) {
  stmt_block* s = stmt_of(hstmt);
  const int32_t old = s->input_attr_handle;
  // The next allocation, the one for the larger array, fails. The old array may be freed only once
  // the new one exists, so the handle must be unchanged and still name it.
  CountingAllocator::fail_at(1);
  EXPECT_EQ(0, apmratr(&s->input_attr_handle, 5, 12));
  EXPECT_EQ(old, s->input_attr_handle);
  EXPECT_NE(nullptr, attr_of(old));
}

TEST_F(Records, LongBuffersGoToLongTypesOnlyAndStopAtTheFirstThatCannotBeHad) {
  attr_array* entries = attr_of(stmt_of(hstmt)->input_attr_handle);
  entries[0].sql_type = SQL_LONGVARBINARY;
  entries[0].esq_len = 10;
  ASSERT_EQ(1, apmalong(entries, 5));
  const int32_t kept = entries[0].longhnld;
  ASSERT_NE(0, kept);
  // A LONG entry keeps its buffer; one that is no longer LONG loses it.
  entries[1].sql_type = SQL_LONGVARCHAR;
  entries[1].esq_len = 20;
  ASSERT_EQ(1, apmalong(entries, 5));
  EXPECT_EQ(kept, entries[0].longhnld);
  entries[0].sql_type = SQL_CHAR;
  entries[2].sql_type = SQL_LONGVARCHAR;
  entries[2].esq_len = 5;
  entries[3].sql_type = SQL_LONGVARCHAR;
  entries[3].esq_len = 5;
  // Entry 0 loses its buffer and entry 1 keeps its own, which takes no allocation. The first
  // allocation is thus for entry 2 and the second, which fails, for entry 3.
  CountingAllocator::fail_at(2);
  // A failure does not undo what was done before it: entries 1 and 2 have their buffers although
  // the result is 0.
  EXPECT_EQ(0, apmalong(entries, 5));
  EXPECT_EQ(0, entries[0].longhnld);
  EXPECT_NE(0, entries[1].longhnld);
  EXPECT_EQ(kept, entries[2].longhnld);  // the slot freed a moment before
  EXPECT_EQ(0, entries[3].longhnld);
  // A LONG size that cannot be right gets no buffer.
  CountingAllocator::fail_at(0);
  entries[3].esq_len = -1;
  EXPECT_EQ(0, apmalong(entries, 5));
  EXPECT_EQ(0, entries[3].longhnld);
}

// The contents are not carried over, unlike those of a bind array, so text that is still needed
// has to be saved before the call.
TEST_F(Records, TheStatementTextBufferIsReplacedNotGrown) {
  stmt_block* s = stmt_of(hstmt);
  const int32_t old = s->stmt_text;
  ASSERT_EQ(1, apmrstr(&s->stmt_text, 1, 64));
  EXPECT_EQ(apd_kind::empty, apdkind(old));
  auto* text = static_cast<char*>(apd_block(s->stmt_text, apd_kind::attached));
  ASSERT_NE(nullptr, text);
  std::strcpy(text, "SELECT 1");
  const int32_t current = s->stmt_text;
  CountingAllocator::fail_at(1);
  EXPECT_EQ(0, apmrstr(&s->stmt_text, 64, 128));
  EXPECT_EQ(current, s->stmt_text);
  // The pointer taken before the failed call is still good, since the buffer was neither freed nor
  // moved.
  EXPECT_STREQ("SELECT 1", text);
  CountingAllocator::fail_at(0);
  ASSERT_EQ(1, apmrstr(&s->stmt_text, 64, 128));
  // The new buffer starts as an empty string; "SELECT 1" is gone.
  EXPECT_EQ(0, static_cast<char*>(apd_block(s->stmt_text, apd_kind::attached))[0]);
}

// ---- Sessions and reconnects -----------------------------------------------------------------

TEST_F(Records, TheFreeSessionNumberIsTheFirstWithoutAKernelConnection) {
  api_esq_block* esq = &env_of(henv)->esq;
  EXPECT_EQ(1, apmgfdb(esq));
  // A reference other than 0 marks a session as taken. With 1 and 2 taken the search ends at 3,
  // and with all eight taken it returns 0, which is no session number.
  sqlca_session(&esq->sqlca, 1)->reference = 7;
  sqlca_session(&esq->sqlca, 2)->reference = 8;
  EXPECT_EQ(3, apmgfdb(esq));
  for (int n = 1; n <= 8; ++n) sqlca_session(&esq->sqlca, n)->reference = n;
  EXPECT_EQ(0, apmgfdb(esq));
  sqlca_session(&esq->sqlca, 8)->reference = 0;
  EXPECT_EQ(8, apmgfdb(esq));
  // The references were made up for the test; they are cleared before the fixture frees the
  // environment.
  for (int n = 1; n <= 8; ++n) sqlca_session(&esq->sqlca, n)->reference = 0;
}

TEST_F(Records, TheReconnectMarkReachesEveryStatementOfTheConnectionOnly) {
  const HSTMT second = alloc_stmt(hdbc);
  // A second connection under the same environment, on session 2, whose statement must not be
  // marked.
  const HDBC other = connected(henv, 2);
  const HSTMT elsewhere = alloc_stmt(other);
  pa06SetReconnectFlag(dbc_of(hdbc));
  EXPECT_EQ(1, stmt_of(hstmt)->reconnect_flag);
  EXPECT_EQ(1, stmt_of(second)->reconnect_flag);
  EXPECT_EQ(0, stmt_of(elsewhere)->reconnect_flag);
}

// ---- Strings at the API boundary -------------------------------------------------------------

TEST(ApiStrings, InputStringsIntoCStrings) {
  // The output size counts the NUL, so "abc" needs 4; what does not fit is refused, not cut.
  // SQL_NULL_DATA gives an empty string but wants a size of at least 2, while the length 0 is
  // content with 1. A null pointer gives an empty string whatever its length, and other negative
  // lengths are refused.
  const struct {
    const char* text;
    int16_t length;
    int16_t outmax;
    int16_t result;
    const char* out;  // nullptr: unchanged
  } rows[] = {
      {"abc", SQL_NTS, 4, 1, "abc"},       {"abc", SQL_NTS, 3, 0, nullptr},
      {"abc", SQL_NTS, 0, 0, nullptr},     {"abc", SQL_NULL_DATA, 2, 1, ""},
      {"abc", SQL_NULL_DATA, 1, 0, nullptr}, {nullptr, 5, 4, 1, ""},
      {"abcdef", 3, 4, 1, "abc"},          {"abcdef", 3, 3, 0, nullptr},
      {"abc", 0, 1, 1, ""},                {"abc", -2, 10, 0, nullptr},
      {"abc", -4, 10, 0, nullptr},         {"abc", -100, 10, 0, nullptr},
  };
  for (const auto& r : rows) {
    char out[16];
    // Lets a refused call be recognised: the output must then still hold this word.
    std::strcpy(out, "unchanged");
    const auto* text = reinterpret_cast<const unsigned char*>(r.text);
    EXPECT_EQ(r.result, apmwtos(text, r.length, out, r.outmax)) << r.length << " " << r.outmax;
    EXPECT_STREQ(r.out != nullptr ? r.out : "unchanged", out) << r.length << " " << r.outmax;
  }
}

TEST(ApiStrings, LengthsOfInputStrings) {
  // A null pointer has length 0 even when 5 is passed. An explicit length of 0 with a text is
  // refused here, although apmwtos accepts it, and a refusal leaves the 99 in place.
  const struct {
    const char* text;
    int16_t length;
    int16_t result;
    uint16_t outlen;
  } rows[] = {
      {"abcd", SQL_NTS, 1, 4}, {"", SQL_NTS, 1, 0},     {"abcd", SQL_NULL_DATA, 1, 0},
      {nullptr, 5, 1, 0},      {"abcdefgh", 7, 1, 7},   {"abcd", 0, 0, 99},
      {"abcd", -2, 0, 99},     {"abcd", -100, 0, 99},
  };
  for (const auto& r : rows) {
    uint16_t outlen = 99;
    EXPECT_EQ(r.result, apmwchs(reinterpret_cast<const unsigned char*>(r.text), r.length, &outlen))
        << r.length;
    EXPECT_EQ(r.outlen, outlen) << r.length;
  }
}

TEST(ApiStrings, CStringsIntoOutputBuffers) {
  // The result is 1 for the whole text and 2 for a cut one, and the length is always that of the
  // whole: "abc" into 3 bytes gives "ab", 2 and 3. With a size of 0 or less, or no buffer, nothing
  // is written and the result is 2 as well.
  const struct {
    const char* text;
    bool buffer;
    int16_t outmax;
    int16_t result;
    const char* out;  // nullptr: unchanged
    uint16_t outlen;
  } rows[] = {
      {"abc", true, 4, 1, "abc", 3},  {"abc", true, 10, 1, "abc", 3},
      {"abc", true, 3, 2, "ab", 3},   {"abc", true, 1, 2, "", 3},
      {"", true, 1, 1, "", 0},        {"abc", true, 0, 2, nullptr, 3},
      {"abc", true, -1, 2, nullptr, 3}, {"abc", false, 10, 2, nullptr, 3},
  };
  for (const auto& r : rows) {
    unsigned char out[16];
    std::strcpy(reinterpret_cast<char*>(out), "unchanged");
    uint16_t outlen = 99;
    EXPECT_EQ(r.result, apmstow(r.text, r.buffer ? out : nullptr, r.outmax, &outlen)) << r.outmax;
    EXPECT_STREQ(r.out != nullptr ? r.out : "unchanged", reinterpret_cast<char*>(out)) << r.outmax;
    EXPECT_EQ(r.outlen, outlen) << r.outmax;
  }
  unsigned char out[4];
  EXPECT_EQ(1, apmstow("ab", out, sizeof out, nullptr));  // no length wanted
}

}  // namespace
