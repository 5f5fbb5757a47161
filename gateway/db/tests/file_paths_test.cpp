// Paths cut the way the file system walks them and splits off their last
// component: the walk's components (a leading '/' skipped, "/" as ".", a
// trailing '/' adding nothing, "//" giving an empty name, "." and ".." kept
// for the lookup) and the basename's directory length and component, with
// the paths that have none; the directory length that the limit counts.
#include "gateway/db/file_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The components of a walk, or {"<none>"} when it does not start.
std::vector<std::string> Walk(const char* path) {
  PathWalk walk;
  if (!PathWalkStart(path, &walk)) return {"<none>"};
  std::vector<std::string> out;
  const char* component = nullptr;
  size_t length = 0;
  while (PathWalkNext(&walk, &component, &length)) out.emplace_back(component, length);
  return out;
}

TEST(FilePathsTest, TheWalkLooksUpEachComponentInTurn) {
  const struct {
    const char* path;
    std::vector<std::string> components;
  } cases[] = {
      {"a/b", {"a", "b"}},
      {"/b", {"b"}},
      {"a/b/", {"a", "b"}},
      {"b/", {"b"}},
      {"/", {"."}},
      {"a//", {"a", ""}},
      {"a//b", {"a", "", "b"}},
      {"//a", {"", "a"}},
      {"", {"<none>"}},
      {"./a/../b", {".", "a", "..", "b"}},
      {"/..", {".."}},
      {"abc", {"abc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.components, Walk(c.path)) << c.path;
  EXPECT_EQ(std::vector<std::string>{"<none>"}, Walk(nullptr));
}

TEST(FilePathsTest, TheBasenameIsTheLastComponentBehindItsDirectoryPart) {
  const struct {
    const char* path;
    int ok;
    size_t directory;
    const char* component;
  } cases[] = {
      {"a/b", 1, 1, "b"},  {"/b", 1, 0, "b"},      {"a/b/", 1, 2, "b"},   {"b/", 1, 0, "b"},
      {"b", 1, 0, "b"},    {"/", 0, 0, ""},        {"a//", 0, 0, ""},     {"", 0, 0, ""},
      {"a//b", 1, 2, "b"}, {"x/y/zz", 1, 3, "zz"}, {"/a/..", 1, 2, ".."}, {"./", 1, 0, "."},
  };
  for (const auto& c : cases) {
    size_t directory = 99, length = 0;
    const char* component = nullptr;
    ASSERT_EQ(c.ok, PathBasename(c.path, &directory, &component, &length)) << c.path;
    if (!c.ok) continue;
    EXPECT_EQ(c.directory, directory) << c.path;
    EXPECT_EQ(c.component, std::string(component, length)) << c.path;
  }
}

TEST(FilePathsTest, TheLimitCountsTheDirectoryPartOrTheWholePath) {
  EXPECT_EQ(1u, PathDirectoryLength("a/b"));
  EXPECT_EQ(2u, PathDirectoryLength("a/b/"));
  EXPECT_EQ(3u, PathDirectoryLength("a//"));
  EXPECT_EQ(0u, PathDirectoryLength("name"));
  EXPECT_EQ(0u, PathDirectoryLength(nullptr));
  const std::string at_limit = std::string(kLongestDirectoryPart, 'd') + "/n";
  EXPECT_EQ(kLongestDirectoryPart, PathDirectoryLength(at_limit.c_str()));
}

}  // namespace
