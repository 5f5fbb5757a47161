// The name scrambler: the decimal fields of the words, the exact reverse of
// the scramble for every byte value, and the words pinned for a fixed name.
#include "client/rte/name_scrambler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

namespace {

std::string field_of(int32_t word) {
  char f[20];
  sql21write_crypt(word, f);
  return std::string(f, sizeof f);
}

std::string name18(const std::string& text) {
  std::string s = text;
  s.resize(18, ' ');
  return s;
}

TEST(DecimalField, WordsSurviveTheirField) {
  struct Case {
    int32_t word;
    const char* field;
  } cases[] = {
      {0, "00000000000000000000"},
      {1, "00000000000000000001"},
      {-1, "-0000000000000000001"},
      {1234, "00000000000000001234"},
      {-7, "-0000000000000000007"},
      {INT32_MAX, "00000000002147483647"},
      {INT32_MIN, "-0000000002147483648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_of(c.word), c.field) << c.word;
    EXPECT_EQ(sql21read_crypt(c.field), c.word) << c.field;
  }
}

TEST(DecimalField, ReadingIsModulo2To32) {
  // 19 nines do not fit 32 bits; the value wraps instead of overflowing.
  const char* big = "09999999999999999999";
  uint32_t expected = 0;
  for (int i = 0; i < 19; ++i) expected = expected * 10u + 9u;
  EXPECT_EQ(sql21read_crypt(big), static_cast<int32_t>(expected));
}

TEST(NameScrambler, ReverseRestoresEveryName) {
  const std::string names[] = {
      name18(""), name18("A"), name18("DEFAULT"), name18("000000000000001000"),
      std::string("\x00\x01\xff\x7f\x80 abcdefghijklm", 18), std::string(18, '\xff'),
      std::string(18, '\0')};
  for (const std::string& n : names) {
    ASSERT_EQ(n.size(), 18u);
    cryptname c{};
    sql21put_name(n.data(), &c);
    char back[18];
    sql21get_name(back, &c);
    EXPECT_EQ(std::string(back, 18), n);
  }
}

TEST(NameScrambler, EveryByteValueAtEveryPlaceComesBack) {
  // Each byte value at each of the 18 places, among blanks and among other
  // bytes: the mask of a group depends on the group before it, so both
  // neighbours matter.
  std::mt19937 rng(25);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int place = 0; place < 18; ++place) {
    for (int value = 0; value <= 255; ++value) {
      std::string blanks(18, ' ');
      std::string mixed(18, '\0');
      for (char& c : mixed) c = static_cast<char>(byte(rng));
      for (std::string* n : {&blanks, &mixed}) {
        (*n)[place] = static_cast<char>(value);
        cryptname c{};
        sql21put_name(n->data(), &c);
        char back[18];
        sql21get_name(back, &c);
        ASSERT_EQ(std::string(back, 18), *n) << place << " " << value;
        // The words survive their decimal fields too.
        for (int32_t w : c.word) ASSERT_EQ(sql21read_crypt(field_of(w).data()), w);
      }
    }
  }
}

TEST(NameScrambler, DeterministicAndNotPlain) {
  std::string n = name18("000000000000001000");
  cryptname a{}, b{}, c{};
  sql21put_name(n.data(), &a);
  sql25put_name(n.data(), &b);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // A neighbouring name gives other words, and the bytes of the name do
  // not stand in the cryptname.
  std::string m = name18("000000000000001001");
  sql21put_name(m.data(), &c);
  EXPECT_NE(std::memcmp(&a, &c, sizeof a), 0);
  std::string image(reinterpret_cast<const char*>(&a), sizeof a);
  EXPECT_EQ(image.find("000"), std::string::npos);
}

TEST(NameScrambler, FixedWordsForAFixedName) {
  // Files written by one build must pass the owner check of the next: the
  // words of a name are pinned here.
  std::string n = name18("000000000000001000");
  cryptname c{};
  sql21put_name(n.data(), &c);
  const int32_t expected[6] = {-1861690373, -1024533164, -519711470, 122909228, -1949015707, 1911340057};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c.word[i], expected[i]) << i;
}

}  // namespace
