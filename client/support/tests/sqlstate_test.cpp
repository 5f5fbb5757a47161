// Tests of the warning-set conversions, the SQLSTATE of return codes and the
// list of severe errors.
#include "client/support/sqlstate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "client/support/warnings.h"

namespace {

// Combines the members by OR, so their order and any duplicates do not matter and an empty list
// gives 0; {0, 3} gives 0x0009. Members must lie in 0 to 15 to land in the 16-bit word.
warning_flags flags_of(std::initializer_list<int> members) {
  warning_flags f = 0;
  for (int n : members) f = static_cast<warning_flags>(f | warning_flag(n));
  return f;
}

TEST(WarningSets, PackAndUnpack) {
  // Each expected word is 0x8000 plus 0x8000 >> n for every member n from 1 up: members 2 and 15
  // give 0x8000 + 0x2000 + 0x0001 = 0xA001.
  struct {
    warning_flags flags;
    uint16_t set;
  } pack[] = {
      {flags_of({1}), 0xC000},     {flags_of({15}), 0x8001},   {flags_of({}), 0x8000},
      {flags_of({0}), 0x8000},     {flags_of({0, 1}), 0xC000}, {flags_of({0, 3}), 0x9000},
      {flags_of({2, 15}), 0xA001}, {0xFFFF, 0xFFFF},
  };
  for (const auto& c : pack) {
    uint16_t set = 0;
    s25pwarn(c.flags, set);
    EXPECT_EQ(set, c.set) << std::hex << c.flags;
  }
  // The same variable takes all three results, which also shows that unpacking replaces the old
  // flags: member 2 from 0xA000 must be gone after 0x8000.
  warning_flags f = 0;
  s25gwarn(f, 0xA000);
  EXPECT_EQ(f, flags_of({0, 2}));
  s25gwarn(f, 0x8000);
  EXPECT_EQ(f, flags_of({0}));
  s25gwarn(f, 0x8001);
  EXPECT_EQ(f, flags_of({0, 15}));
}

TEST(WarningSets, EveryWordWithBit15RoundTrips) {
  // The counter is wider than the word, since a uint16_t would wrap from 0xFFFF to 0 and never end
  // the loop. Words below 0x8000 are left out because packing could not give them back.
  for (uint32_t w = 0x8000; w <= 0xFFFF; ++w) {
    warning_flags f = 0;
    s25gwarn(f, static_cast<uint16_t>(w));
    ASSERT_NE(f & warning_flag(0), 0) << std::hex << w;
    uint16_t back = 0;
    s25pwarn(f, back);
    ASSERT_EQ(back, w) << std::hex << w;
  }
  // Packing sets bit 15 whatever the flags.
  for (uint32_t f = 0; f <= 0xFFFF; ++f) {
    uint16_t set = 0;
    s25pwarn(static_cast<warning_flags>(f), set);
    ASSERT_NE(set & 0x8000, 0) << std::hex << f;
    // Flag 0 is not read.
    uint16_t without0 = 0;
    s25pwarn(static_cast<warning_flags>(f & ~1u), without0);
    ASSERT_EQ(set, without0);
  }
}

// Any position the call leaves unwritten stays "?" and fails the caller's comparison, while the
// terminator doubles as a guard behind the five characters.
std::string state_of(int16_t code, int16_t warnings = 0) {
  char s[sqlstate_length + 1] = "?????";
  s03getsqlstate(code, warnings, s);
  EXPECT_EQ(s[sqlstate_length], '\0') << "wrote past five characters";
  return std::string(s, sqlstate_length);
}

TEST(Sqlstate, EveryKnownCodeHasItsState) {
  struct Row {
    const char* state;
    std::vector<int> codes;
  };
  std::vector<int> syntax = {-1006, -1015, -1200, -1201, -2004, -2014, -3002, -3005, -3008,
                             -3009, -3014, -3017, -4004, -4005, -5001, -5004, -5006, -5007,
                             -5008, -5009, -5010, -7006, -7016, -7018, -8017, -8028};
  const std::vector<Row> rows = {
      {"01004", {-885, -892}},
      {"07008", {-861}},
      {"08001", {-8888}},
      {"08002", {-752}},
      {"08003", {-708, -709, -8001}},
      {"08004", {-707, -711, -715, -882, -4008, -8000, -8002, -8022}},
      {"0A000", {-9000}},
      {"21000", {-7015}},
      {"22001", {-743, -2010, -8004}},
      {"22002", {-809, -884}},
      {"22003", {-751, -811, -3019}},
      {"22005", {-817}},
      {"22012", {-3024}},
      {"22019", {-768, -3061}},
      {"22023", {-802}},
      {"22024", {-767}},
      {"22025", {-3060}},
      {"23000", {-20, -25, -30, -35}},
      {"24000", {-4000, -6003, -7026}},
      {"26000", {-880}},
      {"40001", {-50, -60}},
      {"40003", {-70}},
      {"42000", syntax},
      {"44000", {-32}},
  };
  // Collects the table's codes so that the sweep below skips exactly these; a code added to a row
  // leaves the digit rule without further change.
  std::set<int> known;
  for (const Row& row : rows) {
    for (int code : row.codes) {
      EXPECT_EQ(state_of(static_cast<int16_t>(code)), row.state) << code;
      known.insert(code);
    }
  }
  // Every other code takes the S/I rule.
  for (int code = -32768; code <= 32767; ++code) {
    // 0 and 100 have states of their own outside both the table and the rule; the next test covers
    // them.
    if (code == 0 || code == 100 || known.count(code) != 0) continue;
    std::string s = state_of(static_cast<int16_t>(code));
    char first = (code >= -9799 && code <= -9001) ? 'S' : 'I';
    // Negating in int keeps -32768 from overflowing: it becomes 32768, and the remainder 2768
    // gives "I2768". Shorter remainders are padded, so 300 gives "I0300".
    int digits = (code < 0 ? -code : code) % 10000;
    char expect[6];
    std::snprintf(expect, sizeof expect, "%c%04d", first, digits);
    ASSERT_EQ(s, expect) << code;
  }
}

TEST(Sqlstate, SuccessWarningsAndTheDigitRule) {
  EXPECT_EQ(state_of(0), "00000");
  // Warning 1 is 0x4000 and warning 2 is 0x2000. With both set, as in 0xE000, warning 1 decides;
  // warning 3 alone (0x9000) still counts as plain success.
  EXPECT_EQ(state_of(0, static_cast<int16_t>(0xC000)), "01004");
  EXPECT_EQ(state_of(0, static_cast<int16_t>(0xA000)), "01003");
  EXPECT_EQ(state_of(0, static_cast<int16_t>(0xE000)), "01004");
  EXPECT_EQ(state_of(0, static_cast<int16_t>(0x9000)), "00000");
  EXPECT_EQ(state_of(100), "02000");
  // Warnings refine only code 0, so warning 1 does not change the state here.
  EXPECT_EQ(state_of(100, static_cast<int16_t>(0xC000)), "02000");
  EXPECT_EQ(state_of(-9205), "S9205");
  EXPECT_EQ(state_of(-9001), "S9001");
  EXPECT_EQ(state_of(-9799), "S9799");
  EXPECT_EQ(state_of(-9800), "I9800");
  EXPECT_EQ(state_of(300), "I0300");
  EXPECT_EQ(state_of(-4711), "I4711");
  EXPECT_EQ(state_of(-32768), "I2768");
  EXPECT_EQ(state_of(32767), "I2767");

  // The array has no terminator, hence the explicit length 5 below. The digits replace the last
  // four characters and the first one stays as the caller set it.
  char s[5] = {'X', 'a', 'b', 'c', 'd'};
  sp03sqlstate_value(-7, s);
  EXPECT_EQ(std::string(s, 5), "X0007");
}

TEST(SevereErrors, ExactlyTheListedCodes) {
  // Both ends are inclusive and first is the one nearer zero, because the loop below counts down:
  // {-1004, -1006} stands for -1004, -1005 and -1006.
  struct Run {
    int first, last;
  };
  const Run runs[] = {
      {-1002, -1002}, {-1004, -1006}, {-1011, -1014}, {-1017, -1017}, {-1026, -1026},
      {-1101, -1103}, {-1200, -1201}, {-1754, -1755}, {-2000, -2004}, {-2009, -2009},
      {-2012, -2014}, {-3002, -3003}, {-3005, -3005}, {-3008, -3009}, {-3011, -3011},
      {-3014, -3014}, {-3016, -3018}, {-3020, -3022}, {-3044, -3044}, {-3046, -3046},
      {-3051, -3052}, {-3059, -3059}, {-3062, -3063}, {-3067, -3067}, {-3103, -3103},
      {-3995, -3995}, {-5003, -5004}, {-5006, -5014}, {-6001, -6002}, {-6007, -6007},
      {-6009, -6009}, {-6015, -6016}, {-7002, -7007}, {-7009, -7009}, {-7011, -7011},
      {-7016, -7016}, {-7018, -7019}, {-7021, -7023}, {-7029, -7029}, {-7031, -7032},
      {-7034, -7040}, {-7043, -7043}, {-7045, -7046}, {-7051, -7052}, {-7054, -7054},
      {-7056, -7058}, {-7061, -7061}, {-7063, -7064}, {-7066, -7066}, {-7068, -7068},
      {-7070, -7070}, {-8005, -8007}, {-8009, -8010}, {-8013, -8013}, {-8015, -8017},
      {-8021, -8021}, {-8023, -8023}, {-8025, -8025}, {-8028, -8028}, {-8030, -8032},
      {-8034, -8035}, {-8040, -8040}, {-8888, -8888}, {-9000, -9000}, {-9999, -9999},
  };
  std::set<int> severe;
  for (const Run& r : runs) {
    for (int c = r.first; c >= r.last; --c) severe.insert(c);
  }
  // Checks the table itself before the sweep relies on it: a run with its ends swapped adds
  // nothing, and overlapping runs merge in the set.
  ASSERT_EQ(severe.size(), 127u);
  int found = 0;
  // Sweeping the whole int16_t range also proves that unlisted codes, positive ones and 0
  // included, are not reported as severe.
  for (int code = -32768; code <= 32767; ++code) {
    bool expected = severe.count(code) != 0;
    ASSERT_EQ(s03severe_error(static_cast<int16_t>(code)), expected) << code;
    found += expected ? 1 : 0;
  }
  EXPECT_EQ(found, 127);
}

}  // namespace
