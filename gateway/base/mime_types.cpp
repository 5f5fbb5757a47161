// The MIME types file: reading it line by line into the global entry list
// `mimetypes` (extension to type) and the lookup by extension (see
// mime_types.h for the file's rules).
#include "gateway/base/mime_types.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "gateway/base/format.h"
#include "gateway/base/ini_file.h"

uint32_t ncur_mimetypes = 0;
Entry* mimetypes = nullptr;

namespace {

inline constexpr const char kMimeNotFound[] = "Mime type was not found";
inline constexpr const char kFileOpenError[] = "Error on file-open ";
// Buffers of the reader: the file name, a message of its own, one line.
constexpr size_t kMimeFileNameSize = 1025;
constexpr size_t kMimeMessageSize = 1002;
constexpr size_t kMimeLineSize = 255;  // 254 characters and the terminator
static_assert(kMimeFileNameSize == 1025 && kMimeMessageSize == 1002 && kMimeLineSize == 255,
              "the reader's buffers keep their sizes");

bool is_gap(char c) { return c == ' ' || c == '\t'; }

// Appends one entry per extension of the line; 0 after a failed append,
// whose message is then in `message`.
int read_line(char* line, uint32_t* count, Entry** entries, UCString* message) {
  for (char* p = line; *p != 0; ++p) {
    if (*p == '\r' || *p == '\n') *p = ' ';
  }
  trim(line);
  if (line[0] == 0 || line[0] == '#') return 1;
  size_t type_len = 0;
  while (line[type_len] != 0 && !is_gap(line[type_len])) ++type_len;
  size_t p = type_len;
  for (;;) {
    while (is_gap(line[p])) ++p;
    if (line[p] == 0 || line[p] == '#') return 1;
    size_t start = p;
    while (line[p] != 0 && !is_gap(line[p])) {
      line[p] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[p])));
      ++p;
    }
    if (!ascSetEntryWert(count, entries, static_cast<uint32_t>(p - start), line + start,
                         static_cast<uint32_t>(type_len), line, kMimeMessageSize, message)) {
      return 0;
    }
  }
}

}  // namespace

int ReadMimeTypes(uint32_t* count, Entry** entries, size_t errmax, UCString* errbuf) {
  *count = 0;
  *entries = nullptr;
  char name[kMimeFileNameSize];
  UCString message[kMimeMessageSize];
  message[0] = message[1] = 0;
  if (!IniReadPar("mimetypefile", sizeof name, name, sizeof message, message)) {
    uc_sprintfmax(errmax, errbuf, "%s, (%us)", kMimeNotFound, static_cast<UCString*>(message));
    return 0;
  }
  FILE* file = nullptr;
  if (name[0] == 0) {
    errno = ENOENT;
  } else {
    file = std::fopen(name, "r");
  }
  if (file == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s, %s (%s), %s", kMimeNotFound, kFileOpenError,
                  static_cast<char*>(name), std::strerror(errno));
    return 0;
  }
  char line[kMimeLineSize];
  bool failed = false;
  while (!failed && std::fgets(line, sizeof line, file) != nullptr) {
    if (!read_line(line, count, entries, message)) {
      uc_sprintfmax(errmax, errbuf, "%s (%us)", kMimeNotFound, static_cast<UCString*>(message));
      failed = true;
    }
  }
  std::fclose(file);
  if (failed) {
    DeleteEntries(*count, *entries);
    *count = 0;
    *entries = nullptr;
    return 0;
  }
  return 1;
}

int IniGetMimeType(size_t size, char* out, const char* extension, size_t errmax, UCString* errbuf) {
  if (extension == nullptr) return 0;
  const UCString* type = EntryWertCaseAsc(ncur_mimetypes, mimetypes, extension);
  if (type == nullptr) {
    uc_sprintfmax(errmax, errbuf, "%s, (%s)", kMimeNotFound, extension);
    return 0;
  }
  if (out != nullptr) uc_2ascii(size, out, type);
  return 1;
}
