// Stored passwords: round trips through the cryptname in both text forms,
// trimming, the 18-character limit, the empty password, and the two forms
// agreeing byte for byte.
#include "gateway/db/stored_password.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/support/password_scramble.h"
#include "gateway/base/tests/uctext_fixture.h"

namespace {

using uctext::Guarded;
using uctext::S;
using uctext::U;

std::string Scrambled(const std::string& password) {
  char out[kCryptnameTextSize];
  std::memset(out, 0x5A, sizeof out);
  ascuc_pencrypt(sizeof out, out, U(password).data());
  EXPECT_EQ('\0', out[24]);
  return std::string(out, 24);
}

std::string Restored(const std::string& cryptname) {
  Guarded out(kPasswordUcSize);
  ucasc_pdecrypt(kPasswordUcSize, out.data(), cryptname.c_str());
  EXPECT_TRUE(out.guard_intact());
  return S(out.data());
}

TEST(StoredPasswordTest, RoundTripsWithoutTheBlanksAroundIt) {
  struct Case {
    const char* given;
    const char* restored;
  };
  const Case cases[] = {
      {"secret", "secret"},
      {"  secret \t", "secret"},
      {"two words", "two words"},
      {"", ""},
      {"   ", ""},
      {"exactly18character", "exactly18character"},
      {"exactly18characterXYZ", "exactly18character"},
      {"~!@#$%^&*()_+{}|:<", "~!@#$%^&*()_+{}|:<"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    std::string crypt = Scrambled(c.given);
    EXPECT_EQ(c.restored, Restored(crypt));
    // Every byte printable: the form survives CHAR columns and binds.
    for (unsigned char b : crypt) {
      EXPECT_GE(b, cryptname_first_byte);
      EXPECT_LE(b, cryptname_last_byte);
    }
  }
}

TEST(StoredPasswordTest, EqualPasswordsScrambleAlikeSoDeletesFindTheirRows) {
  EXPECT_EQ(Scrambled("secret"), Scrambled("  secret  "));
  // Only the first 18 characters count.
  EXPECT_EQ(Scrambled("abcdefghijklmnopqrSTUFF"), Scrambled("abcdefghijklmnopqrOTHER"));
  EXPECT_NE(Scrambled("abcdefghijklmnopqr"), Scrambled("abcdefghijklmnopqs"));
  EXPECT_NE(Scrambled("secret"), Scrambled("Secret"));
  // The empty password is the scramble of an all-blank field.
  char blanks[18];
  std::memset(blanks, ' ', sizeof blanks);
  char crypt[24];
  s02encrypt(blanks, crypt);
  EXPECT_EQ(std::string(crypt, 24), Scrambled(""));
  char out[kCryptnameTextSize];
  ascuc_pencrypt(sizeof out, out, nullptr);
  EXPECT_EQ(std::string(crypt, 24), std::string(out, 24));
}

TEST(StoredPasswordTest, TheUcStringFormsAgreeWithTheEightBitForms) {
  for (const char* password : {"secret", " x ", "", "abcdefghijklmnopqrstuvwxyz"}) {
    SCOPED_TRACE(password);
    Guarded wide(kCryptnameUcSize);
    pencrypt(kCryptnameUcSize, wide.data(), U(password).data());
    EXPECT_TRUE(wide.guard_intact());
    EXPECT_EQ(24u, uc_strlen(wide.data()));
    std::string crypt = Scrambled(password);
    EXPECT_EQ(crypt, S(wide.data()));

    Guarded from_wide(kPasswordUcSize);
    pdecrypt(kPasswordUcSize, from_wide.data(), wide.data());
    EXPECT_TRUE(from_wide.guard_intact());
    EXPECT_EQ(Restored(crypt), S(from_wide.data()));
  }
}

TEST(StoredPasswordTest, AShortOrWideCryptnameRestoresWithoutReadingPastIt) {
  // Whatever the 24 characters hold, restoring writes at most 18
  // characters and reads nothing behind the text's end.
  std::vector<UCString> shortened = U("ABC");
  Guarded out(kPasswordUcSize);
  pdecrypt(kPasswordUcSize, out.data(), shortened.data());
  EXPECT_TRUE(out.guard_intact());
  EXPECT_LE(uc_strlen(out.data()), 18u);
  std::vector<UCString> wide = uctext::Units({0x100, 0x41, 0x42});
  pdecrypt(kPasswordUcSize, out.data(), wide.data());
  EXPECT_TRUE(out.guard_intact());
}

}  // namespace
