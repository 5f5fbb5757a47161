// The form view of the design pages: the uploaded form's body with an
// anchor at each of its fields (see OutputOrigForm in context_record.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gateway/base/edit_list.h"
#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/base/html.h"
#include "gateway/forms/context_record.h"
#include "gateway/forms/form_variables.h"

namespace {

// The anchor's name is cut to 98 characters; its start tag is made in a
// text of this size.
constexpr size_t kAnchorNameSize = 99;
constexpr size_t kAnchorStartSize = 200;
constexpr size_t kAnchorEndSize = 8;

// An offset as an edit list takes it; one beyond the list's range makes
// DoEdit refuse the list.
uint32_t edit_offset(uint64_t offset) {
  return offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset);
}

// The anchor of column m as a new 8-bit text (NULL when it cannot be made:
// no field location, a name or tag that does not fit); *no_memory when the
// allocation failed.
char* anchor_text(const DDL* list, uint32_t m, bool* no_memory) {
  int32_t offset = -1;
  if (!DDLGetAttributeLocation(list, 1, m, &offset, nullptr) || offset < 0) return nullptr;
  char name[kAnchorNameSize];
  if (!fnvNameField2Text(1, static_cast<int>(m), sizeof name, name)) return nullptr;
  char start[kAnchorStartSize];
  char end[kAnchorEndSize];
  if (shtml_NamedAnchorStart(start, sizeof start, name) == nullptr ||
      shtml_NamedAnchorEnd(end, sizeof end) == nullptr) {
    return nullptr;
  }
  const size_t n = std::strlen(start) + std::strlen(end) + 1;
  char* text = static_cast<char*>(std::malloc(n));
  if (text == nullptr) {
    *no_memory = true;
    return nullptr;
  }
  std::snprintf(text, n, "%s%s", start, end);
  return text;
}

}  // namespace

int OutputOrigForm(OutputHandle* fh, const UCString* form, const DDL* list, int /*flag*/,
                   const ParseInfo* info, size_t errmax, UCString* errbuf) {
  if (form == nullptr || info == nullptr || info->body_start_offset == -1 ||
      info->body_start_length == -1 || info->body_end_offset == -1 ||
      info->body_end_length == -1) {
    uc_sprintfmax(errmax, errbuf, "%s %s", "Internal Error", "(OutputOrigForm)");
    return 0;
  }
  const uint32_t columns = DDLNoOfAttributes(list, 1);
  const size_t count = size_t{columns} + 2;
  auto* edits = static_cast<Edit*>(std::calloc(count, sizeof(Edit)));
  auto* anchors = static_cast<char**>(std::calloc(columns > 0 ? columns : 1, sizeof(char*)));
  if (edits == nullptr || anchors == nullptr) {
    std::free(edits);
    std::free(anchors);
    uc_sprintfmax(errmax, errbuf, "%s (OutputOrigForm, Edits)", kMallocFailed);
    return 0;
  }
  // 64-bit sums: figures from a request must not wrap into the text.
  const int64_t body_start_end =
      int64_t{info->body_start_offset} + int64_t{info->body_start_length};
  edits[0] = body_start_end < 0 ? edit_nothing() : edit_delete(0, edit_offset(body_start_end));
  edits[1] = info->body_end_offset < 0 ? edit_nothing()
                                       : edit_cut(static_cast<uint32_t>(info->body_end_offset));
  bool no_memory = false;
  for (uint32_t m = 1; m <= columns && !no_memory; ++m) {
    anchors[m - 1] = anchor_text(list, m, &no_memory);
    int32_t offset = 0;
    DDLGetAttributeLocation(list, 1, m, &offset, nullptr);
    edits[m + 1] = anchors[m - 1] == nullptr
                       ? edit_nothing()
                       : edit_insert_asc(static_cast<uint32_t>(offset), anchors[m - 1]);
  }
  int result = 1;
  if (no_memory) {
    uc_sprintfmax(errmax, errbuf, "%s (OutputOrigForm,Edits[iStart].Data.ascText)", kMallocFailed);
    result = 0;
  } else {
    const size_t length = GetEditLength(form, count, edits);
    auto* edited = static_cast<UCString*>(std::malloc(2 * (length + 1)));
    if (edited == nullptr) {
      uc_sprintfmax(errmax, errbuf, "%s (OutputOrigForm,NewBuffer)", kMallocFailed);
      result = 0;
    } else {
      size_t written = 0;
      if (DoEdit(form, uc_strlen(form), edited, &written, count, edits))
        html_TextNoEscape(fh, edited);
      std::free(edited);
    }
  }
  for (uint32_t m = 0; m < columns; ++m) std::free(anchors[m]);
  std::free(anchors);
  std::free(edits);
  return result;
}
