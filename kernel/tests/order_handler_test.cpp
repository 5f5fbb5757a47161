// The SQLite order handler called in-process, as the transports call it:
// the sound orders of a session, then many orders made from them by cutting,
// stretching and overwriting their bytes. Whatever comes, the reply stays
// within its room and its header's lengths add up to its bytes, or the
// session is closed; the handler never reads past the order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/sql_handler.h"
#include "kernel/tests/order_client.h"
#include "testing/test_support.h"

namespace {

struct InProcess : ::testing::Test {
  lorva_test::TempDir dir;
  OrderHandler handler{};
  void SetUp() override {
    SqlKernelSettings settings;
    settings.database_path = database_file(dir.file("data"), "DB1");
    settings.logins = {{"DEUSER", "secret"}};
    std::string error;
    ASSERT_TRUE(prepare_database(dir.file("data"), settings.database_path, &error)) << error;
    handler = sql_order_handler(settings);
  }
  // Hands `order` over in a buffer of exactly its size, so that the
  // sanitizer sees any read past it.
  OrderAnswer run(void* session, const Bytes& order, std::vector<uint8_t>* reply,
                  size_t cap = kMaxOrder) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[order.size() + 1]);
    std::memcpy(exact.get(), order.data(), order.size());
    reply->assign(cap, 0);
    std::atomic<bool> cancelled{false};
    OrderAnswer a = handler.handle(handler.ctx, session, exact.get(), order.size(), reply->data(),
                                   cap, &cancelled);
    EXPECT_LE(a.length, cap);
    reply->resize(a.length);
    return a;
  }
};

TEST_F(InProcess, MangledOrdersGetSoundRepliesOrAClosedSession) {
  const std::vector<Bytes> seeds = {
      connect_order("DEUSER", scrambled("secret")),
      make_order(23, "SET FORMAT  ANSI    "),
      statement("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME CHAR(10))"),
      statement("INSERT INTO T VALUES (1, 'a')"),
      statement("SELECT * FROM T WHERE NAME = 'a '"),
      statement("SUBTRANS BEGIN"),
      statement("SUBTRANS ROLLBACK"),
      make_order(0, "DROP PARSEID        ", Bytes(12, 1)),
      make_order(1, "SELECT * FROM T "),
      make_order(2, "123456789012"),
      make_order(29, "", Bytes(40, 0)),
      statement("COMMIT WORK"),
      statement("ROLLBACK WORK RELEASE"),
  };
  std::mt19937 random(20261219);
  int closed = 0, answered = 0;
  for (int round = 0; round < 3000; ++round) {
    void* session = handler.open(handler.ctx, "session fuzz");
    std::vector<uint8_t> reply;
    // Half of the rounds work on a connected session.
    if (round % 2 == 0) {
      ASSERT_EQ(run(session, seeds[0], &reply).action, OrderAction::kReply);
    }
    Bytes order = seeds[random() % seeds.size()];
    switch (random() % 4) {
      case 0:  // cut
        order.resize(random() % (order.size() + 1));
        break;
      case 1:  // stretched by bytes of any value
        for (unsigned n = random() % 64; n > 0; --n) order.push_back(static_cast<uint8_t>(random()));
        break;
      case 2:  // a header field overwritten
        if (order.size() >= 20) order[random() % 20] = static_cast<uint8_t>(random());
        break;
      default:  // any byte overwritten, a few times
        for (int n = 0; n < 3 && !order.empty(); ++n)
          order[random() % order.size()] = static_cast<uint8_t>(random());
    }
    const size_t cap = random() % 8 == 0 ? 20 + random() % 40 : kMaxOrder;
    OrderAnswer a = run(session, order, &reply, cap);
    if (a.action == OrderAction::kClose) {
      EXPECT_LT(order.size(), 20u);
      ++closed;
    } else {
      ++answered;
      ASSERT_GE(reply.size(), 20u);
      Reply r = parse_reply(reply, a.transport_code);
      EXPECT_EQ(20u + static_cast<size_t>(r.text_len) + static_cast<size_t>(r.var_len),
                reply.size());
      EXPECT_EQ(r.swap_kind, 2);
      EXPECT_EQ(a.transport_code, 0);
    }
    handler.close(handler.ctx, session);
  }
  EXPECT_GT(closed, 0);
  EXPECT_GT(answered, 1000);
}

TEST_F(InProcess, ARoomTooSmallForTheReplyCutsItWithoutPassingIt) {
  void* session = handler.open(handler.ctx, "session small");
  std::vector<uint8_t> reply;
  run(session, connect_order("DEUSER", scrambled("secret")), &reply);
  OrderAnswer a = run(session, statement("SELECT * FROM NOTHERE"), &reply, 30);
  EXPECT_EQ(a.length, 30u);
  Reply r = parse_reply(reply, 0);
  EXPECT_EQ(r.code, -4004);
  EXPECT_EQ(r.text, "POS(15) UN");
  handler.close(handler.ctx, session);
}

}  // namespace
