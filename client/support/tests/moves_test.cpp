// Tests of the bounded moves and fills (in bounds at every edge, and the
// abnormal end on a violation), the compares, lengths, translation,
// addresses and the exclusive or.
#include "client/support/moves.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

// Drives the byte-field routines with 1-based positions, largely from tables of arguments and
// expected results. Calls that must be refused run in a child process on memory shared with the
// parent, which then compares the output with abend_line, looks for the signal and checks that the
// buffer still holds its fill. Calls that succeed run in the test itself on small buffers, where
// bytes outside the target show in the expected text. The compare tables pass the same row through
// a second numbered routine as well, and both have to agree.
const std::string abend_line = std::string(42, ' ') + "ABEND: sqlabort called\n";

std::string text(const char* buf, size_t n) { return std::string(buf, n); }

// A buffer shared with a forked child, so that the parent can see whether a
// refused move wrote anything before the process ended.
struct SharedBuffer {
  explicit SharedBuffer(size_t n) : size(n) {
    // MAP_SHARED keeps the pages common to both processes after the fork. With ordinary memory the
    // child would write to its own copy and the parent would find its dots intact whatever
    // happened.
    mem = static_cast<char*>(
        mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  }
  ~SharedBuffer() { munmap(mem, size); }
  char* mem;
  size_t size;
};

// what names the row in a failure message. call receives the start of the shared buffer, where the
// move rows with two fields use the front part as source and the part behind it as destination.
struct AbortCase {
  const char* what;
  std::function<void(char* buf)> call;  // buf has 64 bytes
};

TEST(BoundedMoves, ViolationsEndTheProcessThroughTheAbendAndWriteNothing) {
  // The arguments of a move are source size, destination size, source, its position, destination,
  // its position and the length. A range is valid when the position is at least 1, the length is
  // not negative and position + length - 1 stays within the size: position 2 with length 16 would
  // reach byte 17 of 16. Length 0 is still allowed at size + 1, so 18 is the first refused
  // position for size 16. The wrap rows have sums such as INT32_MAX + 2, which turn negative in 32
  // bits and would slip through a plain comparison.
  const std::vector<AbortCase> cases = {
      {"destination position 0", [](char* b) { s10mv(16, 16, b, 1, b + 16, 0, 1); }},
      {"source position 0", [](char* b) { s10mv(16, 16, b, 0, b + 16, 1, 1); }},
      {"destination one byte past", [](char* b) { s10mv(16, 16, b, 1, b + 16, 2, 16); }},
      {"source one byte past", [](char* b) { s10mv(16, 16, b, 2, b + 16, 1, 16); }},
      {"negative length", [](char* b) { s10mv(16, 16, b, 1, b + 16, 1, -1); }},
      {"length 0 at position 0", [](char* b) { s10mv(16, 16, b, 1, b + 16, 0, 0); }},
      {"length 0 at size + 2", [](char* b) { s10mv(16, 16, b, 18, b + 16, 1, 0); }},
      {"source sum wraps 32 bits",
       [](char* b) { s10mv(INT32_MAX, 16, b, INT32_MAX, b + 16, 1, 2); }},
      {"destination sum wraps 32 bits",
       [](char* b) { s10mv(16, INT32_MAX, b, 1, b + 16, INT32_MAX, 2); }},
      {"length wraps 32 bits", [](char* b) { s10mv(16, 16, b, 2, b + 16, 2, INT32_MAX); }},
      {"alias s10mv1", [](char* b) { s10mv1(24, 24, b, 1, b + 24, 1, 25); }},
      {"alias s10mv20", [](char* b) { s10mv20(24, 24, b, 1, b + 24, 0, 1); }},
      {"backward move past the end", [](char* b) { s10mvr(16, 16, b, 1, b, 2, 16); }},
      {"page move past the end", [](char* b) { s10mvc(16, 16, b, 1, b + 16, 1, 17); }},
      {"fill position 0", [](char* b) { s10fil(16, b, 0, 1, 'x'); }},
      {"fill one byte past", [](char* b) { s10fil(16, b, 1, 17, 'x'); }},
      {"fill negative length", [](char* b) { s10fil(16, b, 1, -1, 'x'); }},
      {"fill sum wraps 32 bits", [](char* b) { s10fil(INT32_MAX, b, INT32_MAX, 2, 'x'); }},
      {"alias s10fil6", [](char* b) { s10fil6(16, b, 16, 2, 'x'); }},
      {"key longer than 256",
       [](char* b) {
         // The key field is 256 bytes; the source may be read up to 4096.
         static char source[4096];
         // The refusal has to come before the first byte is copied, since the shared buffer behind
         // b has just 64 bytes.
         s30gkey(source, 1, 257, b);
       }},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.what);
    SharedBuffer shared(64);
    std::memset(shared.mem, '.', 64);
    auto r = lorva_test::run_in_child([&]() -> int {
      c.call(shared.mem);
      return 0;  // not reached
    });
    EXPECT_EQ(r.out, abend_line);
    EXPECT_TRUE(r.signaled) << "status " << r.status;
    EXPECT_EQ(std::string(shared.mem, 64), std::string(64, '.'));
  }
}

TEST(BoundedMoves, EdgesInsideTheFieldsWork) {
  char src[8];
  char dst[8];
  std::memcpy(src, "ABCDEFGH", 8);
  std::memcpy(dst, "........", 8);
  // Length 0 at position size + 1, on both sides.
  s10mv(8, 8, src, 9, dst, 9, 0);
  // Position 9 in an 8-byte field is one behind the end. An empty range may start there, which
  // lets callers append nothing to a full field.
  s10fil(8, dst, 9, 0, 'x');
  EXPECT_EQ(text(dst, 8), "........");
  // The whole field, and the last byte alone.
  s10mv(8, 8, src, 1, dst, 1, 8);
  EXPECT_EQ(text(dst, 8), "ABCDEFGH");
  s10mv(8, 8, src, 8, dst, 1, 1);
  EXPECT_EQ(text(dst, 8), "HBCDEFGH");
  s10fil(8, dst, 8, 1, '-');
  // Positions 2 and 3 become '*', and the fill before it set position 8, which together give
  // "H**DEFG-".
  s10fil3(8, dst, 2, 2, '*');
  EXPECT_EQ(text(dst, 8), "H**DEFG-");
  // Moves into a different-sized field.
  char small[3];
  // The two sides are checked against their own sizes: bytes 6 to 8 of the source end its 8 bytes,
  // and the same three fill the smaller target.
  s10mv5(8, 3, src, 6, small, 1, 3);
  EXPECT_EQ(text(small, 3), "FGH");
}

TEST(BoundedMoves, OverlappingMovesFollowTheirDirection) {
  // A move down with s10mv.
  char down[9];
  std::memcpy(down, "xxxabcdef", 9);
  // Copying from the front reads bytes 4 to 9 before they can be overwritten. The last three bytes
  // are not part of the target and keep "def".
  s10mv(9, 9, down, 4, down, 1, 6);
  EXPECT_EQ(text(down, 9), "abcdefdef");
  // A move up with s10mvr.
  char up[9];
  std::memcpy(up, "abcdef...", 9);
  // Copying from the back is needed here: from the front, "abc" would overwrite "def" before it
  // was read.
  s10mvr(9, 9, up, 1, up, 4, 6);
  EXPECT_EQ(text(up, 9), "abcabcdef");
  // The first byte first: a forward move up inside one buffer repeats the
  // leading bytes, and a backward move down repeats the trailing ones.
  char rep[5];
  std::memcpy(rep, "ab...", 5);
  // Each step reads the byte that the step before has just written, so the 'a' runs through the
  // buffer. A memmove would give "aab.." instead, so it cannot replace the loop.
  s10mv(5, 5, rep, 1, rep, 2, 4);
  EXPECT_EQ(text(rep, 5), "aaaaa");
  std::memcpy(rep, "...yz", 5);
  // The mirror case: position 5 goes to 4, then 4 to 3, and the 'z' spreads to the front.
  s10mvr(5, 5, rep, 2, rep, 1, 4);
  EXPECT_EQ(text(rep, 5), "zzzzz");
}

TEST(BoundedMoves, PageMovesRunAcrossPageEnds) {
  std::vector<char> pages(2 * move_page_size, '.');
  // Three of the letters end the first page and three begin the second.
  std::memcpy(&pages[move_page_size - 3], "abcdef", 6);
  char out[6];
  // The 1-based position move_page_size - 1 is the 'b', so the move takes two bytes from the first
  // page and four from the second.
  s10mvc(2 * move_page_size, 6, pages.data(), move_page_size - 1, out, 1, 6);
  EXPECT_EQ(text(out, 6), "bcdef.");
  // The target runs from 2 * move_page_size - 5 to the very last byte of the second page, so it
  // must be accepted as just inside.
  s10mvc(6, 2 * move_page_size, "123456", 1, pages.data(), 2 * move_page_size - 5, 6);
  EXPECT_EQ(std::string(pages.end() - 6, pages.end()), "123456");
}

TEST(BoundedMoves, KeyMoveCopiesToTheStartOfTheKey) {
  std::vector<char> source(gkey_source_size, ' ');
  std::memcpy(&source[4090], "KEYXYZ", 6);
  char key[gkey_key_size];
  std::memset(key, '.', sizeof key);
  s30gkey(source.data(), 4091, 6, key);
  // The seventh byte is still the preset dot: the key is not padded behind the copied length.
  EXPECT_EQ(text(key, 7), "KEYXYZ.");
}

// Both expected results stand side by side because the two compares differ just in trailing zero
// bytes. A zero byte with something other than zero after it, as in "ab\0c", counts for both.
struct CmpCase {
  const char* a;
  int32_t la;
  const char* b;
  int32_t lb;
  uint8_t cmp;  // s30cmp
  uint8_t lcm;  // s30lcm
};

TEST(Compares, ByteWiseAndZeroInsensitive) {
  const CmpCase cases[] = {
      {"ab", 2, "abc", 3, compare_less, compare_less},
      {"abc", 3, "ab", 2, compare_greater, compare_greater},
      {"", 0, "", 0, compare_equal, compare_equal},
      {"", -3, "", 0, compare_equal, compare_equal},
      {"", 0, "a", 1, compare_less, compare_less},
      {"a", 1, "", 0, compare_greater, compare_greater},
      {"abd", 3, "abc", 3, compare_greater, compare_greater},
      {"abc", 3, "abd", 3, compare_less, compare_less},
      {"abc", 3, "abc", 3, compare_equal, compare_equal},
      // Bytes are unsigned: 0xFF is above 'a'.
      {"\xff", 1, "a", 1, compare_greater, compare_greater},
      // Trailing zero bytes count for s30cmp only.
      {"ab\0\0", 4, "ab", 2, compare_greater, compare_equal},
      {"ab", 2, "ab\0\0", 4, compare_less, compare_equal},
      {"ab\0c", 4, "ab", 2, compare_greater, compare_greater},
      {"ab", 2, "ab\0c", 4, compare_less, compare_less},
      {"", 0, "\0\0", 2, compare_less, compare_equal},
      {"\0\0", 2, "", 0, compare_greater, compare_equal},
      {"", 0, "\0x", 2, compare_less, compare_less},
  };
  for (const CmpCase& c : cases) {
    // A negative length would become a huge size_t in the string constructor, so the text is
    // clamped to empty, while the routines still receive the raw value, as in the row with -3.
    SCOPED_TRACE(std::string(c.a, c.la > 0 ? c.la : 0) + " vs " +
                 std::string(c.b, c.lb > 0 ? c.lb : 0));
    // Place both ranges behind a prefix so that the positions matter.
    std::string a = "##" + std::string(c.a, c.la > 0 ? c.la : 0);
    std::string b = "###" + std::string(c.b, c.lb > 0 ? c.lb : 0);
    uint8_t r = 9;
    s30cmp(a.data(), 3, c.la, b.data(), 4, c.lb, r);
    EXPECT_EQ(r, c.cmp);
    s30cmp2(a.data(), 3, c.la, b.data(), 4, c.lb, r);
    EXPECT_EQ(r, c.cmp);
    r = 9;
    s30lcm(a.data(), 3, c.la, b.data(), 4, c.lb, r);
    EXPECT_EQ(r, c.lcm);
    s30lcm3(a.data(), 3, c.la, b.data(), 4, c.lb, r);
    EXPECT_EQ(r, c.lcm);
  }
}

// la and lb include the defined byte in front, so " abc" has length 4. A leading 0xFF marks a NULL
// value.
struct LucCase {
  std::string a;  // with its defined byte
  int32_t la;
  std::string b;
  int32_t lb;
  uint8_t result;
};

TEST(Compares, ColumnValuesIgnoreTrailingFillBytes) {
  // The first range's defined byte is the fill byte for both sides. With a blank there, " abc"
  // equals " abc  ", but with a zero byte the trailing blanks of " ab  " are significant and make
  // it the greater one. The blank in " a " is above 0x01 as a byte, yet the value is less because
  // nothing significant follows that blank. NULL values and lengths of 0 or below give
  // compare_undefined.
  const LucCase cases[] = {
      {" abc", 4, " abc  ", 6, compare_equal},
      {" abc  ", 6, " abc", 4, compare_equal},
      {" ab", 3, " ab!", 4, compare_less},
      {" ab!", 4, " ab", 3, compare_greater},
      {" abc", 4, " abd", 4, compare_less},
      {" b", 2, " abc", 4, compare_greater},
      // A fill byte at the first difference: the value holding it is
      // greater only when something significant follows.
      {" a\x01", 3, " a ", 3, compare_greater},
      {" a ", 3, " a\x01", 3, compare_less},
      {" a z", 4, " a\x01", 3, compare_greater},
      {" a\x01", 3, " a z", 4, compare_less},
      // The fill byte is the first range's defined byte.
      {std::string("\0ab\0\0", 5), 5, " ab", 3, compare_equal},
      {std::string("\0ab", 3), 3, " ab  ", 5, compare_less},
      // Undefined: NULL values and empty ranges.
      {"\xff"
       "abc",
       4, " abc", 4, compare_undefined},
      {" abc", 4,
       "\xff"
       "abc",
       4, compare_undefined},
      {" abc", 0, " abc", 4, compare_undefined},
      {" abc", 4, " abc", -1, compare_undefined},
      // Only the defined bytes.
      {" ", 1, " ", 1, compare_equal},
      {" ", 1, " x", 2, compare_less},
  };
  for (const LucCase& c : cases) {
    SCOPED_TRACE(c.a + "|" + c.b);
    uint8_t r = 9;
    s30luc(c.a.data(), 1, c.la, c.b.data(), 1, c.lb, r);
    EXPECT_EQ(r, c.result);
    r = 9;
    s30luc1(c.a.data(), 1, c.la, c.b.data(), 1, c.lb, r);
    EXPECT_EQ(r, c.result);
  }
}

TEST(Compares, EqualityAndKeywords) {
  // The position applies to the second argument: "cde" is compared with bytes 3 to 5 of "abcdef".
  // A length of 0 or below compares nothing and counts as equal.
  EXPECT_TRUE(s30eq("cde", "abcdef", 3, 3));
  EXPECT_FALSE(s30eq("cdx", "abcdef", 3, 3));
  EXPECT_TRUE(s30eq("zzz", "abcdef", 3, 0));
  EXPECT_TRUE(s30eq1("zzz", "abcdef", 3, -5));

  const char all[] = "ALL         ";
  const char allow[] = "ALLOW       ";
  const char full[] = "ABCDEFGHIJKL";
  // sizeof counts the terminating zero byte too. The check ties the blank-padded literals to the
  // field size that s30eqkey reads.
  static_assert(sizeof all - 1 == keyword_field_size);
  EXPECT_TRUE(s30eqkey(all, "xALL", 2, 3));
  // The rest of the keyword field must be blank, so a prefix is not enough: "ALL" leaves "OW" over
  // in "ALLOW".
  EXPECT_FALSE(s30eqkey(allow, "xALL", 2, 3));
  EXPECT_FALSE(s30eqkey(all, "ALL          x", 1, 13));
  EXPECT_FALSE(s30eqkey(all, "ALX", 1, 3));
  EXPECT_TRUE(s30eqkey(full, "ABCDEFGHIJKL", 1, 12));
  // Eleven characters leave the final L of the full field unmatched.
  EXPECT_FALSE(s30eqkey(full, "ABCDEFGHIJK", 1, 11));
  EXPECT_FALSE(s30eqkey(all, "ALL", 1, -1));
}

TEST(Lengths, CountsAndSearches) {
  const char f[] = "ab c    ";  // 8 bytes
  // Only trailing fill is dropped, so the blank inside "ab c" counts.
  EXPECT_EQ(s30klen(f, ' ', 8), 4);
  EXPECT_EQ(s30klen("        ", ' ', 8), 0);
  EXPECT_EQ(s30klen(f, ' ', 0), 0);
  EXPECT_EQ(s30klen("ab\0\0", 0, 4), 2);

  // The result is a length counted from the start position, not a position in the buffer.
  EXPECT_EQ(s30lnr(f, ' ', 2, 7), 3);   // "b c    ": up to c
  EXPECT_EQ(s30lnr1(f, ' ', 5, 4), 0);  // blanks only
  EXPECT_EQ(s30lnr(f, ' ', 1, 0), 0);
  EXPECT_EQ(s30lnr(f, 'a', 1, 1), 0);

  // The result is the position of the first byte that differs, here the b at 4. If the range holds
  // nothing but the given character, as the first three bytes do, the start position comes back.
  EXPECT_EQ(s30nlen("aaab", 'a', 1, 4), 4);
  EXPECT_EQ(s30nlen("aaab", 'a', 1, 3), 1);
  EXPECT_EQ(s30nlen("abab", 'a', 1, 4), 2);
  EXPECT_EQ(s30nlen("abab", 'a', 4, 4), 4);
  // The largest position leaves nothing to search; p + 1 must not wrap.
  EXPECT_EQ(s30nlen("abab", 'a', INT32_MAX, INT32_MAX), INT32_MAX);

  EXPECT_EQ(s30len("abc\0ef", 0, 6), 3);
  EXPECT_EQ(s30len("abcdef", 0, 6), 6);
  EXPECT_EQ(s30len1("ab cd", ' ', 5), 2);
  EXPECT_EQ(s30len2(" abc", ' ', 4), 0);
  // The 'c' lies behind the two bytes searched, so the result is the length, as for a text without
  // the character.
  EXPECT_EQ(s30len3("abc", 'c', 2), 2);
  EXPECT_EQ(s30len4("abc", 'c', 0), 0);

  // Counts the bytes before the character from the start position on: from 4, "34" precedes the
  // colon. The dash is already behind that start, so the last call returns the whole length 5.
  EXPECT_EQ(s30lenl("12-34:56", '-', 1, 8), 2);
  EXPECT_EQ(s30lenl("12-34:56", ':', 4, 5), 2);
  EXPECT_EQ(s30lenl("12-34:56", '-', 4, 5), 5);
}

TEST(Translation, MapsThroughTheTable) {
  unsigned char upper[256];
  for (int i = 0; i < 256; ++i) upper[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c) upper[c] = static_cast<unsigned char>(c - 'a' + 'A');
  // A byte above 127 is negative where char is signed, so the routine must index the table with an
  // unsigned value.
  upper[0xE4] = 0xC4;
  char dst[8];
  std::memcpy(dst, "........", 8);
  s30map(upper, "xxhello!", 3, dst, 2, 6);
  EXPECT_EQ(text(dst, 8), ".HELLO!.");
  char in_place[] = "mixed\xe4";
  // Source and target may be the same buffer, because a mapped byte depends on nothing but the
  // byte at its own place.
  s30map(upper, in_place, 1, in_place, 1, 6);
  EXPECT_EQ(std::string(in_place), "MIXED\xc4");
  s30map(upper, "abc", 1, dst, 1, 0);
  EXPECT_EQ(text(dst, 8), ".HELLO!.");
}

TEST(Addresses, AreIntegersOfPointerWidth) {
  static_assert(sizeof(uintptr_t) == sizeof(void*));
  char buf[16] = {};
  uintptr_t a = 0;
  // Position 5 is the byte at index 4. The address comes back both as the result and through the
  // last argument.
  EXPECT_EQ(s30gpnt(buf, 5, a), reinterpret_cast<uintptr_t>(&buf[4]));
  EXPECT_EQ(a, reinterpret_cast<uintptr_t>(&buf[4]));
  uintptr_t b = 0;
  EXPECT_EQ(s30gbuf(buf, 1, b), reinterpret_cast<uintptr_t>(buf));
  EXPECT_EQ(b, reinterpret_cast<uintptr_t>(buf));
  EXPECT_EQ(reinterpret_cast<char*>(s30gad(buf)), buf);
  EXPECT_EQ(reinterpret_cast<char*>(s30gad7(&buf[3])), &buf[3]);
  EXPECT_EQ(s30gad3(nullptr), 0u);
}

TEST(ExclusiveOr, OfTwoWords) {
  struct {
    uint32_t a, b, x;
  } cases[] = {
      {0, 0, 0},
      {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0},
      {0xF0F0F0F0u, 0x0FF00FF0u, 0xFF00FF00u},
      {0x80000001u, 0x00000001u, 0x80000000u},
  };
  for (const auto& c : cases) {
    uint32_t out = 7;
    EXPECT_EQ(s30xorc4(c.a, c.b, out), c.x);
    EXPECT_EQ(out, c.x);
  }
}

TEST(CaseError, NamesTheRoutineAndTheValueAndEndsTheProcess) {
  // The lambda promises an int but has no return statement, because support_case_error does not
  // come back.
  auto r = lorva_test::run_in_child([]() -> int { support_case_error("s70int1color", 9); });
  EXPECT_EQ(r.err, "s70int1color: impossible case value 9\n");
  EXPECT_EQ(r.out, abend_line);
  EXPECT_TRUE(r.signaled);
}

}  // namespace
