// Connect strings: the attribute reader of SQLDriverConnect and the makers
// of the completed string.
#include "client/odbc/connect_string.h"

#include <cstring>

#include "client/odbc/text_utilities.h"

namespace {

// One row of the table apucpar searches: size counts the terminating NUL, and name asks for the
// extra length test by connect_name_fits.
struct attribute {
  const char* key;
  char* out;
  size_t size;
  bool name;  // a user or password: 18 characters without its quotes
};

// The end of a value that starts at v: the first ';' outside double quotes,
// else the end of the text.
const char* value_end(const char* v) {
  bool quoted = false;
  const char* q = v;
  for (; *q != '\0'; ++q) {
    if (*q == '"') {
      if (!quoted) {
        // The opening quote is taken here without looking behind it, so q[-1] below is read only
        // inside quotes and never before v. For "a;b";UID=x the scan passes the first ';' and
        // stops at the second.
        quoted = true;
      } else if (q[-1] != '\\') {
        quoted = false;
      }
    } else if (*q == ';' && !quoted) {
      break;
    }
  }
  return q;
}

struct piece {
  const char* key;
  const char* value;
};

// Appends "key=value;" for each piece; `skip_empty` leaves empty values out.
api_retcode make(char* out, uint16_t out_size, uint16_t* length, const piece* pieces, int count,
                 bool skip_empty) {
  if (out == nullptr || out_size == 0) return API_NOT_OK;
  out[0] = '\0';
  // Because used counts the NUL, out + used - 1 is where the NUL stands, and each append
  // overwrites it and sets a new one.
  size_t used = 1;  // the NUL
  const auto append = [&](const char* text, size_t n) {
    if (used + n > out_size) return false;
    std::memcpy(out + used - 1, text, n);
    used += n;
    out[used - 1] = '\0';
    return true;
  };
  for (int i = 0; i < count; ++i) {
    const piece& p = pieces[i];
    if (p.value == nullptr || (skip_empty && p.value[0] == '\0')) continue;
    const size_t k = std::strlen(p.key);
    const size_t v = std::strlen(p.value);
    // Key, '=' and value go in together or not at all, so only the append of ';' can still fail.
    // UID=ab; needs 8 bytes: with out_size 7 this test passes (1 + 3 + 1 + 2 = 7), the ';' fails,
    // and UID=ab stays in out.
    if (used + k + 1 + v > out_size) return API_NOT_OK;
    append(p.key, k);
    append("=", 1);
    append(p.value, v);
    if (!append(";", 1)) return API_NOT_OK;
  }
  if (length != nullptr) *length = static_cast<uint16_t>(used - 1);
  return API_OK;
}

}  // namespace

bool connect_name_fits(const char* value) {
  if (value == nullptr) return true;
  char work[64];
  const size_t n = strnlen(value, sizeof work);
  // No NUL among the first 64 characters means too long; otherwise n + 1 bytes, NUL included, fit
  // into work. The copy lets apustoup change the text while the caller's value stays as written.
  if (n >= sizeof work) return false;
  std::memcpy(work, value, n + 1);
  apustoup(work);
  return std::strlen(work) <= connect_name_max;
}

api_retcode apucpar(const char* text, char* dsn, size_t dsn_size, char* uid, size_t uid_size,
                    char* pwd, size_t pwd_size, char* serverdb, size_t serverdb_size,
                    char* servernode, size_t servernode_size) {
  const attribute attributes[] = {
      {"DSN", dsn, dsn_size, false},
      {"UID", uid, uid_size, true},
      {"PWD", pwd, pwd_size, true},
      {"SERVERDB", serverdb, serverdb_size, false},
      {"SERVERNODE", servernode, servernode_size, false},
  };
  for (const attribute& a : attributes) {
    if (a.out == nullptr || a.size == 0) return API_NOT_OK;
    a.out[0] = '\0';
  }
  if (text == nullptr) return API_OK;
  const char* p = text;
  while (*p != '\0') {
    const attribute* found = nullptr;
    size_t key_length = 0;
    for (const attribute& a : attributes) {
      key_length = std::strlen(a.key);
      // strncmp stops at the text's NUL, so p[key_length] is read only after the whole key
      // matched. After the break key_length belongs to found.
      if (std::strncmp(p, a.key, key_length) == 0 && p[key_length] == '=') {
        found = &a;
        break;
      }
    }
    if (found == nullptr) {
      ++p;
      continue;
    }
    const char* v = p + key_length + 1;
    const char* end = value_end(v);
    const auto n = static_cast<size_t>(end - v);
    // This also empties a value that an earlier occurrence of the key had stored.
    if (n + 1 > found->size) {
      found->out[0] = '\0';
      return API_NOT_OK;
    }
    std::memcpy(found->out, v, n);
    found->out[n] = '\0';
    // The buffer of 21 bytes takes 20 characters for a quoted name, so 19 or 20 unquoted ones get
    // this far and are refused here.
    if (found->name && !connect_name_fits(found->out)) {
      found->out[0] = '\0';
      return API_NOT_OK;
    }
    // Resuming at the end of the value keeps its text from being searched for keys: DSN=UID=x;
    // sets only DSN. The ';' itself is passed as unmatched text.
    p = end;
  }
  return API_OK;
}

api_retcode apucmak(char* out, uint16_t out_size, uint16_t* length, const char* dsn,
                    const char* uid, const char* pwd, const char* serverdb,
                    const char* servernode) {
  const piece pieces[] = {{"DSN", dsn},
                          {"UID", uid},
                          {"PWD", pwd},
                          {"SERVERDB", serverdb},
                          {"SERVERNODE", servernode}};
  return make(out, out_size, length, pieces, 5, false);
}

api_retcode apucmakbr(char* out, uint16_t out_size, uint16_t* length, const char* dsn,
                      const char* uid, const char* pwd, const char* serverdb,
                      const char* servernode) {
  // The order of the rows is the order in the string, and the count given to make must match them.
  const piece pieces[] = {{"DSN", dsn},
                          {"SERVERNODE", servernode},
                          {"UID", uid},
                          {"PWD", pwd},
                          {"SERVERDB", serverdb}};
  return make(out, out_size, length, pieces, 5, true);
}
