// Fuzz target over the texts of the page generator's query output that
// template authors and request values write: the $SQL_MSG replacement of
// event texts (Substitute), the walk of a list format over a column list
// (SpecPrintFormat), and the split of a CVN text (gpg_extract_dbinfo).
//
// Input: a mode byte (0 Substitute, 1 SpecPrintFormat, 2 the CVN split),
// then texts of UCS-2 units (two bytes each, low byte first), each ended by
// a zero unit: for Substitute the text, keyword, value and escape and a
// byte for the output's size; for SpecPrintFormat a byte with the escape
// switch and the column count (at most 4), the columns' names and values,
// then the format; for the split the text.
//
// Checked: Substitute's count is the same with and without an output, the
// bounded output is the start of the whole one, within its heap block of
// exactly its size, terminated; a format writes at most one byte per
// character of its own plus, per "$", the longest value escaped; the split
// succeeds exactly with four colons, its four fields hold none and are
// trimmed, and the statement is the text behind the fourth colon.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/tests/recording_output.h"
#include "gateway/commands/column_list.h"
#include "gateway/commands/event_texts.h"
#include "gateway/commands/query_output.h"
#include "gateway/commands/tag_commands.h"

namespace {

// Units up to a zero unit (or the end), terminated.
std::vector<UCString> units(FuzzInput& in, size_t max = 4096) {
  std::vector<UCString> t;
  for (size_t n = 0; n < max && !in.empty(); ++n) {
    const uint16_t u = in.u16();
    if (u == 0) break;
    t.push_back(static_cast<UCString>(u & 0xFF));
    t.push_back(static_cast<UCString>(u >> 8));
  }
  t.push_back(0);
  t.push_back(0);
  return t;
}

unsigned unit(const UCString* t, size_t i) { return t[2 * i] | (static_cast<unsigned>(t[2 * i + 1]) << 8); }

void substitute(FuzzInput& in) {
  const std::vector<UCString> text = units(in);
  const std::vector<UCString> keyword = units(in, 16);
  const std::vector<UCString> value = units(in, 64);
  const std::vector<UCString> escape = units(in, 4);
  const size_t size = in.byte();
  const size_t whole = Substitute(nullptr, 0, text.data(), keyword.data(), value.data(), escape.data());
  std::vector<UCString> full(2 * (whole + 1));
  fuzz_check(Substitute(full.data(), full.size(), text.data(), keyword.data(), value.data(),
                        escape.data()) == whole);
  fuzz_check(uc_strlen(full.data()) <= whole);
  auto* bounded = static_cast<UCString*>(std::malloc(size == 0 ? 1 : size));
  fuzz_check(Substitute(bounded, size, text.data(), keyword.data(), value.data(), escape.data()) ==
             whole);
  if (size >= 2) {
    const size_t n = uc_strlen(bounded);
    fuzz_check(n <= size / 2 - 1);
    fuzz_check(std::memcmp(bounded, full.data(), 2 * n) == 0);
  }
  std::free(bounded);
}

void list_format(FuzzInput& in) {
  const uint8_t b = in.byte();
  const uint32_t escape = b & 1;
  const int count = (b >> 1) % 5;
  ColNameValue* list = nullptr;
  ColNameValue** tail = &list;
  size_t longest = 0;
  for (int i = 0; i < count; ++i) {
    auto* c = static_cast<ColNameValue*>(std::calloc(1, sizeof(ColNameValue)));
    const std::vector<UCString> name = units(in, kColumnListNameSize / 2 - 1);
    std::memcpy(c->name, name.data(), name.size());
    c->number = static_cast<uint32_t>(i + 1);
    const std::vector<UCString> value = units(in, 256);
    const size_t n = uc_strlen(value.data());
    fuzz_check(AppendColValue(c, value.data(), static_cast<uint32_t>(n)) == 1);
    fuzz_check(c->length == n);
    if (n > longest) longest = n;
    *tail = c;
    tail = &c->next;
  }
  const std::vector<UCString> format = units(in);
  recording_output::RecordingOutput out;
  SpecPrintFormat(out.handle(), format.data(), list, escape);
  const size_t length = uc_strlen(format.data());
  size_t dollars = 0;
  for (size_t i = 0; i < length; ++i) dollars += unit(format.data(), i) == '$';
  fuzz_check(out.bytes.size() <= length + dollars * longest * 6);
  fuzz_check(out.writes <= 1);
  ExitColNamesValues(list);
}

bool is_blank(unsigned u) { return u == ' ' || (u >= '\t' && u <= '\r'); }

void cvn_split(FuzzInput& in) {
  std::vector<UCString> text = units(in);
  const std::vector<UCString> original = text;
  const size_t length = uc_strlen(text.data());
  size_t colons[4];
  size_t found = 0;
  for (size_t i = 0; i < length && found < 4; ++i) {
    if (unit(text.data(), i) == ':') colons[found++] = i;
  }
  UCString* f[5] = {};
  const int ok = gpg_extract_dbinfo(text.data(), &f[0], &f[1], &f[2], &f[3], &f[4]);
  fuzz_check(ok == (found == 4 ? 1 : 0));
  if (!ok) {
    fuzz_check(text == original);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    const size_t n = uc_strlen(f[i]);
    for (size_t k = 0; k < n; ++k) fuzz_check(unit(f[i], k) != ':');
    if (n > 0) fuzz_check(!is_blank(unit(f[i], 0)) && !is_blank(unit(f[i], n - 1)));
  }
  const size_t rest = colons[3] + 1;
  fuzz_check(uc_strlen(f[4]) == length - rest);
  fuzz_check(std::memcmp(f[4], original.data() + 2 * rest, 2 * (length - rest)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  switch (in.byte() % 3) {
    case 0:
      substitute(in);
      break;
    case 1:
      list_format(in);
      break;
    default:
      cvn_split(in);
      break;
  }
  return 0;
}
