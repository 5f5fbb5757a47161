// CmdLorVAStatus: the command library's reader of the status variables. It
// answers a status variable by its public name as text; a few entries are
// kept for the statistics dump only and cannot be read by name.
#include "gateway/commands/status_reader.h"

#include <unistd.h>

#include "gateway/base/format.h"
#include "gateway/base/status.h"

namespace {

// How an entry is shown when read by name.
enum class Shown { kUnsigned, kSigned, kProcessId, kMode };

struct Readable {
  const char* name;
  int index;  // into LorVaStat; -1 for the process id
  Shown shown;
};

// The readable names, in the order in which they are tried.
constexpr Readable kReadable[] = {
    {"DefaultSessions", kStatDefaultSessions, Shown::kUnsigned},
    {"Sessions", kStatSessions, Shown::kUnsigned},
    {"MaxSessions", kStatMaxSessions, Shown::kUnsigned},
    {"MaxDefaultSessions", kStatMaxDefaultSessions, Shown::kUnsigned},
    {"WaitCountOnSession", kStatWaitCountOnSession, Shown::kUnsigned},
    {"WaitCountOnDefSession", kStatWaitCountOnDefSession, Shown::kUnsigned},
    {"MaxWaitCountOnSession", kStatMaxWaitCountOnSession, Shown::kUnsigned},
    {"MaxWaitCountOnDefSession", kStatMaxWaitCountOnDefSession, Shown::kUnsigned},
    {"ProcessId", -1, Shown::kProcessId},
    {"LorVAMode", kStatLorVAMode, Shown::kMode},
    {"HttpRequests", kStatHttpRequests, Shown::kSigned},
    {"MaxHttpRequests", kStatMaxHttpRequests, Shown::kSigned},
};

const char* mode_text(uint32_t mode) {
  switch (mode) {
    case kLorVaModeCgi:
      return "LORVA CGI";
    case kLorVaModeNsapi:
      return "LORVA NSAPI";
    case kLorVaModeIsapi:
      return "LORVA ISAPI";
    default:
      return nullptr;
  }
}

int not_set(const UCString* name, size_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "LorVa status variable (%us) not set", name);
  return 0;
}

}  // namespace

int CmdLorVAStatus(const UCString* name, uint16_t size, UCString* out, size_t errmax,
                   UCString* errbuf) {
  for (const Readable& r : kReadable) {
    if (uc_ascstrcasecmp(name, r.name) != 0) continue;
    if (r.shown == Shown::kProcessId) {
      uc_sprintfmax(size, out, "%d", static_cast<int>(getpid()));
      return 1;
    }
    const LorVaStatEntry& e = LorVaStat[r.index];
    if (e.set != 1) return not_set(name, errmax, errbuf);
    switch (r.shown) {
      case Shown::kUnsigned:
        uc_sprintfmax(size, out, "%u", e.value);
        return 1;
      case Shown::kSigned:
        uc_sprintfmax(size, out, "%d", static_cast<int32_t>(e.value));
        return 1;
      default: {
        // A mode value outside the three known front ends reads as not set.
        const char* text = mode_text(e.value);
        if (text == nullptr) return not_set(name, errmax, errbuf);
        uc_sprintfmax(size, out, "%s", text);
        return 1;
      }
    }
  }
  uc_sprintfmax(errmax, errbuf, "Unknown LorVa status variable (%us)", name);
  return 0;
}
