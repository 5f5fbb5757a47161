// The parameter file lorva.ini: locating it, reading it character by
// character into the global entry list `inipars`, and the lookups by key
// (see ini_file.h for the reader's rules).
#include "gateway/base/ini_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gateway/base/format.h"
#include "gateway/base/mime_types.h"

static_assert(kIniPathSize == 100, "the parameter file's path is formed in 100 bytes");
// sizeof counts the NUL of the file name, so the sum is 89 + 1 + 10 = 100. Changing the directory
// limit or the file name means changing kIniPathSize with it.
static_assert(kIniMaxDirLen + 1 + sizeof kIniFileName == kIniPathSize,
              "the longest directory, '/' and lorva.ini fill the path buffer exactly");
static_assert(kIniMaxValueLen == 100, "a parameter value holds at most 100 characters");

// Count and list describe one state and must change together, because the lookups pass both.
uint32_t ncur_inipars = 0;
Entry* inipars = nullptr;

namespace {

inline constexpr const char kNotFoundFile[] = "Parameter file not found. ";
inline constexpr const char kWrongFormat[] = "Parameter file has wrong format.";
inline constexpr const char kLongValue[] = "Parameter file has a value longer than 100 characters.";
inline constexpr const char kDirTooLong[] =
    "Parameter file directory (LORVAINI) is longer than 89 characters.";
inline constexpr const char kSection[] = "lorva";

// The keys of the two database parameter sets, in the order node,
// database, user, password.
const char* const kDefaultDbKeys[4] = {"servernode", "serverdb", "user", "password"};
const char* const kDataEntryDbKeys[4] = {"deservernode", "deserverdb", "deuser", "depassword"};

// EOF is ruled out before the cast, which would otherwise turn it into an ordinary byte value.
bool is_space(int c) { return c != EOF && std::isspace(static_cast<unsigned char>(c)) != 0; }

// A section header's text, brackets removed and trimmed, equals "lorva"
// ignoring case.
bool is_our_section(const std::string& token) {
  // b and e start just inside the brackets, so the token must hold at least "[x]"; read_pairs
  // checks that before calling. For "[ LORVA ]" they go from 1 and 8 to 2 and 7, leaving the 5
  // characters that are compared.
  size_t b = 1;
  size_t e = token.size() - 1;
  while (b < e && is_space(static_cast<unsigned char>(token[b]))) ++b;
  while (e > b && is_space(static_cast<unsigned char>(token[e - 1]))) --e;
  if (e - b != sizeof kSection - 1) return false;
  for (size_t i = 0; i < e - b; ++i) {
    // Only the token is folded to lower case, so kSection itself must be written in lower case.
    if (std::tolower(static_cast<unsigned char>(token[b + i])) != kSection[i]) return false;
  }
  return true;
}

// kAppend is kept apart from the other failures so that ReadIniPars adds no text of its own and
// the appender's message survives.
enum class IniFailure { kNone, kWrongFormat, kLongValue, kAppend };

// Reads the pairs of an open parameter file into the list. The appender's
// message, on a failed append, is already in errbuf.
IniFailure read_pairs(FILE* file, uint32_t* count, Entry** entries, size_t errmax,
                      UCString* errbuf) {
  std::string token;
  std::string value;
  for (;;) {
    // An int, so that EOF stays distinct from every byte the file can hold.
    int c;
    do {
      c = std::getc(file);
    } while (is_space(c));
    // Running out of input before a token starts is the normal end; an empty file therefore
    // succeeds with no entries.
    if (c == EOF) return IniFailure::kNone;

    token.clear();
    bool bracket = c == '[';
    if (bracket) {
      // A header runs to the next ']', line ends included.
      token.push_back('[');
      for (;;) {
        c = std::getc(file);
        if (c == EOF) break;
        token.push_back(static_cast<char>(c));
        // The brackets count toward this limit too, so an unclosed '[' cannot swallow an
        // arbitrarily long file.
        if (token.size() > kIniMaxKeyLen) return IniFailure::kWrongFormat;
        if (c == ']') {
          // Reads one character past the ']'. A header gives it back below, while a token that is
          // not taken as a header needs it as the possible '='.
          c = std::getc(file);
          break;
        }
      }
      // More than two characters means there is something between the brackets, which
      // is_our_section relies on.
      if (token.size() > 2 && token.back() == ']') {
        if (!is_our_section(token)) return IniFailure::kWrongFormat;
        if (c != EOF) std::ungetc(c, file);
        continue;
      }
    } else {
      // A key runs to the next '=', blanks and line ends included.
      while (c != EOF && c != '=') {
        // Nothing is trimmed at the end of a key: "user =x" is stored under "user " with its
        // blank.
        token.push_back(static_cast<char>(c));
        if (token.size() > kIniMaxKeyLen) return IniFailure::kWrongFormat;
        c = std::getc(file);
      }
    }

    value.clear();
    // A last key that meets the end of the file before any '=' skips this block and is stored with
    // an empty value.
    if (c != EOF) {
      if (c != '=') return IniFailure::kWrongFormat;
      // The skip crosses line ends, so a key with nothing after its '=' takes the next line:
      // "user=" followed by "password=x" stores "password=x" as the value of user.
      do {
        c = std::getc(file);
      } while (is_space(c));
      while (c != EOF && c != '\n') {
        value.push_back(static_cast<char>(c));
        // A cut value could name another place than the one meant.
        if (value.size() > kIniMaxValueLen) return IniFailure::kLongValue;
        c = std::getc(file);
      }
    }
    // The lengths come from the strings themselves, so a value of length 0 is passed on like any
    // other.
    if (!ascSetEntryWert(count, entries, static_cast<uint32_t>(token.size()), token.data(),
                         static_cast<uint32_t>(value.size()), value.data(), errmax, errbuf)) {
      return IniFailure::kAppend;
    }
    // c still holds the character that ended the value, so a last line without a line end is
    // stored before the loop stops.
    if (c == EOF) return IniFailure::kNone;
  }
}

// The value of `key` in inipars, or NULL with the not-found message.
const UCString* find_par(const char* key, size_t errmax, UCString* errbuf) {
  const UCString* value = EntryWertCaseAsc(ncur_inipars, inipars, key);
  if (value == nullptr)
    uc_sprintfmax(errmax, errbuf, "Parameter not found (retrieving `%s').", key);
  return value;
}

void set_empty(size_t size, UCString* buf) {
  // A UCString terminator takes two bytes; with a size of 1 only the single available byte is
  // cleared.
  if (buf == nullptr || size == 0) return;
  buf[0] = 0;
  if (size >= 2) buf[1] = 0;
}

void set_empty(size_t size, char* buf) {
  if (buf != nullptr && size > 0) buf[0] = 0;
}

// Stores one database parameter (at most kIniMaxValueLen characters)
// within the buffer's size.
void store_value(const UCString* value, size_t size, UCString* buf) {
  // The limit is in bytes: 2 * (100 + 1) = 202, terminator included. A larger buffer is still
  // filled only up to that, a smaller one up to its own size.
  constexpr size_t kMax = 2 * (kIniMaxValueLen + 1);
  uc_strcpymax(size < kMax ? size : kMax, buf, value, nullptr);
}

void store_value(const UCString* value, size_t size, char* buf) {
  // Narrowing into 101 bytes first applies the same 100-character limit as the wide overload; the
  // second copy then respects the caller's size.
  char narrow[kIniMaxValueLen + 1];
  uc_2ascii(sizeof narrow, narrow, value);
  strcpymax(size, buf, static_cast<const char*>(narrow), nullptr);
}

// One body serves both text widths: the type of the buffers selects the matching set_empty and
// store_value overloads.
template <class Text>
int read_default_db(int kind, size_t node_size, Text* node, size_t db_size, Text* db,
                    size_t user_size, Text* user, size_t password_size, Text* password,
                    size_t errmax, UCString* errbuf) {
  const char* const* keys = kind == 1 ? kDataEntryDbKeys : kDefaultDbKeys;
  // The node is optional: a missing one leaves it empty (and its message).
  const UCString* value = find_par(keys[0], errmax, errbuf);
  if (value == nullptr) {
    set_empty(node_size, node);
  } else {
    store_value(value, node_size, node);
  }
  const size_t sizes[3] = {db_size, user_size, password_size};
  // The order must match keys[1] to keys[3], since the loop pairs buffers, sizes and keys by
  // position.
  Text* bufs[3] = {db, user, password};
  for (int i = 0; i < 3; ++i) {
    value = find_par(keys[i + 1], errmax, errbuf);
    // Values stored before the missing one stay in their buffers, and the later buffers are left
    // untouched, so on 0 the caller must not rely on any of them.
    if (value == nullptr) return 0;
    store_value(value, sizes[i], bufs[i]);
  }
  return 1;
}

}  // namespace

int ReadIniPars(uint32_t* count, Entry** entries, size_t errmax, UCString* errbuf) {
  *count = 0;
  *entries = nullptr;
  const char* dir = std::getenv("LORVAINI");
  if (dir == nullptr || dir[0] == 0) dir = kIniDefaultDir;
  // Checked before the path is formed, so an overlong directory gets its own message instead of a
  // cut path that names another file.
  if (std::strlen(dir) > kIniMaxDirLen) {
    uc_sprintfmax(errmax, errbuf, "%s", kDirTooLong);
    return 0;
  }
  char path[kIniPathSize];
  sprintfmax(sizeof path, path, "%s%c%s", dir, '/', kIniFileName);
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    // errno still belongs to the failed fopen here; a library call placed in between could replace
    // it and give the wrong reason.
    uc_sprintfmax(errmax, errbuf, "%s (%s) %s", kNotFoundFile, path, std::strerror(errno));
    return 0;
  }
  IniFailure failure = read_pairs(file, count, entries, errmax, errbuf);
  // Closed before the result is examined, so success and every kind of failure release the file.
  std::fclose(file);
  if (failure == IniFailure::kNone) return 1;
  if (failure == IniFailure::kWrongFormat) uc_sprintfmax(errmax, errbuf, "%s", kWrongFormat);
  if (failure == IniFailure::kLongValue) uc_sprintfmax(errmax, errbuf, "%s", kLongValue);
  // A refused file leaves no half-read settings behind.
  DeleteEntries(*count, *entries);
  *count = 0;
  *entries = nullptr;
  return 0;
}

int InitIniPar(size_t errmax, UCString* errbuf) {
  // ReadIniPars overwrites its list pointer without freeing it, so the lists of an earlier call
  // must be released first or they would leak.
  ExitIniPar();
  // The MIME types are read only after the parameters succeeded. If they fail, the parameters
  // already loaded are dropped as well, so settings are never half initialised.
  if (!ReadIniPars(&ncur_inipars, &inipars, errmax, errbuf) ||
      !ReadMimeTypes(&ncur_mimetypes, &mimetypes, errmax, errbuf)) {
    ExitIniPar();
    return 0;
  }
  return 1;
}

// Resetting the counts and pointers allows repeated calls: a second one passes count 0 and a null
// list instead of freed memory.
void ExitIniPar() {
  DeleteEntries(ncur_inipars, inipars);
  ncur_inipars = 0;
  inipars = nullptr;
  DeleteEntries(ncur_mimetypes, mimetypes);
  ncur_mimetypes = 0;
  mimetypes = nullptr;
}

int IniReadPar(const char* key, size_t size, char* out, size_t errmax, UCString* errbuf) {
  // A null key returns 0 without writing a message, unlike a key that is not found.
  if (key == nullptr) return 0;
  const UCString* value = find_par(key, errmax, errbuf);
  if (value == nullptr) return 0;
  // With a null out the call only tests whether the parameter exists.
  if (out != nullptr) uc_2ascii(size, out, value);
  return 1;
}

int uc_IniReadPar(const UCString* key, size_t size, UCString* out, size_t errmax,
                  UCString* errbuf) {
  if (key == nullptr) return 0;
  // Looks up directly rather than through find_par, whose key and message are 8-bit; the message
  // here prints the wide key with %us.
  const UCString* value = EntryWertCase(ncur_inipars, inipars, key);
  if (value == nullptr) {
    uc_sprintfmax(errmax, errbuf, "Parameter not found (retrieving `%us').", key);
    return 0;
  }
  uc_strcpymax(size, out, value, nullptr);
  return 1;
}

int uc_IniReadDefaultDB(int kind, size_t node_size, UCString* node, size_t db_size, UCString* db,
                        size_t user_size, UCString* user, size_t password_size, UCString* password,
                        size_t errmax, UCString* errbuf) {
  return read_default_db(kind, node_size, node, db_size, db, user_size, user, password_size,
                         password, errmax, errbuf);
}

int IniReadDefaultDB(int kind, size_t node_size, char* node, size_t db_size, char* db,
                     size_t user_size, char* user, size_t password_size, char* password,
                     size_t errmax, UCString* errbuf) {
  return read_default_db(kind, node_size, node, db_size, db, user_size, user, password_size,
                         password, errmax, errbuf);
}
