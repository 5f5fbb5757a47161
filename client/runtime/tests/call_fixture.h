// The call interface's entries against a kernel scripted in the test's
// process, as the driver calls them: the reply builders and the fixture of
// a connected driver whose orders are answered from a queue.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/runtime/areas.h"
#include "client/runtime/call_interface.h"
#include "client/runtime/descriptor_area.h"
#include "client/runtime/tests/scripted_kernel.h"
#include "client/support/database_number.h"
#include "testing/rte_support.h"

namespace call_fixture {

using runtime_test::Context;
using scripted::order_text;
using scripted::padded;
using scripted::Reply;
using scripted::script;

inline const bool diag_ready = (lorva_test::use_diag_file(), true);

inline std::string i16(int v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The count part of a reply: the byte 1 and an 18-digit database number.
inline std::string count_part(int32_t rows) {
  unsigned char number[10] = {};
  uint8_t res = 0;
  s41plint(number, 1, 18, 0, rows, res);
  return std::string(1, '\1') + std::string(reinterpret_cast<char*>(number), sizeof number);
}

// A short field info: mode, io, type, length, fraction, iolength, position.
inline std::string sfi(int mode, int io, int type, int length, int frac, int iolength,
                       int position) {
  return std::string{static_cast<char>(mode), static_cast<char>(io),
                     static_cast<char>(type), static_cast<char>(length),
                     static_cast<char>(frac), static_cast<char>(iolength)} +
         i16(position);
}

inline std::string parsid_of(unsigned char kind, unsigned char number = 7) {
  std::string id(12, '\0');
  id[0] = static_cast<char>(number);
  id[10] = static_cast<char>(kind);
  return id;
}

inline Reply connect_accepted() {
  Reply r;
  r.text = padded("KERNEL", 26) + std::string(2, '\0');
  return r;
}

inline Reply error_reply(int16_t code, const std::string& text, int16_t position = 0) {
  Reply r;
  r.code = code;
  r.text = text;
  r.error_position = position;
  return r;
}

struct ScriptedCalls : ::testing::Test {
  scripted::Kernel kernel;
  Context c;
  std::vector<void*> sqldas;
  // What the next orders are answered with, in order; then rc 0, empty.
  std::vector<Reply> answers;
  size_t answered = 0;

  void SetUp() override {
    (void)diag_ready;
    ASSERT_TRUE(c.set_up);
    // As the driver leaves it: set up by the first contact already.
    std::memcpy(c.ca->sqlcaeye, sqlca_eyecatcher, sizeof c.ca->sqlcaeye);
    std::memcpy(c.xa()->xa_eyecatcher, sqlxa_eyecatcher, sizeof c.xa()->xa_eyecatcher);
    std::memset(c.ca->sqlwarn, ' ', sizeof c.ca->sqlwarn);
    scripted::reset_sessions(c.ca);
    c.ca->areas.options->default_trace_kind = 1;  // no trace unless the options ask for one
    c.ca->velnomode = 0;
    script.answer = [this](const std::string& order) {
      if (order_text(order).compare(0, 7, "CONNECT") == 0) return connect_accepted();
      if (order_text(order).compare(0, 10, "SET FORMAT") == 0) return Reply{};
      return answered < answers.size() ? answers[answered++] : Reply{};
    };
  }
  void TearDown() override {
    for (void* d : sqldas) std::free(d);
  }
  sqldatype* sqlda(int32_t sqlmax) {
    void* d = std::malloc(sqlda_size(sqlmax));
    sqlda_init(static_cast<sqldatype*>(d), sqlmax);
    sqldas.push_back(d);
    return static_cast<sqldatype*>(d);
  }
  sqlca_session_entry* entry(int n) { return sqlca_session(c.ca, n); }
  std::string message() {
    std::string m(c.ca->sqlerrmc, static_cast<size_t>(c.ca->sqlerrml));
    return m.substr(0, m.find_last_not_of(' ') + 1);
  }
  // The driver's connect of session `dbno`.
  void connect(int16_t dbno = 1, const char* db = "DB1") {
    char node[64] = {};
    char serverdb[18] = {};
    char user[18] = {};
    std::memcpy(serverdb, db, std::strlen(db));
    std::memcpy(user, "DEUSER", 6);
    const char statement[] = "CONNECT ? IDENTIFIED BY ? SQLMODE CORVAN ISOLATION LEVEL 1";
    p10connect(c.ca, dbno, node, serverdb, sizeof statement - 1, statement, user, "SECRET");
    c.ca->velnomode = sqlmode_corvan;
  }
  void clear_orders() {
    script.orders.clear();
    answers.clear();
    answered = 0;
  }
};

}  // namespace call_fixture
