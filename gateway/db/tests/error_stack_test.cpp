// The error stack and a connection's operations on it: borrowing entries as
// file-system operations do, a full stack, the joined trace-back, cut
// messages and popped texts.
#include "gateway/db/error_stack.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/base/format.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/db/connection.h"

namespace {

using uctext::S;

// A connection record of its own (no driver connection), freed at the end.
class ErrorStackTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(1, AllocInitConnection(&conn)); }
  void TearDown() override { FreeConnection(&conn); }

  // One operation in the borrowing discipline: it writes `message` into its
  // borrowed pair and keeps it only when it fails.
  int Operation(const std::string& message, bool fails) {
    uint16_t size = 0;  // as the file system sets its pair before check-out
    UCString* text = nullptr;
    DbErrorCheckOut(conn, &text, &size);
    uc_sprintfmax(size, text, "%s", message.c_str());
    if (!fails) return 0;
    DbErrorCheckIn(conn);
    return -1;
  }

  std::string Newest() {
    int32_t code = 7;
    UCString* text = nullptr;
    if (!DbError(conn, &code, &text)) return "(none)";
    EXPECT_EQ(-1, code);
    return S(text);
  }

  Connection* conn = nullptr;
};

TEST_F(ErrorStackTest, AConnectionHasTwentyEntriesOf1000Bytes) {
  UCErrorEntry* entries = nullptr;
  uint32_t count = 9;
  ASSERT_EQ(1, DumpUCErrorStack(&entries, &count, conn->errors));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(20u, conn->errors->capacity);
  for (uint32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(1000u, entries[i].size);
    EXPECT_EQ(-1, entries[i].code);
  }
}

TEST_F(ErrorStackTest, OnlyTheFailingOperationLeavesAMessage) {
  EXPECT_EQ(0, Operation("first", false));
  EXPECT_EQ(-1, Operation("second", true));
  EXPECT_EQ(0, Operation("third", false));
  EXPECT_EQ(1u, conn->errors->count);
  EXPECT_EQ("second", Newest());
  int32_t code = 0;
  UCString* text = nullptr;
  EXPECT_EQ(1, db_dberror(conn, &code, &text));
  EXPECT_EQ(-1, code);
  EXPECT_EQ("second", S(text));
  // The text is the stack's own, not a copy.
  EXPECT_EQ(conn->errors->entries[0].text, text);
}

TEST_F(ErrorStackTest, TheTwentyFirstFailureLeavesNoTrace) {
  for (int i = 1; i <= 20; ++i) Operation("failure " + std::to_string(i), true);
  EXPECT_EQ(20u, conn->errors->count);
  // A failed check-out leaves the borrower's pair as it set it.
  uint16_t size = 77;
  UCString* text = nullptr;
  EXPECT_EQ(0, DbErrorCheckOut(conn, &text, &size));
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(77, size);
  EXPECT_EQ(0, DbErrorCheckIn(conn));
  // The operation's writer gets size 0 and no buffer: nothing is written.
  EXPECT_EQ(-1, Operation("failure 21", true));
  EXPECT_EQ(20u, conn->errors->count);
  EXPECT_EQ("failure 20", Newest());
  // Clearing makes room again.
  EXPECT_EQ(1, DbClearErrors(conn));
  EXPECT_EQ("(none)", Newest());
  EXPECT_EQ(-1, Operation("after clear", true));
  EXPECT_EQ("after clear", Newest());
}

TEST_F(ErrorStackTest, TraceBackListsTheNewestFirst) {
  Operation("A", true);
  Operation("B", true);
  Operation("C", true);
  UCString text[200];
  int32_t codes[20];
  uint32_t count = 0;
  for (int32_t& c : codes) c = 5;
  EXPECT_EQ(1, DbErrorTraceBack(conn, codes, &count, 0, text, sizeof text));
  EXPECT_EQ("C:::B:::A:::", S(text));
  EXPECT_EQ(3u, count);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(-1, codes[i]) << i;

  // n 2: the two oldest, the newer of them first; codes beyond n untouched.
  for (int32_t& c : codes) c = 5;
  EXPECT_EQ(1, DbErrorTraceBack(conn, codes, &count, 2, text, sizeof text));
  EXPECT_EQ("B:::A:::", S(text));
  EXPECT_EQ(3u, count);
  EXPECT_EQ(-1, codes[0]);
  EXPECT_EQ(-1, codes[1]);
  EXPECT_EQ(5, codes[2]);

  // A small buffer cuts the report; the outputs may be left out.
  uctext::Guarded small(12);
  EXPECT_EQ(1, DbErrorTraceBack(conn, nullptr, nullptr, 0, small.data(), 12));
  EXPECT_EQ("C:::B", S(small.data()));
  EXPECT_TRUE(small.guard_intact());
}

TEST_F(ErrorStackTest, TraceBackOfANullConnectionInitialisesItsOutputs) {
  UCString text[20];
  uc_ascstrcpymax(sizeof text, text, "old", nullptr);
  int32_t codes[20];
  for (int32_t& c : codes) c = 5;
  uint32_t count = 9;
  EXPECT_EQ(0, DbErrorTraceBack(nullptr, codes, &count, 0, text, sizeof text));
  EXPECT_EQ("", S(text));
  EXPECT_EQ(0u, count);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(-1, codes[i]) << i;
}

TEST_F(ErrorStackTest, AMessageOf600CharactersIsCutTo499) {
  Operation(std::string(600, 'm'), true);
  std::string held = Newest();
  EXPECT_EQ(std::string(499, 'm'), held);
}

TEST_F(ErrorStackTest, APoppedTextStaysReadableUntilTheNextCheckOut) {
  Operation("kept", true);
  Operation("popped", true);
  UCErrorEntry* removed = nullptr;
  ASSERT_EQ(1, PopUCErrorStack(&removed, conn->errors));
  EXPECT_EQ("popped", S(removed->text));
  EXPECT_EQ("kept", Newest());
  UCString* text = nullptr;
  uint16_t size = 0;
  ASSERT_EQ(1, DbErrorCheckOut(conn, &text, &size));
  EXPECT_EQ(removed->text, text);
  EXPECT_EQ("", S(removed->text));

  EXPECT_EQ(1, DbDeleteLastError(conn));
  EXPECT_EQ(0, DbDeleteLastError(conn));
  EXPECT_EQ("(none)", Newest());
}

TEST_F(ErrorStackTest, AnEmptyStackOrANullConnectionGivesNothing) {
  int32_t code = 7;
  UCString* text = reinterpret_cast<UCString*>(&code);
  EXPECT_EQ(0, DbError(conn, &code, &text));
  EXPECT_EQ(0, code);
  EXPECT_EQ(nullptr, text);
  EXPECT_EQ(0, db_dberror(conn, &code, &text));
  UCErrorEntry* entry = nullptr;
  EXPECT_EQ(0, PeepUCErrorStack(&entry, conn->errors));
  EXPECT_EQ(0, PopUCErrorStack(nullptr, conn->errors));

  EXPECT_EQ(0, DbError(nullptr, &code, &text));
  EXPECT_EQ(0, DbErrorCheckOut(nullptr, &text, nullptr));
  EXPECT_EQ(0, DbErrorCheckOut(conn, nullptr, nullptr));
  EXPECT_EQ(0, DbErrorCheckIn(nullptr));
  EXPECT_EQ(0, DbDeleteLastError(nullptr));
  EXPECT_EQ(0, DbClearErrors(nullptr));
  EXPECT_EQ(0, PrePushUCErrorStack(&entry, nullptr));
  EXPECT_EQ(0, CommitPushUCErrorStack(nullptr));
  EXPECT_EQ(0, DumpUCErrorStack(nullptr, nullptr, nullptr));
  EXPECT_EQ(0, ClearUCErrorStack(nullptr));
}

TEST(UCErrorStackTest, OwnSizesAndDestruction) {
  UCErrorStack* stack = nullptr;
  ASSERT_EQ(1, MakeInitUCErrorStack(&stack, 2, 4));
  UCErrorEntry* e = nullptr;
  ASSERT_EQ(1, PrePushUCErrorStack(&e, stack));
  EXPECT_EQ(8u, e->size);
  uc_ascstrcpymax(e->size, e->text, "abcdef", nullptr);
  EXPECT_EQ("abc", S(e->text));
  EXPECT_EQ(1, CommitPushUCErrorStack(stack));
  ASSERT_EQ(1, PeepUCErrorStack(&e, stack));
  EXPECT_EQ("abc", S(e->text));
  EXPECT_EQ(1, CommitPushUCErrorStack(stack));  // entry 1, never checked out: empty
  EXPECT_EQ(0, CommitPushUCErrorStack(stack));
  EXPECT_EQ(0, PrePushUCErrorStack(&e, stack));
  EXPECT_EQ(1, ClearUCErrorStack(stack));
  EXPECT_EQ(0u, stack->count);
  EXPECT_EQ("", S(stack->entries[0].text));
  EXPECT_EQ(1, DestroyUCErrorStack(&stack));
  EXPECT_EQ(nullptr, stack);
  // An entry whose size would not fit an errmax is refused.
  EXPECT_EQ(0, MakeInitUCErrorStack(&stack, 1, 40000));
  EXPECT_EQ(nullptr, stack);
}

}  // namespace
