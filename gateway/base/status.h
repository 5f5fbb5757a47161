// The status variables of the running gateway: a fixed table of 17 named
// {set flag, value} pairs. The log sets the front-end mode, the command
// library and its session pools keep the session counts, and the log's
// statistics dump writes the published entries. An entry whose set flag is
// 0 has no value yet.
#pragma once

#include <cstdint>

struct LorVaStatEntry {
  uint32_t set;  // 1 once the entry holds a value
  uint32_t value;
};

// Index of each status variable in LorVaStat.
enum LorVaStatIndex : int {
  kStatDefaultSessions = 0,
  kStatSessions = 1,
  kStatMaxDefaultSessions = 2,
  kStatMaxSessions = 3,
  kStatWaitCountOnSession = 4,
  kStatWaitCountOnDefSession = 5,
  kStatMaxWaitCountOnSession = 6,
  kStatMaxWaitCountOnDefSession = 7,
  kStatHttpRequests = 8,
  kStatMaxHttpRequests = 9,
  kStatLorVAMode = 10,
  kStatMaxWaitCountOnOthSession = 11,
  kStatMaxWaitTimeOnDefSession = 12,
  kStatMaxWaitTimeOnOthSession = 13,
  kStatTotWaitCount = 14,
  kStatMaxNoOfOthSessions = 15,
  kStatMaxNoOfDefSessions = 16,
};

constexpr int kLorVaStatCount = 17;

// Values of the LorVAMode entry.
constexpr uint32_t kLorVaModeCgi = 1;
constexpr uint32_t kLorVaModeNsapi = 2;
constexpr uint32_t kLorVaModeIsapi = 3;

// The table itself; all entries start unset.
extern LorVaStatEntry LorVaStat[kLorVaStatCount];

// The public names of the entries, by index ("DefaultSessions", ...).
extern const char* const LorVaStatNames[kLorVaStatCount];

// Sets an entry's value and marks it set; an index out of range does nothing.
void LorVaStatSet(int index, uint32_t value);
// Clears every entry (set flag and value 0).
void LorVaStatReset();
