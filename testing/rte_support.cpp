// The diagnostic file, spool root and System V object helpers of the tests.
#include "testing/rte_support.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>

namespace lorva_test {

namespace {

// Keeps one diagnostic file for the test process and reads back what was added to it, builds a
// temporary spool tree, and finds System V objects by parsing /proc/sysvipc. The folder is made at
// the first call and stays the same until the process exits, so a mark and a later read look at
// one file. ipc_ids(), ipc_exists() and the leftovers search each take a fresh snapshot through
// sysv_objects().
const TempDir& diag_dir() {
  static TempDir dir;
  return dir;
}

}  // namespace

std::string diag_file() { return diag_dir().file("appldiag"); }
void use_diag_file() { setenv("SQLADIAG", diag_file().c_str(), 1); }

DiagMark::DiagMark() : start_(read_file(diag_file()).size()) {}

// A file no longer than the mark yields an empty text; the check also keeps substr() from throwing
// if the file has shrunk.
std::string DiagMark::text() const {
  std::string all = read_file(diag_file());
  return all.size() > start_ ? all.substr(start_) : std::string();
}

SpoolRoot::SpoolRoot(const std::string& dbname) : dbname_(dbname) {
  // The ipc folder must exist before us_dir() is made below it, since mkdir() creates no parents.
  for (const char* sub : {"ipc", "config", "diag"}) mkdir(dir_.file(sub).c_str(), 0755);
  mkdir(us_dir().c_str(), 0755);
  spool_.set(dir_.path());
}

std::vector<std::string> SpoolRoot::id_files() const { return directory_entries(us_dir()); }

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

std::vector<SysvObject> sysv_objects(const std::string& kind) {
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
    // Values are matched by column name, as the id column differs by kind; a short row leaves the
    // other members at their defaults.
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

std::vector<int> ipc_ids(const std::string& kind) {
  std::vector<int> ids;
  for (const SysvObject& o : sysv_objects(kind)) ids.push_back(o.id);
  return ids;
}

bool ipc_exists(const std::string& kind, int id) {
  return find_object(sysv_objects(kind), id) != nullptr;
}

// The result points into the caller's vector, so it must not outlive it.
const SysvObject* find_object(const std::vector<SysvObject>& objects, int id) {
  for (const SysvObject& o : objects) {
    if (o.id == id) return &o;
  }
  return nullptr;
}

std::vector<SysvObject> leftovers(const std::string& kind) {
  return leftovers_of(static_cast<int>(getpid()), kind);
}

std::vector<SysvObject> leftovers_of(int process, const std::string& kind) {
  std::set<long> keys;
  const uint32_t pid = static_cast<uint32_t>(process);
  for (uint32_t ref = 0; ref < 16; ++ref) {
    for (uint32_t t = 0; t < 16; ++t) {
      // Process 4660 (0x1234) with ref 2 and t 1 gives 0x01021234, or 16912948 as a decimal key.
      keys.insert(static_cast<int32_t>(pid | ref << 16 | t << 24));
    }
  }
  std::vector<SysvObject> left;
  for (const SysvObject& o : sysv_objects(kind)) {
    if (keys.count(o.key) != 0) left.push_back(o);
  }
  return left;
}

}  // namespace lorva_test
