// The identifier rule of SQL names, in both text forms.
#include "gateway/base/sql_identifier.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/base/tests/uctext_fixture.h"

namespace {

using uctext::U;
using uctext::Units;

// Each row holds one text and its two verdicts: as a bare name, and with an owner prefix allowed.
// The 8-bit and the UCString function must both give them, so a change to one rule has to be made
// in the other.
TEST(SqlIdentifierTest, TheRuleInBothForms) {
  struct Case {
    const char* text;
    bool plain;
    bool with_owner;
  };
  // The limit of 18 characters holds for each part by itself: the long dotted row has 18 on both
  // sides, 37 in all.
  const Case cases[] = {
      {"T", true, true},
      {"COLL1", true, true},
      {"a_b_9", true, true},
      {"A23456789012345678", true, true},    // 18 characters
      {"A234567890123456789", false, false},  // 19
      {"", false, false},
      {"1T", false, false},
      {"_T", false, false},
      {"T-1", false, false},
      {"T X", false, false},
      {"t;x", false, false},
      {"T\"", false, false},
      {"OWNER.T", false, true},
      {"A23456789012345678.B23456789012345678", false, true},
      {"O.T.X", false, false},
      {"O.", false, false},
      {".T", false, false},
      {"O..T", false, false},
      {"\xC4T", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.plain, IsSqlIdentifier(c.text, false));
    EXPECT_EQ(c.with_owner, IsSqlIdentifier(c.text, true));
    EXPECT_EQ(c.plain, uc_IsSqlIdentifier(U(c.text).data(), false));
    EXPECT_EQ(c.with_owner, uc_IsSqlIdentifier(U(c.text).data(), true));
  }
  // Null is answered with false, even where an owner is allowed.
  EXPECT_FALSE(IsSqlIdentifier(nullptr, true));
  EXPECT_FALSE(uc_IsSqlIdentifier(nullptr, true));
  // A unit above 255 whose low byte is a letter is no letter.
  EXPECT_FALSE(uc_IsSqlIdentifier(Units({'T', 0x141}).data(), false));
}

}  // namespace
