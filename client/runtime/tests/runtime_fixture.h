// Helpers of the runtime's tests: a communication area with its companion
// areas, fixed fields as strings, and a check for code that runs in a child
// process (the first contact changes process-wide state), which reports the
// failed condition on standard output and ends the child with code 1.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"

namespace runtime_test {

// A communication area on the heap, as the driver keeps one, set up by
// p03pointerinit and released at the end. The language is the call
// interface's unless the test changes it.
class Context {
 public:
  Context() {
    ca = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    set_up = ok == 1;
    ca->sqlcaxa.xa_language = language_call;
  }
  ~Context() {
    p01elvcfree(ca);
    p03pointerfree(ca);
    std::free(ca);
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  sqlxatype* xa() { return &ca->sqlcaxa; }
  order_packet& reply() { return ca->areas.packet->packet; }

  sqlcatype* ca = nullptr;
  bool set_up = false;
};

template <size_t N>
std::string str(const char (&field)[N]) {
  return std::string(field, N);
}
template <size_t N>
std::string str(const unsigned char (&field)[N]) {
  return std::string(reinterpret_cast<const char*>(field), N);
}

}  // namespace runtime_test

// Inside a child process: report the failed condition and end with code 1.
#define CHILD_CHECK(cond)                                              \
  do {                                                                 \
    if (!(cond)) {                                                     \
      std::printf("failed at line %d: %s\n", __LINE__, #cond);         \
      return 1;                                                        \
    }                                                                  \
  } while (0)
