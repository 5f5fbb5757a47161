// Helpers of the tests of the runtime environment and of what uses it: a
// diagnostic file of the test program, a relocated spool root, and a look
// at the System V objects of the system through /proc/sysvipc.
#pragma once

#include <string>
#include <vector>

#include "testing/test_support.h"

namespace lorva_test {

// The diagnostic writer keeps the first file name it finds for the rest of
// the process, so the test program names one file before any message:
// use_diag_file() points SQLADIAG at diag_file().
std::string diag_file();
void use_diag_file();

// Everything written to the diagnostic file since the mark was taken.
class DiagMark {
 public:
  DiagMark();
  std::string text() const;

 private:
  size_t start_;
};

// A spool root below a temporary directory, with ipc/, config/ and diag/
// and the id-file directory of `dbname`; DBSPOOL points at it while the
// object lives.
class SpoolRoot {
 public:
  explicit SpoolRoot(const std::string& dbname = "DB1");
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string us_dir() const { return dir_.file("ipc/us:" + dbname_); }
  const std::string& dbname() const { return dbname_; }
  // Names of the files in the id-file directory.
  std::vector<std::string> id_files() const;

 private:
  TempDir dir_;
  std::string dbname_;
  ScopedEnv spool_{"DBSPOOL"};
};

// The names of the entries of a directory but "." and "..".
std::vector<std::string> directory_entries(const std::string& dir);

// One System V object as /proc/sysvipc lists it.
struct SysvObject {
  long key = 0;
  int id = -1;
  long uid = -1;
  long cuid = -1;
};

// The objects of a kind ("sem", "shm" or "msg") in this IPC namespace.
std::vector<SysvObject> sysv_objects(const std::string& kind);
std::vector<int> ipc_ids(const std::string& kind);
bool ipc_exists(const std::string& kind, int id);
const SysvObject* find_object(const std::vector<SysvObject>& objects, int id);

// The objects under the keys that the client's objects of this process can
// have (id = the process id, references 0 to 15, tries 0 to 15): a test
// may leave none of them behind.
std::vector<SysvObject> leftovers(const std::string& kind);
// The same for the process `pid` (a child that has ended, say).
std::vector<SysvObject> leftovers_of(int pid, const std::string& kind);

}  // namespace lorva_test
