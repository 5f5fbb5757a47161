// Fuzz target over the form-location path rules, which request text
// reaches: the form location name of an installation or a delete, and the
// query string with which an installed form calls the capture program.
//
// Input: the location name up to a zero byte, then a query string. The name
// goes through the check (whose probe file is created and removed inside
// the form directory) and the removal check (which removes nothing) in a
// fixed tree with files, a subdirectory and links out of the document root;
// whatever they answer, no file of the tree may vanish or change, nothing
// may appear outside the form directory, and a location that passes lies
// inside it. The query string is decoded into entries and analysed.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/form_decode.h"
#include "gateway/forms/form_location.h"

namespace {

// The form directory's longest name in the target's calls.
constexpr uint16_t kMaxUrl = 1000;
constexpr uint16_t kMaxName = 100;
constexpr size_t kErrSize = 1002;

struct Tree {
  FuzzDir dir;
  std::string root = dir.file("www");
  std::string dea = root + "/dea";
  std::string outside = dir.file("outside");
  std::string dea_real;
  // The files of the tree; each holds "fixture".
  std::vector<std::string> files = {dea + "/f.htm", dea + "/sub/g.htm", root + "/above.htm",
                                    outside + "/secret.htm"};

  Tree() {
    fuzz_check(mkdir(root.c_str(), 0755) == 0 && mkdir(dea.c_str(), 0755) == 0 &&
               mkdir((dea + "/sub").c_str(), 0755) == 0 && mkdir(outside.c_str(), 0755) == 0);
    for (const std::string& f : files) {
      FILE* out = fopen(f.c_str(), "w");
      fuzz_check(out != nullptr && fputs("fixture", out) >= 0 && fclose(out) == 0);
    }
    fuzz_check(symlink((outside + "/secret.htm").c_str(), (dea + "/out.htm").c_str()) == 0);
    fuzz_check(symlink(outside.c_str(), (dea + "/outdir").c_str()) == 0);
    char real[PATH_MAX];
    fuzz_check(realpath(dea.c_str(), real) != nullptr);
    dea_real = real;
  }

  void intact() const {
    struct stat st;
    for (const std::string& f : files) {
      fuzz_check(lstat(f.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 7);
    }
    for (const char* name : {"/f.htm", "/new.htm", "/x.htm"}) {
      fuzz_check(lstat((outside + name).c_str(), &st) != 0);
      fuzz_check(lstat((dir.path() + name).c_str(), &st) != 0);
    }
  }

  // The file of a URL that passed lies inside the form directory.
  void inside(const std::string& url) const {
    std::string path = root + url;
    char real[PATH_MAX];
    fuzz_check(realpath(path.substr(0, path.rfind('/')).c_str(), real) != nullptr);
    std::string r = real;
    fuzz_check(r == dea_real || r.compare(0, dea_real.size() + 1, dea_real + "/") == 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Tree tree;
  FuzzInput input(data, size);
  const std::string name = input.text();
  const std::string query = input.rest_text();

  std::vector<char> url(kMaxUrl + 1);
  std::vector<UCString> err(kErrSize);
  if (CheckFormLocation(tree.root.c_str(), "dea", name.c_str(), kMaxUrl, url.data(), kErrSize,
                        err.data())) {
    tree.inside(url.data());
    struct stat st;
    fuzz_check(lstat((tree.root + url.data()).c_str(), &st) != 0);  // the probe is gone
  }
  if (CheckFormLocationRemoval(tree.root.c_str(), "dea", name.c_str(), kErrSize, err.data())) {
    std::string removal = "/dea/" + name;
    for (char& c : removal) {
      if (c == '\\') c = '/';
    }
    tree.inside(removal);
  }
  tree.intact();

  std::vector<char> text(query.begin(), query.end());
  text.push_back('\0');
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (CuString2Entries(text.data(), 1, &count, &entries, kErrSize, err.data())) {
    std::vector<UCString> form_name(2 * (kMaxName + 1));
    int action = 0;
    if (AnalyseFormLocationString(count, entries, kMaxName, form_name.data(), &action)) {
      fuzz_check(uc_strlen(form_name.data()) <= kMaxName);
    }
  }
  DeleteEntries(count, entries);
  return 0;
}
