// Hand-built order packets for the kernel's tests, and one order session
// over either transport: the request's order packet goes out behind a
// transport header, the reply's order packet comes back parsed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/support/password_scramble.h"
#include "kernel/tests/raw_local_client.h"
#include "kernel/tests/raw_tcp_client.h"

// An order packet: the 20-byte order header, the text, the variable part.
// `text_len`/`var_len` override the lengths the header announces.
inline Bytes make_order(int16_t type, const std::string& text, const Bytes& var = {},
                        int text_len = -1, int var_len = -1) {
  Bytes o(20 + text.size() + var.size(), 0);
  o[1] = 2;  // swap kind
  put16(&o[2], static_cast<uint16_t>(type), false);
  std::memcpy(&o[4], "10010ODB", 8);
  put16(&o[12], static_cast<uint16_t>(text_len >= 0 ? text_len : static_cast<int>(text.size())),
        false);
  put16(&o[14], static_cast<uint16_t>(var_len >= 0 ? var_len : static_cast<int>(var.size())),
        false);
  std::copy(text.begin(), text.end(), o.begin() + 20);
  std::copy(var.begin(), var.end(), o.begin() + 20 + static_cast<long>(text.size()));
  return o;
}

inline std::string blank_field(const std::string& s, size_t width = 18) {
  std::string f = s;
  f.resize(width, ' ');
  return f;
}

// The 44-byte variable part of CONNECT: 0, cryptname, blank, terminal id.
inline Bytes connect_var(const uint8_t cryptname[24]) {
  Bytes v(44, 0);
  std::copy(cryptname, cryptname + 24, v.begin() + 1);
  v[25] = ' ';
  std::string term = blank_field("pts/1");
  std::copy(term.begin(), term.end(), v.begin() + 26);
  return v;
}

inline Bytes scrambled(const std::string& password) {
  Bytes c(24);
  std::string field = blank_field(password);
  s02encrypt(field.data(), c.data());
  return c;
}

// CONNECT as the runtime builds it for the driver in mode 1, isolation 1.
inline Bytes connect_order(const std::string& user, const Bytes& cryptname) {
  std::string text = "CONNECT \"" + blank_field(user) + "\" IDENTIFIED BY :A  " +
                     std::string(20, ' ') + " ISOLATION LEVEL  1 ";
  return make_order(23, text, connect_var(cryptname.data()));
}

// A plain statement as the runtime sends it: the end sign turned into a blank.
inline Bytes statement(const std::string& text, int16_t type = 0) {
  return make_order(type, text + " ");
}

struct Reply {
  bool ok = false;  // a reply came (the session was not broken or closed)
  int16_t transport_code = 0;
  uint8_t message_code = 0, swap_kind = 0;
  int16_t type = 0, text_len = 0, var_len = 0, code = 0, pos = 0;
  std::string text;
  Bytes var;
  size_t size = 0;  // order packet bytes received
};

inline Reply parse_reply(const Bytes& order, int16_t transport_code) {
  Reply r;
  r.ok = true;
  r.transport_code = transport_code;
  r.size = order.size();
  if (order.size() < 20) return r;
  r.message_code = order[0];
  r.swap_kind = order[1];
  r.type = static_cast<int16_t>(get16(&order[2], false));
  r.text_len = static_cast<int16_t>(get16(&order[12], false));
  r.var_len = static_cast<int16_t>(get16(&order[14], false));
  r.code = static_cast<int16_t>(get16(&order[16], false));
  r.pos = static_cast<int16_t>(get16(&order[18], false));
  if (r.text_len >= 0 && r.var_len >= 0 &&
      20u + static_cast<size_t>(r.text_len) + static_cast<size_t>(r.var_len) <= order.size()) {
    r.text.assign(order.begin() + 20, order.begin() + 20 + r.text_len);
    r.var.assign(order.begin() + 20 + r.text_len, order.begin() + 20 + r.text_len + r.var_len);
  }
  return r;
}

// The count part of a variable part: 1, then a database number of 18 digits.
inline Bytes count_part(std::initializer_list<uint8_t> number) {
  Bytes b(11, 0);
  b[0] = 1;
  std::copy(number.begin(), number.end(), b.begin() + 1);
  return b;
}

enum class Transport { kLocal, kTcp };

inline const char* transport_name(Transport t) { return t == Transport::kLocal ? "local" : "tcp"; }

// One session with the kernel over one of its transports.
class OrderSession {
 public:
  virtual ~OrderSession() = default;
  // Opens the transport session.
  virtual bool open() = 0;
  // Sends one order packet and takes its reply; ok false when the session
  // was broken or closed instead.
  virtual Reply order(const Bytes& order) = 0;
  // Ends the transport session as a client does at release.
  virtual void release() = 0;
  // Cancels the running order as the client does: a cancel message on the
  // kernel queue, or a cancel packet on a new TCP connection.
  virtual void cancel() = 0;
};

class LocalOrderSession : public OrderSession {
 public:
  LocalOrderSession(std::string spool, std::string db) : spool_(std::move(spool)), db_(db) {}
  ~LocalOrderSession() override { client_.remove(); }
  bool open() override {
    if (!client_.connect(spool_, db_, 1)) return false;
    return client_.get(comseg::kState) == 0 && client_.get(comseg::kKernelRef) != 0;
  }
  Reply order(const Bytes& order) override {
    std::string body(order.begin(), order.end());
    auto req = make_request(body, 1, static_cast<uint32_t>(client_.get(comseg::kKernelRef)));
    if (!client_.request(req)) return Reply{};
    Bytes rep = client_.reply();
    if (rep.size() < 20) return Reply{};
    return parse_reply(Bytes(rep.begin() + 20, rep.end()),
                       static_cast<int16_t>(get16(&rep[16], false)));
  }
  void release() override { client_.release(); }
  void cancel() override { client_.send(2, client_.get(comseg::kKernelRef), 0, 0, 0); }
  RawLocalClient& raw() { return client_; }

 private:
  std::string spool_, db_;
  RawLocalClient client_;
};

class TcpOrderSession : public OrderSession {
 public:
  TcpOrderSession(int port, std::string db) : port_(port), db_(std::move(db)) {}
  bool open() override {
    client_ = std::make_unique<Client>(port_);
    if (!client_->ok() || !client_->send_bytes(conpkt(1, 7, 0, 8280, db_.c_str()))) return false;
    Bytes r = client_->recv_once();
    if (r.size() != 44 || r[5] != 2 || get16(&r[16], false) != 0) return false;
    kernel_ref_ = get32(&r[8]);
    return true;
  }
  Reply order(const Bytes& order) override {
    Bytes message(20, 0);
    message.insert(message.end(), order.begin(), order.end());
    put16(&message[0], static_cast<uint16_t>(message.size()), false);
    put16(&message[2], static_cast<uint16_t>(message.size()), false);
    if (!send_request(*client_, message, 8280, 7, kernel_ref_, false)) return Reply{};
    Bytes got;
    Segment s;
    int16_t code = 0;
    do {
      if (!read_segment(*client_, false, &s)) return Reply{};
      code = s.code;
      got.insert(got.end(), s.data.begin(), s.data.end());
    } while (s.residual > 0);
    return parse_reply(got, code);
  }
  void release() override { client_->close_now(); }
  void cancel() override {
    Client k(port_);
    k.send_bytes(conpkt(31, 7, kernel_ref_, 8280, db_.c_str()));
  }
  uint32_t kernel_ref() const { return kernel_ref_; }
  Client& raw() { return *client_; }

 private:
  int port_;
  std::string db_;
  std::unique_ptr<Client> client_;
  uint32_t kernel_ref_ = 0;
};
