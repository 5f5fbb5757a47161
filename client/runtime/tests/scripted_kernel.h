// A kernel in the test's own process for the order interface's unit tests:
// a protocol of the session layer (put in place of the local one) that
// records every request packet and answers from a script, so that each
// result of the runtime environment and every shape of reply can be set up
// without a kernel process. Also a communication area whose sessions are
// reset as first contact leaves them.
#pragma once

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "client/runtime/areas.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/password.h"
#include "client/runtime/tests/runtime_fixture.h"

namespace scripted {

// The reply the script writes: the order header's fields, the text and the
// variable part, and the length the transport reports (0: the true one).
struct Reply {
  int16_t code = 0;
  int16_t error_position = 0;
  std::string text;
  std::string part;
  int32_t text_length = kTrue;  // the lengths the header announces
  int32_t part_length = kTrue;
  int32_t received = kTrue;     // the length the transport reports
  static constexpr int32_t kTrue = -100000;  // the true one
};

struct Script {
  std::deque<uint8_t> connect_results;  // one per connect; 0 when empty
  std::deque<uint8_t> request_results;
  std::deque<uint8_t> receive_results;
  uint8_t cancel_result = 0;
  std::function<Reply(const std::string& order)> answer;  // nullptr: rc 0, empty
  int connects = 0, releases = 0, requests = 0, receives = 0, cancels = 0;
  std::vector<std::string> orders;  // each request behind its transport header
};
inline Script script;

inline uint8_t next_of(std::deque<uint8_t>& results) {
  if (results.empty()) return 0;
  uint8_t r = results.front();
  results.pop_front();
  return r;
}

inline uint8_t s_connect(sql03_connection_record* session, uint8_t, char* errtext) {
  ++script.connects;
  uint8_t rc = next_of(script.connect_results);
  if (rc != 0) sql47_ctop(errtext, "scripted refusal", 40);
  session->kernel_reference = 77;
  return rc;
}
inline uint8_t s_release(sql03_connection_record*, char*) { return ++script.releases, 0; }
inline uint8_t s_clear(sql03_connection_record*, char*) { return 0; }
inline uint8_t s_request(sql03_connection_record* session, char*) {
  ++script.requests;
  sql03_packet_header h;
  sql03_get_header(session->request_packet, &h);
  const char* bytes = static_cast<const char*>(session->request_packet);
  script.orders.emplace_back(bytes + sql03_header_size, h.max_send_len - sql03_header_size);
  return next_of(script.request_results);
}
inline uint8_t s_receive(sql03_connection_record* session, char*) {
  ++script.receives;
  uint8_t rc = next_of(script.receive_results);
  if (rc != 0) return rc;
  Reply r = script.answer ? script.answer(script.orders.back()) : Reply{};
  auto* p = static_cast<unsigned char*>(session->reply_packet);
  order_packet* reply = reinterpret_cast<order_packet*>(p);
  reply->return_code = r.code;
  reply->error_position = r.error_position;
  std::memcpy(reply->text, r.text.data(), r.text.size());
  std::memcpy(reply->text + r.text.size(), r.part.data(), r.part.size());
  const auto text = static_cast<int32_t>(r.text.size());
  const auto part = static_cast<int32_t>(r.part.size());
  reply->text_length = static_cast<int16_t>(r.text_length != Reply::kTrue ? r.text_length : text);
  reply->part_length = static_cast<int16_t>(r.part_length != Reply::kTrue ? r.part_length : part);
  sql03_packet_header h;
  sql03_get_header(p, &h);
  int32_t length = r.received != Reply::kTrue ? r.received : 40 + text + part;
  h.length = h.max_send_len = static_cast<uint16_t>(length);
  h.return_code = 0;
  sql03_put_header(p, h);
  return 0;
}
inline uint8_t s_cancel(sql03_connection_record*, char*) {
  ++script.cancels;
  return script.cancel_result;
}
inline uint8_t s_dump(sql03_connection_record*, char*) { return 0; }

inline const sql03_protocol_ops kProtocol = {"scripted", s_connect, s_release, s_clear,
                                             s_request,  s_receive, s_cancel,  s_dump, nullptr};

// The text, variable part and message type of a sent order (as the script
// records it, behind its transport header).
inline std::string order_text(const std::string& order) {
  int16_t text = 0;
  std::memcpy(&text, order.data() + 12, 2);
  return order.substr(20, static_cast<size_t>(text));
}
inline std::string order_part(const std::string& order) {
  int16_t text = 0;
  int16_t part = 0;
  std::memcpy(&text, order.data() + 12, 2);
  std::memcpy(&part, order.data() + 14, 2);
  return order.substr(20 + static_cast<size_t>(text), static_cast<size_t>(part));
}
inline int16_t order_type(const std::string& order) {
  int16_t type = 0;
  std::memcpy(&type, order.data() + 2, 2);
  return type;
}

// A text blank-padded (or cut) to a field's width.
inline std::string padded(const std::string& s, size_t width) {
  std::string p = s.substr(0, width);
  p.resize(width, ' ');
  return p;
}

// The cryptname of a password, blank-padded to 18 characters first.
inline std::string scrambled(const std::string& password) {
  unsigned char c[24];
  p03encrypt(padded(password, 18).c_str(), c);
  return std::string(reinterpret_cast<const char*>(c), 24);
}

// Resets the session entries and the session area as first contact does
// when no connect values are stored, and makes session 1 current.
inline void reset_sessions(sqlcatype* ca) {
  sqlca_session_area* area = ca->areas.session;
  std::memset(area->user, ' ', sizeof area->user);
  std::memset(area->servernode, ' ', sizeof area->servernode);
  std::memset(area->serverdb, ' ', sizeof area->serverdb);
  area->isolation = -1;
  area->initial_isolation = -1;
  area->timeout = -1;
  area->cachelimit = -1;
  area->connect_kind = 0;
  for (auto* entry : area->entries) p03sessionreset(entry);
  ca->areas.options->no_option_connect = 1;
  ca->areas.options->time_lines = 0;
  ca->areas.options->profile_kind = 1;
  ca->areas.packet->current_session = 1;
  std::memcpy(ca->areas.packet->sender_id, "10010ODB", 8);
  std::memcpy(ca->areas.packet->component, "R   ", 4);
  ca->sqlcaxa.xa_trace_kind = 1;
  ca->velnomode = sqlmode_corvan;
}

// Sets a session entry's server database (blank-padded).
inline void set_serverdb(sqlca_session_entry* entry, const std::string& db) {
  std::memset(entry->serverdb, ' ', sizeof entry->serverdb);
  std::memcpy(entry->serverdb, db.data(), db.size());
}

// The scripted protocol in place of the local one for the life of the
// object, with a fresh script and session table.
struct Kernel {
  Kernel() {
    script = Script{};
    sql03_reset_for_tests();
    sql03_init();
    sql03_set_connect_timing({5000, 5000, 1});
    previous = sql03_set_protocol(sql03_protocol_local, &kProtocol);
  }
  ~Kernel() {
    sql03_finish();
    sql03_set_connect_timing({60000, 120000, 3000});
    sql03_set_protocol(sql03_protocol_local, previous);
    sql03_reset_for_tests();
  }
  const sql03_protocol_ops* previous = nullptr;
};

}  // namespace scripted
