// Helpers shared by the tests: a private temporary directory, environment
// variables put back when a test ends, a wait for a condition, and a way to
// run a program or a function in a child process and collect what it wrote.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lorva_test {

// A fresh directory below $TMPDIR (or /tmp), removed with its contents when
// the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;
  // Writes a file below the directory (creating parent folders).
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// The bytes as upper-case hexadecimal text, two digits a byte.
std::string hex_text(const std::string& bytes);

// An environment variable that is put back as it was (set to its old value
// or removed) when the object goes out of scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::string name);
  // Also sets the variable to `value`, or removes it for nullptr.
  ScopedEnv(std::string name, const char* value);
  ScopedEnv(std::string name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  // Sets the variable, or removes it for nullptr.
  void set(const char* value) const;
  void set(const std::string& value) const { set(value.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Looks at `condition` until it holds, at most for `limit`; whether it held.
// Tests wait with it for what another thread or process does on its own
// time, instead of sleeping for a while.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// What a child process left behind.
struct ChildResult {
  int pid = -1;               // the child's process id
  int status = -1;            // raw wait status
  bool exited = false;        // WIFEXITED
  int exit_code = -1;         // WEXITSTATUS when exited
  bool signaled = false;      // WIFSIGNALED
  int signal = 0;             // WTERMSIG when signaled
  std::string out;            // everything written to descriptor 1
  std::string err;            // everything written to descriptor 2
};

// Environment changes for a child: a value sets the variable, an entry in
// `unset` removes it. With clear_env the child starts from an empty
// environment plus `set`.
struct ChildEnv {
  std::map<std::string, std::string> set;
  std::vector<std::string> unset;
  bool clear_env = false;
};

// Runs `argv` (argv[0] is the program path) with `input` on standard input.
ChildResult run_program(const std::vector<std::string>& argv, const ChildEnv& env = {},
                        const std::string& input = std::string());

// Runs `fn` in a forked child (environment changed first) and collects its
// output; the child ends with fn's return value as its exit code.
ChildResult run_in_child(const std::function<int()>& fn, const ChildEnv& env = {},
                         const std::string& input = std::string());

// Path of a program built into bin/.
std::string bin_path(const std::string& program);

}  // namespace lorva_test
