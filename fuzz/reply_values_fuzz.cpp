// Fuzz target over the SQL runtime's readers of kernel replies that carry
// value descriptions and values: a parse or describe reply fills a
// descriptor (short field infos with any types, lengths and positions),
// host variables of every host type are bound to it with storage of exactly
// the size the entry names (and host lengths that may claim more), the
// parameters are moved into an execute order, and a second reply's data
// part is moved out into the host variables. Nothing may be written or read
// outside the packet, the descriptor or a host variable's storage.
//
// Input: one byte of flags (bit 0: the first reply has names; bit 1: an
// array of 3 rows; bits 2 to 4: the SQL mode 1 to 5), one byte with the
// descriptor's capacity (1 to 16), one byte that seeds the host types,
// then the first reply's text (a 16-bit little-endian length and that many
// bytes), its variable-part length (16 bits), and the second reply's text
// and data part (a 16-bit length each, then the bytes of both).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/value_moves.h"
#include "fuzz/fuzz_input.h"

namespace {

const int16_t host_types[] = {0, 1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 20, 22, 23, 24,
                              25, 26, 28, 29, 31, 32, 33, 35, 8, 99};

sqlcatype* context() {
  static sqlcatype* ca = [] {
    setenv("SQLADIAG", "/dev/null", 1);
    auto* c = static_cast<sqlcatype*>(std::malloc(sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(c, &ok);
    fuzz_check(ok == 1);
    c->sqlcaxa.xa_language = language_call;
    p01elvcallocate(c, &c->sqlcaxa);
    return c;
  }();
  return ca;
}

void put_reply(order_packet& pk, const std::vector<uint8_t>& text, uint16_t part_length,
               const std::vector<uint8_t>& part) {
  std::memset(pk.text, 0, sizeof pk.text);
  size_t n = text.size() < sizeof pk.text ? text.size() : sizeof pk.text;
  if (n > 0) std::memcpy(pk.text, text.data(), n);
  size_t room = sizeof pk.text - n;
  size_t k = part.size() < room ? part.size() : room;
  if (k > 0) std::memcpy(pk.text + n, part.data(), k);
  pk.text_length = static_cast<int16_t>(text.size());
  pk.part_length = static_cast<int16_t>(part_length);
  pk.return_code = 0;
  pk.error_position = 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const int32_t sqlmax = 1 + in.byte() % 16;
  const uint8_t seed = in.byte();
  const std::vector<uint8_t> text1 = in.bytes(in.u16());
  const uint16_t part1 = in.u16();
  const uint16_t text2_length = in.u16();
  const uint16_t part2_length = in.u16();
  const std::vector<uint8_t> text2 = in.bytes(text2_length);
  const std::vector<uint8_t> part2 = in.bytes(part2_length);
  const int16_t mode = static_cast<int16_t>(1 + ((flags >> 2) & 7) % 5);
  const bool array = (flags & 2) != 0;
  const int32_t rows = array ? 3 : 1;

  sqlcatype* ca = context();
  sqlxatype* xa = &ca->sqlcaxa;
  p03sqlcaareainit(ca);
  ca->velnomode = mode;
  order_packet& pk = ca->areas.packet->packet;
  put_reply(pk, text1, part1, {});

  std::unique_ptr<unsigned char[]> block(new unsigned char[sqlda_size(sqlmax)]);
  auto* da = reinterpret_cast<sqldatype*>(block.get());
  sqlda_init(da, sqlmax);
  p04sqldsfi(ca, xa, da, flags & 1, 0);
  if (ca->sqlcode != 0) return 0;

  // Host variables of exactly their named size, for every row.
  std::vector<std::unique_ptr<unsigned char[]>> storage;
  std::vector<std::unique_ptr<int32_t[]>> indicators;
  const int32_t described = da->sqln < sqlmax ? da->sqln : sqlmax;
  for (int32_t i = 0; i < described; ++i) {
    sqlvartype& var = sqlda_entries(da)[i];
    const uint8_t pick = static_cast<uint8_t>(seed + i * 7);
    var.hostvartype = host_types[pick % (sizeof host_types / sizeof host_types[0])];
    const int32_t size = 1 + (pick * 13) % 40;
    var.hostvarsize = size;
    var.collength = (pick & 1) != 0 ? size : size + (pick % 9);  // may claim more
    var.colfrac = static_cast<int16_t>(pick % 3);
    var.hostcolsize = static_cast<int16_t>(size);
    storage.emplace_back(new unsigned char[static_cast<size_t>(size) * rows]);
    std::memset(storage.back().get(), '1', static_cast<size_t>(size) * rows);
    var.hostvaraddr = storage.back().get();
    indicators.emplace_back(new int32_t[rows]());
    var.hostindaddr = (pick & 4) != 0 ? indicators.back().get() : &var.hostindicator;
  }
  da->sqlloop = array ? rows : 0;

  // The parameters into an execute order.
  p03sqlcaareainit(ca);
  std::memset(pk.text, 0, 12);
  pk.text[10] = array ? 70 : 0;
  pk.text_length = 12;
  pk.part_length = 0;
  ca->areas.packet->stmt_sqlmode = mode;
  loop_record loop{};
  p04loopinit(&loop);
  for (int pass = 0; pass < 4; ++pass) {
    p04sqldin(ca, xa, da, &loop);
    if (loop.done != 0) break;
    pk.text_length = 12;
  }
  fuzz_check(pk.text_length >= 0 && pk.part_length >= 0 &&
             pk.text_length + pk.part_length <= order_text_max);
  if (ca->areas.long_area != nullptr) p01elvcallocate(ca, xa);

  // The second reply out into the host variables.
  p03sqlcaareainit(ca);
  put_reply(pk, text2, part2_length, part2);
  da->sqloffset = 0;
  p04loopinit(&loop);
  loop.rows = rows;
  p04sqldout(ca, xa, da, &loop);
  if (ca->areas.long_area != nullptr) p01elvcallocate(ca, xa);
  return 0;
}
