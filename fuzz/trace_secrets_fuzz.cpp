// Fuzz target over the runtime trace's reading of a statement text for the
// parameters bound to password columns: any text (a web query's statement
// among them), on a buffer of exactly its size, and the test of every
// parameter number the value trace may ask about.
//
// Input: the statement text (cut to 8240 bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "client/runtime/areas.h"
#include "client/runtime/trace_secrets.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

// The communication area, set up once.
sqlcatype* context() {
  static sqlcatype* ca = [] {
    auto* area = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(area, &ok);
    check(ok == 1);
    return area;
  }();
  return ca;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto length = static_cast<int32_t>(size < order_text_max ? size : order_text_max);
  std::unique_ptr<unsigned char[]> text(new unsigned char[length > 0 ? length : 1]);
  std::memcpy(text.get(), data, static_cast<size_t>(length));
  trace_hidden_values hidden;
  trace_find_hidden(text.get(), length, &hidden);
  // Every parameter is a marker of at least one character.
  int32_t markers = 0;
  for (int32_t n = 1; n <= trace_hidden_max; ++n) {
    if ((hidden.bits[(n - 1) / 8] >> ((n - 1) % 8) & 1) != 0) markers = n;
  }
  check(markers <= length);
  check(hidden.beyond == 0 || length > trace_hidden_max);

  sqlcatype* ca = context();
  order_packet& packet = ca->areas.packet->packet;
  std::memcpy(packet.text, data, static_cast<size_t>(length));
  packet.text_length = static_cast<int16_t>(length);
  trace_note_statement(ca);
  check(std::memcmp(&ca->areas.hidden, &hidden, sizeof hidden) == 0);
  const char name[33] = "                                ";
  for (int32_t n : {-1, 0, 1, 2, 511, 512, 513, 9999}) {
    (void)trace_value_hidden(ca, name, n);
  }
  return 0;
}
