// Conversions per second of the database number routines beside the C
// library's own conversions on the same values: 32-bit integers of 10
// digits, 8-byte reals of 18 digits, and the decimal text of 18-digit
// numbers. Not a test: it prints its figures and checks nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "client/support/database_number.h"
#include "client/support/number_text.h"

namespace {

constexpr int count = 200000;
constexpr int repeats = 5;

// Reading and writing a volatile is an effect the optimizer must keep, so the sums added here stop
// it from dropping conversion loops whose results nothing else uses.
volatile std::uint64_t sink;

// Runs fn `repeats` times and prints the fastest run, since other load on the machine can only
// slow a run down. The rate is taken from `count`, not from fn, so each fn must do exactly `count`
// conversions per call; a run of 0.002 s gives 200000 / 0.002 = 100000000 per second.
template <typename F>
void measure(const char* name, F fn) {
  double best = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t sum = fn();
    const auto t1 = std::chrono::steady_clock::now();
    sink = sink + sum;
    const double s = std::chrono::duration<double>(t1 - t0).count();
    const double rate = count / s;
    if (rate > best) best = rate;
  }
  std::printf("%-44s %12.0f conversions/s\n", name, best);
}

}  // namespace

int main() {
  // The fixed seed gives the same sequence of values on every start, so figures of different runs
  // rest on the same input.
  std::mt19937_64 rng(42);
  constexpr std::int32_t int_len = 10;
  constexpr std::int32_t real_len = 18;
  constexpr std::int32_t int_bytes = dbnum_bytes(int_len);
  constexpr std::int32_t real_bytes = dbnum_bytes(real_len);

  // 10-digit integers of both signs.
  std::vector<std::int32_t> ints(count);
  for (auto& v : ints) {
    // The remainder is at most 1147483646, so m lies between 1000000000 and 2147483646: it has ten
    // digits throughout, and both m and -m fit 32 bits.
    const std::int32_t m = 1000000000 + static_cast<std::int32_t>(rng() % 1147483647u);
    v = (rng() & 1) ? -m : m;
  }
  // Reals of 18 significant digits (as far as a double holds them).
  std::vector<double> reals(count);
  for (auto& v : reals) {
    // Builds text such as -0.473...e-12: a first digit of 1 to 9, 17 more digits and an exponent
    // from -30 to 30. The nonzero first digit keeps all 18 digits significant and the value away
    // from zero.
    std::string t = (rng() & 1) ? "-0." : "0.";
    t += static_cast<char>('1' + rng() % 9);
    for (int i = 1; i < 18; ++i) t += static_cast<char>('0' + rng() % 10);
    t += 'e';
    t += std::to_string(static_cast<int>(rng() % 61) - 30);
    v = std::strtod(t.c_str(), nullptr);
  }
  // The numbers lie back to back in cells of fixed size. The routines take the whole buffer and a
  // position counted from 1, so value i starts at 1 + i * int_bytes.
  std::vector<unsigned char> int_nums(static_cast<std::size_t>(count) * int_bytes);
  std::vector<unsigned char> real_nums(static_cast<std::size_t>(count) * real_bytes);
  std::uint8_t res = 0;
  for (int i = 0; i < count; ++i) {
    s41plint(int_nums.data(), 1 + i * int_bytes, int_len, -1, ints[i], res);
    s41plrel(real_nums.data(), 1 + i * real_bytes, real_len, -1, reals[i], res);
  }
  // Texts of the same values for the C library's readers.
  constexpr int int_width = 12;
  // The slots hold the longest text and its terminating null: sign and ten digits need 12
  // characters, and a text like -1.2345678901234567e-30 needs 24 of the 26.
  constexpr int real_width = 26;
  const std::int32_t text_width = number_text_width(real_len, -1);
  std::vector<char> int_texts(static_cast<std::size_t>(count) * int_width);
  std::vector<char> real_texts(static_cast<std::size_t>(count) * real_width);
  std::vector<char> num_texts(static_cast<std::size_t>(count) * text_width);
  for (int i = 0; i < count; ++i) {
    std::snprintf(&int_texts[static_cast<std::size_t>(i) * int_width], int_width, "%d", ints[i]);
    std::snprintf(&real_texts[static_cast<std::size_t>(i) * real_width], real_width, "%.17g", reals[i]);
    std::int32_t len = 0;
    // Makes its text from the number stored by the loop above, so that loop must run first. The
    // length is not kept; s43pstr is later given the full slot width.
    s42gstr(real_nums.data(), 1 + i * real_bytes, real_len, -1, real_len, num_texts.data(),
            1 + i * text_width, len, res);
  }

  // The writing conversions reuse these two buffers for every value, so they don't walk through
  // memory as the reading ones do.
  std::vector<unsigned char> out_num(real_bytes);
  std::vector<char> out_text(static_cast<std::size_t>(real_width) + static_cast<std::size_t>(text_width));

  measure("s40glint  (10-digit number -> i32)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      std::int32_t v = 0;
      s40glint(int_nums.data(), 1 + i * int_bytes, int_len, v, r);
      // The cast to unsigned lets negative values join the sum, which may wrap without harm.
      s += static_cast<std::uint32_t>(v);
    }
    return s;
  });
  measure("strtol    (10-digit text -> long)", [&] {
    std::uint64_t s = 0;
    for (int i = 0; i < count; ++i)
      s += static_cast<std::uint64_t>(std::strtol(&int_texts[static_cast<std::size_t>(i) * int_width], nullptr, 10));
    return s;
  });
  measure("s41plint  (i32 -> 10-digit number)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      s41plint(out_num.data(), 1, int_len, -1, ints[i], r);
      // Taking a byte of the result into the sum makes the sum depend on what was written.
      s += out_num[1];
    }
    return s;
  });
  measure("snprintf  (i32 -> text, %d)", [&] {
    std::uint64_t s = 0;
    for (int i = 0; i < count; ++i)
      s += static_cast<std::uint64_t>(std::snprintf(out_text.data(), out_text.size(), "%d", ints[i]));
    return s;
  });
  measure("s40glrel  (18-digit number -> double)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      double v = 0;
      s40glrel(real_nums.data(), 1 + i * real_bytes, real_len, v, r);
      // Adds a comparison, not the value: reals reach almost 1e30, and converting a double too
      // large for 64 bits, or a negative one, to unsigned is undefined.
      s += static_cast<std::uint64_t>(v != 0);
    }
    return s;
  });
  measure("strtod    (18-digit text -> double)", [&] {
    std::uint64_t s = 0;
    for (int i = 0; i < count; ++i)
      s += static_cast<std::uint64_t>(std::strtod(&real_texts[static_cast<std::size_t>(i) * real_width], nullptr) != 0);
    return s;
  });
  measure("s41plrel  (double -> 18-digit number)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      s41plrel(out_num.data(), 1, real_len, -1, reals[i], r);
      s += out_num[1];
    }
    return s;
  });
  measure("snprintf  (double -> text, %.17g)", [&] {
    std::uint64_t s = 0;
    for (int i = 0; i < count; ++i)
      s += static_cast<std::uint64_t>(std::snprintf(out_text.data(), out_text.size(), "%.17g", reals[i]));
    return s;
  });
  measure("s42gstr   (18-digit number -> text)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      std::int32_t len = 0;
      s42gstr(real_nums.data(), 1 + i * real_bytes, real_len, -1, real_len, out_text.data(), 1, len, r);
      s += static_cast<std::uint64_t>(len);
    }
    return s;
  });
  measure("s43pstr   (text -> 18-digit number)", [&] {
    std::uint64_t s = 0;
    std::uint8_t r = 0;
    for (int i = 0; i < count; ++i) {
      s43pstr(out_num.data(), 1, real_len, -1, num_texts.data(), 1 + i * text_width, text_width, r);
      s += out_num[1];
    }
    return s;
  });
  return 0;
}
