// Fuzz target over the parameter file's reader: the input is the whole
// lorva.ini, read into an entry list and looked up by a few keys the
// gateway asks for.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_input.h"
#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/ucstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzDir dir;
  static const bool relocated = setenv("LORVAINI", dir.path().c_str(), 1) == 0;
  fuzz_check(relocated);
  dir.write(kIniFileName, data, size);

  UCString err[1002];
  uint32_t count = 0;
  Entry* entries = nullptr;
  if (ReadIniPars(&count, &entries, sizeof err, err) == 1) {
    for (uint32_t i = 1; i <= count; ++i) {
      const UCString* name = EntryNameNo(count, entries, i);
      const UCString* value = EntryWertNo(count, entries, i);
      fuzz_check(name == nullptr || uc_strlen(name) <= kIniMaxKeyLen);
      fuzz_check(value == nullptr || uc_strlen(value) <= kIniMaxValueLen);
    }
    for (const char* key : {"mimetypefile", "servernode", "serverdb", "user", "logfile"}) {
      EntryWertCaseAsc(count, entries, key);
    }
  } else {
    fuzz_check(count == 0);
  }
  DeleteEntries(count, entries);
  return 0;
}
