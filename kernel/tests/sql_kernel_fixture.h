// The stand-in kernel on SQLite as a child process for a test, with the
// logins file, the data directory and a TCP port below a temporary
// directory, and the sessions, log and database look-ups the kernel's
// tests share.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kernel/tests/order_client.h"
#include "testing/kernel_process.h"
#include "testing/test_support.h"

inline constexpr char kLogins[] = "# user password\nDEUSER secret\nNOPASS\nmixed Pw\n";

class SqlKernelFixture : public ::testing::TestWithParam<Transport> {
 protected:
  lorva_test::TempDir dir_;
  std::string spool_ = dir_.path() + "/spool/";
  std::string data_ = dir_.path() + "/data";
  lorva_test::KernelProcess kernel_;
  int port_ = 0;

  void start(std::vector<std::string> extra = {}) {
    dir_.write("logins", kLogins);
    chmod(dir_.file("logins").c_str(), 0600);
    std::vector<std::string> args = {"--data", data_, "--logins", dir_.file("logins"), "--log",
                                     dir_.file("log"), "--tcp-port", "0", "--tcp-port-file",
                                     dir_.file("port")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("DB1");
    ASSERT_TRUE(kernel_.start(spool_, args));
    port_ = atoi(lorva_test::read_file(dir_.file("port")).c_str());
    ASSERT_GT(port_, 0);
  }
  std::unique_ptr<OrderSession> session(Transport t) {
    if (t == Transport::kLocal) return std::make_unique<LocalOrderSession>(spool_, "DB1");
    return std::make_unique<TcpOrderSession>(port_, "DB1");
  }
  std::unique_ptr<OrderSession> session() { return session(GetParam()); }
  // A session after CONNECT and SET FORMAT, as the runtime leaves it.
  std::unique_ptr<OrderSession> connected(Transport t) {
    auto s = session(t);
    EXPECT_TRUE(s->open());
    Reply r = s->order(connect_order("DEUSER", scrambled("SECRET")));
    EXPECT_EQ(r.code, 0) << r.text;
    r = s->order(make_order(23, "SET FORMAT  ANSI    "));
    EXPECT_EQ(r.code, 0) << r.text;
    return s;
  }
  std::unique_ptr<OrderSession> connected() { return connected(GetParam()); }
  std::string log() const { return lorva_test::read_file(dir_.file("log")); }
  bool wait_for_log(const std::string& text) const {
    return lorva_test::wait_until([&] { return log().find(text) != std::string::npos; });
  }
  // One value from the database as another process sees it ("" for none).
  std::string look(const std::string& sql) const {
    sqlite3* db = nullptr;
    std::string out = "(error)";
    if (sqlite3_open_v2((data_ + "/DB1.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
      sqlite3_busy_timeout(db, 5000);
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        int rc = sqlite3_step(st);
        out = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0))
                               : rc == SQLITE_DONE ? "" : "(error)";
      }
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
  }
};

