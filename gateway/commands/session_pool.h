// The session pools behind CmdConnect and CmdDisconnect: a pooled database
// session (PoolSlot) is taken for a request and given back afterwards. A
// slot of the default pool connects to the default database and stays
// connected when given back; a slot of the other pool connects with the
// values a command gives and is closed when given back.
//
// Written for front ends that serve several requests at once: every scan
// and every change of the free flags runs inside DbConnPoolExcl, a request
// holds its slot's own exclusion object while it uses the slot, and a
// request that finds no free slot waits on the slot with the fewest waiters
// (lock order: DbConnPoolExcl, then a slot). In this program the exclusion
// calls do nothing and there is one thread, so a request that finds no free
// slot is refused at once after its wait has been counted.
//
// The pools keep the status variables 0 to 7 (sessions opened, open,
// waiting and their maxima), count every wait into TotWaitCount, and raise
// the library's MaxWaitCount.../MaxWaitTime... variables when a wait ends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/log.h"
#include "gateway/base/ucstring.h"
#include "gateway/db/connection.h"

struct PoolSlot {
  uint32_t free;           // 1: a request may take the slot without waiting
  uint32_t connected;      // 1: the slot holds an open connection
  Connection* connection;  // while connected
  uint32_t waiters;        // requests now waiting for this slot
  ExclHandle excl;         // held by the request that holds the slot
  uint32_t occupied;       // 1: a request holds the slot
};

// Puts the `count` slots of a pool into their first state (free, not
// connected) and creates their exclusion objects; 0 with initexcl's
// message.
int InitSessionPool(PoolSlot* pool, size_t count, uint16_t errmax, UCString* errbuf);

// Takes a slot of the default pool (default flag set and the pool has
// slots) or of the other pool, and hands out its connection, connecting it
// with the given values (NULL meaning empty) when it has none. A connected
// slot's connection is handed out as it is, whatever the values. Failures:
// "No default sessions available" / "No sessions available" (no pool with
// slots), "No more default sessions available" / "No more sessions
// available" (all taken), "Shutting down", or the message of the connect.
int PoolConnect(Connection** connection, const UCString* servernode, const UCString* serverdb,
                const UCString* user, const UCString* password, int default_flag,
                uint16_t errmax, UCString* errbuf);
// Gives the slot that holds the connection back: a default slot stays
// connected (its results and errors cleared), an other slot is closed. A
// connection of no slot changes nothing. 1, or 0 when the pool's exclusion
// object cannot be entered.
int PoolDisconnect(Connection* connection, uint16_t errmax, UCString* errbuf);
// Closes every connected slot of both pools, ends every slot's exclusion
// object and frees both pools.
void SessionPoolExit();
// Gives back every session of the calling request: nothing to do in this
// program; 1.
int PoolDisconnectMine(uint16_t errmax, UCString* errbuf);

// 0 when the two sets of connection values name the same login: node and
// database equal ignoring case, user and password equal exactly (NULL
// counting as empty); 1 otherwise.
int ConnParmCmp(const UCString* servernode1, const UCString* serverdb1, const UCString* user1,
                const UCString* password1, const UCString* servernode2,
                const UCString* serverdb2, const UCString* user2, const UCString* password2);
