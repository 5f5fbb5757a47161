// The kernel's logins file and the check of a login (see logins.h).
#include "kernel/logins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "client/support/password_scramble.h"

namespace {

// Loads user and password pairs from a text file and finds the pair that fits a given user name
// and 24-byte cryptname. read_logins checks the file through its open descriptor, reads it whole
// and then splits it line by line into words. matching_login compares names first and leaves the
// password to password_matches, which scrambles the stored password again for each candidate,
// because only scrambled forms can be compared.
constexpr size_t kNameWidth = 18;
constexpr size_t kMaxFile = 1 << 20;

std::string upper(const std::string& s) {
  std::string u = s;
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

// The cryptname of a password as the client makes it: blank-padded to 18.
void scramble(const std::string& password, uint8_t out[24]) {
  char field[kNameWidth];
  std::memset(field, ' ', sizeof field);
  // A short password keeps its trailing blanks and a long one is cut: "abc" becomes three letters
  // and 15 blanks.
  std::memcpy(field, password.data(), password.size() < kNameWidth ? password.size() : kNameWidth);
  s02encrypt(field, out);
}

// Compares all 24 bytes whatever the first difference.
bool same_cryptname(const uint8_t a[24], const uint8_t b[24]) {
  uint8_t diff = 0;
  for (int i = 0; i < 24; ++i) diff = static_cast<uint8_t>(diff | (a[i] ^ b[i]));
  return diff == 0;
}

bool all_bytes(const uint8_t c[24], uint8_t v) {
  for (int i = 0; i < 24; ++i)
    if (c[i] != v) return false;
  return true;
}

bool password_matches(const std::string& password, const uint8_t cryptname[24]) {
  uint8_t expected[24];
  if (password.empty() && (all_bytes(cryptname, 0) || all_bytes(cryptname, ' '))) return true;
  scramble(password, expected);
  if (same_cryptname(expected, cryptname)) return true;
  // The second try uses the upper-cased password: a stored "Ab" accepts the cryptnames of "Ab" and
  // "AB", but not that of "ab".
  scramble(upper(password), expected);
  return same_cryptname(expected, cryptname);
}

}  // namespace

bool read_logins(const std::string& path, std::vector<Login>* out, std::string* error) {
  out->clear();
  // With O_NOFOLLOW the open fails when the last part of the path is a symbolic link. The checks
  // below use the descriptor, so they concern the very file that is read, even if the path is
  // renamed meanwhile.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot open the logins file " + path + ": " + strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = "the logins file " + path + " is not a regular file";
    return false;
  }
  // Any group or other bit refuses the file, execute bits included: 0640 leaves 040 and fails,
  // while 0600 and 0400 leave 0 and pass.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    close(fd);
    *error = "the logins file " + path +
             " may be read or written by others: it must have mode 0600 (chmod 600)";
    return false;
  }
  if (st.st_size > static_cast<off_t>(kMaxFile)) {
    close(fd);
    *error = "the logins file " + path + " is too large";
    return false;
  }
  std::string text(static_cast<size_t>(st.st_size), '\0');
  size_t held = 0;
  // One read may return less than was asked, so the loop goes on from what it holds, and an
  // interrupted call is repeated.
  while (held < text.size()) {
    ssize_t n = read(fd, text.data() + held, text.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    held += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(held);
  size_t pos = 0;
  int line_no = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      size_t b = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      if (i > b) words.push_back(line.substr(b, i - b));
    }
    // Only the first word is tested, so a '#' behind leading blanks also starts a comment line,
    // while one in a password is an ordinary character.
    if (words.empty() || words[0][0] == '#') continue;
    bool printable = true;
    for (const std::string& w : words)
      for (char c : w)
        if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e)
          printable = false;
    if (words.size() > 2 || !printable || words[0].size() > kNameWidth ||
        (words.size() == 2 && words[1].size() > kNameWidth)) {
      *error = "the logins file " + path + ", line " + std::to_string(line_no) +
               ": expected a user and a password of 1 to 18 printable characters";
      return false;
    }
    out->push_back(Login{words[0], words.size() == 2 ? words[1] : std::string()});
  }
  return true;
}

const Login* matching_login(const std::vector<Login>& logins, const std::string& user,
                            const uint8_t cryptname[24]) {
  std::string given = user;
  while (!given.empty() && given.back() == ' ') given.pop_back();
  if (given.empty()) return nullptr;
  for (const Login& l : logins) {
    // A wrong password does not end the search: two lines with the same user give that user two
    // valid passwords.
    if (given != l.user && given != upper(l.user)) continue;
    // The result points into the caller's vector and holds only as long as that vector is not
    // changed.
    if (password_matches(l.password, cryptname)) return &l;
  }
  return nullptr;
}

bool login_matches(const std::vector<Login>& logins, const std::string& user,
                   const uint8_t cryptname[24]) {
  return matching_login(logins, user, cryptname) != nullptr;
}
