// Event texts and the $SQL_MSG replacement (see event_texts.h).
#include "gateway/commands/event_texts.h"

#include <cstdlib>
#include <cstring>

#include "gateway/base/entries.h"
#include "gateway/base/format.h"
#include "gateway/base/html_escape.h"
#include "gateway/forms/text_units.h"

namespace {

using forms_text::unit_at;

// "$SQL_MSG" and "$".
const UCString kMessageKeyword[] = {'$', 0, 'S', 0, 'Q', 0, 'L', 0, '_', 0,
                                    'M', 0, 'S', 0, 'G', 0, 0,   0};
const UCString kDollar[] = {'$', 0, 0, 0};

bool is_ascii_letter(unsigned u) { return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'); }

// Where the output goes: the characters counted always, stored while they
// fit.
struct Output {
  UCString* out;
  size_t room;  // characters that fit before the terminator
  size_t count = 0;

  // The low byte goes first, the order in which kMessageKeyword is laid out. The count grows even
  // when nothing is stored, which lets a pass without a buffer measure the result.
  void put(unsigned u) {
    if (count < room) {
      out[2 * count] = static_cast<UCString>(u & 0xFF);
      out[2 * count + 1] = static_cast<UCString>(u >> 8);
    }
    ++count;
  }
  void put(const UCString* text, size_t n) {
    for (size_t i = 0; i < n; ++i) put(unit_at(text, i));
  }
  // The terminator lands behind the last character kept: with room 3 and count 5 it fills bytes 6
  // and 7.
  void end() {
    if (out == nullptr) return;
    size_t at = count < room ? count : room;
    out[2 * at] = out[2 * at + 1] = 0;
  }
};

}  // namespace

size_t Substitute(UCString* out, size_t size, const UCString* text, const UCString* keyword,
                  const UCString* value, const UCString* escape) {
  // The terminator's two bytes are set aside here, so a size of 10 or 11 gives room for 4
  // characters. Without a usable buffer both the pointer and the room are zeroed, and the loop
  // below runs just to count.
  Output o{out != nullptr && size >= 2 ? out : nullptr, out != nullptr && size >= 2 ? size / 2 - 1 : 0};
  if (text == nullptr) {
    o.end();
    return 0;
  }
  const size_t length = uc_strlen(text);
  const size_t key_length = keyword != nullptr ? uc_strlen(keyword) : 0;
  const size_t escape_length = escape != nullptr ? uc_strlen(escape) : 0;
  const size_t value_length = value != nullptr ? uc_strlen(value) : 0;
  if (key_length == 0) {
    o.put(text, length);
    o.end();
    return o.count;
  }
  size_t i = 0;
  while (i < length) {
    const UCString* at = text + 2 * i;
    const size_t left = length - i;
    // The keyword must be tested before the escape string, since in gpg_sql00_ON both begin with
    // '$'; the other way round "$SQL_MSG" would come out as "SQL_MSG". The letter test makes
    // "$SQL_MSGS" no keyword, so its '$' is then dropped as an escape.
    if (left >= key_length && uc_strncasecmp(at, keyword, key_length) == 0 &&
        (left == key_length || !is_ascii_letter(unit_at(text, i + key_length)))) {
      // The value is not scanned again, because i moves through the text alone; a "$SQL_MSG"
      // inside a message goes out literally.
      if (value != nullptr) o.put(value, value_length);
      i += key_length;
    } else if (escape_length > 0 && left >= escape_length &&
               std::memcmp(at, escape, 2 * escape_length) == 0) {
      i += escape_length;
      // The escaped character skips the keyword test: "$$SQL_MSG" gives "$SQL_MSG" as plain text.
      if (i < length) o.put(unit_at(text, i++));
    } else {
      o.put(unit_at(text, i++));
    }
  }
  o.end();
  return o.count;
}

void gpg_sql00_ON(OutputHandle* fh, const UCString* text, const UCString* message) {
  UCString* escaped = nullptr;
  if (message != nullptr) {
    const size_t size = html_EscapedSize(message);
    escaped = static_cast<UCString*>(std::malloc(size));
    if (escaped == nullptr) {
      uc_fhprintf(fh, "%s", kMallocFailed);
      return;
    }
    html_Escape(message, size, escaped);
  }
  if (text == nullptr) {
    if (escaped != nullptr) uc_fhwrite(escaped, uc_strlen(escaped), fh);
    std::free(escaped);
    return;
  }
  // The first pass measures, the second writes. Both need the same arguments, or n would not fit
  // the buffer.
  const size_t n = Substitute(nullptr, 0, text, kMessageKeyword, escaped, kDollar);
  auto* replaced = static_cast<UCString*>(std::malloc(2 * (n + 1)));
  if (replaced == nullptr) {
    uc_fhprintf(fh, "%s", kMallocFailed);
  } else {
    Substitute(replaced, 2 * (n + 1), text, kMessageKeyword, escaped, kDollar);
    uc_fhwrite(replaced, n, fh);
  }
  std::free(replaced);
  std::free(escaped);
}

void gpg_sql00_ON_asc(OutputHandle* fh, const UCString* text, const char* message) {
  if (message == nullptr) {
    gpg_sql00_ON(fh, text, nullptr);
    return;
  }
  const size_t n = std::strlen(message);
  // Each byte becomes one two-byte character, with one more for the terminator.
  auto* widened = static_cast<UCString*>(std::malloc(2 * (n + 1)));
  if (widened == nullptr) {
    uc_fhprintf(fh, "%s", kMallocFailed);
    return;
  }
  uc_asc2unicode(0, widened, n, message);
  gpg_sql00_ON(fh, text, widened);
  std::free(widened);
}
