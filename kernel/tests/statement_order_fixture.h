// Hand-built parse, describe and execute orders against the real kernel,
// and the byte fixtures their replies are compared with, for the tests of
// the kernel's statement orders.
#pragma once

#include <cctype>
#include <string>

#include "kernel/tests/order_client.h"
#include "kernel/tests/sql_kernel_fixture.h"

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes le16(int v) {
  return {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8 & 0xFF)};
}

inline Bytes text_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A character field: blank, the value blank-padded to n.
inline Bytes chars(const std::string& v, size_t n) {
  Bytes b(1 + n, ' ');
  std::copy(v.begin(), v.end(), b.begin() + 1);
  return b;
}

// A short field info of a parameter: NULL allowed, input.
inline Bytes sfi(uint8_t type, uint8_t length, uint8_t fraction, uint8_t io_length, int position) {
  return Bytes{1, 0, type, length, fraction, io_length} + le16(position);
}

// A described column: its name in 18 characters and bytes 2 to 7 of its
// short field info.
inline Bytes column(const std::string& name, uint8_t type, uint8_t length, uint8_t fraction,
                    uint8_t io_length, int position) {
  return text_bytes(blank_field(name)) + Bytes{type, length, fraction, io_length} + le16(position);
}

inline Bytes with_count(int n, const Bytes& entries) { return le16(n) + entries; }

// The statement as the runtime sends it: tabs, carriage returns and line
// feeds outside quotes as blanks, and the text in upper case outside quotes
// when its first word begins with C, R, D or F.
inline std::string as_the_runtime_sends(const std::string& text) {
  std::string out = text;
  const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  const bool upper = first == 'C' || first == 'R' || first == 'D' || first == 'F';
  char quote = 0;
  for (char& c : out) {
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\t' || c == '\r' || c == '\n') {
      c = ' ';
    } else if (upper) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

// A query as the driver prepares it.
inline std::string declare(const std::string& query,
                           const std::string& cursor = "SQL_CURSOR_0001") {
  return "DECLARE \"" + cursor + "\" CURSOR FOR " + query;
}

class StatementOrderFixture : public SqlKernelFixture {
 protected:
  static Reply parse(OrderSession& s, const std::string& text) {
    return s.order(make_order(1, text + " "));
  }
  static Bytes id_of(const Reply& r) {
    return r.var.size() >= 12 ? Bytes(r.var.begin(), r.var.begin() + 12) : Bytes(12, 0);
  }
  // The execute order: the parse id as text (its kind byte as given), the
  // data part as variable part.
  static Reply execute(OrderSession& s, const Bytes& id, const Bytes& data = {}) {
    return s.order(make_order(2, std::string(id.begin(), id.end()), data));
  }
  static Reply describe(OrderSession& s, const Bytes& id) {
    return s.order(make_order(0, blank_field("DESCRIBE"), id));
  }
  static Bytes kind(Bytes id, uint8_t k) {
    id[10] = k;
    return id;
  }
  // A statement run as a plain order, which must succeed.
  static void run(OrderSession& s, const std::string& text) {
    Reply r = s.order(statement(text));
    ASSERT_TRUE(r.code == 0 || r.code == 100) << text << ": " << r.code << " " << r.text;
  }
};
