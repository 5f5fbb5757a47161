// Cutting file-system paths into components (see file_paths.h).
#include "gateway/db/file_paths.h"

#include <cstring>

// Cuts paths by moving pointers through the caller's text, with no copy and no allocation, so the
// path must outlive the walk and the components. PathWalkStart must succeed before PathWalkNext is
// called, which then moves `rest` past one '/' per call; "/a//b" gives a, an empty name and b.
// PathBasename works from the last '/' instead, and PathDirectoryLength builds on it.
int PathWalkStart(const char* path, PathWalk* walk) {
  if (path == nullptr || path[0] == '\0') return 0;
  if (path[0] == '/') ++path;
  walk->rest = path[0] == '\0' ? "." : path;
  return 1;
}

int PathWalkNext(PathWalk* walk, const char** component, size_t* length) {
  const char* p = walk->rest;
  if (p == nullptr || *p == '\0') return 0;
  const char* slash = std::strchr(p, '/');
  *component = p;
  if (slash == nullptr) {
    *length = std::strlen(p);
    walk->rest = p + *length;
  } else {
    *length = static_cast<size_t>(slash - p);
    walk->rest = slash + 1;
  }
  return 1;
}

int PathBasename(const char* path, size_t* directory_length, const char** component,
                 size_t* length) {
  if (path == nullptr || path[0] == '\0') return 0;
  const size_t n = std::strlen(path);
  const char* last = std::strrchr(path, '/');
  if (last == nullptr) {
    *directory_length = 0;
    *component = path;
    *length = n;
    return 1;
  }
  const size_t at = static_cast<size_t>(last - path);
  // For a/b, n is 3 and `at` is 1, so one character follows the slash and is the component.
  if (at + 1 < n) {
    *directory_length = at;
    *component = last + 1;
    *length = n - at - 1;
    return 1;
  }
  // The path ends in '/': the component is the text before it, back to the
  // previous '/' or the start.
  size_t start = at;
  while (start > 0 && path[start - 1] != '/') --start;
  // Nothing lies between the two slashes of "a//", nor before the one in "/".
  if (start == at) return 0;
  *directory_length = start;
  *component = path + start;
  *length = at - start;
  return 1;
}

size_t PathDirectoryLength(const char* path) {
  if (path == nullptr) return 0;
  size_t directory = 0, length = 0;
  const char* component = nullptr;
  if (PathBasename(path, &directory, &component, &length)) return directory;
  return std::strlen(path);
}
