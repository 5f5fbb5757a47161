// Escaping of reflected text: every markup character, text that needs all
// of its sixfold room, buffers too small (never a piece of an entity, never
// past the size), NULL texts and UCS-2 units above 255.
#include "gateway/base/html_escape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"

namespace {

using recording_output::uc_narrow;
using recording_output::uc_text;
using recording_output::uc_units;

TEST(HtmlEscapeTest, EveryMarkupCharacter) {
  struct {
    const char* text;
    const char* want;
  } const cases[] = {
      {"plain", "plain"},
      {"a&b", "a&amp;b"},
      {"<b>", "&lt;b&gt;"},
      {"\"on", "&quot;on"},
      {"a\"<b>&", "a&quot;&lt;b&gt;&amp;"},
      {"it's", "it's"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::vector<char> out(html_ascEscapedSize(c.text));
    EXPECT_EQ(html_ascEscape(c.text, out.size(), out.data()), 1) << c.text;
    EXPECT_STREQ(out.data(), c.want);
    std::vector<UCString> uc(html_EscapedSize(uc_text(c.text).data()));
    EXPECT_EQ(html_Escape(uc_text(c.text).data(), uc.size(), uc.data()), 1) << c.text;
    EXPECT_EQ(uc_narrow(uc.data()), c.want);
  }
}

TEST(HtmlEscapeTest, SizesHoldTheWorstCaseAndSmallBuffersAreCutBeforeAnEntity) {
  const std::string quotes(10, '"');
  EXPECT_EQ(html_ascEscapedSize(quotes.c_str()), 61u);
  std::vector<char> out(61);
  EXPECT_EQ(html_ascEscape(quotes.c_str(), out.size(), out.data()), 1);
  EXPECT_EQ(std::string(out.data()).size(), 60u);
  // One byte short: the last entity is left out whole.
  EXPECT_EQ(html_ascEscape(quotes.c_str(), 60, out.data()), 0);
  EXPECT_EQ(std::string(out.data()).size(), 54u);
  char small[8];
  EXPECT_EQ(html_ascEscape("a&b", 5, small), 0);
  EXPECT_STREQ(small, "a");
  EXPECT_EQ(html_ascEscape("ab&cd", sizeof small, small), 0);
  EXPECT_STREQ(small, "ab&amp;");  // seven characters, then no room for c
  EXPECT_EQ(html_ascEscape("abc", 0, small), 0);
  EXPECT_EQ(html_ascEscape(nullptr, sizeof small, small), 1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(html_ascEscapedSize(nullptr), 1u);

  UCString uc[12];  // five characters and the terminator
  EXPECT_EQ(html_Escape(uc_text("x<y").data(), sizeof uc, uc), 0);
  EXPECT_EQ(uc_narrow(uc), "x&lt;");
  EXPECT_EQ(html_Escape(uc_text("x").data(), 1, uc), 0);
  EXPECT_EQ(html_EscapedSize(nullptr), 2u);
  EXPECT_EQ(html_Escape(nullptr, sizeof uc, uc), 1);
  EXPECT_EQ(uc_narrow(uc), "");
}

TEST(HtmlEscapeTest, WideUnitsStayAsTheyAre) {
  // 0x013C and 0x0122 share their low bytes with '<' and '"'.
  const auto text = uc_units({0x013C, '<', 0x0122, 0x4E2D});
  std::vector<UCString> out(html_EscapedSize(text.data()));
  EXPECT_EQ(html_Escape(text.data(), out.size(), out.data()), 1);
  const auto want = uc_units({0x013C, '&', 'l', 't', ';', 0x0122, 0x4E2D});
  EXPECT_TRUE(std::equal(want.begin(), want.end(), out.begin()));
}

}  // namespace
