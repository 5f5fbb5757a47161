// Golden API traces of the driver's tests. The trace belongs to the
// process, so each case runs in a child on the scripted runtime with
// APITRACE naming a file of a temporary directory and a clock that stands
// still.
//
// Addresses differ from run to run: the golden file holds "<address>" for
// them (trace_masks.h). LORVA_UPDATE_GOLDEN=1 rewrites the file from the
// run.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/tests/driver_fixture.h"
#include "client/odbc/tests/trace_masks.h"
#include "testing/scripted_runtime.h"
#include "testing/test_support.h"

namespace driver_test {

inline int64_t still_clock() { return 0; }

struct TracedRun {
  lorva_test::ChildResult child;
  std::string trace;
};

// Runs `body` in a child on the scripted runtime with the trace on; a
// profile given is the data-source profile of the child's spool root.
inline TracedRun traced(const std::function<int()>& body, const std::string& profile = {}) {
  driver_test::ProcessEnvironment environment;
  if (!profile.empty()) {
    mkdir(environment.dir().file("config").c_str(), 0700);
    environment.dir().write("config/odbc.ini", profile);
  }
  const std::string path = environment.dir().file("api.trace");
  lorva_test::ChildEnv env;
  env.set["APITRACE"] = path;
  TracedRun run;
  run.child = lorva_test::run_in_child(
      [&] {
        apd_set_clock(still_clock);
        scripted_runtime::install();
        return body();
      },
      env);
  run.trace = lorva_test::read_file(path);
  return run;
}

inline std::string golden_path(const std::string& name) {
  return std::string(LORVA_SOURCE_DIR) + "/client/odbc/tests/golden/" + name;
}

inline void expect_golden(const std::string& name, const std::string& text) {
  const std::string path = golden_path(name);
  if (const char* update = std::getenv("LORVA_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary) << text;
  }
  const std::string golden = lorva_test::read_file(path);
  EXPECT_EQ(golden, text) << "differs from " << path;
}


}  // namespace driver_test
