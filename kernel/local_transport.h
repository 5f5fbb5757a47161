// The kernel side of the local IPC session: the kernel queue on which
// clients announce themselves, and one thread per session that answers the
// requests placed in the session's communication segment.
//
// Files below the spool root that the transport makes (and removes again):
//   ipc/db:<DB>   the server file; its inode gives the kernel queue's key
//   ipc/us:<DB>/  where clients keep the id files of their objects
//   diag/<DB>     the list file; no comseg list is offered, so clients
//                 always take the small segment
#pragma once

#include <cstdint>
#include <string>

#include "client/rte/local_session.h"
#include "kernel/kernel_config.h"
#include "kernel/order_handler.h"

struct LocalTransport;

// Makes the spool files and the kernel queue and starts serving. Returns
// null with a message when the database cannot be served.
LocalTransport* local_transport_start(const KernelConfig& cfg, OrderHandler handler,
                                      std::string* error);

// Breaks every open session (its client's wait ends with "connection
// broken"), stops the threads and removes the kernel's own objects and files.
void local_transport_stop(LocalTransport* t);

// Answers one message of type `type` and body `body` as if it had come on
// the kernel queue, in the caller's thread: the fuzz target's way in, which
// knows when its message has been dealt with.
void local_transport_take(LocalTransport* t, long type, const int32_t (&body)[6]);

// Communication segment layout (host-order 32-bit words): the client's
// own, so that the two sides can never differ.
namespace comseg {
constexpr size_t kFlags = sql33_cs_flags;
constexpr size_t kState = sql33_cs_state;
constexpr size_t kShmId = sql33_cs_shmid;
constexpr size_t kAppPid = sql33_cs_app_pid;
constexpr size_t kAppSem = sql33_cs_app_sem;
constexpr size_t kAppRef = sql33_cs_app_ref;
constexpr size_t kApcCounter = sql33_cs_apc_counter;
constexpr size_t kReadiness = sql33_cs_readiness;
constexpr size_t kKernelSem = sql33_cs_kernel_sem;
constexpr size_t kKernelRef = sql33_cs_kernel_ref;
constexpr size_t kUkpCounter = sql33_cs_ukp_counter;
constexpr size_t kPacket = sql33_cs_packet;
constexpr size_t kSize = sql33_small_segment_size;
static_assert(kSize == kPacket + kMaxMessage, "a small segment holds one whole message");
}  // namespace comseg
