// Fuzz target over the MIME types file's reader: the input is the whole
// file that the parameter `mimetypefile` names, read into the extension
// list and looked up by the extensions its own lines name.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/mime_types.h"
#include "gateway/base/ucstring.h"

namespace {

// The parameter file that names the types file, read once.
struct Setup {
  FuzzDir dir;
  Setup() {
    const std::string ini = "[lorva]\nmimetypefile=" + dir.file("mime.types") + "\n";
    dir.write(kIniFileName, ini.data(), ini.size());
    fuzz_check(setenv("LORVAINI", dir.path().c_str(), 1) == 0);
    UCString err[1002];
    fuzz_check(ReadIniPars(&ncur_inipars, &inipars, sizeof err, err) == 1);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  setup.dir.write("mime.types", data, size);

  UCString err[1002];
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (ReadMimeTypes(&count, &entries, sizeof err, err) == 1) {
    for (uint32_t i = 1; i <= count; ++i) {
      UCString* name = EntryNameNo(count, entries, i);
      fuzz_check(name != nullptr);
      char extension[300];
      uc_2ascii(sizeof extension, extension, name);
      // Every extension is found again, ignoring case, by its own name.
      fuzz_check(EntryWertCaseAsc(count, entries, extension) != nullptr ||
                 EntryWertNo(count, entries, i) == nullptr);
    }
  } else {
    fuzz_check(count == 0);
  }
  DeleteEntries(count, entries);
  return 0;
}
