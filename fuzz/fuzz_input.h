// What the fuzz targets share: the fuzzer's bytes read as the parts of one
// test case, and a private temporary folder for targets that work on files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

// Takes the parts of a test case from the front of the input. A part asked
// for when the input is used up reads as zeros or as empty, so that every
// input is a valid test case.
class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - at_; }
  bool empty() const { return at_ == size_; }

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(byte() | byte() << 8); }
  uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }

  // A number from 0 to `limit` (inclusive).
  uint32_t upto(uint32_t limit) { return limit == 0 ? 0 : u16() % (limit + 1); }

  // At most n bytes (fewer when the input ends).
  std::vector<uint8_t> bytes(size_t n) {
    if (n > left()) n = left();
    std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }
  // Whether a zero byte lies ahead.
  bool has_zero() const { return left() > 0 && std::memchr(data_ + at_, 0, left()) != nullptr; }
  // The bytes up to the next zero byte (which is taken and dropped), or the
  // rest of the input.
  std::string text() {
    const void* zero = left() > 0 ? std::memchr(data_ + at_, 0, left()) : nullptr;
    const size_t n = zero != nullptr ? static_cast<const uint8_t*>(zero) - (data_ + at_) : left();
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    if (at_ < size_) ++at_;
    return out;
  }
  std::vector<uint8_t> rest() { return bytes(left()); }
  std::string rest_text() {
    std::vector<uint8_t> b = rest();
    return std::string(b.begin(), b.end());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A folder below $TMPDIR (or /tmp) for the whole run of a target, removed
// with its contents when the program ends.
class FuzzDir {
 public:
  FuzzDir() {
    const char* tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/lorva-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    path_ = pattern;
  }
  ~FuzzDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  FuzzDir(const FuzzDir&) = delete;
  FuzzDir& operator=(const FuzzDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to the file `name` of the folder, replacing it.
  void write(const std::string& name, const void* bytes, size_t n) const {
    FILE* f = fopen(file(name).c_str(), "wb");
    if (f == nullptr) abort();
    if (n > 0 && fwrite(bytes, 1, n, f) != n) abort();
    fclose(f);
  }

 private:
  std::string path_;
};

// Ends the run as a finding when a property of the code under test fails.
inline void fuzz_check(bool ok) {
  if (!ok) abort();
}
