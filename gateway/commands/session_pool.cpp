// The session pools (see session_pool.h).
#include "gateway/commands/session_pool.h"

#include <cstdlib>
#include <ctime>

#include "gateway/base/format.h"
#include "gateway/base/status.h"
#include "gateway/commands/command_library.h"

namespace {

// One of the two pools, as PoolConnect chose it.
struct Pool {
  PoolSlot* slots;
  size_t count;
  // Selects the counters, maxima and messages, which the two pools keep apart.
  bool is_default;
};

void raise_to(uint32_t* high, uint32_t value) {
  if (value > *high) *high = value;
}

void stat_add(int index) {
  ++LorVaStat[index].value;
}

void stat_take(int index) {
  // The counters are unsigned, so taking from 0 would wrap to the largest value.
  if (LorVaStat[index].value > 0) --LorVaStat[index].value;
}

// Gives 0 so that a caller can return the failure in one statement.
int message(const char* text, uint16_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "%s", text);
  return 0;
}

// Waits for the candidate slot of a pool in which none is free; 1 with the
// slot taken. (In this program entering never blocks, so a slot that is
// still occupied refuses the request at once.)
int wait_for(const Pool& pool, PoolSlot* candidate, uint16_t errmax, UCString* errbuf) {
  const int waiting = pool.is_default ? kStatWaitCountOnDefSession : kStatWaitCountOnSession;
  const int most = pool.is_default ? kStatMaxWaitCountOnDefSession : kStatMaxWaitCountOnSession;
  // Runs after PoolConnect has left DbConnPoolExcl. The wait is counted before entering, so the
  // maximum includes this request even if it is then refused.
  stat_add(waiting);
  raise_to(&LorVaStat[most].value, LorVaStat[waiting].value);
  stat_add(kStatTotWaitCount);
  ++candidate->waiters;
  const time_t start = std::time(nullptr);

  int entered = begexcl(candidate->excl, errmax, errbuf);
  // The wait is over whether or not the slot was entered, so the count drops before the result is
  // tested.
  stat_take(waiting);
  if (!entered) {
    --candidate->waiters;
    return 0;
  }
  if (candidate->occupied) {
    --candidate->waiters;
    endexcl(candidate->excl, 0, nullptr);
    return message(pool.is_default ? "No more default sessions available"
                                   : "No more sessions available",
                   errmax, errbuf);
  }
  candidate->occupied = 1;
  // Tested again after the wait because the library may have been shut down meanwhile; the slot
  // just taken is then given up.
  if (CmdInitialized == 0) {
    candidate->occupied = 0;
    endexcl(candidate->excl, 0, nullptr);
    --candidate->waiters;
    return message("Shutting down", errmax, errbuf);
  }
  const time_t now = std::time(nullptr);
  // A clock set back during the wait counts as 0 seconds instead of wrapping: start 100 and now
  // 103 give 3, now 98 gives 0.
  const uint32_t waited = now > start ? static_cast<uint32_t>(now - start) : 0;
  // Raised before this request leaves the waiters, so a lone waiter counts as 1.
  raise_to(pool.is_default ? &MaxWaitCountOnDefSession : &MaxWaitCountOnOthSession,
           candidate->waiters);
  raise_to(pool.is_default ? &MaxWaitTimeOnDefSession : &MaxWaitTimeOnOthSession, waited);
  --candidate->waiters;
  candidate->free = 0;
  return 1;
}

// Gives a held slot back to its pool.
void release(PoolSlot* slot) {
  // The flags change while the exclusion object is still held, so the next request to enter finds
  // the slot unoccupied.
  slot->occupied = 0;
  slot->free = 1;
  endexcl(slot->excl, 0, nullptr);
}

PoolSlot* held_slot(PoolSlot* pool, size_t count, const Connection* connection) {
  for (size_t i = 0; i < count; ++i) {
    // A free default slot keeps its connection, so the pointer alone is not enough: without the
    // free test, giving a connection back twice would release a slot that nobody holds.
    if (!pool[i].free && pool[i].connection == connection) return &pool[i];
  }
  return nullptr;
}

void close_pool(PoolSlot** pool, size_t* count) {
  for (size_t i = 0; *pool != nullptr && i < *count; ++i) {
    PoolSlot& slot = (*pool)[i];
    // Remembered before occupied is cleared below, because a held slot's exclusion object has to
    // be left before it is ended.
    const bool held = slot.occupied != 0;
    if (slot.connected) {
      slot.occupied = 0;
      DbDisConnect(slot.connection, 0, nullptr);
      stat_take(kStatSessions);
      slot.connected = 0;
      slot.connection = nullptr;
      slot.free = 1;
    }
    if (held) endexcl(slot.excl, 0, nullptr);
    exitexcl(slot.excl);
  }
  std::free(*pool);
  *pool = nullptr;
  *count = 0;
}

const UCString* text_or_empty(const UCString* text) { return text != nullptr ? text : UCNULL; }

}  // namespace

int InitSessionPool(PoolSlot* pool, size_t count, uint16_t errmax, UCString* errbuf) {
  for (size_t i = 0; i < count; ++i) {
    pool[i] = PoolSlot{1, 0, nullptr, 0, nullptr, 0};
    if (!initexcl(&pool[i].excl, errmax, errbuf)) return 0;
  }
  return 1;
}

int PoolConnect(Connection** connection, const UCString* servernode, const UCString* serverdb,
                const UCString* user, const UCString* password, int default_flag,
                uint16_t errmax, UCString* errbuf) {
  if (connection == nullptr) return message(kDbBadConnection, errmax, errbuf);
  *connection = nullptr;
  if (!begexcl(DbConnPoolExcl, errmax, errbuf)) return 0;

  Pool pool;
  // A default request falls through to the other pool when the default pool has no slots, and is
  // then treated as an other session, closed when given back.
  if (default_flag && MaxNoOfDefSessions > 0) {
    pool = Pool{DefSessionPool, MaxNoOfDefSessions, true};
  } else if (MaxNoOfOthSessions > 0) {
    pool = Pool{OthSessionPool, MaxNoOfOthSessions, false};
  } else {
    endexcl(DbConnPoolExcl, 0, nullptr);
    return message(default_flag ? "No default sessions available" : "No sessions available",
                   errmax, errbuf);
  }

  // The first free slot; else the first of those with the fewest waiters.
  PoolSlot* slot = nullptr;
  PoolSlot* candidate = nullptr;
  for (size_t i = 0; i < pool.count; ++i) {
    PoolSlot* s = &pool.slots[i];
    if (s->free) {
      slot = s;
      break;
    }
    // The strict comparison keeps the earliest slot on a tie: waiters 2, 1, 1 choose the second.
    // The pool has at least one slot, so a scan without a free one always leaves a candidate.
    if (candidate == nullptr || s->waiters < candidate->waiters) candidate = s;
  }
  if (slot != nullptr) {
    // Entered while DbConnPoolExcl is still held, so no other scan can pick the same slot before
    // its free flag is cleared.
    if (!begexcl(slot->excl, errmax, errbuf)) {
      slot->free = 1;
      endexcl(DbConnPoolExcl, 0, nullptr);
      return 0;
    }
    slot->free = 0;
    slot->occupied = 1;
  }
  // Left before any wait or connect. PoolDisconnect needs this object too, so a request that kept
  // it while waiting would block the very release it waits for.
  endexcl(DbConnPoolExcl, 0, nullptr);
  if (slot == nullptr) {
    if (!wait_for(pool, candidate, errmax, errbuf)) return 0;
    slot = candidate;
  }

  if (slot->connected) {
    *connection = slot->connection;
    return 1;
  }
  Connection* c = nullptr;
  if (!DbConnect(&c, servernode, serverdb, user, password, errmax, errbuf)) {
    // A failed connect returns the slot unconnected, so the pool loses no capacity and the next
    // request tries again.
    release(slot);
    return 0;
  }
  slot->connection = c;
  slot->connected = 1;
  if (pool.is_default) {
    // Reached only for a newly opened connection; handing out a connected slot returns earlier and
    // leaves the counters alone.
    stat_add(kStatDefaultSessions);
    raise_to(&LorVaStat[kStatMaxDefaultSessions].value, LorVaStat[kStatDefaultSessions].value);
  }
  stat_add(kStatSessions);
  raise_to(&LorVaStat[kStatMaxSessions].value, LorVaStat[kStatSessions].value);
  *connection = c;
  return 1;
}

int PoolDisconnect(Connection* connection, uint16_t errmax, UCString* errbuf) {
  if (!begexcl(DbConnPoolExcl, errmax, errbuf)) return 0;
  // A slot taken but not yet connected has a null connection and is not free, so a null argument
  // would match it in held_slot.
  if (connection != nullptr) {
    if (PoolSlot* slot = held_slot(DefSessionPool, MaxNoOfDefSessions, connection)) {
      // Cleared before the release, while this request still holds the slot, so the next one does
      // not meet leftover results.
      DbClearConnect(connection, 0, nullptr);
      release(slot);
    } else if (PoolSlot* other = held_slot(OthSessionPool, MaxNoOfOthSessions, connection)) {
      // The slot forgets its connection first, and the disconnect uses the parameter.
      // DbConnPoolExcl keeps scans out until release has finished.
      other->connected = 0;
      other->free = 1;
      other->connection = nullptr;
      DbDisConnect(connection, 0, nullptr);
      stat_take(kStatSessions);
      release(other);
    }
  }
  endexcl(DbConnPoolExcl, 0, nullptr);
  return 1;
}

void SessionPoolExit() {
  close_pool(&DefSessionPool, &MaxNoOfDefSessions);
  close_pool(&OthSessionPool, &MaxNoOfOthSessions);
}

int PoolDisconnectMine(uint16_t, UCString*) { return 1; }

int ConnParmCmp(const UCString* servernode1, const UCString* serverdb1, const UCString* user1,
                const UCString* password1, const UCString* servernode2,
                const UCString* serverdb2, const UCString* user2, const UCString* password2) {
  // Node "DB1" matches "db1", but user "Ann" differs from "ann". The first difference decides.
  if (uc_strcasecmp(text_or_empty(servernode1), text_or_empty(servernode2)) != 0) return 1;
  if (uc_strcasecmp(text_or_empty(serverdb1), text_or_empty(serverdb2)) != 0) return 1;
  if (uc_strcmp(text_or_empty(user1), text_or_empty(user2)) != 0) return 1;
  if (uc_strcmp(text_or_empty(password1), text_or_empty(password2)) != 0) return 1;
  return 0;
}
