// Conversions per second of the driver's value conversions, beside the C
// library doing the same work on the same values, and their ratios:
//  - column values into SQL_C_CHAR: INTEGER (snprintf "%d"), DECIMAL text
//    with a scale (snprintf "%s" of the text), DOUBLE (snprintf "%.15g");
//  - SQL_C_CHAR text into parameters: DECIMAL (snprintf "%s" of the text)
//    and DOUBLE (strtod).
// The driver's way goes through decimal text with its range checks, so the
// ratio is what those checks cost. The API trace is off. Not a test: it
// prints its figures and checks nothing.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "client/odbc/include/odbc.h"
#include "client/odbc/value_conversion.h"

namespace {

constexpr int count = 200000;
constexpr int repeats = 5;

volatile std::uint64_t sink;

// Best rate of `repeats` runs over the `count` values.
template <typename F>
double rate(F fn) {
  double best = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::uint64_t sum = fn();
    const auto t1 = std::chrono::steady_clock::now();
    sink = sink + sum;
    const double s = std::chrono::duration<double>(t1 - t0).count();
    if (count / s > best) best = count / s;
  }
  return best;
}

void report(const char* what, double driver, double library) {
  std::printf("%-34s %12.0f/s   C library %12.0f/s   ratio %5.2f\n", what, driver, library,
              library / driver);
}

}  // namespace

int main() {
  std::mt19937_64 rng(42);
  std::vector<std::int32_t> ints(count);
  for (auto& v : ints) v = static_cast<std::int32_t>(rng());
  std::vector<double> reals(count);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (auto& v : reals) v = mantissa(rng) * std::pow(10.0, exponent(rng));
  // DECIMAL(15,4) texts as the runtime leaves them.
  std::vector<std::string> decimals(count);
  for (auto& t : decimals) {
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%04u",
                  static_cast<long long>(rng() % 100000000000LL) - 50000000000LL,
                  static_cast<unsigned>(rng() % 10000));
    t = text;
  }
  std::vector<std::string> real_texts(count);
  for (int i = 0; i < count; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", reals[i]);
    real_texts[i] = text;
  }

  char out[64];
  unsigned char col[64];

  std::printf("Column values into SQL_C_CHAR:\n");
  report("INTEGER", rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             std::uint32_t moved = 0, used = 0;
             apfnumeric(&ints[i], 4, 0, moved, SQL_INTEGER, out, sizeof out, SQL_C_CHAR, used);
             s += used;
           }
           return s;
         }),
         rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i)
             s += static_cast<std::uint64_t>(std::snprintf(out, sizeof out, "%d", ints[i]));
           return s;
         }));
  report("DECIMAL text, scale 2", rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             std::uint32_t moved = 0, used = 0;
             apfnumeric(decimals[i].c_str(), static_cast<std::uint32_t>(decimals[i].size() + 1), 2,
                        moved, SQL_DECIMAL, out, sizeof out, SQL_C_CHAR, used);
             s += used;
           }
           return s;
         }),
         rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i)
             s += static_cast<std::uint64_t>(std::snprintf(out, sizeof out, "%s", decimals[i].c_str()));
           return s;
         }));
  report("DOUBLE", rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             std::uint32_t moved = 0, used = 0;
             apfnumeric(&reals[i], 8, 0, moved, SQL_DOUBLE, out, sizeof out, SQL_C_CHAR, used);
             s += used;
           }
           return s;
         }),
         rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i)
             s += static_cast<std::uint64_t>(std::snprintf(out, sizeof out, "%.15g", reals[i]));
           return s;
         }));

  std::printf("SQL_C_CHAR text into parameters:\n");
  report("DECIMAL(20,4)", rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             std::uint32_t used = 0;
             aptnumeric(decimals[i].c_str(), static_cast<std::uint32_t>(SQL_NTS), SQL_C_CHAR, col,
                        sizeof col, 4, SQL_DECIMAL, used);
             s += used;
           }
           return s;
         }),
         rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i)
             s += static_cast<std::uint64_t>(
                 std::snprintf(reinterpret_cast<char*>(col), sizeof col, "%s", decimals[i].c_str()));
           return s;
         }));
  report("DOUBLE", rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             std::uint32_t used = 0;
             aptnumeric(real_texts[i].c_str(), static_cast<std::uint32_t>(SQL_NTS), SQL_C_CHAR, col,
                        8, 0, SQL_DOUBLE, used);
             s += col[0];
           }
           return s;
         }),
         rate([&] {
           std::uint64_t s = 0;
           for (int i = 0; i < count; ++i) {
             const double v = std::strtod(real_texts[i].c_str(), nullptr);
             s += v > 0;
           }
           return s;
         }));
  std::printf("(ratio: the C library's rate over the driver's)\n");
  return 0;
}
