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
         std::memcpy(p, "abc", 4);
         char* old = p;
         sql_fail_allocations(1);
         sqlreallocat(4096, &p, &ok);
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
    const std::string text = " -11987 sqlallocat: malloc failed: Cannot allocate memory\n";
    ASSERT_GE(line.size(), text.size()) << c.name;
    EXPECT_EQ(line.substr(line.size() - text.size()), text) << c.name;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line for " << c.name;
  }
}

TEST(Memory, NegativeCountFailsEveryAllocation) {
  auto r = run_in_child([]() -> int {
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

}  // namespace
