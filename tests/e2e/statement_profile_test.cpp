// Statement profiling against the real stand-in kernel over local IPC, as
// the runtime options R switch it on: the SYSPROFILE orders in the
// kernel's log, and the rows they leave in the database file: the table
// created by the first statement that finds it missing, one row per
// statement with its run count, a program name and a statement that hold
// single quotes, and the program's rows deleted again at the first connect
// of a new context.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "client/rte/session.h"
#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/runtime_calls.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace {

using lorva_test::KernelProcess;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;

std::string padded(const std::string& s, size_t width) {
  std::string p = s.substr(0, width);
  p.resize(width, ' ');
  return p;
}

// One row of SYSPROFILE as the database file holds it.
struct ProfileRow {
  std::string user, program, module, language, parsid, statement, rundate;
  int64_t lineno = -1, runcount = -1;
  double seconds = -1;
};

class StatementProfileE2e : public ::testing::Test {
 protected:
  TempDir dir;
  ScopedEnv spool_env{"DBSPOOL", dir.path() + "/spool/"};
  ScopedEnv root_env{"DBROOT", dir.path()};
  ScopedEnv diag_env{"SQLADIAG", dir.path() + "/appldiag"};
  ScopedEnv home_env{"HOME", dir.path()};
  ScopedEnv options_env{"SQLOPT", "-R"};
  ScopedEnv port_env{"DBPORT", nullptr};
  ScopedEnv sockets_env{"DBSOCKETS", nullptr};
  KernelProcess kernel;
  sqlcatype* ca = nullptr;
  const runtime_calls* rt = current_runtime_calls();

  void SetUp() override {
    dir.write("logins", "DEUSER SECRET\n");
    chmod(dir.file("logins").c_str(), 0600);
    ASSERT_TRUE(kernel.start(dir.path() + "/spool/",
                             {"--data", dir.file("data"), "--logins", dir.file("logins"), "--log",
                              dir.file("log"), "LORVADB"}));
  }
  void TearDown() override {
    finish();
    sql03_finish();
    sql03_reset_for_tests();
    sql03_init();
    kernel.stop();
  }
  // A context as the driver makes one, with the program name it gives.
  void open_context(const char* program) {
    ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    ASSERT_EQ(1, ok);
    ca->sqlcaxa.xa_language = language_call;
    p01xcheck(ca, &ca->sqlcaxa);
    ASSERT_EQ(0, ca->sqlcode) << message();
    ASSERT_EQ(0, ca->areas.options->profile_kind);  // the option R
    std::memset(ca->sqlcaxa.xa_prog_name, ' ', sizeof ca->sqlcaxa.xa_prog_name);
    std::memcpy(ca->sqlcaxa.xa_prog_name, program, std::strlen(program));
    ca->sqlcaxa.xa_prog_length = static_cast<int16_t>(std::strlen(program));
  }
  void finish() {
    if (ca == nullptr) return;
    if (ca->areas.packet != nullptr) rt->p10finish(ca);
    std::free(ca);
    ca = nullptr;
  }
  std::string message() const {
    std::string m(ca->sqlerrmc, static_cast<size_t>(ca->sqlerrml));
    return m.substr(0, m.find_last_not_of(' ') + 1);
  }
  void connect() {
    char node[64] = {};
    char db[18] = "LORVADB";
    char user[18] = "DEUSER";
    const char statement[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
    rt->p10connect(ca, 1, node, db, sizeof statement - 1, statement, user, "SECRET");
    ASSERT_EQ(0, ca->sqlcode) << message() << "\n" << lorva_test::read_file(dir.file("log"));
  }
  void direct(const std::string& statement) {
    rt->sqclstm(ca, 1, static_cast<int16_t>(statement.size()), statement.c_str());
    EXPECT_EQ(0, ca->sqlcode) << statement << ": " << message();
  }
  // The rows of SYSPROFILE that are committed, by their statement.
  std::vector<ProfileRow> rows() const {
    std::vector<ProfileRow> out;
    sqlite3* db = nullptr;
    const std::string path = dir.file("data") + "/LORVADB.db";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db);
      sqlite3_close(db);
      return out;
    }
    sqlite3_stmt* st = nullptr;
    const char* query =
        "SELECT USERNAME, PROGNAME, MODNAME, LANGUAGE, LINENO, hex(PARSEID), STMBEGIN, RUNDATE, "
        "RUNCOUNT, SECONDS FROM SYSPROFILE ORDER BY STMBEGIN";
    if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db);
    } else {
      auto text = [st](int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t != nullptr ? std::string(reinterpret_cast<const char*>(t)) : std::string();
      };
      while (sqlite3_step(st) == SQLITE_ROW) {
        ProfileRow r;
        r.user = text(0);
        r.program = text(1);
        r.module = text(2);
        r.language = text(3);
        r.lineno = sqlite3_column_int64(st, 4);
        r.parsid = text(5);
        r.statement = text(6);
        r.rundate = text(7);
        r.runcount = sqlite3_column_int64(st, 8);
        r.seconds = sqlite3_column_double(st, 9);
        out.push_back(r);
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // The texts of the orders of message type 23 in the kernel's log.
  std::vector<std::string> profile_orders() const {
    std::istringstream in(lorva_test::read_file(dir.file("log")));
    std::vector<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
      const size_t at = line.find(" type 23 ");
      if (line.find(": order ") == std::string::npos || at == std::string::npos) continue;
      const size_t open = line.find('"', at);
      if (open != std::string::npos) seen.push_back(line.substr(open + 1));
    }
    return seen;
  }
};

std::string hex(const std::string& bytes) { return lorva_test::hex_text(bytes); }

std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[11];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

TEST_F(StatementProfileE2e, EveryStatementLeavesItsRowAndANewContextDeletesThem) {
  open_context("O'REILLY");
  connect();
  direct("CREATE TABLE T (ID INTEGER, NAME CHAR(20))");
  direct("INSERT INTO T VALUES (1, 'Smith')");
  direct("INSERT INTO T VALUES (2, 'Jones')");
  direct("UPDATE T SET NAME = 'O''Brien' WHERE ID = 1");
  direct("COMMIT WORK");
  rt->sqclrel(ca, 1);  // COMMIT WORK RELEASE keeps the COMMIT's own row too
  ASSERT_EQ(0, ca->sqlcode) << message();

  // The kernel saw the orders as the runtime wrote them: the deletion after
  // the connect, the CONNECT's UPDATE refused for want of a row and its
  // INSERT for want of the table, the CREATE, and the INSERT again.
  const std::vector<std::string> orders = profile_orders();
  ASSERT_GE(orders.size(), 5u);
  EXPECT_EQ(0u, orders[0].find("DELETE FROM        LOCALSYSDBA .SYSPROFILE WHERE USERNAME"));
  EXPECT_EQ(0u, orders[1].find("UPDATE LOCALSYSDBA .SYSPROFILE SET  RUNCOUNT = RUNCOUNT + 1"));
  EXPECT_EQ(0u, orders[2].find("INSERT INTO        LOCALSYSDBA .SYSPROFILE SET  USERNAME"));
  EXPECT_EQ(0u, orders[3].find("CREATE TABLE SYSPROFILE (USERNAME  CHAR  (18) KEY,"));
  EXPECT_EQ(0u, orders[4].find("INSERT INTO        LOCALSYSDBA .SYSPROFILE SET  USERNAME"));

  const std::vector<ProfileRow> r = rows();
  ASSERT_EQ(5u, r.size());
  const struct {
    std::string statement;  // its first 40 characters
    int64_t runs;
  } expected[] = {
      {"COMMIT WORK", 1},
      {"CONNECT \"DEUSER            \" IDENTIFIED", 1},
      {"CREATE TABLE T (ID INTEGER, NAME CHAR(20", 1},
      {"INSERT INTO T VALUES (1, 'Smith')", 2},  // the same first 12 characters
      {"UPDATE T SET NAME = 'O''Brien' WHERE ID ", 1},
  };
  for (size_t i = 0; i < r.size(); ++i) {
    SCOPED_TRACE(expected[i].statement);
    EXPECT_EQ(padded(expected[i].statement, 40), r[i].statement);
    EXPECT_EQ(hex(padded(expected[i].statement, 12)), r[i].parsid);
    EXPECT_EQ(expected[i].runs, r[i].runcount);
    EXPECT_EQ(padded("DEUSER", 18), r[i].user);
    EXPECT_EQ(padded("O'REILLY", 18), r[i].program);
    EXPECT_EQ(padded("", 18), r[i].module);
    EXPECT_EQ("CALL-INTERF.", r[i].language);
    EXPECT_EQ(0, r[i].lineno);
    EXPECT_EQ(today(), r[i].rundate);
    EXPECT_GE(r[i].seconds, 0.0);
  }

  // A new context of the same program: its first connect deletes the
  // program's rows, and only the CONNECT of the new context is left.
  finish();
  sql03_finish();
  sql03_reset_for_tests();
  sql03_init();
  open_context("O'REILLY");
  connect();
  rt->sqclrel(ca, 1);
  const std::vector<ProfileRow> after = rows();
  ASSERT_EQ(1u, after.size());
  EXPECT_EQ(padded("CONNECT \"DEUSER            \" IDENTIFIED", 40), after[0].statement);
  EXPECT_EQ(1, after[0].runcount);
}

}  // namespace
