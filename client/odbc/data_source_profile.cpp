// The data-source profile: the reader of the INI-style file, the look-up of
// a key in the data source's section and in "Default", the name lists of
// the profile's words, and what a connect reads into its connection.
#include "client/odbc/data_source_profile.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/odbc/api_trace.h"
#include "client/odbc/driver_records.h"
#include "client/odbc/text_utilities.h"
#include "client/rte/spool_files.h"
#include "client/runtime/areas.h"

// The look-ups compare these names exactly, so they are stored in upper case to meet the value
// that profile_reading passes through aputoup. The look-ups do not read the mark 1: the default a
// connect uses comes from sqlmode_default, so moving the mark means changing that constant too.
const name_list_entry pa07SQLModeList[] = {
    {"CORVAN", sqlmode_corvan, 1},
    {"DB2", sqlmode_db2, 0},
    {"ANSI", sqlmode_ansi, 0},
    {"ORACLE", sqlmode_oracle, 0},
    {"", 0, 0},
};

// No case folding is done for this list, so a word matches only as spelled here. list_or_number
// also accepts the plain number, so "Repeatable" and "4" both give 4. The marked row has to agree
// with isolation_default.
const name_list_entry pa07IsolationLevelList[] = {
    {"Uncommitted", 1, 0},
    {"Committed", 2, 1},
    {"Repeatable", 4, 0},
    {"Serializable", 8, 0},
    {"", 0, 0},
};

// Whole-name comparison keeps "cbValueMax" (-2) apart from "cbValueMax+1" (-3). The row with the
// empty name ends every walk over the list and must stay last.
const name_list_entry pa07TruncationList[] = {
    {"SQL_NO_TOTAL", -4, 1},
    {"LONG_MAX", -1, 0},
    {"cbValueMax", -2, 0},
    {"cbValueMax+1", -3, 0},
    {"", 0, 0},
};

namespace {

constexpr int16_t sqlmode_default = sqlmode_corvan;
constexpr int32_t isolation_default = 2;
constexpr int32_t lvctrunc_default = -4;
constexpr int16_t long_trace_kind = 3;

// The cast is needed because isspace is undefined for negative values, which a plain char above
// 127 can have.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// a is a slice of a longer line without its own NUL, hence the length. Comparing the lengths first
// keeps b[i] inside b and stops "Default" from matching "Default2".
bool equal_ignoring_case(const char* a, size_t a_length, const char* b) {
  const size_t b_length = std::strlen(b);
  if (a_length != b_length) return false;
  for (size_t i = 0; i < a_length; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Copies at most size - 1 characters of text and a NUL.
void put_cut(char* out, int16_t size, const char* text) {
  // size must be at least 1: a size of 0 would wrap to a huge room. With size 3 the text "abcd"
  // becomes "ab" and a NUL.
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = strnlen(text, room);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// Reads one line of at most profile_line_max characters into line (which
// holds profile_line_max + 1 bytes); the rest of a longer line is passed
// over. false at the end of the file with nothing read.
bool read_line(std::FILE* file, char* line) {
  // The first character is read before the loop to tell the end of the file from an empty line: an
  // empty line gives "" and true. A last line without a newline still counts as a line.
  int c = std::getc(file);
  if (c == EOF) return false;
  int n = 0;
  while (c != EOF && c != '\n') {
    // Characters past the limit are read but not stored, so the next call starts at a real line
    // start and never in the middle of a long line.
    if (n < profile_line_max) line[n++] = static_cast<char>(c);
    c = std::getc(file);
  }
  line[n] = '\0';
  return true;
}

// Trailing white space removed (never the first character), leading white
// space skipped.
char* trimmed(char* line) {
  // Works in place and returns a pointer into the same buffer, so the result lasts only until the
  // next line is read. A carriage return before the newline counts as white space and goes too.
  size_t n = std::strlen(line);
  while (n > 1 && is_blank(line[n - 1])) line[--n] = '\0';
  while (*line != '\0' && is_blank(*line)) ++line;
  return line;
}

// Appends text to buffer while fewer than size - 1 characters are in it.
void append_cut(char* buffer, int16_t size, const char* text) {
  const size_t used = std::strlen(buffer);
  // With size 10 and 6 characters already there, the room is 9 and at most 3 more are taken. The
  // buffer must already hold a NUL-terminated text.
  const size_t room = static_cast<size_t>(size) - 1;
  if (used >= room) return;
  const size_t n = strnlen(text, room - used);
  std::memcpy(buffer + used, text, n);
  buffer[used + n] = '\0';
}

// A value read as a number where the profile allows a word of a list or a
// number; `value` keeps its default on an overflow.
void list_or_number(const name_list_entry* list, const char* text, int32_t* value) {
  // The word is tried first, then the number: for the truncation list "SQL_NO_TOTAL" gives -4
  // through the list and "-4" gives -4 through profile_number. The copy v keeps *value untouched
  // until one of them succeeds.
  int32_t v = *value;
  if (pa08FromListGetInt4(list, text, &v) == API_OK) {
    *value = v;
  } else if (profile_number(text, &v)) {
    *value = v;
  }
}

// A key of the connection's data source, its value in `value` (a whole
// line's room); false when missing.
bool read_key(const dbc_block* dbc, const char* key, char (&value)[profile_value_size]) {
  uint16_t length = 0;
  uint16_t from_default = 0;
  // 255 bytes hold the longest line that is read, 254 characters and the NUL, so no value is cut
  // here.
  return pa07GetODBCProfile(dbc->dsn, key, value, sizeof value, &length, &from_default) == 1;
}

void take_trace_file(env_block* env, const char* name) {
  sqlca_trace_area* trace = env->esq.sqlca.areas.trace;
  const size_t n = std::strlen(name);
  // The runtime's field holds 64 characters and no NUL: a longer name
  // would be cut into another file's name.
  if (trace == nullptr || n >= sizeof trace->tracefile) return;
  // A trace file already named is kept while its kind is not 0; a blank name or a kind of 0 lets
  // the profile's name in.
  bool blank = true;
  for (char c : trace->tracefile) blank = blank && c == ' ';
  if (!blank && trace->kind != 0) return;
  // The field is padded with blanks instead of ended by a NUL, so it is blanked first to leave
  // nothing of a longer earlier name behind.
  std::memset(trace->tracefile, ' ', sizeof trace->tracefile);
  std::memcpy(trace->tracefile, name, n);
  trace->kind = long_trace_kind;
}

// Each read_key opens and scans the file anew and overwrites the one shared buffer, so a value has
// to be used before the next key is read. The result is that of apdgdbn alone; a bad value of
// another key does not fail the connect.
int16_t profile_reading(env_block* env, dbc_block* dbc) {
  char value[profile_value_size];

  // 0 means that no mode was chosen before; a chosen one wins over the profile. An unknown word
  // leaves mode at its default, as the look-up changes nothing without a match.
  if (dbc->sqlmode == 0) {
    int32_t mode = sqlmode_default;
    if (read_key(dbc, key_sqlmode, value)) {
      aputoup(value);
      pa08FromListGetInt4(pa07SQLModeList, value, &mode);
    }
    dbc->sqlmode = static_cast<int16_t>(mode);
  }

  int32_t lvctrunc = lvctrunc_default;
  if (read_key(dbc, key_long_var_trunc, value)) {
    list_or_number(pa07TruncationList, value, &lvctrunc);
  }
  dbc->lvctrunc = lvctrunc;

  // profile_isolation is set only here, together with isolation, so it stays as it was when the
  // level had been chosen before the connect.
  if (dbc->isolation == 0) {
    int32_t isolation = isolation_default;
    if (read_key(dbc, key_isolation_level, value)) {
      list_or_number(pa07IsolationLevelList, value, &isolation);
    }
    dbc->isolation = isolation;
    dbc->profile_isolation = isolation;
  }

  if (read_key(dbc, key_trace_file_name, value)) take_trace_file(env, value);

  // Only the first letter counts: "No" and "n" switch autocommit off, while a missing key or any
  // other text leaves it on.
  const bool off = read_key(dbc, key_auto_commit, value) && (value[0] == 'N' || value[0] == 'n');
  dbc->autocommit = off ? 0 : 1;
  dbc->saved_autocommit = dbc->autocommit;

  int32_t active = default_active_stmts;
  if (read_key(dbc, key_active_stmts, value)) {
    int32_t v = 0;
    if (profile_number(value, &v)) {
      // Only the low 16 bits are used, read as a signed number: 65541 gives 5, while 40000 gives
      // -25536 and is dropped, so the default of 32767 stays.
      const auto low = static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
      if (low >= 0) active = low;
    }
  }
  dbc->activestatements = active;

  int32_t blocksize = default_max_block_size;
  if (read_key(dbc, key_max_block_size, value)) {
    int32_t v = 0;
    if (profile_number(value, &v)) {
      // LONG pieces are blocksize - 1 bytes: 1 would give empty pieces
      // that never end a value.
      if (v == 0 || v == 1) {
        // The comparison below is unsigned, which turns a negative number into a huge one and
        // rejects it together with those above 32767. Both leave the default in place; 2 to 32767
        // are taken as given.
        blocksize = small_block_size;
      } else if (static_cast<uint32_t>(v) <= static_cast<uint32_t>(default_max_block_size)) {
        blocksize = v;
      }
    }
  }
  dbc->blocksize = blocksize;

  // The fields go in as the connection holds them, because apdgdbn fills empty ones and keeps a
  // database or node already given, except when ServerDB is missing and the data source name is
  // split.
  return apdgdbn(dbc->dsn, sizeof dbc->dsn, dbc->serverdb, sizeof dbc->serverdb,
                 dbc->servernode, sizeof dbc->servernode);
}

}  // namespace

// ---- Name lists -------------------------------------------------------------------------

api_retcode pa08FromListGetInt4(const name_list_entry* list, const char* name, int32_t* value) {
  // The search by value reads *value, so a null name needs a value pointer; a null value with a
  // name only asks whether the name exists.
  if (list == nullptr || (name == nullptr && value == nullptr)) return API_NOT_OK;
  // The empty name ends the walk before any comparison, so an empty text is never found. With
  // equal names or values the first row wins.
  for (const name_list_entry* e = list; e->name[0] != '\0'; ++e) {
    if (name != nullptr) {
      if (std::strcmp(e->name, name) == 0) {
        if (value != nullptr) *value = e->value;
        return API_OK;
      }
    } else if (e->value == *value) {
      return API_OK;
    }
  }
  return API_NO_DATA_FOUND;
}

api_retcode pa08FromListGetString(const name_list_entry* list, int32_t value, char* out,
                                  int16_t size) {
  if (list == nullptr) return API_NOT_OK;
  for (const name_list_entry* e = list; e->name[0] != '\0'; ++e) {
    if (e->value != value) continue;
    const size_t n = strnlen(e->name, sizeof e->name);
    // The name must leave room for its NUL: "Serializable" has 12 characters, so size 13 gives
    // API_OK, and size 12 writes "Serializabl" and gives API_TRUNCATE. A size below 1 writes
    // nothing and also counts as truncated.
    const bool fits = size > 0 && n < static_cast<size_t>(size);
    if (out != nullptr && size > 0) put_cut(out, size, e->name);
    return fits ? API_OK : API_TRUNCATE;
  }
  return API_NO_DATA_FOUND;
}

// ---- Reading --------------------------------------------------------------------------------

bool profile_path(const char* file_name, char* path, int path_size) {
  if (path_size < 1) return false;
  // Emptied before any check that can fail, so a refused name leaves an empty path and not the
  // buffer's old contents.
  path[0] = '\0';
  if (file_name == nullptr) return false;
  if (std::strchr(file_name, '/') == nullptr) {
    char spool_path[sql41_path_size];
    if (sql41_get_paramfile_name(spool_path, file_name) != 0) return false;
    const size_t n = std::strlen(spool_path);
    // Two limits apply, the profile's own maximum and the caller's buffer with its NUL. A path
    // beyond either is refused whole, since a cut one could name another file.
    if (n > profile_path_max || n + 1 > static_cast<size_t>(path_size)) return false;
    std::memcpy(path, spool_path, n + 1);
    return true;
  }
  const size_t n = std::strlen(file_name);
  if (n > profile_path_max || n + 1 > static_cast<size_t>(path_size)) return false;
  std::memcpy(path, file_name, n + 1);
  return true;
}

const char* pa07compare(const char* text, const char* name, char terminator) {
  if (text == nullptr || name == nullptr) return nullptr;
  // The first terminator counts, so "key = a=b" splits behind "key" and the value keeps its second
  // '='. The returned position may still stand on blanks, which the caller has to skip.
  const char* end = std::strchr(text, terminator);
  if (end == nullptr) return nullptr;
  const char* first = text;
  while (first < end && is_blank(*first)) ++first;
  const char* last = end;
  while (last > first && is_blank(last[-1])) --last;
  if (!equal_ignoring_case(first, static_cast<size_t>(last - first), name)) return nullptr;
  return end + 1;
}

// The result is a length and does not tell a found value from the default. A caller that needs to
// know passes a default it can recognize, as pa07GetODBCProfile does with "?".
int16_t GetPrivateProfileString(const char* section, const char* entry, const char* deflt,
                                char* buffer, int16_t size, const char* file_name) {
  if (file_name == nullptr || deflt == nullptr || section == nullptr || buffer == nullptr ||
      size < 1) {
    return 0;
  }
  // The default goes in first and a match replaces it, so a file that cannot be opened and a
  // missing key need no handling of their own. With a null entry the section's lines are appended
  // behind this default, without separators.
  put_cut(buffer, size, deflt);
  char path[profile_path_max + 1];
  std::FILE* file = profile_path(file_name, path, sizeof path) ? std::fopen(path, "r") : nullptr;
  if (file != nullptr) {
    bool found = false;
    char raw[profile_line_max + 1];
    while (read_line(file, raw)) {
      const char* line = trimmed(raw);
      if (line[0] == '[') {
        // Any line starting with '[' ends the section being read, which is why a second section of
        // the same name is not reached.
        if (found) break;
        if (pa07compare(line + 1, section, ']') != nullptr) found = true;
        continue;
      }
      if (!found) continue;
      if (entry == nullptr) {
        append_cut(buffer, size, line);
        continue;
      }
      const char* value = pa07compare(line, entry, '=');
      if (value == nullptr) continue;
      while (*value != '\0' && is_blank(*value)) ++value;
      // The loop goes on after a match so that a later line of the same key can overwrite this
      // one. "key =" stores an empty text, which counts as a value and not as missing.
      put_cut(buffer, size, value);
    }
    std::fclose(file);
  }
  return static_cast<int16_t>(std::strlen(buffer));
}

int16_t pa07GetODBCProfile(const char* dsn, const char* key, char* out, int16_t size,
                           uint16_t* length, uint16_t* from_default) {
  static constexpr char missing[] = "?";
  if (from_default != nullptr) *from_default = 0;
  if (out == nullptr || size < 1) return 0;
  // The marker is written before the look-up, so a null dsn falls straight through to "Default". A
  // data source can also write "?" itself to have the value taken from "Default".
  put_cut(out, size, missing);
  if (dsn != nullptr) GetPrivateProfileString(dsn, key, missing, out, size, profile_file_name);
  if (std::strcmp(out, missing) == 0) {
    GetPrivateProfileString(default_section, key, missing, out, size, profile_file_name);
    // *length is not written on this way out, so callers may use it only after a result of 1.
    if (std::strcmp(out, missing) == 0) return 0;
    if (from_default != nullptr) *from_default = 1;
  }
  if (length != nullptr) *length = static_cast<uint16_t>(std::strlen(out));
  return 1;
}

bool profile_number(const char* text, int32_t* value) {
  const char* p = text;
  while (*p != '\0' && is_blank(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Checked after each digit, so a long row of digits cannot overflow the 64-bit sum. The limit
    // is one above INT32_MAX to let the digits of -2147483648 through; the same digits without the
    // minus are refused by the range check after the sign is applied.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

// ---- What a connect takes ---------------------------------------------------------------

int16_t pa07GetDBNameFromDSN(const char* dsn, int16_t dsn_size, char* serverdb,
                             int16_t serverdb_size, char* servernode, int16_t servernode_size) {
  // Both fields are cleared before the name is looked at, so what the caller had given is gone
  // even when the result is 0.
  serverdb[0] = '\0';
  servernode[0] = '\0';
  // The name may fill its field without a NUL, so its length is bounded by dsn_size and the colon
  // is searched within that length. In "node:db" n is 7 and the colon stands at 4, which leaves 2
  // characters for the database.
  const size_t n = dsn != nullptr && dsn_size > 0 ? strnlen(dsn, static_cast<size_t>(dsn_size)) : 0;
  const char* colon = n > 0 ? static_cast<const char*>(std::memchr(dsn, ':', n)) : nullptr;
  if (colon == nullptr) return 0;
  const auto node_length = static_cast<size_t>(colon - dsn);
  const size_t db_length = n - node_length - 1;
  // A part longer than its field names another node or database: refused,
  // never cut.
  if (node_length >= static_cast<size_t>(servernode_size) ||
      db_length >= static_cast<size_t>(serverdb_size)) {
    return 0;
  }
  std::memcpy(servernode, dsn, node_length);
  servernode[node_length] = '\0';
  std::memcpy(serverdb, colon + 1, db_length);
  serverdb[db_length] = '\0';
  return 1;
}

int16_t apdgdbn(const char* dsn, int16_t dsn_size, char* serverdb, int16_t serverdb_size,
                char* servernode, int16_t servernode_size) {
  apd_enter("apdgdbn");
  apd_text("dsn", dsn);
  char value[profile_value_size];
  uint16_t length = 0;
  uint16_t db_from_default = 0;
  int16_t result = 1;
  // Only a missing ServerDB leads to the data source name; a ServerDB that does not fit its field
  // fails the call without trying the name.
  if (pa07GetODBCProfile(dsn, key_server_db, value, sizeof value, &length, &db_from_default) !=
      1) {
    result = pa07GetDBNameFromDSN(dsn, dsn_size, serverdb, serverdb_size, servernode,
                                  servernode_size);
  } else if (const char* colon = std::strchr(value, ':')) {
    const auto node_length = static_cast<size_t>(colon - value);
    const size_t db_length = std::strlen(colon + 1);
    // Both parts are checked before either is copied, even when a field is already filled, so a
    // refusal leaves both fields as the caller gave them.
    if (node_length >= static_cast<size_t>(servernode_size) ||
        db_length >= static_cast<size_t>(serverdb_size)) {
      result = 0;
    } else {
      if (servernode[0] == '\0') {
        std::memcpy(servernode, value, node_length);
        servernode[node_length] = '\0';
      }
      if (serverdb[0] == '\0') std::memcpy(serverdb, colon + 1, db_length + 1);
    }
  } else if (length >= static_cast<uint16_t>(serverdb_size)) {
    result = 0;
  } else if (serverdb[0] == '\0') {
    // The database has to be copied out before ServerNode is read, because that read reuses value
    // and length. A node that does not fit gives 0 with serverdb already filled.
    std::memcpy(serverdb, value, static_cast<size_t>(length) + 1);
    uint16_t node_from_default = 0;
    const bool found = pa07GetODBCProfile(dsn, key_server_node, value, sizeof value, &length,
                                          &node_from_default) == 1;
    // A node of "Default" does not go with a database of the data source's
    // own section; a node given by the caller is kept.
    const bool foreign = node_from_default == 1 && db_from_default == 0;
    if (found && !foreign && servernode[0] == '\0') {
      if (length >= static_cast<uint16_t>(servernode_size)) {
        result = 0;
      } else {
        std::memcpy(servernode, value, static_cast<size_t>(length) + 1);
      }
    }
  }
  apd_exit("apdgdbn");
  apd_text("serverdb", serverdb);
  apd_text("servernode", servernode);
  apd_value<apdk_sword>("result", result);
  return result;
}

// The settings are stored before the server database is looked for, so they are already in the
// connection when the result is API_NOT_OK.
api_retcode apdgprof(env_block* env, dbc_block* dbc) {
  apd_enter("apdgprof");
  apd_text("dsn", dbc->dsn);
  const api_retcode result = profile_reading(env, dbc) == 1 ? API_OK : API_NOT_OK;
  apd_exit("apdgprof");
  apd_value<apdk_sword>("sqlmode", dbc->sqlmode);
  apd_value<apdk_sdword>("isolation", dbc->isolation);
  apd_value<apdk_sdword>("autocommit", dbc->autocommit);
  apd_value<apdk_sdword>("blocksize", dbc->blocksize);
  apd_value<apdk_api_retcode>("api_retcode", result);
  return result;
}
