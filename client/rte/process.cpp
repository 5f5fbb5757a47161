// Process start and finish of the runtime environment, the process-wide
// values the other parts read, the clock and the exit code.
#include "client/rte/process.h"

#include <errno.h>
#include <pwd.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"
#include "client/rte/memory.h"

// sqlinit bounds its copy by sql_component_width, while the header sizes the array with a literal;
// a mismatch must stop the build, not overrun the array.
static_assert(sizeof sql01_component == sql_component_width + 1);

int32_t sql01_initialized = 0;
uint8_t sql01_return_value = 0;
const char* sql01_dbroot = nullptr;
const char* sql01_dbname = nullptr;
char* sql01_username = nullptr;
char sql01_component[sql_component_width + 1] = {};
char* sql01_opt_string = nullptr;
int64_t sql02_start_time = 0;

// With constinit no run-time initialiser can reset a slot that another module filled earlier.
constinit sql01_hook sql01_init_time = sql02_init_time;
constinit sql01_hook sql01_init_com = nullptr;
constinit sql01_hook sql01_finish_com = nullptr;
constinit sql01_hook sql01_finish_file = nullptr;

namespace {

// Fits the longest line: 39 characters before the user id, ten digits, 6 after it and the
// terminator make 56.
constexpr int start_msg_size = 64;

// The caller's cancel byte given to the latest sqlinit, or none.
uint8_t* volatile sql01_cancel_address = nullptr;
// The SIGINT handling in place before the process layer took SIGINT.
struct sigaction sql01_fetched_sigint {};
// True while sql01_fetched_sigint holds a disposition that sqlfinish must put back; the zeroed
// structure alone could pass for a real default action.
bool sigint_taken = false;

// One line on standard error with one write call, then exit code 1.
[[noreturn]] void start_failure(const char* line) {
  ssize_t ignored = write(2, line, std::strlen(line));
  (void)ignored;
  std::exit(1);
}

void sql01_catch_signal(int sig);

void install_catcher(int sig, struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = sql01_catch_signal;
  sigemptyset(&action.sa_mask);
  // Without SA_RESTART a blocking call may return with EINTR, so its caller gets a chance to look
  // at the cancel byte.
  action.sa_flags = 0;
  sigaction(sig, &action, previous);
}

bool is_catcher(const struct sigaction& a) {
  // The two handler members may share storage, so the flag decides which one is valid before it is
  // compared.
  return !(a.sa_flags & SA_SIGINFO) && a.sa_handler == sql01_catch_signal;
}

// An application handler: neither the default action, nor ignoring, nor us.
bool is_application_handler(const struct sigaction& a) {
  if (a.sa_flags & SA_SIGINFO) return a.sa_sigaction != nullptr;
  return a.sa_handler != SIG_DFL && a.sa_handler != SIG_IGN && a.sa_handler != sql01_catch_signal;
}

// Sets the cancel byte and then also calls the application's own SIGINT handler, so neither hides
// the signal from the other.
void sql01_catch_signal(int sig) {
  // The interrupted code may be about to read errno.
  int saved_errno = errno;
  // A repeat of the signal during the handling is dropped instead of staying pending.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(sig, &ignore, nullptr);
  if (sig == SIGINT) {
    bool handled = false;
    if (uint8_t* cancel = sql01_cancel_address) {
      *cancel = 1;
      handled = true;
    }
    if (is_application_handler(sql01_fetched_sigint)) {
      if (sql01_fetched_sigint.sa_flags & SA_SIGINFO) {
        // The application's handler gets only the signal number here; the other fields are zero
        // and the context is null.
        siginfo_t info {};
        info.si_signo = SIGINT;
        sql01_fetched_sigint.sa_sigaction(SIGINT, &info, nullptr);
      } else {
        sql01_fetched_sigint.sa_handler(SIGINT);
      }
      handled = true;
    }
    // Nobody took the interrupt, so the process ends at once, without exit handlers or flushing of
    // stdio buffers.
    if (!handled) _exit(5);
  } else {
    sql22_signal_enter();
    sqlrtemsg8(-11001, "sql01_catch_signal: caught signal %d \n", sig);
    sql22_signal_leave();
  }
  // Passing nullptr keeps sql01_fetched_sigint as it was. This also replaces any SIGINT action the
  // application's handler set during its call.
  install_catcher(sig, nullptr);
  errno = saved_errno;
}

}  // namespace

void sql01_register_session_hooks(sql01_hook init_com, sql01_hook finish_com) {
  sql01_init_com = init_com;
  sql01_finish_com = finish_com;
}

void sql01_register_file_finish(sql01_hook finish_file) { sql01_finish_file = finish_file; }

// May be called again: component, environment values, user name and cancel address are refreshed
// each time, the set-up hooks are not rerun.
void sqlinit(const char* component, uint8_t* cancel_address) {
  if (component != nullptr) {
    sql47_ptoc(sql01_component, component, sql_component_width);
  } else {
    sql01_component[0] = '\0';
  }

  // The environment values are kept as pointers into the environment, not as copies, so they must
  // not be freed.
  sql01_dbroot = std::getenv("DBROOT");
  if (sql01_dbroot == nullptr && std::getenv("SQLADIAG") == nullptr) {
    start_failure("sqlinit: DBROOT must be set !!!\r\n");
  }

  sql01_dbname = std::getenv("SERVERDB");
  if (sql01_dbname == nullptr) sql01_dbname = std::getenv("DBNAME");

  // The whole effective user id is looked up: an id above 65535 must not
  // be taken for another user's.
  uid_t uid = geteuid();
  struct passwd* entry = getpwuid(uid);
  if (entry == nullptr || entry->pw_name == nullptr || entry->pw_name[0] == '\0') {
    char line[start_msg_size];
    std::snprintf(line, sizeof line, "sqlinit: cannot find user name for uid %ld !!!\r\n",
                  static_cast<long>(uid));
    endpwent();
    start_failure(line);
  }

  // Releases the name left by an earlier sqlinit.
  std::free(sql01_username);
  sql01_username = nullptr;
  size_t length = std::strlen(entry->pw_name);
  char* name = static_cast<char*>(sql_checked_malloc(length + 1));
  if (name == nullptr) {
    endpwent();
    start_failure("sqlinit: insufficient memory for user name !!!\r\n");
  }
  // The entry lies in storage owned by the password functions, so the name is copied before
  // endpwent.
  std::memcpy(name, entry->pw_name, length + 1);
  sql01_username = name;
  endpwent();

  // Stored before the catcher is installed, so that an early SIGINT already finds the byte.
  sql01_cancel_address = cancel_address;
  if (cancel_address != nullptr) {
    struct sigaction previous {};
    install_catcher(SIGINT, &previous);
    // On a repeated sqlinit the previous action may be our own catcher; saving it would lose the
    // application's handler and make the catcher call itself.
    if (!is_catcher(previous)) {
      sql01_fetched_sigint = previous;
      sigint_taken = true;
    }
  }

  // sqlfinish leaves this flag set, so a later sqlinit also keeps the exit code stored by
  // sqlresult.
  if (sql01_initialized == 0) {
    sql01_initialized = 1;
    sql01_return_value = 0;
    if (sql01_init_time != nullptr) sql01_init_time();
    if (sql01_init_com != nullptr) sql01_init_com();
  }
}

void sqlfinish(uint8_t terminate) {
  if (sql01_finish_com != nullptr) sql01_finish_com();
  if (sql01_finish_file != nullptr) sql01_finish_file();

  if (sigint_taken) {
    sigaction(SIGINT, &sql01_fetched_sigint, nullptr);
    sigint_taken = false;
  }
  // Cleared only after SIGINT is restored, so a catcher still in place until then can reach the
  // byte.
  sql01_cancel_address = nullptr;

  // The hooks and the SIGINT restore above run in both cases; only the returning path needs to
  // free the strings.
  if (terminate != 0) std::exit(sql01_return_value);

  std::free(sql01_opt_string);
  sql01_opt_string = nullptr;
  std::free(sql01_username);
  sql01_username = nullptr;
}

void sqlos(uint8_t* kind) { *kind = 0; }

int32_t sqluid(int32_t* id) {
  *id = static_cast<int32_t>(getpid());
  return *id;
}

void sqlresult(uint8_t code) { sql01_return_value = code; }

void sqlsleep(int16_t seconds) {
  // A caught signal ends the pause early, as a plain sleep does.
  if (seconds > 0) sleep(static_cast<unsigned>(seconds));
}

void sql02_init_time() {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  sql02_start_time = now.tv_sec;
}

void sqlclock(int32_t* seconds, int32_t* microseconds) {
  struct timeval now {};
  gettimeofday(&now, nullptr);
  *seconds = static_cast<int32_t>(now.tv_sec - sql02_start_time);
  *microseconds = static_cast<int32_t>(now.tv_usec);
}

void sqldattime(char* date, char* time_of_day) {
  // If the local time cannot be determined, both fields stay all zeros.
  std::memset(date, '0', 8);
  std::memset(time_of_day, '0', 8);
  time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return;
  char text[32];
  // A year beyond 9999 cannot be written in four digits: the field keeps
  // its zeros rather than a wrong date.
  int year = local.tm_year + 1900;
  if (year >= 0 && year <= 9999) {
    std::snprintf(text, sizeof text, "%04d%02d%02d", year, local.tm_mon + 1, local.tm_mday);
    std::memcpy(date, text, 8);
  }
  // The leading 00 fills the field to eight digits: 14:05:09 becomes 00140509.
  std::snprintf(text, sizeof text, "00%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
  std::memcpy(time_of_day, text, 8);
}

void sqldumprte() {}
