// The table of status variables and their public names.
#include "gateway/base/status.h"

LorVaStatEntry LorVaStat[kLorVaStatCount] = {};

// Names pair with LorVaStatIndex by position alone, so index 8 must stay "HttpRequests". A list
// that is too short still compiles and leaves null pointers at its end.
const char* const LorVaStatNames[kLorVaStatCount] = {
    "DefaultSessions",
    "Sessions",
    "MaxDefaultSessions",
    "MaxSessions",
    "WaitCountOnSession",
    "WaitCountOnDefSession",
    "MaxWaitCountOnSession",
    "MaxWaitCountOnDefSession",
    "HttpRequests",
    "MaxHttpRequests",
    "LorVAMode",
    "MaxWaitCountOnOthSession",
    "MaxWaitTimeOnDefSession",
    "MaxWaitTimeOnOthSession",
    "TotWaitCount",
    "MaxNoOfOthSessions",
    "MaxNoOfDefSessions",
};

static_assert(sizeof(LorVaStatEntry) == 8, "a status variable is two 32-bit words");
static_assert(sizeof(LorVaStat) == 17 * 8, "17 status variables");

// Storing 0 still marks the entry as set, which keeps a real zero apart from an entry cleared by
// LorVaStatReset.
void LorVaStatSet(int index, uint32_t value) {
  if (index < 0 || index >= kLorVaStatCount) return;
  LorVaStat[index].set = 1;
  LorVaStat[index].value = value;
}

void LorVaStatReset() {
  for (auto& e : LorVaStat) e = LorVaStatEntry{0, 0};
}
