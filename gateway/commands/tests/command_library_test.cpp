// The command library's start and end over the fake driver: the sizes of
// the two pools from the parameter file, the refusals, the status variables
// set at the start and published at the end, and every pooled session
// closed at the end.
#include "gateway/commands/command_library.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/commands/command_connection.h"
#include "gateway/commands/session_pool.h"
#include "gateway/commands/status_reader.h"
#include "gateway/commands/tests/library_fixture.h"

namespace {

using library_fixture::kErr;
using library_fixture::LibraryTest;
using library_fixture::S;
using library_fixture::U;

// Starts and ends the command library against a fake ODBC driver and compares its globals with
// what the parameter file asked for. A test sets the parameters, calls CmdInit directly or through
// Start, then looks at the pools, the two initialized flags, the status variables and the driver's
// call counts. The library is global state, so a start inside a loop or sequence is undone by
// CmdExit or, after a refusal, by DbExit before the next one.
TEST_F(LibraryTest, PoolSizesFromTheParameterFile) {
  struct Case {
    const char* max_sessions;
    const char* keep_default;
    int result;
    size_t def, oth;
  };
  // The default pool gets the smaller of the two numbers and the other pool what is left of
  // MaxSessions: " +4" and "2x" read as 4 and 2, giving 2 and 2. 65535 sessions are still accepted
  // and 65536 refused.
  const Case cases[] = {
      {"2", "1", 1, 1, 1},
      {"1", "1", 1, 1, 0},
      {"1", "5", 1, 1, 0},   // the default pool gets at most MaxSessions
      {"abc", "1", 1, 0, 0},  // no digits: 0
      {"3", "0", 1, 0, 3},
      {" +4", "2x", 1, 2, 2},
      {"65535", "0", 1, 0, 65535},
      {"-1", "1", 0, 0, 0},   // 4294967295 sessions
      {"65536", "0", 0, 0, 0},
      {"70000", "65536", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.max_sessions) + ", " + c.keep_default);
    ASSERT_EQ(c.result, Start(c.max_sessions, c.keep_default)) << message;
    if (c.result == 0) {
      EXPECT_EQ("Malloc failed.", message);
      EXPECT_EQ(0u, CmdInitialized);
      EXPECT_EQ(0u, ParserInitialized);
      EXPECT_EQ(nullptr, DefSessionPool);
      EXPECT_EQ(nullptr, OthSessionPool);
      EXPECT_NE(0, MyEnv.henv);  // left to the caller, who ends the process
      // A refused start leaves the environment allocated, so it is freed here for the next row.
      DbExit(0, nullptr);
      continue;
    }
    EXPECT_EQ(c.def, MaxNoOfDefSessions);
    EXPECT_EQ(c.oth, MaxNoOfOthSessions);
    EXPECT_EQ(c.def > 0, DefSessionPool != nullptr);
    EXPECT_EQ(c.oth > 0, OthSessionPool != nullptr);
    // A new slot is free but not connected: sessions are opened on demand, not at the start.
    for (size_t i = 0; i < c.def; ++i) {
      const PoolSlot& s = DefSessionPool[i];
      EXPECT_TRUE(s.free == 1 && s.connected == 0 && s.occupied == 0 && s.waiters == 0 &&
                  s.connection == nullptr);
    }
    EXPECT_EQ(1u, CmdInitialized);
    EXPECT_EQ(1u, ParserInitialized);
    // Ends the library so that the next row builds its pools from nothing.
    EXPECT_EQ(1, CmdExit());
  }
}

TEST_F(LibraryTest, StartFailuresLeaveTheParserOff) {
  // Leaves out one parameter at a time, so the message shows which one was missed.
  library_fixture::SetParameters({{"MaxKeepDefaultSessions", "1"}});
  UCString err[kErr] = {0};
  EXPECT_EQ(0, CmdInit(kErr, err));
  EXPECT_EQ("Parameter not found (retrieving `MaxSessions').", S(err));
  EXPECT_EQ(0u, ParserInitialized);
  DbExit(0, nullptr);

  library_fixture::SetParameters({{"MaxSessions", "1"}});
  EXPECT_EQ(0, CmdInit(kErr, err));
  EXPECT_EQ("Parameter not found (retrieving `MaxKeepDefaultSessions').", S(err));
  EXPECT_EQ(0u, ParserInitialized);
  DbExit(0, nullptr);

  // The environment comes first: its failure is the start's.
  fake_odbc::answer("SQLAllocEnv", SQL_ERROR);
  // Both parameters are valid here, so the scripted driver error is the one cause of failure. No
  // environment was allocated, and no DbExit follows.
  library_fixture::SetParameters(library_fixture::Pools("2", "1"));
  EXPECT_EQ(0, CmdInit(kErr, err));
  EXPECT_EQ(0u, ParserInitialized);
  EXPECT_EQ(0u, CmdInitialized);
}

TEST_F(LibraryTest, StatusVariablesSetAtTheStart) {
  // A value other than 0 makes a reset by the start visible; HttpRequests is then put back to
  // unset for contrast.
  for (int i = 0; i < kLorVaStatCount; ++i) LorVaStatSet(i, 77);
  LorVaStat[kStatHttpRequests] = LorVaStatEntry{0, 0};
  ASSERT_EQ(1, Start("2", "1")) << message;
  // Walks a range of indexes, so it relies on the order of the kStat constants between these two.
  for (int i = kStatDefaultSessions; i <= kStatMaxWaitCountOnDefSession; ++i) {
    EXPECT_EQ(1u, LorVaStat[i].set) << i;
    EXPECT_EQ(0u, LorVaStat[i].value) << i;
  }
  EXPECT_EQ(0u, LorVaStat[kStatHttpRequests].set);
  EXPECT_EQ(77u, LorVaStat[kStatLorVAMode].value);  // the log's, untouched
  UCString out[40];
  UCString err[200];
  // The lower-case name checks that case is ignored. The value is 0 although MaxSessions is 2,
  // because the sizes are published at the end, not at the start.
  ASSERT_EQ(1, CmdLorVAStatus(U("maxsessions").data(), sizeof out, out, sizeof err, err));
  EXPECT_EQ("0", S(out));
  EXPECT_EQ(0, CmdLorVAStatus(U("HttpRequests").data(), sizeof out, out, sizeof err, err));
  EXPECT_EQ("LorVa status variable (HttpRequests) not set", S(err));
}

TEST_F(LibraryTest, ExitPublishesTheStatisticsAndClosesEverySlot) {
  // Three sessions with one kept for the default database: pools of 1 and 2.
  ASSERT_EQ(1, Start("3", "1")) << message;
  Connection* def = nullptr;
  Connection* oth1 = nullptr;
  Connection* oth2 = nullptr;
  Connection* refused = nullptr;
  UCString err[kErr] = {0};
  // NULL connection values select the default database and so the default pool.
  ASSERT_EQ(1, CmdConnect(&def, nullptr, nullptr, nullptr, nullptr, nullptr, kErr, err))
      << S(err);
  ASSERT_EQ(1, CmdDisconnect(def));  // given back, still connected
  ASSERT_EQ(1, CmdConnect(&oth1, nullptr, nullptr, U("DB1").data(), U("U1").data(),
                          U("p").data(), kErr, err))
      << S(err);
  ASSERT_EQ(1, CmdConnect(&oth2, nullptr, nullptr, U("DB2").data(), U("U2").data(),
                          U("p").data(), kErr, err))
      << S(err);
  // Both slots of the other pool are in use, so a third login is refused. It is the one request
  // here that finds no slot, in line with the 1 expected of kStatTotWaitCount.
  EXPECT_EQ(0, CmdConnect(&refused, nullptr, nullptr, U("DB3").data(), U("U3").data(),
                          U("p").data(), kErr, err));
  // The default session counts although it was given back, since it stays connected.
  EXPECT_EQ(3u, fake_odbc::connections());
  EXPECT_EQ(3u, Stat(kStatSessions));

  // oth1 and oth2 are still in use at this point; the exit has to close them as well.
  EXPECT_EQ(1, CmdExit());
  EXPECT_EQ(0u, CmdInitialized);
  EXPECT_EQ(0u, ParserInitialized);
  // Every pooled session closed (rolling back), the environment freed.
  EXPECT_EQ(3u, fake_odbc::count("SQLDisconnect"));
  EXPECT_EQ(0u, fake_odbc::connections());
  EXPECT_EQ(0u, fake_odbc::environments());
  EXPECT_EQ(nullptr, DefSessionPool);
  EXPECT_EQ(nullptr, OthSessionPool);
  EXPECT_EQ(0, MyEnv.henv);
  EXPECT_EQ(0u, Stat(kStatSessions));
  EXPECT_EQ(1u, Stat(kStatDefaultSessions));  // not lowered
  // The published entries, each marked set.
  struct Published {
    int index;
    uint32_t value;
  };
  // 1 and 3 are the two parameters, 2 and 1 the resulting split of the pools.
  const Published published[] = {
      {kStatMaxDefaultSessions, 1},  {kStatMaxSessions, 3},
      {kStatMaxWaitCountOnDefSession, 0}, {kStatMaxWaitCountOnOthSession, 0},
      {kStatMaxWaitTimeOnDefSession, 0},  {kStatMaxWaitTimeOnOthSession, 0},
      {kStatTotWaitCount, 1},        {kStatMaxNoOfOthSessions, 2},
      {kStatMaxNoOfDefSessions, 1},
  };
  for (const Published& p : published) {
    EXPECT_EQ(1u, LorVaStat[p.index].set) << LorVaStatNames[p.index];
    EXPECT_EQ(p.value, LorVaStat[p.index].value) << LorVaStatNames[p.index];
  }
  // The exit publishes its own entries and leaves this one unset.
  EXPECT_EQ(0u, LorVaStat[kStatHttpRequests].set);
}

}  // namespace
