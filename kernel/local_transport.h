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

#include <string>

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

// Communication segment layout (host-order 32-bit words).
namespace comseg {
constexpr size_t kFlags = 0;
constexpr size_t kState = 4;
constexpr size_t kShmId = 8;
constexpr size_t kAppPid = 12;
constexpr size_t kAppSem = 16;
constexpr size_t kAppRef = 20;
constexpr size_t kApcCounter = 24;
constexpr size_t kReadiness = 28;
constexpr size_t kKernelSem = 32;
constexpr size_t kKernelRef = 36;
constexpr size_t kUkpCounter = 40;
constexpr size_t kPacket = 44;
constexpr size_t kSize = kPacket + kMaxMessage;
static_assert(kSize == 8324, "a small segment is 8324 bytes");
}  // namespace comseg
