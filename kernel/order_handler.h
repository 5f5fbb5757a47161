// The interface between the kernel's transports and whatever answers the
// orders. A transport hands each request's order packet (the bytes behind
// the 20-byte transport header) to the handler and sends back what the
// handler writes; it knows nothing of the orders themselves.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Largest whole message (transport header included) and its header.
constexpr size_t kMaxMessage = 8280;
constexpr size_t kPacketHeader = 20;
constexpr size_t kMaxOrder = kMaxMessage - kPacketHeader;

struct OrderHandler {
  void* ctx;
  // A new session; returns the handler's state for it (may be null).
  void* (*open)(void* ctx);
  // Answers one order: reads `len` bytes at `order`, writes at most `cap`
  // bytes of reply at `reply` and returns their count. `cancelled` turns
  // true when the client cancels the running order; the order is still
  // answered. Called from the session's own thread.
  size_t (*handle)(void* ctx, void* session, const uint8_t* order, size_t len, uint8_t* reply,
                   size_t cap, const std::atomic<bool>* cancelled);
  // The session has ended (released, broken or its client died).
  void (*close)(void* ctx, void* session);
};

// Answers every order with the order's own bytes: enough to test the
// transports.
OrderHandler echo_order_handler();
