// Edit lists: results of DoEdit and GetEditLength for the usual lists, the
// stable order of edits at one offset, an insertion at the very end, and
// lists that do not fit the text being refused without a write. Output
// buffers are heap blocks of exactly the promised size, so that the
// sanitizer build sees any write beyond them.
#include "gateway/base/edit_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/base/tests/recording_output.h"

namespace {

using recording_output::uc_narrow;
using recording_output::uc_text;
using recording_output::uc_units;
using namespace std::string_literals;

struct Outcome {
  // DoEdit is expected to give 0 or 1, so -1 stands for a call that has not been made.
  int rc = -1;
  std::string text;      // narrowed result, when rc is 1
  size_t length = 0;     // stored length
  size_t promised = 0;   // GetEditLength before the call
  // Starts true because the check in run can only turn it false, one differing byte being enough.
  bool untouched = true; // output buffer unchanged (checked when rc is 0)
};

// Runs DoEdit on `source` (length = its own unless given) into a buffer of
// exactly GetEditLength + 1 units.
Outcome run(const std::vector<UCString>& source, std::vector<Edit> edits,
            long length = -1) {
  // The edit list arrives by value, so the in-place sort done by DoEdit leaves the caller's table
  // of cases as it was.
  Outcome o;
  o.promised = GetEditLength(source.data(), edits.size(), edits.data());
  // A unit takes two bytes and the terminator needs one unit more: a promise of 6 gives 2 * 7 = 14
  // bytes. The 0xAA fill makes a later write visible.
  std::vector<UCString> out(2 * (o.promised + 1), 0xAA);
  // The source vector includes its terminator, hence the minus one: "abcdef" is 14 bytes, 7 units,
  // length 6. A negative length asks for this computed one.
  size_t len = length < 0 ? source.size() / 2 - 1 : static_cast<size_t>(length);
  // A marker value, so that a refused call which stores a length anyway is noticed.
  o.length = 12345;
  o.rc = DoEdit(source.data(), len, out.data(), &o.length, edits.size(), edits.data());
  // Narrowing needs a terminator, which the buffer is sure to have only after success; a refused
  // call should leave nothing but the fill bytes.
  if (o.rc == 1) {
    o.text = uc_narrow(out.data());
  } else {
    for (UCString b : out) o.untouched = o.untouched && b == 0xAA;
  }
  return o;
}

// Offsets count in the source text, not in the growing result. In the first case "bc" (1 up to but
// not including 3) goes, "d" is copied, "XY" lands before source offset 4 and "ef" follows, giving
// "adXYef".
TEST(EditListTest, AppliesListsInOffsetOrder) {
  const auto z = uc_text("Z");
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    const char* want;
  } cases[] = {
      {"delete and 8-bit insert", {edit_delete(1, 3), edit_insert_asc(4, "XY")}, "adXYef"},
      {"cut", {edit_cut(2)}, "ab"},
      {"insert at start", {edit_insert(0, z.data())}, "Zabcdef"},
      {"given out of order", {edit_insert_asc(5, "!"), edit_delete(0, 2)}, "cde!f"},
      {"empty list", {}, "abcdef"},
      {"empty delete", {edit_delete(2, 2)}, "abcdef"},
      {"delete all", {edit_delete(0, 6)}, ""},
      {"cut at start", {edit_cut(0)}, ""},
      {"insert at the end", {edit_insert_asc(6, "!")}, "abcdef!"},
      {"delete then insert at the end", {edit_delete(0, 1), edit_insert(6, z.data())}, "bcdefZ"},
      {"insert then cut at one offset", {edit_insert_asc(3, "<b>"), edit_cut(3)}, "abc<b>"},
      {"empty 8-bit insert", {edit_insert_asc(3, "")}, "abcdef"},
      {"edits that do nothing",
       {edit_nothing(), edit_delete(0, 2), edit_nothing(), edit_insert_asc(4, "X"), edit_nothing()},
       "cdXef"},
  };
  const auto src = uc_text("abcdef");
  for (const Case& c : cases) {
    Outcome o = run(src, c.edits);
    ASSERT_EQ(o.rc, 1) << c.what;
    EXPECT_EQ(o.text, c.want) << c.what;
    EXPECT_EQ(o.length, std::string(c.want).size()) << c.what;
    // The promise has to be exact here, not just large enough, because run sizes the output buffer
    // from it.
    EXPECT_EQ(o.promised, o.length) << c.what;
  }
}

// Callers see their array reordered after the call: the delete at offset 0 moves in front of the
// insert at 5. Code that keeps indexes into the array must not rely on them afterwards.
TEST(EditListTest, SortsTheCallersArrayInPlace) {
  auto src = uc_text("abcdef");
  Edit edits[] = {edit_insert_asc(5, "!"), edit_delete(0, 2)};
  // Room for 8 units; the result "cde!f" needs 5 and the terminator.
  std::vector<UCString> out(2 * 8, 0);
  size_t len = 0;
  ASSERT_EQ(DoEdit(src.data(), 6, out.data(), &len, 2, edits), 1);
  EXPECT_EQ(edits[0].kind, kEditDelete);
  EXPECT_EQ(edits[1].kind, kEditInsertAsc);
}

// Swapping two inserts at one offset must swap their texts in the result, so the sort may not
// reorder edits whose offsets are equal.
TEST(EditListTest, EditsAtOneOffsetKeepTheCallersOrder) {
  const auto src = uc_text("abcdef");
  EXPECT_EQ(run(src, {edit_insert_asc(2, "X"), edit_insert_asc(2, "Y")}).text, "abXYcdef");
  EXPECT_EQ(run(src, {edit_insert_asc(2, "Y"), edit_insert_asc(2, "X")}).text, "abYXcdef");

  // Enough edits that an unstable sort would move some of them: 26 letters
  // at offset 3 between inserts at offsets 1 and 5, given interleaved.
  std::vector<Edit> edits;
  static const char* letters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                    "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                    "s", "t", "u", "v", "w", "x", "y", "z"};
  std::string want_mid;
  for (int i = 0; i < 26; ++i) {
    // Even rounds put a dot at offset 1 and odd rounds at offset 5, 13 each. With the letters that
    // makes 52 edits, and the sort has to gather three groups from them.
    edits.push_back(edit_insert_asc(i % 2 ? 5 : 1, "."));
    edits.push_back(edit_insert_asc(3, letters[i]));
    want_mid += letters[i];
  }
  Outcome o = run(uc_text("012345"), edits);
  ASSERT_EQ(o.rc, 1);
  // The source "012345" is split at offsets 1, 3 and 5 into "0", "12", "34" and "5", with one
  // group of inserts in each gap.
  EXPECT_EQ(o.text, "0"s + std::string(13, '.') + "12" + want_mid + "34" + std::string(13, '.') + "5");
}

TEST(EditListTest, KeepsUnitsAbove255) {
  // 0x0100 has a zero low byte and 'a' a zero high byte, so code that takes a single zero byte for
  // the terminator would stop early.
  const auto src = uc_units({0x263A, 'a', 0x0100, 'b'});
  const auto ins = uc_units({0x4E2D, 'x'});
  std::vector<Edit> edits = {edit_insert(1, ins.data()), edit_delete(3, 4)};
  size_t promised = GetEditLength(src.data(), edits.size(), edits.data());
  // Four source units, plus two inserted, minus the deleted 'b' at offset 3.
  ASSERT_EQ(promised, 5u);
  std::vector<UCString> out(2 * (promised + 1), 0xAA);
  size_t len = 0;
  ASSERT_EQ(DoEdit(src.data(), 4, out.data(), &len, edits.size(), edits.data()), 1);
  EXPECT_EQ(len, 5u);
  // Comparing whole vectors covers the terminator as well as both bytes of each unit.
  EXPECT_EQ(out, uc_units({0x263A, 0x4E2D, 'x', 'a', 0x0100}));
}

// GetEditLength takes no length and measures up to the terminator, so it promises 7 here while
// DoEdit stores 5. With a shortened text the promise is an upper bound.
TEST(EditListTest, AGivenLengthShorterThanTheTextLimitsIt) {
  Outcome o = run(uc_text("abcdef"), {edit_insert_asc(1, "-")}, 4);
  ASSERT_EQ(o.rc, 1);
  EXPECT_EQ(o.text, "a-bcd");
  EXPECT_EQ(o.length, 5u);
}

// Several lists begin with an edit that is valid by itself and fail only at a later one. The whole
// list must therefore be checked before the first unit is written. One insert at offset 6 is
// accepted elsewhere, but a second one there is refused, since the end of the text is already used
// up.
TEST(EditListTest, RefusesListsThatDoNotFitWithoutWriting) {
  const auto z = uc_text("Z");
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    long length;
  } cases[] = {
      {"insert behind the end", {edit_insert_asc(7, "X")}, -1},
      {"cut behind the end", {edit_cut(9)}, -1},
      {"delete past the end", {edit_delete(4, 9)}, -1},
      {"delete starting behind the end", {edit_delete(8, 9)}, -1},
      {"edit after the text was consumed by a cut", {edit_cut(2), edit_insert(6, z.data())}, -1},
      {"edit after the text was consumed by a delete", {edit_delete(0, 6), edit_insert_asc(6, "x")}, -1},
      {"two inserts at the end", {edit_insert_asc(6, "x"), edit_insert_asc(6, "y")}, -1},
      {"overlapping delete and insert", {edit_delete(0, 3), edit_insert(1, z.data())}, -1},
      {"overlapping deletes", {edit_delete(0, 3), edit_delete(1, 3)}, -1},
      {"NULL UCString insert", {edit_insert(1, nullptr)}, -1},
      {"NULL 8-bit insert", {edit_insert_asc(1, nullptr)}, -1},
      {"length beyond the terminator", {}, 9},
      {"unknown kind that would copy twice", {Edit{7, 3, {}}, edit_delete(3, 4)}, -1},
      {"huge offset", {edit_insert_asc(0xFFFFFFFFu, "x")}, -1},
  };
  const auto src = uc_text("abcdef");
  for (const Case& c : cases) {
    Outcome o = run(src, c.edits, c.length);
    EXPECT_EQ(o.rc, 0) << c.what;
    EXPECT_TRUE(o.untouched) << c.what;
    // The stored length must keep its marker too, so callers cannot take a length from a refused
    // call.
    EXPECT_EQ(o.length, 12345u) << c.what;
  }
}

TEST(EditListTest, EmptyTextAndNullArguments) {
  // An empty text is consumed at once: any edit fails, no edit copies it.
  const auto empty = uc_text("");
  // Offset 0 is both start and end here, yet the insert is refused, unlike the insert at offset 6
  // of "abcdef".
  EXPECT_EQ(run(empty, {edit_insert_asc(0, "x")}).rc, 0);
  Outcome o = run(empty, {});
  EXPECT_EQ(o.rc, 1);
  EXPECT_EQ(o.text, "");

  std::vector<UCString> out(16, 0xAA);
  // The refused calls below share this variable; it must still be 7 after the first of them.
  size_t len = 7;
  Edit e = edit_insert_asc(0, "x");
  EXPECT_EQ(DoEdit(nullptr, 0, out.data(), &len, 1, &e), 0);
  EXPECT_EQ(len, 7u);
  const auto src = uc_text("ab");
  EXPECT_EQ(DoEdit(src.data(), 2, nullptr, &len, 1, &e), 0);
  EXPECT_EQ(DoEdit(src.data(), 2, out.data(), nullptr, 1, &e), 0);
  EXPECT_EQ(DoEdit(src.data(), 2, out.data(), &len, 1, nullptr), 0);
  // A null text counts as length 0, so only the one inserted character remains. DoEdit refuses the
  // same text.
  EXPECT_EQ(GetEditLength(nullptr, 1, &e), 1u);
  // A null edit array is fine with a count of 0, whereas DoEdit above refuses it with a count of
  // 1.
  EXPECT_EQ(GetEditLength(src.data(), 0, nullptr), 2u);
}

TEST(EditListTest, GetEditLengthCountsEveryKind) {
  const auto src = uc_text("abcdef");
  const auto uc = uc_text("UVW");
  std::vector<Edit> edits = {edit_delete(0, 2), edit_insert(2, uc.data()),
                             edit_insert_asc(3, "xy"), edit_cut(4)};
  // The cut at 4 removes the two units from there to the end, so the sum is 7.
  EXPECT_EQ(GetEditLength(src.data(), edits.size(), edits.data()), 6u - 2 + 3 + 2 - 2);
  // A cut at or behind the end removes nothing.
  Edit cut_end = edit_cut(6);
  EXPECT_EQ(GetEditLength(src.data(), 1, &cut_end), 6u);
  Edit cut_behind = edit_cut(60);
  EXPECT_EQ(GetEditLength(src.data(), 1, &cut_behind), 6u);
  // A list that would remove more than the text holds gives 0.
  Edit too_much[] = {edit_delete(0, 5), edit_delete(1, 6)};
  // The deletes add up to 5 + 5 = 10 of 6 units. The result is unsigned, so without the floor at 0
  // it would wrap to a huge buffer size.
  EXPECT_EQ(GetEditLength(src.data(), 2, too_much), 0u);
}

TEST(EditListTest, OffsetComparisonGivesTheSign) {
  Edit a = edit_cut(3), b = edit_cut(5), c = edit_insert_asc(3, "x");
  // The extreme offsets catch a comparison that returns a 32-bit difference: 0xFFFFFFFF - 0 read
  // as a signed int is -1, the wrong sign.
  Edit big = edit_cut(0xFFFFFFFFu), zero = edit_cut(0);
  EXPECT_LT(editoffsetcmp(&a, &b), 0);
  EXPECT_GT(editoffsetcmp(&b, &a), 0);
  // Kinds play no part in the comparison; equal offsets give 0 and leave the order to the sort.
  EXPECT_EQ(editoffsetcmp(&a, &c), 0);
  EXPECT_GT(editoffsetcmp(&big, &zero), 0);
  EXPECT_LT(editoffsetcmp(&zero, &big), 0);
}

}  // namespace
