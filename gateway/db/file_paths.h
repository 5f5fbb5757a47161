// Paths of the database file system: '/'-separated names, walked from the
// root whether or not they begin with '/'. These routines only cut a path
// into pieces; they look nothing up, so they are pure and take any text.
//
//   walk          components looked up in turn: one leading '/' is skipped,
//                 "/" alone is the component ".", a trailing '/' adds
//                 nothing, and two '/' in a row give an empty component
//                 (which no lookup finds)
//   basename      the last component and the length of the directory part
//                 before it: a/b gives 1 and b, /b 0 and b, a/b/ 2 and b,
//                 b/ 0 and b; "/" and a path ending in "//" have none
#pragma once

#include <cstddef>

// The longest directory part of a path that the file system takes.
constexpr size_t kLongestDirectoryPart = 1023;
inline constexpr const char kDbPathTooLong[] = "Path longer than 1023 characters";

// The walk over one path. `rest` is the text not yet taken.
struct PathWalk {
  const char* rest;
};

// Starts the walk; 0 for a NULL or empty path.
int PathWalkStart(const char* path, PathWalk* walk);
// The next component: 1 with its first byte and its length (not
// terminated), 0 when none is left.
int PathWalkNext(PathWalk* walk, const char** component, size_t* length);

// Splits off the last component: 1 with the directory part's length and
// the component (its first byte and length, not terminated), 0 when the
// path has none ("/", a path ending in "//", the empty path).
int PathBasename(const char* path, size_t* directory_length, const char** component,
                 size_t* length);

// The length of a path's directory part as the limit counts it: what
// PathBasename gives, or the whole path when it gives nothing.
size_t PathDirectoryLength(const char* path);
