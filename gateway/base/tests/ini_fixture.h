// Test fixture: a temporary directory that holds a parameter file (and the
// files it names), with LORVAINI pointing at it while the object lives; the
// global parameter and MIME lists are freed when it goes.
#pragma once

#include <string>

#include "gateway/base/ini_file.h"
#include "testing/test_support.h"

namespace ini_fixture {

// The directory, LORVAINI pointing at it, lorva.ini holding `ini` (the
// text "@DIR@" stands for the directory's path).
class IniDir {
 public:
  explicit IniDir(const std::string& ini) : env_("LORVAINI", dir_.path().c_str()) {
    write("lorva.ini", ini);
  }
  ~IniDir() { ExitIniPar(); }
  IniDir(const IniDir&) = delete;
  IniDir& operator=(const IniDir&) = delete;

  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Writes a file below the directory; "@DIR@" is replaced by its path.
  void write(const std::string& name, const std::string& text) const {
    std::string t = text;
    for (size_t p = t.find("@DIR@"); p != std::string::npos; p = t.find("@DIR@", p)) {
      t.replace(p, 5, dir_.path());
    }
    dir_.write(name, t);
  }

 private:
  lorva_test::TempDir dir_;
  lorva_test::ScopedEnv env_;
};

}  // namespace ini_fixture
