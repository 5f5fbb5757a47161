// Fuzz target over what the SQL runtime reads of its orders: a CONNECT
// statement text through the CONNECT analysis and the command trace (with
// its password masking and folding), and kernel replies of any shape
// through the order interface: the CONNECT and SET FORMAT replies of a
// connect, the reply of a plain statement with its parse id and results,
// and the reply to the release. The replies come from a protocol of the
// session layer that hands back the fuzzer's bytes, with the length the
// transport reports chosen by the fuzzer too. After each step the
// communication area must hold a sound message and the order packet sound
// lengths; no read may leave the packet.
//
// Input: one byte of flags, the statement text up to a zero byte, then up
// to four replies, each: u16 length reported, i16 text length, i16
// variable-part length, i16 return code, i16 error position or warnings,
// u16 n and n bytes of text and variable part.
//   bit 0: the trace on
//   bit 1: the internal-statement flag set (orders go as types 23 and 27)
//   bits 2-4: the SQL mode of the communication area (0 to 5, else 1)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/blank_fields.h"
#include "client/rte/session.h"
#include "client/rte/session_protocol.h"
#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "client/runtime/command_trace.h"
#include "client/runtime/connect_statement.h"
#include "client/runtime/first_contact.h"
#include "client/runtime/order_interface.h"
#include "client/runtime/reply_results.h"
#include "client/runtime/session_connect.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_replies.h"

namespace {

struct Setup {
  FuzzDir dir;
  sqlcatype* ca = nullptr;
  int32_t trace_file = 0;
  int32_t pool = 0;
  // The trace file, emptied: opened again for overwriting.
  void open_trace() {
    if (trace_file > 0) {
      uint8_t result = 0;
      char errtext[40];
      sqlfclose(&trace_file, 0, &pool, 0, nullptr, &result, errtext);
    }
    std::string name = dir.file("trace.pct");
    name.resize(64, ' ');
    uint8_t format = 0, result = 1;
    int32_t reclen = 0;
    char* pool_address = nullptr;
    char errtext[40];
    sqlfopen(name.c_str(), 3, 0, &trace_file, &format, &reclen, &pool, 0, &pool_address,
             &result, errtext);
    fuzz_check(result == 0);
  }
  Setup() {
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
  }
};

// The communication area as first contact leaves it for one session.
void reset(sqlcatype* ca, uint8_t flags, int32_t trace_file) {
  sqlca_session_area* area = ca->areas.session;
  std::memset(area->user, ' ', sizeof area->user);
  std::memset(area->servernode, ' ', sizeof area->servernode);
  std::memset(area->serverdb, ' ', sizeof area->serverdb);
  area->isolation = area->initial_isolation = area->timeout = -1;
  area->cachelimit = -1;
  area->connect_kind = 0;
  for (auto* entry : area->entries) p03sessionreset(entry);
  std::memcpy(area->entries[0]->serverdb, "DB1               ", 18);
  ca->areas.options->no_option_connect = 1;
  ca->areas.options->profile_kind = 1;
  ca->areas.options->time_lines = 0;
  ca->areas.packet->current_session = 1;
  std::memcpy(ca->areas.packet->sender_id, "10010ODB", 8);
  std::memcpy(ca->areas.packet->component, "R   ", 4);
  ca->sqlcaxa.xa_language = language_call;
  ca->sqlcaxa.xa_stmt_kind = 2;
  ca->sqlcaxa.xa_internal = (flags & 2) != 0 ? 1 : 0;
  ca->sqlcaxa.xa_trace_kind = (flags & 1) != 0 ? 3 : 1;
  ca->areas.trace->fileno = trace_file;
  int16_t mode = static_cast<int16_t>((flags >> 2) & 7);
  ca->velnomode = mode <= 5 ? mode : 1;
  p03sqlcaareainit(ca);
}

// What must hold after every step.
void check(sqlcatype* ca) {
  fuzz_check(ca->sqlerrml >= 0 && ca->sqlerrml <= 70);
  fuzz_check(ca->areas.trace->line_length >= 0 && ca->areas.trace->line_length <= 80);
  for (const auto* entry : ca->areas.session->entries) {
    fuzz_check(entry->reference >= 0 && entry->reference <= 8);
  }
}

// The statement text in a fresh order, with its end sign.
void put_statement(sqlcatype* ca, const std::string& text) {
  p03cmdinit(ca, message_plain);
  std::string t = text.substr(0, order_text_max - 1) + "!";
  p03psqllinecmd(ca, t.data(), 1, static_cast<int32_t>(t.size()), static_cast<int32_t>(t.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  FuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const std::string statement = in.text();
  fuzz_replies::read(in, 4);
  sqlcatype* ca = setup.ca;
  sqlxatype* xa = &ca->sqlcaxa;
  if ((flags & 1) != 0) setup.open_trace();
  reset(ca, flags, setup.trace_file);

  // The CONNECT statement: analysis and trace.
  put_statement(ca, statement);
  p08analyzeconnectstatm(ca, xa);
  check(ca);
  p08cmdtrace(ca, xa);
  ca->areas.trace->line_length = 0;
  p08varparttrace(ca, xa);
  check(ca);

  // A connect, a statement and a release on the replies.
  ca->sqlcode = 0;
  std::memcpy(ca->areas.session->entries[0]->user, "DEUSER            ", 18);
  ca->areas.session->entries[0]->isolation = 1;
  p03connect(ca, xa);
  p03returncodeget(ca, xa);
  check(ca);
  ca->sqlcaxa.xa_stmt_kind = 1;
  put_statement(ca, "SELECT * FROM T1");
  p08cmdtrace(ca, xa);
  p03request(ca);
  if (ca->areas.session->entries[0]->state == session_usable) p03receive(ca);
  p03returncodeget(ca, xa);
  unsigned char parsid[parsid_size];
  p03gparsid(ca->areas.packet, parsid);
  check(ca);
  p03sqlcaareainit(ca);
  p03release(ca);
  check(ca);
  fuzz_check(ca->areas.session->entries[0]->reference == 0);
  for (int dbno = 1; dbno <= 8; ++dbno) {
    ca->areas.packet->current_session = static_cast<int16_t>(dbno);
    if (sqlca_current_session(ca)->reference != 0) p03sqlrelease(ca);
  }
  return 0;
}
