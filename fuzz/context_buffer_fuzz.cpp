// Fuzz target over the design context posted back in the hidden field
// "Context": Buf2Context on arbitrary hex text, and on arbitrary bytes
// hex-coded as the page codes them; a context it accepts is then rebuilt
// into its parts and shown as the design pages show it.
//
// Input: one byte whose low bit chooses the form (0: the rest is the posted
// text itself, each byte one character; 1: the rest is the buffer's bytes,
// hex-coded before they are read).
//
// Checked: a refused text leaves no context and "Context consistency
// error"; an accepted one holds at most 255 columns of types 1 to 8, texts
// within their fields and every location inside the form text; written out
// again it is read back and written to the same bytes; the rebuilt
// definition keeps its locations inside the form; and the form view and
// the hidden field are written without fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/base/ucstring.h"
#include "gateway/forms/context_record.h"
#include "gateway/forms/form_location.h"
#include "gateway/forms/table_definition.h"
#include "gateway/forms/template_tags.h"

namespace {

constexpr size_t kErr = 1002;

long discard(OutputHandle*, const void*, size_t length) { return static_cast<long>(length); }

bool terminated(const UCString* field, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (field[2 * i] == 0 && field[2 * i + 1] == 0) return true;
  return false;
}

void check_parts(const Context* ctx) {
  const uint64_t chars = ctx->form != nullptr ? uc_strlen(ctx->form) : 0;
  if (ctx->form_name != nullptr) fuzz_check(uc_IsFormFileName(ctx->form_name));
  for (uint32_t i = 0; i < ctx->tag_count; ++i) {
    fuzz_check(ctx->tags[i].text == nullptr && ctx->tags[i].entries == nullptr);
    fuzz_check(ctx->tags[i].entry_count == 0);
    fuzz_check(LocationInText(ctx->tags[i].offset, ctx->tags[i].length, chars));
  }
  if (const DdlInfo* t = ctx->table) {
    fuzz_check(t->column_count <= kDdlMaxColumns);
    fuzz_check((t->column_count == 0) == (t->columns == nullptr));
    fuzz_check(terminated(t->table_name, kCtxTableNameUnits));
    fuzz_check(terminated(t->comment, kCtxCommentUnits));
    for (uint32_t m = 0; m < t->column_count; ++m) {
      const DdlField& f = t->columns[m];
      fuzz_check(f.type_no >= 1 && f.type_no <= static_cast<int32_t>(kDdlTypeCount));
      fuzz_check(terminated(f.name, kCtxColumnNameUnits));
      fuzz_check(terminated(f.true_value, kCtxCommentUnits));
      fuzz_check(terminated(f.field_name, kCtxCommentUnits));
      fuzz_check(LocationInText(f.field_offset, f.field_length, chars));
    }
  }
  if (const ConnectParms* l = ctx->login) {
    fuzz_check(terminated(l->servernode, kCtxLoginUnits));
    fuzz_check(terminated(l->password, kCtxLoginUnits));
  }
}

std::vector<UCString> hex_of(const unsigned char* bytes, size_t n) {
  std::vector<char> digits(2 * n);
  for (size_t i = 0; i < 2 * n; ++i)
    cu_CodedFormVar(static_cast<uint32_t>(i), bytes, static_cast<uint32_t>(n), &digits[i]);
  std::vector<UCString> text(2 * digits.size() + 2, 0);
  for (size_t i = 0; i < digits.size(); ++i) text[2 * i] = static_cast<UCString>(digits[i]);
  return text;
}

// The parts the installation command takes from a context, and the pages
// the design commands write from them.
void rebuild(const Context* ctx) {
  UCString err[kErr] = {0};
  OutputHandle fh{discard, nullptr, 0, nullptr, nullptr};
  DDL* list = nullptr;
  UCString* form = nullptr;
  UCString* name = nullptr;
  ParseInfo* info = nullptr;
  fuzz_check(Context2Ddl(ctx, &list, sizeof err, err) == 1);
  fuzz_check(Context2Form(ctx, &form, &name, sizeof err, err) == 1);
  fuzz_check(Context2ParseInfo(ctx, &info, sizeof err, err) == 1);
  fuzz_check(DDLGetNoOf(list) <= 1);
  fuzz_check(DdlLocationsInText(list, form != nullptr ? uc_strlen(form) : 0));
  if (form != nullptr && info != nullptr) OutputOrigForm(&fh, form, list, 1, info, sizeof err, err);
  if (info != nullptr) DeleteGenPgInfo(info->tags);
  std::free(info);
  std::free(form);
  std::free(name);
  DDLDeleteList(&list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const bool coded = (input.byte() & 1) != 0;
  const std::vector<uint8_t> rest = input.rest();
  std::vector<UCString> text;
  if (coded) {
    text = hex_of(rest.data(), rest.size());
  } else {
    text.assign(2 * rest.size() + 2, 0);
    for (size_t i = 0; i < rest.size(); ++i) text[2 * i] = rest[i];
  }

  UCString err[kErr] = {0};
  Context* ctx = nullptr;
  if (Buf2Context(&ctx, text.data(), sizeof err, err) != 1) {
    fuzz_check(ctx == nullptr);
    fuzz_check(uc_ascstrcmp(err, kContextConsistencyError) == 0 ||
               uc_ascstrcmp(err, kMallocFailed) == 0);
    return 0;
  }
  fuzz_check(ctx != nullptr);
  check_parts(ctx);

  // Written out and read again, the context writes the same bytes.
  ContextBuffer* first = nullptr;
  const uint32_t total = Context2Buf(ctx, &first);
  fuzz_check(total >= 52);
  Context* again = nullptr;
  const std::vector<UCString> first_hex = hex_of(first, total);
  fuzz_check(Buf2Context(&again, first_hex.data(), sizeof err, err) == 1);
  ContextBuffer* second = nullptr;
  fuzz_check(Context2Buf(again, &second) == total);
  fuzz_check(std::memcmp(first, second, total) == 0);
  std::free(first);
  std::free(second);
  ContextDelete(again);

  rebuild(ctx);
  OutputHandle fh{discard, nullptr, 0, nullptr, nullptr};
  fuzz_check(Context2Html(&fh, ctx, sizeof err, err) == 1);
  ContextDelete(ctx);
  return 0;
}
