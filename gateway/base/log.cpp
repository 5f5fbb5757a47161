// The gateway's log, trace, panic and statistics files, the trace-level and
// debug switches, and the exclusion calls (see log.h). The file names come
// from the parameter file; a file that cannot be opened is simply not
// written.
#include "gateway/base/log.h"

#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"
#include "gateway/base/status.h"

static_assert(kLogStampSize == 100, "the time stamp is formatted into 100 bytes");
static_assert(kLogMaxNumbered == 100, "numbered logs and traces run from 1 to 100");

FILE* LogFd = nullptr;
FILE* TraceFd = nullptr;
int LorVaTraceInitialized = 0;
char* LorVaLogHead = nullptr;
ExclHandle LorVaLogExcl = nullptr;
ExclHandle LorVaTraceExcl = nullptr;

namespace {

inline constexpr const char kFileOpenError[] = "Error on file-open ";
inline constexpr const char kInitError[] = "Initialization error.";
inline constexpr const char kPanicHead[] = "PANIC";
// A file-name parameter holds at most this many characters.
constexpr size_t kParSize = kIniMaxValueLen + 1;
// Room for a parameter value followed by a number up to kLogMaxNumbered.
constexpr size_t kNumberedNameSize = kParSize + 8;
// Log, trace and statistics files: readable by all, writable by the owner.
constexpr mode_t kOwnFileMode = 0644;

std::string& panic_path() {
  static std::string path = kPanicPath;
  return path;
}

// The time stamp of a line, in English month abbreviations whatever locale
// the process runs in.
void time_stamp(char (&out)[kLogStampSize]) {
  static locale_t c_locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  size_t n = c_locale != nullptr
                 ? strftime_l(out, sizeof out, "[%d/%b/%Y:%H:%M:%S]", &local, c_locale)
                 : std::strftime(out, sizeof out, "[%d/%b/%Y:%H:%M:%S]", &local);
  if (n == 0) out[0] = 0;
}

// Opens a file that the gateway writes, for writing with the extra open
// flags given: never through a symbolic link (the configured name may lie in
// a directory that others can write, such as /tmp), and created with at
// most `perms`, so never writable by others whatever the umask.
FILE* open_own_file(const char* path, int flags, mode_t perms, const char* mode) {
  int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, perms);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, mode);
  if (file == nullptr) close(fd);
  return file;
}

// The first of "<name>1" .. "<name>100" that does not exist yet, created
// empty; NULL when none can be used. An existing file is never truncated.
FILE* create_numbered(const char* name) {
  char numbered[kNumberedNameSize];
  for (int n = 1; n <= kLogMaxNumbered; ++n) {
    std::snprintf(numbered, sizeof numbered, "%s%d", name, n);
    if (FILE* existing = std::fopen(numbered, "r")) {
      std::fclose(existing);
      continue;
    }
    if (FILE* file = open_own_file(numbered, O_EXCL, kOwnFileMode, "w")) return file;
  }
  return nullptr;
}

// Opens the file named by parameter `key`: appended to with multi 0, else a
// new numbered file. Leaves `missing` true when the parameter is not set.
FILE* open_named(const char* key, int multi, bool* missing, size_t errmax, UCString* errbuf) {
  char name[kParSize];
  *missing = !IniReadPar(key, sizeof name, name, errmax, errbuf);
  if (*missing) return nullptr;
  FILE* file =
      multi == 0 ? open_own_file(name, O_APPEND, kOwnFileMode, "a") : create_numbered(name);
  if (file == nullptr) uc_sprintfmax(errmax, errbuf, "%s %s", kFileOpenError, kInitError);
  return file;
}

const char* head_text() { return LorVaLogHead != nullptr ? LorVaLogHead : ""; }

// Opens the panic file for one line: appended to, never through a symbolic
// link, created readable and writable by its owner only.
FILE* open_panic() { return open_own_file(panic_path().c_str(), O_APPEND, 0600, "a"); }

// The published status variables in the order of the statistics file.
struct StatLine {
  int index;
  const char* format;
};
const StatLine kStatLines[] = {
    {kStatMaxDefaultSessions, "MaxDefaultSessions = %u\n"},
    {kStatMaxSessions, "MaxSessions = %u\n"},
    {kStatMaxWaitCountOnDefSession, "MaxWaitCountOnDefSession = %u\n"},
    {kStatMaxWaitCountOnOthSession, "MaxWaitCountOnOthSession = %u\n"},
    {kStatMaxWaitTimeOnDefSession, "MaxWaitTimeOnDefSession = %u\n"},
    {kStatMaxWaitTimeOnOthSession, "MaxWaitTimeOnOthSession = %u\n"},
    {kStatTotWaitCount, "TotWaitCount = %u\n"},
    {kStatMaxNoOfOthSessions, "MaxNoOfOthSessions = %u\n"},
    {kStatMaxNoOfDefSessions, "MaxNoOfDefSessions = %u\n"},
};

}  // namespace

// ---- Exclusion objects: nothing to guard in a single-request process ----------------

int initexcl(ExclHandle* excl, size_t /*errmax*/, UCString* /*errbuf*/) {
  if (excl != nullptr) *excl = nullptr;
  return 1;
}

int begexcl(ExclHandle /*excl*/, size_t /*errmax*/, UCString* /*errbuf*/) { return 1; }

int endexcl(ExclHandle /*excl*/, size_t /*errmax*/, UCString* /*errbuf*/) { return 1; }

void exitexcl(ExclHandle /*excl*/) {}

// ---- Log -------------------------------------------------------------------------------

int LorVaLogInit(const char* head, int multi, size_t errmax, UCString* errbuf) {
  if (head != nullptr) {
    if (std::strcmp(head, "LORVA CGI") == 0) {
      LorVaStatSet(kStatLorVAMode, kLorVaModeCgi);
    } else if (std::strcmp(head, "LORVA NSAPI") == 0) {
      LorVaStatSet(kStatLorVAMode, kLorVaModeNsapi);
    } else if (std::strcmp(head, "LORVA ISAPI") == 0) {
      LorVaStatSet(kStatLorVAMode, kLorVaModeIsapi);
    }
  }
  LorVaTraceInit(0, 0, nullptr);
  if (LogFd != nullptr) {
    std::fclose(LogFd);
    LogFd = nullptr;
  }
  std::free(LorVaLogHead);
  LorVaLogHead = head != nullptr ? strdup(head) : nullptr;
  initexcl(&LorVaLogExcl, errmax, errbuf);
  bool missing = false;
  LogFd = open_named("LorVaLog", multi, &missing, errmax, errbuf);
  return 1;
}

void LorVaLog(const char* text) {
  if (LogFd == nullptr) return;
  begexcl(LorVaLogExcl, 0, nullptr);
  char stamp[kLogStampSize];
  time_stamp(stamp);
  std::fprintf(LogFd, "%s %s: %s\n", stamp, head_text(), text != nullptr ? text : "");
  std::fflush(LogFd);
  endexcl(LorVaLogExcl, 0, nullptr);
}

void LorVaLogUc(const UCString* text) {
  if (LogFd == nullptr) return;
  begexcl(LorVaLogExcl, 0, nullptr);
  char stamp[kLogStampSize];
  time_stamp(stamp);
  uc_fprintf(LogFd, "%s %s: %us\n", static_cast<const char*>(stamp), head_text(),
             text != nullptr ? text : UCNULL);
  std::fflush(LogFd);
  endexcl(LorVaLogExcl, 0, nullptr);
}

void LorVaLogExit() {
  begexcl(LorVaLogExcl, 0, nullptr);
  if (LogFd != nullptr) std::fclose(LogFd);
  LogFd = nullptr;
  endexcl(LorVaLogExcl, 0, nullptr);
  exitexcl(LorVaLogExcl);
  LorVaLogExcl = nullptr;
  std::free(LorVaLogHead);
  LorVaLogHead = nullptr;
}

// ---- Trace -----------------------------------------------------------------------------

int LorVaTraceInit(int multi, size_t errmax, UCString* errbuf) {
  if (LorVaTraceInitialized) return 1;
  initexcl(&LorVaTraceExcl, errmax, errbuf);
  bool missing = false;
  TraceFd = open_named("LorVaTrace", multi, &missing, errmax, errbuf);
  if (TraceFd == nullptr) return 0;
  LorVaTraceInitialized = 1;
  LorVaTrace("Start Trace");
  return 1;
}

void LorVaTrace(const char* text) {
  if (!LorVaTraceInitialized) return;
  begexcl(LorVaTraceExcl, 0, nullptr);
  if (TraceFd != nullptr) {
    char stamp[kLogStampSize];
    time_stamp(stamp);
    std::fprintf(TraceFd, "%s %s:\n", stamp, text != nullptr ? text : "");
    std::fflush(TraceFd);
  }
  endexcl(LorVaTraceExcl, 0, nullptr);
}

void LorVaTraceExit() {
  if (TraceFd != nullptr) std::fclose(TraceFd);
  TraceFd = nullptr;
  exitexcl(LorVaTraceExcl);
  LorVaTraceExcl = nullptr;
  LorVaTraceInitialized = 0;
}

// ---- Switches --------------------------------------------------------------------------

int LorVATrace(uint16_t level) {
  char text[kParSize];
  uint16_t limit = 0;
  if (IniReadPar("tracelevel", sizeof text, text, 0, nullptr)) {
    limit = static_cast<uint16_t>(strtol32(text, nullptr));
  }
  return level <= limit ? 1 : 0;
}

int DebugModeOn() {
  char text[kParSize];
  if (!IniReadPar("debug", sizeof text, text, 0, nullptr)) return 0;
  return strcasecmp(text, "yes") == 0 || strcasecmp(text, "always") == 0 ? 1 : 0;
}

// ---- Panic -----------------------------------------------------------------------------

void LorVaPanicSetPath(const char* path) { panic_path() = path != nullptr ? path : kPanicPath; }

void LorVaPanic(const char* text) {
  FILE* file = open_panic();
  if (file == nullptr) return;
  char stamp[kLogStampSize];
  time_stamp(stamp);
  std::fprintf(file, "%s %s: %s\n", stamp, kPanicHead, text != nullptr ? text : "");
  std::fclose(file);
}

void LorVaPanicUc(const UCString* text) {
  FILE* file = open_panic();
  if (file == nullptr) return;
  char stamp[kLogStampSize];
  time_stamp(stamp);
  uc_fprintf(file, "%s %s: %us\n", static_cast<const char*>(stamp), kPanicHead,
             text != nullptr ? text : UCNULL);
  std::fclose(file);
}

// ---- Statistics ------------------------------------------------------------------------

void LorVaStatDump() {
  char name[kParSize];
  if (!IniReadPar("LorVaStat", sizeof name, name, 0, nullptr)) return;
  FILE* file = open_own_file(name, O_TRUNC, kOwnFileMode, "w");
  if (file == nullptr) return;
  for (const StatLine& line : kStatLines) {
    if (LorVaStat[line.index].set) std::fprintf(file, line.format, LorVaStat[line.index].value);
  }
  std::fclose(file);
}

void LorVaCheck() {}
