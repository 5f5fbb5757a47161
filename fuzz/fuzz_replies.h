// What the fuzz targets over the SQL runtime's exchanges share: a protocol
// of the session layer, put in place of the local one, whose replies are
// taken from the fuzzer's bytes (text and variable-part lengths, return
// code, error position or warnings, the bytes, and the length the
// transport reports, all the fuzzer's choice), and the driver's
// communication area on it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"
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

// The driver's communication area on this protocol, as the driver leaves
// it after the first contact (the call interface's language, no trace
// unless a target asks for one), with a trace file in a private folder.
struct Driver {
  FuzzDir dir;
  sqlcatype* ca = nullptr;
  int32_t pool = 0;
  Driver() {
    setenv("SQLADIAG", "/dev/null", 1);
    setenv("DBROOT", dir.path().c_str(), 1);
    unsetenv("DBCHARSET");
    sql03_reset_for_tests();
    sql03_init();
    sql03_set_protocol(sql03_protocol_local, &fuzz_replies::protocol);
    ca = static_cast<sqlcatype*>(std::calloc(1, sizeof(sqlcatype)));
    uint8_t ok = 0;
    p03pointerinit(ca, &ok);
    fuzz_check(ok == 1);
    sqlfinit(0, &pool, &ok);
    // As the driver leaves it after the first contact.
    ca->sqlcaxa.xa_language = language_call;
    std::memcpy(ca->sqlcaeye, sqlca_eyecatcher, sizeof ca->sqlcaeye);
    std::memcpy(ca->sqlcaxa.xa_eyecatcher, sqlxa_eyecatcher, sizeof ca->sqlcaxa.xa_eyecatcher);
    ca->areas.options->default_trace_kind = 1;  // no trace unless the options ask for one
  }
  int32_t open_trace() {
    std::string name = dir.file("trace.pct");
    name.resize(64, ' ');
    int32_t file = 0;
    uint8_t format = 0, result = 1;
    int32_t reclen = 0;
    char* pool_address = nullptr;
    char errtext[40];
    sqlfopen(name.c_str(), 3, 0, &file, &format, &reclen, &pool, 0, &pool_address, &result,
             errtext);
    fuzz_check(result == 0);
    return file;
  }
  void close_trace() {
    int32_t& file = ca->areas.trace->fileno;
    if (file == 0) return;
    uint8_t result = 0;
    char errtext[40];
    sqlfclose(&file, 0, &pool, 0, nullptr, &result, errtext);
    file = 0;
  }
};

}  // namespace fuzz_replies
