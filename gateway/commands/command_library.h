// The command library's start and end: CmdInit brings up the database
// layer's environment, the parser and the two session pools and sets the
// status variables; CmdExit publishes the pools' statistics into the status
// variables and brings everything down again, disconnecting every pooled
// session. In this program one request runs between the two.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gateway/base/log.h"
#include "gateway/base/ucstring.h"

struct PoolSlot;

// 1 from the end of a successful CmdInit until CmdExit begins; while it is
// 0 a request that had to wait for a slot is refused with "Shutting down".
extern uint32_t CmdInitialized;

// The two pools: the default sessions (the default database of the
// parameter file, kept open after use) and the other sessions (connection
// values of the command's own, closed when given back).
extern size_t MaxNoOfDefSessions;
extern size_t MaxNoOfOthSessions;
extern PoolSlot* DefSessionPool;
extern PoolSlot* OthSessionPool;
// Guards the choice of a slot in both pools.
extern ExclHandle DbConnPoolExcl;

// The highest number of requests waiting on one slot, and the longest wait
// in seconds, of each pool, noted when a wait ends.
extern uint32_t MaxWaitCountOnDefSession;
extern uint32_t MaxWaitCountOnOthSession;
extern uint32_t MaxWaitTimeOnDefSession;
extern uint32_t MaxWaitTimeOnOthSession;

// The most slots a pool may have.
constexpr size_t kMaxPoolSlots = 65535;

// Reads the required parameters MaxSessions and MaxKeepDefaultSessions
// (decimal, leading white space and a sign allowed, no digits meaning 0, a
// negative value taken modulo 2^32): the default pool gets the smaller of
// the two, the other pool the rest of MaxSessions. A pool over
// kMaxPoolSlots slots, or one that cannot be allocated, gives "Malloc
// failed."; a missing parameter the reader's message. 1, or 0 with one
// message; after a failure the database environment stays allocated and the
// caller ends the process.
int CmdInit(uint16_t errmax, UCString* errbuf);
// Publishes the statistics (status variables 2, 3, 7 and 11 to 16), ends
// the parser, disconnects every pooled session, frees the pools and the
// database environment; 1.
int CmdExit();
