// Fuzz target over the SQL runtime's call interface as the ODBC driver
// calls it, on kernel replies of any shape: a connect, then the statement
// text (any bytes) as a direct statement, a parse into a descriptor,
// describe by parse id into a second one, an execute whose output values
// go into host variables of exactly their size, the drop of the parse id
// and the release. With mass fetch on, a FFETCH's parse id then executes
// again in fetch kinds of the input, answered from the stored reply or by
// further replies. The statement layer copies, classifies and completes
// the text and reads every reply into the communication area and the
// descriptors. After each call the communication area must hold a sound
// message, the trace line a sound length and the descriptors counts
// within their capacity; no read or write may leave a buffer.
//
// Input: one byte of flags, the statement text up to a zero byte, with
// bit 4 a count byte (0 to 15 taken) and as many fetch kind bytes, then up
// to eight replies and one more for each fetch kind (fuzz_replies.h), the
// first two for CONNECT and SET FORMAT.
//   bit 0: the trace on
//   bit 1: the parse's descriptor has room for 2 entries (else 8)
//   bit 2: the describe's descriptor has room for 2 entries (else 8)
//   bit 3: the statement's length given as 0 (the text then ends at its
//          first "!" outside quotes, or its end)
//   bit 4: mass fetch on (its table reset, 18 entries): after the two
//          executes the parse's descriptor executes again once for each
//          fetch kind byte, its low 4 bits the kind word of the descriptor
//          (any value), its high 4 bits the position of a POS
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A descriptor of `n` entries on the heap, exactly its size.
struct Descriptor {
  explicit Descriptor(int32_t n) : bytes(sqlda_size(n)) {
    sqlda_init(area(), n);
  }
  sqldatype* area() { return reinterpret_cast<sqldatype*>(bytes.data()); }
  std::vector<unsigned char> bytes;
};

void check(sqlcatype* ca, sqldatype* d) {
  fuzz_check(ca->sqlerrml >= 0 && ca->sqlerrml <= 70);
  fuzz_check(ca->areas.trace->line_length >= 0 && ca->areas.trace->line_length <= 80);
  if (d != nullptr) fuzz_check(d->sqld >= 0 && d->sqld <= d->sqlmax);
}

// Host variables of exactly the size their type and length take, so that
// a write behind one is an overrun the sanitizer sees.
void bind(sqldatype* d, std::vector<std::vector<unsigned char>>& hosts,
          std::vector<int32_t>& indicators) {
  const int32_t n = d->sqln < d->sqlmax ? d->sqln : d->sqlmax;
  hosts.assign(static_cast<size_t>(n > 0 ? n : 0), {});
  indicators.assign(hosts.size(), 0);
  sqlvartype* v = sqlda_entries(d);
  for (int32_t i = 0; i < n; ++i) {
    int32_t size = v[i].collength + 1;
    int16_t type = htype_charc;
    if (v[i].colinfo.number_class != 0) {
      type = i % 2 == 0 ? htype_float8 : htype_int4;
      size = type == htype_float8 ? 8 : 4;
    } else if (i % 3 == 1) {
      type = htype_varchar;
      size = v[i].collength + 2;
    }
    if (size < 1 || size > 9000) size = 16;
    hosts[static_cast<size_t>(i)].assign(static_cast<size_t>(size), 0);
    v[i].hostvartype = type;
    v[i].hostvaraddr = hosts[static_cast<size_t>(i)].data();
    v[i].collength = size;
    v[i].hostvarsize = size;
    v[i].hostindaddr = &indicators[static_cast<size_t>(i)];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_replies::Driver setup;
  FuzzInput in(data, size);
  const uint8_t flags = in.byte();
  const std::string statement = in.text().substr(0, 9000);
  std::vector<uint8_t> fetch_kinds;
  if ((flags & 16) != 0) fetch_kinds = in.bytes(in.byte() & 15);
  fuzz_replies::read(in, 8 + static_cast<int>(fetch_kinds.size()));
  sqlcatype* ca = setup.ca;
  ca->sqlmfcount = (flags & 16) != 0 ? sqlca_mfetch_entries : 0;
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
  check(ca, nullptr);
  ca->velnomode = sqlmode_corvan;

  const auto length =
      static_cast<int16_t>((flags & 8) != 0 ? 0 : static_cast<int>(statement.size()));
  std::string text = statement;
  text.push_back('\0');  // a C string for the length 0
  sqclstm(ca, 1, length, text.c_str());
  check(ca, nullptr);

  Descriptor params((flags & 2) != 0 ? 2 : 8);
  unsigned char parsid[12] = {};
  sqclprs(ca, 1, length, text.c_str(), params.area(), parsid);
  check(ca, params.area());

  Descriptor columns((flags & 4) != 0 ? 2 : 8);
  p01adscr(ca, 1, columns.area(), parsid);
  check(ca, columns.area());

  std::vector<std::vector<unsigned char>> param_hosts, column_hosts;
  std::vector<int32_t> param_indicators, column_indicators;
  bind(params.area(), param_hosts, param_indicators);
  sqclexe(ca, 1, length, text.c_str(), params.area(), parsid);
  check(ca, params.area());
  bind(columns.area(), column_hosts, column_indicators);
  sqclexe(ca, 1, length, text.c_str(), columns.area(), parsid);
  check(ca, columns.area());
  for (const uint8_t kind : fetch_kinds) {
    params.area()->sqlfetchkind = static_cast<int16_t>(kind & 15);
    ca->sqlcaxa.xa_fetch_position = kind >> 4;
    sqclexe(ca, 1, length, text.c_str(), params.area(), parsid);
    check(ca, params.area());
  }

  sqcldrp(ca, 1, parsid);
  check(ca, nullptr);
  sqclrel(ca, 1);
  check(ca, nullptr);
  for (int dbno = 1; dbno <= 8; ++dbno) {
    if (ca->areas.session->entries[dbno - 1]->reference != 0) sqclrel(ca, static_cast<int16_t>(dbno));
  }
  setup.close_trace();
  return 0;
}
