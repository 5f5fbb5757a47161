// A buffer whose last byte touches an inaccessible page, so that a read or a
// write one byte behind it faults at once, in every build and not only under
// the sanitizers. Tests of routines that take a buffer with its length place
// the buffer (or a value) at the end of one and call with exactly its length.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace lorva_test {

class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t room = (size + page - 1) / page * page;
    total_ = room + page;
    void* base = mmap(nullptr, total_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<unsigned char*>(base);
    if (mprotect(base_ + room, page, PROT_NONE) != 0) std::abort();
    data_ = base_ + room - size;
    std::memset(data_, 0x5A, size);
  }
  // The bytes of `bytes` placed at the end of the guarded room.
  explicit GuardedBuffer(const std::string& bytes) : GuardedBuffer(bytes.size()) {
    std::memcpy(data_, bytes.data(), bytes.size());
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  ~GuardedBuffer() { munmap(base_, total_); }

  unsigned char* data() { return data_; }
  char* chars() { return reinterpret_cast<char*>(data_); }
  std::size_t size() const { return size_; }
  std::string bytes() const { return std::string(reinterpret_cast<const char*>(data_), size_); }

 private:
  std::size_t size_;
  std::size_t total_ = 0;
  unsigned char* base_ = nullptr;
  unsigned char* data_ = nullptr;
};

}  // namespace lorva_test
