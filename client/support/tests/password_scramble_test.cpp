// Tests of the password scramble: exact inverse, printable output, fixed
// values that stored cryptnames depend on, and the second scramble.
#include "client/support/password_scramble.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace {

std::string field(const std::string& text) {
  std::string f = text;
  f.resize(name_field_size, ' ');
  return f;
}

// The cryptname that `scramble` makes of `name`, checking that it writes
// no byte past the 24.
std::string scrambled(void (*scramble)(const void*, void*), const std::string& name) {
  char out[cryptname_size + 1];
  out[cryptname_size] = '#';
  scramble(name.data(), out);
  EXPECT_EQ(out[cryptname_size], '#') << "wrote past 24 bytes";
  return std::string(out, cryptname_size);
}

std::string encrypt(const std::string& name) { return scrambled(s02encrypt, name); }
std::string appl_encrypt(const std::string& name) { return scrambled(s02applencrypt, name); }

std::string decrypt(const std::string& cryptname) {
  char out[name_field_size + 1];
  out[name_field_size] = '#';
  w02decrypt(out, cryptname.data());
  EXPECT_EQ(out[name_field_size], '#') << "wrote past 18 bytes";
  return std::string(out, name_field_size);
}

// Scrambles of fixed fields, as this system has always written them.
const char secret_cryptname[] = "tnt442B&Kkd*'#C1bWy)v$a-";
const char blank_cryptname[] = "V:4%]~11dpD.qQr1A\\_(-p&'";
const char secret_appl_cryptname[] = "(gr2')_\"~ga/>i>$sNd'oIg(";

bool printable(const std::string& s) {
  for (unsigned char c : s) {
    if (c < cryptname_first_byte || c > cryptname_last_byte) return false;
  }
  return true;
}

TEST(PasswordScramble, RestoresEveryFieldAndPrintsOnlyVisibleBytes) {
  std::vector<std::string> fields = {
      std::string(name_field_size, ' '),
      std::string(name_field_size, '\0'),
      std::string(name_field_size, '\xff'),
      field("secret"),
      field("a"),
      std::string("ABCDEFGHIJKLMNOPQR"),
  };
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 4000; ++i) {
    std::string f(name_field_size, '\0');
    for (char& c : f) c = static_cast<char>(byte(rng));
    fields.push_back(f);
  }
  // Fields that differ in a single byte, at every place.
  for (int i = 0; i < name_field_size; ++i) {
    std::string f(name_field_size, ' ');
    f[i] = 'x';
    fields.push_back(f);
  }
  for (const std::string& f : fields) {
    std::string c = encrypt(f);
    ASSERT_TRUE(printable(c)) << c;
    ASSERT_EQ(decrypt(c), f);
    std::string a = appl_encrypt(f);
    ASSERT_TRUE(printable(a)) << a;
    ASSERT_NE(a, c);
  }
}

TEST(PasswordScramble, EveryByteValueAtEveryPlaceComesBack) {
  // Each byte value at each of the 18 places, once among blanks and once
  // among other bytes, so that no value of any group is lost or merged.
  std::mt19937 rng(18);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int place = 0; place < name_field_size; ++place) {
    for (int value = 0; value <= 255; ++value) {
      std::string blanks(name_field_size, ' ');
      std::string mixed(name_field_size, '\0');
      for (char& c : mixed) c = static_cast<char>(byte(rng));
      for (std::string* f : {&blanks, &mixed}) {
        (*f)[place] = static_cast<char>(value);
        std::string c = encrypt(*f);
        ASSERT_TRUE(printable(c)) << place << " " << value;
        ASSERT_EQ(decrypt(c), *f) << place << " " << value;
      }
    }
  }
}

TEST(PasswordScramble, IsFixedAcrossProcessesAndBuilds) {
  // Stored cryptnames (the administration table, the user-key file, the
  // kernel's logins) depend on these values never changing.
  const std::string secret = field("secret");
  const std::string blanks(name_field_size, ' ');
  auto r = lorva_test::run_in_child([&]() -> int {
    std::string out = encrypt(secret) + encrypt(blanks) + appl_encrypt(secret);
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
  });
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.out, encrypt(secret) + encrypt(blanks) + appl_encrypt(secret));
  EXPECT_EQ(encrypt(secret), secret_cryptname);
  EXPECT_EQ(encrypt(blanks), blank_cryptname);
  EXPECT_EQ(appl_encrypt(secret), secret_appl_cryptname);
}

TEST(PasswordScramble, InverseAcceptsAnyBytes) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 2000; ++i) {
    std::string c(cryptname_size, '\0');
    for (char& ch : c) ch = static_cast<char>(byte(rng));
    std::string name = decrypt(c);
    ASSERT_EQ(name.size(), static_cast<size_t>(name_field_size));
    // Same bytes, same result.
    ASSERT_EQ(decrypt(c), name);
  }
  EXPECT_EQ(decrypt(std::string(cryptname_size, '\0')).size(), 18u);
  EXPECT_EQ(decrypt(std::string(cryptname_size, '\xff')).size(), 18u);
}

}  // namespace
