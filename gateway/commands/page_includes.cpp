// The page generator's includes (see page_includes.h).
#include "gateway/commands/page_includes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>

#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"
#include "gateway/commands/command_connection.h"
#include "gateway/commands/event_texts.h"
#include "gateway/db/connection.h"
#include "gateway/db/error_stack.h"
#include "gateway/db/file_system.h"
#include "gateway/forms/template_tags.h"
#include "gateway/forms/text_units.h"

namespace {

using forms_text::unit_at;

// In bytes, so 499 characters and the terminator.
constexpr uint16_t kMessageSize = 1000;
constexpr size_t kRootSize = 101;
constexpr size_t kBlockSize = 10240;
constexpr char kCouldNotOpenInDb[] = "Could not open file in db";

// The reader over the database file system's calls; the handle carries
// the descriptor.
int file_system_open(Connection* connection, OutputHandle*, const char* path, void** handle,
                     uint16_t errmax, UCString* errbuf) {
  *handle = nullptr;
  const int fd = db_open(connection, path, 0);
  if (fd < 0) {
    int32_t code = 0;
    UCString* text = nullptr;
    // The database's own text is added in parentheses when there is one; otherwise the fixed text
    // stands alone.
    if (db_dberror(connection, &code, &text) && text != nullptr) {
      uc_sprintfmax(errmax, errbuf, "%s(%us)", kCouldNotOpenInDb, static_cast<const UCString*>(text));
    } else {
      uc_ascstrcpymax(errmax, errbuf, kCouldNotOpenInDb, nullptr);
    }
    return 0;
  }
  *handle = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
  return 1;
}
// The open call stores the descriptor plus 1, so that descriptor 0 becomes handle 1 and not NULL;
// this takes the 1 off again.
int32_t descriptor_of(void* handle) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(handle) - 1);
}
// Returns 1 only when bytes arrived. A count of zero or below gives 0, which ends the loop in
// gpg_ins_db.
int file_system_get(void* handle, OutputHandle*, char* buffer, int32_t size, int32_t* count) {
  *count = size > 0 ? db_read(descriptor_of(handle), buffer, static_cast<uint32_t>(size)) : 0;
  return *count > 0 ? 1 : 0;
}
// Turns the 0 that db_close gives for success into the reader's 1.
int file_system_close(void* handle) { return db_close(descriptor_of(handle)) == 0 ? 1 : 0; }

bool is_blank(unsigned u) { return u == ' ' || (u >= '\t' && u <= '\r'); }

// True when a component of the path (separated by '/') is "..".
bool has_dot_dot(const char* path) {
  for (const char* p = path; *p != '\0';) {
    const char* end = std::strchr(p, '/');
    const size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
    // Whole components are compared: "/a/../b" is caught, "/a/..b" is not. Only '/' separates
    // them, so both callers turn backslashes into slashes first.
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    if (end == nullptr) break;
    p = end + 1;
  }
  return false;
}

// True when `path` is `root` or lies below it (both resolved).
bool lies_below(const std::string& root, const std::string& path) {
  // Needs its own case: for "/" and "/etc" the test below would look for a '/' at index 1 and find
  // 'e'.
  if (root == "/") return true;
  // The character behind the prefix must be a '/', or "/srv/www2/x" would pass as lying below
  // "/srv/www".
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
         path[root.size()] == '/';
}

// An empty string means failure, with the reason in *error. realpath needs an existing path, so a
// missing file already fails here. It allocates its result, which is copied and freed.
std::string resolved(const std::string& path, int* error) {
  char* r = realpath(path.c_str(), nullptr);
  if (r == nullptr) {
    *error = errno;
    return std::string();
  }
  std::string out(r);
  std::free(r);
  return out;
}

// Opens `relative` (beginning with '/') below `root` for reading: only a
// regular file whose resolved path stays below the resolved root. The
// descriptor, or -1 with the reason in *error (EACCES for a refusal).
int open_below(const char* root, const char* relative, int* error) {
  std::string base = root[0] != '\0' ? root : "/";
  std::string full = base + relative;
  if (full.size() > kIncludeNameChars + 1) {
    *error = EACCES;
    return -1;
  }
  *error = 0;
  // The root is resolved too, since a symbolic link in its own path would otherwise make the
  // prefix comparison fail for every file below it.
  const std::string real_root = resolved(base, error);
  if (real_root.empty()) return -1;
  const std::string real = resolved(full, error);
  if (real.empty()) return -1;
  struct stat st;
  if (!lies_below(real_root, real) || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = EACCES;
    return -1;
  }
  // No blocking open of a FIFO put in place meanwhile, no link followed.
  const int fd = open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Asked again of the open descriptor: the path may have come to name something else since the
  // stat, and the descriptor is what will be read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = EACCES;
    return -1;
  }
  return fd;
}

void file_open_failed(OutputHandle* fh, const UCString* on_error, const char* name, int error) {
  UCString message[kMessageSize];
  uc_sprintfmax(sizeof message, message, "%s (%s), %s", kIncludeFileOpen, name,
                std::strerror(error));
  gpg_sql00_ON(fh, on_error, message);
}

void not_in_database(OutputHandle* fh, const UCString* on_error, const char* path,
                     const UCString* open_message) {
  UCString message[kMessageSize];
  uc_sprintfmax(sizeof message, message, "%s (%s), %us", kIncludeNotInDatabase, path,
                open_message);
  gpg_sql00_ON(fh, on_error, message);
}

}  // namespace

// gpg_ins_db reads through this table and not through the functions directly, so another reader
// put here must keep to the same returns: 1 for success, and from get a positive count with each
// block.
GpgDbFileReader GpgDbFiles = {file_system_open, file_system_get, file_system_close};

// Returns 0 only when the text is NULL, empty or all blanks. An include that fails has reported
// itself in the page, and the result is still 1.
int gpg_include(int32_t command, const UCString* text, const char* template_dir,
                GenPgState* state, uint16_t errmax, UCString* errbuf) {
  size_t begin = 0;
  size_t end = text != nullptr ? uc_strlen(text) : 0;
  while (begin < end && is_blank(unit_at(text, begin))) ++begin;
  while (end > begin && is_blank(unit_at(text, end - 1))) --end;
  if (begin == end) {
    uc_fhprintf(state->fh, "<b>%s</b>", kIncludeNotSpecified);
    uc_ascstrcpymax(errmax, errbuf, kIncludeNotSpecified, nullptr);
    return 0;
  }
  // The name as 8-bit text, never cut: a longer one, or one with a unit
  // that 8-bit text cannot hold, is refused (shown with '?' for such units).
  std::string name;
  bool refused = end - begin > kIncludeNameChars;
  // Stops at the limit, so the message for a name that is too long shows just its beginning.
  for (size_t i = begin; i < end && name.size() < kIncludeNameChars; ++i) {
    const unsigned u = unit_at(text, i);
    if (u > 255) refused = true;
    name += static_cast<char>(u > 255 ? '?' : u);
  }
  if (command == kGpgSqlOsfile) {
    // A refused name goes straight to the message and is not looked up, because with its '?' or
    // cut end it could name a different file.
    if (refused) {
      file_open_failed(state->fh, state->on_error, name.c_str(), EACCES);
    } else {
      gpg_fsinsert(state->fh, template_dir, name.c_str(), state->on_error, state->on_success);
    }
  } else if (refused) {
    UCString message[kMessageSize] = {0};
    uc_ascstrcpymax(sizeof message, message, kCouldNotOpenInDb, nullptr);
    not_in_database(state->fh, state->on_error, name.c_str(), message);
  } else {
    gpg_ins_db(state->fh, name.c_str(), state->on_error, state->on_success);
  }
  return 1;
}

int gpg_fsinsert(OutputHandle* fh, const char* template_dir, const char* name,
                 const UCString* on_error, const UCString* on_success) {
  char root[kRootSize] = {0};
  std::string relative;
  // A leading '/' selects httproot, any other name the template directory. The test sees the name
  // before backslashes are turned, so "\a.htm" becomes "//a.htm" below the template directory.
  if (name[0] == '/') {
    UCString message[kMessageSize] = {0};
    if (!IniReadPar("httproot", sizeof root, root, sizeof message, message)) {
      gpg_sql00_ON(fh, on_error, message);
      return 0;
    }
    relative = name;
  } else {
    relative = std::string("/") + name;
  }
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  // Preset for the two refusals that never reach open_below; otherwise open_below sets its own
  // reason.
  int error = EACCES;
  const int fd = has_dot_dot(relative.c_str()) || std::strlen(name) > kIncludeNameChars
                     ? -1
                     : open_below(name[0] == '/' ? root : template_dir, relative.c_str(), &error);
  if (fd < 0) {
    file_open_failed(fh, on_error, name, error);
    return 0;
  }
  char block[kBlockSize];
  size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd, block, sizeof block);
    // A read interrupted by a signal is repeated; any other error ends the loop like the end of
    // the file.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    fh->write(fh, block, static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
  close(fd);
  // ON-SUCCESS goes out only when the file gave no bytes; otherwise its content stands alone.
  if (total == 0) gpg_sql00_ON(fh, on_success, nullptr);
  return 1;
}

int gpg_ins_db(OutputHandle* fh, const char* path, const UCString* on_error,
               const UCString* on_success) {
  // Only this copy has its backslashes turned; messages show the path as it was given.
  std::string checked = path;
  for (char& c : checked) {
    if (c == '\\') c = '/';
  }
  UCString message[kMessageSize] = {0};
  if (has_dot_dot(checked.c_str()) || checked.size() > kIncludeNameChars) {
    uc_ascstrcpymax(sizeof message, message, kCouldNotOpenInDb, nullptr);
    not_in_database(fh, on_error, path, message);
    return 0;
  }
  Connection* connection = nullptr;
  if (!CmdConnect(&connection, nullptr, nullptr, nullptr, nullptr, nullptr, sizeof message,
                  message)) {
    gpg_sql00_ON(fh, on_error, message);
    return 0;
  }
  // A directory would give its binary entry records: it is no file.
  db_statbuf kind = {0, 0};
  void* handle = nullptr;
  // A failing db_stat is not reported here: the open below is tried anyway and brings its own
  // message.
  if (db_stat(connection, checked.c_str(), &kind) == 0 && kind.type == kInodeDirectory) {
    uc_ascstrcpymax(sizeof message, message, kCouldNotOpenInDb, nullptr);
    not_in_database(fh, on_error, path, message);
    CmdDisconnect(connection);
    return 0;
  }
  if (!GpgDbFiles.open(connection, nullptr, checked.c_str(), &handle, sizeof message, message)) {
    not_in_database(fh, on_error, path, message);
    CmdDisconnect(connection);
    return 0;
  }
  char block[kBlockSize];
  int32_t count = 0;
  size_t total = 0;
  // Blocks go into the page unescaped, as the file's own markup.
  while (GpgDbFiles.get(handle, nullptr, block, static_cast<int32_t>(sizeof block), &count) &&
         count > 0) {
    fh->write(fh, block, static_cast<size_t>(count));
    total += static_cast<size_t>(count);
  }
  // The file is closed while its connection is still held; from CmdConnect on, each return gives
  // the connection back.
  GpgDbFiles.close(handle);
  CmdDisconnect(connection);
  if (total == 0) gpg_sql00_ON(fh, on_success, nullptr);
  return 1;
}
