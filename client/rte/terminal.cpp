// The terminal id and the terminal character-set name of the process, as the
// SQL runtime puts them into its CONNECT request.
#include "client/rte/terminal.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/rte/blank_fields.h"
#include "client/rte/diagnostics.h"

namespace {

constexpr int termpath_max = 63;   // characters of the device path looked at
constexpr int part_max = 4;        // characters kept of node and terminal name
constexpr int charset_line = 255;  // a longer line of the names file reads as several

static_assert(sql_termid_width == 18);
static_assert(sql_charset_width == 18);

bool is_white(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

const char* skip_white(const char* p) {
  while (*p != '\0' && is_white(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The last `part_max` characters of `text`.
const char* tail(const char* text) {
  size_t length = std::strlen(text);
  return length > part_max ? text + (length - part_max) : text;
}

}  // namespace

int sqlBlackLen(const char* text) {
  int length = 0;
  while (text[length] != '\0' && !is_white(static_cast<unsigned char>(text[length]))) ++length;
  return length;
}

void sqltermid(char* termid) {
  char path[4096] = "";
  for (int fd : {2, 1, 0}) {
    if (isatty(fd) && ttyname_r(fd, path, sizeof path) == 0) break;
    path[0] = '\0';
  }
  path[termpath_max] = '\0';
  const char* slash = std::strrchr(path, '/');
  const char* terminal = tail(slash != nullptr ? slash + 1 : path);

  struct utsname system {};
  const char* node = "";
  if (uname(&system) < 0) {
    sqlrtemsg8(-11987, "sqltermid : uname error, %s\n", sqlerrs());
  } else {
    node = tail(system.nodename);
  }

  // Each part holds at most part_max characters (tail), so both fit.
  char text[2 * part_max + 1];
  const size_t node_length = std::strlen(node);
  std::memcpy(text, node, node_length);
  std::memcpy(text + node_length, terminal, std::strlen(terminal) + 1);
  sql47_ctop(termid, text, sql_termid_width);
}

void sqlcharsetname(char* name) {
  std::memset(name, ' ', sql_charset_width);

  if (const char* charset = std::getenv("DBCHARSET")) {
    sql47_ctop(name, charset, sql_charset_width);
    return;
  }
  const char* dbroot = std::getenv("DBROOT");
  if (dbroot == nullptr) {
    sqlrtemsg8(-11116, "sqlcharsetname: warning: DBROOT not set\n");
    return;
  }
  // Built without a size limit: any DBROOT the system can open works.
  std::string path = std::string(dbroot) + "/terminfo/term/charsetnames";

  const char* term = std::getenv("DBTERM");
  if (term == nullptr) {
    sqlrtemsg9(-11018, "sqlcharsetname: warning: DBTERM not set\n");
    term = std::getenv("TERM");
    if (term == nullptr) {
      sqlrtemsg8(-11117, "sqlcharsetname: warning: TERM not set\n");
      return;
    }
  }

  FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) {
    sqlrtemsg9(-11316, "sqlcharsetname: fopen error, %s\n", sqlerrs());
    return;
  }
  size_t term_length = std::strlen(term);
  char line[charset_line + 1];
  // An empty terminal type matches no line: a first word is never empty.
  while (term_length > 0 && std::fgets(line, sizeof line, file) != nullptr) {
    const char* first = skip_white(line);
    size_t first_length = static_cast<size_t>(sqlBlackLen(first));
    if (first_length != term_length || std::memcmp(first, term, term_length) != 0) continue;
    const char* second = skip_white(first + first_length);
    int second_length = sqlBlackLen(second);
    if (second_length == 0) {
      sqlrtemsg8(-11317, "sqlcharsetname: <term type> is '%s'\n", term);
      sqlrtemsg8(-11317, "       warning: <charsetname> is missing\n");
      continue;
    }
    if (second_length > sql_charset_width) {
      sqlrtemsg8(-11318, "sqlcharsetname: <term type> is '%s'\n", term);
      sqlrtemsg8(-11318, "       warning: truncating <charsetname>\n");
      second_length = sql_charset_width;
    }
    std::memcpy(name, second, static_cast<size_t>(second_length));
    break;
  }
  std::fclose(file);
}
