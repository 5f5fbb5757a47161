// Helpers of the tests of the user-key file, the option analysis and the
// SQL runtime's first contact: blank-padded texts, stored entries, and the
// pages of a user-key file written out by hand.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "client/rte/name_scrambler.h"
#include "client/rte/user_key_file.h"

namespace xuser_test {

// `s` cut or blank-padded to `width`.
inline std::string pad(const std::string& s, size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// A stored entry under `key` for `user`: node "storedhost", database
// "STOREDDB", cryptname bytes 'a' to 'x', mode ANSI, cache limit 500,
// time-out 60, isolation 1.
inline xuser_entry stored_entry(const std::string& key, const std::string& user) {
  xuser_entry e;
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.xu_key, pad(key, 18).data(), 18);
  std::memcpy(e.xu_servernode, pad("storedhost", 64).data(), 64);
  std::memcpy(e.xu_serverdb, pad("STOREDDB", 18).data(), 18);
  std::memcpy(e.xu_user, pad(user, 18).data(), 18);
  for (int i = 0; i < 24; ++i) e.xu_password[i] = static_cast<unsigned char>('a' + i);
  std::memcpy(e.xu_sqlmode, "ANSI    ", 8);
  e.xu_cachelimit = 500;
  e.xu_timeout = 60;
  e.xu_isolation = 1;
  return e;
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
