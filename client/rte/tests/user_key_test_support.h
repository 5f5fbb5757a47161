// Helpers of the tests of the user-key file and the option analysis:
// blank-padded texts and the pages of a user-key file written out by hand.
#pragma once

#include <cstdio>
#include <string>

#include "client/rte/name_scrambler.h"

namespace xuser_test {

// `s` cut or blank-padded to `width`.
inline std::string pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

inline std::string le32(int32_t v) {
  std::string s(4, '\0');
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(u >> (8 * i));
  return s;
}

// Page 0 of a user-key file owned by the effective user `uid`.
inline std::string owner_page(long uid) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.18ld", uid);
  cryptname c;
  sql21put_name(digits, &c);
  std::string page = le32(0);
  for (int i = 0; i < 6; ++i) {
    char f[20];
    sql21write_crypt(c.word[i], f);
    page.append(f, 20);
  }
  page.resize(164, '\0');
  return page;
}

}  // namespace xuser_test
