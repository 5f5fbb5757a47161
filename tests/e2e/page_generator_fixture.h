// The page generator's commands against the stand-in kernel: the fixture
// that starts the kernel with its logins below a temporary spool root,
// fills the parameter list (the default database, the pools, the document
// root, the log), starts the command library as the CGI program does, runs
// tags through GenStmt on a recording output handle and ends the page as
// the template run does; with the tables made through the gateway's own
// layer, the rows as the kernel's SQLite file holds them, the log and the
// kernel's orders.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/log.h"
#include "gateway/base/status.h"
#include "gateway/base/tests/parameter_list.h"
#include "gateway/base/tests/recording_output.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/command_library.h"
#include "gateway/commands/page_state.h"
#include "gateway/commands/tag_commands.h"
#include "gateway/db/connection.h"
#include "gateway/forms/template_tags.h"
#include "testing/kernel_process.h"
#include "testing/rte_support.h"
#include "testing/test_support.h"

namespace page_fixture {

using lorva_test::KernelProcess;
using lorva_test::ScopedEnv;
using lorva_test::TempDir;
using recording_output::RecordingOutput;
using recording_output::uc_narrow;
using recording_output::uc_text;

constexpr uint16_t kErr = 1002;
inline constexpr char kUser[] = "PGUSER";
inline constexpr char kPassword[] = "PGSECRET";
inline constexpr char kOtherUser[] = "OTHER";
inline constexpr char kOtherPassword[] = "OTHERPW";
inline constexpr char kDb[] = "LORVADB";

using parameter_list::SetParameters;

// What one tag gave: GenStmt's result and message, and the bytes it wrote.
struct TagRun {
  int result = 0;
  std::string message;
  std::string page;
};

class PageGenerator : public ::testing::Test {
 protected:
  TempDir dir;
  std::string spool = dir.path() + "/spool/";
  ScopedEnv spool_env{"DBSPOOL", spool};
  ScopedEnv root_env{"DBROOT", dir.path()};
  ScopedEnv home_env{"HOME", dir.path()};
  ScopedEnv ini_env{"LORVAINI", dir.path()};
  ScopedEnv options_env{"SQLOPT", nullptr};
  ScopedEnv serverdb_env{"SERVERDB", nullptr};
  ScopedEnv dbname_env{"DBNAME", nullptr};
  ScopedEnv port_env{"DBPORT", nullptr};
  ScopedEnv sockets_env{"DBSOCKETS", nullptr};
  ScopedEnv trace_env{"APITRACE", nullptr};
  ScopedEnv trace_level_env{"APITRLVL", nullptr};
  KernelProcess kernel;
  RecordingOutput out;
  GenPgState state{};
  bool started = false;
  std::map<std::string, std::string> pars;

  void SetUp() override {
    lorva_test::use_diag_file();
    mkdir(dir.file("www").c_str(), 0755);
    mkdir(dir.file("templates").c_str(), 0755);
    pars = {{"MaxSessions", "4"},
            {"MaxKeepDefaultSessions", "2"},
            {"serverdb", kDb},
            {"user", kUser},
            {"password", kPassword},
            {"httproot", dir.file("www")},
            {"LorVaLog", dir.file("gw.log")}};
  }
  void TearDown() override { Stop(); }

  // Starts the kernel (with `extra` switches) and the command library on
  // the parameters in `pars`.
  void Start(const std::vector<std::string>& extra = {}) {
    dir.write("logins", std::string(kUser) + " " + kPassword + "\n" + kOtherUser + " " +
                            kOtherPassword + "\n");
    chmod(dir.file("logins").c_str(), 0600);
    std::vector<std::string> args = {"--data", dir.file("data"), "--logins", dir.file("logins"),
                                     "--log", dir.file("kernel.log")};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(kDb);
    ASSERT_TRUE(kernel.start(spool, args));
    mkdir((spool + "config").c_str(), 0700);
    dir.write("spool/config/odbc.ini", std::string("[lorva]\nServerDB = ") + kDb + "\n");
    SetParameters(pars);
    LorVaStatReset();
    UCString err[kErr] = {0};
    LorVaLogInit("LORVA CGI", 0, sizeof err, err);
    ASSERT_EQ(1, CmdInit(sizeof err, err)) << uc_narrow(err);
    InitGenPgState(&state, out.handle());
    started = true;
  }
  // Ends the page, the library, the log and the kernel.
  void Stop() {
    if (started) {
      GenPgEndPage(&state);
      CmdExit();
      LorVaLogExit();
      SetParameters({});
      started = false;
    }
    if (kernel.running()) kernel.stop();
  }

  // Runs one tag with `text` as its substituted text.
  TagRun Tag(int32_t command, const std::string& text, uint32_t row_limit = 100,
             int debug = 0) {
    std::vector<UCString> t = uc_text(text);
    UCString err[kErr] = {0};
    TagRun run;
    run.result = GenStmt(command, t.data(), dir.file("templates").c_str(), debug, row_limit,
                         &state, sizeof err, err);
    run.message = uc_narrow(err);
    run.page = out.take();
    return run;
  }
  // The bytes a tag wrote; the tag must succeed.
  std::string Page(int32_t command, const std::string& text, uint32_t row_limit = 100) {
    TagRun run = Tag(command, text, row_limit);
    EXPECT_EQ(1, run.result) << run.message;
    return run.page;
  }
  // Sets an option text of the state through its tag.
  void Option(int32_t command, const std::string& text) {
    EXPECT_EQ(1, Tag(command, text).result);
  }

  // Runs statements on the default database through the gateway's own
  // layer and commits them.
  void Sql(const std::vector<std::string>& statements) {
    Connection* connection = nullptr;
    UCString err[kErr] = {0};
    ASSERT_EQ(1, CmdConnect(&connection, nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof err, err))
        << uc_narrow(err);
    for (const std::string& s : statements) {
      std::vector<UCString> t = uc_text(s);
      EXPECT_EQ(1, DbSql(connection, t.data(), nullptr, sizeof err, err))
          << s << ": " << uc_narrow(err);
    }
    EXPECT_EQ(1, DbTransaction(connection, 1, sizeof err, err)) << uc_narrow(err);
    CmdDisconnect(connection);
  }

  // The rows of a query on the kernel's SQLite file, each as its values
  // joined by '|' (NULL as "NULL").
  std::vector<std::string> Rows(const std::string& query) {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open_v2(dir.file(std::string("data/") + kDb + ".db").c_str(),
                                         &db, SQLITE_OPEN_READONLY, nullptr));
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr))
        << sqlite3_errmsg(db);
    while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i > 0) row += "|";
        const unsigned char* v = sqlite3_column_text(stmt, i);
        row += v != nullptr ? reinterpret_cast<const char*>(v) : "NULL";
      }
      rows.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  // The gateway's log lines, each without its time stamp: "LORVA CGI: text".
  std::vector<std::string> LogLines() const {
    std::istringstream in(lorva_test::read_file(dir.file("gw.log")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const size_t stamp = line.find("] ");
      lines.push_back(stamp != std::string::npos ? line.substr(stamp + 2) : line);
    }
    return lines;
  }

  // The kernel's orders (lorva_test::kernel_orders).
  std::vector<std::string> Orders() const {
    return lorva_test::kernel_orders(dir.file("kernel.log"));
  }
};

}  // namespace page_fixture
