// Fuzz target over the option analysis and its text services: the option
// scanner over any words and letters, the identifier split, the argument
// line of the utilities, and sqlarg3 for every component kind, the
// runtime's options taken from SQLOPT and the others' from the command line.
//
// Input: the component kind (a byte, 0 to 10), the scanner's letters and
// the identifier separator (up to a zero byte; its first byte is the
// separator), then the words, each ended by a zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/rte/argument_lines.h"
#include "client/rte/blank_fields.h"
#include "client/rte/component_options.h"
#include "client/rte/option_analysis.h"
#include "fuzz/fuzz_input.h"

namespace {

struct Environment {
  FuzzDir home;
  Environment() {
    fuzz_check(setenv("HOME", home.path().c_str(), 1) == 0);
    fuzz_check(setenv("SQLADIAG", "/dev/null", 1) == 0);
    unsetenv("SERVERDB");
    unsetenv("DBNAME");
    fuzz_check(sql12_component_scans_installed);
  }
};

void scan_words(const std::string& letters, const std::vector<const char*>& argv) {
  sql12_optscan scan;
  sql12_scan_start(&scan, static_cast<int>(argv.size()) - 1, argv.data(), letters.c_str(), false);
  for (int guard = 0; guard < 1000 && sql12_scan_next(&scan) != -1; ++guard) {
    fuzz_check(scan.optarg == nullptr || scan.word < static_cast<int>(argv.size()));
  }
  const char* left[64];
  const int n = sql12_scan_left(&scan, 0, left, 64);
  fuzz_check(n >= 0 && n < static_cast<int>(argv.size()));
  for (int i = 0; i < n && i < 64; ++i) fuzz_check(left[i] != nullptr);
}

void split_identifiers(const char* arg, char separator) {
  char errtext[sql_errtext_width];
  for (int n = 1; n <= sql12_max_idents; ++n) {
    uint8_t ok = 0;
    check_idents(arg, separator, n, &ok, errtext);
    if (ok != 1) continue;
    const int length = static_cast<int>(std::strlen(arg));
    for (int i = 0; i < n; ++i) {
      fuzz_check(ctu.len[i] >= 0 && ctu.pos[i] >= 0 && ctu.pos[i] + ctu.len[i] <= length);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Environment env;
  FuzzInput input(data, size);
  const uint8_t kind = input.byte() % (sql12_kind_max + 1);
  const std::string letters = input.text();
  std::vector<std::string> words;
  while (!input.empty() && words.size() < 40) words.push_back(input.text());
  std::vector<const char*> argv = {"fuzz"};
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  scan_words(letters, argv);
  for (const std::string& w : words)
    split_identifiers(w.c_str(), letters.empty() ? ',' : letters[0]);

  sql12_set_process_args(static_cast<int>(argv.size()) - 1, argv.data());
  char line[sql12_argline_width];
  sqlargl(line);

  std::string sqlopt;
  for (const std::string& w : words) {
    if (!sqlopt.empty()) sqlopt += ' ';
    sqlopt += w;
  }
  setenv("SQLOPT", sqlopt.c_str(), 1);
  alignas(8) unsigned char record[512];
  std::memset(record, 0, sizeof record);
  record[3] = kind;
  xuser_entry xu;
  char password[18];
  uint16_t option_set = 0;
  char errtext[sql_errtext_width];
  uint8_t ok = 0;
  sqlarg3(&xu, password, record, &option_set, errtext, &ok);
  return 0;
}
