// Fuzz target over uploaded data-entry forms: a page of any bytes, handed
// to the form analysis (ParseDdl) as a file or as a UCS-2 text, with or
// without the table definitions.
//
// Input: a mode byte (bit 0: a UCS-2 text made of the rest's byte pairs,
// else a file of the rest's bytes; bit 1: ask for the tables), then the
// page.
//
// Checked: the message fits its buffer; a file's collected text is a prefix
// of its widened bytes, the whole of them after a parse that succeeded;
// every location of the parse result, of the element chain and of the
// tables lies inside the page text; the tables keep their limits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/parser_input_fuzz.h"
#include "gateway/forms/form_analysis.h"
#include "gateway/forms/html_records.h"
#include "gateway/forms/parser_input.h"
#include "gateway/forms/table_definition.h"

namespace {

constexpr size_t kErrSize = 1002;

// A location in a text of `length` characters: absent (both -1), or inside.
bool inside(int32_t offset, int32_t span, int64_t length) {
  if (offset == -1 && span == -1) return true;
  return offset >= 0 && span >= 0 && static_cast<int64_t>(offset) + span <= length;
}

void check_values(const Value* chain, int64_t length, int depth);

void check_elements(const Element* list, int64_t length, int depth) {
  for (; list != nullptr; list = list->next) check_values(list->values, length, depth + 1);
}

void check_values(const Value* chain, int64_t length, int depth) {
  fuzz_check(depth < 4);  // a page nests BODY or FORM, SELECT, OPTION
  for (const Value* v = chain; v != nullptr; v = v->next) {
    fuzz_check(v->value_length >= 0 && v->full_length >= v->value_length);
    fuzz_check(inside(v->value_offset, v->full_length, length));
    if (v->tag_length >= 0) fuzz_check(inside(v->tag_offset, v->tag_length, length));
    check_elements(v->options, length, depth);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDir dir;
  fuzz_parser_ready();

  FuzzInput in(data, size);
  const uint8_t mode = in.byte();
  const bool as_text = (mode & 1) != 0;
  const bool tables = (mode & 2) != 0;
  const std::vector<uint8_t> page = in.rest();

  ParserInput* input = fuzz_parser_input(dir, "page.html", as_text, page);
  // Characters of the text the parse reads: a text's terminator included.
  const int64_t length = as_text ? static_cast<int64_t>(GetParserInputBufferLength(input))
                                 : static_cast<int64_t>(page.size());
  std::vector<UCString> err(kErrSize + 16, 0xA5);

  DDL* list = nullptr;
  ParseInfo info{};
  err[0] = err[1] = 0;
  const int ok = ParseDdl(input, tables ? &list : nullptr, &info, kErrSize, err.data());
  for (size_t i = kErrSize; i < err.size(); ++i) fuzz_check(err[i] == 0xA5);
  fuzz_check(uc_strlen(err.data()) < kErrSize / 2);

  if (!as_text) {
    const UCString* text = GetParserInputBuffer(input);
    const uint32_t collected = GetParserInputBufferLength(input);
    fuzz_check(collected <= page.size());
    if (ok == 1) fuzz_check(collected == page.size());
    for (uint32_t i = 0; i < collected; ++i)
      fuzz_check(text[2 * i] == page[i] && text[2 * i + 1] == 0);
  }
  if (ok == 1) {
    fuzz_check(inside(info.body_start_offset, info.body_start_length, length));
    fuzz_check(inside(info.body_end_offset, info.body_end_length, length));
    fuzz_check(inside(info.action_offset, info.action_length, length));
    fuzz_check(info.tags == nullptr);
    for (const HtmlElement* h = HtmlElements; h != nullptr; h = h->next) {
      fuzz_check(h->type >= kHtmlBodyStart && h->type <= kHtmlForm);
      check_values(h->values, length, 0);
      check_elements(h->elements, length, 0);
    }
  } else {
    fuzz_check(HtmlElements == nullptr && list == nullptr);
  }

  fuzz_check(DDLGetNoOf(list) <= kDdlMaxTables);
  for (const DDL* t = list; t != nullptr; t = t->next) {
    fuzz_check(t->column_count <= kDdlMaxAddedColumns);
    for (uint32_t m = 0; m < t->column_count; ++m) {
      const DDLAttribute& c = t->columns[m];
      fuzz_check(c.type < kDdlTypeCount && c.value_count <= kDdlMaxValues);
      fuzz_check(std::strlen(c.name) <= kDdlNameChars && uc_strlen(c.uc_name) <= kDdlNameChars);
      fuzz_check(c.field_offset >= 0 && c.field_length >= 0 &&
                 static_cast<int64_t>(c.field_offset) + c.field_length <= length);
    }
  }
  DDLDeleteList(&list);
  ExitParser(input, kErrSize, err.data());
  return 0;
}
