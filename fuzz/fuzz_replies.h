// What the fuzz targets over the SQL runtime's exchanges share: a protocol
// of the session layer, put in place of the local one, whose replies are
// taken from the fuzzer's bytes (text and variable-part lengths, return
// code, error position or warnings, the bytes, and the length the
// transport reports, all the fuzzer's choice).
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "client/runtime/areas.h"
#include "fuzz/fuzz_input.h"

namespace fuzz_replies {

struct Reply {
  uint16_t received;
  int16_t text_length, part_length, code, error_position;
  std::vector<uint8_t> bytes;
};
// The replies the protocol hands back, in order; an empty queue answers
// with a sound empty reply.
inline std::deque<Reply> replies;

// Up to `n` replies from the input, each: u16 length reported, i16 text
// length, i16 variable-part length, i16 return code, i16 error position or
// warnings, u16 k and k bytes of text and variable part.
inline void read(FuzzInput& in, int n) {
  replies.clear();
  for (int i = 0; i < n && !in.empty(); ++i) {
    Reply r;
    r.received = in.u16();
    r.text_length = static_cast<int16_t>(in.u16());
    r.part_length = static_cast<int16_t>(in.u16());
    r.code = static_cast<int16_t>(in.u16());
    r.error_position = static_cast<int16_t>(in.u16());
    r.bytes = in.bytes(in.u16());
    replies.push_back(r);
  }
}

inline uint8_t f_connect(sql03_connection_record* s, uint8_t, char*) {
  s->kernel_reference = 5;
  return 0;
}
inline uint8_t f_none(sql03_connection_record*, char*) { return 0; }
inline uint8_t f_receive(sql03_connection_record* s, char*) {
  Reply r{40, 0, 0, 0, 0, {}};
  if (!replies.empty()) {
    r = replies.front();
    replies.pop_front();
  }
  auto* p = static_cast<order_packet*>(s->reply_packet);
  p->text_length = r.text_length;
  p->part_length = r.part_length;
  p->return_code = r.code;
  p->error_position = r.error_position;
  size_t n = r.bytes.size() < sizeof p->text ? r.bytes.size() : sizeof p->text;
  if (n > 0) std::memcpy(p->text, r.bytes.data(), n);
  sql03_packet_header h;
  sql03_get_header(p, &h);
  h.length = h.max_send_len = r.received;
  h.return_code = 0;
  sql03_put_header(p, h);
  return 0;
}
inline const sql03_protocol_ops protocol = {"fuzz",    f_connect, f_none, f_none, f_none,
                                            f_receive, f_none,    f_none, nullptr};

}  // namespace fuzz_replies
