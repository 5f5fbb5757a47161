// Fuzz target over the user-key file: arbitrary contents of $HOME/.XUSER
// read by index and by key, an entry stored into them and read back, in
// the per-call and in the held-open mode.
//
// Input: a byte of flags (bit 0: page 0 names this process's effective user,
// so that the file is not refused as another user's; bit 1: the held-open
// mode), the entry to store (160 bytes as the file holds them), then the
// file's contents (the rest; an empty rest means no file).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/name_scrambler.h"
#include "client/rte/user_key_file.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Home {
  FuzzDir dir;
  std::string owner;  // page 0 for this process's effective user
  Home() {
    fuzz_check(setenv("HOME", dir.path().c_str(), 1) == 0);
    fuzz_check(setenv("SQLADIAG", "/dev/null", 1) == 0);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.18ld", static_cast<long>(geteuid()));
    cryptname c;
    sql21put_name(digits, &c);
    owner.assign(4, '\0');
    for (int i = 0; i < 6; ++i) {
      char field[20];
      sql21write_crypt(c.word[i], field);
      owner.append(field, 20);
    }
    owner.resize(sql13_page_size, '\0');
  }
};

bool same_fields(const xuser_entry& a, const xuser_entry& b) {
  return std::memcmp(a.xu_key, b.xu_key, sizeof a.xu_key) == 0 &&
         std::memcmp(a.xu_servernode, b.xu_servernode, sizeof a.xu_servernode) == 0 &&
         std::memcmp(a.xu_user, b.xu_user, sizeof a.xu_user) == 0 &&
         std::memcmp(a.xu_password, b.xu_password, sizeof a.xu_password) == 0 &&
         std::memcmp(a.xu_sqlmode, b.xu_sqlmode, sizeof a.xu_sqlmode) == 0 &&
         a.xu_cachelimit == b.xu_cachelimit && a.xu_timeout == b.xu_timeout &&
         a.xu_isolation == b.xu_isolation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Home home;
  FuzzInput input(data, size);
  const uint8_t flags = input.byte();
  std::vector<uint8_t> stored = input.bytes(sql13_entry_size);
  stored.resize(sql13_entry_size, ' ');
  std::vector<uint8_t> contents = input.rest();
  if ((flags & 1) && !contents.empty()) {
    if (contents.size() < home.owner.size()) contents.resize(home.owner.size(), 0);
    std::memcpy(contents.data(), home.owner.data(), home.owner.size());
  }
  const std::string path = home.dir.file(".XUSER");
  unlink(path.c_str());
  if (!contents.empty()) home.dir.write(".XUSER", contents.data(), contents.size());

  char errtext[40];
  uint8_t ok = 0;
  const bool held = flags & 2;
  if (held) sqlxuopenuser(errtext, &ok);

  xuser_entry e;
  for (int16_t index = 0; index <= sql13_max_entries + 1; ++index) {
    sqlindexuser(index, &e, errtext, &ok);
    if (ok == 1) {
      xuser_entry by_key = e;
      sqlgetuser(&by_key, errtext, &ok);
    }
  }
  xuser_entry put;
  sql13_decode_entry(stored.data(), &put);
  sqlputuser(&put, errtext, &ok);
  if (ok == 1) {
    xuser_entry got;
    std::memcpy(got.xu_key, put.xu_key, sizeof got.xu_key);
    sqlgetuser(&got, errtext, &ok);
    fuzz_check(ok == 1 && same_fields(put, got));
  }
  if (held) sqlxucloseuser(errtext, &ok);
  return 0;
}
