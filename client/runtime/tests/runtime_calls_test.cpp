// The record of the runtime's entries: the real one names the real entries
// and is the one in place until a test puts another there.
#include "client/runtime/runtime_calls.h"

#include <gtest/gtest.h>

#include "client/runtime/call_interface.h"

namespace {

TEST(RuntimeCalls, TheRealRecordNamesTheRealEntries) {
  const runtime_calls& r = real_runtime_calls;
  EXPECT_EQ(&p10connect, r.p10connect);
  EXPECT_EQ(&sqclstm, r.sqclstm);
  EXPECT_EQ(&sqclprs, r.sqclprs);
  EXPECT_EQ(&sqclexe, r.sqclexe);
  EXPECT_EQ(&p01adscr, r.p01adscr);
  EXPECT_EQ(&sqcldrp, r.sqcldrp);
  EXPECT_EQ(&sqclrel, r.sqclrel);
  EXPECT_EQ(&p10putlongdata, r.p10putlongdata);
  EXPECT_EQ(&p10getlongdata, r.p10getlongdata);
  EXPECT_EQ(&p10cancel, r.p10cancel);
  EXPECT_EQ(&p10finish, r.p10finish);
}

TEST(RuntimeCalls, AnotherRecordTakesThePlaceUntilNullRestoresTheRealOne) {
  EXPECT_EQ(&real_runtime_calls, current_runtime_calls());
  runtime_calls other = real_runtime_calls;
  set_runtime_calls(&other);
  EXPECT_EQ(&other, current_runtime_calls());
  set_runtime_calls(nullptr);
  EXPECT_EQ(&real_runtime_calls, current_runtime_calls());
}

}  // namespace
