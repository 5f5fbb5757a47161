// Fuzz target over the number routines where they meet outside data:
// decimal text read into database numbers and packed decimals (what a
// character column or an application supplies), database numbers of any
// bytes read into every host type (what a kernel sends), and the host
// readers of text fields. Besides staying within their buffers, the
// readers must agree with what the text says:
// - a text with a character outside " +-.0123456789Ee", or without a digit,
//   is invalid (result 3);
// - a well-formed text whose exponent has four digits, or three not
//   beginning with 0, is an overflow (result 2) whatever its mantissa;
// - a number read without loss, written as text and read again, is the
//   same number (database numbers and packed decimals alike).
//
// Input: the number's length n (a byte, 1 to 38), its fraction f (a byte:
// 255 floating, else at most n), the packed field's digits d (a byte, 1 to
// 18) and scale s (a byte, -5 to 20), then the text, the rest, which
// is also read as the bytes of a database number.
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "client/support/database_number.h"
#include "client/support/host_number_text.h"
#include "client/support/number_text.h"
#include "client/support/packed_decimal.h"
#include "fuzz/fuzz_input.h"

namespace {

// The text's class by the rules above: 3 invalid, 2 overflowing exponent,
// 0 anything else (not decided here).
int text_class(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.find_first_not_of(" +-.0123456789Ee") != std::string::npos) return 3;
  if (t.find_first_of("0123456789") == std::string::npos) return 3;
  static const std::regex well_formed(" *[+-]? *([0-9]+\\.?[0-9]*|\\.[0-9]+)[Ee][+-]?([0-9]+)");
  std::smatch m;
  if (std::regex_match(t, m, well_formed)) {
    const std::string x = m[2].str();
    if (x.size() > 4 || x.size() == 4 || (x.size() == 3 && x[0] != '0')) return 2;
  }
  return 0;
}

void database_number_text(const std::string& text, int32_t n, int32_t f) {
  std::vector<unsigned char> num(static_cast<size_t>(dbnum_bytes(n)), 0xEE);
  uint8_t res = 9;
  s43pstr(num.data(), 1, n, f, text.data(), 1, static_cast<int32_t>(text.size()), res);
  const int expected = text_class(text);
  if (expected != 0) fuzz_check(res == expected);
  if (res != 0 || n > 18 || (f > 0 && n - f > 17)) return;
  // Written in its own layout and read again: the same number.
  const int32_t width = number_text_width(n, f);
  std::vector<char> shown(static_cast<size_t>(width));
  int32_t length = 0;
  s42gstr(num.data(), 1, n, f, n, shown.data(), 1, length, res);
  fuzz_check(res == 0 && length == width);
  std::vector<unsigned char> again(num.size(), 0xEE);
  s43pstr(again.data(), 1, n, f, shown.data(), 1, length, res);
  fuzz_check(res == 0 && again == num);
}

void packed_text(const std::string& text, int32_t d, int32_t s) {
  std::vector<unsigned char> packed(static_cast<size_t>(packed_bytes(d)), 0xEE);
  uint8_t res = 9;
  s46stodc(packed.data(), d, s, text.data(), 1, static_cast<int32_t>(text.size()), res);
  if (res > 1) return;
  char shown[64];
  int32_t length = 0;
  s46dctos(packed.data(), d, s, shown, 1, sizeof shown, length, res);
  fuzz_check(res == 0 && length <= static_cast<int32_t>(sizeof shown));
  std::vector<unsigned char> again(packed.size(), 0xEE);
  s46stodc(again.data(), d, s, shown, 1, length, res);
  fuzz_check(res == 0 && again == packed);
}

// The rest as a database number from a kernel, read into every host type.
void database_number_bytes(const std::vector<uint8_t>& bytes, int32_t n, int32_t d, int32_t s) {
  if (bytes.empty()) return;
  const int32_t len = static_cast<int32_t>(bytes.size()) < dbnum_bytes(n)
                          ? 2 * (static_cast<int32_t>(bytes.size()) - 1)
                          : n;
  if (len < 1) return;
  std::vector<unsigned char> num(bytes.begin(), bytes.begin() + dbnum_bytes(len));
  num.shrink_to_fit();
  uint8_t res;
  int32_t i32;
  int16_t i16;
  uint32_t u32;
  uint16_t u16;
  float r4;
  double r8;
  s40glint(num.data(), 1, len, i32, res);
  s40gsint(num.data(), 1, len, i16, res);
  s40gluns(num.data(), 1, len, u32, res);
  s40gsuns(num.data(), 1, len, u16, res);
  s40gsrel(num.data(), 1, len, r4, res);
  s40glrel(num.data(), 1, len, r8, res);
  std::vector<unsigned char> packed(static_cast<size_t>(packed_bytes(d)));
  s40gdec(num.data(), 1, len, packed.data(), d, s < 0 ? 0 : (s > d ? d : s), res);
  char zoned[20];
  s40gzone(num.data(), 1, len, 0, zoned, d, 0, res);
  s40gtszo(num.data(), 1, len, 0, zoned, d + 1, 0, res);
  char text[64];
  int32_t length;
  const int32_t shown = len > 18 ? 18 : len;
  s42gstr(num.data(), 1, shown, -1, len, text, 1, length, res);
  s42gchr(num.data(), 1, shown, shown / 2, len, text, 1, length, res);
  std::vector<unsigned char> ten(num);  // the plain notation reads 10 bytes
  ten.resize(10, 0);
  if (len <= 18) s42gostr(ten.data(), 1, text, 1, length, res);
  int32_t digits, frac, byte_len;
  s43lfrac(num.data(), 1, dbnum_bytes(len), digits, frac, byte_len);
}

void host_readers(const std::string& text) {
  const int32_t flen = static_cast<int32_t>(text.size());
  std::vector<char> field(text.begin(), text.end());
  field.shrink_to_fit();
  uint8_t res;
  int16_t i16;
  uint16_t u16;
  int32_t i32;
  uint32_t u32;
  float r4;
  double r8;
  s45stoi2(i16, field.data(), 1, flen, res);
  s45stou2(u16, field.data(), 1, flen, res);
  s45stoi4(i32, field.data(), 1, flen, res);
  s45stou4(u32, field.data(), 1, flen, res);
  s45stor4(r4, field.data(), 1, flen, res);
  s45stor8(r8, field.data(), 1, flen, res);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  const int32_t n = 1 + input.byte() % 38;
  const uint8_t fb = input.byte();
  const int32_t f = fb == 255 ? -1 : fb % (n + 1);
  const int32_t d = 1 + input.byte() % 18;
  const int32_t s = input.byte() % 26 - 5;
  const std::vector<uint8_t> rest = input.rest();
  const std::string text(rest.begin(), rest.end());
  if (text.size() > 200) return 0;  // the regular expression's cost grows with the text

  database_number_text(text, n, f);
  packed_text(text, d, s);
  database_number_bytes(rest, n, d, s);
  host_readers(text);
  return 0;
}
