// The interface between the kernel's transports and whatever answers the
// orders. A transport hands each request's order packet (the bytes behind
// the 20-byte transport header) to the handler and sends back what the
// handler writes; it knows nothing of the orders themselves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "kernel/packet_layout.h"

// What the transport does once an order has been handled.
enum class OrderAction : uint8_t {
  kReply,        // send the reply; the session goes on
  kReplyAndEnd,  // send the reply, then end the session (COMMIT WORK RELEASE)
  kClose,        // no reply can be framed: close the session without one
};

struct OrderAnswer {
  size_t length = 0;  // reply bytes written
  OrderAction action = OrderAction::kReply;
  // The transport header's return code: 0 for a sound reply; any other
  // value reaches the client as the transport's failure.
  int16_t transport_code = 0;
};

struct OrderHandler {
  void* ctx;
  // A new session; `name` is the transport's name for it in the log (for
  // example "session 3"). Returns the handler's state for it (may be null).
  void* (*open)(void* ctx, const char* name);
  // Answers one order: reads `len` bytes at `order`, writes at most `cap`
  // bytes of reply at `reply`. `cancelled` turns true when the client
  // cancels the running order; the order is still answered. Called from the
  // session's own thread.
  OrderAnswer (*handle)(void* ctx, void* session, const uint8_t* order, size_t len,
                        uint8_t* reply, size_t cap, const std::atomic<bool>* cancelled);
  // The session has ended (released, broken, its client died, or the
  // kernel stops); called once per opened session.
  void (*close)(void* ctx, void* session);
};

// Answers every order with the order's own bytes: enough to test the
// transports.
OrderHandler echo_order_handler();
