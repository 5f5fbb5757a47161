// Form locations (see form_location.h): the path rules, the check, the
// installation with the rewritten ACTION, the removal, and the analysis of an
// installed form's query string.
#include "gateway/forms/form_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway/base/format.h"

namespace {

// The closing mark of the path in the "cannot be created" text: an acute
// accent in ISO 8859-1.
constexpr const char kNotWritableFormat[] = "%s `%s\xB4, (%s)";

// What the path rules made of a location.
enum class Where {
  kRefused,     // against the rules: "Invalid form location"
  kResolved,    // url, path and parent are set
  kUnresolved,  // url and path are set, but the directory cannot be resolved
};

struct Location {
  std::string url;     // "/<directory>/<name>", backslashes turned into slashes
  std::string path;    // root + url: the file checked, created and removed
  std::string parent;  // the directory that holds the file, resolved
  int error = 0;       // kUnresolved: why the directory could not be resolved
};

std::string slashed(const char* text) {
  std::string s = text != nullptr ? text : "";
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

bool has_parent_component(const std::string& s) {
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    if (s.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The resolved form of a directory that exists; false with errno set.
bool resolved(const std::string& dir, std::string* out) {
  char buffer[PATH_MAX];
  if (realpath(dir.c_str(), buffer) == nullptr) return false;
  *out = buffer;
  return true;
}

bool inside(const std::string& dir, const std::string& base) {
  if (dir == base) return true;
  std::string prefix = base.back() == '/' ? base : base + "/";
  return dir.compare(0, prefix.size(), prefix) == 0;
}

// Applies the path rules to a location. The URL and path limits are in
// characters; a location over them is refused, not cut.
Where locate(const char* root, const char* directory, const char* name, size_t max_url,
             size_t max_path, Location* loc) {
  std::string dir = slashed(directory);
  std::string file = slashed(name);
  if (has_parent_component(dir) || has_parent_component(file)) return Where::kRefused;
  if (file.empty() || file.front() == '/' || file.back() == '/') return Where::kRefused;
  loc->url = "/" + dir + "/" + file;
  if (loc->url.size() > max_url) return Where::kRefused;
  std::string top = root != nullptr ? root : "";
  loc->path = top + loc->url;
  if (loc->path.size() > max_path) return Where::kRefused;

  // The file's directory must lie inside root/directory once every link is
  // followed; the file itself must be no link.
  std::string base;
  if (!resolved(top + "/" + dir, &base) ||
      !resolved(loc->path.substr(0, loc->path.rfind('/')), &loc->parent)) {
    loc->error = errno;
    return Where::kUnresolved;
  }
  if (!inside(loc->parent, base)) return Where::kRefused;
  struct stat st;
  if (lstat(loc->path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Where::kRefused;
  return Where::kResolved;
}

int refused(uint16_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "%s", kInvalidFormLocation);
  return 0;
}

int not_writable(const Location& loc, int error, uint16_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, kNotWritableFormat, kInvalidFormLocation, loc.path.c_str(),
                std::strerror(error));
  return 0;
}

int removal_failed(const Location& loc, int error, uint16_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "%s, (%s,%s)", kInvalidFormLocation, std::strerror(error),
                loc.path.c_str());
  return 0;
}

int install_failed(int error, uint16_t errmax, UCString* errbuf) {
  uc_sprintfmax(errmax, errbuf, "InstallFormLocation failed, (%s)",
                std::strerror(error != 0 ? error : EIO));
  return 0;
}

int create_excl(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

// The check of CheckFormLocation, with the location for the installer.
int check(const char* root, const char* directory, const char* name, uint16_t max_url, char* url,
          Location* loc, uint16_t errmax, UCString* errbuf) {
  if (url != nullptr) url[0] = '\0';
  Where where = locate(root, directory, name, max_url, kFormPathMax, loc);
  if (where == Where::kRefused) return refused(errmax, errbuf);
  // The URL is no longer than max_url, and the buffer holds max_url + 1.
  if (url != nullptr) std::memcpy(url, loc->url.c_str(), loc->url.size() + 1);
  if (where == Where::kUnresolved) return not_writable(*loc, loc->error, errmax, errbuf);
  struct stat st;
  if (lstat(loc->path.c_str(), &st) == 0) {
    uc_sprintfmax(errmax, errbuf, "%s", kFormLocationExists);
    return 0;
  }
  int fd = create_excl(loc->path);
  if (fd < 0) return not_writable(*loc, errno, errmax, errbuf);
  close(fd);
  unlink(loc->path.c_str());
  return 1;
}

// The name as it may stand in an HTML attribute value.
std::string html_escaped(const char* text) {
  std::string out;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

// Writes the form into the open file; false with errno set on a failed
// write.
bool write_form(FILE* out, const UCString* form, uint32_t n, uint32_t action_offset,
                uint32_t action_length, const std::string& action) {
  if (action_length == 0) return uc_fwrite(form, n, out) >= 0;
  if (uc_fwrite(form, action_offset, out) < 0) return false;
  if (std::fwrite(action.data(), 1, action.size(), out) != action.size()) return false;
  uint32_t rest = action_offset + action_length;
  return uc_fwrite(form + 2 * static_cast<size_t>(rest), n - rest, out) >= 0;
}

// The tests of a removal; with `writable` also the directory's.
int removable(const char* root, const char* directory, const char* name, bool writable,
              Location* loc, uint16_t errmax, UCString* errbuf) {
  Where where = locate(root, directory, name, kFormRemovalMax, kFormRemovalMax, loc);
  if (where == Where::kRefused) return refused(errmax, errbuf);
  if (where == Where::kUnresolved) return removal_failed(*loc, loc->error, errmax, errbuf);
  struct stat st;
  if (lstat(loc->path.c_str(), &st) != 0) return removal_failed(*loc, errno, errmax, errbuf);
  if (!S_ISREG(st.st_mode)) {
    return removal_failed(*loc, S_ISDIR(st.st_mode) ? EISDIR : EPERM, errmax, errbuf);
  }
  if (writable && access(loc->parent.c_str(), W_OK) != 0) {
    return removal_failed(*loc, errno, errmax, errbuf);
  }
  return 1;
}

unsigned unit_at(const UCString* text, size_t i) { return text[2 * i] | (text[2 * i + 1] << 8); }

}  // namespace

int CheckFormLocation(const char* root, const char* directory, const char* name, uint16_t max_url,
                      char* url, uint16_t errmax, UCString* errbuf) {
  Location loc;
  return check(root, directory, name, max_url, url, &loc, errmax, errbuf);
}

int InstallFormLocation(const char* root, const char* cgi_path, int32_t action_number,
                        const char* directory, const char* name, const UCString* form,
                        uint32_t n, const char* program, uint32_t action_offset,
                        uint32_t action_length, uint16_t max_url, char* url, uint16_t errmax,
                        UCString* errbuf) {
  // The ACTION range comes from the form's parse; one outside the form is
  // refused before anything is written.
  if ((form == nullptr && n > 0) ||
      (action_length > 0 && (action_offset > n || action_length > n - action_offset))) {
    if (url != nullptr) url[0] = '\0';
    return install_failed(EINVAL, errmax, errbuf);
  }
  Location loc;
  if (!check(root, directory, name, max_url, url, &loc, errmax, errbuf)) return 0;

  std::string action = "\"/" + slashed(cgi_path) + "/" + (program != nullptr ? program : "") +
                       "?" + html_escaped(name) + "+" + std::to_string(action_number) + "\"";
  int fd = create_excl(loc.path);
  if (fd < 0) {
    uc_sprintfmax(errmax, errbuf, "%s, (%s)", kInvalidFormLocation, std::strerror(errno));
    return 0;
  }
  FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    int error = errno;
    close(fd);
    unlink(loc.path.c_str());
    return install_failed(error, errmax, errbuf);
  }
  errno = 0;
  bool written = write_form(out, form, n, action_offset, action_length, action);
  int error = errno;
  // Closing flushes what the stream still holds: a failure there is a
  // failed write too.
  if (std::fclose(out) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(loc.path.c_str());
    return install_failed(error, errmax, errbuf);
  }
  uc_sprintfmax(errmax, errbuf, "(%d)InstallFormLocation `%s' Ok", n, loc.path.c_str());
  return 1;
}

int CheckFormLocationRemoval(const char* root, const char* directory, const char* name,
                             uint16_t errmax, UCString* errbuf) {
  Location loc;
  return removable(root, directory, name, true, &loc, errmax, errbuf);
}

int RemoveFormLocation(const char* root, const char* directory, const char* name,
                       uint16_t errmax, UCString* errbuf) {
  Location loc;
  if (!removable(root, directory, name, false, &loc, errmax, errbuf)) return 0;
  if (unlink(loc.path.c_str()) != 0) return removal_failed(loc, errno, errmax, errbuf);
  return 1;
}

int DeleteFormLocation(const char* root, const char* directory, const char* name,
                       uint16_t errmax, UCString* errbuf) {
  return CheckFormLocationRemoval(root, directory, name, errmax, errbuf) &&
         RemoveFormLocation(root, directory, name, errmax, errbuf);
}

int AnalyseFormLocationString(uint32_t count, const Entry* entries, uint16_t max, UCString* name,
                              int* action) {
  if (entries == nullptr) return 0;
  uint32_t i = 0;
  while (i < count && entries[i].name != nullptr) ++i;
  if (i == count || entries[i].value == nullptr) return 0;
  const UCString* value = entries[i].value;
  size_t length = uc_strlen(value);
  size_t blank = 0;
  while (blank < length && unit_at(value, blank) != ' ') ++blank;
  if (blank == 0 || blank == length) return 0;
  size_t keep = blank < max ? blank : max;
  if (name != nullptr) {
    uc_strncpy(name, value, keep);
    name[2 * keep] = 0;
    name[2 * keep + 1] = 0;
  }
  if (action != nullptr) *action = uc_toi(value + 2 * (blank + 1));
  return 1;
}

namespace {

// The rule of IsFormFileName over `n` units read by `at`.
template <class At>
bool form_file_name(size_t n, At at) {
  size_t stem = 0;
  while (stem < n) {
    const unsigned c = at(stem);
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                      (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!word) break;
    ++stem;
  }
  if (stem == 0 || stem > kFormFileNameStemMax) return false;
  static const char kHtm[] = ".htm";
  size_t i = stem;
  for (const char* s = kHtm; *s != '\0'; ++s, ++i) {
    if (i >= n || at(i) != static_cast<unsigned char>(*s)) return false;
  }
  if (i < n && at(i) == 'l') ++i;
  return i == n;
}

}  // namespace

bool IsFormFileName(const char* name) {
  if (name == nullptr) return false;
  return form_file_name(std::strlen(name),
                        [name](size_t i) { return static_cast<unsigned char>(name[i]); });
}

bool uc_IsFormFileName(const UCString* name) {
  if (name == nullptr) return false;
  return form_file_name(uc_strlen(name), [name](size_t i) { return unit_at(name, i); });
}
