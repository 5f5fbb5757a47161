// Fuzz target over page-generator templates: a template of any bytes read
// by ParseGenPg from a file or taken as a UCS-2 text, and name = value
// parameter texts of any units (GetSqlExecNameValues).
//
// Input: a mode byte (bit 0: a UCS-2 text of the rest's byte pairs, else a
// file of the rest's bytes), then the template.
//
// Checked: a file's template text is its widened bytes; the tags lie inside
// the template in ascending order without overlapping, each a comment from
// "<!--" and its tag name to "-->" whose text is the slice between them;
// command numbers name tags; entries exist only for the tags with
// parameters and carry the names "SQL_NV_..."; the parameter parse of the
// whole template gives such names too, or nothing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/parser_input_fuzz.h"
#include "gateway/forms/html_tokens.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/template_tags.h"

namespace {

constexpr size_t kErrSize = 1002;

unsigned unit(const UCString* t, size_t i) { return t[2 * i] | (static_cast<unsigned>(t[2 * i + 1]) << 8); }

bool parameter_entries(uint32_t count, const Entry* entries) {
  for (uint32_t i = 0; i < count; ++i) {
    const UCString* name = entries[i].name;
    if (name == nullptr || uc_ascstrncmp(name, "SQL_NV_", 7) != 0) return false;
    int32_t command = 0;
    for (int32_t c = 0; c < kGpgCommandCount; ++c)
      if (uc_ascstrcmp(name, GpgCommandTextArray[c]) == 0) command = c + 1;
    if (command == 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDir dir;
  fuzz_parser_ready();

  FuzzInput in(data, size);
  const bool as_text = (in.byte() & 1) != 0;
  const std::vector<uint8_t> bytes = in.rest();

  UCString err[kErrSize];
  ParserInput* input = fuzz_parser_input(dir, "template.html", as_text, bytes);

  GenPgInfo* chain = nullptr;
  const int ok = ParseGenPg(input, &chain, sizeof err, err);
  const UCString* text = GetParserInputBuffer(input);
  uint32_t length = GetParserInputBufferLength(input);
  if (as_text) {
    fuzz_check(ok == 1);
    length -= 1;  // the terminator a text input counts
  } else {
    fuzz_check(ok == (bytes.empty() ? 0 : 1));
    if (ok == 1) {
      fuzz_check(length == bytes.size());
      for (uint32_t i = 0; i < length; ++i) fuzz_check(unit(text, i) == bytes[i]);
      fuzz_check(unit(text, length) == 0);
    }
  }

  int64_t end = 0;
  for (const GenPgInfo* g = chain; g != nullptr; g = g->next) {
    fuzz_check(g->offset >= end && static_cast<int64_t>(g->offset) + g->length <= length);
    end = static_cast<int64_t>(g->offset) + g->length;
    fuzz_check(g->command >= 1 && g->command <= kGpgCommandCount);
    const size_t name = std::strlen(g->tag_name);
    fuzz_check(std::strcmp(g->tag_name, GpgCommandTextArray[g->command - 1]) == 0);
    fuzz_check(g->text_length >= 0 && static_cast<size_t>(g->length) == 4 + name + g->text_length + 3);
    fuzz_check(uc_ascstrncmp(text + 2 * static_cast<size_t>(g->offset), "<!--", 4) == 0);
    fuzz_check(uc_ascstrncmp(text + 2 * static_cast<size_t>(g->offset + 4), g->tag_name, name) == 0);
    fuzz_check(std::memcmp(g->text, text + 2 * (g->offset + 4 + name), 2 * g->text_length) == 0);
    fuzz_check(unit(g->text, g->text_length) == 0);
    const bool parameters = g->command == kGpgSqlExec || g->command == kGpgSqlConnect ||
                            g->command == kGpgSqlClose || g->command == kGpgSqlResult ||
                            g->command == kGpgSqlDebug;
    fuzz_check(parameters || g->entry_count == 0);
    fuzz_check((g->entry_count == 0) == (g->entries == nullptr));
    fuzz_check(parameter_entries(g->entry_count, g->entries));
  }
  DeleteGenPgInfo(chain);

  // The whole template as a parameter text.
  if (text != nullptr) {
    uint32_t count = 0;
    Entry* entries = nullptr;
    const int parsed = GetSqlExecNameValues(text, length, &count, &entries);
    fuzz_check(parsed == 1 || (count == 0 && entries == nullptr));
    fuzz_check(parameter_entries(count, entries));
    DeleteEntries(count, entries);
  }
  ExitParser(input, sizeof err, err);
  return 0;
}
