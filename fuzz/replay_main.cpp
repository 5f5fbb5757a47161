// Runs a fuzz target over inputs as a plain program, without a fuzzing
// engine: the ordinary tests replay each target's corpus and findings with
// it. Each argument is an input file or a folder of them; a folder that does
// not exist holds none (a target need not have findings). Ends with 1 when
// an argument cannot be read or no input was found at all; a fault of the
// target ends the process itself. Names the input before running it, so
// that the output of a failing replay says which input it was.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The files of `path` (itself when it is a file) in name order; false when
// it cannot be read.
bool inputs_of(const std::string& path, std::vector<std::string>* files) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (S_ISREG(st.st_mode)) {
    files->push_back(path);
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> found;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    const std::string file = path + "/" + name;
    if (name[0] != '.' && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found.push_back(file);
    }
  }
  closedir(dir);
  std::sort(found.begin(), found.end());
  files->insert(files->end(), found.begin(), found.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    if (!inputs_of(argv[i], &files)) {
      fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
  }
  for (const std::string& path : files) {
    printf("%s\n", path.c_str());
    fflush(stdout);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so that a read past it shows.
    std::vector<uint8_t> exact(bytes);
    exact.shrink_to_fit();
    LLVMFuzzerTestOneInput(exact.data(), exact.size());
  }
  printf("replayed %zu inputs\n", files.size());
  return files.empty() ? 1 : 0;
}
