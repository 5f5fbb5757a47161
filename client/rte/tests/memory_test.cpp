// Heap memory of the runtime environment and its failure report.
#include "client/rte/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testing/test_support.h"

namespace {

using lorva_test::ChildEnv;
using lorva_test::read_file;
using lorva_test::run_in_child;
using lorva_test::TempDir;

// Checks the runtime's heap calls and what they report when memory runs out. Plain allocation,
// resizing and freeing are tested in this process. The tests that make allocations fail on purpose
// run their code in a child process, so the failure switch and the diagnostic file setting stay
// out of the other tests. A child reports through its exit code: 0 means that its checks held, and
// another number tells which check did not.
TEST(Memory, AllocatesResizesAndFrees) {
  for (uint32_t size : {0u, 1u, 100u, 70000u}) {
    char* p = nullptr;
    uint8_t ok = 9;
    sqlallocat(size, &p, &ok);
    ASSERT_EQ(ok, 1) << size;
    ASSERT_NE(p, nullptr);
    std::memset(p, 'a', size);
    sqlreallocat(size + 10, &p, &ok);
    ASSERT_EQ(ok, 1);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 'a') << "contents kept";
    std::memset(p, 'b', size + 10);
    sqlfree(p);
  }
  sqlfree(nullptr);
}

// Each case: which call fails, and what the caller then holds.
TEST(Memory, FailureLeavesThePointerAndWritesTheMessage) {
  struct Case {
    const char* name;
    int (*run)();
  } cases[] = {
      {"alloc",
       []() -> int {
         // The marker address is compared and not read through, so it shows whether a failed call
         // wrote to the caller's pointer.
         void* p = reinterpret_cast<void*>(0x1234);
         uint8_t ok = 9;
         sql_fail_allocations(1);
         sqlallocat(16, &p, &ok);
         if (ok != 0 || p != reinterpret_cast<void*>(0x1234)) return 2;
         // The switch took one allocation only.
         sqlallocat(16, &p, &ok);
         if (ok != 1) return 3;
         sqlfree(p);
         return 0;
       }},
      {"realloc",
       []() -> int {
         char* p = nullptr;
         uint8_t ok = 9;
         sqlallocat(4, &p, &ok);
         // Four bytes take in the terminating zero, which the strcmp after the failed resize
         // relies on.
         std::memcpy(p, "abc", 4);
         char* old = p;
         sql_fail_allocations(1);
         sqlreallocat(4096, &p, &ok);
         // After a failed resize the caller still owns the old block with its contents and must
         // free it.
         if (ok != 0 || p != old || std::strcmp(p, "abc") != 0) return 2;
         sqlfree(p);
         return 0;
       }},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ChildEnv env;
    env.set = {{"SQLADIAG", dir.file("diag")}};
    auto r = run_in_child(c.run, env);
    EXPECT_EQ(r.exit_code, 0) << c.name;
    std::string line = read_file(dir.file("diag"));
    // Both cases expect the name sqlallocat, the resize too. Only the end of the line is compared,
    // so what stands before this text is left open.
    const std::string text = " -11987 sqlallocat: malloc failed: Cannot allocate memory\n";
    ASSERT_GE(line.size(), text.size()) << c.name;
    EXPECT_EQ(line.substr(line.size() - text.size()), text) << c.name;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line for " << c.name;
  }
}

TEST(Memory, NegativeCountFailsEveryAllocation) {
  auto r = run_in_child([]() -> int {
    // A negative count keeps allocations failing until the switch is set back to 0.
    sql_fail_allocations(-1);
    for (int i = 0; i < 3; ++i)
      if (sql_checked_malloc(8) != nullptr) return 1;
    sql_fail_allocations(0);
    void* p = sql_checked_malloc(8);
    if (p == nullptr) return 2;
    sqlfree(p);
    return 0;
  });
  EXPECT_EQ(r.exit_code, 0);
}

// The switch placed on the third allocation of a sequence, and the count
// of blocks out, which follows sqlallocat, sqlreallocat and sqlfree.
TEST(Memory, FailureAfterSuccessesAndBlocksOut) {
  auto r = run_in_child([]() -> int {
    int64_t start = sql_allocated_blocks();
    sql_fail_allocations_after(2, 1);
    void* p[4] = {};
    uint8_t ok[4] = {9, 9, 9, 9};
    for (int i = 0; i < 4; ++i) sqlallocat(8, &p[i], &ok[i]);
    // Two calls pass, the third fails and the fourth passes again, so three blocks are out and
    // p[2] holds nothing to free.
    if (ok[0] != 1 || ok[1] != 1 || ok[2] != 0 || ok[3] != 1) return 1;
    if (sql_allocated_blocks() != start + 3) return 2;
    void* q = nullptr;
    sqlreallocat(16, &q, &ok[2]);  // an empty pointer: a new block
    sqlreallocat(32, &q, &ok[2]);  // the same block, resized
    if (sql_allocated_blocks() != start + 4) return 3;
    for (void* b : {p[0], p[1], p[3], q}) sqlfree(b);
    sqlfree(nullptr);
    return sql_allocated_blocks() == start ? 0 : 4;
  });
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
