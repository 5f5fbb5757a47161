// Helpers of the IPC object, spool file and session layer tests: a
// diagnostic file of the test program, a relocated spool root, and a look
// at the System V objects of the system through /proc/sysvipc.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/test_support.h"

namespace ipc_test {

// The diagnostic writer keeps the first file name it finds for the rest of
// the process, so the test program names one file before any message.
inline const lorva_test::TempDir& diag_dir() {
  static lorva_test::TempDir dir;
  return dir;
}
inline std::string diag_file() { return diag_dir().file("appldiag"); }
inline void use_diag_file() { setenv("SQLADIAG", diag_file().c_str(), 1); }

// Everything written to the diagnostic file since the mark was taken.
class DiagMark {
 public:
  DiagMark() : start_(lorva_test::read_file(diag_file()).size()) {}
  std::string text() const {
    std::string all = lorva_test::read_file(diag_file());
    return all.size() > start_ ? all.substr(start_) : std::string();
  }

 private:
  size_t start_;
};

// A spool root below a temporary directory, with ipc/, config/ and diag/
// and the id-file directory of `dbname`; DBSPOOL points at it while the
// object lives.
class SpoolRoot {
 public:
  explicit SpoolRoot(const std::string& dbname = "DB1") : dbname_(dbname) {
    const char* old = getenv("DBSPOOL");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    for (const char* sub : {"ipc", "config", "diag"}) mkdir(dir_.file(sub).c_str(), 0755);
    mkdir(us_dir().c_str(), 0755);
    setenv("DBSPOOL", dir_.path().c_str(), 1);
  }
  ~SpoolRoot() {
    if (had_old_) {
      setenv("DBSPOOL", old_.c_str(), 1);
    } else {
      unsetenv("DBSPOOL");
    }
  }
  const std::string& path() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string us_dir() const { return dir_.file("ipc/us:" + dbname_); }
  const std::string& dbname() const { return dbname_; }
  // Names of the files in the id-file directory.
  std::vector<std::string> id_files() const {
    std::vector<std::string> names;
    std::string cmd_dir = us_dir();
    if (DIR* d = opendir(cmd_dir.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    return names;
  }

 private:
  lorva_test::TempDir dir_;
  std::string dbname_;
  bool had_old_ = false;
  std::string old_;
};

// One System V object as /proc/sysvipc lists it.
struct SysvObject {
  long key = 0;
  int id = -1;
  long uid = -1;
  long cuid = -1;
};

// The objects of a kind ("sem", "shm" or "msg") in this IPC namespace.
inline std::vector<SysvObject> sysv_objects(const std::string& kind) {
  std::vector<SysvObject> objects;
  std::ifstream in("/proc/sysvipc/" + kind);
  std::string line;
  std::getline(in, line);  // column names
  std::vector<std::string> columns;
  {
    std::istringstream head(line);
    std::string c;
    while (head >> c) columns.push_back(c);
  }
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::vector<std::string> values;
    std::string v;
    while (row >> v) values.push_back(v);
    SysvObject o;
    for (size_t i = 0; i < columns.size() && i < values.size(); ++i) {
      const std::string& c = columns[i];
      if (c == "key") o.key = std::stol(values[i]);
      if (c == "semid" || c == "shmid" || c == "msqid") o.id = std::stoi(values[i]);
      if (c == "uid") o.uid = std::stol(values[i]);
      if (c == "cuid") o.cuid = std::stol(values[i]);
    }
    objects.push_back(o);
  }
  return objects;
}

inline bool has_object(const std::string& kind, int id) {
  for (const SysvObject& o : sysv_objects(kind)) {
    if (o.id == id) return true;
  }
  return false;
}

inline const SysvObject* find_object(const std::vector<SysvObject>& objects, int id) {
  for (const SysvObject& o : objects) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

// The keys that the client's objects of this process can have (id = the
// process id, references 0 to 15, tries 0 to 15): none of them may be left
// behind by a test.
inline std::vector<SysvObject> leftovers(const std::string& kind) {
  std::set<long> keys;
  uint32_t pid = static_cast<uint32_t>(getpid());
  for (uint32_t ref = 0; ref < 16; ++ref) {
    for (uint32_t t = 0; t < 16; ++t) {
      keys.insert(static_cast<int32_t>(pid | ref << 16 | t << 24));
    }
  }
  std::vector<SysvObject> left;
  for (const SysvObject& o : sysv_objects(kind)) {
    if (keys.count(o.key) != 0) left.push_back(o);
  }
  return left;
}

}  // namespace ipc_test
