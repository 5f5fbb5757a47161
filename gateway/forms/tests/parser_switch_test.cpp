// The parser's on/off switch.
#include "gateway/forms/parser_switch.h"

#include <gtest/gtest.h>

#include "gateway/base/tests/uctext_fixture.h"

namespace {

using uctext::S;

// The flag is shared by the whole process, so the test insists on finding it at 0 and leaves it at
// 0 for tests that run later.
TEST(ParserSwitchTest, InitAndExitToggleTheFlagThatEveryParseAsks) {
  UCString err[200] = {0};
  ASSERT_EQ(0u, ParserInitialized);
  EXPECT_EQ(0, ParserReady(sizeof err, err));
  EXPECT_EQ("Internal Error, Parser NOT initialized", S(err));

  // Two zero bytes make one empty UCS-2 unit, so the empty text expected below shows that neither
  // ParserInit nor a successful ParserReady wrote a message.
  err[0] = err[1] = 0;
  EXPECT_EQ(1, ParserInit(sizeof err, err));
  EXPECT_EQ(1u, ParserInitialized);
  EXPECT_EQ(1, ParserReady(sizeof err, err));
  EXPECT_EQ("", S(err));

  EXPECT_EQ(1, ParserExit());
  EXPECT_EQ(0u, ParserInitialized);
  EXPECT_EQ(0, ParserReady(0, nullptr));  // no message asked for
}

}  // namespace
