// The command library's start and end (see command_library.h).
#include "gateway/commands/command_library.h"

#include <cstdlib>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/status.h"
#include "gateway/commands/session_pool.h"
#include "gateway/db/connection.h"
#include "gateway/forms/parser_switch.h"

uint32_t CmdInitialized = 0;
size_t MaxNoOfDefSessions = 0;
size_t MaxNoOfOthSessions = 0;
PoolSlot* DefSessionPool = nullptr;
PoolSlot* OthSessionPool = nullptr;
ExclHandle DbConnPoolExcl = nullptr;
uint32_t MaxWaitCountOnDefSession = 0;
uint32_t MaxWaitCountOnOthSession = 0;
uint32_t MaxWaitTimeOnDefSession = 0;
uint32_t MaxWaitTimeOnOthSession = 0;

namespace {

// Room of a parameter value.
constexpr size_t kParameterSize = 101;

// A required count from the parameter file.
int read_count(const char* key, uint32_t* count, uint16_t errmax, UCString* errbuf) {
  char text[kParameterSize];
  // On failure count stays untouched and the reader's message is already in errbuf.
  if (!IniReadPar(key, sizeof text, text, errmax, errbuf)) return 0;
  *count = strtoul32(text, nullptr);
  return 1;
}

// A pool of `count` slots, NULL for none; false when it cannot be had.
bool allocate_pool(size_t count, PoolSlot** pool) {
  *pool = nullptr;
  // Zero slots is a success with a NULL pool, so that callers can tell it from a failed
  // allocation.
  if (count == 0) return true;
  if (count > kMaxPoolSlots) return false;
  *pool = static_cast<PoolSlot*>(std::calloc(count, sizeof(PoolSlot)));
  return *pool != nullptr;
}

void free_pools() {
  std::free(DefSessionPool);
  std::free(OthSessionPool);
  DefSessionPool = nullptr;
  OthSessionPool = nullptr;
}

// Undoes a failed start but for the database environment; 0.
int init_failed() {
  // Works at any stage after ParserInit: free accepts the NULL of a pool not yet allocated, and
  // the reset pointers make a second call harmless.
  free_pools();
  ParserExit();
  return 0;
}

}  // namespace

int CmdInit(uint16_t errmax, UCString* errbuf) {
  if (!DbInit(errmax, errbuf)) return 0;
  // Returns directly rather than through init_failed, as no pool exists yet and the parser did not
  // start.
  if (!ParserInit(errmax, errbuf)) return 0;

  uint32_t max_sessions = 0;
  uint32_t keep_default = 0;
  if (!read_count("MaxSessions", &max_sessions, errmax, errbuf) ||
      !read_count("MaxKeepDefaultSessions", &keep_default, errmax, errbuf)) {
    return init_failed();
  }
  // Taking the smaller value keeps the subtraction below from wrapping. MaxSessions 10 with
  // MaxKeepDefaultSessions 4 gives pools of 4 and 6; with 20 it gives 10 and 0.
  MaxNoOfDefSessions = keep_default < max_sessions ? keep_default : max_sessions;
  MaxNoOfOthSessions = static_cast<size_t>(max_sessions) - MaxNoOfDefSessions;

  if (!allocate_pool(MaxNoOfDefSessions, &DefSessionPool) ||
      !allocate_pool(MaxNoOfOthSessions, &OthSessionPool)) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return init_failed();
  }
  if (!InitSessionPool(DefSessionPool, MaxNoOfDefSessions, errmax, errbuf) ||
      !InitSessionPool(OthSessionPool, MaxNoOfOthSessions, errmax, errbuf)) {
    return init_failed();
  }
  // The last step that can fail, so init_failed never has a created handle to release.
  if (!initexcl(&DbConnPoolExcl, errmax, errbuf)) return init_failed();

  for (int i = kStatDefaultSessions; i <= kStatMaxWaitCountOnDefSession; ++i) LorVaStatSet(i, 0);
  // The pools count every wait into TotWaitCount; CmdExit publishes it.
  LorVaStat[kStatTotWaitCount] = LorVaStatEntry{0, 0};
  MaxWaitCountOnDefSession = 0;
  MaxWaitCountOnOthSession = 0;
  MaxWaitTimeOnDefSession = 0;
  MaxWaitTimeOnOthSession = 0;
  // Set only once pools, lock and counters are ready.
  CmdInitialized = 1;
  return 1;
}

int CmdExit() {
  // Cleared before anything is torn down, so that a request still waiting for a slot is refused.
  CmdInitialized = 0;
  // The maxima of the sessions stay as the pools kept them.
  LorVaStat[kStatMaxDefaultSessions].set = 1;
  LorVaStat[kStatMaxSessions].set = 1;
  LorVaStatSet(kStatMaxWaitCountOnDefSession, MaxWaitCountOnDefSession);
  LorVaStatSet(kStatMaxWaitCountOnOthSession, MaxWaitCountOnOthSession);
  LorVaStatSet(kStatMaxWaitTimeOnDefSession, MaxWaitTimeOnDefSession);
  LorVaStatSet(kStatMaxWaitTimeOnOthSession, MaxWaitTimeOnOthSession);
  LorVaStat[kStatTotWaitCount].set = 1;
  LorVaStatSet(kStatMaxNoOfOthSessions, static_cast<uint32_t>(MaxNoOfOthSessions));
  LorVaStatSet(kStatMaxNoOfDefSessions, static_cast<uint32_t>(MaxNoOfDefSessions));

  ParserExit();
  // Pooled sessions must be disconnected while the database environment still exists, hence before
  // DbExit. The lock guarding slot choice goes last.
  SessionPoolExit();
  DbExit(0, nullptr);
  exitexcl(DbConnPoolExcl);
  DbConnPoolExcl = nullptr;
  return 1;
}
