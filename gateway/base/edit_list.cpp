// Edit lists: applying a list of deletes, cuts and inserts to a UCString
// text in one pass. DoEdit first walks the sorted list without writing,
// counting what it would read and write, so that a list that does not fit
// the text or the length GetEditLength promised is refused before the
// output buffer is touched.
#include "gateway/base/edit_list.h"

#include <algorithm>
#include <climits>
#include <cstring>

static_assert(sizeof(Edit::kind) == 4 && sizeof(Edit::offset) == 4 && sizeof(Edit::arg.end) == 4,
              "an edit's kind, offset and end offset are unsigned 32-bit");

namespace {

size_t asc_len(const char* text) { return std::strlen(text); }

// Widens one 8-bit text into out; returns the units written.
size_t put_widened(UCString* out, const char* text) {
  size_t n = 0;
  for (; text[n] != '\0'; ++n) {
    out[2 * n] = static_cast<unsigned char>(text[n]);
    out[2 * n + 1] = 0;
  }
  return n;
}

// Walks the sorted list as DoEdit will and tells whether every read stays
// inside the first `length` characters of the source and the output stays
// within `promised` characters. The walk keeps DoEdit's rule that an edit
// met when the whole text has been consumed fails the list.
bool edits_fit(size_t length, size_t count, const Edit* edits, size_t promised) {
  size_t p = 0;          // read position in the source
  uint64_t written = 0;  // characters the output would hold
  for (size_t i = 0; i < count; ++i) {
    const Edit& e = edits[i];
    if (p >= length) return false;
    if (e.offset > length) return false;  // the copy up to it would leave the text
    if (e.offset > p) written += e.offset - p;
    switch (e.kind) {
      case kEditDelete:
        if (e.arg.end > length) return false;
        p = e.arg.end;
        break;
      case kEditCut:
        p = length;
        break;
      case kEditInsert:
        if (e.arg.uctext == nullptr) return false;
        written += uc_strlen(e.arg.uctext);
        p = e.offset;
        break;
      case kEditInsertAsc:
        if (e.arg.asctext == nullptr) return false;
        written += asc_len(e.arg.asctext);
        p = e.offset;
        break;
      default:  // an unknown kind copies up to its offset and consumes nothing
        break;
    }
  }
  if (p < length) written += length - p;
  return written <= promised;
}

}  // namespace

int editoffsetcmp(const Edit* a, const Edit* b) {
  int64_t d = static_cast<int64_t>(a->offset) - static_cast<int64_t>(b->offset);
  if (d > INT_MAX) return INT_MAX;
  if (d < INT_MIN) return INT_MIN;
  return static_cast<int>(d);
}

size_t GetEditLength(const UCString* source, size_t count, const Edit* edits) {
  int64_t len = source == nullptr ? 0 : static_cast<int64_t>(uc_strlen(source));
  int64_t total = len;
  for (size_t i = 0; edits != nullptr && i < count; ++i) {
    const Edit& e = edits[i];
    switch (e.kind) {
      case kEditDelete:
        total -= static_cast<int64_t>(e.arg.end) - static_cast<int64_t>(e.offset);
        break;
      case kEditCut:
        if (static_cast<int64_t>(e.offset) < len) total -= len - e.offset;
        break;
      case kEditInsert:
        if (e.arg.uctext != nullptr) total += static_cast<int64_t>(uc_strlen(e.arg.uctext));
        break;
      case kEditInsertAsc:
        if (e.arg.asctext != nullptr) total += static_cast<int64_t>(asc_len(e.arg.asctext));
        break;
      default:
        break;
    }
  }
  return total < 0 ? 0 : static_cast<size_t>(total);
}

int DoEdit(const UCString* source, size_t length, UCString* out, size_t* outlength, size_t count,
           Edit* edits) {
  if (source == nullptr) return 0;
  if (out == nullptr || outlength == nullptr) return 0;
  if (count > 0 && edits == nullptr) return 0;
  if (length > uc_strlen(source)) return 0;  // would read past the terminator

  std::stable_sort(edits, edits + count,
                   [](const Edit& a, const Edit& b) { return editoffsetcmp(&a, &b) < 0; });

  if (!edits_fit(length, count, edits, GetEditLength(source, count, edits))) return 0;

  size_t w = 0;  // units written
  size_t p = 0;  // read position
  auto copy_to = [&](size_t end) {
    if (end > p) {
      std::memcpy(out + 2 * w, source + 2 * p, 2 * (end - p));
      w += end - p;
    }
  };
  for (size_t i = 0; i < count; ++i) {
    const Edit& e = edits[i];
    copy_to(e.offset);
    switch (e.kind) {
      case kEditDelete:
        p = e.arg.end;
        break;
      case kEditCut:
        p = length;
        break;
      case kEditInsert: {
        size_t n = uc_strlen(e.arg.uctext);
        std::memcpy(out + 2 * w, e.arg.uctext, 2 * n);
        w += n;
        p = e.offset;
        break;
      }
      case kEditInsertAsc:
        w += put_widened(out + 2 * w, e.arg.asctext);
        p = e.offset;
        break;
      default:
        break;
    }
  }
  copy_to(length);
  out[2 * w] = 0;
  out[2 * w + 1] = 0;
  *outlength = w;
  return 1;
}
