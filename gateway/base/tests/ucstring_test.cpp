// Tests of the UCS-2 text library: the bounds of every bounded copy at, one
// below and one above its limit (with a guard zone behind the buffer), the
// length-first orderings, searches, numbers, trimming and environment.
#include "gateway/base/ucstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gateway/base/tests/uctext_fixture.h"
#include "testing/test_support.h"

namespace {

using uctext::Guarded;
using uctext::S;
using uctext::U;
using uctext::Units;

// A UCString is one byte and a character takes two, so character i starts at index 2 * i, while
// uc_strlen counts characters. The unit 0x0141 is therefore stored as 0x41, 0x01. Widening fills
// the high byte with 0: 0xE9 becomes 0xE9, 0x00 and is not sign-extended.
TEST(UcStringLayout, UnitsAreStoredLowByteFirst) {
  std::vector<UCString> t = Units({0x0141, 'b'});
  EXPECT_EQ(t[0], 0x41);
  EXPECT_EQ(t[1], 0x01);
  EXPECT_EQ(uc_strlen(t.data()), 2u);
  UCString w[6];
  uc_ascstrcpy(w, "A\xE9");
  const UCString want[6] = {'A', 0, 0xE9, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(w, want, 6));
  EXPECT_EQ(uc_strlen(UCNULL), 0u);
}

// ---- Bounded piece copies ------------------------------------------------

struct PieceCase {
  // Counted in bytes in the UCString suites too: 10 bytes hold four characters and the two-byte
  // terminator.
  size_t size;
  std::vector<std::string> pieces;
  std::string want;
  // Characters copied, without the terminator.
  size_t want_count;
};

class UcStrcpymaxTest : public ::testing::TestWithParam<PieceCase> {};

// The size is in bytes and one unit is kept for the terminator, so size 10 leaves 10 / 2 - 1 = 4
// characters for all pieces together.
TEST_P(UcStrcpymaxTest, CopiesWithinSizeHalfMinusOne) {
  const PieceCase& c = GetParam();
  std::vector<std::vector<UCString>> texts;
  for (const auto& p : c.pieces) texts.push_back(U(p));
  // The list only borrows pointers into texts, so texts must live until the copy is done. The
  // closing null ends the list and is included in the count handed over.
  std::vector<const UCString*> list;
  for (auto& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  Guarded buf(c.size);
  EXPECT_EQ(uc_strcpymax_list(c.size, buf.data(), list.data(), list.size()), c.want_count);
  EXPECT_EQ(S(buf.data()), c.want);
  EXPECT_TRUE(buf.guard_intact());
}

// In the first row "abc" uses three of the four places, so only the "d" of "defgh" fits. In the
// row with four pieces the empty one is passed over, "cd" reaches the bound and "ef" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Bounds, UcStrcpymaxTest,
    ::testing::Values(PieceCase{10, {"abc", "defgh"}, "abcd", 4},  // cut inside the second piece
                      PieceCase{10, {"abc"}, "abc", 3},            // bound - 1
                      PieceCase{10, {"abcd"}, "abcd", 4},          // bound
                      PieceCase{10, {"abcde"}, "abcd", 4},         // bound + 1
                      PieceCase{11, {"abcde"}, "abcd", 4},         // odd size: same bound
                      PieceCase{10, {"", "abc"}, "abc", 3},        // an empty piece goes on
                      PieceCase{10, {"ab", "", "cd", "ef"}, "abcd", 4},
                      PieceCase{2, {"abc"}, "", 0}));

TEST(UcStrcpymax, VariadicFormAndRefusals) {
  std::vector<UCString> a = U("abc"), b = U("defgh");
  UCString buf[10];
  // sizeof gives the right size here because the elements are single bytes; for a pointer it would
  // not. The null argument ends the variadic list.
  EXPECT_EQ(uc_strcpymax(sizeof buf, buf, a.data(), b.data(), nullptr), 4u);
  EXPECT_EQ(S(buf), "abcd");

  Guarded g(10);
  // Size 0 leaves no room even for a terminator, so nothing at all is written. A caller must not
  // read the buffer as a text after this.
  EXPECT_EQ(uc_strcpymax(0, g.data(), a.data(), nullptr), 0u);
  EXPECT_TRUE(g.untouched());
  EXPECT_EQ(uc_strcpymax(10, static_cast<UCString*>(nullptr), a.data(), nullptr), 0u);
  EXPECT_EQ(uc_strcpymax(10, g.data(), nullptr), 0u);  // NULL first piece: untouched
  EXPECT_TRUE(g.untouched());
}

// This has a suite of its own because the same pieces give other results: after "ab" and an empty
// piece uc_strcpymax_list goes on to "cd", while uc_ascstrcpymax_list stops at "ab".
class UcAscStrcpymaxTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(UcAscStrcpymaxTest, EmptyOrFullPieceEndsTheList) {
  const PieceCase& c = GetParam();
  std::vector<const char*> list;
  for (const auto& p : c.pieces) list.push_back(p.c_str());
  list.push_back(nullptr);
  Guarded buf(c.size);
  EXPECT_EQ(uc_ascstrcpymax_list(c.size, buf.data(), list.data(), list.size()), c.want_count);
  EXPECT_EQ(S(buf.data()), c.want);
  EXPECT_TRUE(buf.guard_intact());
}

// The bound is size / 2 - 1 here as well. In the last row 12 bytes give five characters: "ab" and
// "cd" take four, and "e" is what still fits of "efg".
INSTANTIATE_TEST_SUITE_P(
    Bounds, UcAscStrcpymaxTest,
    ::testing::Values(PieceCase{10, {"", "abc"}, "", 0},  // an empty piece ends the list
                      PieceCase{10, {"ab", "", "cd"}, "ab", 2},
                      PieceCase{10, {"abc", "defgh"}, "abcd", 4},
                      PieceCase{10, {"abc"}, "abc", 3},     // bound - 1
                      PieceCase{10, {"abcd"}, "abcd", 4},   // bound
                      PieceCase{10, {"abcde"}, "abcd", 4},  // bound + 1
                      PieceCase{12, {"ab", "cd", "efg"}, "abcde", 5}));

TEST(UcAscStrcpymax, Refusals) {
  Guarded g(10);
  // The refusals match those of uc_strcpymax: size 0, no first piece or no destination gives 0,
  // and the buffer keeps its fill.
  EXPECT_EQ(uc_ascstrcpymax(0, g.data(), "abc", nullptr), 0u);
  EXPECT_EQ(uc_ascstrcpymax(10, g.data(), nullptr), 0u);
  EXPECT_TRUE(g.untouched());
  EXPECT_EQ(uc_ascstrcpymax(10, static_cast<UCString*>(nullptr), "abc", nullptr), 0u);
}

class StrcpymaxTest : public ::testing::TestWithParam<PieceCase> {};

// These are 8-bit texts, so the terminator costs one byte and size 5 leaves four characters.
TEST_P(StrcpymaxTest, CopiesWithinSizeMinusOne) {
  const PieceCase& c = GetParam();
  std::vector<const char*> list;
  for (const auto& p : c.pieces) list.push_back(p.c_str());
  list.push_back(nullptr);
  Guarded buf(c.size);
  EXPECT_EQ(strcpymax_list(c.size, buf.chars(), list.data(), list.size()), c.want_count);
  // The buffer starts filled with 0xA5, so a copy without its terminator would show here as extra
  // characters.
  EXPECT_EQ(std::string(buf.chars()), c.want);
  EXPECT_TRUE(buf.guard_intact());
}

// An empty piece is passed over, as in uc_strcpymax_list and unlike uc_ascstrcpymax_list. Size 1
// has room for the NUL only and gives an empty text with count 0.
INSTANTIATE_TEST_SUITE_P(Bounds, StrcpymaxTest,
                         ::testing::Values(PieceCase{5, {"abc", "defgh"}, "abcd", 4},
                                           PieceCase{5, {"abc"}, "abc", 3},     // bound - 1
                                           PieceCase{5, {"abcd"}, "abcd", 4},   // bound
                                           PieceCase{5, {"abcde"}, "abcd", 4},  // bound + 1
                                           PieceCase{5, {"", "ab", "c"}, "abc", 3},
                                           PieceCase{1, {"abc"}, "", 0}));

// The size bounds the whole text, including what was there before. With size 8 and "ab" in place,
// five characters are left: "cde" takes three and "fghij" is cut to "fg".
TEST(Strcatmax, AppendsWithinSizeMinusOne) {
  struct Case {
    size_t size;
    const char* start;
    const char* a;
    const char* b;
    const char* want;
  };
  const Case cases[] = {
      {8, "ab", "cde", "fghij", "abcdefg"},  // cut in the second piece
      {8, "ab", "cd", "", "abcd"},          {8, "abcd", "efg", "", "abcdefg"},  // exactly the bound
      {8, "abcdefg", "x", "", "abcdefg"},                                       // no room left
      {8, "", "abcdefgh", "", "abcdefg"},                                       // bound + 1
  };
  for (const Case& c : cases) {
    Guarded buf(c.size);
    // The start text has to be in place first, since appending looks for its end and the guard
    // fill contains no NUL.
    std::strcpy(buf.chars(), c.start);
    // The result is the destination itself, not a count, so the caller can't tell from it that a
    // text was cut.
    EXPECT_EQ(strcatmax(c.size, buf.chars(), c.a, c.b, nullptr), buf.chars());
    EXPECT_STREQ(buf.chars(), c.want) << c.start << "+" << c.a << "+" << c.b;
    EXPECT_TRUE(buf.guard_intact());
  }
  // Size 0 leaves the text as it was, and a null destination is handed back.
  char b[4] = "ab";
  strcatmax(0, b, "x", nullptr);
  EXPECT_STREQ(b, "ab");
  EXPECT_EQ(strcatmax(4, static_cast<char*>(nullptr), "x", nullptr), nullptr);
}

TEST(UcAscStrcatmax, LeavesOneCharacterLessThanTheOtherCopies) {
  struct Case {
    size_t size;
    const char* start;
    const char* add;
    const char* want;
    // Characters added by this call, not the length of the whole text: "ab" plus "xyz" gives "abx"
    // and count 1.
    size_t want_count;
  };
  // size 10: the whole text holds at most size/2 - 2 = 3 characters.
  const Case cases[] = {
      {10, "ab", "xyz", "abx", 1},  {10, "", "ab", "ab", 2},  // bound - 1
      {10, "", "abc", "abc", 3},                              // bound
      {10, "", "abcd", "abc", 3},                             // bound + 1
      {10, "abc", "x", "abc", 0},                             // full
      {10, "abcd", "x", "abcd", 0},
  };
  // The last row starts with four characters, one more than the limit of three. Such a text is not
  // shortened; nothing is added and the count is 0.
  for (const Case& c : cases) {
    Guarded buf(c.size);
    uc_ascstrcpy(buf.data(), c.start);
    EXPECT_EQ(uc_ascstrcatmax(c.size, buf.data(), c.add), c.want_count) << c.start << "+" << c.add;
    EXPECT_EQ(S(buf.data()), c.want);
    EXPECT_TRUE(buf.guard_intact());
  }
  EXPECT_EQ(uc_ascstrcatmax(0, nullptr, "x"), 0u);
}

// The full size / 2 - 1 characters are usable here: in 10 bytes "ab" plus "xyz" gives "abxy",
// where uc_ascstrcatmax stops at "abx".
TEST(UcStrcatmax, AppendsWithinSizeHalfMinusOne) {
  struct Case {
    const char* start;
    const char* add;
    const char* want;
  };
  const Case cases[] = {
      {"ab", "xyz", "abxy"}, {"ab", "x", "abx"}, {"ab", "xy", "abxy"}, {"abcd", "x", "abcd"}};
  for (const Case& c : cases) {
    Guarded buf(10);
    uc_ascstrcpy(buf.data(), c.start);
    std::vector<UCString> add = U(c.add);
    EXPECT_EQ(uc_strcatmax(10, buf.data(), add.data()), buf.data());
    EXPECT_EQ(S(buf.data()), c.want);
    EXPECT_TRUE(buf.guard_intact());
  }
}

// The size covers only the characters copied, and the terminator comes on top. Size 6 copies three
// units and writes the terminator at bytes 6 and 7, so a buffer of just 6 bytes would be overrun.
TEST(UcCharstrncpynull, TerminatorBehindSizeHalfUnits) {
  struct Case {
    size_t size;
    const char* src;
    const char* want;
    // Index of the zero unit. The function returns a pointer to it, so a caller can append there
    // without searching for the end.
    size_t terminator_unit;
  };
  const Case cases[] = {
      {6, "abcdef", "abc", 3},  // size/2 units copied, terminator as the fourth unit
      {6, "abc", "abc", 3},     // source ends exactly at the bound
      {6, "ab", "ab", 2},       // source ends first
      {7, "abcdef", "abc", 3},  // odd size
      {1, "abc", "", 0},        // below 2: only the terminator
      {0, "abc", "", 0},
  };
  for (const Case& c : cases) {
    // The caller allocates size/2 + 1 units.
    Guarded buf((c.size / 2 + 1) * 2);
    std::vector<UCString> src = U(c.src);
    UCString* end = uc_charstrncpynull(buf.data(), src.data(), c.size);
    // A unit is two bytes, so terminator unit 3 lies 6 bytes into the buffer.
    EXPECT_EQ(end, buf.data() + 2 * c.terminator_unit) << c.size << " " << c.src;
    EXPECT_EQ(S(buf.data()), c.want);
    EXPECT_TRUE(buf.guard_intact());
  }
}

TEST(UcWiden, CountedAndBoundedForms) {
  Guarded a(12);
  // Size 0 switches the bound off instead of refusing the call, so the caller must provide room
  // for n characters and the terminator, here 12 bytes for five.
  EXPECT_EQ(uc_asc2unicode(0, a.data(), 5, "abcdef"), 5u);  // unbounded: all n
  EXPECT_EQ(S(a.data()), "abcde");
  Guarded b(6);
  EXPECT_EQ(uc_asc2unicode(6, b.data(), 6, "abcdef"), 2u);  // size/2 - 1
  EXPECT_EQ(S(b.data()), "ab");
  EXPECT_TRUE(b.guard_intact());
  // The smallest of three limits wins: the count n, the bound from the size and the length of the
  // source. Here n = 1 is below the bound of two.
  Guarded c(6);
  EXPECT_EQ(uc_asc2unicode(6, c.data(), 1, "abcdef"), 1u);
  EXPECT_EQ(S(c.data()), "a");
  Guarded d(12);
  EXPECT_EQ(uc_asc2unicode(12, d.data(), 40, "ab"), 2u);  // never past the source's end
  EXPECT_EQ(S(d.data()), "ab");

  UCString buf[16];
  // The fill of 0x77 makes bytes that a call leaves alone recognizable.
  std::memset(buf, 0x77, sizeof buf);
  EXPECT_EQ(uc_ascstrncpy(buf, "abcdef", 0), buf);
  // The result points behind the last unit written, 3 * 2 = 6 bytes on. The caller has to write
  // the terminator there or go on appending.
  EXPECT_EQ(uc_ascstrncpy(buf, "abcdef", 3), buf + 6);  // no terminator after n characters
  EXPECT_EQ(buf[6], 0x77);
  EXPECT_EQ(uc_ascstrncpy(buf, "ab", 5), buf + 4);  // stops at the copied zero unit
  EXPECT_EQ(S(buf), "ab");

  std::memset(buf, 0x77, sizeof buf);
  // The count alone decides the length here: three bytes become six, the zero in the middle does
  // not end the copy, and no terminator follows.
  EXPECT_EQ(uc_2uc(buf, "a\0b", 3), buf + 6);  // zero bytes are widened too
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(buf[3], 0);
  EXPECT_EQ(buf[4], 'b');
  EXPECT_EQ(buf[6], 0x77);
}

TEST(UcUnbounded, CopyAndAppend) {
  UCString buf[32];
  std::vector<UCString> ab = U("ab");
  // The result is 1 although two characters were copied, so it must not be used as a length. None
  // of these calls takes a buffer size; the caller has to provide the room.
  EXPECT_EQ(uc_strcpy(buf, ab.data()), 1);
  EXPECT_EQ(uc_ascstrcat(buf, "cd"), buf);
  std::vector<UCString> ef = U("ef");
  EXPECT_EQ(uc_strcat(buf, ef.data()), buf);
  EXPECT_EQ(S(buf), "abcdef");
  std::memset(buf, 0x77, sizeof buf);
  EXPECT_EQ(uc_strncpy(buf, ef.data(), 1), 1);
  EXPECT_EQ(buf[0], 'e');
  EXPECT_EQ(buf[2], 0x77);  // no terminator
}

// The size counts bytes of the 8-bit output, so size 4 gives three characters and the NUL. Size 0
// returns 0 and writes nothing.
TEST(Uc2ascii, NarrowsWithinSizeMinusOne) {
  std::vector<UCString> t = U("abcdef");
  char out[8];
  EXPECT_EQ(uc_2ascii(4, out, t.data()), 1);
  EXPECT_STREQ(out, "abc");
  std::memset(out, 'z', sizeof out);
  EXPECT_EQ(uc_2ascii(0, out, t.data()), 0);
  EXPECT_EQ(out[0], 'z');
  // A unit above 255 has no 8-bit form and is stored as NUL, yet the copy goes on to "c". Readers
  // of the result see only "a", although the function returns 1.
  std::vector<UCString> wide = Units({'a', 0x0142, 'c'});
  EXPECT_EQ(uc_2ascii(8, out, wide.data()), 1);
  EXPECT_STREQ(out, "a");  // the wide unit became a NUL
  EXPECT_EQ(out[2], 'c');
}

// The narrowing and widening conversions with a text one below, at and one
// above their bound (size - 1 bytes, size/2 - 1 units), a guard zone behind
// the size, and odd sizes, which give the same bound as the even size below.
TEST(UcConvert, BoundsOfNarrowingAndWidening) {
  struct Case {
    size_t size;
    const char* text;
    const char* want;
  };
  const Case narrow[] = {
      {5, "abc", "abc"},     // bound - 1
      {5, "abcd", "abcd"},   // bound
      {5, "abcde", "abcd"},  // bound + 1
      {1, "abc", ""},        // room for the NUL only
  };
  for (const Case& c : narrow) {
    Guarded out(c.size);
    // The result is 1 for cut texts as well, even when only the NUL fitted, so it does not show
    // that characters were lost.
    EXPECT_EQ(uc_2ascii(c.size, out.chars(), U(c.text).data()), 1) << c.size << " " << c.text;
    EXPECT_STREQ(out.chars(), c.want) << c.size << " " << c.text;
    EXPECT_TRUE(out.guard_intact()) << c.size << " " << c.text;
  }
  const Case widen[] = {
      {10, "abc", "abc"},     // bound - 1
      {10, "abcd", "abcd"},   // bound
      {10, "abcde", "abcd"},  // bound + 1
      {11, "abcde", "abcd"},  // odd size
      {2, "abc", ""},
  };
  for (const Case& c : widen) {
    Guarded out(c.size);
    // The full length is passed as the count, so that only the size can cut the text: five
    // characters into 10 bytes give four.
    size_t n = std::strlen(c.text);
    EXPECT_EQ(uc_asc2unicode(c.size, out.data(), n, c.text), std::strlen(c.want))
        << c.size << " " << c.text;
    EXPECT_EQ(S(out.data()), c.want) << c.size << " " << c.text;
    EXPECT_TRUE(out.guard_intact()) << c.size << " " << c.text;
  }
}

// ---- Comparison ----------------------------------------------------------------

TEST(UcCompare, LengthFirstOrdering) {
  // The texts built by U live until the comparison has returned, so the pointers stay valid
  // throughout the call.
  auto cmp = [](const char* a, const char* b) { return uc_strcmp(U(a).data(), U(b).data()); };
  // A shorter text comes first whatever its characters: "b" is before "aa", the opposite of
  // strcmp. Characters decide only between equal lengths. A list sorted in this order must also be
  // searched with it.
  EXPECT_EQ(cmp("b", "aa"), -1);
  EXPECT_EQ(cmp("aa", "b"), 1);
  EXPECT_LT(cmp("ab", "ac"), 0);
  EXPECT_GT(cmp("ac", "ab"), 0);
  EXPECT_EQ(cmp("abc", "abc"), 0);
  EXPECT_EQ(cmp("", ""), 0);
  EXPECT_EQ(uc_ascstrcmp(U("b").data(), "aa"), -1);
  EXPECT_EQ(uc_ascstrcmp(U("aa").data(), "b"), 1);
  EXPECT_EQ(uc_ascstrcmp(U("abc").data(), "abc"), 0);
  EXPECT_LT(uc_ascstrcmp(U("abc").data(), "abd"), 0);
  // Ignoring case changes only the comparison of characters; the length still comes first, so "b"
  // is before "AA".
  EXPECT_EQ(uc_strcasecmp(U("Name").data(), U("NAME").data()), 0);
  EXPECT_EQ(uc_strcasecmp(U("b").data(), U("AA").data()), -1);
  EXPECT_LT(uc_strcasecmp(U("abC").data(), U("ABD").data()), 0);
}

TEST(UcCompare, HighBytesAndCounts) {
  std::vector<UCString> wide = Units({0x0141}), plain = Units({0x0041});
  // Both units have the low byte 0x41, so only the high bytes 0x01 and 0x00 can tell them apart.
  EXPECT_GT(uc_strncmp(wide.data(), plain.data(), 1), 0);  // high bytes decide
  EXPECT_EQ(uc_strncmp(wide.data(), plain.data(), 0), 0);
  EXPECT_EQ(uc_strncmp(U("ab").data(), U("ab").data(), 10), 0);  // stops at the shared end
  // Low bytes that differ but fold alike: equal, the high bytes are not looked at.
  std::vector<UCString> fold = Units({0x0161});
  // Here 0x0141 meets 0x0061: the low bytes 0x41 and 0x61 are "A" and "a", so the result is 0 for
  // two different characters.
  EXPECT_EQ(uc_strncasecmp(wide.data(), U("a").data(), 1), 0);
  // Low bytes equal: the folded high bytes decide.
  EXPECT_EQ(uc_strncasecmp(fold.data(), U("a").data(), 1), 1);
  EXPECT_NE(uc_strncasecmp(U("ab").data(), U("ac").data(), 2), 0);
}

TEST(UcCompare, AsciiOperandCaseAndSign) {
  EXPECT_EQ(uc_ascstrcasecmp(U("Post").data(), "POST"), 0);
  EXPECT_LT(uc_ascstrcasecmp(U("ab").data(), "abc"), 0);
  EXPECT_GT(uc_ascstrcasecmp(U("abd").data(), "ABC"), 0);
  EXPECT_EQ(uc_ascstrcasecmp(U("").data(), ""), 0);
  // A wide unit counts as the character 0.
  EXPECT_LT(uc_ascstrcasecmp(Units({'a', 0x0142}).data(), "ab"), 0);
  // The count limits what is looked at: two characters match apart from case, and the third, "c"
  // against "d", decides only when the count is 3.
  EXPECT_EQ(uc_ascstrncasecmp(U("ABc").data(), "abd", 2), 0);
  EXPECT_LT(uc_ascstrncasecmp(U("ABc").data(), "abd", 3), 0);
  EXPECT_EQ(uc_ascstrncasecmp(U("ab").data(), "AB", 10), 0);
  // Characters above 127 compare as signed characters.
  EXPECT_LT(uc_ascstrncmp(Units({0xE9}).data(), "a", 1), 0);
  // As a signed character 0xE9 is -23, which puts it before "a" (97), but it still equals the same
  // byte in the 8-bit text.
  EXPECT_EQ(uc_ascstrncmp(Units({0xE9}).data(), "\xE9", 1), 0);
  EXPECT_EQ(uc_ascstrcasecmp(Units({0xE9}).data(), "\xE9"), 0);
  EXPECT_EQ(uc_ascstrncmp(U("ab").data(), "ab", 99), 0);
  // The wide unit counts as 0 and so matches the end of the empty text. A result of 0 does not
  // prove that the UCString is empty.
  EXPECT_EQ(uc_ascstrncmp(Units({0x0142}).data(), "", 5), 0);  // ends with the 8-bit text
}

// ---- Search and replace ----------------------------------------------------

TEST(UcSearch, Positions) {
  std::vector<UCString> t = U("abcabc");
  // The result points into the searched text and moves two bytes per character: "cab" starts at
  // character 2, which is byte 4.
  EXPECT_EQ(uc_strstr(t.data(), U("cab").data()), t.data() + 4);
  EXPECT_EQ(uc_strstr(t.data(), U("abc").data()), t.data());
  EXPECT_EQ(uc_strstr(t.data(), U("abd").data()), nullptr);
  EXPECT_EQ(uc_strstr(t.data(), U("").data()), t.data());
  // An empty pattern is found at the start of a text that has characters, but in an empty text it
  // gives null.
  EXPECT_EQ(uc_strstr(U("").data(), U("").data()), nullptr);
  EXPECT_EQ(uc_strstr(t.data(), U("abcabcx").data()), nullptr);

  std::vector<UCString> f = U("form.htm");
  EXPECT_EQ(uc_strascstr(f.data(), "htm"), f.data() + 10);
  // The same three characters are found at the end of "form.htm" but not at the start of
  // "htmlform", so this call can't stand in for uc_strstr.
  EXPECT_EQ(uc_strascstr(U("htmlform").data(), "htm"), nullptr);
  EXPECT_EQ(uc_strascstr(Units({0x0100, 'h', 't', 'm'}).data(), "htm"), nullptr);

  std::vector<UCString> w = Units({'a', 0x0142, 'b'});
  EXPECT_EQ(uc_strascchr(w.data(), 'a'), w.data());
  EXPECT_EQ(uc_strascchr(w.data(), 'b'), nullptr);  // the wide unit ends the search
  // The low byte of 0x0141 equals "A", but both bytes must match. The search passes over the unit
  // and finds the real "A" at byte 2, whereas uc_strascchr would have ended at the wide unit.
  std::vector<UCString> l = Units({0x0141, 'A'});
  EXPECT_EQ(uc_ascstrchr(l.data(), 'A'), l.data() + 2);
  EXPECT_EQ(uc_ascstrchr(l.data(), 'x'), nullptr);
}

// The exchange is one for one and in place: "\r\n" becomes two blanks, so the six characters stay
// six and no extra room is needed.
TEST(UcSearch, SubstituteKeepsLength) {
  std::vector<UCString> t = U("a\r\nb\nc");
  uc_ascSubstChar(t.data(), '\r', ' ');
  uc_ascSubstChar(t.data(), '\n', ' ');
  EXPECT_EQ(S(t.data()), "a  b c");
  EXPECT_EQ(S(uc_ascSubstChar(t.data(), ' ', ' ')), "a  b c");
}

// ---- Numbers, trimming, environment -------------------------------------------

TEST(UcNumbers, ThirtyTwoBitRules) {
  struct Case {
    const char* text;
    // Expected from uc_tol and uc_toi, which stop at the 32-bit limits, also where long is wider.
    int32_t tol;
    // Negative input wraps as with strtoul: "-2" gives 4294967294 and "-2147483649" gives
    // 2147483647. "-1" wraps to 4294967295, which is the overflow value, and therefore reads as 0.
    uint32_t toul;
  };
  const Case cases[] = {
      {"4294967295", INT32_MAX, 0},  // strtoul's overflow value reads as 0
      {"4294967296", INT32_MAX, 0},
      {"4294967294", INT32_MAX, 4294967294u},
      {"2147483647", INT32_MAX, 2147483647u},
      {"2147483648", INT32_MAX, 2147483648u},
      {"-2147483648", INT32_MIN, 2147483648u},
      {"-2147483649", INT32_MIN, 2147483647u},
      {" 12x", 12, 12},
      {"abc", 0, 0},
      {"-1", -1, 0},
      {"-2", -2, 4294967294u},
      {"+7", 7, 7},
      {"99999999999999999999", INT32_MAX, 0},
  };
  for (const Case& c : cases) {
    std::vector<UCString> t = U(c.text);
    EXPECT_EQ(uc_tol(t.data()), c.tol) << c.text;
    EXPECT_EQ(uc_toi(t.data()), c.tol) << c.text;
    EXPECT_EQ(uc_toul(t.data()), c.toul) << c.text;
  }
  // Only the first 99 characters are read.
  std::string far(99, ' ');
  EXPECT_EQ(uc_tol(U(far + "7").data()), 0);
  // With 98 blanks in front the 7 is the 99th character and is still read; one blank more and the
  // result is 0.
  EXPECT_EQ(uc_tol(U(std::string(98, ' ') + "7").data()), 7);
  const char* end = nullptr;
  EXPECT_EQ(strtol32("  42abc", &end), 42);
  EXPECT_STREQ(end, "abc");
  const char* none = "x1";
  // Without digits the end pointer comes back at the start of the text. Only this tells "no
  // number" from a real 0.
  EXPECT_EQ(strtoul32(none, &end), 0u);
  EXPECT_EQ(end, none);
}

TEST(UcTrim, WhiteSpaceOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Blanks inside the text stay, and a text of white space alone becomes empty.
  const Case cases[] = {
      {"  a b \t", "a b"}, {"   ", ""}, {"", ""}, {"\r\nx\v\f", "x"}, {"ab", "ab"}};
  for (const Case& c : cases) {
    std::vector<UCString> t = U(c.in);
    EXPECT_EQ(S(uc_trim(t.data())), c.out);
    // trim takes a writable text, so it gets a copy rather than the literal of the row.
    std::string s = c.in;
    EXPECT_STREQ(trim(s.data()), c.out);
  }
  // The low byte of 0x0120 is 0x20, a blank by itself. A check of the low byte alone would trim
  // all three units and give length 0.
  std::vector<UCString> w = Units({' ', 0x0120, ' '});  // 0x0120 is no blank
  EXPECT_EQ(uc_strlen(uc_trim(w.data())), 1u);
  EXPECT_EQ(uc_trim(nullptr), nullptr);
  EXPECT_EQ(trim(nullptr), nullptr);
}

TEST(UcGetenv, SetUnsetAndEmpty) {
  const char* name = "LORVA_UCSTRING_TEST_VAR";
  std::vector<UCString> uname = U(name);
  lorva_test::ScopedEnv var(name, nullptr);
  Guarded g(12);
  // An unset variable gives 0 and leaves the buffer unwritten, so the caller must put any default
  // there itself.
  EXPECT_EQ(uc_getenv(12, g.data(), uname.data()), 0);
  EXPECT_TRUE(g.untouched());

  var.set("hello");
  Guarded small(6);
  // The bound is 6 / 2 - 1 = 2 characters. A cut value still returns 1, so success does not mean
  // that the value is complete.
  EXPECT_EQ(uc_getenv(6, small.data(), uname.data()), 1);
  EXPECT_EQ(S(small.data()), "he");
  EXPECT_TRUE(small.guard_intact());
  UCString all[16];
  // Size 0 means no bound here, unlike in uc_strcpymax, where it means no copy.
  EXPECT_EQ(uc_getenv(0, all, uname.data()), 1);
  EXPECT_EQ(S(all), "hello");

  var.set("");
  // An empty value returns 0 like an unset one, but the buffer is written: the "hello" from the
  // call before is gone.
  EXPECT_EQ(uc_getenv(16, all, uname.data()), 0);
  EXPECT_EQ(S(all), "");
}

TEST(Paths, BackslashesBecomeSlashes) {
  // Both functions change the text in place, so the tests use arrays and not literals. One
  // character replaces one, so the length stays the same.
  char p[] = "a\\b\\c/d";
  ForceDirPath(p);
  EXPECT_STREQ(p, "a/b/c/d");
  char u[] = "\\x";
  ForceUrlPath(u);
  EXPECT_STREQ(u, "/x");
}

}  // namespace
