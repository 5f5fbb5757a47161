#include "client/rte/abort.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <string>

#include "testing/test_support.h"

TEST(Sqlabort, WritesTheAbendLineUnbufferedAndEndsBySignal) {
  auto r = lorva_test::run_in_child([]() -> int {
    // Buffered output must not reach descriptor 1.
    std::fputs("buffered", stdout);
    sqlabort();
    return 0;
  });
  EXPECT_EQ(r.out, std::string(42, ' ') + "ABEND: sqlabort called\n");
  ASSERT_TRUE(r.signaled);
  EXPECT_EQ(r.signal, SIGABRT);
}
