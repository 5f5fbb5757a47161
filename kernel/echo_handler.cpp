// The echo handler: every reply is the request's order packet unchanged.
#include <cstring>

#include "kernel/order_handler.h"

namespace {

void* echo_open(void*, const char*) { return nullptr; }

OrderAnswer echo_handle(void*, void*, const uint8_t* order, size_t len, uint8_t* reply,
                        size_t cap, const std::atomic<bool>*) {
  OrderAnswer a;
  a.length = len < cap ? len : cap;
  std::memcpy(reply, order, a.length);
  return a;
}

void echo_close(void*, void*) {}

}  // namespace

OrderHandler echo_order_handler() { return OrderHandler{nullptr, echo_open, echo_handle, echo_close}; }
