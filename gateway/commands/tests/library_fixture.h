// Test fixture of the command library's tests: the fake driver started
// afresh, the parameter list filled with the pool sizes and the default
// database, and the library started; its end and a clean slate afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "gateway/base/entries.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/status.h"
#include "gateway/base/tests/parameter_list.h"
#include "gateway/base/tests/uctext_fixture.h"
#include "gateway/commands/command_library.h"
#include "gateway/db/connection.h"
#include "gateway/forms/parser_switch.h"
#include "testing/fake_odbc.h"

namespace library_fixture {

using uctext::S;
using uctext::U;

constexpr uint16_t kErr = 1002;

using parameter_list::SetParameters;

// The default database of the parameter file in the tests.
inline std::map<std::string, std::string> Pools(const std::string& max_sessions,
                                                const std::string& keep_default) {
  return {{"MaxSessions", max_sessions},
          {"MaxKeepDefaultSessions", keep_default},
          {"serverdb", "DEFDB"},
          {"user", "DEFUSER"},
          {"password", "defpass"}};
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_odbc::reset();
    LorVaStatReset();
  }
  void TearDown() override {
    if (CmdInitialized) CmdExit();
    if (MyEnv.henv != 0) DbExit(0, nullptr);
    if (ParserInitialized) ParserExit();
    SetParameters({});
    LorVaStatReset();
    fake_odbc::reset();
  }
  // Starts the library with these pool sizes; the result of CmdInit.
  int Start(const std::string& max_sessions, const std::string& keep_default) {
    SetParameters(Pools(max_sessions, keep_default));
    UCString err[kErr] = {0};
    int r = CmdInit(kErr, err);
    message = S(err);
    return r;
  }
  static uint32_t Stat(int index) { return LorVaStat[index].value; }

  std::string message;
};

}  // namespace library_fixture
