// The diagnostic file writer and the system's error texts.
//
// Every line is formatted into one fixed buffer and written with one write
// call, and the file is opened and closed around each line, so that lines
// of several processes appending to one file stay whole. The writer keeps
// all its state in static storage and uses no heap, because the session
// layer's signal catchers report through it.
#include "client/rte/diagnostics.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/rte/process.h"

namespace {

constexpr int line_size = 256;        // the whole line, prefix included
constexpr int name_size = 4096 + 1;   // a path the system can open, and its zero
constexpr int start_msg_size = 64;    // the writer's own reports on standard error
constexpr int errno_text_size = 32;

static_assert(line_size == 256);
static_assert(errno_text_size == 32);

// The diagnostic file name, valid once sql22_known is set (SQLADIAG may
// name the empty text). The file's descriptor is local to each message, so
// that a catcher writing a message while another is half written does not
// take the other's descriptor.
char sql22_file[name_size];
bool sql22_known = false;
int32_t debug_level = 0;
char errno_text[errno_text_size];

// One write call (again only when a signal interrupted it before anything
// was written); returns what write returned.
ssize_t write_once(int fd, const char* text, size_t length) {
  ssize_t n;
  do {
    n = write(fd, text, length);
  } while (n < 0 && errno == EINTR);
  return n;
}

void report(const char* text) { (void)write_once(2, text, std::strlen(text)); }

// Makes `dir` (one level) with mode 0755; true when it exists afterwards.
bool make_directory(const char* dir) {
  if (mkdir(dir, 0755) == 0) return true;
  return errno == EEXIST;
}

// Finds the diagnostic file name when none is known yet. The directory for
// the file below DBROOT is made (and its parent "wrk" when that is missing);
// a failure is reported on standard error and tried again next time.
void find_file_name() {
  if (sql22_known) return;
  if (const char* diag = std::getenv("SQLADIAG")) {
    // Used as it is, also when empty: opening "" fails, and the lines go
    // to standard error with their prefix.
    size_t length = std::strlen(diag);
    if (length + 1 > sizeof sql22_file) {
      report("sql22_msg: isufficient memory for file name !!! \r\n");
      return;
    }
    std::memcpy(sql22_file, diag, length + 1);
    sql22_known = true;
    return;
  }
  if (sql01_dbroot == nullptr || sql01_username == nullptr) return;
  char dir[name_size];
  int n = std::snprintf(dir, sizeof dir, "%s/wrk/%s", sql01_dbroot, sql01_username);
  if (n < 0 || static_cast<size_t>(n) + sizeof "/appldiag" > sizeof dir) {
    report("sql22_msg: isufficient memory for file name !!! \r\n");
    return;
  }
  // The parent "wrk" first, when it is missing.
  const size_t parent = std::strlen(sql01_dbroot) + sizeof "/wrk" - 1;
  dir[parent] = '\0';
  (void)make_directory(dir);
  dir[parent] = '/';
  if (!make_directory(dir)) {
    char msg[start_msg_size + name_size];
    std::snprintf(msg, sizeof msg, "sql22_msg: cannot create directory '%s': %s\r\n", dir,
                  sqlerrs());
    report(msg);
    return;
  }
  // The length was checked above: directory and "/appldiag" fit.
  size_t dir_length = std::strlen(dir);
  std::memcpy(sql22_file, dir, dir_length);
  std::memcpy(sql22_file + dir_length, "/appldiag", sizeof "/appldiag");
  sql22_known = true;
}

// Offset of local time from UTC in seconds, as the last conversion outside
// a signal catcher found it, and how deep catchers are nested now.
long utc_offset = 0;
volatile sig_atomic_t signal_depth = 0;

// The local time of the system clock. The C library's conversions take a
// lock that a catcher must not wait for (the interrupted code may hold it),
// so inside a catcher the last known offset is added to the clock and the
// date is worked out here.
struct tm local_time_now() {
  time_t now = time(nullptr);
  struct tm local {};
  if (signal_depth == 0 && localtime_r(&now, &local) != nullptr) {
    utc_offset = local.tm_gmtoff;
    return local;
  }
  sql22_civil_time(static_cast<int64_t>(now) + utc_offset, &local);
  return local;
}

void write_message(int level, int32_t msgno, const char* format, va_list args) {
  if (level == 9 && debug_level <= 0) return;
  int saved_errno = errno;

  find_file_name();

  char line[line_size];
  int prefix = 0;
  if (sql22_known) {
    struct tm local = local_time_now();
    prefix = std::snprintf(line, sizeof line, "%02d.%02d %02d:%02d:%02d %5ld %6d ",
                           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec, static_cast<long>(getpid()), static_cast<int>(msgno));
    if (prefix < 0) prefix = 0;
    if (prefix > line_size - 1) prefix = line_size - 1;
  }
  int text = std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
  if (text < 0) text = 0;
  if (text > line_size - 1 - prefix) text = line_size - 1 - prefix;
  size_t length = static_cast<size_t>(prefix + text);

  bool on_stderr = false;
  bool short_write = false;
  int fd = -1;
  if (sql22_known) {
    fd = open(sql22_file, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  }
  if (fd >= 0) {
    short_write = write_once(fd, line, length) != static_cast<ssize_t>(length);
    close(fd);
  } else {
    (void)write_once(2, line, length);
    on_stderr = true;
  }
  if (!on_stderr && (short_write || level == 6 || level == 7)) {
    (void)write_once(2, line + prefix, static_cast<size_t>(text));
  }
  errno = saved_errno;
}

}  // namespace

void sqlrtemsg6(int32_t msgno, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(6, msgno, format, args);
  va_end(args);
}

void sqlrtemsg7(int32_t msgno, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(7, msgno, format, args);
  va_end(args);
}

void sqlrtemsg8(int32_t msgno, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(8, msgno, format, args);
  va_end(args);
}

void sqlrtemsg9(int32_t msgno, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_message(9, msgno, format, args);
  va_end(args);
}

const char* sql_errno_text(int errnum) {
  if (errnum < 1) return nullptr;
  return strerrordesc_np(errnum);
}

const char* sqlerrs() {
  int errnum = errno;
  if (const char* text = sql_errno_text(errnum)) return text;
  std::snprintf(errno_text, sizeof errno_text, "ERRNO %d", errnum);
  return errno_text;
}

void sql22_civil_time(int64_t seconds, struct tm* out) {
  // Days since 1970-01-01 and the second of the day, rounded towards the
  // past also for times before 1970.
  int64_t days = seconds / 86400;
  int64_t second = seconds % 86400;
  if (second < 0) {
    second += 86400;
    days -= 1;
  }
  // Proleptic Gregorian calendar in eras of 400 years (146097 days),
  // counted from 0000-03-01 so that the leap day ends a year.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t day_of_era = z - era * 146097;
  int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
  int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
  int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  *out = {};
  out->tm_year = static_cast<int>(year - 1900);
  out->tm_mon = static_cast<int>(month - 1);
  out->tm_mday = static_cast<int>(day);
  out->tm_hour = static_cast<int>(second / 3600);
  out->tm_min = static_cast<int>(second / 60 % 60);
  out->tm_sec = static_cast<int>(second % 60);
}

void sql22_signal_enter() { signal_depth = signal_depth + 1; }

void sql22_signal_leave() {
  if (signal_depth > 0) signal_depth = signal_depth - 1;
}

int32_t sql22_debug_level() { return debug_level; }

void sql22_set_debug_level(int32_t level) { debug_level = level; }
