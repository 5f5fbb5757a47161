// Fuzz target over the decoding of form data: a query text and a POST body
// read in slices into one entry list (Cgi2Entries), an 8-bit text decoded on
// its own (CuString2Entries), and the coded form variables.
//
// Input: one byte whose value + 1 is the slice size of the body reads (at
// least a 64th of the body, since the buffer grows by a chunk at every
// read), then the query text up to a zero byte (no zero byte: no query),
// then the body.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/ucstring.h"

namespace {

struct Request {
  RequestInput in{};
  std::vector<char> query;  // terminated; empty: no query
  std::vector<uint8_t> body;
  size_t body_at = 0;
  size_t slice = 1;
};

Request* current;  // the request of the input being run

int query_string(RequestInput*, char** text) {
  Request* r = current;
  if (r->query.empty()) return 0;
  *text = r->query.data();
  return static_cast<int>(r->query.size());
}

int32_t read_post(RequestInput*, size_t maximum, void* buffer) {
  Request* r = current;
  size_t n = r->body.size() - r->body_at;
  if (n > maximum) n = maximum;
  if (n > r->slice) n = r->slice;
  if (n > 0) std::memcpy(buffer, r->body.data() + r->body_at, n);
  r->body_at += n;
  return static_cast<int32_t>(n);
}

// Every entry's sizes agree with its texts, and the list can be looked up.
void check_list(uint32_t count, Entry* entries) {
  for (uint32_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    fuzz_check((e.name == nullptr) == (e.name_size == 0));
    fuzz_check((e.value == nullptr) == (e.value_size == 0));
    if (e.name != nullptr) fuzz_check(uc_strlen(e.name) < e.name_size);
    if (e.value != nullptr) fuzz_check(uc_strlen(e.value) < e.value_size);
    EntryWertNo(count, entries, i + 1);
  }
  EntryWertasc(count, entries, "a");
  EntryWertCaseAsc(count, entries, "password");
}

void coded_variable(const std::vector<uint8_t>& bytes) {
  const char* digits = reinterpret_cast<const char*>(bytes.data());
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  const uint32_t decoded = cu_DecodedFormVarLength(digits, n);
  std::vector<unsigned char> out(decoded);
  for (uint32_t i = 0; i < decoded; ++i) fuzz_check(cu_DecodedFormVar(i, digits, n, &out[i]) == 1);
  unsigned char spare;
  fuzz_check(cu_DecodedFormVar(decoded, digits, n, &spare) == 0);
  // Coded again and decoded, the bytes come back.
  const uint32_t coded = cu_CodedFormVarLength(out.data(), decoded);
  fuzz_check(coded == 2 * decoded);
  std::vector<char> again(coded);
  for (uint32_t i = 0; i < coded; ++i)
    fuzz_check(cu_CodedFormVar(i, out.data(), decoded, &again[i]));
  for (uint32_t i = 0; i < decoded; ++i) {
    unsigned char b;
    fuzz_check(cu_DecodedFormVar(i, again.data(), coded, &b) == 1 && b == out[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  Request r;
  current = &r;
  r.slice = input.byte() + 1u;
  if (input.has_zero()) {
    std::string q = input.text();
    r.query.assign(q.begin(), q.end());
    r.query.push_back('\0');
  }
  r.body = input.rest();
  if (r.slice < r.body.size() / 64) r.slice = r.body.size() / 64;
  r.in.QueryString = query_string;
  r.in.ReadPost = read_post;
  r.in.post_left = static_cast<int32_t>(r.body.size());

  UCString err[202];
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (Cgi2Entries(&r.in, &count, &entries, sizeof err, err) == 1) check_list(count, entries);
  DeleteEntries(count, entries);

  // The body alone as a text decoded in place.
  std::vector<char> text(r.body.begin(), r.body.end());
  text.push_back('\0');
  count = 0;
  entries = nullptr;
  if (CuString2Entries(text.data(), 1, &count, &entries, sizeof err, err) == 1) {
    check_list(count, entries);
  }
  DeleteEntries(count, entries);

  coded_variable(r.body);
  return 0;
}
