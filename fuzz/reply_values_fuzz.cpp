// Fuzz target over the SQL runtime's readers of kernel replies that carry
// value descriptions and values: a parse or describe reply fills a
// descriptor (short field infos with any types, lengths and positions),
// host variables of every host type are bound to it with storage of exactly
// the size the entry names (and host lengths that may claim more), the
// parameters are moved into an execute order, and a second reply's data
// part is moved out into the host variables. Nothing may be written or read
// outside the packet, the descriptor or a host variable's storage. The
// descriptor is the runtime's sqlda, a DB2-style SQLDA (with DB2 types and
// lengths of any kind) or an Oracle-style sqlxd (with Oracle types and
// lengths of any kind, arrays of rows).
//
// Input: one byte of flags (bit 0: the first reply has names; bit 1: an
// array of 3 rows; bits 2 to 4: the SQL mode 1 to 5; bits 5 and 6: the
// dialect, 1 DB2-style, 2 sqlxd, else the sqlda), one byte with the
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
#include "client/runtime/foreign_descriptors.h"
#include "client/runtime/oracle_library.h"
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

void check_packet(const order_packet& pk) {
  fuzz_check(pk.text_length >= 0 && pk.part_length >= 0 &&
             pk.text_length + pk.part_length <= order_text_max);
}

// The execute order of the parameters: its parse id as text.
void begin_execute(sqlcatype* ca, int16_t mode, bool array) {
  order_packet& pk = ca->areas.packet->packet;
  p03sqlcaareainit(ca);
  std::memset(pk.text, 0, 12);
  pk.text[10] = array ? 70 : 0;
  pk.text_length = 12;
  pk.part_length = 0;
  ca->areas.packet->stmt_sqlmode = mode;
}

struct SecondReply {
  std::vector<uint8_t> text;
  uint16_t part_length;
  std::vector<uint8_t> part;
};

const int16_t db2_types[] = {384, 388, 392, 448, 452, 456, 460, 464, 468, 472, 480, 484, 496, 500};

// The bytes a DB2 entry's variable has, as the program sizes it.
int32_t db2_storage(int16_t type, int16_t length) {
  switch (type & ~1) {
    case 496: return 4;
    case 500: return 2;
    case 484: return (length & 0xFF) / 2 + 1;
    case 448: case 456: case 472: return length + 2;
    default: return length;
  }
}

void run_db2(sqlcatype* ca, uint8_t flags, int16_t capacity, uint8_t seed,
             const SecondReply& second) {
  sqlxatype* xa = &ca->sqlcaxa;
  std::unique_ptr<unsigned char[]> block(new unsigned char[db2_sqlda_size(capacity)]);
  auto* da = reinterpret_cast<sqldatype*>(block.get());
  db2_sqlda_init(da, capacity);
  p04db2dsfi(ca, xa, da, flags & 1, 0);
  if (ca->sqlcode != 0) return;
  const int32_t described = da->sqld < capacity ? da->sqld : capacity;
  std::vector<std::unique_ptr<unsigned char[]>> storage;
  std::vector<int16_t> indicators(static_cast<size_t>(capacity), 0);
  for (int32_t i = 0; i < described; ++i) {
    db2_sqlvar& var = db2_entries(da)[i];
    const uint8_t pick = static_cast<uint8_t>(seed + i * 7);
    var.sqltype = static_cast<int16_t>(db2_types[pick % (sizeof db2_types / sizeof db2_types[0])] +
                                       ((pick & 8) != 0 ? 1 : 0));
    var.sqllen = static_cast<int16_t>((pick * 13) % 40 - 2);
    if ((var.sqltype & ~1) == 484) var.sqllen = static_cast<int16_t>((pick % 20) | (pick % 5) << 8);
    const int32_t size = db2_storage(var.sqltype, var.sqllen);
    storage.emplace_back(new unsigned char[size > 0 ? static_cast<size_t>(size) : 1]);
    std::memset(storage.back().get(), '1', size > 0 ? static_cast<size_t>(size) : 1);
    var.sqldata = storage.back().get();
    var.sqlind = (pick & 4) != 0 ? &indicators[static_cast<size_t>(i)] : nullptr;
  }
  order_packet& pk = ca->areas.packet->packet;
  begin_execute(ca, sqlmode_db2, false);
  p04db2din(ca, xa, da);
  check_packet(pk);
  p03sqlcaareainit(ca);
  put_reply(pk, second.text, second.part_length, second.part);
  p04db2dout(ca, xa, da);
}

const int16_t oracle_types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 23, 24, 68, 94, 95, 96, 97, 10};

// The bytes of one row of an Oracle entry's variable, as the program sizes it.
int32_t oracle_storage(int16_t type, int32_t length) {
  if ((type & 0x7FFF) == 7) return (length >> 8) / 2 + 1;
  return length;
}

void run_sqlxd(sqlcatype* ca, uint8_t flags, int16_t mode, int32_t capacity, uint8_t seed,
               bool array, const SecondReply& second) {
  sqlxatype* xa = &ca->sqlcaxa;
  const int32_t rows = array ? 3 : 1;
  sqlxdtype* xd = sqlald(capacity, 8, 8);
  fuzz_check(xd != nullptr);
  p04oradsfi(ca, xa, xd, flags & 1);
  std::vector<std::unique_ptr<unsigned char[]>> storage;
  std::vector<std::unique_ptr<int16_t[]>> indicators;
  if (ca->sqlcode == 0) {
    const int32_t found = xd->found < capacity ? xd->found : capacity;
    for (int32_t i = 0; i < found; ++i) {
      const uint8_t pick = static_cast<uint8_t>(seed + i * 7);
      const int16_t type = oracle_types[pick % (sizeof oracle_types / sizeof oracle_types[0])];
      xd->types[i] = static_cast<int16_t>(type | ((pick & 8) != 0 ? 0x8000 : 0));
      xd->lengths[i] = type == 7 ? (pick % 20) << 8 | (pick % 7) : (pick * 13) % 40 - 2;
      // A character input of length 0 in mode 5 is read up to its zero
      // byte, within the field's length and one byte more.
      const int32_t size = xd->lengths[i] == 0 ? (xd->colinfo[i].collength + 1) * rows
                                               : oracle_storage(type, xd->lengths[i]) * rows;
      storage.emplace_back(new unsigned char[size > 0 ? static_cast<size_t>(size) : 1]);
      std::memset(storage.back().get(), (pick & 16) != 0 ? 0 : '1',
                  size > 0 ? static_cast<size_t>(size) : 1);
      xd->values[i] = storage.back().get();
      indicators.emplace_back(new int16_t[static_cast<size_t>(rows)]());
      xd->indicators[i] = (pick & 4) != 0 ? indicators.back().get() : nullptr;
    }
    xd->head.sqlloop = array ? rows : 0;
    order_packet& pk = ca->areas.packet->packet;
    begin_execute(ca, mode, array);
    loop_record loop{};
    p04loopinit(&loop);
    for (int pass = 0; pass < 4; ++pass) {
      p04oradin(ca, xa, xd, &loop);
      if (loop.done != 0) break;
      pk.text_length = 12;
    }
    check_packet(pk);
    p03sqlcaareainit(ca);
    put_reply(pk, second.text, second.part_length, second.part);
    xd->head.sqloffset = 0;
    p04loopinit(&loop);
    loop.rows = rows;
    p04oradout(ca, xa, xd, &loop);
  }
  sqlclu(xd);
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

  const int dialect = (flags >> 5) & 3;
  if (dialect == 1 || dialect == 2) {
    const int16_t dialect_mode = dialect == 1 ? sqlmode_db2 : mode == sqlmode_zephy ? mode
                                                                                    : sqlmode_oracle;
    ca->velnomode = dialect_mode;
    const SecondReply second{text2, part2_length, part2};
    if (dialect == 1) {
      run_db2(ca, flags, static_cast<int16_t>(sqlmax), seed, second);
    } else {
      run_sqlxd(ca, flags, dialect_mode, sqlmax, seed, array, second);
    }
    if (ca->areas.long_area != nullptr) p01elvcallocate(ca, xa);
    return 0;
  }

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
  begin_execute(ca, mode, array);
  loop_record loop{};
  p04loopinit(&loop);
  for (int pass = 0; pass < 4; ++pass) {
    p04sqldin(ca, xa, da, &loop);
    if (loop.done != 0) break;
    pk.text_length = 12;
  }
  check_packet(pk);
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
