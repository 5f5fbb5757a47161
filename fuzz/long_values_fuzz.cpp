// Fuzz target over the SQL runtime's LONG values on kernel replies of any
// shape: a statement with one or two LONG parameters, or one or two LONG
// result columns, parsed soundly, then executed and moved in steps of
// p10putlongdata or p10getlongdata, every execute, put-value and get-value
// reply the fuzzer's. The host variables have exactly their size, so that
// a write behind one is an overrun the sanitizer sees. After each call the
// communication area must hold a sound message, the trace line a sound
// length, and the long-column area counts within its entries.
//
// Input: a flags byte, u16 host room (1 to 40000), u16 value length (at
// most the room less the prefix), a byte of steps (0 to 31), then up to
// 2 + 2 * steps replies (fuzz_replies.h) for the execute and the steps.
//   bit 0: the trace on
//   bit 1: result columns (else parameters)
//   bit 2: two LONG fields (else one)
//   bit 3: 48-byte descriptors (kernel types 19, 20; else 11, 12)
//   bits 4 to 6: host type 6, 7, 15, 20, 35 (and 15 again for 5 to 7)
//   bit 7: bytes (kernel types 12, 20; else characters)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/rte/session.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_replies.h"

namespace {

void check(sqlcatype* ca) {
  fuzz_check(ca->sqlerrml >= 0 && ca->sqlerrml <= 70);
  fuzz_check(ca->areas.trace->line_length >= 0 && ca->areas.trace->line_length <= 80);
  const sqlca_long_area* area = ca->areas.long_area;
  fuzz_check(area->input_count >= 0 && area->input_count <= sqlca_long_entries);
  fuzz_check(area->output_count >= 0 && area->output_count <= sqlca_long_entries);
  fuzz_check(area->buffer->kept <= long_buffer_data);
}

// A sound reply: rc 0 with `bytes` as its text and variable part.
fuzz_replies::Reply sound(const std::string& text, const std::string& part) {
  fuzz_replies::Reply r;
  const std::string all = text + part;
  r.received = static_cast<uint16_t>(40 + all.size());
  r.text_length = static_cast<int16_t>(text.size());
  r.part_length = static_cast<int16_t>(part.size());
  r.code = 0;
  r.error_position = 0;
  r.bytes.assign(all.begin(), all.end());
  return r;
}

std::string i16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The parse reply of `fields` LONG fields of kernel type `type`, io `io`.
fuzz_replies::Reply parsed(int fields, int io, int type, bool wide) {
  const int length = wide ? 48 : 32;
  std::string text = i16(fields);
  for (int k = 0; k < fields; ++k) {
    text += std::string{1, static_cast<char>(io), static_cast<char>(type),
                        static_cast<char>(length), 0, static_cast<char>(length + 1)} +
            i16(1 + k * (length + 1));
  }
  std::string id(12, '\0');
  id[0] = 9;
  return sound(text, id);
}

constexpr int16_t kHostTypes[8] = {htype_char,    htype_charc,    htype_varchar, htype_varchar1,
                                   htype_varchar4, htype_varchar, htype_varchar, htype_varchar};

int prefix_of(int16_t type) {
  return type == htype_varchar ? 2 : type == htype_varchar1 ? 1 : type == htype_varchar4 ? 4 : 0;
}

// Fills host variable `host` (its size the room) with an input value of
// `length` bytes in the form of `type`.
void fill(std::vector<unsigned char>& host, int16_t type, size_t length) {
  const size_t prefix = static_cast<size_t>(prefix_of(type));
  const size_t room = host.size();
  if (room < prefix) return;  // the runtime refuses such a host variable
  size_t n = length;
  if (n + prefix + (type == htype_charc ? 1 : 0) > room)
    n = room > prefix + 1 ? room - prefix - 1 : 0;
  for (size_t i = 0; i < n; ++i) host[prefix + i] = static_cast<unsigned char>('a' + i % 26);
  if (type == htype_charc && prefix + n < room) host[prefix + n] = 0;
  if (prefix == 1) host[0] = static_cast<unsigned char>(n > 255 ? 255 : n);
  if (prefix == 2) {
    const auto v = static_cast<int16_t>(n > 32767 ? 32767 : n);
    std::memcpy(host.data(), &v, 2);
  }
  if (prefix == 4) {
    const auto v = static_cast<int32_t>(n);
    std::memcpy(host.data(), &v, 4);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_replies::Driver setup;
  static const bool long_area = [] {
    p01elvcallocate(setup.ca, &setup.ca->sqlcaxa);
    return setup.ca->areas.long_area != nullptr;
  }();
  fuzz_check(long_area);
  FuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const size_t room = 1 + in.upto(39999);
  const size_t value_length = in.upto(40000);
  const int steps = in.byte() & 31;
  fuzz_replies::read(in, 2 + 2 * steps);
  const bool output = (flags & 2) != 0;
  const int fields = (flags & 4) != 0 ? 2 : 1;
  const bool wide = (flags & 8) != 0;
  const int16_t host_type = kHostTypes[(flags >> 4) & 7];
  const int type = wide ? 19 : 11;

  // The connect, SET FORMAT and the parse are answered soundly; the rest is
  // the fuzzer's.
  std::deque<fuzz_replies::Reply>& replies = fuzz_replies::replies;
  replies.push_front(parsed(fields, output ? 1 : 0, type + (flags >> 7), wide));
  replies.push_front(sound("", ""));
  replies.push_front(sound(std::string(26, 'K') + std::string(2, '\0'), ""));

  sqlcatype* ca = setup.ca;
  p01xbinit(ca);
  scripted::reset_sessions(ca);
  scripted::set_serverdb(ca->areas.session->entries[0], "DB1");
  ca->velnomode = 0;
  if ((flags & 1) != 0) {
    ca->areas.trace->fileno = setup.open_trace();
    ca->areas.trace->kind = 3;
  } else {
    ca->areas.trace->kind = 0;
  }
  char node[64] = {};
  char db[18] = {};
  char user[18] = "DEUSER";
  const char connect[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
  p10connect(ca, 1, node, db, sizeof connect - 1, connect, user, "SECRET");
  check(ca);
  ca->velnomode = sqlmode_corvan;

  const std::string text = output ? "SELECT A, B INTO ?, ? FROM T" : "INSERT INTO T VALUES (?, ?)";
  const auto length = static_cast<int16_t>(text.size());
  std::vector<unsigned char> descriptor(sqlda_size(2));
  auto* d = reinterpret_cast<sqldatype*>(descriptor.data());
  sqlda_init(d, 2);
  unsigned char parsid[12] = {};
  sqclprs(ca, 1, length, text.c_str(), d, parsid);
  check(ca);

  std::vector<unsigned char> hosts[2] = {std::vector<unsigned char>(room),
                                         std::vector<unsigned char>(room)};
  int32_t indicators[2] = {};
  sqlvartype* v = sqlda_entries(d);
  for (int k = 0; k < 2; ++k) {
    if (!output) fill(hosts[k], host_type, value_length);
    v[k].hostvartype = host_type;
    v[k].hostvaraddr = hosts[k].data();
    v[k].collength = static_cast<int32_t>(room);
    v[k].hostvarsize = static_cast<int32_t>(room);
    v[k].hostindaddr = &indicators[k];
  }
  sqclexe(ca, 1, length, text.c_str(), d, parsid);
  check(ca);

  int16_t number = 1;
  for (int s = 0; s < steps; ++s) {
    if (number < 1 || number > fields) number = static_cast<int16_t>(1 + s % fields);
    if (output) {
      p10getlongdata(ca, 1, &number, d, parsid);
      if (number < 0) number = static_cast<int16_t>(-number + 1);
    } else {
      fill(hosts[number - 1], host_type, s % 3 == 2 ? 0 : value_length);
      p10putlongdata(ca, 1, &number, d, parsid);
    }
    check(ca);
  }
  sqclrel(ca, 1);
  check(ca);
  setup.close_trace();
  return 0;
}
