// Tags found per second by the page generator's tag finder in a 1 MB
// template of 1000 tags (of several kinds, some with parameters, among
// ordinary comments and text), beside a plain search for "<!--" over the
// same UCS-2 text. Not a test: it prints its figures and checks nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gateway/forms/html_records.h"
#include "gateway/forms/template_tags.h"

namespace {

// Builds one synthetic template and measures two scans over it. make_template lays out 8-bit text,
// main widens it to two bytes per character, and best_seconds times each scan as a lambda that
// returns a count. The counts leave the lambdas through found and openings, which hold the last
// run's values, and are printed with the rates. The template is built once, outside the timing.
constexpr int kTags = 1000;
constexpr size_t kBytes = 1 << 20;
constexpr int kRepeats = 20;

// Each run's count is added here because volatile accesses must be performed, so the optimizer
// cannot discard a scan as unused work.
volatile uint64_t sink;

// Returns the fastest of kRepeats runs, which disturbs the figure less than a mean when other
// processes interrupt. fn must return a number that can be added to sink.
template <typename F>
double best_seconds(F fn) {
  double best = 1e9;
  for (int r = 0; r < kRepeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    sink = sink + fn();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// The 8-bit template: text and ordinary comments between the tags.
std::string make_template() {
  const char* tags[] = {
      "<!--SQL_TAB select name, price from parts where price > 10 -->",
      "<!--SQL_EXEC user=demo statement=\"update t set n = n + 1\" -->",
      "<!--SQL_ECHO <b>$SQL_FV(name,\"anon\")</b> -->",
      "<!--SQL_LIST_FORMAT <li>%s</li> -->",
      "<!--SQL_RESULT result=r1 startrow=1 maxrows=20 head=yes -->",
  };
  const std::string filler =
      "<p>Some text of the page, a <a href=\"x.html\">link</a> and more text.</p>\n"
      "<!-- an ordinary comment -->\n";
  const size_t gap = kBytes / kTags;
  std::string t;
  for (int i = 0; i < kTags; ++i) {
    const std::string tag = tags[i % 5];
    // Tag i ends exactly at (i + 1) * gap. With gap = 1048576 / 1000 = 1048, the first tag ends at
    // 1048 and the whole text is 1048000 bytes.
    const size_t end = static_cast<size_t>(i + 1) * gap;
    while (t.size() + filler.size() + tag.size() <= end) t += filler;
    // The filler loop stops while the tag still fits, so this unsigned subtraction cannot wrap as
    // long as each tag is shorter than gap.
    t.append(end - tag.size() - t.size(), ' ');
    t += tag;
  }
  return t;
}

}  // namespace

int main() {
  const std::string t8 = make_template();
  // Low byte first, high byte left 0, plus one zero character at the end. GenPgTags gets the
  // length in characters, not in array elements.
  std::vector<UCString> text(2 * t8.size() + 2, 0);
  for (size_t i = 0; i < t8.size(); ++i) text[2 * i] = static_cast<UCString>(t8[i]);
  const uint32_t length = static_cast<uint32_t>(t8.size());

  uint64_t found = 0;
  // Building and freeing both structures is part of the measured time.
  const double tags_s = best_seconds([&] {
    Value* values = nullptr;
    GenPgTags(text.data(), length, &values);
    GenPgInfo* chain = CreateGenpgInfo(values);
    uint64_t n = 0;
    for (const GenPgInfo* g = chain; g != nullptr; g = g->next) ++n;
    DeleteGenPgInfo(chain);
    DeleteValues(values);
    found = n;
    return n;
  });
  uint64_t openings = 0;
  const double search_s = best_seconds([&] {
    uint64_t n = 0;
    const size_t units = length;
    // Adding 4 to i, rather than subtracting from units, avoids wrapping on short text. The last i
    // reads up to element 2 * units - 1.
    for (size_t i = 0; i + 4 <= units; ++i) {
      const UCString* p = text.data() + 2 * i;
      if (p[0] == '<' && p[1] == 0 && p[2] == '!' && p[3] == 0 && p[4] == '-' && p[5] == 0 &&
          p[6] == '-' && p[7] == 0)
        ++n;
    }
    openings = n;
    return n;
  });
  // Counts characters, so the MB/s figures refer to the 8-bit size, half of the UCS-2 bytes
  // scanned.
  const double mb = static_cast<double>(t8.size()) / 1e6;
  std::printf("template: %.2f MB (10^6 bytes), %llu tags, %llu comment openings\n", mb,
              static_cast<unsigned long long>(found), static_cast<unsigned long long>(openings));
  std::printf("%-34s %12.0f tags/s %8.0f MB/s\n", "GenPgTags + CreateGenpgInfo",
              static_cast<double>(found) / tags_s, mb / tags_s);
  std::printf("%-34s %12s        %8.0f MB/s\n", "plain search for \"<!--\"", "", mb / search_s);
  return 0;
}
