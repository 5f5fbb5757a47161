// Time-stamped, thread-safe log lines of the stand-in kernel.
#include "kernel/kernel_log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
// Guards log_fd and stays held through the write, so a close or reopen cannot take the descriptor
// away from a line in progress.
std::mutex log_mutex;
int log_fd = -1;
}  // namespace

bool kernel_log_open(const std::string& path) {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (log_fd >= 0) close(log_fd);
  // A failed open, as on a symbolic link, leaves -1 here, and kernel_log then returns without
  // writing.
  log_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  return log_fd >= 0;
}

void kernel_log_close() {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (log_fd >= 0) close(log_fd);
  log_fd = -1;
}

void kernel_log(const char* fmt, ...) {
  std::lock_guard<std::mutex> lock(log_mutex);
  if (log_fd < 0) return;
  char line[1024];
  timeval tv;
  gettimeofday(&tv, nullptr);
  tm local;
  localtime_r(&tv.tv_sec, &local);
  size_t n = strftime(line, sizeof line, "%H:%M:%S", &local);
  n += static_cast<size_t>(snprintf(line + n, sizeof line - n, ".%03ld [%d] ",
                                    static_cast<long>(tv.tv_usec / 1000), getpid()));
  va_list ap;
  va_start(ap, fmt);
  int k = vsnprintf(line + n, sizeof line - n - 1, fmt, ap);
  va_end(ap);
  if (k < 0) k = 0;
  n += static_cast<size_t>(k);
  // vsnprintf returns the untruncated length, so a long message can carry n past the buffer.
  // Capped at 1022, the line end replaces the terminating null at index 1022 and 1023 bytes go
  // out.
  if (n > sizeof line - 2) n = sizeof line - 2;
  line[n++] = '\n';
  ssize_t ignored = write(log_fd, line, n);
  (void)ignored;
}
