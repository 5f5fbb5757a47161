// Conversions between blank-padded fields and zero-ended texts.
#include "client/rte/blank_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct FieldCase {
  std::string field;  // exactly `width` bytes
  std::string text;   // the expected zero-ended text
};

TEST(BlankFields, FieldToTextDropsOnlyTrailingBlanks) {
  const FieldCase cases[] = {
      {"MYDB" + std::string(14, ' '), "MYDB"},
      {std::string(64, ' '), ""},
      {"A B" + std::string(15, ' '), "A B"},
      {"  lead" + std::string(12, ' '), "  lead"},
      {std::string(17, 'x') + "y", std::string(17, 'x') + "y"},
      {"x", "x"},
      {" ", ""},
  };
  for (const auto& c : cases) {
    const int width = static_cast<int>(c.field.size());
    // One byte more than the field, because sql47_ptoc also writes a zero at position width: a
    // full field of 18 characters gives 19 bytes.
    std::string dest(width + 1, '#');
    sql47_ptoc(dest.data(), c.field.data(), width);
    EXPECT_STREQ(dest.c_str(), c.text.c_str()) << "field '" << c.field << "'";
    // Every byte behind the text up to position width is zero.
    for (int i = static_cast<int>(c.text.size()); i <= width; ++i) {
      EXPECT_EQ(dest[i], '\0') << "position " << i << " of '" << c.field << "'";
    }
  }
}

TEST(BlankFields, FieldToTextInPlace) {
  char buffer[19];
  std::memcpy(buffer, "A B               ", 18);
  buffer[18] = '#';
  // Source and destination are the same buffer, which must therefore have width + 1 bytes; the
  // mark in the last one shows that the zero is written there too.
  sql47_ptoc(buffer, buffer, 18);
  EXPECT_STREQ(buffer, "A B");
  for (int i = 3; i <= 18; ++i) EXPECT_EQ(buffer[i], '\0');
}

TEST(BlankFields, FieldToTextTouchesNothingBehindWidth) {
  char dest[8];
  std::memset(dest, '#', sizeof dest);
  // Width 5 writes positions 0 to 5, six bytes in all, so the marks at 6 and 7 must survive.
  sql47_ptoc(dest, "ab   ", 5);
  EXPECT_STREQ(dest, "ab");
  EXPECT_EQ(dest[6], '#');
  EXPECT_EQ(dest[7], '#');
}

struct TextCase {
  std::string text;
  int width;
  std::string field;
};

TEST(BlankFields, TextToFieldPadsOrCuts) {
  const TextCase cases[] = {
      {"SERVERNAME", 8, "SERVERNA"},
      {"SERVERNAME", 18, "SERVERNAME        "},
      {"", 40, std::string(40, ' ')},
      {"A B", 5, "A B  "},
      {"exact", 5, "exact"},
  };
  for (const auto& c : cases) {
    // Two marks behind the field catch a terminator: unlike sql47_ptoc, sql47_ctop writes exactly
    // width bytes.
    std::string dest(c.width + 2, '#');
    sql47_ctop(dest.data(), c.text.c_str(), c.width);
    EXPECT_EQ(dest.substr(0, c.width), c.field) << "text '" << c.text << "' width " << c.width;
    // The field is never terminated and nothing behind it is written.
    EXPECT_EQ(dest.substr(c.width), "##");
  }
}

TEST(BlankFields, RoundTripGivesTheSameField) {
  const std::string fields[] = {
      "MYDB" + std::string(14, ' '),
      std::string(18, ' '),
      " a b c" + std::string(12, ' '),
      std::string(18, 'z'),
  };
  for (const auto& field : fields) {
    // The trailing blanks lost on the way to text come back as padding, so the field is equal
    // again. The row of 18 z needs the 19th byte of text for its zero.
    char text[19];
    char back[18];
    sql47_ptoc(text, field.data(), 18);
    sql47_ctop(back, text, 18);
    EXPECT_EQ(std::string(back, 18), field);
  }
}

TEST(BlankFields, WidthZeroIsHarmless) {
  char dest[2] = {'#', '#'};
  // Even width 0 stores the ending zero, so dest needs one byte; in the other direction nothing is
  // written.
  sql47_ptoc(dest, "abc", 0);
  EXPECT_EQ(dest[0], '\0');
  EXPECT_EQ(dest[1], '#');
  char field[2] = {'#', '#'};
  sql47_ctop(field, "abc", 0);
  EXPECT_EQ(field[0], '#');
}

}  // namespace
