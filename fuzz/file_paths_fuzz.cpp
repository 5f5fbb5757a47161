// Fuzz target over the database file system's paths: a path of any bytes
// (up to its first zero byte) walked into its components and split into its
// directory part and last component, each piece checked to lie inside the
// path and free of '/', and the split to agree with the walk's last
// component.
//
// Input: the path's bytes; a zero byte ends it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway/db/file_paths.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const void* zero = size > 0 ? std::memchr(bytes, 0, size) : nullptr;
  const std::string path =
      size == 0
          ? std::string()
          : std::string(bytes, zero != nullptr ? static_cast<const char*>(zero) - bytes : size);
  const char* p = path.c_str();
  const char* end = p + path.size();
  PathWalk walk;
  const int started = PathWalkStart(p, &walk);
  check(started == (path.empty() ? 0 : 1));
  size_t components = 0;
  const char* component = nullptr;
  size_t length = 0;
  std::string last;
  while (started && PathWalkNext(&walk, &component, &length)) {
    ++components;
    const bool in_path = component >= p && component + length <= end;
    check(in_path || (path == "/" && length == 1 && *component == '.'));
    check(std::memchr(component, '/', length) == nullptr);
    last.assign(component, length);
    check(components <= path.size() + 1);
  }
  if (started) check(components >= 1);
  size_t directory = 0;
  const char* base = nullptr;
  size_t base_length = 0;
  if (PathBasename(p, &directory, &base, &base_length)) {
    check(base >= p && base + base_length <= end && base_length > 0);
    const size_t at = static_cast<size_t>(base - p);
    check(at == directory || at == directory + 1);
    check(std::memchr(base, '/', base_length) == nullptr);
    // The split's component is the walk's last one.
    check(std::string(base, base_length) == last);
    check(PathDirectoryLength(p) == directory);
  } else {
    check(PathDirectoryLength(p) == path.size());
  }
  return 0;
}
