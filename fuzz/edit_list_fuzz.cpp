// Fuzz target over edit lists applied to a text: lists of any kinds,
// offsets and inserted texts against a source of any length, the output in
// a heap block of exactly the length GetEditLength promises.
//
// Input: the number of edits (a byte, at most 32), the length DoEdit is
// given (a byte: 255 means the source's own length), each edit as a kind
// byte, a 16-bit offset and a 16-bit end or an inserted text up to a zero
// byte; the rest is the source, one UCS-2 unit per two bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/edit_list.h"
#include "gateway/base/ucstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const size_t count = input.byte() % 33;
  const uint8_t given = input.byte();
  std::vector<Edit> edits(count);
  std::vector<std::string> asc(count);
  std::vector<std::vector<UCString>> uc(count);
  for (size_t i = 0; i < count; ++i) {
    Edit& e = edits[i];
    e.kind = input.byte() % 6;
    e.offset = input.u16();
    switch (e.kind) {
      case kEditInsert: {
        const std::string t = input.text();
        uc[i].assign(t.begin(), t.end());
        if (uc[i].size() % 2 != 0) uc[i].push_back(1);
        uc[i].push_back(0);
        uc[i].push_back(0);
        for (size_t k = 0; k + 1 < uc[i].size(); k += 2) {
          if (uc[i][k] == 0 && uc[i][k + 1] == 0 && k + 2 < uc[i].size()) uc[i][k] = 1;
        }
        e.arg.uctext = uc[i].data();
        break;
      }
      case kEditInsertAsc:
        asc[i] = input.text();
        e.arg.asctext = asc[i].c_str();
        break;
      default:
        e.arg.end = input.u16();
    }
  }
  // The source: units of the rest, a zero unit ends it early.
  std::vector<UCString> source = input.rest();
  if (source.size() % 2 != 0) source.pop_back();
  size_t length = 0;
  while (2 * length + 1 < source.size() && (source[2 * length] | source[2 * length + 1]) != 0) {
    ++length;
  }
  source.resize(2 * length);
  source.push_back(0);
  source.push_back(0);
  source.shrink_to_fit();

  const size_t promised = GetEditLength(source.data(), edits.size(), edits.data());
  if (promised > 1 << 20) return 0;
  std::vector<UCString> out(2 * (promised + 1), 0xAA);
  out.shrink_to_fit();
  size_t outlength = 0;
  const size_t len = given == 255 ? length : given % (length + 1);
  if (DoEdit(source.data(), len, out.data(), &outlength, edits.size(), edits.data()) == 1) {
    fuzz_check(outlength <= promised);
    fuzz_check(out[2 * outlength] == 0 && out[2 * outlength + 1] == 0);
  } else {
    for (UCString b : out) fuzz_check(b == 0xAA);  // nothing written
  }
  // The list is sorted by offset now, whatever the outcome.
  for (size_t i = 1; i < edits.size(); ++i) {
    fuzz_check(editoffsetcmp(&edits[i - 1], &edits[i]) <= 0);
  }
  return 0;
}
