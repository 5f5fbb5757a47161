// The session table joins the process start and finish by itself: a program
// that calls only sqlinit, sqlaconnect and sqlfinish (nothing of the table's
// own set-up) gets an initialised table and its sessions released at the
// finish. This program names no set-up call of the table on purpose, so
// that a registration the linker could drop would show here.
#include <gtest/gtest.h>

#include <string>

#include "client/rte/blank_fields.h"
#include "client/rte/process.h"
#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

int releases = 0;

uint8_t s_connect(sql03_connection_record*, uint8_t, char*) { return 0; }
uint8_t s_release(sql03_connection_record*, char*) { return ++releases, 0; }
uint8_t s_other(sql03_connection_record*, char*) { return 0; }

const sql03_protocol_ops kCounting = {"scripted", s_connect, s_release, s_other, s_other,
                                      s_other,    s_other,   s_other,   nullptr};

const std::string component = "R" + std::string(63, ' ');
const std::string node(64, ' ');
const std::string db = "DB1" + std::string(15, ' ');

lorva_test::ChildEnv child_env(const lorva_test::TempDir& dir) {
  lorva_test::ChildEnv env;
  env.set = {{"SQLADIAG", dir.file("diag")}, {"DBSPOOL", dir.path()}};
  env.unset = {"DBSOCKETS"};
  return env;
}

// Connects once; the reference, with the result and text behind a "|".
std::string connect_once() {
  int32_t reference = 0;
  char errtext[40];
  uint8_t result = 99;
  sqlaconnect(0, node.data(), db.data(), 0, &reference, errtext, &result);
  char text[41];
  sql47_ptoc(text, errtext, 40);
  return std::to_string(reference) + "|" + std::to_string(result) + "|" + text;
}

TEST(SessionStart, StartAndFinishOfTheProcessReachTheTable) {
  lorva_test::TempDir dir;
  auto r = lorva_test::run_in_child(
      []() -> int {
        sql03_set_protocol(sql03_protocol_local, &kCounting);
        sqlinit(component.c_str(), nullptr);
        if (connect_once() != "1|0|") return 2;
        if (connect_once() != "2|0|") return 3;
        sqlfinish(0);
        return releases == 2 ? 0 : 10 + releases;
      },
      child_env(dir));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

TEST(SessionStart, WithoutStartTheTableHasNoFreeSession) {
  lorva_test::TempDir dir;
  auto r = lorva_test::run_in_child(
      []() -> int {
        sql03_set_protocol(sql03_protocol_local, &kCounting);
        std::string got = connect_once();
        return got == "-1|1|too many sessions in this application" ? 0 : 2;
      },
      child_env(dir));
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
