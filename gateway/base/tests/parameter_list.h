// Test fixture: the parameter file's list (inipars) filled directly from a
// map, in place of a lorva.ini read from disk.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"

namespace parameter_list {

// Replaces the parameter list by `pars` (key, value; in key order).
inline void SetParameters(const std::map<std::string, std::string>& pars) {
  DeleteEntries(ncur_inipars, inipars);
  ncur_inipars = 0;
  inipars = nullptr;
  UCString err[1002];
  for (const auto& [key, value] : pars) {
    ascSetEntryWert(&ncur_inipars, &inipars, static_cast<uint32_t>(key.size()), key.c_str(),
                    static_cast<uint32_t>(value.size()), value.c_str(), sizeof err, err);
  }
}

}  // namespace parameter_list
