// Url-encoded form data into entry lists: the request reader over the
// RequestInput record, the decoder of one text, the older whole-request
// reader over the CGI environment, and the coded form variables (see
// form_decode.h).
#include "gateway/base/form_decode.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gateway/base/format.h"

static_assert(kPostChunk == 2048, "the body buffer grows by 2048 bytes");
static_assert(kFormInputMax == 400000, "the older reader holds 400,000 characters");

namespace {

inline constexpr const char kNoUnicode[] = "Function not implemented.";
inline constexpr const char kNoUnicodeWhy[] = "Unicode from client browser";
inline constexpr const char kUrlEncoded[] = "application/x-www-form-urlencoded";

// Value of one digit of a coded form variable (not validated).
int coded_digit_value(unsigned value) {
  // 'A' is 65 and gives 10, '7' is 55 and gives 7. Bit 5 is not folded here as x2c does, so 'a'
  // (97) gives 42 rather than 10.
  return value <= 64 ? static_cast<int>(value) - 48 : static_cast<int>(value) - 55;
}

// "4F" gives 4 * 16 + 15 = 79. Digits outside the hex range can push the sum below 0 or above 255,
// so only its low eight bits are kept.
unsigned char coded_byte(unsigned first, unsigned second) {
  return static_cast<unsigned char>((coded_digit_value(first) * 16 + coded_digit_value(second)) &
                                    0xFF);
}

// The buffer it guards comes from malloc and must go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

// ---- Pieces of one text ------------------------------------------------------------

uint32_t GetPos(const char* bytes, uint32_t n, char c) {
  if (bytes == nullptr) return 0;
  for (uint32_t i = 0; i < n; ++i) {
    // Counting from 1 keeps 0 free for "absent": in "a=1" the '=' is at 2, so the name has 2 - 1
    // characters.
    if (bytes[i] == c) return i + 1;
  }
  return 0;
}

void Nplus2space(uint32_t n, char* bytes) {
  if (bytes == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) {
    if (bytes[i] == '+') bytes[i] = ' ';
  }
}

// The write position never passes the read position, so decoding in place overwrites no unread
// byte. new_len may point to the caller's own length variable, because n is a copy.
void Nunescape_url(uint32_t n, char* bytes, uint32_t* new_len) {
  uint32_t out = 0;
  if (bytes != nullptr) {
    for (uint32_t in = 0; in < n; ++in, ++out) {
      // An escape needs its two characters inside the piece; a shorter one
      // stays as it stands.
      if (bytes[in] == '%' && n - in > 2) {
        bytes[out] = x2c(bytes + in + 1);
        in += 2;
      } else {
        bytes[out] = bytes[in];
      }
    }
  }
  if (new_len != nullptr) *new_len = out;
}

void crlf2lf(uint32_t n, char* bytes, uint32_t* new_len) {
  uint32_t out = 0;
  if (bytes != nullptr) {
    for (uint32_t in = 0; in < n; ++in) {
      // A carriage return that is the last of the n bytes is kept, since the byte after it is not
      // part of the piece.
      if (bytes[in] == '\r' && in + 1 < n && bytes[in + 1] == '\n') continue;
      bytes[out++] = bytes[in];
    }
  }
  if (new_len != nullptr) *new_len = out;
}

char x2c(const char* two) {
  int value = 0;
  for (int k = 0; k < 2; ++k) {
    // Read as signed, bytes from 128 up are negative and take the c - 48 branch. Clearing bit 5
    // folds case: for "4a", 'a' (97) becomes 65 and counts 10, giving 4 * 16 + 10 = 74.
    int c = static_cast<signed char>(two[k]);
    int digit = c <= 64 ? c - 48 : (c & ~0x20) - 55;
    value = value * 16 + digit;
  }
  return static_cast<char>(value & 0xFF);
}

// ---- Decoding ----------------------------------------------------------------------

int CuString2Entries(char* text, int form, uint32_t* count, Entry** entries, size_t errmax,
                     UCString* errbuf) {
  if (text == nullptr) return 1;
  // The length is taken once, before any decoding: an escape such as "%00" may put a zero byte
  // into the text, which must not end the walk over later pieces.
  size_t total = std::strlen(text);
  size_t p = 0;
  while (p < total) {
    // The piece ends at the next raw '&': "%26" does not split.
    char* piece = text + p;
    const char* amp = static_cast<const char*>(std::memchr(piece, '&', total - p));
    size_t raw = amp == nullptr ? total - p : static_cast<size_t>(amp - piece);
    uint32_t k = static_cast<uint32_t>(raw);
    // Blanks come first so that a '+' written as "%2B" survives. Line ends come last so that
    // "%0D%0A" is reduced as well.
    Nplus2space(k, piece);
    Nunescape_url(k, piece, &k);
    crlf2lf(k, piece, &k);
    if (form == 0) {
      uc_sprintfmax(errmax, errbuf, "%s%s", kNoUnicode, kNoUnicodeWhy);
      return 0;
    }
    uint32_t eq = GetPos(piece, k, '=');
    int ok;
    // "a=1" has eq 2 and k 3: a name of one character and a value of one. Without '=', or with '='
    // in front, the whole piece becomes the value of a nameless entry, so "=x" is stored as "=x".
    // An empty piece between two '&' still appends an entry.
    if (eq > 1) {
      ok = ascSetEntryWert(count, entries, eq - 1, piece, k - eq, piece + eq, errmax, errbuf);
    } else {
      // The name pointer must not be NULL even for length 0, because the appender refuses a NULL
      // name.
      ok = ascSetEntryWert(count, entries, 0, piece, k, piece, errmax, errbuf);
    }
    if (!ok) return 0;
    // Advances by the undecoded length, since k has shrunk while the next piece still lies at its
    // old place. After the last piece p passes total and the loop ends.
    p += raw + 1;
  }
  return 1;
}

int Cgi2Entries(RequestInput* in, uint32_t* count, Entry** entries, size_t errmax,
                UCString* errbuf) {
  *count = 0;
  size_t capacity = kPostChunk;
  size_t used = 0;
  auto* body = static_cast<char*>(std::malloc(capacity));
  if (body == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
    return 0;
  }
  while (in != nullptr && in->ReadPost != nullptr) {
    // One byte stays reserved for the terminator. The first request is for 2047 bytes.
    size_t want = capacity - 1 - used;
    int32_t got = in->ReadPost(in, want, body + used);
    // End of data and a reader's error look alike here: what has arrived so far is decoded.
    if (got <= 0) break;
    // A reader that claims more than it was asked for is taken at its word
    // only up to the room it had.
    size_t read = static_cast<size_t>(got) > want ? want : static_cast<size_t>(got);
    // Growing after each read, even a short one, keeps the next request at 2048 bytes or more, so
    // it never drops to 0.
    capacity += kPostChunk;
    // A failed realloc leaves the old block allocated, so the result goes to a separate pointer
    // and body can still be freed.
    auto* grown = static_cast<char*>(std::realloc(body, capacity));
    if (grown == nullptr) {
      std::free(body);
      uc_sprintfmax(errmax, errbuf, "%s", kMallocFailed);
      return 0;
    }
    body = grown;
    used += read;
  }
  if (used != 0) {
    body[used] = 0;
    if (!CuString2Entries(body, 1, count, entries, errmax, errbuf)) {
      std::free(body);
      return 0;
    }
  }
  // The entries hold their own widened copies, so nothing in the list points into the body.
  std::free(body);

  char* query = nullptr;
  if (in == nullptr || in->QueryString == nullptr || in->QueryString(in, &query) == 0 ||
      query == nullptr) {
    return 1;
  }
  if (!CuString2Entries(query, 1, count, entries, errmax, errbuf)) {
    // Body fields already in the list go too. DeleteEntries leaves the caller's count and pointer
    // as they were, so both are reset here.
    DeleteEntries(*count, *entries);
    *count = 0;
    *entries = nullptr;
    return 0;
  }
  return 1;
}

// ---- The older whole-request reader ------------------------------------------------

int stricmp(const char* a, const char* b) {
  size_t la = std::strlen(a);
  size_t lb = std::strlen(b);
  // A nonzero result only means "different"; its sign is no alphabetical order, so this cannot
  // serve for sorting.
  if (la != lb) return static_cast<int>(la) - static_cast<int>(lb);
  for (size_t i = 0; i < la; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return 1;
    }
  }
  return 0;
}

void unescape_url(char* text) {
  if (text == nullptr) return;
  size_t out = 0;
  for (size_t in = 0; text[in] != 0; ++in) {
    // The tests run left to right, so a '%' just before the terminator stops the check before
    // anything beyond it is read.
    if (text[in] == '%' && text[in + 1] != 0 && text[in + 2] != 0) {
      char c = x2c(text + in + 1);
      in += 2;
      if (c == '\r') continue;
      text[out++] = c;
    } else {
      text[out++] = text[in];
    }
  }
  text[out] = 0;
}

int plustospace(char* text) {
  if (text == nullptr) return 0;
  size_t i = 0;
  for (; text[i] != 0; ++i) {
    if (text[i] == '+') text[i] = ' ';
  }
  return static_cast<int>(i);
}

int get_form_input(uint32_t* count, Entry** entries) {
  *count = 0;
  const char* method = std::getenv("REQUEST_METHOD");
  if (method == nullptr) return 1;
  // Kept on the heap: 400,000 characters are too many for a stack frame.
  std::unique_ptr<char, FreeDeleter> buffer(static_cast<char*>(std::malloc(kFormInputMax)));
  if (buffer == nullptr) return 1;
  char* buf = buffer.get();
  const char* query = std::getenv("QUERY_STRING");
  if (stricmp(method, "POST") == 0) {
    const char* length_text = std::getenv("CONTENT_LENGTH");
    int32_t length = length_text == nullptr ? 0 : strtol32(length_text, nullptr);
    // A negative length would turn into a huge size_t in the next step.
    if (length < 0) length = 0;
    size_t want = static_cast<size_t>(length);
    if (want > kFormInputMax - 1) want = kFormInputMax - 1;
    size_t used = 0;
    while (used < want) {
      int c = std::getchar();
      if (c == EOF) break;
      buf[used++] = static_cast<char>(c);
    }
    buf[used] = 0;
    if (query != nullptr) {
      // The separator keeps the last body field and the first query field apart: "a=1" and "b=2"
      // become "a=1&b=2". Without a body none is needed.
      if (used != 0 && used < kFormInputMax - 1) buf[used++] = '&';
      size_t room = kFormInputMax - 1 - used;
      size_t take = std::strlen(query);
      if (take > room) take = room;
      std::memcpy(buf + used, query, take);
      used += take;
      buf[used] = 0;
    }
    const char* type = std::getenv("CONTENT_TYPE");
    if (type == nullptr) return 1;
    if (stricmp(type, kUrlEncoded) != 0) return 0;
  } else if (stricmp(method, "GET") == 0) {
    if (query == nullptr) return 1;
    size_t take = std::strlen(query);
    if (take > kFormInputMax - 1) take = kFormInputMax - 1;
    // Decoding changes its text in place, so it works on a copy and not on the environment's own
    // string.
    std::memcpy(buf, query, take);
    buf[take] = 0;
  } else {
    return 1;
  }
  // The result is turned round: the decoder reports success as 1, this reader as 0.
  return CuString2Entries(buf, 1, count, entries, 0, nullptr) ? 0 : 1;
}

// ---- Coded form variables ----------------------------------------------------------

uint32_t cu_CodedFormVarLength(const unsigned char* /*bytes*/, uint32_t n) { return 2 * n; }

int cu_CodedFormVar(uint32_t i, const unsigned char* bytes, uint32_t n, char* digit) {
  if (i / 2 >= n) return 0;
  // Even i takes the high half, odd i the low half: byte 0x4F gives '4' for i = 0 and 'F' for i =
  // 1.
  unsigned nibble = (i % 2 == 0) ? (bytes[i / 2] >> 4) : (bytes[i / 2] & 0x0F);
  *digit = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
  return 1;
}

uint32_t cu_DecodedFormVarLength(const char* /*digits*/, uint32_t n) { return n / 2; }

int cu_DecodedFormVar(uint32_t i, const char* digits, uint32_t n, unsigned char* byte) {
  // Both digits must lie inside the n given: an odd last digit is no byte.
  if (static_cast<uint64_t>(i) * 2 + 1 >= n) return 0;
  *byte = coded_byte(static_cast<unsigned char>(digits[2 * i]),
                     static_cast<unsigned char>(digits[2 * i + 1]));
  return 1;
}

int cu_DecodedUcFormVar(uint32_t i, const UCString* digits, uint32_t n, unsigned char* byte) {
  // Widened to 64 bits so that doubling a large i cannot wrap round and pass the test. With n = 3,
  // byte 0 decodes and byte 1 is refused.
  if (static_cast<uint64_t>(i) * 2 + 1 >= n) return 0;
  // A unit is two bytes, low byte first, so digit k starts at byte 2k and decoded byte i uses
  // bytes 4i to 4i + 3.
  auto unit = [&](size_t k) -> unsigned {
    const UCString* u = digits + 2 * k;
    return u[1] != 0 ? 0u : u[0];
  };
  *byte = coded_byte(unit(2 * static_cast<size_t>(i)), unit(2 * static_cast<size_t>(i) + 1));
  return 1;
}
