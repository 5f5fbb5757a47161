// A runtime trace file for the tests of the command trace: a virtual file
// in a temporary directory that the trace area names, as the trace files'
// open leaves it, and its lines once it is closed again.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/rte/virtual_files.h"
#include "client/runtime/areas.h"
#include "testing/test_support.h"

namespace trace_test {

// Sets up the virtual files once for the test program.
inline void prepare_files() {
  static const bool prepared = [] {
    int32_t pool = 0;
    uint8_t ok = 0;
    sqlfinit(0, &pool, &ok);
    return true;
  }();
  (void)prepared;
}

class TraceFile {
 public:
  // Opens the file for overwriting and switches the trace of `ca` on with
  // the trace kind 3 of its module area.
  explicit TraceFile(sqlcatype* ca) : ca_(ca) {
    prepare_files();
    std::string name = dir_.file("trace.pct");
    name.resize(64, ' ');
    int32_t fileno = -1;
    uint8_t format = 0;
    int32_t reclen = 0;
    int32_t pool = 0;
    char* pool_address = nullptr;
    uint8_t result = 1;
    char errtext[40];
    sqlfopen(name.c_str(), 3, 0, &fileno, &format, &reclen, &pool, 0, &pool_address, &result,
             errtext);
    ok_ = result == 0;
    fileno_ = fileno;
    ca_->areas.trace->fileno = fileno;
    ca_->sqlcaxa.xa_trace_kind = 3;
  }
  ~TraceFile() { close(); }
  bool ok() const { return ok_; }

  // Closes the file (when the trace still has it open) and returns its
  // lines.
  std::vector<std::string> lines() {
    close();
    std::vector<std::string> out;
    std::istringstream in(lorva_test::read_file(dir_.file("trace.pct")));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  std::string text() {
    close();
    return lorva_test::read_file(dir_.file("trace.pct"));
  }

 private:
  void close() {
    if (fileno_ > 0) {
      uint8_t result = 0;
      char errtext[40];
      int32_t pool = 0;
      sqlfclose(&fileno_, 0, &pool, 0, nullptr, &result, errtext);
      if (ca_->areas.trace->fileno == fileno_) ca_->areas.trace->fileno = 0;
      fileno_ = 0;
    }
  }

  lorva_test::TempDir dir_;
  sqlcatype* ca_;
  int32_t fileno_ = 0;
  bool ok_ = false;
};

}  // namespace trace_test
