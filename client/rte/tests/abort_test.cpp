// The abend: its one line on standard output, and an end by signal that
// neither flushes buffered output nor runs exit handlers.
#include "client/rte/abort.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "testing/test_support.h"

TEST(Sqlabort, WritesTheAbendLineUnbufferedAndEndsBySignal) {
  auto r = lorva_test::run_in_child([]() -> int {
    // Buffered output must not reach descriptor 1, exit handlers must not run.
    std::atexit([] { (void)!write(1, "exit handler", 12); });
    std::fputs("buffered", stdout);
    sqlabort();
    return 0;
  });
  EXPECT_EQ(r.out, std::string(42, ' ') + "ABEND: sqlabort called\n");
  ASSERT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
}
