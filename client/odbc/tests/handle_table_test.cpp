// Tests of the handle table: numbering from 101 and reuse of the lowest
// empty slot, bad and stale handles, slot kinds, lock counts, a full table
// and a failed allocation with their trace notes, and the end check.
#include "client/odbc/handle_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/odbc/api_trace.h"
#include "client/odbc/tests/driver_fixture.h"
#include "testing/test_support.h"

namespace {

using driver_test::CountingAllocator;

// The fixture puts the counting allocator under the table and records handles from allocate(), so
// that TearDown can free what a test left open and then ask for an empty table and no live block.
// A test that frees early goes through release(), which keeps the list to handles still in use.
class HandleTable : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingAllocator::live = 0;
    CountingAllocator::fail_at(0);
    apd_set_allocator(&driver_test::counting_allocator);
  }
  void TearDown() override {
    for (int32_t h : handles) apdfree(h);
    EXPECT_EQ(1, apdchkm());
    EXPECT_EQ(0, CountingAllocator::live);
    // The allocator is replaced only after the frees and the count, so the blocks go back through
    // the allocator that counted them.
    apd_set_allocator(nullptr);
  }
  int32_t allocate(apd_kind kind = apd_kind::attached, uint32_t size = 16) {
    const int32_t h = apdallo(size, kind);
    // Handle 0 means that no slot or no memory was given, so there is nothing to record for
    // TearDown.
    if (h != 0) handles.push_back(h);
    return h;
  }
  void release(int32_t h) {
    apdfree(h);
    std::erase(handles, h);
  }
  std::vector<int32_t> handles;
};

// A clock that stands still makes the elapsed time in EXIT notes a fixed "(0 ms)", which the tests
// can match as text.
int64_t zero_clock() { return 0; }

// Runs `body` in a child with the trace on; the trace file's text.
std::string traced(const std::function<void()>& body) {
  lorva_test::TempDir dir;
  lorva_test::ChildEnv env;
  env.set["APITRACE"] = dir.file("trace.txt");
  // A trace level set in the caller's environment must not change which notes the child writes.
  env.unset.push_back("APITRLVL");
  const lorva_test::ChildResult child = lorva_test::run_in_child(
      [&] {
        apd_set_clock(zero_clock);
        apdarm();
        body();
        return 0;
      },
      env);
  // The bodies leave with std::exit and a number for each failed step, so the exit code shown here
  // tells which step went wrong.
  EXPECT_EQ(0, child.exit_code) << child.out << child.err;
  return lorva_test::read_file(dir.file("trace.txt"));
}

TEST_F(HandleTable, FirstHandleIs101AndTheLowestEmptySlotIsReused) {
  const int32_t a = allocate();
  const int32_t b = allocate();
  const int32_t c = allocate();
  EXPECT_EQ(101, a);
  EXPECT_EQ(102, b);
  EXPECT_EQ(103, c);
  // With 102 freed, the gap is filled before the table grows. The same happens with 101, and only
  // when no gap is left does 104 follow.
  release(b);
  EXPECT_EQ(102, allocate());
  release(a);
  EXPECT_EQ(101, allocate());
  EXPECT_EQ(104, allocate());
}

TEST_F(HandleTable, BlocksAreZeroFilledAndKeepTheirKind) {
  const int32_t old = allocate(apd_kind::attached, 64);
  // The block is filled with a nonzero pattern before its release, so that zeros found later come
  // from the allocation and not from untouched memory.
  std::memset(apd_block(old, apd_kind::attached), 0xA5, 64);
  release(old);
  const int32_t h = allocate(apd_kind::statement, 64);
  auto* bytes = static_cast<const unsigned char*>(apd_block(h, apd_kind::statement));
  ASSERT_NE(nullptr, bytes);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(0, bytes[i]) << i;
  EXPECT_EQ(apd_kind::statement, apdkind(h));
  // A block is given only to a caller who names its exact kind, and `empty` does not work as "any
  // kind".
  EXPECT_EQ(nullptr, apd_block(h, apd_kind::environment));
  EXPECT_EQ(nullptr, apd_block(h, apd_kind::attached));
  EXPECT_EQ(nullptr, apd_block(h, apd_kind::empty));
}

TEST_F(HandleTable, BadAndStaleHandlesNameNothing) {
  const int32_t live = allocate(apd_kind::environment);
  const int32_t stale = allocate(apd_kind::connection);
  release(stale);
  // 100 and 1101 lie just outside the range 101 to 1100, 1100 is in range but not allocated here,
  // and `stale` was freed above.
  for (int32_t h : {0, 100, 1101, -1, 1100, stale}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(apd_kind::empty, apdkind(h));
    EXPECT_EQ(nullptr, apd_block(h, apd_kind::connection));
    EXPECT_EQ(nullptr, apdlock(h));
    apdunlk(h);
    apdfree(h);
  }
  // The live block is untouched by all of it.
  EXPECT_EQ(apd_kind::environment, apdkind(live));
  EXPECT_EQ(0, apd_lock_count(live));
}

TEST_F(HandleTable, LockCountsRiseAndFallAndAFreedSlotShows9999) {
  const int32_t h = allocate();
  void* block = apd_block(h, apd_kind::attached);
  EXPECT_EQ(block, apdlock(h));
  EXPECT_EQ(block, apdlock(h));
  EXPECT_EQ(2, apd_lock_count(h));
  apdunlk(h);
  apdunlk(h);
  EXPECT_EQ(0, apd_lock_count(h));
  release(h);
  EXPECT_EQ(apd_freed_lock, apd_lock_count(h));
  const int32_t again = allocate();
  EXPECT_EQ(h, again);
  EXPECT_EQ(0, apd_lock_count(again));
}

TEST(HandleTableTrace, AFullTableGivesNoHandleAndItsNote) {
  const std::string text = traced([] {
    std::vector<int32_t> all;
    // The slots give the handles 101 to 1100 in order, and the next request must return 0.
    for (int i = 0; i < apd_slot_count; ++i) all.push_back(apdallo(8, apd_kind::attached));
    if (all.front() != 101 || all.back() != 1100) std::exit(2);
    if (apdallo(8, apd_kind::attached) != 0) std::exit(3);
    apdfree(1100);
    if (apdallo(8, apd_kind::attached) != 1100) std::exit(4);
    for (int32_t h : all) apdfree(h);
  });
  EXPECT_NE(std::string::npos, text.find("       error - handle table overflow.\n"));
  // Matching the EXIT line together with "handle: 0" ties the note to the call that found no slot.
  EXPECT_NE(std::string::npos, text.find("  001<< EXIT : apdallo (0 ms)\n        handle: 0\n"));
}

TEST(HandleTableTrace, AFailedAllocationGivesNoHandleAndItsNote) {
  const std::string text = traced([] {
    apd_set_allocator(&driver_test::counting_allocator);
    CountingAllocator::fail_at(1);
    if (apdallo(8, apd_kind::attached) != 0) std::exit(2);
    // The slot stays free for the next allocation.
    if (apdallo(8, apd_kind::attached) != 101) std::exit(3);
    apdfree(101);
  });
  EXPECT_NE(std::string::npos, text.find("       error - malloc failed.\n"));
}

TEST(HandleTableTrace, NotesOfBadHandlesMultiLocksNegativeCountsAndLockedFrees) {
  const std::string text = traced([] {
    apdlock(1101);
    const int32_t h = apdallo(8, apd_kind::attached);
    apdlock(h);
    apdlock(h);
    apdfree(h);
    // g gets slot 101 again with a lock count of 0, so the single unlock takes it below zero.
    const int32_t g = apdallo(8, apd_kind::attached);
    apdunlk(g);
    apdfree(g);
  });
  EXPECT_NE(std::string::npos, text.find(" error - bad handle.\n"));
  EXPECT_NE(std::string::npos, text.find("Warning: multi-lock\n"));
  EXPECT_NE(std::string::npos, text.find("Warning: free with locks != 0\n"));
  EXPECT_NE(std::string::npos, text.find("Warning: lock count negative\n"));
}

TEST(HandleTableTrace, TheEndCheckNamesEveryBlockLeftAlsoAboveTheLatestAllocation) {
  const std::string text = traced([] {
    if (apdchkm() != 1) std::exit(2);
    const int32_t a = apdallo(8, apd_kind::attached);  // 101
    const int32_t b = apdallo(8, apd_kind::attached);  // 102
    const int32_t c = apdallo(8, apd_kind::attached);  // 103
    apdfree(a);
    apdallo(8, apd_kind::attached);  // 101 again: the latest allocation lies below c
    apdfree(b);
    apdlock(c);
    if (apdchkm() != 0) std::exit(3);
  });
  const std::string v = "       ";
  // One joined text checks the order as well: 101 first, then 103 with its lock warning, and
  // nothing between them.
  EXPECT_NE(std::string::npos,
            text.find(v + " Warning: entry left in memory table\n" + v + " handle: 101\n" + v +
                      " Warning: entry left in memory table\n" + v +
                      " Warning: entry also locked\n" + v + " handle: 103\n"))
      << text;
  // Only the last end check is searched, because the trace before it also covers the allocation of
  // 102.
  const std::string check = text.substr(text.rfind("ENTER: apdchkm"));
  EXPECT_EQ(std::string::npos, check.find("handle: 102")) << check;
}

}  // namespace
