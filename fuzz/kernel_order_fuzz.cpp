// Fuzz target over the stand-in kernel's order handling: the order decoder,
// the dispatch by message type and statement kind, the dialect's tables and
// the replies, on a real SQLite database in a temporary folder.
//
// Input: one byte of flags (bit 0: the session starts with a sound
// CONNECT), then orders, each a 16-bit little-endian length and that many
// bytes (cut to what is left). Each order goes to the handler in a buffer
// of exactly its size; each reply must lie within its room and its header's
// lengths must add up to its bytes.
//
// Parse ids differ from run to run, so an input names them by place: 12
// bytes at the start of an order's text or variable part that are all 0xEE
// but for the kind byte (index 10) become the parse id of the last sound
// parse reply, 0xED the one before it, with the kind byte as the input
// gives it. So seeds reach execute, fetch, describe and DROP PARSEID.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "client/support/password_scramble.h"
#include "kernel/sql_handler.h"

namespace {

constexpr size_t kIdSize = 12;

struct Fixture {
  std::string root;
  OrderHandler handler{};
  uint8_t ids[2][kIdSize] = {};  // the last parse id, the one before
  Fixture() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/kernel-order-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    root = pattern;
    SqlKernelSettings settings;
    settings.database_path = database_file(root + "/data", "FUZZ");
    settings.logins = {{"FUZZ", "fuzz"}};
    settings.lock_timeout_ms = 0;
    std::string error;
    if (!prepare_database(root + "/data", settings.database_path, &error)) abort();
    handler = sql_order_handler(settings);
  }
  ~Fixture() {
    for (const char* f : {"/data/FUZZ.db-wal", "/data/FUZZ.db-shm", "/data/FUZZ.db"})
      unlink((root + f).c_str());
    rmdir((root + "/data").c_str());
    rmdir(root.c_str());
  }
};

void check(bool ok) {
  if (!ok) abort();
}

// Puts a parse id in place of its placeholder at `at` (see above).
void name_parse_id(const Fixture& f, uint8_t* at) {
  for (int which = 0; which < 2; ++which) {
    const uint8_t mark = which == 0 ? 0xEE : 0xED;
    bool placeholder = true;
    for (size_t i = 0; i < kIdSize; ++i) placeholder = placeholder && (i == 10 || at[i] == mark);
    if (!placeholder) continue;
    const uint8_t kind = at[10];
    std::memcpy(at, f.ids[which], kIdSize);
    at[10] = kind;
    return;
  }
}

void run(Fixture& f, void* session, const uint8_t* bytes, size_t len) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[len > 0 ? len : 1]);
  if (len > 0) std::memcpy(exact.get(), bytes, len);
  if (len >= order_header::kSize) {
    const size_t text = get_le16(exact.get() + order_header::kTextLength);
    const size_t var = get_le16(exact.get() + order_header::kVarLength);
    if (text >= kIdSize && order_header::kSize + kIdSize <= len)
      name_parse_id(f, exact.get() + order_header::kSize);
    if (var >= kIdSize && order_header::kSize + text + kIdSize <= len)
      name_parse_id(f, exact.get() + order_header::kSize + text);
  }
  static uint8_t reply[kMaxOrder];
  std::atomic<bool> cancelled{false};
  OrderAnswer a =
      f.handler.handle(f.handler.ctx, session, exact.get(), len, reply, sizeof reply, &cancelled);
  check(a.length <= sizeof reply);
  if (a.action == OrderAction::kClose) {
    check(len < order_header::kSize);
    return;
  }
  check(a.length >= order_header::kSize);
  const size_t text = get_le16(reply + order_header::kTextLength);
  const size_t var = get_le16(reply + order_header::kVarLength);
  check(order_header::kSize + text + var == a.length);
  const int16_t type = static_cast<int16_t>(get_le16(exact.get() + order_header::kMessageType));
  const int16_t code = static_cast<int16_t>(get_le16(reply + order_header::kReturnCode));
  if ((type == 1 || type == 27) && code == 0 && var >= kIdSize) {
    std::memcpy(f.ids[1], f.ids[0], kIdSize);
    std::memcpy(f.ids[0], reply + order_header::kSize + text, kIdSize);
  }
}

// CONNECT as the client sends it, with the fixture's login.
void connect(Fixture& f, void* session) {
  std::string text = "CONNECT \"FUZZ              \" IDENTIFIED BY :A";
  uint8_t order[20 + 64 + 44] = {};
  order[1] = 2;
  put_le16(order + order_header::kMessageType, 23);
  put_le16(order + order_header::kTextLength, static_cast<uint16_t>(text.size()));
  put_le16(order + order_header::kVarLength, 44);
  std::memcpy(order + 20, text.data(), text.size());
  uint8_t* var = order + 20 + text.size();
  char password[18];
  std::memset(password, ' ', sizeof password);
  std::memcpy(password, "FUZZ", 4);
  s02encrypt(password, var + 1);
  var[25] = ' ';
  std::memset(var + 26, ' ', 18);
  run(f, session, order, 20 + text.size() + 44);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  if (size == 0) return 0;
  void* session = fixture.handler.open(fixture.handler.ctx, "session fuzz");
  if (data[0] & 1) connect(fixture, session);
  size_t at = 1;
  while (at + 2 <= size) {
    size_t len = get_le16(data + at);
    at += 2;
    if (len > size - at) len = size - at;
    run(fixture, session, data + at, len);
    at += len;
  }
  fixture.handler.close(fixture.handler.ctx, session);
  return 0;
}
